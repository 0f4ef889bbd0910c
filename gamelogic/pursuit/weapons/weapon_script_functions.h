#pragma once
// The weapons manager's script functions: the three event queues (0-based indexes), the live
// weapon queries, removal of every weapon, the weapon levels and names and the challenge's
// availability records. Every entry point checks the indexes it is given and answers nil (or
// nothing) outside them.
class ScriptHost;

namespace WeaponScripts
{
void Register(ScriptHost& host);
} // namespace WeaponScripts
