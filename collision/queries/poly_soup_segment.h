#pragma once
// One segment against every polygon of one poly soup: any hit, the first hit along the segment,
// or every hit. Each question comes as a twin over the front-face and the two-sided
// segment-triangle test. The kernels keep their state on the stack (the decoded vertices, 4 KB),
// so they run in jobs.
#include <cstddef>
#include <cstdint>

#include "collision/primitives/poly_soup_list.h"

// One hit triangle, copied whole by the batch queries.
struct alignas(16) BatchHit
{
    Vector4 a, b, c;             // the triangle's vertices in tested order
    Vector4 normal;              // normalise((b - a) x (c - b)), two Newton steps
    Vector4 point;               // p0 + (p1 - p0) time
    Vector4 time;                // in all four lanes; 2.0 when nothing was hit
    alignas(16) uint32_t tag[4]; // the polygon's tag in all four lanes

    // The whole record, as the closest-hit queries keep their best one.
    static void Copy(BatchHit* destination, const BatchHit* source) { *destination = *source; }
};
static_assert(sizeof(BatchHit) == 112);
static_assert(offsetof(BatchHit, a) == 0 && offsetof(BatchHit, b) == 16 && offsetof(BatchHit, c) == 32 &&
              offsetof(BatchHit, normal) == 48 && offsetof(BatchHit, point) == 64 &&
              offsetof(BatchHit, time) == 80 && offsetof(BatchHit, tag) == 96);

struct PolySoupSegment
{
    // All ones in the mask as soon as one triangle is hit, else zero; returns the mask.
    static Vector4& AnyHitBothSides(Vector4& outMask, const PolySoup& soup, const Vector4& p0,
                                    const Vector4& p1);
    static Vector4& AnyHitFrontFaces(Vector4& outMask, const PolySoup& soup, const Vector4& p0,
                                     const Vector4& p1);
    // The hit of smallest time (a later equal time wins) into outHit, and the mask all ones when
    // that time is at most 1.0. Without a hit, outHit's time is 2.0 and nothing else means much.
    static Vector4& ClosestHitFrontFaces(Vector4& outMask, const PolySoup& soup, const Vector4& p0,
                                         const Vector4& p1, BatchHit& outHit);
    static Vector4& ClosestHitBothSides(Vector4& outMask, const PolySoup& soup, const Vector4& p0,
                                        const Vector4& p1, BatchHit& outHit);
    // One record per hit triangle in walk order, at most `room` of them; returns how many.
    static int32_t AllHitsFrontFaces(const PolySoup& soup, const Vector4& p0, const Vector4& p1,
                                     BatchHit* outHits, int32_t room);
    static int32_t AllHitsBothSides(const PolySoup& soup, const Vector4& p0, const Vector4& p1,
                                    BatchHit* outHits, int32_t room);
};
