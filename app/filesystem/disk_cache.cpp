/*
 * Calling threads hash a name, fill a command slot and queue it, and one worker thread creates,
 * writes and closes the copies. Two queues pass command indices back and forth between the two
 * sides, and a third lends out data buffers. What is known of each copy sits in an open-addressing
 * table keyed by the name's hash, which Lookup and the worker share under m_lock. A copy goes
 * through register, data and finish, and Lookup gives out its path only after finish has marked it
 * present. Start comes first, and Stop must be queued before Join waits for the worker.
 */
#include "app/filesystem/disk_cache.h"

#include "core/memory/allocator.h"
#include "core/text/crc.h"
#include "core/text/md5.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

namespace
{
constexpr const char* Tag = "DiskCache";
constexpr uint32_t EmptyKey = 0xFFFFFFFFu;

// A power-of-two size lets Slot wrap with a mask. With maxEntries 64, Start asks for 192 and gets
// 256, so at most a quarter of the slots are ever filled and probe runs stay short.
uint32_t NextPowerOfTwo(uint32_t n)
{
    uint32_t p = 1;
    // The second test stops p at the top bit; one more shift would make it zero and the loop would
    // not end.
    while (p < n && p < 0x80000000u)
        p <<= 1;
    return p;
}

void CopyText(char* out, size_t capacity, const char* text)
{
    std::snprintf(out, capacity, "%s", text ? text : "");
}
} // namespace

// Null and over-long names give EmptyKey, which Slot refuses and Register turns into false. A
// delta is hashed as a different text, so that it gets a record apart from the plain file's.
uint32_t DiskCache::NameHash(const char* name, bool delta)
{
    if (!name)
        return EmptyKey;
    if (!delta)
        return PathCrc32(name);
    char text[300];
    // snprintf returns the length it wanted, so a cut text is noticed here: a name of 293
    // characters plus the 6 of the suffix still fits with its terminator, one of 294 does not.
    if (std::snprintf(text, sizeof(text), "%s.delta", name) >= int(sizeof(text)))
        return EmptyKey;
    return PathCrc32(text);
}

// The output is written only after all 32 characters have passed, so a failure leaves it
// untouched. Text beginning 0000000100000002 gives digest[0] = 0x0000000200000001, and
// FormatDigest turns that back into the same text.
bool DiskCache::ParseDigest(const char* text, uint64_t digest[2])
{
    if (!text || std::strlen(text) != 32)
        return false;
    uint32_t words[4];
    for (int w = 0; w < 4; ++w)
    {
        uint32_t v = 0;
        for (int i = 0; i < 8; ++i)
        {
            const char c = text[w * 8 + i];
            uint32_t d;
            if (c >= '0' && c <= '9')
                d = uint32_t(c - '0');
            else if (c >= 'a' && c <= 'f')
                d = uint32_t(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                d = uint32_t(c - 'A' + 10);
            else
                return false;
            v = (v << 4) | d;
        }
        words[w] = v;
    }
    digest[0] = uint64_t(words[0]) | (uint64_t(words[1]) << 32);
    digest[1] = uint64_t(words[2]) | (uint64_t(words[3]) << 32);
    return true;
}

void DiskCache::FormatDigest(const uint64_t digest[2], char out[33])
{
    std::snprintf(out, 33, "%08X%08X%08X%08X", uint32_t(digest[0]), uint32_t(digest[0] >> 32),
                  uint32_t(digest[1]), uint32_t(digest[1] >> 32));
}

DiskCache::DiskCache(const DiskCacheConfig& config, DiskCacheFiles* files) : m_config(config), m_files(files)
{
    // Paths are built from these own copies, so the caller's root strings need not outlive the
    // constructor. A root longer than 127 characters is cut.
    CopyText(m_scanRoot, sizeof(m_scanRoot), config.scanRoot);
    CopyText(m_copyRoot, sizeof(m_copyRoot), config.copyRoot);
}

DiskCache::~DiskCache()
{
    // The worker uses the tables and buffers until it ends, so it has to be joined before they are
    // freed.
    if (m_started)
    {
        Stop();
        Join();
    }
    if (IAllocator* a = m_config.allocator)
    {
        a->Free(m_indexKeys, m_indexSize * 4);
        a->Free(m_records, uint32_t(m_indexSize * sizeof(Record)));
        a->Free(m_buffers, BufferCount * m_config.bufferSize);
    }
}

bool DiskCache::Start()
{
    IAllocator* a = m_config.allocator;
    if (m_started || !a || !m_files || m_config.maxEntries == 0 || m_config.bufferSize == 0 ||
        m_config.maxEntries > 0x10000000u)
        return false;
    m_indexSize = NextPowerOfTwo(m_config.maxEntries * 3);
    m_indexKeys = static_cast<uint32_t*>(a->Allocate(m_indexSize * 4, Tag, 0, 16, 0));
    m_records = static_cast<Record*>(a->Allocate(uint32_t(m_indexSize * sizeof(Record)), Tag, 0, 16, 0));
    m_buffers = static_cast<uint8_t*>(a->Allocate(BufferCount * m_config.bufferSize, Tag, 0, 16, 0));
    if (!m_indexKeys || !m_records || !m_buffers)
        return false;
    for (uint32_t i = 0; i < m_indexSize; ++i)
    {
        // A probe in Slot ends at EmptyKey, so every slot must carry it before the first search.
        m_indexKeys[i] = EmptyKey;
        m_records[i] = Record{};
    }
    m_entryCount = 0;
    m_freeBuffers.Init(m_bufferItems, BufferCount);
    for (uint32_t i = 0; i < BufferCount; ++i)
        m_freeBuffers.Push(i);
    m_freeCommands.Init(m_freeCommandItems, CommandCount);
    m_pendingCommands.Init(m_pendingCommandItems, CommandCount);
    for (uint32_t i = 0; i < CommandCount; ++i)
        m_freeCommands.Push(i);

    // Set before the thread exists: ThreadMain tests the flag first and would leave its loop at
    // once if it were still zero.
    __atomic_store_n(&m_enabled, 1u, __ATOMIC_RELEASE);
    ThreadParameters parameters;
    ThreadParametersInit(parameters);
    parameters.stackSize = 0x10000;
    parameters.priority = 450;
    parameters.processor = 1;
    parameters.name = "DiskCacheThread";
    if (ThreadStart(m_thread, ThreadMain, this, &parameters, nullptr) == 0)
    {
        __atomic_store_n(&m_enabled, 0u, __ATOMIC_RELEASE);
        return false;
    }
    // Queue and Write refuse work until this is set, so no command is accepted without a worker to
    // serve it.
    m_started = true;
    return true;
}

void DiskCache::Join()
{
    if (!m_started)
        return;
    ThreadWaitForEnd(m_thread);
    ThreadRelease(m_thread);
    m_started = false;
}

uint32_t DiskCache::ThreadMain(void* context)
{
    auto* self = static_cast<DiskCache*>(context);
    // The index starts empty, so the folder must too.
    char folder[160];
    std::snprintf(folder, sizeof(folder), "%sDISC", self->m_scanRoot);
    if (!self->m_files->EmptyFolder(folder))
        self->m_files->CreateFolder(folder);
    while (self->IsEnabled())
    {
        uint32_t index = 0;
        // A pop that brings nothing goes back to the loop test, so the enabled flag is looked at
        // again even when no commands come.
        if (!self->m_pendingCommands.Pop(&index, true, 1))
            continue;
        // The command is copied out before its index is given back, because a caller may refill
        // the slot as soon as the index is free.
        const DiskCacheCommand command = self->m_commands[index];
        self->m_freeCommands.Push(index, true);
        self->Serve(command);
    }
    self->DropUnfinishedCopies();
    return 0;
}

void DiskCache::DropUnfinishedCopies()
{
    // Copies still being written when the cache stops will never be finished: close them and
    // delete what they hold, as for a copy that lost data.
    char path[300];
    AutoMutex hold(m_lock);
    for (uint32_t i = 0; i < m_indexSize; ++i)
    {
        // Forget moves a later key into this slot, so the slot is looked at again.
        while (m_indexKeys[i] != EmptyKey && m_records[i].file != nullptr)
        {
            // The record is copied first, since Forget overwrites or clears the slot, and the
            // handle and path are still needed after it.
            const Record r = m_records[i];
            Forget(m_indexKeys[i]);
            m_files->Close(r.file);
            if (CopyPath(r, path, sizeof(path)))
                m_files->Delete(path);
        }
    }
}

// Linear probing from the hash's low bits, with the lock held by the caller. In a table of 256, a
// hash ending in FF starts at slot 255 and goes on at slot 0 if that is taken. The returned index
// holds only until the lock is released or Forget runs, as Forget moves records. EmptyKey is
// refused because it would match a free slot.
int32_t DiskCache::Slot(uint32_t hash, bool create)
{
    if (hash == EmptyKey || m_indexSize == 0)
        return -1;
    uint32_t i = hash & (m_indexSize - 1);
    for (uint32_t n = 0; n < m_indexSize; ++n, i = (i + 1) & (m_indexSize - 1))
    {
        if (m_indexKeys[i] == hash)
            return int32_t(i);
        if (m_indexKeys[i] == EmptyKey)
        {
            // A full index takes no new name: the copy is simply not cached.
            if (!create || m_entryCount >= m_config.maxEntries)
                return -1;
            ++m_entryCount;
            m_indexKeys[i] = hash;
            m_records[i] = Record{};
            m_records[i].nameHash = hash;
            return int32_t(i);
        }
    }
    return -1;
}

void DiskCache::Forget(uint32_t hash)
{
    // Called with the lock held. Back-shift the probe run so later keys stay findable.
    int32_t s = Slot(hash, false);
    if (s < 0)
        return;
    const uint32_t mask = m_indexSize - 1;
    uint32_t hole = uint32_t(s);
    uint32_t j = hole;
    // At most one lap: the index always keeps empty slots, but the walk must end even without.
    for (uint32_t n = 1; n < m_indexSize; ++n)
    {
        j = (j + 1) & mask;
        if (m_indexKeys[j] == EmptyKey)
            break;
        const uint32_t home = m_indexKeys[j] & mask;
        // An entry may stay if its home lies after the hole and up to j, counted round the end.
        // With the hole at 5 and j at 6, home 6 stays but home 5 moves into the hole, or a probe
        // from 5 would stop there and miss it. With the hole at 254 and j at 1, home 255 stays and
        // home 250 moves.
        const bool inGap = hole <= j ? (home > hole && home <= j) : (home > hole || home <= j);
        if (inGap)
            continue;
        m_indexKeys[hole] = m_indexKeys[j];
        m_records[hole] = m_records[j];
        hole = j;
    }
    m_indexKeys[hole] = EmptyKey;
    m_records[hole] = Record{};
    --m_entryCount;
}

std::optional<DiskCache::Record> DiskCache::FindRecord(uint32_t nameHash)
{
    AutoMutex hold(m_lock);
    const int32_t s = Slot(nameHash, false);
    if (s < 0)
        return std::nullopt;
    return m_records[s];
}

// The root is joined on without a separator, so any separator must be its own: root "x:/" and hash
// 0x1A2B give "x:/DISC/00001A2B". A delta has the digest text in its name instead of the folder.
// False means the path was cut and must not be used.
bool DiskCache::CopyPath(const Record& record, char* out, uint32_t capacity) const
{
    int n;
    if (record.delta)
    {
        char digest[33];
        FormatDigest(record.digest, digest);
        n = std::snprintf(out, capacity, "%s%s%08X", m_copyRoot, digest, record.nameHash);
    }
    else
        n = std::snprintf(out, capacity, "%s%s/%08X", m_copyRoot, "DISC", record.nameHash);
    return n >= 0 && uint32_t(n) < capacity;
}

// Runs on the worker thread only. File calls for creating, writing and closing happen mostly
// outside the lock so that lookups need not wait for the disk. The slot is therefore searched
// again after each such gap: a Forget from Lookup may have moved the record meanwhile.
void DiskCache::Serve(const DiskCacheCommand& command)
{
    char path[300];
    switch (command.kind)
    {
    case CommandRegister:
    {
        void* stale = nullptr;
        Record record;
        {
            AutoMutex hold(m_lock);
            const int32_t s = Slot(command.nameHash, true);
            if (s < 0)
                return;
            Record& r = m_records[s];
            // A name registered again reuses its record. The handle left by an unfinished copy is
            // taken out here and closed once the lock is free.
            stale = r.file;
            r.present = 0;
            // While busy is set and present is clear, Lookup treats the name as not cached.
            r.busy = 1;
            r.failed = 0;
            r.file = nullptr;
            r.openForWriting = (command.mode & 2) ? 1 : 0;
            r.delta = (command.mode & 4) ? 1 : 0;
            r.positionWritten = 0;
            r.hasDigest = ParseDigest(command.digest, r.digest) ? 1 : 0;
            if (!r.hasDigest)
                r.digest[0] = r.digest[1] = 0;
            record = r;
        }
        if (stale)
            m_files->Close(stale);
        void* file = CopyPath(record, path, sizeof(path)) ? m_files->Create(path) : nullptr;
        AutoMutex hold(m_lock);
        const int32_t s = Slot(command.nameHash, false);
        if (!file || s < 0)
        {
            if (file)
                m_files->Close(file);
            // Without a file the record would stay busy and hold one of the maxEntries places, so
            // it is dropped.
            Forget(command.nameHash);
            return;
        }
        m_records[s].file = file;
        return;
    }
    case CommandData:
    {
        const uint8_t* data = m_buffers + size_t(command.buffer) * m_config.bufferSize;
        void* file = nullptr;
        {
            AutoMutex hold(m_lock);
            const int32_t s = Slot(command.nameHash, false);
            if (s >= 0 && !m_records[s].failed)
                file = m_records[s].file;
        }
        const bool ok = file && m_files->Write(file, command.position, data, command.size);
        // The buffer goes back whether or not the write worked; otherwise failed writes would
        // drain the pool.
        m_freeBuffers.Push(command.buffer, true);
        AutoMutex hold(m_lock);
        const int32_t s = Slot(command.nameHash, false);
        if (s < 0)
            return;
        if (ok)
        {
            // Widened before adding, so a block that ends past 4 GiB does not wrap: 0xFFFFF000 +
            // 0x2000 gives 0x100001000.
            const uint64_t end = uint64_t(command.position) + command.size;
            if (end > m_records[s].positionWritten)
                m_records[s].positionWritten = end;
            return;
        }
        // A copy that lost data is worthless: away with it.
        Record r = m_records[s];
        Forget(command.nameHash);
        if (r.file)
        {
            m_files->Close(r.file);
            if (CopyPath(r, path, sizeof(path)))
                m_files->Delete(path);
        }
        return;
    }
    case CommandFinish:
    {
        Record r;
        {
            AutoMutex hold(m_lock);
            const int32_t s = Slot(command.nameHash, false);
            if (s < 0)
                return;
            r = m_records[s];
            // The handle leaves the record before it is closed, so the table never refers to a
            // closed file.
            m_records[s].file = nullptr;
        }
        if (r.file)
            m_files->Close(r.file);
        AutoMutex hold(m_lock);
        const int32_t s = Slot(command.nameHash, false);
        if (s < 0)
            return;
        if ((command.mode & 1) && !r.failed && r.file)
        {
            // Set only after the close above, so Lookup cannot give out a copy that is still open
            // for writing.
            m_records[s].present = 1;
            m_records[s].busy = 0;
            return;
        }
        Forget(command.nameHash);
        if (CopyPath(r, path, sizeof(path)))
            m_files->Delete(path);
        return;
    }
    case CommandStop:
        // ThreadMain leaves its loop after this command; whatever is still pending then is not
        // served.
        __atomic_store_n(&m_enabled, 0u, __ATOMIC_RELEASE);
        return;
    default:
        return;
    }
}

// A popped index gives the caller sole use of that command slot until the worker pushes it back,
// so filling it needs no lock. False when the cache is not started or no slot is free.
bool DiskCache::Queue(const DiskCacheCommand& command)
{
    uint32_t index = 0;
    if (!m_started || !m_freeCommands.Pop(&index))
        return false;
    m_commands[index] = command;
    return m_pendingCommands.Push(index, true);
}

// True means only that the request was queued; the file is created later, and a failure there
// shows as a Lookup that finds nothing. The entry handed out is the name's hash, which Write and
// Finish take. Without a digest the field stays empty and Lookup will not check the content.
bool DiskCache::Register(const char* name, uint32_t* outEntry, uint32_t size, bool write, bool delta,
                         const char* digest)
{
    const uint32_t hash = NameHash(name, delta);
    if (hash == EmptyKey)
        return false;
    DiskCacheCommand command = {};
    command.nameHash = hash;
    command.kind = CommandRegister;
    command.mode = uint8_t((write ? 2 : 1) | (delta ? 4 : 0));
    command.extra = size;
    if (digest)
        CopyText(command.digest, sizeof(command.digest), digest);
    if (!Queue(command))
        return false;
    if (outEntry)
        *outEntry = hash;
    return true;
}

bool DiskCache::Write(uint32_t entry, uint32_t position, const void* data, uint32_t size, bool last)
{
    if (!m_started || (!data && size) || size > m_config.bufferSize)
        return false;
    uint32_t buffer = 0;
    if (!m_freeBuffers.Pop(&buffer))
        return false;
    // The data is copied, so the caller may reuse its memory on return. Buffer 3 with a buffer
    // size of 0x10000 starts at 0x30000.
    if (size)
        std::memcpy(m_buffers + size_t(buffer) * m_config.bufferSize, data, size);
    DiskCacheCommand command = {};
    command.nameHash = entry;
    command.kind = CommandData;
    command.mode = last ? 1 : 0;
    command.position = position;
    command.size = size;
    command.buffer = buffer;
    if (!Queue(command))
    {
        // No command carries this buffer to the worker, so it has to be given back here.
        m_freeBuffers.Push(buffer, true);
        return false;
    }
    return true;
}

bool DiskCache::Finish(uint32_t entry, bool abandon)
{
    DiskCacheCommand command = {};
    command.nameHash = entry;
    command.kind = CommandFinish;
    command.mode = abandon ? 2 : 1;
    return Queue(command);
}

bool DiskCache::Stop()
{
    DiskCacheCommand command = {};
    command.kind = CommandStop;
    return Queue(command);
}

// Gives the path of a finished copy, or false when the caller should use the original. A copy with
// a digest is read and hashed in full on each successful call, so the cost grows with its size.
bool DiskCache::Lookup(const char* name, char* outPath, uint32_t capacity, const char* expectedDigest,
                       bool delta)
{
    const uint32_t hash = NameHash(name, delta);
    char path[300];
    Record r;
    {
        AutoMutex hold(m_lock);
        const int32_t s = Slot(hash, false);
        if (s < 0 || !m_records[s].present || m_records[s].busy)
            return false;
        r = m_records[s];
        if (!CopyPath(r, path, sizeof(path)))
            return false;
        if (expectedDigest)
        {
            char digest[33];
            FormatDigest(r.digest, digest);
            // Case is ignored because FormatDigest writes capitals while the caller's text may
            // have small letters.
            if (!r.hasDigest || ::strcasecmp(digest, expectedDigest) != 0)
            {
                // A copy of other content: stale.
                Forget(hash);
                // Deleted with the lock still held: the worker needs the lock before it can begin
                // a new copy under this name, so the file removed is the old one.
                m_files->Delete(path);
                return false;
            }
        }
    }
    if (r.hasDigest)
    {
        // The copy is believed only when its content still has the recorded digest.
        Md5Context context;
        Md5Init(&context);
        void* file = m_files->OpenRead(path);
        bool ok = file != nullptr;
        if (file)
        {
            uint8_t chunk[4096];
            uint64_t at = 0;
            for (;;)
            {
                // A copy of 10000 bytes comes as 4096, 4096 and 1808, then zero ends the loop. A
                // read that stops early leaves a digest that does not match.
                const uint32_t n = m_files->Read(file, at, chunk, sizeof(chunk));
                if (n == 0)
                    break;
                Md5Update(&context, chunk, int(n));
                at += n;
            }
            m_files->Close(file);
        }
        uint8_t raw[16] = {};
        Md5Final(&context, raw, 16);
        uint64_t digest[2] = {0, 0};
        // The bytes are taken in machine order. On a little-endian machine, digest bytes 01 02 03
        // 04 make a low word that prints as 04030201, so the recorded text must use this word
        // order and not the usual byte-by-byte one.
        std::memcpy(&digest[0], raw, 8);
        std::memcpy(&digest[1], raw + 8, 8);
        if (!ok || digest[0] != r.digest[0] || digest[1] != r.digest[1])
        {
            AutoMutex hold(m_lock);
            // The check ran unlocked: a copy registered again meanwhile is not this one.
            const int32_t s = Slot(hash, false);
            if (s >= 0 && m_records[s].present && !m_records[s].busy)
            {
                Forget(hash);
                m_files->Delete(path);
            }
            return false;
        }
    }
    // The capacity must have room for the terminator too. A buffer too small gives false but
    // leaves the record and the copy in place.
    if (!outPath || std::strlen(path) >= capacity)
        return false;
    std::strcpy(outPath, path);
    return true;
}
