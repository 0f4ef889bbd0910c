#pragma once
// The UI's full-screen black quads (behind a loading screen or a blanking game state, and over
// it) and its letterbox or pillarbox bars when the UI camera's view is wider or taller than the
// 1280 x 720 layout.
#include <cstdint>

#include "resource/loader/request_lists.h"
#include "resource/loader/resource_handle.h"

struct GameUISystem;
struct RenderCamera;
class UIRenderContext;

class UIScreenQuads
{
public:
    static constexpr float kLayoutWidth = 1280.0f;
    static constexpr float kLayoutHeight = 720.0f;
    static constexpr uint32_t kOpaqueBlack = 0xFF000000u;
    static constexpr uint32_t kMaterialNumber = 10240;
    static constexpr uint32_t kMaterialType = 17;

    // Both fills on, the material asked for.
    UIScreenQuads();

    // The fills from the loading screen and the blank flag, the material retry, the camera and
    // its scales. Null managers change nothing but the material retry.
    void Update(const GameUISystem* ui, bool blankScreen);
    // The background pass (overlay off) or the overlay pass into the stage; nothing while the
    // material has not loaded.
    void Draw(UIRenderContext& context, uint32_t stage, bool overlay) const;

    uint8_t fillBehind = 1;
    uint8_t fillOver = 1;
    uint8_t previousBlank = 0;
    uint8_t letterbox = 0;
    ResourceAcquireList materialRequests;
    DovResource::THandle material;
    const RenderCamera* camera = nullptr;
    float widthScale = 0.0f;
    float heightScale = 0.0f;

private:
    void RequestMaterial();
};
