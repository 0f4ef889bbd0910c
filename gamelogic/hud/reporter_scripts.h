#pragma once
// The HUD reporter's script functions: the script values, the layout sets, the online messages,
// the police range icon and the new-cop candidates. Each goes to the current game mode's reporter
// (the online messages to the challenge mode's) and does nothing without one.
#include "flow/script/script_host.h"

namespace ReporterScripts
{
void Register(ScriptHost& host);
// The function of that name; null for a name the reporter does not register.
ScriptHost::Function Find(const char* name);
} // namespace ReporterScripts
