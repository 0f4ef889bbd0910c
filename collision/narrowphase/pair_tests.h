#pragma once
// The pair tests the dispatcher chooses from, in their three calling forms. Each takes its two
// shapes in the fixed order its name gives (sphere before box, box before capsule, capsule before
// cylinder, cylinder before hull, a mesh batch before everything), copies the tags unchanged onto
// the side of the shape they belong to, writes only out[0] to out[capacity − 1] and returns how
// many records it wrote. The counter is the caller's statistic: it is handed on, never changed.
#include <cstdint>

#include "collision/narrowphase/contact_point.h"
#include "physics/physics_shape.h"

namespace ko::collision
{
// Two-view form: box and cylinder views are shape instances, a sphere one vector, a capsule its
// segment form, a hull the physics shape itself.
template <class First, class Second>
using TwoViewTest = int32_t (*)(const First& first, const Second& second, uint32_t tag1First,
                                uint32_t tag1Second, uint32_t tag2First, uint32_t tag2Second,
                                const Vector4& margin, int32_t* counter, ContactPoint* out, int32_t capacity);

// Batch form: one triangle batch of a mesh (first) against the other shape. firstTriangle is the
// mesh index of the batch's lane 0; hullWord is the other shape's when it is a hull, else 0.
template <class Other>
using BatchTest = int32_t (*)(const TriangleBatch4& batch, const Other& other, uint32_t tag1Mesh,
                              uint32_t tag1Other, const uint64_t* enableMask, int32_t firstTriangle,
                              uint32_t hullWord, uint32_t tag2Mesh, uint32_t tag2Other, const Vector4& margin,
                              int32_t* counter, ContactPoint* out, int32_t capacity);

// The hull's batch form takes one more vector, which it does not read.
using HullBatchTest = int32_t (*)(const TriangleBatch4& batch, const PhysicsShape& hull, uint32_t tag1Mesh,
                                  uint32_t tag1Other, const uint64_t* enableMask, int32_t firstTriangle,
                                  uint32_t hullWord, uint32_t tag2Mesh, uint32_t tag2Other,
                                  const Vector4& margin, int32_t* counter, const Vector4* reserved,
                                  ContactPoint* out, int32_t capacity);

using HullPairTest = int32_t (*)(const PhysicsShape& first, const PhysicsShape& second, uint32_t tag1First,
                                 uint32_t tag1Second, uint32_t hullWordFirst, uint32_t hullWordSecond,
                                 uint32_t tag2First, uint32_t tag2Second, const Vector4& margin,
                                 int32_t* counter, ContactPoint* out, int32_t capacity);

#define DOV_TWO_VIEW_TEST(name, First, Second)                                                               \
    int32_t name(const First& first, const Second& second, uint32_t tag1First, uint32_t tag1Second,          \
                 uint32_t tag2First, uint32_t tag2Second, const Vector4& margin, int32_t* counter,           \
                 ContactPoint* out, int32_t capacity)
#define DOV_BATCH_TEST(name, Other)                                                                          \
    int32_t name(const TriangleBatch4& batch, const Other& other, uint32_t tag1Mesh, uint32_t tag1Other,     \
                 const uint64_t* enableMask, int32_t firstTriangle, uint32_t hullWord, uint32_t tag2Mesh,    \
                 uint32_t tag2Other, const Vector4& margin, int32_t* counter, ContactPoint* out,             \
                 int32_t capacity)

DOV_TWO_VIEW_TEST(BoxBoxTest, ShapeInstance, ShapeInstance);
DOV_TWO_VIEW_TEST(BoxCylinderTest, ShapeInstance, ShapeInstance);
DOV_TWO_VIEW_TEST(SphereBoxTest, Vector4, ShapeInstance);
DOV_TWO_VIEW_TEST(BoxCapsuleTest, ShapeInstance, CapsuleSegmentForm);
DOV_TWO_VIEW_TEST(BoxHullTest, ShapeInstance, PhysicsShape);
DOV_TWO_VIEW_TEST(CylinderCylinderTest, ShapeInstance, ShapeInstance);
DOV_TWO_VIEW_TEST(SphereCylinderTest, Vector4, ShapeInstance);
DOV_TWO_VIEW_TEST(CapsuleCylinderTest, CapsuleSegmentForm, ShapeInstance);
DOV_TWO_VIEW_TEST(CylinderHullTest, ShapeInstance, PhysicsShape);
// One record when the spheres are within the margin: normal from the second centre toward the
// first, each point on its own sphere along it; sub-indices 0xFFFF and kinds sphere, sphere.
DOV_TWO_VIEW_TEST(SphereSphereTest, Vector4, Vector4);
DOV_TWO_VIEW_TEST(SphereCapsuleTest, Vector4, CapsuleSegmentForm);
DOV_TWO_VIEW_TEST(SphereHullTest, Vector4, PhysicsShape);
DOV_TWO_VIEW_TEST(CapsuleCapsuleTest, CapsuleSegmentForm, CapsuleSegmentForm);
DOV_TWO_VIEW_TEST(CapsuleHullTest, CapsuleSegmentForm, PhysicsShape);

DOV_BATCH_TEST(BoxTriangleBatchTest, ShapeInstance);
DOV_BATCH_TEST(CylinderTriangleBatchTest, ShapeInstance);
DOV_BATCH_TEST(SphereTriangleBatchTest, Vector4);
DOV_BATCH_TEST(CapsuleTriangleBatchTest, CapsuleSegmentForm);
int32_t HullTriangleBatchTest(const TriangleBatch4& batch, const PhysicsShape& other, uint32_t tag1Mesh,
                              uint32_t tag1Other, const uint64_t* enableMask, int32_t firstTriangle,
                              uint32_t hullWord, uint32_t tag2Mesh, uint32_t tag2Other, const Vector4& margin,
                              int32_t* counter, const Vector4* reserved, ContactPoint* out, int32_t capacity);

int32_t HullHullTest(const PhysicsShape& first, const PhysicsShape& second, uint32_t tag1First,
                     uint32_t tag1Second, uint32_t hullWordFirst, uint32_t hullWordSecond, uint32_t tag2First,
                     uint32_t tag2Second, const Vector4& margin, int32_t* counter, ContactPoint* out,
                     int32_t capacity);
} // namespace ko::collision
