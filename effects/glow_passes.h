#pragma once
#include <cstdint>

#include "core/math/vector.h"

class EffectPrimitiveBatcher;
struct GlowMaterialTable;
struct GlowTemplate;
struct RenderList;

// What every glow step of a render-interface pass shares: the batcher, the pass's material
// table, the workspace the templates are evaluated into, the mode and the camera position.
struct GlowPass
{
    EffectPrimitiveBatcher* batcher = nullptr;
    GlowMaterialTable* materials = nullptr;
    uint8_t* workspace = nullptr;
    uint32_t mode = 0;
    KoMathVPU::Vector4 camera = {0.0f, 0.0f, 0.0f, 1.0f};
    uint32_t evaluations = 0; // templates evaluated so far in the pass
};

namespace GlowPasses
{
constexpr uint32_t kPointBatch = 128;

// The template a handle's data holds, or null.
const GlowTemplate* TemplateAt(const uint8_t* data);

// The list's point glows, 128 at a time, grouped by template: a template the mode draws
// nothing of is passed over unevaluated; the others are evaluated once per group and each point
// nearer than its maximum distance is drawn at its position with its own intensity. Answers the
// glows drawn.
uint32_t DrawPointGlows(GlowPass& pass, const RenderList& list);
} // namespace GlowPasses
