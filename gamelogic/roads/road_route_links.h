#pragma once
// The road routes' view of the game: the AI module's route queries and road graph, the road
// map, the road manager's road look-up, the triggers and the challenges' checkpoints.
struct GameLogicModuleData;

// Points the road routes' links at the module's services.
void InstallRoadRouteLinks(GameLogicModuleData* module);
