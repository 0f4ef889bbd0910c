/*
 * Drives the vehicle world module through its life and checks what it leaves behind: the back
 * pointers and voice pools set by construction, the prepare states from 0 up to running (11),
 * shutdown, and the steps of a running update. Prepare is called by hand and the state number read
 * after it, while HoldVoiceSets and GiveSubmixInputs supply the audio side's answers that a state
 * waits for. Paused, timed and online updates go through VehicleWorldUpdate, with the clocks and
 * the network's game flag set beforehand. Smaller tests run the frame budget regulator on a
 * hand-driven counter, the inbox on its own, and the contact counters on hand-made contact sets.
 */
#include "vehicle/vehicle_world_module.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/time/clocks.h"
#include "physics/rigid_body.h"
#include "resource/loader/loader_test_support.h"
#include "vehicle/vehicle_world_test_support.h"
#include "network/online_state_seam.h"

namespace
{
// An object in the vehicle table that notes how the update steps it.
class SteppedObject : public PhysicsObject
{
public:
    void Update(const KoMathVPU::Vector4& dt, uint32_t, void*) override
    {
        ++updates;
        lastDt = dt;
    }
    void PostStep(void*, const KoMathVPU::Vector4&) override { ++postSteps; }
    void EndStep(const KoMathVPU::Vector4& dt, const KoMathVPU::Vector4& dtArgument, void*) override
    {
        ++endSteps;
        lastDt = dt;
        lastInverse = dtArgument;
    }

    // The three counts are kept apart because the phases run under different conditions: with a
    // step of zero the post-step still runs while the end step does not.
    uint32_t updates = 0;
    uint32_t postSteps = 0;
    uint32_t endSteps = 0;
    KoMathVPU::Vector4 lastDt{};
    KoMathVPU::Vector4 lastInverse{};
};

// Hand-driven time for the regulator test. It is a global because the time sources take plain
// function pointers, which cannot carry a captured variable.
int64_t g_regulatorCounter = 0;
int64_t RegulatorCounter()
{
    return g_regulatorCounter;
}
int64_t RegulatorFrequency()
{
    // A million ticks per second makes one tick a microsecond, so the durations in the regulator
    // test are microseconds.
    return 1000000;
}

TEST_F(VehicleWorldTest, ConstructionPutsThePhysicsWorldFirstAndEveryMemberAtRest)
{
    const VehicleWorldModule& m = *module;
    // Casting both sides to void pointers compares raw addresses; comparing typed pointers would
    // convert the derived one to its base first and would pass at any base offset.
    EXPECT_EQ(static_cast<const void*>(static_cast<const PhysicsWorld*>(&m)), static_cast<const void*>(&m));
    // The module's own sideRecord hides the base member of the same name, so the base's pointer
    // has to be named through PhysicsWorld.
    EXPECT_EQ(m.PhysicsWorld::sideRecord, &m.sideRecord);
    EXPECT_EQ(m.sideRecord.module, &m);
    EXPECT_EQ(m.sideRecord.simWorld, &m.simWorld);
    EXPECT_EQ(m.collisionWorld.simWorld, &m.simWorld);
    EXPECT_EQ(m.state, 0u);
    EXPECT_FALSE(m.IsRunning());
    EXPECT_TRUE(m.passbySounds.IsNull());
    EXPECT_TRUE(m.competitorSounds.IsNull());
    // Slots index the object table from 0, so an unmapped body has to hold -1; a table merely
    // zeroed would map each body to slot 0.
    EXPECT_EQ(m.vehicles.bodyToSlot[0], -1);
    EXPECT_EQ(m.vehicles.bodyToSlot[191], -1);
    EXPECT_STREQ(m.jobs.GetDeclaration(4).name, "Solver");
    // Banks of the fourteen pools, in member order.
    const uint32_t banks[14] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 27};
    // These counts add up to 74, the size of the shared voice pointer array. A pool's voices start
    // where those of the pool before it end, so changing one count moves the start of the later
    // pools.
    const uint32_t voices[14] = {9, 6, 1, 2, 3, 6, 3, 17, 2, 10, 4, 4, 4, 3};
    for (uint32_t p = 0; p < 14; ++p)
    {
        EXPECT_EQ(module->voicePools.pools[p].voiceSetId, banks[p]) << p;
        EXPECT_EQ(VehicleVoicePools::GetVoiceCount(VehicleVoicePool(p)), voices[p]) << p;
        EXPECT_EQ(module->voicePools.Voices(VehicleVoicePool(p))[0]->state, SoundVoice::kIdle);
    }
    // Each pool's voices are of its voice set's class.
    EXPECT_NE(dynamic_cast<EngineVoice*>(&module->voicePools.Voice(VehicleVoicePool::Engines, 8)), nullptr);
    const struct
    {
        VehicleVoicePool pool;
        SubmixVoice::Kind kind;
    } submixes[] = {{VehicleVoicePool::Distortion, SubmixVoice::kDistortion},
                    {VehicleVoicePool::PlayerEngineSubmix, SubmixVoice::kEngineSubmix},
                    {VehicleVoicePool::CompetitorEngineSubmix, SubmixVoice::kEngineSubmix},
                    {VehicleVoicePool::PlayerDelayLine, SubmixVoice::kDelayLine},
                    {VehicleVoicePool::EngineEq, SubmixVoice::kEqualiser}};
    for (const auto& e : submixes)
    {
        // The dynamic cast gives null for a voice of another class, so the assertion has to stop
        // the test before GetKind is called through it.
        auto* v = dynamic_cast<SubmixVoice*>(&module->voicePools.Voice(e.pool, 0));
        ASSERT_NE(v, nullptr) << uint32_t(e.pool);
        EXPECT_EQ(v->GetKind(), e.kind) << uint32_t(e.pool);
    }
    EXPECT_NE(dynamic_cast<SampleVoice*>(&module->voicePools.Voice(VehicleVoicePool::Passbys, 2)), nullptr);
    EXPECT_EQ(dynamic_cast<SubmixVoice*>(&module->voicePools.Voice(VehicleVoicePool::Passbys, 2)), nullptr);
    // Index 73 is the last of the 74 pointers; a pointer here shows that construction filled the
    // array to its end.
    EXPECT_NE(module->voicePools.voicePointers[73], nullptr);
}

TEST_F(VehicleWorldTest, ImpactSummariesNumberRaceCarsByTheirRaceCarAndNothingElse)
{
    ASSERT_NE(module->raceCarNumberOf, nullptr);
    auto car = std::make_unique<RaceCarPhysicsObject>();
    car->raceCarIndex = 5;
    auto traffic = std::make_unique<TrafficPhysicsObject>();
    // The traffic object gets a plausible index on purpose: the answer must still be -1, which
    // shows that the number depends on the kind of object and not on the field alone.
    traffic->raceCarIndex = 2;
    GenericPhysicsObject prop;
    EXPECT_EQ(module->raceCarNumberOf(*car), 5);
    EXPECT_EQ(module->raceCarNumberOf(*traffic), -1);
    EXPECT_EQ(module->raceCarNumberOf(prop), -1);
}

TEST_F(VehicleWorldTest, StateZeroRegistersTheFourteenVoiceSetsInOrder)
{
    EXPECT_FALSE(module->Prepare());
    EXPECT_EQ(module->state, 1u);
    struct Expected
    {
        const char* name;
        uint32_t type, player, bank, count;
    };
    // The posting order differs from the member order in one place: the delay line (bank 5) goes
    // out before the competitor submix (bank 4). The pool must therefore be taken from each
    // registration's own pool value and not from its position in the list.
    const Expected expected[14] = {{"Engines", 5, 1, 1, 9},
                                   {"Distortion", 8, 1, 2, 6},
                                   {"Player Engine Submix", 10, 1, 3, 1},
                                   {"Player Delay Line", 7, 1, 5, 3},
                                   {"Competitor Engine Submix", 10, 0, 4, 2},
                                   {"Engine Eq", 9, 1, 6, 6},
                                   {"Player Vehicle Physics", 1, 0, 7, 3},
                                   {"Player Vehicle Loops", 1, 1, 8, 17},
                                   {"Player Vehicle Bumps", 1, 0, 9, 2},
                                   {"Competitor Vehicle Physics", 1, 0, 10, 10},
                                   {"Player Skids", 2, 0, 11, 4},
                                   {"Player Skid Loops", 2, 0, 12, 4},
                                   {"Competitor Skids", 2, 0, 13, 4},
                                   {"Passbys", 1, 0, 27, 3}};
    ASSERT_EQ(audioInbox->GetCount(), 14);
    for (int32_t i = 0; i < 14; ++i)
    {
        const auto* c = static_cast<const RegisterVoiceSetCommand*>(audioInbox->GetEntry(i).data);
        EXPECT_STREQ(c->name, expected[i].name);
        EXPECT_EQ(c->voiceType, expected[i].type) << expected[i].name;
        EXPECT_EQ(c->route, expected[i].player) << expected[i].name;
        EXPECT_EQ(c->voiceSetId, expected[i].bank) << expected[i].name;
        EXPECT_EQ(c->voiceCount, expected[i].count) << expected[i].name;
        EXPECT_EQ(audioInbox->GetTag(i), RegisterVoiceSetCommand::kKind);
    }
    // The posting bit must be down again once the state has posted; it marks the list as being
    // written to.
    EXPECT_EQ(audioInbox->flags & ModuleCommandBuffer::kPosting, 0);
    // Every pool has its voices; only the competitor submix carries the flag.
    for (uint32_t p = 0; p < 14; ++p)
    {
        const VoicePool& pool = module->voicePools.pools[p];
        EXPECT_EQ(pool.mode, VoicePool::kReady);
        EXPECT_EQ(pool.distancePriority, p == uint32_t(VehicleVoicePool::CompetitorEngineSubmix) ? 1 : 0) << p;
    }
}

TEST_F(VehicleWorldTest, WithEverythingReadyOneCallRunsStatesOneToThree)
{
    // Leaves state 0, which posts the registrations; the next call stays in state 1 because no
    // voice set is held yet.
    module->Prepare();
    // The banks wait for the audio module.
    EXPECT_FALSE(module->Prepare());
    EXPECT_EQ(module->state, 1u);
    HoldVoiceSets();
    // Submix voices that already hold their inputs.
    GiveSubmixInputs();
    // States 1, 2 and 3 find what they wait for already present, so this single call falls through
    // all of them and stops on entering state 4.
    EXPECT_FALSE(module->Prepare());
    EXPECT_EQ(module->state, 4u);
    // A pool update would have moved the started voices on (their free records count as theirs).
    for (VehicleVoicePool pool :
         {VehicleVoicePool::PlayerDelayLine, VehicleVoicePool::PlayerEngineSubmix,
          VehicleVoicePool::CompetitorEngineSubmix, VehicleVoicePool::Distortion, VehicleVoicePool::EngineEq})
        for (uint32_t i = 0; i < VehicleVoicePools::GetVoiceCount(pool); ++i)
            EXPECT_EQ(module->voicePools.Voice(pool, i).state, SoundVoice::kStarting)
                << "a state entered in the same call skips its pool update " << uint32_t(pool);
    EXPECT_EQ(module->voicePools.Voice(VehicleVoicePool::Engines, 0).state, SoundVoice::kIdle);
    // The engine voices are fixed to their users by a reserved handle without being started, so
    // idle and reserved hold together here. The submix voices above were started in the same call.
    EXPECT_EQ(module->voicePools.Voice(VehicleVoicePool::Engines, 0).handle, SoundVoiceHandle::kReserved);
    EXPECT_FALSE(module->Prepare());
    EXPECT_EQ(module->state, 5u);
}

TEST_F(VehicleWorldTest, VoicesThatAreSlowToStartHoldEachStateUntilTheyHaveTheirSoundObjects)
{
    HoldVoiceSets();
    module->Prepare();
    // With the voice sets held from the beginning, the first call goes from state 0 to 1 and this
    // one enters state 2, where the delay lines are started but have no input.
    EXPECT_FALSE(module->Prepare());
    EXPECT_EQ(module->state, 2u) << "the delay-line voices have no submix input yet";
    EXPECT_FALSE(module->Prepare());
    EXPECT_EQ(module->state, 2u);
    EXPECT_EQ(module->voicePools.Voice(VehicleVoicePool::PlayerDelayLine, 0).handle, SoundVoiceHandle::kReserved)
        << "reserved before they start";
    // The mixer side takes the first: the pool update moves it on.
    audio->Graph().FindVoiceSet(module->voicePools.Pool(VehicleVoicePool::PlayerDelayLine).voiceSetId)
        ->slots[0]
        .ownerHandle = SoundVoiceHandle::kReserved;
    EXPECT_FALSE(module->Prepare());
    EXPECT_EQ(module->voicePools.Voice(VehicleVoicePool::PlayerDelayLine, 0).state, SoundVoice::kPlaying)
        << "the pool updates while it waits";
    // Inputs are handed out pool by pool, so each following state is seen waiting for its own
    // voices and not for those of a later state.
    GiveSubmixInputs(VehicleVoicePool::PlayerDelayLine);
    EXPECT_FALSE(module->Prepare());
    EXPECT_EQ(module->state, 3u) << "the submix voices started in this call wait for their inputs";
    EXPECT_EQ(module->voicePools.Voice(VehicleVoicePool::PlayerDelayLine, 0).state, SoundVoice::kPlaying)
        << "reserving a started delay line keeps it playing";
    EXPECT_EQ(module->voicePools.Voice(VehicleVoicePool::PlayerDelayLine, 0).handle, SoundVoiceHandle::kReserved);
    EXPECT_FALSE(module->Prepare());
    EXPECT_EQ(module->state, 3u);
    // State 3 waits for the player's and the competitors' submix pools, so both need their inputs
    // before it moves on.
    GiveSubmixInputs(VehicleVoicePool::PlayerEngineSubmix);
    GiveSubmixInputs(VehicleVoicePool::CompetitorEngineSubmix);
    EXPECT_FALSE(module->Prepare());
    EXPECT_EQ(module->state, 4u);
    EXPECT_FALSE(module->Prepare());
    EXPECT_EQ(module->state, 4u) << "distortion and equaliser voices wait too";
    GiveSubmixInputs(VehicleVoicePool::Distortion);
    GiveSubmixInputs(VehicleVoicePool::EngineEq);
    EXPECT_FALSE(module->Prepare());
    EXPECT_EQ(module->state, 5u);
}

TEST_F(VehicleWorldTest, BundleWaitsHoldUntilTheRequestIsDoneThenTheModuleRuns)
{
    HoldVoiceSets();
    GiveSubmixInputs();
    // Three calls are needed even with all the audio answers present: the first goes from state 0
    // to 1, the second from 1 to 4 and the third from 4 to 5.
    module->Prepare();
    module->Prepare();
    module->Prepare();
    ASSERT_EQ(module->state, 5u);
    // Both requests done at once: one call from 5 to running.
    EXPECT_TRUE(module->Prepare());
    EXPECT_EQ(module->state, 11u);
    EXPECT_TRUE(module->Prepare());

    // A request still under way holds states 6 and 8.
    for (uint32_t waiting : {6u, 8u})
    {
        // State and request are forced by hand, so each wait is tested without a real load. Once
        // the request is complete, the same call carries on to running from either state.
        module->state = waiting;
        module->soundRequest.state = Contract::StateWaiting;
        EXPECT_FALSE(module->Prepare());
        EXPECT_EQ(module->state, waiting);
        module->soundRequest.state = Contract::StateComplete;
        EXPECT_TRUE(module->Prepare()) << waiting;
    }
    // A state number past running does not count as ready, so the runner would not take the module
    // for a running one.
    module->state = 12;
    EXPECT_FALSE(module->Prepare());
}

TEST_F(VehicleWorldTest, ASubmittedBundleStillLoadingHoldsPrepareInItsWaitState)
{
    // A resource manager that is never updated: every load the module asks for stays under way.
    loader_test::ManagerRig rig;
    ASSERT_TRUE(rig.Start());
    HoldVoiceSets();
    GiveSubmixInputs();
    module->Prepare();
    module->Prepare();
    module->Prepare();
    ASSERT_EQ(module->state, 5u);
    EXPECT_FALSE(module->Prepare()) << "the passby bundle is asked for and still loading";
    EXPECT_EQ(module->state, 6u);
    EXPECT_TRUE(Contract::IsPending(module->soundRequest.state));
    EXPECT_FALSE(module->Prepare());
    EXPECT_EQ(module->state, 6u);

    // Stands in for the loader finishing the first bundle. The same request record then serves the
    // second bundle, which is why it reads as pending again after the next call although it was
    // complete a moment ago.
    module->soundRequest.state = Contract::StateComplete;
    EXPECT_FALSE(module->Prepare()) << "the competitor bundle is asked for and still loading";
    EXPECT_EQ(module->state, 8u);
    EXPECT_TRUE(Contract::IsPending(module->soundRequest.state));
    EXPECT_FALSE(module->Prepare());
    EXPECT_EQ(module->state, 8u);

    module->soundRequest.state = Contract::StateComplete;
    EXPECT_TRUE(module->Prepare());
    EXPECT_TRUE(module->IsRunning());
    // The module's request entries live in the manager's arena: the module goes first.
    module.reset();
    rig.manager.Shutdown();
}

TEST_F(VehicleWorldTest, StateNineTakesItsMemoryAndStartsTheSimulation)
{
    PrepareUntilRunning();
    EXPECT_TRUE(worldArena.Contains(module->scratchBuffer));
    // The scratch buffer must start on a 128-byte boundary, which is stricter than the arena's own
    // alignment of 4; the arena's setting therefore has to be raised for this allocation and put
    // back afterwards.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(module->scratchBuffer) % 128, 0u);
    EXPECT_EQ(module->arena, &worldArena);
    EXPECT_EQ(module->jobSet, &module->jobs);
    EXPECT_TRUE(module->simWorld.HasPools());
    EXPECT_EQ(worldArena.GetAlignment(), 4u) << "the arena's own alignment is given back";
    EXPECT_FLOAT_EQ(module->regulator.budgetMs, 5.0f);
    EXPECT_EQ(module->regulator.level, 100);
    EXPECT_EQ(module->regulator.maximumLevel, 100);
    EXPECT_EQ(module->regulator.stepUp, 1);
    EXPECT_EQ(module->regulator.stepDown, 10);
    EXPECT_FALSE(module->HasMemoryFailure());
}

TEST_F(VehicleWorldTest, AnArenaTooSmallKeepsStateNineAndIsReportedOnce)
{
    // Large enough for the scratch buffer but not for the simulation's pools, so the state fails
    // halfway, with one allocation made and the other refused.
    std::vector<uint8_t> small(64 * 1024 + 128);
    LinearArena tiny;
    tiny.Init(small.data(), uint32_t(small.size()));
    resource->worldArena = &tiny;
    HoldVoiceSets();
    GiveSubmixInputs();
    // The calls reach states 1, 4 and 5, and the fourth runs on into state 9 and fails there. The
    // last two are retries, which must neither advance the state nor clear the reported failure.
    for (int i = 0; i < 6; ++i)
        EXPECT_FALSE(module->Prepare());
    EXPECT_EQ(module->state, 9u);
    EXPECT_TRUE(module->HasMemoryFailure());
    EXPECT_FALSE(module->simWorld.HasPools());
    const uint8_t* scratch = module->scratchBuffer;
    EXPECT_NE(scratch, nullptr) << "the scratch buffer fits and is kept";
    // The arena's fill level is the proof that a retry reuses the scratch buffer: taking it again
    // would raise the used size, or lose the first buffer.
    const uint32_t used = tiny.GetUsedSize();
    EXPECT_FALSE(module->Prepare());
    EXPECT_EQ(tiny.GetUsedSize(), used) << "a retry takes nothing twice";

    // A world arena with room lets it go on.
    resource->worldArena = &worldArena;
    // The pools now come from the roomier arena while the scratch buffer keeps its address in the
    // first one, so the two allocations need not share an arena.
    EXPECT_TRUE(module->Prepare());
    EXPECT_EQ(module->scratchBuffer, scratch);
    EXPECT_TRUE(module->simWorld.HasPools());

    // No arena at all also waits.
    module->Construct();
    resource->worldArena = nullptr;
    module->state = 9;
    EXPECT_FALSE(module->Prepare());
    EXPECT_EQ(module->state, 9u);
}

TEST_F(VehicleWorldTest, StateTenRegistersThePhysicsChannelAndItsMessage)
{
    PrepareUntilRunning();
    const ModuleCommandBuffer& commands = networkInput->channelCommands;
    ASSERT_EQ(commands.GetCount(), 2);
    // The channel's registration precedes the message's, since the message names its channel by
    // entity type id 5.
    EXPECT_EQ(commands.GetTag(0), 0u);
    EXPECT_EQ(commands.GetTag(1), 1u);
    const auto* channel = static_cast<const EntityTypeRegistration*>(commands.GetEntry(0).data);
    EXPECT_STREQ(channel->name, "Physics");
    EXPECT_EQ(channel->entityTypeId, 5);
    EXPECT_EQ(channel->messageTypeCount, 1);
    EXPECT_EQ(channel->maxIncomingMessages, 4);
    EXPECT_EQ(channel->incomingBytes, 512u);
    const auto* message = static_cast<const MessageTypeRegistration*>(commands.GetEntry(1).data);
    EXPECT_STREQ(message->name, "OnPlayerSetDamageBarMessage");
    EXPECT_NE(message->factory, nullptr);
    EXPECT_EQ(message->entityTypeId, 5);
    EXPECT_EQ(message->messageId, 0);
    // As with the audio registrations, the posting bit has to be down once both commands are in.
    EXPECT_EQ(networkInput->flags & NetworkModuleInput::kPosting, 0);
}

TEST_F(VehicleWorldTest, ShutdownReturnsToStateZeroAndPrepareStartsOver)
{
    PrepareUntilRunning();
    EXPECT_TRUE(module->Shutdown());
    EXPECT_EQ(module->state, 0u);
    // Empties the audio inbox of the first run's fourteen registrations, so the count below
    // measures the second start alone.
    audioInbox->Construct();
    EXPECT_FALSE(module->Prepare());
    EXPECT_EQ(audioInbox->GetCount(), 14);
    module->Release();
}

TEST_F(VehicleWorldTest, APausedUpdateStopsAfterTheDestroyStep)
{
    PrepareUntilRunning();
    MakeCarReady(1, 500, 7);
    system->simClock.running = 0;
    // The queued command and the freeze request are bait: a paused update that went on to the
    // input step would consume them, and one that cleared the inbox would lose them.
    inbox->AllocateVehicleWorldCommand(16);
    inbox->raceCarRequests[3].freezeMode = RaceCarRequestEntry::kFreeze;
    // A value away from both limits, so that either a step up by 1 or a step down by 10 would show
    // if the regulator ran while paused.
    module->regulator.level = 42;
    // A bump voice that plays on its core voice.
    VoicePool& bumps = module->voicePools.Pool(VehicleVoicePool::PlayerVehicleBumps);
    SoundVoice* playing = bumps.FindVoice(bumps.Play(SoundHandleFromWords(0, 0), MixChannelAccessor{}));
    ASSERT_NE(playing, nullptr);
    VoiceSetRecord* record = audio->Graph().FindVoiceSet(bumps.voiceSetId);
    // A voice and its mixer slot share the same index. The slot is given the voice's handle so
    // that the pool update sees the voice as held by the mixer and can ask it to pause.
    for (uint32_t i = 0; i < bumps.voiceCount; ++i)
        if (bumps.voices[i] == playing)
            record->slots[i].ownerHandle = playing->handle;
    VehicleWorldUpdate();
    EXPECT_EQ(module->lastUpdateStep, 5u);
    EXPECT_EQ(playing->state, SoundVoice::kPauseRequested) << "the pools update, paused";
    EXPECT_EQ(module->GetCarVehicle(1), nullptr) << "no vehicles are created while paused";
    EXPECT_EQ(inbox->GetCount(), 1) << "commands stay queued";
    EXPECT_EQ(inbox->raceCarRequests[3].freezeMode, RaceCarRequestEntry::kFreeze);
    EXPECT_EQ(module->regulator.level, 42);

    // The same queued work is now processed without being posted again, which shows that a pause
    // delays commands and car creation but does not drop them.
    system->simClock.running = 1;
    VehicleWorldUpdate();
    EXPECT_EQ(module->lastUpdateStep, 22u);
    EXPECT_NE(module->GetCarVehicle(1), nullptr);
    EXPECT_EQ(inbox->GetCount(), 0) << "handled and cleared after the pause";
    EXPECT_EQ(inbox->raceCarRequests[3].freezeMode, RaceCarRequestEntry::kFreezeNone);
}

TEST_F(VehicleWorldTest, TheStepIsClockStepTimesScaleAndTheIslandFrameNeedsAMovingStep)
{
    PrepareUntilRunning();
    SteppedObject object;
    ASSERT_TRUE(module->AddVehicle(&object, 40, nullptr, 1));
    system->simClock.step = 1.0f / 60.0f;
    // The step becomes 1/60 times 0.5, about 0.00833 seconds, and its inverse 120. Both factors
    // must be applied, or the inverse would read 60.
    system->simClock.scale = 0.5f;
    VehicleWorldUpdate();
    EXPECT_EQ(object.updates, 1u);
    EXPECT_EQ(object.postSteps, 1u);
    EXPECT_EQ(object.endSteps, 1u);
    EXPECT_EQ(module->islandManager.frames, 1u);
    const float dt = (1.0f / 60.0f) * 0.5f;
    // Exact equality is possible because the expected step uses the same single-precision product;
    // the inverse below is allowed an error of one part in a million.
    for (float lane : {object.lastDt.x, object.lastDt.y, object.lastDt.z, object.lastDt.w})
        EXPECT_EQ(lane, dt);
    for (float lane :
         {object.lastInverse.x, object.lastInverse.y, object.lastInverse.z, object.lastInverse.w})
        EXPECT_NEAR(lane, 120.0f, 120.0f * 1e-6f);

    // A step within 2^-23 of zero in every lane: post-steps run, the frame does not.
    for (float step : {0.0f, 1.0e-7f})
    {
        system->simClock.step = step;
        system->simClock.scale = 1.0f;
        VehicleWorldUpdate();
        EXPECT_EQ(module->islandManager.frames, 1u) << step;
        EXPECT_EQ(object.endSteps, 1u) << step;
    }
    // One moving update and two still ones make three post-steps, while the end steps stayed at
    // one.
    EXPECT_EQ(object.postSteps, 3u);
    system->simClock.step = 2.0e-7f;
    VehicleWorldUpdate();
    EXPECT_EQ(module->islandManager.frames, 2u);
    // The object lives on this test's stack and the table holds a pointer to it, so it must be
    // removed before the test returns.
    module->RemoveVehicle(&object);
}

TEST_F(VehicleWorldTest, OnlineTheExtrapolatorRunsAndOfflineItDropsWaitingStates)
{
    PrepareUntilRunning();
    module->extrapolator.pendingCount = 3;
    // A marker for the separation pass: a pass finds nothing separated and writes 0 over it, so a
    // surviving 1 means that no pass ran.
    module->extrapolator.separation.separatedLast[3] = 1;
    VehicleWorldUpdate();
    EXPECT_EQ(module->extrapolator.pendingCount, 0u) << "offline the pending states go";
    EXPECT_EQ(module->extrapolator.separation.separatedLast[3], 1) << "offline no separation pass runs";
    OnlineStateSeam::Game(*network).hasCurrentGame = 1;
    VehicleWorldUpdate();
    EXPECT_EQ(module->extrapolator.separation.separatedLast[3], 0) << "the update's separation passes ran";
}

TEST(FrameBudgetRegulatorTest, SlowUpdatesLowerTheLevelFastAndFastOnesRaiseItSlowly)
{
    TimeSources sources;
    sources.counter = RegulatorCounter;
    sources.frequency = RegulatorFrequency;
    SetTimeSources(&sources);
    FrameBudgetRegulator r;
    // The budget is the given share of a frame at the given rate: 0.3 of 1000 / 60 ms is 5 ms. The
    // last three arguments are the maximum level, the step up and the step down.
    r.Init(0.3f, 60.0f, 100, 1, 10);
    EXPECT_FLOAT_EQ(r.budgetMs, 5.0f);
    EXPECT_EQ(r.frequency, 1000000);
    EXPECT_EQ(r.start, 0);
    // Runs one timed update of the given length. Restarting from the same counter value makes the
    // result depend on the difference between Begin and End alone.
    auto update = [&](int64_t microseconds)
    {
        g_regulatorCounter = 1000000;
        r.Begin();
        g_regulatorCounter += microseconds;
        r.End();
    };
    update(6000);
    EXPECT_EQ(r.level, 90);
    // Nine of these slow updates take the level from 90 to 0; the tenth would make it -10 and
    // tests the lower limit.
    for (int i = 0; i < 10; ++i)
        update(6000);
    EXPECT_EQ(r.level, 0) << "held at 0";
    update(4000);
    EXPECT_EQ(r.level, 1);
    update(5000);
    EXPECT_EQ(r.level, 2) << "exactly the budget is not over it";
    // One microsecond over the budget is enough to count as slow. From level 2, a step down of 10
    // would give -8 and is held at 0.
    update(5001);
    EXPECT_EQ(r.level, 0);
    r.level = 100;
    update(100);
    EXPECT_EQ(r.level, 100) << "capped at the maximum";
    // Time sources are shared by the whole process, and these are a local object; they must be
    // taken out before it goes away and before another test reads the time.
    SetTimeSources(nullptr);
}

TEST(VehicleWorldInboxTest, ListsAndTheRaceCarRequestTable)
{
    auto box = std::make_unique<VehicleWorldInbox>();
    box->Construct();
    EXPECT_EQ(box->flags, 1);
    EXPECT_EQ(box->list.capacity, 1024);
    // The byte capacity less what aligning the data start cost.
    EXPECT_GT(box->list.byteCapacity, int32_t(32768 * ko::core::MemoryScale64) - 16);
    EXPECT_LE(box->list.byteCapacity, int32_t(32768 * ko::core::MemoryScale64));
    EXPECT_EQ(box->vehicleStates.list.capacity, 16);
    EXPECT_GT(box->vehicleStates.list.byteCapacity, int32_t(4096 * ko::core::MemoryScale64) - 16);
    EXPECT_LE(box->vehicleStates.list.byteCapacity, int32_t(4096 * ko::core::MemoryScale64));
    EXPECT_EQ(static_cast<void*>(static_cast<ModuleCommandBuffer*>(box.get())),
              static_cast<void*>(box.get()));
    EXPECT_EQ(sizeof(RaceCarResetRequest), 112u);
    // Each entry is first filled with values that differ from its rest state, so the checks after
    // Clear cannot pass on what Construct left there. The flag byte is set to 0 because its rest
    // value is 1.
    for (RaceCarRequestEntry& e : box->raceCarRequests)
    {
        e.recreate = 1;
        e.freezeMode = 2;
        e.request.transform.rows[3].x = 5.0f;
        e.request.linearVelocity.y = 3.0f;
        e.request.flags[1] = 0;
    }
    box->AllocateVehicleWorldCommand(32);
    box->vehicleStates.AllocateCommand(32);
    box->Clear();
    EXPECT_EQ(box->GetCount(), 0);
    // The byte count must return to zero along with the entry count; otherwise the data area would
    // fill up over successive updates even with an empty list.
    EXPECT_EQ(box->list.used, 0);
    EXPECT_EQ(box->vehicleStates.GetCount(), 0);
    for (const RaceCarRequestEntry& e : box->raceCarRequests)
    {
        EXPECT_EQ(e.recreate, 0);
        EXPECT_EQ(e.freezeMode, 0u);
        const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        // Comparing bytes is stricter than comparing floats: a negative zero in the matrix would
        // fail here.
        EXPECT_EQ(std::memcmp(&e.request.transform, identity, sizeof identity), 0);
        EXPECT_EQ(e.request.linearVelocity.y, 0.0f);
        EXPECT_EQ(e.request.angularVelocity.x, 0.0f);
        EXPECT_EQ(e.request.flags[0], 1);
        EXPECT_EQ(e.request.flags[1], 1);
    }
}
} // namespace

// A race car's chassis against the world's geometry is solved in a vehicle contact set (the
// contact job builds one for every race-car body run of list Q); those sets and the pair sets
// between cars are what the counters read back. A wheel's own set is not the chassis'.
TEST_F(VehicleWorldTest, ContactCountersReadTheChassisWorldSetsAndEveryPairSetOfTheCar)
{
    auto car = std::make_unique<RaceCarPhysicsObject>();
    auto other = std::make_unique<RaceCarPhysicsObject>();
    RigidBody chassis{};
    RigidBody otherChassis{};
    chassis.index = 10;
    otherChassis.index = 20;
    car->chassisBody = &chassis;
    other->chassisBody = &otherChassis;
    // The objects are put straight into the table, and the body-to-slot map is filled by hand
    // below, because the counters find a car by going from a set's body index to a slot and from
    // there to the object.
    module->vehicles.objects[3] = car.get();
    module->vehicles.objects[4] = other.get();
    module->vehicles.SetBodySlot(10, 3);
    module->vehicles.SetBodySlot(11, 3); // a wheel of the car
    module->vehicles.SetBodySlot(20, 4);

    // Three world sets: the first car's chassis, one of its wheels, and the other car's chassis.
    // The wheel's set carries larger counts, so including it by mistake would give 12 contacts and
    // 9 flagged ones.
    VehicleContactSet worldSets[3]{};
    worldSets[0].bodyIndex = 10;
    worldSets[0].rowCount = 5;
    worldSets[0].flaggedActiveCount = 2;
    worldSets[1].bodyIndex = 11;
    worldSets[1].rowCount = 7;
    worldSets[1].flaggedActiveCount = 7;
    worldSets[2].bodyIndex = 20;
    worldSets[2].rowCount = 1;
    worldSets[2].flaggedActiveCount = 0;
    // The first pair joins the two cars. The second joins the car's wheel with a body that has no
    // slot, so that side has to be skipped while the car's side still counts.
    PairContactSet pairs[2]{};
    pairs[0].bodyIndexA = 10;
    pairs[0].bodyIndexB = 20;
    pairs[0].rowCount = 3;
    pairs[1].bodyIndexA = 11;
    pairs[1].bodyIndexB = 150; // no object
    pairs[1].rowCount = 4;

    IslandManager& islands = module->islandManager;
    // The island manager's own arrays are remembered because the test swaps in arrays from its
    // stack; left in place, those pointers would dangle after the test.
    VehicleContactSet* const keptSets = islands.vehicleSets;
    PairContactSet* const keptPairs = islands.pairSets;
    islands.vehicleSets = worldSets;
    islands.vehicleSetCount = 3;
    islands.pairSets = pairs;
    islands.pairSetCount = 2;
    // Starts above zero so that the zero checked below can only come from the counting.
    car->timeSinceContact = other->timeSinceContact = 2.0f;
    module->CountVehicleContacts();
    islands.vehicleSets = keptSets;
    islands.vehicleSetCount = 0;
    islands.pairSets = keptPairs;
    islands.pairSetCount = 0;
    // The table must let go of the cars before their owning pointers destroy them, and the body
    // map must not lead to the emptied slots.
    module->vehicles.objects[3] = module->vehicles.objects[4] = nullptr;
    for (uint32_t body : {10u, 11u, 20u})
        module->vehicles.SetBodySlot(body, -1);

    EXPECT_EQ(car->chassisContacts, 5u) << "the chassis' world contacts, not the wheel's";
    EXPECT_EQ(car->flaggedChassisContacts, 2u);
    EXPECT_EQ(car->timeSinceContact, 0.0f);
    // The pair with the other car adds 3 and the wheel's pair adds 4. Unlike the world sets, a
    // pair set counts for the car through whichever of its bodies is involved.
    EXPECT_EQ(car->vehicleContacts, 7u) << "both pair sets the car is a side of";
    EXPECT_EQ(other->chassisContacts, 1u);
    EXPECT_EQ(other->flaggedChassisContacts, 0u);
    EXPECT_EQ(other->vehicleContacts, 3u);
}
