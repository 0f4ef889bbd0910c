#pragma once
#include <atomic>
#include <cstdint>
#include <string>

// The frames in which each visual effect drew something, since the program started, for the
// end-of-run report. A pass marks its effect whenever it draws; the frame's end turns the marks
// into one frame each, however often a pass drew within the frame. The particle render job marks
// from its own thread, so the marks are atomic.
enum class EffectPass : uint32_t
{
    Bloom,               // the bloom chain's downsamples, threshold and blurs
    Exposure,            // the five exposure metering steps
    DepthOfField,        // the depth-of-field downsample and blurs
    LitView,             // the light buffer pass lit a view (past its depth check)
    MeshParticles,       // a mesh particle batch drew
    Glow,                // a glow sprite drew
    Headlight,           // a headlight beam drew into the light buffer
    HeadlightProjection, // a headlight's cone texture was thrown into the headlight target
    RotorDust,           // a helicopter's rotor raised its dust off the ground under it
    DepthFade,           // depth-faded particles drew, fading against the scene's depth
    BlurredSprites,      // motion-blurred sprites built capsule quads, smeared along their paths
    RibbonTrails,        // a ribbon trail built its capsule segments
    MotionBlur,          // the composite smeared the picture along the camera's motion
    ParametricVolumes,   // a parametric emitter's render run handed out particles to its drawing modules
    ShadowMaps,          // the key light's casters were drawn into the shadow cascades
    HeatHaze,            // the composite drew the heat haze's shimmer
    PointLights,         // the light buffer pass drew a point light, as its volume or full-screen
    Lightning,           // a lightning strike was under way, tinting the key light and the sky
    SkyAmbient,          // the key light pass lit a view with the sky's ambient, its irradiance cube
    CarAmbient,          // a car drew with the frame's irradiance cube bound as its own ambient
    Count
};

struct EffectRunTotals
{
    uint64_t frames[uint32_t(EffectPass::Count)] = {};
    std::atomic<uint32_t> marks = 0; // this frame's marks, one bit a pass

    void Mark(EffectPass pass) { marks.fetch_or(1u << uint32_t(pass), std::memory_order_relaxed); }
    // Counts this frame for every marked pass and clears the marks.
    void EndFrame();
    uint64_t Frames(EffectPass pass) const { return frames[uint32_t(pass)]; }
};

EffectRunTotals& GetEffectRunTotals();
inline void MarkEffectPass(EffectPass pass)
{
    GetEffectRunTotals().Mark(pass);
}
// "effects: bloom 3, exposure 3, depth of field 0, lit views 3, mesh particles 1, glows 2, headlights 0,
// headlight projections 0, rotor dust 0, depth fade 1, blurred sprites 1, ribbon trails 1, motion blur 3,
// parametric volumes 0, shadow maps 3, heat haze 0, point lights 0, lightning 0, sky ambient 3, car ambient 3".
std::string DescribeEffectRunTotals(const EffectRunTotals& totals);
