/*
 * Checks the job tables, the part ranges, the packet sort and both job bodies against fixed
 * expectations. The table tests read the constant arrays directly and need no memory, while the
 * job tests carve packet lists out of a block of low memory that stands for one frame's
 * allocation. CollateJobTest pushes hand-made entries whose packet words are running numbers, so a
 * joined list shows the place each entry came from. ObjectToMeshPacketTest instead converts
 * packets written through a drawing context and looks at which intermediate lists received
 * entries. Both fixtures initialize their lists with the frame memory before a job runs.
 */
#include "graphics/collate_jobs.h"

#include "core/jobs/job_scratch_buffers.h"
#include "platform/virtual_memory.h"
#include "render/packets/object_packet_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <vector>

namespace collate_jobs_test
{
constexpr uint32_t N = kNoJob;

// Compares chosen rows rather than whole tables. The rules that hold across all rows, such as one
// launch per job, are checked by the next test.
TEST(CollateTablesTest, RowsAsTabled)
{
    const struct
    {
        uint32_t job, list, parts, part;
    } meshRows[] = {{0, 12, 4, 0}, {3, 12, 4, 3},  {4, 13, 1, 0},  {7, 16, 1, 0},
                    {8, 0, 1, 0},  {19, 11, 1, 0}, {20, 17, 1, 0}, {23, 20, 1, 0}};
    for (const auto& r : meshRows)
    {
        EXPECT_EQ(ObjectToMeshJobTable[r.job].sourceList, r.list) << r.job;
        EXPECT_EQ(ObjectToMeshJobTable[r.job].parts, r.parts) << r.job;
        EXPECT_EQ(ObjectToMeshJobTable[r.job].part, r.part) << r.job;
    }

    // Source numbers left out of a row here become zero, and only the first `count` of them are
    // compared. Entry 18, for example, must join lists 44 to 47 in that order into list 48, with
    // ObjectToMesh job 0 as its first feeder.
    const struct
    {
        uint32_t entry, target, count;
        uint32_t sources[4];
        uint32_t firstFeeder;
    } collateRows[] = {
        {0, 0, 1, {0}, 8},
        {11, 11, 1, {11}, 19},
        {12, 12, 1, {12}, 14},
        {17, 17, 1, {17}, 19},
        {18, 48, 4, {44, 45, 46, 47}, 0},
        {19, 28, 4, {24, 25, 26, 27}, 0},
        {20, 33, 4, {29, 30, 31, 32}, 0},
        {21, 38, 4, {34, 35, 36, 37}, 0},
        {22, 43, 4, {39, 40, 41, 42}, 0},
        {23, 55, 1, {55}, 7},
        {24, 51, 1, {51}, 5},
        {27, 54, 1, {54}, 6},
        {28, 49, 1, {49}, 4},
        {29, 50, 1, {50}, 4},
        {30, 56, 1, {56}, 21},
        {33, 60, 1, {60}, 20},
        {35, 62, 1, {62}, 22},
        {37, 65, 1, {65}, 23},
    };
    for (const auto& r : collateRows)
    {
        const CollateAndSortEntry& e = CollateAndSortJobTable[r.entry];
        EXPECT_EQ(e.target, r.target) << r.entry;
        ASSERT_EQ(e.sourceCount, r.count) << r.entry;
        for (uint32_t i = 0; i < r.count; ++i)
            EXPECT_EQ(e.sources[i], r.sources[i]) << r.entry;
        EXPECT_EQ(e.feeders[0], r.firstFeeder) << r.entry;
    }

    const struct
    {
        uint32_t group;
        std::vector<uint32_t> mesh, collate;
        uint32_t priority;
    } groups[] = {
        {0, {0, 1, 2, 3}, {18, 19, 20, 21, 22}, 128},
        {1, {4}, {28, 29}, 255},
        {4, {7}, {23}, 255},
        {5, {8}, {0}, 255},
        {9, {12}, {4}, 255},
        {10, {13}, {5}, 0},
        {11, {14}, {6, 12}, 128},
        {16, {19}, {11, 17}, 128},
        {17, {20}, {32, 33}, 255},
        {18, {21}, {30, 31}, 255},
        {20, {23}, {36, 37}, 255},
    };
    for (const auto& g : groups)
    {
        const RenderJobGroup& row = RenderGroupTable[g.group];
        // The vectors are built from the row's own counts, so a wrong count fails as well as a
        // wrong job number.
        EXPECT_EQ(std::vector<uint32_t>(row.objectToMesh, row.objectToMesh + row.objectToMeshCount), g.mesh)
            << g.group;
        EXPECT_EQ(std::vector<uint32_t>(row.collateAndSort, row.collateAndSort + row.collateAndSortCount),
                  g.collate)
            << g.group;
        EXPECT_EQ(row.priority, g.priority) << g.group;
    }
    EXPECT_EQ(RenderGroupTable[21].objectToMesh[0], N);
    EXPECT_EQ(RenderGroupTable[22].collateAndSort[4], N);
}

// Walks the groups as a launch would, leaving out kNoJob. A merge can only wait for conversions
// launched in its own group, so a feeder from another group would let it read lists that are still
// being written.
TEST(CollateTablesTest, EveryJobIsLaunchedOnceAndFedByItsOwnGroup)
{
    // Multisets keep duplicates, so a job listed in two groups counts 2 and a forgotten one counts
    // 0; both fail the checks for exactly 1.
    std::multiset<uint32_t> mesh, collate, targets;
    for (const RenderJobGroup& g : RenderGroupTable)
    {
        // Collects the group's conversions before its merges are looked at, because each merge's
        // feeders are searched for in this set.
        std::set<uint32_t> groupMesh;
        for (uint32_t i = 0; i < g.objectToMeshCount; ++i)
            if (g.objectToMesh[i] != N)
            {
                mesh.insert(g.objectToMesh[i]);
                groupMesh.insert(g.objectToMesh[i]);
            }
        for (uint32_t i = 0; i < g.collateAndSortCount; ++i)
        {
            const uint32_t j = g.collateAndSort[i];
            if (j == N)
                continue;
            collate.insert(j);
            targets.insert(CollateAndSortJobTable[j].target);
            // Goes through all four feeder places whatever the sourceCount is, so places without a
            // feeder have to hold kNoJob.
            for (uint32_t feeder : CollateAndSortJobTable[j].feeders)
            {
                if (feeder != N)
                {
                    EXPECT_TRUE(groupMesh.count(feeder)) << "entry " << j << " feeder " << feeder;
                }
            }
        }
    }
    for (uint32_t j = 0; j < kObjectToMeshJobs; ++j)
        EXPECT_EQ(mesh.count(j), 1u) << j;
    for (uint32_t j = 0; j < kCollateAndSortJobs; ++j)
        EXPECT_EQ(collate.count(j), 1u) << j;
    // One writer per render list.
    for (uint32_t t : targets)
        EXPECT_EQ(targets.count(t), 1u) << t;
}

// With 300 entries in 4 parts, c = 555 / 256 = 2 chunks. Part 0 runs from chunk 0 to 2 x 1 / 4 = 0
// and is empty, part 1 gets chunk 0, part 2 runs from chunk 1 to chunk 1 and is empty, and part 3
// gets [256, 512) cut to 300. Empty parts are therefore normal for short lists, and the parts
// still cover each entry once.
TEST(CollateTablesTest, PartRangesAreWholeChunksCutToTheCount)
{
    const struct
    {
        uint32_t count, parts;
        EntryRange ranges[4];
    } cases[] = {
        {300, 4, {{0, 0}, {0, 256}, {256, 256}, {256, 300}}},
        {1000, 4, {{0, 256}, {256, 512}, {512, 768}, {768, 1000}}},
        {0, 4, {{0, 0}, {0, 0}, {0, 0}, {0, 0}}},
        {5000, 1, {{0, 5000}}},
    };
    for (const auto& c : cases)
        for (uint32_t p = 0; p < c.parts; ++p)
        {
            const EntryRange r = ObjectListPartRange(c.count, p, c.parts);
            EXPECT_EQ(r.first, c.ranges[p].first) << c.count << " part " << p;
            EXPECT_EQ(r.end, c.ranges[p].end) << c.count << " part " << p;
        }
}

// Builds n entries whose packet word is their index, which gives every entry an identity that
// survives sorting. The fixed seed makes a failure repeatable. `distinct` of 0 draws keys from the
// whole range; otherwise there are at most `distinct` different keys.
std::vector<RenderPacketEntry> RandomEntries(uint32_t n, uint32_t distinct, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::vector<RenderPacketEntry> v(n);
    for (uint32_t i = 0; i < n; ++i)
    {
        const uint32_t k = distinct != 0 ? uint32_t(rng()) % distinct : uint32_t(rng());
        // High words above 2^31 must sort after the small ones.
        v[i] = RenderPacketEntry{uint32_t(rng()), k & 1 ? 0x80000000u | k : k, i, 0};
        // A random low word would make nearly every 64-bit key different again. Tying it to k
        // makes entries with the same k truly equal: with distinct = 3 the only keys are those for
        // k = 0, 1 and 2, shared by all entries.
        if (distinct != 0)
            v[i].keyLow = k;
    }
    return v;
}

// Two things are checked for each input: neighbours are in order, and the set of packet words is
// unchanged. The order of equal keys is left open, so the test doesn't compare against one
// expected sequence.
TEST(SortPacketEntriesTest, SortsAscendingByTheUnsignedKeyAndKeepsEveryEntry)
{
    std::vector<std::vector<RenderPacketEntry>> inputs;
    // The sizes sit on both sides of the sort's limits: 32 and 33 around the switch to insertion
    // sort, 40 and 41 around the change from a median of three to one of nine. Sizes 0 and 1 check
    // that there is nothing to do.
    for (uint32_t n : {0u, 1u, 2u, 31u, 32u, 33u, 40u, 41u, 300u, 5000u})
        inputs.push_back(RandomEntries(n, 0, n));
    inputs.push_back(RandomEntries(3000, 3, 7)); // many equal keys
    std::vector<RenderPacketEntry> sorted = RandomEntries(2000, 0, 9), reversed, pipe;
    std::sort(sorted.begin(), sorted.end(), [](auto& a, auto& b) { return a.Key() < b.Key(); });
    reversed.assign(sorted.rbegin(), sorted.rend());
    // Keys climb from 0 to 999 and then fall from 1000 to 1, so most keys occur twice and the
    // largest lies in the middle. Such a shape can lead a median-based partition to uneven splits.
    for (uint32_t i = 0; i < 2000; ++i)
        pipe.push_back(RenderPacketEntry{0, i < 1000 ? i : 2000 - i, i, 0});
    inputs.push_back(sorted);
    inputs.push_back(reversed);
    inputs.push_back(pipe);
    for (auto& v : inputs)
    {
        SCOPED_TRACE(v.size());
        // The packet words are noted before the sort, since it reorders the entries in place.
        std::vector<uint32_t> packets;
        for (const auto& e : v)
            packets.push_back(e.packet);
        SortPacketEntries(v.data(), uint32_t(v.size()));
        for (size_t i = 1; i < v.size(); ++i)
            ASSERT_LE(v[i - 1].Key(), v[i].Key()) << i;
        std::vector<uint32_t> after;
        for (const auto& e : v)
            after.push_back(e.packet);
        // Sorting both lists of packet words takes the order out of the comparison. An entry that
        // was lost or written twice still shows, because the words were unique at the start.
        std::sort(packets.begin(), packets.end());
        std::sort(after.begin(), after.end());
        EXPECT_EQ(after, packets);
    }
    // High word first: a small high word with a large low word comes before high word 1.
    RenderPacketEntry two[2] = {{0, 1, 0, 0}, {0xFFFFFFFFu, 0, 1, 0}};
    SortPacketEntries(two, 2);
    EXPECT_EQ(two[0].packet, 1u);
}

// Provides one small frame memory and a full set of intermediate lists, so a merge can be run
// directly without a job manager or a renderer.
class CollateJobTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // FrameMemory takes its base as a 32-bit address, so the block has to lie in low memory;
        // an address above 4 GB would be cut by the cast in the next lines.
        region = static_cast<uint8_t*>(platform::AllocateLow(kBytes));
        ASSERT_NE(region, nullptr);
        counter = reinterpret_cast<uint32_t*>(region);
        // The first 4096 bytes are kept apart for the counter, and the packet memory starts behind
        // them. The limit is the remaining size divided by 16.
        memory = FrameMemory{uint32_t(uintptr_t(region + 4096)), counter, (kBytes - 4096) / 16, 0};
        for (RenderPacketBuffer& b : lists)
            b.Initialize(memory);
    }
    void TearDown() override { platform::Release(region, kBytes); }

    // Entries with the given high keys pushed into list i, in order; their packet words count on.
    void Fill(uint32_t i, std::initializer_list<uint32_t> keys)
    {
        for (uint32_t k : keys)
            lists[i].Push(0, k, next++, 16);
        lists[i].FinishBlock();
    }
    // Keys fall while packet words rise: n = 70 with keyBase 100 gives keys 170 down to 101.
    // Sorting must therefore turn the whole run around, which makes an unsorted result easy to
    // tell from a sorted one.
    void FillMany(uint32_t i, uint32_t n, uint32_t keyBase)
    {
        for (uint32_t k = 0; k < n; ++k)
            lists[i].Push(0, keyBase + (n - k), next++, 16);
        lists[i].FinishBlock();
    }
    // Reads a merged list, whose entries lie in one array. An array of 0 means that no array was
    // made and gives an empty result.
    std::vector<uint32_t> Packets(const RenderPacketBuffer& list) const
    {
        std::vector<uint32_t> out;
        if (list.array == 0)
            return out;
        for (uint32_t i = 0; i < list.entryCount; ++i)
            out.push_back(PacketBlockEntries(list.array)[i].packet);
        return out;
    }
    // Points at the fixture's lists instead of copying them, so they must stay in place until the
    // merge has run. At most four source numbers fit.
    CollateAndSortParams Params(RenderPacketBuffer& target, std::initializer_list<uint32_t> sources,
                                uint8_t sort)
    {
        CollateAndSortParams p{};
        for (uint32_t s : sources)
            p.sources[p.sourceCount++] = &lists[s];
        p.target = &target;
        p.memory = memory;
        p.sort = sort;
        return p;
    }

    static constexpr size_t kBytes = 4u << 20;
    uint8_t* region = nullptr;
    uint32_t* counter = nullptr;
    FrameMemory memory{};
    RenderPacketBuffer lists[kCollationLists];
    uint32_t next = 1;
};

// The same sources are merged twice into separate targets, first without and then with sorting,
// which also shows that a merge leaves its sources readable.
TEST_F(CollateJobTest, JoinsTheSourcesInOrderBlockByBlockAndSortsByKey)
{
    FillMany(0, 70, 100); // two blocks
    Fill(1, {5, 500, 50});
    RenderPacketBuffer target;
    target.Initialize(memory);

    // Unsorted: source 0 first, each in its block order.
    CollateAndSort(Params(target, {0, 1}, 0));
    ASSERT_EQ(target.entryCount, 73);
    // The packet counter starts at 1, so source 0 holds words 1 to 70 and source 1 holds 71 to 73.
    // Joining them in order must give 1 to 73 without a gap.
    std::vector<uint32_t> expected;
    for (uint32_t i = 1; i <= 73; ++i)
        expected.push_back(i);
    EXPECT_EQ(Packets(target), expected);

    RenderPacketBuffer sorted;
    sorted.Initialize(memory);
    CollateAndSort(Params(sorted, {0, 1}, 1));
    ASSERT_EQ(sorted.entryCount, 73);
    const RenderPacketEntry* e = PacketBlockEntries(sorted.array);
    // Source 1 supplies keys 5, 50 and 500, and source 0 supplies 101 to 170. Sorted, the first
    // two come at 0 and 1, source 0 fills 2 to 71, and 500 ends the list at 72.
    EXPECT_EQ(e[0].keyHigh, 5u);
    EXPECT_EQ(e[1].keyHigh, 50u);
    EXPECT_EQ(e[2].keyHigh, 101u);
    EXPECT_EQ(e[2].packet, 70u); // the last entry of source 0 has the smallest of its keys
    EXPECT_EQ(e[72].keyHigh, 500u);
}

TEST_F(CollateJobTest, EmptySourcesGiveNoArrayAndSpentFrameMemoryAnEmptyList)
{
    RenderPacketBuffer target;
    target.Initialize(memory);
    // Read after the target is initialized, so that any later change of the counter could only
    // come from the merge. Four empty sources must take no frame memory at all.
    const uint32_t before = *counter;
    CollateAndSort(Params(target, {2, 3, 4, 5}, 1));
    EXPECT_EQ(target.entryCount, 0);
    EXPECT_EQ(target.array, 0u);
    EXPECT_EQ(*counter, before);

    // The source is filled while memory remains; only the merge then meets a spent counter. It
    // must leave count and array both at zero, so a reader never sees a count without entries
    // behind it.
    Fill(6, {3, 2, 1});
    *counter = memory.limit; // nothing left this frame
    RenderPacketBuffer starved;
    starved.Initialize(memory);
    CollateAndSort(Params(starved, {6}, 1));
    EXPECT_EQ(starved.array, 0u);
    EXPECT_EQ(starved.entryCount, 0);
}

// Goes through the job entry rather than the body, because the entry is what borrows and returns
// the scratch buffer.
TEST_F(CollateJobTest, ObjectToMeshWithNothingToDoLeavesTheIntermediateListsAlone)
{
    ASSERT_TRUE(InitJobScratchBuffers(ObjectToMeshScratchBytes()));
    RenderPacketBuffer intermediate[kCollationLists];
    for (RenderPacketBuffer& b : intermediate)
    {
        b.Initialize(memory);
        b.head = 0x1234; // a mark the job must not overwrite
    }
    RenderPacketBuffer source;
    source.Initialize(memory);
    // The range asks for entries 0 to 256 of a list that holds none, so the first run has work by
    // its parameters but finds nothing. The second run is told through kNoJob that there is no
    // range.
    ObjectToMeshParams p{memory, 0, &source, intermediate, kCollationLists, 0, 256, 0, 1, 0, 200.0f, 0};
    ObjectToMeshJob(0, uintptr_t(&p), sizeof p, 0);
    p.first = kNoJob;
    ObjectToMeshJob(0, uintptr_t(&p), sizeof p, 0);
    for (const RenderPacketBuffer& b : intermediate)
        EXPECT_EQ(b.head, 0x1234u);
    // The scratch buffer went back.
    void* again[JobScratchBufferCount];
    // Taking every buffer at once needs the ones borrowed by the two runs to be back in the pool.
    for (void*& s : again)
        EXPECT_NE(s = AcquireJobScratchBuffer(), nullptr);
    for (void* s : again)
        ReleaseJobScratchBuffer(s);
    FreeJobScratchBuffers();
}
} // namespace collate_jobs_test

namespace collate_jobs_test
{
// Object packets written by a context, converted by the ObjectToMesh body into pass packets.
class ObjectToMeshPacketTest : public ObjectPacketTest
{
protected:
    void SetUp() override
    {
        ObjectPacketTest::SetUp();
        scratchBytes = ObjectToMeshScratchBytes();
        scratch = platform::AllocateLow(scratchBytes);
        ASSERT_NE(scratch, nullptr);
        for (RenderPacketBuffer& b : intermediate)
            b.Initialize(memory);
        // Identity matrices keep the transforms simple; the tests look at where packets go, not at
        // their contents.
        KoMathVPU::Matrix44 identity{};
        identity.rows[0].x = identity.rows[1].y = identity.rows[2].z = identity.rows[3].w = 1.0f;
        SetMatrices(identity, identity);
        Material* material = MakeDrawable(0x40);
        for (uint32_t i = 0; i < kObjects; ++i)
            WriteObject(MakeRenderable({MakePrimitive(material)}), 0, kMainSlot);
        // The written packets have to reach the object list before a test counts or converts them.
        objects.Flush();
    }
    void TearDown() override
    {
        platform::Release(scratch, scratchBytes);
        ObjectPacketTest::TearDown();
    }
    // `part` is set independently of the range here, which lets a test see the shift of the list
    // number on its own.
    ObjectToMeshParams Params(uint32_t first, uint32_t end, uint32_t part)
    {
        return ObjectToMeshParams{
            memory, 0, &objectBuffers[0], intermediate, kCollationLists, first, end, part, 1, 0, 200.0f, 0};
    }

    static constexpr uint32_t kObjects = 70; // past one block of the object list
    static constexpr uint8_t kMainSlot = 2;
    RenderPacketBuffer intermediate[kCollationLists];
    void* scratch = nullptr;
    size_t scratchBytes = 0;
};

// Objects were written for slot 2, so part 10 must send them to list 12. Of the asked range [64,
// 1000) only entries 64 to 69 exist, which leaves six.
TEST_F(ObjectToMeshPacketTest, ConvertsItsPartIntoTheListOfTheSlotPlusThePart)
{
    const uint32_t before = ListEntryCount(objectBuffers[0]);
    ASSERT_EQ(before, kObjects);
    // Part [64, 70 + more): cut to the count; every list number moves by the part.
    ObjectToMesh(Params(64, 1000, 10), scratch);
    // Checks all lists, so a packet sent to a wrong list fails even when the right one is also
    // filled.
    for (uint32_t i = 0; i < kCollationLists; ++i)
        EXPECT_EQ(ListEntryCount(intermediate[i]), i == kMainSlot + 10 ? 6u : 0u) << i;
    for (uint32_t k = 0; k < 6; ++k)
    {
        const RenderPacketEntry* e = ListEntry(intermediate[kMainSlot + 10], k);
        ASSERT_NE(e, nullptr);
        EXPECT_NE(e->packet, 0u);
        EXPECT_NE(e->size, 0u);
    }
    // The source list is read through a copy: its header is as it was.
    EXPECT_EQ(ListEntryCount(objectBuffers[0]), before);

    // The first part of another job writes its own list; the other lists keep what they had.
    ObjectToMesh(Params(0, 64, 0), scratch);
    // The first block's 64 entries go to list 2, and list 12 keeps its six. Jobs for different
    // parts can share the array of lists because each opens only those it writes.
    EXPECT_EQ(ListEntryCount(intermediate[kMainSlot]), 64u);
    EXPECT_EQ(ListEntryCount(intermediate[kMainSlot + 10]), 6u);
}
} // namespace collate_jobs_test
