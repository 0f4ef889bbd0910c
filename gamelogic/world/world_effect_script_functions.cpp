/*
 * Lets world scripts write and read world effects through one manager held for the whole file.
 * Each function builds the effect's key from its first two arguments, clears the Lua stack and
 * then calls the manager. The setters return nothing to the script, while the readers push one
 * result.
 */
#include "gamelogic/world/world_effect_script_functions.h"

#include <lua.hpp>

#include "flow/script/script_function_call.h"
#include "flow/script/script_host.h"
#include "gamelogic/world/world_effects.h"

namespace
{
// Not owned. While it is null the setters do nothing and the readers give false or 0, so
// registering again with null detaches the scripts from a manager about to be destroyed.
WorldEffectsManager* g_effects = nullptr;

// The effect named by arguments 0 (placement id, truncated) and 1 (name, its exact bytes).
WorldEffectId Key(const ScriptArgs& args)
{
    return WorldEffectId::Of(args.GetUInt(0), args.GetString(1));
}

int SetWorldBehaviour(lua_State* L)
{
    ScriptArgs args(L);
    const WorldEffectId key = Key(args);
    float value = 0.0f;
    // Booleans become the two ends of the range; other values are read as numbers and limited, so
    // 2.5 is stored as 1 and -3 as 0.
    if (args.IsBoolean(2))
        value = args.GetBool(2) ? 1.0f : 0.0f;
    else
    {
        value = args.GetFloat(2);
        value = value < 0.0f ? 0.0f : value > 1.0f ? 1.0f : value;
    }
    // The arguments live on this stack, so it may be emptied only after the last of them is read.
    lua_settop(L, 0);
    if (g_effects != nullptr)
        g_effects->SetLocalValue(key, value);
    return 0;
}

int SetWorldBehaviourAggregator(lua_State* L)
{
    ScriptArgs args(L);
    const WorldEffectId key = Key(args);
    const int32_t kind = args.GetInt(2);
    lua_settop(L, 0);
    // The kind is passed on without a range check; the manager's Update leaves the applied value
    // alone for a kind it does not know.
    if (g_effects != nullptr)
        g_effects->SetAggregator(key, uint32_t(kind));
    return 0;
}

int IsWorldEffectOn(lua_State* L)
{
    ScriptArgs args(L);
    const WorldEffectId key = Key(args);
    lua_settop(L, 0);
    args.PushBool(g_effects != nullptr && g_effects->IsOn(key));
    return int(args.resultCount);
}

// The manager's value of the effect named by the arguments, 0 without a manager.
int PushEffectValue(lua_State* L, float (WorldEffectsManager::*read)(const WorldEffectId&) const)
{
    ScriptArgs args(L);
    const WorldEffectId key = Key(args);
    lua_settop(L, 0);
    args.PushFloat(g_effects != nullptr ? (g_effects->*read)(key) : 0.0f);
    return int(args.resultCount);
}

int GetWorldEffectValue(lua_State* L)
{
    return PushEffectValue(L, &WorldEffectsManager::GetValue);
}

int GetLocalWorldEffectValue(lua_State* L)
{
    return PushEffectValue(L, &WorldEffectsManager::GetLocalValue);
}
} // namespace

void WorldEffectScripts::Register(ScriptHost& host, WorldEffectsManager* effects)
{
    g_effects = effects;
    host.RegisterFunction("SetWorldBehaviour", SetWorldBehaviour);
    host.RegisterFunction("SetWorldBehaviourAggregator", SetWorldBehaviourAggregator);
    host.RegisterFunction("IsWorldEffectOn", IsWorldEffectOn);
    host.RegisterFunction("GetWorldEffectValue", GetWorldEffectValue);
    host.RegisterFunction("GetLocalWorldEffectValue", GetLocalWorldEffectValue);
}
