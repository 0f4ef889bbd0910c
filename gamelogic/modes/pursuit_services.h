#pragma once
// Least versions of the pursuit-side managers the mode manager owns (busting, player status,
// pursuit, weapons, roadblocks) and of the pursuit reporter every game mode holds: their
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

// Whether the competitor is eliminated, hit by an EMP, its status value; and the pursuit mode.
struct CompetitorStatusTable
{
    // What the mode lets a competitor's controls do: a throttle cap, a brake and a handbrake
    // floor, and a steering value that replaces the steering while its flag is set.
    struct ControlLimits
    {
        float throttleCap = 1.0f;
        float brakeFloor = 0.0f;
        float handbrakeFloor = 0.0f;
        float steering = 0.0f;
        uint8_t overrideSteering = 0;
    };
    // Each competitor's status record; byte 5 is its not-timing flag, marked changed when written
    // with a new value.
    struct StatusRecord
    {
        static constexpr uint32_t kNotTimingByte = 5;
        uint8_t bytes[8] = {};
        uint8_t changed = 0;
        // What the pursuit keeps of the competitor: its busts, and whether it is busted.
        int32_t busts = 0;
        uint8_t busted = 0;
    };
    void SetNotTiming(int32_t competitor, bool notTiming)
    {
        if (competitor < 0 || competitor >= 8)
            return;
        StatusRecord& r = status[competitor];
        const uint8_t value = notTiming ? 1 : 0;
        if (r.bytes[StatusRecord::kNotTimingByte] != value)
        {
            r.bytes[StatusRecord::kNotTimingByte] = value;
            r.changed = 1;
        }
    }
    uint8_t pursuitMode = 0;
    StatusRecord status[8];
    uint8_t hitByEmp[8] = {};
    float statusValue[8] = {};
    uint8_t eliminated[8] = {};
    ControlLimits limits[8];
};

class PlayerStatusManager : public PursuitServiceBase, public CompetitorStatusTable
{
public:
    PlayerStatusManager() : PursuitServiceBase("PlayerStatus") {}
    // The start of the frame: the per-frame block cleared and every control limit back to none.
    void BeginFrame();
    void OnCompetitorAdded(int32_t competitor, int32_t player)
    {
        Record("OnCompetitorAdded", uint64_t(uint32_t(competitor)) << 32 | uint32_t(player));
    }
    // A mode activates: highlights, hidden and pending-respawn flags cleared, the pursuit-progress
    // sound forgotten.
    void ClearModeFlags();

    // This frame's status changes.
    uint8_t frameBlock[8] = {};
    uint8_t highlighted[8] = {};
    uint8_t hidden[8] = {};
    uint8_t respawnPending[8] = {};
    int32_t progressSound = -1;
};

class BustingManager : public PursuitServiceBase
{
public:
    BustingManager() : PursuitServiceBase("Busting") {}
    void LateUpdate() { Record("LateUpdate"); }
    void ClearBustedQueue()
    {
        Record("ClearBustedQueue");
        bustedCount = 0;
    }
    void OnCompetitorAdded(int32_t competitor) { Record("OnCompetitorAdded", Slot(competitor)); }
    void OnCompetitorRemoved(int32_t competitor) { Record("OnCompetitorRemoved", Slot(competitor)); }

    uint8_t bustInProgress[8] = {};
    uint8_t hardStop[8] = {};
    // The frame's busted competitors.
    uint32_t bustedCount = 0;
};

// The two participant groups of the pursuit, each a count and up to seven competitors.
class PursuitManager : public PursuitServiceBase
{
public:
    static constexpr uint32_t kGroupSize = 7;
    struct Group
    {
        uint32_t count = 0;
        int32_t members[kGroupSize] = {};
        bool Contains(int32_t competitor) const
        {
            for (uint32_t i = 0; i < count && i < kGroupSize; ++i)
                if (members[i] == competitor)
                    return true;
            return false;
        }
    };
    PursuitManager() : PursuitServiceBase("Pursuit") {}
    void OnCompetitorAdded(int32_t competitor) { Record("OnCompetitorAdded", Slot(competitor)); }
    // The competitor leaves both groups.
    void RemoveFromPursuits(int32_t competitor);
    // Every pursuit record cleared.
    void ClearPursuits();
    // While the pursuit runs: the competitor is in one of its groups.
    bool IsInPursuit(int32_t competitor) const
    {
        return pursuitRunning != 0 && (groups[0].Contains(competitor) || groups[1].Contains(competitor));
    }

    Group groups[2];
    uint8_t pursuitRunning = 0;
    uint8_t blitzhuntActive = 0;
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

// The view model a game mode feeds the pursuit HUD through. Published under "Reporter" while its
// mode is current.
class PursuitReporter : public PursuitServiceBase
{
public:
    static constexpr const char* kType = "PursuitReporter";
    static constexpr const char* kRootName = "Reporter";
    static constexpr uint32_t kCompetitorInfos = 8;

    PursuitReporter() : PursuitServiceBase("Reporter") {}
    // Registers its type once into the module's binding manager.
    void Init(GameLogicModuleData* owner);
    void Reset() { Record("Reset"); }
    void SetLayoutSet(uint32_t set)
    {
        Record("SetLayoutSet", set);
        layoutSet = set;
    }
    void ResetCompetitorInfos();
    void ProcessVisibilityResults() { Record("ProcessVisibilityResults"); }
    // The competitor crashed: its HUD message names it.
    void OnCompetitorCrashed(int32_t competitor) { Record("OnCompetitorCrashed", Slot(competitor)); }
    bool RegisterInstance(DovBinding::BindingManager& manager);
    void UnregisterInstance(DovBinding::BindingManager& manager);

    uint32_t layoutSet = 0;
    uint32_t competitorInfoResets = 0;
};
