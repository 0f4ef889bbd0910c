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

    // Steering stays; the pedals, every mask and the byte are cleared.
    void Reset()
    {
        const KoMathVPU::Vector4 zero{0.0f, 0.0f, 0.0f, 0.0f};
        axes = KoMathVPU::Vector4{axes.x, 0.0f, 0.0f, 0.0f};
        brake = zero;
        nitrous = zero;
        holdMask = zero;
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
