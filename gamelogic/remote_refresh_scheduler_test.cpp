/*
 * Drives the scheduler through a small world whose callbacks read plain arrays, so a test can set
 * distance, activity and timers directly. One test walks the band limits. The other keeps a single
 * scheduler through a series of choices, so timers carry over between expectations unless they are
 * set again. A step of zero seconds leaves them exactly as set.
 */
#include "gamelogic/remote_refresh_scheduler.h"

#include <gtest/gtest.h>

namespace
{
// Two remote players in slots 1 and 4 driving cars 1 and 4; the local car is car 0. Distances
// come from the table.
struct SchedulerWorld
{
    bool remote[8] = {false, true, false, false, true, false, false, false};
    bool active[8] = {true, true, true, true, true, true, true, true};
    float distance[8] = {};

    RemoteRefreshScheduler::Players Players()
    {
        RemoteRefreshScheduler::Players p;
        // The lambdas capture nothing and reach the arrays through this pointer, so the world has
        // to outlive the returned struct.
        p.context = this;
        p.isRemotePlayer = [](void* c, int32_t slot)
        { return static_cast<SchedulerWorld*>(c)->remote[slot]; };
        // Slot and car share a number here, so one index serves every table.
        p.carOfPlayer = [](void*, int32_t slot) { return slot; };
        p.isCarActive = [](void* c, int32_t car) { return static_cast<SchedulerWorld*>(c)->active[car]; };
        p.carDistance = [](void* c, int32_t, int32_t b)
        { return static_cast<SchedulerWorld*>(c)->distance[b]; };
        return p;
    }
};

TEST(RemoteRefreshSchedulerTest, BandsFollowTheCumulativeWidths)
{
    RemoteRefreshScheduler s;
    s.Initialise();
    SchedulerWorld w;
    const struct
    {
        float distance;
        int32_t band;
    } cases[] = {{0.0f, 0},   {49.9f, 0},  {50.0f, 1},  {149.0f, 1}, {150.0f, 2}, {324.0f, 2},
                 {325.0f, 3}, {574.0f, 3}, {575.0f, 4}, {974.0f, 4}, {975.0f, 5}, {5000.0f, 5}};
    for (const auto& c : cases)
    {
        w.distance[1] = c.distance;
        EXPECT_EQ(s.GetDistanceBand(w.Players(), 0, 1), c.band) << c.distance;
    }
    EXPECT_EQ(s.GetDistanceBand(w.Players(), -1, 1), 5) << "no local car";
}

TEST(RemoteRefreshSchedulerTest, TheNearOverduePlayerWinsAndNobodyComesUpTwiceInARow)
{
    RemoteRefreshScheduler s;
    s.Initialise();
    SchedulerWorld w;
    w.distance[1] = 40.0f;   // 32 ms
    w.distance[4] = 1000.0f; // 1000 ms
    s.timers[1] = s.timers[4] = 500;
    // Slot 1 is 500 - 32 = 468 ms overdue, slot 4 is 500 - 1000 = -500.
    EXPECT_EQ(s.SelectNext(w.Players(), 0, -1, 0.0f, 1.0f), 1);
    EXPECT_EQ(s.timers[1], 0u);
    EXPECT_EQ(s.SelectNext(w.Players(), 0, 1, 1.0f / 60.0f, 1.0f), 4) << "the previous choice sits out";
    EXPECT_EQ(s.timers[1], 16u) << "trunc(1/60 s x 1000)";

    // A single remote player: at most every second step.
    w.remote[4] = false;
    EXPECT_EQ(s.SelectNext(w.Players(), 0, 4, 1.0f / 60.0f, 1.0f), 1);
    // Slot 1 was the previous choice and slot 4 is no longer remote, so no candidate is left.
    EXPECT_EQ(s.SelectNext(w.Players(), 0, 1, 1.0f / 60.0f, 1.0f), -1);
    // A car that is not active counts as the nearest band (32 ms), however far away it is.
    w.remote[4] = true;
    w.active[1] = false;
    w.distance[1] = 5000.0f;
    s.timers[1] = 0;  // -32
    s.timers[4] = 20; // -980
    EXPECT_EQ(s.SelectNext(w.Players(), 0, -1, 0.0f, 1.0f), 1) << "the first considered starts as the best";
    s.timers[1] = 22;  // -10
    s.timers[4] = 990; // -10
    EXPECT_EQ(s.SelectNext(w.Players(), 0, -1, 0.0f, 1.0f), 1) << "a tie keeps the first";
    s.timers[1] = 21;
    s.timers[4] = 990;
    // Now slot 1 stands at 21 - 32 = -11 and slot 4 at -10.
    EXPECT_EQ(s.SelectNext(w.Players(), 0, -1, 0.0f, 1.0f), 4);
}
} // namespace
