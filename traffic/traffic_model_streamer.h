#pragma once
// The traffic's vehicle models, streamed in and out of 20 slots with the world: the slot
// streamer loads and frees them; this side names a model's bundle and resource, keeps what each
// slot holds, and remembers which models are wanted or were seen lately.
#include <cstdint>

#include "resource/loader/resource_handle.h"
#include "world/slot_streamer.h"

class TrafficModelStreamer final : public SlotStreamer
{
public:
    static constexpr uint32_t kModels = 20;
    // Wanted flags.
    static constexpr uint8_t kWanted = 0x01;
    static constexpr uint8_t kRecentlySeen = 0x02;
    // Slot states.
    static constexpr uint8_t kFree = 0;
    static constexpr uint8_t kLoading = 1;
    static constexpr uint8_t kLoaded = 2;
    static constexpr uint8_t kUnloading = 3;
    // The high word of a model's resource id.
    static constexpr uint32_t kModelResourceTag = 0x01000001u;
    // At most this many models are kept in one update for having been seen.
    static constexpr uint32_t kMostKept = 2;
    // The render step sets this bit of a model's usage word when one of its vehicles is seen.
    static constexpr uint64_t kSeenBit = 1ull << 63;

    // The base over 20 slots; no models listed; every slot empty.
    void Initialise();
    // Models 0 to count - 1 (at most 20) take the given ids.
    void SetModels(uint32_t count, const uint32_t* ids);
    // The want list rebuilt from the wanted and lately seen models, then the base's step.
    void Update();
    // Every listed model that is wanted (either bit) is loaded; true with none listed.
    bool IsIdle() const;
    bool IsLoaded(uint32_t model) const { return model < kModels && slotStates[model] == kLoaded; }
    // The null handle unless loaded.
    DovResource::THandle GetHandle(uint32_t model) const
    {
        return model < kModels ? handles[model] : DovResource::THandle();
    }
    void ClearWanted();
    // Bit 0 on each given model slot below 20; returns count.
    uint32_t MarkWanted(uint32_t count, const uint8_t* models);
    // In slot order, the listed models kept only for having been seen.
    void ListUnwanted(uint8_t* out, uint32_t& count) const;

    void GetBundleName(uint64_t* resourceIdOut, uint64_t id, char name[kNameBytes], int32_t* kindIndexOut,
                       uint32_t a, uint32_t b) override;
    // A model has no second resource: the base's default.
    int32_t ChooseLoad(const SlotStreamEntry* candidates, int32_t count) override;
    int32_t ChooseUnload(const SlotStreamEntry* candidates, int32_t count) override;
    void OnLoadStarted(int32_t slot) override;
    void OnUnloadStarted(int32_t slot) override;
    void OnLoaded(const SlotCompletion* completion, int32_t slot, uint64_t id) override;
    void OnUnloaded(int32_t slot, uint64_t id) override;

    uint64_t usageWords[kModels] = {};
    uint8_t wantedFlags[kModels] = {};
    uint8_t slotStates[kModels] = {};
    uint32_t modelIds[kModels] = {};
    uint64_t modelIds64[kModels] = {};
    DovResource::THandle handles[kModels] = {};
    uint32_t listedCount = 0;

    SlotStreamEntry requestArray[kModels];
    SlotStreamEntry scratchArray[kModels];
    SlotStreamEntry slotArray[kModels];
    int32_t pendingArray[kModels] = {};
    int32_t batchArray[kModels] = {};

private:
    // The model slot a streamer slot's request names (its first word), or kModels.
    uint32_t ModelOf(int32_t slot) const;
};
