#pragma once
#include <cstdint>
#include <vector>

#include "core/math/vector.h"
#include "effects/lighting/light_records.h"

class IAllocator;
class ImmediatePrimitiveBuilder;
struct Material;
struct RenderCommandBuffer;
struct RenderPacketProcessor;
struct RenderPrimitive;

// The local lights' drawing: volume meshes around the lights the camera is outside of, and
// full-screen passes of up to four lights for those whose volume holds the camera.

// Techniques of the graphics module's table the lights draw with.
constexpr uint8_t kLightTechniqueVolume = 0;           // "Default"
constexpr uint8_t kLightTechniqueFullScreen = 23;      // "FullScreen,Default"
constexpr uint8_t kLightTechniqueFullScreenPlain = 24; // "FullScreenNoSpecular,FullScreen,Default"
constexpr uint8_t kLightTechniqueVolumePlain = 25;     // "NoSpecular,Default"

// Cull modes as the device takes them.
constexpr uint32_t kCullNone = 1;
constexpr uint32_t kCullClockwise = 2;
constexpr uint32_t kCullCounterClockwise = 3;

// The constants the lights write, by their registered names; -1 where the graphics module has
// not registered the name (the write is then skipped).
struct LightConstantIds
{
    int32_t world = -1;
    int32_t lightPosition = -1;
    int32_t lightColour = -1;
    int32_t lightDirection = -1;
    int32_t attenuation = -1;
    int32_t lightPositions = -1;
    int32_t lightColours = -1;
    int32_t lightDirections = -1;
    int32_t lightProjectionMatrix = -1;

    // Looks every name up in the shader-constant registry.
    void Resolve();
};

// One draw as the light code made it, with the light constants it was given.
struct LightDrawRecord
{
    uint8_t technique;
    const Material* material;
    const RenderPrimitive* primitive;
    uint32_t cullMode; // the device's cull mode at the draw
    uint32_t stencil;  // the device's stencil enable at the draw
    // The state cache's holds of blend, depth-stencil and rasterizer states at the draw.
    uint8_t blendHeld, depthStencilHeld, rasterizerHeld;
    int32_t result;
    KoMathVPU::Matrix44 world;
    KoMathVPU::Vector4 position;
    KoMathVPU::Vector4 colour;
    KoMathVPU::Vector4 direction;
    KoMathVPU::Vector4 attenuation;
    KoMathVPU::Vector4 positions[4];
    KoMathVPU::Vector4 colours[4];
    KoMathVPU::Vector4 directions[4];
    KoMathVPU::Matrix44 projection;
};

// What every light function draws through: the immediate draw (a packet processor whose tables
// the constants go into), the primitive builder and the command buffer the values live in.
struct LightDrawContext
{
    RenderPacketProcessor* draw = nullptr;
    ImmediatePrimitiveBuilder* builder = nullptr;
    RenderCommandBuffer* commands = nullptr;
    LightConstantIds ids;
    // Cull mode restored after a full-screen draw: counter-clockwise under mirrored winding.
    uint8_t mirroredWinding = 0;
    // Optional: every draw is appended here.
    std::vector<LightDrawRecord>* log = nullptr;
    // The draws the device took (a primitive with a pass at the technique, drawn without a fault).
    uint32_t drawn = 0;

    // Writes `bytes` into the frame's command memory as the constant's value for the next draws.
    // False (nothing written) for an unregistered constant or a full command buffer.
    bool SetConstant(int32_t id, const void* data, uint32_t bytes);
    bool SetVector(int32_t id, const KoMathVPU::Vector4& v) { return SetConstant(id, &v, sizeof v); }
    // "world" through the world-matrix writer: the fourth column forced to (0, 0, 0, 1).
    bool SetWorld(const KoMathVPU::Matrix44& m);
    bool SetSampler(int32_t id, const struct SamplerState* state, const struct KoRaster* texture);
    // The immediate draw of a primitive with a technique; the device's result.
    int32_t Draw(const RenderPrimitive* primitive, uint8_t technique);
    void SetCullMode(uint32_t mode) const;
    void RestoreCullMode() const;
};

// The options every light function takes.
struct LocalLightOptions
{
    uint8_t cameraRelative = 1;
};

struct alignas(16) PointLightSlot
{
    KoMathVPU::Matrix44 world;
    KoMathVPU::Vector4 position;
    KoMathVPU::Vector4 colour;
};

struct alignas(16) SpotLightSlot
{
    KoMathVPU::Matrix44 world;
    KoMathVPU::Vector4 position;
    KoMathVPU::Vector4 colour;
    KoMathVPU::Vector4 direction;
    const RenderPrimitive* cone;
};

// One entry per 2 degrees of cone angle: the cone mesh (built on first use), cos a and
// 1 / (1 - cos a), each in four lanes.
struct ConeVolumeEntry
{
    RenderPrimitive* mesh = nullptr;
    KoMathVPU::Vector4 cosine{};
    KoMathVPU::Vector4 reciprocal{};
};
constexpr uint32_t kConeVolumeEntries = 46;
constexpr float kConeEntryStep = 0.034906585f; // 2 degrees in radians
// Entry 0 is a degenerate cone with an infinite 1 / (1 - cos a): the smallest cones use entry 1.
constexpr uint32_t kFirstConeEntry = 1;
struct ConeVolumeTable
{
    ConeVolumeEntry entries[kConeVolumeEntries];
    // cos and 1 / (1 - cos) of every entry's angle; the meshes stay empty.
    void SetAngles();
};
// floor(angle x 90 / pi) clamped to the entries the cones use.
uint32_t ConeEntryForAngle(float radians);

// The meshes' geometry, positions as three floats (w 1) and 16-bit indexes.
constexpr uint32_t kSphereVertices = 74;
constexpr uint32_t kSphereIndices = 432;
constexpr uint32_t kConeVertices = 34;
constexpr uint32_t kConeIndices = 192;
constexpr uint32_t kBoxVertices = 8;
constexpr uint32_t kBoxIndices = 36;
extern const uint16_t kBoxVolumeIndices[kBoxIndices];
void SphereVolumeGeometry(const KoMathVPU::Vector4& centre, float radius, KoMathVPU::Vector4* vertices,
                          uint16_t* indices);
void ConeVolumeGeometry(const KoMathVPU::Vector4& apex, float angle, float length, KoMathVPU::Vector4* vertices,
                        uint16_t* indices);
void BoxVolumeGeometry(const KoMathVPU::Vector4& minimum, const KoMathVPU::Vector4& maximum,
                       KoMathVPU::Vector4* vertices);
void FullScreenQuadGeometry(KoMathVPU::Vector4* vertices);

// With an allocator the primitive has buffers of its own and lasts; without one it lives in the
// frame's buffers for this frame only. Null when the builder refuses.
RenderPrimitive* BuildFullScreenQuad(ImmediatePrimitiveBuilder& builder, const Material* material,
                                     IAllocator* allocator);
RenderPrimitive* BuildSphereVolume(ImmediatePrimitiveBuilder& builder, const Material* material,
                                   const KoMathVPU::Vector4& centre, float radius, IAllocator* allocator);
RenderPrimitive* BuildConeVolume(ImmediatePrimitiveBuilder& builder, const Material* material,
                                 const KoMathVPU::Vector4& apex, float angle, float length, IAllocator* allocator);
RenderPrimitive* BuildBoxVolume(ImmediatePrimitiveBuilder& builder, const Material* material,
                                const KoMathVPU::Vector4& minimum, const KoMathVPU::Vector4& maximum,
                                IAllocator* allocator);

// What became of a point light: skipped for having no colour, drawn as its sphere, or put into a
// batch slot (the specular one when both specular flags are set). Cop lights too.
enum class PointLightCase : uint8_t
{
    Skipped,
    Sphere,
    Batched
};
PointLightCase ClassifyPointLight(const PointLightRecord& record, PointLightSlot& plain, PointLightSlot& specular,
                        const KoMathVPU::Vector4& viewPosition, const RenderPrimitive* sphere,
                        const LocalLightOptions& options, LightDrawContext& context, bool viewSpecular);
void DrawPointLightBatch(const PointLightSlot* slots, uint32_t count, const RenderPrimitive* const quads[4],
                         const LocalLightOptions& options, LightDrawContext& context, bool specular);
bool ClassifySpotLight(const SpotLightRecord& record, SpotLightSlot& plain, SpotLightSlot& specular,
                       const KoMathVPU::Vector4& viewPosition, const KoMathVPU::Vector4& viewForward,
                       const RenderPrimitive* cone, const KoMathVPU::Vector4& cosine,
                       const KoMathVPU::Vector4& reciprocal, const LocalLightOptions& options,
                       LightDrawContext& context, bool viewSpecular);
void DrawSpotLightBatch(const SpotLightSlot* slots, uint32_t count, const RenderPrimitive* const quads[4],
                        const LocalLightOptions& options, LightDrawContext& context, bool specular);

// Projected headlights: true when the camera is inside the light's frustum (drawn full-screen).
bool DrawProjectedLight(const ProjectedLightRecord& record, const KoMathVPU::Vector4& viewPosition,
                        const KoMathVPU::Vector4& viewForward, const LocalLightOptions& options,
                        LightDrawContext& context, bool specular);
// Per lane the larger real root of a x^2 + b x + c = 0; 0 in every lane when lane 0 has none.
KoMathVPU::Vector4 SolveAttenuationRange(const KoMathVPU::Vector4& a, const KoMathVPU::Vector4& b,
                                         const KoMathVPU::Vector4& c);
// Reaches at or below the near plane make a singular projection: such lights are not drawn.
constexpr float kProjectedNearPlane = 0.1f;
// The projector's perspective (near plane 0.1, far plane at the light's reach) and its view x
// projection from the world; false when the light has no colour or its reach is within the near
// plane.
bool ProjectedLightProjection(const ProjectedLightRecord& record, KoMathVPU::Matrix44& projection);
bool ProjectedLightViewProjection(const ProjectedLightRecord& record, KoMathVPU::Matrix44& out);
