#pragma once
// What the system module reads of modules above it (game logic, game audio, the peripherals'
// devices and the players' friends), through functions the application installs. A null link
// answers the neutral value given beside it.
#include <cstdint>

struct SystemModuleLinks
{
    enum Career : uint32_t
    {
        kCop = 0,
        kRacer = 1,
    };

    // Game logic's simulation time scale; null: 1.0.
    float (*timeScale)() = nullptr;
    // The progression of a career: highest unlocked rank, bounty and total bounty; null: 0.
    int32_t (*highestUnlockedRank)(uint32_t career) = nullptr;
    int32_t (*bounty)(uint32_t career) = nullptr;
    int64_t (*totalBounty)(uint32_t career) = nullptr;
    // The game audio module's output mode (1 "5.1", 2 "7.1", else stereo); null: 0.
    uint32_t (*speakerMode)() = nullptr;
    // The display name of the index-th controller device (player 0's configured devices first,
    // then the present devices no configuration holds); false past the last. Null: none.
    bool (*controllerDeviceName)(uint32_t index, char16_t* name, uint32_t units) = nullptr;
    // Game logic's local player index; null: -1.
    int32_t (*localPlayerIndex)() = nullptr;
    // Game logic holds text entry back (its state flag 2); null: false.
    bool (*keyboardInputHeld)() = nullptr;
    // The players module's two friend counts reported by the telemetry; null: 0.
    uint32_t (*friendCount)(uint32_t which) = nullptr;
};
