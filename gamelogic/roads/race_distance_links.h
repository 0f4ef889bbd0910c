#pragma once
// The race-distance tracker's view of the game: the competitors, their AI drivers' targets, the
// AI road graph and the checkpoint message to the other machines; and the checkpoint message
// from them.
struct GameLogicModuleData;
class NetworkMessage;

// Points the tracker's links at the module's competitors and the AI and network modules.
void InstallRaceDistanceLinks(GameLogicModuleData* module);
// An "Update Target Checkpoint" message from another machine, applied to the module's tracker
// when the sender may speak for that player; marked handled in any case.
void HandleCheckpointMessage(GameLogicModuleData& module, NetworkMessage& message);
