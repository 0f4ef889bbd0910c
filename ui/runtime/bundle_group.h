#pragma once
// A reference-counted set of named bundles under one directory and extension: a bundle is
// loaded once however many screens ask for it, and unloaded only when the last reference has gone
// and its load has completed. At most 21 loads or unloads go out per update. Main thread only.
#include <cstdint>

#include "core/text/fixed_string.h"
#include "resource/loader/request_lists.h"
#include "resource/loader/resource_handle.h"

class BundleGroup
{
public:
    static constexpr uint32_t kEntries = 30;
    static constexpr uint32_t kRequestsPerUpdate = 21;
    // The type code that joins every load and unload's type list.
    static constexpr uint32_t kSharedTypeCode = 9;
    // Completion words: idle, pending, done.
    static constexpr uint32_t kCompletionIdle = 3;
    static constexpr uint32_t kCompletionPending = 2;
    static constexpr uint32_t kCompletionDone = 0;
    // Entry states.
    static constexpr uint32_t kLoaded = 0;
    static constexpr uint32_t kLoadRequested = 1;
    static constexpr uint32_t kUnloading = 3;

    struct Entry
    {
        uint64_t id;
        DovResource::THandle handle;
        uint32_t completion;
        uint32_t refCount;
        uint32_t state;
        FixedStringN<8> name;
        const void* memory; // both 0 for a bundle from a file
        uint32_t memorySize;

        bool IsFree() const { return completion == kCompletionIdle && state == kLoaded && refCount == 0; }
    };

    BundleGroup(const char* directory, const char* extension, uint32_t typeCode);
    BundleGroup(const BundleGroup&) = delete;
    BundleGroup& operator=(const BundleGroup&) = delete;

    // Every entry free, queues empty, flags 0.
    void Reset();
    // The entry's handle for the name (ids by NameHash64): a second reference to a loaded or
    // loading bundle, an unload still queued called back, or a new entry queued for loading. Null
    // when all 30 entries are in use: the caller counts that as not loaded.
    DovResource::THandle* AddRef(const char* name);
    // The same for a numbered resource: the decimal number names the bundle and
    // ResourceId (number, subtype, group) is its id. A bundle the caller already holds in memory
    // comes with its bytes; the loader cannot take such a bundle yet, so it is answered at once
    // as a failed load (its handle stays empty).
    DovResource::THandle* AddRefByNumber(uint32_t number, uint16_t subtype, uint8_t group, const void* memory,
                                         uint32_t memorySize);
    // True when the last reference went and the group is not locked.
    bool Release(uint64_t id);
    bool ReleaseByName(const char* name);
    bool ReleaseByNumber(uint32_t number, uint16_t subtype, uint8_t group);
    void Update();

    const Entry& GetEntry(uint32_t index) const { return m_entries[index]; }
    uint32_t GetLoadQueueCount() const { return m_loadCount; }
    uint32_t GetUnloadQueueCount() const { return m_unloadCount; }
    bool IsLoadInFlight() const { return loadInFlight != 0; }
    bool IsUnloadInFlight() const { return unloadInFlight != 0; }
    // Directory + name + "." + extension.
    void GetFullName(const Entry& entry, FixedString& out) const;

    BundleResourceRequest request;
    BundleUnloadList unloadList;
    uint8_t loadInFlight = 0;
    uint8_t unloadInFlight = 0;
    uint8_t locked = 0;
    FixedStringN<16> directory;
    FixedStringN<5> extension;
    uint32_t typeCode;

private:
    void ResetEntry(Entry& entry);
    DovResource::THandle* AddRefWithId(uint64_t id, const char* name, const void* memory, uint32_t memorySize);
    void RemoveFromUnloadQueue(uint32_t index);

    Entry m_entries[kEntries];
    uint32_t m_loadQueue[kEntries];
    uint32_t m_loadCount = 0;
    uint32_t m_unloadQueue[kEntries];
    uint32_t m_unloadCount = 0;
};
