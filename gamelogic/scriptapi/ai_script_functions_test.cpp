/*
 * Tests the AI script rows by running short Lua chunks and looking at what they return and what
 * they post. AIScriptsTest replaces the AI inbox and the role links with its own, so a row's
 * commands can be read back and counted. The derived fixtures add balancing data, an event with
 * opponent entries, and a colour list in low memory. Cases that loop reset the inbox before each
 * call, since posts would otherwise add up. Expected values are picked so that mixing up slot,
 * driver and car numbers shows.
 */
#include <cfloat>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "ai/ai_commands.h"
#include "ai/ai_module.h"
#include "racecar/race_car_commands.h"
#include "racecar/race_car_module.h"
#include "racecar/race_car_paint.h"
#include "resource/loader/loader_test_support.h"
#include "resource/loader/resource_entry.h"
#include "resource/vehicle_list.h"
#include "gamelogic/managers/balancing_test_support.h"
#include "gamelogic/pursuit/role_test_world.h"
#include "gamelogic/scriptapi/ai_script_functions.h"
#include "gamelogic/scriptapi/script_api_test_event.h"
#include "gamelogic/scriptapi/script_api_test_world.h"

namespace ai_script_functions_test
{
using KoMathVPU::Vector4;
using script_api_test::ScriptWorldTest;

// Base fixture for the AI rows. It puts a private AI inbox into the module directory for the
// length of one test and puts back what was there before.
class AIScriptsTest : public ScriptWorldTest
{
protected:
    void SetUp() override
    {
        ScriptWorldTest::SetUp();
        // Starts with a fresh record of role calls, as the fake lives outside the fixture and
        // would carry posts over from an earlier test.
        role_test::Roles() = role_test::FakeRoles();
        RoleWorld::GetLinks() = role_test::FakeRoleLinks();
        ModuleDirectory& d = GetModuleDirectory();
        // Both slots are saved although just the input is replaced here, because the
        // turning-around test installs a handle of its own.
        m_savedInput = d.GetInboxSlot(InboxSlot::AIInput);
        m_savedHandle = d.GetInboxSlot(InboxSlot::AIHandle);
        d.SetInboxSlot(InboxSlot::AIInput, aiInput.get());
    }
    void TearDown() override
    {
        // The slots are restored before the base TearDown, and before aiInput is destroyed with
        // the fixture, so the directory does not keep a pointer to a dead inbox.
        ModuleDirectory& d = GetModuleDirectory();
        d.SetInboxSlot(InboxSlot::AIInput, m_savedInput);
        d.SetInboxSlot(InboxSlot::AIHandle, m_savedHandle);
        RoleWorld::ResetLinks();
        ScriptWorldTest::TearDown();
    }
    std::vector<AIDriveRequestCommand> DriveRequests() const
    {
        return CommandsOf<AIDriveRequestCommand>(*aiInput, kAIDriveRequest);
    }
    std::vector<AIAssignControllerCommand> Assigns() const
    {
        return CommandsOf<AIAssignControllerCommand>(*aiInput, kAIAssignController);
    }
    // Counts commands of every kind, which makes it the stricter check for rows that must post
    // nothing.
    size_t AICommandCount() const { return Commands(*aiInput).size(); }
    // An AI competitor in slot c whose controlling driver is `driver`.
    Competitor& AIWithDriver(int32_t c, int32_t driver)
    {
        Competitor& r = Racer(c, kCompetitorAI);
        r.controller = kControllerAI;
        r.aiDriver = driver;
        return r;
    }
    // The car at the position, its forward row along the direction.
    void PlaceRaceCar(int32_t car, const Vector4& position, const Vector4& forward)
    {
        SetCar(car, 0.0f, position);
        // Row 2 of the matrix is the heading the rows under test work with, so setting it aims the
        // car without building a full rotation.
        raceCars->cars[car].worldMatrix.rows[2] = forward;
    }
    // A drive request with every field at its defaults but speed and target.
    static void ExpectDefaultsBut(const AIDriveRequest& r, float speed, int32_t target, const std::string& what)
    {
        // Compared exactly: default values and copied speeds go through no arithmetic here.
        // Callers that expect a rounded speed check it first and then pass the request's own
        // value.
        EXPECT_EQ(r.first, speed) << what;
        EXPECT_EQ(r.index, target) << what;
        for (uint32_t w : r.words)
            EXPECT_EQ(w, 0u) << what;
        for (float v : r.limits)
            EXPECT_EQ(v, FLT_MAX) << what;
        EXPECT_EQ(r.lastIndex, -1) << what;
        EXPECT_EQ(r.flag, 0u) << what;
    }

    std::unique_ptr<AIModuleInput> aiInput = std::make_unique<AIModuleInput>();

private:
    void* m_savedInput = nullptr;
    void* m_savedHandle = nullptr;
};

// Compares the registered names with a separately written list, so a row that is added, dropped or
// moved in the table fails here.
TEST_F(AIScriptsTest, EveryBuiltRowIsRegisteredInTheTablesOrder)
{
    const std::vector<std::string> table = {
        "AIDrive", "AIDriveAtSpeed", "AIDriveInterceptor", "AIBustedBehaviour", "AIDrivePlayerAtSpeed",
        "GetOpponentVehicleId", "GetOpponentColourId", "DoIntroCutScene", "GetOpponentToughness",
        "GetMidRaceJoinPercentage", "GetMidRaceJoinTrigger", "HasToActivateOnPlayer", "AIStopDrivingPlayer",
        "IsAIControllingCompetitor", "IsCompetitorTurningAround", "IsPlayerFacingCompetitor", "GetFirstAICompetitor",
        "SetAICompetitorName", "SetAIRacerName", "GetPositionAlongRoute", "ValidateAICarColour"};
    // There is room for more than the 21 rows, so a table that grew would show as a wrong count
    // and not be cut off.
    const char* names[32] = {};
    const uint32_t n = AIScripts::GetNames(names, 32);
    // An assertion and not an expectation, because the loop below indexes both lists up to n.
    ASSERT_EQ(n, table.size()) << "every row is built";
    for (uint32_t i = 0; i < n; ++i)
    {
        EXPECT_TRUE(IsCFunction(names[i])) << names[i];
        EXPECT_EQ(names[i], table[i]) << "row " << i;
    }
}

TEST_F(AIScriptsTest, BehaviourNamesAreMatchedExactlyAndAnythingElseIsFreeRoam)
{
    struct Case
    {
        const char* name;
        uint32_t number;
    };
    const Case cases[] = {
        {"KeepBehaviour", 0}, {"Race", 1},           {"RaceStart", 2},   {"FreeRoam", 3},  {"Escape", 4},
        {"GroupEscape", 5},   {"TurnAround", 6},     {"PostRace", 7},    {"StartingGrid", 8}, {"Idle", 9},
        {"Busting", 10},      {"Chasing", 11},       {"ChasingStandby", 12}, {"race", 3},  {"RACE", 3},
        {"Race ", 3},         {"", 3},               {"Chasing2", 3},
    };
    // Slot 2 and driver 5 differ on purpose; a row that posted the slot number would fail the
    // controller check.
    AIWithDriver(2, 5);
    for (const Case& c : cases)
    {
        aiInput->Reset();
        // The target argument keeps the event's race settings out of the request, so the other
        // fields can be checked against their defaults.
        Run(("AIDrive(2, '" + std::string(c.name) + "', 6)").c_str());
        const auto posts = DriveRequests();
        ASSERT_EQ(posts.size(), 1u) << c.name;
        EXPECT_EQ(posts[0].behaviourType, c.number) << c.name;
        EXPECT_EQ(posts[0].controller, 5u) << "the competitor's driver, not its slot: " << c.name;
        ExpectDefaultsBut(posts[0].request, FLT_MAX, 6, c.name);
    }
    // Null cannot be reached through a quoted Lua string, so it is tried directly.
    EXPECT_EQ(AIScripts::BehaviourNumber(nullptr), 3u);
}

TEST_F(AIScriptsTest, DriveRequestsGoToTheControllingDriverWithTheirSpeedAndTarget)
{
    AIWithDriver(1, 3);
    // Driver 0 checks that the lowest driver number is taken as a real driver and not as none.
    AIWithDriver(4, 0);
    struct Case
    {
        const char* call;
        uint32_t driver, behaviour;
        float speed;
        int32_t target;
    };
    // Covers both forms of each targeted row. A target of -1 is accepted and gives the default
    // index, 25 mph gives 11.176, and the lower-case 'race' falls back to behaviour 3.
    const Case cases[] = {
        {"AIDrive(1, 'Race')", 3, 1, FLT_MAX, -1},
        {"AIDrive(4, 'Escape', 2)", 0, 4, FLT_MAX, 2},
        {"AIDrive(4, 'Idle', -1)", 0, 9, FLT_MAX, -1},
        {"AIDriveAtSpeed(1, 'Race', 100)", 3, 1, 44.704f, -1},
        {"AIDriveAtSpeed(4, 'race', 25)", 0, 3, 11.176f, -1},
        {"AIDriveInterceptor(1)", 3, 4, FLT_MAX, -1},
        {"AIDriveInterceptor(4, 7)", 0, 4, FLT_MAX, 7},
    };
    for (const Case& c : cases)
    {
        aiInput->Reset();
        Run(c.call);
        const auto posts = DriveRequests();
        ASSERT_EQ(posts.size(), 1u) << c.call;
        EXPECT_EQ(posts[0].controller, c.driver) << c.call;
        EXPECT_EQ(posts[0].behaviourType, c.behaviour) << c.call;
        // The tolerance is 0 for FLT_MAX, an untouched default that must match exactly; converted
        // speeds are allowed a rounding error.
        EXPECT_NEAR(posts[0].request.first, c.speed, c.speed == FLT_MAX ? 0.0f : 1e-5f) << c.call;
        AIDriveRequest request = posts[0].request;
        if (std::string(c.call) == "AIDrive(1, 'Race')")
        {
            // Without balancing data the race set-up only clears the ram chance (word 9).
            EXPECT_EQ(request.limits[4], 0.0f) << c.call;
            // Put back to the default once checked, so that the common check below can cover the
            // remaining fields.
            request.limits[4] = FLT_MAX;
        }
        ExpectDefaultsBut(request, request.first, c.target, c.call);
    }
}

// The event's drive settings reach "AIDrive" and "AIDriveInterceptor" through the balancing data.
class DriveSettingsTest : public AIScriptsTest
{
protected:
    using F = RaceBalancingManager::DriveFields;
    // Carries an integer setting as a float with the same bits, because the lists below hold
    // floats.
    static float Bits(uint32_t w) { return balancing_test::BalancingData::Bits(w); }

    void SetUp() override
    {
        AIScriptsTest::SetUp();
        // Ranks count competitors of a kind in slot order. Slot 2 has AI rank 2 but cop rank 1, so
        // the tests can tell which rank picks which list entry. The lists have two entries each,
        // which puts AI rank 2 past their end.
        AIWithDriver(0, 5).isCop = 1; // AI rank 0, cop rank 0
        AIWithDriver(1, 3);           // AI rank 1
        AIWithDriver(2, 4).isCop = 1; // AI rank 2, cop rank 1
        RaceBalancingManager& b = module->raceBalancing;
        // These racer values are picked by AI rank: 11 and 3.5 for slot 0, 22 and 7.25 for slot 1.
        b.data[2] = data.Instance({{F::kRamChance, {11.0f, 22.0f}}, {F::kRamChanceAfter, {3.5f, 7.25f}}}, {});
        // These values are picked by cop rank, so slot 0 takes the first of each pair and slot 2
        // the second.
        b.data[3] = data.Instance({{F::kCopRams, {Bits(1), Bits(0)}},
                                   {F::kCopSpeed, {90.0f, 80.0f}},
                                   {F::kCopTopSpeed, {120.0f, 110.0f}},
                                   {F::kCopAwareness, {0.6f, 0.4f}},
                                   {F::kCopCatchUpGain, {1.5f, 2.5f}}},
                                  {});
        // Picked by AI rank again. Speed, top speed and awareness overlap with the cop list, so a
        // cop shows which of the two wins.
        b.data[4] = data.Instance({{F::kNitrousMode, {Bits(2), Bits(7)}},
                                   {F::kSpeed, {50.0f, 100.0f}},
                                   {F::kTopSpeed, {60.0f, 140.0f}},
                                   {F::kPullsAway, {Bits(0), Bits(1)}},
                                   {F::kAwareness, {0.25f, 0.75f}},
                                   {F::kSwerveInterval, {4.0f, 6.0f}},
                                   {F::kSwerveTime, {0.5f, 1.25f}}},
                                  {});
    }
    AIDriveRequest DriveOf(const char* call)
    {
        aiInput->Reset();
        Run(call);
        const auto posts = DriveRequests();
        EXPECT_EQ(posts.size(), 1u) << call;
        // Gives back a default request when nothing was posted, so a failed count does not lead to
        // reading an empty vector.
        return posts.empty() ? DefaultAIDriveRequest() : posts[0].request;
    }

    // A fixture member, so it lives through the test body and TearDown while the module's
    // balancing data refers to it.
    balancing_test::BalancingData data;
};

// Slot 1 has AI rank 1 and is no cop, so it takes the second value of each racer and AI list and
// nothing from the cop list.
TEST_F(DriveSettingsTest, AnAIRacerTakesItsRanksRacerAndAISettings)
{
    const AIDriveRequest r = DriveOf("AIDrive(1, 'Race')");
    EXPECT_NEAR(r.first, 44.704f, 1e-4f) << "100 mph";
    EXPECT_EQ(r.index, -1);
    EXPECT_EQ(r.words[0], 0u);
    EXPECT_EQ(r.words[1], 3u) << "pulls away: drive mode 3";
    EXPECT_EQ(r.words[2], 7u) << "nitrous mode";
    EXPECT_EQ(r.limits[0], 6.0f) << "word 5, swerve interval";
    // The words in these messages count from the start of the request: limit i is word i + 5, so
    // limit 1 is word 6 and limit 14 is word 19.
    EXPECT_EQ(r.limits[1], 1.25f) << "word 6, swerve time";
    EXPECT_EQ(r.limits[4], 22.0f) << "word 9, ram chance";
    EXPECT_EQ(r.limits[6], 0.75f) << "word 11, awareness";
    // 140 mph times 0.44704.
    EXPECT_NEAR(r.limits[14], 62.5856f, 1e-4f) << "word 19, 140 mph";
    EXPECT_EQ(r.limits[15], 7.25f) << "word 20, ram chance after";
    // The limits not checked above; together the two groups cover indices 0 to 16, so a setting
    // written to a wrong field shows up.
    for (uint32_t i : {2u, 3u, 5u, 7u, 8u, 9u, 10u, 11u, 12u, 13u, 16u})
        EXPECT_EQ(r.limits[i], FLT_MAX) << i;
    EXPECT_EQ(r.lastIndex, -1);
    EXPECT_EQ(r.flag, 0u);
}

// Slot 0 shows the cop value winning where both lists have one, with 90 mph over the AI list's 50,
// and the racer value surviving where the cop list has none. Slot 2 then shows cop values applied
// although its AI rank has no entry.
TEST_F(DriveSettingsTest, ACopsCopRankEntryOverridesTheRacerValues)
{
    AIDriveRequest r = DriveOf("AIDrive(0, 'Chasing')");
    // The cop setting is a yes or no that becomes a chance of 100 or 0. It replaces the racer
    // chance of 11 here.
    EXPECT_EQ(r.limits[4], 100.0f) << "cop rank 0 rams";
    EXPECT_NEAR(r.first, 40.2336f, 1e-4f) << "90 mph";
    EXPECT_NEAR(r.limits[14], 53.6448f, 1e-4f) << "120 mph";
    EXPECT_EQ(r.limits[6], 0.6f);
    EXPECT_EQ(r.limits[9], 1.5f) << "word 14, catch-up gain";
    EXPECT_EQ(r.words[1], 1u) << "AI rank 0 does not pull away: drive mode 1";
    EXPECT_EQ(r.words[2], 2u);
    EXPECT_EQ(r.limits[15], 3.5f) << "the racer value the cop entry does not set";

    r = DriveOf("AIDrive(2, 'Chasing')");
    // A cop setting of no is written as 0 and not left at the default, so it differs from a
    // setting that is missing.
    EXPECT_EQ(r.limits[4], 0.0f) << "cop rank 1 does not ram, over the racer chance";
    EXPECT_NEAR(r.first, 35.7632f, 1e-4f) << "80 mph";
    EXPECT_NEAR(r.limits[14], 49.1744f, 1e-4f) << "110 mph";
    EXPECT_EQ(r.limits[6], 0.4f);
    EXPECT_EQ(r.limits[9], 2.5f);
    // No AI entry means the drive mode stays 0, while a rank that has an entry saying no gives 1.
    EXPECT_EQ(r.words[1], 0u) << "AI rank 2 is past the AI list";
    EXPECT_EQ(r.limits[15], FLT_MAX) << "AI rank 2 is past the racer list";
}

TEST_F(DriveSettingsTest, SettingsThatWereNotLoadedLeaveTheDefaults)
{
    // Names a single data set, at index 2, and leaves the others at 0.
    const uint32_t onlyRacerSettings[RaceBalancingManager::kDataSets] = {0, 0, 3, 0, 0};
    module->raceBalancing.Setup(onlyRacerSettings);
    EXPECT_EQ(module->raceBalancing.GetState(), uint32_t(RaceBalancingManager::kRunning)) << "nothing to load";
    AIDriveRequest r = DriveOf("AIDrive(1, 'Race')");
    // The set-up writes a ram chance of 0 even without data, so this limit is taken out before the
    // rest is compared with the defaults.
    EXPECT_EQ(r.limits[4], 0.0f);
    r.limits[4] = FLT_MAX;
    ExpectDefaultsBut(r, FLT_MAX, -1, "number 3 alone");
    r = DriveOf("AIDrive(1, 'Race', 2)");
    // With a target the race set-up is not run at all, so here the ram chance keeps its default
    // too.
    ExpectDefaultsBut(r, FLT_MAX, 2, "a target instead of the set-up");
}

TEST_F(DriveSettingsTest, TheInterceptorTakesEveryValueOfItsData)
{
    InterceptorBalancing& i = module->interceptorBalancing;
    // Asked first without data, which shows that the values further down come from the instance
    // and not from the set-up itself.
    AIDriveRequest r = DriveOf("AIDriveInterceptor(1)");
    ExpectDefaultsBut(r, FLT_MAX, -1, "no interceptor data");

    using IF = InterceptorBalancing::Fields;
    // Most values are distinct, so two swapped fields would show in the comparison below.
    i.data = data.Instance({}, {{IF::kSwerveMode, Bits(3)},
                                {IF::kRunMode, Bits(2)},
                                {IF::kTurnsAround, Bits(1)},
                                {IF::kSpeed, 70.0f},
                                {"SwerveInterval", 5.5f},
                                {"SwerveTime", 0.75f},
                                {"PullAwayTime", 2.5f},
                                {"SideRoadChance", 0.3f},
                                {"LeaveStraightChance", 0.2f},
                                {"LeastTimeOutsideIdle", 1.75f},
                                {"LeastTimeWithoutHit", 4.5f},
                                {"CatchUpGain", 12.0f},
                                {"MarginDistance", 35.0f},
                                {IF::kLeastSpeed, 30.0f},
                                {IF::kFullMarginSpeed, 90.0f},
                                {"BreakawayDistance", 400.0f},
                                {IF::kTopSpeed, 150.0f},
                                {"TurnAroundAfter", 9.0f}});
    r = DriveOf("AIDriveInterceptor(1, 6)");
    EXPECT_NEAR(r.first, 31.2928f, 1e-4f) << "70 mph";
    // The target goes into the request after the data has filled it, so 6 must still be there.
    EXPECT_EQ(r.index, 6) << "the target after the data";
    EXPECT_EQ(r.words[0], 3u);
    EXPECT_EQ(r.words[1], 2u);
    EXPECT_EQ(r.words[2], 0u);
    EXPECT_EQ(r.flag, 1u);
    // In limit order, with FLT_MAX at 3, 6 and 15, which the data does not set. The speeds are
    // converted: 30 mph gives 13.4112, 90 gives 40.2336 and 150 gives 67.056.
    const float expected[17] = {5.5f, 0.75f, 2.5f, FLT_MAX, 0.3f, 0.2f, FLT_MAX, 1.75f, 4.5f,
                                12.0f, 35.0f, 13.4112f, 40.2336f, 400.0f, 67.056f, FLT_MAX, 9.0f};
    for (uint32_t k = 0; k < 17; ++k)
        EXPECT_NEAR(r.limits[k], expected[k], expected[k] == FLT_MAX ? 0.0f : 1e-4f) << "limit " << k;
    EXPECT_EQ(r.lastIndex, -1);
}

TEST_F(AIScriptsTest, DriveRequestsForNoDriverOrOutOfRangeArgumentsPostNothing)
{
    AIWithDriver(1, 3);
    Racer(2, kCompetitorAI);  // no driver yet
    // Keeps its driver number but is inactive, so a row that read the driver without looking at
    // the active flag would post.
    AIWithDriver(5, 6).active = 0;
    // The rows return no results, refused or not.
    for (const char* call :
         {"return AIDrive(2, 'Race')", "return AIDrive(5, 'Race')", "return AIDrive(8, 'Race')",
          "return AIDrive(-1, 'Race')", "return AIDrive(1, 'Race', 8)", "return AIDrive(1, 'Race', -2)",
          "return AIDriveAtSpeed(9, 'Race', 10)", "return AIDriveInterceptor(2)", "return AIDriveInterceptor(1, 8)",
          "return AIDriveInterceptor(12)", "return AIBustedBehaviour(0, 8)"})
    {
        // Each call starts with an empty inbox, so a stray post is blamed on the call that made
        // it.
        aiInput->Reset();
        Run(call);
        EXPECT_EQ(AICommandCount(), 0u) << call;
        // The chunks begin with return, so a value pushed by the row would be left on the stack
        // and counted here.
        EXPECT_EQ(lua_gettop(L), 0) << call;
    }
}

TEST_F(AIScriptsTest, PlayerCarHandedToTheAIAndBack)
{
    Competitor& local = Racer(1, kCompetitorLocalPlayer, 0);
    local.controller = kControllerHuman;
    // Slot 1 with car 3: the assignment must name the slot, and the driven-by-AI notice must name
    // the car.
    local.car = 3;
    Racer(0, kCompetitorAI).controller = kControllerAI;

    Run("return IsAIControllingCompetitor(1)");
    EXPECT_FALSE(Bool(1));
    Run("AIDrivePlayerAtSpeed('Chasing', 50)");
    auto assigns = Assigns();
    ASSERT_EQ(assigns.size(), 1u);
    EXPECT_EQ(assigns[0].competitor, 1u);
    EXPECT_EQ(assigns[0].behaviourType, 11u);
    EXPECT_NEAR(assigns[0].request.first, 22.352f, 1e-5f);
    ExpectDefaultsBut(assigns[0].request, assigns[0].request.first, -1, "at speed");
    // The controller has changed at this point, yet no notice went out for the car; handing the
    // car back below does send one.
    EXPECT_TRUE(role_test::Roles().drivenByAI.empty()) << "driving the player at speed posts no command 15";
    // The player under AI control gives true, while a real AI competitor under AI control gives
    // false.
    Run("return IsAIControllingCompetitor(1), IsAIControllingCompetitor(0)");
    EXPECT_TRUE(Bool(1));
    EXPECT_FALSE(Bool(2));

    aiInput->Reset();
    Run("AIStopDrivingPlayer()");
    EXPECT_EQ(CommandsOf<AICompetitorCommand>(*aiInput, kAIReleaseController).size(), 1u);
    ASSERT_EQ(role_test::Roles().drivenByAI.size(), 1u);
    // Car 3 with the value 0, which means driven by the player.
    EXPECT_EQ(role_test::Roles().drivenByAI[0], (std::pair<int32_t, int32_t>{3, 0}));
    Run("return IsAIControllingCompetitor(1)");
    EXPECT_FALSE(Bool(1));
    EXPECT_EQ(local.controller, kControllerHuman);
}

TEST_F(AIScriptsTest, BustedBehaviourHandsTheLocalCarToABustingDriverAimedAtTheTarget)
{
    Competitor& local = Racer(2, kCompetitorLocalPlayer, 0);
    local.controller = kControllerHuman;
    local.car = 6;
    // The first argument names slot 0, but the post below is for slot 2, the local competitor.
    Run("AIBustedBehaviour(0, 4)");
    const auto assigns = Assigns();
    ASSERT_EQ(assigns.size(), 1u);
    EXPECT_EQ(assigns[0].competitor, 2u);
    EXPECT_EQ(assigns[0].behaviourType, 10u);
    ExpectDefaultsBut(assigns[0].request, FLT_MAX, 4, "busted");
    // Car 6 with the value 1, which means driven by the AI.
    ASSERT_EQ(role_test::Roles().drivenByAI.size(), 1u);
    EXPECT_EQ(role_test::Roles().drivenByAI[0], (std::pair<int32_t, int32_t>{6, 1}));

    // Without a car the controller changes but no command 15 goes out; a bad target does nothing.
    Run("AIStopDrivingPlayer()");
    local.car = -1;
    // The stop above recorded a notice while the car was still there; clearing it lets the last
    // check see just what follows.
    role_test::Roles().drivenByAI.clear();
    aiInput->Reset();
    // Run while the player is back in control, so an empty inbox shows that the bad target stopped
    // the change of controller as well.
    Run("AIBustedBehaviour(0, 9)");
    EXPECT_EQ(AICommandCount(), 0u);
    // A valid target without a car: the assignment goes out, and the check at the end finds no
    // notice.
    Run("AIBustedBehaviour(0, 5)");
    EXPECT_EQ(Assigns().size(), 1u);
    Run("AIStopDrivingPlayer()");
    EXPECT_TRUE(role_test::Roles().drivenByAI.empty());
}

TEST_F(AIScriptsTest, AIControlIsJudgedAgainstEachTypesOwnKind)
{
    struct Case
    {
        ECompetitorType type;
        ECompetitorController controller;
        bool differs;
    };
    // The nine pairs of three competitor types and three controllers; each type has one controller
    // that counts as its own.
    const Case cases[] = {
        {kCompetitorLocalPlayer, kControllerHuman, false}, {kCompetitorLocalPlayer, kControllerAI, true},
        {kCompetitorLocalPlayer, kControllerNetwork, true}, {kCompetitorRemotePlayer, kControllerNetwork, false},
        {kCompetitorRemotePlayer, kControllerAI, true},     {kCompetitorRemotePlayer, kControllerHuman, true},
        {kCompetitorAI, kControllerAI, false},              {kCompetitorAI, kControllerHuman, true},
        {kCompetitorAI, kControllerNetwork, true},
    };
    for (const Case& c : cases)
    {
        Competitor& r = Racer(3, c.type, 1);
        r.controller = c.controller;
        Run("return IsAIControllingCompetitor(3)");
        EXPECT_EQ(Bool(1), c.differs) << c.type << "/" << c.controller;
    }
    // The last case left this record with an AI type under network control, which gave true, so
    // false now can come only from the inactive flag.
    module->competitors.records[3].active = 0;
    Run("return IsAIControllingCompetitor(3), IsAIControllingCompetitor(8), IsAIControllingCompetitor(-1)");
    EXPECT_FALSE(Bool(1));
    EXPECT_FALSE(Bool(2));
    EXPECT_FALSE(Bool(3));
}

TEST_F(AIScriptsTest, FirstAICompetitorIsTheLowestActiveAISlot)
{
    Run("return GetFirstAICompetitor()");
    // With no competitors set up the answer is -1, not 0, since 0 is a valid slot.
    EXPECT_EQ(Number(1), -1.0);
    Racer(0, kCompetitorLocalPlayer, 0);
    Racer(2, kCompetitorRemotePlayer, 1);
    // Human and remote players are active here but are not of the AI type, so the answer stays -1.
    Run("return GetFirstAICompetitor()");
    EXPECT_EQ(Number(1), -1.0);
    Racer(6, kCompetitorAI);
    // Slot 6 is set up before slot 4, so the expected 4 follows from slot order and not from the
    // order of creation. Slot 1 would be lower still but is inactive.
    Racer(4, kCompetitorAI);
    Racer(1, kCompetitorAI).active = 0;
    Run("return GetFirstAICompetitor()");
    EXPECT_EQ(Number(1), 4.0);
}

TEST_F(AIScriptsTest, PlayerFacesACompetitorAheadOfItsCarOnly)
{
    Racer(0, kCompetitorLocalPlayer, 0);
    Racer(5, kCompetitorAI);
    // The player heads along (0.6, 0, 0.8).
    PlaceRaceCar(0, {10.0f, 1.0f, 20.0f, 1.0f}, {0.6f, 0.0f, 0.8f, 0.0f});
    struct Case
    {
        Vector4 at;
        bool facing;
    };
    // The offsets are worked out from the player at (10, 20) in x and z. The second case is also 8
    // units higher, which changes nothing because the heading has no vertical part.
    const Case cases[] = {
        {{13.0f, 1.0f, 24.0f, 1.0f}, true},   // straight ahead
        {{30.0f, 9.0f, 5.0f, 1.0f}, false},   // 0.6 * 20 + 0.8 * -15 = 0: square to the side
        {{7.0f, 1.0f, 16.0f, 1.0f}, false},   // straight behind
        {{14.0f, 1.0f, 17.0f, 1.0f}, false},  // square to the other side
        {{-20.0f, 1.0f, 45.0f, 1.0f}, true},  // -18 + 20 > 0
        {{40.0f, 1.0f, -3.0f, 1.0f}, false},  // 0.6 * 30 + 0.8 * -23 = -0.4
    };
    for (const Case& c : cases)
    {
        // The competitor's own heading is the same in each case and has no part in the answer.
        PlaceRaceCar(5, c.at, {1.0f, 0.0f, 0.0f, 0.0f});
        Run("return IsPlayerFacingCompetitor(5)");
        EXPECT_EQ(Bool(1), c.facing) << c.at.x << ", " << c.at.z;
    }
    PlaceRaceCar(5, {13.0f, 1.0f, 24.0f, 1.0f}, {1.0f, 0.0f, 0.0f, 0.0f});
    // The car stays where it was, straight ahead; just the competitor's link to it is cut.
    module->competitors.records[5].car = -1;
    Run("return IsPlayerFacingCompetitor(5), IsPlayerFacingCompetitor(8)");
    EXPECT_FALSE(Bool(1)) << "no competitor car";
    EXPECT_FALSE(Bool(2));
    module->competitors.records[5].car = 5;
    module->competitors.records[0].car = -1;
    Run("return IsPlayerFacingCompetitor(5)");
    EXPECT_FALSE(Bool(1)) << "no player car";
}

TEST_F(AIScriptsTest, TurningAroundIsTheDriversCurrentBehaviour)
{
    auto ai = std::make_unique<AIModule>();
    ai->Initialise(0x1234);
    ModuleHandle handle(ai.get());
    // Puts a real module behind the handle slot, since the row asks the AI module for the driver's
    // current behaviour instead of posting a command.
    GetModuleDirectory().SetInboxSlot(InboxSlot::AIHandle, &handle);
    AIController& turning = ai->controllers[5];
    // Points the current behaviour straight at the turn-around object, so no simulation step is
    // needed to get there.
    turning.current = &turning.turnAround;
    AIWithDriver(1, 5);
    AIWithDriver(2, 2);
    Racer(3, kCompetitorAI);
    Run("return IsCompetitorTurningAround(1), IsCompetitorTurningAround(2), IsCompetitorTurningAround(3), "
        "IsCompetitorTurningAround(8)");
    EXPECT_TRUE(Bool(1));
    EXPECT_FALSE(Bool(2)) << "a driver doing something else";
    EXPECT_FALSE(Bool(3)) << "no driver";
    EXPECT_FALSE(Bool(4));
    // Clears the slot before the local handle goes out of scope, and uses the empty slot to test
    // the case without a module. Driver 5 is still set to turning, so the false comes from the
    // missing module.
    GetModuleDirectory().SetInboxSlot(InboxSlot::AIHandle, nullptr);
    Run("return IsCompetitorTurningAround(1)");
    EXPECT_FALSE(Bool(1)) << "no AI module";
}

TEST_F(AIScriptsTest, PositionAlongRouteSidewaysStepsIntoTheLaneAndTurns)
{
    Racer(2, kCompetitorAI);
    // Far from the fake road point, so a result taken from the car and one taken from the road
    // cannot be confused.
    PlaceRaceCar(2, {5.0f, 1.0f, 7.0f, 1.0f}, {0.0f, 0.0f, 1.0f, 0.0f});
    role_test::FakeRoles& roads = role_test::Roles();
    roads.roadFound = true;
    roads.road.position = {100.0f, 2.0f, 50.0f, 1.0f};
    roads.road.direction = {0.6f, 0.0f, 0.8f, 0.0f};
    roads.road.edgeOffset = 0.5f;
    struct Case
    {
        const char* call;
        float span;
        Vector4 position, direction;
    };
    // Sideways: side = (0.8, 0, -0.6), step min(span, 2.5) / 2 + 0.5; the direction turned by 15
    // degrees: (0.6 cos + 0.8 sin, 0, 0.8 cos - 0.6 sin).
    const Case cases[] = {
        {"return GetPositionAlongRoute(2, 30)", 4.0f, {100.0f, 2.0f, 50.0f, 0.0f}, {0.6f, 0.0f, 0.8f, 0.0f}},
        {"return GetPositionAlongRoute(2, 30, false)", 4.0f, {100.0f, 2.0f, 50.0f, 0.0f}, {0.6f, 0.0f, 0.8f, 0.0f}},
        {"return GetPositionAlongRoute(2, 30, true)", 4.0f, {101.4f, 2.0f, 48.95f, 0.0f}, {0.7866107f, 0.0f, 0.6174492f, 0.0f}},
        {"return GetPositionAlongRoute(2, 30, true)", 1.0f, {100.8f, 2.0f, 49.4f, 0.0f}, {0.7866107f, 0.0f, 0.6174492f, 0.0f}},
    };
    for (const Case& c : cases)
    {
        roads.road.span = c.span;
        // Cleared for each case, so the single query checked below belongs to this call.
        roads.roadAsks.clear();
        Run(c.call);
        ASSERT_EQ(lua_gettop(L), 2) << c.call;
        ASSERT_EQ(roads.roadAsks.size(), 1u);
        // The query has to start from the car's place and heading, not from the road data that
        // comes back.
        EXPECT_EQ(roads.roadAsks[0].from.x, 5.0f);
        EXPECT_EQ(roads.roadAsks[0].from.z, 7.0f);
        EXPECT_EQ(roads.roadAsks[0].direction.z, 1.0f);
        EXPECT_EQ(roads.roadAsks[0].distance, 30.0f);
        const char* axes[] = {"x", "y", "z"};
        const float p[] = {c.position.x, c.position.y, c.position.z};
        const float d[] = {c.direction.x, c.direction.y, c.direction.z};
        for (int i = 0; i < 3; ++i)
        {
            lua_getfield(L, 1, axes[i]);
            EXPECT_NEAR(lua_tonumber(L, -1), p[i], 1e-4) << c.call << " position " << axes[i];
            lua_getfield(L, 2, axes[i]);
            EXPECT_NEAR(lua_tonumber(L, -1), d[i], 1e-5) << c.call << " direction " << axes[i];
            // Drops the two numbers just read, so the result tables stay at stack places 1 and 2
            // for the next axis.
            lua_pop(L, 2);
        }
    }
    // A climbing road: the side step is still one unit across it, (0.64, 0, -0.48) / 0.8, and the
    // turn leaves the climb alone.
    roads.road.direction = {0.48f, 0.6f, 0.64f, 0.0f};
    roads.road.span = 4.0f;
    Run("return GetPositionAlongRoute(2, 30, true)");
    ASSERT_EQ(lua_gettop(L), 2);
    // The position matches the flat case because the side step is normalised in x and z. The
    // direction turns by the same 15 degrees, with 0.48 * 0.9659 + 0.64 * 0.2588 = 0.6293, and
    // keeps its 0.6 of climb.
    const double climbing[2][3] = {{101.4, 2.0, 48.95}, {0.6292886, 0.6, 0.4939594}};
    for (int t = 0; t < 2; ++t)
        for (int i = 0; i < 3; ++i)
        {
            lua_getfield(L, t + 1, i == 0 ? "x" : i == 1 ? "y" : "z");
            EXPECT_NEAR(lua_tonumber(L, -1), climbing[t][i], 1e-4) << (t == 0 ? "position " : "direction ") << i;
            lua_pop(L, 1);
        }
    // No road point: the car's own place and heading.
    roads.roadFound = false;
    // The sideways flag is set but has no effect without a road point: x stays at 5 and the
    // heading is not turned.
    Run("return GetPositionAlongRoute(2, 30, true)");
    ASSERT_EQ(lua_gettop(L), 2);
    lua_getfield(L, 1, "x");
    lua_getfield(L, 2, "z");
    // After the two reads, -2 is the position's x and -1 is the direction's z.
    EXPECT_EQ(lua_tonumber(L, -2), 5.0);
    EXPECT_EQ(lua_tonumber(L, -1), 1.0);
}
} // namespace ai_script_functions_test

namespace ai_script_functions_test
{
using script_api_test::EventRecord;

// A global because the event link is set to a lambda without captures. It is read at each call, so
// a test can change or remove the event between two script runs.
const VastrelInstance* g_event = nullptr;

// Fixture for the rows that read the event's opponent entries. Its slots 1 and 3 are AI
// competitors and slot 5 is a remote player, with empty slots between them, so entry numbers
// differ from slot numbers.
class OpponentDataTest : public AIScriptsTest
{
protected:
    void SetUp() override
    {
        AIScriptsTest::SetUp();
        // Reset before the link is installed, so a test that builds no event runs without one.
        g_event = nullptr;
        ScriptApi::GetLinks().currentEvent = [] { return g_event; };
        Racer(0, kCompetitorLocalPlayer, 0);
        Racer(1, kCompetitorAI);
        Racer(3, kCompetitorAI);
        Racer(5, kCompetitorRemotePlayer, 1);
    }
    void TearDown() override
    {
        // The pointer leads into the fixture's own event record, so it must not outlive the
        // fixture.
        g_event = nullptr;
        AIScriptsTest::TearDown();
    }
    // Three racer entries (vehicles 10, 20, 30) with every opponent field.
    void BuildEvent(int32_t racerCount)
    {
        // The fourth number in each field row is the offset used by the Put calls below: 4, 8, 12,
        // 16, 20 and 21. The two must be changed together.
        event.Build(racerCount, {10, 20, 30}, 1, 0,
                    {{0x3460A645, 4, 1, 4, 4},    // colour id
                     {0x277D61F0, 4, 1, 8, 4},    // toughness
                     {0x525FD881, 4, 1, 12, 4},   // mid-race join percentage
                     {0x09637112, 4, 1, 16, 4},   // mid-race join trigger
                     {0x79C915BD, 1, 1, 20, 1},   // has to activate on the player
                     {0x88C84BA9, 1, 1, 21, 1}}); // do the intro cut-scene
        struct Values
        {
            uint32_t colour;
            float toughness, percentage;
            int32_t trigger;
            uint8_t activate, intro;
        };
        // A colour with its top bit set and a trigger of -1 show that one is pushed unsigned and
        // the other signed. The fractions are exact in binary, so the results can be compared for
        // equality.
        const Values values[] = {{0xC0FFEE01u, 0.75f, 35.5f, 4, 1, 0},
                                 {7u, 1.25f, 60.0f, -1, 0, 1},
                                 {9u, 2.5f, 80.0f, 9, 1, 1}};
        for (uint32_t i = 0; i < 3; ++i)
        {
            const uint32_t at = EventRecord::EntryDataAt(i);
            event.Put(at + 4, values[i].colour);
            event.Put(at + 8, values[i].toughness);
            event.Put(at + 12, values[i].percentage);
            event.Put(at + 16, values[i].trigger);
            event.Put(at + 20, values[i].activate);
            event.Put(at + 21, values[i].intro);
        }
        // Published last, once the entries are filled in.
        g_event = &event.event;
    }
    // The eight rows' results for competitor c, in the table's order.
    std::vector<double> Row(int32_t c)
    {
        const std::string n = std::to_string(c);
        Run(("return GetOpponentVehicleId(" + n + "), GetOpponentColourId(" + n + "), DoIntroCutScene(" + n +
             "), GetOpponentToughness(" + n + "), GetMidRaceJoinPercentage(" + n + "), GetMidRaceJoinTrigger(" + n +
             "), HasToActivateOnPlayer(" + n + ")")
                .c_str());
        EXPECT_EQ(lua_gettop(L), 7);
        std::vector<double> out;
        // Flags are turned into 1 and 0 so that a row compares as one list of numbers. That would
        // hide a flag pushed as a number, so the types at places 3 and 7 are checked separately.
        for (int i = 1; i <= 7; ++i)
            out.push_back(lua_isboolean(L, i) ? (Bool(i) ? 1.0 : 0.0) : Number(i));
        EXPECT_TRUE(lua_isboolean(L, 3) && lua_isboolean(L, 7)) << "the two flags are booleans";
        return out;
    }
    EventRecord event;
};

TEST_F(OpponentDataTest, EachAICompetitorReadsItsOwnOpponentEntry)
{
    BuildEvent(3);
    // Competitor 1 is the first AI (entry 0), competitor 3 the second (entry 1).
    EXPECT_EQ(Row(1), (std::vector<double>{10, 3237998081.0, 0, 0.75, 35.5, 4, 1}));
    // The trigger must come back as -1 and not as 4294967295.
    EXPECT_EQ(Row(3), (std::vector<double>{20, 7, 1, 1.25, 60, -1, 0}));
    // A remote player takes the entry after the two AIs, but reads no mid-race join data.
    EXPECT_EQ(Row(5), (std::vector<double>{30, 9, 1, 2.5, 0, 0, 1}));
}

TEST_F(OpponentDataTest, NoEntryNoEventOrOutOfRangeGivesZeroAndFalse)
{
    // With no racer entries the event falls back to a plain list: the vehicle row still answers,
    // and the entry rows give 0 or false.
    BuildEvent(0);
    EXPECT_EQ(Row(1), (std::vector<double>{1010, 0, 0, 0, 0, 0, 0})) << "the plain list has vehicles only";
    // The full event is back, so the zeros for slots 8 and -1 come from the range test and not
    // from missing data.
    BuildEvent(3);
    EXPECT_EQ(Row(8), (std::vector<double>{0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(Row(-1), (std::vector<double>{0, 0, 0, 0, 0, 0, 0}));
    g_event = nullptr;
    EXPECT_EQ(Row(1), (std::vector<double>{0, 0, 0, 0, 0, 0, 0}));
}
} // namespace ai_script_functions_test

namespace ai_script_functions_test
{
// The AI car's colours: a graphics record whose colour list holds secondary colour records only,
// all in one low block behind one resource entry.
class CarColourTest : public AIScriptsTest
{
protected:
    // Offsets within the resource data, which itself starts 0x100 into the block, after the
    // resource entry. Records are 0x100 apart, so a list of four reaches up to 0xC00 and stays
    // well inside the block of 0x4000.
    static constexpr uint32_t kData = 0x100, kGraphics = 0x200, kList = 0x400, kHandles = 0x600,
                              kRecords = 0x800, kRecordBytes = 0x100;
    void SetUp() override
    {
        AIScriptsTest::SetUp();
        // Cleared before the entry is constructed in it; the other way round would wipe the entry.
        // Fields that no test sets then read as zero or null.
        std::memset(block.Base(), 0, 0x4000);
        entry = new (block.Base()) ResourceEntry{};
        entry->data[MAIN] = block.Address(kData);
        Racer(0, kCompetitorLocalPlayer, 0);
        Racer(4, kCompetitorAI);
        // Both cars start with the same vehicle and colour 22, so a test has to change something
        // to stop them looking alike.
        for (int32_t car : {0, 4})
        {
            SetCar(car, 0.0f);
            raceCars->cars[car].SetModelId(0x51ED);
            raceCars->cars[car].SetColourId(22);
        }
        // The AI car alone gets a colour list, since the row looks for a new colour among that
        // car's own.
        raceCars->cars[4].graphicsData = Handle(kGraphics);
    }
    uint8_t* Data(uint32_t offset) { return block.Base() + kData + offset; }
    DovResource::THandle Handle(uint32_t offset) const
    {
        DovResource::THandle h;
        // A handle is the entry plus an offset into its data, so Handle and Data must be given the
        // same offsets to meet at the same record.
        h.entry = entry;
        h.offset = offset;
        return h;
    }
    // The AI car's colour list: records with these ids.
    void Colours(std::initializer_list<uint32_t> ids)
    {
        // Rewrites the list in place, so a test can call this again with other ids; the stored
        // count ends the list, and older records beyond it are not reached.
        auto* list = reinterpret_cast<PaintColourList*>(Data(kList));
        auto* handles = reinterpret_cast<DovResource::THandle*>(Data(kHandles));
        uint32_t k = 0;
        for (uint32_t id : ids)
        {
            std::memcpy(Data(kRecords + k * kRecordBytes + 16), &id, 4);
            handles[k] = Handle(kRecords + k * kRecordBytes);
            ++k;
        }
        list->secondary = handles;
        list->secondaryCount = k;
        Ptr32<const PaintColourList> reference(list);
        // Links the list into the graphics record as a 32-bit pointer, which is why the block must
        // lie in low memory.
        std::memcpy(Data(kGraphics + 24), &reference, 4);
    }
    std::vector<RaceCarCommands::CarWordCommand> ColourPosts() const
    {
        return CommandsOf<RaceCarCommands::CarWordCommand>(*raceCarInbox, RaceCarCommands::kSetCarColour);
    }
    loader_test::LowBlock block{0x4000};
    ResourceEntry* entry = nullptr;
};

TEST_F(CarColourTest, ALookalikeAICarTakesItsFirstColourUnlikeThePlayers)
{
    // The player's colour comes first twice, so the row has to go on past both; 41 would also do,
    // but 37 comes earlier.
    Colours({22, 22, 37, 41});
    Run("return ValidateAICarColour(4)");
    EXPECT_TRUE(Bool(1));
    const auto posts = ColourPosts();
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].car, 4);
    EXPECT_EQ(posts[0].value, 37u) << "the first colour that is not the player's";
}

// The list does offer another colour, 37, so an empty inbox means that the comparison stopped the
// repaint and not a lack of choice.
TEST_F(CarColourTest, NothingChangesUnlessBothCarsLookAlike)
{
    Colours({22, 37});
    struct Case
    {
        const char* what;
        uint32_t vehicle, colour;
    };
    const Case cases[] = {{"another vehicle", 0x51EE, 22}, {"another colour", 0x51ED, 37}};
    for (const Case& c : cases)
    {
        raceCars->cars[4].SetModelId(c.vehicle);
        raceCars->cars[4].SetColourId(c.colour);
        Run("return ValidateAICarColour(4)");
        // True although nothing was posted: the result says that both cars were loaded.
        EXPECT_TRUE(Bool(1)) << c.what;
        EXPECT_TRUE(ColourPosts().empty()) << c.what;
    }
    // Every colour of the AI car is the player's: nothing to change to.
    raceCars->cars[4].SetModelId(0x51ED);
    raceCars->cars[4].SetColourId(22);
    // The cars look alike again, but each colour in the list is the player's, so the search ends
    // without a post.
    Colours({22, 22});
    Run("return ValidateAICarColour(4)");
    EXPECT_TRUE(Bool(1));
    EXPECT_TRUE(ColourPosts().empty());
}

TEST_F(CarColourTest, ACarNotLoadedYetGivesFalseAndChangesNothing)
{
    Colours({22, 37});
    // One car at a time is marked as not loaded, so each of the two load checks is tested by
    // itself.
    raceCars->cars[4].hasModel = 0;
    Run("return ValidateAICarColour(4)");
    EXPECT_FALSE(Bool(1)) << "the AI car is not loaded";
    raceCars->cars[4].hasModel = 1;
    raceCars->cars[0].hasModel = 0;
    Run("return ValidateAICarColour(4)");
    EXPECT_FALSE(Bool(1)) << "the player's car is not loaded";
    raceCars->cars[0].hasModel = 1;
    // Both cars are loaded again here; the false comes from the competitor having no car, and for
    // slot 9 from the slot itself.
    module->competitors.records[4].car = -1;
    Run("return ValidateAICarColour(4), ValidateAICarColour(9)");
    EXPECT_FALSE(Bool(1)) << "no AI car";
    EXPECT_FALSE(Bool(2));
    EXPECT_TRUE(ColourPosts().empty());
}
} // namespace ai_script_functions_test

namespace ai_script_functions_test
{
bool TestText(uint32_t textId, char* out, uint32_t capacity)
{
    const char* text = textId == 0x8A11 ? "Ruby" : textId == 0x8A12 ? "An opponent whose name runs past the room" : nullptr;
    if (text == nullptr)
        return false;
    std::strncpy(out, text, capacity - 1);
    // strncpy adds no terminator when the source is as long as the limit or longer, so the last
    // byte is set by hand.
    out[capacity - 1] = 0;
    return true;
}

std::u16string NameOf(const Competitor& c)
{
    // Reads up to the terminator, so leftovers behind a shorter name are not seen here.
    return std::u16string(c.name);
}

TEST_F(AIScriptsTest, AICompetitorNameIsTheLocalisedTextCutToItsRoom)
{
    ScriptApi::GetLinks().localisedText = TestText;
    Competitor& c = Racer(3, kCompetitorAI);
    Competitor& other = Racer(4, kCompetitorAI);
    // A neighbour with a name of its own, to show that a write meant for slot 3 stays in slot 3.
    other.SetName("Kept");
    Run("SetAICompetitorName(3, 0x8A11)");
    EXPECT_EQ(NameOf(c), u"Ruby");
    EXPECT_EQ(NameOf(other), u"Kept");
    Run("SetAICompetitorName(3, 0x8A12)");
    EXPECT_EQ(NameOf(c), u"An opponent whose name runs pas") << "31 characters";
    Run("SetAICompetitorName(3, 0x8A13)");
    EXPECT_EQ(NameOf(c), u"An opponent whose name runs pas") << "an unknown text changes nothing";
    Run("SetAICompetitorName(3, 0x8A11)");
    EXPECT_EQ(NameOf(c), u"Ruby") << "a shorter name leaves nothing of the longer one";
    // Out-of-range slots must neither fail the chunk nor touch the two names.
    Run("SetAICompetitorName(8, 0x8A12) SetAICompetitorName(-1, 0x8A12)");
    EXPECT_EQ(NameOf(c), u"Ruby");
    EXPECT_EQ(NameOf(other), u"Kept");
}

TEST_F(OpponentDataTest, RacerNameIsTheLocalisedNameOfItsOpponentVehicle)
{
    // The vehicle list: vehicles 10 and 30 with their name texts, in low memory behind an entry.
    loader_test::LowBlock block(4096);
    // Entry, list and vehicles lie at offsets 0, 128 and 256 of one cleared block. Low memory is
    // needed because the entry stores the list's address in 32 bits.
    uint8_t* low = block.Base();
    std::memset(low, 0, 4096);
    auto* entry = new (low) ResourceEntry();
    auto* list = reinterpret_cast<VehicleList*>(low + 128);
    auto* vehicles = reinterpret_cast<VehicleListEntry*>(low + 256);
    // Vehicle 20 is left out on purpose, so the competitor that is given it finds no list entry.
    vehicles[0].id = 10;
    vehicles[0].name = 0x8A11;
    vehicles[1].id = 30;
    vehicles[1].name = 0x8A12;
    list->vehicleCount = 2;
    list->vehicles.Set(vehicles);
    entry->data[MAIN] = uint32_t(reinterpret_cast<uintptr_t>(list));
    DovResource::THandle handle;
    handle.entry.Set(entry);
    ASSERT_TRUE(raceCars->vehicleList.AddList(handle));
    ScriptApi::GetLinks().localisedText = TestText;
    BuildEvent(3);
    module->competitors.records[0].SetName("Player");
    module->competitors.records[1].SetName("One");
    module->competitors.records[3].SetName("Three");
    // Slot 1 is the first AI (vehicle 10), slot 3 the second (vehicle 20, not in the list).
    Run("SetAIRacerName(1) SetAIRacerName(3) return 'after'");
    ASSERT_EQ(lua_gettop(L), 1);
    EXPECT_EQ(NameOf(module->competitors.records[1]), u"Ruby");
    EXPECT_EQ(NameOf(module->competitors.records[3]), u"Three") << "its vehicle is not in the list";
    // One more AI in slot 2 moves slot 3 from second to third, so its vehicle changes from 20 to
    // 30 and the same call now finds a name.
    Racer(2, kCompetitorAI);
    Run("SetAIRacerName(3)");
    EXPECT_EQ(NameOf(module->competitors.records[3]), u"An opponent whose name runs pas") << "now vehicle 30, 31 characters";
    // Two slots out of range and one without an active competitor; the player's name stands in
    // slot 0 to catch a write that strays there.
    Run("SetAIRacerName(8) SetAIRacerName(-1) SetAIRacerName(4)");
    EXPECT_EQ(NameOf(module->competitors.records[0]), u"Player");
    // Without an event no vehicle is selected, so the name from the earlier call has to stay.
    g_event = nullptr;
    Run("SetAIRacerName(1)");
    EXPECT_EQ(NameOf(module->competitors.records[1]), u"Ruby") << "no event: unchanged";
    ScriptApi::GetLinks().localisedText = nullptr;
    BuildEvent(3);
    // Renamed first: the slot already held the name that a working call would give, so an
    // unchanged name would prove nothing.
    module->competitors.records[1].SetName("One");
    Run("SetAIRacerName(1)");
    EXPECT_EQ(NameOf(module->competitors.records[1]), u"One") << "no texts: unchanged";
    // Releases the list while the local block that holds its data still exists.
    raceCars->vehicleList.Release();
}
} // namespace ai_script_functions_test
