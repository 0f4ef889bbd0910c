#pragma once
// Box features named by small integers: a corner by three sign bits (bit 0 +x, bit 1 +y, bit 2
// +z), an edge by its two corners (first | second << 3), up to three corners by one packed word.
// The walking routines keep these in registers and look geometry up only when they need it.
#include <cstdint>

namespace ko::collision
{
// The 12 edges: x edges 0-1, 2-3, 4-5, 6-7; y edges 0-2, 1-3, 4-6, 5-7; z edges 0-4, 1-5, 2-6,
// 3-7.
inline constexpr uint32_t kBoxEdgeCorners[12] = {8, 26, 44, 62, 16, 25, 52, 61, 32, 41, 50, 59};

// v with bits 0 and 1 cleared when both are set: on 0 to 3 it maps 3 to 0, so it turns i + 1
// into (i + 1) mod 3.
constexpr uint32_t ClearLowBitPair(uint32_t v)
{
    return (v & 3) == 3 ? v & ~3u : v;
}

// 1, 2, 4 to 0, 1, 2 (0 gives 2 and 3 gives 0: callers pass one bit).
constexpr uint32_t AxisIndexOfBit(uint32_t mask)
{
    return (~((mask >> 1) | mask) & 1) + (~mask & 1);
}

constexpr bool BoxCornersShareFirst(uint32_t a, uint32_t b)
{
    return ((a ^ b) & 7) == 0;
}

inline void BoxCornerOfCode(uint32_t& out, uint32_t code, uint32_t)
{
    out = code & 7;
}

// Feature counts for the drivers that run over a shape's vertices or edges.
inline void WriteFeatureCountPoint(uint32_t& out)
{
    out = 1;
}
inline void WriteFeatureCountTriangle(uint32_t& out)
{
    out = 3;
}
inline void WriteFeatureCountBoxCorners(uint32_t& out)
{
    out = 8;
}
inline void WriteFeatureCountBoxEdges(uint32_t& out)
{
    out = 12;
}
// The count of a shape with no features of the kind asked for.
inline void WriteIndexZero(uint32_t& out)
{
    out = 0;
}

// Up to three corners: corner 0 in bits 0-2, corner 1 in 3-5, corner 2 in 6-8. How many are valid
// is the user's to keep; bits above 8 belong to the user too and the setters leave them alone.
struct BoxCornerSet
{
    uint32_t word;

    uint32_t GetCorner0() const { return word & 7; }
    uint32_t GetCorner1() const { return (word >> 3) & 7; }
    uint32_t GetCorner2() const { return (word >> 6) & 7; }
    // The value is not masked: callers pass 0 to 7.
    void SetCorner1(uint32_t value) { word = (word & ~0x38u) | (value << 3); }
    void SetCorner2(uint32_t value) { word = (word & ~0x1C0u) | (value << 6); }
    // For an edge, the one-bit mask of its axis.
    uint32_t DifferingAxes() const { return (GetCorner0() ^ GetCorner1()) & 7; }
    // The axes on which all three corners agree: a face's axis for three corners of it.
    uint32_t CommonAxes() const
    {
        const uint32_t c0 = GetCorner0(), c1 = GetCorner1(), c2 = GetCorner2();
        return ~((c2 ^ c1) | (c2 ^ c0) | (c1 ^ c0)) & 7;
    }
};

// A corner, edge or face of a box named by the axes its corners agree on (fixedMask: 1 x, 2 y,
// 4 z) and the side of each of those axes it lies on (signBits, set for the + side). A corner fixes
// all three axes, an edge two, a face one.
struct BoxFeatureCode
{
    uint32_t reserved; // always 0
    uint32_t signBits;
    uint32_t fixedMask;

    // From the corners of a corner set: extraCorners 1 reads an edge (corners 0 and 1), 2 a face
    // (corners 0 to 2), anything else corner 0 alone.
    void Init(uint32_t corners, uint32_t extraCorners)
    {
        const BoxCornerSet set = {corners};
        reserved = 0;
        if (extraCorners == 1)
            fixedMask = ~(set.GetCorner0() ^ set.GetCorner1()) & 7;
        else if (extraCorners == 2)
            fixedMask = set.CommonAxes();
        else
            fixedMask = 7;
        signBits = fixedMask & set.GetCorner0();
    }
};

inline void MakeBoxFeatureCode(BoxFeatureCode& out, uint32_t corners, uint32_t extraCorners)
{
    out.Init(corners, extraCorners);
}

struct BoxEdgeCursor
{
    uint32_t edge; // 0 to 11

    void GetEdgeCode(uint32_t& out) const { out = kBoxEdgeCorners[edge]; }
};

// Runs through the corners of a face (one axis fixed) or an edge (two fixed): the current corner
// is free | fixed, and a step counts through the free axes only.
struct BoxFaceCornerCursor
{
    uint32_t freeBits;
    uint32_t fixedBits;
    uint32_t fixedMask;

    uint32_t Corner() const { return freeBits | fixedBits; }
    void Step() { freeBits = ((freeBits | fixedMask) + 1) & ~fixedMask & 7; }
    bool NotFinished() const { return freeBits != 0; }
};
} // namespace ko::collision
