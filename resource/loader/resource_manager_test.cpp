/*
 * Runs a complete resource manager inside a GoogleTest fixture and checks its units, tables,
 * bundle records and memory resources from outside. Each test starts from a rig whose manager is
 * already initialised, then either swaps recording units into the unit table and steps frames, or
 * calls the manager directly. The recording units note what reaches their inbox, so the assertions
 * can read order and content afterwards. Some state outlives a single test: the frame counter, the
 * GPU capabilities and the published manager pointer belong to the process, so assertions on
 * frames are relative to the counter.
 */
#include "resource/loader/resource_manager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/memory/general_allocator.h"
#include "core/memory/heap_allocator.h"
#include "core/memory/linear_allocator.h"
#include "core/memory/linear_arena.h"
#include "render/device/capabilities.h"
#include "render/device/device_constants.h"
#include "resource/loader/loader_messages.h"
#include "resource/loader/loader_test_support.h"
#include "resource/loader/memory_resource_lists.h"

namespace
{
using loader_test::ManagerRig;

uint32_t g_frame = 0;

// A unit that notes the frame in which it first sees each message, and can post on its first
// update.
class ProbeUnit : public LoaderUnit
{
public:
    // The whole inbox is read before anything is posted, so what is noted in a frame had arrived
    // before this update began.
    void Update() override
    {
        while (const void* head = inbox.Head())
        {
            seenInFrame.push_back(g_frame);
            types.push_back(static_cast<const UnitMessage*>(head)->type);
            senders.push_back(static_cast<const UnitMessage*>(head)->sender);
            inbox.Pop();
        }
        for (LoaderUnit* target : postTo)
        {
            // The sender is left unset so that the posting path has to fill it in; a target that
            // notes 3 shows that the id came from the posting unit and not from this code.
            const UnitMessage message{99, SenderUnset};
            Post(target, &message, sizeof message);
        }
        postTo.clear();
    }
    std::vector<LoaderUnit*> postTo;
    std::vector<uint32_t> seenInFrame;
    std::vector<uint32_t> types;
    std::vector<int32_t> senders;
};

class ResourceManagerTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(rig.Start()); }
    void Frame()
    {
        // The counter moves before the update, so units that run inside Update record the number
        // of the frame they run in.
        ++g_frame;
        rig.manager.Update();
    }
    // Puts a fresh probe in the unit table under the given id. The manager gets a raw pointer and
    // the fixture's vector keeps ownership, so a test must not delete what it gets back.
    ProbeUnit* Probe(uint32_t id)
    {
        auto* probe = new ProbeUnit();
        probes.emplace_back(probe);
        EXPECT_TRUE(probe->Construct(&rig.manager, &rig.manager.GetDatabase(), int32_t(id),
                                     rig.managerRegion.regions[0]));
        rig.manager.ReplaceUnit(id, probe);
        return probe;
    }

    ManagerRig rig;
    std::vector<std::unique_ptr<ProbeUnit>> probes;
};

TEST_F(ResourceManagerTest, InitPublishesTheManagerAndBuildsTheUnitTableInIdOrder)
{
    EXPECT_EQ(GetResourceManager(), &rig.manager);
    // The array position is the unit id, and units run in this order within a frame, so a change
    // of order here changes which posts arrive in the same frame.
    const char* names[] = {"AcquireUnit", "BundleUnloadUnit", "BundleLoadUnit", "AllocateUnit",
                           "DefragUnit",  "StreamUnit",       "BundleReadUnit", "FixUpUnit"};
    for (uint32_t id = 0; id < LoaderUnitCount; ++id)
    {
        LoaderUnit* unit = rig.manager.GetUnit(id);
        ASSERT_NE(unit, nullptr);
        EXPECT_STREQ(unit->name, names[id]);
        EXPECT_EQ(unit->unitId, int32_t(id));
        EXPECT_EQ(unit->idle, 1);
        EXPECT_EQ(unit->inbox.GetSlotCapacity(), GetLoaderUnitRingSizes(id).inboxMessages);
    }
    EXPECT_STREQ(rig.manager.GetUnit(3)->stateText, "Unknown");
    EXPECT_EQ(rig.manager.streamUnit.useDiskCache, 0);
    EXPECT_EQ(rig.manager.busy, 0);
    EXPECT_FALSE(rig.manager.IsDefragmenting());
    EXPECT_EQ(rig.manager.GetRequestArena().GetSize(), 0x100000u);
    for (uint32_t i = 0; i < ResourceManager::BundleRecordCount; ++i)
    {
        const BundleRecord& r = rig.manager.GetBundleRecord(i);
        ASSERT_EQ(r.table, -1);
        ASSERT_EQ(r.state, 0);
        ASSERT_EQ(r.refCount, 0);
    }
    LoaderUnit base;
    EXPECT_STREQ(base.name, "NoName");
}

// The fixture has already published its own manager, so the null pointer at the end shows that a
// failed Init withdraws the published manager and does not merely refrain from publishing itself.
TEST_F(ResourceManagerTest, InitFailsWithoutRoomAndLeavesNothingPublished)
{
    ResourceManager other;
    ResourceManagerConfig none;
    EXPECT_FALSE(other.Init(none));
    loader_test::LowBlock small(4 * 65536);
    MultiRegion tiny = loader_test::RegionOver(small.Base(), 65536);
    ResourceManagerConfig config;
    config.region = &tiny;
    EXPECT_FALSE(other.Init(config)) << "the 1 MB request arena does not fit";
    EXPECT_FALSE(other.IsInitialised());
    EXPECT_EQ(GetResourceManager(), nullptr);
}

// Units update in ascending id within a frame. Unit 3 posts to 1 and 6 in the first frame: 6 has
// still to run and reads the message at once, while 1 has already run and reads it in the second.
// With the counter at N before the test, 6 notes N + 1, which is g_frame - 1 at the end, and 1
// notes N + 2.
TEST_F(ResourceManagerTest, APostToAHigherUnitIsSeenInTheSameFrameAndToALowerOneInTheNext)
{
    ProbeUnit* low = Probe(1);
    ProbeUnit* poster = Probe(3);
    ProbeUnit* high = Probe(6);
    poster->postTo = {low, high};
    Frame();
    Frame();
    ASSERT_EQ(high->seenInFrame.size(), 1u);
    EXPECT_EQ(high->seenInFrame[0], g_frame - 1);
    ASSERT_EQ(low->seenInFrame.size(), 1u);
    EXPECT_EQ(low->seenInFrame[0], g_frame);
    EXPECT_EQ(high->senders[0], 3) << "the sender word is the posting unit's id";
    EXPECT_EQ(poster->statistics.sentToInboxMessages, 2u);
    EXPECT_EQ(high->statistics.inboxMessages, 1u);
    EXPECT_EQ(high->statistics.highestInboxDepth, 1u);
}

TEST_F(ResourceManagerTest, APostThatDoesNotFitReportsFailure)
{
    ProbeUnit* sink = Probe(3); // five slots
    const UnitMessage message{42, SenderUnset};
    // Five posts fill the five slots, and the sixth must come back false without displacing one of
    // them: the sink reads five messages afterwards.
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(rig.manager.Post(3, &message, sizeof message));
    EXPECT_FALSE(rig.manager.Post(3, &message, sizeof message));
    EXPECT_FALSE(rig.manager.Post(9, &message, sizeof message));
    Frame();
    ASSERT_EQ(sink->types.size(), 5u);
    EXPECT_EQ(sink->senders[0], SenderClient);
    EXPECT_TRUE(rig.manager.Post(3, &message, sizeof message));
}

TEST_F(ResourceManagerTest, TheDatabaseStepWaitsForAnIdleDefragmenter)
{
    ResourceTable* table = rig.AddTable(loader_test::SmallTable(0, 8, 0x4000));
    ASSERT_TRUE(rig.manager.FinishSetup(8));
    const uint32_t slot = rig.AddFixedUp(*table, ResourceId{5, 0}, 0x40);
    // The count of -3 makes the entry one that the database step frees. It stays fixed up through
    // the frame in which the defragmenter reports busy, and is gone after the first frame with it
    // idle.
    table->SetRefCount(slot, -3);
    ProbeUnit* defrag = Probe(DefragUnitId);
    defrag->idle = 0;
    Frame();
    EXPECT_EQ(table->GetState(slot), ResourceStateFixedUp);
    defrag->idle = 1;
    Frame();
    EXPECT_EQ(table->GetState(slot), ResourceStateFree);
}

TEST_F(ResourceManagerTest, ShutdownReleasesEveryFixedUpResourceExactlyOnce)
{
    ResourceTable* table = rig.AddTable(loader_test::SmallTable(0, 8, 0x4000));
    ResourceTable* other = rig.AddTable(loader_test::SmallTable(1, 8, 0x4000));
    // Four entries, three releases: ids 1 and 3 go to the forward handler and id 2 to the backward
    // one. Id 4 is put back to loaded, and a loaded entry has nothing to undo, so its handler is
    // not called.
    rig.AddFixedUp(*table, ResourceId{1, 0}, 0x40);
    rig.AddFixedUp(*table, ResourceId{2, 0}, 0x40, &rig.backward);
    rig.AddFixedUp(*other, ResourceId{3, 0}, 0x40);
    const uint32_t loaded = rig.AddFixedUp(*other, ResourceId{4, 0}, 0x40);
    other->SetState(loaded, ResourceStateLoaded);
    rig.manager.Shutdown();
    EXPECT_EQ(rig.forward.releases, 2u);
    EXPECT_EQ(rig.backward.releases, 1u);
    EXPECT_EQ(GetResourceManager(), nullptr);
    EXPECT_FALSE(rig.manager.IsInitialised());
    EXPECT_EQ(rig.managerRegion.regions[0].cursor, rig.managerRegion.regions[0].begin) << "the region is emptied";
    rig.manager.Shutdown();
    EXPECT_EQ(rig.forward.releases, 2u);
}

TEST_F(ResourceManagerTest, BundleRecordsAreClaimedWithATicket)
{
    EXPECT_FALSE(rig.manager.AreBundleRecordsClaimed());
    EXPECT_TRUE(rig.manager.ClaimBundleRecords());
    EXPECT_FALSE(rig.manager.ClaimBundleRecords()) << "taken: retry next update";
    rig.manager.ReleaseBundleRecords();
    EXPECT_TRUE(rig.manager.ClaimBundleRecords());
    rig.manager.ReleaseBundleRecords();

    BundleRecord* a = rig.manager.CreateBundleRecord("WORLD.BNDL", 77, BundleRecord::BundlePart, 3);
    ASSERT_EQ(a, &rig.manager.GetBundleRecord(0));
    EXPECT_EQ(a->refCount, 1);
    EXPECT_EQ(a->state, 1);
    BundleRecord* h = rig.manager.CreateBundleRecord("WORLD_HDR", 77, BundleRecord::HeaderPart, 3);
    EXPECT_EQ(rig.manager.FindBundleRecord(3, 77, BundleRecord::BundlePart), a);
    EXPECT_EQ(rig.manager.FindBundleRecord(3, 77, BundleRecord::HeaderPart), h);
    EXPECT_EQ(rig.manager.FindBundleRecord(4, 77, BundleRecord::BundlePart), nullptr);
    rig.manager.ClearBundleRecord(*a);
    EXPECT_EQ(rig.manager.FindBundleRecord(3, 77, BundleRecord::BundlePart), nullptr);
    EXPECT_EQ(rig.manager.CreateBundleRecord("X", 1, BundleRecord::BundlePart, 0), a) << "the first free one";
    // Record 0 holds X and record 1 the header, so filling from 2 to BundleRecordCount - 1 uses up
    // the rest and the next create must return null.
    for (uint32_t i = 2; i < ResourceManager::BundleRecordCount; ++i)
        ASSERT_NE(rig.manager.CreateBundleRecord("Y", i, BundleRecord::BundlePart, 0), nullptr);
    EXPECT_EQ(rig.manager.CreateBundleRecord("Z", 999, BundleRecord::BundlePart, 0), nullptr);
}

// Units 1 and 2 that keep the names and tables of what they answer.
class RecordingLoader : public LoaderUnit
{
public:
    // Answers each request in the update that reads it, with the status the test has set, so no
    // loading time is added to the manager's own waiting.
    void Update() override
    {
        uint32_t size = 0;
        while (const void* head = inbox.Head(&size))
        {
            const auto* m = static_cast<const UnitMessage*>(head);
            BundleFinishedMessage answer{};
            answer.type = m->type == MessageUnloadBundle ? MessageUnloadFinished : MessageLoadFinished;
            answer.status = status;
            if (m->type == MessageUnloadBundle)
            {
                const auto* u = static_cast<const BundleUnloadMessage*>(head);
                names.push_back(u->name);
                tables.push_back(u->tableList[0]);
                Answer(u->contract, u->sender, u->entryIndex, &answer, sizeof answer);
            }
            else
            {
                const auto* l = static_cast<const BundleLoadMessage*>(head);
                names.push_back(l->name);
                tables.push_back(l->tableList[0]);
                flags.push_back(l->flags);
                Answer(l->contract, l->sender, l->entryIndex, &answer, sizeof answer);
            }
            // This loop has no Pop: it depends on FinishRequest to move the inbox past the
            // answered message, so the pointer from Head must not be used after it.
            FinishRequest();
        }
    }
    uint32_t status = LoadStatusDone;
    std::vector<std::string> names;
    std::vector<uint32_t> tables;
    std::vector<uint32_t> flags;
};

TEST_F(ResourceManagerTest, TheShaderSwapUnloadsWaitsThreeFramesLoadsAndRelinks)
{
    ResourceTable* shaders = rig.AddTable(loader_test::SmallTable(16, 8, 0x4000));
    ResourceTableDescriptor worldDescriptor = loader_test::SmallTable(3, 8, 0x4000);
    worldDescriptor.dependencyCount = 1;
    worldDescriptor.dependencies[0] = 16;
    ResourceTable* world = rig.AddTable(worldDescriptor);
    ASSERT_TRUE(rig.manager.FinishSetup(8));
    // A world resource importing a shader that only arrives with the new set.
    ResourceEntryRequest request{};
    request.id = ResourceId{9, 0};
    request.size[MAIN] = 0x40;
    request.align[MAIN] = 16;
    request.handler = &rig.forward;
    // One import record sits at offset 0x20 of the 0x40-byte MAIN block, and its site is the word
    // at 0x10. Both lie inside the block and do not overlap, as the resolver requires.
    request.importCount = 1;
    request.importOffset = 0x20;
    const uint32_t slot = world->ReserveEntry();
    ASSERT_EQ(world->AddEntry(request, nullptr, slot, true), AddEntryDone);
    // AddEntry leaves the entry loaded, and RelinkAll visits only fixed-up ones, so the state is
    // raised by hand.
    world->SetState(slot, ResourceStateFixedUp);
    const ResourceImportRecord import{ResourceId{0x5AD, 0}, 0x10, 0};
    std::memcpy(world->GetEntry(slot).Main() + 0x20, &import, sizeof import);

    RecordingLoader unloader, loader;
    ASSERT_TRUE(unloader.Construct(&rig.manager, &rig.manager.GetDatabase(), 1, rig.managerRegion.regions[0]));
    ASSERT_TRUE(loader.Construct(&rig.manager, &rig.manager.GetDatabase(), 2, rig.managerRegion.regions[0]));
    rig.manager.ReplaceUnit(1, &unloader);
    rig.manager.ReplaceUnit(2, &loader);
    // A readable INTZ depth texture with the shadow level unset: shader set 4.
    gGpuCapabilities.depthTextureFormat = kFormatIntz;

    // Frame by frame, as the runner calls it before the resource step.
    std::vector<bool> answers;
    // Frames 0 to 5 report work and frame 6 reports none, which ends the loop after seven of the
    // twenty allowed rounds. The limit keeps a swap that never finishes from hanging the test.
    for (int frame = 0; frame < 20; ++frame)
    {
        const bool working = rig.manager.UpdateShaderBundle(3);
        answers.push_back(working);
        EXPECT_EQ(rig.manager.busy, working ? 1 : 0) << frame;
        if (frame == 5)
        {
            EXPECT_TRUE(loader.names.empty()) << "three frames pass after the unload before the load";
            // The new set brings the shader in.
            rig.AddFixedUp(*shaders, ResourceId{0x5AD, 0}, 0x40);
        }
        rig.manager.Update();
        if (!working)
            break;
    }
    const std::vector<bool> expected = {true, true, true, true, true, true, false};
    EXPECT_EQ(answers, expected);
    ASSERT_EQ(unloader.names.size(), 1u);
    EXPECT_EQ(unloader.names[0], "SHADERS3.BNDL");
    EXPECT_EQ(unloader.tables[0], 16u);
    ASSERT_EQ(loader.names.size(), 1u);
    EXPECT_EQ(loader.names[0], "SHADERS4.BNDL");
    EXPECT_EQ(loader.tables[0], 16u);
    EXPECT_EQ(loader.flags[0], 0u);
    // The site is a plain one, so it holds the 32-bit address of the shader's MAIN data and must
    // equal data[MAIN] of the entry in the shader table.
    uint32_t site = 0;
    std::memcpy(&site, world->GetEntry(slot).Main() + 0x10, 4);
    EXPECT_EQ(site, shaders->GetEntry(shaders->Find(ResourceId{0x5AD, 0}, true, 7)).data[MAIN]);
    EXPECT_EQ(rig.manager.GetShaderState(), 0u);
    // The capabilities are global, so the format is put back to keep this choice of shader set out
    // of later tests.
    gGpuCapabilities.depthTextureFormat = 0;
}

TEST_F(ResourceManagerTest, AcquireNowBuildsEachAllocatorKindOverAMemoryResource)
{
    ResourceTable* table = rig.AddTable(loader_test::SmallTable(2, 16, 0x40000, 0x10000));
    ko::core::MemoryRequirements wanted = {{{0x1000, 16}, {0, 1}, {0, 1}, {0, 1}}};
    void* outs[5] = {};
    for (uint32_t kind = 0; kind < 5; ++kind)
    {
        ASSERT_TRUE(rig.manager.AcquireNow(2, kind, wanted, &outs[kind])) << kind;
        ASSERT_NE(outs[kind], nullptr);
        // The id is made from the address of the caller's pointer variable, not from what it
        // points to. The array must therefore stay where it is until the release, which is given
        // the same address.
        const ResourceId id = ResourceManager::MemoryResourceId(&outs[kind]);
        EXPECT_EQ(id.high, 0x01000078u);
        const uint32_t slot = table->Find(id, false, ResourceTable::MaskFixedUp);
        ASSERT_NE(slot, ResourceTable::NotFound) << kind;
        EXPECT_EQ(table->GetEntry(slot).handler, &rig.memoryType);
        EXPECT_EQ(table->GetEntry(slot).data[MAIN] % 16, 0u);
    }
    // Each allocator hands out memory from its block.
    auto* arena = static_cast<LinearArena*>(outs[0]);
    EXPECT_NE(arena->Allocate(64), nullptr);
    EXPECT_EQ(arena->GetCapacity(), 0x1000u);
    auto* heap = static_cast<GeneralAllocator*>(outs[1]);
    void* block = heap->Malloc(100);
    EXPECT_NE(block, nullptr);
    heap->Free(block);
    auto* linear = static_cast<ko::core::LinearAllocator*>(outs[2]);
    EXPECT_EQ(linear->GetCapacity().kinds[0].size, 0x1000u);
    auto* coreHeap = static_cast<ko::core::HeapAllocator*>(outs[3]);
    void* fromHeap = coreHeap->Allocate(128, "test", 0);
    EXPECT_NE(fromHeap, nullptr);
    coreHeap->Free(fromHeap, 128);
    auto* regions = static_cast<MultiRegion*>(outs[4]);
    EXPECT_NE(regions->regions[0].Allocate(256, 16), nullptr);

    // The same variable cannot name two resources; an unknown table or kind is refused.
    EXPECT_FALSE(rig.manager.AcquireNow(2, 0, wanted, &outs[0]));
    void* spare = nullptr;
    EXPECT_FALSE(rig.manager.AcquireNow(9, 0, wanted, &spare));
    EXPECT_FALSE(rig.manager.AcquireNow(2, 5, wanted, &spare));
    // 0x100000 bytes is four times the table's 0x40000-byte MAIN heap. Five entries are held at
    // this point, leaving 11 of 16 free, and the failed acquire must leave that 11 unchanged.
    ko::core::MemoryRequirements huge = {{{0x100000, 16}, {0, 1}, {0, 1}, {0, 1}}};
    const uint32_t freeBefore = table->GetFreeCount();
    EXPECT_FALSE(rig.manager.AcquireNow(2, 0, huge, &spare)) << "no room in the table";
    EXPECT_EQ(table->GetFreeCount(), freeBefore);

    for (uint32_t kind = 0; kind < 5; ++kind)
    {
        EXPECT_TRUE(rig.manager.ReleaseNow(2, kind, &outs[kind])) << kind;
        EXPECT_EQ(outs[kind], nullptr);
    }
    EXPECT_FALSE(rig.manager.ReleaseNow(2, 0, &outs[0]));
    EXPECT_EQ(table->GetFreeCount(), 16u);
    EXPECT_EQ(table->GetHeap(MAIN).GetFreeBytes(), 0x40000u);
}

TEST_F(ResourceManagerTest, MemoryResourceListsCreateAndReleaseTogether)
{
    ResourceTable* table = rig.AddTable(loader_test::SmallTable(2, 16, 0x40000));
    const int32_t arenaBlocks = 0;
    ko::core::MemoryRequirements wanted = {{{0x800, 16}, {0, 1}, {0, 1}, {0, 1}}};
    void* a = nullptr;
    void* b = nullptr;
    MemoryResourceAcquireList create;
    ASSERT_TRUE(create.Add(2, wanted, &a));
    ASSERT_TRUE(create.Add(2, wanted, &b));
    // Submit does its work before returning: the pointers are set and the state is 0 with no frame
    // stepped in between.
    create.Submit();
    EXPECT_EQ(create.state, 0);
    EXPECT_EQ(create.arenaAllocs, arenaBlocks);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(table->GetFreeCount(), 14u);

    MemoryResourceReleaseList release;
    ASSERT_TRUE(release.Add(2, ResourceManager::KindLinearAllocator, &a));
    ASSERT_TRUE(release.Add(2, ResourceManager::KindLinearAllocator, &b));
    release.Submit();
    EXPECT_EQ(release.state, 0);
    EXPECT_EQ(a, nullptr);
    EXPECT_EQ(table->GetFreeCount(), 16u);
    // The list can be filled again after a submit. This time the variable is null and names no
    // resource, so the state ends at 7 instead of 0.
    ASSERT_TRUE(release.Add(2, ResourceManager::KindLinearAllocator, &a));
    release.Submit();
    EXPECT_EQ(release.state, 7) << "nothing to release";
}
} // namespace

// A handle read from loaded data names a held entry only when it is one of the tables' entries,
// at its own address, in a state asked for; a check a harness installs takes the manager's place
// for its scope.
TEST_F(ResourceManagerTest, HeldEntriesAreTheTablesOwnInTheStateAsked)
{
    ResourceTable* table = rig.AddTable(loader_test::SmallTable(7, 4, 1u << 16));
    ASSERT_NE(table, nullptr);
    const uint32_t slot = rig.AddFixedUp(*table, ResourceId{0x51, 0}, 64);
    ASSERT_NE(slot, ResourceTable::NotFound);
    const ResourceEntry* entry = &table->GetEntry(slot);
    EXPECT_TRUE(IsHeldResourceEntry(entry, ResourceTable::MaskFixedUp));
    EXPECT_FALSE(IsHeldResourceEntry(entry, ResourceTable::MaskLoaded));
    table->SetState(slot, ResourceStateLoaded);
    EXPECT_TRUE(IsHeldResourceEntry(entry, ResourceTable::MaskLoaded | ResourceTable::MaskFixedUp));
    // Four bytes past the entry leaves a remainder in SlotOf's division by the entry size, so the
    // address is refused although it lies within the array.
    const auto* torn = reinterpret_cast<const ResourceEntry*>(reinterpret_cast<const uint8_t*>(entry) + 4);
    EXPECT_EQ(table->SlotOf(torn), ResourceTable::NotFound) << "the middle of an entry is no entry";
    EXPECT_FALSE(IsHeldResourceEntry(torn, ResourceTable::MaskLoaded | ResourceTable::MaskFixedUp));
    ResourceEntry elsewhere{};
    EXPECT_FALSE(IsHeldResourceEntry(&elsewhere, ResourceTable::MaskLoaded | ResourceTable::MaskFixedUp));
    EXPECT_FALSE(IsHeldResourceEntry(nullptr, ResourceTable::MaskLoaded));
    {
        // The substitute ignores the mask and accepts any non-null pointer, so the stack entry
        // passes here although the manager's own check refuses it before and after.
        const ScopedHeldResourceEntryCheck check([](const ResourceEntry* e, uint32_t)
                                                 { return e != nullptr; });
        EXPECT_TRUE(IsHeldResourceEntry(&elsewhere, ResourceTable::MaskLoaded));
    }
    EXPECT_FALSE(IsHeldResourceEntry(&elsewhere, ResourceTable::MaskLoaded))
        << "the check ends with its scope";
    // With the manager gone there are no tables to compare against, and even the stack entry is
    // accepted. A true answer is then no proof that the pointer names a table's entry.
    rig.manager.Shutdown();
    EXPECT_TRUE(IsHeldResourceEntry(&elsewhere, ResourceTable::MaskLoaded))
        << "no loader tells nothing apart";
}
