#include "vehicle/physics_object_classes.h"

#include <cstring>
#include <limits>
#include <new>

#include "audio/voice_pool.h"
#include "physics/rigid_body.h"
#include "vehicle/vehicle_sim_world.h"

PhysicsTypeToken GenericPhysicsObject::kTypeToken = "GenericPhysicsObject";
PhysicsTypeToken HelicopterPhysicsObject::kTypeToken = "HelicopterPhysicsObject";
PhysicsTypeToken SpikeStripPhysicsObject::kTypeToken = "SpikeStripPhysicsObject";
PhysicsTypeToken VehiclePhysicsObject::kTypeToken = "VehiclePhysicsObject";
PhysicsTypeToken RaceCarPhysicsObject::kTypeToken = "RaceCarPhysicsObject";
PhysicsTypeToken TrafficPhysicsObject::kTypeToken = "TrafficPhysicsObject";

namespace
{
// A block of the pool's kind with the class built in it and its entry stored; null and nothing
// touched when the pool is full.
template <class T> T* BuildInPool(const VehiclePoolHandle& pool)
{
    if (pool.owner == nullptr)
        return nullptr;
    void* block = nullptr;
    int32_t entry = -1;
    if (!pool.owner->AcquireBlock(pool, &block, &entry))
        return nullptr;
    T* object = new (block) T();
    object->entryIndex = entry;
    return object;
}

const uint32_t g_raceCarAudioObject = 0;
const uint32_t g_trafficAudioObject = 0;
} // namespace

const void* GetVehicleAudioObject(bool raceCar)
{
    return raceCar ? static_cast<const void*>(&g_raceCarAudioObject)
                   : static_cast<const void*>(&g_trafficAudioObject);
}

// ---- generic props, helicopters ---------------------------------------------------------------

void GenericPhysicsObject::Update(const KoMathVPU::Vector4& dt, uint32_t stepArgument, void* world)
{
    (void)stepArgument;
    (void)world;
    RigidBody* main = GetMainBody();
    if (main == nullptr || main->IsInactive())
        return;
    main->DampAngularVelocityUniform(KoMathVPU::Vector4Splat(kAngularDamping), dt);
    main->DampLinearVelocity(KoMathVPU::Vector4Splat(kLinearDamping), dt);
}

GenericPhysicsObject* GenericPhysicsObject::Create(const VehiclePoolHandle& pool)
{
    GenericPhysicsObject* object = BuildInPool<GenericPhysicsObject>(pool);
    if (object != nullptr)
        object->InitBase();
    return object;
}

int32_t GenericPhysicsObject::FindVictim(const VehiclePoolHandle& pool)
{
    if (pool.owner == nullptr || !pool.owner->HasPools())
        return -1;
    const VehicleSimWorld& world = *pool.owner;
    const VehiclePoolDescriptor& d = world.pools[pool.kind];
    int64_t best = std::numeric_limits<int64_t>::max();
    int32_t victim = -1;
    for (uint32_t i = 0; i < d.blockCount; ++i)
    {
        const VehicleEntry& e = world.entries[d.firstEntry + int32_t(i)];
        if (e.inUse == 0)
            continue;
        const int64_t key = static_cast<const GenericPhysicsObject*>(e.object)->key;
        if (key < best)
        {
            best = key;
            victim = int32_t(i);
        }
    }
    return victim;
}

HelicopterPhysicsObject* HelicopterPhysicsObject::Create(const VehiclePoolHandle& pool)
{
    HelicopterPhysicsObject* object = BuildInPool<HelicopterPhysicsObject>(pool);
    if (object != nullptr)
        object->InitBase();
    return object;
}

// ---- vehicles ---------------------------------------------------------------------------------

int32_t VehiclePhysicsObject::GetBodyForPart(int32_t part) const
{
    const PhysicsModelRecord* record = model.Get();
    if (record == nullptr)
        return 0;
    for (int32_t wheel = 0; wheel < 4; ++wheel)
        if (record->wheelPartIds[wheel] == part)
            return wheel + 1;
    return 0;
}

int32_t VehiclePhysicsObject::GetElementIndex(int32_t part, int32_t n) const
{
    const int32_t body = GetBodyForPart(part);
    return body >= 1 && body <= 4 ? body - 1 : n + 4;
}

bool VehiclePhysicsObject::SetUpSound(const uint32_t voiceSet[2], const void* soundData,
                                      const void* soundTuning, VoicePool* const pools[7],
                                      SoundVoice* const reserved[kOwnVoices])
{
    (void)voiceSet;
    (void)soundData;
    (void)soundTuning;
    // The loops pool is the second of the player's pools; the reserved voices came from it.
    ownVoicePool = pools != nullptr ? pools[1] : nullptr;
    for (uint32_t i = 0; i < kOwnVoices; ++i)
        ownVoices[i] = reserved != nullptr ? reserved[i] : nullptr;
    soundSetUp = 1;
    return true;
}

bool VehiclePhysicsObject::ReleaseSound()
{
    for (SoundVoice*& voice : ownVoices)
    {
        if (voice != nullptr && ownVoicePool != nullptr)
            ownVoicePool->ReleaseVoice(voice);
        voice = nullptr;
    }
    soundSetUp = 0;
    return true;
}

void VehiclePhysicsObject::ResetComponents(uint32_t argument)
{
    (void)argument;
    if (handling.IsBuilt())
        ++componentResets;
}

void VehiclePhysicsObject::ResetAfterConstruction()
{
    raceCarIndex = -1;
    isPlayerVehicle = 0;
    soundSetUp = 0;
    drivesEngineSound = 0;
    drivingDataReleased = 0;
    wheelsCleared = 0;
    rolling = 0;
    for (SoundVoice*& voice : ownVoices)
        voice = nullptr;
    ownVoicePool = nullptr;
}

void VehiclePhysicsObject::InitDrivingState()
{
    componentResets = 0;
    handling.Reset();
}

void VehiclePhysicsObject::Init(const void* definitionAddress, uint32_t index,
                                const VehicleSetUpRecord& setUp, SoundVoice* const reserved[kOwnVoices],
                                const KoMathVPU::Matrix44& pose, const KoMathVPU::Vector4& velocity,
                                const KoMathVPU::Vector4& spin, int32_t car, bool localPlayer, void* owner)
{
    definition = definitionAddress;
    definitionIndex = index;
    setUpRecord = setUp;
    for (uint32_t i = 0; i < kOwnVoices; ++i)
        ownVoices[i] = reserved != nullptr ? reserved[i] : nullptr;
    transform = pose;
    linearVelocity = velocity;
    angularVelocity = spin;
    raceCarIndex = car;
    isPlayerVehicle = localPlayer ? 1 : 0;
    module = owner;
}

void VehiclePhysicsObject::StartRolling(const KoMathVPU::Vector4& velocity)
{
    linearVelocity = velocity;
    angularVelocity = KoMathVPU::Vector4{0.0f, 0.0f, 0.0f, 0.0f};
    rolling = 1;
}

// ---- race cars and traffic --------------------------------------------------------------------

RaceCarPhysicsObject::RaceCarPhysicsObject()
{
    for (TyreState& tyre : tyres)
        for (uint32_t word : kTyreZeroWords)
        {
            tyre.words[word] = 0;
            tyre.words[word + 1] = 0;
        }
}

void RaceCarPhysicsObject::ResetComponents(uint32_t argument)
{
    VehiclePhysicsObject::ResetComponents(argument);
    if (!handling.IsBuilt())
        return;
    control.Reset();
    companion.Reset();
}

const void* RaceCarPhysicsObject::GetCameraOrAudioObject() const
{
    return isPlayerVehicle != 0 ? playerCameraObject : GetVehicleAudioObject(true);
}

RaceCarPhysicsObject* RaceCarPhysicsObject::Create(const VehiclePoolHandle& pool)
{
    RaceCarPhysicsObject* object = BuildInPool<RaceCarPhysicsObject>(pool);
    if (object == nullptr)
        return nullptr;
    object->InitBase();
    object->ResetAfterConstruction();
    object->InitDrivingState();
    object->stepParameters.x = 0.05f;
    return object;
}

void TrafficPhysicsObject::ResetComponents(uint32_t argument)
{
    VehiclePhysicsObject::ResetComponents(argument);
    if (handling.IsBuilt())
        control.Reset();
}

const void* TrafficPhysicsObject::GetCameraOrAudioObject() const
{
    return GetVehicleAudioObject(false);
}

TrafficPhysicsObject* TrafficPhysicsObject::Create(const VehiclePoolHandle& pool)
{
    TrafficPhysicsObject* object = BuildInPool<TrafficPhysicsObject>(pool);
    if (object == nullptr)
        return nullptr;
    object->InitBase();
    object->ResetAfterConstruction();
    object->InitDrivingState();
    return object;
}
