/*
 * Runs the scoring manager and its view model inside a small game world and checks what a feat
 * adds to category totals, bounty, messages and telemetry. The manager's outside readers are
 * swapped for lambdas over one shared struct, so a test sets up cars, contacts or time by writing
 * plain fields and then calls a report method or Update. Categories exist only after a Reset
 * followed by an Update, so the fixture runs both before the test body and many tests repeat the
 * pair to start a new mode. Derived fixtures add a moving competitor for close passes and a getter
 * lookup for bound properties. The last test checks the default readers against real managers
 * instead of the fakes.
 */
#include "gamelogic/managers/scoring_manager.h"

#include <gtest/gtest.h>

#include "flow/script/script_host_test_support.h"
#include <lua.hpp>

#include <memory>
#include <string>
#include <vector>

#include "core/text/crc.h"
#include "gamelogic/feedback_messages_test_support.h"
#include "gamelogic/managers/managers_test_support.h"
#include "gamelogic/modes/mode_test_data.h"
#include "gamelogic/modes/mode_test_world.h"
#include "gamelogic/pursuit/player_status_manager.h"
#include "gamelogic/pursuit/pursuit_manager.h"
#include "ui/viewmodels/scoring_view_model.h"

namespace scoring_manager_test
{
using managers_test::TableData;
using Type = TableData::ScoreType;
using Car = ScoringManager::Links::Car;

constexpr uint32_t kCategoryA = 1; // multiplier 2.9: scales by 2
constexpr uint32_t kCategoryB = 2; // multiplier 1
constexpr uint32_t kUnlisted = 5;  // not a category of the mode
// The fifth column of the score type rows holds one of these ids. It decides which queue a feat's
// message lands in, so the tests can tell "Hud" from "Bounty".
constexpr uint32_t kHudMessage = 9001;
constexpr uint32_t kBountyMessage = 9002;

// What the fake links see and record.
struct Fakes
{
    // Indexed by car. An entry left at present 0 makes readCar return false, as if the car did not
    // exist.
    Car cars[8] = {};
    // Seconds that one Update adds to the pass timers. At the default 0 they stand still, so tests
    // outside the close pass fixture cannot earn a pass by accident.
    float step = 0.0f;
    int32_t pursuitBounty = 0;
    int32_t currentPursuitBounty = 0;
    int32_t pair[2] = {-1, -1};
    std::vector<std::pair<int32_t, int32_t>> engagements;
    std::vector<int32_t> contacts;
    bool hardStop = false;
    // Sixteen bits wide like the real record, so a larger total arrives here with its upper bits
    // cut off.
    uint16_t status = 0;
    uint32_t statusWrites = 0;
    // One "kind:tag=value" string for each event in the order sent, such as "28:rdid=31", so a
    // single comparison checks kind, value, order and count.
    std::vector<std::string> telemetry;
};
// Links holds plain function pointers, which a capturing lambda cannot convert to. The fakes are
// therefore reached through this global: SetUp points it at the fixture's member, and the links
// may be called only until TearDown clears it.
Fakes* g_fakes = nullptr;

ScoringManager::Links FakeLinks()
{
    ScoringManager::Links l;
    // Only competitor 0 has a pursuit record. The pointer leads straight to the field, so what the
    // manager adds can be read back from the fakes.
    l.pursuitBounty = [](GameLogicModuleData&, int32_t c)
    { return c == 0 ? &g_fakes->pursuitBounty : nullptr; };
    l.currentPursuitBounty = [](const GameLogicModuleData&) { return g_fakes->currentPursuitBounty; };
    l.engagementPairs = [](const GameLogicModuleData&, int32_t(*pairs)[2], uint32_t capacity)
    {
        uint32_t n = 0;
        for (const auto& p : g_fakes->engagements)
            if (n < capacity)
            {
                pairs[n][0] = p.first;
                // The index advances on the second write, so both halves of a pair land in the
                // same row.
                pairs[n++][1] = p.second;
            }
        return n;
    };
    l.isHardStop = [](const GameLogicModuleData&, int32_t) { return g_fakes->hardStop; };
    l.currentPair = [](const GameLogicModuleData&, int32_t& a, int32_t& b)
    {
        a = g_fakes->pair[0];
        b = g_fakes->pair[1];
    };
    l.readCar = [](const GameLogicModuleData&, int32_t car, Car& out)
    {
        if (car < 0 || car >= 8 || g_fakes->cars[car].present == 0)
            return false;
        // Copies the car out, so a test's change to the fakes is seen at the manager's next read.
        out = g_fakes->cars[car];
        return true;
    };
    // The car asked about is ignored: whichever car is queried is reported as touching everything
    // in the list.
    l.carContacts = [](const GameLogicModuleData&, int32_t, int32_t* others, uint32_t capacity)
    {
        uint32_t n = 0;
        for (int32_t c : g_fakes->contacts)
            if (n < capacity)
                others[n++] = c;
        return n;
    };
    l.readStatusScore = [](const GameLogicModuleData&) { return g_fakes->status; };
    l.writeStatusScore = [](GameLogicModuleData&, uint16_t v)
    {
        g_fakes->status = v;
        // Counts calls as well as keeping the value, so a test can tell an unchanged score from
        // one written again with the same number.
        ++g_fakes->statusWrites;
    };
    l.simulationStep = [] { return g_fakes->step; };
    l.sendTelemetry = [](uint32_t kind, const char* tag, int32_t value)
    { g_fakes->telemetry.push_back(std::to_string(kind) + ":" + tag + "=" + std::to_string(value)); };
    return l;
}

// World with a local racer in slot 0, a score table that covers the manager's own feats, and a
// running challenge whose mode lists two categories for racers and one for cops.
class ScoringTest : public mode_test::GameLogicWorld
{
protected:
    void SetUp() override
    {
        GameLogicWorld::SetUp();
        // Must come before the first Update below, since the links dereference this pointer.
        g_fakes = &fakes;
        AddCompetitor(0, kCompetitorLocalPlayer, false, 0, 0);
        // Present, intact, moving, at speed 30 and at the origin. Since 30 is above kPassSpeed,
        // the local car meets its side of a close pass unless a test slows it down.
        fakes.cars[0] = {1, 0, 0, 1, 30.0f, {0.0f, 0.0f, 0.0f, 1.0f}};
        // Columns in use: id, default value, category, the number shown as "type" in the message
        // text, and the message id (0 for no message). The 700001 row has a value but a category
        // the mode lacks, and 700002 has a listed category but the value 0, so each isolates one
        // reason for earning nothing.
        std::vector<Type> types = {
            {618440, 1000, kCategoryA, 40, 0, 0},
            {618442, 500, kCategoryA, 42, 0, 0},
            {618445, 300, kCategoryB, 45, 0, 0},
            {618447, 100, kCategoryB, 47, 0, 0},
            {618486, 250, kCategoryB, 86, kHudMessage, 1},
            {700001, 77, kUnlisted, 1, 0, 1},
            {700002, 0, kCategoryA, 2, 0, 0},
            {618594, 10, kCategoryB, 94, kBountyMessage, 0},
        };
        // The fourth column is the id less 618000, so 618449 shows as 449. The streak test uses it
        // to recognise from the message text which step scored.
        for (uint32_t id : {618449u, 618450u, 618451u, 618454u, 618463u, 618461u, 618462u, 618464u, 618470u,
                            618472u, 618474u, 618476u})
            types.push_back({id, 10, kCategoryB, id - 618000, kBountyMessage, 1});
        // Seven ids two apart, 224982 to 224994. They form the group in which a message already
        // shown holds back the later ones.
        for (uint32_t i = 0; i < 7; ++i)
            types.push_back({224982 + 2 * i, 5, kCategoryB, 900 + i, kBountyMessage, 0});
        for (uint32_t i = 0; i < 12; ++i)
            types.push_back({800000 + i, 1 + int32_t(i), kCategoryB, 1000 + i, 0, 1});
        scoring().scoreTable = tables.ScoreTable(types);
        scoring().links = FakeLinks();
        // The HUD message's definition carries the flag word that sends it to "Hud".
        feedback = std::make_unique<FeedbackTestMessages>(*module);
        feedback->Define(kHudMessage, u"{score} {type}", 1);
        feedback->Define(kBountyMessage, u"{score} {type}");
        // Message 1 is filler: tests push it to occupy a queue without involving the scoring.
        feedback->Define(1);
        // The running challenge's game mode lists the racer categories A and B and the cop one B.
        const VastrelInstance* a = modeData.AddCategory(kCategoryA, 501, 2.9f);
        const VastrelInstance* b = modeData.AddCategory(kCategoryB, 502, 1.0f);
        mode_test::GameModeData::Mode m{7};
        // List order decides the slot: for a racer A becomes slot 0 and B slot 1, and the totals
        // below are read by those numbers. A cop gets only B, in slot 0.
        m.racerCategories = {a, b};
        m.copCategories = {b};
        modes().gameModeLists[0] = modeData.AddList({modeData.AddMode(m)});
        RunChallengeWithRecord(12, 1, modeData.AddChallenge(7));
        // Update builds no categories while this handle is null. The score table's own handle is
        // enough to count as an event here.
        module->eventData.currentEvent = scoring().scoreTable;
        // The game modes leave earning off until a mode switches it on.
        scoring().EnableBountyEarning(true);
        // Reset empties the categories and the Update after it builds them from the running mode.
        // Without the Update, scores would be dropped because no category matches.
        scoring().Reset();
        scoring().Update();
        // A fatal failure in SetUp keeps the test body from running, so no test reads slots that
        // were never built.
        ASSERT_EQ(scoring().GetBuiltCount(), 2u);
    }
    void TearDown() override
    {
        // The message helper was built on *module, so it goes before the base class tears the
        // world down.
        feedback.reset();
        g_fakes = nullptr;
        GameLogicWorld::TearDown();
    }
    ScoringManager& scoring() { return module->scoring; }
    ScoringViewModel& view() { return module->scoringViewModels[0]; }
    UIMessageQueue& bountyQueue() { return feedback->Queue("Bounty"); }
    UIMessageQueue& hudQueue() { return feedback->Queue("Hud"); }
    // Sums the built slots only. A score in any category shows up here, which makes 0 a strong
    // check that nothing was earned.
    int32_t Total() const { return module->scoring.SumCategoryTotals(); }
    // The "score" and "type" parameters of the queued message, read back from its text.
    static std::pair<double, uint32_t> Parameters(const UIMessage& m)
    {
        return FeedbackTestMessages::ScoreAndType(m);
    }

    Fakes fakes;
    std::unique_ptr<FeedbackTestMessages> feedback;
    TableData tables;
    mode_test::GameModeData modeData;
};

TEST_F(ScoringTest, LoadAsksForBothRecordsOnceTheGameDataIsIn)
{
    ScoringManager& s = scoring();
    s.Initialise(module.get());
    // With the gameplay bundles not in, Load stays at state 1 and returns false. Once they reach
    // state 2, one further call goes all the way to state 6, and later calls keep returning true.
    module->gameplayBundles.state = 0;
    EXPECT_FALSE(s.Load());
    EXPECT_EQ(s.GetLoadState(), 1u);
    module->gameplayBundles.state = 2;
    EXPECT_TRUE(s.Load()) << "without a loader the requests answer at once";
    EXPECT_EQ(s.GetLoadState(), 6u);
    EXPECT_TRUE(s.Load());
    EXPECT_TRUE(s.IsBountyEarningEnabled()) << "earning starts enabled";
}

TEST_F(ScoringTest, ACategoryScalesTheScoreIntoEveryTotal)
{
    EXPECT_EQ(scoring().GetCategoryId(0), kCategoryA);
    EXPECT_EQ(scoring().GetCategoryName(0), 501u);
    EXPECT_EQ(scoring().GetCategoryMultiplier(0), 2) << "2.9 truncates to 2";
    EXPECT_EQ(scoring().GetCategoryMultiplier(1), 1);
    // Starting from 10 shows that the score is added and not assigned: 1000 times 2 gives 2000,
    // and the record ends at 2010.
    module->saveGameOnline.report.stats.bounty = 10;
    scoring().RegisterBountyScore(0, 618440, -1);
    EXPECT_EQ(scoring().GetCategoryTotal(0), 2000) << "-1 takes the type's Value";
    EXPECT_EQ(module->progression.GetEventBounty(), 2010);
    EXPECT_EQ(module->saveGameOnline.report.stats.bounty, 2010)
        << "the event's record takes the scaled score";
    EXPECT_EQ(fakes.pursuitBounty, 2000);
    // The best scores are indexed by category id and not by slot: A sits in slot 0 of the totals
    // but in entry 1 here.
    EXPECT_EQ(view().bestCategoryScores[kCategoryA].amount, 2000);
    scoring().RegisterBountyScore(0, 618447, 7);
    EXPECT_EQ(scoring().GetCategoryTotal(1), 7) << "an explicit amount";
    EXPECT_EQ(Total(), 2007);
}

TEST_F(ScoringTest, CallsThatChangeNothing)
{
    struct Row
    {
        const char* what;
        int32_t competitor;
        uint32_t type;
        int32_t amount;
    };
    // Competitor 3 really exists, so its row fails because it is not the local player and not
    // because the slot is empty.
    AddCompetitor(3, kCompetitorAI, false, -1);
    const Row rows[] = {
        {"another competitor", 3, 618440, -1}, {"no competitor", -1, 618440, -1},
        {"an unknown type", 0, 123, -1},       {"amount 0", 0, 618440, 0},
        {"a default of 0", 0, 700002, -1},     {"a category the mode does not list", 0, 700001, -1},
    };
    for (const Row& r : rows)
    {
        // No Reset is needed between rows: each must leave every total at 0, so a leak would show
        // at the row that caused it.
        scoring().RegisterBountyScore(r.competitor, r.type, r.amount);
        EXPECT_EQ(Total(), 0) << r.what;
        EXPECT_EQ(module->progression.GetEventBounty(), 0) << r.what;
        EXPECT_EQ(fakes.pursuitBounty, 0) << r.what;
        EXPECT_EQ(view().GetResultCount(), 0u) << r.what;
    }
    // With earning off, all three ways in are tried: a direct score, a streak and a shortcut. Each
    // would otherwise pay in category B.
    scoring().EnableBountyEarning(false);
    scoring().RegisterBountyScore(0, 618486, -1);
    scoring().ReportDriftDistance(5000.0f);
    scoring().ReportShortcut(4);
    EXPECT_EQ(Total(), 0) << "earning disabled";
    EXPECT_EQ(bountyQueue().Count() + hudQueue().Count(), 0u);
    EXPECT_EQ(module->progression.GetEventBounty(), 0);
    scoring().Reset();
    EXPECT_FALSE(scoring().IsBountyEarningEnabled()) << "earning survives a reset";
    scoring().EnableBountyEarning(true);
    // The Reset above emptied the categories, so they must be rebuilt before the next score can
    // count. That score is then 100 times 1.
    scoring().Update();
    scoring().RegisterBountyScore(0, 618447, -1);
    EXPECT_EQ(Total(), 100);
}

TEST_F(ScoringTest, ResetEmptiesTheCategoriesUntilTheNextUpdateBuildsThem)
{
    scoring().RegisterBountyScore(0, 618447, -1);
    scoring().ReportShortcut(8);
    scoring().Reset();
    EXPECT_EQ(scoring().GetBuiltCount(), 0u);
    EXPECT_EQ(scoring().GetShortcutCount(), 0u);
    EXPECT_EQ(scoring().GetLastShortcut(), -1);
    EXPECT_EQ(Total(), 0);
    scoring().RegisterBountyScore(0, 618447, -1);
    EXPECT_EQ(Total(), 0) << "a mode without categories earns nothing";
    // The three conditions are tried one at a time, each undone before the next, so a count of 0
    // has a single cause.
    module->eventData.currentEvent = {};
    scoring().Update();
    EXPECT_EQ(scoring().GetBuiltCount(), 0u) << "no update without an event";
    module->eventData.currentEvent = scoring().scoreTable;
    module->uiSystem.feedbackSequenceRunning = 1;
    scoring().Update();
    EXPECT_EQ(scoring().GetBuiltCount(), 0u) << "nor while a feedback sequence runs";
    module->uiSystem.feedbackSequenceRunning = 0;
    // Slot 0 held A for the racer. As a cop the same competitor gets the other list, so B moves
    // from slot 1 to slot 0.
    module->competitors.records[0].isCop = 1;
    scoring().Update();
    ASSERT_EQ(scoring().GetBuiltCount(), 1u) << "a cop reads the cop categories";
    EXPECT_EQ(scoring().GetCategoryId(0), kCategoryB);
}

TEST_F(ScoringTest, StreaksScoreTheLastStepNotAboveTheValue)
{
    struct Row
    {
        // A pointer to member lets one loop drive all three report methods, which share the step
        // logic and differ only in their table.
        void (ScoringManager::*report)(float);
        float value;
        uint32_t expected; // 0: nothing
    };
    // The first threshold must be exceeded, but the later ones only reached: 100.0 earns nothing
    // and 100.5 earns 618449, while exactly 250.0 already earns 618450. A value of 999.0 stays on
    // the 500 step. The oncoming ids do not rise with their thresholds, so they cannot be derived
    // by counting up.
    const Row rows[] = {
        {&ScoringManager::ReportDriftDistance, 100.0f, 0},
        {&ScoringManager::ReportDriftDistance, 100.5f, 618449},
        {&ScoringManager::ReportDriftDistance, 249.9f, 618449},
        {&ScoringManager::ReportDriftDistance, 250.0f, 618450},
        {&ScoringManager::ReportDriftDistance, 999.0f, 618451},
        {&ScoringManager::ReportDriftDistance, 5000.0f, 618454},
        {&ScoringManager::ReportOncomingDistance, 500.0f, 0},
        {&ScoringManager::ReportOncomingDistance, 600.0f, 618463},
        {&ScoringManager::ReportOncomingDistance, 1000.0f, 618461},
        {&ScoringManager::ReportOncomingDistance, 1700.0f, 618462},
        {&ScoringManager::ReportOncomingDistance, 2000.0f, 618464},
        {&ScoringManager::ReportSlipstreamTime, 9.0f, 0},
        {&ScoringManager::ReportSlipstreamTime, 10.5f, 618470},
        {&ScoringManager::ReportSlipstreamTime, 25.0f, 618472},
        {&ScoringManager::ReportSlipstreamTime, 30.0f, 618474},
        {&ScoringManager::ReportSlipstreamTime, 61.0f, 618476},
    };
    for (const Row& r : rows)
    {
        // Empties the result and pending lists. Without it the messages of earlier rows would
        // reach the limit of three pending, and later rows would show nothing.
        view().Construct(module.get(), 0);
        bountyQueue().Clear();
        (scoring().*r.report)(r.value);
        const UIMessage* m = bountyQueue().At(0);
        if (r.expected == 0)
            EXPECT_EQ(m, nullptr) << r.value;
        else
        {
            ASSERT_NE(m, nullptr) << r.value;
            EXPECT_EQ(Parameters(*m).second, r.expected - 618000) << r.value;
            EXPECT_EQ(view().GetResultCount(), 1u);
            EXPECT_EQ(ScoreTypeRecord::GetId(view().GetResult(0)->type), r.expected) << r.value;
        }
    }
}

TEST_F(ScoringTest, AShortcutEarnsOncePerModeAndTheProfileRemembersIt)
{
    scoring().ReportShortcut(31);
    EXPECT_EQ(scoring().GetCategoryTotal(1), 300) << "new to the profile";
    EXPECT_TRUE(module->saveGame.profile.HasBeenOnShortcut(31));
    for (int i = 0; i < 3; ++i)
        scoring().ReportShortcut(31);
    // A report equal to the last shortcut is ignored entirely: these three calls add neither score
    // nor telemetry.
    EXPECT_EQ(scoring().GetCategoryTotal(1), 300) << "repeated reports do nothing";
    scoring().ReportShortcut(32);
    // Cut 32 came in between, so this is no longer a repeat of the last one. Telemetry 29 is sent,
    // but the cut is already in this mode's list and earns nothing more.
    scoring().ReportShortcut(31);
    EXPECT_EQ(scoring().GetCategoryTotal(1), 600) << "only the second cut scored";
    EXPECT_EQ(fakes.telemetry, (std::vector<std::string>{"28:rdid=31", "28:rdid=32", "29:rdid=31"}));
    EXPECT_EQ(scoring().GetLastShortcut(), 31);

    // Reset clears the mode's list but not the profile. Cut 31 can earn again, now as a known cut
    // worth 100 instead of 300.
    scoring().Reset();
    scoring().Update();
    fakes.telemetry.clear();
    scoring().ReportShortcut(31);
    EXPECT_EQ(scoring().GetCategoryTotal(1), 100) << "known to the profile: 618447";
    EXPECT_EQ(fakes.telemetry, (std::vector<std::string>{"29:rdid=31"}));
}

TEST_F(ScoringTest, TheShortcutListStopsAtItsRoom)
{
    for (int32_t cut = 0; cut < 300; ++cut)
        scoring().ReportShortcut(cut);
    EXPECT_EQ(scoring().GetShortcutCount(), 256u);
    // Past the 256th entry new cuts are no longer stored, yet the last shortcut still follows each
    // report, so the check against repeats keeps working.
    EXPECT_EQ(scoring().GetLastShortcut(), 299);
}

TEST_F(ScoringTest, TheFirstNitrousAndTheRouteEndScoreOncePerMode)
{
    scoring().AwardFirstNitrous();
    scoring().AwardFirstNitrous();
    // 500 times A's multiplier of 2, counted once although it was awarded twice.
    EXPECT_EQ(scoring().GetCategoryTotal(0), 1000);
    module->raceTracker.raceLength = 1000.0f;
    // One unit short of 1000 gives a progress of 0.999, which must not count as the end.
    module->raceTracker.distanceToTarget[0] = 1.0f;
    scoring().Update();
    EXPECT_EQ(scoring().GetCategoryTotal(0), 1000) << "not at the end yet";
    module->raceTracker.distanceToTarget[0] = 0.0f;
    fakes.cars[0].wrecked = 1;
    scoring().Update();
    EXPECT_EQ(scoring().GetCategoryTotal(0), 1000) << "a wrecked car earns nothing";
    // The wreck only postponed the award and did not use it up, so the next Update pays 1000 times
    // 2 on top of the nitrous 1000.
    fakes.cars[0].wrecked = 0;
    scoring().Update();
    scoring().Update();
    EXPECT_EQ(scoring().GetCategoryTotal(0), 3000) << "618440 once";
    scoring().Reset();
    // A single Update both rebuilds the categories and pays the route award, so the building has
    // to come first. In the other order the 2000 would find no category and be lost.
    scoring().Update();
    EXPECT_EQ(scoring().GetCategoryTotal(0), 2000) << "again in the next mode";
}

class ClosePassTest : public ScoringTest
{
protected:
    void SetUp() override
    {
        ScoringTest::SetUp();
        AddCompetitor(2, kCompetitorAI, true, -1, 2);
        // The offset of 12 and 5 puts this car 13 from the local one, inside kPassDistance.
        fakes.cars[2] = {1, 0, 0, 1, 25.0f, {12.0f, 5.0f, 0.0f, 1.0f}};
        // Set after the base SetUp, whose Update ran with a step of 0, so the pass timers still
        // start at 0 and frames can be counted exactly.
        fakes.step = 1.0f;
    }
    // Frames of one second each.
    void Run(int frames)
    {
        for (int i = 0; i < frames; ++i)
            scoring().Update();
    }
    // Category B scales by 1 and a pass is worth 250, so the total divides into a count. This
    // holds only while the test earns nothing else in B.
    int32_t Passes() const { return module->scoring.GetCategoryTotal(1) / 250; }
};

TEST_F(ClosePassTest, APassScoresTwoSecondsLaterAndRearmsAfterTenMore)
{
    // The step is added before the comparison, and the comparison is strict: ten frames bring the
    // timer to exactly 10, which is not enough, and the eleventh arms the pass and sets the timer
    // back to 0.
    Run(10);
    EXPECT_FALSE(scoring().IsPassPending(2)) << "the timer must pass 10 s";
    Run(1);
    EXPECT_TRUE(scoring().IsPassPending(2));
    EXPECT_EQ(scoring().GetPassTimer(2), 0.0f);
    Run(2);
    EXPECT_EQ(Passes(), 0) << "not before the timer passes 2 s";
    Run(1);
    EXPECT_EQ(Passes(), 1);
    EXPECT_FALSE(scoring().IsPassPending(2));
    ASSERT_NE(hudQueue().At(0), nullptr);
    EXPECT_EQ(Parameters(*hudQueue().At(0)), (std::pair<double, uint32_t>{250, 86}));
    // Scoring does not restart the timer. It stood at 3 when the pass paid, so seven frames bring
    // it to 10 and the eighth arms the next pass: the wait runs from the pass and not from its
    // score.
    Run(7);
    EXPECT_FALSE(scoring().IsPassPending(2)) << "10 s since the last pass have not passed";
    Run(1);
    EXPECT_TRUE(scoring().IsPassPending(2));
    EXPECT_FALSE(scoring().IsPassPending(0)) << "never the local competitor";
    scoring().Reset();
    EXPECT_FALSE(scoring().IsPassPending(2)) << "a reset clears the passes";
    EXPECT_EQ(scoring().GetPassTimer(2), 0.0f);
}

TEST_F(ClosePassTest, NoPassWhenFarSlowOrStill)
{
    struct Row
    {
        const char* what;
        float mySpeed;
        uint8_t theyMove;
        float x;
    };
    // Each row breaks one condition and keeps the others. The speed and distance rows sit exactly
    // on their limits of 20, which shows that both comparisons are strict.
    const Row rows[] = {{"the local car at 20", 20.0f, 1, 12.0f},
                        {"the other car not moving", 30.0f, 0, 12.0f},
                        {"20 apart", 30.0f, 1, 20.0f}};
    for (const Row& r : rows)
    {
        scoring().Reset();
        scoring().Update();
        fakes.cars[0].speed = r.mySpeed;
        fakes.cars[2].moving = r.theyMove;
        fakes.cars[2].position = {r.x, 0.0f, 0.0f, 1.0f};
        // Twelve frames are more than the eleven needed to arm a pass, so the timer cannot be what
        // prevents it.
        Run(12);
        EXPECT_FALSE(scoring().IsPassPending(2)) << r.what;
        EXPECT_EQ(Passes(), 0) << r.what;
    }
}

TEST_F(ClosePassTest, ContactsEngagementsAndHardStopsClearAPendingPass)
{
    struct Row
    {
        const char* what;
        void (*arrange)(Fakes&);
    };
    const Row rows[] = {
        {"contact", [](Fakes& f) { f.contacts = {2}; }},
        {"an engagement pair",
         [](Fakes& f) {
             // Order matters: the other competitor comes first and the local one second.
             f.engagements = {{2, 0}};
         }},
        {"a hard stop", [](Fakes& f) { f.hardStop = true; }},
    };
    for (const Row& r : rows)
    {
        scoring().Reset();
        scoring().Update();
        Run(11);
        ASSERT_TRUE(scoring().IsPassPending(2)) << r.what;
        r.arrange(fakes);
        // Long enough for the pending pass to have scored, so a count of 0 means it was cleared
        // and not merely late.
        Run(3);
        EXPECT_EQ(Passes(), 0) << r.what;
        EXPECT_FALSE(scoring().IsPassPending(2)) << r.what;
        // The fakes outlive the loop pass, so a condition left set would stop the next row from
        // arming its pass.
        fakes.contacts.clear();
        fakes.engagements.clear();
        fakes.hardStop = false;
    }
    // An engagement of another pair, or one where the local car is first, clears nothing.
    scoring().Reset();
    scoring().Update();
    Run(11);
    fakes.engagements = {{0, 2}, {3, 2}};
    Run(3);
    EXPECT_EQ(Passes(), 1);
}

TEST_F(ClosePassTest, ContactWithAWreckClearsEveryPass)
{
    AddCompetitor(4, kCompetitorAI, false, -1, 4);
    fakes.cars[4] = {1, 0, 0, 1, 25.0f, {-10.0f, 0.0f, 0.0f, 1.0f}};
    AddCompetitor(5, kCompetitorAI, false, -1, 5);
    // Wrecked, still and 500 away, so it can never be passed itself. Its only part is to be the
    // wreck that is touched.
    fakes.cars[5] = {1, 1, 0, 0, 0.0f, {500.0f, 0.0f, 0.0f, 1.0f}};
    Run(11);
    ASSERT_TRUE(scoring().IsPassPending(2));
    ASSERT_TRUE(scoring().IsPassPending(4));
    // Neither pending competitor is touched. Contact with an ordinary car clears that car's pass,
    // but contact with a wreck clears them all.
    fakes.contacts = {5};
    Run(1);
    EXPECT_FALSE(scoring().IsPassPending(2));
    EXPECT_FALSE(scoring().IsPassPending(4));
    EXPECT_EQ(scoring().GetPassTimer(2), 1.0f) << "cleared, then this frame's step";
}

// ---- The view model as the scoring feeds it ---------------------------------------------------

TEST_F(ScoringTest, FrontTypesPriorityTypesAndFullQueues)
{
    int32_t h = 0;
    // Something already waiting in the queue is needed to tell a push to the front from one to the
    // back.
    hudQueue().PushMessage(h, 1, "Other", nullptr, 0, nullptr);
    scoring().RegisterBountyScore(0, 618486, -1);
    EXPECT_EQ(feedback->Ids("Hud"), (std::vector<uint32_t>{kHudMessage, 1}))
        << "a close pass goes to the front of the HUD queue";
    scoring().RegisterBountyScore(0, 618594, -1);
    EXPECT_EQ(feedback->Ids("Bounty"), (std::vector<uint32_t>{kBountyMessage}));
    EXPECT_EQ(bountyQueue().At(0)->senderHash, StringCrc32("Pursuit"));

    // 224986 shown: the later 224990 shows nothing, the earlier 224982 does.
    bountyQueue().Clear();
    // Forgets the pending messages, so the count towards the limit of three starts again from 0.
    view().Construct(module.get(), 0);
    scoring().RegisterBountyScore(0, 224986, -1);
    scoring().RegisterBountyScore(0, 224990, -1);
    EXPECT_EQ(bountyQueue().Count(), 1u);
    // Close pass, 618594 and the two of the group. A message held back does not hold back the
    // score.
    EXPECT_EQ(scoring().GetCategoryTotal(1), 250 + 10 + 5 + 5) << "still counted";
    scoring().RegisterBountyScore(0, 224982, -1);
    EXPECT_EQ(bountyQueue().Count(), 2u);

    // Three pending: no more messages.
    scoring().RegisterBountyScore(0, 224994, -1);
    EXPECT_EQ(bountyQueue().Count(), 2u) << "later than a shown one";
    // An id outside the group is not held back by it, and becomes the third pending message beside
    // 224986 and 224982.
    scoring().RegisterBountyScore(0, 618470 + 2, -1);
    EXPECT_EQ(view().GetPendingCount(), 3u);
    scoring().RegisterBountyScore(0, 618474, -1);
    EXPECT_EQ(bountyQueue().Count(), 3u) << "three pending";

    // A removed message is forgotten; a full queue takes nothing.
    bountyQueue().RemoveMessage(view().GetPending(0).handle);
    while (!bountyQueue().IsFull())
        bountyQueue().PushMessage(h, 1, "Other", nullptr, 0, nullptr);
    ASSERT_EQ(bountyQueue().Count(), 7u);
    scoring().RegisterBountyScore(0, 618476, -1);
    EXPECT_EQ(view().GetPendingCount(), 2u) << "the dropped one left the pending list, nothing was pushed";
}

TEST_F(ScoringTest, ACategoryPastTheEightSlotsHasNoBestScore)
{
    // The best scores are indexed by category id, so 12 has no entry there. The totals go by slot,
    // where this category is simply slot 0, so the 40 still counts.
    const VastrelInstance* far = modeData.AddCategory(12, 600, 1.0f);
    mode_test::GameModeData::Mode m{8};
    m.racerCategories = {far};
    modes().gameModeLists[0] = modeData.AddList({modeData.AddMode(m)});
    RunChallengeWithRecord(13, 1, modeData.AddChallenge(8));
    std::vector<Type> types = {{4242, 40, 12, 1, 0, 1}};
    scoring().scoreTable = tables.ScoreTable(types);
    scoring().Reset();
    scoring().Update();
    scoring().RegisterBountyScore(0, 4242, -1);
    EXPECT_EQ(Total(), 40);
    EXPECT_EQ(view().GetResultCount(), 1u) << "the result list still counts it";
    for (const ScoringAction& best : view().bestCategoryScores)
        EXPECT_EQ(best.amount, 0);
}

TEST_F(ScoringTest, UpdateTotalsIntoTheStatusRecordAndClearsAtZero)
{
    scoring().RegisterBountyScore(0, 618440, 40000);
    view().Update();
    EXPECT_EQ(view().totalScore, 80000);
    // 40000 times 2 is 80000. The record keeps the low 16 bits, 80000 less 65536, which is 14464.
    EXPECT_EQ(fakes.status, uint16_t(80000 & 0xFFFF));
    EXPECT_EQ(fakes.statusWrites, 1u);
    view().Update();
    EXPECT_EQ(fakes.statusWrites, 1u) << "unchanged";
    ScoringViewModel& other = module->scoringViewModels[2];
    other.Update();
    EXPECT_EQ(other.totalScore, 0) << "only the local competitor's record";
    // Makes sure there is something to clear, or the zeros after the Reset would prove nothing.
    EXPECT_GT(view().GetResultCount() + uint32_t(view().bestCategoryScores[kCategoryA].amount), 0u);
    scoring().Reset();
    // The view model clears itself when it finds the total at 0, so a Reset of the manager reaches
    // the results, best scores and status record only through this call.
    view().Update();
    EXPECT_EQ(view().totalScore, 0);
    EXPECT_EQ(view().GetResultCount(), 0u);
    EXPECT_EQ(view().bestCategoryScores[kCategoryA].amount, 0);
    EXPECT_EQ(fakes.status, 0u);
}

// ---- Bound properties ---------------------------------------------------------------------------

class ScoringBindingTest : public ScoringTest
{
protected:
    // The getter of a property of the type, called at the 1-based path index.
    template <class T> bool Read(const char* type, const char* property, void* object, uint32_t index, T& out)
    {
        // Types and properties are found by the CRC of their names. An unknown property returns
        // false and leaves the result untouched.
        const DovBinding::BindingTypeRecord* t = module->bindingManager.FindType(StringCrc32(type));
        const DovBinding::BindingPropertyRecord* p =
            DovBinding::BindingManager::FindProperty(t, StringCrc32(property));
        if (p == nullptr)
            return false;
        // The getter writes raw bytes, so the buffer is aligned for 8-byte values and zeroed. T
        // must be trivially copyable and at most 16 bytes, since the copy below takes sizeof out
        // from it.
        alignas(8) uint8_t buffer[16] = {};
        const bool ok = module->bindingManager.CallGetter(object, buffer, p->arity, p->location, index);
        std::memcpy(&out, buffer, sizeof out);
        return ok;
    }
};

TEST_F(ScoringBindingTest, ScoreValuesCategoriesAndFormats)
{
    int32_t value = 0;
    // For this property the path index carries the score type id itself and not a position in a
    // list.
    ASSERT_TRUE(Read("ScoringViewModel", "GetScoreValueForType", &view(), 618440, value));
    EXPECT_EQ(value, 1000);
    ASSERT_TRUE(Read("ScoringViewModel", "GetScoreValueForType", &view(), 12345, value));
    EXPECT_EQ(value, -1) << "not a score type";
    fakes.currentPursuitBounty = 4321;
    // 618144 is answered from the running pursuit's bounty and not from the score table. With no
    // current pair the bounty is shown as it is. A pair of two racers turns it into 0, and a cop
    // on either side brings it back.
    Read("ScoringViewModel", "GetScoreValueForType", &view(), 618144, value);
    EXPECT_EQ(value, 4321);
    AddCompetitor(3, kCompetitorAI, false, -1);
    AddCompetitor(4, kCompetitorAI, true, -1);
    fakes.pair[0] = 0;
    fakes.pair[1] = 3;
    Read("ScoringViewModel", "GetScoreValueForType", &view(), 618144, value);
    EXPECT_EQ(value, 0) << "two racers paired";
    fakes.pair[1] = 4;
    Read("ScoringViewModel", "GetScoreValueForType", &view(), 618144, value);
    EXPECT_EQ(value, 4321) << "a cop in the pair";

    uint32_t text = 0;
    Read("ScoringViewModel", "ShortDistanceFormat", &view(), 1, text);
    EXPECT_EQ(text, 256918u);
    module->unitsMetric = 1;
    Read("ScoringViewModel", "ShortDistanceFormat", &view(), 1, text);
    EXPECT_EQ(text, 256917u);

    scoring().RegisterBountyScore(0, 618447, 9);
    int32_t n = 0;
    Read("ScoringViewModel", "ActiveCategoryCount", &view(), 1, n);
    EXPECT_EQ(n, 2);
    // Path indices start at 1, so 2 reads slot 1, category B, where the 9 was just scored. The
    // index property then gives the category's id and not its slot.
    Read("ScoringViewModel", "ActiveCategory", &view(), 2, n);
    EXPECT_EQ(n, 9);
    Read("ScoringViewModel", "ActiveCategoryIndex", &view(), 2, n);
    EXPECT_EQ(n, int32_t(kCategoryB));
    Read("ScoringViewModel", "ActiveCategoryName", &view(), 1, text);
    EXPECT_EQ(text, 501u);
}

// ---- Script functions ---------------------------------------------------------------------------

TEST_F(ScoringTest, ScriptFunctionsFromARealLuaState)
{
    // Declared before the host, so the Lua state's memory is still there when the host is released
    // at the end.
    script_host_test::ScriptHeap heap;
    ScriptHost host;
    ScoringManager::RegisterScriptFunctions(host);
    lua_State* S = script_host_test::LoadWithoutBundle(host, &heap.heap);
    ASSERT_NE(S, nullptr);
    const char* script = R"(
        RegisterBountyScore(0, 618447)
        RegisterBountyScore(0, 618447, nil)
        RegisterBountyScore(0, 618445, 4)
        known = GetScoreValue(618440)
        unknown = GetScoreValue(42)
        EnableBountyEarning(false)
        RegisterBountyScore(0, 618447, 1000)
        EnableBountyEarning(1)
        RegisterBountyScore(0, 618447, 3.9)
        RegisterBountyScore("x", 618447, 5)
    )";
    ASSERT_EQ(luaL_dostring(S, script), 0) << lua_tostring(S, -1);
    // A missing amount and nil both take the default of 100, 4 is explicit and 3.9 truncates to 3.
    // The 1000 falls while earning is off, and the competitor "x" adds nothing and raises no
    // error.
    EXPECT_EQ(scoring().GetCategoryTotal(1), 100 + 100 + 4 + 3);
    lua_getglobal(S, "known");
    EXPECT_EQ(lua_tonumber(S, -1), 1000.0);
    lua_getglobal(S, "unknown");
    // The script function answers 0 for an unknown type, where the view model's property answers
    // -1.
    EXPECT_EQ(lua_tonumber(S, -1), 0.0);
    lua_pop(S, 2);
    EXPECT_TRUE(scoring().IsBountyEarningEnabled());
    host.Release();
}
} // namespace scoring_manager_test

namespace scoring_manager_test
{
// The game's own readers: the bounty of a competitor's running pursuit, the running pursuit's
// bounty, and the local player's status score, read and written (the record marked changed).
TEST(ScoringManagerDefaultLinks, ReadThePursuitsAndTheLocalStatusRecord)
{
    auto data = std::make_unique<GameLogicModuleData>();
    const ScoringManager::Links l = ScoringManager::DefaultLinks();
    EXPECT_EQ(l.pursuitBounty(*data, 2), nullptr) << "no pursuit manager";
    EXPECT_EQ(l.currentPursuitBounty(*data), 0);
    EXPECT_EQ(l.readStatusScore(*data), 0u) << "no status manager";
    // There is no record to write to, so the check is that the call returns at all.
    l.writeStatusScore(*data, 5);
    EXPECT_FALSE(l.isHardStop(*data, 2)) << "no busting manager";

    auto pursuits = std::make_unique<PursuitManager>();
    data->modes.pursuitManager = pursuits.get();
    pursuits->currentBounty = 4500;
    EXPECT_EQ(l.currentPursuitBounty(*data), 4500);
    // Competitor 2 pursues 5: both records list the other.
    pursuits->records[2].targets[0] = 5;
    pursuits->records[2].targetCount = 1;
    pursuits->records[5].pursuers[0] = 2;
    pursuits->records[5].pursuerCount = 1;
    // The reader goes by the pursuers in the competitor's own record. Competitor 2 has only a
    // target so far, so there is no bounty to point at.
    EXPECT_EQ(l.pursuitBounty(*data, 2), nullptr) << "a target without a pursuer is no pursuit";
    pursuits->records[2].pursuers[0] = 2;
    pursuits->records[2].pursuerCount = 1;
    pursuits->records[2].bounty = 700;
    int32_t* bounty = l.pursuitBounty(*data, 2);
    // The address is compared and not just the value: the scoring adds through this pointer, so it
    // must lead to the record itself and not to a copy.
    ASSERT_EQ(bounty, &pursuits->records[2].bounty);
    EXPECT_EQ(*bounty, 700);
    EXPECT_EQ(l.pursuitBounty(*data, 3), nullptr);
    // 8 and -1 lie just outside the competitor slots 0 to 7 and must give null, not a neighbouring
    // record.
    EXPECT_EQ(l.pursuitBounty(*data, 8), nullptr);
    EXPECT_EQ(l.pursuitBounty(*data, -1), nullptr);

    auto status = std::make_unique<PlayerStatusManager>();
    status->Init(data.get());
    data->modes.playerStatusManager = status.get();
    Competitor& local = data->competitors.records[3];
    local.active = 1;
    local.type = kCompetitorLocalPlayer;
    // Slot 3 and not 0, so a reader that assumed the first slot would fail.
    data->competitors.localIndex = 3;
    status->status[3].score = 1234;
    // Cleared so that the 1 seen after the write can only come from the write.
    status->status[3].changed = 0;
    EXPECT_EQ(l.readStatusScore(*data), 1234u);
    // Above 32767, so a signed 16-bit step anywhere on the way would turn it negative.
    l.writeStatusScore(*data, 40000);
    EXPECT_EQ(l.readStatusScore(*data), 40000u) << "16 bits kept whole";
    EXPECT_EQ(status->status[3].changed, 1);
    EXPECT_EQ(status->status[2].score, 0);
}
} // namespace scoring_manager_test
