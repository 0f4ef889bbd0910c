// Two cylinders: up to nine candidate axes (both axes, the direction across them, each facing
// cap's rim against the other's axis, and rim against rim of four cap pairs), then each
// cylinder's feature along the winner. A is the first side; the normal points from B toward A.
#include "collision/hulls/lane_operations.h"
#include "collision/narrowphase/cylinder_axis_searches.h"
#include "collision/narrowphase/cylinder_frame.h"
#include "collision/narrowphase/pair_kernels.h"
#include "collision/narrowphase/pair_tests.h"
#include "collision/narrowphase/shape_kind.h"

namespace ko::collision
{
DOV_TWO_VIEW_TEST(CylinderCylinderTest, ShapeInstance, ShapeInstance)
{
    const CylinderRows a(first);
    const CylinderRows b(second);
    ContactWriter writer;
    writer.Init(out, capacity, counter, Vector4{0, 0, 0, 0}, tag1First, tag1Second, 0, 0, tag2First,
                tag2Second, static_cast<uint8_t>(ShapeKind::Cylinder),
                static_cast<uint8_t>(ShapeKind::Cylinder));
    // A cylinder's radius is its solid body: neither side has a rounding skin.
    const Vector4 noSkin{0, 0, 0, 0};
    PairKernels::CylinderCylinder(writer, a.centre, a.axis, a.halfHeight, a.radius, noSkin, b.centre, b.axis,
                                  b.halfHeight, b.radius, noSkin, margin, VecConst::ParallelCosineSquared,
                                  VecConst::FloatEpsilon);
    return writer.Count();
}

int32_t PairKernels::CylinderCylinder(ContactWriter& writer, const Vector4& centreA, const Vector4& axisA,
                                      const Vector4& halfHeightA, const Vector4& radiusOfA,
                                      const Vector4& radiusA, const Vector4& centreB, const Vector4& axisB,
                                      const Vector4& halfHeightB, const Vector4& radiusOfB,
                                      const Vector4& radiusB, const Vector4& margin, const Vector4& parallel,
                                      const Vector4& epsilon)
{
    const CylinderRows a(axisA, centreA, radiusOfA, halfHeightA);
    const CylinderRows b(axisB, centreB, radiusOfB, halfHeightB);
    Vector4 separation, normal;
    CylinderCylinderAxisSearch(separation, normal, centreA, axisA, halfHeightA, radiusOfA, centreB, axisB,
                               halfHeightB, radiusOfB, epsilon);
    const float boundX = margin.x + radiusA.x + radiusB.x;
    const Vector4 bound{boundX, boundX, boundX, boundX};
    if (separation.x > bound.x)
        return 1;

    const float perpendicularX = 1.0f - parallel.x;
    const Vector4 perpendicular{perpendicularX, perpendicularX, perpendicularX, perpendicularX};
    Vector4 featureA[3], featureB[3];
    const uint32_t kindA = SelectCylinderFeature(featureA, normal, a, parallel, perpendicular);
    const uint32_t kindB = SelectCylinderFeature(featureB, Lane::ToVector4(Lane::Negate(Lane::Load(normal))),
                                                 b, parallel, perpendicular);
    Vector4 pointsA[4], pointsB[4];
    const uint32_t count =
        FeatureContacts(pointsA, pointsB, 4, normal, featureA, kindA, featureB, kindB, parallel);
    EmitManifold(writer, normal, separation, epsilon, bound, radiusA, radiusB, pointsA, pointsB,
                 static_cast<int32_t>(count));
    return 1;
}
} // namespace ko::collision
