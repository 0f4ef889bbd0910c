/*
 * Holds the program's one set of effect totals, folds each frame's marks into it and formats the
 * result as a report line.
 */
#include "effects/effect_run_totals.h"

#include <cstdio>

namespace
{
EffectRunTotals g_effectTotals;
}

void EffectRunTotals::EndFrame()
{
    // Reading and clearing in one atomic step means a mark from another thread falls into this
    // frame or the next and is never lost. Marks 33, bits 0 and 5, add one frame each to Bloom and
    // Glow.
    const uint32_t frame = marks.exchange(0, std::memory_order_relaxed);
    for (uint32_t i = 0; i < uint32_t(EffectPass::Count); ++i)
        if ((frame & (1u << i)) != 0)
            ++frames[i];
}

EffectRunTotals& GetEffectRunTotals()
{
    return g_effectTotals;
}

std::string DescribeEffectRunTotals(const EffectRunTotals& t)
{
    // The cast matches %llu on platforms where uint64_t is a different type.
    auto n = [&t](EffectPass p) { return static_cast<unsigned long long>(t.Frames(p)); };
    char text[600];
    // The arguments must follow the order of the names in the text; snprintf cuts an overlong line
    // to the buffer.
    std::snprintf(
        text, sizeof text,
        "effects: bloom %llu, exposure %llu, depth of field %llu, lit views %llu, mesh particles %llu, "
        "glows %llu, headlights %llu, headlight projections %llu, rotor dust %llu, depth fade %llu, "
        "blurred sprites %llu, ribbon trails %llu, "
        "motion blur %llu, parametric volumes %llu, shadow maps %llu, heat haze %llu, "
        "point lights %llu, lightning %llu, sky ambient %llu, car ambient %llu",
        n(EffectPass::Bloom), n(EffectPass::Exposure), n(EffectPass::DepthOfField), n(EffectPass::LitView),
        n(EffectPass::MeshParticles), n(EffectPass::Glow), n(EffectPass::Headlight),
        n(EffectPass::HeadlightProjection), n(EffectPass::RotorDust), n(EffectPass::DepthFade),
        n(EffectPass::BlurredSprites), n(EffectPass::RibbonTrails), n(EffectPass::MotionBlur),
        n(EffectPass::ParametricVolumes), n(EffectPass::ShadowMaps), n(EffectPass::HeatHaze),
        n(EffectPass::PointLights), n(EffectPass::Lightning), n(EffectPass::SkyAmbient),
        n(EffectPass::CarAmbient));
    return text;
}
