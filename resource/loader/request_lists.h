#pragma once
#include <cstdint>

#include "resource/loader/contract.h"
#include "resource/loader/resource_handle.h"

class MemoryHeap;

// How game code asks the loader for work: fill a list, submit it once, poll its state on later
// frames (2 or 3: not yet). Submitting turns each entry into one unit message; the unit answers
// through the list. A submitted list must stay where it is until its state leaves 2. Entries and
// name copies live in the resource manager's request arena until the last answer is in.
// Main thread only.

// Shared bookkeeping of the lists: the entry chain, its index array and the answer count.
template <class Entry> class RequestList : public Contract
{
public:
    Entry* head = nullptr;
    Entry* tail = nullptr;
    Entry** entries = nullptr;
    int32_t phase = 0;
    int32_t count = 0;
    int32_t replies = 0;

protected:
    RequestList() = default;
    ~RequestList() { FreeAll(); }

    // A zeroed entry linked at the tail, or null when the arena is full.
    Entry* NewEntry();
    // An arena copy of the text, or null.
    char* CopyText(const char* text);
    void* ArenaAllocate(uint32_t size);
    void ArenaFree(void* block);
    // The index array over the chain; false when the arena is full.
    bool BuildEntries();
    // Every entry, its name copies and the index array go back to the arena.
    void FreeAll();
    void ClearChain(int32_t resetPhase);
    // The entry an answer names, or null for a stale or out-of-range index.
    Entry* EntryAt(uint32_t index) const
    {
        return entries != nullptr && index < uint32_t(count) ? entries[index] : nullptr;
    }
    // The arena of the running manager, or null.
    static MemoryHeap* Arena();
};

// Bundles to load into tables.
struct BundleLoadEntry
{
    char* name;
    // Only header-bundle loads set them; they travel unchanged to the stream of the pair.
    uint32_t headerWords[2];
    uint32_t flags;
    uint32_t tableCount;
    // The first is the table the bundle loads into; more travel with it (AddTableToLast).
    uint32_t table[4];
    BundleLoadEntry* next;
    uint32_t* completion;
    char* headerName;
    // A bundle already in memory (AddBundleFromMemory): the caller's bytes.
    const void* data;
    uint32_t dataSize;
};

class BundleLoadList : public RequestList<BundleLoadEntry>
{
public:
    static constexpr uint32_t FlagHighPriority = 1u << 4;
    static constexpr uint32_t FlagAllOrNothing = 1u << 5;
    static constexpr uint32_t FlagHeaderBundle = 1u << 6;
    static constexpr uint32_t FlagNoDiskCache = 1u << 7;
    static constexpr uint32_t FolderNameCapacity = 1024;
    // In AddBundleFromMemory's flags only: the bytes are a delta against the bundle on disk. The
    // bit is taken out before the load is posted, where it would mean a header bundle.
    static constexpr uint32_t FlagMemoryDelta = 0x40;

    BundleLoadList() { Reset(); }

    void Reset();
    // Each add sets the completion word (when given) to 2; false, with nothing added, when the
    // request arena is full or no manager runs.
    bool AddBundle(const char* name, uint32_t table, uint32_t* completion, uint32_t flags);
    bool AddBundleWithHeader(const char* name, uint32_t headerWord0, uint32_t headerWord1, uint32_t table,
                             uint32_t* completion, const char* headerName, uint32_t flags);
    // The same with the header-bundle flag set.
    bool AddHeaderBundle(const char* name, uint32_t headerWord0, uint32_t headerWord1, uint32_t table,
                         uint32_t* completion, const char* headerName, uint32_t flags);
    // "folder/name".
    bool AddBundleInFolder(const char* folder, const char* name, uint32_t table, uint32_t* completion,
                           uint32_t flags);
    bool ResetAndAddBundle(const char* name, uint32_t table, uint32_t* completion, uint32_t flags);
    // A bundle whose bytes are already in memory (a downloaded copy), read instead of the file of
    // that name; the bytes stay the caller's until the load has answered. digest is the expected
    // MD5 of the bytes as 32 hexadecimal digits (either case). Bytes that do not match it, a
    // missing digest or no bytes are refused, and so is a delta (FlagMemoryDelta): no delta can
    // be applied here. A refusal adds nothing, sets the completion word (when given) to failed
    // and answers false; it never falls back to the file.
    bool AddBundleFromMemory(const char* name, const void* data, uint32_t size, uint32_t table,
                             uint32_t* completion, const char* digest, uint32_t flags);
    // True when the bytes' MD5 is the digest text (32 hexadecimal digits, either case).
    static bool DigestMatches(const void* data, uint32_t size, const char* digest);
    // One more table for the last bundle added (when onlyWhenAbsent, not one it has already);
    // false when there is no bundle or its table list is full.
    bool AddTableToLast(uint32_t table, bool onlyWhenAbsent);
    void Submit();

    void OnMessage(const void* answer, uint32_t size, int32_t senderUnit, uint32_t entryIndex) override;
};

struct BundleUnloadEntry
{
    char* name;
    uint32_t table;
    uint32_t* completion;
    BundleUnloadEntry* next;
    uint32_t tableCount;
    // The table list the message points at: `table` first, then any added with AddTableToLast.
    uint32_t tableList[4];
    uint8_t withHeader;
};

class BundleUnloadList : public RequestList<BundleUnloadEntry>
{
public:
    BundleUnloadList() { Reset(); }

    void Reset();
    bool AddBundle(const char* name, uint32_t table, uint32_t* completion);
    // Also releases the header bundle loaded with it.
    bool AddBundleWithHeader(const char* name, uint32_t table, uint32_t* completion);
    bool AddBundleInFolder(const char* folder, const char* name, uint32_t table, uint32_t* completion);
    // The bundle of that name in the language's folder ("%s/%s").
    bool AddLocalisedBundle(const char* name, uint32_t table, uint32_t language, uint32_t* completion);
    bool ResetAndAddBundle(const char* name, uint32_t table, uint32_t* completion);
    bool AddTableToLast(uint32_t table, bool onlyWhenAbsent);
    void Submit();

    void OnMessage(const void* answer, uint32_t size, int32_t senderUnit, uint32_t entryIndex) override;

private:
    bool Add(const char* name, uint32_t table, uint32_t* completion, uint8_t withHeader);
};

struct ResourceAcquireEntry
{
    // Null when asked by id.
    char* name;
    uint32_t idLow;
    uint32_t idHigh;
    uint32_t table;
    DovResource::THandle* handleOut;
    ResourceAcquireEntry* next;
};

// Resources already loaded, looked up in a table and then its dependencies. The list ends with
// its last answer's status: 0 found, 5 not found.
class ResourceAcquireList : public RequestList<ResourceAcquireEntry>
{
public:
    ResourceAcquireList() { Reset(); }

    void Reset();
    bool AddResource(uint32_t idLow, uint32_t idHigh, uint32_t table, DovResource::THandle* handleOut);
    bool AddResourceByName(const char* name, uint32_t table, DovResource::THandle* handleOut);
    bool AddResourceByNumber(uint32_t number, uint32_t table, DovResource::THandle* handleOut, uint16_t subtype,
                             uint8_t group);
    bool ResetAndAddResource(uint32_t idLow, uint32_t idHigh, uint32_t table, DovResource::THandle* handleOut);
    bool ResetAndAddByName(const char* name, uint32_t table, DovResource::THandle* handleOut);
    bool ResetAndAddByNumber(uint32_t number, uint32_t table, DovResource::THandle* handleOut, uint16_t subtype,
                             uint8_t group);
    void Submit();

    void OnMessage(const void* answer, uint32_t size, int32_t senderUnit, uint32_t entryIndex) override;
};

struct BundleResourceEntry
{
    uint32_t status;
    DovResource::THandle handle;
    uint32_t* completionOut;
    DovResource::THandle* handleOut;
    BundleResourceEntry* next;
    // A further resource of an earlier entry's bundle follows that entry's load status.
    BundleResourceEntry* bundleEntry;
};

// A bundle load chained with an acquire of resources in it: one object loads the bundle and
// then hands out the handles. Both embedded lists report to it.
class BundleResourceRequest : public Contract
{
public:
    BundleResourceRequest() { Construct(); }
    ~BundleResourceRequest();

    void Construct();
    void Reset();
    // The acquire part is added only for a non-null id. The completion word gets the load's
    // status, the handle the resource (null when the load failed or the resource is missing).
    bool Add(const char* bundleName, uint32_t table, uint32_t idLow, uint32_t idHigh, uint32_t acquireTable,
             uint32_t* completionOut, DovResource::THandle* handleOut, uint32_t flags);
    bool AddByNumber(const char* bundleName, uint32_t table, uint32_t number, uint16_t subtype, uint8_t group,
                     uint32_t acquireTable, uint32_t* completionOut, DovResource::THandle* handleOut,
                     uint32_t flags);
    bool AddByName(const char* bundleName, uint32_t table, const char* resourceName, uint32_t acquireTable,
                   uint32_t* completionOut, DovResource::THandle* handleOut, uint32_t flags);
    bool AddInFolder(const char* folder, const char* bundleName, uint32_t table, uint32_t idLow, uint32_t idHigh,
                     uint32_t acquireTable, uint32_t* completionOut, DovResource::THandle* handleOut,
                     uint32_t flags);
    // AddByNumber of the bundle of that name in the language's folder ("%s/%s").
    bool AddLocalised(const char* bundleName, uint32_t table, uint32_t number, uint32_t acquireTable,
                      uint32_t* completionOut, DovResource::THandle* handleOut, uint32_t language, uint32_t flags,
                      uint16_t subtype, uint8_t group);
    bool ResetAndAdd(const char* bundleName, uint32_t table, uint32_t idLow, uint32_t idHigh,
                     uint32_t acquireTable, uint32_t* completionOut, DovResource::THandle* handleOut,
                     uint32_t flags);
    bool ResetAndAddByName(const char* bundleName, uint32_t table, const char* resourceName,
                           uint32_t acquireTable, uint32_t* completionOut, DovResource::THandle* handleOut,
                           uint32_t flags);
    bool ResetAndAddByNumber(const char* bundleName, uint32_t table, uint32_t number, uint16_t subtype,
                             uint8_t group, uint32_t acquireTable, uint32_t* completionOut,
                             DovResource::THandle* handleOut, uint32_t flags);
    // One more resource out of the last bundle added; its handle is null when that bundle failed.
    bool AddResourceToLast(uint32_t idLow, uint32_t idHigh, uint32_t acquireTable, DovResource::THandle* handleOut);
    void Submit();
    // Runs on every answer of either list and moves the phases on.
    void Update();

    void OnMessage(const void* answer, uint32_t size, int32_t senderUnit, uint32_t entryIndex) override;

    int32_t phase = 0;
    int32_t count = 0;
    uint8_t hasAcquire = 0;
    BundleLoadList loadList;
    ResourceAcquireList acquireList;

private:
    void FreeEntries();

    BundleResourceEntry* m_head = nullptr;
    BundleResourceEntry* m_tail = nullptr;
};
