/*
 * Keeps one position and one quaternion per car part, and has the sine and slerp kernels that turn
 * them. Bind takes the part count and pivots from a model's table and puts the parts at rest;
 * samplers and part turns then write the arrays, and Finish brings the quaternions back to unit
 * length. The matrix getters build on one another: rotation first, then position, then pivot.
 */
#include "racecar/car_part_pose.h"

#include <cmath>
#include <cstring>

#include "core/math/quaternion.h"

using namespace KoMathVPU;

namespace
{
// Taylor coefficients of sin(2 pi w), w in [-0.25, 0.25].
constexpr float kSinCoefficients[10] = {6.2831855f,  -41.3417f,  81.60525f,   -76.70586f,  42.058693f,
                                        -15.094643f, 3.8199525f, -0.7181223f, 0.10422916f, -0.012031586f};

// Measures the angle in turns from the crest at pi/2, about which the sine is symmetric, so the
// sign of the offset can go. For a = 0, y is -0.25, r is -0.25 and w is 0, giving 0; for a = pi/2,
// y is 0, r is -0.5 and w is 0.25, giving 1.
__m128 SinLanes(__m128 a)
{
    const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    const __m128 b = _mm_sub_ps(a, _mm_set1_ps(1.5707964f));
    const __m128 y =
        _mm_sub_ps(_mm_setzero_ps(), _mm_mul_ps(_mm_and_ps(b, absMask), _mm_set1_ps(0.15915494f)));
    // Adding and taking away 1.5 * 2^23 rounds to the nearest integer without a branch.
    const __m128 magic = _mm_set1_ps(12582912.0f);
    const __m128 rounded = _mm_sub_ps(_mm_add_ps(y, magic), magic);
    // The distance to the nearest whole turn is folded before the half is taken away, so the
    // polynomial only ever sees |w| <= 0.25, where its ten terms hold to 1e-7.
    const __m128 r = _mm_sub_ps(_mm_and_ps(_mm_sub_ps(rounded, y), absMask), _mm_set1_ps(0.5f));
    const __m128 w = _mm_sub_ps(_mm_and_ps(r, absMask), _mm_set1_ps(0.25f));
    const __m128 w2 = _mm_mul_ps(w, w);
    // Horner's scheme in w squared; the last multiply by w makes the polynomial odd.
    __m128 sum = _mm_set1_ps(kSinCoefficients[9]);
    for (int k = 8; k >= 0; --k)
        sum = _mm_add_ps(_mm_mul_ps(sum, w2), _mm_set1_ps(kSinCoefficients[k]));
    return _mm_mul_ps(sum, w);
}

// p = a (x) b, with w the scalar part.
__m128 QuatMultiply(__m128 a, __m128 b)
{
    const __m128 aw = SplatW(a);
    const __m128 bw = SplatW(b);
    // The w lane of this sum is not the scalar part and is overwritten below.
    __m128 xyz = _mm_add_ps(_mm_add_ps(_mm_mul_ps(aw, b), _mm_mul_ps(bw, a)), Cross3(a, b));
    const __m128 w = _mm_sub_ps(_mm_mul_ps(aw, bw), Dot3(a, b));
    Vector4 out = ToVector4(xyz);
    out.w = _mm_cvtss_f32(w);
    return Load(out);
}
} // namespace

namespace
{
// Static data lies below 4 GiB (the executables are not position independent), where the
// skeleton's 32-bit bone address can point.
struct CarPartSkeletons
{
    // One skeleton for each count from 0 to 60, each with its own row of bones, since the links
    // depend on the count.
    Skeleton skeletons[CarPartPose::kMaxParts + 1];
    SkeletonBone bones[CarPartPose::kMaxParts + 1][CarPartPose::kMaxParts];

    CarPartSkeletons()
    {
        for (uint32_t n = 0; n <= CarPartPose::kMaxParts; ++n)
        {
            SkeletonBone* b = bones[n];
            // Parts 1 and up form one sibling chain under part 0. With n = 4, part 0 leads to 3,
            // then 2, then 1, which ends the chain.
            for (uint32_t i = 0; i < n; ++i)
                b[i] = SkeletonBone{{{0.0f, 0.0f, 0.0f, 0.0f}},
                                    0,
                                    i > 1 ? i - 1 : SkeletonBone::kNone,
                                    SkeletonBone::kNone,
                                    SkeletonBone::kNone};
            if (n > 1)
                b[0].firstChild = n - 1;
            Skeleton& s = skeletons[n];
            s.bones = b;
            s.table4 = 0;
            s.boneNameHashes = nullptr;
            s.boneCount = uint16_t(n);
            s.extraFloatCount = 0;
        }
    }
};
} // namespace

const Skeleton* CarPartPose::GetCarPartSkeleton(uint32_t count)
{
    static const CarPartSkeletons table;
    return &table.skeletons[count < kMaxParts ? count : kMaxParts];
}

Vector4 VectorSin(const Vector4& angles)
{
    return ToVector4(SinLanes(Load(angles)));
}

void QuatSlerp(Vector4& out, const Vector4& q0In, const Vector4& q1In, const Vector4& tIn)
{
    // The inputs are loaded before out is written, so out may be q0In itself, as in
    // RotatePartLocal.
    __m128 q0 = Load(q0In);
    const __m128 q1 = Load(q1In);
    const float t = tIn.x;
    float d = _mm_cvtss_f32(Dot4(q0, q1));
    // q and -q are the same rotation, so flipping q0 picks the shorter arc. At t = 0 the result is
    // then -q0.
    if (d < 0.0f)
    {
        q0 = _mm_sub_ps(_mm_setzero_ps(), q0);
        d = -d;
    }
    const __m128 tv = _mm_set1_ps(t);
    if (d > kPartSlerpLinearCosine)
    {
        __m128 blended;
        if (_mm_cvtss_f32(Dot4(q0, q1)) > 0.0f)
            blended = _mm_add_ps(q0, _mm_mul_ps(_mm_sub_ps(q1, q0), tv));
        else
            blended = _mm_sub_ps(q0, _mm_mul_ps(_mm_add_ps(q1, q0), tv));
        // One Newton step on the estimate is enough this close to unit length.
        const __m128 x = Dot4(blended, blended);
        __m128 y = _mm_rsqrt_ps(x);
        y = _mm_add_ps(y, _mm_mul_ps(_mm_mul_ps(_mm_set1_ps(0.5f), y),
                                     _mm_sub_ps(_mm_set1_ps(1.0f), _mm_mul_ps(x, _mm_mul_ps(y, y)))));
        Store(out, _mm_mul_ps(blended, y));
        return;
    }
    // theta is half the turn between the two rotations. It is at least 5 degrees here, so the sine
    // divided by below stays clear of zero. For a turn of 90 degrees and t = 0.5, both weights are
    // sin 22.5 / sin 45 = 0.541.
    const float theta = static_cast<float>(std::acos(static_cast<double>(d)));
    const Vector4 sines = ToVector4(SinLanes(_mm_setr_ps((1.0f - t) * theta, t * theta, theta, theta)));
    const float inv = _mm_cvtss_f32(ReciprocalRefined(_mm_set1_ps(sines.z)));
    Store(out,
          _mm_add_ps(_mm_mul_ps(_mm_set1_ps(sines.x * inv), q0), _mm_mul_ps(_mm_set1_ps(sines.y * inv), q1)));
}

void CarPartPose::Reset()
{
    for (uint32_t i = 0; i < kMaxParts; ++i)
    {
        positions[i] = Vector4{0.0f, 0.0f, 0.0f, 0.0f};
        QuaternionIdentity(orientations[i]);
    }
    pivots = nullptr;
    table = nullptr;
    partCount = kMaxParts;
}

void CarPartPose::Bind(const CarPartTable* partTable)
{
    table = partTable;
    if (partTable == nullptr)
    {
        pivots = nullptr;
        partCount = kMaxParts;
    }
    else
    {
        pivots = partTable->pivots.Get();
        partCount = partTable->count < kMaxParts ? partTable->count : kMaxParts;
    }
    ResetToRest();
}

void CarPartPose::ResetToRest()
{
    // Runs over all 60 slots, so those past the bound model's count are cleared as well.
    for (uint32_t i = 0; i < kMaxParts; ++i)
    {
        positions[i] = Vector4{0.0f, 0.0f, 0.0f, 0.0f};
        QuaternionIdentity(orientations[i]);
    }
}

void CarPartPose::CopyFrom(const CarPartPose& other)
{
    // memcpy onto itself would be undefined. The pointers are copied as they are, so both poses
    // then share one part table.
    if (&other != this)
        std::memcpy(static_cast<void*>(this), &other, sizeof(CarPartPose));
}

void CarPartPose::Finish()
{
    for (uint32_t i = 0; i < kMaxParts; ++i)
    {
        Vector4& q = orientations[i];
        const float n = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
        // The negated test also sends a NaN length to the identity. A quaternion (0, 0, 0, 2) has
        // n = 4 and s = 0.5 and becomes (0, 0, 0, 1).
        if (!(n > 1e-12f))
            QuaternionIdentity(q);
        else if (std::fabs(n - 1.0f) > 1e-6f)
        {
            const float s = 1.0f / std::sqrt(n);
            q = Vector4{q.x * s, q.y * s, q.z * s, q.w * s};
        }
    }
}

int32_t CarPartPose::FindPart(uint32_t partId) const
{
    if (table == nullptr || !table->partIds)
        return -1;
    const uint32_t* ids = table->partIds.Get();
    // If an id occurs twice, the lower index wins.
    for (uint32_t i = 0; i < partCount; ++i)
        if (ids[i] == partId)
            return int32_t(i);
    return -1;
}

bool CarPartPose::RotatePartLocal(const Vector4& angle, const Vector4& weight, uint32_t part, int axis)
{
    if (!HasPart(part))
        return false;
    const float h = angle.x * 0.5f;
    // A turn's quaternion has sin(angle / 2) on its axis and cos(angle / 2) in w; the cosine is
    // taken as the sine a quarter turn on.
    const Vector4 sc = ToVector4(SinLanes(_mm_setr_ps(h, h + 1.5707964f, 0.0f, 0.0f)));
    float r[4] = {0.0f, 0.0f, 0.0f, sc.y};
    r[axis] = sc.x;
    const __m128 q = Load(orientations[part]);
    // The turn is the right-hand factor, which makes it act about the part's own axes.
    const Vector4 turned = ToVector4(QuatMultiply(q, _mm_loadu_ps(r)));
    // The blend follows the shorter arc, so a turn of 270 degrees at weight 0.5 ends at -45
    // degrees, not 135.
    QuatSlerp(orientations[part], orientations[part], turned, weight);
    return true;
}

bool CarPartPose::RotatePartLocalX(const Vector4& angle, const Vector4& weight, uint32_t part)
{
    return RotatePartLocal(angle, weight, part, 0);
}

bool CarPartPose::RotatePartLocalY(const Vector4& angle, const Vector4& weight, uint32_t part)
{
    return RotatePartLocal(angle, weight, part, 1);
}

bool CarPartPose::RotatePartLocalZ(const Vector4& angle, const Vector4& weight, uint32_t part)
{
    return RotatePartLocal(angle, weight, part, 2);
}

bool CarPartPose::GetPartRotationMatrix(Matrix44& out, uint32_t part) const
{
    Transform t;
    TransformIdentity(t);
    const bool ok = HasPart(part);
    if (ok)
        t.rotation = orientations[part];
    MatrixFromQuaternion(out, t);
    return ok;
}

bool CarPartPose::GetPartMatrix(Matrix44& out, uint32_t part) const
{
    if (!GetPartRotationMatrix(out, part))
        return false;
    out.rows[3] = positions[part];
    return true;
}

bool CarPartPose::GetPivotedPartMatrix(Matrix44& out, uint32_t part) const
{
    if (!GetPartMatrix(out, part))
        return false;
    if (!pivots)
        return true;
    Vector4 p;
    std::memcpy(&p, pivots + size_t(part) * kPivotStride, sizeof(p));
    const __m128 moved = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(p.x), Load(out.rows[0])),
                                               _mm_mul_ps(_mm_set1_ps(p.y), Load(out.rows[1]))),
                                    _mm_mul_ps(_mm_set1_ps(p.z), Load(out.rows[2])));
    // The pivot point itself lands on the part's position. With a half turn about z, pivot (2, 0,
    // 0) and position 0, moved is (-2, 0, 0) and the translation (2, 0, 0), which takes the pivot
    // to 0.
    Store(out.rows[3], _mm_sub_ps(Load(positions[part]), moved));
    return true;
}
