#pragma once
// Streams for the tests, byte by byte as the streamed sound format lays them out (big-endian),
// and a reader that hands out at most a few bytes per call.
#include <cstdint>
#include <cstring>
#include <vector>

#include "app/filesystem/stream_reader.h"

class StreamBytes
{
public:
    // Header of headerSize bytes: codec, channels, rate, loop flag and offset.
    StreamBytes& Header(uint32_t codec, uint32_t channels, uint32_t rate, bool loop, uint32_t loopOffset,
                        uint32_t headerSize = 20)
    {
        Put24(0x01, headerSize);
        Put32(0x10000000u | codec << 24 | (channels - 1) << 18 | rate);
        Put32((loop ? 1u << 29 : 0u) | 0x80000000u | 77);
        Put32(0);
        Put32(loopOffset);
        while (bytes.size() < headerSize)
            bytes.push_back(0xEE);
        return *this;
    }
    // A packet of dataBytes data bytes (a counting pattern from seed), frames decoded frames.
    StreamBytes& Packet(uint32_t dataBytes, uint16_t frames, uint8_t seed = 0, uint8_t tag = 'P')
    {
        Put24(tag, dataBytes + 8);
        bytes.push_back(0xAA);
        bytes.push_back(0xBB);
        bytes.push_back(uint8_t(frames >> 8));
        bytes.push_back(uint8_t(frames));
        for (uint32_t i = 0; i < dataBytes; ++i)
            bytes.push_back(uint8_t(seed + i));
        return *this;
    }
    StreamBytes& End()
    {
        Put24('E', 0x123456);
        return *this;
    }
    uint32_t Size() const { return uint32_t(bytes.size()); }
    const uint8_t* Data() const { return bytes.data(); }

    std::vector<uint8_t> bytes;

private:
    void Put24(uint8_t first, uint32_t v)
    {
        bytes.push_back(first);
        bytes.push_back(uint8_t(v >> 16));
        bytes.push_back(uint8_t(v >> 8));
        bytes.push_back(uint8_t(v));
    }
    void Put32(uint32_t v)
    {
        for (int s = 24; s >= 0; s -= 8)
            bytes.push_back(uint8_t(v >> s));
    }
};

// Reads at most chunk bytes per call from the bytes it is given; notes its seeks.
class ShortReader : public StreamReader
{
public:
    ShortReader(const std::vector<uint8_t>& data, uint32_t chunk) : m_data(data), m_chunk(chunk) {}
    uint32_t Read(uint32_t count, void* destination) override
    {
        uint32_t n = count < m_chunk ? count : m_chunk;
        if (m_position >= m_data.size())
            n = 0;
        else if (n > m_data.size() - m_position)
            n = uint32_t(m_data.size() - m_position);
        ++reads;
        if (n == 0)
            return 0;
        std::memcpy(destination, m_data.data() + m_position, n);
        m_position += n;
        return n;
    }
    void Seek(uint64_t position) override
    {
        m_position = position;
        seeks.push_back(position);
    }
    uint64_t GetPosition() override { return m_position; }

    uint32_t reads = 0;
    std::vector<uint64_t> seeks;

private:
    const std::vector<uint8_t>& m_data;
    uint32_t m_chunk;
    uint64_t m_position = 0;
};
