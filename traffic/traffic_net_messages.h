#pragma once
// The traffic's game network messages on the "TrafficEntity" channel: a restart request, the
// restart every peer applies at one network time, the zone changes of a peer's car, and the
// state of the traffic vehicles a peer's car has knocked into physics. Peers are other copies of
// the game and may send anything: the readers refuse counts and indexes that do not fit, by
// setting the stream's error, so such a packet is dropped whole.
#include <cstdint>

#include "core/math/vector.h"
#include "network/network_message.h"

class BitStream;
struct NetworkModuleInput;

namespace TrafficNetwork
{
constexpr uint8_t kEntityTypeId = 4;
constexpr uint8_t kMessageTypeCount = 4;
constexpr uint16_t kMaxIncomingMessages = 30;
constexpr uint32_t kIncomingBytes = 8192;
constexpr const char* kEntityTypeName = "TrafficEntity";

enum MessageId : uint32_t
{
    kRequestRestart = 0,
    kRestart = 1,
    kHullSync = 2,
    kCrashing = 3,
};

// Entries a message can hold; the restart has one per race car.
constexpr uint32_t kRestartEntries = 8;
constexpr uint32_t kHullSyncEntries = 8;
constexpr uint32_t kCrashItems = 10;
constexpr uint32_t kRestingVehicles = 10;
// Vehicle indexes that travel are those of the 409 traffic records.
constexpr uint32_t kVehicleIndexLimit = 409;
constexpr uint32_t kMaxZoneId = 2000;
constexpr int64_t kNoTime = INT64_MIN;

// Registers the entity type and the four message types, with the input's busy bit held; false
// when a list had no room.
bool Register(NetworkModuleInput& input);
} // namespace TrafficNetwork

// One crashing vehicle: its render matrix, vector A (linear velocity, w as the sender keeps it),
// vector B (angular velocity) and its traffic index.
struct TrafficCrashItem
{
    KoMathVPU::Matrix44 matrix;
    KoMathVPU::Vector4 vectorA;
    KoMathVPU::Vector4 vectorB;
    uint16_t vehicle;
    uint8_t spare[14];

    // Identity orientation at the origin, zero vectors, vehicle 0.
    void Clear();
};
static_assert(sizeof(TrafficCrashItem) == 112);

class TrafficEntityMessage : public NetworkMessage
{
public:
    uint32_t GetChannel() const override { return TrafficNetwork::kEntityTypeId; }
};

class TrafficNetRequestRestartMessage final : public TrafficEntityMessage
{
public:
    uint32_t GetType() const override { return TrafficNetwork::kRequestRestart; }
    const char* GetName() const override { return "Traffic Request Restart"; }
    void Serialise(BitStream&) override {}
};

class TrafficNetRestartMessage final : public TrafficEntityMessage
{
public:
    uint32_t GetType() const override { return TrafficNetwork::kRestart; }
    const char* GetName() const override { return "Traffic Restart"; }
    // A count above 8 is refused.
    void Serialise(BitStream& stream) override;

    // Local clock microseconds.
    int64_t startTime = TrafficNetwork::kNoTime;
    uint16_t zones[TrafficNetwork::kRestartEntries] = {};
    // The competitors' players (game player indexes), sent as entity references.
    uint32_t players[TrafficNetwork::kRestartEntries] = {};
    uint8_t count = 0;
};

class TrafficNetHullSyncMessage final : public TrafficEntityMessage
{
public:
    struct Entry
    {
        uint16_t zone;
        uint16_t frame;
    };

    uint32_t GetType() const override { return TrafficNetwork::kHullSync; }
    const char* GetName() const override { return "Traffic Hull Sync"; }
    // A count above 8 or a zone above 2000 is refused.
    void Serialise(BitStream& stream) override;

    int64_t time = TrafficNetwork::kNoTime;
    Entry entries[TrafficNetwork::kHullSyncEntries] = {};
    uint32_t count = 0;
};

class TrafficNetCrashingMessage final : public TrafficEntityMessage
{
public:
    TrafficNetCrashingMessage();
    uint32_t GetType() const override { return TrafficNetwork::kCrashing; }
    const char* GetName() const override { return "Crashing Traffic"; }
    // Counts above 10 and vehicle indexes of 409 or more are refused.
    void Serialise(BitStream& stream) override;

    int64_t time = TrafficNetwork::kNoTime;
    TrafficCrashItem items[TrafficNetwork::kCrashItems];
    uint16_t resting[TrafficNetwork::kRestingVehicles] = {};
    uint32_t itemCount = 0;
    uint32_t restingCount = 0;
};

namespace TrafficNetwork
{
// Message times travel in network time: the running system module's offset is applied on the way
// out and taken off on the way in; without a system module they travel unchanged.
void SerialiseTime(BitStream& stream, int64_t& time);
} // namespace TrafficNetwork
