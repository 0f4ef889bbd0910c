/*
 * Turns the shared switch factor into one light's level, with no state of its own.
 */
#include "graphics/environment_state.h"

float EnvironmentState::GetLightSwitchFactor(uint32_t flags, uint32_t lightId) const
{
    if ((flags & 3u) == 3u)
        return 1.0f;
    float v;
    if ((flags & 4u) != 0)
    {
        v = lightSwitchFactor;
    }
    else
    {
        // 119 and 91 share the factor 7, so s is a multiple of 7 up to 84; id 1 gives 28.
        const uint32_t s = ((lightId & 0xFFFFu) * 119u) % 91u;
        v = (lightSwitchFactor - float(s) / 92.0f) * 92.0f;
        v = v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
    }
    if ((flags & 2u) != 0)
        v = 1.0f - v;
    return v;
}
