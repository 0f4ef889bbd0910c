#pragma once
// The map screens' view of the game: the road manager's roads and the local competitor's road,
// the triggers, the challenge manager's start origin and the competitors' cars.
struct GameLogicModuleData;

// Points the map screens' links at the module's services.
void InstallMapScreenLinks(GameLogicModuleData* module);
