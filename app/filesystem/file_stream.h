#pragma once
#include "app/filesystem/dov_device.h"
#include "core/threads/mutex.h"

#include <cstddef>
#include <cstdint>

class DiskCache;
class FileStream;

constexpr int32_t FileStreamMaxBlocks = 96;
constexpr size_t FileStreamNameSize = 255;

// States of a stream.
constexpr int32_t FileStreamClosed = 0;
constexpr int32_t FileStreamClosing = 1;
constexpr int32_t FileStreamOpening = 2;
constexpr int32_t FileStreamOpen = 3;
constexpr int32_t FileStreamFailed = 4;

// Block flags.
constexpr uint32_t StreamBlockRequested = 1;
constexpr uint32_t StreamBlockFilled = 2;
constexpr uint32_t StreamBlockLast = 4;

// One block of the ring; in-memory only.
struct StreamBlock
{
    uint64_t position; // file position of its first byte
    uint32_t offset;   // index x block size, into the stream's buffer
    uint32_t filled;
    uint32_t consumed;
    uint32_t flags;
    uint32_t requestTime; // tick in ms when the read was asked for
    FileStream* owner;
};

// Reads one file front to back through the published file system into the caller's buffer,
// cut into equal blocks used as a ring. At most two reads are in flight; while less than a
// quarter of the buffer holds data the reads go at the urgent priority. The consumer gets
// pointers into the ring (GetReadPointer and Advance, under Lock()) or copies (Read).
class FileStream
{
public:
    FileStream();
    FileStream(const FileStream&) = delete;
    FileStream& operator=(const FileStream&) = delete;

    // The flag has no effect on the stream.
    void Construct(DiskCache* diskCache, uint32_t flag);

    // Starts the open; the state becomes opening, then open (3) or closed (0). False, with the
    // stream left as it was, for a block count outside 1..96, a buffer too small for one byte
    // per block, a name longer than 254 characters, a stream that is not closed and idle, or
    // no published file system.
    bool Open(const char* name, void* buffer, uint32_t bufferSize, int32_t blockCount,
              int32_t cachedBlockCount, int32_t normalPriority, int32_t urgentPriority, bool useDiskCache,
              uint32_t cachedThrottle, uint32_t tag);

    // The caller holds Lock(). One span of filled blocks from the read position, never wrapping
    // the ring; false when nothing is ready or a seek is pending.
    bool GetReadPointer(const uint8_t** pointer, uint32_t* size);
    // The caller holds Lock(). Consumes count bytes of what GetReadPointer handed out.
    void Advance(uint32_t count);
    // Copies what has arrived, up to count bytes; a null destination only skips. Fewer than
    // count (even 0) while data is still on its way.
    uint32_t Read(uint32_t count, void* destination);
    // Reading restarts at the position once the reads in flight completed.
    void Seek(uint64_t position);
    uint64_t GetPosition();
    uint32_t GetBufferedBytes();
    // Closes once the requests in flight completed.
    void RequestClose();

    Mutex& Lock() { return m_lock; }
    int32_t State();
    bool EndOfFile();
    int32_t RequestsOutstanding();
    uint32_t BlockSize() const { return m_blockSize; }
    int32_t BlockCount() const { return m_blockCount; }
    int32_t CurrentPriority();
    uint32_t Tag() const { return m_tag; }
    const char* Name() const { return m_name; }

private:
    static void OpenCallback(int32_t result, DovDevice* device, void* file, uint32_t low, uint32_t high,
                             void* userData);
    static void ReadCallback(int32_t result, DovDevice* device, void* file, uint32_t low, uint32_t high,
                             void* userData);
    static void CloseCallback(int32_t result, DovDevice* device, void* file, uint32_t low, uint32_t high,
                              void* userData);

    // A read decided under the lock and submitted after it (see ReadCallback).
    struct PendingRead
    {
        StreamBlock* block;
        uint64_t position;
        uint8_t* buffer;
        int32_t priority;
    };
    struct PendingReads
    {
        PendingRead reads[2];
        int32_t count = 0;
    };

    void ResetRing();
    // With deferred, the reads it issues are recorded there instead of submitted.
    void Pump(PendingReads* deferred = nullptr);
    bool IssueRead(int32_t priority, PendingReads* deferred = nullptr);
    void SubmitRead(const PendingRead& read);
    // The read callback's work under the lock.
    void OnReadDone(StreamBlock* block, int32_t result, uint32_t bytes, PendingReads* deferred);
    // Issues the close once nothing is in flight; true when it did. While a disk-cache copy is
    // being written and the end of the file was not read, it reads on instead.
    bool Finish();
    void AbandonCacheEntry();
    uint32_t BufferedBytesLocked() const;
    // BufferedBytesLocked() < limit, without walking further than needed.
    bool BufferedBelow(uint32_t limit) const;

    Mutex m_lock{Mutex::Uninitialised{}}; // made with a spin count by the constructor
    DiskCache* m_diskCache = nullptr; // none is attached in this game; tests attach one
    uint32_t m_constructFlag = 0;
    char m_name[FileStreamNameSize];
    uint8_t* m_buffer = nullptr;
    uint32_t m_bufferSize = 0;
    int32_t m_blockCount = 0;
    uint32_t m_blockSize = 0;
    uint32_t m_throttle = 0; // kilobytes per second, 0 = none
    int32_t m_normalPriority = 0;
    int32_t m_urgentPriority = 0;
    uint32_t m_tag = ~0u;
    uint32_t m_cacheEntry = ~0u;
    DovDevice* m_device = nullptr;
    void* m_file = nullptr;
    StreamBlock m_blocks[FileStreamMaxBlocks];
    uint64_t m_lastReadSize = 0;
    int32_t m_readIndex = 0;
    uint8_t m_dataHandedOut = 0;
    uint64_t m_position = 0;
    int32_t m_issueIndex = 0;
    int32_t m_readsInFlight = 0;
    uint64_t m_requestPosition = 0;
    uint8_t m_endOfFile = 0;
    uint8_t m_closing = 0;
    int32_t m_usedBlocks = 0;
    int32_t m_currentPriority = 0;
    uint8_t m_seeking = 0;
    int32_t m_state = FileStreamClosed;
    int32_t m_requestsOutstanding = 0;
};
