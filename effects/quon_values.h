#pragma once
#include <cstdint>

#include "core/math/vector.h"

struct DynamicLightingSetup;
struct RenderContext;

// The values the game shares with the particle modules through the interface set and the
// effects' own value areas. Their sizes are fixed by the data: every one is checked below, and
// addresses inside them are 32-bit fields (the memory they point into lies below 2 GiB).

// Simulation values of the frame.
struct SimInterface
{
    KoMathVPU::Matrix44 camera; // fourth row: the viewer's position
    KoMathVPU::Vector4 environment;
    KoMathVPU::Vector4 wind;
    float speed; // m/s
    float delta;
    float timeOfDay;
    float lightSwitch;
    float last;
    uint8_t participants;
    uint8_t cutscene;
    uint8_t environmentByte;
    uint8_t pad[9];

    // Rows (1,0,0,0), (0,1,0,0), (0,0,1,0), (0,0,0,0), zero vectors and floats, 1.0 in the last
    // float, clear bytes.
    void Init();
};
static_assert(sizeof(SimInterface) == 128);

// Camera and lighting values of the render pass.
struct QuonRenderInterface
{
    KoMathVPU::Matrix44 camera; // rows right, up, forward, position
    KoMathVPU::Matrix44 view;
    KoMathVPU::Matrix44 projection;
    KoMathVPU::Matrix44 passMatrices[4];
    KoMathVPU::Vector4 ones;
    KoMathVPU::Vector4 frustum[8]; // four-wide, as Frustum::TestSphere reads it
    KoMathVPU::Vector4 ambient;
    uint32_t primitiveBuffer;
    uint32_t secondBuffer;
    float passValues[4];
    float renderValue; // -1 in the simulation step
    float nearClip;
    float farClip;
    float cameraSpeed; // m/s along the forward axis
    float cameraValue;
    float saturation;
    uint32_t scratch;
    uint32_t scratchSize;
    uint32_t depthRasters[2]; // pass id 6, the other passes
    uint8_t renderFlag;
    uint8_t photoMode;
    uint8_t pad[14];
};
static_assert(sizeof(QuonRenderInterface) == 688);

// What the ambient colour is made of: the environment's irradiance, the direction it is looked
// up against, the fog colour and the colour adjustments.
struct QuonAmbientLighting
{
    const DynamicLightingSetup* irradiance = nullptr;
    KoMathVPU::Vector4 direction{};
    KoMathVPU::Vector4 fogColour{};
    float saturation = 0.0f;
    float brightness = 0.0f;
};

namespace RenderInterface
{
void Init(QuonRenderInterface* block);
void ResetAmbient(KoMathVPU::Vector4* ambient);
// The mean of the gamma-encoded, adjusted irradiance opposite the environment's direction and
// from below; `weights` are the frame's weight floats (at least 13).
void ComputeAmbient(KoMathVPU::Vector4* destination, const QuonAmbientLighting& environment, const float* weights);
// The depth-fade constants of a packet drawn with "DepthFade,Default", and its depth raster on
// sampler slot 0. Nothing when the fade distance or the clip range is degenerate.
void SetDepthFadeConstants(const QuonRenderInterface& block, uint32_t passId, float fadeDistance,
                           RenderContext* context);
// The two constants alone, for the above.
bool DepthFadeConstants(const QuonRenderInterface& block, float fadeDistance, KoMathVPU::Vector4* a,
                        KoMathVPU::Vector4* b);
} // namespace RenderInterface

struct QuonWheelContact
{
    KoMathVPU::Vector4 position;
    KoMathVPU::Vector4 velocity;
    KoMathVPU::Vector4 direction;
    KoMathVPU::Vector4 factor;
    KoMathVPU::Vector4 surface;
};
static_assert(sizeof(QuonWheelContact) == 80);

// The contacts of one surface effect in a frame ("WheelContactList" in the data).
struct QuonWheelContactList
{
    static constexpr uint32_t kContacts = 96;

    // Every record and the count cleared.
    void Reset();
    // The count only.
    void Clear() { count = 0; }
    // Dropped when full.
    void Add(const KoMathVPU::Vector4& position, const KoMathVPU::Vector4& factor,
             const KoMathVPU::Vector4& direction, const KoMathVPU::Vector4& velocity,
             const KoMathVPU::Vector4& surface);

    QuonWheelContact contacts[kContacts];
    uint32_t count;
    uint32_t pad[3];
};
static_assert(sizeof(QuonWheelContactList) == 7696);

struct QuonBindings
{
    static constexpr uint32_t kValues = 9;
    void Init();
    float values[kValues];
};
static_assert(sizeof(QuonBindings) == 36);

// Four lanes of the four-component combined Tausworthe generator: component c of lane l in
// z[c][l]. One draw writes the four floats in [0, 1) to both outputs.
struct alignas(16) QuonRandom
{
    uint32_t z[4][4];
    float output[4];
    float scale[4];
    uint32_t masks[4][4];
    float previous[4];

    void Seed();
    void Draw();
};
static_assert(sizeof(QuonRandom) == 176);

// One vehicle's values, and a cone emitter's.
constexpr uint32_t kQuonVehicleParamsBytes = 48;
constexpr uint32_t kQuonConeParamsBytes = 32;

// A piecewise-linear curve of five keys over normalised time.
struct QuonCurve5
{
    float values[5];
    float keys[5];
    float Evaluate(float t) const;
};
static_assert(sizeof(QuonCurve5) == 40);

// A light as the effect data carries it.
struct alignas(16) QuonLight
{
    float colour[3];
    float attenuation;
    QuonCurve5 intensity;
    uint8_t binding;
    uint8_t reserved[7];
};
static_assert(sizeof(QuonLight) == 64);

// The lights particles submit in a frame.
struct LightManager
{
    static constexpr uint32_t kLights = 16;
    struct Entry
    {
        KoMathVPU::Vector4 position; // fourth component: reach
        KoMathVPU::Vector4 colour;   // fourth component: attenuation
    };

    void Reset();
    // One light of a particle of the given age; `frustum` four-wide, `bindings` the nine floats.
    void Submit(const QuonLight& light, const KoMathVPU::Vector4& position, float age, float inverseLifetime,
                const KoMathVPU::Vector4 frustum[8], const KoMathVPU::Vector4& viewer, const float* bindings);

    Entry lights[kLights];
    uint32_t count;
    uint32_t pad[3];
};
static_assert(sizeof(LightManager) == 528);

// Four triangles, one lane each, as game code offers them.
struct alignas(16) QuonTriangleGroup
{
    KoMathVPU::Vector4 corners[9]; // x0, y0, z0, x1, y1, z1, x2, y2, z2
    KoMathVPU::Vector4 mask;       // all bits set in a lane that holds a triangle
    KoMathVPU::Vector4 flags;      // a word per lane; bit 3: not offered
    KoMathVPU::Vector4 unused[3];
};
static_assert(sizeof(QuonTriangleGroup) == 224);

// The world triangles near the action, for particle collision: a ring of 80, four to a batch.
struct TriCache
{
    static constexpr uint32_t kBatches = 20;
    struct Batch
    {
        KoMathVPU::Vector4 keys;
        KoMathVPU::Vector4 corners[9];
    };

    void Init();
    void Reset();
    void AddTriangleGroups(const QuonTriangleGroup* groups, uint32_t count);
    void ResetAndAddTriangleGroups(const QuonTriangleGroup* groups, uint32_t count);
    void ComputeBounds();

    Batch batches[kBatches];
    KoMathVPU::Vector4 minimum;
    KoMathVPU::Vector4 maximum;
    uint32_t fullBatches;
    uint32_t fillBatch;
    uint32_t nextLane;
    uint32_t pad;
};
static_assert(sizeof(TriCache) == 3248);

// The single-precision key by which repeated triangles are known.
float QuonTriangleKey(const float corners[9]);
