#pragma once
// One axle's suspension block of the handling definition; the wheels of that axle point at it.
#include "vehicle/response_curves.h"
#include "vehicle/vehicle_attributes.h"

class SuspensionDefinition final : public DrivingModelComponent
{
public:
    static constexpr int kCurveBlocks = SuspensionAttributes::kCurveBlocks;
    static constexpr int kCurveBlockFloats = SuspensionAttributes::kCurveBlockFloats; // 48-byte blocks

    // The curve data belongs to the attribute record it was copied from; a reset keeps it.
    void Reset() override { enabled = 0; }
    // The two curve set-ups from the record: the six referenced blocks into the first set (a
    // missing reference leaves its block as it is), the record's own curve into the second.
    void SetUpFirstCurves();
    void SetUpSecondCurves();
    // The resets of the two curve sets do nothing: the data stays until it is set up again.
    void ResetFirstCurves() {}
    void ResetSecondCurves() {}
    // Both set-ups and the kept value, with enabled clear while it happens.
    void SetUp();

    // The wheels' contact-effect offset: the last value of the first curve block.
    float ContactEffectOffset() const { return firstCurves[0][kCurveBlockFloats - 1]; }

    const SuspensionAttributes* record = nullptr;
    float firstCurves[kCurveBlocks][kCurveBlockFloats] = {};
    float secondCurves[kCurveBlockFloats] = {};
    double keptValue = 0.0;
};
