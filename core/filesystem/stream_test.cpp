#include "core/filesystem/stream.h"

#include "core/filesystem/file_handle.h"
#include "core/filesystem/filesystem_test_support.h"
#include "platform/clock.h"

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

namespace ko::core::filesystem
{
namespace
{
using testing::DriveFixture;

std::string Pattern(size_t size, uint32_t seed)
{
    std::string s(size, 0);
    for (size_t i = 0; i < size; ++i)
        s[i] = char((i * 7 + seed) & 0xFF);
    return s;
}

uint32_t NeverParser(const uint8_t*, uint32_t, uint32_t, void*, uintptr_t, uintptr_t, uint32_t*)
{
    return 0;
}

// Claims a chunk longer than what is there, or of no length: both must count as no chunk.
uint32_t LyingParser(const uint8_t*, uint32_t length, uint32_t, void*, uintptr_t word1, uintptr_t,
                     uint32_t* out)
{
    *out = word1 ? length + 100 : 0;
    return 1;
}

// Chunks of 100 bytes; word1 is the first byte this parser node takes.
uint32_t ByFirstByte(const uint8_t* data, uint32_t length, uint32_t, void*, uintptr_t word1, uintptr_t,
                     uint32_t* out)
{
    if (length < 100 || data[0] != uint8_t(word1))
        return 0;
    *out = 100;
    return 1;
}

// A 16-bit length at each chunk's start, as streamed formats have.
uint32_t LengthPrefixed(const uint8_t* data, uint32_t length, uint32_t, void*, uintptr_t, uintptr_t,
                        uint32_t* out)
{
    if (length < 2)
        return 0;
    *out = uint32_t(data[0] | data[1] << 8);
    return 1;
}

// Length-prefixed chunks; one whose third byte is 'E' is the last of its entry (a length of 0
// there ends the entry with no chunk).
uint32_t LengthPrefixedWithEnd(const uint8_t* data, uint32_t length, uint32_t, void*, uintptr_t, uintptr_t,
                               uint32_t* out)
{
    if (length < 3)
        return StreamParseMore;
    *out = uint32_t(data[0] | data[1] << 8);
    return data[2] == 'E' ? StreamParseLast : StreamParseChunk;
}

std::string LengthPrefixedChunk(uint16_t claimed, size_t size, char fill)
{
    std::string s(size, fill);
    s[0] = char(claimed & 0xFF);
    s[1] = char(claimed >> 8);
    return s;
}

struct Delivered
{
    std::string bytes;
    std::vector<uint32_t> lengths;
    std::vector<uint32_t> handles;
};

// Takes and releases everything until the stream is idle with nothing left, or 10 s pass.
void Drain(StreamConsumer* consumer, Delivered& out, std::vector<StreamConsumer*> others = {},
           std::vector<Delivered>* otherOut = nullptr)
{
    const uint32_t deadline = platform::TickMs() + 10000;
    for (;;)
    {
        bool any = false;
        while (StreamChunk* c = Stream::TakeCompletedData(consumer))
        {
            out.bytes.append(reinterpret_cast<const char*>(c->data), c->length);
            out.lengths.push_back(c->length);
            out.handles.push_back(c->entryHandle);
            Stream::ReleaseRequest(consumer, c);
            any = true;
        }
        for (size_t i = 0; i < others.size(); ++i)
            while (StreamChunk* c = Stream::TakeCompletedData(others[i]))
            {
                (*otherOut)[i].bytes.append(reinterpret_cast<const char*>(c->data), c->length);
                (*otherOut)[i].lengths.push_back(c->length);
                Stream::ReleaseRequest(others[i], c);
                any = true;
            }
        if (!any && Stream::GetState(consumer) == StreamIdle && consumer->pending == 0)
            return;
        if (int32_t(platform::TickMs() - deadline) > 0)
        {
            ADD_FAILURE() << "stream did not drain";
            return;
        }
        if (!any)
            platform::SleepMs(1);
    }
}

std::atomic<int> g_opens{0};
void CountOpens(Request*, const char**, uint32_t*)
{
    ++g_opens;
}

class StreamFixture : public DriveFixture
{
protected:
    void TearDown() override
    {
        if (consumer)
            Stream::Destroy(consumer);
        DriveFixture::TearDown();
    }
    void Make(uint32_t ringSize, uint32_t entries = 16, uint32_t readSize = 0,
              StreamParserFunction parser = nullptr, uint32_t entryFlags = 0)
    {
        ring.assign(ringSize + 16, 0);
        consumer = Stream::Create(entries, ring.data(), ringSize, readSize, parser, nullptr, entryFlags);
        ASSERT_NE(consumer, nullptr);
    }
    std::vector<uint8_t> ring;
    StreamConsumer* consumer = nullptr;
};

TEST_F(StreamFixture, CreationDefaults)
{
    Make(30000);
    EXPECT_EQ(Stream::GetReadSize(consumer), 6144u); // 30000 / 6 rounded up to 2048s
    EXPECT_EQ(Stream::GetLowWaterMark(consumer), 10000);
    EXPECT_EQ(Stream::GetRingSize(consumer), 30000u);
    EXPECT_EQ(consumer->id, 1u);
    EXPECT_EQ(Stream::GetState(consumer), StreamIdle);
    EXPECT_EQ(Stream::AddConsumer(consumer)->id, 2u);
    EXPECT_EQ(Stream::AddConsumer(consumer)->id, 3u);

    uint8_t small[32];
    EXPECT_EQ(Stream::Create(4, small, sizeof(small), 0, nullptr, nullptr, 0), nullptr);
    EXPECT_EQ(Stream::Create(0, ring.data(), 30000, 0, nullptr, nullptr, 0), nullptr);
}

TEST_F(StreamFixture, DefaultParserCutsFilesInto2048ByteChunksAndHandsOverTheRest)
{
    const std::string content = Pattern(5000, 1);
    WriteHostFile("a.bin", content);
    Make(30000);
    const uint32_t handle = Stream::Read(consumer, "C:/a.bin", 0);
    ASSERT_NE(handle, 0u);
    Delivered out;
    Drain(consumer, out);
    EXPECT_EQ(out.bytes, content);
    EXPECT_EQ(out.lengths, (std::vector<uint32_t>{2048, 2048, 904}));
    EXPECT_EQ(Stream::GetSourceSize(consumer), 5000u);
    for (uint32_t h : out.handles)
        EXPECT_EQ(h, handle);
}

TEST_F(StreamFixture, TwoFilesBackToBackAndTheSameNameTwiceOpensOnce)
{
    const std::string a = Pattern(3000, 1);
    const std::string b = Pattern(4100, 2);
    WriteHostFile("a.bin", a);
    WriteHostFile("b.bin", b);
    Make(40000, 16, 0, NeverParser);
    g_opens = 0;
    manager->SetOpenHook(CountOpens);
    const uint32_t ha = Stream::Read(consumer, "C:/a.bin", 0);
    const uint32_t hb = Stream::Read(consumer, "C:/b.bin", 0);
    const uint32_t hb2 = Stream::Read(consumer, "C:/b.bin", 100);
    ASSERT_TRUE(ha && hb && hb2);
    Delivered out;
    Drain(consumer, out);
    // With no parser accepting, each entry's data arrives as one final chunk at its end.
    EXPECT_EQ(out.bytes, a + b + b.substr(100));
    EXPECT_EQ(out.lengths, (std::vector<uint32_t>{3000, 4100, 4000}));
    EXPECT_EQ(out.handles, (std::vector<uint32_t>{ha, hb, hb2}));
    EXPECT_EQ(g_opens.load(), 2);
    manager->SetOpenHook(nullptr);
}

TEST_F(StreamFixture, StartOffsetsNotDivisibleByFourDeliverFromExactlyThere)
{
    const std::string content = Pattern(9000, 3);
    WriteHostFile("c.bin", content);
    Make(30000, 16, 0, NeverParser);
    for (uint64_t offset : {1ull, 2ull, 3ull, 5ull, 4097ull})
    {
        SCOPED_TRACE(offset);
        ASSERT_NE(Stream::Read(consumer, "C:/c.bin", offset), 0u);
        Delivered out;
        Drain(consumer, out);
        EXPECT_EQ(out.bytes, content.substr(size_t(offset)));
    }
}

TEST_F(StreamFixture, AFileThatCannotBeOpenedIsSkipped)
{
    const std::string content = Pattern(100, 4);
    WriteHostFile("ok.bin", content);
    Make(30000, 16, 0, NeverParser);
    const uint32_t missing = Stream::Read(consumer, "C:/missing.bin", 0);
    const uint32_t unmounted = Stream::Read(consumer, "Q:/x.bin", 0);
    ASSERT_TRUE(missing && unmounted);
    ASSERT_NE(Stream::Read(consumer, "C:/ok.bin", 0), 0u);
    Delivered out;
    Drain(consumer, out);
    EXPECT_EQ(out.bytes, content);
    EXPECT_EQ(Stream::GetEntry(consumer, missing), nullptr);
    EXPECT_EQ(Stream::GetEntry(consumer, unmounted), nullptr);
}

TEST_F(StreamFixture, GivenHandlesAreReadButNotClosed)
{
    const std::string content = Pattern(3000, 5);
    WriteHostFile("h.bin", content);
    FileHandle handle("C:/h.bin", OpenExisting, manager->FindQueue("C:"));
    ASSERT_TRUE(handle.IsValid());
    Make(30000, 16, 0, NeverParser);
    ASSERT_NE(Stream::ReadHandle(consumer, &handle, 10), 0u);
    ASSERT_NE(Stream::ReadAgain(consumer, 2990), 0u);
    Delivered out;
    Drain(consumer, out);
    EXPECT_EQ(out.bytes, content.substr(10) + content.substr(2990));
    EXPECT_TRUE(handle.IsValid());
    Stream::Destroy(consumer);
    consumer = nullptr;
    EXPECT_TRUE(handle.IsValid());
}

TEST_F(StreamFixture, AMemoryBlockLargerThanTheRingArrivesInPieces)
{
    const std::string block = Pattern(50000, 6);
    Make(8192, 4, 2048);
    const uint32_t handle = Stream::ReadMemory(consumer, block.data(), uint32_t(block.size()));
    ASSERT_NE(handle, 0u);
    // The ring cannot hold the block: the stream waits for space until chunks come back.
    EXPECT_EQ(Stream::GetState(consumer), StreamWaitingForSpace);
    Delivered out;
    Drain(consumer, out);
    EXPECT_EQ(out.bytes, block);
    EXPECT_GT(out.lengths.size(), 20u);
}

TEST_F(StreamFixture, OutOfOrderReleasesFreeSpaceOnlyUpToTheOldestTakenChunk)
{
    const std::string block = Pattern(50000, 7);
    Make(8192, 4, 2048);
    ASSERT_NE(Stream::ReadMemory(consumer, block.data(), uint32_t(block.size())), 0u);
    ASSERT_EQ(Stream::GetState(consumer), StreamWaitingForSpace);
    std::vector<StreamChunk*> taken;
    while (StreamChunk* c = Stream::TakeCompletedData(consumer))
        taken.push_back(c);
    ASSERT_GE(taken.size(), 3u);
    std::string firstPart;
    for (StreamChunk* c : taken)
        firstPart.append(reinterpret_cast<const char*>(c->data), c->length);
    EXPECT_EQ(firstPart, block.substr(0, firstPart.size()));
    for (size_t i = 1; i < taken.size(); ++i)
        Stream::ReleaseRequest(consumer, taken[i]);
    // Everything but the oldest is back, yet no new data arrives past it.
    EXPECT_EQ(Stream::GetBuffered(consumer), int32_t(taken[0]->length));
    EXPECT_EQ(Stream::GetState(consumer), StreamWaitingForSpace);
    EXPECT_EQ(Stream::TakeCompletedData(consumer), nullptr);
    Stream::ReleaseRequest(consumer, taken[0]);
    Delivered out;
    Drain(consumer, out);
    EXPECT_EQ(firstPart + out.bytes, block);
}

TEST_F(StreamFixture, HandlesCarryAGenerationAndStaleOnesAnswerNothing)
{
    const std::string block = Pattern(50000, 8);
    // 2048-byte chunks nobody takes yet: the ring fills and the first entry waits for space.
    Make(8192, 2, 2048);
    const uint32_t first = Stream::ReadMemory(consumer, block.data(), 40000);
    const uint32_t second = Stream::ReadMemory(consumer, block.data(), 100);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(Stream::ReadMemory(consumer, block.data(), 100), 0u); // both entries in use
    EXPECT_NE(first & 0xFF, second & 0xFF);
    EXPECT_EQ((second & ~0xFFu) - (first & ~0xFFu), 256u);
    StreamEntry* entry = Stream::GetEntry(consumer, first);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->state, StreamEntryReading);
    EXPECT_EQ(Stream::GetEntry(consumer, first ^ 0x100u), nullptr);        // another generation
    EXPECT_EQ(Stream::GetEntry(consumer, (first & ~0xFFu) | 7u), nullptr); // index out of range

    // Cancel the queued one: it is gone at once and its entry is free again.
    Stream::Cancel(consumer, second);
    EXPECT_EQ(Stream::GetEntry(consumer, second), nullptr);
    const uint32_t third = Stream::ReadMemory(consumer, block.data(), 64);
    ASSERT_NE(third, 0u);
    EXPECT_EQ(third & 0xFF, second & 0xFF);
    EXPECT_EQ(Stream::GetEntry(consumer, second), nullptr);
    EXPECT_EQ(Stream::GetBufferedSize(consumer, second), 0u);

    // Cancelled while it waits, the first entry's chunks are withdrawn: its data never reaches
    // anyone.
    Stream::Cancel(consumer, first);
    Delivered out;
    Drain(consumer, out);
    EXPECT_EQ(out.bytes, block.substr(0, 64));
}

TEST_F(StreamFixture, LengthsOutsideTheDataAreNoChunkAndTheEntryFlagCanForbidTheRest)
{
    const std::string content = Pattern(3000, 9);
    WriteHostFile("l.bin", content);
    Make(30000, 16, 0, LyingParser);
    Stream::AddParser(consumer, 1, 1, 0); // claims too much
    Stream::AddParser(consumer, 1, 0, 0); // claims nothing
    ASSERT_NE(Stream::Read(consumer, "C:/l.bin", 0), 0u);
    Delivered out;
    Drain(consumer, out);
    EXPECT_EQ(out.lengths, (std::vector<uint32_t>{3000}));
    EXPECT_EQ(out.bytes, content);

    ASSERT_NE(Stream::Read(consumer, "C:/l.bin", 0, nullptr, nullptr, StreamEntryNoRemainder), 0u);
    Delivered none;
    Drain(consumer, none);
    EXPECT_TRUE(none.bytes.empty());
}

TEST_F(StreamFixture, AChunkLongerThanTheRingEndsItsEntryInsteadOfStallingTheStream)
{
    // A good chunk, then one that claims more than the 8192-byte ring can ever hold.
    const std::string good = LengthPrefixedChunk(100, 100, 'g');
    const std::string bad = good + LengthPrefixedChunk(20000, 20000, 'b');
    const std::string after = LengthPrefixedChunk(300, 300, 'a');
    WriteHostFile("bad.bin", bad);
    WriteHostFile("after.bin", after);
    for (const bool memory : {false, true})
    {
        SCOPED_TRACE(memory ? "memory" : "file");
        Make(8192, 4, 2048, LengthPrefixed);
        const uint32_t cut = memory ? Stream::ReadMemory(consumer, bad.data(), uint32_t(bad.size()))
                                    : Stream::Read(consumer, "C:/bad.bin", 0);
        ASSERT_NE(cut, 0u);
        Delivered out;
        Drain(consumer, out);
        // The complete chunk before it arrives; the entry then ends cancelled, nothing more of it.
        EXPECT_EQ(out.bytes, good);
        const StreamEntry* entry = Stream::GetEntry(consumer, cut);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->state, uint32_t(StreamEntryCancelled));
        // The stream goes on with what follows.
        const uint32_t next = memory ? Stream::ReadMemory(consumer, after.data(), uint32_t(after.size()))
                                     : Stream::Read(consumer, "C:/after.bin", 0);
        ASSERT_NE(next, 0u);
        Delivered rest;
        Drain(consumer, rest);
        EXPECT_EQ(rest.bytes, after);
        EXPECT_EQ(rest.handles, (std::vector<uint32_t>{next}));
        Stream::Destroy(consumer);
        consumer = nullptr;
    }
}

TEST_F(StreamFixture, ParsersRouteChunksToTheirConsumers)
{
    std::string content;
    for (char c : std::string("ABBAB"))
        content += std::string(100, c);
    content += "tail";
    WriteHostFile("r.bin", content);
    Make(30000, 16, 0, ByFirstByte);
    StreamConsumer* second = Stream::AddConsumer(consumer);
    Stream::AddParser(consumer, 1, 'A', 0);
    Stream::AddParserForMe(second, 'B', 0);
    ASSERT_NE(Stream::Read(consumer, "C:/r.bin", 0), 0u);
    Delivered out;
    std::vector<Delivered> others(1);
    Drain(consumer, out, {second}, &others);
    EXPECT_EQ(out.bytes, std::string(100, 'A') + std::string(100, 'A') + "tail");
    EXPECT_EQ(others[0].bytes, std::string(300, 'B'));
}

TEST_F(StreamFixture, FallingBelowTheLowWaterMarkSetsTheLowFlagAndRaisesTheRequest)
{
    const std::string content = Pattern(60000, 10);
    WriteHostFile("w.bin", content);
    Make(12288, 4, 2048);
    Stream::SetLowWaterMark(consumer, 4096);
    ASSERT_NE(Stream::Read(consumer, "C:/w.bin", 0), 0u);
    // Wait until the ring is full.
    const uint32_t deadline = platform::TickMs() + 10000;
    while (Stream::GetState(consumer) != StreamWaitingForSpace && int32_t(platform::TickMs() - deadline) < 0)
        platform::SleepMs(1);
    ASSERT_EQ(Stream::GetState(consumer), StreamWaitingForSpace);
    EXPECT_FALSE(Stream::IsLow(consumer));
    EXPECT_GE(Stream::GetBuffered(consumer), 4096);

    Stream::Boost(consumer);
    EXPECT_TRUE(Stream::IsLow(consumer));
    Stream::Unboost(consumer);
    EXPECT_FALSE(Stream::IsLow(consumer));

    // Boosted with the ring full, chunks released while the ring stays at or above the mark: it
    // never falls below, and the read that refills it, arriving above the mark, clears the flag.
    Stream::Boost(consumer);
    std::string head;
    while (Stream::GetBuffered(consumer) >= 4096 + 4096)
    {
        StreamChunk* c = Stream::TakeCompletedData(consumer);
        ASSERT_NE(c, nullptr);
        ASSERT_LE(int32_t(c->length), 4096);
        head.append(reinterpret_cast<const char*>(c->data), c->length);
        Stream::ReleaseRequest(consumer, c);
    }
    const int32_t kept = Stream::GetBuffered(consumer);
    EXPECT_GE(kept, 4096);
    // The refilling read may already have landed while the last chunk went back: wait for the
    // flag itself, which only that read clears.
    const uint32_t refill = platform::TickMs() + 10000;
    while (Stream::IsLow(consumer) && int32_t(platform::TickMs() - refill) < 0)
        platform::SleepMs(1);
    EXPECT_FALSE(Stream::IsLow(consumer));
    EXPECT_GE(Stream::GetBuffered(consumer), kept);

    std::string got = head;
    std::vector<StreamChunk*> taken;
    while (StreamChunk* c = Stream::TakeCompletedData(consumer))
        taken.push_back(c);
    for (StreamChunk* c : taken)
    {
        got.append(reinterpret_cast<const char*>(c->data), c->length);
        Stream::ReleaseRequest(consumer, c);
        // The worker refills behind our back and clears the flag once the ring is above the mark
        // again; the buffered count only drops through our own releases, so after a clear it
        // reads at or above the mark.
        if (Stream::GetBuffered(consumer) < 4096)
        {
            EXPECT_TRUE(Stream::IsLow(consumer) || Stream::GetBuffered(consumer) >= 4096);
        }
    }
    Delivered out;
    Drain(consumer, out);
    EXPECT_EQ(got + out.bytes, content);
}

TEST_F(StreamFixture, StopAllAndDestroyWhileReading)
{
    const std::string content = Pattern(200000, 11);
    WriteHostFile("s.bin", content);
    Make(16384, 8, 2048);
    ASSERT_NE(Stream::Read(consumer, "C:/s.bin", 0), 0u);
    ASSERT_NE(Stream::Read(consumer, "C:/s.bin", 5), 0u);
    ASSERT_NE(Stream::Read(consumer, "C:/a_missing.bin", 5), 0u);
    platform::SleepMs(5);
    StreamChunk* held = Stream::TakeCompletedData(consumer);
    Stream::StopAll(consumer);
    EXPECT_EQ(consumer->pending, 0u);
    EXPECT_EQ(Stream::GetBuffered(consumer), 0);
    if (held)
        Stream::ReleaseRequest(consumer, held); // its bytes left the count with the stop
    EXPECT_EQ(Stream::GetBuffered(consumer), 0);
    const uint32_t deadline = platform::TickMs() + 10000;
    while (Stream::GetState(consumer) != StreamIdle && int32_t(platform::TickMs() - deadline) < 0)
        platform::SleepMs(1);
    EXPECT_EQ(Stream::GetState(consumer), StreamIdle);

    // The stream plays again after a stop.
    ASSERT_NE(Stream::Read(consumer, "C:/s.bin", 199000), 0u);
    Delivered out;
    Drain(consumer, out);
    EXPECT_EQ(out.bytes, content.substr(199000));

    // Destroying in the middle of a read waits for the request and closes the file.
    ASSERT_NE(Stream::Read(consumer, "C:/s.bin", 0), 0u);
    Stream::Destroy(consumer);
    consumer = nullptr;
}
// With nothing held a short read takes what room there is: records that fit a small ring arrive
// whole, from a file or from memory; only one longer than the ring can hold ends its entry.
TEST_F(StreamFixture, RecordsThatFitASmallRingAllArriveAndOnlyOneTooLongEndsTheEntry)
{
    const std::string content =
        LengthPrefixedChunk(30, 30, 'a') + LengthPrefixedChunk(43, 43, 'b') + LengthPrefixedChunk(20, 20, 'c');
    const std::string tooLong = LengthPrefixedChunk(30, 30, 'a') + LengthPrefixedChunk(60, 60, 'x');
    WriteHostFile("records.bin", content);
    WriteHostFile("long.bin", tooLong);
    for (uint32_t ringSize : {64u, 128u})
        for (uint32_t readSize : {16u, 32u})
            for (const bool memory : {false, true})
            {
                SCOPED_TRACE(std::to_string(ringSize) + " ring, reads of " + std::to_string(readSize) +
                             (memory ? ", memory" : ", file"));
                Make(ringSize, 4, readSize, LengthPrefixed);
                const uint32_t h = memory ? Stream::ReadMemory(consumer, content.data(), uint32_t(content.size()))
                                          : Stream::Read(consumer, "C:/records.bin", 0);
                ASSERT_NE(h, 0u);
                Delivered out;
                Drain(consumer, out);
                EXPECT_EQ(out.bytes, content);
                EXPECT_EQ(out.lengths, (std::vector<uint32_t>{30, 43, 20}));
                ASSERT_NE(Stream::GetEntry(consumer, h), nullptr);
                EXPECT_EQ(Stream::GetEntry(consumer, h)->state, uint32_t(StreamEntryReadCompletely));
                if (ringSize == 64)
                {
                    // 60 bytes and the ring's margins do not fit 64: the first record, then the end.
                    const uint32_t bad = memory ? Stream::ReadMemory(consumer, tooLong.data(), uint32_t(tooLong.size()))
                                                : Stream::Read(consumer, "C:/long.bin", 0);
                    ASSERT_NE(bad, 0u);
                    Delivered cut;
                    Drain(consumer, cut);
                    EXPECT_EQ(cut.bytes, tooLong.substr(0, 30));
                    ASSERT_NE(Stream::GetEntry(consumer, bad), nullptr);
                    EXPECT_EQ(Stream::GetEntry(consumer, bad)->state, uint32_t(StreamEntryCancelled));
                }
                Stream::Destroy(consumer);
                consumer = nullptr;
            }
}

TEST_F(StreamFixture, ALastChunkEndsItsEntryAndDropsWhatFollowsIt)
{
    std::string tail = LengthPrefixedChunk(40, 40, 'z');
    tail[2] = 'E';
    const std::string body = LengthPrefixedChunk(30, 30, 'a') + tail;
    const std::string content = body + Pattern(5000, 3);
    std::string empty = LengthPrefixedChunk(0, 20, 'q');
    empty[2] = 'E';
    const std::string after = LengthPrefixedChunk(25, 25, 'n');
    WriteHostFile("last.bin", content);
    for (const bool memory : {false, true})
        for (uint32_t readSize : {16u, 2048u})
        {
            SCOPED_TRACE(std::string(memory ? "memory" : "file") + ", reads of " + std::to_string(readSize));
            Make(8192, 8, readSize, LengthPrefixedWithEnd);
            const uint32_t h = memory ? Stream::ReadMemory(consumer, content.data(), uint32_t(content.size()))
                                      : Stream::Read(consumer, "C:/last.bin", 0);
            const uint32_t none = Stream::ReadMemory(consumer, empty.data(), uint32_t(empty.size()));
            const uint32_t next = Stream::ReadMemory(consumer, after.data(), uint32_t(after.size()));
            ASSERT_NE(h, 0u);
            ASSERT_NE(none, 0u);
            ASSERT_NE(next, 0u);
            Delivered out;
            Drain(consumer, out);
            // The 5000 bytes after the last chunk and the whole second entry never arrive; the
            // entry after them does.
            EXPECT_EQ(out.bytes, body + after);
            EXPECT_EQ(out.lengths, (std::vector<uint32_t>{30, 40, 25}));
            EXPECT_EQ(out.handles, (std::vector<uint32_t>{h, h, next}));
            for (uint32_t handle : {h, next})
            {
                ASSERT_NE(Stream::GetEntry(consumer, handle), nullptr);
                EXPECT_EQ(Stream::GetEntry(consumer, handle)->state, uint32_t(StreamEntryReadCompletely));
            }
            // An entry that ended without a chunk holds nothing and may already be reused.
            const StreamEntry* empty = Stream::GetEntry(consumer, none);
            EXPECT_TRUE(empty == nullptr || empty->state == StreamEntryReadCompletely);
            Stream::Destroy(consumer);
            consumer = nullptr;
        }
}
} // namespace
} // namespace ko::core::filesystem
