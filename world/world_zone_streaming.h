#pragma once
#include <cstdint>

#include "core/math/vector.h"
#include "resource/loader/request_lists.h"
#include "resource/loader/resource_handle.h"
#include "resource/zone_list.h"
#include "world/slot_streamer.h"

class WorldModule;

// The zones to stream around a focus: index 0 is the focus cell's own zone.
struct ZoneRequestList
{
    static constexpr int32_t kCapacity = 48;

    uint32_t reserved = 0;
    int32_t count = 0;
    const ZoneCell* cell = nullptr;
    int32_t zoneId[kCapacity] = {};
    uint8_t requestKind[kCapacity] = {};
    uint8_t field2[kCapacity] = {};
    float priority[kCapacity] = {};
    int32_t cellIndex = -1;

    // The listed priority of a zone, or -1 when it is not listed.
    int32_t Find(int32_t zone) const;
};

// The world's cell table (its zone list, from the world's pvs bundle) and the choice of zones
// around a focus. Polymorphic, with its five operations in this order.
class WorldVisibilitySet
{
public:
    static constexpr uint32_t kNameBytes = 64;

    virtual ~WorldVisibilitySet() = default;
    virtual void Initialise(WorldModule* world);
    // Step functions: true when done. A bundle name that would not fit its 64 bytes is never
    // asked for: the load stays undone.
    virtual bool Load();
    virtual bool Unload();
    virtual void Release() {}
    virtual void AfterSelection() {}

    // The focus cell's zone first, then its neighbour lists' zones, with their priorities. With
    // no cell table the list is empty.
    void SelectZones(uint32_t reserved, const KoMathVPU::Vector4& focus, const KoMathVPU::Vector4& direction,
                     int32_t cellHint, ZoneRequestList& out);
    // The zone of the cell under the position (-1 when none, the hint then -1 too); the hint
    // becomes that cell's index.
    int32_t FindCell(const KoMathVPU::Vector4& position, const ZoneCell** cellOut, int32_t* hint) const;
    const ZoneList* GetCellTable() const;
    int32_t CellIndexOf(const ZoneCell* cell) const;

    WorldModule* owner = nullptr;
    int32_t loadStep = 0;
    int32_t unloadStep = 0;
    BundleLoadList loadList;
    uint32_t loadCompletion = 0;
    ResourceAcquireList acquireList;
    BundleUnloadList unloadList;
    uint32_t unloadStatus = 0;
    char bundleName[kNameBytes] = {};
    DovResource::THandle cellTable;
    DovResource::THandle cellTableCopy;
    uint8_t currentCellOnly = 0;
    float lastFocus[2] = {0.0f, 0.0f};
    uint8_t hasLastFocus = 0;
    // Kept writable, with these first values.
    float cellZonePriority = 100.0f;
    float flaggedBase = 10.0f;
    float plainBase = 9.8f;
    float alignmentWeight = 3.0f;
};

// The world's 32 zone slots: zone numbers below 10001 are zones, the rest districts; only numbers
// below 10000 hear the loaded and unload callbacks and have a collision resource.
class WorldZoneStreamer : public SlotStreamer
{
public:
    static constexpr int32_t kSlots = 32;
    static constexpr uint64_t kZoneNames = 10001;

    void Construct(WorldModule* world);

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
    // A batch failed: a slot whose own bundle did not load is remembered as failed.
    void OnLoadCancelled(int32_t slot, uint64_t id) override;

    // A bundle whose load failed is not asked for again (a cut or spoiled file stays so); the
    // first one is kept by name, so the game can say which part of the world it cannot load.
    bool HasFailed(const SlotStreamEntry& entry) const;
    const char* GetFailedBundle() const { return failedCount != 0 ? failedBundle : nullptr; }
    void ForgetFailures();

    // The zone's text: its request id as characters, without the trailing blanks.
    static void ZoneText(uint64_t id, char out[13]);
    // The collision resource's name: characters 4 to 7 of the zone text become "COL_".
    static void CollisionText(const char* zoneText, char out[20]);

    WorldModule* owner = nullptr;
    SlotStreamEntry requestArray[kSlots];
    SlotStreamEntry scratchArray[kSlots];
    SlotStreamEntry slotArray[kSlots];
    int32_t pendingArray[kSlots];
    int32_t batchArray[kSlots];
    DovResource::THandle headerHandle[kSlots];
    DovResource::THandle collisionHandle[kSlots];
    // 0 none, 1 active, 2 unloading, 3 loading.
    int32_t zoneSlotState[kSlots] = {};
    static constexpr int32_t kFailedCapacity = kSlots;
    SlotStreamEntry failed[kFailedCapacity] = {};
    int32_t failedCount = 0;
    char failedBundle[kNameBytes] = {};
};
