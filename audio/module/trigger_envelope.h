#pragma once
// A gain envelope the vehicle world's sounds drive from a trigger each frame: it rises linearly
// from 1 - depth to 1.0 over a second after the trigger starts, holds while it lasts and falls
// back over a second after it ends.
#include <cstdint>

#include "core/math/vector.h"

struct TriggerEnvelope
{
    enum State : uint32_t
    {
        kIdle = 0,
        kAttack = 1,
        kHold = 2,
        kRelease = 3,
    };
    static constexpr float kAttackSeconds = 1.0f;
    static constexpr float kReleaseSeconds = 1.0f;

    void Init()
    {
        state = kIdle;
        output = 0.0f;
        depth = 0.0f;
        timer = 0.0f;
    }
    void Reset()
    {
        depth = 0.0f;
        timer = 0.0f;
        state = kIdle;
        output = 1.0f;
    }
    // The step is lane 0 of timeStep; the trigger is active when any lane of it is non-zero.
    void Update(const KoMathVPU::Vector4& timeStep, const KoMathVPU::Vector4& trigger);

    uint32_t state = kIdle;
    float output = 0.0f;
    // How far the idle value lies below 1.0; the owner writes it.
    float depth = 0.0f;
    // Seconds left in the current ramp.
    float timer = 0.0f;
};
