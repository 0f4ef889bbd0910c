/*
 * Places the entries of one bundle in the resource tables and finds heap blocks for them, as a
 * state machine driven by Update. A request is copied from the inbox, the database is claimed, and
 * DoAllocations shares or adds entries and plans their blocks, which AllocatePlans then takes from
 * the heaps. If blocks are missing, the unit waits for pending releases, retries, asks for a
 * defragmentation once, and finally undoes everything in RollBack. On success ProcessResults
 * writes the addresses into the entries and the request's arrays. The claim is held from before
 * the first table lookup until the results are written, and then the answer is posted.
 */
#include <cstring>

#include "core/memory/memory_region.h"
#include "resource/loader/loader_units.h"
#include "resource/loader/resource_database.h"
#include "resource/loader/resource_manager.h"

namespace
{
// Works for powers of two, since it masks off the low bits: 0x1010 aligned to 64 gives 0x1040.
// Alignments of 0 and 1 leave the value alone.
uint32_t AlignUp(uint32_t value, uint32_t alignment)
{
    return alignment > 1 ? (value + alignment - 1) & ~(alignment - 1) : value;
}

// The block a planned entry needs: padded when the entry wants more alignment than the heap
// gives every block.
uint32_t PaddedSize(uint32_t size, uint32_t alignment, uint32_t heapAlignment)
{
    // The extra bytes leave room to move the start up later. With size 100, alignment 64 and a
    // heap alignment of 16 the block is 163 bytes; placed at 0x1010, the data starts at 0x1040 and
    // ends at 0x10A4, inside the block's end at 0x10B3.
    return alignment > heapAlignment ? size + alignment - 1 : size;
}
} // namespace

// Takes one plan array for each pair of request table and memory type. It has to succeed before a
// request is handled, because the planning writes into these arrays without testing them.
bool AllocateUnit::TakeBuffers(MemoryRegion& region)
{
    for (uint32_t t = 0; t < RequestTableCapacity; ++t)
        for (uint32_t m = 0; m < MemoryTypeCount; ++m)
        {
            m_plans[t][m] =
                static_cast<PlannedBlock*>(region.Allocate(uint32_t(PlanCapacity * sizeof(PlannedBlock)), 16));
            if (m_plans[t][m] == nullptr)
                return false;
        }
    return true;
}

// Maps a table slot of the request, as the bundle's entries use it, to a database table through
// the request's own list. An index past the accepted table count gives null, so callers can pass a
// slot read from the bundle unchecked.
ResourceTable* AllocateUnit::RequestTable(uint32_t index)
{
    if (index >= m_tableCount || m_message.tableList == nullptr)
        return nullptr;
    return database->Table(m_message.tableList[index]);
}

// Steps 1 to 5 of one allocation pass; false while a table has too few free slots.
bool AllocateUnit::DoAllocations()
{
    const uint32_t count = m_message.entryCount;
    // Without the bundle list nothing is shared: the test below then marks every entry as needing
    // a load, even one that is already in its table.
    const bool withList = (m_message.mode & AllocateModeNoBundleList) == 0;
    // 1. Entries already in their table are shared, not loaded again.
    for (uint32_t t = 0; t < RequestTableCapacity; ++t)
        m_newEntries[t] = 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        BundleTocEntry toc;
        std::memcpy(&toc, m_message.toc + uint64_t(i) * BundleTocEntryBytes, sizeof toc);
        ResourceTable* table = RequestTable(toc.tableSlot);
        ResourceId id;
        id.low = toc.idLow;
        id.high = toc.idHigh;
        const uint32_t slot = table != nullptr ? table->Find(id, true, ResourceTable::MaskAny) : ResourceTable::NotFound;
        if (slot != ResourceTable::NotFound && withList && table->GetState(slot) != ResourceStateReserved)
        {
            // This pass runs again on a later Update when slots are short, so the references are
            // raised only the first time round.
            if (m_refsRaised == 0)
                table->AddRef(slot);
            m_message.needsLoading[i] = 0;
        }
        else
        {
            m_message.needsLoading[i] = 1;
            // The slot comes from bundle data, so it is bounded before it indexes the counters. An
            // entry left out here is refused further down, where its table turns out to be null.
            if (toc.tableSlot < RequestTableCapacity)
                ++m_newEntries[toc.tableSlot];
        }
    }
    m_refsRaised = 1;
    // The bundle's list is itself a resource and takes one more slot, in the first table.
    if (withList)
        ++m_newEntries[0];

    // 2. Slots for every new entry, or wait for them.
    uint32_t total = 0;
    for (uint32_t t = 0; t < m_tableCount; ++t)
    {
        ResourceTable* table = RequestTable(t);
        if (table == nullptr && m_newEntries[t] != 0)
            return false;
        if (table != nullptr && m_newEntries[t] > table->GetCapacity())
            return false;
        total += m_newEntries[t];
    }
    if (total > scratchCount)
        return false;
    // All tables are tested before any slot is reserved, so a false return leaves no reservation
    // behind while the unit waits.
    for (uint32_t t = 0; t < m_tableCount; ++t)
        if (m_reserved[t] == 0 && m_newEntries[t] > 0 && RequestTable(t)->GetFreeCount() < m_newEntries[t])
            return false;
    uint32_t at = 0;
    for (uint32_t t = 0; t < m_tableCount; ++t)
    {
        // The tables share one scratch array, each with its own run of slot numbers. With 3 new
        // entries in table 0 and 2 in table 1 the runs start at 0 and 3.
        m_scratchStart[t] = at;
        ResourceTable* table = RequestTable(t);
        if (m_reserved[t] == 0)
            for (uint32_t n = 0; n < m_newEntries[t]; ++n)
                scratch[at + n] = uint16_t(table->ReserveEntry());
        m_reserved[t] = m_newEntries[t];
        at += m_newEntries[t];
    }

    // 3. and 4. Entries without blocks, and the plan of their blocks.
    m_entriesAdded = 1;
    for (uint32_t t = 0; t < RequestTableCapacity; ++t)
        for (uint32_t m = 0; m < MemoryTypeCount; ++m)
            m_planCounts[t][m] = 0;
    // Queues one block for each memory type the entry uses. The owner slot is kept because
    // ProcessResults finds the entry again through it, and NoHeapBlock marks the block as not yet
    // placed, which RollBack relies on.
    auto plan = [&](uint32_t t, ResourceTable& table, uint32_t slot, const ResourceEntry& entry) {
        const bool forward = entry.handler != nullptr && entry.handler->GetFlags() != 0;
        for (uint32_t m = 0; m < MemoryTypeCount; ++m)
        {
            if (entry.size[m] == 0)
                continue;
            PlannedBlock& b = m_plans[t][m][m_planCounts[t][m]++];
            b.size = PaddedSize(entry.size[m], entry.align[m], table.GetHeap(m).GetAlignment());
            b.alignment = entry.align[m];
            b.forward = forward ? 1 : 0;
            b.owner = uint16_t(slot);
            b.address = 0;
            b.node = NoHeapBlock;
        }
    };
    bool refused = false;
    for (uint32_t i = 0; i < count; ++i)
    {
        if (m_message.needsLoading[i] == 0)
            continue;
        BundleTocEntry toc;
        std::memcpy(&toc, m_message.toc + uint64_t(i) * BundleTocEntryBytes, sizeof toc);
        const uint32_t t = toc.tableSlot;
        ResourceTable* table = RequestTable(t);
        // The null test must come first: a slot number beyond the arrays gives a null table, and
        // the counters are then not indexed.
        if (table == nullptr || m_added[t] >= m_reserved[t])
        {
            refused = true;
            continue;
        }
        const uint32_t slot = scratch[m_scratchStart[t] + m_added[t]];
        ResourceEntryRequest request{};
        request.id.low = toc.idLow;
        request.id.high = toc.idHigh;
        for (uint32_t m = 0; m < MemoryTypeCount; ++m)
        {
            request.size[m] = BundleSizeOf(toc.memorySize[m]);
            request.align[m] = BundleAlignmentOf(toc.memorySize[m]);
        }
        request.importCount = toc.importCount;
        request.handler = database->FindHandler(toc.typeId);
        request.importOffset = toc.importOffset;
        ResourceEntry* entry = nullptr;
        // An unknown type, or an id twice in one bundle, cannot be placed.
        if (table->AddEntry(request, &entry, slot, false) != AddEntryDone)
        {
            table->ReleaseReservedEntry(slot);
            refused = true;
            // The slot has just been given back, so it is struck from the run to keep RollBack
            // from releasing it a second time. The added count still moves on, so the next entry
            // takes the next slot.
            scratch[m_scratchStart[t] + m_added[t]] = uint16_t(ResourceTable::NotFound);
            ++m_added[t];
            continue;
        }
        ++m_added[t];
        plan(t, *table, slot, *entry);
    }
    m_entryListSlot = ResourceTable::NotFound;
    // The bundle's own entries took their slots first, so what remains of the first table's run is
    // the slot counted for the list.
    if (withList && m_added[0] < m_reserved[0])
    {
        ResourceTable* table = RequestTable(0);
        const uint32_t slot = scratch[m_scratchStart[0] + m_added[0]];
        ResourceEntryRequest request{};
        request.id.low = m_message.nameId;
        request.id.high = m_message.part;
        // The list has an item for each entry of the bundle, shared ones included, so its size
        // follows the full entry count and not the number of new entries.
        request.size[MAIN] = uint32_t(sizeof(EntryListHeader) + sizeof(EntryListItem) * count);
        request.align[MAIN] = 16;
        request.align[DISPOSABLE] = request.align[DUMMY] = request.align[DUMMY_3] = 1;
        request.handler = database->FindHandler(EntryListTypeId);
        ResourceEntry* entry = nullptr;
        if (table->AddEntry(request, &entry, slot, false) == AddEntryDone)
        {
            m_entryListSlot = slot;
            plan(0, *table, slot, *entry);
        }
        else
        {
            // A list of this bundle exists already (a load of it is still going).
            table->ReleaseReservedEntry(slot);
            refused = true;
        }
        ++m_added[0];
    }

    // 5. Every plan.
    for (uint32_t t = 0; t < m_tableCount; ++t)
        m_results[t] = ResultNotYet;
    AllocatePlans(false);
    // A refusal fails the whole bundle, even where blocks were just placed. Those blocks stay
    // recorded in the plans, so RollBack can free them, and m_refused makes the result check skip
    // waiting and defragmenting. The return value is still true, because false means that slots
    // are short.
    if (refused)
    {
        m_refused = 1;
        for (uint32_t t = 0; t < m_tableCount; ++t)
            m_results[t] = ResultFailed;
    }
    return true;
}

// Places the blocks of one table and memory type in plan order, passing each placed node as the
// hint for the next allocation. A heap address of 0 means there was no room.
bool AllocateUnit::AllocatePlan(uint32_t t, uint32_t m)
{
    ResourceTable* table = RequestTable(t);
    ResourceHeap& heap = table->GetHeap(m);
    uint16_t hint = ResourceHeap::NoNode;
    PlannedBlock* blocks = m_plans[t][m];
    for (uint32_t b = 0; b < m_planCounts[t][m]; ++b)
    {
        uint16_t node = NoHeapBlock;
        const uint32_t address =
            heap.Allocate(blocks[b].size, blocks[b].owner, hint, &node, false, blocks[b].forward != 0, 0);
        if (address == 0)
        {
            // This memory type is all or nothing: what it placed goes back.
            for (uint32_t k = 0; k < b; ++k)
            {
                // Clearing the node along with the free matters: RollBack frees every block that
                // still has a node, and a retry starts from a clean plan.
                heap.Free(blocks[k].node);
                blocks[k].address = 0;
                blocks[k].node = NoHeapBlock;
            }
            return false;
        }
        blocks[b].address = address;
        blocks[b].node = node;
        hint = node;
    }
    return true;
}

// The first call tries every memory type. A retry with onlyFailed touches just the types whose
// result is 1, so blocks that were already placed keep their addresses and are not allocated
// twice.
void AllocateUnit::AllocatePlans(bool onlyFailed)
{
    for (uint32_t t = 0; t < m_tableCount; ++t)
    {
        ResourceTable* table = RequestTable(t);
        if (table == nullptr)
        {
            m_results[t] = m_newEntries[t] != 0 ? ResultFailed : ResultDone;
            continue;
        }
        if (onlyFailed && (m_results[t] == ResultDone || m_results[t] == ResultRolledBack))
            continue;
        bool ok = true;
        for (uint32_t m = 0; m < MemoryTypeCount; ++m)
        {
            if (onlyFailed && m_typeResults[t][m] == 0)
                continue;
            m_typeResults[t][m] = AllocatePlan(t, m) ? 0 : 1;
            if (m_typeResults[t][m] != 0)
                ok = false;
        }
        // One failed memory type fails the table. Its own setting then decides whether a
        // defragmentation may be asked for or the failure stands.
        m_results[t] = ok ? ResultDone : table->GetDefragOnFailure() != 0 ? ResultMayDefragment : ResultFailed;
    }
}

// Undoes the request from its own records: blocks through the plans, slots through the scratch
// runs, and references through the needsLoading flags. The counts and m_refsRaised are cleared on
// the way, so a second call would find nothing more to undo.
void AllocateUnit::RollBack()
{
    for (uint32_t t = 0; t < m_tableCount; ++t)
    {
        ResourceTable* table = RequestTable(t);
        if (table == nullptr)
            continue;
        for (uint32_t m = 0; m < MemoryTypeCount; ++m)
        {
            PlannedBlock* blocks = m_plans[t][m];
            for (uint32_t b = 0; b < m_planCounts[t][m]; ++b)
                if (blocks[b].node != NoHeapBlock)
                {
                    table->GetHeap(m).Free(blocks[b].node);
                    blocks[b].node = NoHeapBlock;
                    blocks[b].address = 0;
                }
            m_planCounts[t][m] = 0;
        }
        for (uint32_t n = 0; n < m_reserved[t]; ++n)
        {
            const uint16_t slot = scratch[m_scratchStart[t] + n];
            if (slot == uint16_t(ResourceTable::NotFound))
                continue;
            // A slot can be in two stages here. If it was only reserved it goes back as a
            // reservation, while one that AddEntry filled has to be freed as an entry.
            if (table->GetState(slot) == ResourceStateReserved)
                table->ReleaseReservedEntry(slot);
            else
                table->FreeEntry(slot);
        }
        m_reserved[t] = m_added[t] = 0;
        m_results[t] = ResultRolledBack;
    }
    // The shared entries step 1 counted up are counted down again.
    if (m_refsRaised != 0 && (m_message.mode & AllocateModeNoBundleList) == 0)
        for (uint32_t i = 0; i < m_message.entryCount; ++i)
        {
            // A zero flag marks an entry that was shared, and only those had a reference added.
            // New entries were already removed with their slots above.
            if (m_message.needsLoading[i] != 0)
                continue;
            BundleTocEntry toc;
            std::memcpy(&toc, m_message.toc + uint64_t(i) * BundleTocEntryBytes, sizeof toc);
            ResourceTable* table = RequestTable(toc.tableSlot);
            ResourceId id;
            id.low = toc.idLow;
            id.high = toc.idHigh;
            const uint32_t slot = table != nullptr ? table->Find(id, true, ResourceTable::MaskAny) : ResourceTable::NotFound;
            if (slot != ResourceTable::NotFound && table->GetRefCount(slot) > 0)
                table->SetRefCount(slot, int16_t(table->GetRefCount(slot) - 1));
        }
    m_refsRaised = 0;
}

// Runs once the blocks are placed. The plans are written into the entries first, because the
// bundle list is then filled in through its own entry, whose block address comes from that same
// loop.
void AllocateUnit::ProcessResults()
{
    for (uint32_t t = 0; t < m_tableCount; ++t)
    {
        ResourceTable* table = RequestTable(t);
        if (table == nullptr)
            continue;
        for (uint32_t m = 0; m < MemoryTypeCount; ++m)
        {
            const PlannedBlock* blocks = m_plans[t][m];
            for (uint32_t b = 0; b < m_planCounts[t][m]; ++b)
            {
                ResourceEntry& entry = table->GetEntry(blocks[b].owner);
                // The entry gets the aligned start inside the padded block, while the heap node is
                // stored beside it, since blocks are freed by node and not by address.
                entry.data[m] = AlignUp(blocks[b].address, blocks[b].alignment);
                entry.allocId[m] = blocks[b].node;
            }
        }
    }
    const bool withList = (m_message.mode & AllocateModeNoBundleList) == 0;
    ResourceTable* first = RequestTable(0);
    uint8_t* list = nullptr;
    if (withList && first != nullptr && m_entryListSlot != ResourceTable::NotFound)
    {
        list = first->GetEntry(m_entryListSlot).Main();
        const EntryListHeader header{m_message.entryCount, 0};
        std::memcpy(list, &header, sizeof header);
    }
    for (uint32_t i = 0; i < m_message.entryCount; ++i)
    {
        BundleTocEntry toc;
        std::memcpy(&toc, m_message.toc + uint64_t(i) * BundleTocEntryBytes, sizeof toc);
        ResourceTable* table = RequestTable(toc.tableSlot);
        if (list != nullptr)
        {
            // Shared entries are listed too, each with the database key of its table in place of
            // the bundle's slot number, which has meaning only within this request.
            const EntryListItem item{toc.idLow, toc.idHigh, m_message.tableList[toc.tableSlot], 0};
            std::memcpy(list + sizeof(EntryListHeader) + i * sizeof item, &item, sizeof item);
        }
        ResourceId id;
        id.low = toc.idLow;
        id.high = toc.idHigh;
        const uint32_t slot = table != nullptr ? table->Find(id, true, ResourceTable::MaskAny) : ResourceTable::NotFound;
        for (uint32_t m = 0; m < MemoryTypeCount; ++m)
            m_message.blockAddresses[i * MemoryTypeCount + m] =
                slot != ResourceTable::NotFound && m_message.needsLoading[i] != 0 ? table->GetEntry(slot).data[m] : 0;
    }
}

// The states run 0, 1, 2, 3, 4, 5, 6 and back to 0, with 7 as a detour from 3 for defragmenting. A
// break goes straight on to the next state in the same call, while a return leaves the state as it
// is, so that the next call tries it again.
void AllocateUnit::Update()
{
    if (manager == nullptr || database == nullptr)
        return;
    for (;;)
    {
        switch (m_state)
        {
        case 0:
        {
            SetStateText("Idle");
            uint32_t size = 0;
            const void* head = inbox.Head(&size);
            if (head == nullptr)
                return;
            const auto* message = static_cast<const UnitMessage*>(head);
            if (message->type != MessageAllocate || size < sizeof(AllocateMessage))
            {
                inbox.Pop();
                continue;
            }
            // The request is worked on from this copy, but the original stays at the head of the
            // inbox until the answer has been posted, so requests are handled one at a time.
            std::memcpy(&m_message, head, sizeof m_message);
            idle = 0;
            // The count is capped so that the loops over tables stay inside the fixed arrays. The
            // uncapped count is still looked at in state 2, which does not go on with a larger
            // one.
            m_tableCount = m_message.tableCount < RequestTableCapacity ? m_message.tableCount : RequestTableCapacity;
            m_released = m_waitedForRelease = m_refsRaised = m_defragged = m_entriesAdded = m_refused = 0;
            m_defragsOutstanding = 0;
            m_entryListSlot = ResourceTable::NotFound;
            for (uint32_t t = 0; t < RequestTableCapacity; ++t)
            {
                m_results[t] = ResultNotYet;
                m_reserved[t] = m_added[t] = m_newEntries[t] = 0;
                for (uint32_t m = 0; m < MemoryTypeCount; ++m)
                {
                    m_typeResults[t][m] = 0;
                    m_planCounts[t][m] = 0;
                }
            }
            m_state = 1;
            break;
        }
        case 1:
            if (!database->Claim(m_ticket))
                return;
            m_state = 2;
            break;
        case 2:
            SetStateText("Doing Allocations");
            if (m_message.entryCount > BundleEntryLimit || m_message.toc == nullptr || m_tableCount == 0 ||
                m_message.tableCount > RequestTableCapacity || RequestTable(0) == nullptr)
            {
                RollBack();
                m_state = 4;
                break;
            }
            if (!DoAllocations())
            {
                // Too few free slots (or more entries than a table can ever hold).
                bool never = scratch == nullptr;
                uint32_t total = 0;
                for (uint32_t t = 0; t < m_tableCount; ++t)
                {
                    ResourceTable* table = RequestTable(t);
                    total += m_newEntries[t];
                    if (m_newEntries[t] != 0 && (table == nullptr || m_newEntries[t] > table->GetCapacity()))
                        never = true;
                }
                if (never || total > scratchCount)
                {
                    RollBack();
                    m_state = 4;
                    break;
                }
                return;
            }
            m_state = 3;
            break;
        case 3:
        {
            SetStateText("Check Results");
            bool failed = false;
            for (uint32_t t = 0; t < m_tableCount; ++t)
            {
                if (m_results[t] == ResultDone || m_results[t] == ResultRolledBack)
                    continue;
                ResourceTable* table = RequestTable(t);
                // Checked before anything drastic is done. While releases are pending the unit
                // stays in this state across updates, and m_released ends the waiting after one
                // retry.
                if (m_refused == 0 && m_released == 0 && table != nullptr && table->GetPendingRelease() > 0)
                {
                    // Unreferenced resources are about to go: wait for the scan to free them.
                    m_waitedForRelease = 1;
                    return;
                }
                failed = true;
            }
            if (!failed)
            {
                m_state = 4;
                break;
            }
            if (m_refused != 0)
            {
                RollBack();
                m_state = 4;
                break;
            }
            // Reached once no failed table has releases pending any more. Only the failed memory
            // types are tried again, and m_released limits this to one retry.
            if (m_waitedForRelease != 0 && m_released == 0)
            {
                m_released = 1;
                AllocatePlans(true);
                break; // check again
            }
            if (m_defragged == 0)
            {
                // Set before the messages are posted, so a request gets one round of
                // defragmenting; if it fails again after that, it falls through to the roll-back.
                m_defragged = 1;
                for (uint32_t t = 0; t < m_tableCount; ++t)
                {
                    if (m_results[t] != ResultMayDefragment)
                        continue;
                    DefragmentMessage m{};
                    m.type = MessageDefragment;
                    m.sender = SenderUnset;
                    m.tableKey = m_message.tableList[t];
                    m.ticket[0] = m_ticket[0];
                    m.ticket[1] = m_ticket[1];
                    // This points into the unit's own array, one result for each memory type, with
                    // 1 for those that failed. The unit does not change it until the replies have
                    // been counted.
                    m.results = m_typeResults[t];
                    if (Post(manager->GetUnit(DefragUnitId), &m, sizeof m))
                        ++m_defragsOutstanding;
                }
                // With no table allowed to defragment, or no message posted, there is nothing to
                // wait for and control goes on to the roll-back.
                if (m_defragsOutstanding > 0)
                {
                    manager->busy = 1;
                    m_state = 7;
                    break;
                }
            }
            // Final pass over: nothing was placed for the failed tables, so nothing is read.
            RollBack();
            m_state = 4;
            break;
        }
        case 7:
        {
            SetStateText("Waiting for Defrag to Complete");
            uint32_t size = 0;
            while (const void* head = replies.Head(&size))
            {
                // Only finished replies are counted, and other messages in this queue are dropped.
                // The test against 0 keeps a surplus reply from wrapping the counter.
                if (static_cast<const UnitMessage*>(head)->type == MessageDefragmentFinished &&
                    m_defragsOutstanding > 0)
                    --m_defragsOutstanding;
                replies.Pop();
            }
            if (m_defragsOutstanding > 0)
                return;
            AllocatePlans(true);
            // The chance to defragment is used up, so a table that still lacks room now counts as
            // failed.
            for (uint32_t t = 0; t < m_tableCount; ++t)
                if (m_results[t] == ResultMayDefragment)
                    m_results[t] = ResultFailed;
            m_state = 3;
            break;
        }
        case 4:
            SetStateText("Process Results");
            // After a roll-back the slots are given up and the plans are empty, so there are no
            // addresses to write.
            if (m_results[0] != ResultRolledBack)
                ProcessResults();
            m_state = 5;
            break;
        case 5:
            SetStateText("Close Allocate Contract");
            // The claim ends only after the entries and the list are written, and before the
            // sender hears of the result.
            database->ReleaseClaim();
            m_state = 6;
            break;
        case 6:
        {
            SetStateText("Allocations Complete");
            AllocateFinishedMessage answer{};
            answer.type = MessageAllocateFinished;
            answer.sender = SenderUnset;
            answer.nameId = m_message.nameId;
            answer.part = m_message.part;
            answer.status = m_results[0] == ResultRolledBack ? AllocateStatusFailed : AllocateStatusDone;
            // A negative sender means that there is no unit to answer; the request is finished all
            // the same.
            if (m_message.sender >= 0)
                PostReply(manager->GetUnit(uint32_t(m_message.sender)), &answer, sizeof answer);
            inbox.Pop();
            idle = 1;
            m_state = 0;
            SetStateText("Idle");
            return;
        }
        default:
            m_state = 0;
            return;
        }
    }
}
