/*
 * Runs the audio stream on real files and memory blocks built from small records that carry their
 * own length. CutRecord builds a record and CutRecords, as the boundary function, finds its end
 * and notes the total it was passed. Most tests queue reads, drain the stream and compare the
 * bytes, the chunk lengths and those totals. Others hold chunks back to watch the states change.
 * The stream reads on its own time, so the helpers poll with a 10 s limit.
 */
#include "audio/core/audio_stream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/filesystem/filesystem_test_support.h"
#include "platform/clock.h"

namespace ko::audio::core
{
namespace
{
// Records of a one-byte length each; a record whose second byte is 'L' is the last of its read.
struct RecordCutter
{
    std::vector<uint32_t> totals; // the totals the stream passed, one per chunk cut
    uint32_t claimExtra = 0;      // added to every length (a lying boundary function)
    uint32_t answer = 1;          // what a complete record answers when not the last
};

// Two bytes are needed to see the length and the kind, then the whole record must be there: with
// 12 bytes of a 30-byte record the answer is 0.
uint32_t CutRecords(const uint8_t* data, uint32_t available, uint32_t total, void* context, uint32_t* out)
{
    auto* cutter = static_cast<RecordCutter*>(context);
    if (available < 2 || available < data[0])
        return 0;
    *out = data[0] + cutter->claimExtra;
    // Noted only once a record is complete, so the list does not depend on how many pieces the
    // bytes arrived in.
    cutter->totals.push_back(total);
    return data[1] == 'L' ? 2 : cutter->answer;
}

// The length must be at least 2, as the first two characters are overwritten. The filler depends
// on the length (30 gives 'e', 43 gives 'r'), so swapped or shifted records show up in a
// comparison.
std::string CutRecord(uint8_t length, char kind)
{
    std::string s(length, char('a' + length % 26));
    s[0] = char(length);
    s[1] = kind;
    return s;
}

struct AudioStreamGot
{
    std::string bytes;
    std::vector<uint32_t> lengths;
    std::vector<uint32_t> reads;
};

// Takes and gives back every chunk until the stream has nothing left, or 10 s pass.
AudioStreamGot DrainAudioStream(AudioStream* stream)
{
    AudioStreamGot got;
    const uint32_t deadline = platform::TickMs() + 10000;
    for (;;)
    {
        bool any = false;
        while (AudioStreamChunk* c = TakeCompletedData(stream))
        {
            // The bytes are copied before the release, because the chunk's data is valid only
            // until then.
            got.bytes.append(reinterpret_cast<const char*>(c->data), c->length);
            got.lengths.push_back(c->length);
            got.reads.push_back(c->entryHandle);
            ReleaseRequest(stream, c);
            any = true;
        }
        // Idle means that nothing is being read and no chunk is left. A chunk completed after the
        // inner loop ended keeps the stream from being idle, so the next round picks it up.
        if (!any && GetStreamState(stream) == kStreamIdle)
            return got;
        // The signed difference stays right when the millisecond counter wraps past zero.
        if (int32_t(platform::TickMs() - deadline) > 0)
        {
            ADD_FAILURE() << "stream did not drain";
            return got;
        }
        if (!any)
            platform::SleepMs(1);
    }
}

// Waits until a chunk is complete (or 10 s pass).
AudioStreamChunk* WaitForAudioChunk(AudioStream* stream)
{
    // The chunk is not released here: the caller owes a ReleaseRequest. Null means the time ran
    // out.
    const uint32_t deadline = platform::TickMs() + 10000;
    while (int32_t(platform::TickMs() - deadline) <= 0)
    {
        if (AudioStreamChunk* c = TakeCompletedData(stream))
            return c;
        platform::SleepMs(1);
    }
    return nullptr;
}

class AudioStreamTest : public ko::core::filesystem::testing::DriveFixture
{
protected:
    void TearDown() override
    {
        // The stream goes before the drive is torn down and before the ring is freed, since a read
        // may still be writing into the ring. Null is accepted, which lets a test destroy the
        // stream itself and clear the pointer.
        DestroyStream(stream);
        DriveFixture::TearDown();
    }
    void Make(uint32_t bytes, uint32_t depth)
    {
        // Resizing the ring could move its memory, so an earlier stream must be destroyed before
        // Make is called again.
        ring.assign(bytes, 0);
        stream = CreateStream(this, ring.data(), bytes, depth);
        ASSERT_NE(stream, nullptr);
    }
    std::vector<uint8_t> ring;
    AudioStream* stream = nullptr;
};

TEST_F(AudioStreamTest, TheBoundaryFunctionCutsTheReadAndSeesTheBytesAlreadyCut)
{
    // 93 bytes in three records. The totals expected below are the bytes before each record: 0, 30
    // and 30 + 43 = 73.
    const std::string content = CutRecord(30, 'x') + CutRecord(43, 'x') + CutRecord(20, 'x');
    WriteHostFile("records.bin", content);
    for (const bool memory : {false, true})
    {
        SCOPED_TRACE(memory ? "memory" : "file");
        Make(8192, 2);
        EXPECT_EQ(GetStreamOwner(stream), this);
        RecordCutter cutter;
        const uint32_t read = memory ? ReadMemory(stream, content.data(), uint32_t(content.size()), &CutRecords, &cutter)
                                     : Read(stream, "C:/records.bin", 0, &CutRecords, &cutter);
        ASSERT_NE(read, 0u);
        const AudioStreamGot got = DrainAudioStream(stream);
        EXPECT_EQ(got.bytes, content);
        EXPECT_EQ(got.lengths, (std::vector<uint32_t>{30, 43, 20}));
        EXPECT_EQ(got.reads, (std::vector<uint32_t>{read, read, read}));
        EXPECT_EQ(cutter.totals, (std::vector<uint32_t>{0, 30, 73}));
        EXPECT_EQ(GetReadState(stream, read), kReadFinished);
        EXPECT_EQ(GetStreamSize(stream), content.size());
        DestroyStream(stream);
        // Cleared so that TearDown does not destroy the stream a second time.
        stream = nullptr;
    }
}

TEST_F(AudioStreamTest, ALastChunkEndsTheReadAndTheNextReadStartsAfresh)
{
    // The 3000 bytes after the 'L' record must not arrive. 'j' is 106, so cutting on past that
    // record would show as chunks of 106 bytes.
    const std::string first = CutRecord(30, 'x') + CutRecord(25, 'L') + std::string(3000, 'j');
    const std::string second = CutRecord(40, 'x') + CutRecord(10, 'x');
    WriteHostFile("first.bin", first);
    Make(8192, 2);
    RecordCutter a;
    RecordCutter b;
    const uint32_t one = Read(stream, "C:/first.bin", 0, &CutRecords, &a);
    // Queued before the first read is drained, so two records can be in use together and a shared
    // total would be noticed.
    const uint32_t two = ReadMemory(stream, second.data(), uint32_t(second.size()), &CutRecords, &b);
    ASSERT_NE(one, 0u);
    ASSERT_NE(two, 0u);
    const AudioStreamGot got = DrainAudioStream(stream);
    EXPECT_EQ(got.bytes, first.substr(0, 55) + second);
    EXPECT_EQ(got.lengths, (std::vector<uint32_t>{30, 25, 40, 10}));
    EXPECT_EQ(a.totals, (std::vector<uint32_t>{0, 30}));
    EXPECT_EQ(b.totals, (std::vector<uint32_t>{0, 40})) << "each read counts its own bytes";
    EXPECT_EQ(GetReadState(stream, one), kReadFinished);
    EXPECT_EQ(GetReadState(stream, two), kReadFinished);
}

TEST_F(AudioStreamTest, LengthsPastTheBytesThereCutNothingAndUnknownAnswersWaitForMore)
{
    const std::string content = CutRecord(30, 'x') + CutRecord(20, 'x');
    for (const uint32_t answer : {1u, 7u})
    {
        SCOPED_TRACE(answer);
        Make(8192, 2);
        RecordCutter liar;
        // One round lies about the length, claiming 5030 bytes where at most 50 exist. The other
        // gives true lengths with an answer that is neither 1 nor 2.
        liar.claimExtra = answer == 1 ? 5000 : 0;
        liar.answer = answer;
        ASSERT_NE(ReadMemory(stream, content.data(), uint32_t(content.size()), &CutRecords, &liar), 0u);
        const AudioStreamGot got = DrainAudioStream(stream);
        // No chunk is believed: the read's bytes arrive whole at its end.
        EXPECT_EQ(got.lengths, (std::vector<uint32_t>{50}));
        EXPECT_EQ(got.bytes, content);
        DestroyStream(stream);
        stream = nullptr;
    }
}

TEST_F(AudioStreamTest, ReadStatesBufferedBytesAndTheStreamStateFollowTheChunks)
{
    const std::string content = CutRecord(30, 'x') + CutRecord(20, 'x');
    Make(8192, 2);
    RecordCutter cutter;
    EXPECT_EQ(GetStreamState(stream), kStreamIdle);
    const uint32_t read = ReadMemory(stream, content.data(), uint32_t(content.size()), &CutRecords, &cutter);
    ASSERT_NE(read, 0u);
    // Both chunks are taken and kept, unlike in the drain helper, so that the states can be
    // checked between taking and releasing.
    AudioStreamChunk* first = WaitForAudioChunk(stream);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->length, 30u);
    AudioStreamChunk* second = WaitForAudioChunk(stream);
    ASSERT_NE(second, nullptr);
    // Both taken, both still held: reading is over, the data is not given back.
    EXPECT_EQ(GetBufferedSize(stream, read), 0u);
    EXPECT_EQ(GetStreamState(stream), kStreamEndOfData);
    ReleaseRequest(stream, first);
    EXPECT_EQ(GetStreamState(stream), kStreamEndOfData);
    ReleaseRequest(stream, second);
    EXPECT_EQ(GetStreamState(stream), kStreamIdle);
    // The id of a finished read still answers after its last chunk has gone back.
    EXPECT_EQ(GetReadState(stream, read), kReadFinished);
    EXPECT_EQ(GetReadState(stream, 0), kReadStale);
    EXPECT_EQ(GetReadState(stream, read + 0x100), kReadStale) << "another generation of the entry";
    EXPECT_EQ(GetBufferedSize(stream, read + 0x100), 0u);
}

TEST_F(AudioStreamTest, ACancelledReadFailsAndReadAgainRereadsTheLastFile)
{
    std::string content;
    // 20000 bytes against a ring of 4096, with a chunk held: the read cannot finish before it is
    // cancelled.
    for (int i = 0; i < 200; ++i)
        content += CutRecord(100, 'x');
    WriteHostFile("long.bin", content);
    Make(4096, 2);
    RecordCutter cutter;
    const uint32_t read = Read(stream, "C:/long.bin", 0, &CutRecords, &cutter);
    ASSERT_NE(read, 0u);
    AudioStreamChunk* held = WaitForAudioChunk(stream);
    ASSERT_NE(held, nullptr);
    CancelRead(read, stream);
    EXPECT_EQ(GetReadState(stream, read), kReadFailed);
    // A chunk taken before the cancel still has to be given back. Otherwise the stream would not
    // become idle and the drain below would run into its time limit.
    ReleaseRequest(stream, held);
    DrainAudioStream(stream);

    RecordCutter again;
    // 19800 is the start of record 198, so 200 bytes in two records remain.
    const uint32_t tail = ReadAgain(stream, 19800, &CutRecords, &again);
    ASSERT_NE(tail, 0u);
    const AudioStreamGot got = DrainAudioStream(stream);
    EXPECT_EQ(got.bytes, content.substr(19800));
    EXPECT_EQ(got.lengths, (std::vector<uint32_t>{100, 100}));
    // The size is that of the whole file, not of the part read from the offset.
    EXPECT_EQ(GetStreamSize(stream), content.size());

    // Cancelling everything leaves nothing to take.
    ASSERT_NE(Read(stream, "C:/long.bin", 0, &CutRecords, &cutter), 0u);
    CancelPending(stream);
    // Takes and returns whatever chunks might be left, so the idle check does not depend on how
    // far the read had got.
    DrainAudioStream(stream);
    EXPECT_EQ(GetStreamState(stream), kStreamIdle);
}

TEST_F(AudioStreamTest, NullsAndMissingArgumentsAreRefused)
{
    EXPECT_EQ(CreateStream(nullptr, nullptr, 4096, 2), nullptr);
    std::vector<uint8_t> small(32);
    // 32 bytes is below the smallest buffer of 64.
    EXPECT_EQ(CreateStream(nullptr, small.data(), 32, 2), nullptr);
    // A working stream, so the refusals of a null path and null data below come from those
    // arguments alone.
    Make(4096, 1);
    // Depth 0 is refused before anything is made, so the ring the live stream is using is not
    // touched.
    EXPECT_EQ(CreateStream(nullptr, ring.data(), 4096, 0), nullptr);
    EXPECT_EQ(Read(stream, nullptr, 0, &CutRecords, nullptr), 0u);
    EXPECT_EQ(ReadMemory(stream, nullptr, 10, &CutRecords, nullptr), 0u);
    EXPECT_EQ(Read(nullptr, "C:/x", 0, nullptr, nullptr), 0u);
    EXPECT_EQ(TakeCompletedData(nullptr), nullptr);
    EXPECT_EQ(GetStreamState(nullptr), kStreamIdle);
    EXPECT_EQ(GetStreamSize(nullptr), 0u);
}
} // namespace
} // namespace ko::audio::core
