#pragma once
// Drawing a Plisk movie: the instance tree is walked in the order of each definition's draw
// groups, every display state composed with its parent's on a stack, shapes submitted as the
// movie's render primitives, texts drawn by the text renderer or the string renderer, and the
// shapes of mask groups turned into two mask rectangles that modulate what is drawn after them.
// UI coordinates are 1280 x 720 with y downwards. Render thread only.
#include <cstdint>

#include "core/math/vector.h"
#include "effects/text/string_renderer.h"
#include "ui/runtime/plisk/plisk_movie.h"

struct Font;
struct SamplerState;
struct TextRenderer;

// Where the walk's draws go: the view's constant and sampler sets, its primitive submission, the
// text renderer and the string renderer. The game's view implements it; tests record it.
class PliskDrawTarget
{
public:
    enum class Sampler : uint8_t
    {
        DefaultUi, // the UI's default sampler state
        Font,      // the font's own sampler state
    };

    virtual ~PliskDrawTarget() = default;
    virtual void SetConstant(uint32_t id, const KoMathVPU::Vector4* vectors, uint32_t count) = 0;
    virtual void SetSampler(uint32_t id, Sampler state, uint32_t texture) = 0;
    virtual void SubmitPrimitive(const RenderPrimitive* primitive, int32_t sortKey, uint32_t technique) = 0;
    // The text renderer's draw of one text box with the context's text material.
    virtual void DrawItem(const TextBox& box, int32_t sortKey, const DovResource::THandle& material,
                              uint32_t technique) = 0;
    // The font's texture and its size in texels.
    virtual uint32_t FontTexture(const Font* font, float* width, float* height) = 0;
    // The string renderer.
    virtual void Begin(int32_t sortKey, uint32_t technique, int32_t unused) = 0;
    virtual void SetupItem(const DovResource::THandle* font, float size, float width, float height, uint32_t colour,
                                 float scale, uint32_t horizontalMode, uint32_t verticalMode) = 0;
    virtual void Draw2D(float x, float y, const uint16_t* text, uint32_t length, const DisplayState& top) = 0;
    virtual void Draw3D(const uint16_t* text, uint32_t length, const DisplayState& top) = 0;
    // The default UI texture's handle.
    virtual uint32_t DefaultTexture() const = 0;
};

struct PliskMaskSlot
{
    KoMathVPU::Vector4 rectangle;        // x0, y0, x1, y1
    KoMathVPU::Vector4 textureRectangle; // u0, v0, u1, v1
    KoMathVPU::Vector4 reciprocal;       // 1 / (x1 - x0), 1 / (y1 - y0), 0, 0
    uint32_t texture;
};

struct PliskRenderContext
{
    static constexpr uint32_t StackEntries = 33;
    static constexpr int32_t NoOverride = 0x7FFFFFFF;
    enum : uint8_t
    {
        BuildingMasks = 1,
    };

    DovResource::THandle textMaterial;
    PliskDrawTarget* target;
    KoMathVPU::Vector4 matrixBlock[4]; // shader constant 10
    KoMathVPU::Vector4 offset;         // added to the final translation
    uint8_t mode3d;
    uint32_t textureOverride; // 0: none
    uint32_t extraTextureA;   // 0: no extra textures
    uint32_t extraTextureB;
    int32_t techniqueOverride;
    int32_t sortKey;
    uint8_t flags;
    int8_t maskCount;
    KoMathVPU::Vector4 maskEnable;
    PliskMaskSlot masks[2];
    DisplayState stack[StackEntries];
    uint32_t depth;
    uint16_t maskGroups[2];
    uint32_t maskGroupCount;
    uint8_t stringRendererMode; // 0: texts through the text renderer

    // Clears the fields and pushes the base state, composed with the UI screen transform.
    void Init();
    void BeginRender(PliskDrawTarget* drawTarget, uint8_t stringMode);
    void EndRender();
    void Draw(const PliskMovie& movie);
    void DrawInstance(const PliskSpriteInstance* instance);

    const DisplayState& Top() const { return stack[depth - 1]; }
    // False, with nothing pushed, when the stack is full.
    bool Push(const DisplayState& state);
    bool PushComposed(const DisplayState& local);
    void Pop();

private:
    void DrawShape(const PliskSpriteInstance* instance, const PliskShapeRecord& shape);
    void AddMask(const PliskFileImage* image, const PliskShapeRecord& shape, uint32_t texture);
    void EndMaskGroup();
    void UploadMasks();
    void UploadTransform();
    void DrawText(const PliskTextItem& item);
};

// The game's draw target: the UI pass's render context and view. Constants and samplers go to the
// context (textures are low-memory raster addresses), shapes and texts into the view's slot given
// as the sort key, the text renderer's boxes through the view's immediate builder, and the string
// renderer's texts through StringRenderer with the style the last SetupItem made.
class PliskViewTarget final : public PliskDrawTarget
{
public:
    PliskViewTarget(RenderContext* context, RenderView* view, const SamplerState* uiSampler, uint32_t defaultTexture,
                    TextRenderer* textRenderer = nullptr);

    void SetConstant(uint32_t id, const KoMathVPU::Vector4* vectors, uint32_t count) override;
    void SetSampler(uint32_t id, Sampler state, uint32_t texture) override;
    void SubmitPrimitive(const RenderPrimitive* primitive, int32_t sortKey, uint32_t technique) override;
    void DrawItem(const TextBox& box, int32_t sortKey, const DovResource::THandle& material,
                  uint32_t technique) override;
    uint32_t FontTexture(const Font* font, float* width, float* height) override;
    void Begin(int32_t sortKey, uint32_t technique, int32_t secondTechnique) override;
    void SetupItem(const DovResource::THandle* font, float size, float width, float height, uint32_t colour,
                   float scale, uint32_t horizontalMode, uint32_t verticalMode) override;
    void Draw2D(float x, float y, const uint16_t* text, uint32_t length, const DisplayState& top) override;
    void Draw3D(const uint16_t* text, uint32_t length, const DisplayState& top) override;
    uint32_t DefaultTexture() const override { return m_defaultTexture; }

    const TextDrawTarget& Target() const { return m_target; }
    const TextStyle& Style() const { return m_style; }

private:
    RenderContext* m_context;
    RenderView* m_view;
    const SamplerState* m_uiSampler;
    uint32_t m_defaultTexture;
    TextRenderer* m_textRenderer;
    const SamplerState* m_fontSampler = nullptr;
    TextDrawTarget m_target;
    TextStyle m_style{};
    // The view block the walk last set (constant 10): the view-projection of texts drawn in 3D.
    KoMathVPU::Matrix44 m_viewBlock;
};

// The process-wide UI screen matrix: three rows of three, the last row the translation. The
// graphics module sets it once per frame before the UI draws; identity until then.
void SetUiScreenTransform(const float matrix[9]);

// The local state L under the parent P (row vectors).
DisplayState PliskCompose(const DisplayState& local, const DisplayState& parent);
