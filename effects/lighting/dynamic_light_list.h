#pragma once
#include <cstdint>
#include <vector>

#include "core/math/vector.h"
#include "effects/lighting/light_records.h"
#include "effects/lighting/light_volumes.h"
#include "render/device/render_states.h"

class IAllocator;
struct KoRaster;

// Keep count and buffer capacity of a light list.
struct LightListCapacity
{
    uint32_t keep;
    uint32_t capacity;
};
// Per view: point, projected, spot, cop.
extern const LightListCapacity kLightListCapacities[kLightViews][4];

// One view's cameras as the light buffer pass reads them.
struct alignas(16) LightViewCamera
{
    KoMathVPU::Vector4 position;
    // Camera-to-world rows: side, up, forward, position.
    KoMathVPU::Matrix44 orientation;
    KoMathVPU::Matrix44 projection;
    KoMathVPU::Matrix44 viewProjection;
    KoMathVPU::Matrix44 viewProjectionModified;
    KoMathVPU::Matrix44 worldToView;
};

// A shadow set: four constants, a five-vector array and the world-to-light matrix.
struct alignas(16) LightShadowConstants
{
    KoMathVPU::Vector4 constants[4];
    KoMathVPU::Vector4 array[5];
    KoMathVPU::Matrix44 worldToLight;
};

// The frame's cameras with the key-light, irradiance and shadow values the pass copies out.
struct alignas(16) LightViewSet
{
    LightViewCamera views[kLightViews];
    KoMathVPU::Vector4 keyLightDirection;
    KoMathVPU::Vector4 keyLightColour;
    KoMathVPU::Vector4 time;
    KoMathVPU::Vector4 projectedShadowMaskSettings;
    KoMathVPU::Vector4 irradiance[7];
    LightShadowConstants cascaded;
    KoMathVPU::Vector4 cascadedScaleOffset[3];
    LightShadowConstants singleCascade;
};

// What the graphics module hands the light buffer pass of one view.
struct LightBufferInputs
{
    RenderPacketProcessor* draw = nullptr;
    ImmediatePrimitiveBuilder* builder = nullptr;
    RenderCommandBuffer* commands = nullptr;
    const LightViewSet* views = nullptr;
    // Entry n serves a full-screen pass of n + 1 lights; entry 0 the volume meshes too.
    const Material* points[4] = {};
    const Material* cones[4] = {};
    const Material* cops[4] = {};
    const Material* keyLight = nullptr;
    const KoRaster* normalBuffer = nullptr;
    const KoRaster* diffuseBuffer = nullptr;
    const KoRaster* additiveBuffer = nullptr;
    // Absent: the pass works out the view's matrices and stops.
    const KoRaster* depthTexture = nullptr;
    const KoRaster* irradianceCube = nullptr;
    const SamplerState* irradianceSampler = nullptr;
    // Optional.
    const KoRaster* projectedShadowMask = nullptr;
    const SamplerState* maskSampler = nullptr;
    const KoRaster* shadowMap = nullptr;
    const SamplerState* shadowSamplers[3] = {};
    // The graphics module's shared G-buffer sampler state.
    const SamplerState* gbufferSampler = nullptr;
    // Optional: every light draw is recorded here.
    std::vector<LightDrawRecord>* log = nullptr;
};

// What the pass worked out for its view, kept for whoever reads it next.
struct alignas(16) LightBufferViewValues
{
    KoMathVPU::Vector4 forward;
    KoMathVPU::Matrix44 inverseViewProjection;
    uint8_t pointSpecular;
    uint8_t spotSpecular;
};

// The light buffer pass's switches, fixed at initialisation.
struct LightBufferSettings
{
    uint8_t shrinkNearPriorityLights = 1;
    uint8_t keyLightPass = 1;
    uint8_t spotLights = 1;
    uint8_t pointLights = 1;
    uint8_t projectedLights = 1;
    uint8_t copLights = 1;
    uint8_t cameraRelativeLighting = 1;
    uint8_t specularMainView = 1;
    uint8_t specularCubeFaces = 0;
    uint8_t specularMirror = 0;
    uint8_t specularSecondView = 0;
};

// The frame's dynamic lights, four kinds by nine views, with the defaults the adders use and the
// settings and mesh cache of the light buffer pass that draws them. One object, held by the
// graphics module.
class DynamicLightList
{
public:
    static constexpr float kPointAttenuation = 0.1f;
    static constexpr float kSpotAttenuation = 0.1f;
    static constexpr float kProjectedAttenuation = 0.3f;
    static constexpr float kCopAttenuation = 0.1f;
    static constexpr float kLightBufferScale = 8.0f;
    static constexpr float kMinimumAttenuation = 0.001f;
    static constexpr float kNearPriorityRadius = 50.0f;
    static constexpr uint32_t kBatchSize = 4;

    DynamicLightList() = default;
    DynamicLightList(const DynamicLightList&) = delete;
    DynamicLightList& operator=(const DynamicLightList&) = delete;

    // The buffers of every list (view 0 to 8, for each spot, point, projected, cop), the samplers
    // and the settings; the lists empty, the mesh cache empty, the counters 0. False when a buffer
    // cannot be had: its list then keeps nothing.
    bool Initialise(IAllocator* allocator);
    // Gives back the buffers and the cached meshes (the owner calls it while the allocator lives).
    void Release();
    bool SetDefaults();
    void BeginFrame();
    KoMathVPU::Vector4 ComputeSpecularChrominance(const KoMathVPU::Vector4& colour) const;
    void Clear();
    void BeginView(uint32_t view, const KoMathVPU::Vector4& position);
    void EndView(uint32_t view);

    void AddPointLight(uint32_t view, const KoMathVPU::Vector4& position, const KoMathVPU::Vector4& colour,
                       float intensity, float attenuation, uint8_t specular, uint8_t priority);
    void AddSpotLight(uint32_t view, const KoMathVPU::Vector4& position, const KoMathVPU::Vector4& colour,
                      float intensity, float coneDegrees, const KoMathVPU::Vector4& direction, float attenuation,
                      uint8_t specular, uint8_t priority);
    void AddSpotLightPrepared(uint32_t view, const KoMathVPU::Vector4& position, const KoMathVPU::Vector4& colour,
                              const KoMathVPU::Vector4& direction, float attenuation, uint8_t specular,
                              uint8_t priority);
    void AddProjectedLight(uint32_t view, const KoMathVPU::Vector4& colour, float intensity,
                           const KoMathVPU::Vector4& coefficients, const KoMathVPU::Matrix44& frame,
                           const KoMathVPU::Vector4& anglesDegrees, uint8_t flags, float attenuation,
                           const KoMathVPU::Vector4& extents, const Material* material);
    void AddCopLight(uint32_t view, const KoMathVPU::Vector4& position, const KoMathVPU::Vector4& colour,
                     float intensity, float attenuation, uint8_t specular, uint8_t priority);

    // The race cars' forms: a fourth-shape lamp is a cop light, and the local car's headlight
    // comes as a projector frame with its field of view per axis in degrees, over the whole
    // frustum, always taken.
    void AddSecondaryPointLight(uint32_t view, const KoMathVPU::Vector4& position,
                                const KoMathVPU::Vector4& colour, float intensity, float attenuation,
                                uint8_t specular, uint8_t priority);
    bool AddProjectedLight(uint32_t view, const KoMathVPU::Matrix44& cameraToWorld,
                           const KoMathVPU::Vector4& colour, float intensity,
                           const KoMathVPU::Vector4& coefficients, const KoMathVPU::Vector4& fieldOfViewDegrees,
                           const Material* material);

    void FinishView(uint32_t view);

    // The deferred lighting of one view: the key light and ambient, then every local light.
    void RenderLightBuffer(uint32_t view, const LightBufferInputs& inputs);

    LightList<PointLightRecord> pointLists[kLightViews];
    LightList<ProjectedLightRecord> projectedLists[kLightViews];
    LightList<SpotLightRecord> spotLists[kLightViews];
    LightList<PointLightRecord> copLists[kLightViews];

    IAllocator* allocator = nullptr;
    SamplerState depthSampler{};
    SamplerState normalSampler{};
    float lightBufferScale = kLightBufferScale;
    KoMathVPU::Vector4 deferredCommon{1.0f / kLightBufferScale, kLightBufferScale, 0.0f, 0.0f};
    float pointAttenuation = kPointAttenuation;
    float spotAttenuation = kSpotAttenuation;
    float projectedAttenuation = kProjectedAttenuation;
    float copAttenuation = kCopAttenuation;
    float specularChrominanceBlend = 0.0f;

    uint32_t batchSize = kBatchSize;
    RenderPrimitive* pointQuads[4] = {};
    RenderPrimitive* spotQuads[4] = {};
    RenderPrimitive* copQuads[4] = {};
    RenderPrimitive* pointSphere = nullptr;
    RenderPrimitive* copSphere = nullptr;
    ConeVolumeTable cones;
    // Lights drawn full-screen because the camera was inside them, per view.
    uint32_t spotFullScreen[kLightViews] = {};
    uint32_t pointFullScreen[kLightViews] = {};
    uint32_t projectedFullScreen[kLightViews] = {};
    float nearPriorityRadius = kNearPriorityRadius;
    LightBufferSettings settings;
    uint8_t mirroredWinding = 0;
    LightBufferViewValues lastView{};

private:
    void RefreshMeshCache(ImmediatePrimitiveBuilder& builder, const LightBufferInputs& inputs);
};

// Stencil on with every operation replacing, all mask bits, less-or-equal against 128: only
// pixels whose stencil value is at least 128 are touched.
void ApplyLightBufferStencil();
