/*
 * Handles the 64-byte contact record as 16-byte lanes, so lane w of a point can carry arbitrary
 * bits while x, y, z change around it. Reset fills a record with empty markers, Flip exchanges its
 * two sides, and CopyFrom moves it whole; the setters here replace either a point's coordinates or
 * its w word.
 */
#include "collision/narrowphase/contact_point.h"

#include <cstring>
#include <utility>

#include "collision/hulls/lane_operations.h"

namespace ko::collision
{
void ContactPoint::Reset()
{
    const __m128 zero = _mm_setzero_ps();
    Lane::Store(point1, zero);
    Lane::Store(point2, zero);
    Lane::Store(normal, zero);
    tag1First = tag1Second = subIndexFirst = subIndexSecond = tag2First = tag2Second = 0xFFFF;
    kindFirst = kindSecond = 0xFF;
    reserved = 0;
    flag = 0;
}

void ContactPoint::Flip()
{
    // Lane moves are bitwise, so the w words (the per-point word among them) travel untouched.
    const __m128 p1 = Lane::Load(point1);
    const __m128 p2 = Lane::Load(point2);
    Lane::Store(point1, Lane::WithW(p2, p1));
    Lane::Store(point2, Lane::WithW(p1, p2));
    Lane::Store(normal, _mm_mul_ps(Lane::Load(normal), Lane::Load(VecConst::MinusOne)));
    std::swap(tag1First, tag1Second);
    std::swap(subIndexFirst, subIndexSecond);
    std::swap(tag2First, tag2Second);
    std::swap(kindFirst, kindSecond);
}

void ContactPoint::SetPoint1(const Vector4& v)
{
    Lane::Store(point1, Lane::WithW(Lane::Load(v), Lane::Load(point1)));
}

void ContactPoint::SetPoint2(const Vector4& v)
{
    Lane::Store(point2, Lane::WithW(Lane::Load(v), Lane::Load(point2)));
}

void ContactPoint::SetPointWord(uint32_t word)
{
    // memcpy moves the bits with no float conversion, so a word that reads as NaN keeps its exact
    // pattern.
    std::memcpy(&point2.w, &word, sizeof word);
}

const ContactPoint* ContactPoint::CopyFrom(const ContactPoint& other)
{
    const __m128 r0 = Lane::Load(other.point1);
    const __m128 r1 = Lane::Load(other.point2);
    const __m128 r2 = Lane::Load(other.normal);
    // The last 16 bytes, from offset 48, go as one lane: tags, sub-indices, kinds, reserved and
    // flag.
    const __m128 r3 = _mm_load_ps(reinterpret_cast<const float*>(&other.tag1First));
    Lane::Store(point1, r0);
    Lane::Store(point2, r1);
    Lane::Store(normal, r2);
    _mm_store_ps(reinterpret_cast<float*>(&tag1First), r3);
    return &other;
}
} // namespace ko::collision
