#pragma once
#include <cstdint>

#include "core/math/vector.h"

class PhysicsObject;
class RigidBody;

// How two vehicles (or a vehicle and another object) push each other: the shares of every impulse
// each takes, the friction and restitution sources, which body's lift is capped, and whether the
// contact is a ram. Chosen per pair of contact classes when the pair's contact set is built.

// What the pair parameters need to know of an object. The race-car and traffic fields live with
// the vehicle code, which describes its objects through PhysicsWorld::describeContactSubject; an
// object it does not describe is of class 5 (anything else).
struct PairContactSubject
{
    enum Family : uint8_t
    {
        kOther = 0,
        kRaceCar = 1,
        kTraffic = 2,
        kGeneric = 3
    };
    // Competitor types of the car's driver, as the game logic gives them.
    enum Driver : uint8_t
    {
        kLocalPlayer = 0,
        kRemotePlayer = 1,
        kAI = 2,
        kNoDriver = 255
    };

    uint8_t family = kOther;
    uint8_t driver = kNoDriver;
    // Race cars: the wreck state (0 drivable), the two knocked flags, the wreck-pending and soft
    // flags, the two contact flags and the state byte after the frozen flag.
    uint32_t wreckState = 0;
    uint8_t knockedA = 0;
    uint8_t knockedB = 0;
    uint8_t wreckPending = 0;
    uint8_t soft = 0;
    uint8_t contactFlagA = 0;
    uint8_t contactFlagB = 0;
    uint8_t stateAfterFrozen = 0;
    // Traffic: the traffic flag.
    uint8_t trafficFlag = 0;
    // Lane x is the car's angular share.
    KoMathVPU::Vector4 angularShare{};
    // The main body's linear velocity and forward axis, and the chassis shape's half extents and
    // centre in the main body's coordinates (zero without a chassis shape).
    KoMathVPU::Vector4 velocity{};
    KoMathVPU::Vector4 forward{};
    KoMathVPU::Vector4 chassisHalfExtents{};
    KoMathVPU::Vector4 chassisCentre{};

    // 0 a race car in normal state, 1 a wrecked or knocked race car, 2 a traffic car, 3 a traffic
    // car with its traffic flag, 4 a generic object, 5 anything else.
    uint32_t GetContactClass() const;
    // Either knocked flag.
    bool IsKnocked() const { return knockedA != 0 || knockedB != 0; }
    // First contact flag clear, second set.
    bool IsRamCapable() const { return contactFlagA == 0 && contactFlagB != 0; }
    // The main body's velocity, forward axis and chassis shape from the object (nothing else).
    void TakeBodyFrom(const PhysicsObject& object);
};

struct PairContactParams
{
    // Lift cap selector: B's upward push capped, A's, or neither.
    static constexpr uint32_t kCapB = 0;
    static constexpr uint32_t kCapA = 1;
    static constexpr uint32_t kCapNone = 2;
    // Closing speeds along the subject's forward axis that make a ram: 100 mph, and 20 mph for an
    // AI car against a special one.
    static constexpr float kRamSpeed = 44.704f;
    static constexpr float kAIRamSpeed = 8.9408f;

    KoMathVPU::Vector4 staticSource;  // w lane
    KoMathVPU::Vector4 kineticSource; // w lane
    KoMathVPU::Vector4 linearShareA;  // lane x of each share
    KoMathVPU::Vector4 linearShareB;
    KoMathVPU::Vector4 angularShareA;
    KoMathVPU::Vector4 angularShareB;
    KoMathVPU::Vector4 restitutionSource; // w lane
    KoMathVPU::Vector4 ramHalfExtents;
    KoMathVPU::Vector4 ramBoxCentre;
    float ramWidthScale;
    uint32_t liftCap;
    uint8_t ramSubjectIsA;
    uint8_t ramEnabled;

    // The parameters of the pair by their two contact classes; a swapped cell runs its builder
    // with the objects exchanged and mirrors the result.
    static PairContactParams Select(const PairContactSubject& a, const PairContactSubject& b);
    // Shares of A and B exchanged, lift cap A and B exchanged, and the ram subject with them, so
    // the result reads from the pair's own body A.
    void Mirror();

    // The builders of the table, each with its own first object as A.
    static PairContactParams BuildDefault();
    static PairContactParams BuildBothFlaggedTraffic();
    static PairContactParams BuildFixedObject();
    static PairContactParams BuildSpecialVsTraffic(const PairContactSubject& a);
    static PairContactParams BuildRaceCars(const PairContactSubject& a, const PairContactSubject& b);
    static PairContactParams BuildRaceCarVsSpecial(const PairContactSubject& a, const PairContactSubject& b);
    static PairContactParams BuildRaceCarVsTraffic(const PairContactSubject& a, const PairContactSubject& b,
                                                   bool flaggedTraffic);
};

// The closing speed that the ram tests compare: the subject's velocity minus the other's, along
// the subject's forward axis.
float RamClosingSpeed(const PairContactSubject& subject, const PairContactSubject& other);
