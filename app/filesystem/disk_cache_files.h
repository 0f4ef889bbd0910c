#pragma once
#include <cstdint>

// The few file calls the copy cache makes, kept narrow so it can sit on the game's file
// system devices (or on a test's fake). Paths are the game's own ("p_hdd:/..." and so on).
class DiskCacheFiles
{
public:
    virtual ~DiskCacheFiles() = default;
    // Creates or empties a file for writing; null on failure.
    virtual void* Create(const char* path) = 0;
    virtual void* OpenRead(const char* path) = 0;
    virtual bool Write(void* file, uint64_t position, const void* data, uint32_t size) = 0;
    // Bytes read; fewer at the end of the file.
    virtual uint32_t Read(void* file, uint64_t position, void* data, uint32_t size) = 0;
    virtual void Close(void* file) = 0;
    virtual bool Delete(const char* path) = 0;
    // Deletes every file in the folder; false when the folder is not there.
    virtual bool EmptyFolder(const char* path) = 0;
    virtual bool CreateFolder(const char* path) = 0;
};
