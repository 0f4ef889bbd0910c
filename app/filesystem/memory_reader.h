#pragma once
#include "app/filesystem/stream_reader.h"

#include <cstdint>

class DiskCache;

constexpr int32_t MemoryReaderIdle = 1;
constexpr int32_t MemoryReaderOpen = 2;

// The reader interface over data already in memory.
class MemoryReader : public StreamReader
{
public:
    MemoryReader() { Reset(); }

    bool GetReadPointer(const uint8_t** pointer, uint32_t* size) override;
    void Advance(uint32_t count) override;
    uint32_t Read(uint32_t count, void* destination) override;
    // A position past the end stops at the end.
    void Seek(uint64_t position) override;
    uint64_t GetPosition() override { return m_position; }
    bool IsValid() override { return m_data != nullptr; }
    uint32_t GetAvailable() override { return m_size - m_position; }
    bool AtEnd() override { return m_position == m_size; }
    // Resets the reader and attaches a disk cache.
    void SetSource(void* diskCache) override;

    // cacheName and deltaFlag go to a disk cache when one is attached; none is in this game.
    void Open(const void* data, const char* name, uint32_t size, const char* cacheName, bool deltaFlag);
    void Close();
    void Reset();

    int32_t State() const { return m_state; }

private:
    const uint8_t* m_data = nullptr;
    uint32_t m_position = 0;
    uint32_t m_size = 0;
    DiskCache* m_diskCache = nullptr;
    uint32_t m_cacheEntry = ~0u;
    int32_t m_state = MemoryReaderIdle;
    bool m_registeredInCache = false;
};
