#include "tools/world_data/effects_lamp_glow.h"

#include "tools/world_data/bundle_bytes.h"
#include "tools/world_data/effect_data.h"

namespace WorldData
{
namespace
{
constexpr uint32_t kPlainType = 0x80;
// A template: six element lists {address, count} (sprites first), the orientation angles at 48,
// the scale at 60, the copied value at 64, the two distance limits at 68 and the crowd size at 84.
constexpr uint32_t kTemplateBytes = 88;
constexpr uint32_t kScaleAt = 60;
constexpr uint32_t kSizeAt = 84;
// An element: offset at 0, colour at 16, half extents at 32, the material's handle at 48.
constexpr uint32_t kElementBytes = 56;
constexpr uint32_t kElementColourAt = 16;
constexpr uint32_t kElementExtentsAt = 32;
constexpr uint32_t kElementMaterialAt = 48;
} // namespace

std::vector<Resource> LampGlowRecords()
{
    Resource elements{kLampGlowElementsName, kPlainType, 0, std::vector<uint8_t>(kElementBytes, 0), {}, {}, {}};
    PutF32(elements.main, 12, 1.0f);
    for (uint32_t lane = 0; lane < 4; ++lane)
    {
        PutF32(elements.main, kElementColourAt + 4 * lane, kLampGlowColour[lane]);
        PutF32(elements.main, kElementExtentsAt + 4 * lane, kLampGlowExtents[lane]);
    }
    elements.imports = {{kParticleMaterialName, kElementMaterialAt, true, NumberedIdOf(kParticleMaterialNumber)}};

    Resource glow{kLampGlowName, kPlainType, 0, std::vector<uint8_t>(kTemplateBytes, 0), {}, {}, {}};
    Put32(glow.main, 4, 1); // one sprite
    PutF32(glow.main, kScaleAt, 1.0f);
    PutF32(glow.main, kSizeAt, 40.0f);
    glow.imports = {{kLampGlowElementsName, 0, false}};
    return {std::move(elements), std::move(glow)};
}
} // namespace WorldData
