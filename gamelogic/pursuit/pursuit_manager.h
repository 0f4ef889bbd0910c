#pragma once
// The pursuit manager: one pursuit record per competitor slot telling whom that competitor
// chases or is chased by. It starts and ends pursuits (from scripts, the pursuit rules and the
// network), measures the local pursuit's distances and time, holds its bounty, and keeps the
// script options the pursuit rules read. Main thread only.
#include <cstdint>

#include "resource/loader/request_lists.h"
#include "resource/loader/resource_handle.h"
#include "gamelogic/pursuit/role_host.h"

class NetworkMessage;
struct GameLogicModuleData;
class VastrelInstance;

// The pursuit competitor c takes part in. The record of a cop lists the cop among its pursuers
// and the racers it chases as targets; a racer's lists the racer and every cop chasing it.
struct PursuitRecord
{
    static constexpr uint32_t kListCapacity = 7;
    static constexpr uint32_t kSlots = 8;

    uint32_t targets[kListCapacity] = {};
    uint32_t targetCount = 0;
    uint32_t pursuers[kListCapacity] = {};
    uint32_t pursuerCount = 0;
    // distance[pursuer][target], by competitor slot.
    float distance[kSlots][kSlots] = {};
    float radius = 0.0f;
    uint64_t time = 0;
    int32_t bounty = 0;

    bool HasTarget(int32_t c) const { return Contains(targets, targetCount, c); }
    bool HasPursuer(int32_t c) const { return Contains(pursuers, pursuerCount, c); }
    // c is in a pursuit through this record.
    bool IsActiveFor(int32_t c) const
    {
        return (HasTarget(c) && pursuerCount != 0) || (HasPursuer(c) && targetCount != 0);
    }
    void Clear(float withRadius)
    {
        *this = PursuitRecord();
        radius = withRadius;
    }

private:
    static bool Contains(const uint32_t* list, uint32_t count, int32_t c)
    {
        for (uint32_t i = 0; i < count && i < kListCapacity; ++i)
            if (int32_t(list[i]) == c)
                return true;
        return false;
    }
};

// How a pursuit ended.
enum EPursuitEndReason : int32_t
{
    kPursuitNoOutcome = -1,
    kPursuitBusted = 0,
    kPursuitEscaped = 1,
    kPursuitLeft = 2,
    kPursuitCancelled = 3,
};

// The options scripts set for the pursuit rules.
struct PursuitOptions
{
    struct Respawn
    {
        float distance = 0.0f;
        uint8_t teleportAfterBust = 1;
        uint8_t teleportAlongRaceLine = 0;
    };
    Respawn racerRespawn{0.0f, 1, 0};
    Respawn copRespawn{-30.0f, 1, 0};
    float copRespawnDelayAfterWrecking = 0.0f;
    uint32_t copScorePerBust = 0;
    uint8_t useRacePositionForRoadblocks = 0;
    uint8_t useSilentPursuitStarts = 0;
    uint8_t cooldownEnabled = 1;
    uint8_t spikeStripWreckingEnabled = 0;
    uint8_t copLongBustsEnabled = 1;
    uint8_t racerRespawnAfterBustEnabled = 1;
    uint8_t aiCopPostBustCallback = 0;
};

class PursuitRole;
class WeaponEventHandler;

class PursuitManager
{
public:
    static constexpr uint32_t kRuleParameters = 204583;
    static constexpr uint32_t kPursuitTable = 590331;
    static constexpr uint32_t kRecordType = 13;
    static constexpr uint32_t kLoaded = 3;
    static constexpr int32_t kSlots = 8;
    // The rule parameter the pursuit radius comes from.
    static constexpr const char* kRadiusParameter = "PursuitRadius";

    void Init(GameLogicModuleData* owner);
    bool Load();
    void Update();
    void Deactivate();
    void Release();
    // Messages 18, 19 and 20; each is marked handled.
    void HandleMessage(NetworkMessage& message);

    // Null unless c's record is active.
    const PursuitRecord* GetPursuitState(int32_t c) const;
    bool IsInPursuit(int32_t c) const { return GetPursuitState(c) != nullptr; }
    // c's record is active and lists d as a target or a pursuer.
    bool IsInPursuitWith(int32_t c, int32_t d) const;
    const PursuitRecord* GetLocalRecord() const { return localRecord; }

    // False when the pair cannot be started: a competitor outside 0..7, the two the same, the
    // pair already running or a list full.
    bool StartPursuitPair(int32_t pursuer, int32_t target, float radius, bool notify);
    void EndPursuitPair(int32_t pursuer, int32_t target, int32_t reason, bool notify);
    bool StartPursuit(int32_t pursuer, int32_t target);
    void EndPursuit(int32_t c, int32_t other, int32_t reason);
    void EndAllPursuits(int32_t c);
    void RemoveCompetitor(int32_t c);
    void CancelCooldown(int32_t a, int32_t b);
    // Broadcasts the cancel to b's machine when b is remote, then cancels here.
    void SendCancelCooldown(int32_t a, int32_t b);
    void ResetPursuitLogic() { options = PursuitOptions(); }

    int32_t GetClosestOpponent() const;
    // The text of lastOutcome; null for none or an unknown reason.
    const char* GetLastPursuitOutcome() const;
    static const char* GetOutcomeText(int32_t reason);
    // The pursuit-rule parameter record, null until it is in.
    const VastrelInstance* GetRuleParameters() const;
    // The pursuit table's entry whose id word (byte 16 of its record) is the id, as a handle into
    // the table; the null handle when none (or before the table is in).
    static constexpr uint32_t kTableEntryIdByte = 16;
    static constexpr uint32_t kTableEntryBytes = 20;
    DovResource::THandle FindTableEntry(uint32_t id) const;
    // The named integer parameter as a real; 0 without the record or the field.
    float GetRuleParameterAsReal(const char* name) const;
    // Element index of the named parameter and its type code; null without the record, the field
    // or the element (a list field has none here).
    const uint8_t* GetRuleParameter(const char* name, uint32_t index, uint32_t* typeCode) const;
    // The named array field's element count; 0 without it.
    uint32_t GetRuleParameterCount(const char* name) const;

    void SetPursuitRulesEnabled(bool on) { rulesEnabled = on ? 1 : 0; }
    bool ArePursuitRulesEnabled() const { return rulesEnabled != 0; }

    // --- members in their order ---
    uint32_t loadState = 0;
    ResourceAcquireList acquireList;
    DovResource::THandle ruleParameters = {};
    DovResource::THandle pursuitTable = {};
    GameLogicModuleData* module = nullptr;
    PursuitRecord records[kSlots];
    PursuitRecord* localRecord = nullptr;
    PursuitOptions options;
    int32_t lastOutcome = kPursuitNoOutcome;
    uint64_t lastPursuitTime = 0;
    int32_t currentBounty = 0;
    uint8_t rulesEnabled = 0;
    // The pursuit roles and weapon event handlers of each competitor; built by the roles code.
    PursuitRole* roles[kSlots] = {};
    WeaponEventHandler* weaponHandlers[kSlots] = {};
    // What the roles write of the module and the competitors, and the AI cops' turn counter.
    RoleHost roleHost;

private:
    bool IsRemote(int32_t c) const;
    bool IsLocal(int32_t c) const;
    int32_t PlayerOf(int32_t c) const;
    int32_t LocalIndex() const;
    void RefreshLocalRecord();
    // The pursuit roles' hooks (pursuit_roles.cpp).
    void RefreshRoles(int32_t c);
    void DestroyRoles(int32_t c);
    void NotifyPursuitStarted(int32_t c, int32_t other);
    void NotifyPursuitEnded(int32_t c, int32_t other, int32_t reason);
    void NotifyCooldownCancelled(int32_t c, int32_t other);
};
