#pragma once
// The HUD reporter's script functions: the script values, the layout sets, the online messages,
// the police range icon and the new-cop candidates. Each goes to the current game mode's reporter
// (the online messages to the challenge mode's) and does nothing without one.
class ScriptHost;

namespace ReporterScripts
{
void Register(ScriptHost& host);
} // namespace ReporterScripts
