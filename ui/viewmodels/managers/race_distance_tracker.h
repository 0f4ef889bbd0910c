#pragma once
// The race-distance tracker: how far each competitor still has to drive to the finish of a
// checkpoint race, which checkpoint each AI driver heads for, and the checkpoints competitors
// reach kept in step between the players of an online game. The race's checkpoints are the
// route's waypoints; every leg between two of them is routed by the AI module and kept, with the
// distance along the legs from the start to each checkpoint. Main thread only.
#include <cfloat>
#include <cstdint>

#include "ui/viewmodels/managers/road_route.h"

struct AIData;

// What the tracker reads of the competitors, their AI drivers and the network, through a table
// the game-logic module fills when it starts; tests put their own in its place. An empty link
// answers "none".
namespace RaceDistanceWorld
{
struct Links
{
    bool (*isActive)(int32_t competitor) = nullptr;
    bool (*hasCar)(int32_t competitor) = nullptr;
    // Driven from another machine.
    bool (*isRemote)(int32_t competitor) = nullptr;
    // The competitor's player index; -1 when none.
    int32_t (*playerIndex)(int32_t competitor) = nullptr;
    // The competitor of a player index; -1 when none.
    int32_t (*competitorOfPlayer)(int32_t player) = nullptr;
    int32_t (*localCompetitor)() = nullptr;
    // The competitor's AI driver: the position it heads for and the distance from the car to it;
    // false when it has no driver or the driver reports no distance.
    bool (*driverTarget)(int32_t competitor, KoMathVPU::Vector4& target, float& distance) = nullptr;
    void (*setDriverTarget)(int32_t competitor, const KoMathVPU::Vector4& position) = nullptr;
    // The AI road node nearest the competitor's car; 0xFFFF when none.
    uint16_t (*nearestNode)(int32_t competitor) = nullptr;
    // Sends the checkpoint message {waypoint id, player index} to the other machines; false when
    // the network module's message pool is full.
    bool (*postCheckpoint)(uint32_t waypointId, uint32_t playerIndex) = nullptr;
};

Links& GetLinks();
void ResetLinks();
} // namespace RaceDistanceWorld

class RaceDistanceTracker : public RoadRouteBase
{
public:
    static constexpr int32_t kCompetitors = 8;
    static constexpr float kUnknown = FLT_MAX;
    // Routes are cut into equal sections of about this many units.
    static constexpr float kSectionUnits = 1500.0f;
    // How near a driver's target must lie to a checkpoint, on each axis, to be that checkpoint.
    static constexpr float kSameTarget = 1.5258789e-5f;
    // Remaining times are reckoned at 160 mph (0.44704 units a second per mph).
    static constexpr float kMicrosecondsPerUnit = float(1000000.0 / (0.44704 * 160.0));

    RaceDistanceTracker()
    {
        for (RoutePath& leg : legs)
            leg.Clear();
    }

    void Init(GameLogicModuleData* module);
    void Update();
    void Reset();
    // The base's, and a leg record reserved for the waypoint.
    Waypoint* AddWaypoint(uint32_t id, const KoMathVPU::Vector4& position);
    void OnLegDone(const RouteResult& leg, int32_t index);
    void BeginSearch() {}
    bool Finish() { return true; }

    // The base's start, waypoint 0 at distance 0, every target the first checkpoint and every
    // distance unknown.
    void Start();

    // Aims the competitor at the waypoint with the id (waypoints 1 onward). With notify set and a
    // remote competitor in the race, the other machines are told.
    void SetTargetCheckpoint(int32_t competitor, uint32_t waypointId, bool notify);
    // A checkpoint message from the player in `senderPlayer`: applied without telling anyone
    // when it names the sender's own player (or comes from the host) and a player below 8.
    // False, nothing changed, when refused.
    bool OnCheckpointMessage(uint32_t waypointId, uint32_t playerIndex, int32_t senderPlayer, bool fromHost);
    // After a teleport: the competitor's target follows the leg its car now lies on, among the
    // one it heads for and the next.
    void UpdateTargetFromRoad(int32_t competitor);
    // Whether the node lies on stored leg `leg`.
    bool IsNodeOnLeg(const AIData& data, int32_t leg, uint16_t node) const;

    // The competitor's remaining distance in microseconds at 160 mph; INT64_MAX while unknown.
    int64_t GetRemainingTime(int32_t competitor) const;
    // The section of the route the local competitor drives; 0 while its distance is unknown.
    int32_t GetLocalSection() const;
    // The first waypoint whose distance along the route is greater; else waypoint 1.
    uint32_t GetCheckpointIdAtDistance(float distance) const;
    // kUnknown for a slot outside 0..7 or a distance not yet measured.
    float GetRemainingDistance(int32_t competitor) const;
    // The route's length while the route is complete, else 0.
    float GetRouteLength() const { return State == kDone ? routeLength : 0.0f; }

    // --- members in their order ---
    uint32_t targets[kCompetitors] = {1, 1, 1, 1, 1, 1, 1, 1};
    float remaining[kCompetitors] = {kUnknown, kUnknown, kUnknown, kUnknown, kUnknown, kUnknown, kUnknown, kUnknown};
    RoutePath legs[kWaypoints];
    int32_t legCount = 0;
    float sectionLength = 0.0f;
    float routeLength = 0.0f;

private:
    void ClearTracking();
    void AimAtFirstCheckpoint();
};
