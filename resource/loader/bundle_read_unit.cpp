#include <cstdio>
#include <cstring>

#include "core/memory/memory_region.h"
#include "resource/loader/loader_units.h"
#include "resource/loader/resource_manager.h"

namespace
{
constexpr uint32_t ChunkAlignment = 16;

voidpf ZlibAllocate(voidpf opaque, uInt items, uInt size)
{
    const uint64_t bytes = uint64_t(items) * size;
    if (bytes == 0 || bytes > DecompressionContext::HeapBytes)
        return Z_NULL;
    return static_cast<MemoryHeap*>(opaque)->Allocate(uint32_t(bytes), 4);
}

void ZlibFree(voidpf opaque, voidpf address)
{
    static_cast<MemoryHeap*>(opaque)->Free(address);
}

void DecompressionJob(uintptr_t, uintptr_t context, uintptr_t, uintptr_t)
{
    reinterpret_cast<DecompressionContext*>(context)->Run();
}

constexpr uint8_t ReadFailedInflate = 2;
constexpr uint8_t ReadFailedFileEnded = 3;

void ReportInflateError()
{
    std::fputs("Error during decompression\n", stderr);
}
} // namespace

// --- Decompression ------------------------------------------------------------------------------

bool DecompressionContext::Init(uint8_t* chunkStorage, uint8_t* heapStorage)
{
    chunks = reinterpret_cast<DecompressionChunk*>(chunkStorage);
    heapBlock = heapStorage;
    streamLive = 0;
    return chunks != nullptr && heapBlock != nullptr && heap.Init(heapBlock, HeapBytes);
}

void DecompressionContext::Reset()
{
    if (streamLive != 0)
        inflateEnd(&stream);
    streamLive = 0;
    if (heapBlock != nullptr)
        heap.Reset();
    state = 1;
    chunkOpen = 0;
    chunkCount = 0;
    lastResult = Z_STREAM_END;
    failed = 0;
}

void DecompressionContext::Run()
{
    auto begin = [&](const DecompressionChunk& chunk)
    {
        std::memset(&stream, 0, sizeof stream);
        stream.zalloc = &ZlibAllocate;
        stream.zfree = &ZlibFree;
        stream.opaque = &heap;
        stream.next_out = chunk.output;
        stream.avail_out = chunk.outputBytes;
        lastResult = inflateInit_(&stream, ZLIB_VERSION, int(sizeof(z_stream)));
        streamLive = lastResult == Z_OK ? 1 : 0;
        if (lastResult != Z_OK)
        {
            ReportInflateError();
            failed = 1;
        }
    };
    auto end = [&]()
    {
        if (streamLive != 0)
            inflateEnd(&stream);
        streamLive = 0;
    };
    auto inflateChunk = [&](const DecompressionChunk& chunk, bool mustEnd)
    {
        if (streamLive == 0)
        {
            failed = 1;
            return;
        }
        stream.next_in = const_cast<Bytef*>(chunk.input);
        stream.avail_in = chunk.inputBytes;
        lastResult = inflate(&stream, Z_SYNC_FLUSH);
        if (lastResult != Z_OK && lastResult != Z_STREAM_END)
        {
            ReportInflateError();
            failed = 1;
        }
        // A stream ends exactly where its record's memory ends, and a complete record's stream
        // must have ended.
        if ((lastResult == Z_STREAM_END && stream.avail_out != 0) || (mustEnd && lastResult != Z_STREAM_END))
            failed = 1;
    };

    if (chunkCount == 0)
        return;
    if (lastResult == Z_STREAM_END)
        begin(chunks[0]);
    for (uint32_t k = 0; k + 1 < chunkCount; ++k)
    {
        inflateChunk(chunks[k], true);
        end();
        begin(chunks[k + 1]);
    }
    inflateChunk(chunks[chunkCount - 1], false);
    if (lastResult == Z_STREAM_END)
        end();
    else if (lastResult != Z_OK)
    {
        // Nothing more can come of a broken stream; the next record starts a fresh one.
        end();
        lastResult = Z_STREAM_END;
    }
}

// --- Read unit ----------------------------------------------------------------------------------

bool BundleReadUnit::TakeBuffers(MemoryRegion& region)
{
    m_input = static_cast<uint8_t*>(region.Allocate(InputBytes, 16));
    auto* chunks = static_cast<uint8_t*>(
        region.Allocate(uint32_t(DecompressionContext::ChunkCapacity * sizeof(DecompressionChunk)), 16));
    auto* heap = static_cast<uint8_t*>(region.Allocate(DecompressionContext::HeapBytes, 16));
    return m_input != nullptr && m_context.Init(chunks, heap);
}

void BundleReadUnit::Reset()
{
    if (m_context.state == 2)
        m_context.job.Wait();
    m_context.Reset();
    m_context.state = 0;
    // The heap lies in the manager's region, which is given back after this.
    if (m_context.heapBlock != nullptr)
        m_context.heap.Shutdown();
    m_context.heapBlock = nullptr;
    m_state = 0;
    LoaderUnit::Reset();
}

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
    m.listTable = m_message.tableList != nullptr && m_message.tableCount > 0 ? m_message.tableList[0] : ~0u;
    m.tableList = m_message.tableList;
    m.first = first;
    m.last = last;
    m.mode = mode;
    m.nameId = m_message.nameId;
    m.part = m_message.part;
    Post(manager->GetUnit(FixUpUnitId), &m, sizeof m);
}

void BundleReadUnit::SendPartialFixUp()
{
    // The load unit orders every fix-up of a bundle with a header bundle itself.
    if ((m_message.mode & ReadModeLoaderFixesUp) != 0)
        return;
    if ((m_message.mode & ReadModeFixUpWhileReading) != 0 && m_firstMain >= 0)
    {
        SendFixUp(m_firstMain, m_lastMain, 0);
        m_firstMain = m_lastMain = -1;
    }
}

void BundleReadUnit::Finish(uint32_t status)
{
    if (status != LoadStatusDone && m_failed == 0)
        m_failed = 1;
    if (m_failed != 0 || (m_message.mode & ReadModeLoaderFixesUp) != 0)
    {
        // Nothing more is fixed up for a failed read; the load unit gives the bundle back.
        m_state = 3;
        return;
    }
    SendFixUp(m_firstMain, m_lastMain, FixUpModeFinish | FixUpModeAnswer);
    m_finalSent = 1;
    m_state = 4;
}

bool BundleReadUnit::SkipTo(uint64_t offset)
{
    BundleStream* stream = m_message.stream;
    while (stream->Position() < offset)
    {
        const uint64_t gap = offset - stream->Position();
        const uint32_t n = stream->Read(gap < 0x10000000u ? uint32_t(gap) : 0x10000000u, nullptr);
        if (n == 0)
            return false;
    }
    return true;
}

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

bool BundleReadUnit::StartJob()
{
    // A chunk that has no input yet waits for the next fill.
    uint32_t count = m_context.chunkCount;
    if (count > 0 && m_context.chunks[count - 1].inputBytes == 0)
        --count;
    if (count == 0)
        return false;
    const uint32_t kept = m_context.chunkCount;
    m_context.chunkCount = count;
    m_context.state = 2;
    Ot::Jobs::JobManager* jobs = manager->GetJobs();
    ++m_jobsStarted;
    if (jobs != nullptr && jobs->GetScheduler() != nullptr)
    {
        Ot::Jobs::JobDeclaration declaration(&DecompressionJob);
        declaration.SetName(DecompressionContext::JobName);
        declaration.affinityMask = DecompressionContext::JobAffinity;
        jobs->AddJob(m_context.job, declaration, 0, reinterpret_cast<uintptr_t>(&m_context), sizeof m_context,
                     0);
    }
    else
    {
        // No workers: the same work here.
        m_context.Run();
        m_context.job = Ot::Jobs::JobHandle();
    }
    // The chunk without input is kept for after the job.
    m_context.chunkCount = kept;
    return true;
}

bool BundleReadUnit::ReadCompressed()
{
    DecompressionContext& c = m_context;
    if (m_decompressing != 0)
    {
        if (!c.job.IsDone())
            return false;
        m_decompressing = 0;
        c.state = 1;
        // An open chunk carries on in the next job (its stream lives on); its input was used.
        const bool carry = c.chunkOpen != 0 && c.chunkCount > 0;
        if (carry)
        {
            DecompressionChunk open = c.chunks[c.chunkCount - 1];
            open.input = nullptr;
            open.inputBytes = 0;
            c.chunks[0] = open;
        }
        c.chunkCount = carry ? 1 : 0;
        m_inputUsed = 0;
        if (c.failed != 0)
        {
            m_failed = ReadFailedInflate;
            return true;
        }
        if (m_lastRecordDone != 0)
            return true;
        SendPartialFixUp();
    }

    BundleStream* stream = m_message.stream;
    while (m_lastRecordDone == 0 && m_inputUsed < InputBytes)
    {
        const BundleReadRecord& record = m_message.records[m_record];
        if (!SkipTo(record.fileOffset))
            break;
        const uint32_t room = InputBytes - m_inputUsed;
        const uint32_t want = m_remaining < room ? m_remaining : room;
        if (want > 0)
        {
            const uint32_t n = stream->Read(want, m_input + m_inputUsed);
            if (n == 0)
                break;
            DecompressionChunk& chunk = c.chunks[c.chunkCount - 1];
            if (chunk.inputBytes == 0)
                chunk.input = m_input + m_inputUsed;
            chunk.inputBytes += n;
            m_inputUsed += n;
            m_remaining -= n;
        }
        if (m_remaining != 0)
            continue;
        // The record's bytes are all in: its chunk closes, the next starts aligned.
        m_inputUsed = (m_inputUsed + ChunkAlignment - 1) & ~(ChunkAlignment - 1);
        if (m_inputUsed > InputBytes)
            m_inputUsed = InputBytes;
        c.chunkOpen = 0;
        NoteMain(record);
        ++m_record;
        if (m_record >= m_message.recordCount)
        {
            m_lastRecordDone = 1;
            break;
        }
        // A job takes at most the chunk array: the fill ends early.
        if (c.chunkCount >= DecompressionContext::ChunkCapacity)
            break;
        const BundleReadRecord& next = m_message.records[m_record];
        c.chunks[c.chunkCount++] = DecompressionChunk{
            nullptr, 0, reinterpret_cast<uint8_t*>(uintptr_t(next.target)), next.memorySize};
        c.chunkOpen = 1;
        m_remaining = next.storedSize;
    }
    m_decompressing = StartJob() ? 1 : 0;
    if (m_decompressing == 0)
    {
        if (m_lastRecordDone != 0)
            return true;
        if (stream->Exhausted())
        {
            m_failed = ReadFailedFileEnded;
            return true;
        }
    }
    else if (m_context.job.IsDone())
    {
        // Ran here already: its results are taken on the next update like a worker's.
    }
    return false;
}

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
            if (static_cast<const UnitMessage*>(head)->type != MessageReadBundle ||
                size < sizeof(ReadBundleMessage))
            {
                inbox.Pop();
                continue;
            }
            std::memcpy(&m_message, head, sizeof m_message);
            idle = 0;
            m_firstMain = m_lastMain = -1;
            m_record = 0;
            m_failed = 0;
            m_finalSent = 0;
            m_fixUpStatus = LoadStatusDone;
            m_decompressing = 0;
            m_lastRecordDone = 0;
            m_inputUsed = 0;
            if (m_message.stream == nullptr && m_message.recordCount > 0)
            {
                Finish(LoadStatusFailed);
                break;
            }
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
                m_context.Reset();
                const BundleReadRecord& first = m_message.records[0];
                m_context.chunks[0] = DecompressionChunk{
                    nullptr, 0, reinterpret_cast<uint8_t*>(uintptr_t(first.target)), first.memorySize};
                m_context.chunkCount = 1;
                m_context.chunkOpen = 1;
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
                        m_fixUpStatus = m.status;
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
            if (m_message.sender >= 0)
                PostReply(manager->GetUnit(uint32_t(m_message.sender)), &answer, sizeof answer);
            if ((m_message.mode & ReadModeCompressed) != 0)
                m_context.Reset();
            m_context.state = 0;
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
