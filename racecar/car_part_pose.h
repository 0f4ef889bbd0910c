#pragma once
// The pose of a car model's moving parts (one position and one orientation per part) and the
// four-lane kernels the car controllers and the animation job use on it.
#include <cstdint>

#include "animation/skeleton_pose.h"
#include "core/math/quaternion.h"
#include "core/math/vector.h"
#include "platform/ptr32.h"
#include "racecar/model_record.h"

// Sine of each lane by a ten-term odd polynomial; within about 1e-7 of sin over the angles the
// controllers pass. Cosines are sines of the angle plus pi/2.
KoMathVPU::Vector4 VectorSin(const KoMathVPU::Vector4& angles);

// Shortest-arc interpolation from q0 to q1 at t (lane 0). Nearly parallel pairs are blended
// linearly and renormalised.
void QuatSlerp(KoMathVPU::Vector4& out, const KoMathVPU::Vector4& q0, const KoMathVPU::Vector4& q1,
               const KoMathVPU::Vector4& t);

// Slerp cut-over: the cosine of 5 degrees.
constexpr float kPartSlerpLinearCosine = 0.9961947f;

// A car model's moving parts as loaded data lists them: one part id per part, the pivot entries
// and, per part, the bone index its matrix is drawn with (negative for a part without one).
struct CarPartTable
{
    Ptr32<const uint32_t> partIds;
    uint16_t count;
    uint16_t unused;
    Ptr32<const uint8_t> pivots;
    Ptr32<const int32_t> boneIndices;
};
static_assert(sizeof(CarPartTable) == 16, "a part table in model data is four words");

struct alignas(16) CarPartPose
{
    static constexpr uint32_t kMaxParts = 60;
    // Pivot entries are 32 bytes apart; the pivot point is the first 16.
    static constexpr uint32_t kPivotStride = 32;

    KoMathVPU::Vector4 positions[kMaxParts];
    KoMathVPU::Vector4 orientations[kMaxParts];
    const uint8_t* pivots = nullptr;
    const CarPartTable* table = nullptr;
    // Parts of the bound model; a part at or past min(60, this) is refused by every kernel.
    uint32_t partCount = kMaxParts;

    bool HasPart(uint32_t part) const { return part < kMaxParts && part < partCount; }

    // Zero positions, identity orientations, every part usable, no binding.
    void Reset();

    // Binds the pose to a model's part table (its pivots and part ids; at most 60 parts) and
    // puts every part at rest. A null table unbinds it.
    void Bind(const CarPartTable* table);
    // Every part back to rest (zero offset, no turn); the binding stays.
    void ResetToRest();
    // Copies another pose whole: its binding, pivots and part values.
    void CopyFrom(const CarPartPose& other);
    // Ends a frame's writes: every orientation is made unit length again (blends and turns
    // drift), and a degenerate one goes back to no turn.
    void Finish();
    // The index of the part with that id in the bound list, -1 when absent or unbound.
    int32_t FindPart(uint32_t partId) const;
    const CarPartTable* GetTable() const { return table; }
    // The pose as the clip samplers write it: positions as translations and orientations as
    // rotations, walked by the skeleton of the clip's parts. It keeps no sampling state.
    PoseTarget GetTarget(const Skeleton* skeleton) { return {positions, orientations, skeleton}; }
    // The pose as the part clips are sampled into it: one channel per part of the bound model,
    // each part standing on its own (a flat hierarchy under part 0, no bind offsets).
    PoseTarget GetPartTarget() { return GetTarget(GetCarPartSkeleton(partCount)); }
    // The flat skeleton of `count` parts (at most 60), shared and never freed; the hierarchy walk
    // visits part 0, then parts count - 1 down to 1.
    static const Skeleton* GetCarPartSkeleton(uint32_t count);

    // Turn the part about one of its own axes by angle (any lane; all four are equal) blended in
    // by weight (lane 0): 1 applies the whole turn, 0 leaves the part. False for a bad part.
    bool RotatePartLocalX(const KoMathVPU::Vector4& angle, const KoMathVPU::Vector4& weight, uint32_t part);
    bool RotatePartLocalY(const KoMathVPU::Vector4& angle, const KoMathVPU::Vector4& weight, uint32_t part);
    bool RotatePartLocalZ(const KoMathVPU::Vector4& angle, const KoMathVPU::Vector4& weight, uint32_t part);

    // The part's rotation with a zero translation row. A bad part gives the identity; false.
    bool GetPartRotationMatrix(KoMathVPU::Matrix44& out, uint32_t part) const;
    // The rotation with the part's position as translation.
    bool GetPartMatrix(KoMathVPU::Matrix44& out, uint32_t part) const;
    // The rotation about the part's pivot: translation = position - pivot * R. Without a pivot
    // table this is the plain part matrix.
    bool GetPivotedPartMatrix(KoMathVPU::Matrix44& out, uint32_t part) const;

private:
    bool RotatePartLocal(const KoMathVPU::Vector4& angle, const KoMathVPU::Vector4& weight, uint32_t part,
                         int axis);
};
