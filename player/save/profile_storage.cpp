/*
 * Queues profile save and load requests and serves them on a worker thread, or on the caller's
 * thread when run inline. Submit puts a request into a ring, and Update serves one kind at a time,
 * saves first. Save writes payload and digest to a temporary file, syncs it and moves it over the
 * stored one; Load reads back through ReadFromFile, which accepts only bytes whose digest matches.
 * queueLock guards both rings, and each request's own lock guards its status and result. Update
 * does nothing until Initialise has set the ready flag.
 */
#include "player/save/profile_storage.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "app/platform/user_paths.h"
#include "core/text/fixed_string.h"
#include "core/text/md5.h"
#include "core/threads/deadline.h"
#include "platform/file_io.h"

namespace VX::GameLogic
{
namespace
{
// The digest's own start and the 16-bit pairs whose two bytes change places: any fixed choice
// works, provided writer and reader agree, and files of another digest read as corrupt.
constexpr uint32_t kChaining[4] = {0x5D0B1E47u, 0xC3A8F290u, 0x1E6D4CB5u, 0x8F27A03Du};
// Pair p stands for digest bytes 2p and 2p + 1: pair 1 exchanges bytes 2 and 3, pair 6 bytes 12
// and 13.
constexpr uint32_t kExchangedPairs[4] = {1, 3, 4, 6};

// Holds a request's lock for a scope.
class RequestLock
{
public:
    explicit RequestLock(ProfileRequest& request) : m_request(request) { MutexLock(m_request.lock); }
    ~RequestLock() { MutexUnlock(m_request.lock); }
    RequestLock(const RequestLock&) = delete;
    RequestLock& operator=(const RequestLock&) = delete;

private:
    ProfileRequest& m_request;
};

void SetMode(uint32_t& mode, uint32_t value)
{
    __atomic_store_n(&mode, value, __ATOMIC_RELEASE);
}

constexpr char kUnfinishedFirstSaveText[] =
    "dovgame: the game was stopped while it saved the profile for the first time, so there is no "
    "saved profile yet; a new profile is started.";

// The full path of the temporary file a save of the named file writes first.
bool GetTemporaryPath(const char* fileName, FixedStringN<UserPaths::kPathCapacity>& path)
{
    // snprintf returns the length the whole name needs, so 256 or more means it was cut. A base
    // name of 251 characters just fits with ".tmp" and the terminating zero; a longer one is
    // refused instead of naming a different file.
    char temporaryName[Profile::kNameCapacity];
    const int n = std::snprintf(temporaryName, sizeof temporaryName, "%s.tmp", fileName != nullptr ? fileName : "");
    return n >= 0 && uint32_t(n) < sizeof temporaryName && UserPaths::GetSaveFilePath(temporaryName, path);
}

// A load found no file. When a save's temporary file is there, the game was stopped while it
// wrote the first one: nothing was kept, and the player starts again with a new profile.
void ReportUnfinishedFirstSave(const char* fileName)
{
    FixedStringN<UserPaths::kPathCapacity> temporaryPath;
    if (!GetTemporaryPath(fileName, temporaryPath))
        return;
    const int file = platform::FileOpen(temporaryPath.GetText(), false, platform::FileCreation::OpenExisting);
    if (file < 0)
        return;
    platform::FileClose(file);
    std::fprintf(stderr, "%s\n", kUnfinishedFirstSaveText);
    std::fflush(stderr);
}
} // namespace

bool ProfileRequest::TryRead(uint32_t* statusOut, uint32_t* resultOut)
{
    // A timeout of 0 makes this a try. Save and Load hold the lock during all their disk work, so
    // a poll in that time gets false and leaves both outputs untouched.
    if (MutexLock(lock, 0) < 0)
        return false;
    if (statusOut != nullptr)
        *statusOut = status;
    if (resultOut != nullptr)
        *resultOut = result;
    MutexUnlock(lock);
    return true;
}

Profile::~Profile()
{
    if (worker.Record() != nullptr)
    {
        ThreadWaitForEnd(worker);
        ThreadRelease(worker);
    }
}

void Profile::Reset()
{
    ready = 0;
    AutoMutex guard(queueLock);
    loadQueue = Queue();
    saveQueue = Queue();
    SetMode(mode, kIdle);
}

bool Profile::Initialise(uint32_t size, uint32_t user)
{
    payloadSize = size;
    userValue = user;
    {
        AutoMutex guard(queueLock);
        loadQueue = Queue();
        saveQueue = Queue();
    }
    SetMode(mode, kIdle);
    ready = 1;
    return true;
}

bool Profile::IsWorkerRunning()
{
    return worker.Record() != nullptr && ThreadGetStatus(worker) == ThreadStatusRunning;
}

bool Profile::Shutdown()
{
    if (IsWorkerRunning())
        return false;
    if (worker.Record() != nullptr)
        ThreadRelease(worker);
    SetMode(mode, kIdle);
    {
        AutoMutex guard(queueLock);
        loadQueue = Queue();
        saveQueue = Queue();
    }
    ready = 0;
    return true;
}

void Profile::Submit(ProfileRequest* request)
{
    if (request == nullptr)
        return;
    // One hold of queueLock covers the reset and the entry. Were the request in the ring first,
    // the worker could finish it and the reset would then overwrite its final status.
    AutoMutex guard(queueLock);
    {
        RequestLock locked(*request);
        request->status = kProfileQueued;
        request->result = 0;
    }
    Queue& queue = request->IsSave() ? saveQueue : loadQueue;
    if (queue.count >= kQueueCapacity)
        return;
    queue.items[queue.write] = request;
    // The ring wraps at 16: after slot 15 comes slot 0. count tells full from empty, as read
    // equals write in both.
    queue.write = (queue.write + 1) % kQueueCapacity;
    ++queue.count;
}

// Removes the oldest request, or gives null when the queue is empty. queueLock is let go on
// return, before the caller locks the request, so a worker never waits for one lock while it holds
// the other.
ProfileRequest* Profile::Take(Queue& queue)
{
    AutoMutex guard(queueLock);
    if (queue.count == 0)
        return nullptr;
    ProfileRequest* request = queue.items[queue.read];
    queue.items[queue.read] = nullptr;
    queue.read = (queue.read + 1) % kQueueCapacity;
    --queue.count;
    return request;
}

// Empties the queue and marks each request failed, so a submitter that polls for the end gets one
// although no thread started.
void Profile::FailQueue(Queue& queue)
{
    while (ProfileRequest* request = Take(queue))
    {
        RequestLock locked(*request);
        request->status = kProfileFailed;
        request->result = 0;
    }
}

bool Profile::StartWorker(const char* name, uint32_t (*entry)(void*))
{
    // Update comes here only when no worker runs, so a record still held belongs to an ended
    // thread and can be released.
    if (worker.Record() != nullptr)
        ThreadRelease(worker);
    ThreadParameters parameters;
    ThreadParametersInit(parameters);
    parameters.stackSize = kStackSize;
    parameters.priority = kThreadPriority;
    parameters.processor = 0;
    parameters.name = name;
    return ThreadStart(worker, entry, this, &parameters, GetDefaultThreadRunFunction()) != 0;
}

void Profile::Update()
{
    if (!ready || IsWorkerRunning())
        return;
    uint32_t saves, loads;
    {
        AutoMutex guard(queueLock);
        saves = saveQueue.count;
        loads = loadQueue.count;
    }
    if (runInline)
    {
        // One queue per call, as with threads: with both filled, the saves run now and the loads
        // at the next Update, so a load reads what the save wrote.
        if (saves > 0)
            SaveThreadMain(this);
        else if (loads > 0)
            LoadThreadMain(this);
        return;
    }
    if (saves > 0)
    {
        if (!StartWorker("Save Thread", SaveThreadMain))
            FailQueue(saveQueue);
        return;
    }
    if (loads > 0 && !StartWorker("Load Thread", LoadThreadMain))
        FailQueue(loadQueue);
}

uint32_t Profile::SaveThreadMain(void* context)
{
    Profile* profile = static_cast<Profile*>(context);
    SetMode(profile->mode, kSaving);
    profile->RunSaveQueue();
    SetMode(profile->mode, kIdle);
    return 0;
}

uint32_t Profile::LoadThreadMain(void* context)
{
    Profile* profile = static_cast<Profile*>(context);
    SetMode(profile->mode, kLoading);
    profile->RunLoadQueue();
    SetMode(profile->mode, kIdle);
    return 0;
}

void Profile::RunSaveQueue()
{
    // A save that returns false ends the run. The requests behind it stay queued, and a later
    // Update starts again with them.
    while (ProfileRequest* request = Take(saveQueue))
        if (!Save(*request))
            return;
}

void Profile::RunLoadQueue()
{
    while (ProfileRequest* request = Take(loadQueue))
        Load(*request);
}

bool Profile::Save(ProfileRequest& request)
{
    RequestLock locked(request);
    request.status = kProfileProcessing;
    request.result = 0;
    FixedStringN<UserPaths::kPathCapacity> folder, temporaryPath, finalPath;
    if (!UserPaths::GetSaveFolder(folder) || UserPaths::CreateFolderPath(folder.GetText(), nullptr) != 0 ||
        !GetTemporaryPath(request.fileName, temporaryPath) ||
        !UserPaths::GetSaveFilePath(request.fileName, finalPath))
    {
        request.status = kProfileFailed;
        return false;
    }
    // A fresh file each time, so nothing of a longer earlier one survives behind the digest.
    const int file = platform::FileOpen(temporaryPath.GetText(), true, platform::FileCreation::CreateAlways);
    if (file < 0)
    {
        request.status = kProfileFailed;
        return false;
    }
    uint32_t written = 0;
    bool whole = platform::FileWrite(file, request.buffer, request.size, &written) && written == request.size;
    // Counts payload bytes alone: 4000 for a file of 4016. The digest is still to come, so only
    // the status tells whether the save succeeded.
    request.result = written;
    if (whole)
    {
        uint8_t digest[kDigestBytes];
        CalculateMD5(digest, request.buffer, request.size);
        uint32_t digestWritten = 0;
        whole = platform::FileWrite(file, digest, kDigestBytes, &digestWritten) && digestWritten == kDigestBytes;
    }
    // The bytes go to disk before the move, or a power cut could leave the final name on an
    // incomplete file. The close below runs even after a failed write, so the handle is not left
    // open.
    whole = whole && platform::FileSync(file);
    const bool closed = platform::FileClose(file);
    if (!whole || !closed)
    {
        // The stored file stays as it was; the unfinished one goes.
        platform::FileDelete(temporaryPath.GetText());
        request.status = kProfileFailed;
        return false;
    }
    // A failed move sets the failed status but still returns true, so the thread goes on with the
    // next save.
    request.status = platform::FileReplace(temporaryPath.GetText(), finalPath.GetText()) ? kProfileDone
                                                                                          : kProfileFailed;
    return true;
}

void Profile::Load(ProfileRequest& request)
{
    RequestLock locked(request);
    request.status = kProfileProcessing;
    request.result = 0;
    FixedStringN<UserPaths::kPathCapacity> finalPath;
    if (!UserPaths::GetSaveFilePath(request.fileName, finalPath))
    {
        request.status = kProfileFailed;
        return;
    }
    // Cleared so that ENOENT below comes from this open. A file that is there but cannot be opened
    // fails without the first-save message.
    errno = 0;
    const int file = platform::FileOpen(finalPath.GetText(), false, platform::FileCreation::OpenExisting);
    if (file < 0)
    {
        const bool missing = errno == ENOENT;
        request.status = kProfileFailed;
        if (missing)
            ReportUnfinishedFirstSave(request.fileName);
        return;
    }
    const int32_t read = ReadFromFile(file, request.fileOffset, request.buffer, request.size);
    platform::FileClose(file);
    if (read == -1)
    {
        // ReadFromFile returns -1 without zeroing when a seek or read fails, so the buffer is
        // cleared here: a corrupt load leaves only zeros.
        if (request.buffer != nullptr)
            std::memset(request.buffer, 0, request.size);
        request.status = kProfileCorrupt;
        return;
    }
    request.status = kProfileDone;
    request.result = uint32_t(read);
}

int32_t Profile::ReadFromFile(int file, uint32_t offset, void* buffer, uint32_t size)
{
    // The count returns as int32_t with -1 for failure, so size may be at most 0x7FFFFFEF, which
    // leaves room for the digest's 16 bytes.
    if (buffer == nullptr || size > 0x7FFFFFFFu - kDigestBytes)
        return -1;
    uint8_t* bytes = static_cast<uint8_t*>(buffer);
    if (offset > 0 && !platform::FileSeek(file, offset))
        return -1;
    uint32_t count = 0;
    if (!platform::FileRead(file, buffer, size, &count))
        return -1;
    uint8_t stored[kDigestBytes];
    uint32_t storedCount = 0;
    if (count == size && !platform::FileRead(file, stored, kDigestBytes, &storedCount))
        return -1;
    uint8_t digest[kDigestBytes];
    if (count == size && storedCount == kDigestBytes)
    {
        CalculateMD5(digest, buffer, size);
        if (std::memcmp(digest, stored, kDigestBytes) != 0)
        {
            std::memset(buffer, 0, size);
            return -1;
        }
        return int32_t(count);
    }
    // A shorter file: its last 16 bytes must be the digest of the bytes before them.
    const uint32_t total = count + storedCount;
    if (total < kDigestBytes)
    {
        std::memset(buffer, 0, size);
        return -1;
    }
    // With size 4000, a file of 616 bytes gives count 616, storedCount 0 and data 600. One of 4008
    // gives count 4000, storedCount 8 and data 3992: half its digest lies in the buffer, half in
    // stored.
    const uint32_t data = total - kDigestBytes;
    uint8_t candidate[kDigestBytes];
    for (uint32_t i = 0; i < kDigestBytes; ++i)
    {
        const uint32_t at = data + i;
        candidate[i] = at < count ? bytes[at] : stored[at - count];
    }
    CalculateMD5(digest, buffer, data);
    if (std::memcmp(digest, candidate, kDigestBytes) != 0)
    {
        std::memset(buffer, 0, size);
        return -1;
    }
    // data is less than size on this path, and digest bytes read as payload lie behind it, so the
    // tail is cleared.
    std::memset(bytes + data, 0, size - data);
    return int32_t(data);
}

void Profile::CalculateMD5(uint8_t digest[kDigestBytes], const void* data, uint32_t length)
{
    Md5Context context;
    Md5InitChaining(&context, kChaining);
    // The context takes an int length: feed a long buffer in parts.
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    while (length > 0)
    {
        // An int ends at 0x7FFFFFFF, so 3 GiB go in as three parts of 1 GiB. A length of 0 skips
        // the loop, and data may then be null.
        const uint32_t part = length > 0x40000000u ? 0x40000000u : length;
        Md5Update(&context, bytes, int(part));
        bytes += part;
        length -= part;
    }
    Md5Final(&context, digest, kDigestBytes);
    for (uint32_t pair : kExchangedPairs)
    {
        const uint8_t first = digest[pair * 2];
        digest[pair * 2] = digest[pair * 2 + 1];
        digest[pair * 2 + 1] = first;
    }
}
} // namespace VX::GameLogic
