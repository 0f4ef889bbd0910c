/*
 * Wraps one asynchronous file system request in an object that a thread can poll or wait on. Each
 * request method calls Begin and then passes Completed as the callback, with the object itself as
 * user data. Completed stores the results and posts the semaphore, and Wait takes that post back,
 * which makes the object ready for the next request.
 */
#include "app/filesystem/dov_file_operation.h"

#include "app/filesystem/dov_file_system.h"

DovFileOperation::DovFileOperation()
{
    SemaphoreInit(m_semaphore, 0);
}

// A pending request still holds this object's address, so the object must outlive its completion.
DovFileOperation::~DovFileOperation()
{
    SemaphoreDestroy(m_semaphore);
}

// Runs on the thread that finishes the request, which can be the caller's own when the request is
// refused or run inline.
void DovFileOperation::Completed(int32_t result, DovDevice* device, void* file, uint32_t valueLow,
                                 uint32_t valueHigh, void* userData)
{
    DovFileOperation* self = static_cast<DovFileOperation*>(userData);
    self->m_result = result;
    self->m_device = device;
    self->m_file = file;
    // The halves are joined again: low 16 and high 1 give 4294967312. The high half is widened
    // first, since shifting a 32-bit value by 32 is undefined.
    self->m_value = uint64_t(valueLow) | (uint64_t(valueHigh) << 32);
    // The post comes last, because a waiter may read the results or reuse the object as soon as it
    // wakes.
    SemaphorePost(self->m_semaphore);
}

bool DovFileOperation::Begin()
{
    // Set before the request is submitted, since completion can come before the submitting call
    // returns.
    __atomic_store_n(&m_busy, 1, __ATOMIC_RELEASE);
    if (DovFileSystem::Instance())
        return true;
    // With no file system the operation completes like any failed request, post included, so Wait
    // returns instead of blocking.
    Completed(DovResultFailed, nullptr, nullptr, 0, 0, this);
    return false;
}

void DovFileOperation::Open(const char* path, uint32_t mode, int32_t priority)
{
    if (Begin())
        DovFileSystem::Instance()->OpenAsync(path, mode, &Completed, this, priority);
}

// The buffer is not copied: it must stay valid until the request completes, as for Write.
void DovFileOperation::Read(DovDevice* device, void* file, uint64_t position, void* buffer, uint32_t size,
                            int32_t priority)
{
    if (Begin())
        DovFileSystem::Instance()->ReadAsync(device, file, position, buffer, size, &Completed, this,
                                             priority);
}

void DovFileOperation::Write(DovDevice* device, void* file, uint64_t position, const void* buffer,
                             uint32_t size, int32_t priority)
{
    if (Begin())
        DovFileSystem::Instance()->WriteAsync(device, file, position, buffer, size, &Completed, this,
                                              priority);
}

void DovFileOperation::Close(DovDevice* device, void* file, int32_t priority)
{
    if (Begin())
        DovFileSystem::Instance()->CloseAsync(device, file, &Completed, this, priority);
}

void DovFileOperation::Delete(const char* path, int32_t priority)
{
    if (Begin())
        DovFileSystem::Instance()->DeleteAsync(path, &Completed, this, priority);
}

void DovFileOperation::Rename(const char* oldPath, const char* newPath, int32_t priority)
{
    if (Begin())
        DovFileSystem::Instance()->RenameAsync(oldPath, newPath, &Completed, this, priority);
}

void DovFileOperation::PathQuery(const char* path, int32_t priority)
{
    if (Begin())
        DovFileSystem::Instance()->PathQueryAsync(path, &Completed, this, priority);
}

void DovFileOperation::PathOperation(const char* path, uint32_t a, uint32_t b, int32_t priority)
{
    if (Begin())
        DovFileSystem::Instance()->PathOperationAsync(path, a, b, &Completed, this, priority);
}

void DovFileOperation::PathQueryWithAnswers(const char* path, uint32_t a, uint32_t b, int32_t priority)
{
    if (Begin())
        DovFileSystem::Instance()->PathQueryWithAnswersAsync(path, a, b, &Completed, this, priority);
}

void DovFileOperation::FileQueryWithAnswer(DovDevice* device, void* file, uint32_t a, uint32_t b,
                                           int32_t priority)
{
    if (Begin())
        DovFileSystem::Instance()->FileQueryWithAnswerAsync(device, file, a, b, &Completed, this, priority);
}

// Needed after polling too: IsDone leaves the count in place, so without this call the next
// request's Wait would return early and IsBusy would stay true.
void DovFileOperation::Wait()
{
    SemaphoreWait(m_semaphore);
    __atomic_store_n(&m_busy, 0, __ATOMIC_RELEASE);
}

bool DovFileOperation::IsDone() const
{
    return SemaphoreGetCount(m_semaphore) > 0;
}
