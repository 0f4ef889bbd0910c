#pragma once
// Least versions of the weapons and roadblock managers the mode manager owns: their
// lifecycle, their loaded answers and the hooks the mode manager and the game modes call, each
// recorded; and the few values the published state's queries read. Each is replaced when its own
// code lands. Tests steer readiness through `loaded`.
#include <cstdint>

#include "app/modules/manager_call_log.h"
#include "gamelogic/weapon_data.h"

class NetworkMessage;
struct GameLogicModuleData;
namespace DovBinding
{
class BindingManager;
}

// Calls recorded under the manager's name; the hooks the mode manager calls on every pursuit-side
// manager.
class PursuitServiceBase
{
public:
    explicit PursuitServiceBase(const char* name) : m_name(name) {}

    void Init(GameLogicModuleData* owner)
    {
        module = owner;
        Record("Init");
    }
    bool IsLoaded() const
    {
        Record("IsLoaded");
        return loaded != 0;
    }
    void Update() { Record("Update"); }
    // The shutdown question: done at once.
    bool IsShutdownDone() const
    {
        Record("IsShutdownDone");
        return true;
    }
    void Release()
    {
        Record("Release");
        module = nullptr;
    }
    // Marks the message handled.
    void HandleMessage(NetworkMessage& message);
    const char* GetName() const { return m_name; }

    GameLogicModuleData* module = nullptr;
    uint8_t loaded = 1;

protected:
    void Record(const char* operation, uint64_t argument = 0) const
    {
        ManagerCallLog::Record(m_name, operation, argument);
    }
    static uint64_t Slot(int32_t competitor) { return uint64_t(int64_t(competitor)); }

private:
    const char* m_name;
};

// What the weapon HUD asks of the weapons: whether a type is disabled, each competitor's
// availability and recharge time, the live weapons' lifetimes and the types' HUD sounds. The
// weapons code (and tests) set them until the weapons manager's own tables land.
struct WeaponHudSource
{
    static constexpr uint32_t kTypes = 12;
    static constexpr int32_t kSlots = 8;
    uint8_t disabled[kTypes] = {};
    int32_t availableCount[kSlots][kTypes] = {};
    float initialCharge[kSlots][kTypes] = {};
    float rechargeSeconds[kSlots][kTypes] = {};
    // The live weapon of an owner and type: its remaining and full lifetime in seconds; a full
    // lifetime of 0 means none.
    float liveRemaining[kSlots][kTypes] = {};
    float liveLifetime[kSlots][kTypes] = {};
    uint64_t readySound[kTypes] = {};
    uint64_t warningSound[kTypes] = {};

    static bool IsCell(int32_t owner, uint32_t type) { return owner >= 0 && owner < kSlots && type < kTypes; }
    bool HasLive(int32_t owner, uint32_t type) const { return IsCell(owner, type) && liveLifetime[owner][type] > 0.0f; }
    bool IsTypeOnScene(uint32_t type) const
    {
        for (int32_t owner = 0; owner < kSlots; ++owner)
            if (HasLive(owner, type))
                return true;
        return false;
    }
};

// The mode's weapons: their data by id and the live list with their kinds.
class WeaponsManager : public PursuitServiceBase
{
public:
    WeaponsManager() : PursuitServiceBase("Weapons") {}
    // The hit, spawned and expired queues emptied.
    void ClearEventQueues();
    // Every live weapon's notification hook.
    void NotifyLiveWeapons() { Record("NotifyLiveWeapons"); }
    void RemoveCompetitorWeapons(int32_t competitor) { Record("RemoveCompetitorWeapons", Slot(competitor)); }

    WeaponDataTable weapons;
    uint32_t queueCounts[3] = {};
    WeaponHudSource hud;
};

class RoadblockManager : public PursuitServiceBase
{
public:
    RoadblockManager() : PursuitServiceBase("Roadblocks") {}
    void LateUpdate() { Record("LateUpdate"); }
    // The roadblocks end at that simulation time (immediately when asked).
    void SetEndTime(int64_t time, bool immediate)
    {
        Record(immediate ? "EndNow" : "EndAt", uint64_t(time));
        endTime = time;
    }
    void WithdrawAll() { Record("WithdrawAll"); }

    int64_t endTime = INT64_MIN;
};
