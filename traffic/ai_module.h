#pragma once
#include <cfloat>
#include <cstddef>
#include <cstdint>

#include "app/modules/module_command_buffer.h"
#include "app/modules/module_command_header.h"
#include "app/modules/module_stand_in.h"
#include "core/math/vector.h"
#include "gamelogic/ai_drive_request.h"

// One AI driver as game logic reads it: in use, the control values it produced (steering third)
// and the two flags beside them.
struct AIDriverRecord
{
    static constexpr uint32_t kControls = 8;
    uint8_t inUse = 0;
    uint8_t hasControls = 0;
    uint8_t running = 0;
    float controls[kControls] = {};
    // The competitor it drives and how it was told to drive.
    int32_t competitor = -1;
    AIDriveRequest request = DefaultAIDriveRequest();
    uint32_t driveMode = 0;
};

// A competitor's race record in the AI module: its target and the distance to it (FLT_MAX while
// there is none).
struct AIRecord
{
    static constexpr float kNoDistance = FLT_MAX;
    uint8_t inUse = 0;
    int32_t competitor = -1;
    KoMathVPU::Vector4 target = {};
    uint8_t targetSet = 0;
    uint32_t routeState = 0;
    float distance = kNoDistance;
};

struct AIModuleInput;

// Least version of the AI module's lifecycle. Its shutdown step is always done at once. Its
// update drains the inbox: drivers and race records are handed out and freed, targets set and
// cleared, and a route query answers with an empty route until the route planner lands.
class AIModule : public ModuleStandIn
{
public:
    AIModule() : ModuleStandIn("AI", 3) {}

    void Initialise()
    {
        Log("Initialise");
        state = 0;
    }
    bool Prepare() { return StandInPrepare(); }
    // Drains the published input's commands.
    void Update();
    bool Shutdown() { return StandInShutdown(); }
    void Release() { Log("Release"); }

    // Every command in posting order; a command shorter than its record, or naming a driver or
    // record that is not there, is skipped.
    void ProcessCommands(AIModuleInput& input);

    static constexpr int32_t kDrivers = 8;
    static constexpr int32_t kRecords = 8;
    // Null for a number out of range.
    const AIDriverRecord* GetDriver(int32_t driver) const
    {
        return driver >= 0 && driver < kDrivers ? &drivers[driver] : nullptr;
    }
    const AIRecord* GetRecord(int32_t record) const
    {
        return record >= 0 && record < kRecords ? &records[record] : nullptr;
    }

    AIDriverRecord drivers[kDrivers];
    AIRecord records[kRecords];
    // The loaded AI data block; null until it is in.
    const uint8_t* aiData = nullptr;
    // The eight per-slot statistics pairs commands 0 and 1 clear.
    float statistics[8][2] = {};
};

// The AI module's inbox commands. Each starts with the shared head; only 2, 6 and 10 carry the
// poster's status record.
enum AICommandId : uint32_t
{
    kAIResetStatistics = 0,
    kAIResetStatisticsOnStop = 1,
    kAICreateDriver = 2,
    kAIRemoveDriver = 3,
    kAIPushDriveRequest = 4,
    kAISetDriveRequest = 5,
    kAIRequestRecord = 6,
    kAIReleaseRecord = 7,
    kAISetRaceTarget = 8,
    kAIInvalidateRaceTarget = 9,
    kAIRequestRoute = 10,
};

// 0, 1: the head alone.
struct AIPlainCommand
{
    ModuleCommandHeader header;
};

// 2: a driver for the competitor, answered with the driver's number.
struct AICreateDriverCommand
{
    ModuleCommandHeader header;
    uint32_t competitor;
    AIDriveRequest request;
    uint32_t driveMode;
};

// 3, 6 (answered with the record's number, -1 when all are taken) and 7.
struct AICompetitorCommand
{
    ModuleCommandHeader header;
    uint32_t competitor;
};

// 4: a request and a mode for a driver.
struct AIPushDriveRequestCommand
{
    ModuleCommandHeader header;
    AIDriveRequest request;
    uint32_t driver;
    uint32_t driveMode;
};

// 5: replaces a driver's request and leaves its mode.
struct AISetDriveRequestCommand
{
    ModuleCommandHeader header;
    AIDriveRequest request;
    uint32_t driver;
};

// 8: a record's target position.
struct AISetRaceTargetCommand
{
    ModuleCommandHeader header;
    uint32_t record;
    float x;
    float y;
    float z;
};

// 9: clears a record's target.
struct AIRecordCommand
{
    ModuleCommandHeader header;
    uint32_t record;
};

// 10: a road route from start to end. The status record heads the poster's route block, and the
// AI module writes the route directly behind it.
struct AIRequestRouteCommand
{
    ModuleCommandHeader header;
    float start[3];
    float end[3];
    RequestStatus* statusAgain;
};

// The poster's block a route query answers into: the status record, then the route.
struct AIRouteBlock
{
    static constexpr uint32_t kRouteBytes = 268;
    RequestStatus status;
    uint8_t route[kRouteBytes];
};
static_assert(offsetof(AIRouteBlock, route) == 16 && offsetof(AIRouteBlock, route) + 268 == 284);

static_assert(sizeof(AIPlainCommand) == 16);
static_assert(offsetof(AICreateDriverCommand, competitor) == 16 && offsetof(AICreateDriverCommand, request) == 20 &&
              offsetof(AICreateDriverCommand, driveMode) == 116);
static_assert(offsetof(AICompetitorCommand, competitor) == 16);
static_assert(offsetof(AIPushDriveRequestCommand, request) == 16 &&
              offsetof(AIPushDriveRequestCommand, driver) == 112 &&
              offsetof(AIPushDriveRequestCommand, driveMode) == 116);
static_assert(offsetof(AISetDriveRequestCommand, driver) == 112);
static_assert(offsetof(AISetRaceTargetCommand, record) == 16 && offsetof(AISetRaceTargetCommand, x) == 20 &&
              offsetof(AISetRaceTargetCommand, z) == 28);
static_assert(offsetof(AIRequestRouteCommand, start) == 16 && offsetof(AIRequestRouteCommand, end) == 28 &&
              offsetof(AIRequestRouteCommand, statusAgain) == 40);

// The AI module's own input record, which stands in its inbox slot.
struct AIModuleInput
{
    void Construct()
    {
        flags = ModuleHandle::kValid;
        commands.Construct();
    }

    static constexpr uint32_t kSlots = 8;
    uint8_t flags = ModuleHandle::kValid;
    ModuleCommandBufferStorage<64, 4096> commands;
    // Written straight in by game logic, one of each per competitor slot.
    float driverValues[kSlots] = {};
    uint8_t driverFlags[kSlots] = {};
};
