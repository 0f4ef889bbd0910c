#pragma once
#include <cstddef>
#include <cstdint>

#include "core/math/vector.h"
#include "vehicle/vehicle_engine_sound.h"

class LinearArena;
class PhysicsJobSet;
class VehiclePhysicsObject;
class VehicleSimWorld;
struct CollisionWorld;
struct IslandManager;

// Least versions of the vehicle world's members whose own code belongs to the race-car driving
// code (the network extrapolation).
// Each keeps the operations and the state the module's lifecycle and update call, so the
// module's order of work holds while their insides land with their own issues.

// Steps the remote race cars ahead in a physics world of its own while the game is online.
class NetworkExtrapolator
{
public:
    void Construct()
    {
        pendingCount = 0;
        raceCarBits = 0;
        steps = 0;
    }
    bool Prepare()
    {
        pendingCount = 0;
        return true;
    }
    bool Shutdown() { return true; }
    void Release() {}
    void ClearPending() { pendingCount = 0; }
    void Step(void* physicsWorld, CollisionWorld* collisionWorld, IslandManager* islandManager,
              PhysicsJobSet* jobSet, void* scratch, uint32_t scratchBytes, void* vehicleTable, int32_t level)
    {
        (void)physicsWorld;
        (void)collisionWorld;
        (void)islandManager;
        (void)jobSet;
        (void)scratch;
        (void)scratchBytes;
        (void)vehicleTable;
        lastLevel = level;
        ++steps;
    }
    void AddCar(int32_t car, VehiclePhysicsObject* vehicle)
    {
        (void)vehicle;
        if (car >= 0 && car < 8)
            raceCarBits = uint8_t(raceCarBits | (1u << car));
    }
    void RemoveCar(int32_t car)
    {
        if (car >= 0 && car < 8)
            raceCarBits = uint8_t(raceCarBits & ~(1u << car));
    }
    bool HoldsCar(int32_t car) const { return car >= 0 && car < 8 && (raceCarBits >> car) & 1u; }
    // A race car's state as the network brought it, at most kStateBytes.
    static constexpr uint32_t kStateBytes = 192;
    void ReceiveState(int32_t car, const void* state, uint32_t bytes)
    {
        (void)state;
        (void)bytes;
        lastStateCar = car;
        ++statesReceived;
    }

    uint32_t statesReceived = 0;
    int32_t lastStateCar = -1;
    uint32_t pendingCount = 0;
    uint8_t raceCarBits = 0;
    uint32_t steps = 0;
    int32_t lastLevel = -1;
};

// A competitor's engine sound channel, keyed to the vehicle that drives it: its engine, distortion,
// equaliser and submix voices and its vehicle physics voices. 80 bytes with 32-bit pointers; the
// fields keep that order.
struct CompetitorEngineChannel
{
    const void* vehicle = nullptr;
    SoundVoice* engineVoices[2] = {};
    uint32_t engineVoiceCount = 0;
    SoundVoice* distortionVoices[2] = {};
    uint32_t distortionVoiceCount = 0;
    SoundVoice* eqVoices[2] = {};
    uint32_t eqVoiceCount = 0;
    SoundVoice* submixVoice = nullptr;
    // Room for six, so the active flag falls at byte 76 with 32-bit pointers.
    SoundVoice* physicsVoices[6] = {};
    uint32_t physicsVoiceCount = 0;
    SoundVoice* physicsVoice = nullptr;
    uint8_t active = 0;

    void Reset() { *this = CompetitorEngineChannel{}; }
};

// The player's engine sound voices (five engine voices, two distortion, two equaliser, three
// delay-line voices and the submix), then the loops voice; the audio module's engine settings go
// with them to the player car's sound set-up.
struct PlayerEngineSound
{
    EngineVoiceLists voices;
    SoundVoice* loopsVoice = nullptr;
    const SoundTuning* soundTuning = nullptr;
    const AudioDelaySettings* delaySettings = nullptr;

    // The counts and the submix and loops voices cleared.
    void Reset()
    {
        voices.layerVoiceCount = voices.distortionVoiceCount = voices.eqVoiceCount =
            voices.delayLineVoiceCount = 0;
        voices.submixVoice = loopsVoice = nullptr;
    }
};
