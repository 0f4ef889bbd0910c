#pragma once
// The feedback, UI and sound table of script functions: feedback messages and sequences, map
// icons and map cameras, layout sets, loading screens, sounds, music and the personal best.
#include <cstdint>

#include "flow/script/script_host.h"

namespace FeedbackScripts
{
void Register(ScriptHost& host);
uint32_t GetNames(const char** out, uint32_t capacity);
} // namespace FeedbackScripts
