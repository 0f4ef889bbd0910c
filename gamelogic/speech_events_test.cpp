/*
 * Drives the speech event manager against a scripted host and checks what reaches the UI sound
 * requests. Each test fills a table of events, loads it, raises events with PlaySpeech and steps
 * Update by hand, ending sounds through the request helper when a line should be over. The manager
 * keeps pointers into the loaded table and to the host, so both stay alive for the whole test, and
 * edits to either take effect at once. Answers and states are often compared as plain numbers,
 * which are the values of the Result and State enums.
 */
#include "gamelogic/speech_events.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/text/crc.h"
#include "gamelogic/game_logic_managers.h"
#include "ui/managers/ui_sound_request_manager.h"
#include "ui/managers/ui_sound_requests_test_support.h"

namespace
{
// Each answer comes from a plain field, so a test sets up a situation by assignment. By default
// the simulation runs in steps of 0.1 s, no speaker has a voice, no partner is named and no event
// is loaded, which keeps idle chatter out of tests that do not ask for it.
struct FakeSpeechHost final : SpeechEventHost
{
    int32_t GetLocalCompetitor() const override { return local; }
    bool IsLocalCompetitorCop() const override { return localCop; }
    bool IsPoliceCarRunning() const override { return policeRunning; }
    int32_t GetVoiceIndex(int32_t competitor) const override
    {
        // Speakers outside the table count as having no voice, so tests can pass -1.
        return competitor >= 0 && competitor < 8 ? voices[competitor] : -1;
    }
    int64_t GetLocalChallengeTimeUs() const override { return challengeTimeUs; }
    bool IsLocalInTimedRange() const override { return timed; }
    bool IsFeedbackSequenceRunning() const override { return sequence; }
    bool IsSimulationRunning() const override { return running; }
    float GetStepSeconds() const override { return step; }
    bool IsEventLoaded() const override { return eventLoaded; }
    int32_t GetPartnerCompetitor() const override { return partner; }
    bool IsIdleFlagSet(uint32_t flag) const override { return flag < 16 && idleFlags[flag]; }
    const SpeechLineEntry* FindVariantEntry(int32_t variant, const char* key, int32_t speaker,
                                            uint32_t voice) const override
    {
        lastKey = key;
        (void)variant;
        (void)speaker;
        (void)voice;
        return variantEntry;
    }
    bool GetSpeakerPosition(int32_t speaker, uint32_t weaponType, KoMathVPU::Vector4& out) const override
    {
        (void)weaponType;
        if (speaker < 0)
            return false;
        // The x value encodes the speaker, so speaker 3 is recognised by 13.0 in the assertions.
        out = KoMathVPU::Vector4{10.0f + float(speaker), 2.0f, -7.5f, 1.0f};
        return true;
    }
    UISoundRequestManager* SoundRequests() override { return &sounds; }

    int32_t local = 0;
    bool localCop = false;
    bool policeRunning = false;
    int32_t voices[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    int64_t challengeTimeUs = 0;
    bool timed = false;
    bool sequence = false;
    bool running = true;
    float step = 0.1f;
    bool eventLoaded = false;
    int32_t partner = -1;
    bool idleFlags[16] = {};
    const SpeechLineEntry* variantEntry = nullptr;
    // Mutable because the look-up that records the key is a const method.
    mutable std::string lastKey;
    // Has to stay above requests, which is constructed from it; members are initialised in the
    // order they are declared.
    UISoundRequestManager sounds;
    // What the lines posted to the UI module, and its answers.
    UISoundTestRequests requests{sounds};
};

// Builds an event that speaks from its main list alone: the intro and outro stay empty, the delays
// are 0 and the chance is 1. The entries are referenced, not copied, so the array has to outlive
// the event.
SpeechEventData MakeEvent(uint32_t id, int32_t priority, const SpeechLineEntry* mainEntries,
                          uint32_t mainCount)
{
    SpeechEventData d;
    d.id = id;
    d.priority = priority;
    d.main.entries = mainEntries;
    d.main.entryCount = mainCount;
    return d;
}

// SetUp constructs the manager but loads nothing, so a test can also look at the state before a
// load. Load hands over the vector's own storage; growing the vector afterwards would leave the
// manager with dangling pointers.
class SpeechEventsTest : public ::testing::Test
{
protected:
    void SetUp() override { manager.Construct(&host); }
    void Load(std::vector<SpeechEventData>& list) { manager.Load(list.data(), uint32_t(list.size())); }
    // Steps until the manager goes back to idle or the step budget runs out.
    void RunUntilIdle(uint32_t steps = 200)
    {
        // An accepted event without delays needs six updates: the wait ends, the empty intro
        // fails, the main line is asked for, its end is noticed, the empty outro fails, and the
        // manager lets go of the event. Running out of steps is not reported here, so the callers
        // check the outcome themselves.
        for (uint32_t i = 0; i < steps; ++i)
        {
            // Every line ends as soon as it has been asked for.
            host.requests.EndAll();
            manager.Update();
            if (manager.GetState() == SpeechEventManager::kIdle && manager.GetCurrent() == nullptr)
                return;
        }
    }

    // The four idle chatter events, eight lines each.
    std::vector<SpeechEventData> IdleEvents()
    {
        std::vector<SpeechEventData> list;
        for (uint32_t id : {695832u, 695833u, 695834u, 695835u})
            list.push_back(MakeEvent(id, 1, eight, 1));
        return list;
    }

    FakeSpeechHost host;
    SpeechEventManager manager;
    SpeechLineEntry eight[1] = {{0, 8, 0x900}};
    SpeechLineEntry four[1] = {{0, 4, 0xABC0}};
};

// Walks through the answers in turn: 1 before a load, 2 for an unknown id, 14 when accepted, 12
// against a more important event and 13 against an equal one. No Update runs, so the current event
// is still waiting throughout.
TEST_F(SpeechEventsTest, PlaySpeechAnswersByStateAndPriority)
{
    EXPECT_EQ(manager.PlaySpeech(1, -1, -1, 0), 1u);
    std::vector<SpeechEventData> list = {MakeEvent(1, 3, four, 1), MakeEvent(2, 5, four, 1),
                                         MakeEvent(3, 3, four, 1), MakeEvent(4, 2, four, 1)};
    Load(list);
    EXPECT_EQ(manager.PlaySpeech(99, -1, -1, 0), 2u);
    EXPECT_EQ(manager.PlaySpeech(1, 4, 5, 7), 14u);
    EXPECT_EQ(manager.GetState(), 4u);
    EXPECT_EQ(manager.PlaySpeech(2, -1, -1, 0), 12u);
    EXPECT_EQ(manager.GetCurrent()->data->id, 1u);
    EXPECT_EQ(manager.PlaySpeech(3, -1, -1, 0), 13u);
    EXPECT_EQ(manager.GetCurrent()->data->id, 1u);
    // The refused requests must not have overwritten what the accepted one stored.
    EXPECT_EQ(manager.GetCurrent()->speaker, 4);
    EXPECT_EQ(manager.GetCurrent()->second, 5);
    EXPECT_EQ(manager.GetCurrent()->weaponType, 7u);
    // Priority 2 beats 3. The replaced event was only waiting, so the newcomer does not count as
    // having interrupted anything.
    EXPECT_EQ(manager.PlaySpeech(4, 6, -1, 0), 14u);
    EXPECT_EQ(manager.GetCurrent()->data->id, 4u);
    EXPECT_EQ(manager.GetCurrent()->speaker, 6);
    EXPECT_EQ(manager.GetCurrent()->interrupted, 0);
    EXPECT_EQ(manager.GetState(), 4u);
    manager.StopAll();
    EXPECT_EQ(manager.GetState(), 2u);
    // Stopping closes the manager just as before the first load, so the answer is 1 again.
    EXPECT_EQ(manager.PlaySpeech(1, -1, -1, 0), 1u);
}

TEST_F(SpeechEventsTest, APlainListOfFourSpeaksInItsShuffledOrderThenNoMore)
{
    std::vector<SpeechEventData> list = {MakeEvent(7, 1, four, 1)};
    // The order the load gives: j = i + (h mod (n - i)) over the first four steps of the
    // generator as it was before the load.
    ShakeRandom expected;
    // Matches the reset done by Construct. The empty intro list is visited first but takes no
    // steps, so the main list gets the first four.
    expected.Reset();
    uint8_t order[16];
    for (uint32_t i = 0; i < 16; ++i)
        order[i] = uint8_t(i);
    for (uint32_t i = 0; i < 4; ++i)
    {
        const uint32_t j = i + expected.Step() % (4 - i);
        std::swap(order[i], order[j]);
    }
    Load(list);
    for (uint32_t i = 0; i < 16; ++i)
        EXPECT_EQ(manager.GetEvent(0).order[SpeechEvent::kMainList][i], order[i]) << i;
    // The intro and outro have no lines: their tables keep their plain order.
    EXPECT_EQ(manager.GetEvent(0).order[SpeechEvent::kIntroList][3], 3);

    std::vector<uint32_t> spoken;
    for (uint32_t n = 0; n < 4; ++n)
    {
        ASSERT_EQ(manager.PlaySpeech(7, -1, -1, 0), 14u) << n;
        RunUntilIdle();
        ASSERT_EQ(host.requests.PlayCount(), n + 1);
        // This word of the request carries the line number within the sound.
        spoken.push_back(uint32_t(host.requests.Last().word11));
    }
    EXPECT_EQ(spoken, (std::vector<uint32_t>{order[0], order[1], order[2], order[3]}));
    // All four lines are used, so the answer is 3, although maxPlays sets no limit.
    EXPECT_EQ(manager.PlaySpeech(7, -1, -1, 0), 3u);
    EXPECT_EQ(manager.GetEvent(0).totalPlays, 4);
}

// Follows the fields of a request from the authored list to the UI module. The three events share
// their recordings and differ only in the positional flag and the radio count, so each case shows
// what one combination changes.
TEST_F(SpeechEventsTest, TheRequestCarriesRequesterPrioritiesChannelVolumePositionAndRadioMode)
{
    SpeechLineEntry voiced[2] = {{716188, 3, 0x100}, {716187, 3, 0x200}};
    std::vector<SpeechEventData> list = {MakeEvent(1, 1, voiced, 2), MakeEvent(2, 1, voiced, 2),
                                         MakeEvent(3, 1, voiced, 2)};
    list[0].main.positional = 1;
    list[0].main.radioCount = 1;
    list[1].main.radioCount = 2;
    Load(list);
    // Only speaker 3 gets a voice. Speaker 5 keeps -1, is looked up as voice 0, matches no entry
    // and falls back to the first one.
    host.voices[3] = 1;
    struct Case
    {
        uint32_t event;
        int32_t speaker;
        bool cop;
        uint64_t sound;
        uint32_t mode;
        bool positioned;
    } cases[] = {
        {1, 3, false, 0x200, 3, true},  // voice index 1 is voice 716187
        {2, 3, true, 0x200, 1, false},  // a cop listener hears the radio in mode 1
        {3, 5, false, 0x100, 0, false}, // no voice: the first entry, no radio
    };
    for (const Case& c : cases)
    {
        host.localCop = c.cop;
        ASSERT_EQ(manager.PlaySpeech(c.event, c.speaker, -1, 0), 14u) << c.event;
        RunUntilIdle();
        const UISoundTestRequests::Play r = host.requests.Last();
        EXPECT_EQ(r.nameHash, StringCrc32("Speech Event"));
        EXPECT_EQ(r.soundId, c.sound) << c.event;
        EXPECT_EQ(r.category, 2u) << "the speech channel";
        EXPECT_EQ(r.word6, 20) << "the priority";
        EXPECT_EQ(r.owner, 0u);
        EXPECT_EQ(r.volume, 1.0f);
        EXPECT_EQ(r.flag, c.mode) << c.event;
        // A line that is not positioned sounds at the origin.
        EXPECT_EQ(r.position.x, c.positioned ? 13.0f : 0.0f) << c.event;
        EXPECT_EQ(r.position.y, c.positioned ? 2.0f : 0.0f) << c.event;
        EXPECT_EQ(r.position.z, c.positioned ? -7.5f : 0.0f) << c.event;
    }
}

// Plants values in the generator to fix the outcome of the chance draw. With chance 0 a draw of
// 1.5 fails because 0 is below 0.5, while a draw of 1.0 passes because 0 is not below 0.
TEST_F(SpeechEventsTest, ChanceZeroSpeaksOnlyOnADrawOfExactlyOneAndAlwaysWhenInterrupted)
{
    std::vector<SpeechEventData> list = {MakeEvent(1, 5, four, 1), MakeEvent(2, 1, four, 1)};
    list[0].main.chance = 0.0f;
    list[1].main.chance = 0.0f;
    Load(list);
    ASSERT_EQ(manager.PlaySpeech(1, -1, -1, 0), 14u);
    manager.Update(); // waiting -> speaking, the event starts its delay
    manager.Update(); // delay passed: the intro (no lines) fails over to the main list
    // The next draw is 1.5: r - 1 = 0.5 is above the chance.
    ShakeRandom& random = manager.Random();
    // Planted only now, because the empty intro took a draw of its own in the update before.
    random.delayLine[random.index] = 1.5f;
    manager.Update();
    EXPECT_EQ(host.requests.PlayCount(), 0u);
    EXPECT_EQ(manager.GetEvent(0).state, SpeechEvent::kReady);
    // The event is ready again, but the manager lets go of it only in its next update; until then
    // the same event would be answered as busy.
    RunUntilIdle();

    ASSERT_EQ(manager.PlaySpeech(1, -1, -1, 0), 14u);
    manager.Update();
    manager.Update();
    random.delayLine[random.index] = 1.0f;
    manager.Update();
    EXPECT_EQ(host.requests.PlayCount(), 1u);
    EXPECT_EQ(manager.GetEvent(0).state, SpeechEvent::kMainSpeaking);

    // A more important event cuts it off: its sound stops and the newcomer skips the draw.
    ASSERT_EQ(manager.PlaySpeech(2, -1, -1, 0), 14u);
    EXPECT_EQ(host.requests.StopCount(), 1u);
    EXPECT_EQ(manager.GetEvent(0).state, SpeechEvent::kReady);
    EXPECT_EQ(manager.GetCurrent()->interrupted, 1);
    for (int i = 0; i < 3; ++i)
    {
        // If any of these updates took a draw, 1.9 would make it fail, so the line that plays
        // proves that the draw was skipped. The mark survives the empty intro and is cleared by
        // the first spoken line.
        random.delayLine[random.index] = 1.9f;
        manager.Update();
    }
    EXPECT_EQ(host.requests.PlayCount(), 2u);
    EXPECT_EQ(manager.GetEvent(1).state, SpeechEvent::kMainSpeaking);
    EXPECT_EQ(manager.GetEvent(1).interrupted, 0);
}

// Changes one condition at a time and restores it before the next, so each refusal has a single
// cause.
TEST_F(SpeechEventsTest, CanSpeakChecksEveryCondition)
{
    std::vector<SpeechEventData> list = {MakeEvent(1, 1, four, 1)};
    Load(list);
    // The loaded event points at this entry, so changes made through d are seen without another
    // load.
    SpeechEventData& d = list[0];
    const SpeechEvent& e = manager.GetEvent(0);
    EXPECT_TRUE(manager.CanSpeak(e, -1, 0));

    d.localOnly = 1;
    host.local = 2;
    EXPECT_FALSE(manager.CanSpeak(e, 3, 0));
    EXPECT_TRUE(manager.CanSpeak(e, 2, 0));
    EXPECT_TRUE(manager.CanSpeak(e, -1, 0));
    d.localOnly = 0;

    // 90 s of challenge time are 1.5 minutes.
    host.challengeTimeUs = 90000000;
    // An earliest time equal to the current one still passes, which shows that the window includes
    // its ends.
    d.earliest = 1.5f;
    d.latest = 2.0f;
    EXPECT_TRUE(manager.CanSpeak(e, -1, 0));
    d.earliest = 1.6f;
    EXPECT_FALSE(manager.CanSpeak(e, -1, 0));
    d.earliest = 0.0f;
    d.latest = 1.4f;
    EXPECT_FALSE(manager.CanSpeak(e, -1, 0));
    d.latest = 10.0f;

    d.condition = SpeechEventData::kCopOrPoliceRunning;
    EXPECT_FALSE(manager.CanSpeak(e, -1, 0));
    host.localCop = true;
    EXPECT_TRUE(manager.CanSpeak(e, -1, 0));
    d.condition = SpeechEventData::kPoliceRunning;
    EXPECT_FALSE(manager.CanSpeak(e, -1, 0));
    host.policeRunning = true;
    EXPECT_TRUE(manager.CanSpeak(e, -1, 0));
    d.condition = SpeechEventData::kAlways;

    host.sequence = true;
    EXPECT_FALSE(manager.CanSpeak(e, -1, 0));
    d.sequence = 1;
    EXPECT_TRUE(manager.CanSpeak(e, -1, 0));
    host.sequence = false;

    d.maxPlays = 1;
    // GetEvent gives a const reference, so the count is raised on a copy. The copy shares the data
    // pointer and therefore sees the later change of maxPlays too.
    SpeechEvent played = e;
    played.totalPlays = 1;
    EXPECT_FALSE(manager.CanSpeak(played, -1, 0));
    d.maxPlays = 0;
    EXPECT_TRUE(manager.CanSpeak(played, -1, 0));
}

TEST_F(SpeechEventsTest, AnEndedEventWaitsItsMinimumTimeCountedOnlyWhileReady)
{
    std::vector<SpeechEventData> list = {MakeEvent(1, 1, four, 1)};
    list[0].minTimeSinceEnded = 0.05f; // three seconds
    Load(list);
    // A fresh event may speak at once.
    ASSERT_EQ(manager.PlaySpeech(1, -1, -1, 0), 14u);
    RunUntilIdle();
    ASSERT_EQ(host.requests.PlayCount(), 1u);
    EXPECT_EQ(manager.PlaySpeech(1, -1, -1, 0), 3u);
    // After the run to idle the event has been ready for one step of 0.1 s. Two steps of 1 s bring
    // it to 2.1 s, still short of 3, and two more to 4.1 s, which is enough.
    host.step = 1.0f;
    for (int i = 0; i < 2; ++i)
        manager.Update();
    EXPECT_EQ(manager.PlaySpeech(1, -1, -1, 0), 3u);
    manager.Update();
    manager.Update();
    EXPECT_EQ(manager.PlaySpeech(1, -1, -1, 0), 14u);
}

// Both events are cut off 0.2 s after they started, well under the one second limit. They differ
// only in the sequence flag, which decides whether the manager goes idle or raises the event
// again.
TEST_F(SpeechEventsTest, AFeedbackSequenceCutsOffAShortLineAndRaisesASequenceEventAgain)
{
    std::vector<SpeechEventData> list = {MakeEvent(1, 1, four, 1), MakeEvent(2, 1, four, 1)};
    list[1].sequence = 1;
    Load(list);
    for (uint32_t id : {1u, 2u})
    {
        ASSERT_EQ(manager.PlaySpeech(id, 3, 4, 9), 14u);
        // Three updates take an event without delays to its main line: wait over, intro failed,
        // line requested.
        for (int i = 0; i < 3; ++i)
            manager.Update();
        const SpeechEvent& e = manager.GetEvent(id - 1);
        ASSERT_EQ(e.state, SpeechEvent::kMainSpeaking) << id;
        ASSERT_EQ(e.totalPlays, 1) << id;
        const uint32_t stops = host.requests.StopCount();
        host.sequence = true;
        manager.Update();
        EXPECT_EQ(host.requests.StopCount(), stops + 1) << id;
        EXPECT_EQ(e.state, SpeechEvent::kReady) << id;
        if (id == 1)
        {
            EXPECT_EQ(manager.GetState(), SpeechEventManager::kIdle);
            EXPECT_EQ(manager.GetCurrent(), nullptr);
            EXPECT_EQ(e.totalPlays, 1);
        }
        else
        {
            // Raised again with the same speaker, competitor and weapon, its play taken back; it
            // waits while the sequence runs.
            EXPECT_EQ(manager.GetState(), SpeechEventManager::kEventWaiting);
            ASSERT_EQ(manager.GetCurrent(), &e);
            EXPECT_EQ(e.totalPlays, 0);
            EXPECT_EQ(e.speaker, 3);
            EXPECT_EQ(e.second, 4);
            EXPECT_EQ(e.weaponType, 9u);
            manager.Update();
            EXPECT_EQ(manager.GetState(), SpeechEventManager::kEventWaiting);
        }
        // With the sequence over, the raised event can start and finish, which leaves the manager
        // idle for the next pass.
        host.sequence = false;
        RunUntilIdle();
    }
}

TEST_F(SpeechEventsTest, IdleChatterWaitsFortyFiveSecondsAndPicksByTheStepsLowBits)
{
    std::vector<SpeechEventData> list = IdleEvents();
    Load(list);
    host.eventLoaded = true;
    host.timed = true;
    host.partner = 5;
    host.local = 0;
    host.step = 1.0f;
    // The limit has to be exceeded: 45 steps of 1 s reach exactly 45.0 and raise nothing, and the
    // 46th does.
    for (int i = 0; i < 45; ++i)
        manager.Update();
    EXPECT_EQ(manager.GetState(), SpeechEventManager::kIdle);
    EXPECT_EQ(manager.GetIdleTimer(), 45.0f);
    // Stepping a copy foretells the pick without using up the manager's own step. No draw was
    // taken during the silence, so both generators are in the same state.
    ShakeRandom copy = manager.Random();
    const uint32_t choice = copy.Step() & 3u;
    manager.Update();
    ASSERT_EQ(manager.GetState(), SpeechEventManager::kEventWaiting);
    EXPECT_EQ(manager.GetCurrent()->data->id, 695832u + choice);
    EXPECT_EQ(manager.GetCurrent()->speaker, 5);
    EXPECT_EQ(manager.GetCurrent()->second, 0);
    EXPECT_EQ(manager.GetIdleTimer(), 0.0f);
}

TEST_F(SpeechEventsTest, IdleChatterIsBarredByItsFlagForACopAndWithoutAPartner)
{
    std::vector<SpeechEventData> list = IdleEvents();
    Load(list);
    host.eventLoaded = true;
    host.timed = true;
    // One step is already longer than the 45 s of silence, so each update gets past the timer and
    // meets the condition under test.
    host.step = 50.0f;
    // All four flags are set, so the result does not depend on which remark the generator picks.
    for (uint32_t flag : {4u, 2u, 1u, 9u})
        host.idleFlags[flag] = true;
    host.partner = 5;
    manager.Update();
    manager.Update();
    EXPECT_EQ(manager.GetState(), SpeechEventManager::kIdle);
    host.idleFlags[4] = host.idleFlags[2] = host.idleFlags[1] = host.idleFlags[9] = false;
    host.partner = -1;
    manager.Update();
    host.partner = 5;
    host.localCop = true;
    manager.Update();
    EXPECT_EQ(manager.GetState(), SpeechEventManager::kIdle);
    host.localCop = false;
    // With the last bar lifted, chatter starts at once, since a barred attempt does not clear the
    // timer.
    manager.Update();
    EXPECT_EQ(manager.GetState(), SpeechEventManager::kEventWaiting);
}

TEST_F(SpeechEventsTest, LoadCapsTheTableAndTheShuffleAndVoicesCycle)
{
    SpeechLineEntry many[1] = {{0, 40, 0x1}};
    std::vector<SpeechEventData> list;
    for (uint32_t i = 0; i < 100; ++i)
        list.push_back(MakeEvent(1000 + i, 1, many, 1));
    Load(list);
    EXPECT_EQ(manager.GetEventCount(), 96u);
    // Ids run from 1000 to 1099 and 96 slots are kept, so 1095 is the last one that can be found.
    EXPECT_EQ(manager.PlaySpeech(1099, -1, -1, 0), 2u);
    // Forty lines shuffle the sixteen slots the table holds: still each of 0-15 once.
    bool seen[16] = {};
    for (uint8_t v : manager.GetEvent(0).order[SpeechEvent::kMainList])
    {
        ASSERT_LT(v, 16);
        seen[v] = true;
    }
    for (bool s : seen)
        EXPECT_TRUE(s);
    std::vector<int32_t> voices;
    for (int i = 0; i < 4; ++i)
        voices.push_back(manager.AssignVoice());
    EXPECT_EQ(voices, (std::vector<int32_t>{0, 1, 2, 0}));
    Load(list);
    // The counter stood at 4, which would have given voice 1; the load set it back to 0.
    EXPECT_EQ(manager.AssignVoice(), 0);
}

// A variant list takes its recording from the host. Its own entry, with sound 0xABC0, is still
// required for the list to count as having lines, but it is not the one that is played.
TEST_F(SpeechEventsTest, AVariantListLooksUpItsKeyWithUnderscores)
{
    SpeechLineEntry variant = {0, 2, 0x777};
    std::vector<SpeechEventData> list = {MakeEvent(1, 1, four, 1)};
    list[0].main.variant = SpeechLineList::kPerVehicle;
    list[0].main.name = "cop car spotted";
    Load(list);
    ASSERT_EQ(manager.PlaySpeech(1, 2, -1, 0), 14u);
    RunUntilIdle();
    EXPECT_EQ(host.lastKey, "cop_car_spotted");
    // Without a host entry the main list fails and the event resets silently. No line is used up,
    // so the second request is accepted.
    EXPECT_EQ(host.requests.PlayCount(), 0u);
    host.variantEntry = &variant;
    ASSERT_EQ(manager.PlaySpeech(1, 2, -1, 0), 14u);
    RunUntilIdle();
    ASSERT_EQ(host.requests.PlayCount(), 1u);
    EXPECT_EQ(host.requests.Last().soundId, 0x777u);
}
// Gives the three lists different sounds, so the order of the requests shows the order of the
// lists. Three lines are spoken, but only one play is counted.
TEST_F(SpeechEventsTest, AnEventSpeaksItsIntroMainAndOutroInTurnAsOnePlay)
{
    SpeechLineEntry intro[1] = {{0, 2, 0x10}};
    SpeechLineEntry outro[1] = {{0, 3, 0x30}};
    std::vector<SpeechEventData> list = {MakeEvent(1, 1, four, 1)};
    list[0].intro.entries = intro;
    list[0].intro.entryCount = 1;
    list[0].outro.entries = outro;
    list[0].outro.entryCount = 1;
    list[0].delay = 0.25f;
    list[0].main.delay = 0.15f;
    Load(list);
    const SpeechEvent& e = manager.GetEvent(0);
    EXPECT_EQ(e.played[0] + e.played[1] + e.played[2], 0);
    // Two intro lines are shuffled among slots 0 and 1, so the two add up to 1 whichever way round
    // they are, and slot 2 keeps its own number.
    EXPECT_EQ(e.order[SpeechEvent::kIntroList][0] + e.order[SpeechEvent::kIntroList][1], 1);
    EXPECT_EQ(e.order[SpeechEvent::kIntroList][2], 2);
    ASSERT_EQ(manager.PlaySpeech(1, -1, -1, 0), 14u);
    std::vector<uint64_t> sounds;
    std::vector<uint32_t> states;
    // A new request is left sounding for one more update and ended only after that, so the
    // speaking states are passed through as well.
    for (int i = 0; i < 40 && manager.GetState() != SpeechEventManager::kIdle; ++i)
    {
        const uint32_t before = host.requests.PlayCount();
        manager.Update();
        states.push_back(e.state);
        if (host.requests.PlayCount() != before)
            sounds.push_back(host.requests.Last().soundId);
        else
            host.requests.EndAll();
    }
    EXPECT_EQ(sounds, (std::vector<uint64_t>{0x10, 0xABC0, 0x30}));
    EXPECT_EQ(e.totalPlays, 1);
    EXPECT_EQ(e.played[0], 1);
    EXPECT_EQ(e.played[1], 1);
    EXPECT_EQ(e.played[2], 1);
    EXPECT_EQ(e.state, SpeechEvent::kReady);
    // The delay of 0.25 s holds the event in state 4 for three steps of 0.1 s.
    ASSERT_GE(states.size(), 4u);
    EXPECT_EQ(states[0], SpeechEvent::kWaiting);
    EXPECT_EQ(states[1], SpeechEvent::kWaiting);
    // The timer reads 0.1, 0.2 and then 0.3, which is the first value past 0.25.
    EXPECT_EQ(states[2], SpeechEvent::kIntro);
}
} // namespace

namespace
{
TEST_F(SpeechEventsTest, ALineSoundsUntilItsVoiceEndsAndAPositionalOneFollowsItsSpeaker)
{
    std::vector<SpeechEventData> list = {MakeEvent(1, 1, four, 1)};
    list[0].main.positional = 1;
    Load(list);
    ASSERT_EQ(manager.PlaySpeech(1, 3, -1, 0), 14u);
    const SpeechEvent& e = manager.GetEvent(0);
    for (int i = 0; i < 10 && host.requests.PlayCount() == 0; ++i)
        manager.Update();
    ASSERT_EQ(host.requests.PlayCount(), 1u);
    ASSERT_EQ(e.state, SpeechEvent::kMainSpeaking);
    // Kept aside because the event forgets its handle once the line is over.
    const int32_t line = e.sound;
    EXPECT_EQ(host.requests.Last().handle, line);
    // Not yet started by the UI module: the line is still under way, and nothing moves yet.
    manager.Update();
    EXPECT_EQ(e.state, SpeechEvent::kMainSpeaking);
    EXPECT_TRUE(host.requests.Transforms().empty());
    host.requests.StartAll();
    manager.Update();
    ASSERT_EQ(host.requests.Transforms().size(), 1u);
    const UISoundTestRequests::Transform& t = host.requests.Transforms()[0];
    EXPECT_EQ(t.handle, line);
    // The translation is in row 3 and holds the position of speaker 3.
    EXPECT_EQ(t.transform.rows[3].x, 13.0f);
    EXPECT_EQ(t.transform.rows[3].y, 2.0f);
    EXPECT_EQ(t.transform.rows[3].z, -7.5f);
    EXPECT_EQ(t.transform.rows[3].w, 1.0f);
    EXPECT_EQ(t.transform.rows[0].x, 1.0f);
    EXPECT_EQ(e.state, SpeechEvent::kMainSpeaking);
    // The voice ends: the event moves on to its outro.
    host.requests.End(line);
    manager.Update();
    EXPECT_EQ(e.state, SpeechEvent::kOutro);
    EXPECT_EQ(e.sound, SpeechEvent::kNoSound);
    // The line ran out by itself, so no stop was sent for it.
    EXPECT_TRUE(host.requests.Stopped().empty());
}

// With no room left for another sound, the request hands back no handle. PlaySpeech still accepts
// the event, since it does not look at the sound requests; the failure shows up on the third
// update, when the main line is refused and the event resets.
TEST_F(SpeechEventsTest, ARefusedRequestSpeaksNothing)
{
    std::vector<SpeechEventData> list = {MakeEvent(1, 1, four, 1)};
    Load(list);
    host.requests.FillSlots();
    ASSERT_EQ(manager.PlaySpeech(1, -1, -1, 0), 14u);
    for (int i = 0; i < 10; ++i)
        manager.Update();
    EXPECT_EQ(host.requests.PlayCount(), 0u);
    EXPECT_EQ(manager.GetEvent(0).state, SpeechEvent::kReady) << "no line: the event is reset";
    EXPECT_EQ(manager.GetEvent(0).sound, SpeechEvent::kNoSound);
}
} // namespace
