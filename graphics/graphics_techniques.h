#pragma once
#include <cstdint>

class ShaderConstantRegistry;
class SamplerRegistry;
class TechniqueNameTable;

// The renderer's vocabulary: the techniques with their fall-back pass lists, the global shader
// constants 8-140 and the samplers 0-36. Materials pick their passes from these lists and every
// program's constant and sampler names resolve to these ids.

constexpr uint32_t kGraphicsTechniqueCount = 42;
constexpr uint32_t kGraphicsFirstGlobalConstant = 8;
constexpr uint32_t kGraphicsLastGlobalConstant = 140;
constexpr uint32_t kGraphicsGlobalConstantCount = 133;
constexpr uint32_t kGraphicsSamplerCount = 37;

struct GlobalConstantDefinition
{
    uint8_t id;
    const char* name;
    uint16_t elementSize; // bytes
    uint16_t elementCount;
};

// Pass list of technique `id` (0-41), or null.
const char* GraphicsTechniqueList(uint32_t id);
// The global constants in registration order.
const GlobalConstantDefinition* GraphicsGlobalConstants();
// The sampler ids in registration order, and the name of each id.
const uint8_t* GraphicsSamplerOrder();
const char* GraphicsSamplerName(uint32_t id);

// Clears the technique table, then registers the 42 lists, the 133 constants and the 37
// samplers in their order. False when one of them was refused.
bool RegisterGraphicsVocabulary(TechniqueNameTable& techniques, ShaderConstantRegistry& constants,
                                SamplerRegistry& samplers);
