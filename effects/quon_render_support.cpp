/*
 * Turns effect data into drawable quads and mesh batches: it bounds-checks data handles into
 * pointers, gathers a frame's builder, list and scratch, and packs finished primitives into a
 * fixed-size list. Quads go through QuonPrimitiveReserve, then the caller's vertex writes, then
 * QuonPrimitiveFinish; the first stretch opens the builder's primitive and the last one closes it
 * into the list. Mesh batches go through the list's staging entry instead. Reset has to point the
 * list at its output block first, since a list without one drops what it is given. The rest is
 * approximate maths for colours, angles and motion-blurred quads, and the material resolver is the
 * only state kept in globals here.
 */
#include "effects/quon_render_support.h"

#include <xmmintrin.h>

#include <cmath>
#include <cstring>

#include "core/memory/linear_arena.h"
#include "effects/quon_images.h"
#include "effects/quon_lanes.h"
#include "effects/quon_render_modules.h"
#include "effects/quon_storage.h"
#include "effects/quon_values.h"
#include "render/device/capabilities.h"
#include "render/device/primitive_types.h"

using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

namespace quon_render_support_detail
{
// Set as a pair with the owner and without a lock, so install the resolver before other threads
// start resolving materials.
QuonMaterialResolver g_resolver = nullptr;
void* g_resolverOwner = nullptr;

// Zero-extends a 32-bit stored address, so a stored 0 comes back as a null pointer that callers
// can test.
template <typename T> T* FromLow32(uint32_t address)
{
    return reinterpret_cast<T*>(uintptr_t(address));
}

// One Newton step refines the hardware estimate. x must be above zero: at 0 the infinite estimate
// turns the result into not-a-number.
float ReciprocalSqrt(float x)
{
    const float e = _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(x)));
    return e * (1.5f - 0.5f * x * e * e);
}

using QuonLanes::Add;
using QuonLanes::Scale;
using QuonLanes::Sub;
} // namespace quon_render_support_detail

// Lays the list over the output block, mesh batches first and primitives kMeshBatchBytes further
// on. The records in the block are not cleared; the zeroed counts are what mark them as stale.
void EffectPrimitiveList::Reset(uint8_t* output)
{
    // The list holds 32-bit pointers, so the end of the block has to fit as well as its start.
    // Otherwise both pointers stay null and later appends do nothing.
    const bool low = output != nullptr && platform::FitsPtr32(output + kOutputBytes);
    meshBatches = low ? reinterpret_cast<EffectMeshBatch*>(output) : nullptr;
    primitives = low ? reinterpret_cast<ImmediatePrimitive*>(output + kMeshBatchBytes) : nullptr;
    primitiveCount = meshBatchCount = 0;
    std::memset(passIds, 0, sizeof passIds);
    std::memset(secondaryIds, 0, sizeof secondaryIds);
    std::memset(values, 0, sizeof values);
    std::memset(static_cast<void*>(&staging), 0, sizeof staging);
}

// Bump allocation: a failed request returns null and leaves the cursor where it was, so a smaller
// one may still succeed.
uint8_t* QuonScratch::Take(uint32_t bytes, uint32_t alignment)
{
    if (cursor == nullptr)
        return nullptr;
    // Rounds up to the alignment, which must be a power of two: 0x1003 at alignment 16 becomes
    // 0x1010.
    const uintptr_t at = (uintptr_t(cursor) + alignment - 1) & ~uintptr_t(alignment - 1);
    // Compares against the space left rather than adding bytes to the address, so a huge request
    // cannot wrap round and pass.
    if (at > uintptr_t(end) || bytes > uintptr_t(end) - at)
        return nullptr;
    cursor = reinterpret_cast<uint8_t*>(at + bytes);
    return reinterpret_cast<uint8_t*>(at);
}

uint8_t* QuonGlobalValue(const QuonModuleContext* context, uint32_t handle, uint32_t bytes,
                         uint32_t alignment)
{
    const uint8_t* set = context != nullptr ? context->interfaceSet : nullptr;
    if (set == nullptr || QuonRuntime::ReadU16(set) == 0)
        return nullptr;
    // The set opens with two 16-bit offsets, the start and end of its value area. A start of 0
    // means there is none, and the handle is checked against the area's size, not the whole set.
    const uint32_t at = QuonRuntime::ReadU16(set), end = QuonRuntime::ReadU16(set + 2);
    if (end <= at || !QuonInterfaceHandle::Fits(handle, bytes, end - at))
        return nullptr;
    // Handles from data need only four-byte steps: a value read in place must sit on its own.
    uint8_t* value = context->interfaceSet + at + QuonInterfaceHandle::Offset(handle);
    return uintptr_t(value) % alignment == 0 ? value : nullptr;
}

uint8_t* QuonEffectValue(const QuonModuleContext* context, uint32_t handle, uint32_t bytes)
{
    if (context == nullptr || context->valueArea == nullptr || context->instance == nullptr)
        return nullptr;
    // The instance stores the offset of its parameter descriptor, whose 16-bit field at byte 4
    // gives the size of the value area. Unlike QuonGlobalValue, this makes no alignment check on
    // the result.
    const uint8_t* descriptor =
        context->instance + QuonRuntime::ReadU16(context->instance + QuonImage::kParameterCopy);
    const uint32_t areaBytes = QuonRuntime::ReadU16(descriptor + 4);
    return QuonInterfaceHandle::Fits(handle, bytes, areaBytes)
               ? context->valueArea + QuonInterfaceHandle::Offset(handle)
               : nullptr;
}

// Returns the start of the stream, not of the current stretch, so callers add context->first
// themselves. The range check takes first + count to cover the stretch's last element.
uint8_t* QuonStreamBase(const QuonModuleContext* context, uint32_t handle, uint32_t elementBytes)
{
    uint8_t* block = QuonStreamHandle::InScratch(handle) ? context->scratchBlock : context->block;
    if (block == nullptr || !QuonStreamHandle::Fits(handle, elementBytes, context->first + context->count))
        return nullptr;
    return block + QuonStreamHandle::Offset(handle);
}

bool QuonGetRenderFrame(const QuonModuleContext* context, uint32_t handle, QuonRenderFrame* out)
{
    using namespace quon_render_support_detail;
    const auto* values = reinterpret_cast<const QuonRenderInterface*>(
        QuonGlobalValue(context, handle, sizeof(QuonRenderInterface), alignof(QuonRenderInterface)));
    // A frame without a list is refused before anything is written to out. The builder and scratch
    // may still be null on success; the functions that use them test for that.
    if (values == nullptr || values->secondBuffer == 0)
        return false;
    out->values = values;
    out->builder = FromLow32<ImmediatePrimitiveBuilder>(values->primitiveBuffer);
    out->list = FromLow32<EffectPrimitiveList>(values->secondBuffer);
    uint8_t* scratch = FromLow32<uint8_t>(values->scratch);
    // Null scratch gets a null end too, and Take then refuses every request.
    out->scratch = QuonScratch{scratch, scratch != nullptr ? scratch + values->scratchSize : nullptr};
    return true;
}

void SetQuonMaterialResolver(QuonMaterialResolver resolver, void* owner)
{
    using namespace quon_render_support_detail;
    g_resolver = resolver;
    g_resolverOwner = owner;
}

const Material* QuonResolveMaterial(uint32_t resource, uint32_t offset)
{
    using namespace quon_render_support_detail;
    return g_resolver != nullptr ? g_resolver(g_resolverOwner, resource, offset) : nullptr;
}

bool QuonReadableDepthFormat()
{
    return gGpuCapabilities.depthTextureFormat != 0;
}

void QuonPacketListAppend(EffectPrimitiveList* list, RenderPrimitive* primitive, uint8_t passId,
                          uint8_t secondaryId)
{
    // A full list, or a builder that returned no primitive, drops the append silently.
    if (list == nullptr || primitive == nullptr || !list->primitives ||
        list->primitiveCount >= EffectPrimitiveList::kPrimitives)
        return;
    // The ids share the primitive's index, so passIds[n] and secondaryIds[n] describe
    // primitives[n]. The count rises only after all three are in place.
    const uint32_t n = list->primitiveCount;
    ImmediatePrimitive* slot = list->primitives.Get() + n;
    // The builder hands out the primitive at the head of its 80-byte record.
    if (primitive != &slot->primitive)
        std::memcpy(static_cast<void*>(slot), primitive, sizeof(ImmediatePrimitive));
    list->passIds[n] = passId;
    list->secondaryIds[n] = secondaryId;
    list->primitiveCount = n + 1;
}

// Opens the primitive on the first stretch and makes room for this stretch's vertices. False means
// there is nothing to write, either for want of a builder or because the stretch is empty.
bool QuonPrimitiveReserve(QuonRenderContext& context, uint32_t vertexCount, const Material* material,
                          bool firstStretch)
{
    ImmediatePrimitiveBuilder* builder = context.builder;
    if (builder == nullptr)
        return false;
    // Comes before the empty-stretch test, so a first stretch without particles still opens the
    // primitive that the last stretch will end.
    if (firstStretch)
        builder->Begin(material, kTriangleList, kImmediateIndexed);
    if (vertexCount == 0)
        return false;
    // Four vertices make a quad of two triangles: 12 vertices need 18 indexes.
    const uint32_t indexes = vertexCount / 4 * 6;
    // When the open primitive has no room, it is closed into the list and another is begun with
    // the same material and ids. One run of stretches can therefore yield several list entries.
    if (!builder->BeginVertices(vertexCount, indexes))
    {
        QuonPacketListAppend(context.list, builder->End(), context.passId, context.secondaryId);
        builder->Begin(material, kTriangleList, kImmediateIndexed);
        builder->BeginVertices(vertexCount, indexes);
    }
    return true;
}

// The scratch comes by value, so the indexes taken here do not advance the caller's cursor.
void QuonPrimitiveFinish(QuonRenderContext& context, uint32_t vertexCount, bool lastStretch, QuonScratch rest)
{
    ImmediatePrimitiveBuilder* builder = context.builder;
    if (builder == nullptr)
        return;
    if (vertexCount != 0)
    {
        const uint32_t quads = vertexCount / 4;
        auto* indexes = reinterpret_cast<uint16_t*>(rest.Take(quads * 6 * 2, 2));
        // Without room for the indexes the stretch is not emitted, but a last stretch still closes
        // the primitive below.
        if (indexes != nullptr)
        {
            for (uint32_t q = 0; q < quads; ++q)
            {
                // Numbering restarts at 0 on each call: quad 1 gives 4, 5, 6 and 4, 6, 7. Sixteen
                // bits cover 16384 quads before the numbers wrap.
                const uint16_t b = uint16_t(4 * q);
                uint16_t* out = indexes + 6 * q;
                out[0] = b;
                out[1] = uint16_t(b + 1);
                out[2] = uint16_t(b + 2);
                out[3] = b;
                out[4] = uint16_t(b + 2);
                out[5] = uint16_t(b + 3);
            }
            builder->SetIndexSource(indexes);
            builder->EmitVertices();
        }
    }
    // Outside the vertex test, so an empty last stretch still ends the primitive and lists what
    // earlier stretches emitted.
    if (lastStretch)
        QuonPacketListAppend(context.list, builder->End(), context.passId, context.secondaryId);
}

// Completes the staging entry and copies it out. A caller wanting a paint colour writes it to
// list->staging beforehand. The matrices argument must hold a full entry's worth, as the whole
// array is copied.
void QuonMeshBatchSubmit(EffectPrimitiveList* list, const Material* material, uint32_t firstNumber,
                         uint32_t secondNumber, const Vector4* matrices)
{
    if (list == nullptr || !list->meshBatches || list->meshBatchCount >= EffectPrimitiveList::kMeshBatches)
        return;
    EffectMeshBatch& entry = list->staging;
    std::memcpy(static_cast<void*>(entry.matrices), matrices, sizeof entry.matrices);
    if (platform::FitsPtr32(material))
        entry.material = material;
    entry.firstNumber = firstNumber;
    entry.secondNumber = secondNumber;
    std::memcpy(static_cast<void*>(list->meshBatches.Get() + list->meshBatchCount), &entry, sizeof entry);
    ++list->meshBatchCount;
    // Cleared so that one batch's paint colour does not carry over into the next.
    std::memset(static_cast<void*>(&entry), 0, sizeof entry);
}

uint32_t QuonPackColour(const Vector4& colour, const Vector4& factors)
{
    const float c[4] = {colour.x * factors.x, colour.y * factors.y, colour.z * factors.z,
                        colour.w * factors.w};
    uint32_t packed = 0;
    for (int i = 0; i < 4; ++i)
    {
        // Not-a-number packs as 0.
        const float v = c[i] > 255.0f ? 255.0f : c[i] >= 0.0f ? c[i] : 0.0f;
        // Truncates, with x in the lowest byte: 0.5 times a factor of 255.9 is 127.95 and packs as
        // 127, while 1.0 is clamped to 255.
        packed |= uint32_t(v) << (8 * i);
    }
    return packed;
}

namespace quon_render_support_detail
{
// cos(2 pi x) by folding the fraction into [-0.25, 0.25].
float CosTurns(float x)
{
    const float w = x - std::floor(x);
    // Distance to the nearest whole turn, less a quarter. The odd polynomial below then gives the
    // cosine: x = 0 gives y = -0.25 and a result of about 1, x = 0.25 gives y = 0 and exactly 0.
    const float y = (w < 1.0f - w ? w : 1.0f - w) - 0.25f;
    const float y2 = y * y;
    return y * (-6.278043f + y2 * (40.89737f - 71.17897f * y2));
}
} // namespace quon_render_support_detail

// Sine is the cosine a quarter turn earlier: at 0.25 turns it evaluates CosTurns(0), about 1.
void QuonSinCosTurns(float turns, float* sine, float* cosine)
{
    using namespace quon_render_support_detail;
    *sine = CosTurns(turns - 0.25f);
    *cosine = CosTurns(turns);
}

// Two Newton steps on the hardware estimate. x must not be zero, which gives not-a-number rather
// than infinity.
float QuonReciprocal(float x)
{
    float e = _mm_cvtss_f32(_mm_rcp_ss(_mm_set_ss(x)));
    e = e * (2.0f - x * e);
    e = e * (2.0f - x * e);
    return e;
}

QuonScreenScaleValues QuonScreenScale(const QuonRenderInterface& values)
{
    const float sx = values.ones.x, sy = values.ones.y;
    return {{sx, sy, 1.0f, 1.0f}, {QuonReciprocal(sx), QuonReciprocal(sy), 1.0f, 1.0f}};
}

// Row-vector product with the translation in row 3. p.w is ignored and taken as 1.
Vector4 QuonTransformPoint(const Vector4& p, const Matrix44& m)
{
    const Vector4* r = m.rows;
    return {p.x * r[0].x + p.y * r[1].x + p.z * r[2].x + r[3].x,
            p.x * r[0].y + p.y * r[1].y + p.z * r[2].y + r[3].y,
            p.x * r[0].z + p.y * r[1].z + p.z * r[2].z + r[3].z,
            p.x * r[0].w + p.y * r[1].w + p.z * r[2].w + r[3].w};
}

// Builds a four-cornered outline round two discs. Its sides are straight lines that narrow from
// the larger disc to the smaller, and its ends lie just beyond the discs. For radius 1 at (0, 0)
// and (2, 0) the corners come out near x = -1 and 3, y = 1 and -1.
void QuonCapsuleTrapezoid(Vector4 corners[4], Vector4 a, float rA, const Vector4& b, float rB)
{
    using namespace quon_render_support_detail;
    float dx = b.x - a.x, dy = b.y - a.y;
    // Ends closer than 0.01 give no dependable direction, so one is nudged along x: equal ends at
    // x = 0 get dx = -0.0001.
    if (dx * dx + dy * dy < 0.0001f)
    {
        a.x += 0.0001f;
        dx = b.x - a.x;
    }
    const float l2 = dx * dx + dy * dy;
    const float inverse = ReciprocalSqrt(l2);
    const float length = l2 * inverse;
    const float ux = dx * inverse, uy = dy * inverse;
    const float nx = -uy, ny = ux;
    const float mx = 0.5f * (a.x + b.x), my = 0.5f * (a.y + b.y);
    const float half = 0.5f * length;
    const float larger = rA > rB ? rA : rB, smaller = rA > rB ? rB : rA;
    const float r = larger + 0.0002f;
    const float q = smaller + 0.0001f;
    // Equals r - q, the difference of the padded radii. The padding keeps it above zero for equal
    // discs, as k1 divides by it.
    const float delta = larger - smaller + 0.0001f;
    // From the larger disc to the smaller.
    const float sign = rA >= rB ? 1.0f : -1.0f;
    const float dirX = sign * ux, dirY = sign * uy;
    const float under = length * length - 2.0f * delta * delta;
    // Slope of a side touching both padded discs, from 0.5 * delta * k * k - length * k + delta =
    // 0, where 1 + k * k / 2 stands in for sqrt(1 + k * k). The clamp covers discs too close
    // together for a real root, and k2 caps the slope.
    const float k1 = (length - std::sqrt(under > 0.0f ? under : 0.0f)) / delta;
    const float k2 = std::fabs((length - delta) / (2.0f * r));
    const float k = k1 < k2 ? k1 : k2;
    // Distances from the midpoint to the two end edges. The second choice matters when one disc
    // reaches past the far side of the other.
    const float e1 = r + half > q - half ? r + half : q - half;
    const float e2 = q + half > r - half ? q + half : r - half;
    const float c = (0.5f * k * k + 1.0f) * r - k * half;
    // Both half-widths are normally negative, so subtracting w1 * n moves along +n. The corners
    // run round the outline, 0 and 1 at the larger disc, as the two triangles of
    // QuonPrimitiveFinish need.
    const float w1 = -k * e1 - c;
    const float w2 = k * e2 - c;
    const float p1x = mx - e1 * dirX, p1y = my - e1 * dirY;
    const float p2x = mx + e2 * dirX, p2y = my + e2 * dirY;
    corners[0] = {p1x - w1 * nx, p1y - w1 * ny, 0.0f, 1.0f};
    corners[1] = {p1x + w1 * nx, p1y + w1 * ny, 0.0f, 1.0f};
    corners[2] = {p2x + w2 * nx, p2y + w2 * ny, 0.0f, 1.0f};
    corners[3] = {p2x - w2 * nx, p2y - w2 * ny, 0.0f, 1.0f};
}

// Offsets from each disc's centre in units of its radius, head in x and y, tail in z and w, so
// length 1 falls on that disc's edge.
Vector4 QuonCapsuleTexcoord(const Vector4& corner, const Vector4& head, const Vector4& tail,
                            float inverseHead, float inverseTail)
{
    return {(corner.x - head.x) * inverseHead, (corner.y - head.y) * inverseHead,
            (corner.x - tail.x) * inverseTail, (corner.y - tail.y) * inverseTail};
}

// Takes the ends in clip space. On false, with the streak nearer than the near distance or off
// screen, positions and texcoords are left unwritten.
bool QuonMotionBlurQuad(const QuonScreenScaleValues& screen, Vector4 positions[4], Vector4 texcoords[4],
                        Vector4 head, Vector4 tail, float headRadius, float tailRadius, float nearDistance)
{
    using namespace quon_render_support_detail;
    // Cut at the near distance, the cut end's radius interpolated.
    const float nearer = head.w < tail.w ? head.w : tail.w;
    const float farther = head.w < tail.w ? tail.w : head.w;
    if (nearDistance > nearer)
    {
        if (nearDistance > farther)
            return false;
        if (head.w > tail.w)
        {
            // With head.w 10, tail.w 2 and a near distance of 4, t is 0.75: the tail moves to w =
            // 4, and radii 1 and 3 give it 2.5. The tests above rule out equal w here, so the
            // divisor is not zero.
            const float t = (head.w - nearDistance) / (head.w - tail.w);
            tail = Add(head, Scale(Sub(tail, head), t));
            tailRadius = headRadius + (tailRadius - headRadius) * t;
        }
        else
        {
            const float t = (tail.w - nearDistance) / (tail.w - head.w);
            head = Add(tail, Scale(Sub(head, tail), t));
            headRadius = tailRadius + (headRadius - tailRadius) * t;
        }
    }
    const float ih = QuonReciprocal(head.w), it = QuonReciprocal(tail.w);
    // The perspective divide, then the inverse screen scale, so that one radius serves both axes
    // and the discs stay round. The scale is multiplied back in when positions are written.
    const Vector4 hs = {head.x * ih * screen.inverse.x, head.y * ih * screen.inverse.y, 0.0f, 1.0f};
    const Vector4 ts = {tail.x * it * screen.inverse.x, tail.y * it * screen.inverse.y, 0.0f, 1.0f};
    const float rh = headRadius * ih, rt = tailRadius * it;
    Vector4 corners[4];
    QuonCapsuleTrapezoid(corners, hs, rh, ts, rt);
    float minX = corners[0].x, maxX = corners[0].x, minY = corners[0].y, maxY = corners[0].y;
    for (int i = 1; i < 4; ++i)
    {
        minX = corners[i].x < minX ? corners[i].x : minX;
        maxX = corners[i].x > maxX ? corners[i].x : maxX;
        minY = corners[i].y < minY ? corners[i].y : minY;
        maxY = corners[i].y > maxY ? corners[i].y : maxY;
    }
    // In these units the screen edges lie at plus and minus the inverse scale: a scale of 0.5 puts
    // them at about 2.
    if (maxX < -screen.inverse.x || minX > screen.inverse.x || maxY < -screen.inverse.y ||
        minY > screen.inverse.y)
        return false;
    const float irh = QuonReciprocal(rh), irt = QuonReciprocal(rt);
    // The whole quad at the depth of the nearer end.
    const float z = (head.z < tail.z ? head.z : tail.z) / (head.w < tail.w ? head.w : tail.w);
    const float depth = z > 0.0f ? z : 0.0f;
    for (int i = 0; i < 4; ++i)
    {
        texcoords[i] = QuonCapsuleTexcoord(corners[i], hs, ts, irh, irt);
        positions[i] = {corners[i].x * screen.scale.x, corners[i].y * screen.scale.y, depth, 1.0f};
    }
    return true;
}

// Changes the arena's alignment for this one allocation and puts it back even when the allocation
// fails, so later users of the arena see their own setting.
uint8_t* QuonRenderModules::ReserveInstance(LinearArena* arena, uint32_t bytes, uint32_t alignment)
{
    if (arena == nullptr)
        return nullptr;
    const uint32_t previous = arena->GetAlignment();
    arena->SetAlignment(alignment);
    auto* block = static_cast<uint8_t*>(arena->Allocate(bytes));
    arena->SetAlignment(previous);
    return block;
}
