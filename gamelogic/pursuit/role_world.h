#pragma once
// What the pursuit roles read of, and post to, the rest of the game: the vehicle world's wrecked
// and disable flags, current event record and driven-by-AI command, the reset planner's teleport
// and pending state, the road placement queries, the race results and the race-distance
// tracker's distances to the finish, the traffic module's marks of the vehicles a competitor hit
// and the race car's no-bust byte. Each goes through one link of a table; the default links read
// the running modules (an entry no module can fill is left empty and answers "none"), and tests
// put their own world in its place. Beside them, the few module and competitor values
// the roles write are kept in a RoleHost (role_host.h) the pursuit manager holds.
#include <cstdint>

#include "core/math/vector.h"

namespace RoleWorld
{
// The options of a road position query.
enum RouteOption : uint32_t
{
    kPreferEventRoute = 1u << 0,
    kRequireStraight = 1u << 1,
    kRequireWide = 1u << 2,
    kUseLeftEdge = 1u << 3,
    kRequireSpan = 1u << 4,
    kRequireFreeSurface = 1u << 5,
};

// A road position found along a route: the point, the road's direction there, the offset of the
// chosen edge and the free span beside it.
struct RoadPosition
{
    KoMathVPU::Vector4 position{};
    KoMathVPU::Vector4 direction{};
    float edgeOffset = 0.0f;
    float span = 0.0f;
};

// Where a walk along the road network ended: the point, the road's direction and side vector
// there, and the road's half width.
struct RoadWalk
{
    KoMathVPU::Vector4 point{};
    KoMathVPU::Vector4 direction{};
    KoMathVPU::Vector4 side{};
    float halfWidth = 0.0f;
};

// One record of the scene module's results of the frame, as the bust camera reads it.
struct SceneResult
{
    uint32_t kind = 0;
    uint32_t volumeType = 0;
    uint8_t flag = 0;
    uint8_t flags = 0;
    KoMathVPU::Vector4 position{};
};

struct Links
{
    // The vehicle world reports the car as crashed: its wrecked flag.
    bool (*isCarCrashed)(int32_t car) = nullptr;
    // The kind (1..5) of the vehicle world's current event record for the car; 0 for none.
    int32_t (*getCurrentEventKind)(int32_t car) = nullptr;
    // The race car touching the car, -1 none.
    int32_t (*findCarInContact)(int32_t car) = nullptr;
    // Vehicle-world command 15 {flag, car}.
    void (*postDrivenByAI)(int32_t car, uint8_t flag) = nullptr;
    // The reset planner still has a request for the competitor.
    bool (*isResetPending)(int32_t competitor) = nullptr;
    void (*teleportVehicle)(int32_t competitor, const KoMathVPU::Vector4& position,
                            const KoMathVPU::Vector4& direction, float speed, uint32_t trafficOption,
                            uint32_t flags) = nullptr;
    bool (*getCompetitorRouteDirection)(int32_t competitor, KoMathVPU::Vector4& out) = nullptr;
    bool (*getPositionAlongRoute)(const KoMathVPU::Vector4& from, const KoMathVPU::Vector4& direction,
                                  float distance, uint32_t options, RoadPosition& out) = nullptr;
    // The competitor's place in the race results, -1 without a result entry.
    int32_t (*getFinishPosition)(int32_t competitor) = nullptr;
    // The competitor's distance to the finish; the float maximum when unknown.
    float (*getDistanceToFinish)(int32_t competitor) = nullptr;
    bool (*isTrafficTouched)(int32_t competitor, uint32_t vehicle) = nullptr;
    // Traffic command 10 {vehicle, competitor}.
    void (*postTrafficTouched)(uint32_t vehicle, int32_t competitor) = nullptr;
    // The race car record's no-bust byte (the record keeps none: left empty).
    bool (*isNoBustCar)(int32_t car) = nullptr;
    // Race-car command 18.
    void (*resetCarDamage)(int32_t car) = nullptr;
    // The first live roadblock: its place and its owner; false without one.
    bool (*findLiveRoadblock)(KoMathVPU::Vector4& position, int32_t& owner) = nullptr;
    // The car's wreck cause: 3 EMP, 4 spike strip, 5 helicopter spike strip; 0 for none.
    int32_t (*getWreckCause)(int32_t car) = nullptr;
    // What the vehicle world marked the car as crashed into: 0 nothing, 1 the world, 2 traffic.
    int32_t (*getCrashKind)(int32_t car) = nullptr;
    // The velocity the vehicle world kept for a car crashed into the world (its vehicle state 3
    // or 4); false when it kept none.
    bool (*getKeptVelocity)(int32_t car, KoMathVPU::Vector4& out) = nullptr;
    // The reset planner's ResetAlongRoad; null: the module's planner.
    void (*resetAlongRoad)(int32_t competitor, const KoMathVPU::Vector4& position, const KoMathVPU::Vector4& direction,
                           float firstDistance, float secondDistance, uint32_t mode, uint32_t flags) = nullptr;
    // The AI route query: walk the distance along the road network from the position in the
    // direction; false when there is no road.
    bool (*walkRoad)(const KoMathVPU::Vector4& from, const KoMathVPU::Vector4& direction, float distance,
                     RoadWalk& out) = nullptr;
    // The car's bodies are at rest (linear and angular limits 0.5 on each axis).
    bool (*isCarAtRest)(int32_t car) = nullptr;
    // The vehicle world's motion summary of the car: its road point and its position.
    bool (*getMotionSummary)(int32_t car, KoMathVPU::Vector4& roadPoint, KoMathVPU::Vector4& position) = nullptr;
    // The car is among the vehicle world's impacted vehicles, with the impact's value.
    bool (*getCarImpact)(int32_t car, float& impact) = nullptr;
    // The first view's camera: position, forward and whether it is paused; false without one.
    bool (*getFirstViewCamera)(KoMathVPU::Vector4& position, KoMathVPU::Vector4& forward, bool& paused) = nullptr;
    // The half extents of the car's box; false without one.
    bool (*getCarBox)(int32_t car, KoMathVPU::Vector4& halfExtents) = nullptr;
    // A segment query to the scene module.
    void (*postSegmentProbe)(const KoMathVPU::Vector4& start, const KoMathVPU::Vector4& end, uint64_t tag,
                             uint32_t kind) = nullptr;
    // Up to capacity of the scene module's result records of the frame; the count written.
    uint32_t (*getSceneResults)(SceneResult* out, uint32_t capacity) = nullptr;
    // The race car's damage level 0..1 (default: the race cars' record).
    float (*getCarDamage)(int32_t car) = nullptr;
    // Either of the vehicle's two impact-disable flags.
    bool (*isCarDisabled)(int32_t car) = nullptr;
    // A weapon type's lifetime in seconds at the level (the weapon definitions); 0 unknown.
    float (*getWeaponLifetime)(uint32_t type, int32_t level) = nullptr;
    // Vehicle-world command 20 {victim car, attacker car, level}: the EMP's hit.
    void (*postTrackedHit)(int32_t victimCar, int32_t attackerCar, uint32_t level) = nullptr;
};

Links& GetLinks();
Links DefaultLinks();
void ResetLinks();

bool IsCarCrashed(int32_t car);
int32_t GetCurrentEventKind(int32_t car);
int32_t FindCarInContact(int32_t car);
void PostDrivenByAI(int32_t car, uint8_t flag);
bool IsResetPending(int32_t competitor);
void TeleportVehicle(int32_t competitor, const KoMathVPU::Vector4& position, const KoMathVPU::Vector4& direction,
                     float speed, uint32_t trafficOption, uint32_t flags);
bool GetCompetitorRouteDirection(int32_t competitor, KoMathVPU::Vector4& out);
bool GetPositionAlongRoute(const KoMathVPU::Vector4& from, const KoMathVPU::Vector4& direction, float distance,
                           uint32_t options, RoadPosition& out);
int32_t GetFinishPosition(int32_t competitor);
float GetDistanceToFinish(int32_t competitor);
bool IsTrafficTouched(int32_t competitor, uint32_t vehicle);
void PostTrafficTouched(uint32_t vehicle, int32_t competitor);
bool IsNoBustCar(int32_t car);
void ResetCarDamage(int32_t car);
bool FindLiveRoadblock(KoMathVPU::Vector4& position, int32_t& owner);
int32_t GetWreckCause(int32_t car);
constexpr int32_t kCrashedIntoWorld = 1;
constexpr int32_t kCrashedIntoTraffic = 2;
int32_t GetCrashKind(int32_t car);
bool GetKeptVelocity(int32_t car, KoMathVPU::Vector4& out);
float GetCarDamage(int32_t car);
bool IsCarDisabled(int32_t car);
float GetWeaponLifetime(uint32_t type, int32_t level);
void PostTrackedHit(int32_t victimCar, int32_t attackerCar, uint32_t level);
} // namespace RoleWorld

