#pragma once
// The general table of script functions: clocks, competitors, online play, synchronised events,
// the time of day, bounty scores, race distances and roads, control limits and a few switches of
// game logic, audio and rumble. Competitor and road indices are checked: outside their range a
// function answers nil, 0 or false and posts nothing.
#include <cstdint>

#include "flow/script/script_host.h"

namespace GeneralScripts
{
// The table, in its order; rows another table owns register that table's function.
void Register(ScriptHost& host);
// Up to capacity of the table's names in order; the table's length.
uint32_t GetNames(const char** out, uint32_t capacity);
} // namespace GeneralScripts
