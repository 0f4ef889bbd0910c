/*
 * Exercises the AI module from construction through loading and updates down to single controllers
 * and route records, mostly by posting commands into its inbox and then calling Drain or Update.
 * Each test builds its own Fixture, dirties the state it cares about, runs one operation and
 * checks both what changed and what had to stay. No real loading takes place: Prepare is walked
 * through its states by writing the request's state and references by hand. Replies travel through
 * RequestStatus objects owned by the test, where 1 means pending, 3 means answered and 0 means
 * never touched.
 */
#include "ai/ai_module.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <memory>

#include "ai/ai_test_support.h"
#include "app/modules/module_directory.h"
#include "core/time/game_clock.h"
#include "resource/loader/contract.h"
#include "resource/loader/loader_test_support.h"

namespace ai_module_test
{
using ai_test::Fixture;
using ai_test::Head;

// With the defaults a running frame lasts 0.02 x 1 = 0.02. Update multiplies step by scale, so a
// test can slow time through either argument.
GameClock Clock(bool running, float step = 0.02f, float scale = 1.0f)
{
    GameClock c;
    c.running = running ? 1 : 0;
    c.step = step;
    c.scale = scale;
    return c;
}

// Zeroing the command isn't enough for the request inside it: its neutral values are mostly
// FLT_MAX and -1, so SetDefaults has to follow. A null reply posts a command that nobody waits
// for.
AIAssignControllerCommand Assign(uint32_t competitor, RequestStatus* reply, uint32_t type = kAIIdle)
{
    AIAssignControllerCommand c{};
    c.header = Head(kAIAssignController, reply);
    c.competitor = competitor;
    c.request.SetDefaults();
    c.behaviourType = type;
    return c;
}

// ---- Construction and the inbox ----------------------------------------------------------------

TEST(AIModuleConstruct, ControllersRecordsPairsAndTheRandomSourceStartAsBuilt)
{
    Fixture f;
    AIModule& ai = *f.ai;
    // One slot pair and one active flag are dirtied first, so the checks below prove that
    // Initialise overwrites old values instead of relying on a fresh object.
    ai.slotPairs[5] = {3.0f, 9};
    ai.controllers[2].active = 1;
    ai.Initialise(0x01D9C0FFEE123456ull);
    EXPECT_EQ(ai.state, 0u);
    EXPECT_EQ(ai.routePlanner, &ai.planner);
    for (int32_t i = 0; i < 8; ++i)
    {
        const AIController& c = ai.controllers[i];
        EXPECT_EQ(c.slotIndex, i);
        EXPECT_EQ(c.competitor, -1);
        EXPECT_EQ(c.routeRecord, -1);
        EXPECT_EQ(c.active, 0);
        // The behaviours are members of the controller and current points at one of them, so each
        // controller must point at its own idle, not at another controller's.
        EXPECT_EQ(c.current, &c.idle);
        EXPECT_EQ(c.previous, nullptr);
        EXPECT_EQ(c.requested, 0);
        EXPECT_EQ(c.avoidTraffic, 1);
        // This literal is FLT_MAX, the same value as kNoCatchUpSpeed, and stands for no limit
        // given.
        EXPECT_EQ(c.catchUpSpeed, 3.4028235e38f);
        EXPECT_EQ(c.chasingStandby.owner, nullptr) << "entered only when first asked for";
        EXPECT_EQ(c.chasing.owner, &c);
        EXPECT_EQ(ai.slotPairs[i].value, 0.0f);
        EXPECT_EQ(ai.slotPairs[i].word, 0u);
        const AIDriverRecord& r = ai.planner.records[i];
        EXPECT_EQ(r.active, 0u);
        EXPECT_EQ(r.competitor, -1);
        EXPECT_EQ(r.route.currentNode, -1);
        EXPECT_EQ(r.route.goalNode, -1);
        EXPECT_EQ(r.distanceToTarget, 3.4028235e38f);
        EXPECT_EQ(r.nextNode, nullptr);
    }
    // Seed = file time x 0x685F98A2018FAA09 + 0x5851F42D4C957F2E, then eight steps of
    // state x 0x5851F42D4C957F2D + 1, each giving a float of the new state's high word.
    uint64_t s = 0x01D9C0FFEE123456ull * 0x685F98A2018FAA09ull + 0x5851F42D4C957F2Eull;
    for (int32_t i = 0; i < 8; ++i)
    {
        // The product is meant to wrap modulo 2^64, which unsigned arithmetic guarantees. With a
        // signed type the overflow would be undefined.
        s = s * 0x5851F42D4C957F2Dull + 1;
        // The top 23 bits of the high word become the mantissa under the exponent of 1.0, so each
        // value lies in [1, 2). A high word of 0x80000000 gives 0x00400000 | 0x3F800000 =
        // 0x3FC00000, which is 1.5.
        uint32_t bits = uint32_t(s >> 32) >> 9 | 0x3F800000u;
        float expected;
        std::memcpy(&expected, &bits, 4);
        EXPECT_EQ(ai.random.ring[i], expected) << i;
    }
    // The state must have advanced exactly once per ring entry. One draw more or fewer would shift
    // every later random number even though the ring itself looks right.
    EXPECT_EQ(ai.random.state, s);
    EXPECT_EQ(ai.random.index, 0u);
}

TEST(AIModuleConstruct, TheInboxResetsItsCountsAndBothArrays)
{
    auto input = std::make_unique<AIModuleInput>();
    EXPECT_EQ(input->flags, 1u);
    EXPECT_EQ(input->list.capacity, 32);
    input->CatchUpSpeed[3] = 5.0f;
    input->AvoidTraffic[7] = 0;
    // The eight bytes posted are simply those of the pointer variable. Their content doesn't
    // matter because this list is never drained, and a non-null return means the record was
    // accepted.
    ASSERT_NE(input->PostCopy(&input, 8, false), nullptr);
    // Lowering the capacity shows that Reset writes it back to 32 as well as clearing the count.
    input->list.capacity = 3;
    input->Reset();
    EXPECT_EQ(input->GetCount(), 0);
    EXPECT_EQ(input->list.capacity, 32);
    EXPECT_EQ(input->list.used, 0);
    for (uint32_t i = 0; i < 8; ++i)
    {
        EXPECT_EQ(input->CatchUpSpeed[i], 3.4028235e38f) << i;
        EXPECT_EQ(input->AvoidTraffic[i], 1u) << i;
    }
    // Thirty-two commands fit, the thirty-third does not; so do eighteen of the largest.
    for (int32_t i = 0; i < 32; ++i)
        ASSERT_NE(input->PostCopy(&input, 8, false), nullptr) << i;
    // The entry table is what refuses this one. Thirty-two payloads of 8 bytes come to 256 bytes,
    // far less than the data area, which holds at least eighteen commands with a 96-byte request
    // each.
    EXPECT_EQ(input->PostCopy(&input, 8, false), nullptr);
    input->Reset();
    const AIAssignControllerCommand big = Assign(1, nullptr);
    // Here the bytes are the limit, not the entries. In the 32-bit sizes 18 x 112 = 2016 fits into
    // 2048, while a nineteenth would need 2128.
    for (int32_t i = 0; i < 18; ++i)
        ASSERT_NE(input->PostCopy(&big, sizeof big, false), nullptr) << i;
}

TEST(AIModuleConstruct, BehaviourNamesGiveTheirCodesAndAnUnknownNameFreeRoam)
{
    // The position in this list is the expected code, so KeepBehaviour is 0 and ChasingStandby 12.
    // Moving a name here or in the enumeration breaks the match.
    const char* names[] = {"KeepBehaviour", "Race",  "RaceStart", "FreeRoam", "Escape",  "GroupEscape",   "TurnAround",
                           "PostRace",      "StartingGrid", "Idle", "Busting", "Chasing", "ChasingStandby"};
    for (uint32_t i = 0; i < 13; ++i)
        EXPECT_EQ(FindAIBehaviourType(names[i]), i) << names[i];
    // The lookup compares whole names and is case-sensitive: the wrong case, a shared beginning,
    // an empty name and a longer name all miss and give 3, the code of FreeRoam.
    for (const char* unknown : {"race", "Racing", "", "ChasingStandbyX"})
        EXPECT_EQ(FindAIBehaviourType(unknown), 3u) << unknown;
    EXPECT_EQ(FindAIBehaviourType(nullptr), 3u);
    // One mile per hour is 0.44704 metres per second, and 50 x 0.44704 = 22.352.
    EXPECT_FLOAT_EQ(AIMphToMetresPerSecond(50.0f), 22.352f);
}

TEST(AIModuleConstruct, DriveRequestDefaultsAreTheWordsGameLogicWrites)
{
    AIDriveRequest r;
    // The fill pattern makes a word that SetDefaults forgets show up as 0x7B7B7B7B instead of
    // passing as a lucky zero.
    std::memset(&r, 0x7B, sizeof r);
    r.SetDefaults();
    uint32_t words[24];
    std::memcpy(words, &r, sizeof words);
    // The words are compared as bits because the request mixes floats and integers: 0x7F7FFFFF is
    // FLT_MAX and 0xFFFFFFFF is -1 as a signed integer. This also pins the layout, so adding or
    // moving a field fails here.
    EXPECT_EQ(words[0], 0x7F7FFFFFu);
    EXPECT_EQ(words[1], 0xFFFFFFFFu);
    for (int32_t i = 2; i <= 4; ++i)
        EXPECT_EQ(words[i], 0u) << i;
    for (int32_t i = 5; i <= 21; ++i)
        EXPECT_EQ(words[i], 0x7F7FFFFFu) << i;
    EXPECT_EQ(words[22], 0xFFFFFFFFu);
    EXPECT_EQ(words[23], 0u);
}

// ---- Prepare -------------------------------------------------------------------------------------

TEST(AIModulePrepare, WaitsForTheFlagLoadsTheBundleAndBindsTheGraph)
{
    // The manager only lends its request arena: the test answers the request itself.
    loader_test::ManagerRig rig;
    ASSERT_TRUE(rig.Start());
    Fixture f;
    ai_test::Graph graph;
    const float xs[] = {0.0f, 5.0f, 10.0f};
    graph.Chain(xs, 3);
    // A marker, not a usable graph. Starting from a non-null value makes both later writes
    // visible: the graph at binding and null at Release.
    const AIData* world = reinterpret_cast<const AIData*>(0x1);
    f.ai->links.worldAIData = &world;
    uint8_t mayLoad = 0;
    f.ai->resourcesMayLoad = &mayLoad;

    ModuleHandle handle(f.ai.get());
    ModuleDirectory& d = GetModuleDirectory();
    // Prepare takes no arguments and finds the handle and the inbox through the module directory,
    // so both must be registered before the first call.
    d.SetInboxSlot(InboxSlot::AIHandle, &handle);
    d.SetInboxSlot(InboxSlot::AIInput, f.input.get());

    EXPECT_FALSE(f.ai->Prepare());
    EXPECT_EQ(f.ai->state, 0u);
    EXPECT_EQ(f.ai->request.loadList.head, nullptr) << "nothing asked for before the flag";

    mayLoad = 1;
    // This call posts the request and moves to state 1, but still answers false because loading
    // takes further frames.
    EXPECT_FALSE(f.ai->Prepare());
    EXPECT_EQ(f.ai->state, 1u);
    ASSERT_NE(f.ai->request.loadList.head, nullptr);
    EXPECT_STREQ(f.ai->request.loadList.head->name, "AI\\AIDATA.BNDL");
    ASSERT_NE(f.ai->request.acquireList.head, nullptr);
    // The resource is named AIData, yet the id is the hash of the lower-case spelling. Hashing the
    // name as written would ask for a different resource.
    EXPECT_EQ(f.ai->request.acquireList.head->idLow, 0x6AFF441Fu) << "CRC-32 of \"aidata\"";
    EXPECT_TRUE(Contract::IsPending(f.ai->request.state));
    EXPECT_EQ(handle.flags & ModuleHandle::kBusy, 0) << "cleared on the way out";
    EXPECT_EQ(f.input->flags & ModuleCommandBuffer::kDraining, 0);

    // Neither state counts as loaded, so Prepare has to stay in state 1 and be called again.
    // Treating idle as finished would bind a reference that was never filled.
    for (int32_t state : {Contract::StateWaiting, Contract::StateIdle})
    {
        f.ai->request.state = state;
        EXPECT_FALSE(f.ai->Prepare()) << state;
        EXPECT_EQ(f.ai->state, 1u);
    }
    // The test plays the loader here. The reference and the complete state must both be set before
    // the next Prepare, which takes the graph from loadedRef once it sees the request complete.
    f.ai->loadedRef = graph.handle;
    f.ai->request.state = Contract::StateComplete;
    // A single call goes from state 1 to 3: it keeps the reference, checks and binds the graph in
    // state 2 and starts running without losing a frame.
    EXPECT_TRUE(f.ai->Prepare());
    EXPECT_EQ(f.ai->state, 3u);
    EXPECT_TRUE(f.ai->IsRunning());
    EXPECT_EQ(f.ai->GetAIDataRef().GetData(), reinterpret_cast<uint8_t*>(graph.data));
    EXPECT_EQ(f.ai->aiDataRef.GetData(), reinterpret_cast<uint8_t*>(graph.data)) << "the controllers' copy";
    EXPECT_EQ(f.ai->planner.GetData(), graph.data);
    EXPECT_EQ(world, graph.data) << "the world's controllers get the road line";
    EXPECT_TRUE(f.ai->Prepare()) << "running stays running";

    // The module wrote the graph through a pointer owned by the outside world, so Release has to
    // put null back there, or the world would go on reading a graph the module has given up.
    f.ai->Release();
    EXPECT_EQ(world, nullptr);
    f.ai->Initialise(1);
    EXPECT_EQ(f.ai->GetAIData(), nullptr) << "built again, nothing bound";
    EXPECT_TRUE(f.ai->GetAIDataRef().IsNull());
    // A state outside the known steps makes Prepare answer false and do no work.
    f.ai->state = 7;
    EXPECT_FALSE(f.ai->Prepare());
    // The directory is shared by the whole process while the handle and the inbox die with this
    // test, so both slots must be emptied before they go out of scope.
    d.SetInboxSlot(InboxSlot::AIHandle, nullptr);
    d.SetInboxSlot(InboxSlot::AIInput, nullptr);
}

TEST(AIModulePrepare, BindingResetsThePlannersSearch)
{
    Fixture f;
    ai_test::Graph graph;
    const float xs[] = {0.0f, 5.0f};
    graph.Chain(xs, 2);
    f.ai->planner.planning = 1;
    f.ai->planner.client = 4;
    // The two-node graph has only nodes 0 and 1, so a start node of 3 kept from an earlier search
    // would index past the table. Binding must therefore clear the search completely.
    f.ai->planner.startNode = 3;
    // Starting in state 2 with keptRef already set skips the loading steps and runs only the
    // binding.
    f.ai->state = 2;
    f.ai->keptRef = graph.handle;
    EXPECT_TRUE(f.ai->Prepare());
    EXPECT_EQ(f.ai->planner.planning, 0);
    EXPECT_EQ(f.ai->planner.client, -1);
    EXPECT_EQ(f.ai->planner.startNode, -1);
}

TEST(AIModulePrepare, AGraphThatFailsItsChecksIsNeverRunOn)
{
    struct Case
    {
        const char* what;
        // A plain function pointer is enough because the lambdas below capture nothing.
        void (*spoil)(AIData&);
    };
    // Each case damages one value of an otherwise good chain of three nodes. The valid indexes are
    // 0 to 2, so 3 is the first one out of range and catches a bounds check that is off by one.
    const Case cases[] = {
        {"five neighbours", [](AIData& d) { d.nodes.Get()[1].linkCount = 5; }},
        {"a neighbour past the nodes", [](AIData& d) { d.nodes.Get()[1].links[0] = 3; }},
        {"a cell past the nodes", [](AIData& d) { d.cells.Get()[0] = {3, 1}; }},
        {"three segments on a node", [](AIData& d) { d.nodeInfo.Get()[0].segmentCount = 3; }},
        {"a node's second segment past the table",
         [](AIData& d)
         {
             // The count has to be raised to 2 first. Otherwise the second segment would not be in
             // use and its bad index could rightly be ignored.
             d.nodeInfo.Get()[2].segmentCount = 2;
             d.nodeInfo.Get()[2].segments[1] = 3;
         }},
        {"a segment's neighbour past the table", [](AIData& d) { d.sections.Get()[0].neighbours[0] = 3; }},
        {"five segment neighbours", [](AIData& d) { d.sections.Get()[1].neighbourCount = 5; }},
        {"a segment's node past the nodes", [](AIData& d) { d.sections.Get()[2].node = 3; }},
    };
    for (const Case& c : cases)
    {
        Fixture f;
        ai_test::Graph graph;
        const float xs[] = {0.0f, 5.0f, 10.0f};
        c.spoil(*graph.Chain(xs, 3));
        const AIData* world = nullptr;
        f.ai->links.worldAIData = &world;
        f.ai->state = 2;
        f.ai->keptRef = graph.handle;
        // The refusal must hold on later frames too: a repeated call may not slip past the checks,
        // leave state 2 or hand the graph to the world.
        for (int32_t frame = 0; frame < 3; ++frame)
            EXPECT_FALSE(f.ai->Prepare()) << c.what;
        EXPECT_EQ(f.ai->state, 2u) << c.what;
        EXPECT_EQ(f.ai->GetAIData(), nullptr) << c.what;
        EXPECT_EQ(world, nullptr) << c.what;
    }
    // A load that brought nothing is refused the same way.
    Fixture f;
    f.ai->state = 2;
    EXPECT_FALSE(f.ai->Prepare());
    EXPECT_FALSE(f.ai->IsRunning());
}

// ---- Update and the drain ------------------------------------------------------------------------

TEST(AIModuleUpdate, WithTheClockStoppedCommandsActAndQueriesAreAnsweredButDriversWait)
{
    Fixture f;
    RequestStatus reply;
    f.Post(Assign(2, &reply));
    RouteResult block;
    // The fill shows that an empty answer is really written into the route. Without it, fields
    // that were never touched could pass as zero.
    std::memset(&block.route, 0x5A, sizeof block.route);
    AIQueryRouteCommand query{};
    query.header = Head(kAIQueryRoute, &block.status);
    // Only the address of the status is handed over, yet the answer is expected in block.route.
    // The two must stay together in one RouteResult, which has to outlive the query.
    query.resultArea = &block.status;
    f.Post(query);
    // Both arrays are indexed by controller, not by competitor: entry 0 belongs to controller 0,
    // which is about to be given competitor 2.
    f.input->CatchUpSpeed[0] = 12.0f;
    f.input->AvoidTraffic[0] = 0;

    // A null handle is accepted by this form of Update.
    f.ai->Update(*f.input, Clock(false), nullptr);
    // State 3 marks the request as answered, and the result carries the index of the controller
    // that was assigned, here 0.
    EXPECT_EQ(reply.state, 3u);
    EXPECT_EQ(reply.result, 0);
    EXPECT_EQ(f.ai->controllers[0].competitor, 2);
    EXPECT_EQ(f.input->GetCount(), 0);
    EXPECT_EQ(f.input->list.used, 0);
    EXPECT_EQ(block.status.state, 3u) << "the planner's step ran";
    EXPECT_EQ(block.route.count, 0u);
    EXPECT_EQ(block.route.result, 0u);
    EXPECT_EQ(block.route.currentNode, -1);
    EXPECT_EQ(block.route.goalNode, -1);
    // The timer serves as a probe: a controller step lowers it, so an unchanged 2.0 proves that no
    // step ran while the clock stood still.
    f.ai->controllers[0].recoverTimer = 2.0f;
    f.ai->Update(*f.input, Clock(false), nullptr);
    EXPECT_EQ(f.ai->controllers[0].recoverTimer, 2.0f) << "no controller step";
    EXPECT_EQ(f.ai->controllers[0].catchUpSpeed, 3.4028235e38f) << "not copied";
    EXPECT_EQ(f.input->CatchUpSpeed[0], 12.0f) << "kept for the next running frame";
    EXPECT_EQ(f.input->AvoidTraffic[0], 0u);

    // A running frame answers queries too.
    RouteResult second;
    second.status.state = RequestStatus::kPending;
    // Both pointers have to be moved to the new block, or the answer would go partly to the first
    // one.
    query.header.status = &second.status;
    query.resultArea = &second.status;
    f.Post(query);
    f.ai->Update(*f.input, Clock(true, 0.02f, 0.5f), nullptr);
    EXPECT_EQ(second.status.state, 3u);
    EXPECT_EQ(f.ai->controllers[0].catchUpSpeed, 12.0f);
    EXPECT_EQ(f.ai->controllers[0].avoidTraffic, 0u);
    // The frame lasts 0.02 x 0.5 = 0.01, and the timer falls at a quarter of that rate: 2.0 -
    // 0.0025 = 1.9975.
    EXPECT_FLOAT_EQ(f.ai->controllers[0].recoverTimer, 2.0f - 0.01f * 0.25f) << "dt = step x scale";
    EXPECT_EQ(f.ai->controllers[1].catchUpSpeed, 3.4028235e38f) << "inactive controllers get nothing";
    // The order inside a running frame matters: the values are copied to the active controllers
    // first and reset afterwards, so game logic must write them again for each running frame.
    EXPECT_EQ(f.input->CatchUpSpeed[0], 3.4028235e38f) << "reset after the running frame";
    EXPECT_EQ(f.input->AvoidTraffic[0], 1u);
}

TEST(AIModuleUpdate, TheHandleAndTheInboxStayBusyForTheWholeRunningUpdate)
{
    Fixture f;
    // The probe captures nothing, so it can reach only static objects. They keep their values
    // between runs and are therefore set afresh below.
    static uint8_t seenHandle, seenInbox;
    static ModuleHandle* handle;
    static AIModuleInput* input;
    ModuleHandle h(f.ai.get());
    handle = &h;
    input = f.input.get();
    seenHandle = seenInbox = 0;
    // A TurnAround request asks for the local player while the drain runs.
    f.world->probe = []()
    {
        seenHandle = handle->flags;
        seenInbox = input->flags;
    };
    f.Post(Assign(1, nullptr, kAITurnAround));
    f.ai->Update(*f.input, Clock(true), &h);
    // Single bits are tested because the flags hold others too, such as the valid bit of the
    // inbox.
    EXPECT_NE(seenHandle & ModuleHandle::kBusy, 0);
    EXPECT_NE(seenInbox & ModuleCommandBuffer::kDraining, 0);
    EXPECT_EQ(h.flags & ModuleHandle::kBusy, 0);
    EXPECT_EQ(f.input->flags & ModuleCommandBuffer::kDraining, 0);
}

TEST(AIModuleDrain, CommandsActInPostingOrderAndUnknownOrShortOnesAreSkipped)
{
    Fixture f;
    RequestStatus first, second, third;
    f.Post(Assign(4, &first));
    f.ai->Drain(*f.input);
    ASSERT_EQ(first.result, 0);
    // A release posted before an assign for the same competitor frees the old controller first.
    f.Post(AICompetitorCommand{Head(kAIReleaseController), 4});
    f.Post(Assign(4, &second));
    // Kinds past 10 and a head alone are skipped; nothing after them is lost.
    f.Post(AIPlainCommand{Head(11)});
    // This kind would be -1 if read as signed and would pass a plain check against the upper
    // bound, so the comparison has to be unsigned.
    f.Post(AIPlainCommand{Head(0xFFFFFFFFu)});
    const ModuleCommandHeader head = Head(kAIAssignController, &third);
    // The kind is valid but the record ends after the header. Its length must be checked before
    // any field is read, otherwise the competitor would come from whatever bytes follow.
    f.Post(head);
    f.ai->slotPairs[6] = {2.0f, 7};
    // Posted last on purpose: the cleared pairs below show that the drain got past all three
    // skipped records.
    f.Post(AIPlainCommand{Head(kAIChallengeEnded)});
    f.ai->Drain(*f.input);
    // Had the assignment run before the release, controller 0 would still have been taken and the
    // reply would be 1.
    EXPECT_EQ(second.result, 0) << "the lowest free controller again";
    EXPECT_EQ(second.state, 3u);
    EXPECT_EQ(third.state, 0u) << "a cut command gets no answer";
    EXPECT_EQ(f.ai->slotPairs[6].value, 0.0f);
    EXPECT_EQ(f.ai->slotPairs[6].word, 0u);
    EXPECT_TRUE(f.ai->IsControllerActive(0));
    EXPECT_FALSE(f.ai->IsControllerActive(1));

    f.ai->slotPairs[0] = {1.0f, 1};
    f.Post(AIPlainCommand{Head(kAIChallengeStarted)});
    f.ai->Drain(*f.input);
    EXPECT_EQ(f.ai->slotPairs[0].value, 0.0f);
    EXPECT_EQ(f.ai->slotPairs[0].word, 0u);
}

TEST(AIModuleDrain, IndexesOutsideTheTablesAreIgnored)
{
    Fixture f;
    AIDriveRequestCommand drive{};
    drive.header = Head(kAIDriveRequest);
    drive.request.SetDefaults();
    drive.request.first = 9.0f;
    drive.behaviourType = kAIRace;
    AISetDriveParametersCommand set{};
    set.header = Head(kAISetDriveParameters);
    set.request = drive.request;
    // 8 is the first index past the tables, and the last value is -1 as a signed number, so both
    // ends of the range check are covered.
    for (uint32_t index : {8u, 9u, 0xFFFFFFFFu})
    {
        drive.controller = index;
        set.controller = index;
        f.Post(drive);
        f.Post(set);
        f.Post(AISetRouteTargetCommand{Head(kAISetRouteTarget), index, 1.0f, 2.0f, 3.0f});
        f.Post(AIRecordCommand{Head(kAIClearRouteTarget), index});
    }
    f.ai->Drain(*f.input);
    for (const AIController& c : f.ai->controllers)
    {
        EXPECT_EQ(c.parameters.first, 3.4028235e38f);
        EXPECT_EQ(c.current, &c.idle);
    }
    for (const AIDriverRecord& r : f.ai->planner.records)
        EXPECT_EQ(r.hasTarget, 0u);

    // In range they act: 4 switches and copies, 5 copies only.
    drive.controller = 6;
    set.controller = 7;
    set.request.lastIndex = 12;
    f.Post(drive);
    f.Post(set);
    f.ai->Drain(*f.input);
    EXPECT_EQ(f.ai->controllers[6].parameters.first, 9.0f);
    EXPECT_EQ(f.ai->controllers[6].current, &f.ai->controllers[6].race);
    // A behaviour switched to by a command is marked as requested. Switches that a behaviour makes
    // itself clear the mark.
    EXPECT_EQ(f.ai->controllers[6].requested, 1u);
    EXPECT_EQ(f.ai->controllers[7].parameters.lastIndex, 12);
    EXPECT_EQ(f.ai->controllers[7].current, &f.ai->controllers[7].idle) << "the behaviour stays";
    EXPECT_EQ(f.ai->controllers[7].requested, 0u);
}

TEST(AIModuleDrain, RouteQueriesQueueUpToFourAndAFifthIsAnsweredEmptyAtOnce)
{
    Fixture f;
    RouteResult blocks[5];
    for (RouteResult& b : blocks)
    {
        std::memset(&b.route, 0x5A, sizeof b.route);
        b.status.state = RequestStatus::kPending;
        AIQueryRouteCommand q{};
        q.header = Head(kAIQueryRoute, &b.status);
        q.start[0] = 1.0f;
        q.goal[2] = -4.0f;
        q.resultArea = &b.status;
        f.Post(q);
    }
    f.ai->Drain(*f.input);
    EXPECT_EQ(f.ai->planner.queryCount, 4u);
    // The queue keeps the address of the caller's status, not a copy of it, so each block must
    // stay alive until its query has been answered.
    EXPECT_EQ(f.ai->planner.queries[3].header.status, &blocks[3].status);
    EXPECT_EQ(f.ai->planner.queries[0].goal[2], -4.0f);
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_EQ(blocks[i].status.state, 1u) << i;
    // The fifth query finds the queue full and is answered during the drain, so its reply arrives
    // before those of the four posted earlier.
    EXPECT_EQ(blocks[4].status.state, 3u) << "not left pending";
    EXPECT_EQ(blocks[4].status.result, 0);
    EXPECT_EQ(blocks[4].route.count, 0u);
    EXPECT_EQ(blocks[4].route.result, 0u);
    EXPECT_EQ(blocks[4].route.currentNode, -1);
    EXPECT_EQ(blocks[4].route.goalNode, -1);
    // Answered in posting order, one a step.
    for (int32_t i = 0; i < 4; ++i)
    {
        f.ai->planner.Step(*f.ai);
        EXPECT_EQ(blocks[i].status.state, 3u) << i;
        // The last pass has no successor to check: block 4 was answered during the drain and is no
        // longer pending.
        if (i < 3)
        {
            EXPECT_EQ(blocks[i + 1].status.state, 1u) << i;
        }
    }
    EXPECT_EQ(f.ai->planner.queryCount, 0u);
}

TEST(AIModuleDrain, SettingATargetDropsThatRecordsPlanAndClearingItDoesNot)
{
    Fixture f;
    f.Post(AICompetitorCommand{Head(kAIAssignDriverRecord), 3});
    f.Post(AICompetitorCommand{Head(kAIAssignDriverRecord), 5});
    f.ai->Drain(*f.input);
    RoutePlanner& p = f.ai->planner;
    // A running search for record 0 is faked here, with client holding the record's index.
    // Competitor 3 got record 0 and competitor 5 record 1.
    p.planning = 1;
    p.client = 0;
    f.Post(AISetRouteTargetCommand{Head(kAISetRouteTarget), 1, 1.0f, 2.0f, 3.0f});
    f.ai->Drain(*f.input);
    EXPECT_EQ(p.planning, 1u) << "another record's plan goes on";
    f.Post(AIRecordCommand{Head(kAIClearRouteTarget), 0});
    f.ai->Drain(*f.input);
    EXPECT_EQ(p.planning, 1u) << "a cleared target lets the plan finish";
    EXPECT_EQ(p.client, 0);
    // A new target makes the goal of the running search stale, so the search is dropped and the
    // planner is free to start again.
    f.Post(AISetRouteTargetCommand{Head(kAISetRouteTarget), 0, 4.0f, 5.0f, 6.0f});
    f.ai->Drain(*f.input);
    EXPECT_EQ(p.planning, 0u);
    EXPECT_EQ(p.client, -1);
    EXPECT_EQ(p.records[0].target[2], 6.0f);
}

// ---- Controllers and records ---------------------------------------------------------------------

TEST(AIModuleAssignment, ControllersGoLowestFreeFirstAndANinthGetsMinusOne)
{
    Fixture f;
    // Records are handed out in order, so competitor 9 gets record 0 and competitor 6 record 1. A
    // record index therefore can't be mistaken for a competitor number below.
    f.ai->planner.AssignRecord(9);
    f.ai->planner.AssignRecord(6);
    RequestStatus replies[9];
    // The competitors asked for are 0 to 6, then 6 again, then 8, which makes nine requests for
    // eight controllers.
    for (uint32_t i = 0; i < 9; ++i)
        f.Post(Assign(i == 7 ? 6 : i, &replies[i], kAIRace));
    f.ai->Drain(*f.input);
    for (int32_t i = 0; i < 8; ++i)
    {
        EXPECT_EQ(replies[i].state, 3u) << i;
        EXPECT_EQ(replies[i].result, i) << i;
        EXPECT_EQ(f.ai->controllers[i].current, &f.ai->controllers[i].race) << i;
        EXPECT_EQ(f.ai->controllers[i].requested, 1u) << i;
    }
    // A request that finds no free controller is still answered, so the caller doesn't wait for
    // ever.
    EXPECT_EQ(replies[8].result, -1);
    EXPECT_EQ(replies[8].state, 3u);
    EXPECT_EQ(f.ai->controllers[6].routeRecord, 1) << "competitor 6's record";
    EXPECT_EQ(f.ai->controllers[7].routeRecord, 1) << "two controllers, one competitor";
    EXPECT_EQ(f.ai->controllers[0].routeRecord, -1);

    // Releasing competitor 6 frees the lower of its two controllers, then the other.
    f.ai->ReleaseController(6);
    EXPECT_FALSE(f.ai->IsControllerActive(6));
    EXPECT_EQ(f.ai->controllers[6].competitor, -1);
    EXPECT_EQ(f.ai->controllers[6].current, &f.ai->controllers[6].race) << "left as it was";
    EXPECT_TRUE(f.ai->IsControllerActive(7));
    f.ai->ReleaseController(6);
    EXPECT_FALSE(f.ai->IsControllerActive(7));
    // By now no controller belongs to competitor 6, and 42 never had one, so both calls must do
    // nothing.
    f.ai->ReleaseController(6);
    f.ai->ReleaseController(42);
    for (int32_t i = 0; i < 6; ++i)
        EXPECT_TRUE(f.ai->IsControllerActive(i)) << "nothing else changes";

    // A record assigned later is not seen by an existing controller; a new assignment finds it.
    f.ai->planner.AssignRecord(3);
    // The record is looked up once, at assignment, and its index is stored. Game logic should
    // therefore assign the record before the controller.
    EXPECT_EQ(f.ai->controllers[3].routeRecord, -1);
    f.ai->ReleaseController(3);
    f.ai->controllers[3].path.count = 9;
    f.ai->controllers[3].timeOutsideIdle = 4.0f;
    // Controllers 3, 6 and 7 are free at this point and the lowest is taken.
    EXPECT_EQ(f.ai->AssignController(3, kAIIdle, DefaultAIDriveRequest()), 3);
    EXPECT_EQ(f.ai->controllers[3].routeRecord, 2);
    EXPECT_EQ(f.ai->controllers[3].path.count, 0) << "rebuilt as at construction";
    EXPECT_EQ(f.ai->controllers[3].timeOutsideIdle, 0.0f);
    EXPECT_EQ(f.ai->controllers[3].slotIndex, 3);
}

TEST(AIModuleAssignment, RecordOperationsSetTheirValues)
{
    Fixture f;
    RoutePlanner& p = f.ai->planner;
    AIDriverRecord& r0 = p.records[0];
    r0.route.count = 5;
    r0.route.result = 3;
    r0.distanceFromCurrentNode = 7.5f;
    EXPECT_EQ(p.AssignRecord(4), 0);
    EXPECT_EQ(r0.active, 1u);
    EXPECT_EQ(r0.competitor, 4);
    EXPECT_EQ(r0.hasTarget, 0u);
    EXPECT_EQ(r0.distanceToTarget, 3.4028235e38f);
    EXPECT_EQ(r0.route.count, 0u);
    EXPECT_EQ(r0.route.result, 0u);
    EXPECT_EQ(r0.route.currentNode, -1);
    EXPECT_EQ(r0.route.goalNode, -1);
    EXPECT_EQ(r0.distanceFromCurrentNode, 7.5f) << "kept";
    // Competitors 11 to 17 take records 1 to 7, so competitor 13 sits in record 3, which the
    // release further down relies on.
    for (int32_t i = 1; i < 8; ++i)
        EXPECT_EQ(p.AssignRecord(10 + i), i);
    EXPECT_EQ(p.AssignRecord(99), -1);

    const float target[3] = {10.0f, -2.0f, 30.0f};
    p.SetTarget(2, target);
    AIDriverRecord& r2 = p.records[2];
    EXPECT_EQ(r2.hasTarget, 1u);
    EXPECT_EQ(r2.target[0], 10.0f);
    EXPECT_EQ(r2.target[1], -2.0f);
    EXPECT_EQ(r2.target[2], 30.0f);
    EXPECT_TRUE(f.ai->HasRouteTarget(2));
    KoMathVPU::Vector4 got;
    ASSERT_TRUE(f.ai->GetRouteTarget(2, got));
    EXPECT_EQ(got.y, -2.0f);
    // This plays a finished plan: with a target set, result 3 is the value that puts the record on
    // its route.
    r2.route.result = 3;
    r2.route.count = 2;
    r2.distanceToTarget = 40.0f;
    EXPECT_TRUE(f.ai->IsDriverOnRoute(2));
    EXPECT_TRUE(f.ai->HasDistanceToCheckpoint(2));
    EXPECT_EQ(f.ai->GetDistanceToCheckpoint(2), 40.0f);
    EXPECT_EQ(f.ai->GetDriverRoute(2), &r2.route);
    // Clearing a target also zeroes its coordinates and empties the route, so nothing of the old
    // plan can be read afterwards.
    p.ClearTarget(2);
    EXPECT_EQ(r2.hasTarget, 0u);
    EXPECT_EQ(r2.target[2], 0.0f);
    EXPECT_EQ(r2.route.result, 0u);
    EXPECT_EQ(r2.route.count, 0u);
    EXPECT_FALSE(f.ai->HasDistanceToCheckpoint(2));
    EXPECT_EQ(f.ai->GetDistanceToCheckpoint(2), 3.4028235e38f);

    // Release finds the first record of the competitor, active or not; a second release of the
    // same competitor finds nothing, as the first took its competitor away.
    p.SetTarget(3, target);
    p.ReleaseRecord(13);
    EXPECT_EQ(p.records[3].active, 0u);
    EXPECT_EQ(p.records[3].competitor, -1);
    EXPECT_EQ(p.records[3].hasTarget, 0u);
    p.records[3].route.result = 2;
    // The 2 written just before is a marker. Had this release matched record 3 again, it would
    // have reset the result to 0.
    p.ReleaseRecord(13);
    EXPECT_EQ(p.records[3].route.result, 2u);
    EXPECT_EQ(p.AssignRecord(50), 3) << "the freed record is the lowest free";
}

TEST(AIModuleAssignment, AccessorsAnswerForTheirControllerAndNothingOutOfRange)
{
    Fixture f;
    AIController& c = f.ai->controllers[5];
    c.active = 1;
    c.controlsWritten = 1;
    c.repositionRequested = 1;
    c.repositionPosition = {1.0f, 2.0f, 3.0f, 0.0f};
    c.repositionDirection = {0.0f, 0.0f, -1.0f, 0.0f};
    c.repositionSpeed = 14.0f;
    c.recoverRequested = 1;
    c.parameters.limits[6] = 35.0f; // word 11
    EXPECT_TRUE(f.ai->IsControllerActive(5));
    EXPECT_TRUE(f.ai->AreControlsWritten(5));
    EXPECT_EQ(f.ai->GetControls(5), &c.controls);
    EXPECT_TRUE(f.ai->IsRepositionRequested(5));
    KoMathVPU::Vector4 v;
    ASSERT_TRUE(f.ai->GetRepositionPosition(5, v));
    EXPECT_EQ(v.y, 2.0f);
    ASSERT_TRUE(f.ai->GetRepositionDirection(5, v));
    EXPECT_EQ(v.z, -1.0f);
    EXPECT_EQ(f.ai->GetRepositionSpeed(5), 14.0f);
    EXPECT_TRUE(f.ai->IsRecoverRequested(5));
    EXPECT_EQ(f.ai->GetAwarenessParameter(5), 35.0f);
    // The default of that word is FLT_MAX, yet the accessor answers 0 for a controller that was
    // given no value, so callers never see the huge number.
    EXPECT_EQ(f.ai->GetAwarenessParameter(4), 0.0f) << "not given";
    EXPECT_FALSE(f.ai->IsCompetitorTurningAround(5));
    c.SetBehaviour(&c.turnAround);
    EXPECT_TRUE(f.ai->IsCompetitorTurningAround(5));
    // Controllers and route records both number eight, so -1 and 8 are the nearest invalid indexes
    // for both groups of accessors.
    for (int32_t n : {-1, 8})
    {
        EXPECT_FALSE(f.ai->IsControllerActive(n));
        EXPECT_EQ(f.ai->GetControls(n), nullptr);
        EXPECT_FALSE(f.ai->GetRepositionPosition(n, v));
        EXPECT_FALSE(f.ai->HasDistanceToCheckpoint(n));
        EXPECT_EQ(f.ai->GetDistanceToCheckpoint(n), 3.4028235e38f);
        EXPECT_EQ(f.ai->GetDriverRoute(n), nullptr);
    }
    // No route follower yet: a record on its route still has no route point.
    AIDriverRecord& r = f.ai->planner.records[0];
    r.active = 1;
    r.hasTarget = 1;
    r.route.result = 3;
    v = {9.0f, 9.0f, 9.0f, 9.0f};
    EXPECT_FALSE(f.ai->GetDriverRoutePoint(0, v));
    EXPECT_FALSE(f.ai->GetDriverRoutePoint(8, v));
}

TEST(AIModuleAssignment, DriveRequestsSwitchResetAndMarkTheBehaviour)
{
    Fixture f;
    AIController& c = f.ai->controllers[0];
    AIDriveRequest request = DefaultAIDriveRequest();
    request.first = 20.0f;
    c.path.count = 7;
    c.ApplyDriveRequest(*f.ai, kAIRace, request);
    EXPECT_EQ(c.current, &c.race);
    EXPECT_EQ(c.previous, &c.idle);
    EXPECT_EQ(c.requested, 1u);
    EXPECT_EQ(c.path.count, 0);
    EXPECT_EQ(c.parameters.first, 20.0f);

    // The current behaviour asked for again is entered again; the previous one stays.
    c.race.raceTime = 4.0f;
    // The flag is cleared by hand so that the check below sees this request raise it, not the
    // earlier one.
    c.requested = 0;
    c.ApplyDriveRequest(*f.ai, kAIRace, request);
    EXPECT_EQ(c.race.raceTime, 0.0f);
    // Entering the current behaviour again must not store it as its own predecessor, or returning
    // to the previous one would lead nowhere.
    EXPECT_EQ(c.previous, &c.idle);
    EXPECT_EQ(c.requested, 1u);

    // KeepBehaviour resets the current one, copies the words and empties the path; the flag
    // keeps its value.
    c.race.routeEnd = 1;
    c.race.raceTime = 6.0f;
    c.requested = 0;
    c.path.count = 3;
    request.first = 30.0f;
    // The three markers tell the cases apart: routeEnd is cleared by Reset, raceTime would be
    // cleared only by Enter, and requested must remain 0.
    c.ApplyDriveRequest(*f.ai, kAIKeepBehaviour, request);
    EXPECT_EQ(c.current, &c.race);
    EXPECT_EQ(c.race.routeEnd, 0u);
    EXPECT_EQ(c.race.raceTime, 6.0f) << "Reset, not Enter";
    EXPECT_EQ(c.requested, 0u);
    EXPECT_EQ(c.path.count, 0);
    EXPECT_EQ(c.parameters.first, 30.0f);

    // A type past the table switches nothing.
    c.path.count = 3;
    request.first = 40.0f;
    // 13 is the first code past the table. The request still copies its words, empties the path
    // and, unlike KeepBehaviour, raises the requested flag from 0 to 1.
    c.ApplyDriveRequest(*f.ai, 13, request);
    EXPECT_EQ(c.current, &c.race);
    EXPECT_EQ(c.requested, 1u);
    EXPECT_EQ(c.path.count, 0);
    EXPECT_EQ(c.parameters.first, 40.0f);

    // TurnAround turns away from where the local player's car heads.
    f.world->local = 3;
    // Snapshots are indexed by slot, and the local player is competitor 3. The heading (0.6, -0.8)
    // has length 1 and is simply negated, giving (-0.6, 0.8) as the direction to turn to.
    f.ai->snapshots[3].flatHeading[0] = 0.6f;
    f.ai->snapshots[3].flatHeading[1] = -0.8f;
    c.ApplyDriveRequest(*f.ai, kAITurnAround, request);
    EXPECT_EQ(c.current, &c.turnAround);
    EXPECT_EQ(c.previous, &c.race);
    EXPECT_EQ(c.turnAround.headingX, -0.6f);
    EXPECT_EQ(c.turnAround.headingZ, 0.8f);
    EXPECT_EQ(c.turnAround.steering, -1.0f);

    // Every type reaches its own behaviour.
    AIBehaviour* const expected[] = {nullptr,        &c.race,        &c.raceStart, &c.freeRoam, &c.escape,
                                     &c.groupEscape, &c.turnAround,  &c.postRace,  &c.startingGrid, &c.idle,
                                     &c.busting,     &c.chasing,     &c.chasingStandby};
    // Code 0 gives null because KeepBehaviour has no behaviour object of its own and has to be
    // handled before the lookup result is used.
    for (uint32_t t = 0; t < 13; ++t)
        EXPECT_EQ(c.BehaviourOfType(t), expected[t]) << t;
    EXPECT_EQ(c.BehaviourOfType(13), nullptr);
}

TEST(AIModuleAssignment, ReturningToThePreviousBehaviourSwapsThePair)
{
    Fixture f;
    AIController& c = f.ai->controllers[1];
    c.SetBehaviour(&c.freeRoam);
    c.requested = 1;
    c.SetBehaviour(&c.turnAround);
    EXPECT_EQ(c.previous, &c.freeRoam);
    // The flag tells a behaviour ordered from outside from one the controller chose itself, so
    // every direct SetBehaviour has to clear it.
    EXPECT_EQ(c.requested, 0u) << "a behaviour's own switch clears the flag";
    c.requested = 1;
    // Current and previous trade places, so calling this twice would bring turnAround back.
    c.ReturnToPreviousBehaviour();
    EXPECT_EQ(c.current, &c.freeRoam);
    EXPECT_EQ(c.previous, &c.turnAround);
    EXPECT_EQ(c.requested, 0u);
    EXPECT_EQ(c.SetBehaviour(&c.freeRoam), &c.freeRoam) << "returns the one current before";
    EXPECT_EQ(c.previous, &c.turnAround) << "re-entering leaves the previous one";
}
} // namespace ai_module_test
