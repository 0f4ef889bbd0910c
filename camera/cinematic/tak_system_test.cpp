/*
 * Exercises the camera runtime through its public functions: blocks built in memory are linked
 * into groups, bound to the one playing take, advanced by Update or SetTime, and unlinked again.
 * The helpers Take, Assembly and BuildList turn small plans into single blocks and whole list
 * images, and the TakSystem fixture adds log capture to TakLibrary. Two units of time meet here:
 * durations and source clocks are in seconds, while a take's own time runs from 0 to 1 and key
 * times are stored as 65535ths of it. An assembly names other takes of its group by their position
 * in the take list, so those takes have to be in the same group. The last test works on bare links
 * and needs no library.
 */
#include "camera/cinematic/tak_system.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "camera/cinematic/tak_test_support.h"

namespace tak_system_test
{
using namespace TAK;
using namespace tak_test;

// The log sink is a plain function pointer and can carry no state, so the vector it writes to is
// reached through this global, which SetUp points at the running test's own vector.
std::vector<std::string>* g_logged = nullptr;
void Capture(const char* text)
{
    g_logged->push_back(text);
}

// Appends one word in the machine's byte order. The address is taken after the resize, because
// growing the vector may move its storage.
void Put32(std::vector<uint8_t>& out, uint32_t v)
{
    const size_t at = out.size();
    out.resize(at + 4);
    std::memcpy(&out[at], &v, 4);
}

// One group record of a list image. The id is written as it stands, so a test passes StringHash of
// a name when it wants to look the group up by that name.
struct ListGroup
{
    uint32_t id;
    std::vector<TakeSpec> takes;
};
// One context record. It carries the context's type word, not its id: 0x80000004 reaches the
// Generic context, whose id is 1.
struct ListContext
{
    uint32_t type;
    std::vector<ListGroup> groups;
};

// Builds the image from the inside out, since a size word precedes the bytes it measures. With one
// context the offsets are: 0 a leading word, 4 the list size, 8 the context type, 12 the context
// size, 16 a zero word, 20 the group size, 24 the group id, 28 the take count, 32 the first block.
// The tests that damage a list rely on these offsets.
std::vector<uint8_t> BuildList(const std::vector<ListContext>& contexts)
{
    std::vector<uint8_t> body;
    for (const ListContext& c : contexts)
    {
        std::vector<uint8_t> groups;
        for (const ListGroup& g : c.groups)
        {
            std::vector<uint8_t> blocks;
            for (const TakeSpec& t : g.takes)
            {
                const std::vector<uint8_t> b = BuildBlock(t);
                blocks.insert(blocks.end(), b.begin(), b.end());
            }
            Put32(groups, 0);
            // The group size leaves out its own word and the zero before it but covers the id and
            // the take count, hence the 8. An empty group therefore has size 8.
            Put32(groups, uint32_t(8 + blocks.size()));
            Put32(groups, g.id);
            Put32(groups, uint32_t(g.takes.size()));
            groups.insert(groups.end(), blocks.begin(), blocks.end());
        }
        Put32(body, c.type);
        Put32(body, uint32_t(groups.size()));
        body.insert(body.end(), groups.begin(), groups.end());
    }
    std::vector<uint8_t> list;
    Put32(list, 0x1234);
    // Counts only what follows the two header words, so the whole image is 8 bytes longer than
    // this value.
    Put32(list, uint32_t(body.size()));
    list.insert(list.end(), body.begin(), body.end());
    return list;
}

// A plain take with one main key and two control points. Both points get the same eye x, so the
// value read back tells which take is bound, whatever the time.
TakeSpec Take(uint32_t id, float duration, float eyeX = 0.0f)
{
    TakeSpec plan;
    plan.id = id;
    plan.duration = duration;
    plan.Track(kMain, 1, 2);
    plan.values[EYE_X] = {RealBits(eyeX), RealBits(eyeX)};
    plan.values[TANGENT_EYE] = {8, 8};
    return plan;
}

// An assembly with one key per entry of numbers; contains says for each key whether a sub-take is
// played. times holds only the keys after the first, which sits at 0, so two numbers go with one
// time: {0, 1} with {32768} cuts at about 0.5. starts gives the point, in 65535ths, at which each
// sub-take is entered, and may be left out.
TakeSpec Assembly(uint32_t id, float duration, std::vector<uint32_t> numbers, std::vector<uint32_t> contains,
                  std::vector<uint16_t> times, std::vector<uint32_t> starts = {})
{
    TakeSpec plan;
    plan.id = id;
    plan.duration = duration;
    plan.Track(kAssembly, uint16_t(numbers.size()), 0, std::move(times));
    plan.values[TAKE_NUMBER] = std::move(numbers);
    plan.values[CONTAINS_SUBTAKE] = std::move(contains);
    if (!starts.empty())
        plan.values[TAKE_START] = std::move(starts);
    // Shake that a zeroing assembly key must clear.
    plan.Track(kShake, 1, 2);
    plan.values[SHAKE_AMPLITUDE] = {127, 127};
    plan.values[SHAKE_FREQUENCY] = {64, 64};
    return plan;
}

class TakSystem : public TakLibrary
{
protected:
    void SetUp() override
    {
        TakLibrary::SetUp();
        g_logged = &m_logged;
        SetLogSink(Capture);
    }
    std::vector<std::string> m_logged;
};

TEST_F(TakSystem, ThreeStandardContexts)
{
    struct Expected
    {
        uint32_t id;
        const char* name;
        uint32_t type;
        uint8_t flag0, flag1;
    };
    const Expected expected[] = {{0, "Non-Interactive Scene", 0x80000003u, 1, 0},
                                 {1, "Generic", 0x80000004u, 0, 0},
                                 {1000, "Shake", 0x80000002u, 0, 1}};
    // The walk below indexes expected by list position, so a wrong count has to end the test
    // before the array is overrun.
    ASSERT_EQ(Contexts()->count, 3u);
    uint32_t i = 0;
    for (TAKLink* l = Contexts()->contexts.next; l != &Contexts()->contexts; l = l->next, ++i)
    {
        const TAKContext* c = static_cast<TAKContext*>(l->owner);
        EXPECT_EQ(c->id, expected[i].id);
        EXPECT_STREQ(c->name, expected[i].name);
        EXPECT_EQ(c->type, expected[i].type);
        EXPECT_EQ(c->flags[0], expected[i].flag0);
        EXPECT_EQ(c->flags[1], expected[i].flag1);
        EXPECT_EQ(FindContextByType(expected[i].type), c);
    }
    EXPECT_EQ(i, 3u);
    // Names match without regard to case but only as a whole: "Generics" finds nothing and gives
    // -1. The result 0 is a valid context id, so callers must compare with -1 and not test for
    // zero.
    EXPECT_EQ(FindContextIdByName("generic"), 1);
    EXPECT_EQ(FindContextIdByName("SHAKE"), 1000);
    EXPECT_EQ(FindContextIdByName("non-interactive scene"), 0);
    EXPECT_EQ(FindContextIdByName("Generics"), -1);
    EXPECT_EQ(FindContextByType(0x80000001u), nullptr);
    EXPECT_EQ(LiveWithTag("TAKContext"), 3u);
}

TEST_F(TakSystem, HandlersRunInOrderAndTheLibrarysComeFirst)
{
    TAKChannelManager* channels = System()->channels;
    // The four handlers of the library are already there, which is why handlers added later are
    // called after them.
    ASSERT_EQ(channels->handlerCount, 4u);
    const char* tags[] = {"TAKChannelMain", "TAKChannelAssembly", "TAKChannelSim", "TAKChannelShake"};
    uint32_t i = 0;
    for (TAKLink* l = channels->handlers.next; l != &channels->handlers; l = l->next, ++i)
        EXPECT_STREQ(static_cast<TAKChannelHandler*>(l->owner)->allocationTag, tags[i]);
    std::vector<std::string> log;
    channels->AddHandler(Create<RecordingHandler>("RecordingHandler", &log, "a"));
    channels->AddHandler(Create<RecordingHandler>("RecordingHandler", &log, "b"));
    // A null handler is ignored: the count stays at 4 + 2 = 6.
    channels->AddHandler(nullptr);
    EXPECT_EQ(channels->handlerCount, 6u);
    // Positions count from 0, so the last of six handlers, reached backwards through the head's
    // prev, is at 5.
    EXPECT_EQ(
        channels->handlers.PositionOf(static_cast<TAKChannelHandler*>(channels->handlers.prev->owner)->link),
        5);
    channels->OnMoverChanged();
    // After a full round of calls current is the first handler in the list, not the last one
    // called.
    EXPECT_STREQ(channels->current->allocationTag, "TAKChannelMain");
    channels->OnTakeStarted();
    // The null take leaves no trace in the expected log, which holds one "pre" entry per handler
    // although PreUpdate is called twice.
    channels->PreUpdate(nullptr, 0.1f);
    channels->PreUpdate(System()->playingTake, 0.1f);
    channels->PostUpdate(System()->playingTake, 0.1f);
    channels->OnReset();
    channels->OnStop();
    const std::vector<std::string> expected = {"a:mover", "b:mover", "a:started", "b:started",
                                               "a:pre",   "b:pre",   "a:post",    "b:post",
                                               "a:reset", "b:reset", "a:stop",    "b:stop"};
    EXPECT_EQ(log, expected);
    EXPECT_EQ(LiveWithTag("RecordingHandler"), 2u);
}

TEST_F(TakSystem, AddTakeSortsTakesFromAssembliesAndLinksThroughTheBlocks)
{
    TAKTakeData* take0 = Place(Take(10, 1.0f));
    TAKTakeData* assembly = Place(Assembly(11, 2.0f, {0}, {1}, {}));
    TAKTakeData* take1 = Place(Take(12, 1.0f));
    // Groups are keyed by a 32-bit id; a named group uses the hash of its name.
    const uint32_t id = StringHash("Race");
    EXPECT_TRUE(AddTake(take0, kGenericContext, id));
    EXPECT_TRUE(AddTake(assembly, kGenericContext, id));
    EXPECT_TRUE(AddTake(take1, kGenericContext, id));
    // No context has the id 77. AddTake makes missing groups but not missing contexts, so it fails
    // and the block stays unlinked.
    EXPECT_FALSE(AddTake(Place(Take(13, 1.0f)), 77, id));
    TAKGroup* group = FindGroup(kGenericContext, id);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(FindOrCreateGroupInContext(kGenericContext, id), group);
    EXPECT_EQ(group->contextId, kGenericContext);
    EXPECT_EQ(group->takeCount, 2u);
    EXPECT_EQ(group->assemblyCount, 1u);
    EXPECT_EQ(BlockListCount(group->takes), 2u);
    // The blocks went in as take, assembly, take. Each list has its own numbering, so take1 is at
    // index 1 of the takes although it was the third block added.
    EXPECT_EQ(BlockAt(group->takes, 0), take0);
    EXPECT_EQ(BlockAt(group->takes, 1), take1);
    EXPECT_EQ(BlockAt(group->takes, 2), nullptr);
    EXPECT_EQ(BlockAt(group->assemblies, 0), assembly);
    EXPECT_EQ(take0->group, uint32_t(uintptr_t(group)));
    // The link words inside a block are 32-bit addresses. The list is circular, so the last
    // block's next is the address of the list head inside the group and not zero.
    EXPECT_EQ(take0->next, uint32_t(uintptr_t(take1)));
    EXPECT_EQ(take1->prev, uint32_t(uintptr_t(take0)));
    EXPECT_EQ(take1->next, uint32_t(uintptr_t(&group->takes)));
    EXPECT_EQ(GroupOfBlock(take1), group);
    // The group holds two takes and one assembly, and the answer is 1: the takes are not added on
    // top of the assembly.
    EXPECT_EQ(System()->GetTrackCount(kGenericContext, id), 1u);
    EXPECT_EQ(System()->GetTrackCount(kGenericContext, id + 1), 0u);
    EXPECT_EQ(FindGroup(kNonInteractiveSceneContext, id), nullptr);
    RemoveGroup(kGenericContext, id);
    EXPECT_EQ(FindGroup(kGenericContext, id), nullptr);
    // The block was placed by the test and not allocated by the library, so removing the group
    // only clears its links and its memory can still be read here.
    EXPECT_EQ(take0->next, 0u);
    EXPECT_EQ(LiveWithTag("TAKGroup"), 0u);
}

TEST_F(TakSystem, PlayFromGroupFallsBackToTheTakeListAtTheSameIndex)
{
    const uint32_t id = StringHash("g");
    AddTake(Place(Assembly(1, 3.0f, {0}, {1}, {})), kGenericContext, id);
    AddTake(Place(Take(2, 1.0f, 5.0f)), kGenericContext, id);
    AddTake(Place(Take(3, 1.0f, 7.0f)), kGenericContext, id);
    TAKGroup* group = FindGroup(kGenericContext, id);
    // Index 1 is past the single assembly, so the take list is tried with the same 1, not with 1
    // less the assembly count. That gives the second take, id 3 with eye x 7.
    EXPECT_TRUE(System()->PlayFromGroup(group, 1));
    EXPECT_EQ(System()->GetPlayingTake()->data->id, 3u);
    EXPECT_FLOAT_EQ(System()->GetPlayingTake()->GetFloat(EYE_X), 7.0f);
    EXPECT_TRUE(System()->IsPlaying());
    // At index 0 the assembly wins, so take 2, also at index 0, cannot be reached this way while
    // the group has an assembly.
    EXPECT_TRUE(System()->PlayFromGroup(group, 0));
    EXPECT_EQ(System()->GetPlayingTake()->data->id, 1u);
    EXPECT_FLOAT_EQ(System()->GetPlayingDuration(), 3.0f);
    // Neither list has an index 2. The failed call also ends what was playing, so a caller cannot
    // count on the old take going on.
    EXPECT_FALSE(System()->PlayFromGroup(group, 2));
    EXPECT_FALSE(System()->IsPlaying());
    EXPECT_EQ(System()->GetPlayingTake(), nullptr);
    EXPECT_FLOAT_EQ(System()->GetPlayingDuration(), 0.0f);
    EXPECT_FALSE(System()->PlayFromGroup(nullptr, 0));
    // A take of no duration does not play.
    AddTake(Place(Take(4, 0.0f)), kGenericContext, StringHash("zero"));
    EXPECT_FALSE(System()->PlayFromGroup(FindGroup(kGenericContext, StringHash("zero")), 0));
}

TEST_F(TakSystem, CameraTrackFailuresAreLogged)
{
    // Without a scene the stored request decides group and index. The error text then shows the
    // context's name, Generic, and the hash of the requested group name.
    System()->RequestTrack("Missing", 3, kGenericContext);
    EXPECT_TRUE(System()->HasRequest());
    EXPECT_EQ(System()->requestedGroupId, StringHash("Missing"));
    EXPECT_FALSE(System()->PlayCameraTrack());
    ASSERT_EQ(m_logged.size(), 1u);
    char expected[128];
    // The width 8 of %#08x includes the 0x prefix, so 0x1234 is shown as 0x001234, with six
    // digits.
    std::snprintf(expected, sizeof(expected), "TAK ERROR: Camera track 3 not found for Generic (%#08x) !\n",
                  StringHash("Missing"));
    EXPECT_EQ(m_logged[0], expected);

    FakeScene scene;
    FakeSource source;
    scene.source = &source;
    source.groupId = 0x1234;
    source.trackIndex = 2;
    // With a timeline source present its group and track index take the place of the request: the
    // next text names track 2, not the requested 3.
    SetScene(&scene);
    EXPECT_FALSE(System()->PlayCameraTrack());
    ASSERT_EQ(m_logged.size(), 2u);
    // The scene wrote no name: the text shows an empty one.
    EXPECT_EQ(m_logged[1], "TAK ERROR: Camera track 2 not found for  (0x001234) !\n");
    scene.name = "Intro";
    EXPECT_FALSE(System()->PlayCameraTrack());
    EXPECT_EQ(m_logged[2], "TAK ERROR: Camera track 2 not found for Intro (0x001234) !\n");

    // Track 2 exists only once the third take is in. The same call then succeeds and logs nothing
    // more.
    AddTake(Place(Take(1, 1.0f)), kGenericContext, 0x1234);
    AddTake(Place(Take(2, 1.0f)), kGenericContext, 0x1234);
    AddTake(Place(Take(3, 1.0f)), kGenericContext, 0x1234);
    EXPECT_TRUE(System()->PlayCameraTrack());
    EXPECT_EQ(System()->GetPlayingTake()->data->id, 3u);
    EXPECT_EQ(m_logged.size(), 3u);
    // The scene has to go first, since its source would otherwise still override the new request.
    SetScene(nullptr);
    System()->RequestTrack("x", 0, kGenericContext);
    AddTake(Place(Take(9, 1.0f)), kGenericContext, StringHash("x"));
    EXPECT_TRUE(System()->PlayCameraTrack());
    EXPECT_EQ(System()->GetPlayingTake()->data->id, 9u);
}

// Keeps the dt of each tick, so a test can tell that the hook ran even when the take did not move.
class CountingTick : public TAKTickHook
{
public:
    std::vector<float> ticks;
    void Tick(float dt) override { ticks.push_back(dt); }
};

TEST_F(TakSystem, UpdateRunsTheTakeToItsEndAndHoldsStill)
{
    CountingTick tick;
    SetTickHook(&tick);
    TakeSpec plan = Take(1, 2.0f);
    plan.values[EYE_X] = {RealBits(0.0f), RealBits(8.0f)};
    plan.values[CUBIC_EYE] = {0};
    AddTake(Place(plan), kGenericContext, StringHash("t"));
    System()->RequestTrack("t", 0, kGenericContext);
    ASSERT_TRUE(System()->PlayCameraTrack());
    TAKTake* take = System()->GetPlayingTake();
    // Each update adds dt over duration, 0.5 / 2 = 0.25, so the fourth one reaches the end. Eye x
    // runs evenly from 0 to 8 and is therefore 8 times the time.
    const float expected[] = {0.25f, 0.5f, 0.75f, 1.0f};
    for (float t : expected)
    {
        // Checked before the update, because the request lasts until the update that brings the
        // take to 1 and is cleared by then.
        EXPECT_TRUE(System()->HasRequest());
        System()->Update(0.5f);
        EXPECT_FLOAT_EQ(take->time, t);
        EXPECT_NEAR(take->GetFloat(EYE_X), 8.0f * t, 1e-3f);
    }
    EXPECT_EQ(System()->requestedGroupId, 0xFFFFFFFFu);
    EXPECT_EQ(System()->requestedIndex, -1);
    EXPECT_FALSE(System()->HasRequest());
    EXPECT_TRUE(System()->IsPlaying());
    // At its end the take stays bound, still counts as playing and keeps the time 1, while the
    // tick hook goes on running.
    System()->Update(0.5f);
    EXPECT_FLOAT_EQ(take->time, 1.0f);
    EXPECT_EQ(tick.ticks.size(), 5u);

    // A holding mover: the tick runs, nothing else moves.
    FakeTarget target;
    FakeOutput output;
    // The mover is given the addresses of two locals, so it is destroyed further down while both
    // are still in scope.
    TAKCameraMover* mover = Create<TAKCameraMover>("TAKCameraMover", &target, nullptr, &output);
    System()->SetMover(mover);
    System()->PlayCameraTrack();
    ASSERT_TRUE(System()->PlayFromGroup(FindGroup(kGenericContext, StringHash("t")), 0));
    EXPECT_EQ(mover->take, take);
    mover->SetHold(true);
    System()->Update(0.5f);
    EXPECT_FLOAT_EQ(take->time, 0.0f);
    EXPECT_EQ(tick.ticks.size(), 6u);
    mover->SetHold(false);
    // Speed scales the step: 0.5 x 2 / 2 moves the take from 0 to 0.5 in one update.
    mover->SetPlaybackSpeed(2.0f);
    System()->Update(0.5f);
    EXPECT_FLOAT_EQ(take->time, 0.5f);
    // Stop also takes the take away from the mover. The update after it leaves the time at 0.5.
    System()->Stop();
    EXPECT_FALSE(System()->IsPlaying());
    EXPECT_EQ(mover->take, nullptr);
    System()->Update(0.5f);
    EXPECT_FLOAT_EQ(take->time, 0.5f);
    // Destroying the mover clears the system's pointer to it, so later updates do not reach a dead
    // object. The last time scale it leaves in the output is 1.
    Destroy(mover);
    EXPECT_EQ(System()->mover, nullptr);
    EXPECT_EQ(output.timeScales.back(), 1.0f);
}

TEST_F(TakSystem, TimelineSourceDrivesPlainTakes)
{
    FakeScene scene;
    FakeSource source;
    scene.source = &source;
    SetScene(&scene);
    AddTake(Place(Take(1, 4.0f)), kGenericContext, 5);
    ASSERT_TRUE(System()->PlayFromGroup(FindGroup(kGenericContext, 5), 0));
    // The source's clock sets the time and the dt of Update does not: 1 s of a 4 s take gives
    // 0.25, although only 0.1 was passed. At 4 s the take is at its end and the source is told
    // once.
    source.clock = 1.0f;
    System()->Update(0.1f);
    EXPECT_FLOAT_EQ(System()->GetPlayingTake()->time, 0.25f);
    EXPECT_EQ(source.ends, 0);
    source.clock = 4.0f;
    System()->Update(0.1f);
    EXPECT_EQ(source.ends, 1);
    // The reference height comes from the source when it has one.
    source.referenceHeight = true;
    source.position = Vec(1, 2, 30);
    UpdateReferenceHeight();
    // The height is the third component of the source's position. With the ground at 42 the offset
    // is 42 - 30 = 12.
    EXPECT_FLOAT_EQ(System()->referenceHeight, 30.0f);
    FakeWorld world;
    world.ground = 42.0f;
    SetWorldHooks(&world);
    EXPECT_FLOAT_EQ(HeightOffset(Vec(0, 0, 0)), 12.0f);
    source.referenceHeight = false;
    // The offset is already 0 once the source reports no reference height, before
    // UpdateReferenceHeight is called again.
    EXPECT_FLOAT_EQ(HeightOffset(Vec(0, 0, 0)), 0.0f);
    UpdateReferenceHeight();
    EXPECT_FLOAT_EQ(System()->referenceHeight, 0.0f);
}

TEST_F(TakSystem, AssembliesCutBetweenSubTakes)
{
    const uint32_t id = StringHash("scene");
    AddTake(Place(Take(100, 2.0f, 1.0f)), kGenericContext, id);
    AddTake(Place(Take(101, 4.0f, 2.0f)), kGenericContext, id);
    // Keys at 0 and 0.5: sub-take 1 from its start 0.25, then sub-take 0 from 0, and a third key
    // at 0.75 naming a take the group does not have.
    TAKTakeData* a = Place(Assembly(1, 8.0f, {1, 0, 9}, {1, 1, 1}, {32768, 49151}, {16384, 0, 0}));
    AddTake(a, kGenericContext, id);
    TAKTake* take = System()->playingTake;
    take->PlayAt(a, 0.0f);
    ASSERT_NE(take->subData, nullptr);
    // TAKE_NUMBER is a position in the group's take list and not a block id: number 1 is the
    // second take added, id 101.
    EXPECT_EQ(take->subData->id, 101u);
    EXPECT_FLOAT_EQ(take->GetFloat(EYE_X), 2.0f);
    // local = TAKE_START + (t - key time) x 8 / 4.
    EXPECT_NEAR(take->localTime, 16384 / 65535.0f, 1e-6f);
    // SetTime returns true when it passes onto another key. Here the key stays the same and local
    // time goes from 0.25 to 0.25 + 0.1 x 2 = 0.45.
    EXPECT_FALSE(take->SetTime(0.1f, false));
    EXPECT_NEAR(take->localTime, 16384 / 65535.0f + 0.2f, 1e-6f);
    EXPECT_TRUE(take->SetTime(0.6f, false));
    EXPECT_EQ(take->subData->id, 100u);
    EXPECT_FLOAT_EQ(take->GetFloat(EYE_X), 1.0f);
    // Sub-take 0 lasts 2 s in an assembly of 8 s, so local time runs 4 times as fast: (0.6 - 0.5)
    // x 4 is about 0.4.
    EXPECT_NEAR(take->localTime, (0.6f - 32768 / 65535.0f) * 4.0f, 1e-5f);
    // Take 9 is not there: the previous sub-take goes on.
    EXPECT_TRUE(take->SetTime(0.8f, false));
    EXPECT_EQ(take->subData->id, 100u);
    EXPECT_EQ(take->GetInt(TAKE_NUMBER), 9);
    // The shake values come from the sub-take (no shake track there).
    EXPECT_FLOAT_EQ(take->GetFloat(SHAKE_AMPLITUDE), 0.0f);

    // An assembly's duration is the time of its last key, not its full length: about 0.75 x 8 = 6
    // s. Index 1 falls through to the take list and gives take 101 with its 4 s.
    EXPECT_NEAR(System()->GetTakeDuration(kGenericContext, id, 0), 49151 / 65535.0f * 8.0f, 1e-4f);
    EXPECT_FLOAT_EQ(System()->GetTakeDuration(kGenericContext, id, 1), 4.0f);
    EXPECT_FLOAT_EQ(System()->GetTakeDuration(kGenericContext, id, 2), 0.0f);
    Vector4 eye;
    // Starts at 9 so that the 0 expected below can only have been written by the call. The out
    // pointer may be null, as in the last call.
    uint32_t space = 9;
    EXPECT_TRUE(System()->GetTakeStartEye(kGenericContext, id, 0, eye, &space));
    // The start eye of an assembly is that of the sub-take under its first key, here take 101 with
    // x 2.
    EXPECT_FLOAT_EQ(eye.x, 2.0f);
    EXPECT_EQ(space, 0u);
    EXPECT_FALSE(System()->GetTakeStartEye(kGenericContext, id, 5, eye, nullptr));
}

// A sub-take of one second runs at the assembly's length over its own like any other; one
// without a length takes the assembly's time as it is.
TEST_F(TakSystem, ASubTakeOfOneSecondIsScaledAndOneWithoutALengthIsNot)
{
    const uint32_t id = 41;
    AddTake(Place(Take(100, 1.0f, 1.0f)), kGenericContext, id);
    AddTake(Place(Take(101, 0.0f, 2.0f)), kGenericContext, id);
    TAKTakeData* a = Place(Assembly(1, 4.0f, {0, 1}, {1, 1}, {32768}));
    AddTake(a, kGenericContext, id);
    TAKTake* take = System()->playingTake;
    take->PlayAt(a, 0.0f);
    ASSERT_NE(take->subData, nullptr);
    EXPECT_EQ(take->subData->id, 100u);
    EXPECT_FALSE(take->SetTime(0.1f, false));
    // local = (t - key time) x 4 / 1.
    EXPECT_NEAR(take->localTime, 0.4f, 1e-6f);
    EXPECT_TRUE(take->SetTime(0.75f, false));
    ASSERT_NE(take->subData, nullptr);
    EXPECT_EQ(take->subData->id, 101u);
    EXPECT_NEAR(take->localTime, 0.75f, 1e-6f);
}

TEST_F(TakSystem, UpdateWithoutASourcePlaysAssembliesThroughTheirSubTakes)
{
    const uint32_t id = 12;
    AddTake(Place(Take(100, 2.0f, 1.0f)), kGenericContext, id);
    AddTake(Place(Take(101, 2.0f, 2.0f)), kGenericContext, id);
    AddTake(Place(Assembly(1, 4.0f, {0, 1}, {1, 1}, {32768})), kGenericContext, id);
    ASSERT_TRUE(System()->PlayFromGroup(FindGroup(kGenericContext, id), 0));
    TAKTake* take = System()->GetPlayingTake();
    EXPECT_EQ(take->subData->id, 100u);
    // 1 s of 4 gives time 0.25, and the 2 s sub-take runs twice as fast, so its local time is 0.5.
    System()->Update(1.0f);
    EXPECT_FLOAT_EQ(take->time, 0.25f);
    EXPECT_EQ(take->subData->id, 100u);
    EXPECT_NEAR(take->localTime, 0.5f, 1e-6f);
    // The total is now 2.5 s, time 0.625, past the key at about 0.5. Sub-take 101 starts from 0
    // there and has reached about 0.125 x 2 = 0.25.
    System()->Update(1.5f);
    EXPECT_EQ(take->subData->id, 101u);
    EXPECT_FLOAT_EQ(take->GetFloat(EYE_X), 2.0f);
    EXPECT_NEAR(take->localTime, (0.625f - 32768 / 65535.0f) * 2.0f, 1e-5f);
}

TEST_F(TakSystem, AnAssemblyKeyWithoutASubTakeClearsTheShakeOnly)
{
    const uint32_t id = 77;
    AddTake(Place(Take(100, 2.0f, 1.0f)), kGenericContext, id);
    TAKTakeData* a = Place(Assembly(1, 2.0f, {0, 0}, {1, 0}, {32768}));
    AddTake(a, kGenericContext, id);
    TAKTake* take = System()->playingTake;
    take->PlayAt(a, 0.0f);
    EXPECT_FLOAT_EQ(take->GetFloat(EYE_X), 1.0f);
    // These values are written by hand so that it shows what the next key touches: the shake
    // values go to 0, while the eye keeps 55 because no sub-take is read.
    take->values[EYE_X].f = 55.0f;
    take->values[SHAKE_AMPLITUDE].f = 0.5f;
    take->values[SHAKE_FREQUENCY].f = 0.5f;
    EXPECT_TRUE(take->SetTime(0.75f, false));
    EXPECT_EQ(take->GetInt(CONTAINS_SUBTAKE), 0);
    EXPECT_FLOAT_EQ(take->GetFloat(SHAKE_AMPLITUDE), 0.0f);
    EXPECT_FLOAT_EQ(take->GetFloat(SHAKE_FREQUENCY), 0.0f);
    EXPECT_FLOAT_EQ(take->GetFloat(EYE_X), 55.0f);

    // Played from a timeline source, such a key ends the scene.
    FakeScene scene;
    FakeSource source;
    scene.source = &source;
    SetScene(&scene);
    ASSERT_TRUE(System()->PlayFromGroup(FindGroup(kGenericContext, id), 0));
    System()->Update(0.1f);
    EXPECT_TRUE(System()->IsPlaying());
    // The take is moved onto the key by hand, as the source's clock stays where it is. The update
    // that follows finds no sub-take under the key, tells the source and stops.
    take->SetTime(0.75f, false);
    System()->Update(0.1f);
    EXPECT_EQ(source.ends, 1);
    EXPECT_FALSE(System()->IsPlaying());
}

TEST_F(TakSystem, TimelineSourceRunsAssembliesInSubTakeSeconds)
{
    FakeScene scene;
    FakeSource source;
    FakeWorld world;
    scene.source = &source;
    SetScene(&scene);
    SetWorldHooks(&world);
    const uint32_t id = 3;
    AddTake(Place(Take(100, 2.0f, 1.0f)), kGenericContext, id);
    AddTake(Place(Take(101, 4.0f, 2.0f)), kGenericContext, id);
    TAKTakeData* a = Place(Assembly(1, 8.0f, {1, 0}, {1, 1}, {32768}, {0, 16384}));
    AddTake(a, kGenericContext, id);
    ASSERT_TRUE(System()->PlayFromGroup(FindGroup(kGenericContext, id), 0));
    // Starting an assembly already sets the source's clock, to the sub-take's start in seconds.
    ASSERT_EQ(source.setTimes.size(), 1u);
    EXPECT_FLOAT_EQ(source.setTimes[0], 0.0f);
    // 2 s into sub-take 101 (4 s): x = 0.5, t = 0 + 0.5 x 4 / 8.
    source.clock = 2.0f;
    System()->Update(0.1f);
    EXPECT_FLOAT_EQ(System()->playingTake->time, 0.25f);
    EXPECT_EQ(world.cuts, 0);
    // 4.4 s: t = 0.55, past the key at 0.5: sub-take 100 from 0.25, the source moved and a cut.
    source.clock = 4.4f;
    System()->Update(0.1f);
    EXPECT_EQ(System()->playingTake->subData->id, 100u);
    EXPECT_EQ(world.cuts, 1);
    ASSERT_EQ(source.setTimes.size(), 2u);
    // The clock restarts in the new sub-take's seconds. Its local time is 0.25 + (0.55 - 0.5) x 8
    // / 2 = 0.45, which in a 2 s take is about 0.9 s.
    EXPECT_NEAR(source.setTimes[1], 2.0f * System()->playingTake->localTime, 1e-6f);
}

TEST_F(TakSystem, TakeListsRegisterCheckedBlocksAndRemoveOnlyWhatTheyAdded)
{
    // A block that is well formed in size but fails its check, so the list can be walked past it.
    TakeSpec bad = Take(3, 1.0f);
    bad.controlIndexes[kMain] = {};
    bad.Track(kLens, 1, 1); // keyed with one control point
    const std::vector<uint8_t> bytes = BuildList(
        {{0x80000004u,
          {{StringHash("a"), {Take(1, 1.0f), Assembly(2, 1.0f, {0}, {1}, {}), bad}}, {StringHash("b"), {}}}},
         {0x80000001u, {{StringHash("ignored"), {Take(4, 1.0f)}}}},
         {0x80000002u, {{StringHash("s"), {Take(5, 1.0f)}}}}});
    const uint8_t* list = m_arena.Place<uint8_t>(bytes);
    // Neither the refused block nor the context type that no context has makes the list fail; both
    // are passed over. The empty group b is still created.
    ASSERT_TRUE(AddTakeList(list, uint32_t(bytes.size())));
    TAKGroup* a = FindGroup(kGenericContext, StringHash("a"));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->takeCount, 1u);
    EXPECT_EQ(a->assemblyCount, 1u);
    EXPECT_NE(FindGroup(kGenericContext, StringHash("b")), nullptr);
    EXPECT_NE(FindGroup(kShakeContext, StringHash("s")), nullptr);
    // The refused block is marked and was not linked.
    const TAKTakeData* third = BlockAt(a->assemblies, 0);
    const TAKTakeData* refused =
        reinterpret_cast<const TAKTakeData*>(reinterpret_cast<const uint8_t*>(third) + third->Size());
    EXPECT_EQ(refused->id, 3u);
    EXPECT_TRUE(refused->IsRefused());
    EXPECT_FALSE(AddTake(const_cast<TAKTakeData*>(refused), kGenericContext, 1));
    EXPECT_FALSE(System()->PlayTakeData(const_cast<TAKTakeData*>(refused)));

    // Owned blocks in a listed group are freed on removal, loaded ones only unlinked.
    TAKTake maker;
    ASSERT_TRUE(maker.NewTake());
    TAKTakeData* owned = maker.data;
    // Hands the block over: from here the group is its only holder, and maker goes out of scope
    // with nothing bound.
    maker.data = nullptr;
    owned->counts[kMain] = {1, 2};
    owned->duration = 2.0f;
    ASSERT_TRUE(AddTake(owned, kGenericContext, StringHash("a")));
    EXPECT_EQ(LiveWithTag("TAKTakeData"), 1u);
    // Removal goes by the groups the list names and takes each one away whole, including the owned
    // block that was added to it separately.
    ASSERT_TRUE(RemoveTakeList(list, uint32_t(bytes.size())));
    EXPECT_EQ(FindGroup(kGenericContext, StringHash("a")), nullptr);
    EXPECT_EQ(FindGroup(kGenericContext, StringHash("b")), nullptr);
    EXPECT_EQ(FindGroup(kShakeContext, StringHash("s")), nullptr);
    EXPECT_EQ(LiveWithTag("TAKTakeData"), 0u);
    EXPECT_EQ(LiveWithTag("TAKGroup"), 0u);
}

TEST_F(TakSystem, TakeListsWithSizesPastTheirEndAreRefused)
{
    std::vector<uint8_t> bytes =
        BuildList({{0x80000004u, {{StringHash("a"), {Take(1, 1.0f)}}, {StringHash("c"), {Take(2, 1.0f)}}}}});
    struct Cut
    {
        size_t at;
        uint32_t value;
    };
    // The list size, the context size, the first group's size, and a cut list.
    for (const Cut& cut : {Cut{4, 0xFFFFFF00u}, Cut{12, 0x7FFFFFFFu}, Cut{20, 0x10000u}, Cut{20, 4u}})
    {
        std::vector<uint8_t> broken = bytes;
        std::memcpy(&broken[cut.at], &cut.value, 4);
        const uint8_t* list = m_arena.Place<uint8_t>(broken);
        EXPECT_FALSE(AddTakeList(list, uint32_t(broken.size()))) << cut.at;
        // What was registered before the bad record stays, so the groups are cleared before the
        // next attempt. Otherwise blocks left from one attempt could add to the take count checked
        // at the end.
        ClearAllGroups();
    }
    const uint8_t* whole = m_arena.Place<uint8_t>(bytes);
    // The image is sound here and only the size passed in is one byte short. That size bounds the
    // records, not the sizes written in the list.
    EXPECT_FALSE(AddTakeList(whole, uint32_t(bytes.size() - 1)));
    ClearAllGroups();
    // A take count past the group's bytes.
    std::vector<uint8_t> counted = bytes;
    const uint32_t many = 5;
    // Offset 28 is the first group's take count: it claims five blocks where the group's bytes
    // hold one.
    std::memcpy(&counted[28], &many, 4);
    EXPECT_FALSE(AddTakeList(m_arena.Place<uint8_t>(counted), uint32_t(counted.size())));
    ClearAllGroups();
    EXPECT_TRUE(AddTakeList(whole, uint32_t(bytes.size())));
    EXPECT_EQ(FindGroup(kGenericContext, StringHash("c"))->takeCount, 1u);
}

TEST_F(TakSystem, RemovingThePlayingTakeStopsIt)
{
    TAKTake maker;
    ASSERT_TRUE(maker.NewTake());
    TAKTakeData* owned = maker.data;
    maker.data = nullptr;
    owned->duration = 1.0f;
    ASSERT_TRUE(AddTake(owned, kGenericContext, 4));
    ASSERT_TRUE(System()->PlayFromGroup(FindGroup(kGenericContext, 4), 0));
    // The group frees its owned block while the system is playing it, so playback has to end and
    // the playing take has to let go of the block.
    RemoveGroup(kGenericContext, 4);
    EXPECT_FALSE(System()->IsPlaying());
    EXPECT_EQ(System()->playingTake->data, nullptr);
    EXPECT_EQ(LiveWithTag("TAKTakeData"), 0u);
    // Runs with nothing bound, as happens when the game goes on updating after the group is gone.
    System()->Update(0.5f);
}

TEST_F(TakSystem, ClearAllGroupsKeepsTheShakeTakes)
{
    AddTake(Place(Take(1, 1.0f)), kGenericContext, 1);
    AddTake(Place(Take(2, 1.0f)), kNonInteractiveSceneContext, 2);
    AddTake(Place(Take(3, 1.0f)), kShakeContext, 3);
    // Shake takes outlive this call, and only naming their context in ClearContext removes them.
    ClearAllGroups();
    EXPECT_EQ(FindGroup(kGenericContext, 1), nullptr);
    EXPECT_EQ(FindGroup(kNonInteractiveSceneContext, 2), nullptr);
    ASSERT_NE(FindGroup(kShakeContext, 3), nullptr);
    EXPECT_EQ(FindGroup(kShakeContext, 3)->takeCount, 1u);
    ClearContext(kShakeContext);
    EXPECT_EQ(FindGroup(kShakeContext, 3), nullptr);
}

TEST_F(TakSystem, SceneGroupsAndTakeClearance)
{
    FakeScene scene;
    scene.groups = {7, 8};
    scene.context = kNonInteractiveSceneContext;
    SetScene(&scene);
    // The groups the scene lists are made in the context the scene gives for them, here context 0,
    // before any take exists for them.
    RegisterSceneGroups();
    EXPECT_NE(FindGroup(kNonInteractiveSceneContext, 7), nullptr);
    EXPECT_NE(FindGroup(kNonInteractiveSceneContext, 8), nullptr);
    EXPECT_EQ(FindContextById(0)->groupCount, 2u);

    TakeSpec plan;
    plan.duration = 1.0f;
    // Three keys share six control points, two to a key, so the third key starts at point 4.
    plan.Track(kMain, 3, 6, {20000, 40000}, {2});
    plan.values[EYE_X] = {RealBits(1), RealBits(2), RealBits(3), RealBits(4), RealBits(5), RealBits(6)};
    plan.values[LOOK_Y] = {RealBits(-1), RealBits(-2), RealBits(-3),
                           RealBits(-4), RealBits(-5), RealBits(-6)};
    // The middle key has its eye in another space and is skipped, which leaves two segments to
    // test.
    plan.values[SPACE_EYE] = {0, 1, 0};
    plan.values[SPACE_LOOK] = {0, 0, 0};
    AddTake(Place(plan), kNonInteractiveSceneContext, 7);
    // The fourth row is the translation. Eye x 1 becomes 101, and the look point (0, -1, 0)
    // becomes (100, -1, 0).
    scene.sceneTransform.rows[3] = Vec(100, 0, 0, 1);
    FakeWorld world;
    SetWorldHooks(&world);
    EXPECT_FALSE(System()->TestTakeClearance(7, 0));
    // Keys 0 and 2 are in Player space: control points 0 and 4.
    ASSERT_EQ(world.segments.size(), 2u);
    ExpectVec(world.segments[0].first, 101, 0, 0, 1e-5f);
    ExpectVec(world.segments[0].second, 100, -1, 0, 1e-5f);
    ExpectVec(world.segments[1].first, 105, 0, 0, 1e-5f);
    ExpectVec(world.segments[1].second, 100, -5, 0, 1e-5f);
    world.blocked = true;
    // True means that a segment was hit. The test ends at the first hit, so only one segment is
    // added to the two from before. An index without a take gives false, the same answer as a
    // clear path.
    EXPECT_TRUE(System()->TestTakeClearance(7, 0));
    EXPECT_EQ(world.segments.size(), 3u);
    EXPECT_FALSE(System()->TestTakeClearance(7, 1));
}

TEST_F(TakSystem, ValidateTakeLeavesGoodBlocksAsTheyWere)
{
    const TakeSpec plan = Take(1, 1.0f);
    TAKTakeData* block = Place(plan);
    // A second build of the same plan serves as the reference: a passing check may bind the block
    // but must leave its bytes unchanged.
    const std::vector<uint8_t> before = BuildBlock(plan);
    EXPECT_TRUE(ValidateTake(block, uint32_t(before.size())));
    EXPECT_EQ(std::memcmp(block, before.data(), before.size()), 0);
    EXPECT_FALSE(ValidateTake(block, 100));
    EXPECT_FALSE(ValidateTake(nullptr, 1000));
    EXPECT_FALSE(ValidateTake(block, uint32_t(before.size() - 4)));
    EXPECT_TRUE(block->IsRefused());
    // The mark stays: once refused, the block fails even with its full size available.
    EXPECT_FALSE(ValidateTake(block, uint32_t(before.size())));
    TAKTakeData* other = Place(plan);
    PrepareTakeData(other, uint32_t(before.size()));
    EXPECT_FALSE(other->IsRefused());
    // The bytes the resource leaves after the block bound it, not the largest block there is.
    TAKTakeData* cut = Place(plan);
    PrepareTakeData(cut, uint32_t(before.size() - 4));
    EXPECT_TRUE(cut->IsRefused());
}

TEST_F(TakSystem, LoadedBlocksClaimingOwnershipAreNeverFreed)
{
    TakeSpec plan = Take(1, 1.0f);
    std::vector<uint8_t> bytes = BuildBlock(plan);
    const uint32_t owned = 1;
    // Offset 48 of a block is its owned word. Set to 1 it claims that the library allocated the
    // block, and registering the list has to clear it.
    std::memcpy(&bytes[48], &owned, 4);
    // One group record holding the block.
    std::vector<uint8_t> group;
    Put32(group, 0);
    // The sizes nest as in BuildList: the group size covers id, count and block, and the list size
    // further down adds the 8 bytes of the context's type and size words.
    Put32(group, uint32_t(8 + bytes.size()));
    Put32(group, 5);
    Put32(group, 1);
    group.insert(group.end(), bytes.begin(), bytes.end());
    std::vector<uint8_t> whole;
    Put32(whole, 0);
    Put32(whole, uint32_t(8 + group.size()));
    Put32(whole, 0x80000004u);
    Put32(whole, uint32_t(group.size()));
    whole.insert(whole.end(), group.begin(), group.end());
    const uint8_t* placed = m_arena.Place<uint8_t>(whole);
    ASSERT_TRUE(AddTakeList(placed, uint32_t(whole.size())));
    TAKTakeData* block = BlockAt(FindGroup(kGenericContext, 5)->takes, 0);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->owned, 0u);
    // Playing the block first means that the removal below happens while it is bound.
    ASSERT_TRUE(System()->PlayFromGroup(FindGroup(kGenericContext, 5), 0));
    // Removing the list and shutting down free nothing of the loaded bytes (the hooks would
    // report a pointer they never handed out).
    EXPECT_TRUE(RemoveTakeList(placed, uint32_t(whole.size())));
}
} // namespace tak_system_test

// Appended nodes keep their order both ways; a node unlinked from the middle leaves the others
// joined, and a splice moves a whole list on behind the last node, leaving the other empty.
TEST(TakLinkList, AppendedNodesKeepTheirOrderBothWaysThroughUnlinkAndSplice)
{
    TAK::TAKLink head, other;
    TAK::TAKLink nodes[5];
    int owners[5] = {0, 1, 2, 3, 4};
    for (int i = 0; i < 5; ++i)
        nodes[i].owner = &owners[i];
    for (int i = 0; i < 3; ++i)
        head.Append(nodes[i]);
    for (int i = 3; i < 5; ++i)
        other.Append(nodes[i]);
    // Walks the links in either direction and collects the owners' numbers. The limit of 10 is
    // above the five nodes there are, so a wrongly joined list gives a failed comparison and not
    // an endless loop.
    auto order = [](const TAK::TAKLink& list, bool backwards) {
        std::vector<int> out;
        for (const TAK::TAKLink* l = backwards ? list.prev : list.next; l != &list && out.size() < 10;
             l = backwards ? l->prev : l->next)
            out.push_back(*static_cast<const int*>(l->owner));
        return out;
    };
    EXPECT_EQ(head.Count(), 3u);
    EXPECT_EQ(order(head, false), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(order(head, true), (std::vector<int>{2, 1, 0}));
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(head.PositionOf(nodes[i]), i);
        EXPECT_EQ(head.At(uint32_t(i)), &owners[i]);
    }
    // The node is linked, but into the other list, so a search of this one comes back to the head
    // without finding it.
    EXPECT_EQ(head.PositionOf(nodes[3]), -1);
    EXPECT_EQ(head.At(3), nullptr);
    nodes[1].Unlink();
    // An unlinked node points at itself again, as a new one does, and so could be appended to a
    // list once more.
    EXPECT_TRUE(nodes[1].Empty());
    EXPECT_EQ(order(head, false), (std::vector<int>{0, 2}));
    EXPECT_EQ(order(head, true), (std::vector<int>{2, 0}));
    head.Splice(other);
    EXPECT_TRUE(other.Empty());
    EXPECT_EQ(order(head, false), (std::vector<int>{0, 2, 3, 4}));
    EXPECT_EQ(order(head, true), (std::vector<int>{4, 3, 2, 0}));
    EXPECT_EQ(head.Count(), 4u);
}
