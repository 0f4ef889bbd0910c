#pragma once
#include <cstdint>

#include "core/math/vector.h"
#include "render/packets/render_camera.h"

// The cameras the frame draws besides the main one: the three shadow cascades and the single
// shadow map seen from the key light, and the six environment cube faces; and the constant
// blocks the shadow-reading materials take.

struct ShadowProjectionSettings
{
    uint8_t flags[2] = {0, 1};
    uint8_t cascadeFlipX[3] = {1, 1, 1};
    uint8_t furtherFlags[3] = {0, 0, 0};
    float cascadeRadii[3] = {9.0f, 50.0f, 225.0f};
    uint8_t lightMatrixPresent = 1;
    KoMathVPU::Matrix44 lightMatrix{};
    KoMathVPU::Matrix44 lightProjection{};
    KoMathVPU::Matrix44 thirdMatrix{};
    float lightNear = -450.0f;
    float lightFar = 650.0f;
    float shadowNear = 275.0f;
    float shadowFar = 325.0f;
    float filterScale = 1.0f;
    float fade[2] = {0.825f, 0.51f};
    float depthBiasNumerator = 500.0f;
    float finalScale = 1.0f;
    uint8_t moreFlags[8] = {1, 1, 1, 0, 1, 1, 1, 0};

    void SetCascadeRadii(float r0, float r1, float r2);
    void SetShadowDepthRange(float nearDepth, float farDepth, float firstFade);
    void SetFilterScale(float scale) { filterScale = scale; }
};

// Rows (0.5, 0, 0, 0), (0, -0.5, 0, 0), (0, 0, 1, 0), (0.5, 0.5, 0, 1): clip space to texture space.
const KoMathVPU::Matrix44& TextureSpaceBiasMatrix();
// Identity moved to (1000, 1000, 0): the light matrix while the settings have none.
const KoMathVPU::Matrix44& DefaultLightMatrix();

// Six cameras around one point, in the cube face order +X, -X, +Y, -Y, +Z, -Z.
struct EnvironmentCubeCameras
{
    static constexpr uint32_t kFaces = 6;
    static constexpr float kFieldOfView = 1.5707964f;

    RenderCamera faces[kFaces];
    KoMathVPU::Vector4 position{};
    float values[2] = {};

    // Zero position, every face the default camera.
    void Construct();
    // Every face: aspect 1, the near and far planes given, a quarter-turn field of view.
    void Prepare(float nearPlane, float farPlane);
    // Aims every face from `at`; each projection is mirrored in x, as the face pass draws with
    // the culling flipped.
    void Update(const KoMathVPU::Vector4& at);
    void SetFarPlane(float farPlane);
    void Release();
};
// The look direction and up vector of face f.
const KoMathVPU::Vector4& CubeFaceDirection(uint32_t face);
const KoMathVPU::Vector4& CubeFaceUp(uint32_t face);

// A cascade's camera and its snap scales (texels per unit in x and y).
struct CascadeCamera
{
    RenderCamera camera;
    float snapX = 0.0f;
    float snapY = 0.0f;
};

// Fills the three cascades from the main camera and the light direction (as given, not
// normalised) for an atlas `cascadeWidth` texels wide and `atlasHeight` high (three cascades one
// above the other).
void BuildCascadeCameras(CascadeCamera (&cascades)[3], const RenderCamera& mainCamera,
                         const KoMathVPU::Vector4& lightDirection, uint32_t cascadeWidth,
                         uint32_t atlasHeight, const ShadowProjectionSettings& settings);

// The single shadow map's camera over a region `diameter` wide around `centre`: its centre
// snapped to a 256-texel grid in light space and its depth to multiples of 0.125.
void BuildSingleShadowCamera(RenderCamera& out, const KoMathVPU::Vector4& lightDirection,
                             const KoMathVPU::Vector4& centre, float diameter);

// The shadow views the frame draws and asks the scene about: the three cascades and the extra
// (single shadow map) view, with the light-view parameters the frame step hands over.
struct ShadowViews
{
    float lightView[7] = {};
    CascadeCamera cascades[3] = {};
    RenderCamera extra = {};
    uint32_t lightViewUpdates = 0;

    void UpdateLightView(const float parameters[7]);
    // The cascades for an atlas `atlasWidth` x `atlasHeight` (three cascades one above the other)
    // and the extra view, which covers the last cascade's region in the single map.
    void SetUpCascades(const RenderCamera& view, const KoMathVPU::Vector4& lightDirection,
                       uint32_t atlasWidth, uint32_t atlasHeight, const ShadowProjectionSettings& settings);
};

// Where the key light's pass looks a world point up in the shadow maps: cascade 0's
// world-to-atlas-texture matrix (u, v across the cascade, z its depth 0 .. 1), and for each
// cascade (scale, u offset, v offset, depth offset) taking cascade 0's coordinates to its own;
// the cascades share the light's basis, so a scale and an offset are all that differ. The depth
// offset holds the cascade's bias, three of its texels along the light. The single map has its
// own matrix.
struct ShadowLookup
{
    KoMathVPU::Matrix44 worldToCascade0;
    KoMathVPU::Vector4 scaleOffset[3];
    KoMathVPU::Matrix44 worldToSingleMap;
};
void BuildShadowLookup(ShadowLookup& out, const ShadowViews& views);

struct ShadowConstantBlock
{
    KoMathVPU::Vector4 vectors[9];
    KoMathVPU::Matrix44 light;
    KoMathVPU::Matrix44 lightViewProjection;
    KoMathVPU::Matrix44 worldToShadowMap;
};
// For a map of `width` x `height` texels.
void BuildShadowConstantBlock(ShadowConstantBlock& out, const ShadowProjectionSettings& settings, float width,
                              float height);
// The 256 x 256 map, with no filter term.
void BuildFixedShadowConstantBlock(ShadowConstantBlock& out, const ShadowProjectionSettings& settings);

// "ShadowMap_Constants" and "ShadowMap_Constants2" of the global constant set.
struct GlobalShadowConstants
{
    KoMathVPU::Vector4 constants;
    KoMathVPU::Vector4 constants2;
};
GlobalShadowConstants ComputeGlobalShadowConstants(const ShadowProjectionSettings& settings);
