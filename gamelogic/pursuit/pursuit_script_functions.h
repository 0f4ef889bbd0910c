#pragma once
// The script functions of the pursuit manager, the busting manager and the player status
// manager. Every entry point checks the competitor and list indexes it is given and answers
// nothing (or 0) outside them.
#include "gamelogic/script_host.h"

namespace PursuitScripts
{
void Register(ScriptHost& host);
// The table's function of that name; null when it has none.
ScriptHost::Function Find(const char* name);
} // namespace PursuitScripts
