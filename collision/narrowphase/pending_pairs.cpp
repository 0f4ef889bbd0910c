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
} // namespace ko::collision
