#pragma once
#include <cstdint>

// The four groups of controls game logic can lock (the photo controls, the player's car, the
// menus and one more), each for any of 32 independent reasons: a group is enabled only while no
// reason holds it.
class ControlGroups
{
public:
    static constexpr uint32_t kGroups = 4;
    enum Group : uint32_t
    {
        kPhotoGroup = 0,
        kCarGroup = 1,
        kMenuGroup = 2,
        kFourthGroup = 3,
    };

    ControlGroups() { Construct(); }
    // Every mask clear, every group enabled: the module runs this again at its construction step.
    // Inline: the module's data, which holds the groups, is built by tests of the modules below
    // game logic.
    void Construct()
    {
        for (uint32_t g = 0; g < kGroups; ++g)
        {
            reasonMask[g] = 0;
            enabled[g] = 1;
        }
    }

    // Groups outside 0..3 are disabled and changed by nothing.
    bool IsEnabled(uint32_t group) const { return group < kGroups && enabled[group] != 0; }
    // Clear or set bit (reason AND 31) of the group's mask, then recompute its enabled byte.
    void Enable(uint32_t group, uint32_t reason);
    void Disable(uint32_t group, uint32_t reason);

    uint32_t reasonMask[kGroups];
    uint8_t enabled[kGroups];
};
