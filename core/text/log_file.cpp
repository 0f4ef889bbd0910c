/*
 * Buffers log text in the caller's memory and moves it to the file in Flush, which opens and
 * closes the file on each call. Write calls Flush when the buffer is full, and Close calls it a
 * last time before dropping path and buffer. m_used counts the pending bytes, which sit at the
 * front of the buffer.
 */
#include "core/text/log_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

bool LogFile::Open(const char* path, char* buffer, uint32_t capacity)
{
    if (path == nullptr || std::strlen(path) > kMaxPath)
        return false;
    std::strcpy(m_path, path);
    m_buffer = buffer;
    m_capacity = buffer ? capacity : 0;
    m_used = 0;
    const int handle = ::open(m_path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (handle < 0)
        return false;
    ::close(handle);
    m_opened = 1;
    return true;
}

void LogFile::Flush()
{
    if (m_path[0] == 0 || m_buffer == nullptr || m_used == 0)
        return;
    // The file must exist already: a log whose file was removed is not silently recreated.
    m_handle = ::open(m_path, O_WRONLY | O_APPEND | O_CLOEXEC);
    if (m_handle < 0)
    {
        m_handle = -1;
        return;
    }
    uint32_t written = 0;
    while (written < m_used)
    {
        const ssize_t n = ::write(m_handle, m_buffer + written, m_used - written);
        // A signal may interrupt the call before anything is written; that is no failure, so the
        // same bytes are tried again.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        written += uint32_t(n);
    }
    ::close(m_handle);
    m_handle = -1;
    // After a partial write the rest moves to the front, where the next Flush starts reading; the
    // ranges can overlap, hence memmove.
    if (written < m_used)
        std::memmove(m_buffer, m_buffer + written, m_used - written);
    m_used -= written;
}

void LogFile::Close()
{
    // Must come first, since Flush needs the path, buffer and count that are cleared below.
    Flush();
    m_handle = -1;
    m_buffer = nullptr;
    m_capacity = 0;
    m_path[0] = 0;
    m_used = 0;
    m_opened = 0;
}

uint32_t LogFile::Write(const char* text)
{
    if (text == nullptr || m_buffer == nullptr || m_capacity == 0)
        return 0;
    uint32_t taken = 0;
    while (text[taken])
    {
        if (m_used == m_capacity)
        {
            Flush();
            // Tests for room, not for success: a flush that wrote just a part still lets the
            // copying go on.
            if (m_used == m_capacity)
                break;
        }
        m_buffer[m_used++] = text[taken++];
    }
    return taken;
}
