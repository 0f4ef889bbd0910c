#pragma once
// The four control groups (car, menu and two more) that game logic, scripts and game-flow
// behaviours lock for independent reasons: a group is enabled only while no reason disables it.
#include <cstdint>

class ControlGroups
{
public:
    static constexpr uint32_t kGroups = 4;

    ControlGroups() { Construct(); }
    // Every mask clear, every group enabled.
    void Construct()
    {
        for (uint32_t g = 0; g < kGroups; ++g)
        {
            reasonMask[g] = 0;
            enabled[g] = 1;
        }
    }

    bool IsEnabled(uint32_t group) const { return group < kGroups && enabled[group] != 0; }
    // Reason 0-31 (only its low five bits count). A group number outside 0-3 is ignored: it
    // would name memory past the four groups.
    void Enable(uint32_t group, uint32_t reason);
    void Disable(uint32_t group, uint32_t reason);

    uint32_t reasonMask[kGroups] = {};
    uint8_t enabled[kGroups] = {1, 1, 1, 1};
};
