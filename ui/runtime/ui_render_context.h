#pragma once
// What one UI render pass hands out: the full-screen and letterbox quads and the element draws,
// each with the UI render stage (21 to 28) it belongs to, kept in order for the frame's UI stages.
// The element classes record their own draws through it.
#include <cstdint>

#include "core/math/vector.h"
#include "resource/loader/resource_handle.h"

class UIElement;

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

class UIRenderContext
{
public:
    static constexpr uint32_t kMaxQuads = 32;
    static constexpr uint32_t kMaxDraws = 470;

    void Clear()
    {
        quadCount = 0;
        drawCount = 0;
        droppedDraws = 0;
    }
    // Two triangles in layout space; false once the frame's quad list is full.
    bool DrawQuad(uint32_t stage, float x0, float y0, float x1, float y1, uint32_t colour,
                  const DovResource::THandle& material)
    {
        if (quadCount >= kMaxQuads)
            return false;
        quads[quadCount++] = {stage, x0, y0, x1, y1, colour, material};
        return true;
    }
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
};
