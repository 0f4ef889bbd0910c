#include "graphics/fog_parameters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "graphics/graphics_module.h"

namespace fog_parameters_tests
{
using KoMathVPU::Vector4;

// Toward colour red, away colour blue, key light along +x, alpha 0.5 away and 0.9 toward.
FogParameters MakeFog(const Vector4& distance, const Vector4& height, float angleOffset)
{
    FogParameters f{};
    f.distance = distance;
    f.height = height;
    f.blend = {0.5f, 0.9f, angleOffset, 0.0f};
    f.keyLight = {1, 0, 0, 0};
    f.toward = {1, 0, 0, 0};
    f.away = {0, 0, 1, 0};
    return f;
}

TEST(FogColour, LightFacingBlendAndDistanceAmountWithoutHeightTerm)
{
    // Height scale and bias 0: the height term is 1 and the amount is p x alpha.
    const struct
    {
        Vector4 point;
        float exponent, angleOffset;
        Vector4 expected;
    } cases[] = {
        {{50, 0, 0, 1}, 1, 0, {1, 0, 0, 0.45f}},            // into the light: toward colour
        {{-50, 0, 0, 1}, 1, 0, {0, 0, 1, 0.25f}},           // away from it: away colour
        {{-50, 0, 0, 1}, 1, 0.3f, {0, 0, 1, 0.25f}},        // away stays away for any offset
        {{50, 0, 0, 1}, 1, 0.25f, {0.75f, 0, 0.25f, 0.4f}}, // c = 1 - offset
        {{50, 0, 0, 1}, 2, 0, {1, 0, 0, 0.225f}},           // p = h squared
        {{0, 0, 200, 1}, 1, 0, {0.5f, 0, 0.5f, 0.7f}},      // side on, h clamped to 1
    };
    for (const auto& c : cases)
    {
        const FogParameters f = MakeFog({0.01f, 0, c.exponent, 0}, {0, 0, 0, 0}, c.angleOffset);
        Vector4 out{};
        f.ComputeFogColour(out, {0, 0, 0, 1}, c.point);
        EXPECT_NEAR(out.x, c.expected.x, 1e-6f) << c.point.x << " " << c.angleOffset;
        EXPECT_NEAR(out.y, c.expected.y, 1e-6f);
        EXPECT_NEAR(out.z, c.expected.z, 1e-6f);
        EXPECT_NEAR(out.w, c.expected.w, 1e-6f) << c.point.x << " " << c.exponent;
    }
}

TEST(FogColour, TheHeightTermThinsTheFogAlongARisingRay)
{
    // s = 1 / (2^10 + 1), w = s, amount = 1 - (1 - 0.1 x 0.7) x 2^-w.
    const FogParameters f = MakeFog({0.01f, 0, 1, 0}, {1, 0, 1, 0}, 0);
    Vector4 out{};
    f.ComputeFogColour(out, {0, 0, 0, 1}, {0, 10, 0, 1});
    EXPECT_NEAR(out.w, 0.07062869f, 1e-6f);
    EXPECT_NEAR(out.x, 0.5f, 1e-6f);
}

TEST(FogColour, LevelAndZeroLengthRaysGiveFiniteAmounts)
{
    // A level ray takes the height term's limit (full fog here), not a division by zero; a ray
    // of no length has no fog.
    const FogParameters f = MakeFog({0.01f, 0, 1, 0}, {0, 0, 1, 0}, 0);
    Vector4 out{};
    f.ComputeFogColour(out, {0, 5, 0, 1}, {30, 5, 0, 1});
    EXPECT_FLOAT_EQ(out.w, 1.0f);
    f.ComputeFogColour(out, {1, 2, 3, 1}, {1, 2, 3, 1});
    EXPECT_EQ(out.w, 0.0f);
    EXPECT_FALSE(std::isnan(out.x) || std::isnan(out.y) || std::isnan(out.z));
}

TEST(FogParametersSet, CopiesTheVectorsAndFlattensTheLight)
{
    FogParameters f{};
    FogParameters::Set(f, {1, 2, 3, 4}, {5, 6, 7, 8}, 0.9f, 0.1f, {3, 5, 4, 10}, {0, 0, 1, 0}, {1, 0, 0, 0});
    EXPECT_EQ(f.distance.z, 3.0f);
    EXPECT_EQ(f.height.w, 8.0f);
    EXPECT_EQ(f.blend.x, 4.0f);
    EXPECT_EQ(f.blend.y, 0.9f);
    EXPECT_EQ(f.blend.z, 0.1f);
    EXPECT_EQ(f.blend.w, 4.0f);
    EXPECT_FLOAT_EQ(f.keyLight.x, 0.6f);
    EXPECT_EQ(f.keyLight.y, 0.0f);
    EXPECT_FLOAT_EQ(f.keyLight.z, 0.8f);
    EXPECT_FLOAT_EQ(f.keyLight.w, 2.0f);
    EXPECT_EQ(f.toward.x, 1.0f);
    EXPECT_EQ(f.away.z, 1.0f);
}

TEST(FogParametersSet, AVerticalLightHasNoDirectionAndTheColoursMixEvenly)
{
    for (const Vector4& light : {Vector4{0, -1, 0, 0}, Vector4{0, 1, 0, 0}, Vector4{0, -1, 0, 5}})
    {
        FogParameters f{};
        FogParameters::Set(f, {0.01f, 0, 1, 0}, {0, 0, 0, 0}, 1.0f, 0.0f, light, {0, 0, 0, 0}, {1, 1, 1, 0});
        EXPECT_EQ(f.keyLight.x, 0.0f);
        EXPECT_EQ(f.keyLight.y, 0.0f);
        EXPECT_EQ(f.keyLight.z, 0.0f);
        EXPECT_EQ(f.keyLight.w, 0.0f);
        Vector4 out{};
        f.ComputeFogColour(out, {0, 0, 0, 1}, {30, 0, 40, 1});
        EXPECT_FLOAT_EQ(out.x, 0.5f) << "away 0 and toward 1 mixed evenly";
        EXPECT_TRUE(std::isfinite(out.w));
    }
}

TEST(FoggedAmbient, MixesTheGreyTowardTheColourAtTwoHundred)
{
    auto graphics = std::make_unique<GraphicsModule>();
    Vector4 out{};
    // h = 0.0025 x 200 = 0.5, k = 0.5.
    graphics->ComputeFoggedAmbient(out, {0.0025f, 0, 1, 0}, {1, 0.5f, 0.1f, 1});
    EXPECT_FLOAT_EQ(out.x, 0.65f);
    EXPECT_FLOAT_EQ(out.y, 0.4f);
    EXPECT_FLOAT_EQ(out.z, 0.2f);
    EXPECT_EQ(out.w, 0.0f);
    graphics->foggedAmbientFlag = 0;
    graphics->ComputeFoggedAmbient(out, {0.0025f, 0, 1, 0}, {1, 0.5f, 0.1f, 0.5f});
    EXPECT_FLOAT_EQ(out.x, 0.15f);
    EXPECT_FLOAT_EQ(out.z, 0.15f);
    EXPECT_EQ(out.w, 0.0f);
}
} // namespace fog_parameters_tests
