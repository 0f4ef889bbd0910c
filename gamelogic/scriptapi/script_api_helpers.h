#pragma once
// Game-logic helpers beside the script functions: the opponent entry the current event gives an
// AI competitor, a feedback message pushed only into a queue with room, and the roadblock
// spawned on the road ahead of a competitor.
#include <cstdint>

#include "core/math/vector.h"
#include "gamelogic/pursuit/weapons/weapon.h"
#include "resource/vastrel_definition.h"

class UIMessageParameter;
class UIMessageQueue;

namespace ScriptApiHelpers
{
// The event data's fields the opponent choice reads.
constexpr uint32_t kCopOpponentCount = 0x98647E19;
constexpr uint32_t kCopOpponentList = 0x088E5A7C;
constexpr uint32_t kRacerOpponentCount = 0xD3F44163;
constexpr uint32_t kRacerOpponentList = 0x76A9B1AB;
constexpr uint32_t kPlainVehicleList = 0xABEA5997;
constexpr uint32_t kAllowPlayersVehicle = 0x0C6866BF;
constexpr uint32_t kRemovePlayersVehicle = 0xD6271585;
constexpr uint32_t kOpponentVehicleId = 0x32FF6A08;
// V and E hold at most this many items.
constexpr uint32_t kMostOpponents = 256;
constexpr int32_t kNoMessage = 0x7FFFFFFF;

// The candidates of the source list in order: a vehicle id each, and the opponent entry it came
// from (null for the plain vehicle list).
struct OpponentSource
{
    uint32_t vehicles[kMostOpponents] = {};
    const VastrelInstance* entries[kMostOpponents] = {};
    uint32_t count = 0;
    bool allowPlayersVehicle = false;
    bool removePlayersVehicle = false;
};

struct OpponentChoice
{
    // 0 and no entry when every candidate was excluded.
    uint32_t vehicle = 0;
    const VastrelInstance* entry = nullptr;
    bool found = false;
};

// The candidates the event gives a cop (the cop list when its count is above 0) or a racer (the
// racer list likewise), else the plain vehicle list; at most 256.
void ReadOpponentSource(const VastrelInstance& event, bool cop, OpponentSource& out);
// Keeps the candidates the player's selection allows, drops the last occurrence of the selection
// when asked, and takes item n mod |V|.
OpponentChoice ChooseOpponent(const OpponentSource& source, uint32_t selectedVehicle, int32_t n);
// The choice for an AI competitor: n is the active AI competitors in the slots before it. Without
// a current event or a candidate, vehicle 0 and no entry (false).
bool SelectOpponentEntry(int32_t competitor, uint32_t* vehicleId, const VastrelInstance** entry);

// The message pushed at the queue's end unless the queue is full; the handle, kNoMessage when
// nothing was pushed.
int32_t PushFeedbackMessageIfRoom(int32_t& handle, const char* sender, uint32_t definition, UIMessageQueue& queue,
                                  UIMessageParameter* const* parameters, uint32_t parameterCount);

// A roadblock request made ahead of a competitor.
struct RoadblockSpawn
{
    WeaponRequest request;
    int32_t spawnId = 0;
    // Simulation-clock microseconds.
    uint64_t spawnTime = 0;
};
constexpr uint64_t kLcgMultiplier = 0x5851F42D4C957F2Dull;
constexpr uint64_t kSpawnDelayUs = 2000000;
// Ten steps of x -> x * multiplier + 1 from the seed; (high word mod 4294967294) - 2147483647.
int32_t RoadblockSpawnId(uint64_t seed);
// Type 9 at the owner's roadblock level, placed `distance` metres ahead of the target (searched
// again ahead of the local car when that lies nearer); queued or sent to the host by the
// weapons manager. False, and nothing requested, when no road point is found.
bool SpawnRoadblockAhead(int32_t owner, int32_t target, float distance, RoadblockSpawn* out = nullptr);
} // namespace ScriptApiHelpers
