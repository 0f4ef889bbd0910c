#pragma once
// Least version of the roadblock manager the mode manager owns: its
// lifecycle, their loaded answers and the hooks the mode manager and the game modes call, each
// recorded; and the few values the published state's queries read. Each is replaced when its own
// code lands. Tests steer readiness through `loaded`.
#include <cstdint>

#include "app/modules/manager_call_log.h"
#include "core/math/vector.h"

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

// A barrier asked of the roadblock manager. The three points (end A, centre, end B) stay zero
// until the barrier is placed.
struct RoadblockRequest
{
    void Set(const KoMathVPU::Vector4& at, const KoMathVPU::Vector4& heading, float seconds, float spawnScalar,
             uint32_t ownerCompetitor, const uint32_t modelWords[2], uint32_t weaponLevel, uint32_t spawnSeed)
    {
        *this = RoadblockRequest{};
        position = at;
        direction = heading;
        lifetime = seconds;
        scalar = spawnScalar;
        owner = ownerCompetitor;
        model[0] = modelWords[0];
        model[1] = modelWords[1];
        level = weaponLevel;
        seed = spawnSeed;
    }

    KoMathVPU::Vector4 position{};
    KoMathVPU::Vector4 direction{};
    KoMathVPU::Vector4 pointA{};
    KoMathVPU::Vector4 centre{};
    KoMathVPU::Vector4 pointB{};
    uint32_t level = 0;
    float lateralOffset = 1.0f;
    float lifetime = 0.0f;
    float scalar = 0.0f;
    uint32_t owner = 0;
    uint32_t model[2] = {0, 0};
    uint32_t seed = 0;
    // A simulated AI crash: the barrier centre, then the car's position.
    uint8_t crashed = 0;
    KoMathVPU::Vector4 crashCentre{};
    KoMathVPU::Vector4 crashCar{};
};

// A roadblock the manager holds: its slot and the serial the slot had when it was taken. Removal
// moves later slots down, so a handle is looked up again each time, never kept as an address.
struct RoadblockHandle
{
    int32_t slot = -1;
    uint32_t serial = 0;
    bool IsValid() const { return slot >= 0; }
};

class RoadblockManager : public PursuitServiceBase
{
public:
    static constexpr uint32_t kMostRoadblocks = 3;

    RoadblockManager() : PursuitServiceBase("Roadblocks") {}
    void LateUpdate() { Record("LateUpdate"); }
    // The roadblocks end at that simulation time (immediately when asked).
    void SetEndTime(int64_t time, bool immediate)
    {
        Record(immediate ? "EndNow" : "EndAt", uint64_t(time));
        endTime = time;
    }
    void WithdrawAll() { Record("WithdrawAll"); }

    // A copy of the request queued; an invalid handle when three are held or the pursuit rules
    // (the mode's roadblock flag) are off.
    RoadblockHandle AddRoadblock(const RoadblockRequest& request);
    // The queued record, null once it has gone.
    RoadblockRequest* Find(const RoadblockHandle& handle);
    // The roadblock's weapon has ended: its record leaves the list (later ones move down).
    void OnRoadblockEnded(const RoadblockHandle& handle);
    // A simulated AI crash into the barrier.
    void OnRoadblockCrash(const RoadblockHandle& handle, const KoMathVPU::Vector4& centre,
                          const KoMathVPU::Vector4& carPosition);
    uint32_t GetCount() const { return count; }

    int64_t endTime = INT64_MIN;
    RoadblockRequest records[kMostRoadblocks] = {};
    uint32_t serials[kMostRoadblocks] = {};
    uint32_t count = 0;
    uint32_t nextSerial = 0;
};
