/*
 * Finds, for each requested bone, the highest upward-facing triangle crossing on a short vertical
 * segment that ends at the bone. RunSurfaceProbe first resolves hashes to bones and builds the
 * segments in probe space, then passes every packet to TestPacket for each resolved item, and last
 * turns the results back to model space. The Item array carries the segment and the nearest hit
 * between these three passes.
 */
#include "animation/job/surface_probe.h"

#include <xmmintrin.h>

using KoMathVPU::Load;
using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

namespace
{
constexpr float kLargest = 3.4028235e38f;
constexpr float kMinimumDeterminant = 0.00000001f;
constexpr float kTolerance = 0.00001f;

// Four values of one coordinate, one per triangle.
struct Lanes3
{
    __m128 x, y, z;
};

Lanes3 Sub(const Lanes3& a, const Lanes3& b)
{
    return {_mm_sub_ps(a.x, b.x), _mm_sub_ps(a.y, b.y), _mm_sub_ps(a.z, b.z)};
}

Lanes3 Cross(const Lanes3& a, const Lanes3& b)
{
    return {_mm_sub_ps(_mm_mul_ps(a.y, b.z), _mm_mul_ps(a.z, b.y)),
            _mm_sub_ps(_mm_mul_ps(a.z, b.x), _mm_mul_ps(a.x, b.z)),
            _mm_sub_ps(_mm_mul_ps(a.x, b.y), _mm_mul_ps(a.y, b.x))};
}

__m128 Dot(const Lanes3& a, const Lanes3& b)
{
    return _mm_add_ps(_mm_add_ps(_mm_mul_ps(a.x, b.x), _mm_mul_ps(a.y, b.y)), _mm_mul_ps(a.z, b.z));
}

Lanes3 Spread(const Vector4& v)
{
    return {_mm_set1_ps(v.x), _mm_set1_ps(v.y), _mm_set1_ps(v.z)};
}

Lanes3 Corner(const float* x, const float* y, const float* z)
{
    return {_mm_loadu_ps(x), _mm_loadu_ps(y), _mm_loadu_ps(z)};
}

float Dot3(const Vector4& a, const Vector4& b)
{
    return _mm_cvtss_f32(KoMathVPU::Dot3(Load(a), Load(b)));
}

// The segment runs from top to base, and best is the fraction along it: 0 at top, 1 at base, so
// the smallest value is the highest crossing. The other fields mean something only when probed is
// true.
struct Item
{
    Vector4 top;
    Vector4 base;
    float best;
    bool found;
    bool probed;
};

// One packet against one item's segment; the nearest hit kept in the item.
void TestPacket(const TrianglePacket& packet, Item& item)
{
    const Lanes3 a = Corner(packet.ax, packet.ay, packet.az);
    const Lanes3 b = Corner(packet.bx, packet.by, packet.bz);
    const Lanes3 c = Corner(packet.cx, packet.cy, packet.cz);
    Vector4 direction;
    KoMathVPU::Store(direction, _mm_sub_ps(Load(item.base), Load(item.top)));
    const Lanes3 d = Spread(direction);
    const Lanes3 o = Spread(item.top);

    const Lanes3 e1 = Sub(b, a);
    const Lanes3 e2 = Sub(c, a);
    const Lanes3 pvec = Cross(d, e2);
    // The sign tells the facing. With e1 = (0, 0, 4), e2 = (4, 0, 0) and d = (0, -0.25, 0) it is
    // 4; with corners b and c swapped it is -4 and the first compare below rejects the lane, as it
    // does edge-on triangles.
    const __m128 det = Dot(e1, pvec);
    // u, v and t are still multiplied by det, so the limits are scaled to match instead of
    // dividing: det = 2 gives -0.00002 to 2.00002. This relies on det being positive, which the
    // first compare ensures.
    const __m128 lo = _mm_mul_ps(_mm_sub_ps(_mm_setzero_ps(), det), _mm_set1_ps(kTolerance));
    const __m128 hi = _mm_sub_ps(det, lo);
    const Lanes3 tvec = Sub(o, a);
    const __m128 u = Dot(tvec, pvec);
    const Lanes3 qvec = Cross(tvec, e1);
    const __m128 v = Dot(d, qvec);
    __m128 t = Dot(e2, qvec);

    __m128 hit = _mm_cmplt_ps(_mm_set1_ps(kMinimumDeterminant), det);
    hit = _mm_and_ps(hit, _mm_cmple_ps(lo, u));
    hit = _mm_and_ps(hit, _mm_cmple_ps(u, hi));
    hit = _mm_and_ps(hit, _mm_cmple_ps(lo, v));
    hit = _mm_and_ps(hit, _mm_cmple_ps(_mm_add_ps(u, v), hi));
    hit = _mm_and_ps(hit, _mm_cmple_ps(lo, t));
    hit = _mm_and_ps(hit, _mm_cmple_ps(t, hi));
    // The mask is combined bit by bit and movemask then reads the sign bit of each lane.
    hit = _mm_and_ps(hit, _mm_loadu_ps(reinterpret_cast<const float*>(packet.mask)));
    const int lanes = _mm_movemask_ps(hit);
    if (lanes == 0)
        return;
    item.found = true;
    // Divided only now that some lane has hit.
    t = _mm_div_ps(t, det);
    alignas(16) float ts[4];
    _mm_store_ps(ts, t);
    // Lanes without a hit may hold a quotient by zero, so the lane bit is checked before the value
    // is used.
    for (int lane = 0; lane < 4; ++lane)
        if ((lanes >> lane & 1) != 0 && ts[lane] < item.best)
            item.best = ts[lane];
}
} // namespace

void RunSurfaceProbe(const SkeletonPose& pose, const Skeleton& skeleton, const TrianglePacket* packets,
                     int32_t packetCount, const uint32_t* itemHashes, uint32_t itemCount,
                     const Matrix44& probeSpace, Vector4* reachOffsets)
{
    if (itemCount > SurfaceProbeLimits::kMaxItems)
        itemCount = SurfaceProbeLimits::kMaxItems;
    const Vector4& r0 = probeSpace.rows[0];
    const Vector4& r1 = probeSpace.rows[1];
    const Vector4& r2 = probeSpace.rows[2];
    const Vector4& r3 = probeSpace.rows[3];
    const uint32_t* hashes = skeleton.boneNameHashes.Get();
    const uint32_t boneCount =
        skeleton.boneCount < SkeletonPose::kMaxBones ? skeleton.boneCount : SkeletonPose::kMaxBones;

    Item items[SurfaceProbeLimits::kMaxItems] = {};
    for (uint32_t i = 0; i < itemCount; ++i)
    {
        Item& item = items[i];
        // boneCount stands for "not found". If a hash occurs twice the first bone wins, and a null
        // table finds none.
        uint32_t bone = boneCount;
        for (uint32_t j = 0; hashes != nullptr && j < boneCount; ++j)
            if (hashes[j] == itemHashes[i])
            {
                bone = j;
                break;
            }
        item.probed = bone < boneCount;
        if (!item.probed)
            continue;
        const Vector4& p = pose.translations[bone];
        const __m128 position =
            _mm_add_ps(_mm_add_ps(_mm_add_ps(Load(r3), _mm_mul_ps(_mm_set1_ps(p.x), Load(r0))),
                                  _mm_mul_ps(_mm_set1_ps(p.y), Load(r1))),
                       _mm_mul_ps(_mm_set1_ps(p.z), Load(r2)));
        KoMathVPU::Store(item.top, _mm_add_ps(position, _mm_setr_ps(0.0f, SurfaceProbeLimits::kSegmentHeight,
                                                                    0.0f, 0.0f)));
        KoMathVPU::Store(item.base, position);
        item.best = kLargest;
        item.found = false;
    }

    bool anyProbed = false;
    for (uint32_t i = 0; i < itemCount; ++i)
        anyProbed = anyProbed || items[i].probed;
    // Without a resolved item the packets are not read at all.
    for (int32_t k = 0; anyProbed && k < packetCount; ++k)
        for (uint32_t i = 0; i < itemCount; ++i)
            if (items[i].probed)
                TestPacket(packets[k], items[i]);

    for (uint32_t i = 0; i < itemCount; ++i)
    {
        const Item& item = items[i];
        if (!item.probed)
            continue;
        if (item.found)
        {
            const __m128 top = Load(item.top);
            const __m128 base = Load(item.base);
            // With top at height 0, base at -0.25 and best 0.4, the crossing is at -0.1 and the
            // lift is 0.15.
            const __m128 crossing =
                _mm_add_ps(top, _mm_mul_ps(_mm_set1_ps(item.best), _mm_sub_ps(base, top)));
            KoMathVPU::Store(reachOffsets[i], _mm_sub_ps(crossing, base));
        }
        // Dotting with the rows applies the transpose, which undoes the rotation as long as the
        // rows are orthonormal. Without a hit, o is the value already in the array, so a zero
        // stays zero.
        const Vector4 o = reachOffsets[i];
        reachOffsets[i] = Vector4{Dot3(o, r0), Dot3(o, r1), Dot3(o, r2), Dot3(o, r3)};
    }
}
