/*
 * Keeps an open-addressed hash table from path hashes to search slot numbers, and runs searches
 * one at a time on a worker thread. Starting a search fills the next slot and raises the busy
 * flag; the worker raises the finished count and then drops the flag. Lookups read both to work
 * out the current slot, and they insert paths not seen before.
 */
#include "app/filesystem/patch_man.h"

#include "core/memory/allocator.h"
#include "core/text/crc.h"

#include <cstring>

namespace
{
PatchMan* g_published = nullptr;
constexpr const char* Tag = "PatchMan";
} // namespace

PatchMan::~PatchMan()
{
    // The worker uses this object and its allocator, so it must end before either table is freed.
    WaitForSearch();
    if (g_published == this)
        g_published = nullptr;
    if (m_allocator)
    {
        m_allocator->Free(m_keys, TableSize * 4);
        m_allocator->Free(m_values, TableSize * 4);
    }
}

bool PatchMan::Initialise(IAllocator* allocator)
{
    // A repeated call keeps the existing table and reports true.
    if (!allocator || m_keys)
        return m_keys != nullptr;
    uint32_t* keys = static_cast<uint32_t*>(allocator->Allocate(TableSize * 4, Tag, 0, 16, 0));
    uint32_t* values = static_cast<uint32_t*>(allocator->Allocate(TableSize * 4, Tag, 0, 16, 0));
    if (!keys || !values)
    {
        if (keys)
            allocator->Free(keys, TableSize * 4);
        if (values)
            allocator->Free(values, TableSize * 4);
        return false;
    }
    // Members are set only once both tables exist, so a failed call leaves the object
    // uninitialised and able to try again.
    m_allocator = allocator;
    m_keys = keys;
    m_values = values;
    for (uint32_t i = 0; i < TableSize; ++i)
    {
        m_keys[i] = EmptyKey;
        m_values[i] = 0;
    }
    m_count = 0;
    g_published = this;
    return true;
}

PatchMan* PatchMan::GetPublished()
{
    return g_published;
}

bool PatchMan::StartSearch(const char* folder, const char* pattern, uint32_t value)
{
    // Five search slots: a sixth search would write past them.
    if (!folder || !pattern || m_searchesStarted >= SearchSlots || IsBusy() ||
        std::strlen(folder) >= sizeof(SearchSlot::folder) ||
        std::strlen(pattern) >= sizeof(SearchSlot::pattern))
        return false;
    // The worker drops the busy flag shortly before it ends, so a thread that is no longer busy
    // may still need to be waited for and released before m_thread is reused.
    WaitForSearch();
    SearchSlot& slot = m_slots[m_searchesStarted];
    std::strcpy(slot.folder, folder);
    std::strcpy(slot.pattern, pattern);
    slot.value = value;
    ++m_searchesStarted;
    // Raised before the thread starts; raised afterwards, it could overwrite the worker's own
    // clearing and stay set for good.
    __atomic_store_n(&m_busy, 1u, __ATOMIC_RELEASE);
    ThreadParameters parameters;
    ThreadParametersInit(parameters);
    parameters.stackSize = 0x10000;
    parameters.priority = 100;
    parameters.name = "PatchManDirSearchThread";
    if (ThreadStart(m_thread, SearchThread, this, &parameters, nullptr) == 0)
    {
        __atomic_store_n(&m_busy, 0u, __ATOMIC_RELEASE);
        return false;
    }
    m_threadStarted = true;
    return true;
}

uint32_t PatchMan::SearchThread(void* context)
{
    auto* self = static_cast<PatchMan*>(context);
    // The search itself finds nothing yet: it takes its working buffer, gives it back, and
    // counts the search as done.
    void* buffer = self->m_allocator ? self->m_allocator->Allocate(WorkingBufferSize, Tag, 0) : nullptr;
    if (buffer)
        self->m_allocator->Free(buffer, WorkingBufferSize);
    // Counted before the flag drops, so whoever sees the search as idle also sees it counted.
    __atomic_add_fetch(&self->m_searchCount, 1u, __ATOMIC_ACQ_REL);
    __atomic_store_n(&self->m_busy, 0u, __ATOMIC_RELEASE);
    return 0;
}

void PatchMan::WaitForSearch()
{
    if (!m_threadStarted)
        return;
    ThreadWaitForEnd(m_thread);
    ThreadRelease(m_thread);
    m_threadStarted = false;
}

uint32_t* PatchMan::Find(const char* name)
{
    if (!m_keys || !name)
        return nullptr;
    const uint32_t hash = PathCrc32(name);
    // This hash marks a free slot, so it cannot be stored as a key.
    if (hash == EmptyKey)
        return nullptr;
    // The current slot is the one of the search running now, else of the last one that ran.
    const uint32_t finished = SearchCount();
    // With two searches finished, the current slot is 1 when idle, and 2 while the third one runs.
    uint32_t current = IsBusy() ? finished : (finished > 0 ? finished - 1 : 0);
    if (current >= SearchSlots)
        current = SearchSlots - 1;
    // Probing starts at the hash's home slot and wraps from 4095 to 0. Keys are not removed, so an
    // empty slot proves that the path is absent.
    uint32_t i = hash % TableSize;
    for (uint32_t n = 0; n < TableSize; ++n, i = (i + 1) % TableSize)
    {
        if (m_keys[i] == hash)
        {
            const uint32_t stored = m_values[i] < SearchSlots ? m_values[i] : 0;
            // Compares the values given to the searches, not the slot numbers; on a tie the entry
            // stays where it is.
            if (m_slots[stored].value < m_slots[current].value)
                m_values[i] = current;
            return &m_values[i];
        }
        if (m_keys[i] == EmptyKey)
        {
            m_keys[i] = hash;
            m_values[i] = current;
            ++m_count;
            return &m_values[i];
        }
    }
    return nullptr;
}
