/*
 * Exercises the ring stream, its reader wrapper, the copy cache behind it and the memory reader,
 * by comparing delivered bytes with a known pattern and device requests with the expected
 * sequence. Stream requests complete on another thread, so the tests poll with WaitFor on state,
 * buffered bytes and requests outstanding instead of assuming an order. The scripted device can
 * hold requests at a gate, which pins down moments such as a seek with two reads in flight.
 * Pointers into the ring are used under the stream's lock, and bytes are copied out before Advance
 * frees their blocks. Both fixtures close the stream and wait until it is idle before they shut
 * the file system down.
 */
#include "app/filesystem/disk_cache.h"
#include "app/filesystem/disk_cache_dov_files.h"
#include "app/filesystem/dov_file_device.h"
#include "app/filesystem/dov_file_operation.h"
#include "app/filesystem/dov_file_system.h"
#include "app/filesystem/file_stream.h"
#include "app/filesystem/file_system_host.h"
#include "app/filesystem/file_system_test_support.h"
#include "app/filesystem/memory_reader.h"
#include "app/filesystem/stream_reader.h"
#include "platform/clock.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

using dovtest::ScriptedDevice;
using dovtest::WaitFor;

namespace
{
// The two values differ so that CurrentPriority() tells which one the stream is using.
constexpr int32_t Normal = 10;
constexpr int32_t Urgent = 111;

// Streams over the scripted device, so tests decide when each read completes.
class FileStreamTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fs = std::make_unique<DovFileSystem>();
        fs->Initialise("fake:/");
        ASSERT_NE(fs->MountDevice(&device, "fake", nullptr), 0u);
    }
    void TearDown() override
    {
        // A request still held at the gate would never complete, and a close waits for the
        // requests in flight, so the gate opens before the close is asked for.
        device.OpenGate();
        if (stream.State() != FileStreamClosed)
            stream.RequestClose();
        // Closed alone is not enough: requests outstanding must also reach 0, because a late
        // callback would write to the stream and its buffer, which are destroyed right after this.
        EXPECT_TRUE(
            WaitFor([&] { return stream.State() == FileStreamClosed && stream.RequestsOutstanding() == 0; }));
        fs->Shutdown();
        fs->Release();
    }

    bool OpenStream(uint32_t bufferSize, int32_t blocks)
    {
        // The stream keeps writing through this pointer until it is closed, so the vector must not
        // be resized while a stream is open on it.
        buffer.assign(bufferSize, 0);
        return stream.Open("fake:/file", buffer.data(), bufferSize, blocks, blocks, Normal, Urgent, false, 0,
                           ~0u);
    }
    // Drains everything the stream delivers until its end, through the pointer hand-out.
    std::vector<uint8_t> ReadToEnd()
    {
        std::vector<uint8_t> out;
        // The result of the wait is dropped: if the end never comes, the bytes gathered so far are
        // returned and the caller's comparison fails.
        WaitFor(
            [&]
            {
                // Held across the hand-out, the copy and the advance, so no read callback changes
                // the ring in between.
                AutoMutex lock(stream.Lock());
                const uint8_t* p = nullptr;
                uint32_t size = 0;
                // A span stops at the end of the ring, so data that continues at its start takes
                // another pass of this loop.
                while (stream.GetReadPointer(&p, &size))
                {
                    out.insert(out.end(), p, p + size);
                    stream.Advance(size);
                }
                // The end can be known while bytes still wait in the ring and while the second
                // read of a pair is still out, so all three conditions are needed. A failed stream
                // never reaches its end, hence the other way out.
                return (stream.EndOfFile() && stream.GetBufferedBytes() == 0 &&
                        stream.RequestsOutstanding() == 0) ||
                       stream.State() == FileStreamFailed;
            });
        return out;
    }

    ScriptedDevice device;
    std::unique_ptr<DovFileSystem> fs;
    FileStream stream;
    std::vector<uint8_t> buffer;
};

TEST_F(FileStreamTest, OpenRefusesBadBlockCountsAndStaysClosed)
{
    device.data = dovtest::Pattern(10);
    buffer.assign(1024, 0);
    const struct
    {
        // Block counts of 0, -1 and 97 fall outside 1..96. The last two cases have valid counts
        // but too little buffer: 50 / 51 and 0 / 1 both give blocks of 0 bytes.
        uint32_t size;
        int32_t blocks;
    } bad[] = {{1024, 0}, {1024, -1}, {1024, 97}, {50, 51}, {0, 1}};
    for (const auto& c : bad)
    {
        EXPECT_FALSE(stream.Open("fake:/file", buffer.data(), c.size, c.blocks, c.blocks, Normal, Urgent,
                                 false, 0, ~0u))
            << c.size << "/" << c.blocks;
        EXPECT_EQ(stream.State(), FileStreamClosed);
        EXPECT_EQ(stream.RequestsOutstanding(), 0);
    }
    // The refusals happen before anything is sent to the device, not even an open that is later
    // undone.
    EXPECT_EQ(device.EventCount(), 0u);
    // The largest block count allowed, with 384 / 96 = 4 bytes for each block.
    ASSERT_TRUE(OpenStream(96 * 4, 96));
    EXPECT_EQ(stream.BlockSize(), 4u);
    // A stream that is not closed cannot be opened again.
    EXPECT_FALSE(stream.Open("fake:/file", buffer.data(), 96, 2, 2, Normal, Urgent, false, 0, ~0u));
}

TEST_F(FileStreamTest, AFailedOpenLeavesTheStreamClosed)
{
    buffer.assign(64, 0);
    // Open returns true because the request was accepted. That the file is absent is known only
    // when the open completes, and it shows as a return to closed, not as the failed state.
    ASSERT_TRUE(stream.Open("fake:/absent", buffer.data(), 64, 2, 2, Normal, Urgent, false, 0, ~0u));
    ASSERT_TRUE(WaitFor([&] { return stream.RequestsOutstanding() == 0; }));
    EXPECT_EQ(stream.State(), FileStreamClosed);
    uint8_t b;
    EXPECT_EQ(stream.Read(1, &b), 0u);
}

TEST_F(FileStreamTest, AFileShorterThanABlockEndsAfterOneShortRead)
{
    device.data = dovtest::Pattern(40);
    ASSERT_TRUE(OpenStream(256, 4)); // 64-byte blocks
    EXPECT_EQ(ReadToEnd(), device.data);
    EXPECT_TRUE(stream.EndOfFile());
    // The pair issued at the open; nothing after the short read.
    platform::SleepMs(20);
    // The read at 0 brings 40 of 64 bytes, which marks the end. The read at 64 had already been
    // issued beside it, and the sleep above gives a wrong third read time to appear.
    EXPECT_EQ(device.ReadPositions(&device.fileToken), (std::vector<uint64_t>{0, 64}));
}

TEST_F(FileStreamTest, AnExactMultipleOfTheBlockSizeEndsWithAnEmptyRead)
{
    // The reads at 0, 64, 128 and 192 each fill their block, so none of them reveals the end; it
    // takes the read at 256 to do so.
    device.data = dovtest::Pattern(4 * 64);
    ASSERT_TRUE(OpenStream(128, 2)); // 64-byte blocks, a ring smaller than the file
    EXPECT_EQ(ReadToEnd(), device.data);
    EXPECT_TRUE(stream.EndOfFile());
    // The read at 256 was answered with 0 bytes; one more may have been out beside it (and,
    // sent at a higher priority, served first).
    auto positions = device.ReadPositions(&device.fileToken);
    std::sort(positions.begin(), positions.end());
    // Five reads are those at 0 to 256; a sixth is the one at 320. Comparing sorted positions with
    // multiples of 64 also rules out gaps and repeats.
    ASSERT_GE(positions.size(), 5u);
    ASSERT_LE(positions.size(), 6u);
    for (size_t i = 0; i < positions.size(); ++i)
        EXPECT_EQ(positions[i], i * 64);
}

TEST_F(FileStreamTest, TheFirstReadOfAPairOvertakesQueuedRequestsOfTheSamePriority)
{
    device.data = dovtest::Pattern(1000);
    device.CloseGate();
    // The pair is issued when the open completes. Holding the open at the gate therefore leaves
    // time to queue a foreign request ahead of it.
    ASSERT_TRUE(OpenStream(256, 4));
    ASSERT_TRUE(device.WaitAtGate()); // the open holds the device thread

    // Another reader's request at the stream's urgent priority, queued before the pair.
    DovFileOperation other;
    uint8_t b;
    // The separate file token and the position 999 tell this one-byte read apart from the stream's
    // own in the event list.
    other.Read(&device, &device.otherToken, 999, &b, 1, Urgent);
    device.OpenGate();
    // The operation and its one-byte target live on this stack frame, so it must complete before
    // the test can return.
    dovtest::Await(other);
    // Four events are the open and three reads. The foreign read may finish before the second read
    // of the pair, so awaiting it alone would not be enough.
    ASSERT_TRUE(WaitFor([&] { return device.EventCount() >= 4; }));

    std::vector<std::pair<const void*, uint64_t>> reads;
    for (const auto& e : device.Events())
    {
        if (e.what == 'r')
            reads.emplace_back(e.file, e.position);
    }
    ASSERT_GE(reads.size(), 3u);
    // The first read of the pair passes the waiting request, so the consumer gets data soon. The
    // second takes its normal turn behind it, so the stream does not crowd out other readers.
    EXPECT_EQ(reads[0], std::make_pair(static_cast<const void*>(&device.fileToken), uint64_t(0)));
    EXPECT_EQ(reads[1], std::make_pair(static_cast<const void*>(&device.otherToken), uint64_t(999)));
    EXPECT_EQ(reads[2], std::make_pair(static_cast<const void*>(&device.fileToken), uint64_t(64)));
}

TEST_F(FileStreamTest, ReadsGoUrgentWhileLessThanAQuarterIsBuffered)
{
    device.data = dovtest::Pattern(4096);
    ASSERT_TRUE(OpenStream(256, 4)); // a quarter is 64 bytes
    // The ring fills to 256 bytes and stops; with that much buffered the priority is normal.
    ASSERT_TRUE(
        WaitFor([&] { return stream.GetBufferedBytes() == 256 && stream.RequestsOutstanding() == 0; }));
    {
        AutoMutex lock(stream.Lock());
        // An advance of 0 consumes nothing, so the 256 buffered bytes are untouched when the
        // priority is checked.
        stream.Advance(0);
    }
    EXPECT_EQ(stream.CurrentPriority(), Normal);
    // Consuming all but 10 bytes leaves less than a quarter: urgent until refilled.
    {
        // The lock stays held over both calls. Otherwise a refill could complete in between and
        // lift the 10 remaining bytes back over the limit of 64 before the priority is looked at.
        AutoMutex lock(stream.Lock());
        EXPECT_EQ(stream.Read(246, nullptr), 246u);
        EXPECT_EQ(stream.CurrentPriority(), Urgent);
    }
}

TEST_F(FileStreamTest, ReadWithoutADestinationSkips)
{
    device.data = dovtest::Pattern(300);
    ASSERT_TRUE(OpenStream(128, 4));
    // Read returns less than asked while data is on its way; with 20 bytes buffered, the reads of
    // 10 and 5 below are both served in full.
    ASSERT_TRUE(WaitFor([&] { return stream.GetBufferedBytes() >= 20; }));
    EXPECT_EQ(stream.Read(10, nullptr), 10u);
    // Skipped bytes count as consumed, so the position moves and the next copy starts at byte 10.
    EXPECT_EQ(stream.GetPosition(), 10u);
    uint8_t out[5];
    ASSERT_EQ(stream.Read(5, out), 5u);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 5), dovtest::Pattern(5, 10));
    std::vector<uint8_t> rest = ReadToEnd();
    // 300 bytes less the 10 skipped and the 5 copied leave 285, starting at byte 15.
    EXPECT_EQ(rest, dovtest::Pattern(285, 15));
}

TEST_F(FileStreamTest, TheSpanNeverWrapsTheRing)
{
    device.data = dovtest::Pattern(200);
    ASSERT_TRUE(OpenStream(64, 4)); // 16-byte blocks
    ASSERT_TRUE(
        WaitFor([&] { return stream.GetBufferedBytes() == 64 && stream.RequestsOutstanding() == 0; }));
    const uint8_t* p = nullptr;
    uint32_t size = 0;
    {
        AutoMutex lock(stream.Lock());
        ASSERT_TRUE(stream.GetReadPointer(&p, &size));
        EXPECT_EQ(p, buffer.data());
        // With the read position at the start of the ring, the four filled blocks lie next to each
        // other and come out as one span.
        EXPECT_EQ(size, 64u);
        // 40 bytes are blocks 0 and 1 plus 8 bytes of block 2. Block 2 still holds unread data and
        // cannot be refilled, so 24 old bytes and 32 new ones make the 56 awaited below.
        stream.Advance(40); // blocks 0 and 1 are free again and refill with bytes 64..95
    }
    ASSERT_TRUE(
        WaitFor([&] { return stream.GetBufferedBytes() == 56 && stream.RequestsOutstanding() == 0; }));
    {
        AutoMutex lock(stream.Lock());
        ASSERT_TRUE(stream.GetReadPointer(&p, &size));
        EXPECT_EQ(p, buffer.data() + 40);
        EXPECT_EQ(size, 24u); // blocks 2 and 3 only
        EXPECT_EQ(std::vector<uint8_t>(p, p + size), dovtest::Pattern(24, 40));
        // Reaching the end of the ring moves the read position to its start, where bytes 64..95
        // already wait. Blocks 2 and 3 cannot be refilled while the lock is held, so the
        // comparison covers 32 bytes.
        stream.Advance(24);
        ASSERT_TRUE(stream.GetReadPointer(&p, &size));
        EXPECT_EQ(p, buffer.data());
        EXPECT_EQ(std::vector<uint8_t>(p, p + 32), dovtest::Pattern(32, 64));
    }
}

TEST_F(FileStreamTest, AConsumerKeepingPaceGetsTheFileWithReadsInFileOrder)
{
    // One priority for both, so nothing may overtake: the device must see the blocks in file
    // order while the next read is issued from the callback and the consumer advances at once.
    device.data = dovtest::Pattern(64 * 200 + 17);
    buffer.assign(512, 0);
    ASSERT_TRUE(stream.Open("fake:/file", buffer.data(), 512, 8, 8, Normal, Normal, false, 0, ~0u));
    std::vector<uint8_t> got;
    ASSERT_TRUE(WaitFor(
        [&]
        {
            // The bound returns control to WaitFor now and then. The lock is taken anew on each
            // turn, so the read callback can get in between two spans.
            for (int spin = 0; spin < 1000; ++spin)
            {
                AutoMutex lock(stream.Lock());
                const uint8_t* p = nullptr;
                uint32_t size = 0;
                if (!stream.GetReadPointer(&p, &size))
                    break;
                // The bytes must be copied before Advance, which frees the block for the next read
                // to overwrite.
                got.insert(got.end(), p, p + size);
                stream.Advance(size);
            }
            return stream.EndOfFile() && stream.GetBufferedBytes() == 0 && stream.RequestsOutstanding() == 0;
        }));
    EXPECT_EQ(got, device.data);
    const auto positions = device.ReadPositions(&device.fileToken);
    // The short last block, and perhaps the read beside it that finds nothing.
    ASSERT_GE(positions.size(), 201u);
    ASSERT_LE(positions.size(), 202u);
    for (size_t i = 0; i < positions.size(); ++i)
        ASSERT_EQ(positions[i], i * 64) << "read " << i;
}

TEST_F(FileStreamTest, SeekWaitsForTheReadsInFlightThenRestarts)
{
    device.data = dovtest::Pattern(1000);
    device.CloseGate();
    device.Permit(1); // the open
    ASSERT_TRUE(OpenStream(256, 4));
    ASSERT_TRUE(device.WaitAtGate()); // the first read of the pair is held
    ASSERT_TRUE(WaitFor([&] { return stream.State() == FileStreamOpen; }));
    // Both reads of the pair, at 0 and 64, are still out, so the restart has to wait for them.
    stream.Seek(500);

    device.Permit(1); // the first read completes; the second is still out
    ASSERT_TRUE(WaitFor([&] { return stream.RequestsOutstanding() == 1; }));
    {
        AutoMutex lock(stream.Lock());
        const uint8_t* p;
        uint32_t size;
        // The block at 0 has arrived by now, but it belongs to the old position and must not be
        // handed out while the seek is pending.
        EXPECT_FALSE(stream.GetReadPointer(&p, &size));
    }
    // The position reports the target of the seek at once, before any read has been issued there.
    EXPECT_EQ(stream.GetPosition(), 500u);
    device.OpenGate();
    EXPECT_EQ(ReadToEnd(), dovtest::Pattern(500, 500));
    const auto positions = device.ReadPositions(&device.fileToken);
    ASSERT_GE(positions.size(), 3u);
    // The third read goes straight to 500, so nothing at 128 was requested for the abandoned
    // position.
    EXPECT_EQ(positions[2], 500u);
}

TEST_F(FileStreamTest, CloseWaitsForTheReadsInFlight)
{
    device.data = dovtest::Pattern(1000);
    device.CloseGate();
    device.Permit(1);
    ASSERT_TRUE(OpenStream(256, 4));
    ASSERT_TRUE(device.WaitAtGate());
    ASSERT_TRUE(WaitFor([&] { return stream.State() == FileStreamOpen; }));
    stream.RequestClose();
    // The request is only noted: the stream stays open while the device can still write into its
    // buffer.
    EXPECT_EQ(stream.State(), FileStreamOpen);
    device.OpenGate();
    ASSERT_TRUE(
        WaitFor([&] { return stream.State() == FileStreamClosed && stream.RequestsOutstanding() == 0; }));
    std::string order;
    for (const auto& e : device.Events())
        order += e.what;
    // One open, two reads, one close. The ring has two more free blocks, but a pending close stops
    // further reads.
    EXPECT_EQ(order, "orrc");
}

TEST_F(FileStreamTest, AFailedReadKeepsTheRingReadable)
{
    device.data = dovtest::Pattern(1000);
    device.failReadAt = 128;
    ASSERT_TRUE(OpenStream(256, 4)); // 64-byte blocks: the third read fails
    ASSERT_TRUE(
        WaitFor([&] { return stream.State() == FileStreamFailed && stream.RequestsOutstanding() == 0; }));
    // The blocks at 0 and 64 give 128 bytes. The block at 192 arrived as well, but it lies behind
    // the gap left by the failed read and is not delivered.
    EXPECT_EQ(stream.Read(1000, nullptr), 128u);
    platform::SleepMs(10);
    // The read beside the failed one completed; none was issued after the failure.
    EXPECT_EQ(device.ReadPositions(&device.fileToken), (std::vector<uint64_t>{0, 64, 128, 192}));
    // A failed stream does not close by itself; it still needs the request.
    stream.RequestClose();
    ASSERT_TRUE(WaitFor([&] { return stream.State() == FileStreamClosed; }));
}

TEST_F(FileStreamTest, AfterShutdownAnOpenEndsClosedAtOnce)
{
    // TearDown shuts the file system down again, so a second Shutdown has to be harmless.
    fs->Shutdown();
    buffer.assign(64, 0);
    ASSERT_TRUE(stream.Open("fake:/file", buffer.data(), 64, 2, 2, Normal, Urgent, false, 0, ~0u));
    // Checked without waiting: after a shutdown the open has already come to its end when Open
    // returns, although Open still reports true.
    EXPECT_EQ(stream.State(), FileStreamClosed);
    EXPECT_EQ(stream.RequestsOutstanding(), 0);
}

TEST_F(FileStreamTest, TheReaderWrapperReadsTheStream)
{
    device.data = dovtest::Pattern(500);
    ASSERT_TRUE(OpenStream(128, 4));
    StreamReader reader;
    EXPECT_FALSE(reader.IsValid());
    EXPECT_EQ(reader.Attach(&stream), &reader);
    EXPECT_TRUE(reader.IsValid());
    std::vector<uint8_t> out;
    ASSERT_TRUE(WaitFor(
        [&]
        {
            const uint8_t* p;
            uint32_t size;
            if (reader.GetReadPointer(&p, &size))
            {
                out.insert(out.end(), p, p + size);
                reader.Advance(size);
            }
            // AtEnd() can hold while bytes remain in the ring, so the available count must also be
            // 0 before the collected data is complete.
            return reader.AtEnd() && reader.GetAvailable() == 0 && stream.RequestsOutstanding() == 0;
        }));
    EXPECT_EQ(out, device.data);
    EXPECT_EQ(reader.GetPosition(), 500u);
}

TEST(FileStreamOnDisk, StreamsAWholeFileThroughTheDiskDevice)
{
    dovtest::TempFolder folder;
    // Twice the ring and 123 bytes more, so the ring wraps and the last read is short.
    const std::vector<uint8_t> data = dovtest::Pattern(8 * 4096 + 123);
    folder.Write("Big.bin", data);
    auto host = std::make_unique<FileSystemHost>();
    ASSERT_TRUE(host->Initialise(nullptr, folder.Root().c_str()));

    std::vector<uint8_t> ring(4 * 4096);
    FileStream stream;
    // The case differs from the name written above, so this also checks that the lookup ignores
    // case.
    ASSERT_TRUE(stream.Open("big.BIN", ring.data(), uint32_t(ring.size()), 4, 4, 8, 20, false, 0, ~0u));
    // The 10 spare bytes let a stream that delivers too much show up in the count instead of being
    // cut off at the right size.
    std::vector<uint8_t> out(data.size() + 10);
    uint32_t got = 0;
    ASSERT_TRUE(WaitFor(
        [&]
        {
            got += stream.Read(uint32_t(out.size()) - got, out.data() + got);
            const int32_t state = stream.State();
            // The stream leaves closed when Open is accepted, so seeing closed here means the open
            // failed; stopping on it avoids waiting for data that will not come.
            return (stream.EndOfFile() && stream.GetBufferedBytes() == 0) || state == FileStreamClosed ||
                   state == FileStreamFailed;
        }));
    EXPECT_EQ(got, data.size());
    out.resize(got);
    EXPECT_EQ(out, data);
    stream.RequestClose();
    ASSERT_TRUE(
        WaitFor([&] { return stream.State() == FileStreamClosed && stream.RequestsOutstanding() == 0; }));
    // The close must have given the file back to the device, not just reset the stream.
    EXPECT_EQ(host->FileDevice().OpenFileCount(), 0u);
    host->Release();
}

// A stream with the copy cache attached, both over the disk device in a scratch folder.
class FileStreamWithCacheTest : public ::testing::Test
{
protected:
    static constexpr uint32_t kBlock = 4096;
    void SetUp() override
    {
        // Copies are read back from this folder by Copy(), so it is made before the cache starts.
        folder.MakeFolder("DISC");
        folder.Write("Data.bin", data);
        fs = std::make_unique<DovFileSystem>();
        fs->Initialise(folder.Root().c_str());
        ASSERT_TRUE(device.SetDataRoot((folder.Path() + "/").c_str()));
        ASSERT_NE(fs->MountDevice(&device, "p_hdd", nullptr), 0u);
        DiskCacheConfig config;
        config.scanRoot = root.c_str();
        config.copyRoot = root.c_str();
        config.bufferSize = kBlock;
        config.allocator = &allocator;
        cache = std::make_unique<DiskCache>(config, &files);
        ASSERT_TRUE(cache->Start());
        // The cache has to be attached before the first open that asks for it.
        stream.Construct(cache.get(), 0);
    }
    void TearDown() override
    {
        if (stream.State() != FileStreamClosed)
            stream.RequestClose();
        // An early close may still be feeding the copy, so the stream must be idle before the
        // cache is destroyed. The cache in turn goes before the file system.
        EXPECT_TRUE(WaitFor([&] { return stream.State() == FileStreamClosed && stream.RequestsOutstanding() == 0; }));
        cache.reset();
        fs->Shutdown();
        fs->Release();
    }
    bool Open(uint32_t throttle = 0, int32_t cachedBlocks = 4)
    {
        ring.assign(4 * kBlock, 0);
        // The ring has four blocks when the file itself is read; cachedBlocks and throttle take
        // effect when the copy is read instead.
        return stream.Open(name.c_str(), ring.data(), uint32_t(ring.size()), 4, cachedBlocks, 8, 20, true, throttle,
                           ~0u);
    }
    std::vector<uint8_t> ReadAll()
    {
        std::vector<uint8_t> out(data.size() + 100);
        uint32_t got = 0;
        EXPECT_TRUE(WaitFor(
            [&]
            {
                got += stream.Read(uint32_t(out.size()) - got, out.data() + got);
                return (stream.EndOfFile() && stream.GetBufferedBytes() == 0) || stream.State() == FileStreamFailed;
            }));
        out.resize(got);
        return out;
    }
    void CloseAndWait()
    {
        stream.RequestClose();
        ASSERT_TRUE(WaitFor([&] { return stream.State() == FileStreamClosed && stream.RequestsOutstanding() == 0; }));
    }
    // The copy, once the cache thread has finished it.
    std::vector<uint8_t> Copy()
    {
        const uint32_t hash = DiskCache::NameHash(name.c_str(), false);
        EXPECT_TRUE(WaitFor(
            [&]
            {
                // A record exists while the copy is still being written, so it counts as finished
                // when it is present and no longer busy.
                const std::optional<DiskCache::Record> r = cache->FindRecord(hash);
                return r && r->present && !r->busy;
            }));
        char path[32];
        // The copy is named by the hash as eight upper-case hex digits with leading zeros: 0x1A2B
        // becomes DISC/00001A2B.
        std::snprintf(path, sizeof path, "DISC/%08X", hash);
        return folder.ReadBack(path);
    }

    dovtest::TempFolder folder;
    // Members are initialised in the order they are declared: root needs folder, and name needs
    // root. The cache configuration also takes a pointer into root, so the string must outlive the
    // cache.
    const std::string root = folder.Root();
    const std::string name = root + "Data.bin";
    const std::vector<uint8_t> data = dovtest::Pattern(6 * kBlock + 1000); // more than the ring holds
    std::unique_ptr<DovFileSystem> fs;
    DovFileDevice device;
    DiskCacheDovFiles files{&device};
    dovtest::MallocAllocator allocator;
    std::unique_ptr<DiskCache> cache;
    FileStream stream;
    std::vector<uint8_t> ring;
};

TEST_F(FileStreamWithCacheTest, WhatIsReadIsCopiedAndTheNextOpenReadsTheCopy)
{
    ASSERT_TRUE(Open());
    EXPECT_EQ(ReadAll(), data);
    CloseAndWait();
    // Waiting for the finished copy matters for the second open below, which is meant to find it
    // complete.
    EXPECT_EQ(Copy(), data);

    // The file changes on disk; the stream now reads the copy, at the copy's block count.
    folder.Write("Data.bin", dovtest::Pattern(100, 9));
    ASSERT_TRUE(Open(0, 2));
    EXPECT_EQ(stream.BlockCount(), 2);
    // The same 16384-byte ring cut into 2 blocks instead of 4. The layout is checked without
    // waiting, so it is settled within Open.
    EXPECT_EQ(stream.BlockSize(), 2 * kBlock);
    EXPECT_EQ(ReadAll(), data);
}

TEST_F(FileStreamWithCacheTest, AnEarlyCloseReadsOnUntilTheCopyIsWhole)
{
    ASSERT_TRUE(Open());
    // Nothing is consumed; the close still waits for the rest of the file to reach the copy.
    ASSERT_TRUE(WaitFor([&] { return stream.GetBufferedBytes() > 0; }));
    // Seven reads are needed for the 25576 bytes, but the ring has four blocks. The close
    // therefore has to reuse blocks that were never consumed, which is fine as nobody will read
    // them any more.
    CloseAndWait();
    EXPECT_TRUE(stream.EndOfFile());
    EXPECT_EQ(Copy(), data);
}

TEST_F(FileStreamWithCacheTest, ACopyIsReadNoFasterThanItsThrottle)
{
    // The first pass has no throttle and serves to make the copy; the limit applies to the second
    // open.
    ASSERT_TRUE(Open());
    EXPECT_EQ(ReadAll(), data);
    CloseAndWait();
    ASSERT_EQ(Copy(), data);
    // 4 kB a block at 80 kB/s: a read of the copy completes no sooner than 50 ms after it was
    // asked for (the short last one 12). Two are in flight at a time, so the six whole blocks
    // take at least three such waits.
    const uint32_t start = platform::TickMs();
    ASSERT_TRUE(Open(80));
    EXPECT_EQ(ReadAll(), data);
    // A lower bound only, so a slow machine cannot make it fail.
    EXPECT_GE(platform::TickMs() - start, 3 * 50u);
}

TEST_F(FileStreamWithCacheTest, ASeekGivesTheCopyUp)
{
    ASSERT_TRUE(Open());
    // Sent right after Open, so it may arrive while the open is still under way; the data must
    // start at byte 4096 either way.
    stream.Seek(kBlock);
    std::vector<uint8_t> rest = ReadAll();
    EXPECT_EQ(rest, std::vector<uint8_t>(data.begin() + kBlock, data.end()));
    CloseAndWait();
    const uint32_t hash = DiskCache::NameHash(name.c_str(), false);
    // A copy is filled from front to back, so a jump would leave a hole in it. The entry is
    // dropped, and finding no record shows that no partial copy stays behind.
    EXPECT_TRUE(WaitFor([&] { return !cache->FindRecord(hash); }));
}

TEST(MemoryReaderTest, ServesTheReaderInterfaceFromMemory)
{
    const std::vector<uint8_t> data = dovtest::Pattern(100);
    MemoryReader reader;
    EXPECT_FALSE(reader.IsValid());
    EXPECT_EQ(reader.State(), MemoryReaderIdle);
    reader.Open(data.data(), "mem", 100, "mem", false);
    EXPECT_EQ(reader.State(), MemoryReaderOpen);

    const uint8_t* p;
    uint32_t size;
    ASSERT_TRUE(reader.GetReadPointer(&p, &size));
    // The reader hands out the caller's own memory without copying, so that memory must stay valid
    // while the reader is in use.
    EXPECT_EQ(p, data.data());
    EXPECT_EQ(size, 100u);
    reader.Advance(30);
    uint8_t out[10];
    EXPECT_EQ(reader.Read(10, out), 10u);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 10), dovtest::Pattern(10, 30));
    EXPECT_EQ(reader.Read(50, nullptr), 50u);
    EXPECT_EQ(reader.GetAvailable(), 10u);
    // The position is 30 + 10 + 50 = 90, so 10 bytes are left. The request for 50 must be cut to
    // that, as the destination holds just 10.
    EXPECT_EQ(reader.Read(50, out), 10u);
    EXPECT_TRUE(reader.AtEnd());
    EXPECT_FALSE(reader.GetReadPointer(&p, &size));

    // A seek past the end stops at the end instead of handing out foreign memory.
    reader.Seek(5000);
    EXPECT_EQ(reader.GetPosition(), 100u);
    EXPECT_EQ(reader.GetAvailable(), 0u);
    // 0x100000000 + 20 cut to 32 bits is 20, so the seek lands inside the data instead of stopping
    // at the end like the one before.
    reader.Seek(0x100000000ull + 20); // the low 32 bits count
    EXPECT_EQ(reader.GetPosition(), 20u);

    reader.Close();
    EXPECT_FALSE(reader.IsValid());
    EXPECT_EQ(reader.State(), MemoryReaderIdle);
    // After the close a read delivers nothing, even though the position was 20 with 80 bytes left.
    EXPECT_EQ(reader.Read(5, out), 0u);
}
} // namespace
