#pragma once
// Road routes: a short list of waypoints (an event's checkpoints) becomes the roads a driver
// passes on the way, with the route's length. Each leg between two waypoints is routed by the AI
// module's route planner, one leg a frame; the roads along the legs are then joined into one
// chain, gaps bridged by a bounded breadth-first search over the road map's links, and the first
// and last roads found from the route's two ends. `RoadRouteBase` only keeps the waypoints and
// runs the legs; `RoadRoute` collects the roads. Main thread only.
#include <cstdint>

#include "ai/ai_commands.h"
#include "core/math/vector.h"

struct AIData;
struct RoadMapData;
struct GameLogicModuleData;

// What the routes read of the other modules, through a table the game-logic module fills when it
// starts; tests put their own world in its place. An empty link answers "none".
namespace RoadRouteWorld
{
struct Links
{
    // Posts an AI route query from one position to another that answers into the result; the
    // result's status reads 1 once the AI inbox took it.
    void (*postRouteRequest)(RouteResult& result, const float from[3], const float to[3]) = nullptr;
    // The AI module's loaded road graph; null when none.
    const AIData* (*aiData)() = nullptr;
    // The road map data; null while none is loaded.
    const RoadMapData* (*roadData)() = nullptr;
    // The road manager's look-up by position: the id of the road holding it; false when none.
    bool (*findRoadAt)(const KoMathVPU::Vector4& position, uint32_t& roadId) = nullptr;
    // The first trigger with the id, of any kind: its position; false when none.
    bool (*triggerPosition)(uint32_t id, KoMathVPU::Vector4& position) = nullptr;
    // The trigger ids of a challenge's checkpoints in order, at most `capacity`; the count
    // the challenge lists (0 for an unknown challenge).
    uint32_t (*challengeCheckpoints)(uint32_t challenge, uint32_t* ids, uint32_t capacity) = nullptr;
};

Links& GetLinks();
void ResetLinks();
} // namespace RoadRouteWorld

// The waypoints and the legs between them. Held by value in published records (the game-logic
// module's), so it has no virtual functions: a route type runs the state machine with its own
// leg, search and finish steps through `RunFrame`.
class RoadRouteBase
{
public:
    static constexpr int32_t kWaypoints = 8;

    enum State : int32_t
    {
        kIdle = 0,
        kStartRequested = 1,
        kRunningLegs = 2,
        kFinishing = 3,
        kDone = 4,
    };

    struct Waypoint
    {
        float x, y, z;
        uint32_t id;
        float distance; // FLT_MAX when added; a tracker keeps its distance along the route here
    };
    static_assert(sizeof(Waypoint) == 20);

    RoadRouteBase() { Leg.Clear(); }

    void Init(GameLogicModuleData* module);
    bool IsDone() const { return State == kDone; }
    bool IsComplete() const { return State == kDone; }
    void Reset();
    // Appends {position, id, FLT_MAX}; null, nothing kept, when the eight waypoints are taken.
    Waypoint* AddWaypoint(uint32_t id, const KoMathVPU::Vector4& position);

    // The challenge's checkpoints with their triggers' positions, when it lists at least two;
    // a checkpoint whose trigger is unknown is left out. False when nothing was added.
    bool AddWaypointsFromChallenge(uint32_t challenge);
    // Runs the legs from the first: leg result cleared, leg 1, state 2.
    void Start();

    // --- members in their order ---
    Waypoint waypoints[kWaypoints] = {};
    int32_t waypointCount = 0;
    GameLogicModuleData* owner = nullptr;
    int32_t State = kIdle;
    int32_t LegIndex = -1;
    RouteResult Leg;
    // Set when a reset or restart let go of a leg the AI module had not answered yet: the answer
    // still arrives in Leg, so no new leg is posted until it has and been thrown away.
    uint8_t legDraining = 0;

protected:
    // Clears the leg, or marks it to be drained while its answer is still out.
    void ReleaseLeg();
    // Posts the leg from waypoint LegIndex - 1 to LegIndex.
    void PostLeg();
    // One frame of the build. Route gives the steps: BeginSearch() when the build begins,
    // OnLegDone(leg, index) when leg `index` (waypoint index - 1 to index) has arrived, and
    // Finish() once the legs are done, true when the route is complete.
    template <class Route> static void RunFrame(Route& route)
    {
        switch (route.State)
        {
        case kIdle:
            return;
        case kStartRequested:
            route.BeginSearch();
            route.State = kRunningLegs;
            return;
        case kRunningLegs:
            if (route.legDraining != 0)
            {
                if (route.Leg.status.state == RequestStatus::kPending)
                    return;
                route.Leg.Clear();
                route.legDraining = 0;
            }
            if (route.Leg.status.state == RequestStatus::kNone)
            {
                if (route.LegIndex < 1)
                    route.LegIndex = 1;
                if (route.LegIndex >= route.waypointCount)
                    route.State = kFinishing;
                else
                    route.PostLeg();
            }
            else if (route.Leg.status.state == RequestStatus::kDone)
            {
                route.OnLegDone(route.Leg, route.LegIndex);
                ++route.LegIndex;
                route.Leg.Clear();
                if (route.LegIndex >= route.waypointCount)
                    route.State = kFinishing;
            }
            return;
        case kFinishing:
            if (route.Finish())
                route.State = kDone;
            return;
        case kDone:
            return;
        default:
            route.State = kIdle;
            return;
        }
    }
};

// A path of up to 8 road records (numbers into the road map's records).
struct RoadPath
{
    static constexpr uint32_t kRoads = 8;
    uint32_t roads[kRoads];
    uint32_t count;
};
static_assert(sizeof(RoadPath) == 36);

class RoadRoute : public RoadRouteBase
{
public:
    static constexpr uint32_t kRoads = 128;
    static constexpr int32_t kSearchSteps = 1025;
    static constexpr uint32_t kSearchQueue = 64;
    static constexpr uint8_t kRampKind = 4;
    static constexpr uint8_t kNotScanned = 2; // road flag: left out of the nearest-road scans

    void Init(GameLogicModuleData* module);
    void Reset();
    // Once per frame: the state machine of the build.
    void Update() { RunFrame(*this); }
    void OnLegDone(const RouteResult& leg, int32_t index);
    void BeginSearch();
    bool Finish();

    // Breadth first over the road map's records from `from` to `to` (record numbers): the path
    // of records up to the one before `to`, or an empty path when none is found within the
    // limits (64 paths queued, paths of at most 8 roads, 1025 steps). Ramps are never entered.
    static RoadPath FindPath(const RoadMapData& data, uint32_t from, uint32_t to);
    // The id of the road whose first or last point lies nearest the position, records left out
    // of the scans and records without points skipped, the first found on ties; false when none.
    static bool FindNearestRoad(const RoadMapData& data, const KoMathVPU::Vector4& position, uint32_t& roadId);

    // False, nothing kept, when the 128 roads are taken.
    bool AppendRoad(uint32_t id);
    bool HasRoad(uint32_t id) const;

    // --- members in their order ---
    uint32_t Roads[kRoads] = {};
    uint32_t RoadCount = 0;
    float Length = 0.0f;
    uint8_t HasStart = 0;
    uint8_t StartLinked = 0;
    uint8_t EndLinked = 0;
    KoMathVPU::Vector4 StartPosition{0.0f, 0.0f, 0.0f, 0.0f};
    KoMathVPU::Vector4 EndPosition{0.0f, 0.0f, 0.0f, 0.0f};

private:
    void ClearRoute();
    bool FindEndRoad(const RoadMapData& data, const KoMathVPU::Vector4& position, uint32_t& roadId) const;
};
