/*
 * Runs resource loading through one manager. Client calls become messages in the inboxes of loader
 * units, Update steps those units and then the resource tables, and the free functions search the
 * tables for entries, imports and handles. Init comes first, then CreateTable, then FinishSetup,
 * which resolves dependencies between the tables. The units' buffers, the request arena and the
 * bundle records come from one region, which Shutdown empties. AcquireNow and ReleaseNow bypass
 * the messages and change a table at once. The free functions reach the manager through
 * g_resourceManager, unless a replacement hook is installed.
 */
#include "resource/loader/resource_manager.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>

#include "core/jobs/global_job_managers.h"
#include "core/memory/general_allocator.h"
#include "core/memory/heap_allocator.h"
#include "core/memory/linear_allocator.h"
#include "core/memory/linear_arena.h"
#include "core/memory/memory_region.h"
#include "core/text/bounded_print.h"
#include "core/text/crc.h"
#include "core/text/string_routines.h"
#include "platform/debug_output.h"
#include "render/device/capabilities.h"
#include "resource/loader/loader_messages.h"

namespace
{
// A plain pointer that owns nothing. Init sets it before any unit is constructed and clears it
// again when start-up fails.
ResourceManager* g_resourceManager = nullptr;

// Copies at most capacity - 1 characters and terminates.
void CopyCut(char* to, uint32_t capacity, const char* from)
{
    // The terminator is written even when nothing is copied, so capacity must be at least 1. A
    // null source gives an empty string. With capacity 4, "shader" becomes "sha".
    uint32_t i = 0;
    for (; from != nullptr && i + 1 < capacity && from[i] != 0; ++i)
        to[i] = from[i];
    to[i] = 0;
}

// Load and unload names go through a buffer of their own, upper-cased, then into the field.
void CopyUpperCut(char* field, uint32_t fieldCapacity, const char* name, char* buffer, uint32_t bufferCapacity)
{
    CopyCut(buffer, bufferCapacity, name);
    StrCopyUpper(buffer, buffer);
    CopyCut(field, fieldCapacity, buffer);
}

// The alignment must be a power of two, because the mask clears the low bits: 0x1004 aligned to 16
// is (0x1004 + 15) & ~15 = 0x1010. Alignments of 0 and 1 return the value unchanged, which also
// keeps alignment - 1 from wrapping.
uint32_t AlignUp(uint32_t value, uint32_t alignment)
{
    return alignment > 1 ? (value + alignment - 1) & ~(alignment - 1) : value;
}
} // namespace

ResourceManager* GetResourceManager()
{
    return g_resourceManager;
}

void SetRunningResourceManager(ResourceManager* manager)
{
    g_resourceManager = manager;
}

namespace
{
HeldResourceEntryCheck g_heldEntryCheck = nullptr;
}

void SetHeldResourceEntryCheck(HeldResourceEntryCheck check)
{
    g_heldEntryCheck = check;
}

bool IsHeldResourceEntry(const ResourceEntry* entry, uint32_t stateMask)
{
    if (entry == nullptr)
        return false;
    if (g_heldEntryCheck != nullptr)
        return g_heldEntryCheck(entry, stateMask);
    ResourceManager* manager = GetResourceManager();
    if (manager == nullptr)
        return true;
    ResourceDatabase& database = manager->GetDatabase();
    for (uint32_t t = 0; t < ResourceDatabase::TableCapacity; ++t)
    {
        const ResourceTable* table = database.TableAt(t);
        if (table == nullptr || table->IsFree())
            continue;
        const uint32_t slot = table->SlotOf(entry);
        // The first table that has the entry settles the answer. An entry in another state than
        // the mask asks for gives false here, without a look at the remaining tables.
        if (slot != ResourceTable::NotFound)
            return (table->GetState(slot) & stateMask) != 0;
    }
    return false;
}

DovResource::THandle FindFixedUpResource(const ResourceId& id, uint32_t typeId)
{
    ResourceManager* manager = GetResourceManager();
    if (manager == nullptr || id.IsNull())
        return {};
    ResourceDatabase& database = manager->GetDatabase();
    for (uint32_t t = 0; t < ResourceDatabase::TableCapacity; ++t)
    {
        ResourceTable* table = database.TableAt(t);
        if (table == nullptr || table->IsFree())
            continue;
        const uint32_t slot = table->Find(id, true, ResourceTable::MaskFixedUp);
        if (slot == ResourceTable::NotFound)
            continue;
        ResourceEntry& entry = table->GetEntry(slot);
        // A match without MAIN data, without a handler or of another type does not end the search,
        // since a later table may hold the same id with the wanted type.
        if (entry.data[MAIN] == 0 || entry.handler == nullptr || entry.handler->GetTypeId() != typeId)
            continue;
        DovResource::THandle handle;
        handle.entry = &entry;
        return handle;
    }
    return {};
}

namespace
{
ImportSiteLookup g_importSiteLookup = nullptr;
}

void SetImportSiteLookup(ImportSiteLookup lookup)
{
    g_importSiteLookup = lookup;
}

const ResourceEntry* FindImportSiteTarget(const ResourceEntry* owner, uint32_t site, bool handleSite, bool* known)
{
    *known = true;
    // An installed lookup replaces the whole search, including the checks on the owner below, and
    // gets known already set to true. It has to write false itself when it cannot tell.
    if (g_importSiteLookup != nullptr)
        return g_importSiteLookup(owner, site, handleSite, known);
    ResourceManager* manager = GetResourceManager();
    if (manager == nullptr)
    {
        *known = false;
        return nullptr;
    }
    // Null with known still true means that no import filled the site, which ImportedHandleAt
    // treats as a reason to reject the stored handle. That differs from the case above, where
    // known turns false and the handle is accepted as stored.
    if (owner == nullptr || owner->data[MAIN] == 0)
        return nullptr;
    ResourceDatabase& database = manager->GetDatabase();
    for (uint32_t t = 0; t < ResourceDatabase::TableCapacity; ++t)
    {
        ResourceTable* table = database.TableAt(t);
        if (table == nullptr || table->IsFree())
            continue;
        const uint32_t slot = table->SlotOf(owner);
        if (slot == ResourceTable::NotFound)
            continue;
        // The records come from the file: all of them must lie in the block, or none is read.
        int32_t count = 0;
        const uint8_t* records = table->GetImportRecords(slot, &count);
        if (records == nullptr)
            return nullptr;
        // The kind of site is a flag in the same word as the offset, so one comparison checks
        // both. A 32-bit address site at the same offset therefore does not match a request for a
        // handle site.
        const uint32_t wanted = site | (handleSite ? ResourceImportRecord::HandleSite : 0u);
        for (int32_t i = 0; i < count; ++i)
        {
            ResourceImportRecord import;
            // Copying the record out byte by byte means the record block needs no particular
            // alignment.
            std::memcpy(&import, records + uint64_t(i) * sizeof import, sizeof import);
            if (import.site != wanted)
                continue;
            ResourceTable* foundIn = nullptr;
            const uint32_t found = table->FindWithDependencies(
                import.id, true, ResourceTable::MaskLoaded | ResourceTable::MaskFixedUp, &foundIn);
            // The first record that names the site decides. If its target is not loaded, the
            // result is null and later records are not tried.
            return found != ResourceTable::NotFound && foundIn != nullptr ? &foundIn->GetEntry(found) : nullptr;
        }
        return nullptr;
    }
    return nullptr;
}

DovResource::THandle ImportedHandleAt(const ResourceEntry* owner, uint64_t site)
{
    // The whole handle must fit in the MAIN block, not just its first byte. For an 8-byte handle
    // in a block of 100 bytes, site 92 passes because 92 + 8 = 100, and site 93 is refused.
    if (owner == nullptr || owner->data[MAIN] == 0 || site + sizeof(DovResource::THandle) > owner->size[MAIN])
        return {};
    DovResource::THandle handle;
    std::memcpy(static_cast<void*>(&handle), owner->Main() + site, sizeof handle);
    if (handle.IsNull())
        return {};
    bool known = true;
    const ResourceEntry* target = FindImportSiteTarget(owner, uint32_t(site), true, &known);
    // The stored entry word must equal the target that the import record leads to. Bytes that
    // merely look like a handle fail here, as does a handle whose import cannot be found.
    if (known && (target == nullptr || handle.entry.Get() != target))
        return {};
    return handle;
}

DovResource::THandle ImportedHandleAt(const DovResource::THandle& owner, uint32_t at)
{
    if (owner.GetData() == nullptr)
        return {};
    // The sum is made in 64 bits, so a large offset plus at cannot wrap round to a small site that
    // would pass the bounds check.
    return ImportedHandleAt(owner.entry.Get(), uint64_t(owner.offset) + at);
}

uint32_t ResourceTypeOf(const ResourceEntry* entry)
{
    return entry != nullptr && entry->handler != nullptr ? entry->handler->GetTypeId() : 0u;
}

namespace
{
// The sites whose handle of the wrong type was told already: each is told once.
struct WrongTypeSite
{
    ResourceId owner;
    uint64_t site = 0;
    uint32_t found = 0;
};
std::mutex g_wrongTypeLock;
WrongTypeSite g_wrongTypeSites[32];
// The next place to overwrite in g_wrongTypeSites, guarded by g_wrongTypeLock along with the
// array. It runs from 0 to 31 and then starts again at 0.
uint32_t g_wrongTypeNext = 0;

void TellWrongType(const ResourceEntry* owner, uint64_t site, const ResourceEntry* target, uint32_t wanted)
{
    // Both owner and target are read without a null check. ImportedHandleOfType meets this, as it
    // gets here only with a handle that is not null, and ImportedHandleAt gives a null handle for
    // a null owner.
    const uint32_t found = ResourceTypeOf(target);
    {
        // The lock covers the search and the insertion together, so two threads meeting the same
        // site cannot both record it. It is released before the text is formatted and printed.
        std::lock_guard<std::mutex> hold(g_wrongTypeLock);
        for (const WrongTypeSite& told : g_wrongTypeSites)
            if (told.owner == owner->id && told.site == site && told.found == found)
                return;
        // The array remembers the last 32 distinct sites. A 33rd replaces the oldest, and that one
        // would be told again if it turned up later. The type found is part of the key, so a site
        // that starts naming another wrong type is told anew.
        g_wrongTypeSites[g_wrongTypeNext] = WrongTypeSite{owner->id, site, found};
        g_wrongTypeNext = (g_wrongTypeNext + 1) % (sizeof g_wrongTypeSites / sizeof g_wrongTypeSites[0]);
    }
    char line[256];
    std::snprintf(line, sizeof line,
                  "ResourceManager: resource 0x%016llX (type 0x%X) names resource 0x%016llX of type 0x%X at byte %llu, "
                  "where one of type 0x%X belongs; the handle is not used\n",
                  static_cast<unsigned long long>((uint64_t(owner->id.high) << 32) | owner->id.low),
                  ResourceTypeOf(owner),
                  static_cast<unsigned long long>((uint64_t(target->id.high) << 32) | target->id.low), found,
                  static_cast<unsigned long long>(site), wanted);
    platform::DebugOutput(line);
}
} // namespace

DovResource::THandle ImportedHandleOfType(const ResourceEntry* owner, uint64_t site, uint32_t typeId)
{
    const DovResource::THandle handle = ImportedHandleAt(owner, site);
    // A null handle goes back without a message, since a missing import is not a type mismatch.
    if (handle.IsNull() || ResourceTypeOf(handle.entry.Get()) == typeId)
        return handle;
    TellWrongType(owner, site, handle.entry.Get(), typeId);
    return {};
}

ResourceManager::~ResourceManager()
{
    // Shutdown still uses the region given to Init, so that region must outlive the manager unless
    // Shutdown was called earlier.
    if (m_initialised)
        Shutdown();
}

LoaderUnit* ResourceManager::OwnUnit(uint32_t unitId)
{
    switch (unitId)
    {
    case AcquireUnitId:
        return &acquireUnit;
    case BundleUnloadUnitId:
        return &bundleUnloadUnit;
    case BundleLoadUnitId:
        return &bundleLoadUnit;
    case AllocateUnitId:
        return &allocateUnit;
    case DefragUnitId:
        return &defragUnit;
    case StreamUnitId:
        return &streamUnit;
    case BundleReadUnitId:
        return &bundleReadUnit;
    case FixUpUnitId:
        return &fixUpUnit;
    default:
        return nullptr;
    }
}

Ot::Jobs::JobManager* ResourceManager::GetJobs() const
{
    return m_jobs != nullptr ? m_jobs : &Ot::Jobs::GetMainJobManager();
}

void ResourceManager::ReplaceUnit(uint32_t unitId, LoaderUnit* unit)
{
    // An id out of range is ignored. The manager does not own a replacement: Shutdown resets its
    // own eight units and not the one put in. Init fills all the places with its own units, so a
    // replacement has to be installed after it.
    if (unitId < LoaderUnitCount)
        m_units[unitId] = unit != nullptr ? unit : OwnUnit(unitId);
}

bool ResourceManager::Init(const ResourceManagerConfig& config)
{
    g_resourceManager = this;
    busy = 0;
    m_defragmenting = 0;
    m_defragTable = -1;
    m_defragMemoryType = -1;
    m_shaderState = 0;
    m_shaderWait = 0;
    m_initialised = false;
    m_allocator = config.region;
    if (m_allocator == nullptr)
    {
        g_resourceManager = nullptr;
        return false;
    }
    MemoryRegion& region = m_allocator->regions[0];
    void* arena = region.Allocate(RequestArenaBytes, RequestArenaAlignment);
    // Kept apart from ok, because a later step can fail after the arena has started. The failure
    // path then knows whether there is an arena to shut down.
    const bool arenaUp = arena != nullptr && m_requestArena.Init(arena, RequestArenaBytes);
    bool ok = arenaUp;

    // Construction order; each unit's rings come from the region in this order.
    const struct
    {
        LoaderUnit* unit;
        LoaderUnitId id;
    } order[] = {{&defragUnit, DefragUnitId},       {&acquireUnit, AcquireUnitId},
                 {&allocateUnit, AllocateUnitId},   {&bundleLoadUnit, BundleLoadUnitId},
                 {&bundleReadUnit, BundleReadUnitId}, {&bundleUnloadUnit, BundleUnloadUnitId},
                 {&fixUpUnit, FixUpUnitId},         {&streamUnit, StreamUnitId}};
    for (const auto& u : order)
        ok = ok && u.unit->Construct(this, &m_database, u.id, region);
    streamUnit.useDiskCache = 0;
    // The units' own buffers: header buffer, plans, stream buffers, read input, bounce buffer.
    ok = ok && bundleLoadUnit.TakeBuffers(region) && allocateUnit.TakeBuffers(region) &&
         defragUnit.TakeBuffers(region) && streamUnit.TakeBuffers(region) && bundleReadUnit.TakeBuffers(region);

    m_database.Init(config.handlers, config.handlerCount);
    m_bundles = ok ? static_cast<BundleRecord*>(
                         region.Allocate(uint32_t(BundleRecordCount * sizeof(BundleRecord)), alignof(BundleRecord)))
                   : nullptr;
    if (m_bundles == nullptr)
    {
        // Nothing may keep pointing into a region the caller takes back.
        if (arenaUp)
            m_requestArena.Shutdown();
        g_resourceManager = nullptr;
        m_allocator = nullptr;
        return false;
    }
    // The records are raw memory from the region, so each one has to be cleared before
    // FindBundleRecord or CreateBundleRecord reads its state.
    for (uint32_t i = 0; i < BundleRecordCount; ++i)
        ClearBundleRecord(m_bundles[i]);
    m_claim[0] = m_claim[1] = 0;
    // Tickets start at 1 because a claim of zero in both words means that nobody holds the
    // records.
    m_ticket = 1;
    for (uint32_t id = 0; id < LoaderUnitCount; ++id)
        m_units[id] = OwnUnit(id);
    m_initialised = true;
    return true;
}

ResourceTable* ResourceManager::CreateTable(const ResourceTableDescriptor& descriptor, MultiRegion& region)
{
    if (!m_initialised)
        return nullptr;
    return m_database.CreateTable(descriptor, region);
}

bool ResourceManager::FinishSetup(uint32_t largestEntryCount)
{
    if (!m_initialised)
        return false;
    // This works on the tables that exist now, so they must all have been created before this
    // call.
    m_database.ResolveDependencies();
    m_database.DeclareUpdateJobs(m_jobs != nullptr ? m_jobs : &Ot::Jobs::GetMainJobManager(),
                                 ResourceDatabase::ReleaseDelay);
    auto* scratch = static_cast<uint16_t*>(
        m_allocator->regions[0].Allocate(uint32_t(largestEntryCount * sizeof(uint16_t)), alignof(uint16_t)));
    allocateUnit.SetScratch(scratch, scratch != nullptr ? largestEntryCount : 0);
    // With a largest entry count of 0 no scratch is needed, so a null block still counts as
    // success. Otherwise a null block is a failure, and the allocate unit has been given a
    // capacity of 0.
    return scratch != nullptr || largestEntryCount == 0;
}

void ResourceManager::Update()
{
    if (!m_initialised)
        return;
    for (uint32_t id = 0; id < LoaderUnitCount; ++id)
        if (m_units[id] != nullptr)
            m_units[id]->Update();
    // The database step is skipped while the defragmenting unit is at work, so the tables are not
    // updated in the middle of a compaction. The unit now in that place is the one asked, so a
    // replacement must keep its idle field right.
    if (m_units[DefragUnitId] == nullptr || m_units[DefragUnitId]->idle != 0)
        m_database.Update();
}

void ResourceManager::Shutdown()
{
    if (!m_initialised)
        return;
    LoaderUnit* const order[] = {&streamUnit,     &acquireUnit,      &allocateUnit, &bundleLoadUnit,
                                 &bundleReadUnit, &bundleUnloadUnit, &defragUnit,   &fixUpUnit};
    for (LoaderUnit* unit : order)
        unit->Reset();
    m_database.Shutdown();
    // The lists give their blocks back while the arena still exists.
    shaderLoadList.Reset();
    shaderUnloadList.Reset();
    m_requestArena.Shutdown();
    // Emptying the region takes back the memory behind the bundle records, the request arena and
    // the units' buffers. It therefore comes after everything that still uses them, and m_bundles
    // is set to null so that the record searches find nothing.
    m_allocator->Reset();
    m_allocator = nullptr;
    m_bundles = nullptr;
    m_initialised = false;
    busy = 0;
    // Another manager may have been made the running one through SetRunningResourceManager, and
    // shutting this one down must not clear that pointer.
    if (g_resourceManager == this)
        g_resourceManager = nullptr;
}

// --- Client posts ------------------------------------------------------------------------------

bool ResourceManager::PostFromClient(uint32_t unitId, void* message, uint32_t size)
{
    if (!m_initialised)
        return false;
    return LoaderUnit::Deliver(GetUnit(unitId), false, message, size, SenderClient);
}

bool ResourceManager::Post(uint32_t unitId, const void* message, uint32_t size)
{
    if (!m_initialised)
        return false;
    return LoaderUnit::Deliver(GetUnit(unitId), false, message, size, SenderClient);
}

bool ResourceManager::PostLoad(const char* name, const uint32_t* tableList, uint32_t tableCount, uint32_t flags,
                               Contract* contract, uint32_t entryIndex, const void* data, uint32_t dataSize)
{
    BundleLoadMessage message{};
    message.type = MessageLoadBundle;
    message.sender = SenderUnset;
    char buffer[LoadNameBuffer];
    CopyUpperCut(message.name, BundleNameField, name, buffer, sizeof buffer);
    // The message carries the pointer and not the table keys, so the caller's array has to stay
    // valid until the unit has read it. The same holds for the other posts that take a table list.
    message.tableList = tableList;
    message.tableCount = tableCount;
    message.flags = flags;
    message.contract = contract;
    message.entryIndex = entryIndex;
    message.data = data;
    // A size passed without data is dropped, so the unit does not see a length that belongs to a
    // null pointer.
    message.dataSize = data != nullptr ? dataSize : 0;
    return PostFromClient(BundleLoadUnitId, &message, sizeof message);
}

bool ResourceManager::PostLoadWithHeader(const char* name, const char* headerName, const uint32_t headerWords[2],
                                         const uint32_t* tableList, uint32_t tableCount, uint32_t flags,
                                         Contract* contract, uint32_t entryIndex)
{
    BundleLoadWithHeaderMessage message{};
    message.type = MessageLoadBundleWithHeader;
    message.sender = SenderUnset;
    char buffer[LoadNameBuffer];
    CopyUpperCut(message.name, BundleNameField, name, buffer, sizeof buffer);
    // Bounded to its field: 35 characters and the terminator.
    CopyCut(message.headerName, HeaderNameField, headerName);
    // Without header words the message keeps the zeros it was initialised with.
    if (headerWords != nullptr)
    {
        message.headerWords[0] = headerWords[0];
        message.headerWords[1] = headerWords[1];
    }
    message.tableList = tableList;
    message.tableCount = tableCount;
    message.flags = flags;
    message.contract = contract;
    message.entryIndex = entryIndex;
    return PostFromClient(BundleLoadUnitId, &message, sizeof message);
}

bool ResourceManager::PostUnload(const char* name, uint8_t withHeader, const uint32_t* tableList,
                                 uint32_t tableCount, Contract* contract, uint32_t entryIndex)
{
    BundleUnloadMessage message{};
    message.type = MessageUnloadBundle;
    message.sender = SenderUnset;
    char buffer[UnloadNameBuffer];
    CopyUpperCut(message.name, BundleNameField, name, buffer, sizeof buffer);
    message.withHeader = withHeader;
    message.tableList = tableList;
    message.tableCount = tableCount;
    message.entryIndex = entryIndex;
    message.contract = contract;
    return PostFromClient(BundleUnloadUnitId, &message, sizeof message);
}

bool ResourceManager::PostAcquireByName(const char* name, uint32_t table, Contract* contract, uint32_t entryIndex)
{
    AcquireMessage message{};
    message.type = MessageAcquire;
    message.sender = SenderUnset;
    CopyCut(message.name, AcquireNameField, name);
    // The id comes from the full name, while the name field may hold a cut copy, so a long name
    // still gives the right id. Unlike bundle names, the name is not upper-cased here.
    message.idLow = ResourceId::FromName(name).low;
    message.idHigh = 0;
    message.table = table;
    message.contract = contract;
    message.entryIndex = entryIndex;
    return PostFromClient(AcquireUnitId, &message, sizeof message);
}

bool ResourceManager::PostAcquireById(uint32_t idLow, uint32_t idHigh, uint32_t table, Contract* contract,
                                      uint32_t entryIndex)
{
    AcquireMessage message{};
    message.type = MessageAcquire;
    message.sender = SenderUnset;
    message.idLow = idLow;
    message.idHigh = idHigh;
    message.table = table;
    message.contract = contract;
    message.entryIndex = entryIndex;
    return PostFromClient(AcquireUnitId, &message, sizeof message);
}

// --- Shader-set swap ---------------------------------------------------------------------------

bool ResourceManager::UpdateShaderBundle(uint32_t oldShaderSet)
{
    char name[LoadNameBuffer];
    if (!m_initialised)
    {
        busy = 0;
        m_shaderState = 0;
        return false;
    }
    // Each call does at most one waiting step, and the caller repeats it until it returns false.
    // At best that takes seven calls: start, post the unload, three waiting calls, post the load,
    // then relink. A further call after false begins a new swap.
    switch (m_shaderState)
    {
    case 0:
    case 1:
        busy = 1;
        m_shaderState = 2;
        return true;
    case 2:
        // The old set is read in this state alone, on the second call of a swap, so the caller
        // must still pass the old number then. The new set is asked for later, when the load is
        // posted.
        FormatToBuffer(name, sizeof name, "shaders%d.bndl", int32_t(oldShaderSet));
        StrCopyUpper(name, name);
        shaderUnloadList.ResetAndAddBundle(name, ShaderTable, nullptr);
        shaderUnloadList.Submit();
        m_shaderWait = 0;
        m_shaderState = 3;
        return true;
    case 3:
        if (Contract::IsPending(shaderUnloadList.state))
            return true;
        // The count starts once the unload is no longer pending. With a limit of 3, three more
        // calls return true, and the one after them falls through and posts the load.
        if (m_shaderWait < ShaderSwapWaitFrames)
        {
            ++m_shaderWait;
            return true;
        }
        m_shaderState = 4;
        [[fallthrough]];
    case 4:
        FormatToBuffer(name, sizeof name, "shaders%d.bndl", int32_t(GetDepthTechniqueIndex()));
        StrCopyUpper(name, name);
        shaderLoadList.ResetAndAddBundle(name, ShaderTable, nullptr, 0);
        shaderLoadList.Submit();
        m_shaderState = 5;
        return true;
    case 5:
        if (Contract::IsPending(shaderLoadList.state))
            return true;
        m_shaderState = 6;
        [[fallthrough]];
    case 6:
        for (uint32_t i = 0; i < ResourceDatabase::TableCapacity; ++i)
        {
            ResourceTable* table = m_database.TableAt(i);
            // Tables that depend on the shader table may hold references to entries of the old
            // bundle. They are relinked after the load has finished, when the new entries can be
            // found.
            if (table != nullptr && !table->IsFree() && table->DependsOn(ShaderTable))
                table->RelinkAll();
        }
        busy = 0;
        m_shaderState = 0;
        return false;
    default:
        busy = 0;
        m_shaderState = 0;
        return false;
    }
}

// --- Memory resources --------------------------------------------------------------------------

ResourceId ResourceManager::MemoryResourceId(void* const* out)
{
    // The caller's variable names the resource; a wide address folds into the low word.
    const uint64_t address = uint64_t(reinterpret_cast<uintptr_t>(out));
    ResourceId id;
    // On a 64-bit platform, address 0x0000000123456789 gives 0x23456789 ^ 0x00000001 = 0x23456788.
    // The id depends on where the variable lives and not on its contents, so the variable must not
    // move between AcquireNow and ReleaseNow.
    id.low = uint32_t(address) ^ uint32_t(address >> 32);
    id.high = MemoryResourceTag;
    return id;
}

// Reserves an entry, gives it heap blocks, marks it fixed up and builds the allocator over the
// blocks. Any failure gives back what was taken so far and leaves the caller's variable untouched,
// as it is written only at the very end.
bool ResourceManager::AcquireNow(uint32_t tableKey, uint32_t kind, const ko::core::MemoryRequirements& requirements,
                                 void** out)
{
    if (!m_initialised || out == nullptr || kind > KindMultiRegion)
        return false;
    ResourceTable* table = m_database.Table(tableKey);
    ResourceType* handler = m_database.FindHandler(MemoryResourceTypeId);
    const ResourceId id = MemoryResourceId(out);
    // The same variable cannot name two resources in one table. A second call with it fails until
    // ReleaseNow has freed the first.
    if (table == nullptr || handler == nullptr || table->Find(id, true, ResourceTable::MaskAny) != ResourceTable::NotFound)
        return false;

    // These two allocators need room of their own inside the block, so the entry is sized from the
    // enlarged requirements. Create further down is still given the caller's original ones.
    ko::core::MemoryRequirements wanted = requirements;
    if (kind == KindLinearAllocator)
        ko::core::LinearAllocator::GetMemoryRequirements(&wanted, &requirements);
    else if (kind == KindHeapAllocator)
        ko::core::HeapAllocator::GetMemoryRequirements(&wanted, &requirements);

    // The object a kind builds outside its block comes from the request arena.
    void* object = nullptr;
    uint32_t objectSize = 0;
    if (kind == KindLinearArena)
        objectSize = sizeof(LinearArena);
    else if (kind == KindGeneralAllocator)
        objectSize = sizeof(GeneralAllocator);
    else if (kind == KindMultiRegion)
        objectSize = sizeof(MultiRegion);
    if (objectSize != 0)
    {
        object = m_requestArena.Allocate(objectSize, 16);
        if (object == nullptr)
            return false;
    }

    const uint32_t slot = table->ReserveEntry();
    ResourceEntryRequest request{};
    request.id = id;
    for (uint32_t m = 0; m < MemoryTypeCount; ++m)
    {
        request.size[m] = wanted.kinds[m].size;
        // An alignment of 0 becomes 1, so align - 1 in the padding below cannot wrap.
        request.align[m] = wanted.kinds[m].alignment > 1 ? wanted.kinds[m].alignment : 1;
    }
    request.handler = handler;
    ResourceEntry* entry = nullptr;
    if (slot == ResourceTable::NotFound || table->AddEntry(request, &entry, slot, false) != AddEntryDone)
    {
        m_requestArena.Free(object);
        return false;
    }
    // Blocks placed like a bundle's, padded so each starts at its own alignment.
    const bool forward = handler->GetFlags() != 0;
    for (uint32_t m = 0; m < MemoryTypeCount; ++m)
    {
        if (entry->size[m] == 0)
            continue;
        // The heap guarantees just its own alignment, so a stricter one needs slack. Take 100
        // bytes aligned to 64 in a heap aligned to 16: the padding is 63 and 163 bytes are taken.
        // If the heap returns 0x1010, the data starts at 0x1040 and ends at 0x10A4, inside a block
        // that ends at 0x10B3.
        const uint32_t padding = entry->align[m] > table->GetHeap(m).GetAlignment() ? entry->align[m] - 1 : 0;
        uint16_t node = NoHeapBlock;
        const uint32_t address =
            table->GetHeap(m).Allocate(entry->size[m] + padding, slot, ResourceHeap::NoNode, &node, false, forward, 0);
        if (address == 0 || entry->size[m] + padding < entry->size[m])
        {
            table->FreeEntry(slot);
            m_requestArena.Free(object);
            return false;
        }
        entry->allocId[m] = node;
        entry->data[m] = AlignUp(address, entry->align[m]);
    }
    // There is no file data to link, so the entry goes straight to this state. ReleaseNow searches
    // for fixed-up entries only and would not find it otherwise.
    table->SetState(slot, ResourceStateFixedUp);

    ko::core::MemoryBlocks blocks;
    for (uint32_t m = 0; m < MemoryTypeCount; ++m)
        blocks.blocks[m] = reinterpret_cast<void*>(uintptr_t(entry->data[m]));
    void* allocator = nullptr;
    switch (kind)
    {
    case KindLinearArena:
    {
        auto* arena = new (object) LinearArena();
        arena->Init(blocks.blocks[0], entry->size[0]);
        allocator = arena;
        break;
    }
    case KindGeneralAllocator:
    {
        auto* heap = new (object) GeneralAllocator(nullptr, 0, false);
        heap->SetOption(3, 0);
        // With no MAIN block the general allocator object is still built and returned, but without
        // memory of its own to manage.
        if (blocks.blocks[0] != nullptr)
            heap->Init(blocks.blocks[0], entry->size[0], false, false, nullptr, nullptr);
        allocator = heap;
        break;
    }
    case KindLinearAllocator:
        allocator = ko::core::LinearAllocator::Create(&blocks, &requirements);
        break;
    case KindHeapAllocator:
        allocator = ko::core::HeapAllocator::Create(&blocks, &requirements);
        break;
    case KindMultiRegion:
    {
        auto* regions = new (object) MultiRegion();
        regions->Init(blocks.blocks, entry->size);
        allocator = regions;
        break;
    }
    default:
        break;
    }
    // This can happen for the two kinds made by Create. The other three point at the object from
    // the request arena, which was checked before.
    if (allocator == nullptr)
    {
        table->FreeEntry(slot);
        m_requestArena.Free(object);
        return false;
    }
    *out = allocator;
    return true;
}

// The table and kind must be those given to AcquireNow, because the kind is not stored with the
// entry. The variable must be the same one and still hold the allocator, since its address finds
// the entry and its value is what gets destroyed.
bool ResourceManager::ReleaseNow(uint32_t tableKey, uint32_t kind, void** out)
{
    if (!m_initialised || out == nullptr)
        return false;
    ResourceTable* table = m_database.Table(tableKey);
    if (table == nullptr)
        return false;
    const uint32_t slot = table->Find(MemoryResourceId(out), true, ResourceTable::MaskFixedUp);
    if (slot == ResourceTable::NotFound)
        return false;
    void* allocator = *out;
    if (allocator != nullptr)
    {
        switch (kind)
        {
        case KindLinearArena:
            static_cast<LinearArena*>(allocator)->~LinearArena();
            m_requestArena.Free(allocator);
            break;
        case KindGeneralAllocator:
            static_cast<GeneralAllocator*>(allocator)->~GeneralAllocator();
            m_requestArena.Free(allocator);
            break;
        case KindHeapAllocator:
            // Lives in its block; it ends with an explicit destructor call.
            static_cast<ko::core::HeapAllocator*>(allocator)->~HeapAllocator();
            break;
        case KindMultiRegion:
            m_requestArena.Free(allocator);
            break;
        // A linear allocator ends up here: it has no object in the request arena, and its block
        // goes with the entry.
        default:
            break;
        }
    }
    // The entry is freed after the allocator has ended, because a heap allocator's destructor
    // works on memory inside the entry's block.
    table->FreeEntry(slot);
    *out = nullptr;
    return true;
}

// --- Bundle records ----------------------------------------------------------------------------

bool ResourceManager::ClaimBundleRecords()
{
    if (AreBundleRecordsClaimed())
        return false;
    // The 64-bit ticket is split over two words, and the records count as claimed while either is
    // set. Ticket 0x100000000 gives 0 and 1, which is still a claim.
    m_claim[0] = uint32_t(m_ticket);
    m_claim[1] = uint32_t(m_ticket >> 32);
    ++m_ticket;
    return true;
}

void ResourceManager::ReleaseBundleRecords()
{
    // The holder is not checked, so this may be called only by whoever got true from
    // ClaimBundleRecords.
    m_claim[0] = m_claim[1] = 0;
}

BundleRecord* ResourceManager::FindBundleRecord(int32_t table, uint32_t nameId, uint32_t part)
{
    for (uint32_t i = 0; m_bundles != nullptr && i < BundleRecordCount; ++i)
    {
        BundleRecord& r = m_bundles[i];
        // A record that is still loading matches too. The name text is not compared, so nameId has
        // to identify the bundle within its table and part.
        if (r.state != 0 && r.table == table && r.nameId == nameId && r.part == part)
            return &r;
    }
    return nullptr;
}

BundleRecord* ResourceManager::CreateBundleRecord(const char* name, uint32_t nameId, uint32_t part, int32_t table)
{
    for (uint32_t i = 0; m_bundles != nullptr && i < BundleRecordCount; ++i)
    {
        BundleRecord& r = m_bundles[i];
        // Existing records are not searched for the same bundle, so a caller that wants one record
        // per bundle has to try FindBundleRecord first.
        if (r.state != 0)
            continue;
        CopyCut(r.name, BundleRecord::NameCapacity, name);
        r.nameId = nameId;
        r.part = part;
        r.table = table;
        r.refCount = 1;
        r.state = 1;
        return &r;
    }
    return nullptr;
}

// The reference count is not looked at: the record becomes free at once, and CreateBundleRecord
// may hand it out again.
void ResourceManager::ClearBundleRecord(BundleRecord& record)
{
    std::memset(record.name, 0, sizeof record.name);
    record.nameId = 0;
    record.part = 0;
    record.table = -1;
    record.refCount = 0;
    record.state = 0;
}
