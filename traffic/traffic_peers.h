#pragma once
// What the traffic asks of the other modules about the players of an online game and the clock:
// player ids are game player indexes; offline the local player is 0 and nobody else is present.
#include <cstdint>

struct NetworkModuleState;
struct NetworkModuleInput;
class SystemModule;
struct GameLogicModuleState;
class RaceCarModule;
class VehicleWorldModule;

namespace TrafficPeers
{
const NetworkModuleState* Network();
NetworkModuleInput* NetworkInput();
const SystemModule* System();
const GameLogicModuleState* Logic();
const RaceCarModule* RaceCars();
VehicleWorldModule* VehicleWorld();

// The local player's id: the network module's local game player index, 0 without a module.
int32_t LocalPlayerId();
// The players module holds a player of that id.
bool IsPlayerPresent(int32_t id);
// The player's slot number in the game; -1 for none.
int32_t SlotNumber(int32_t id);
// The race car of the player's competitor; -1 for none.
int32_t PlayerRaceCar(int32_t id);
bool IsHost();
bool IsTimeSynced();
// The simulation clock's microseconds; 0 without a system module.
int64_t ClockTime();
} // namespace TrafficPeers
