/*
 * Streams the files of each car slot through two caches: cache A brings in the vehicle's three
 * data resources, cache B its engine bank. Request files the same vehicle id in both, and Update
 * drives them. When a load completes, the cache records its handles and calls back OnReady, which
 * publishes them in the streamer's per-car arrays; an unload clears them through OnReleased. Get
 * copies out whatever a car has at that moment. Releasing a request does not drop loaded handles,
 * so a vehicle asked for again can be ready at once.
 */
#include "app/application/vehicle_asset_streamer.h"

#include "core/text/bounded_print.h"
#include "core/text/crc.h"

#include <initializer_list>

namespace
{
// Cache A: the bundle's main resource, then its two further ones. Cache B: the bank.
constexpr uint32_t kDataCategories[3] = {5, 4, 4};
constexpr uint32_t kBankCategories[1] = {8};

// Folds every value outside the car range into kSlots, which then means "no car". Callers must
// compare the result with kSlots before they index with it.
uint32_t CarSlotOf(uint32_t a)
{
    return a < uint32_t(VehicleAssetCache::kSlots) ? a : uint32_t(VehicleAssetCache::kSlots);
}

// Keeps the low word and sets the tag's bits in the high word. Id 7 with a tag of 2 would give
// 0x0000000200000007. Bits already set in the high word stay, as the tag is ORed in.
uint64_t TaggedId(uint64_t vehicleId, uint32_t tag)
{
    return (vehicleId & 0xFFFFFFFFull) | (uint64_t(uint32_t(vehicleId >> 32) | tag) << 32);
}
} // namespace

// --- VehicleAssetCache ----------------------------------------------------------------------------

void VehicleAssetCache::Construct(VehicleAssetStreamer* streamer, const uint32_t* categories,
                                  uint32_t categoryCount, bool engineBank)
{
    owner = streamer;
    isEngineBank = engineBank ? 1 : 0;
    // The first category goes to the base's set-up and the others are added after it in array
    // order. That order has to match the kind indices 0, 1 and 2 that the name and extra-id
    // methods report.
    Initialise(requestArray, scratchArray, slotArray, pendingArray, batchArray, kSlots, categories[0], 0);
    for (uint32_t i = 1; i < categoryCount; ++i)
        AddKindWord(categories[i]);
    ResetBookkeeping();
}

void VehicleAssetCache::ResetBookkeeping()
{
    requestedMask = loadedMask = 0;
    for (int32_t i = 0; i < kSlots; ++i)
    {
        requestedId[i] = loadedId[i] = 0;
        // -1 means no priority has been set. Request and PromotePending both test the sign, so
        // zero is a real priority.
        priority[i] = pendingPriority[i] = -1;
        for (DovResource::THandle& h : loadedHandles[i])
            h = DovResource::THandle();
    }
}

// The name follows the car's current priority: vehicle 12 is "12_VEHICLESOUND" at the local
// priority and "12_COMPETITORSOUND" at any other, or when the car slot is out of range.
void VehicleAssetCache::BankName(uint32_t carSlot, uint64_t id, char* out, uint32_t size) const
{
    const bool local =
        carSlot < uint32_t(kSlots) && priority[carSlot] == VehicleAssetStreamer::kLocalPriority;
    FormatToBuffer(out, size, local ? "%d_VEHICLESOUND" : "%d_COMPETITORSOUND", int32_t(uint32_t(id)));
}

// Data bundles are named by vehicle number alone, so 12 gives VEH_12_MS.bin and a tagged id. Bank
// bundles also depend on the car's priority, and their resource id is the hash of the bank's name.
// The priority must therefore stay as it was for as long as the bank is held, or the same entry
// would answer with another file and id.
void VehicleAssetCache::GetBundleName(uint64_t* resourceIdOut, uint64_t id, char name[kNameBytes],
                                      int32_t* kindIndexOut, uint32_t a, uint32_t b)
{
    (void)b;
    const uint32_t number = uint32_t(id);
    if (kindIndexOut != nullptr)
        *kindIndexOut = 0;
    if (isEngineBank == 0)
    {
        FormatToBuffer(name, kNameBytes, "VEHICLES\\VEH_%d_MS.bin", int32_t(number));
        if (resourceIdOut != nullptr)
            *resourceIdOut = TaggedId(id, VehicleAssetStreamer::kMainTag);
        return;
    }
    const uint32_t carSlot = CarSlotOf(a);
    const bool local =
        carSlot < uint32_t(kSlots) && priority[carSlot] == VehicleAssetStreamer::kLocalPriority;
    FormatToBuffer(name, kNameBytes, local ? "VEHICLES\\VEH_%d_EN.bin" : "VEHICLES\\VEH_%d_ENCMP.bin",
                   int32_t(number));
    char bank[kNameBytes] = {};
    BankName(carSlot, id, bank, kNameBytes);
    if (resourceIdOut != nullptr)
        *resourceIdOut = NameHash64(bank);
}

void VehicleAssetCache::GetExtraResourceId(uint64_t* resourceIdOut, uint32_t k, uint64_t id, uint32_t a,
                                           uint32_t b, int32_t* kindIndexOut)
{
    (void)a;
    (void)b;
    // A bank bundle has no further resources, and a data bundle has just k = 1 and k = 2. Anything
    // else is left to the base class.
    if (isEngineBank != 0 || (k != 1 && k != 2))
    {
        SlotStreamer::GetExtraResourceId(resourceIdOut, k, id, a, b, kindIndexOut);
        return;
    }
    if (resourceIdOut != nullptr)
        *resourceIdOut =
            TaggedId(id, k == 1 ? VehicleAssetStreamer::kSecondTag : VehicleAssetStreamer::kThirdTag);
    if (kindIndexOut != nullptr)
        *kindIndexOut = int32_t(k);
}

int32_t VehicleAssetCache::ChooseLoad(const SlotStreamEntry* candidates, int32_t candidateCount)
{
    (void)candidates;
    // Requests are taken in the order they stand; each car has at most one.
    return candidateCount > 0 ? 0 : -1;
}

int32_t VehicleAssetCache::ChooseUnload(const SlotStreamEntry* candidates, int32_t candidateCount)
{
    (void)candidates;
    return candidateCount > 0 ? 0 : -1;
}

void VehicleAssetCache::OnLoadStarted(int32_t slot)
{
    (void)slot;
}

void VehicleAssetCache::OnUnloadStarted(int32_t slot)
{
    (void)slot;
}

// Two indices are in play: slot is the cache's own entry, while carSlot is the car that entry was
// loaded for, read from its first word. The masks, ids and handles here are all kept per car.
void VehicleAssetCache::OnLoaded(const SlotCompletion* completion, int32_t slot, uint64_t id)
{
    if (completion == nullptr || slot < 0 || slot >= kSlots)
        return;
    const uint32_t carSlot = CarSlotOf(slotArray[slot].a);
    if (carSlot >= uint32_t(kSlots))
        return;
    loadedMask |= uint64_t(1) << carSlot;
    loadedId[carSlot] = id;
    // A bank completion carries one handle that matters; a data completion fills all kMaxHandles.
    const uint32_t handles = isEngineBank != 0 ? 1 : kMaxHandles;
    for (uint32_t i = 0; i < handles; ++i)
        loadedHandles[carSlot][i] = completion->handles[i];
    // A load can finish after its request was released or replaced. If car 2 asked for vehicle 12
    // and then for 15, the late arrival of 12 is recorded as loaded but not published, since the
    // requested id is now 15.
    if (owner != nullptr && IsRequested(carSlot) && requestedId[carSlot] == id)
        owner->OnReady(*this, carSlot, loadedHandles[carSlot]);
}

void VehicleAssetCache::OnUnloaded(int32_t slot, uint64_t id)
{
    (void)id;
    if (slot < 0 || slot >= kSlots)
        return;
    const uint32_t carSlot = CarSlotOf(slotArray[slot].a);
    if (carSlot >= uint32_t(kSlots))
        return;
    loadedMask &= ~(uint64_t(1) << carSlot);
    loadedId[carSlot] = 0;
    for (DovResource::THandle& h : loadedHandles[carSlot])
        h = DovResource::THandle();
    if (owner != nullptr)
        owner->OnReleased(*this, carSlot);
    // The bank that named the old bundle is gone, so a waiting priority may name the next one.
    PromotePending(carSlot);
}

// An entry with id 0 is free. The search covers the whole array because a car's entry may stand at
// any index.
bool VehicleAssetCache::HoldsCarSlot(uint32_t carSlot) const
{
    for (const SlotStreamEntry& s : slotArray)
        if (s.id != 0 && s.a == carSlot)
            return true;
    return false;
}

void VehicleAssetCache::PromotePending(uint32_t carSlot)
{
    // Does nothing for the data cache, whose names do not use priority, or when no priority is
    // waiting. A waiting one is cleared once moved, so it is applied a single time.
    if (isEngineBank == 0 || carSlot >= uint32_t(kSlots) || pendingPriority[carSlot] < 0)
        return;
    priority[carSlot] = pendingPriority[carSlot];
    pendingPriority[carSlot] = -1;
}

// --- VehicleAssetStreamer -------------------------------------------------------------------------

void VehicleAssetStreamer::Construct()
{
    for (int32_t i = 0; i < kSlots; ++i)
    {
        slotFlags[i] = kIdle;
        dataReady[i] = 0;
        vehicleData[i] = engineBank[i] = vehicleDataB[i] = vehicleDataC[i] = DovResource::THandle();
    }
    cacheA.Construct(this, kDataCategories, 3, false);
    cacheB.Construct(this, kBankCategories, 1, true);
}

void VehicleAssetStreamer::Request(uint32_t slot, uint64_t vehicleId, int32_t priority)
{
    if (slot >= uint32_t(kSlots) || vehicleId == 0)
        return;
    if ((slotFlags[slot] & kRequested) != 0)
    {
        // Both caches are given the same id, so checking cache A is enough. A repeat for the same
        // vehicle changes nothing, its priority included; a different vehicle releases the old
        // request first, which keeps each car to one request per cache.
        if (cacheA.requestedId[slot] == vehicleId)
            return;
        Release(slot);
    }
    // Assigned, not ORed: the loaded bits of an earlier vehicle go, and OnReady sets them again
    // for this one.
    slotFlags[slot] = kRequested;
    // The bank's priority is set first: it names the bundle the request loads.
    if (cacheB.priority[slot] >= 0)
        cacheB.pendingPriority[slot] = priority;
    else
        cacheB.priority[slot] = priority;
    // Nothing of the car's is held in the bank cache, so nothing needs the old name.
    if (!cacheB.HoldsCarSlot(slot))
        cacheB.PromotePending(slot);
    for (VehicleAssetCache* cache : {&cacheA, &cacheB})
    {
        // The car slot in the first word only: the base reports loads of requests numbered
        // below 10000, and a second copy of the slot in the high word would number cars 1 to 7
        // past that.
        cache->AddRequest(vehicleId, 0, slot, 0);
        cache->requestedMask |= uint64_t(1) << slot;
        cache->requestedId[slot] = vehicleId;
        // Still held from before: ready without a reload.
        if (cache->IsLoaded(slot) && cache->loadedId[slot] == vehicleId)
            OnReady(*cache, slot, cache->loadedHandles[slot]);
    }
}

void VehicleAssetStreamer::Release(uint32_t slot)
{
    if (slot >= uint32_t(kSlots))
        return;
    for (VehicleAssetCache* cache : {&cacheA, &cacheB})
    {
        // The request is found by its id, so it must be removed before requestedId is cleared. The
        // loaded mask, id and handles are left alone: they belong to the bundle, which stays until
        // the cache unloads it.
        cache->RemoveRequest(cache->requestedId[slot], slot, 0);
        cache->requestedMask &= ~(uint64_t(1) << slot);
        cache->requestedId[slot] = 0;
    }
    slotFlags[slot] = kIdle;
}

void VehicleAssetStreamer::Update()
{
    cacheA.Update();
    cacheB.Update();
}

void VehicleAssetStreamer::Reset()
{
    // The caches' request entries live in the resource manager's request arena: they go back
    // now, while it is there, not when the streamer itself is destroyed at exit.
    cacheA.loadRequest.Reset();
    cacheB.loadRequest.Reset();
    // This also puts the priorities back to -1, so the next request for a car sets its bank name
    // directly instead of waiting for an unload.
    cacheA.ResetBookkeeping();
    cacheB.ResetBookkeeping();
    for (int32_t i = 0; i < kSlots; ++i)
    {
        dataReady[i] = 0;
        vehicleData[i] = engineBank[i] = vehicleDataB[i] = vehicleDataC[i] = DovResource::THandle();
    }
}

// True only means that the slot number is valid. An idle or still loading car also returns true,
// so the caller has to read slotFlags to learn what has arrived.
bool VehicleAssetStreamer::Get(uint32_t slot, VehicleAssets& out) const
{
    if (slot >= uint32_t(kSlots))
        return false;
    out.slotFlags = slotFlags[slot];
    out.requestedId = RequestedId(slot);
    out.vehicleData = vehicleData[slot];
    out.engineBank = engineBank[slot];
    out.vehicleDataB = vehicleDataB[slot];
    out.vehicleDataC = vehicleDataC[slot];
    return true;
}

// Reached from OnLoaded when a load completes, and from Request when the vehicle is still held.
// The array must hold one handle for the bank cache and three for the data cache. The two caches
// may report in either order, as each sets only its own flag.
void VehicleAssetStreamer::OnReady(const VehicleAssetCache& cache, uint32_t slot,
                                   const DovResource::THandle* handles)
{
    if (slot >= uint32_t(kSlots) || handles == nullptr)
        return;
    if (cache.isEngineBank != 0)
    {
        engineBank[slot] = handles[0];
        slotFlags[slot] |= kBankIn;
        return;
    }
    vehicleData[slot] = handles[0];
    vehicleDataB[slot] = handles[1];
    vehicleDataC[slot] = handles[2];
    // A bundle that lacks any of the three records cannot make the car: it is held, but the car
    // is never reported ready from it.
    if (handles[0].IsNull() || handles[1].IsNull() || handles[2].IsNull())
        return;
    dataReady[slot] = 1;
    slotFlags[slot] |= kDataIn;
}

// Clears only the side that was unloaded: losing the bank leaves the vehicle data in place, and
// the other way round.
void VehicleAssetStreamer::OnReleased(const VehicleAssetCache& cache, uint32_t slot)
{
    if (slot >= uint32_t(kSlots))
        return;
    if (cache.isEngineBank != 0)
    {
        engineBank[slot] = DovResource::THandle();
        return;
    }
    vehicleData[slot] = vehicleDataB[slot] = vehicleDataC[slot] = DovResource::THandle();
    dataReady[slot] = 0;
}
