/*
 * Runs asynchronous open, read, write and close requests on one worker thread per device queue. A
 * request is prepared, given a step function and linked into its queue by priority; the worker
 * unlinks it and calls the step without holding the queue lock. A step returning 0 has put the
 * request back for another round, and any other value becomes the result. Finishing goes in a
 * fixed order: publish the result, run the callback, wake waiters, then lower the in-flight count.
 * Cancel and SetPriority find a waiting request through its linkedIn field and work under that
 * queue's lock.
 */
#include "core/filesystem/request.h"

#include "core/filesystem/device.h"
#include "core/filesystem/file_handle.h"
#include "core/filesystem/manager.h"
#include "platform/clock.h"

#include <cstring>
#include <new>

namespace ko::core::filesystem
{
namespace
{
void SetResult(Request* request, int32_t result)
{
    // Release order lets a thread that reads the result with acquire order also see the fields
    // written before it, such as done and file.
    __atomic_store_n(&request->result, result, __ATOMIC_RELEASE);
}

// Requests begun and not yet finished, in every queue. A request counts from its start until
// its callback has returned, so work the callback queues next is counted before it stops.
int32_t g_requestsInFlight = 0;

void BeginInFlight(Request* request)
{
    // Setting and testing in one exchange means a request that is already pending does not raise
    // the count a second time.
    if (__atomic_exchange_n(&request->result, RequestPending, __ATOMIC_ACQ_REL) != RequestPending)
        __atomic_add_fetch(&g_requestsInFlight, 1, __ATOMIC_ACQ_REL);
}

void EndInFlight()
{
    __atomic_sub_fetch(&g_requestsInFlight, 1, __ATOMIC_ACQ_REL);
}

// SetPriority changes the priority of a request that is being served without the queue's lock,
// while its worker reads it to put the request back, so both sides go through these.
int32_t PriorityOf(const Request* request)
{
    return __atomic_load_n(&request->priority, __ATOMIC_ACQUIRE);
}
void SetPriorityOf(Request* request, int32_t priority)
{
    __atomic_store_n(&request->priority, priority, __ATOMIC_RELEASE);
}

void NoCallback(Request*) {}

uint32_t ReadStep(Request* request);

// Counts the bytes of one transfer into the request.
void Account(Request* request, uint32_t bytes)
{
    // Clamped so that remaining cannot wrap below zero: 120 bytes reported with 100 remaining
    // count as 100.
    if (bytes > request->remaining)
        bytes = uint32_t(request->remaining);
    request->remaining -= bytes;
    request->position += bytes;
    request->done += bytes;
    request->buffer += bytes;
}

// Second half of a read the device could not complete at once. It collects the byte count, then
// either finishes or hands the request back to ReadStep on the request's own queue for the next
// chunk.
uint32_t PendingStep(Request* request)
{
    FileHandle* handle = request->file;
    uint32_t bytes = 0;
    handle->device->FinishPending(handle->fileRecord, request->pendingToken, &bytes);
    Account(request, bytes);
    // A count different from the chunk asked for ends the read even with bytes remaining, so a
    // short read still reports RequestDone and the caller learns the real length from done.
    if (request->remaining == 0 || bytes != request->chunk)
        return uint32_t(RequestDone);
    request->step = ReadStep;
    request->pendingToken = 0;
    request->pendingQueue = nullptr;
    // Must come last: once linked, another worker may serve the request, so this step may not
    // touch it again.
    RequestManager::QueueRequest(request->queue, request, true);
    return 0;
}

// Reads one chunk per call. With 250 bytes wanted and a limit of 100, three rounds read 100, 100
// and 50. Between rounds the request is back in the queue, so a request of higher priority can be
// served before the rest of a long read.
uint32_t ReadStep(Request* request)
{
    FileHandle* handle = request->file;
    if (!handle || !handle->IsValid())
        return uint32_t(RequestDone);
    FileHandle* owner = handle->owner ? handle->owner : handle;
    Device* device = handle->device;
    // Each round seeks again from the request's own position, because other requests on the same
    // handle may have moved it since the last chunk.
    handle->position =
        device->Seek(handle->fileRecord, request->position, 0, owner->device, owner->fileRecord);

    if (request->remaining == 0)
        return uint32_t(RequestDone);
    uint64_t chunk = request->remaining;
    uint32_t limit = device->GetMaxTransfer();
    // The smaller of the device's and the manager's limit applies; without a manager the device's
    // limit stands alone.
    if (Manager* manager = Manager::Peek())
        limit = limit < manager->GetMaxTransfer() ? limit : manager->GetMaxTransfer();
    // A device limit of 0 could never move the read on; it finishes as a short read.
    if (limit == 0)
        return uint32_t(RequestDone);
    if (chunk > limit)
        chunk = limit;
    request->chunk = uint32_t(chunk);

    const uint32_t bytes =
        device->Read(handle->fileRecord, request->buffer, request->chunk, owner->device, owner->fileRecord);
    if (bytes == TransferPending)
    {
        // The step and token are set before queueing because the worker of the pending queue may
        // run PendingStep immediately. That queue can differ from request->queue, which remains
        // the one waiters sleep on.
        request->step = PendingStep;
        request->pendingToken = device->BeginPending(handle->fileRecord);
        RequestManager* context = device->PendingContext(handle->fileRecord);
        request->pendingQueue = context ? context : request->queue;
        RequestManager::QueueRequest(request->pendingQueue, request, false);
        return 0;
    }
    Account(request, bytes);
    handle->position += bytes;
    if (request->remaining > 0 && bytes == request->chunk)
    {
        // Queued at the front of its priority, so the rest of this read goes ahead of equal
        // requests that were already waiting, unless seek ordering places it after one of them.
        RequestManager::QueueRequest(request->queue, request, true);
        return 0;
    }
    return uint32_t(RequestDone);
}

// Writes in a single transfer, without the chunking ReadStep does. A size above 0xFFFFFFFE is cut
// to that value, and done tells the caller how much was written.
uint32_t WriteStep(Request* request)
{
    FileHandle* handle = request->file;
    if (!handle || !handle->IsValid())
        return uint32_t(RequestDone);
    FileHandle* owner = handle->owner ? handle->owner : handle;
    Device* device = handle->device;
    handle->position =
        device->Seek(handle->fileRecord, request->position, 0, owner->device, owner->fileRecord);
    const uint32_t size = request->remaining > 0xFFFFFFFEull ? 0xFFFFFFFEu : uint32_t(request->remaining);
    const uint32_t written =
        device->Write(handle->fileRecord, request->buffer, size, owner->device, owner->fileRecord);
    request->chunk = written;
    handle->position += written;
    // Asked of the device again, since a write past the old end makes the file longer.
    handle->size = device->GetSize(handle->fileRecord);
    request->done += written;
    return uint32_t(RequestDone);
}

// Until this step runs, buffer holds the heap copy of the path and position holds the open mode,
// both put there by Request::Open. The FileHandle is built here so that the opening happens on the
// worker thread.
uint32_t OpenStep(Request* request)
{
    char* path = reinterpret_cast<char*>(request->buffer);
    void* memory = FileSystemAllocate(sizeof(FileHandle), alignof(FileHandle));
    FileHandle* handle = nullptr;
    if (memory && path)
        handle = new (memory) FileHandle(path, uint32_t(request->position), request->queue);
    // Freed as soon as the constructor returns, so FileHandle cannot keep this pointer. The size
    // must equal the strlen + 1 that Request::Open allocated.
    if (path)
        FileSystemFree(path, uint32_t(std::strlen(path) + 1));
    request->buffer = nullptr;
    if (handle && handle->IsValid())
    {
        request->file = handle;
        return uint32_t(RequestDone);
    }
    // A handle that did not become valid is destroyed here and file stays null, so after a failed
    // open the caller has nothing to close.
    if (handle)
        handle->~FileHandle();
    FileSystemFree(memory, sizeof(FileHandle));
    request->file = nullptr;
    return uint32_t(RequestFailed);
}

// Undoes OpenStep's placement new: destructor first, then the memory with the same size. The
// handle is gone afterwards, so other requests using it must have finished before.
uint32_t CloseStep(Request* request)
{
    if (FileHandle* handle = request->file)
    {
        handle->~FileHandle();
        FileSystemFree(handle, sizeof(FileHandle));
    }
    request->file = nullptr;
    return uint32_t(RequestDone);
}

// Resets the request for a new run. It clears the links without telling any queue, so the request
// must not be linked when this is called. The caller sets step, buffer and position afterwards,
// before queueing.
void Prepare(Request* request, RequestCallback callback, void* userData, int32_t priority)
{
    request->next = request->previous = nullptr;
    __atomic_store_n(&request->linkedIn, static_cast<RequestManager*>(nullptr), __ATOMIC_RELEASE);
    request->callback = callback ? callback : NoCallback;
    request->userData = userData;
    SetPriorityOf(request, priority);
    request->done = 0;
    request->remaining = 0;
    request->pendingToken = 0;
    request->pendingQueue = nullptr;
    request->positioned = 0;
    request->chunk = 0;
    request->issued = 0;
    BeginInFlight(request);
}

// A request that cannot be queued finishes at once, on the caller's thread.
bool FailAtOnce(Request* request)
{
    SetResult(request, RequestFailed);
    // Same order as in the worker. EndInFlight does not touch the request, so the callback is free
    // to release it.
    request->callback(request);
    EndInFlight();
    return false;
}
} // namespace

// ---- RequestManager ----

RequestManager::RequestManager(Device* device) : m_device(device)
{
    ConditionInit(m_wake);
    SemaphoreInit(m_completion, 0);
}

RequestManager::~RequestManager()
{
    // The worker posts to m_completion, so it has to be gone before the semaphore is destroyed.
    StopWorker();
    SemaphoreDestroy(m_completion);
}

// Counts waiting requests; the one being served is not included because Pick has already unlinked
// it.
uint32_t RequestManager::QueuedCount()
{
    AutoMutex hold(m_lock);
    uint32_t n = 0;
    for (Request* r = m_head; r; r = r->next)
        ++n;
    return n;
}

// Inserts ahead of before, or at the tail when before is null. The caller holds m_lock. linkedIn
// is stored last because Cancel and SetPriority read it without the lock to find the queue to
// lock.
void RequestManager::Link(Request* request, Request* before)
{
    request->next = before;
    request->previous = before ? before->previous : m_tail;
    if (request->previous)
        request->previous->next = request;
    else
        m_head = request;
    if (before)
        before->previous = request;
    else
        m_tail = request;
    __atomic_store_n(&request->linkedIn, this, __ATOMIC_RELEASE);
}

// The caller holds m_lock and the request must be linked in this queue. A null linkedIn afterwards
// tells Cancel and SetPriority that the request is no longer waiting.
void RequestManager::Unlink(Request* request)
{
    if (request->previous)
        request->previous->next = request->next;
    else
        m_head = request->next;
    if (request->next)
        request->next->previous = request->previous;
    else
        m_tail = request->previous;
    request->next = request->previous = nullptr;
    __atomic_store_n(&request->linkedIn, static_cast<RequestManager*>(nullptr), __ATOMIC_RELEASE);
}

// Inserts the request in descending priority, starting the worker first if it is not running.
// SetPriority calls this with the lock already held, and StartWorker takes it again below, so the
// mutex has to allow nested locking by its owner. If the start fails the request is linked anyway,
// and the next call tries again.
void RequestManager::QueueRequest(RequestManager* queue, Request* request, bool front)
{
    if (!queue || !request)
        return;
    AutoMutex hold(queue->m_lock);
    if (!queue->IsRunning())
        StartWorker(queue);
    Manager* manager = Manager::Peek();
    const bool seekOrdering = manager && manager->GetSeekOrdering() != 0;
    // Worked out on every insertion because position advances between chunks: a file placed at
    // 1000 with a request position of 200 gives 1200.
    if (request->positioned && seekOrdering && request->file && request->file->IsValid())
        request->physicalPosition =
            request->file->device->GetPhysicalPosition(request->file->fileRecord) + request->position;
    if (request->timestamp)
        __atomic_store_n(&queue->m_time, uint32_t(platform::CounterNs() / 1000000ull), __ATOMIC_RELEASE);

    // Finds the first entry the request must precede. In a list with priorities 5, 3, 3, 1, a new
    // 3 goes before the 1, or before the first 3 when front is set.
    Request* at = queue->m_head;
    while (at)
    {
        if (at->priority < PriorityOf(request))
            break;
        if (at->priority == PriorityOf(request))
        {
            // Among equal priorities, positioned requests stay in ascending physical order: 200
            // goes between 100 and 300.
            if (seekOrdering && request->positioned && at->positioned &&
                request->physicalPosition < at->physicalPosition)
                break;
            if (front)
                break;
        }
        at = at->next;
    }
    queue->Link(request, at);
    ConditionSignal(queue->m_wake, false);
}

// Starts the thread at most once, then polls up to 5000 times with 1 ms sleeps, about five
// seconds. A timeout returns false but leaves m_started set, so a later call waits for the same
// thread.
bool RequestManager::StartWorker(RequestManager* queue)
{
    if (!queue)
        return false;
    {
        AutoMutex hold(queue->m_lock);
        // One thread per queue, even when an earlier start gave up waiting for it.
        if (!queue->m_started)
        {
            Manager* manager = Manager::Peek();
            ThreadParameters parameters;
            ThreadParametersInit(parameters);
            if (manager)
                parameters = manager->GetWorkerParameters();
            if (!parameters.name || !*parameters.name)
                parameters.name = queue->m_device ? queue->m_device->PrimaryName() : "";
            if (ThreadStart(queue->m_worker, FileIoThreadMain, queue, &parameters, nullptr) == 0)
                return false;
            queue->m_started = 1;
        }
    }
    // Polled without the lock only when the caller does not hold it; the worker sets the flag
    // before it takes the lock, so holding it here is harmless either way.
    for (uint32_t waited = 0; waited < 5000; ++waited)
    {
        if (queue->IsRunning())
            return true;
        platform::SleepMs(1);
    }
    return queue->IsRunning();
}

// Ends the worker after its current step; requests still queued stay linked and unserved. It must
// not run on the worker itself, for instance from a callback, as it would wait for its own end.
void RequestManager::StopWorker()
{
    if (!m_started)
        return;
    {
        AutoMutex hold(m_lock);
        // Set under the lock so that the worker cannot test m_stop, miss the change and then sleep
        // through the signal.
        m_stop = 1;
        ConditionSignal(m_wake, true);
    }
    while (IsRunning())
        platform::SleepMs(1);
    ThreadWaitForEnd(m_worker);
    ThreadRelease(m_worker);
    m_started = 0;
    m_stop = 0;
}

// Takes the next request off the list; the caller holds m_lock and the list is not empty. With
// seek ordering on, positioned reads of equal priority are served in one upward sweep over the
// medium.
Request* RequestManager::Pick()
{
    Request* request = m_head;
    Unlink(request);
    Manager* manager = Manager::Peek();
    if (!request->positioned || !manager || !manager->GetSeekOrdering())
        return request;
    const uint64_t p = request->physicalPosition;
    if (m_lastPhysical == 0 || p >= m_lastPhysical)
    {
        m_lastPhysical = p;
        return request;
    }
    // The head lies behind the last position, so look for an equal one ahead of it. With last at
    // 500 and 100, 300, 700 queued, 700 is taken and 100 returns to the head. The next call finds
    // nothing beyond 700 and restarts the sweep at 100.
    for (Request* other = m_head; other && other->positioned && other->priority == PriorityOf(request);
         other = other->next)
    {
        if (other->physicalPosition > m_lastPhysical)
        {
            Unlink(other);
            Link(request, m_head);
            m_lastPhysical = other->physicalPosition;
            return other;
        }
    }
    m_lastPhysical = p;
    return request;
}

namespace
{
struct PostContext
{
    RequestManager* self;
    uint32_t count;
};
void CountQueue(RequestManager*, void* context)
{
    ++static_cast<PostContext*>(context)->count;
}
} // namespace

// Called without m_lock held. A request finished on a pending queue has its waiters on another
// queue's semaphore, hence the extra post to own.
void RequestManager::PostCompletions(RequestManager* own)
{
    // Once for every queue in the list, so several waiters on this queue all get a turn.
    PostContext context{this, 0};
    if (Manager* manager = Manager::Peek())
        manager->ForEachQueue(CountQueue, &context);
    SemaphorePost(m_completion, context.count ? int32_t(context.count) : 1);
    if (own && own != this)
        SemaphorePost(own->m_completion, 1);
}

// Worker loop. The lock covers the list and the stop flag, and is released while a request is
// served so that other threads can queue, cancel or reprioritise meanwhile.
uint32_t FileIoThreadMain(void* context)
{
    auto* queue = static_cast<RequestManager*>(context);
    __atomic_store_n(&queue->m_time, uint32_t(platform::CounterNs() / 1000000ull), __ATOMIC_RELEASE);
    // Set before the first lock: StartWorker may be polling this flag while its caller holds the
    // lock, and would otherwise wait until its timeout.
    __atomic_store_n(&queue->m_running, uint8_t(1), __ATOMIC_RELEASE);
    MutexLock(queue->m_lock);
    while (!queue->m_stop)
    {
        if (!queue->m_head)
        {
            if (ConditionWait(queue->m_wake, queue->m_lock) < 0)
                break;
            continue;
        }
        Request* request = queue->Pick();
        MutexUnlock(queue->m_lock);
        if (Manager* manager = Manager::Peek())
            if (const uint32_t delay = manager->GetServeDelay())
                platform::SleepMs(delay);

        const uint32_t stepResult = request->step ? request->step(request) : uint32_t(RequestDone);
        // On 0 the step has queued the request again and another worker may already own it, so it
        // is not touched here.
        if (stepResult != 0)
        {
            // Everything the worker needs is read before the result is published: the owner may
            // reuse or free the request as soon as it sees the result.
            RequestManager* own = request->queue;
            RequestCallback callback = request->callback ? request->callback : NoCallback;
            SetResult(request, int32_t(stepResult));
            callback(request);
            queue->PostCompletions(own);
            EndInFlight();
        }
        MutexLock(queue->m_lock);
    }
    MutexUnlock(queue->m_lock);
    __atomic_store_n(&queue->m_running, uint8_t(0), __ATOMIC_RELEASE);
    return 0;
}

uint32_t RequestsInFlight()
{
    // A request prepared again while it was still pending is counted once but finishes twice.
    const int32_t count = __atomic_load_n(&g_requestsInFlight, __ATOMIC_ACQUIRE);
    // The count can therefore drop below zero, for example from 1 to -1, and is reported as 0.
    return count > 0 ? uint32_t(count) : 0;
}

// ---- Requests ----

bool Request::Open(Request* request, const char* path, uint32_t mode, RequestCallback callback,
                   void* userData, int32_t priority)
{
    if (!request)
        return false;
    Prepare(request, callback, userData, priority);
    request->file = nullptr;
    request->buffer = nullptr;
    Manager* manager = Manager::GetInstance();
    char fullPath[MaxPathLength];
    // The queue is chosen from the caller's path, before the hook runs; a name the hook
    // substitutes does not change it.
    RequestManager* queue =
        (manager && path) ? manager->FindQueue(path, fullPath, sizeof(fullPath)) : nullptr;
    request->queue = queue;
    if (!queue)
        return FailAtOnce(request);
    const char* name = path;
    if (OpenHook hook = manager->GetOpenHook())
        hook(request, &name, &mode);
    if (!name)
        return FailAtOnce(request);
    const uint32_t length = uint32_t(std::strlen(name)) + 1;
    // The worker reads the name later, when the caller's string may be gone, so the request
    // carries its own copy. OpenStep frees it, or Cancel if the open never runs.
    char* copy = static_cast<char*>(FileSystemAllocate(length, 1));
    if (!copy)
        return FailAtOnce(request);
    std::memcpy(copy, name, length);
    request->buffer = reinterpret_cast<uint8_t*>(copy);
    request->position = mode;
    request->step = OpenStep;
    RequestManager::QueueRequest(queue, request, false);
    return true;
}

// True means queued, not read. The buffer and handle must stay valid until the request finishes. A
// null buffer is accepted for a size of 0.
bool Request::Read(Request* request, FileHandle* handle, void* buffer, uint64_t position, uint64_t size,
                   RequestCallback callback, void* userData, int32_t priority)
{
    if (!request)
        return false;
    Prepare(request, callback, userData, priority);
    request->file = handle;
    request->queue = handle ? handle->queue : nullptr;
    if (!handle || !handle->IsValid() || !request->queue || (!buffer && size))
        return FailAtOnce(request);
    // Marks the request for seek ordering. Writes, opens and closes leave this at 0 and keep plain
    // priority order.
    request->positioned = 1;
    request->buffer = static_cast<uint8_t*>(buffer);
    request->position = position;
    request->remaining = size;
    request->step = ReadStep;
    RequestManager::QueueRequest(request->queue, request, false);
    return true;
}

bool Request::Write(Request* request, FileHandle* handle, const void* buffer, uint64_t position,
                    uint64_t size, RequestCallback callback, void* userData, int32_t priority)
{
    if (!request)
        return false;
    Prepare(request, callback, userData, priority);
    request->file = handle;
    request->queue = handle ? handle->queue : nullptr;
    if (!handle || !handle->IsValid() || !request->queue || (!buffer && size))
        return FailAtOnce(request);
    // The const is dropped because reads and writes share the buffer field; WriteStep just passes
    // the pointer on to the device.
    request->buffer = const_cast<uint8_t*>(static_cast<const uint8_t*>(buffer));
    request->position = position;
    request->remaining = size;
    request->step = WriteStep;
    RequestManager::QueueRequest(request->queue, request, false);
    return true;
}

// Higher priorities are served first, so a close can overtake a queued read of the same handle.
// Wait for the handle's other requests before closing it.
bool Request::Close(Request* request, FileHandle* handle, RequestCallback callback, void* userData,
                    int32_t priority)
{
    if (!request)
        return false;
    Prepare(request, callback, userData, priority);
    request->file = handle;
    request->queue = handle ? handle->queue : nullptr;
    if (!handle)
        return FailAtOnce(request);
    if (!request->queue)
    {
        // An invalid handle has no queue to run on; closing it is only freeing it.
        CloseStep(request);
        SetResult(request, RequestDone);
        request->callback(request);
        EndInFlight();
        return true;
    }
    request->step = CloseStep;
    RequestManager::QueueRequest(request->queue, request, false);
    return true;
}

// A deadline of 0 only polls, and running out of time returns RequestPending. Since the result is
// published before the callback runs, this can return while the callback is still working.
int32_t Request::Wait(Request* request, uint32_t deadline)
{
    if (!request)
        return RequestFailed;
    for (;;)
    {
        const int32_t result = request->GetResult();
        if (result != RequestPending)
            return result;
        if (deadline == 0 || DeadlinePassed(deadline) || !request->queue)
            return result;
        // Another waiter may take the post meant for us, so look again at least every few ms.
        uint32_t step = DeadlineAfterMs(5);
        // The signed difference keeps the comparison right when the counter wraps. A deadline 2
        // units before step gives -2, so the sleep is shortened to the deadline.
        if (deadline != WaitForever && int32_t(deadline - step) < 0)
            step = deadline;
        SemaphoreWait(request->queue->GetCompletion(), step);
    }
}

// Gives the opened handle, or null when the open failed or was cancelled.
FileHandle* Request::WaitForHandle(Request* request)
{
    Wait(request, WaitForever);
    return request ? request->file : nullptr;
}

uint64_t Request::WaitForSize(Request* request)
{
    Wait(request, WaitForever);
    return request ? request->done : 0;
}

// Removes a request that is still waiting and finishes it on the calling thread, callback
// included. One that is being served is left alone and its current result returned, normally
// RequestPending. A cancelled close has not run, so its handle still exists.
int32_t Request::Cancel(Request* request)
{
    if (!request)
        return RequestFailed;
    for (;;)
    {
        RequestManager* queue = __atomic_load_n(&request->linkedIn, __ATOMIC_ACQUIRE);
        if (!queue)
            return request->GetResult();
        MutexLock(queue->m_lock);
        // The worker may have picked the request, or a step moved it to another queue, before the
        // lock was obtained. Unlinking it from the wrong list would corrupt both, so start over.
        if (__atomic_load_n(&request->linkedIn, __ATOMIC_ACQUIRE) != queue)
        {
            MutexUnlock(queue->m_lock);
            continue;
        }
        queue->Unlink(request);
        // OpenStep will not run now, so the path copy is freed here. For other steps buffer
        // belongs to the caller.
        if (request->step == OpenStep && request->buffer)
        {
            FileSystemFree(request->buffer,
                           uint32_t(std::strlen(reinterpret_cast<char*>(request->buffer)) + 1));
            request->buffer = nullptr;
        }
        // Once unlinked the request is out of the worker's reach, so the rest needs no lock, and
        // the callback may queue new requests.
        MutexUnlock(queue->m_lock);
        RequestManager* own = request->queue;
        RequestCallback callback = request->callback ? request->callback : NoCallback;
        SetResult(request, RequestCancelled);
        callback(request);
        if (own)
            SemaphorePost(own->GetCompletion(), 1);
        EndInFlight();
        return RequestCancelled;
    }
}

// Moves a waiting request to its new place, behind those that already have that priority. An
// unchanged priority returns early, which keeps its place in line.
void Request::SetPriority(Request* request, int32_t priority)
{
    if (!request || PriorityOf(request) == priority)
        return;
    for (;;)
    {
        RequestManager* queue = __atomic_load_n(&request->linkedIn, __ATOMIC_ACQUIRE);
        if (!queue)
        {
            // Being served: the new priority counts when the step puts it back.
            SetPriorityOf(request, priority);
            return;
        }
        MutexLock(queue->m_lock);
        if (__atomic_load_n(&request->linkedIn, __ATOMIC_ACQUIRE) != queue)
        {
            MutexUnlock(queue->m_lock);
            continue;
        }
        // Unlinked before the change, because the list must stay sorted and QueueRequest looks for
        // a place only when inserting.
        queue->Unlink(request);
        SetPriorityOf(request, priority);
        RequestManager::QueueRequest(queue, request, false);
        MutexUnlock(queue->m_lock);
        return;
    }
}
} // namespace ko::core::filesystem
