#pragma once
#include <cstddef>
#include <cstdint>

#include "core/math/vector.h"

class RigidBody;

// One contact point between two moving bodies.
struct alignas(16) PairContactRow
{
    KoMathVPU::Vector4 normal;      // xyz unit, from B toward A; w accumulated restitution impulse
    KoMathVPU::Vector4 localPointA; // xyz in A's coordinates; w 1.0 once violated in this solve
    KoMathVPU::Vector4 localPointB; // xyz in B's coordinates; w as the creator gave it
    KoMathVPU::Vector4 speeds;      // z effective mass along the normal, w approach speed at creation

    bool IsActive() const { return localPointA.w == 1.0f; }
    float GetEffectiveMass() const { return speeds.z; }
    float GetApproachSpeed() const { return speeds.w; }
};
static_assert(sizeof(PairContactRow) == 64);

// Two moving bodies pushed apart with opposite impulses. The four shares scale what each body
// takes of every impulse, linear and angular apart; the lift cap keeps one body from being
// thrown upward; a ram turns a head-on hit into a soft push.
struct alignas(16) PairContactSet
{
    // Counts are bytes.
    static constexpr uint32_t kMaxRows = 255;
    static constexpr uint8_t kCapLiftOfB = 0;
    static constexpr uint8_t kCapLiftOfA = 1;
    static constexpr float kLiftCap = 500.0f;
    static constexpr float kRamRestitution = -0.5f;
    static constexpr float kRamFriction = 1.0f;
    static constexpr float kRamShare = 1.0f;
    // Two rows whose drive into the contact differs by no more than this count as one.
    static constexpr float kRamTie = 1.525879e-05f;

    KoMathVPU::Vector4 meanPointA;       // w restitution
    KoMathVPU::Vector4 meanPointB;       // w kinetic friction
    KoMathVPU::Vector4 meanNormal;       // w the sum of every restitution impulse
    KoMathVPU::Vector4 shares;           // linear A, linear B, angular A, angular B
    KoMathVPU::Vector4 relativeVelocity; // xyz B's linear velocity minus A's at prepare; w static friction
    uint32_t bodyIndexA;
    uint32_t bodyIndexB;
    uint8_t rowCount;
    uint8_t violationCount;
    uint8_t anyActive;
    PairContactRow* rows;
    uint8_t liftCapBody;
    uint8_t isRam;

    // Rows and bodies stored, no rows, the summary zero, every share 1.0, the coefficients from
    // the w lanes of the three vectors, no ram.
    void Init(PairContactRow* rowArray, uint32_t bodyA, uint32_t bodyB, const KoMathVPU::Vector4& restitution,
              const KoMathVPU::Vector4& kineticFriction, const KoMathVPU::Vector4& staticFriction);
    // One row at the end; false, and nothing added, once 255 rows are held.
    bool AddRow(const RigidBody& a, const RigidBody& b, const KoMathVPU::Vector4& normal,
                const KoMathVPU::Vector4& localPointA, const KoMathVPU::Vector4& localPointB);
    // Whether the subject body drives its nose into the other: the mean of the deepest, most
    // head-on rows in the front wedge of the subject's box makes the set a ram.
    void ClassifyRam(const RigidBody& a, const RigidBody& b, const KoMathVPU::Vector4& dt,
                     const KoMathVPU::Vector4& halfExtents, const KoMathVPU::Vector4& boxCentre,
                     bool subjectIsA, bool enabled, float widthScale);

    void Prepare(const RigidBody& a, const RigidBody& b);
    // Each row whose predicted points would meet or cross becomes active and the bodies are
    // pushed apart by the whole depth.
    void SolvePenetration(RigidBody& a, RigidBody& b, const KoMathVPU::Vector4& dt,
                          const KoMathVPU::Vector4& invDt);
    // Means of the active rows, their effective masses refreshed.
    void Summarise(const RigidBody& a, const RigidBody& b);
    // Each active row driven to -e times its approach speed (a row separating at creation keeps
    // that speed), unclamped, the capped body's lift held to 500.
    void SolveRestitution(RigidBody& a, RigidBody& b, const KoMathVPU::Vector4& dt);
    void ApplyFriction(RigidBody& a, RigidBody& b, const KoMathVPU::Vector4& dt);

    // 1 / K of the pair along a unit direction at the two points, with the shares.
    float PairEffectiveMass(const RigidBody& a, const RigidBody& b, const KoMathVPU::Vector4& pointA,
                            const KoMathVPU::Vector4& pointB, const KoMathVPU::Vector4& direction) const;
    // j at pointA to A, -j at pointB to B, each scaled by its shares and integrated over dt.
    void ApplyPairImpulse(RigidBody& a, RigidBody& b, const KoMathVPU::Vector4& j,
                          const KoMathVPU::Vector4& pointA, const KoMathVPU::Vector4& pointB,
                          const KoMathVPU::Vector4& dt) const;

    float GetRestitution() const { return meanPointA.w; }
    float GetKineticFriction() const { return meanPointB.w; }
    float GetStaticFriction() const { return relativeVelocity.w; }
    float GetTotalNormalImpulse() const { return meanNormal.w; }
};
static_assert(sizeof(PairContactSet) <= 256, "a pair set fits its stride");
static_assert(offsetof(PairContactSet, shares) == 48);
static_assert(offsetof(PairContactSet, bodyIndexA) == 80);
