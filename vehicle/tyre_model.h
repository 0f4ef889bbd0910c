#pragma once
// A vehicle's tyre: its four wheels share it. It keeps no per-step state; every answer comes from
// the tyre attribute record as it stands, and the grip curve is re-pointed at each evaluation.
#include "vehicle/response_curves.h"

#include <cstddef>

// The two value groups of a tyre attribute record, as the vehicle data stores them.
struct TyreContactValues
{
    float loadStart;
    float loadEnd;
    float contactLimitA;
    float contactLimitB;
    float speedScale;
    float baseFactor;
};
static_assert(sizeof(TyreContactValues) == 24 && offsetof(TyreContactValues, baseFactor) == 20);

struct TyreGripValues
{
    float peakGrip;
    float limitGrip;
    float reserved;
    float loadThreshold;
    float peakSlip;
    float limitSlip;
};
static_assert(sizeof(TyreGripValues) == 24 && offsetof(TyreGripValues, loadThreshold) == 12 &&
              offsetof(TyreGripValues, limitSlip) == 20);

// The tyre's curve blocks for the wheel-force solve, each the address of its bytes: the six of
// the longitudinal set (low and high positive curves, positive blend block, low and high
// negative curves, negative blend block, 48 bytes each), then the five of the lateral set (base
// curve, high positive curve, positive parameters, high negative curve, negative parameters:
// 48, 48, 52, 48 and 52 bytes), then the tyre-wide scale.
struct TyreCurveData
{
    static constexpr uint32_t kSetABlocks = 6;
    static constexpr uint32_t kSetBBlocks = 5;
    static constexpr uint32_t kBlockBytes[kSetABlocks + kSetBBlocks] = {48, 48, 48, 48, 48, 48,
                                                                        48, 48, 52, 48, 52};
    const uint8_t* blocks[kSetABlocks + kSetBBlocks] = {};
    float scale = 0.0f;
};

struct TyreAttributeRecord
{
    const TyreContactValues* contact = nullptr;
    const TyreGripValues* grip = nullptr;
    // Null for a tyre that only the simple wheel friction drives.
    const TyreCurveData* curves = nullptr;
};

class TyreModel final : public DrivingModelComponent
{
public:
    void Reset() override
    {
        enabled = 0;
        gripCurve.SetDefaults();
    }

    // Each writes its value in all four lanes; zero while no record is bound.
    void GetLoadStartSquared(KoMathVPU::Vector4* out) const;
    void GetLoadEndSquared(KoMathVPU::Vector4* out) const;
    void GetContactLimitASquared(KoMathVPU::Vector4* out) const;
    void GetContactLimitBSquared(KoMathVPU::Vector4* out) const;
    void GetSpeedScale(KoMathVPU::Vector4* out) const;
    void GetBaseFactor(KoMathVPU::Vector4* out) const;
    void GetEffectThreshold(KoMathVPU::Vector4* out) const { *out = KoMathVPU::Vector4Splat(0.3f); }
    void GetEffectBase(KoMathVPU::Vector4* out) const { *out = KoMathVPU::Vector4Splat(0.6f); }
    void GetEffectTop(KoMathVPU::Vector4* out) const { *out = KoMathVPU::Vector4Splat(1.0f); }

    // Grip per lane for a slip and a load; a load of 1 means no load reduction. Zero while no
    // record is bound.
    void EvaluateGrip(KoMathVPU::Vector4* out, const KoMathVPU::Vector4& slip,
                      const KoMathVPU::Vector4& load);

    PeakCurve gripCurve;
    const TyreAttributeRecord* attributes = nullptr;
};
