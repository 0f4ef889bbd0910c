#pragma once
// The pose of a car model's moving parts (one position and one orientation per part) and the
// four-lane kernels the car controllers and the animation job use on it.
#include <cstdint>

#include "core/math/quaternion.h"
#include "core/math/vector.h"

// Sine of each lane by a ten-term odd polynomial; within about 1e-7 of sin over the angles the
// controllers pass. Cosines are sines of the angle plus pi/2.
KoMathVPU::Vector4 VectorSin(const KoMathVPU::Vector4& angles);

// Shortest-arc interpolation from q0 to q1 at t (lane 0). Nearly parallel pairs are blended
// linearly and renormalised.
void QuatSlerp(KoMathVPU::Vector4& out, const KoMathVPU::Vector4& q0, const KoMathVPU::Vector4& q1,
               const KoMathVPU::Vector4& t);

// Slerp cut-over: the cosine of 5 degrees.
constexpr float kPartSlerpLinearCosine = 0.9961947f;

struct alignas(16) CarPartPose
{
    static constexpr uint32_t kMaxParts = 60;
    // Pivot entries are 32 bytes apart; the pivot point is the first 16.
    static constexpr uint32_t kPivotStride = 32;

    KoMathVPU::Vector4 positions[kMaxParts];
    KoMathVPU::Vector4 orientations[kMaxParts];
    const uint8_t* pivots = nullptr;
    // Parts of the bound model; a part at or past min(60, this) is refused by every kernel.
    uint32_t partCount = kMaxParts;

    bool HasPart(uint32_t part) const { return part < kMaxParts && part < partCount; }

    // Zero positions, identity orientations, every part usable.
    void Reset();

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
