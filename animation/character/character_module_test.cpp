/*
 * Drives a CharacterModule through its command, middle and animation steps with the surroundings
 * replaced by fakes. The links read one global state that the tests change between steps, and
 * three inboxes of the fixture stand in the module directory while a test runs. Commands go in as
 * bytes through the character inbox; what the module posts to the scene and the race cars is
 * drained and compared field by field. A typical test calls Start, then LoadSlots, posts an
 * assignment and runs a Frame, in that order, because a driver is attached once its slot is ready.
 * Animation jobs run on the test's own thread, so their node lists can be read back afterwards.
 */
#include "animation/character/character_module.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "animation/animation_test_support.h"
#include "app/modules/entity_table.h"
#include "app/modules/module_directory.h"
#include "collision/volumes/scene_commands.h"
#include "core/jobs/job_scheduler.h"
#include "core/jobs/job_scratch_buffers.h"
#include "core/jobs/job_test_support.h"
#include "core/text/crc.h"
#include "platform/virtual_memory.h"

using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

namespace character_module_test
{
namespace
{
// What the link functions answer. They are lambdas without captures, so they reach this state
// through the global below; SetUp puts the defaults back before each test.
struct World
{
    // When false, the clock link answers false and gives a step of 0, whatever `step` holds.
    bool clockRunning = true;
    float step = 0.02f;
    // Bit n stands for car n: 0xFF shows all eight, 1u << 3 shows car 3 alone.
    uint32_t shownMask = 0xFF;
    Matrix44 cars[8] = {};
    // Driver positions measured along the car's own right, up and forward axes, not the world's.
    Vector4 offsets[8] = {};
    SeatbeltAnchor anchors[3] = {};
    // The answer of the anchor link, which fills in the anchors either way, so a test can tell
    // whether the module heeds the answer.
    bool haveAnchors = true;
};
World g;

using SceneInbox = ModuleCommandBufferStorage<256, 16384>;

// A copy of one posted command. It owns its bytes because Drain resets the inbox they came from.
struct Command
{
    uint32_t kind;
    std::vector<uint8_t> bytes;
};
// Copies out the waiting commands in posting order and empties the list, so the next call returns
// just what was posted since. Each record must hold at least the four bytes of its kind.
std::vector<Command> Drain(ModuleCommandBuffer& inbox)
{
    std::vector<Command> out;
    for (int32_t i = 0; i < inbox.GetCount(); ++i)
    {
        const RecordEntry& e = inbox.GetEntry(i);
        Command c;
        std::memcpy(&c.kind, e.data, 4);
        c.bytes.assign(static_cast<uint8_t*>(e.data), static_cast<uint8_t*>(e.data) + e.size);
        out.push_back(c);
    }
    inbox.list.Reset();
    return out;
}
// Reads a drained command as a T, which must be trivially copyable. A size mismatch fails the test
// without stopping it, and the copy is bounded by the smaller size so that a short record is not
// read past its end.
template <class T> T As(const Command& c)
{
    T t;
    EXPECT_EQ(c.bytes.size(), sizeof t);
    std::memcpy(&t, c.bytes.data(), std::min(sizeof t, c.bytes.size()));
    return t;
}

// In slot order: after Prepare, slot s is asked for kIds[s], so an index here is also the slot a
// driver with that id should get.
constexpr uint64_t kIds[3] = {117042, 283195, 283199};

class CharacterModuleTest : public ::testing::Test
{
protected:
    // The block is laid out by hand: resource entries at 0x0 and 0x100, the character list at
    // 0x200 with its ids at 0x240, and the character's data from 0x1000 to 0x3FFF. New data must
    // keep clear of these ranges.
    static constexpr size_t kLowBytes = 64 * 1024;

    void SetUp() override
    {
        g = World{};
        for (uint32_t c = 0; c < 8; ++c)
        {
            // A car turned a quarter about y, placed apart.
            g.cars[c].rows[0] = {0.0f, 0.0f, -1.0f, 0.0f};
            g.cars[c].rows[1] = {0.0f, 1.0f, 0.0f, 0.0f};
            g.cars[c].rows[2] = {1.0f, 0.0f, 0.0f, 0.0f};
            // Car c stands at x = 10 (c + 1), so car 1 is at 20 and a driver placed at the wrong
            // car shows up in x.
            g.cars[c].rows[3] = {10.0f * float(c + 1), 2.0f, -3.0f, 1.0f};
            // Three different magnitudes: with the turned car, mixing up two axes gives a
            // different position.
            g.offsets[c] = {0.4f, 0.3f, -0.5f, 0.0f};
        }
        // Position first, then degrees, in the order bottom right, bottom left, top. The w of each
        // position is not zero, so the node test can see that it is carried along.
        g.anchors[0] = {{1.0f, 2.0f, 3.0f, 4.0f}, {90.0f, -45.0f, 10.0f, 0.0f}};
        g.anchors[1] = {{5.0f, 6.0f, 7.0f, 8.0f}, {1.0f, 2.0f, 3.0f, 0.0f}};
        g.anchors[2] = {{-1.0f, -2.0f, -3.0f, -4.0f}, {-30.0f, 60.0f, 180.0f, 0.0f}};

        // Resource entries hold 32-bit addresses, so everything they point at has to lie in low
        // memory.
        low = static_cast<uint8_t*>(platform::AllocateLow(kLowBytes));
        ASSERT_NE(low, nullptr);
        std::memset(low, 0, kLowBytes);
        BuildList();
        BuildCharacter();

        ModuleDirectory& d = GetModuleDirectory();
        // The directory is shared by the whole process. Its slots are kept here and put back in
        // TearDown.
        savedInboxes[0] = d.GetInboxSlot(InboxSlot::Character);
        savedInboxes[1] = d.GetInboxSlot(InboxSlot::SceneCommands);
        savedInboxes[2] = d.GetInboxSlot(InboxSlot::RaceCar);
        characterInbox = std::make_unique<CharacterInbox>();
        characterInbox->Construct();
        scene = std::make_unique<SceneInbox>();
        raceCars = std::make_unique<SceneInbox>();
        d.SetInboxSlot(InboxSlot::Character, characterInbox.get());
        d.SetInboxSlot(InboxSlot::SceneCommands, scene.get());
        d.SetInboxSlot(InboxSlot::RaceCar, raceCars.get());

        GetEntityTable().Reset();
        // Using up 37 ids first makes the module's ids 37 to 44, so an entity id cannot pass for a
        // record index of 0 to 7.
        GetEntityTable().TakeIdBlock(37); // someone built before
        module = std::make_unique<CharacterModule>();
        module->jobManager = &manager;
        // The flag stays 0 in these tests, which holds Prepare at its waiting step until Start
        // moves past it.
        module->links.loadAllEntered = &loadAll;
        module->links.simulationClock = [](float& step)
        {
            step = g.clockRunning ? g.step : 0.0f;
            return g.clockRunning;
        };
        // The range test comes before the shift: a car of -1, as in a free record, would otherwise
        // shift by a negative count, which is undefined.
        module->links.isCarShown = [](int32_t car) { return car >= 0 && car < 8 && (g.shownMask >> car & 1) != 0; };
        // Indexes without a range check, so the module may ask for cars 0 to 7 alone.
        module->links.getCarWorldMatrix = [](int32_t car, Matrix44& out)
        {
            out = g.cars[car];
            return true;
        };
        module->links.getDriverOffset = [](int32_t car, Vector4& out)
        {
            out = g.offsets[car];
            return true;
        };
        module->links.getSeatbeltAnchors = [](int32_t, SeatbeltAnchor out[3])
        {
            for (int i = 0; i < 3; ++i)
                out[i] = g.anchors[i];
            return g.haveAnchors;
        };
        // Comes after the entity table is set up, because the module takes its block of eight ids
        // here.
        module->Initialise();

        JobSchedulerParameters p;
        p.allocator = &allocator;
        ASSERT_NE(manager.CreateScheduler(p), nullptr);
    }
    void TearDown() override
    {
        // Finishes queued jobs while the module still exists: their batches point at parameter
        // blocks inside it.
        RunJobs();
        module->Release();
        module.reset();
        manager.Shutdown();
        FreeJobScratchBuffers();
        ModuleDirectory& d = GetModuleDirectory();
        // The earlier inboxes go back before the fixture's own are destroyed, so the directory is
        // not left with pointers to freed ones.
        d.SetInboxSlot(InboxSlot::Character, savedInboxes[0]);
        d.SetInboxSlot(InboxSlot::SceneCommands, savedInboxes[1]);
        d.SetInboxSlot(InboxSlot::RaceCar, savedInboxes[2]);
        GetEntityTable().Reset();
        // Released after the module is gone, since records and slots can hold handles whose
        // entries lie in this block.
        platform::Release(low, kLowBytes);
    }

    // Builds a resource entry at one offset of the low block whose main data lies at another, and
    // returns a handle to it. The entry belongs to the block and is not destroyed separately.
    DovResource::THandle Handle(uint32_t entryAt, uint32_t dataAt)
    {
        auto* entry = new (low + entryAt) ResourceEntry{};
        // The cast to 32 bits loses nothing because the block was allocated low.
        entry->data[MAIN] = uint32_t(reinterpret_cast<uintptr_t>(low + dataAt));
        entry->size[MAIN] = 0x1000;
        DovResource::THandle h;
        h.entry = entry;
        return h;
    }
    void BuildList()
    {
        auto* list = reinterpret_cast<CharacterList*>(low + 0x200);
        list->entries = low + 0x240;
        list->count = 4;
        // The known ids stand in another order than kIds, with a foreign 5 in front, so slots
        // filled in list order would fail the tests.
        const uint64_t ids[4] = {5, kIds[2], kIds[0], kIds[1]};
        std::memcpy(low + 0x240, ids, sizeof ids);
        listHandle = Handle(0x0, 0x200);
    }
    // Wipes and rebuilds the character's data, then replaces characterHandle. A test that wants
    // another skeleton must call it before LoadSlots, which passes the handle on.
    void BuildCharacter(bool withTop = true)
    {
        std::memset(low + 0x1000, 0, 0x3000);
        skeleton = AnimationTestData::BuildSkeleton(low + 0x1000, {0, 0, 1, 1, 2});
        // Counts towards the working pose size that the placement test expects: five bones of ten
        // floats plus these three.
        skeleton->extraFloatCount = 3;
        auto* hashes = reinterpret_cast<uint32_t*>(low + 0x1800);
        hashes[0] = 0x1234;
        // The lengths leave out the terminating zero: "SeatbeltBottomLeft" is 18 characters.
        hashes[1] = Crc32Raw("SeatbeltBottomLeft", 18);
        // Without the top bone, 0x99 takes the place of its hash and the search finds no match.
        hashes[2] = withTop ? Crc32Raw("SeatbeltTop", 11) : 0x99;
        hashes[3] = Crc32Raw("SeatbeltBottomRight", 19);
        hashes[4] = hashes[1]; // a second match: the first wins
        skeleton->boneNameHashes = hashes;
        auto* animations = reinterpret_cast<AnimationList*>(low + 0x1900);
        animations->clipCount = 0;
        auto* resource = reinterpret_cast<CharacterResource*>(low + 0x1A00);
        // The meshes and their count stay zero from the memset above, so this character has a
        // skeleton but nothing to draw.
        resource->skeleton = skeleton;
        resource->animations = animations;
        characterHandle = Handle(0x100, 0x1A00);
    }

    // The list bound and the three characters asked for, as the module's start-up leaves them.
    void Start()
    {
        ASSERT_TRUE(module->characterList.AddList(listHandle));
        // Skips the waiting steps: from 3, a single Prepare sends the requests and reaches the
        // running state, 5.
        module->lifecycleState = 3;
        ASSERT_TRUE(module->Prepare());
    }
    // Every slot's bundle in, as the streamer would report it.
    void LoadSlots()
    {
        for (int32_t s = 0; s < 3; ++s)
        {
            // The cache is advanced, with no time passing, before each arrival is reported. All
            // three slots receive the same handle, so tests tell them apart by slot index and not
            // by model.
            module->slotCache.Advance(0.0f);
            module->slotCache.OnSlotLoaded(s, characterHandle, kIds[s]);
        }
    }
    // Queues the command only; no record changes until the next UpdateCommands.
    void PostAssign(uint64_t id, uint32_t car)
    {
        CharacterModule::AssignCharacterCommand c;
        c.characterId = id;
        c.car = car;
        ASSERT_NE(characterInbox->PostCopy(&c, sizeof c), nullptr);
    }
    // As the race cars post it: {1, 0, car}, 12 bytes.
    void PostRelease(uint32_t car)
    {
        const uint32_t c[3] = {1, 0, car};
        ASSERT_NE(characterInbox->PostCopy(c, sizeof c), nullptr);
    }
    // Runs jobs on the calling thread until none is left, which is what lets the tests look at
    // finished batches without waiting.
    void RunJobs()
    {
        while (manager.RunOneJob(63))
        {
        }
    }
    // One full frame. An assignment posted beforehand is taken and attached by UpdateCommands, so
    // UpdateAnimation can launch its job in the same frame, and the job is done on return.
    void Frame()
    {
        module->UpdateCommands();
        module->UpdateMiddle();
        module->UpdateAnimation();
        RunJobs();
    }

    uint8_t* low = nullptr;
    DovResource::THandle listHandle;
    DovResource::THandle characterHandle;
    Skeleton* skeleton = nullptr;
    uint8_t loadAll = 0;
    // In the order character, scene commands, race car, which SetUp and TearDown must both follow.
    void* savedInboxes[3] = {};
    std::unique_ptr<CharacterInbox> characterInbox;
    std::unique_ptr<SceneInbox> scene;
    std::unique_ptr<SceneInbox> raceCars;
    // Declared before the two members that hold its address, so it is destroyed after them.
    jobs_test::RecordingAllocator allocator;
    jobs_test::ScopedJobAllocator installed{&allocator};
    Ot::Jobs::JobManager manager;
    std::unique_ptr<CharacterModule> module;
};
} // namespace

// A record's reset leaves no model, car or slot and answers true; its bind clears the
// character id and answers true.
TEST(CharacterRecord, ResetAndBindClearWhatTheyOwnAndAnswerTrue)
{
    CharacterRecord r;
    r.Construct(40);
    r.carIndex = 3;
    r.slotIndex = 1;
    r.characterId = 117042;
    EXPECT_TRUE(r.Reset());
    EXPECT_EQ(r.carIndex, -1);
    EXPECT_EQ(r.slotIndex, -1);
    EXPECT_TRUE(r.model.IsNull());
    // Has to be checked before the Bind below, which is the call that clears the id.
    EXPECT_EQ(r.characterId, 117042u) << "the reset keeps the character id";
    EXPECT_TRUE(r.Bind());
    EXPECT_EQ(r.characterId, 0u);
    EXPECT_EQ(r.entityId, 40u);
}

TEST_F(CharacterModuleTest, InitialiseTakesOneBlockOfEightIdsAndBuildsTheRecords)
{
    EXPECT_EQ(module->firstEntityId, 37u);
    // 37 ids taken beforehand plus the module's eight.
    EXPECT_EQ(GetEntityTable().GetNextFreeId(), 45u);
    for (uint32_t i = 0; i < 8; ++i)
    {
        const CharacterRecord& r = *module->GetRecord(i);
        EXPECT_EQ(r.entityId, 37u + i);
        EXPECT_EQ(GetEntityById(37 + i), &r);
        EXPECT_EQ(GetEntityTypeTable().Get(37 + i), 9);
        EXPECT_EQ(r.entityType, 9u);
        EXPECT_EQ(r.right.x, 1.0f);
        EXPECT_EQ(r.up.y, 1.0f);
        EXPECT_EQ(r.forward.z, 1.0f);
        EXPECT_EQ(r.forward.x, 0.0f);
        EXPECT_EQ(r.position.x + r.position.y + r.position.z + r.position.w, 0.0f);
        EXPECT_EQ(r.bounding.x, 4.0f);
        EXPECT_EQ(r.bounding.w, 4.0f);
        EXPECT_TRUE(r.model.IsNull());
        EXPECT_EQ(r.characterId, 0u);
        EXPECT_EQ(r.inScene, 0);
        EXPECT_EQ(r.carIndex, -1);
        EXPECT_EQ(r.slotIndex, -1);
        EXPECT_EQ(module->CharacterIndexOf(37 + i), int32_t(i));
        EXPECT_EQ(module->GetAnimationState(i)->state, 1u);
        const AnimationParameterBlock& b = *module->GetParameterBlock(i);
        // A cursor at the start of the nodes means an empty node list.
        EXPECT_EQ(b.cursor, b.nodes);
        EXPECT_EQ(b.skeleton, nullptr);
        EXPECT_EQ(b.workingPoseSize, 0u);
    }
    // The ids just below and just above the block of 37 to 44.
    EXPECT_EQ(module->CharacterIndexOf(36), -1);
    EXPECT_EQ(module->CharacterIndexOf(45), -1);
    EXPECT_EQ(module->GetRecord(8), nullptr);
    EXPECT_EQ(module->lifecycleState, 0u);
}

TEST_F(CharacterModuleTest, PrepareWaitsForLoadAllThenAsksForTheThreeCharacters)
{
    // Asked twice to show that waiting repeats without moving the state on.
    EXPECT_FALSE(module->Prepare());
    EXPECT_FALSE(module->Prepare());
    EXPECT_EQ(module->lifecycleState, 1u);
    Start();
    EXPECT_EQ(module->lifecycleState, 5u);
    EXPECT_TRUE(module->IsRunning());
    EXPECT_EQ(module->slotCache.List(), &module->characterList);
    for (int32_t s = 0; s < 3; ++s)
    {
        EXPECT_EQ(module->slotCache.pendingId[s], kIds[s]);
        EXPECT_EQ(module->slotCache.priority[s], 0);
    }
    EXPECT_TRUE(module->Shutdown());
    EXPECT_EQ(module->shutdownStep, 1u);
}

TEST_F(CharacterModuleTest, PrepareFromTheRequestStepAsksForWhatTheBoundListHolds)
{
    ASSERT_TRUE(module->characterList.AddList(listHandle));
    // Set by hand because starting at step 4 passes over the step that gives the cache its list.
    module->slotCache.SetList(&module->characterList);
    module->lifecycleState = 4;
    // A leftover shutdown step, which Prepare must clear.
    module->shutdownStep = 3;
    EXPECT_TRUE(module->Prepare());
    EXPECT_EQ(module->shutdownStep, 0u);
    for (int32_t s = 0; s < 3; ++s)
        EXPECT_EQ(module->slotCache.pendingId[s], kIds[s]);
    // Running: a further Prepare asks for nothing more.
    module->slotCache.pendingId[0] = 0;
    // The id zeroed above is the marker: a second request would write kIds[0] back into it.
    EXPECT_TRUE(module->Prepare());
    EXPECT_EQ(module->slotCache.pendingId[0], 0u);
}

TEST_F(CharacterModuleTest, AssignAndReleaseThroughTheInbox)
{
    Start();
    PostAssign(kIds[2], 5);
    PostRelease(3); // no driver there: nothing
    // Kind 7 is neither assign nor release. It is passed over, and the commands behind it must
    // still be handled.
    uint32_t other[4] = {7, 0, 1, 2};
    characterInbox->PostCopy(other, sizeof other);
    PostAssign(kIds[0], 2);
    // An unknown id still takes a record and is still announced to the race cars, but it gets slot
    // -1 and character id 0.
    PostAssign(777, 6); // not in the list
    module->UpdateCommands();
    EXPECT_EQ(characterInbox->GetCount(), 0);

    const CharacterRecord& first = *module->GetRecord(0);
    EXPECT_EQ(first.carIndex, 5);
    EXPECT_EQ(first.slotIndex, 2);
    EXPECT_EQ(first.characterId, kIds[2]);
    EXPECT_EQ(module->GetRecord(1)->carIndex, 2);
    EXPECT_EQ(module->GetRecord(1)->slotIndex, 0);
    EXPECT_EQ(module->GetRecord(2)->carIndex, 6);
    EXPECT_EQ(module->GetRecord(2)->slotIndex, -1);
    EXPECT_EQ(module->GetRecord(2)->characterId, 0u);

    const std::vector<Command> posts = Drain(*raceCars);
    ASSERT_EQ(posts.size(), 3u);
    // Car, then record index: records are handed out from 0 upwards in the order of the
    // assignments.
    const uint32_t expected[3][2] = {{5, 0}, {2, 1}, {6, 2}};
    for (int i = 0; i < 3; ++i)
    {
        // The race cars' command 6 as they read it: their 16-byte head (id, a zero word, no
        // status), then the car and the character.
        ASSERT_EQ(posts[i].bytes.size(), 24u);
        uint32_t words[6];
        std::memcpy(words, posts[i].bytes.data(), sizeof words);
        EXPECT_EQ(words[0], 6u);
        EXPECT_EQ(words[1], 0u);
        EXPECT_EQ(words[2], 0u);
        EXPECT_EQ(words[3], 0u);
        EXPECT_EQ(words[4], expected[i][0]);
        EXPECT_EQ(words[5], expected[i][1]);
    }

    // Released and assigned in one frame: the lowest record freed is reused.
    PostRelease(2);
    // Car 2 frees record 1 first, then car 5 frees record 0. The assignment to car 4 gets record
    // 0, so the lowest index wins and not the one freed first.
    PostRelease(5);
    PostAssign(kIds[1], 4);
    module->UpdateCommands();
    EXPECT_EQ(module->GetRecord(0)->carIndex, 4);
    EXPECT_EQ(module->GetRecord(0)->slotIndex, 1);
    EXPECT_EQ(module->GetRecord(1)->carIndex, -1);
    EXPECT_EQ(module->GetRecord(1)->slotIndex, -1);
    EXPECT_EQ(module->FirstFreeRecord(), 1);
    // Throws away the post for car 4 so that the count below covers just the last batch.
    Drain(*raceCars);

    // Eight taken: the ninth is dropped.
    for (uint32_t car = 0; car < 7; ++car)
        PostAssign(kIds[0], car == 4 ? 7 : car);
    // Cars 4 and 6 still hold records 0 and 2, which leaves six free. Seven assignments are
    // waiting, so six are announced and the last is dropped.
    module->UpdateCommands();
    EXPECT_EQ(module->FirstFreeRecord(), -1);
    EXPECT_EQ(Drain(*raceCars).size(), 6u);
}

TEST_F(CharacterModuleTest, ADriverJoinsTheSceneOnceItsCarIsShownAndItsBundleIsIn)
{
    Start();
    PostAssign(kIds[1], 3);
    g.shownMask = 0;
    module->UpdateCommands();
    EXPECT_EQ(module->slotCache.SlotFlags(0), 3) << "the cache advanced";
    // From here the bundle is ready, which leaves the hidden car as the reason for not joining.
    LoadSlots();
    module->UpdateCommands();
    EXPECT_EQ(module->GetRecord(0)->inScene, 0) << "car not shown";
    EXPECT_EQ(scene->GetCount(), 0);

    g.shownMask = 1u << 3;
    g.clockRunning = false;
    module->UpdateCommands();
    EXPECT_EQ(module->GetRecord(0)->inScene, 0) << "the clock stands";

    g.clockRunning = true;
    CharacterRecord& r = *module->GetRecord(0);
    // Written by hand, and it survives because this test does not run UpdateAnimation, the step
    // that places drivers at their cars. The sphere posted below must be centred here.
    r.position = {3.0f, 4.0f, 5.0f, 1.0f};
    // A length of 2 would be lost if joining the scene put the identity axes back.
    r.forward = {0.0f, 0.0f, 2.0f, 0.0f};
    module->UpdateCommands();
    EXPECT_EQ(scene->flags & ModuleCommandBuffer::kPosting, 0);
    ASSERT_EQ(r.inScene, 1);
    EXPECT_EQ(r.model.entry.Raw(), characterHandle.entry.Raw());
    EXPECT_EQ(r.characterId, 0u) << "cleared by Bind";
    EXPECT_EQ(r.forward.z, 2.0f);
    EXPECT_FLOAT_EQ(r.right.x, 1.0f);
    std::vector<Command> posts = Drain(*scene);
    // Joining posts the add and then, in the same update, a move. The order matters to the scene,
    // which has to know the entity before it is moved.
    ASSERT_EQ(posts.size(), 2u);
    const auto add = As<VX::Scene::AddEntityCommand>(posts[0]);
    EXPECT_EQ(add.id, 3u);
    EXPECT_EQ(add.bounds.x, 3.0f);
    EXPECT_EQ(add.bounds.y, 4.0f);
    EXPECT_EQ(add.bounds.z, 5.0f);
    // The w of the bounds is the sphere's radius, the record's 4.0.
    EXPECT_EQ(add.bounds.w, 4.0f);
    EXPECT_EQ(add.entity, 37u);
    EXPECT_EQ(add.value, 0x8480u);
    const auto move = As<VX::Scene::MoveEntityCommand>(posts[1]);
    EXPECT_EQ(move.id, 13u);
    EXPECT_EQ(move.value.x, 3.0f);
    EXPECT_EQ(move.value.w, 4.0f);
    EXPECT_EQ(move.entity, 37u);

    // The next frame only moves it.
    module->UpdateCommands();
    posts = Drain(*scene);
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].kind, 13u);

    // Released: out of the scene, no model, no car or slot.
    PostRelease(3);
    // The driver leaves before the spheres are updated, so a removal is posted and no move follows
    // it.
    module->UpdateCommands();
    posts = Drain(*scene);
    ASSERT_GE(posts.size(), 1u);
    const auto remove = As<VX::Scene::RemoveEntityCommand>(posts[0]);
    EXPECT_EQ(remove.id, 4u);
    EXPECT_EQ(remove.entity, 37u);
    EXPECT_EQ(remove.removeObjects, 1);
    EXPECT_EQ(posts.size(), 1u);
    EXPECT_EQ(r.inScene, 0);
    EXPECT_TRUE(r.model.IsNull());
    EXPECT_EQ(r.carIndex, -1);
    EXPECT_EQ(r.slotIndex, -1);
}

TEST_F(CharacterModuleTest, ADriverWaitsForItsSlotToBeReadyNotOnlyRequested)
{
    Start();
    g.shownMask = 1u << 3;
    PostAssign(kIds[0], 3);
    module->UpdateCommands();
    // A second update shows that waiting longer changes nothing while the bundle is out, although
    // the record already has its slot.
    module->UpdateCommands();
    ASSERT_EQ(module->GetRecord(0)->slotIndex, 0);
    EXPECT_EQ(module->slotCache.SlotFlags(0), 3) << "requested, load issued, not ready";
    EXPECT_EQ(module->GetRecord(0)->inScene, 0);
    EXPECT_EQ(scene->GetCount(), 0);
    LoadSlots();
    module->UpdateCommands();
    EXPECT_EQ(module->GetRecord(0)->inScene, 1);
}

TEST_F(CharacterModuleTest, PlacedDriversFollowTheirCarsAndGetTheSeatbeltTail)
{
    Start();
    LoadSlots();
    PostAssign(kIds[0], 1);
    Frame();
    const CharacterRecord& r = *module->GetRecord(0);
    ASSERT_EQ(r.inScene, 1);
    // Car 1 at (20, 2, -3), right (0, 0, -1), up y, forward x; offset (0.4, 0.3, -0.5).
    EXPECT_FLOAT_EQ(r.position.x, 20.0f - 0.5f);
    // The offset is turned by the car's axes: 0.4 along right (0, 0, -1) takes 0.4 off z, 0.3
    // along up is added to y, and -0.5 along forward (1, 0, 0) takes 0.5 off x, giving (19.5, 2.3,
    // -3.4).
    EXPECT_FLOAT_EQ(r.position.y, 2.3f);
    EXPECT_FLOAT_EQ(r.position.z, -3.0f - 0.4f);
    EXPECT_EQ(r.right.z, -1.0f);
    EXPECT_EQ(r.forward.x, 1.0f);

    const AnimationParameterBlock& b = *module->GetParameterBlock(0);
    EXPECT_EQ(b.skeleton, skeleton);
    EXPECT_EQ(b.workingPoseSize, 256u); // ((5 x 10 + 3) x 4 + 16) = 228, rounded up
    EXPECT_EQ(b.stateBlock, module->GetAnimationState(0));
    EXPECT_EQ(b.stateBlockSize, uint32_t(sizeof(DriverAnimationState)));
    EXPECT_TRUE(module->GetJobBatch(0)->IsDone());
    // The batch carries the address of the block itself, so the block must stay in place and
    // unchanged until the job is done.
    EXPECT_EQ(module->GetJobBatch(0)->GetUserData(), static_cast<const void*>(&b));
    EXPECT_EQ(module->GetJobBatch(0)->GetUserDataSize(), uint32_t(sizeof(AnimationParameterBlock)));

    // Reads the list from its start with a reader of the test's own, since the job has already
    // moved the block's cursor to the end.
    AnimationNodeReader reader(b.nodes, b.nodes + sizeof b.nodes, b.nodes);
    uint32_t word = 0;
    ASSERT_TRUE(reader.ReadWord(word));
    EXPECT_EQ(word, 2u);
    // Bone indices in anchor order, from where BuildCharacter put the hashes. Bone 4 repeats the
    // bottom left hash and must not appear.
    const uint32_t bones[3] = {3, 1, 2}; // bottom right, bottom left, top
    const float k = 0.017453292f;
    for (int anchor = 0; anchor < 3; ++anchor)
    {
        const float degrees[3] = {g.anchors[anchor].degrees.x, g.anchors[anchor].degrees.y,
                                  g.anchors[anchor].degrees.z};
        for (uint32_t axis = 0; axis < 3; ++axis)
        {
            uint32_t bone = 0;
            Vector4 value, weight;
            ASSERT_TRUE(reader.ReadWord(word));
            // Nine nodes come first, three per anchor, of kinds 6, 7 and 8 for x, y and z. Each
            // holds its bone, a value and a weight.
            EXPECT_EQ(word, 6u + axis);
            ASSERT_TRUE(reader.ReadWord(bone));
            EXPECT_EQ(bone, bones[anchor]);
            ASSERT_TRUE(reader.ReadVector(value));
            ASSERT_TRUE(reader.ReadVector(weight));
            // Degrees become radians, repeated in all four lanes: the first anchor's 90 gives
            // about 1.5708.
            EXPECT_FLOAT_EQ(value.x, degrees[axis] * k);
            EXPECT_FLOAT_EQ(value.w, degrees[axis] * k);
            EXPECT_EQ(weight.x + weight.y + weight.z + weight.w, 4.0f);
        }
    }
    for (int anchor = 0; anchor < 3; ++anchor)
    {
        uint32_t bone = 0;
        Vector4 value, weight;
        ASSERT_TRUE(reader.ReadWord(word));
        // The three position nodes follow after all the rotations, not anchor by anchor.
        EXPECT_EQ(word, 13u);
        ASSERT_TRUE(reader.ReadWord(bone));
        EXPECT_EQ(bone, bones[anchor]);
        ASSERT_TRUE(reader.ReadVector(value));
        ASSERT_TRUE(reader.ReadVector(weight));
        EXPECT_EQ(value.x, g.anchors[anchor].position.x);
        EXPECT_EQ(value.w, g.anchors[anchor].position.w);
    }
    const void* palette = nullptr;
    ASSERT_TRUE(reader.ReadWord(word));
    EXPECT_EQ(word, 5u);
    ASSERT_TRUE(reader.ReadPointer(palette));
    // The job writes straight into the record's palette, so the record must outlive the job.
    EXPECT_EQ(palette, r.palette);
    ASSERT_TRUE(reader.ReadWord(word));
    EXPECT_EQ(word, 14u);
    EXPECT_EQ(b.cursor, reader.Position()) << "the job ran to End";
    EXPECT_LE(size_t(b.cursor - b.nodes), 600u);
}

TEST_F(CharacterModuleTest, AMissingSeatbeltBoneGetsNoNodesAndNoAnchorsGiveZeroVectors)
{
    // Rebuilt before LoadSlots so that the slots receive the character without a top bone.
    BuildCharacter(false);
    g.haveAnchors = false;
    Start();
    LoadSlots();
    PostAssign(kIds[0], 0);
    Frame();
    const AnimationParameterBlock& b = *module->GetParameterBlock(0);
    AnimationNodeReader reader(b.nodes, b.nodes + sizeof b.nodes, b.nodes);
    uint32_t word = 0, bone = 0;
    Vector4 value, weight;
    ASSERT_TRUE(reader.ReadWord(word));
    std::vector<uint32_t> seen;
    for (;;)
    {
        ASSERT_TRUE(reader.ReadWord(word));
        if (word == 5u)
            break;
        ASSERT_TRUE(reader.ReadWord(bone));
        ASSERT_TRUE(reader.ReadVector(value));
        ASSERT_TRUE(reader.ReadVector(weight));
        // The link did write real anchors; zeros here show that its false answer makes the module
        // ignore them.
        EXPECT_EQ(value.x, 0.0f);
        EXPECT_EQ(value.z, 0.0f);
        seen.push_back(bone);
    }
    // Three rotations for bone 3, three for bone 1, then one position for each: eight nodes
    // instead of twelve, because the missing top bone drops its four.
    EXPECT_EQ(seen, (std::vector<uint32_t>{3, 3, 3, 1, 1, 1, 3, 1}));
}

TEST_F(CharacterModuleTest, WhilePausedAttachedDriversStillGetMatricesAndJobs)
{
    Start();
    LoadSlots();
    PostAssign(kIds[0], 1);
    // The driver has to join while the clock runs, because joining is held back once it stands.
    Frame();
    g.clockRunning = false;
    // Moved while paused: -7 less the 0.5 of the driver's offset along forward gives the -7.5
    // expected below.
    g.cars[1].rows[3] = {-7.0f, 0.0f, 0.0f, 1.0f};
    AnimationParameterBlock& b = *module->GetParameterBlock(0);
    // Zeroed so that finding 256 again proves the block was filled anew during the paused frame.
    b.workingPoseSize = 0;
    Frame();
    EXPECT_FLOAT_EQ(module->GetRecord(0)->position.x, -7.5f);
    EXPECT_EQ(b.workingPoseSize, 256u);
    EXPECT_TRUE(module->GetJobBatch(0)->IsDone());
    EXPECT_GT(b.cursor, b.nodes);
}
} // namespace character_module_test
