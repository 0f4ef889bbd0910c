/*
 * Provides two kinds of procedural motion: lattice noise in one and three dimensions, and a
 * rotation read from a sampled shake curve. Both noise functions split a coordinate with
 * NoiseFloor into a cell and a fraction, hash the cell's corners and blend between them. The shake
 * path turns time into two neighbouring sample indices, scales and completes both quaternions, and
 * interpolates between them. The permutation table and the curve are built on first use and only
 * read afterwards.
 */
#include "core/math/noise.h"

#include <cmath>

namespace KoMathVPU
{
namespace
{
constexpr uint8_t kPermutation[256] = {
    151, 160, 137, 91,  90,  15,  131, 13,  201, 95,  96,  53,  194, 233, 7,   225, 140, 36,  103, 30,  69,  142,
    8,   99,  37,  240, 21,  10,  23,  190, 6,   148, 247, 120, 234, 75,  0,   26,  197, 62,  94,  252, 219, 203,
    117, 35,  11,  32,  57,  177, 33,  88,  237, 149, 56,  87,  174, 20,  125, 136, 171, 168, 68,  175, 74,  165,
    71,  134, 139, 48,  27,  166, 77,  146, 158, 231, 83,  111, 229, 122, 60,  211, 133, 230, 220, 105, 92,  41,
    55,  46,  245, 40,  244, 102, 143, 54,  65,  25,  63,  161, 1,   216, 80,  73,  209, 76,  132, 187, 208, 89,
    18,  169, 200, 196, 135, 130, 116, 188, 159, 86,  164, 100, 109, 198, 173, 186, 3,   64,  52,  217, 226, 250,
    124, 123, 5,   202, 38,  147, 118, 126, 255, 82,  85,  212, 207, 206, 59,  227, 47,  16,  58,  17,  182, 189,
    28,  42,  223, 183, 170, 213, 119, 248, 152, 2,   44,  154, 163, 70,  221, 153, 101, 155, 167, 43,  172, 9,
    129, 22,  39,  253, 19,  98,  108, 110, 79,  113, 224, 232, 178, 185, 112, 104, 218, 246, 97,  228, 251, 34,
    242, 193, 238, 210, 144, 12,  191, 179, 162, 241, 81,  51,  145, 235, 249, 14,  239, 107, 49,  192, 214, 31,
    181, 199, 106, 157, 184, 84,  204, 176, 115, 121, 50,  45,  127, 4,   150, 254, 138, 236, 205, 93,  222, 114,
    67,  29,  24,  72,  243, 141, 128, 195, 78,  66,  215, 61,  156, 180};

// The 256 entries twice over, so that chained lookups need no masking. An entry and a masked
// coordinate are at most 255 each, so their sum plus 1 is at most 511, the last index.
struct DoubledPermutation
{
    int32_t p[512];
    DoubledPermutation()
    {
        for (int i = 0; i < 512; ++i)
            p[i] = kPermutation[i & 255];
    }
};

constexpr float kPi = 3.14159265358979323846f;
constexpr float kTwoPi = 6.28318530717958647692f;
constexpr float kNearlyParallel = 0.9961947f; // cos 5 degrees

// Four sines at once: each angle reduced to one period, then the Taylor series of sin 2*pi*y
// summed to the nineteenth power.
__m128 Sine4(__m128 angle)
{
    const __m128 turns = _mm_mul_ps(angle, _mm_set1_ps(1.0f / kTwoPi));
    // Round to nearest (the processor's default mode) and take the remainder in [-0.5, 0.5].
    const __m128 whole = _mm_cvtepi32_ps(_mm_cvtps_epi32(turns));
    // Back to radians within [-pi, pi], where the series is accurate to float precision. An angle
    // of 7 is 1.114 turns; removing the whole turn leaves 0.114, or about 0.717 radians.
    const __m128 x = _mm_mul_ps(_mm_sub_ps(turns, whole), _mm_set1_ps(kTwoPi));
    const __m128 x2 = _mm_mul_ps(x, x);
    // Horner over x^2 with the coefficients (-1)^k / (2k+1)!, k = 9 down to 0.
    static const float kCoefficients[10] = {1.0f,
                                            -1.0f / 6.0f,
                                            1.0f / 120.0f,
                                            -1.0f / 5040.0f,
                                            1.0f / 362880.0f,
                                            -1.0f / 39916800.0f,
                                            1.0f / 6227020800.0f,
                                            -1.0f / 1307674368000.0f,
                                            1.0f / 355687428096000.0f,
                                            -1.0f / 121645100408832000.0f};
    __m128 sum = _mm_set1_ps(kCoefficients[9]);
    for (int k = 8; k >= 0; --k)
        sum = _mm_add_ps(_mm_mul_ps(sum, x2), _mm_set1_ps(kCoefficients[k]));
    return _mm_mul_ps(sum, x);
}

// Sample i scaled by the amplitude, with its scalar part rebuilt.
__m128 ScaledSample(int32_t i, __m128 amplitude)
{
    // The samples carry only the vector part of a quaternion. Scaling it changes the turn, so w is
    // recomputed as sqrt(1 - |v|^2) to restore unit length. This relies on the scaled vector being
    // no longer than 1.
    __m128 v = _mm_mul_ps(Load(ShakeCurveSamples()[i]), amplitude);
    const float s = 1.0f - _mm_cvtss_f32(Dot3(v, v));
    Vector4 q = ToVector4(v);
    q.w = std::sqrt(s);
    return Load(q);
}

int32_t ClampSample(int32_t i) { return i < 0 ? 0 : (i > kShakeCurveSampleCount - 1 ? kShakeCurveSampleCount - 1 : i); }
} // namespace

// Dot product of the offset with a gradient whose components are 0, 1 or -1, picked by the low
// four bits of the hash. Hash 0 gives x + y and hash 9 gives -y + z. Values 12 to 15 repeat four
// of the twelve directions.
float NoiseGrad(int32_t hash, float x, float y, float z)
{
    const int32_t h = hash & 15;
    const float a = h < 8 ? x : y;
    const float b = h < 4 ? y : (h == 12 || h == 14 ? x : z);
    return ((h & 1) ? -a : a) + ((h & 2) ? -b : b);
}

float IntegerNoise(int32_t n)
{
    // The hash depends on wraparound modulo 2^32, which is defined for unsigned integers but not
    // for signed ones. Masking leaves 31 bits, and the last line maps them onto [-1, 1]. For n =
    // 0, h is 1376312589 and the result about -0.282.
    const uint32_t u = static_cast<uint32_t>(n);
    const uint32_t m = (u << 13) ^ u;
    const uint32_t h = ((m * m * 15731u + 789221u) * m - 771171059u) & 0x7FFFFFFFu;
    return 1.0f - static_cast<float>(h) * 0x1p-30f;
}

float CosineInterpolate(float a, float b, float t)
{
    // The weight rises from 0 to 1 with zero slope at both ends, so adjoining segments meet
    // without a kink; t = 0.25 gives about 0.146.
    const float s = (1.0f - static_cast<float>(std::cos(static_cast<double>(t * kPi)))) * 0.5f;
    return a * (1.0f - s) + b * s;
}

// Rounds down without calling the library. NaN fails the first comparison and returns INT32_MIN,
// so the cast at the end never sees it.
int32_t NoiseFloor(float x)
{
    // Far outside the trick's range the integer would not fit; callers only mask it anyway.
    if (!(x > -2147483520.0f))
        return INT32_MIN;
    if (x >= 2147483520.0f)
        return INT32_MAX;
    // For |x| below 2^23, adding 2^23 with the sign of x leaves no room for fraction bits, so the
    // sum rounds to a whole number; the correction then undoes any rounding upwards. 2.7 becomes 3
    // and then 2; -2.3 becomes -2 and then -3. Compiler options that reorder float arithmetic
    // would cancel the two steps.
    const float c = std::copysign(8388608.0f, x);
    float r = (x + c) - c;
    if (r > x)
        r -= 1.0f;
    return static_cast<int32_t>(r);
}

float CosineNoise1D(float x)
{
    const int32_t i = NoiseFloor(x);
    const float a = IntegerNoise(i);
    // The neighbour is found in unsigned arithmetic, so INT32_MAX wraps instead of overflowing.
    const float b = IntegerNoise(static_cast<int32_t>(static_cast<uint32_t>(i) + 1u));
    return CosineInterpolate(a, b, x - static_cast<float>(i));
}

const int32_t* NoisePermutation()
{
    static const DoubledPermutation table;
    return table.p;
}

float PerlinNoise3D(float x, float y, float z)
{
    const int32_t* p = NoisePermutation();
    const int32_t ix = NoiseFloor(x), iy = NoiseFloor(y), iz = NoiseFloor(z);
    // Masking also wraps negative cells, -1 becoming 255, so the pattern repeats every 256 units
    // along an axis.
    const int32_t X = ix & 255, Y = iy & 255, Z = iz & 255;
    const float fx = x - static_cast<float>(ix);
    const float fy = y - static_cast<float>(iy);
    const float fz = z - static_cast<float>(iz);
    const float u = NoiseFade(fx), v = NoiseFade(fy), w = NoiseFade(fz);

    // Hashes the corners one axis at a time: x selects A or B, y selects the second letter, and
    // the + 1 in the lookups below moves to the far z layer.
    const int32_t A = p[X] + Y, AA = p[A] + Z, AB = p[A + 1] + Z;
    const int32_t B = p[X + 1] + Y, BA = p[B] + Z, BB = p[B + 1] + Z;

    // Blends along x, then y, then z. A far corner receives the offset less 1, because its
    // gradient is measured from that corner.
    return NoiseLerp(
        w,
        NoiseLerp(v, NoiseLerp(u, NoiseGrad(p[AA], fx, fy, fz), NoiseGrad(p[BA], fx - 1, fy, fz)),
                  NoiseLerp(u, NoiseGrad(p[AB], fx, fy - 1, fz), NoiseGrad(p[BB], fx - 1, fy - 1, fz))),
        NoiseLerp(v, NoiseLerp(u, NoiseGrad(p[AA + 1], fx, fy, fz - 1), NoiseGrad(p[BA + 1], fx - 1, fy, fz - 1)),
                  NoiseLerp(u, NoiseGrad(p[AB + 1], fx, fy - 1, fz - 1),
                            NoiseGrad(p[BB + 1], fx - 1, fy - 1, fz - 1))));
}

const Vector4* ShakeCurveSamples()
{
    // Stand-in for the recorded curve until the effects data supplies one: a slow, smooth wobble
    // of a few degrees about each axis, generated once on first use.
    struct Curve
    {
        Vector4 samples[kShakeCurveSampleCount];
        Curve()
        {
            for (int32_t i = 0; i < kShakeCurveSampleCount; ++i)
            {
                const double t = static_cast<double>(i);
                // The lanes are sines of half angles, so 0.03 is a turn of about 3.4 degrees. w
                // stays 0 because ScaledSample rebuilds it.
                samples[i] = Vector4{static_cast<float>(0.03 * std::sin(0.11 * t + 0.4)),
                                     static_cast<float>(0.02 * std::sin(0.07 * t + 1.3)),
                                     static_cast<float>(0.01 * std::sin(0.13 * t + 2.1)), 0.0f};
            }
        }
    };
    static const Curve curve;
    return curve.samples;
}

Vector4& ShakeCurvePeriod(Vector4& out)
{
    // 398 steps is where the backward run in SampledShakeRotation has returned to sample 0.
    out = Vector4Splat(398.0f / 30.0f);
    return out;
}

void SampledShakeRotation(Transform& out, const void* /*unused*/, const Vector4& time, const Vector4& amplitude)
{
    // Plays the curve forwards and then backwards and holds its start after that. Only time.x is
    // read, while amplitude scales the samples lane by lane. Special values are sorted out before
    // the cast, since converting NaN or an out-of-range float to an integer is undefined.
    const float scaled = time.x * kShakeCurveSampleRate;
    // Truncation; a time too large for 32 bits is simply past the end of the curve.
    int32_t i;
    if (std::isnan(scaled))
        i = 0;
    else if (scaled >= 2147483520.0f)
        i = INT32_MAX;
    else if (scaled <= -2147483520.0f)
        i = INT32_MIN;
    else
        i = static_cast<int32_t>(scaled);
    const float f = scaled - static_cast<float>(i);

    int32_t j;
    if (i < kShakeCurveSampleCount)
    {
        // A negative index starts at sample 0. Position 12.25 blends samples 12 and 13 with f =
        // 0.25.
        i = ClampSample(i);
        j = i + 1;
    }
    else
    {
        // Running backwards: 199 .. 397 map to 198 .. 1, the end holds sample 0.
        i = 2 * kShakeCurveSampleCount - i;
        if (i > 0)
        {
            // Step 199 folds back to 199 itself, one past the last sample, and is capped at 198.
            i = i > kShakeCurveSampleCount - 1 ? kShakeCurveSampleCount - 1 : i;
            j = i - 1;
        }
        else
        {
            // The clamp below turns j into 0 as well, so both ends of the blend are the same
            // sample.
            i = 0;
            j = -1;
        }
    }
    j = ClampSample(j);

    const __m128 amp = Load(amplitude);
    __m128 q0 = ScaledSample(i, amp);
    const __m128 q1 = ScaledSample(j, amp);
    __m128 d = Dot4(q0, q1);
    if (_mm_cvtss_f32(d) < 0.0f)
    {
        // q and -q are the same rotation; negating one takes the shorter arc. The dot product
        // changes sign with it, so the branch and the arccosine below see a non-negative cosine.
        const __m128 sign = _mm_set1_ps(-0.0f);
        q0 = _mm_xor_ps(q0, sign);
        d = _mm_xor_ps(d, sign);
    }

    __m128 result;
    const float dot = _mm_cvtss_f32(d);
    const __m128 fv = _mm_set1_ps(f);
    if (dot > kNearlyParallel)
    {
        // With nearly equal quaternions sin theta approaches 0 and the other branch would divide
        // by it, so they are blended linearly and rescaled to unit length.
        const __m128 blend = _mm_add_ps(q0, _mm_mul_ps(_mm_sub_ps(q1, q0), fv));
        result = _mm_mul_ps(blend, ReciprocalSqrtRefined(Dot4(blend, blend)));
    }
    else
    {
        const float theta = static_cast<float>(std::acos(static_cast<double>(dot)));
        // Lanes: sin((1 - f) theta), sin(f theta), sin theta, unused.
        const __m128 angles = _mm_mul_ps(_mm_set_ps(0.0f, 1.0f, f, 1.0f - f), _mm_set1_ps(theta));
        const __m128 sines = Sine4(angles);
        const __m128 weighted = _mm_add_ps(_mm_mul_ps(SplatX(sines), q0), _mm_mul_ps(SplatY(sines), q1));
        // Spherical weights sin((1 - f) theta) / sin theta and sin(f theta) / sin theta. Theta is
        // at least about 5 degrees here, which keeps the divisor away from zero.
        result = _mm_mul_ps(weighted, ReciprocalRefined(SplatZ(sines)));
    }
    Store(out.rotation, result);
    out.translation = Vector4{0.0f, 0.0f, 0.0f, 0.0f};
}
} // namespace KoMathVPU
