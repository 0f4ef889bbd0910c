#pragma once
// Small four-lane operations: lane gathers, single-lane comparisons, minimum-lane selectors, sign
// flips, a three-way minimum, an arbitrary perpendicular, per-lane splat products, accessors of
// shape views and a bit-set test.
#include <cstdint>
#include <span>

#include "collision/primitives/vector_operations.h"
#include "physics/physics_shape.h"

namespace ko::collision
{
// Gathers.
Vector4 GatherZXY(const Vector4& a, const Vector4& b, const Vector4& c); // (a.z, b.x, c.y, c.x)
Vector4 GatherYZX(const Vector4& a, const Vector4& b, const Vector4& c); // (a.y, b.z, c.x, c.x)
Vector4 GatherW3(const Vector4& a, const Vector4& b, const Vector4& c);  // (a.w, b.w, c.w, c.x)
Vector4 GatherX4(const Vector4& a, const Vector4& b, const Vector4& c, const Vector4& d);
Vector4 GatherY4(const Vector4& a, const Vector4& b, const Vector4& c, const Vector4& d);

// b.x ≥ the named lane of a; false when unordered.
bool IsAtLeastX(const Vector4& a, const Vector4& b);
bool IsAtLeastY(const Vector4& a, const Vector4& b);
bool IsAtLeastZ(const Vector4& a, const Vector4& b);
bool IsAtLeastW(const Vector4& a, const Vector4& b);

Vector4& NegateXZ(Vector4& out, const Vector4& v); // (−x, y, −z, w)
Vector4& NegateXY(Vector4& out, const Vector4& v); // (−x, −y, z, w)
// min(min(a, b), c).
Vector4& Min3(Vector4& out, const Vector4& a, const Vector4& b, const Vector4& c);
// v × h, h = (0, 1, 0) when |v.y| < |v.x|, else (1, 0, 0); lane w 0; not normalised.
Vector4& AnyPerpendicular(Vector4& out, const Vector4& v);
// (m, y < z, m, m), m = (x < y) and (x < z); SelectByMinMask3 then spreads a.x when m.x, else a.y
// when m.y, else a.z: the value of a at v's smallest lane, the later lane on ties.
Vector4& MinLaneMask3(Vector4& out, const Vector4& v);
Vector4& SelectByMinMask3(Vector4& out, const Vector4& m, const Vector4& a);
// (p < q, x < y, z < w, z < w), p = min-by-compare of x, y and q of z, w; SelectByMinMask4 spreads
// (m.y ? a.x : a.y) when m.x, else (m.z ? a.z : a.w).
Vector4& MinLaneMask4(Vector4& out, const Vector4& v);
Vector4& SelectByMinMask4(Vector4& out, const Vector4& m, const Vector4& a);

// splat(a.<lane>)·b.
Vector4& SplatLaneMulX(Vector4& out, const Vector4& a, const Vector4& b);
Vector4& SplatLaneMulY(Vector4& out, const Vector4& a, const Vector4& b);
Vector4& SplatLaneMulZ(Vector4& out, const Vector4& a, const Vector4& b);
Vector4& SplatLaneMulW(Vector4& out, const Vector4& a, const Vector4& b);
// splat(a.x) − splat(b.y).
Vector4& SplatDiffXY(Vector4& out, const Vector4& a, const Vector4& b);
// splat(z) of **pointer.
Vector4& SplatZOfPointee(Vector4& out, const Vector4* const* pointer);

// A view's fifth row read as a box's rounding radius (lane w, spread), and as a cylinder's local
// bounds: out[0] = (−r, −r, −h, −h), out[1] = (r, r, h, h) with r, h its lanes x and y.
Vector4& RoundingRadiusSplat(const ShapeInstance& view, Vector4& out);
Vector4* CylinderLocalBounds(const ShapeInstance& view, Vector4 (&out)[2]);
// Lane w of the ninth row, spread.
Vector4& NinthRowWSplat(const Vector4 (&rows)[9], Vector4& out);

void NoOperation();

// Bit i of a set stored in 64-bit words; false for an index outside the words, and for any bit of
// a word that is 0.
bool BitSet64Test(std::span<const std::uint64_t> words, std::int64_t i);
} // namespace ko::collision
