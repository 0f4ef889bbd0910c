/*
 * Compacts the heaps of one resource table on request, closing the gaps between blocks so that
 * free space gathers into larger runs. A defragment message drives Update, which takes each memory
 * type flagged in the message through the same path: Plan chooses new offsets, StartMoves
 * rearranges the heap's nodes and starts the copy, and FinishMoves corrects the table entries and
 * tells the handlers. The steps share m_plan and m_oldPlaces, parallel arrays indexed by move, so
 * they must run in that order and the arrays must stay untouched until FinishMoves is done with
 * them.
 */
#include <cstring>

#include "core/jobs/job_scratch_buffers.h"
#include "core/memory/memory_region.h"
#include "resource/loader/loader_units.h"
#include "resource/loader/resource_database.h"
#include "resource/loader/resource_manager.h"

namespace
{
// Job entry point: `list` is the address of the unit's MoveList. Only the record is copied here;
// its moves and bounce pointers still refer to the unit's own buffers, which must not change until
// the job has been waited for. Without a scratch buffer the stack copy serves instead, so the
// moves run either way.
void RelocatorJob(uintptr_t, uintptr_t list, uintptr_t, uintptr_t)
{
    // The body's record lives in a borrowed scratch buffer, as every job body's does.
    void* scratch = AcquireJobScratchBufferWaiting();
    DefragUnit::MoveList local;
    DefragUnit::MoveList* record = scratch != nullptr ? static_cast<DefragUnit::MoveList*>(scratch) : &local;
    std::memcpy(record, reinterpret_cast<const DefragUnit::MoveList*>(list), sizeof *record);
    DefragUnit::RunMoves(*record);
    if (scratch != nullptr)
        ReleaseJobScratchBuffer(scratch);
}
} // namespace

// Must succeed before any planning: Plan and StartMoves write to these arrays without a null
// check. BlockCapacity bounds them all, since a heap yields at most one move per exported block.
// On failure, buffers already obtained are not given back here.
bool DefragUnit::TakeBuffers(MemoryRegion& region)
{
    m_export = static_cast<ExportedBlock*>(region.Allocate(uint32_t(BlockCapacity * sizeof(ExportedBlock)), 16));
    m_plan = static_cast<PlannedMove*>(region.Allocate(uint32_t(BlockCapacity * sizeof(PlannedMove)), 16));
    m_oldPlaces = static_cast<OldPlace*>(region.Allocate(uint32_t(BlockCapacity * sizeof(OldPlace)), 16));
    m_moves = static_cast<Move*>(region.Allocate(uint32_t(BlockCapacity * sizeof(Move)), 16));
    m_bounce = static_cast<uint8_t*>(region.Allocate(BounceBytes, 128));
    return m_export != nullptr && m_plan != nullptr && m_oldPlaces != nullptr && m_moves != nullptr &&
           m_bounce != nullptr;
}

// Moves must run in list order, lowest address first. A destination may cover the old bytes of
// blocks moved earlier, but it ends at or before the moving block's old end, so it never reaches a
// block still waiting.
void DefragUnit::RunMoves(const MoveList& list)
{
    for (uint32_t i = 0; i < list.count; ++i)
    {
        const Move& move = list.moves[i];
        uint8_t* source = move.source;
        uint8_t* destination = move.destination;
        uint32_t left = move.bytes;
        const bool overlaps = destination + left - 1 > source && destination < source + left - 1;
        if (!overlaps || list.bounce == nullptr || list.bounceBytes == 0)
        {
            // memmove rather than memcpy, because overlapping ranges can get here: when the list
            // has no bounce buffer, and when the ranges share exactly one byte, which the test
            // above does not count as an overlap.
            std::memmove(destination, source, left);
            continue;
        }
        // Front to back is right only because blocks move down. With source 0x1000, destination
        // 0xF00 and a piece of 0x400, the first write ends at 0x12FF while the next read starts at
        // 0x1400, so no unread byte is overwritten.
        while (left > 0)
        {
            const uint32_t piece = left < list.bounceBytes ? left : list.bounceBytes;
            std::memcpy(list.bounce, source, piece);
            std::memcpy(destination, list.bounce, piece);
            source += piece;
            destination += piece;
            left -= piece;
        }
    }
}

// The slide: every movable used block goes down to the end of the one before it. A block that
// cannot follow (a resource still loading, an allocator handed out raw) stays and the slide goes
// on after it; a block keeps its place modulo its resource's alignment.
bool DefragUnit::Plan(ResourceTable& table, uint32_t memoryType)
{
    ResourceHeap& heap = table.GetHeap(memoryType);
    // Both counts are cleared before any early return. Update ignores the result and looks only at
    // m_moveCount, so a plan that gives up must leave it at 0.
    m_exportCount = 0;
    m_moveCount = 0;
    if (!heap.IsInitialised())
        return true;
    // The slide below depends on this chain running in address order.
    for (uint16_t i = heap.GetFirst(); i != ResourceHeap::NoNode; i = heap.GetNode(i).next)
    {
        // More blocks than the arrays hold: no compaction (the allocation then fails).
        if (m_exportCount >= BlockCapacity)
        {
            m_exportCount = 0;
            return false;
        }
        const ResourceHeap::Node& node = heap.GetNode(i);
        m_export[m_exportCount++] =
            ExportedBlock{node.address - heap.GetBase(), node.Size(), uint16_t(node.IsUsed() ? 1 : 0), i, node.owner};
    }
    // Used blocks before the first free one have nowhere to go. A heap with no free block at all
    // needs no moves.
    uint32_t first = 0;
    while (first < m_exportCount && m_export[first].used != 0)
        ++first;
    if (first >= m_exportCount)
        return true;
    uint32_t offset = m_export[first].offset;
    for (uint32_t b = first + 1; b < m_exportCount; ++b)
    {
        const ExportedBlock& block = m_export[b];
        if (block.used == 0)
            continue;
        // The capacity test comes first because the owner of a raw block need not be a valid index
        // into the table.
        const bool movable = block.owner < table.GetCapacity() && table.GetState(block.owner) == ResourceStateFixedUp &&
                             table.GetEntry(block.owner).handler != nullptr &&
                             table.GetEntry(block.owner).handler->GetTypeId() != ResourceManager::MemoryResourceTypeId;
        if (!movable)
        {
            // The gap before a fixed block remains. If the slide has reached 0x100 and a fixed
            // block of 0x80 bytes sits at 0x200, it resumes at 0x280.
            offset = block.offset + block.size;
            continue;
        }
        const uint32_t alignment = table.GetEntry(block.owner).align[memoryType];
        uint32_t target = offset;
        // Adding the remainder leaves a distance that is a multiple of the alignment. With offset
        // 0x130, block at 0x500 and alignment 0x100, the remainder of 0x3D0 is 0xD0, so the target
        // is 0x200. The remainder cannot exceed the distance, so a target never lies above the
        // block's old place.
        if (alignment > heap.GetAlignment())
            target += (block.offset - offset) % alignment;
        if (target != block.offset)
        {
            m_plan[m_moveCount] = PlannedMove{block.node, 0, target};
            m_oldPlaces[m_moveCount] = OldPlace{block.offset, block.size, block.owner};
            ++m_moveCount;
        }
        offset = target + block.size;
    }
    // Each move may leave a free piece before it: the heap needs a node for each.
    if (heap.GetFreeNodeCount() < m_moveCount + 2)
        m_moveCount = 0;
    return true;
}

// Changes the heap's bookkeeping first and copies the bytes afterwards. Returns false when there
// is nothing to move, leaving m_running unset.
bool DefragUnit::StartMoves(ResourceTable& table, uint32_t memoryType)
{
    ResourceHeap& heap = table.GetHeap(memoryType);
    // Every moving block is freed before any is placed again, because a new place may overlap the
    // block's own old range or that of another moving block.
    for (uint32_t i = 0; i < m_moveCount; ++i)
        heap.Free(m_plan[i].node);
    uint16_t hint = ResourceHeap::NoNode;
    for (uint32_t i = 0; i < m_moveCount; ++i)
    {
        uint16_t node = ResourceHeap::NoNode;
        // The last argument asks for the exact planned address. Targets ascend, so the node just
        // placed is a good hint for the next.
        const uint32_t address = heap.Allocate(m_oldPlaces[i].size, m_oldPlaces[i].owner, hint, &node, false, false,
                                               heap.GetBase() + m_plan[i].newOffset);
        if (address == 0)
        {
            // Cannot happen with the room checked above; a miss with hint retries without one.
            heap.Allocate(m_oldPlaces[i].size, m_oldPlaces[i].owner, ResourceHeap::NoNode, &node, false, false,
                          heap.GetBase() + m_plan[i].newOffset);
        }
        m_plan[i].node = node;
        hint = node;
        m_moves[i] = Move{reinterpret_cast<uint8_t*>(uintptr_t(heap.GetBase() + m_oldPlaces[i].offset)),
                          reinterpret_cast<uint8_t*>(uintptr_t(heap.GetBase() + m_plan[i].newOffset)),
                          m_oldPlaces[i].size, memoryType != MAIN ? 3u : 0u};
    }
    // The job receives the address of this member, not of a local, so the record outlives this
    // call.
    m_list = MoveList{m_moves, m_moveCount, m_bounce, BounceBytes};
    if (m_moveCount == 0)
        return false;
    Ot::Jobs::JobManager* jobs = manager->GetJobs();
    if (jobs != nullptr && jobs->GetScheduler() != nullptr)
    {
        Ot::Jobs::JobDeclaration declaration(&RelocatorJob);
        declaration.SetName(RelocatorJobName);
        jobs->AddJob(m_job, declaration, 0, reinterpret_cast<uintptr_t>(&m_list), sizeof m_list, 0);
    }
    else
    {
        RunMoves(m_list);
        m_job = Ot::Jobs::JobHandle();
    }
    m_running = 1;
    return true;
}

// Runs after the copy is complete, and does no harm with zero moves. `m` is the memory type that
// was compacted.
void DefragUnit::FinishMoves(ResourceTable& table, uint32_t m)
{
    for (uint32_t i = 0; i < m_moveCount; ++i)
    {
        ResourceEntry& entry = table.GetEntry(m_oldPlaces[i].owner);
        // Blocks move down, so this unsigned difference wraps, and the addition below wraps back.
        // From 0x500 to 0x200 the delta is 0xFFFFFD00, which lowers the address by 0x300.
        const uint32_t delta = m_plan[i].newOffset - m_oldPlaces[i].offset;
        uint32_t oldBases[MemoryTypeCount];
        uint32_t newBases[MemoryTypeCount];
        for (uint32_t k = 0; k < MemoryTypeCount; ++k)
            oldBases[k] = newBases[k] = entry.data[k];
        newBases[m] = entry.data[m] + delta;
        entry.data[m] = newBases[m];
        entry.allocId[m] = m_plan[i].node;
        if (entry.handler != nullptr)
            entry.handler->RelocateWithin(oldBases, newBases, 0, entry.Main(), m, entry.size);
        // The size is no longer needed, so the field now carries the old base address to the
        // second pass.
        m_oldPlaces[i].size = oldBases[m];
        m_plan[i].spare = 1;
    }
    // A separate pass, so that each RelocatedWithin call sees every moved entry already at its new
    // address.
    for (uint32_t i = 0; i < m_moveCount; ++i)
    {
        ResourceEntry& entry = table.GetEntry(m_oldPlaces[i].owner);
        uint32_t oldBases[MemoryTypeCount];
        uint32_t newBases[MemoryTypeCount];
        for (uint32_t k = 0; k < MemoryTypeCount; ++k)
            oldBases[k] = newBases[k] = entry.data[k];
        oldBases[m] = m_oldPlaces[i].size;
        if (entry.handler != nullptr)
            entry.handler->RelocatedWithin(oldBases, newBases, entry.Main(), m, entry.size);
    }
    if (m == MAIN && m_moveCount > 0)
        table.RelinkAll();
    m_lastMoveCount = m_moveCount;
}

// Stops at the current type if it is flagged, so the caller must step past a finished type before
// calling again. The bound is tested before m_results is read.
bool DefragUnit::NextMemoryType()
{
    while (m_memoryType < MemoryTypeCount && m_results[m_memoryType] != 1)
        ++m_memoryType;
    return m_memoryType < MemoryTypeCount;
}

// A `break` goes straight on to the next state within the same update; only an empty inbox or a
// finished request returns. The message is copied out but stays at the head of the inbox until
// state 6 pops it.
void DefragUnit::Update()
{
    if (manager == nullptr || database == nullptr)
        return;
    for (;;)
    {
        switch (m_state)
        {
        case 0:
        {
            uint32_t size = 0;
            const void* head = inbox.Head(&size);
            if (head == nullptr)
                return;
            if (static_cast<const UnitMessage*>(head)->type != MessageDefragment || size < sizeof(DefragmentMessage))
            {
                inbox.Pop();
                continue;
            }
            std::memcpy(&m_message, head, sizeof m_message);
            idle = 0;
            m_memoryType = 0;
            m_state = 1;
            break;
        }
        case 1:
            SetStateText("Open Defrag Contract");
            // It works under the allocate unit's claim, whose ticket came with the message.
            m_ticket[0] = m_message.ticket[0];
            m_ticket[1] = m_message.ticket[1];
            database->defragmenting = 1;
            m_table = database->Table(m_message.tableKey);
            // Without a results array no type is flagged, so the request goes directly to
            // completion and is still answered.
            for (uint32_t k = 0; k < MemoryTypeCount; ++k)
                m_results[k] = m_message.results != nullptr ? m_message.results[k] : 0;
            m_state = m_table != nullptr ? 2 : 6;
            break;
        case 2:
            SetStateText("Find first memory type");
            m_state = NextMemoryType() ? 3 : 6;
            break;
        case 3:
            SetStateText("Start Defragging");
            manager->SetDefragmentation(int32_t(m_message.tableKey), int32_t(m_memoryType));
            Plan(*m_table, m_memoryType);
            if (m_moveCount > 0)
            {
                m_state = 4;
                break;
            }
            m_state = 5;
            break;
        case 4:
            // The copy and the fix-ups finish in this update: between them a moved resource's
            // entry still names its old place, which the next block's copy is overwriting, and
            // the game must never read the table in that state (a frame drawn then read torn
            // instance records).
            StartMoves(*m_table, m_memoryType);
            m_state = 5;
            break;
        case 5:
            SetStateText("Wait for Relocator Job");
            // Set for the inline copy as well as for the job. It stays 0 when nothing was planned,
            // and the wait is skipped.
            if (m_running != 0)
            {
                m_job.Wait();
                m_running = 0;
            }
            FinishMoves(*m_table, m_memoryType);
            ++m_memoryType;
            if (NextMemoryType())
            {
                SetStateText("Moving on to next Memory Type");
                m_state = 3;
                break;
            }
            m_state = 6;
            break;
        case 6:
        {
            SetStateText("Defrag Complete");
            manager->ClearDefragmentation();
            // Reached on every path, including a missing table, so that the defragmenting flag and
            // the manager's state are cleared and the sender gets its answer.
            if (m_message.tableKey == 0)
            {
                if (m_tableDataMoved != nullptr)
                    *m_tableDataMoved = 1;
            }
            database->defragmenting = 0;
            DefragmentFinishedMessage answer{MessageDefragmentFinished, SenderUnset};
            if (m_message.sender >= 0)
                PostReply(manager->GetUnit(uint32_t(m_message.sender)), &answer, sizeof answer);
            inbox.Pop();
            manager->busy = 0;
            idle = 1;
            m_state = 0;
            m_table = nullptr;
            SetStateText("Idle");
            return;
        }
        default:
            m_state = 0;
            return;
        }
    }
}
