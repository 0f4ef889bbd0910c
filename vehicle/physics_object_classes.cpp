#include "vehicle/physics_object_classes.h"

#include "audio/voice_pool.h"

PhysicsTypeToken GenericPhysicsObject::kTypeToken = "GenericPhysicsObject";
PhysicsTypeToken HelicopterPhysicsObject::kTypeToken = "HelicopterPhysicsObject";
PhysicsTypeToken SpikeStripPhysicsObject::kTypeToken = "SpikeStripPhysicsObject";
PhysicsTypeToken VehiclePhysicsObject::kTypeToken = "VehiclePhysicsObject";
PhysicsTypeToken RaceCarPhysicsObject::kTypeToken = "RaceCarPhysicsObject";
PhysicsTypeToken TrafficPhysicsObject::kTypeToken = "TrafficPhysicsObject";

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

void VehiclePhysicsObject::Init(const void* definitionAddress, uint32_t index, const VehicleSetUpRecord& setUp,
                                SoundVoice* const reserved[kOwnVoices], const KoMathVPU::Matrix44& pose,
                                const KoMathVPU::Vector4& velocity, const KoMathVPU::Vector4& spin, int32_t car,
                                bool localPlayer, void* owner)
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

bool VehiclePhysicsObject::SetUpSound(const uint32_t voiceSet[2], const void* soundData, const void* soundTuning,
                                      VoicePool* const pools[7], SoundVoice* const reserved[kOwnVoices])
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

void VehiclePhysicsObject::StartRolling(const KoMathVPU::Vector4& velocity)
{
    linearVelocity = velocity;
    angularVelocity = KoMathVPU::Vector4{0.0f, 0.0f, 0.0f, 0.0f};
    rolling = 1;
}
