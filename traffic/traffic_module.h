#pragma once
#include <cstddef>
#include <cstdint>

#include "app/modules/module_command_buffer.h"
#include "app/modules/module_command_header.h"
#include "app/modules/module_stand_in.h"
#include "core/math/vector.h"

struct VisibleEntityList;

// What the least traffic module keeps of its inbox commands until the traffic system lands.
struct TrafficCommandState
{
    // 0 and 1: where traffic is removed.
    KoMathVPU::Vector4 killLocation = {};
    uint8_t killEnabled = 0;
    uint8_t killFlag = 0;
    // 2: the last clear request and the simulation-clock time it waits for.
    uint8_t clearPending = 0;
    KoMathVPU::Vector4 clearPosition = {};
    float clearRadius = 0.0f;
    uint64_t clearTime = 0;
    uint8_t clearFlag = 0;
    // 3: two values, -1.0 when unset.
    float values[2] = {-1.0f, -1.0f};
    // 4: the density, 1.0 by default.
    float density = 1.0f;
    // 6, 8, 9 and 7.
    uint8_t running = 0;
    uint32_t resets = 0;
    uint32_t restarts = 0;
    // 10: the hit traffic vehicle.
    uint32_t hitVehicle[2] = {};
    // 11, 12 and 14 queue placements; 13 removes the vehicles of one list.
    uint32_t roadblocksQueued = 0;
    uint32_t placementsQueued = 0;
    uint32_t listRemovals = 0;
    // 15.
    uint8_t lastFlag = 0;
    uint64_t lastValue = 0;
};

// Least version of the traffic module. Its lifecycle is reached through four virtual slots, in
// this order: initialise, prepare, shutdown, release; the update steps are plain calls. Its
// early update drains the inbox into its command state.
class TrafficModule : public ModuleStandIn
{
public:
    TrafficModule() : ModuleStandIn("Traffic", 6) {}
    virtual ~TrafficModule() = default;

    virtual void Initialise() { Log("Initialise"); }
    virtual bool Prepare() { return StandInPrepare(); }
    virtual bool Shutdown() { return StandInShutdown(); }
    virtual void Release() { Log("Release"); }

    void UpdateEarly();
    void UpdateCamera() { Log("UpdateCamera"); }
    void UpdatePhysics() { Log("UpdatePhysics"); }
    void UpdateLate() { Log("UpdateLate"); }
    // Given the ids the graphics module collated as visible.
    void MarkVisibleModels(const VisibleEntityList* list) { Log("MarkVisibleModels", list != nullptr); }

    // Whether traffic is ready in the area around a position; settable until the traffic system
    // streams its areas.
    bool IsAreaReady(const KoMathVPU::Vector4& position) const
    {
        (void)position;
        return areaReady != 0;
    }
    uint8_t areaReady = 0;

    // Every command in posting order; one shorter than its record is skipped.
    void ProcessCommands(ModuleCommandBuffer& inbox);
    TrafficCommandState commandState;
};

using TrafficInbox = ModuleCommandBufferStorage<32, 3072>;

// The traffic module's inbox commands. A 64-bit value travels as two words, low first, at an
// 8-byte aligned place.
enum TrafficCommandId : uint32_t
{
    kTrafficEnableKillAtLocation = 0,
    kTrafficSetKillLocation = 1,
    kTrafficClearInRadius = 2,
    kTrafficCommand3 = 3,
    kTrafficSetDensity = 4,
    kTrafficCompetitorChanged = 5,
    kTrafficStop = 6,
    kTrafficRestart = 7,
    kTrafficReset = 8,
    kTrafficStart = 9,
    kTrafficSetHitVehicle = 10,
    kTrafficSpawnRoadblockVehicle = 11,
    kTrafficCommand12 = 12,
    kTrafficCommand13 = 13,
    kTrafficCommand14 = 14,
    kTrafficCommand15 = 15,
};

// 6, 7, 8, 9 and 13: the head alone.
struct TrafficPlainCommand
{
    ModuleCommandHeader header;
};

// 0: where traffic is removed, and its two flags.
struct alignas(16) TrafficKillAtLocationCommand
{
    ModuleCommandHeader header;
    KoMathVPU::Vector4 position;
    uint8_t enable;
    uint8_t flag;
};

// 1: moves the location of command 0.
struct alignas(16) TrafficKillLocationCommand
{
    ModuleCommandHeader header;
    KoMathVPU::Vector4 position;
};

// 2: traffic within the radius of the position goes once the simulation clock passes the time.
struct alignas(16) TrafficClearInRadiusCommand
{
    ModuleCommandHeader header;
    KoMathVPU::Vector4 position;
    float radius;
    alignas(8) uint32_t time[2];
    uint8_t flag;
};

// 3: two values, or both back to -1.0 when set is 0.
struct TrafficTwoValuesCommand
{
    ModuleCommandHeader header;
    float first;
    float second;
    uint8_t set;
};

// 4: the density, or 1.0 again when set is 0.
struct TrafficDensityCommand
{
    ModuleCommandHeader header;
    float density;
    uint8_t set;
};

// 5: a competitor added (1) or removed (0).
struct TrafficCompetitorCommand
{
    ModuleCommandHeader header;
    uint32_t player;
    uint32_t competitor;
    uint8_t on;
};

// 10: a traffic vehicle that was hit.
struct TrafficHitVehicleCommand
{
    ModuleCommandHeader header;
    uint32_t first;
    uint32_t second;
};

// 11: a roadblock vehicle placed at the time.
struct alignas(16) TrafficRoadblockVehicleCommand
{
    ModuleCommandHeader header;
    KoMathVPU::Matrix44 placement;
    alignas(8) uint32_t time[2];
    float value;
    uint32_t vehicle;
    uint32_t vehicleKind;
};

// 12: a placement of the traffic module's own.
struct alignas(16) TrafficPlacementCommand
{
    ModuleCommandHeader header;
    KoMathVPU::Matrix44 placement;
    uint32_t first;
    uint32_t second;
};

// 14: a word and a placement. The word rode in the head's second word on 32-bit; that word is
// the status pointer here, so the word follows the head.
struct alignas(16) TrafficWordPlacementCommand
{
    ModuleCommandHeader header;
    uint32_t word;
    KoMathVPU::Matrix44 placement;
};

// 15: a byte and a 64-bit value.
struct TrafficByteValueCommand
{
    ModuleCommandHeader header;
    uint8_t flag;
    alignas(8) uint32_t value[2];
};

static_assert(offsetof(TrafficKillAtLocationCommand, position) == 16 &&
              offsetof(TrafficKillAtLocationCommand, enable) == 32 && offsetof(TrafficKillAtLocationCommand, flag) == 33);
static_assert(offsetof(TrafficClearInRadiusCommand, radius) == 32 && offsetof(TrafficClearInRadiusCommand, time) == 40 &&
              offsetof(TrafficClearInRadiusCommand, flag) == 48);
static_assert(offsetof(TrafficTwoValuesCommand, second) == 20 && offsetof(TrafficTwoValuesCommand, set) == 24);
static_assert(offsetof(TrafficDensityCommand, set) == 20);
static_assert(offsetof(TrafficCompetitorCommand, competitor) == 20 && offsetof(TrafficCompetitorCommand, on) == 24);
static_assert(offsetof(TrafficRoadblockVehicleCommand, placement) == 16 &&
              offsetof(TrafficRoadblockVehicleCommand, time) == 80 && offsetof(TrafficRoadblockVehicleCommand, value) == 88 &&
              offsetof(TrafficRoadblockVehicleCommand, vehicle) == 92 &&
              offsetof(TrafficRoadblockVehicleCommand, vehicleKind) == 96);
static_assert(offsetof(TrafficPlacementCommand, first) == 80 && offsetof(TrafficPlacementCommand, second) == 84);
static_assert(offsetof(TrafficWordPlacementCommand, word) == 16 &&
              offsetof(TrafficWordPlacementCommand, placement) == 32);
static_assert(offsetof(TrafficByteValueCommand, flag) == 16 && offsetof(TrafficByteValueCommand, value) == 24 &&
              sizeof(TrafficByteValueCommand) == 32);
