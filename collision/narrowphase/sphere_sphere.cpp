/*
 * Tests two spheres, each a centre in lanes xyz with its radius in w, and writes one contact
 * record when the squared centre distance is at most (r1 + r2 + margin)².
 */
#include "collision/narrowphase/direct_record.h"
#include "collision/narrowphase/pair_tests.h"
#include "collision/narrowphase/shape_kind.h"

namespace ko::collision
{
DOV_TWO_VIEW_TEST(SphereSphereTest, Vector4, Vector4)
{
    (void)counter;
    const __m128 c1 = Lane::Load(first);
    const __m128 c2 = Lane::Load(second);
    const __m128 r1 = KoMathVPU::SplatW(c1);
    const __m128 r2 = KoMathVPU::SplatW(c2);
    // Lane w of d holds r1 − r2 and rides along into n.
    const __m128 d = _mm_sub_ps(c1, c2);
    const __m128 L = Lane::Dot3(d, d);
    const __m128 reach = _mm_add_ps(_mm_add_ps(r1, r2), Lane::Load(margin));
    // Equality counts as contact: radii 1 and 1 with margin 0.5 give 2.5² = 6.25, so centres 2.5
    // apart pass.
    if (!Lane::AnyLane(Lane::LessEqual(L, _mm_mul_ps(reach, reach))) || capacity < 1)
        return 0;

    __m128 n = _mm_mul_ps(Lane::ReciprocalSqrtSplit(L), d);
    // Coincident centres have no direction between them: push apart along world up.
    if (!Lane::LaneX(_mm_cmpgt_ps(L, Lane::Load(VecConst::Tiny))))
        n = _mm_setr_ps(0.0f, 1.0f, 0.0f, 0.0f);

    WriteDirectRecord(out[0], n, _mm_sub_ps(c1, _mm_mul_ps(n, r1)), _mm_add_ps(c2, _mm_mul_ps(n, r2)),
                      tag1First, tag1Second, tag2First, tag2Second, ShapeKind::Sphere, ShapeKind::Sphere);
    return 1;
}
} // namespace ko::collision
