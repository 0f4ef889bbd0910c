#pragma once
#include "core/filesystem/device.h"
#include "core/filesystem/manager.h"

#include <cstdint>

namespace ko::core::filesystem
{
// A drive: its files are the host's files under one folder (the drive root), reached with
// POSIX calls. Names not found exactly are matched without regard to ASCII case.
class DriveDevice final : public Device
{
public:
    explicit DriveDevice(const char* hostRoot);

    void* Open(const char* path, uint32_t mode, FileHandle** owner) override;
    void Close(void* file) override;
    uint32_t Read(void* file, void* buffer, uint32_t size, Device* ownerDevice, void* ownerFile) override;
    uint32_t Write(void* file, const void* buffer, uint32_t size, Device* ownerDevice,
                   void* ownerFile) override;
    uint64_t Seek(void* file, uint64_t position, uint32_t origin, Device* ownerDevice,
                  void* ownerFile) override;
    uint64_t GetSize(void* file) override;
    bool SetSize(void* file, uint64_t size) override;
    bool Delete(const char* path) override;
    bool Rename(const char* oldPath, const char* newPath) override;
    void* FindFirst(const char* pattern, FindData* out) override;
    bool FindNext(void* find, FindData* out) override;
    bool FindClose(void* find) override;
    bool CreateDirectory(const char* path) override;
    bool RemoveDirectory(const char* path) override;
    bool GetFileName(void* file, char* buffer, uint32_t capacity) override;

    // The host path a drive path stands for; false when it does not fit or leaves the root.
    bool ToHostPath(const char* path, char* out, uint32_t capacity) const;

private:
    char m_root[MaxPathLength];
};
} // namespace ko::core::filesystem
