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

struct StateBlockShadows
{
    uint32_t blend[11];
    uint32_t depthStencil[16];
    uint32_t rasterizer[9];
    uint32_t sampler[16][11];
    // Whether the block shadows hold what the device has (set by any apply).
    uint8_t blendKnown;
    uint8_t depthStencilKnown;
    uint8_t rasterizerKnown;
};
StateBlockShadows& GetStateBlockShadows();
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
// Reads the available texture memory as the current value (and as the start value when
// `atCreation`).
void QueryTextureMemory(bool atCreation);
uint32_t UsedTextureMemory();
