// Two cylinders: up to nine candidate axes (both axes, the direction across them, each facing
// cap's rim against the other's axis, and rim against rim of four cap pairs), then each
// cylinder's feature along the winner. A is the first side; the normal points from B toward A.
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
Vector4 PairV(__m128 v)
{
    return Lane::ToVector4(v);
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

    Vector4 separation, normal;
    CylinderCylinderAxisSearch(separation, normal, a.centre, a.axis, a.halfHeight, a.radius, b.centre, b.axis,
                               b.halfHeight, b.radius, VecConst::FloatEpsilon);

    const float bound = margin.x;
    if (separation.x > bound)
        return writer.Count();

    Vector4 featureA[3], featureB[3];
    const uint32_t kindA = SelectCylinderFeature(featureA, normal, a, VecConst::ParallelCosineSquared,
                                                 VecConst::ParallelCosineSquaredComplement);
    const uint32_t kindB =
        SelectCylinderFeature(featureB, PairV(Lane::Negate(Lane::Load(normal))), b,
                              VecConst::ParallelCosineSquared, VecConst::ParallelCosineSquaredComplement);
    return WriteCylinderManifold(writer, normal, separation.x, bound, featureA, kindA, featureB, kindB, 4,
                                 VecConst::ParallelCosineSquared, Vector4{0, 0, 0, 0});
}
} // namespace ko::collision
