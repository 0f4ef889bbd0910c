#pragma once
#include <cstdint>

#include "core/memory/memory_requirements.h"
#include "render/resources/render_records.h"

// Small routines the render resource handlers and the packet processor share: moving the pointer
// fields of render records by a byte delta (a null field stays null), copies of records into a
// job's scratch area, the primitive record's size and two colour-space conversions.

void RelocateConstantBlock(ShaderConstantBlock* block, int32_t delta);
void RelocateSamplerBlock(ShaderSamplerBlock* block, int32_t delta);
void RelocatePassRecord(ShaderPass* pass, int32_t delta);
void RelocateMaterialLists(Material* material, int32_t delta);
void RelocateBindingBlock(ModelBindingBlock* block, int32_t delta);
void UnrelocateBindingBlock(ModelBindingBlock* block, int32_t delta);

// Constant and sampler names of a model's binding block to registry ids.
void BindBindingBlockNames(ModelBindingBlock* block);

ko::core::MemoryRequirements PrimitiveRecordRequirements(uint32_t streamCount);

// Copies a shader (its first 256 bytes, then the rest to its stored size rounded up to 16) and
// rebases its internal pointers and pass table onto the copy; the cached-state words are
// cleared. Null, with nothing written, when the copy would pass `capacity`.
Shader* CopyShaderToScratch(void* destination, uint32_t capacity, const Shader* shader);
// Copies a pass (128 bytes or `length`, then the rest to its stored size) and rebases its list
// pointers. Null when it would pass `capacity`.
ShaderPass* CopyPassToScratch(void* destination, uint32_t capacity, const ShaderPass* pass, uint32_t length);

struct MaterialScratch
{
    Material copy;
    const Material* source;
    Shader* shader;
};
MaterialScratch* CopyMaterialToScratch(MaterialScratch* destination, const Material* material);

// The processor's scratch caches: a slot is refilled only when its remembered source differs.
constexpr uint32_t MaterialCacheSlot(uint32_t address)
{
    return (address / 13) % 8;
}
constexpr uint32_t ShaderCacheSlot(uint32_t address)
{
    return (address / 13) % 4;
}

struct ColourRgb
{
    float r, g, b;
};
struct ColourHsv
{
    float h, s, v;
};
// Components in 0 to 1; a hue of 1 is the same as 0.
ColourRgb HsvToRgb(float h, float s, float v);
ColourHsv RgbToHsv(float r, float g, float b);
