/*
 * Runs the road times manager inside a real game-logic module and profile, with a fake world
 * answering its links. A test changes the fake's car position, occupied triggers, roads or clock
 * step, calls Update once per frame, and then checks the manager's fields, the profile's rows and
 * the awards the fake collected. A run takes three steps in order: a frame outside, a frame inside
 * a trigger, and a frame outside again on the road's side. Some tests write manager fields
 * directly to reach a limit without driving for minutes. The script test stands apart, as it needs
 * no module to exist.
 */
#include "gamelogic/roads/road_times_manager.h"

#include <gtest/gtest.h>

#include "flow/script/script_host_test_support.h"

#include <memory>
#include <set>
#include <vector>

#include <lua.hpp>

#include "core/text/crc.h"
#include "gamelogic/game_logic_module.h"
#include "flow/script/script_host.h"
#include "resource/binding/binding_manager.h"

namespace
{
using KoMathVPU::Vector4;
// A sentinel far from 0, because 0 is a value the profile really stores: the cop columns of a new
// row read back as 0, not as this.
constexpr int64_t kNoTime = INT64_MIN;
// One frame of a 60 Hz clock. The manager counts whole microseconds, so 1/60 s becomes 16,666 with
// the fraction dropped; the exact run times expected below are multiples of that.
constexpr float kStep = 1.0f / 60.0f;

// Road 0 runs along +x from trigger 10 (at x 0, its axis -x: leaving towards +x is onto the road)
// to trigger 11 (at x 1000, axis +x). Road 1 is timed too (triggers 20, 21), road 2 is not.
struct FakeWorld
{
    // Stands in for the modules behind the links. Position and trigger occupancy are independent
    // here: moving the car does not put it in a trigger, so a test has to set both before the
    // frame that should see them.
    bool running = true;
    float step = kStep;
    // Differs from the local competitor's index, 0, so an award filed under the car instead of the
    // competitor would show.
    int32_t car = 3;
    bool loaded = true;
    Vector4 position{-5.0f, 0.0f, 0.0f, 1.0f};
    std::set<uint32_t> inside;
    // The place in this list is the road index used by runRoad and the locks, while 501 to 503 are
    // the road ids the profile rows are keyed by. Road index 0 therefore has its record under 501.
    std::vector<RoadTimesManager::Road> roads = {
        {501, 10, 11, RoadTimesManager::kTimedRoad}, {502, 20, 21, RoadTimesManager::kTimedRoad}, {503, 30, 31, 0}};
    // These two are equal by default, so no road change is reported. Tests that write
    // playersBestTime by hand depend on that, because a road change loads the best time again and
    // would overwrite theirs.
    int32_t lastRoad = -1;
    int32_t previousRoad = -1;
    int32_t segment = -1;
    bool resetting = false;
    bool targets = false;
    std::vector<uint32_t> targetSeconds;
    // Pairs of competitor and score type, in the order they were awarded.
    std::vector<std::pair<int32_t, uint32_t>> awards;

    // The links are plain function pointers, so the lambdas below cannot capture anything; the
    // world reaches them through the context pointer instead.
    static FakeWorld& Of(void* c) { return *static_cast<FakeWorld*>(c); }
    // The result points back at this object, so the world must stay in place for as long as the
    // manager uses the links. The challenge road list is left null here, and the one test that
    // needs it sets it.
    RoadTimesManager::Links Links()
    {
        RoadTimesManager::Links l;
        l.context = this;
        l.simulationRunning = [](void* c) { return Of(c).running; };
        // Run time and display time are fed from the same step, so changing it speeds up both
        // clocks together.
        l.simulationStep = [](void* c) { return Of(c).step; };
        l.gameStep = [](void* c) { return Of(c).step; };
        l.localRaceCar = [](void* c) { return Of(c).car; };
        l.carLoaded = [](void* c, int32_t) { return Of(c).loaded; };
        l.carPosition = [](void* c, int32_t) { return Of(c).position; };
        // Answers the three values the tests steer: 3 the last road, 4 the road of the frame
        // before, 5 the segment. Any other value reads as none.
        l.roadState = [](void* c, int32_t, uint32_t value) {
            return value == 3 ? Of(c).lastRoad : value == 4 ? Of(c).previousRoad : value == 5 ? Of(c).segment : -1;
        };
        l.roadCount = [](void* c) { return uint32_t(Of(c).roads.size()); };
        l.road = [](void* c, int32_t i, RoadTimesManager::Road& out) {
            if (i < 0 || size_t(i) >= Of(c).roads.size())
                return false;
            out = Of(c).roads[size_t(i)];
            return true;
        };
        l.carInTrigger = [](void* c, int32_t, uint32_t t) { return Of(c).inside.count(t) != 0; };
        // The last digit of the id picks the end: 11, 21 and 31 stand at x 1000 with axis +x, the
        // others at x 0 with axis -x. Triggers 10 and 20 therefore share a place, which lets the
        // lock test leave road 1's trigger without moving far.
        l.triggerPlace = [](void*, uint32_t t, Vector4& at, Vector4& axis) {
            const bool far = t % 10 == 1;
            at = {far ? 1000.0f : 0.0f, 0.0f, 0.0f, 1.0f};
            axis = {far ? 1.0f : -1.0f, 0.0f, 0.0f, 0.0f};
            return true;
        };
        l.resetPending = [](void* c, int32_t) { return Of(c).resetting; };
        l.hasRoadTargets = [](void* c) { return Of(c).targets; };
        l.roadTargetCount = [](void* c) { return uint32_t(Of(c).targetSeconds.size()); };
        l.roadTargetSeconds = [](void* c, uint32_t i) { return Of(c).targetSeconds[i]; };
        l.localVehicleId = [](void*) { return 77u; };
        l.awardScore = [](void* c, int32_t who, uint32_t type) { Of(c).awards.push_back({who, type}); };
        return l;
    }
};

class RoadTimesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The heap is set up before Construct, which registers the manager's bindings with the
        // module.
        logic->bindingHeap.Init(logic->bindingHeapMemory, GameLogicModuleData::kBindingHeapBytes);
        // Competitor 0 becomes the local player; the award test expects its index.
        logic->competitors.localIndex = 0;
        logic->competitors.records[0].active = 1;
        logic->competitors.records[0].index = 0;
        ASSERT_TRUE(logic->saveGame.StartFreshProfile());
        // Progression and save game must name the same profile object, as the tests look for the
        // results in the save game's.
        logic->progression.profile = &logic->saveGame.profile;
        r().Construct(logic.get());
        // Has to follow Construct, which installs the module's own links and would replace these.
        // A test that constructs again loses the fake world, so those tests run no frame
        // afterwards.
        r().links = world.Links();
    }
    RoadTimesManager& r() { return logic->roadTimes; }
    // The profile's "road_rules" row of a road: car -1 on both sides when there is none.
    struct RoadRow
    {
        // Index 0 is the racer side and index 1 the cop side, matching the flag passed in Row.
        int32_t car[2] = {-1, -1}; // racer, cop
        int64_t time[2] = {kNoTime, kNoTime};
        bool Present() const { return car[0] != -1; }
    };
    RoadRow Row(int32_t roadId) const
    {
        RoadRow row;
        // Values the profile does not fill in keep their -1 and kNoTime, and Present tells a
        // missing row by that.
        for (int side = 0; side < 2; ++side)
            logic->saveGame.profile.GetRoadRulesRecord(roadId, side == 1, &row.car[side], &row.time[side]);
        return row;
    }
    // Whether the side's result of the road waits to be synchronised.
    bool AwaitsSync(int32_t roadId, bool cop) const
    {
        int32_t ids[64];
        bool sides[64];
        const uint32_t n = logic->saveGame.profile.GetSyncStates(ids, sides, 64);
        // Both the id and the side must match, because a road's racer and cop results are
        // synchronised separately.
        for (uint32_t i = 0; i < n; ++i)
            if (ids[i] == roadId && sides[i] == cop)
                return true;
        return false;
    }

    // One frame with the car moved to x (small steps keep the jump check quiet).
    void Frame() { r().Update(); }
    void DriveTo(float x)
    {
        // Two metres in 1/60 s is 120 m/s, below the 200 m/s that counts as a jump. From x 1 to
        // 999 this takes 499 frames, about 8.3 s of run time, well inside the default limit. A
        // target behind the car is reached in a single frame, however far away it is.
        const float stride = 2.0f;
        while (world.position.x + stride < x)
        {
            world.position.x += stride;
            Frame();
        }
        world.position.x = x;
        Frame();
    }
    // From inside trigger 10 out onto road 0: the run starts on the frame the car leaves.
    void StartOnRoadZero()
    {
        // The first update takes up the move from wherever the car was before, so that the
        // distance is not measured as a jump in the frames that start the run.
        world.position = {-1.0f, 0.0f, 0.0f, 1.0f};
        r().Update();
        world.inside = {10};
        Frame();
        // Leaving the trigger and crossing to x 1 must fall in the same frame, since the side is
        // judged on exit. The offset from trigger 10 is +1 and its axis is -x, so the product is
        // -1: the side away from the axis, which is the road.
        world.inside.clear();
        world.position.x = 1.0f;
        Frame();
        // A fatal assertion ends only this helper, not the calling test, so a failed start is
        // followed by further failures in the caller.
        ASSERT_EQ(r().runRoad, 0);
    }
    // Runs whole frames until the run time reaches t, holding the car still.
    void RunFor(int64_t us)
    {
        while (r().runRoad != -1 && r().runTime < us)
            Frame();
    }

    std::unique_ptr<GameLogicModuleData> logic = std::make_unique<GameLogicModuleData>();
    FakeWorld world;
};

// The timing step keeps the segment the local car's road state reports (its fifth value), and
// holds the last one while the state reports none.
TEST_F(RoadTimesTest, TheTimingStepKeepsTheCarsSegment)
{
    world.segment = 7;
    Frame();
    EXPECT_EQ(r().runSegment, 7);
    world.segment = -1;
    Frame();
    EXPECT_EQ(r().runSegment, 7);
    world.segment = 2;
    Frame();
    EXPECT_EQ(r().runSegment, 2);
}

// Pins the state after construction and the layout the UI binds to: the type and each property are
// looked up by the checksum of their name and compared in value code, description and byte offset.
TEST_F(RoadTimesTest, ConstructionDefaultsAndBindings)
{
    EXPECT_EQ(r().runTime, 0);
    for (int64_t t : {r().timeLimit, r().timeToBeat, r().playersBestTime, r().friendsBestTime, r().currentTime})
        EXPECT_EQ(t, kNoTime);
    EXPECT_EQ(r().runRoad, -1);
    EXPECT_EQ(r().runSegment, -1);
    EXPECT_EQ(r().candidateRoad, -1);
    EXPECT_EQ(r().enteredTrigger, 0u);
    EXPECT_EQ(r().resultState, -1);
    EXPECT_TRUE(r().IsEnabled());
    EXPECT_EQ(r().friendsBestName.GetCapacity(), 64u);
    EXPECT_EQ(r().syncRequest.requestId, NetworkRequest::kNoRequestId);

    using T = DovBinding::EBindingValueType;
    const auto* type = logic->bindingManager.FindType(StringCrc32("RoadTimesManager"));
    ASSERT_NE(type, nullptr);
    const struct
    {
        const char* name;
        T code;
        const char* description;
        // The address inside the live manager; the loop turns it into an offset from the object to
        // compare with the registered location. For the name it is the address of the text itself,
        // not of the string object around it.
        const void* at;
    } fields[] = {
        {"RoadTimeVisible", T::Bool, "Do we have to display the current road time", &r().roadTimeVisible},
        {"PlayersBestTimeVisible", T::Bool, "Do we have to display the player's best time", &r().playersBestTimeVisible},
        {"FriendsBestTimeVisible", T::Bool, "Do we have to display the friend's best time", &r().friendsBestTimeVisible},
        {"CurrentTime", T::TimeMicroseconds, "Current road time", &r().currentTime},
        {"PlayersBestTime", T::TimeMicroseconds, "Players best road time", &r().playersBestTime},
        {"FriendsBestTime", T::TimeMicroseconds, "Friends best road time", &r().friendsBestTime},
        {"FriendsBestName", T::InlineText, "Friends name", r().friendsBestName.GetText()}};
    for (const auto& f : fields)
    {
        const auto* p = DovBinding::BindingManager::FindProperty(type, StringCrc32(f.name));
        ASSERT_NE(p, nullptr) << f.name;
        EXPECT_EQ(uint32_t(p->valueCode), uint32_t(f.code)) << f.name;
        EXPECT_STREQ(p->description, f.description) << f.name;
        EXPECT_EQ(p->count, 1u) << f.name;
        EXPECT_EQ(p->arity, 0u) << f.name;
        EXPECT_EQ(p->location, uint32_t(static_cast<const uint8_t*>(f.at) - reinterpret_cast<const uint8_t*>(&r())))
            << f.name;
    }
    EXPECT_STREQ(type->description, "Manager that handles the road times");
    // The numbers themselves are fixed here, so reordering the enumerators fails even though the
    // comparisons by name above would still pass.
    EXPECT_EQ(uint32_t(T::Bool), 6u);
    EXPECT_EQ(uint32_t(T::TimeMicroseconds), 14u);
    EXPECT_EQ(uint32_t(T::InlineText), 7u);
    EXPECT_TRUE(r().Load());
    // Disabled first, so that the second construction has something to restore.
    r().SetEnabled(false);
    r().Construct(logic.get());
    EXPECT_TRUE(r().IsEnabled()) << "a new construction starts enabled";
}

TEST_F(RoadTimesTest, ARunStartsOnLeavingOntoTheRoadAndFinishesAtTheFarTrigger)
{
    StartOnRoadZero();
    EXPECT_EQ(r().resultState, 0);
    EXPECT_EQ(r().checkpointCount, 2u);
    EXPECT_EQ(r().checkpoints[0].reached, 1) << "the entered trigger counts as reached";
    EXPECT_EQ(r().checkpoints[1].reached, 0);
    DriveTo(999.0f);
    // Reaching the far trigger marks it, and the trigger step of the same timing step finishes
    // the run with its time so far.
    world.inside = {11};
    // Read before the finishing frame because the recorded time does not include that frame's
    // step.
    const int64_t time = r().runTime;
    Frame();
    EXPECT_EQ(r().runRoad, -1);
    // Looked up by road id 501, not by the index 0 that runRoad holds.
    const RoadRow row = Row(501);
    ASSERT_TRUE(row.Present());
    EXPECT_EQ(row.time[0], time) << "racer columns";
    EXPECT_EQ(row.car[0], 77);
    EXPECT_EQ(row.car[1], 0) << "the cop columns of a new row";
    EXPECT_EQ(row.time[1], 0);
    EXPECT_TRUE(AwaitsSync(501, false));
    EXPECT_TRUE(logic->saveGame.profile.modified);
    ASSERT_EQ(world.awards.size(), 1u);
    EXPECT_EQ(world.awards[0], (std::pair<int32_t, uint32_t>{0, 224543}));
    EXPECT_EQ(r().playersBestTime, time) << "the recorded run is the new best";
    // Reaching the far trigger does not itself count as success: the state stays at kRunStarted
    // until MarkSucceeded or MarkFailed is called.
    EXPECT_EQ(r().resultState, 0) << "the finish leaves the result";
}

TEST_F(RoadTimesTest, EitherDirectionAndEqualBestIsNotRecorded)
{
    // Exactly one step, the time the run below will have. The limit drawn from it is 1.2 times as
    // much, about 19,999 us, so the run is not cut off before it finishes.
    r().playersBestTime = 16666;
    // Start at the far end going -x: out of trigger 11 on the side away from its axis.
    world.position = {1001.0f, 0.0f, 0.0f, 1.0f};
    Frame();
    world.inside = {11};
    Frame();
    world.inside.clear();
    world.position.x = 999.0f;
    Frame();
    ASSERT_EQ(r().runRoad, 0);
    EXPECT_EQ(r().checkpoints[1].reached, 1);
    EXPECT_EQ(r().checkpoints[0].reached, 0);
    // The frame that starts a run already adds its own step.
    EXPECT_EQ(r().runTime, 16666);
    // The car stays at x 999; occupancy alone reaches the checkpoint, which ends the run at one
    // step.
    world.inside = {10};
    Frame();
    EXPECT_EQ(r().runRoad, -1);
    EXPECT_TRUE(world.awards.empty()) << "equal to the best: not recorded";
    EXPECT_FALSE(Row(501).Present());
    EXPECT_EQ(r().playersBestTime, 16666);
}

TEST_F(RoadTimesTest, ThreeHundredSecondsExactlyIsKeptOneMicrosecondMoreIsNot)
{
    // With no road targets and no best time there is no limit of the run's own, so the default of
    // 300 s applies.
    StartOnRoadZero();
    // One step short, so the next frame lands on the limit exactly. The comparison is strict and
    // the run survives.
    r().runTime = 300000000 - 16666;
    Frame();
    EXPECT_EQ(r().runTime, 300000000);
    EXPECT_EQ(r().runRoad, 0);
    r().runTime = 300000001;
    Frame();
    EXPECT_EQ(r().runRoad, -1);
}

TEST_F(RoadTimesTest, TimeLimitFromTargetsElseTheBest)
{
    world.targets = true;
    // The later entry is used although it is smaller than the first: 75 s gives 75,000,000 us.
    world.targetSeconds = {90, 75};
    StartOnRoadZero();
    EXPECT_EQ(r().timeLimit, 75000000) << "the last target";
    // The limit is worked out again during the run, so dropping the targets takes effect on the
    // next frame. The float nearest 1.2 is about 1.2000000477, giving 120,000,004.77 us, cut to
    // 120,000,004.
    world.targets = false;
    r().playersBestTime = 100000000;
    Frame();
    EXPECT_EQ(r().timeLimit, 120000004) << "100 s x the float nearest 1.2";
    r().runTime = 120000005;
    Frame();
    EXPECT_EQ(r().runRoad, -1);
}

TEST_F(RoadTimesTest, LeavingOnTheAxisSideCancelsAndTheSameRoadDoesNotRestart)
{
    StartOnRoadZero();
    world.position.x = 2.0f;
    Frame();
    const int64_t before = r().runTime;
    // Back into trigger 10 and out onto the road again: the run goes on.
    world.inside = {10};
    Frame();
    world.inside.clear();
    world.position.x = 2.5f;
    Frame();
    EXPECT_EQ(r().runRoad, 0);
    // Two more steps on the same clock show that the run was kept; a restart would have begun
    // again from a single step.
    EXPECT_EQ(r().runTime, before + 2 * 16666);
    // Into it and out on its axis side (-x): cancelled.
    world.inside = {10};
    world.position.x = 1.0f;
    Frame();
    world.inside.clear();
    // The offset from the trigger is now -1 and the axis -x, so the product is +1: the side away
    // from the road.
    world.position.x = -1.0f;
    Frame();
    EXPECT_EQ(r().runRoad, -1);
    EXPECT_EQ(r().enteredTrigger, 0u);
}

TEST_F(RoadTimesTest, LockedRoadsKeepOtherRoadsOut)
{
    EXPECT_TRUE(r().LockRoadRule(1));
    EXPECT_FALSE(r().LockRoadRule(1)) << "no duplicates";
    EXPECT_TRUE(r().LockRoadRule(2));
    // There is no road 5 in the fake world; the list takes an index without looking the road up.
    EXPECT_TRUE(r().LockRoadRule(5));
    EXPECT_FALSE(r().LockRoadRule(6)) << "three at most";
    EXPECT_EQ(r().lockedCount, 3u);
    r().UnlockRoadRules();
    // With the list no longer empty, only road 0 may be timed.
    EXPECT_TRUE(r().LockRoadRule(0));
    StartOnRoadZero();
    // Road 1 is not locked in: leaving its trigger onto it cancels the run and starts nothing.
    world.inside = {20};
    Frame();
    world.inside.clear();
    world.position.x = 1.5f;
    Frame();
    EXPECT_EQ(r().runRoad, -1);
    // Without locks the same exit starts a run on road 1.
    r().UnlockRoadRules();
    world.inside = {20};
    Frame();
    world.inside.clear();
    world.position.x = 2.0f;
    Frame();
    EXPECT_EQ(r().runRoad, 1);
}

TEST_F(RoadTimesTest, AJumpCancelsUnlessTheCarIsBeingReset)
{
    StartOnRoadZero();
    // About 3.3 m in one step, or 198 m/s. The later move with factor 1.01 is about 3.37 m, or 202
    // m/s, so the two sit on either side of the limit.
    world.position.x += 200.0f * kStep * 0.99f;
    Frame();
    EXPECT_EQ(r().runRoad, 0) << "below 200 m/s";
    // While a reset is pending, even a 500 m move is let through, since the planner may put the
    // car elsewhere on the road.
    world.resetting = true;
    world.position.x += 500.0f;
    Frame();
    EXPECT_EQ(r().runRoad, 0) << "a reset onto the road";
    world.resetting = false;
    world.position.x += 200.0f * kStep * 1.01f;
    Frame();
    EXPECT_EQ(r().runRoad, -1) << "200 m/s";
    // The start itself still succeeds with the car not loaded; the frame after it cancels the run.
    world.loaded = false;
    StartOnRoadZero();
    Frame();
    EXPECT_EQ(r().runRoad, -1) << "a car that is not loaded";
}

TEST_F(RoadTimesTest, TheTimeHoldsThreeSecondsAfterARun)
{
    StartOnRoadZero();
    DriveTo(20.0f);
    const int64_t last = r().runTime;
    world.position.x += 500.0f;
    Frame(); // a jump cancels
    ASSERT_EQ(r().runRoad, -1);
    EXPECT_EQ(r().currentTime, last) << "the last shown time stays";
    EXPECT_TRUE(r().roadTimeVisible);
    int frames = 0;
    // 180 steps come to 2,999,880 us, 120 short of the hold, so a 181st is needed to use it up.
    // The cap of 1,000 frames ends the loop if the time is not cleared.
    while (r().currentTime != kNoTime && frames < 1000)
    {
        Frame();
        ++frames;
    }
    EXPECT_EQ(frames, 181) << "3,000,000 us in steps of 16,666, then the frame that clears it";
    EXPECT_TRUE(r().roadTimeVisible) << "visibility is read before the time clears";
    Frame();
    EXPECT_FALSE(r().roadTimeVisible);
}

TEST_F(RoadTimesTest, BestTimesTakeTurnsOnlyWithAFriendsTime)
{
    // 400 frames are about 6.7 s, longer than the five-second blink cycle, so each phase is
    // passed. The player's best counts as visible even though no best time is set.
    for (int i = 0; i < 400; ++i)
    {
        Frame();
        EXPECT_TRUE(r().playersBestTimeVisible);
        EXPECT_FALSE(r().friendsBestTimeVisible);
    }
    // Any value other than kNoTime makes the two times alternate.
    r().friendsBestTime = 5;
    r().blinkAccumulator = 0.0f;
    // At two phases a second, 0.25 s advances half a phase, and the sum stays exact in binary.
    // Twenty frames make ten phases, so the last one wraps to 0.
    world.step = 0.25f; // half a phase a frame
    std::vector<int> phases;
    for (int i = 0; i < 20; ++i)
    {
        Frame();
        const int phase = r().GetBlinkPhase();
        // Phases 0 and 5 show neither time, a gap at each change between the two.
        EXPECT_EQ(bool(r().playersBestTimeVisible), phase >= 1 && phase <= 4) << phase;
        EXPECT_EQ(bool(r().friendsBestTimeVisible), phase >= 6 && phase <= 9) << phase;
        phases.push_back(phase);
    }
    EXPECT_EQ(phases.back(), 0) << "ten phases in five seconds";
}

TEST_F(RoadTimesTest, ARoadChangeLoadsTheBestOfThatRoadAndSide)
{
    // A racer-side record of 40 s with car 31 under id 502, which is road index 1.
    logic->saveGame.profile.SetRoadRulesRecord(502, false, 31, 40000000);
    r().friendsBestTime = 9;
    // The load is triggered by the last road differing from the one of the frame before, so both
    // are set.
    world.lastRoad = 1;
    world.previousRoad = 0;
    Frame();
    EXPECT_EQ(r().playersBestTime, 40000000);
    EXPECT_EQ(r().friendsBestTime, kNoTime);
    // Built from the same float factor as the manager uses: 40 s gives 48,000,001 us, where a
    // double 1.2 would give 48,000,000.
    EXPECT_EQ(r().timeLimit, int64_t(40.0 * double(1.2f) * 1000000.0));
    world.lastRoad = 2; // not timed
    world.previousRoad = 1;
    Frame();
    EXPECT_EQ(r().playersBestTime, kNoTime);
    EXPECT_EQ(r().timeLimit, kNoTime);
}

// A running road rule marked failed ends failed, and no later success changes it; a run the
// road times' switch cancels keeps no time and no checkpoint.
TEST_F(RoadTimesTest, AFailedRunStaysFailedAndACancelledRunKeepsNothing)
{
    StartOnRoadZero();
    ASSERT_EQ(r().resultState, 0);
    r().MarkFailed();
    EXPECT_EQ(r().resultState, 2);
    EXPECT_FALSE(r().WasRoadRuleSuccessful());
    r().MarkSucceeded();
    EXPECT_EQ(r().resultState, 2) << "only from below 1";
    // Planted values, so that the resets checked after SetEnabled are visible.
    r().checkpointCount = 3;
    r().runTime = 5;
    r().SetEnabled(false);
    EXPECT_EQ(r().runRoad, -1);
    EXPECT_EQ(r().runSegment, -1);
    EXPECT_EQ(r().runTime, 0);
    EXPECT_EQ(r().checkpointCount, 0u);
}

// The best-time blink starts from its first phase: a new manager shows the player's best time at
// once, before any display step.
TEST_F(RoadTimesTest, TheBlinkStartsAtItsFirstPhase)
{
    EXPECT_EQ(r().GetBlinkPhase(), 0);
    r().Construct(logic.get());
    EXPECT_EQ(r().GetBlinkPhase(), 0);
}

TEST_F(RoadTimesTest, DisablingHidesCancelsAndForgets)
{
    // Gives the later disable a lock to forget.
    r().LockRoadRule(0);
    StartOnRoadZero();
    r().MarkSucceeded();
    EXPECT_TRUE(r().WasRoadRuleSuccessful());
    r().MarkFailed();
    EXPECT_EQ(r().resultState, 1) << "only from below 1";
    r().SetEnabled(true);
    EXPECT_EQ(r().runRoad, 0) << "no change, nothing done";
    r().SetEnabled(false);
    EXPECT_EQ(r().runRoad, -1);
    EXPECT_EQ(r().lockedCount, 0u);
    EXPECT_EQ(r().resultState, -1);
    EXPECT_EQ(r().currentTime, kNoTime);
    EXPECT_TRUE(r().HasRoadRuleFinished());
    double seconds = 0.0;
    EXPECT_FALSE(r().GetCurrentRoadTime(seconds));
    world.inside = {10};
    Frame();
    EXPECT_EQ(r().inStartTrigger, 0) << "disabled: nothing runs";
    // The script read depends only on currentTime, so it answers even while the manager is
    // disabled.
    r().currentTime = 1500000;
    ASSERT_TRUE(r().GetCurrentRoadTime(seconds));
    EXPECT_EQ(seconds, 1.5);
}

TEST_F(RoadTimesTest, ACompletedSyncRequestWritesTheSyncState)
{
    // A waiting result is named by road id and side, and 0 means none is waiting. State 2 is a
    // completed request; with an error set as well, the result stays waiting.
    r().pendingSyncRoad = 501;
    r().pendingSyncCop = 1;
    r().syncRequest.state = 2;
    r().syncRequest.error = 3;
    Frame();
    EXPECT_EQ(r().pendingSyncRoad, 501u) << "an error writes nothing";
    // Only the state is set again, so this also relies on the first poll having cleared the error.
    r().syncRequest.state = 2;
    Frame();
    EXPECT_EQ(r().pendingSyncRoad, 0u);
    uint8_t rows[64];
    ProfileResultSet result(rows, sizeof rows);
    // Reads the profile's table directly by its two keys, so the row is checked independently of
    // the helper that lists waiting results.
    ProfileQuery q("sync_state");
    q.AddKey("event_id", kProfileInt32, 501);
    q.AddKey("is_cop", kProfileBool, 1);
    ASSERT_TRUE(logic->saveGame.profile.database->Select(q, result));
    ASSERT_EQ(result.RowCount(), 1u);
    EXPECT_EQ(result.ReadColumn(result.FindColumn("synced"), result.Row(0)), 1u) << "synchronised";
    EXPECT_FALSE(AwaitsSync(501, true));
}
} // namespace

namespace
{
// Without a game-logic module the script functions answer as if nothing ran.
TEST(RoadTimesScripts, WithoutAModuleTheyAnswerNothing)
{
    // The precondition of the whole test: a module left alive would make the functions answer from
    // its manager.
    ASSERT_EQ(GameLogicModule::GetInstance(), nullptr);
    script_host_test::ScriptHeap heap;
    ScriptHost host;
    RoadTimesManager::RegisterScriptFunctions(host);
    // The script also calls two functions that are not among the six of the road times, so this
    // second set is registered before the script runs.
    ChallengeResults::RegisterScriptFunctions(host);
    lua_State* S = script_host_test::LoadWithoutBundle(host, &heap.heap);
    ASSERT_NE(S, nullptr);
    const char* script = R"(
        EnableRoadTimes(true)
        LockRoadRule()
        finished = HasRoadRuleFinished()
        shown = GetCurrentRoadTime()
        successful = WasRoadRuleSuccessful()
        target = GetTargetCompetitor()
        FetchSpeedwallResults()
    )";
    ASSERT_EQ(luaL_dostring(S, script), 0) << lua_tostring(S, -1);
    // Each lookup pushes one value and index -1 is the latest, so the four values are popped
    // together at the end. With no run active, a road rule counts as finished.
    lua_getglobal(S, "finished");
    EXPECT_TRUE(lua_toboolean(S, -1));
    lua_getglobal(S, "shown");
    EXPECT_TRUE(lua_isnil(S, -1));
    lua_getglobal(S, "successful");
    EXPECT_FALSE(lua_toboolean(S, -1));
    lua_getglobal(S, "target");
    EXPECT_EQ(lua_tonumber(S, -1), -1.0);
    lua_pop(S, 4);
    host.Release();
}

// A start trigger whose place cannot be found starts nothing and is forgotten.
TEST_F(RoadTimesTest, AnUnknownTriggerPlaceStartsNothing)
{
    // Replaces the fake's answer. The exit below, from x 1 to 2, lies on the road's side, so the
    // missing place is the only thing that stops the run.
    r().links.triggerPlace = [](void*, uint32_t, Vector4&, Vector4&) { return false; };
    world.position = {1.0f, 0.0f, 0.0f, 1.0f};
    Frame();
    world.inside = {10};
    Frame();
    EXPECT_EQ(r().enteredTrigger, 10u);
    world.inside.clear();
    world.position.x = 2.0f;
    Frame();
    EXPECT_EQ(r().runRoad, -1);
    EXPECT_EQ(r().enteredTrigger, 0u);
}

// The locked roads from the challenge's road-id list: each id's road index, three at most.
TEST_F(RoadTimesTest, TheChallengeRoadListLocksItsRoads)
{
    // 503 is road index 2 and 501 is index 0; 999 matches no road and takes no slot. The locks
    // keep the order of the list, and road 2 is locked although it is not timed. The array is
    // static so that the captureless lambda can read it.
    static const uint32_t ids[] = {503, 999, 501};
    r().links.challengeRoadCount = [](void*) { return 3u; };
    r().links.challengeRoadId = [](void*, uint32_t i) { return ids[i]; };
    r().LockChallengeRoads();
    ASSERT_EQ(r().lockedCount, 2u);
    EXPECT_EQ(r().lockedRoads[0], 2);
    EXPECT_EQ(r().lockedRoads[1], 0);
}
} // namespace
