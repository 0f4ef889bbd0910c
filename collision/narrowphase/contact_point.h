#pragma once
// The record every pair test appends to its caller's output: two points, a normal, and the tags,
// sub-indices and kinds of both sides. Side 1 is the shape whose kind is in kindFirst; every field
// of a side belongs to that one shape. The physics lists hold the same record.
#include <cstddef>
#include <cstdint>

#include "core/math/vector.h"

namespace ko::collision
{
using KoMathVPU::Vector4;

struct alignas(16) ContactPoint
{
    Vector4 point1; // on side 1, world space; lane w 0
    Vector4 point2; // on side 2, world space; lane w the writer's per-point word (a bit pattern)
    Vector4 normal; // unit, from side 2 toward side 1; (point1 − point2)·normal < 0 overlaps
    uint16_t tag1First;
    uint16_t tag1Second;
    uint16_t subIndexFirst; // triangle index, hull word, or 0 / 0xFFFF
    uint16_t subIndexSecond;
    uint16_t tag2First;
    uint16_t tag2Second;
    uint8_t kindFirst;
    uint8_t kindSecond;
    uint8_t reserved;
    uint8_t flag; // the writer's edge flag in summaries and unchecked points

    // Points and normal 0, the six 16-bit fields 0xFFFF, both kinds 0xFF, the last two bytes 0.
    void Reset();
    // Exchanges the two sides: x, y, z of the points (each lane w stays), the three 16-bit pairs
    // and the kinds; the normal times −1 in all four lanes. Twice gives back the same bytes.
    void Flip();

    // Lane-preserving setters: x, y, z from v, lane w as it was; or lane w only, bit for bit.
    void SetPoint1(const Vector4& v);
    void SetPoint2(const Vector4& v);
    void SetPointWord(uint32_t word);
    void SetNormal(const Vector4& v) { normal = v; }

    uint16_t SetTag1First(uint16_t v) { return tag1First = v; }
    uint16_t SetTag1Second(uint16_t v) { return tag1Second = v; }
    uint16_t SetSubIndexFirst(uint16_t v) { return subIndexFirst = v; }
    uint16_t SetSubIndexSecond(uint16_t v) { return subIndexSecond = v; }
    uint16_t SetTag2First(uint16_t v) { return tag2First = v; }
    uint16_t SetTag2Second(uint16_t v) { return tag2Second = v; }
    uint8_t SetKindFirst(uint8_t v) { return kindFirst = v; }
    uint8_t SetKindSecond(uint8_t v) { return kindSecond = v; }
    uint8_t SetFlag(uint8_t v) { return flag = v; }

    // Sign-extended: 0xFFFF reads −1.
    int32_t GetSubIndexFirst() const { return static_cast<int16_t>(subIndexFirst); }
    int32_t GetSubIndexSecond() const { return static_cast<int16_t>(subIndexSecond); }
    uint8_t GetKindFirst() const { return kindFirst; }
    uint8_t GetKindSecond() const { return kindSecond; }

    // All 64 bytes of other into this record; returns other.
    const ContactPoint* CopyFrom(const ContactPoint& other);
};
static_assert(sizeof(ContactPoint) == 64 && alignof(ContactPoint) == 16);
static_assert(offsetof(ContactPoint, point1) == 0 && offsetof(ContactPoint, point2) == 16 &&
              offsetof(ContactPoint, normal) == 32 && offsetof(ContactPoint, tag1First) == 48 &&
              offsetof(ContactPoint, tag1Second) == 50 && offsetof(ContactPoint, subIndexFirst) == 52 &&
              offsetof(ContactPoint, subIndexSecond) == 54 && offsetof(ContactPoint, tag2First) == 56 &&
              offsetof(ContactPoint, tag2Second) == 58 && offsetof(ContactPoint, kindFirst) == 60 &&
              offsetof(ContactPoint, kindSecond) == 61 && offsetof(ContactPoint, reserved) == 62 &&
              offsetof(ContactPoint, flag) == 63);

// The physics lists' name for the same record: body, sub id, owner slot and shape type there are
// tag1, sub-index, tag2 and kind here.
using ContactRecord = ContactPoint;
} // namespace ko::collision
