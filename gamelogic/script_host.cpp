/*
 * Holds one Lua state and the 64 script slots that share it. Construct opens the state, and the
 * registration and global-table calls do nothing without one, so it has to come first; Release
 * closes the state and frees the slots. Table registration goes through RegisterFunction row by
 * row, so a bad row is skipped and the rest still go in.
 */
#include "gamelogic/script_host.h"

#include "app/modules/manager_call_log.h"

#include <cstring>

#include <lua.hpp>

void ScriptHost::Construct()
{
    ManagerCallLog::Record("ScriptHost", "Construct");
    // A second Construct closes the earlier state first; otherwise it would leak, and its globals
    // would stay allocated.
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
    // This sets a Lua global, so a later registration under the same name replaces the earlier
    // one.
    lua_register(m_state, name, function);
    return true;
}

ScriptHost::Function ScriptHost::FindFunction(const FunctionEntry* table, uint32_t count, const char* name)
{
    // The null tests sit in the loop condition, so a null table or name falls through to null.
    // With duplicate names the first row wins.
    for (uint32_t i = 0; table != nullptr && name != nullptr && i < count; ++i)
        if (table[i].name != nullptr && std::strcmp(table[i].name, name) == 0)
            return table[i].function;
    return nullptr;
}

void ScriptHost::RegisterFunctions(const FunctionEntry* table, uint32_t count, Function (*owner)(const char*))
{
    for (uint32_t i = 0; table != nullptr && i < count; ++i)
    {
        Function f = table[i].function;
        if (f == nullptr && owner != nullptr)
            f = owner(table[i].name);
        RegisterFunction(table[i].name, f);
    }
}

uint32_t ScriptHost::ListNames(const FunctionEntry* table, uint32_t count, const char** out, uint32_t capacity)
{
    for (uint32_t i = 0; table != nullptr && out != nullptr && i < count && i < capacity; ++i)
        out[i] = table[i].name;
    // The result is the table's length, not the number written: 21 rows with a capacity of 2 write
    // two names and return 21.
    return table != nullptr ? count : 0;
}

void ScriptHost::Release()
{
    ManagerCallLog::Record("ScriptHost", "Release");
    if (m_state != nullptr)
        lua_close(m_state);
    // Nulling the pointer lets Release run twice without closing the state twice.
    m_state = nullptr;
    loadState = 0;
    for (int32_t i = 0; i < kSlotCount; ++i)
        ReleaseSlot(i);
}

bool ScriptHost::EnsureGlobalTable(const char* name)
{
    if (m_state == nullptr || name == nullptr)
        return false;
    lua_getglobal(m_state, name);
    const bool present = lua_istable(m_state, -1);
    // The pop restores the stack on both paths. A global that is not a table is replaced.
    lua_pop(m_state, 1);
    if (!present)
    {
        lua_newtable(m_state);
        lua_setglobal(m_state, name);
    }
    return true;
}

void ScriptHost::ClearGlobal(const char* name)
{
    if (m_state == nullptr || name == nullptr)
        return;
    lua_pushnil(m_state);
    lua_setglobal(m_state, name);
}

void ScriptHost::CollectGarbage()
{
    if (m_state != nullptr)
        lua_gc(m_state, LUA_GCCOLLECT, 0);
}

int32_t ScriptHost::AcquireSlot(uint64_t resource)
{
    if (m_state == nullptr)
        return -1;
    for (int32_t i = 0; i < kSlotCount; ++i)
        if (slotStates[i] == kSlotFree)
        {
            slotStates[i] = kSlotReady;
            slotResources[i] = resource;
            return i;
        }
    return -1;
}

uint32_t ScriptHost::GetSlotState(int32_t slot) const
{
    return slot >= 0 && slot < kSlotCount ? slotStates[slot] : kSlotFree;
}

void ScriptHost::ReleaseSlot(int32_t slot)
{
    if (slot < 0 || slot >= kSlotCount)
        return;
    slotStates[slot] = kSlotFree;
    slotResources[slot] = 0;
}
