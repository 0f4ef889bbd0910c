#pragma once
// The small four-lane building blocks of the scene collision kernels that the vector and plane
// operations do not already give: lane permutations and blends, splats, packed-integer
// conversions, reciprocal-square-root refinement steps, a structure-of-arrays transpose, and
// accessors of records whose first members are vectors. Pure functions (the setters write the
// record they are handed); any thread.
#include <cstdint>
#include <cstring>

#include "collision/primitives/collision_constants.h"
#include "collision/primitives/vector_operations.h"
#include "core/math/vpu.h"
#include "core/math/vector.h"

namespace ko::collision::KernelLanes
{
using KoMathVPU::Vector4;

namespace Detail
{
inline __m128 Load(const Vector4* v) { return KoMathVPU::Load(*v); }
inline Vector4 Store(__m128 r)
{
    Vector4 out;
    KoMathVPU::Store(out, r);
    return out;
}
inline Vector4 StoreInt(__m128i r) { return Store(_mm_castsi128_ps(r)); }
} // namespace Detail

// ---- permutations ----
inline Vector4 PermuteXZYW(const Vector4* v) { const __m128 r = Detail::Load(v); return Detail::Store(_mm_shuffle_ps(r, r, _MM_SHUFFLE(3, 1, 2, 0))); }
inline Vector4 PermuteYZXW(const Vector4* v) { const __m128 r = Detail::Load(v); return Detail::Store(_mm_shuffle_ps(r, r, _MM_SHUFFLE(3, 0, 2, 1))); }
inline Vector4 PermuteYZWX(const Vector4* v) { const __m128 r = Detail::Load(v); return Detail::Store(_mm_shuffle_ps(r, r, _MM_SHUFFLE(0, 3, 2, 1))); }
inline Vector4 PermuteXYZW(const Vector4* v) { return Detail::Store(Detail::Load(v)); }
inline Vector4 PermuteWXYZ(const Vector4* v) { const __m128 r = Detail::Load(v); return Detail::Store(_mm_shuffle_ps(r, r, _MM_SHUFFLE(2, 1, 0, 3))); }
inline Vector4 PermuteZWXY(const Vector4* v) { const __m128 r = Detail::Load(v); return Detail::Store(_mm_shuffle_ps(r, r, _MM_SHUFFLE(1, 0, 3, 2))); }

// ---- blends: the first one, two or three lanes from b, the rest from a ----
inline Vector4 BlendFirstLane(const Vector4* a, const Vector4* b)
{
    return Detail::Store(_mm_move_ss(Detail::Load(a), Detail::Load(b)));
}
inline Vector4 BlendFirstTwoLanes(const Vector4* a, const Vector4* b)
{
    return Detail::Store(_mm_shuffle_ps(Detail::Load(b), Detail::Load(a), _MM_SHUFFLE(3, 2, 1, 0)));
}
inline Vector4 BlendFirstThreeLanes(const Vector4* a, const Vector4* b)
{
    // (b.z, b.z, a.w, a.w) gives the upper half; the lower half is b's own.
    const __m128 zw = _mm_shuffle_ps(Detail::Load(b), Detail::Load(a), _MM_SHUFFLE(3, 3, 2, 2));
    return Detail::Store(_mm_shuffle_ps(Detail::Load(b), zw, _MM_SHUFFLE(2, 0, 1, 0)));
}

// ---- splats ----
// x of a vector that may lie at any address.
inline Vector4 SplatXUnaligned(const void* address)
{
    float x;
    std::memcpy(&x, address, sizeof x);
    return Detail::Store(_mm_set1_ps(x));
}
// w of the first or the second vector of a record.
inline Vector4 SplatWOfFirst(const Vector4* record) { return Detail::Store(KoMathVPU::SplatW(Detail::Load(record))); }
inline Vector4 SplatWOfSecond(const Vector4* record) { return Detail::Store(KoMathVPU::SplatW(Detail::Load(record + 1))); }

// ---- packed integers ----
// Each 32-bit lane's top byte as a signed value.
inline Vector4 SignExtendTopBytes(const Vector4* v)
{
    return Detail::StoreInt(_mm_srai_epi32(_mm_castps_si128(Detail::Load(v)), 24));
}
// Each 32-bit lane read as a signed integer and converted to a float.
inline Vector4 IntegersToFloats(const Vector4* v)
{
    return Detail::Store(_mm_mul_ps(_mm_cvtepi32_ps(_mm_castps_si128(Detail::Load(v))), _mm_set1_ps(1.0f)));
}

// ---- masks ----
// All bits set in a lane where 0 <= v <= 1 (a NaN lane is clear).
inline Vector4 InUnitInterval(const Vector4* v) { return Detail::Store(Simd::UnitIntervalMask(Detail::Load(v))); }
inline void InUnitInterval(Vector4* out, const Vector4* v) { *out = InUnitInterval(v); }
// The 2^-23 constant in all four lanes.
inline void Epsilon(Vector4* out) { *out = GeometryEpsilon; }

// ---- transpose ----
// Four triples of structure-of-arrays rows: output k of a triple is (x.k, y.k, z.k, x.(k-1 mod 4));
// nothing reads the w lane.
inline void TransposeTriple(const Vector4* x, const Vector4* y, const Vector4* z, Vector4* out)
{
    const float* xs = &x->x;
    const float* ys = &y->x;
    const float* zs = &z->x;
    for (int k = 0; k < 4; ++k)
        out[k] = Vector4{xs[k], ys[k], zs[k], xs[(k + 3) & 3]};
}
inline void TransposeFour(const Vector4* x0, const Vector4* y0, const Vector4* z0, Vector4* out0,
                          const Vector4* x1, const Vector4* y1, const Vector4* z1, Vector4* out1,
                          const Vector4* x2, const Vector4* y2, const Vector4* z2, Vector4* out2,
                          const Vector4* x3, const Vector4* y3, const Vector4* z3, Vector4* out3)
{
    TransposeTriple(x0, y0, z0, out0);
    TransposeTriple(x1, y1, z1, out1);
    TransposeTriple(x2, y2, z2, out2);
    TransposeTriple(x3, y3, z3, out3);
}

// ---- 1/sqrt(x) refinement ----
// One Newton step on the estimate y: y + 0.5 y (1 - x y^2).
inline Vector4 Refine(const Vector4* x, const Vector4* y)
{
    return Detail::Store(ko::math::vpu::NewtonStep(Detail::Load(y), Detail::Load(x)));
}
inline void RefineThree(const Vector4* x1, const Vector4* y1, Vector4* out1, const Vector4* x2, const Vector4* y2,
                        Vector4* out2, const Vector4* x3, const Vector4* y3, Vector4* out3)
{
    *out1 = Refine(x1, y1);
    *out2 = Refine(x2, y2);
    *out3 = Refine(x3, y3);
}
// The hardware estimate refined once.
inline Vector4 ReciprocalSqrt(const Vector4* x)
{
    const Vector4 estimate = Detail::Store(_mm_rsqrt_ps(Detail::Load(x)));
    return Refine(x, &estimate);
}
inline void ReciprocalSqrtThree(const Vector4* x1, Vector4* out1, const Vector4* x2, Vector4* out2, const Vector4* x3,
                                Vector4* out3)
{
    *out1 = ReciprocalSqrt(x1);
    *out2 = ReciprocalSqrt(x2);
    *out3 = ReciprocalSqrt(x3);
}

// ---- records whose first two members are vectors ----
inline const Vector4& SetFirst(Vector4* record, const Vector4& v)
{
    record[0] = v;
    return v;
}
inline const Vector4& SetSecond(Vector4* record, const Vector4& v)
{
    record[1] = v;
    return v;
}
inline void GetFirst(const Vector4* record, Vector4* out) { *out = record[0]; }
// The first vector of a record at any address.
inline void GetFirstUnaligned(const void* record, Vector4* out) { std::memcpy(out, record, sizeof *out); }
inline void GetSecond(const Vector4* record, Vector4* out) { *out = record[1]; }
// Stores v as vector i and answers its byte offset.
inline uint32_t SetElement(Vector4* record, uint32_t i, const Vector4& v)
{
    record[i] = v;
    return 16u * i;
}
inline uint32_t FirstWord(const void* record)
{
    uint32_t w;
    std::memcpy(&w, record, sizeof w);
    return w;
}
// Construction leaves what the record holds.
inline Vector4* Construct(Vector4* record) { return record; }
inline void* Construct(void* record) { return record; }
} // namespace ko::collision::KernelLanes
