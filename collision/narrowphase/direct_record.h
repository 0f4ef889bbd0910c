#pragma once
// The one record a direct pair test (no writer, no manifold) writes: reset, the normal in all four
// lanes, x, y, z of the two points (their lanes w keep the reset's 0), the caller's tags on their
// shape's side, sub-indices 0xFFFF and the two kinds.
#include <cstdint>

#include "collision/hulls/lane_operations.h"
#include "collision/narrowphase/contact_point.h"
#include "collision/narrowphase/shape_kind.h"

namespace ko::collision
{
inline void WriteDirectRecord(ContactPoint& record, __m128 normal, __m128 point1, __m128 point2,
                              uint32_t tag1First, uint32_t tag1Second, uint32_t tag2First,
                              uint32_t tag2Second, ShapeKind kindFirst, ShapeKind kindSecond)
{
    record.Reset();
    Lane::Store(record.normal, normal);
    record.SetPoint1(Lane::ToVector4(point1));
    record.SetPoint2(Lane::ToVector4(point2));
    record.tag1First = static_cast<uint16_t>(tag1First);
    record.tag1Second = static_cast<uint16_t>(tag1Second);
    record.tag2First = static_cast<uint16_t>(tag2First);
    record.tag2Second = static_cast<uint16_t>(tag2Second);
    record.kindFirst = static_cast<uint8_t>(kindFirst);
    record.kindSecond = static_cast<uint8_t>(kindSecond);
}
} // namespace ko::collision
