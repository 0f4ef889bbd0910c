/*
 * Reads one bundle's records from a stream into the memory they name, directly or through
 * decompression jobs, and reports the outcome to the unit that asked. Update is a state machine:
 * it takes a request from the inbox, reads over as many calls as the stream needs, may wait for a
 * fix-up answer, then replies. The request is copied into m_message, and m_record with m_remaining
 * carries a partly read record from one call to the next. Compressed requests need TakeBuffers to
 * have succeeded first, since they use its range list and input buffer.
 */
#include <cstring>
#include <new>

#include "core/memory/memory_region.h"
#include "resource/loader/loader_units.h"
#include "resource/loader/resource_manager.h"

namespace
{
// Must stay a power of two, because the rounding in ReadCompressed masks with RangeAlignment - 1.
constexpr uint32_t RangeAlignment = 16;

// Values of m_failed beside 0 for no failure and 1 for a failure without a named reason. Update
// turns each into its own status in the reply.
constexpr uint8_t ReadFailedInflate = 2;
constexpr uint8_t ReadFailedFileEnded = 3;
} // namespace

// --- Read unit ----------------------------------------------------------------------------------

bool BundleReadUnit::TakeBuffers(MemoryRegion& region)
{
    m_input = static_cast<uint8_t*>(region.Allocate(InputBytes, 16));
    auto* ranges = static_cast<DecompressionRange*>(
        region.Allocate(uint32_t(RangeCapacity * sizeof(DecompressionRange)), 16));
    void* list = region.Allocate(uint32_t(sizeof(DecompressionRangeList)), alignof(DecompressionRangeList));
    if (m_input == nullptr || ranges == nullptr || list == nullptr)
        return false;
    // Built in place in region memory, so Reset runs the destructor by hand and nothing deletes
    // it.
    m_list = new (list) DecompressionRangeList();
    return m_list->Init(manager != nullptr ? manager->GetJobs() : nullptr, ranges, RangeCapacity);
}

void BundleReadUnit::Reset()
{
    // The list lies in the manager's region, which is given back after this; its destructor
    // waits for a job in flight.
    if (m_list != nullptr)
        m_list->~DecompressionRangeList();
    m_list = nullptr;
    m_state = 0;
    LoaderUnit::Reset();
}

// Widens the pending fix-up range to take in this record. With main records at entries 4, 7 and 9
// the range becomes 4 to 9; -1 in m_firstMain means nothing is pending.
void BundleReadUnit::NoteMain(const BundleReadRecord& record)
{
    if ((record.kind & ReadRecordMainBit) == 0)
        return;
    if (m_firstMain < 0)
        m_firstMain = int32_t(record.entry);
    m_lastMain = int32_t(record.entry);
}

void BundleReadUnit::SendFixUp(int32_t first, int32_t last, uint8_t mode)
{
    FixUpMessage m{};
    m.type = MessageFixUp;
    m.sender = SenderUnset;
    // ~0u stands in when the request brought no table.
    m.listTable = m_message.tableList != nullptr && m_message.tableCount > 0 ? m_message.tableList[0] : ~0u;
    m.tableList = m_message.tableList;
    m.first = first;
    m.last = last;
    m.mode = mode;
    m.nameId = m_message.nameId;
    m.part = m_message.part;
    Post(manager->GetUnit(FixUpUnitId), &m, sizeof m);
}

// Hands over the main entries read so far, so that fix-up can run while later records still
// arrive. Without the while-reading mode the range keeps growing, and Finish sends it whole.
void BundleReadUnit::SendPartialFixUp()
{
    // The load unit orders every fix-up of a bundle with a header bundle itself.
    if ((m_message.mode & ReadModeLoaderFixesUp) != 0)
        return;
    if ((m_message.mode & ReadModeFixUpWhileReading) != 0 && m_firstMain >= 0)
    {
        SendFixUp(m_firstMain, m_lastMain, 0);
        // The sent range is cleared so that the next message starts at the first main entry read
        // after it.
        m_firstMain = m_lastMain = -1;
    }
}

void BundleReadUnit::Finish(uint32_t status)
{
    // A reason already recorded is kept: m_failed at 3 stays 3, and 1 is used only when nothing
    // more exact is known.
    if (status != LoadStatusDone && m_failed == 0)
        m_failed = 1;
    if (m_failed != 0 || (m_message.mode & ReadModeLoaderFixesUp) != 0)
    {
        // Nothing more is fixed up for a failed read; the load unit gives the bundle back.
        m_state = 3;
        return;
    }
    // Sent even when no main entry is pending, with -1 for both ends, because state 4 waits for
    // the answer that this mode asks for.
    SendFixUp(m_firstMain, m_lastMain, FixUpModeFinish | FixUpModeAnswer);
    m_finalSent = 1;
    m_state = 4;
}

// Moves the stream forward to the offset by reading without a destination. A position already past
// it counts as reached, which is what lets a half-read record resume; it also means records must
// come in rising file order. False means the bytes have not arrived yet or never will.
bool BundleReadUnit::SkipTo(uint64_t offset)
{
    BundleStream* stream = m_message.stream;
    while (stream->Position() < offset)
    {
        // The gap is 64 bits wide but a read takes 32, so long gaps are skipped in steps of at
        // most 0x10000000 bytes.
        const uint64_t gap = offset - stream->Position();
        const uint32_t n = stream->Read(gap < 0x10000000u ? uint32_t(gap) : 0x10000000u, nullptr);
        if (n == 0)
            return false;
    }
    return true;
}

// Copies records straight to their targets until a pass brings no bytes. True means every record
// is in; false means call again, or a failure in m_failed, which Update tests first.
bool BundleReadUnit::ReadPlain()
{
    BundleStream* stream = m_message.stream;
    bool progress = true;
    while (progress && m_record < m_message.recordCount)
    {
        progress = false;
        const BundleReadRecord& record = m_message.records[m_record];
        if (!SkipTo(record.fileOffset))
            break;
        if (m_remaining > 0)
        {
            // Resumes behind the bytes already stored: with storedSize 1000 and 400 remaining,
            // writing goes on at target + 600.
            auto* target =
                reinterpret_cast<uint8_t*>(uintptr_t(record.target)) + (record.storedSize - m_remaining);
            const uint32_t n = stream->Read(m_remaining, target);
            m_remaining -= n;
            progress = n > 0;
        }
        if (m_remaining == 0)
        {
            NoteMain(record);
            ++m_record;
            // Finishing a record counts as progress even if it had no bytes to read, so an empty
            // record does not end the loop.
            progress = true;
            if (m_record < m_message.recordCount)
                m_remaining = m_message.records[m_record].storedSize;
        }
    }
    if (m_record >= m_message.recordCount)
        return true;
    SendPartialFixUp();
    if (stream->Exhausted())
        m_failed = ReadFailedFileEnded; // the file ended before its last record
    return false;
}

// Takes the finished job's results; false while it runs.
bool BundleReadUnit::CompleteJob()
{
    DecompressionRangeList& list = *m_list;
    if (!list.Complete(false))
        return false;
    m_decompressing = 0;
    m_inputUsed = 0;
    if (list.Failed())
        m_failed = ReadFailedInflate;
    return true;
}

// Alternates between filling m_input and waiting for the job that unpacks it. The buffer is not
// refilled while a job runs, as the job's sources point into it. True means the read is over, well
// or badly; false means call again.
bool BundleReadUnit::ReadCompressed()
{
    DecompressionRangeList& list = *m_list;
    if (m_decompressing != 0)
    {
        if (!CompleteJob())
            return false;
        if (m_failed != 0 || m_lastRecordDone != 0)
            return true;
        // Main entries noted during the last fill are only unpacked now that its job has finished,
        // so this is the earliest point to send them.
        SendPartialFixUp();
    }

    BundleStream* stream = m_message.stream;
    while (m_lastRecordDone == 0 && m_inputUsed < InputBytes)
    {
        const BundleReadRecord& record = m_message.records[m_record];
        // A fill that ended with every range in use left this record's range to begin now, on
        // the emptied list.
        if (list.rangeOpen == 0 &&
            !list.BeginRange(reinterpret_cast<uint8_t*>(uintptr_t(record.target)), record.memorySize))
        {
            m_failed = ReadFailedInflate;
            return true;
        }
        if (!SkipTo(record.fileOffset))
            break;
        const uint32_t room = InputBytes - m_inputUsed;
        const uint32_t want = m_remaining < room ? m_remaining : room;
        if (want > 0)
        {
            const uint32_t n = stream->Read(want, m_input + m_inputUsed);
            // Nothing has arrived for now; what was gathered before is still submitted below.
            if (n == 0)
                break;
            list.AddSource(m_input + m_inputUsed, n);
            m_inputUsed += n;
            m_remaining -= n;
        }
        if (m_remaining != 0)
            continue;
        // The record's bytes are all in: its range closes, the next starts aligned.
        m_inputUsed = (m_inputUsed + RangeAlignment - 1) & ~(RangeAlignment - 1);
        if (m_inputUsed > InputBytes)
            m_inputUsed = InputBytes;
        list.CloseRange();
        NoteMain(record);
        ++m_record;
        if (m_record >= m_message.recordCount)
        {
            m_lastRecordDone = 1;
            break;
        }
        const BundleReadRecord& next = m_message.records[m_record];
        m_remaining = next.storedSize;
        // A job takes at most the range array: the fill ends here and the next begins the range.
        if (list.count >= list.capacity)
            break;
        list.BeginRange(reinterpret_cast<uint8_t*>(uintptr_t(next.target)), next.memorySize);
    }
    if (list.Submit())
    {
        ++m_jobsStarted;
        m_decompressing = 1;
        return false;
    }
    if (m_lastRecordDone != 0)
        return true;
    // Tested only when no job was started, so bytes already gathered are unpacked before the read
    // is declared cut short.
    if (stream->Exhausted())
    {
        m_failed = ReadFailedFileEnded;
        return true;
    }
    return false;
}

// Inside the switch, break runs the next state at once, while return leaves the rest to a later
// call.
void BundleReadUnit::Update()
{
    if (manager == nullptr)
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
            // Messages of another type or too short to hold a read request are dropped without a
            // reply.
            if (static_cast<const UnitMessage*>(head)->type != MessageReadBundle ||
                size < sizeof(ReadBundleMessage))
            {
                inbox.Pop();
                continue;
            }
            // The message stays at the head of the inbox until state 3 pops it, so requests are
            // served one at a time.
            std::memcpy(&m_message, head, sizeof m_message);
            idle = 0;
            m_firstMain = m_lastMain = -1;
            m_record = 0;
            m_failed = 0;
            m_finalSent = 0;
            m_fixUpStatus = LoadStatusDone;
            m_refused = RefusedResource{};
            m_decompressing = 0;
            m_lastRecordDone = 0;
            m_inputUsed = 0;
            if (m_message.stream == nullptr && m_message.recordCount > 0)
            {
                Finish(LoadStatusFailed);
                break;
            }
            // A bundle without records needs no stream and goes straight to the final fix-up.
            if (m_message.recordCount == 0)
            {
                Finish(LoadStatusDone);
                break;
            }
            m_remaining = m_message.records[0].storedSize;
            m_state = 1;
            break;
        }
        case 1:
            SetStateText("Initialising Read Stream");
            if ((m_message.mode & ReadModeCompressed) != 0)
            {
                if (m_list == nullptr)
                {
                    Finish(LoadStatusFailed);
                    break;
                }
                // Taken again for each read, since the list may have been initialised before a
                // manager was set.
                m_list->jobManager = manager->GetJobs();
                m_list->Reset();
                const BundleReadRecord& first = m_message.records[0];
                m_list->BeginRange(reinterpret_cast<uint8_t*>(uintptr_t(first.target)), first.memorySize);
            }
            m_lastRecordDone = 0;
            m_state = 2;
            break;
        case 2:
        {
            const bool compressed = (m_message.mode & ReadModeCompressed) != 0;
            SetStateText(compressed ? "Reading from the Compressed Stream"
                                    : "Reading from the Uncompressed Stream");
            const bool done = compressed ? ReadCompressed() : ReadPlain();
            // Failure is looked at before done, because both readers can return with m_failed set.
            // It waits while a job is in flight, as that job still uses the buffers.
            if (m_failed != 0 && m_decompressing == 0)
            {
                Finish(LoadStatusFailed);
                break;
            }
            if (!done)
                return;
            Finish(LoadStatusDone);
            break;
        }
        case 4:
        {
            SetStateText("Waiting for FixUp to Complete");
            uint32_t size = 0;
            bool answered = false;
            while (const void* head = replies.Head(&size))
            {
                if (static_cast<const UnitMessage*>(head)->type == MessageFixUpFinished &&
                    size >= sizeof(FixUpFinishedMessage))
                {
                    FixUpFinishedMessage m;
                    std::memcpy(&m, head, sizeof m);
                    // One failed pass fails the read, whatever later passes report.
                    if (m_fixUpStatus == LoadStatusDone)
                    {
                        m_fixUpStatus = m.status;
                        m_refused = m.refused;
                    }
                    answered = true;
                }
                replies.Pop();
                if (answered)
                    break;
            }
            if (!answered)
                return;
            m_state = 3;
            break;
        }
        case 3:
        {
            SetStateText("Read Stream Complete");
            ReadFinishedMessage answer{};
            answer.type = MessageReadFinished;
            answer.sender = SenderUnset;
            // A missing import keeps its own status, so the load names it.
            // The loader names the reason of a failure by the status.
            answer.status = m_failed == ReadFailedInflate               ? ReadStatusInflateFailed
                            : m_failed == ReadFailedFileEnded           ? ReadStatusFileEnded
                            : m_failed != 0                             ? LoadStatusFailed
                            : m_fixUpStatus == FixUpStatusImportMissing ? FixUpStatusImportMissing
                            : m_fixUpStatus != LoadStatusDone           ? LoadStatusFailed
                                                                        : LoadStatusDone;
            if (m_failed == 0)
                answer.refused = m_refused;
            // A negative sender wants no reply.
            if (m_message.sender >= 0)
                PostReply(manager->GetUnit(uint32_t(m_message.sender)), &answer, sizeof answer);
            if ((m_message.mode & ReadModeCompressed) != 0 && m_list != nullptr)
            {
                // Gives back what a cut stream still held.
                m_list->Reset();
                m_list->SetIdle();
            }
            inbox.Pop();
            m_firstMain = m_lastMain = -1;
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
