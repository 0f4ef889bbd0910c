// Driver releases and the recycling of their slots, despawns, queue thinning, the clears and
// the update paths.
#include <gtest/gtest.h>

#include <vector>

#include "traffic/traffic_test_support.h"

namespace traffic_retirement_test
{
using KoMathVPU::Vector4;
using namespace TrafficLimits;

// Sets up drivers, entity records and lane links by hand, so each test chooses the flags it later
// reads back.
class TrafficRetirementTest : public traffic_test::TrafficModuleFixture
{
protected:
    // The default mode 6 and speed 10 keep a driver out of queue thinning, which needs mode 5 and
    // a speed below 5. Assigning the flags also wipes an earlier release request or delayed-free
    // mark, so an index can be used again.
    void ActiveDriver(uint32_t d, uint8_t mode = 6, float speed = 10.0f)
    {
        S().drivers[d].releaseFlags = TrafficDriver::kActive;
        S().drivers[d].controlMode = mode;
        S().drivers[d].speed = speed;
        S().activeDrivers.Set(d);
    }
    void Entity(uint32_t i, uint8_t flags, const Vector4& position = {0.0f, 0.0f, 0.0f, 1.0f})
    {
        S().vehicles[i].flags = flags;
        if ((flags & TrafficVehicle::kInUse) != 0)
            S().alive.Set(i);
        S().worldMatrices[i].rows[3] = position;
    }
    // A lane list of the drivers from rearmost to frontmost.
    void Queue(const std::vector<uint16_t>& order)
    {
        // 0xFFFF ends the list on both sides; it lies past every driver index, so a walk stops
        // there.
        for (size_t k = 0; k < order.size(); ++k)
        {
            S().laneNodes[order[k]].behind = k == 0 ? 0xFFFF : order[k - 1];
            S().laneNodes[order[k]].ahead = k + 1 == order.size() ? 0xFFFF : order[k + 1];
        }
    }
};

// Each case gives the release flags, the entity flags before and after, and the expected alive
// bit. The driver side comes out the same in every case: only 0x20, the delayed-free mark, is
// left.
TEST_F(TrafficRetirementTest, AReleasedDriversEntityGoesOrIsKeptByHowItWasReleased)
{
    constexpr uint8_t kAlive = TrafficVehicle::kInUse;
    constexpr uint8_t kPhys = TrafficVehicle::kPhysical;
    constexpr uint8_t kKept = TrafficVehicle::kOrphaned;
    struct Case
    {
        uint8_t release;
        uint8_t entity;
        uint8_t after;
        bool alive;
    } cases[] = {
        {0x01, kAlive, 0, false},                         // not requested, not physical: goes
        {0x01, kAlive | kPhys, kAlive | kPhys | kKept, true}, // not requested, physical: kept
        {0x05, kAlive | kPhys, 0 | kPhys, false},         // requested: goes even when physical
        {0x05, kAlive, 0, false},
        {0x19, kAlive | kPhys, kAlive | kPhys, true},     // 0x10: left as it is
        {0x15, kAlive | kPhys, kAlive | kPhys, true},
        {0x01, kAlive | kKept, kAlive | kKept, true},     // already kept: untouched
        {0x01, 0, 0, false},
    };
    for (uint32_t k = 0; k < sizeof cases / sizeof cases[0]; ++k)
    {
        const Case& c = cases[k];
        const uint32_t d = 10 + k;
        ActiveDriver(d);
        S().drivers[d].releaseFlags = c.release;
        S().forcedRelease.Set(d);
        Entity(d, c.entity);
        const uint32_t delayed = S().delayedDriverCount;
        S().ReleaseDriver(d);
        EXPECT_EQ(S().vehicles[d].flags, c.after) << k;
        EXPECT_EQ(S().alive.Test(d), c.alive) << k;
        EXPECT_EQ(S().drivers[d].releaseFlags, 0x20) << k;
        EXPECT_FALSE(S().activeDrivers.Test(d)) << k;
        EXPECT_FALSE(S().forcedRelease.Test(d)) << k;
        EXPECT_NE(S().drivers[d].stateFlags & TrafficDriver::kRemovedFromLaneLists, 0) << k;
        ASSERT_EQ(S().delayedDriverCount, delayed + 1) << k;
        EXPECT_EQ(S().delayedDrivers[delayed].item, d);
        EXPECT_EQ(S().delayedDrivers[delayed].left, 5);
        // Once on the list, a second release adds nothing.
        S().ReleaseDriver(d);
        EXPECT_EQ(S().delayedDriverCount, delayed + 1) << k;
    }
}

// Driver 4 is released before the first advance and driver 6 after the second. At the fifth
// advance driver 4 has used up its five, while driver 6 has had three and stands at 5 - 3 = 2.
TEST_F(TrafficRetirementTest, AReleasedDriversSlotIsOnTheFreeStackAfterFiveAdvances)
{
    S().driverFreeCount = 0;
    ActiveDriver(4);
    S().ReleaseDriver(4);
    ActiveDriver(6);
    for (int tick = 1; tick <= 4; ++tick)
    {
        S().AdvanceDelayedFree();
        if (tick == 2)
            S().ReleaseDriver(6);
    }
    EXPECT_EQ(S().driverFreeCount, 0u);
    S().AdvanceDelayedFree();
    ASSERT_EQ(S().driverFreeCount, 1u) << "slow tick N + 5 frees it, so N + 6 can spawn it";
    EXPECT_EQ(S().driverFreeList[0], 4);
    EXPECT_EQ(S().drivers[4].releaseFlags & 0x20, 0);
    ASSERT_EQ(S().delayedDriverCount, 1u);
    // Driver 6 was second in the list and is now first, so the gap left by driver 4 has been
    // closed.
    EXPECT_EQ(S().delayedDrivers[0].item, 6);
    EXPECT_EQ(S().delayedDrivers[0].left, 2);
}

TEST_F(TrafficRetirementTest, DespawningMarksTheLaneSideUnlessTheEntityIsKept)
{
    Entity(3, TrafficVehicle::kInUse | TrafficVehicle::kOrphaned | TrafficVehicle::kPhysical);
    S().drivers[3].releaseFlags = 0;
    S().DespawnVehicle(3);
    EXPECT_EQ(S().vehicles[3].flags, TrafficVehicle::kPhysical);
    EXPECT_EQ(S().drivers[3].releaseFlags, 0);
    EXPECT_FALSE(S().forcedRelease.Test(3));
    EXPECT_FALSE(S().alive.Test(3));

    ActiveDriver(5);
    Entity(5, TrafficVehicle::kInUse);
    S().taken.Set(5);
    S().DespawnVehicle(5);
    // 0x01 for active plus 0x08, the mark that DespawnVehicle adds.
    EXPECT_EQ(S().drivers[5].releaseFlags, 0x09);
    EXPECT_TRUE(S().forcedRelease.Test(5));
    EXPECT_FALSE(S().alive.Test(5));
    // The despawn of driver 3 above is not counted here; of the two, only driver 5 was put in the
    // taken set.
    ASSERT_EQ(S().frameReleases[0].count, 1u) << "the release is noted";
    EXPECT_EQ(S().frameReleases[0].items[0], 5);

    for (uint32_t i : {201u, 360u, 400u})
    {
        Entity(i, TrafficVehicle::kInUse);
        S().DespawnVehicle(i);
        EXPECT_FALSE(S().alive.Test(i));
    }
    // The pools start at 200, 350 and 385, so records 201, 360 and 400 are requests 1, 10 and 15.
    EXPECT_EQ(S().parkedPool.requests[1].flags, 0x08);
    EXPECT_EQ(S().placedPool.requests[10].flags, 0x08);
    EXPECT_EQ(S().cutscenePool.requests[15].flags, 0x08);

    // The next vehicle tick lets the forced driver go.
    S().TickVehicles();
    EXPECT_FALSE(S().activeDrivers.Test(5));
    EXPECT_FALSE(S().forcedRelease.Test(5));
}

// Released drivers are listed by their place from the front: of the five drivers 20 to 24, places
// 0 and 3 are drivers 20 and 23. A queue of four is kept whole.
TEST_F(TrafficRetirementTest, QueuesOfMoreThanFourSlowFollowersLoseEveryThirdOne)
{
    struct Case
    {
        uint32_t length;
        std::vector<uint32_t> released;
    } cases[] = {{4, {}}, {5, {0, 3}}, {7, {0, 3, 6}}};
    for (const Case& c : cases)
    {
        S().activeDrivers.Clear();
        // Drivers 20.. from the front: the walk starts at the lowest index, the front one, and
        // collects the drivers behind it.
        std::vector<uint16_t> rearToFront;
        for (uint32_t k = 0; k < c.length; ++k)
        {
            // This also puts the release flags back to active alone, so requests from the case
            // before do not show up again.
            ActiveDriver(20 + k, 5, 2.0f);
            rearToFront.insert(rearToFront.begin(), uint16_t(20 + k));
        }
        Queue(rearToFront);
        S().ThinQueues();
        std::vector<uint32_t> released;
        for (uint32_t k = 0; k < c.length; ++k)
            if ((S().drivers[20 + k].releaseFlags & TrafficDriver::kReleaseRequested) != 0)
                released.push_back(k);
        EXPECT_EQ(released, c.released) << c.length;
    }

    // A follower at 5.0 m/s neither starts nor extends a queue: 5 drivers, the third at 5.0.
    S().activeDrivers.Clear();
    // Driver 42 splits the line into 40, 41 and 43, 44: two queues of two, both too short to thin,
    // where five in a row would have lost two.
    for (uint32_t k = 0; k < 5; ++k)
        ActiveDriver(40 + k, 5, k == 2 ? 5.0f : 1.0f);
    Queue({44, 43, 42, 41, 40});
    S().ThinQueues();
    for (uint32_t k = 0; k < 5; ++k)
        EXPECT_EQ(S().drivers[40 + k].releaseFlags & TrafficDriver::kReleaseRequested, 0) << k;
}

// The three calls loosen one filter at a time: the first spares kind 1 and skip-marked vehicles,
// the second takes kind 1 as well, and the third ignores the mark.
TEST_F(TrafficRetirementTest, AClearTakesEverythingWithinTheHorizontalRadiusAtAnyHeight)
{
    const Vector4 centre = {100.0f, 0.0f, 100.0f, 1.0f};
    // 30 squared is 900 on both sides of the comparison, so the edge belongs to the circle; 30.01
    // squared is about 900.6 and falls outside.
    Entity(1, TrafficVehicle::kInUse, {130.0f, 100.0f, 100.0f, 1.0f});  // at 30 m, 100 m above
    Entity(2, TrafficVehicle::kInUse, {100.0f, -100.0f, 70.0f, 1.0f});  // at 30 m, below
    Entity(3, TrafficVehicle::kInUse, {130.01f, 0.0f, 100.0f, 1.0f});   // just outside
    Entity(360, TrafficVehicle::kInUse, {101.0f, 0.0f, 100.0f, 1.0f}); // kind 1, skip-marked
    S().vehicles[360].kindFlags = 0x81;
    S().vehicles[360].physicsCreateByte = 1;
    Entity(250, TrafficVehicle::kInUse, {101.0f, 0.0f, 100.0f, 1.0f}); // kind 1
    S().vehicles[250].kindFlags = 1;
    S().ClearAroundPoint(centre, 30.0f, false, true);
    EXPECT_FALSE(S().alive.Test(1));
    EXPECT_FALSE(S().alive.Test(2));
    EXPECT_TRUE(S().alive.Test(3));
    EXPECT_TRUE(S().alive.Test(360));
    EXPECT_TRUE(S().alive.Test(250)) << "kind 1 stays without the flag";
    S().ClearAroundPoint(centre, 30.0f, true, true);
    EXPECT_TRUE(S().alive.Test(360)) << "the skip mark";
    EXPECT_FALSE(S().alive.Test(250));
    S().ClearAroundPoint(centre, 30.0f, true, false);
    EXPECT_FALSE(S().alive.Test(360));
}

// The clear runs only once the clock is past the due time. At equality it stays pending; one
// microsecond later it runs and disarms itself.
TEST_F(TrafficRetirementTest, ATimedClearDueNowWaitsOneMoreFrame)
{
    Entity(1, TrafficVehicle::kInUse, {1.0f, 0.0f, 1.0f, 1.0f});
    const uint64_t now = system->simClock.timeUs;
    S().clearArea = {};
    S().clearArea.position = {0.0f, 0.0f, 0.0f, 1.0f};
    S().clearArea.radius = 5.0f;
    S().clearArea.time[0] = uint32_t(now);
    S().clearArea.time[1] = uint32_t(now >> 32);
    S().clearPending = 1;
    S().UpdateTimedClear();
    EXPECT_TRUE(S().alive.Test(1));
    EXPECT_EQ(S().clearPending, 1);
    system->simClock.timeUs = now + 1;
    S().UpdateTimedClear();
    EXPECT_FALSE(S().alive.Test(1));
    EXPECT_EQ(S().clearPending, 0);
}

// The speed is updated first and the move uses the new speed. 0.05 - 3 * 0.02 = -0.01 is held at
// 0, so the driver stays where it is; 10 + 2 * 0.02 = 10.04 moves it 10.04 * 0.02 = 0.2008 along
// its direction.
TEST_F(TrafficRetirementTest, DeadReckoningNeverRunsASlowingDriverBackwards)
{
    struct Case
    {
        float speed, acceleration, moved, after;
    } cases[] = {{0.05f, -3.0f, 0.0f, 0.0f}, {10.0f, 2.0f, 10.04f * 0.02f, 10.04f}};
    for (const Case& c : cases)
    {
        ActiveDriver(8);
        S().dtBroadcast = {0.02f, 0.02f, 0.02f, 0.02f};
        KoMathVPU::Matrix44& m = S().motionStates[8];
        // The fourth components carry scalars: acceleration beside the direction in row 1, speed
        // beside the position in row 3. (0.6, 0, 0.8) has length one, so it does not scale the
        // distance moved.
        m.rows[1] = {0.6f, 0.0f, 0.8f, c.acceleration};
        m.rows[3] = {1.0f, 2.0f, 3.0f, c.speed};
        S().DeadReckon();
        EXPECT_FLOAT_EQ(m.rows[3].w, c.after);
        EXPECT_FLOAT_EQ(m.rows[3].x, 1.0f + 0.6f * c.moved);
        EXPECT_FLOAT_EQ(m.rows[3].z, 3.0f + 0.8f * c.moved);
        EXPECT_EQ(m.rows[3].y, 2.0f);
    }
}

// Each call moves the progress on by 50 until it reaches 200; the fifth call finds it there and
// leaves it.
TEST_F(TrafficRetirementTest, TheFramesBetweenTicksSenseFiftyDriversEachThenThinOnce)
{
    // Drivers 0..199 active and older than the tick; the sensing result of each is stamped.
    S().sensingProgress = 0;
    S().afterTick = 1;
    ActiveDriver(60, 5, 1.0f);
    std::vector<uint32_t> progress;
    for (int frame = 0; frame < 5; ++frame)
    {
        S().ReducedUpdate();
        progress.push_back(S().sensingProgress);
        EXPECT_EQ(S().afterTick, 0);
    }
    EXPECT_EQ(progress, (std::vector<uint32_t>{50, 100, 150, 200, 200}));
}

// The start zones arrive as given, and the 0xFFFF of the last car passes through like any other
// value. Running traffic goes to the first step of the stopping phase, and hold and holdOnStart
// are both overwritten.
TEST_F(TrafficRetirementTest, AScheduledRestartArmsTheChecksAndStopsRunningTraffic)
{
    S().phase = TrafficSystem::kRunning;
    S().holdOnStart = 1;
    const uint16_t zones[kRaceCars] = {1, 2, 3, 4, 5, 6, 7, 0xFFFF};
    S().ApplyScheduledRestart(zones);
    EXPECT_EQ(S().cleanUpRequests[0], 1);
    EXPECT_EQ(S().cleanUpRequests[1], 1);
    EXPECT_EQ(S().startZonesValid, 1);
    EXPECT_EQ(S().startZones[6], 7);
    EXPECT_EQ(S().startZones[7], 0xFFFF);
    EXPECT_EQ(S().phase, TrafficSystem::kStopping);
    EXPECT_EQ(S().stopStep, 0u);
    EXPECT_EQ(S().hold, -1);
    EXPECT_EQ(S().holdOnStart, 0u);
}

// Vehicle 12 is in use and joins the set; 13 is not in use and stays out, yet its flag ends at 0
// as well. The third entry names 12 again with a last field of 0.
TEST_F(TrafficRetirementTest, NewlyPhysicalVehiclesJoinTheTakenSetOnce)
{
    Entity(12, TrafficVehicle::kInUse);
    Entity(13, 0);
    S().newlyPhysical[0] = {12, 0, 0, 1};
    S().newlyPhysical[1] = {13, 0, 0, 1};
    S().newlyPhysical[2] = {12, 0, 0, 0};
    S().newlyPhysicalCount = 3;
    S().ApplyNewlyPhysical();
    EXPECT_TRUE(S().taken.Test(12));
    EXPECT_FALSE(S().taken.Test(13));
    EXPECT_EQ(S().newlyPhysical[0].flag, 0);
    EXPECT_EQ(S().newlyPhysical[1].flag, 0);
}
} // namespace traffic_retirement_test
