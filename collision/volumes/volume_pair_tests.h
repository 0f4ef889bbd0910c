#pragma once
#include <cstdint>

#include "collision/volumes/collision_volume.h"

// The separating-axis machinery behind the pair table. Every routine keeps the pair contract:
// the signed separation of the two cores in all four lanes of out (negative: overlap), the unit
// normal from the first primitive toward the second in contact[0], radii left to the caller.

// At most fifteen axes: six face axes and nine edge products.
constexpr uint32_t kMaxCandidateAxes = 15;
// The cylinder's largest set (against a box) has sixteen.
constexpr uint32_t kMaxCylinderAxes = 16;

// Face axes (last valid first, P then Q), edge products, then the fallbacks; returns the pointer
// just past the last axis written, or null when none was.
Vector4* BuildCandidateAxes(Vector4* axes, const CollisionPrimitive* first, const CollisionPrimitive* second);

// Projects both cores onto the axes and keeps the axis of greatest separation: per axis
// d1 = Pmin - Qmax, d2 = Qmin - Pmax, d2 unless d1 is strictly larger (then reversed); only a
// strictly greater separation replaces the kept axis, so ties and NaN keep the earlier one.
Vector4* SelectSeparatingAxis(const Vector4* axes, uint32_t count, Vector4* out, Vector4* contact,
                              const CollisionPrimitive* first, const CollisionPrimitive* second);

// The axis sets of the box pair tests (nine edge products normalised with one Newton step and
// no length test, so parallel edges give NaN axes that are never chosen).
void BoxBoxAxes(Vector4 axes[16], const CollisionPrimitive* first, const CollisionPrimitive* second);
void TriangleBoxAxes(Vector4 axes[13], const CollisionPrimitive* triangle, const CollisionPrimitive* box);

// Row i, column j = axes[i] . vectors[j]; row 3 is zero.
Matrix44 FrameDotMatrix(const Vector4 axes[3], const Vector4 vectors[4]);
// Per lane the larger of second.min - first.max and first.min - second.max along the axis (cores
// only); *reversedMask is all ones where the second lies on the negative side.
Vector4 PrimitiveAxisSeparation(const CollisionPrimitive* first, const CollisionPrimitive* second,
                                const Vector4& axis, uint32_t* reversedMask);

// ---- the cylinder test ----

// A circle: centre, unit normal, radius.
struct Rim
{
    Vector4 centre;
    Vector4 normal;
    float radius;
};

uint32_t BuildCylinderAxes(Vector4* axes, const CollisionPrimitive* cylinder, const CollisionPrimitive* other);
Vector4* PickCylinderSeparation(uint32_t count, const Vector4* axes, Vector4* out, Vector4* contact,
                                const CollisionPrimitive* cylinder, const CollisionPrimitive* other);
// The segment base + (t0 + h) dir to base + (t0 - h) dir against a rim.
void AddSegmentRimAxis(const Vector4& rimCentre, const Vector4& rimNormal, float rimRadius, const Vector4& base,
                       const Vector4& direction, float t0, float h, Vector4* axes, uint32_t& count);
void AddRimRimAxes(const CollisionPrimitive* a, const CollisionPrimitive* b, Vector4* axes, uint32_t& count);
// Always appends one axis between the cylinder axis line (p, e) and the edge c + s a,
// s in [t0 - h, t0 + h].
void AddEdgeAxis(const Vector4& p, const Vector4& e, const Vector4& c, const Vector4& a, float t0, float h,
                 Vector4* axes, uint32_t& count);
Vector4 SegmentRimAxis(const Rim& rim, const Vector4& p0, const Vector4& p1);
bool RimRimAxis(const Rim& first, const Rim& second, const Vector4& initial, Vector4* axis);
// The rim point nearest p.
Vector4 NearestRimPoint(const Rim& rim, const Vector4& p);
// centre + radius unit(v - (v . normal) normal): the rim point toward a direction.
Vector4 RimPointToward(const Rim& rim, const Vector4& v);
// Exchanges two vectors.
inline void SwapVectors(Vector4& a, Vector4& b)
{
    const Vector4 t = a;
    a = b;
    b = t;
}
// Stores two words into a two-word record.
inline void StoreWordPair(uint32_t* record, uint32_t first, uint32_t second)
{
    record[0] = first;
    record[1] = second;
}
// (d x (p1 - p3)) . (p2 - p3) in all four lanes.
Vector4 OrientationProduct(const Vector4& p1, const Vector4& p2, const Vector4& p3, const Vector4& d);
// unit(p2 - p1), or unit(d2 x (d1 x (p1 - p3))) when p1 and p2 (nearly) coincide.
Vector4 SafeDirection(const Vector4& p1, const Vector4& p2, const Vector4& p3, const Vector4& d1,
                      const Vector4& d2);
