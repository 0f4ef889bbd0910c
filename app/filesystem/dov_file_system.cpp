/*
 * Routes asynchronous file requests to devices, each mounted device having its own thread and
 * request table. A submitting call builds a request, finds its device by path or by pointer, and
 * puts it in the table of the slot whose device lies at the bottom of the layers. The slot's
 * semaphore wakes the device thread, which takes the best request, runs it in Execute and reports
 * through the callback. In inline mode ordinary requests run on the submitting thread instead. The
 * file system lock guards mounts, aliases and the closing flag, and each slot's queue lock guards
 * its table; where both are held, the file system lock is taken first.
 */
#include "app/filesystem/dov_file_system.h"

#include "core/text/bounded_print.h"
#include "core/text/string_routines.h"
#include "platform/clock.h"

#include <cstddef>
#include <cstring>

namespace
{
// The published file system. It is stored with release and read with acquire order, so other
// threads can look it up without the lock.
DovFileSystem* g_instance = nullptr;

constexpr uint32_t DeviceThreadStackSize = 0x10000;
constexpr int32_t DeviceThreadPriority = 127;
constexpr int32_t DeviceThreadProcessor = 1;
// The device thread's sleep after it wakes and finds no request to take.
constexpr uint32_t IdleRetryMs = 15;
constexpr uint32_t ShutdownPollMs = 15;
// Longest chain of layered devices: every alias over every slot.
constexpr uint32_t MaxLayerDepth = DovMaxDevices + DovMaxAliases + 1;

// Copies text of the given length into a terminated buffer; false when it does not fit.
bool CopyBounded(char* destination, size_t capacity, const char* text, size_t length)
{
    // The length leaves out the terminator, so a text of exactly the capacity does not fit. On
    // failure the destination is left as it was.
    if (length + 1 > capacity)
        return false;
    std::memcpy(destination, text, length);
    destination[length] = 0;
    return true;
}

// The name need not end at the given length, as it may be the front of a path. "p_hd" agrees with
// the first four characters of "p_hdd", but the stored name goes on, so it is no match.
bool NameMatches(const char* stored, const char* name, size_t length)
{
    return StrCompareNoCase(stored, name, length) == 0 && stored[length] == 0;
}

void ClearRequest(DovFileRequest& request)
{
    std::memset(&request, 0, sizeof request);
}

// Everything after the path: the part of a request every kind uses.
constexpr size_t RequestTailOffset = offsetof(DovFileRequest, mode);
// A field placed ahead of mode falls outside this range and must be handled by name, as kind and
// path are.
constexpr size_t RequestTailSize = sizeof(DovFileRequest) - RequestTailOffset;

// A new kind that carries a path must be listed here, or CopyRequest empties its path on the way
// through the table.
bool KindHasPath(uint32_t kind)
{
    switch (kind)
    {
    case DovRequestOpen:
    case DovRequestPathQuery:
    case DovRequestPathOperation:
    case DovRequestPathQueryWithAnswers:
    case DovRequestPathOpenOperation:
    case DovRequestDelete:
    case DovRequestRename:
        return true;
    default:
        return false;
    }
}

// Copies the terminated text at the start of a path field; the bytes after the terminator are
// never read.
void CopyPathText(char* to, const char* from, size_t capacity)
{
    // The search stops one short of the capacity, which keeps room for the terminator.
    const size_t length = strnlen(from, capacity - 1);
    std::memcpy(to, from, length);
    to[length] = 0;
}

// Requests pass through the table twice per read, so only what the kind uses is copied: a
// read or write carries no path, and a path stops at its terminator, not at 524 bytes.
void CopyRequest(DovFileRequest& to, const DovFileRequest& from)
{
    to.kind = from.kind;
    if (from.kind == DovRequestRename)
    {
        // A rename holds two texts in one field, the new path starting at DovRenameOldPathSize. A
        // single text copy would stop at the end of the old path and lose the new one.
        CopyPathText(to.path, from.path, DovRenameOldPathSize);
        CopyPathText(to.path + DovRenameOldPathSize, from.path + DovRenameOldPathSize,
                     sizeof to.path - DovRenameOldPathSize);
    }
    else if (KindHasPath(from.kind))
        CopyPathText(to.path, from.path, sizeof to.path);
    else
        to.path[0] = 0;
    std::memcpy(reinterpret_cast<char*>(&to) + RequestTailOffset,
                reinterpret_cast<const char*>(&from) + RequestTailOffset, RequestTailSize);
}
} // namespace

DovFileSystem::DovFileSystem()
{
    for (DovDeviceSlot& slot : m_devices)
    {
        std::memset(slot.name, 0, sizeof slot.name);
        slot.device = nullptr;
        std::memset(slot.occupied, 0, sizeof slot.occupied);
        std::memset(slot.sequence, 0, sizeof slot.sequence);
        slot.occupiedCount = 0;
        slot.nextSequence = 0;
        slot.threadStarted = false;
        slot.stopPending = false;
        // The thread entry point is static and receives just the slot, so the slot must lead back
        // to its file system.
        slot.owner = this;
    }
    for (Alias& alias : m_aliases)
    {
        std::memset(alias.name, 0, sizeof alias.name);
        alias.device = nullptr;
    }
    m_root[0] = 0;
}

DovFileSystem::~DovFileSystem()
{
    // Never leave a device thread running over a table that is about to go away.
    bool running = false;
    for (DovDeviceSlot& slot : m_devices)
    {
        if (slot.device && slot.threadStarted && ThreadGetStatus(slot.thread) != ThreadStatusEnded)
            running = true;
    }
    if (running)
        Shutdown();
    // The threads have ended by now, so nothing can still be waiting on a semaphore that is
    // destroyed here.
    for (DovDeviceSlot& slot : m_devices)
    {
        ThreadRelease(slot.thread);
        SemaphoreDestroy(slot.requestCount);
    }
    Release();
}

DovFileSystem* DovFileSystem::Instance()
{
    return __atomic_load_n(&g_instance, __ATOMIC_ACQUIRE);
}

void DovFileSystem::Initialise(const char* root)
{
    __atomic_store_n(&g_instance, this, __ATOMIC_RELEASE);
    Reset();
    AutoMutex lock(m_lock);
    // A root that does not fit is dropped rather than cut: a cut root names another folder.
    const size_t length = root ? std::strlen(root) : 0;
    if (!CopyBounded(m_root, sizeof m_root, root ? root : "", length))
        m_root[0] = 0;
}

// Forgets the mounts and reopens for requests, but stops no thread. MountDevice therefore checks a
// freed slot for a thread that is still running.
void DovFileSystem::Reset()
{
    AutoMutex lock(m_lock);
    for (DovDeviceSlot& slot : m_devices)
        slot.device = nullptr;
    for (Alias& alias : m_aliases)
        alias.device = nullptr;
    m_initialised = 1;
    m_closing = 0;
}

// Withdraws the instance if it is this object. A second call, or a call after another file system
// was published, changes nothing.
void DovFileSystem::Release()
{
    DovFileSystem* self = this;
    __atomic_compare_exchange_n(&g_instance, &self, nullptr, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE);
}

bool DovFileSystem::IsClosing() const
{
    AutoMutex lock(m_lock);
    return m_closing != 0;
}

// Takes the first slot without a device, prepares its queue and starts its thread. It returns the
// thread handle, or 0 when the mount is refused; a name must be non-empty and leave room for its
// terminator.
ThreadHandle DovFileSystem::MountDevice(DovDevice* device, const char* name,
                                        DovDevice::ErrorHandler errorHandler)
{
    if (!device || !name)
        return 0;
    const size_t nameLength = std::strlen(name);
    if (nameLength == 0 || nameLength >= DovDeviceNameSize)
        return 0;

    AutoMutex lock(m_lock);
    DovDeviceSlot* slot = nullptr;
    for (DovDeviceSlot& candidate : m_devices)
    {
        if (!candidate.device)
        {
            slot = &candidate;
            break;
        }
    }
    if (!slot)
        return 0;
    // A slot freed by Reset may still hold the thread of an earlier mount.
    if (slot->threadStarted && ThreadGetStatus(slot->thread) != ThreadStatusEnded)
        return 0;

    CopyBounded(slot->name, sizeof slot->name, name, nameLength);
    {
        AutoMutex queue(slot->queueLock);
        // Requests, order numbers and a pending stop from an earlier mount must not reach the new
        // device.
        std::memset(slot->occupied, 0, sizeof slot->occupied);
        std::memset(slot->sequence, 0, sizeof slot->sequence);
        slot->occupiedCount = 0;
        slot->nextSequence = 0;
        slot->stopPending = false;
    }
    // The count may still hold posts from the earlier mount, so the semaphore is made anew to
    // match the empty table.
    SemaphoreDestroy(slot->requestCount);
    if (!SemaphoreInit(slot->requestCount, 0))
        return 0;
    // The slot and the device are filled in before the thread starts, since ThreadRun reads the
    // device at once and calls its OnThreadStart.
    slot->device = device;
    device->m_errorHandler = errorHandler;
    device->m_underlying = nullptr;

    char threadName[32];
    FormatToBuffer(threadName, sizeof threadName, "DovFileSystem:%s", name);
    ThreadParameters parameters;
    ThreadParametersInit(parameters);
    parameters.stackSize = DeviceThreadStackSize;
    parameters.priority = DeviceThreadPriority;
    parameters.processor = DeviceThreadProcessor;
    parameters.name = threadName;
    const ThreadHandle handle = ThreadStart(slot->thread, &DovFileSystem::DeviceThreadMain, slot, &parameters,
                                            GetDefaultThreadRunFunction());
    if (!handle)
    {
        // Without a thread nobody would serve the table, so the slot is given back.
        slot->device = nullptr;
        slot->threadStarted = false;
        return 0;
    }
    // Shutdown and the destructor wait just for slots with this flag, so it is set once a thread
    // exists.
    slot->threadStarted = true;
    return handle;
}

// Puts a layered device on top of a mounted device or another alias and gives it a name of its
// own. The layered device gets no thread: its requests run on the thread of the device at the
// bottom.
bool DovFileSystem::AddAlias(DovDevice* layered, const char* aliasName, const char* baseName,
                             DovDevice::ErrorHandler errorHandler)
{
    if (!layered || !aliasName || !baseName)
        return false;
    const size_t nameLength = std::strlen(aliasName);
    if (nameLength == 0 || nameLength >= DovDeviceNameSize)
        return false;

    AutoMutex lock(m_lock);
    if (m_closing)
        return false;
    Alias* alias = nullptr;
    for (Alias& candidate : m_aliases)
    {
        if (!candidate.device)
        {
            alias = &candidate;
            break;
        }
    }
    // FindDevice takes the lock this method already holds, so the lock must be one that its owner
    // can take again.
    DovDevice* base = FindDevice(baseName);
    if (!alias || !base || base == layered)
        return false;

    // SlotOfRoot walks these links, so the new one must be in place before the check below. It is
    // taken out again when the chain loops or ends at a device that is not mounted.
    layered->m_underlying = base;
    layered->m_errorHandler = errorHandler;
    if (!SlotOfRoot(layered))
    {
        layered->m_underlying = nullptr;
        return false;
    }
    CopyBounded(alias->name, sizeof alias->name, aliasName, nameLength);
    alias->device = layered;

    // The layered device starts on the thread that will run its requests.
    DovFileRequest request;
    ClearRequest(request);
    request.kind = DovRequestMountLayered;
    request.device = layered;
    request.priority = DovPriorityHighest;
    // Even in inline mode this request goes to the table. It has no callback, and its priority
    // puts it ahead of waiting requests of lower priority.
    Submit(request);
    return true;
}

DovDevice* DovFileSystem::FindDevice(const char* name)
{
    if (!name)
        return nullptr;
    AutoMutex lock(m_lock);
    return FindDeviceByName(name, std::strlen(name));
}

// The caller must hold the file system lock. Mounted devices are searched before aliases, so an
// alias with the same name as a mounted device is not reached.
DovDevice* DovFileSystem::FindDeviceByName(const char* name, size_t length)
{
    if (length == 0 || length >= DovDeviceNameSize)
        return nullptr;
    for (DovDeviceSlot& slot : m_devices)
    {
        if (slot.device && NameMatches(slot.name, name, length))
            return slot.device;
    }
    for (Alias& alias : m_aliases)
    {
        if (alias.device && NameMatches(alias.name, name, length))
            return alias.device;
    }
    return nullptr;
}

// Follows the layers down to the device that owns a thread. With a first layer over a second over
// the disk device, it takes two steps and returns the disk device's slot. It gives null for a null
// device or one whose root is not mounted.
DovDeviceSlot* DovFileSystem::SlotOfRoot(DovDevice* device)
{
    DovDevice* root = device;
    for (uint32_t depth = 0; root && root->m_underlying; ++depth)
    {
        // A chain without a loop cannot be this long, so reaching the limit means the links run in
        // a circle.
        if (depth >= MaxLayerDepth)
            return nullptr; // a loop of layers has no root
        root = root->m_underlying;
    }
    if (!root)
        return nullptr;
    for (DovDeviceSlot& slot : m_devices)
    {
        if (slot.device == root)
            return &slot;
    }
    return nullptr;
}

// Splits a path at its first colon into a device and the text the device receives. With the root
// "p_hdd:/home/a/game/", the path "Data/x.bin" is joined to "p_hdd:/home/a/game/Data/x.bin" and
// gives the device "p_hdd" and "/home/a/game/Data/x.bin". That text points into the path or the
// joined buffer, so the caller must copy it while both are alive.
bool DovFileSystem::ResolvePath(const char* path, DovDevice** device, const char** devicePath, char* joined,
                                size_t joinedSize)
{
    if (!path)
        return false;
    const char* colon = std::strchr(path, ':');
    if (!colon)
    {
        // Relative to the root, which always names a device.
        const size_t rootLength = std::strlen(m_root);
        const size_t pathLength = std::strlen(path);
        // The sum counts one terminator for both texts. A path that is too long fails, as a
        // shortened one could name another file.
        if (rootLength + pathLength + 1 > joinedSize)
            return false;
        std::memcpy(joined, m_root, rootLength);
        std::memcpy(joined + rootLength, path, pathLength + 1);
        path = joined;
        // An empty root, or one without a device name, still gives no colon, so relative paths
        // fail.
        colon = std::strchr(path, ':');
        if (!colon)
            return false;
    }
    DovDevice* found = FindDeviceByName(path, size_t(colon - path));
    // "p_hdd:" with nothing after the colon names a device but no file, so it is refused like an
    // unknown device.
    if (!found || colon[1] == 0)
        return false;
    *device = found;
    *devicePath = colon + 1;
    return true;
}

void DovFileSystem::Complete(const DovFileRequest& request, int32_t result, DovDevice* device, void* file,
                             uint64_t value)
{
    // Requests made by the file system itself have no callback and end silently. The 64-bit value
    // travels as two halves, low one first.
    if (request.callback)
        request.callback(result, device, file, uint32_t(value), uint32_t(value >> 32), request.userData);
}

// Stores a copy of the request in the first free entry. It returns false when the table is full
// and leaves telling the requester to the caller.
bool DovFileSystem::SlotAdd(DovDeviceSlot& slot, const DovFileRequest& request)
{
    {
        AutoMutex queue(slot.queueLock);
        if (slot.occupiedCount == DovRequestSlots)
            return false;
        uint32_t index = 0;
        // The count was below the number of entries, so a free one exists and the search stays
        // inside the table.
        while (slot.occupied[index])
            ++index;
        CopyRequest(slot.requests[index], request);
        slot.occupied[index] = 1;
        // Entries are reused in any order, so the index says nothing about age. This number keeps
        // requests of equal priority in order of arrival.
        slot.sequence[index] = slot.nextSequence++;
        ++slot.occupiedCount;
    }
    // Each stored request gets one post, after it is in the table, so the woken thread has
    // something to find. Posting outside the queue lock lets that thread take the lock at once.
    SemaphorePost(slot.requestCount);
    return true;
}

// Ends in one of three ways: the request runs here, waits in a table, or completes as failed.
// Callers hold the file system lock, so a callback made from here runs with that lock held.
void DovFileSystem::Submit(DovFileRequest& request)
{
    DovDeviceSlot* slot = SlotOfRoot(request.device);
    // Stopping and starting belong to the device thread, so these two kinds are queued even in
    // inline mode.
    if (slot != nullptr && GetRunInline() && request.kind != DovRequestStop &&
        request.kind != DovRequestMountLayered)
    {
        Execute(*slot, request);
        return;
    }
    // A full table used to drop the request without a word, leaving its waiter hanging.
    if (!slot || !SlotAdd(*slot, request))
        Complete(request, DovResultFailed, request.device, request.file);
}

// The lock is held from the closing check until the request is in the table. Shutdown sets the
// flag under the same lock, so no request can slip in behind its stop.
void DovFileSystem::SubmitPath(DovFileRequest& request, const char* path)
{
    {
        AutoMutex lock(m_lock);
        if (m_closing)
        {
            Complete(request, DovResultClosing, nullptr, nullptr);
            return;
        }
        // Large enough for the root and a full request path. The device path may point into it, so
        // it is copied into the request right away.
        char joined[DovRootSize + DovRequestPathSize];
        DovDevice* device = nullptr;
        const char* devicePath = nullptr;
        if (!ResolvePath(path, &device, &devicePath, joined, sizeof joined) ||
            !CopyBounded(request.path, sizeof request.path, devicePath, std::strlen(devicePath)))
        {
            Complete(request, DovResultFailed, nullptr, nullptr);
            return;
        }
        request.device = device;
        Submit(request);
    }
    AfterInlineRequest();
}

// The device comes from the caller here, and a null or unmounted one is caught in Submit, where
// SlotOfRoot finds no slot for it.
void DovFileSystem::SubmitFile(DovFileRequest& request)
{
    {
        AutoMutex lock(m_lock);
        if (m_closing)
        {
            Complete(request, DovResultClosing, request.device, request.file);
            return;
        }
        Submit(request);
    }
    AfterInlineRequest();
}

// The hook runs after the file system lock has been released by the submitting method, and not at
// all for requests that were refused before Submit.
void DovFileSystem::AfterInlineRequest()
{
    if (m_inlineIdle != nullptr && GetRunInline())
        m_inlineIdle(m_inlineIdleContext);
}

namespace
{
DovFileRequest MakeRequest(uint32_t kind, DovFileCallback callback, void* userData, int32_t priority)
{
    // The path bytes past the terminator are never read, so only the rest is cleared.
    DovFileRequest request;
    request.kind = kind;
    request.path[0] = 0;
    std::memset(reinterpret_cast<char*>(&request) + RequestTailOffset, 0, RequestTailSize);
    request.callback = callback;
    request.userData = userData;
    request.priority = priority;
    return request;
}
} // namespace

// The path is copied before this returns, so the caller's text need not live longer. The callback
// can run before the return, when the request is refused or run inline.
void DovFileSystem::OpenAsync(const char* path, uint32_t mode, DovFileCallback callback, void* userData,
                              int32_t priority)
{
    DovFileRequest request = MakeRequest(DovRequestOpen, callback, userData, priority);
    request.mode = mode;
    SubmitPath(request, path);
}

// The request keeps just the buffer's address, so the memory must stay valid until the callback.
// The position travels with the request, so the caller makes no separate seek.
void DovFileSystem::ReadAsync(DovDevice* device, void* file, uint64_t position, void* buffer, uint32_t size,
                              DovFileCallback callback, void* userData, int32_t priority)
{
    DovFileRequest request = MakeRequest(DovRequestRead, callback, userData, priority);
    request.device = device;
    request.file = file;
    request.position = position;
    request.readBuffer = buffer;
    request.size = size;
    SubmitFile(request);
}

void DovFileSystem::WriteAsync(DovDevice* device, void* file, uint64_t position, const void* buffer,
                               uint32_t size, DovFileCallback callback, void* userData, int32_t priority)
{
    DovFileRequest request = MakeRequest(DovRequestWrite, callback, userData, priority);
    request.device = device;
    request.file = file;
    request.position = position;
    request.writeBuffer = buffer;
    request.size = size;
    SubmitFile(request);
}

// The callback receives null for both device and file, whatever the result, since the file pointer
// is no longer of use.
void DovFileSystem::CloseAsync(DovDevice* device, void* file, DovFileCallback callback, void* userData,
                               int32_t priority)
{
    DovFileRequest request = MakeRequest(DovRequestClose, callback, userData, priority);
    request.device = device;
    request.file = file;
    SubmitFile(request);
}

void DovFileSystem::DeleteAsync(const char* path, DovFileCallback callback, void* userData, int32_t priority)
{
    DovFileRequest request = MakeRequest(DovRequestDelete, callback, userData, priority);
    SubmitPath(request, path);
}

// A rename carries two paths, so it resolves and copies them here instead of going through
// SubmitPath, with the same closing check under the same lock.
void DovFileSystem::RenameAsync(const char* oldPath, const char* newPath, DovFileCallback callback,
                                void* userData, int32_t priority)
{
    DovFileRequest request = MakeRequest(DovRequestRename, callback, userData, priority);
    AutoMutex lock(m_lock);
    if (m_closing)
    {
        Complete(request, DovResultClosing, nullptr, nullptr);
        return;
    }
    // Each path needs its own buffer: the first device path may still point into its buffer while
    // the second is being resolved.
    char joinedOld[DovRootSize + DovRequestPathSize];
    char joinedNew[DovRootSize + DovRequestPathSize];
    DovDevice* oldDevice = nullptr;
    DovDevice* newDevice = nullptr;
    const char* oldDevicePath = nullptr;
    const char* newDevicePath = nullptr;
    // Both paths must fit their halves of the path field, and both must name the same device.
    if (!ResolvePath(oldPath, &oldDevice, &oldDevicePath, joinedOld, sizeof joinedOld) ||
        !ResolvePath(newPath, &newDevice, &newDevicePath, joinedNew, sizeof joinedNew) ||
        oldDevice != newDevice ||
        !CopyBounded(request.path, DovRenameOldPathSize, oldDevicePath, std::strlen(oldDevicePath)) ||
        !CopyBounded(request.path + DovRenameOldPathSize, sizeof request.path - DovRenameOldPathSize,
                     newDevicePath, std::strlen(newDevicePath)))
    {
        Complete(request, DovResultFailed, nullptr, nullptr);
        return;
    }
    request.device = oldDevice;
    Submit(request);
}

void DovFileSystem::PathQueryAsync(const char* path, DovFileCallback callback, void* userData,
                                   int32_t priority)
{
    DovFileRequest request = MakeRequest(DovRequestPathQuery, callback, userData, priority);
    SubmitPath(request, path);
}

void DovFileSystem::PathOperationAsync(const char* path, uint32_t a, uint32_t b, DovFileCallback callback,
                                       void* userData, int32_t priority)
{
    DovFileRequest request = MakeRequest(DovRequestPathOperation, callback, userData, priority);
    request.argument0 = a;
    request.argument1 = b;
    SubmitPath(request, path);
}

// The device gives two answers, and the 64-bit one is what reaches the callback as its value.
void DovFileSystem::PathQueryWithAnswersAsync(const char* path, uint32_t a, uint32_t b,
                                              DovFileCallback callback, void* userData, int32_t priority)
{
    DovFileRequest request = MakeRequest(DovRequestPathQueryWithAnswers, callback, userData, priority);
    request.argument0 = a;
    request.argument1 = b;
    SubmitPath(request, path);
}

// The device's 32-bit answer arrives in the low half of the callback's value, with the high half
// 0.
void DovFileSystem::FileQueryWithAnswerAsync(DovDevice* device, void* file, uint32_t a, uint32_t b,
                                             DovFileCallback callback, void* userData, int32_t priority)
{
    DovFileRequest request = MakeRequest(DovRequestFileQueryWithAnswer, callback, userData, priority);
    request.device = device;
    request.file = file;
    request.argument0 = a;
    request.argument1 = b;
    SubmitFile(request);
}

// Completes like a close, with a null device and file.
void DovFileSystem::FileOperationAsync(DovDevice* device, void* file, DovFileCallback callback,
                                       void* userData, int32_t priority)
{
    DovFileRequest request = MakeRequest(DovRequestFileOperation, callback, userData, priority);
    request.device = device;
    request.file = file;
    SubmitFile(request);
}

// Completes like an open: the callback gets the new file, or null on failure.
void DovFileSystem::PathOpenOperationAsync(const char* path, uint32_t a, uint32_t b, DovFileCallback callback,
                                           void* userData, int32_t priority)
{
    DovFileRequest request = MakeRequest(DovRequestPathOpenOperation, callback, userData, priority);
    request.argument0 = a;
    request.argument1 = b;
    SubmitPath(request, path);
}

// Takes the request with the highest priority, the oldest one among equals. It returns false when
// the table is empty.
bool DovFileSystem::SlotTake(DovDeviceSlot& slot, DovFileRequest& out)
{
    AutoMutex queue(slot.queueLock);
    // This stop has no entry in the table, so it is built here. Clearing the flag lets the next
    // call go on to the entries that still wait.
    if (slot.stopPending)
    {
        slot.stopPending = false;
        ClearRequest(out);
        out.kind = DovRequestStop;
        out.device = slot.device;
        out.priority = DovPriorityHighest;
        return true;
    }
    // The scan stops once it has seen every occupied slot; the choice is the same.
    int32_t chosen = -1;
    uint32_t seen = 0;
    for (uint32_t i = 0; i < DovRequestSlots && seen < slot.occupiedCount; ++i)
    {
        if (!slot.occupied[i])
            continue;
        ++seen;
        // With entries of priority 1 number 0, priority 5 number 7 and priority 5 number 3, the
        // choice moves from the first to the second to the third: priority decides first, then the
        // lower number.
        if (chosen < 0 || slot.requests[i].priority > slot.requests[chosen].priority ||
            (slot.requests[i].priority == slot.requests[chosen].priority &&
             slot.sequence[i] < slot.sequence[chosen]))
            chosen = int32_t(i);
    }
    if (chosen < 0)
    {
        // Nothing is waiting, so there is no order to keep and the numbers can start again at 0.
        slot.nextSequence = 0;
        return false;
    }
    // The request is copied out under the queue lock, so its entry can be filled again while the
    // device works on the copy.
    CopyRequest(out, slot.requests[chosen]);
    slot.occupied[chosen] = 0;
    --slot.occupiedCount;
    return true;
}

uint32_t DovFileSystem::DeviceThreadMain(void* context)
{
    DovDeviceSlot* slot = static_cast<DovDeviceSlot*>(context);
    slot->owner->ThreadRun(*slot);
    return 0;
}

void DovFileSystem::ThreadRun(DovDeviceSlot& slot)
{
    // Kept in a local because Reset can clear the slot's device while this thread runs, and
    // OnThreadEnd must still reach the same device.
    DovDevice* const device = slot.device;
    device->OnThreadStart();
    DovFileRequest request;
    for (;;)
    {
        // Posts match stored requests one for one, plus one for a stop that found no room.
        SemaphoreWait(slot.requestCount);
        if (!SlotTake(slot, request))
        {
            platform::SleepMs(IdleRetryMs);
            continue;
        }
        if (request.kind != DovRequestStop)
        {
            Execute(slot, request);
            continue;
        }
        // Stopping: whatever is still queued is refused. No submission can join the table any
        // more (the closing flag is set before a stop is queued), so the file-system lock is not
        // taken here: holding it while a callback takes its stream's lock could deadlock against
        // a stream that submits under its own lock.
        while (SlotTake(slot, request))
        {
            // Waiters hear that the system is closing instead of hanging. Stops and layered mounts
            // have nobody waiting for them.
            if (request.kind != DovRequestStop && request.kind != DovRequestMountLayered)
                Complete(request, DovResultClosing, request.device, request.file);
        }
        // Called after the queue is drained, so the device sees the end of its thread once no
        // request is left for it.
        device->OnThreadEnd();
        return;
    }
}

// Runs one request to its end and reports it, on the device thread or, in inline mode, on the
// submitting thread. A kind that somebody waits for must reach Complete exactly once, or its
// waiter hangs or wakes twice.
void DovFileSystem::Execute(DovDeviceSlot& slot, DovFileRequest& r)
{
    (void)slot;
    // This is the device the request named, possibly a layered one, and not the root device whose
    // thread is running.
    DovDevice* device = r.device;
    switch (r.kind)
    {
    case DovRequestRead:
    case DovRequestWrite:
    {
        // Positioned transfers, so requests for different files interleave freely. A failed
        // seek skips the transfer.
        uint64_t position = 0;
        uint32_t bytes = 0;
        int32_t result = device->Seek(r.file, r.position, &position);
        if (result == DovResultOk)
        {
            result = r.kind == DovRequestRead ? device->Read(r.file, r.readBuffer, r.size, &bytes)
                                              : device->Write(r.file, r.writeBuffer, r.size, &bytes);
        }
        // A failed transfer reports 0 bytes, even if the device moved some before it failed.
        Complete(r, result, device, r.file, result == DovResultOk ? bytes : 0);
        break;
    }
    case DovRequestOpen:
    {
        void* file = nullptr;
        const int32_t result = device->Open(r.path, r.mode, &file);
        // Whatever the device left in the pointer, a failed open hands out no file.
        Complete(r, result, device, result == DovResultOk ? file : nullptr);
        break;
    }
    case DovRequestClose:
        // The device closes the file while the arguments are being formed, so the callback runs
        // after the file is gone.
        Complete(r, device->Close(r.file), nullptr, nullptr);
        break;
    case DovRequestPathQuery:
    {
        uint64_t answer = 0;
        const int32_t result = device->PathQuery(r.path, &answer);
        Complete(r, result, device, r.file, answer);
        break;
    }
    case DovRequestPathOperation:
        Complete(r, device->PathOperation(r.path, r.argument0, r.argument1), device, r.file);
        break;
    case DovRequestPathQueryWithAnswers:
    {
        uint32_t answer = 0;
        uint64_t answer64 = 0;
        const int32_t result =
            device->PathQueryWithAnswers(r.path, r.argument0, r.argument1, &answer, &answer64);
        (void)answer;
        Complete(r, result, device, r.file, answer64);
        break;
    }
    case DovRequestFileQueryWithAnswer:
    {
        uint32_t answer = 0;
        const int32_t result = device->FileQueryWithAnswer(r.file, r.argument0, r.argument1, &answer);
        Complete(r, result, device, r.file, answer);
        break;
    }
    case DovRequestFileOperation:
        Complete(r, device->FileOperation(r.file), nullptr, nullptr);
        break;
    case DovRequestMountLayered:
        // This start has no completion, because AddAlias does not wait for it.
        device->OnThreadStart();
        break;
    case DovRequestPathOpenOperation:
    {
        void* file = nullptr;
        const int32_t result = device->PathOpenOperation(r.path, r.argument0, r.argument1, &file);
        Complete(r, result, device, result == DovResultOk ? file : nullptr);
        break;
    }
    case DovRequestDelete:
        Complete(r, device->Delete(r.path), device, r.file);
        break;
    case DovRequestRename:
        // The new path begins at the fixed offset where RenameAsync put it.
        Complete(r, device->Rename(r.path, r.path + DovRenameOldPathSize), device, r.file);
        break;
    default:
        // An unknown kind still completes, so its waiter is released with a failure.
        Complete(r, DovResultFailed, device, r.file);
        break;
    }
}

// Refuses new requests, sends every running device thread a stop and waits until all have ended.
// It must not be called from a device thread, for instance in a callback, as that thread would
// wait for its own end. The closing flag stays set until Reset.
void DovFileSystem::Shutdown()
{
    {
        AutoMutex lock(m_lock);
        // Set before the stops are queued and under the lock that submissions hold, so each
        // request is either in a table already or refused.
        m_closing = 1;
        for (DovDeviceSlot& slot : m_devices)
        {
            if (!slot.device || !slot.threadStarted)
                continue;
            DovFileRequest request;
            ClearRequest(request);
            request.kind = DovRequestStop;
            request.device = slot.device;
            request.priority = DovPriorityHighest;
            if (!SlotAdd(slot, request))
            {
                // No room for the stop: the thread takes it ahead of the table instead.
                {
                    // The flag is set before the post, so the thread that the post wakes finds the
                    // stop.
                    AutoMutex queue(slot.queueLock);
                    slot.stopPending = true;
                }
                SemaphorePost(slot.requestCount);
            }
        }
    }
    // The wait runs without the file system lock. A callback on a device thread may submit a
    // request, which needs that lock, and the thread could not end while it was kept out.
    for (;;)
    {
        bool running = false;
        for (DovDeviceSlot& slot : m_devices)
        {
            if (slot.device && slot.threadStarted && ThreadGetStatus(slot.thread) != ThreadStatusEnded)
                running = true;
        }
        if (!running)
            return;
        platform::SleepMs(ShutdownPollMs);
    }
}
