#pragma once
#include <cstdint>

#include "core/memory/memory_heap.h"
#include "core/memory/memory_requirements.h"
#include "resource/loader/loader_units.h"
#include "resource/loader/request_lists.h"
#include "resource/loader/resource_database.h"
#include "resource/loader/resource_handle.h"

class ResourceType;
struct MultiRegion;

namespace Ot::Jobs
{
class JobManager;
}

// What the manager is started with.
struct ResourceManagerConfig
{
    ResourceType* const* handlers = nullptr;
    uint32_t handlerCount = 0;
    // Handed to the bundle-table set-up, which reads nothing from it.
    int32_t tableWord = -1;
    MultiRegion* region = nullptr;
};

// A bundle the loader knows: loading, or loaded into a table.
struct BundleRecord
{
    static constexpr uint32_t NameCapacity = 104;
    static constexpr uint32_t BundlePart = 0x80000000u;
    static constexpr uint32_t HeaderPart = 0xC0000000u;

    char name[NameCapacity];
    uint32_t nameId;
    uint32_t part;
    int32_t table;
    int32_t refCount;
    // 0 free, 1 loading, 2 loaded.
    int32_t state;
};

// The one object behind all resource loading: eight loader units stepped once per frame, the
// request arena the request lists take their memory from, the resource tables, the bundle
// records and the shader-set swap. The resource module owns it; request lists reach it through
// GetResourceManager(). Main thread only, apart from the jobs its units and tables start.
class ResourceManager
{
public:
    static constexpr uint32_t RequestArenaBytes = 0x100000;
    static constexpr uint32_t RequestArenaAlignment = 16;
    static constexpr uint32_t BundleRecordCount = 200;
    static constexpr uint32_t ShaderTable = 16;
    // In-table memory resources, created at once by AcquireNow.
    static constexpr uint32_t MemoryResourceTypeId = 120;
    static constexpr uint32_t MemoryResourceTag = 0x01000078;
    static constexpr uint32_t ShaderSwapWaitFrames = 3;
    static constexpr uint32_t LoadNameBuffer = 128;
    static constexpr uint32_t UnloadNameBuffer = 256;

    // What AcquireNow builds over a memory resource's MAIN block.
    enum MemoryResourceKind : uint32_t
    {
        KindLinearArena = 0,
        KindGeneralAllocator = 1,
        KindLinearAllocator = 2,
        KindHeapAllocator = 3,
        KindMultiRegion = 4,
    };

    ResourceManager() = default;
    ~ResourceManager();
    ResourceManager(const ResourceManager&) = delete;
    ResourceManager& operator=(const ResourceManager&) = delete;

    // Sets the global pointer, takes the request arena and the units' rings from the region's
    // first kind, builds the database. False (and not started) without a region or room in it.
    bool Init(const ResourceManagerConfig& config);
    // A table over its own region; null when none is free or it does not fit.
    ResourceTable* CreateTable(const ResourceTableDescriptor& descriptor, MultiRegion& region);
    // After the tables: dependencies, the "ResourceUpdate" batch, the allocate unit's scratch.
    bool FinishSetup(uint32_t largestEntryCount);
    // Units 0 to 7 in id order, then, while the defragmenter is idle, the database step.
    void Update();
    // Units reset, tables emptied (each fixed-up resource released once), the region emptied,
    // the global pointer cleared.
    void Shutdown();

    // Client posts (sender -1); false when the unit's inbox has no room.
    // With data, the bundle's bytes are read from there (they must stay until the load answers).
    bool PostLoad(const char* name, const uint32_t* tableList, uint32_t tableCount, uint32_t flags,
                  Contract* contract, uint32_t entryIndex, const void* data = nullptr, uint32_t dataSize = 0);
    bool PostLoadWithHeader(const char* name, const char* headerName, const uint32_t headerWords[2],
                            const uint32_t* tableList, uint32_t tableCount, uint32_t flags, Contract* contract,
                            uint32_t entryIndex);
    bool PostUnload(const char* name, uint8_t withHeader, const uint32_t* tableList, uint32_t tableCount,
                    Contract* contract, uint32_t entryIndex);
    bool PostAcquireByName(const char* name, uint32_t table, Contract* contract, uint32_t entryIndex);
    bool PostAcquireById(uint32_t idLow, uint32_t idHigh, uint32_t table, Contract* contract, uint32_t entryIndex);
    // A prepared message to any unit's inbox.
    bool Post(uint32_t unitId, const void* message, uint32_t size);

    // One step of swapping the shader bundle after a shader-set change; true while it works.
    bool UpdateShaderBundle(uint32_t oldShaderSet);

    // A memory resource of type 120 in the table, created now, with an allocator of the kind
    // built over it into out. Its id is the tag and out's address, so out finds it again.
    bool AcquireNow(uint32_t table, uint32_t kind, const ko::core::MemoryRequirements& requirements, void** out);
    // Frees the memory resource out names (and its allocator object) and clears out.
    bool ReleaseNow(uint32_t table, uint32_t kind, void** out);
    static ResourceId MemoryResourceId(void* const* out);

    // Bundle records: claimed with a ticket; a taken claim is retried on the next update.
    bool ClaimBundleRecords();
    void ReleaseBundleRecords();
    bool AreBundleRecordsClaimed() const { return m_claim[0] != 0 || m_claim[1] != 0; }
    BundleRecord* FindBundleRecord(int32_t table, uint32_t nameId, uint32_t part);
    // The first free record: refCount 1, state 1. Null when all are in use.
    BundleRecord* CreateBundleRecord(const char* name, uint32_t nameId, uint32_t part, int32_t table);
    void ClearBundleRecord(BundleRecord& record);
    BundleRecord& GetBundleRecord(uint32_t index) { return m_bundles[index]; }

    MemoryHeap& GetRequestArena() { return m_requestArena; }
    ResourceDatabase& GetDatabase() { return m_database; }
    MultiRegion* GetAllocator() const { return m_allocator; }
    LoaderUnit* GetUnit(uint32_t unitId) const { return unitId < LoaderUnitCount ? m_units[unitId] : nullptr; }
    // Puts another unit in an id's place (tools and tests); null restores the manager's own.
    void ReplaceUnit(uint32_t unitId, LoaderUnit* unit);
    // The job manager the update scan runs on (the main one unless set before FinishSetup).
    void SetJobManager(Ot::Jobs::JobManager* jobs) { m_jobs = jobs; }
    bool IsInitialised() const { return m_initialised; }
    bool IsDefragmenting() const { return m_defragmenting != 0; }
    int32_t GetDefragTable() const { return m_defragTable; }
    int32_t GetDefragMemoryType() const { return m_defragMemoryType; }
    // The defragmenter records what it compacts, and clears it when done.
    void SetDefragmentation(int32_t table, int32_t memoryType)
    {
        m_defragmenting = 1;
        m_defragTable = table;
        m_defragMemoryType = memoryType;
    }
    void ClearDefragmentation()
    {
        m_defragmenting = 0;
        m_defragTable = -1;
        m_defragMemoryType = -1;
    }
    // The job manager the loader's jobs run on.
    Ot::Jobs::JobManager* GetJobs() const;
    uint32_t GetShaderState() const { return m_shaderState; }

    BundleLoadList shaderLoadList;
    BundleUnloadList shaderUnloadList;
    // 1 while the shader swap or a defragmentation runs.
    uint8_t busy = 0;

    AcquireUnit acquireUnit;
    AllocateUnit allocateUnit;
    BundleLoadUnit bundleLoadUnit;
    BundleReadUnit bundleReadUnit;
    BundleUnloadUnit bundleUnloadUnit;
    DefragUnit defragUnit;
    FixUpUnit fixUpUnit;
    StreamUnit streamUnit;

private:
    LoaderUnit* OwnUnit(uint32_t unitId);
    bool PostFromClient(uint32_t unitId, void* message, uint32_t size);

    LoaderUnit* m_units[LoaderUnitCount] = {};
    MultiRegion* m_allocator = nullptr;
    MemoryHeap m_requestArena;
    ResourceDatabase m_database;
    BundleRecord* m_bundles = nullptr;
    uint32_t m_claim[2] = {};
    uint64_t m_ticket = 1;
    uint8_t m_defragmenting = 0;
    int32_t m_defragTable = -1;
    int32_t m_defragMemoryType = -1;
    uint32_t m_shaderState = 0;
    uint32_t m_shaderWait = 0;
    Ot::Jobs::JobManager* m_jobs = nullptr;
    bool m_initialised = false;
};

// The running manager, or null before Init and after Shutdown.
ResourceManager* GetResourceManager();
// Makes `manager` (an initialised one, or null for none) the running one. For a program that
// keeps several managers alive and runs code against one at a time (the fuzz harnesses, each
// with a loader of its own kept between runs, run one after the other in one test program).
void SetRunningResourceManager(ResourceManager* manager);

// Whether a handle's entry is one of the running manager's entries in a state of `stateMask`
// (ResourceTable::MaskLoaded, MaskFixedUp): a handle read from loaded data that no import filled
// holds the file's bytes, and names no entry. Without a manager nothing can be told apart, and
// every non-null entry passes; a test or harness standing in for the loader may install its own
// check instead (null puts the manager's back).
bool IsHeldResourceEntry(const ResourceEntry* entry, uint32_t stateMask);
using HeldResourceEntryCheck = bool (*)(const ResourceEntry* entry, uint32_t stateMask);
void SetHeldResourceEntryCheck(HeldResourceEntryCheck check);
// A fixed-up resource of the type `typeId` found by its id in whichever table holds it, as a
// handle on its entry; the null handle when no table holds it fixed up (not loaded yet, or loaded
// as another type) or no manager runs. Nothing is acquired: the caller reads it only while the
// bundle it came with stays loaded, and looks it up again each frame.
DovResource::THandle FindFixedUpResource(const ResourceId& id, uint32_t typeId);
// The resource an import site of a held resource was filled from: the entry its import record
// names, found as the loader finds it, when a record of the owner names the site `site` (from its
// MAIN data) of that kind (an 8-byte handle site with `handleSite`, else a 32-bit address site).
// Null when the owner is held by no table, no record names the site, or the import is missing. A
// pointer word in loaded data that no import filled holds the file's bytes: this tells it apart.
// Without a manager nothing can be told apart: `*known` turns false. A test or harness standing in
// for the loader may install its own lookup (null puts the manager's back).
const ResourceEntry* FindImportSiteTarget(const ResourceEntry* owner, uint32_t site, bool handleSite, bool* known);
// The 8-byte handle stored at `site` of `owner`'s MAIN block, when the site lies in the block and
// an import of the owner filled it (its entry word is the import's target); the null handle
// otherwise, for the entry word of a handle no import filled holds the file's bytes. Without a
// loader to ask (FindImportSiteTarget's `known` false) the handle is taken as stored.
DovResource::THandle ImportedHandleAt(const ResourceEntry* owner, uint64_t site);
// The same for the handle `at` bytes into the data a handle names.
DovResource::THandle ImportedHandleAt(const DovResource::THandle& owner, uint32_t at);
// The imported handle, only when the resource it names is of the type `typeId` (that of the
// handler it was loaded with): one of another type would be read as a record it is not, so it is
// the null handle, and the log says once for the owner and site which resource and type it names
// instead. The type of a resource without a handler is 0.
DovResource::THandle ImportedHandleOfType(const ResourceEntry* owner, uint64_t site, uint32_t typeId);
// The type a resource entry was loaded as: its handler's type, 0 without one (or no entry).
uint32_t ResourceTypeOf(const ResourceEntry* entry);
using ImportSiteLookup = const ResourceEntry* (*)(const ResourceEntry* owner, uint32_t site, bool handleSite,
                                                  bool* known);
void SetImportSiteLookup(ImportSiteLookup lookup);
struct ScopedImportSiteLookup
{
    explicit ScopedImportSiteLookup(ImportSiteLookup lookup) { SetImportSiteLookup(lookup); }
    ~ScopedImportSiteLookup() { SetImportSiteLookup(nullptr); }
    ScopedImportSiteLookup(const ScopedImportSiteLookup&) = delete;
    ScopedImportSiteLookup& operator=(const ScopedImportSiteLookup&) = delete;
};
// Installs a check for its scope.
struct ScopedHeldResourceEntryCheck
{
    explicit ScopedHeldResourceEntryCheck(HeldResourceEntryCheck check) { SetHeldResourceEntryCheck(check); }
    ~ScopedHeldResourceEntryCheck() { SetHeldResourceEntryCheck(nullptr); }
    ScopedHeldResourceEntryCheck(const ScopedHeldResourceEntryCheck&) = delete;
    ScopedHeldResourceEntryCheck& operator=(const ScopedHeldResourceEntryCheck&) = delete;
};
