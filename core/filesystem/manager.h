#pragma once
#include "core/filesystem/device.h"
#include "core/filesystem/request.h"
#include "core/threads/mutex.h"
#include "core/threads/thread.h"

#include <cstdint>

class IAllocator;

namespace ko::core::filesystem
{
// Every allocation of the engine core's file system carries this tag.
constexpr const char* AllocationTag = "ko::core::filesystem::Manager::Allocate";
// Longest full path FindQueue builds (terminator included).
constexpr uint32_t MaxPathLength = 260;

// Allocation through the file system's allocator (the published one, else the default).
void* FileSystemAllocate(uint32_t size, uint32_t alignment);
void FileSystemFree(void* pointer, uint32_t size);

struct ManagerConfig
{
    uint32_t searchPathCapacity = 4;
    uint32_t pathBufferSize = 1024;
    IAllocator* allocator = nullptr; // null: the default allocator
    ThreadParameters workerParameters;
    // Host folder the drive "C:" stands for; null or "": the root of the host's file system.
    const char* driveRoot = nullptr;
};

using WriteErrorHook = bool (*)(uint32_t systemError);
using OpenHook = void (*)(Request* request, const char** name, uint32_t* mode);

// The engine core's file system: devices by name, a current directory, search paths, and one
// request queue per device.
class Manager
{
public:
    static Manager* Create(const ManagerConfig& config);
    // Creates the manager with the implicit configuration when there is none.
    static Manager* GetInstance();
    // Null while no manager exists.
    static Manager* Peek();
    static void Destroy();
    // The allocator an implicitly created manager uses.
    static IAllocator* DefaultAllocator();

    RequestManager* AddDevice(Device* device, uint32_t flags);
    bool RemoveDevice(RequestManager* queue);
    // The queue of the device the path names; the default queue when it names none; null when the
    // device is not mounted or the full path does not fit its capacity.
    RequestManager* FindQueue(const char* path, char* fullPath = nullptr, uint32_t capacity = 0);

    // False (and nothing changed) when the list does not fit the path buffer.
    bool SetSearchPath(const char* list);
    bool AddSearchPath(const char* path, bool atFront);
    bool RemoveSearchPath(const char* path);
    // Entry i of the search list, or null.
    const char* GetSearchPath(uint32_t index);

    RequestManager* GetDefaultQueue() const { return m_defaultQueue; }
    const char* GetCurrentDirectory() const { return m_currentDirectory; }
    IAllocator* GetAllocator() const { return m_allocator; }
    Device* GetDrive(uint32_t letter) const { return letter < 26 ? m_drives[letter] : nullptr; }
    const char* GetDriveRoot() const { return m_driveRoot; }

    // Settings with no caller in the game; tests and tools switch them.
    void SetSeekOrdering(uint32_t on) { m_seekOrdering = on; }
    uint32_t GetSeekOrdering() const { return m_seekOrdering; }
    // 0 is taken as no limit: a limit of 0 would never move a read forward.
    void SetMaxTransfer(uint32_t bytes) { m_maxTransfer = bytes ? bytes : NoTransferLimit; }
    uint32_t GetMaxTransfer() const { return m_maxTransfer; }
    // Milliseconds every worker sleeps before it serves a request: a slow medium, or a loaded
    // machine, on demand. 0 (the default) serves at once.
    void SetServeDelay(uint32_t ms) { __atomic_store_n(&m_serveDelayMs, ms, __ATOMIC_RELEASE); }
    uint32_t GetServeDelay() const { return __atomic_load_n(&m_serveDelayMs, __ATOMIC_ACQUIRE); }
    void SetWriteErrorHook(WriteErrorHook hook);
    bool CallWriteErrorHook(uint32_t systemError) { return m_writeErrorHook(systemError); }
    void SetOpenHook(OpenHook hook) { m_openHook = hook; }
    OpenHook GetOpenHook() const { return m_openHook; }
    const ThreadParameters& GetWorkerParameters() const { return m_workerParameters; }

    // Calls visit(queue, context) for every queue in list order, under the queue-list lock.
    void ForEachQueue(void (*visit)(RequestManager* queue, void* context), void* context);
    // The queue after the given one in list order, or null.
    RequestManager* NextQueue(RequestManager* queue);

    Mutex& SearchPathLock() { return m_searchPathLock; }
    struct SearchPath
    {
        char* path;
        RequestManager* queue;
    };
    uint32_t GetSearchPathCapacity() const { return m_searchPathCapacity; }
    SearchPath* GetSearchPaths() { return m_searchPaths; }

private:
    Manager() = default;
    ~Manager() = default;
    bool Initialise(const ManagerConfig& config);
    void ReadCurrentDirectory();

    RequestManager* m_queueHead = nullptr;
    RequestManager* m_queueTail = nullptr;
    ThreadParameters m_workerParameters;
    uint32_t m_maxTransfer = NoTransferLimit;
    uint32_t m_serveDelayMs = 0;
    RequestManager* m_defaultQueue = nullptr;
    char* m_pathBuffer = nullptr;
    uint32_t m_pathBufferSize = 0;
    char m_currentDirectory[256] = {};
    uint32_t m_searchPathCapacity = 0;
    SearchPath* m_searchPaths = nullptr;
    uint32_t m_seekOrdering = 0;
    WriteErrorHook m_writeErrorHook = nullptr;
    OpenHook m_openHook = nullptr;
    Mutex m_searchPathLock;
    Mutex m_queueListLock;
    IAllocator* m_allocator = nullptr;
    Device* m_drives[26] = {};
    char m_driveRoot[MaxPathLength] = {};
    char m_workerName[16] = {};
};
} // namespace ko::core::filesystem
