/*
 * Draws point and spot lights, either as a volume mesh scaled to the light's reach or through a
 * full-screen quad that carries up to four lights. The Classify functions work out the reach and
 * test the camera against it: a light clear of the camera is drawn at once, a close one is written
 * to a slot for a later batch draw. Both paths bind constants through LightDrawContext, which
 * copies them into command memory and keeps their addresses in the draw's slots. The ids therefore
 * have to be resolved first, and a light's constants set before its Draw.
 */
#include "effects/lighting/light_volumes.h"

#include "effects/lighting/light_maths.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/memory/allocator.h"
#include "render/device/device.h"
#include "render/device/device_constants.h"
#include "render/device/graphics_state_cache.h"
#include "render/device/primitive_types.h"
#include "render/device/render_maths.h"
#include "render/packets/draw_packets.h"
#include "render/packets/shader_constant_registry.h"
#include "render/resources/immediate_primitive_builder.h"

using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

namespace
{
constexpr uint32_t kPositionSource = 1;

const Matrix44 kLightIdentity{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};

// A light's reach, colour constant and position constant.
struct LightTerms
{
    // The distance at which k times the squared distance equals the brightest channel.
    float reach;
    // w holds k / m, which is 1 / reach squared.
    Vector4 colour;
    Vector4 position;
};

// False for a light without colour, whose reach is 0 and whose k / m is infinite.
bool WorkOut(const Vector4& position, const Vector4& colour, const Vector4& viewPosition,
             const LocalLightOptions& options, LightTerms& out)
{
    const float m = LightMaths::MaxColour(colour);
    // The negated test also turns away a NaN maximum, which a plain m <= 0 would let through.
    if (!(m > 0.0f))
        return false;
    const float k = colour.w;
    // For colour (4, 2, 1) and k 0.04, m is 4, the reach is sqrt(100) = 10 and the w below is
    // 0.01. k has to be above 0 for the reach to be finite.
    out.reach = std::sqrt(m / k);
    out.colour = Vector4{colour.x, colour.y, colour.z, k / m};
    // Only the position constant is shifted by the camera. The world matrices and distance tests
    // of the Classify functions go on using the record's own position.
    out.position = options.cameraRelative != 0 ? LightMaths::Sub(position, viewPosition) : position;
    return true;
}

// One light's position and colour, or the arrays of a batch of two to four.
template <class Slot> void WriteBatchConstants(const Slot* slots, uint32_t count, LightDrawContext& context)
{
    // A single light goes to the singular constants and a larger batch to the arrays, so the
    // quad's material has to match the batch size.
    if (count == 1)
    {
        context.SetVector(context.ids.lightPosition, slots[0].position);
        context.SetVector(context.ids.lightColour, slots[0].colour);
        return;
    }
    // All four entries are uploaded whatever the count. The zeroed tail gives a batch of three a
    // fourth light with no colour rather than stale values.
    Vector4 positions[4] = {}, colours[4] = {};
    for (uint32_t i = 0; i < count; ++i)
    {
        positions[i] = slots[i].position;
        colours[i] = slots[i].colour;
    }
    context.SetConstant(context.ids.lightPositions, positions, sizeof positions);
    context.SetConstant(context.ids.lightColours, colours, sizeof colours);
}

// A batch's full-screen quad: no culling, the cull mode put back afterwards.
void DrawBatchQuad(LightDrawContext& context, const RenderPrimitive* quad, bool specular)
{
    // The quad's corners already span -1 to 1, so the identity replaces whatever world matrix the
    // previous light left bound.
    context.SetWorld(kLightIdentity);
    context.SetCullMode(kCullNone);
    context.Draw(quad, specular ? kLightTechniqueFullScreen : kLightTechniqueFullScreenPlain);
    context.RestoreCullMode();
}

RenderPrimitive* Finish(ImmediatePrimitiveBuilder& builder, IAllocator* allocator)
{
    return allocator != nullptr ? builder.EndPersistent(allocator) : builder.End();
}

// Returns null if Begin fails. Most callers pass arrays on their own stack, which last only until
// the caller returns.
RenderPrimitive* BuildIndexedVolume(ImmediatePrimitiveBuilder& builder, const Material* material,
                                    const Vector4* vertices, uint32_t vertexCount, const uint16_t* indices,
                                    uint32_t indexCount, IAllocator* allocator)
{
    if (!builder.Begin(material, kTriangleList, kImmediateIndexed))
        return nullptr;
    if (builder.BeginVertices(vertexCount, indexCount))
    {
        builder.SetVector3Source(kPositionSource, vertices, sizeof(Vector4));
        builder.SetIndexSource(indices);
        builder.EmitVertices();
    }
    // Reached even when BeginVertices fails, so a successful Begin is still followed by its end
    // call.
    return Finish(builder, allocator);
}
} // namespace

// Looks each constant up by its shader name. SetConstant refuses a negative id, so a constant that
// resolves to one is left unbound while the rest still work.
void LightConstantIds::Resolve()
{
    world = GetShaderConstantRegistry().Find("world");
    lightPosition = GetShaderConstantRegistry().Find("deferred_lightPosition");
    lightColour = GetShaderConstantRegistry().Find("deferred_lightColour");
    lightDirection = GetShaderConstantRegistry().Find("deferred_lightDirection");
    attenuation = GetShaderConstantRegistry().Find("deferred_attenuation");
    lightPositions = GetShaderConstantRegistry().Find("deferred_lightPositions");
    lightColours = GetShaderConstantRegistry().Find("deferred_lightColours");
    lightDirections = GetShaderConstantRegistry().Find("deferred_lightDirections");
    lightProjectionMatrix = GetShaderConstantRegistry().Find("deferred_lightProjectionMatrix");
}

bool LightDrawContext::SetConstant(int32_t id, const void* data, uint32_t bytes)
{
    // On any failure here or in Reserve the slot keeps its earlier binding, and the caller learns
    // of it only from the false result.
    if (id < 0 || uint32_t(id) >= kShaderConstantIds || draw == nullptr || commands == nullptr || bytes == 0)
        return false;
    // Rounds up to whole 16-byte units: 20 bytes take 2, a 64-byte matrix takes 4.
    uint8_t* p = commands->Reserve((bytes + 15) / 16);
    if (p == nullptr)
        return false;
    // The data is copied, so callers may pass locals that are gone by the time the commands run.
    std::memcpy(p, data, bytes);
    // The slot keeps the address in 32 bits and the log in Draw turns it back into a pointer, so
    // command memory has to lie where 32 bits can reach it.
    draw->constants[id] = uint32_t(uintptr_t(p));
    return true;
}

bool LightDrawContext::SetWorld(const Matrix44& m)
{
    Matrix44 world;
    // Converted into a local first, so the bound constant, and the world matrix that Draw logs,
    // are in the form WriteWorldMatrix produces rather than the caller's.
    WriteWorldMatrix(&world, m);
    return SetConstant(ids.world, &world, sizeof world);
}

bool LightDrawContext::SetSampler(int32_t id, const SamplerState* state, const KoRaster* texture)
{
    if (id < 0 || uint32_t(id) >= kSamplerIds || draw == nullptr || commands == nullptr)
        return false;
    // Reserves before touching the slot, as SetConstant does, so running out of command memory
    // leaves the old sampler bound.
    uint8_t* p = commands->Reserve(1);
    if (p == nullptr)
        return false;
    WriteSamplerSlot(p, state, texture);
    draw->samplers[id] = uint32_t(uintptr_t(p));
    return true;
}

int32_t LightDrawContext::Draw(const RenderPrimitive* primitive, uint8_t technique)
{
    // A call turned away here is neither counted nor logged.
    if (draw == nullptr || commands == nullptr || primitive == nullptr)
        return kDeviceInvalidCall;
    const int32_t result = draw->DrawPrimitiveImmediately(primitive, technique, *commands);
    // Counts successes only, whereas the log below also records draws that failed, with their
    // result.
    if (result == kDeviceOk)
        ++drawn;
    if (log != nullptr)
    {
        LightDrawRecord r{};
        r.technique = technique;
        r.material = primitive->material.Get();
        r.primitive = primitive;
        if (platform::GraphicsDevice* device = GetGraphicsDevice())
        {
            r.cullMode = device->renderStates[kRsCullMode];
            r.stencil = device->renderStates[kRsStencilEnable];
        }
        r.result = result;
        const GraphicsStateCache& cache = GetGraphicsStateCache();
        r.blendHeld = cache.blendLocked;
        r.depthStencilHeld = cache.depthStencilLocked;
        r.rasterizerHeld = cache.rasterizerLocked;
        // Copies a bound constant back out of command memory. An unbound one stays zero in the
        // record. Nothing in this context clears a slot between draws, so a record may also show
        // constants bound for an earlier light.
        auto read = [this](int32_t id, void* out, uint32_t bytes)
        {
            if (id >= 0 && draw->constants[id] != 0)
                std::memcpy(out, reinterpret_cast<const void*>(uintptr_t(draw->constants[id])), bytes);
        };
        read(ids.world, &r.world, sizeof r.world);
        read(ids.lightPosition, &r.position, sizeof r.position);
        read(ids.lightColour, &r.colour, sizeof r.colour);
        read(ids.lightDirection, &r.direction, sizeof r.direction);
        read(ids.attenuation, &r.attenuation, sizeof r.attenuation);
        read(ids.lightPositions, r.positions, sizeof r.positions);
        read(ids.lightColours, r.colours, sizeof r.colours);
        read(ids.lightDirections, r.directions, sizeof r.directions);
        read(ids.lightProjectionMatrix, &r.projection, sizeof r.projection);
        log->push_back(r);
    }
    return result;
}

void LightDrawContext::SetCullMode(uint32_t mode) const
{
    if (platform::GraphicsDevice* device = GetGraphicsDevice())
        device->SetRenderState(kRsCullMode, mode);
}

void LightDrawContext::RestoreCullMode() const
{
    // Sets the cull mode the view's winding calls for instead of a remembered one, so a mode set
    // by other code before the batch does not come back. A mirrored view reverses the winding of
    // triangles and needs the opposite mode.
    SetCullMode(mirroredWinding != 0 ? kCullCounterClockwise : kCullClockwise);
}

// Fills the cosine and 1 / (1 - cosine) for each cone angle, repeated across all four lanes. The
// reciprocal is the factor that stretches cosines from the cone's edge to its axis onto 0 to 1: at
// 60 degrees the cosine is 0.5 and the reciprocal 2.
void ConeVolumeTable::SetAngles()
{
    for (uint32_t k = 0; k < kConeVolumeEntries; ++k)
    {
        const float c = std::cos(float(k) * kConeEntryStep);
        // Entry 0 is never used: its 1 / (1 - cos) would be infinite.
        const float r = k >= kFirstConeEntry ? 1.0f / (1.0f - c) : 0.0f;
        entries[k].cosine = Vector4{c, c, c, c};
        entries[k].reciprocal = Vector4{r, r, r, r};
    }
}

uint32_t ConeEntryForAngle(float radians)
{
    // The factor is 90 / pi, so an entry spans two degrees and the angle rounds down: 0.5 radians
    // gives 14.3 and so entry 14.
    const float k = std::floor(radians * 28.64789f);
    // Catches small and negative angles and, being negated, NaN as well. Both limits are tested
    // before the cast because converting an out-of-range float to an unsigned integer is
    // undefined.
    if (!(k >= float(kFirstConeEntry)))
        return kFirstConeEntry;
    if (k >= float(kConeVolumeEntries - 1))
        return kConeVolumeEntries - 1;
    return uint32_t(k);
}

// Two triangles for each face, in the order z maximum, z minimum, x minimum, x maximum, y maximum,
// y minimum, numbered as BoxVolumeGeometry lays out its corners. They wind the same way seen from
// outside as the sphere's and cone's, so one cull mode suits all three.
const uint16_t kBoxVolumeIndices[kBoxIndices] = {2, 0, 1, 2, 1, 3, 6, 5, 4, 6, 7, 5, 6, 4, 0, 6, 0, 2,
                                                 7, 3, 5, 3, 1, 5, 6, 2, 7, 2, 3, 7, 0, 4, 5, 5, 1, 0};

// Writes 74 vertices and 432 indices, which the caller's arrays have to hold: two poles, then six
// rings of twelve from the +Y pole downwards.
void SphereVolumeGeometry(const Vector4& c, float r, Vector4* v, uint16_t* idx)
{
    v[0] = Vector4{c.x, c.y + r, c.z, 1.0f};
    v[1] = Vector4{c.x, c.y - r, c.z, 1.0f};
    for (uint32_t j = 1; j <= 6; ++j)
    {
        // Steps of pi / 7 place six rings between the poles without repeating either pole. The
        // equator falls between rings 3 and 4.
        const float theta = float(j) * 0.44879895f;
        for (uint32_t i = 0; i < 12; ++i)
        {
            const float phi = float(i) * 0.5235988f;
            v[2 + 12 * (j - 1) + i] = Vector4{c.x + std::sin(phi) * std::sin(theta) * r,
                                              c.y + std::cos(theta) * r,
                                              c.z + std::cos(phi) * std::sin(theta) * r, 1.0f};
        }
    }
    uint16_t* o = idx;
    auto tri = [&o](uint32_t a, uint32_t b, uint32_t d)
    {
        *o++ = uint16_t(a);
        *o++ = uint16_t(b);
        *o++ = uint16_t(d);
    };
    for (uint32_t i = 0; i < 12; ++i)
        tri(0, 2 + i, 2 + (i + 1) % 12);
    // The last ring starts at 2 + 12 * 5 = 62. Its order is reversed against the top fan because
    // this pole is seen from below.
    for (uint32_t i = 0; i < 12; ++i)
        tri(1, 62 + (i + 1) % 12, 62 + i);
    for (uint32_t j = 1; j <= 5; ++j)
    {
        const uint32_t b = 2 + 12 * (j - 1);
        for (uint32_t i = 0; i < 12; ++i)
        {
            // Wraps the last column back to the first, which closes the ring without a duplicated
            // seam vertex.
            const uint32_t n = (i + 1) % 12;
            tri(b + i, b + 12 + i, b + 12 + n);
            tri(b + i, b + 12 + n, b + n);
        }
    }
}

// Writes 34 vertices and 192 indices for a closed cone opening along +Y, where a is the angle
// between the axis and the side. The side is length long, so its ring sits at height cos(a) *
// length and a smaller ring at full height closes the end.
void ConeVolumeGeometry(const Vector4& c, float a, float length, Vector4* v, uint16_t* idx)
{
    v[0] = Vector4{c.x, c.y, c.z, 1.0f};
    v[1] = Vector4{c.x, c.y + length, c.z, 1.0f};
    const float s = std::sin(a), h = std::sin(a * 0.5f), ca = std::cos(a);
    for (uint32_t k = 0; k < 16; ++k)
    {
        const float phi = float(k) * 0.3926991f;
        // With the apex at the origin, a at 60 degrees and length 10, this ring is 8.66 out at
        // height 5 and the end ring below is 5 out at height 10.
        v[2 + k] = Vector4{c.x + std::cos(phi) * s * length, c.y + ca * length, c.z + std::sin(phi) * s * length,
                           1.0f};
        v[18 + k] = Vector4{c.x + std::cos(phi) * h * length, c.y + length, c.z + std::sin(phi) * h * length,
                            1.0f};
    }
    uint16_t* o = idx;
    auto tri = [&o](uint32_t p, uint32_t q, uint32_t r)
    {
        *o++ = uint16_t(p);
        *o++ = uint16_t(q);
        *o++ = uint16_t(r);
    };
    for (uint32_t k = 0; k < 16; ++k)
        tri(0, 2 + k, 2 + (k + 1) % 16);
    for (uint32_t k = 0; k < 16; ++k)
    {
        const uint32_t n = (k + 1) % 16;
        tri(2 + k, 18 + k, 18 + n);
        tri(2 + k, 18 + n, 2 + n);
    }
    for (uint32_t k = 0; k < 16; ++k)
        tri(1, 18 + (k + 1) % 16, 18 + k);
}

void BoxVolumeGeometry(const Vector4& n, const Vector4& x, Vector4* v)
{
    // Bits 0 and 1 of the index choose the maximum x and y, but bit 2 chooses the minimum z.
    // Corner 5 is thus (maximum x, minimum y, minimum z), and kBoxVolumeIndices depends on this
    // numbering.
    for (uint32_t i = 0; i < kBoxVertices; ++i)
        v[i] = Vector4{(i & 1) != 0 ? x.x : n.x, (i & 2) != 0 ? x.y : n.y, (i & 4) != 0 ? n.z : x.z, 1.0f};
}

// Corners in strip order: top left, bottom left, top right, bottom right. Any other order would
// make the strip's two triangles overlap or leave a gap.
void FullScreenQuadGeometry(Vector4* v)
{
    v[0] = Vector4{-1.0f, 1.0f, 0.0f, 1.0f};
    v[1] = Vector4{-1.0f, -1.0f, 0.0f, 1.0f};
    v[2] = Vector4{1.0f, 1.0f, 0.0f, 1.0f};
    v[3] = Vector4{1.0f, -1.0f, 0.0f, 1.0f};
}

RenderPrimitive* BuildFullScreenQuad(ImmediatePrimitiveBuilder& builder, const Material* material,
                                     IAllocator* allocator)
{
    Vector4 v[4];
    FullScreenQuadGeometry(v);
    if (!builder.Begin(material, kTriangleStrip, kImmediateNonIndexed))
        return nullptr;
    if (builder.BeginVertices(4, 0))
    {
        builder.SetVector3Source(kPositionSource, v, sizeof(Vector4));
        builder.EmitVertices();
    }
    return Finish(builder, allocator);
}

RenderPrimitive* BuildSphereVolume(ImmediatePrimitiveBuilder& builder, const Material* material,
                                   const Vector4& centre, float radius, IAllocator* allocator)
{
    Vector4 v[kSphereVertices];
    uint16_t idx[kSphereIndices];
    // ClassifyPointLight scales its sphere by the reach and moves it to the light, so a mesh meant
    // for it is built with radius 1 at the origin.
    SphereVolumeGeometry(centre, radius, v, idx);
    return BuildIndexedVolume(builder, material, v, kSphereVertices, idx, kSphereIndices, allocator);
}

RenderPrimitive* BuildConeVolume(ImmediatePrimitiveBuilder& builder, const Material* material,
                                 const Vector4& apex, float angle, float length, IAllocator* allocator)
{
    Vector4 v[kConeVertices];
    uint16_t idx[kConeIndices];
    // Here too a cone for ClassifySpotLight needs its apex at the origin and length 1, since the
    // world matrix supplies reach, direction and position.
    ConeVolumeGeometry(apex, angle, length, v, idx);
    return BuildIndexedVolume(builder, material, v, kConeVertices, idx, kConeIndices, allocator);
}

RenderPrimitive* BuildBoxVolume(ImmediatePrimitiveBuilder& builder, const Material* material,
                                const Vector4& minimum, const Vector4& maximum, IAllocator* allocator)
{
    Vector4 v[kBoxVertices];
    BoxVolumeGeometry(minimum, maximum, v);
    return BuildIndexedVolume(builder, material, v, kBoxVertices, kBoxVolumeIndices, kBoxIndices, allocator);
}

// Skips a light without colour, draws the sphere at once when the camera is outside it, or fills
// one slot. Batched does not say which slot was filled; that follows from viewSpecular and the
// record's specular flag.
PointLightCase ClassifyPointLight(const PointLightRecord& record, PointLightSlot& plain, PointLightSlot& specular,
                                  const Vector4& e, const RenderPrimitive* sphere, const LocalLightOptions& options,
                                  LightDrawContext& context, bool viewSpecular)
{
    LightTerms t{};
    if (!WorkOut(record.position, record.colour, e, options, t))
        return PointLightCase::Skipped;
    const float d = t.reach;
    const Vector4& p = record.position;
    const Matrix44 world{{{d, 0, 0, 0}, {0, d, 0, 0}, {0, 0, d, 0}, {p.x, p.y, p.z, p.w}}};
    const Vector4 toCamera = LightMaths::Sub(e, p);
    const float s2 = LightMaths::Dot3(toCamera, toCamera);
    const bool both = viewSpecular && record.specular != 0;
    // Compares squares to avoid a root. The extra unit sends a camera just outside the sphere to
    // the quad too: with reach 10 the sphere is drawn from a distance of 11 upwards.
    if (s2 >= (d + 1.0f) * (d + 1.0f))
    {
        context.SetVector(context.ids.lightPosition, t.position);
        context.SetVector(context.ids.lightColour, t.colour);
        context.SetWorld(world);
        context.Draw(sphere, both ? kLightTechniqueVolume : kLightTechniqueVolumePlain);
        return PointLightCase::Sphere;
    }
    // Only the chosen slot is written, and nothing is drawn until DrawPointLightBatch receives it.
    PointLightSlot& slot = both ? specular : plain;
    slot.world = world;
    slot.position = t.position;
    slot.colour = t.colour;
    return PointLightCase::Batched;
}

void DrawPointLightBatch(const PointLightSlot* slots, uint32_t count, const RenderPrimitive* const quads[4],
                         const LocalLightOptions&, LightDrawContext& context, bool specular)
{
    // An empty or oversized batch draws nothing, which keeps count - 1 inside the four quads;
    // three lights use quads[2].
    if (count == 0 || count > 4)
        return;
    WriteBatchConstants(slots, count, context);
    DrawBatchQuad(context, quads[count - 1], specular);
}

// True means a slot was filled and still has to be drawn in a batch. False covers both a light
// without colour and one whose cone was drawn here. The cosine and reciprocal have to belong to
// the same angle as the cone mesh.
bool ClassifySpotLight(const SpotLightRecord& record, SpotLightSlot& plain, SpotLightSlot& specular,
                       const Vector4& e, const Vector4& f, const RenderPrimitive* cone, const Vector4& cosine,
                       const Vector4& reciprocal, const LocalLightOptions& options, LightDrawContext& context,
                       bool viewSpecular)
{
    LightTerms t{};
    if (!WorkOut(record.position, record.colour, e, options, t))
        return false;
    const float d = t.reach;
    const float cosA = cosine.x;
    Vector4 position = t.position;
    // The position's w is replaced by the cosine of the cone angle, so it no longer works as a
    // homogeneous coordinate.
    position.w = cosA;
    const Vector4& dir = record.direction;
    // Negated to point back towards the light, with 1 / (1 - cosine) in w in place of the record's
    // angle.
    const Vector4 direction{-dir.x, -dir.y, -dir.z, reciprocal.x};

    // The cone's frame: its +Y axis along the light, its unit length the reach.
    const Vector4 D = LightMaths::Normalise3(dir);
    const Vector4 Q{-D.z, -D.x, D.y, 0.0f};
    const Vector4 A = LightMaths::Normalise3(LightMaths::Cross(Q, D));
    const Vector4 B = LightMaths::Normalise3(LightMaths::Cross(D, A));
    const Vector4 C = LightMaths::Normalise3(LightMaths::Cross(B, D));
    const Vector4& p = record.position;
    // C is negated to keep the frame a rotation. With D (0, 1, 0), C is (-1, 0, 0) and B is (0, 0,
    // 1), so the rows become the plain x, y and z axes. Without the minus the cone would be
    // mirrored and its winding reversed against the cull mode.
    const Matrix44 world{{LightMaths::Scale(Vector4{-C.x, -C.y, -C.z, 0.0f}, d), LightMaths::Scale(D, d), LightMaths::Scale(B, d), p}};

    const Vector4 toCamera = LightMaths::Sub(e, p);
    const float s2 = LightMaths::Dot3(toCamera, toCamera);
    const float s = std::sqrt(s2);
    bool inside = false;
    // At 1.2 times the reach or beyond, the camera counts as outside whatever its angle: 12 units
    // for a reach of 10.
    const float near = 1.2f * d;
    if (s2 < near * near)
    {
        // Handled apart because the division by s below would fail.
        if (s == 0.0f)
            inside = true; // the camera at the light itself
        else
        {
            const Vector4 u = LightMaths::Scale(toCamera, 1.0f / s);
            const float along = LightMaths::Dot3(u, D);
            // Widens the cone by 0.1 in cosine. For a 30-degree cone, cosA is 0.866, so a camera
            // within about 40 degrees of the axis counts as inside.
            if (cosA < 0.1f + along)
                inside = true;
            else if (along < 0.0f && s < 2.0f)
            {
                // For a camera close behind the light, tests a point 0.15 further along f. With D
                // and f both (0, 1, 0) and the camera 0.1 behind, the point lies 0.05 in front and
                // counts as inside.
                const Vector4 q{toCamera.x + 0.15f * f.x, toCamera.y + 0.15f * f.y, toCamera.z + 0.15f * f.z, 0.0f};
                inside = cosA < 0.1f + LightMaths::Dot3(LightMaths::Normalise3(q), D);
            }
        }
    }
    const bool both = viewSpecular && record.specular != 0;
    if (inside)
    {
        SpotLightSlot& slot = both ? specular : plain;
        slot.world = world;
        slot.position = position;
        slot.colour = t.colour;
        slot.direction = direction;
        slot.cone = cone;
        return true;
    }
    // Outside the cone, the single-light constants are bound and the mesh is drawn now, under
    // whatever cull mode is already set.
    context.SetVector(context.ids.lightPosition, position);
    context.SetVector(context.ids.lightDirection, direction);
    context.SetVector(context.ids.lightColour, t.colour);
    context.SetWorld(world);
    context.Draw(cone, both ? kLightTechniqueVolume : kLightTechniqueVolumePlain);
    return false;
}

void DrawSpotLightBatch(const SpotLightSlot* slots, uint32_t count, const RenderPrimitive* const quads[4],
                        const LocalLightOptions&, LightDrawContext& context, bool specular)
{
    if (count == 0 || count > 4)
        return;
    WriteBatchConstants(slots, count, context);
    // The direction follows the same split as position and colour in WriteBatchConstants: one
    // vector for a single light, otherwise a full array of four with a zeroed tail.
    if (count == 1)
        context.SetVector(context.ids.lightDirection, slots[0].direction);
    else
    {
        Vector4 directions[4] = {};
        for (uint32_t i = 0; i < count; ++i)
            directions[i] = slots[i].direction;
        context.SetConstant(context.ids.lightDirections, directions, sizeof directions);
    }
    DrawBatchQuad(context, quads[count - 1], specular);
}
