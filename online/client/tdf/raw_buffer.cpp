#include "online/client/tdf/raw_buffer.h"

#include <cstring>

namespace Fenra
{
namespace
{
// Owned memory: capacity bytes and the terminating 0 after them.
uint8_t* allocateBufferMemory(uint32_t capacity)
{
    if (capacity == UINT32_MAX)
        return nullptr;
    auto* memory = static_cast<uint8_t*>(allocateInMemoryGroup(kDefaultMemoryGroup, capacity + 1));
    if (memory != nullptr)
        memory[capacity] = 0;
    return memory;
}
} // namespace

RawBuffer::RawBuffer(uint8_t* memory, uint32_t size)
    : m_head(memory), m_data(memory), m_tail(memory), m_end(memory + size), m_mark(memory)
{
}

RawBuffer::RawBuffer(uint32_t size) : m_owned(true)
{
    if (size == 0)
        return;
    uint8_t* memory = allocateBufferMemory(size);
    if (memory == nullptr)
        return;
    m_head = m_data = m_tail = m_mark = memory;
    m_end = memory + size;
}

RawBuffer::RawBuffer(ViewOf, const RawBuffer& other)
    : m_head(other.m_data), m_data(other.m_data), m_tail(other.m_tail), m_end(other.m_tail),
      m_mark(other.m_data)
{
}

RawBuffer::~RawBuffer()
{
    if (m_owned)
        freeInMemoryGroup(kDefaultMemoryGroup, m_head);
}

uint8_t* RawBuffer::acquire(uint32_t n)
{
    if (n <= tailroom())
        return m_tail;
    if (!m_owned)
        return nullptr;
    // The capacity doubles until the free room covers n; an empty buffer takes exactly n.
    uint64_t newCapacity = n;
    if (capacity() != 0)
    {
        uint64_t room = tailroom();
        uint64_t step = capacity();
        do
        {
            room += step;
            step *= 2;
        } while (room < n);
        newCapacity = step;
    }
    if (newCapacity >= UINT32_MAX)
        return nullptr;
    uint8_t* memory = allocateBufferMemory(uint32_t(newCapacity));
    if (memory == nullptr)
        return nullptr;
    const uint32_t used = uint32_t(m_tail - m_head);
    if (used > 0)
        std::memcpy(memory, m_head, used);
    // Every position keeps its distance from head.
    m_data = memory + (m_data - m_head);
    m_mark = memory + (m_mark - m_head);
    m_tail = memory + used;
    freeInMemoryGroup(kDefaultMemoryGroup, m_head);
    m_head = memory;
    m_end = memory + newCapacity;
    return m_tail;
}
} // namespace Fenra
