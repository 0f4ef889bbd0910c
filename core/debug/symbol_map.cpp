/*
 * Reads a symbol map file in chunks and copies out the names of the records that cover a call
 * stack's first entries. Load resets the state, checks the header, moves to the first record and
 * calls ReadChunk once, or until the end when not incremental; in incremental mode the caller
 * drives the rest through Continue. SymbolTable does the same range lookup over records in memory.
 */
#include "core/debug/symbol_map.h"

#include <cstring>
#include <unistd.h>

#include "core/debug/call_stack.h"

namespace
{
// The executable's folder with a trailing '/'; empty when the system does not say.
void ExecutableFolder(char* out, uint32_t size)
{
    out[0] = '\0';
    char path[512];
    // readlink adds no terminator, so one byte is held back for it.
    const ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (length <= 0)
        return;
    path[length] = '\0';
    char* slash = std::strrchr(path, '/');
    // Counts the slash and the terminator: in "/usr/bin/game" the last slash is at index 8, so
    // "/usr/bin/" needs 10 bytes.
    if (slash == nullptr || uint32_t(slash - path + 2) > size)
        return;
    slash[1] = '\0';
    std::memcpy(out, path, size_t(slash - path + 2));
}
} // namespace

SymbolMap::~SymbolMap()
{
    CloseFile();
}

void SymbolMap::SetFolder(const char* folder)
{
    std::strncpy(m_folder, folder != nullptr ? folder : "", sizeof(m_folder) - 1);
    m_folder[sizeof(m_folder) - 1] = '\0';
    m_folderSet = 1;
}

void SymbolMap::CloseFile()
{
    if (m_file != nullptr)
        std::fclose(m_file);
    m_file = nullptr;
}

void SymbolMap::Load(const char* path, const CallStack* stack)
{
    CloseFile();
    // The record is kept by pointer and read again by each chunk, so it must outlive the reading.
    m_stack = stack;
    // Marked done up front, so each early return below leaves a finished map with no names from an
    // earlier load.
    m_done = 1;
    m_bytesRead = 0;
    m_carried = 0;
    std::memset(m_names, 0, sizeof(m_names));
    if (path == nullptr)
        return;
    if (!m_folderSet)
        ExecutableFolder(m_folder, sizeof(m_folder));

    char fileName[1024];
    const int written = std::snprintf(fileName, sizeof(fileName), "%s%s", m_folder, path);
    if (written < 0 || size_t(written) >= sizeof(fileName))
        return; // a cut name would open another file
    m_file = std::fopen(fileName, "rb");
    if (m_file == nullptr)
        return;

    uint8_t header[kSymbolMapHeaderSize];
    const size_t got = std::fread(header, 1, sizeof(header), m_file);
    m_bytesRead = got;
    if (got == 0)
    {
        CloseFile();
        return;
    }
    uint32_t firstRecord = 0;
    std::memcpy(&firstRecord, header + 4, sizeof(firstRecord));
    // Records must start on whole-record boundaries after the header, or every name read would
    // be cut from the middle of two records.
    if (got < kSymbolMapHeaderSize || firstRecord < kSymbolMapHeaderSize ||
        (firstRecord - kSymbolMapHeaderSize) % sizeof(SymbolMapRecord) != 0)
    {
        CloseFile();
        return;
    }
    // The header read has already consumed 16 bytes: for a first record at 272 the seek skips 256
    // more, and the skipped bytes count as read.
    if (firstRecord > got)
    {
        if (std::fseek(m_file, long(firstRecord - got), SEEK_CUR) != 0)
        {
            CloseFile();
            return;
        }
        m_bytesRead = firstRecord;
    }
    m_done = 0;
    ReadChunk();
    if (!m_incremental)
        while (!m_done)
            ReadChunk();
}

void SymbolMap::Continue()
{
    if (!m_done)
        ReadChunk();
}

void SymbolMap::ReadChunk()
{
    if (m_file == nullptr)
    {
        m_done = 1;
        return;
    }
    // New bytes go after the carried ones. If a read gives 4000 bytes, 31 records (3968 bytes) are
    // used, 32 bytes are carried and the next read asks for at most 4064.
    const size_t got = std::fread(m_buffer + m_carried, 1, kChunkSize - m_carried, m_file);
    // The end shows up as an empty read, so m_done is set one call after the last data; a cut
    // record still carried then is dropped.
    if (got == 0)
    {
        CloseFile();
        m_done = 1;
        return;
    }
    m_bytesRead += got;
    const size_t available = m_carried + got;
    const size_t whole = available / sizeof(SymbolMapRecord);
    const int32_t named =
        m_stack == nullptr ? 0 : (m_stack->count < kNamedEntries ? m_stack->count : kNamedEntries);
    for (size_t r = 0; r < whole; ++r)
    {
        SymbolMapRecord record;
        std::memcpy(&record, m_buffer + r * sizeof(SymbolMapRecord), sizeof(record));
        for (int32_t i = 0; i < named; ++i)
        {
            // An entry that already has a name is skipped, so the earliest matching record in the
            // file wins.
            if (m_names[i][0] != '\0' || !SymbolRecordHolds(record, m_stack->addresses[i]))
                continue;
            // The file's name need not be terminated: take at most 119 characters.
            size_t length = 0;
            while (length < kNameCapacity - 1 && record.name[length] != '\0')
                ++length;
            std::memcpy(m_names[i], record.name, length);
            m_names[i][length] = '\0';
        }
    }
    // A short read can cut a record; keep its start for the next chunk.
    m_carried = uint32_t(available - whole * sizeof(SymbolMapRecord));
    // When no whole record was available, source and destination are the same bytes, which memmove
    // allows.
    if (m_carried != 0)
        std::memmove(m_buffer, m_buffer + whole * sizeof(SymbolMapRecord), m_carried);
}

const char* SymbolMap::GetName(int32_t index) const
{
    if (index < 0 || index >= kNamedEntries || m_names[index][0] == '\0')
        return nullptr;
    return m_names[index];
}

const SymbolMapRecord* SymbolTable::Find(uintptr_t address) const
{
    if (records == nullptr)
        return nullptr;
    // A plain scan in array order, so records need no sorting and may overlap.
    for (uint32_t i = 0; i < count; ++i)
        if (SymbolRecordHolds(records[i], address))
            return &records[i];
    return nullptr;
}
