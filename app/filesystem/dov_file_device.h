#pragma once
#include "app/filesystem/dov_device.h"
#include "platform/file_io.h"

#include <cstddef>
#include <cstdint>

constexpr uint32_t DovFileRecordCount = 16;
constexpr uint8_t DovNoFileRecord = 255;
// The drive path of an open file: "%s:\%s", at most 260 characters.
constexpr size_t DovSystemPathSize = 261;

// Open modes of the file device: bit 1 asks for write access too; bits 2-3 choose creation.
constexpr uint32_t DovModeReadWrite = 2;
constexpr uint32_t DovModeCreationMask = 12;
constexpr uint32_t DovModeOpenExisting = 0;
constexpr uint32_t DovModeCreateNew = 4;
constexpr uint32_t DovModeTruncateExisting = 8;
constexpr uint32_t DovModeCreateAlways = 12;
// What the file streams and plain reads pass; bits 0 and 4 mean nothing to this device.
constexpr uint32_t DovModeStream = 17;
constexpr uint32_t DovModeRead = 1;

struct DovFileRecord
{
    uint64_t position; // where the system's file position stands
    int handle;
    uint32_t mode;
    char path[DovSystemPathSize];
    bool inUse;
};

// The "p_hdd" device: files on the local disk. Device paths read "/drive/rest"; the first
// folder plays the drive letter, so "/home/a/game/x.bin" is the POSIX file of that name. Every
// open stays under the data root, since paths come from data.
class DovFileDevice : public DovDevice
{
public:
    DovFileDevice();
    ~DovFileDevice() override;
    DovFileDevice(const DovFileDevice&) = delete;
    DovFileDevice& operator=(const DovFileDevice&) = delete;

    // Every record free. Files still open are closed.
    void InitialisePool();
    // The folder, in device-path form ("/home/a/game/"), that every open must stay under. Until
    // one is set every open fails. False when the form is not a device path.
    bool SetDataRoot(const char* devicePathRoot);
    const char* DataRoot() const { return m_dataRoot; }

    int32_t OnThreadStart() override { return DovResultOk; }
    int32_t Open(const char* path, uint32_t mode, void** file) override;
    int32_t Close(void* file) override;
    int32_t Read(void* file, void* buffer, uint32_t size, uint32_t* bytes) override;
    int32_t Write(void* file, const void* buffer, uint32_t size, uint32_t* bytes) override;
    int32_t Seek(void* file, uint64_t position, uint64_t* newPosition) override;
    int32_t OnThreadEnd() override { return DovResultOk; }
    virtual int32_t GetSize(void* file, uint64_t* size);

    // The drive path a device path opens: "/C/Games/x.bin" gives "C:\Games\x.bin", "///srv/x"
    // gives the network path "\\srv\x". False when there is no such path or it is too long.
    static bool BuildSystemPath(const char* devicePath, char* out, size_t outSize);

    uint32_t OpenFileCount() const { return DovFileRecordCount - m_freeCount; }
    // Seeks handed to the system so far (a read at the current position needs none).
    uint32_t SystemSeekCount() const { return m_systemSeeks; }

private:
    DovFileRecord* CheckRecord(void* file);
    int32_t Fail(uint32_t operation);
    void FreeRecord(DovFileRecord* record);

    DovFileRecord m_records[DovFileRecordCount];
    uint8_t m_freeStack[DovFileRecordCount];
    uint32_t m_freeCount = 0;
    uint32_t m_systemSeeks = 0;
    char m_dataRoot[platform::FilePathCapacity];
};
