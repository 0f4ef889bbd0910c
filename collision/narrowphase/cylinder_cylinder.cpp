// Two cylinders: up to nine candidate axes (both axes, the direction across them, each facing
// cap's rim against the other's axis, and rim against rim of four cap pairs), then each
// cylinder's feature along the winner. A is the first side; the normal points from B toward A.
#include <cmath>

#include "collision/hulls/circle_directions.h"
#include "collision/hulls/lane_operations.h"
#include "collision/narrowphase/cylinder_frame.h"
#include "collision/narrowphase/pair_tests.h"
#include "collision/narrowphase/shape_kind.h"

namespace ko::collision
{
namespace
{
Vector4 PairV(__m128 v)
{
    return Lane::ToVector4(v);
}

// The unit direction across two axes; for parallel ones the offset between their lines, and for
// coaxial ones a fixed perpendicular. parallel tells which case it was.
__m128 PairCrossDirection(__m128 za, __m128 zb, __m128 dB, float zaX, bool& parallel)
{
    const float epsilon = VecConst::FloatEpsilon.x;
    const __m128 cross = Lane::Cross3(za, zb);
    parallel = _mm_cvtss_f32(Lane::Dot3(cross, cross)) < epsilon;
    if (!parallel)
        return Lane::Normalise3(cross);
    const __m128 offset = Lane::Cross3(za, Lane::Cross3(dB, zb));
    if (_mm_cvtss_f32(Lane::Dot3(offset, offset)) >= epsilon)
        return Lane::Normalise3(offset);
    const __m128 ref = std::fabs(zaX) < 0.5f ? _mm_setr_ps(1, 0, 0, 0) : _mm_setr_ps(0, 1, 0, 0);
    return Lane::Normalise3(Lane::Cross3(ref, za));
}

// Toward which of its caps a cylinder sees the other's axis line: z when the line's point nearest
// the centre lies strictly on its +z side. offset is the other centre relative to this one.
__m128 PairFacingCap(__m128 z, __m128 otherAxis, __m128 offset)
{
    const __m128 nearest = _mm_sub_ps(offset, _mm_mul_ps(otherAxis, Lane::Dot3(offset, otherAxis)));
    return _mm_cvtss_f32(Lane::Dot3(nearest, z)) > 0.0f ? z : Lane::Negate(z);
}
} // namespace

DOV_TWO_VIEW_TEST(CylinderCylinderTest, ShapeInstance, ShapeInstance)
{
    const CylinderRows a(first);
    const CylinderRows b(second);
    ContactWriter writer;
    writer.Init(out, capacity, counter, Vector4{0, 0, 0, 0}, tag1First, tag1Second, 0, 0, tag2First,
                tag2Second, static_cast<uint8_t>(ShapeKind::Cylinder),
                static_cast<uint8_t>(ShapeKind::Cylinder));

    // The search works relative to A's centre.
    const __m128 za = Lane::Load(a.axis);
    const __m128 zb = Lane::Load(b.axis);
    const __m128 ha = Lane::Load(a.halfHeight);
    const __m128 hb = Lane::Load(b.halfHeight);
    const __m128 dm = _mm_sub_ps(Lane::Load(b.centre), Lane::Load(a.centre));
    const Vector4 dB = PairV(dm);
    const Vector4 minusDB = PairV(Lane::Negate(dm));

    CylinderAxisBest best;
    ProjectionInterval self, other;
    self.Construct(PairV(Lane::Negate(ha)), a.halfHeight);
    best.Offer(a.axis, self, ProjectCylinderOnAxis(other, a.axis, dB, b.axis, b.halfHeight, b.radius));
    other.Construct(PairV(Lane::Negate(hb)), b.halfHeight);
    best.Offer(b.axis, ProjectCylinderOnAxis(self, b.axis, minusDB, a.axis, a.halfHeight, a.radius), other);

    // Candidates scored as A centred against B at its offset.
    const auto offer = [&](const Vector4& L)
    {
        best.Offer(L, ProjectCentredCylinderOnAxis(self, L, a.axis, a.halfHeight, a.radius),
                   ProjectCylinderOnAxis(other, L, dB, b.axis, b.halfHeight, b.radius));
    };
    bool parallel = false;
    offer(PairV(PairCrossDirection(za, zb, dm, a.axis.x, parallel)));

    if (!parallel)
    {
        Vector4 rim;
        const __m128 capA = PairFacingCap(za, zb, dm);
        Hulls::SegmentCircleDirection(rim, PairV(_mm_mul_ps(ha, capA)), PairV(capA), a.radius,
                                      PairV(_mm_add_ps(dm, _mm_mul_ps(hb, zb))),
                                      PairV(_mm_sub_ps(dm, _mm_mul_ps(hb, zb))));
        offer(rim);

        const __m128 minus = Lane::Negate(dm);
        const __m128 capB = PairFacingCap(zb, za, minus);
        Hulls::SegmentCircleDirection(rim, PairV(_mm_mul_ps(hb, capB)), PairV(capB), b.radius,
                                      PairV(_mm_add_ps(minus, _mm_mul_ps(ha, za))),
                                      PairV(_mm_sub_ps(minus, _mm_mul_ps(ha, za))));
        offer(PairV(Lane::Negate(Lane::Load(rim))));

        // Rim against rim: the two pairs of opposing caps, then the two pairs facing the same way.
        const __m128 zaCap = _mm_cvtss_f32(Lane::Dot3(za, zb)) > 0.0f ? Lane::Negate(za) : za;
        struct CapPair
        {
            float sa, sb;
            bool both;
        };
        const CapPair pairs[4] = {{1, 1, false}, {-1, -1, false}, {-1, 1, true}, {1, -1, true}};
        for (const CapPair& p : pairs)
        {
            const __m128 na = _mm_mul_ps(_mm_set1_ps(p.sa), zaCap);
            const __m128 nb = _mm_mul_ps(_mm_set1_ps(p.sb), zb);
            const __m128 ka = _mm_mul_ps(ha, na);
            const __m128 kb = _mm_add_ps(dm, _mm_mul_ps(hb, nb));
            const __m128 g = _mm_sub_ps(kb, ka);
            const bool ahead = _mm_cvtss_f32(Lane::Dot3(g, na)) > 0.0f;
            const bool behind = _mm_cvtss_f32(Lane::Dot3(g, nb)) < 0.0f;
            if (!(p.both ? ahead && behind : ahead || behind))
                continue;
            Vector4 direction;
            if (Hulls::CircleCircleDirection(Vector4{0, 0, 0, 0}, PairV(na), a.radius, PairV(g), PairV(nb),
                                             b.radius, PairV(Lane::Normalise3(Lane::Cross3(na, nb))),
                                             direction))
                offer(direction);
        }
    }

    const float bound = margin.x;
    if (best.separation > bound)
        return writer.Count();

    Vector4 featureA[3], featureB[3];
    const uint32_t kindA = SelectCylinderFeature(featureA, best.normal, a, VecConst::ParallelCosineSquared,
                                                 VecConst::ParallelCosineSquaredComplement);
    const uint32_t kindB =
        SelectCylinderFeature(featureB, PairV(Lane::Negate(Lane::Load(best.normal))), b,
                              VecConst::ParallelCosineSquared, VecConst::ParallelCosineSquaredComplement);
    return WriteCylinderManifold(writer, best.normal, best.separation, bound, featureA, kindA, featureB,
                                 kindB, 4, VecConst::ParallelCosineSquared, Vector4{0, 0, 0, 0});
}
} // namespace ko::collision
