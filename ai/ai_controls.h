#pragma once
#include <cstddef>
#include <cstdint>

// The controls a behaviour writes for the frame; game logic copies them into the competitor's.
struct AIControls
{
    static constexpr uint32_t kWeaponRequests = 12;
    float gas;
    float brake; // also the reverse pedal
    float steering;
    float handbrake;
    float nitrous; // 1.0 or more asks for a boost
    uint8_t weaponRequests[kWeaponRequests];
    uint32_t reportCode;
    int32_t carStateRequest;
};
static_assert(sizeof(AIControls) == 40);
static_assert(offsetof(AIControls, nitrous) == 16 && offsetof(AIControls, weaponRequests) == 20 &&
              offsetof(AIControls, reportCode) == 32 && offsetof(AIControls, carStateRequest) == 36);
