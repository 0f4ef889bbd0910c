/*
 * Keeps reference-counted bundles in a fixed table and loads and unloads them in batches through
 * an asynchronous loader. Adding a reference may queue a load, releasing one only lowers a count,
 * and the work itself waits for repeated calls to Update. Update reads each entry's completion
 * value to advance its state, then submits at most one batch per call, with queued unloads ahead
 * of loads. Submitted requests carry pointers into the table, so entries must stay in place while
 * a batch is out.
 */
#include "ui/runtime/bundle_group.h"

#include <cstdio>

#include "core/text/crc.h"
#include "resource/loader/resource_id.h"

BundleGroup::BundleGroup(const char* directoryText, const char* extensionText, uint32_t code)
    : directory(directoryText), extension(extensionText), typeCode(code)
{
    Reset();
}

// A reset entry counts as loaded but has a null handle and no references, so Update does not queue
// it for unloading.
void BundleGroup::ResetEntry(Entry& entry)
{
    entry.id = NameHash64("");
    entry.handle = DovResource::THandle();
    entry.completion = kCompletionIdle;
    entry.refCount = 0;
    entry.state = kLoaded;
    entry.name.Truncate(0);
    entry.memory = nullptr;
    entry.memorySize = 0;
}

void BundleGroup::Reset()
{
    // Setting the counts to 0 is enough to empty the queues, since slots beyond the counts are not
    // read.
    for (Entry& e : m_entries)
        ResetEntry(e);
    m_loadCount = 0;
    m_unloadCount = 0;
    loadInFlight = 0;
    unloadInFlight = 0;
    locked = 0;
}

// No separator goes between directory and name, so the directory text must end with its own:
// "ui/", "HUD" and "bin" give "ui/HUD.bin".
void BundleGroup::GetFullName(const Entry& entry, FixedString& out) const
{
    out.Truncate(0);
    out.Append(directory.GetText());
    out.Append(entry.name.GetText());
    out.Append(".");
    out.Append(extension.GetText());
}

void BundleGroup::RemoveFromUnloadQueue(uint32_t index)
{
    for (uint32_t i = 0; i < m_unloadCount; ++i)
        if (m_unloadQueue[i] == index)
        {
            // Closing the gap keeps the order: removing 7 from 4, 7, 9 leaves 4, 9. An index is
            // queued at most once, so the search can stop here.
            for (uint32_t j = i + 1; j < m_unloadCount; ++j)
                m_unloadQueue[j - 1] = m_unloadQueue[j];
            --m_unloadCount;
            return;
        }
}

DovResource::THandle* BundleGroup::AddRef(const char* name)
{
    return AddRefWithId(NameHash64(name), name, nullptr, 0);
}

DovResource::THandle* BundleGroup::AddRefByNumber(uint32_t number, uint16_t subtype, uint8_t group,
                                                  const void* memory, uint32_t memorySize)
{
    // The largest 32-bit number has ten digits, so it fits with its terminator. The text serves
    // only for the file name; the id comes from number, subtype and group, and a release must pass
    // the same three.
    char name[12];
    std::snprintf(name, sizeof name, "%u", number);
    return AddRefWithId(ResourceId::Numbered(number, subtype, group).Value(), name, memory, memorySize);
}

bool BundleGroup::ReleaseByNumber(uint32_t number, uint16_t subtype, uint8_t group)
{
    return Release(ResourceId::Numbered(number, subtype, group).Value());
}

// Returns the address of the handle inside the table, which may still be null until the load
// finishes, or null when no entry is free.
DovResource::THandle* BundleGroup::AddRefWithId(uint64_t id, const char* name, const void* memory,
                                                uint32_t memorySize)
{
    for (uint32_t i = 0; i < kEntries; ++i)
    {
        Entry& e = m_entries[i];
        if (e.id != id || e.IsFree())
            continue;
        if (e.state != kUnloading)
        {
            ++e.refCount;
            return &e.handle;
        }
        // An unload still waiting in the queue is called back; one already sent is left to finish.
        bool queued = false;
        for (uint32_t q = 0; q < m_unloadCount; ++q)
            queued = queued || m_unloadQueue[q] == i;
        if (queued)
        {
            RemoveFromUnloadQueue(i);
            // The unload was never sent, so the handle is still good and the entry goes back to
            // loaded without a new request.
            e.state = kLoaded;
            e.completion = kCompletionDone;
            ++e.refCount;
            return &e.handle;
        }
    }
    // Testing before decrementing lets the unsigned index run from the last entry to 0 without
    // wrapping. An entry with the same id whose unload was already sent may still exist beside the
    // new one.
    for (uint32_t i = kEntries; i-- > 0;)
    {
        Entry& e = m_entries[i];
        if (!e.IsFree())
            continue;
        ResetEntry(e);
        e.id = id;
        e.refCount = 1;
        e.state = kLoadRequested;
        e.name.Append(name);
        e.name.MakeUpper();
        e.memory = memory;
        e.memorySize = memory != nullptr ? memorySize : 0;
        m_loadQueue[m_loadCount++] = i;
        return &e.handle;
    }
    return nullptr;
}

bool BundleGroup::Release(uint64_t id)
{
    // The count test avoids going below zero and passes over an entry still unloading under the
    // same id, so the newer one is released.
    for (Entry& e : m_entries)
        if (e.id == id && e.refCount != 0)
        {
            --e.refCount;
            return e.refCount == 0 && locked == 0;
        }
    return false;
}

bool BundleGroup::ReleaseByName(const char* name)
{
    return Release(NameHash64(name));
}

void BundleGroup::Update()
{
    for (uint32_t i = 0; i < kEntries; ++i)
    {
        Entry& e = m_entries[i];
        // Each entry takes at most one step per call. A bundle released while loading first
        // becomes loaded, and a later call queues its unload.
        if (e.state == kLoaded && !e.handle.IsNull() && e.refCount == 0)
        {
            e.state = kUnloading;
            // The finished load left this at done; without clearing it, the next update would take
            // the unload as complete and reset the entry.
            e.completion = kCompletionIdle;
            m_unloadQueue[m_unloadCount++] = i;
        }
        else if (e.state == kLoadRequested && e.completion == kCompletionDone)
            e.state = kLoaded;
        else if (e.state == kUnloading && e.completion == kCompletionDone)
            ResetEntry(e);
    }

    // A finished request clears its flag and ends this update.
    if (loadInFlight != 0 && !Contract::IsPending(request.state))
    {
        loadInFlight = 0;
        return;
    }
    if (unloadInFlight != 0 && !Contract::IsPending(unloadList.state))
    {
        unloadInFlight = 0;
        return;
    }

    FixedStringN<32> fullName;
    // A list still out is never reset under the loader.
    if (m_unloadCount != 0 && unloadInFlight == 0)
    {
        unloadInFlight = 1;
        unloadList.Reset();
        const uint32_t n = m_unloadCount < kRequestsPerUpdate ? m_unloadCount : kRequestsPerUpdate;
        for (uint32_t q = 0; q < n; ++q)
        {
            Entry& e = m_entries[m_unloadQueue[q]];
            GetFullName(e, fullName);
            unloadList.AddBundle(fullName.GetText(), typeCode, &e.completion);
            unloadList.AddTableToLast(kSharedTypeCode, true);
        }
        // The rest move to the front in order: if 2 of 5 were sent, slots 2, 3, 4 move to 0, 1, 2.
        for (uint32_t q = n; q < m_unloadCount; ++q)
            m_unloadQueue[q - n] = m_unloadQueue[q];
        m_unloadCount -= n;
        unloadList.Submit();
        return;
    }
    // Loads wait until no unload is left in the queue, but an unload batch already sent does not
    // hold them back.
    if (m_loadCount == 0 || loadInFlight != 0 || m_unloadCount != 0)
        return;
    loadInFlight = 1;
    request.Reset();
    const uint32_t n = m_loadCount < kRequestsPerUpdate ? m_loadCount : kRequestsPerUpdate;
    for (uint32_t q = 0; q < n; ++q)
    {
        Entry& e = m_entries[m_loadQueue[q]];
        if (e.memory != nullptr)
        {
            // No loader path for a bundle from memory yet: a failed load, the entry reusable once
            // its references go.
            e.state = kLoaded;
            e.completion = kCompletionIdle;
            continue;
        }
        GetFullName(e, fullName);
        // The 64-bit id is passed as low and high halves: 0x1122334455667788 becomes 0x55667788
        // and 0x11223344.
        request.Add(fullName.GetText(), typeCode, uint32_t(e.id), uint32_t(e.id >> 32), typeCode, &e.completion,
                    &e.handle, 0);
        request.loadList.AddTableToLast(kSharedTypeCode, true);
    }
    for (uint32_t q = n; q < m_loadCount; ++q)
        m_loadQueue[q - n] = m_loadQueue[q];
    m_loadCount -= n;
    request.Submit();
}
