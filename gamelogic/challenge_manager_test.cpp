/*
 * Exercises the challenge manager inside a real game logic module with a live Lua state, without
 * any bundle being loaded. Each test builds a table of instances in memory, starts a challenge,
 * hands in the definition text and steps frames, then reads back script globals, participant
 * progress and queued messages. The module directory is shared between tests, so the fixture saves
 * its slots, puts its own clock, players and inboxes there, and puts the old pointers back at the
 * end. Scripts and competitors have to be in place before a start, because the start hook runs and
 * the slot mask is applied then.
 */
#include "gamelogic/challenge_manager.h"
#include "gamelogic/challenge_test_support.h"

#include "app/modules/manager_call_log.h"
#include "app/modules/module_command_buffer.h"
#include "app/modules/module_directory.h"
#include "core/text/crc.h"
#include "gamelogic/game_logic_messages.h"
#include "gamelogic/game_logic_module.h"
#include "network/network_module.h"
#include "player/player_module.h"
#include "player/system_module.h"
#include "resource/loader/loader_test_support.h"
#include "resource/loader/resource_entry.h"
#include "ai/ai_module.h"
#include "world/world_commands.h"
#include "player/player_test_support.h"

#include <gtest/gtest.h>

#include "flow/machine/flow_log.h"
#include "flow/script/script_host_test_support.h"
#include <lua.hpp>

#include <cstring>
#include <memory>
#include <string>
#include <vector>
#include "network/online_state_seam.h"

namespace challenge_manager_test
{
using challenge_test::ChallengeData;
using challenge_test::InstanceValues;

TEST(ChallengeInstanceIndex, SortedByNumberWithTheLaterOfTwoInstancesWinning)
{
    ChallengeData data;
    ChallengeInstanceIndex index;
    // The slot is the record's position as written: 30 is in slot 0, the two tens in slots 1 and
    // 3, 20 in slot 2 and -5 in slot 4. Five records therefore give four entries, and number 10
    // resolves to slot 3.
    const DovResource::THandle table = data.Table({{30}, {10}, {20}, {10}, {-5}});
    ASSERT_TRUE(index.Build(table));
    ASSERT_EQ(index.GetCount(), 4u);
    const int32_t numbers[] = {-5, 10, 20, 30};
    const uint32_t slots[] = {4, 3, 2, 0};
    for (uint32_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(index.GetEntry(i).number, numbers[i]) << i;
        EXPECT_EQ(index.GetEntry(i).slot, slots[i]) << i;
    }
    EXPECT_EQ(index.Find(10).record, data.Record(3));
    EXPECT_EQ(index.Find(30).record, data.Record(0));
    EXPECT_TRUE(index.Find(11).IsEmpty());
    // A table that claims more instances than its bytes hold: the ones there are read.
    ChallengeInstanceIndex cut;
    // The false result does not mean an empty index: the two records that fit are still indexed
    // and can be found.
    EXPECT_FALSE(cut.Build(data.Table({{1}, {2}}, 400)));
    EXPECT_EQ(cut.GetCount(), 2u);
    // An empty handle also drops what the previous build had indexed, so a failed rebuild leaves
    // no entries that refer to an old table.
    EXPECT_FALSE(cut.Build(DovResource::THandle{}));
    EXPECT_EQ(cut.GetCount(), 0u);
}

// The module with its script state, a clock, the players and the inboxes the challenges post to.
class ChallengeManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ModuleDirectory& d = GetModuleDirectory();
        // The pointers are kept before anything is replaced, since TearDown needs them to leave
        // the directory as this test found it.
        for (uint32_t i = 0; i < ModuleDirectory::kInboxSlots; ++i)
            m_inboxes[i] = d.GetInboxSlot(InboxSlot(i));
        for (uint32_t i = 0; i < ModuleDirectory::kHandleSlots; ++i)
            m_handles[i] = d.GetHandleSlot(HandleSlot(i));
        // Every slot is emptied first, so that a test sees only the modules it puts there itself.
        // With the network slots null, the manager runs offline unless a test fills them.
        for (uint32_t i = 0; i < ModuleDirectory::kInboxSlots; ++i)
            d.SetInboxSlot(InboxSlot(i), nullptr);
        for (uint32_t i = 0; i < ModuleDirectory::kHandleSlots; ++i)
            d.SetHandleSlot(HandleSlot(i), nullptr);
        // The step of 0.05 seconds equals the 50000 microseconds that Frames adds to the time. The
        // two have to be changed together, because several tests expect times in whole multiples
        // of that step.
        system->GetSimClock()->step = 0.05f;
        system->GetSimClock()->scale = 1.0f;
        system->GetSimClock()->running = 1;
        system->GetSimClock()->timeUs = 1000000;
        players->Construct();
        player_test::OccupySlots(*players, {0});
        world->Construct();
        aiInput->Construct();
        d.SetHandleSlot(HandleSlot::System, &systemHandle);
        d.SetHandleSlot(HandleSlot::Player, &playersHandle);
        d.SetInboxSlot(InboxSlot::World, world.get());
        d.SetInboxSlot(InboxSlot::AIInput, aiInput.get());
        ManagerCallLog::Clear();
        ManagerCallLog::Enable(true);
        module = std::make_unique<GameLogicModule>();
        // State 3 is the one IsLoaded tests for, so the staged load is skipped. The index is still
        // empty at this point: each test builds the one it needs.
        challenges().state = 3;
        // The state is made in the module's own script host and heap. The fixture borrows the
        // pointer and does not close it, so L must not be used once the module is gone.
        L = script_host_test::LoadWithoutBundle(module->scriptHost, module->ScriptHeap());
        ASSERT_NE(L, nullptr);
    }
    void TearDown() override
    {
        // The module goes first, while the directory still points to the clock, the players and
        // the inboxes. The fixture's own members are destroyed only after TearDown, by which time
        // the directory no longer refers to them.
        module.reset();
        ModuleDirectory& d = GetModuleDirectory();
        for (uint32_t i = 0; i < ModuleDirectory::kInboxSlots; ++i)
            d.SetInboxSlot(InboxSlot(i), m_inboxes[i]);
        for (uint32_t i = 0; i < ModuleDirectory::kHandleSlots; ++i)
            d.SetHandleSlot(HandleSlot(i), m_handles[i]);
        ManagerCallLog::Enable(false);
        ManagerCallLog::Clear();
    }

    ChallengeManager& challenges() { return module->challenges; }
    // A failed assertion here leaves only this helper, not the test that called it, so the lines
    // after a broken script still run.
    void Script(const char* text) { ASSERT_EQ(luaL_dostring(L, text), 0) << lua_tostring(L, -1); }
    // The expression is compiled with a return in front of it and its result is converted to a
    // number. A Lua boolean or nil converts to 0, which is why callers write comparisons as "and 1
    // or 0". The value is popped again, so the stack keeps its height.
    double Number(const char* expression)
    {
        const std::string chunk = std::string("return ") + expression;
        EXPECT_EQ(luaL_loadstring(L, chunk.c_str()), 0);
        EXPECT_EQ(lua_pcall(L, 0, 1, 0), 0) << lua_tostring(L, -1);
        const double v = lua_tonumber(L, -1);
        lua_pop(L, 1);
        return v;
    }
    bool IsTable(const char* global)
    {
        // The global is pushed only to test its type and then popped. One of the tests checks that
        // the stack is empty after a stop, so a helper may leave nothing behind.
        lua_getglobal(L, global);
        const bool table = lua_istable(L, -1);
        lua_pop(L, 1);
        return table;
    }
    // Instance 12 with the definition text, indexed and started with the local competitor in slot 0.
    void Start(const std::string& definition, InstanceValues values = {}, uint8_t mask = 1)
    {
        // The number is fixed here whatever the caller passes, because the scripts look for tables
        // whose names begin with Challenge_12.
        values.number = 12;
        // The index refers to records inside the table that the fixture's data object holds, so
        // that object has to outlive the challenge.
        ASSERT_TRUE(challenges().instanceIndex.Build(data.Table({values})));
        challenges().StartChallenge(12, mask, nullptr);
        ASSERT_TRUE(challenges().IsChallengeRunning());
        // No resource manager answers: the request is over at once, and the text is handed in.
        challenges().definitionHandle = data.Text(0, definition);
        // This update takes in the definition and runs the start; it asks no primitive yet. The
        // clock does not move here, so the first call of Frames still sees the time the challenge
        // started at.
        challenges().Update();
        ASSERT_NE(challenges().active, nullptr);
    }
    // This is simply the competitor in slot 0. It is the local player only if the test added that
    // one first.
    Competitor& Local() { return module->competitors.records[0]; }
    // The clock moves after each update, so the first update of a call sees the current time.
    // After Start, three frames run at 1000000, 1050000 and 1100000, and the clock is left at
    // 1150000.
    void Frames(uint32_t n)
    {
        for (uint32_t i = 0; i < n; ++i)
        {
            challenges().Update();
            system->GetSimClock()->timeUs += 50000;
        }
    }
    std::vector<uint32_t> WorldIds() const
    {
        std::vector<uint32_t> ids;
        // Each posted command is read through its first four bytes, which hold its id, so this
        // works for commands of any type or size.
        for (int32_t i = 0; i < world->list.count; ++i)
            ids.push_back(*static_cast<const uint32_t*>(world->list.entries[i].data));
        return ids;
    }

    ChallengeData data;
    std::unique_ptr<SystemModule> system = std::make_unique<SystemModule>();
    std::unique_ptr<VX::Player::PlayerModule> players = std::make_unique<VX::Player::PlayerModule>();
    std::unique_ptr<ModuleCommandBufferStorage<16, 4096>> world = std::make_unique<ModuleCommandBufferStorage<16, 4096>>();
    std::unique_ptr<AIModuleInput> aiInput = std::make_unique<AIModuleInput>();
    // The handles take the raw pointers of the two modules, so they have to be declared after
    // them: members are initialised in the order of their declaration.
    ModuleHandle systemHandle{system.get()};
    ModuleHandle playersHandle{players.get()};
    std::unique_ptr<GameLogicModule> module;
    lua_State* L = nullptr;

private:
    // The directory's earlier contents, valid from SetUp until TearDown writes them back.
    void* m_inboxes[ModuleDirectory::kInboxSlots];
    void* m_handles[ModuleDirectory::kHandleSlots];
};

TEST_F(ChallengeManagerTest, LoadWaitsForItsBundleAndUnloadForSixtyCalls)
{
    ChallengeManager& c = challenges();
    // The fixture has already marked the manager as loaded, so the state goes back to 0 to let the
    // load sequence run from its beginning.
    c.state = 0;
    // Without a resource manager the bundle's answer comes at once: loaded, with no table.
    EXPECT_TRUE(c.Load());
    EXPECT_TRUE(c.IsLoaded());
    EXPECT_TRUE(c.GetChallengeInstance(12).IsEmpty());
    c.instanceIndex.Build(data.Table({{12}}));
    EXPECT_FALSE(c.GetChallengeInstance(12).IsEmpty());

    EXPECT_TRUE(c.Unload()) << "nothing to unload until an unload is asked for";
    // Setting the unload state to 0 is what arms the sequence; until then it counts as done and
    // Unload returns true at once.
    c.unloadState = 0;
    EXPECT_FALSE(c.Unload()) << "the release is asked for";
    EXPECT_EQ(c.instanceIndex.GetCount(), 0u);
    EXPECT_FALSE(c.IsLoaded()) << "the load sequence builds the index again";
    EXPECT_FALSE(c.Unload()) << "the release has finished";
    // After arming, one call asks for the release and one sees it finished. Then 59 calls return
    // false and the next returns true, which makes 62 calls in all.
    for (uint32_t call = 1; call < ChallengeManager::kUnloadCountdown; ++call)
        ASSERT_FALSE(c.Unload()) << call;
    EXPECT_TRUE(c.Unload()) << "the 60th call of the wait";
    EXPECT_TRUE(c.Unload());
    // The countdown is back at its full value after the wait, so a later unload waits for the
    // whole 60 calls again.
    EXPECT_EQ(c.unloadCountdown, 60u);
}

TEST_F(ChallengeManagerTest, AnUnknownNumberChangesNothing)
{
    challenges().instanceIndex.Build(data.Table({{12}}));
    challenges().StartChallenge(13, 1, nullptr);
    EXPECT_FALSE(challenges().IsChallengeRunning());
    EXPECT_TRUE(WorldIds().empty());
    // A known number makes the challenge count as running at once, and the world command is posted
    // before any definition has arrived.
    challenges().StartChallenge(12, 1, nullptr);
    EXPECT_TRUE(challenges().IsChallengeRunning());
    EXPECT_EQ(WorldIds(), (std::vector<uint32_t>{20u})) << "world command 20, header only";
    EXPECT_EQ(world->list.entries[0].size, uint32_t(sizeof(WorldPlainCommand)));
    // The definition never came: the challenge waits in its first update.
    challenges().Update();
    // Without a definition handle the active pointer stays null. Running and active are therefore
    // separate conditions, and code that needs the parsed parts has to test the pointer.
    EXPECT_EQ(challenges().active, nullptr);
}

// The hooks record what they were given in globals that the tests read back. The start hook reads
// the mark before setting it, which shows whether a team table was used before. B fails until
// results.B is 1 and then returns 1 and 10: success, and the number of frames it is to be left
// alone.
constexpr const char* kHooks = R"(
calls = { StartTimer = 0, A = 0, B = 0, C = 0 }
results = { B = 0 }
Challenge = {
  OnChallengeStart = function(t) started = t; hadMark = t.mark; t.mark = 1 end,
  OnChallengePartComplete = function(t) completes = (completes or 0) + 1 end,
  OnChallengeEnd = function(t, flag) endedWith = t; endFlag = flag end,
}
Primitive = {
  StartTimer = function(t) calls.StartTimer = calls.StartTimer + 1; return 1 end,
  A = function(t) calls.A = calls.A + 1; lastA = t; return 1 end,
  B = function(t) calls.B = calls.B + 1; if results.B == 1 then return 1, 10 end return 0 end,
  C = function(t) calls.C = calls.C + 1; return 1 end,
}
)";

// Part 0 with the StartTimer, part 1 (timed, in order: A, B, C).
constexpr const char* kOrderedDefinition = R"(
root = ET.Element('Challenge')
p0 = ET.SubElement(root, 'Part')
ET.SubElement(p0, 'Primitive', type='StartTimer')
a = ET.SubElement(p0, 'Part', timed='true', in_order='true')
ET.SubElement(a, 'Primitive', type='A', distance='250', score_target='1')
ET.SubElement(a, 'Primitive', type='B')
ET.SubElement(a, 'Primitive', type='C')
)";

TEST_F(ChallengeManagerTest, AChallengeRunsThroughItsPartsWithTheScriptsDeciding)
{
    // The script comes before Start, since the start hook is called during the start and would be
    // missed otherwise.
    Script(kHooks);
    module->competitors.AddCompetitor(kCompetitorLocalPlayer, 0, 0, false);
    const std::string text = challenge_test::WriteDefinition(kOrderedDefinition, "ordered");
    ASSERT_FALSE(text.empty());
    Start(text);
    // Start: a table per team, the local team's handed to the start hook.
    for (uint32_t t = 0; t < 8; ++t)
        EXPECT_TRUE(IsTable(("Challenge_12_Team_" + std::to_string(t)).c_str())) << t;
    EXPECT_EQ(Number("(started == Challenge_12_Team_0) and 1 or 0"), 1.0);

    // In this frame the root's primitive succeeds and the team moves to part 1. The member still
    // stands at the root and takes the team's part in the next update.
    Frames(1);
    EXPECT_EQ(Number("calls.StartTimer"), 1.0);
    EXPECT_EQ(challenges().challenge.teams[0].part, 1) << "the root's primitive done: on to its child";
    Frames(1);
    ASSERT_EQ(Local().participant.part, 1);
    // A is published with its parameters, its indices and the team's table.
    EXPECT_TRUE(IsTable("Challenge_12_Team_0_001"));
    // Adding zero makes the comparison work whether the parameter is stored as a number or as a
    // numeric string, since Lua converts the latter in arithmetic.
    EXPECT_EQ(Number("Challenge_12_Team_0_001.distance + 0"), 250.0);
    // A score_target in the definition is not handed to the script, unlike distance, which is.
    EXPECT_EQ(Number("Challenge_12_Team_0_001.score_target == nil and 1 or 0"), 1.0);
    // Primitives are numbered through the whole definition and not within their part: StartTimer
    // is 0, A is 1, B is 2 and C is 3. The same number indexes the success flags and the wait
    // counters, and ends the name of the published table.
    EXPECT_EQ(Number("Challenge_12_Team_0_001.prim_index"), 1.0);
    EXPECT_EQ(Number("Challenge_12_Team_0_001.part_index"), 1.0);
    EXPECT_EQ(Number("(Challenge_12_Team_0_001.Globals == Challenge_12_Team_0) and 1 or 0"), 1.0);
    EXPECT_EQ(Number("lastA.competitor_index"), 0.0);
    // The root's primitive table went when part 1 was published.
    EXPECT_FALSE(IsTable("Challenge_12_Team_0_000"));

    // In order: B keeps failing, so C is never asked.
    Frames(4);
    // One call came in the frame that entered part 1 and four in these frames. A returns success
    // without a wait, so it is asked again in every frame, even after it has succeeded.
    EXPECT_EQ(Number("calls.A"), 5.0);
    EXPECT_EQ(Number("calls.B"), 5.0);
    EXPECT_EQ(Number("calls.C"), 0.0);
    EXPECT_EQ(Number("lastA.score"), 1.0) << "A has succeeded before";

    // (1, 10): B succeeds and is skipped for ten frames; C is then asked and the part completes.
    Script("results.B = 1");
    Frames(1);
    // Both happen in one update: B's success lets the ordered part go on to C at once. The count
    // of 10 is stored under index 2, which is B's number in the whole definition.
    EXPECT_EQ(Number("calls.B"), 6.0);
    EXPECT_EQ(Number("calls.C"), 1.0);
    EXPECT_EQ(Local().participant.WaitCounters()[2], 10);
    // Three frames are enough for the team to finish the root and for its member to follow. B's
    // wait of ten frames is still running then, so its call count must stay at 6.
    Frames(3);
    EXPECT_EQ(Number("calls.B"), 6.0) << "not asked while it waits";
    // Part 1 is done: completion hook, back to the root, then the root finishes the challenge.
    EXPECT_EQ(Number("completes"), 2.0);
    EXPECT_TRUE(challenges().challenge.teams[0].HasFinished());
    EXPECT_TRUE(Local().participant.HasFinished());
    const ChallengeParticipant& p = Local().participant;
    // The time of a part counts as unset until it is written, and this value marks that. The
    // comparison below would also hold for two times that were both unset.
    EXPECT_NE(p.SplitTimes()[1], ChallengeParticipant::kNoTime);
    EXPECT_EQ(p.SplitTimes()[1], p.PartTimes()[1]);
    EXPECT_EQ(p.PartTimes()[1] % 50000, 0) << "whole steps of the clock";
    EXPECT_GE(p.PartTimes()[0], p.PartTimes()[1]) << "the root takes its children's time";
    // Zero is a multiple of 50000 too, so the check on whole steps needs this one to show that
    // time has really passed.
    EXPECT_GT(p.PartTimes()[1], 0);

    // The end: the hook with its flag, and no team or primitive table is left.
    challenges().StopChallenge(1);
    EXPECT_FALSE(challenges().IsChallengeRunning());
    EXPECT_EQ(Number("endFlag and 1 or 0"), 1.0);
    for (uint32_t t = 0; t < 8; ++t)
        EXPECT_FALSE(IsTable(("Challenge_12_Team_" + std::to_string(t)).c_str())) << t;
    // The primitive tables are globals of their own beside the team tables, so the end has to
    // clear them separately.
    for (const char* name : {"Challenge_12_Team_0_000", "Challenge_12_Team_0_001", "Challenge_12_Team_0_002"})
        EXPECT_FALSE(IsTable(name)) << name;
    EXPECT_EQ(Local().participant.part, ChallengeParticipant::kIdle);
    // A later start begins with empty tables.
    Script("started = nil; hadMark = 'unset'");
    // The value 'unset' separates the possible outcomes: it stays if the hook never ran, becomes 1
    // if the old team table was used again, and becomes nil for a new table.
    Start(text);
    EXPECT_EQ(Number("(started == Challenge_12_Team_0) and 1 or 0"), 1.0);
    EXPECT_EQ(Number("hadMark == nil and 1 or 0"), 1.0) << "the team's table is new";
}

TEST_F(ChallengeManagerTest, AScriptsGlobalsMetamethodsCannotEndTheGame)
{
    Script(kHooks);
    module->competitors.AddCompetitor(kCompetitorLocalPlayer, 0, 0, false);
    const std::string text = challenge_test::WriteDefinition(kOrderedDefinition, "ordered");
    ASSERT_FALSE(text.empty());
    Start(text);
    // The second frame is the one that publishes the tables of part 1, which the script below
    // alters.
    Frames(2);
    ASSERT_EQ(Local().participant.part, 1);
    // The globals refuse to lose a name, and a primitive's table refuses new fields.
    Script("setmetatable(_G, {__newindex = function(t, k, v) if v == nil then error('kept ' .. k) end rawset(t, k, v) end})"
           "local p = Challenge_12_Team_0_001 p.score = nil p.competitor_index = nil "
           "setmetatable(p, {__newindex = function() error('no fields') end})");
    // Lua calls __newindex only for a key the table does not have. The two fields were therefore
    // removed first, so that the manager's next write to them counts as a new field and raises the
    // error. In the same way, clearing a global that exists passes quietly, while clearing one
    // that never existed raises 'kept'.
    const uint32_t before = FlowLog::ErrorCount();
    Frames(1);
    EXPECT_GT(FlowLog::ErrorCount(), before) << "the refused field is logged";
    EXPECT_NE(std::string(FlowLog::LastError()).find("no fields"), std::string::npos) << FlowLog::LastError();
    // The first call came in the frame that entered part 1 and the second in this one: a table
    // that cannot be filled does not keep its primitive from being asked.
    EXPECT_EQ(Number("calls.A"), 2.0) << "the primitive is still asked";
    // The end clears the team tables it made; the names that never were give the logged error.
    const uint32_t atEnd = FlowLog::ErrorCount();
    challenges().StopChallenge(1);
    EXPECT_FALSE(challenges().IsChallengeRunning());
    EXPECT_GT(FlowLog::ErrorCount(), atEnd);
    EXPECT_NE(std::string(FlowLog::LastError()).find("kept Challenge_12_Team_"), std::string::npos) << FlowLog::LastError();
    // The refused names must not stop the clearing half way, so the tables of all eight teams are
    // looked at.
    for (uint32_t t = 0; t < 8; ++t)
        EXPECT_FALSE(IsTable(("Challenge_12_Team_" + std::to_string(t)).c_str())) << t;
    EXPECT_EQ(Number("endFlag and 1 or 0"), 1.0);
    // An error raised in the middle of an access must not leave its message or a half-used value
    // on the stack. Leftovers would pile up with every challenge that ends this way.
    EXPECT_EQ(lua_gettop(L), 0);
    // The game goes on: the next start runs its hook.
    Script("started = nil");
    // The metamethod is still set on the globals. It raises an error only for nil and stores other
    // values with rawset, so the new tables and the hook's own globals can still be made.
    Start(text);
    EXPECT_EQ(Number("(started == Challenge_12_Team_0) and 1 or 0"), 1.0);
}

TEST_F(ChallengeManagerTest, AnAICompetitorAsksTheAITableAndAMissingFunctionSucceeds)
{
    Script(kHooks);
    Script("Primitive_AI = { A = function(t) aiAsked = t.competitor_index; return 0 end }");
    // The AI has no player, hence -1. It gets slot 0, the only slot in Start's default mask.
    module->competitors.AddCompetitor(kCompetitorAI, -1, 0, false);
    const std::string text = challenge_test::WriteDefinition(kOrderedDefinition, "ai");
    ASSERT_FALSE(text.empty());
    Start(text);
    ChallengeParticipant& p = module->competitors.records[0].participant;
    Frames(1);
    EXPECT_EQ(Number("calls.StartTimer"), 0.0) << "the AI's functions come from Primitive_AI";
    EXPECT_EQ(p.Succeeded()[0], 1) << "absent there: done";
    // The wait for a missing function is 65535, which reads as -1 in the signed 16-bit counter.
    EXPECT_EQ(p.WaitCounters()[0], -1) << "and finished";
    Frames(2);
    // Here the AI table does have A, so its result of 0 counts: the primitive fails and holds up
    // the ordered part.
    EXPECT_EQ(Number("aiAsked"), 0.0);
    EXPECT_EQ(p.Succeeded()[1], 0);
    EXPECT_EQ(p.Succeeded()[2], 0) << "in order: B waits for A";
}

// The root has no primitive of its own, so A is number 0 in this definition, and the success flags
// below are read at index 0.
constexpr const char* kTeamDefinition = R"(
root = ET.Element('Challenge')
p0 = ET.SubElement(root, 'Part')
a = ET.SubElement(p0, 'Part', as_team=sys.argv[2] if len(sys.argv) > 2 else 'true')
ET.SubElement(a, 'Primitive', type='A')
)";

TEST_F(ChallengeManagerTest, AsTeamNeedsEveryMemberOtherwiseAnyOneSuffices)
{
    for (const bool asTeam : {true, false})
    {
        SCOPED_TRACE(asTeam);
        Script(kHooks);
        // The function has to exist and return 0. If it were absent from the AI table, the
        // primitive would count as done and the AI would never hold its team back.
        Script("Primitive_AI = { A = function(t) return 0 end }");
        // The local player stays after a stop, so it is added in the first round only. Adding it
        // again would put a second competitor on the team.
        if (module->competitors.GetActive(0) == nullptr)
            module->competitors.AddCompetitor(kCompetitorLocalPlayer, 0, 0, false);
        // A stop removes the AI: it comes back for the second round.
        if (module->competitors.GetActive(1) == nullptr)
            module->competitors.AddCompetitor(kCompetitorAI, -1, 0, false);
        // Both rounds share one definition text, in which the as_team expression is replaced by a
        // fixed value. The searched text has to match the definition exactly: otherwise find
        // returns npos, and replace throws.
        std::string body = kTeamDefinition;
        body.replace(body.find("sys.argv[2] if len(sys.argv) > 2 else 'true'"),
                     std::strlen("sys.argv[2] if len(sys.argv) > 2 else 'true'"), asTeam ? "'true'" : "'false'");
        const std::string text = challenge_test::WriteDefinition(body, asTeam ? "team" : "any");
        ASSERT_FALSE(text.empty());
        // Mask 0x3 has the bits of slots 0 and 1 set, so the local player and the AI both take
        // part.
        Start(text, {}, 0x3);
        Frames(6);
        // The local member's A succeeds; the AI's never does.
        EXPECT_EQ(Local().participant.Succeeded()[0], 1);
        EXPECT_EQ(module->competitors.records[1].participant.Succeeded()[0], 0);
        // The members' flags are the same in both rounds, one success and one failure; only
        // as_team decides whether that is enough for the team.
        EXPECT_EQ(challenges().challenge.teams[0].HasFinished(), !asTeam);
        // The first round's challenge is ended before the loop starts another one, so the second
        // round begins with fresh progress.
        challenges().StopChallenge(1);
    }
}

TEST_F(ChallengeManagerTest, TheMedalOfAnAttempt)
{
    InstanceValues medals;
    medals.number = 12;
    // Gold: 60 s and first; silver: 90 s; bronze: 3 busts with at most 40 damage.
    medals.medalTime[0] = 60.0f;
    // Index 0 is gold, 1 is silver and 2 is bronze. A field left at its default makes no demand.
    medals.medalPosition[0] = 1;
    medals.medalMaxDamage[0] = 99;
    // Silver names no position, so it catches runs that miss gold by place alone: 59 seconds in
    // second place fails gold's position of 1, but is within 90 seconds and earns 2.
    medals.medalTime[1] = 90.0f;
    medals.medalMaxDamage[1] = 120;
    medals.medalBusts[2] = 3;
    medals.medalMaxDamage[2] = 40;
    InstanceValues positions;
    positions.number = 13;
    // With this flag the racers' place is itself the medal, 1 to 3, and the medal records are not
    // consulted.
    positions.racerPositionMedals = 1;
    challenges().instanceIndex.Build(data.Table({medals, positions}));
    struct Case
    {
        int32_t number;
        int64_t time;
        int32_t position, busts, damage;
        bool cop;
        int32_t medal;
    };
    // Times are in microseconds while the medal records hold seconds, so 60000000 is exactly
    // gold's 60 seconds and still meets it. Number 14 is not in the table and gives 0 even for a
    // fast first place.
    const Case cases[] = {
        {12, 60000000, 1, 0, 100, false, 1},     // damage 99 or more is no bound
        {12, 60000001, 1, 0, 0, false, 2},       // a microsecond late for gold
        {12, 59000000, 2, 0, 0, false, 2},       // not first
        {12, 0, 1, 0, 0, false, 0},              // no time meets no timed medal, and bronze wants busts
        {12, ChallengeParticipant::kNoTime, 0, 3, 40, false, 3},
        {12, ChallengeParticipant::kNoTime, 0, 3, 41, false, 0},
        {12, ChallengeParticipant::kNoTime, 0, 2, 0, false, 0},
        {13, 0, 3, 0, 0, false, 3},
        {13, 0, 4, 0, 0, false, 0},              // position 4 is no medal
        {13, 0, 1, 0, 0, true, 1},               // the cops' side walks the records: an empty gold is met
        {14, 1, 1, 0, 0, false, 0},
    };
    for (const Case& k : cases)
        EXPECT_EQ(challenges().GetEventMedal(k.number, k.time, k.position, k.busts, k.damage, k.cop), k.medal)
            << k.number << " " << k.time << " " << k.position << " " << k.busts << " " << k.damage;
    // The attempt asked about below would earn gold in a loaded manager, so the 0 comes from the
    // state alone.
    challenges().state = 1;
    EXPECT_EQ(challenges().GetEventMedal(12, 60000000, 1, 0, 0, false), 0) << "nothing until loaded";
}

TEST_F(ChallengeManagerTest, AddingAIStopsWhenTheSlotsAreFull)
{
    // Seven of the eight slots are taken. Of the four racers and two cops asked for, one racer
    // fits and the rest are dropped.
    for (int i = 0; i < 7; ++i)
        module->competitors.AddCompetitor(kCompetitorRemotePlayer, -1, 0, false);
    challenges().AddAICompetitors(4, 2);
    // The first free slot is 8 when none is left, one past the last index, so callers have to
    // compare it before using it.
    EXPECT_EQ(module->competitors.FirstFreeSlot(), 8);
    EXPECT_EQ(module->competitors.CountCompetitorsOfType(kCompetitorAI, 8), 1);
    EXPECT_EQ(module->competitors.records[7].isCop, 0) << "racers first";
    // Racers, then cops.
    module->competitors.RemoveAll();
    challenges().AddAICompetitors(1, 2);
    EXPECT_EQ(module->competitors.CountCompetitorsOfType(kCompetitorAI, 8), 3);
    EXPECT_EQ(module->competitors.CountCops(8), 2);
    EXPECT_EQ(module->competitors.records[0].isCop, 0);
}

TEST_F(ChallengeManagerTest, MessagesAreCheckedAndAlwaysMarkedHandled)
{
    Script(kHooks);
    module->competitors.AddCompetitor(kCompetitorLocalPlayer, 0, 0, false);
    const std::string text = challenge_test::WriteDefinition(kOrderedDefinition, "messages");
    ASSERT_FALSE(text.empty());
    Start(text);
    // One frame takes the team from the root to part 1, where the cases below expect it to stay.
    Frames(1);
    ChallengeParticipant& team = challenges().challenge.teams[0];
    ASSERT_EQ(team.part, 1);
    struct Case
    {
        const char* what;
        uint32_t sender, team, part;
    };
    // The definition has two parts, 0 and 1. A message may also name part 2, the position of a
    // finished team, so the first number refused is 3. Naming the part the team already has
    // changes nothing.
    const Case dropped[] = {
        {"a sender slot past the eighth", 9, 0, 0},
        {"a team past the eighth", 0, 8, 0},
        {"a part past the count", 0, 0, 3},
        {"the team's own part", 0, 0, 1},
    };
    for (const Case& k : dropped)
    {
        SetChallengePartMessage m;
        m.peerSlot = k.sender;
        m.head[0] = uint8_t(k.team);
        m.part = k.part;
        challenges().HandleMessage(m);
        EXPECT_EQ(m.handled, 1) << k.what;
        EXPECT_EQ(team.part, 1) << k.what;
    }
    // From the team's decider (its only member here): the team advances.
    SetChallengePartMessage accepted;
    // The message names the part the team goes to, here 0, while the value it carries is stored as
    // the split time of the part being left, here 1.
    accepted.peerSlot = 0;
    accepted.part = 0;
    accepted.count = 1;
    accepted.entities[0] = 0;
    accepted.values[0] = 123456;
    challenges().challenge.teamHasMembers[0] = 1;
    challenges().HandleMessage(accepted);
    EXPECT_EQ(team.part, 0) << "part 1 has no children: back to the root";
    EXPECT_EQ(Local().participant.SplitTimes()[1], 123456);
    EXPECT_FALSE(challenges().IsChallengeOver());
    // The decider's word that the team left the root, one past the last part: the team finishes
    // here too, and its member with it.
    SetChallengePartMessage finish;
    finish.peerSlot = 0;
    finish.part = 2;
    finish.flag = 1;
    finish.count = 1;
    finish.entities[0] = 0;
    challenges().HandleMessage(finish);
    EXPECT_EQ(team.part, 2);
    EXPECT_TRUE(team.HasFinished());
    EXPECT_EQ(Local().participant.finished, 1);
    EXPECT_EQ(Local().participant.part, 0) << "the member follows its team in the next update";
    EXPECT_TRUE(challenges().HasCompetitorFinished(Local()));
    // A remote player's own part stays where its last update left it: the team's finish is its
    // finish, and the challenge is over. A local member is judged once it follows its team.
    EXPECT_FALSE(challenges().IsChallengeOver());
    // The same progress is judged twice, first as a local competitor's and then as a remote one's.
    // The type is put back afterwards, because the next update has to move the competitor as a
    // local one.
    Local().type = kCompetitorRemotePlayer;
    EXPECT_TRUE(challenges().IsChallengeOver());
    Local().type = kCompetitorLocalPlayer;
    Frames(1);
    EXPECT_EQ(Local().participant.part, 2);
    EXPECT_TRUE(challenges().IsChallengeOver());

    PersonalBestUpdateMessage best;
    best.peerSlot = 0;
    best.value = 777;
    // The value is stored with the competitor of the player who sent it, here player 0.
    challenges().HandleMessage(best);
    EXPECT_EQ(best.handled, 1);
    EXPECT_EQ(Local().participant.bestTime, 777);

    // The time limit is taken from the session's host alone (player 2 here; this machine is a
    // client).
    auto network = MakeNetworkModuleWithChannels();
    OnlineStateSeam::Game(*network).hasCurrentGame = 1;
    network->GetPlayerSlots().hostPlayerIndex = 2;
    NetworkModuleState networkState(network.get());
    // The slot points to objects on this test's stack, so it is emptied again before the test
    // returns. From here on the manager finds itself in an online game hosted by player 2.
    GetModuleDirectory().SetInboxSlot(InboxSlot::NetworkHandle, &networkState);
    TimeoutSyncTimeMessage timeout;
    timeout.peerSlot = 2;
    // Part 5 lies past the count of two and is refused although the host sent it. The next try
    // names a valid part but comes from player 0. Only the third, right in both, sets the limit.
    timeout.value = 5;
    timeout.time = 42;
    challenges().HandleMessage(timeout);
    EXPECT_EQ(challenges().challenge.timeLimitPart, ActiveChallenge::kNoPart) << "a part past the count";
    timeout.value = 1;
    timeout.peerSlot = 0;
    challenges().HandleMessage(timeout);
    EXPECT_EQ(timeout.handled, 1);
    EXPECT_EQ(challenges().challenge.timeLimitPart, ActiveChallenge::kNoPart) << "not from the host";
    timeout.peerSlot = 2;
    challenges().HandleMessage(timeout);
    EXPECT_EQ(challenges().challenge.timeLimitPart, 1);
    EXPECT_EQ(challenges().challenge.timeLimit, 42);

    // A start from a player other than the host starts nothing.
    StartChallengeMessage start;
    start.challenge = 12;
    start.peerSlot = 0;
    // The running challenge is stopped first; otherwise the check that nothing is running could
    // not tell whether the message was ignored.
    challenges().StopChallenge(1);
    challenges().HandleMessage(start);
    EXPECT_EQ(start.handled, 1);
    EXPECT_FALSE(challenges().IsChallengeRunning());
    GetModuleDirectory().SetInboxSlot(InboxSlot::NetworkHandle, nullptr);
}
} // namespace challenge_manager_test

namespace challenge_manager_test
{
// Team 0 (the local competitor) reaches the timeout part 1 at once; team 1 (an AI cop) is held at
// part 1's sibling 2 by a primitive that never succeeds, until the limit makes it succeed.
constexpr const char* kTimeoutDefinition = R"(
root = ET.Element('Challenge')
p0 = ET.SubElement(root, 'Part')
a = ET.SubElement(p0, 'Part', timeout='true')
ET.SubElement(a, 'Primitive', type='Never')
b = ET.SubElement(p0, 'Part')
ET.SubElement(b, 'Primitive', type='Never')
)";

TEST_F(ChallengeManagerTest, ATimeoutPartGivesTheOthersThirtySecondsOfSimulationTime)
{
    // The queue has to be in the directory before the challenge runs, because the test reads the
    // sync message from it afterwards.
    auto input = std::make_unique<NetworkModuleInput>();
    input->Construct();
    GetModuleDirectory().SetInboxSlot(InboxSlot::NetworkInput, input.get());
    Script("Primitive = { Never = function(t) return 0 end } Primitive_AI = { Never = function(t) return 0 end }");
    module->competitors.AddCompetitor(kCompetitorLocalPlayer, 0, 0, false);
    const std::string text = challenge_test::WriteDefinition(kTimeoutDefinition, "timeout");
    ASSERT_FALSE(text.empty());
    Start(text);
    ActiveChallenge& c = challenges().challenge;
    // The root has no primitive to wait for, so the team passes it in this first frame and reaches
    // the timeout part at once.
    Frames(1);
    ASSERT_EQ(c.teams[0].part, 1);
    EXPECT_EQ(c.timeLimitPart, 1) << "a human team reached the timeout part";
    ASSERT_NE(c.timeLimit, ChallengeParticipant::kNoTime);
    // Start does not move the clock, and Frames moves it only after the update. The frame that
    // sets the limit therefore runs at 1000000, and the limit is 31000000.
    EXPECT_EQ(c.timeLimit, 1000000 + 30000000) << "the clock at that frame plus 30 s";
    EXPECT_EQ(c.timeLimitActive, 1);
    // The other machines are told the limit's part and time.
    const TimeoutSyncTimeMessage* sync = nullptr;
    // The queue holds messages of several types, so the type is checked before the cast to the
    // derived message. If there are several of this type, the last one is kept.
    for (int32_t i = 0; i < input->outgoingMessages.GetCount(); ++i)
    {
        const auto* m = static_cast<const NetworkMessage*>(input->outgoingMessages.GetEntry(i).data);
        if (m->GetType() == GameLogicNetwork::kTimeoutSyncTime)
            sync = static_cast<const TimeoutSyncTimeMessage*>(m);
    }
    // The slot is emptied before the assertion that could leave the test, since the queue dies
    // with the test's body while the module lives until TearDown. The message found stays readable
    // because it lies in the queue object, which still exists.
    GetModuleDirectory().SetInboxSlot(InboxSlot::NetworkInput, nullptr);
    ASSERT_NE(sync, nullptr);
    EXPECT_EQ(sync->value, 1u);
    EXPECT_EQ(sync->time, 1000000 + 30000000);
    EXPECT_EQ(sync->recipientMask, 0xFFu);
    // Part 1 itself is not below the limit's part: its primitive is still asked, and fails.
    system->GetSimClock()->timeUs = c.timeLimit + 1;
    // The clock is one microsecond past the limit, the earliest moment at which it could apply.
    Frames(1);
    EXPECT_EQ(Local().participant.Succeeded()[0], 0);
    EXPECT_EQ(Local().participant.timedOut, 0);
}

TEST_F(ChallengeManagerTest, TheLimitMakesThePrimitivesOfEarlierPartsSucceed)
{
    Script("Primitive = { Never = function(t) return 0 end }");
    module->competitors.AddCompetitor(kCompetitorLocalPlayer, 0, 0, false);
    const std::string text = challenge_test::WriteDefinition(kTimeoutDefinition, "limit");
    ASSERT_FALSE(text.empty());
    Start(text);
    ActiveChallenge& c = challenges().challenge;
    Frames(1);
    // As another machine's team would have: the limit is on part 2, and this team is at part 1.
    c.timeLimitPart = 2;
    // The clock stands at 1050000 after the first frame, so the limit is 1100000. The next two
    // updates run at 1050000 and 1100000, neither of them past it; the third runs at 1150000 and
    // is the first for which the limit counts.
    c.timeLimit = int64_t(system->GetSimClock()->timeUs) + 50000;
    c.timeLimitActive = 1;
    Frames(2);
    EXPECT_EQ(Local().participant.Succeeded()[0], 0) << "not before the limit, nor at it";
    EXPECT_EQ(Local().participant.timedOut, 0);
    Frames(1);
    EXPECT_EQ(Local().participant.Succeeded()[0], 1) << "past it";
    EXPECT_EQ(Local().participant.timedOut, 1);
    Frames(1);
    EXPECT_EQ(c.teams[0].part, 2) << "part 1 done by the limit: through the root on to part 2";
}

TEST_F(ChallengeManagerTest, AMidGameJoinTakesTheTeamsPartsFromItsStartData)
{
    Script(kHooks);
    module->competitors.AddCompetitor(kCompetitorLocalPlayer, 0, 0, false);
    // The AI is active but has no player, so a message that names participants by player cannot
    // include it.
    module->competitors.AddCompetitor(kCompetitorAI, -1, 1, false);
    const std::string text = challenge_test::WriteDefinition(kOrderedDefinition, "mid");
    ASSERT_FALSE(text.empty());
    ASSERT_TRUE(challenges().instanceIndex.Build(data.Table({{12}})));
    auto start = std::make_unique<StartMidChallengeMessage>();
    start->challenge = 12;
    start->count = 2;
    start->entities[0] = 0; // the local competitor's player
    start->entities[1] = 6; // no competitor has that player
    // These values are indexed by team and give the part each team stands at.
    start->slotValues[0] = 1;
    start->slotValues[3] = 999; // beyond the tree: taken as finished, never as an index
    start->n = 3;
    // The first index is the team and the second the primitive's number in the whole definition,
    // so this marks A as done for team 0.
    start->slotFlags[0][1] = 1;
    // This is indexed by part: the split time of part 1, 4.2 seconds.
    start->flagValues[1] = 4200000;
    challenges().HandleStartMessage(*start);
    ASSERT_TRUE(challenges().IsChallengeRunning());
    EXPECT_TRUE(challenges().IsCompetitorTakingPart(0)) << "the mask from the players named";
    EXPECT_FALSE(challenges().IsCompetitorTakingPart(1)) << "an AI has no player";
    EXPECT_FALSE(challenges().IsCompetitorTakingPart(6));
    challenges().definitionHandle = data.Text(0, text);
    // The start data has to be kept until this update, because the teams' parts and times can only
    // be filled in once the definition's part count is known.
    challenges().Update();
    ASSERT_NE(challenges().active, nullptr);
    const ActiveChallenge& c = challenges().challenge;
    EXPECT_EQ(c.teams[0].part, 1);
    EXPECT_EQ(c.teams[0].Succeeded()[1], 1);
    EXPECT_EQ(c.teams[0].SplitTimes()[1], 4200000) << "the local team's split times";
    // The definition has two parts, so 999 becomes 2, the position that stands for finished.
    EXPECT_EQ(c.teams[3].part, 2) << "clamped to the part count";
    // Team 1 was given no part in the message and so begins at the root.
    EXPECT_EQ(c.teams[1].part, 0);
}
} // namespace challenge_manager_test

namespace challenge_manager_test
{
TEST_F(ChallengeManagerTest, ALocalChallengeAddsItsAIAndStartsWithEveryActiveSlot)
{
    module->competitors.AddCompetitor(kCompetitorLocalPlayer, 0, 0, false);
    InstanceValues v;
    v.number = 12;
    v.aiRacers = 2;
    v.aiCops = 1;
    ASSERT_TRUE(challenges().instanceIndex.Build(data.Table({v})));
    challenges().SetStartOrigin("pause_menu_and_more", "auto");
    // The buffer holds 16 bytes including the terminating zero, so the 19 characters given are cut
    // to 15.
    EXPECT_STREQ(challenges().startOriginWhere, "pause_menu_and_") << "15 characters at most";
    EXPECT_STREQ(challenges().startOriginHow, "auto");
    challenges().StartLocalChallenge(13);
    EXPECT_EQ(module->competitors.CountCompetitorsOfType(kCompetitorAI, 8), 0) << "an unknown number adds nobody";
    challenges().StartLocalChallenge(12);
    EXPECT_EQ(module->competitors.CountCompetitorsOfType(kCompetitorAI, 8), 3);
    EXPECT_EQ(module->competitors.CountCops(8), 1);
    EXPECT_EQ(module->competitors.records[3].isCop, 1) << "the cops after the racers";
    // The local player has slot 0, the two racers slots 1 and 2, and the cop slot 3. The AI has to
    // be added before the mask of active slots is taken, or it would not be taking part.
    for (int32_t s = 0; s < 8; ++s)
        EXPECT_EQ(challenges().IsCompetitorTakingPart(s), s < 4) << s;
    // The local player counts as a racer beside the two AI racers.
    EXPECT_EQ(challenges().GetRacerCount(), 3u);
    EXPECT_EQ(challenges().GetCopCount(), 1u);
    challenges().StopChallenge(1);
    EXPECT_EQ(module->competitors.CountCompetitorsOfType(kCompetitorAI, 8), 0) << "a stop removes every AI";
    EXPECT_TRUE(module->competitors.GetActive(0) != nullptr);
    // The origin belongs to one challenge and is cleared by the stop, so it has to be set again
    // before the next start.
    EXPECT_STREQ(challenges().startOriginWhere, "");
    EXPECT_STREQ(challenges().startOriginHow, "");
    challenges().SetStartOrigin("restart", "online");
    challenges().Construct(module.get());
    EXPECT_STREQ(challenges().startOriginWhere, "") << "a new manager has no origin";
}
} // namespace challenge_manager_test

namespace challenge_manager_test
{
TEST_F(ChallengeManagerTest, AChallengeUpdateSetsTheSendersProgressOnlyAtItsTeamsPart)
{
    Script(kHooks);
    player_test::OccupySlots(*players, {3});
    // Competitor slots and player numbers differ here: the remote player 3 gets slot 1. Messages
    // carry the player, so the manager has to look up the slot.
    module->competitors.AddCompetitor(kCompetitorLocalPlayer, 0, 0, false);
    const int32_t remote = module->competitors.AddCompetitor(kCompetitorRemotePlayer, 3, 1, false);
    ASSERT_EQ(remote, 1);
    const std::string text = challenge_test::WriteDefinition(kOrderedDefinition, "update");
    ASSERT_FALSE(text.empty());
    Start(text, {}, 0x3);
    ActiveChallenge& c = challenges().challenge;
    Frames(1);
    // The update in Start and the one frame have both run, yet the remote competitor still holds
    // everyone at the root.
    EXPECT_EQ(c.ready[1], 0) << "a remote competitor is ready once it speaks";
    EXPECT_EQ(c.teams[0].part, 0) << "nobody moves until everyone is ready";
    ChallengeParticipant& p = module->competitors.records[1].participant;
    ASSERT_TRUE(p.IsSetUp());

    ChallengeUpdateMessage m;
    m.peerSlot = 3;
    m.value = 1; // not the team's part
    m.count = 1;
    m.flags[0] = 1;
    // The first time is the split of the part and the second the total, which the checks below
    // find in separate arrays.
    m.times[0] = 700000;
    m.times[1] = 900000;
    challenges().HandleMessage(m);
    EXPECT_EQ(m.handled, 1);
    // Any update from the sender makes it ready, even one whose progress is ignored because it
    // names another part.
    EXPECT_EQ(c.ready[1], 1);
    EXPECT_EQ(p.part, 0) << "another part than its team's is ignored";
    EXPECT_EQ(p.PartTimes()[0], 0);

    m.value = 0;
    // The member is moved off its team's part, so the check below shows that the message placed it
    // there.
    p.part = -1;
    challenges().HandleMessage(m);
    EXPECT_EQ(p.part, 0) << "the sender is placed at its team's part";
    EXPECT_EQ(p.SplitTimes()[0], 700000);
    EXPECT_EQ(p.PartTimes()[0], 900000) << "the total";
    EXPECT_EQ(p.Succeeded()[0], 1) << "the part's one primitive";

    // A flag count that is not the part's leaves the flags; a time not set leaves the time.
    p.Succeeded()[0] = 0;
    // The root has one primitive, so a count of 3 does not fit. The flag in the message is still
    // 1, and the success flag staying 0 shows that none of the flags were taken.
    m.count = 3;
    m.times[0] = ChallengeParticipant::kNoTime;
    challenges().HandleMessage(m);
    EXPECT_EQ(p.Succeeded()[0], 0);
    EXPECT_EQ(p.SplitTimes()[0], 700000);
    // From a player without a competitor: handled and ignored.
    ChallengeUpdateMessage stranger;
    stranger.peerSlot = 5;
    challenges().HandleMessage(stranger);
    EXPECT_EQ(stranger.handled, 1);

    // A competitor that joins the running challenge takes part, and is not ready until it speaks.
    player_test::OccupySlots(*players, {3, 4});
    const int32_t joiner = module->competitors.AddCompetitor(kCompetitorRemotePlayer, 4, 2, false);
    ASSERT_EQ(joiner, 2);
    // The flag is set beforehand so that the 0 found afterwards can only come from AddCompetitor.
    c.ready[joiner] = 1;
    challenges().AddCompetitor(joiner);
    EXPECT_EQ(c.takingPart[joiner], 1);
    EXPECT_EQ(c.ready[joiner], 0);
}
} // namespace challenge_manager_test

namespace challenge_manager_test
{
TEST_F(ChallengeManagerTest, TheRouteCheckpointsAndTheirRoads)
{
    InstanceValues route;
    route.number = 12;
    route.checkpointIds = {501, 502, 503};
    route.roads = {7, 8, 9};
    InstanceValues none;
    none.number = 13;
    ASSERT_TRUE(challenges().instanceIndex.Build(data.Table({route, none})));
    const ChallengeInstance r = challenges().GetChallengeInstance(12);
    EXPECT_EQ(r.GetCheckpointCount(), 3u);
    EXPECT_EQ(r.GetCheckpointId(1), 502u);
    EXPECT_EQ(r.GetFirstCheckpointId(), 501u);
    EXPECT_EQ(r.GetLastCheckpointId(), 503u);
    EXPECT_EQ(r.GetCheckpointRoad(2), 9u);
    EXPECT_EQ(r.GetFirstCheckpointRoad(), 7u);
    EXPECT_EQ(r.GetCheckpointId(3), 0u) << "past the list";
    EXPECT_EQ(r.GetCheckpointRoad(3), 0u);
    const ChallengeInstance n = challenges().GetChallengeInstance(13);
    EXPECT_EQ(n.GetCheckpointCount(), 0u);
    // An empty list has no last index, as its count less one is not valid, so the accessor answers
    // 0 just as it does for an index past the end.
    EXPECT_EQ(n.GetLastCheckpointId(), 0u);
    EXPECT_EQ(n.GetFirstCheckpointRoad(), 0u);
    EXPECT_EQ(ChallengeInstance().GetCheckpointCount(), 0u);
    // Fields are identified by the CRC of their name, so the constant has to match the hash of
    // exactly this text.
    EXPECT_EQ(StringCrc32("Locations"), ChallengeInstanceFields::kCheckpointsField);
    EXPECT_EQ(StringCrc32("WeatherIcons"), ChallengeInstanceFields::kWeatherIconsField);
}

TEST_F(ChallengeManagerTest, AnEventWithoutItsOwnCarTakesItsParentsCar)
{
    InstanceValues parent;
    parent.number = 20;
    parent.car = 77;
    parent.onlineCar = 88;
    InstanceValues own;
    own.number = 21;
    own.car = 5;
    // This first build puts the parent's record in place, since the child below needs that
    // record's address before the full table can be written.
    ASSERT_TRUE(challenges().instanceIndex.Build(data.Table({parent, own})));
    InstanceValues child;
    child.number = 22;
    child.parent = data.Record(0);
    InstanceValues orphan;
    orphan.number = 23;
    // The first two records stay where they are when the table is written again with two more.
    ASSERT_TRUE(challenges().instanceIndex.Build(data.Table({parent, own, child, orphan})));
    // The child has no car of its own, so the parent's 77 is used; the instance that names car 5
    // keeps it.
    EXPECT_EQ(challenges().GetEventCar(challenges().GetChallengeInstance(22)), 77u) << "the parent's";
    EXPECT_EQ(challenges().GetEventCar(challenges().GetChallengeInstance(21)), 5u) << "its own first";
    EXPECT_EQ(challenges().GetEventCar(challenges().GetChallengeInstance(23)), 0u) << "no parent";
    EXPECT_EQ(challenges().GetEventCopSide(challenges().GetChallengeInstance(23)), 2) << "no car";

    auto network = MakeNetworkModuleWithChannels();
    // A current online game makes the lookup use the online cars, here 88 instead of 77 for the
    // same instance.
    OnlineStateSeam::Game(*network).hasCurrentGame = 1;
    NetworkModuleState networkState(network.get());
    GetModuleDirectory().SetInboxSlot(InboxSlot::NetworkHandle, &networkState);
    EXPECT_EQ(challenges().GetEventCar(challenges().GetChallengeInstance(22)), 88u) << "the parent's online car";
    GetModuleDirectory().SetInboxSlot(InboxSlot::NetworkHandle, nullptr);
}

TEST_F(ChallengeManagerTest, AnEventsBoardOfEachSideIsItsOwnOrElseItsParents)
{
    InstanceValues parent;
    parent.number = 30;
    parent.copBoard = 4;
    parent.racerBoard = 8;
    InstanceValues own;
    own.number = 31;
    own.copBoard = 10;
    own.racerBoard = 5;
    InstanceValues half;
    half.number = 33;
    half.racerBoard = 11;
    // The table is built twice here, because the child has to hold the address of the parent's
    // record, and that exists only once the records have been written.
    ASSERT_TRUE(challenges().instanceIndex.Build(data.Table({parent, own, half})));
    InstanceValues child;
    child.number = 32;
    child.parent = data.Record(0);
    InstanceValues bare;
    bare.number = 34;
    ASSERT_TRUE(challenges().instanceIndex.Build(data.Table({parent, own, half, child, bare})));
    struct Case
    {
        int32_t number;
        uint32_t cop, racer;
    };
    // Each side is looked up by itself. Instance 33 has a racers' board only and no parent, so its
    // cops' side gives 0 and does not borrow 11; instance 32 has neither board and takes both from
    // its parent.
    for (const Case c : {Case{31, 10, 5}, Case{32, 4, 8}, Case{33, 0, 11}, Case{34, 0, 0}})
    {
        const ChallengeInstance instance = challenges().GetChallengeInstance(c.number);
        ASSERT_FALSE(instance.IsEmpty()) << c.number;
        EXPECT_EQ(ChallengeInstanceFields::GetBoardId(instance, true), c.cop) << c.number;
        EXPECT_EQ(ChallengeInstanceFields::GetBoardId(instance, false), c.racer) << c.number;
    }
    EXPECT_EQ(ChallengeInstanceFields::GetBoardId(ChallengeInstance(), true), 0u);
}

TEST_F(ChallengeManagerTest, TheChallengeIdIsWrittenWhileOneRuns)
{
    // The base class has a protected destructor that is not virtual, so a writer cannot be deleted
    // through it; this one lives on the stack and is final.
    struct Writer final : KeyValueWriter
    {
        void WriteInt(const char* key, int64_t value) override
        {
            keys.push_back(key);
            values.push_back(value);
        }
        std::vector<std::string> keys;
        std::vector<int64_t> values;
    } writer;
    challenges().WriteChallengeId(writer);
    EXPECT_TRUE(writer.keys.empty());
    ASSERT_TRUE(challenges().instanceIndex.Build(data.Table({{31}})));
    challenges().StartChallenge(31, 1, nullptr);
    // The number is available from the start on: no definition has been handed in here, and the id
    // is written all the same.
    challenges().WriteChallengeId(writer);
    ASSERT_EQ(writer.keys.size(), 1u);
    EXPECT_EQ(writer.keys[0], "chal_id");
    EXPECT_EQ(writer.values[0], 31);
}
} // namespace challenge_manager_test

namespace challenge_manager_test
{
TEST_F(ChallengeManagerTest, APartMessageNamesTheMembersByTheirPlayers)
{
    auto input = std::make_unique<NetworkModuleInput>();
    input->Construct();
    GetModuleDirectory().SetInboxSlot(InboxSlot::NetworkInput, input.get());
    Script(kHooks);
    // Player 3 sits in slot 0, so the two numbers differ and the check below can tell which one
    // was sent.
    module->competitors.AddCompetitor(kCompetitorLocalPlayer, 3, 0, false);
    const std::string text = challenge_test::WriteDefinition(kOrderedDefinition, "players");
    ASSERT_FALSE(text.empty());
    Start(text);
    // The team leaves the root in this frame, and that change of part is what puts the message in
    // the queue.
    Frames(1);
    const SetChallengePartMessage* part = nullptr;
    for (int32_t i = 0; i < input->outgoingMessages.GetCount(); ++i)
    {
        const auto* m = static_cast<const NetworkMessage*>(input->outgoingMessages.GetEntry(i).data);
        if (m->GetType() == GameLogicNetwork::kSetChallengePart)
            part = static_cast<const SetChallengePartMessage*>(m);
    }
    ASSERT_NE(part, nullptr) << "this machine decides for its team";
    EXPECT_EQ(part->head[0], 0);
    ASSERT_EQ(part->count, 1u);
    EXPECT_EQ(part->entities[0], 3u) << "the member's player, not its slot";
    GetModuleDirectory().SetInboxSlot(InboxSlot::NetworkInput, nullptr);
}

// Before its first timed part a challenge is not timed until its StartTimer primitive succeeds.
TEST_F(ChallengeManagerTest, BeforeItsTimedPartsAChallengeIsTimedOnlyOnceItsStartTimerSucceeds)
{
    Script(kHooks);
    // The global startNow does not exist yet, so "startNow or 0" returns 0 until the test sets it
    // to 1.
    Script("Primitive.StartTimer = function(t) calls.StartTimer = calls.StartTimer + 1; return startNow or 0 end");
    module->competitors.AddCompetitor(kCompetitorLocalPlayer, 0, 0, false);
    const std::string text = challenge_test::WriteDefinition(kOrderedDefinition, "ordered");
    ASSERT_FALSE(text.empty());
    Start(text);
    // The clock advances by 150000 microseconds here, but the part time must stay at 0, so running
    // time alone does not start the timing.
    Frames(3);
    const ChallengeParticipant& p = Local().participant;
    EXPECT_EQ(Number("calls.StartTimer"), 3.0);
    ASSERT_EQ(p.part, 0);
    EXPECT_EQ(p.PartTimes()[0], 0) << "the start timer has not succeeded";
    Script("startNow = 1");
    // Once the timer has succeeded, the member goes on to part 1 and stays there, because B still
    // fails. That part counts toward the root's time as well, so the root's total grows in whole
    // steps.
    Frames(3);
    EXPECT_EQ(p.part, 1);
    EXPECT_GT(p.PartTimes()[0], 0);
    EXPECT_EQ(p.PartTimes()[0] % 50000, 0);
}
} // namespace challenge_manager_test
