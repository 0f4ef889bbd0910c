#pragma once
// The challenge table of script functions: what an event's script reads of the running
// challenge (its state, checkpoints, competitors, collisions, medals and results) and the set-up
// and reports it starts. Competitor indices are 0..7; anything else is refused (0 or false as the
// row's result). Rows whose function another table owns register that table's function.
#include <cstdint>

#include "flow/script/script_host.h"

namespace ChallengeScripts
{
void Register(ScriptHost& host);
uint32_t GetNames(const char** out, uint32_t capacity);
} // namespace ChallengeScripts
