/*
 * Supplies what the post-processing passes share: device programs made from embedded assembly,
 * upload of single named constants, vertex layouts in allocator blocks, sampler descriptions and
 * the binding that starts a draw. PostFxProgram and PostFxVertexLayout own their memory blocks and
 * free them through the allocator passed to Release, which must be the one given to Create. A
 * constant slot remembers the location found in one program, so Find has to run again when that
 * program is remade. Destination, blend state, programs and layout are set on the device, mostly
 * through cached setters.
 */
#include "effects/postfx/post_fx_pass_support.h"

#include <bit>

#include "core/memory/allocator.h"
#include "render/device/capabilities.h"
#include "render/device/embedded_programs.h"
#include "render/device/graphics_state_cache.h"
#include "render/device/render_states.h"
#include "render/device/render_target_set.h"
#include "render/device/state_blocks.h"
#include "render/device/vertex_descriptor.h"
#include "render/text/shader_sets.h"

namespace
{
constexpr const char* kPostFxPassTag = "PostFx pass";
constexpr uint32_t kDeclFloat2 = 1;
constexpr uint32_t kDeclFloat3 = 2;
constexpr uint8_t kSemanticPosition = 1;
constexpr uint8_t kSemanticTexcoord0 = 6;
} // namespace

bool PostFxProgram::Create(const std::string& source, bool pixel, uint32_t variant, CoreAllocator* allocator)
{
    // Lets Create be called again on a record in use: the earlier program and its blocks go first.
    Release(allocator);
    const std::vector<uint32_t> tokens = BuildEmbeddedProgram(source.c_str(), variant);
    program = CreateEmbeddedProgram(tokens, pixel, allocator, &blocks, kPostFxPassTag);
    return program != nullptr;
}

void PostFxProgram::Release(CoreAllocator* allocator)
{
    if (program != nullptr)
        ReleaseEmbeddedProgram(&program, allocator, &blocks);
    program = nullptr;
}

void PostFxConstantSlot::Find(const ShaderProgram* program, const char* name)
{
    // Cleared before the lookup, so a failed search cannot leave the registers of an earlier
    // program behind.
    location = {};
    valid = program != nullptr && program->FindConstant(name, &location) ? 1 : 0;
}

void PostFxConstantSlot::Upload(const KoMathVPU::Vector4& value) const
{
    if (valid == 0)
        return;
    // Limited to one register on a copy: if the name is declared as an array, the full count would
    // read past the single vector passed in.
    ShaderConstantLocation one = location;
    one.registerCount = 1;
    SetShaderConstantsOnDevice(&value, one);
}

VertexDescriptor* CreateVertexLayout(CoreAllocator* allocator, const VertexElement* given, uint32_t count,
                                     ko::core::MemoryBlocks& blocks, const char* tag)
{
    // Emptied before any check, so the caller holds no stale blocks on an early return.
    blocks = {};
    if (allocator == nullptr || count > kMaxVertexElements)
        return nullptr;
    VertexElement elements[kMaxVertexElements];
    // The whole table is filled: with a count of 2, entries from index 2 on get the unused type.
    for (uint32_t i = 0; i < kMaxVertexElements; ++i)
        elements[i] = i < count ? given[i] : VertexElement{0, 0, 0, kDeclTypeUnused, 0, 255, 255, 0, 0};
    ko::core::MemoryRequirements requirements;
    VertexDescriptor::GetResourceDescriptor(&requirements, elements);
    allocator->AllocateBlocks(&blocks, &requirements, tag);
    void* memory = blocks.blocks[ko::core::MemoryKindMain];
    VertexDescriptor* layout = memory != nullptr ? VertexDescriptor::Create(memory, elements) : nullptr;
    if (layout == nullptr)
    {
        // The memory was obtained but the descriptor was not made in it, so the blocks go back
        // here.
        if (memory != nullptr)
            allocator->FreeBlocks(blocks);
        blocks = {};
    }
    return layout;
}

bool PostFxVertexLayout::Create(CoreAllocator* allocator)
{
    Release(allocator);
    const VertexElement elements[2] = {{0, 0, 0, kDeclFloat3, 0, 255, 255, kSemanticPosition, 0},
                                       {0, 0, 12, kDeclFloat2, 0, 255, 255, kSemanticTexcoord0, 0}};
    layout = CreateVertexLayout(allocator, elements, 2, blocks, kPostFxPassTag);
    return layout != nullptr;
}

void PostFxVertexLayout::Release(CoreAllocator* allocator)
{
    if (layout == nullptr)
        return;
    // The descriptor lives inside the blocks, so it is released before they are freed.
    VertexDescriptor::Release(layout);
    allocator->FreeBlocks(blocks);
    layout = nullptr;
    blocks = {};
}

SamplerStateDescription PostFxSamplerDescription(uint32_t address, uint32_t mipFilter)
{
    SamplerStateDescription d{};
    d.words[0] = d.words[1] = d.words[2] = address;
    d.words[3] = d.words[4] = 2; // linear
    d.words[5] = mipFilter;
    d.words[6] = 0;
    d.words[7] = 1;
    // The words are 32-bit integers, so the float bias is stored as its bit pattern.
    d.words[8] = std::bit_cast<uint32_t>(0.0f);
    return d;
}

uint32_t PostFxPixelVariant()
{
    return GetDepthTextureVariant();
}

KoMathVPU::Vector4 HalfTexelOf(const RenderTargetSet& target)
{
    // A 128 x 64 target gives (0.00390625, 0.0078125). Both sizes must be non-zero.
    return {0.5f / float(target.width), 0.5f / float(target.height), 0.0f, 0.0f};
}

void BeginPostFxPass(RenderTargetSet& destination)
{
    destination.BindFull(false);
    // Blending left by an earlier pass would otherwise mix into this draw. The preset must have
    // been built already.
    SetBlendStateCached(BlendPresets[0]);
}

void BindPostFxPrograms(const ShaderProgram* vertex, const ShaderProgram* pixel, const PostFxVertexLayout& layout)
{
    SetVertexShaderCached(vertex);
    SetPixelShaderCached(pixel);
    SetVertexDescriptorCached(layout.layout);
}
