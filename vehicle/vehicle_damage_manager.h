#pragma once
#include <cstdint>

#include "core/math/vector.h"

class CollisionAnalyzer;
struct CarContactRecord;
class TrafficPhysicsObject;
class RaceCarPhysicsObject;
class VehicleContactLists;
class VehicleSimWorld;
class VehicleWorldModule;
struct VehicleContactMemory;
class OnPlayerSetDamageBarMessage;

// What a car last took: -1 kind and attacker for none.
struct LastHitRecord
{
    int32_t kind = -1;
    uint32_t extraWord = 0;
    float amount = 0.0f;
    float spare = 0.0f;
    int32_t attacker = -1;
};
static_assert(sizeof(LastHitRecord) == 20);

// A short-lived record that steers a race car's motion for a moment after a hit.
struct alignas(16) ImpactRecord
{
    enum Type : uint32_t
    {
        kWorld = 0,
        kCarHit = 1,
        kCarHitOther = 2,
        kCarHitHard = 3,
        kCarHitOtherHard = 4,
        kTracked = 5,
        kWeapon = 6,
    };
    static constexpr float kDuration = 0.5f;

    KoMathVPU::Vector4 hitPoint = {};
    KoMathVPU::Vector4 secondPoint = {};
    KoMathVPU::Vector4 startPosition = {};
    KoMathVPU::Vector4 elapsed = {};
    KoMathVPU::Vector4 secondTimer = {};
    KoMathVPU::Vector4 duration = {};
    int32_t car = -1;
    int32_t otherCar = -1;
    uint32_t type = kWorld;
    uint32_t extraWord = 0;
    KoMathVPU::Vector4 impactVector = {};
    uint32_t quadrant = 0;
    uint8_t firstUpdate = 0;
    uint8_t knocked = 0;

    // 1 - clamp(elapsed / duration, 0, 1), lane by lane.
    KoMathVPU::Vector4 RemainingFraction() const;
    // Every duration lane at most its elapsed lane.
    bool HasExpired() const;
    void Reset() { *this = ImpactRecord{}; }
    // 1 or 3: the car was hit; 2 or 4: it hit the other; 1 to 4: car against car.
    static bool WasHit(uint32_t t) { return t == kCarHit || t == kCarHitHard; }
    static bool HitOther(uint32_t t) { return t == kCarHitOther || t == kCarHitOtherHard; }
    static bool IsCarAgainstCar(uint32_t t) { return t >= kCarHit && t <= kCarHitOtherHard; }
};
static_assert(sizeof(ImpactRecord) == 144);

// What one car-against-car contact looks like to the victim.
struct CarImpactGeometry
{
    KoMathVPU::Matrix44 victimPose;
    KoMathVPU::Vector4 victimHalfExtents;
    float victimSpeed;
    KoMathVPU::Matrix44 otherPose;
    KoMathVPU::Vector4 otherHalfExtents;
    float otherSpeed;
    KoMathVPU::Vector4 point;
    // Metres per second.
    float closingSpeed;
};

struct CarImpactClass
{
    int32_t impactClass = 5;
    int32_t side = 0;
};

// Turns hits on the race cars into damage, wrecks, attacker records and impact records, and
// keeps the other players told of each damage change.
class VehicleDamageManager
{
public:
    static constexpr int32_t kCars = 8;
    static constexpr int64_t kNever = INT64_MIN;
    static constexpr float kDamageStep = 0.01f;
    static constexpr float kWreckRating = 0.91f;
    // Radians per second a weapon hit adds to the victim's yaw rate.
    static constexpr float kWeaponSpin = 2.0f;

    void Construct(VehicleWorldModule* module, CollisionAnalyzer* analyser, VehicleSimWorld* simWorld,
                   VehicleContactLists* contactLists);
    void Reset();

    // The damage rule; false when the hit changed nothing.
    bool ApplyDamage(RaceCarPhysicsObject* victim, RaceCarPhysicsObject* attacker,
                     const KoMathVPU::Vector4& amount, const KoMathVPU::Vector4& mask, int32_t kind,
                     int32_t mode, uint32_t extraWord, int32_t zone);
    // Takes the value when its lane 0 moved by more than 0.01, and tells the peers online.
    void SetDamageAndNotify(RaceCarPhysicsObject* vehicle, const KoMathVPU::Vector4& value);
    void SetDamageEnabled(uint8_t enabled);
    void WeaponHit(int32_t victimCar, int32_t attackerCar, uint8_t flag);
    // The weapon hit's spin about the victim's up axis, in the sense it already turns.
    static void SpinAfterWeaponHit(RaceCarPhysicsObject& victim);
    void TrackedHit(int32_t victimCar, int32_t attackerCar, int32_t level);
    void Wreck(int32_t victimCar, int32_t attackerCar);
    // False when the car was never hit by another.
    bool GetLastAttacker(int32_t car, int32_t* attacker, int64_t* timeUs) const;

    void PreStep(const KoMathVPU::Vector4& dt);
    void ReadDamageMessages();
    // The cooldowns fall and, outside a playing cutscene, the collisions turn into damage.
    void UpdateImpacts(const KoMathVPU::Vector4& dt);

    static CarImpactClass ClassifyCarImpact(const CarImpactGeometry& g);
    // The car-against-car, car-against-object and world contacts of every race car this update.
    void ProcessCollisions(const KoMathVPU::Vector4& dt);
    // Damage and an impact record for one contact of car with another race car, a world contact
    // (or the object contacts) and a long contact between two cars. strength is 0..1; a full
    // strength is a hit of 100.
    void CarImpact(int32_t car, int32_t otherCar, const CarContactRecord& contact, const CarImpactClass& c,
                   float strength);
    void WorldImpact(int32_t car, int32_t impactClass, float strength, const KoMathVPU::Vector4& point,
                     const KoMathVPU::Vector4& secondPoint, const KoMathVPU::Vector4& impactVector);
    void SustainedContact(int32_t car, int32_t otherCar, const CarContactRecord& contact, float strength);
    // A light traffic vehicle that the race car drives into is pushed along its forward axis.
    static void ShoveTraffic(const RaceCarPhysicsObject& raceCar, TrafficPhysicsObject& traffic);
    // A traffic vehicle that is not parked tumbles about (0, h, 0) while its tumble flag is set,
    // else about its origin.
    static void SetTumbleCentreOfMass(TrafficPhysicsObject& traffic);
    // The effect of the car's record on its motion, once per update while the record runs.
    void ApplyMotionEffect(ImpactRecord& record, RaceCarPhysicsObject& vehicle, const KoMathVPU::Vector4& dt);
    // The direction of the car's driver's route at its node, which a weapon hit steers the car
    // towards; none leaves the yaw alone.
    bool (*getDriverRoutePoint)(int32_t car, KoMathVPU::Vector4& point) = nullptr;
    // False when the car already has a record and the type is not 3 or 4, or when type 1 names
    // an other car that is itself busy.
    bool StartImpact(uint32_t type, int32_t kind, int32_t car, int32_t otherCar, uint32_t extraWord,
                     const KoMathVPU::Vector4& hitPoint, const KoMathVPU::Vector4& secondPoint,
                     const KoMathVPU::Vector4& impactVector);
    void EndImpact(int32_t car);
    void AdvanceImpacts(const KoMathVPU::Vector4& dt);
    // The car's wall contact of the last solve when it lasted more than two updates in a contact
    // mode; null otherwise. Its mode, update count and summed restitution impulse make the hit.
    const VehicleContactMemory* WallContactOf(int32_t car) const;
    bool HasImpact(int32_t car) const { return car >= 0 && car < kCars && (impactMask >> car) & 1u; }
    // The record's bit in the active mask; a record that is not one of the manager's is not active.
    bool IsImpactActive(const ImpactRecord& record) const;
    // Active, and its car was the one hit (type 1 or 3).
    bool IsImpactKind1Or3(const ImpactRecord& record) const;
    // Command 11 and a vehicle going: the record, the last hit and the hit flag.
    void ClearImpactsOf(int32_t car);

    VehicleWorldModule* module = nullptr;
    CollisionAnalyzer* analyser = nullptr;
    VehicleSimWorld* simWorld = nullptr;
    VehicleContactLists* contactLists = nullptr;
    ImpactRecord impacts[kCars];
    uint64_t impactMask = 0;
    uint8_t damageSwitch = 0;
    KoMathVPU::Vector4 cooldown[kCars] = {};
    KoMathVPU::Vector4 contactTime[kCars] = {};
    uint8_t sustainedContact[kCars] = {};
    uint8_t drivenByAI[kCars] = {};
    LastHitRecord lastHits[kCars];
    uint8_t hitFlags[kCars] = {};
    int32_t lastAttacker[kCars] = {};
    int64_t lastAttackTime[kCars] = {};
    int32_t localPlayerCar = -1;
    int32_t spareWord = -1;
    int32_t mostRecentlyHit = -1;

private:
    RaceCarPhysicsObject* CarVehicle(int32_t car) const;
    void Send(const OnPlayerSetDamageBarMessage& message);
    bool IsOnline() const;
};
