#pragma once
#include <cstdint>

// Least version of the evaluated time-of-day record, with the one service night lights read
// from it. The environment's own evaluation (lighting keys, sun, ramps) replaces the rest.
struct EnvironmentState
{
    // 0 by day, rising to 1 after sunset.
    float lightSwitchFactor = 0.0f;
    uint8_t isNight = 0;
    // The environment's current value (0 by day); the world's alternate models need above 0.2.
    float environmentValue = 0.0f;

    // How far a night light is switched on, 0 to 1. Flags 3 (both low bits): always on. Flag 4:
    // the factor as it stands. Otherwise the lights come on in 13 staggered groups by the low
    // 16 bits of the id, each group ramping over 1/92 of the factor. Flag 2 then inverts it,
    // for lights that go off at night.
    float GetLightSwitchFactor(uint32_t flags, uint32_t lightId) const;
};
