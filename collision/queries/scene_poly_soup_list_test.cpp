#include "collision/queries/scene_poly_soup_list.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "resource/loader/loader_test_support.h"
#include "resource/poly_soup_list_resource_type.h"
#include "resource/poly_soup_test_support.h"
#include "collision/volumes/scene_commands.h"

using namespace PolySoupTest;

namespace
{
Vector4 V(float x, float y, float z, float w = 0.0f)
{
    return Vector4{x, y, z, w};
}

void SetWordAt(std::vector<uint8_t>& bytes, size_t at, uint32_t w)
{
    std::memcpy(bytes.data() + at, &w, 4);
}

// Arena memory an ordinary allocation can give: the index holds 8-byte pointers.
class Arena
{
public:
    explicit Arena(uint32_t bytes) : m_memory(std::aligned_alloc(16, (bytes + 15) & ~15u))
    {
        arena.Init(m_memory, bytes);
    }
    ~Arena() { std::free(m_memory); }
    LinearArena arena;

private:
    void* m_memory;
};

// Fixed-up lists in low memory behind handles, and an index over them.
class ScenePolySoupListTest : public testing::Test
{
protected:
    void AddList(const std::vector<Soup>& soups)
    {
        const std::vector<uint8_t> image = BuildList(soups);
        uint8_t* at = images.Place(image);
        PolySoupListResourceType type;
        type.ResolvePointersWithin(ResourceDeltas{int32_t(Address(at)), 0, 0, 0}, at, uint32_t(image.size()));
        ASSERT_TRUE(type.FixUpWithin(at, uint32_t(image.size())));
        handles.push_back(images.Handle(images.Count() - 1));
    }
    void AddStandardLists()
    {
        AddList(FirstListSoups());
        AddList(SecondListSoups());
    }
    bool Build(int32_t levels, int32_t capacity = 2048)
    {
        index.SetHandles(handles.data(), int32_t(handles.size()));
        memory.arena.Reset();
        return index.Build(memory.arena, levels, capacity);
    }
    std::vector<uint16_t> Result() const
    {
        return std::vector<uint16_t>(index.result, index.result + index.resultCount);
    }
    const ScenePolySoupNode& Leaf(uint32_t i) const { return index.levelNodes[index.levelCount - 1][i]; }
    std::vector<uint16_t> Items(const ScenePolySoupNode& n) const
    {
        return std::vector<uint16_t>(n.items, n.items + n.itemCount);
    }

    LowImages images;
    std::vector<DovResource::THandle> handles;
    Arena memory{1u << 20};
    ScenePolySoupList index;
};

void ExpectVector(const Vector4& v, float x, float y, float z, const char* what)
{
    EXPECT_EQ(v.x, x) << what;
    EXPECT_EQ(v.y, y) << what;
    EXPECT_EQ(v.z, z) << what;
}

TEST_F(ScenePolySoupListTest, WithTheLoaderRunningOnlyTheListsItHoldsFixedUpAreIndexed)
{
    AddStandardLists();
    const std::vector<DovResource::THandle> both = handles;
    handles = {both[0]};
    ASSERT_TRUE(Build(3));
    const int32_t firstCount = index.entryCount;
    ASSERT_GT(firstCount, 0);
    handles = both;
    EXPECT_TRUE(PolySoupListPassedLoad(handles[1])) << "no loader: a handle with data passes";
    EXPECT_FALSE(PolySoupListPassedLoad(DovResource::THandle())) << "no data";

    // With the loader running, the first list becomes an entry of one of its tables (its data the
    // placed list); the second names an entry of no table.
    loader_test::ManagerRig rig;
    ASSERT_TRUE(rig.Start());
    ResourceTable* table = rig.AddTable(loader_test::SmallTable(7, 4, 1u << 16));
    ASSERT_NE(table, nullptr);
    const uint32_t slot = rig.AddFixedUp(*table, ResourceId{0x51, 0}, 64);
    ASSERT_NE(slot, ResourceTable::NotFound);
    ResourceEntry& entry = table->GetEntry(slot);
    const ResourceEntry kept = entry;
    entry.data[MAIN] = handles[0].entry->data[MAIN];
    entry.size[MAIN] = handles[0].entry->size[MAIN];
    handles[0].entry = &entry;

    EXPECT_TRUE(PolySoupListPassedLoad(handles[0]));
    EXPECT_FALSE(PolySoupListPassedLoad(handles[1])) << "an entry of no table is no loaded list";
    ASSERT_TRUE(Build(3));
    EXPECT_EQ(index.entryCount, firstCount) << "the second list is passed over";

    // A list whose fix-up refused it stays merely loaded: passed over too.
    table->SetState(slot, ResourceStateLoaded);
    EXPECT_FALSE(PolySoupListPassedLoad(handles[0]));
    ASSERT_TRUE(Build(3));
    EXPECT_EQ(index.entryCount, 0);
    EXPECT_EQ(index.GatherBox(V(-1e6f, -1e6f, -1e6f), V(1e6f, 1e6f, 1e6f)), 0u);

    table->SetState(slot, ResourceStateFixedUp);
    entry.data[MAIN] = kept.data[MAIN];
    entry.size[MAIN] = kept.size[MAIN];
}

TEST_F(ScenePolySoupListTest, BuildTakesEveryListsSoupsWithTheirBoxesAndWords)
{
    AddStandardLists();
    ASSERT_TRUE(Build(3));
    EXPECT_EQ(index.levelCount, 3);
    EXPECT_EQ(index.entryCount, 5);
    EXPECT_EQ(index.gatherCapacity, 2048);
    const int32_t counts[3] = {1, 4, 16};
    for (int level = 0; level < 3; ++level)
        EXPECT_EQ(index.levelNodeCounts[level], counts[level]);

    // Soup i of a list: lane i mod 4 of block i / 4, as (x, y, z, z).
    const ScenePolySoupEntry& e1 = index.entries[1];
    EXPECT_EQ(e1.min.x, 40.0f);
    EXPECT_EQ(e1.min.y, -2.0f);
    EXPECT_EQ(e1.min.w, 0.0f);
    EXPECT_EQ(e1.max.z, 20.0f);
    EXPECT_EQ(e1.max.w, 20.0f);
    EXPECT_EQ(e1.soupWord, 12u);
    const auto* second = reinterpret_cast<const PolySoupList*>(images.Data(1));
    EXPECT_EQ(index.entries[4].soup, second->soups.Get()[1].Get());
    EXPECT_EQ(index.entries[4].soupWord, 22u);
    EXPECT_EQ(index.entries[3].max.w, 100.0f);

    // Node (j, k) is j N + k; its children (2j, 2k), (2j + 1, 2k), (2j, 2k + 1), (2j + 1, 2k + 1).
    EXPECT_EQ(Items(index.levelNodes[0][0]), (std::vector<uint16_t>{0, 2, 1, 3}));
    EXPECT_EQ(Items(index.levelNodes[1][2]), (std::vector<uint16_t>{8, 12, 9, 13}));
    EXPECT_EQ(Items(index.levelNodes[1][1]), (std::vector<uint16_t>{2, 6, 3, 7}));

    // Leaves from the centres over a 4 x 4 grid of 25-unit cells from (0, -2, 0).
    EXPECT_EQ(Items(Leaf(0)), std::vector<uint16_t>{0});
    EXPECT_EQ(Items(Leaf(8)), std::vector<uint16_t>{1});
    EXPECT_EQ(Items(Leaf(15)), std::vector<uint16_t>{2});
    EXPECT_EQ(Items(Leaf(3)), std::vector<uint16_t>{3});
    EXPECT_EQ(Items(Leaf(13)), std::vector<uint16_t>{4});

    // Refit: a leaf spans its cell centre and its entries; an empty leaf is its centre point.
    ExpectVector(Leaf(0).min, 0.0f, 0.0f, 0.0f, "leaf 0 min");
    ExpectVector(Leaf(0).max, 12.5f, 5.0f, 12.5f, "leaf 0 max");
    ExpectVector(Leaf(5).min, 37.5f, 3.0f, 37.5f, "empty leaf min");
    ExpectVector(Leaf(5).max, 37.5f, 3.0f, 37.5f, "empty leaf max");
    ExpectVector(index.levelNodes[0][0].min, 0.0f, -2.0f, 0.0f, "root min");
    ExpectVector(index.levelNodes[0][0].max, 100.0f, 8.0f, 100.0f, "root max");
}

TEST_F(ScenePolySoupListTest, LeafListsKeepAscendingEntryOrderAndEdgesAreClamped)
{
    // Three soups in one cell, then one whose centre lies on the union's upper x and z edges,
    // one with a centre on its lower edge.
    AddList({MakeSoup(1, 0, 1, V(1, 0, 1), V(2, 1, 2)), MakeSoup(2, 0, 1, V(100, 0, 100), V(100, 1, 100)),
             MakeSoup(3, 0, 1, V(0, 0, 0), V(3, 1, 3)), MakeSoup(4, 0, 1, V(2, 0, 2), V(4, 1, 4)),
             MakeSoup(5, 0, 1, V(0, 0, 98), V(0, 1, 99))});
    ASSERT_TRUE(Build(3));
    EXPECT_EQ(Items(Leaf(0)), (std::vector<uint16_t>{0, 2, 3}));
    EXPECT_EQ(Items(Leaf(15)), std::vector<uint16_t>{1}) << "the last row and column";
    EXPECT_EQ(Items(Leaf(3)), std::vector<uint16_t>{4});
}

TEST_F(ScenePolySoupListTest, NoExtentOnAnAxisPutsEveryEntryInItsFirstCell)
{
    AddList({MakeSoup(1, 0, 1, V(5, 0, 0), V(5, 1, 10)), MakeSoup(2, 0, 1, V(5, 0, 20), V(5, 1, 30))});
    ASSERT_TRUE(Build(3));
    EXPECT_EQ(Items(Leaf(0)), std::vector<uint16_t>{0});
    EXPECT_EQ(Items(Leaf(3)), std::vector<uint16_t>{1});

    handles.clear();
    AddList({MakeSoup(1, 0, 1, V(5, 0, 7), V(5, 1, 7)), MakeSoup(2, 0, 1, V(5, 2, 7), V(5, 3, 7))});
    ASSERT_TRUE(Build(3));
    EXPECT_EQ(Items(Leaf(0)), (std::vector<uint16_t>{0, 1}));
    EXPECT_EQ(index.GatherBox(V(5, 0, 7), V(5, 0, 7)), 2u);
}

TEST_F(ScenePolySoupListTest, BoxGathersAreInclusiveAndReturnWholeLeaves)
{
    AddStandardLists();
    ASSERT_TRUE(Build(3));
    // Touching leaf 0 only at its face x = 12.5.
    EXPECT_EQ(index.GatherBox(V(12.5f, 0, 0), V(13, 1, 1)), 1u);
    EXPECT_EQ(Result(), std::vector<uint16_t>{0});
    EXPECT_EQ(index.GatherBox(V(12.5001f, 0, 0), V(13, 1, 1)), 0u);
    // An empty leaf's centre point meets the leaf, which gives nothing.
    EXPECT_EQ(index.GatherBox(V(37, 2, 37), V(38, 4, 38)), 0u);
    // A box over the whole world: every entry, leaf by leaf in visiting order.
    EXPECT_EQ(index.GatherBox(V(-1, -10, -1), V(101, 10, 101)), 5u);
    EXPECT_EQ(Result(), (std::vector<uint16_t>{0, 1, 4, 3, 2}));
    // The leaf's box is tested, not the entry's: a corner of leaf 8 beyond soup 1's own box.
    EXPECT_EQ(index.GatherBox(V(61, 3, 12), V(62, 3, 12)), 1u);
    EXPECT_EQ(Result(), std::vector<uint16_t>{1});
}

TEST_F(ScenePolySoupListTest, SegmentGathersFindCrossingsAndEndpoints)
{
    AddStandardLists();
    ASSERT_TRUE(Build(3));
    // Straight along z: x has no direction, so only z faces can be crossed.
    EXPECT_EQ(index.GatherSegment(V(5, 2, -10), V(5, 2, 110)), 2u);
    EXPECT_EQ(Result(), (std::vector<uint16_t>{0, 3}));
    // No direction at all: only the endpoint test, inside soup 2's leaf.
    EXPECT_EQ(index.GatherSegment(V(95, 4, 95), V(95, 4, 95)), 1u);
    EXPECT_EQ(Result(), std::vector<uint16_t>{2});
    // A diagonal from outside through leaf 8 and leaf 13 (and no other leaf's box).
    EXPECT_EQ(index.GatherSegment(V(50, 0, -5), V(75, 0, 35)), 2u);
    EXPECT_EQ(Result(), (std::vector<uint16_t>{1, 4}));
    // Passing above every box.
    EXPECT_EQ(index.GatherSegment(V(-10, 9, -10), V(110, 9, 110)), 0u);
}

TEST_F(ScenePolySoupListTest, JobSafeGathersUseTheirOwnBuffersAndLeaveTheIndexAlone)
{
    AddStandardLists();
    ASSERT_TRUE(Build(3));
    ASSERT_EQ(index.GatherBox(V(12.5f, 0, 0), V(13, 1, 1)), 1u);
    uint16_t* before = index.result;

    std::vector<uint16_t> a(2048), b(2048);
    const ScenePolySoupGatherBuffers buffers{a.data(), b.data(), 2048};
    uint16_t* list = nullptr;
    uint16_t count = 0;
    ScenePolySoupGatherScratch scratch{};
    EXPECT_EQ(index.GatherSegmentInto(V(5, 2, -10), V(5, 2, 110), buffers, &list, &count, &scratch), 2u);
    ASSERT_EQ(count, 2u);
    EXPECT_TRUE(list == a.data() || list == b.data());
    EXPECT_EQ(list[0], 0u);
    EXPECT_EQ(list[1], 3u);
    EXPECT_EQ(scratch.nodes, index.levelNodes[2]);
    EXPECT_EQ(scratch.nodeCount, 16);
    EXPECT_EQ(index.GatherBoxInto(V(-1, -10, -1), V(101, 10, 101), buffers, &list, &count, nullptr), 5u);
    EXPECT_EQ(std::vector<uint16_t>(list, list + count), (std::vector<uint16_t>{0, 1, 4, 3, 2}));
    EXPECT_EQ(index.result, before);
    EXPECT_EQ(Result(), std::vector<uint16_t>{0}) << "the object's own result is untouched";

    // Buffers too small for the walk keep what fits at each level: root's children 0, 2, 1, then
    // node 0's leaves 0, 4, 1, which hold entry 0 alone.
    const ScenePolySoupGatherBuffers small{a.data(), b.data(), 3};
    EXPECT_EQ(index.GatherBoxInto(V(-1, -10, -1), V(101, 10, 101), small, &list, &count, nullptr), 1u);
    EXPECT_EQ(list[0], 0u);
}

TEST_F(ScenePolySoupListTest, UnbuiltGathersGiveNothing)
{
    uint16_t previous[2] = {7, 8};
    index.result = previous;
    index.resultCount = 2;
    EXPECT_EQ(index.GatherBox(V(-1e9f, -1e9f, -1e9f), V(1e9f, 1e9f, 1e9f)), 0u);
    EXPECT_EQ(index.GatherSegment(V(0, 0, 0), V(1, 1, 1)), 0u);
    EXPECT_EQ(index.result, previous);
    EXPECT_EQ(index.resultCount, 2);

    std::vector<uint16_t> a(16), b(16);
    uint16_t* list = a.data();
    uint16_t count = 9;
    EXPECT_EQ(index.GatherBoxInto(V(0, 0, 0), V(1, 1, 1), {a.data(), b.data(), 16}, &list, &count, nullptr),
              0u);
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(count, 0u);
    list = a.data();
    count = 9;
    EXPECT_EQ(
        index.GatherSegmentInto(V(0, 0, 0), V(1, 1, 1), {a.data(), b.data(), 16}, &list, &count, nullptr),
        0u);
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(count, 0u);
}

TEST_F(ScenePolySoupListTest, BuildsBeyondTheLimitsAreRefusedAndLeaveTheIndexUnbuilt)
{
    AddStandardLists();
    struct Case
    {
        const char* what;
        int32_t levels;
        int32_t capacity;
    };
    const Case cases[] = {
        {"no levels", 0, 2048},
        {"nine levels", 9, 65535},
        {"more entries than the capacity", 1, 4},
        {"a deepest frontier of 16 in 8", 3, 8},
        {"no capacity", 1, 0},
        {"a capacity past 16 bits", 1, 65536},
    };
    for (const Case& c : cases)
    {
        ASSERT_TRUE(Build(3));
        EXPECT_FALSE(Build(c.levels, c.capacity)) << c.what;
        EXPECT_FALSE(index.IsBuilt()) << c.what;
        EXPECT_EQ(index.entries, nullptr) << c.what;
        EXPECT_EQ(index.GatherBox(V(-1, -10, -1), V(101, 10, 101)), 0u) << c.what;
    }
    // The limits themselves are fine: 8 levels, a frontier of 4^7.
    Arena large(8u << 20);
    index.SetHandles(handles.data(), int32_t(handles.size()));
    ASSERT_TRUE(index.Build(large.arena, 8, 16384));
    EXPECT_EQ(index.GatherBox(V(-1, -10, -1), V(101, 10, 101)), 5u);

    // More soups than 16-bit entry indexes: refused before any soup is read.
    std::vector<uint8_t> huge = BuildList({});
    SetWordAt(huge, 40, 65536);
    images.Place(huge);
    handles.push_back(images.Handle(images.Count() - 1));
    EXPECT_FALSE(Build(1, 65535));

    // An arena too small for the nodes.
    handles.pop_back();
    Arena tiny(1024);
    index.SetHandles(handles.data(), int32_t(handles.size()));
    EXPECT_FALSE(index.Build(tiny.arena, 3, 2048));
    EXPECT_FALSE(index.IsBuilt());
}
} // namespace

namespace
{
VX::Scene::SoupAddition Record(const DovResource::THandle& handle, uint8_t rebuild)
{
    VX::Scene::SoupAddition r{};
    r.soup = handle;
    r.word = 0xDEADBEEF; // not read
    r.rebuild = rebuild;
    return r;
}

// The scene's side over an arena as the scene module hands it over.
class ScenePolySoupAdapterTest : public ScenePolySoupListTest
{
protected:
    void SetUp() override
    {
        AddStandardLists();
        given.arena.SetAlignment(4);
        ASSERT_TRUE(index.Prepare(&given.arena, 512));
    }
    Arena given{1u << 19};
};

TEST_F(ScenePolySoupAdapterTest, PrepareCarvesNullHandlesAndGivesTheRestToTheWorkArena)
{
    EXPECT_EQ(index.handleCapacity, 512);
    EXPECT_EQ(index.handleCount, 0);
    EXPECT_EQ(index.lists, index.handles);
    EXPECT_EQ(index.listCount, 0);
    for (int32_t i = 0; i < 512; ++i)
        ASSERT_TRUE(index.handles[i].IsNull() && index.handles[i].offset == 0) << i;
    EXPECT_EQ(given.arena.GetFreeSize(), 0u);
    EXPECT_EQ(index.workArena.GetCapacity(), (1u << 19) - 512 * 8);
    EXPECT_EQ(index.workArena.GetAlignment(), 16u);
    EXPECT_FALSE(index.IsBuilt());
    EXPECT_TRUE(index.Update());
}

TEST_F(ScenePolySoupAdapterTest, AddSoupsRebuildsOnlyWhenARecordAsks)
{
    const VX::Scene::SoupAddition first[1] = {Record(handles[0], 0)};
    index.AddSoups(first, 1);
    EXPECT_EQ(index.handleCount, 1);
    EXPECT_EQ(index.listCount, 1);
    EXPECT_FALSE(index.IsBuilt());

    const VX::Scene::SoupAddition second[1] = {Record(handles[1], 1)};
    index.AddSoups(second, 1);
    ASSERT_TRUE(index.IsBuilt());
    EXPECT_EQ(index.levelCount, 6);
    EXPECT_EQ(index.gatherCapacity, 2048);
    EXPECT_EQ(index.entryCount, 5);
    EXPECT_EQ(index.levelNodeCounts[5], 1024);

    // A list added without a rebuild leaves the build, and its gathers, as they were.
    const VX::Scene::SoupAddition third[1] = {Record(handles[0], 0)};
    index.AddSoups(third, 1);
    EXPECT_EQ(index.handleCount, 3);
    EXPECT_EQ(index.entryCount, 5);
    EXPECT_EQ(index.GatherBox(V(-1, -10, -1), V(101, 10, 101)), 5u);
    index.AddSoups(nullptr, 0);
    EXPECT_EQ(index.handleCount, 3);

    index.Rebuild();
    EXPECT_EQ(index.entryCount, 8);
    EXPECT_EQ(index.GatherBox(V(-1, -10, -1), V(101, 10, 101)), 8u);
}

TEST_F(ScenePolySoupAdapterTest, ClearSoupsDropsEverythingForAnyRecordAndNothingForNone)
{
    const VX::Scene::SoupAddition both[2] = {Record(handles[0], 0), Record(handles[1], 1)};
    index.AddSoups(both, 2);
    ASSERT_TRUE(index.IsBuilt());
    index.ClearSoups(nullptr, 0);
    EXPECT_TRUE(index.IsBuilt());
    EXPECT_EQ(index.handleCount, 2);
    EXPECT_EQ(index.GatherBox(V(-1, -10, -1), V(101, 10, 101)), 5u);

    const uint32_t records[1] = {12345}; // not read
    index.ClearSoups(records, 1);
    EXPECT_FALSE(index.IsBuilt());
    EXPECT_EQ(index.handleCount, 0);
    EXPECT_EQ(index.listCount, 0);
    EXPECT_TRUE(index.handles[0].IsNull());
    EXPECT_TRUE(index.handles[1].IsNull());
    EXPECT_EQ(index.lists, index.handles);
    EXPECT_EQ(index.GatherBox(V(-1, -10, -1), V(101, 10, 101)), 0u);
    EXPECT_EQ(index.workArena.GetUsedSize(), 0u);
}

TEST_F(ScenePolySoupAdapterTest, RecordsBeyondTheHandleSlotsAreLeftOut)
{
    ScenePolySoupList small;
    Arena memory(1u << 18);
    small.Prepare(&memory.arena, 2);
    const VX::Scene::SoupAddition records[3] = {Record(handles[0], 0), Record(handles[1], 0),
                                                Record(handles[0], 1)};
    small.AddSoups(records, 3);
    EXPECT_EQ(small.handleCount, 2);
    EXPECT_EQ(small.listCount, 2);
    ASSERT_TRUE(small.IsBuilt()) << "the third record's rebuild still counts";
    EXPECT_EQ(small.entryCount, 5);
}

TEST_F(ScenePolySoupAdapterTest, AWorkBlockThatCannotBeTakenLeavesBuildsFailingCleanly)
{
    // 1000 - 16 bytes of handles leaves 984 free, which is raised to 992 and does not fit.
    ScenePolySoupList starved;
    Arena memory(1000);
    EXPECT_TRUE(starved.Prepare(&memory.arena, 2));
    EXPECT_EQ(starved.handleCapacity, 2);
    EXPECT_EQ(starved.workArena.GetCapacity(), 0u);
    const VX::Scene::SoupAddition records[1] = {Record(handles[0], 1)};
    starved.AddSoups(records, 1);
    EXPECT_EQ(starved.handleCount, 1);
    EXPECT_FALSE(starved.IsBuilt());
    EXPECT_EQ(starved.GatherBox(V(-1, -10, -1), V(101, 10, 101)), 0u);

    // No arena at all: no handle slots either, and still true.
    ScenePolySoupList bare;
    EXPECT_TRUE(bare.Prepare(nullptr, 512));
    EXPECT_EQ(bare.handleCapacity, 0);
    bare.AddSoups(records, 1);
    EXPECT_EQ(bare.handleCount, 0);
    EXPECT_FALSE(bare.IsBuilt());
}

TEST_F(ScenePolySoupAdapterTest, PreparedAgainAfterAShutdownItKeepsItsMemoryAndDropsItsLists)
{
    const VX::Scene::SoupAddition records[1] = {Record(handles[0], 1)};
    index.AddSoups(records, 1);
    DovResource::THandle* slots = index.handles;
    void* work = index.workArena.GetBegin();
    EXPECT_TRUE(index.Shutdown());
    EXPECT_TRUE(index.Prepare(&given.arena, 512));
    EXPECT_EQ(index.handles, slots);
    EXPECT_EQ(index.workArena.GetBegin(), work);
    EXPECT_EQ(index.handleCount, 0);
    EXPECT_TRUE(index.handles[0].IsNull());
    EXPECT_FALSE(index.IsBuilt());

    // Released, it forgets the memory, which is its owner's again.
    index.Release();
    EXPECT_EQ(index.handles, nullptr);
    EXPECT_EQ(index.handleCapacity, 0);
    EXPECT_EQ(index.workArena.GetCapacity(), 0u);
}
} // namespace
