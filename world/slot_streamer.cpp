/*
 * Fills a fixed array of slots with the bundles named in a request array, moving one step per
 * Update call through three states: choosing, loading and unloading. Choosing compares requests
 * with slots, claims or marks the slots concerned and switches state. The other two submit a
 * loader list, wait on its state over later calls, settle the slots and return to choosing.
 * pendingRing carries slot numbers between the states, while both candidate builders share one
 * scratch array, so a candidate list holds only until the next build. Initialise must run before
 * the rest.
 */
#include "world/slot_streamer.h"

#include <cstring>

#include "resource/loader/loader_messages.h"

void SlotRing::Push(int32_t value)
{
    // Without storage there is nothing to write, and the modulo below would divide by zero.
    if (capacity <= 0)
        return;
    if (size >= capacity)
    {
        // Full: the oldest entry makes way.
        start = (start + 1) % capacity;
        // Balances the increment below, so a full ring stays at capacity: with capacity 3, a
        // fourth push moves start to 1 and leaves size at 3.
        --size;
    }
    array[end] = value;
    end = (end + 1) % capacity;
    ++size;
}

bool SlotRing::Pop(int32_t* out)
{
    if (size <= 0)
        return false;
    // A null out just discards the oldest entry, as loading step 2 does.
    if (out != nullptr)
        *out = array[start];
    start = (start + 1) % capacity;
    --size;
    return true;
}

void SlotStreamer::Initialise(SlotStreamEntry* requestArray, SlotStreamEntry* scratchArray,
                              SlotStreamEntry* slotArray, int32_t* pendingArray, int32_t* batchArray,
                              int32_t entryCount, uint32_t firstKindWord, uint8_t flag)
{
    requests = requestArray;
    scratch = scratchArray;
    slots = slotArray;
    // A negative count becomes 0, which makes the loops over the arrays run zero times and both
    // rings ignore pushes.
    count = entryCount > 0 ? entryCount : 0;
    scratchCount = 0;
    pendingRing.Init(pendingArray, count);
    batchRing.Init(batchArray, count);
    state = loadStep = unloadStep = 0;
    chosenSlot = primarySlot = secondarySlot = -1;
    kindWords[0] = firstKindWord;
    // The list starts again with one word, so AddKindWord must be called after Initialise to have
    // an effect.
    kindCount = 1;
    ownerFlag = flag;
    stopLoading = 0;
    unloadRepeat = 0;
    ClearCompletions();
    for (int32_t i = 0; i < count; ++i)
    {
        requests[i] = SlotStreamEntry{};
        slots[i] = SlotStreamEntry{};
    }
}

bool SlotStreamer::AddKindWord(uint32_t word)
{
    if (kindCount >= int32_t(kKindWords))
        return false;
    kindWords[kindCount++] = word;
    return true;
}

void SlotStreamer::ClearRequests()
{
    for (int32_t i = 0; i < count; ++i)
    {
        // a and b may keep old values: id 0 alone marks an entry free, and AddRequest overwrites
        // all four fields when it takes one.
        requests[i].id = 0;
        requests[i].kind = 0;
    }
}

bool SlotStreamer::AddRequest(uint64_t id, uint8_t kind, uint32_t a, uint32_t b)
{
    // A repeated triple keeps its first entry, and with it the first kind, even if the new call
    // passes another kind.
    if (FindRequest(id, a, b) >= 0)
        return true;
    for (int32_t i = 0; i < count; ++i)
    {
        if (requests[i].id != 0)
            continue;
        requests[i].id = id;
        requests[i].kind = kind;
        requests[i].a = a;
        requests[i].b = b;
        return true;
    }
    return true;
}

void SlotStreamer::RemoveRequest(uint64_t id, uint32_t a, uint32_t b)
{
    const int32_t i = FindRequest(id, a, b);
    if (i >= 0)
        requests[i].id = 0;
}

void SlotStreamer::RemoveRequestById(uint64_t id)
{
    // Requests may share an id and differ in a or b; one call removes the first of them in array
    // order.
    const int32_t i = FindRequestById(id);
    if (i >= 0)
        requests[i].id = 0;
}

int32_t SlotStreamer::FindSlot(uint64_t id, uint32_t a, uint32_t b) const
{
    for (int32_t i = 0; i < count; ++i)
        if (slots[i].Matches(id, a, b))
            return i;
    return -1;
}

int32_t SlotStreamer::FindRequest(uint64_t id, uint32_t a, uint32_t b) const
{
    for (int32_t i = 0; i < count; ++i)
        if (requests[i].Matches(id, a, b))
            return i;
    return -1;
}

int32_t SlotStreamer::FindSlotById(uint64_t id) const
{
    for (int32_t i = 0; i < count; ++i)
        if (slots[i].id == id)
            return i;
    return -1;
}

int32_t SlotStreamer::FindRequestById(uint64_t id) const
{
    for (int32_t i = 0; i < count; ++i)
        if (requests[i].id == id)
            return i;
    return -1;
}

bool SlotStreamer::AreAllRequestsLoaded() const
{
    for (int32_t i = 0; i < count; ++i)
    {
        const SlotStreamEntry& r = requests[i];
        if (r.id == 0)
            continue;
        const int32_t s = FindSlot(r.id, r.a, r.b);
        // The slot must hold the exact triple and be loaded; one still loading or unloading does
        // not count. With no requests the answer is true.
        if (s < 0 || slots[s].slotState != 3)
            return false;
    }
    return true;
}

int32_t SlotStreamer::GetRequestStatus(uint64_t id) const
{
    // Both lookups go by id alone. If (7, 2, 3) is requested and (7, 2, 4) is loaded, id 7 answers
    // 4 although the requested triple is not held.
    const bool requested = FindRequestById(id) >= 0;
    const int32_t s = FindSlotById(id);
    if (s < 0)
        return requested ? 2 : 1;
    switch (slots[s].slotState)
    {
    case 1:
        return requested ? 3 : 5;
    case 2:
        // Asking again for a bundle on its way out does not stop the unload, so the answer is the
        // same with or without a request.
        return 6;
    case 3:
        return requested ? 4 : 7;
    default:
        return 0;
    }
}

void SlotStreamer::GetExtraResourceId(uint64_t* resourceIdOut, uint32_t k, uint64_t id, uint32_t a,
                                      uint32_t b, int32_t* kindIndexOut)
{
    (void)k;
    (void)id;
    (void)a;
    (void)b;
    (void)kindIndexOut;
    if (resourceIdOut != nullptr)
        *resourceIdOut = 0;
}

void SlotStreamer::OnLoadCancelled(int32_t slot, uint64_t id)
{
    (void)slot;
    (void)id;
}

bool SlotStreamer::CanUnload(int32_t slot)
{
    (void)slot;
    return true;
}

// --- Update ---------------------------------------------------------------------------------------

int32_t SlotStreamer::Update()
{
    switch (state)
    {
    case 0:
        return UpdateChoosing();
    case 1:
        return UpdateLoading();
    case 2:
        return UpdateUnloading();
    default:
        return 0;
    }
}

void SlotStreamer::BuildLoadCandidates()
{
    scratchCount = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        const SlotStreamEntry& r = requests[i];
        // A slot in any state blocks its triple, even one that is unloading: the request becomes a
        // candidate again only once that slot is emptied.
        if (r.id != 0 && FindSlot(r.id, r.a, r.b) < 0)
            scratch[scratchCount++] = r;
    }
}

void SlotStreamer::BuildUnloadCandidates()
{
    scratchCount = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        const SlotStreamEntry& s = slots[i];
        // Slots in state 2 are already queued. Skipping them keeps a slot from entering the ring
        // twice and lets the loop in UpdateChoosing come to an end.
        if (s.id == 0 || s.slotState == 2 || FindRequest(s.id, s.a, s.b) >= 0)
            continue;
        SlotStreamEntry& c = scratch[scratchCount++];
        c = SlotStreamEntry{};
        c.kind = s.kind;
        c.a = s.a;
        c.b = s.b;
        c.id = s.id;
    }
}

// Claims the lowest free slot for the request the owner chooses and returns its number. The answer
// is -1 when nothing is wanted, no slot is free or the owner's index is out of range.
int32_t SlotStreamer::PickLoad()
{
    BuildLoadCandidates();
    if (scratchCount == 0)
        return -1;
    int32_t freeSlot = -1;
    for (int32_t i = 0; i < count && freeSlot < 0; ++i)
        if (slots[i].id == 0)
            freeSlot = i;
    if (freeSlot < 0)
        return -1;
    const int32_t chosen = ChooseLoad(scratch, scratchCount);
    if (chosen < 0 || chosen >= scratchCount)
        return -1;
    const SlotStreamEntry& c = scratch[chosen];
    SlotStreamEntry& s = slots[freeSlot];
    s.kind = c.kind;
    s.id = c.id;
    s.a = c.a;
    s.b = c.b;
    // The claim takes effect before any load is submitted, so a second PickLoad in the same Update
    // no longer sees this request as a candidate.
    s.slotState = 1;
    OnLoadStarted(freeSlot);
    return freeSlot;
}

int32_t SlotStreamer::UpdateChoosing()
{
    // Each pass marks one slot as unloading, so the rebuilt list shrinks: two unrequested slots
    // give lists of 2, 1 and 0 entries. The owner can end the loop early by answering -1.
    for (BuildUnloadCandidates(); scratchCount > 0; BuildUnloadCandidates())
    {
        const int32_t chosen = ChooseUnload(scratch, scratchCount);
        if (chosen < 0 || chosen >= scratchCount)
            break;
        const SlotStreamEntry& c = scratch[chosen];
        const int32_t slot = FindSlot(c.id, c.a, c.b);
        if (slot < 0)
            break;
        slots[slot].slotState = 2;
        if (slots[slot].IsNotified())
            OnUnloadStarted(slot);
        pendingRing.Push(slot);
    }
    // The ring may also hold slots from a release that failed earlier, so this state can be
    // entered with no new candidate.
    if (!pendingRing.Empty())
    {
        unloadStep = 0;
        unloadRepeat = 0;
        state = 2;
        return state;
    }
    chosenSlot = PickLoad();
    if (chosenSlot < 0)
        return state;
    loadStep = 0;
    // The first batch may carry two bundles. The second slot waits in the ring, where StartLoad
    // finds it.
    const int32_t second = PickLoad();
    if (second >= 0)
        pendingRing.Push(second);
    state = 1;
    return state;
}

void SlotStreamer::AddSlotToLoad(int32_t slot, int32_t record)
{
    const SlotStreamEntry& s = slots[slot];
    char name[kNameBytes] = {};
    uint64_t resourceId = 0;
    int32_t kindIndex = 0;
    GetBundleName(&resourceId, s.id, name, &kindIndex, s.a, s.b);
    name[kNameBytes - 1] = 0;
    // The request is given addresses inside this record for its status and handles, so the record
    // must not be cleared or reused while the request is pending.
    SlotCompletion& done = completion[record];
    // The 64-bit id travels as two halves: 0x100000002 goes as low 2 and high 1.
    if (!loadRequest.Add(name, kindWords[0], uint32_t(resourceId), uint32_t(resourceId >> 32),
                         KindWord(kindIndex), &done.status, &done.handles[0], 0))
    {
        // The loader cannot take it: the batch fails rather than passing with empty handles.
        done.status = LoadStatusFailed;
        return;
    }
    for (int32_t k = 1; k < kindCount; ++k)
    {
        loadRequest.loadList.AddTableToLast(kindWords[k], false);
        uint64_t extra = 0;
        int32_t extraKind = 0;
        GetExtraResourceId(&extra, uint32_t(k), s.id, s.a, s.b, &extraKind);
        // k picks both the kind word and the handle place; handles[0] belongs to the bundle's
        // first resource, so extras start at 1.
        if (extra != 0 && uint32_t(k) < SlotCompletion::kHandles)
            loadRequest.AddResourceToLast(uint32_t(extra), uint32_t(extra >> 32), KindWord(extraKind),
                                          &done.handles[k]);
    }
}

bool SlotStreamer::AddSlotBundle(BundleUnloadList& list, int32_t slot)
{
    const SlotStreamEntry& s = slots[slot];
    char name[kNameBytes] = {};
    uint64_t resourceId = 0;
    int32_t kindIndex = 0;
    // The name is built again from the slot's id, a and b, so this must run before the slot is
    // emptied.
    GetBundleName(&resourceId, s.id, name, &kindIndex, s.a, s.b);
    name[kNameBytes - 1] = 0;
    if (!list.AddBundle(name, kindWords[0], nullptr))
        return false;
    for (int32_t k = 1; k < kindCount; ++k)
        list.AddTableToLast(kindWords[k], true);
    return true;
}

void SlotStreamer::StartLoad(int32_t slot, bool withSecondary)
{
    ClearCompletions();
    primarySlot = slot;
    secondarySlot = -1;
    loadRequest.Reset();
    AddSlotToLoad(slot, 0);
    if (withSecondary && !pendingRing.Empty())
    {
        // The secondary is read but not popped; loading step 2 takes it off the ring after the
        // batch has ended.
        secondarySlot = pendingRing.At(0);
        AddSlotToLoad(secondarySlot, 1);
    }
    loadRequest.Submit();
    stopLoading = 0;
    loadStep = 1;
}

// Asked only once the request is no longer pending. One failed bundle fails the whole batch, while
// the record of an absent secondary is ignored because its slot is -1.
bool SlotStreamer::LoadFailed() const
{
    // Our loader reports a failed bundle in its status word and ends the request as done.
    return loadRequest.state != BundleResourceRequest::StateComplete ||
           (primarySlot >= 0 && completion[0].status != LoadStatusDone) ||
           (secondarySlot >= 0 && completion[1].status != LoadStatusDone);
}

void SlotStreamer::EmptySlot(int32_t slot)
{
    SlotStreamEntry& s = slots[slot];
    s.kind = 0;
    s.slotState = 0;
    s.a = 0;
    s.b = 0;
    s.id = 0;
}

int32_t SlotStreamer::UpdateLoading()
{
    switch (loadStep)
    {
    case 0:
        if (chosenSlot < 0 || chosenSlot >= count)
        {
            state = 0;
            return 1;
        }
        // The release of a cancelled batch goes first: the bundle may be asked for again.
        if (cancelSubmitted != 0 && BundleUnloadList::IsPending(cancelList.state))
            return 0;
        cancelSubmitted = 0;
        StartLoad(chosenSlot, true);
        return 0;
    case 1:
    {
        if (BundleResourceRequest::IsPending(loadRequest.state))
            return 0;
        // The position in this array is also the index of the completion record: 0 for the
        // primary, 1 for the secondary.
        const int32_t batch[2] = {primarySlot, secondarySlot};
        if (LoadFailed())
        {
            // A bundle of the batch that did arrive would stay held with no slot to let it go:
            // it is given back.
            cancelList.Reset();
            bool release = false;
            for (int32_t r = 0; r < 2; ++r)
            {
                const int32_t slot = batch[r];
                if (slot < 0)
                    continue;
                // The order matters: the release needs the slot's fields for the bundle name and
                // the owner is told the id, so EmptySlot comes last.
                if (completion[r].status == LoadStatusDone && AddSlotBundle(cancelList, slot))
                    release = true;
                OnLoadCancelled(slot, slots[slot].id);
                EmptySlot(slot);
            }
            if (release)
            {
                cancelList.Submit();
                cancelSubmitted = 1;
            }
            primarySlot = secondarySlot = -1;
            // Ends this run of loads. The requests themselves stay, so the next choice can pick
            // them again.
            stopLoading = 1;
            loadStep = 2;
            return 0;
        }
        for (int32_t r = 0; r < 2; ++r)
        {
            const int32_t slot = batch[r];
            if (slot < 0)
                continue;
            // The slot still reads as loading during this call, and the record is cleared after
            // the loop, so the owner must use the handles while it is here.
            if (slots[slot].IsNotified())
                OnLoaded(&completion[r], slot, slots[slot].id);
            slots[slot].slotState = 3;
        }
        primarySlot = secondarySlot = -1;
        ClearCompletions();
        loadStep = 2;
        return 0;
    }
    case 2:
    {
        if (pendingRing.Empty())
        {
            state = 0;
            return 1;
        }
        // The ring holds one entry for the batch just finished, so each batch gets one chance to
        // start a successor; a pass that starts none leaves it empty and the next call ends the
        // state.
        pendingRing.Pop(nullptr);
        if (stopLoading != 0)
            return 0;
        BuildUnloadCandidates();
        // A held slot has lost its request. No further load starts, so that choosing can run and
        // unload it first.
        if (scratchCount != 0)
            return 0;
        const int32_t next = PickLoad();
        if (next < 0)
            return 0;
        chosenSlot = next;
        StartLoad(next, false);
        // Gives step 2 an entry to pop when this load ends. StartLoad was told to take no
        // secondary, so the slot is not loaded twice.
        pendingRing.Push(next);
        return 0;
    }
    default:
        state = 0;
        return 1;
    }
}

int32_t SlotStreamer::UpdateUnloading()
{
    switch (unloadStep)
    {
    case 0:
    {
        // A repeated pass keeps the slots accepted so far in both the list and batchRing.
        if (unloadRepeat == 0)
        {
            unloadList.Reset();
            batchRing.Reset();
        }
        bool refused = false;
        for (int32_t p = 0; p < pendingRing.Size(); ++p)
        {
            int32_t& entry = pendingRing.At(p);
            if (entry < 0 || entry >= count)
                continue;
            if (!CanUnload(entry))
            {
                refused = true;
                continue;
            }
            if (!AddSlotBundle(unloadList, entry))
            {
                // No room for the release now: the slot stays queued for the next pass.
                refused = true;
                continue;
            }
            batchRing.Push(entry);
            // Written through the reference into pendingRing, so a repeated pass skips this slot
            // instead of releasing it twice.
            entry = -1;
        }
        if (refused)
        {
            // The list goes out once, with every accepted slot, when no refusal is left.
            unloadRepeat = 1;
            return 0;
        }
        unloadRepeat = 0;
        // Nothing valid was queued, so there is no list to submit or wait for.
        if (batchRing.Empty())
        {
            pendingRing.Reset();
            unloadStep = 2;
            return 0;
        }
        unloadList.Submit();
        unloadStep = 1;
        return 0;
    }
    case 1:
        if (BundleUnloadList::IsPending(unloadList.state))
            return 0;
        if (unloadList.state == BundleUnloadList::StateComplete)
        {
            for (int32_t p = 0; p < batchRing.Size(); ++p)
            {
                const int32_t slot = batchRing.At(p);
                if (slots[slot].IsNotified())
                    OnUnloaded(slot, slots[slot].id);
                // Cleared after OnUnloaded, which still needs the id. From here the slot is free
                // and its triple may be loaded again.
                slots[slot].id = 0;
                slots[slot].slotState = 0;
            }
            batchRing.Reset();
            pendingRing.Reset();
        }
        else
        {
            // A failed release: its slots stay unloading and queued, so the next unloading
            // state tries them again instead of losing them for good.
            pendingRing.Reset();
            // Step 0 overwrote the accepted entries with -1, so the slot numbers have to come back
            // from batchRing. Both rings have the same capacity, so none is dropped.
            for (int32_t p = 0; p < batchRing.Size(); ++p)
                pendingRing.Push(batchRing.At(p));
            batchRing.Reset();
        }
        unloadStep = 2;
        return 0;
    case 2:
    default:
        state = 0;
        return 1;
    }
}
