// The pair tests whose geometry is not in yet: each finds no contact. Each leaves this file when
// its own routine lands.
#include "collision/narrowphase/pair_tests.h"

namespace ko::collision
{
namespace
{
template <class... Args> int32_t NoContacts(const Args&...)
{
    return 0;
}
} // namespace

DOV_TWO_VIEW_TEST(BoxCapsuleTest, ShapeInstance, CapsuleSegmentForm)
{
    return NoContacts(first, second, tag1First, tag1Second, tag2First, tag2Second, margin, counter, out,
                      capacity);
}

DOV_TWO_VIEW_TEST(BoxHullTest, ShapeInstance, PhysicsShape)
{
    return NoContacts(first, second, tag1First, tag1Second, tag2First, tag2Second, margin, counter, out,
                      capacity);
}

DOV_TWO_VIEW_TEST(CylinderHullTest, ShapeInstance, PhysicsShape)
{
    return NoContacts(first, second, tag1First, tag1Second, tag2First, tag2Second, margin, counter, out,
                      capacity);
}

DOV_TWO_VIEW_TEST(SphereHullTest, Vector4, PhysicsShape)
{
    return NoContacts(first, second, tag1First, tag1Second, tag2First, tag2Second, margin, counter, out,
                      capacity);
}

DOV_TWO_VIEW_TEST(CapsuleHullTest, CapsuleSegmentForm, PhysicsShape)
{
    return NoContacts(first, second, tag1First, tag1Second, tag2First, tag2Second, margin, counter, out,
                      capacity);
}

int32_t HullTriangleBatchTest(const TriangleBatch4& batch, const PhysicsShape& other, uint32_t tag1Mesh,
                              uint32_t tag1Other, const uint64_t* enableMask, int32_t firstTriangle,
                              uint32_t hullWord, uint32_t tag2Mesh, uint32_t tag2Other, const Vector4& margin,
                              int32_t* counter, const Vector4* reserved, ContactPoint* out, int32_t capacity)
{
    return NoContacts(batch, other, tag1Mesh, tag1Other, enableMask, firstTriangle, hullWord, tag2Mesh,
                      tag2Other, margin, counter, reserved, out, capacity);
}

int32_t HullHullTest(const PhysicsShape& first, const PhysicsShape& second, uint32_t tag1First,
                     uint32_t tag1Second, uint32_t hullWordFirst, uint32_t hullWordSecond, uint32_t tag2First,
                     uint32_t tag2Second, const Vector4& margin, int32_t* counter, ContactPoint* out,
                     int32_t capacity)
{
    return NoContacts(first, second, tag1First, tag1Second, hullWordFirst, hullWordSecond, tag2First,
                      tag2Second, margin, counter, out, capacity);
}
} // namespace ko::collision
