#pragma once
#include "core/threads/condition.h"
#include "core/threads/mutex.h"
#include "core/threads/semaphore.h"
#include "core/threads/thread.h"

#include <cstdint>

namespace ko::core::filesystem
{
class Device;
class FileHandle;
class RequestManager;
struct Request;

// Request results.
constexpr int32_t RequestNew = -3;
constexpr int32_t RequestFailed = -2;
constexpr int32_t RequestCancelled = -1;
constexpr int32_t RequestPending = 0;
constexpr int32_t RequestDone = 1;

// Open modes: bit 0 read-write, bits 1-2 how the file is created, then two hints.
constexpr uint32_t OpenReadWrite = 1;
constexpr uint32_t OpenCreationMask = 6;
constexpr uint32_t OpenExisting = 0;
constexpr uint32_t OpenCreateNew = 2;
constexpr uint32_t OpenTruncate = 4;
constexpr uint32_t OpenAlways = 6;
constexpr uint32_t OpenSequential = 8;
constexpr uint32_t OpenUnbuffered = 16;

using RequestCallback = void (*)(Request* request);
// 0: put back, not finished; otherwise the request's result.
using RequestStep = uint32_t (*)(Request* request);

// One asynchronous piece of file work. The caller owns it and may reuse it once it finished.
// The worker of its queue runs the step; the step finishes it or puts it back.
struct Request
{
    Request* next = nullptr;
    Request* previous = nullptr;
    int32_t result = RequestNew; // read and written atomically: waiters poll it
    uint8_t issued = 0;
    uint8_t positioned = 0;
    uint8_t timestamp = 1;
    int32_t priority = 0;
    FileHandle* file = nullptr;
    void* userData = nullptr;
    RequestCallback callback = nullptr;
    uint64_t position = 0; // for an open: the mode
    uint64_t remaining = 0;
    uint8_t* buffer = nullptr; // for an open: the copied path
    uint64_t done = 0;
    RequestManager* queue = nullptr;
    RequestStep step = nullptr;
    uint32_t pendingToken = 0;
    RequestManager* pendingQueue = nullptr;
    // Bookkeeping of our own: the queue the request is linked into now (null while it is being
    // served or finished), its place on the medium for seek ordering, and the chunk in flight.
    RequestManager* linkedIn = nullptr;
    uint64_t physicalPosition = 0;
    uint32_t chunk = 0;

    // Each returns false when the request could not be queued; it is then finished with -2 and
    // its callback has been called.
    static bool Open(Request* request, const char* path, uint32_t mode, RequestCallback callback,
                     void* userData, int32_t priority);
    static bool Read(Request* request, FileHandle* handle, void* buffer, uint64_t position, uint64_t size,
                     RequestCallback callback, void* userData, int32_t priority);
    static bool Write(Request* request, FileHandle* handle, const void* buffer, uint64_t position,
                      uint64_t size, RequestCallback callback, void* userData, int32_t priority);
    static bool Close(Request* request, FileHandle* handle, RequestCallback callback, void* userData,
                      int32_t priority);

    // Returns the result; waits on the queue's completion semaphore until it is set or the tick
    // deadline passes. A deadline of 0 does not wait.
    static int32_t Wait(Request* request, uint32_t deadline);
    static FileHandle* WaitForHandle(Request* request);
    static uint64_t WaitForSize(Request* request);
    // A queued request is removed, finished with -1 and called back; otherwise nothing changes.
    static int32_t Cancel(Request* request);
    static void SetPriority(Request* request, int32_t priority);

    int32_t GetResult() const { return __atomic_load_n(&result, __ATOMIC_ACQUIRE); }
};

// One queue per mounted device, served by one I/O worker thread started on its first request.
class RequestManager
{
public:
    explicit RequestManager(Device* device);
    ~RequestManager();
    RequestManager(const RequestManager&) = delete;
    RequestManager& operator=(const RequestManager&) = delete;

    static void QueueRequest(RequestManager* queue, Request* request, bool front);
    // Starts the worker and polls up to 5000 ms for it to report running. True once it runs.
    static bool StartWorker(RequestManager* queue);
    // Sets the stop flag, wakes the worker and waits for it to end.
    void StopWorker();

    Device* GetDevice() const { return m_device; }
    bool IsRunning() const { return __atomic_load_n(&m_running, __ATOMIC_ACQUIRE) != 0; }
    uint32_t GetTime() const { return __atomic_load_n(&m_time, __ATOMIC_ACQUIRE); }
    uint64_t GetLastPhysicalPosition() const { return m_lastPhysical; }
    Semaphore& GetCompletion() { return m_completion; }
    // Requests now queued (for diagnostics and tests).
    uint32_t QueuedCount();

    // Place in the manager's queue list.
    RequestManager* listNext = nullptr;
    RequestManager* listPrevious = nullptr;

private:
    friend uint32_t FileIoThreadMain(void* context);
    friend struct Request;

    void Link(Request* request, Request* before);
    void Unlink(Request* request);
    Request* Pick();
    void PostCompletions(RequestManager* own);

    uint8_t m_running = 0;
    uint8_t m_stop = 0;
    uint8_t m_started = 0;
    Request* m_head = nullptr;
    Request* m_tail = nullptr;
    Mutex m_lock;
    Condition m_wake;
    Thread m_worker;
    Semaphore m_completion;
    uint32_t m_time = 0;
    Device* m_device = nullptr;
    uint64_t m_lastPhysical = 0;
};

uint32_t FileIoThreadMain(void* context);

// Requests begun (queued, being served, or put back) and not yet finished with their callback
// returned, over every queue. 0 when the file system has no work in hand.
uint32_t RequestsInFlight();
} // namespace ko::core::filesystem
