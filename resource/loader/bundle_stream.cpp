/*
 * Implements the streams a bundle can be read through: a buffered file, bytes already in memory,
 * and a header bundle delivered by an inner stream. Readers poll them, taking whatever has arrived
 * and using Exhausted to tell a pause from the end.
 */
#include "resource/loader/bundle_stream.h"

#include <cstring>

bool FileBundleStream::Open(const char* name, void* buffer, uint32_t bufferSize, bool useDiskCache)
{
    return m_stream.Open(name, buffer, bufferSize, Blocks, CachedBlocks, 0, 0, useDiskCache, CacheThrottle,
                         ~0u);
}

bool FileBundleStream::Exhausted()
{
    const int32_t state = m_stream.State();
    if (state == FileStreamOpening)
        return false;
    // Closing, closed and failed streams count as exhausted, so a reader stops waiting for them.
    if (state != FileStreamOpen)
        return true;
    // End of file alone is not enough: buffered bytes and requests under way can still deliver
    // data.
    return m_stream.EndOfFile() && m_stream.GetBufferedBytes() == 0 && m_stream.RequestsOutstanding() == 0;
}

bool MemoryBundleStream::Attach(const void* data, uint32_t size)
{
    m_data = static_cast<const uint8_t*>(data);
    m_size = data != nullptr ? size : 0;
    m_position = 0;
    m_state = data != nullptr && size != 0 ? FileStreamOpen : FileStreamClosed;
    return m_state == FileStreamOpen;
}

uint32_t MemoryBundleStream::Read(uint32_t count, void* destination)
{
    if (m_state != FileStreamOpen)
        return 0;
    const uint32_t left = m_size - m_position;
    // Clamping to what is left keeps m_position within m_size; at the end, reads return 0.
    const uint32_t n = count < left ? count : left;
    if (destination != nullptr && n != 0)
        std::memcpy(destination, m_data + m_position, n);
    m_position += n;
    return n;
}

void MemoryBundleStream::RequestClose()
{
    m_data = nullptr;
    m_size = 0;
    m_position = 0;
    m_state = FileStreamClosed;
}

bool PairStream::OpenPair(uint32_t word, const char* headerName, uint32_t pointer, const char* bundleName,
                          uint8_t hasHeader, void* buffer, uint32_t bufferSize, bool useDiskCache)
{
    m_word = word;
    m_pointer = pointer;
    m_hasHeader = hasHeader;
    uint32_t i = 0;
    // Longer names are cut to 103 characters plus the terminator; a null name is stored as empty.
    for (; bundleName != nullptr && i + 1 < sizeof m_bundleName && bundleName[i] != 0; ++i)
        m_bundleName[i] = bundleName[i];
    m_bundleName[i] = 0;
    return m_inner->Open(headerName, buffer, bufferSize, useDiskCache);
}

void PairStream::Close()
{
    m_inner->RequestClose();
}
