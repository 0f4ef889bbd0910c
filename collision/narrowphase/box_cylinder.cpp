// A box against a cylinder: twenty-five candidate axes (the cylinder's axis, the box's faces,
// three edges against the axis, nine edges against each cap's rim), then the cylinder's feature
// and the box's support feature along the winner. The cylinder is the first side of every record;
// the normal points from the box toward it.
#include "collision/hulls/circle_directions.h"
#include "collision/hulls/lane_operations.h"
#include "collision/narrowphase/box_box.h"
#include "collision/narrowphase/cylinder_axis_searches.h"
#include "collision/narrowphase/cylinder_frame.h"
#include "collision/narrowphase/pair_tests.h"
#include "collision/narrowphase/shape_kind.h"

namespace ko::collision
{

DOV_TWO_VIEW_TEST(BoxCylinderTest, ShapeInstance, ShapeInstance)
{
    const CylinderRows cylinder(second);
    ContactWriter writer;
    writer.Init(out, capacity, counter, Vector4{0, 0, 0, 0}, tag1Second, tag1First, 0, 0, tag2Second,
                tag2First, static_cast<uint8_t>(ShapeKind::Cylinder), static_cast<uint8_t>(ShapeKind::Box));

    const Vector4* rows = first.transform.rows;
    const Vector4& dims = first.dimensions;
    const Vector4 extents[3] = {
        {dims.x, dims.x, dims.x, dims.x}, {dims.y, dims.y, dims.y, dims.y}, {dims.z, dims.z, dims.z, dims.z}};
    Vector4 separation, normal;
    BoxCylinderAxisSearch(separation, normal, cylinder.centre, cylinder.axis, cylinder.halfHeight,
                          cylinder.radius, rows[3], rows[0], rows[1], rows[2], extents[0], extents[1],
                          extents[2], VecConst::FloatEpsilon);

    const float bound = margin.x + dims.w;
    if (separation.x > bound)
        return writer.Count();

    Vector4 feature[3], boxFeature[4];
    const uint32_t kind = SelectCylinderFeature(feature, normal, cylinder, VecConst::ParallelCosineSquared,
                                                VecConst::ParallelCosineSquaredComplement);
    const int32_t boxKind =
        BoxFeatureToward(boxFeature, normal, rows[3], rows[0], rows[1], rows[2], extents[0], extents[1],
                         extents[2], VecConst::ParallelCosineSquaredComplement);
    const Vector4 skin{dims.w, dims.w, dims.w, dims.w};
    return WriteCylinderManifold(writer, normal, separation.x, bound, feature, kind, boxFeature,
                                 static_cast<uint32_t>(boxKind), 12, VecConst::ParallelCosineSquared, skin);
}
} // namespace ko::collision
