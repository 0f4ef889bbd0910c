/*
 * Checks the job-based decoder against a plain in-order decode, and its pool, size, allocation and
 * table rules one by one. Synthetic key and inter frames are built with the bool encoder helpers,
 * queued on a two-worker job manager, and copied out by a callback into an Output. Destroying the
 * decoder waits for the last output, so most tests destroy it first and only then read what the
 * callback stored. The allocation hook is shared by the whole process, so the tests that install
 * their own allocator set it back afterwards. The release rules are tested on hand-made slots,
 * without a decoder.
 */
#include "ui/video/vp6_decoder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "core/jobs/job_test_support.h"
#include "ui/video/vp6_kernels.h"
#include "ui/video/vp6_test_frame_writer.h"

namespace
{
using namespace Vp6;
using namespace Vp6::Testing;

// Rows and columns are counted in macroblocks, so KeyFrame(5, 2) is a 32x80 picture. The
// coefficient bits are an arbitrary fixed pattern: the tests need a repeatable picture, not a
// meaningful one.
std::vector<uint8_t> KeyFrame(uint32_t rows, uint32_t columns, uint32_t q = 30)
{
    BoolEncoder modes;
    WriteKeyFrameFields(modes, rows, columns, false);
    WriteUnchangedCoefficientModels(modes);
    BoolEncoder coefficients;
    for (int i = 0; i < 200; ++i)
        coefficients.Put(i % 3 == 0, 128);
    return AssembleFrame(true, q, false, modes.Finish(), coefficients.Finish());
}

// An inter frame carries no size, so it decodes at whatever size the decoder has. The seed varies
// both partitions: with seed 3, i * 3 + 1 always leaves 1, so all sixty mode bits are 0, while
// seed 7 sets the bits at i = 2, 5, 8 and so on.
std::vector<uint8_t> InterFrame(bool golden, uint32_t seed)
{
    BoolEncoder modes;
    WriteInterFrameFields(modes, golden, false);
    WriteUnchangedModeModels(modes);
    WriteUnchangedCoefficientModels(modes);
    for (uint32_t i = 0; i < 60; ++i)
        modes.Put((i * seed + 1) % 3 == 0, 100);
    BoolEncoder coefficients;
    for (uint32_t i = 0; i < 200; ++i)
        coefficients.Put((i + seed) % 4 == 0, 128);
    return AssembleFrame(false, 31, false, modes.Finish(), coefficients.Finish());
}

// What the callback saw: frame numbers in order and each frame's luma rows.
struct Output
{
    // Guards the two vectors while workers append; the tests read them without it, but only after
    // Destroy.
    std::mutex lock;
    std::vector<uint32_t> frames;
    std::vector<std::vector<uint8_t>> luma;
    // Atomic because the gate test reads it while the workers are still running.
    std::atomic<int> count{0};
};

// Runs on a worker thread. The 22 and 33 show that the caller's extra arguments arrive unchanged
// and in order. The rows are copied one by one, which drops the borders between them and keeps the
// picture after its pooled buffer is reused.
void Record(uint32_t frame, const Vp6OutputPlanes& planes, uintptr_t a1, uintptr_t a2, uintptr_t a3)
{
    Output* out = reinterpret_cast<Output*>(a1);
    EXPECT_EQ(a2, 22u);
    EXPECT_EQ(a3, 33u);
    std::vector<uint8_t> rows;
    for (int32_t y = 0; y < planes.height; ++y)
        rows.insert(rows.end(), planes.luma + y * planes.lumaStride, planes.luma + y * planes.lumaStride + planes.width);
    std::lock_guard<std::mutex> hold(out->lock);
    out->frames.push_back(frame);
    out->luma.push_back(rows);
    ++out->count;
}

// Gives each test a running job manager with two workers, so bands and frames can really overlap,
// and holds the reference decoder.
class Vp6DecoderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Vp6InitGlobalTables();
        JobSchedulerParameters p;
        p.allocator = &jobAllocator;
        ASSERT_NE(manager.CreateScheduler(p), nullptr);
        Ot::Jobs::JobThreadParameters tp;
        Ot::Jobs::JobThreadParametersInit(tp);
        manager.AddThread(tp);
        manager.AddThread(tp);
    }
    void TearDown() override
    {
        // The hook is reset here as well because a failed ASSERT leaves a test early, when its
        // local allocator is already destroyed but would still be installed.
        manager.Shutdown();
        Vp6SetAllocator(nullptr);
    }
    // The reference: every frame decoded in order on this thread.
    std::vector<std::vector<uint8_t>> DecodeInOrder(const std::vector<std::vector<uint8_t>>& frames, int32_t columns,
                                                    int32_t rows)
    {
        // One context serves all frames and no previous context is assigned, so the models an
        // inter frame builds on are simply those left by the frame before.
        Vp6DecodeContext context(columns, rows);
        // Held by pointer so that the addresses in previous and golden survive the vector's
        // growth; no buffer is dropped, since golden may be any earlier frame.
        std::vector<std::unique_ptr<Vp6FrameBuffer>> buffers;
        const Vp6FrameBuffer* previous = nullptr;
        const Vp6FrameBuffer* golden = nullptr;
        std::vector<std::vector<uint8_t>> out;
        for (const std::vector<uint8_t>& f : frames)
        {
            buffers.push_back(std::make_unique<Vp6FrameBuffer>(context.geometry));
            Vp6FrameBuffer& current = *buffers.back();
            DecodeFrame(context, f.data(), f.size(), current, previous, golden);
            std::vector<uint8_t> luma;
            for (int32_t y = 0; y < rows * 16; ++y)
            {
                // Skips the 48-pixel border: with two columns the stride is 128 and row 0 starts
                // at byte 48 * 129 = 6192.
                const uint8_t* row = current.data() + context.geometry.lumaOrigin + size_t(y) * context.geometry.lumaStride;
                luma.insert(luma.end(), row, row + columns * 16);
            }
            out.push_back(luma);
            // Updated only after the decode, because a frame that refreshes golden still predicts
            // from the old one.
            if (context.goldenRefresh)
                golden = &current;
            previous = &current;
        }
        return out;
    }

    // Members are destroyed in reverse order: the manager goes first, then the scope that
    // installed the allocator, and the allocator itself last.
    jobs_test::RecordingAllocator jobAllocator;
    jobs_test::ScopedJobAllocator installed{&jobAllocator};
    Ot::Jobs::JobManager manager;
};

// Bands are macroblock rows divided by two, rounded up: 368 lines are 23 rows and so 12 bands. The
// buffer count is the context count plus two, so 2 contexts give 4 and 3 give 5.
TEST_F(Vp6DecoderTest, BandsSlotsAndBuffersFollowTheSize)
{
    struct Case
    {
        int32_t width, height;
        uint32_t bands;
    };
    const Case cases[] = {{640, 480, 15}, {640, 368, 12}, {16, 16, 1}, {32, 32, 1}, {32, 48, 2}};
    for (const Case& c : cases)
    {
        Vp6Decoder* d = nullptr;
        ASSERT_EQ(Vp6Decoder::Create(&d, c.width, c.height, 2, &manager, 63, 63, false), 1);
        EXPECT_EQ(d->BandCount(), c.bands) << c.height;
        EXPECT_EQ(d->SlotCount(), c.bands + 1);
        EXPECT_EQ(d->Buffers().count, 4u);
        // Each side gains 48 pixels of border, and both chroma planes together add half the luma
        // size: 640x480 needs 736 * 576 * 3 / 2 = 635904 bytes.
        const size_t bytes = size_t(c.width + 96) * size_t(c.height + 96) * 3 / 2;
        for (uint32_t i = 0; i < 4; ++i)
        {
            EXPECT_EQ(d->Buffers().buffers[i].size, bytes);
            EXPECT_EQ(d->Buffers().slots[i].frameNumber, -1);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(d->Buffers().buffers[i].data()) % 32, 0u);
        }
        EXPECT_EQ(Vp6Decoder::Destroy(&d), 1);
        EXPECT_EQ(d, nullptr);
    }
    Vp6Decoder* luma = nullptr;
    ASSERT_EQ(Vp6Decoder::Create(&luma, 64, 48, 3, &manager, 63, 63, true), 1);
    EXPECT_EQ(luma->Buffers().count, 5u);
    EXPECT_EQ(luma->Buffers().buffers[0].size, size_t(160 * 144));
    Vp6Decoder::Destroy(&luma);
}

TEST_F(Vp6DecoderTest, SizesThatAreNotMultiplesOf16UpTo4096AreRefused)
{
    // 4112 is a multiple of 16, so it can only fail on the upper limit; 20 and 24 are in range and
    // fail on the multiple alone.
    const int32_t bad[][2] = {{0, 16}, {16, 0}, {20, 16}, {16, 24}, {4112, 16}, {16, 4112}, {-16, 16}};
    for (const auto& size : bad)
    {
        // A non-null start value shows that a refused Create itself writes null to the caller's
        // pointer.
        Vp6Decoder* d = reinterpret_cast<Vp6Decoder*>(8);
        EXPECT_EQ(Vp6Decoder::Create(&d, size[0], size[1], 2, &manager, 63, 63, false), 0) << size[0] << "x" << size[1];
        EXPECT_EQ(d, nullptr);
    }
    Vp6Decoder* d = nullptr;
    EXPECT_EQ(Vp6Decoder::Create(&d, 16, 16, 0, &manager, 63, 63, false), 0);
    Ot::Jobs::JobManager idle; // no scheduler: no frame would ever be decoded
    EXPECT_EQ(Vp6Decoder::Create(&d, 16, 16, 2, &idle, 63, 63, false), 0);
    EXPECT_EQ(Vp6Decoder::Create(&d, 16, 16, 2, nullptr, 63, 63, false), 0);
    // The limit is inclusive: 4096 itself is accepted.
    ASSERT_EQ(Vp6Decoder::Create(&d, 4096, 16, 1, &manager, 63, 63, true), 1);
    Vp6Decoder::Destroy(&d);
}

// A first clean run lists the requests, then Create is repeated once per request with that one
// failing. As each index must make Create fail, Destroy may not allocate anything.
TEST_F(Vp6DecoderTest, EveryAllocationGoesThroughTheHookAndAFailureGivesAllBack)
{
    jobs_test::RecordingAllocator vp6;
    Vp6SetAllocator(&vp6);
    Vp6Decoder* d = nullptr;
    ASSERT_EQ(Vp6Decoder::Create(&d, 32, 48, 2, &manager, 63, 63, false), 1);
    Vp6Decoder::Destroy(&d);
    EXPECT_EQ(vp6.Outstanding(), 0);
    const std::vector<jobs_test::RecordingAllocator::Request> requests = vp6.Requests();
    ASSERT_GT(requests.size(), 10u);
    for (const auto& r : requests)
        EXPECT_EQ(r.tag, "VP6");
    for (size_t fail = 0; fail < requests.size(); ++fail)
    {
        // A fresh allocator per round, so its outstanding count covers this one failed Create and
        // nothing else.
        jobs_test::RecordingAllocator failing;
        failing.FailAt(int64_t(fail));
        Vp6SetAllocator(&failing);
        Vp6Decoder* e = reinterpret_cast<Vp6Decoder*>(8);
        EXPECT_EQ(Vp6Decoder::Create(&e, 32, 48, 2, &manager, 63, 63, false), 0) << fail;
        EXPECT_EQ(e, nullptr);
        EXPECT_EQ(failing.Outstanding(), 0) << "request " << fail << " failed";
    }
    Vp6SetAllocator(nullptr);
}

TEST_F(Vp6DecoderTest, AlignedBlocksKeepTheirRawAddressInEightBytes)
{
    jobs_test::RecordingAllocator vp6;
    Vp6SetAllocator(&vp6);
    void* p = Vp6AllocateAligned(100, 128);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 128, 0u);
    // 100 + 128 + 8 = 236 bytes: room for the block, the shift to the alignment and the stored raw
    // address.
    EXPECT_EQ(vp6.Requests().back().size, 100u + 128 + 8);
    Vp6FreeAligned(p);
    EXPECT_EQ(vp6.Outstanding(), 0);
    Vp6SetAllocator(nullptr);
}

TEST_F(Vp6DecoderTest, FramesDecodedByJobsMatchTheInOrderDecodeAndComeOutInOrder)
{
    // With one context a frame has to leave it before the next can be queued; with two or three,
    // frames overlap and depend on each other's bands and models.
    for (uint32_t contexts : {1u, 2u, 3u})
    {
        // The sequence covers a plain inter frame, one that refreshes golden, one that follows it,
        // and a second key frame with another quantiser index. Five macroblock rows also leave the
        // last band with a single row.
        const std::vector<std::vector<uint8_t>> frames = {KeyFrame(5, 2), InterFrame(false, 3), InterFrame(true, 5),
                                                          InterFrame(false, 7), KeyFrame(5, 2, 20), InterFrame(false, 2)};
        const std::vector<std::vector<uint8_t>> expected = DecodeInOrder(frames, 2, 5);
        Vp6Decoder* d = nullptr;
        ASSERT_EQ(Vp6Decoder::Create(&d, 32, 80, contexts, &manager, 63, 63, false), 1);
        EXPECT_EQ(d->BandCount(), 3u);
        Output out;
        for (uint32_t i = 0; i < frames.size(); ++i)
            EXPECT_EQ(Vp6Decoder::DecodeFrame(d, frames[i].data(), frames[i].size(), i, Record,
                                              reinterpret_cast<uintptr_t>(&out), 22, 33, nullptr, nullptr),
                      0);
        Vp6Decoder::Destroy(&d);
        // An ASSERT, since the loop below indexes out.luma by frame and a missing output would
        // send it past the end.
        ASSERT_EQ(out.frames, (std::vector<uint32_t>{0, 1, 2, 3, 4, 5})) << contexts;
        for (size_t i = 0; i < frames.size(); ++i)
            EXPECT_EQ(out.luma[i], expected[i]) << "frame " << i << " with " << contexts << " contexts";
    }
}

TEST_F(Vp6DecoderTest, AHeldGateDelaysThatFrameAndEveryLaterOne)
{
    // Two contexts are needed: the gated frame keeps its own until it is output, so with one the
    // second DecodeFrame would wait for it and gate.Submit() would never be reached.
    Vp6Decoder* d = nullptr;
    ASSERT_EQ(Vp6Decoder::Create(&d, 32, 16, 2, &manager, 63, 63, false), 1);
    Output out;
    const std::vector<uint8_t> key = KeyFrame(1, 2);
    const std::vector<uint8_t> inter = InterFrame(false, 3);
    Ot::Jobs::JobHandle gate;
    Vp6Decoder::DecodeFrame(d, key.data(), key.size(), 0, Record, reinterpret_cast<uintptr_t>(&out), 22, 33, nullptr,
                            &gate);
    Vp6Decoder::DecodeFrame(d, inter.data(), inter.size(), 1, Record, reinterpret_cast<uintptr_t>(&out), 22, 33,
                            nullptr, nullptr);
    // The pause gives an output that ignored the gate time to show up.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(out.count.load(), 0) << "the gate holds frame 0 and frame 1 waits for it";
    // Must come before Destroy, which waits for frame 1's output and through it for the gate.
    gate.Submit();
    Vp6Decoder::Destroy(&d);
    EXPECT_EQ(out.frames, (std::vector<uint32_t>{0, 1}));
}

TEST_F(Vp6DecoderTest, AChainHandleOrdersOutputsAcrossCalls)
{
    Vp6Decoder* d = nullptr;
    ASSERT_EQ(Vp6Decoder::Create(&d, 32, 16, 2, &manager, 63, 63, false), 1);
    Output out;
    const std::vector<uint8_t> key = KeyFrame(1, 2);
    Ot::Jobs::JobHandle chain;
    Vp6Decoder::DecodeFrame(d, key.data(), key.size(), 0, Record, reinterpret_cast<uintptr_t>(&out), 22, 33, &chain,
                            nullptr);
    EXPECT_TRUE(chain.IsValid()) << "an empty chain takes the frame's output job";
    Vp6Decoder::Destroy(&d);
    // The handle is the caller's and can still be asked after the decoder is gone.
    EXPECT_TRUE(chain.IsDone());
    EXPECT_EQ(out.count.load(), 1);
}

TEST_F(Vp6DecoderTest, DestroyRightAfterCreateFreesEverything)
{
    jobs_test::RecordingAllocator vp6;
    Vp6SetAllocator(&vp6);
    Vp6Decoder* d = nullptr;
    ASSERT_EQ(Vp6Decoder::Create(&d, 640, 480, 2, &manager, 63, 63, false), 1);
    EXPECT_GT(vp6.Outstanding(), 0);
    // No frame was ever queued, so there is no last output to wait for.
    EXPECT_EQ(Vp6Decoder::Destroy(&d), 1);
    EXPECT_EQ(vp6.Outstanding(), 0);
    // The first call emptied d, so this one gets a null decoder and must still return 1.
    EXPECT_EQ(Vp6Decoder::Destroy(&d), 1);
    Vp6SetAllocator(nullptr);
}

// The release rules over a pool of four slots, frame by frame as the decoder takes them.
TEST(Vp6BufferRelease, PreviousAndGoldenFramesLiveUntilReplaced)
{
    Mutex mutex;
    Semaphore free;
    // Starts at 0 and take() never waits on it, so its count is exactly the number of slots given
    // back.
    ASSERT_TRUE(SemaphoreInit(free, 0));
    Vp6BufferSlot slots[4];
    for (Vp6BufferSlot& s : slots)
        s = Vp6BufferSlot{nullptr, -1, 0, 0};
    Vp6FrameBufferPool pool{nullptr, nullptr, slots, 4, &mutex, &free};
    // Takes the lowest free slot and marks it busy, as a frame being decoded; -1 when none is
    // free.
    auto take = [&](int32_t frame, bool golden) {
        for (Vp6BufferSlot& s : slots)
            if (s.frameNumber < 0)
            {
                s = Vp6BufferSlot{nullptr, frame, uint8_t(golden), 1};
                return int(&s - slots);
            }
        return -1;
    };
    auto frames = [&]() {
        std::vector<int32_t> f;
        for (const Vp6BufferSlot& s : slots)
            f.push_back(s.frameNumber);
        return f;
    };
    EXPECT_EQ(take(0, true), 0);
    Vp6Decoder::ReleaseBuffers(pool, 0);
    EXPECT_EQ(slots[0].busy, 0);
    EXPECT_EQ(take(1, false), 1);
    Vp6Decoder::ReleaseBuffers(pool, 1);
    EXPECT_EQ(frames(), (std::vector<int32_t>{0, 1, -1, -1})) << "0 stays golden, 1 is the previous";
    EXPECT_EQ(take(2, true), 2);
    Vp6Decoder::ReleaseBuffers(pool, 2);
    EXPECT_EQ(frames(), (std::vector<int32_t>{-1, -1, 2, -1})) << "1 not golden, 0 the old golden";
    EXPECT_EQ(SemaphoreGetCount(free), 2);
    EXPECT_EQ(take(3, false), 0);
    Vp6Decoder::ReleaseBuffers(pool, 3);
    EXPECT_EQ(frames(), (std::vector<int32_t>{3, -1, 2, -1})) << "2 stays golden";
    // A new run from frame 0: every stale slot that is not busy goes.
    slots[1] = Vp6BufferSlot{nullptr, 7, 0, 1};
    // Slot 3 is the only free one. Releasing frame 0 then drops 3 and the old golden 2 although
    // their numbers are higher, while 7 stays because it is still busy.
    EXPECT_EQ(take(0, true), 3);
    Vp6Decoder::ReleaseBuffers(pool, 0);
    EXPECT_EQ(frames(), (std::vector<int32_t>{-1, 7, -1, 0}));
    EXPECT_EQ(slots[3].busy, 0);
    SemaphoreDestroy(free);
}

TEST(Vp6GlobalTables, InitMayRunAgainWithTheSameValues)
{
    Vp6InitGlobalTables();
    // A copy is needed because the second call writes to the same table.
    int16_t first[8][4];
    std::memcpy(first, MmxIdctConstants, sizeof(first));
    const KernelTable table = g_kernelTable;
    Vp6InitGlobalTables();
    EXPECT_EQ(std::memcmp(first, MmxIdctConstants, sizeof(first)), 0);
    EXPECT_EQ(std::memcmp(&table, &g_kernelTable, sizeof(table)), 0);
    // Compared as unsigned because the entry is a signed 16-bit value: 64277 is stored as -1259.
    EXPECT_EQ(uint16_t(MmxIdctConstants[0][0]), 64277);
    EXPECT_EQ(MmxIdctConstants[7][3], 8);
    Vp6ShutdownGlobalTables();
}
} // namespace
