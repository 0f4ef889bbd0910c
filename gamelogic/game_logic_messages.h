#pragma once
// The game-logic network messages: the "GameLogic" entity type and its 42 message classes, one
// class per message id. They keep the machines of an online game in step: challenge progress,
// pursuit and weapon events, helicopter state, cars spawned, remote controls, road and lobby
// changes. Payloads are explicit fields, serialised field by field; a count or ranged value read
// from a peer outside what the payload holds is a read error, so the packet is dropped before
// anything indexes with it.
#include <cstddef>
#include <cstdint>

#include "core/math/vector.h"
#include "network/network_message.h"
#include "network/network_module.h"
#include "racecar/race_car_messages.h"
#include "app/modules/inbox_posting_mark.h"

class BitStream;

namespace GameLogicNetwork
{
constexpr uint8_t kEntityTypeId = 2;
constexpr uint8_t kMessageTypeCount = 42;
constexpr uint16_t kMaxIncomingMessages = 30;
constexpr uint32_t kIncomingBytes = 8192;
// A 64-bit time that names no time; it travels unchanged.
constexpr int64_t kNoTime = INT64_MIN;

enum MessageId : uint8_t
{
    kMidGameJoinInfo = 0,
    kChallengeUpdate = 1,
    kSetChallengePart = 2,
    kTeamsSynced = 3,
    kRequestChallenge = 4,
    kStartChallenge = 5,
    kStartMidChallenge = 6,
    kStopChallenge = 7,
    kRequestStopChallenge = 8,
    kPersonalBestUpdate = 9,
    kTimeoutSyncTime = 10,
    kUpdateWorldEffect = 11,
    kWorldEffectsResync = 12,
    kSpawnNetworkCar = 13,
    kRaceCarControlsUpdate = 14,
    kVictimRequestingBust = 15,
    kVictimBusted = 16,
    kFelonyBarUpdate = 17,
    kStartPursuit = 18,
    kEndPursuit = 19,
    kCancelCooldown = 20,
    kPlayerStatusData = 21,
    kPlayerHitWeapon = 22,
    kRequestWeapon = 23,
    kAddWeapon = 24,
    kRemoveWeapon = 25,
    kHelicopterUpdate = 26,
    kHelicopterTeleported = 27,
    kHelicopterEMPed = 28,
    kEMPUpdate = 29,
    kContractSpikeStrip = 30,
    kKillRoadBlock = 31,
    kSynchronisedEvent = 32,
    kUpdateTargetCheckpoint = 33,
    kSetSelectedCarSelectVehicle = 34,
    kTrafficRestart = 35,
    kRoadChanged = 36,
    kLobbyStateChange = 37,
    kLobbyRequestTeamChange = 38,
    kLobbyAutobalanceComplete = 39,
    kUpdatePercentComplete = 40,
    kHasCrashed = 41,
};

// The world range of positions and the ranges of directions and velocities, per lane.
inline constexpr KoMathVPU::Vector4 kWorldMinimum{-15000.0f, -1000.0f, -15000.0f, 0.0f};
inline constexpr KoMathVPU::Vector4 kWorldMaximum{15000.0f, 1000.0f, 15000.0f, 0.0f};
inline constexpr KoMathVPU::Vector4 kUnitMinimum{-1.0f, -1.0f, -1.0f, 0.0f};
inline constexpr KoMathVPU::Vector4 kUnitMaximum{1.0f, 1.0f, 1.0f, 0.0f};
inline constexpr KoMathVPU::Vector4 kVelocityMinimum{-500.0f, -500.0f, -500.0f, 0.0f};
inline constexpr KoMathVPU::Vector4 kVelocityMaximum{500.0f, 500.0f, 500.0f, 0.0f};
inline constexpr KoMathVPU::Vector4 kMillimetre{0.001f, 0.001f, 0.001f, 0.001f};

// A game-clock time in microseconds, sent in the session's shared time as a raw u64; the no-time
// value is sent and read back unchanged.
void SerialiseSynchronisedTime(BitStream& stream, int64_t& time);
// A ranged unsigned value that must not exceed maximum when read: a larger reading is a read
// error and the value is left as it was.
void SerialiseCheckedUInt(BitStream& stream, uint32_t& value, uint32_t minimum, uint32_t maximum);
} // namespace GameLogicNetwork

// Shared by the classes of the entity type.
class GameLogicMessage : public NetworkMessage
{
public:
    uint32_t GetChannel() const override { return GameLogicNetwork::kEntityTypeId; }
};

// Word i of a payload, little-endian on every machine. The caller knows the payload holds it.
inline uint32_t ReadPayloadWord(const uint8_t* payload, size_t i)
{
    const uint8_t* p = payload + i * 4;
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline void WritePayloadWord(uint8_t* payload, size_t i, uint32_t value)
{
    uint8_t* p = payload + i * 4;
    for (size_t b = 0; b < 4; ++b)
        p[b] = uint8_t(value >> (8 * b));
}

// A message whose payload travels as its bytes in memory order; the senders and receivers give
// the bytes their meaning.
template <size_t Bytes> class RawGameLogicMessage : public GameLogicMessage
{
public:
    static constexpr size_t kPayloadBytes = Bytes;
    void Serialise(BitStream& stream) override;
    // Word i of the payload, little-endian on every machine; 0 (and nothing written) past its end.
    uint32_t GetWord(size_t i) const { return i < Bytes / 4 ? ReadPayloadWord(payload, i) : 0; }
    void SetWord(size_t i, uint32_t value)
    {
        if (i < Bytes / 4)
            WritePayloadWord(payload, i, value);
    }
    uint8_t payload[Bytes] = {};
};

// A message with no payload.
class EmptyGameLogicMessage : public GameLogicMessage
{
public:
    void Serialise(BitStream&) override {}
};

// One entity reference.
class EntityGameLogicMessage : public GameLogicMessage
{
public:
    void Serialise(BitStream& stream) override;
    uint32_t entity = 0;
};

// An entity reference and an integer 0..0x7FFFFFFF.
class EntityIndexGameLogicMessage : public GameLogicMessage
{
public:
    void Serialise(BitStream& stream) override;
    uint32_t entity = 0;
    uint32_t value = 0;
};

#define DOV_GAME_LOGIC_MESSAGE_IDENTITY(id, name)                                                       \
    uint32_t GetType() const override { return GameLogicNetwork::id; }                            \
    const char* GetName() const override { return name; }

// The mode kind the joining machine switches to.
class MidGameJoinInfoMessage final : public RawGameLogicMessage<4>
{
public:
    DOV_GAME_LOGIC_MESSAGE_IDENTITY(kMidGameJoinInfo, "MidGameJoinInfo")
    int32_t GetModeKind() const { return int32_t(GetWord(0)); }
    void SetModeKind(int32_t kind) { SetWord(0, uint32_t(kind)); }
};
static_assert(MidGameJoinInfoMessage::kPayloadBytes == 4, "the mode kind");

// Format A: a value -1..128, up to 32 flags and two times in tenths of a second.
class ChallengeUpdateMessage final : public GameLogicMessage
{
public:
    static constexpr uint32_t kMaxFlags = 32;
    // Tenths a time is sent in: 65534 at most, 65535 for no time.
    static constexpr uint32_t kMaxTenths = 65534;
    static constexpr uint32_t kNoTimeTenths = 65535;
    static constexpr int64_t kMicrosecondsPerTenth = 100000;
    DOV_GAME_LOGIC_MESSAGE_IDENTITY(kChallengeUpdate, "ChallengeUpdate")
    void Serialise(BitStream& stream) override;
    bool IsReliable() const override { return false; }

    int16_t value = 0;
    uint8_t count = 0;
    int64_t times[2] = {};
    uint8_t flags[kMaxFlags] = {};
};

// Format B.
class SetChallengePartMessage final : public GameLogicMessage
{
public:
    static constexpr uint32_t kMaxPairs = 8;
    DOV_GAME_LOGIC_MESSAGE_IDENTITY(kSetChallengePart, "SetChallengePart")
    void Serialise(BitStream& stream) override;

    uint8_t head[4] = {};
    uint32_t part = 0; // 0..65535
    uint8_t count = 0;
    uint8_t flag = 0;
    uint32_t entities[kMaxPairs] = {};
    uint64_t values[kMaxPairs] = {};
};

class TeamsSyncedMessage final : public RawGameLogicMessage<4>
{
public:
    DOV_GAME_LOGIC_MESSAGE_IDENTITY(kTeamsSynced, "TeamsSynced")
};

// Challenge id, next-round flag, rounds.
class RequestChallengeMessage final : public RawGameLogicMessage<12>
{
public:
    DOV_GAME_LOGIC_MESSAGE_IDENTITY(kRequestChallenge, "RequestChallenge")
    uint32_t GetChallengeId() const { return GetWord(0); }
    uint32_t GetNextRound() const { return GetWord(1); }
    uint32_t GetRounds() const { return GetWord(2); }
    void Set(uint32_t challengeId, uint32_t nextRound, uint32_t rounds)
    {
        SetWord(0, challengeId);
        SetWord(1, nextRound);
        SetWord(2, rounds);
    }
};
static_assert(RequestChallengeMessage::kPayloadBytes == 12, "challenge id, next round, rounds");

// Format C.
class StartChallengeMessage final : public GameLogicMessage
{
public:
    static constexpr uint32_t kMaxEntities = 8;
    DOV_GAME_LOGIC_MESSAGE_IDENTITY(kStartChallenge, "StartChallenge")
    void Serialise(BitStream& stream) override;

    int32_t challenge = 0;
    int32_t values[2] = {};
    uint8_t count = 0;
    uint32_t entities[kMaxEntities] = {};
};

// Format D: the challenge joined half-way, with per slot a value and n flags, then n values.
class StartMidChallengeMessage final : public GameLogicMessage
{
public:
    static constexpr uint32_t kMaxEntities = 8;
    static constexpr uint32_t kSlots = 8;
    static constexpr uint32_t kMaxFlags = 64;
    DOV_GAME_LOGIC_MESSAGE_IDENTITY(kStartMidChallenge, "StartMidChallenge")
    void Serialise(BitStream& stream) override;

    int32_t challenge = 0;
    int32_t values[2] = {};
    uint32_t n = 0; // 0..64
    uint8_t count = 0;
    uint32_t entities[kMaxEntities] = {};
    uint32_t slotValues[kSlots] = {}; // 0..65535
    uint8_t slotFlags[kSlots][kMaxFlags] = {};
    uint64_t flagValues[kMaxFlags] = {};
};

// The current challenge's id (0 none) and the result.
class StopChallengeMessage final : public RawGameLogicMessage<8>
{
public:
    DOV_GAME_LOGIC_MESSAGE_IDENTITY(kStopChallenge, "StopChallenge")
    uint32_t GetChallengeId() const { return GetWord(0); }
    int32_t GetResult() const { return int32_t(GetWord(1)); }
    void Set(uint32_t challengeId, int32_t result)
    {
        SetWord(0, challengeId);
        SetWord(1, uint32_t(result));
    }
};
static_assert(StopChallengeMessage::kPayloadBytes == 8, "challenge id, result");

// The result a client asks the host to stop with.
class RequestStopChallengeMessage final : public RawGameLogicMessage<4>
{
public:
    DOV_GAME_LOGIC_MESSAGE_IDENTITY(kRequestStopChallenge, "RequestStopChallenge")
    int32_t GetResult() const { return int32_t(GetWord(0)); }
    void SetResult(int32_t result) { SetWord(0, uint32_t(result)); }
};
static_assert(RequestStopChallengeMessage::kPayloadBytes == 4, "the result");

// Only the 64-bit value travels; the word before it stays with the sender.
class PersonalBestUpdateMessage final : public GameLogicMessage
{
public:
    DOV_GAME_LOGIC_MESSAGE_IDENTITY(kPersonalBestUpdate, "PersonalBestUpdate")
    void Serialise(BitStream& stream) override;

    uint32_t unsent = 0;
    uint64_t value = 0;
};

class TimeoutSyncTimeMessage final : public GameLogicMessage
{
public:
    DOV_GAME_LOGIC_MESSAGE_IDENTITY(kTimeoutSyncTime, "TimeoutSyncTime")
    void Serialise(BitStream& stream) override;

    uint32_t value = 0; // 0..65535
    int64_t time = 0;
};

// Raw 12 bytes: two words and the effect's amount, which must lie in 0..1.
class UpdateWorldEffectMessage final : public GameLogicMessage
{
public:
    DOV_GAME_LOGIC_MESSAGE_IDENTITY(kUpdateWorldEffect, "UpdateWorldEffect")
    void Serialise(BitStream& stream) override;
    bool IsValid() const override;

    uint32_t words[2] = {};
    float amount = 0.0f;
};

// Format E.
class WorldEffectsResyncMessage final : public GameLogicMessage
{
public:
    static constexpr uint32_t kMaxEntries = 32;
    struct Entry
    {
        float amount = 0.0f; // sent over 0..8 at 0.1, valid in 0..1
        uint32_t id = 0;
        int32_t value = 0;
    };
    DOV_GAME_LOGIC_MESSAGE_IDENTITY(kWorldEffectsResync, "WorldEffectsResync")
    void Serialise(BitStream& stream) override;
    // Fewer than 32 entries, each amount within 0..1.
    bool IsValid() const override;

    uint32_t count = 0;
    Entry entries[kMaxEntries] = {};
};

// The car a player drives, announced to the others: raw 52 bytes.
struct SpawnNetworkCarPayload
{
    uint8_t reserved[4] = {};
    float position[4] = {};
    float direction[4] = {}; // the transform's direction row
    uint32_t vehicleId = 0;
    uint32_t secondVehicleId = 0;
    uint8_t reservedTail[8] = {};
};
static_assert(sizeof(SpawnNetworkCarPayload) == 52 && offsetof(SpawnNetworkCarPayload, position) == 4,
              "the spawn payload is 52 bytes with the position at byte 4");
static_assert(offsetof(SpawnNetworkCarPayload, direction) == 20 &&
              offsetof(SpawnNetworkCarPayload, vehicleId) == 36 &&
              offsetof(SpawnNetworkCarPayload, secondVehicleId) == 40);

class SpawnNetworkCarMessage final : public GameLogicMessage
{
public:
    DOV_GAME_LOGIC_MESSAGE_IDENTITY(kSpawnNetworkCar, "SpawnNetworkCar")
    void Serialise(BitStream& stream) override;
    // A position off the origin, a direction of numbers and a vehicle.
    bool IsValid() const override;

    SpawnNetworkCarPayload payload;
};

class VictimRequestingBustMessage final : public EntityGameLogicMessage
{
public:
    DOV_GAME_LOGIC_MESSAGE_IDENTITY(kVictimRequestingBust, "VictimRequestingBust")
};

class VictimBustedMessage final : public EntityGameLogicMessage
{
public:
    DOV_GAME_LOGIC_MESSAGE_IDENTITY(kVictimBusted, "VictimBusted")
};

class FelonyBarUpdateMessage final : public RawGameLogicMessage<4>
{
public:
    DOV_GAME_LOGIC_MESSAGE_IDENTITY(kFelonyBarUpdate, "FelonyBarUpdate")
    bool IsReliable() const override { return false; }
};

class StartPursuitMessage final : public GameLogicMessage
{
public:
    DOV_GAME_LOGIC_MESSAGE_IDENTITY(kStartPursuit, "StartPursuit")
    void Serialise(BitStream& stream) override;

    uint32_t entities[2] = {};
    float value = 0.0f; // 0..2000 at 1.0
};

class EndPursuitMessage final : public GameLogicMessage
{
public:
    DOV_GAME_LOGIC_MESSAGE_IDENTITY(kEndPursuit, "EndPursuit")
    void Serialise(BitStream& stream) override;

    uint32_t entities[2] = {};
    uint8_t tail[4] = {};
};

class CancelCooldownMessage final : public EntityGameLogicMessage
{
public:
    DOV_GAME_LOGIC_MESSAGE_IDENTITY(kCancelCooldown, "CancelCooldown")
};

class PlayerStatusDataMessage final : public RawGameLogicMessage<12>
{
public:
    DOV_GAME_LOGIC_MESSAGE_IDENTITY(kPlayerStatusData, "PlayerStatusDataMessage")
};

class PlayerHitWeaponMessage final : public GameLogicMessage
{
public:
    static constexpr uint32_t kMaxKind = 11;
    DOV_GAME_LOGIC_MESSAGE_IDENTITY(kPlayerHitWeapon, "PlayerHitWeapon")
    void Serialise(BitStream& stream) override;

    uint32_t entities[2] = {};
    uint32_t kind = 0; // 0..11
    uint8_t flag = 0;
    int32_t value = 0;
};

// Format G.
class RequestWeaponMessage final : public GameLogicMessage
{
public:
    DOV_GAME_LOGIC_MESSAGE_IDENTITY(kRequestWeapon, "RequestWeapon")
    void Serialise(BitStream& stream) override;

    KoMathVPU::Vector4 position{};
    KoMathVPU::Vector4 direction{};
    KoMathVPU::Vector4 velocity{};
    uint8_t words[2][4] = {};
    float value = 0.0f; // 0..1000 at 0.1
    uint32_t entities[2] = {};
    int32_t extra = 0;
    // The model's 64-bit resource id, raw.
    uint64_t model = 0;
};

// Format H.
class AddWeaponMessage final : public GameLogicMessage
{
public:
    static constexpr float kDirectionLimit = 1.001f;
    DOV_GAME_LOGIC_MESSAGE_IDENTITY(kAddWeapon, "AddWeapon")
    void Serialise(BitStream& stream) override;
    // Every direction component within 1.001 of zero.
    bool IsValid() const override;

    float position[3] = {};
    float velocity[3] = {};
    float direction[3] = {};
    float value = 0.0f;  // 0..1000 at 0.1
    uint32_t weapon = 0; // 0..0x7FFFFFFF
    uint32_t entities[2] = {};
    int32_t extra = 0;
    // The model's 64-bit resource id, raw.
    uint64_t model = 0;
    int32_t words[2] = {}; // sent later word first: type, then level
};

class RemoveWeaponMessage final : public EntityIndexGameLogicMessage
{
public:
    DOV_GAME_LOGIC_MESSAGE_IDENTITY(kRemoveWeapon, "RemoveWeaponMessage")
};

// Format I.
class HelicopterUpdateMessage final : public GameLogicMessage
{
public:
    DOV_GAME_LOGIC_MESSAGE_IDENTITY(kHelicopterUpdate, "HelicopterUpdate")
    void Serialise(BitStream& stream) override;
    bool IsReliable() const override { return false; }

    KoMathVPU::Vector4 position{};
    KoMathVPU::Vector4 direction{}; // -1..1 at 0.0001
    float values[3] = {};           // -1000..1000 at 0.001
    int32_t level = 0;              // -128..127
};

class HelicopterTeleportedMessage final : public RawGameLogicMessage<52>
{
public:
    DOV_GAME_LOGIC_MESSAGE_IDENTITY(kHelicopterTeleported, "HelicopterTeleported")
};

class HelicopterEMPedMessage final : public EmptyGameLogicMessage
{
public:
    DOV_GAME_LOGIC_MESSAGE_IDENTITY(kHelicopterEMPed, "HelicopterEMPed")
};

class EMPUpdateMessage final : public EntityGameLogicMessage
{
public:
    DOV_GAME_LOGIC_MESSAGE_IDENTITY(kEMPUpdate, "EMPUpdate")
};

class ContractSpikeStripMessage final : public EntityIndexGameLogicMessage
{
public:
    DOV_GAME_LOGIC_MESSAGE_IDENTITY(kContractSpikeStrip, "ContractSpikeStrip")
};

class KillRoadBlockMessage final : public GameLogicMessage
{
public:
    DOV_GAME_LOGIC_MESSAGE_IDENTITY(kKillRoadBlock, "KillRoadBlock")
    void Serialise(BitStream& stream) override;

    int64_t time = 0;
};

class SynchronisedEventMessage final : public GameLogicMessage
{
public:
    DOV_GAME_LOGIC_MESSAGE_IDENTITY(kSynchronisedEvent, "Synchronised Event")
    void Serialise(BitStream& stream) override;

    int32_t event = 0;
    int64_t time = 0;
};

class UpdateTargetCheckpointMessage final : public GameLogicMessage
{
public:
    DOV_GAME_LOGIC_MESSAGE_IDENTITY(kUpdateTargetCheckpoint, "Update Target Checkpoint")
    void Serialise(BitStream& stream) override;

    int32_t value = 0;
    uint32_t entity = 0;
};

class SetSelectedCarSelectVehicleMessage final : public RawGameLogicMessage<8>
{
public:
    DOV_GAME_LOGIC_MESSAGE_IDENTITY(kSetSelectedCarSelectVehicle, "SetSelectedCarSelectVehicle")
};

class TrafficRestartMessage final : public EmptyGameLogicMessage
{
public:
    DOV_GAME_LOGIC_MESSAGE_IDENTITY(kTrafficRestart, "TrafficRestart")
};

// The road a competitor is on: its id as 4 raw bytes.
class RoadChangedMessage final : public GameLogicMessage
{
public:
    DOV_GAME_LOGIC_MESSAGE_IDENTITY(kRoadChanged, "RoadChanged")
    void Serialise(BitStream& stream) override;

    int32_t road = 0;
};

class LobbyStateChangeMessage final : public RawGameLogicMessage<8>
{
public:
    DOV_GAME_LOGIC_MESSAGE_IDENTITY(kLobbyStateChange, "LobbyStateChange")
};

class LobbyRequestTeamChangeMessage final : public RawGameLogicMessage<4>
{
public:
    DOV_GAME_LOGIC_MESSAGE_IDENTITY(kLobbyRequestTeamChange, "LobbyRequestTeamChangeMessage")
};

class LobbyAutobalanceCompleteMessage final : public EmptyGameLogicMessage
{
public:
    DOV_GAME_LOGIC_MESSAGE_IDENTITY(kLobbyAutobalanceComplete, "LobbyAutobalanceCompleteMessage")
};

class UpdatePercentCompleteMessage final : public GameLogicMessage
{
public:
    DOV_GAME_LOGIC_MESSAGE_IDENTITY(kUpdatePercentComplete, "UpdatePercentComplete")
    void Serialise(BitStream& stream) override;
    bool IsReliable() const override { return false; }

    float percent = 0.0f; // 0..1 at 0.008
};

class HasCrashedMessage final : public EmptyGameLogicMessage
{
public:
    DOV_GAME_LOGIC_MESSAGE_IDENTITY(kHasCrashed, "HasCrashed")
};

#undef DOV_GAME_LOGIC_MESSAGE_IDENTITY

namespace GameMessageRegistry
{
// One registration record of the message set.
struct Entry
{
    const char* name;
    NetworkMessageFactory factory;
    uint8_t messageId;
};
// The 42 records in the order the load registers them.
const Entry* Entries();

// Under the input's busy bit: the entity type, then the 42 messages in registration order.
// False when the registration list ran out of room (what fitted stays).
bool Register(NetworkModuleInput& input);
// The one record of that message id; false for an id outside the set or a full list.
bool RegisterOne(NetworkModuleInput& input, uint8_t messageId);
} // namespace GameMessageRegistry

// A copy of the message in the network module's outgoing pool under its busy bit. False, and
// nothing sent, without a network module or when the pool is full: the caller keeps what it
// needs to send again.
template <class Message> bool SendGameLogicMessage(NetworkModuleInput* input, const Message& message)
{
    if (input == nullptr)
        return false;
    InboxPostingMark posting(&input->flags);
    return input->PostMessage(message) != nullptr;
}
// The same into the input block the module directory publishes.
NetworkModuleInput* FindNetworkInput();
template <class Message> bool SendGameLogicMessage(const Message& message)
{
    return SendGameLogicMessage(FindNetworkInput(), message);
}
