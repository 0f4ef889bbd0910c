#pragma once
// Which remote player gets the local car's next update: near players come up often, distant ones
// rarely, and nobody twice in a row. Main thread only.
#include <cstdint>

class RemoteRefreshScheduler
{
public:
    static constexpr int32_t kSlots = 8;
    static constexpr int32_t kBands = 6;

    // What the scheduler asks of the players and their cars.
    struct Players
    {
        void* context = nullptr;
        // The slot holds a player whose competitor is a remote one.
        bool (*isRemotePlayer)(void* context, int32_t slot) = nullptr;
        // The race car of the slot's player, -1 none; whether it is active.
        int32_t (*carOfPlayer)(void* context, int32_t slot) = nullptr;
        bool (*isCarActive)(void* context, int32_t car) = nullptr;
        // The distance between two cars' positions.
        float (*carDistance)(void* context, int32_t carA, int32_t carB) = nullptr;
    };

    void Initialise();
    // 0..5: how many of the cumulative band widths the distance passes; 5 without a local car.
    int32_t GetDistanceBand(const Players& players, int32_t localCar, int32_t otherCar) const;
    // One step's choice, never the previous one: every timer grows by the step, then the most
    // overdue remote player wins and its timer restarts; -1 when there is none.
    int32_t SelectNext(const Players& players, int32_t localCar, int32_t previous, float stepSeconds,
                       float timeScale);

    uint32_t timers[kSlots] = {};
    float bandWidths[kBands - 1] = {};
    uint32_t bandIntervals[kBands] = {};
};
