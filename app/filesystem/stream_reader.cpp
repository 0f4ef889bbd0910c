/*
 * Forwards each read operation to an attached file stream, and without one acts as an empty source
 * that is already at its end.
 */
#include "app/filesystem/stream_reader.h"

#include "app/filesystem/file_stream.h"

bool StreamReader::GetReadPointer(const uint8_t** pointer, uint32_t* size)
{
    if (!m_stream)
        return false;
    // The stream's lock is taken here for this call and for Advance; the other methods call the
    // stream without locking it first.
    AutoMutex lock(m_stream->Lock());
    return m_stream->GetReadPointer(pointer, size);
}

void StreamReader::Advance(uint32_t count)
{
    if (!m_stream)
        return;
    AutoMutex lock(m_stream->Lock());
    m_stream->Advance(count);
}

uint32_t StreamReader::Read(uint32_t count, void* destination)
{
    return m_stream ? m_stream->Read(count, destination) : 0;
}

void StreamReader::Seek(uint64_t position)
{
    if (m_stream)
        m_stream->Seek(position);
}

uint64_t StreamReader::GetPosition()
{
    return m_stream ? m_stream->GetPosition() : 0;
}

bool StreamReader::IsValid()
{
    return m_stream != nullptr;
}

uint32_t StreamReader::GetAvailable()
{
    return m_stream ? m_stream->GetBufferedBytes() : 0;
}

bool StreamReader::AtEnd()
{
    return m_stream ? m_stream->EndOfFile() : true;
}

void StreamReader::SetSource(void* source)
{
    // The cast checks nothing, so the source must really be a FileStream; null detaches the
    // reader.
    m_stream = static_cast<FileStream*>(source);
}
