#pragma once
// What the script functions read of the game: the language's texts, the local controller's
// buttons, the local car's controls, the UI's feedback sequences, the online game and the current
// event. The game-logic module installs them when it is built and takes them away when it goes.
struct GameLogicModuleData;

// Points the script functions' links at the module; null empties them.
void InstallScriptApiLinks(GameLogicModuleData* module);
// Empties them when they still point at this module.
void UninstallScriptApiLinks(const GameLogicModuleData* module);
