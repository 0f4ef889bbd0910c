// A cylinder against a sphere (normal straight from the sphere's centre) and against a capsule
// (three candidate axes). The cylinder is the first side of every record; the normal points from
// the other shape toward it. Features and records are in world coordinates.
#include <cmath>

#include "collision/hulls/circle_directions.h"
#include "collision/hulls/lane_operations.h"
#include "collision/narrowphase/cylinder_axis_searches.h"
#include "collision/narrowphase/cylinder_frame.h"
#include "collision/narrowphase/pair_tests.h"
#include "collision/narrowphase/shape_kind.h"

namespace ko::collision
{
namespace
{
Vector4 RoundSplat(float f)
{
    return Vector4{f, f, f, f};
}

// A unit-free direction across the axis z: z × (ref × z), ref the world axis z leans on least of X, Y.
__m128 RoundAcrossAxis(__m128 z, float zx)
{
    const __m128 ref = std::fabs(zx) < 0.5f ? _mm_setr_ps(1, 0, 0, 0) : _mm_setr_ps(0, 1, 0, 0);
    return Lane::Cross3(z, Lane::Cross3(ref, z));
}

void RoundWriterInit(ContactWriter& writer, ContactPoint* out, int32_t capacity, int32_t* counter,
                     uint32_t tag1Cylinder, uint32_t tag1Other, uint32_t tag2Cylinder, uint32_t tag2Other,
                     ShapeKind otherKind)
{
    writer.Init(out, capacity, counter, Vector4{0, 0, 0, 0}, tag1Cylinder, tag1Other, 0, 0, tag2Cylinder,
                tag2Other, static_cast<uint8_t>(ShapeKind::Cylinder), static_cast<uint8_t>(otherKind));
}
} // namespace

DOV_TWO_VIEW_TEST(SphereCylinderTest, Vector4, ShapeInstance)
{
    const CylinderRows cylinder(second);
    ContactWriter writer;
    RoundWriterInit(writer, out, capacity, counter, tag1Second, tag1First, tag2Second, tag2First,
                    ShapeKind::Sphere);

    const __m128 s = Lane::Load(first);
    const float rs = first.w;
    const __m128 z = Lane::Load(cylinder.axis);
    const __m128 d = _mm_sub_ps(s, Lane::Load(cylinder.centre));
    const float axial = _mm_cvtss_f32(Lane::Dot3(d, z));
    __m128 v = Lane::Cross3(Lane::Cross3(d, z), z); // from the centre toward the axis
    const __m128 vSq = Lane::Dot3(v, v);
    const float rho = std::sqrt(_mm_cvtss_f32(vSq));
    if (_mm_cvtss_f32(vSq) < VecConst::FloatEpsilon.x)
        v = RoundAcrossAxis(z, cylinder.axis.x);

    const float radialExcess = rho - cylinder.radius.x;
    const float axialExcess = std::fabs(axial) - cylinder.halfHeight.x;
    Vector4 normal;
    float separation;
    if (axialExcess < radialExcess)
    {
        Lane::Store(normal, _mm_mul_ps(v, Lane::ReciprocalOnce(_mm_sqrt_ps(Lane::Dot3(v, v)))));
        separation = radialExcess;
    }
    else
    {
        Lane::Store(normal, axial > 0.0f ? Lane::Negate(z) : z);
        separation = axialExcess;
    }
    const float bound = margin.x + rs;
    if (separation > bound)
        return writer.Count();

    Vector4 feature[3];
    const uint32_t kind = SelectCylinderFeature(
        feature, normal, cylinder, VecConst::CylinderSphereCosineSquared, VecConst::CylinderSphereComplement);
    const Vector4 centre[1] = {first};
    return WriteCylinderManifold(writer, normal, separation, bound, feature, kind, centre, kFeaturePoint, 1,
                                 VecConst::CylinderSphereCosineSquared, RoundSplat(rs));
}

DOV_TWO_VIEW_TEST(CapsuleCylinderTest, CapsuleSegmentForm, ShapeInstance)
{
    const CylinderRows cylinder(second);
    ContactWriter writer;
    RoundWriterInit(writer, out, capacity, counter, tag1Second, tag1First, tag2Second, tag2First,
                    ShapeKind::Capsule);

    const __m128 c = Lane::Load(first.centreRadius);
    const __m128 u = Lane::Load(first.axisHalfLength);
    const float rc = first.centreRadius.w;
    const Vector4 hc = RoundSplat(first.axisHalfLength.w);
    const Vector4 h = cylinder.halfHeight;
    const Vector4 r = cylinder.radius;

    const __m128 reach = _mm_mul_ps(Lane::Load(hc), u);
    Vector4 separation, normal;
    CapsuleCylinderAxisSearch(separation, normal, cylinder.centre, cylinder.axis, h, r, first.centreRadius,
                              first.axisHalfLength, hc, VecConst::FloatEpsilon);

    const float bound = margin.x + rc;
    if (separation.x > bound)
        return writer.Count();

    Vector4 feature[3];
    const uint32_t kind = SelectCylinderFeature(feature, normal, cylinder, VecConst::ParallelCosineSquared,
                                                VecConst::ParallelCosineSquaredComplement);
    const float t = _mm_cvtss_f32(Lane::Dot3(Lane::Load(normal), u));
    const Vector4 top = Lane::ToVector4(_mm_add_ps(c, reach));
    const Vector4 bottom = Lane::ToVector4(_mm_sub_ps(c, reach));
    Vector4 capsuleFeature[2] = {top, bottom};
    uint32_t capsuleKind = kFeatureSegment;
    if (t * t > VecConst::ParallelCosineSquaredComplement.x)
    {
        capsuleFeature[0] = t >= 0.0f ? top : bottom;
        capsuleKind = kFeaturePoint;
    }
    return WriteCylinderManifold(writer, normal, separation.x, bound, feature, kind, capsuleFeature,
                                 capsuleKind, 2, VecConst::ParallelCosineSquared, RoundSplat(rc));
}
} // namespace ko::collision
