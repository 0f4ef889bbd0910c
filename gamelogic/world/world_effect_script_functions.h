#pragma once
// The world-effect functions of the world scripts' table: a script sets this player's value of
// an effect of a placement, how the players' values are combined, and reads the results.
#include <cstdint>

class ScriptHost;
class WorldEffectsManager;

namespace WorldEffectScripts
{
// Registers "SetWorldBehaviour", "SetWorldBehaviourAggregator", "IsWorldEffectOn",
// "GetWorldEffectValue" and "GetLocalWorldEffectValue" over that manager.
void Register(ScriptHost& host, WorldEffectsManager* effects);
} // namespace WorldEffectScripts
