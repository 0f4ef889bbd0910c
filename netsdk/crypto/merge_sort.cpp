// The record merge sort.
#include "netsdk/crypto/merge_sort.h"

#include "netsdk/base/net_lib.h"
#include "netsdk/base/net_mem.h"

#include <cstring>

namespace
{
constexpr uint32_t kSortMemId = NetSelector("lsor");
// Below this many records the working arrays live on the stack.
constexpr int32_t kSortStackRecords = 512;
// The largest record whose temporary copy stays on the stack.
constexpr int32_t kSortStackRecordBytes = 1024;

// The group and user are queried afresh here and in SortFree, not remembered, so the two agree
// only while the group stays unchanged during a sort.
void* SortAlloc(size_t size)
{
    uint32_t group = 0;
    uintptr_t user = 0;
    NetMemGroupQuery(&group, &user);
    return NetMemAlloc(size, kSortMemId, group, user);
}

void SortFree(void* block)
{
    uint32_t group = 0;
    uintptr_t user = 0;
    NetMemGroupQuery(&group, &user);
    NetMemFree(block, kSortMemId, group, user);
}

// One pass: neighbouring runs of from are merged pairwise into to; runs holds their lengths and
// ends in two zeros. Returns the number of runs left.
int32_t MergePass(void* context, uint8_t** from, uint8_t** to, int32_t* runs, MergeSortCompareT compare)
{
    int32_t at = 0;
    int32_t merged = 0;
    // The new lengths overwrite runs from the front, at places already read. Lengths 1, 3, 3, 1,
    // 2, 2 become 4, 4, 4, then 8, 4, then 12 in three passes.
    for (int32_t r = 0; runs[r] != 0; r += 2)
    {
        const int32_t leftLength = runs[r];
        const int32_t rightLength = runs[r + 1];
        uint8_t** left = from + at;
        uint8_t** right = left + leftLength;
        uint8_t** out = to + at;
        int32_t l = 0, k = 0;
        while (l < leftLength && k < rightLength)
        {
            // On equal records the left one goes first, which is what keeps the sort stable.
            if (compare(context, left[l], right[k]) >= 1)
                *out++ = right[k++];
            else
                *out++ = left[l++];
        }
        while (l < leftLength)
            *out++ = left[l++];
        while (k < rightLength)
            *out++ = right[k++];
        at += leftLength + rightLength;
        runs[merged++] = leftLength + rightLength;
        // A last run without a partner has been copied over unmerged; it has to be, since the next
        // pass reads only the other array.
        if (rightLength == 0)
            break;
    }
    runs[merged] = 0;
    runs[merged + 1] = 0;
    return merged;
}

// Puts every record where the pointer array says it belongs, following each cycle once.
void Permute(uint8_t* records, uint8_t** order, int32_t count, int32_t size, uint8_t* temporary)
{
    for (int32_t start = 0; start < count; ++start)
    {
        // Null marks a place that an earlier cycle has already filled.
        if (order[start] == nullptr)
            continue;
        uint8_t* const home = records + size_t(start) * size_t(size);
        if (order[start] == home)
        {
            order[start] = nullptr;
            continue;
        }
        // Home is the first place to be overwritten, so its record waits in temporary until the
        // cycle closes.
        std::memcpy(temporary, home, size_t(size));
        int32_t place = start;
        while (true)
        {
            // If the order asks for records 2, 0, 1, then record 2 goes to place 0, record 1 to
            // place 2, and the saved record 0 to place 1.
            uint8_t* source = order[place];
            order[place] = nullptr;
            uint8_t* target = records + size_t(place) * size_t(size);
            // The record wanted here stood at home, which now holds another one, so it comes from
            // temporary.
            if (source == home)
            {
                std::memcpy(target, temporary, size_t(size));
                break;
            }
            std::memcpy(target, source, size_t(size));
            place = int32_t((source - records) / size);
        }
    }
}
} // namespace

// Fewer than two records are left alone. If a working array cannot be allocated, the records keep
// their order and the caller is not told.
void MergeSortRecords(void* context, void* base, int32_t count, int32_t recordSize, MergeSortCompareT compare)
{
    if (count < 2 || recordSize <= 0)
        return;
    auto* records = static_cast<uint8_t*>(base);
    // There can be as many runs as records, and two closing zeros follow them.
    int32_t stackRuns[kSortStackRecords + 2];
    uint8_t* stackFirst[kSortStackRecords];
    uint8_t* stackSecond[kSortStackRecords];
    uint8_t stackRecord[kSortStackRecordBytes];
    const bool onStack = count < kSortStackRecords;
    int32_t* runs = stackRuns;
    uint8_t** first = stackFirst;
    uint8_t** second = stackSecond;
    if (!onStack)
    {
        runs = static_cast<int32_t*>(SortAlloc(sizeof(int32_t) * (size_t(count) + 2)));
        first = static_cast<uint8_t**>(SortAlloc(sizeof(uint8_t*) * size_t(count)));
        second = static_cast<uint8_t**>(SortAlloc(sizeof(uint8_t*) * size_t(count)));
    }
    uint8_t* temporary = recordSize <= kSortStackRecordBytes ? stackRecord : static_cast<uint8_t*>(SortAlloc(size_t(recordSize)));
    if (runs != nullptr && first != nullptr && second != nullptr && temporary != nullptr)
    {
        int32_t runCount = 1;
        runs[0] = 1;
        first[0] = records;
        // Splits the input into runs that are already in order: 5, 3, 3, 9, 1 gives lengths 1, 3,
        // 1. Sorted input is a single run, needs no pass and moves no record.
        for (int32_t i = 1; i < count; ++i)
        {
            first[i] = records + size_t(i) * size_t(recordSize);
            if (compare(context, first[i - 1], first[i]) < 1)
                runs[runCount - 1] += 1;
            else
                runs[runCount++] = 1;
        }
        runs[runCount] = 0;
        runs[runCount + 1] = 0;
        while (runCount > 1)
        {
            runCount = MergePass(context, first, second, runs, compare);
            // After the swap first again holds the newest order, which Permute needs at the end.
            uint8_t** swap = first;
            first = second;
            second = swap;
        }
        Permute(records, first, count, recordSize, temporary);
    }
    if (!onStack)
    {
        SortFree(runs);
        SortFree(first);
        SortFree(second);
    }
    // Freed apart from the arrays, because the record size decides where it lives and not the
    // count.
    if (temporary != stackRecord && temporary != nullptr)
        SortFree(temporary);
}
