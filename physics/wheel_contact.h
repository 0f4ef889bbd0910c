#pragma once
// A wheel's ground contact as the solver and the driving model share it, and the rest test that
// tells a wheel sitting still on the ground from one that slides or spins.
#include "core/math/vector.h"

#include <algorithm>
#include <cmath>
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

struct WheelRestThresholds
{
    float bodySpeed = 5.0f;
    float lateral = 0.15f;
    float ratioSpread = 0.5f;
};

// Settled: every axis of the body's velocity within bodySpeed, |c| within lateral, and
// max(|b|, 1) / max(|a|, 1) within ratioSpread of 1.
inline bool IsWheelSettled(const KoMathVPU::Vector4& velocity, float a, float b, float c,
                           const WheelRestThresholds& t = WheelRestThresholds{})
{
    if (!(std::fabs(velocity.x) <= t.bodySpeed && std::fabs(velocity.y) <= t.bodySpeed &&
          std::fabs(velocity.z) <= t.bodySpeed))
        return false;
    if (!(std::fabs(c) <= t.lateral))
        return false;
    const float ratio = std::max(std::fabs(b), 1.0f) / std::max(std::fabs(a), 1.0f);
    return std::fabs(ratio - 1.0f) <= t.ratioSpread;
}
