/*
 * Finds the contact plane between two oriented boxes by a separating-axis search and turns it into
 * pairs of contact points, one in each box's own frame. The caller runs a plane search first,
 * scalar or four-wide, then passes the two planes to a generator with the same margin, because the
 * plane offsets are measured on the inflated boxes. The generator picks the corners of each box
 * lying past its plane, classes them by count as vertex, edge or face, and runs the kernel for
 * that pair. PairFrame feeds both searches, FaceFaceSetup both face-face kernels, and GenerateWith
 * is the shared generator body.
 */
#include "collision/narrowphase/box_box_contact.h"

#include <utility>

#include "collision/primitives/collision_constants.h"
#include "collision/primitives/segment_pair.h"

namespace ko::collision
{
namespace BoxContactSteps
{
using Simd::Abs;
using Simd::Dot3;
using Simd::Load;
using Simd::Select;
using Simd::Store;

// Arguments to _mm_set_epi32 run from lane w down to x, so the leading 0 clears w and keeps x, y
// and z.
__m128 XyzMask()
{
    return _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1));
}

// v times the reciprocal square root of v·v, the estimate refined by two Newton steps.
__m128 NormaliseRefined(__m128 v)
{
    return _mm_mul_ps(v, KoMathVPU::ReciprocalSqrtRefined(Dot3(v, v)));
}

// A world direction in a box's frame: (row0·v, row1·v, row2·v, 0).
__m128 ToLocalDirection(__m128 v, const Matrix44Affine& t)
{
    // Dotting with the rows undoes the box's rotation only while the rows are orthonormal; a
    // scaled or sheared transform would give wrong lengths and radii.
    return _mm_setr_ps(_mm_cvtss_f32(Dot3(Load(t.rows[0]), v)), _mm_cvtss_f32(Dot3(Load(t.rows[1]), v)),
                       _mm_cvtss_f32(Dot3(Load(t.rows[2]), v)), 0.0f);
}

// Relies on x, y, z and w lying together on a 16-byte boundary, since the aligned load faults
// otherwise.
__m128 LoadPlane(const ContactPlane& plane)
{
    return _mm_load_ps(&plane.x);
}

void StorePlane(ContactPlane& out, __m128 normal, __m128 offset)
{
    // (n.x, n.y, n.z, offset.x)
    const __m128 hi = _mm_shuffle_ps(normal, offset, _MM_SHUFFLE(0, 0, 2, 2));
    _mm_store_ps(&out.x, _mm_shuffle_ps(normal, hi, _MM_SHUFFLE(2, 0, 1, 0)));
}

// Depth and oriented unit axis of one candidate axis.
struct AxisEvaluation
{
    // Positive for the amount of overlap along the axis, negative for the width of a gap; the same
    // value in each lane.
    __m128 depth;
    // In A's frame, pointing from A's centre toward B's.
    __m128 axis;
};

// Projects both boxes on one axis: each box's radius is |n|·E in its own frame, and the depth is
// the sum of the radii less the distance between centres. With half extents 1 and 1 and centres
// 1.5 apart along x, the radii give 2 and the depth is 0.5; at 2.5 apart it is -0.5, a gap. The
// absolute values make the signs in axisInA and axisInB irrelevant.
AxisEvaluation EvaluateAxis(__m128 extentA, __m128 extentB, __m128 axis, __m128 axisInA, __m128 axisInB,
                            __m128 offset)
{
    const __m128 n = NormaliseRefined(axis);
    const __m128 nA = NormaliseRefined(axisInA);
    const __m128 nB = NormaliseRefined(axisInB);
    const __m128 radii = _mm_add_ps(Dot3(Abs(nA), extentA), Dot3(Abs(nB), extentB));
    const __m128 along = Dot3(offset, n);
    const __m128 distance = Abs(along);
    // An offset with nothing along the axis leaves the sign undecided; +n keeps the planes
    // finite. A NaN axis (parallel edges) stays NaN and drops out of every comparison.
    const __m128 sign =
        Select(_mm_cmpeq_ps(along, _mm_setzero_ps()), Simd::One(), _mm_div_ps(along, distance));
    // Dividing the projection by its own magnitude gives +1 or -1, so the returned axis leads from
    // A to B whichever way the candidate pointed.
    return {_mm_sub_ps(radii, distance), _mm_mul_ps(sign, n)};
}

// What both plane searches need of a box pair, in A's frame: B's axes (columns of C), A's axes
// in B's frame (rows of C), B's centre, and the inflated extents.
struct PairFrame
{
    __m128 column[3];
    __m128 row[3];
    // B's centre less A's, so its sign along an axis tells on which side of A the other box lies.
    __m128 offset;
    __m128 extentA, extentB;

    // Margin is added to both boxes, so they still count as touching across a gap of up to twice
    // the margin. With half extents 1 and 1, margin 0.1 and centres 2.15 apart, the radii sum to
    // 2.2 and the depth is 0.05.
    PairFrame(const ShapeInstance& a, const ShapeInstance& b, const Vector4& margin)
    {
        const Matrix44Affine& ta = a.transform;
        const Matrix44Affine& tb = b.transform;
        for (int j = 0; j < 3; ++j)
            column[j] = ToLocalDirection(Load(tb.rows[j]), ta);
        // Entry (i, j) of the matrix is A_i·B_j. Its columns are B's axes seen from A, so
        // transposing them yields A's axes seen from B without another nine dot products.
        __m128 c0 = column[0], c1 = column[1], c2 = column[2], c3 = _mm_setzero_ps();
        _MM_TRANSPOSE4_PS(c0, c1, c2, c3);
        row[0] = c0;
        row[1] = c1;
        row[2] = c2;
        offset = ToLocalDirection(_mm_sub_ps(Load(tb.rows[3]), Load(ta.rows[3])), ta);
        extentA = _mm_add_ps(Load(a.dimensions), Load(margin));
        extentB = _mm_add_ps(Load(b.dimensions), Load(margin));
    }

    // The fifteen axes in test order, each as (axis, axis for A's radius, axis for B's radius),
    // and axis 14 once more so the wide search has four full groups.
    void Axes(Vector4 (&out)[16][3]) const
    {
        // Slots 0-2 hold A's face axes and 3-5 B's. The order matters, because both searches
        // settle equal depths in favour of the lower slot.
        const __m128 unit[3] = {_mm_setr_ps(1, 0, 0, 0), _mm_setr_ps(0, 1, 0, 0), _mm_setr_ps(0, 0, 1, 0)};
        for (int k = 0; k < 3; ++k)
        {
            Store(out[k][0], unit[k]);
            Store(out[k][1], unit[k]);
            Store(out[k][2], Abs(row[k]));
            Store(out[3 + k][0], column[k]);
            Store(out[3 + k][1], column[k]);
            Store(out[3 + k][2], unit[k]);
        }
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
            {
                // Slot 6 + 3i + j holds A_i × B_j, so i = 1 and j = 2 land in 11. B's radius needs
                // the same axis in B's frame, which is the cross product of row[i] with B's own
                // unit axis. Parallel edges give a zero vector here, which the searches must
                // filter out.
                const __m128 axis = Simd::Cross3(unit[i], column[j]);
                Store(out[6 + 3 * i + j][0], axis);
                Store(out[6 + 3 * i + j][1], Abs(axis));
                Store(out[6 + 3 * i + j][2], Abs(Simd::Cross3(row[i], unit[j])));
            }
        for (int v = 0; v < 3; ++v)
            out[15][v] = out[14][v];
    }

    // Plane A (n, |n|·E_A - depth/2) and plane B (n_B, |n_B|·E_B - depth/2), n_B the negated
    // axis in B's frame, both normals normalised once more.
    void Planes(__m128 axis, __m128 depth, ContactPlane& outA, ContactPlane& outB) const
    {
        // Taking half the depth off each face puts both planes at the middle of the overlap. For
        // half extents 1 and 1 with centres 1.5 apart, the depth is 0.5 and each offset is 1 -
        // 0.25 = 0.75; B's plane, measured back from 1.5, falls on the same 0.75 in A's frame.
        const __m128 half = _mm_mul_ps(depth, Simd::Half());
        const __m128 n = NormaliseRefined(axis);
        StorePlane(outA, n, _mm_sub_ps(Dot3(Abs(n), extentA), half));
        const __m128 inB = _mm_add_ps(
            _mm_add_ps(_mm_mul_ps(KoMathVPU::SplatX(n), row[0]), _mm_mul_ps(KoMathVPU::SplatY(n), row[1])),
            _mm_mul_ps(KoMathVPU::SplatZ(n), row[2]));
        // The negation makes B's normal face A, so for either box a corner past its own plane is
        // one that reaches into the overlap.
        const __m128 nB = NormaliseRefined(Simd::Negate(inB));
        StorePlane(outB, nB, _mm_sub_ps(Dot3(Abs(nB), extentB), half));
    }
};

// Corner c of a box: -E on x for bit 2, on y for bit 1, on z for bit 0; lane w 0.
__m128 Corner(__m128 extent, uint32_t c)
{
    // Corner 5 (binary 101) of extents (1, 2, 3) is (-1, 2, -3). The zero in w also drops whatever
    // the extent carries in that lane.
    const __m128 sign =
        _mm_setr_ps((c & 4) ? -1.0f : 1.0f, (c & 2) ? -1.0f : 1.0f, (c & 1) ? -1.0f : 1.0f, 0.0f);
    return _mm_mul_ps(sign, extent);
}

// Signed distance of a corner past the plane along its normal: positive when it pokes through,
// zero on the plane.
float CornerDepth(__m128 corner, __m128 plane)
{
    return _mm_cvtss_f32(_mm_sub_ps(Dot3(plane, corner), KoMathVPU::SplatW(plane)));
}

// A world point in a box's frame: (row0·(q - c), row1·(q - c), row2·(q - c), 0).
__m128 ToLocal(__m128 q, const Matrix44Affine& t)
{
    return ToLocalDirection(_mm_sub_ps(q, Load(t.rows[3])), t);
}

__m128 ToWorld(__m128 p, const Matrix44Affine& t)
{
    Vector4 v = KoMathVPU::ToVector4(p), out;
    return Load(Vector3TransformPoint(out, v, t));
}

// p - 2·(n·p - w)·n, through a plane whose normal is read from x, y, z.
__m128 Mirror(__m128 p, __m128 plane)
{
    // The normal must be unit length for this to be a reflection. Because the contact plane lies
    // midway through the overlap, a point on one box's face lands on the facing face of the other:
    // with the plane at x = 0.75, x = 1 goes to 0.5.
    const __m128 n = _mm_and_ps(plane, XyzMask());
    const __m128 beyond = _mm_sub_ps(Dot3(n, p), KoMathVPU::SplatW(plane));
    return _mm_sub_ps(p, _mm_mul_ps(_mm_mul_ps(Simd::Two(), beyond), n));
}

// The map of points of one box's frame into another's, as a transform: rows 0-2 the first box's
// axes and row 3 its centre less the other's, all in the other's frame.
Matrix44Affine FrameMap(const Matrix44Affine& from, const Matrix44Affine& to)
{
    // Composing the two transforms once lets the face kernels move points straight between the
    // boxes without passing through world space.
    Matrix44Affine m;
    for (int i = 0; i < 3; ++i)
        Store(m.rows[i], ToLocalDirection(Load(from.rows[i]), to));
    Store(m.rows[3], ToLocalDirection(_mm_sub_ps(Load(from.rows[3]), Load(to.rows[3])), to));
    return m;
}

// Applies a FrameMap result to a point, with the rows weighted by x, y and z and row 3 added. The
// mask keeps w at zero, so mapped points can be mapped or mirrored again.
__m128 Map(__m128 p, const Matrix44Affine& m)
{
    const __m128 x = _mm_mul_ps(KoMathVPU::SplatX(p), Load(m.rows[0]));
    const __m128 y = _mm_mul_ps(KoMathVPU::SplatY(p), Load(m.rows[1]));
    const __m128 z = _mm_mul_ps(KoMathVPU::SplatZ(p), Load(m.rows[2]));
    return _mm_and_ps(_mm_add_ps(_mm_add_ps(_mm_add_ps(x, y), z), Load(m.rows[3])), XyzMask());
}

// |p.x| <= E.x, |p.y| <= E.y and |p.z| <= E.z.
bool InsideExtent(__m128 p, __m128 extent)
{
    // Only the three low mask bits count, so lane w cannot reject a point. Points exactly on the
    // surface are inside, and a NaN coordinate fails.
    return (_mm_movemask_ps(_mm_cmple_ps(Abs(p), extent)) & 7) == 7;
}

float DistanceSq(const Vector4& a, const Vector4& b)
{
    const __m128 d = _mm_sub_ps(Load(a), Load(b));
    return _mm_cvtss_f32(Dot3(d, d));
}

// Turns four face corners into a loop c0, c1, c2, c3; c0 stays first and equal lengths do not
// swap.
void OrderLoop(Vector4* c)
{
    // The first swap leaves a neighbour of c0 in slot 1, since the diagonal corner is the farthest
    // from c0. The second puts the corner diagonal to c1 in slot 3. A square face chosen in corner
    // order 0, 1, 2, 3 zigzags; lengths squared of 8 against 4 from c1 swap the last two, giving
    // the loop 0, 1, 3, 2.
    if (DistanceSq(c[1], c[0]) > DistanceSq(c[2], c[0]))
        std::swap(c[1], c[2]);
    if (DistanceSq(c[2], c[1]) > DistanceSq(c[3], c[1]))
        std::swap(c[2], c[3]);
}

// The steps both face-face kernels share: the loops, the corners mapped across, the inside
// flags, and the corner pairs in their order.
struct FaceFaceSetup
{
    Matrix44Affine aToB, bToA;
    // B's loop in A's frame, so that edges of both faces can be crossed in one space.
    Vector4 bInA[4];
    // Pairs written so far, and the index at which the next one goes.
    uint8_t count = 0;

    FaceFaceSetup(const Matrix44Affine& transformA, const Matrix44Affine& transformB, const Vector4& extentA,
                  const Vector4& extentB, Vector4* faceA, Vector4* faceB, Vector4* pointsA, Vector4* pointsB,
                  const ContactPlane& planeA)
    {
        // Both arrays are reordered in place before anything reads them: the kernels later take
        // corners i and i + 1 as an edge, which would be a diagonal in an unordered face.
        OrderLoop(faceA);
        OrderLoop(faceB);
        aToB = FrameMap(transformA, transformB);
        bToA = FrameMap(transformB, transformA);
        const __m128 plane = LoadPlane(planeA);
        bool aInside[4], bInside[4];
        for (int i = 0; i < 4; ++i)
        {
            // The test covers all three axes of the other inflated box, not just the face's
            // outline, so a corner that passes through the far side is not kept.
            aInside[i] = InsideExtent(Map(Load(faceA[i]), aToB), Load(extentB));
            const __m128 b = Map(Load(faceB[i]), bToA);
            Store(bInA[i], b);
            bInside[i] = InsideExtent(b, Load(extentA));
        }
        for (int i = 0; i < 4; ++i)
        {
            if (aInside[i])
            {
                const __m128 a = Load(faceA[i]);
                Store(pointsA[count], a);
                // The partner of a corner is its mirror image through A's plane. The reflection is
                // done in A's frame, where that plane is expressed, and only then mapped into B's.
                Store(pointsB[count], Map(Mirror(a, plane), aToB));
                ++count;
            }
            if (bInside[i])
            {
                const __m128 b = Load(bInA[i]);
                // Here the corner belongs to B, so the roles swap: A receives the mirror image and
                // B gets the corner itself, mapped back to its own frame.
                Store(pointsA[count], Mirror(b, plane));
                Store(pointsB[count], Map(b, aToB));
                ++count;
            }
        }
    }

    // The pair where A's edge (from a0 by s along to a1) crosses B's edge (from b0 by t to b1).
    void EmitCrossing(const Vector4* edgeA, const Vector4* edgeB, float s, float t, Vector4* pointsA,
                      Vector4* pointsB)
    {
        // Both edges are in A's frame, so only the point on B's edge is mapped across. With s =
        // 0.25 on an edge running from x = -1 to x = 1, A's point is at x = -0.5.
        const __m128 a0 = Load(edgeA[0]);
        const __m128 b0 = Load(edgeB[0]);
        Store(pointsA[count], _mm_add_ps(a0, _mm_mul_ps(_mm_set1_ps(s), _mm_sub_ps(Load(edgeA[1]), a0))));
        Store(pointsB[count],
              Map(_mm_add_ps(b0, _mm_mul_ps(_mm_set1_ps(t), _mm_sub_ps(Load(edgeB[1]), b0))), aToB));
        ++count;
    }
};

// Which kernel a pair of feature counts (1 to 4 each) takes.
enum class FeatureKernel : uint8_t
{
    None,
    VertexVertex,
    VertexEdge,
    VertexFace,
    EdgeEdge,
    EdgeFace,
    FaceFace
};

// Rows are A's corner count less one, columns B's. The third row and column stay None because the
// selectors reduce three corners to one. Mixed pairs share a kernel whichever box has the smaller
// feature, and GenerateWith sorts out the roles.
constexpr FeatureKernel kFeaturePairs[4][4] = {
    {FeatureKernel::VertexVertex, FeatureKernel::VertexEdge, FeatureKernel::None, FeatureKernel::VertexFace},
    {FeatureKernel::VertexEdge, FeatureKernel::EdgeEdge, FeatureKernel::None, FeatureKernel::EdgeFace},
    {FeatureKernel::None, FeatureKernel::None, FeatureKernel::None, FeatureKernel::None},
    {FeatureKernel::VertexFace, FeatureKernel::EdgeFace, FeatureKernel::None, FeatureKernel::FaceFace},
};

using Selector = uint32_t (*)(const Vector4&, const ContactPlane&, Vector4*);
using FaceKernel = uint8_t (*)(const Matrix44Affine&, const Matrix44Affine&, const Vector4&, const Vector4&,
                               Vector4*, Vector4*, Vector4*, Vector4*, const ContactPlane&);

// Body of both generators, which differ only in the corner selector and face-face kernel passed
// in. Points come out in each box's own frame; the return value is the number of pairs, zero when
// either box shows no usable feature.
uint8_t GenerateWith(Selector select, FaceKernel faceFace, const ShapeInstance& a, const ShapeInstance& b,
                     const ContactPlane& planeA, const ContactPlane& planeB, Vector4* pointsA,
                     Vector4* pointsB, const Vector4& margin)
{
    // The planes were placed on inflated boxes, so corners must be inflated by the same margin.
    // Against bare extents the corners would sit too far back and could fail to pass the plane.
    Vector4 extentA, extentB;
    Store(extentA, _mm_add_ps(Load(a.dimensions), Load(margin)));
    Store(extentB, _mm_add_ps(Load(b.dimensions), Load(margin)));
    // Room for all eight corners, since a selector writes each one it accepts before the count is
    // checked.
    Vector4 cornersA[8], cornersB[8];
    const uint32_t countA = select(extentA, planeA, cornersA);
    const uint32_t countB = select(extentB, planeB, cornersB);
    // More than four corners past a plane (one lying deep inside a box) is no feature the table
    // knows: no pairs rather than a row past its end.
    if (countA == 0 || countB == 0 || countA > 4 || countB > 4)
        return 0;
    Matrix44Affine ta, tb;
    a.GetTransform(ta);
    b.GetTransform(tb);
    uint8_t count = 0;
    switch (kFeaturePairs[countA - 1][countB - 1])
    {
    case FeatureKernel::None:
        break;
    case FeatureKernel::VertexVertex:
        pointsA[0] = cornersA[0];
        pointsB[0] = cornersB[0];
        count = 1;
        break;
    case FeatureKernel::VertexEdge:
    case FeatureKernel::VertexFace:
        // The smaller count marks the box that owns the vertex. Its corner is used as it stands,
        // and the other box gets the reflection through its own plane.
        if (countA <= countB)
        {
            pointsA[0] = cornersA[0];
            BoxBoxContact::MirrorVertex(pointsB[0], ta, tb, cornersA[0], planeB);
        }
        else
        {
            pointsB[0] = cornersB[0];
            BoxBoxContact::MirrorVertex(pointsA[0], tb, ta, cornersB[0], planeA);
        }
        count = 1;
        break;
    case FeatureKernel::EdgeEdge:
        BoxBoxContact::EdgeEdge(ta, tb, planeA, cornersA, cornersB, pointsA[0], pointsB[0]);
        count = 1;
        break;
    case FeatureKernel::EdgeFace:
        // The edge owner comes first in either order, and the output arrays swap with it so that
        // pointsA always stays in A's frame.
        if (countA <= countB)
            BoxBoxContact::EdgeFace(ta, tb, extentB, cornersA, pointsB, pointsA, planeB);
        else
            BoxBoxContact::EdgeFace(tb, ta, extentA, cornersB, pointsA, pointsB, planeA);
        count = 2;
        break;
    case FeatureKernel::FaceFace:
        count = faceFace(ta, tb, extentA, extentB, cornersA, cornersB, pointsA, pointsB, planeA);
        break;
    }
    // Clamping to the bare dimensions takes the margin back out: with half extent 1 and margin
    // 0.1, a corner at 1.1 returns to 1. It has to come last, after the kernels have worked on the
    // inflated shapes.
    const __m128 boundA = Load(a.dimensions);
    const __m128 boundB = Load(b.dimensions);
    for (uint8_t i = 0; i < count; ++i)
    {
        Store(pointsA[i], _mm_min_ps(_mm_max_ps(Load(pointsA[i]), Simd::Negate(boundA)), boundA));
        Store(pointsB[i], _mm_min_ps(_mm_max_ps(Load(pointsB[i]), Simd::Negate(boundB)), boundB));
    }
    return count;
}
} // namespace BoxContactSteps

using namespace BoxContactSteps;

void BoxBoxContact::TestAxis(int k, const Vector4& extentA, const Vector4& extentB, const Vector4& axis,
                             const Vector4& axisInA, const Vector4& axisInB, const Vector4& offset,
                             Vector4* depths, Vector4* axes)
{
    const AxisEvaluation r =
        EvaluateAxis(Load(extentA), Load(extentB), Load(axis), Load(axisInA), Load(axisInB), Load(offset));
    Store(depths[k], r.depth);
    Store(axes[k], r.axis);
}

// Scalar search that gives up at the first separating axis. On false the output planes are left
// unwritten; on true they describe the axis of least overlap.
bool BoxBoxContact::FindContactPlane(const ShapeInstance& a, const ShapeInstance& b, const Vector4& margin,
                                     ContactPlane& outPlaneA, ContactPlane& outPlaneB)
{
    const PairFrame frame(a, b, margin);
    Vector4 triples[16][3];
    frame.Axes(triples);
    Vector4 extentA, extentB, offset;
    Store(extentA, frame.extentA);
    Store(extentB, frame.extentB);
    Store(offset, frame.offset);
    Vector4 depths[15], axes[15];
    for (int k = 0; k < 15; ++k)
    {
        TestAxis(k, extentA, extentB, triples[k][0], triples[k][1], triples[k][2], offset, depths, axes);
        // One negative depth proves the inflated boxes apart. A depth of exactly zero, mere
        // contact, goes on, and so does NaN, for which the comparison is false.
        if (depths[k].x < 0.0f)
            return false;
    }
    // A's x axis is the starting choice without passing the epsilon test below, so there is a
    // result even if every later axis is skipped. The strict comparison keeps the earlier axis on
    // equal depths.
    int best = 0;
    for (int k = 1; k < 15; ++k)
    {
        // A NaN depth (parallel edges) fails both tests: it is neither skipped nor chosen.
        if (std::fabs(depths[k].x) <= KoMathVPU::kVectorFloatEpsilon.x)
            continue;
        if (depths[best].x > depths[k].x)
            best = k;
    }
    frame.Planes(Load(axes[best]), Load(depths[best]), outPlaneA, outPlaneB);
    return true;
}

// Reduces four candidate axes to the one of least depth without branching on the data. The mask
// reports whether any of the four was long enough to use, not whether the boxes overlap.
Vector4& BoxBoxContact::TestFourAxes(Vector4& outMask, const Vector4& extentA, const Vector4& extentB,
                                     const Vector4& offset, const Vector4* axisTriples, Vector4& outDepth,
                                     Vector4& outAxis)
{
    const __m128 epsilon = Load(GeometryEpsilon);
    __m128 depth = _mm_setzero_ps(), axis = _mm_setzero_ps(), anyValid = _mm_setzero_ps();
    for (int k = 0; k < 4; ++k)
    {
        const Vector4* t = axisTriples + 3 * k;
        const __m128 given = Load(t[0]);
        const AxisEvaluation r =
            EvaluateAxis(Load(extentA), Load(extentB), given, Load(t[1]), Load(t[2]), Load(offset));
        // Validity is judged on the axis before normalising. For two unit edges the squared length
        // is sin² of the angle between them, so nearly parallel edges drop out before their
        // unreliable direction can win.
        const __m128 valid = _mm_cmplt_ps(epsilon, Dot3(given, given));
        // Axis 0 is the start whether valid or not.
        const __m128 take =
            k == 0
                ? _mm_castsi128_ps(_mm_set1_epi32(-1))
                : _mm_and_ps(valid, _mm_or_ps(_mm_andnot_ps(anyValid, valid), _mm_cmplt_ps(r.depth, depth)));
        // A valid axis replaces the running best when it is shallower or when none before it was
        // valid. The second case matters when axis 0 was too short, as its depth may be NaN and
        // would never compare greater.
        depth = Select(take, r.depth, depth);
        axis = Select(take, r.axis, axis);
        anyValid = _mm_or_ps(anyValid, valid);
    }
    Store(outDepth, depth);
    Store(outAxis, axis);
    Store(outMask, anyValid);
    return outMask;
}

// Search without early exit: a separating axis has a negative depth, so it wins the minimum by
// itself and shows up in the final mask. Depths 0.5 and -0.2 leave -0.2, and the mask is zero.
Vector4& BoxBoxContact::FindContactPlaneWide(Vector4& outMask, const ShapeInstance& a, const ShapeInstance& b,
                                             const Vector4& margin, ContactPlane& outPlaneA,
                                             ContactPlane& outPlaneB)
{
    const PairFrame frame(a, b, margin);
    Vector4 triples[16][3];
    frame.Axes(triples);
    Vector4 extentA, extentB, offset;
    Store(extentA, frame.extentA);
    Store(extentB, frame.extentB);
    Store(offset, frame.offset);
    // Groups 0-3, 4-7, 8-11 and 12-14 (14 twice); a later group wins only when strictly smaller,
    // so equal depths keep the lower axis.
    __m128 bestDepth = _mm_setzero_ps(), bestAxis = _mm_setzero_ps();
    for (int g = 0; g < 4; ++g)
    {
        Vector4 mask, depth, axis;
        // The table is contiguous, so each group of four axes is passed as twelve vectors in a
        // row. Slot 15 repeats slot 14 and cannot displace it, because only a strictly smaller
        // depth wins.
        TestFourAxes(mask, extentA, extentB, offset, &triples[4 * g][0], depth, axis);
        const __m128 take =
            g == 0 ? Load(mask) : _mm_and_ps(Load(mask), _mm_cmplt_ps(Load(depth), bestDepth));
        bestDepth = Select(take, Load(depth), bestDepth);
        bestAxis = Select(take, Load(axis), bestAxis);
    }
    // Demands a depth above zero, so boxes that exactly touch are reported as apart here, whereas
    // FindContactPlane accepts them.
    Store(outMask, _mm_cmpgt_ps(bestDepth, _mm_setzero_ps()));
    // The planes are written whatever the mask says, so the caller must test the mask before using
    // them.
    frame.Planes(bestAxis, Abs(bestDepth), outPlaneA, outPlaneB);
    return outMask;
}

// Keeps the corners strictly past the plane, and their number names the feature. For unit extents,
// normal (1, 0, 0) and offset 0.75 pass the four corners at x = 1, a face; normal (0.6, 0.8, 0)
// and offset 1.3 pass only the two at x = y = 1, with depth 0.1, an edge.
uint32_t BoxBoxContact::SelectFeatureCorners(const Vector4& extent, const ContactPlane& plane,
                                             Vector4* outCorners)
{
    const __m128 e = Load(extent);
    const __m128 p = LoadPlane(plane);
    uint32_t count = 0;
    float deepest = 0.0f;
    uint32_t deepestAt = 0;
    for (uint32_t c = 0; c < 8; ++c)
    {
        const __m128 corner = Corner(e, c);
        const float depth = CornerDepth(corner, p);
        // Written as a negation so that a NaN depth is dropped along with corners on or behind the
        // plane.
        if (!(depth > 0.0f))
            continue;
        if (count == 0 || depth > deepest)
        {
            deepest = depth;
            // An index into the output, not the corner number, so that the deepest one can be
            // fetched again below.
            deepestAt = count;
        }
        Store(outCorners[count++], corner);
    }
    // Three corners are neither an edge nor a whole face, so the deepest stands for them as a
    // vertex. On equal depths that is the first found.
    if (count == 3)
    {
        outCorners[0] = outCorners[deepestAt];
        return 1;
    }
    return count;
}

uint32_t BoxBoxContact::SelectFeatureCornersDeepestFirst(const Vector4& extent, const ContactPlane& plane,
                                                         Vector4* outCorners)
{
    const __m128 e = Load(extent);
    const __m128 p = LoadPlane(plane);
    uint32_t count = 0;
    __m128 front = _mm_setzero_ps();
    float frontDepth = 0.0f;
    for (uint32_t c = 0; c < 8; ++c)
    {
        const __m128 corner = Corner(e, c);
        const float depth = CornerDepth(corner, p);
        // A corner lying exactly on the plane is kept here, unlike in SelectFeatureCorners.
        if (!(depth >= 0.0f))
            continue;
        if (count == 0)
        {
            front = corner;
            frontDepth = depth;
        }
        else if (depth > frontDepth)
        {
            // The former front moves to the next free slot, so no corner is lost. Depths 0.1, 0.3,
            // 0.2 come out as the second, first and third corner.
            Store(outCorners[count], front);
            front = corner;
            frontDepth = depth;
        }
        else
        {
            Store(outCorners[count], corner);
        }
        ++count;
    }
    // Slot 0 was held open during the loop and is filled last. With three corners, returning 1
    // then exposes just the deepest.
    if (count > 0)
        Store(outCorners[0], front);
    return count == 3 ? 1 : count;
}

Vector4& BoxBoxContact::MirrorVertex(Vector4& out, const Matrix44Affine& owner, const Matrix44Affine& other,
                                     const Vector4& vertex, const ContactPlane& otherPlane)
{
    // The plane is in the other box's frame, so the vertex goes there through world space before
    // it is reflected. The result stays in that frame.
    const __m128 local = ToLocal(ToWorld(Load(vertex), owner), other);
    Store(out, Mirror(local, LoadPlane(otherPlane)));
    return out;
}

void BoxBoxContact::EdgeEdge(const Matrix44Affine& transformA, const Matrix44Affine& transformB,
                             const ContactPlane&, const Vector4* edgeA, const Vector4* edgeB,
                             Vector4& outPointA, Vector4& outPointB)
{
    // The plane plays no part: the closest points of the two segments are found in world space,
    // and each is then taken back to its own box's frame.
    Vector4 worldA[2], worldB[2];
    for (int k = 0; k < 2; ++k)
    {
        Store(worldA[k], ToWorld(Load(edgeA[k]), transformA));
        Store(worldB[k], ToWorld(Load(edgeB[k]), transformB));
    }
    Vector4 distanceSq, onA, onB;
    SegmentSegment::ClosestPoints(distanceSq, worldA, worldB, onA, onB);
    Store(outPointA, ToLocal(Load(onA), transformA));
    Store(outPointB, ToLocal(Load(onB), transformB));
}

void BoxBoxContact::EdgeFace(const Matrix44Affine& edgeOwner, const Matrix44Affine& faceOwner,
                             const Vector4& faceExtent, const Vector4* edge, Vector4* outFaceSide,
                             Vector4* outEdgeSide, const ContactPlane& facePlane)
{
    const __m128 bound = Load(faceExtent);
    // An extent of exactly zero marks an axis on which the reflected point is not clamped; on the
    // others it is held within the face owner's inflated box.
    const __m128 unbounded = _mm_cmpeq_ps(bound, _mm_setzero_ps());
    for (int k = 0; k < 2; ++k)
    {
        Vector4 mirrored;
        MirrorVertex(mirrored, edgeOwner, faceOwner, edge[k], facePlane);
        const __m128 q = Load(mirrored);
        const __m128 held = Select(unbounded, q, _mm_min_ps(_mm_max_ps(q, Simd::Negate(bound)), bound));
        // Read the end before writing: the edge may be the caller's own output array.
        const __m128 end = Load(edge[k]);
        Store(outFaceSide[k], held);
        Store(outEdgeSide[k], _mm_add_ps(end, _mm_sub_ps(held, q)));
    }
}

uint8_t BoxBoxContact::FaceFace(const Matrix44Affine& transformA, const Matrix44Affine& transformB,
                                const Vector4& extentA, const Vector4& extentB, Vector4* faceA,
                                Vector4* faceB, Vector4* pointsA, Vector4* pointsB,
                                const ContactPlane& planeA)
{
    // The setup has already written the corner pairs, so they take precedence over edge crossings
    // for the eight places.
    FaceFaceSetup f(transformA, transformB, extentA, extentB, faceA, faceB, pointsA, pointsB, planeA);
    for (int i = 0; i < 4; ++i)
    {
        const Vector4 edgeA[2] = {faceA[i], faceA[(i + 1) & 3]};
        for (int j = 0; j < 4; ++j)
        {
            // Checked before each crossing test, so the count returned never exceeds eight.
            if (f.count >= 8)
                return f.count;
            // The & 3 wraps the last corner to the first and closes the loop.
            const Vector4 edgeB[2] = {f.bInA[j], f.bInA[(j + 1) & 3]};
            Vector4 s, t;
            if (SegmentSegment::CrossingParameters(edgeA, edgeB, s, t))
                f.EmitCrossing(edgeA, edgeB, s.x, t.x, pointsA, pointsB);
        }
    }
    return f.count;
}

uint8_t BoxBoxContact::FaceFaceWide(const Matrix44Affine& transformA, const Matrix44Affine& transformB,
                                    const Vector4& extentA, const Vector4& extentB, Vector4* faceA,
                                    Vector4* faceB, Vector4* pointsA, Vector4* pointsB,
                                    const ContactPlane& planeA)
{
    FaceFaceSetup f(transformA, transformB, extentA, extentB, faceA, faceB, pointsA, pointsB, planeA);
    // B's edges do not change while A's are walked, so they are built once and each edge of A is
    // tested against all four together.
    Vector4 edgesB[4][2];
    for (int j = 0; j < 4; ++j)
    {
        edgesB[j][0] = f.bInA[j];
        edgesB[j][1] = f.bInA[(j + 1) & 3];
    }
    for (int i = 0; i < 4; ++i)
    {
        const Vector4 edgeA[2] = {faceA[i], faceA[(i + 1) & 3]};
        Vector4 mask, s4, t4;
        SegmentSegment4::CrossingParameters(mask, edgeA, edgesB[0], edgesB[1], edgesB[2], edgesB[3], s4, t4);
        // Bit j stands for B's edge j. Reading the bits from low to high emits crossings in the
        // same order as the nested loops of FaceFace.
        const int lanes = _mm_movemask_ps(Load(mask));
        for (int j = 0; j < 4; ++j)
            if (lanes & (1 << j))
                f.EmitCrossing(edgeA, edgesB[j], (&s4.x)[j], (&t4.x)[j], pointsA, pointsB);
    }
    return f.count;
}

uint8_t BoxBoxContact::Generate(const ShapeInstance& a, const ShapeInstance& b, const ContactPlane& planeA,
                                const ContactPlane& planeB, Vector4* pointsA, Vector4* pointsB,
                                const Vector4& margin)
{
    // The planes should come from a search on the same two shapes, in the same order and with the
    // same margin.
    return GenerateWith(&SelectFeatureCorners, &FaceFace, a, b, planeA, planeB, pointsA, pointsB, margin);
}

uint8_t BoxBoxContact::GenerateWide(const ShapeInstance& a, const ShapeInstance& b,
                                    const ContactPlane& planeA, const ContactPlane& planeB, Vector4* pointsA,
                                    Vector4* pointsB, const Vector4& margin)
{
    // Its corners arrive deepest first, so a face-face loop may start at a different corner from
    // Generate's and list its pairs in another order.
    return GenerateWith(&SelectFeatureCornersDeepestFirst, &FaceFaceWide, a, b, planeA, planeB, pointsA,
                        pointsB, margin);
}
} // namespace ko::collision
