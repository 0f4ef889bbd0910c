#pragma once
// What one UI render pass hands out: the full-screen and letterbox quads and the element draws,
// each with the UI render stage (21 to 28) it belongs to, kept in order for the frame's UI stages.
// The element classes record their own draws through it. Bound to a render view, every quad is
// also built as a primitive and submitted into the view's slot of its stage, which the graphics
// module's frame draws; unbound (tests of layout and order) it only records.
#include <cstdint>

#include "core/math/vector.h"
#include "resource/loader/resource_handle.h"

class UIElement;
struct Material;
struct RenderContext;
struct RenderView;

struct UIQuadRecord
{
    uint32_t stage;
    float x0, y0, x1, y1; // layout space
    uint32_t colour;      // RGBA8, byte 0 red
    DovResource::THandle material;
};

struct UIElementDrawRecord
{
    uint32_t stage;
    uint32_t path; // 0 scene, 1 overlay
    const UIElement* element;
    const UIElement* linkedA; // overlay draws of linked elements
    const UIElement* linkedB;
    uint8_t linked;
    KoMathVPU::Matrix44 matrix;
};

// The frame data a UI render reads: the matrix of the stages above 26.
struct UIFrameData
{
    KoMathVPU::Matrix44 frameMatrix;
};

// One corner of a UI quad as the immediate builder reads it: layout position, colour, texture
// coordinate.
struct UIQuadVertex
{
    float x, y;
    uint32_t colour;
    float u, v;
};
static_assert(sizeof(UIQuadVertex) == 20);

class UIRenderContext
{
public:
    static constexpr uint32_t kMaxQuads = 32;
    static constexpr uint32_t kMaxDraws = 470;
    // The builder's source slots of the quads' streams.
    static constexpr uint32_t kPositionSource = 1;
    static constexpr uint32_t kColourSource = 4;
    static constexpr uint32_t kTexcoordSource = 6;
    // The plain and the masked technique of the UI's materials.
    static constexpr uint32_t kPlainTechnique = 10;
    static constexpr uint32_t kMaskedTechnique = 11;
    // The per-draw tint every quad draws with.
    static constexpr uint32_t kTintConstant = 88;
    static constexpr uint32_t kWorldConstant = 0;
    // The element pass's reset: these samplers lose their textures, these constants read zero.
    static constexpr uint32_t kFirstResetSampler = 3;
    static constexpr uint32_t kLastResetSampler = 7;
    static constexpr uint32_t kFirstResetConstant = 90;
    static constexpr uint32_t kLastResetConstant = 97;

    // The render context and view the frame's draws go through (both null: record only).
    void Bind(RenderContext* renderContext, RenderView* renderView)
    {
        context = renderContext;
        view = renderView;
    }
    bool IsBound() const { return context != nullptr && view != nullptr; }

    void Clear()
    {
        quadCount = 0;
        drawCount = 0;
        droppedDraws = 0;
        submittedQuads = 0;
        failedQuads = 0;
    }
    // The start of a UI render: the view's cached constant and sampler state is marked changed,
    // so the UI's draws send theirs again.
    void InvalidateViewState();
    // Before the elements: samplers 3 to 7 hold no texture, constants 90 to 97 are zero.
    void ResetElementState();
    // Two triangles in layout space; false once the frame's quad list is full. Bound, the quad
    // is submitted too; one the builder or the view refuses is counted in failedQuads.
    bool DrawQuad(uint32_t stage, float x0, float y0, float x1, float y1, uint32_t colour,
                  const DovResource::THandle& material);
    // Builds `count` vertices (a triangle list) with the material and submits them into the
    // stage's slot with the technique; false when unbound, the material has not loaded or
    // anything refuses.
    bool SubmitTriangles(uint32_t stage, const Material* material, const UIQuadVertex* vertices, uint32_t count,
                         uint32_t technique);
    UIElementDrawRecord* AddDraw()
    {
        if (drawCount >= kMaxDraws)
        {
            ++droppedDraws;
            return nullptr;
        }
        return &draws[drawCount++];
    }

    UIQuadRecord quads[kMaxQuads];
    uint32_t quadCount = 0;
    UIElementDrawRecord draws[kMaxDraws];
    uint32_t drawCount = 0;
    uint32_t droppedDraws = 0;
    // Render passes in which the view's cached constant and sampler ranges were marked changed.
    uint32_t stateInvalidations = 0;
    uint32_t submittedQuads = 0;
    uint32_t failedQuads = 0;
    RenderContext* context = nullptr;
    RenderView* view = nullptr;
    // The material the elements' own geometry draws with (the generic UI material; null until it
    // has loaded).
    const Material* geometryMaterial = nullptr;

private:
    bool SetQuadConstants();
};
