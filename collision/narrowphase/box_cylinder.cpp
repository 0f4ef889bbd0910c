// A box against a cylinder: twenty-five candidate axes (the cylinder's axis, the box's faces,
// three edges against the axis, nine edges against each cap's rim), then the cylinder's feature
// and the box's support feature along the winner. The cylinder is the first side of every record;
// the normal points from the box toward it.
#include "collision/hulls/circle_directions.h"
#include "collision/hulls/lane_operations.h"
#include "collision/narrowphase/box_box.h"
#include "collision/narrowphase/cylinder_frame.h"
#include "collision/narrowphase/pair_tests.h"
#include "collision/narrowphase/shape_kind.h"

namespace ko::collision
{
namespace
{
// Nine edges of a box, as corner sign patterns relative to a chosen corner (+1 keeps that
// corner's sign): the edges that do not touch the opposite corner, each from its first corner to
// its second.
struct BoxCapEdge
{
    float from[3], to[3];
};
constexpr BoxCapEdge kBoxCapEdges[9] = {
    {{-1, 1, 1}, {1, 1, 1}}, {{-1, -1, 1}, {-1, 1, 1}}, {{-1, 1, -1}, {-1, 1, 1}},
    {{1, -1, 1}, {1, 1, 1}}, {{1, -1, -1}, {1, -1, 1}}, {{-1, -1, 1}, {1, -1, 1}},
    {{1, 1, -1}, {1, 1, 1}}, {{-1, 1, -1}, {1, 1, -1}}, {{1, -1, -1}, {1, 1, -1}},
};
} // namespace

DOV_TWO_VIEW_TEST(BoxCylinderTest, ShapeInstance, ShapeInstance)
{
    const CylinderRows cylinder(second);
    ContactWriter writer;
    writer.Init(out, capacity, counter, Vector4{0, 0, 0, 0}, tag1Second, tag1First, 0, 0, tag2Second,
                tag2First, static_cast<uint8_t>(ShapeKind::Cylinder), static_cast<uint8_t>(ShapeKind::Box));

    const Vector4* rows = first.transform.rows;
    const Vector4& dims = first.dimensions;
    const float half[3] = {dims.x, dims.y, dims.z};
    const Vector4 extents[3] = {
        {dims.x, dims.x, dims.x, dims.x}, {dims.y, dims.y, dims.y, dims.y}, {dims.z, dims.z, dims.z, dims.z}};
    const __m128 axes[3] = {Lane::Load(rows[0]), Lane::Load(rows[1]), Lane::Load(rows[2])};
    const __m128 z = Lane::Load(cylinder.axis);
    const __m128 h = Lane::Load(cylinder.halfHeight);

    // The search works relative to the cylinder's centre.
    const __m128 dm = _mm_sub_ps(Lane::Load(rows[3]), Lane::Load(cylinder.centre));
    const Vector4 d = Lane::ToVector4(dm);
    const auto corner = [&](const float(&signs)[3])
    {
        __m128 c = dm;
        for (int i = 0; i < 3; ++i)
            c = _mm_add_ps(c, _mm_mul_ps(_mm_set1_ps(signs[i] * half[i]), axes[i]));
        return c;
    };

    CylinderAxisBest best;
    ProjectionInterval self, other;
    const auto boxOn = [&](const Vector4& L) -> const ProjectionInterval&
    { return ProjectBoxOnAxis(other, L, d, rows[0], rows[1], rows[2], extents[0], extents[1], extents[2]); };

    self.Construct(Lane::ToVector4(Lane::Negate(h)), cylinder.halfHeight);
    best.Offer(cylinder.axis, self, boxOn(cylinder.axis));

    for (int i = 0; i < 3; ++i)
    {
        const __m128 m = Lane::Dot3(dm, axes[i]);
        other.Construct(Lane::ToVector4(_mm_sub_ps(m, Lane::Load(extents[i]))),
                        Lane::ToVector4(_mm_add_ps(m, Lane::Load(extents[i]))));
        best.Offer(
            rows[i],
            ProjectCentredCylinderOnAxis(self, rows[i], cylinder.axis, cylinder.halfHeight, cylinder.radius),
            other);
    }

    // The three edges through the corner nearest the axis, against the axis line.
    const __m128 towardAxis = _mm_sub_ps(_mm_mul_ps(z, Lane::Dot3(dm, z)), dm);
    float nearSigns[3];
    for (int i = 0; i < 3; ++i)
        nearSigns[i] = _mm_cvtss_f32(Lane::Dot3(towardAxis, axes[i])) >= 0.0f ? 1.0f : -1.0f;
    const __m128 nearest = corner(nearSigns);
    self.Construct(Lane::ToVector4(Lane::Negate(Lane::Load(cylinder.radius))), cylinder.radius);
    for (int k = 0; k < 3; ++k)
    {
        const __m128 start =
            _mm_sub_ps(nearest, _mm_mul_ps(_mm_set1_ps(2.0f * nearSigns[k] * half[k]), axes[k]));
        Vector4 L;
        if (AxisSegmentDirection(L, cylinder.axis, Lane::ToVector4(start), Lane::ToVector4(nearest)))
            best.Offer(L, self, boxOn(L));
    }

    // Nine edges against each cap's rim: the −Z cap with signs relative to the corner furthest
    // along +Z, the +Z cap relative to the opposite corner.
    float highSigns[3];
    for (int i = 0; i < 3; ++i)
        highSigns[i] = _mm_cvtss_f32(Lane::Dot3(z, axes[i])) >= 0.0f ? 1.0f : -1.0f;
    for (int cap = 0; cap < 2; ++cap)
    {
        const float side = cap == 0 ? -1.0f : 1.0f;
        const __m128 capNormal = _mm_mul_ps(_mm_set1_ps(side), z);
        const Vector4 capNormalV = Lane::ToVector4(capNormal);
        const Vector4 capCentre = Lane::ToVector4(_mm_mul_ps(h, capNormal));
        for (const BoxCapEdge& e : kBoxCapEdges)
        {
            float from[3], to[3];
            for (int i = 0; i < 3; ++i)
            {
                const float base = cap == 0 ? highSigns[i] : -highSigns[i];
                from[i] = e.from[i] * base;
                to[i] = e.to[i] * base;
            }
            Vector4 L;
            Hulls::SegmentCircleDirection(L, capCentre, capNormalV, cylinder.radius,
                                          Lane::ToVector4(corner(from)), Lane::ToVector4(corner(to)));
            best.Offer(
                L, ProjectCentredCylinderOnAxis(self, L, cylinder.axis, cylinder.halfHeight, cylinder.radius),
                boxOn(L));
        }
    }

    const float bound = margin.x + dims.w;
    if (best.separation > bound)
        return writer.Count();

    Vector4 feature[3], boxFeature[4];
    const uint32_t kind =
        SelectCylinderFeature(feature, best.normal, cylinder, VecConst::ParallelCosineSquared,
                              VecConst::ParallelCosineSquaredComplement);
    const int32_t boxKind =
        BoxFeatureToward(boxFeature, best.normal, rows[3], rows[0], rows[1], rows[2], extents[0], extents[1],
                         extents[2], VecConst::ParallelCosineSquaredComplement);
    const Vector4 skin{dims.w, dims.w, dims.w, dims.w};
    return WriteCylinderManifold(writer, best.normal, best.separation, bound, feature, kind, boxFeature,
                                 static_cast<uint32_t>(boxKind), 12, VecConst::ParallelCosineSquared, skin);
}
} // namespace ko::collision
