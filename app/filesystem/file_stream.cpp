#include "app/filesystem/file_stream.h"

#include "app/filesystem/disk_cache.h"
#include "app/filesystem/dov_file_device.h"
#include "app/filesystem/dov_file_system.h"
#include "platform/clock.h"

#include <cstring>

namespace
{
// The consumer and the device thread each hold a stream's lock for well under a microsecond per
// block. Waiting that out on the processor beats sleeping in the kernel: a sleeper has to be
// woken, and the wake-up costs the thread that releases the lock more than the whole wait.
constexpr uint32_t StreamLockSpinCount = 1000;

MutexParameters StreamLockParameters()
{
    MutexParameters parameters;
    MutexParametersInit(parameters, true, nullptr);
    parameters.spinCount = StreamLockSpinCount;
    return parameters;
}
} // namespace

FileStream::FileStream()
{
    const MutexParameters parameters = StreamLockParameters();
    MutexInit(m_lock, &parameters, true);
    m_name[0] = 0;
    std::memset(m_blocks, 0, sizeof m_blocks);
    Construct(nullptr, 0);
}

void FileStream::Construct(DiskCache* diskCache, uint32_t flag)
{
    AutoMutex lock(m_lock);
    m_diskCache = diskCache;
    m_constructFlag = flag;
    m_state = FileStreamClosed;
    m_tag = ~0u;
    m_requestsOutstanding = 0;
    for (StreamBlock& block : m_blocks)
        block.owner = this;
}

bool FileStream::Open(const char* name, void* buffer, uint32_t bufferSize, int32_t blockCount,
                      int32_t cachedBlockCount, int32_t normalPriority, int32_t urgentPriority,
                      bool useDiskCache, uint32_t cachedThrottle, uint32_t tag)
{
    const bool cached = useDiskCache && m_diskCache != nullptr;
    // The ring holds at most 96 blocks, each of at least one byte, whichever count is used.
    auto usable = [&](int32_t count)
    { return count >= 1 && count <= FileStreamMaxBlocks && bufferSize / uint32_t(count) != 0; };
    if (!name || !buffer || !usable(blockCount) || (cached && !usable(cachedBlockCount)))
        return false;
    // A cut name would open another file.
    const size_t nameLength = std::strlen(name);
    if (nameLength + 1 > sizeof m_name)
        return false;
    DovFileSystem* fileSystem = DovFileSystem::Instance();
    if (!fileSystem)
        return false;

    AutoMutex lock(m_lock);
    if (m_state != FileStreamClosed || m_requestsOutstanding != 0)
        return false;
    m_tag = tag;
    std::memcpy(m_name, name, nameLength + 1);
    m_cacheEntry = ~0u;

    // An up-to-date copy in the disk cache is read instead, at its own block count and pace;
    // otherwise the file is registered so that what is read here is copied there.
    char cachedPath[300];
    const char* path = m_name;
    uint32_t throttle = 0;
    if (cached)
    {
        if (m_diskCache->Lookup(m_name, cachedPath, sizeof cachedPath, nullptr, false))
        {
            path = cachedPath;
            blockCount = cachedBlockCount;
            throttle = cachedThrottle;
        }
        else if (!m_diskCache->Register(m_name, &m_cacheEntry, 0, true, false, nullptr))
            m_cacheEntry = ~0u;
    }

    m_buffer = static_cast<uint8_t*>(buffer);
    m_bufferSize = bufferSize;
    m_blockCount = blockCount;
    m_blockSize = bufferSize / uint32_t(blockCount);
    m_throttle = throttle;
    m_normalPriority = normalPriority;
    m_urgentPriority = urgentPriority;
    m_device = nullptr;
    m_file = nullptr;
    m_lastReadSize = 0;
    m_position = 0;
    m_requestPosition = 0;
    m_endOfFile = 0;
    m_currentPriority = normalPriority;
    ResetRing();

    // Counted before submitting: a refusal completes inside the call.
    m_requestsOutstanding = 1;
    m_state = FileStreamOpening;
    m_closing = 0;
    m_seeking = 0;
    fileSystem->OpenAsync(path, DovModeStream, &OpenCallback, this, urgentPriority);
    return true;
}

void FileStream::ResetRing()
{
    for (int32_t i = 0; i < m_blockCount; ++i)
    {
        StreamBlock& block = m_blocks[i];
        block.position = 0;
        block.offset = uint32_t(i) * m_blockSize;
        block.filled = 0;
        block.consumed = 0;
        block.flags = 0;
        block.requestTime = 0;
    }
    m_readIndex = 0;
    m_issueIndex = 0;
    m_usedBlocks = 0;
    m_readsInFlight = 0;
    m_dataHandedOut = 0;
}

void FileStream::OpenCallback(int32_t result, DovDevice* device, void* file, uint32_t, uint32_t,
                              void* userData)
{
    FileStream* self = static_cast<FileStream*>(userData);
    AutoMutex lock(self->m_lock);
    if (result == DovResultOk)
    {
        self->m_device = device;
        self->m_file = file;
        self->m_state = FileStreamOpen;
    }
    else if (result == -1)
    {
        self->m_state = FileStreamClosed;
    }
    else
    {
        self->m_state = FileStreamClosed;
        self->m_closing = 0;
    }
    --self->m_requestsOutstanding;
    self->Pump();
}

uint32_t FileStream::BufferedBytesLocked() const
{
    uint32_t total = 0;
    int32_t index = m_readIndex;
    for (int32_t n = 0; n < m_usedBlocks; ++n)
    {
        const StreamBlock& block = m_blocks[index];
        if (!(block.flags & StreamBlockFilled))
            break;
        total += block.filled - block.consumed;
        if (++index == m_blockCount)
            index = 0;
    }
    return total;
}

bool FileStream::BufferedBelow(uint32_t limit) const
{
    // Runs on every pump; a full ring of 96 blocks need not be walked to know it is full enough.
    uint32_t total = 0;
    int32_t index = m_readIndex;
    for (int32_t n = 0; n < m_usedBlocks && total < limit; ++n)
    {
        const StreamBlock& block = m_blocks[index];
        if (!(block.flags & StreamBlockFilled))
            break;
        total += block.filled - block.consumed;
        if (++index == m_blockCount)
            index = 0;
    }
    return total < limit;
}

void FileStream::Pump(PendingReads* deferred)
{
    if (!m_seeking && !m_closing && m_endOfFile)
        return;
    m_currentPriority =
        (!m_endOfFile && BufferedBelow(m_bufferSize / 4)) ? m_urgentPriority : m_normalPriority;
    if (m_requestsOutstanding >= 2)
        return;
    if (m_requestsOutstanding == 1)
    {
        if (!m_closing && !m_seeking && m_state != FileStreamClosed && m_state != FileStreamFailed)
            IssueRead(m_currentPriority, deferred);
        return;
    }
    if (m_requestsOutstanding != 0)
        return;
    if (!m_closing)
    {
        if (m_seeking)
        {
            ResetRing();
            // Reading starts over at the new position, even after the end was seen.
            m_endOfFile = 0;
            m_seeking = 0;
        }
        if (m_state != FileStreamClosed && m_state != FileStreamFailed)
        {
            // The first of the pair goes one step higher: its data is needed first.
            const int32_t priority = m_currentPriority;
            IssueRead(priority + 1, deferred);
            IssueRead(priority, deferred);
        }
        return;
    }
    if (Finish())
        m_closing = 0;
}

bool FileStream::IssueRead(int32_t priority, PendingReads* deferred)
{
    if (m_usedBlocks >= m_blockCount || m_state != FileStreamOpen)
        return false;
    StreamBlock& block = m_blocks[m_issueIndex];
    block.position = m_requestPosition;
    block.filled = 0;
    block.consumed = 0;
    block.flags = StreamBlockRequested;
    block.requestTime = platform::TickMs();
    m_issueIndex = (m_issueIndex + 1) % m_blockCount;
    ++m_usedBlocks;
    ++m_requestsOutstanding;
    ++m_readsInFlight;
    m_requestPosition += m_blockSize;
    const PendingRead read{&block, block.position, m_buffer + block.offset, priority};
    if (deferred)
        deferred->reads[deferred->count++] = read;
    else
        SubmitRead(read);
    return true;
}

void FileStream::SubmitRead(const PendingRead& read)
{
    // Device, file and block size stay fixed while a read is outstanding.
    DovFileSystem* fileSystem = DovFileSystem::Instance();
    if (fileSystem)
        fileSystem->ReadAsync(m_device, m_file, read.position, read.buffer, m_blockSize, &ReadCallback,
                              read.block, read.priority);
    else
        ReadCallback(DovResultClosing, m_device, m_file, 0, 0, read.block);
}

void FileStream::ReadCallback(int32_t result, DovDevice*, void*, uint32_t low, uint32_t, void* userData)
{
    StreamBlock* block = static_cast<StreamBlock*>(userData);
    FileStream* self = block->owner;
    const uint32_t bytes = low;

    // The throttle is fixed by Open before the first read goes out, so it is read unlocked.
    const uint32_t throttle = self->m_throttle;
    if (throttle != 0 && result == DovResultOk)
    {
        const uint64_t expected = ((uint64_t(bytes) >> 10) * 1000) / throttle;
        const uint32_t elapsed = platform::TickMs() - block->requestTime;
        if (elapsed < expected)
            platform::SleepMs(uint32_t(expected - elapsed));
    }

    PendingReads deferred;
    {
        AutoMutex lock(self->m_lock);
        self->OnReadDone(block, result, bytes, &deferred);
        // Submitting outside the lock keeps the consumer from waiting on it. That is only safe
        // while two reads stay counted as outstanding: then no other thread issues one before
        // ours is queued, so the queue sees the same order. Otherwise submit here, as always.
        if (self->m_requestsOutstanding < 2)
        {
            for (int32_t i = 0; i < deferred.count; ++i)
                self->SubmitRead(deferred.reads[i]);
            deferred.count = 0;
        }
    }
    for (int32_t i = 0; i < deferred.count; ++i)
        self->SubmitRead(deferred.reads[i]);
}

void FileStream::OnReadDone(StreamBlock* block, int32_t result, uint32_t bytes, PendingReads* deferred)
{
    if (result == DovResultOk)
    {
        m_lastReadSize = bytes;
        block->filled = bytes;
        block->flags = StreamBlockFilled;
        if (bytes != m_blockSize)
        {
            // A short read (0 bytes after a last full block) is the end of the file.
            m_endOfFile = 1;
            block->flags |= StreamBlockLast;
        }
        // A copy with a hole would later be read as the file: a block the cache cannot take
        // gives the copy up.
        if (m_cacheEntry != ~0u &&
            !m_diskCache->Write(m_cacheEntry, uint32_t(block->position), m_buffer + block->offset, bytes,
                                (block->flags & StreamBlockLast) != 0))
            AbandonCacheEntry();
    }
    else if (result == -1)
    {
        m_state = FileStreamOpen;
    }
    else
    {
        m_state = FileStreamFailed;
    }
    --m_requestsOutstanding;
    --m_readsInFlight;
    Pump(deferred);
}

void FileStream::AbandonCacheEntry()
{
    m_diskCache->Finish(m_cacheEntry, true);
    m_cacheEntry = ~0u;
}

bool FileStream::Finish()
{
    if (m_cacheEntry != ~0u && !m_endOfFile)
    {
        // The copy is only whole once the end of the file was read: keep reading first. A stream
        // that can read no more gives the copy up instead.
        if (m_state == FileStreamOpen)
        {
            ResetRing();
            if (IssueRead(m_currentPriority))
                return false;
        }
        AbandonCacheEntry();
    }
    DovFileSystem* fileSystem = DovFileSystem::Instance();
    m_requestsOutstanding = 1;
    m_state = FileStreamClosing;
    if (fileSystem)
        fileSystem->CloseAsync(m_device, m_file, &CloseCallback, this, m_urgentPriority);
    else
        CloseCallback(DovResultClosing, nullptr, nullptr, 0, 0, this);
    return true;
}

void FileStream::CloseCallback(int32_t result, DovDevice*, void*, uint32_t, uint32_t, void* userData)
{
    FileStream* self = static_cast<FileStream*>(userData);
    AutoMutex lock(self->m_lock);
    self->m_state = result == -1 ? FileStreamOpen : FileStreamClosed;
    if (self->m_state == FileStreamClosed && self->m_cacheEntry != ~0u)
    {
        self->m_diskCache->Finish(self->m_cacheEntry, false);
        self->m_cacheEntry = ~0u;
    }
    --self->m_requestsOutstanding;
}

bool FileStream::GetReadPointer(const uint8_t** pointer, uint32_t* size)
{
    AutoMutex lock(m_lock);
    if (m_usedBlocks == 0 || m_seeking)
        return false;
    // The run stops at the end of the ring so the span stays one piece of the buffer.
    uint32_t available = 0;
    int32_t index = m_readIndex;
    for (int32_t n = 0; n < m_usedBlocks && index < m_blockCount; ++n, ++index)
    {
        const StreamBlock& block = m_blocks[index];
        if (!(block.flags & StreamBlockFilled))
            break;
        available += block.filled - block.consumed;
    }
    if (available == 0)
        return false;
    const StreamBlock& first = m_blocks[m_readIndex];
    if (pointer)
        *pointer = m_buffer + first.offset + first.consumed;
    if (size)
        *size = available;
    m_dataHandedOut = 1;
    return true;
}

void FileStream::Advance(uint32_t count)
{
    AutoMutex lock(m_lock);
    uint32_t remaining = count;
    // Only filled data is consumed: a block still on its way is never touched.
    while (remaining > 0 && m_usedBlocks > 0)
    {
        StreamBlock& block = m_blocks[m_readIndex];
        if (!(block.flags & StreamBlockFilled))
            break;
        const uint32_t unconsumed = block.filled - block.consumed;
        if (unconsumed > remaining)
        {
            block.consumed += remaining;
            remaining = 0;
            break;
        }
        remaining -= unconsumed;
        block.consumed = block.filled;
        block.flags = 0;
        m_readIndex = (m_readIndex + 1) % m_blockCount;
        --m_usedBlocks;
    }
    m_dataHandedOut = 0;
    m_position += count - remaining;
    Pump();
}

uint32_t FileStream::Read(uint32_t count, void* destination)
{
    AutoMutex lock(m_lock);
    uint32_t delivered = 0;
    while (delivered < count)
    {
        const uint8_t* data = nullptr;
        uint32_t available = 0;
        if (!GetReadPointer(&data, &available))
            break;
        const uint32_t n = available < count - delivered ? available : count - delivered;
        if (destination)
            std::memcpy(static_cast<uint8_t*>(destination) + delivered, data, n);
        Advance(n);
        delivered += n;
    }
    return delivered;
}

void FileStream::Seek(uint64_t position)
{
    AutoMutex lock(m_lock);
    // The copy is written as the file is read, front to back; a jump would leave a hole in it.
    if (m_cacheEntry != ~0u)
        AbandonCacheEntry();
    m_seeking = 1;
    m_requestPosition = position;
    m_position = position;
    Pump();
}

uint64_t FileStream::GetPosition()
{
    AutoMutex lock(m_lock);
    return m_position;
}

uint32_t FileStream::GetBufferedBytes()
{
    AutoMutex lock(m_lock);
    return BufferedBytesLocked();
}

void FileStream::RequestClose()
{
    AutoMutex lock(m_lock);
    if (m_state == FileStreamClosed || m_state == FileStreamClosing || m_closing)
        return;
    m_closing = 1;
    Pump();
}

int32_t FileStream::State()
{
    AutoMutex lock(m_lock);
    return m_state;
}

bool FileStream::EndOfFile()
{
    AutoMutex lock(m_lock);
    return m_endOfFile != 0;
}

int32_t FileStream::RequestsOutstanding()
{
    AutoMutex lock(m_lock);
    return m_requestsOutstanding;
}

int32_t FileStream::CurrentPriority()
{
    AutoMutex lock(m_lock);
    return m_currentPriority;
}
