/*
 * Streams files and memory blocks through one ring buffer supplied by the caller and cuts the
 * bytes into chunks for consumers. Appending to an idle stream starts Run, which goes from
 * StartNext through ContinueEntry, ScheduleRead, ReadCompleted and Parse until a step issues a
 * request or finds no work; OnRequest enters the loop again when that request finishes. Parse
 * links chunks in ring order, TakeCompletedData hands them out, and ReleaseRequest gives their
 * space back and wakes a stream waiting for room. m_lock guards the shared state but is dropped
 * around parsers, callbacks and requests, while m_state tells whether the engine already has a
 * driver.
 */
#include "core/filesystem/stream.h"

#include "core/filesystem/file_handle.h"
#include "core/filesystem/manager.h"
#include "platform/clock.h"

#include <cstring>
#include <new>

namespace ko::core::filesystem
{
namespace
{
// Process-wide: every entry taken from a free stack gets the next one; 0 is never used.
uint32_t g_generation = 0;

// Steps by 256 so that the low byte stays 0 and TakeFreeEntry can put the entry's index there.
// When the counter wraps to 0 the loop takes another step, because a handle of 0 means failure to
// callers.
uint32_t NextGeneration()
{
    for (;;)
    {
        const uint32_t g = __atomic_add_fetch(&g_generation, 256u, __ATOMIC_SEQ_CST);
        if (g != 0)
            return g;
    }
}

// Rounds up to the next multiple of 16 and leaves an aligned pointer alone: 0x1005 becomes 0x1010,
// 0x1010 stays. It moves the pointer by at most 15 bytes, which the gaps kept free in ScheduleRead
// must cover.
uint8_t* RoundUp16(uint8_t* p)
{
    return reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(p) + 15) & ~uintptr_t(15));
}

// Tells OnRequest what the stream's single request was doing. It is set under the lock before the
// request is issued and reset to KindNone when the completion is handled.
enum RequestKind : uint32_t
{
    KindNone = 0,
    KindOpen = 1,
    KindRead = 2,
    KindClose = 3,
};
} // namespace

// Cuts chunks of one fixed size. With fewer bytes it leaves outLength untouched, so Parse sees a
// length of 0 and waits for more data; a short tail at the end of an entry is then handed out by
// Parse itself unless the entry forbids remainders.
uint32_t StreamDefaultParser(const uint8_t*, uint32_t length, uint32_t, void*, uintptr_t, uintptr_t,
                             uint32_t* outLength)
{
    if (length < StreamDefaultParserChunk)
        return 0;
    *outLength = StreamDefaultParserChunk;
    return 1;
}

// The next step for Run, returned by value. Steps hand each other work this way instead of calling
// one another, so a long run of memory entries or reads does not deepen the stack, and no step
// starts with the lock held by the one before.
struct Stream::Action
{
    enum Kind
    {
        None,
        StartNext,
        Continue,
        Schedule,
        Completed,
    };
    Kind kind = None;
    int32_t priority = 0;
    // Bytes delivered by the finished read; ReadCompleted is the step that uses it.
    uint64_t bytes = 0;
};

// ---- Creation and destruction ----

StreamConsumer* Stream::Create(uint32_t entryCount, void* buffer, uint32_t bufferSize, uint32_t readSize,
                               StreamParserFunction defaultParser, void* defaultParserData,
                               uint32_t defaultEntryFlags)
{
    // The ring must hold at least one read plus the 16 and 17 bytes kept free around it.
    if (!buffer || bufferSize < 64 || entryCount == 0)
        return nullptr;
    if (entryCount > StreamMaxEntries)
        entryCount = StreamMaxEntries;
    // Called for its effect alone, before the first allocation: the returned instance is not used
    // here.
    Manager::GetInstance();
    void* memory = FileSystemAllocate(sizeof(Stream), alignof(Stream));
    void* entries = FileSystemAllocate(uint32_t(sizeof(StreamEntry) * entryCount), alignof(StreamEntry));
    if (!memory || !entries)
    {
        FileSystemFree(memory, sizeof(Stream));
        FileSystemFree(entries, uint32_t(sizeof(StreamEntry) * entryCount));
        return nullptr;
    }
    auto* stream = new (memory) Stream();
    stream->m_entries = static_cast<StreamEntry*>(entries);
    stream->m_entryCount = entryCount;
    // Counts down so that the free stack ends with entry 0 on top and the first entries are taken
    // in index order.
    for (uint32_t i = entryCount; i-- > 0;)
    {
        StreamEntry* e = new (&stream->m_entries[i]) StreamEntry();
        e->handle = i;
        e->next = stream->m_free;
        stream->m_free = e;
    }
    stream->m_ringStart = static_cast<uint8_t*>(buffer);
    stream->m_ringEnd = stream->m_ringStart + bufferSize;
    // All cursors start together, which means an empty ring. From here m_parse marks the first
    // unparsed byte, m_fill the end of the data read, and m_consumed the oldest byte that is still
    // needed.
    stream->m_logicalStart = stream->m_consumed = stream->m_parse = stream->m_fill = stream->m_ringStart;
    // The default is a sixth of the ring rounded up to 2048: a ring of 65536 gives 10922, which
    // becomes 12288. For a tiny ring the rounding overshoots, and the clamp below brings it back:
    // a ring of 64 gives 2048, then 28.
    if (readSize == 0)
        readSize = ((bufferSize / 6) + 2047) & ~2047u;
    // Reads after the first of an entry stay at 4-aligned places only when the size is a
    // multiple of 4, and a read that can never fit the ring would stall the stream for good.
    readSize = (readSize + 3) & ~3u;
    if (readSize > ((bufferSize - 33) & ~3u))
        readSize = (bufferSize - 33) & ~3u;
    stream->m_readSize = readSize;
    stream->m_lowWaterMark = int32_t(bufferSize / 3);
    stream->m_defaultParser = defaultParser ? defaultParser : StreamDefaultParser;
    stream->m_defaultParserData = defaultParserData;
    stream->m_defaultEntryFlags = defaultEntryFlags;
    // The first consumer and the first parser are members of the stream, so a stream has both
    // without further allocation. Consumer id 1 is also where Parse sends remainders.
    stream->m_firstConsumer.stream = stream;
    stream->m_firstConsumer.id = 1;
    stream->m_firstParser.target = 1;
    return &stream->m_firstConsumer;
}

// Takes any consumer of the stream and ends the whole stream, so pointers to its other consumers,
// chunks and entries are dead afterwards. The ring buffer stays with the caller and is not freed.
void Stream::Destroy(StreamConsumer* consumer)
{
    if (!consumer || !consumer->stream || consumer->stream->m_magic != StreamMagic)
        return;
    Stream* s = consumer->stream;
    // StopAll does not cancel a request in flight; the loop below waits for it. m_busy is needed
    // besides m_state, because OnRequest still touches the stream after StartNext has set it idle,
    // and freeing the memory at that moment would pull it from under the callback.
    StopAll(consumer);
    while (__atomic_load_n(&s->m_state, __ATOMIC_ACQUIRE) == StreamRunning ||
           __atomic_load_n(&s->m_busy, __ATOMIC_ACQUIRE) != 0)
        platform::SleepMs(1);
    // A handle given by the caller is left open, since the stream does not own it. Its own file is
    // closed without a callback, and the wait must end before the memory goes because the request
    // is a member of the stream.
    if (s->m_openFile && !(s->m_flags & StreamFlagGivenFile))
    {
        s->m_requestKind = KindNone;
        if (Request::Close(&s->m_request, s->m_openFile, nullptr, nullptr, 0))
            while (Request::Wait(&s->m_request, DeadlineAfterMs(1)) == RequestPending)
                ;
        s->m_openFile = nullptr;
    }
    while (StreamChunk* c = s->m_chunkHead)
    {
        s->m_chunkHead = c->next;
        FileSystemFree(c, sizeof(StreamChunk));
    }
    // Both lists are freed from the second node on; the first nodes live inside the stream and go
    // with it.
    for (StreamParser* p = s->m_firstParser.next; p;)
    {
        StreamParser* next = p->next;
        FileSystemFree(p, sizeof(StreamParser));
        p = next;
    }
    for (StreamConsumer* c = s->m_firstConsumer.next; c;)
    {
        StreamConsumer* next = c->next;
        FileSystemFree(c, sizeof(StreamConsumer));
        c = next;
    }
    FileSystemFree(s->m_entries, uint32_t(sizeof(StreamEntry) * s->m_entryCount));
    s->m_magic = 0;
    s->~Stream();
    FileSystemFree(s, sizeof(Stream));
}

// ---- Entries ----

StreamEntry* Stream::FindEntry(uint32_t handle)
{
    // The low byte is the slot and the whole handle must match. Handle 0x0503 names slot 3, and
    // once that slot has been taken again with a new generation the old handle finds nothing
    // instead of the newer entry.
    const uint32_t index = handle & 0xFF;
    if (index >= m_entryCount)
        return nullptr;
    StreamEntry* e = &m_entries[index];
    if (e->handle != handle || e->state == StreamEntryFree)
        return nullptr;
    return e;
}

StreamEntry* Stream::TakeFreeEntry()
{
    // Finished entries are not returned to the free stack at once, so an empty stack is first
    // refilled from them. Null means that the entries are still queued, being read or referred to
    // by chunks in the ring.
    if (!m_free)
        ReclaimEntries();
    StreamEntry* e = m_free;
    if (!e)
        return nullptr;
    m_free = e->next;
    const uint32_t index = uint32_t(e - m_entries);
    *e = StreamEntry();
    e->handle = NextGeneration() | index;
    return e;
}

// Unlinks the entry from the queue and pushes it on the free stack; the lock must be held. The old
// handle stays in the slot, but the free state keeps FindEntry from accepting it.
void Stream::FreeEntry(StreamEntry* e)
{
    if (e->previous)
        e->previous->next = e->next;
    else if (m_first == e)
        m_first = e->next;
    if (e->next)
        e->next->previous = e->previous;
    else if (m_last == e)
        m_last = e->previous;
    // Stepping back keeps the place in the queue. With A, B, C queued and B current, freeing B
    // makes A current, and StartNext goes on at A's next, which is C. Without a predecessor
    // m_current becomes null and StartNext begins at m_first.
    if (m_current == e)
        m_current = e->previous;
    e->state = StreamEntryFree;
    e->previous = nullptr;
    e->next = m_free;
    m_free = e;
}

void Stream::ReclaimEntries()
{
    // Entries whose chunks have all left the ring; the current one too once the stream is idle.
    StreamEntry* e = m_first;
    while (e)
    {
        // Read before FreeEntry, which reuses the next field for the free stack.
        StreamEntry* next = e->next;
        const bool finished = e->state == StreamEntryReadCompletely || e->state == StreamEntryCancelled;
        // While the stream is active the engine still works on the current entry and uses it as
        // its place in the queue, so it must stay even when it is finished.
        const bool mayGo = e != m_current || m_state == StreamIdle;
        if (finished && mayGo && e->liveChunks == 0)
            FreeEntry(e);
        if (e == m_current)
            break;
        e = next;
    }
}

// Entered with the lock held, as BeginEntry left it, and returns with it released. An active
// stream just gets the entry linked, and StartNext finds it later; an idle one is started on the
// calling thread, so parsers for a memory entry may run before this returns.
uint32_t Stream::Append(StreamEntry* e)
{
    e->state = StreamEntryQueued;
    e->previous = m_last;
    e->next = nullptr;
    if (m_last)
        m_last->next = e;
    else
        m_first = e;
    m_last = e;
    // Copied while the lock is held: afterwards the entry can be finished, reclaimed and given a
    // new handle by another thread.
    const uint32_t handle = e->handle;
    if (m_state != StreamIdle)
    {
        MutexUnlock(m_lock);
        return handle;
    }
    // Set before the lock is dropped, so a second appender sees a stream that is not idle and does
    // not start a second driver.
    __atomic_store_n(&m_state, int32_t(StreamRunning), __ATOMIC_RELEASE);
    const int32_t priority = e->kind == 1 ? 0 : (m_low ? m_urgentPriority : m_normalPriority);
    MutexUnlock(m_lock);
    Action a;
    a.kind = Action::StartNext;
    a.priority = priority;
    Run(a);
    return handle;
}

// On success the lock stays held until Append releases it, so the caller can fill the entry
// unseen; on null it has been released. Nothing between the two may return early or take the lock
// again.
StreamEntry* Stream::BeginEntry(StreamConsumer* consumer)
{
    Stream* s = consumer->stream;
    MutexLock(s->m_lock);
    StreamEntry* e = s->TakeFreeEntry();
    if (!e)
        MutexUnlock(s->m_lock);
    return e;
}

// Null or 0 selects the stream's default for each setting. A caller therefore cannot ask for flags
// of 0 when the default is something else, and ReadMemory, which passes 0, gets the default flags.
uint32_t Stream::FinishEntry(StreamEntry* e, StreamParserFunction parser, void* parserData, uint32_t flags)
{
    e->parser = parser ? parser : m_defaultParser;
    e->parserData = parserData ? parserData : m_defaultParserData;
    e->flags = flags ? flags : m_defaultEntryFlags;
    return Append(e);
}

uint32_t Stream::QueueRead(StreamConsumer* consumer, const char* name, FileHandle* handle,
                           uint64_t startOffset, StreamParserFunction parser, void* parserData,
                           uint32_t flags)
{
    StreamEntry* e = BeginEntry(consumer);
    if (!e)
        return 0;
    e->kind = 0;
    if (name)
        std::strcpy(e->name, name);
    else
        e->given = handle;
    e->startOrSize = startOffset;
    return consumer->stream->FinishEntry(e, parser, parserData, flags);
}

uint32_t Stream::Read(StreamConsumer* consumer, const char* name, uint64_t startOffset,
                      StreamParserFunction parser, void* parserData, uint32_t flags)
{
    // The name must fit the entry's array with its terminator, since QueueRead and ContinueEntry
    // copy it without a length check.
    if (!consumer || !name || std::strlen(name) >= sizeof(StreamEntry::name))
        return 0;
    return QueueRead(consumer, name, nullptr, startOffset, parser, parserData, flags);
}

uint32_t Stream::ReadHandle(StreamConsumer* consumer, FileHandle* handle, uint64_t startOffset,
                            StreamParserFunction parser, void* parserData, uint32_t flags)
{
    if (!consumer || !handle)
        return 0;
    return QueueRead(consumer, nullptr, handle, startOffset, parser, parserData, flags);
}

// Queues the stream's present source once more: the given handle if there is one, otherwise the
// current name. It returns 0 when there is neither, as after an open that failed.
uint32_t Stream::ReadAgain(StreamConsumer* consumer, uint64_t startOffset, StreamParserFunction parser,
                           void* parserData, uint32_t flags)
{
    if (!consumer)
        return 0;
    Stream* s = consumer->stream;
    char name[256];
    // The source is copied in a scope of its own because Read and ReadHandle take the lock again
    // through BeginEntry.
    FileHandle* given = nullptr;
    {
        AutoMutex hold(s->m_lock);
        std::strcpy(name, s->m_currentName);
        if (s->m_flags & StreamFlagGivenFile)
            given = s->m_openFile;
    }
    if (given)
        return ReadHandle(consumer, given, startOffset, parser, parserData, flags);
    if (!name[0])
        return 0;
    return Read(consumer, name, startOffset, parser, parserData, flags);
}

// The entry keeps the pointer and ScheduleRead copies from it piece by piece, so the memory must
// stay valid until the entry has been read completely. A null pointer is accepted with size 0;
// such an entry ends without a chunk.
uint32_t Stream::ReadMemory(StreamConsumer* consumer, const void* pointer, uint32_t size,
                            StreamParserFunction parser, void* parserData)
{
    if (!consumer || (!pointer && size))
        return 0;
    StreamEntry* e = BeginEntry(consumer);
    if (!e)
        return 0;
    e->kind = 1;
    e->memory = static_cast<const uint8_t*>(pointer);
    e->startOrSize = size;
    return consumer->stream->FinishEntry(e, parser, parserData, 0);
}

// ---- Parsers and consumers ----

void Stream::AddParser(StreamConsumer* consumer, uint32_t target, uintptr_t word1, uintptr_t word2)
{
    if (!consumer)
        return;
    Stream* s = consumer->stream;
    AutoMutex hold(s->m_lock);
    // The first call fills the built-in parser node, which until then runs with its initial words
    // and target 1. Later calls append nodes, and Parse tries them in the order they were added.
    if (!s->m_parserFilled)
    {
        s->m_firstParser.word1 = word1;
        s->m_firstParser.word2 = word2;
        s->m_firstParser.target = target;
        s->m_parserFilled = true;
        return;
    }
    auto* p = static_cast<StreamParser*>(FileSystemAllocate(sizeof(StreamParser), alignof(StreamParser)));
    if (!p)
        return;
    new (p) StreamParser();
    p->word1 = word1;
    p->word2 = word2;
    p->target = target;
    StreamParser* last = &s->m_firstParser;
    while (last->next)
        last = last->next;
    // Parsing walks the list without the lock: the node is whole before it is linked.
    __atomic_store_n(&last->next, p, __ATOMIC_RELEASE);
}

void Stream::AddParserForMe(StreamConsumer* consumer, uintptr_t word1, uintptr_t word2)
{
    if (consumer)
        AddParser(consumer, consumer->id, word1, word2);
}

// The new consumer receives chunks from parsers whose target is its id. It is freed by Destroy
// together with the stream.
StreamConsumer* Stream::AddConsumer(StreamConsumer* consumer)
{
    if (!consumer)
        return nullptr;
    Stream* s = consumer->stream;
    auto* c =
        static_cast<StreamConsumer*>(FileSystemAllocate(sizeof(StreamConsumer), alignof(StreamConsumer)));
    if (!c)
        return nullptr;
    new (c) StreamConsumer();
    AutoMutex hold(s->m_lock);
    c->stream = s;
    c->id = ++s->m_consumerCount;
    StreamConsumer* last = &s->m_firstConsumer;
    while (last->next)
        last = last->next;
    last->next = c;
    return c;
}

// Chunks of all consumers share one list in ring order, so the search skips those of others and
// those already taken or released. A null start means from the head of the list.
StreamChunk* Stream::NextNewChunkFor(StreamChunk* after, uint32_t consumer)
{
    for (StreamChunk* c = after ? after->next : m_chunkHead; c; c = c->next)
        if (c->consumer == consumer && c->state == StreamChunkNew)
            return c;
    return nullptr;
}

// Hands out the consumer's oldest waiting chunk, or null. The data stays in the ring and still
// counts in m_buffered until ReleaseRequest. With chunks of 100 and 50 bytes pending is 150, then
// 50, then 0, and at 0 the watermark is disarmed too.
StreamChunk* Stream::TakeCompletedData(StreamConsumer* consumer)
{
    if (!consumer)
        return nullptr;
    Stream* s = consumer->stream;
    AutoMutex hold(s->m_lock);
    if (consumer->pending == 0 || !consumer->nextChunk)
        return nullptr;
    StreamChunk* c = consumer->nextChunk;
    c->state = StreamChunkTaken;
    consumer->pending -= c->length;
    if (StreamEntry* e = s->FindEntry(c->entryHandle))
        e->parsedBytes -= c->length;
    consumer->nextChunk = s->NextNewChunkFor(c, consumer->id);
    if (consumer->pending == 0)
    {
        consumer->nextChunk = nullptr;
        s->m_flags &= ~StreamFlagWatermarkArmed;
    }
    return c;
}

// Needs the lock. It marks the chunk and corrects the counts but frees nothing: ScheduleRead
// removes released chunks from the head of the list, so one released out of order keeps its space
// until those before it are released as well.
void Stream::ReleaseChunkLocked(StreamChunk* c)
{
    // A chunk nobody took yet leaves its consumer's queue first.
    if (c->state == StreamChunkNew)
    {
        for (StreamConsumer* k = &m_firstConsumer; k; k = k->next)
        {
            if (k->id != c->consumer)
                continue;
            k->pending -= k->pending >= c->length ? c->length : k->pending;
            if (k->nextChunk == c)
                k->nextChunk = NextNewChunkFor(c, k->id);
            if (k->pending == 0)
                k->nextChunk = nullptr;
        }
        if (StreamEntry* e = FindEntry(c->entryHandle))
            e->parsedBytes -= e->parsedBytes >= c->length ? c->length : e->parsedBytes;
    }
    c->state = StreamChunkReleased;
    // StopAll has already set m_buffered to 0 without the withdrawn chunks; subtracting them here
    // would drive the count below 0.
    if (!c->withdrawn)
        AddBuffered(-int32_t(c->length));
}

// Keeps m_low in step with the fill level. Growing to the mark clears it, and falling through the
// mark sets it once: with a mark of 21845, going from 22000 to 21000 raises the running request,
// while a further drop to 20000 changes nothing.
void Stream::AddBuffered(int32_t delta)
{
    const int32_t before = m_buffered;
    m_buffered += delta;
    if (delta > 0)
    {
        if (m_buffered >= m_lowWaterMark)
            m_low = 0;
        return;
    }
    if (before >= m_lowWaterMark && m_buffered < m_lowWaterMark)
    {
        m_low = 1;
        if (m_state == StreamRunning)
            Request::SetPriority(&m_request, m_urgentPriority);
    }
}

// Gives a chunk back and may run the reading engine, parsers included, on the calling thread. The
// pointer must not be used afterwards, because the next ScheduleRead can free the chunk.
void Stream::ReleaseRequest(StreamConsumer* consumer, StreamChunk* chunk)
{
    if (!consumer || !chunk)
        return;
    Stream* s = consumer->stream;
    MutexLock(s->m_lock);
    if (chunk->state == StreamChunkReleased)
    {
        MutexUnlock(s->m_lock);
        return;
    }
    s->ReleaseChunkLocked(chunk);
    bool fire = false;
    // The percentage is a whole number rounded down: in a ring of 1000 bytes with a mark of 25,
    // 249 buffered bytes give 24 and fire, 250 give 25 and do not.
    const uint32_t ringSize = uint32_t(s->m_ringEnd - s->m_ringStart);
    if (s->m_state == StreamRunning && s->m_current && s->m_current->state == StreamEntryReading &&
        (s->m_flags & StreamFlagWatermarkArmed) && s->m_watermarkCallback &&
        int64_t(s->m_buffered) * 100 / ringSize < s->m_watermarkPercent)
    {
        // Disarmed before the call, so the callback comes once per ArmWatermark and may arm it
        // again itself. It runs after the unlock, which lets it call stream methods that take the
        // lock.
        s->m_flags &= ~StreamFlagWatermarkArmed;
        fire = true;
    }
    const StreamWatermarkCallback callback = s->m_watermarkCallback;
    void* data = s->m_watermarkData;
    const bool resume = s->m_state == StreamWaitingForSpace;
    int32_t priority = 0;
    if (resume)
    {
        // Changing the state under the lock makes this thread the one driver, so a second release
        // at the same time does not resume again. m_busy is raised before the unlock to hold
        // Destroy back until Run has returned.
        __atomic_store_n(&s->m_state, int32_t(StreamRunning), __ATOMIC_RELEASE);
        priority = s->CurrentReadPriority();
        __atomic_add_fetch(&s->m_busy, 1u, __ATOMIC_ACQ_REL);
    }
    MutexUnlock(s->m_lock);
    if (fire)
        callback(&s->m_firstConsumer, data);
    if (resume)
    {
        Action a;
        a.kind = Action::Schedule;
        a.priority = priority;
        s->Run(a);
        __atomic_sub_fetch(&s->m_busy, 1u, __ATOMIC_ACQ_REL);
    }
}

int32_t Stream::CurrentReadPriority() const
{
    if (m_current && m_current->kind == 1)
        return 0;
    return m_low ? m_urgentPriority : m_normalPriority;
}

// ---- Queries and settings ----

StreamEntry* Stream::GetEntry(StreamConsumer* consumer, uint32_t handle)
{
    if (!consumer)
        return nullptr;
    AutoMutex hold(consumer->stream->m_lock);
    return consumer->stream->FindEntry(handle);
}

// Bytes of this entry that were parsed and not yet taken; bytes in the ring that no parser has cut
// are not counted. An unknown handle gives 0.
uint32_t Stream::GetBufferedSize(StreamConsumer* consumer, uint32_t handle)
{
    if (!consumer)
        return 0;
    AutoMutex hold(consumer->stream->m_lock);
    StreamEntry* e = consumer->stream->FindEntry(handle);
    return e ? e->parsedBytes : 0;
}

// The entry of the next chunk this consumer would take, which can lie well behind the one being
// read. 0 means that no chunk is waiting.
uint32_t Stream::GetCurrentEntry(StreamConsumer* consumer)
{
    if (!consumer)
        return 0;
    AutoMutex hold(consumer->stream->m_lock);
    return consumer->nextChunk ? consumer->nextChunk->entryHandle : 0;
}

// Affects chunks nobody took; taken ones stay with their consumers. Walking on through c->next
// works because releasing marks a chunk and leaves it linked.
void Stream::WithdrawChunks(uint32_t handle)
{
    for (StreamChunk* c = m_chunkHead; c; c = c->next)
        if (c->entryHandle == handle && c->state == StreamChunkNew)
            ReleaseChunkLocked(c);
}

// A queued entry vanishes at once. For one being read the state is only marked: a request in
// flight runs to its end, and the next step of the engine sees the mark, drops the bytes and goes
// on with the following entry.
void Stream::Cancel(StreamConsumer* consumer, uint32_t handle)
{
    if (!consumer)
        return;
    Stream* s = consumer->stream;
    MutexLock(s->m_lock);
    StreamEntry* e = s->FindEntry(handle);
    if (!e)
    {
        MutexUnlock(s->m_lock);
        return;
    }
    if (e->state == StreamEntryQueued)
    {
        s->FreeEntry(e);
        MutexUnlock(s->m_lock);
        return;
    }
    e->state = StreamEntryCancelled;
    s->WithdrawChunks(handle);
    // A stream waiting for ring space has no request to finish the cancelled entry: go on here.
    const bool restart = s->m_state == StreamWaitingForSpace && s->m_current == e;
    int32_t priority = 0;
    if (restart)
    {
        __atomic_store_n(&s->m_state, int32_t(StreamRunning), __ATOMIC_RELEASE);
        priority = s->m_low ? s->m_urgentPriority : s->m_normalPriority;
        __atomic_add_fetch(&s->m_busy, 1u, __ATOMIC_ACQ_REL);
    }
    MutexUnlock(s->m_lock);
    if (restart)
    {
        Action a;
        a.kind = Action::StartNext;
        a.priority = priority;
        s->Run(a);
        __atomic_sub_fetch(&s->m_busy, 1u, __ATOMIC_ACQ_REL);
    }
}

// Stops the whole stream, for all its consumers. A request in flight is left to finish, so the
// state can stay running for a while after the return; the engine then finds the current entry
// cancelled and goes idle.
void Stream::StopAll(StreamConsumer* consumer)
{
    if (!consumer)
        return;
    Stream* s = consumer->stream;
    AutoMutex hold(s->m_lock);
    // Walks back from the end over the queued entries and stops at the first other one. The
    // previous pointer is saved because FreeEntry clears it.
    for (StreamEntry* e = s->m_last; e && (e->state == StreamEntryQueued || e->state == StreamEntryReading);)
    {
        StreamEntry* previous = e->previous;
        if (e->state == StreamEntryQueued)
            s->FreeEntry(e);
        else
            break;
        e = previous;
    }
    if (s->m_current)
    {
        // Entries before the current one go even if chunks still name them. ScheduleRead later
        // looks the owner up by handle and skips the count when it is gone.
        while (s->m_first && s->m_first != s->m_current)
            s->FreeEntry(s->m_first);
        s->m_current->state = StreamEntryCancelled;
        s->m_current->parsedBytes = 0;
    }
    for (StreamConsumer* k = &s->m_firstConsumer; k; k = k->next)
    {
        k->pending = 0;
        k->nextChunk = nullptr;
    }
    // A chunk a consumer holds stays in the ring until it comes back: its data is in use.
    for (StreamChunk* c = s->m_chunkHead; c; c = c->next)
    {
        if (c->state == StreamChunkTaken)
            c->withdrawn = 1;
        else
            c->state = StreamChunkReleased;
    }
    s->m_buffered = 0;
    // A waiting stream has no request that would bring it to idle, so that is done here; otherwise
    // Destroy's caller could not append again and nothing would start it.
    if (s->m_state == StreamWaitingForSpace)
        __atomic_store_n(&s->m_state, int32_t(StreamIdle), __ATOMIC_RELEASE);
    s->m_flags &= ~StreamFlagWatermarkArmed;
}

void Stream::SetLowWaterMark(StreamConsumer* consumer, int32_t bytes)
{
    if (!consumer)
        return;
    AutoMutex hold(consumer->stream->m_lock);
    consumer->stream->m_lowWaterMark = bytes;
}

// Makes reads urgent until Unboost or until the buffered bytes reach the low-water mark, whichever
// comes first, and raises a request already in flight. Unboost affects later requests and leaves
// the present one as it is.
void Stream::Boost(StreamConsumer* consumer)
{
    if (!consumer)
        return;
    Stream* s = consumer->stream;
    AutoMutex hold(s->m_lock);
    s->m_low = 1;
    if (s->m_state == StreamRunning)
        Request::SetPriority(&s->m_request, s->m_urgentPriority);
}

void Stream::Unboost(StreamConsumer* consumer)
{
    if (!consumer)
        return;
    AutoMutex hold(consumer->stream->m_lock);
    consumer->stream->m_low = 0;
}

// Parsing starts once the unparsed bytes reach start and, within one pass, goes on until fewer
// than stop are left. The end of an entry overrides start, so short tails are parsed too.
void Stream::SetParseThresholds(StreamConsumer* consumer, int32_t start, int32_t stop)
{
    if (!consumer)
        return;
    AutoMutex hold(consumer->stream->m_lock);
    consumer->stream->m_parseThreshold = start;
    consumer->stream->m_parseStop = stop;
}

void Stream::SetWatermark(StreamConsumer* consumer, StreamWatermarkCallback callback, void* data,
                          int32_t percent)
{
    if (!consumer)
        return;
    AutoMutex hold(consumer->stream->m_lock);
    consumer->stream->m_watermarkCallback = callback;
    consumer->stream->m_watermarkData = data;
    consumer->stream->m_watermarkPercent = percent;
}

// Has an effect at a later ReleaseRequest, when the level is compared with the mark. The arming is
// lost when the callback fires, when a consumer takes its last waiting chunk, and in StopAll.
void Stream::ArmWatermark(StreamConsumer* consumer)
{
    if (!consumer)
        return;
    AutoMutex hold(consumer->stream->m_lock);
    consumer->stream->m_flags |= StreamFlagWatermarkArmed;
}

int32_t Stream::GetState(StreamConsumer* consumer)
{
    if (!consumer)
        return StreamIdle;
    AutoMutex hold(consumer->stream->m_lock);
    return consumer->stream->m_state;
}
int32_t Stream::GetBuffered(StreamConsumer* consumer)
{
    if (!consumer)
        return 0;
    AutoMutex hold(consumer->stream->m_lock);
    return consumer->stream->m_buffered;
}
uint32_t Stream::GetRingSize(StreamConsumer* consumer)
{
    return consumer ? uint32_t(consumer->stream->m_ringEnd - consumer->stream->m_ringStart) : 0;
}
uint64_t Stream::GetSourceSize(StreamConsumer* consumer)
{
    if (!consumer)
        return 0;
    AutoMutex hold(consumer->stream->m_lock);
    return consumer->stream->m_fileSize;
}
uint32_t Stream::GetReadSize(StreamConsumer* consumer)
{
    return consumer ? consumer->stream->m_readSize : 0;
}
int32_t Stream::GetLowWaterMark(StreamConsumer* consumer)
{
    return consumer ? consumer->stream->m_lowWaterMark : 0;
}
bool Stream::IsLow(StreamConsumer* consumer)
{
    if (!consumer)
        return false;
    AutoMutex hold(consumer->stream->m_lock);
    return consumer->stream->m_low != 0;
}
int32_t Stream::GetRequestPriority(StreamConsumer* consumer)
{
    return consumer ? __atomic_load_n(&consumer->stream->m_request.priority, __ATOMIC_ACQUIRE) : 0;
}

// ---- The reading engine ----
// It runs on whichever thread moves the stream on: the appender, a releaser, or the device's
// I/O worker when a request finishes. Only one request is in flight, so only one driver runs.

void Stream::Run(Action a)
{
    while (a.kind != Action::None)
    {
        switch (a.kind)
        {
        case Action::StartNext:
            a = StartNext(a.priority);
            break;
        case Action::Continue:
            a = ContinueEntry(a.priority);
            break;
        case Action::Schedule:
            a = ScheduleRead(a.priority);
            break;
        case Action::Completed:
            a = ReadCompleted(a.bytes);
            break;
        default:
            a.kind = Action::None;
            break;
        }
    }
}

// Picks the next queued entry after the current one and passes over those already finished or
// cancelled. Without one the stream goes idle under the same lock that Append uses, so an entry
// added at that moment is either found here or starts the engine itself.
Stream::Action Stream::StartNext(int32_t priority)
{
    AutoMutex hold(m_lock);
    StreamEntry* candidate = m_current ? m_current->next : m_first;
    if (m_current && m_current->state == StreamEntryQueued)
        candidate = m_current;
    while (candidate && candidate->state != StreamEntryQueued)
        candidate = candidate->next;
    if (!candidate)
    {
        if (m_current)
            m_current->drained = 1;
        __atomic_store_n(&m_state, int32_t(StreamIdle), __ATOMIC_RELEASE);
        return Action{};
    }
    m_current = candidate;
    // Each entry begins on a 16-byte boundary. Setting m_fill to the same place discards what the
    // entry before left unparsed; the 16 or 17 bytes that ScheduleRead keeps free are what the
    // rounding may use.
    m_parse = RoundUp16(m_parse);
    candidate->ringPosition = m_parse;
    candidate->state = StreamEntryReading;
    candidate->ended = 0;
    m_fill = m_parse;
    Action a;
    a.kind = Action::Continue;
    a.priority = priority;
    return a;
}

// Gets the right source open and may run up to three times for one entry. With file "a" open and
// "b" wanted, the first pass closes "a", the second opens "b", and the third finds the names equal
// and goes on to the read at the start offset.
Stream::Action Stream::ContinueEntry(int32_t priority)
{
    MutexLock(m_lock);
    StreamEntry* e = m_current;
    Action schedule;
    schedule.kind = Action::Schedule;
    schedule.priority = priority;
    if (!e || e->state == StreamEntryCancelled)
    {
        MutexUnlock(m_lock);
        Action a;
        a.kind = Action::StartNext;
        a.priority = priority;
        return a;
    }
    if (e->kind == 1)
    {
        m_filePosition = 0;
        m_fileSize = e->startOrSize;
        MutexUnlock(m_lock);
        return schedule;
    }
    // There is room for one handle, so a file the stream opened itself must be closed before
    // another is opened or a given handle is adopted.
    const bool ownFileOpen = m_openFile && !(m_flags & StreamFlagGivenFile);
    if (!e->given && ownFileOpen && std::strcmp(e->name, m_currentName) == 0)
    {
        // The same file again: no close and no open.
        m_filePosition = e->startOrSize;
        m_fileSize = m_openFile->size;
        MutexUnlock(m_lock);
        return schedule;
    }
    if (ownFileOpen)
    {
        FileHandle* file = m_openFile;
        m_requestKind = KindClose;
        m_requestPriority = priority;
        if (!e->given)
            std::strcpy(m_currentName, e->name);
        // The lock must be free here: a request that cannot be queued calls OnRequest before
        // returning, and that takes the lock. For the same reason the result is ignored. Nothing
        // of the stream may be touched after the call, as its completion may already be driving
        // the engine.
        MutexUnlock(m_lock);
        Request::Close(&m_request, file, OnRequest, this, priority);
        return Action{};
    }
    // A given handle is just forgotten, not closed, because it belongs to the caller.
    if (m_flags & StreamFlagGivenFile)
    {
        m_openFile = nullptr;
        m_flags &= ~StreamFlagGivenFile;
    }
    if (e->given)
    {
        m_flags |= StreamFlagGivenFile;
        m_openFile = e->given;
        m_currentName[0] = 0;
        m_fileSize = e->given->size;
        m_filePosition = e->startOrSize;
        MutexUnlock(m_lock);
        return schedule;
    }
    std::strcpy(m_currentName, e->name);
    // A local copy, as the entry may be read only under the lock. Request::Open copies the path,
    // so this one need not outlive the call.
    char name[sizeof(StreamEntry::name)];
    std::strcpy(name, e->name);
    m_requestKind = KindOpen;
    m_requestPriority = priority;
    MutexUnlock(m_lock);
    Request::Open(&m_request, name, OpenExisting, OnRequest, this, priority);
    return Action{};
}

// The completion of opens, closes and reads, and the way the engine goes on after each. m_busy is
// raised before anything else and lowered last; after that Destroy may free the stream.
void Stream::OnRequest(Request* request)
{
    auto* s = static_cast<Stream*>(request->userData);
    __atomic_add_fetch(&s->m_busy, 1u, __ATOMIC_ACQ_REL);
    MutexLock(s->m_lock);
    const uint32_t kind = s->m_requestKind;
    s->m_requestKind = KindNone;
    const int32_t result = request->GetResult();
    Action a;
    a.priority = s->m_requestPriority;
    switch (kind)
    {
    case KindOpen:
        if (result == RequestDone && request->file)
        {
            s->m_openFile = request->file;
            s->m_flags &= ~StreamFlagGivenFile;
            a.kind = Action::Continue; // now the name matches the open file
        }
        else
        {
            // Skipped: consumers see nothing of a file that cannot be opened.
            s->m_currentName[0] = 0;
            // Freeing the entry makes its handle unknown and moves m_current back, so StartNext
            // finds the entry that followed.
            if (s->m_current && s->m_current->liveChunks == 0)
                s->FreeEntry(s->m_current);
            else if (s->m_current)
                s->m_current->state = StreamEntryCancelled;
            a.kind = Action::StartNext;
            a.priority = s->m_low ? s->m_urgentPriority : s->m_normalPriority;
        }
        break;
    case KindClose:
        s->m_openFile = nullptr;
        a.kind = Action::Continue;
        break;
    // The result is not looked at: a read that failed with fewer bytes than asked for ends the
    // entry in ReadCompleted just as the end of the file does.
    case KindRead:
        a.kind = Action::Completed;
        a.bytes = request->done;
        break;
    default:
        break;
    }
    MutexUnlock(s->m_lock);
    s->Run(a);
    __atomic_sub_fetch(&s->m_busy, 1u, __ATOMIC_ACQ_REL);
}

Stream::Action Stream::ScheduleRead(int32_t priority)
{
    MutexLock(m_lock);
    StreamEntry* e = m_current;
    if (!e || e->state == StreamEntryCancelled)
    {
        MutexUnlock(m_lock);
        Action a;
        a.kind = Action::StartNext;
        a.priority = priority;
        return a;
    }
    // 1. Released chunks at the head leave the ring.
    while (m_chunkHead && m_chunkHead->state == StreamChunkReleased)
    {
        // Removal stops at the first chunk still in use, since m_consumed can advance only over an
        // unbroken run of released ones. Lowering liveChunks is what finally lets ReclaimEntries
        // free the owner.
        StreamChunk* c = m_chunkHead;
        m_chunkHead = c->next;
        if (!m_chunkHead)
            m_chunkTail = nullptr;
        if (StreamEntry* owner = FindEntry(c->entryHandle))
            --owner->liveChunks;
        FileSystemFree(c, sizeof(StreamChunk));
    }
    // With no chunk left, the oldest data still needed is the unparsed data.
    m_consumed = m_chunkHead ? m_chunkHead->data : m_parse;
    ReclaimEntries();

    // 2. Free space, moving the unparsed tail to the ring's start when the end is too close.
    int64_t space;
    // True when the data has wrapped and new bytes go below the oldest chunk: fill at 1000 and
    // consumed at 5000 leave 3983. The 17 bytes keep m_fill below m_consumed even after StartNext
    // rounds up by 15, so equal pointers cannot mean a full ring.
    if (m_consumed > m_fill)
        space = int64_t(m_consumed - m_fill) - 17;
    else
    {
        // Not wrapped: free up to the ring's end less 16, so that rounding up for the next entry
        // stays inside the ring. With a ring of 65536 and the fill at 60000 there are 5520 bytes.
        space = int64_t(m_ringEnd - m_fill) - 16;
        if (space < int64_t(m_readSize))
        {
            // A parser gets one pointer and one length, so unparsed bytes must stay in one piece
            // with what is read next. That is why the tail is moved along to the start instead of
            // being split.
            const uint32_t unparsed = uint32_t(m_fill - m_parse);
            // Shifts the tail so that it ends at a multiple of 16 from the ring's start, where the
            // next file read lands: 100 unparsed bytes get an offset of 12 and the read begins at
            // 112. Memory entries are copied and need no such place.
            const uint32_t offset = (e->kind == 1 || unparsed % 16 == 0) ? 0 : 16 - unparsed % 16;
            uint8_t* destination = m_ringStart + offset;
            // Nothing taken or waiting lies anywhere: the whole ring is free around the tail.
            const bool fits = m_chunkHead
                                  ? destination + unparsed + 17 <= m_consumed
                                  : int64_t(offset) + unparsed + 17 <= int64_t(m_ringEnd - m_ringStart);
            if (fits && destination != m_parse)
            {
                // Without chunks the old and new places may overlap, hence memmove.
                std::memmove(destination, m_parse, unparsed);
                m_logicalStart = destination;
                m_parse = destination;
                m_fill = destination + unparsed;
                if (!m_chunkHead)
                    m_consumed = m_parse;
            }
            if (m_consumed > m_fill)
                space = int64_t(m_consumed - m_fill) - 17;
            else
                space = int64_t(m_ringEnd - m_fill) - 16;
            // Still no room for a whole read and nothing held: the tail goes to the very start,
            // giving up the end's alignment for the most room a shorter read can use.
            if (space < int64_t(m_readSize) && !m_chunkHead && m_parse != m_ringStart &&
                unparsed + 17 <= uint32_t(m_ringEnd - m_ringStart))
            {
                std::memmove(m_ringStart, m_parse, unparsed);
                m_logicalStart = m_parse = m_consumed = m_ringStart;
                m_fill = m_ringStart + unparsed;
                space = int64_t(m_ringEnd - m_fill) - 16;
            }
        }
    }
    // 3. No room for a read: wait for a release. With no chunk held nothing can be released, so
    // waiting would stall the stream for good: what room there is takes a shorter read (whole
    // words for a file, keeping its reads 4-aligned), and only when the entry's unparsed data
    // fills the ring (no chunk can be cut from it, a length from the data longer than the ring
    // can hold) does the entry end cancelled, its unparsed bytes dropped, and the next start.
    uint32_t readSize = m_readSize;
    // With 50 bytes of room a file read asks for 48 and a memory entry may take all 50.
    if (space < int64_t(m_readSize) && !m_chunkHead)
        readSize = space <= 0 ? 0 : (e->kind == 1 ? uint32_t(space) : uint32_t(space) & ~3u);
    if (readSize == 0 && !m_chunkHead)
    {
        e->state = StreamEntryCancelled;
        m_parse = m_fill;
        MutexUnlock(m_lock);
        Action a;
        a.kind = Action::StartNext;
        a.priority = m_low ? m_urgentPriority : m_normalPriority;
        return a;
    }
    // The lock has been held since the released chunks were removed, so a release cannot slip in
    // unnoticed: it either came before and was counted, or it comes later, sees the waiting state
    // and resumes.
    if (m_chunkHead && space < int64_t(m_readSize))
    {
        __atomic_store_n(&m_state, int32_t(StreamWaitingForSpace), __ATOMIC_RELEASE);
        MutexUnlock(m_lock);
        return Action{};
    }
    // 4. Read.
    if (e->kind == 1)
    {
        // Copies as much as the space allows, not limited to m_readSize: with 10000 bytes left and
        // 4000 free, 4000 go now and the rest in later rounds. No request is involved, so the
        // completion is returned as the next step.
        const uint64_t rest = e->startOrSize - m_filePosition;
        const uint64_t n = rest < uint64_t(space) ? rest : uint64_t(space);
        std::memcpy(m_fill, e->memory + m_filePosition, size_t(n));
        m_lastReadSize = n;
        MutexUnlock(m_lock);
        Action a;
        a.kind = Action::Completed;
        a.bytes = n;
        return a;
    }
    FileHandle* file = m_openFile;
    uint8_t* target = m_fill;
    // Reads start at a multiple of 4. For a start offset of 10 the read begins at 8, and
    // ReadCompleted skips the 2 extra bytes.
    const uint64_t position = m_filePosition & ~uint64_t(3);
    // The size really asked for, which may be a shortened one; comparing with m_readSize instead
    // would take every shortened read for the end of the file.
    m_lastReadSize = readSize;
    m_requestKind = KindRead;
    m_requestPriority = priority;
    MutexUnlock(m_lock);
    Request::Read(&m_request, file, target, position, readSize, OnRequest, this, priority);
    return Action{};
}

Stream::Action Stream::ReadCompleted(uint64_t bytes)
{
    {
        AutoMutex hold(m_lock);
        StreamEntry* e = m_current;
        // For a cancelled entry m_fill does not move, so the bytes that arrived are overwritten by
        // the next entry.
        if (e && e->state != StreamEntryCancelled)
        {
            if (e->kind == 1)
            {
                m_fill += bytes;
                m_filePosition += bytes;
                if (m_filePosition >= e->startOrSize)
                    e->ended = 1;
            }
            else
            {
                // Offset 10 with 12288 bytes read from 8 skips 2 and moves the position to 12296,
                // so later skips are 0. The clamp covers a read that ends inside the skipped
                // bytes.
                uint64_t skip = m_filePosition & 3;
                if (skip > bytes)
                    skip = bytes;
                m_parse += skip;
                m_fill += bytes;
                m_filePosition += bytes - skip;
                // A short read marks the end. When the file ends exactly with a full read, one
                // more read returning 0 bytes is needed to find that out.
                if (bytes < m_lastReadSize)
                    e->ended = 1;
            }
        }
    }
    return Parse();
}

// Cuts chunks off the unparsed data until the parsers want more, the stop threshold is reached or
// the entry ends, then decides the next step. Parsers run without the lock, so what they were
// given is copied first and the entry is checked again afterwards.
Stream::Action Stream::Parse()
{
    bool produced = false;
    for (;;)
    {
        MutexLock(m_lock);
        StreamEntry* e = m_current;
        if (!e || e->state == StreamEntryCancelled)
        {
            MutexUnlock(m_lock);
            break;
        }
        const uint32_t length = uint32_t(m_fill - m_parse);
        // The flag stays set until a pass has produced a chunk. With start 4096 and stop 1024,
        // 5000 bytes begin a pass; after chunks of 2000 and 2000 the remaining 1000 end it, and
        // parsing waits for 4096 again.
        if (int64_t(length) >= m_parseThreshold)
            m_flags |= StreamFlagParseReady;
        const bool run = length > 0 && ((m_flags & StreamFlagParseReady) || e->ended);
        if (!run)
        {
            MutexUnlock(m_lock);
            break;
        }
        const uint8_t* data = m_parse;
        const uint32_t handle = e->handle;
        const StreamParserFunction function = e->parser;
        void* parserData = e->parserData;
        const bool ended = e->ended != 0;
        const uint32_t flags = e->flags;
        MutexUnlock(m_lock);

        uint32_t chunkLength = 0;
        uint32_t target = 0;
        bool final = false;
        // A parser answering StreamParseLast ends its entry with that chunk: the bytes after it
        // are dropped and nothing more of the entry is read.
        bool last = false;
        // The same function is called with the words of each node in turn, and the first node that
        // yields a valid chunk decides which consumer receives it.
        for (StreamParser* p = &m_firstParser; p; p = __atomic_load_n(&p->next, __ATOMIC_ACQUIRE))
        {
            uint32_t out = 0;
            const uint32_t result =
                function ? function(data, length, handle, parserData, p->word1, p->word2, &out) : 0;
            // A last chunk longer than what is there is not believed either: more bytes first.
            if (result == StreamParseLast && out <= length)
                last = true;
            // A length from the data itself is believed only when it lies inside what is there.
            const bool chunk = result != StreamParseMore && result != StreamParseLast;
            if ((chunk || last) && out >= 1 && out <= length)
            {
                chunkLength = out;
                target = p->target;
                break;
            }
            if (last)
                break;
        }
        if (last)
        {
            MutexLock(m_lock);
            if (m_current == e && e->state != StreamEntryCancelled)
                e->ended = 1;
            MutexUnlock(m_lock);
            final = true;
            // The last answer may come without a chunk; the rest of the entry is then dropped and
            // nothing is handed out.
            if (chunkLength == 0)
            {
                AutoMutex hold(m_lock);
                if (m_current == e)
                    m_parse = m_fill;
                break;
            }
        }
        if (chunkLength == 0)
        {
            // No parser could cut anything. Before the end that means waiting for the next read;
            // at the end the whole rest goes to consumer 1 as one chunk, or is dropped if the
            // entry's flags forbid a remainder.
            if (!ended || (flags & StreamEntryNoRemainder))
                break;
            chunkLength = length;
            target = 1;
            final = true;
        }

        auto* chunk =
            static_cast<StreamChunk*>(FileSystemAllocate(sizeof(StreamChunk), alignof(StreamChunk)));
        MutexLock(m_lock);
        // Cancel or StopAll may have run while the parsers did. Linking the chunk then would
        // deliver data of an entry whose chunks were already withdrawn.
        if (!chunk || m_current != e || e->state == StreamEntryCancelled)
        {
            MutexUnlock(m_lock);
            FileSystemFree(chunk, sizeof(StreamChunk));
            break;
        }
        new (chunk) StreamChunk();
        chunk->entryHandle = handle;
        chunk->length = chunkLength;
        chunk->data = m_parse;
        chunk->consumer = target;
        StreamConsumer* consumer = &m_firstConsumer;
        // A target without a consumer falls back to the first one. The id is written back below so
        // that taking and releasing search under the consumer that really got the chunk.
        for (StreamConsumer* k = &m_firstConsumer; k; k = k->next)
            if (k->id == target)
                consumer = k;
        chunk->consumer = consumer->id;
        // Appending at the tail keeps the list in the order the data was read, on which the head's
        // use as oldest data in ScheduleRead depends.
        if (m_chunkTail)
            m_chunkTail->next = chunk;
        else
            m_chunkHead = chunk;
        m_chunkTail = chunk;
        consumer->pending += chunkLength;
        if (!consumer->nextChunk)
            consumer->nextChunk = chunk;
        e->parsedBytes += chunkLength;
        ++e->liveChunks;
        AddBuffered(int32_t(chunkLength));
        m_parse += chunkLength;
        if (last)
            m_parse = m_fill;
        produced = true;
        // Signed, so a stop threshold of 0 or less does not end the pass; the loop then runs until
        // nothing is left or no chunk can be cut.
        const bool stop = final || int64_t(m_fill - m_parse) < m_parseStop;
        MutexUnlock(m_lock);
        if (stop)
            break;
    }

    AutoMutex hold(m_lock);
    if (produced)
        m_flags &= ~StreamFlagParseReady;
    StreamEntry* e = m_current;
    Action a;
    if (!e || e->state == StreamEntryCancelled)
    {
        a.kind = Action::StartNext;
        a.priority = m_low ? m_urgentPriority : m_normalPriority;
    }
    else if (!e->ended)
    {
        a.kind = Action::Schedule;
        // Further reads of a file already begun go just below the urgent level, whatever m_low
        // says; AddBuffered can still raise them while they are in flight.
        a.priority = e->kind == 1 ? 0 : m_urgentPriority - 1;
    }
    else
    {
        // Reading is over, but chunks may still be waiting or held, so the entry keeps its handle
        // until ReclaimEntries finds it without live chunks.
        e->state = StreamEntryReadCompletely;
        a.kind = Action::StartNext;
        a.priority = m_low ? m_urgentPriority : m_normalPriority;
    }
    return a;
}
} // namespace ko::core::filesystem
