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

DOV_TWO_VIEW_TEST(BoxCylinderTest, ShapeInstance, ShapeInstance)
{
    return NoContacts(first, second, tag1First, tag1Second, tag2First, tag2Second, margin, counter, out,
                      capacity);
}

DOV_TWO_VIEW_TEST(BoxHullTest, ShapeInstance, PhysicsShape)
{
    return NoContacts(first, second, tag1First, tag1Second, tag2First, tag2Second, margin, counter, out,
                      capacity);
}

DOV_TWO_VIEW_TEST(CylinderCylinderTest, ShapeInstance, ShapeInstance)
{
    return NoContacts(first, second, tag1First, tag1Second, tag2First, tag2Second, margin, counter, out,
                      capacity);
}

DOV_TWO_VIEW_TEST(SphereCylinderTest, Vector4, ShapeInstance)
{
    return NoContacts(first, second, tag1First, tag1Second, tag2First, tag2Second, margin, counter, out,
                      capacity);
}

DOV_TWO_VIEW_TEST(CapsuleCylinderTest, CapsuleSegmentForm, ShapeInstance)
{
    return NoContacts(first, second, tag1First, tag1Second, tag2First, tag2Second, margin, counter, out,
                      capacity);
}

DOV_TWO_VIEW_TEST(CylinderHullTest, ShapeInstance, PhysicsShape)
{
    return NoContacts(first, second, tag1First, tag1Second, tag2First, tag2Second, margin, counter, out,
                      capacity);
}

DOV_BATCH_TEST(CylinderTriangleBatchTest, ShapeInstance)
{
    return NoContacts(batch, other, tag1Mesh, tag1Other, enableMask, firstTriangle, hullWord, tag2Mesh,
                      tag2Other, margin, counter, out, capacity);
}
} // namespace ko::collision
