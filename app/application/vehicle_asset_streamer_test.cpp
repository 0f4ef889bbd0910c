/*
 * Checks how a request for a car slot becomes bundle names, flags and resource handles in the
 * streamer's two caches. Fill and Empty call the caches' OnLoaded and OnUnloaded directly, so a
 * load can finish in a chosen order, too late, or with a handle missing. The last test goes
 * through Update and the loader's request lists instead, with the answers written into the caches
 * by hand. Cache slots and car slots are numbered independently; the entry in a cache slot says
 * which car it serves.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/application/race_car_links.h"
#include "app/application/vehicle_asset_streamer.h"
#include "core/text/crc.h"
#include "resource/loader/loader_messages.h"
#include "resource/loader/loader_test_support.h"

namespace
{
// The entries a filled bundle's three handles name (static, so low, memory).
ResourceEntry g_bundleEntries[3];

class VehicleAssetStreamerTest : public ::testing::Test
{
protected:
    void SetUp() override { streamer.Construct(); }

    // What the base does when a cache slot has been filled with a car slot's bundle.
    // `missing` names a handle the bundle lacks (-1: none).
    static void Fill(VehicleAssetCache& cache, int32_t cacheSlot, uint64_t id, uint32_t carSlot,
                     uint32_t firstOffset, int32_t missing = -1)
    {
        // The entry has to be in place before OnLoaded runs: the callback is given the cache slot
        // and the vehicle id, and the car slot is found in the entry.
        cache.slotArray[cacheSlot] = SlotStreamEntry{id, 0, 3, carSlot, 0};
        SlotCompletion done = {};
        for (uint32_t i = 0; i < 3; ++i)
        {
            // The offset is written even for the missing handle, so its null entry is what tells
            // it apart.
            done.handles[i].offset = firstOffset + i;
            if (int32_t(i) != missing)
                done.handles[i].entry = &g_bundleEntries[i];
        }
        cache.OnLoaded(&done, cacheSlot, id);
    }
    static void Empty(VehicleAssetCache& cache, int32_t cacheSlot)
    {
        const uint64_t id = cache.slotArray[cacheSlot].id;
        // Called while the entry still stands, because a cleared entry would no longer lead to the
        // car slot whose loaded bit and assets must go.
        cache.OnUnloaded(cacheSlot, id);
        cache.slotArray[cacheSlot] = SlotStreamEntry{};
    }
    std::string BundleName(VehicleAssetCache& cache, uint64_t id, uint32_t carSlot, uint64_t& resource)
    {
        char name[SlotStreamer::kNameBytes] = {};
        int32_t kind = -1;
        cache.GetBundleName(&resource, id, name, &kind, carSlot, 0);
        EXPECT_EQ(kind, 0);
        return name;
    }

    VehicleAssetStreamer streamer;
};
} // namespace

TEST_F(VehicleAssetStreamerTest, StartsIdleWithBothCachesOverEightSlots)
{
    for (uint32_t slot = 0; slot < 8; ++slot)
    {
        EXPECT_EQ(streamer.slotFlags[slot], 2u);
        EXPECT_EQ(streamer.cacheB.priority[slot], -1);
        EXPECT_EQ(streamer.cacheB.pendingPriority[slot], -1);
        EXPECT_TRUE(streamer.vehicleData[slot].IsNull());
    }
    EXPECT_EQ(streamer.cacheA.count, 8);
    EXPECT_EQ(streamer.cacheB.count, 8);
    // Resource categories [5, 4, 4] and [8].
    ASSERT_EQ(streamer.cacheA.kindCount, 3);
    EXPECT_EQ(streamer.cacheA.kindWords[0], 5u);
    EXPECT_EQ(streamer.cacheA.kindWords[1], 4u);
    EXPECT_EQ(streamer.cacheA.kindWords[2], 4u);
    ASSERT_EQ(streamer.cacheB.kindCount, 1);
    EXPECT_EQ(streamer.cacheB.kindWords[0], 8u);
}

TEST_F(VehicleAssetStreamerTest, NamesTheBundlesAndResourcesByVehicleAndPriority)
{
    // The two words are used apart: the low word gives the number in the names, 0x123 = 256 + 35 =
    // 291, and the high word 4 is merged with a type tag in cache A's resource ids.
    const uint64_t id = 0x0000000400000123ull; // number 291
    streamer.Request(2, id, 2);
    // Same vehicle, other priority: the bank is named by the priority stored for the car slot, so
    // slots 2 and 5 get different banks.
    streamer.Request(5, id, 1);
    uint64_t resource = 0;
    EXPECT_EQ(BundleName(streamer.cacheA, id, 2, resource), "VEHICLES\\VEH_291_MS.bin");
    // Tag 0x01000001 merged with the high word 4 gives 0x01000005. The second and third tags give
    // 0x01000004 and 0x01000006 below.
    EXPECT_EQ(resource, 0x0100000500000123ull);
    uint64_t extra = 0;
    int32_t kind = -1;
    streamer.cacheA.GetExtraResourceId(&extra, 1, id, 2, 2, &kind);
    EXPECT_EQ(extra, 0x0100000400000123ull);
    EXPECT_EQ(kind, 1);
    streamer.cacheA.GetExtraResourceId(&extra, 2, id, 2, 2, &kind);
    EXPECT_EQ(extra, 0x0100000600000123ull);
    EXPECT_EQ(kind, 2);
    // Indices 1 and 2 are the extras beside the main resource, so 3 is past the end and yields id
    // 0.
    streamer.cacheA.GetExtraResourceId(&extra, 3, id, 2, 2, &kind);
    EXPECT_EQ(extra, 0u);

    // The local player's car (priority 2) and any other car.
    EXPECT_EQ(BundleName(streamer.cacheB, id, 2, resource), "VEHICLES\\VEH_291_EN.bin");
    EXPECT_EQ(resource, NameHash64("291_VEHICLESOUND"));
    // The bank's id comes from its name alone; neither a type tag nor the vehicle id's high word 4
    // goes into it.
    EXPECT_EQ(resource >> 32, 0u);
    EXPECT_EQ(BundleName(streamer.cacheB, id, 5, resource), "VEHICLES\\VEH_291_ENCMP.bin");
    EXPECT_EQ(resource, NameHash64("291_COMPETITORSOUND"));
    streamer.cacheB.GetExtraResourceId(&extra, 1, id, 5, 5, &kind);
    EXPECT_EQ(extra, 0u);
}

TEST_F(VehicleAssetStreamerTest, FlagsRunFromRequestedToCompleteInEitherOrder)
{
    streamer.Request(3, 42, 1);
    // The request replaces the idle value 2 with 1 instead of adding to it.
    EXPECT_EQ(streamer.slotFlags[3], 1u);
    EXPECT_GE(streamer.cacheA.FindRequest(42, 3, 0), 0);
    EXPECT_GE(streamer.cacheB.FindRequest(42, 3, 0), 0);
    EXPECT_EQ(streamer.cacheA.requestedMask, 1u << 3);
    EXPECT_EQ(streamer.RequestedId(3), 42u);

    // The bank first, then the data.
    Fill(streamer.cacheB, 0, 42, 3, 20);
    // 0x41 is the requested bit 1 plus the bank's 0x40.
    EXPECT_EQ(streamer.slotFlags[3], 0x41u);
    EXPECT_EQ(streamer.engineBank[3].offset, 20u);
    EXPECT_FALSE(streamer.IsComplete(3));
    Fill(streamer.cacheA, 4, 42, 3, 10);
    // The data adds 0x34 to 0x41, giving 0x75. The two loads set separate bits, so either may come
    // first.
    EXPECT_EQ(streamer.slotFlags[3], 0x75u);
    EXPECT_TRUE(streamer.IsComplete(3));
    EXPECT_EQ(streamer.dataReady[3], 1u);
    EXPECT_EQ(streamer.vehicleData[3].offset, 10u);
    EXPECT_EQ(streamer.vehicleDataB[3].offset, 11u);
    EXPECT_EQ(streamer.vehicleDataC[3].offset, 12u);

    // The same id again changes nothing.
    streamer.Request(3, 42, 1);
    EXPECT_EQ(streamer.slotFlags[3], 0x75u);

    streamer.Release(3);
    EXPECT_EQ(streamer.slotFlags[3], 2u);
    // A negative index means the request is withdrawn. The bundles still sit in cache slots 4 and
    // 0 until they are emptied below.
    EXPECT_LT(streamer.cacheA.FindRequest(42, 3, 0), 0);
    EXPECT_LT(streamer.cacheB.FindRequest(42, 3, 0), 0);
    EXPECT_EQ(streamer.RequestedId(3), 0u);
    Empty(streamer.cacheA, 4);
    Empty(streamer.cacheB, 0);
    EXPECT_TRUE(streamer.vehicleData[3].IsNull());
    EXPECT_TRUE(streamer.engineBank[3].IsNull());
    EXPECT_EQ(streamer.dataReady[3], 0u);
}

TEST_F(VehicleAssetStreamerTest, ABundleLackingAnyOfItsThreeRecordsNeverMakesTheCarReady)
{
    for (int32_t missing : {0, 1, 2})
    {
        SCOPED_TRACE(missing);
        // Starts each pass from an idle slot, so the result depends on that pass's missing handle
        // alone.
        streamer.Construct();
        streamer.Request(3, 42, 1);
        Fill(streamer.cacheB, 0, 42, 3, 20);
        Fill(streamer.cacheA, 4, 42, 3, 10, missing);
        EXPECT_EQ(streamer.slotFlags[3], 0x41u) << "the bank is in, the data is not";
        EXPECT_FALSE(streamer.IsComplete(3));
        EXPECT_EQ(streamer.dataReady[3], 0u);
        VehicleAssets assets;
        // Get succeeds for a slot in range even when its assets are not in; readiness has to be
        // read from the view.
        ASSERT_TRUE(streamer.Get(3, assets));
        EXPECT_FALSE(assets.IsComplete());
        // Asking again for what is held gives no more.
        streamer.Request(3, 42, 1);
        EXPECT_FALSE(streamer.IsComplete(3));
        Empty(streamer.cacheA, 4);
        Empty(streamer.cacheB, 0);
    }
}

TEST_F(VehicleAssetStreamerTest, AnotherIdReleasesTheFirstAndALateLoadIsNotTaken)
{
    streamer.Request(1, 42, 2);
    // This entry for car slot 1 is what makes the next priority wait. With nothing held for the
    // car, a request's priority is stored at once, as the 2 was.
    streamer.cacheB.slotArray[2] = SlotStreamEntry{42, 0, 1, 1, 0}; // still loading
    streamer.Request(1, 43, 1);
    EXPECT_EQ(streamer.slotFlags[1], 1u);
    EXPECT_LT(streamer.cacheA.FindRequest(42, 1, 0), 0);
    EXPECT_GE(streamer.cacheA.FindRequest(43, 1, 0), 0);
    EXPECT_GE(streamer.cacheB.FindRequest(43, 1, 0), 0);
    // The load under way keeps its priority; the new one waits.
    EXPECT_EQ(streamer.cacheB.priority[1], 2);
    EXPECT_EQ(streamer.cacheB.pendingPriority[1], 1);

    // The first vehicle arrives after all: not what the car asks for now.
    Fill(streamer.cacheB, 2, 42, 1, 30);
    // The arriving id 42 does not match the requested 43, so the bank bit stays out and no handle
    // is passed on.
    EXPECT_EQ(streamer.slotFlags[1], 1u);
    EXPECT_TRUE(streamer.engineBank[1].IsNull());
    // Once it has gone the waiting priority names the next bundle.
    Empty(streamer.cacheB, 2);
    // Emptying the slot moves the 1 out of pendingPriority. With the old 2 still in place, vehicle
    // 43 would be given the local player's EN bundle.
    EXPECT_EQ(streamer.cacheB.priority[1], 1);
    EXPECT_EQ(streamer.cacheB.pendingPriority[1], -1);
    uint64_t resource = 0;
    EXPECT_EQ(BundleName(streamer.cacheB, 43, 1, resource), "VEHICLES\\VEH_43_ENCMP.bin");
}

TEST_F(VehicleAssetStreamerTest, ARequestForWhatIsStillHeldIsReadyAtOnce)
{
    streamer.Request(6, 42, 1);
    Fill(streamer.cacheA, 0, 42, 6, 10);
    Fill(streamer.cacheB, 0, 42, 6, 20);
    streamer.Release(6);
    // Released but not yet unloaded: asked for again before the cache lets it go.
    streamer.Request(6, 42, 1);
    // No Fill follows the second request: the caches kept the ids and handles of what they loaded
    // for car slot 6, so Request itself takes the flags from 2 to 0x75.
    EXPECT_EQ(streamer.slotFlags[6], 0x75u);
    EXPECT_EQ(streamer.vehicleData[6].offset, 10u);
    EXPECT_EQ(streamer.engineBank[6].offset, 20u);
}

TEST_F(VehicleAssetStreamerTest, BadSlotsAndResetLeaveNothingBehind)
{
    // Slots run from 0 to 7, so 8 and 9 are out of range and must leave the flags alone.
    streamer.Request(8, 42, 1);
    streamer.Release(9);
    for (uint16_t flags : streamer.slotFlags)
        EXPECT_EQ(flags, 2u);
    streamer.Request(0, 42, 2);
    Fill(streamer.cacheA, 0, 42, 0, 10);
    // Cache A is loaded and cache B still waiting here, so Reset has to clear a finished and an
    // unfinished request.
    streamer.Reset();
    EXPECT_EQ(streamer.dataReady[0], 0u);
    EXPECT_TRUE(streamer.vehicleData[0].IsNull());
    EXPECT_EQ(streamer.cacheA.loadedMask, 0u);
    EXPECT_EQ(streamer.cacheA.requestedMask, 0u);
    EXPECT_EQ(streamer.cacheB.priority[0], -1);
}

TEST(RaceCarAssetLinksTest, TheLinksReachOneStreamerThatStartsAfreshOnInstall)
{
    RaceCarLinks links;
    InstallRaceCarLinks(links, nullptr);
    ASSERT_NE(links.requestVehicleAssets, nullptr);
    links.requestVehicleAssets(4, 42, 2);
    VehicleAssets assets;
    ASSERT_TRUE(links.getVehicleAssets(4, assets));
    EXPECT_EQ(assets.slotFlags, 1u);
    EXPECT_EQ(assets.requestedId, 42u);
    EXPECT_EQ(GetRaceCarAssetStreamer().cacheB.priority[4], 2);
    EXPECT_FALSE(links.getVehicleAssets(8, assets));
    links.releaseVehicleAssets(4);
    ASSERT_TRUE(links.getVehicleAssets(4, assets));
    EXPECT_EQ(assets.slotFlags, 2u);

    links.requestVehicleAssets(4, 43, 1);
    // Slot 4 is not released first, so the install itself has to drop the request for 43.
    InstallRaceCarLinks(links, nullptr);
    ASSERT_TRUE(links.getVehicleAssets(4, assets));
    EXPECT_EQ(assets.slotFlags, 2u) << "installed again: nothing requested";
}

namespace
{
// The loader's manager, never run: the test answers the caches' requests itself.
class AssetLoaderRig
{
public:
    AssetLoaderRig() { EXPECT_TRUE(rig.Start()); }
    loader_test::ManagerRig rig;
};

// The bundle names of a cache's submitted batch.
std::vector<std::string> BatchNames(const VehicleAssetCache& cache)
{
    std::vector<std::string> names;
    // The whole list is walked, so comparing the result with a one-element vector also proves that
    // no second bundle was submitted.
    for (const BundleLoadEntry* e = cache.loadRequest.loadList.head; e != nullptr; e = e->next)
        names.push_back(e->name);
    return names;
}

// The batch in flight has arrived: each resource of the primary record gets a handle.
void AnswerBatch(VehicleAssetCache& cache, uint32_t firstOffset)
{
    // The batch holds one bundle, so completion 0 is the one to fill. Cache B gets three handles
    // as well, though it asks for one resource.
    cache.loadRequest.state = BundleResourceRequest::StateComplete;
    cache.completion[0].status = LoadStatusDone;
    for (uint32_t i = 0; i < 3; ++i)
    {
        cache.completion[0].handles[i].entry = &g_bundleEntries[i];
        cache.completion[0].handles[i].offset = firstOffset + i;
    }
}
} // namespace

TEST(VehicleAssetStreamerLoadTest, TheCachesLoadTheNamedBundlesAndTheCarBecomesComplete)
{
    // Declared before the streamer so that the loader is up when the caches submit and is
    // destroyed after them.
    AssetLoaderRig rig;
    VehicleAssetStreamer streamer;
    streamer.Construct();
    streamer.Request(2, 42, 2);
    streamer.Update(); // both caches choose the car's request
    streamer.Update(); // and submit it
    ASSERT_EQ(BatchNames(streamer.cacheA), std::vector<std::string>{"VEHICLES\\VEH_42_MS.bin"});
    ASSERT_EQ(BatchNames(streamer.cacheB), std::vector<std::string>{"VEHICLES\\VEH_42_EN.bin"});

    const BundleLoadEntry* bundle = streamer.cacheA.loadRequest.loadList.head;
    ASSERT_EQ(bundle->tableCount, 3u);
    EXPECT_EQ(bundle->table[0], 5u);
    EXPECT_EQ(bundle->table[1], 4u);
    EXPECT_EQ(bundle->table[2], 4u);
    const ResourceAcquireEntry* main = streamer.cacheA.loadRequest.acquireList.head;
    ASSERT_NE(main, nullptr);
    // The high word of 42 is 0, so the acquired ids show the bare type tags, in the same order as
    // the categories 5, 4, 4.
    EXPECT_EQ(main->idLow, 42u);
    EXPECT_EQ(main->idHigh, 0x01000001u);
    EXPECT_EQ(main->table, 5u);
    ASSERT_NE(main->next, nullptr);
    EXPECT_EQ(main->next->idHigh, 0x01000000u);
    EXPECT_EQ(main->next->table, 4u);
    ASSERT_NE(main->next->next, nullptr);
    EXPECT_EQ(main->next->next->idHigh, 0x01000002u);
    const ResourceAcquireEntry* bank = streamer.cacheB.loadRequest.acquireList.head;
    ASSERT_NE(bank, nullptr);
    EXPECT_EQ(bank->idLow, uint32_t(NameHash64("42_VEHICLESOUND")));
    EXPECT_EQ(bank->idHigh, 0u);
    EXPECT_EQ(bank->table, 8u);
    EXPECT_EQ(streamer.cacheB.loadRequest.loadList.head->table[0], 8u);

    AnswerBatch(streamer.cacheA, 10);
    AnswerBatch(streamer.cacheB, 20);
    // This Update finds the answered batches and reports them through OnLoaded to the streamer,
    // which files the handles under car slot 2.
    streamer.Update();
    EXPECT_TRUE(streamer.IsComplete(2)) << "car 2's loads are reported to the streamer";
    EXPECT_EQ(streamer.vehicleData[2].offset, 10u);
    EXPECT_EQ(streamer.vehicleDataC[2].offset, 12u);
    EXPECT_EQ(streamer.engineBank[2].offset, 20u);
}
