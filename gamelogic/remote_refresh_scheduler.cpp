/*
 * Ranks remote player slots by how far each timer has run past an interval chosen by car distance.
 * Initialise has to run first, since the widths and intervals are zero until then. SelectNext
 * advances the timers, gets each candidate's interval through GetDistanceBand and clears the
 * winner's timer.
 */
#include "gamelogic/remote_refresh_scheduler.h"

void RemoteRefreshScheduler::Initialise()
{
    const float widths[kBands - 1] = {50.0f, 100.0f, 175.0f, 250.0f, 400.0f};
    const uint32_t intervals[kBands] = {32, 64, 125, 250, 500, 1000};
    for (int32_t i = 0; i < kBands - 1; ++i)
        bandWidths[i] = widths[i];
    for (int32_t i = 0; i < kBands; ++i)
        bandIntervals[i] = intervals[i];
    for (uint32_t& t : timers)
        t = 0;
}

int32_t RemoteRefreshScheduler::GetDistanceBand(const Players& players, int32_t localCar,
                                                int32_t otherCar) const
{
    if (localCar == -1 || players.carDistance == nullptr)
        return kBands - 1;
    float d = players.carDistance(players.context, localCar, otherCar);
    for (int32_t band = 0; band < kBands - 1; ++band)
    {
        // Taking off one width after another makes the limits cumulative: 160 leaves 110, then 10,
        // then drops below zero at 175, so band 2.
        d -= bandWidths[band];
        if (d < 0.0f)
            return band;
    }
    return kBands - 1;
}

int32_t RemoteRefreshScheduler::SelectNext(const Players& players, int32_t localCar, int32_t previous,
                                           float stepSeconds, float timeScale)
{
    const uint32_t dt = uint32_t(stepSeconds * timeScale * 1000.0f);
    int32_t best = -1;
    int64_t bestOverdue = 0;
    for (int32_t slot = 0; slot < kSlots; ++slot)
    {
        // Time is added before the skip, so the previous choice still gathers it while sitting
        // out.
        timers[slot] += dt;
        if (slot == previous || players.isRemotePlayer == nullptr ||
            !players.isRemotePlayer(players.context, slot))
            continue;
        const int32_t car = players.carOfPlayer != nullptr ? players.carOfPlayer(players.context, slot) : -1;
        const bool active =
            car >= 0 && players.isCarActive != nullptr && players.isCarActive(players.context, car);
        const int32_t band = active ? GetDistanceBand(players, localCar, car) : 0;
        // Signed, because a timer short of its interval gives a negative value that can still win.
        const int64_t overdue = int64_t(timers[slot]) - int64_t(bandIntervals[band]);
        if (best == -1 || overdue > bestOverdue)
        {
            best = slot;
            bestOverdue = overdue;
        }
    }
    if (best != -1)
        timers[best] = 0;
    return best;
}
