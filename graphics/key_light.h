#pragma once
#include <cstdint>

#include "core/math/vector.h"

struct FrameConstants;
struct KoRaster;
struct Material;
struct RenderCommandBuffer;
struct RenderContext;
struct RenderListSet;
struct RenderTargetSet;
struct RenderView;
struct RenderCamera;

// The key-light material by first match: projected shadow with low quality 27, projected shadow
// 26, single-cascade modes 3..8 25, no shadow 23, else 21 (global resource indices).
uint32_t KeyLightMaterialIndex(uint32_t mode, bool noShadow, bool lowQuality, bool projectedShadow);
// Render-target table entry of the light accumulation: 4 for modes 3..8, else 3.
uint32_t KeyLightTargetEntry(uint32_t mode);
constexpr uint32_t kLocalLightMaterials[3] = {9, 13, 17}; // points, cones, cop lights: four each
constexpr uint32_t kDebugBlitMaterial = 4;                // "Blit2D"
constexpr uint32_t kDebugAlphaBlitMaterial = 6;           // "Blit2D_AlphaAsColour"
constexpr uint32_t kDebugAlbedoOnlyMode = 6;

// What the environment's key-light and local-light renderer is handed.
struct KeyLightRequest
{
    uint32_t mode;
    RenderCommandBuffer* commands;
    const FrameConstants* frame;
    const KoRaster* albedo;
    RenderListSet* directLists;
    const RenderTargetSet* gbuffer;
    const Material* keyLight;
    // The key light without shadow, for a view whose shadow map was not drawn this frame.
    const Material* unshadowedKeyLight;
    const Material* points[4];
    const Material* cones[4];
    const Material* copLights[4];
    uint32_t targetEntry;
    const KoRaster* shadowTexture;
    const void* lightSet;
    uint32_t words[2];
    uint32_t extra;
};

// The renderer's key-light state: three per-view light-state bytes, the switches of modes 3..8,
// mode 2 and mode 1 (all 1 from start-up), and the G-buffer debug view.
struct KeyLightSwitches
{
    uint8_t lightState[3] = {};
    uint8_t modeSwitches[3] = {1, 1, 1};
    uint8_t debugView = 0;
    uint32_t debugMode = 0;
    const KoRaster* whiteTexture = nullptr;
    const KoRaster* shadowTexture = nullptr;
};

// The light renderer (the light buffer pass, installed by InstallLightBufferPass) and the
// screen-quad drawer the debug view uses.
struct KeyLightHooks
{
    void* context = nullptr;
    uint32_t (*render)(void* context, const KeyLightRequest& request) = nullptr;
    void (*drawQuad)(void* context, RenderView* view, RenderContext* constants, const Material* material,
                     const KoRaster* texture) = nullptr;
};

class GraphicsRenderer;
// The light buffer pass as the key-light renderer: the request's mode is the light view, its
// light set the frame's LightViewSet, the G-buffer's attachments 0, 1 and 2 the normal, diffuse and
// additive buffers and its depth the depth texture (when the device can read depth). Drawn through
// view record 1's packet processor and builder.
void InstallLightBufferPass(GraphicsRenderer& renderer);
// View `view` of the renderer's light view set (0 the main camera, 1 the mirror, 2 the second
// view, 3 to 8 the cube faces) from its camera; nothing for a view past the set.
void FillLightView(GraphicsRenderer& renderer, uint32_t view, const RenderCamera& camera);
