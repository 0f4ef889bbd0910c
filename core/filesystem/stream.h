#pragma once
#include "core/filesystem/request.h"
#include "core/threads/mutex.h"

#include <cstdint>

namespace ko::core::filesystem
{
class FileHandle;
class Stream;

// Says whether data begins with a complete chunk, and how long it is. Called as
// (data, length, entry handle, entry's parser data, parser word 1, parser word 2, out length).
// Returns StreamParseMore (no chunk yet), StreamParseChunk (a chunk of out length) or
// StreamParseLast (a chunk of out length, possibly 0, that ends the entry).
using StreamParserFunction = uint32_t (*)(const uint8_t* data, uint32_t length, uint32_t entryHandle,
                                          void* entryParserData, uintptr_t word1, uintptr_t word2,
                                          uint32_t* outLength);
using StreamWatermarkCallback = void (*)(struct StreamConsumer* consumer, void* data);

constexpr uint32_t StreamParseMore = 0;
constexpr uint32_t StreamParseChunk = 1;
constexpr uint32_t StreamParseLast = 2;

constexpr uint32_t StreamMagic = 0x4D525453; // "STRM"
constexpr uint32_t StreamMaxEntries = 256;
constexpr int32_t StreamNormalPriority = -1000;
constexpr int32_t StreamUrgentPriority = 1000;
constexpr uint32_t StreamDefaultParserChunk = 2048;

// Stream flags.
constexpr uint32_t StreamFlagGivenFile = 1u << 0;
constexpr uint32_t StreamFlagParseReady = 1u << 1;
constexpr uint32_t StreamFlagWatermarkArmed = 1u << 2;
// Entry flags.
constexpr uint32_t StreamEntryNoRemainder = 1u << 1;

enum StreamState : int32_t
{
    StreamIdle = 0,
    StreamRunning = 1,
    StreamWaitingForSpace = 2,
};

enum StreamEntryState : uint32_t
{
    StreamEntryFree = 0,
    StreamEntryQueued = 1,
    StreamEntryReading = 2,
    StreamEntryReadCompletely = 3,
    StreamEntryCancelled = 4,
};

struct StreamEntry
{
    uint32_t handle = 0; // low 8 bits the index, upper 24 bits the generation
    uint32_t state = StreamEntryFree;
    StreamEntry* previous = nullptr;
    StreamEntry* next = nullptr;
    uint32_t kind = 0; // 0 file, 1 memory
    char name[255] = {};
    FileHandle* given = nullptr;
    const uint8_t* memory = nullptr;
    uint64_t startOrSize = 0; // file: start offset; memory: size
    uint8_t* ringPosition = nullptr;
    uint8_t ended = 0;
    StreamParserFunction parser = nullptr;
    void* parserData = nullptr;
    uint32_t parsedBytes = 0; // parsed and not yet taken
    uint32_t flags = 0;
    uint8_t drained = 0;
    uint32_t liveChunks = 0; // chunks of this entry still in the chunk ring
};

struct StreamParser
{
    StreamParser* next = nullptr;
    uintptr_t word1 = 0;
    uintptr_t word2 = 0;
    uint32_t target = 1;
};

// What a consumer takes: the first three fields are the public part.
struct StreamChunk
{
    uint32_t entryHandle = 0;
    uint32_t length = 0;
    uint8_t* data = nullptr;
    StreamChunk* next = nullptr;
    uint32_t state = 0; // 0 new, 1 taken, 2 released
    uint32_t consumer = 0;
    // Set by StopAll on a chunk a consumer still holds: its bytes are already out of the count,
    // and the chunk stays in the ring until the consumer releases it.
    uint8_t withdrawn = 0;
};
constexpr uint32_t StreamChunkNew = 0;
constexpr uint32_t StreamChunkTaken = 1;
constexpr uint32_t StreamChunkReleased = 2;

// The public handle of a stream: consumer 1 is made with it.
struct StreamConsumer
{
    StreamConsumer* next = nullptr;
    Stream* stream = nullptr;
    uint32_t id = 0;
    uint32_t pending = 0; // bytes delivered and not taken
    StreamChunk* nextChunk = nullptr;
};

// Plays files, open handles and memory blocks one after the other through one ring buffer the
// caller owns, and cuts the data into chunks for its consumers. One request in flight at a time.
class Stream
{
public:
    static StreamConsumer* Create(uint32_t entryCount, void* buffer, uint32_t bufferSize, uint32_t readSize,
                                  StreamParserFunction defaultParser, void* defaultParserData,
                                  uint32_t defaultEntryFlags);
    static void Destroy(StreamConsumer* consumer);

    // Each returns the entry handle, or 0 when no entry is free. A null parser, null parser data
    // or zero flags take the stream's defaults.
    static uint32_t Read(StreamConsumer* consumer, const char* name, uint64_t startOffset,
                         StreamParserFunction parser = nullptr, void* parserData = nullptr,
                         uint32_t flags = 0);
    static uint32_t ReadHandle(StreamConsumer* consumer, FileHandle* handle, uint64_t startOffset,
                               StreamParserFunction parser = nullptr, void* parserData = nullptr,
                               uint32_t flags = 0);
    static uint32_t ReadAgain(StreamConsumer* consumer, uint64_t startOffset,
                              StreamParserFunction parser = nullptr, void* parserData = nullptr,
                              uint32_t flags = 0);
    static uint32_t ReadMemory(StreamConsumer* consumer, const void* pointer, uint32_t size,
                               StreamParserFunction parser = nullptr, void* parserData = nullptr);

    static void AddParser(StreamConsumer* consumer, uint32_t target, uintptr_t word1, uintptr_t word2);
    static void AddParserForMe(StreamConsumer* consumer, uintptr_t word1, uintptr_t word2);
    static StreamConsumer* AddConsumer(StreamConsumer* consumer);

    static StreamChunk* TakeCompletedData(StreamConsumer* consumer);
    static void ReleaseRequest(StreamConsumer* consumer, StreamChunk* chunk);

    static StreamEntry* GetEntry(StreamConsumer* consumer, uint32_t handle);
    static uint32_t GetBufferedSize(StreamConsumer* consumer, uint32_t handle);
    static uint32_t GetCurrentEntry(StreamConsumer* consumer);
    static void Cancel(StreamConsumer* consumer, uint32_t handle);
    static void StopAll(StreamConsumer* consumer);

    static void SetLowWaterMark(StreamConsumer* consumer, int32_t bytes);
    static void Boost(StreamConsumer* consumer);
    static void Unboost(StreamConsumer* consumer);
    static void SetParseThresholds(StreamConsumer* consumer, int32_t start, int32_t stop);
    static void SetWatermark(StreamConsumer* consumer, StreamWatermarkCallback callback, void* data,
                             int32_t percent);
    // The watermark fires only while armed; nothing in the stream arms it.
    static void ArmWatermark(StreamConsumer* consumer);

    static int32_t GetState(StreamConsumer* consumer);
    static int32_t GetBuffered(StreamConsumer* consumer);
    static uint32_t GetRingSize(StreamConsumer* consumer);
    static uint64_t GetSourceSize(StreamConsumer* consumer);
    static uint32_t GetReadSize(StreamConsumer* consumer);
    static int32_t GetLowWaterMark(StreamConsumer* consumer);
    static bool IsLow(StreamConsumer* consumer);
    static int32_t GetRequestPriority(StreamConsumer* consumer);

private:
    struct Action;
    Stream() = default;
    ~Stream() = default;

    uint32_t Append(StreamEntry* filled);
    // Takes a free entry under the stream's lock, which stays held for FinishEntry; null (lock
    // released) when every entry is in use.
    static StreamEntry* BeginEntry(StreamConsumer* consumer);
    // Fills in the parser and flags (the stream's defaults where none are given) and appends.
    uint32_t FinishEntry(StreamEntry* entry, StreamParserFunction parser, void* parserData, uint32_t flags);
    // One read entry, by name or by an open handle (exactly one of the two), queued in order.
    static uint32_t QueueRead(StreamConsumer* consumer, const char* name, FileHandle* handle,
                              uint64_t startOffset, StreamParserFunction parser, void* parserData,
                              uint32_t flags);
    StreamEntry* TakeFreeEntry();
    void FreeEntry(StreamEntry* entry);
    void ReclaimEntries();
    StreamEntry* FindEntry(uint32_t handle);
    void AddBuffered(int32_t delta);
    void WithdrawChunks(uint32_t handle);
    void ReleaseChunkLocked(StreamChunk* chunk);
    StreamChunk* NextNewChunkFor(StreamChunk* after, uint32_t consumer);
    int32_t CurrentReadPriority() const;

    void Run(Action action);
    Action StartNext(int32_t priority);
    Action ContinueEntry(int32_t priority);
    Action ScheduleRead(int32_t priority);
    Action ReadCompleted(uint64_t bytes);
    Action Parse();
    static void OnRequest(Request* request);

    uint32_t m_magic = StreamMagic;
    uint32_t m_flags = 0;
    Mutex m_lock;
    StreamEntry* m_entries = nullptr;
    uint32_t m_entryCount = 0;
    StreamParser m_firstParser;
    bool m_parserFilled = false;
    StreamConsumer m_firstConsumer;
    uint32_t m_consumerCount = 1;
    StreamChunk* m_chunkHead = nullptr;
    StreamChunk* m_chunkTail = nullptr;
    uint8_t* m_ringStart = nullptr;
    uint8_t* m_ringEnd = nullptr;
    uint8_t* m_logicalStart = nullptr;
    int32_t m_state = StreamIdle; // changed under m_lock, stored atomically: Destroy polls it
    int32_t m_normalPriority = StreamNormalPriority;
    int32_t m_urgentPriority = StreamUrgentPriority;
    int32_t m_lowWaterMark = 0;
    uint8_t m_low = 0;
    int32_t m_buffered = 0;
    uint8_t* m_consumed = nullptr;
    uint8_t* m_parse = nullptr;
    uint8_t* m_fill = nullptr;
    StreamEntry* m_first = nullptr;
    StreamEntry* m_current = nullptr;
    StreamEntry* m_last = nullptr;
    StreamEntry* m_free = nullptr;
    StreamParserFunction m_defaultParser = nullptr;
    void* m_defaultParserData = nullptr;
    char m_currentName[256] = {};
    FileHandle* m_openFile = nullptr;
    uint64_t m_filePosition = 0;
    Request m_request;
    uint32_t m_requestKind = 0;
    int32_t m_requestPriority = 0;
    uint64_t m_lastReadSize = 0;
    uint32_t m_readSize = 0;
    uint64_t m_fileSize = 0;
    uint32_t m_defaultEntryFlags = 0;
    int32_t m_parseThreshold = 0;
    int32_t m_parseStop = 0;
    StreamWatermarkCallback m_watermarkCallback = nullptr;
    void* m_watermarkData = nullptr;
    int32_t m_watermarkPercent = 0;
    uint32_t m_busy = 0; // drivers inside the stream; Destroy waits for none
};

// Accepts 2048 bytes once 2048 are there.
uint32_t StreamDefaultParser(const uint8_t* data, uint32_t length, uint32_t entryHandle,
                             void* entryParserData, uintptr_t word1, uintptr_t word2, uint32_t* outLength);
} // namespace ko::core::filesystem
