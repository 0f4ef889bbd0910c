// A cylinder against a sphere (normal straight from the sphere's centre) and against a capsule
// (three candidate axes). The cylinder is the first side of every record; the normal points from
// the other shape toward it. Features and records are in world coordinates.
#include <cmath>

#include "collision/hulls/circle_directions.h"
#include "collision/hulls/lane_operations.h"
#include "collision/narrowphase/cylinder_axis_searches.h"
#include "collision/narrowphase/cylinder_frame.h"
#include "collision/narrowphase/pair_kernels.h"
#include "collision/narrowphase/pair_tests.h"
#include "collision/narrowphase/shape_kind.h"

namespace ko::collision
{
namespace
{
// A unit-free direction across the axis z, built like the radial one from a fixed vector in place
// of the centre: (ref × z) × z, ref the X axis unless z leans on it by half or more, then Y.
__m128 RoundAcrossAxis(__m128 z, float zx)
{
    // For a unit z the result is at least 0.5 long, so a caller can normalise it: below the
    // threshold X keeps at least 0.87 of its length across z, and otherwise z's Y part is at most
    // 0.87, which leaves Y at least 0.5. An upright z gives −X.
    const __m128 ref = std::fabs(zx) < 0.5f ? _mm_setr_ps(1, 0, 0, 0) : _mm_setr_ps(0, 1, 0, 0);
    return Lane::Cross3(Lane::Cross3(ref, z), z);
}

// Both callers receive the cylinder as their second shape, so they must hand their tags over
// crossed.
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

    const Vector4 noSkin{0, 0, 0, 0};
    // The cylinder goes in sharp, with zero skin beside its true radius, while the sphere is a
    // bare centre whose radius acts as skin. The kernel returns 1 for a rejected pair too, so only
    // the writer's count tells whether records were written.
    PairKernels::CylinderSphere(writer, cylinder.centre, cylinder.axis, cylinder.halfHeight, cylinder.radius,
                                noSkin, first, KoMathVPU::Vector4Splat<float>(first.w), margin, VecConst::FloatEpsilon);
    return writer.Count();
}

// Measures how far the sphere's centre lies beyond the side and beyond the nearer cap, and takes
// the larger excess as separation and its direction as normal. Both excesses are negative for a
// centre inside the cylinder, where the larger one marks the shallowest way out.
int32_t PairKernels::CylinderSphere(ContactWriter& writer, const Vector4& centreA, const Vector4& axisA,
                                    const Vector4& halfHeightA, const Vector4& radiusOfA,
                                    const Vector4& radiusA, const Vector4& centreB, const Vector4& radiusB,
                                    const Vector4& margin, const Vector4& epsilon)
{
    const CylinderRows cylinder(axisA, centreA, radiusOfA, halfHeightA);
    const __m128 s = Lane::Load(centreB);
    const __m128 z = Lane::Load(axisA);
    const __m128 d = _mm_sub_ps(s, Lane::Load(centreA));
    const float axial = _mm_cvtss_f32(Lane::Dot3(d, z));
    __m128 v = Lane::Cross3(Lane::Cross3(d, z), z); // from the centre toward the axis
    const __m128 vSq = Lane::Dot3(v, v);
    const float rho = std::sqrt(_mm_cvtss_f32(vSq));
    // Only the direction is replaced. rho was taken from the real offset first, so the radial
    // excess on the axis stays at about minus the cylinder's radius.
    if (_mm_cvtss_f32(vSq) < epsilon.x)
        v = RoundAcrossAxis(z, axisA.x);

    const float radialExcess = rho - radiusOfA.x;
    const float axialExcess = std::fabs(axial) - halfHeightA.x;
    Vector4 normal;
    float separation;
    // With radius 0.5 and half height 1, a centre at (0.8, 0, 0.2) has excesses 0.3 radial and
    // −0.8 axial, so the side wins. A tie goes to the cap.
    if (axialExcess < radialExcess)
    {
        // Normalised by its own length rather than by rho, because v may be the substitute
        // direction.
        Lane::Store(normal, _mm_mul_ps(v, Lane::ReciprocalOnce(_mm_sqrt_ps(Lane::Dot3(v, v)))));
        separation = radialExcess;
    }
    else
    {
        Lane::Store(normal, axial > 0.0f ? Lane::Negate(z) : z);
        separation = axialExcess;
    }
    // The separation runs from the cylinder's surface to the sphere's centre, so the sphere's
    // radius belongs in the bound. Equality is kept: a centre 0.5 above the cap with radius 0.5
    // still touches at margin 0.
    const Vector4 bound = KoMathVPU::Vector4Splat<float>(margin.x + radiusA.x + radiusB.x);
    if (separation > bound.x)
        return 1;

    Vector4 feature[3];
    const uint32_t kind = SelectCylinderFeature(
        feature, normal, cylinder, VecConst::CylinderSphereCosineSquared, VecConst::CylinderSphereComplement);
    const Vector4 centre[1] = {centreB};
    Vector4 pointsA[1], pointsB[1];
    const uint32_t count = FeatureContacts(pointsA, pointsB, 1, normal, feature, kind, centre, kFeaturePoint,
                                           VecConst::CylinderSphereCosineSquared);
    EmitManifold(writer, normal, KoMathVPU::Vector4Splat<float>(separation), epsilon, bound, radiusA, radiusB, pointsA, pointsB,
                 static_cast<int32_t>(count));
    return 1;
}

DOV_TWO_VIEW_TEST(CapsuleCylinderTest, CapsuleSegmentForm, ShapeInstance)
{
    const CylinderRows cylinder(second);
    ContactWriter writer;
    RoundWriterInit(writer, out, capacity, counter, tag1Second, tag1First, tag2Second, tag2First,
                    ShapeKind::Capsule);

    const Vector4 noSkin{0, 0, 0, 0};
    // The capsule is passed as its core segment, with the half length and the radius spread out of
    // the w lanes; the radius then plays the part of skin.
    PairKernels::CylinderCapsule(writer, cylinder.centre, cylinder.axis, cylinder.halfHeight, cylinder.radius,
                                 noSkin, first.centreRadius, first.axisHalfLength,
                                 KoMathVPU::Vector4Splat<float>(first.axisHalfLength.w), KoMathVPU::Vector4Splat<float>(first.centreRadius.w), margin,
                                 VecConst::ParallelCosineSquared, VecConst::FloatEpsilon);
    return writer.Count();
}

int32_t PairKernels::CylinderCapsule(ContactWriter& writer, const Vector4& centreA, const Vector4& axisA,
                                     const Vector4& halfHeightA, const Vector4& radiusOfA,
                                     const Vector4& radiusA, const Vector4& centreB, const Vector4& axisB,
                                     const Vector4& halfLengthB, const Vector4& radiusB,
                                     const Vector4& margin, const Vector4& parallel, const Vector4& epsilon)
{
    const CylinderRows cylinder(axisA, centreA, radiusOfA, halfHeightA);
    const __m128 c = Lane::Load(centreB);
    const __m128 u = Lane::Load(axisB);
    const __m128 reach = _mm_mul_ps(Lane::Load(halfLengthB), u);
    Vector4 separation, normal;
    CapsuleCylinderAxisSearch(separation, normal, centreA, axisA, halfHeightA, radiusOfA, centreB, axisB,
                              halfLengthB, epsilon);

    const Vector4 bound = KoMathVPU::Vector4Splat<float>(margin.x + radiusA.x + radiusB.x);
    // The separation is measured to the core segment, so the capsule's radius is part of the bound
    // here as well.
    if (separation.x > bound.x)
        return 1;

    // If parallel is the squared cosine of a small angle, this is its squared sine, which is what
    // the squared dot product of two nearly perpendicular directions is compared with.
    const Vector4 perpendicular = KoMathVPU::Vector4Splat<float>(1.0f - parallel.x);
    Vector4 feature[3];
    const uint32_t kind = SelectCylinderFeature(feature, normal, cylinder, parallel, perpendicular);
    const float t = _mm_cvtss_f32(Lane::Dot3(Lane::Load(normal), u));
    const Vector4 top = Lane::ToVector4(_mm_add_ps(c, reach));
    const Vector4 bottom = Lane::ToVector4(_mm_sub_ps(c, reach));
    Vector4 capsuleFeature[2] = {top, bottom};
    uint32_t capsuleKind = kFeatureSegment;
    // A core that leans far enough along the normal meets the cylinder with one end only; a core
    // lying nearly across it stays a segment and can give two points.
    if (t * t > perpendicular.x)
    {
        // The normal points toward the cylinder, so the end farther along it is the nearer one. A
        // capsule standing on the cap has u = (0, 0, 1) and normal (0, 0, −1), so t = −1 picks the
        // bottom end.
        capsuleFeature[0] = t >= 0.0f ? top : bottom;
        capsuleKind = kFeaturePoint;
    }
    Vector4 pointsA[2], pointsB[2];
    const uint32_t count =
        FeatureContacts(pointsA, pointsB, 2, normal, feature, kind, capsuleFeature, capsuleKind, parallel);
    EmitManifold(writer, normal, separation, epsilon, bound, radiusA, radiusB, pointsA, pointsB,
                 static_cast<int32_t>(count));
    return 1;
}
} // namespace ko::collision
