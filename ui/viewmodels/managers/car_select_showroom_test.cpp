/*
 * Steps the manager's showroom through its states with a Rig in place of the modules around it.
 * The rig logs what the manager posts and reports request states that the test sets by hand, so a
 * test decides when data, world, bundle, pictures, car and colours are ready. BringUp walks that
 * chain as far as steady state, and most tests start from there, change a selection or hide the
 * showroom, and check the log. The manager moves only through Update, so expectations depend on
 * the number of frames run.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ui/viewmodels/managers/car_select_manager.h"
#include "ui/viewmodels/managers/car_select_test_support.h"

namespace
{
using namespace CarSelectTesting;

// The modules around the showroom: request states the test sets, and a log of what was posted.
struct Rig
{
    // A posted bundle, picture or colour request puts its state at 2, where the manager waits;
    // writing 4 lets it go on. 3 is the value before anything has been asked for.
    uint32_t dataState = 2, dataNumber = 0;
    bool triggers = true, streamed = false, worldReady = true;
    uint32_t loadState = 3, unloadState = 3, picturesState = 3, coloursState = 3;
    // Points into the manager's own request status. It is null until postCreate has run, so Answer
    // may be called only after a create was posted.
    RequestStatus* reply = nullptr;
    bool loaded = false;
    uint32_t carVehicle = 0, colourCount = 3, currentColour = 0;
    bool reason = false;
    uint32_t running = 0;
    std::vector<std::string> log;
    std::vector<uint32_t> pictures;
    // The colour pictures of the last acquire, in order.
    std::vector<uint32_t> colourPictures;

    // The links carry a void pointer as context; the callbacks get back to the rig through this
    // cast.
    static Rig& R(void* c) { return *static_cast<Rig*>(c); }
    void Link(CarSelectManager& m)
    {
        CarSelectManager::ShowroomLinks& s = m.showroom;
        s.context = this;
        s.acquireData = [](void* c, uint32_t n) { R(c).log.push_back("data " + std::to_string(n)); };
        s.dataState = [](void* c) { return R(c).dataState; };
        s.dataNumber = [](void* c) { return R(c).dataNumber; };
        s.spawnTransform = [](void*, bool, KoMathVPU::Matrix44& out) {
            out = {};
            // The third row is given length 4 so that normalising shows: (0, 0, 4) must reach
            // postWorldFocus as (0, 0, 1). The fourth row is the position, and its x of 10 appears
            // in the log.
            out.rows[0] = {1, 0, 0, 0};
            out.rows[1] = {0, 1, 0, 0};
            out.rows[2] = {0, 0, 4, 0};
            out.rows[3] = {10, 2, -30, 1};
            return true;
        };
        s.triggersRunning = [](void* c) { return R(c).triggers; };
        s.postWorldFocus = [](void* c, const KoMathVPU::Vector4& p, const KoMathVPU::Vector4& d) {
            // std::to_string prints a floating-point number with six decimals, so a z of 1 is
            // logged as "1.000000".
            R(c).log.push_back("focus " + std::to_string(int(p.x)) + " " + std::to_string(d.z));
        };
        s.isStreamedIn = [](void* c, const KoMathVPU::Vector4&) { return R(c).streamed; };
        s.isWorldReady = [](void* c) { return R(c).worldReady; };
        s.loadBundle = [](void* c, const char* name) {
            R(c).log.push_back(std::string("load ") + name);
            // The state becomes pending inside the call, so the manager cannot read a finished
            // state left by an earlier load.
            R(c).loadState = 2;
        };
        s.loadState = [](void* c) { return R(c).loadState; };
        s.unloadBundle = [](void* c, const char* name) {
            R(c).log.push_back(std::string("unload ") + name);
            R(c).unloadState = 2;
        };
        s.unloadState = [](void* c) { return R(c).unloadState; };
        s.acquirePictures = [](void* c, const uint32_t* n, uint32_t count) {
            // The numbers are copied, because the pointer is the manager's; a new request replaces
            // the earlier list.
            R(c).pictures.assign(n, n + count);
            R(c).picturesState = 2;
        };
        s.picturesState = [](void* c) { return R(c).picturesState; };
        s.postCreate = [](void* c, uint32_t v, const KoMathVPU::Matrix44&, RequestStatus* reply) {
            R(c).log.push_back("create " + std::to_string(v));
            R(c).reply = reply;
        };
        s.postChangeVehicle = [](void* c, int32_t slot, uint32_t v) {
            // Logs the change but leaves carVehicle alone: the car goes on reporting its old
            // vehicle until a test writes the new one.
            R(c).log.push_back("change " + std::to_string(slot) + " " + std::to_string(v));
        };
        s.postRemove = [](void* c, int32_t slot) { R(c).log.push_back("remove " + std::to_string(slot)); };
        s.postColour = [](void* c, int32_t slot, uint32_t colour) {
            R(c).log.push_back("colour " + std::to_string(slot) + " " + std::to_string(colour));
        };
        s.isCarLoaded = [](void* c, int32_t) { return R(c).loaded; };
        s.carVehicle = [](void* c, int32_t) { return R(c).carVehicle; };
        s.carColourCount = [](void* c, int32_t) { return R(c).colourCount; };
        // Colour 1 has no picture and the others give 500 + n, so three colours yield 500, 0, 502.
        // The 0 has to keep its place, or later pictures would move to the wrong colour.
        s.carColourPicture = [](void*, int32_t, uint32_t n) { return n == 1 ? 0u : 500 + n; };
        s.carCurrentColour = [](void* c, int32_t) { return R(c).currentColour; };
        s.acquireColours = [](void* c, const uint32_t* numbers, uint32_t count) {
            R(c).log.push_back("colours " + std::to_string(count));
            R(c).colourPictures.assign(numbers, numbers + count);
            R(c).coloursState = 2;
        };
        s.coloursState = [](void* c) { return R(c).coloursState; };
        s.resetColours = [](void* c) { R(c).log.push_back("colours reset"); };
        s.requestLoadingScreen = [](void* c, uint32_t reason) {
            // The flag is set for reason 15 alone; a request with another reason would leave it
            // false and fail the check in BringUp.
            R(c).reason = reason == 15;
        };
        s.loadingReasonSet = [](void* c, uint32_t) { return R(c).reason; };
        s.clearLoadingReason = [](void* c, uint32_t) {
            R(c).reason = false;
            R(c).log.push_back("reason cleared");
        };
        s.runningSequence = [](void* c) { return R(c).running; };
        s.startSequence = [](void* c, uint32_t seq, const KoMathVPU::Matrix44&) {
            R(c).log.push_back("sequence " + std::to_string(seq));
            // A started sequence keeps running until a test sets running back to 0, which stands
            // for its end.
            R(c).running = seq;
        };
        s.clearPendingSequence = [](void* c) { R(c).log.push_back("pending cleared"); };
        s.setTimeOfDay = [](void* c, float t) { R(c).log.push_back("time " + std::to_string(int(t))); };
        s.isTriggerActive = [](void*, uint32_t) { return true; };
        s.cameraMode = [](void*) { return 0u; };
        s.postScriptedPlacement = [](void* c, const char* camera, const char* spawn, int32_t slot) {
            R(c).log.push_back(std::string("placement ") + camera + " " + spawn + " " + std::to_string(slot));
        };
        s.sendSelectionTelemetry = [](void* c, bool cop, uint32_t v, uint32_t colour) {
            R(c).log.push_back(std::string("telemetry ") + (cop ? "cop " : "racer ") + std::to_string(v) + " " +
                               std::to_string(colour));
        };
    }
    // The race cars take the car: state 3 and the index.
    void Answer(int64_t car)
    {
        // The creation reply counts as answered at 3, unlike the other requests, which finish at
        // 4. The result is the slot the later car calls use.
        reply->state = 3;
        reply->result = car;
    }
    // Looks for the whole line anywhere in the log and says nothing about order. To show that
    // something did not happen again, a test must clear the log first.
    bool Logged(const std::string& line) const
    {
        for (const std::string& l : log)
            if (l == line)
                return true;
        return false;
    }
};

class ShowroomTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The fields are id, tier, flags, maker, selection picture and name picture. 12 has no
        // name picture and 30 is the one car of tier 2; the makers add pictures 901 and 902.
        world.SetVehicles({{10, 3, kSelectable, 1, 101, 102},
                           {11, 3, kSelectable, 2, 111, 112},
                           {12, 3, kSelectable, 1, 121, 0},
                           {30, 2, kSelectable, 2, 301, 302}},
                          {{1, 901}, {2, 902}});
        // Unlocked and selected before, so there is no gift car and no new car, and the first
        // listed one, 10, becomes the default.
        for (uint32_t id : {10u, 11u, 12u, 30u})
        {
            world.withUnlocks.insert(id);
            world.unlocked.insert(id);
            world.selected[id] = 1;
        }
        world.Link(*manager);
        rig.Link(*manager);
        world.events[1] = {10, 11};
        // The event lists 10 and 11, and the tier fill adds 12. The data number given here is the
        // one the rig must report later for the data to be accepted.
        manager->BuildFromEvent(1, 649109);
    }

    // Steps until the predicate holds, at most n frames.
    template <class F> bool StepUntil(F done, int n = 40)
    {
        // The limit turns a stuck state into a failed test instead of an endless loop. The
        // predicate is tested before each step, so no frame runs when it already holds.
        for (int i = 0; i < n && !done(); ++i)
            manager->Update();
        return done();
    }

    // Up to the created car in steady state 8, slot 4.
    void BringUp()
    {
        // The steps keep the manager's order, and each state is checked before the next answer is
        // given. An ASSERT that fails here leaves this helper only; the calling test goes on.
        manager->Show(true);
        EXPECT_TRUE(rig.reason);
        manager->Update(); // camera 0 -> 1
        rig.dataNumber = 649109;
        rig.dataState = 4;
        ASSERT_TRUE(StepUntil([&] { return manager->GetCameraState() == 3; }));
        // Until now the world was not streamed in, which held the camera at state 3. One frame is
        // then enough to reach 4.
        rig.streamed = true;
        manager->Update();
        ASSERT_EQ(manager->GetCameraState(), 4u);
        ASSERT_TRUE(StepUntil([&] { return manager->GetLoadingState() == 2; }));
        rig.loadState = 4;
        ASSERT_TRUE(StepUntil([&] { return manager->GetLoadingState() == 4; }));
        rig.picturesState = 4;
        ASSERT_TRUE(StepUntil([&] { return manager->GetLoadingState() == 6; }));
        // State 6 means the create has been posted, so the reply pointer is set. The car gets slot
        // 4, the number seen in the later log lines.
        rig.Answer(4);
        rig.loaded = true;
        rig.carVehicle = 10;
        ASSERT_TRUE(StepUntil([&] { return manager->GetLoadingState() == 7; }));
        rig.coloursState = 4;
        ASSERT_TRUE(StepUntil([&] { return manager->GetLoadingState() == 8; }));
        // One more frame runs steady state itself, so what it does first, such as ending the
        // loading screen, is done before the test continues.
        manager->Update();
    }

    World world;
    Rig rig;
    std::unique_ptr<CarSelectManager> manager = std::make_unique<CarSelectManager>();
};

TEST(ShowroomNames, TierBundles)
{
    char name[64];
    // The tier is written without padding: 3 gives "RACERTIER3" and 12 gives "COPTIER12". The size
    // passed is that of the whole buffer.
    CarSelectManager::TierBundleName(false, 3, name, sizeof name);
    EXPECT_STREQ(name, "UI\\IMAGES\\CARSELECT\\RACERTIER3.BNDL");
    CarSelectManager::TierBundleName(true, 12, name, sizeof name);
    EXPECT_STREQ(name, "UI\\IMAGES\\CARSELECT\\COPTIER12.BNDL");
}

TEST_F(ShowroomTest, BuildsUpTheDataTheWorldTheBundleAndTheCar)
{
    ASSERT_EQ(manager->GetSelectedVehicleId(), 10u);
    BringUp();
    EXPECT_TRUE(rig.Logged("data 649109"));
    EXPECT_TRUE(rig.Logged("focus 10 1.000000")) << "the third row normalised";
    EXPECT_TRUE(rig.Logged("load UI\\IMAGES\\CARSELECT\\RACERTIER3.BNDL"));
    // Tier 3's selection, name and maker pictures, sorted and each once.
    EXPECT_EQ(rig.pictures, (std::vector<uint32_t>{101, 102, 111, 112, 121, 901, 902}));
    EXPECT_TRUE(rig.Logged("create 10"));
    EXPECT_TRUE(rig.Logged("colours 3"));
    EXPECT_EQ(rig.colourPictures, (std::vector<uint32_t>{500, 0, 502})) << "colour 1 has no picture";
    EXPECT_TRUE(rig.Logged("reason cleared")) << "steady state ends the loading screen";
    EXPECT_EQ(manager->GetShowroomCar(), 4);
    EXPECT_FALSE(manager->IsIdle());

    // A chosen colour the car does not wear is posted.
    manager->SetSelectedColour(6);
    manager->Update();
    // The rig's car goes on wearing colour 0, so the chosen 6 differs from it and is posted to
    // slot 4.
    EXPECT_TRUE(rig.Logged("colour 4 6"));
}

TEST_F(ShowroomTest, AWrongDataInstanceIsAskedForAgain)
{
    manager->Show(false);
    manager->Update();
    // The data is ready but belongs to number 1, not 649109. The camera has to fall back to 0 and
    // ask again on the following frame, which brings it to 1.
    rig.dataNumber = 1;
    rig.dataState = 4;
    manager->Update();
    EXPECT_EQ(manager->GetCameraState(), 0u);
    manager->Update();
    EXPECT_EQ(manager->GetCameraState(), 1u);
}

TEST_F(ShowroomTest, AnotherCarOfTheTierChangesTheModelAndResetsTheColour)
{
    BringUp();
    // A colour belongs to the car it was chosen for, so moving to 11 must bring this 2 back to 0.
    manager->SetSelectedColour(2);
    manager->SetSelectedVehicle(11);
    manager->Update();
    EXPECT_EQ(manager->GetSelectedColourId(), 0u);
    // 11 shares tier 3 with 10, so loading goes back to the car step at 5, and the bundle and its
    // pictures stay.
    EXPECT_EQ(manager->GetLoadingState(), 5u);
    manager->Update();
    EXPECT_TRUE(rig.Logged("change 4 11"));
    EXPECT_FALSE(rig.Logged("unload UI\\IMAGES\\CARSELECT\\RACERTIER3.BNDL"));
}

TEST_F(ShowroomTest, AnotherTierReloadsTheBundleAndPicturesThenChangesTheCar)
{
    BringUp();
    // 30 is of tier 2, so the loaded tier-3 bundle must go before the other one can be asked for.
    manager->SetShownVehicle(30);
    manager->Update();
    EXPECT_TRUE(rig.Logged("unload UI\\IMAGES\\CARSELECT\\RACERTIER3.BNDL"));
    EXPECT_EQ(manager->GetLoadingState(), 1u);
    rig.unloadState = 4;
    // BringUp left this at 4. Putting it back to its starting value keeps the old load from
    // standing for the new one.
    rig.loadState = 3;
    manager->Update();
    EXPECT_TRUE(rig.Logged("load UI\\IMAGES\\CARSELECT\\RACERTIER2.BNDL"));
    rig.loadState = 4;
    ASSERT_TRUE(StepUntil([&] { return manager->GetLoadingState() == 4; }));
    // Only 30 of the list's entries is of tier 2 and not listed: the list holds 10, 11, 12.
    EXPECT_TRUE(rig.pictures.empty() || rig.pictures == (std::vector<uint32_t>{101, 102, 111, 112, 121, 901, 902}));
    rig.picturesState = 4;
    ASSERT_TRUE(StepUntil([&] { return manager->GetLoadingState() == 6; }));
    EXPECT_TRUE(rig.Logged("change 4 30")) << "the car is kept and changed";
    EXPECT_FALSE(rig.Logged("remove 4"));

    // A reset now removes the car it still holds before forgetting it.
    EXPECT_EQ(manager->GetLoadedTier(), 2u);
    // The car's slot is still held at this point, so forgetting it without a remove would leave
    // the car behind.
    manager->Reset();
    EXPECT_TRUE(rig.Logged("remove 4"));
    EXPECT_EQ(manager->GetShowroomCar(), -1);
    EXPECT_EQ(manager->GetLoadedTier(), 0u) << "the tier's bundle is forgotten with it";
}

TEST_F(ShowroomTest, HidingDuringCreationWaitsForTheCarThenRemovesIt)
{
    manager->Show(false);
    manager->Update();
    // Data and streaming are made ready together, so the run goes straight to loading state 2
    // without stopping at the camera states.
    rig.dataNumber = 649109;
    rig.dataState = 4;
    rig.streamed = true;
    ASSERT_TRUE(StepUntil([&] { return manager->GetLoadingState() == 2; }));
    rig.loadState = 4;
    ASSERT_TRUE(StepUntil([&] { return manager->GetLoadingState() == 4; }));
    rig.picturesState = 4;
    ASSERT_TRUE(StepUntil([&] { return manager->GetLoadingState() == 6; }));
    manager->Hide(true);
    // With no answer to the create there is no slot to remove, so several frames must pass without
    // leaving state 6.
    for (int i = 0; i < 5; ++i)
        manager->Update();
    EXPECT_EQ(manager->GetLoadingState(), 6u) << "waiting for the car being created";
    EXPECT_FALSE(rig.Logged("remove 4"));
    // The answer arrives after the hide. The manager learns the slot and has to remove the car in
    // the next frame.
    rig.Answer(4);
    rig.loaded = true;
    manager->Update();
    EXPECT_TRUE(rig.Logged("remove 4"));
    rig.unloadState = 3;
    ASSERT_TRUE(StepUntil([&] { return manager->GetLoadingState() == 1; }));
    EXPECT_TRUE(rig.Logged("unload UI\\IMAGES\\CARSELECT\\RACERTIER3.BNDL"));
    rig.unloadState = 4;
    ASSERT_TRUE(StepUntil([&] { return manager->IsIdle(); }));
    EXPECT_TRUE(manager->IsReleased());
    EXPECT_TRUE(rig.Logged("pending cleared"));
    // The time of day returns to twelve hours in seconds once the showroom has been let go.
    EXPECT_TRUE(rig.Logged("time 43200"));
    EXPECT_EQ(manager->GetLoadedTier(), 0u);
}

TEST_F(ShowroomTest, HidingInSteadyStateLetsTheColoursGoFirst)
{
    BringUp();
    // Drops the lines from BringUp, so that the front of the log is the first thing the hide does.
    rig.log.clear();
    manager->Hide(false);
    manager->Update();
    // An ASSERT, because front() on an empty vector is undefined.
    ASSERT_FALSE(rig.log.empty());
    EXPECT_EQ(rig.log.front(), "colours reset");
    manager->Update();
    EXPECT_TRUE(rig.Logged("remove 4"));
}

TEST_F(ShowroomTest, ThePresentationStartsOncePlacesTheCameraAndReportsDone)
{
    BringUp();
    // 18 hours in seconds is 64800, the value expected in the log below.
    manager->SetPresentation(77, 18.0f * 3600.0f);
    manager->SetShowing(true);
    manager->Update();
    EXPECT_TRUE(rig.Logged("sequence 77"));
    EXPECT_TRUE(rig.Logged("time 64800"));
    EXPECT_TRUE(rig.Logged("placement CarSelect.GetCameraPosition CarSelect.GetSpawnPosition 4"));
    EXPECT_TRUE(rig.Logged("telemetry racer 10 0"));
    EXPECT_FALSE(manager->IsPresentationDone()) << "still running";
    rig.running = 0;
    // The first start has logged "sequence 77", so the log must be emptied before its absence can
    // mean that nothing started again.
    rig.log.clear();
    manager->Update();
    EXPECT_FALSE(rig.Logged("sequence 77")) << "no repeat flag: started once";
    EXPECT_TRUE(manager->IsPresentationDone());
    manager->SetShowing(false);
    EXPECT_TRUE(rig.Logged("pending cleared"));
    EXPECT_FALSE(manager->IsPresentationDone());
}

TEST_F(ShowroomTest, TheColourListHoldsAtMostTwentyPictures)
{
    // Set before BringUp, which is where the colours are counted and their pictures acquired: 40
    // on offer, 20 asked for.
    rig.colourCount = 40;
    BringUp();
    EXPECT_TRUE(rig.Logged("colours 20"));
}
} // namespace
