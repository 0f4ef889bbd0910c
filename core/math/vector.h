#pragma once
// The shared four-lane maths types. Every vector is one 16-byte SIMD register, stored x first;
// matrices are four such rows with rows 0..2 the basis (right, up, forward) and row 3 the
// translation, and points are row vectors: p' = p.x*row0 + p.y*row1 + p.z*row2 + row3.
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <emmintrin.h>
#include <xmmintrin.h>

namespace KoMathVPU
{
struct Vector2
{
    float x, y;
};

// A Vector3 is the same register as a Vector4; lane w is carried along but means nothing.
struct alignas(16) Vector3
{
    float x, y, z, w;
};

struct alignas(16) Vector4
{
    float x, y, z, w;
};

struct alignas(16) Matrix44
{
    Vector4 rows[4];
};

// Three rows: a rotation or a basis without a translation.
struct alignas(16) Matrix33
{
    Vector4 rows[3];
};

// Same layout as Matrix44; its fourth column is fixed at (0, 0, 0, 1).
struct alignas(16) Matrix44Affine
{
    Vector4 rows[4];
};

// Rotation quaternion (x, y, z, w) with w the scalar part, followed by the translation.
struct alignas(16) Transform
{
    Vector4 rotation;
    Vector4 translation;
};

static_assert(sizeof(Vector2) == 8);
static_assert(sizeof(Vector3) == 16 && alignof(Vector3) == 16);
static_assert(sizeof(Vector4) == 16 && alignof(Vector4) == 16);
static_assert(sizeof(Matrix44) == 64 && alignof(Matrix44) == 16);
static_assert(sizeof(Matrix33) == 48 && alignof(Matrix33) == 16);
static_assert(sizeof(Matrix44Affine) == 64 && alignof(Matrix44Affine) == 16);
static_assert(sizeof(Transform) == 32 && alignof(Transform) == 16);

// Register traffic. Everything below works on whole registers.
inline __m128 Load(const Vector4& v) { return _mm_load_ps(&v.x); }
inline __m128 Load(const Vector3& v) { return _mm_load_ps(&v.x); }
inline Vector4 ToVector4(__m128 r)
{
    Vector4 v;
    _mm_store_ps(&v.x, r);
    return v;
}
inline void Store(Vector4& out, __m128 r) { _mm_store_ps(&out.x, r); }

// ---- constructors -------------------------------------------------------------------------

// Four raw 32-bit lane values: floats, or integers when a bit pattern is wanted. Integers are
// stored as their bits, not converted: Vector4Set(0, 0, 0, 1) is not (0, 0, 0, 1.0f).
template <class T> inline Vector4 Vector4Set(T x, T y, T z, T w)
{
    static_assert(sizeof(T) == 4, "lanes are 32 bits wide");
    return ToVector4(_mm_castsi128_ps(_mm_set_epi32(std::bit_cast<int32_t>(w), std::bit_cast<int32_t>(z),
                                                    std::bit_cast<int32_t>(y), std::bit_cast<int32_t>(x))));
}

template <class T> inline Vector4 Vector4Splat(T value)
{
    static_assert(sizeof(T) == 4, "lanes are 32 bits wide");
    return ToVector4(_mm_castsi128_ps(_mm_set1_epi32(std::bit_cast<int32_t>(value))));
}

// A byte shuffle mask built from sixteen byte values, in memory order.
inline Vector4 Vector4ByteMask(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3, uint8_t b4, uint8_t b5,
                               uint8_t b6, uint8_t b7, uint8_t b8, uint8_t b9, uint8_t b10, uint8_t b11,
                               uint8_t b12, uint8_t b13, uint8_t b14, uint8_t b15)
{
    const uint8_t bytes[16] = {b0, b1, b2, b3, b4, b5, b6, b7, b8, b9, b10, b11, b12, b13, b14, b15};
    Vector4 v;
    std::memcpy(&v, bytes, 16);
    return v;
}

// A mask that moves whole lanes: lane i takes source lane l_i. Source lanes 0..3 are the first
// input vector, 4..7 the second; each byte is masked with 31 so it stays inside the 32 bytes.
inline Vector4 MakeLanePermuteMask(uint32_t l0, uint32_t l1, uint32_t l2, uint32_t l3)
{
    const uint32_t lanes[4] = {l0, l1, l2, l3};
    uint8_t bytes[16];
    for (int i = 0; i < 4; ++i)
        for (uint32_t k = 0; k < 4; ++k)
            bytes[i * 4 + k] = static_cast<uint8_t>((4 * lanes[i] + k) & 31);
    Vector4 v;
    std::memcpy(&v, bytes, 16);
    return v;
}

// Applies such a mask: each result byte is byte (mask & 31) of the 32 bytes a, b.
inline Vector4 Vector4Permute(const Vector4& a, const Vector4& b, const Vector4& mask)
{
    uint8_t src[32], m[16], out[16];
    std::memcpy(src, &a, 16);
    std::memcpy(src + 16, &b, 16);
    std::memcpy(m, &mask, 16);
    for (int i = 0; i < 16; ++i)
        out[i] = src[m[i] & 31];
    Vector4 v;
    std::memcpy(&v, out, 16);
    return v;
}

inline Vector4 Vector4SetXYZ(const Vector4& v, float x, float y, float z) { return Vector4{x, y, z, v.w}; }
inline Vector4 Vector4ClearXYZ(const Vector4& v) { return Vector4{0.0f, 0.0f, 0.0f, v.w}; }

inline void QuaternionIdentity(Vector4& out) { out = Vector4{0.0f, 0.0f, 0.0f, 1.0f}; }
inline void TransformIdentity(Transform& out)
{
    QuaternionIdentity(out.rotation);
    out.translation = Vector4{0.0f, 0.0f, 0.0f, 0.0f};
}

// Zeroes three consecutive vectors (48 bytes).
inline void Vector4ClearTriple(Vector4* out)
{
    const __m128 z = _mm_setzero_ps();
    Store(out[0], z);
    Store(out[1], z);
    Store(out[2], z);
}

// ---- per-lane arithmetic ------------------------------------------------------------------

inline Vector4& Vector4Multiply(Vector4& out, const Vector4& a, const Vector4& b)
{
    Store(out, _mm_mul_ps(Load(a), Load(b)));
    return out;
}

inline Vector4& Vector4Divide(Vector4& out, const Vector4& a, const Vector4& b)
{
    Store(out, _mm_div_ps(Load(a), Load(b)));
    return out;
}

// Cosine in extended precision, rounded once to single.
inline float CosF(float angle) { return static_cast<float>(std::cos(static_cast<long double>(angle))); }

// ---- register helpers shared by the maths units -------------------------------------------

// Sum of lanes x, y, z of a*b in all four lanes.
inline __m128 Dot3(__m128 a, __m128 b)
{
    __m128 m = _mm_mul_ps(a, b);
    __m128 y = _mm_shuffle_ps(m, m, _MM_SHUFFLE(1, 1, 1, 1));
    __m128 z = _mm_shuffle_ps(m, m, _MM_SHUFFLE(2, 2, 2, 2));
    __m128 x = _mm_shuffle_ps(m, m, _MM_SHUFFLE(0, 0, 0, 0));
    return _mm_add_ps(_mm_add_ps(x, y), z);
}

// Sum of all four lanes of a*b in all four lanes.
inline __m128 Dot4(__m128 a, __m128 b)
{
    __m128 m = _mm_mul_ps(a, b);
    __m128 s = _mm_add_ps(m, _mm_shuffle_ps(m, m, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm_add_ps(s, _mm_shuffle_ps(s, s, _MM_SHUFFLE(1, 0, 3, 2)));
}

// (a.y*b.z - a.z*b.y, a.z*b.x - a.x*b.z, a.x*b.y - a.y*b.x, 0)
inline __m128 Cross3(__m128 a, __m128 b)
{
    __m128 a_yzx = _mm_shuffle_ps(a, a, _MM_SHUFFLE(3, 0, 2, 1));
    __m128 b_yzx = _mm_shuffle_ps(b, b, _MM_SHUFFLE(3, 0, 2, 1));
    __m128 c = _mm_sub_ps(_mm_mul_ps(a, b_yzx), _mm_mul_ps(a_yzx, b));
    c = _mm_shuffle_ps(c, c, _MM_SHUFFLE(3, 0, 2, 1));
    // Lane w came out as a.w*b.w - a.w*b.w; force a clean zero even for inf/NaN there.
    return _mm_and_ps(c, _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1)));
}

// Hardware reciprocal estimate refined by two Newton steps: r = r*(2 - m*r), twice.
inline __m128 ReciprocalRefined(__m128 m)
{
    const __m128 two = _mm_set1_ps(2.0f);
    __m128 r = _mm_rcp_ps(m);
    r = _mm_mul_ps(r, _mm_sub_ps(two, _mm_mul_ps(m, r)));
    r = _mm_mul_ps(r, _mm_sub_ps(two, _mm_mul_ps(m, r)));
    return r;
}

// Reciprocal square-root estimate refined by two Newton steps: y = y + 0.5*y*(1 - x*y*y), twice.
inline __m128 ReciprocalSqrtRefined(__m128 x)
{
    const __m128 half = _mm_set1_ps(0.5f);
    const __m128 one = _mm_set1_ps(1.0f);
    __m128 y = _mm_rsqrt_ps(x);
    y = _mm_add_ps(y, _mm_mul_ps(_mm_mul_ps(half, y), _mm_sub_ps(one, _mm_mul_ps(x, _mm_mul_ps(y, y)))));
    y = _mm_add_ps(y, _mm_mul_ps(_mm_mul_ps(half, y), _mm_sub_ps(one, _mm_mul_ps(x, _mm_mul_ps(y, y)))));
    return y;
}

// The same estimate refined by one Newton step only.
inline __m128 ReciprocalSqrtRefinedOnce(__m128 x)
{
    const __m128 half = _mm_set1_ps(0.5f);
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 y = _mm_rsqrt_ps(x);
    return _mm_add_ps(y, _mm_mul_ps(_mm_mul_ps(half, y), _mm_sub_ps(one, _mm_mul_ps(x, _mm_mul_ps(y, y)))));
}

inline __m128 SplatX(__m128 v) { return _mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 0, 0, 0)); }
inline __m128 SplatY(__m128 v) { return _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 1, 1, 1)); }
inline __m128 SplatZ(__m128 v) { return _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 2, 2, 2)); }
inline __m128 SplatW(__m128 v) { return _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 3, 3, 3)); }

// Single-precision epsilon 2^-23, the threshold the quaternion and shake code compare against.
constexpr float kEpsilon = 1.1920929e-7f;
} // namespace KoMathVPU

// The camera and vehicle code name the same types through ko::math::vpu.
namespace ko::math::vpu
{
using KoMathVPU::Matrix33;
using KoMathVPU::Matrix44;
using KoMathVPU::Matrix44Affine;
using KoMathVPU::Transform;
using KoMathVPU::Vector2;
using KoMathVPU::Vector3;
using KoMathVPU::Vector4;
} // namespace ko::math::vpu
