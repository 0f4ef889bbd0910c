#pragma once
#include <cstdint>
#include <string>

#include "core/math/vector.h"
#include "core/memory/memory_requirements.h"
#include "render/device/shader_program.h"

class CoreAllocator;
struct RenderTargetSet;
struct VertexDescriptor;

// What the bloom, depth-of-field and composite passes share: a program record made from embedded
// assembly, the 20-byte full-screen vertex layout, and the way every pass binds its destination.

struct PostFxProgram
{
    ShaderProgram* program = nullptr;
    ko::core::MemoryBlocks blocks{};

    // False, with nothing kept, when the source does not assemble or the device refuses it.
    bool Create(const std::string& source, bool pixel, uint32_t variant, CoreAllocator* allocator);
    void Release(CoreAllocator* allocator);
};

// A constant slot of one program: where the name lives, and whether the program has it.
struct PostFxConstantSlot
{
    ShaderConstantLocation location{};
    uint8_t valid = 0;

    void Find(const ShaderProgram* program, const char* name);
    // Uploads one vector when the program declares the name.
    void Upload(const KoMathVPU::Vector4& value) const;
};

// A vertex descriptor of the elements (the rest of the table unused) in blocks from the
// allocator; null, with nothing kept, when either cannot be had.
struct VertexElement;
VertexDescriptor* CreateVertexLayout(CoreAllocator* allocator, const VertexElement* elements, uint32_t count,
                                     ko::core::MemoryBlocks& blocks, const char* tag);

// Stream 0, 20 bytes: position (3 floats) and one texture coordinate (2 floats).
struct PostFxVertexLayout
{
    VertexDescriptor* layout = nullptr;
    ko::core::MemoryBlocks blocks{};

    bool Create(CoreAllocator* allocator);
    void Release(CoreAllocator* allocator);
};

// A post-processing sampler: the same addressing on all three axes, linear magnification and
// minification, the given mip filter, one level, anisotropy 1, no level-of-detail bias.
struct SamplerStateDescription;
constexpr uint32_t kAddressWrap = 1, kAddressClamp = 3, kAddressBorder = 4;
constexpr uint32_t kMipNone = 0, kMipPoint = 1, kMipLinear = 2;
SamplerStateDescription PostFxSamplerDescription(uint32_t address, uint32_t mipFilter);

// The pixel-program variant the device's depth-texture format asks for: 2 for RAWZ, else 1.
uint32_t PostFxPixelVariant();

// Half a texel of the target: (0.5/width, 0.5/height, 0, 0).
KoMathVPU::Vector4 HalfTexelOf(const RenderTargetSet& target);

// Binds face 0, level 0 of the destination with a full viewport and applies the default blend
// state, as every bloom and depth-of-field draw begins.
void BeginPostFxPass(RenderTargetSet& destination);

// Binds both programs (each only when it is not the bound one) and the layout.
void BindPostFxPrograms(const ShaderProgram* vertex, const ShaderProgram* pixel, const PostFxVertexLayout& layout);
