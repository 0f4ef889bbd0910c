#pragma once
#include <cstdint>

#include "core/math/vector.h"

class ImmediatePrimitiveBuilder;
struct KoRaster;
struct Material;
struct RenderView;
struct RenderContext;
struct RenderPrimitive;
struct SamplerState;

// The render-interface passes: which list, view slot and mode each draws, and the batcher that
// collects glow elements as camera-facing quads and corona visibility queries.

struct EffectPassInfo
{
    uint32_t renderList;
    uint32_t viewSlot;
    uint32_t mode;
};

namespace EffectPasses
{
constexpr EffectPassInfo kEffects = {0, 8, 0};
constexpr EffectPassInfo kMirror = {1, 20, 3};
constexpr EffectPassInfo kReflection = {2, 19, 2};
constexpr EffectPassInfo CubeFace(uint32_t face)
{
    return {3 + face, 13 + face, 1};
}
// The feature bits a template must share with a mode to be evaluated in it.
constexpr uint8_t kModeMasks[4] = {0x07, 0x08, 0x10, 0x20};
inline bool IsDrawnInMode(uint32_t features, uint32_t mode)
{
    return mode < 4 && (features & kModeMasks[mode]) != 0;
}
// The trails' brightness from a colour of the deferred context: 0.5 x luminance, at most 1.0,
// divided by the settings record's 14th float.
float TrailBrightness(const KoMathVPU::Vector4& colour, float settings14);
} // namespace EffectPasses

// One glow element's draw data in the payload area.
struct alignas(16) GlowPayload
{
    KoMathVPU::Vector4 position;
    KoMathVPU::Vector4 extents; // x: right, y: up half sizes
    uint32_t colour;            // four bytes, r first
    uint32_t pad[3];
};

class EffectPrimitiveBatcher
{
public:
    static constexpr uint32_t kKeys = 384;
    static constexpr uint32_t kQuads = 80;
    static constexpr uint32_t kQueries = 256;
    static constexpr uint32_t kGroups = 4;
    static constexpr uint32_t kSpritePayloadBytes = 30720;
    static constexpr uint32_t kSecondPayloadBytes = 11520;
    static constexpr uint32_t kStorageBytes = 49152;
    static constexpr float kColourScale = 255.9f;
    static constexpr float kVisibleLevel = 0.05f;
    static constexpr uint32_t kCoronaSlot = 12;
    static constexpr uint32_t kTextureDimensionsConstant = 97; // gTextureDimensions
    static constexpr uint32_t kDepthBufferSampler = 0;

    struct Query
    {
        KoMathVPU::Vector4 position;
        float target[2];
        float texel[2];
    };

    // Carves the areas from the storage; an area that does not fit is null.
    void SetUp(uint8_t* storage, uint32_t bytes);
    void Reset();

    static uint64_t Key(uint32_t group, uint32_t materialIndex, uint32_t payloadIndex)
    {
        return (uint64_t(group) << 60) | (uint64_t(materialIndex & 0xFFFFFFFu) << 28) |
               (payloadIndex & 0xFFFFFFFu);
    }
    // A glow whose colour times intensity is at most 0.05 in every lane is not drawn.
    static bool IsVisible(const KoMathVPU::Vector4& colour, float intensity);
    // Element colour times intensity, red, green and blue times the pass's scale and raised to
    // 0.4545, premultiplied by alpha and scaled by 255.9, as four bytes r, g, b, a.
    static uint32_t EncodeColour(const KoMathVPU::Vector4& colour, float intensity, float scale = 1.0f);

    // Adds an element: flushes first when 384 keys are held (through `flush`); false when its
    // payload does not fit (the element is dropped).
    bool Add(uint32_t group, uint32_t materialIndex, const GlowPayload& payload);
    // The keys in order; the caller then draws them run by run.
    void SortKeys();
    // Writes a run's quads: `count` payloads from key `first`, at most 80; null when the builder
    // refuses. The quad's corners are position -/+ right x extents.x -/+ up x extents.y.
    RenderPrimitive* EmitRun(ImmediatePrimitiveBuilder* builder, const Material* material, uint32_t first,
                             uint32_t count);
    // Sorts the keys and draws the four groups in key order, one primitive per material run of at
    // most 80 quads into the view's slot; `materials` resolves the keys' material indices (an
    // index past `materialCount` or a null material drops its run). The counts are cleared.
    // Answers the primitives submitted.
    uint32_t Flush(RenderView* view, uint32_t slot, uint32_t technique, const Material* const* materials,
                   uint32_t materialCount);
    // Mode 0: the corona queries as one point primitive of the corona material into slot 12,
    // after gTextureDimensions = (width, height, 1 / height, 1 / width) of the depth target and
    // its texture on the depth sampler. The query count is cleared. False when nothing was drawn.
    bool FlushCoronas(RenderView* view, RenderContext* context, const Material* corona, uint32_t technique,
                      uint32_t depthWidth, uint32_t depthHeight, const KoRaster* depthTexture,
                      const SamplerState* depthSampler);

    // Coronas: texels row by row from (0.5 / width, 0.5 / height).
    void BeginQueries(uint32_t width, uint32_t height);
    // The next free texel, or false when 256 queries are held or the target is full.
    bool NextTexel(float* u, float* v) const;
    // A query at the light, moved towards the camera by the radius, for the texel just handed out.
    void AddQuery(const KoMathVPU::Vector4& light, const KoMathVPU::Vector4& camera, float radius);

    GlowPayload* payloads = nullptr;
    uint32_t payloadCapacity = 0;
    uint8_t* secondPayload = nullptr;
    uint64_t* keys = nullptr;
    uint16_t* quadIndices = nullptr;
    uint32_t keyCount = 0;
    uint32_t payloadCount = 0;
    uint32_t groupCounts[kGroups] = {};
    KoMathVPU::Vector4 right{1, 0, 0, 0};
    KoMathVPU::Vector4 up{0, 1, 0, 0};
    // The pass's scale: the colour stream holds the light over the range the glow shaders
    // multiply back by (their vfx constant), so bright glows are not cut at one.
    float scale = 1.0f;
    void (*flush)(EffectPrimitiveBatcher* batcher, void* context) = nullptr;
    void* flushContext = nullptr;

    Query queries[kQueries];
    uint32_t queryCount = 0;
    float halfTexel[2] = {};
    float texelStep[2] = {};
    float nextU = 0.0f;
    float nextV = 0.0f;
};
