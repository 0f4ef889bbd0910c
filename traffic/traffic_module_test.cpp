/*
 * Checks the traffic module's lifecycle, its phase changes and its per-frame copying by setting
 * the system's fields directly and reading them back. The fixture supplies the module with its
 * neighbours; Frame runs the frame steps, while some tests call UpdateEarly alone to see one
 * step's effect. Many expectations depend on the exact number of frames, because the local car
 * found at the end of one frame is first used in the next. A last small group checks the contact
 * state read from a vehicle record.
 */
#include "traffic/traffic_module.h"

#include <gtest/gtest.h>

#include <cfloat>

#include "graphics/graphics_module.h"
#include "traffic/traffic_test_support.h"

namespace traffic_module_test
{
using traffic_test::TrafficModuleFixture;

class TrafficModuleTest : public TrafficModuleFixture
{
};

// Reads the system as the fixture leaves it after Initialise, with no Prepare wait or frame in
// question.
TEST_F(TrafficModuleTest, InitialiseSetsTheWordsAndRegistersTheEntityBlock)
{
    const TrafficSystem& s = S();
    EXPECT_EQ(s.lifecycleState, 0u);
    EXPECT_EQ(s.shutdownState, 3u);
    EXPECT_EQ(s.batchCount, 4u);
    EXPECT_EQ(s.trafficEnabled, 1u);
    EXPECT_EQ(s.requestedDensity, 1.0f);
    EXPECT_EQ(s.densityInEffect, 1.0f);
    EXPECT_EQ(s.globalSpeedScale, 1.0f);
    EXPECT_EQ(s.killEnabled, 0u);
    EXPECT_EQ(s.killFlag, 1u);
    EXPECT_EQ(s.racerZoneDistances[0], -1.0f);
    EXPECT_EQ(s.racerZoneDistances[1], -1.0f);
    EXPECT_EQ(s.localRaceCar, -1);
    EXPECT_EQ(s.phase, 0u) << "the reset ran";
    EXPECT_EQ(s.restartCountdown, 255);
    EXPECT_EQ(s.fuzzy.params, &s.driverParams);
    EXPECT_EQ(s.driverParams.values[11], 0.3f);

    // The table must have given a block; the lines below read through this pointer.
    ASSERT_NE(s.entityIds, nullptr);
    EXPECT_EQ(s.entityIds->firstId, s.firstEntityId);
    EXPECT_EQ(s.entityIds->count, 409u);
    EXPECT_EQ(s.entityIds->nextId, s.firstEntityId + 409) << "every id was registered";
    // The samples include both ends of the block, where an offset by one would show.
    for (const uint32_t i : {0u, 1u, 200u, 385u, 408u})
    {
        EXPECT_EQ(GetEntityById(s.firstEntityId + i), &s.entities[i]) << i;
        EXPECT_EQ(GetEntityTypeTable().Get(s.firstEntityId + i), 7u) << i;
        EXPECT_EQ(s.entities[i].GetId(), s.firstEntityId + i);
        EXPECT_EQ(s.entities[i].GetType(), 7u);
    }
    EXPECT_EQ(GetEntityTable().GetNextFreeId(), s.firstEntityId + 409);

    EXPECT_EQ(s.voicePool.voiceSetId, 26u);
    EXPECT_EQ(s.voicePool.mode, VoicePool::kBound);
    for (const TrafficVoiceSlot& slot : s.voiceSlots)
    {
        EXPECT_EQ(slot.startTime, FLT_MAX);
        EXPECT_EQ(slot.voiceHandle, 0u);
        EXPECT_EQ(slot.vehicle, 409u);
        EXPECT_EQ(slot.kind, 2u);
    }
    EXPECT_EQ(s.netSync.system, &s);
}

TEST_F(TrafficModuleTest, TheSecondModuleTakesTheNextBlock)
{
    // The first block ends at first id + 408, so the second must begin at + 409, and the first
    // module's last entity must still be found under its own id.
    auto second = std::make_unique<TrafficModule>();
    second->Initialise();
    EXPECT_EQ(second->system.firstEntityId, S().firstEntityId + 409);
    EXPECT_EQ(GetEntityById(S().firstEntityId + 408), &S().entities[408]);
}

TEST_F(TrafficModuleTest, PrepareWaitsForTheBankThenRuns)
{
    TrafficSystem& s = S();
    // A mask that is not zero shows that state 0 really clears it.
    s.physicsSlotMask = 0x7;
    // Without the voice set the bank does not count as loaded, which stops Prepare at state 3.
    DropTestVoiceSet(*audio, 26);
    EXPECT_FALSE(traffic->Prepare());
    EXPECT_EQ(s.lifecycleState, 3u);
    EXPECT_EQ(s.physicsSlotMask, 0u);
    EXPECT_EQ(s.netSync.state, TrafficNetSync::kStarted);
    EXPECT_EQ(s.voicePool.mode, VoicePool::kReady);
    ASSERT_NE(s.voicePool.voices, nullptr);
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ(s.voicePool.voices[i], &s.voices[i]) << i;
    EXPECT_EQ(s.voicePool.voiceCount, 4u);
    EXPECT_EQ(s.voicePool.distancePriority, 1u);
    // The post sits in state 2, which is passed before the wait for the bank.
    ASSERT_EQ(audioInbox->GetCount(), 1);
    const auto& post = *static_cast<const RegisterVoiceSetCommand*>(audioInbox->GetEntry(0).data);
    EXPECT_EQ(audioInbox->GetTag(0), RegisterVoiceSetCommand::kKind);
    EXPECT_EQ(post.voiceType, 1u);
    EXPECT_EQ(post.route, 0u);
    EXPECT_EQ(post.voiceSetId, 26u);
    EXPECT_EQ(post.voiceCount, 4u);
    EXPECT_STREQ(post.name, "TrafficEntity");
    EXPECT_EQ(audioInbox->flags & ModuleCommandBuffer::kPosting, 0) << "the busy bit is let go";
    EXPECT_FALSE(traffic->IsRunning());

    EXPECT_FALSE(traffic->Prepare());
    EXPECT_EQ(audioInbox->GetCount(), 1) << "the voices are posted once";
    HoldTestVoiceSet(*audio, 26, 4);
    // A leftover handle, put in just before the bank arrives, shows that state 4 resets the slots.
    s.voiceSlots[3].voiceHandle = 9;
    EXPECT_TRUE(traffic->Prepare());
    EXPECT_EQ(s.lifecycleState, 6u);
    EXPECT_EQ(s.shutdownState, 0u);
    EXPECT_EQ(s.voiceSlots[3].voiceHandle, 0u) << "the voice slots start free";
    EXPECT_TRUE(traffic->IsRunning());
    EXPECT_TRUE(traffic->Prepare()) << "running stays running";
    EXPECT_EQ(s.lifecycleState, 6u);

    // 5 and 6 share one case: each must end in 6 and bring the shutdown state from 3 back to 0.
    for (const uint32_t state : {5u, 6u})
    {
        s.lifecycleState = state;
        s.shutdownState = 3;
        EXPECT_TRUE(traffic->Prepare());
        EXPECT_EQ(s.shutdownState, 0u);
        EXPECT_EQ(s.lifecycleState, 6u);
    }
    // An unknown state is refused and left as it is.
    s.lifecycleState = 7;
    EXPECT_FALSE(traffic->Prepare());
    EXPECT_EQ(s.lifecycleState, 7u);
}

TEST_F(TrafficModuleTest, ShutdownByItsState)
{
    struct Case
    {
        uint32_t state;
        bool result;
        bool netSyncStopped;
        bool maskCleared;
    };
    // The network side stops from 0 and 1, the mask is cleared from 0 to 2, and 4 is refused.
    // State 3 still succeeds, because the voices and the lifecycle state are handled there too.
    const Case cases[] = {{0, true, true, true}, {1, true, true, true}, {2, true, false, true},
                          {3, true, false, false}, {4, false, false, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.state);
        TrafficSystem& s = S();
        HoldTestVoiceSet(*audio, 26, 4);
        // Each case prepares from the start, so the network side is started again whatever the
        // case before did to it.
        s.lifecycleState = 0;
        ASSERT_TRUE(traffic->Prepare());
        // A voice that really plays is needed to see the stop in its state. Its handle must not be
        // 0, since 0 marks a free slot and Shutdown would pass over it.
        const uint32_t handle = s.voicePool.Play(DovResource::THandle{}, MixChannelAccessor{});
        ASSERT_NE(handle, 0u);
        s.voiceSlots[1] = {0.5f, handle, 12, 0};
        s.physicsSlotMask = 0x30;
        s.shutdownState = c.state;
        EXPECT_EQ(traffic->Shutdown(), c.result);
        EXPECT_EQ(s.netSync.state, c.netSyncStopped ? 0u : TrafficNetSync::kStarted);
        EXPECT_EQ(s.physicsSlotMask, c.maskCleared ? 0u : 0x30u);
        if (c.result)
        {
            EXPECT_EQ(s.shutdownState, 3u);
            EXPECT_EQ(s.lifecycleState, 0u);
            EXPECT_EQ(s.voiceSlots[1].voiceHandle, 0u);
            EXPECT_EQ(s.voiceSlots[1].vehicle, 409u);
            EXPECT_EQ(s.voiceSlots[1].startTime, FLT_MAX);
            // The handle still finds the voice after the stop: it is stopping, not yet gone.
            ASSERT_NE(s.voicePool.FindVoice(handle), nullptr);
            EXPECT_EQ(s.voicePool.FindVoice(handle)->state, SoundVoice::kStopping) << "the voice was stopped";
        }
        else
        {
            // A refused shutdown touches nothing, so the module still counts as running and its
            // voice slot keeps the handle.
            EXPECT_EQ(s.shutdownState, 4u);
            EXPECT_EQ(s.lifecycleState, 6u);
            EXPECT_EQ(s.voiceSlots[1].voiceHandle, handle);
        }
    }
    traffic->Release();
    EXPECT_EQ(S().netSync.system, nullptr);
}

TEST_F(TrafficModuleTest, NothingHappensBeforeTheWorldHasStarted)
{
    // The car is active and traffic is enabled, so the world-started byte is what holds step A
    // back.
    worldStarted = 0;
    LocalCar(true);
    S().loadState = 0;
    traffic->UpdateEarly();
    EXPECT_EQ(S().spawnStep, 0);
    S().loadState = 13;
    traffic->UpdateEarly();
    EXPECT_EQ(S().spawnStep, 0);
    S().phase = 1;
    S().loadState = 4;
    traffic->UpdateEarly();
    EXPECT_EQ(S().phase, 1u) << "step A did nothing";
    // A null link is read as a world that has not started.
    traffic->links.worldStarted = nullptr;
    traffic->UpdateEarly();
    EXPECT_EQ(S().phase, 1u);
    worldStarted = 1;
    traffic->links.worldStarted = &worldStarted;
    // The same phase and load state as before now take effect, which shows that only the link had
    // blocked them.
    traffic->UpdateEarly();
    EXPECT_EQ(S().phase, 2u) << "running traffic without its data stops";
}

TEST_F(TrafficModuleTest, BeforeTheLoadOnlyTheLoaderRunsAndCommandsWait)
{
    LocalCar(true);
    // With the data not loaded and the phase waiting, the guard of steps B to D fails, so the
    // posted command stays in the inbox and the local car is not looked up.
    S().loadState = 3;
    PostKind(kTrafficStart);
    Frame();
    EXPECT_EQ(S().spawnStep, 0) << "the load ends step A";
    EXPECT_EQ(inbox->GetCount(), 1) << "step D does not run in phase 0";
    EXPECT_EQ(S().localRaceCar, -1);

    // Running traffic whose data is not in stops, and steps B to D go on.
    S().phase = 1;
    // Not held, so step D may also stop it. The phase alone now lets steps B to D past their
    // guard, although the data is still not in.
    S().hold = 0;
    Frame();
    EXPECT_EQ(S().phase, 2u);
    EXPECT_EQ(inbox->GetCount(), 0);
    EXPECT_EQ(S().localRaceCar, kLocalCar);
}

TEST_F(TrafficModuleTest, SpawningWaitsForTheLocalCarUnlessTheDensityIsNil)
{
    Frame();
    EXPECT_EQ(S().spawnStep, 0);
    EXPECT_EQ(S().phase, 0u);
    LocalCar(true);
    Frame(); // step A sees the car; step D builds the zones but knew no local car yet
    EXPECT_EQ(S().spawnStep, 1);
    EXPECT_EQ(S().localRaceCar, kLocalCar);
    // The car noted at the end of the last frame is known now, so the zones are built and
    // populated in this one.
    Frame();
    EXPECT_EQ(S().spawnStep, 2);
    EXPECT_EQ(S().phase, 0u);
    Frame();
    EXPECT_EQ(S().phase, 1u);
    // Entering the running phase ends the spawn steps.
    EXPECT_EQ(S().spawnStep, -1);
    EXPECT_EQ(S().hold, 0);

    // Density 0: spawn step 1 without a car; disabled traffic never leaves step 0.
    S().Reset();
    LocalCar(false);
    S().densityInEffect = 0.0f;
    traffic->UpdateEarly();
    EXPECT_EQ(S().spawnStep, 1);
    S().Reset();
    // The density would allow a start and so would the car, which leaves the enabled flag as the
    // only thing in the way.
    S().densityInEffect = 0.0f;
    S().trafficEnabled = 0;
    LocalCar(true);
    traffic->UpdateEarly();
    EXPECT_EQ(S().spawnStep, 0);
}

TEST_F(TrafficModuleTest, AStopWhileWaitingMakesTheNextStartHeld)
{
    LocalCar(true);
    PostKind(kTrafficStop);
    // From a fresh start the frames go: spawn step 1, then 2, then the running phase, then one
    // whole running frame.
    for (int frame = 0; frame < 4; ++frame)
        Frame();
    EXPECT_EQ(S().phase, 1u);
    EXPECT_EQ(S().hold, 1) << "held";
    // The request to start held is used up by the start.
    EXPECT_EQ(S().holdOnStart, 0u);
    // Held traffic stays when the car goes; StartTraffic frees it, and then it stops.
    LocalCar(false);
    // The first frame notes at its end that the car is gone; the second is the first whose stop
    // check sees it, and the hold keeps the traffic.
    Frame();
    Frame();
    EXPECT_EQ(S().phase, 1u);
    PostKind(kTrafficStart);
    Frame();
    EXPECT_EQ(S().phase, 2u) << "freed by the commands, then stopped for want of a car";
    EXPECT_EQ(S().hold, -1);
    EXPECT_EQ(S().stopStep, 2u) << "nothing alive: armed at once";
    // Release, arming and the first count all fall in one frame, so the countdown already stands
    // at 2 and not 3.
    EXPECT_EQ(S().restartCountdown, 2);
}

TEST_F(TrafficModuleTest, TheResetComesOnTheThirdFrameAfterTheArmingFrame)
{
    LocalCar(true);
    for (int frame = 0; frame < 4; ++frame)
        Frame();
    ASSERT_EQ(S().phase, 1u);
    // One vehicle keeps the all clear down.
    S().alive.Set(42);
    // The vehicle and its driver are both marked in use, so there is something for the stop to
    // release.
    S().vehicles[42].flags = TrafficVehicle::kInUse;
    S().activeDrivers.Set(42);
    S().drivers[42].releaseFlags = TrafficDriver::kActive;
    // Cleared by hand, so that the stop has to wait at step 1 instead of arming at once.
    S().allClear = 0;
    PostKind(kTrafficStop);
    Frame();
    EXPECT_EQ(S().phase, 2u);
    EXPECT_EQ(S().stopStep, 1u) << "everything released";
    EXPECT_FALSE(S().alive.Test(42));
    EXPECT_EQ(S().allClear, 0u) << "step A keeps it, from the next frame";
    EXPECT_EQ(S().restartCountdown, 255);
    // From here the countdown reads 2, 1 and 0, and the frame after the 0 resets.
    Frame(); // step A sees the all clear; the arming frame
    EXPECT_EQ(S().stopStep, 2u);
    EXPECT_EQ(S().restartCountdown, 2) << "decremented in the arming frame";
    Frame();
    EXPECT_EQ(S().restartCountdown, 1);
    Frame();
    EXPECT_EQ(S().restartCountdown, 0);
    EXPECT_EQ(S().phase, 2u);
    Frame();
    EXPECT_EQ(S().phase, 0u) << "the reset";
    EXPECT_EQ(S().stopStep, TrafficSystem::kNoStopStep);
    EXPECT_EQ(S().restartCountdown, 255);
    EXPECT_EQ(S().hold, -1);
    EXPECT_EQ(S().spawnStep, 0);
    // It spawns again, held because of the stop.
    for (int frame = 0; frame < 3; ++frame)
        Frame();
    // Three frames are enough this time: the local car was noted at the end of the reset frame, so
    // spawn steps 1 and 2 fall in the same frame.
    EXPECT_EQ(S().phase, 1u);
    EXPECT_EQ(S().hold, 1);
}

TEST_F(TrafficModuleTest, HeldOrStoppedClockSkipsTheScenePasses)
{
    LocalCar(true);
    for (int frame = 0; frame < 4; ++frame)
        Frame();
    ASSERT_EQ(S().phase, 1u);
    // Values other than zero, so that the zeros below can only come from step A.
    S().dt = 0.25f;
    S().timeScale = 1.0f;
    S().dtBroadcast = {0.25f, 0.25f, 0.25f, 0.25f};
    // The traffic itself is not held here; the stopped clock alone must select the branch that
    // zeroes the time step.
    system->simClock.running = 0;
    traffic->UpdateEarly();
    EXPECT_EQ(S().dt, 0.0f);
    EXPECT_EQ(S().timeScale, 0.0f);
    EXPECT_EQ(S().dtBroadcast.w, 0.0f);
}

TEST_F(TrafficModuleTest, ARunningFrameAppliesTheZoneChangesThatAreDue)
{
    LocalCar(true);
    for (int frame = 0; frame < 4; ++frame)
        Frame();
    ASSERT_EQ(S().phase, TrafficSystem::kRunning);
    // Without traffic data a zone has no shape: the applied change empties the car's set.
    S().carZones[5].count = 4;
    // Queued for the current update counter, so the change is due in the very next frame.
    S().QueueZoneChange(5, 11, S().updateCounter);
    // Filled by hand to show that a running frame empties it.
    S().frameReleases[1].count = 4;
    Frame();
    EXPECT_EQ(S().pendingZoneChangeCount, 0u);
    EXPECT_EQ(S().carZones[5].count, 0u);
    EXPECT_EQ(S().frameReleases[1].count, 0u) << "both frame release lists empty every running frame";
}

TEST_F(TrafficModuleTest, TheLocalCarAndTheCameraAreCopied)
{
    LocalCar(true, {3.0f, 4.0f, 5.0f, 1.0f});
    // Row 2 is the axis read as forward. 0.6 and 0.8 make it a unit vector, and they differ, so
    // swapped components would show.
    raceCars->cars[kLocalCar].worldMatrix.rows[2] = {0.6f, 0.0f, 0.8f, 0.0f};
    // Without a camera module the last camera matrix stays: the voices sort around its place.
    S().cameraMatrix.rows[3] = {7.0f, 8.0f, 9.0f, 1.0f};
    Frame();
    EXPECT_EQ(S().localRaceCar, kLocalCar);
    EXPECT_EQ(S().localCarPosition.y, 4.0f);
    EXPECT_EQ(S().localCarForward.x, 0.6f);
    EXPECT_EQ(S().voicePool.listenerPosition.x, 7.0f) << "the voices sort around the camera";
    EXPECT_EQ(S().voicePool.listenerPosition.z, 9.0f);
    // Another local competitor without an active car.
    logic->competitors.records[0].car = 5;
    // The local competitor now names car 5, which is not active, so the index from the last frame
    // must not survive.
    Frame();
    EXPECT_EQ(S().localRaceCar, -1);
}

TEST_F(TrafficModuleTest, VisibleTrafficMarksTheModelsOfItsVehicles)
{
    TrafficSystem& s = S();
    s.vehicles[3].model = 4;
    // Record 408 is the last vehicle and model 19 the last of the 20, so both upper limits are
    // covered.
    s.vehicles[408].model = 19;
    s.vehicles[7].model = TrafficVehicle::kNoModel;
    auto list = std::make_unique<VisibleEntityList>();
    list->ids[0] = s.firstEntityId + 3;
    list->ids[1] = s.firstEntityId + 408;
    // One past the last vehicle; the next entry is one before the first, which wraps to a huge
    // number in the unsigned subtraction. Both must be skipped.
    list->ids[2] = s.firstEntityId + 409;
    list->ids[3] = s.firstEntityId - 1;
    // A traffic vehicle, but without a model, so it must mark nothing.
    list->ids[4] = s.firstEntityId + 7;
    list->count = 5;
    // Bits that are already set must survive the marking, hence the 5 at the end of the expected
    // word.
    s.modelVisibleWords[4] = 5;
    traffic->MarkVisibleModels(list.get());
    EXPECT_EQ(s.modelVisibleWords[4], 0x8000000000000005ull);
    EXPECT_EQ(s.modelVisibleWords[19], 0x8000000000000000ull);
    for (uint32_t m = 0; m < 20; ++m)
        if (m != 4 && m != 19)
        {
            EXPECT_EQ(s.modelVisibleWords[m], 0u) << m;
        }
    // The model streamer's usage words see the same.
    EXPECT_EQ(s.modelStreamer.usageWords[4], 0x8000000000000000ull);
    EXPECT_EQ(s.modelStreamer.usageWords[19], 0x8000000000000000ull);
    EXPECT_EQ(s.modelStreamer.usageWords[0], 0u);
    // Nothing to compare here: the call has only to return without reading the list.
    traffic->MarkVisibleModels(nullptr);
}
} // namespace traffic_module_test

namespace traffic_module_test
{
class TrafficContactStateTest : public traffic_test::TrafficModuleFixture
{
};

// Checks both ends of the vehicle records and the ids just outside them, with different values in
// each field so that a swap of the two bytes or of the records would show.
TEST_F(TrafficContactStateTest, AContactReadsTheFirstTwoStateBytesOfItsRecord)
{
    TrafficSystem& s = S();
    s.vehicles[0].bindingMode = 2;
    s.vehicles[0].kindFlags = 0x81;
    s.vehicles[408].bindingMode = 7;
    s.vehicles[408].kindFlags = 9;
    // The filler differs from each expected value, so a byte that was not written would be
    // noticed.
    uint8_t state[2] = {0xEE, 0xEE};
    ASSERT_TRUE(s.GetContactState(s.firstEntityId, state));
    EXPECT_EQ(state[0], 2);
    EXPECT_EQ(state[1], 0x81);
    ASSERT_TRUE(s.GetContactState(s.firstEntityId + 408, state));
    EXPECT_EQ(state[0], 7);
    EXPECT_EQ(state[1], 9);
    // Filled again, because the successful calls have overwritten it. A refused id must leave the
    // first byte as it was.
    state[0] = state[1] = 0xEE;
    EXPECT_FALSE(s.GetContactState(s.firstEntityId + 409, state));
    EXPECT_FALSE(s.GetContactState(s.firstEntityId - 1, state));
    EXPECT_EQ(state[0], 0xEE);
}
} // namespace traffic_module_test
