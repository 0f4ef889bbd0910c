#pragma once
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "core/math/vector.h"
#include "physics/body_contact_set.h"

class RigidBody;

// What a race car's vehicle set remembers from one step to the next (48 bytes): the mode change,
// the timers, the modes and counts and the head-on limit switch.
struct alignas(16) VehicleContactMemory
{
    KoMathVPU::Vector4 modeChangeVelocity;
    KoMathVPU::Vector4 timers;
    int32_t previousMode;
    int32_t headOnCount;
    int32_t updateCount;
    uint8_t headOnLimitEnabled;
};
static_assert(sizeof(VehicleContactMemory) == 48);

// A race car's chassis against fixed geometry. The rows and phases are the one-body set's; each
// step the contact is classified into a mode that sets the restitution, the friction and how
// much the contact may turn the car, so walls push the car along rather than spin or lift it.
struct alignas(16) VehicleContactSet : BodyContactSet
{
    static constexpr uint32_t kTuningFloats = 25;
    enum Mode : int32_t
    {
        kNoContact = 0,
        kHeadOn = 1,
        kGlancing = 2,
        kForced = 3,
        kResolved = 4
    };
    // Seconds a mode outlives its contact.
    static constexpr float kGraceSeconds = 0.15f;
    // Horizontal speeds squared below this classify as no contact.
    static constexpr float kStillSpeedSquared = 0.0001f;
    // A row this steep (|normal . up|) is never the wall the car drives into.
    static constexpr float kSteepNormal = 0.8f;
    // A row at least this steep is ground, not wall, and keeps its normal.
    static constexpr float kWallNormal = 0.707f;

    KoMathVPU::Vector4 modeChangeVelocity; // w the impact speed when the mode last changed
    // x this step's restitution impulses, y seconds in mode 0 after a contact, z glancing ramp.
    KoMathVPU::Vector4 timers;
    int32_t previousMode;
    int32_t headOnCount;
    int32_t updateCount;
    uint8_t headOnLimitEnabled;
    KoMathVPU::Vector4 rotationDamping;
    KoMathVPU::Vector4 wallFlattening;
    KoMathVPU::Vector4 mode1Restitution;
    KoMathVPU::Vector4 glancingParams;
    KoMathVPU::Vector4 mode1Damping;
    KoMathVPU::Vector4 mode1Friction;
    KoMathVPU::Vector4 mode1Flattening;
    KoMathVPU::Vector4 forcedParams; // w the car's least rotation damping q
    KoMathVPU::Vector4 resolveParams;
    ContactRow* bestRow;
    int32_t mode;
    uint8_t bestRowIndex;
    // The race car whose surface record the set reads and writes back.
    uint8_t contactIndex;

    // The one-body header with no restitution or friction, the memory zero, the parameters from
    // the 25 tuning floats; mode 3 when forced.
    void Init(ContactRow* rowArray, uint32_t body, const float* tuning, float minimumDamping, bool forced);
    // The mode of this step's rows: 0 for a car standing still or with no wall ahead of it, 2
    // for a slow or glancing hit, 1 for a hit inside the head-on cone.
    int32_t ClassifyMode(const RigidBody& body, const KoMathVPU::Vector4& dt);
    // Once per step after the rows: the mode with its memory, then the damping, flattening and
    // friction of the mode, then the wall normals flattened.
    void UpdateMode(const RigidBody& body, const KoMathVPU::Vector4& dt);
    void FlattenWallNormals(const RigidBody& body);
    float GetRotationDamping(const ContactRow& row, const RigidBody& body) const;
    // 1 / k along the row's normal with the rotational part damped; g = 1 - d goes out.
    float GetEffectiveMass(const RigidBody& body, const ContactRow& row, float* g) const;

    void SolvePenetration(RigidBody& body, const KoMathVPU::Vector4& dt, const KoMathVPU::Vector4& invDt);
    // The one-body summary, then the restitution of the mode.
    void Summarise(const RigidBody& body);
    // Pushes only, never pulls; nothing in mode 0.
    void SolveRestitution(RigidBody& body, const KoMathVPU::Vector4& dt);
    // Friction scaled down by q; the first active row that no longer slides ends the walk.
    void ApplyFriction(RigidBody& body, const KoMathVPU::Vector4& dt);

    // The car's memory into a set just initialised, and back out after the solve.
    void Restore(const VehicleContactMemory& memory);
    void Save(VehicleContactMemory* memory) const;

    float GetImpactSpeed(const ContactRow& row) const { return -row.speeds.x; }
    float GetModeChangeSpeed() const { return modeChangeVelocity.w; }
    float GetGraceTimer() const { return timers.y; }
    float GetGlancingRamp() const { return timers.z; }
    float GetStaticFriction() const { return meanTarget.w; }
    float GetKineticFriction() const { return meanNormal.w; }
};
static_assert(sizeof(VehicleContactSet) <= 512, "a vehicle set fits its stride");
// The vehicle fields follow the one-body header with no gap: a header of whole 16-byte lanes
// leaves none before the first vector. A derived set is not standard-layout, so the exact offset
// is measured on a real set by the tests.
static_assert(std::is_standard_layout_v<BodyContactSet> &&
              sizeof(BodyContactSet) % alignof(KoMathVPU::Vector4) == 0 && alignof(KoMathVPU::Vector4) == 16);
