#pragma once
// The audio side's file streams: the calls the players and stream pools make, over the file
// system's Stream. A read is cut into chunks by a block-boundary function of the caller, called
// as (data, bytes available, bytes already cut, context, out bytes) and answering 0 (more bytes
// needed), 1 (a chunk of out bytes is complete) or 2 (last chunk of the read, out bytes taken).
#include <cstdint>

#include "core/filesystem/stream.h"

namespace ko::audio::core
{
using BlockBoundaryFunction = uint32_t (*)(const uint8_t* data, uint32_t available, uint32_t total,
                                           void* context, uint32_t* outBytes);

// What a completed chunk gives: the read it belongs to, its bytes and where they are. Valid until
// given back with ReleaseRequest.
using AudioStreamChunk = ko::core::filesystem::StreamChunk;

struct AudioStream;

// Read states answered by GetReadState.
constexpr uint32_t kReadStale = 0;
constexpr uint32_t kReadFinished = 3;
constexpr uint32_t kReadFailed = 4;
// Stream states answered by GetStreamState.
constexpr int32_t kStreamIdle = 0;
constexpr int32_t kStreamBusy = 1;
constexpr int32_t kStreamEndOfData = 2;

// A stream reading into the caller's buffer of bytes (at least 64), with depth reads queued at
// most. Null when the stream cannot be made.
AudioStream* CreateStream(void* owner, void* buffer, uint32_t bytes, uint32_t depth);
// Cancels what is outstanding, waits until the stream is idle, and frees it.
void DestroyStream(AudioStream* stream);
// Cancels every queued and running read and gives back the chunks.
void CancelPending(AudioStream* stream);
// Queues a read of the file from offset; the read's id, 0 when it cannot be queued. A null
// boundary function cuts nothing: the read arrives as the stream's default chunks.
uint32_t Read(AudioStream* stream, const char* path, uint64_t offset, BlockBoundaryFunction boundary,
              void* context);
// The same on the file the stream last opened.
uint32_t ReadAgain(AudioStream* stream, uint64_t offset, BlockBoundaryFunction boundary, void* context);
// A read of bytes in memory, cut the same way.
uint32_t ReadMemory(AudioStream* stream, const void* data, uint32_t bytes, BlockBoundaryFunction boundary,
                    void* context);
// The next completed chunk, or null.
AudioStreamChunk* TakeCompletedData(AudioStream* stream);
void ReleaseRequest(AudioStream* stream, AudioStreamChunk* chunk);
void CancelRead(uint32_t read, AudioStream* stream);
// 3 finished, 4 failed or cancelled, 1 or 2 while reading, 0 for a stale id.
uint32_t GetReadState(AudioStream* stream, uint32_t read);
// Bytes of the read cut into chunks and not yet taken; 0 for a stale id.
uint32_t GetBufferedSize(AudioStream* stream, uint32_t read);
// 0 when nothing is read and no chunk is held, 1 while reading, 2 when reading has ended and chunks
// are still held.
int32_t GetStreamState(AudioStream* stream);
// The size of the file the stream reads (of the memory block for a memory read).
uint64_t GetStreamSize(AudioStream* stream);
void* GetStreamOwner(const AudioStream* stream);
} // namespace ko::audio::core
