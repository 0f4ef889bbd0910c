#pragma once
// The lobby screen's view of the game: the online game as the network module holds it, the
// selected event and its game mode from the challenges and the mode manager, the competitors,
// their chosen cars, ranks and pictures, the trigger data, the car-select screen, the UI's texts
// and sounds and the lobby manager's countdown. The links point at the module that owns the
// screen, so they go with it.
struct GameLogicModuleData;

// Fills the links of the module's lobby screen; nothing without its view-model set.
void LinkLobbyScreen(GameLogicModuleData& module);
