#pragma once
// The event, career, unlock and player screens' view of the game: what the game logic holds of
// it today (the unlock manager, the game progression, the competitors and the local competitor's
// side, the race cars' vehicle list, the weapons manager, the triggers) goes into their links; the rest stays empty and reads as "none".
struct GameLogicModuleData;

// Points the screens' links at the module; null empties them.
void InstallScreenLinks(GameLogicModuleData* module);
