/*
 * Drives the range list through its batch cycle: BeginRange, AddSource and CloseRange fill it,
 * Submit runs or queues the inflate job, and Complete empties the list or carries its open range
 * into the next batch. Most tests have no job manager, so Submit inflates on the calling thread;
 * one uses a real scheduler to hold a job in flight. Streams come from zlib's deflate and a fixed
 * Python sample, and the output is compared with the plain bytes. A rig owns the range array and
 * the list, and has reset the list before a test fills it.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>
#include <zlib.h>

#include "core/jobs/job_scheduler.h"
#include "core/jobs/job_test_support.h"
#include "resource/loader/bundle_test_support.h"
#include "resource/loader/decompression_range_list.h"

namespace
{
using loader_test::Pattern;

// zlib's own deflate, not ours: the stream a bundle tool writes.
std::vector<uint8_t> Deflate(const std::vector<uint8_t>& bytes, int level = Z_DEFAULT_COMPRESSION)
{
    // compressBound gives the worst case, so compress2 has room for any input; it then writes the
    // real length back into `size`, and the resize drops the unused tail.
    uLongf size = compressBound(uLong(bytes.size()));
    std::vector<uint8_t> out(size);
    EXPECT_EQ(compress2(out.data(), &size, bytes.data(), uLong(bytes.size()), level), Z_OK);
    out.resize(size);
    return out;
}

// "The quick brown fox jumps over the lazy dog. " four times, through Python's
// zlib.compress(text, 9).
const uint8_t kPythonStream[] = {0x78, 0xda, 0x0b, 0xc9, 0x48, 0x55, 0x28, 0x2c, 0xcd, 0x4c, 0xce,
                                 0x56, 0x48, 0x2a, 0xca, 0x2f, 0xcf, 0x53, 0x48, 0xcb, 0xaf, 0x50,
                                 0xc8, 0x2a, 0xcd, 0x2d, 0x28, 0x56, 0xc8, 0x2f, 0x4b, 0x2d, 0x52,
                                 0x28, 0x01, 0x4a, 0xe7, 0x24, 0x56, 0x55, 0x2a, 0xa4, 0xe4, 0xa7,
                                 0xeb, 0x29, 0x84, 0x0c, 0x0e, 0xc5, 0x00, 0xfa, 0x60, 0x40, 0x9d};

// The list lives on the heap, as in the read unit's region: it is over 128 KB.
struct ListRig
{
    // The list keeps a raw pointer to the elements of `ranges`, so the vector must not be resized
    // after this.
    explicit ListRig(Ot::Jobs::JobManager* jobs = nullptr, uint32_t capacity = 8) : ranges(capacity)
    {
        EXPECT_TRUE(list->Init(jobs, ranges.data(), capacity));
        list->Reset();
    }
    // Declared before the list so that it is destroyed after it: the list's destructor waits for a
    // job in flight, and that job reads these ranges.
    std::vector<DecompressionRange> ranges;
    std::unique_ptr<DecompressionRangeList> list = std::make_unique<DecompressionRangeList>();
};

// One batch: Submit, then Complete with a wait.
bool Batch(DecompressionRangeList& list)
{
    // False from Submit means that no range had bytes. Complete still runs then, because it is
    // what drops or carries the ranges for the next batch.
    const bool queued = list.Submit();
    EXPECT_TRUE(list.Complete(true));
    return queued;
}

TEST(DecompressionRangeListTest, TheInflateStateIsOneBlockOfTheListAndTheJobHasItsConstants)
{
    static_assert(sizeof(DecompressionInflateState) <= 128);
    // The byte array shares a union with the state, and Reset clears the state through it, so the
    // state has to fit in these 128 bytes.
    EXPECT_EQ(sizeof(DecompressionRangeList::inflateBytes), 128u);
    EXPECT_EQ(DecompressionRangeList::HeapBytes, 0x20000u);
    EXPECT_STREQ(DecompressionRangeList::JobName, "Decompression");
    EXPECT_EQ(DecompressionRangeList::JobPriority, 128u);
    EXPECT_EQ(DecompressionRangeList::JobAffinity, 1u);
}

TEST(DecompressionRangeListTest, InitIsIdleAndResetStartsAFreshStreamWhateverTheLastOneLeft)
{
    ListRig rig;
    DecompressionRangeList& list = *rig.list;
    // The rig's Reset left the list filling (state 1); a second Init has to end any stream, lay
    // the heap out again and go back to idle (state 0).
    list.Init(nullptr, rig.ranges.data(), 8);
    EXPECT_EQ(list.state, 0u);
    EXPECT_EQ(list.rangeOpen, 0);

    // A stream cut half-way leaves a live inflate state and an open range.
    const std::vector<uint8_t> plain = Pattern(5000, 4);
    const std::vector<uint8_t> packed = Deflate(plain);
    std::vector<uint8_t> out(plain.size());
    list.Reset();
    // The range is left open, so Submit does not mark the block complete and Complete does not
    // treat the half stream as cut short.
    ASSERT_TRUE(list.BeginRange(out.data(), uint32_t(out.size())));
    list.AddSource(packed.data(), uint32_t(packed.size() / 2));
    ASSERT_TRUE(Batch(list));
    ASSERT_EQ(list.InflateResult(), Z_OK);
    ASSERT_NE(list.inflateState.live, 0);
    // The job uses words 0 to 3 only. A mark in word 5 shows that Reset clears the whole array,
    // not just the words in use.
    list.jobData[5] = 77;

    list.Reset();
    EXPECT_EQ(list.state, 1u);
    EXPECT_EQ(list.count, 0u);
    EXPECT_EQ(list.rangeOpen, 0);
    // Z_STREAM_END is the resting value: Run begins a new stream for the first range of a batch
    // when it finds it.
    EXPECT_EQ(list.InflateResult(), Z_STREAM_END);
    EXPECT_FALSE(list.Failed());
    for (uintptr_t word : list.jobData)
        EXPECT_EQ(word, 0u);
    // Starts just after `result`, which is not zero after a reset, and so covers `live`, `failed`
    // and the padding up to byte 128.
    for (size_t i = sizeof(int32_t) + offsetof(DecompressionInflateState, result); i < 128; ++i)
        EXPECT_EQ(list.inflateBytes[i], 0) << "byte " << i;
    EXPECT_EQ(list.heap.GetLargestFreeBlock(0), list.heap.GetLargestFreeBlock(0)) << "heap usable";

    // And the next stream inflates from its first range.
    ASSERT_TRUE(list.BeginRange(out.data(), uint32_t(out.size())));
    list.AddSource(packed.data(), uint32_t(packed.size()));
    list.CloseRange();
    ASSERT_TRUE(Batch(list));
    EXPECT_FALSE(list.Failed());
    EXPECT_EQ(out, plain);
}

TEST(DecompressionRangeListTest, RangesTakeTheirSourceOnceThenOnlyGrow)
{
    ListRig rig;
    DecompressionRangeList& list = *rig.list;
    uint8_t a[4], b[4], buffer[64];
    ASSERT_TRUE(list.BeginRange(a, 4));
    EXPECT_EQ(list.rangeOpen, 1);
    list.AddSource(buffer + 8, 10);
    // Only the first address is kept and lengths add up, here 10 + 5 = 15, so a caller must add
    // bytes that follow each other in memory. Nothing is inflated in this test, so the gap does no
    // harm.
    list.AddSource(buffer + 40, 5); // the address of a later read is not compared
    list.CloseRange();
    EXPECT_EQ(list.rangeOpen, 0);
    ASSERT_TRUE(list.BeginRange(b, 3));
    EXPECT_EQ(list.rangeOpen, 1);
    ASSERT_EQ(list.count, 2u);
    EXPECT_EQ(rig.ranges[0].source, buffer + 8);
    EXPECT_EQ(rig.ranges[0].sourceLength, 15u);
    EXPECT_EQ(rig.ranges[0].destination, a);
    EXPECT_EQ(rig.ranges[0].destinationLength, 4u);
    EXPECT_EQ(rig.ranges[1].source, nullptr);
    EXPECT_EQ(rig.ranges[1].sourceLength, 0u);
    EXPECT_EQ(rig.ranges[1].destination, b);
    EXPECT_EQ(rig.ranges[1].destinationLength, 3u);
}

TEST(DecompressionRangeListTest, AFullListRefusesARangeAndAnEmptyOneIgnoresSourcesAndCloses)
{
    ListRig rig(nullptr, 2);
    DecompressionRangeList& list = *rig.list;
    uint8_t buffer[16];
    list.AddSource(buffer, 4);
    list.CloseRange();
    EXPECT_EQ(list.count, 0u);
    EXPECT_EQ(list.rangeOpen, 0);
    // Submit returns before it touches the state, so the list is still filling and can take
    // ranges.
    EXPECT_FALSE(list.Submit()) << "nothing to inflate";
    EXPECT_EQ(list.state, 1u);

    ASSERT_TRUE(list.BeginRange(buffer, 1));
    list.AddSource(buffer, 1);
    list.CloseRange();
    ASSERT_TRUE(list.BeginRange(buffer + 1, 2));
    list.AddSource(buffer, 2);
    list.CloseRange();
    const std::vector<DecompressionRange> before = rig.ranges;
    // The count is checked against the capacity before anything is written, so both ranges in use
    // and the open flag stay as they were.
    EXPECT_FALSE(list.BeginRange(buffer + 3, 3));
    EXPECT_EQ(list.count, 2u);
    EXPECT_EQ(list.rangeOpen, 0) << "the refused range opened nothing";
    EXPECT_EQ(std::memcmp(before.data(), rig.ranges.data(), 2 * sizeof(DecompressionRange)), 0);
}

TEST(DecompressionRangeListTest, CompleteCarriesOnlyAnOpenRangeWithItsDestinationUnmoved)
{
    struct Case
    {
        const char* what;
        bool closeLast;
        uint32_t count;
    };
    // The expected count is what Complete leaves: 0 when the last range is closed, 1 when it is
    // open and moves from slot 1 to slot 0.
    const Case cases[] = {{"last range closed", true, 0}, {"last range open", false, 1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ListRig rig;
        DecompressionRangeList& list = *rig.list;
        uint8_t a[8], b[8], buffer[32];
        list.BeginRange(a, 8);
        list.AddSource(buffer, 5);
        list.CloseRange();
        list.BeginRange(b, 7);
        list.AddSource(buffer + 16, 9);
        if (c.closeLast)
            list.CloseRange();
        // Submit was not called, so the job handle is empty and the state is not in flight: there
        // is nothing to wait for, and the check for a cut stream is skipped.
        EXPECT_TRUE(list.Complete(false)) << "no job: finished at once";
        EXPECT_EQ(list.count, c.count);
        EXPECT_EQ(list.state, 1u);
        if (c.count == 1)
        {
            EXPECT_EQ(rig.ranges[0].source, nullptr);
            EXPECT_EQ(rig.ranges[0].sourceLength, 0u);
            EXPECT_EQ(rig.ranges[0].destination, b);
            EXPECT_EQ(rig.ranges[0].destinationLength, 7u);
            EXPECT_EQ(list.rangeOpen, 1);
        }
        EXPECT_TRUE(list.Complete(true)) << "an empty handle also with a wait";
    }
}

// A scheduler without worker threads keeps the job queued, so it is in flight until a worker
// comes.
TEST(DecompressionRangeListTest, ASubmittedJobIsQueuedWithTheListAndCompleteWaitsForIt)
{
    jobs_test::RecordingAllocator allocator;
    jobs_test::ScopedJobAllocator installed(&allocator);
    Ot::Jobs::JobManager jobs;
    JobSchedulerParameters p;
    p.allocator = &allocator;
    // Having a scheduler is what makes Submit queue the job instead of running it on the spot,
    // even with no thread to take it.
    ASSERT_NE(jobs.CreateScheduler(p), nullptr);
    {
        // This inner scope destroys the list before the manager shuts down, since the list's
        // destructor may still have to wait for its job.
        ListRig rig(&jobs);
        DecompressionRangeList& list = *rig.list;
        const std::vector<uint8_t> plain = Pattern(3000, 9);
        const std::vector<uint8_t> packed = Deflate(plain);
        std::vector<uint8_t> out(plain.size());
        list.BeginRange(out.data(), uint32_t(out.size()));
        list.AddSource(packed.data(), uint32_t(packed.size()));
        list.CloseRange();
        uint8_t next[4];
        // An open range without bytes is left out of the batch, so the job gets 1 of the 2 ranges.
        // The one before it then counts as complete and its stream must end in this batch.
        list.BeginRange(next, 4);
        ASSERT_TRUE(list.Submit());
        EXPECT_EQ(list.state, 2u);
        ASSERT_TRUE(list.job.IsValid());
        const Ot::Jobs::Detail::JobRecord* record = list.job.Record();
        EXPECT_EQ(record->priority, 128u);
        EXPECT_EQ(record->affinity, 1u);
        // Run reads the address of its four words from its second parameter, which is argument 1
        // of the record.
        EXPECT_EQ(record->arguments[1], reinterpret_cast<uintptr_t>(list.jobData));
        EXPECT_EQ(list.jobData[0], reinterpret_cast<uintptr_t>(&list.inflateState));
        EXPECT_EQ(list.jobData[1], reinterpret_cast<uintptr_t>(rig.ranges.data()));
        EXPECT_EQ(list.jobData[2], 1u) << "the last range has no bytes yet";
        EXPECT_EQ(list.jobData[3], reinterpret_cast<uintptr_t>(&list.heap));

        // While the job is unfinished, Complete must return before it moves any range, because the
        // job may yet read the array.
        EXPECT_FALSE(list.Complete(false));
        EXPECT_EQ(list.state, 2u);
        EXPECT_EQ(list.count, 2u);
        EXPECT_EQ(list.rangeOpen, 1);
        EXPECT_EQ(rig.ranges[1].destination, next);

        // A worker takes the queued job; the wait returns once it has run.
        Ot::Jobs::JobThreadParameters worker;
        Ot::Jobs::JobThreadParametersInit(worker);
        ASSERT_GE(jobs.AddThread(worker).slot, 0);
        EXPECT_TRUE(list.Complete(true));
        EXPECT_EQ(list.count, 1u);
        EXPECT_EQ(rig.ranges[0].destination, next);
        EXPECT_FALSE(list.Failed());
        EXPECT_EQ(out, plain);
    }
    jobs.Shutdown();
}

// Streams of zlib's deflate and of Python's, fed the way the read unit feeds them: cut into
// reads at arbitrary places, over several batches, and ending exactly at a batch's end.
TEST(DecompressionRangeListTest, RealStreamsInflateAcrossBatches)
{
    // Pseudo-random bytes hardly compress, so the packed stream stays near 300000 bytes and the
    // cut at 200001 falls inside it.
    const std::vector<uint8_t> big = Pattern(300000, 1);
    std::vector<uint8_t> text;
    for (int i = 0; i < 4; ++i)
        for (const char* c = "The quick brown fox jumps over the lazy dog. "; *c; ++c)
            text.push_back(uint8_t(*c));
    const std::vector<uint8_t> python(std::begin(kPythonStream), std::end(kPythonStream));
    std::vector<uint8_t> repetitive(200000);
    // The values repeat every 251 bytes, so this block packs very small and a short source fills a
    // large destination.
    for (size_t i = 0; i < repetitive.size(); ++i)
        repetitive[i] = uint8_t((i * 7) % 251);

    struct Block
    {
        std::vector<uint8_t> plain, packed;
    };
    struct Case
    {
        const char* what;
        std::vector<Block> blocks;
        // Batch boundaries as offsets into the concatenated streams.
        std::vector<size_t> cuts;
    };
    const std::vector<uint8_t> bigPacked = Deflate(big, 1), repPacked = Deflate(repetitive, 9);
    const std::vector<uint8_t> textPacked = Deflate(text);
    // The cuts reach different paths: a first batch of one byte, an empty range carried over a
    // batch end, a batch of three ranges whose last has 3 bytes, and a stream split right after
    // its two header bytes.
    const Case cases[] = {
        {"one block over four batches", {{big, bigPacked}}, {1, 70000, 200001}},
        {"a block ending exactly at a batch end",
         {{repetitive, repPacked}, {text, python}},
         {repPacked.size()}},
        {"two blocks in one batch, the next over two",
         {{text, python}, {text, textPacked}, {big, bigPacked}},
         {python.size() + textPacked.size() + 3}},
        {"a block cut at its second byte", {{text, python}, {repetitive, repPacked}}, {python.size() + 2}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ListRig rig;
        DecompressionRangeList& list = *rig.list;
        std::vector<std::vector<uint8_t>> outs;
        std::vector<uint8_t> all;
        std::vector<size_t> ends;
        for (const Block& b : c.blocks)
        {
            // The filler makes output that was not written show up in the comparison.
            outs.emplace_back(b.plain.size(), 0xCD);
            all.insert(all.end(), b.packed.begin(), b.packed.end());
            ends.push_back(all.size());
        }
        std::vector<size_t> batchEnds = c.cuts;
        // The end of the data closes the last batch, so a case with three cuts runs four batches.
        batchEnds.push_back(all.size());
        size_t at = 0, block = 0;
        uint32_t batches = 0;
        list.BeginRange(outs[0].data(), uint32_t(outs[0].size()));
        for (size_t end : batchEnds)
        {
            // Reads of at most 4099 bytes, block by block.
            while (at < end)
            {
                // A read stops at the batch end, the block end or 4099 bytes, whichever comes
                // first, so no source range runs into the next block's stream.
                const size_t stop = std::min({end, ends[block], at + 4099});
                list.AddSource(all.data() + at, uint32_t(stop - at));
                at = stop;
                if (at == ends[block])
                {
                    // The next range opens as soon as a block ends, even at a batch end, where it
                    // waits without bytes. After the last block, `at` equals the final end, so the
                    // loop stops before `ends` is read past its last element.
                    list.CloseRange();
                    if (++block < c.blocks.size())
                        list.BeginRange(outs[block].data(), uint32_t(outs[block].size()));
                }
            }
            batches += Batch(list) ? 1 : 0;
            ASSERT_FALSE(list.Failed()) << "batch " << batches;
        }
        EXPECT_EQ(batches, batchEnds.size());
        for (size_t i = 0; i < outs.size(); ++i)
            EXPECT_EQ(outs[i], c.blocks[i].plain) << "block " << i;
        EXPECT_EQ(list.InflateResult(), Z_STREAM_END);
        EXPECT_EQ(list.inflateState.live, 0);
    }
}

// A stream that breaks, stops early or does not fill its destination fails the list wherever
// its range stands in the batch.
TEST(DecompressionRangeListTest, CutBrokenAndShortStreamsFailInAnyPlace)
{
    const std::vector<uint8_t> plain = Pattern(20000, 5);
    const std::vector<uint8_t> packed = Deflate(plain);
    std::vector<uint8_t> broken = packed;
    // Flipped bytes past the stream header surface as invalid deflate data or, at the latest, in
    // the checksum zlib verifies at the stream's end.
    broken[40] ^= 0x5A;
    broken[41] ^= 0xA5;
    const std::vector<uint8_t> cut(packed.begin(), packed.begin() + packed.size() / 2);
    struct Case
    {
        const char* what;
        std::vector<const std::vector<uint8_t>*> streams;
        uint32_t extraOutput; // destination bytes beyond the plain size of the last block
    };
    // Failure is found in different places. A cut stream that comes last ends the job with Z_OK,
    // and Complete fails it; one that comes first is failed inside the job, which expects each
    // range but the last to end. The flag survives the start of the next stream, so a good second
    // block does not hide it.
    const Case cases[] = {
        {"cut, alone in its batch", {&cut}, 0},
        {"cut, first of two", {&cut, &packed}, 0},
        {"cut, second of two", {&packed, &cut}, 0},
        {"broken, alone", {&broken}, 0},
        {"broken, first of two", {&broken, &packed}, 0},
        {"ends before its destination does", {&packed, &packed}, 16},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ListRig rig;
        DecompressionRangeList& list = *rig.list;
        std::vector<std::vector<uint8_t>> outs(c.streams.size(), std::vector<uint8_t>(plain.size()));
        // Only the last block gets the extra room: its stream ends after 20000 of 20016 bytes, and
        // the 16 left over count as a failure.
        outs.back().resize(plain.size() + c.extraOutput);
        for (size_t i = 0; i < c.streams.size(); ++i)
        {
            list.BeginRange(outs[i].data(), uint32_t(outs[i].size()));
            list.AddSource(c.streams[i]->data(), uint32_t(c.streams[i]->size()));
            list.CloseRange();
        }
        // The broken streams print an error line; capturing it keeps it out of the test output,
        // and its text is not checked.
        testing::internal::CaptureStderr();
        EXPECT_TRUE(Batch(list));
        testing::internal::GetCapturedStderr();
        EXPECT_TRUE(list.Failed());
        EXPECT_EQ(list.InflateResult(), Z_STREAM_END) << "the next range would start afresh";
        EXPECT_EQ(list.inflateState.live, 0);
        // The failed flag lasts until a reset, which clears it with the rest of the state block.
        list.Reset();
        EXPECT_FALSE(list.Failed());
    }
}
} // namespace
