#pragma once
#include "graphics/auxiliary_views.h"
#include "graphics/device_effects_pass.h"
#include "graphics/render_frame.h"
#include "graphics/screen_passes.h"
#include "render/packets/draw_packets.h"

class GraphicsRenderer;
struct RenderCamera;
struct SkyDrawInputs;

// What the frame reads of the UI module, which sits above the graphics module: its page's own
// post-processing and the UI cameras. The application fills it in (app/application/ui_links.cpp);
// empty, the UI has no page post-processing and no cameras.
struct UIFrameLinks
{
    const void* ui = nullptr;
    bool (*hasPagePostFx)(const void* ui) = nullptr;
    // The page's 13 post-processing floats; read them only while HasPagePostFx.
    const float* (*getPagePostFxParameters)(const void* ui) = nullptr;
    // The view and projection of UI camera `index` (21 to 26); false for any other.
    bool (*getUICamera)(const void* ui, uint32_t index, KoMathVPU::Matrix44& view,
                        KoMathVPU::Matrix44& projection) = nullptr;

    bool HasPagePostFx() const { return ui != nullptr && hasPagePostFx != nullptr && hasPagePostFx(ui); }
    const float* GetPagePostFxParameters() const
    {
        return ui != nullptr && getPagePostFxParameters != nullptr ? getPagePostFxParameters(ui) : nullptr;
    }
    bool GetUICamera(uint32_t index, KoMathVPU::Matrix44& view, KoMathVPU::Matrix44& projection) const
    {
        return ui != nullptr && getUICamera != nullptr && getUICamera(ui, index, view, projection);
    }
};

// The frame's passes on the device: slots drawn from the renderer's three list sets through the
// frame's packet processor, waits on the collation's job handles, the present. Passes whose
// work other parts of the game own draw nothing here until they exist.
class DeviceFramePasses final : public RenderFramePasses
{
public:
    // The auxiliary views composite, bind and blur through the renderer unless a caller replaces
    // those steps.
    explicit DeviceFramePasses(GraphicsRenderer& renderer);

    void WaitCollate(uint32_t entry) override;
    void WaitAllCollate() override;
    int32_t DrawSlot(FrameView view, uint32_t slot, uint32_t first, int32_t count) override;
    int32_t DrawSlotDepthOnly(uint32_t slot, uint32_t first, int32_t count) override;
    void BeginDepthPrepass() override;
    void EndDepthPrepass() override;
    void BeginDepthEqualPass() override;
    void EndPass() override;
    bool Pass(FramePass pass, uint32_t argument) override;
    void SetConstant(const char*, const KoMathVPU::Vector4&) override {}
    void SetSrgbRead(bool on) override;
    void SetAlphaWriteSuppressed(bool on) override;
    void SetStencilOverride(bool on, uint32_t reference) override;
    bool HasReadableDepthTexture() override;
    bool HasPagePostFx() override;
    CapturePasses CaptureOperations() override { return {}; }

    UIFrameLinks ui;
    // The UI 3D scene camera the main target draws with, as the last UI camera pass set it.
    struct UICamera
    {
        uint32_t index = 0;
        KoMathVPU::Matrix44 view{};
        KoMathVPU::Matrix44 projection{};
        KoMathVPU::Matrix44 viewProjection{};
    } uiCamera;
    // What the cube faces, the mirror and the reflection draw with beyond the frame's own state.
    AuxiliaryViewSteps auxiliarySteps;
    AuxiliaryCameraBlock auxiliaryCameras;
    float cubeFaceExposure = 1.0f;
    // The wet-road reflection's camera, whose up row the blur runs along (null: straight up).
    const RenderCamera* reflectionCamera = nullptr;
    // The main camera the groundcover is drawn with (null: no groundcover), and the context its
    // constants go into.
    const RenderCamera* groundcoverCamera = nullptr;
    RenderContext groundcoverContext{};
    // The frame's quad drawer the copies between targets draw through (none: no copies).
    ScreenQuadDrawer quadDrawer;
    // The post-processing chain's targets and the set its picture goes to (none: the back buffer).
    PostFxTargetSet postFxTargets;
    RenderTargetSet* postFxOutput = nullptr;
    // The second output the headlights' second run lands in (none: the headlights run once).
    RenderTargetSet* secondOutput = nullptr;
    // The main camera the projected headlights are carried from into each lamp's own frustum,
    // and how far the night's lamps are switched on (0: by day, nothing is thrown).
    const RenderCamera* headlightCamera = nullptr;
    float headlightSwitch = 0.0f;
    // The render interface's glow and skid-mark passes, for the main view and the auxiliary views.
    DeviceEffects effects;

    // The table entry behind each auxiliary target, and the composite of each auxiliary view.
    static uint32_t TargetEntry(AuxiliaryTarget target);
    void Composite(uint32_t view);
    void BindAndClear(AuxiliaryTarget target, uint32_t flags, const KoMathVPU::Vector4& colour, float depth,
                      uint32_t stencil);
    void BlurReflection();
    // The lighting set-up and the key light of an auxiliary view (1 the mirror, 2 the second view,
    // 3 to 8 the cube faces): the light target bound and cleared, then the light buffer pass.
    bool AuxiliaryLightingSetUp(uint32_t view, AuxiliaryTarget target);
    void AuxiliaryKeyLight(uint32_t view);
    // The environment's sky for the sky-only cube (null: none this frame), the technique its
    // dome draws with, and face `face` of that cube drawn from the face's camera.
    const SkyDrawInputs* skyInputs = nullptr;
    uint32_t skyTechnique = 0;
    bool DrawSkyCubeFace(uint32_t face);
    // The lit main view's sky: the dome from the main camera, marking the sky's pixels in the
    // stencil, then the stars, sun and moon. It shares the cube faces' single-primitive slot.
    bool DrawMainViewSky();
    // The device's own back buffer and depth, over their whole size.
    static void BindBackBuffer();

private:
    // The depth states the shadow maps are drawn with.
    void ApplyShadowStates();
    // The headlight steps of the frame: both headlight targets cleared; the first bound for the
    // headlight slots; run `run` (0 or 1) blurs its headlight target through the other and adds
    // it onto its output (the post-processing output, else the main scene, then the second output).
    bool HeadlightMask();
    bool HeadlightDrawSetUp();
    // The main view's projected lights thrown into the bound first target, added together.
    void DrawHeadlightProjections();
    bool HeadlightRun(uint32_t run);
    bool CopyPostToSecond();
    RenderTargetSet* FrameOutput() const;

    // The groundcover job's batches into direct slots 2 and 3 (technique 13, and 22 for decals),
    // drawn at once.
    void DrawGroundcover();

    // The part of the frame's targets a cube face is drawn in, from their top left corner: the
    // cube's face size over the main target's (width, height), so that a face is drawn, lit and
    // copied at its own size. False when either target is missing.
    bool FaceRegion(float region[2]) const;
    // Binds `set` for the face being drawn: over the face's region while a face pass runs, else whole.
    void BindForFace(RenderTargetSet& set) const;

    GraphicsRenderer& m_renderer;
    RenderPacketProcessor m_processor;
    // Set from a cascade's set-up to the next pass: the world slots drawn are its casters.
    bool m_drawingCascade = false;
    bool m_drawingFace = false;
    // Whether each headlight target holds light drawn since the mask cleared it: the headlight
    // slots and the thrown lamps draw into the first; nothing of the frame draws into the second.
    // A run over an empty target is skipped, as its blur is empty and adding it by its alpha
    // leaves the output as it is.
    bool m_headlightHeld[2] = {false, false};
    uint32_t m_stencilReference = 0;
};
