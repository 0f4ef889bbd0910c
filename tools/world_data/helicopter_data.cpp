#include "tools/world_data/helicopter_data.h"

#include <cstddef>

#include "physics/physics_definition.h"
#include "tools/world_data/record_image.h"

namespace WorldData
{
namespace helicopter_data
{
constexpr uint32_t kModelType = 0x80;
} // namespace helicopter_data

Resource HelicopterModel(const char* name, uint8_t tableSlot)
{
    using KoMathVPU::Vector4;
    RecordImage image;
    // The description comes first: read as a world entity definition its part count (the high
    // word of the body list's address) is 0, so the entity has no parts.
    const uint32_t at = image.Reserve(uint32_t(sizeof(PhysicsDefinition)));

    PhysicsShapeDefinition box{};
    box.local = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    box.dimensions = {kHelicopterHalfExtents[0], kHelicopterHalfExtents[1], kHelicopterHalfExtents[2], 0.0f};
    const uint32_t boxAt = image.Place(box);

    PhysicsBodyDefinition body{};
    body.pose = box.local;
    body.mass = kHelicopterMass;
    body.localInverseInertia = KoMathVPU::Vector4Splat(1.0f / kHelicopterMass);
    body.localInverseInertia.w = 0.0f;
    body.boxes.count = 1;
    const uint32_t bodyAt = image.Place(body);
    image.RefNative(bodyAt + uint32_t(offsetof(PhysicsBodyDefinition, boxes)) +
                        uint32_t(offsetof(PhysicsShapeDefinitionList, entries)),
                    boxAt);

    PhysicsDefinition definition{};
    definition.bodyCount = 1;
    definition.mainBody = 0;
    definition.boundsCentre = {0.0f, 0.0f, 0.0f, 0.0f};
    definition.boundsHalfSize = {kHelicopterHalfExtents[0], kHelicopterHalfExtents[1], kHelicopterHalfExtents[2],
                                 0.0f};
    definition.chassisCentre = definition.boundsCentre;
    definition.chassisExtent = definition.boundsHalfSize;
    std::memcpy(image.bytes.data() + at, &definition, sizeof definition);
    image.RefNative(at + uint32_t(offsetof(PhysicsDefinition, bodies)), bodyAt);

    Resource r{name, helicopter_data::kModelType, tableSlot, image.bytes, image.references, {}, {}};
    return r;
}
} // namespace WorldData
