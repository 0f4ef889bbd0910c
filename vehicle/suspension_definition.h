#pragma once
// One axle's suspension block of the handling definition; the wheels of that axle point at it.
#include "vehicle/response_curves.h"

class SuspensionDefinition final : public DrivingModelComponent
{
public:
    static constexpr int kCurveBlocks = 6;
    static constexpr int kCurveBlockFloats = 12; // 48-byte blocks

    // The curve data belongs to the attribute record it was copied from; a reset keeps it.
    void Reset() override { enabled = 0; }

    // The wheels' contact-effect offset: the last value of the first curve block.
    float ContactEffectOffset() const { return firstCurves[0][kCurveBlockFloats - 1]; }

    const void* record = nullptr;
    float firstCurves[kCurveBlocks][kCurveBlockFloats] = {};
    double keptValue = 0.0;
};
