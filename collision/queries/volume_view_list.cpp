/*
 * Builds placed primitive views of volumes into a fixed list and computes axis-aligned boxes for
 * primitives. Both work through function pointers: Append and ViewOf use the volume type's
 * BuildPrimitive, and Compute uses the primitive's own ProjectOntoAxes for boxes and cylinders,
 * while a triangle's points are read directly.
 */
#include "collision/queries/volume_view_list.h"

#include "collision/queries/scene_object_table.h"

#include <cmath>

bool VolumeViewList::ViewOf(const CollisionVolume& volume, const Matrix44* placement,
                            CollisionPrimitive* view)
{
    if (volume.type == nullptr || volume.type->BuildPrimitive == nullptr)
        return false;
    return volume.type->BuildPrimitive(&volume, view, placement);
}

bool VolumeViewList::Append(uint32_t id, const SceneVolumeRecord& source, const CollisionVolume& volume)
{
    // Repeats ViewOf's checks ahead of the first write, so a refusal leaves the list as it was.
    if (count >= kViews || volume.type == nullptr || volume.type->BuildPrimitive == nullptr)
        return false;
    vectors[count] = source.motion;
    ViewOf(volume, &source.transform, &views[count]);
    views[count].userWord = id;
    ++count;
    return true;
}

namespace PrimitiveBox
{
void FromPoints(Vector4 box[2], const CollisionPrimitive& p)
{
    const Vector4* points[3] = {&p.centre, &p.faceAxes[1], &p.faceAxes[2]};
    // Both corners start at the first point, so no outside starting value can widen the box.
    box[0] = box[1] = *points[0];
    for (const Vector4* q : points)
    {
        box[0] = Vector4{std::fmin(box[0].x, q->x), std::fmin(box[0].y, q->y), std::fmin(box[0].z, q->z),
                         std::fmin(box[0].w, q->w)};
        box[1] = Vector4{std::fmax(box[1].x, q->x), std::fmax(box[1].y, q->y), std::fmax(box[1].z, q->z),
                         std::fmax(box[1].w, q->w)};
    }
}

void FromSupport(Vector4 box[2], const CollisionPrimitive& p)
{
    const Vector4 axes[3] = {Vector4{1, 0, 0, 0}, Vector4{0, 1, 0, 0}, Vector4{0, 0, 1, 0}};
    // Per axis: its minimum and maximum splatted, and a third vector the operation leaves.
    Vector4 intervals[9] = {};
    // Each axis fills three vectors, so the minima are at 0, 3 and 6 and the maxima at 1, 4 and 7;
    // entries 2, 5 and 8 are ignored.
    p.ops.ProjectOntoAxes(&p, axes, 3, intervals);
    box[0] = Vector4{intervals[0].x, intervals[3].x, intervals[6].x, 0.0f};
    box[1] = Vector4{intervals[1].x, intervals[4].x, intervals[7].x, 0.0f};
}

bool Compute(Vector4 box[2], const CollisionPrimitive& p)
{
    switch (p.typeId)
    {
    case kVolumeTypeTriangle:
        FromPoints(box, p);
        return true;
    case kVolumeTypeBox:
    case kVolumeTypeCylinder:
        if (p.ops.ProjectOntoAxes == nullptr)
            return false;
        FromSupport(box, p);
        return true;
    default:
        return false;
    }
}
} // namespace PrimitiveBox
