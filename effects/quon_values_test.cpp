/*
 * Pins the byte offsets of the quon and render interface structures and checks the arithmetic of
 * the types built on them: contact list, five-key curve, merging light list, ambient and
 * depth-fade helpers and triangle cache. The large containers live on the heap and are put into a
 * known state with Reset or Init before data goes in; later checks in a test often build on what
 * earlier calls left behind. FlatLight, OpenFrustum, kOnes and Group build inputs with predictable
 * results, so a test can vary one property at a time. The depth-fade draw test also goes through a
 * render context and reads back what was bound.
 */
#include "effects/quon_values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <memory>
#include <utility>

#include "core/math/frustum.h"
#include "effects/environment/dynamic_lighting_setup.h"
#include "render/packets/draw_packets.h"
#include "render/packets/draw_test_support.h"
#include "render/packets/shader_constant_registry.h"

namespace quon_value_tests
{
using KoMathVPU::Vector4;

// The offsets are literal numbers, so adding, reordering or resizing a member ahead of a checked
// one fails here even though the code still compiles.
TEST(QuonValueLayouts, FieldsWhereTheDataHasThem)
{
    EXPECT_EQ(offsetof(SimInterface, environment), 64u);
    EXPECT_EQ(offsetof(SimInterface, wind), 80u);
    EXPECT_EQ(offsetof(SimInterface, speed), 96u);
    EXPECT_EQ(offsetof(SimInterface, last), 112u);
    EXPECT_EQ(offsetof(SimInterface, participants), 116u);
    EXPECT_EQ(offsetof(QuonRenderInterface, passMatrices), 192u);
    EXPECT_EQ(offsetof(QuonRenderInterface, ones), 448u);
    EXPECT_EQ(offsetof(QuonRenderInterface, frustum), 464u);
    EXPECT_EQ(offsetof(QuonRenderInterface, ambient), 592u);
    EXPECT_EQ(offsetof(QuonRenderInterface, primitiveBuffer), 608u);
    EXPECT_EQ(offsetof(QuonRenderInterface, passValues), 616u);
    EXPECT_EQ(offsetof(QuonRenderInterface, renderValue), 632u);
    EXPECT_EQ(offsetof(QuonRenderInterface, saturation), 652u);
    EXPECT_EQ(offsetof(QuonRenderInterface, scratch), 656u);
    EXPECT_EQ(offsetof(QuonRenderInterface, depthRasters), 664u);
    EXPECT_EQ(offsetof(QuonRenderInterface, renderFlag), 672u);
    EXPECT_EQ(offsetof(QuonRandom, output), 64u);
    EXPECT_EQ(offsetof(QuonRandom, scale), 80u);
    EXPECT_EQ(offsetof(QuonRandom, masks), 96u);
    EXPECT_EQ(offsetof(QuonRandom, previous), 160u);
    EXPECT_EQ(offsetof(QuonLight, attenuation), 12u);
    EXPECT_EQ(offsetof(QuonLight, intensity), 16u);
    EXPECT_EQ(offsetof(QuonLight, binding), 56u);
    // Sixteen entries of two 16-byte vectors, position and colour, come first: 16 * 32 = 512.
    EXPECT_EQ(offsetof(LightManager, count), 512u);
    // Twenty batches of ten 16-byte vectors, nine corner coordinates and the keys, come first: 20
    // * 160 = 3200.
    EXPECT_EQ(offsetof(TriCache, minimum), 3200u);
    EXPECT_EQ(offsetof(TriCache, fullBatches), 3232u);
    EXPECT_EQ(offsetof(TriCache, nextLane), 3240u);
    // 96 records of five 16-byte vectors: 96 * 80 = 7680.
    EXPECT_EQ(offsetof(QuonWheelContactList, count), 7680u);
}

TEST(QuonWheelContactList, StoresInItsOrderAndDropsThe97th)
{
    auto list = std::make_unique<QuonWheelContactList>();
    // The fill makes the zeros checked after Reset the work of Reset, not of fresh memory.
    std::memset(static_cast<void*>(list.get()), 0x5A, sizeof *list);
    list->Reset();
    EXPECT_EQ(list->count, 0u);
    // Reset clears the records as well as the count, down to the last component of the last one;
    // Clear, further down, does not.
    EXPECT_EQ(list->contacts[95].surface.w, 0.0f);
    for (uint32_t i = 0; i < 97; ++i)
    {
        const float f = float(i);
        // The argument order is position, factor, direction, velocity, surface, which differs from
        // the order in the record. The second to fourth components are distinct numbers, so a
        // swapped pair shows up in the checks below.
        list->Add({f, 1, 2, 3}, {f, 4, 5, 6}, {f, 7, 8, 9}, {f, 10, 11, 12}, {f, 13, 14, 15});
    }
    EXPECT_EQ(list->count, 96u);
    // {position, velocity, direction, factor, surface}
    const QuonWheelContact& c = list->contacts[95];
    EXPECT_EQ(c.position.x, 95.0f);
    EXPECT_EQ(c.position.y, 1.0f);
    EXPECT_EQ(c.velocity.y, 10.0f);
    EXPECT_EQ(c.direction.y, 7.0f);
    EXPECT_EQ(c.factor.y, 4.0f);
    EXPECT_EQ(c.surface.w, 15.0f);
    list->Clear();
    EXPECT_EQ(list->count, 0u);
    EXPECT_EQ(list->contacts[3].position.x, 3.0f) << "a clear keeps the records";
}

TEST(QuonCurve5, PiecewiseLinearWithAnEpsilonGap)
{
    // Values come first, then keys. The two keys at 0.5 make a jump: at 0.5 the result is still 4,
    // and just above it the curve starts again from 1, so 0.7 gives 1 + (3 - 1) * 0.2 / 0.4 = 2.
    // Outside the keys the first or last value holds.
    const QuonCurve5 curve = {{0.0f, 2.0f, 4.0f, 1.0f, 3.0f}, {0.1f, 0.2f, 0.5f, 0.5f, 0.9f}};
    const struct
    {
        float t, value;
    } cases[] = {{-1.0f, 0.0f}, {0.1f, 0.0f}, {0.15f, 1.0f}, {0.2f, 2.0f}, {0.35f, 3.0f},
                 {0.5f, 4.0f},  {0.7f, 2.0f}, {0.9f, 3.0f},  {2.0f, 3.0f}};
    for (const auto& c : cases)
        EXPECT_NEAR(curve.Evaluate(c.t), c.value, 1e-5f) << c.t;
    // Every key equal: the first value up to the key, the last above it.
    const QuonCurve5 step = {{5.0f, 6.0f, 7.0f, 8.0f, 9.0f}, {0.5f, 0.5f, 0.5f, 0.5f, 0.5f}};
    EXPECT_EQ(step.Evaluate(0.5f), 5.0f);
    EXPECT_EQ(step.Evaluate(0.25f), 5.0f);
    EXPECT_EQ(step.Evaluate(0.5001f), 9.0f);
    // Keys closer than 0.00001 divide by 0.00001.
    const QuonCurve5 close = {{0.0f, 1.0f, 1.0f, 1.0f, 1.0f}, {0.0f, 0.000004f, 1.0f, 1.0f, 1.0f}};
    // 0.000002 / 0.00001 = 0.2. Dividing by the true gap of 0.000004 would give 0.5.
    EXPECT_NEAR(close.Evaluate(0.000002f), 0.2f, 1e-4f);
}

// A light of colour (r, g, b) and attenuation a at full intensity throughout its life.
QuonLight FlatLight(float r, float g, float b, float a, uint8_t binding = 0)
{
    QuonLight l{};
    l.colour[0] = r;
    l.colour[1] = g;
    l.colour[2] = b;
    l.attenuation = a;
    // Five values, then their five keys. With every value 1 the curve has no influence, so a
    // light's reach depends on colour and attenuation alone.
    l.intensity = {{1, 1, 1, 1, 1}, {0, 0.25f, 0.5f, 0.75f, 1}};
    l.binding = binding;
    return l;
}

// A frustum with no plane: every sphere is inside.
struct OpenFrustum
{
    // Two groups of four planes stored by component: entries 0 to 2 hold the x, y and z of four
    // normals and entry 3 their distances; entries 4 to 7 repeat this for the other four.
    Vector4 planes[8];
    OpenFrustum()
    {
        for (Vector4& p : planes)
            p = {0, 0, 0, 0};
        // With zero normals the dot product is 0, and 0 - 1e30 can't pass any reach, so no plane
        // rejects a light.
        planes[3] = planes[7] = {1e30f, 1e30f, 1e30f, 1e30f};
    }
};

// One multiplier per binding slot, indexed by the light's binding; ones leave the colour
// unchanged.
const float kOnes[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};

TEST(LightManager, SkipsDeadFaintAndUnseenLights)
{
    auto m = std::make_unique<LightManager>();
    m->Reset();
    OpenFrustum open;
    const Vector4 at = {1, 2, 3, 1}, viewer = {0, 0, 0, 1};
    // The two numbers after the position multiply to the life fraction t: 1 * 1 here and 4 * 0.25
    // in the next call, both exactly 1.
    m->Submit(FlatLight(4, 1, 1, 1), at, 1.0f, 1.0f, open.planes, viewer, kOnes);
    m->Submit(FlatLight(4, 1, 1, 1), at, 4.0f, 0.25f, open.planes, viewer, kOnes);
    EXPECT_EQ(m->count, 0u) << "t = 1 exactly is dead";
    // Reach sqrt(0.0003 / 1) is under 0.02.
    m->Submit(FlatLight(0.0003f, 0, 0, 1), at, 0, 1, open.planes, viewer, kOnes);
    EXPECT_EQ(m->count, 0u);
    // The binding multiplies: slot 2 at zero leaves nothing.
    const float bindings[9] = {1, 1, 0, 1, 1, 1, 1, 1, 1};
    m->Submit(FlatLight(4, 1, 1, 1, 2), at, 0, 1, open.planes, viewer, bindings);
    EXPECT_EQ(m->count, 0u);
    // One plane: outside where x - 10 passes the reach.
    OpenFrustum one;
    Vector4* planes = one.planes;
    // Only the first lane of the first group is changed, giving the plane x = 10 with the outside
    // towards larger x.
    planes[0] = {1, 0, 0, 0};
    planes[3] = {10, 1e30f, 1e30f, 1e30f};
    // The reach is sqrt(4 / 1) = 2. At x = 13 the centre is 3 beyond the plane and the light is
    // dropped; at 11.5 it is 1.5 beyond and stays.
    m->Submit(FlatLight(4, 4, 4, 1), {13, 0, 0, 1}, 0, 1, planes, viewer, kOnes);
    EXPECT_EQ(m->count, 0u);
    m->Submit(FlatLight(4, 4, 4, 1), {11.5f, 0, 0, 1}, 0, 1, planes, viewer, kOnes);
    ASSERT_EQ(m->count, 1u) << "touching the frustum is kept";
    // The stored position carries the reach in its fourth component.
    EXPECT_FLOAT_EQ(m->lights[0].position.w, 2.0f);
}

TEST(LightManager, MergesCloseLightsOfSimilarReach)
{
    OpenFrustum open;
    const Vector4 viewer = {50, 0, 0, 1};
    auto m = std::make_unique<LightManager>();
    // Two identical lights: twice the colour, sqrt(2) the reach.
    m->Reset();
    m->Submit(FlatLight(1.0f, 0.5f, 0.25f, 1.0f), {1, 2, 3, 1}, 0, 1, open.planes, viewer, kOnes);
    m->Submit(FlatLight(1.0f, 0.5f, 0.25f, 1.0f), {1, 2, 3, 1}, 0, 1, open.planes, viewer, kOnes);
    ASSERT_EQ(m->count, 1u);
    // The reach is worked out again from the summed colour, not added up: the largest channel is 1
    // + 1 = 2 and the attenuation 1, hence sqrt(2 / 1).
    EXPECT_FLOAT_EQ(m->lights[0].position.w, std::sqrt(2.0f));
    EXPECT_FLOAT_EQ(m->lights[0].colour.x, 2.0f);
    EXPECT_FLOAT_EQ(m->lights[0].colour.z, 0.5f);
    EXPECT_FLOAT_EQ(m->lights[0].position.y, 2.0f);

    // Reaches 1.0 and 1.3 (ratio 0.769) 0.4 apart merge: midpoint, the larger's attenuation.
    m->Reset();
    // Reach is the square root of the largest channel over the attenuation: sqrt(2 / 2) = 1 here
    // and sqrt(5.07 / 3) = 1.3 for the next light.
    m->Submit(FlatLight(2.0f, 1.0f, 0.0f, 2.0f), {0, 0, 0, 1}, 0, 1, open.planes, viewer, kOnes);
    m->Submit(FlatLight(1.69f * 3.0f, 0.0f, 1.0f, 3.0f), {0, 0.4f, 0, 1}, 0, 1, open.planes, viewer, kOnes);
    ASSERT_EQ(m->count, 1u);
    const LightManager::Entry& e = m->lights[0];
    EXPECT_FLOAT_EQ(e.colour.x, 2.0f + 5.07f);
    EXPECT_FLOAT_EQ(e.colour.y, 1.0f);
    EXPECT_FLOAT_EQ(e.colour.z, 1.0f);
    // The fourth colour component holds the attenuation. It comes from the light with the larger
    // reach and is neither summed nor averaged.
    EXPECT_FLOAT_EQ(e.colour.w, 3.0f);
    EXPECT_FLOAT_EQ(e.position.y, 0.2f);
    EXPECT_FLOAT_EQ(e.position.w, std::sqrt(7.07f / 3.0f));

    // Reaches 1.0 and 1.4 (ratio 0.714) at one place stay apart; so do two equal ones 0.5 apart.
    m->Reset();
    m->Submit(FlatLight(1.0f, 0, 0, 1.0f), {0, 0, 0, 1}, 0, 1, open.planes, viewer, kOnes);
    m->Submit(FlatLight(1.96f, 0, 0, 1.0f), {0, 0, 0, 1}, 0, 1, open.planes, viewer, kOnes);
    m->Submit(FlatLight(1.0f, 0, 0, 1.0f), {0, 0, 0.5f, 1}, 0, 1, open.planes, viewer, kOnes);
    // Together with the merge above, these cases put the ratio limit between 0.714 and 0.769
    // without fixing its exact value. A change inside that gap would go unnoticed here.
    EXPECT_EQ(m->count, 3u);
    // Equal reaches merge taking the new light's attenuation.
    m->Reset();
    // Both reaches are 1, as 2 / 2 = 4 / 4, so neither light is the larger and the tie rule
    // decides.
    m->Submit(FlatLight(2.0f, 0, 0, 2.0f), {0, 0, 0, 1}, 0, 1, open.planes, viewer, kOnes);
    m->Submit(FlatLight(4.0f, 0, 0, 4.0f), {0, 0, 0, 1}, 0, 1, open.planes, viewer, kOnes);
    ASSERT_EQ(m->count, 1u);
    EXPECT_EQ(m->lights[0].colour.w, 4.0f);
}

TEST(LightManager, WhenFullTheLeastImportantGivesWay)
{
    OpenFrustum open;
    const Vector4 viewer = {0, 0, 0, 1};
    auto m = std::make_unique<LightManager>();
    m->Reset();
    // Sixteen lights of reach 1 at distances 100 + 10 i along x: the last is the least important.
    for (uint32_t i = 0; i < 16; ++i)
        m->Submit(FlatLight(1, 1, 1, 1), {100.0f + 10.0f * float(i), 0, 0, 1}, 0, 1, open.planes, viewer, kOnes);
    // The spacing of 10 keeps these lights from merging, so the list really is full at sixteen.
    ASSERT_EQ(m->count, 16u);
    // As far as the least important: dropped.
    m->Submit(FlatLight(1, 1, 1, 1), {0, 250, 0, 1}, 0, 1, open.planes, viewer, kOnes);
    // The candidate's distance of 250 equals that of slot 15. A tie doesn't replace, so the slot
    // still holds x = 250 and y = 0.
    EXPECT_EQ(m->lights[15].position.x, 250.0f);
    EXPECT_EQ(m->lights[15].position.y, 0.0f);
    // Close to the viewer: it takes the least important's place.
    m->Submit(FlatLight(1, 1, 1, 1), {0, 0.3f, 0, 1}, 0, 1, open.planes, viewer, kOnes);
    EXPECT_EQ(m->count, 16u);
    EXPECT_EQ(m->lights[15].position.y, 0.3f);
    // The newcomer was written into the slot it won; its neighbour hasn't moved.
    EXPECT_EQ(m->lights[14].position.x, 240.0f);
}

TEST(RenderInterface, AmbientIsTheMeanOfTwoAdjustedGammaColours)
{
    DynamicLightingSetup setup{};
    setup.Reset();
    // Light from +x (red) and from above (blue): opposite the state's direction (-x) is red,
    // from below (0, -1, 0) little blue.
    setup.AddDirectionalLight({0.8f, 0.1f, 0.05f, 0}, {1, 0, 0, 0});
    setup.AddDirectionalLight({0.0f, 0.1f, 0.6f, 0}, {0, 1, 0, 0});
    // The build has to follow both additions and come before the evaluations below, so that they
    // see both lights.
    setup.BuildIrradianceMatrices();
    QuonAmbientLighting env;
    // The state holds a pointer to the setup, which must therefore outlive each use of env.
    env.irradiance = &setup;
    env.direction = {-1, 0, 0, 0};
    // Zero weights switch the fog off for the first comparison.
    float weights[13] = {};
    // The exponent is 1 / 2.2. Negative input is clamped first, since pow of a negative base with
    // a fractional exponent gives NaN.
    auto gamma = [](float v) { return std::pow(v > 0 ? v : 0, 0.45454544f); };
    // The first sample looks against env.direction, hence +x; the second always looks straight
    // down.
    const Vector4 e1 = setup.EvaluateIrradiance({1, 0, 0, 0});
    const Vector4 e2 = setup.EvaluateIrradiance({0, -1, 0, 0});
    Vector4 out{};
    RenderInterface::ComputeAmbient(&out, env, weights);
    // Each colour is gamma-encoded before the two are averaged. Averaging first and encoding
    // afterwards would give another number.
    EXPECT_NEAR(out.x, (gamma(e1.x) + gamma(e2.x)) * 0.5f, 1e-5f);
    EXPECT_NEAR(out.z, (gamma(e1.z) + gamma(e2.z)) * 0.5f, 1e-5f);
    EXPECT_EQ(out.w, 1.0f);
    EXPECT_GT(e1.x, e2.x) << "the two directions differ";

    // Fog weighted apart into each, then full desaturation and doubled brightness: the luma
    // twice over; a negative channel after an over-saturation is clamped.
    env.fogColour = {0.5f, 0.25f, 0.0f, 0};
    // Entry 11 weights the fog for the downward colour and entry 12 for the one facing the
    // direction. Fog red of 0.5 thus adds 0.25 to the first and 1.0 to the second.
    weights[11] = 0.5f;
    weights[12] = 2.0f;
    // Saturation and brightness are offsets from 1: -1 scales the distance from the luma by 0,
    // leaving grey, and a brightness of 1 doubles the result.
    env.saturation = -1.0f;
    env.brightness = 1.0f;
    RenderInterface::ComputeAmbient(&out, env, weights);
    auto luma = [](float r, float g, float b) { return 0.299f * r + 0.587f * g + 0.114f * b; };
    const float la = luma(e1.x + 1.0f, e1.y + 0.5f, e1.z), lb = luma(e2.x + 0.25f, e2.y + 0.125f, e2.z);
    EXPECT_NEAR(out.x, (gamma(2 * la) + gamma(2 * lb)) * 0.5f, 1e-5f);
    EXPECT_NEAR(out.y, out.x, 1e-6f);
    // Without a fog colour the weights left from above have no effect, so only the saturation
    // acts.
    env.fogColour = {};
    env.saturation = 3.0f;
    env.brightness = 0.0f;
    RenderInterface::ComputeAmbient(&out, env, weights);
    // A saturation of 3 stretches the distance from the luma by 1 + 3 = 4.
    const float blueA = (e1.z - luma(e1.x, e1.y, e1.z)) * 4 + luma(e1.x, e1.y, e1.z);
    const float blueB = (e2.z - luma(e2.x, e2.y, e2.z)) * 4 + luma(e2.x, e2.y, e2.z);
    // This guards the test itself: without a negative channel the comparison below would pass even
    // if nothing were clamped.
    EXPECT_LT(blueA, 0.0f) << "the red side over-saturates below zero in blue";
    EXPECT_NEAR(out.z, (gamma(blueA) + gamma(blueB)) * 0.5f, 1e-5f);
}

TEST(RenderInterface, DepthFadeConstantsFromTheClipRange)
{
    QuonRenderInterface ri;
    RenderInterface::Init(&ri);
    ri.nearClip = 0.5f;
    ri.farClip = 1000.0f;
    ri.depthRasters[0] = 0x1000;
    ri.depthRasters[1] = 0x2000;
    Vector4 a, b;
    ASSERT_TRUE(RenderInterface::DepthFadeConstants(ri, 4.0f, &a, &b));
    // For this range scale is about -1.0005 and v about -3.998. The expected values are worked out
    // in double, so the tolerances cover the rounding of the float version.
    const double n = 0.5, f = 1000.0, scale = -2.0 * n * f / (f - n), v = 4.0 / scale;
    EXPECT_NEAR(a.x, v * 0.9960938, 1e-6);
    // x, y and z carry the same v at three scales, each 256 times smaller than the one before.
    EXPECT_NEAR(a.y, v * 0.0038909914, 1e-8);
    EXPECT_NEAR(a.z, v * 1.5199185e-5, 1e-10);
    EXPECT_NEAR(a.w, v * -(n + f) / (f - n), 1e-5);
    EXPECT_EQ(b.x, 0.0f);
    EXPECT_EQ(b.y, 0.0f);
    // The reciprocal of the fade distance, 1 / 4.
    EXPECT_EQ(b.z, 0.25f);
    EXPECT_NEAR(b.w, v, 1e-6);
    EXPECT_FALSE(RenderInterface::DepthFadeConstants(ri, 0.0f, &a, &b)) << "no fade distance";
    ri.farClip = ri.nearClip;
    // Equal clip distances would make f - n zero in the scale, so false is returned instead of
    // constants.
    EXPECT_FALSE(RenderInterface::DepthFadeConstants(ri, 4.0f, &a, &b)) << "no clip range";
}

class DepthFadeDraw : public DrawTest
{
protected:
    void SetUp() override
    {
        DrawTest::SetUp();
        // The base SetUp has to run first, because the context is initialised on the command
        // buffer held in the inherited views.
        context.Initialize(&views.commands);
        // The test looks the constants up under ids 102 and 103, so these must match the
        // registration. 16 is the size of four floats in bytes.
        ASSERT_TRUE(GetShaderConstantRegistry().Register(102, "gDepthFadeConstantsA", 16));
        ASSERT_TRUE(GetShaderConstantRegistry().Register(103, "gDepthFadeConstantsB", 16));
    }
    RenderContext context{};
};

TEST_F(DepthFadeDraw, TheConstantsAndThePassesDepthRasterOnSlotZero)
{
    QuonRenderInterface ri;
    RenderInterface::Init(&ri);
    ri.nearClip = 0.25f;
    ri.farClip = 500.0f;
    ri.depthRasters[0] = 0x1000;
    ri.depthRasters[1] = 0x2000;
    Vector4 a, b;
    ASSERT_TRUE(RenderInterface::DepthFadeConstants(ri, 2.0f, &a, &b));
    // The pass selects the raster: pass 6 binds the first and pass 3 the second, while the
    // constants stay the same for both.
    for (const auto& [pass, raster] : {std::pair<uint32_t, uint32_t>{6, 0x1000}, {3, 0x2000}})
    {
        RenderInterface::SetDepthFadeConstants(ri, pass, 2.0f, &context);
        // The context keeps addresses as integers, so they are cast back to pointers before the
        // contents can be compared.
        const auto* ca = reinterpret_cast<const float*>(uintptr_t(context.constants.values[102]));
        const auto* cb = reinterpret_cast<const float*>(uintptr_t(context.constants.values[103]));
        // A fatal check, as the lines below dereference the pointer.
        ASSERT_NE(ca, nullptr);
        ASSERT_NE(cb, nullptr);
        EXPECT_EQ(ca[0], a.x);
        EXPECT_EQ(ca[3], a.w);
        EXPECT_EQ(cb[2], 0.5f);
        EXPECT_EQ(cb[3], b.w);
        const auto* binding = reinterpret_cast<const uint32_t*>(uintptr_t(context.samplers.values[0]));
        ASSERT_NE(binding, nullptr);
        EXPECT_EQ(binding[0], raster) << "pass " << pass;
        EXPECT_NE(binding[1], 0u) << "a sampler state goes with it";
    }
}

// A triangle group of up to four triangles, corner values from a base.
QuonTriangleGroup Group(float base, uint32_t lanes, uint32_t skipFlagLane = 4)
{
    // Data is stored by component: corners[k] holds coordinate k (x0, y0, z0, x1 and so on) of
    // four triangles, one per lane. Lane 3, coordinate 4 of Group(1, 4) is 1 + 30 + 2 + 3 = 36,
    // the last 3 being the extra for y coordinates.
    QuonTriangleGroup g{};
    for (uint32_t lane = 0; lane < 4; ++lane)
    {
        for (uint32_t k = 0; k < 9; ++k)
            (&g.corners[k].x)[lane] = base + float(lane) * 10.0f + float(k) * 0.5f + (k % 3 == 1 ? 3.0f : 0.0f);
        // Mask and flags are bit patterns in float storage, so they are copied as bytes; an
        // assignment would convert the number instead.
        const uint32_t mask = lane < lanes ? 0xFFFFFFFFu : 0u;
        // 8 is bit 3, which keeps a triangle out of the cache. The default skipFlagLane of 4
        // matches no lane.
        const uint32_t flags = lane == skipFlagLane ? 8u : 2u;
        std::memcpy(&g.mask.x + lane, &mask, 4);
        std::memcpy(&g.flags.x + lane, &flags, 4);
    }
    return g;
}

TEST(TriCache, KeyOfATriangle)
{
    // By hand: (-8 + 7 + 3) * (-12 + 2 + 1.5) + 9.25 = 2 * -8.5 + 9.25 = -7.75. Each step is exact
    // in float, so the equality check is sound.
    const float c[9] = {1.5f, 2.0f, -3.0f, 4.0f, 0.5f, 6.0f, 7.0f, -8.0f, 9.25f};
    // (y2 + x2 + z1 y1) (x1 z0 + y0 + x0) + z2
    EXPECT_EQ(QuonTriangleKey(c), (-8.0f + 7.0f + 6.0f * 0.5f) * (4.0f * -3.0f + 2.0f + 1.5f) + 9.25f);
}

TEST(TriCache, FiveTrianglesFillOneBatchAndStartTheNext)
{
    auto cache = std::make_unique<TriCache>();
    cache->Init();
    const QuonTriangleGroup groups[2] = {Group(1.0f, 4), Group(100.0f, 1)};
    cache->AddTriangleGroups(groups, 2);
    EXPECT_EQ(cache->fullBatches, 1u);
    EXPECT_EQ(cache->fillBatch, 1u);
    // Four triangles fill batch 0; the fifth goes to lane 0 of batch 1, leaving lane 1 as the next
    // free one.
    EXPECT_EQ(cache->nextLane, 1u);
    EXPECT_EQ(cache->batches[1].corners[8].x, groups[1].corners[8].x);
    EXPECT_EQ(cache->batches[0].corners[4].w, groups[0].corners[4].w);
    // One triangle's coordinates are spread over the w components of nine vectors and must be
    // gathered before the key can be computed.
    float lane3[9];
    for (int k = 0; k < 9; ++k)
        lane3[k] = groups[0].corners[k].w;
    EXPECT_EQ(cache->batches[0].keys.w, QuonTriangleKey(lane3));
    cache->ComputeBounds();
    // x corners: base + 10 lane + {0, 1.5, 3}; y adds 3.
    EXPECT_EQ(cache->minimum.x, 1.0f);
    // The second group has only lane 0 switched on. Had its masked lanes counted, the maximum
    // would be 100 + 30 + 3 = 133.
    EXPECT_EQ(cache->maximum.x, 100.0f + 3.0f);
    EXPECT_EQ(cache->minimum.y, 1.0f + 0.5f + 3.0f);
    EXPECT_EQ(cache->maximum.z, 100.0f + 4.0f);
    EXPECT_EQ(cache->maximum.y, 100.0f + 3.5f + 3.0f);
}

TEST(TriCache, RepeatsAcrossCallsAreKeptOnceButWithinARecordTwice)
{
    auto cache = std::make_unique<TriCache>();
    cache->Init();
    const QuonTriangleGroup one = Group(5.0f, 1);
    cache->AddTriangleGroups(&one, 1);
    cache->AddTriangleGroups(&one, 1);
    EXPECT_EQ(cache->nextLane, 1u) << "offered again in a second call: kept once";
    // In the loop below x and y name lanes, not coordinates: lane 0 is copied over lane 1, which
    // makes the two triangles identical.
    QuonTriangleGroup twice = Group(20.0f, 2);
    for (QuonTriangleGroup* g : {&twice})
        for (int k = 0; k < 9; ++k)
            g->corners[k].y = g->corners[k].x;
    cache->AddTriangleGroups(&twice, 1);
    // Repeats are looked for among the triangles held before the record, not among its own lanes,
    // so both enter and the count goes from 1 to 3.
    EXPECT_EQ(cache->nextLane, 3u) << "equal triangles of one record both go in";
    EXPECT_EQ(cache->batches[0].keys.y, cache->batches[0].keys.z);
    // Flag bit 3 or an empty mask: never added.
    const QuonTriangleGroup flagged = Group(300.0f, 1, 0), empty = Group(400.0f, 0);
    cache->AddTriangleGroups(&flagged, 1);
    cache->AddTriangleGroups(&empty, 1);
    EXPECT_EQ(cache->nextLane, 3u);
    EXPECT_EQ(cache->fullBatches, 0u);
    // A reset forgets the counters only; the old keys no longer count as held.
    cache->ResetAndAddTriangleGroups(&one, 1);
    // The key of this triangle is still in lane 0, yet it is added again because the counters no
    // longer cover that lane.
    EXPECT_EQ(cache->nextLane, 1u);
    EXPECT_EQ(cache->batches[0].keys.y, cache->batches[0].keys.z) << "the lanes stay as they were";
}

TEST(TriCache, TheRingWrapsAfterEighty)
{
    auto cache = std::make_unique<TriCache>();
    cache->Init();
    for (uint32_t i = 0; i < 81; ++i)
    {
        const QuonTriangleGroup g = Group(float(i) * 7.0f - 200.0f, 1);
        cache->AddTriangleGroups(&g, 1);
    }
    // 81 = 20 * 4 + 1. The number of full batches stays at 20 after the wrap, while filling starts
    // again at batch 0.
    EXPECT_EQ(cache->fullBatches, 20u);
    EXPECT_EQ(cache->fillBatch, 0u);
    EXPECT_EQ(cache->nextLane, 1u);
    EXPECT_EQ(cache->batches[0].corners[0].x, 80.0f * 7.0f - 200.0f) << "the 81st overwrote the first";
    cache->ComputeBounds();
    // The second triangle (i = 1) is now the lowest; the 81st the highest.
    EXPECT_EQ(cache->minimum.x, 7.0f - 200.0f);
    // Lanes 1 to 3 of batch 0 still hold triangles 1 to 3 and count towards the bounds, although
    // the batch is being refilled.
    EXPECT_EQ(cache->maximum.x, 80.0f * 7.0f - 200.0f + 3.0f);
    // An empty cache keeps an inverted box.
    cache->Init();
    cache->ComputeBounds();
    // The minimum starts at the largest float and the maximum at its negative, so the first corner
    // included replaces both.
    EXPECT_EQ(cache->minimum.x, 3.4028235e38f);
    EXPECT_EQ(cache->maximum.z, -3.4028235e38f);
}
} // namespace quon_value_tests
