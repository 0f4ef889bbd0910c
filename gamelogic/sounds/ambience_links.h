#pragma once
// Fills the ambience and HL slots' link table from the game: the world-started byte, night, the
// game clock, the road the local competitor drives on and the UI managers' sound requests. A
// null module empties it.
struct GameLogicModuleData;

void InstallAmbienceLinks(GameLogicModuleData* module);
// Empties the table when it was filled for that module (the module is going).
void UninstallAmbienceLinks(const GameLogicModuleData* module);
