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
    if (state != FileStreamOpen)
        return true;
    return m_stream.EndOfFile() && m_stream.GetBufferedBytes() == 0 && m_stream.RequestsOutstanding() == 0;
}

bool PairStream::OpenPair(uint32_t word, const char* headerName, uint32_t pointer, const char* bundleName,
                          uint8_t hasHeader, void* buffer, uint32_t bufferSize, bool useDiskCache)
{
    m_word = word;
    m_pointer = pointer;
    m_hasHeader = hasHeader;
    uint32_t i = 0;
    for (; bundleName != nullptr && i + 1 < sizeof m_bundleName && bundleName[i] != 0; ++i)
        m_bundleName[i] = bundleName[i];
    m_bundleName[i] = 0;
    return m_inner->Open(headerName, buffer, bufferSize, useDiskCache);
}

void PairStream::Close()
{
    m_inner->RequestClose();
}
