/*
 * Many small files are kept inside one cache file, which is cut into blocks of equal size. Each
 * stored file is an entry with a name hash, a size and a chain of blocks, and these tables live in
 * memory only. Mount creates the cache file and must succeed before Open gives out records. Open
 * also hands back the cache file's handle as owner, and Read and Write then move whole blocks
 * through the owner device they are passed. One lock covers the tables, the open records and the
 * single block buffer.
 */
#include "app/filesystem/disk_cache_device.h"

#include "core/filesystem/file_handle.h"
#include "core/filesystem/manager.h"
#include "core/memory/linear_arena.h"
#include "core/text/crc.h"

#include <cstdio>
#include <cstring>

using namespace ko::core::filesystem;

namespace
{
// A state word has an open count in its low 7 bits, a writer count in the next 7 and the in-use
// mark in the top two. A writer counts in both: one reader gives 0xC001, one writer 0xC081.
constexpr uint16_t StateReaderMask = 0x007F;
constexpr uint16_t StateWriterMask = 0x3F80;
constexpr uint16_t StateWriterOne = 0x0080;
constexpr uint16_t StateInUse = 0xC000;
constexpr uint16_t BlockInUse = 0x1000;
// The owner's file index has 12 bits beside the flag, which is why the constructor refuses more
// than 4096 files.
constexpr uint16_t BlockOwnerMask = 0x0FFF;

// The arena's own alignment is put back afterwards, so later users of the arena are not affected.
// Null for a missing arena or a size of zero.
void* TakeAligned(LinearArena* arena, uint32_t size)
{
    if (!arena || size == 0)
        return nullptr;
    const uint32_t saved = arena->GetAlignment();
    arena->SetAlignment(16);
    void* p = arena->Allocate(size);
    arena->SetAlignment(saved);
    return p;
}
} // namespace

DiskCacheDevice::DiskCacheDevice(const DiskCacheDeviceConfig& config, LinearArena* arena) : m_config(config)
{
    // A remainder of dataSize smaller than a block is left unused. Block numbers must stay below
    // EndOfChain, or a real block could be taken for the end of a chain.
    const uint32_t blocks = config.blockSize ? config.dataSize / config.blockSize : 0;
    if (blocks == 0 || blocks >= EndOfChain || config.maxFiles == 0 || config.maxFiles > BlockOwnerMask + 1 ||
        !config.folder)
        return;
    // The cache file's name is the folder's text and "CACHE.BIN"; a folder too long is refused.
    if (std::snprintf(m_cachePath, sizeof(m_cachePath), "%sCACHE.BIN", config.folder) >=
        int(sizeof(m_cachePath)))
        return;
    m_blockCount = blocks;
    m_files = static_cast<FileEntry*>(TakeAligned(arena, uint32_t(sizeof(FileEntry) * config.maxFiles)));
    m_blocks = static_cast<BlockEntry*>(TakeAligned(arena, uint32_t(sizeof(BlockEntry) * blocks)));
    m_blockBuffer = static_cast<uint8_t*>(TakeAligned(arena, config.blockSize));
    // The early returns above skip this line, and Mount fails on a device that is not usable.
    m_usable = m_files && m_blocks && m_blockBuffer;
}

DiskCacheDevice::~DiskCacheDevice()
{
    // After an earlier Unmount m_cacheFile is already null, so the handle is not destroyed twice.
    DiskCacheDevice::Unmount();
}

bool DiskCacheDevice::Mount()
{
    AutoMutex hold(m_lock);
    if (!m_usable)
        return false;
    // Only the first call does the work. Later calls report the present state, so a failed mount
    // is not tried again and a call after Unmount gives false.
    if (m_mountedOnce)
        return m_initialised;
    m_mountedOnce = true;
    for (uint32_t i = 0; i < m_blockCount; ++i)
        m_blocks[i] = BlockEntry{0, 0, uint16_t(i + 1 < m_blockCount ? i + 1 : EndOfChain)};
    std::memset(m_files, 0, sizeof(FileEntry) * m_config.maxFiles);
    m_freeRecordCount = 0;
    // Pushed from the highest down, so Open pops record 0 first.
    for (uint32_t i = MaxOpenFiles; i-- > 0;)
        m_freeRecords[m_freeRecordCount++] = uint8_t(i);

    // The cache file is made anew on every mount: read-write, create always.
    if (!Request::Open(&m_request, m_cachePath, OpenReadWrite | OpenAlways, nullptr, nullptr, 0))
        return false;
    m_cacheFile = Request::WaitForHandle(&m_request);
    if (!m_cacheFile)
        return false;
    static const char magic[4] = {'U', 'C', 'A', 'C'};
    Request::Write(&m_request, m_cacheFile, magic, 0, 4, nullptr, nullptr, 0);
    if (Request::WaitForSize(&m_request) != 4)
        return false;
    m_openCount = 0;
    m_initialised = true;
    return true;
}

void DiskCacheDevice::Unmount()
{
    {
        AutoMutex hold(m_lock);
        m_initialised = false;
        // Closed in place, not through a request: when the whole file system goes down, the
        // cache file's queue may already be gone, though its device is still there.
        if (m_cacheFile)
        {
            // The destructor call and the free belong together: the first ends the handle, the
            // second returns its memory to the file system's allocator.
            m_cacheFile->~FileHandle();
            FileSystemFree(m_cacheFile, sizeof(FileHandle));
            m_cacheFile = nullptr;
        }
    }
    Device::Unmount();
}

// The device part and everything up to the first separator are dropped, and slashes become
// backslashes, so "x:/a/b.bin" and "/a/b.bin" both hash "a\b.bin". Case is kept, so names that
// differ only in case are different files.
uint32_t DiskCacheDevice::HashPath(const char* path) const
{
    char text[260];
    const char* colon = path ? std::strchr(path, ':') : nullptr;
    const char* rest = colon ? colon + 1 : path;
    if (!rest)
        return 0xFFFFFFFFu;
    if (!colon && (path[0] == '/' || path[0] == '\\'))
    {
        // A path from the root is on this device: its device part is dropped again at once.
        rest = path;
    }
    if (std::strlen(rest) >= sizeof(text))
        return 0xFFFFFFFFu;
    std::strcpy(text, rest);
    for (char* p = text; *p; ++p)
        if (*p == '/')
            *p = '\\';
    const char* separator = std::strchr(text, '\\');
    const char* name = separator ? separator + 1 : text;
    return Crc32Raw(name, int(std::strlen(name)));
}

// Needs the lock held. The hash is the only identity a file has here, since no name is stored to
// compare with. Both in-use bits must be set for an entry to count.
int32_t DiskCacheDevice::FindFile(uint32_t hash) const
{
    for (uint32_t i = 0; i < m_config.maxFiles; ++i)
        if ((m_files[i].state & StateInUse) == StateInUse && m_files[i].nameHash == hash)
            return int32_t(i);
    return -1;
}

// The search goes on from where the last one ended, and wraps: with 8 blocks and a start of 6 it
// tries 6, 7, 0 and so on. The caller holds the lock and has to link the block into a chain.
// EndOfChain means that none is free.
uint16_t DiskCacheDevice::AllocateBlock(uint32_t owner)
{
    for (uint32_t n = 0; n < m_blockCount; ++n)
    {
        const uint32_t i = (m_searchStart + n) % m_blockCount;
        if (m_blocks[i].flags & BlockInUse)
            continue;
        m_blocks[i].flags = uint16_t(BlockInUse | (owner & BlockOwnerMask));
        m_blocks[i].next = EndOfChain;
        m_searchStart = (i + 1) % m_blockCount;
        return uint16_t(i);
    }
    return EndOfChain;
}

// The first block stays with the file, so the entry's firstBlock remains valid when a file is
// rewritten.
void DiskCacheDevice::FreeChainAfter(uint16_t first)
{
    uint16_t b = m_blocks[first].next;
    m_blocks[first].next = EndOfChain;
    while (b != EndOfChain && b < m_blockCount)
    {
        // Read before the entry is cleared, or the rest of the chain would be lost.
        const uint16_t next = m_blocks[b].next;
        m_blocks[b] = BlockEntry{0, 0, EndOfChain};
        b = next;
    }
}

uint32_t DiskCacheDevice::FreeBlockCount() const
{
    AutoMutex hold(m_lock);
    uint32_t n = 0;
    for (uint32_t i = 0; i < m_blockCount; ++i)
        if (!(m_blocks[i].flags & BlockInUse))
            ++n;
    return n;
}

uint32_t DiskCacheDevice::ChainLength(const char* path) const
{
    AutoMutex hold(m_lock);
    const int32_t f = FindFile(HashPath(path));
    if (f < 0)
        return 0;
    uint32_t n = 0;
    // The count limit ends the walk even if the links form a loop. An empty file has a chain of 1,
    // and a file of exactly two blocks has 3, because Write adds a fresh block after each full
    // one.
    for (uint16_t b = m_files[f].firstBlock; b != EndOfChain && b < m_blockCount && n <= m_blockCount;
         b = m_blocks[b].next)
        ++n;
    return n;
}

// A file has either readers or one writer. Bit 2 of the mode allows a new file to be made and bit
// 4 allows an existing one to be emptied. Null covers every refusal: not mounted, no free record,
// entry or block, or a file in use.
void* DiskCacheDevice::Open(const char* path, uint32_t mode, FileHandle** owner)
{
    AutoMutex hold(m_lock);
    if (!m_initialised || !path || m_freeRecordCount == 0)
        return nullptr;
    char full[300];
    if (path[0] == '/' || path[0] == '\\')
    {
        if (std::snprintf(full, sizeof(full), "%s%s", PrimaryName(), path) >= int(sizeof(full)))
            return nullptr;
        path = full;
    }
    const uint32_t hash = HashPath(path);
    // The failure value (an empty name, or one too long to hash) would make all such names one file.
    if (hash == 0xFFFFFFFFu)
        return nullptr;
    int32_t f = FindFile(hash);
    const bool write = (mode & OpenReadWrite) != 0;
    if (!write)
    {
        // Reading needs the file, and nobody writing it.
        if (f < 0 || (m_files[f].state & StateWriterMask))
            return nullptr;
    }
    else if (f < 0)
    {
        if (!(mode & 2))
            return nullptr;
        for (uint32_t i = 0; i < m_config.maxFiles && f < 0; ++i)
            if ((m_files[i].state & StateInUse) != StateInUse)
                f = int32_t(i);
        if (f < 0)
            return nullptr;
        const uint16_t first = AllocateBlock(uint32_t(f));
        if (first == EndOfChain)
            return nullptr;
        // The entry is filled only once it has its first block, so a full cache leaves no
        // half-made file behind.
        m_files[f] = FileEntry{hash, 0, first, StateInUse};
    }
    else
    {
        // Rewriting: only with the truncate bit, and only while nobody has it open.
        if (!(mode & 4) || (m_files[f].state & (StateReaderMask | StateWriterMask)))
            return nullptr;
        FreeChainAfter(m_files[f].firstBlock);
        m_files[f].size = 0;
    }
    // Nothing below can fail, so a record is taken only for an open that succeeds.
    OpenRecord& r = m_records[m_freeRecords[--m_freeRecordCount]];
    r.number = uint8_t(&r - m_records);
    r.device = this;
    r.fileIndex = uint32_t(f);
    r.write = write ? 1 : 0;
    r.position = 0;
    r.currentBlock = m_files[f].firstBlock;
    m_files[f].state = uint16_t(m_files[f].state + 1);
    if (write)
        m_files[f].state = uint16_t(m_files[f].state + StateWriterOne);
    ++m_openCount;
    // Transfers run on the cache file's queue.
    if (owner)
        *owner = m_cacheFile;
    return &r;
}

void DiskCacheDevice::Close(void* file)
{
    auto* r = static_cast<OpenRecord*>(file);
    AutoMutex hold(m_lock);
    // The pointer must lie within m_records, and a null device marks a closed record. A second
    // Close is thus ignored and does not free the record twice.
    if (!r || r < m_records || r >= m_records + MaxOpenFiles || !r->device)
        return;
    FileEntry& e = m_files[r->fileIndex];
    // The test keeps an empty count from borrowing out of the bits above it. The entry and its
    // blocks stay, so the file can be opened again for reading.
    if (e.state & StateReaderMask)
        e.state = uint16_t(e.state - 1);
    if (r->write && (e.state & StateWriterMask))
        e.state = uint16_t(e.state - StateWriterOne);
    r->device = nullptr;
    m_freeRecords[m_freeRecordCount++] = r->number;
    --m_openCount;
}

// The caller must hold the lock, because the seek and the transfer share the cache file's
// position, and data must hold a whole block. With blocks of 0x8000, block 3 lies at DataStart +
// 0x18000; the product is widened to 64 bits first.
bool DiskCacheDevice::WriteBlock(uint16_t block, const void* data, Device* ownerDevice, void* ownerFile)
{
    const uint64_t at = DataStart + uint64_t(block) * m_config.blockSize;
    ownerDevice->Seek(ownerFile, at, 0, ownerDevice, ownerFile);
    if (ownerDevice->Write(ownerFile, data, m_config.blockSize, ownerDevice, ownerFile) != m_config.blockSize)
        return false;
    m_blocks[block].written = 0;
    return true;
}

bool DiskCacheDevice::ReadBlock(uint16_t block, void* data, Device* ownerDevice, void* ownerFile)
{
    const uint64_t at = DataStart + uint64_t(block) * m_config.blockSize;
    ownerDevice->Seek(ownerFile, at, 0, ownerDevice, ownerFile);
    return ownerDevice->Read(ownerFile, data, m_config.blockSize, ownerDevice, ownerFile) ==
           m_config.blockSize;
}

// Returns the bytes stored, which may be fewer than asked for after a device error. A write that
// ends inside a block has to be the file's last, as the next one would start off a block boundary
// and be refused.
uint32_t DiskCacheDevice::Write(void* file, const void* buffer, uint32_t size, Device* ownerDevice,
                                void* ownerFile)
{
    auto* r = static_cast<OpenRecord*>(file);
    AutoMutex hold(m_lock);
    if (!r || !r->device || !r->write || !ownerDevice || (!buffer && size))
        return 0;
    const uint32_t bs = m_config.blockSize;
    // Files are written once from their start; a write that would begin inside a block would
    // overwrite what the block holds, so it is refused.
    if (r->position % bs != 0)
        return 0;
    if (!m_zeroFilled)
    {
        // The first write of the device's life lays out the whole data area. It starts at the
        // data area so the file keeps its magic.
        std::memset(m_blockBuffer, 0, bs);
        for (uint32_t b = 0; b < m_blockCount; ++b)
            WriteBlock(uint16_t(b), m_blockBuffer, ownerDevice, ownerFile);
        m_zeroFilled = true;
    }
    FileEntry& e = m_files[r->fileIndex];
    // Every whole block is followed by a fresh one, so a write takes size / block size blocks.
    // One that cannot have them all is refused whole: the file stays as it was.
    uint32_t freeBlocks = 0;
    for (uint32_t b = 0; b < m_blockCount; ++b)
        if (!(m_blocks[b].flags & BlockInUse))
            ++freeBlocks;
    // With blocks of 0x8000, a size of 0x18000 needs 3 free blocks and 0x17FFF needs 2, since the
    // tail goes into the block the record already holds.
    if (size / bs > freeBlocks)
        return 0;
    const auto* data = static_cast<const uint8_t*>(buffer);
    uint32_t written = 0;
    while (size - written >= bs)
    {
        if (!WriteBlock(r->currentBlock, data + written, ownerDevice, ownerFile))
            break;
        const uint16_t next = AllocateBlock(r->fileIndex);
        written += bs;
        r->position += bs;
        e.size += bs;
        if (next == EndOfChain)
            return written; // counted above, so only if the tables were spoiled
        m_blocks[r->currentBlock].next = next;
        r->currentBlock = next;
    }
    const uint32_t rest = size - written;
    // After a failed block write the rest is still a block or more, so the tail is skipped and no
    // gap is written over.
    if (rest > 0 && size - written < bs)
    {
        // The block is padded with zeros, but the size grows only by the real bytes, so Read never
        // returns the padding.
        std::memset(m_blockBuffer, 0, bs);
        std::memcpy(m_blockBuffer, data + written, rest);
        if (WriteBlock(r->currentBlock, m_blockBuffer, ownerDevice, ownerFile))
        {
            written += rest;
            r->position += rest;
            e.size += rest;
        }
    }
    return written;
}

uint32_t DiskCacheDevice::Read(void* file, void* buffer, uint32_t size, Device* ownerDevice, void* ownerFile)
{
    auto* r = static_cast<OpenRecord*>(file);
    AutoMutex hold(m_lock);
    if (!r || !r->device || !ownerDevice || (!buffer && size))
        return 0;
    const FileEntry& e = m_files[r->fileIndex];
    // Requests are cut at the end of the file; at or past it the read gives 0.
    const uint32_t left = e.size > r->position ? e.size - r->position : 0;
    if (size > left)
        size = left;
    const uint32_t bs = m_config.blockSize;
    auto* out = static_cast<uint8_t*>(buffer);
    uint32_t done = 0;
    while (done < size && r->currentBlock != EndOfChain && r->currentBlock < m_blockCount)
    {
        const uint32_t inBlock = r->position % bs;
        // With blocks of 0x8000, a read of 0x2000 at position 0x7000 takes 0x1000 from this block
        // and 0x1000 from the next.
        const uint32_t n = (bs - inBlock) < (size - done) ? bs - inBlock : size - done;
        // Whole blocks go straight to the caller. Parts pass through the block buffer, because
        // ReadBlock always delivers a full block.
        if (inBlock == 0 && n == bs)
        {
            if (!ReadBlock(r->currentBlock, out + done, ownerDevice, ownerFile))
                break;
        }
        else
        {
            if (!ReadBlock(r->currentBlock, m_blockBuffer, ownerDevice, ownerFile))
                break;
            std::memcpy(out + done, m_blockBuffer + inBlock, n);
        }
        done += n;
        r->position += n;
        // The chain moves on only at a block's end; after a partial read the next call reads the
        // same block again.
        if (r->position % bs == 0)
            r->currentBlock = m_blocks[r->currentBlock].next;
    }
    return done;
}

// The offset asked for is ignored: after reading 100 bytes, a seek to 0 still answers 100. Reading
// from the start again takes a new Open.
uint64_t DiskCacheDevice::Seek(void* file, uint64_t, uint32_t, Device*, void*)
{
    // Transfers are block-sequential: the position is reported, never moved.
    auto* r = static_cast<OpenRecord*>(file);
    AutoMutex hold(m_lock);
    return r && r->device ? r->position : 0;
}

uint64_t DiskCacheDevice::GetSize(void*)
{
    return 0;
}
