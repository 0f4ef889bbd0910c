#pragma once
// Keeps up to three character bundles ("Characters\CHR_<id>_GR.BNDL") loaded, one per slot. The
// slot bookkeeping (what each slot holds, waits for and has issued) is here; the bundle loads
// themselves go through the program's slot streamer, which lives above this library and is
// reached through the streamer links the application installs (character_links.h). The
// streamer calls back through BundleName, OnSlotLoaded and OnSlotUnloaded. Main thread only.
#include <cstdint>

#include "resource/loader/resource_handle.h"

class CharacterListSet;
struct CharacterStreamerLinks;

class CharacterSlotCache
{
public:
    static constexpr int32_t kSlots = 3;
    static constexpr uint32_t kNameBytes = 128;
    static constexpr uint8_t kLoadFlags = 20;
    static constexpr uint16_t kRequested = 1;
    static constexpr uint16_t kLoadIssued = 2;
    static constexpr uint16_t kReady = 4;
    static constexpr uint32_t kBundleTag = 0x01000000u;
    static constexpr float kIdleSeconds = 2.0f;

    // Everything empty; the streamer (when the links give one) set up with three slots and the
    // bundle load flags 20.
    void Setup(const CharacterStreamerLinks* links);
    void SetList(const CharacterListSet* characterList) { list = characterList; }
    const CharacterListSet* List() const { return list; }

    int32_t FindFreeSlot() const;
    int32_t FindSlot(uint64_t id) const;
    // Unless the slot already holds the id as its current id.
    void SetPending(int32_t slot, uint64_t id, int32_t priority);
    void Advance(float seconds);
    void ServiceSlots();
    void LoadIntoSlot(int32_t slot, uint64_t id);
    // The masks, the streamer link and the handles cleared.
    void Release();

    // The streamer's hooks. The bundle name of a character and its resource id.
    static uint64_t BundleName(uint64_t id, char name[kNameBytes]);
    void OnSlotLoaded(int32_t slot, const DovResource::THandle& handle, uint64_t id);
    void OnSlotUnloaded(int32_t slot);

    // The requested id while bit 0 is set, else 0.
    uint64_t CurrentId(int32_t slot) const;
    uint16_t SlotFlags(int32_t slot) const { return IsSlot(slot) ? slotFlags[slot] : 0; }
    DovResource::THandle SlotHandle(int32_t slot) const
    {
        return IsSlot(slot) ? slotHandles[slot] : DovResource::THandle{};
    }
    static bool IsSlot(int32_t slot) { return slot >= 0 && slot < kSlots; }

    const CharacterListSet* list = nullptr;
    uint16_t slotFlags[kSlots] = {};
    // What the streamer was asked for and has finished, per slot (bit n = slot n).
    uint64_t requestedMask = 0;
    uint64_t loadedMask = 0;
    uint64_t requestedId[kSlots] = {};
    uint64_t loadedId[kSlots] = {};
    const CharacterStreamerLinks* streamer = nullptr;
    DovResource::THandle slotHandles[kSlots] = {};
    uint64_t pendingId[kSlots] = {};
    int32_t priority[kSlots] = {-1, -1, -1};
    float idleTimer = 0.0f;

private:
    bool Holds(int32_t slot) const
    {
        return (slotFlags[slot] & kRequested) != 0 && (slotFlags[slot] & kLoadIssued) == 0;
    }
};
