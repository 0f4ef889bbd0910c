#pragma once
#include <cstdint>

namespace ko::core::filesystem
{
class Device;
class RequestManager;

// An open file of one device. Transfers run on the owner's queue: the handle itself, or the
// handle of the file the device keeps its files in.
class FileHandle
{
public:
    FileHandle() = default;
    // Opens synchronously on the calling thread; valid when the file record is not null.
    FileHandle(const char* path, uint32_t mode, RequestManager* queue);
    ~FileHandle();
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;

    // Gives the file record back to the device and clears the handle.
    void Close();
    bool IsValid() const { return fileRecord != nullptr; }

    FileHandle* owner = this;
    void* fileRecord = nullptr;
    RequestManager* queue = nullptr;
    Device* device = nullptr;
    uint64_t size = 0;
    uint64_t position = 0;
};

bool FileExists(const char* path);
// 0 when the file cannot be opened.
uint64_t GetFileSize(const char* path);
bool GetFileInfo(const char* path, uint64_t* physicalPosition, uint64_t* size);
uint64_t GetPhysicalPosition(FileHandle* handle);
bool GetFileName(FileHandle* handle, char* buffer, uint32_t capacity);
} // namespace ko::core::filesystem
