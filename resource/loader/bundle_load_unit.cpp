/*
 * Loads bundles as a state machine that Update drives, talking to the stream, allocate, read and
 * fix-up units by message. DrainRings turns inbox messages into queued requests and replies into
 * flags. The states then take one request through its record (1), stream, header and table of
 * contents (2 to 5), placement (6, 7), reading (8), fix-up (9), status and closing (10 to 12) to
 * the answer (15). A state that has to wait returns and is entered again on the next update.
 * Failures after the stream request go through state 10, so records and streams are given back.
 * While one bundle closes, the next may already be opening in the m_next fields.
 */
#include <cstdio>
#include <cstring>

#include "core/memory/memory_region.h"
#include "platform/debug_output.h"
#include "resource/loader/contract.h"
#include "resource/loader/loader_units.h"
#include "resource/loader/resource_database.h"
#include "resource/loader/resource_manager.h"

namespace
{
// Copies until a zero, fromCapacity characters or capacity - 1 characters, whichever comes first,
// so the source needs no terminator and the result has one. "abcdef" into a capacity of 4 gives
// "abc". capacity must be at least 1, because the zero is written in any case.
void CopyField(char* to, uint32_t capacity, const char* from, uint32_t fromCapacity)
{
    uint32_t i = 0;
    for (; i + 1 < capacity && i < fromCapacity && from[i] != 0; ++i)
        to[i] = from[i];
    to[i] = 0;
}

// No constructor runs on the elements, so T has to be a type that plain assignment or memset can
// fill. The byte count is cut to 32 bits; the block addresses, for instance, take 3000 * 4 * 4 =
// 48000 bytes.
template <class T> T* Take(MemoryRegion& region, uint32_t count)
{
    return static_cast<T*>(region.Allocate(uint32_t(count * sizeof(T)), 16));
}
} // namespace

// Appends at the end, so the array order is the order of arrival, which Best relies on for ties. A
// queue whose arrays could not be taken has capacity 0 and refuses here before either pointer is
// used.
bool BundleLoadUnit::Queue::Push(const BundleLoadRequest& request, int32_t priority)
{
    if (count >= capacity)
        return false;
    requests[count] = request;
    priorities[count] = priority;
    ++count;
    return true;
}

// Gives the index of the highest priority, or -1 when the queue is empty. The strict comparison
// leaves ties with the earlier request: priorities 0, 3, 3 give index 1. The index holds only
// until the next Remove.
int32_t BundleLoadUnit::Queue::Best() const
{
    int32_t best = -1;
    for (uint32_t i = 0; i < count; ++i)
        if (best < 0 || priorities[i] > priorities[best])
            best = int32_t(i);
    return best;
}

// Closes the gap by shifting both arrays in step instead of moving the last request into it, which
// keeps the order of arrival. index must be below count; on an empty queue the unsigned count
// would wrap around.
void BundleLoadUnit::Queue::Remove(uint32_t index)
{
    for (uint32_t i = index; i + 1 < count; ++i)
    {
        requests[i] = requests[i + 1];
        priorities[i] = priorities[i + 1];
    }
    --count;
}

// Takes every buffer before it judges the result, so one failed allocation does not leave the
// later pointers unset. True means that all of them are there.
bool BundleLoadUnit::TakeBuffers(MemoryRegion& region)
{
    m_headerBuffer = Take<uint8_t>(region, BundleHeaderBufferBytes);
    m_needsLoading = Take<uint8_t>(region, BundleEntryLimit);
    m_blockAddresses = Take<uint32_t>(region, BundleEntryLimit * MemoryTypeCount);
    m_records = Take<BundleReadRecord>(region, ReadRecordCapacity);
    m_normal.requests = Take<BundleLoadRequest>(region, NormalQueueCapacity);
    m_normal.priorities = Take<int32_t>(region, NormalQueueCapacity);
    m_header.requests = Take<BundleLoadRequest>(region, HeaderQueueCapacity);
    m_header.priorities = Take<int32_t>(region, HeaderQueueCapacity);
    // A queue needs both arrays; with only one of them its capacity becomes 0 and Push turns
    // requests away.
    m_normal.capacity =
        m_normal.requests != nullptr && m_normal.priorities != nullptr ? NormalQueueCapacity : 0;
    m_header.capacity =
        m_header.requests != nullptr && m_header.priorities != nullptr ? HeaderQueueCapacity : 0;
    m_normal.count = m_header.count = 0;
    return m_headerBuffer != nullptr && m_needsLoading != nullptr && m_blockAddresses != nullptr &&
           m_records != nullptr && m_normal.capacity != 0 && m_header.capacity != 0;
}

// Drops the queued, current and prepared requests without answering them. The buffers and queue
// capacities from TakeBuffers stay, so the unit can take new requests at once.
void BundleLoadUnit::Reset()
{
    LoaderUnit::Reset();
    m_normal.count = m_header.count = 0;
    m_state = 0;
    m_nextPrepared = 0;
    ClearProgress();
}

// Clears what belongs to a single load. It leaves m_state, m_request, the table and name fields
// and the m_next fields alone, so callers can set those before or after it, but anything cleared
// here must be set after the call.
void BundleLoadUnit::ClearProgress()
{
    m_streamReady = m_readDone = m_closeDone = m_allocDone = m_allocFailed = m_fixUpsDone = 0;
    m_loadFailed = 0;
    m_failReason = nullptr;
    m_fixUpsOutstanding = 0;
    m_closesExpected = m_closesSeen = 0;
    m_bytesRead = 0;
    m_stream = nullptr;
    // ~0u stands for no slot, yet the closing does not look at it: m_streamReady and
    // m_headerPassKept decide what CloseStreams closes.
    m_slot = ~0u;
    m_headerStream = nullptr;
    m_headerSlot = ~0u;
    m_headerPassKept = 0;
    m_headerResourceCount = 0;
    m_recordCount = 0;
}

// Runs once at the start of each update, so a flag set by a reply does not change while the states
// run. Messages are copied out of the ring before Pop, since head points into it.
void BundleLoadUnit::DrainRings()
{
    uint32_t size = 0;
    while (const void* head = inbox.Head(&size))
    {
        const auto* message = static_cast<const UnitMessage*>(head);
        BundleLoadRequest request{};
        bool known = true;
        // A message shorter than its struct counts as unknown, so the copy below stays inside the
        // bytes that arrived.
        if (message->type == MessageLoadBundle && size >= sizeof(BundleLoadMessage))
        {
            BundleLoadMessage m;
            std::memcpy(&m, head, sizeof m);
            request.type = m.type;
            request.sender = m.sender;
            // The copy ends in a zero even when the sender filled the whole field, so the
            // request's name can be used as a plain string from here on.
            CopyField(request.name, BundleNameField, m.name, BundleNameField);
            request.tableList = m.tableList;
            request.tableCount = m.tableCount;
            request.flags = m.flags;
            request.contract = m.contract;
            request.entryIndex = m.entryIndex;
            request.data = m.data;
            request.dataSize = m.dataSize;
        }
        else if (message->type == MessageLoadBundleWithHeader && size >= sizeof(BundleLoadWithHeaderMessage))
        {
            BundleLoadWithHeaderMessage m;
            std::memcpy(&m, head, sizeof m);
            request.type = m.type;
            request.sender = m.sender;
            CopyField(request.name, BundleNameField, m.name, BundleNameField);
            CopyField(request.headerName, HeaderNameField, m.headerName, HeaderNameField);
            request.headerWords[0] = m.headerWords[0];
            request.headerWords[1] = m.headerWords[1];
            request.tableList = m.tableList;
            request.tableCount = m.tableCount;
            request.flags = m.flags;
            request.contract = m.contract;
            request.entryIndex = m.entryIndex;
        }
        else
        {
            // An unknown message is still popped below; left at the head, it would block the
            // requests behind it.
            known = false;
        }
        if (known)
        {
            Queue& queue = request.type == MessageLoadBundleWithHeader ? m_header : m_normal;
            // A priority is a head start counted in updates: an ordinary request starts at 0 and
            // gains 1 per update, so it draws level with an urgent one that was queued
            // HighPriority updates later, and the tie then goes to the earlier one.
            const int32_t priority = (request.flags & LoadFlagHighPriority) != 0 ? HighPriority : 0;
            // A full queue leaves the request waiting in the inbox until there is room.
            if (!queue.Push(request, priority))
                break;
        }
        inbox.Pop();
    }

    while (const void* head = replies.Head(&size))
    {
        const auto* message = static_cast<const UnitMessage*>(head);
        switch (message->type)
        {
        case MessageStreamOpened:
            if (size >= sizeof(StreamOpenedMessage))
            {
                StreamOpenedMessage m;
                std::memcpy(&m, head, sizeof m);
                // Both the current and the prepared request get their stream through this message.
                // A request is prepared in state 11, when the current one no longer waits for a
                // stream, so a reply that comes while the prepared one waits belongs to it.
                if (m_nextPrepared != 0 && m_nextState == 2 && m_nextStreamReady == 0)
                {
                    m_nextStream = m.stream;
                    m_nextSlot = m.slot;
                    m_nextStreamReady = 1;
                    // Only noted here: calling Fail now would put the failure on the bundle that
                    // is still closing. Update passes it on when the prepared request becomes the
                    // current one.
                    m_nextOpenFailed = m.stream == nullptr ? 1 : 0;
                }
                else
                {
                    m_stream = m.stream;
                    m_slot = m.slot;
                    m_streamReady = 1;
                    if (m.stream == nullptr)
                        Fail("the file cannot be opened");
                }
            }
            break;
        case MessageStreamClosed:
            ++m_closesSeen;
            // A load with a header bundle closes two streams. With 2 expected, the first reply
            // brings the count to 1 and state 12 goes on waiting.
            if (m_closesSeen >= m_closesExpected)
                m_closeDone = 1;
            break;
        case MessageAllocateFinished:
            if (size >= sizeof(AllocateFinishedMessage))
            {
                AllocateFinishedMessage m;
                std::memcpy(&m, head, sizeof m);
                m_allocDone = 1;
                // Kept as a flag of its own, so that state 6 can look up the reason in the table
                // of contents.
                if (m.status == AllocateStatusFailed)
                    m_allocFailed = 1;
            }
            break;
        case MessageReadFinished:
            if (size >= sizeof(ReadFinishedMessage))
            {
                ReadFinishedMessage m;
                std::memcpy(&m, head, sizeof m);
                m_readDone = 1;
                // The statuses with a text of their own are tested first; whatever else differs
                // from LoadStatusDone ends in the last branch as a general failure.
                if (m.status == FixUpStatusImportMissing)
                    FailFor(m.refused, true, "an import names a resource that is not loaded");
                else if (m.status == ReadStatusInflateFailed)
                    Fail("a compressed block does not inflate");
                else if (m.status == ReadStatusFileEnded)
                    Fail("the file ends before its last data block");
                else if (m.status != LoadStatusDone)
                    FailFor(m.refused, false, "a data block could not be read, or a resource failed its fix-up");
            }
            break;
        case MessageFixUpFinished:
            if (size >= sizeof(FixUpFinishedMessage))
            {
                FixUpFinishedMessage m;
                std::memcpy(&m, head, sizeof m);
                if (m.status == FixUpStatusImportMissing)
                    FailFor(m.refused, true, "an import names a resource that is not loaded");
                else if (m.status != LoadStatusDone)
                    FailFor(m.refused, false, "a resource failed its fix-up");
            }
            // State 8 posts two fix-ups and sets the count to 2. It goes down for a failed fix-up
            // as well, so state 9 ends after both replies whatever their status.
            if (--m_fixUpsOutstanding <= 0)
                m_fixUpsDone = 1;
            break;
        case MessageLoadExtra:
            if (size >= sizeof(LoadExtraMessage))
            {
                LoadExtraMessage m;
                std::memcpy(&m, head, sizeof m);
                m_extraWord = m.word;
                m_extra = 1;
            }
            break;
        default:
            break;
        }
        replies.Pop();
    }

    // Every waiting request ages, so a low one is served in the end.
    for (uint32_t i = 0; i < m_normal.count; ++i)
        ++m_normal.priorities[i];
    // Priorities are compared within one queue only: state 0 turns to m_normal when m_header is
    // empty, however old the normal requests are.
    for (uint32_t i = 0; i < m_header.count; ++i)
        ++m_header.priorities[i];
}

// Posts one of three messages: a pair of streams, a stream over bytes in memory, or a file by
// name. The result comes back as MessageStreamOpened, which DrainRings turns into m_streamReady or
// m_nextStreamReady.
void BundleLoadUnit::RequestStream(const BundleLoadRequest& request, bool pair)
{
    if (pair)
    {
        OpenStreamPairMessage m{};
        m.type = MessageOpenStreamPair;
        m.sender = SenderUnset;
        m.withoutDiskCache = (request.flags & LoadFlagWithoutDiskCache) != 0 ? 1 : 0;
        m.hasHeader = (request.flags & LoadFlagHeaderBundle) != 0 ? 1 : 0;
        m.headerWords[0] = request.headerWords[0];
        m.headerWords[1] = request.headerWords[1];
        CopyField(m.name, BundleNameField, request.name, BundleNameField);
        CopyField(m.headerName, HeaderNameField, request.headerName, HeaderNameField);
        Post(manager->GetUnit(StreamUnitId), &m, sizeof m);
        return;
    }
    // DrainRings fills data only for MessageLoadBundle. The second pass of a load with a header
    // therefore gets past this test and opens the bundle by its name.
    if (request.data != nullptr)
    {
        OpenMemoryStreamMessage m{};
        m.type = MessageOpenMemoryStream;
        m.sender = SenderUnset;
        m.data = request.data;
        m.size = request.dataSize;
        Post(manager->GetUnit(StreamUnitId), &m, sizeof m);
        return;
    }
    OpenStreamMessage m{};
    m.type = MessageOpenStream;
    m.sender = SenderUnset;
    m.withoutDiskCache = (request.flags & LoadFlagWithoutDiskCache) != 0 ? 1 : 0;
    CopyField(m.name, StreamNameField, request.name, BundleNameField);
    Post(manager->GetUnit(StreamUnitId), &m, sizeof m);
}

// False means only that the bundle records could not be claimed; nothing has changed then and the
// caller tries again. True covers failure too: the outcome is the next state, 2 when a stream was
// requested and 15 when the request can be answered right away.
bool BundleLoadUnit::StartRequest(const BundleLoadRequest& request, bool fromHeaderQueue, bool prepared)
{
    // Held from the search to the creation, so that both work on the same set of records. The
    // branches below set nextState instead of returning, because each has to reach
    // ReleaseBundleRecords.
    if (!manager->ClaimBundleRecords())
        return false;
    const uint32_t nameId = ResourceId::FromName(request.name).low;
    // The order of the tests matters: the first table is looked up only when the list exists and
    // has an entry. That first table is the one the bundle's record belongs to.
    const bool hasTable = request.tableList != nullptr && request.tableCount > 0 &&
                          request.tableCount <= AllocateUnit::RequestTableCapacity &&
                          database->Table(request.tableList[0]) != nullptr;
    const uint32_t table = hasTable ? request.tableList[0] : ~0u;
    const bool hasHeader = !prepared && request.type == MessageLoadBundleWithHeader &&
                           (request.flags & LoadFlagHeaderBundle) != 0;
    uint32_t nextState = 2;
    bool failed = false;
    if (!hasTable)
    {
        // Nowhere to put it: answered as failed without a record.
        failed = true;
        nextState = 15;
    }
    else if (BundleRecord* record =
                 manager->FindBundleRecord(int32_t(table), nameId, BundleRecord::BundlePart))
    {
        SetStateText("Found already loaded Bundle");
        // Another load of the same name into the same table only adds a reference. No stream was
        // opened, so state 15 answers directly, and state 10 does not touch the record.
        ++record->refCount;
        nextState = 15;
    }
    else
    {
        BundleRecord* created =
            manager->CreateBundleRecord(request.name, nameId, BundleRecord::BundlePart, int32_t(table));
        BundleRecord* header =
            created != nullptr && hasHeader
                ? manager->CreateBundleRecord(request.name, nameId, BundleRecord::HeaderPart, int32_t(table))
                : nullptr;
        // A load with a header needs two records, one per part, and gets both or none: if the
        // second cannot be made, the first is cleared again.
        if (created == nullptr || (hasHeader && header == nullptr))
        {
            // No free record: the loader cannot track it.
            if (created != nullptr)
                manager->ClearBundleRecord(*created);
            failed = true;
            nextState = 15;
        }
    }
    manager->ReleaseBundleRecords();
    // Posted only after the records are released, and only for a new bundle; one that is already
    // loaded or has failed needs no stream.
    if (nextState == 2)
        RequestStream(request, fromHeaderQueue);

    if (prepared)
    {
        // The current request still needs m_request, m_table and m_state for its closing and its
        // answer, so the outcome waits in the m_next fields until Update takes it over.
        m_next = request;
        m_nextTable = table;
        m_nextNameId = nameId;
        m_nextPart = BundleRecord::BundlePart;
        m_nextState = nextState;
        m_nextPrepared = 1;
        m_nextStreamReady = 0;
        m_nextOpenFailed = failed ? 1 : 0;
        m_nextStream = nullptr;
        return true;
    }
    m_table = table;
    m_nameId = nameId;
    m_hasHeader = hasHeader ? 1 : 0;
    m_part = hasHeader ? BundleRecord::HeaderPart : BundleRecord::BundlePart;
    if (failed)
        Fail("the file cannot be opened");
    m_state = nextState;
    return true;
}

// wanted counts from the start of the file, not from the last call. With 44 bytes read, a call for
// 4096 reads up to 4052 more behind them. Progress stays in m_bytesRead across updates. False can
// mean not yet, or that no more will come; the caller asks the stream's Exhausted to tell which.
bool BundleLoadUnit::ReadHeaderBytes(uint32_t wanted)
{
    if (m_stream == nullptr || wanted > BundleHeaderBufferBytes)
        return false;
    while (m_bytesRead < wanted)
    {
        const uint32_t n = m_stream->Read(wanted - m_bytesRead, m_headerBuffer + m_bytesRead);
        if (n == 0)
            break;
        m_bytesRead += n;
    }
    return m_bytesRead >= wanted;
}

// Leaves by m_state: 6 when the allocation was posted, 10 when the layout is refused, and still 5
// when the post did not go through, in which case the whole step runs again on the next update.
void BundleLoadUnit::ProcessToc()
{
    // State 4 has read all bytes before the MAIN block by now. The later steps read entries and
    // add offsets without testing them again, so this check has to come before them.
    if (!CheckBundleLayout(m_bundleHeader, m_headerBuffer, m_bytesRead, m_request.tableCount))
    {
        Fail("its table of contents does not hold together");
        m_state = 10;
        return;
    }
    AllocateMessage m{};
    m.type = MessageAllocate;
    m.sender = SenderUnset;
    m.tableList = m_request.tableList;
    m.tableCount = m_request.tableCount;
    m.nameId = m_nameId;
    m.part = m_part;
    // The message carries pointers into this unit's buffers, not copies. The header buffer and the
    // two arrays must stay as they are until MessageAllocateFinished arrives, which waiting in
    // state 6 ensures.
    m.toc = m_headerBuffer + m_bundleHeader.tocOffset;
    m.entryCount = m_bundleHeader.resourceCount;
    m.needsLoading = m_needsLoading;
    m.blockAddresses = m_blockAddresses;
    m.mode = uint8_t(((m_request.flags & LoadFlagAllOrNothing) != 0 ? AllocateModeAllOrNothing : 0) |
                     (m_fromHeaderQueue != 0 ? AllocateModeHeaderQueue : 0));
    // Zero means not to be loaded in one array and not placed in the other. Both must be cleared
    // before the post, or results of an earlier bundle would reach ProcessAllocations.
    std::memset(m_needsLoading, 0, BundleEntryLimit);
    std::memset(m_blockAddresses, 0, BundleEntryLimit * MemoryTypeCount * sizeof(uint32_t));
    m_allocDone = m_allocFailed = 0;
    if (!Post(manager->GetUnit(AllocateUnitId), &m, sizeof m))
        return; // the allocate unit's inbox is full: offer it again next update
    m_state = 6;
}

// Builds the list by memory type and then by entry, the order CheckBundleLayout tested, so the
// read unit can go through the file front to back. The list starts anew on each call, so a refused
// post can be repeated. A bundle at the limit can give 3000 * 4 = 12000 records;
// ReadRecordCapacity must not be less.
void BundleLoadUnit::ProcessAllocations()
{
    m_recordCount = 0;
    const uint32_t count = m_bundleHeader.resourceCount;
    for (uint32_t t = 0; t < MemoryTypeCount; ++t)
    {
        for (uint32_t i = 0; i < count; ++i)
        {
            const BundleTocEntry entry = GetBundleTocEntry(m_headerBuffer, m_bundleHeader, i);
            const uint32_t memory = BundleSizeOf(entry.memorySize[t]);
            if (m_needsLoading[i] == 0 || memory == 0)
                continue;
            BundleReadRecord& r = m_records[m_recordCount++];
            r.entry = i;
            // Each entry has one address per memory type, side by side: entry 2 with type 1 is
            // found at 2 * 4 + 1 = 9.
            r.target = m_blockAddresses[i * MemoryTypeCount + t];
            r.memorySize = memory;
            // The sum fits 32 bits: for a block with a size in memory, CheckBundleLayout refuses
            // an end above 0xFFFFFFFF.
            r.fileOffset = m_bundleHeader.blockOffset[t] + entry.dataOffset[t];
            r.storedSize = BundleSizeOf(entry.storedSize[t]);
            r.kind = t == MAIN ? ReadRecordMain : ReadRecordOther;
            r.tableSlot = entry.tableSlot;
            r.spare[0] = r.spare[1] = 0;
            if (r.target == 0)
            {
                // A block the allocation did not place: nothing may be read into it.
                Fail("a resource got no memory");
                m_state = 10;
                return;
            }
        }
    }
    ReadBundleMessage m{};
    m.type = MessageReadBundle;
    m.sender = SenderUnset;
    m.tableList = m_request.tableList;
    m.tableCount = m_request.tableCount;
    m.nameId = m_nameId;
    m.part = m_part;
    m.stream = m_stream;
    m.recordCount = m_recordCount;
    m.records = m_records;
    const uint32_t flags = m_bundleHeader.flags;
    // The fix-up flag changes its sense here: set in the bundle it means wait, set in the mode it
    // means fix up while reading. Flags 0x11 give a compressed read without that bit, flags 0 a
    // plain read with it. With a header bundle, ReadModeLoaderFixesUp is added, as state 8 posts
    // the fix-ups itself once both parts are read.
    m.mode = uint8_t(((flags & BundleFlagCompressed) == 0 ? ReadModePlain : ReadModeCompressed) |
                     ((flags & BundleFlagFixUpAtEnd) == 0 ? ReadModeFixUpWhileReading : 0) |
                     (m_hasHeader != 0 ? ReadModeLoaderFixesUp : 0) |
                     (m_fromHeaderQueue != 0 ? ReadModeHeaderQueue : 0));
    m_readDone = 0;
    if (!Post(manager->GetUnit(BundleReadUnitId), &m, sizeof m))
        return;
    m_state = 8;
}

// Must run while the bundle records are claimed, which state 10 sees to. A load with a header has
// two records under one name, and a failure in either pass gives back both.
void BundleLoadUnit::UpdateBundleStatus()
{
    ResourceTable* table = database->Table(m_table);
    const uint32_t parts[2] = {BundleRecord::BundlePart, BundleRecord::HeaderPart};
    for (uint32_t p = 0; p < (m_hasHeader != 0 ? 2u : 1u); ++p)
    {
        BundleRecord* record = manager->FindBundleRecord(int32_t(m_table), m_nameId, parts[p]);
        if (record == nullptr)
            continue;
        record->state = 2;
        if (!HasFailed())
            continue;
        // A failed load gives back what it holds: its resources, its list and its record.
        if (table != nullptr)
            ReleaseBundleEntries(*database, *table, m_nameId, parts[p]);
        // The last reference clears the record, so that a later request for this name starts a new
        // load instead of finding the failed one.
        if (record->refCount <= 1)
            manager->ClearBundleRecord(*record);
        else
            --record->refCount;
    }
}

// The counters are reset before the posts, and only a close that was really posted is counted, so
// state 12 does not wait for a reply that cannot come. m_streamReady decides, not m_stream, so the
// slot of an open that brought no stream is closed too.
void BundleLoadUnit::CloseStreams()
{
    m_closesExpected = 0;
    m_closesSeen = 0;
    m_closeDone = 0;
    CloseStreamMessage m{};
    m.type = MessageCloseStream;
    m.sender = SenderUnset;
    if (m_headerPassKept != 0)
    {
        m.slot = m_headerSlot;
        if (Post(manager->GetUnit(StreamUnitId), &m, sizeof m))
            ++m_closesExpected;
    }
    if (m_streamReady != 0)
    {
        m.slot = m_slot;
        if (Post(manager->GetUnit(StreamUnitId), &m, sizeof m))
            ++m_closesExpected;
    }
    // Without a close there is no reply to raise the flag, and state 12 would wait for good.
    if (m_closesExpected == 0)
        m_closeDone = 1;
}

// The result is a literal or points to m_reasonText. m_failReason keeps the pointer and not a
// copy, so that buffer must not be written again before the failure is reported.
const char* BundleLoadUnit::AllocationFailureReason()
{
    // Of the two ways a placement fails, the one the table of contents shows is named.
    for (uint32_t i = 0; i < m_bundleHeader.resourceCount; ++i)
    {
        const BundleTocEntry entry = GetBundleTocEntry(m_headerBuffer, m_bundleHeader, i);
        if (database->FindHandler(entry.typeId) == nullptr)
        {
            std::snprintf(m_reasonText, sizeof m_reasonText, "resource type 0x%X has no handler",
                          entry.typeId);
            return m_reasonText;
        }
    }
    return "its resources do not fit the memory of their tables";
}

// The first reason wins. If one is already set, m_failReason may point to m_reasonText, so the
// text must not be formatted over it; Fail gets the plain reason instead, as it does when no
// resource was named.
void BundleLoadUnit::FailFor(const RefusedResource& refused, bool importMissing, const char* reason)
{
    if (refused.set == 0 || m_failReason != nullptr)
    {
        Fail(reason);
        return;
    }
    // The resource is named with its type, so the line says which record of the bundle failed.
    const ResourceType* handler = database->FindHandler(refused.typeId);
    // The high half goes on top: idHigh 1 and idLow 2 print as 0x0000000100000002.
    const unsigned long long id = (uint64_t(refused.idHigh) << 32) | refused.idLow;
    std::snprintf(m_reasonText, sizeof m_reasonText, "resource 0x%016llX (%.48s, type 0x%X) %s", id,
                  handler != nullptr ? handler->GetName() : "no handler", refused.typeId,
                  importMissing ? "imports a resource that is not loaded" : "is refused by its fix-up");
    Fail(m_reasonText);
}

// Prints a failure once per name and reason, so a bundle that is requested again and again does
// not flood the output; a new reason for the same name is printed. Reasons are compared as text,
// since formatted ones share the buffer m_reasonText.
void BundleLoadUnit::ReportFailure()
{
    const char* reason = m_failReason != nullptr ? m_failReason : "the load failed";
    for (const ReportedFailure& r : m_reported)
        if (std::strcmp(r.reason, reason) == 0 && std::strncmp(r.name, m_request.name, BundleNameField) == 0)
            return;
    char line[BundleNameField + sizeof m_reasonText + 64];
    std::snprintf(line, sizeof line, "ResourceManager: bundle \"%.*s\" not loaded: %s\n",
                  int(BundleNameField), m_request.name, reason);
    platform::DebugOutput(line);
    // The list is a ring: once it is full, the oldest report is overwritten, and that failure
    // would be printed again.
    ReportedFailure& slot = m_reported[m_nextReported];
    m_nextReported = (m_nextReported + 1) % ReportedFailureCapacity;
    CopyField(slot.name, sizeof slot.name, m_request.name, BundleNameField);
    std::snprintf(slot.reason, sizeof slot.reason, "%s", reason);
}

// A bundle that has loaded starts afresh: should it fail later for the same reason, that is
// printed again.
void BundleLoadUnit::ForgetFailure()
{
    for (ReportedFailure& r : m_reported)
        if (std::strncmp(r.name, m_request.name, BundleNameField) == 0)
            r = ReportedFailure{};
}

// Reads status and reason before ClearProgress wipes them. m_state goes back to 0 whether the load
// worked or not.
void BundleLoadUnit::Answer()
{
    BundleFinishedMessage answer{};
    answer.type = MessageLoadFinished;
    answer.sender = SenderUnset;
    CopyField(answer.name, BundleNameField, m_request.name, BundleNameField);
    answer.status = HasFailed() ? LoadStatusFailed : LoadStatusDone;
    if (HasFailed())
        ReportFailure();
    else
        ForgetFailure();
    LoaderUnit::Answer(m_request.contract, m_request.sender, m_request.entryIndex, &answer, sizeof answer);
    m_table = ~0u;
    m_nameId = 0;
    m_part = 0;
    m_state = 0;
    ClearProgress();
    if (m_nextPrepared != 0)
        return; // busy still: the prepared request starts on the next update
    idle = 1;
    SetStateText("Idle");
}

// One call runs through as many states as it can and ends when a state has to wait or a request
// was answered, so each update gives at most one answer.
void BundleLoadUnit::Update()
{
    if (manager == nullptr || database == nullptr)
        return;
    DrainRings();
    if (m_state == 0 && m_nextPrepared != 0)
    {
        m_request = m_next;
        m_table = m_nextTable;
        m_nameId = m_nextNameId;
        m_part = m_nextPart;
        m_fromHeaderQueue = 0;
        m_hasHeader = 0;
        // Has to come before the stream fields are taken over, or it would wipe the stream that
        // was opened ahead.
        ClearProgress();
        m_streamReady = m_nextStreamReady;
        m_stream = m_nextStream;
        m_slot = m_nextSlot;
        if (m_nextOpenFailed != 0)
            Fail("the file cannot be opened");
        m_state = m_nextState;
        m_nextPrepared = 0;
        idle = 0;
    }

    for (;;)
    {
        switch (m_state)
        {
        case 0:
        {
            Queue* queue = &m_header;
            int32_t best = m_header.Best();
            if (best < 0)
            {
                queue = &m_normal;
                best = m_normal.Best();
            }
            if (best < 0)
                return;
            // Copied out before Remove, which moves the later requests into this place.
            m_request = queue->requests[best];
            queue->Remove(uint32_t(best));
            m_fromHeaderQueue = queue == &m_header ? 1 : 0;
            ClearProgress();
            idle = 0;
            m_state = 1;
            break;
        }
        case 1:
            SetStateText("Open List Contract and Request Stream");
            // On success StartRequest has set m_state to 2 or 15; on false the state stays 1 and
            // the claim is tried again on the next update.
            if (!StartRequest(m_request, m_fromHeaderQueue != 0, false))
                return;
            break;
        case 2:
            SetStateText("Waiting for Stream");
            if (m_streamReady == 0)
                return;
            // A failed open goes to state 10 and not straight to the answer, because the record
            // made in state 1 has to be given back.
            m_state = HasFailed() ? 10 : 3;
            break;
        case 3:
            SetStateText("Waiting for Stream Header");
            if (!ReadHeaderBytes(BundleHeaderBytes))
            {
                // A stream that ended (or never opened) before its header is a failed load.
                if (m_stream == nullptr || m_stream->Exhausted())
                {
                    Fail("the file ends before its header");
                    m_state = 10;
                    break;
                }
                return;
            }
            // At least BundleHeaderBytes are in the buffer here, so the parse cannot come up
            // short.
            ParseBundleHeader(m_headerBuffer, m_bytesRead, m_bundleHeader);
            // State 4 reads as many bytes as the MAIN offset says into the header buffer, so the
            // offset must lie between the 44 bytes of the header and the buffer's 0x40000. The
            // entry count is bounded by the per-entry arrays.
            if (m_bundleHeader.blockOffset[MAIN] > BundleHeaderBufferBytes ||
                m_bundleHeader.blockOffset[MAIN] < BundleHeaderBytes ||
                m_bundleHeader.resourceCount > BundleEntryLimit)
            {
                Fail("its header is not a bundle's");
                m_state = 10;
                break;
            }
            m_state = 4;
            break;
        case 4:
            SetStateText("Waiting for TOC to Stream");
            if (!ReadHeaderBytes(m_bundleHeader.blockOffset[MAIN]))
            {
                if (m_stream->Exhausted())
                {
                    Fail("the file ends inside its table of contents");
                    m_state = 10;
                    break;
                }
                return;
            }
            m_state = 5;
            break;
        case 5:
            SetStateText("Process TOC");
            ProcessToc();
            if (m_state == 5)
                return;
            break;
        case 6:
            SetStateText("Waiting for Allocates to Complete");
            if (m_allocDone == 0)
                return;
            // A reason set earlier is kept, as it is closer to the cause.
            if (m_allocFailed != 0 && m_failReason == nullptr)
                m_failReason = AllocationFailureReason();
            m_state = m_allocFailed != 0 ? 10 : 7;
            break;
        case 7:
            SetStateText("Process Allocations");
            ProcessAllocations();
            if (m_state == 7)
                return;
            break;
        case 8:
            SetStateText("Waiting for Read Unit to complete");
            if (m_readDone == 0)
                return;
            // Without a header bundle the read unit's reply covers the fix-up as well, so nothing
            // is left but the status.
            if (HasFailed() || m_hasHeader == 0)
            {
                m_state = 10;
                break;
            }
            if (m_fromHeaderQueue != 0)
            {
                // The header bundle is in: keep its stream and read the bundle itself.
                m_headerStream = m_stream;
                m_headerSlot = m_slot;
                m_headerPassKept = 1;
                // The second pass reads its own header over m_bundleHeader and the buffer, so the
                // count needed for the header part's fix-up is saved first.
                m_headerResourceCount = m_bundleHeader.resourceCount;
                m_stream = nullptr;
                // Lowered so that state 2 waits for the second stream. The first one stays open
                // and is closed through m_headerPassKept.
                m_streamReady = 0;
                m_bytesRead = 0;
                m_readDone = m_allocDone = m_allocFailed = 0;
                m_part = BundleRecord::BundlePart;
                RequestStream(m_request, false);
                // With this at 0 and m_hasHeader still 1, the next arrival in state 8 goes on to
                // the fix-ups instead of starting another pass.
                m_fromHeaderQueue = 0;
                m_state = 2;
                break;
            }
            {
                FixUpMessage m{};
                m.type = MessageFixUp;
                m.sender = SenderUnset;
                m.listTable = m_table;
                m.tableList = m_request.tableList;
                m.mode = FixUpModeAll;
                m.nameId = m_nameId;
                m.part = BundleRecord::HeaderPart;
                // first and last are both included: 5 resources give 0 to 4, and an empty part
                // gives -1 to -1.
                m.first = m_headerResourceCount > 0 ? 0 : -1;
                m.last = int32_t(m_headerResourceCount) - 1;
                Post(manager->GetUnit(FixUpUnitId), &m, sizeof m);
                m.part = BundleRecord::BundlePart;
                m.first = m_bundleHeader.resourceCount > 0 ? 0 : -1;
                m.last = int32_t(m_bundleHeader.resourceCount) - 1;
                Post(manager->GetUnit(FixUpUnitId), &m, sizeof m);
                // Replies are taken only by DrainRings at the start of an update, so setting the
                // count after the posts misses none.
                m_fixUpsOutstanding = 2;
                m_fixUpsDone = 0;
            }
            m_state = 9;
            break;
        case 9:
            if (m_hasHeader != 0 && m_fixUpsDone == 0)
                return;
            m_state = 10;
            break;
        case 10:
            SetStateText("Update Bundle Status");
            // The state stays 10 until the claim succeeds, so the status is updated exactly once
            // per pass through here.
            if (!manager->ClaimBundleRecords())
                return;
            UpdateBundleStatus();
            manager->ReleaseBundleRecords();
            m_state = 11;
            break;
        case 11:
            SetStateText("Close Stream");
            CloseStreams();
            // Opens the next bundle while this one closes. It comes after state 10, when a failed
            // load has already given back its record, so a request for the same name does not
            // mistake it for a loaded bundle. Waiting header requests go first and are not
            // prepared ahead.
            if (m_header.count == 0 && m_nextPrepared == 0)
            {
                const int32_t best = m_normal.Best();
                if (best >= 0)
                {
                    // The request leaves the queue only when StartRequest took it; if the records
                    // could not be claimed, it stays and state 0 picks it up later.
                    const BundleLoadRequest next = m_normal.requests[best];
                    if (StartRequest(next, false, true))
                        m_normal.Remove(uint32_t(best));
                }
            }
            m_state = 12;
            break;
        case 12:
            SetStateText("Waiting for Stream to Close");
            // The answer goes out after the closes are confirmed, so no late reply can be counted
            // for the next request.
            if (m_closeDone == 0)
                return;
            m_state = 15;
            break;
        case 15:
            Answer();
            return;
        default:
            m_state = 0;
            return;
        }
    }
}
