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

// One looping curve of an animated light and how long it plays in the light's cycle.
struct LightCurve
{
    const float* values;
    uint32_t count;
    float weight;
};

// The lights of the vehicle models, by model id: what the vehicle-light step reads of the race
// cars' model data. Callers fill it as models load.
struct VehicleLight
{
    uint32_t type;
    uint32_t night;              // nonzero: scaled by the environment's light switch
    KoMathVPU::Vector4 position; // in the vehicle's frame
    const GlowTemplate* glow;
    // An animated light samples its curves at rate x time + offset: one curve loops; several
    // play one after another, each for its weight.
    const LightCurve* curves;
    uint32_t curveCount;
    float curveRate;
    float curveOffset;
};

class VehicleLightData
{
public:
    static constexpr uint32_t kModels = 64;

    // False when the table is full.
    bool Add(uint32_t modelId, const VehicleLight* lights, uint32_t count);
    // The model's lights, or null (count 0) for an unknown model.
    const VehicleLight* Lights(uint32_t modelId, uint32_t* count) const;
    void Clear() { m_count = 0; }

private:
    struct Model
    {
        uint32_t id;
        const VehicleLight* lights;
        uint32_t count;
    };
    Model m_models[kModels] = {};
    uint32_t m_count = 0;
};

// What the vehicle-light step takes from the pass beyond the list.
struct VehicleLightInputs
{
    const VehicleLightData* data = nullptr;
    float factors[6] = {1, 1, 1, 1, 1, 1};
    float lightSwitch = 1.0f; // the environment's factor for night lights
    float time = 0.0f;
};

namespace GlowPasses
{
constexpr uint32_t kVehicleQueue = 96;
constexpr float kHeavyWeight = 100.0f;
constexpr float kDistanceBias = 2.5f;
constexpr float kExtentScale = 1.4142135f;

// factor = 1 + (s - 1) x value for each of the six settings floats.
void LightFactors(const float settings[6], float value, float out[6]);
// A looping curve sampled at t, linearly between its floats.
float SampleCurve(const float* curve, uint32_t count, float t);
// A light's curves at t: one curve loops on its own; several make a cycle as long as the sum of
// their weights in which each plays for its weight, sampled from its own start. Curves of no
// weight are passed over; 1 without curves.
float SampleCurveCycle(const LightCurve* curves, uint32_t count, float t);
// The vehicle lights of the list's object entries, queued 96 at a time and grouped by template.
// While the list's weight is above 100 a light farther than its template's size + 1 is passed
// over. Answers the lights drawn.
uint32_t DrawVehicleLights(GlowPass& pass, const RenderList& list, const VehicleLightInputs& in);
} // namespace GlowPasses

// A light of a world light list as the world-light step reads it: the modes it shows in (bit
// 1 << mode), whether it is a night light, its position in the instance's frame and its glow.
struct WorldGlowLight
{
    uint32_t modeFlags;
    uint32_t night;
    KoMathVPU::Vector4 position;
    const GlowTemplate* glow;
};

// The world's light lists and the environment's light switch, reached through the world and the
// graphics module that own them.
struct WorldLightInputs
{
    // The lights of a light list id, or null (count 0).
    const WorldGlowLight* (*lights)(void* context, uint32_t lightListId, uint32_t* count) = nullptr;
    void* lightsContext = nullptr;
    // The environment's switch factor for a light id with the given flags.
    float (*lightSwitch)(void* context, uint32_t flags, uint32_t lightId) = nullptr;
    void* switchContext = nullptr;
};

namespace GlowPasses
{
constexpr uint32_t kWorldLightBatch = 128;
constexpr float kSwitchedOff = 0.001f;
constexpr uint32_t kNightLightFlags = 3;

// The lights of the list's instance entries that show in the pass's mode and whose switch factor
// is above 0.001, 128 at a time, grouped by template, placed with the entry's four rows and drawn
// with the factor as intensity. Answers the lights drawn.
uint32_t DrawWorldLights(GlowPass& pass, const RenderList& list, const WorldLightInputs& in);
} // namespace GlowPasses

struct KoRaster;
struct Material;
struct RenderContext;
struct RenderView;
struct SamplerState;

// The ambient effect every pass draws: the template the global effects name for the frame, the
// two factor vectors its colours are multiplied by, the value its halos are matched against and
// where it sits (8000 x direction + offset).
struct AmbientGlowInputs
{
    const GlowTemplate* glow = nullptr;
    KoMathVPU::Vector4 factor = {1, 1, 1, 1};
    KoMathVPU::Vector4 secondFactor = {1, 1, 1, 1};
    float reference = 0.0f;
    KoMathVPU::Vector4 direction = {0, 0, 0, 0};
    KoMathVPU::Vector4 offset = {0, 0, 0, 1};
};

// One render-interface pass over a render list: where it draws and, in the main view, the
// visibility and depth targets of the corona queries.
struct GlowPassFrame
{
    uint8_t* workspace = nullptr; // PassWorkspace::kBytes, 16-byte aligned
    RenderView* view = nullptr;
    RenderContext* context = nullptr;
    uint32_t viewSlot = 0;
    uint32_t technique = 0;
    uint32_t mode = 0;
    // What the colours are scaled by before they are encoded (one over the settings' 14th float).
    float scale = 1.0f;
    KoMathVPU::Vector4 camera = {0, 0, 0, 1};
    KoMathVPU::Vector4 right = {1, 0, 0, 0};
    KoMathVPU::Vector4 up = {0, 1, 0, 0};
    // Main view only.
    const KoRaster* visibilityTexture = nullptr;
    uint32_t visibilityWidth = 0;
    uint32_t visibilityHeight = 0;
    const SamplerState* visibilitySampler = nullptr;
    const Material* corona = nullptr;
    const KoRaster* depthTexture = nullptr;
    uint32_t depthWidth = 0;
    uint32_t depthHeight = 0;
    const SamplerState* depthSampler = nullptr;
};

namespace GlowPasses
{
constexpr uint32_t kVisibilityBufferSampler = 2;
constexpr float kAmbientDistance = 8000.0f;
constexpr float kAmbientMatch = 0.02f;

// Evaluates the ambient template for the pass, multiplies its colours by the factors (a halo
// takes the first factor when its reference lies within 0.02 of the inputs' value, else the
// second) and draws it. False when it is not drawn.
bool DrawAmbientEffect(GlowPass& pass, const AmbientGlowInputs& in);

// The common pass: sets up the batcher over the workspace (in the main view with the
// visibility target on its sampler and the corona texels), draws the list's vehicle lights,
// world lights and point glows and the ambient effect, then draws what the batcher holds into
// the view's slot and, in the main view, the corona queries. Answers the glows drawn.
uint32_t RunGlowPass(const GlowPassFrame& frame, const RenderList& list, const VehicleLightInputs& vehicles,
                     const WorldLightInputs& world, const AmbientGlowInputs& ambient);
} // namespace GlowPasses
