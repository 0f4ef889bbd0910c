#pragma once
#include <cstdint>

#include "core/math/vector.h"

// Four lanes' bounds side by side, one per lane slot: start x, start value and the reciprocals
// of the lane's x extent and value extent.
struct TrafficLaneBounds
{
    KoMathVPU::Vector4 startX;
    KoMathVPU::Vector4 startValue;
    KoMathVPU::Vector4 inverseLength;
    KoMathVPU::Vector4 inverseValueSpan;

    void Clear();
    // Fills lane `slot` (0 to 3) from the first components of the points and values; the other
    // lanes keep theirs.
    void SetLane(uint32_t slot, const KoMathVPU::Vector4& startPoint, const KoMathVPU::Vector4& endPoint,
                 const KoMathVPU::Vector4& endValue, const KoMathVPU::Vector4& startValue);
};

// 1 / d from the processor's estimate refined by two Newton steps.
float TrafficReciprocal(float d);
