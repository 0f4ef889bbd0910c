#pragma once
#include "app/filesystem/disk_cache_files.h"
#include "app/filesystem/disk_cache_queue.h"
#include "core/threads/mutex.h"
#include "core/threads/thread.h"

#include <cstdint>
#include <optional>

class IAllocator;

// The copy cache: a background thread that copies what the file streams read into the folder
// "DISC" on the hard disk, so later runs of a stream can read the local copy.
struct DiskCacheCommand
{
    uint32_t nameHash;
    uint8_t kind; // 0 register, 1 data, 2 finish, 3 stop
    uint8_t mode; // register: 1 read, 2 write, |4 delta; finish: 1 complete, 2 abandon; data: 1 last
    uint32_t position;
    uint32_t size;
    uint32_t buffer; // pool index of the data buffer
    uint32_t extra;
    char digest[33]; // register: the content digest text, or empty
};

struct DiskCacheConfig
{
    const char* scanRoot = ""; // its "DISC" folder is emptied at start
    const char* copyRoot = ""; // names the copies
    uint32_t maxEntries = 64;
    uint32_t bufferSize = 0x10000;
    IAllocator* allocator = nullptr;
};

class DiskCache
{
public:
    static constexpr uint32_t BufferCount = 80;
    static constexpr uint32_t CommandCount = 128;

    enum CommandKind : uint8_t
    {
        CommandRegister = 0,
        CommandData = 1,
        CommandFinish = 2,
        CommandStop = 3,
    };

    struct Record
    {
        uint8_t present;
        uint8_t busy;
        uint8_t openForWriting;
        uint8_t failed;
        uint8_t delta;
        uint32_t nameHash;
        uint64_t positionWritten;
        uint64_t digest[2];
        uint8_t hasDigest;
        void* file;
    };

    DiskCache(const DiskCacheConfig& config, DiskCacheFiles* files);
    ~DiskCache();
    DiskCache(const DiskCache&) = delete;
    DiskCache& operator=(const DiskCache&) = delete;

    // Starts "DiskCacheThread". False when the memory or the thread cannot be had.
    bool Start();
    bool IsEnabled() const { return __atomic_load_n(&m_enabled, __ATOMIC_ACQUIRE) != 0; }

    bool Lookup(const char* name, char* outPath, uint32_t capacity, const char* expectedDigest, bool delta);
    bool Register(const char* name, uint32_t* outEntry, uint32_t size, bool write, bool delta,
                  const char* digest);
    // False when no buffer is free or the data does not fit one.
    bool Write(uint32_t entry, uint32_t position, const void* data, uint32_t size, bool last);
    bool Finish(uint32_t entry, bool abandon);
    bool Stop();
    // Waits for the thread to end after Stop.
    void Join();

    // The hash a name is known by ("%s.delta" of it for deltas).
    static uint32_t NameHash(const char* name, bool delta);
    // Two u64 values as "%08X%08X%08X%08X", low word of each first; false for malformed text.
    static bool ParseDigest(const char* text, uint64_t digest[2]);
    static void FormatDigest(const uint64_t digest[2], char out[33]);
    // For tests: a copy of the record of a hash, taken under the lock (the cache thread keeps
    // changing the table), or nothing.
    std::optional<Record> FindRecord(uint32_t nameHash);
    const Thread& WorkerThread() const { return m_thread; }

private:
    static uint32_t ThreadMain(void* context);
    void Serve(const DiskCacheCommand& command);
    void DropUnfinishedCopies();
    int32_t Slot(uint32_t hash, bool create);
    void Forget(uint32_t hash);
    bool CopyPath(const Record& record, char* out, uint32_t capacity) const;
    bool Queue(const DiskCacheCommand& command);

    DiskCacheConfig m_config;
    DiskCacheFiles* m_files;
    char m_scanRoot[128] = {};
    char m_copyRoot[128] = {};
    uint32_t m_indexSize = 0;
    uint32_t m_entryCount = 0; // keys in the index, at most maxEntries
    uint32_t* m_indexKeys = nullptr;
    Record* m_records = nullptr;
    uint8_t* m_buffers = nullptr;
    uint32_t m_bufferItems[BufferCount] = {};
    LockFreeQueue m_freeBuffers;
    DiskCacheCommand m_commands[CommandCount] = {};
    uint32_t m_freeCommandItems[CommandCount] = {};
    uint32_t m_pendingCommandItems[CommandCount] = {};
    LockFreeQueue m_freeCommands;
    LockFreeQueue m_pendingCommands;
    uint32_t m_enabled = 0;
    Mutex m_lock;
    Thread m_thread;
    bool m_started = false;
};
