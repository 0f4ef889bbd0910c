#pragma once
#include <cstddef>
#include <cstdint>

#include "core/math/vector.h"

class RigidBody;

// One point of a body kept on the free side of a plane of fixed geometry.
struct alignas(16) ContactRow
{
    KoMathVPU::Vector4 normal; // xyz unit, from the geometry toward the body; w accumulated normal impulse
    KoMathVPU::Vector4 target; // xyz world point on the plane; w the creator's flags word (bits)
    KoMathVPU::Vector4 localPoint; // xyz body coordinates; w 1.0 once violated in this solve
    KoMathVPU::Vector4 speeds;     // x approach speed at creation, y effective mass along the normal

    uint32_t GetFlags() const;
    bool IsActive() const { return localPoint.w == 1.0f; }
    // All bits of every lane set for an active row, zero otherwise: the blend mask of the kernels.
    KoMathVPU::Vector4 GetActiveMask() const { return KoMathVPU::Vector4Splat(IsActive() ? ~0u : 0u); }
};
static_assert(sizeof(ContactRow) == 64);

// One body against the fixed geometry: the rows, their summary, the coefficients in the w lanes.
struct alignas(16) BodyContactSet
{
    // Counts are bytes.
    static constexpr uint32_t kMaxRows = 255;
    static constexpr uint8_t kNoActiveRow = 0xFF;

    ContactRow* rows;
    uint8_t header[8];
    KoMathVPU::Vector4 meanPoint;     // w restitution
    KoMathVPU::Vector4 meanTarget;    // w static friction
    KoMathVPU::Vector4 meanNormal;    // w kinetic friction
    KoMathVPU::Vector4 savedVelocity; // w the sum of every restitution impulse
    uint32_t bodyIndex;
    uint8_t firstActiveRow;
    uint8_t rowCount;
    uint8_t activeCount;
    uint8_t flaggedActiveCount;

    // Rows and body stored, no rows, no active row, the summary zero; the coefficients from the
    // w lanes of the three vectors, the impulse sum 0.
    void InitHeader(ContactRow* rowArray, uint32_t body, const KoMathVPU::Vector4& restitution,
                    const KoMathVPU::Vector4& staticFriction, const KoMathVPU::Vector4& kineticFriction);
    // The set's saved velocity xyz from the body.
    void Prepare(const RigidBody& body);
    // One row at the end; false, and nothing added, once 255 rows are held.
    bool AddRow(const RigidBody& body, const KoMathVPU::Vector4& normal, const KoMathVPU::Vector4& target,
                const KoMathVPU::Vector4& localPoint, const KoMathVPU::Vector4& flagsSource);
    void MarkRowActive(ContactRow& row, uint32_t index);
    // Each row whose predicted point would end at or behind its plane becomes active and the
    // body is pushed out by the whole depth.
    void SolvePenetration(RigidBody& body, const KoMathVPU::Vector4& dt, const KoMathVPU::Vector4& invDt);
    // Means of the active rows, their effective masses refreshed.
    void Summarise(const RigidBody& body);
    // Each active row driven to -e times its approach speed, unclamped.
    void SolveRestitution(RigidBody& body, const KoMathVPU::Vector4& dt, const KoMathVPU::Vector4& unused);
    void ApplyFriction(RigidBody& body, const KoMathVPU::Vector4& dt);

    float GetRestitution() const { return meanPoint.w; }
    float GetTotalNormalImpulse() const { return savedVelocity.w; }
};
static_assert(sizeof(BodyContactSet) <= 256 * 2, "a one-body set fits its widened stride");
static_assert(offsetof(BodyContactSet, meanPoint) == 16);
