#pragma once
// World effects: named behaviours of placed world objects (something that opens, lights up or
// moves) with a strength between 0 and 1. In an online game every machine contributes its own
// value for each behaviour; the value the world uses is an aggregate of the competitors'
// contributions. The manager keeps one record per behaviour, sends the local contribution to the
// other machines, folds the contributions into the applied value, switches the behaviour on or
// off in the world module when the applied value leaves or reaches zero, and on again when its
// placement streams back in. Main thread only.
#include <cstdint>

#include "gamelogic/world_object_value_table.h"

class NetworkMessage;
struct GameLogicModuleData;

// A placement and the raw CRC-32 of one of its behaviours' names.
struct WorldEffectId
{
    uint32_t placement = 0;
    uint32_t behaviour = 0;

    static WorldEffectId Of(uint32_t placement, const char* behaviourName);
    bool operator==(const WorldEffectId& other) const
    {
        return placement == other.placement && behaviour == other.behaviour;
    }
};

struct WorldEffect
{
    // How the applied value is formed: the sum, the maximum over the active competitors, the
    // minimum over the participants, or this machine's value alone (a sum, never sent).
    enum Aggregator : uint32_t
    {
        kSum = 0,
        kMaximum = 1,
        kMinimum = 2,
        kLocal = 3,
    };
    WorldEffectId id;
    float value = 0.0f;
    float competitorValues[8] = {};
    float localValue = 0.0f;
    uint32_t aggregator = kLocal;
};

class WorldEffectsManager
{
public:
    static constexpr uint32_t kCapacity = 512;
    // A resync carries fewer pairs than its receiver's limit of 32.
    static constexpr uint32_t kMaxResyncPairs = 31;
    static constexpr float kZero = 1.1920929e-7f;
    static constexpr float kOnAbove = 0.99f;

    void Init(GameLogicModuleData* owner);
    // The module's construction step.
    void Construct() { Init(nullptr); }

    void SetLocalValue(const WorldEffectId& id, float value);
    void SetAggregator(const WorldEffectId& id, uint32_t kind);
    bool IsOn(const WorldEffectId& id) const;
    float GetValue(const WorldEffectId& id) const;
    float GetLocalValue(const WorldEffectId& id) const;
    // The competitor's contributions go back to zero.
    void ClearCompetitor(int32_t competitor);
    // A remote competitor that joins learns the applied values.
    void SendResync(int32_t competitor);
    // "UpdateWorldEffect" and "WorldEffectsResync"; both marked handled.
    void HandleMessage(NetworkMessage& message);
    // The changed records re-evaluated, then the effects of the placements that streamed in this
    // frame switched on again.
    void Update(const uint32_t* streamedInPlacements = nullptr, uint32_t streamedInCount = 0);

    // The module's competitor hooks.
    void OnCompetitorAdded(int32_t competitor);
    void OnCompetitorRemoved(int32_t competitor);

    const WorldEffect* Find(const WorldEffectId& id) const;

    GameLogicModuleData* module = nullptr;
    WorldEffectId changedIds[kCapacity];
    uint32_t changedCount = 0;
    WorldEffect effects[kCapacity];
    uint32_t effectCount = 0;
    // The values game logic sets for world-object controllers.
    WorldObjectValueTable objectValues;

private:
    WorldEffect* FindMutable(const WorldEffectId& id);
    // Null when the table is full.
    WorldEffect* FindOrAdd(const WorldEffectId& id);
    void MarkChanged(const WorldEffectId& id);
    void RemoveAt(uint32_t index);
    void Contribute(const WorldEffectId& id, int32_t competitor, float value, bool evenWhenZero);
    float Aggregate(const WorldEffect& e, bool& known) const;
};
// The name the module's published state and the world controllers know it by.
using WorldEffectManager = WorldEffectsManager;
