/*
 * Puts a caller's block-boundary function between the file system's stream and the audio code. A
 * read with such a function borrows one of the stream's depth records, which travels as parser
 * data to CallBoundary and keeps the running byte total there. Records are not handed back
 * explicitly: FreeRecord finds one whose read is over. The remaining calls check for null and pass
 * on to the file system, translating its states into the audio side's own.
 */
#include "audio/core/audio_stream.h"

#include <new>

namespace ko::audio::core
{
namespace fs = ko::core::filesystem;

namespace
{
// One read's boundary function, its context and the bytes it has cut so far.
struct BoundaryRecord
{
    BlockBoundaryFunction boundary = nullptr;
    void* context = nullptr;
    uint32_t total = 0;
    // 0 marks a record that is free to use.
    uint32_t read = 0;
};

// The total grows only after the boundary function has answered, so that function sees the bytes
// of earlier chunks alone: chunks of 30, 43 and 20 bytes are cut with totals 0, 30 and 73. A
// refused answer leaves both the total and outLength as they were.
uint32_t CallBoundary(const uint8_t* data, uint32_t length, uint32_t, void* parserData, uintptr_t, uintptr_t,
                      uint32_t* outLength)
{
    auto* record = static_cast<BoundaryRecord*>(parserData);
    uint32_t out = 0;
    const uint32_t result = record->boundary(data, length, record->total, record->context, &out);
    // Unknown answers and lengths past the bytes there cut nothing.
    if ((result != fs::StreamParseChunk && result != fs::StreamParseLast) || out > length)
        return fs::StreamParseMore;
    record->total += out;
    *outLength = out;
    return result;
}

// An id that no longer names an entry counts as over. So does a completed read whose chunks are
// still held, since cutting has ended and the record is no longer needed.
bool ReadIsOver(fs::StreamConsumer* consumer, uint32_t read)
{
    const fs::StreamEntry* e = fs::Stream::GetEntry(consumer, read);
    return e == nullptr || e->state == fs::StreamEntryFree || e->state == fs::StreamEntryReadCompletely ||
           e->state == fs::StreamEntryCancelled;
}
} // namespace

struct AudioStream
{
    fs::StreamConsumer* consumer = nullptr;
    void* owner = nullptr;
    uint32_t depth = 0;
    BoundaryRecord* records = nullptr;
    uint64_t memorySize = 0;
    // Chooses which size GetStreamSize answers.
    bool lastWasMemory = false;
};

AudioStream* CreateStream(void* owner, void* buffer, uint32_t bytes, uint32_t depth)
{
    if (depth == 0)
        return nullptr;
    auto* stream = new (std::nothrow) AudioStream;
    auto* records = new (std::nothrow) BoundaryRecord[depth];
    // The stream is made only when both allocations worked, so one test of consumer covers all
    // three failures. Deleting a null pointer does nothing.
    fs::StreamConsumer* consumer =
        stream && records ? fs::Stream::Create(depth, buffer, bytes, 0, nullptr, nullptr, 0) : nullptr;
    if (consumer == nullptr)
    {
        delete[] records;
        delete stream;
        return nullptr;
    }
    stream->consumer = consumer;
    stream->owner = owner;
    stream->depth = depth;
    stream->records = records;
    return stream;
}

void DestroyStream(AudioStream* stream)
{
    if (stream == nullptr)
        return;
    // The consumer goes first: until it is destroyed, a running read may still call CallBoundary
    // with one of the records.
    fs::Stream::Destroy(stream->consumer);
    delete[] stream->records;
    delete stream;
}

void CancelPending(AudioStream* stream)
{
    if (stream != nullptr)
        fs::Stream::StopAll(stream->consumer);
}

namespace
{
// A record no queued or running read uses, or null.
BoundaryRecord* FreeRecord(AudioStream* stream)
{
    for (uint32_t i = 0; i < stream->depth; ++i)
    {
        BoundaryRecord& r = stream->records[i];
        if (r.read == 0 || ReadIsOver(stream->consumer, r.read))
            return &r;
    }
    return nullptr;
}

template <class Queue> uint32_t QueueRead(AudioStream* stream, BlockBoundaryFunction boundary, void* context,
                                          Queue queue)
{
    if (stream == nullptr)
        return 0;
    // A read without a boundary function takes no record, so it can be queued even when all
    // records are in use.
    if (boundary == nullptr)
        return queue(nullptr, nullptr);
    BoundaryRecord* record = FreeRecord(stream);
    if (record == nullptr)
        return 0;
    *record = BoundaryRecord{boundary, context, 0, 0};
    // A refused read stores 0 here, which leaves the record free for the next attempt.
    record->read = queue(&CallBoundary, record);
    return record->read;
}
} // namespace

uint32_t Read(AudioStream* stream, const char* path, uint64_t offset, BlockBoundaryFunction boundary,
              void* context)
{
    if (path == nullptr)
        return 0;
    const uint32_t read = QueueRead(stream, boundary, context, [&](fs::StreamParserFunction parser, void* data) {
        return fs::Stream::Read(stream->consumer, path, offset, parser, data);
    });
    // A refused read changes nothing, so the size still belongs to the last read that was queued.
    // The switch happens at queueing, even if an earlier read is still running.
    if (read != 0)
        stream->lastWasMemory = false;
    return read;
}

uint32_t ReadAgain(AudioStream* stream, uint64_t offset, BlockBoundaryFunction boundary, void* context)
{
    return QueueRead(stream, boundary, context, [&](fs::StreamParserFunction parser, void* data) {
        return fs::Stream::ReadAgain(stream->consumer, offset, parser, data);
    });
}

uint32_t ReadMemory(AudioStream* stream, const void* data, uint32_t bytes, BlockBoundaryFunction boundary,
                    void* context)
{
    if (data == nullptr)
        return 0;
    const uint32_t read = QueueRead(stream, boundary, context, [&](fs::StreamParserFunction parser, void* pd) {
        return fs::Stream::ReadMemory(stream->consumer, data, bytes, parser, pd);
    });
    if (read != 0)
    {
        stream->lastWasMemory = true;
        stream->memorySize = bytes;
    }
    return read;
}

AudioStreamChunk* TakeCompletedData(AudioStream* stream)
{
    return stream != nullptr ? fs::Stream::TakeCompletedData(stream->consumer) : nullptr;
}

void ReleaseRequest(AudioStream* stream, AudioStreamChunk* chunk)
{
    if (stream != nullptr && chunk != nullptr)
        fs::Stream::ReleaseRequest(stream->consumer, chunk);
}

void CancelRead(uint32_t read, AudioStream* stream)
{
    if (stream != nullptr && read != 0)
        fs::Stream::Cancel(stream->consumer, read);
}

// Finished and cancelled entries get the audio side's own numbers, and an entry in another state
// passes its file system state through. A free entry is as stale as an unknown id, because nothing
// of the read is left in it.
uint32_t GetReadState(AudioStream* stream, uint32_t read)
{
    if (stream == nullptr || read == 0)
        return kReadStale;
    const fs::StreamEntry* e = fs::Stream::GetEntry(stream->consumer, read);
    if (e == nullptr || e->state == fs::StreamEntryFree)
        return kReadStale;
    if (e->state == fs::StreamEntryReadCompletely)
        return kReadFinished;
    if (e->state == fs::StreamEntryCancelled)
        return kReadFailed;
    return e->state;
}

uint32_t GetBufferedSize(AudioStream* stream, uint32_t read)
{
    return stream != nullptr && read != 0 ? fs::Stream::GetBufferedSize(stream->consumer, read) : 0;
}

int32_t GetStreamState(AudioStream* stream)
{
    if (stream == nullptr)
        return kStreamIdle;
    // The file system's own state 2 is a stream waiting for ring space: still reading.
    if (fs::Stream::GetState(stream->consumer) != fs::StreamIdle)
        return kStreamBusy;
    // The buffered count includes chunks taken but not yet released, so the stream turns idle only
    // after the last ReleaseRequest. GetBufferedSize differs: it drops as soon as a chunk is
    // taken.
    return fs::Stream::GetBuffered(stream->consumer) > 0 ? kStreamEndOfData : kStreamIdle;
}

uint64_t GetStreamSize(AudioStream* stream)
{
    if (stream == nullptr)
        return 0;
    return stream->lastWasMemory ? stream->memorySize : fs::Stream::GetSourceSize(stream->consumer);
}

void* GetStreamOwner(const AudioStream* stream)
{
    return stream != nullptr ? stream->owner : nullptr;
}
} // namespace ko::audio::core
