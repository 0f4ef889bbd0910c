#pragma once
#include <cstdint>

#include "collision/volumes/collision_volume.h"

struct SceneVolumeRecord;

// Up to 50 volumes as the pair routines see them: each view is the primitive its volume's type
// builds in the record's placement, beside the record's motion. A view is the 64-bit primitive
// record, which has outgrown the 192 bytes the 32-bit build gives it.
struct alignas(16) VolumeViewList
{
    static constexpr uint32_t kViews = 50;

    CollisionPrimitive views[kViews];
    Vector4 vectors[kViews];
    uint32_t words[2];
    uint32_t count;

    void Init(uint32_t first, uint32_t second)
    {
        words[0] = first;
        words[1] = second;
        count = 0;
    }
    void Clear()
    {
        words[0] = words[1] = 0;
        count = 0;
    }
    // The record's motion into vector `count` and the volume's view (placed by the record's
    // transform) into view `count`, with id as its user word. False, and nothing written, for
    // the 51st view or a volume without a type.
    bool Append(uint32_t id, const SceneVolumeRecord& source, const CollisionVolume& volume);
    // The volume's type writes the view; false when it has no type.
    static bool ViewOf(const CollisionVolume& volume, const Matrix44* placement, CollisionPrimitive* view);
};

// The axis-aligned box of a primitive, by kind: a triangle from its three points, a box or a
// cylinder from its extremes along x, y and z; spheres and capsules (and anything else) have no
// entry and write nothing (false).
namespace PrimitiveBox
{
bool Compute(Vector4 box[2], const CollisionPrimitive& primitive);
void FromPoints(Vector4 box[2], const CollisionPrimitive& primitive);
void FromSupport(Vector4 box[2], const CollisionPrimitive& primitive);
} // namespace PrimitiveBox
