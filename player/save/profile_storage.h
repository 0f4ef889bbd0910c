#pragma once
// The profile file storage: the player's profile file is written and read on two short-lived
// worker threads, "Save Thread" and "Load Thread", one at a time, so the frame never waits for
// the disk. Every file is the payload followed by a 16-byte digest, written under a temporary
// name and moved into place. The main thread queues requests and polls them with a try-lock.
#include <cstdint>

#include "core/threads/mutex.h"
#include "core/threads/thread.h"

namespace VX::GameLogic
{
enum ProfileRequestStatus : uint32_t
{
    kProfileQueued = 0,
    kProfileProcessing = 1,
    // The file cannot be opened, created, written, closed or moved into place, or the worker
    // cannot be started.
    kProfileFailed = 2,
    kProfileDone = 3,
    // Load only: the file is corrupt or incomplete; the buffer has been zeroed.
    kProfileCorrupt = 4,
};

// A request the submitter owns; the storage keeps only its address. The buffer belongs to the
// worker from Submit until the status is 2, 3 or 4.
class ProfileRequest
{
public:
    ProfileRequest() { MutexInit(lock, nullptr, true); }
    virtual ~ProfileRequest() = default;
    virtual bool IsSave() const = 0;

    // Status and result when the worker is not in the middle of this request; false otherwise
    // (nothing waits).
    bool TryRead(uint32_t* status, uint32_t* result);

    const char* fileName = nullptr; // base name, without folder and extension
    uint32_t fileOffset = 0;        // where the payload starts in the file (loads)
    void* buffer = nullptr;
    uint32_t size = 0;
    uint32_t result = 0; // payload bytes transferred
    uint32_t status = kProfileQueued;
    Mutex lock;
};

class ProfileSaveRequest : public ProfileRequest
{
public:
    bool IsSave() const override { return true; }
};

class ProfileLoadRequest : public ProfileRequest
{
public:
    bool IsSave() const override { return false; }
};

// What the save cycle sees of the storage.
class ProfileStorage
{
public:
    virtual bool Initialise(uint32_t payloadSize, uint32_t userValue) = 0;
    virtual bool Shutdown() = 0;
    virtual void RunSaveQueue() = 0;
    virtual void RunLoadQueue() = 0;

protected:
    ~ProfileStorage() = default;
};

class Profile : public ProfileStorage
{
public:
    static constexpr uint32_t kQueueCapacity = 16;
    static constexpr uint32_t kDigestBytes = 16;
    static constexpr uint32_t kStackSize = 65536;
    static constexpr int32_t kThreadPriority = 350;
    static constexpr uint32_t kNameCapacity = 256;
    // Mode: which worker runs.
    static constexpr uint32_t kLoading = 0, kSaving = 1, kIdle = 2;

    Profile() { MutexInit(queueLock, nullptr, true); }
    // Waits for a worker still running: its requests and this object must outlive it.
    ~Profile();
    Profile(const Profile&) = delete;
    Profile& operator=(const Profile&) = delete;

    // Not ready, both queues empty, mode 2.
    void Reset();
    // Queues emptied, mode 2, ready; the two values are kept. True.
    bool Initialise(uint32_t payloadSize, uint32_t userValue) override;
    // False while a worker runs; else mode 2, queues emptied, not ready, true.
    bool Shutdown() override;
    // Status 0 and result 0, then onto the save or the load queue; a full queue drops it.
    void Submit(ProfileRequest* request);
    // Once a frame: starts "Save Thread" when saves wait, else "Load Thread" when loads wait.
    // Inline, the waiting requests are served on the calling thread instead, before it returns.
    void Update();

    void RunSaveQueue() override;
    void RunLoadQueue() override;

    // Reads size payload bytes at offset and the digest after them into the buffer; the count
    // read, or -1 (the buffer zeroed when the digest does not match). A file shorter than
    // payload and digest is checked against its own last 16 bytes as the digest of the bytes
    // before them.
    static int32_t ReadFromFile(int file, uint32_t offset, void* buffer, uint32_t size);
    // The profile digest of the bytes.
    static void CalculateMD5(uint8_t digest[kDigestBytes], const void* data, uint32_t length);

    bool IsWorkerRunning();

    struct Queue
    {
        ProfileRequest* items[kQueueCapacity] = {};
        uint32_t read = 0;
        uint32_t write = 0;
        uint32_t count = 0;
    };

    Queue loadQueue;
    Queue saveQueue;
    Thread worker;
    Mutex queueLock;
    uint32_t mode = kIdle;
    uint8_t ready = 0;
    uint32_t payloadSize = 0;
    uint32_t userValue = 0;
    // A game on its own steps serves its requests in the frame that asks, so the frame a load
    // finishes in does not depend on how busy the machine is. Kept by Reset and Initialise.
    bool runInline = false;

private:
    ProfileRequest* Take(Queue& queue);
    static uint32_t SaveThreadMain(void* context);
    static uint32_t LoadThreadMain(void* context);
    bool StartWorker(const char* name, uint32_t (*entry)(void*));
    void FailQueue(Queue& queue);
    // One save: status 3 when the new file is in place; false when the thread must end.
    bool Save(ProfileRequest& request);
    void Load(ProfileRequest& request);
};
} // namespace VX::GameLogic
