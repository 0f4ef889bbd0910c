/*
 * Exercises the heap walk, the block descriptions, the trace output and the hex dump on small
 * heaps built by a fixture. The walk tests begin a state, pull records until null and end it,
 * either in a local buffer or in memory the heap allocates for itself. Expected records follow
 * address order, so each test's sequence of Malloc and Free calls fixes what the walk must return.
 * The text tests compare exact columns and separators, so a change to the line format shows up
 * here.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/memory/general_allocator.h"
#include "core/memory/heap_test_support.h"

namespace
{
using BlockInfo = GeneralAllocator::BlockInfo;
using HeapWalkState = GeneralAllocator::HeapWalkState;

// Collects a whole walk. The mask is applied by ReportBegin, and ReportNext gets 0x1F so that it
// filters nothing more. Records are copied because the state reuses its single record.
std::vector<BlockInfo> Walk(GeneralAllocator& heap, uint32_t mask)
{
    // Size and alignment must both satisfy ReportBegin; otherwise the state would be allocated in
    // the heap under test and change what the walk finds.
    alignas(HeapWalkState) char buffer[sizeof(HeapWalkState)];
    HeapWalkState* state = heap.ReportBegin(mask, false, buffer, sizeof buffer);
    EXPECT_EQ(static_cast<void*>(state), static_cast<void*>(buffer));
    std::vector<BlockInfo> out;
    while (const BlockInfo* info = heap.ReportNext(state, 0x1F))
        out.push_back(*info);
    heap.ReportEnd(state);
    return out;
}

// The high block is allocated second but must come last, because the walk follows addresses and
// not the order of allocation.
TEST(HeapWalk, AllocatedChunksLowToHighIncludingHighBlocksBehindTop)
{
    CallerHeap fixture(64 * 1024);
    GeneralAllocator& heap = fixture.heap;
    void* a = heap.Malloc(100);
    void* high = heap.Malloc(200, GeneralAllocator::FlagHigh);
    void* b = heap.Malloc(300);
    std::vector<BlockInfo> blocks = Walk(heap, GeneralAllocator::BlockAllocated);
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_EQ(blocks[0].data, a);
    EXPECT_EQ(blocks[1].data, b);
    EXPECT_EQ(blocks[2].data, high);
    for (const BlockInfo& info : blocks)
    {
        EXPECT_EQ(info.type, GeneralAllocator::BlockAllocated);
        EXPECT_EQ(info.mapped, 0);
        EXPECT_EQ(info.core, heap.GetNewestCoreBlock()->firstChunk);
        EXPECT_EQ(int32_t(info.dataSize), heap.GetUsableSize(info.data));
    }
    EXPECT_EQ(blocks[0].chunkSize, 104u);
}

TEST(HeapWalk, MaskSelectsFreeCoreAndInternalRecords)
{
    CallerHeap fixture(64 * 1024);
    GeneralAllocator& heap = fixture.heap;
    void* a = heap.Malloc(1000);
    void* b = heap.Malloc(40);
    // Stays allocated, which keeps the freed blocks apart from the top chunk and gives the walk
    // one block in use.
    heap.Malloc(16);
    heap.Free(a);
    heap.Free(b); // parked in a fast bin

    std::vector<BlockInfo> all = Walk(heap, 0x1F);
    // In order: the core block, the freed 1000-byte block, the parked chunk, the 16-byte block and
    // the top chunk.
    ASSERT_EQ(all.size(), 5u);
    EXPECT_EQ(all[0].type, GeneralAllocator::BlockCore);
    EXPECT_EQ(all[0].chunkSize, fixture.block.size());
    EXPECT_EQ(all[1].type, GeneralAllocator::BlockFree);
    EXPECT_EQ(all[1].chunk, GeneralAllocator::ChunkOf(a));
    // The 1000-byte request became a 1008-byte chunk, of which 24 bytes hold the header and the
    // free links.
    EXPECT_EQ(all[1].dataSize, 1008u - 24);
    EXPECT_EQ(all[2].chunk, GeneralAllocator::ChunkOf(b));
    EXPECT_EQ(all[2].type, GeneralAllocator::BlockFree); // a fast-bin chunk, seen only with 16
    EXPECT_EQ(all[3].type, GeneralAllocator::BlockAllocated);
    EXPECT_EQ(all[4].chunk, heap.GetTop());

    std::vector<BlockInfo> free = Walk(heap, GeneralAllocator::BlockFree);
    // Only the first freed block and top remain: the parked chunk is missing because this mask
    // lacks the internal bit.
    ASSERT_EQ(free.size(), 2u);
    EXPECT_EQ(free[1].chunk, heap.GetTop());
    EXPECT_TRUE(Walk(heap, GeneralAllocator::BlockCore).size() == 1);
}

TEST(HeapWalk, TooSmallBufferMakesTheHeapAllocateTheStateAsInternal)
{
    CallerHeap fixture(64 * 1024);
    GeneralAllocator& heap = fixture.heap;
    const GeneralAllocator::Chunk* top = heap.GetTop();
    // Remembered so that the end of the test can show the state's memory went back to top.
    uint32_t topSize = ChunkSizeOf(top);
    alignas(HeapWalkState) char buffer[sizeof(HeapWalkState)];
    // One byte short is enough to have the buffer refused.
    HeapWalkState* state = heap.ReportBegin(0x1F, false, buffer, sizeof(HeapWalkState) - 1);
    ASSERT_NE(state, nullptr);
    EXPECT_NE(static_cast<void*>(state), static_cast<void*>(buffer));
    EXPECT_EQ(std::memcmp(state->magic, "PANS", 4), 0);
    EXPECT_EQ(state->stateSize, sizeof(HeapWalkState));
    EXPECT_EQ(state->callerBuffer, 0);
    const BlockInfo* info = heap.ReportNext(state, 0x1F);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->type, GeneralAllocator::BlockCore);
    // The state was the first allocation in a fresh heap, so its chunk directly follows the core
    // record.
    info = heap.ReportNext(state, 0x1F);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->type, GeneralAllocator::BlockInternal);
    EXPECT_EQ(info->data, static_cast<void*>(state));
    // ReportEnd frees a heap-allocated state only when this is set.
    state->releaseAtEnd = 1;
    heap.ReportEnd(state);
    // The freed state may be parked in a fast bin, and top regains its old size only after the
    // bins are emptied.
    heap.ClearFastBins();
    EXPECT_EQ(ChunkSizeOf(heap.GetTop()), topSize);

    // Without 16 the walk skips its own state.
    state = heap.ReportBegin(GeneralAllocator::BlockAllocated, false, nullptr, 0);
    ASSERT_NE(state, nullptr);
    // Passing 0x1F here does not bring the state back in, since ReportBegin's narrower mask still
    // applies.
    EXPECT_EQ(heap.ReportNext(state, 0x1F), nullptr);
    state->releaseAtEnd = 1;
    heap.ReportEnd(state);
}

TEST(HeapWalk, StateWithoutMagicIsIgnoredAndFullSnapshotsAreNotTaken)
{
    CallerHeap fixture(16 * 1024);
    // All zero, so the magic does not match and both calls must leave it alone.
    HeapWalkState bogus = {};
    EXPECT_EQ(fixture.heap.ReportNext(&bogus, 0x1F), nullptr);
    EXPECT_EQ(fixture.heap.ReportNext(nullptr, 0x1F), nullptr);
    fixture.heap.ReportEnd(&bogus);
    alignas(HeapWalkState) char buffer[sizeof(HeapWalkState)];
    // The buffer itself would be accepted, so the null comes from asking for a full snapshot.
    EXPECT_EQ(fixture.heap.ReportBegin(0x1F, true, buffer, sizeof buffer), nullptr);
}

TEST(HeapWalk, DescribeBlockOfASmallAllocatedBlock)
{
    CallerHeap fixture(16 * 1024);
    GeneralAllocator& heap = fixture.heap;
    char* p = static_cast<char*>(heap.Malloc(16));
    std::memset(p, 0, 20);
    std::memcpy(p, "abc", 3);
    char line[4000];
    uint32_t n = heap.DescribeBlock(GeneralAllocator::ChunkOf(p), line, sizeof line, true);
    std::string text(line);
    EXPECT_EQ(n, text.size());
    char address[40];
    std::snprintf(address, sizeof address, "addr: 0x%08lx\t",
                  static_cast<unsigned long>(reinterpret_cast<uintptr_t>(p)));
    ASSERT_EQ(text.rfind(address, 0), 0u) << text;
    std::string rest = text.substr(std::strlen(address));
    // The 16-byte request shows as 16 in decimal and 10 in hex, padded to ten and eight columns.
    ASSERT_EQ(rest.rfind("size:         16 (      10)\tdata: ", 0), 0u) << rest;
    std::string data = rest.substr(std::strlen("size:         16 (      10)\tdata: "));
    EXPECT_EQ(data.substr(0, 9), "61 62 63 ");
    // Sixteen three-character groups, the last space turned into a tab, then the characters.
    EXPECT_EQ(data[47], '\t');
    // Sixteen bytes take 48 hex columns, 0 to 47, so the character column begins at 48.
    EXPECT_EQ(data.substr(48, 3), "abc");
    EXPECT_EQ(data.size(), 255u + 2u); // the dump, the field separator, the record separator
    EXPECT_EQ(text.find("attr:"), std::string::npos);
    EXPECT_EQ(text.find("<space>"), std::string::npos);
    EXPECT_EQ(text.back(), '\n');
}

TEST(HeapWalk, DescribeBlockWritesOnlyTheFieldsThatHaveRoom)
{
    CallerHeap fixture(16 * 1024);
    GeneralAllocator& heap = fixture.heap;
    void* p = heap.Malloc(100);
    // Enough for the address and size fields, which ask for 28 and 31 characters, but not for the
    // data field, which asks for 266.
    char line[100];
    uint32_t n = heap.DescribeBlock(GeneralAllocator::ChunkOf(p), line, sizeof line, true);
    std::string text(line);
    EXPECT_EQ(n, text.size());
    EXPECT_EQ(text.find("data:"), std::string::npos);
    EXPECT_NE(text.find("size:         96"), std::string::npos);
    EXPECT_EQ(text.back(), '\n');
    // Ten characters are fewer than any field asks for, and without a record end the result is an
    // empty string.
    EXPECT_EQ(heap.DescribeBlock(GeneralAllocator::ChunkOf(p), line, 10, false), 0u);
    EXPECT_EQ(line[0], 0);
}

TEST(HeapWalk, DescribeBlockMarksFreeAndInternalChunks)
{
    CallerHeap fixture(16 * 1024);
    GeneralAllocator& heap = fixture.heap;
    char line[4000];
    heap.DescribeBlock(heap.GetTop(), line, sizeof line, false);
    std::string freeLine(line);
    // With endRecord false the line ends in the field separator, right after the free mark.
    EXPECT_EQ(freeLine.substr(freeLine.size() - 8), "<space>\t");

    HeapWalkState* state = heap.ReportBegin(0x1F, false, nullptr, 0);
    ASSERT_NE(state, nullptr);
    heap.DescribeBlock(GeneralAllocator::ChunkOf(state), line, sizeof line, false);
    // The space before the tab is where the word for a mapped block would follow.
    EXPECT_NE(std::string(line).find("\tattr: internal \t"), std::string::npos);
    state->releaseAtEnd = 1;
    heap.ReportEnd(state);
}

struct Captured
{
    std::vector<std::string> lines;
};

// Copies the text, because the trace reuses one line buffer for all blocks.
void Capture(const char* text, void* context)
{
    static_cast<Captured*>(context)->lines.push_back(text);
}

TEST(HeapWalk, TraceAllocatedMemoryMergesTheFastBinsAndDescribesEachBlock)
{
    CallerHeap fixture(64 * 1024);
    GeneralAllocator& heap = fixture.heap;
    void* a = heap.Malloc(30);
    void* b = heap.Malloc(500);
    void* c = heap.Malloc(30);
    heap.Free(c);
    Captured captured;
    heap.TraceAllocatedMemory(Capture, &captured, nullptr, 0, GeneralAllocator::BlockAllocated);
    // Just a and b: c was freed, and the walk's own state, allocated in this heap, is internal and
    // not in the mask.
    ASSERT_EQ(captured.lines.size(), 2u);
    char address[40];
    std::snprintf(address, sizeof address, "addr: 0x%08lx",
                  static_cast<unsigned long>(reinterpret_cast<uintptr_t>(a)));
    EXPECT_EQ(captured.lines[0].rfind(address, 0), 0u);
    std::snprintf(address, sizeof address, "addr: 0x%08lx",
                  static_cast<unsigned long>(reinterpret_cast<uintptr_t>(b)));
    EXPECT_EQ(captured.lines[1].rfind(address, 0), 0u);
    const GeneralAllocator::Chunk* parked[2];
    EXPECT_EQ(heap.ListFastBin(40, parked, 2), 0u);
    // The trace takes the lock again inside DescribeBlock, so a depth of 0 shows that the nested
    // locks were all released.
    EXPECT_EQ(heap.GetLockDepth(), 0u);

    // Internal blocks only with option 13, and only when the mask asks for them.
    captured.lines.clear();
    // The mask now lets internal blocks through the walk, but the trace still drops them until the
    // option is set.
    heap.TraceAllocatedMemory(Capture, &captured, nullptr, 0, 0x1F);
    for (const std::string& line : captured.lines)
        EXPECT_EQ(line.find("internal"), std::string::npos);
    heap.SetOption(13, 1);
    captured.lines.clear();
    heap.TraceAllocatedMemory(Capture, &captured, nullptr, 0, 0x1F);
    int internal = 0;
    for (const std::string& line : captured.lines)
        internal += line.find("attr: internal") != std::string::npos;
    // The one internal block is the state that the trace allocated for its own walk.
    EXPECT_EQ(internal, 1);
}

TEST(FormatHexDump, LengthRulesAndCharacterColumn)
{
    const unsigned char bytes[] = {'a', '"', '\'', 0x7F, 0x00, 'Z', 0x20, 0x7E};
    struct Case
    {
        uint32_t length;
        uint32_t shown;
    };
    // The count is (length - 2) / 4, capped at the eight input bytes: 5 gives 0, 6 gives 1, 14
    // gives 3, 34 gives 8, and 256 would give 63.
    const Case cases[] = {{5, 0}, {6, 1}, {14, 3}, {34, 8}, {256, 8}};
    for (const Case& c : cases)
    {
        char text[300];
        char16_t wide[300];
        FormatHexDump(bytes, sizeof bytes, text, wide, c.length);
        EXPECT_EQ(std::strlen(text), c.length - 1) << c.length;
        std::u16string w(wide);
        EXPECT_EQ(w.size(), c.length - 1);
        // One character per input byte. The zero at index 4 is turned into a dot below; the array
        // is read by index, so it does not end the string early.
        const char* expected = "a...\x00Z ~";
        for (uint32_t i = 0; i < c.shown; ++i)
        {
            char hex[3];
            std::snprintf(hex, sizeof hex, "%02x", bytes[i]);
            EXPECT_EQ(text[3 * i], hex[0]);
            EXPECT_EQ(text[3 * i + 1], hex[1]);
            char ch = expected[i] == 0 ? '.' : expected[i];
            EXPECT_EQ(text[3 * c.shown + i], ch) << c.length << " byte " << i;
            // The 16-bit dump keeps 0x7F.
            EXPECT_EQ(wide[3 * c.shown + i], bytes[i] == 0x7F ? char16_t(0x7F) : char16_t(ch));
        }
        if (c.shown > 0)
            EXPECT_EQ(text[3 * c.shown - 1], '\t');
        else
            EXPECT_EQ(std::string(text), std::string(c.length - 1, ' '));
    }
    // 256 characters show 63 bytes at most.
    unsigned char many[100];
    std::memset(many, 'q', sizeof many);
    char text[256];
    FormatHexDump(many, sizeof many, text, nullptr, 256);
    EXPECT_EQ(text[3 * 63 - 1], '\t');
    // The hex part takes 63 * 3 = 189 columns, so the characters run from 189 to 251 and padding
    // starts at 252.
    EXPECT_EQ(std::string(text + 189, 63), std::string(63, 'q'));
    EXPECT_EQ(text[252], ' ');
    // Up to four characters give empty outputs.
    for (uint32_t length = 1; length <= 4; ++length)
    {
        // Filled with x so that a terminator written at index 0 is visible.
        char t[4] = {'x', 'x', 'x', 'x'};
        char16_t w[4] = {u'x', u'x', u'x', u'x'};
        FormatHexDump(many, sizeof many, t, w, length);
        EXPECT_EQ(t[0], 0);
        EXPECT_EQ(w[0], 0);
    }
    char untouched = 'x';
    // Length 0 leaves no room even for a terminator, so nothing may be written.
    FormatHexDump(many, sizeof many, &untouched, nullptr, 0);
    EXPECT_EQ(untouched, 'x');
}
} // namespace
