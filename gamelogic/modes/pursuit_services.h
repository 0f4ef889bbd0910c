#pragma once
// Least version of the roadblock manager the mode manager owns: its
// lifecycle, their loaded answers and the hooks the mode manager and the game modes call, each
// recorded; and the few values the published state's queries read. Each is replaced when its own
// code lands. Tests steer readiness through `loaded`.
#include <cstdint>

#include "app/modules/manager_call_log.h"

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
