#pragma once
#include "app/input/input_backend.h"

class ControllerInput;
class PeripheralsModule;

// The input road into the game: the device layer the peripherals module reads its actions
// through. Tests hand in a backend whose keys and pads they set; the game runs on the machine's
// own (none yet: no controllers).
void SetGameInputBackend(input::InputBackend* backend);
// The device layer and its controller configurations.
ControllerInput& GetGameControllerInput();

// Starts the device layer on the game window (with a 32 KB heap of its own) and links the
// peripherals module's action reads to it. False when the device layer does not start; the
// module then reads no input.
bool InstallInputLinks(PeripheralsModule& peripherals, platform::WindowHandle window);
// Stops the device layer and unlinks the module.
void RemoveInputLinks(PeripheralsModule& peripherals);
