/*
 * Drives a UIAudio object one update at a time and checks its emitters, voice pools and stream
 * slot, with no loader or mixer running. The tests act for both by hand: filling an emitter's
 * sound handle between two updates answers a load, and writing a slot's owner handle gives a voice
 * its core voice. A sound moves from Requested through loading to Playing, so the number of
 * updates between two checks is part of what is tested. The fixtures build on each other: the base
 * one brings the audio to ready, one adds a speech bank laid out in low memory, another a filled
 * channel table.
 */
#include "ui/runtime/ui_audio.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "app/modules/entity_table.h"
#include "app/modules/module_command_buffer.h"
#include "audio/module/voice_set_test_support.h"
#include "core/text/crc.h"
#include "resource/loader/loader_test_support.h"

namespace
{
// A loaded sound: an entry without data in low memory, told apart by the handle's offset.
DovResource::THandle Loaded(uint32_t word)
{
    // Static, so the entry outlives the call: emitters and voices keep handles to it long after
    // this function returns.
    static loader_test::LowBlock entries(sizeof(ResourceEntry));
    DovResource::THandle h;
    h.entry.Set(reinterpret_cast<ResourceEntry*>(entries.Base()));
    h.offset = word;
    return h;
}

const KoMathVPU::Vector4 kNowhere = {0.0f, 0.0f, 0.0f, 0.0f};

// Brings the audio to the ready state before each test. By then two updates have run, which
// matters to a test that counts noise steps.
struct AudioFixture : ::testing::Test
{
    UIAudio audio;
    std::unique_ptr<AudioModule> module = std::make_unique<AudioModule>();
    UIAudioFrame frame;
    // Lent as the stream buffer. The tests compare its address alone, while the emitter that
    // receives it reports the full kStreamBytes.
    alignas(16) uint8_t stream[64];

    void SetUp() override
    {
        // The entity table is shared by the whole process, so it is emptied before the emitters
        // take their ids, and again in TearDown for the next test.
        GetEntityTable().Reset();
        ASSERT_TRUE(audio.TakeEntityIds());
        UIAudioBuffers buffers;
        buffers.stream = stream;
        buffers.streamRecord = 11;
        // Prepare accepts a null inbox: the pools get their voices and nothing is posted. The
        // registrations have their own test with a real inbox.
        ASSERT_TRUE(audio.Prepare(buffers, nullptr));
        frame.audio = module.get();
        audio.Update(frame);
        ASSERT_EQ(audio.state, UIAudio::kWaitingForBanks) << "no voice set is held yet";
        // Each set is held under its group's own pool id and voice count, because Own later finds
        // the record by that id and indexes its slots by voice.
        for (const UIAudio::GroupInfo& info : UIAudio::kGroupTable)
            ASSERT_NE(HoldTestVoiceSet(*module, info.poolId, info.voices), nullptr);
        audio.Update(frame); // the banks are loaded: ready
        ASSERT_EQ(audio.state, UIAudio::kReady);
    }
    void TearDown() override { GetEntityTable().Reset(); }
    // Passes PlaySound's result on unchanged, negative codes included. The level of 0.75 and the
    // variant of -1, which fixes no variant, are what later checks count on.
    int32_t Play(uint64_t id, int32_t group, int32_t priority = 0, bool unique = false, uint8_t flags = 1)
    {
        return audio.PlaySound(id, group, unique, DovResource::THandle(), kNowhere, 0.75f, priority, -1, flags);
    }
    // Needs a handle of 0 or more, since a negative code would wrap to a huge number. A freed
    // handle still finds its emitter, which lets tests look at what a reset left behind.
    UISoundEmitter& Emitter(int32_t handle) { return *audio.FindEmitter(uint32_t(handle)); }
    // The mixer side gives the voice of a group's pool its core voice: the next update plays it.
    void Own(int32_t group, const SoundVoice* voice)
    {
        // Slot i of the voice set record belongs to voice i of the pool, so the voice's position
        // in the pool tells which slot to fill. Ownership is shown by the slot carrying the
        // voice's current handle, so the voice must already have been played.
        const VoicePool& pool = audio.groups[group];
        VoiceSetRecord* record = module->Graph().FindVoiceSet(pool.voiceSetId);
        // A failed ASSERT leaves this helper but not the test that called it, so the test's later
        // checks would fail as well.
        ASSERT_NE(record, nullptr);
        for (uint32_t i = 0; i < pool.voiceCount; ++i)
            if (pool.voices[i] == voice)
                record->slots[i].ownerHandle = voice->handle;
    }
    // One update that adds the requests, one in which they have finished (no loader runs, so a
    // list finishes at once and a handle the test has not filled counts as failed).
    void Round()
    {
        audio.Update(frame);
        audio.Update(frame);
    }
};

TEST_F(AudioFixture, TheGroupsCarryTheirPoolIdsAndVoices)
{
    // Both arrays are in the order of the Group enum, not of pool ids: index 4 is UI Pause with
    // pool 14 and two voices. The counts add up to 8+4+1+1+2+1+1 = 18, the length of
    // voicePointers.
    const uint32_t poolIds[7] = {15, 16, 17, 18, 14, 25, 19};
    const uint32_t voices[7] = {8, 4, 1, 1, 2, 1, 1};
    for (uint32_t g = 0; g < 7; ++g)
    {
        EXPECT_EQ(audio.groups[g].voiceSetId, poolIds[g]) << g;
        EXPECT_EQ(audio.groups[g].voiceCount, voices[g]) << g;
        EXPECT_EQ(audio.groups[g].distancePriority, 0) << g;
    }
    EXPECT_STREQ(UIAudio::kGroupTable[UIAudio::GameplayStream].name, "Gameplay Stream");
    EXPECT_EQ(UIAudio::kGroupTable[UIAudio::Speech].voiceType, 11u);
    EXPECT_EQ(UIAudio::kGroupTable[UIAudio::Speech].playerFlag, 3u);
    // Every emitter is an entity of kind 10 under its own id.
    for (const UISoundEmitter& e : audio.emitters)
    {
        EXPECT_EQ(e.kindWord, 10u);
        EXPECT_EQ(GetEntityTypeTable().Get(e.entityId), 10u);
        EXPECT_EQ(e.soundId, NameHash64(""));
        // 7 is kGroups, one past the last group, so an idle emitter belongs to none. The speech
        // tests look for this value and the level of 1 to recognise a reset emitter.
        EXPECT_EQ(e.group, 7);
        EXPECT_EQ(e.voice, 0x7fffffffu);
        EXPECT_EQ(e.level, 1.0f);
        EXPECT_EQ(e.variant, -1);
        EXPECT_EQ(e.flags, 1);
        EXPECT_EQ(e.speechType, 6u);
    }
}

TEST(UIAudioPrepareTest, TheSevenVoiceSetsAreRegisteredInOrderUnderTheWriterBit)
{
    GetEntityTable().Reset();
    UIAudio audio;
    ModuleCommandBufferStorage<32, 1024, true> inbox;
    // Neither entity ids nor stream buffers are needed to register the voice sets: this object has
    // taken no ids and passes null buffers.
    ASSERT_TRUE(audio.Prepare(UIAudioBuffers(), &inbox));
    ASSERT_EQ(inbox.GetCount(), 7);
    // The order is that of the voice list, not of the Group enum: pause, sounds, positional, then
    // the four streams. UI Pause is therefore first here although its group number is 4.
    const char* names[7] = {"UI Pause", "UI Sounds", "UI Positional Sounds", "Gameplay Stream", "Speech", "Music", "Movie"};
    const uint32_t poolIds[7] = {14, 15, 16, 25, 17, 18, 19};
    const uint32_t counts[7] = {2, 8, 4, 1, 1, 1, 1};
    for (int32_t i = 0; i < 7; ++i)
    {
        // The tag decides how an entry's data is read: tag 0 carries a whole
        // RegisterVoiceSetCommand, tag 1 just the pool id of the set to remove.
        const auto* c = static_cast<const RegisterVoiceSetCommand*>(inbox.GetEntry(i).data);
        EXPECT_STREQ(c->name, names[i]);
        EXPECT_EQ(c->voiceSetId, poolIds[i]);
        EXPECT_EQ(c->voiceCount, counts[i]);
        EXPECT_EQ(inbox.GetTag(i), 0u);
    }
    // Prepare must leave the inbox's posting flag cleared when it returns.
    EXPECT_EQ(inbox.flags & ModuleCommandBuffer::kPosting, 0);
    EXPECT_TRUE(audio.Prepare(UIAudioBuffers(), &inbox));
    EXPECT_EQ(inbox.GetCount(), 7) << "a second Prepare registers nothing";

    // Nothing drains the inbox in this test, so the seven removals land behind the seven
    // registrations, at entries 7 to 13.
    EXPECT_TRUE(audio.Shutdown(&inbox));
    ASSERT_EQ(inbox.GetCount(), 14);
    const uint32_t unregistered[7] = {14, 15, 16, 25, 17, 18, 19};
    for (int32_t i = 0; i < 7; ++i)
    {
        EXPECT_EQ(*static_cast<const uint32_t*>(inbox.GetEntry(7 + i).data), unregistered[i]);
        EXPECT_EQ(inbox.GetTag(7 + i), 1u);
    }
    EXPECT_TRUE(audio.Shutdown(&inbox));
    EXPECT_EQ(inbox.GetCount(), 14) << "shut down once";
    GetEntityTable().Reset();
}

TEST_F(AudioFixture, PlaySoundCodesForTheExclusiveGroups)
{
    EXPECT_EQ(Play(0, 0), -1) << "no sound id";
    // A missing sound id and a bad group give the same -1, so a caller cannot tell the two apart
    // from the result.
    EXPECT_EQ(Play(5, 7), -1) << "a group past the seven";
    EXPECT_EQ(Play(5, -2), -1);

    // This sound holds the music group at priority 10, and the next three requests are measured
    // against it: 5 is outranked, 10 finds the group taken, 11 gets in.
    const int32_t music = Play(100, UIAudio::Music, 10);
    ASSERT_GE(music, 0);
    EXPECT_EQ(Play(101, UIAudio::Music, 5), -2) << "a lower priority";
    EXPECT_EQ(Play(102, UIAudio::Music, 10), -3) << "equal priority in a group that does not replace";
    const int32_t louder = Play(103, UIAudio::Music, 11);
    EXPECT_GE(louder, 0) << "a higher priority takes another emitter";
    EXPECT_NE(louder, music);

    // Both requests have priority 1, so rank is not what refuses the gameplay stream. The two
    // groups share one stream buffer, and movie audio holds on to it.
    const int32_t movie = Play(200, UIAudio::Movie, 1);
    ASSERT_GE(movie, 0);
    EXPECT_EQ(Play(300, UIAudio::GameplayStream, 1), -4) << "movie audio blocks a gameplay stream";
}

TEST_F(AudioFixture, AnEqualPriorityStreamReplacesTheOldOneInItsEmitter)
{
    const int32_t first = Play(400, UIAudio::GameplayStream, 3);
    ASSERT_GE(first, 0);
    // The emitter is put into Playing by hand, with a real voice from the pool, so that the
    // replacement has something to stop without going through a load.
    Emitter(first).state = UISoundEmitter::Playing;
    Emitter(first).voice = audio.groups[UIAudio::GameplayStream].Play(Loaded(1), MixChannelAccessor{});
    // The pointer is kept because stopping the voice clears its handle, after which the handle can
    // no longer lead back to it.
    SoundVoice* old = audio.groups[UIAudio::GameplayStream].FindVoice(Emitter(first).voice);
    ASSERT_NE(old, nullptr);
    audio.Update(frame); // the stream slot lends it the buffer
    ASSERT_EQ(audio.currentStream, &Emitter(first));
    const int32_t second = Play(401, UIAudio::GameplayStream, 3);
    EXPECT_EQ(second, first) << "the emitter is reused";
    EXPECT_EQ(old->state, SoundVoice::kStopping) << "the old stream stopped at once";
    EXPECT_EQ(old->handle, 0u) << "and let its handle go";
    // The slot's states as the tests see them: 0 is idle, 1 waits for the buffer to change hands,
    // 2 is lent to a gameplay stream and 3 to movie audio. PlaySound itself moves it to 1, with no
    // update in between.
    EXPECT_EQ(audio.streamSlotState, 1u);
    EXPECT_EQ(Emitter(second).soundId, 401u);
    EXPECT_EQ(Emitter(second).state, UISoundEmitter::Requested);
    EXPECT_EQ(audio.pendingStream, &Emitter(second)) << "it waits for the buffer again";
}

TEST_F(AudioFixture, SixteenSoundsFillTheEmittersAndTheNextGetsMinusFive)
{
    // The limit is the sixteen emitters, not the group's eight voices: requests beyond the voices
    // are still accepted. No update runs here, so none of the emitters can become free.
    for (uint64_t i = 1; i <= 16; ++i)
        ASSERT_GE(Play(i, UIAudio::UISounds), 0) << i;
    EXPECT_EQ(Play(17, UIAudio::UISounds), -5);
    EXPECT_TRUE(audio.IsGroupActive(UIAudio::UISounds));
    EXPECT_FALSE(audio.IsGroupActive(UIAudio::Music));
}

TEST_F(AudioFixture, AUniqueRequestReturnsTheLoadingEmitterOrRestartsAPlayingOne)
{
    const int32_t h = Play(77, UIAudio::UISounds, 0, true);
    EXPECT_EQ(Play(77, UIAudio::UISounds, 0, true), h) << "still loading: the same handle";
    EXPECT_EQ(Emitter(h).state, UISoundEmitter::Requested);
    // State and level are changed by hand so that the next request shows its effect: the state
    // must go back to Requested and the level from 0.1 to the requested 0.75.
    Emitter(h).state = UISoundEmitter::Playing;
    Emitter(h).level = 0.1f;
    EXPECT_EQ(Play(77, UIAudio::UISounds, 0, true), h);
    EXPECT_EQ(Emitter(h).state, UISoundEmitter::Requested) << "playing: stopped and asked for again";
    EXPECT_EQ(Emitter(h).level, 0.75f);
    EXPECT_NE(Play(77, UIAudio::UISounds, 0, false), h) << "without unique a second emitter";
}

// A new unique request takes the lowest free emitter, though a used one comes after it and
// another free one after that.
TEST_F(AudioFixture, ANewUniqueRequestTakesTheLowestFreeEmitter)
{
    const int32_t first = Play(80, UIAudio::UISounds);
    const int32_t second = Play(81, UIAudio::UISounds);
    const int32_t third = Play(82, UIAudio::UISounds);
    // Frees the first of three neighbouring emitters, leaving the pattern free, used, used, free.
    // A search that kept the last free emitter it saw, or started after the used ones, would give
    // a different handle.
    audio.StopSound(uint32_t(first), 0.0f, true);
    audio.Update(frame); // the stopped one frees itself
    ASSERT_FALSE(audio.IsHandleInUse(uint32_t(first)));
    ASSERT_TRUE(audio.IsHandleInUse(uint32_t(second)));
    EXPECT_EQ(Play(83, UIAudio::UISounds, 0, true), first);
    // Handles follow the order of the emitters, so with the first one taken again the next free
    // one is third + 1.
    EXPECT_EQ(Play(84, UIAudio::UISounds, 0, true), third + 1) << "then the first after the used ones";
}

TEST_F(AudioFixture, AUISoundLoadsPlaysAtItsLevelAndFreesItselfWhenTheVoiceEnds)
{
    const int32_t h = Play(500, UIAudio::UISounds);
    // One update turns the request into a running load and moves the whole audio to kRequestsOut.
    audio.Update(frame);
    EXPECT_EQ(Emitter(h).state, UISoundEmitter::LoadingSound);
    EXPECT_EQ(audio.state, UIAudio::kRequestsOut);
    // The handle has to be filled before the next update: that one finds the request list finished
    // and would count a null handle as a failed load.
    Emitter(h).sound = Loaded(0x2000);
    audio.Update(frame);
    EXPECT_EQ(Emitter(h).state, UISoundEmitter::Playing);
    SoundVoice* voice = audio.groups[UIAudio::UISounds].FindVoice(Emitter(h).voice);
    ASSERT_NE(voice, nullptr);
    EXPECT_EQ(voice->level, 0.75f);
    EXPECT_EQ(voice->sound.offset, 0x2000u) << "the voice plays the acquired sound";
    EXPECT_EQ(voice->state, SoundVoice::kStarting);
    // Ending takes two updates. In the first the pool marks the stopped voice as done while the
    // emitter is still in use; in the second the emitter finds its voice ended and frees itself.
    voice->Stop();
    audio.Update(frame); // its core voice is free: the pool ends it
    EXPECT_TRUE(audio.IsHandleInUse(uint32_t(h)));
    EXPECT_EQ(voice->state, SoundVoice::kDone);
    audio.Update(frame);
    EXPECT_FALSE(audio.IsHandleInUse(uint32_t(h)));
}

TEST_F(AudioFixture, AFailedLoadIsRetriedOnceWithItsGroupsCodeThenTheEmitterResets)
{
    const int32_t ui = Play(600, UIAudio::UISounds);
    const int32_t speech = Play(601, UIAudio::Speech);
    const int32_t music = Play(602, UIAudio::Music);
    // Two updates are enough for the first failure and the new request: the UI sound is back in
    // LoadingSound, not in Requested. Music has already been reset by then.
    Round();
    EXPECT_EQ(Emitter(ui).retried, 1u);
    EXPECT_EQ(Emitter(ui).state, UISoundEmitter::LoadingSound);
    EXPECT_EQ(Emitter(speech).retried, 1u);
    // The retry changes the type from the idle value 6 to kSpeechRetryType, so the second request
    // asks for the sound in another form.
    EXPECT_EQ(Emitter(speech).speechType, 4u) << "speech retries with type 4";
    EXPECT_FALSE(audio.IsHandleInUse(uint32_t(music))) << "music has no retry";
    Round();
    EXPECT_FALSE(audio.IsHandleInUse(uint32_t(ui))) << "the second failure resets";
    EXPECT_FALSE(audio.IsHandleInUse(uint32_t(speech)));
}

TEST_F(AudioFixture, AUISoundStillLoadingWhenTheClockStopsMovesToThePauseGroup)
{
    const int32_t h = Play(700, UIAudio::UISounds);
    audio.Update(frame);
    Emitter(h).sound = Loaded(0x3000); // the load answers as the game pauses
    frame.clockStopped = true;
    audio.Update(frame);
    // The group is changed on the emitter itself, so from here on its voice handle must be looked
    // up in the pause pool and not in UI Sounds.
    EXPECT_EQ(Emitter(h).group, UIAudio::UIPause);
    EXPECT_EQ(Emitter(h).state, UISoundEmitter::Playing);
    SoundVoice* pauseVoice = audio.groups[UIAudio::UIPause].FindVoice(Emitter(h).voice);
    ASSERT_NE(pauseVoice, nullptr) << "plays in UI Pause";
    // A sound and a movie voice that play as the clock stops.
    VoicePool& sounds = audio.groups[UIAudio::UISounds];
    VoicePool& movie = audio.groups[UIAudio::Movie];
    // These two voices are played straight from their pools without an emitter, so what happens to
    // them comes from the pools' pause flags alone.
    SoundVoice* soundVoice = sounds.FindVoice(sounds.Play(Loaded(1), MixChannelAccessor{}));
    SoundVoice* movieVoice = movie.FindVoice(movie.Play(Loaded(2), MixChannelAccessor{}));
    ASSERT_NE(soundVoice, nullptr);
    ASSERT_NE(movieVoice, nullptr);
    // All three voices get their core voice before the update, which takes them past kStarting.
    // Whether each then plays or has a pause requested depends on its group.
    Own(UIAudio::UIPause, pauseVoice);
    Own(UIAudio::UISounds, soundVoice);
    Own(UIAudio::Movie, movieVoice);
    audio.Update(frame);
    EXPECT_EQ(pauseVoice->state, SoundVoice::kPlaying) << "the pause group is never paused";
    EXPECT_EQ(soundVoice->state, SoundVoice::kPauseRequested);
    EXPECT_EQ(movieVoice->state, SoundVoice::kPlaying) << "movie pauses only with the managers' flag";
    // The clock has been stopped all along, so this flag is the one thing that changes between the
    // two checks of the movie voice.
    frame.moviePause = true;
    audio.Update(frame);
    EXPECT_EQ(movieVoice->state, SoundVoice::kPauseRequested);
    EXPECT_EQ(pauseVoice->state, SoundVoice::kPlaying);
}

TEST_F(AudioFixture, ThePauseSoundFlagStopsTheOneSoundItNames)
{
    // The upper half is arbitrary, as the flag matches the low word alone. The second sound's id
    // is one higher, 579716 in its low word, and must be left playing.
    const uint64_t named = uint64_t(0x1234) << 32 | 579715u;
    const int32_t a = Play(named, UIAudio::UISounds);
    const int32_t b = Play(named + 1, UIAudio::UISounds);
    // Both requests go out in the first update, but the second sound's handle is filled one update
    // late. Its first load therefore counts as failed, and the one retry a UI sound has brings it
    // in.
    for (int32_t h : {a, b})
    {
        audio.Update(frame);
        Emitter(h).sound = Loaded(0x4000);
    }
    audio.Update(frame);
    audio.Update(frame);
    ASSERT_EQ(Emitter(a).state, UISoundEmitter::Playing);
    ASSERT_EQ(Emitter(b).state, UISoundEmitter::Playing);
    frame.pauseSound = true;
    // The first update stops the named sound, the second lets its emitter go.
    audio.Update(frame);
    audio.Update(frame);
    EXPECT_FALSE(audio.IsHandleInUse(uint32_t(a)));
    EXPECT_TRUE(audio.IsHandleInUse(uint32_t(b)));
}

TEST_F(AudioFixture, AGameplayStreamWaitsForTheBufferAndACuedMovieWaitsForItsStart)
{
    const int32_t h = Play(800, UIAudio::GameplayStream, 0, false, 1);
    audio.Update(frame);
    EXPECT_EQ(audio.streamSlotState, 2u) << "the stream slot lent the buffer to the gameplay stream";
    EXPECT_EQ(Emitter(h).streamData, stream);
    EXPECT_EQ(Emitter(h).streamSize, 0x100000u);
    EXPECT_EQ(Emitter(h).streamRecord, 11u);
    // The buffer was lent and the load requested in the same update, so the handle can be filled
    // straight away.
    Emitter(h).sound = Loaded(0x5000);
    audio.Update(frame); // loaded: the pool is stopped, waiting for the voice
    audio.Update(frame);
    EXPECT_EQ(Emitter(h).state, UISoundEmitter::Playing);

    // Movie audio stops the gameplay stream at once and takes the buffer when it is free.
    const int32_t m = audio.PlaySound(801, UIAudio::Movie, false, DovResource::THandle(), kNowhere, 1.0f, 0, -1,
                                      UISoundEmitter::kCue);
    EXPECT_EQ(audio.streamSlotState, 1u);
    // Stopping the stream does not clear the voice handle its emitter holds; the emitter lets go
    // in the next update.
    EXPECT_NE(Emitter(h).voice, 0u);
    // The stopped stream frees its emitter and the buffer, which goes to the movie audio.
    audio.Update(frame);
    EXPECT_FALSE(audio.IsHandleInUse(uint32_t(h)));
    EXPECT_EQ(audio.streamSlotState, 3u);
    EXPECT_EQ(Emitter(m).streamData, stream);
    // The update that freed the old stream also lent the buffer to the movie audio and sent its
    // request, so one update later the load can already be answered.
    Emitter(m).sound = Loaded(0x6000);
    audio.Update(frame); // loaded: the pool is stopped
    EXPECT_EQ(Emitter(m).state, UISoundEmitter::WaitingForVoice);
    audio.Update(frame);
    // The cue flag makes the difference here: at this same point the gameplay stream above went on
    // to Playing, while this one holds until StartCued.
    EXPECT_EQ(Emitter(m).state, UISoundEmitter::Cued);
    EXPECT_TRUE(audio.IsCuedVoiceReady(uint32_t(m)));
    // StartCued plays the voice within the call, so the state and the voice are checked without
    // another update.
    audio.StartCued(uint32_t(m));
    EXPECT_EQ(Emitter(m).state, UISoundEmitter::Playing);
    EXPECT_NE(audio.groups[UIAudio::Movie].FindVoice(Emitter(m).voice), nullptr);
}

TEST_F(AudioFixture, AHigherPriorityMovieTakesTheSlotFromThePlayingOne)
{
    const int32_t a = Play(820, UIAudio::Movie, 1);
    audio.Update(frame);
    ASSERT_EQ(audio.streamSlotState, 3u);
    const int32_t b = Play(821, UIAudio::Movie, 2);
    ASSERT_GE(b, 0);
    EXPECT_NE(b, a);
    // The slot gives up its lent state inside PlaySound, but the newcomer is merely pending: it
    // gets the buffer in a later update, once the first movie audio has let it go.
    EXPECT_EQ(audio.streamSlotState, 1u);
    EXPECT_EQ(audio.pendingStream, &Emitter(b));
}

TEST_F(AudioFixture, TheSlotFallsIdleWhenItsMovieAudioLetsTheBufferGo)
{
    const int32_t a = Play(830, UIAudio::Movie, 1);
    audio.Update(frame);
    ASSERT_EQ(audio.streamSlotState, 3u);
    audio.StopSound(uint32_t(a), 0.0f, false); // still loading: cancelled
    audio.Update(frame);
    EXPECT_FALSE(audio.IsHandleInUse(uint32_t(a)));
    EXPECT_EQ(audio.streamSlotState, 0u);
    // The pointer must be cleared together with the state, or the slot would go on naming an
    // emitter that another sound can take.
    EXPECT_EQ(audio.currentStream, nullptr);
}

TEST_F(AudioFixture, StopSoundCancelsEarlyStatesAndFadesAPlayingVoice)
{
    const int32_t early = Play(900, UIAudio::UISounds);
    audio.Update(frame);
    // The load is still out, so StopSound just marks the emitter. It is freed by an update that
    // finds the requests finished, which keeps it from being reused while a load may still answer
    // it.
    audio.StopSound(uint32_t(early), 0.0f, false);
    EXPECT_EQ(Emitter(early).state, UISoundEmitter::CancelRequested);
    audio.Update(frame);
    EXPECT_FALSE(audio.IsHandleInUse(uint32_t(early))) << "freed on the next open update";

    const int32_t h = Play(901, UIAudio::UISounds);
    audio.Update(frame);
    Emitter(h).sound = Loaded(0x7000);
    audio.Update(frame);
    SoundVoice* voice = audio.groups[UIAudio::UISounds].FindVoice(Emitter(h).voice);
    ASSERT_NE(voice, nullptr);
    // A playing voice is faded rather than cancelled: the time left starts at the full 0.5 and the
    // mode says to stop at the end. The emitter stays in use for as long as the voice lasts.
    audio.StopSound(uint32_t(h), 0.5f, false);
    EXPECT_EQ(voice->fadeDuration, 0.5f);
    EXPECT_EQ(voice->fadeTimeLeft, 0.5f);
    EXPECT_EQ(voice->fadeMode, SoundVoice::kFadeOutStop);
    audio.Update(frame);
    EXPECT_TRUE(audio.IsHandleInUse(uint32_t(h))) << "fading";
    voice->Stop(); // the fade ends the voice
    audio.Update(frame);
    audio.Update(frame);
    EXPECT_FALSE(audio.IsHandleInUse(uint32_t(h)));
}

TEST_F(AudioFixture, LevelTransformAndFlagsReachOnlyAPlayingEmitter)
{
    const int32_t h = Play(950, UIAudio::UISounds, 0, false, 0x0F);
    audio.SetSoundLevel(uint32_t(h), 0.2f);
    // Flags can be cleared before the sound plays: 0x0F without the bits of 0x05 leaves 0x0A.
    audio.ClearSoundFlags(uint32_t(h), 0x05);
    EXPECT_EQ(Emitter(h).flags, 0x0A);
    audio.Update(frame);
    Emitter(h).sound = Loaded(0x7100);
    audio.Update(frame);
    audio.SetSoundLevel(uint32_t(h), 0.2f);
    KoMathVPU::Matrix44 pose = {};
    // The row holds a height of 2, so a voice that took the transform would report 2 below instead
    // of 0.
    pose.rows[3] = {1.0f, 2.0f, 3.0f, 1.0f};
    audio.SetSoundTransform(uint32_t(h), pose);
    SoundVoice* voice = audio.groups[UIAudio::UISounds].FindVoice(Emitter(h).voice);
    ASSERT_NE(voice, nullptr);
    EXPECT_EQ(voice->level, 0.2f);
    EXPECT_EQ(voice->Position().y, 0.0f) << "a UI sound's voice has no place";
}

TEST_F(AudioFixture, TheVariantCounterFollowsTheNoiseHighWord)
{
    // The generator from its seed, stepped once per emitter per update.
    uint64_t state = 0x31613979FB637EC0ull;
    // Eight steps are spent when the noise object is built, before any update.
    for (uint32_t i = 0; i < 8; ++i)
        state = state * 0x5851F42D4C957F2Dull + 1; // the delay line's fill
    for (uint32_t i = 0; i < 16; ++i)
        state = state * 0x5851F42D4C957F2Dull + 1; // the fixture's first update
    uint32_t last = 0;
    // Three updates have run by the time of the check, two in SetUp and one below, yet two rounds
    // of sixteen steps are counted: one of the three draws nothing. A change that made it draw
    // would shift every later value.
    for (uint32_t i = 0; i < 16; ++i)
    {
        // The word is taken before the state moves on, so a draw returns the old state's high
        // half. Each emitter overwrites the counter, so the sixteenth draw is the one that
        // remains, reduced by the modulus.
        last = uint32_t(state >> 32);
        state = state * 0x5851F42D4C957F2Dull + 1;
    }
    audio.Update(frame);
    EXPECT_EQ(audio.variantCounter, last % 101080u);
    EXPECT_EQ(audio.noise.state, state);
}

// A speech bank in low memory: {line table, count} at words 11 and 12, companions at words 8/9.
struct SpeechFixture : AudioFixture
{
    // Banks refer to their parts by 32-bit addresses, so all of it must lie in low memory. By byte
    // offset the block holds the entry at 0, the bank at 256, the line list at 512, the line at
    // 768 and the word table at 1024.
    loader_test::LowBlock low{4096};
    ResourceEntry* bankEntry = nullptr;
    uint32_t* bank = nullptr;
    uint32_t* lines = nullptr;
    uint32_t* line = nullptr;
    uint32_t* table = nullptr;

    void SetUp() override
    {
        AudioFixture::SetUp();
        uint8_t* base = low.Base();
        std::memset(base, 0, low.Size());
        bankEntry = reinterpret_cast<ResourceEntry*>(base);
        bank = reinterpret_cast<uint32_t*>(base + 256);
        lines = reinterpret_cast<uint32_t*>(base + 512);
        line = reinterpret_cast<uint32_t*>(base + 768);
        table = reinterpret_cast<uint32_t*>(base + 1024);
        bankEntry->data[MAIN] = low.Address(256);
        // 256 bytes are 64 words, which leaves the words the tests use, 8 to 12, well inside the
        // bank.
        bankEntry->size[MAIN] = 256;
        bank[11] = low.Address(512);
        bank[12] = 1;
        lines[0] = low.Address(768);
        line[8] = 0xABCD;          // attribute word
        line[12] = low.Address(1024); // the default language's table
        // Address and count stand side by side, one such pair per language, so a test can empty a
        // language by clearing its count.
        line[13] = 3;
        table[0] = 9001;
        table[1] = 9002;
        table[2] = 9003;
    }
    DovResource::THandle Bank() const
    {
        DovResource::THandle h;
        h.entry.Set(bankEntry);
        return h;
    }
    // Takes a speech request up to the moment its bank has arrived but has not been read. The
    // caller's next update picks the line, so anything to be changed in the bank must be in place
    // before then.
    int32_t Speak(int32_t variant = -1)
    {
        const int32_t h = audio.PlaySound(1234, UIAudio::Speech, false, DovResource::THandle(), kNowhere, 0.5f, 0,
                                          variant, 0);
        audio.Update(frame);
        Emitter(h).sound = Bank();
        return h;
    }
};

TEST_F(SpeechFixture, ALineIsChosenFromTheLanguagesTableAndRequested)
{
    const int32_t h = Speak();
    audio.variantCounter = 0; // overwritten per emitter; the step reads the last value
    audio.Update(frame);
    ASSERT_EQ(Emitter(h).state, UISoundEmitter::LoadingSpeechLine);
    EXPECT_EQ(Emitter(h).speechLineInfo, 0xABCDu);
    // The pick depends on the noise, so the test accepts any of the table's three entries.
    EXPECT_TRUE(Emitter(h).speechLine == 9001 || Emitter(h).speechLine == 9002 || Emitter(h).speechLine == 9003);
    EXPECT_TRUE(Emitter(h).sound.IsNull()) << "the line itself is asked for next";
    // The bank moves to its own handle because the emitter's sound handle is needed for the second
    // load, that of the chosen line.
    EXPECT_EQ(Emitter(h).speechBank.entry.Get(), bankEntry);
}

TEST_F(SpeechFixture, AnEmptyLanguageTableOrABadVariantOrNoLinesFreesTheEmitter)
{
    line[13] = 0;
    int32_t h = Speak();
    audio.Update(frame);
    EXPECT_FALSE(audio.IsHandleInUse(uint32_t(h))) << "empty table";
    EXPECT_TRUE(Emitter(h).speechBank.IsNull()) << "the reset lets the bank go";
    EXPECT_EQ(Emitter(h).level, 1.0f);
    EXPECT_EQ(Emitter(h).group, 7);

    line[13] = 3;
    // A first entry of 0 empties the table even though its count still says 3.
    table[0] = 0;
    h = Speak();
    audio.Update(frame);
    EXPECT_FALSE(audio.IsHandleInUse(uint32_t(h))) << "first entry 0";

    table[0] = 9001;
    // A fixed variant is measured against the bank's count of lines, 1 here, and not against the
    // three entries of the language table.
    h = Speak(4);
    audio.Update(frame);
    EXPECT_FALSE(audio.IsHandleInUse(uint32_t(h))) << "a fixed variant past the one line";

    bank[12] = 0;
    h = Speak();
    audio.Update(frame);
    EXPECT_FALSE(audio.IsHandleInUse(uint32_t(h))) << "a bank of no lines";

    bank[12] = 1;
    // 48 bytes are words 0 to 11, so the count in word 12 lies outside the bank and must not be
    // read, though the memory behind it still holds a 1.
    bankEntry->size[MAIN] = 48; // cut before the count word
    h = Speak();
    audio.Update(frame);
    EXPECT_FALSE(audio.IsHandleInUse(uint32_t(h))) << "a bank too short for its line table";
}

TEST_F(SpeechFixture, TheBanksFirstCompanionSoundPlaysOnTheUISoundsPool)
{
    // Words 8 and 9: a handle to the companion list; its words 10 and 11 the sounds and their count.
    auto* listEntry = reinterpret_cast<ResourceEntry*>(low.Base() + 1536);
    auto* list = reinterpret_cast<uint32_t*>(low.Base() + 1792);
    auto* sounds = reinterpret_cast<uint32_t*>(low.Base() + 2048);
    listEntry->data[MAIN] = low.Address(1792);
    listEntry->size[MAIN] = 64;
    list[10] = low.Address(2048);
    list[11] = 2;
    // The two words are a handle, raw entry and offset. They are merely copied to the voice and
    // compared, so the entry need not point to anything.
    sounds[0] = 0x7777;
    sounds[1] = 12;
    bank[8] = low.Address(1536);
    bank[9] = 0;
    const int32_t h = audio.PlaySound(1234, UIAudio::Speech, false, DovResource::THandle(), kNowhere, 1.0f, 0, 0,
                                      UISoundEmitter::kPlayCompanion);
    audio.Update(frame);
    Emitter(h).sound = Bank();
    audio.Update(frame);
    // The pool's counter starts at 1, so 2 means a single play although the list holds two sounds.
    ASSERT_EQ(audio.groups[UIAudio::UISounds].counter, 2u) << "one play";
    EXPECT_EQ(audio.soundVoices[0].sound.entry.Raw(), 0x7777u);
    EXPECT_EQ(audio.soundVoices[0].sound.offset, 12u);

    list[11] = 0;
    // Priority 1 is needed because the first speech request still holds the group at 0, and an
    // equal one would find it taken.
    const int32_t quiet = audio.PlaySound(1234, UIAudio::Speech, false, DovResource::THandle(), kNowhere, 1.0f, 1,
                                          0, UISoundEmitter::kPlayCompanion);
    ASSERT_GE(quiet, 0);
    audio.Update(frame);
    Emitter(quiet).sound = Bank();
    audio.Update(frame);
    EXPECT_EQ(audio.groups[UIAudio::UISounds].counter, 2u) << "an empty companion list plays nothing";
}

TEST_F(SpeechFixture, EachLanguageReadsItsOwnTablePair)
{
    const struct
    {
        uint32_t language, word;
    } pairs[] = {{6, 9}, {0, 12}, {1, 12}, {4, 15}, {3, 18}, {5, 21}, {11, 24}, {7, 27}};
    // A fourth entry behind the three of SetUp. The pairs below point at it, 12 bytes or three
    // words into the table, as a table of its own.
    table[3] = 9100;
    for (const auto& p : pairs)
    {
        // Clears all the language pairs, words 9 to 29, so that reading any word but the expected
        // one finds no table and frees the emitter.
        for (uint32_t w = 9; w < 30; ++w)
            line[w] = 0;
        line[p.word] = low.Address(1024 + 12); // a table of one entry: 9100
        line[p.word + 1] = 1;
        frame.language = p.language;
        const int32_t h = Speak();
        audio.Update(frame);
        ASSERT_TRUE(audio.IsHandleInUse(uint32_t(h))) << p.language;
        EXPECT_EQ(Emitter(h).speechLine, 9100u) << p.language;
        // Frees the speech group by hand, since the line's load is still out and the next
        // language's request, of equal priority, would be refused.
        Emitter(h).Reset();
    }
}

TEST_F(SpeechFixture, AnotherLanguageReadsItsOwnPair)
{
    // Language 6 reads words 9 and 10; it has no table, so nothing is said.
    frame.language = 6;
    // The default language's pair in words 12 and 13 is still filled, so the freed emitter shows
    // that a language without lines does not fall back on it.
    int32_t h = Speak();
    audio.Update(frame);
    EXPECT_FALSE(audio.IsHandleInUse(uint32_t(h)));
    line[9] = low.Address(1024);
    line[10] = 1;
    h = Speak();
    audio.Update(frame);
    ASSERT_TRUE(audio.IsHandleInUse(uint32_t(h)));
    EXPECT_EQ(Emitter(h).speechLine, 9001u) << "a table of one entry";
}

TEST_F(SpeechFixture, ALoadedLineWaitsForThePoolThenPlaysAndModulates)
{
    const int32_t h = audio.PlaySound(1234, UIAudio::Speech, false, DovResource::THandle(), kNowhere, 1.0f, 0, 0,
                                      UISoundEmitter::kModulateSpeech);
    audio.Update(frame);
    Emitter(h).sound = Bank();
    audio.Update(frame);
    ASSERT_EQ(Emitter(h).state, UISoundEmitter::LoadingSpeechLine);
    // Speech loads twice: the bank came first, and this answers the request for the line picked
    // from it.
    Emitter(h).sound = Loaded(0x8000);
    audio.Update(frame);
    EXPECT_EQ(Emitter(h).state, UISoundEmitter::WaitingForVoice);
    audio.Update(frame);
    ASSERT_EQ(Emitter(h).state, UISoundEmitter::Playing);
    SoundVoice* voice = audio.groups[UIAudio::Speech].FindVoice(Emitter(h).voice);
    ASSERT_NE(voice, nullptr);
    // The request asked for level 1, but modulation sets the level in each update, so the voice
    // waits at 0 until the first of them.
    EXPECT_EQ(voice->level, 0.0f) << "modulated speech starts silent";

    frame.modulation = {0.5f, 2.0f, 0.3f, 40.0f, 0.9f, 1.1f};
    frame.gameStep = 0.25f;
    frame.gameScale = 1.0f;
    audio.Update(frame);
    // The phase starts at 0 and moves by step times rate times a full turn: 0.25 * 2 * 6.2831853
    // is about 3.1416, half a turn.
    EXPECT_FLOAT_EQ(Emitter(h).modulationPhase, 0.25f * 2.0f * 6.2831853f);
    EXPECT_EQ(Emitter(h).modulationDepth, 1.0f);
    // The pitch is drawn from the noise, so just its range is checked: the record's low end may
    // occur, its high end may not.
    EXPECT_GE(voice->pitch, 0.9f);
    EXPECT_LT(voice->pitch, 1.1f);
    EXPECT_GE(voice->level, 0.0f);
    // The cast holds because the speech pool's one voice is a FileStreamVoice. The record gives
    // the delay in milliseconds, so 40 arrives as 0.04 seconds.
    const auto* speech = static_cast<const FileStreamVoice*>(voice);
    EXPECT_FLOAT_EQ(speech->delayTime, 0.04f);
    EXPECT_FLOAT_EQ(speech->delaySecond, 0.3f);
}

// Speech without the modulation flag plays as it is: neither its pitch, its level nor its phase
// moves while it plays.
TEST_F(SpeechFixture, SpeechWithoutTheModulationFlagIsLeftAlone)
{
    const int32_t h = audio.PlaySound(1235, UIAudio::Speech, false, DovResource::THandle(), kNowhere, 0.8f, 0, 0, 0);
    audio.Update(frame);
    Emitter(h).sound = Bank();
    audio.Update(frame);
    Emitter(h).sound = Loaded(0x8004);
    audio.Update(frame);
    audio.Update(frame);
    ASSERT_EQ(Emitter(h).state, UISoundEmitter::Playing);
    SoundVoice* voice = audio.groups[UIAudio::Speech].FindVoice(Emitter(h).voice);
    ASSERT_NE(voice, nullptr);
    // Taken once the voice plays, so the check compares against the level it started with, not the
    // 0.8 of the request.
    const float level = voice->level;
    // The same record and step as in the modulated case, where they moved the phase by half a
    // turn. Here they must leave no trace.
    frame.modulation = {0.5f, 2.0f, 0.3f, 40.0f, 0.9f, 1.1f};
    frame.gameStep = 0.25f;
    audio.Update(frame);
    audio.Update(frame);
    EXPECT_EQ(voice->pitch, 1.0f);
    EXPECT_EQ(voice->level, level);
    EXPECT_EQ(Emitter(h).modulationPhase, 0.0f);
    EXPECT_EQ(Emitter(h).modulationDepth, 0.0f);
}
} // namespace

namespace
{
// The audio module's channel table names the "UI" channel (entry 282) and, to tell them apart,
// the "Positional_UI" (281), "Speech" (302), "Music_UI" (277) and "Movie" (280) channels.
struct ChannelFixture : AudioFixture
{
    void SetUp() override
    {
        // The table must be filled before the base SetUp runs, as the groups copy their channels
        // in the update that finds the banks loaded.
        MixChannelAccessor* entries = module->channelTable.entries;
        entries[282] = MixChannelAccessor::At(0x48);
        entries[281] = MixChannelAccessor::At(0x50);
        entries[302] = MixChannelAccessor::At(0x58);
        entries[277] = MixChannelAccessor::At(0x60);
        entries[280] = MixChannelAccessor::At(0x68);
        AudioFixture::SetUp();
    }
};

// Once the banks are loaded, the UI Sounds and UI Pause groups take the mixer's "UI" channel as
// their bank, the music its "Music_UI" channel and the speech its "Speech" channel; the other
// groups keep none. A UI sound requested without a bank plays on that
// channel, one requested with a bank on its own, and one that moves to the pause group on it too.
TEST_F(ChannelFixture, TheUIGroupsPlayOnTheMixersUIChannelAndTheMusicOnItsMusicChannel)
{
    for (int32_t g = 0; g < int32_t(UIAudio::kGroups); ++g)
    {
        SCOPED_TRACE(g);
        const bool ui = g == UIAudio::UISounds || g == UIAudio::UIPause;
        const bool music = g == UIAudio::Music;
        const bool speech = g == UIAudio::Speech;
        // The bank handle carries a channel here: its entry word is the channel's offset and its
        // offset word, 1, marks it valid. The positional and movie channels are in the table too,
        // yet their groups must stay at 0.
        EXPECT_EQ(audio.groupBanks[g].entry.Raw(), ui ? 0x48u : music ? 0x60u : speech ? 0x58u : 0u);
        EXPECT_EQ(audio.groupBanks[g].offset, ui || music || speech ? 1u : 0u);
    }
    const int32_t plain = Play(700, UIAudio::UISounds);
    DovResource::THandle own;
    // A request's own channel is written in the same form, offset in the entry word and 1 as the
    // valid mark.
    own.entry.SetRaw(0x70);
    own.offset = 1;
    const int32_t banked = audio.PlaySound(701, UIAudio::UISounds, false, own, kNowhere, 1.0f, 0, -1, 1);
    audio.Update(frame);
    Emitter(plain).sound = Loaded(0x3000);
    Emitter(banked).sound = Loaded(0x3004);
    audio.Update(frame);
    ASSERT_EQ(Emitter(plain).state, UISoundEmitter::Playing);
    ASSERT_EQ(Emitter(banked).state, UISoundEmitter::Playing);
    const SoundVoice* a = audio.groups[UIAudio::UISounds].FindVoice(Emitter(plain).voice);
    const SoundVoice* b = audio.groups[UIAudio::UISounds].FindVoice(Emitter(banked).voice);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->channel.offset, 0x48u);
    EXPECT_EQ(a->channel.valid, 1u);
    EXPECT_EQ(b->channel.offset, 0x70u) << "the request's own bank";

    // With the clock stopped, a UI sound still loading plays in the pause group, on the same channel.
    const int32_t paused = Play(702, UIAudio::UISounds);
    // The request goes out while the clock still runs; the stop comes between request and answer,
    // which is the case that moves a sound to the pause group.
    audio.Update(frame);
    frame.clockStopped = true;
    Emitter(paused).sound = Loaded(0x3008);
    audio.Update(frame);
    ASSERT_EQ(Emitter(paused).group, UIAudio::UIPause);
    ASSERT_EQ(Emitter(paused).state, UISoundEmitter::Playing);
    const SoundVoice* c = audio.groups[UIAudio::UIPause].FindVoice(Emitter(paused).voice);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->channel.offset, 0x48u);

    // Shutdown lets the banks go.
    EXPECT_TRUE(audio.Shutdown(nullptr));
    for (const DovResource::THandle& bank : audio.groupBanks)
        EXPECT_TRUE(bank.IsNull());
}

// Without a "UI" channel in the mixer the groups keep empty banks.
TEST_F(AudioFixture, WithoutAUIChannelTheGroupsKeepEmptyBanks)
{
    // A mixer without the channel does not hold up the start: SetUp has already seen this audio
    // reach the ready state.
    for (const DovResource::THandle& bank : audio.groupBanks)
    {
        EXPECT_EQ(bank.entry.Raw(), 0u);
        EXPECT_EQ(bank.offset, 0u);
    }
}
} // namespace
