#pragma once
#include <cstdint>

#include "core/jobs/job_manager.h"
#include "core/memory/memory_heap.h"
#include "resource/loader/bundle_format.h"
#include "resource/loader/bundle_stream.h"
#include "resource/loader/decompression_range_list.h"
#include "resource/loader/loader_messages.h"
#include "resource/loader/loader_unit.h"

class ResourceTable;
struct ResourceEntry;
struct MemoryRegion;

// The eight units the manager holds. Each advances one step per update on the main thread;
// only the decompression and relocator jobs run on workers.

// Hands out handles to fixed-up resources: every waiting request is answered in one update.
class AcquireUnit : public LoaderUnit
{
public:
    AcquireUnit() { SetName("AcquireUnit"); }
    void Update() override;
};

// Lowers the counts of an unloaded bundle's resources; the update scan frees them later.
class BundleUnloadUnit : public LoaderUnit
{
public:
    static constexpr uint32_t MessagesPerUpdate = 10;

    BundleUnloadUnit() { SetName("BundleUnloadUnit"); }
    void Update() override;

private:
    // The parts of the head message already done (bit 0 the bundle, bit 1 its header).
    uint8_t m_partsDone = 0;
};

// A load request as the load unit queues it (types 0 and 1 in one form).
struct BundleLoadRequest
{
    uint32_t type;
    int32_t sender;
    char name[BundleNameField];
    char headerName[HeaderNameField];
    uint32_t headerWords[2];
    const uint32_t* tableList;
    uint32_t tableCount;
    uint32_t flags;
    Contract* contract;
    uint32_t entryIndex;
    // Set for a bundle already in memory (type 0 only).
    const void* data;
    uint32_t dataSize;
};

// Request flag bits.
constexpr uint32_t LoadFlagHighPriority = 0x10;
constexpr uint32_t LoadFlagAllOrNothing = 0x20;
constexpr uint32_t LoadFlagHeaderBundle = 0x40;
constexpr uint32_t LoadFlagWithoutDiskCache = 0x80;

// Carries one bundle load at a time from the request to the answer; queues the others by
// priority and prepares the next one while the current stream closes.
class BundleLoadUnit : public LoaderUnit
{
public:
    static constexpr uint32_t NormalQueueCapacity = 60;
    static constexpr uint32_t HeaderQueueCapacity = 20;
    static constexpr int32_t HighPriority = 1000;
    static constexpr uint32_t ReadRecordCapacity = 12000;

    BundleLoadUnit() { SetName("BundleLoadUnit"); }
    // The header buffer and the per-bundle arrays; false when they do not fit.
    bool TakeBuffers(MemoryRegion& region);
    void Reset() override;
    void Update() override;

    uint32_t GetState() const { return m_state; }
    uint32_t QueuedNormal() const { return m_normal.count; }
    uint32_t QueuedHeader() const { return m_header.count; }
    const BundleHeader& GetHeader() const { return m_bundleHeader; }

private:
    struct Queue
    {
        BundleLoadRequest* requests = nullptr;
        int32_t* priorities = nullptr;
        uint32_t capacity = 0;
        uint32_t count = 0;

        bool Push(const BundleLoadRequest& request, int32_t priority);
        // The highest priority, the earliest on ties; -1 when empty.
        int32_t Best() const;
        void Remove(uint32_t index);
    };

    void DrainRings();
    bool StartRequest(const BundleLoadRequest& request, bool fromHeaderQueue, bool prepared);
    void RequestStream(const BundleLoadRequest& request, bool pair);
    bool ReadHeaderBytes(uint32_t wanted);
    void ProcessToc();
    void ProcessAllocations();
    void UpdateBundleStatus();
    void CloseStreams();
    void Answer();
    // The first reason of a load's failure is the one reported.
    void Fail(const char* reason)
    {
        m_loadFailed = 1;
        if (m_failReason == nullptr)
            m_failReason = reason;
    }
    // The same for a failure of the fix-up: the refused resource, when the answer names one, is
    // named in the reason (as one whose import found nothing, or as one its handler refused).
    void FailFor(const RefusedResource& refused, bool importMissing, const char* reason);
    bool HasFailed() const { return m_allocFailed != 0 || m_loadFailed != 0; }
    // One line naming the bundle and why; a bundle that keeps failing for the same reason (a
    // streamer asks again) is not reported again until it loads.
    void ReportFailure();
    // The bundle loaded: a later failure of it is news again.
    void ForgetFailure();
    const char* AllocationFailureReason();
    void ClearProgress();

    uint32_t m_state = 0;
    BundleLoadRequest m_request = {};
    const char* m_failReason = nullptr;
    struct ReportedFailure
    {
        char name[BundleNameField];
        char reason[160];
    };
    // The bundles whose failure was reported last, so that retries stay quiet.
    static constexpr uint32_t ReportedFailureCapacity = 16;
    ReportedFailure m_reported[ReportedFailureCapacity] = {};
    uint32_t m_nextReported = 0;
    char m_reasonText[160] = {};
    uint8_t m_fromHeaderQueue = 0;
    uint8_t m_hasHeader = 0;
    uint8_t m_streamReady = 0;
    uint8_t m_readDone = 0;
    uint8_t m_closeDone = 0;
    uint8_t m_allocDone = 0;
    uint8_t m_allocFailed = 0;
    uint8_t m_fixUpsDone = 0;
    uint8_t m_loadFailed = 0;
    uint8_t m_extra = 0;
    uint32_t m_extraWord = 0;
    int32_t m_fixUpsOutstanding = 0;
    uint32_t m_closesExpected = 0;
    uint32_t m_closesSeen = 0;

    Queue m_normal;
    Queue m_header;

    BundleStream* m_stream = nullptr;
    uint32_t m_slot = 0;
    BundleStream* m_headerStream = nullptr;
    uint32_t m_headerSlot = 0;
    uint32_t m_headerResourceCount = 0;
    uint8_t m_headerPassKept = 0;

    uint32_t m_table = ~0u;
    uint32_t m_nameId = 0;
    uint32_t m_part = 0;

    uint8_t* m_headerBuffer = nullptr;
    uint32_t m_bytesRead = 0;
    BundleHeader m_bundleHeader = {};

    uint8_t* m_needsLoading = nullptr;
    uint32_t* m_blockAddresses = nullptr;
    BundleReadRecord* m_records = nullptr;
    uint32_t m_recordCount = 0;

    // The next request, prepared while the current one closes.
    BundleLoadRequest m_next = {};
    uint32_t m_nextTable = ~0u;
    uint32_t m_nextNameId = 0;
    uint32_t m_nextPart = 0;
    uint32_t m_nextState = 0;
    uint8_t m_nextPrepared = 0;
    uint8_t m_nextStreamReady = 0;
    uint8_t m_nextOpenFailed = 0;
    BundleStream* m_nextStream = nullptr;
    uint32_t m_nextSlot = 0;
};

// Turns a table of contents into entries and blocks in the target tables, under the
// database claim; asks the defragmenter for room when a table allows it.
class AllocateUnit : public LoaderUnit
{
public:
    static constexpr uint32_t RequestTableCapacity = 4;
    static constexpr uint32_t PlanCapacity = BundleEntryLimit + 1;

    // Allocation results per request table.
    enum Result : uint32_t
    {
        ResultDone = 0,
        ResultMayDefragment = 1,
        ResultFailed = 2,
        ResultRolledBack = 5,
        ResultNotYet = 0xFFFFFFFFu,
    };

    struct PlannedBlock
    {
        uint32_t size;
        uint32_t alignment;
        uint8_t forward;
        uint16_t owner;
        uint32_t address;
        uint16_t node;
    };

    AllocateUnit() { SetName("AllocateUnit"); }
    // Per-entry scratch words, sized by the largest table.
    void SetScratch(uint16_t* words, uint32_t count)
    {
        scratch = words;
        scratchCount = count;
    }
    bool TakeBuffers(MemoryRegion& region);
    void Update() override;

    uint16_t* scratch = nullptr;
    uint32_t scratchCount = 0;

private:
    bool DoAllocations();
    void AllocatePlans(bool onlyFailed);
    bool AllocatePlan(uint32_t table, uint32_t memoryType);
    void RollBack();
    void ProcessResults();
    ResourceTable* RequestTable(uint32_t index);

    uint32_t m_state = 0;
    AllocateMessage m_message = {};
    uint8_t m_released = 0;
    uint8_t m_waitedForRelease = 0;
    uint8_t m_refsRaised = 0;
    uint8_t m_defragged = 0;
    uint8_t m_entriesAdded = 0;
    uint8_t m_refused = 0;
    uint32_t m_tableCount = 0;
    uint32_t m_results[RequestTableCapacity] = {};
    // 1 where a memory type of a table failed; the defragmenter reads it.
    uint32_t m_typeResults[RequestTableCapacity][MemoryTypeCount] = {};
    uint32_t m_newEntries[RequestTableCapacity] = {};
    uint32_t m_scratchStart[RequestTableCapacity] = {};
    uint32_t m_reserved[RequestTableCapacity] = {};
    uint32_t m_added[RequestTableCapacity] = {};
    PlannedBlock* m_plans[RequestTableCapacity][MemoryTypeCount] = {};
    uint32_t m_planCounts[RequestTableCapacity][MemoryTypeCount] = {};
    uint32_t m_defragsOutstanding = 0;
    uint32_t m_entryListSlot = ~0u;
    uint32_t m_ticket[2] = {};
};

// Compacts the heaps of a table whose allocation failed: used blocks slide down over the free
// space, the bytes move in the "Relocator" job and the handlers and entries follow.
class DefragUnit : public LoaderUnit
{
public:
    static constexpr uint32_t BlockCapacity = 7488;
    static constexpr uint32_t BounceBytes = 0x100000;
    static constexpr char RelocatorJobName[] = "Relocator";

    struct ExportedBlock
    {
        uint32_t offset;
        uint32_t size;
        uint16_t used;
        uint16_t node;
        uint32_t owner;
    };
    struct PlannedMove
    {
        uint16_t node;
        uint16_t spare;
        uint32_t newOffset;
    };
    struct OldPlace
    {
        uint32_t offset;
        uint32_t size;
        uint32_t owner;
    };
    struct Move
    {
        uint8_t* source;
        uint8_t* destination;
        uint32_t bytes;
        uint32_t flags;
    };
    struct MoveList
    {
        const Move* moves;
        uint32_t count;
        uint8_t* bounce;
        uint32_t bounceBytes;
    };

    DefragUnit() { SetName("DefragUnit"); }
    bool TakeBuffers(MemoryRegion& region);
    void Update() override;
    // The byte set when table 0's data moved; the application points it at the scene's input.
    void SetTableDataMoved(uint8_t* flag) { m_tableDataMoved = flag; }

    // Copies every move in order; overlapping ranges go through the bounce buffer.
    static void RunMoves(const MoveList& list);

    uint32_t GetState() const { return m_state; }
    uint32_t GetLastMoveCount() const { return m_lastMoveCount; }

private:
    bool Plan(ResourceTable& table, uint32_t memoryType);
    bool StartMoves(ResourceTable& table, uint32_t memoryType);
    void FinishMoves(ResourceTable& table, uint32_t memoryType);
    bool NextMemoryType();

    uint32_t m_state = 0;
    DefragmentMessage m_message = {};
    ResourceTable* m_table = nullptr;
    uint32_t m_ticket[2] = {};
    uint32_t m_memoryType = 0;
    uint32_t m_results[MemoryTypeCount] = {};
    ExportedBlock* m_export = nullptr;
    PlannedMove* m_plan = nullptr;
    OldPlace* m_oldPlaces = nullptr;
    Move* m_moves = nullptr;
    uint32_t m_exportCount = 0;
    uint32_t m_moveCount = 0;
    uint32_t m_lastMoveCount = 0;
    uint8_t* m_bounce = nullptr;
    MoveList m_list = {};
    Ot::Jobs::JobHandle m_job;
    uint8_t m_running = 0;
    uint8_t* m_tableDataMoved = nullptr;
};

// Owns the streams bundles are read through: two alternating slots and the pair stream.
class StreamUnit : public LoaderUnit
{
public:
    static constexpr uint32_t SlotCount = 2;
    static constexpr uint32_t PairSlot = 2;
    static constexpr uint32_t BufferBytes = 0x500000;
    static constexpr uint32_t PairBufferBytes = 0x100000;

    struct Slot
    {
        uint32_t number;
        // 0 idle, 1 opening, 2 open, 3 closing.
        uint32_t state;
        int32_t requester;
        char stateText[30];
        FileBundleStream own;
        MemoryBundleStream memory;
        BundleStream* stream;
        uint8_t* buffer;
    };

    StreamUnit();
    bool TakeBuffers(MemoryRegion& region);
    void Reset() override;
    void Update() override;
    // Tests read through streams of their own; null restores the slot's file stream.
    void SetStream(uint32_t slot, BundleStream* stream);
    void SetPairInner(BundleStream* stream) { m_pair.SetInner(stream); }

    const Slot& GetSlot(uint32_t slot) const { return m_slots[slot]; }
    PairStream& GetPair() { return m_pair; }

    // Bundles are read without the disk cache unless this is set.
    uint8_t useDiskCache = 0;

private:
    void Opened(Slot& slot, bool ok);

    Slot m_slots[SlotCount];
    PairStream m_pair;
    uint32_t m_pairState = 0;
    uint8_t* m_pairBuffer = nullptr;
    uint32_t m_nextSlot = 0;
};

// Pulls a bundle's data blocks from its stream into the allocated blocks: plain bytes straight
// into place, compressed ones through "Decompression" jobs, and asks for fix-up as data comes.
class BundleReadUnit : public LoaderUnit
{
public:
    static constexpr uint32_t InputBytes = 0x100000;
    // One range per compressed record of a fill; a fill ends early rather than run out.
    static constexpr uint32_t RangeCapacity = BundleEntryLimit;

    BundleReadUnit() { SetName("BundleReadUnit"); }
    bool TakeBuffers(MemoryRegion& region);
    void Reset() override;
    void Update() override;

    uint32_t GetState() const { return m_state; }
    uint32_t GetJobsStarted() const { return m_jobsStarted; }

private:
    bool ReadPlain();
    bool ReadCompressed();
    bool CompleteJob();
    void NoteMain(const BundleReadRecord& record);
    void SendFixUp(int32_t first, int32_t last, uint8_t mode);
    void SendPartialFixUp();
    void Finish(uint32_t status);
    bool SkipTo(uint64_t offset);

    uint32_t m_state = 0;
    ReadBundleMessage m_message = {};
    uint32_t m_record = 0;
    uint32_t m_remaining = 0;
    int32_t m_firstMain = -1;
    int32_t m_lastMain = -1;
    uint8_t m_decompressing = 0;
    uint8_t m_lastRecordDone = 0;
    uint8_t m_failed = 0;
    uint8_t m_finalSent = 0;
    uint32_t m_fixUpStatus = 0;
    RefusedResource m_refused = {};
    uint32_t m_jobsStarted = 0;
    // In the manager's region (it is over 128 KB), made by TakeBuffers.
    DecompressionRangeList* m_list = nullptr;
    uint8_t* m_input = nullptr;
    uint32_t m_inputUsed = 0;
};

// Resolves a bundle's resources and fixes them up, a budget of them per update.
class FixUpUnit : public LoaderUnit
{
public:
    static constexpr uint32_t ResourcesPerUpdate = 50;
    static constexpr uint32_t BytesPerUpdate = 0xF00000;

    FixUpUnit() { SetName("FixUpUnit"); }
    void Update() override;

private:
    // true when the message is done.
    bool FixingUp();
    // The load fails with `status` (LoadStatusFailed or FixUpStatusImportMissing) for `entry`.
    void Refuse(uint32_t status, const ResourceEntry& entry);

    uint32_t m_state = 0;
    FixUpMessage m_message = {};
    uint32_t m_ticket[2] = {};
    uint8_t m_finishing = 0;
    uint32_t m_resumeIndex = 0;
    uint32_t m_status = 0;
    RefusedResource m_refused = {};
};

// What the unload unit and a failed load do with a bundle's list: every listed resource counted
// down once (those never fixed up are freed at once), then the list itself.
void ReleaseBundleEntries(ResourceDatabase& database, ResourceTable& listTable, uint32_t nameId,
                          uint32_t part);
