#pragma once
// An object's lighting as second-order spherical harmonics: nine coefficients per colour channel,
// turned into three irradiance matrices and packed into the seven vectors the object's shaders
// evaluate per normal. Plain data; records of different objects are filled in parallel.
#include <cstdint>

#include "core/math/vector.h"

// A light of the dynamic light list: spot lights carry their unit axis (pointing away from the
// light) with the cone's half-angle in radians in lane 3.
struct DynamicLightingSource
{
    KoMathVPU::Vector4 position;
    KoMathVPU::Vector4 colour;
    KoMathVPU::Vector4 direction;
};

constexpr uint32_t kShCoefficients = 9;
constexpr uint32_t kIrradianceConstantVectors = 7;

struct alignas(16) DynamicLightingSetup
{
    // Coefficient order: L00, L1-1, L10, L11, L2-2, L2-1, L20, L21, L22.
    enum Coefficient : uint32_t
    {
        kL00 = 0,
        kL1m1 = 1,
        kL10 = 2,
        kL11 = 3,
        kL2m2 = 4,
        kL2m1 = 5,
        kL20 = 6,
        kL21 = 7,
        kL22 = 8,
    };

    KoMathVPU::Matrix44 irradianceRed;
    KoMathVPU::Matrix44 irradianceGreen;
    KoMathVPU::Matrix44 irradianceBlue;
    // (red[3][3], green[3][3], blue[3][3], blue[3][3]).
    KoMathVPU::Vector4 constantTerm;
    KoMathVPU::Vector4 coefficients[kShCoefficients];

    void Reset();
    // The exact projection of a distant light; the direction points towards the light.
    void AddDirectionalLight(const KoMathVPU::Vector4& colour, const KoMathVPU::Vector4& direction);
    // A soft lobe with the weights 0.25, 0.5, 0.25.
    void AddLobeLight(const KoMathVPU::Vector4& colour, const KoMathVPU::Vector4& direction);
    // Inverse-square lights as soft lobes. A light at the object's own position adds nothing,
    // where its direction would not be finite. The race cars' lamp flag rides along unused.
    void AddPointLight(const DynamicLightingSource& light, const KoMathVPU::Vector4& scale,
                       const KoMathVPU::Vector4& position);
    void AddSpotLight(const DynamicLightingSource& light, const KoMathVPU::Vector4& scale,
                      const KoMathVPU::Vector4& position, uint8_t flag = 0);
    void AccumulateLobe(const KoMathVPU::Vector4& colour, const KoMathVPU::Vector4& direction,
                        const KoMathVPU::Vector4& a, const KoMathVPU::Vector4& b,
                        const KoMathVPU::Vector4& c);
    void BuildIrradianceMatrices();
    // Irradiance towards a unit direction from the three matrices: (r, g, b, b).
    KoMathVPU::Vector4 EvaluateIrradiance(const KoMathVPU::Vector4& direction) const;
};

// One channel's 4x4 irradiance matrix (channel 0 red, 1 green, 2 blue).
void BuildIrradianceMatrix(uint32_t channel, const KoMathVPU::Vector4 coefficients[kShCoefficients],
                           KoMathVPU::Matrix44& out);

// The seven shader vectors: (constant r, g, b, 0), linear r, g, b, quadratic r, g, b.
void PackIrradianceConstants(const KoMathVPU::Matrix44& red, const KoMathVPU::Matrix44& green,
                             const KoMathVPU::Matrix44& blue,
                             KoMathVPU::Vector4 out[kIrradianceConstantVectors]);
inline void PackIrradianceConstants(const DynamicLightingSetup& setup,
                                    KoMathVPU::Vector4 out[kIrradianceConstantVectors])
{
    PackIrradianceConstants(setup.irradianceRed, setup.irradianceGreen, setup.irradianceBlue, out);
}
