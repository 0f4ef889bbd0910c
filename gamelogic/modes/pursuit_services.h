#pragma once
// Least version of the roadblock manager the mode manager owns: its
// lifecycle, their loaded answers and the hooks the mode manager and the game modes call, each
// recorded; and the few values the published state's queries read. Each is replaced when its own
// code lands. Tests steer readiness through `loaded`.
#include <cstdint>

#include "app/modules/manager_call_log.h"
#include "app/modules/module_command_header.h"
#include "core/math/shake_random.h"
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
    // Which of the three authored layouts (0-2) and the road's width; the manager chooses the
    // lateral offset from the width and the seed when it takes the request.
    uint32_t layoutIndex = 0;
    float roadWidth = 0.0f;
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

// A prop a roadblock has placed in the world. The create command's answer is written into
// `status`, so a prop keeps its slot until that answer is in, even once it has been removed.
struct RoadblockProp
{
    static constexpr int32_t kStatic = -1;
    static constexpr int32_t kToWake = 0;
    static constexpr int32_t kRegistering = 1;
    static constexpr int32_t kPhysical = 2;

    RequestStatus status{};
    uint32_t propId = 0;
    KoMathVPU::Vector4 position{};
    int32_t physicsState = kStatic;
    // The slot is taken; a removed prop keeps it while its create answer is pending.
    uint8_t inUse = 0;
    uint8_t removed = 0;

    // The prop's id in the vehicle world: the low 16 bits of the world module's answer.
    uint32_t VehicleWorldId() const { return uint32_t(uint64_t(status.result) & 0xFFFFu); }
};

class RoadblockManager : public PursuitServiceBase
{
public:
    static constexpr uint32_t kMostRoadblocks = 3;
    static constexpr uint32_t kMostProps = 64;
    static constexpr uint32_t kLastRoadblockSerial = 125;
    static constexpr uint32_t kLastPropId = 1023;
    static constexpr float kWideRoad = 12.0f;
    static constexpr float kWakeRadius = 30.0f;
    static constexpr float kRemoveRadius = 15.0f;
    static constexpr uint32_t kMostPerCall = 4;

    RoadblockManager() : PursuitServiceBase("Roadblocks") { random.Reset(); }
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

    // The serial of the next layout pass: 0 first, then 1 to 125 and round to 1.
    uint32_t NextRoadblockSerial();
    // The id of the next prop: 1 to 1023 and round to 1.
    uint32_t NextPropId();

    // A new static prop at that position, last in the list: its slot, or null with all 64 slots
    // taken (the prop is then not placed).
    RoadblockProp* AddProp(const KoMathVPU::Vector4& position);
    // Static props closer than 30.0 are to be made physical, at most four per call.
    void WakePropsNear(const KoMathVPU::Vector4& position);
    // Static props closer than 15.0 leave the list, at most four per call; the ids removed are
    // written to `removedIds` (room for four) and counted in the answer.
    uint32_t RemovePropsNear(const KoMathVPU::Vector4& position, uint32_t* removedIds = nullptr);
    // Every prop leaves the list; the ids as above (room for 64).
    uint32_t RemoveAllProps(uint32_t* removedIds = nullptr);
    // Frees the slots of removed props whose create answer has come in.
    void ReleaseAnsweredSlots();
    // Whether a world object's order number lies within the props' run of ids, first to last in
    // the list; the run may wrap past 1023.
    bool IsRoadblockProp(uint32_t orderNumber) const;
    uint32_t GetPropCount() const { return propCount; }
    // The prop at place i of the list (creation order), null past the end.
    RoadblockProp* PropAt(uint32_t i) { return i < propCount ? &props[propOrder[i]] : nullptr; }

    ShakeRandom random{};
    uint32_t roadblockSerial = 0;
    uint32_t nextPropId = 1;
    // Fixed slots (the world module writes into their status) and the list order over them.
    RoadblockProp props[kMostProps] = {};
    uint8_t propOrder[kMostProps] = {};
    uint32_t propCount = 0;

    int64_t endTime = INT64_MIN;
    RoadblockRequest records[kMostRoadblocks] = {};
    uint32_t serials[kMostRoadblocks] = {};
    uint32_t count = 0;
    uint32_t nextSerial = 0;
};
