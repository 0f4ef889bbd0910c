#pragma once
// A damaged car's visible damage: loose parts swinging on hinges with the car's motion, sparks
// they throw now and then, smoke from a damaged or wrecked car, and the car's deformation
// animation sampled every drawn frame.
#include <cstdint>

#include "animation/animation_cursor.h"
#include "core/math/shake_random.h"
#include "racecar/entity_controller.h"

class RaceCarRecord;

// Instance fields of the damage controller.
namespace CarDamageInstance
{
constexpr uint32_t kAnimationAt = 32;
constexpr uint32_t kZonesAt = 40;
constexpr uint32_t kZoneCountAt = 44;
constexpr uint32_t kSmokeItemsAt = 48;
constexpr uint32_t kSmokeItemCountAt = 52;
constexpr uint32_t kStartFlagAt = 56;
constexpr uint32_t kBytes = 57;
} // namespace CarDamageInstance

// A damage zone record (one hinged part).
namespace DamageZoneRecord
{
constexpr uint32_t kAttachmentAt = 32;
constexpr uint32_t kSparkValuesAt = 48; // angle a, angle b, damage threshold, gravity factor
constexpr uint32_t kXAxisAt = 64;
constexpr uint32_t kZAxisAt = 96;
constexpr uint32_t kYAxisAt = 128;
constexpr uint32_t kNameAt = 160;
constexpr uint32_t kFirstEffectAt = 168;
constexpr uint32_t kSecondEffectAt = 172;
constexpr uint32_t kSelectorAt = 176;
constexpr uint32_t kLocatorKeyAt = 180;
constexpr uint32_t kForceScaleAt = 184;
constexpr uint32_t kWreckedOnlyAt = 188;
constexpr uint32_t kBytes = 189;
} // namespace DamageZoneRecord

// A smoke item definition: its locator list's key and its emitter's two effect ids.
namespace SmokeItemRecord
{
constexpr uint32_t kLocatorKeyAt = 32;
constexpr uint32_t kFirstEffectAt = 36;
constexpr uint32_t kSecondEffectAt = 40;
constexpr uint32_t kBytes = 44;
} // namespace SmokeItemRecord

// One axis of a hinge.
struct HingeChannel
{
    float angle = 0.0f;
    float velocity = 0.0f;
    float lower = 0.0f;
    float upper = 0.0f;
    float driveGain = 0.0f;
    float stiffness = 0.0f;
    float damping = 0.0f;
    float unused = 0.0f;

    // From an axis record (k, d, G at +0, +4, +8; L, U at +16, +20): zero G or U become 0.001
    // and a zero L -0.001, so a hinge the data leaves empty stays practically still.
    void Init(const uint8_t* axis);
};

// One step of a hinge axis: spring, damping, the move clamped to the limits, and no velocity left
// at a limit.
void HingeChannelStep(HingeChannel& c, float dt);

namespace VehicleDamage
{
constexpr float kDamagedLevel = 0.91f;
bool IsDamagedOrWrecked(const RaceCarRecord& car);
} // namespace VehicleDamage

class CarDamageController final : public EntityController
{
public:
    static constexpr uint32_t kTypeId = 283177;
    static constexpr uint32_t kMaxZones = 64;
    static constexpr uint32_t kMaxSmokeEmitters = 256;
    static constexpr uint32_t kMaxSmokeItems = 64;
    static constexpr float kMovingSpeedSquared = 64.0f;
    static constexpr float kSmokeRise = 0.4f;
    static constexpr float kSmokeFall = 4.0f;
    static constexpr float kSmokeStopSpeed = 3.0f;
    static constexpr float kGravity = 9.81f;
    static constexpr float kDegrees = 0.017453292f;

    struct Zone
    {
        HingeChannel axes[3]; // x, y, z
        uint32_t nameHash = 0;
        uint32_t sparkEmitter = kNoEmitter;
        float sparkTimer = 0.0f;
        uint8_t sparkArmed = 0;
        KoMathVPU::Vector4 lastVelocity = {};
        KoMathVPU::Vector4 work = {};
    };

    static EntityController* Create(MemoryHeap& heap, const ControllerInstanceRef& ref, Entity* owner);

    void Start() override;
    bool Stop() override;
    bool Update(float dt) override;

    uint32_t GetZoneCount() const { return zoneCount; }
    const Zone& GetZone(uint32_t i) const { return zones[i]; }
    uint32_t GetSmokeEmitterCount() const { return smokeCount; }
    uint32_t GetSmokeEmitter(uint32_t i) const { return i < smokeCount ? smokeEmitters[i] : kNoEmitter; }
    float GetSmokeIntensity() const { return smokeIntensity; }
    uint32_t GetChannelCount() const { return channelCount; }
    const AnimationCursor* GetCursors() const { return cursors; }
    ShakeRandom& GetRandom() { return random; }

private:
    CarDamageController(const ControllerInstanceRef& ref, Entity* owner, uint32_t zoneTotal,
                        uint32_t channels, uint32_t smokeTotal);
    const uint8_t* ZoneRecord(uint32_t i) const;
    const uint8_t* SmokeItem(uint32_t i) const;
    void StopEmitters();
    void SampleChannels(float a, float b, float r);
    void HingeStep(float t, const KoMathVPU::Vector4& w, const KoMathVPU::Vector4& c,
                   const KoMathVPU::Vector4& region, float deformA, float deformB, bool wrecked);
    void SmokeStep(float t, const KoMathVPU::Vector4& w, const KoMathVPU::Vector4& c, bool wreckedOrDisabled);

    Entity* vehicle = nullptr;
    DovResource::THandle ownerModel;
    DovResource::THandle instance;
    DovResource::THandle animation;
    AnimationCursor* cursors = nullptr;
    ShakeRandom random;
    float accumulated = 0.0f;
    float smokeIntensity = 0.0f;
    uint32_t smokeCount = 0;
    uint32_t zoneCount = 0;
    uint32_t channelCount = 0;
    Zone* zones = nullptr;
    uint32_t* smokeEmitters = nullptr;
};
