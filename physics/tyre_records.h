#pragma once
#include <cstddef>
#include <cstdint>

#include "core/math/vector.h"
#include "physics/tyre_curves.h"

class RigidBody;

// The per-wheel tyre records that a chassis contact set embeds and the vehicle code fills and
// reads: the status the vehicle code writes, the tyre state the wheel-force kernel evaluates and
// the contact record it writes back. The layouts are copied field by field between the vehicle
// and the solver, so their sizes are kept.

struct alignas(16) TyreStatus
{
    KoMathVPU::Vector4 first;
    KoMathVPU::Vector4 second;
    uint8_t bytes[5];

    // The first vector and the five bytes zero; the second vector stays.
    void Clear();
    // first = (a.w, kept, b.x, c.x), second = (d.x, e.y, f.z, kept), then the five bytes.
    void Set(const KoMathVPU::Vector4& a, const KoMathVPU::Vector4& b, const KoMathVPU::Vector4& c,
             const KoMathVPU::Vector4& d, const KoMathVPU::Vector4& e, const KoMathVPU::Vector4& f,
             uint8_t b1, uint8_t b2, uint8_t b3, uint8_t b4, uint8_t b5);
    uint8_t GetFlagB() const { return bytes[1]; }
    uint8_t GetFlagC() const { return bytes[2]; }
    // The two vectors and the five bytes.
    void Copy(const TyreStatus& source);
};
static_assert(offsetof(TyreStatus, bytes) == 32);

// What the wheel-force kernel leaves of one evaluation.
struct alignas(16) TyreContactRecord
{
    static constexpr uint32_t kClearedMode = 5;

    KoMathVPU::Vector4 forward;           // the contact frame's forward direction f
    KoMathVPU::Vector4 lateral;           // and its lateral direction l
    KoMathVPU::Vector4 slipRatio;         // kappa in four lanes
    KoMathVPU::Vector4 slipAngle;         // alpha in degrees
    KoMathVPU::Vector4 longitudinalCurve; // set A's output
    KoMathVPU::Vector4 lateralCurve;      // set B's output
    KoMathVPU::Vector4 longitudinalForce; // along f, applied
    KoMathVPU::Vector4 lateralForce;      // along l, applied
    KoMathVPU::Vector4 rollingSpeed;      // w, the wheel's spin times its radius
    KoMathVPU::Vector4 forwardSpeed;      // vf
    KoMathVPU::Vector4 lateralSpeed;      // vl
    KoMathVPU::Vector4 contactPoint;      // w the load
    KoMathVPU::Vector4 contactNormal;
    uint32_t word;
    uint8_t sliding;
    uint8_t further[19];
    uint32_t mode;
    uint8_t flag;

    // The thirteen vectors, the word and the sliding byte zero, the mode 5, the flag zero; the
    // further bytes stay.
    void Clear();
    void SetFlag(uint8_t value) { flag = value; }
};
static_assert(sizeof(TyreContactRecord) == 240 && offsetof(TyreContactRecord, word) == 208 &&
              offsetof(TyreContactRecord, mode) == 232);

// A wheel's tyre parameters and state.
struct alignas(16) TyreState
{
    TyreParameters parameters;
    TyreLimitRecord limit;
    // Assembled from single lanes at set-up: the first (H.x, A.y, B.z, E.w) whose w is set B's
    // floor, the second (I.x, J.y, C.z, D.w) and the third (G.x, G.y, G.z, F.w) whose w is the
    // wheel radius.
    KoMathVPU::Vector4 assembled[3];
    KoMathVPU::Vector4 cleared[2];
    uint32_t word;
    uint8_t flags;
    uint8_t extra;

    static constexpr uint32_t kResetWord = 5;

    // Copies the parameters and the limit record and assembles the three vectors; the two
    // following vectors zero, the word stored, flag bits 0 and 1 from p and q (the others kept).
    void Set(const TyreParameters& source, const TyreLimitRecord& limitRecord, uint32_t ignored,
             const KoMathVPU::Vector4& a, const KoMathVPU::Vector4& b, const KoMathVPU::Vector4& c,
             const KoMathVPU::Vector4& d, const KoMathVPU::Vector4& e, const KoMathVPU::Vector4& f,
             const KoMathVPU::Vector4& g, const KoMathVPU::Vector4& h, bool p, bool q,
             const KoMathVPU::Vector4& i, const KoMathVPU::Vector4& j, uint32_t value);
    // The parameters, the limit record, the five vectors, the word and the flag bytes.
    void Copy(const TyreState& source);
    // The scalar and the limit record zero, the first vector and the third's xyz zero, the two
    // following vectors zero, the word 5, flag bits 0 and 1 and the byte after them clear. The
    // curves and the second vector stay.
    void Reset();
    void ClearScalar() { parameters.scalar = 0.0f; }
    float GetRadius() const { return assembled[2].w; }
    void SetFlag0(bool on) { flags = uint8_t(on ? (flags | 1u) : (flags & ~1u)); }
    void SetFlag1(bool on) { flags = uint8_t(on ? (flags | 2u) : (flags & ~2u)); }
    uint8_t GetByteAfterFlags() const { return extra; }

    // The slip of the wheel at the contact and the tyre forces it gives, into out: the contact
    // frame from the wheel's axle and the normal, the chassis' velocity at the point, the slip
    // ratio and angle, both curve sets (blend inputs scaled by scale, set B's selector all ones
    // with selector), the tyre-wide scale, and the forces for the given load.
    void EvaluateSlip(const RigidBody& wheel, const RigidBody& chassis, const KoMathVPU::Vector4& point,
                      const KoMathVPU::Vector4& normal, float load, const KoMathVPU::Vector4& scale,
                      bool selector, TyreContactRecord* out) const;
};
static_assert(offsetof(TyreState, limit) == 544 && offsetof(TyreState, assembled) == 592 &&
              offsetof(TyreState, word) == 672 && sizeof(TyreState) == 688);

// A wheel's contact summary: eleven words and a byte.
struct WheelContactSummary
{
    uint32_t words[11];
    uint8_t byte;

    void Reset();
};
static_assert(sizeof(WheelContactSummary) == 48);

// max(|b|, 1) / max(|a|, 1) within 0.5 of 1 in every lane: speeds below 1 count as 1.
bool IsSpeedRatioNearOne(const KoMathVPU::Vector4& a, const KoMathVPU::Vector4& b);
// |a| within 5 in x, y and z, |d| within 0.15 in every lane, and the ratio of b and c near one.
bool CheckWheelLimits(const KoMathVPU::Vector4& a, const KoMathVPU::Vector4& b, const KoMathVPU::Vector4& c,
                      const KoMathVPU::Vector4& d);
