/*
 * Sets up a small game world, lets the challenge results update, and reads back the order,
 * positions, times, medals, bounties and speedwall display. Results are a snapshot taken by
 * Update, so a test that changes a split, a distance or a car calls Update again before it looks.
 * The speedwall goes in steps: a fetch notes the wanted id, the next Update sends the query, and
 * only then is one pending for Answer to fill. Times are in microseconds, while the service's
 * timems and myTime are in milliseconds. The last groups cover the Lua functions, the road times'
 * default links and the medals.
 */
#include "gamelogic/modes/challenge_results.h"

#include <cstdio>
#include <string>
#include <vector>

#include <lua.hpp>

#include "gamelogic/challenge_test_support.h"
#include "gamelogic/modes/mode_test_data.h"
#include "gamelogic/modes/mode_test_world.h"
#include "flow/script/script_host.h"
#include "flow/script/script_host_test_support.h"
#include "network/network_request_pool.h"
#include "player/save/json_document.h"
#include "player/save/python_test_support.h"
#include "network/online_state_seam.h"

namespace
{
using mode_test::GameLogicWorld;
using mode_test::Session;
using KoMathVPU::Vector4;
// Must stay equal to ChallengeResults::kNoTime, since the getters' results are compared with it
// and Racer uses it for "no final time yet".
constexpr int64_t kNoTime = INT64_MIN;

// The profile's result of an event (a challenge is one): successful, with that time.
void StoreBestTime(GameLogicModule& module, int32_t eventId, int64_t time)
{
    // The key selects the event's row and the two updates overwrite its columns. The signed time
    // goes through the query's unsigned value and is read back as the same 64 bits.
    ProfileQuery query("events");
    query.AddKey("event_id", kProfileInt32, uint32_t(eventId));
    query.AddUpdate("success", kProfileBool, 1, kProfileSet);
    query.AddUpdate("time", kProfileInt64, uint64_t(time), kProfileSet);
    // A failed ASSERT leaves only this helper, so the calling test would run on and fail later at
    // the missing best time.
    ASSERT_TRUE(module.saveGame.profile.RunUpdate(query));
}

// The answer as Python's json module writes it from the literal.
std::string PythonJson(const std::string& literal)
{
    return python_test::RunPython("import json, sys\nsys.stdout.write(json.dumps(" + literal + "))\n", "speedwall_answer.py");
}

// Fixture for the results of one running challenge. The helpers are public because the comparison
// rows are plain functions that take the fixture by reference and so have no access to protected
// members.
class ChallengeResultsTest : public GameLogicWorld
{
public:
    // The comparison rows arrange the world from lambdas.
    using GameLogicWorld::AddCompetitor;
    using GameLogicWorld::SetCar;

protected:
    // The base goes first because it makes the module that everything after it touches. The login
    // matters for the speedwall: without a session the query ends in state 3 instead of being
    // sent.
    void SetUp() override
    {
        GameLogicWorld::SetUp();
        m_session = std::make_unique<ScopedSessionState>();
        m_session->LogIn();
        results().Init(module.get());
        // A challenge of two parts: the root and one timed part under it.
        ActiveChallenge& ch = module->challenges.challenge;
        // Part 0 is the root and part 1 its timed child. That fixes the indices Racer writes: the
        // race time is part time 0 and the final time is split 1, the split of the last timed
        // part.
        ch.parts.assign(2, ActiveChallenge::Part{});
        ch.parts[0].firstChild = 1;
        ch.parts[1].parent = 0;
        ch.partFlags = {0, ActiveChallenge::kTimed};
        module->challenges.active = &ch;
    }
    // Undoes SetUp in reverse, as Shutdown still needs the module the base owns. The comparison
    // test also calls this pair by hand between rows, so SetUp must work again on the same object
    // afterwards.
    void TearDown() override
    {
        results().Shutdown();
        m_session.reset();
        GameLogicWorld::TearDown();
    }

public:
    ChallengeResults& results() { return challengeMode().results; }
    PlayerStatusManager& status() { return *module->modes.playerStatusManager; }

    // A competitor with progress: its race time and, when set, its final time.
    Competitor& Racer(int32_t slot, bool cop, int64_t raceTime, int64_t finalTime = kNoTime,
                      ECompetitorType type = kCompetitorAI)
    {
        // The car index is the slot itself, so Place(slot, ...) moves this competitor's car.
        Competitor& c = AddCompetitor(slot, type, cop, -1, slot);
        // Gives the competitor progress data for the challenge, so it has to come before the times
        // are written. A competitor made with AddCompetitor alone has none and sorts behind one
        // that does. EXPECT is used because ASSERT cannot return from a function with a result.
        EXPECT_TRUE(c.participant.SetUp(module->challenges.challenge));
        c.participant.PartTimes()[0] = raceTime;
        // Left at kNoTime the racer counts as still racing. Any other value makes it finished, and
        // a finished racer comes before one without a final time.
        c.participant.SplitTimes()[1] = finalTime;
        return c;
    }
    // The car at the position facing the direction.
    void Place(int32_t car, const Vector4& position, const Vector4& facing)
    {
        SetCar(car, 0.0f, position);
        // Row 2 of the world matrix is the car's forward axis, the one the comparison of close
        // cars goes by. It is set after SetCar, so the facing given here is the one that stays.
        raceCars->cars[car].worldMatrix.rows[2] = facing;
    }
    std::vector<uint32_t> Order()
    {
        // Reads the first resultCount slots only, as the array has a fixed size of eight whatever
        // the number of participants.
        std::vector<uint32_t> out;
        for (uint32_t i = 0; i < results().resultCount; ++i)
            out.push_back(results().results[i].competitor);
        return out;
    }
    // Answers the pending speedwall query with the text.
    void Answer(const std::string& text)
    {
        // A query is pending only after an Update has sent it; a fetch alone is not enough.
        ASSERT_NE(module->webService.GetPending(), nullptr);
        ASSERT_TRUE(module->webService.Answer(text.c_str(), uint32_t(text.size())));
    }
    // Fetches the speedwall of challenge 12 and answers it with the JSON of the Python literal.
    void FetchAnswered(const std::string& literal)
    {
        // The mask has one bit for each competitor slot, so 0xFF lets all eight take part. The
        // launch settings get the same id before the fetch, so the request and the running
        // challenge agree.
        RunChallenge(12, 0xFF);
        challengeMode().GetLaunchSettings()->challengeId = 12;
        results().FetchSpeedwallResults();
        results().Update();
        const std::string json = PythonJson(literal);
        ASSERT_FALSE(json.empty()) << "python3 must be installed (scripts/deps)";
        Answer(json);
        ASSERT_TRUE(results().IsSpeedwallReady());
    }

    // Held by pointer so that SetUp can create it after the world and TearDown can end it before
    // the world goes.
    std::unique_ptr<ScopedSessionState> m_session;
};

TEST_F(ChallengeResultsTest, InitSetsPrioritiesDistancesAndEmptyLists)
{
    // SetUp has already called Init once. These values are planted so that the second call has
    // something to clear and the zeros below prove it.
    results().displayCount = 2;
    results().resultCount = 3;
    results().copPositionBounty[1] = 5;
    results().Init(module.get());
    for (uint32_t c = 0; c < 8; ++c)
    {
        EXPECT_EQ(results().cutscenePriority[c], c);
        EXPECT_EQ(results().lastDistance[c], 3.4028235e38f);
        EXPECT_EQ(results().copPositionBounty[c], 0);
        EXPECT_EQ(results().racerPositionBounty[c], 0);
    }
    EXPECT_EQ(results().displayCount, 0u);
    EXPECT_EQ(results().resultCount, 0u);
    EXPECT_EQ(results().challengeManager, &module->challenges);
    EXPECT_EQ(results().speedwallQuery.state, 5u) << "idle";
}

TEST_F(ChallengeResultsTest, ActivationTakesGridPrioritiesAndForgetsTheRequest)
{
    // Slot 2 is the only active competitor, so it takes its priority from the starting grid while
    // an empty slot gets kNoPriority. The request, the display and the tracked distance are filled
    // beforehand to show that activation resets them for the new run.
    Competitor& a = AddCompetitor(2, kCompetitorAI, false, -1);
    a.grid = 5;
    results().requestedChallengeId = 9;
    results().displayCount = 3;
    results().lastDistance[2] = 40.0f;
    results().OnActivate();
    EXPECT_EQ(results().cutscenePriority[2], uint32_t(module->competitors.GetStartingGridIndex(2)));
    EXPECT_EQ(results().cutscenePriority[0], 0xFFFFFFFFu) << "inactive";
    EXPECT_EQ(results().lastDistance[2], 3.4028235e38f);
    EXPECT_EQ(results().requestedChallengeId, 0u);
    EXPECT_EQ(results().displayCount, 0u);
}

TEST_F(ChallengeResultsTest, NoParticipantsGiveNoEntries)
{
    RunChallenge(12, 0);
    results().Update();
    EXPECT_EQ(results().resultCount, 0u);
    // Runs from -1 to 8 to cover both sides of the valid 0 to 7. A competitor without an entry
    // reads as position -1, time 0 and medal 0; t starts at 7 to show that the 0 is really
    // written.
    for (int32_t c = -1; c < 9; ++c)
    {
        EXPECT_EQ(results().GetFinishPosition(c), -1);
        uint64_t t = 7;
        results().GetRaceTime(t, c);
        EXPECT_EQ(t, 0u);
        EXPECT_EQ(results().GetMedal(c), 0);
    }
}

// Each row: two competitors set up one way, and which of them comes first. Slot 0 is put first in
// the list, so a row where 1 wins shows the comparison moving it.
TEST_F(ChallengeResultsTest, ComparisonRowsThroughTheSort)
{
    // The arrange member is a plain function pointer, which only a lambda without captures
    // converts to. Everything a row needs must therefore come through the fixture argument.
    struct Row
    {
        const char* what;
        void (*arrange)(ChallengeResultsTest&);
        uint32_t first;
    };
    // The rows follow the rank of the criteria. A row keeps the stronger ones equal and may set a
    // weaker one against the expected winner: the cop in the second row has race time 10 against
    // the racer's 90 and still comes second.
    const Row rows[] = {
        {"progress data first",
         [](ChallengeResultsTest& t) {
             t.AddCompetitor(0, kCompetitorAI, false, -1);
             t.Racer(1, false, 50);
         },
         1},
        {"racers before cops",
         [](ChallengeResultsTest& t) {
             t.Racer(0, true, 10);
             t.Racer(1, false, 90);
         },
         1},
        {"cops by the larger status value",
         [](ChallengeResultsTest& t) {
             t.Racer(0, true, 10);
             t.Racer(1, true, 10);
             t.status().status[0].bounty = 3;
             t.status().status[1].bounty = 8;
         },
         1},
        {"a racer still in the race before an eliminated one",
         [](ChallengeResultsTest& t) {
             // Slot 0 has both a final time and the smaller race time, yet loses, so elimination
             // outranks both.
             t.Racer(0, false, 10, 10);
             t.Racer(1, false, 90);
             t.status().SetEliminated(0, true);
         },
         1},
        {"two eliminated racers by the smaller distance",
         [](ChallengeResultsTest& t) {
             t.Racer(0, false, 10);
             t.Racer(1, false, 10);
             t.status().SetEliminated(0, true);
             t.status().SetEliminated(1, true);
             t.results().lastDistance[0] = 300.0f;
             t.results().lastDistance[1] = 200.0f;
         },
         1},
        {"a final time before none",
         [](ChallengeResultsTest& t) {
             t.Racer(0, false, 10);
             t.Racer(1, false, 90, 90);
         },
         1},
        {"two final times by the smaller race time",
         [](ChallengeResultsTest& t) {
             t.Racer(0, false, 91, 91);
             t.Racer(1, false, 90, 90);
         },
         1},
        {"no car: the smaller distance",
         [](ChallengeResultsTest& t) {
             // Without cars there are no positions or facings to compare, so the tracked distance
             // decides: 400 comes before 500.
             t.Racer(0, false, 10).car = -1;
             t.Racer(1, false, 10).car = -1;
             t.results().lastDistance[0] = 500.0f;
             t.results().lastDistance[1] = 400.0f;
         },
         1},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        // Each row gets a fresh world, so eliminations, bounties and distances do not leak into
        // the next. RunChallenge comes before the arranging, since Racer sets its progress up from
        // the challenge. The framework's own TearDown then ends the last row's world.
        TearDown();
        SetUp();
        RunChallenge(12, 0x3);
        row.arrange(*this);
        results().Update();
        ASSERT_EQ(results().resultCount, 2u);
        EXPECT_EQ(results().results[0].competitor, row.first);
    }
}

// Two racers without a final time, facing +z: at 50 apart the one ahead along its own facing is
// first, whatever the distances say; at 150 apart the smaller distance wins.
TEST_F(ChallengeResultsTest, CloseCarsGoByFacingFarCarsByDistance)
{
    RunChallenge(12, 0x3);
    // Neither racer has a final time and their race times are equal, which leaves only facing and
    // distance to separate them.
    Racer(0, false, 10);
    Racer(1, false, 10);
    results().lastDistance[0] = 100.0f; // nearer the finish
    results().lastDistance[1] = 900.0f;
    const Vector4 facing{0.0f, 0.0f, 1.0f, 0.0f};
    // The cars are 57 - 7 = 50 apart, under kProximityDistance (100). Car 1 lies 50 further along
    // the shared facing, so it leads although its distance is 900 against 100. At z = 157 the gap
    // is 150 and the distances count again.
    Place(0, {3.0f, 0.0f, 7.0f, 1.0f}, facing);
    Place(1, {3.0f, 0.0f, 57.0f, 1.0f}, facing);
    results().Update();
    EXPECT_EQ(Order(), (std::vector<uint32_t>{1, 0})) << "50 apart: car 1 is ahead of car 0";

    Place(1, {3.0f, 0.0f, 157.0f, 1.0f}, facing);
    results().Update();
    EXPECT_EQ(Order(), (std::vector<uint32_t>{0, 1})) << "150 apart: the smaller distance";

    // Both AI drivers know their route distance: the distance decides however close.
    Place(1, {3.0f, 0.0f, 57.0f, 1.0f}, facing);
    // Stands in for the AI module's answer. When both drivers know their distance the proximity
    // rule is skipped, so 100 beats 900 even at 50 apart; with only one knowing, facing decides
    // again.
    results().routeDistanceKnown = [](int32_t, const void*) { return true; };
    results().Update();
    EXPECT_EQ(Order(), (std::vector<uint32_t>{0, 1}));
    results().routeDistanceKnown = [](int32_t c, const void*) { return c == 0; };
    results().Update();
    EXPECT_EQ(Order(), (std::vector<uint32_t>{1, 0})) << "one driver knowing is not enough";
}

// Two finished racers: offline the race times order them; in an online game their final splits
// do, which are the times then, as every machine holds the same splits from the team's decider.
TEST_F(ChallengeResultsTest, OnlineTheFinalSplitsOrderFinishedRacersAndAreTheirTimes)
{
    RunChallenge(12, 0x7);
    // Race time and final split differ on purpose, so the results show which of the two was used.
    // Offline it is the race time: 5100000 beats 5166460.
    Racer(0, false, 5166460, 5149794, kCompetitorLocalPlayer);
    Racer(1, false, 5100000, 5100000, kCompetitorRemotePlayer);
    Racer(2, false, 5000000); // still racing
    results().Update();
    EXPECT_EQ(Order(), (std::vector<uint32_t>{1, 0, 2})) << "offline: the race times";
    uint64_t t = 0;
    results().GetRaceTime(t, 0);
    EXPECT_EQ(t, 5166460u);

    OnlineStateSeam::Game(*network).hasCurrentGame = 1;
    // The two measures now disagree. By race time racer 0 would lead (5166460 against 5199792), by
    // split racer 1 does (5116462 against 5149794). The unchanged order after Update therefore
    // shows that the splits decide online.
    module->competitors.records[1].participant.PartTimes()[0] = 5199792;
    module->competitors.records[1].participant.SplitTimes()[1] = 5116462;
    results().Update();
    EXPECT_EQ(Order(), (std::vector<uint32_t>{1, 0, 2})) << "online: the splits, whatever the race times";
    // Racer 2 has no final split, so even online its running race time is reported.
    const uint64_t expected[3] = {5149794, 5116462, 5000000};
    for (int32_t c = 0; c < 3; ++c)
    {
        results().GetRaceTime(t, c);
        EXPECT_EQ(t, expected[c]) << c << ": a finished racer's split, else its race time";
    }
    OnlineStateSeam::Game(*network).hasCurrentGame = 0;
    results().Update();
    EXPECT_EQ(Order(), (std::vector<uint32_t>{0, 1, 2})) << "offline again: the race times (5166460 < 5199792)";
}

TEST_F(ChallengeResultsTest, PositionsRestartForCopsAndEliminatedRacersGoLast)
{
    RunChallenge(12, 0x1F);
    Racer(0, true, 10);
    Racer(1, false, 300, 300);
    Racer(2, true, 10);
    Racer(3, false, 200, 200);
    // Racer 4 has the fastest time (100) but is eliminated below, so it drops behind 200 and 300
    // to position 3. Counting then starts again for the cops, where bounty 9 puts competitor 2
    // ahead of competitor 0.
    Racer(4, false, 100, 100);
    status().SetEliminated(4, true);
    status().status[2].bounty = 9;
    results().Update();
    EXPECT_EQ(Order(), (std::vector<uint32_t>{3, 1, 4, 2, 0}));
    EXPECT_EQ(results().GetFinishPosition(3), 1);
    EXPECT_EQ(results().GetFinishPosition(1), 2);
    EXPECT_EQ(results().GetFinishPosition(4), 3);
    EXPECT_EQ(results().GetFinishPosition(2), 1) << "the best cop is 1 too";
    EXPECT_EQ(results().GetFinishPosition(0), 2);
    uint64_t t = 0;
    results().GetRaceTime(t, 1);
    EXPECT_EQ(t, 300u);
}

TEST_F(ChallengeResultsTest, EntriesTakeTheTrackedDistanceAndKeepTheLastOne)
{
    RunChallenge(12, 0x1);
    Racer(0, false, 10);
    // The tracker's remaining distances are read only in the kDone state. The last known distance
    // stays in the entry when the tracker has nothing to give, so a racer's place by distance does
    // not jump during a gap; Init and OnActivate set it back to unknown.
    module->raceDistances.State = RoadRouteBase::kDone;
    module->raceDistances.remaining[0] = 321.5f;
    results().Update();
    EXPECT_EQ(results().results[0].distance, 321.5f);
    module->raceDistances.remaining[0] = RaceDistanceTracker::kUnknown;
    results().Update();
    EXPECT_EQ(results().results[0].distance, 321.5f) << "an unknown distance keeps the last one";
    module->raceDistances.State = RoadRouteBase::kRunningLegs;
    module->raceDistances.remaining[0] = 5.0f;
    results().Update();
    EXPECT_EQ(results().results[0].distance, 321.5f) << "a stopped tracker is not read";
}

TEST_F(ChallengeResultsTest, SuccessTimePenaltiesAndTheTarget)
{
    RunChallenge(12, 0x3);
    Competitor& a = Racer(0, false, 10, kNoTime, kCompetitorLocalPlayer);
    Racer(1, true, 10);
    a.timePenalties = 4000000;
    EXPECT_FALSE(results().IsSuccessful(0)) << "taking part without the flag";
    a.challengeSuccess = 1;
    EXPECT_TRUE(results().IsSuccessful(0));
    // Slot 5 is outside the mask 0x3. Success is the answer for a competitor the challenge does
    // not concern; a participant has to earn it through challengeSuccess.
    EXPECT_TRUE(results().IsSuccessful(5)) << "not taking part";
    int64_t penalties = 0;
    results().GetTimePenalties(penalties, 0);
    EXPECT_EQ(penalties, 4000000);
    results().GetTimePenalties(penalties, 5);
    EXPECT_EQ(penalties, 0);
    EXPECT_EQ(results().GetTargetCompetitor(), 1);
    // The target must be on the other side from the local competitor. With slot 1 turned into a
    // racer both are on the same side and nobody is left to target.
    module->competitors.records[1].isCop = 0;
    EXPECT_EQ(results().GetTargetCompetitor(), -1);
    module->challenges.active = nullptr;
    EXPECT_TRUE(results().IsSuccessful(0)) << "not prepared";
}

// Pool 1234 (two participants at 617) at 50 percent is 617, truncated to 600; the second place's
// 30 percent is 370.2, truncated to 300. Three racers: pool 1851 at 60, 25 and 15 percent.
TEST_F(ChallengeResultsTest, PositionBountiesFromTheGameModeSettings)
{
    mode_test::GameModeData data;
    mode_test::GameModeData::Mode m;
    m.id = 7;
    // Ties the mode to its bounty settings: the pursuit table has to carry the same id, or no
    // bounty is paid.
    m.positionBountyId = 0xB0B;
    modes().gameModeLists[0] = data.AddList({data.AddMode(m)});
    // Each participant adds 600 + 17 = 617 to the pool. The list of percentages is chosen by how
    // many compete on the side: one racer uses {50, 30}, three use {60, 25, 15}.
    modes().pursuitManager->pursuitTable = data.AddPursuitTable(0xB0B, 600, 17, {{50, 30}, {70, 30}, {60, 25, 15}});
    RunChallengeWithRecord(12, 0x3, data.AddChallenge(7));
    AddCompetitor(0, kCompetitorAI, false, -1);
    AddCompetitor(1, kCompetitorAI, true, -1);
    EXPECT_EQ(results().PositionBounty(1, false), 600);
    EXPECT_EQ(results().PositionBounty(2, false), 300);
    EXPECT_EQ(results().PositionBounty(3, false), 0) << "past the percentages";
    EXPECT_EQ(results().PositionBounty(1, true), 600);
    results().OnActivate();
    EXPECT_EQ(results().racerPositionBounty[0], 600);
    EXPECT_EQ(results().copPositionBounty[0], 600);
    // PositionBounty(2, false) gives 300 here, but the stored table is filled only as far as the
    // side has competitors, so the second place stays 0.
    EXPECT_EQ(results().racerPositionBounty[1], 0) << "one racer: one position";

    RunChallengeWithRecord(12, 0x7, data.AddChallenge(7));
    // Slot 1 changes from cop to racer and slot 0 remains from above, which makes three racers and
    // no cop.
    AddCompetitor(1, kCompetitorAI, false, -1);
    AddCompetitor(2, kCompetitorAI, false, -1);
    results().OnActivate();
    // The pool of 1851 gives 1110.6, 462.75 and 277.65, each cut down to whole hundreds. There is
    // no fourth racer and so no fourth bounty.
    const int32_t expected[] = {1100, 400, 200, 0};
    for (uint32_t k = 0; k < 4; ++k)
        EXPECT_EQ(results().racerPositionBounty[k], expected[k]) << k;
    EXPECT_EQ(results().copPositionBounty[0], 0);

    // 3 x 333 = 999 at 10 percent is 99.9: below a hundred, nothing.
    modes().pursuitManager->pursuitTable = data.AddPursuitTable(0xB0B, 333, 0, {{100}, {100}, {10, 0, 0}});
    EXPECT_EQ(results().PositionBounty(1, false), 0);

    // Another settings id, or none loaded: nothing is paid.
    modes().pursuitManager->pursuitTable = data.AddPursuitTable(0xB0C, 600, 17, {{50}});
    EXPECT_EQ(results().PositionBounty(1, false), 0);
    modes().pursuitManager->pursuitTable = {};
    EXPECT_EQ(results().PositionBounty(1, false), 0);
}

// ---- The speedwall --------------------------------------------------------------------------------

TEST_F(ChallengeResultsTest, FetchSendsTheBestAndTheQueryInOrder)
{
    RunChallenge(12, 0x1);
    Competitor& local = AddCompetitor(0, kCompetitorLocalPlayer, true, 0);
    // Only 31 of the 40 characters are copied: with the terminator they exactly fill
    // kNameCapacity, the longest name localName can hold.
    const std::u16string longName(40, u'x');
    std::copy(longName.begin(), longName.begin() + 31, local.name);
    StoreBestTime(*module, 12, 65000000);
    challengeMode().GetLaunchSettings()->challengeId = 12;
    // Drops messages sent while the world was arranged, so that the list below holds only what the
    // fetch sends. The personal best goes out in the fetch itself, before any Update.
    ClearSent();
    results().FetchSpeedwallResults();
    ASSERT_EQ(SentIds(), std::vector<uint32_t>{9});
    EXPECT_EQ(static_cast<PersonalBestUpdateMessage*>(Sent()[0])->value, 65000000u);
    EXPECT_EQ(Sent()[0]->recipientMask, 0xFFu);
    results().Update();
    const WebServiceClient::Query& q = results().speedwallQuery;
    EXPECT_STREQ(q.component, "game_stats");
    ASSERT_EQ(q.parameterCount, 4u);
    // The order of the parameters is checked along with their values. Values are text: the id is
    // written in decimal, and is_cop is "true" because the local competitor was added as a cop.
    const char* names[] = {"action", "challenge_id", "is_cop", "speedwall_type"};
    const char* values[] = {"challenge_speedwall_times", "12", "true", ""};
    for (uint32_t i = 0; i < 4; ++i)
    {
        EXPECT_STREQ(q.parameters[i].name, names[i]);
        EXPECT_STREQ(q.parameters[i].value, values[i]);
    }
    EXPECT_EQ(q.state, 1u);
    EXPECT_EQ(results().localBestTime, 65000000);
    EXPECT_EQ(results().localName.GetLength(), 31u);
    // Not ready yet: the local best stands in.
    EXPECT_FALSE(results().IsSpeedwallReady());
    // Until an answer arrives, the profile's best acts as a speedwall of one entry at position 1.
    // The user's position stays -1, as no answered entry is marked as the user's.
    EXPECT_EQ(results().GetSpeedwallCount(), 1u);
    EXPECT_EQ(results().GetSpeedwallPosition(0), 1);
    int64_t t = 0;
    results().GetSpeedwallTime(t, 0);
    EXPECT_EQ(t, 65000000);
    EXPECT_EQ(results().GetUserSpeedwallPosition(), -1);
}

TEST_F(ChallengeResultsTest, AQueryThatCouldNotBeSentWaitsForANewId)
{
    RunChallenge(12, 0x1);
    AddCompetitor(0, kCompetitorLocalPlayer, false, 0);
    m_session->LogOut();
    // Sets the request directly, without a fetch. A failed attempt still counts as made for this
    // id, so later updates leave state 3 alone until the requested id changes.
    results().requestedChallengeId = 12;
    results().Update();
    EXPECT_EQ(results().speedwallQuery.state, 3u);
    m_session->LogIn();
    results().Update();
    EXPECT_EQ(results().speedwallQuery.state, 3u) << "not retried for the same id";
    EXPECT_EQ(results().GetSpeedwallCount(), 0u) << "no local best either";
    // The requested id only triggers the sending. The query's challenge_id comes from the running
    // challenge, hence "12", while fetchedChallengeId records the 13 that was asked for.
    results().requestedChallengeId = 13;
    results().Update();
    EXPECT_EQ(results().speedwallQuery.state, 1u) << "a new id sends again";
    EXPECT_STREQ(results().speedwallQuery.parameters[1].value, "12") << "the current challenge's id";
    EXPECT_EQ(results().fetchedChallengeId, 13u);
}

TEST_F(ChallengeResultsTest, AnsweredSpeedwallMembersAndMistypedOnes)
{
    FetchAnswered("{'speedwall': [{'pos': 1, 'gamertag': 'Ann\\u00e9', 'timems': 61234, 'isUser': False},"
                  " {'pos': '2', 'gamertag': 7, 'timems': 62.5, 'isUser': True}, 5],"
                  " 'myTime': 62000, 'myBounty': 1500}");
    // The bare number 5 counts as an element, although GetSpeedwallEntry gives null for it. A
    // caller looping to the count must expect null entries.
    EXPECT_EQ(results().GetSpeedwallCount(), 3u);
    EXPECT_EQ(results().GetSpeedwallPosition(0), 1);
    EXPECT_STREQ(results().GetSpeedwallName(0), "Ann\xC3\xA9");
    int64_t t = 0;
    results().GetSpeedwallTime(t, 0);
    EXPECT_EQ(t, 61234000);
    EXPECT_EQ(results().GetSpeedwallPosition(1), 0) << "a text position";
    EXPECT_EQ(results().GetSpeedwallName(1), nullptr) << "a number name";
    results().GetSpeedwallTime(t, 1);
    EXPECT_EQ(t, kNoTime) << "a real time";
    EXPECT_EQ(results().GetSpeedwallEntry(2), nullptr) << "not an object";
    EXPECT_EQ(results().GetSpeedwallEntry(3), nullptr);
    // The user's position is the place of the marked entry in the list (index 1, so 2). Its own
    // pos is text and reads as 0.
    EXPECT_EQ(results().GetUserSpeedwallPosition(), 2);
    results().GetMyTime(t);
    EXPECT_EQ(t, 62000000);
    EXPECT_EQ(results().GetMyBounty(), 1500);
}

TEST_F(ChallengeResultsTest, ZeroMyTimeAndMissingMembersReadAsAbsent)
{
    FetchAnswered("{'speedwall': {'pos': 1}, 'myTime': 0, 'myBounty': 'lots'}");
    // The answer itself is an object and so counts as ready, but its speedwall is not a list,
    // which leaves nothing to show.
    EXPECT_EQ(results().GetSpeedwallCount(), 0u) << "not an array";
    int64_t t = 0;
    results().GetMyTime(t);
    EXPECT_EQ(t, kNoTime);
    EXPECT_EQ(results().GetMyBounty(), 0);
    EXPECT_EQ(results().GetUserSpeedwallPosition(), -1);
}

TEST_F(ChallengeResultsTest, AHugeTimeIsRefusedNotOverflowed)
{
    // Turned into microseconds, 9223372036854776 becomes 9223372036854776000, which is 193 above
    // the largest int64_t. The negative one passes the lower limit in the same way, and both read
    // as no time.
    FetchAnswered("{'speedwall': [{'timems': 9223372036854776}], 'myTime': -9223372036854776}");
    int64_t t = 0;
    results().GetSpeedwallTime(t, 0);
    EXPECT_EQ(t, kNoTime);
    results().GetMyTime(t);
    EXPECT_EQ(t, kNoTime);
}

TEST_F(ChallengeResultsTest, AFailedAnswerLeavesTheLocalBest)
{
    RunChallenge(12, 0x1);
    AddCompetitor(0, kCompetitorLocalPlayer, false, 0);
    StoreBestTime(*module, 12, 70000000);
    challengeMode().GetLaunchSettings()->challengeId = 12;
    results().FetchSpeedwallResults();
    results().Update();
    // Valid JSON, but the top level is a list where an object is required. The query ends in state
    // 4, and the profile's best keeps standing in as the single entry.
    Answer("[1, 2]");
    EXPECT_EQ(results().speedwallQuery.state, 4u) << "not an object";
    EXPECT_FALSE(results().IsSpeedwallReady());
    EXPECT_EQ(results().GetSpeedwallCount(), 1u);
}

// Five entries with the user third; a new, better time for position 2 removes the old entry,
// goes in at index 1, and the display shows 1, 2 and 3.
TEST_F(ChallengeResultsTest, DisplayInsertsTheNewTimeAroundThePlayer)
{
    // The name is set before the fetch, since the fetch and its Update take the copy in localName
    // that the inserted entry will show.
    Competitor& local = AddCompetitor(0, kCompetitorLocalPlayer, false, 0);
    std::u16string me = u"Me";
    std::copy(me.begin(), me.end(), local.name);
    FetchAnswered("{'speedwall': [{'pos': 1, 'gamertag': 'a', 'timems': 50000},"
                  " {'pos': 2, 'gamertag': 'b', 'timems': 60000},"
                  " {'pos': 3, 'gamertag': 'Me', 'timems': 70000, 'isUser': True},"
                  " {'pos': 4, 'gamertag': 'd', 'timems': 80000},"
                  " {'pos': 5, 'gamertag': 'e', 'timems': 90000}]}");
    // The user's old 70 s entry goes out and 55 s goes in at index 1, giving a, Me, b, d, e.
    // Positions are counted from this new list, so b shows 3 although the service sent 2.
    results().BuildSpeedwallDisplay(2, 55000000, true);
    ASSERT_EQ(results().displayCount, 3u);
    const char16_t* names[] = {u"a", u"Me", u"b"};
    const int64_t times[] = {50000000, 55000000, 60000000};
    for (uint32_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(std::u16string(results().display[i].name.GetText()), names[i]) << i;
        EXPECT_EQ(results().display[i].time, times[i]) << i;
        EXPECT_EQ(results().display[i].position, i + 1) << i;
    }
    EXPECT_EQ(results().GetDisplayEntry(3), nullptr);
}

TEST_F(ChallengeResultsTest, DisplayKeepsTheOldBestAndShowsTheLastThree)
{
    AddCompetitor(0, kCompetitorLocalPlayer, false, 0);
    // These entries carry no pos, so the positions displayed can only come from the order of the
    // list.
    FetchAnswered("{'speedwall': [{'gamertag': 'a', 'timems': 50000}, {'gamertag': 'b', 'timems': 60000},"
                  " {'gamertag': 'Me', 'timems': 65000, 'isUser': True}]}");
    // A slower run for the last place keeps the old time; the list then ends at the player, so
    // the display starts one further up.
    results().BuildSpeedwallDisplay(3, 99000000, true);
    ASSERT_EQ(results().displayCount, 3u);
    EXPECT_EQ(results().display[0].time, 50000000);
    EXPECT_EQ(results().display[2].time, 65000000) << "the better old time";
    EXPECT_EQ(results().display[2].position, 3u);
}

TEST_F(ChallengeResultsTest, DisplayWithoutInsertShowsTheTopAndRefusesPositionsOutside)
{
    AddCompetitor(0, kCompetitorLocalPlayer, false, 0);
    FetchAnswered("{'speedwall': [{'gamertag': 'a', 'timems': 1}, {'gamertag': 'b', 'timems': 2},"
                  " {'gamertag': 'c', 'timems': 3}, {'gamertag': 'd', 'timems': 4}]}");
    // Without insert the position 7 and the time are not used, which is why a position past the
    // four entries is accepted here and refused below.
    results().BuildSpeedwallDisplay(7, 5, false);
    ASSERT_EQ(results().displayCount, 3u) << "position 1: the first three";
    for (uint32_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(results().display[i].position, i + 1);
        EXPECT_EQ(results().display[i].time, int64_t(i + 1) * 1000);
    }
    // Cleared so that rows from the previous call cannot be mistaken for the result of the next
    // one.
    results().displayCount = 0;
    results().BuildSpeedwallDisplay(9, 5, true);
    ASSERT_EQ(results().displayCount, 0u) << "a position past the list inserts nothing and shows nothing";
}

TEST_F(ChallengeResultsTest, DisplayBeforeTheAnswerAppendsUntilFull)
{
    AddCompetitor(0, kCompetitorLocalPlayer, false, 0);
    results().BuildSpeedwallDisplay(4, 10, false);
    EXPECT_EQ(results().displayCount, 0u) << "nothing without insert";
    // Before an answer there is no list to insert into, so each call appends one row until
    // kDisplayEntries are there. The times are 10, 11, 12 and 13; the last finds no room and 12
    // stays in the third row.
    for (int32_t i = 0; i < 4; ++i)
        results().BuildSpeedwallDisplay(i + 1, 10 + i, true);
    ASSERT_EQ(results().displayCount, 3u) << "the fourth is dropped";
    EXPECT_EQ(results().display[2].time, 12);
    EXPECT_EQ(results().display[2].position, 3u);
}

TEST_F(ChallengeResultsTest, ALongSpeedwallIsReadToAHundredEntries)
{
    AddCompetitor(0, kCompetitorLocalPlayer, false, 0);
    FetchAnswered("{'speedwall': [{'gamertag': 'p%d' % i, 'timems': 1000 + i} for i in range(150)]}");
    // The count reports all that the service sent; the limit of a hundred applies only to the
    // display's working list.
    EXPECT_EQ(results().GetSpeedwallCount(), 150u);
    // The working list is full at a hundred: the new time does not go in, and the rows around
    // the position come from the hundred read.
    results().BuildSpeedwallDisplay(100, 5, true);
    // Position 100 is the last of the hundred, so the three rows start at index 97: 1000 + 97 =
    // 1097 ms, or 1097000. The new time of 5 would have been the best, yet appears nowhere.
    ASSERT_EQ(results().displayCount, 3u);
    EXPECT_EQ(results().display[0].time, 1097000);
    EXPECT_EQ(results().display[2].time, 1099000);
    EXPECT_EQ(results().display[2].position, 100u);
    results().displayCount = 0;
    results().BuildSpeedwallDisplay(50, 5, false);
    ASSERT_EQ(results().displayCount, 3u);
    EXPECT_EQ(results().display[0].time, 1000000);
    EXPECT_EQ(results().display[2].time, 1002000);
}
} // namespace

namespace
{
TEST_F(ChallengeResultsTest, ScriptFunctionsFromARealLuaState)
{
    // Declared before the host so that it is destroyed after it, as the Lua state allocates from
    // this heap.
    script_host_test::ScriptHeap heap;
    ScriptHost host;
    ChallengeResults::RegisterScriptFunctions(host);
    RoadTimesManager::RegisterScriptFunctions(host);
    lua_State* S = script_host_test::LoadWithoutBundle(host, &heap.heap);
    ASSERT_NE(S, nullptr);
    RunChallenge(12, 0x3);
    AddCompetitor(0, kCompetitorLocalPlayer, false, 0);
    AddCompetitor(1, kCompetitorAI, true, -1);
    challengeMode().GetLaunchSettings()->challengeId = 12;
    // The clock counts microseconds and the script sees seconds, so 2500000 reads as 2.5. The rule
    // is locked and marked as succeeded before the script asks about it.
    module->roadTimes.currentTime = 2500000;
    module->roadTimes.LockRoadRule(4);
    module->roadTimes.MarkSucceeded();
    // The order matters: the finish, the time and the success are read before UnlockRoadRules and
    // EnableRoadTimes change the state they come from. The second argument, true, ends up in
    // secondScriptFlag.
    const char* script = R"(
        target = GetTargetCompetitor()
        FetchSpeedwallResults()
        finished = HasRoadRuleFinished()
        shown = GetCurrentRoadTime()
        successful = WasRoadRuleSuccessful()
        UnlockRoadRules()
        EnableRoadTimes(false, true)
        hidden = GetCurrentRoadTime()
    )";
    // luaL_dostring gives 0 on success; otherwise the error message is on top of the stack and is
    // shown with the failure.
    ASSERT_EQ(luaL_dostring(S, script), 0) << lua_tostring(S, -1);
    // Every lua_getglobal pushes one value, so index -1 is the latest. The five pushed here are
    // popped together at the end.
    lua_getglobal(S, "target");
    EXPECT_EQ(lua_tonumber(S, -1), 1.0);
    lua_getglobal(S, "finished");
    EXPECT_TRUE(lua_toboolean(S, -1));
    lua_getglobal(S, "shown");
    EXPECT_EQ(lua_tonumber(S, -1), 2.5);
    lua_getglobal(S, "successful");
    EXPECT_TRUE(lua_toboolean(S, -1));
    lua_getglobal(S, "hidden");
    EXPECT_TRUE(lua_isnil(S, -1)) << "no time shows once disabled";
    lua_pop(S, 5);
    // No Update has run, so the fetch shows only as the requested id; the query itself would be
    // sent later.
    EXPECT_EQ(results().requestedChallengeId, 12u);
    EXPECT_EQ(module->roadTimes.lockedCount, 0u);
    EXPECT_FALSE(module->roadTimes.IsEnabled());
    EXPECT_EQ(module->roadTimes.secondScriptFlag, 1);
    host.Release();
}
} // namespace

namespace
{
// Uses the plain world without the challenge set-up, since the links are checked against the
// module alone.
class RoadTimesLinksTest : public GameLogicWorld
{
};

// The module's own links read the local competitor's car through the race cars, and the reset
// planner's pending flags.
TEST_F(RoadTimesLinksTest, TheDefaultLinksReadTheGame)
{
    const RoadTimesManager::Links l = RoadTimesManager::DefaultLinks(module.get());
    EXPECT_EQ(l.localRaceCar(l.context), -1) << "no local competitor";
    // Slot 2 drives car 5. With two different numbers, a link that returned the slot instead of
    // the car would be noticed.
    AddCompetitor(2, kCompetitorLocalPlayer, false, 0, 5);
    SetCar(5, 0.0f, {12.0f, 1.0f, -7.0f, 1.0f});
    EXPECT_EQ(l.localRaceCar(l.context), 5);
    const KoMathVPU::Vector4 p = l.carPosition(l.context, 5);
    EXPECT_EQ(p.x, 12.0f);
    EXPECT_EQ(p.z, -7.0f);
    EXPECT_TRUE(l.simulationRunning(l.context));
    EXPECT_FLOAT_EQ(l.simulationStep(l.context), 1.0f / 60.0f);
    EXPECT_FALSE(l.resetPending(l.context, 2));
    // The pending flags are indexed by competitor, not by car. Index 9 lies past the last
    // competitor and answers false.
    module->roadResets.pending[2] = 1;
    EXPECT_TRUE(l.resetPending(l.context, 2));
    EXPECT_FALSE(l.resetPending(l.context, 9));
    EXPECT_FALSE(l.carInTrigger(l.context, 5, 10)) << "no trigger module";
    KoMathVPU::Vector4 at, axis;
    EXPECT_FALSE(l.triggerPlace(l.context, 10, at, axis));
    // The road manager has no road data here: no roads, and no road state for anyone.
    EXPECT_EQ(l.roadCount(l.context), 0u);
    // Without road data the link has to refuse road 0 by returning false, and the state of a road
    // reads as -1.
    RoadTimesManager::Road road;
    EXPECT_FALSE(l.road(l.context, 0, road));
    EXPECT_EQ(l.roadState(l.context, 2, 3), -1);
}
} // namespace

namespace
{
// With position medals for racers, a successful racer's medal is its position; a racer that has
// not succeeded gets none whatever its place.
TEST_F(ChallengeResultsTest, MedalsGoToSuccessfulCompetitorsOnly)
{
    challenge_test::ChallengeData data;
    challenge_test::InstanceValues values;
    values.number = 12;
    // Turns on medals by position for racers; the challenge's record has to be found as the
    // current one for this setting to apply.
    values.racerPositionMedals = 1;
    ChallengeManager& challenges = module->challenges;
    challenges.state = 3;
    ASSERT_TRUE(challenges.instanceIndex.Build(data.Table({values})));
    challenges.currentChallenge = challenges.GetChallengeInstance(12);
    ASSERT_FALSE(challenges.currentChallenge.IsEmpty());
    for (uint32_t s = 0; s < 3; ++s)
        challenges.challenge.takingPart[s] = 1;
    // Racer 1 is fastest but has no success flag. It still holds position 1, so the successful
    // racers get medals 2 and 3 instead of moving up.
    Racer(0, false, 200, 200).challengeSuccess = 1;
    Racer(1, false, 100, 100);
    Racer(2, false, 300, 300).challengeSuccess = 1;
    results().Update();
    ASSERT_EQ(Order(), (std::vector<uint32_t>{1, 0, 2}));
    EXPECT_EQ(results().GetMedal(1), 0) << "first, but not successful";
    EXPECT_EQ(results().GetMedal(0), 2);
    EXPECT_EQ(results().GetMedal(2), 3);
    uint64_t best = 0;
    results().GetBestTime(best, 0);
    EXPECT_EQ(int64_t(best), kNoTime) << "no personal best received";
    // The personal best reaches the result entry during Update, so setting it on the participant
    // is not enough. Before that the getter passes kNoTime through its unsigned output, which is
    // why it is cast back above.
    module->competitors.records[0].participant.bestTime = 150;
    results().Update();
    results().GetBestTime(best, 0);
    EXPECT_EQ(best, 150u);
}
} // namespace
