/*
 * Drives the reporter's race message methods one at a time against a small built-up race and
 * checks both the reporter's stored state and the messages that reach the queues. The fixture sets
 * up a running 5000 m race with 1000 m splits and gives the message ids short test texts that show
 * which parameters arrived. A test places competitors, sets distances, damage or elimination by
 * hand, calls a method and reads the queue's ids, senders or texts. Repeated calls matter as much
 * as first ones, since many messages are posted only when something changes. The last test goes
 * through the reporter's whole Update instead.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gamelogic/feedback_messages_test_support.h"
#include "gamelogic/hud/hud_test_world.h"
#include "gamelogic/hud/pursuit_reporter.h"

namespace race_messages_test
{
using hud_test::Hud;

// 160 mph in metres per second.
constexpr double kSpeed = 71.5264;

// Repeats EstimatedTime with the same double arithmetic and the same cut to whole microseconds, so
// the tests can compare for exact equality.
int64_t Est(float metres) { return int64_t(double(metres) / kSpeed * 1000000.0); }

// Widens byte by byte, which is enough for the ASCII digits it is given.
std::u16string U(const std::string& s) { return std::u16string(s.begin(), s.end()); }
// The test language's default time and integer formats.
std::u16string T3(int64_t us) { return u"T3:" + U(std::to_string(us)); }
std::u16string I13(int64_t n) { return u"I13:" + U(std::to_string(n)); }
// A gamer tag with its marks.
std::u16string Tag(const std::u16string& name, bool cop = false)
{
    return std::u16string(1, cop ? GamerTagMessageParameter::kCopMark : GamerTagMessageParameter::kRacerMark) + name +
           std::u16string(1, GamerTagMessageParameter::kEndMark);
}

// Holds the race, the test messages and the mask of competitors placed so far. Helpers build the
// race slot by slot, and tests change the reporter's records directly between calls.
class RaceMessagesTest : public hud_test::HudWorldTest
{
protected:
    void SetUp() override
    {
        HudWorldTest::SetUp();
        // Static because the race keeps a pointer to it, which has to stay valid after SetUp
        // returns.
        static const GameMode::TargetRecord target{5000.0f};
        GameMode& race = module->raceTracker;
        race.runState = GameMode::kRunning;
        race.currentTarget = &target;
        race.measuresDistance = 1;
        race.raceLength = 5000.0f;
        race.splitInterval = 1000.0f;
        feedback = std::make_unique<FeedbackTestMessages>(*module);
        // The order of the fields fixes how the gap texts read: time ahead, time behind, then the
        // racer ahead and the racer behind.
        const char16_t* gap = u"{TimeAhead}/{TimeBehind}/{RacerAhead}/{RacerBehind}";
        for (uint32_t id : {256909u, 256908u, 256893u, 256426u})
            feedback->Define(id, gap);
        // A placeholder without a parameter stays in the text as written, so these show which of
        // the two names was supplied.
        for (uint32_t id : {618548u, 618552u, 618551u, 618555u})
            feedback->Define(id, u"{player_1}{player}");
        for (uint32_t id : {649203u, 256887u})
            feedback->Define(id, u"near {racer}");
        for (uint32_t id : {649195u, 649197u})
            feedback->Define(id, u"{aggressor}>{victim}");
        for (uint32_t id : {649199u, 649201u})
            feedback->Define(id, u"alone {player}");
        // Ids without a text of their own. Id 1 is the filler that FillQueue pushes; an undefined
        // id would queue nothing and its loop would not end.
        feedback->Define({1, 675211, 675212, 675213, 675214, 675215, 675217, 675218, 675219});
    }
    void TearDown() override
    {
        // The test messages were built on the module, so they go before the base class takes the
        // world down.
        feedback.reset();
        HudWorldTest::TearDown();
    }
    PursuitReporter& r() { return challengeMode().reporter; }
    UIMessageQueue& hud() { return feedback->Queue("Hud"); }
    UIMessageQueue& damage() { return feedback->Queue("DamageQueue"); }
    // The leader announcements arrive in this queue; the other messages tested here go to the HUD
    // or damage queue.
    UIMessageQueue& online() { return feedback->Queue("Online"); }
    // A racer (or cop) in slot c at the race position, with its distance to go.
    void Racer(int32_t c, int32_t position, float distance, bool cop = false, bool local = false)
    {
        Place(c, cop, local ? kCompetitorLocalPlayer : kCompetitorAI);
        r().competitorInfo[c].position = position;
        r().competitorInfo[c].isCop = cop ? 1 : 0;
        r().competitorInfo[c].valid = 1;
        module->raceTracker.distanceToTarget[c] = distance;
        module->competitors.records[c].name[0] = u'R';
        module->competitors.records[c].name[1] = char16_t(u'0' + c);
        // The mask grows with each call and the challenge is run again with it, so everyone placed
        // so far takes part.
        mask |= 1u << c;
        RunChallenge(12, mask);
    }
    static const UIMessage* Last(UIMessageQueue& q) { return q.Count() > 0 ? q.At(q.Count() - 1) : nullptr; }
    // Dereferences Last, which is null for an empty queue, so there must be a message to read.
    static std::u16string LastText(UIMessageQueue& q) { return FeedbackTestMessages::TextOf(*Last(q)); }
    static std::vector<uint32_t> Ids(UIMessageQueue& q)
    {
        std::vector<uint32_t> out;
        for (uint32_t i = 0; i < q.Count(); ++i)
            out.push_back(q.At(i)->definitionId);
        return out;
    }
    // Pushes filler until the queue reports full; messages already waiting stay at the front.
    static void FillQueue(UIMessageQueue& q)
    {
        int32_t h = 0;
        while (!q.IsFull())
            q.PushMessage(h, 1, "x", nullptr, 0, nullptr);
    }
    std::unique_ptr<FeedbackTestMessages> feedback;
    // SetUp does not reset this, so tests that rebuild the world inside a loop clear it
    // themselves.
    uint32_t mask = 0;
};

// Positions 1, 2, 3 and 5 are held by racers and a cop shares position 2. Slot 4 in position 5 is
// out of reach because nobody holds position 4.
TEST_F(RaceMessagesTest, FindRacerAtPositionSkipsEliminatedAndFinishedRacers)
{
    Racer(0, 1, 100.0f);
    Racer(1, 2, 200.0f, true);
    Racer(2, 2, 300.0f);
    Racer(3, 3, 400.0f);
    Racer(4, 5, 500.0f);
    EXPECT_EQ(r().FindRacerAtPosition(1), 0);
    EXPECT_EQ(r().FindRacerAtPosition(2), 2) << "the cop in position 2 is not a racer";
    EXPECT_EQ(r().FindRacerAtPosition(3), 3);
    EXPECT_EQ(r().FindRacerAtPosition(4), -1) << "nobody in position 4 ends the walk";
    // With slot 0 out, the count starts at position 2, so the first racer still running is slot 2.
    module->modes.playerStatusManager->SetEliminated(0, true);
    EXPECT_EQ(r().FindRacerAtPosition(1), 2);
    // A set final time removes slot 2 as well. Slot 3 becomes the first, and the hole at position
    // 4 leaves no second.
    Hud().times[2] = {1, 1, 1};
    EXPECT_EQ(r().FindRacerAtPosition(1), 3) << "a finished racer no longer counts";
    EXPECT_EQ(r().FindRacerAtPosition(2), -1);
}

// Follows two checkpoints, first with the local player leading and then with them second.
TEST_F(RaceMessagesTest, SplitsAtEachNewCheckpoint)
{
    Racer(0, 1, 3500.0f, false, true);
    Racer(1, 2, 3600.0f);
    Racer(2, 3, 3900.0f);
    r().competitorInfo[0].totalTime = 90000000;
    r().UpdateRaceSplits();
    EXPECT_EQ(r().splitCheckpointCount, 1) << "1500 m of 5000 run: one checkpoint";
    EXPECT_EQ(r().splitTime, 90000000);
    EXPECT_EQ(r().splits[0], 90000000) << "the leader's own split is the split time";
    // The other racers get their extra distance as time: 100 m behind the leader is about 1.4 s.
    EXPECT_EQ(r().splits[1], Est(3600.0f) - Est(3500.0f));
    EXPECT_EQ(r().splits[2], Est(3900.0f) - Est(3500.0f));
    EXPECT_EQ(r().splitDisplayTimer, 5.0f);
    // The same checkpoint again does nothing; the time runs out with the display.
    r().competitorInfo[0].totalTime = 1;
    r().UpdateRaceSplits();
    EXPECT_EQ(r().splitTime, 90000000);
    // UpdateRaceSplits does not run the timer down itself, so the test ends the display by hand.
    r().splitDisplayTimer = 0.0f;
    r().UpdateRaceSplits();
    EXPECT_EQ(r().splitTime, INT64_MIN);
    for (int64_t s : r().splits)
        EXPECT_EQ(s, INT64_MIN);
    // The local player second: splits are gaps to the leader; the leader's own is its split.
    r().competitorInfo[0].position = 2;
    r().competitorInfo[1].position = 1;
    // 2500 m run gives checkpoint 2, which is above the stored 1 and starts a new split.
    module->raceTracker.distanceToTarget[0] = 2500.0f;
    r().competitorInfo[0].totalTime = 120000000;
    r().UpdateRaceSplits();
    EXPECT_EQ(r().splitCheckpointCount, 2);
    EXPECT_EQ(r().splits[1], 120000000 - Est(3600.0f) + Est(2500.0f));
    // The sign is kept: the local car has 1100 m less to go than the racer in position 1, so its
    // gap is about -15.4 s.
    EXPECT_EQ(r().splits[0], Est(2500.0f) - Est(3600.0f));
}

// Checks the conditions that hold a split back, and the cap that keeps the finish itself from
// being a checkpoint.
TEST_F(RaceMessagesTest, NoSplitWhileADistanceIsUnknownOrAtTheFinish)
{
    Racer(0, 1, 3500.0f, false, true);
    Racer(1, 2, GameMode::kNoDistance);
    r().UpdateRaceSplits();
    EXPECT_EQ(r().splitCheckpointCount, 0);
    // Once the missing distance is known the split goes ahead, here straight from 0 to 4.
    module->raceTracker.distanceToTarget[1] = 4000.0f;
    module->raceTracker.distanceToTarget[0] = 0.0f;
    r().UpdateRaceSplits();
    EXPECT_EQ(r().splitCheckpointCount, 4) << "min(5000, 4999) / 1000";
    module->raceTracker.distanceToTarget[0] = GameMode::kNoDistance;
    // The count is put back to 0 so that any split wrongly taken in the next two steps would show.
    r().splitCheckpointCount = 0;
    r().UpdateRaceSplits();
    EXPECT_EQ(r().splitCheckpointCount, 0);
    module->raceTracker.distanceToTarget[0] = 100.0f;
    module->raceTracker.splitInterval = 0.0f;
    r().UpdateRaceSplits();
    EXPECT_EQ(r().splitCheckpointCount, 0) << "no interval, no checkpoints";
}

// Runs the offline message through first, middle and last place. At 71.5264 m/s a gap of 100 m is
// about 1.4 s, 50 m about 0.7 s and 10 m about 0.14 s, which puts each row clearly on one side of
// the one-second limit.
TEST_F(RaceMessagesTest, GapMessagesOffline)
{
    struct Case
    {
        int32_t localPosition;
        float aheadDistance, localDistance, behindDistance;
        uint32_t message;
        int32_t racerAhead, racerBehind;
        bool posted;
    };
    // A distance of 0 marks a neighbour the row does not have: nobody is ahead of the first or
    // behind the eighth.
    const Case cases[] = {
        // In front: no one ahead; posted only when the one behind is at least a second back.
        {1, 0.0f, 1000.0f, 1100.0f, 256909, 1, 2, true},
        {1, 0.0f, 1000.0f, 1050.0f, 0, 0, 0, false},
        // Second: more than a second behind the leader.
        {2, 900.0f, 1000.0f, 1010.0f, 256908, 1, 3, true},
        {2, 990.0f, 1000.0f, 1100.0f, 256909, 1, 3, true},
        {8, 900.0f, 1000.0f, 0.0f, 256908, 7, 8, true},
    };
    for (const Case& k : cases)
    {
        // Each row needs a fresh world, because positions and queued messages from the row before
        // would change the result.
        TearDown();
        SetUp();
        mask = 0;
        const int32_t p = k.localPosition;
        int32_t slot = 1;
        for (int32_t pos = 1; pos <= 8; ++pos)
        {
            if (pos == p)
                Racer(0, p, k.localDistance, false, true);
            else if (pos == p - 1)
                Racer(slot++, pos, k.aheadDistance);
            else if (pos == p + 1)
                Racer(slot++, pos, k.behindDistance);
            else if (pos < p)
                Racer(slot++, pos, 10.0f * float(pos));
            else if (p == 1 && pos > 2)
                break;
        }
        const int64_t s = Est(k.localDistance);
        r().PostRaceGapMessage(s);
        ASSERT_EQ(hud().Count(), k.posted ? 1u : 0u) << p << " " << k.behindDistance;
        if (!k.posted)
            continue;
        const UIMessage* m = Last(hud());
        EXPECT_EQ(m->definitionId, k.message) << p;
        EXPECT_EQ(m->senderHash, StringCrc32("HudMessage"));
        // A missing neighbour's time reaches the text as INT64_MIN, so the expected string
        // contains that number.
        const std::u16string timeAhead = T3(p < 8 ? Est(k.behindDistance) - s : INT64_MIN);
        const std::u16string timeBehind = T3(p >= 2 ? s - Est(k.aheadDistance) : INT64_MIN);
        EXPECT_EQ(FeedbackTestMessages::TextOf(*m),
                  timeAhead + u"/" + timeBehind + u"/" + I13(k.racerAhead) + u"/" + I13(k.racerBehind))
            << p;
    }
}

// The local player sits in slot 3 and the other racer in slot 5, so a position or a slot number
// used by mistake could not pass as the other.
TEST_F(RaceMessagesTest, GapMessagesOnlineNameTheRacersOrTheLocalPlayer)
{
    Hud().online = true;
    Racer(3, 1, 1000.0f, false, true);
    Racer(5, 2, 1200.0f);
    // The racer behind has 200 m more to go, about 2.8 s, which is enough to post although nobody
    // is ahead.
    r().PostRaceGapMessage(Est(1000.0f));
    ASSERT_EQ(hud().Count(), 1u);
    const UIMessage* m = Last(hud());
    EXPECT_EQ(m->definitionId, 256893u) << "no one ahead: the close message";
    EXPECT_EQ(LastText(hud()), T3(Est(1200.0f) - Est(1000.0f)) + u"/" + T3(INT64_MIN) + u"/R3/R5")
        << "the local player for the missing side, the names without marks";
    hud().Clear();
    r().competitorInfo[3].position = 2;
    r().competitorInfo[5].position = 1;
    // The passed time is set to the leader's estimate plus two seconds, so the gap comes out as
    // exactly 2000000 and selects the other online message.
    r().PostRaceGapMessage(Est(1200.0f) + 2000000);
    ASSERT_EQ(hud().Count(), 1u);
    EXPECT_EQ(Last(hud())->definitionId, 256426u);
    EXPECT_EQ(LastText(hud()), T3(INT64_MIN) + u"/" + T3(2000000) + u"/R5/R3");
    // The same call that posted before now has to leave the count unchanged.
    FillQueue(hud());
    const uint32_t before = hud().Count();
    r().PostRaceGapMessage(Est(1200.0f) + 2000000);
    EXPECT_EQ(hud().Count(), before) << "a full queue takes no gap message";
}

// The leader is remembered even while racing alone, so the arrival of a second racer is not taken
// for a change.
TEST_F(RaceMessagesTest, TheLeaderIsAnnouncedOnAChangeWithMoreThanOneRacer)
{
    UIMessageQueue& online = this->online();
    Racer(0, 1, 100.0f, false, true);
    r().AnnounceRaceLeader();
    EXPECT_EQ(online.Count(), 0u) << "a race of one";
    EXPECT_EQ(r().lastRaceLeader, 0) << "remembered all the same";
    Racer(4, 2, 200.0f);
    r().AnnounceRaceLeader();
    EXPECT_EQ(online.Count(), 0u) << "no change";
    // Swapping the positions makes slot 4 the leader and gives one message; repeating the call
    // adds none.
    r().competitorInfo[0].position = 2;
    r().competitorInfo[4].position = 1;
    r().AnnounceRaceLeader();
    ASSERT_EQ(online.Count(), 1u);
    EXPECT_EQ(Last(online)->definitionId, 618548u);
    EXPECT_EQ(LastText(online), Tag(u"R4") + u"{player}") << "the leader, marked; no second player";
    r().AnnounceRaceLeader();
    EXPECT_EQ(online.Count(), 1u);
}

// The units move the limit: at 1500 m the message appears with miles but not with metric units.
// 1609.344 m still counts as near and 1610 m does not.
TEST_F(RaceMessagesTest, TheLeaderNearTheFinishOnce)
{
    struct Case
    {
        bool metric;
        float distance;
        uint32_t message;
    };
    for (const Case k : {Case{true, 1500.0f, 0}, Case{false, 1500.0f, 649203}, Case{true, 1000.0f, 256887},
                         Case{false, 1609.344f, 649203}, Case{false, 1610.0f, 0}})
    {
        // The world is rebuilt for each row because the shown flag would otherwise silence the
        // rows after the first post.
        TearDown();
        SetUp();
        mask = 0;
        Racer(0, 2, 3000.0f, false, true);
        Racer(6, 1, k.distance);
        module->competitors.records[6].name[0] = u'Z';
        module->unitsMetric = k.metric ? 1 : 0;
        r().AnnounceBustsAndNearFinish();
        // The second call must not add a message, since the first has set leaderNearFinishShown.
        r().AnnounceBustsAndNearFinish();
        ASSERT_EQ(hud().Count(), k.message != 0 ? 1u : 0u) << k.distance << " " << k.metric;
        if (k.message == 0)
            continue;
        EXPECT_EQ(Last(hud())->definitionId, k.message);
        EXPECT_EQ(LastText(hud()), u"near Z6");
        EXPECT_EQ(r().leaderNearFinishShown, 1);
    }
    // The local leader is never warned about.
    hud().Clear();
    // The flag is cleared so that only the local leader rule can keep the queue empty at 10 m to
    // go.
    r().leaderNearFinishShown = 0;
    r().competitorInfo[6].position = 3;
    r().competitorInfo[0].position = 1;
    module->raceTracker.distanceToTarget[0] = 10.0f;
    r().AnnounceBustsAndNearFinish();
    EXPECT_EQ(hud().Count(), 0u);
}

// Each pair holds the victim first and then the aggressor. The cop in slot 3 catching slot 2 gives
// 649195, and the racer in slot 5 taking out that cop gives 649197.
TEST_F(RaceMessagesTest, BustsAndTakedownsOfOtherPlayers)
{
    Racer(0, 1, 100.0f, false, true);
    Racer(2, 2, 200.0f);
    Racer(3, 0, 300.0f, true);
    Racer(5, 3, 300.0f);
    module->competitors.records[2].name[0] = u'V';
    module->competitors.records[3].name[0] = u'A';
    BustingManager& b = *module->modes.bustingManager;
    b.frameBusts.Append({2, 3});
    b.frameBusts.Append({3, 5});
    // Slot 0 is the local player, so this pair is left out of the HUD.
    b.frameBusts.Append({0, 3});
    r().AnnounceBustsAndNearFinish();
    EXPECT_EQ(Ids(hud()), (std::vector<uint32_t>{649195, 649197})) << "none that names the local player";
    EXPECT_EQ(hud().At(0)->senderHash, StringCrc32("OnlineMessages"));
    EXPECT_EQ(feedback->Texts("Hud"), (std::vector<std::u16string>{u"A3>V2", u"R5>A3"}));
}

// Starts with two of each side and uses elimination to move the counts down and up.
TEST_F(RaceMessagesTest, TheLastCopStandingIsToldOnEachChangeToOne)
{
    Racer(0, 1, 100.0f, false, true);
    Racer(1, 2, 200.0f);
    Racer(4, 0, 0.0f, true);
    Racer(5, 0, 0.0f, true);
    PlayerStatusManager& s = *module->modes.playerStatusManager;
    r().AnnounceLastStanding();
    EXPECT_TRUE(Ids(hud()).empty());
    EXPECT_EQ(r().previousCopCount, 2);
    EXPECT_EQ(r().previousRacerCount, 2);
    s.SetEliminated(5, true);
    r().AnnounceLastStanding();
    // The second call sees one cop again, but the stored count is already 1, so only one message
    // is expected.
    r().AnnounceLastStanding();
    ASSERT_EQ(Ids(hud()), (std::vector<uint32_t>{618552}));
    EXPECT_EQ(LastText(hud()), u"{player_1}R4") << "the last cop by name, without marks";
    // The count has to rise to two and be stored before a new fall to one is told again.
    s.SetEliminated(5, false);
    r().AnnounceLastStanding();
    s.SetEliminated(5, true);
    r().AnnounceLastStanding();
    EXPECT_EQ(Ids(hud()), (std::vector<uint32_t>{618552, 618552})) << "told again after rising";
    // The racers: the local racer left alone.
    s.SetEliminated(1, true);
    r().AnnounceLastStanding();
    EXPECT_EQ(Ids(hud()).back(), 649199u);
    EXPECT_EQ(LastText(hud()), u"alone {player}") << "no parameter";
    // A full queue: nothing, and the counts are not stored.
    s.SetEliminated(1, false);
    FillQueue(hud());
    r().AnnounceLastStanding();
    EXPECT_EQ(r().previousRacerCount, 1);
}

// One call reports both sides, cops first: the local cop gets the message without a name and the
// remaining racer is named.
TEST_F(RaceMessagesTest, TheLocalCopLeftAloneAndAnotherRacerLeft)
{
    Racer(2, 0, 0.0f, true, true);
    Racer(3, 1, 100.0f);
    Racer(6, 2, 100.0f);
    module->modes.playerStatusManager->SetEliminated(6, true);
    r().AnnounceLastStanding();
    EXPECT_EQ(Ids(hud()), (std::vector<uint32_t>{649201, 618551}));
    EXPECT_EQ(feedback->Texts("Hud"), (std::vector<std::u16string>{u"alone {player}", u"{player_1}R3"}));
}

// Both slot 3 and the local car are in danger, but only slot 3 causes a message, so exactly one
// old message is dropped.
TEST_F(RaceMessagesTest, InDangerDropsTheOldestWhenFull)
{
    Racer(0, 1, 100.0f, false, true);
    Racer(3, 2, 100.0f);
    Racer(4, 3, 100.0f);
    // Full damage: the car's bust-or-wreck warning level is 1.
    raceCars->cars[3].damageLevel.x = 1.0f;
    raceCars->cars[0].damageLevel.x = 1.0f;
    FillQueue(hud());
    ASSERT_EQ(hud().Count(), 7u);
    const int32_t second = hud().At(1)->handle;
    r().AnnounceInDanger();
    EXPECT_EQ(hud().At(0)->handle, second) << "the oldest made room";
    EXPECT_EQ(hud().Count(), 7u);
    EXPECT_EQ(Last(hud())->definitionId, 618555u);
    EXPECT_EQ(LastText(hud()), u"{player_1}R3");
    // A second call with the same damage must neither add a message nor push another one out.
    r().AnnounceInDanger();
    EXPECT_EQ(Ids(hud()), (std::vector<uint32_t>{1, 1, 1, 1, 1, 1, 618555})) << "once while the warning lasts";
    EXPECT_EQ(r().inDanger[0], 1) << "the local flag is kept, never told";
    // Repairing the car clears the flag, which allows a new warning later.
    raceCars->cars[3].damageLevel.x = 0.0f;
    r().AnnounceInDanger();
    EXPECT_EQ(r().inDanger[3], 0);
}

// Goes through the kinds and sub-kinds, including pairs that have no message. The first row uses
// sub-kind 3 to show that kind 0 ignores it.
TEST_F(RaceMessagesTest, DamageMessagesByKindAndSubKind)
{
    Racer(0, 1, 100.0f, false, true);
    Hud().damagePresent = true;
    Hud().damageMagnitude = 1.0f;
    r().UpdateDamageMessages();
    EXPECT_EQ(damage().Count(), 0u) << "without a physics body nothing is read";
    Hud().physical[0] = true;
    struct Row
    {
        uint32_t kind, subKind;
        uint32_t message;
    };
    const Row rows[] = {{0, 3, 675217}, {1, 0, 675218}, {2, 0, 675219}, {3, 0, 675215}, {4, 0, 675212},
                        {4, 1, 675211}, {4, 2, 675212}, {4, 3, 675213}, {4, 4, 675214}, {4, 5, 675215},
                        {4, 6, 0},      {5, 0, 0},      {8, 0, 0},      {9, 0, 0}};
    // With the clock stopped the timers do not tick, so each new one can be read at its full two
    // seconds.
    system->GetSimClock()->running = 0;
    for (const Row& row : rows)
    {
        // Queue and counts are cleared together. Leaving the counts would reach the six-message
        // limit partway through the rows.
        damage().Clear();
        r().damageMessageCount = r().damageTimerCount = 0;
        Hud().damageKind = row.kind;
        Hud().damageSubKind = row.subKind;
        r().UpdateDamageMessages();
        ASSERT_EQ(damage().Count(), row.message != 0 ? 1u : 0u) << row.kind << " " << row.subKind;
        if (row.message == 0)
            continue;
        EXPECT_EQ(Last(damage())->definitionId, row.message) << row.kind << " " << row.subKind;
        EXPECT_EQ(Last(damage())->senderHash, StringCrc32("Damage"));
        EXPECT_EQ(LastText(damage()), U(std::to_string(row.message))) << "no string: the id";
        EXPECT_EQ(r().damageTimers[0].count, 2000000);
    }
    damage().Clear();
    r().damageMessageCount = r().damageTimerCount = 0;
    Hud().damageKind = 0;
    Hud().damageMagnitude = 0.99f;
    r().UpdateDamageMessages();
    EXPECT_EQ(damage().Count(), 0u) << "below 1.0";
}

// Steps the clock by 0.1 s per call, so a message expires on the twentieth call, counting the one
// that posted it.
TEST_F(RaceMessagesTest, AtMostSixDamageMessagesEachForTwoSeconds)
{
    Racer(0, 1, 100.0f, false, true);
    Hud().physical[0] = true;
    Hud().damagePresent = true;
    Hud().damageMagnitude = 3.0f;
    GameClock& clock = *system->GetSimClock();
    clock.step = 0.1f;
    clock.scale = 1.0f;
    clock.running = 1;
    // Every call posts until six are held; the seventh hit is dropped while all six are still
    // showing.
    for (int i = 0; i < 7; ++i)
        r().UpdateDamageMessages();
    EXPECT_EQ(damage().Count(), 6u) << "seven hits in 0.7 s leave six";
    EXPECT_EQ(r().damageMessageCount, 6u);
    // Remembered to check that the handles move down with the timers: after one removal the third
    // must be at index 1.
    const int32_t third = r().damageMessages[2];
    Hud().damagePresent = false;
    // The first was posted 0.7 s ago; at 2.0 s it goes and the others move down.
    for (int i = 0; i < 12; ++i)
        r().UpdateDamageMessages();
    EXPECT_EQ(damage().Count(), 6u);
    r().UpdateDamageMessages();
    EXPECT_EQ(damage().Count(), 5u);
    EXPECT_EQ(r().damageMessages[1], third);
    EXPECT_EQ(r().damageTimerCount, 5u);
    EXPECT_FALSE(damage().ContainsMessage(r().damageMessages[5]) && r().damageMessageCount > 5);
    // The remaining five run out one call apart, so the last is gone after five more calls and the
    // sixth changes nothing.
    for (int i = 0; i < 6; ++i)
        r().UpdateDamageMessages();
    EXPECT_EQ(damage().Count(), 0u);
    EXPECT_EQ(r().damageMessageCount, 0u);
    // A full queue takes none.
    FillQueue(damage());
    Hud().damagePresent = true;
    r().UpdateDamageMessages();
    EXPECT_EQ(r().damageMessageCount, 0u);
}

// The hold hides the HUD and secondary queues but leaves the online queue showing. Hiding must not
// remove messages: the same one is displayed again when the sequence ends.
TEST_F(RaceMessagesTest, QueueHoldsHideTheHudWhileASequenceRuns)
{
    UIMessageQueue& secondary = feedback->Queue("SecondaryQueue");
    int32_t h = 0;
    hud().PushMessage(h, 1, "x", nullptr, 0, nullptr);
    r().UpdateQueueHolds();
    EXPECT_EQ(hud().hidden, 0);
    EXPECT_EQ(hud().GetDisplayPhase(), 2u);
    Hud().sequenceActive = true;
    r().UpdateQueueHolds();
    EXPECT_EQ(hud().hidden, 1);
    EXPECT_EQ(secondary.hidden, 1);
    EXPECT_EQ(online().hidden, 0);
    EXPECT_EQ(hud().GetDisplayPhase(), 0u) << "a hidden queue shows nothing";
    EXPECT_EQ(hud().Count(), 1u) << "and keeps its message";
    EXPECT_EQ(hud().suspended, 0) << "the hold is not the exclusivity's flag";
    EXPECT_EQ(r().queueHold, 1);
    Hud().sequenceActive = false;
    r().UpdateQueueHolds();
    EXPECT_EQ(hud().hidden, 0);
    EXPECT_EQ(secondary.hidden, 0);
    EXPECT_EQ(hud().GetDisplayPhase(), 2u);
    EXPECT_EQ(r().queueHold, 0);
}

// The leader has 900 m to go, within the near-finish limit of either unit, so an empty HUD queue
// after the first Update shows that this step did not run.
TEST_F(RaceMessagesTest, TheFrameRunsTheOnlineStepsOnlyWithOnlineMessagesOn)
{
    Racer(0, 2, 3000.0f, false, true);
    Racer(5, 1, 900.0f);
    modes().SetMode(1);
    Hud().online = true;
    r().Update();
    EXPECT_EQ(hud().Count(), 0u);
    r().EnableOnlineMessages(true);
    // The positions are written again before the second Update so that slot 5 is the leader it has
    // to announce.
    r().competitorInfo[0].position = 2;
    r().competitorInfo[5].position = 1;
    r().Update();
    EXPECT_EQ(r().lastRaceLeader, 5) << "the records keep their places until the next refresh";
    EXPECT_EQ(online().Count(), 1u);
    // The stored racer count shows that the last-standing step ran too, although two racers give
    // it nothing to post.
    EXPECT_EQ(r().previousRacerCount, 2);
}
} // namespace race_messages_test
