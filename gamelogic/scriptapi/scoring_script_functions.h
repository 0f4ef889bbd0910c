#pragma once
// The scoring and road-rule table of script functions: scores, race positions, an AI driver's
// distance to its checkpoint, road times and road rules, bounty earning and race balancing.
#include <cstdint>

#include "flow/script/script_host.h"

namespace ScoringScripts
{
void Register(ScriptHost& host);
uint32_t GetNames(const char** out, uint32_t capacity);
// The function this table builds itself under that name; null for another table's row.
ScriptHost::Function FindOwn(const char* name);
} // namespace ScoringScripts
