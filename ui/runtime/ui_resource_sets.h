#pragma once
// The UI managers' reference-counted request sets: resources of one type by id, named bundles by
// handle, and one named bundle with a resource of it. Each loads what it is asked for once, keeps
// it while referenced, and lets it go only after its load has completed. Main thread only.
#include <cstdint>

#include "core/text/fixed_string.h"
#include "resource/loader/request_lists.h"
#include "resource/loader/resource_handle.h"

class UIResourceSet
{
public:
    static constexpr uint32_t kEntries = 30;
    enum EntryState : uint32_t
    {
        Free = 0,
        Requested = 1,
        Loaded = 2,
    };
    struct Entry
    {
        uint64_t id;
        DovResource::THandle handle;
        uint32_t state;
        uint32_t refCount;
    };

    explicit UIResourceSet(uint32_t typeCode);
    UIResourceSet(const UIResourceSet&) = delete;
    UIResourceSet& operator=(const UIResourceSet&) = delete;

    // The entry's handle; null when all 30 entries are referenced (the caller counts that as
    // not loaded).
    DovResource::THandle* AddRef(uint64_t id);
    void Release(uint64_t id);
    void Update();

    const Entry& GetEntry(uint32_t index) const { return m_entries[index]; }
    uint32_t GetQueueCount() const { return m_queueCount; }

    ResourceAcquireList list;
    uint32_t typeCode;
    uint32_t requestInFlight = 0;
    uint32_t liveEntries = 0;
    uint32_t peakLiveEntries = 0;

private:
    static void ResetEntry(Entry& e);

    Entry m_entries[kEntries];
    uint32_t m_queue[kEntries];
    uint32_t m_queueCount = 0;
};

class UIBundleSet
{
public:
    static constexpr uint32_t kEntries = 10;
    static constexpr uint32_t kRequestsPerUpdate = 21;
    static constexpr int32_t kNoHandle = -1;
    // Entry status and load status words: idle, pending, done; and the entry's loaded and
    // unloading states.
    static constexpr uint32_t kIdle = 3;
    static constexpr uint32_t kPending = 2;
    static constexpr uint32_t kDone = 0;
    static constexpr uint32_t kLoaded = 0;
    static constexpr uint32_t kLoading = 2;
    static constexpr uint32_t kUnloading = 1;

    struct Entry
    {
        uint32_t status;
        uint32_t words[2];
        int32_t handle;
        uint32_t refCount;
        uint32_t nameKey;
        uint32_t loadStatus; // the completion word of the entry's load or unload
        FixedStringN<128> name;
        uint32_t flags;
    };

    UIBundleSet();
    UIBundleSet(const UIBundleSet&) = delete;
    UIBundleSet& operator=(const UIBundleSet&) = delete;

    // The bundle's handle: a new reference to one loaded or loading, else a new entry queued;
    // kNoHandle when every entry is in use.
    int32_t AddRef(const char* name, uint32_t flags);
    void Release(int32_t handle);
    void Update();

    const Entry* Find(int32_t handle) const;
    uint32_t GetLoadQueueCount() const { return m_loadCount; }
    uint32_t GetUnloadQueueCount() const { return m_unloadCount; }

    BundleLoadList loadList;
    BundleUnloadList unloadList;
    uint8_t loadInFlight = 0;
    uint8_t unloadInFlight = 0;
    int32_t nextHandle = 0;

private:
    static void ResetEntry(Entry& e);
    void QueueUnload(uint32_t index);

    Entry m_entries[kEntries];
    uint32_t m_loadQueue[kEntries];
    uint32_t m_loadCount = 0;
    uint32_t m_unloadQueue[kEntries];
    uint32_t m_unloadCount = 0;
};

class UIBundleSlot
{
public:
    enum State : uint32_t
    {
        Idle = 0,
        LoadRequested = 1,
        Loaded = 2,
        UnloadRequested = 3,
    };
    // The inner bundle request: 1 load to send, 2 loading, 3 loaded, 4 unload to send,
    // 5 unloading, 0 idle.
    struct BundleRequest
    {
        BundleLoadList loadList;
        BundleUnloadList unloadList;
        FixedStringN<128> bundleName;
        uint32_t flags = 0;
        uint32_t state = 0;
    };

    UIBundleSlot(const char* directory, const char* extension, uint32_t typeCode);
    UIBundleSlot(const UIBundleSlot&) = delete;
    UIBundleSlot& operator=(const UIBundleSlot&) = delete;

    // The managers set `name` and State 1 to load; the slot walks the bundle and then its
    // resource `name` in.
    void Update();
    // In State 2: the handle goes and the bundle is unloaded.
    void RequestUnload();

    FixedStringN<16> directory;
    FixedStringN<5> extension;
    FixedStringN<8> name;
    uint32_t typeCode;
    uint32_t state = Idle;
    BundleRequest request;
    ResourceAcquireList acquire;
    DovResource::THandle handle;

private:
    void StepRequest();
};
