#include "audio/voices/stream_buffers.h"

#include <cstring>

#include "audio/core/big_endian.h"
#include "app/filesystem/file_stream.h"
#include "app/filesystem/stream_reader.h"

void StreamHeader::Parse(const uint8_t* b)
{
    const uint32_t a = ko::audio::core::LoadBigEndian32(b);
    const uint32_t w = ko::audio::core::LoadBigEndian32(b + 4);
    version = uint8_t(a >> 28);
    codec = uint8_t((a >> 24) & 0xF);
    channels = uint8_t(((a >> 18) & 0x3F) + 1);
    sampleRate = a & 0x3FFFF;
    flag = (w >> 30) != 0 ? 1 : 0;
    loopFlag = uint8_t((w >> 29) & 1);
    count = w & 0x1FFFFFFF;
    // Header bytes 16..19 lie 12 bytes after byte 4.
    if (loopFlag != 0)
        loopOffset = ko::audio::core::LoadBigEndian32(b + 12);
}

uint32_t PacketHeader::Parse(const uint8_t* bytes, bool* end)
{
    *end = bytes[0] == 'E';
    return ko::audio::core::LoadTaggedSize24(bytes);
}

uint16_t PacketHeader::Samples(const uint8_t* bytes) { return uint16_t(bytes[2] << 8 | bytes[3]); }

void StreamBuffers::Init()
{
    *this = StreamBuffers{};
    packets[0].id = 0;
    packets[1].id = 1;
}

void StreamBuffers::Attach(uint8_t* const (&buffers)[2], uint32_t bufferCapacity)
{
    Init();
    for (uint32_t i = 0; i < 2; ++i)
    {
        slots[i].buffer = buffers[i];
        packets[i].data = buffers[i];
        packets[i].frames = 0;
        packets[i].newSegment = 0;
        packets[i].id = uint8_t(i + 1);
    }
    capacity = bufferCapacity;
    readState = kNotSetUp;
}

void StreamBuffers::Reset()
{
    slots[0].size = 4;
    slots[0].filled = 0;
    slots[0].state = StreamBufferSlot::kEmpty;
    slots[1].size = 0;
    slots[1].filled = 0;
    slots[1].state = StreamBufferSlot::kEmpty;
    readState = kIdle;
    cursor = 0;
    pending = 0;
    current = 0;
    newSegment = 0;
    const uint32_t loopOffset = header.loopOffset;
    header = StreamHeader{};
    header.loopOffset = loopOffset;
}

bool StreamBuffers::Fill(uint32_t slot, bool fromMemory, StreamReader* reader, const uint8_t* memory,
                         uint32_t memorySize)
{
    StreamBufferSlot& s = slots[slot];
    if (s.buffer == nullptr || s.size > capacity)
    {
        readState = kEnded;
        return false;
    }
    if (fromMemory)
    {
        // In-memory data ends where the entry says; a read past it ends the stream.
        if (memory == nullptr || cursor > memorySize || memorySize - cursor < s.size)
        {
            readState = kEnded;
            return false;
        }
        std::memcpy(s.buffer, memory + cursor, s.size);
        cursor += s.size;
        s.filled = s.size;
    }
    else
    {
        if (reader == nullptr)
            return false;
        uint32_t got = reader->Read(s.size - s.filled, s.buffer + s.filled);
        if (got > s.size - s.filled)
            got = s.size - s.filled;
        s.filled += got;
    }
    s.state = s.filled == s.size ? StreamBufferSlot::kFull : StreamBufferSlot::kPartial;
    return s.filled == s.size;
}

void StreamBuffers::Read(bool fromMemory, StreamReader* reader, const uint8_t* memory, uint32_t memorySize)
{
    switch (readState)
    {
    case kIdle:
        readState = kHeaderSize;
        [[fallthrough]];
    case kHeaderSize:
    {
        if (!Fill(0, fromMemory, reader, memory, memorySize))
            return;
        const uint32_t size = ko::audio::core::LoadTaggedSize24(slots[0].buffer);
        // The header must fit one buffer and hold the fields it is parsed for.
        if (size < kSmallestHeader || size > capacity)
        {
            SetSize(0, 0);
            readState = kEnded;
            return;
        }
        SetSize(0, size - 4);
        readState = kHeader;
        [[fallthrough]];
    }
    case kHeader:
        if (!Fill(0, fromMemory, reader, memory, memorySize))
            return;
        header.Parse(slots[0].buffer);
        if (fromMemory && header.loopFlag != 0 && header.loopOffset >= memorySize)
        {
            SetSize(0, 0);
            readState = kEnded;
            return;
        }
        SetSize(0, 0);
        newSegment = 1;
        readState = kPacketStart;
        [[fallthrough]];
    case kPacketStart:
        if (!IsEmpty(current))
            return;
        SetSize(current, 4);
        packets[current].newSegment = newSegment;
        newSegment = 0;
        readState = kPacketTag;
        [[fallthrough]];
    case kPacketTag:
    {
        if (!Fill(current, fromMemory, reader, memory, memorySize))
            return;
        bool end = false;
        const uint32_t size = PacketHeader::Parse(slots[current].buffer, &end);
        if (end)
        {
            if (header.loopFlag == 0)
            {
                SetSize(current, 0);
                readState = kEnded;
                return;
            }
            if (fromMemory)
                cursor = header.loopOffset;
            else if (reader != nullptr)
                reader->Seek(header.loopOffset);
            SetSize(current, 0);
            newSegment = 1;
            readState = kPacketStart;
            return;
        }
        // A packet holds its 8 header bytes and at most one buffer of data.
        if (size < 8 || size - 8 > capacity)
        {
            SetSize(current, 0);
            readState = kEnded;
            return;
        }
        pending = size - 8;
        SetSize(current, 4);
        readState = kPacketFrames;
        [[fallthrough]];
    }
    case kPacketFrames:
        if (!Fill(current, fromMemory, reader, memory, memorySize))
            return;
        packets[current].frames = PacketHeader::Samples(slots[current].buffer);
        SetSize(current, pending);
        pending = 0;
        readState = kPacketData;
        [[fallthrough]];
    case kPacketData:
        if (!Fill(current, fromMemory, reader, memory, memorySize))
            return;
        current = uint8_t(current ^ 1);
        readState = kPacketStart;
        return;
    default:
        return;
    }
}

bool IsReaderReadable(StreamReader* reader)
{
    if (reader == nullptr)
        return false;
    FileStream* stream = reader->Stream();
    if (stream == nullptr)
        return true;
    const int32_t state = stream->State();
    return state != FileStreamClosed && state != FileStreamClosing && state != FileStreamOpening;
}

void StreamBuffers::ReadFromReader(StreamReader* reader)
{
    if (IsReaderReadable(reader))
        Read(false, reader, nullptr, 0);
}

void StreamBuffers::ReadFromMemory(const uint8_t* memory, uint32_t memorySize) { Read(true, nullptr, memory, memorySize); }

void StreamBuffers::ReadPrefixThenReader(const uint8_t* memory, uint32_t memorySize, StreamReader* reader)
{
    if (cursor < memorySize)
        Read(true, reader, memory, memorySize);
    else
        ReadFromReader(reader);
}

uint32_t StreamBuffers::ListSubmitted(EncodedPacket** out)
{
    uint32_t n = 0;
    for (uint32_t i = 0; i < 2; ++i)
        if (IsSubmitted(i))
            out[n++] = &packets[i];
    return n;
}

EncodedPacket* StreamBuffers::TakeFull()
{
    for (uint32_t i = 0; i < 2; ++i)
        if (IsFull(i))
        {
            slots[i].state = StreamBufferSlot::kSubmitted;
            return &packets[i];
        }
    return nullptr;
}

void StreamBuffers::Release(uint8_t id)
{
    for (uint32_t i = 0; i < 2; ++i)
        if (packets[i].id == id)
        {
            slots[i].size = 0;
            slots[i].filled = 0;
            slots[i].state = StreamBufferSlot::kEmpty;
        }
}
