#pragma once
// The four-wide triangle batch: the record the poly-soup sphere gathers write and the contact
// kernels, the triangle cache and the narrow phase's mesh tests read, and its one-triangle
// accessor. Header-only, so the pair tests read batches without linking the scene queries.
#include <cassert>
#include <cstddef>
#include <cstdint>

#include "collision/primitives/vector_operations.h"

namespace ko::collision
{
// One triangle of a batch as the pair tests take it.
struct alignas(16) BatchTriangle
{
    Vector4 v0, v1, v2;  // x, y, z; lane w a copy of z
    Vector4 normal;      // unit (v1 − v0) × (v2 − v1), lane w 0
    float edgeValues[3]; // edges v0–v1, v1–v2, v2–v0
    uint32_t word;       // the triangle's word
};
static_assert(sizeof(BatchTriangle) == 80);

// Fourteen rows of four lanes (224 bytes); lane i describes triangle i.
struct alignas(16) TriangleBatch4
{
    Vector4 coordinates[9]; // rows 0-8: v0 x, y, z, v1 x, y, z, v2 x, y, z
    // Row 9, the lane mask: all bits set for a triangle that is present, zero (0.0 read as a
    // float) for an empty lane.
    Vector4 presence;
    alignas(16) uint32_t words[4]; // row 10: each triangle's tag word
    // Rows 11-13: per-edge limits of v0–v1, v1–v2, v2–v0, the lowest cosine allowed between a
    // contact normal and the face normal beyond that edge.
    Vector4 edgeValues[3];

    // Triangle `lane` (0 to 3) into out; returns its word. Nothing is checked: a degenerate
    // triangle gets a normal that is not a number, and an empty lane is read like any other.
    uint32_t GetTriangle(int32_t lane, BatchTriangle& out) const
    {
        assert(lane >= 0 && lane < 4);
        const float* c[9];
        for (int i = 0; i < 9; ++i)
            c[i] = &coordinates[i].x + lane;
        out.v0 = Vector4{*c[0], *c[1], *c[2], *c[2]};
        out.v1 = Vector4{*c[3], *c[4], *c[5], *c[5]};
        out.v2 = Vector4{*c[6], *c[7], *c[8], *c[8]};
        const __m128 v0 = Simd::Load(out.v0);
        const __m128 v1 = Simd::Load(out.v1);
        const __m128 v2 = Simd::Load(out.v2);
        const __m128 n = Simd::Cross3(_mm_sub_ps(v1, v0), _mm_sub_ps(v2, v1));
        Simd::Store(out.normal, _mm_mul_ps(n, KoMathVPU::ReciprocalSqrtRefined(Simd::Dot3(n, n))));
        out.edgeValues[0] = (&edgeValues[0].x)[lane];
        out.edgeValues[1] = (&edgeValues[1].x)[lane];
        out.edgeValues[2] = (&edgeValues[2].x)[lane];
        out.word = words[lane];
        return out.word;
    }
};
static_assert(sizeof(TriangleBatch4) == 224 && alignof(TriangleBatch4) == 16);
static_assert(offsetof(TriangleBatch4, coordinates) == 0 && offsetof(TriangleBatch4, presence) == 144 &&
              offsetof(TriangleBatch4, words) == 160 && offsetof(TriangleBatch4, edgeValues) == 176 &&
              offsetof(TriangleBatch4, edgeValues[1]) == 192 &&
              offsetof(TriangleBatch4, edgeValues[2]) == 208);
} // namespace ko::collision
