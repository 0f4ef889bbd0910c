/*
 * Serves reads straight from a caller's memory block, which is borrowed and not copied, so it must
 * stay valid until Close or the next Open. Each operation keeps the position at or below the size,
 * which is why the unsigned subtraction for the remaining bytes cannot wrap.
 */
#include "app/filesystem/memory_reader.h"

#include <cstring>

bool MemoryReader::GetReadPointer(const uint8_t** pointer, uint32_t* size)
{
    const uint32_t available = m_size - m_position;
    if (!m_data || available == 0)
        return false;
    if (pointer)
        *pointer = m_data + m_position;
    if (size)
        *size = available;
    return true;
}

void MemoryReader::Advance(uint32_t count)
{
    const uint32_t available = m_size - m_position;
    m_position += count < available ? count : available;
}

uint32_t MemoryReader::Read(uint32_t count, void* destination)
{
    const uint32_t available = m_data ? m_size - m_position : 0;
    const uint32_t n = count < available ? count : available;
    // A null destination skips the bytes: the position still moves and the count is still
    // returned.
    if (destination && n != 0)
        std::memcpy(destination, m_data + m_position, n);
    m_position += n;
    return n;
}

void MemoryReader::Seek(uint64_t position)
{
    // Past the end would hand out memory that is not the reader's.
    const uint32_t low = uint32_t(position);
    m_position = low < m_size ? low : m_size;
}

void MemoryReader::SetSource(void* diskCache)
{
    Reset();
    m_diskCache = static_cast<DiskCache*>(diskCache);
}

void MemoryReader::Open(const void* data, const char* name, uint32_t size, const char* cacheName,
                        bool deltaFlag)
{
    (void)name;
    (void)cacheName;
    (void)deltaFlag;
    m_data = static_cast<const uint8_t*>(data);
    // Null data counts as empty whatever size was passed, so reads return 0.
    m_size = data ? size : 0;
    m_position = 0;
    m_state = MemoryReaderOpen;
}

void MemoryReader::Close()
{
    Reset();
}

// Leaves m_diskCache alone, so an attached cache survives Close.
void MemoryReader::Reset()
{
    m_data = nullptr;
    m_position = 0;
    m_size = 0;
    m_cacheEntry = ~0u;
    m_registeredInCache = false;
    m_state = MemoryReaderIdle;
}
