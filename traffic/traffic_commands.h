#pragma once
// The traffic module's inbox commands: one definition for the traffic system that drains them
// and for game logic's posters. Each starts with the shared 16-byte head, so a command's own
// fields start at byte 16; a 64-bit value travels as two words, low first, at an 8-byte aligned
// place.
#include <cstddef>
#include <cstdint>

#include "app/modules/module_command_buffer.h"
#include "app/modules/module_command_header.h"
#include "core/math/vector.h"

using TrafficInbox = ModuleCommandBufferStorage<32, 3072>;

enum TrafficCommandId : uint32_t
{
    kTrafficEnableKillAtLocation = 0,
    kTrafficSetKillLocation = 1,
    kTrafficClearInRadius = 2,
    // SetTrafficRadii: the two racer-zone distances.
    kTrafficCommand3 = 3,
    kTrafficSetDensity = 4,
    kTrafficCompetitorChanged = 5,
    kTrafficStop = 6,
    kTrafficRestart = 7,
    kTrafficReset = 8,
    kTrafficStart = 9,
    // MarkTrafficEntity: an entity into one of the eight purpose sets.
    kTrafficSetHitVehicle = 10,
    // PlaceTrafficObject.
    kTrafficSpawnRoadblockVehicle = 11,
    // PlaceCutsceneObject.
    kTrafficCommand12 = 12,
    // ClearCutsceneObjects.
    kTrafficCommand13 = 13,
    // SpawnTrafficObjectsAt.
    kTrafficCommand14 = 14,
    // ScheduleObjectRelease.
    kTrafficCommand15 = 15,
    kTrafficTakeObject = 16,
    // Kinds from here on are skipped.
    kTrafficCommandKinds = 17,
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

// 3: the two racer-zone distances, or both back to -1.0 when set is 0.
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

// 10: an entity id and the purpose set (0..7) it goes into.
struct TrafficHitVehicleCommand
{
    ModuleCommandHeader header;
    uint32_t first;
    uint32_t second;
};

// 11: an object placed at the transform, with the simulation-clock time it was asked for.
struct alignas(16) TrafficRoadblockVehicleCommand
{
    ModuleCommandHeader header;
    KoMathVPU::Matrix44 placement;
    alignas(8) uint32_t time[2];
    float value;
    uint32_t vehicle;
    uint32_t vehicleKind;
};

// 12: a cutscene object placed at the transform.
struct alignas(16) TrafficPlacementCommand
{
    ModuleCommandHeader header;
    KoMathVPU::Matrix44 placement;
    uint32_t first;
    uint32_t second;
};

// 14: vehicles spawned at the transform. The head's status reference is the poster's reply
// record: the traffic system writes state 3 and the spawned vehicle's entity id as its result.
struct alignas(16) TrafficSpawnAtCommand
{
    ModuleCommandHeader header;
    KoMathVPU::Matrix44 placement;
};

// 15: a byte nobody reads and the simulation-clock time the placed objects are released at.
struct TrafficByteValueCommand
{
    ModuleCommandHeader header;
    uint8_t flag;
    alignas(8) uint32_t value[2];
};

// 16: a placed object the local player takes over as a physical vehicle.
struct TrafficTakeObjectCommand
{
    ModuleCommandHeader header;
    uint16_t entityId;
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
static_assert(offsetof(TrafficSpawnAtCommand, placement) == 16 && sizeof(TrafficSpawnAtCommand) == 80);
static_assert(offsetof(TrafficByteValueCommand, flag) == 16 && offsetof(TrafficByteValueCommand, value) == 24 &&
              sizeof(TrafficByteValueCommand) == 32);
static_assert(offsetof(TrafficTakeObjectCommand, entityId) == 16);

// The inbox's data area holds 32 of the largest command, so only the command count limits a frame.
static_assert(TrafficInbox::kDataBytes >= 32 * RecordSlotBytes(sizeof(TrafficRoadblockVehicleCommand)));
