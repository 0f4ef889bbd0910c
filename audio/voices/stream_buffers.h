#pragma once
// The double buffer between a streamed voice's reader and its packet player: the stream header,
// then packets read one at a time into whichever of the two buffers the player has given back.
// Streams are big-endian: a header {size, word A, word B, loop offset} and packets {tag, size,
// frames, data}; the tag 'E' ends the stream.
#include <cstdint>

#include "platform/ptr32.h"

class StreamReader;

// What a voice submits to its packet player; data lies in the voice set's stream buffers.
struct EncodedPacket
{
    Ptr32<const uint8_t> data;
    uint16_t frames;
    uint8_t id;
    uint8_t newSegment;
};
static_assert(sizeof(EncodedPacket) == 8);

struct StreamBufferSlot
{
    enum State : uint32_t
    {
        kEmpty = 1,
        kPartial = 2,
        kFull = 3,
        kSubmitted = 4,
    };
    uint8_t* buffer = nullptr;
    uint32_t size = 0;
    uint32_t filled = 0;
    uint32_t state = 0;
};

struct StreamHeader
{
    uint32_t sampleRate = 0;
    uint32_t count = 0;
    uint32_t loopOffset = 0;
    uint8_t version = 0;
    uint8_t codec = 0;
    uint8_t channels = 0;
    uint8_t flag = 0;
    uint8_t loopFlag = 0;

    // From header byte 4 on: word A, word B, 4 bytes, the loop offset.
    void Parse(const uint8_t* fromByte4);
};

namespace PacketHeader
{
// The size in bytes 1..3; end is set for the 'E' tag.
uint32_t Parse(const uint8_t* bytes, bool* end);
// Bytes 2..3 of the second four header bytes: the frame count.
uint16_t Samples(const uint8_t* bytes);
} // namespace PacketHeader

struct StreamBuffers
{
    enum ReadState : uint32_t
    {
        kNotSetUp = 0,
        kIdle = 1,
        kHeaderSize = 2,
        kHeader = 3,
        kPacketStart = 4,
        kPacketTag = 5,
        kPacketFrames = 6,
        kPacketData = 7,
        kEnded = 8,
    };
    // The smallest header: size word, word A, word B, 4 bytes and the loop offset.
    static constexpr uint32_t kSmallestHeader = 20;

    void Init();
    void Attach(uint8_t* const (&buffers)[2], uint32_t bufferCapacity);
    void Reset();
    // Memory reads stop at memorySize: a read past it ends the stream.
    bool Fill(uint32_t slot, bool fromMemory, StreamReader* reader, const uint8_t* memory, uint32_t memorySize);
    void Read(bool fromMemory, StreamReader* reader, const uint8_t* memory, uint32_t memorySize);
    // Only while the reader's file stream is readable (neither closed, closing nor opening).
    void ReadFromReader(StreamReader* reader);
    void ReadFromMemory(const uint8_t* memory, uint32_t memorySize);
    void ReadPrefixThenReader(const uint8_t* memory, uint32_t memorySize, StreamReader* reader);
    uint32_t ListSubmitted(EncodedPacket** out);
    EncodedPacket* TakeFull();
    void Release(uint8_t id);

    bool IsHeaderRead() const { return readState > kHeader; }
    bool IsEnded() const { return readState == kEnded; }
    bool IsIdle() const { return readState == kIdle; }
    bool IsSubmitted(uint32_t slot) const { return slots[slot].state == StreamBufferSlot::kSubmitted; }
    bool IsEmpty(uint32_t slot) const { return slots[slot].state == StreamBufferSlot::kEmpty; }
    bool IsFull(uint32_t slot) const { return slots[slot].state == StreamBufferSlot::kFull; }
    void SetSize(uint32_t slot, uint32_t size)
    {
        slots[slot].size = size;
        slots[slot].filled = 0;
        slots[slot].state = StreamBufferSlot::kEmpty;
    }

    StreamBufferSlot slots[2];
    EncodedPacket packets[2] = {};
    uint32_t readState = kNotSetUp;
    uint32_t capacity = 0;
    uint32_t cursor = 0;
    uint32_t pending = 0;
    uint8_t current = 0;
    uint8_t newSegment = 0;
    StreamHeader header;
};

// Whether the reader may be read now: a reader without a file stream reads from memory.
bool IsReaderReadable(StreamReader* reader);
