#pragma once
#include "app/filesystem/dov_device.h"
#include "core/threads/semaphore.h"

#include <cstdint>

// Turns one request of the published file system into something a caller can poll or wait on.
// One request at a time; read the result fields after Wait or once IsDone is true.
class DovFileOperation
{
public:
    DovFileOperation();
    ~DovFileOperation();
    DovFileOperation(const DovFileOperation&) = delete;
    DovFileOperation& operator=(const DovFileOperation&) = delete;

    void Open(const char* path, uint32_t mode, int32_t priority);
    void Read(DovDevice* device, void* file, uint64_t position, void* buffer, uint32_t size,
              int32_t priority);
    void Write(DovDevice* device, void* file, uint64_t position, const void* buffer, uint32_t size,
               int32_t priority);
    void Close(DovDevice* device, void* file, int32_t priority);
    void Delete(const char* path, int32_t priority);
    void Rename(const char* oldPath, const char* newPath, int32_t priority);
    void PathQuery(const char* path, int32_t priority);
    void PathOperation(const char* path, uint32_t a, uint32_t b, int32_t priority);
    void PathQueryWithAnswers(const char* path, uint32_t a, uint32_t b, int32_t priority);
    void FileQueryWithAnswer(DovDevice* device, void* file, uint32_t a, uint32_t b, int32_t priority);

    // Blocks until the request completed, without a time limit.
    void Wait();
    bool IsDone() const;

    int32_t Result() const { return m_result; }
    DovDevice* Device() const { return m_device; }
    void* File() const { return m_file; }
    uint64_t Value() const { return m_value; }
    bool IsBusy() const { return __atomic_load_n(&m_busy, __ATOMIC_ACQUIRE) != 0; }

private:
    static void Completed(int32_t result, DovDevice* device, void* file, uint32_t valueLow,
                          uint32_t valueHigh, void* userData);
    // True when a file system is published; otherwise the request fails at once.
    bool Begin();

    Semaphore m_semaphore;
    DovDevice* m_device = nullptr;
    void* m_file = nullptr;
    int32_t m_result = 0;
    uint64_t m_value = 0;
    uint8_t m_busy = 0;
};
