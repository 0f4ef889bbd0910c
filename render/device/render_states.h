/*
 * Declares pairs of types: a description that callers fill, and a record of 32-bit words built
 * from it. GetResourceDescriptor tells how much storage a record needs, Initialize fills that
 * storage from the description, and Apply, where a record has one, takes the finished record. The
 * size assertions pin the layouts, which matter because some records are partly filled by a block
 * copy.
 */
#pragma once
#include <cstdint>

#include "core/memory/memory_requirements.h"
#include "platform/ptr32.h"

// The fixed render-state records, built once from a description and applied by the state-block
// code. Every record ends with a marker word set to 1 by its initialisation.

struct RenderTarget;

struct SamplerStateDescription
{
    // Copied as a block onto the first nine fields of SamplerState, so both orders must change
    // together.
    uint32_t words[9]; // address U, V, W, mag, min, mip filter, max mip level, max anisotropy, LOD bias
    // Any non-zero value gives borderColour 0xFFFFFFFF; zero gives 0.
    uint8_t whiteBorder;
};

struct SamplerState
{
    uint32_t addressU;
    uint32_t addressV;
    uint32_t addressW;
    uint32_t magFilter;
    uint32_t minFilter;
    uint32_t mipFilter;
    uint32_t maxMipLevel;
    uint32_t maxAnisotropy;
    uint32_t mipLodBias; // float bits
    uint32_t borderColour;
    uint32_t zero;
    uint32_t marker;

    static SamplerState* Initialize(SamplerState* record, const SamplerStateDescription& desc);
    static void GetResourceDescriptor(ko::core::MemoryRequirements* out);
    // Writes the ten sampler states (those that differ from the stage's shadow copy unless
    // full), then SRGBTEXTURE = 0.
    static void Apply(const SamplerState* record, uint32_t stage, bool full);
};
// Twelve words of 4 bytes. GetResourceDescriptor reports this size, so a new field also changes
// the storage a caller must provide.
static_assert(sizeof(SamplerState) == 48);

struct BlendStateDescription
{
    // The low 16 bits are for colour and the high 16 for alpha; the high half counts only when
    // blendingEnabled and separateAlphaEnabled are both set.
    uint32_t blend; // packed blend word
    uint32_t writeMasks[4];
    uint32_t alphaReference;
    uint32_t alphaFunction;
    uint32_t blendFactor;
    uint8_t blendingEnabled;
    uint8_t separateAlphaEnabled;
    uint8_t alphaTestEnabled;
};

// The fields after writeMasks are ordered differently from the description, so Initialize copies
// them by name; a block copy would put alphaReference into blendFactor.
struct BlendState
{
    uint32_t blend;
    uint32_t writeMasks[4];
    uint32_t blendFactor;
    uint32_t blendingEnabled;
    uint32_t separateAlphaEnabled;
    uint32_t alphaTestEnabled;
    uint32_t alphaFunction;
    uint32_t alphaReference;
    uint32_t marker;

    static BlendState* Initialize(BlendState* record, const BlendStateDescription& desc);
    static void GetResourceDescriptor(ko::core::MemoryRequirements* out);
    static void Apply(const BlendState* block, bool full);
};
static_assert(sizeof(BlendState) == 48);

// Both halves are 0x0122, so colour and alpha get the same setting.
constexpr uint32_t kBlendWordDisabled = 0x01220122;

struct DepthStencilStateDescription
{
    // In the record's order: words[0] becomes zFunc and words[11] becomes stencilWriteMask.
    uint32_t words[12];
    uint8_t zEnable;
    uint8_t zWriteEnable;
    uint8_t stencilEnable;
    uint8_t twoSidedStencil;
};
static_assert(sizeof(DepthStencilStateDescription) == 52);

struct DepthStencilState
{
    uint32_t zFunc;
    uint32_t stencilFail;
    uint32_t stencilZFail;
    uint32_t stencilPass;
    uint32_t stencilFunc;
    uint32_t ccwStencilFail;
    uint32_t ccwStencilZFail;
    uint32_t ccwStencilPass;
    uint32_t ccwStencilFunc;
    uint32_t stencilRef;
    uint32_t stencilMask;
    uint32_t stencilWriteMask;
    uint32_t zEnable;
    uint32_t zWriteEnable;
    uint32_t stencilEnable;
    uint32_t twoSidedStencil;
    uint32_t marker;

    static DepthStencilState* Initialize(DepthStencilState* record, const DepthStencilStateDescription& desc);
    static void GetResourceDescriptor(ko::core::MemoryRequirements* out);
    static void Apply(const DepthStencilState* block, bool full);
    // The shell's name for ApplyDepthStencilStateAll.
    static void ApplyWithReference(const DepthStencilState* block, uint32_t reference);
};
static_assert(sizeof(DepthStencilState) == 68);

struct RasterizerStateDescription
{
    uint32_t fillMode;
    uint32_t cullMode;
    uint32_t flip;
    uint32_t depthBias;
    uint32_t slopeScaleBias;
    uint32_t multisampleMask;
    uint8_t scissorTest;
    uint8_t multisampleAntialias;
    // Initialize doesn't read this byte, but it holds antialiasedLines at offset 27.
    uint8_t ignored;
    uint8_t antialiasedLines;
};
static_assert(sizeof(RasterizerStateDescription) == 28);

struct RasterizerState
{
    uint32_t fillMode;
    // Stored after the flip swap, so it can differ from the description: 3 with flip 1 is kept as
    // 2.
    uint32_t cullMode;
    uint32_t depthBias;
    uint32_t slopeScaleBias;
    uint32_t multisampleMask;
    uint32_t scissorTest;
    uint32_t multisampleAntialias;
    uint32_t zero;
    uint32_t antialiasedLines;
    uint32_t flip;
    uint32_t marker;

    static RasterizerState* Initialize(RasterizerState* record, const RasterizerStateDescription& desc);
    static void GetResourceDescriptor(ko::core::MemoryRequirements* out);
    static void Apply(const RasterizerState* block, bool full);
};
static_assert(sizeof(RasterizerState) == 44);

struct SurfaceSetDescription
{
    RenderTarget* colour[4];
    RenderTarget* depth;
};

struct SurfaceSet
{
    Ptr32<RenderTarget> colour[4];
    Ptr32<RenderTarget> depth;
    uint32_t marker;

    static SurfaceSet* Initialize(SurfaceSet* record, const SurfaceSetDescription& desc);
    static void GetResourceDescriptor(ko::core::MemoryRequirements* out);
};
// Five 32-bit addresses and the marker, 5 x 4 + 4 = 24, even where a native pointer takes 8 bytes.
static_assert(sizeof(SurfaceSet) == 24);
