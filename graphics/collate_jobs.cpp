/*
 * Turns object lists into sorted draw lists in two job stages. ObjectToMesh converts one range of
 * an object list into several packet lists and publishes their headers as intermediate lists;
 * CollateAndSort then joins up to four of those into one flat array and sorts it by key. The three
 * tables tie the stages together by row number, and ObjectListPartRange cuts a long list so that
 * several jobs can share it. A collate may run only after the jobs that write its sources are
 * done, because it follows their headers and blocks directly.
 */
#include "graphics/collate_jobs.h"

#include "core/jobs/job_scratch_buffers.h"
#include "render/packets/draw_packets.h"

#include <cstring>
#include <new>
#include <utility>

namespace
{
// Fills the unused places of a row, so that the tables below stay readable.
constexpr uint32_t N = kNoJob;
} // namespace

// A row's position is its job number, which the next two tables use, so inserting a row would
// renumber the jobs after it. The first four rows split one list into parts 0 to 3 of 4; the
// others take a list whole.
const ObjectToMeshSlot ObjectToMeshJobTable[kObjectToMeshJobs] = {
    {12, 4, 0}, {12, 4, 1}, {12, 4, 2}, {12, 4, 3}, {13, 1, 0}, {14, 1, 0}, {15, 1, 0}, {16, 1, 0},
    {0, 1, 0},  {1, 1, 0},  {2, 1, 0},  {3, 1, 0},  {4, 1, 0},  {5, 1, 0},  {6, 1, 0},  {7, 1, 0},
    {8, 1, 0},  {9, 1, 0},  {10, 1, 0}, {11, 1, 0}, {17, 1, 0}, {18, 1, 0}, {19, 1, 0}, {20, 1, 0},
};

// A row reads: target slot, the jobs it depends on, the slots it gathers, and how many of them
// count. Row 18 joins slots 44 to 47, written by jobs 0 to 3, into slot 48. The single-source rows
// use the same number for source and target. Row numbers are the entries that the passes wait for.
const CollateAndSortEntry CollateAndSortJobTable[kCollateAndSortJobs] = {
    {0, {8, N, N, N}, {0, N, N, N}, 1},      {1, {9, N, N, N}, {1, N, N, N}, 1},
    {2, {10, N, N, N}, {2, N, N, N}, 1},     {3, {11, N, N, N}, {3, N, N, N}, 1},
    {4, {12, N, N, N}, {4, N, N, N}, 1},     {5, {13, N, N, N}, {5, N, N, N}, 1},
    {6, {14, N, N, N}, {6, N, N, N}, 1},     {7, {15, N, N, N}, {7, N, N, N}, 1},
    {8, {16, N, N, N}, {8, N, N, N}, 1},     {9, {17, N, N, N}, {9, N, N, N}, 1},
    {10, {18, N, N, N}, {10, N, N, N}, 1},   {11, {19, N, N, N}, {11, N, N, N}, 1},
    {12, {14, N, N, N}, {12, N, N, N}, 1},   {13, {15, N, N, N}, {13, N, N, N}, 1},
    {14, {16, N, N, N}, {14, N, N, N}, 1},   {15, {17, N, N, N}, {15, N, N, N}, 1},
    {16, {18, N, N, N}, {16, N, N, N}, 1},   {17, {19, N, N, N}, {17, N, N, N}, 1},
    {48, {0, 1, 2, 3}, {44, 45, 46, 47}, 4}, {28, {0, 1, 2, 3}, {24, 25, 26, 27}, 4},
    {33, {0, 1, 2, 3}, {29, 30, 31, 32}, 4}, {38, {0, 1, 2, 3}, {34, 35, 36, 37}, 4},
    {43, {0, 1, 2, 3}, {39, 40, 41, 42}, 4}, {55, {7, N, N, N}, {55, N, N, N}, 1},
    {51, {5, N, N, N}, {51, N, N, N}, 1},    {52, {5, N, N, N}, {52, N, N, N}, 1},
    {53, {6, N, N, N}, {53, N, N, N}, 1},    {54, {6, N, N, N}, {54, N, N, N}, 1},
    {49, {4, N, N, N}, {49, N, N, N}, 1},    {50, {4, N, N, N}, {50, N, N, N}, 1},
    {56, {21, N, N, N}, {56, N, N, N}, 1},   {57, {21, N, N, N}, {57, N, N, N}, 1},
    {59, {20, N, N, N}, {59, N, N, N}, 1},   {60, {20, N, N, N}, {60, N, N, N}, 1},
    {61, {22, N, N, N}, {61, N, N, N}, 1},   {62, {22, N, N, N}, {62, N, N, N}, 1},
    {64, {23, N, N, N}, {64, N, N, N}, 1},   {65, {23, N, N, N}, {65, N, N, N}, 1},
};

// A row names conversion jobs with their count, then collate rows with theirs. The collates of a
// group depend on jobs of that same group: job 14 feeds collate rows 6 and 12, and both name 14 as
// their source. A change in one table has to be matched in the other.
const RenderJobGroup RenderGroupTable[kRenderJobGroups] = {
    {{0, 1, 2, 3}, 4, {18, 19, 20, 21, 22}, 5, 128}, // main view, world
    {{4, N, N, N}, 1, {28, 29, N, N, N}, 2, 255},    // main view, characters
    {{5, N, N, N}, 1, {24, 25, N, N, N}, 2, 255},    // main view, cars and traffic
    {{6, N, N, N}, 1, {26, 27, N, N, N}, 2, 255},
    {{7, N, N, N}, 1, {23, N, N, N, N}, 1, 255},
    {{8, N, N, N}, 1, {0, N, N, N, N}, 1, 255}, // shadow cascades: race cars
    {{9, N, N, N}, 1, {1, N, N, N, N}, 1, 255},
    {{10, N, N, N}, 1, {2, N, N, N, N}, 1, 255}, // shadow cascades: world
    {{11, N, N, N}, 1, {3, N, N, N, N}, 1, 255},
    {{12, N, N, N}, 1, {4, N, N, N, N}, 1, 255},
    {{13, N, N, N}, 1, {5, N, N, N, N}, 1, 0},    // the single shadow map
    {{14, N, N, N}, 1, {6, 12, N, N, N}, 2, 128}, // environment cube faces 0 .. 5
    {{15, N, N, N}, 1, {7, 13, N, N, N}, 2, 128},
    {{16, N, N, N}, 1, {8, 14, N, N, N}, 2, 128},
    {{17, N, N, N}, 1, {9, 15, N, N, N}, 2, 128},
    {{18, N, N, N}, 1, {10, 16, N, N, N}, 2, 128},
    {{19, N, N, N}, 1, {11, 17, N, N, N}, 2, 128},
    {{20, N, N, N}, 1, {32, 33, N, N, N}, 2, 255}, // rear-view mirror: cars and traffic
    {{21, N, N, N}, 1, {30, 31, N, N, N}, 2, 255}, // rear-view mirror: world
    {{22, N, N, N}, 1, {34, 35, N, N, N}, 2, 255}, // planar reflection: world
    {{23, N, N, N}, 1, {36, 37, N, N, N}, 2, 255}, // planar reflection: race cars
    {{N, N, N, N}, 0, {N, N, N, N, N}, 3, 255},
    {{N, N, N, N}, 0, {N, N, N, N, N}, 5, 255},
};

// Cuts at whole chunks and returns a half-open range. Ten chunks in four parts give the bounds 0,
// 2, 5, 7 and 10, so the parts hold 2, 3, 2 and 3 chunks. A part ends where the next begins,
// because both use the same formula, so no entry is lost or converted twice. With fewer chunks
// than parts some ranges are empty.
EntryRange ObjectListPartRange(uint32_t entryCount, uint32_t part, uint32_t parts)
{
    if (parts == 0 || part >= parts)
        return {0, 0};
    const uint64_t chunk = kObjectListChunkEntries;
    // Rounded up, so a partly filled last chunk counts too; the cut below then trims the end back
    // to the real entry count.
    const uint64_t chunks = (uint64_t(entryCount) + chunk - 1) / chunk;
    // Multiplying before dividing matters: part / parts alone would be 0 for each valid part.
    const uint64_t first = chunks * part / parts * chunk;
    const uint64_t end = chunks * (part + 1) / parts * chunk;
    auto cut = [entryCount](uint64_t v) { return uint32_t(v < entryCount ? v : entryCount); };
    return {cut(first), cut(end)};
}

// ---- ObjectToMesh ---------------------------------------------------------------------------------

namespace
{
// The job's working area, laid out at the start of its scratch buffer.
struct ObjectToMeshWork
{
    RenderPacketProcessor processor;
    RenderPacketBuffer source;
    RenderPacketBuffer lists[kCollationLists];
    RenderListSet set;
    alignas(16) uint8_t staging[2 * RenderPacketProcessor::kScratchHalfBytes];
};
// The seven job scratch buffers are 256 KB each.
static_assert(sizeof(ObjectToMeshWork) <= 256 * 1024);
} // namespace

uint32_t ObjectToMeshScratchBytes()
{
    return uint32_t(sizeof(ObjectToMeshWork));
}

// Builds its working area in the caller's scratch memory, converts the range there and copies out
// the finished headers. The checks come before the construction, so an early return leaves nothing
// to destroy.
void ObjectToMesh(const ObjectToMeshParams& params, void* scratch)
{
    if (params.first == kNoJob || scratch == nullptr || params.source == nullptr ||
        params.intermediate == nullptr)
        return;
    auto* work = new (scratch) ObjectToMeshWork();
    RenderPacketProcessor& processor = work->processor;
    processor.ClearTables();
    processor.scratch = work->staging;
    processor.slotBase = params.part;
    processor.shadowsEnabled = params.shadowEnable;
    processor.admitShadowOptional = params.admitShadowOptional;
    processor.shadowDistance = params.shadowDistance;

    // A private copy of the header: the list itself belongs to the main thread's set.
    std::memcpy(static_cast<void*>(&work->source), params.source, sizeof work->source);
    // Limited to the number of lists the working area has room for.
    const uint32_t lists = params.listCount < kCollationLists ? params.listCount : kCollationLists;
    work->set.Initialize(lists, work->lists, nullptr, params.memory);

    const uint32_t total = work->source.entryCount;
    // The range may have been worked out for a longer list, so its end is cut to the entries that
    // exist. The test below then also keeps the count from going negative.
    const uint32_t end = params.end < total ? params.end : total;
    if (params.first < end)
        processor.ConvertObjectList(work->source, params.first, int32_t(end - params.first), work->set);
    // The flush has to come before the loop, which looks at the entry counts and copies the
    // headers as they stand.
    work->set.Flush();

    // Lists the job wrote replace the intermediate ones; the others stay as the frame reset left them.
    for (uint32_t i = 0; i < lists; ++i)
        if (work->lists[i].entryCount > 0)
            std::memcpy(static_cast<void*>(&params.intermediate[i]), &work->lists[i],
                        sizeof(RenderPacketBuffer));
    // The memory belongs to the caller, so the object is destroyed by hand and not deleted.
    work->~ObjectToMeshWork();
}

void ObjectToMeshJob(uintptr_t, uintptr_t params, uintptr_t, uintptr_t)
{
    void* scratch = AcquireJobScratchBufferWaiting();
    if (scratch == nullptr)
        return;
    // A buffer that is too small skips the conversion, but it is still released below so that
    // other jobs can get it.
    if (GetJobScratchBufferSize() >= ObjectToMeshScratchBytes())
        ObjectToMesh(*reinterpret_cast<const ObjectToMeshParams*>(params), scratch);
    ReleaseJobScratchBuffer(scratch);
}

// ---- CollateAndSort -------------------------------------------------------------------------------

namespace
{
// Copies at most `room` entries of the list, block by block in link order; the count copied.
uint32_t CopyEntries(const RenderPacketBuffer& list, RenderPacketEntry* out, uint32_t room)
{
    // A list with an array is one flat run and can be copied at once; otherwise the entries sit in
    // linked blocks.
    if (list.array != 0)
    {
        const uint32_t n = list.entryCount < room ? list.entryCount : room;
        std::memcpy(out, PacketBlockEntries(list.array), size_t(n) * sizeof(RenderPacketEntry));
        return n;
    }
    uint32_t copied = 0;
    uint32_t left = list.entryCount;
    for (uint32_t block = list.head; block != 0 && left > 0 && copied < room;)
    {
        uint32_t n = PacketBlockWord(block, kPacketBlockCountOffset);
        // The count is limited in turn by the block's capacity, by what the list still claims and
        // by the room left. A list of 5 in blocks of 3 and 2 with room for 4 copies 3 and then 1.
        n = n < kPacketBlockEntries ? n : kPacketBlockEntries;
        n = n < left ? n : left;
        n = n < room - copied ? n : room - copied;
        std::memcpy(out + copied, PacketBlockEntries(block), size_t(n) * sizeof(RenderPacketEntry));
        copied += n;
        left -= n;
        // Stops at the tail without following its link, so the tail's next word need not be zero.
        if (block == list.tail)
            break;
        block = PacketBlockWord(block, kPacketBlockNextOffset);
    }
    return copied;
}
} // namespace

// Sums the source counts first so that the target array is reserved once, then appends the sources
// in order. Null sources are skipped, and a null target does nothing.
void CollateAndSort(const CollateAndSortParams& params)
{
    RenderPacketBuffer* target = params.target;
    if (target == nullptr)
        return;
    const uint32_t sources = params.sourceCount < 4 ? params.sourceCount : 4;
    uint64_t total = 0;
    for (uint32_t i = 0; i < sources; ++i)
        if (params.sources[i] != nullptr)
            total += params.sources[i]->entryCount;
    // A list holds at most 65,535 entries; what is beyond is dropped rather than wrapped.
    if (total > kMaxListEntries)
        total = kMaxListEntries;
    // Emptied before the reservation, so that the early returns below leave an empty list and not
    // a stale count.
    target->entryCount = 0;
    if (total == 0)
        return;
    target->ReserveArray(uint32_t(total));
    // With the frame memory spent the array is null and the list stays empty.
    if (target->array == 0)
        return;
    RenderPacketEntry* entries = PacketBlockEntries(target->array);
    uint32_t copied = 0;
    // The room shrinks as sources are added: of 40,000 and 30,000 entries the second list finds
    // 25,535 places and loses its last 4,465.
    for (uint32_t i = 0; i < sources; ++i)
        if (params.sources[i] != nullptr)
            copied += CopyEntries(*params.sources[i], entries + copied, uint32_t(total) - copied);
    // Uses the number really copied, which can be below the total when a chain ends early. The
    // casts lose nothing, as the total was capped above.
    target->entryCount = uint16_t(copied);
    target->countInBlock = uint16_t(copied);
    if (params.sort != 0)
        SortPacketEntries(entries, copied);
}

void CollateAndSortJob(uintptr_t, uintptr_t params, uintptr_t, uintptr_t)
{
    void* scratch = AcquireJobScratchBufferWaiting();
    if (scratch == nullptr)
        return;
    CollateAndSort(*reinterpret_cast<const CollateAndSortParams*>(params));
    ReleaseJobScratchBuffer(scratch);
}

// ---- Sorting --------------------------------------------------------------------------------------

namespace
{
using Entry = RenderPacketEntry;

// Compares keyHigh first, then keyLow. It has to be false for equal keys: the partition scans
// below rely on that to stop at the pivot.
bool Less(const Entry& a, const Entry& b)
{
    if (a.keyHigh != b.keyHigh)
        return a.keyHigh < b.keyHigh;
    return a.keyLow < b.keyLow;
}

void InsertionSort(Entry* a, uint32_t n)
{
    for (uint32_t i = 1; i < n; ++i)
    {
        // Copied out first, because the shifting overwrites its place.
        const Entry v = a[i];
        uint32_t j = i;
        for (; j > 0 && Less(v, a[j - 1]); --j)
            a[j] = a[j - 1];
        a[j] = v;
    }
}

// Restores the max-heap below root by swapping it with its larger child until neither child is
// greater. The children of r are 2r + 1 and 2r + 2, and the second may lie beyond n.
void SiftDown(Entry* a, uint32_t root, uint32_t n)
{
    for (;;)
    {
        uint32_t child = 2 * root + 1;
        if (child >= n)
            return;
        if (child + 1 < n && Less(a[child], a[child + 1]))
            ++child;
        if (!Less(a[root], a[child]))
            return;
        std::swap(a[root], a[child]);
        root = child;
    }
}

void HeapSort(Entry* a, uint32_t n)
{
    // Starts at the last entry that has a child and works down to 0; the entries from n / 2 on are
    // leaves and already heaps.
    for (uint32_t i = n / 2; i-- > 0;)
        SiftDown(a, i, n);
    for (uint32_t end = n; end-- > 1;)
    {
        // The root is the largest entry left, so it moves to the end and the heap shrinks by one.
        std::swap(a[0], a[end]);
        SiftDown(a, 0, end);
    }
}

// Returns the index of the middle key, not the entry: keys 5, 9 and 7 at i, j and k give k.
uint32_t Median3(const Entry* a, uint32_t i, uint32_t j, uint32_t k)
{
    if (Less(a[i], a[j]))
        return Less(a[j], a[k]) ? j : (Less(a[i], a[k]) ? k : i);
    return Less(a[i], a[k]) ? i : (Less(a[j], a[k]) ? k : j);
}

// Quicksort in place, with a heap sort as the way out when the splits go badly and an insertion
// sort for 32 entries or fewer. The order of equal keys is not kept.
void IntroSort(Entry* a, uint32_t n, uint32_t budget)
{
    while (n > 32)
    {
        if (budget == 0)
        {
            HeapSort(a, n);
            return;
        }
        // The budget falls to about three quarters per split, 100 to 75 to 55 to 40, so it runs
        // out after a logarithmic number of bad splits and the heap sort bounds the time.
        budget = budget / 2 + budget / 4;
        uint32_t m;
        if (n > 40)
        {
            const uint32_t s = n / 8;
            // Nine samples spread over the range make a poor pivot unlikely; for n = 80 they are
            // 0, 10, 20 and so on to 70, and 79.
            m = Median3(a, Median3(a, 0, s, 2 * s), Median3(a, 3 * s, 4 * s, 5 * s),
                        Median3(a, 6 * s, 7 * s, n - 1));
        }
        else
            m = Median3(a, 0, n / 2, n - 1);
        // A copy is needed because the swaps below can move the entry at m.
        const Entry pivot = a[m];
        // Hoare partition: [0, j] <= pivot <= [j + 1, n).
        int64_t i = -1, j = n;
        for (;;)
        {
            // Neither scan checks bounds: the pivot's own key stops the first round, and the
            // entries just swapped stop the later ones. Stopping at equal keys also splits a range
            // of identical keys in the middle.
            do
                ++i;
            while (Less(a[i], pivot));
            do
                --j;
            while (Less(pivot, a[j]));
            if (i >= j)
                break;
            std::swap(a[i], a[j]);
        }
        const uint32_t left = uint32_t(j + 1);
        // A split with an empty side would repeat the same range, so it goes to the heap sort.
        if (left == 0 || left >= n)
        {
            HeapSort(a, n);
            return;
        }
        // Recurse into the smaller side, loop on the larger.
        if (left < n - left)
        {
            // The nested call gets at most half the range, which keeps the stack depth
            // logarithmic.
            IntroSort(a, left, budget);
            a += left;
            n -= left;
        }
        else
        {
            IntroSort(a + left, n - left, budget);
            n = left;
        }
    }
    InsertionSort(a, n);
}
} // namespace

void SortPacketEntries(RenderPacketEntry* entries, uint32_t count)
{
    if (entries == nullptr || count < 2)
        return;
    // The count doubles as the starting budget, which makes the allowed depth grow with the
    // logarithm of the length.
    IntroSort(entries, count, count);
}
