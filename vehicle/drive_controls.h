#pragma once
// The vehicle's control block for one physics step, written from its race car's controls before
// the engine step. Masks are all-ones lanes when set.
#include "core/math/vector.h"

#include <cstdint>

struct DriveControls
{
    KoMathVPU::Vector4 axes{};    // x steering (-1..1), y throttle pedal (0..1)
    KoMathVPU::Vector4 brake{};   // brake pedal (0..1)
    KoMathVPU::Vector4 nitrous{}; // 0..1
    KoMathVPU::Vector4 holdMask{};
    KoMathVPU::Vector4 handbrakeMask{};
    KoMathVPU::Vector4 ignitionMask{};
    KoMathVPU::Vector4 nitrousButton{};
    uint8_t controlByte = 0;

    // A block with no driver yet: no steering or throttle, the first vector's last two lanes and
    // the hold mask all bits, so the car holds on its brakes until its first inputs arrive.
    void Reset()
    {
        const KoMathVPU::Vector4 zero{0.0f, 0.0f, 0.0f, 0.0f};
        const KoMathVPU::Vector4 allBits = KoMathVPU::Vector4Splat(~0u);
        axes = KoMathVPU::Vector4{0.0f, 0.0f, allBits.z, allBits.w};
        brake = zero;
        nitrous = zero;
        holdMask = allBits;
        handbrakeMask = zero;
        ignitionMask = zero;
        nitrousButton = zero;
        controlByte = 0;
    }
    float Steering() const { return axes.x; }
    float Throttle() const { return axes.y; }
    float Brake() const { return brake.x; }
    static bool MaskSet(const KoMathVPU::Vector4& mask)
    {
        return _mm_movemask_ps(KoMathVPU::Load(mask)) != 0;
    }
};
