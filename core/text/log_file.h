#pragma once
#include <cstdint>

// Collects text in a caller's buffer and appends it to a file on Flush. The file is only open
// while it is created or flushed, so a crash loses at most the unflushed buffer.
class LogFile
{
public:
    static constexpr uint32_t kMaxPath = 511;

    LogFile() = default;
    ~LogFile() { Close(); }
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    // Keeps path, buffer and capacity and creates the file empty. False when the file cannot be
    // created, or when the path is longer than kMaxPath (a cut path would name another file).
    bool Open(const char* path, char* buffer, uint32_t capacity);
    // Appends the used bytes to the file and empties the buffer. When the file cannot be opened
    // the buffer and its count stay as they are; after a failed write the unwritten bytes stay.
    void Flush();
    // Flushes and forgets path and buffer.
    void Close();

    // Appends text to the buffer, flushing whenever it fills. Returns the characters taken,
    // fewer than the text's length only when a flush could not make room.
    uint32_t Write(const char* text);

    bool IsOpened() const { return m_opened != 0; }
    uint32_t GetUsed() const { return m_used; }
    const char* GetPath() const { return m_path; }

private:
    int m_handle = -1;
    char* m_buffer = nullptr;
    uint32_t m_capacity = 0;
    char m_path[kMaxPath + 1] = {};
    uint32_t m_used = 0;
    uint8_t m_opened = 0;
};
