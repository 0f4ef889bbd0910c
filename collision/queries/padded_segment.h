#pragma once
#include "core/math/vector.h"

// A segment set up for a walk through a tree of boxes: every axis gets a non-zero delta (an
// axis shorter than a tolerance relative to the coordinates' magnitude is padded both ways),
// and the boxes it meets are grown by the fattening.
struct alignas(16) PaddedSegment
{
    KoMathVPU::Vector4 origin;
    KoMathVPU::Vector4 delta;
    KoMathVPU::Vector4 inverse; // reciprocal of delta
    KoMathVPU::Vector4 fattening;

    void Build(const KoMathVPU::Vector4& start, const KoMathVPU::Vector4& end, float radius,
               const KoMathVPU::Vector4& boxMin, const KoMathVPU::Vector4& boxMax);
    // Narrows [tmin, tmax] to where the segment is inside the box grown by the fattening (x, y
    // and z); whether anything is left (tmin < tmax).
    bool ClipToBox(const KoMathVPU::Vector4& boxMin, const KoMathVPU::Vector4& boxMax, float& tmin,
                   float& tmax) const;
};

// The smallest of three floats by sign-of-difference selects.
float MinOfThree(float a, float b, float c);
