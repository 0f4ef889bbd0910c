/*
 * Routes file paths to devices, each behind a request queue of its own, and opens files through
 * them. A single manager is published in g_manager, made by Create or on first use by GetInstance.
 * FindQueue picks the queue by the path's device prefix; a path without one gets the default
 * queue, which the FileHandle constructor takes as the sign to try the search paths in order.
 * FileExists and its neighbours open a short-lived handle along the same route. Where both locks
 * are needed here, the search path lock is taken before the queue list lock.
 */
#include "core/filesystem/manager.h"

#include "core/filesystem/drive_device.h"
#include "core/filesystem/file_handle.h"
#include "core/memory/allocator.h"
#include "core/memory/system_allocator.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <strings.h>
#include <unistd.h>

namespace ko::core::filesystem
{
namespace
{
// The published manager and its allocator. Creation is not guarded: it happens on first use,
// before other threads touch the file system.
Manager* g_manager = nullptr;
IAllocator* g_allocator = nullptr;

NullDevice g_nullDevice;

bool DefaultWriteErrorHook(uint32_t)
{
    return true;
}

// A block must go back to the allocator that gave it, so Create sets g_allocator before its first
// allocation and Destroy clears it after its last free.
IAllocator* CurrentAllocator()
{
    return g_allocator ? g_allocator : Manager::DefaultAllocator();
}

// Appends text at offset at and moves *end to the new terminator, so calls can be chained. With
// capacity 8, "game" at 2 needs 2 + 4 + 1 = 7 bytes, fits, and sets *end to 6. On false neither
// out nor *end has changed.
bool CopyBounded(char* out, uint32_t capacity, uint32_t at, const char* text, uint32_t* end)
{
    const size_t n = std::strlen(text);
    if (size_t(at) + n + 1 > capacity)
        return false;
    std::memcpy(out + at, text, n + 1);
    *end = at + uint32_t(n);
    return true;
}
} // namespace

// The file system's own allocator over the C runtime's aligned allocation, made once and kept
// to the end of the process. The engine's default allocator is the memory pass's arena, which
// goes with the pass: a manager made from it would outlive its own memory across a restart.
IAllocator* Manager::DefaultAllocator()
{
    static ko::core::SystemAllocator allocator;
    return &allocator;
}

void* FileSystemAllocate(uint32_t size, uint32_t alignment)
{
    // Between two memory passes there is no default allocator: the request simply fails.
    IAllocator* allocator = CurrentAllocator();
    return allocator ? allocator->Allocate(size, AllocationTag, 0, alignment, 0) : nullptr;
}

void FileSystemFree(void* pointer, uint32_t size)
{
    IAllocator* allocator = CurrentAllocator();
    if (pointer && allocator)
        allocator->Free(pointer, size);
}

// While a manager exists it is returned as it is and config is ignored. A failure leaves both
// globals null, so a later call can start again.
Manager* Manager::Create(const ManagerConfig& config)
{
    if (g_manager)
        return g_manager;
    g_allocator = config.allocator ? config.allocator : DefaultAllocator();
    void* memory = FileSystemAllocate(sizeof(Manager), alignof(Manager));
    if (!memory)
    {
        g_allocator = nullptr;
        return nullptr;
    }
    auto* manager = new (memory) Manager();
    // Published before Initialise, because on failure Destroy finds the half-built manager through
    // g_manager and frees what it had obtained.
    g_manager = manager;
    if (!manager->Initialise(config))
    {
        Destroy();
        return nullptr;
    }
    return manager;
}

// A manager made here runs with default settings, except that its worker priority is raised by 2;
// a caller that needs its own settings must call Create before anything gets here.
Manager* Manager::GetInstance()
{
    if (g_manager)
        return g_manager;
    ManagerConfig config;
    ThreadParametersInit(config.workerParameters);
    config.workerParameters.priority += 2;
    return Create(config);
}

Manager* Manager::Peek()
{
    return g_manager;
}

// The order matters. The null device is added first and becomes the default queue, and "C:"
// follows it directly, which the FileHandle constructor relies on. The search path is set last,
// because its entries are tied to queues that must already exist.
bool Manager::Initialise(const ManagerConfig& config)
{
    m_allocator = g_allocator;
    m_workerParameters = config.workerParameters;
    if (m_workerParameters.name && *m_workerParameters.name)
    {
        std::strncpy(m_workerName, m_workerParameters.name, sizeof(m_workerName) - 1);
        // Points at the manager's own copy, so the caller's string need not outlive the call.
        m_workerParameters.name = m_workerName;
    }
    else
        m_workerParameters.name = "";
    m_writeErrorHook = DefaultWriteErrorHook;
    std::strncpy(m_driveRoot, config.driveRoot && *config.driveRoot ? config.driveRoot : "/",
                 sizeof(m_driveRoot) - 1);

    // At least one byte, so that the terminator of an empty search list fits.
    m_pathBufferSize = config.pathBufferSize ? config.pathBufferSize : 1;
    m_pathBuffer = static_cast<char*>(FileSystemAllocate(m_pathBufferSize, 4));
    m_searchPathCapacity = config.searchPathCapacity;
    m_searchPaths = static_cast<SearchPath*>(FileSystemAllocate(
        uint32_t(sizeof(SearchPath) * (m_searchPathCapacity ? m_searchPathCapacity : 1)), 8));
    if (!m_pathBuffer || !m_searchPaths)
        return false;
    m_pathBuffer[0] = 0;
    for (uint32_t i = 0; i < m_searchPathCapacity; ++i)
        m_searchPaths[i] = SearchPath{nullptr, nullptr};

    g_nullDevice.AddName("null:");
    m_defaultQueue = AddDevice(&g_nullDevice, 0);
    if (!m_defaultQueue)
        return false;

    // The host has no drive letters: one drive, "C:", stands for the drive root.
    void* memory = FileSystemAllocate(sizeof(DriveDevice), alignof(DriveDevice));
    if (!memory)
        return false;
    auto* drive = new (memory) DriveDevice(m_driveRoot);
    // Stored before AddDevice, so that Destroy frees the drive even if it never gets a queue.
    m_drives['C' - 'A'] = drive;
    drive->AddName("C:");
    if (!AddDevice(drive, 0))
        return false;

    ReadCurrentDirectory();
    SetSearchPath(m_currentDirectory);
    return true;
}

void Manager::ReadCurrentDirectory()
{
    // The host's working folder, seen from the drive: "C:" plus its place under the drive root.
    char cwd[4096];
    std::strcpy(m_currentDirectory, "C:/");
    if (!::getcwd(cwd, sizeof(cwd)))
        return;
    size_t rootLength = std::strlen(m_driveRoot);
    while (rootLength > 0 && m_driveRoot[rootLength - 1] == '/')
        --rootLength;
    // The byte after the prefix must end a component, or root "/data" would accept "/database".
    // With root "/data", the folder "/data/game" leaves "/game" and gives "C:/game"; a folder
    // outside the root keeps the "C:/" set above.
    if (std::strncmp(cwd, m_driveRoot, rootLength) != 0 || (cwd[rootLength] != '/' && cwd[rootLength] != 0))
        return;
    const char* rest = cwd + rootLength;
    // The 3 covers "C:" and the terminator.
    if (std::strlen(rest) + 3 > sizeof(m_currentDirectory))
        return;
    if (*rest == 0)
        return;
    std::snprintf(m_currentDirectory, sizeof(m_currentDirectory), "C:%s", rest);
}

// Queues go before the drives, because RemoveDevice still calls Unmount on the queue's device.
// FileSystemFree skips null, so this also works after an Initialise that stopped halfway. With no
// manager it only resets the allocator.
void Manager::Destroy()
{
    Manager* manager = g_manager;
    if (!manager)
    {
        g_allocator = nullptr;
        return;
    }
    FileSystemFree(manager->m_searchPaths, sizeof(SearchPath) * manager->m_searchPathCapacity);
    FileSystemFree(manager->m_pathBuffer, manager->m_pathBufferSize);
    manager->m_searchPaths = nullptr;
    manager->m_pathBuffer = nullptr;
    while (manager->m_queueHead)
        manager->RemoveDevice(manager->m_queueHead);
    g_nullDevice.Unmount();
    for (Device*& drive : manager->m_drives)
    {
        if (!drive)
            continue;
        drive->Unmount();
        drive->~Device();
        // The slot is typed as Device, but Initialise put a DriveDevice there, and the size given
        // back must be that of the allocation.
        FileSystemFree(drive, sizeof(DriveDevice));
        drive = nullptr;
    }
    manager->~Manager();
    FileSystemFree(manager, sizeof(Manager));
    g_manager = nullptr;
    g_allocator = nullptr;
}

// Queues are appended, so list order is the order of adding; FindQueue returns the first match and
// NextQueue follows the same order. The queue belongs to the manager until RemoveDevice, while the
// device stays with its owner.
RequestManager* Manager::AddDevice(Device* device, uint32_t flags)
{
    (void)flags; // always 0 in the game
    if (!device)
        return nullptr;
    void* memory = FileSystemAllocate(sizeof(RequestManager), alignof(RequestManager));
    if (!memory)
        return nullptr;
    auto* queue = new (memory) RequestManager(device);
    AutoMutex hold(m_queueListLock);
    queue->listPrevious = m_queueTail;
    if (m_queueTail)
        m_queueTail->listNext = queue;
    else
        m_queueHead = queue;
    m_queueTail = queue;
    return queue;
}

// Unlinks the queue first, so no lookup can find it any more, then stops its worker before the
// device is unmounted and the queue's memory freed. A queue that is not in the list is left
// untouched and gives false.
bool Manager::RemoveDevice(RequestManager* queue)
{
    {
        AutoMutex hold(m_queueListLock);
        RequestManager* q = m_queueHead;
        while (q && q != queue)
            q = q->listNext;
        if (!q)
            return false;
        if (queue->listPrevious)
            queue->listPrevious->listNext = queue->listNext;
        else
            m_queueHead = queue->listNext;
        if (queue->listNext)
            queue->listNext->listPrevious = queue->listPrevious;
        else
            m_queueTail = queue->listPrevious;
        queue->listNext = queue->listPrevious = nullptr;
        if (m_defaultQueue == queue)
            m_defaultQueue = nullptr;
    }
    // Outside the list lock: the worker takes it to post completions on its way out.
    queue->StopWorker();
    if (Device* device = queue->GetDevice())
        device->Unmount();
    queue->~RequestManager();
    FileSystemFree(queue, sizeof(RequestManager));
    return true;
}

// visit runs with the list lock held and must not remove the queue it is given, since the loop
// reads that queue's listNext afterwards.
void Manager::ForEachQueue(void (*visit)(RequestManager*, void*), void* context)
{
    AutoMutex hold(m_queueListLock);
    for (RequestManager* q = m_queueHead; q; q = q->listNext)
        visit(q, context);
}

RequestManager* Manager::NextQueue(RequestManager* queue)
{
    AutoMutex hold(m_queueListLock);
    return queue ? queue->listNext : nullptr;
}

// Fills fullPath, if given, and picks the queue independently of it. With current directory
// "C:/game", "data/x" and "./data/x" become "C:/game/data/x", and "/x" becomes "C:/x"; all three
// still return the default queue, since the path itself names no device. Null means a null path, a
// full path that does not fit, or an unknown device.
RequestManager* Manager::FindQueue(const char* path, char* fullPath, uint32_t capacity)
{
    if (!path)
        return nullptr;
    if (fullPath)
    {
        // The full path must fit the caller's buffer; a cut one would name another file.
        uint32_t end = 0;
        if (std::strchr(path, ':'))
        {
            if (!CopyBounded(fullPath, capacity, 0, path, &end))
                return nullptr;
        }
        else
        {
            const char* rest = path;
            if (rest[0] == '.' && (rest[1] == '/' || rest[1] == '\\'))
                rest += 2;
            if (!CopyBounded(fullPath, capacity, 0, m_currentDirectory, &end))
                return nullptr;
            if (rest[0] == '/' || rest[0] == '\\')
            {
                // A rooted path keeps only the device part of the current directory: "C:/game" is
                // cut to "C:".
                const char* colon = std::strchr(fullPath, ':');
                end = colon ? uint32_t(colon - fullPath + 1) : 0;
                fullPath[end] = 0;
            }
            else if ((end == 0 || (fullPath[end - 1] != '/' && fullPath[end - 1] != '\\')) &&
                     !CopyBounded(fullPath, capacity, end, "/", &end))
                return nullptr;
            if (!CopyBounded(fullPath, capacity, end, rest, &end))
                return nullptr;
        }
    }

    const char* colon = std::strchr(path, ':');
    if (!colon)
        return m_defaultQueue;
    // Counts the colon, since device names are registered with it ("C:", "null:"). The limit of 16
    // leaves room for the terminator in name.
    const size_t length = size_t(colon - path) + 1;
    if (length > 16)
        return nullptr;
    char name[17];
    std::memcpy(name, path, length);
    name[length] = 0;

    AutoMutex hold(m_queueListLock);
    for (RequestManager* q = m_queueHead; q; q = q->listNext)
        if (q->GetDevice() && q->GetDevice()->HasName(name))
            return q;
    return nullptr;
}

// Copies the list into m_pathBuffer and splits it there, so the entries point into that buffer and
// change with the next call. For the same reason list must not be a pointer obtained from
// GetSearchPath. A list that is too long is refused before anything is overwritten, which keeps
// the old entries; pieces beyond the capacity are dropped and the result is still true.
bool Manager::SetSearchPath(const char* list)
{
    if (!list)
        list = "";
    AutoMutex hold(m_searchPathLock);
    const size_t length = std::strlen(list);
    if (length + 1 > m_pathBufferSize)
        return false;
    std::memcpy(m_pathBuffer, list, length + 1);
    for (uint32_t i = 0; i < m_searchPathCapacity; ++i)
        m_searchPaths[i] = SearchPath{nullptr, nullptr};

    uint32_t count = 0;
    char* p = m_pathBuffer;
    // "C:/game/;;C:/" yields "C:/game" and "C:". One trailing slash is cut because the FileHandle
    // constructor puts its own between entry and name.
    while (*p || p == m_pathBuffer)
    {
        char* start = p;
        while (*p && *p != ';')
            ++p;
        const bool more = *p == ';';
        *p = 0;
        char* end = p;
        if (end > start && (end[-1] == '/' || end[-1] == '\\'))
            *--end = 0;
        // Empty pieces (";;") carry nothing to search and are skipped.
        if (*start && count < m_searchPathCapacity)
        {
            m_searchPaths[count].path = start;
            // The queue is looked up once, here; a device added later is not seen by this entry
            // until the list is set again.
            m_searchPaths[count].queue = FindQueue(start);
            ++count;
        }
        if (!more)
            break;
        ++p;
    }
    return true;
}

// The current entries joined by ';' into out; false when they do not fit.
static bool JoinSearchPaths(Manager& manager, const char* skip, char* out, uint32_t capacity)
{
    uint32_t end = 0;
    out[0] = 0;
    bool skipped = false;
    Manager::SearchPath* entries = manager.GetSearchPaths();
    // Entries are packed from the front, so the first null path ends the list.
    for (uint32_t i = 0; i < manager.GetSearchPathCapacity() && entries[i].path; ++i)
    {
        // Only the first match is left out: skipping "C:/a" in "C:/a;C:/b;C:/a" gives "C:/b;C:/a".
        if (skip && !skipped && std::strcmp(entries[i].path, skip) == 0)
        {
            skipped = true;
            continue;
        }
        if (end > 0 && !CopyBounded(out, capacity, end, ";", &end))
            return false;
        if (!CopyBounded(out, capacity, end, entries[i].path, &end))
            return false;
    }
    return true;
}

// Rebuilds the whole list as text and hands it to SetSearchPath. That takes m_searchPathLock
// again, so the mutex must be recursive. The text is built in separate buffers because the entries
// live in m_pathBuffer, which SetSearchPath overwrites.
bool Manager::AddSearchPath(const char* path, bool atFront)
{
    if (!path)
        return false;
    AutoMutex hold(m_searchPathLock);
    // Room for the old list, a ';', the new path and a terminator; whether the result fits the
    // manager's buffer is decided by SetSearchPath.
    const uint32_t capacity = m_pathBufferSize + uint32_t(std::strlen(path)) + 2;
    char* joined = static_cast<char*>(FileSystemAllocate(capacity, 1));
    char* result = static_cast<char*>(FileSystemAllocate(capacity, 1));
    bool ok = joined && result && JoinSearchPaths(*this, nullptr, joined, capacity);
    if (ok)
    {
        if (!*joined)
            std::snprintf(result, capacity, "%s", path);
        else if (atFront)
            std::snprintf(result, capacity, "%s;%s", path, joined);
        else
            std::snprintf(result, capacity, "%s;%s", joined, path);
        ok = SetSearchPath(result);
    }
    FileSystemFree(joined, capacity);
    FileSystemFree(result, capacity);
    return ok;
}

// Compares with the stored text, byte for byte: an entry given as "C:/game/" is stored as
// "C:/game" and must be removed under that name. False if it is not in the list.
bool Manager::RemoveSearchPath(const char* path)
{
    if (!path)
        return false;
    AutoMutex hold(m_searchPathLock);
    bool found = false;
    for (uint32_t i = 0; i < m_searchPathCapacity && m_searchPaths[i].path; ++i)
        if (std::strcmp(m_searchPaths[i].path, path) == 0)
            found = true;
    if (!found)
        return false;
    const uint32_t capacity = m_pathBufferSize;
    char* joined = static_cast<char*>(FileSystemAllocate(capacity, 1));
    const bool ok = joined && JoinSearchPaths(*this, path, joined, capacity) && SetSearchPath(joined);
    FileSystemFree(joined, capacity);
    return ok;
}

// The text lies in m_pathBuffer and holds only until the search path is next changed; an unused
// index gives null.
const char* Manager::GetSearchPath(uint32_t index)
{
    AutoMutex hold(m_searchPathLock);
    return index < m_searchPathCapacity ? m_searchPaths[index].path : nullptr;
}

// Null brings the default hook back, so the stored hook is not null.
void Manager::SetWriteErrorHook(WriteErrorHook hook)
{
    m_writeErrorHook = hook ? hook : DefaultWriteErrorHook;
}

// ---- File handles ----

FileHandle::FileHandle(const char* path, uint32_t mode, RequestManager* queue)
{
    // A constructor cannot return failure, so every failed open leaves fileRecord null, and
    // callers must ask IsValid. Peek is used so that opening a handle does not create a manager.
    Manager* manager = Manager::Peek();
    if (!path || !queue || !manager)
        return;
    if (path[0] == '.' && (path[1] == '/' || path[1] == '\\'))
        path += 2;

    auto tryOpen = [&](RequestManager* q, const char* name)
    {
        Device* device = q->GetDevice();
        FileHandle* ownerHandle = nullptr;
        void* record = device->Open(name, mode, &ownerHandle);
        if (!record)
            return false;
        fileRecord = record;
        device = q->GetDevice();
        this->device = device;
        // If the device names an owning handle, this one takes over that handle's queue instead of
        // the queue it was opened through.
        if (ownerHandle)
        {
            owner = ownerHandle;
            this->queue = ownerHandle->queue;
        }
        else
            this->queue = q;
        return true;
    };

    // A queue other than the default one means the path named its device, so it is tried once,
    // without the search paths.
    if (queue != manager->GetDefaultQueue())
    {
        tryOpen(queue, path);
    }
    else
    {
        // Held over all the attempts, because the entries point into the buffer that SetSearchPath
        // rewrites. The first entry that opens wins.
        AutoMutex hold(manager->SearchPathLock());
        Manager::SearchPath* entries = manager->GetSearchPaths();
        for (uint32_t i = 0; i < manager->GetSearchPathCapacity() && entries[i].path; ++i)
        {
            RequestManager* q = entries[i].queue;
            // An entry without a device prefix was tied to the default queue; the next queue in
            // the list is used instead, which is "C:" as Initialise adds them.
            if (q == manager->GetDefaultQueue())
                q = manager->NextQueue(q);
            if (!q)
                continue;
            if (!q->IsRunning())
                RequestManager::StartWorker(q);
            // Entry "C:/game" and path "data/x" give "C:/game/data/x", while a rooted path is
            // tried as it stands. A name that does not fit skips the entry, since a cut one could
            // open another file.
            char candidate[MaxPathLength];
            if (path[0] == '/' || path[0] == '\\')
            {
                if (std::strlen(path) >= sizeof(candidate))
                    continue;
                std::strcpy(candidate, path);
            }
            else if (std::snprintf(candidate, sizeof(candidate), "%s/%s", entries[i].path, path) >=
                     int(sizeof(candidate)))
                continue;
            if (tryOpen(q, candidate))
                break;
        }
    }
    if (fileRecord)
        size = device->GetSize(fileRecord);
}

FileHandle::~FileHandle()
{
    Close();
}

// May be called again, as the destructor does after an explicit Close: the cleared fileRecord
// keeps the device from closing the same record twice.
void FileHandle::Close()
{
    if (fileRecord && device)
        device->Close(fileRecord);
    owner = this;
    fileRecord = nullptr;
    queue = nullptr;
    device = nullptr;
    size = 0;
    position = 0;
}

// Really opens the file and closes it on return, so a file that exists but cannot be opened counts
// as missing. A path without a device is looked for along the search paths.
bool FileExists(const char* path)
{
    Manager* manager = Manager::GetInstance();
    RequestManager* queue = manager ? manager->FindQueue(path) : nullptr;
    if (!queue)
        return false;
    FileHandle handle(path, OpenExisting, queue);
    return handle.IsValid();
}

// Gives 0 for an empty file and for one that cannot be opened; GetFileInfo tells the two apart.
uint64_t GetFileSize(const char* path)
{
    Manager* manager = Manager::GetInstance();
    RequestManager* queue = manager ? manager->FindQueue(path) : nullptr;
    if (!queue)
        return 0;
    FileHandle handle(path, OpenExisting, queue);
    return handle.IsValid() ? handle.size : 0;
}

// Either output may be null, and on false neither is written.
bool GetFileInfo(const char* path, uint64_t* physicalPosition, uint64_t* size)
{
    Manager* manager = Manager::GetInstance();
    RequestManager* queue = manager ? manager->FindQueue(path) : nullptr;
    if (!queue)
        return false;
    FileHandle handle(path, OpenExisting, queue);
    if (!handle.IsValid())
        return false;
    if (physicalPosition)
        *physicalPosition = handle.device->GetPhysicalPosition(handle.fileRecord);
    if (size)
        *size = handle.size;
    return true;
}

// Gives 0 as well for a null or closed handle.
uint64_t GetPhysicalPosition(FileHandle* handle)
{
    return handle && handle->IsValid() ? handle->device->GetPhysicalPosition(handle->fileRecord) : 0;
}

bool GetFileName(FileHandle* handle, char* buffer, uint32_t capacity)
{
    return handle && handle->IsValid() && handle->device->GetFileName(handle->fileRecord, buffer, capacity);
}
} // namespace ko::core::filesystem
