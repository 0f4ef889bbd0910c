/*
 * Keeps the effect records and turns contributions into applied values in two stages. Local
 * setters, network messages and departing competitors only change a record and queue its id.
 * Update then works through the queue: it sends the local value if it differs enough, stores it in
 * this machine's competitor slot, combines the slots, clamps the result and tells the world when
 * the effect starts or stops. Scripts therefore see a new local value at once but a new applied
 * value only after Update. Records sit unordered in a fixed array, so pointers to them do not
 * survive a removal.
 */
#include "gamelogic/world/world_effects.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "app/modules/manager_call_log.h"
#include "core/text/crc.h"
#include "gamelogic/game_logic_messages.h"
#include "gamelogic/game_logic_module.h"
#include "gamelogic/module_commands.h"

namespace world_effects_detail
{
bool IsZero(float v)
{
    // The limit is the single-precision epsilon, so a tiny remainder counts as zero.
    return std::fabs(v) <= WorldEffectsManager::kZero;
}

// To hundredths, in single precision.
float Hundredths(float x)
{
    // For example 0.256 becomes floor(25.6 + 0.5) = 26 and then 0.26.
    return std::floor(x * 100.0f + 0.5f) * 0.01f;
}

// There are eight contribution slots per record; -1, used for an unknown sender or no local
// competitor, falls outside.
bool IsSlot(int32_t competitor)
{
    return competitor >= 0 && competitor < 8;
}
} // namespace world_effects_detail

WorldEffectId WorldEffectId::Of(uint32_t placement, const char* behaviourName)
{
    const int length = behaviourName != nullptr ? int(std::strlen(behaviourName)) : 0;
    // A null name gives the same key as an empty one.
    return WorldEffectId{placement, Crc32Raw(behaviourName != nullptr ? behaviourName : "", length)};
}

void WorldEffectsManager::Init(GameLogicModuleData* owner)
{
    ManagerCallLog::Record("WorldEffects", "Construct");
    module = owner;
    // Resetting the counts is enough, since FindOrAdd clears a record before it is used again.
    changedCount = 0;
    effectCount = 0;
}

const WorldEffect* WorldEffectsManager::Find(const WorldEffectId& id) const
{
    for (uint32_t i = 0; i < effectCount; ++i)
        if (effects[i].id == id)
            return &effects[i];
    return nullptr;
}

WorldEffect* WorldEffectsManager::FindMutable(const WorldEffectId& id)
{
    return const_cast<WorldEffect*>(Find(id));
}

WorldEffect* WorldEffectsManager::FindOrAdd(const WorldEffectId& id)
{
    if (WorldEffect* e = FindMutable(id))
        return e;
    if (effectCount >= kCapacity)
        return nullptr;
    WorldEffect& e = effects[effectCount++];
    // The slot may still hold a removed effect, whose old contributions must not leak into the new
    // one.
    e = WorldEffect();
    e.id = id;
    return &e;
}

void WorldEffectsManager::MarkChanged(const WorldEffectId& id)
{
    // An id is queued once however often its effect changes, so Update evaluates it once with the
    // latest values.
    for (uint32_t i = 0; i < changedCount; ++i)
        if (changedIds[i] == id)
            return;
    if (changedCount < kCapacity)
        changedIds[changedCount++] = id;
}

void WorldEffectsManager::RemoveAt(uint32_t index)
{
    // The last record moves into the gap, which changes the order and leaves pointers to either
    // record stale.
    effects[index] = effects[effectCount - 1];
    --effectCount;
}

void WorldEffectsManager::SetLocalValue(const WorldEffectId& id, float value)
{
    WorldEffect* e = FindMutable(id);
    // A missing effect already reads as 0, so setting it to zero takes up no record.
    if (e == nullptr && world_effects_detail::IsZero(value))
        return;
    if (e == nullptr && (e = FindOrAdd(id)) == nullptr)
        return;
    if (value != e->localValue)
    {
        e->localValue = value;
        MarkChanged(id);
    }
}

void WorldEffectsManager::SetAggregator(const WorldEffectId& id, uint32_t kind)
{
    if (WorldEffect* e = FindOrAdd(id))
        e->aggregator = kind;
}

bool WorldEffectsManager::IsOn(const WorldEffectId& id) const
{
    const WorldEffect* e = Find(id);
    return e != nullptr && e->value > kOnAbove;
}

float WorldEffectsManager::GetValue(const WorldEffectId& id) const
{
    const WorldEffect* e = Find(id);
    return e != nullptr ? e->value : 0.0f;
}

float WorldEffectsManager::GetLocalValue(const WorldEffectId& id) const
{
    const WorldEffect* e = Find(id);
    return e != nullptr ? e->localValue : 0.0f;
}

void WorldEffectsManager::ClearCompetitor(int32_t competitor)
{
    if (!world_effects_detail::IsSlot(competitor))
        return;
    // Only effects this competitor contributed to are queued; their applied values change at the
    // next Update.
    for (uint32_t i = 0; i < effectCount; ++i)
        if (!world_effects_detail::IsZero(effects[i].competitorValues[competitor]))
        {
            effects[i].competitorValues[competitor] = 0.0f;
            MarkChanged(effects[i].id);
        }
}

void WorldEffectsManager::SendResync(int32_t competitor)
{
    const Competitor* c = module != nullptr ? module->competitors.GetActive(competitor) : nullptr;
    if (c == nullptr || c->type != kCompetitorRemotePlayer || effectCount == 0)
        return;
    WorldEffectsResyncMessage m;
    // One bit selects the newcomer alone: player 3 gives the mask 8.
    m.recipientMask = c->player >= 0 ? uint8_t(1u << (uint32_t(c->player) % 32)) : 0;
    for (uint32_t i = 0; i < effectCount && m.count < kMaxResyncPairs; ++i)
    {
        const WorldEffect& e = effects[i];
        // Local effects belong to this machine and are left out of the message.
        if (e.aggregator == WorldEffect::kLocal)
            continue;
        m.entries[m.count++] = {e.value, e.id.behaviour, int32_t(e.id.placement)};
        // Queued so that the next Update combines the contributions again with the newcomer
        // present.
        MarkChanged(e.id);
    }
    SendGameLogicMessage(m);
}

void WorldEffectsManager::Contribute(const WorldEffectId& id, int32_t competitor, float value, bool evenWhenZero)
{
    WorldEffect* e = FindMutable(id);
    // A single update of zero creates no record, while a resync passes evenWhenZero and creates
    // one even then.
    if (e == nullptr && !evenWhenZero && world_effects_detail::IsZero(value))
        return;
    if (e == nullptr && (e = FindOrAdd(id)) == nullptr)
        return;
    // A sender without a competitor slot has no contribution to change.
    if (!world_effects_detail::IsSlot(competitor))
        return;
    if (value != e->competitorValues[competitor])
    {
        e->competitorValues[competitor] = value;
        MarkChanged(id);
    }
}

void WorldEffectsManager::HandleMessage(NetworkMessage& message)
{
    ManagerCallLog::Record("WorldEffects", "HandleMessage", message.GetType());
    const uint32_t id = message.GetType();
    if (id != GameLogicNetwork::kUpdateWorldEffect && id != GameLogicNetwork::kWorldEffectsResync)
        return;
    message.handled = 1;
    // The sender is identified by the slot the message came in on; without a matching competitor
    // its value changes no contribution.
    const int32_t sender = module != nullptr && message.peerSlot < 32
                               ? module->competitors.FindCompetitorByPlayer(int32_t(message.peerSlot))
                               : -1;
    if (const auto* update = dynamic_cast<const UpdateWorldEffectMessage*>(&message))
    {
        // The words are the placement and then the behaviour, in the order in which Update writes
        // them.
        Contribute(WorldEffectId{update->words[0], update->words[1]}, sender, update->amount, false);
        return;
    }
    if (const auto* resync = dynamic_cast<const WorldEffectsResyncMessage*>(&message))
    {
        // The count comes with the message, so it is limited to the size of the entry array before
        // it is used as a loop bound.
        const uint32_t n = std::min<uint32_t>(resync->count, WorldEffectsResyncMessage::kMaxEntries);
        for (uint32_t i = 0; i < n; ++i)
        {
            const WorldEffectsResyncMessage::Entry& entry = resync->entries[i];
            // The entry's value field carries the placement and its id the behaviour. The amount
            // is the sender's applied value, stored here as that sender's contribution.
            Contribute(WorldEffectId{uint32_t(entry.value), entry.id}, sender, entry.amount, true);
        }
    }
}

float WorldEffectsManager::Aggregate(const WorldEffect& e, bool& known) const
{
    known = true;
    switch (e.aggregator)
    {
    case WorldEffect::kSum:
    case WorldEffect::kLocal:
    {
        float sum = 0.0f;
        // The sum may pass 1, as with 0.6 + 0.7 = 1.3; the caller clamps it.
        for (float v : e.competitorValues)
            sum += v;
        return sum;
    }
    case WorldEffect::kMaximum:
    {
        // Values in slots without an active competitor are ignored, and with none active the
        // result is 0.
        float a = 0.0f;
        for (int32_t c = 0; c < 8; ++c)
            if (module != nullptr && module->competitors.GetActive(c) != nullptr)
                a = std::max(a, e.competitorValues[c]);
        return a;
    }
    case WorldEffect::kMinimum:
    {
        const bool challenge = module != nullptr && module->challenges.IsChallengeRunning();
        // During a challenge only participants count: 0.4 and 0.9 give 0.4, and with nobody taking
        // part the result stays 1.
        float a = 1.0f;
        for (int32_t c = 0; c < 8; ++c)
            if (!challenge || module->challenges.IsCompetitorParticipating(c))
                a = std::min(a, e.competitorValues[c]);
        return a;
    }
    default:
        // Tells Update to keep the applied value as it is, so the 0 returned here is not used.
        known = false;
        return 0.0f;
    }
}

void WorldEffectsManager::Update(const uint32_t* streamedInPlacements, uint32_t streamedInCount)
{
    ManagerCallLog::Record("WorldEffects", "Update");
    const int32_t local = module != nullptr ? module->competitors.localIndex : -1;
    for (uint32_t k = 0; k < changedCount; ++k)
    {
        // Looked up by id on every pass, because an earlier pass may have removed or moved
        // records.
        WorldEffect* e = FindMutable(changedIds[k]);
        if (e == nullptr)
            continue;
        if (world_effects_detail::IsSlot(local))
        {
            const float rounded = world_effects_detail::Hundredths(e->localValue);
            // Comparing hundredths saves traffic: a change from 0.501 to 0.504 rounds to 0.50 both
            // times and is not sent.
            if (rounded != world_effects_detail::Hundredths(e->competitorValues[local]) &&
                e->aggregator != WorldEffect::kLocal)
            {
                UpdateWorldEffectMessage m;
                m.recipientMask = 0xFF;
                m.words[0] = e->id.placement;
                m.words[1] = e->id.behaviour;
                m.amount = rounded;
                SendGameLogicMessage(m);
            }
            // The exact value is stored even when nothing was sent. It must follow the comparison,
            // which would otherwise find the two equal and never send.
            e->competitorValues[local] = e->localValue;
        }
        bool known = false;
        const float a = Aggregate(*e, known);
        if (!known)
            continue;
        const float v = std::clamp(a, 0.0f, 1.0f);
        if (v == e->value)
            continue;
        const bool wasZero = world_effects_detail::IsZero(e->value);
        const bool isZero = world_effects_detail::IsZero(v);
        e->value = v;
        // The world hears only of crossings: 0.2 to 0.7 sends nothing, while 0.2 to 0 switches the
        // behaviour off.
        if (wasZero != isZero)
            WorldCommands::SetMessageProp(e->id.placement, e->id.behaviour, !isZero);
        bool remove = false;
        // Sum and local records are dropped once nothing contributes to them; maximum and minimum
        // records stay.
        if (e->aggregator == WorldEffect::kSum)
        {
            remove = world_effects_detail::IsZero(e->localValue);
            for (float c : e->competitorValues)
                remove = remove && world_effects_detail::IsZero(c);
        }
        else if (e->aggregator == WorldEffect::kLocal)
            remove = world_effects_detail::IsZero(e->localValue);
        // Comes last in the pass, since afterwards e points at another record or at an unused
        // slot.
        if (remove)
            RemoveAt(uint32_t(e - effects));
    }
    changedCount = 0;
    // Runs after the queue so that placements streaming in are switched on according to this
    // frame's values. A null list means that none streamed in.
    for (uint32_t p = 0; streamedInPlacements != nullptr && p < streamedInCount; ++p)
        for (uint32_t i = 0; i < effectCount; ++i)
            if (effects[i].id.placement == streamedInPlacements[p] && !world_effects_detail::IsZero(effects[i].value))
                WorldCommands::SetMessageProp(effects[i].id.placement, effects[i].id.behaviour, true);
}

void WorldEffectsManager::OnCompetitorAdded(int32_t competitor)
{
    ManagerCallLog::Record("WorldEffects", "OnCompetitorAdded", uint64_t(int64_t(competitor)));
    SendResync(competitor);
}

void WorldEffectsManager::OnCompetitorRemoved(int32_t competitor)
{
    ManagerCallLog::Record("WorldEffects", "OnCompetitorRemoved", uint64_t(int64_t(competitor)));
    ClearCompetitor(competitor);
}
