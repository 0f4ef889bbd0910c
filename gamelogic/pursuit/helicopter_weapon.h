#pragma once
// The police helicopter: placed above the road where it is deployed, it flies to its target
// racer, keeps ahead of it along the road, lights it with the searchlight, drops a spike strip in
// its path, repositions when it falls far behind or enters a forbidden area, and flies off when
// its time or its drop quota is used up. The owner's machine (the host for an AI owner) decides;
// the others follow its "HelicopterUpdate" and "HelicopterTeleported" messages. The body is a
// vehicle of the world that the helicopter spawns itself and flies through its body link.
#include <cstddef>
#include <cstdint>

#include "ai/ai_path.h"
#include "app/modules/module_command_header.h"
#include "core/math/vector.h"
#include "gamelogic/pursuit/helicopter_sound_record.h"
#include "gamelogic/pursuit/weapons/weapon.h"
#include "gamelogic/weapon_data.h"
#include "resource/ai_data.h"
#include "resource/loader/resource_handle.h"

struct GameLogicModuleData;
struct Competitor;
class NetworkMessage;
class HelicopterWeapon;

enum class EHelicopterState : uint32_t
{
    Approach = 0,
    Engage = 1,
    Chase = 2,
    Reposition = 3,
    DropSpikes = 4,
    // 5 is not used.
    Leave = 6,
};

// The weapon types the helicopter deals with.
inline constexpr uint32_t kHelicopterWeaponType = 1;
inline constexpr uint32_t kJammerWeaponType = 8;
inline constexpr uint32_t kHelicopterSpikeStripType = 11;

// The record through which the world spawns and flies the body. The spawn's reply comes back
// in `request` (state 3 once spawned, the spawned vehicle id in the result's low word).
struct HelicopterBodyLink
{
    static constexpr uint32_t kSpawned = 3;

    RequestStatus request;
    KoMathVPU::Matrix44 SnapTransform{};
    KoMathVPU::Vector4 SnapVelocity{};
    // Forward, turn, climb, sideways; each -1..1.
    float Controls[4] = {};
    KoMathVPU::Vector4 SearchlightTarget{};
    uint8_t SearchlightOn = 0;
    // A teleport was made this frame, so the flight controls were skipped.
    uint8_t Snapped = 0;

    uint32_t GetRequestState() const { return request.state; }
    uint32_t GetSpawnedVehicleId() const { return uint32_t(uint64_t(request.result)); }
};
static_assert(offsetof(HelicopterBodyLink, request) == 0 && sizeof(RequestStatus) == 16);

// What the helicopter asks of the rest of the game: the road, the weapons, the map, speech, the
// vehicle world and the world inbox. The table reads the real modules where they are there; a
// link left null answers "nothing" (no road point, no icon, no body). Tests put their own world
// in its place.
struct HelicopterLinks
{
    // Road placement: the road position `distance` along the route from the start (distance 0:
    // the nearest road position, on the event route and on free surface); false when none.
    bool (*getPositionAlongRoute)(const KoMathVPU::Vector4& start, const KoMathVPU::Vector4& direction,
                                  float distance, KoMathVPU::Vector4& position, KoMathVPU::Vector4& roadDirection) =
        nullptr;
    // The point `distance` ahead along the road from the position in the direction; false when none.
    bool (*walkAlongRoad)(const KoMathVPU::Vector4& start, const KoMathVPU::Vector4& direction, float distance,
                          KoMathVPU::Vector4& out) = nullptr;
    // The surface id under the point, 0 for none.
    uint32_t (*getSurfaceId)(const KoMathVPU::Vector4& point) = nullptr;
    // The point raised above the surface by the height, with the surface rules; null: by the height.
    KoMathVPU::Vector4 (*raiseAboveSurface)(const KoMathVPU::Vector4& point, float height) = nullptr;
    // The height of the nearest AI road segment under the point; the point's own off the network.
    float (*roadHeightAt)(const KoMathVPU::Vector4& point) = nullptr;
    // The position of the AI road node nearest the point; false when none.
    bool (*nearestRoadNode)(const KoMathVPU::Vector4& point, KoMathVPU::Vector4& node) = nullptr;
    // From the node nearest the point to its next node in the flat direction (unnormalised); false
    // when there is none.
    bool (*roadDirectionAt)(const KoMathVPU::Vector4& point, const KoMathVPU::Vector4& direction,
                            KoMathVPU::Vector4& out) = nullptr;
    // The route seeding: the path cleared and filled from the position and direction, following
    // the fenced junctions of the current challenge route.
    void (*seedPath)(AIPath& path, const KoMathVPU::Vector4& position, const KoMathVPU::Vector4& direction) = nullptr;

    // The weapons: the unlocked level of a type, a request (false when refused), the owner's live
    // weapon of a type given a new remaining lifetime, and whether a racer's live jammer covers
    // the point.
    uint32_t (*getUnlockedLevel)(uint32_t type) = nullptr;
    bool (*requestWeapon)(uint32_t type, uint32_t level, int32_t owner, float scalar,
                          const KoMathVPU::Vector4& position, const KoMathVPU::Vector4& direction) = nullptr;
    void (*setLiveWeaponLifetime)(int32_t owner, uint32_t type, float seconds) = nullptr;
    bool (*isJammedAt)(const KoMathVPU::Vector4& point) = nullptr;
    // The presentation's feedback sequence of the weapon.
    void (*startEffectSequence)(HelicopterWeapon& weapon, uint32_t index, bool detached) = nullptr;
    // The helicopter model of a level (stages 1 to 3).
    DovResource::THandle (*helicopterModel)(uint32_t level) = nullptr;

    // The road map's icons: an id (0 none), moved, removed.
    uint32_t (*addIcon)(const char* group, const char* name, const KoMathVPU::Vector4& position, float heading) =
        nullptr;
    void (*updateIcon)(uint32_t id, const KoMathVPU::Vector4& position, float heading) = nullptr;
    void (*removeIcon)(uint32_t id) = nullptr;

    // Sound: the helicopter voice pool, the bank, the mixer's channels and the listener.
    VoicePool* (*voicePool)() = nullptr;
    const HelicopterSoundBank* (*soundBank)() = nullptr;
    const AudioMixerChannelTable* (*mixerChannels)() = nullptr;
    KoMathVPU::Vector4 (*listenerPosition)() = nullptr;

    // The vehicle world: the body's matrix and velocity, and a car's wreck cause (0 none).
    bool (*getBody)(uint16_t vehicleId, KoMathVPU::Matrix44& matrix, KoMathVPU::Vector4& velocity) = nullptr;
    uint32_t (*getCarWreckCause)(int32_t car) = nullptr;
    // The AI road data the path follows; null without one.
    const AIData* (*roadData)() = nullptr;
    // The competitor the frame's state sync goes to, -1 none.
    int32_t (*stateSyncPeer)() = nullptr;
    // A speech event with its two competitors (-1 none) and the weapon type it sounds from; null:
    // the game-logic module's speech events.
    void (*playSpeech)(uint32_t event, int32_t first, int32_t second, uint32_t weaponType) = nullptr;
};

namespace HelicopterWorld
{
// The table in use, and the one that reads the real modules.
HelicopterLinks& GetLinks();
HelicopterLinks DefaultLinks();
void ResetLinks();
} // namespace HelicopterWorld

// The flight arithmetic, shared with the AI drivers where they need it.
namespace HelicopterFlight
{
// atan2(b.z, b.x) - atan2(a.z, a.x) wrapped into [-pi, pi], in every lane; lanes x and z are read.
void PlanarAngleDifference(KoMathVPU::Vector4& out, const KoMathVPU::Vector4& a, const KoMathVPU::Vector4& b);
} // namespace HelicopterFlight

// "HelicopterTeleported": the 52 bytes after the message header, sent as they stand.
#pragma pack(push, 1)
struct HelicopterTeleportPayload
{
    uint32_t reserved = 0;
    float position[4] = {};
    float forward[4] = {};
    float velocity[4] = {};
};
#pragma pack(pop)
static_assert(sizeof(HelicopterTeleportPayload) == 52 && offsetof(HelicopterTeleportPayload, position) == 4 &&
              offsetof(HelicopterTeleportPayload, forward) == 20 && offsetof(HelicopterTeleportPayload, velocity) == 36);

class HelicopterUpdateMessage;

class HelicopterWeapon final : public Weapon
{
public:
    static constexpr uint16_t kNoVehicle = 0xFFFF;
    static constexpr uint32_t kLevels = 3;

    // --- state logic ---
    static constexpr float kLeaveLifetime = 5.0f;
    static constexpr uint32_t kForbiddenSurfaces[2] = {224823, 224675};
    static constexpr uint32_t kForbiddenSpeech = 695849;
    static constexpr uint32_t kDropSpeech = 695850;
    static constexpr uint32_t kEmpSpeech = 744205;
    static constexpr float kTooFarDistance = 800.0f;
    static constexpr float kTooFarSeconds = 10.0f;
    static constexpr float kEngageDistance = 50.0f;
    static constexpr float kApproachLead = 35.0f;
    static constexpr float kEngageLeadRate = 0.2f;
    static constexpr float kChaseLeadMost = 400.0f;
    static constexpr float kChaseLeadLeast = 100.0f;
    static constexpr float kChaseLeadPerSpeed = 6.0f;
    static constexpr float kChaseLeadAhead = 100.0f;
    static constexpr float kRepositionWait = 3.0f;
    static constexpr float kDropLifetime = 6.0f;
    static constexpr float kDropStateSeconds = 30.0f;
    static constexpr float kPassedBy = -10.0f;
    static constexpr float kStripLifetimeAfterDrop = 2.75f;
    static constexpr float kLeaveSeconds = 5.0f;
    static constexpr float kHighClearance = 80.0f;
    static constexpr float kFollowClearance = 4.5f;
    static constexpr float kFollowClearanceRise = 2.0f;
    static constexpr float kStartHeight = 40.0f;
    static constexpr float kStartTilt = 0.261799f;
    // 200 mph in world units per second.
    static constexpr float kMostSnapSpeed = 89.408f;
    static constexpr float kOverheadDistance = 25.0f;
    // 20 mph.
    static constexpr float kDropSpeed = 8.9408f;
    static constexpr float kDropWait = 3.0f;
    static constexpr float kDropHeight = 20.0f;
    static constexpr float kDropRadius = 10.0f;
    static constexpr float kStripScalar = 15.0f;
    static constexpr uint32_t kSpawnKindA = 3;
    static constexpr uint32_t kSpawnKindB = 2;
    static constexpr uint32_t kDespawnKind = 3;
    static constexpr const char* kIconGroup = "WEAPON";
    static constexpr const char* kHelicopterIconName = "Helicopter";
    static constexpr const char* kRangeIconName = "HeliRange";

    // --- flight ---
    static constexpr float kPathLead = 30.0f;
    static constexpr float kPathFollowRadiusSquared = 625.0f;
    static constexpr int32_t kPathRebuildBelow = 16;
    static constexpr float kEngageSway = 5.0f;
    static constexpr float kSearchlightEnter = 800.0f;
    static constexpr float kSearchlightKeep = 1000.0f;
    static constexpr float kTopSpeed = 134.112f;        // 300 mph
    static constexpr float kSpeedOverTarget = 31.2928f; // 70 mph
    static constexpr float kOverSpeedBand = 10.0f;
    static constexpr float kTurnSlowFrom = 44.704f;     // 100 mph
    static constexpr float kTurnSlowBand = 5.0f;
    static constexpr float kSharpTurn = 0.7853982f;     // 45 degrees
    static constexpr float kClimbDeadBand = 0.25f;
    static constexpr float kClimbUpGain = 0.2f;
    static constexpr float kClimbDownGain = 0.05f;
    static constexpr float kGoalRadius = 5.0f;
    static constexpr float kForwardGain = 0.03f;
    static constexpr float kTurnGain = 0.1f;
    static constexpr float kFacingGain = 2.0f;
    static constexpr float kHeightProbes[4] = {0.5f, 1.0f, 1.5f, 0.0f};
    static constexpr float kPidGains[3] = {0.2f, 0.0f, 0.5f};
    static constexpr float kPidLimit = 20.0f;
    // What a received teleport may hold: a unit forward with some heading, a lane speed a
    // helicopter can have.
    static constexpr float kTeleportForwardLimit = 1.001f;
    static constexpr float kTeleportLeastHeading = 0.001f;
    static constexpr float kTeleportSpeedLimit = 1000.0f;

    // The base's part, the drop limits read from the definition, then the helicopter's own.
    void Init(GameLogicModuleData* owner, const DovResource::THandle& definitionHandle, const WeaponRequest& request,
              uint32_t id) override;
    // What Init does after the base and the drop limits: from the base's request fields.
    void InitFlight();
    void Release() override;
    void GetPosition(KoMathVPU::Vector4& out) const override { out = GetPosition(); }
    void GetTransform(KoMathVPU::Matrix44& out) const override { out = GetTransform(); }
    void GetDisplayTransform(KoMathVPU::Matrix44& out) const override { out = GetTransform(); }
    KoMathVPU::Vector4 GetPosition() const { return GetTransform().rows[3]; }
    // The body's world matrix while there is a body, else `Transform`.
    KoMathVPU::Matrix44 GetTransform() const;
    void Update(float dt) override;
    void HandleMessage(NetworkMessage& message);
    // An EMP hit it: the body's components are struck, the pilot speaks and it leaves.
    void HitByEmp();
    // The owner and the request's target as competitor indexes (-1 none).
    int32_t Owner() const { return int32_t(owner); }
    int32_t RequestTarget() const { return int32_t(target); }

    // The target's record when it is active with a car, else the owner's, else the local one's.
    const Competitor* GetTarget() const;
    // `VehicleId`; while it is unset, the spawned vehicle id once the spawn is done; else -1.
    int32_t GetVehicleId() const;
    // The body's speed; 0 without a body.
    float GetSpeed() const;
    KoMathVPU::Vector4 GetBodyVelocity() const;
    bool CanChase(int32_t competitor) const;

    void UpdateStates();
    void FollowTarget(float lead);
    bool ShouldDrop() const;
    void DropSpikeStrip();
    void Teleport();
    void CheckOverhead(const KoMathVPU::Matrix44& car, const KoMathVPU::Vector4& carVelocity, float along);
    void SpawnBody();
    void StartLeaving();
    void StartReposition(bool nearTarget);
    void SetState(EHelicopterState next);

    void UpdateSteerPoint();
    void ComputeControls(float dt);
    void GetDesiredHeight(float& height) const;
    void SeedPath(const KoMathVPU::Vector4& position, const KoMathVPU::Vector4& direction);
    void RebuildPath();

    void FillUpdate(HelicopterUpdateMessage& message) const;
    // False, with nothing changed, for a state the helicopter does not have.
    bool ApplyUpdate(const HelicopterUpdateMessage& message);
    static HelicopterTeleportPayload MakeTeleportPayload(const KoMathVPU::Vector4& position,
                                                         const KoMathVPU::Vector4& forward,
                                                         const KoMathVPU::Vector4& velocity);
    // False, with nothing changed, for a place outside the world, a forward that is not a unit
    // heading or a speed past 1000 on a lane (NaN included).
    bool ApplyTeleport(const HelicopterTeleportPayload& payload);

    // The drop limits of levels 0, 1 and 2 from the definition (none without one).
    int32_t dropLimits[kLevels] = {};
    // The body's record: the id the world gave the body, its place, its controls and snaps.
    WeaponData body{};

    // --- the helicopter's own, in order ---
    KoMathVPU::Matrix44 Transform{};
    KoMathVPU::Vector4 FlyToPoint{};
    KoMathVPU::Vector4 SteerPoint{};
    KoMathVPU::Vector4 Facing{};
    KoMathVPU::Vector4 Clearance{};
    KoMathVPU::Matrix44 TeleportTransform{};
    KoMathVPU::Vector4 TeleportVelocity{};
    uint8_t TeleportPending = 0;
    AIPath Path{};
    HelicopterBodyLink BodyLink{};
    PIDController SidewaysPid{};
    int32_t Target = -1;
    uint16_t VehicleId = kNoVehicle;
    EHelicopterState State = EHelicopterState::Approach;
    float StateTime = 0.0f;
    uint32_t BodyId = 0;
    uint32_t HelicopterIcon = 0;
    uint32_t RangeIcon = 0;
    HelicopterSoundRecord Sound{};
    uint32_t StripsDropped = 0;
    uint8_t DroppedInState = 0;
    uint8_t InSearchlightRange = 0;
    uint8_t RepositionNearTarget = 0;
    uint8_t OverheadCheck = 1;

private:
    bool IsOwnerInCharge() const;
    void Retarget();
    void SendState() const;
    void ApplyPendingTeleport();
    void UpdateSoundsAndIcons();
    void PublishToBody();
    bool TargetCar(KoMathVPU::Matrix44& transform, KoMathVPU::Vector4& carVelocity) const;
    float Heading() const;
    int32_t DropLimit() const;
};
