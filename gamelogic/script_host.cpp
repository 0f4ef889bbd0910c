#include "gamelogic/script_host.h"

#include "app/modules/manager_call_log.h"

#include <lua.hpp>

void ScriptHost::Construct()
{
    ManagerCallLog::Record("ScriptHost", "Construct");
    if (m_state != nullptr)
        lua_close(m_state);
    m_state = luaL_newstate();
    loadState = 0;
    unloadState = kUnloadIdle;
    allocators[0] = allocators[1] = nullptr;
}

void ScriptHost::LoadStep()
{
    ManagerCallLog::Record("ScriptHost", "LoadStep");
    loadState = kLoaded;
}

bool ScriptHost::UnloadStep()
{
    ManagerCallLog::Record("ScriptHost", "UnloadStep");
    unloadState = kUnloadIdle;
    return true;
}

void ScriptHost::Step()
{
    ManagerCallLog::Record("ScriptHost", "Step");
}

void ScriptHost::RegisterFunctionTable(uint32_t table)
{
    ManagerCallLog::Record("ScriptHost", "RegisterFunctionTable", table);
}

bool ScriptHost::RegisterFunction(const char* name, Function function)
{
    ManagerCallLog::Record("ScriptHost", "RegisterFunction");
    if (m_state == nullptr || name == nullptr || function == nullptr)
        return false;
    lua_register(m_state, name, function);
    return true;
}

void ScriptHost::Release()
{
    ManagerCallLog::Record("ScriptHost", "Release");
    if (m_state != nullptr)
        lua_close(m_state);
    m_state = nullptr;
    loadState = 0;
}
