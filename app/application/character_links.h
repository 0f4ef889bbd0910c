#pragma once
#include "animation/character/character_links.h"
#include "world/slot_streamer.h"

// The slot streamer behind the character slot cache: a request's first word is the cache slot,
// so each streamer slot knows whose it is, and the hooks hand back to the cache.
class CharacterBundleStreamer : public SlotStreamer
{
public:
    static constexpr int32_t kSlots = 3;

    void Construct(CharacterSlotCache* cache, uint8_t loadFlags);

    void GetBundleName(uint64_t* resourceIdOut, uint64_t id, char name[kNameBytes], int32_t* kindIndexOut,
                       uint32_t a, uint32_t b) override;
    void GetExtraResourceId(uint64_t* resourceIdOut, uint32_t k, uint64_t id, uint32_t a, uint32_t b,
                            int32_t* kindIndexOut) override;
    int32_t ChooseLoad(const SlotStreamEntry* candidates, int32_t count) override;
    int32_t ChooseUnload(const SlotStreamEntry* candidates, int32_t count) override;
    void OnLoadStarted(int32_t slot) override;
    void OnUnloadStarted(int32_t slot) override;
    void OnLoaded(const SlotCompletion* completion, int32_t slot, uint64_t id) override;
    void OnUnloaded(int32_t slot, uint64_t id) override;
    bool CanUnload(int32_t slot) override;

    CharacterSlotCache* owner = nullptr;
    SlotStreamEntry requestArray[kSlots];
    SlotStreamEntry scratchArray[kSlots];
    SlotStreamEntry slotArray[kSlots];
    int32_t pendingArray[kSlots] = {};
    int32_t batchArray[kSlots] = {};

private:
    // The cache slot a streamer slot holds, -1 for none.
    int32_t CacheSlot(int32_t slot) const;
};

// Fills the character module's links with the one bundle streamer.
void InstallCharacterLinks(CharacterLinks& links);
CharacterBundleStreamer& GetCharacterBundleStreamer();
