/*
 * Links the character module to bundle streaming, the simulation clock and the race cars. Requests
 * from the slot cache go through the callbacks to one shared streamer, and finished loads and
 * unloads come back from the streamer to the cache that owns it. Initialise has to come before any
 * request, since it sets the owner and hands the streamer its arrays; release undoes the owner
 * link. The other callbacks look their module up on each call and report false when it is absent.
 */
#include "app/application/character_links.h"

#include "animation/character/character_slot_cache.h"
#include "app/modules/module_directory.h"
#include "flow/global_load_all_flag.h"
#include "player/system_module.h"
#include "racecar/race_car_module.h"

namespace
{
RaceCarModule* FindRaceCars()
{
    ModuleHandle* handle = GetModuleDirectory().GetHandle(HandleSlot::RaceCar);
    return handle != nullptr ? handle->Module<RaceCarModule>() : nullptr;
}
} // namespace

void CharacterBundleStreamer::Construct(CharacterSlotCache* cache, uint8_t loadFlags)
{
    // The streamer serves one cache at a time: constructing it again replaces the owner.
    owner = cache;
    Initialise(requestArray, scratchArray, slotArray, pendingArray, batchArray, kSlots, loadFlags, 0);
}

int32_t CharacterBundleStreamer::CacheSlot(int32_t slot) const
{
    // Stream slots and cache slots are numbered separately. The bounds are tested before the array
    // is read, and a stored number that the cache does not recognise gives -1, which the
    // completion callbacks ignore.
    if (slot < 0 || slot >= kSlots || !CharacterSlotCache::IsSlot(int32_t(slotArray[slot].a)))
        return -1;
    return int32_t(slotArray[slot].a);
}

void CharacterBundleStreamer::GetBundleName(uint64_t* resourceIdOut, uint64_t id, char name[kNameBytes],
                                            int32_t* kindIndexOut, uint32_t a, uint32_t b)
{
    (void)a;
    (void)b;
    // BundleName both writes the name and returns the resource id, so it runs even when the caller
    // wants no id.
    const uint64_t resourceId = CharacterSlotCache::BundleName(id, name);
    if (resourceIdOut != nullptr)
        *resourceIdOut = resourceId;
    if (kindIndexOut != nullptr)
        *kindIndexOut = 0;
}

void CharacterBundleStreamer::GetExtraResourceId(uint64_t* resourceIdOut, uint32_t k, uint64_t id, uint32_t a,
                                                 uint32_t b, int32_t* kindIndexOut)
{
    (void)k;
    (void)id;
    (void)a;
    (void)b;
    // Characters have no extra resource, so the id is 0 whatever was asked.
    if (resourceIdOut != nullptr)
        *resourceIdOut = 0;
    if (kindIndexOut != nullptr)
        *kindIndexOut = 0;
}

int32_t CharacterBundleStreamer::ChooseLoad(const SlotStreamEntry* candidates, int32_t candidateCount)
{
    (void)candidates;
    // The oldest queued request goes first.
    return candidateCount > 0 ? 0 : -1;
}

int32_t CharacterBundleStreamer::ChooseUnload(const SlotStreamEntry* candidates, int32_t candidateCount)
{
    (void)candidates;
    (void)candidateCount;
    return 0;
}

void CharacterBundleStreamer::OnLoadStarted(int32_t slot)
{
    (void)slot;
}

void CharacterBundleStreamer::OnUnloadStarted(int32_t slot)
{
    (void)slot;
}

void CharacterBundleStreamer::OnLoaded(const SlotCompletion* completion, int32_t slot, uint64_t id)
{
    const int32_t cacheSlot = CacheSlot(slot);
    // Only the first handle of the completion is passed on. A load that finishes after release
    // finds no owner and is dropped.
    if (owner != nullptr && completion != nullptr && cacheSlot >= 0)
        owner->OnSlotLoaded(cacheSlot, completion->handles[0], id);
}

void CharacterBundleStreamer::OnUnloaded(int32_t slot, uint64_t id)
{
    (void)id;
    const int32_t cacheSlot = CacheSlot(slot);
    if (owner != nullptr && cacheSlot >= 0)
        owner->OnSlotUnloaded(cacheSlot);
}

bool CharacterBundleStreamer::CanUnload(int32_t slot)
{
    (void)slot;
    // No slot is ever held back from unloading.
    return true;
}

CharacterBundleStreamer& GetCharacterBundleStreamer()
{
    // Built on the first call and then shared by every callback below, which is why they can
    // ignore the cache they are given.
    static CharacterBundleStreamer streamer;
    return streamer;
}

void InstallCharacterLinks(CharacterLinks& links)
{
    links.streamer.initialise = [](CharacterSlotCache* cache, int32_t slots, uint8_t loadFlags)
    {
        (void)slots;
        // The requested slot count is not used; the streamer's size is fixed at kSlots.
        GetCharacterBundleStreamer().Construct(cache, loadFlags);
    };
    links.streamer.addRequest = [](CharacterSlotCache* cache, uint64_t id, uint8_t kind, int32_t slot)
    {
        (void)cache;
        // The cache slot travels with the request, and removeRequest must name the same id and
        // slot.
        GetCharacterBundleStreamer().AddRequest(id, kind, uint32_t(slot), 0);
    };
    links.streamer.removeRequest = [](CharacterSlotCache* cache, uint64_t id, int32_t slot)
    {
        (void)cache;
        GetCharacterBundleStreamer().RemoveRequest(id, uint32_t(slot), 0);
    };
    links.streamer.update = [](CharacterSlotCache* cache)
    {
        (void)cache;
        GetCharacterBundleStreamer().Update();
    };
    links.streamer.release = [](CharacterSlotCache* cache)
    {
        (void)cache;
        CharacterBundleStreamer& streamer = GetCharacterBundleStreamer();
        // Queued requests are cleared before the load, unload and cancel state is reset.
        streamer.ClearRequests();
        streamer.loadRequest.Reset();
        streamer.unloadList.Reset();
        streamer.cancelList.Reset();
        // With no owner, OnLoaded and OnUnloaded do nothing until the next Construct.
        streamer.owner = nullptr;
    };
    // The address is stored, so a reader sees the current state rather than the one at
    // installation.
    links.loadAllEntered = &GlobalLoadAllFlag;
    links.simulationClock = [](float& scaledStep)
    {
        ModuleHandle* handle = GetModuleDirectory().GetHandle(HandleSlot::System);
        SystemModule* system = handle != nullptr ? handle->Module<SystemModule>() : nullptr;
        const GameClock* clock = system != nullptr ? system->GetSimClock() : nullptr;
        if (clock == nullptr || clock->running == 0)
        {
            // Unlike the matrix and offset callbacks, this one writes its output on failure too: a
            // stopped or missing clock gives a step of 0.
            scaledStep = 0.0f;
            return false;
        }
        // A step of 0.02 at a scale of 0.5 gives 0.01 seconds.
        scaledStep = clock->step * clock->scale;
        return true;
    };
    links.isCarShown = [](int32_t car)
    {
        RaceCarModule* cars = FindRaceCars();
        return cars != nullptr && cars->IsCarActive(car) && cars->IsCarShown(car);
    };
    links.getCarWorldMatrix = [](int32_t car, KoMathVPU::Matrix44& out)
    {
        RaceCarModule* cars = FindRaceCars();
        Entity* entity = cars != nullptr ? cars->GetCarEntity(car) : nullptr;
        const KoMathVPU::Matrix44* m = entity != nullptr ? entity->GetWorldMatrix() : nullptr;
        // Any missing link in the chain, from module to entity to matrix, ends here with the
        // caller's matrix unchanged.
        if (m == nullptr)
            return false;
        out = *m;
        return true;
    };
    links.getDriverOffset = [](int32_t car, KoMathVPU::Vector4& out)
    {
        RaceCarModule* cars = FindRaceCars();
        const RaceCarRecord* r = cars != nullptr ? cars->GetCarRecord(car) : nullptr;
        // The record is checked before use, and the caller's offset stays as it was on false.
        if (r == nullptr)
            return false;
        out = r->GetDriverOffset();
        return true;
    };
}
