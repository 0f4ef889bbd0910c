#pragma once
// The cutscene manager's view of the game: what its link table asks of game logic and the
// modules around it (the flow's world flag, the clocks, the loader, the competitors, the camera,
// traffic and race-car commands).
#include "racecar/car_controls.h"
#include "ui/viewmodels/managers/cutscene_manager.h"

struct GameLogicModuleData;

// Fills the module's cutscene manager's links and constructs it with the module's bindings.
void LinkCutscenes(GameLogicModuleData& module);
// A car actor's drive request written into a car's controls: throttle, brake, handbrake and
// nitrous, no steering, and the headlight request when the tracks ask for one.
void ApplyCutsceneDrive(const DovViewModels::CutsceneCarDrive& drive, CarControls& controls);
