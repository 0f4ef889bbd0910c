#pragma once
#include <cstddef>
#include <cstdint>

#include "core/math/vector.h"
#include "physics/physics_object.h"

struct SoundVoice;
class VoicePool;

// The classes of the objects the vehicle world keeps in its pools. Until the body set and the
// driving models land, each is its interface, its pool entry and the state the vehicle world's
// creation and destruction steps touch, with its record padded to the size its pool block holds.

// Bytes that bring a record of `used` bytes up to its 32-bit size.
constexpr size_t PhysicsObjectPadding(size_t nominal, size_t used)
{
    return nominal > used ? nominal - used : 16;
}

// The set-up record a vehicle's initialisation is filled from: two data words of the car.
struct VehicleSetUpRecord
{
    uint32_t dataWords[2] = {};
};

// The driver inputs a race car's control record hands its vehicle each sub-step.
struct VehicleDriverInputs
{
    float values[5] = {};
    uint8_t bytes[3] = {};
};

// A physics prop created by the commands; the key orders the props by creation time.
class GenericPhysicsObject : public PhysicsObject
{
public:
    static constexpr uint32_t kNominalBytes = 576;
    static PhysicsTypeToken kTypeToken;

    bool IsA(const void* token) const override { return token == &kTypeToken || PhysicsObject::IsA(token); }
    const char* GetTypeToken() const override { return kTypeToken; }

    KoMathVPU::Vector4 GetPosition() const { return position; }

    int64_t key = 0;
    KoMathVPU::Vector4 position = {0.0f, 0.0f, 0.0f, 1.0f};

private:
    uint8_t m_tail[PhysicsObjectPadding(kNominalBytes, sizeof(PhysicsObject) + 32)] = {};
};

class HelicopterPhysicsObject : public PhysicsObject
{
public:
    static constexpr uint32_t kNominalBytes = 704;
    static PhysicsTypeToken kTypeToken;

    bool IsA(const void* token) const override { return token == &kTypeToken || PhysicsObject::IsA(token); }
    const char* GetTypeToken() const override { return kTypeToken; }

private:
    uint8_t m_tail[PhysicsObjectPadding(kNominalBytes, sizeof(PhysicsObject))] = {};
};

class SpikeStripPhysicsObject : public PhysicsObject
{
public:
    static constexpr uint32_t kNominalBytes = 720;
    static PhysicsTypeToken kTypeToken;

    bool IsA(const void* token) const override { return token == &kTypeToken || PhysicsObject::IsA(token); }
    const char* GetTypeToken() const override { return kTypeToken; }

private:
    uint8_t m_tail[PhysicsObjectPadding(kNominalBytes, sizeof(PhysicsObject))] = {};
};

// The abstract vehicle: what the vehicle world's creation, driving and sound steps ask of both
// driving models.
class VehiclePhysicsObject : public PhysicsObject
{
public:
    static constexpr uint32_t kOwnVoices = 4;
    static PhysicsTypeToken kTypeToken;

    bool IsA(const void* token) const override { return token == &kTypeToken || PhysicsObject::IsA(token); }
    const char* GetTypeToken() const override { return kTypeToken; }

    // The reset run right after construction.
    void ResetAfterConstruction();
    // Initialisation from the car's physics data and its place.
    void Init(const void* definition, uint32_t definitionIndex, const VehicleSetUpRecord& setUp,
              SoundVoice* const reserved[kOwnVoices], const KoMathVPU::Matrix44& transform,
              const KoMathVPU::Vector4& velocity, const KoMathVPU::Vector4& angularVelocity, int32_t car,
              bool localPlayer, void* module);
    // Sound set-up with the player's voice pools and the reserved voices; true when set up.
    bool SetUpSound(const uint32_t voiceSet[2], const void* soundData, const void* soundTuning,
                    VoicePool* const pools[7], SoundVoice* const reserved[kOwnVoices]);
    void SetDriverInputs(const VehicleDriverInputs& inputs) { driverInputs = inputs; }
    // Rolling start: the velocity, no spin, wheels turning at the forward speed.
    void StartRolling(const KoMathVPU::Vector4& velocity);
    void ReleaseDrivingData() { drivingDataReleased = 1; }
    void ClearWheels() { wheelsCleared = 1; }

    int32_t raceCarIndex = -1;
    uint8_t isPlayerVehicle = 0;
    // Set while the vehicle holds voices of its own.
    uint8_t soundSetUp = 0;
    // Set when the vehicle drives a competitor engine channel.
    uint8_t drivesEngineSound = 0;
    uint8_t damageSwitch = 0;
    uint8_t drivingDataReleased = 0;
    uint8_t wheelsCleared = 0;
    uint8_t rolling = 0;
    SoundVoice* ownVoices[kOwnVoices] = {};
    VoicePool* ownVoicePool = nullptr;
    const void* definition = nullptr;
    uint32_t definitionIndex = 0;
    VehicleSetUpRecord setUpRecord;
    VehicleDriverInputs driverInputs;
    KoMathVPU::Matrix44 transform = {};
    KoMathVPU::Vector4 linearVelocity = {};
    KoMathVPU::Vector4 angularVelocity = {};
    void* module = nullptr;

protected:
    VehiclePhysicsObject() = default;
    ~VehiclePhysicsObject() = default;
};

// The full driving model of the eight race cars.
class RaceCarPhysicsObject : public VehiclePhysicsObject
{
public:
    static constexpr uint32_t kNominalBytes = 13056;
    static PhysicsTypeToken kTypeToken;

    bool IsA(const void* token) const override
    {
        return token == &kTypeToken || VehiclePhysicsObject::IsA(token);
    }
    const char* GetTypeToken() const override { return kTypeToken; }

private:
    uint8_t m_tail[PhysicsObjectPadding(kNominalBytes, sizeof(VehiclePhysicsObject))] = {};
};

// The simple driving model of traffic.
class TrafficPhysicsObject : public VehiclePhysicsObject
{
public:
    static constexpr uint32_t kNominalBytes = 7584;
    static PhysicsTypeToken kTypeToken;

    bool IsA(const void* token) const override
    {
        return token == &kTypeToken || VehiclePhysicsObject::IsA(token);
    }
    const char* GetTypeToken() const override { return kTypeToken; }

private:
    uint8_t m_tail[PhysicsObjectPadding(kNominalBytes, sizeof(VehiclePhysicsObject))] = {};
};

// Each class's record fits its pool block, which its 32-bit layout fixes from below.
static_assert(sizeof(GenericPhysicsObject) >= GenericPhysicsObject::kNominalBytes);
static_assert(sizeof(RaceCarPhysicsObject) >= RaceCarPhysicsObject::kNominalBytes);
static_assert(sizeof(TrafficPhysicsObject) >= TrafficPhysicsObject::kNominalBytes);
static_assert(sizeof(HelicopterPhysicsObject) >= HelicopterPhysicsObject::kNominalBytes);
static_assert(sizeof(SpikeStripPhysicsObject) >= SpikeStripPhysicsObject::kNominalBytes);
