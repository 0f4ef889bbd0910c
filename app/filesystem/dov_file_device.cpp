/*
 * Serves open, close, read, write and seek requests on local files from a fixed pool of records.
 * An open turns the device path into a drive path, then a POSIX path, then the name found on disk,
 * and compares that with the data root before a record leaves the free stack. The caller keeps the
 * record's address as its file pointer, and later calls turn it back into a record through
 * CheckRecord. The pool and the records carry no lock, so calls on one device must not overlap.
 */
#include "app/filesystem/dov_file_device.h"

#include "core/text/bounded_print.h"
#include "platform/clock.h"

#include <cstring>

namespace
{
// A failed open, read, seek or close pauses before it reports, as the game always has.
constexpr uint32_t ErrorPauseMs = 5;
constexpr uint64_t PositionUnknown = ~0ull;
} // namespace

DovFileDevice::DovFileDevice()
{
    // InitialisePool closes each record marked in use, so the flags must be zero before its first
    // call.
    std::memset(m_records, 0, sizeof m_records);
    for (DovFileRecord& record : m_records)
        record.handle = -1;
    m_dataRoot[0] = 0;
    InitialisePool();
}

DovFileDevice::~DovFileDevice()
{
    for (DovFileRecord& record : m_records)
    {
        if (record.inUse)
            platform::FileClose(record.handle);
    }
}

void DovFileDevice::InitialisePool()
{
    for (uint32_t i = 0; i < DovFileRecordCount; ++i)
    {
        DovFileRecord& record = m_records[i];
        if (record.inUse)
            platform::FileClose(record.handle);
        std::memset(&record, 0, sizeof record);
        record.handle = -1;
        // Handed out from the top: record 0 first.
        m_freeStack[i] = uint8_t(DovFileRecordCount - 1 - i);
    }
    m_freeCount = DovFileRecordCount;
}

bool DovFileDevice::SetDataRoot(const char* devicePathRoot)
{
    // The old root goes first, so a failure at any later step leaves a device that refuses every
    // open.
    m_dataRoot[0] = 0;
    char systemPath[DovSystemPathSize];
    char posix[platform::FilePathCapacity];
    if (!BuildSystemPath(devicePathRoot, systemPath, sizeof systemPath) ||
        !platform::PosixPathFromDrivePath(systemPath, posix, sizeof posix))
        return false;
    if (!platform::ResolvePathNoCase(posix, true, m_dataRoot, sizeof m_dataRoot))
    {
        m_dataRoot[0] = 0;
        return false;
    }
    return true;
}

bool DovFileDevice::BuildSystemPath(const char* devicePath, char* out, size_t outSize)
{
    // The first character is the separator that follows "p_hdd:".
    if (!devicePath || devicePath[0] == 0 || devicePath[1] == 0 || !out || outSize == 0)
        return false;
    char text[DovSystemPathSize];
    const size_t length = std::strlen(devicePath + 1);
    if (length + 1 > sizeof text)
        return false;
    for (size_t i = 0; i <= length; ++i)
    {
        const char c = devicePath[1 + i];
        text[i] = c == '/' ? '\\' : c;
    }
    if (text[0] == '\\' && text[1] == '\\')
    {
        // A network path is used as it stands.
        if (length + 1 > outSize)
            return false;
        std::memcpy(out, text, length + 1);
        return true;
    }
    // "/C/Games/x.bin" is now "C\Games\x.bin": cutting at the first separator gives "C" and
    // "Games\x.bin", joined below as "C:\Games\x.bin". "/C" has no separator and "//x" has an
    // empty drive, so both fail.
    char* separator = std::strchr(text, '\\');
    if (!separator || separator == text)
        return false;
    *separator = 0;
    char formed[DovSystemPathSize + 2];
    const int n = FormatToBuffer(formed, sizeof formed, "%s:\\%s", text, separator + 1);
    if (n < 0 || size_t(n) + 1 > outSize || size_t(n) + 1 > DovSystemPathSize)
        return false;
    std::memcpy(out, formed, size_t(n) + 1);
    return true;
}

int32_t DovFileDevice::Fail(uint32_t operation)
{
    // The pause runs on the thread that made the call, so requests waiting behind this one wait 5
    // ms longer.
    ReportError(operation);
    platform::SleepMs(ErrorPauseMs);
    return DovResultFailed;
}

DovFileRecord* DovFileDevice::CheckRecord(void* file)
{
    // The record comes back from callers: it must be one of ours and open.
    const uintptr_t address = reinterpret_cast<uintptr_t>(file);
    const uintptr_t base = reinterpret_cast<uintptr_t>(&m_records[0]);
    // The addresses are compared as integers because a foreign pointer may not belong to the
    // array. An address 4 bytes into a record leaves remainder 4 and is refused.
    if (address < base || address >= base + sizeof m_records || (address - base) % sizeof(DovFileRecord) != 0)
        return nullptr;
    DovFileRecord* record = &m_records[(address - base) / sizeof(DovFileRecord)];
    return record->inUse ? record : nullptr;
}

void DovFileDevice::FreeRecord(DovFileRecord* record)
{
    // The caller must pass a record that is in use, or its index would sit on the stack twice. The
    // last index pushed is the first handed out again.
    record->inUse = false;
    record->handle = -1;
    m_freeStack[m_freeCount++] = uint8_t(record - m_records);
}

int32_t DovFileDevice::Open(const char* path, uint32_t mode, void** file)
{
    if (file)
        *file = nullptr;
    char systemPath[DovSystemPathSize];
    char posix[platform::FilePathCapacity];
    char resolved[platform::FilePathCapacity];
    if (!file || !BuildSystemPath(path, systemPath, sizeof systemPath) ||
        !platform::PosixPathFromDrivePath(systemPath, posix, sizeof posix))
        return Fail(DovErrorOpen);

    platform::FileCreation creation = platform::FileCreation::OpenExisting;
    // DovModeStream is 17: 17 & 12 is 0, so it opens an existing file, and 17 & 2 is 0, so it asks
    // for no write access.
    switch (mode & DovModeCreationMask)
    {
    case DovModeCreateNew:
        creation = platform::FileCreation::CreateNew;
        break;
    case DovModeTruncateExisting:
        creation = platform::FileCreation::TruncateExisting;
        break;
    case DovModeCreateAlways:
        creation = platform::FileCreation::CreateAlways;
        break;
    default:
        break;
    }
    const bool mayCreate =
        creation == platform::FileCreation::CreateNew || creation == platform::FileCreation::CreateAlways;
    if (!platform::ResolvePathNoCase(posix, mayCreate, resolved, sizeof resolved))
        return Fail(DovErrorOpen);

    // Paths come from data: nothing outside the data root is opened.
    const size_t rootLength = std::strlen(m_dataRoot);
    // The root is a whole-folder prefix: with "/home/a/game", the path "/home/a/game2/x" fails
    // because character 12 is '2', not '/'. A root of "/" has no further separator to look for, so
    // it skips the comparison.
    const bool rootIsTop = rootLength == 1 && m_dataRoot[0] == '/';
    if (rootLength == 0 ||
        (!rootIsTop && (std::strncmp(resolved, m_dataRoot, rootLength) != 0 || resolved[rootLength] != '/')))
        return Fail(DovErrorOpen);

    // Tested before the system open, so a full pool leaves no descriptor without a record and
    // creates or truncates no file.
    if (m_freeCount == 0)
        return Fail(DovErrorOpen);
    const int handle = platform::FileOpen(resolved, (mode & DovModeReadWrite) != 0, creation);
    if (handle < 0)
        return Fail(DovErrorOpen);

    // The index is popped once nothing can fail any more, so the error returns above have nothing
    // to give back.
    const uint8_t index = m_freeStack[--m_freeCount];
    m_freeStack[m_freeCount] = DovNoFileRecord;
    DovFileRecord& record = m_records[index];
    record.position = 0;
    record.handle = handle;
    record.mode = mode;
    std::memcpy(record.path, systemPath, sizeof record.path);
    record.inUse = true;
    *file = &record;
    return DovResultOk;
}

int32_t DovFileDevice::Close(void* file)
{
    DovFileRecord* record = CheckRecord(file);
    if (!record)
        return Fail(DovErrorClose);
    const bool closed = platform::FileClose(record->handle);
    // The descriptor is gone either way, so the record goes back to the pool.
    FreeRecord(record);
    return closed ? DovResultOk : Fail(DovErrorClose);
}

int32_t DovFileDevice::Read(void* file, void* buffer, uint32_t size, uint32_t* bytes)
{
    if (bytes)
        *bytes = 0;
    DovFileRecord* record = CheckRecord(file);
    if (!record || (!buffer && size != 0))
        return Fail(DovErrorRead);
    uint32_t done = 0;
    const bool ok = platform::FileRead(record->handle, buffer, size, &done);
    // Bytes moved before a failure still moved the file position, so they count here even when the
    // caller is told 0.
    record->position += done;
    if (!ok)
        return Fail(DovErrorRead);
    if (bytes)
        *bytes = done;
    return DovResultOk;
}

int32_t DovFileDevice::Write(void* file, const void* buffer, uint32_t size, uint32_t* bytes)
{
    if (bytes)
        *bytes = 0;
    DovFileRecord* record = CheckRecord(file);
    // Write failures return directly instead of going through Fail, so they neither report an
    // error nor pause.
    if (!record || (!buffer && size != 0))
        return DovResultFailed;
    uint32_t done = 0;
    const bool ok = platform::FileWrite(record->handle, buffer, size, &done);
    record->position += done;
    if (!ok)
        return DovResultFailed;
    if (bytes)
        *bytes = done;
    return DovResultOk;
}

int32_t DovFileDevice::Seek(void* file, uint64_t position, uint64_t* newPosition)
{
    DovFileRecord* record = CheckRecord(file);
    if (!record)
        return Fail(DovErrorSeek);
    // A read of 100 bytes at 0 leaves the position at 100, so a seek to 100 makes no system call,
    // while a seek to 50 does.
    if (record->position != position)
    {
        ++m_systemSeeks;
        if (!platform::FileSeek(record->handle, position))
        {
            // After a failed seek the real position is not known, and keeping the old value could
            // let a later seek be skipped wrongly.
            record->position = PositionUnknown;
            return Fail(DovErrorSeek);
        }
        record->position = position;
    }
    if (newPosition)
        *newPosition = record->position;
    return DovResultOk;
}

int32_t DovFileDevice::GetSize(void* file, uint64_t* size)
{
    if (size)
        *size = 0;
    DovFileRecord* record = CheckRecord(file);
    if (!record || !platform::FileGetSize(record->handle, size))
        return DovResultFailed;
    return DovResultOk;
}
