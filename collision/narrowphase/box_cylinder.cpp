// A box against a cylinder: twenty-five candidate axes (the cylinder's axis, the box's faces,
// three edges against the axis, nine edges against each cap's rim), then the cylinder's feature
// and the box's support feature along the winner. The cylinder is the first side of every record;
// the normal points from the box toward it.
#include "collision/hulls/lane_operations.h"
#include "collision/narrowphase/box_box.h"
#include "collision/narrowphase/cylinder_axis_searches.h"
#include "collision/narrowphase/cylinder_frame.h"
#include "collision/narrowphase/pair_kernels.h"
#include "collision/narrowphase/pair_tests.h"
#include "collision/narrowphase/shape_kind.h"

namespace ko::collision
{
// The box arrives as first and the cylinder as second, while the kernel and the records put the
// cylinder first, so the two sides swap inside this body.
DOV_TWO_VIEW_TEST(BoxCylinderTest, ShapeInstance, ShapeInstance)
{
    const CylinderRows cylinder(second);
    ContactWriter writer;
    // Tags and kinds are handed over second before first to match that swap. Reversing just one of
    // these pairs would label the cylinder's points with the box's identity.
    writer.Init(out, capacity, counter, Vector4{0, 0, 0, 0}, tag1Second, tag1First, 0, 0, tag2Second,
                tag2First, static_cast<uint8_t>(ShapeKind::Cylinder), static_cast<uint8_t>(ShapeKind::Box));

    const Vector4* rows = first.transform.rows;
    const Vector4& dims = first.dimensions;
    // The cylinder gets a rounding radius of zero; the box's is dims.w, which lies outside its
    // sharp half extents x, y and z.
    PairKernels::CylinderBox(writer, cylinder.centre, cylinder.axis, cylinder.halfHeight, cylinder.radius,
                             KoMathVPU::Vector4Splat<float>(0.0f), rows[3], rows[0], rows[1], rows[2], KoMathVPU::Vector4Splat<float>(dims.x),
                             KoMathVPU::Vector4Splat<float>(dims.y), KoMathVPU::Vector4Splat<float>(dims.z), KoMathVPU::Vector4Splat<float>(dims.w), margin,
                             VecConst::ParallelCosineSquared, VecConst::FloatEpsilon);
    // The kernel returns 1 with or without contacts, so the count has to come from the writer.
    return writer.Count();
}

// The axis search and both feature selections see only the sharp shapes. The rounding radii widen
// the acceptance bound and are then passed to EmitManifold along with the sharp points.
int32_t PairKernels::CylinderBox(ContactWriter& writer, const Vector4& centreA, const Vector4& axisA,
                                 const Vector4& halfHeightA, const Vector4& radiusOfA, const Vector4& radiusA,
                                 const Vector4& centreB, const Vector4& axisB0, const Vector4& axisB1,
                                 const Vector4& axisB2, const Vector4& extentB0, const Vector4& extentB1,
                                 const Vector4& extentB2, const Vector4& radiusB, const Vector4& margin,
                                 const Vector4& parallel, const Vector4& epsilon)
{
    const CylinderRows cylinder(axisA, centreA, radiusOfA, halfHeightA);
    Vector4 separation, normal;
    BoxCylinderAxisSearch(separation, normal, centreA, axisA, halfHeightA, radiusOfA, centreB, axisB0, axisB1,
                          axisB2, extentB0, extentB1, extentB2, epsilon);
    const Vector4 bound = KoMathVPU::Vector4Splat<float>(margin.x + radiusA.x + radiusB.x);
    // Strictly greater, so touching shapes go on: separation 0 against bound 0 still makes
    // contacts. Nothing has been written to the writer when this returns.
    if (separation.x > bound.x)
        return 1;

    // One minus a squared cosine is the squared sine of the same angle, so both thresholds
    // describe one angular tolerance, measured from parallel and from perpendicular.
    const Vector4 perpendicular = KoMathVPU::Vector4Splat<float>(1.0f - parallel.x);
    Vector4 feature[3], boxFeature[4];
    // Both features are chosen along the single normal found above, so the search has to run
    // first.
    const uint32_t kind = SelectCylinderFeature(feature, normal, cylinder, parallel, perpendicular);
    const int32_t boxKind = BoxFeatureToward(boxFeature, normal, centreB, axisB0, axisB1, axisB2, extentB0,
                                             extentB1, extentB2, perpendicular);
    // The 12 passed below is the length of both arrays and must change with them.
    Vector4 pointsA[12], pointsB[12];
    const uint32_t count = FeatureContacts(pointsA, pointsB, 12, normal, feature, kind, boxFeature,
                                           static_cast<uint32_t>(boxKind), parallel);
    EmitManifold(writer, normal, separation, epsilon, bound, radiusA, radiusB, pointsA, pointsB,
                 static_cast<int32_t>(count));
    return 1;
}
} // namespace ko::collision
