#pragma once
#include <cstdint>

#include "core/math/matrix_inverse.h"
#include "core/math/vector.h"

// The graphics module's own small maths and routines (the 4 x 4 inverse and product are
// core/math/matrix_inverse.h): the multisample mapping, the limited light list of the collation
// and the blend of the environment overlays.

// The settings quality 0..4 as a multisample type; 0 for anything else.
uint32_t MultisampleTypeForQuality(uint32_t quality);

struct LimitedLight
{
    KoMathVPU::Vector4 position;
    KoMathVPU::Vector4 direction;
    KoMathVPU::Vector4 colour;
    float key;
};

struct LimitedLightList
{
    static constexpr uint32_t kCapacity = 72;

    // False when full; true and nothing stored when the key is beyond the cut-off.
    bool Add(const KoMathVPU::Vector4& position, const KoMathVPU::Vector4& direction,
             const KoMathVPU::Vector4& colour, const KoMathVPU::Vector4& intensity, float key);

    LimitedLight lights[kCapacity] = {};
    uint32_t count = 0;
    float cutOff = 1.0e30f;
    KoMathVPU::Vector4 worldOffset{};
};

// A base environment record and two weighted overlays.
struct EnvironmentOverlay
{
    uint8_t active = 0;
    float weight = 0.0f;
    uint32_t id = 0;
    KoMathVPU::Vector4 value{};
};

struct EnvironmentBlend
{
    uint32_t baseId = 0;
    KoMathVPU::Vector4 base{};
    EnvironmentOverlay overlays[2];

    // base x (1 - W) + (o1 x w1 / W + o2 x w2 / W) x W; false (out untouched) when no overlay is active.
    bool Blend(KoMathVPU::Vector4& out) const;
    // The three ids with weights (1 - w1 - w2, w1, w2); false when no overlay is active.
    bool Weights(uint32_t ids[3], float weights[3]) const;
};
