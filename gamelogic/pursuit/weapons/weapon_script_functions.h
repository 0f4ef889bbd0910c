#pragma once
// The weapon table: the three event queues (0-based indexes), the live weapon queries, removal
// of every weapon, the weapon levels and names, the availability resets and set-up and the
// weapon cooldown. Every entry point checks the indexes it is given and answers nil (or
// nothing) outside them.
#include "flow/script/script_host.h"

namespace WeaponScripts
{
void Register(ScriptHost& host);
// The function of that name, of the table or of the challenge table's availability rows
// (set-up from the challenge, data loaded); null when it has none.
ScriptHost::Function Find(const char* name);
// Up to capacity of the table's names in order; the table's length.
uint32_t ListNames(const char** out, uint32_t capacity);
} // namespace WeaponScripts
