/*
 * Keeps a fixed table of declared script instances and runs the active ones in Lua. Declare fills
 * the table; a loaded placement or a script function activates an entry, which asks the host for a
 * slot. Update starts the entry once that slot has a running thread, then calls its frame
 * function, and Stop undoes all of it. The active list holds pointers into the table, so entries
 * must stay in place while active. Script functions find the runner through s_current, which Init
 * sets.
 */
#include "gamelogic/world/world_scripts.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include <lua.hpp>

#include "flow/machine/flow_log.h"
#include "flow/script/script_host.h"

namespace
{
// A world script's function that stopped with an error: logged, and the game goes on.
void ReportCallFailure(lua_State* state, const char* function)
{
    // Lua code can raise any value, a table for example, and lua_tostring gives null for one; the
    // test keeps a null away from %s.
    FlowLog::Error("world script function %s failed: %s", function,
                   lua_isstring(state, -1) ? lua_tostring(state, -1) : "(no message)");
    // Removes the error value alone; both callers clear the rest of the stack with lua_settop.
    lua_pop(state, 1);
}

// Copies all of the text or nothing. Null counts as empty text, and text that fills the buffer
// without room for its terminator is refused: 63 characters fit a 64-byte field, 64 do not.
bool CopyText(char* out, size_t size, const char* text)
{
    if (text == nullptr)
        text = "";
    const size_t length = std::strlen(text);
    if (length >= size)
        return false;
    std::memcpy(out, text, length + 1);
    return true;
}

// lua_tointeger gives 0 for a missing or non-numeric argument, so such a call looks up id 0.
uint32_t ArgumentId(lua_State* state)
{
    return uint32_t(lua_tointeger(state, 1));
}

// A non-null result also proves that s_current is set, which is why the script functions use
// s_current without another test once they hold an instance.
WorldScriptInstance* ArgumentInstance(lua_State* state)
{
    return WorldScriptRunner::s_current != nullptr ? WorldScriptRunner::s_current->Find(ArgumentId(state)) : nullptr;
}
} // namespace

void WorldScriptRunner::Init(ScriptHost* host, MayRun mayRun, void* context)
{
    m_host = host;
    m_mayRun = mayRun;
    m_context = context;
    instanceCount = 0;
    activeCount = 0;
    nextScriptNumber = 1;
    loadState = 0;
    WorldScriptRunner::s_current = this;
}

bool WorldScriptRunner::Load()
{
    if (loadState == kLoaded)
        return true;
    // Not a final refusal: loadState is left alone, so the caller can ask again until the host has
    // loaded.
    if (m_host == nullptr || m_host->loadState != ScriptHost::kLoaded)
        return false;
    loadState = kLoaded;
    return true;
}

lua_State* WorldScriptRunner::State() const
{
    return m_host != nullptr ? m_host->GetState() : nullptr;
}

bool WorldScriptRunner::Declare(const WorldScriptDeclaration& d)
{
    if (instanceCount >= kMaxInstances || d.functionName == nullptr ||
        d.parameterCount > WorldScriptInstance::kMaxParameters || (d.parameterCount > 0 && d.parameters == nullptr))
        return false;
    // Built in a local and copied into the table after the last check, so a refused declaration
    // leaves the table and its count as they were.
    WorldScriptInstance instance;
    // Keeps the part after the last dot: "Levels.Harbour.Bridge" becomes "Bridge". A name without
    // a dot is taken whole, and one that ends in a dot has an empty base and is refused.
    const char* dot = std::strrchr(d.functionName, '.');
    const char* base = dot != nullptr ? dot + 1 : d.functionName;
    if (*base == '\0' || !CopyText(instance.functionName, sizeof instance.functionName, base))
        return false;
    instance.id = d.id;
    instance.placementId = d.placement;
    // The asset id fills the low 32 bits under a fixed high word: 4711 is 0x1267, which gives
    // 0x0100000000001267.
    instance.scriptResource = kScriptResourceHigh | d.sourceAssetId;
    for (uint32_t i = 0; i < d.parameterCount; ++i)
    {
        const WorldScriptParameterDeclaration& p = d.parameters[i];
        WorldScriptParameter& out = instance.parameters[i];
        if (p.name == nullptr || !CopyText(out.name, sizeof out.name, p.name))
            return false;
        const char* type = p.type != nullptr ? p.type : "";
        // Type names match in any letter case. Both numeric types are stored as float, and every
        // other type, a missing one included, is kept as text.
        out.isNumber = strcasecmp(type, "Int") == 0 || strcasecmp(type, "Float") == 0;
        if (out.isNumber)
            out.number = p.value != nullptr ? std::strtof(p.value, nullptr) : 0.0f;
        else if (!CopyText(out.text, sizeof out.text, p.value))
            return false;
    }
    instance.parameterCount = d.parameterCount;
    instances[instanceCount++] = instance;
    return true;
}

void WorldScriptRunner::Unload()
{
    // Stopping from the end means no entry has to move down. The table may be emptied only
    // afterwards, because the active list points into it.
    while (activeCount > 0)
        Stop(activeCount - 1);
    instanceCount = 0;
    loadState = 0;
}

WorldScriptInstance* WorldScriptRunner::Find(uint32_t id)
{
    // Ids are not checked for duplicates when declared; the earliest declared entry is the one
    // found.
    for (uint32_t i = 0; i < instanceCount; ++i)
        if (instances[i].id == id)
            return &instances[i];
    return nullptr;
}

bool WorldScriptRunner::IsActive(const WorldScriptInstance& instance) const
{
    for (uint32_t i = 0; i < activeCount; ++i)
        if (active[i] == &instance)
            return true;
    return false;
}

bool WorldScriptRunner::Activate(WorldScriptInstance& instance)
{
    // Does not test whether the instance is already active. Callers check IsActive first, or the
    // same entry would be listed twice.
    if (activeCount >= kMaxActive || m_host == nullptr)
        return false;
    const int32_t slot = m_host->LoadScriptInstance(uint32_t(instance.scriptResource),
                                                    uint32_t(instance.scriptResource >> 32), nullptr);
    if (slot < 0)
        return false;
    instance.scriptSlot = slot;
    // Makes the next Update run the start again. The paused flag and a pending reset are left
    // alone, so both carry over from before the activation.
    instance.started = false;
    active[activeCount++] = &instance;
    return true;
}

void WorldScriptRunner::CallNamed(const WorldScriptInstance& instance, const char* suffix)
{
    lua_State* L = m_host != nullptr ? m_host->GetRunningThread(instance.scriptSlot) : nullptr;
    if (L == nullptr)
        return;
    char name[63];
    const int length = std::snprintf(name, sizeof name, "%s%s", instance.functionName, suffix);
    // snprintf returns the length the full name needs, so a name that was cut short is skipped
    // instead of being looked up under the wrong name.
    if (length > 0 && size_t(length) < sizeof name)
    {
        ScriptHost::GetGlobal(L, "World");
        if (lua_istable(L, -1))
        {
            ScriptHost::GetField(L, -1, name);
            // Start, reset and stop functions are optional: a missing one, or a missing World
            // table, passes without a log entry.
            if (lua_isfunction(L, -1))
            {
                ScriptHost::GetGlobal(L, instance.globalName);
                if (ScriptHost::Call(L, 1, 0) != 0)
                    ReportCallFailure(L, name);
            }
        }
    }
    // Runs on every path after the lookup, so the World table and any leftovers do not pile up on
    // the instance's thread.
    lua_settop(L, 0);
}

void WorldScriptRunner::Start(WorldScriptInstance& instance)
{
    lua_State* L = m_host != nullptr ? m_host->GetRunningThread(instance.scriptSlot) : nullptr;
    if (L == nullptr)
        return;
    // Leaves before a number is used or started is set, so the next Update tries again.
    if (!ScriptHost::HasRoom(L))
        return;
    // Each start takes a fresh number, so a restarted instance gets a new global name. The
    // longest, 12 characters and 10 digits plus the terminator, is 23 bytes and fits the 24-byte
    // field.
    std::snprintf(instance.globalName, sizeof instance.globalName, "WorldScript_%u", nextScriptNumber);
    ++nextScriptNumber;
    lua_newtable(L);
    for (uint32_t i = 0; i < instance.parameterCount; ++i)
    {
        const WorldScriptParameter& p = instance.parameters[i];
        if (p.isNumber)
            lua_pushnumber(L, p.number);
        else
            lua_pushstring(L, p.text);
        lua_setfield(L, -2, p.name);
    }
    // Set after the parameters, so it replaces a parameter that is itself named "placement".
    lua_pushinteger(L, instance.placementId);
    lua_setfield(L, -2, "placement");
    // The global must exist before the call below, which fetches the table by this name.
    ScriptHost::SetGlobal(L, instance.globalName);
    CallNamed(instance, "_StartScript");
    // Set after the start function returns. If that function asks for its own reset, started is
    // still false, so the request becomes pending and is served just below.
    instance.started = true;
    if (instance.resetPending)
        Reset(instance);
}

void WorldScriptRunner::Reset(WorldScriptInstance& instance)
{
    CallNamed(instance, "_ResetScript");
    instance.resetPending = false;
}

void WorldScriptRunner::Stop(uint32_t position)
{
    if (position >= activeCount)
        return;
    WorldScriptInstance& instance = *active[position];
    if (instance.started)
    {
        // Comes before the global is cleared and the slot unloaded, because the stop function
        // takes that table as its argument and runs on that slot's thread.
        CallNamed(instance, "_StopScript");
        if (lua_State* L = State())
        {
            // Assigning nil removes the global. The name stays in the instance, so a later request
            // for its parameter table reads nil.
            lua_pushnil(L);
            ScriptHost::SetGlobal(L, instance.globalName);
        }
    }
    if (m_host != nullptr)
        m_host->UnloadScriptInstance(instance.scriptSlot);
    instance.scriptSlot = -1;
    instance.started = false;
    // Closes the gap and keeps the order. Every later entry moves down one position, which loops
    // that call Stop have to allow for.
    for (uint32_t i = position + 1; i < activeCount; ++i)
        active[i - 1] = active[i];
    active[--activeCount] = nullptr;
}

void WorldScriptRunner::Update()
{
    if (State() == nullptr || loadState != kLoaded || m_mayRun == nullptr || !m_mayRun(m_context))
        return;
    for (uint32_t i = 0; i < activeCount; ++i)
    {
        WorldScriptInstance& instance = *active[i];
        // Each instance's functions run on its own thread once its script has run.
        lua_State* L = m_host->GetRunningThread(instance.scriptSlot);
        // The script has not run yet; the instance stays active and is looked at again on the next
        // Update.
        if (L == nullptr)
            continue;
        if (!instance.started)
            Start(instance);
        ScriptHost::GetGlobal(L, "World");
        if (lua_istable(L, -1))
            ScriptHost::GetField(L, -1, instance.functionName);
        else
            lua_pushnil(L);
        ScriptHost::GetGlobal(L, instance.globalName);
        if (lua_istable(L, -1))
        {
            // A paused instance still gets its frame call; it is up to the script to read IsPaused
            // and hold still.
            lua_pushboolean(L, instance.paused ? 1 : 0);
            ScriptHost::SetField(L, -2, "IsPaused");
        }
        if (ScriptHost::Call(L, 1, 0) != 0)
            ReportCallFailure(L, instance.functionName);
        lua_settop(L, 0);
    }
}

void WorldScriptRunner::OnPlacementLoaded(int32_t placement)
{
    for (uint32_t i = 0; i < instanceCount; ++i)
        if (instances[i].placementId == placement && !IsActive(instances[i]))
            Activate(instances[i]);
}

void WorldScriptRunner::OnPlacementUnloaded(int32_t placement)
{
    // The index stays put after a Stop, since the next entry has moved into that position. With
    // two matches at 0 and 1, stopping 0 twice removes both.
    for (uint32_t i = 0; i < activeCount;)
        if (active[i]->placementId == placement)
            Stop(i);
        else
            ++i;
}

void WorldScriptRunner::RegisterScriptFunctions(ScriptHost& host)
{
    host.RegisterFunction("GetScriptInstanceCount", ScriptGetScriptInstanceCount);
    host.RegisterFunction("GetWorldScriptIDFromIndex", ScriptGetWorldScriptIDFromIndex);
    host.RegisterFunction("IsScriptInstanceLoaded", ScriptIsScriptInstanceLoaded);
    host.RegisterFunction("IsScriptInstancePaused", ScriptIsScriptInstancePaused);
    host.RegisterFunction("LoadScriptInstance", ScriptLoadScriptInstance);
    host.RegisterFunction("UnloadScriptInstance", ScriptUnloadScriptInstance);
    host.RegisterFunction("PauseWorldScript", ScriptPauseWorldScript);
    host.RegisterFunction("ResumeWorldScript", ScriptResumeWorldScript);
    host.RegisterFunction("ResetWorldScript", ScriptResetWorldScript);
    host.RegisterFunction("GetWorldScriptParameterTable", ScriptGetWorldScriptParameterTable);
    host.RegisterFunction("GetWorldScriptPlacementID", ScriptGetWorldScriptPlacementID);
}

int WorldScriptRunner::ScriptGetScriptInstanceCount(lua_State* state)
{
    // Counts declared instances, active or not, so valid indexes for GetWorldScriptIDFromIndex run
    // from 0 to this count less one.
    lua_pushinteger(state, WorldScriptRunner::s_current != nullptr ? lua_Integer(WorldScriptRunner::s_current->instanceCount) : 0);
    return 1;
}

int WorldScriptRunner::ScriptGetWorldScriptIDFromIndex(lua_State* state)
{
    // An index outside the table gives an explicit nil.
    const lua_Integer index = lua_tointeger(state, 1);
    if (WorldScriptRunner::s_current == nullptr || index < 0 || index >= lua_Integer(WorldScriptRunner::s_current->instanceCount))
    {
        lua_settop(state, 0);
        lua_pushnil(state);
        return 1;
    }
    lua_pushinteger(state, lua_Integer(WorldScriptRunner::s_current->instances[index].id));
    return 1;
}

int WorldScriptRunner::ScriptIsScriptInstanceLoaded(lua_State* state)
{
    WorldScriptInstance* instance = ArgumentInstance(state);
    // An unknown id returns no value at all, which a script can tell apart from false.
    if (instance == nullptr)
        return 0;
    lua_pushboolean(state, WorldScriptRunner::s_current->IsActive(*instance) ? 1 : 0);
    return 1;
}

int WorldScriptRunner::ScriptIsScriptInstancePaused(lua_State* state)
{
    WorldScriptInstance* instance = ArgumentInstance(state);
    if (instance == nullptr)
        return 0;
    lua_pushboolean(state, instance->paused ? 1 : 0);
    return 1;
}

int WorldScriptRunner::ScriptLoadScriptInstance(lua_State* state)
{
    WorldScriptInstance* instance = ArgumentInstance(state);
    // The IsActive test makes a repeated request harmless. A refusal is not reported to the
    // script, which can ask IsScriptInstanceLoaded afterwards.
    if (instance != nullptr && !WorldScriptRunner::s_current->IsActive(*instance))
        WorldScriptRunner::s_current->Activate(*instance);
    return 0;
}

int WorldScriptRunner::ScriptUnloadScriptInstance(lua_State* state)
{
    WorldScriptInstance* instance = ArgumentInstance(state);
    if (instance == nullptr)
        return 0;
    for (uint32_t i = 0; i < WorldScriptRunner::s_current->activeCount; ++i)
        if (WorldScriptRunner::s_current->active[i] == instance)
        {
            WorldScriptRunner::s_current->Stop(i);
            // Stop has just shifted the list, and an instance is listed once, so there is nothing
            // more to look for.
            break;
        }
    return 0;
}

int WorldScriptRunner::ScriptPauseWorldScript(lua_State* state)
{
    // The flag lives in the table entry, so an instance can be paused before it is active.
    if (WorldScriptInstance* instance = ArgumentInstance(state))
        instance->paused = true;
    return 0;
}

int WorldScriptRunner::ScriptResumeWorldScript(lua_State* state)
{
    if (WorldScriptInstance* instance = ArgumentInstance(state))
        instance->paused = false;
    return 0;
}

int WorldScriptRunner::ScriptResetWorldScript(lua_State* state)
{
    WorldScriptInstance* instance = ArgumentInstance(state);
    if (instance == nullptr)
        return 0;
    // An instance that has not started has no table to hand to its reset function, so the request
    // waits for Start.
    if (WorldScriptRunner::s_current->IsActive(*instance) && instance->started)
        WorldScriptRunner::s_current->Reset(*instance);
    else
        instance->resetPending = true;
    return 0;
}

int WorldScriptRunner::ScriptGetWorldScriptParameterTable(lua_State* state)
{
    WorldScriptInstance* instance = ArgumentInstance(state);
    // The name is empty until the first start, so there is no global to ask for yet.
    if (instance == nullptr || instance->globalName[0] == '\0')
        lua_pushnil(state);
    else
        lua_getglobal(state, instance->globalName);
    return 1;
}

int WorldScriptRunner::ScriptGetWorldScriptPlacementID(lua_State* state)
{
    WorldScriptInstance* instance = ArgumentInstance(state);
    if (instance == nullptr)
        lua_pushnil(state);
    else
        lua_pushinteger(state, instance->placementId);
    return 1;
}
