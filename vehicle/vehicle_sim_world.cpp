/*
 * Runs the vehicles of the physics world out of 46 fixed entries, carved from one arena block into
 * five pools of equal-sized blocks. An entry's index ties together its block, its ids, its scene
 * registration and its place in the physics world, so creating or removing a vehicle must keep all
 * of these in step. Construct comes first and leaves the pools empty, then BuildPools makes blocks
 * available. Race cars are matched to the race car module by a destroy pass and a create pass,
 * while traffic arrives as commands. PreSolve feeds driver inputs in, and PublishToScene posts
 * bounds out to the scene inbox.
 */
#include "vehicle/vehicle_sim_world.h"

#include "vehicle/vehicle_environment.h"

#include <cstring>
#include <new>

#include "app/modules/module_directory.h"
#include "audio/module/voice_pool.h"
#include "audio/voices/sample_voices.h"
#include "collision/volumes/scene_commands.h"
#include "core/math/rotation_utilities.h"
#include "gamelogic/game_logic_module.h"
#include "player/system_module.h"
#include "racecar/race_car_module.h"
#include "vehicle/race_car_sound_driver.h"
#include "vehicle/vehicle_physics_hooks.h"
#include "vehicle/vehicle_sound_bank.h"
#include "vehicle/vehicle_world_module.h"

namespace
{
// Divides up and multiplies back, so the alignment need not be a power of two. RoundUp(100, 16) is
// 115 / 16 = 7, times 16 = 112; a multiple such as 96 stays 96, and 0 stays 0.
constexpr uint32_t RoundUp(uint64_t n, uint32_t alignment)
{
    return uint32_t((n + alignment - 1) / alignment * alignment);
}

// Block sizes from the classes, in pool order, whole multiples of 16.
constexpr uint32_t kBlockSizes[VehicleSimWorld::kPoolCount] = {
    RoundUp(sizeof(GenericPhysicsObject), 16), RoundUp(sizeof(RaceCarPhysicsObject), 16),
    RoundUp(sizeof(TrafficPhysicsObject), 16), RoundUp(sizeof(HelicopterPhysicsObject), 16),
    RoundUp(sizeof(SpikeStripPhysicsObject), 16)};
// Same order as kBlockSizes. The counts give the pools the first entries 0, 10, 18, 28 and 29, and
// must add up to kEntryCount.
constexpr uint32_t kBlockCounts[VehicleSimWorld::kPoolCount] = {10, 8, 10, 1, 17};
// Competitor type of a remote player.
constexpr uint32_t kRemoteCompetitor = 1;

constexpr uint64_t PoolBlockNeed()
{
    // The descriptor and entry tables first, then each pool; every piece may lose up to the
    // alignment to rounding.
    uint64_t n = RoundUp(sizeof(VehiclePoolDescriptor) * VehicleSimWorld::kPoolCount, 128) +
                 RoundUp(sizeof(VehicleEntry) * VehicleSimWorld::kEntryCount, 128) + 2 * 128;
    for (uint32_t k = 0; k < VehicleSimWorld::kPoolCount; ++k)
        n += RoundUp(uint64_t(kBlockSizes[k]) * kBlockCounts[k], 128) + 128;
    return n;
}
static_assert(PoolBlockNeed() <= VehicleSimWorld::kPoolBlockBytes, "the pool block holds all 46 entries");

constexpr uint32_t CountEntries()
{
    uint32_t n = 0;
    for (uint32_t c : kBlockCounts)
        n += c;
    return n;
}
// The per-entry tables are sized by kEntryCount and the pools by the counts, so changing one
// without the other stops the build here.
static_assert(CountEntries() == VehicleSimWorld::kEntryCount);

ModuleDirectory& SimWorldDirectory()
{
    return GetModuleDirectory();
}

// Null when there is no race car handle. Callers test for that and treat it as having no race
// cars.
RaceCarModule* FindRaceCars()
{
    ModuleHandle* handle = SimWorldDirectory().GetHandle(HandleSlot::RaceCar);
    return handle != nullptr ? handle->Module<RaceCarModule>() : nullptr;
}

// The fallback of -1 matches no car index, so without a game logic state no car is built as the
// local player's.
int32_t LocalPlayerRaceCar()
{
    auto* state =
        static_cast<GameLogicModuleState*>(SimWorldDirectory().GetHandleSlot(HandleSlot::GameLogic));
    return state != nullptr ? state->GetLocalPlayerRaceCarIndex() : -1;
}

// The directory stores inboxes untyped, so the cast is right only while this slot holds a scene
// command buffer. Callers handle null when nothing is there.
VX::Scene::SceneCommandBuffer* FindSceneInbox()
{
    return static_cast<VX::Scene::SceneCommandBuffer*>(
        SimWorldDirectory().GetInboxSlot(InboxSlot::SceneCommands));
}

VehicleWorldInbox* FindOwnInbox()
{
    return static_cast<VehicleWorldInbox*>(SimWorldDirectory().GetInboxSlot(InboxSlot::VehicleWorld));
}

// Sets bits of a flag byte for the scope.
class FlagBitsMark
{
public:
    // A null flag byte makes the whole mark do nothing, which lets callers open one without first
    // checking that the inbox exists.
    FlagBitsMark(uint8_t* flags, uint8_t bits) : m_flags(flags), m_bits(bits)
    {
        if (m_flags != nullptr)
            *m_flags = uint8_t(*m_flags | m_bits);
    }
    // Clears the bits instead of restoring their earlier state. Marks for the same bits on the
    // same byte must not nest, because the inner one would end the outer one's claim.
    ~FlagBitsMark()
    {
        if (m_flags != nullptr)
            *m_flags = uint8_t(*m_flags & ~m_bits);
    }
    // A copy would clear the bits at the end of its own scope, while the first mark still counts
    // on them.
    FlagBitsMark(const FlagBitsMark&) = delete;
    FlagBitsMark& operator=(const FlagBitsMark&) = delete;

private:
    uint8_t* m_flags;
    uint8_t m_bits;
};
} // namespace

uint32_t VehicleSimWorld::GetKindBlockSize(uint32_t kind)
{
    return kind < uint32_t(kPoolCount) ? kBlockSizes[kind] : 0;
}

uint32_t VehicleSimWorld::GetKindBlockCount(uint32_t kind)
{
    return kind < uint32_t(kPoolCount) ? kBlockCounts[kind] : 0;
}

uint64_t VehicleSimWorld::GetPoolBlockNeed()
{
    return PoolBlockNeed();
}

// Fills every table with its "empty" value: -1 for ids and race car slots, 0 for scene state.
// Entries stay null until BuildPools succeeds, and the methods that walk them test for that.
void VehicleSimWorld::Construct(VehicleWorldModule* owner, VehicleWorldSideRecord* side,
                                const VehicleSimWorldSounds& soundTable)
{
    module = owner;
    sideRecord = side;
    sounds = soundTable;
    trafficSlots.Construct(this);
    for (VehicleEmitter& emitter : vehicleEmitters)
        emitter = VehicleEmitter{};
    random.Reset(kRandomSeed);
    removeAll = 0;
    for (int32_t i = 0; i < kEntryCount; ++i)
    {
        sceneRegistered[i] = 0;
        sceneHandles[i] = 0;
        entryIds[i] = -1;
        modelIds[i] = -1;
    }
    for (int32_t& slot : raceCarSlots)
        slot = -1;
    pools = nullptr;
    entries = nullptr;
    poolCount = kPoolCount;
    entryCount = kEntryCount;
    usedCount = 0;
    nextEntry = 0;
}

// Takes one block from the source arena and carves it in order: pool descriptors, entry table,
// then the five pools. Returns false if the source or any piece cannot be had.
bool VehicleSimWorld::BuildPools(LinearArena* source)
{
    if (source == nullptr)
        return false;
    // The source arena belongs to the caller, so its alignment is put back right after the
    // allocation, before the null check, and the failure path restores it too.
    const uint32_t saved = source->GetAlignment();
    source->SetAlignment(kPoolAlignment);
    void* block = source->Allocate(kPoolBlockBytes);
    source->SetAlignment(saved);
    if (block == nullptr)
        return false;
    arena.Init(block, kPoolBlockBytes);
    arena.SetAlignment(kPoolAlignment);
    auto* descriptors =
        static_cast<VehiclePoolDescriptor*>(arena.Allocate(sizeof(VehiclePoolDescriptor) * kPoolCount));
    auto* table = static_cast<VehicleEntry*>(arena.Allocate(sizeof(VehicleEntry) * kEntryCount));
    if (descriptors == nullptr || table == nullptr)
        return false;
    // Arena memory is raw, so each entry is constructed in place before its fields are set.
    for (int32_t i = 0; i < kEntryCount; ++i)
        new (&table[i]) VehicleEntry();
    nextEntry = 0;
    usedCount = 0;
    for (uint32_t k = 0; k < uint32_t(kPoolCount); ++k)
    {
        const uint32_t bytes = kBlockSizes[k] * kBlockCounts[k];
        auto* first = static_cast<uint8_t*>(arena.Allocate(bytes));
        // The start-up check: the static sizes say this holds.
        if (first == nullptr)
            return false;
        VehiclePoolDescriptor& d = descriptors[k];
        d.first = first;
        // The last byte of the pool, inclusive, not one past the end.
        d.last = first + bytes - 1;
        // nextEntry is the running total of the blocks laid out so far, so each pool owns one
        // unbroken range of entries. The third pool starts at 10 + 8 = 18.
        d.firstEntry = nextEntry;
        d.blockSize = kBlockSizes[k];
        d.blockCount = kBlockCounts[k];
        for (uint32_t b = 0; b < kBlockCounts[k]; ++b)
        {
            VehicleEntry& e = table[nextEntry + int32_t(b)];
            e.inUse = 0;
            e.kind = uint8_t(k);
            // Widened to 64 bits before the multiply. The address is fixed for the life of the
            // pools; acquiring and releasing only flip inUse.
            e.object = first + uint64_t(b) * kBlockSizes[k];
        }
        nextEntry += int32_t(kBlockCounts[k]);
        poolHandles[k] = VehiclePoolHandle{k, this, first};
    }
    // Set last, so a failure above leaves both members as they were and a half-built table is not
    // visible to the other methods.
    pools = descriptors;
    entries = table;
    return true;
}

// Hands out the first free block of the handle's pool. The outputs are set to null and -1 up
// front, so they hold those values whenever this returns false: pools not built, unknown kind, or
// pool full. The memory is handed over as it is, so the caller constructs the object.
bool VehicleSimWorld::AcquireBlock(const VehiclePoolHandle& handle, void** object, int32_t* entry)
{
    if (object != nullptr)
        *object = nullptr;
    if (entry != nullptr)
        *entry = -1;
    if (entries == nullptr || handle.kind >= uint32_t(kPoolCount))
        return false;
    const VehiclePoolDescriptor& d = pools[handle.kind];
    for (uint32_t b = 0; b < d.blockCount; ++b)
    {
        VehicleEntry& e = entries[d.firstEntry + int32_t(b)];
        if (e.inUse != 0)
            continue;
        e.inUse = 1;
        ++usedCount;
        if (object != nullptr)
            *object = e.object;
        if (entry != nullptr)
            *entry = d.firstEntry + int32_t(b);
        return true;
    }
    return false;
}

// Finds the entry by address, so the pointer must be the exact start of a block. No destructor
// runs here. Releasing a free block changes nothing, which keeps usedCount from dropping twice.
void VehicleSimWorld::ReleaseBlock(const void* object)
{
    if (entries == nullptr || object == nullptr)
        return;
    for (int32_t i = 0; i < kEntryCount; ++i)
        if (entries[i].object == object && entries[i].kind != 255)
        {
            if (entries[i].inUse != 0)
            {
                entries[i].inUse = 0;
                --usedCount;
            }
            return;
        }
}

// Returns kEntryCount, not -1, when no entry has the id. A free entry holds -1, which compares as
// 0xFFFFFFFF and so cannot match a 16-bit id, not even 0xFFFF.
int32_t VehicleSimWorld::FindEntryById(uint16_t id) const
{
    for (int32_t i = 0; i < kEntryCount; ++i)
        if (uint32_t(entryIds[i]) == uint32_t(id))
            return i;
    return kEntryCount;
}

void* VehicleSimWorld::GetObjectById(uint16_t id) const
{
    const int32_t entry = FindEntryById(id);
    return entry != kEntryCount && entries != nullptr ? entries[entry].object : nullptr;
}

// Takes the first idle channel, or returns null when all are busy. The channel's vehicle is not
// set here, and ReleaseEngineChannelOf finds channels by that field, so whoever claims one has to
// store it.
CompetitorEngineChannel* VehicleSimWorld::ClaimEngineChannel()
{
    for (CompetitorEngineChannel* channel : sounds.competitorChannels)
        if (channel != nullptr && channel->active == 0)
        {
            channel->active = 1;
            return channel;
        }
    return nullptr;
}

// Walks the whole list without stopping at the first match, because one vehicle may hold several
// channels.
void VehicleSimWorld::ReleaseEngineChannelOf(const void* vehicle)
{
    for (CompetitorEngineChannel* channel : sounds.competitorChannels)
        if (channel != nullptr && channel->vehicle == vehicle)
        {
            channel->active = 0;
            channel->vehicle = nullptr;
        }
}

int32_t VehicleSimWorld::GetRaceCarOfEntry(int32_t entry) const
{
    // Empty slots hold -1, so without the test on entry, asking about entry -1 would report the
    // first car that has no vehicle.
    for (int32_t car = 0; car < kRaceCars; ++car)
        if (raceCarSlots[car] == entry && entry >= 0)
            return car;
    return -1;
}

bool VehicleSimWorld::HasPhysicsVehicle(int32_t entry) const
{
    return module != nullptr && module->vehicles.Get(entry) != nullptr;
}

uint32_t VehicleSimWorld::GetPoolBlockCount(const VehiclePoolHandle& handle) const
{
    return pools != nullptr && handle.kind < uint32_t(kPoolCount) ? pools[handle.kind].blockCount : 0;
}

// The index counts within the pool: i = 3 in the third pool is entry 18 + 3 = 21. A free block's
// address is returned as well, so callers that need a live object must check inUse.
void* VehicleSimWorld::GetPoolObject(const VehiclePoolHandle& handle, int32_t i) const
{
    if (pools == nullptr || handle.kind >= uint32_t(kPoolCount) || i < 0 ||
        uint32_t(i) >= pools[handle.kind].blockCount)
        return nullptr;
    return entries[pools[handle.kind].firstEntry + i].object;
}

// Marks the blocks free and nothing more. Ids, race car slots, scene registrations and the physics
// world are left alone, so the caller has to deal with those.
void VehicleSimWorld::ReleaseAllEntries()
{
    if (entries == nullptr)
        return;
    for (int32_t i = 0; i < kEntryCount; ++i)
        entries[i].inUse = 0;
    usedCount = 0;
}

// Checks inUse as well as the slot, so a block already given back is not returned as a car. The
// cast names the stored type first, and the return then converts it to the base class.
VehiclePhysicsObject* VehicleSimWorld::GetCarVehicle(int32_t car) const
{
    if (car < 0 || car >= kRaceCars || entries == nullptr)
        return nullptr;
    const int32_t entry = raceCarSlots[car];
    if (entry < 0 || entry >= kEntryCount || entries[entry].inUse == 0)
        return nullptr;
    return static_cast<RaceCarPhysicsObject*>(entries[entry].object);
}

// Does nothing for an entry that is not registered, so removal paths can call it without checking.
// If the scene inbox is absent no release is posted, but the entry's own state is still cleared.
void VehicleSimWorld::UnregisterFromScene(int32_t entry)
{
    if (entry < 0 || entry >= kEntryCount || sceneRegistered[entry] == 0)
        return;
    if (VX::Scene::SceneCommandBuffer* scene = FindSceneInbox())
        scene->slotReleases.Append(uint32_t(entry));
    sceneRegistered[entry] = 0;
    if (module != nullptr)
        module->collisionWorld.ReleaseSceneHandle(sceneHandles[entry]);
    sceneHandles[entry] = 0;
}

// The short removal, used when a new car's set-up fails. It does not stop voices, release driving
// data or tell the extrapolator; DestroyRaceCars does that for cars that have been driving.
void VehicleSimWorld::RemoveRaceCarVehicle(int32_t car)
{
    if (car < 0 || car >= kRaceCars)
        return;
    const int32_t entry = raceCarSlots[car];
    raceCarSlots[car] = -1;
    if (entry < 0 || entry >= kEntryCount)
        return;
    entryIds[entry] = -1;
    modelIds[entry] = -1;
    void* object = entries != nullptr ? entries[entry].object : nullptr;
    // A void pointer must be cast back to the type that was stored before it is converted to a
    // base, or the base address could come out wrong.
    if (module != nullptr)
        module->RemoveVehicle(static_cast<PhysicsObject*>(static_cast<RaceCarPhysicsObject*>(object)));
    UnregisterFromScene(entry);
    ReleaseBlock(object);
}

// Removes the vehicle of each car that is inactive, not fully ready, or asked to be re-created.
// The slot is left at -1, which is what CreateRaceCars looks for, so a re-created car gets a new
// vehicle there.
void VehicleSimWorld::DestroyRaceCars(NetworkExtrapolator& extrapolator, VehicleDamageManager& damage)
{
    RaceCarModule* raceCars = FindRaceCars();
    VX::Scene::SceneCommandBuffer* scene = FindSceneInbox();
    VehicleWorldInbox* inbox = FindOwnInbox();
    // Held over the whole loop because UnregisterFromScene appends to the scene inbox for each car
    // that goes.
    FlagBitsMark scenePosting(scene != nullptr ? &scene->flags : nullptr, ModuleCommandBuffer::kPosting);
    for (int32_t car = 0; car < kRaceCars; ++car)
    {
        uint8_t recreate = 0;
        {
            FlagBitsMark reading(inbox != nullptr ? &inbox->flags : nullptr, ModuleCommandBuffer::kDraining);
            recreate = inbox != nullptr ? inbox->raceCarRequests[car].recreate : 0;
        }
        // Without the race car module no car can be kept, so all their vehicles go.
        const bool keep = raceCars != nullptr && raceCars->IsCarActive(car) &&
                          raceCars->IsCarFullyReady(car) && recreate == 0;
        if (keep)
            continue;
        const int32_t entry = raceCarSlots[car];
        if (entry < 0 || entry >= kEntryCount || entries == nullptr)
            continue;
        auto* vehicle = static_cast<RaceCarPhysicsObject*>(entries[entry].object);
        // 1: the vehicle's own voices, or the engine channels it drives.
        if (vehicle->soundSetUp != 0)
            vehicle->ReleaseSound(0.0f, false);
        // The flag is cleared before the channel is given back, and ReleaseEngineChannelOf drops
        // the channel's pointer to the vehicle, so no channel refers to the block once it is
        // reused.
        if (vehicle->drivesEngineSound != 0)
        {
            vehicle->drivesEngineSound = 0;
            ReleaseEngineChannelOf(vehicle);
        }
        // 2: out of the slot, the ids and the physics world.
        raceCarSlots[car] = -1;
        entryIds[entry] = -1;
        modelIds[entry] = -1;
        if (module != nullptr)
            module->RemoveVehicle(vehicle);
        // 3: out of the scene.
        UnregisterFromScene(entry);
        // 4: the driving data while the block is still the vehicle's.
        vehicle->ReleaseDrivingData();
        vehicle->ClearWheels();
        // Undoes the RegisterCar call in CreateRaceCars; the impacts are dropped so they do not
        // carry over to the car's next vehicle.
        extrapolator.UnregisterCar(car);
        damage.ClearImpactsOf(car);
        // The block goes last, so nothing above touches a freed record.
        ReleaseBlock(vehicle);
    }
}

// Builds a vehicle for each active, fully ready car whose slot is empty. A car that is skipped or
// refused keeps its slot at -1, so it is tried again on the next call.
void VehicleSimWorld::CreateRaceCars(NetworkExtrapolator& extrapolator, VehicleDamageManager& damage)
{
    RaceCarModule* raceCars = FindRaceCars();
    if (raceCars == nullptr)
        return;
    const int32_t localCar = LocalPlayerRaceCar();
    for (int32_t car = 0; car < kRaceCars; ++car)
    {
        if (!raceCars->IsCarActive(car) || !raceCars->IsCarFullyReady(car) || raceCarSlots[car] != -1)
            continue;
        const RaceCarRecord* record = raceCars->GetCarRecord(car);
        if (record == nullptr || !record->HasModel())
            continue;
        const RaceCarVehicleData& data = record->vehicleData;
        const KoMathVPU::Vector4 zero = {0.0f, 0.0f, 0.0f, 0.0f};
        // The linear velocity comes from the car's record, but the spin starts at zero.
        RaceCarPhysicsObject* vehicle = CreateRaceCarVehicle(
            car, data.dataWords, data.physicsDefinition, data.definitionIndex, record->worldMatrix,
            record->velocity, zero, localCar == car, raceCars->CarIndexToEntityId(car), record->modelNumber,
            SoundDataRefFromHandle(record->soundData));
        if (vehicle == nullptr)
            continue;
        // The full model's own set-up from the car's record. A fresh vehicle has no protection
        // of the vehicle world's yet, so the hard stop is blocked only by a later command.
        RaceCarDamageCopy damageCopy;
        damageCopy.damageLevel = record->damageLevel;
        damageCopy.damageScalars[0] = record->damageScalars[0];
        damageCopy.damageScalars[1] = record->damageScalars[1];
        if (module != nullptr)
            vehicle->CreateAntiRollJoints(module->islandManager);
        vehicle->SetUpModel(record->HasSiren() ? 1 : 0, KoMathVPU::Vector4{}, record->hardStopAllowed, 0,
                            record->driveState, module != nullptr ? module->carBytes : nullptr, damageCopy);
        // SetUpModel is not given the velocity, so a rolling start passes it on here once the
        // model is set up.
        if (record->startMode == RaceCarRecord::kRollingStart)
            vehicle->StartRolling(record->velocity);
        vehicle->damageSwitch = damage.damageSwitch;
        extrapolator.RegisterCar(car, *vehicle);
    }
}

// Returns null for a bad car index, a full pool or a failed set-up. After a failed set-up, the
// block, tables, physics world and reserved voices are all put back first.
RaceCarPhysicsObject* VehicleSimWorld::CreateRaceCarVehicle(int32_t car, const uint32_t dataWords[2],
                                                            const void* definition, uint32_t definitionIndex,
                                                            const KoMathVPU::Matrix44& transform,
                                                            const KoMathVPU::Vector4& velocity,
                                                            const KoMathVPU::Vector4& angularVelocity,
                                                            bool localPlayer, uint32_t entityId,
                                                            uint16_t modelNumber, const SoundDataRef& sound)
{
    if (car < 0 || car >= kRaceCars)
        return nullptr;
    // 1: a block and a new vehicle in it.
    RaceCarPhysicsObject* vehicle = RaceCarPhysicsObject::Create(poolHandles[kKindRaceCar]);
    if (vehicle == nullptr)
        return nullptr;
    const int32_t entry = vehicle->entryIndex;
    // 2-3: into the physics world and the tables.
    if (module != nullptr)
        module->AddVehicle(vehicle, entry, definition, 1);
    // Filled in before Initialise because RemoveRaceCarVehicle finds the entry through this slot
    // when the set-up fails.
    raceCarSlots[car] = entry;
    // Keeps the low 16 bits, the width FindEntryById searches by: 0x12345 is stored as 0x2345. The
    // result is not negative, so it cannot be mistaken for the empty value -1.
    entryIds[entry] = int32_t(entityId & 0xFFFFu);
    modelIds[entry] = int32_t(modelNumber);
    // 4: the set-up record from the car's data words.
    VehicleSetUpRecord setUp;
    setUp.dataWords[0] = dataWords != nullptr ? dataWords[0] : 0;
    setUp.dataWords[1] = dataWords != nullptr ? dataWords[1] : 0;
    // 5: the local player's car takes four loop voices of its own.
    SoundVoice* reserved[VehiclePhysicsObject::kOwnVoices] = {};
    if (localPlayer && sounds.pools[1] != nullptr)
        for (SoundVoice*& voice : reserved)
            voice = sounds.pools[1]->ReserveVoice();
    // 6-7. A car whose named data cannot be built is given up whole: no half-wired vehicle drives.
    if (!vehicle->Initialise(definition, definitionIndex, setUp, reserved, transform, velocity,
                             angularVelocity, car, localPlayer, module, module))
    {
        // The voices were reserved here, not by the vehicle, so dropping the vehicle would leave
        // them reserved. Entries are null for cars that are not the local player's, or where no
        // voice was had.
        for (SoundVoice* voice : reserved)
            if (voice != nullptr)
                SoundVoice::StopAndRelease(voice);
        RemoveRaceCarVehicle(car);
        ++refusedVehicles;
        return nullptr;
    }
    vehicle->ResetTyreRecords();
    // The car's engine bank, before any voice is bound to its samples.
    vehicle->BindSoundData(sound);
    const VehicleSoundBank* bank = ResolveVehicleSoundBank(sound);
    vehicle->soundBank = bank != nullptr ? &bank->cues : nullptr;
    vehicle->soundObject = &GetRaceCarSoundDriver();
    // Other cars leave here with a sound bank and driver but no voice set of their own.
    if (localPlayer && sounds.playerEngineSound != nullptr)
    {
        const PlayerEngineSound& player = *sounds.playerEngineSound;
        VehicleVoiceSet set;
        // One-shots and the ignition on the player vehicle physics pool; the limiter and the
        // surface voices on the loops pool.
        set.engineVoicePool = sounds.pools[0];
        set.secondVoicePool = sounds.pools[1];
        // The road sound's skid loops and its other voices.
        set.roadLoopPool = sounds.pools[5];
        set.roadVoicePool = sounds.pools[4];
        set.voices = player.voices;
        set.soundTuning = player.soundTuning;
        set.delaySettings = player.delaySettings;
        // The same pool the four loop voices were reserved from above.
        vehicle->ownVoicePool = sounds.pools[1];
        vehicle->SetUpSound(set);
    }
    return vehicle;
}

// Builds one traffic vehicle from a command, or returns null. Every refusal after the block is
// taken gives it back and counts in refusedVehicles.
TrafficPhysicsObject*
VehicleSimWorld::CreateSimpleVehicle(const VehicleWorldCommands::VehicleCreateCommand& command)
{
    TrafficPhysicsObject* vehicle = TrafficPhysicsObject::Create(poolHandles[kKindTraffic]);
    if (vehicle == nullptr)
        return nullptr;
    const int32_t entry = vehicle->entryIndex;
    // Traffic names its vehicle's data by a resource handle {entry, offset}, while the set-up
    // reads a vehicle data record at {data, offset}: the handle is resolved, and a block that
    // cannot hold the record and the physics model it names builds no vehicle.
    DovResource::THandle handle;
    static_assert(sizeof handle == sizeof command.dataWords);
    std::memcpy(&handle, command.dataWords, sizeof handle);
    const uint8_t* data = handle.GetData();
    const uint32_t bytes = handle.GetBytes();
    VehicleSetUpRecord setUp;
    // No data is not a refusal: the checks are skipped, the set-up words keep their defaults, and
    // Initialise still decides whether the vehicle can be built.
    if (data != nullptr)
    {
        VehicleDataRecord record;
        // The record is read at the handle's offset, so the bytes there must cover it and the
        // offset must suit its alignment.
        if (bytes < sizeof record || handle.offset % alignof(VehicleDataRecord) != 0)
        {
            ReleaseBlock(vehicle);
            ++refusedVehicles;
            return nullptr;
        }
        std::memcpy(&record, data, sizeof record);
        // The byte count starts at the handle's offset, while modelOffset counts from the start of
        // the block, so the offset is added back. With offset 256 and 1024 bytes, the physics
        // model must end by 1280. The sums are 64-bit so a large modelOffset cannot wrap past the
        // check.
        const uint64_t blockBytes = uint64_t(handle.offset) + bytes;
        if (uint64_t(record.modelOffset) + sizeof(PhysicsModelRecord) > blockBytes)
        {
            ReleaseBlock(vehicle);
            ++refusedVehicles;
            return nullptr;
        }
        // data already points at the offset, so it is taken off again to give the start of the
        // block; the set-up adds the offset itself.
        setUp.dataWords[0] = uint32_t(uintptr_t(data - handle.offset));
        setUp.dataWords[1] = handle.offset;
    }
    if (module != nullptr)
        module->AddVehicle(vehicle, entry, command.definition, 1);
    // The command is const, so its transform is copied before it is made orthonormal. The physics
    // then starts from a pure rotation, without scale or skew.
    KoMathVPU::Matrix44 pose = command.transform;
    ko::math::vpu::Matrix33Orthonormalise(pose, pose);
    // The traffic set-up passes no race car and no player flag to the data set-up.
    if (!vehicle->Initialise(command.definition, command.definitionIndex, setUp, nullptr, pose,
                             command.linearVelocity, command.angularVelocity, int32_t(command.words[0]),
                             command.words[1] != 0, module, module))
    {
        // AddVehicle has already run, so the physics world must let go before the block is freed.
        // The id tables are written further down, so there is nothing to clear in them.
        if (module != nullptr)
            module->RemoveVehicle(vehicle);
        ReleaseBlock(vehicle);
        ++refusedVehicles;
        return nullptr;
    }
    // A car built from data drives as a re-created one does; one without data has nothing to drive.
    if (data != nullptr)
        vehicle->ReadyToDrive();
    vehicle->trafficFlag = command.lastFlag;
    if (entry >= 0 && entry < kEntryCount)
    {
        entryIds[entry] = int32_t(uint32_t(command.key) & 0xFFFFu);
        modelIds[entry] = int32_t(command.modelNumber);
    }
    return vehicle;
}

// Removes any pooled object by its address. raceCarSlots is not touched, so a race car should go
// through DestroyRaceCars or RemoveRaceCarVehicle, which empty its slot.
void VehicleSimWorld::RemoveObject(PhysicsObject* object)
{
    if (object == nullptr || entries == nullptr)
        return;
    int32_t entry = -1;
    for (int32_t i = 0; i < kEntryCount && entry < 0; ++i)
        if (entries[i].inUse != 0 && entries[i].object == static_cast<void*>(object))
            entry = i;
    // Covers an object that has already been removed as well as one that is not from these pools.
    if (entry < 0)
        return;
    if (object->IsA(&VehiclePhysicsObject::kTypeToken))
    {
        auto* vehicle = static_cast<VehiclePhysicsObject*>(object);
        // The object's sound is stopped before its channels are freed, so a channel is not claimed
        // by another vehicle while this one still plays on it.
        if (vehicle->drivesEngineSound != 0)
        {
            vehicle->ReleaseSound(0.0f, false);
            ReleaseEngineChannelOf(vehicle);
        }
    }
    // A helicopter that goes takes its rotor dust with it.
    if (object->IsA(&HelicopterPhysicsObject::kTypeToken))
        static_cast<HelicopterPhysicsObject*>(object)->StopEffect();
    entryIds[entry] = -1;
    modelIds[entry] = -1;
    entryEffects[entry] = VehicleEntryEffect{};
    // Everything that still needs the object or its entry runs first; the block is given back
    // last.
    if (module != nullptr)
        module->RemoveVehicle(object);
    UnregisterFromScene(entry);
    ReleaseBlock(object);
}

// Brings the scene's slots in line with the entries: an optional mass removal, then for each live
// object an acquisition when it is new and a move with its current bounding sphere.
void VehicleSimWorld::PublishToScene()
{
    VX::Scene::SceneCommandBuffer* scene = FindSceneInbox();
    if (scene == nullptr || entries == nullptr)
        return;
    FlagBitsMark posting(&scene->flags, ModuleCommandBuffer::kPosting);
    // Gives null for free entries and for objects that are not vehicles, such as props, so the
    // mass removal below leaves those registered.
    const auto vehicleOf = [this](int32_t entry) -> VehiclePhysicsObject*
    {
        auto* object =
            entries[entry].inUse != 0 ? static_cast<PhysicsObject*>(entries[entry].object) : nullptr;
        return object != nullptr && object->IsA(&VehiclePhysicsObject::kTypeToken)
                   ? static_cast<VehiclePhysicsObject*>(object)
                   : nullptr;
    };
    // 1. Everything leaves at once; it comes back in the next update.
    uint64_t leftNow = 0;
    if (removeAll != 0)
    {
        // Each vehicle that leaves gets its bit in leftNow. The shift is done in 64 bits because
        // entries go up to 45, which a 32-bit mask could not hold.
        for (int32_t entry = 0; entry < kEntryCount; ++entry)
            if (sceneRegistered[entry] != 0)
                if (VehiclePhysicsObject* v = vehicleOf(entry))
                {
                    scene->slotReleases.Append(uint32_t(entry));
                    v->meshShape = nullptr;
                    sceneRegistered[entry] = 0;
                    // Cleared without a release the handle's mesh would never return to the pool.
                    if (module != nullptr)
                        module->collisionWorld.ReleaseSceneHandle(sceneHandles[entry]);
                    sceneHandles[entry] = 0;
                    leftNow |= uint64_t(1) << entry;
                }
        // The request works once, so the next call registers the vehicles again.
        removeAll = 0;
    }
    // 2-3.
    for (int32_t entry = 0; entry < kEntryCount; ++entry)
    {
        auto* object =
            entries[entry].inUse != 0 ? static_cast<PhysicsObject*>(entries[entry].object) : nullptr;
        if (object == nullptr)
        {
            // UnregisterFromScene skips entries that are not registered, so a scene handle left on
            // such a free entry is returned here.
            if (sceneRegistered[entry] == 0 && sceneHandles[entry] != 0)
            {
                if (module != nullptr)
                    module->collisionWorld.ReleaseSceneHandle(sceneHandles[entry]);
                sceneHandles[entry] = 0;
            }
            continue;
        }
        // Helicopters get no scene slot here. Entries that left above are skipped so that one
        // update does not release and acquire the same slot.
        if (object->IsA(&HelicopterPhysicsObject::kTypeToken) || ((leftNow >> entry) & 1u) != 0)
            continue;
        const KoMathVPU::Vector4 bounds = object->boundingSphere;
        if (sceneRegistered[entry] == 0)
        {
            // If the append fails the entry stays unregistered and posts no move, and the next
            // call tries again.
            if (!scene->slotAcquisitions.Append(VX::Scene::SlotAcquisition{uint32_t(entry), bounds.w, 1}))
                continue;
            sceneRegistered[entry] = 1;
        }
        // Tested apart from the registration, so an entry that got no handle asks again on each
        // call while its handle is 0.
        if (sceneHandles[entry] == 0 && module != nullptr)
            sceneHandles[entry] = module->collisionWorld.AllocateSceneHandle(entry);
        VX::Scene::SlotMove move{};
        move.slot = uint32_t(entry);
        move.sphere = bounds;
        scene->slotMoves.Append(move);
    }
}

// Prepares one physics step: copies each car's controls and state into its vehicle, removes props
// that have fallen too low, then hands the traffic commands to trafficSlots.
void VehicleSimWorld::PreSolve()
{
    RaceCarModule* raceCars = FindRaceCars();
    for (int32_t car = 0; car < kRaceCars; ++car)
        if (VehiclePhysicsObject* vehicle = GetCarVehicle(car))
            if (raceCars != nullptr)
                if (const RaceCarRecord* record = raceCars->GetCarRecord(car))
                {
                    const CarControls& c = record->controls;
                    // One analogue control is turned into an on/off input: a value of 0.1 still
                    // counts as off, 0.2 as on.
                    vehicle->SetDriverInputs(c.Float(1), c.Float(2), c.Float(4), c.Float(6), c.Byte(49),
                                             c.Float(3) > 0.1f ? 1 : 0, c.Byte(48), c.Byte(45));
                    if (vehicle->IsA(&RaceCarPhysicsObject::kTypeToken))
                    {
                        auto* raceCar = static_cast<RaceCarPhysicsObject*>(vehicle);
                        RaceCarFrameInputs& in = raceCar->frameInputs;
                        in.damageLevel = record->damageLevel.x;
                        in.vulnerableToWrecking = record->vulnerableToWrecking;
                        in.engineState = record->engineState;
                        in.remoteOwner = Vehicle::IsDrivenByPlayer(*raceCar, kRemoteCompetitor) ? 1 : 0;
                        in.burstTyreBits = record->GetPartBits();
                        in.insideSpecialZone = record->insideSpecialZone;
                        in.ownerValue = record->ownerValue;
                        in.environmentFlagActive = Vehicle::IsEnvironmentFlagActive() ? 1 : 0;
                        // The world contacts the analyser found in the last update.
                        const CollisionAnalyzer* analyzer =
                            module != nullptr ? &module->collisionAnalyzer : nullptr;
                        // One bit per car: a mask of 5 means cars 0 and 2 touched the world. The
                        // contact array is tested first because the normal is read from it next.
                        in.touchedWorld = analyzer != nullptr && analyzer->carWorldContacts != nullptr &&
                                                  ((analyzer->carWorldMask >> car) & 1u) != 0
                                              ? 1
                                              : 0;
                        // touchedWorld can be 1 only when the analyser and its contacts exist, so
                        // it also guards the pointer here. Without a contact the normal is zeroed,
                        // so last update's value does not linger.
                        in.worldContact = in.touchedWorld != 0 ? analyzer->carWorldContacts[car].normal
                                                               : KoMathVPU::Vector4{};
                        // The force of the car's last-hit entry (its value at byte 8), which the
                        // hard-hit steering gate reads.
                        in.worldEntryValue =
                            module != nullptr ? module->damageManager.lastHits[car].amount : 0.0f;
                    }
                }
    if (entries != nullptr)
    {
        VX::Scene::SceneCommandBuffer* scene = FindSceneInbox();
        FlagBitsMark scenePosting(scene != nullptr ? &scene->flags : nullptr, ModuleCommandBuffer::kPosting);
        const VehiclePoolDescriptor& generic = pools[kKindGeneric];
        for (uint32_t b = 0; b < generic.blockCount; ++b)
        {
            const int32_t entry = generic.firstEntry + int32_t(b);
            if (entries[entry].inUse == 0)
                continue;
            auto* prop = static_cast<GenericPhysicsObject*>(entries[entry].object);
            // A prop exactly at the limit stays. Freeing one only clears its inUse flag, so
            // removing props inside the loop does not upset the walk.
            if (prop->GetPosition().y >= kFallenPropHeight)
                continue;
            if (module != nullptr)
                module->RemoveVehicle(prop);
            entryIds[entry] = -1;
            modelIds[entry] = -1;
            // Must come before ReleaseBlock, while the entry still belongs to this prop; the
            // scene's posting bit is already held for the release it appends.
            UnregisterFromScene(entry);
            ReleaseBlock(prop);
        }
    }
    // The traffic commands are read under the inbox's drain bit and the scene's posting bit; the
    // list itself is cleared at the end of the update.
    VehicleWorldInbox* inbox = FindOwnInbox();
    if (inbox != nullptr)
    {
        VX::Scene::SceneCommandBuffer* scene = FindSceneInbox();
        FlagBitsMark scenePosting(scene != nullptr ? &scene->flags : nullptr, ModuleCommandBuffer::kPosting);
        FlagBitsMark reading(&inbox->flags, ModuleCommandBuffer::kDraining);
        ModuleHandle* system = SimWorldDirectory().GetHandle(HandleSlot::System);
        // Without a system module or its clock, the traffic commands are handled with time 0.
        const GameClock* clock = system != nullptr && system->module != nullptr
                                     ? system->Module<SystemModule>()->GetSimClock()
                                     : nullptr;
        KoMathVPU::Vector4 cars[kRaceCars];
        int32_t carCount = 0;
        // Packs the positions without gaps: with cars 0 and 2 active they land in cars[0] and
        // cars[1]. The count moves on only after a position is read, so a failed read has its
        // place reused.
        for (int32_t car = 0; car < kRaceCars && raceCars != nullptr; ++car)
            if (raceCars->IsCarActive(car) && raceCars->GetCarPosition(cars[carCount], car))
                ++carCount;
        trafficSlots.HandleTrafficCommands(*inbox, clock != nullptr ? clock->timeUs : 0, cars, carCount);
    }
}
