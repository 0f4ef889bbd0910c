/*
 * Drives the reverb controller by hand through Prepare, the load steps and Update, and reads its
 * public fields and its voice after each. The fixture supplies a running audio module that holds
 * voice set 24, and a block of entry records for the global record to name. Tests that need the
 * loader to be under way or done write the lists' state fields themselves. Update works on the
 * voice that Prepare reserves, so the tests of Update call Prepare first. Expected levels and
 * filters come from smoothing steps of one tenth, which is why those tests set the voice to zero
 * beforehand.
 */
#include "racecar/ir_reverb_controller.h"

#include "audio/module/voice_set_test_support.h"
#include "racecar/audio_environment.h"
#include "racecar/sound_test_resource.h"
#include "resource/loader/loader_test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace ir_reverb_test
{
using DovResource::THandle;

class IrReverbTest : public ::testing::Test
{
protected:
    // The speed test calls this again for each of its cases, so it must be able to run repeatedly
    // on one fixture: assigning the new controller destroys the old one, while the audio module,
    // the entries and the environment stay.
    void SetUp() override
    {
        // Built in place on the heap and not copied: voicePointers aims at the controller's own
        // voiceStorage, so a copy would still point into the object it was taken from.
        reverb = std::make_unique<IrReverbController>();
        reverb->Construct();
        audio.state = audio.GetRunningValue();
        // Gives the controller's bank its one-voice set. Without the set Update leaves the voice
        // alone, which is what the test that drops it relies on.
        HoldTestVoiceSet(audio, 24, 1);
    }
    // An impulse-response entry record naming resource `number` at byte 32.
    THandle Entry(uint32_t slot, uint32_t number)
    {
        // Records stand 64 bytes apart, so the 1024-byte block has room for slots 0 to 15. A
        // handle's offset divided by 64 gives the slot back: slot 3 starts at byte 192.
        const uint32_t at = 64 * slot;
        std::memcpy(entries.main + at + ImpulseResponseEntry::kNumberOffset, &number, sizeof(number));
        return entries.At(at);
    }
    AudioModule audio;
    SoundTestResource entries{1024};
    // Declared after the audio module and the entries, so it is destroyed before them.
    std::unique_ptr<IrReverbController> reverb;
    AudioEnvironment environment;
};

TEST_F(IrReverbTest, PrepareRegistersAndReservesTheOneReverbVoiceOnce)
{
    EXPECT_EQ(reverb->pool.voiceSetId, 24u);
    // -1 matches neither pair, so the first update after loading counts as a change and hands a
    // pair over even when the camera has not moved.
    EXPECT_EQ(reverb->currentPair, -1);
    AudioInbox inbox;
    ASSERT_TRUE(reverb->Prepare(&inbox));
    ASSERT_EQ(inbox.GetCount(), 1);
    const auto* c = static_cast<const RegisterVoiceSetCommand*>(inbox.GetEntry(0).data);
    EXPECT_EQ(c->voiceType, 13u);
    EXPECT_EQ(c->route, 1u);
    EXPECT_EQ(c->voiceSetId, 24u);
    EXPECT_EQ(c->voiceCount, 1u);
    EXPECT_STREQ(c->name, "IrReverb");
    // The reserved voice is the controller's own storage, so its fields can be read directly
    // through either name.
    EXPECT_EQ(reverb->reverbVoice, &reverb->voiceStorage[0]);
    EXPECT_EQ(inbox.flags & ModuleCommandBuffer::kPosting, 0) << "the busy bit is given back";
    ASSERT_TRUE(reverb->Prepare(&inbox));
    EXPECT_EQ(inbox.GetCount(), 1) << "a ready pool posts nothing more";
}

TEST_F(IrReverbTest, MissingEntriesFallBackSoThatLoneFirstEntriesBecomeEachPairsSecond)
{
    struct Case
    {
        const char* what;
        // The x slots fill impulseFirst and the y slots impulseSecond; the index 0 or 1 is the
        // pair, exterior or interior.
        uint32_t x0, x1, y0, y1; // entry slots 1..4, 0 for none
        // Entry slots chosen: pair 0 first, pair 0 second, pair 1 first, pair 1 second.
        uint32_t expected[4];
    };
    // Take the single X0: the interior pair has no first entry and borrows the exterior's, slot 1;
    // neither pair has a second entry, so each lone first one moves to the second place, giving
    // {0, 1, 0, 1}.
    const Case cases[] = {
        {"all four", 1, 2, 3, 4, {1, 3, 2, 4}},
        {"only X entries", 1, 2, 0, 0, {0, 1, 0, 2}},
        {"X1 and Y1 fall back to X0 and Y0", 1, 0, 3, 0, {1, 3, 1, 3}},
        {"a single X0", 1, 0, 0, 0, {0, 1, 0, 1}},
        {"nothing", 0, 0, 0, 0, {0, 0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        AudioGlobalRecord global;
        const uint32_t slots[4] = {c.x0, c.x1, c.y0, c.y1};
        THandle* fields[4] = {&global.impulseFirst[0], &global.impulseFirst[1], &global.impulseSecond[0],
                              &global.impulseSecond[1]};
        for (uint32_t i = 0; i < 4; ++i)
            if (slots[i] != 0)
                *fields[i] = Entry(slots[i], 10 + slots[i]);
        THandle chosen[2][2];
        IrReverbController::ChooseEntries(&global, chosen);
        const THandle* got[4] = {&chosen[0][0], &chosen[0][1], &chosen[1][0], &chosen[1][1]};
        // A null handle reads as 0 here, which is why the cases number real slots from 1.
        for (uint32_t i = 0; i < 4; ++i)
            EXPECT_EQ(got[i]->IsNull() ? 0u : got[i]->offset / 64, c.expected[i]) << c.what << " " << i;
    }
}

// When no list has to be waited for, a single call runs through all the states from idle to
// loaded. A list that is still waiting ends the call in its own state, and a later call takes up
// from there.
TEST_F(IrReverbTest, TheLoadWaitsForEachListAndEndsLoaded)
{
    AudioGlobalRecord global;
    global.impulseSecond[0] = Entry(1, 21);
    // Without a loader every list answers at once: not found, the handles none.
    reverb->UpdateLoad(&global);
    EXPECT_EQ(reverb->loadState, uint32_t(IrReverbController::kLoaded));
    EXPECT_TRUE(reverb->impulseResponses[0][1].IsNull());

    // A bundle still on its way holds the machine in state 2, an acquire in state 4.
    reverb->loadState = IrReverbController::kLoadBundle;
    // State and list are set together by hand, so the wait is tested without a real request behind
    // it.
    reverb->bundles.state = Contract::StateWaiting;
    reverb->UpdateLoad(&global);
    EXPECT_EQ(reverb->loadState, uint32_t(IrReverbController::kLoadBundle));
    reverb->bundles.state = Contract::StateComplete;
    reverb->loadState = IrReverbController::kLoadResources;
    reverb->resources.state = Contract::StateWaiting;
    reverb->UpdateLoad(&global);
    EXPECT_EQ(reverb->loadState, uint32_t(IrReverbController::kLoadResources));
    reverb->resources.state = Contract::StateComplete;
    reverb->UpdateLoad(&global);
    EXPECT_EQ(reverb->loadState, uint32_t(IrReverbController::kLoaded));
}

TEST_F(IrReverbTest, BothPairsAreAskedForSecondHandleFirst)
{
    // A resource manager that is never updated: the lists stay under way and keep their entries.
    loader_test::ManagerRig rig;
    // With a manager started the lists no longer answer at once, so the first step below stops at
    // the bundle instead of running on to loaded.
    ASSERT_TRUE(rig.Start());
    AudioGlobalRecord global;
    global.impulseFirst[0] = Entry(1, 11);
    global.impulseFirst[1] = Entry(2, 12);
    global.impulseSecond[0] = Entry(3, 13);
    global.impulseSecond[1] = Entry(4, 14);
    global.outputWords[0] = 0x51;
    global.outputWords[1] = 0x52;
    reverb->UpdateLoad(&global);
    ASSERT_EQ(reverb->loadState, uint32_t(IrReverbController::kLoadBundle));
    // Nothing updates the manager, so the bundle's arrival is written in by hand. The next step
    // then queues the four acquires and stops to wait for them, which leaves the list intact for
    // the walk below.
    reverb->bundles.state = Contract::StateComplete;
    reverb->UpdateLoad(&global);
    ASSERT_EQ(reverb->loadState, uint32_t(IrReverbController::kLoadResources));
    std::vector<uint32_t> asked;
    std::vector<const THandle*> into;
    for (const ResourceAcquireEntry* e = reverb->resources.head; e != nullptr; e = e->next)
    {
        asked.push_back(e->idLow);
        into.push_back(e->handleOut);
    }
    // 11 and 13 are the exterior pair's first and second response, 12 and 14 the interior's. From
    // the head the order is therefore second before first within a pair, with the exterior pair
    // ahead.
    EXPECT_EQ(asked, (std::vector<uint32_t>{13, 11, 14, 12}));
    // Each request must also write to the place of the same pair and position, or the right
    // resources would end up under the wrong handles.
    EXPECT_EQ(into, (std::vector<const THandle*>{&reverb->impulseResponses[0][1], &reverb->impulseResponses[0][0],
                                                  &reverb->impulseResponses[1][1], &reverb->impulseResponses[1][0]}));
    EXPECT_EQ(reverb->outputWords[0], 0x51u);
    EXPECT_EQ(reverb->outputWords[1], 0x52u);
    // The controller's list entries live in the manager's arena: the controller goes first.
    reverb.reset();
    rig.manager.Shutdown();
}

TEST_F(IrReverbTest, TheVoiceGetsNothingWhileItsBankIsNotLoaded)
{
    reverb->Prepare(nullptr);
    // Takes away the set that SetUp provided, after the voice has been reserved, so only the bank
    // is missing when Update runs.
    DropTestVoiceSet(audio, 24);
    AudioEnvironmentRecord record;
    record.reverb.wetLevel = 1.0f;
    environment.environment = &record;
    environment.tunnelAmount.x = 0.5f;
    reverb->Update(environment, ReverbFrame{&audio});
    // Had the update gone through, the send level would be the tunnel amount, 0.5.
    EXPECT_FLOAT_EQ(reverb->reverbVoice->sendLevel, 1.0f) << "still its reset value";
    EXPECT_FLOAT_EQ(reverb->reverbVoice->level, 1.0f);
}

TEST_F(IrReverbTest, TheFiltersAndLevelFollowTheZoneWithOneTenthSmoothing)
{
    reverb->Prepare(nullptr);
    ReverbVoice& v = *reverb->reverbVoice;
    // The voice's reset shelves; the zone's values are approached from these.
    v.highShelf[0] = v.highShelf[1] = v.lowShelf[0] = v.lowShelf[1] = 0.0f;
    v.level = 0.0f;
    AudioEnvironmentRecord record;
    // In order: high-pass frequency and gain, low-pass frequency and gain, wet level. The
    // high-pass pair drives highShelf and the low-pass pair lowShelf.
    record.reverb = {1000.0f, 0.5f, 24000.0f, 0.25f, 0.8f};
    environment.environment = &record;
    environment.tunnelAmount.x = 0.3f;
    ReverbFrame frame{&audio};
    reverb->Update(environment, frame);
    // The send level takes the tunnel amount in one go; the shelves and the level move a tenth of
    // the way per update, so 1000 from 0 gives 100.
    EXPECT_FLOAT_EQ(v.sendLevel, 0.3f);
    EXPECT_FLOAT_EQ(v.highShelf[0], 100.0f);
    EXPECT_FLOAT_EQ(v.highShelf[1], 0.05f);
    EXPECT_FLOAT_EQ(v.lowShelf[0], 0.0f) << "24000 is off";
    EXPECT_FLOAT_EQ(v.lowShelf[1], 0.1f) << "gain toward 1.0";
    EXPECT_FLOAT_EQ(v.level, 0.08f) << "no local car: the wet level";

    // A high-pass of 0 is off: the frequency stays and the gain heads for 1.0.
    record.reverb.highPassFrequency = 0.0f;
    record.reverb.lowPassFrequency = 8000.0f;
    reverb->Update(environment, frame);
    EXPECT_FLOAT_EQ(v.highShelf[0], 100.0f);
    // The gain now heads for 1.0 from where the first update left it: 0.05 + 0.95 * 0.1 = 0.145.
    EXPECT_FLOAT_EQ(v.highShelf[1], 0.05f + (1.0f - 0.05f) * 0.1f);
    EXPECT_FLOAT_EQ(v.lowShelf[0], 800.0f);
    EXPECT_FLOAT_EQ(v.lowShelf[1], 0.1f + (0.25f - 0.1f) * 0.1f);
}

// The targets fit wet level * (1 + (3 - 1) * share), where share is the speed over the full-effect
// speed, held at 1. Half way that is 0.5 * (1 + 2 * 0.5) = 1.0, and at full speed 0.5 * 3 = 1.5.
// With a tunnel amount of 1 the wet level is left as it is.
TEST_F(IrReverbTest, SpeedRaisesTheLevelOutsideTheSpecialZoneOnly)
{
    AudioEnvironmentRecord record;
    record.reverb.wetLevel = 0.5f;
    environment.environment = &record;
    struct Case
    {
        const char* what;
        float speedMetresPerSecond;
        float tunnel;
        float target;
    };
    // FullEffectSpeed 100 mph, FullSpeedLevel 3.
    const Case cases[] = {
        {"standstill: the wet level", 0.0f, 0.0f, 0.5f},
        {"at the full-effect speed", 100.0f / 2.236936f, 0.0f, 1.5f},
        {"above it, still full", 80.0f, 0.0f, 1.5f},
        {"half way", 50.0f / 2.236936f, 0.0f, 1.0f},
        {"fully in the special zone speed does nothing", 80.0f, 1.0f, 0.5f},
    };
    for (const Case& c : cases)
    {
        // A fresh controller for each case, so nothing smoothed in the case before carries over.
        SetUp();
        reverb->Prepare(nullptr);
        reverb->reverbVoice->level = 0.0f;
        environment.tunnelAmount.x = c.tunnel;
        ReverbFrame frame{&audio};
        frame.hasLocalCar = true;
        // The velocity is in metres per second while the full-effect speed is in mph: 80 here is
        // about 179 mph, well past 100.
        frame.localCarVelocity = {0.0f, 0.0f, c.speedMetresPerSecond, 0.0f};
        frame.fullEffectSpeed = 100.0f;
        frame.fullSpeedLevel = 3.0f;
        reverb->Update(environment, frame);
        // One step from zero covers a tenth of the way, so a target of 1.5 shows as 0.15.
        EXPECT_NEAR(reverb->reverbVoice->level, c.target * 0.1f, 1e-5f) << c.what;
    }
}

TEST_F(IrReverbTest, ThePairIsHandedOverOnTheFirstLoadedUpdateAndOnEveryCameraChange)
{
    reverb->Prepare(nullptr);
    AudioGlobalRecord global;
    global.impulseFirst[0] = Entry(0, 11);
    global.impulseSecond[0] = Entry(1, 21);
    global.impulseFirst[1] = Entry(2, 12);
    global.impulseSecond[1] = Entry(3, 22);
    global.outputWords[0] = 5;
    global.outputWords[1] = 6;
    // With no loader the load ends at once with null handles. The offsets written below only have
    // to differ, so that each response can be recognised in the voice.
    reverb->UpdateLoad(&global);
    ASSERT_EQ(reverb->loadState, uint32_t(IrReverbController::kLoaded));
    // The loader's answers, as handles the acquire list filled in.
    reverb->impulseResponses[0][0] = entries.At(100);
    reverb->impulseResponses[0][1] = entries.At(200);
    reverb->impulseResponses[1][0] = entries.At(300);
    reverb->impulseResponses[1][1] = entries.At(400);
    ReverbVoice& v = *reverb->reverbVoice;
    EXPECT_EQ(v.handle, SoundVoiceHandle::kReserved);
    ReverbFrame frame{&audio};
    reverb->Update(environment, frame);
    EXPECT_EQ(reverb->currentPair, 0);
    EXPECT_EQ(v.state, SoundVoice::kStarting);
    EXPECT_EQ(v.sound.offset, 100u);
    EXPECT_EQ(v.secondResponse.offset, 200u);
    // The two output words travel in the channel's offset and valid fields, in that order.
    EXPECT_EQ(v.channel.offset, 5u);
    EXPECT_EQ(v.channel.valid, 6u);
    // Each hand-over plays the reserved voice again, which moves its handle on by one.
    EXPECT_EQ(v.handle, SoundVoiceHandle::kReserved + 1);

    reverb->Update(environment, frame);
    EXPECT_EQ(v.handle, SoundVoiceHandle::kReserved + 1) << "no change, no hand-over";
    // The mixer side takes the voice: it plays.
    audio.Graph().FindVoiceSet(24)->slots[0].ownerHandle = v.handle;
    // This update finds the slot owned by the voice's handle and moves the voice from starting to
    // playing, so that the camera change below meets a voice in play.
    reverb->Update(environment, frame);
    ASSERT_EQ(v.state, SoundVoice::kPlaying);
    frame.interior = true;
    const uint32_t before = v.handle;
    reverb->Update(environment, frame);
    EXPECT_EQ(v.handle, before + 1) << "the playing voice is stopped and the new pair played";
    EXPECT_EQ(v.state, SoundVoice::kStarting);
    EXPECT_EQ(reverb->currentPair, 1);
    EXPECT_EQ(v.sound.offset, 300u);
    EXPECT_EQ(v.secondResponse.offset, 400u);
}
} // namespace ir_reverb_test
