#include "audio/voices/stream_buffers.h"

#include <gtest/gtest.h>

#include "audio/voices/stream_test_support.h"

namespace
{
struct StreamBuffersTest : ::testing::Test
{
    static constexpr uint32_t kCapacity = 256;
    alignas(16) static inline uint8_t bufferA[kCapacity];
    alignas(16) static inline uint8_t bufferB[kCapacity];
    StreamBuffers s;

    void SetUp() override
    {
        uint8_t* const buffers[2] = {bufferA, bufferB};
        s.Attach(buffers, kCapacity);
        s.Reset();
    }
    // Reads from memory until the state stops changing or the limit is reached.
    void ReadAll(const StreamBytes& b, int calls = 10)
    {
        for (int i = 0; i < calls; ++i)
            s.ReadFromMemory(b.Data(), b.Size());
    }
};

TEST_F(StreamBuffersTest, InitAttachAndReset)
{
    StreamBuffers fresh;
    fresh.Init();
    EXPECT_EQ(fresh.packets[0].id, 0);
    EXPECT_EQ(fresh.packets[1].id, 1);
    EXPECT_EQ(fresh.readState, 0u);
    EXPECT_EQ(fresh.slots[0].buffer, nullptr);
    uint8_t* const buffers[2] = {bufferA, bufferB};
    fresh.Attach(buffers, kCapacity);
    EXPECT_EQ(fresh.packets[0].id, 1);
    EXPECT_EQ(fresh.packets[1].id, 2);
    EXPECT_EQ(fresh.packets[1].data.Get(), bufferB);
    EXPECT_EQ(fresh.slots[0].buffer, bufferA);
    EXPECT_EQ(fresh.capacity, kCapacity);
    EXPECT_EQ(fresh.readState, 0u);
    fresh.header.loopOffset = 99;
    fresh.header.codec = 5;
    fresh.cursor = 7;
    fresh.Reset();
    EXPECT_EQ(fresh.slots[0].size, 4u);
    EXPECT_EQ(fresh.slots[0].state, 1u);
    EXPECT_EQ(fresh.slots[1].size, 0u);
    EXPECT_EQ(fresh.readState, 1u);
    EXPECT_EQ(fresh.cursor, 0u);
    EXPECT_EQ(fresh.header.codec, 0);
    EXPECT_EQ(fresh.header.loopOffset, 99u) << "the loop offset stays";
    // Reading a stream that has not been reset does nothing.
    StreamBuffers idle;
    idle.Init();
    idle.ReadFromMemory(bufferA, kCapacity);
    EXPECT_EQ(idle.readState, 0u);
}

TEST_F(StreamBuffersTest, HeaderFieldsAndOnePacketPerCall)
{
    StreamBytes b;
    b.Header(5, 2, 44100, false, 0, 28).Packet(10, 300, 1).Packet(20, 400, 50).End();
    s.ReadFromMemory(b.Data(), b.Size());
    EXPECT_TRUE(s.IsHeaderRead());
    EXPECT_EQ(s.header.codec, 5);
    EXPECT_EQ(s.header.channels, 2);
    EXPECT_EQ(s.header.sampleRate, 44100u);
    EXPECT_EQ(s.header.version, 1);
    EXPECT_EQ(s.header.flag, 1);
    EXPECT_EQ(s.header.loopFlag, 0);
    EXPECT_EQ(s.header.count, 77u);
    // The first call read the header and the first packet; the first is a new segment.
    EXPECT_TRUE(s.IsFull(0));
    EXPECT_TRUE(s.IsEmpty(1));
    EXPECT_EQ(s.packets[0].frames, 300);
    EXPECT_EQ(s.packets[0].newSegment, 1);
    EXPECT_EQ(bufferA[0], 1);
    EXPECT_EQ(bufferA[9], 10);
    EXPECT_EQ(s.slots[0].filled, 10u);
    s.ReadFromMemory(b.Data(), b.Size());
    EXPECT_TRUE(s.IsFull(1));
    EXPECT_EQ(s.packets[1].frames, 400);
    EXPECT_EQ(s.packets[1].newSegment, 0);
    EXPECT_EQ(bufferB[19], 69);
    // Both slots full: nothing is read until one is given back.
    const uint32_t cursor = s.cursor;
    s.ReadFromMemory(b.Data(), b.Size());
    EXPECT_EQ(s.cursor, cursor);
    EXPECT_EQ(s.TakeFull(), &s.packets[0]);
    EXPECT_EQ(s.TakeFull(), &s.packets[1]);
    EXPECT_EQ(s.TakeFull(), nullptr);
    EncodedPacket* list[2];
    ASSERT_EQ(s.ListSubmitted(list), 2u);
    EXPECT_EQ(list[0], &s.packets[0]);
    s.Release(1);
    EXPECT_TRUE(s.IsEmpty(0));
    EXPECT_TRUE(s.IsSubmitted(1));
    ASSERT_EQ(s.ListSubmitted(list), 1u);
    EXPECT_EQ(list[0], &s.packets[1]);
    s.Release(9);
    EXPECT_TRUE(s.IsSubmitted(1));
    // The end marker without a loop ends the stream.
    s.ReadFromMemory(b.Data(), b.Size());
    EXPECT_TRUE(s.IsEnded());
}

TEST_F(StreamBuffersTest, OnlyAnEndMarkerSubmitsNothing)
{
    StreamBytes b;
    b.Header(3, 1, 32000, false, 0).End();
    s.ReadFromMemory(b.Data(), b.Size());
    EXPECT_TRUE(s.IsEnded());
    EXPECT_EQ(s.TakeFull(), nullptr);
}

TEST_F(StreamBuffersTest, ALoopRestartsAtTheOffsetWithANewSegment)
{
    StreamBytes b;
    b.Header(3, 1, 32000, true, 20).Packet(4, 10, 1).Packet(4, 11, 9).End();
    ReadAll(b, 2);
    s.TakeFull();
    s.TakeFull();
    s.Release(1);
    s.ReadFromMemory(b.Data(), b.Size()); // the end marker: back to 20
    EXPECT_EQ(s.cursor, 20u);
    EXPECT_EQ(s.readState, uint32_t(StreamBuffers::kPacketStart));
    s.ReadFromMemory(b.Data(), b.Size());
    EXPECT_TRUE(s.IsFull(0));
    EXPECT_EQ(s.packets[0].frames, 10);
    EXPECT_EQ(s.packets[0].newSegment, 1);

    // From a reader the same loop seeks.
    std::vector<uint8_t> bytes = b.bytes;
    ShortReader reader(bytes, 1000);
    StreamBuffers r;
    uint8_t* const buffers[2] = {bufferA, bufferB};
    r.Attach(buffers, kCapacity);
    r.Reset();
    for (int i = 0; i < 4; ++i)
    {
        r.Read(false, &reader, nullptr, 0);
        r.TakeFull();
        r.Release(1);
        r.Release(2);
    }
    ASSERT_EQ(reader.seeks.size(), 1u);
    EXPECT_EQ(reader.seeks[0], 20u);
}

TEST_F(StreamBuffersTest, ShortReadsResumeInTheSameState)
{
    StreamBytes b;
    b.Header(5, 8, 48000, false, 0, 24).Packet(0, 5).Packet(30, 7, 3).End();
    ShortReader reader(b.bytes, 3);
    int calls = 0;
    while (!s.IsFull(0) && calls < 100)
    {
        s.Read(false, &reader, nullptr, 0);
        ++calls;
    }
    EXPECT_EQ(s.header.channels, 8);
    EXPECT_EQ(s.packets[0].frames, 5);
    EXPECT_EQ(s.slots[0].filled, 0u) << "a packet of size 8 is full at once";
    while (!s.IsFull(1) && calls < 200)
    {
        s.Read(false, &reader, nullptr, 0);
        ++calls;
    }
    EXPECT_EQ(s.slots[1].filled, 30u);
    EXPECT_EQ(bufferB[29], 32);
    EXPECT_GE(reader.reads, uint32_t(calls)) << "a completed part goes on to the next in the same call";
}

TEST_F(StreamBuffersTest, OutOfBoundsSizesEndTheStream)
{
    struct Case
    {
        const char* what;
        StreamBytes bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"header smaller than its fields", StreamBytes().Header(5, 1, 100, false, 0, 12)});
    cases.push_back({"header larger than a buffer", StreamBytes().Header(5, 1, 100, false, 0, kCapacity + 4)});
    cases.push_back({"packet size below its header", StreamBytes().Header(5, 1, 100, false, 0)});
    cases.back().bytes.bytes.insert(cases.back().bytes.bytes.end(), {'P', 0, 0, 7, 0, 0, 0, 1});
    cases.push_back({"packet data larger than a buffer", StreamBytes().Header(5, 1, 100, false, 0).Packet(kCapacity + 1, 1)});
    cases.push_back({"memory ends inside a packet", StreamBytes().Header(5, 1, 100, false, 0).Packet(40, 1)});
    cases.back().bytes.bytes.resize(cases.back().bytes.bytes.size() - 5);
    cases.push_back({"loop offset past the data", StreamBytes().Header(5, 1, 100, true, 5000).Packet(4, 1).End()});
    for (Case& c : cases)
    {
        SetUp();
        ReadAll(c.bytes, 4);
        EXPECT_TRUE(s.IsEnded()) << c.what;
        EXPECT_EQ(s.TakeFull(), nullptr) << c.what;
    }
    // A packet exactly one buffer long is fine.
    SetUp();
    ReadAll(StreamBytes().Header(5, 1, 100, false, 0).Packet(kCapacity, 2).End(), 1);
    EXPECT_TRUE(s.IsFull(0));
}

TEST_F(StreamBuffersTest, PrefixThenReaderAndReadableStates)
{
    StreamBytes b;
    b.Header(5, 1, 100, false, 0).Packet(4, 1, 1).Packet(4, 2, 2).End();
    const uint32_t prefix = 20 + 12; // the header and the first packet in memory
    std::vector<uint8_t> rest(b.bytes.begin() + prefix, b.bytes.end());
    ShortReader reader(rest, 100);
    s.ReadPrefixThenReader(b.Data(), prefix, &reader);
    EXPECT_TRUE(s.IsFull(0));
    EXPECT_EQ(reader.reads, 0u);
    s.ReadPrefixThenReader(b.Data(), prefix, &reader);
    EXPECT_TRUE(s.IsFull(1));
    EXPECT_EQ(s.packets[1].frames, 2);
    EXPECT_GT(reader.reads, 0u);
    EXPECT_FALSE(IsReaderReadable(nullptr));
    EXPECT_TRUE(IsReaderReadable(&reader)) << "no file stream: memory";
}

TEST(PacketHeaderTest, SizeTagAndFrames)
{
    const uint8_t end[4] = {'E', 0x01, 0x02, 0x03};
    bool isEnd = false;
    EXPECT_EQ(PacketHeader::Parse(end, &isEnd), 0x010203u);
    EXPECT_TRUE(isEnd);
    const uint8_t packet[4] = {'e', 0xFF, 0x00, 0x08};
    EXPECT_EQ(PacketHeader::Parse(packet, &isEnd), 0xFF0008u);
    EXPECT_FALSE(isEnd);
    const uint8_t frames[4] = {0x12, 0x34, 0xAB, 0xCD};
    EXPECT_EQ(PacketHeader::Samples(frames), 0xABCD);
}
} // namespace
