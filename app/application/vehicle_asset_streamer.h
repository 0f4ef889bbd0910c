#pragma once
#include <cstdint>

#include "racecar/race_car_links.h"
#include "resource/loader/resource_handle.h"
#include "world/slot_streamer.h"

class VehicleAssetStreamer;

// One of the streamer's two caches over the eight car slots: a request's first word is the car
// slot, so a cache slot's content tells which car it belongs to.
class VehicleAssetCache : public SlotStreamer
{
public:
    static constexpr int32_t kSlots = 8;
    static constexpr uint32_t kMaxHandles = 3;

    // Empty masks, ids and handles; the cache over its own arrays with the given categories.
    void Construct(VehicleAssetStreamer* streamer, const uint32_t* categories, uint32_t categoryCount,
                   bool engineBank);
    // Masks, ids, handles and priorities cleared (the base's requests stay as they are).
    void ResetBookkeeping();

    void GetBundleName(uint64_t* resourceIdOut, uint64_t id, char name[kNameBytes], int32_t* kindIndexOut,
                       uint32_t a, uint32_t b) override;
    void GetExtraResourceId(uint64_t* resourceIdOut, uint32_t k, uint64_t id, uint32_t a, uint32_t b,
                            int32_t* kindIndexOut) override;
    int32_t ChooseLoad(const SlotStreamEntry* candidates, int32_t count) override;
    int32_t ChooseUnload(const SlotStreamEntry* candidates, int32_t count) override;
    void OnLoadStarted(int32_t slot) override;
    void OnUnloadStarted(int32_t slot) override;
    // A cache slot was filled: the car slot's loaded bit and id, and its assets when they are
    // the ones asked for.
    void OnLoaded(const SlotCompletion* completion, int32_t slot, uint64_t id) override;
    // A cache slot's old content went: the car slot loses its loaded bit and its assets.
    void OnUnloaded(int32_t slot, uint64_t id) override;

    // The bank name of a car slot's engine sound: "%d_VEHICLESOUND" for priority 2, else
    // "%d_COMPETITORSOUND".
    void BankName(uint32_t carSlot, uint64_t id, char* out, uint32_t size) const;
    // The priority a new load of the car slot is named by moves up from pendingPriority.
    void PromotePending(uint32_t carSlot);
    // A cache slot holds, loads or unloads something of the car slot's.
    bool HoldsCarSlot(uint32_t carSlot) const;
    bool IsRequested(uint32_t carSlot) const
    {
        return carSlot < uint32_t(kSlots) && (requestedMask >> carSlot & 1) != 0;
    }
    bool IsLoaded(uint32_t carSlot) const
    {
        return carSlot < uint32_t(kSlots) && (loadedMask >> carSlot & 1) != 0;
    }

    VehicleAssetStreamer* owner = nullptr;
    uint8_t isEngineBank = 0;
    uint64_t requestedMask = 0;
    uint64_t loadedMask = 0;
    uint64_t requestedId[kSlots] = {};
    uint64_t loadedId[kSlots] = {};
    // What the car slot's loaded bundle gave, kept so a re-request of what is still held is
    // ready at once.
    DovResource::THandle loadedHandles[kSlots][kMaxHandles] = {};
    // Cache B only: -1 none.
    int32_t priority[kSlots] = {-1, -1, -1, -1, -1, -1, -1, -1};
    int32_t pendingPriority[kSlots] = {-1, -1, -1, -1, -1, -1, -1, -1};

    SlotStreamEntry requestArray[kSlots];
    SlotStreamEntry scratchArray[kSlots];
    SlotStreamEntry slotArray[kSlots];
    int32_t pendingArray[kSlots] = {};
    int32_t batchArray[kSlots] = {};
};

// Streams each race car's vehicle data (cache A: the "VEHICLES\VEH_%d_MS.bin" bundle's three
// resources) and its engine-sound bank (cache B) for the eight car slots.
class VehicleAssetStreamer
{
public:
    static constexpr int32_t kSlots = VehicleAssetCache::kSlots;
    static constexpr uint16_t kIdle = VehicleAssets::kIdle;
    static constexpr uint16_t kRequested = VehicleAssets::kRequested;
    static constexpr uint16_t kDataIn = VehicleAssets::kDataIn;
    static constexpr uint16_t kBankIn = VehicleAssets::kBankIn;
    // Priority of the local player's car.
    static constexpr int32_t kLocalPriority = 2;
    // Type tags of cache A's three resources, on the high word of the vehicle id.
    static constexpr uint32_t kMainTag = 0x01000001u;
    static constexpr uint32_t kSecondTag = 0x01000000u;
    static constexpr uint32_t kThirdTag = 0x01000002u;

    void Construct();
    // Nothing for the same id already requested; another id releases the slot first.
    void Request(uint32_t slot, uint64_t vehicleId, int32_t priority);
    void Release(uint32_t slot);
    void Update();
    void Reset();

    // Both groups of bits are in: the car's assets are present.
    bool IsComplete(uint32_t slot) const
    {
        return slot < uint32_t(kSlots) &&
               (slotFlags[slot] & (kRequested | kDataIn | kBankIn)) == (kRequested | kDataIn | kBankIn);
    }
    bool IsRequested(uint32_t slot) const
    {
        return slot < uint32_t(kSlots) && (slotFlags[slot] & kRequested) != 0;
    }
    // The id cache A holds as asked for the slot, 0 when none.
    uint64_t RequestedId(uint32_t slot) const
    {
        return cacheA.IsRequested(slot) ? cacheA.requestedId[slot] : 0;
    }

    // The slot as the race cars read it; false for a bad slot.
    bool Get(uint32_t slot, VehicleAssets& out) const;

    // Called by the caches.
    void OnReady(const VehicleAssetCache& cache, uint32_t slot, const DovResource::THandle* handles);
    void OnReleased(const VehicleAssetCache& cache, uint32_t slot);

    uint16_t slotFlags[kSlots] = {kIdle, kIdle, kIdle, kIdle, kIdle, kIdle, kIdle, kIdle};
    uint8_t dataReady[kSlots] = {};
    DovResource::THandle vehicleData[kSlots];
    DovResource::THandle engineBank[kSlots];
    DovResource::THandle vehicleDataB[kSlots];
    DovResource::THandle vehicleDataC[kSlots];
    VehicleAssetCache cacheA;
    VehicleAssetCache cacheB;
};
