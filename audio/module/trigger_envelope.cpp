/*
 * Steps a four-state envelope whose cases fall through, so one update can cross several states and
 * keeps the state, timer and output of the last one reached. The trigger is tested only in idle
 * and hold; both ramps run to their end regardless of it.
 */
#include "audio/module/trigger_envelope.h"

void TriggerEnvelope::Update(const KoMathVPU::Vector4& timeStep, const KoMathVPU::Vector4& trigger)
{
    const float dt = timeStep.x;
    const bool active = trigger.x != 0.0f || trigger.y != 0.0f || trigger.z != 0.0f || trigger.w != 0.0f;
    const float d = depth;
    switch (state)
    {
    case kIdle:
        output = 1.0f - d;
        if (!active)
            return;
        timer = kAttackSeconds;
        [[fallthrough]];
    case kAttack:
        // The attack runs whole, whatever the trigger does meanwhile.
        state = kAttack;
        timer -= dt;
        if (timer > 0.0f)
        {
            output = (1.0f - timer) * d + (1.0f - d);
            return;
        }
        timer = 0.0f;
        [[fallthrough]];
    case kHold:
        state = kHold;
        output = 1.0f;
        if (active)
            return;
        // The same dt is charged again here: a step of 0.5 that ends the attack leaves 0.5 s of
        // release.
        timer = kReleaseSeconds;
        [[fallthrough]];
    case kRelease:
        state = kRelease;
        timer -= dt;
        if (timer > 0.0f)
        {
            output = d * timer + (1.0f - d);
            return;
        }
        output = 1.0f - d;
        state = kIdle;
        timer = 0.0f;
        return;
    default: return;
    }
}
