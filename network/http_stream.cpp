/*
 * Keeps a byte ring between one writer and one reader. The writer asks FreeRun for room, fills it
 * at writeIndex and reports it with Produce; the reader takes a region and gives it back with
 * Consume, or lets Read do both. The held count links the two sides and tells a full ring from an
 * empty one when the indices meet.
 */
#include "network/http_stream.h"

#include <cstring>

void HttpStreamBuffer::Init(char* ring, uint32_t ringBytes, const char* address)
{
    *this = HttpStreamBuffer{};
    data = ring;
    capacity = ring != nullptr ? ringBytes : 0;
    // The reset above zeroed url, so copying at most 127 characters leaves the last byte as
    // terminator.
    if (address != nullptr)
        std::memcpy(url, address, strnlen(address, kUrlCharacters));
    creator = std::this_thread::get_id();
}

uint32_t HttpStreamBuffer::FreeRun() const
{
    if (held >= capacity)
        return 0;
    if (readIndex > writeIndex)
        return readIndex - writeIndex;
    if (readIndex == writeIndex && held > 0)
        return 0;
    // The run stops at the ring's end even if more is free at the front: with capacity 8,
    // readIndex 2 and writeIndex 6 it gives 2, and the next call gives the 2 at the start.
    return capacity - writeIndex;
}

// n must not exceed the last FreeRun; nothing here checks it.
void HttpStreamBuffer::Produce(uint32_t n)
{
    writeIndex += n;
    if (writeIndex >= capacity)
        writeIndex = 0;
    held += n;
}

bool HttpStreamReader::GetReadRegion(const char** region, uint32_t* length)
{
    const char* start = nullptr;
    uint32_t run = 0;
    HttpStreamBuffer* b = m_buffer;
    if (b != nullptr && b->held > 0)
    {
        start = b->data + b->readIndex;
        run = b->writeIndex > b->readIndex ? b->writeIndex - b->readIndex : b->capacity - b->readIndex;
        b->readerBusy = 1;
    }
    if (region != nullptr)
        *region = start;
    if (length != nullptr)
        *length = run;
    return run > 0;
}

void HttpStreamReader::Consume(uint32_t n)
{
    HttpStreamBuffer* b = m_buffer;
    if (b == nullptr)
        return;
    // Never more than the reader was shown: the ring's counts stay whole whatever it asks.
    const uint32_t contiguous = b->writeIndex > b->readIndex ? b->writeIndex - b->readIndex : b->capacity - b->readIndex;
    // Both limits are needed: with equal indices the run formula cannot tell empty from full.
    if (n > b->held)
        n = b->held;
    if (n > contiguous)
        n = contiguous;
    b->readIndex += n;
    if (b->readIndex >= b->capacity)
        b->readIndex = 0;
    b->held -= n;
    b->totalRead += n;
    b->readerBusy = 0;
}

uint32_t HttpStreamReader::Read(uint32_t length, void* destination)
{
    uint32_t taken = 0;
    const char* region = nullptr;
    uint32_t run = 0;
    // Data that wraps takes two passes, one up to the ring's end and one from its start.
    while (taken < length && GetReadRegion(&region, &run))
    {
        const uint32_t n = run < length - taken ? run : length - taken;
        if (destination != nullptr)
            std::memcpy(static_cast<char*>(destination) + taken, region, n);
        Consume(n);
        taken += n;
    }
    if (m_buffer != nullptr)
        m_buffer->readerBusy = 0;
    return taken;
}

uint64_t HttpStreamReader::TotalRead() const
{
    return m_buffer != nullptr ? m_buffer->totalRead : 0;
}

uint32_t HttpStreamReader::Available() const
{
    return m_buffer != nullptr ? m_buffer->held : 0;
}

bool HttpStreamReader::IsFinished() const
{
    return m_buffer != nullptr && m_buffer->finished != 0;
}
