#pragma once
// The race cars' game network messages: the "RaceCarEntity" entity type with its eight message
// classes, and the controls update that travels under the game-logic entity type.
#include <cstdint>

#include "network/network_message.h"
#include "racecar/race_car_physics_state.h"

class BitStream;
struct NetworkModuleInput;

namespace RaceCarNetwork
{
constexpr uint8_t kEntityTypeId = 3;
constexpr uint8_t kMessageTypeCount = 9; // ids 0..8; 1 is never registered
constexpr uint16_t kMaxIncomingMessages = 30;
constexpr uint32_t kIncomingBytes = 5120;
constexpr uint32_t kGameLogicEntityTypeId = 2;
constexpr uint32_t kControlsMessageId = 14;

enum MessageId : uint32_t
{
    kUpdate = 0,
    kStateChanged = 2,
    kInitialStateRequest = 3,
    kResetDamageRequest = 4,
    kSetDamageRequest = 5,
    kCameraTargetChanged = 6,
    kCameraTargetChangedAcknowledgement = 7,
    kSetWrecked = 8,
};
} // namespace RaceCarNetwork

// The part of a car's set-up that changes rarely.
struct RaceCarNetState
{
    int32_t vehicleId = 0;
    int32_t colourId = 0;
    uint32_t engineState = 0;  // 0..2
    uint32_t headlights = 0;   // 0..1
    uint32_t sirenPattern = 0; // 0..4
    uint16_t partBits = 0;     // only the burst-tyre bits 0..3 travel
    uint8_t isPresent = 0;
    uint8_t siren = 0;
    uint8_t hornActive = 0;

    bool operator==(const RaceCarNetState&) const = default;
};

struct RaceCarControlsState
{
    float control0 = 0.0f; // 0..1
    float control1 = 0.0f; // 0..1
    float control2 = 0.0f; // 0..1
    float control3 = 0.0f; // -1..1
    float control4 = 0.0f; // 0..1.5
    uint8_t controlFlag = 0;
};

// Shared by the eight classes of the entity type.
class RaceCarEntityMessage : public NetworkMessage
{
public:
    uint32_t GetChannel() const override { return RaceCarNetwork::kEntityTypeId; }
};

class RaceCarUpdateMessage final : public RaceCarEntityMessage
{
public:
    RaceCarUpdateMessage() { state.Reset(); }
    uint32_t GetType() const override { return RaceCarNetwork::kUpdate; }
    const char* GetName() const override { return "Race Car Update"; }
    void Serialise(BitStream& stream) override; // the time offset of the running system module
    bool IsReliable() const override { return false; }

    RaceCarPhysicsState state;
};

class RaceCarStateChangedMessage final : public RaceCarEntityMessage
{
public:
    uint32_t GetType() const override { return RaceCarNetwork::kStateChanged; }
    const char* GetName() const override { return "RaceCarStateChanged"; }
    void Serialise(BitStream& stream) override;
    bool IsValid() const override { return state.vehicleId != 0; }

    RaceCarNetState state;
};

class InitialRaceCarStateRequestMessage final : public RaceCarEntityMessage
{
public:
    uint32_t GetType() const override { return RaceCarNetwork::kInitialStateRequest; }
    const char* GetName() const override { return "Intial Race Car State Request"; }
    void Serialise(BitStream&) override {}
};

class ResetRaceCarDamageRequestMessage final : public RaceCarEntityMessage
{
public:
    uint32_t GetType() const override { return RaceCarNetwork::kResetDamageRequest; }
    const char* GetName() const override { return "Reset Racecar Damage Request"; }
    void Serialise(BitStream&) override {}
};

class SetRaceCarDamageRequestMessage final : public RaceCarEntityMessage
{
public:
    uint32_t GetType() const override { return RaceCarNetwork::kSetDamageRequest; }
    const char* GetName() const override { return "Set Racecar Damage Request"; }
    void Serialise(BitStream& stream) override;
    // A level that is not a finite number is refused; the receiver clamps the rest to [0, 1].
    bool IsValid() const override;

    float damageLevel = 0.0f;
};

class CameraTargetChangedMessage final : public RaceCarEntityMessage
{
public:
    uint32_t GetType() const override { return RaceCarNetwork::kCameraTargetChanged; }
    const char* GetName() const override { return "CameraTargetChanged"; }
    void Serialise(BitStream& stream) override;

    uint32_t targetPlayerSlot = 0;
};

class CameraTargetChangedAcknowledgementMessage final : public RaceCarEntityMessage
{
public:
    uint32_t GetType() const override { return RaceCarNetwork::kCameraTargetChangedAcknowledgement; }
    const char* GetName() const override { return "CameraTargetChangedAcknowledgement"; }
    void Serialise(BitStream& stream) override;

    uint32_t targetPlayerSlot = 0;
};

class SetRaceCarWreckedMessage final : public RaceCarEntityMessage
{
public:
    uint32_t GetType() const override { return RaceCarNetwork::kSetWrecked; }
    const char* GetName() const override { return "SetRaceCarWrecked"; }
    void Serialise(BitStream& stream) override;

    uint32_t wreckState = 0;
};

// Sent under the game-logic entity type, which registers it.
class RaceCarControlsUpdateMessage final : public NetworkMessage
{
public:
    uint32_t GetChannel() const override { return RaceCarNetwork::kGameLogicEntityTypeId; }
    uint32_t GetType() const override { return RaceCarNetwork::kControlsMessageId; }
    const char* GetName() const override { return "Race Car Controls Update"; }
    void Serialise(BitStream& stream) override;
    bool IsValid() const override; // none of the first four floats is a NaN
    bool IsReliable() const override { return false; }

    RaceCarControlsState controls;
};

namespace RaceCarMessageRegistry
{
// The entity type, then ids 0, 2, 3, 4, 5, 6, 7, 8, under the input's busy bit. False when the
// registration list ran out of room.
bool Register(NetworkModuleInput& input);
// The same into the input block the module directory publishes.
void Register();
} // namespace RaceCarMessageRegistry

// A copy of the message in the outgoing pool under the busy bit. False, and nothing sent, when
// the pool is full, so a caller can try again later.
template <class Message> bool SendRaceCarMessage(NetworkModuleInput& input, const Message& message);
