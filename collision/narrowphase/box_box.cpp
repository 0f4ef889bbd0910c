/*
 * Finds the axis of greatest separation between two oriented boxes and turns it into contact
 * points. The pair test moves both boxes into a frame centred on A and hands them to the kernel,
 * which runs the axis search, stops if the gap exceeds margin plus radii, picks the corner, edge
 * or face of each box that faces the other, and passes the matched points on to be written.
 * Throughout, the normal points from B towards A, and the sides to which features are chosen and
 * radii applied depend on that. Separations are measured between the boxes without their radii,
 * which enter only through the bound and the final points.
 */
#include "collision/narrowphase/box_box.h"

#include "collision/hulls/lane_operations.h"
#include "collision/narrowphase/manifold_builder.h"
#include "collision/narrowphase/pair_kernels.h"
#include "collision/narrowphase/pair_tests.h"
#include "collision/narrowphase/shape_kind.h"

namespace ko::collision
{
namespace
{
// The search's running best: a candidate replaces it only with a strictly greater separation.
// The axis is kept as found with its dot against d, and turned toward A once at the end.
struct BoxAxisBest
{
    __m128 separation;
    __m128 axis;
    __m128 towardA; // axis·d

    void Offer(__m128 s, __m128 n, __m128 g)
    {
        // One mask selects all three fields, so separation, axis and dot always belong to the same
        // candidate. On a tie the earlier candidate stays, which prefers A's face axes to B's and
        // face axes to edge products.
        const __m128 better = Lane::Less(separation, s);
        separation = Lane::Select(better, s, separation);
        axis = Lane::Select(better, n, axis);
        towardA = Lane::Select(better, g, towardA);
    }
};

// |n·s0| + |n·s1| + |n·s2|: the reach of a box along n from its scaled axes.
__m128 BoxReach(__m128 n, const __m128 (&scaled)[3])
{
    // With axes scaled by half extents of 1 and n = (0.6, 0.8, 0), the reach is 0.6 + 0.8 + 0 =
    // 1.4. The absolute values pick the corner furthest along n whatever the signs of the axes.
    const __m128 r0 = Lane::Abs(Lane::Dot3(n, scaled[0]));
    const __m128 r1 = Lane::Abs(Lane::Dot3(n, scaled[1]));
    const __m128 r2 = Lane::Abs(Lane::Dot3(n, scaled[2]));
    return _mm_add_ps(_mm_add_ps(r0, r1), r2);
}

// Measures how far a is from being parallel to one of the axes. For unit vectors the sum is 1 when
// a lies along an axis and larger otherwise: turned 45 degrees between two axes it is 0.707 +
// 0.707, about 1.414.
__m128 BoxSumAbsCosines(__m128 a, const __m128 (&axes)[3])
{
    const __m128 c0 = Lane::Abs(Lane::Dot3(a, axes[0]));
    const __m128 c1 = Lane::Abs(Lane::Dot3(a, axes[1]));
    const __m128 c2 = Lane::Abs(Lane::Dot3(a, axes[2]));
    return _mm_add_ps(_mm_add_ps(c0, c1), c2);
}

__m128 BoxLaneXSplat(__m128 v)
{
    return _mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 0, 0, 0));
}
} // namespace

Vector4& BoxBoxSat(Vector4& outSeparation, Vector4& outAxis, const Vector4& centreA, const Vector4& axisAX,
                   const Vector4& axisAY, const Vector4& axisAZ, const Vector4& extentAX,
                   const Vector4& extentAY, const Vector4& extentAZ, const Vector4& centreB,
                   const Vector4& axisBX, const Vector4& axisBY, const Vector4& axisBZ,
                   const Vector4& extentBX, const Vector4& extentBY, const Vector4& extentBZ,
                   const Vector4& tolerance)
{
    // From B's centre to A's, so a positive dot with d means that an axis already points towards
    // A.
    const __m128 d = _mm_sub_ps(Lane::Load(centreA), Lane::Load(centreB));
    const __m128 axesA[3] = {Lane::Load(axisAX), Lane::Load(axisAY), Lane::Load(axisAZ)};
    const __m128 axesB[3] = {Lane::Load(axisBX), Lane::Load(axisBY), Lane::Load(axisBZ)};
    const __m128 extentsA[3] = {Lane::Load(extentAX), Lane::Load(extentAY), Lane::Load(extentAZ)};
    const __m128 extentsB[3] = {Lane::Load(extentBX), Lane::Load(extentBY), Lane::Load(extentBZ)};
    __m128 scaledA[3], scaledB[3];
    for (int i = 0; i < 3; ++i)
    {
        scaledA[i] = _mm_mul_ps(extentsA[i], axesA[i]);
        scaledB[i] = _mm_mul_ps(extentsB[i], axesB[i]);
    }

    // Face axes, A's before B's; the first initialises the best.
    BoxAxisBest best{};
    for (int i = 0; i < 6; ++i)
    {
        const bool ofA = i < 3;
        const __m128 n = ofA ? axesA[i] : axesB[i - 3];
        const __m128 own = ofA ? extentsA[i] : extentsB[i - 3];
        const __m128 g = Lane::Dot3(n, d);
        // A box's reach along its own unit axis is just its half extent, so only the other box
        // needs the full sum. For two aligned boxes with half extents 1 and centres 3 apart along
        // x, the x axis gives 3 - 1 - 1 = 1 and the y axis 0 - 1 - 1 = -2, so x wins. When boxes
        // overlap, the greatest value is the least penetration.
        const __m128 s = _mm_sub_ps(_mm_sub_ps(Lane::Abs(g), own), BoxReach(n, ofA ? scaledB : scaledA));
        // The first axis is assigned and not offered: best starts at separation 0, which the
        // negative values of overlapping boxes could never beat.
        if (i == 0)
            best = BoxAxisBest{s, n, g};
        else
            best.Offer(s, n, g);
    }

    // Edge products, unless some axis of A is (nearly) parallel to one of B.
    const __m128 eps = BoxLaneXSplat(Lane::Load(tolerance));
    // The margin above 1 is the square root of the tolerance, so the test has some slack for axes
    // that are nearly but not exactly parallel.
    const __m128 gate = _mm_add_ps(Lane::Splat(VecConst::One), BoxLaneXSplat(_mm_sqrt_ss(eps)));
    const __m128 smallest =
        _mm_min_ps(_mm_min_ps(BoxSumAbsCosines(axesA[0], axesB), BoxSumAbsCosines(axesA[1], axesB)),
                   BoxSumAbsCosines(axesA[2], axesB));
    // Skipping all nine products loses nothing when an axis of A is parallel to one of B: each
    // product is then either zero or parallel to a face axis that has already been tried.
    if (Lane::LaneX(_mm_cmpgt_ps(smallest, gate)))
    {
        for (const __m128 a : axesA)
            for (const __m128 b : axesB)
            {
                const __m128 c = Lane::Cross3(a, b);
                const __m128 q = Lane::Dot3(c, c);
                // For unit axes q is the squared sine of the angle between them. A product this
                // short has no reliable direction, and scaling it to unit length would blow up its
                // rounding error.
                if (Lane::LaneX(Lane::LessEqual(q, eps)))
                    continue;
                const __m128 n = _mm_mul_ps(c, Lane::ReciprocalSqrtAdd(q));
                const __m128 g = Lane::Dot3(n, d);
                // An edge product is not an axis of either box, so both reaches need the full sum
                // here.
                const __m128 s =
                    _mm_sub_ps(_mm_sub_ps(Lane::Abs(g), BoxReach(n, scaledA)), BoxReach(n, scaledB));
                best.Offer(s, n, g);
            }
    }

    // Zero keeps the axis as it is.
    const __m128 turn = Lane::Less(best.towardA, Lane::Zero());
    // The sign is settled only now because the separation uses the absolute dot and does not
    // depend on it. The result points from B towards A.
    Lane::Store(outAxis, Lane::Select(turn, Lane::Negate(best.axis), best.axis));
    Lane::Store(outSeparation, best.separation);
    return outSeparation;
}

// A yes or no answer from the same axis search: all bits set when the rounded boxes come within
// the margin of each other, zero otherwise. No contact points are worked out.
Vector4& BoxBoxOverlap(Vector4& result, const Vector4& centreA, const Vector4& axisAX, const Vector4& axisAY,
                       const Vector4& axisAZ, const Vector4& extentAX, const Vector4& extentAY,
                       const Vector4& extentAZ, const Vector4& radiusA, const Vector4& centreB,
                       const Vector4& axisBX, const Vector4& axisBY, const Vector4& axisBZ,
                       const Vector4& extentBX, const Vector4& extentBY, const Vector4& extentBZ,
                       const Vector4& radiusB, const Vector4& margin, const Vector4&, const Vector4& epsilon)
{
    const auto splat = [](float v) { return Vector4{v, v, v, v}; };
    const float reach = radiusB.x + (radiusA.x + margin.x);
    Vector4 separation, axis;
    // Each half extent is read from its own lane, x, y and z in turn, and spread over all four, so
    // one vector holding all three may be passed for all three parameters.
    BoxBoxSat(separation, axis, centreA, axisAX, axisAY, axisAZ, splat(extentAX.x), splat(extentAY.y),
              splat(extentAZ.z), centreB, axisBX, axisBY, axisBZ, splat(extentBX.x), splat(extentBY.y),
              splat(extentBZ.z), epsilon);
    // A gap equal to the reach still counts as overlap. With radii 0.25 and 0.25 and margin 0.5
    // the reach is 1, and a separation of exactly 1 sets all bits.
    Lane::Store(result, separation.x > reach ? Lane::Zero() : Lane::Load(VecConst::AllBits));
    return result;
}

// Rotates the first three lanes and copies x into the last: (1, 2, 3, 4) becomes (3, 1, 2, 1). The
// input is loaded before the store, so out may be v itself.
Vector4& PermuteZXY(Vector4& out, const Vector4& v)
{
    const __m128 a = Lane::Load(v);
    Lane::Store(out, _mm_shuffle_ps(a, a, _MM_SHUFFLE(0, 1, 0, 2)));
    return out;
}

// The opposite rotation, also with x in the last lane: (1, 2, 3, 4) becomes (2, 3, 1, 1).
Vector4& PermuteYZX(Vector4& out, const Vector4& v)
{
    const __m128 a = Lane::Load(v);
    Lane::Store(out, _mm_shuffle_ps(a, a, _MM_SHUFFLE(0, 0, 2, 1)));
    return out;
}

// Writes the part of the box that lies furthest along direction and returns its number of points:
// 4 for a face, 2 for an edge, 1 for a corner. out needs room for four. Direction must be a unit
// vector, since its squared cosines are compared with a fixed limit. For an aligned box with half
// extents 1, (1, 0, 0) gives the face at x = 1, and (0.6, 0.8, 0) the edge from (1, 1, 1) to (1,
// 1, -1).
int32_t BoxFeatureToward(Vector4* out, const Vector4& direction, const Vector4& centre, const Vector4& axisX,
                         const Vector4& axisY, const Vector4& axisZ, const Vector4& extentX,
                         const Vector4& extentY, const Vector4& extentZ, const Vector4& perpendicular)
{
    const __m128 dir = Lane::Load(direction);
    const __m128 limit = BoxLaneXSplat(Lane::Load(perpendicular));
    const __m128 axes[3] = {Lane::Load(axisX), Lane::Load(axisY), Lane::Load(axisZ)};
    const __m128 extents[3] = {Lane::Load(extentX), Lane::Load(extentY), Lane::Load(extentZ)};
    const __m128 zero = Lane::Zero();
    const __m128 one = Lane::Splat(VecConst::One);

    __m128 half[3]; // half extent times axis
    __m128 sign[3]; // of direction·axis: −1, 0 or +1
    bool perp[3];
    __m128 c = Lane::Load(centre);
    for (int k = 0; k < 3; ++k)
    {
        half[k] = _mm_mul_ps(extents[k], axes[k]);
        const __m128 cosine = Lane::Dot3(dir, axes[k]);
        sign[k] = _mm_sub_ps(_mm_and_ps(_mm_cmpgt_ps(cosine, zero), one),
                             _mm_and_ps(Lane::Less(cosine, zero), one));
        // The squared cosine spares a separate test for negative values. A limit of 0.01, say,
        // treats a cosine of 0.05 as perpendicular (0.0025) but not one of 0.2 (0.04).
        perp[k] = !Lane::LaneX(Lane::Less(limit, _mm_mul_ps(cosine, cosine)));
        // Only axes that are not perpendicular move the point, each to the side direction points
        // to. c thus ends at the centre of the chosen feature, and the perpendicular axes are left
        // to span it.
        if (!perp[k])
            c = _mm_add_ps(c, _mm_mul_ps(sign[k], half[k]));
    }

    auto face = [&](int k)
    {
        // (u, v) follow k cyclically, so the corners run counter-clockwise about the outward axis.
        const __m128 su = _mm_mul_ps(sign[k], half[(k + 1) % 3]);
        // Only u carries the sign of axis k. Flipping one of the two directions reverses the
        // winding, which keeps it counter-clockwise seen from outside on the negative face as
        // well.
        const __m128 v = half[(k + 2) % 3];
        Lane::Store(out[0], _mm_add_ps(_mm_add_ps(c, su), v));
        Lane::Store(out[1], _mm_add_ps(_mm_sub_ps(c, su), v));
        Lane::Store(out[2], _mm_sub_ps(_mm_sub_ps(c, su), v));
        Lane::Store(out[3], _mm_sub_ps(_mm_add_ps(c, su), v));
        return 4;
    };
    auto edge = [&](int j)
    {
        Lane::Store(out[0], _mm_add_ps(c, half[j]));
        Lane::Store(out[1], _mm_sub_ps(c, half[j]));
        return 2;
    };

    // Two perpendicular axes span a face named by the third, a single one runs along an edge, and
    // none leaves a corner. The tests go in order, so each later branch may rely on the earlier
    // axes not being perpendicular.
    if (perp[0] && perp[1])
        return face(2);
    if (perp[0])
        return perp[2] ? face(1) : edge(0);
    if (perp[1])
        return perp[2] ? face(0) : edge(1);
    if (perp[2])
        return edge(2);
    Lane::Store(out[0], c);
    return 1;
}

// Writes one manifold from matched point pairs. With one or two pairs it may first replace the
// normal and separation by those of the closer pair; with more, both are used as given. It returns
// the writer's count whether or not anything was added.
int32_t WriteRefinedManifold(ContactWriter& writer, const Vector4& normal, float separation, float bound,
                             const Vector4& lengthThreshold, const Vector4& radiusA, const Vector4& radiusB,
                             const Vector4* pointsA, const Vector4* pointsB, int32_t count, bool unchecked,
                             const Vector4* searchAxis)
{
    __m128 n = Lane::Load(normal);
    if (count == 1 || count == 2)
    {
        __m128 diff = _mm_sub_ps(Lane::Load(pointsA[0]), Lane::Load(pointsB[0]));
        float dist = _mm_cvtss_f32(Lane::Dot3(diff, n));
        if (count == 2)
        {
            const __m128 diff2 = _mm_sub_ps(Lane::Load(pointsA[1]), Lane::Load(pointsB[1]));
            const float dist2 = _mm_cvtss_f32(Lane::Dot3(diff2, n));
            // Of two pairs the one with the smaller distance along the normal decides, and its
            // difference vector is kept with it for the new normal.
            if (dist2 < dist)
            {
                diff = diff2;
                dist = dist2;
            }
        }
        // Only pairs that are apart are refined. For touching or overlapping points the difference
        // gives no outward direction, so the normal and separation from the axis search stand.
        if (dist > 0.0f)
        {
            const __m128 lengthSq = Lane::Dot3(diff, diff);
            // The threshold is compared with the squared length. Below it the points are too close
            // together to give a dependable direction, and only the separation is updated.
            if (Lane::LaneX(_mm_cmpgt_ps(lengthSq, BoxLaneXSplat(Lane::Load(lengthThreshold)))))
            {
                const __m128 len = _mm_sqrt_ps(lengthSq);
                const float length = _mm_cvtss_f32(len);
                if (dist < length)
                {
                    // The direct line between the points replaces the normal. With a difference of
                    // (3, 4, 0) and normal (0, 1, 0) the distance along the normal is 4 but the
                    // length is 5, so the normal becomes (0.6, 0.8, 0) and the separation 5.
                    n = _mm_mul_ps(diff, Lane::ReciprocalOnce(len));
                    separation = length;
                }
                else
                    separation = dist;
            }
            else
                separation = dist;
        }
    }
    // Tested after the refinement because the separation may have grown: in a case where 4 became
    // 5, a bound of 4.5 now rejects the pair.
    if (separation > bound)
        return writer.Count();
    // A null searchAxis turns this test off. Otherwise a normal that points against the axis is
    // dropped, and a dot of exactly 0 is kept.
    if (searchAxis && _mm_cvtss_f32(Lane::Dot3(n, Lane::Load(*searchAxis))) < 0.0f)
        return writer.Count();

    const Vector4 normalOut = Lane::ToVector4(n);
    // If the writer refuses the normal, no point is added and End is not called.
    if (!writer.Begin(normalOut))
        return writer.Count();
    const __m128 rA = Lane::Load(radiusA);
    const __m128 rB = Lane::Load(radiusB);
    for (int32_t i = 0; i < count; ++i)
    {
        // Moves the points from the inner boxes to the rounded surfaces. The normal points towards
        // A, so A's point moves against it and B's along it, each by its own radius.
        const Vector4 first = Lane::ToVector4(_mm_sub_ps(Lane::Load(pointsA[i]), _mm_mul_ps(n, rA)));
        const Vector4 second = Lane::ToVector4(_mm_add_ps(Lane::Load(pointsB[i]), _mm_mul_ps(n, rB)));
        if (unchecked)
            writer.AddPointUnchecked(normalOut, first, second);
        else
            writer.AddPoint(normalOut, first, second);
    }
    writer.End();
    return writer.Count();
}

DOV_TWO_VIEW_TEST(BoxBoxTest, ShapeInstance, ShapeInstance)
{
    // Points are worked relative to A's centre; the writer adds it back.
    const Vector4& centreA = first.transform.rows[3];
    const Vector4& centreB = second.transform.rows[3];
    const Vector4& dimA = first.dimensions;
    const Vector4& dimB = second.dimensions;
    // The first three lanes of dimensions are the half extents and the last is the radius. Each is
    // spread over a whole vector because the kernel multiplies lane by lane.
    const Vector4 extentA[4] = {KoMathVPU::Vector4Splat<float>(dimA.x), KoMathVPU::Vector4Splat<float>(dimA.y), KoMathVPU::Vector4Splat<float>(dimA.z), KoMathVPU::Vector4Splat<float>(dimA.w)};
    const Vector4 extentB[4] = {KoMathVPU::Vector4Splat<float>(dimB.x), KoMathVPU::Vector4Splat<float>(dimB.y), KoMathVPU::Vector4Splat<float>(dimB.z), KoMathVPU::Vector4Splat<float>(dimB.w)};
    // With A as the origin the coordinates stay small far out in the world, which preserves float
    // precision: centres at x = 1000 and 1003 become 0 and 3.
    const Vector4 offsetB = Lane::ToVector4(_mm_sub_ps(Lane::Load(centreB), Lane::Load(centreA)));
    const Vector4* axesA = first.transform.rows;
    const Vector4* axesB = second.transform.rows;

    ContactWriter writer;
    writer.Init(out, capacity, counter, centreA, tag1First, tag1Second, 0, 0, tag2First, tag2Second,
                static_cast<uint8_t>(ShapeKind::Box), static_cast<uint8_t>(ShapeKind::Box));
    // The writer is given pointers, so the local extents and the offset must stay alive while it
    // is in use. The order follows the kernel's arguments from A's first axis to the float
    // epsilon, without A's centre, and the point depth comes last.
    const Vector4* const extras[ContactWriter::kBoxBoxExtraCount] = {&axesA[0],
                                                                     &axesA[1],
                                                                     &axesA[2],
                                                                     &extentA[0],
                                                                     &extentA[1],
                                                                     &extentA[2],
                                                                     &extentA[3],
                                                                     &offsetB,
                                                                     &axesB[0],
                                                                     &axesB[1],
                                                                     &axesB[2],
                                                                     &extentB[0],
                                                                     &extentB[1],
                                                                     &extentB[2],
                                                                     &extentB[3],
                                                                     &margin,
                                                                     &VecConst::ParallelCosineSquared,
                                                                     &VecConst::FloatEpsilon,
                                                                     &VecConst::DeepPointDepth};
    writer.SetBoxBoxExtras(extras);

    const Vector4 centreOfA{0.0f, 0.0f, 0.0f, 0.0f};
    // The kernel's return value is not a contact count and is ignored; the number of contacts
    // comes from the writer.
    PairKernels::BoxBox(writer, centreOfA, axesA[0], axesA[1], axesA[2], extentA[0], extentA[1], extentA[2],
                        extentA[3], offsetB, axesB[0], axesB[1], axesB[2], extentB[0], extentB[1], extentB[2],
                        extentB[3], margin, VecConst::ParallelCosineSquared, VecConst::FloatEpsilon);
    return writer.Count();
}

// Returns 1 on both paths, so a caller cannot tell from the result whether the boxes touched. Only
// the writer shows that.
int32_t PairKernels::BoxBox(ContactWriter& writer, const Vector4& centreA, const Vector4& axisA0,
                            const Vector4& axisA1, const Vector4& axisA2, const Vector4& extentA0,
                            const Vector4& extentA1, const Vector4& extentA2, const Vector4& radiusA,
                            const Vector4& centreB, const Vector4& axisB0, const Vector4& axisB1,
                            const Vector4& axisB2, const Vector4& extentB0, const Vector4& extentB1,
                            const Vector4& extentB2, const Vector4& radiusB, const Vector4& margin,
                            const Vector4& parallel, const Vector4& epsilon)
{
    Vector4 separation, normal;
    BoxBoxSat(separation, normal, centreA, axisA0, axisA1, axisA2, extentA0, extentA1, extentA2, centreB,
              axisB0, axisB1, axisB2, extentB0, extentB1, extentB2, epsilon);
    const Vector4 bound = KoMathVPU::Vector4Splat<float>(margin.x + radiusA.x + radiusB.x);
    // The cheap way out: boxes further apart than margin plus both radii need no features and no
    // clipping.
    if (separation.x > bound.x)
        return 1;

    // The squared cosines of a unit direction with three axes at right angles add up to 1. If one
    // of them reaches parallel, the other two cannot exceed 1 - parallel, so a direction that
    // close to an axis yields a face.
    const Vector4 perpendicular = KoMathVPU::Vector4Splat<float>(1.0f - parallel.x);
    Vector4 featureA[4], featureB[4];
    // The normal points towards A, so A's feature is looked up along its negative and B's along
    // the normal itself. Swapping the two would pick the far sides of the boxes.
    const Vector4 towardB = Lane::ToVector4(Lane::Negate(Lane::Load(normal)));
    const int32_t countA = BoxFeatureToward(featureA, towardB, centreA, axisA0, axisA1, axisA2, extentA0,
                                            extentA1, extentA2, perpendicular);
    const int32_t countB = BoxFeatureToward(featureB, normal, centreB, axisB0, axisB1, axisB2, extentB0,
                                            extentB1, extentB2, perpendicular);

    // The size of both arrays must match the capacity of 8 passed below. Clipping one four-sided
    // face against another leaves at most eight corners.
    Vector4 pointsA[8], pointsB[8];
    const uint32_t count =
        FeatureContacts(pointsA, pointsB, 8, normal, featureA, static_cast<uint32_t>(countA), featureB,
                        static_cast<uint32_t>(countB), parallel);
    EmitManifoldUnchecked(writer, normal, separation, epsilon, bound, radiusA, radiusB, pointsA, pointsB,
                          static_cast<int32_t>(count));
    return 1;
}
} // namespace ko::collision
