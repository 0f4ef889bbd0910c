#pragma once
#include <cstdint>

#include "render/device/render_states.h"

// Applying the state blocks through process-wide shadow copies of the last values written, so
// only differing states reach the device; the switches that change how blocks are applied; the
// preset blocks; and a few thin device operations. Render thread only.

extern uint8_t AlphaWriteOff;
extern uint8_t SwapCullDirection;
// The change locks live in the graphics state cache; these are its bytes.
extern uint8_t& BlendLocked;
extern uint8_t& DepthStencilLocked;
extern uint8_t& RasterizerLocked;
extern uint8_t TextureSrgbRead;

// One sampler's states as last written to the device. Until `valid` is set the next apply writes
// every state, so nothing is skipped against values the device never had.
struct SamplerStateCacheRecord
{
    uint8_t valid;
    uint8_t reserved[3];
    uint32_t states[11];
};
static_assert(sizeof(SamplerStateCacheRecord) == 48);

// 32 pixel samplers (stages 0-31), then the 4 vertex-texture samplers (stages 257-260).
constexpr uint32_t kPixelSamplerRecords = 32;
constexpr uint32_t kVertexSamplerRecords = 4;
constexpr uint32_t kSamplerCacheRecords = kPixelSamplerRecords + kVertexSamplerRecords;
constexpr uint32_t kVertexTextureSampler0 = 257;

struct StateBlockShadows
{
    uint32_t blend[11];
    uint32_t depthStencil[16];
    uint32_t rasterizer[9];
    // Static storage: every valid byte is clear before the process entry.
    SamplerStateCacheRecord samplers[kSamplerCacheRecords];
    // Whether the block shadows hold what the device has (set by any apply).
    uint8_t blendKnown;
    uint8_t depthStencilKnown;
    uint8_t rasterizerKnown;
};
StateBlockShadows& GetStateBlockShadows();
// The cache record of a sampler stage, or null for a stage the cache has none for.
SamplerStateCacheRecord* SamplerCacheRecord(uint32_t stage);
// After a state-cache reset the shadows are not trusted: the next apply of each kind by id is full.
void InvalidateStateBlockShadows();

void ApplyBlendStateById(const BlendState* block, uint32_t id);
void ApplyDepthStencilStateById(const DepthStencilState* block, uint32_t id);
void ApplyRasterizerStateById(const RasterizerState* block, uint32_t id);

// Clears the state caches, the switches and the locks, turns sRGB reads back on, then begins
// (or ends) the scene.
void ResetStateBlocks(bool beginScene);

// The preset blocks, built once by BuildPresetStateBlocks.
constexpr uint32_t kBlendPresetCount = 10;
constexpr uint32_t kDepthPresetCount = 5;
constexpr uint32_t kRasterPresetCount = 4;
extern BlendState* BlendPresets[kBlendPresetCount];
extern DepthStencilState* DepthStencilPresets[kDepthPresetCount];
extern RasterizerState* RasterizerPresets[kRasterPresetCount];
void BuildPresetStateBlocks();

int32_t DrawIndexedRange(uint32_t primitiveType, int32_t baseVertex, uint32_t minIndex, uint32_t vertexCount,
                         uint32_t startIndex, uint32_t primitiveCount);
int32_t PresentFrame();
// The wall time all presents so far took, in performance counter ticks (the frame's own measure
// of its present).
int64_t PresentCounterTicks();
// Reads the available texture memory as the current value (and as the start value when
// `atCreation`).
void QueryTextureMemory(bool atCreation);
uint32_t UsedTextureMemory();
