/*
 * Counts references to UI resources and bundles and turns them into batched load and unload
 * requests. AddRef and Release only change counts and queues; repeated Update calls send the
 * requests, watch for completion and free entries with no references left. UIResourceSet works by
 * resource id and hands out a pointer into its entry, while UIBundleSet works by a numbered
 * handle. UIBundleSlot keeps no count: its own state says what is wanted, and an inner request
 * steps the bundle through load and unload.
 */
#include "ui/runtime/ui_resource_sets.h"

#include "core/text/crc.h"

void UIResourceSet::ResetEntry(Entry& e)
{
    e.id = 0;
    e.handle = DovResource::THandle();
    e.state = Free;
    e.refCount = 0;
}

UIResourceSet::UIResourceSet(uint32_t code) : typeCode(code)
{
    for (Entry& e : m_entries)
        ResetEntry(e);
    list.Reset();
}

DovResource::THandle* UIResourceSet::AddRef(uint64_t id)
{
    for (Entry& e : m_entries)
        if (e.state != Free && e.id == id)
        {
            ++e.refCount;
            return &e.handle;
        }
    // The search runs from the last entry down, so an empty set fills entry 29 first. The queue
    // check below also keeps an index from being queued twice, which is why kEntries slots are
    // enough for m_queue.
    for (uint32_t i = kEntries; i-- > 0;)
    {
        Entry& e = m_entries[i];
        if (e.refCount != 0)
            continue;
        // A queued entry whose references went is still in the queue: leave it be.
        bool queued = false;
        for (uint32_t q = 0; q < m_queueCount; ++q)
            queued = queued || m_queue[q] == i;
        if (queued)
            continue;
        ResetEntry(e);
        e.id = id;
        e.state = Requested;
        e.refCount = 1;
        m_queue[m_queueCount++] = i;
        return &e.handle;
    }
    return nullptr;
}

void UIResourceSet::Release(uint64_t id)
{
    for (Entry& e : m_entries)
        if (e.state != Free && e.id == id && e.refCount != 0)
        {
            // Only the count drops here. Update sets the entry back to Free once its handle is
            // filled, so an AddRef before then can take the same entry up again without a new
            // request.
            --e.refCount;
            return;
        }
}

void UIResourceSet::Update()
{
    liveEntries = 0;
    for (Entry& e : m_entries)
    {
        if (e.state == Requested && !e.handle.IsNull())
            e.state = Loaded;
        if (e.state == Requested || e.state == Loaded)
            ++liveEntries;
        // Runs after the count, so an entry whose handle has arrived but whose references are gone
        // passes from Requested to Loaded to Free in one pass and is still in this pass's
        // liveEntries.
        if (e.state == Loaded && e.refCount == 0)
            ResetEntry(e);
    }
    if (liveEntries > peakLiveEntries)
        peakLiveEntries = liveEntries;

    if (requestInFlight != 0 && Contract::IsPending(list.state))
        return;
    requestInFlight = 0;
    if (m_queueCount == 0)
        return;
    list.Reset();
    for (uint32_t q = 0; q < m_queueCount; ++q)
    {
        Entry& e = m_entries[m_queue[q]];
        // The id goes in as low word then high word: 0x500000001 becomes 1 and 5. The list gets
        // the address of the entry's own handle, so the entries must not move while it is out.
        list.AddResource(uint32_t(e.id), uint32_t(e.id >> 32), typeCode, &e.handle);
    }
    m_queueCount = 0;
    list.Submit();
    requestInFlight = 1;
}

void UIBundleSet::ResetEntry(Entry& e)
{
    // Idle is 3 while loaded and done are both 0, so a zeroed entry would look like a finished
    // load; the constructor has to run this on each entry.
    e.status = kIdle;
    e.words[0] = 0x7fffffff;
    e.words[1] = 0x7fffffff;
    e.handle = kNoHandle;
    e.refCount = 0;
    e.nameKey = 0;
    e.loadStatus = kIdle;
    e.name.Truncate(0);
    e.flags = 0;
}

UIBundleSet::UIBundleSet()
{
    for (Entry& e : m_entries)
        ResetEntry(e);
}

const UIBundleSet::Entry* UIBundleSet::Find(int32_t handle) const
{
    for (const Entry& e : m_entries)
        if (e.handle == handle && handle != kNoHandle)
            return &e;
    return nullptr;
}

int32_t UIBundleSet::AddRef(const char* name, uint32_t flags)
{
    const uint32_t key = StringCrc32(name);
    // An entry being unloaded is passed over, so asking for its name again takes a second entry
    // with a load of its own.
    for (Entry& e : m_entries)
        if (e.handle != kNoHandle && e.nameKey == key && e.loadStatus != kIdle && e.status != kUnloading)
        {
            ++e.refCount;
            return e.handle;
        }
    for (uint32_t i = kEntries; i-- > 0;)
    {
        Entry& e = m_entries[i];
        if (e.status != kIdle || e.refCount != 0 || e.loadStatus != kIdle)
            continue;
        ResetEntry(e);
        e.nameKey = key;
        e.name.Append(name);
        e.name.MakeUpper();
        e.flags = flags;
        e.handle = nextHandle++;
        e.refCount = 1;
        e.status = kLoading;
        // Pending from the moment it is queued, so a second reference shares this load.
        e.loadStatus = kPending;
        m_loadQueue[m_loadCount++] = i;
        return e.handle;
    }
    return kNoHandle;
}

void UIBundleSet::QueueUnload(uint32_t index)
{
    Entry& e = m_entries[index];
    e.status = kUnloading;
    // Clears the kDone left by the load; otherwise the next Update would take the unload as
    // finished and free the entry before the unload had reported.
    e.loadStatus = kIdle;
    m_unloadQueue[m_unloadCount++] = index;
}

void UIBundleSet::Release(int32_t handle)
{
    for (uint32_t i = 0; i < kEntries; ++i)
    {
        Entry& e = m_entries[i];
        if (e.handle != handle || handle == kNoHandle || e.refCount == 0)
            continue;
        --e.refCount;
        // A load still out is let finish; the update unloads it then.
        if (e.refCount == 0 && e.status == kLoaded)
            QueueUnload(i);
        return;
    }
}

void UIBundleSet::Update()
{
    for (uint32_t i = 0; i < kEntries; ++i)
    {
        Entry& e = m_entries[i];
        if (e.status == kLoading && e.loadStatus == kDone)
        {
            e.status = kLoaded;
            if (e.refCount == 0)
                QueueUnload(i);
        }
        else if (e.status == kUnloading && e.loadStatus == kDone)
            ResetEntry(e);
    }
    if (loadInFlight != 0 && !Contract::IsPending(loadList.state))
    {
        loadInFlight = 0;
        return;
    }
    if (unloadInFlight != 0 && !Contract::IsPending(unloadList.state))
    {
        unloadInFlight = 0;
        return;
    }
    if (m_unloadCount != 0 && unloadInFlight == 0)
    {
        unloadInFlight = 1;
        unloadList.Reset();
        // The limit of 21 is above the 10 entries, so the whole queue goes out and the loop that
        // shifts the rest down has nothing to move.
        const uint32_t n = m_unloadCount < kRequestsPerUpdate ? m_unloadCount : kRequestsPerUpdate;
        for (uint32_t q = 0; q < n; ++q)
        {
            Entry& e = m_entries[m_unloadQueue[q]];
            unloadList.AddBundle(e.name.GetText(), 0, &e.loadStatus);
        }
        for (uint32_t q = n; q < m_unloadCount; ++q)
            m_unloadQueue[q - n] = m_unloadQueue[q];
        m_unloadCount -= n;
        unloadList.Submit();
        return;
    }
    if (m_loadCount == 0 || loadInFlight != 0 || m_unloadCount != 0)
        return;
    loadInFlight = 1;
    loadList.Reset();
    const uint32_t n = m_loadCount < kRequestsPerUpdate ? m_loadCount : kRequestsPerUpdate;
    for (uint32_t q = 0; q < n; ++q)
    {
        Entry& e = m_entries[m_loadQueue[q]];
        loadList.AddBundle(e.name.GetText(), 0, &e.loadStatus, e.flags);
    }
    for (uint32_t q = n; q < m_loadCount; ++q)
        m_loadQueue[q - n] = m_loadQueue[q];
    m_loadCount -= n;
    loadList.Submit();
}

UIBundleSlot::UIBundleSlot(const char* directoryText, const char* extensionText, uint32_t code)
    : directory(directoryText), extension(extensionText), typeCode(code)
{
    acquire.Reset();
}

void UIBundleSlot::StepRequest()
{
    switch (request.state)
    {
    case 1:
        request.loadList.ResetAndAddBundle(request.bundleName.GetText(), typeCode, nullptr, request.flags);
        request.loadList.Submit();
        request.state = 2;
        break;
    case 2:
        if (!Contract::IsPending(request.loadList.state))
            request.state = 3;
        break;
    case 4:
        request.unloadList.ResetAndAddBundle(request.bundleName.GetText(), typeCode, nullptr);
        request.unloadList.Submit();
        request.state = 5;
        break;
    case 5:
        if (!Contract::IsPending(request.unloadList.state))
            request.state = 0;
        break;
    default:
        break;
    }
}

// Loading takes four passes at best: name built and bundle sent, bundle seen as loaded, resource
// asked for, resource seen as finished. StepRequest runs last, so a request state of 1 or 4 set
// here is sent in the same pass.
void UIBundleSlot::Update()
{
    if (state == LoadRequested)
    {
        if (request.state == 0)
        {
            request.bundleName.Truncate(0);
            request.bundleName.Append(directory.GetText());
            request.bundleName.Append(name.GetText());
            request.bundleName.Append(".");
            request.bundleName.Append(extension.GetText());
            request.state = 1;
        }
        else if (request.state == 3)
        {
            if (acquire.state == Contract::StateIdle)
            {
                acquire.AddResourceByName(name.GetText(), typeCode, &handle);
                acquire.Submit();
            }
            else if (!Contract::IsPending(acquire.state))
                state = Loaded;
        }
    }
    else if (state == UnloadRequested)
    {
        if (request.state == 3)
        {
            // The bundle name is kept, as the unload in StepRequest still needs it; only the
            // resource name goes. Resetting acquire returns it to idle, without which the next
            // load would not ask for its resource.
            name.Truncate(0);
            handle = DovResource::THandle();
            acquire.Reset();
            request.state = 4;
        }
        else if (request.state == 0)
            state = Idle;
    }
    StepRequest();
}

void UIBundleSlot::RequestUnload()
{
    if (state != Loaded)
        return;
    handle = DovResource::THandle();
    state = UnloadRequested;
}
