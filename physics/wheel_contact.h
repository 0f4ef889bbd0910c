#pragma once
// A wheel's ground contact as the solver and the driving model share it, and the rest test that
// tells a wheel sitting still on the ground from one that slides or spins.
#include "core/math/vector.h"
#include "physics/tyre_records.h"

#include <cstdint>

struct WheelContact
{
    KoMathVPU::Vector4 contactPosition{};
    KoMathVPU::Vector4 contactNormal{};
    uint32_t contactSurface = 0; // bits 8..14 surface index, bit 1 special ground state
    uint8_t touching = 0;

    void Reset()
    {
        contactPosition = KoMathVPU::Vector4{0.0f, 0.0f, 0.0f, 0.0f};
        contactNormal = KoMathVPU::Vector4{0.0f, 0.0f, 0.0f, 0.0f};
        contactSurface = 0;
        touching = 0;
    }
    // The surface word goes to 0; callers with a surface store it afterwards.
    void Set(const KoMathVPU::Vector4& position, const KoMathVPU::Vector4& normal, uint8_t isTouching)
    {
        contactPosition = position;
        contactNormal = normal;
        touching = isTouching;
        contactSurface = 0;
    }
};

// The vehicle code's name for the wheel limit test: the body's velocity within 5 per axis, |c|
// within 0.15 and max(|b|, 1) / max(|a|, 1) within 0.5 of 1.
inline bool IsWheelSettled(const KoMathVPU::Vector4& velocity, float a, float b, float c)
{
    return CheckWheelLimits(velocity, KoMathVPU::Vector4Splat(a), KoMathVPU::Vector4Splat(b),
                            KoMathVPU::Vector4Splat(c));
}
