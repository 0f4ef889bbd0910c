#pragma once
// The pursuit table: pursuits, busts and the competitors' pursuit status, through the pursuit
// manager, the busting manager and the player status manager. Every entry point checks the
// competitor and list indexes it is given and answers nothing (or 0) outside them.
#include "flow/script/script_host.h"

namespace PursuitScripts
{
void Register(ScriptHost& host);
// The function of that name, of the table or one this file gives another table (scores,
// control limits, map parameters, hard stops, bust sequences, results sequences); null when
// it has none.
ScriptHost::Function Find(const char* name);
// Up to capacity of the table's names in order; the table's length.
uint32_t ListNames(const char** out, uint32_t capacity);
} // namespace PursuitScripts
