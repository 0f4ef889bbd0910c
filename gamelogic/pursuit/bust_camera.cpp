// The transforms the bust sequence's cameras are placed by: where the bust began, where the road
// leads, where the victim comes to rest, a trucking point running down the road, the live places
// of victim and aggressor, and the victim's stop, camera-plane and impact-shake values.
#include <algorithm>
#include <cmath>

#include "animation/runtime/geometry.h"
#include "app/modules/manager_call_log.h"
#include "gamelogic/game_logic_module.h"
#include "gamelogic/pursuit/busting_manager.h"
#include "gamelogic/pursuit/pursuit_world.h"
#include "gamelogic/pursuit/role_world.h"

namespace bust_camera_detail
{
using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

// Speeds are in metres per second. This is the floor for the projected distance, which therefore
// is at least kProjectedBase.
constexpr float kMinimumBustSpeed = 22.0f;
constexpr float kProjectedBase = 40.0f;
constexpr float kProjectedPerSpeed = 60.0f / 45.0f;
constexpr float kRoadAhead = 10.0f;
constexpr float kMovingMph = 10.0f;
constexpr float kCameraMilesPerHour = 0.44704f;
constexpr float kTruckingSpeed = 100.0f * 0.44704f;
constexpr float kCentreRaise = 1.0f;
constexpr float kStillComponent = 0.1f;
constexpr float kFinalStaticBase = 2.0f;
constexpr float kFinalStaticPerSpeed = 0.9f;
constexpr float kSummaryRaise = 0.4f;
constexpr float kProbeHalfLength = 10.0f;
// Goes into the upper 32 bits of the probe's id, with the victim's car in the lower 32.
constexpr uint64_t kProbeTag = 9;
constexpr uint32_t kProbeKind = 2;
constexpr float kPlaneFrames = 8.0f;
constexpr float kPlaneMargin = 0.3f;
// The share of the shake lost per call, not per second, so the fade follows the call rate.
constexpr float kShakeDecay = 0.1f;
constexpr float kShakeImpact = 5.0f;
constexpr float kShakeDistance = 100.0f;
constexpr uint32_t kSceneResultKind = 2;
constexpr uint32_t kProbeVolumeType = 9;
constexpr uint8_t kSceneIgnoredBit = 1u << 4;
constexpr uint32_t kMostSceneResults = 64;

const Vector4 kUp{0.0f, 1.0f, 0.0f, 0.0f};

// Gives a + b * s and keeps a's w, so a point stays a point. With s = -1 it is the difference of
// two points.
Vector4 Add(const Vector4& a, const Vector4& b, float s)
{
    return Vector4{a.x + b.x * s, a.y + b.y * s, a.z + b.z * s, a.w};
}

float Dot(const Vector4& a, const Vector4& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

Vector4 Negated(const Vector4& v)
{
    return Vector4{-v.x, -v.y, -v.z, 0.0f};
}

Matrix44 Look(const Vector4& position, const Vector4& forward)
{
    Matrix44 m{};
    AnimationRuntime::Matrix44BuildLookBasis(m, position, forward, kUp);
    return m;
}

// The road link may be unset, which counts as a failed walk. The callers read the result only on
// true and otherwise keep the transform they had.
bool Walk(const Vector4& from, const Vector4& direction, float distance, RoleWorld::RoadWalk& out)
{
    const RoleWorld::Links& l = RoleWorld::GetLinks();
    return l.walkRoad != nullptr && l.walkRoad(from, direction, distance, out);
}

// -1 stands for no module or no active competitor, and callers must test for it before reading the
// car.
int32_t CameraCarOf(const GameLogicModuleData* module, int32_t c)
{
    const Competitor* record = module != nullptr ? module->competitors.GetActive(c) : nullptr;
    return record != nullptr ? record->car : -1;
}
} // namespace bust_camera_detail
using namespace bust_camera_detail;

// Fixes kTransform to the aggressor's car as the bust begins. UpdateTransforms takes its road
// directions and the trucking start from it, so this has to run first.
void BustingManager::ComputeStartTransforms(int32_t aggressor)
{
    const int32_t car = CameraCarOf(module, aggressor);
    if (car == -1)
        return;
    const PursuitWorld::CarFacts f = PursuitWorld::ReadCar(car);
    const float s = std::max(std::sqrt(Dot(f.velocity, f.velocity)), kMinimumBustSpeed);
    AnimationRuntime::Matrix44BuildLookBasis(transforms[kTransform], f.transform.rows[3], f.transform.rows[2],
                                             f.transform.rows[1]);
    // The distance grows with speed from 40 at 22 m/s: at 67 m/s it is 40 + 45 * 60 / 45 = 100.
    RoleWorld::RoadWalk walk;
    if (Walk(f.transform.rows[3], f.transform.rows[2], kProjectedBase + (s - kMinimumBustSpeed) * kProjectedPerSpeed,
             walk))
        transforms[kTransformProjected] = Look(walk.point, walk.direction);
}

void BustingManager::UpdateTransforms()
{
    if (sequencePair.count == 0)
        return;
    // The cameras follow the first pair of the sequence and no other.
    const BustPair pair = sequencePair.pairs[0];
    const int32_t victimCar = CameraCarOf(module, pair.victim);
    if (victimCar == -1)
        return;
    const PursuitWorld::CarFacts v = PursuitWorld::ReadCar(victimCar);
    if (v.active == 0)
        return;
    const RoleWorld::Links& l = RoleWorld::GetLinks();
    const int32_t aggressorCar = CameraCarOf(module, pair.aggressor);
    if (aggressorCar != -1)
    {
        // Done before the victim's physical test, so the aggressor's place stays current even when
        // the victim's car has no physical state.
        const PursuitWorld::CarFacts a = PursuitWorld::ReadCar(aggressorCar);
        if (a.active != 0 && a.physical != 0)
            transforms[kTransformAggressor] = a.transform;
    }
    if (v.physical == 0)
        return;
    // Nothing in this method clears the flag again, so one moment at rest freezes the movement
    // transform below for good.
    if (l.isCarAtRest != nullptr && l.isCarAtRest(victimCar))
        bustedRacerStopped = 1;
    const Vector4& position = v.transform.rows[3];
    transforms[kTransformVictim] = v.transform;
    // A reference into the transform that is replaced below, so the comparison has to come first.
    // A car that has not moved since the last update keeps its old heading.
    const Vector4& moveFrom = transforms[kTransformSpeederMovement].rows[3];
    const bool moved = position.x != moveFrom.x || position.y != moveFrom.y || position.z != moveFrom.z;
    const float speedMph = std::sqrt(Dot(v.velocity, v.velocity)) / kCameraMilesPerHour;
    // Such a velocity is parallel to kUp or zero and gives no heading to build a look basis from.
    const bool alongUp = v.velocity.x == 0.0f && v.velocity.z == 0.0f;
    if (bustedRacerStopped == 0 && moved && speedMph > kMovingMph && !alongUp)
    {
        // Cannot be zero here, as the speed is above 10 mph, about 4.47 m/s.
        const float length = std::sqrt(Dot(v.velocity, v.velocity));
        transforms[kTransformSpeederMovement] =
            Look(position, Vector4{v.velocity.x / length, v.velocity.y / length, v.velocity.z / length, 0.0f});
    }
    RoleWorld::RoadWalk walk;
    // Ten units along the road from the victim, in the direction the aggressor faced at the start,
    // looking back towards the victim.
    if (Walk(position, transforms[kTransform].rows[2], kRoadAhead, walk))
        transforms[kTransformRacerRoad] = Look(walk.point, Negated(walk.direction));
    Vector4 roadPoint{}, summaryPosition{};
    // Takes its facing from the movement transform, so it must follow that update.
    if (l.getMotionSummary != nullptr && l.getMotionSummary(victimCar, roadPoint, summaryPosition))
        transforms[kTransformRacerNearestRoad] = Look(roadPoint, transforms[kTransformSpeederMovement].rows[2]);
    // A walk of no length gives the road at the victim's own position: its centre point, side
    // direction and half width.
    if (Walk(position, transforms[kTransform].rows[2], 0.0f, walk))
    {
        const Vector4 centre = Add(walk.point, kUp, kCentreRaise);
        Vector4 verge = Add(centre, walk.side, walk.halfWidth);
        // The verge on the far side of the road from the victim.
        if (Dot(Add(verge, centre, -1.0f), Add(position, centre, -1.0f)) > 0.0f)
            verge = Add(centre, walk.side, -walk.halfWidth);
        Vector4 look = Negated(walk.direction);
        // A moving victim is looked at against its motion, flattened to the ground. One component
        // above the limit also keeps h from being zero in the division.
        if (std::fabs(v.velocity.x) > kStillComponent || std::fabs(v.velocity.z) > kStillComponent)
        {
            const float h = std::sqrt(v.velocity.x * v.velocity.x + v.velocity.z * v.velocity.z);
            look = Vector4{-v.velocity.x / h, 0.0f, -v.velocity.z / h, 0.0f};
        }
        transforms[kTransformVictimRoadCentre] = Look(centre, look);
        transforms[kTransformVictimRoadVerge] = Look(verge, look);
    }
    // The distance stands still while the clock is stopped, but the transform is still refreshed.
    // At 1/60 s a frame adds 44.704 / 60, about 0.75.
    if (PursuitWorld::IsClockRunning())
        truckingDistance += PursuitWorld::FrameSeconds() * kTruckingSpeed;
    if (Walk(transforms[kTransform].rows[3], transforms[kTransform].rows[2], truckingDistance, walk))
        transforms[kTransformTrucking] = Look(walk.point, walk.direction);
}

void BustingManager::UpdateFinalStatic()
{
    if (sequencePair.count == 0)
        return;
    const int32_t victimCar = CameraCarOf(module, sequencePair.pairs[0].victim);
    if (victimCar == -1)
        return;
    const PursuitWorld::CarFacts v = PursuitWorld::ReadCar(victimCar);
    if (v.active == 0)
        return;
    const RoleWorld::Links& l = RoleWorld::GetLinks();
    if (v.physical != 0)
    {
        const float h = std::sqrt(v.velocity.x * v.velocity.x + v.velocity.z * v.velocity.z);
        // A victim at rest has no direction of its own, so the road's is used. UpdateTransforms
        // sets it and should have run before.
        Vector4 d = transforms[kTransformRacerRoad].rows[2];
        float k = kFinalStaticBase;
        if (h > kStillComponent)
        {
            // d points against the motion, so going -k along it puts the camera ahead of the car,
            // looking back at it. At 20 m/s, k is 2 + 0.9 * 20 = 20.
            d = Vector4{-v.velocity.x / h, 0.0f, -v.velocity.z / h, 0.0f};
            k = kFinalStaticBase + kFinalStaticPerSpeed * h;
        }
        Vector4 p = v.transform.rows[3];
        Vector4 roadPoint{}, summaryPosition{};
        if (l.getMotionSummary != nullptr && l.getMotionSummary(victimCar, roadPoint, summaryPosition))
            p = Add(summaryPosition, kUp, kSummaryRaise);
        transforms[kTransformRacerFinalStaticLook] = Look(p, d);
        transforms[kTransformRacerFinalStatic] = Look(Add(p, d, -k), d);
        if (l.postSegmentProbe != nullptr)
            l.postSegmentProbe(Add(p, d, -kProbeHalfLength), Add(p, d, kProbeHalfLength),
                               kProbeTag << 32 | uint32_t(victimCar), kProbeKind);
    }
    // Cleared before the tests below, so an early return leaves no old hit standing. The plane
    // distance, in contrast, keeps its last value then.
    victimHitCameraPlane = 0;
    Vector4 cameraPosition{}, cameraForward{}, half{};
    bool paused = false;
    if (v.physical == 0 || !PursuitWorld::IsClockRunning() || l.getFirstViewCamera == nullptr ||
        !l.getFirstViewCamera(cameraPosition, cameraForward, paused) || paused || l.getCarBox == nullptr ||
        !l.getCarBox(victimCar, half))
        return;
    cameraPlaneDistance = kNoCameraPlane;
    for (int corner = 0; corner < 8; ++corner)
    {
        // The three bits of the corner number choose the signs: corner 5 is +x, -y, +z.
        const float x = (corner & 1) != 0 ? half.x : -half.x;
        const float y = (corner & 2) != 0 ? half.y : -half.y;
        const float z = (corner & 4) != 0 ? half.z : -half.z;
        const Matrix44& m = v.transform;
        const Vector4 world{m.rows[0].x * x + m.rows[1].x * y + m.rows[2].x * z + m.rows[3].x,
                            m.rows[0].y * x + m.rows[1].y * y + m.rows[2].y * z + m.rows[3].y,
                            m.rows[0].z * x + m.rows[1].z * y + m.rows[2].z * z + m.rows[3].z, 1.0f};
        // The signed distance along the camera's view; the smallest of the eight belongs to the
        // corner nearest the plane, and it is negative for a corner behind it.
        cameraPlaneDistance = std::min(cameraPlaneDistance, Dot(Add(world, cameraPosition, -1.0f), cameraForward));
    }
    if (cameraPlaneDistance > 0.0f)
    {
        // Positive when the victim comes towards the camera. At 30 m/s and 1/60 s a frame, eight
        // frames cover 4 and the margin makes 4.3, so a nearest corner closer than that counts as
        // a hit.
        const float closing = -Dot(v.velocity, cameraForward);
        victimHitCameraPlane = PursuitWorld::FrameSeconds() * kPlaneFrames * closing + kPlaneMargin > cameraPlaneDistance;
    }
}

void BustingManager::UpdateImpactShake()
{
    // Comes before the returns, so the shake fades even with no pair or no new impact: 0.5 becomes
    // 0.45.
    victimImpactShake -= victimImpactShake * kShakeDecay;
    if (sequencePair.count == 0)
        return;
    const int32_t victimCar = CameraCarOf(module, sequencePair.pairs[0].victim);
    float impact = 0.0f;
    const RoleWorld::Links& l = RoleWorld::GetLinks();
    if (victimCar == -1 || PursuitWorld::ReadCar(victimCar).physical == 0 || l.getCarImpact == nullptr ||
        !l.getCarImpact(victimCar, impact))
        return;
    // A new impact replaces the faded value rather than adding to it. An impact of 2.5 with the
    // plane 20 away gives 0.5 * 0.8 = 0.4. The distance is the one UpdateFinalStatic last stored.
    victimImpactShake = std::min(std::fabs(impact) / kShakeImpact, 1.0f) *
                        (1.0f - std::clamp(cameraPlaneDistance / kShakeDistance, 0.0f, 1.0f));
}

void BustingManager::UpdateSequenceEntities()
{
    ManagerCallLog::Record("Busting", "UpdateSequenceEntities");
    const RoleWorld::Links& l = RoleWorld::GetLinks();
    if (sequenceState != kPlaying || l.getSceneResults == nullptr)
        return;
    RoleWorld::SceneResult results[kMostSceneResults];
    const uint32_t n = l.getSceneResults(results, kMostSceneResults);
    // The count is held to the array size in case the link reports more results than it was given
    // room for. If several results match, the last one stands.
    for (uint32_t i = 0; i < n && i < kMostSceneResults; ++i)
        if (results[i].kind == kSceneResultKind && results[i].volumeType == kProbeVolumeType && results[i].flag != 0 &&
            (results[i].flags & kSceneIgnoredBit) == 0)
            transforms[kTransformRacerFinalStatic].rows[3] = Add(results[i].position, kUp, kSummaryRaise);
}
