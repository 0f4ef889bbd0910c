/*
 * Sets up small collision scenes for tests and runs them through the pair and gathering
 * interfaces. A shape builder first initialises its volume and then writes the transform, so the
 * pose the test asked for is the one that stays. Build turns such a volume into a primitive,
 * Collide sends two primitives through the pair routine, and ListedContents acts as an aggregate
 * whose gathering can stop and be resumed.
 */
#pragma once
#include "collision/volumes/aggregate_volume.h"
#include "collision/volumes/box_volume.h"
#include "collision/volumes/capsule_volume.h"
#include "collision/volumes/collision_volume.h"
#include "collision/volumes/cylinder_volume.h"
#include "collision/volumes/sphere_volume.h"
#include "collision/volumes/segment_query.h"
#include "collision/volumes/triangle_volume.h"
#include "collision/volumes/volume_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

// Volumes and primitives for the pair, contact and query tests: each builder places a volume
// of one type and builds its primitive the way the queries do.
namespace PairTest
{
inline void Place(CollisionVolume& v, const Vector4& position)
{
    // Row 3 is the translation. The rotation rows are left alone, so this works before or after
    // RotateZ and PointAxis.
    v.transform.rows[3] = position;
}

// Rotation about z by the angle, as volume rows.
inline void RotateZ(CollisionVolume& v, float angle)
{
    // The rows are replaced, not multiplied, so a second call discards the first angle. A quarter
    // turn gives rows (0, 1, 0) and (-1, 0, 0), which sends local x to y.
    const float c = std::cos(angle), s = std::sin(angle);
    v.transform.rows[0] = V(c, s, 0.0f);
    v.transform.rows[1] = V(-s, c, 0.0f);
    v.transform.rows[2] = V(0.0f, 0.0f, 1.0f);
}

// Axis 2 of the volume along the given unit direction (rows kept orthonormal).
inline void PointAxis(CollisionVolume& v, const Vector4& axis)
{
    // The helper must not be nearly parallel to the axis, or the cross product would shrink
    // towards zero length before the division by l. Axis (1, 0, 0) picks helper (0, 1, 0) and
    // gives x = (0, 0, -1) and y = (0, 1, 0).
    const Vector4 helper = std::fabs(axis.x) < 0.9f ? V(1, 0, 0) : V(0, 1, 0);
    const Vector4 r0{helper.y * axis.z - helper.z * axis.y, helper.z * axis.x - helper.x * axis.z,
                     helper.x * axis.y - helper.y * axis.x, 0.0f};
    const float l = std::sqrt(r0.x * r0.x + r0.y * r0.y + r0.z * r0.z);
    const Vector4 x{r0.x / l, r0.y / l, r0.z / l, 0.0f};
    const Vector4 y{axis.y * x.z - axis.z * x.y, axis.z * x.x - axis.x * x.z, axis.x * x.y - axis.y * x.x, 0.0f};
    v.transform.rows[0] = x;
    v.transform.rows[1] = y;
    v.transform.rows[2] = axis;
}

inline CollisionPrimitive Build(const CollisionVolume& v, const Matrix44* parent = nullptr)
{
    CollisionPrimitive p{};
    v.type->BuildPrimitive(&v, &p, parent);
    return p;
}

inline CollisionVolume Sphere(const Vector4& c, float r)
{
    CollisionVolume v;
    SphereVolume::Construct(v, r);
    Place(v, c);
    return v;
}

inline CollisionVolume Box(const Vector4& c, const Vector4& half)
{
    CollisionVolume v;
    BoxVolume::Construct(v, half);
    Place(v, c);
    return v;
}

inline CollisionVolume Capsule(const Vector4& c, const Vector4& axis, float halfLength, float r)
{
    CollisionVolume v;
    CapsuleVolume::Initialize(v, r, halfLength);
    PointAxis(v, axis);
    Place(v, c);
    return v;
}

inline CollisionVolume Cylinder(const Vector4& c, const Vector4& axis, float halfHeight, float capRadius)
{
    CollisionVolume v;
    CylinderVolume::Initialize(v, capRadius, halfHeight, 0.0f);
    PointAxis(v, axis);
    Place(v, c);
    return v;
}

inline CollisionVolume Triangle(const Vector4& a, const Vector4& b, const Vector4& c)
{
    CollisionVolume v;
    // The corners carry the position themselves, so no Place call follows.
    TriangleVolume::Initialize(v, a, b, c);
    return v;
}

inline float Length(const Vector4& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

// Pair-routine result of a pair through the table.
struct PairResult
{
    float separation;
    Vector4 normal;
};

inline PairResult Collide(const CollisionPrimitive& a, const CollisionPrimitive& b)
{
    Vector4 out;
    Vector4 contact[2] = {};
    CollidePrimitives(&out, contact, &a, &b);
    // The separation is expected in several lanes at once, so a routine that fills just x is
    // caught here. EXPECT, unlike ASSERT, can be used in a function that returns a value.
    EXPECT_EQ(out.x, out.y);
    EXPECT_EQ(out.x, out.w);
    return PairResult{out.x, contact[0]};
}

// A plain list of child volumes. Both gathering operations add children from the first resume
// word on, at most perCall per call, and stop (returning 0) when the target array is full.
class ListedContents final : public AggregateContents
{
public:
    explicit ListedContents(uint32_t perCallLimit = 1000) : perCall(perCallLimit) {}

    uint32_t GatherLineHits(SegmentQuery* query, const Matrix44* transform) override
    {
        ++lineCalls;
        uint32_t added = 0;
        while (query->resume[0] < children.size())
        {
            // With five children and a limit of 2, successive calls return 0, 0 and 1. With four
            // children the second call already returns 1, because the loop ends before this test.
            if (added == perCall)
                return 0;
            // resume[0] moves on after AddVolume accepts the child, so a refused child is offered
            // again on the next call.
            if (!query->AddVolume(children[query->resume[0]], transform, query->resume[0] + 100, 1))
                return 0;
            ++query->resume[0];
            ++added;
        }
        return 1;
    }

    uint32_t GatherBoxOverlaps(BoxOverlapGatherer* gatherer, const Matrix44* transform) override
    {
        while (gatherer->resume[0] < children.size())
        {
            const CollisionVolume* child = children[gatherer->resume[0]];
            Vector4 box[2];
            child->type->GetBoundingBox(child, transform, 0, box);
            const Vector4* q = gatherer->queryBox;
            const bool overlaps = box[0].x <= q[1].x && q[0].x <= box[1].x && box[0].y <= q[1].y &&
                                  q[0].y <= box[1].y && box[0].z <= q[1].z && q[0].z <= box[1].z;
            // A child that misses the box skips AddVolume and still advances resume[0]; boxes that
            // merely touch count as overlapping.
            if (overlaps && !gatherer->AddVolume(child, transform, box, gatherer->resume[0] + 100, 1))
                return 0;
            ++gatherer->resume[0];
        }
        return 1;
    }

    // Bare pointers: the volumes must outlive this object.
    std::vector<const CollisionVolume*> children;
    uint32_t perCall;
    uint32_t lineCalls = 0;
};
} // namespace PairTest
