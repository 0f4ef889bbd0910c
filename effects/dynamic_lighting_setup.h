#pragma once
// Least version of the lighting set-up a car is drawn with: it keeps every light it is given, in
// order, with the colour each contributes at the car, and sums them. The spherical-harmonic
// projection and packing belong to the visual-effects code.
#include <cstdint>

#include "core/math/vector.h"

struct DynamicLightingSource
{
    KoMathVPU::Vector4 position;
    KoMathVPU::Vector4 colour;
    // Spot lights: the beam axis with the cone (radians) in lane 3.
    KoMathVPU::Vector4 direction;
};

class DynamicLightingSetup
{
public:
    static constexpr uint32_t kCapacity = 64;
    enum Kind : uint8_t
    {
        kPoint = 0,
        kDirectional = 1,
        kSpot = 2,
        kFill = 3,
    };
    struct Entry
    {
        Kind kind;
        uint8_t flag;
        // The colour reaching the point, and the unit direction towards the light.
        KoMathVPU::Vector4 colour;
        KoMathVPU::Vector4 direction;
    };

    void Clear();
    // colour x scale / |d|^2 along d = the light's position - point; nothing at the point itself.
    void AddPointLight(const DynamicLightingSource& light, const KoMathVPU::Vector4& scale,
                       const KoMathVPU::Vector4& point);
    void AddDirectionalLight(const KoMathVPU::Vector4& colour, const KoMathVPU::Vector4& direction);
    void AddSpotLight(const DynamicLightingSource& light, const KoMathVPU::Vector4& scale,
                      const KoMathVPU::Vector4& point, uint8_t flag);
    // Nothing while the environment's global switch is set.
    void AddFillLight(const KoMathVPU::Vector4& colour, const KoMathVPU::Vector4& direction);
    void Finish() { finished = 1; }

    Entry entries[kCapacity] = {};
    uint32_t count = 0;
    uint32_t dropped = 0;
    KoMathVPU::Vector4 total = {};
    uint8_t finished = 0;
    uint8_t globalSwitch = 0;

private:
    void Add(Kind kind, const KoMathVPU::Vector4& colour, const KoMathVPU::Vector4& direction, uint8_t flag);
};
