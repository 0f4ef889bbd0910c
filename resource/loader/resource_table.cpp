/*
 * Keeps resources in a fixed number of slots: parallel arrays for entries, states and counts, a
 * hash map from id to slot, and one heap per memory type. Init carves all of it from a caller's
 * region and has to succeed before slots are used. A slot goes from free through reserved to
 * loaded and fixed up, and FreeEntry or Shutdown makes it free again. Imports are looked up by id
 * and written as addresses or handles into the MAIN blocks. Map, states and free count describe
 * the same slots and have to change together.
 */
#include "resource/loader/resource_table.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/memory/memory_region.h"
#include "core/text/bounded_print.h"
#include "resource/loader/resource_handle.h"
#include "resource/resource_type.h"

// Indexed by memory type. The last two read the same, so heap names built from them do not tell
// heaps 2 and 3 apart.
const char* const MemoryTypeNames[MemoryTypeCount] = {"MAIN", "DISPOSABLE", "DUMMY", "DUMMY"};

namespace
{
constexpr uint32_t EmptyWord = 0xFFFFFFFFu;

// Rounds up to a multiple of the array alignment: with 16, 17 bytes give (17 + 15) / 16 * 16 = 32,
// while 16 stays 16 and 0 stays 0.
uint64_t Padded(uint64_t bytes)
{
    return (bytes + ResourceTable::ArrayAlignment - 1) / ResourceTable::ArrayAlignment *
           ResourceTable::ArrayAlignment;
}

// Carves consecutive 16-byte aligned arrays out of one block.
struct Carver
{
    uint8_t* cursor;
    // Relies on an aligned start and on a block as large as ArrayBytes computed; padding each
    // array keeps the next start aligned too.
    template <class T> T* Take(uint64_t count)
    {
        T* at = reinterpret_cast<T*>(cursor);
        cursor += Padded(count * sizeof(T));
        return at;
    }
};

uint32_t HeapNodeCount(const ResourceTableDescriptor::Heap& heap)
{
    if (heap.bytes == 0)
        return 0;
    return heap.maxBlocks < ResourceHeap::MaximumNodes ? heap.maxBlocks : ResourceHeap::MaximumNodes;
}
} // namespace

// Smallest power of two that is at least three times the entries: 8 entries need 24, giving 32.
// Probing wraps with capacity - 1 as a mask, which works only for a power of two, and a map at
// most a third full leaves holes that end a probe.
uint32_t ResourceTable::MapCapacity(uint32_t entryCapacity)
{
    uint32_t capacity = 1;
    while (capacity < 3 * entryCapacity)
        capacity <<= 1;
    return capacity;
}

// Counts the same arrays as Init carves. An array added to one has to be added to the other, with
// the same element type and count, or the carving runs past the block.
uint64_t ResourceTable::ArrayBytes(const ResourceTableDescriptor& descriptor)
{
    const uint64_t entries = EntryCapacity(descriptor);
    uint64_t bytes = Padded(uint64_t(MapCapacity(uint32_t(entries))) * sizeof(MapSlot));
    bytes += Padded(entries * sizeof(ResourceEntry));
    bytes += Padded(entries * sizeof(uint8_t));
    bytes += Padded(entries * sizeof(int16_t));
    bytes += Padded(entries * sizeof(uint16_t));
    bytes += Padded(entries * sizeof(int32_t));
    for (const ResourceTableDescriptor::Heap& heap : descriptor.heaps)
        bytes += Padded(uint64_t(HeapNodeCount(heap)) * sizeof(ResourceHeap::Node));
    // The block itself may start anywhere in the region.
    return bytes + ArrayAlignment;
}

// On failure nothing stays taken from the region. What the table held before is overwritten
// without calling its handlers, so a filled table has to go through Shutdown first.
bool ResourceTable::Init(const ResourceTableDescriptor& descriptor, MultiRegion& region)
{
    *this = ResourceTable();
    const uint64_t arrayBytes = ArrayBytes(descriptor);
    // The region takes a 32-bit size; a larger sum would be cut off by the cast below and reserve
    // too little.
    if (arrayBytes > 0xFFFFFFFFu)
        return false;

    // Heap data first, all four or none.
    MultiRegionRequest heapRequest;
    for (uint32_t m = 0; m < MemoryTypeCount; ++m)
    {
        heapRequest.sizes[m] = descriptor.heaps[m].bytes;
        heapRequest.alignments[m] = descriptor.heaps[m].alignment > 1 ? descriptor.heaps[m].alignment : 1;
    }
    void* heapData[MemoryTypeCount] = {};
    // The copy of the region's state undoes the heap allocation when the arrays do not fit.
    const MultiRegion before = region;
    if (!region.Allocate(heapRequest, heapData))
        return false;
    void* arrays = region.regions[0].Allocate(uint32_t(arrayBytes), ArrayAlignment);
    if (arrays == nullptr)
    {
        region = before;
        return false;
    }

    const uint32_t capacity = EntryCapacity(descriptor);
    Carver carve{static_cast<uint8_t*>(arrays)};
    m_mapCapacity = MapCapacity(capacity);
    m_map = carve.Take<MapSlot>(m_mapCapacity);
    m_entries = carve.Take<ResourceEntry>(capacity);
    m_states = carve.Take<uint8_t>(capacity);
    m_refCounts = carve.Take<int16_t>(capacity);
    m_releaseList = carve.Take<uint16_t>(capacity);
    m_importCounts = carve.Take<int32_t>(capacity);
    ResourceHeap::Node* nodes[MemoryTypeCount];
    for (uint32_t m = 0; m < MemoryTypeCount; ++m)
        nodes[m] = carve.Take<ResourceHeap::Node>(HeapNodeCount(descriptor.heaps[m]));

    m_descriptor = descriptor;
    m_key = int32_t(descriptor.key);
    m_word = descriptor.word;
    m_inUse = 1;
    m_defragOnFailure = descriptor.defragOnFailure;
    m_name = descriptor.name != nullptr ? descriptor.name : "";
    m_capacity = uint16_t(capacity);
    // No other table is linked yet, so FindWithDependencies searches this table alone until the
    // count is raised.
    m_dependencyCount = 0;
    for (uint32_t m = 0; m < MemoryTypeCount; ++m)
    {
        FormatToBuffer(m_heapNames[m], sizeof m_heapNames[m], "%s (%s_MEMORY)", m_name, MemoryTypeNames[m]);
        const uint32_t nodeCount = HeapNodeCount(descriptor.heaps[m]);
        // Data addresses are stored in 32 bits, so the heap memory has to lie below 4 GB.
        m_heaps[m].Init(uint32_t(reinterpret_cast<uintptr_t>(heapData[m])), descriptor.heaps[m].bytes,
                        descriptor.heaps[m].alignment, nodes[m], nodeCount);
    }
    Reset();
    return true;
}

void ResourceTable::Reset()
{
    if (m_entries == nullptr && m_capacity != 0)
        return;
    for (uint32_t i = 0; i < m_capacity; ++i)
    {
        m_entries[i] = ResourceEntry{};
        for (uint16_t& id : m_entries[i].allocId)
            id = NoHeapBlock;
        m_states[i] = ResourceStateFree;
        m_refCounts[i] = 0;
        m_releaseList[i] = EndOfList;
        m_importCounts[i] = 0;
    }
    for (uint32_t i = 0; i < m_mapCapacity; ++i)
        m_map[i] = MapSlot{EmptyWord, EmptyWord, 0, 0};
    for (ResourceHeap& heap : m_heaps)
        heap.Reset();
    m_freeCount = m_capacity;
    m_pendingRelease = 0;
}

// --- Id map -----------------------------------------------------------------------------------

uint32_t ResourceTable::MapFind(const ResourceId& id) const
{
    if (m_mapCapacity == 0)
        return NotFound;
    uint32_t i = Home(id.Value());
    // The bound ends the search even in a map without holes. Normally the first empty slot ends
    // it, which is correct only because MapErase leaves no gap inside a cluster.
    for (uint32_t probes = 0; probes < m_mapCapacity; ++probes)
    {
        const MapSlot& slot = m_map[i];
        if (slot.low == EmptyWord && slot.high == EmptyWord)
            return NotFound;
        if (slot.low == id.low && slot.high == id.high)
            return i;
        i = (i + 1) & (m_mapCapacity - 1);
    }
    return NotFound;
}

bool ResourceTable::MapInsert(const ResourceId& id, uint32_t index)
{
    // The empty key cannot be stored, and one id maps to one entry.
    if ((id.low == EmptyWord && id.high == EmptyWord) || m_mapCapacity == 0 || MapFind(id) != NotFound)
        return false;
    uint32_t i = Home(id.Value());
    for (uint32_t probes = 0; probes < m_mapCapacity; ++probes)
    {
        MapSlot& slot = m_map[i];
        if (slot.low == EmptyWord && slot.high == EmptyWord)
        {
            slot = MapSlot{id.low, id.high, index, 0};
            return true;
        }
        i = (i + 1) & (m_mapCapacity - 1);
    }
    return false;
}

// Suppose A and B both have home 5, with A in 5 and B in 6. Erasing A empties 5, and B is then
// lifted out of 6 and inserted again at 5. Left in 6, B could not be found, as the search would
// stop at the hole. The walk ends at the first empty slot.
void ResourceTable::MapErase(const ResourceId& id)
{
    uint32_t i = MapFind(id);
    if (i == NotFound)
        return;
    m_map[i] = MapSlot{EmptyWord, EmptyWord, 0, 0};
    // The rest of the cluster goes back in, so no probe chain is broken by the hole.
    for (i = (i + 1) & (m_mapCapacity - 1); !(m_map[i].low == EmptyWord && m_map[i].high == EmptyWord);
         i = (i + 1) & (m_mapCapacity - 1))
    {
        const MapSlot moved = m_map[i];
        // The slot is emptied before MapInsert runs, since MapInsert refuses an id that is still
        // in the map.
        m_map[i] = MapSlot{EmptyWord, EmptyWord, 0, 0};
        ResourceId movedId;
        movedId.low = moved.low;
        movedId.high = moved.high;
        MapInsert(movedId, moved.index);
    }
}

// --- Entries ------------------------------------------------------------------------------------

uint32_t ResourceTable::ReserveEntry()
{
    if (m_freeCount == 0)
        return NotFound;
    for (uint32_t i = 0; i < m_capacity; ++i)
    {
        if (m_states[i] == ResourceStateFree)
        {
            m_states[i] = ResourceStateReserved;
            --m_freeCount;
            return i;
        }
    }
    return NotFound;
}

bool ResourceTable::ReserveEntries(uint32_t count, uint32_t* out)
{
    // The check up front makes this all or nothing: out is untouched on failure, and each
    // ReserveEntry below finds a slot because m_freeCount matches the number of free states.
    if (count > m_freeCount)
        return false;
    for (uint32_t n = 0; n < count; ++n)
        out[n] = ReserveEntry();
    return true;
}

void ResourceTable::ReleaseReservedEntry(uint32_t slot)
{
    // Loaded and fixed-up slots are left alone and a repeated call does nothing, so the free count
    // is raised once per reservation.
    if (slot >= m_capacity || m_states[slot] != ResourceStateReserved)
        return;
    m_states[slot] = ResourceStateFree;
    ++m_freeCount;
}

uint32_t ResourceTable::SlotOf(const ResourceEntry* entry) const
{
    // Only an entry's own address: a torn handle may point into the middle of one.
    const auto at = reinterpret_cast<uintptr_t>(entry);
    // With entry size S, first + 2 * S gives slot 2, while first + 2 * S + 4 leaves a remainder of
    // 4 and is refused. Integers are compared since the pointer may not belong to this array at
    // all.
    const auto first = reinterpret_cast<uintptr_t>(m_entries);
    if (m_entries == nullptr || at < first || (at - first) % sizeof(ResourceEntry) != 0 ||
        (at - first) / sizeof(ResourceEntry) >= m_capacity)
        return NotFound;
    return uint32_t((at - first) / sizeof(ResourceEntry));
}

void ResourceTable::FreeBlocks(ResourceEntry& entry)
{
    for (uint32_t m = 0; m < MemoryTypeCount; ++m)
    {
        if (entry.allocId[m] != NoHeapBlock)
            m_heaps[m].Free(entry.allocId[m]);
        entry.allocId[m] = NoHeapBlock;
        entry.data[m] = 0;
    }
}

// Fills a free or reserved slot and leaves it loaded with a reference count of 1. If the handler
// or id is refused, or a heap has no room, a reserved slot becomes free too, so the caller has to
// reserve again before another try.
AddEntryResult ResourceTable::AddEntry(const ResourceEntryRequest& request, ResourceEntry** outEntry,
                                       uint32_t slot, bool allocate)
{
    if (outEntry != nullptr)
        *outEntry = nullptr;
    if (slot >= m_capacity)
        return AddEntryRefused;
    ResourceEntry& entry = m_entries[slot];
    const bool wasFree = m_states[slot] == ResourceStateFree;
    auto giveBack = [&]() {
        // A reserved slot goes back to the free ones.
        if (!wasFree)
            ++m_freeCount;
        m_states[slot] = ResourceStateFree;
    };
    // A slot in use, an unknown type or an id the map cannot take is refused.
    if (m_states[slot] != ResourceStateFree && m_states[slot] != ResourceStateReserved)
        return AddEntryRefused;
    if (request.handler == nullptr || MapFind(request.id) != NotFound ||
        (request.id.low == EmptyWord && request.id.high == EmptyWord))
    {
        giveBack();
        return AddEntryRefused;
    }

    entry = ResourceEntry{};
    entry.id = request.id;
    for (uint32_t m = 0; m < MemoryTypeCount; ++m)
    {
        entry.size[m] = request.size[m];
        entry.align[m] = request.align[m];
        entry.allocId[m] = NoHeapBlock;
    }
    entry.handler = request.handler;
    entry.importOffset = request.importOffset;

    if (allocate)
    {
        const bool forward = request.handler->GetFlags() != 0;
        for (uint32_t m = 0; m < MemoryTypeCount; ++m)
        {
            if (entry.size[m] == 0)
                continue;
            uint16_t node = NoHeapBlock;
            entry.data[m] = m_heaps[m].Allocate(entry.size[m], slot, ResourceHeap::NoNode, &node, false, forward, 0);
            if (entry.data[m] == 0)
            {
                // Blocks already taken from earlier heaps go back: when MAIN fits and DISPOSABLE
                // does not, the MAIN block is freed here.
                FreeBlocks(entry);
                giveBack();
                return AddEntryNoRoom;
            }
            entry.allocId[m] = node;
        }
    }
    // A reserved slot was counted when it was reserved; only one taken straight from free is
    // counted now.
    if (wasFree)
        --m_freeCount;
    m_states[slot] = ResourceStateLoaded;
    m_refCounts[slot] = 1;
    m_importCounts[slot] = request.importCount;
    // The result can be ignored: the id was found absent and not empty above, and the map has at
    // least three slots per entry.
    MapInsert(entry.id, slot);
    if (outEntry != nullptr)
        *outEntry = &entry;
    return AddEntryDone;
}

uint32_t ResourceTable::Find(const ResourceId& id, bool ignoreRefCount, uint32_t stateMask) const
{
    const uint32_t at = MapFind(id);
    if (at == NotFound)
        return NotFound;
    const uint32_t slot = m_map[at].index;
    if (slot >= m_capacity)
        return NotFound;
    if (!ignoreRefCount && m_refCounts[slot] < 1)
        return NotFound;
    if ((m_states[slot] & stateMask) == 0)
        return NotFound;
    return slot;
}

// The table itself is searched first, then its direct dependencies in order; their own
// dependencies are not followed. The slot number belongs to the table in outTable and means
// nothing without it.
uint32_t ResourceTable::FindWithDependencies(const ResourceId& id, bool ignoreRefCount, uint32_t stateMask,
                                             ResourceTable** outTable)
{
    if (outTable != nullptr)
        *outTable = nullptr;
    uint32_t slot = Find(id, ignoreRefCount, stateMask);
    if (slot != NotFound)
    {
        if (outTable != nullptr)
            *outTable = this;
        return slot;
    }
    for (uint32_t i = 0; i < m_dependencyCount; ++i)
    {
        ResourceTable* table = m_dependencies[i];
        if (table == nullptr)
            continue;
        slot = table->Find(id, ignoreRefCount, stateMask);
        if (slot != NotFound)
        {
            if (outTable != nullptr)
                *outTable = table;
            return slot;
        }
    }
    return NotFound;
}

ResourceEntry* ResourceTable::AddRef(uint32_t slot)
{
    if (slot >= m_capacity)
        return nullptr;
    // A count below 1 starts again at 1, so -3 becomes 1, while 2 becomes 3. The count changes
    // before the state is looked at, so a null return for an entry that is not loaded has still
    // added a reference.
    m_refCounts[slot] = m_refCounts[slot] < 1 ? 1 : int16_t(m_refCounts[slot] + 1);
    const uint8_t state = m_states[slot];
    return state == ResourceStateLoaded || state == ResourceStateFixedUp ? &m_entries[slot] : nullptr;
}

void ResourceTable::FreeEntry(uint32_t slot)
{
    if (slot >= m_capacity || m_states[slot] == ResourceStateFree)
        return;
    ResourceEntry& entry = m_entries[slot];
    MapErase(entry.id);
    // Only a fixed-up resource has anything to undo; a loaded one still holds unresolved data.
    if (m_states[slot] == ResourceStateFixedUp && entry.handler != nullptr && entry.data[MAIN] != 0)
        entry.handler->Release(entry.Main());
    // Comes after the handler, because Release works on the MAIN block that is given back here.
    FreeBlocks(entry);
    m_states[slot] = ResourceStateFree;
    m_refCounts[slot] = 0;
    m_importCounts[slot] = 0;
    ++m_freeCount;
}

// A negative searchStart looks in this table and then its dependencies; otherwise only
// dependencies from that index on are searched. A site inside the block is written even when
// nothing is found, with 0 or a null handle, and the return value tells the two cases apart.
bool ResourceTable::ResolveImport(const ResourceEntry& entry, const uint8_t* record, int32_t searchStart)
{
    ResourceImportRecord import;
    std::memcpy(&import, record, sizeof import);
    const bool handleSite = (import.site & ResourceImportRecord::HandleSite) != 0;
    const uint64_t site = import.site & ~ResourceImportRecord::HandleSite;
    const uint64_t siteBytes = handleSite ? sizeof(DovResource::THandle) : sizeof(uint32_t);
    // The site comes from the file: it must lie inside the MAIN block.
    if (site + siteBytes > entry.size[MAIN])
        return false;

    ResourceTable* foundIn = nullptr;
    uint32_t found = NotFound;
    if (searchStart < 0)
    {
        found = FindWithDependencies(import.id, true, MaskLoaded | MaskFixedUp, &foundIn);
    }
    else
    {
        for (uint32_t i = uint32_t(searchStart); i < m_dependencyCount && found == NotFound; ++i)
        {
            if (m_dependencies[i] == nullptr)
                continue;
            found = m_dependencies[i]->Find(import.id, true, MaskLoaded | MaskFixedUp);
            foundIn = m_dependencies[i];
        }
    }
    uint8_t* target = entry.Main() + site;
    if (handleSite)
    {
        // A handle points at the entry and so follows a change of its data address; a plain site
        // holds a copy of the address and has to be written again, as RelinkAll does.
        DovResource::THandle handle;
        if (found != NotFound)
            handle.entry = &foundIn->m_entries[found];
        std::memcpy(target, &handle, sizeof handle);
    }
    else
    {
        const uint32_t address = found != NotFound ? foundIn->m_entries[found].data[MAIN] : 0;
        std::memcpy(target, &address, sizeof address);
    }
    return found != NotFound;
}

const uint8_t* ResourceTable::GetImportRecords(uint32_t slot, int32_t* count) const
{
    *count = 0;
    if (slot >= m_capacity)
        return nullptr;
    const ResourceEntry& entry = m_entries[slot];
    const int32_t n = m_importCounts[slot];
    // The records come from the file: the whole array must lie inside the MAIN block.
    if (n <= 0 || entry.data[MAIN] == 0 ||
        uint64_t(entry.importOffset) + uint64_t(n) * sizeof(ResourceImportRecord) > entry.size[MAIN])
        return nullptr;
    *count = n;
    return entry.Main() + entry.importOffset;
}

bool ResourceTable::ResolveImports(uint32_t slot, int32_t searchStart)
{
    if (slot >= m_capacity)
        return false;
    const ResourceEntry& entry = m_entries[slot];
    if (m_importCounts[slot] == 0)
        return true;
    int32_t count = 0;
    const uint8_t* records = GetImportRecords(slot, &count);
    if (records == nullptr)
        return false;
    // Each site as [begin, end) of the MAIN block. A site outside the block, misaligned for what
    // it receives, or sharing a byte with another is refused: two sites over one handle would
    // tear it. A refused site inside the block is cleared, so it holds 0 or the null handle
    // rather than the file's bytes.
    struct Site
    {
        uint64_t begin;
        uint64_t end;
        int32_t record;
    };
    const uint64_t recordsEnd = uint64_t(entry.importOffset) + uint64_t(count) * sizeof(ResourceImportRecord);
    std::vector<Site> sites(static_cast<size_t>(count));
    // 0 means accepted, 1 refused and cleared if inside the block, 2 refused and left alone. An
    // overlap found later turns 2 into 3, which is not cleared either.
    std::vector<uint8_t> refused(static_cast<size_t>(count), 0);
    for (int32_t i = 0; i < count; ++i)
    {
        ResourceImportRecord import;
        std::memcpy(&import, records + uint64_t(i) * sizeof import, sizeof import);
        const bool handleSite = (import.site & ResourceImportRecord::HandleSite) != 0;
        const uint64_t begin = import.site & ~ResourceImportRecord::HandleSite;
        const uint64_t bytes = handleSite ? sizeof(DovResource::THandle) : sizeof(uint32_t);
        const uint64_t alignment = handleSite ? alignof(DovResource::THandle) : alignof(uint32_t);
        sites[size_t(i)] = Site{begin, begin + bytes, i};
        if ((uint64_t(entry.data[MAIN]) + begin) % alignment != 0 || begin + bytes > entry.size[MAIN])
            refused[size_t(i)] = 1;
        // A site over the records themselves would change them for the next relink: refused,
        // and left as it is.
        if (begin < recordsEnd && begin + bytes > entry.importOffset)
            refused[size_t(i)] = 2;
    }
    if (count > 1)
    {
        std::vector<Site> sorted = sites;
        std::sort(sorted.begin(), sorted.end(), [](const Site& a, const Site& b) { return a.begin < b.begin; });
        // A site can overlap one that is not its neighbour. With [0,16), [4,8) and [12,16), the
        // third starts after the second ends but still inside the first; comparing with the
        // furthest end, 16, catches it.
        size_t reach = 0; // the site reaching furthest so far
        for (size_t i = 1; i < sorted.size(); ++i)
        {
            if (sorted[i].begin < sorted[reach].end)
            {
                refused[size_t(sorted[i].record)] |= 1;
                refused[size_t(sorted[reach].record)] |= 1;
            }
            if (sorted[i].end > sorted[reach].end)
                reach = i;
        }
    }
    bool complete = true;
    for (int32_t i = 0; i < count; ++i)
    {
        const Site& site = sites[size_t(i)];
        if (refused[size_t(i)] == 0)
            continue;
        complete = false;
        if (refused[size_t(i)] == 1 && site.end <= entry.size[MAIN])
            std::memset(entry.Main() + site.begin, 0, size_t(site.end - site.begin));
    }
    // A missing import does not stop the loop, so the remaining accepted sites are still written.
    for (int32_t i = 0; i < count; ++i)
        if (refused[size_t(i)] == 0 &&
            !ResolveImport(entry, records + uint64_t(i) * sizeof(ResourceImportRecord), searchStart))
            complete = false;
    return complete;
}

bool ResourceTable::RelinkAll()
{
    bool complete = true;
    for (uint32_t i = 0; i < m_capacity; ++i)
        if (m_states[i] == ResourceStateFixedUp && !ResolveImports(i))
            complete = false;
    return complete;
}

// The handlers run in a first pass, while the table's blocks are still allocated, and Reset then
// empties heaps and map at once. Reset also marks the slots free, so a second call releases
// nothing.
void ResourceTable::Shutdown()
{
    for (uint32_t i = 0; i < m_capacity; ++i)
    {
        ResourceEntry& entry = m_entries[i];
        if (m_states[i] == ResourceStateFixedUp && entry.handler != nullptr && entry.data[MAIN] != 0)
            entry.handler->Release(entry.Main());
    }
    Reset();
}

bool ResourceTable::DependsOn(uint32_t key) const
{
    // The keys come from the descriptor, so the answer does not depend on tables being linked. The
    // count is capped at the array size, so a larger one does not read past the end.
    const uint32_t count = m_descriptor.dependencyCount < ResourceTableDescriptor::DependencyCapacity
                               ? m_descriptor.dependencyCount
                               : ResourceTableDescriptor::DependencyCapacity;
    for (uint32_t i = 0; i < count; ++i)
        if (m_descriptor.dependencies[i] == key)
            return true;
    return false;
}

// The view refers to the live arrays and not to copies. m_freeCount is not in it, so freeing a
// slot by writing its state would leave that count behind; FreeEntry keeps both in step.
ResourceTableScanView ResourceTable::GetScanView()
{
    return ResourceTableScanView{m_states, m_refCounts, &m_pendingRelease, m_releaseList, m_capacity};
}
