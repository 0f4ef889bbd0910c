#pragma once
// A live weapon: the base every weapon class starts with (request copy, definition and level
// record, lifetime, sounds, one feedback sequence, the live counts), the classes of the types and
// the factory that builds one in its storage slot.
#include <cstdint>

#include "core/math/shake_random.h"
#include "core/math/vector.h"
#include "app/modules/module_command_header.h"
#include "gamelogic/modes/pursuit_services.h"
#include "gamelogic/pursuit/weapons/weapon_types.h"
#include "gamelogic/weapon_data.h"

struct GameLogicModuleData;
class WeaponsManager;

// A request to create a weapon.
struct WeaponRequest
{
    static constexpr uint32_t kNoTarget = 0xFFFFFFFFu;

    // The defaults with the type, owner and level given.
    void Set(uint32_t weaponType, uint32_t ownerCompetitor, uint32_t weaponLevel);

    KoMathVPU::Vector4 position{0.0f, 0.0f, 0.0f, 0.0f};
    KoMathVPU::Vector4 direction{0.0f, 0.0f, 1.0f, 0.0f};
    // The spike strip's initial velocity; every class copies it.
    KoMathVPU::Vector4 velocity{0.0f, 0.0f, 0.0f, 0.0f};
    uint32_t type = WeaponType::None;
    uint32_t level = 0;
    float scalar = 0.0f;
    uint32_t owner = 0;
    uint32_t target = kNoTarget;
    // The model's 64-bit resource id, low word first.
    uint32_t model[2] = {0, 0};
    uint32_t extra = 0;
};

// Two words naming where a weapon's sounds are heard from.
struct WeaponSoundContext
{
    uint32_t words[2] = {0, 0};
};

class Weapon
{
public:
    static constexpr int32_t kNoSound = 0x7FFFFFFF;
    static constexpr uint64_t kSoundIdHigh = 0x01000000ull << 32;
    static constexpr int32_t kSoundPriority = 8;
    static constexpr uint32_t kPositionalMode = 1;
    static constexpr uint32_t kSecondSoundMode = 5;

    Weapon() = default;
    Weapon(const Weapon&) = delete;
    Weapon& operator=(const Weapon&) = delete;

    // The nine operations every class has, in this order.
    virtual void Init(GameLogicModuleData* owner, const DovResource::THandle& definitionHandle,
                      const WeaponRequest& request, uint32_t id);
    virtual void Release();
    virtual void GetPosition(KoMathVPU::Vector4& out) const { out = position; }
    // Identity rotation at the position.
    virtual void GetTransform(KoMathVPU::Matrix44& out) const;
    virtual void GetDisplayTransform(KoMathVPU::Matrix44& out) const { GetTransform(out); }
    virtual void Update(float dt);
    virtual void Notify() {}
    virtual void GetModel(uint32_t out[2]) const
    {
        out[0] = model[0];
        out[1] = model[1];
    }
    virtual bool HasHitAnyone() const { return false; }

    void TickLifetime(float dt);
    // Hit queue entry and "PlayerHitWeapon"; success false records a miss.
    void ReportHit(bool success, int32_t victim);
    // Sound id 0 plays nothing and leaves the handle at none.
    void PlaySound(int32_t& handle, uint32_t id, bool positional);
    void PlaySecondSound(int32_t& handle, uint32_t id);
    void PlayEndingSound();
    void FollowSound();
    void StartEffectSequence(uint32_t index, bool detached);
    // Sequence 0 again once the current one has finished.
    void RestartEffectSequence();

    WeaponDefinition GetDefinition() const { return WeaponDefinition(definition); }
    // The local competitor's presentation for its own weapons, the others' for the rest.
    WeaponPresentation GetPresentation() const;
    bool IsOwnerLocal() const;
    static bool IsSoundHandle(int32_t handle) { return handle >= 0 && handle != kNoSound; }

    GameLogicModuleData* module = nullptr;
    WeaponsManager* manager = nullptr;
    KoMathVPU::Vector4 position{};
    KoMathVPU::Vector4 direction{};
    KoMathVPU::Vector4 velocity{};
    uint32_t type = WeaponType::None;
    uint32_t level = 0;
    float scalar = 0.0f;
    uint32_t owner = 0;
    uint32_t target = WeaponRequest::kNoTarget;
    uint32_t model[2] = {0, 0};
    uint32_t extra = 0;
    DovResource::THandle definition{};
    DovResource::THandle levelRecord{};
    WeaponSoundContext soundContext{};
    float lifetime = 0.0f;
    uint32_t instanceId = 0;
    int32_t loopSound = kNoSound;
    int32_t secondSound = kNoSound;
    uint32_t sequence = 0;
    uint8_t sequenceDetached = 0;

protected:
    ~Weapon() = default;
};

struct PlayerLockOnData;

// CopEMP (2) and RacerEMP (6): a lock-on weapon that scans a cone ahead of the owner's car, keeps
// its target in a wider cone and fires when its countdown runs out.
class EmpWeapon final : public Weapon
{
public:
    static constexpr float kAcquisitionRange[3] = {100.0f, 110.0f, 120.0f};
    static constexpr float kHoldingRange[3] = {110.0f, 120.0f, 130.0f};
    static constexpr float kAcquisitionDegrees = 5.0f;
    static constexpr float kHoldingDegrees = 17.5f;
    static constexpr float kConeOffset = -4.0f;
    static constexpr float kCountdown = 5.0f;
    static constexpr float kShownSeconds = 2.0f;
    static constexpr float kCopySeconds = 1.0f;
    static constexpr float kFlashProgress = 0.8f;
    static constexpr float kLeadingFactor = 1.1f;
    static constexpr uint32_t kTargetedCopSpeech = 695928;
    static constexpr uint32_t kTargetedRacerSpeech = 695993;
    static constexpr uint32_t kHelicopterSpeech = 695908;
    static constexpr uint32_t kHelicopterBounty = 590054;

    void Init(GameLogicModuleData* owner, const DovResource::THandle& definitionHandle, const WeaponRequest& request,
              uint32_t id) override;
    void Release() override;
    void Update(float dt) override;
    // A received "EMPUpdate": the target becomes the competitor of that player (-1 none).
    void HandleEmpUpdate(int32_t targetPlayer);
    bool CanTargetHelicopter() const;
    void SetCountdown(float seconds);
    float AcquisitionRange() const { return kAcquisitionRange[level < 3 ? level : 2]; }
    float HoldingRange() const { return kHoldingRange[level < 3 ? level : 2]; }

    float savedLifetime = 0.0f;
    uint8_t fired = 0;
    uint8_t localWasTarget = 0;
    uint8_t showLockOn = 1;
    uint8_t helicopterLock = 0;
    uint8_t ownerDisabled = 0;
    uint8_t cancelled = 0;
    // Its target was the local competitor at its last update.
    uint8_t targetedLocal = 0;
    int32_t scanSound = kNoSound;
    int32_t lockSound = kNoSound;
    int32_t missSound = kNoSound;

private:
    void StartLockSound();
    void StopSound(int32_t& handle);
    PlayerLockOnData* OwnerRecord() const;
    void ResetOwnerRecord() const;
    bool IsTargetInHoldingCone() const;
    void Fire();
};

// RacerSpikeStrip (3), CopSpikeStrip (4) and HelicopterSpikeStrip (11): a world entity that
// deploys after a short arming delay, punctures the tyres of the first car whose wheel touches
// it, counts the cars of the other side that pass it, and contracts when jammed or near its end.
class SpikeStripWeapon final : public Weapon
{
public:
    static constexpr uint16_t kNoEntity = 0xFFFF;
    static constexpr uint32_t kCreated = 3;
    static constexpr float kArmingDelay = 0.25f;
    static constexpr float kHelicopterArmingDelay = 0.1f;
    static constexpr float kDeploySeconds = 0.5f;
    static constexpr float kHelicopterDeploySeconds = 2.0f;
    static constexpr float kContractSeconds = 0.75f;
    static constexpr float kJammedSeconds = 1.0f;
    static constexpr float kApproachRadius = 35.0f;
    static constexpr float kMissSeconds = 2.5f;
    static constexpr float kFloorHeight = -500.0f;
    static constexpr float kLandingSpeed = 0.1f;
    static constexpr uint32_t kJammedBounty = 618478;
    static constexpr uint32_t kJammedSequence = 697741;
    static constexpr uint32_t kEntityPresent = 0xFF01;
    static constexpr uint32_t kEntityAbsent = 0xFF00;
    // The weapons manager's models of the cop and the racer strip.
    static constexpr uint32_t kCopModel = 3;
    static constexpr uint32_t kRacerModel = 4;

    void Init(GameLogicModuleData* owner, const DovResource::THandle& definitionHandle, const WeaponRequest& request,
              uint32_t id) override;
    void Release() override;
    void GetTransform(KoMathVPU::Matrix44& out) const override { out = transform; }
    void GetDisplayTransform(KoMathVPU::Matrix44& out) const override { out = transform; }
    void Update(float dt) override;

    // The strip contracts over that many seconds and ends then; once, and only with its entity.
    void Trigger(float seconds);
    // The queries of the AI drivers.
    uint32_t GetEntityState() const { return entityId != kNoEntity ? kEntityPresent : kEntityAbsent; }
    float GetWidth() const { return 2.0f * boxHalf.x * deployScale.x; }
    // The lowest competitor whose wheel is on the armed strip; -1 before arming or once triggered.
    int32_t FindVictim() const;
    // A wheel of the competitor's car touches the strip.
    bool IsWheelOnStrip(int32_t competitor) const;
    float ArmingDelay() const { return type == WeaponType::HelicopterSpikeStrip ? kHelicopterArmingDelay : kArmingDelay; }
    float DeploySeconds() const
    {
        return type == WeaponType::HelicopterSpikeStrip ? kHelicopterDeploySeconds : kDeploySeconds;
    }
    KoMathVPU::Vector4 DeployedScale() const;
    // Seconds since creation: the level's lifetime minus what remains.
    float Age() const;

    uint32_t entityTag = 0;
    uint16_t entityId = kNoEntity;
    uint8_t armed = 0;
    uint8_t triggered = 0;
    uint8_t hit[8] = {};
    float side[8] = {};
    float timePast[8] = {};
    uint8_t missed[8] = {};
    uint8_t approached[8] = {};
    // The world answers the creation here; it keeps this address until it has run the command.
    RequestStatus entityRequest{};
    KoMathVPU::Matrix44 transform{};
    KoMathVPU::Vector4 deployScale{};
    KoMathVPU::Vector4 boxHalf{};
    KoMathVPU::Vector4 boxCentre{};
    uint8_t landed = 0;
    uint8_t jammed = 0;

private:
    void TrackMisses();
};

// Overdrive (5): after an arming delay the owner's nitrous boost of the level, until the lifetime
// runs out or the car crashes.
class OverdriveWeapon final : public Weapon
{
public:
    static constexpr float kArmingDelay = 2.0f;
    // A speed at or below this percentage of the previous frame's ends the boost.
    static constexpr float kCrashPercent = 80.0f;
    static constexpr uint32_t kCleanRunAward = 37;
    static constexpr uint32_t kCleanRunBounty = 618484;

    void Init(GameLogicModuleData* owner, const DovResource::THandle& definitionHandle, const WeaponRequest& request,
              uint32_t id) override;
    void Release() override;
    void GetPosition(KoMathVPU::Vector4& out) const override;
    void GetDisplayTransform(KoMathVPU::Matrix44& out) const override;
    void Update(float dt) override;

    float armingDelay = 0.0f;
    int32_t boostLoop = kNoSound;
    int32_t boostSecond = kNoSound;
    float previousSpeed = 0.0f;
    uint8_t ended = 0;
    uint8_t touched = 0;
    uint8_t remoteSoundStarted = 0;
};

// Jammer (8): on its first update it jams the cops in range; spike strips and helicopters of the
// police hold back while it lives.
class JammerWeapon final : public Weapon
{
public:
    static constexpr uint32_t kRangeField = 0x61858da3;
    static constexpr uint32_t kMessage = 204330;
    static constexpr const char* kMessageSender = "Pursuit";
    static constexpr const char* kIconGroup = "WEAPON";
    static constexpr const char* kIconNames[2] = {"Cloak", "Cloak2"};

    void Init(GameLogicModuleData* owner, const DovResource::THandle& definitionHandle, const WeaponRequest& request,
              uint32_t id) override;
    void Release() override;
    void GetPosition(KoMathVPU::Vector4& out) const override;
    void GetTransform(KoMathVPU::Matrix44& out) const override;
    void GetDisplayTransform(KoMathVPU::Matrix44& out) const override;
    void Update(float dt) override;
    // The pursuit rules' jammer range; 0 without the rule parameters.
    float Range() const;

    uint32_t icons[2] = {0, 0};
    uint8_t scanned = 0;
    uint8_t empJammed = 0;
    uint8_t messageShown = 0;
};

// RoadBlock (9): asks the roadblock manager for a barrier, waits until it is placed, then watches
// the racers (hits, getting through, the warning), shows on the map when due and ends when nobody
// is near once its lifetime has run down.
class RoadBlockWeapon final : public Weapon
{
public:
    static constexpr uint32_t kCompetitors = 8;
    static constexpr uint32_t kMostKnockedCars = 10;
    static constexpr uint32_t kKeptKnockedCars = 2;
    static constexpr float kLoadedRadius = 50.0f;
    static constexpr float kLateralOffset = 1.0f;
    static constexpr float kZero = 1.1920929e-7f;
    static constexpr float kHoldSeconds = 5.0f;
    static constexpr float kHoldRadius = 350.0f;
    static constexpr int64_t kEndDelayUs = 3000000;
    static constexpr float kSampleDistanceSquared = 2500.0f;
    static constexpr float kSampleHeight = 5.0f;
    static constexpr float kApproachDistanceSquared = 22500.0f;
    static constexpr float kThroughSeconds = 1.0f;
    static constexpr float kRollDistanceSquared = 100.0f;
    static constexpr float kEffectSeconds = 1.0f;
    static constexpr float kEffectEpsilon = 1.5258789e-5f;
    static constexpr float kWarningSpeedMph = 100.0f;
    static constexpr float kWarningCosine = 0.866f;
    static constexpr float kKnockStrength = 15.0f;
    static constexpr uint32_t kWarningSequence = 0;
    static constexpr uint32_t kHitSequence = 2;
    static constexpr uint32_t kJammerType = 8;
    static constexpr const char* kIconGroup = "WEAPON";
    static constexpr const char* kIconName = "RoadBlock";
    static constexpr const char* kRangeIconName = "RoadblockRange";
    static constexpr int32_t kNoMessage = 0x7FFFFFFF;

    struct KnockedCar
    {
        int32_t state = -1;
        uint32_t vehicle = 0;
        KoMathVPU::Vector4 direction{};
    };

    RoadBlockWeapon();
    void Init(GameLogicModuleData* owner, const DovResource::THandle& definitionHandle, const WeaponRequest& request,
              uint32_t id) override;
    void Release() override;
    void GetDisplayTransform(KoMathVPU::Matrix44& out) const override;
    void Update(float dt) override;
    bool HasHitAnyone() const override { return AnyHit != 0; }

    // The ring of eight draws in [1, 2) filled from the seed (Init seeds it from the clock).
    void SeedRing(uint64_t seed) { random.Reset(seed); }
    // The value the slot held before this draw stored the next one, less 1: 0..1.
    float Draw() { return random.NextUnitFloat(); }

    void HoldWhileOccupied();
    void Finish(int64_t endTimeUs, bool immediate);
    bool HasGotThrough(int32_t c);
    // Within 10 of the barrier: the roll was made; hit tells whether the car ran into it.
    bool RollAIHit(int32_t c, bool& hitOut, bool force);
    bool HasCarContact(int32_t c) const;
    bool AreCarsLive() const;
    void ApplyEffect(int32_t c);
    void TickEffect(int32_t c, float dt);
    void SelectKnockedCars(int32_t c);
    void UpdateKnockedCars();
    // The placed barrier's side of the point: the triple product with its two ends.
    float SideOf(const KoMathVPU::Vector4& p) const;

    RoadblockHandle PlacementRecord{};
    uint8_t Requested = 0;
    uint8_t Captured = 0;
    uint8_t WarningDone = 0;
    uint8_t AnyHit = 0;
    uint8_t Hit[kCompetitors] = {};
    uint8_t GotThrough[kCompetitors] = {};
    uint8_t Sampled[kCompetitors] = {};
    float SideSign[kCompetitors] = {};
    float TimeBeyond[kCompetitors] = {};
    uint8_t EffectSet[kCompetitors] = {};
    float EffectTimer[kCompetitors] = {};
    uint8_t Approached[kCompetitors] = {};
    KoMathVPU::Vector4 PointA{};
    KoMathVPU::Vector4 Centre{};
    KoMathVPU::Vector4 PointB{};
    KnockedCar KnockedCars[kMostKnockedCars];
    uint32_t KnockedCarCount = 0;
    ShakeRandom random;
    int32_t HudMessageHandle = kNoMessage;
    uint32_t RoadBlockIcon = 0;
    uint32_t RangeIcon = 0;
    uint8_t ShownOnMap = 0;
    uint8_t Finished = 0;
    uint8_t AICrashReported = 0;

private:
    void WatchRacer(int32_t c, float dt);
    void ShowOnMap();
    RoadblockManager* Manager() const;
};

namespace WeaponFactory
{
// A weapon of the request's type built in its storage and initialised; null when the type has
// no class, its live limit is reached or its storage is full.
Weapon* Create(WeaponsManager& manager, const WeaponRequest& request, uint32_t id);
} // namespace WeaponFactory
