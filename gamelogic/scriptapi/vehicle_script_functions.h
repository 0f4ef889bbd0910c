#pragma once
// The vehicle table of script functions: placing, resetting and switching the cars, their
// positions and directions, the player's top speed, traffic and the car selection. Car indices
// are the race-car module's slots (-1 none), competitor indices 0..7.
#include <cstdint>

#include "flow/script/script_host.h"

namespace VehicleScripts
{
void Register(ScriptHost& host);
uint32_t GetNames(const char** out, uint32_t capacity);
// The table's function of that name; null when it has none.
ScriptHost::Function Find(const char* name);
} // namespace VehicleScripts
