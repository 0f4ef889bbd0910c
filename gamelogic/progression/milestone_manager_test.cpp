/*
 * Runs the milestone manager inside a game-logic test world and checks what it counts, awards,
 * reports and shows. The base fixture sets up three milestones and a profile with 16,000 m and two
 * crashes; Race puts the local competitor into a two-part challenge, and tests then change
 * statistics, weapon hits or car state before calling Update. The driving fixture adds a car in a
 * vehicle world and has already run one update when a test body begins.
 */
#include "gamelogic/progression/milestone_manager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "gamelogic/feedback_messages_test_support.h"
#include "gamelogic/modes/mode_test_world.h"
#include "gamelogic/progression/progression_test_world.h"
#include "vehicle/physics_object_classes.h"
#include "platform/virtual_memory.h"
#include "resource/vehicle_list.h"
#include "vehicle/vehicle_world_module.h"
#include "network/online_state_seam.h"

namespace milestone_manager_test
{
constexpr uint32_t kDistance = 745194;
constexpr uint32_t kCrashes = 745195;
constexpr uint32_t kCopRoadblocks = 745175;
constexpr uint32_t kDistanceMessage = 9101;
constexpr uint32_t kCrashMessage = 9102;
constexpr uint32_t kRoadblockMessage = 9103;

// The local competitor in slot 0 driving car 2 in a running challenge of two parts, the
// milestones' definitions in the progression's list, and the profile's lifetime totals.
class MilestoneTest : public mode_test::GameLogicWorld
{
protected:
    void SetUp() override
    {
        GameLogicWorld::SetUp();
        // The weapon tests dereference this manager, so it has to exist before a test body runs.
        if (module->modes.weaponsManager == nullptr)
            module->ConstructModeManager();
        career.Attach(module.get());
        local = &AddCompetitor(0, kCompetitorLocalPlayer, false, 0, kCar);
        module->milestones.Construct(module.get());
        messages = std::make_unique<FeedbackTestMessages>(*module);
        // The texts hold the two parameters and nothing else, so what is shown spells out the
        // award: the threshold, then the bounty.
        messages->Define(kDistanceMessage, u"{value} {bounty}");
        messages->Define(kCrashMessage, u"{value} {bounty}");
        messages->Define(kRoadblockMessage, u"{value} {bounty}");
        // Distances in miles: 10 and 20 miles.
        career.AddMilestone({.id = kDistance, .message = kDistanceMessage, .distance = 1, .levels = {{10, 500}, {20, 900}}});
        // The levels lie close together so that a few crashes cross several: on top of the
        // profile's 2, an event's 1, 3 and 4 crashes reach 3, 5 and 6.
        career.AddMilestone({.id = kCrashes, .message = kCrashMessage, .levels = {{3, 40}, {5, 60}, {6, 70}}});
        career.AddMilestone({.id = kCopRoadblocks, .message = kRoadblockMessage, .levels = {{2, 15}}});
        // This is 93 m short of the first threshold of 16,093 m, so a small event distance is
        // enough to cross it.
        career.SetDriving("distance", 16000);
        career.SetDriving("nCrashes", 2);
        OnlineStateSeam::Telemetry(*network).telemetryEnabled = 1;
    }
    void TearDown() override
    {
        // The messages were built on the module, so they go before the base class takes its world
        // down.
        messages.reset();
        GameLogicWorld::TearDown();
    }
    // A challenge of two parts runs with the local competitor taking part, at its first part.
    void Race()
    {
        // The mask takes in slot 0, where the local competitor sits; the first test passes 0x2 to
        // leave it out.
        RunChallenge(55, 0x1);
        ChallengeManager& c = module->challenges;
        // The parts are in place before the participant is set up on the challenge, so parts 0 and
        // 1 can be timed and part 2 is past the end.
        c.challenge.parts.assign(2, ActiveChallenge::Part{});
        c.challenge.partFlags.assign(2, 0);
        ASSERT_TRUE(local->participant.SetUp(c.challenge));
    }
    VantixStats& stats() { return module->saveGameOnline.report.stats; }
    std::vector<std::u16string> Shown() const { return messages->Texts("Milestone"); }
    // The array reference accepts exactly four characters and a terminator, so a literal tag of
    // another length does not compile.
    std::vector<std::string> Reports(const char (&tag)[5]) const
    {
        std::vector<std::string> texts;
        for (uint32_t i = 0; i < networkInput->telemetry.count; ++i)
            if (networkInput->telemetry.events[i].stringTag == TelemetryTag(tag))
                texts.emplace_back(networkInput->telemetry.events[i].parameters);
        return texts;
    }

    static constexpr int32_t kCar = 2;
    progression_test::CareerFixture career;
    std::unique_ptr<FeedbackTestMessages> messages;
    Competitor* local = nullptr;
};

TEST_F(MilestoneTest, NothingIsFollowedUnlessTheLocalCompetitorIsTimedInARunningChallenge)
{
    MilestoneManager& m = module->milestones;
    // These wait through all the refused updates. With the profile's 2 they make 7, above 3, 5 and
    // 6, so the last update pays 40 + 60 + 70 = 170.
    stats().crashCount = 5;
    m.Update();
    EXPECT_FALSE(m.IsStarted()) << "no challenge";
    RunChallenge(55, 0x2);
    m.Update();
    EXPECT_FALSE(m.IsStarted()) << "the local competitor does not take part";
    Race();
    // From here one condition is broken at a time and put right before the next, so each refusal
    // has a single cause.
    local->participant.SplitTimes()[0] = 1000;
    m.Update();
    EXPECT_FALSE(m.IsStarted()) << "its part has a time";
    local->participant.SplitTimes()[0] = ChallengeParticipant::kNoTime;
    local->participant.part = 2;
    m.Update();
    EXPECT_FALSE(m.IsStarted()) << "past its last part";
    local->participant.part = 1;
    m.Update();
    EXPECT_TRUE(m.IsStarted());
    // Started from the profile's two crashes: the event's five pass all three levels at once.
    EXPECT_EQ(m.GetAwardedBounty(), 170u);
}

TEST_F(MilestoneTest, ThresholdsPassedDuringTheEventAreAwarded)
{
    MilestoneManager& m = module->milestones;
    Race();
    m.Update();
    ASSERT_TRUE(m.IsStarted());
    ASSERT_EQ(m.GetTracker().GetPairCount(), 3u);
    // The pairs follow the order in which the fixture added the milestones: distance is 0, crashes
    // 1 and roadblocks 2.
    EXPECT_EQ(m.GetTracker().GetStartPair(0).statId, kDistance);
    EXPECT_EQ(m.GetTracker().GetStartPair(0).value, 16000);
    EXPECT_EQ(m.GetTracker().GetStartPair(1).value, 2);

    // 10 miles are 16,093 m: 92 m more is one short.
    stats().distance = 92.0f;
    m.Update();
    EXPECT_TRUE(Shown().empty());
    // 16,000 + 93.5 is past 16,093, and the half metre keeps the check off the exact edge of a
    // float.
    stats().distance = 93.5f;
    m.Update();
    ASSERT_EQ(Shown().size(), 1u);
    EXPECT_EQ(Shown()[0], u"I13:16,093 I13:500");
    EXPECT_EQ(m.GetAwardedBounty(), 500u);
    EXPECT_TRUE(module->unlocks.IsStale()) << "the unlocks are computed again";

    // Three crashes at once pass two levels: each pays (the queue shows a message once).
    module->unlocks.Update();
    stats().crashCount = 3;
    m.Update();
    EXPECT_EQ(Shown(), (std::vector<std::u16string>{u"I13:16,093 I13:500", u"I13:3 I13:40"}));
    // The 500 for the distance is joined by 40 and 60, as 2 + 3 = 5 crashes reach the thresholds 3
    // and 5.
    EXPECT_EQ(m.GetAwardedBounty(), 600u);
    m.Update();
    EXPECT_EQ(m.GetAwardedBounty(), 600u) << "nothing twice";

    // The event ends; the next starts from the totals of then.
    module->challenges.StopChallenge(1);
    // The test does not call Stop on the manager: stopping the challenge has to reset it.
    EXPECT_FALSE(m.IsStarted());
    // The profile takes over the three crashes and the event's statistics are cleared, so they are
    // not counted twice. One more crash makes 6, which pays the last level alone.
    career.SetDriving("nCrashes", 5);
    stats().Clear();
    messages->Queue("Milestone").ClearAll();
    Race();
    m.Update();
    EXPECT_EQ(m.GetAwardedBounty(), 0u);
    EXPECT_EQ(m.GetTracker().GetStartPair(1).value, 5);
    stats().crashCount = 1;
    m.Update();
    EXPECT_EQ(Shown(), (std::vector<std::u16string>{u"I13:6 I13:70"}));
    EXPECT_EQ(m.GetAwardedBounty(), 70u);
}

TEST_F(MilestoneTest, LookupsBetweenEvents)
{
    const MilestoneManager& m = module->milestones;
    uint32_t level = 99;
    // The thresholds are whole metres: 10 miles, 16,093.44 m, give 16,093, and 20 miles, 32,186.88
    // m, give 32,187.
    EXPECT_EQ(m.GetNextThreshold(kDistance, 16092, &level), 16093);
    EXPECT_EQ(level, 0u);
    // A value equal to a threshold has passed it, so the answer moves on to the next level.
    EXPECT_EQ(m.GetNextThreshold(kDistance, 16093, &level), 32187);
    EXPECT_EQ(level, 1u);
    EXPECT_EQ(m.GetNextThreshold(kDistance, 40000, &level), -1);
    EXPECT_EQ(level, 1u) << "the last level";
    EXPECT_EQ(m.GetNextThreshold(12345, 0, &level), -1) << "no such milestone";
    EXPECT_EQ(m.GetStatValue(kCrashes), 2);
    EXPECT_EQ(m.GetStatValue(12345), 0);
    EXPECT_EQ(m.CountReachedLevels(kCrashes, false), 3u);
    EXPECT_EQ(m.CountReachedLevels(kCrashes, true), 0u);
    career.SetDriving("nCrashes", 5);
    EXPECT_EQ(m.CountReachedLevels(kCrashes, true), 2u);
    EXPECT_TRUE(m.IsLevelReached(kCrashes, 1));
    EXPECT_FALSE(m.IsLevelReached(kCrashes, 2));
    // The profile's 5 falls short of the third level at 6; one crash in the event closes the gap.
    stats().crashCount = 1;
    EXPECT_TRUE(m.IsLevelReached(kCrashes, 2)) << "with the event's value";
    EXPECT_FALSE(m.IsLevelReached(kCrashes, 3)) << "no such level";
    // The event's crash is still set but does not count here: 5 + 1 would reach all three crash
    // levels, yet the progress comes from the profile total alone and gives 2.
    EXPECT_EQ(m.SumProgressForType(0, true), 2u) << "crashes 2, distance 0, roadblocks 0";
    // Three crash levels, two distance levels and one roadblock level.
    EXPECT_EQ(m.SumProgressForType(0, false), 6u) << "every level of the three";
    EXPECT_EQ(m.SumProgressForType(2, false), 0u) << "no milestone of that type";
}

TEST_F(MilestoneTest, TheLocalCompetitorsWeaponEventsCountAndAreReported)
{
    MilestoneManager& m = module->milestones;
    stats().side = 1; // a cop: the roadblock is its first weapon
    local->isCop = 1;
    Race();
    // This starts the tracker before any hit is queued, so the statistics checked below come from
    // the update that follows.
    m.Update();
    WeaponsManager& weapons = *module->modes.weaponsManager;
    // {victim, reporter, owner, type, success, level}
    weapons.AppendHit({3, 3, 0, 9, 1, 2});  // fired, worked
    // A miss is still reported, with succ=0, but adds no hit.
    weapons.AppendHit({4, 4, 0, 9, 0, 1});  // fired, missed
    weapons.AppendHit({0, 0, 5, 4, 1, 0});  // fired at the local competitor
    weapons.AppendHit({6, 6, 5, 9, 1, 0});  // between others
    // The local competitor is both source and target, so the event neither counts nor reports.
    weapons.AppendHit({0, 0, 0, 9, 1, 0});  // at itself
    m.Update();
    EXPECT_EQ(stats().HitCount(9), 1u);
    // The hit of type 4 was taken, not dealt, so it appears in the telemetry alone.
    EXPECT_EQ(stats().HitCount(4), 0u);
    EXPECT_EQ(Reports("WPNU"), (std::vector<std::string>{"succ=1\ntype=rdbk\nlevl=2\n", "succ=0\ntype=rdbk\nlevl=1\n"}));
    EXPECT_EQ(Reports("WPNS"), (std::vector<std::string>{"succ=1\ntype=spkc\nlevl=0\n"}));
    EXPECT_TRUE(Shown().empty());
    // Left in the queue, the first roadblock would count again beside the new one and make 3
    // instead of 2.
    weapons.ClearEventQueues();
    weapons.AppendHit({2, 2, 0, 9, 1, 0});
    m.Update();
    EXPECT_EQ(stats().HitCount(9), 2u);
    ASSERT_EQ(Shown().size(), 1u) << "two roadblock hits";
    EXPECT_EQ(Shown()[0], u"I13:2 I13:15");
}

// The hit queue lives one frame: the mode manager's frame start empties it, so a hit counts in
// the update of its frame only.
TEST_F(MilestoneTest, AHitCountsInItsOwnFrameOnly)
{
    MilestoneManager& m = module->milestones;
    Race();
    m.Update();
    WeaponsManager& weapons = *module->modes.weaponsManager;
    // {victim, reporter, owner, type, success, level}: the racer's spike strip and EMP, a
    // helicopter's strip.
    weapons.AppendHit({3, 3, 0, 3, 1, 1});
    weapons.AppendHit({4, 4, 0, 6, 1, 0});
    weapons.AppendHit({5, 5, 0, 11, 1, 0});
    m.Update();
    // The update after this one sees an empty queue. If the hits stayed, the first strip would
    // count in all three updates and the total would be 4, not 2.
    module->modes.BeginFrame();
    m.Update();
    module->modes.BeginFrame();
    weapons.AppendHit({3, 3, 0, 3, 1, 1});
    m.Update();
    EXPECT_EQ(stats().HitCount(3), 2u);
    EXPECT_EQ(stats().HitCount(6), 1u);
    EXPECT_EQ(stats().HitCount(1), 0u) << "the racers' list has no type 1";
    // The racers' weapons 8, 3, 6, 5: the strip is the second slot, the EMP the third.
    EXPECT_EQ(stats().weaponHits[1], 2u);
    EXPECT_EQ(stats().weaponHits[2], 1u);
    // Type 11 counts as type 1, which has no racer slot, so the helicopter's strip leaves no trace
    // in the other slots.
    EXPECT_EQ(stats().weaponHits[0] + stats().weaponHits[3], 0u);
    EXPECT_EQ(stats().FiredCount(3), 0u) << "a hit is no shot";
}

// The driving statistics need the local car in the vehicle world.
class MilestoneDrivingTest : public MilestoneTest
{
protected:
    void SetUp() override
    {
        MilestoneTest::SetUp();
        // All slots are emptied first, so car 2 is the one car that leads to an entry: slot 2
        // holds 5, and entry 5 holds the physics object.
        for (int32_t& slot : vehicles->simWorld.raceCarSlots)
            slot = -1;
        vehicles->simWorld.entries = entries;
        entries[5] = {1, VehicleSimWorld::kKindRaceCar, vehicle.get()};
        vehicles->simWorld.raceCarSlots[kCar] = 5;
        GetModuleDirectory().SetHandleSlot(HandleSlot::VehicleWorld, &vehicleWorldHandle);
        RaceCarRecord& r = raceCars->cars[kCar];
        r.SetActive();
        r.hasModel = 1;
        vehicle->signedSpeedMph.x = 50.0f;
        // Half a second at double speed makes each update exactly 1 second, so nitrous time reads
        // in whole seconds.
        system->GetSimClock()->step = 0.5f;
        system->GetSimClock()->scale = 2.0f;
        Race();
        module->milestones.Update();
        // The starting update drove too: each test counts from zero.
        stats().Clear();
    }
    void TearDown() override
    {
        // The vehicle list lies in the low block, so it is released before that memory is given
        // back. The block exists just in tests that called TopSpeed.
        raceCars->vehicleList.Release();
        if (low != nullptr)
            platform::Release(low, kLowBytes);
        // The slot points at a member of this fixture, so it has to be put back before the fixture
        // goes away.
        GetModuleDirectory().SetHandleSlot(HandleSlot::VehicleWorld, saved);
        MilestoneTest::TearDown();
    }
    // The car's vehicle in a vehicle list of its own, with that top speed.
    void TopSpeed(float mph)
    {
        // The resource entry keeps the list's address in 32 bits, so the block has to lie in low
        // memory. It holds the entry at 0, the list at 128 and the vehicle at 256.
        low = static_cast<uint8_t*>(platform::AllocateLow(kLowBytes));
        ASSERT_NE(low, nullptr);
        std::memset(low, 0, kLowBytes);
        auto* entry = new (low) ResourceEntry();
        auto* list = reinterpret_cast<VehicleList*>(low + 128);
        auto* vehicle = reinterpret_cast<VehicleListEntry*>(low + 256);
        vehicle->id = 2101;
        vehicle->gameTopSpeed = mph;
        list->vehicleCount = 1;
        list->vehicles.Set(vehicle);
        entry->data[MAIN] = uint32_t(reinterpret_cast<uintptr_t>(list));
        DovResource::THandle handle;
        handle.entry.Set(entry);
        ASSERT_TRUE(raceCars->vehicleList.AddList(handle));
        raceCars->cars[kCar].firstKey = 0;
    }
    static constexpr size_t kLowBytes = 4096;
    uint8_t* low = nullptr;
    NitrousRecord& nitrous() { return *module->nitrous.GetRecord(0); }
    // Read while the fixture is constructed, before SetUp replaces the slot.
    void* saved = GetModuleDirectory().GetHandleSlot(HandleSlot::VehicleWorld);
    std::unique_ptr<VehicleWorldModule> vehicles = std::make_unique<VehicleWorldModule>();
    std::unique_ptr<RaceCarPhysicsObject> vehicle = std::make_unique<RaceCarPhysicsObject>();
    VehicleEntry entries[VehicleSimWorld::kEntryCount] = {};
    // Members are initialised in the order of declaration, so this has to stay below vehicles,
    // whose pointer it takes.
    ModuleHandle vehicleWorldHandle{vehicles.get()};
};

TEST_F(MilestoneDrivingTest, DistancesAndTimesFollowTheCarsStateForEachStep)
{
    // 50 mph for 0.5 s at twice the speed: 22.352 m, and 1 s of time.
    const float d = 50.0f * 0.44704f;
    nitrous().earning[uint32_t(NitrousEarnKind::Drift)] = 1;
    nitrous().earning[uint32_t(NitrousEarnKind::Slipstream)] = 1;
    // The large count keeps the boost on over several updates; setting it to 0 further down ends
    // it.
    nitrous().minimumBoost.count = 1000000;
    module->milestones.Update();
    EXPECT_FLOAT_EQ(stats().drift, d);
    EXPECT_FLOAT_EQ(stats().slipstream, d);
    EXPECT_EQ(stats().oncoming, 0.0f);
    EXPECT_FLOAT_EQ(stats().nitrousTime, 1.0f);
    EXPECT_EQ(stats().topSpeed, 0.0f) << "the car's vehicle has no top speed";
    EXPECT_EQ(stats().nearMissCount, 0u);
    EXPECT_EQ(stats().shortcutDistance, 0.0f) << "no road";

    nitrous().earning[uint32_t(NitrousEarnKind::Drift)] = 0;
    nitrous().earning[uint32_t(NitrousEarnKind::Oncoming)] = 1;
    nitrous().earning[uint32_t(NitrousEarnKind::OncomingNearMiss)] = 1;
    vehicle->signedSpeedMph.x = -25.0f; // backwards counts as far
    module->milestones.Update();
    EXPECT_FLOAT_EQ(stats().drift, d);
    EXPECT_FLOAT_EQ(stats().oncoming, d / 2.0f);
    // The slipstream byte was left set, so the second step at half the speed adds d / 2 to the
    // first d.
    EXPECT_FLOAT_EQ(stats().slipstream, d * 1.5f);
    EXPECT_EQ(stats().nearMissCount, 1u);
    EXPECT_FLOAT_EQ(stats().nitrousTime, 2.0f);
    nitrous().minimumBoost.count = 0;
    module->milestones.Update();
    EXPECT_FLOAT_EQ(stats().nitrousTime, 2.0f) << "no boost, no time";
    // The third step still runs at -25 mph and adds the second half of d.
    EXPECT_FLOAT_EQ(stats().oncoming, d);
    EXPECT_EQ(stats().nearMissCount, 2u) << "one a step while the byte is set";

    // A stopped clock or a car no longer loaded adds nothing.
    system->GetSimClock()->running = 0;
    module->milestones.Update();
    system->GetSimClock()->running = 1;
    // The clock runs again by now, so the car's state is the one reason left for adding nothing.
    raceCars->cars[kCar].hasModel = 0; // no longer loaded
    module->milestones.Update();
    EXPECT_FLOAT_EQ(stats().oncoming, d);
    EXPECT_EQ(stats().nearMissCount, 2u);
}

TEST_F(MilestoneDrivingTest, TheTopSpeedDistanceCountsAtOrAboveTheVehiclesTopSpeed)
{
    TopSpeed(50.0f);
    const float d = 50.0f * 0.44704f;
    // 49.9 / 50 is 0.998, just below the ratio of 1 that counts; 50 / 50 meets it exactly.
    vehicle->signedSpeedMph.x = 49.9f;
    module->milestones.Update();
    EXPECT_EQ(stats().topSpeed, 0.0f);
    vehicle->signedSpeedMph.x = 50.0f;
    module->milestones.Update();
    EXPECT_FLOAT_EQ(stats().topSpeed, d);
    vehicle->signedSpeedMph.x = 60.0f;
    module->milestones.Update();
    // The whole distance at the actual speed is added, not just the part above the top speed.
    EXPECT_FLOAT_EQ(stats().topSpeed, d + 60.0f * 0.44704f);
}

TEST_F(MilestoneDrivingTest, AFullNitrousBarCountsOnceUntilTheBarEmpties)
{
    // Falling to 50 does not re-arm the count, so the second 100 after it adds nothing; 0.01 does,
    // and the last entry makes 2. The counts are running totals, as the statistics are not cleared
    // between steps.
    const float amounts[] = {99.0f, 100.0f, 100.0f, 50.0f, 100.0f, 0.01f, 100.0f};
    const uint32_t counts[] = {0, 1, 1, 1, 1, 1, 2};
    for (size_t i = 0; i < std::size(amounts); ++i)
    {
        nitrous().amount = amounts[i];
        module->milestones.Update();
        EXPECT_EQ(stats().fullNitrousCount, counts[i]) << i;
    }
}
} // namespace milestone_manager_test
