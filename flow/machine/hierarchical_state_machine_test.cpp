/*
 * Tests the state machine on small graphs written in the test itself. A LoadedGraph holds the
 * graph's bytes and a heap, its Start hands both to a machine and enters the start state, and each
 * Update then runs the tree one step. Results are read as a text picture of the tree from
 * Describe, as the root's exit id, or as the count and last line in FlowLog. That count is never
 * reset, so tests compare it with a value taken beforehand.
 */
#include "flow/machine/hierarchical_state_machine.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/memory/allocator_table.h"
#include "app/memory/memory_arenas.h"
#include "flow/behaviours/control_behaviours.h"
#include "flow/machine/flow_log.h"
#include "flow/machine/hsm_behaviour.h"
#include "flow/machine/hsm_test_graph.h"
#include "gamelogic/game_logic_module.h"

namespace
{
using namespace hsm_test;

// Gives each test its own graph and machine. The log is silenced for the test's duration because
// many graphs here are broken on purpose; quiet mode still counts errors and keeps the last line,
// which the tests read.
class FlowMachineTest : public ::testing::Test
{
protected:
    void SetUp() override { FlowLog::SetQuiet(true); }
    void TearDown() override { FlowLog::SetQuiet(false); }

    std::unique_ptr<LoadedGraph> graph = std::make_unique<LoadedGraph>();
    HierarchicalStateMachine machine;
};

// A graph shape and the tree expected after each update.
struct ShapeCase
{
    const char* name;
    std::vector<NodeSpec> nodes;
    // The type that picks the root's class. It is separate from the type written in the start
    // node, and the two may differ.
    const char* rootType;
    // One picture per update: name, colon, state letter (E entering, U updating, L leaving, F
    // finished), then the children in square brackets. "ROOT:U[HOLD:U]" is an updating root with
    // one updating child.
    std::vector<std::string> after;
    // The root's exit id after the last update. "EXITINVALID" means that no exit was ever taken.
    const char* rootExit;
};

TEST_F(FlowMachineTest, GraphShapesAdvanceAsTheRunRulesSay)
{
    // A node lists its type, name, a number, entries, child records and parameters. An entry has
    // an id, an action and links, each link naming an entry and a target node. A child record
    // lists exits, each with an action: 0 just ends the child, 1 starts the exit's links, and 2
    // finishes the parent with the exit named next. In the chain case P1 takes EXIT, which starts
    // P2, whose EXIT starts HOLD, all in the first update.
    const std::vector<ShapeCase> cases = {
        {"an unregistered root runs as the placeholder, marks its children and finishes",
         {{"MAIN_T", "ROOT", 0, {{"GO", 1, {{"", "A"}, {"", "B"}}}}, {{"A", {}}, {"B", {}}}, {}},
          {"HSB_RUNCHILD", "A", 0, {}, {}, {}},
          {"HSB_RUNCHILD", "B", 0, {}, {}, {}}},
         "NO_SUCH_TYPE",
         {"ROOT:F", "ROOT:F"},
         "EXIT"},
        {"a chain of instant states hands over within one update",
         {{"HSB_RUNCHILD",
           "ROOT",
           0,
           {{"GO", 1, {{"", "P1"}}}},
           {{"P1", {{"EXIT", 1, "", {{"", "P2"}}}}}, {"P2", {{"EXIT", 1, "", {{"", "HOLD"}}}}}, {"HOLD", {}}},
           {}},
          {"HSB_PLCHLDR", "P1", 0, {}, {}, {}},
          {"HSB_PLCHLDR", "P2", 0, {}, {}, {}},
          {"HSB_RUNCHILD", "HOLD", 0, {}, {}, {}}},
         "HSB_RUNCHILD",
         {"ROOT:U[HOLD:U]", "ROOT:U[HOLD:U]"},
         "EXITINVALID"},
        {"two finishing exits in one pass: the later parent exit stays",
         {{"HSB_RUNCHILD",
           "ROOT",
           0,
           {{"GO", 1, {{"", "A"}, {"", "B"}}}},
           {{"A", {{"EXIT", 2, "FIRST", {}}}}, {"B", {{"EXIT", 2, "SECOND", {}}}}},
           {}},
          {"HSB_PLCHLDR", "A", 0, {}, {}, {}},
          {"HSB_PLCHLDR", "B", 0, {}, {}, {}}},
         "HSB_RUNCHILD",
         {"ROOT:F"},
         "SECOND"},
        {"an exit of action 0 ends the last child and the parent keeps updating",
         {{"HSB_RUNCHILD", "ROOT", 0, {{"GO", 1, {{"", "A"}}}}, {{"A", {{"EXIT", 0, "", {}}}}}, {}},
          {"HSB_PLCHLDR", "A", 0, {}, {}, {}}},
         "HSB_RUNCHILD",
         {"ROOT:U", "ROOT:U"},
         "EXITINVALID"},
        {"an entry of action 2 passes through updating without children",
         {{"HSB_RUNCHILD", "ROOT", 0, {{"GO", 2, {}}}, {}, {}}},
         "HSB_RUNCHILD",
         {"ROOT:F"},
         "EXITINVALID"},
        {"the entry is chosen by the link: only the first entry starts",
         {{"HSB_RUNCHILD", "ROOT", 0, {{"FIRST", 1, {{"", "A"}}}, {"SECOND", 1, {{"", "B"}}}}, {}, {}},
          {"HSB_RUNCHILD", "A", 0, {}, {}, {}},
          {"HSB_RUNCHILD", "B", 0, {}, {}, {}}},
         "HSB_RUNCHILD",
         {"ROOT:U[A:U]"},
         "EXITINVALID"},
        {"a child's own entry starts grandchildren in the same update",
         {{"HSB_RUNCHILD", "ROOT", 0, {{"GO", 1, {{"IN", "M"}}}}, {{"M", {}}}, {}},
          {"HSB_RUNCHILD", "M", 0, {{"OTHER", 1, {{"", "X"}}}, {"IN", 1, {{"", "G"}, {"", "H"}}}}, {}, {}},
          {"HSB_RUNCHILD", "G", 0, {}, {}, {}},
          {"HSB_RUNCHILD", "H", 0, {}, {}, {}},
          {"HSB_RUNCHILD", "X", 0, {}, {}, {}}},
         "HSB_RUNCHILD",
         {"ROOT:U[M:U[G:U,H:U]]"},
         "EXITINVALID"},
    };
    for (const ShapeCase& c : cases)
    {
        // A fresh graph and machine for each case, so no tree or heap use carries over from the
        // case before.
        auto loaded = std::make_unique<LoadedGraph>();
        ASSERT_TRUE(loaded->Load(c.nodes, "ROOT", c.rootType)) << c.name;
        HierarchicalStateMachine m;
        loaded->Start(m);
        ASSERT_NE(m.GetRoot(), nullptr) << c.name;
        EXPECT_EQ(Describe(m.GetRoot()), "ROOT:E") << c.name << ": nothing runs before the first update";
        for (size_t u = 0; u < c.after.size(); ++u)
        {
            m.Update();
            EXPECT_EQ(Describe(m.GetRoot()), c.after[u]) << c.name << ", update " << u + 1;
        }
        EXPECT_EQ(m.GetRoot()->exitId, Id(c.rootExit)) << c.name;
    }
}

// The trace hears every change of run state in the order the step makes them, the states that
// finish at once included, and keeps doing so after Init; without a trace nothing is told.
TEST_F(FlowMachineTest, TheStateTraceTellsEveryChangeInOrder)
{
    // P1 hands over to P2 by an exit of action 1, and P2's exit of action 2 finishes the root with
    // "DONE". Both children begin and end within one update, so a look at the tree afterwards
    // would miss them; only the trace shows them.
    ASSERT_TRUE(graph->Load({{"HSB_RUNCHILD",
                              "ROOT",
                              0,
                              {{"GO", 1, {{"", "P1"}}}},
                              {{"P1", {{"EXIT", 1, "", {{"", "P2"}}}}}, {"P2", {{"EXIT", 2, "DONE", {}}}}},
                              {}},
                             {"HSB_PLCHLDR", "P1", 0, {}, {}, {}},
                             {"LOCALECHECK", "P2", 0, {}, {}, {}}},
                            "ROOT", "HSB_RUNCHILD"));
    std::vector<std::string> told;
    auto trace = [](void* context, const HSMBehaviour& b)
    {
        char id[13];
        DovCore::UniqueId::ToString(DovCore::UniqueId(b.node->nodeId), id);
        char exit[13];
        DovCore::UniqueId::ToString(DovCore::UniqueId(b.exitId), exit);
        // The run state indexes the four letters, so 0 to 3 read E, U, L and F. The mask keeps the
        // index inside the string.
        static_cast<std::vector<std::string>*>(context)->push_back(std::string(id) + ":" + "EULF"[b.runState & 3] +
                                                                   " " + exit);
    };
    machine.SetStateTrace(trace, &told);
    graph->Start(machine);
    // Entering the start state isn't told. The trace begins with the first change to updating.
    EXPECT_TRUE(told.empty());
    machine.Update();
    // P1 is finished before P2 starts, and the root leaves only after P2 has finished. The exit is
    // already decided when a state is told as leaving.
    const std::vector<std::string> expected = {"ROOT:U EXITINVALID", "P1:U EXITINVALID", "P1:L EXIT", "P1:F EXIT",
                                               "P2:U EXITINVALID",   "P2:L EXIT",        "P2:F EXIT",
                                               "ROOT:L DONE",        "ROOT:F DONE"};
    EXPECT_EQ(told, expected);
    machine.SetStateTrace(nullptr, nullptr);
    graph->ResetHeap();
    graph->Start(machine);
    machine.Update();
    // The second run changes the same states, so an unchanged size shows that a removed trace
    // hears nothing.
    EXPECT_EQ(told.size(), expected.size());
}

TEST_F(FlowMachineTest, EnterStateLinksTheRootToTheStartNodesFirstEntry)
{
    // The start node is second in the list and has two entries. The machine must therefore find it
    // by id, not take the first node, and must take the first entry, FRONT.
    ASSERT_TRUE(graph->Load({{"HSB_RUNCHILD", "OTHER", 1, {{"E0", 1, {}}}, {}, {}},
                             {"HSB_RUNNING", "START", 1, {{"FRONT", 1, {}}, {"BACK", 1, {}}}, {}, {}}},
                            "START", "HSB_DEBSKIP"));
    graph->Start(machine);
    ASSERT_NE(machine.GetRoot(), nullptr);
    EXPECT_EQ(machine.rootLink.targetNodeId, Id("START"));
    EXPECT_EQ(machine.rootLink.entryId, Id("FRONT"));
    EXPECT_STREQ(machine.rootLink.name.Get(), "START");
    const HSMBehaviour* root = machine.GetRoot();
    // The root points at the machine's own link and not at a copy. It has no parent, so it has no
    // child record either.
    EXPECT_EQ(root->link, &machine.rootLink);
    EXPECT_EQ(root->childRecord, nullptr);
    EXPECT_EQ(root->typeId, Id("HSB_RUNNING")) << "the type id is the node's, whatever class runs it";
    EXPECT_EQ(root->node, machine.FindNode(Id("START")));
    EXPECT_EQ(root->exitId, Id("EXITINVALID"));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(root) % HSMBehaviour::kAlignment, 0u);

    // A second start frees the first root and makes a new one.
    const uint32_t freeBefore = graph->heap.GetLargestFreeBlock(0);
    machine.EnterState();
    EXPECT_NE(machine.GetRoot(), nullptr);
    // The largest free block is unchanged, so the first root's storage went back to the heap
    // before the second was made.
    EXPECT_EQ(graph->heap.GetLargestFreeBlock(0), freeBefore);
}

TEST_F(FlowMachineTest, FindNodeIsLinearFirstMatchAndReadsThroughTheHandle)
{
    // Two nodes share a name but differ in type, so the type found tells which of them the search
    // returned.
    ASSERT_TRUE(graph->Load({{"HSB_RUNCHILD", "TWIN", 0, {}, {}, {}},
                             {"HSB_RUNNING", "TWIN", 0, {}, {}, {}},
                             {"HSB_PLCHLDR", "LAST", 0, {}, {}, {}}},
                            "TWIN", "HSB_RUNCHILD"));
    machine.flowData = graph->handle;
    const HSMNode* twin = machine.FindNode(Id("TWIN"));
    ASSERT_NE(twin, nullptr);
    EXPECT_EQ(twin->typeId, Id("HSB_RUNCHILD"));
    EXPECT_EQ(machine.FindNode(Id("LAST"))->typeId, Id("HSB_PLCHLDR"));
    EXPECT_EQ(machine.FindNode(Id("NOWHERE")), nullptr);
    // The handle is read on every use: a moved block is found at its new place.
    ResourceEntry* entry = graph->handle.entry.Get();
    const uint32_t old = entry->data[MAIN];
    // A zero here makes the handle give no data. The lookup of a node that was found a moment ago
    // must now return null, which it couldn't do if the machine had kept a pointer to the graph.
    entry->data[MAIN] = 0;
    EXPECT_EQ(machine.FindNode(Id("LAST")), nullptr);
    entry->data[MAIN] = old;
    EXPECT_NE(machine.FindNode(Id("LAST")), nullptr);
}

TEST_F(FlowMachineTest, AFlowThatCannotStartIsReportedAndCreatesNoRoot)
{
    struct Case
    {
        const char* name;
        std::vector<NodeSpec> nodes;
        const char* start;
        const char* message;
    };
    // The start name is looked up when the flow is entered, not when the graph is loaded, so both
    // graphs load well and fail only in EnterState.
    const Case cases[] = {
        {"no start node",
         {{"HSB_RUNCHILD", "A", 0, {{"GO", 1, {}}}, {}, {}}},
         "MISSING",
         "no start node \"MISSING\""},
        {"a start node without entries", {{"HSB_RUNCHILD", "A", 0, {}, {}, {}}}, "A", "has no entry"},
    };
    for (const Case& c : cases)
    {
        auto loaded = std::make_unique<LoadedGraph>();
        ASSERT_TRUE(loaded->Load(c.nodes, c.start, "HSB_RUNCHILD"));
        HierarchicalStateMachine m;
        // Taken per case, as the count runs on through all tests. Exactly one more error is
        // expected, so a second complaint about the same fault would fail too.
        const uint32_t errors = FlowLog::ErrorCount();
        loaded->Start(m);
        EXPECT_EQ(m.GetRoot(), nullptr) << c.name;
        EXPECT_EQ(FlowLog::ErrorCount(), errors + 1) << c.name;
        EXPECT_NE(std::string(FlowLog::LastError()).find(c.message), std::string::npos)
            << FlowLog::LastError();
        // Update and the search must both accept a machine without a root.
        m.Update();
        EXPECT_FALSE(m.IsBehaviourRunning(Id("HSB_RUNCHILD")));
    }
    // No data at all.
    HierarchicalStateMachine m;
    // The graph handle is left empty, so EnterState stops at its first check, before any node is
    // looked up.
    m.Init(nullptr);
    m.UseHeap(&graph->heap);
    m.EnterState();
    EXPECT_EQ(m.GetRoot(), nullptr);
    EXPECT_NE(std::string(FlowLog::LastError()).find("did not load"), std::string::npos);
    m.Update();
}

TEST_F(FlowMachineTest, InitPreparesTheRegistryAndPrepareShutdownAndReleaseNeverFail)
{
    machine.Init(nullptr);
    // The count and the sampled positions pin the fixed order of registration. Adding, removing or
    // moving a type means changing these numbers as well.
    EXPECT_EQ(machine.registry.count, 160u);
    EXPECT_EQ(machine.registry.entries[0].typeId, Id("HSB_RUNCHILD"));
    EXPECT_EQ(machine.registry.entries[4].typeId, Id("HSB_PLCHLDR"));
    EXPECT_EQ(machine.registry.entries[69].typeId, Id("LOAD_ALL"));
    EXPECT_EQ(machine.registry.entries[154].typeId, Id("RECONNECT VT"));
    EXPECT_EQ(machine.registry.entries[159].typeId, Id("WRT_PR_SESSN"));
    EXPECT_EQ(machine.GetRoot(), nullptr);
    // A second Init forgets a root it had and lists the types once again.
    machine.root = reinterpret_cast<HSMBehaviour*>(&machine);
    // The root set above isn't a real behaviour. Init must overwrite the pointer without following
    // or freeing it.
    machine.Init(nullptr);
    EXPECT_EQ(machine.GetRoot(), nullptr);
    // Still 160 and not 320: the registry is emptied before it is filled again.
    EXPECT_EQ(machine.registry.count, 160u);
    EXPECT_TRUE(machine.Prepare());
    EXPECT_TRUE(machine.Shutdown());
    machine.Release();
    // The registry's own add refuses past its room.
    HSMBehaviourRegistry full;
    // Setting the count alone makes the table look full. Add checks it before writing, so no entry
    // has to be filled in.
    full.count = HSMBehaviourRegistry::kCapacity;
    EXPECT_EQ(full.Add({1, nullptr}), nullptr);
    EXPECT_EQ(full.count, HSMBehaviourRegistry::kCapacity);
}

TEST_F(FlowMachineTest, CreationFallsBackByNodeKindAndTakesTheHeap)
{
    machine.Init(nullptr);
    struct Case
    {
        const char* type;
        uint32_t kind;
        const char* expectedChoice; // "EXIT" for the placeholder, "" for a container
    };
    // Kinds 1 and 2 fall back to the placeholder and other kinds to the container. SI_SHOW_ERR is
    // listed but loses its creator below, so it must behave like NOT_A_TYPE. The last two rows are
    // listed types, for which the kind makes no difference; "hsb_plchldr" packs to the same id as
    // its upper-case form.
    const Case cases[] = {
        {"NOT_A_TYPE", 1, "EXIT"},  {"NOT_A_TYPE", 2, "EXIT"}, {"NOT_A_TYPE", 0, ""},
        {"NOT_A_TYPE", 3, ""},      {"SI_SHOW_ERR", 2, "EXIT"}, {"SI_SHOW_ERR", 0, ""},
        {"hsb_plchldr", 0, "EXIT"}, {"HSB_RUNCHILD", 1, ""},
    };
    // A type listed without a class behaves as an unregistered one.
    for (uint32_t i = 0; i < machine.registry.count; ++i)
        if (machine.registry.entries[i].typeId == Id("SI_SHOW_ERR"))
            machine.registry.entries[i].creator = nullptr;
    for (const Case& c : cases)
    {
        HSMBehaviour* b = machine.CreateBehaviour(&graph->heap, Id(c.type), c.kind);
        ASSERT_NE(b, nullptr) << c.type;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % 128, 0u);
        // A creator sets nothing but the operation table, so the exit id holds no known value
        // until it is cleared here.
        b->exitId = 0;
        // Tells the two classes apart by what they do: the placeholder takes EXIT at once, while
        // the container chooses nothing and leaves the id at 0.
        const uint32_t chose = b->ChooseExit();
        EXPECT_EQ(chose != 0, c.expectedChoice[0] != 0) << c.type << " kind " << c.kind;
        EXPECT_EQ(b->exitId, chose != 0 ? Id("EXIT") : 0) << c.type;
        // The object was never linked into a tree, so the test itself returns it to the heap.
        graph->heap.Free(b);
    }
    EXPECT_EQ(machine.CreateBehaviour(nullptr, Id("HSB_RUNCHILD"), 0), nullptr) << "no heap, no object";
    // With the container missing, its retry falls to the placeholder.
    machine.registry.entries[0].typeId = Id("GONE");
    // Follows all three attempts: NOT_A_TYPE isn't listed, the container it turns to is now listed
    // under another id, and the last attempt finds the placeholder.
    HSMBehaviour* b = machine.CreateBehaviour(&graph->heap, Id("NOT_A_TYPE"), 0);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->ChooseExit(), 1u);
    graph->heap.Free(b);
}

TEST_F(FlowMachineTest, IsBehaviourRunningSearchesTheLiveTreeDepthFirst)
{
    // A ends at once through an exit of action 0, while B is entered by "IN" and starts C. After
    // one update the tree is ROOT, B, C.
    ASSERT_TRUE(graph->Load({{"HSB_RUNCHILD",
                              "ROOT",
                              0,
                              {{"GO", 1, {{"", "A"}, {"IN", "B"}}}},
                              {{"A", {{"EXIT", 0, "", {}}}}, {"B", {}}},
                              {}},
                             {"HSB_PLCHLDR", "A", 0, {}, {}, {}},
                             {"HSB_DEBSKIP", "B", 0, {{"IN", 1, {{"", "C"}}}}, {{"C", {}}}, {}},
                             {"HORN_PRESS", "C", 0, {}, {}, {}}},
                            "ROOT", "HSB_DEBSKIP"));
    EXPECT_FALSE(machine.IsBehaviourRunning(Id("HSB_RUNCHILD"))) << "no root";
    graph->Start(machine);
    EXPECT_TRUE(machine.IsBehaviourRunning(Id("HSB_RUNCHILD"))) << "the root's node type";
    // The root runs with the class of HSB_DEBSKIP, but its node says HSB_RUNCHILD. No other
    // behaviour exists before the first update, so a match here could only come from the class.
    EXPECT_FALSE(machine.IsBehaviourRunning(Id("HSB_DEBSKIP"))) << "the class does not count, the node does";
    machine.Update();
    // A has run and gone within the update; a child that has ended is no longer part of the tree.
    EXPECT_FALSE(machine.IsBehaviourRunning(Id("HSB_PLCHLDR")));
    EXPECT_TRUE(machine.IsBehaviourRunning(Id("HSB_DEBSKIP")));
    EXPECT_TRUE(machine.IsBehaviourRunning(Id("horn_press"))) << "a grandchild, by its packed id";
    const HSMBehaviour* b = machine.GetRoot()->firstChild;
    ASSERT_NE(b, nullptr);
    ASSERT_NE(b->firstChild, nullptr);
    EXPECT_TRUE(machine.IsBehaviourRunning(Id("HORN_PRESS"), b->firstChild));
    EXPECT_FALSE(machine.IsBehaviourRunning(Id("HSB_DEBSKIP"), b->firstChild)) << "the search goes down only";
    EXPECT_TRUE(machine.IsBehaviourRunning(Id("HORN_PRESS"), b));
    EXPECT_FALSE(machine.IsBehaviourRunning(Id("HSB_RUNCHILD"), machine.GetRoot()->firstChild));
    // The root finished still counts.
    machine.GetRoot()->runState = kHSMFinished;
    // The search looks at types and links only, never at the run state, so a finished root is
    // still found.
    EXPECT_TRUE(machine.IsBehaviourRunning(Id("HSB_RUNCHILD")));
}

TEST_F(FlowMachineTest, BrokenGraphsCreateNothingForBadLinksAndEndUnknownExits)
{
    // Holds two faults beside one good link. The good one, B, must start all the same, so a bad
    // link or exit affects only its own state.
    ASSERT_TRUE(graph->Load({{"HSB_RUNCHILD",
                              "ROOT",
                              0,
                              {{"GO", 1, {{"", "GHOST"}, {"", "A"}, {"", "B"}}}},
                              {{"A", {{"OTHER", 1, "", {{"", "B"}}}}}, {"B", {}}},
                              {}},
                             {"HSB_PLCHLDR", "A", 0, {}, {}, {}},
                             {"HSB_RUNCHILD", "B", 0, {}, {}, {}}},
                            "ROOT", "HSB_RUNCHILD"));
    graph->Start(machine);
    const uint32_t errors = FlowLog::ErrorCount();
    machine.Update();
    // GHOST names no node; A takes "EXIT", which its record does not list: it just ends.
    EXPECT_EQ(Describe(machine.GetRoot()), "ROOT:U[B:U]");
    // One error for the link to GHOST and one for A's exit. A's record does list OTHER, which
    // would start a second B, but A never takes it.
    EXPECT_EQ(FlowLog::ErrorCount(), errors + 2);
    EXPECT_STREQ(FlowLog::LastError(), "state \"A\" took exit \"EXIT\", which its parent does not list");
}

TEST_F(FlowMachineTest, AHeapWithoutRoomStartsNothingAndSaysSo)
{
    ASSERT_TRUE(
        graph->Load({{"HSB_RUNCHILD", "ROOT", 0, {{"GO", 1, {{"", "A"}, {"", "A"}}}}, {{"A", {}}}, {}},
                     {"HSB_RUNCHILD", "A", 0, {}, {}, {}}},
                    "ROOT", "HSB_RUNCHILD"));
    // The root is made before the heap is filled, so that only the children fail for lack of room.
    graph->Start(machine);
    // Take everything but a sliver of the heap.
    std::vector<void*> taken;
    while (void* block = graph->heap.Allocate(1024, 16))
        taken.push_back(block);
    // Large blocks first and then small ones: the second loop fills the gaps under 1024 bytes that
    // the first leaves, so that no child fits anywhere.
    while (void* block = graph->heap.Allocate(16, 16))
        taken.push_back(block);
    const uint32_t errors = FlowLog::ErrorCount();
    machine.Update();
    // The root goes on updating without children; a failed start of a child doesn't end the
    // parent.
    EXPECT_EQ(Describe(machine.GetRoot()), "ROOT:U");
    // Two errors, one for each link to A, so the second link is still tried after the first has
    // failed.
    EXPECT_EQ(FlowLog::ErrorCount(), errors + 2);
    EXPECT_NE(std::string(FlowLog::LastError()).find("no memory"), std::string::npos);
    for (void* block : taken)
        graph->heap.Free(block);
}

TEST_F(FlowMachineTest, LoopingGraphsNeitherHangNorOverflow)
{
    // A state whose entry starts itself nests without end; a state that finishes at once and
    // restarts itself loops without end. Both stop at the caps and carry on next update.
    ASSERT_TRUE(graph->Load({{"HSB_RUNCHILD",
                              "ROOT",
                              0,
                              {{"GO", 1, {{"GO", "DEEP"}, {"", "LOOP"}}}},
                              {{"LOOP", {{"EXIT", 1, "", {{"", "LOOP"}}}}}, {"DEEP", {}}},
                              {}},
                             {"HSB_RUNCHILD", "DEEP", 0, {{"GO", 1, {{"GO", "DEEP"}}}}, {{"DEEP", {}}}, {}},
                             {"HSB_PLCHLDR", "LOOP", 0, {}, {}, {}}},
                            "ROOT", "HSB_RUNCHILD"));
    graph->Start(machine);
    for (int u = 0; u < 3; ++u)
        machine.Update();
    uint32_t depth = 0;
    // Following the first child is enough, because ROOT's entry lists DEEP before LOOP and each
    // DEEP has one child.
    for (const HSMBehaviour* b = machine.GetRoot(); b != nullptr; b = b->firstChild)
        ++depth;
    // The deepest state that runs may still create a child that doesn't run itself, hence one more
    // than the cap. With a cap of 64 the chain may count 64 or 65, also after three updates.
    EXPECT_LE(depth, HierarchicalStateMachine::kMaxRunDepth + 1);
    EXPECT_GE(depth, HierarchicalStateMachine::kMaxRunDepth);
    // Each nested run must take back its own step in depth, also when the cap stops it. Otherwise
    // the next update would begin nearer the cap and in time run nothing.
    EXPECT_EQ(machine.runDepth, 0u);
    EXPECT_TRUE(machine.IsBehaviourRunning(Id("HSB_PLCHLDR")))
        << "the loop's newest state waits for the next update";
}
// A state that notes its hooks; the test steers what the polls answer.
std::vector<std::string> g_hooks;
// Poll counts these down through a reference, so they are used up by a run and have to be set
// again for each case.
uint32_t g_readyAfter = 0, g_exitAfter = 0, g_finishAfter = 0;
// The three polled hooks share Poll, so one number sets for how many calls a phase holds. The
// object is made by the machine's registry, which is why the record and the countdowns lie outside
// it.
class ProbeBehaviour : public HSMBehaviour
{
public:
    void OnFirstEnter() override { g_hooks.push_back("OnFirstEnter"); }
    uint32_t IsReadyToEnter() override { return Poll("IsReadyToEnter", g_readyAfter); }
    void OnEnter() override { g_hooks.push_back("OnEnter"); }
    uint32_t ChooseExit() override
    {
        // The exit is chosen only in the call whose poll succeeds; until then the hook returns 0
        // and the state stays in its updating phase.
        return Poll("ChooseExit", g_exitAfter) != 0 ? ChooseExitId(Id("EXIT")) : 0;
    }
    uint32_t IsFinished() override { return Poll("IsFinished", g_finishAfter); }
    void OnStarted() override { g_hooks.push_back("OnStarted"); }
    void OnFinish() override { g_hooks.push_back("OnFinish"); }

private:
    // 0 for the first `after` polls, then 1.
    uint32_t Poll(const char* hook, uint32_t& after)
    {
        // Noted before the answer is worked out, so a poll that says "not yet" also shows in the
        // list.
        g_hooks.push_back(hook);
        if (after == 0)
            return 1;
        --after;
        return 0;
    }
};

TEST_F(FlowMachineTest, RunCallsTheHooksInTheirPhasesAndFallsThroughWhenAPhaseEnds)
{
    struct Case
    {
        uint32_t ready, exit, finish;
        std::vector<std::vector<std::string>> updates;
    };
    // With all counts 0, one update falls through every phase. With all counts 1, each phase fails
    // its first poll and ends the update there; the next update repeats that poll, passes, and
    // goes on to the first poll of the next phase. So ChooseExit ends update 2 and opens update 3.
    // The empty lists show that a finished state calls no more hooks.
    const std::vector<Case> cases = {
        {0,
         0,
         0,
         {{"OnFirstEnter", "IsReadyToEnter", "OnEnter", "ChooseExit", "OnStarted", "IsFinished", "OnFinish"},
          {}}},
        {1,
         1,
         1,
         {{"OnFirstEnter", "IsReadyToEnter"},
          {"IsReadyToEnter", "OnEnter", "ChooseExit"},
          {"ChooseExit", "OnStarted", "IsFinished"},
          {"IsFinished", "OnFinish"},
          {}}},
    };
    for (const Case& c : cases)
    {
        auto loaded = std::make_unique<LoadedGraph>();
        ASSERT_TRUE(loaded->Load({{"PROBE", "ROOT", 0, {{"GO", 1, {}}}, {}, {}}}, "ROOT", "PROBE"));
        HierarchicalStateMachine m;
        m.Init(nullptr);
        // Replaces the first registered type. It must come after Init, which fills the registry
        // afresh, and before EnterState, which creates the root from it.
        m.registry.entries[0] = {Id("PROBE"), &HSMBehaviour::Create<ProbeBehaviour>};
        m.UseHeap(&loaded->heap);
        m.flowData = loaded->handle;
        m.EnterState();
        // Setting the counts after EnterState is early enough, since entering the start state
        // calls none of the hooks; they begin with the first update.
        g_readyAfter = c.ready;
        g_exitAfter = c.exit;
        g_finishAfter = c.finish;
        for (size_t u = 0; u < c.updates.size(); ++u)
        {
            g_hooks.clear();
            m.Update();
            EXPECT_EQ(g_hooks, c.updates[u]) << "update " << u + 1;
            // This holds in the last update as well, where the state was already finished and no
            // hook was called.
            EXPECT_EQ(m.GetRoot()->ran, 1);
        }
        EXPECT_EQ(m.GetRoot()->runState, uint32_t(kHSMFinished));
    }
}

TEST_F(FlowMachineTest, ACutGraphIsRefusedBeforeTheMachineSeesIt)
{
    // The graph has an entry, a link, a child record and a parameter, so that the cuts below have
    // tables and names to lose.
    const std::vector<uint8_t> bytes = GraphWriter().Write(
        {{"HSB_RUNCHILD", "ROOT", 0, {{"GO", 1, {{"", "A"}}}}, {{"A", {}}}, {{"P", {"1"}}}},
         {"HSB_RUNCHILD", "A", 0, {}, {}, {}}},
        "ROOT", "HSB_RUNCHILD");
    // The whole graph must load first. Otherwise the refusals below could have a cause other than
    // the missing bytes.
    ASSERT_TRUE(graph->Load(bytes));
    // One byte short, the last name has lost its end; shorter still, tables leave the payload;
    // under 32 bytes there is no header.
    for (size_t cut : {bytes.size() - 1, bytes.size() / 2, size_t(40), size_t(31)})
    {
        // Each cut starts again from the full bytes, so it tests one length and doesn't build on
        // the cut before.
        std::vector<uint8_t> shorter = bytes;
        shorter.resize(cut);
        EXPECT_FALSE(graph->Load(shorter)) << cut;
    }
}

TEST_F(FlowMachineTest, ParametersAreFoundFirstMatchAndReadByKind)
{
    // Each parameter is one edge case of reading text as a number, an id or a flag. "Count"
    // appears twice with different values, so that the result shows which was taken.
    ASSERT_TRUE(graph->Load({{"HSB_RUNCHILD",
                              "ROOT",
                              0,
                              {{"GO", 1, {}}},
                              {},
                              {{"Count", {"42"}},
                               {"Count", {"7"}},
                               {"Negative", {"-13abc"}},
                               {"Real", {"0.25"}},
                               {"Name", {"Exit"}},
                               {"Spaced", {"MY EXIT"}},
                               {"Trailing", {"EXIT   "}},
                               {"Flag", {"tRuE"}},
                               {"NotFlag", {"TRUEISH"}},
                               {"Empty", {}},
                               {"List", {"A", "B"}}}}},
                            "ROOT", "HSB_RUNCHILD"));
    graph->Start(machine);
    // No update has run; parameters can be read as soon as the state is linked to its node.
    const HSMBehaviour& b = *machine.GetRoot();
    EXPECT_EQ(b.GetIntParameter(Id("Count")), 42) << "the first of two with the id";
    EXPECT_EQ(b.FindParameter(Id("Count")), &b.node->parameters.Get()[0]);
    // Reading stops at the first character that isn't part of the number, so the letters after -13
    // are ignored.
    EXPECT_EQ(b.GetIntParameter(Id("Negative")), -13);
    EXPECT_FLOAT_EQ(b.GetRealParameter(Id("Real")), 0.25f);
    EXPECT_EQ(b.GetIdParameter(Id("Name")), Id("EXIT")) << "ids pack without regard to case";
    EXPECT_NE(b.GetIdParameter(Id("Spaced")), Id("MYEXIT")) << "an inner blank packs as a digit";
    EXPECT_EQ(b.GetIdParameter(Id("Spaced")), Id("MY EXIT"));
    EXPECT_EQ(b.GetIdParameter(Id("Trailing")), Id("EXIT")) << "trailing blanks are the padding";
    EXPECT_TRUE(b.GetFlagParameter(Id("Flag")));
    // The whole text must be the word, in whatever case; a text that merely begins with it isn't a
    // true flag.
    EXPECT_FALSE(b.GetFlagParameter(Id("NotFlag")));
    EXPECT_TRUE(b.HasParameter(Id("Empty"))) << "a parameter without values is there";
    EXPECT_EQ(b.GetParameterText(Id("Empty")), nullptr) << "but has no first value";
    // A parameter without a value reads as 0, so a caller that must tell it from a real 0 has to
    // look at the text.
    EXPECT_EQ(b.GetIntParameter(Id("Empty")), 0);
    EXPECT_STREQ(b.FindParameter(Id("List"))->GetText(1), "B");
    EXPECT_EQ(b.FindParameter(Id("List"))->GetText(2), nullptr);
    EXPECT_FALSE(b.HasParameter(Id("Missing")));
    EXPECT_FALSE(b.GetFlagParameter(Id("Missing")));
    // A missing parameter gives id 0, which is not the id of any named exit.
    EXPECT_EQ(b.GetIdParameter(Id("Missing")), 0u);
    char name[HSMBehaviour::kNodeNameCapacity];
    b.GetNodeName(name);
    EXPECT_STREQ(name, "ROOT");
    char cut[3];
    // The size counts the closing zero, so three bytes hold two letters of "ROOT".
    b.GetNodeName(cut, sizeof cut);
    EXPECT_STREQ(cut, "RO");
}

TEST_F(FlowMachineTest, SetExitTakesOnlyExitsItsParentListsWithAnAction)
{
    // A's record lists one exit of each action, 0, 1 and 2. SetExit is expected to refuse the
    // first, while HasExit finds the second and SetExit accepts the third.
    ASSERT_TRUE(graph->Load({{"HSB_RUNCHILD",
                              "ROOT",
                              0,
                              {{"GO", 1, {{"", "A"}}}},
                              {{"A", {{"QUIET", 0, "", {}}, {"NEXT", 1, "", {}}, {"DONE", 2, "OUT", {}}}}},
                              {}},
                             {"HSB_RUNCHILD", "A", 0, {}, {}, {}}},
                            "ROOT", "HSB_RUNCHILD"));
    graph->Start(machine);
    machine.Update();
    HSMBehaviour* a = machine.GetRoot()->firstChild;
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->childRecord, &machine.GetRoot()->node->children.Get()[0]);
    // A refusal returns 0 and leaves the exit id as it was, so a caller may try one exit after
    // another.
    EXPECT_EQ(a->SetExit(Id("QUIET")), 0u) << "an exit of action 0";
    EXPECT_EQ(a->exitId, Id("EXITINVALID"));
    EXPECT_EQ(a->SetExit(Id("ELSEWHERE")), 0u);
    EXPECT_FALSE(a->HasExit(Id("ELSEWHERE")));
    EXPECT_TRUE(a->HasExit(Id("NEXT")));
    EXPECT_EQ(a->exitId, Id("EXITINVALID")) << "HasExit stores nothing";
    EXPECT_EQ(a->SetExit(Id("done")), 1u);
    EXPECT_EQ(a->exitId, Id("DONE"));
    // The exits lie in the parent's child record, which the root doesn't have. It therefore
    // refuses even a name that its own child could take.
    EXPECT_EQ(machine.GetRoot()->SetExit(Id("DONE")), 0u) << "the root has no record of exits";
    EXPECT_FALSE(machine.GetRoot()->HasExit(Id("DONE")));
    // A's chosen exit is followed once it finishes: its parent takes "OUT".
    a->MarkExitDecided();
    machine.Update();
    // DONE has action 2, so when A finishes, the root takes the exit "OUT" from that record and
    // finishes in the same update.
    EXPECT_EQ(Describe(machine.GetRoot()), "ROOT:F");
    EXPECT_EQ(machine.GetRoot()->exitId, Id("OUT"));
}
} // namespace

// Uses the real memory arenas in place of a test heap, and so must set them up first and put the
// default allocator back at the end, for the tests that follow.
TEST(FlowMachineHeap, PrepareTakesTheMemoryMapsGameplayHeap)
{
    InitMemoryArenas();
    BuildMemoryArenas();
    MemoryHeap* gameplay = GetAllocatorTable().GetHeap(50);
    ASSERT_NE(gameplay, nullptr);
    HierarchicalStateMachine machine;
    machine.Init(nullptr);
    EXPECT_TRUE(machine.Prepare());
    EXPECT_EQ(machine.GetHeap(), gameplay);
    EXPECT_NE(machine.GetHeap(), GetAllocatorTable().GetHeap(49)) << "not the script host's heap";
    // Creating an object needs only the registry and a heap; no graph is loaded here.
    HSMBehaviour* b = machine.CreateBehaviour(machine.GetHeap(), hsm_test::Id("HSB_RUNCHILD"), 0);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % 128, 0u);
    machine.FreeBehaviour(b);
    RestoreDefaultAllocator();
    ReleaseMemoryArenas();
}
