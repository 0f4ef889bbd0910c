#pragma once
// The script functions of the pursuit manager, the busting manager and the player status
// manager. Every entry point checks the competitor and list indexes it is given and answers
// nothing (or 0) outside them.
class ScriptHost;

namespace PursuitScripts
{
void Register(ScriptHost& host);
} // namespace PursuitScripts
