#pragma once
#include "app/filesystem/dov_device.h"
#include "core/threads/mutex.h"
#include "core/threads/semaphore.h"
#include "core/threads/thread.h"

#include <cstddef>
#include <cstdint>

// The game's asynchronous file system: up to eight named devices, each with its own request
// thread and a table of 64 requests served by priority, then in submission order. Paths are
// "device:devicepath"; a path without a colon is taken relative to the root.

constexpr uint32_t DovMaxDevices = 8;
constexpr uint32_t DovMaxAliases = 32;
constexpr uint32_t DovRequestSlots = 64;
constexpr size_t DovDeviceNameSize = 12; // 11 characters and the terminator
constexpr size_t DovRootSize = 256;
constexpr size_t DovRequestPathSize = 524;
// A rename keeps the old path in the first part of the path field and the new one after it.
constexpr size_t DovRenameOldPathSize = 261;
constexpr int32_t DovPriorityHighest = 0x7FFFFFFF;

enum DovRequestKind : uint32_t
{
    DovRequestRead = 0,
    DovRequestWrite = 1,
    DovRequestOpen = 2,
    DovRequestClose = 3,
    DovRequestPathQuery = 4,
    DovRequestPathOperation = 5,
    DovRequestPathQueryWithAnswers = 6,
    DovRequestFileQueryWithAnswer = 7,
    DovRequestFileOperation = 8,
    DovRequestMountLayered = 9,
    DovRequestStop = 10,
    DovRequestPathOpenOperation = 11,
    DovRequestDelete = 12,
    DovRequestRename = 13,
};

// Lives only in the request tables, so pointers are native width.
struct DovFileRequest
{
    uint32_t kind;
    char path[DovRequestPathSize]; // the device path: the text after the colon
    uint32_t mode;
    DovDevice* device; // the device that runs the request (layered or the slot's own)
    void* file;
    uint32_t reserved;
    uint64_t position;
    uint32_t argument0; // the two u32 arguments of kinds 5, 6, 7 and 11
    uint32_t argument1;
    void* readBuffer;
    const void* writeBuffer;
    uint32_t size;
    DovFileCallback callback;
    void* userData;
    int32_t priority; // larger is served first
};

class DovFileSystem;

struct DovDeviceSlot
{
    char name[DovDeviceNameSize];
    DovDevice* device; // null while the slot is free
    Mutex queueLock;
    uint8_t occupied[DovRequestSlots];
    uint64_t sequence[DovRequestSlots];
    uint32_t occupiedCount; // how many of occupied are set
    DovFileRequest requests[DovRequestSlots];
    uint64_t nextSequence;
    Semaphore requestCount;
    Thread thread;
    bool threadStarted;
    // Set by Shutdown when the table was full and the stop request found no room: the thread
    // stops as if the request were first in line.
    bool stopPending;
    DovFileSystem* owner;
};

class DovFileSystem
{
public:
    DovFileSystem();
    ~DovFileSystem();
    DovFileSystem(const DovFileSystem&) = delete;
    DovFileSystem& operator=(const DovFileSystem&) = delete;

    // The instance published by Initialise; null before and after Release.
    static DovFileSystem* Instance();

    // Publishes this instance, resets it and keeps the root ("p_hdd:/home/a/game/").
    void Initialise(const char* root);
    void Reset();
    // Clears the process-wide pointer (after Shutdown).
    void Release();

    // Takes the first free slot and starts the device's thread; 0 when no slot is free, the
    // name is empty or longer than 11 characters, or the thread cannot start.
    ThreadHandle MountDevice(DovDevice* device, const char* name, DovDevice::ErrorHandler errorHandler);
    // Layers a device over the one named baseName and runs its OnThreadStart on the base
    // device's thread. False when the aliases are full, a name does not fit, or baseName names
    // no device.
    bool AddAlias(DovDevice* layered, const char* aliasName, const char* baseName,
                  DovDevice::ErrorHandler errorHandler);
    // Slots first, then aliases; ASCII letters match in either case.
    DovDevice* FindDevice(const char* name);

    void OpenAsync(const char* path, uint32_t mode, DovFileCallback callback, void* userData,
                   int32_t priority);
    void ReadAsync(DovDevice* device, void* file, uint64_t position, void* buffer, uint32_t size,
                   DovFileCallback callback, void* userData, int32_t priority);
    void WriteAsync(DovDevice* device, void* file, uint64_t position, const void* buffer, uint32_t size,
                    DovFileCallback callback, void* userData, int32_t priority);
    void CloseAsync(DovDevice* device, void* file, DovFileCallback callback, void* userData,
                    int32_t priority);
    void DeleteAsync(const char* path, DovFileCallback callback, void* userData, int32_t priority);
    void RenameAsync(const char* oldPath, const char* newPath, DovFileCallback callback, void* userData,
                     int32_t priority);
    void PathQueryAsync(const char* path, DovFileCallback callback, void* userData, int32_t priority);
    void PathOperationAsync(const char* path, uint32_t a, uint32_t b, DovFileCallback callback,
                            void* userData, int32_t priority);
    void PathQueryWithAnswersAsync(const char* path, uint32_t a, uint32_t b, DovFileCallback callback,
                                   void* userData, int32_t priority);
    void FileQueryWithAnswerAsync(DovDevice* device, void* file, uint32_t a, uint32_t b,
                                  DovFileCallback callback, void* userData, int32_t priority);
    void FileOperationAsync(DovDevice* device, void* file, DovFileCallback callback, void* userData,
                            int32_t priority);
    void PathOpenOperationAsync(const char* path, uint32_t a, uint32_t b, DovFileCallback callback,
                                void* userData, int32_t priority);

    // Refuses every later submission, stops every device thread (queued requests complete with
    // -3) and returns once none is running, checking every 15 ms.
    void Shutdown();

    // Inline: every request but a stop or a layered mount runs on the thread that submits it,
    // callback included, before the call returns, instead of on its device's thread; the disk
    // then never runs beside the game. Tests switch it; the game never does.
    void SetRunInline(bool on) { __atomic_store_n(&m_runInline, uint8_t(on ? 1 : 0), __ATOMIC_RELEASE); }
    bool GetRunInline() const { return __atomic_load_n(&m_runInline, __ATOMIC_ACQUIRE) != 0; }
    // While inline, called on the submitting thread after each path or file request it ran, with
    // the file system's lock let go: a thread that loads for a long while still does in between
    // the work that must not wait for the load's end. Set before any request; null for none.
    using InlineIdle = void (*)(void* context);
    void SetInlineIdle(InlineIdle idle, void* context)
    {
        m_inlineIdle = idle;
        m_inlineIdleContext = context;
    }

    const char* Root() const { return m_root; }
    bool IsClosing() const;
    // The mounted device of a slot, null when free (diagnostics and tests).
    DovDevice* SlotDevice(uint32_t index) const
    {
        return index < DovMaxDevices ? m_devices[index].device : nullptr;
    }
    const char* SlotName(uint32_t index) const { return index < DovMaxDevices ? m_devices[index].name : ""; }
    const Thread* SlotThread(uint32_t index) const
    {
        return index < DovMaxDevices ? &m_devices[index].thread : nullptr;
    }

private:
    struct Alias
    {
        char name[DovDeviceNameSize];
        DovDevice* device;
    };

    static uint32_t DeviceThreadMain(void* context);

    // The caller holds m_lock.
    DovDevice* FindDeviceByName(const char* name, size_t length);
    DovDeviceSlot* SlotOfRoot(DovDevice* device);
    // Splits "device:path" (a path without a colon is taken relative to the root); false when
    // the device is unknown, the device path is empty or anything is too long. The caller holds m_lock.
    bool ResolvePath(const char* path, DovDevice** device, const char** devicePath, char* joined,
                     size_t joinedSize);
    // Adds a request to the table of the device's thread, or completes it at once.
    void Submit(DovFileRequest& request);
    void SubmitPath(DovFileRequest& request, const char* path);
    void SubmitFile(DovFileRequest& request);
    bool SlotAdd(DovDeviceSlot& slot, const DovFileRequest& request);
    bool SlotTake(DovDeviceSlot& slot, DovFileRequest& out);
    void Execute(DovDeviceSlot& slot, DovFileRequest& request);
    static void Complete(const DovFileRequest& request, int32_t result, DovDevice* device, void* file,
                         uint64_t value = 0);
    void ThreadRun(DovDeviceSlot& slot);
    void AfterInlineRequest();

    uint32_t m_initialised = 0;
    DovDeviceSlot m_devices[DovMaxDevices];
    Alias m_aliases[DovMaxAliases];
    mutable Mutex m_lock;
    char m_root[DovRootSize];
    uint8_t m_closing = 0;
    uint8_t m_runInline = 0;
    InlineIdle m_inlineIdle = nullptr;
    void* m_inlineIdleContext = nullptr;
};
