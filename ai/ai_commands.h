#pragma once
// The AI module's inbox commands and the route record a route query answers with. Game logic
// posts every kind through its posting functions; the AI module drains them in posting order.
#include <cstddef>
#include <cstdint>

#include "app/modules/module_command_header.h"
#include "gamelogic/ai_drive_request.h"

enum AICommandKind : uint32_t
{
    kAIChallengeStarted = 0,
    kAIChallengeEnded = 1,
    kAIAssignController = 2,
    kAIReleaseController = 3,
    kAIDriveRequest = 4,
    kAISetDriveParameters = 5,
    kAIAssignDriverRecord = 6,
    kAIReleaseDriverRecord = 7,
    kAISetRouteTarget = 8,
    kAIClearRouteTarget = 9,
    kAIQueryRoute = 10,
};
constexpr uint32_t kAILastCommandKind = kAIQueryRoute;

// A planned road route: the segment ids from the start, the node it starts from (while followed,
// the node reached last) and the node nearest the target. Also what a route query answers with.
struct RoutePath
{
    static constexpr uint32_t kSegments = 128;
    static constexpr uint32_t kNotPlanned = 0;
    static constexpr uint32_t kNoRoute = 1;
    static constexpr uint32_t kExhausted = 2;
    static constexpr uint32_t kFound = 3;

    uint16_t segments[kSegments];
    uint32_t count;
    int16_t currentNode;
    int16_t goalNode;
    uint32_t result;

    // Count 0, result 0, both nodes none; the segment list keeps its old values.
    void Clear()
    {
        count = 0;
        result = kNotPlanned;
        currentNode = -1;
        goalNode = -1;
    }
};
static_assert(sizeof(RoutePath) == 268 && offsetof(RoutePath, count) == 256 && offsetof(RoutePath, currentNode) == 260 &&
              offsetof(RoutePath, goalNode) == 262 && offsetof(RoutePath, result) == 264);

// 0, 1: the head alone.
struct AIPlainCommand
{
    ModuleCommandHeader header;
};

// 2: a controller for the competitor, driven by the request; answered with its index or -1.
struct AIAssignControllerCommand
{
    ModuleCommandHeader header;
    uint32_t competitor;
    AIDriveRequest request;
    uint32_t behaviourType;
};

// 3, 6 (answered with the record's index or -1) and 7.
struct AICompetitorCommand
{
    ModuleCommandHeader header;
    uint32_t competitor;
};

// 4: the request and a behaviour for a controller.
struct AIDriveRequestCommand
{
    ModuleCommandHeader header;
    AIDriveRequest request;
    uint32_t controller;
    uint32_t behaviourType;
};

// 5: the request alone; the behaviour stays.
struct AISetDriveParametersCommand
{
    ModuleCommandHeader header;
    AIDriveRequest request;
    uint32_t controller;
};

// 8: a record's target position.
struct AISetRouteTargetCommand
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

// 10: a road route from start to goal. The reply heads the poster's block and the route is
// written right behind it (the result area).
struct AIQueryRouteCommand
{
    ModuleCommandHeader header;
    float start[3];
    float goal[3];
    RequestStatus* resultArea;
};

// The poster's block a route query answers into: the reply, then the route.
struct RouteResult
{
    RequestStatus status;
    RoutePath route;

    // Nothing in flight: status 0, value 0 and the route cleared. The word between the status
    // and the value keeps what it holds.
    void Clear()
    {
        status.state = RequestStatus::kNone;
        status.result = 0;
        route.Clear();
    }
};
static_assert(offsetof(RouteResult, route) == 16);

static_assert(sizeof(AIPlainCommand) == 16);
static_assert(offsetof(AIAssignControllerCommand, competitor) == 16 && offsetof(AIAssignControllerCommand, request) == 20 &&
              offsetof(AIAssignControllerCommand, behaviourType) == 116);
static_assert(offsetof(AICompetitorCommand, competitor) == 16);
static_assert(offsetof(AIDriveRequestCommand, request) == 16 && offsetof(AIDriveRequestCommand, controller) == 112 &&
              offsetof(AIDriveRequestCommand, behaviourType) == 116);
static_assert(offsetof(AISetDriveParametersCommand, controller) == 112);
static_assert(offsetof(AISetRouteTargetCommand, record) == 16 && offsetof(AISetRouteTargetCommand, x) == 20 &&
              offsetof(AISetRouteTargetCommand, z) == 28);
static_assert(offsetof(AIQueryRouteCommand, start) == 16 && offsetof(AIQueryRouteCommand, goal) == 28 &&
              offsetof(AIQueryRouteCommand, resultArea) == 40);

// The behaviour types a drive request selects, and the names scripts give them.
enum AIBehaviourType : uint32_t
{
    kAIKeepBehaviour = 0,
    kAIRace = 1,
    kAIRaceStart = 2,
    kAIFreeRoam = 3,
    kAIEscape = 4,
    kAIGroupEscape = 5,
    kAITurnAround = 6,
    kAIPostRace = 7,
    kAIStartingGrid = 8,
    kAIIdle = 9,
    kAIBusting = 10,
    kAIChasing = 11,
    kAIChasingStandby = 12,
};
constexpr uint32_t kAIBehaviourTypes = 13;

// The type of a script's behaviour name; a name not in the table (or none) is FreeRoam.
uint32_t FindAIBehaviourType(const char* name);
// Script speeds are miles per hour; the drive request holds metres per second.
constexpr float kAIMetresPerSecondPerMph = 0.44704f;
inline float AIMphToMetresPerSecond(float mph)
{
    return mph * kAIMetresPerSecondPerMph;
}
