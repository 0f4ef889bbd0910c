/*
 * Moves character ids through the slots from waiting to requested to ready. SetPending parks an
 * id; Advance ticks the streamer and the idle clock, then ServiceSlots hands at most one waiting
 * id to LoadIntoSlot, and none while an issued load is unfinished. The streamer answers through
 * OnSlotLoaded and OnSlotUnloaded, which settle the ready bit and the handle. Setup attaches the
 * streamer and Release lets it go.
 */
#include "animation/character/character_slot_cache.h"

#include <cstdio>

#include "animation/character/character_links.h"

void CharacterSlotCache::Setup(const CharacterStreamerLinks* links)
{
    list = nullptr;
    for (int32_t s = 0; s < kSlots; ++s)
    {
        slotFlags[s] = 0;
        slotHandles[s] = DovResource::THandle{};
        pendingId[s] = 0;
        priority[s] = -1;
        requestedId[s] = 0;
        loadedId[s] = 0;
    }
    requestedMask = 0;
    loadedMask = 0;
    idleTimer = 0.0f;
    streamer = links;
    if (streamer != nullptr && streamer->initialise != nullptr)
        streamer->initialise(this, kSlots, kLoadFlags);
}

uint64_t CharacterSlotCache::CurrentId(int32_t slot) const
{
    return IsSlot(slot) && (slotFlags[slot] & kRequested) != 0 ? requestedId[slot] : 0;
}

// Free means neither a current nor a waiting id, so a finished bundle still keeps its slot taken.
int32_t CharacterSlotCache::FindFreeSlot() const
{
    for (int32_t s = 0; s < kSlots; ++s)
        if (CurrentId(s) == 0 && pendingId[s] == 0)
            return s;
    return -1;
}

int32_t CharacterSlotCache::FindSlot(uint64_t id) const
{
    // Id 0 is "none" in both words; it names no slot.
    if (id == 0)
        return -1;
    for (int32_t s = 0; s < kSlots; ++s)
        if (CurrentId(s) == id || pendingId[s] == id)
            return s;
    return -1;
}

void CharacterSlotCache::SetPending(int32_t slot, uint64_t id, int32_t slotPriority)
{
    if (!IsSlot(slot) || CurrentId(slot) == id)
        return;
    pendingId[slot] = id;
    // A negative priority leaves the id to the idle pass of ServiceSlots.
    priority[slot] = slotPriority;
}

void CharacterSlotCache::Advance(float seconds)
{
    if (streamer != nullptr && streamer->update != nullptr)
        streamer->update(this);
    idleTimer += seconds;
    ServiceSlots();
}

void CharacterSlotCache::ServiceSlots()
{
    // Flags 3 mean issued but not ready; one such slot holds back every other load.
    for (int32_t s = 0; s < kSlots; ++s)
        if ((slotFlags[s] & (kRequested | kLoadIssued | kReady)) == (kRequested | kLoadIssued))
            return;

    int32_t chosen = -1;
    // The strict comparison gives ties to the lower slot: priorities 4, 2, 2 choose slot 1.
    for (int32_t s = 0; s < kSlots; ++s)
        if (priority[s] >= 0 && (chosen < 0 || priority[s] < priority[chosen]))
            chosen = s;
    if (chosen >= 0)
    {
        if (Holds(chosen) || pendingId[chosen] == 0)
            return;
        if (pendingId[chosen] == CurrentId(chosen))
        {
            pendingId[chosen] = 0;
            priority[chosen] = -1;
            return;
        }
        LoadIntoSlot(chosen, pendingId[chosen]);
        // Set after the call, because LoadIntoSlot rewrites the whole flag word.
        slotFlags[chosen] = uint16_t(slotFlags[chosen] | kLoadIssued);
        return;
    }
    // Exactly 2.0 s still waits. LoadIntoSlot zeroes the clock, so each load restarts the wait.
    if (idleTimer <= kIdleSeconds)
        return;
    for (int32_t s = kSlots - 1; s >= 0; --s)
    {
        if (Holds(s) || pendingId[s] == 0)
            continue;
        if (pendingId[s] == CurrentId(s))
        {
            pendingId[s] = 0;
            continue;
        }
        LoadIntoSlot(s, pendingId[s]);
        slotFlags[s] = uint16_t(slotFlags[s] | kLoadIssued);
        return;
    }
}

void CharacterSlotCache::LoadIntoSlot(int32_t slot, uint64_t id)
{
    if (!IsSlot(slot))
        return;
    idleTimer = 0.0f;
    pendingId[slot] = 0;
    priority[slot] = -1;
    const uint64_t bit = uint64_t(1) << slot;
    if ((slotFlags[slot] & kLoadIssued) != 0)
    {
        // Cancelling needs the old id, so this runs before requestedId is overwritten.
        if (streamer != nullptr && streamer->removeRequest != nullptr)
            streamer->removeRequest(this, requestedId[slot], slot);
        requestedMask &= ~bit;
        requestedId[slot] = 0;
    }
    // The wanted bundle counts as held only if its bit, its id and a non-null handle all agree;
    // the slot is then ready without a callback.
    const bool held = (loadedMask & bit) != 0 && loadedId[slot] == id && !slotHandles[slot].IsNull();
    slotFlags[slot] = held ? uint16_t(kRequested | kReady) : kRequested;
    requestedMask |= bit;
    requestedId[slot] = id;
    // The books are complete before this call, so an OnSlotLoaded arriving from inside it would
    // already match requestedId.
    if (streamer != nullptr && streamer->addRequest != nullptr)
        streamer->addRequest(this, id, 0, slot);
}

void CharacterSlotCache::Release()
{
    // Told first, while masks and handles are still intact; the null link below makes a second
    // Release skip this call.
    if (streamer != nullptr && streamer->release != nullptr)
        streamer->release(this);
    requestedMask = 0;
    loadedMask = 0;
    streamer = nullptr;
    for (DovResource::THandle& h : slotHandles)
        h = DovResource::THandle{};
}

uint64_t CharacterSlotCache::BundleName(uint64_t id, char name[kNameBytes])
{
    std::snprintf(name, kNameBytes, "Characters\\CHR_%d_GR.BNDL", int32_t(uint32_t(id)));
    // The tag lands in bit 56 of the result, while the printed number uses the low 32 bits as
    // signed: 0x00000005FFFFFFFE gives "-2" and 0x01000005FFFFFFFE.
    const uint64_t high = (id >> 32) | kBundleTag;
    return (high << 32) | (id & 0xFFFFFFFFu);
}

void CharacterSlotCache::OnSlotLoaded(int32_t slot, const DovResource::THandle& handle, uint64_t id)
{
    if (!IsSlot(slot))
        return;
    const uint64_t bit = uint64_t(1) << slot;
    loadedMask |= bit;
    loadedId[slot] = id;
    // A load for an id no longer requested is recorded as loaded, but gives neither a handle nor
    // the ready bit.
    if ((requestedMask & bit) != 0 && requestedId[slot] == id)
    {
        slotFlags[slot] = uint16_t(slotFlags[slot] | kReady);
        slotHandles[slot] = handle;
    }
}

void CharacterSlotCache::OnSlotUnloaded(int32_t slot)
{
    if (!IsSlot(slot))
        return;
    loadedMask &= ~(uint64_t(1) << slot);
    loadedId[slot] = 0;
    slotHandles[slot] = DovResource::THandle{};
    // No record may bind the null handle: the slot is no longer ready either.
    slotFlags[slot] = uint16_t(slotFlags[slot] & ~kReady);
}
