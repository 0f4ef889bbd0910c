/*
 * Sums the lights around an object into nine spherical harmonic coefficients per colour lane and
 * turns them into irradiance as a function of the surface normal. Every light adds to what the
 * coefficients already hold, so Reset comes first. Lobe, point and spot lights all end in
 * AccumulateLobe; distant lights are projected directly. BuildIrradianceMatrices must follow the
 * last light, because EvaluateIrradiance and PackIrradianceConstants read only the matrices and
 * would otherwise work from old values.
 */
#include "effects/environment/dynamic_lighting_setup.h"

#include <cmath>
#include <cstring>

using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;
using KoMathVPU::Vector4Splat;

namespace
{
// Exact basis weights of bands 0, 1 and 2.
constexpr float kY00 = 0.282095f;
constexpr float kY1 = 0.488603f;
// Shared by the xy, yz and xz terms; kY22 is half of it and goes with x² - y².
constexpr float kY2 = 1.092548f;
constexpr float kY20 = 0.315392f;
constexpr float kY22 = 0.546274f;
// The soft lobe's projection weights.
constexpr float kLobe0 = 0.376127f;
// Multiplied by the lobe's b of 0.5 this gives 0.488602, so band 1 of a lobe equals that of a
// distant light.
constexpr float kLobe1 = 0.977204f;
constexpr float kLobe2 = 1.16538f;
constexpr float kLobe20 = 1.34567f;
constexpr float kLobe20Side = 0.672834f;
// The irradiance matrix constants.
constexpr float kC1 = 0.429043f;
// Each constant is a basis weight times the cosine convolution factor of its band: pi, 2 pi / 3 or
// pi / 4. kC1 and kC2 are also halved where a product stands twice in the symmetric matrix: 2 x
// 0.429043 = pi / 4 x 1.092548.
constexpr float kC2 = 0.511664f;
constexpr float kC3 = 0.743125f;
constexpr float kC4 = 0.886227f;
constexpr float kC5 = 0.247708f;
// The lobe is a t² + b t + c with t the cosine to the light. These weights make it ((1 + t) / 2)²:
// 1 towards the light, 0.25 at right angles, 0 facing away.
constexpr float kLobeA = 0.25f;
constexpr float kLobeB = 0.5f;
constexpr float kLobeC = 0.25f;

// i runs from 0 for x to 3 for w and counts on the four floats lying side by side.
float Lane(const Vector4& v, uint32_t i)
{
    return (&v.x)[i];
}
float& Lane(Vector4& v, uint32_t i)
{
    return (&v.x)[i];
}
float& At(Matrix44& m, uint32_t row, uint32_t column)
{
    return Lane(m.rows[row], column);
}
float At(const Matrix44& m, uint32_t row, uint32_t column)
{
    return Lane(m.rows[row], column);
}

// coefficient += weight x colour, lane by lane.
void Accumulate(Vector4& coefficient, const Vector4& weight, const Vector4& colour)
{
    for (uint32_t i = 0; i < 4; ++i)
        Lane(coefficient, i) += Lane(weight, i) * Lane(colour, i);
}

Vector4 Scaled(const Vector4& colour, const Vector4& scale, float by)
{
    return Vector4{colour.x * scale.x * by, colour.y * scale.y * by, colour.z * scale.z * by,
                   colour.w * scale.w * by};
}
} // namespace

void DynamicLightingSetup::Reset()
{
    // Clears the matrices and constantTerm too; all-zero bytes are 0.0f in every lane.
    std::memset(static_cast<void*>(this), 0, sizeof *this);
}

void DynamicLightingSetup::AddDirectionalLight(const Vector4& colour, const Vector4& d)
{
    // The direction has to be of unit length: the weights are polynomials of x, y and z that hold
    // only on the unit sphere.
    const float x = d.x, y = d.y, z = d.z;
    Accumulate(coefficients[kL00], Vector4Splat<float>(kY00), colour);
    Accumulate(coefficients[kL1m1], Vector4Splat<float>(kY1 * y), colour);
    Accumulate(coefficients[kL10], Vector4Splat<float>(kY1 * z), colour);
    Accumulate(coefficients[kL11], Vector4Splat<float>(kY1 * x), colour);
    Accumulate(coefficients[kL2m2], Vector4Splat<float>(kY2 * x * y), colour);
    Accumulate(coefficients[kL2m1], Vector4Splat<float>(kY2 * y * z), colour);
    Accumulate(coefficients[kL20], Vector4Splat<float>(kY20 * (3.0f * z * z - 1.0f)), colour);
    Accumulate(coefficients[kL21], Vector4Splat<float>(kY2 * x * z), colour);
    Accumulate(coefficients[kL22], Vector4Splat<float>(kY22 * (x * x - y * y)), colour);
}

void DynamicLightingSetup::AccumulateLobe(const Vector4& colour, const Vector4& d, const Vector4& a,
                                          const Vector4& b, const Vector4& c)
{
    Vector4 X, Y, Z, w[kShCoefficients];
    for (uint32_t i = 0; i < 4; ++i)
    {
        const float ai = Lane(a, i), bi = Lane(b, i), ci = Lane(c, i);
        // On the unit sphere c equals c (x² + y² + z²), so the constant part is folded into the
        // three squares. For a unit direction and the usual weights the three sum to 0.25 + 3 x
        // 0.25 = 1.
        const float xi = ai * d.x * d.x + ci, yi = ai * d.y * d.y + ci, zi = ai * d.z * d.z + ci;
        Lane(X, i) = xi;
        Lane(Y, i) = yi;
        Lane(Z, i) = zi;
        Lane(w[kL00], i) = kLobe0 * (xi + yi + zi);
        Lane(w[kL1m1], i) = kLobe1 * bi * d.y;
        Lane(w[kL10], i) = kLobe1 * bi * d.z;
        Lane(w[kL11], i) = kLobe1 * bi * d.x;
        Lane(w[kL2m2], i) = kLobe2 * (2.0f * ai * d.x * d.y);
        Lane(w[kL2m1], i) = kLobe2 * (2.0f * ai * d.y * d.z);
        Lane(w[kL21], i) = kLobe2 * (2.0f * ai * d.z * d.x);
        // kLobe20 is twice kLobe20Side, so the c parts cancel up to rounding and only the a part
        // reaches this coefficient.
        Lane(w[kL20], i) = kLobe20 * zi - kLobe20Side * (xi + yi);
        Lane(w[kL22], i) = kLobe2 * (xi - yi);
    }
    for (uint32_t k = 0; k < kShCoefficients; ++k)
        Accumulate(coefficients[k], w[k], colour);
}

void DynamicLightingSetup::AddLobeLight(const Vector4& colour, const Vector4& direction)
{
    AccumulateLobe(colour, direction, Vector4Splat<float>(kLobeA), Vector4Splat<float>(kLobeB), Vector4Splat<float>(kLobeC));
}

void DynamicLightingSetup::AddPointLight(const DynamicLightingSource& light, const Vector4& scale,
                                         const Vector4& position)
{
    const Vector4 delta{light.position.x - position.x, light.position.y - position.y,
                        light.position.z - position.z, light.position.w - position.w};
    const float d2 = delta.x * delta.x + delta.y * delta.y + delta.z * delta.z;
    // Written as a negated comparison so that a NaN distance is turned away along with zero; an
    // infinite one is caught by the second test.
    if (!(d2 > 0.0f) || !std::isfinite(d2))
        return;
    const float length = std::sqrt(d2);
    const Vector4 direction{delta.x / length, delta.y / length, delta.z / length, delta.w / length};
    // Inverse square on the colour alone: at distance 2 with scale 1.5 the lobe has strength 1.5 /
    // 4 = 0.375.
    AccumulateLobe(Scaled(light.colour, scale, 1.0f / d2), direction, Vector4Splat<float>(kLobeA), Vector4Splat<float>(kLobeB),
                   Vector4Splat<float>(kLobeC));
}

void DynamicLightingSetup::AddSpotLight(const DynamicLightingSource& light, const Vector4& scale,
                                        const Vector4& position, uint8_t /*flag*/)
{
    const Vector4 delta{light.position.x - position.x, light.position.y - position.y,
                        light.position.z - position.z, light.position.w - position.w};
    const float d2 = delta.x * delta.x + delta.y * delta.y + delta.z * delta.z;
    if (!(d2 > 0.0f) || !std::isfinite(d2))
        return;
    const float r = _mm_cvtss_f32(KoMathVPU::ReciprocalSqrtRefined(_mm_set_ss(d2)));
    const Vector4 direction{delta.x * r, delta.y * r, delta.z * r, delta.w * r};
    const float cosAngle = std::cos(std::fabs(light.direction.w));
    // The light's axis points away from it while direction points towards it, hence the minus: an
    // object on the axis gets 1.
    const float along = -(direction.x * light.direction.x + direction.y * light.direction.y +
                          direction.z * light.direction.z);
    // Falls linearly in the cosine from 1 on the axis to 0 at the cone's edge. With a half-angle
    // of 0.5, an object 0.25 radians off the axis gets (0.9689 - 0.8776) / (1 - 0.8776), about
    // 0.746.
    float spot = (along - cosAngle) / (1.0f - cosAngle);
    spot = spot > 0.0f ? (spot < 1.0f ? spot : 1.0f) : 0.0f; // a NaN (no cone) gives 0
    if (spot == 0.0f)
        return;
    AccumulateLobe(Scaled(light.colour, scale, spot / d2), direction, Vector4Splat<float>(kLobeA), Vector4Splat<float>(kLobeB),
                   Vector4Splat<float>(kLobeC));
}

void BuildIrradianceMatrix(uint32_t channel, const Vector4 l[kShCoefficients], Matrix44& m)
{
    using S = DynamicLightingSetup;
    auto L = [&](uint32_t k) { return Lane(l[k], channel); };
    m.rows[0] = {kC1 * L(S::kL22), kC1 * L(S::kL2m2), kC1 * L(S::kL21), kC2 * L(S::kL11)};
    m.rows[1] = {kC1 * L(S::kL2m2), -kC1 * L(S::kL22), kC1 * L(S::kL2m1), kC2 * L(S::kL1m1)};
    m.rows[2] = {kC1 * L(S::kL21), kC1 * L(S::kL2m1), kC3 * L(S::kL20), kC2 * L(S::kL10)};
    // Only the corner mixes two bands: L20 stands for 3z² - 1, whose z² part is in rows[2] and
    // whose -1 part is the kC5 term here.
    m.rows[3] = {kC2 * L(S::kL11), kC2 * L(S::kL1m1), kC2 * L(S::kL10), kC4 * L(S::kL00) - kC5 * L(S::kL20)};
}

void DynamicLightingSetup::BuildIrradianceMatrices()
{
    // Overwrites the matrices from the coefficients, which stay as they are, so more lights can be
    // added and the matrices built again.
    BuildIrradianceMatrix(0, coefficients, irradianceRed);
    BuildIrradianceMatrix(1, coefficients, irradianceGreen);
    BuildIrradianceMatrix(2, coefficients, irradianceBlue);
    constantTerm = {At(irradianceRed, 3, 3), At(irradianceGreen, 3, 3), At(irradianceBlue, 3, 3),
                    At(irradianceBlue, 3, 3)};
}

Vector4 DynamicLightingSetup::EvaluateIrradiance(const Vector4& direction) const
{
    // The matrix is applied as n M n with a fourth component of 1, which brings in the linear and
    // constant terms; direction.w is ignored.
    const float n[4] = {direction.x, direction.y, direction.z, 1.0f};
    auto evaluate = [&](const Matrix44& m)
    {
        float e = 0.0f;
        for (uint32_t r = 0; r < 4; ++r)
            for (uint32_t c = 0; c < 4; ++c)
                e += n[r] * At(m, r, c) * n[c];
        return e;
    };
    const float blue = evaluate(irradianceBlue);
    return {evaluate(irradianceRed), evaluate(irradianceGreen), blue, blue};
}

void PackIrradianceConstants(const Matrix44& red, const Matrix44& green, const Matrix44& blue,
                             Vector4 out[kIrradianceConstantVectors])
{
    const Matrix44* channels[3] = {&red, &green, &blue};
    // For a unit normal z² = 1 - x² - y², so the m22 term moves into the constant and is taken off
    // the x² and y² factors below. The packed form therefore matches the matrices only for unit
    // normals.
    out[0] = {At(red, 3, 3) + At(red, 2, 2), At(green, 3, 3) + At(green, 2, 2),
              At(blue, 3, 3) + At(blue, 2, 2), 0.0f};
    for (uint32_t k = 0; k < 3; ++k)
    {
        const Matrix44& m = *channels[k];
        // Lanes multiply x, y, z and x². Off-diagonal elements are doubled because the symmetric
        // matrix holds each of them twice.
        out[1 + k] = {2.0f * At(m, 0, 3), 2.0f * At(m, 1, 3), 2.0f * At(m, 2, 3), At(m, 0, 0) - At(m, 2, 2)};
        // Lanes multiply xy, yz, zx and y².
        out[4 + k] = {2.0f * At(m, 0, 1), 2.0f * At(m, 1, 2), 2.0f * At(m, 2, 0), At(m, 1, 1) - At(m, 2, 2)};
    }
}
