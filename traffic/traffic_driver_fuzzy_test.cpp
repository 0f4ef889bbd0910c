/*
 * Runs a fuzzy block and its parameter block through one initialisation and compares the result
 * with a table of trapezoids and a list of 21 numbers. The fixture fills both blocks with stale
 * bytes first, so anything the initialisation fails to write shows up as a wrong value. The tests
 * then read single lanes back, check where variables lie in memory, and try setter numbers just
 * inside and just outside the limits. The reciprocal behind the edge slopes is tested without the
 * fixture.
 */
#include "traffic/traffic_driver_fuzzy.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

namespace traffic_driver_fuzzy_test
{
// One trapezoid: a and d are the feet, b and c the ends of the flat top. Only the feet are stored
// as given; b and c survive only through the slopes. Variable 0 lane 0 rises by 1 / (-1.5 + 3.5) =
// 0.5 and falls by 1 / (7 - 11) = -0.25 per unit.
struct Corner
{
    uint32_t variable, lane;
    float a, b, c, d;
};

// The drivers' membership sets as the controller is given them.
const Corner kTable[] = {
    {0, 0, -3.5f, -1.5f, 7.0f, 11.0f},        {0, 1, 6.0f, 12.0f, 14.0f, 16.0f},
    {0, 2, 15.0f, 18.0f, 20.0f, 30.0f},       {1, 0, -2.0f, -1.0f, 3.0f, 5.0f},
    {2, 0, -1000.1f, -1000.0f, -4.0f, -3.0f}, {2, 1, -3.5f, -2.0f, -0.5f, 0.5f},
    {2, 2, 0.0f, 3.0f, 1000.0f, 1000.1f},     {2, 3, 10.0f, 20.0f, 75.0f, 95.0f},
    {3, 0, -2.5f, -1.5f, 1.5f, 2.5f},         {3, 1, -8.5f, -7.0f, 7.0f, 8.5f},
    {3, 2, -3.5f, -2.0f, 2.0f, 3.5f},         {3, 3, -3.5f, -2.0f, 2.0f, 3.5f},
    {4, 0, -0.5f, 1.0f, 1000.0f, 1000.1f},    {4, 1, -1000.1f, -1000.0f, -0.5f, 0.5f},
    {5, 0, -0.1f, 0.01f, 3.0f, 30.0f},        {6, 0, -0.1f, 0.0f, 15.0f, 35.0f},
    {7, 0, 2.0f, 8.0f, 1000.0f, 1000.1f},     {8, 0, -25.0f, -15.0f, 80.0f, 110.0f},
    {8, 1, -3.0f, 0.0f, 50.0f, 65.0f},        {9, 0, -10.0f, -1.0f, -0.965f, -0.906f},
    {10, 0, 0.0f, 20.0f, 300.0f, 1000.0f},    {11, 0, 0.0f, 1.0f, 80.0f, 200.0f},
};

// Steps from x through the vector as four consecutive floats, so lane must stay in 0 to 3.
float LaneOf(const KoMathVPU::Vector4& v, uint32_t lane)
{
    return (&v.x)[lane];
}

bool IsSet(uint32_t variable, uint32_t lane)
{
    for (const Corner& c : kTable)
        if (c.variable == variable && c.lane == lane)
            return true;
    return false;
}

class DriverFuzzy : public testing::Test
{
protected:
    void SetUp() override
    {
        // Stale bytes everywhere, as a fresh block would hold them.
        std::memset(static_cast<void*>(fuzzy.get()), 0xBE, sizeof *fuzzy);
        // As a float the pattern 0xBEBEBEBE is about -0.37, so an unwritten field matches neither
        // an expected zero nor a listed value.
        std::memset(static_cast<void*>(params.get()), 0xBE, sizeof *params);
        fuzzy->Initialise(params.get());
    }
    std::unique_ptr<TrafficDriverFuzzy> fuzzy = std::make_unique<TrafficDriverFuzzy>();
    std::unique_ptr<TrafficDriverParams> params = std::make_unique<TrafficDriverParams>();
};

TEST_F(DriverFuzzy, EverySetHoldsItsFeetAndRefinedSlopes)
{
    for (const Corner& c : kTable)
    {
        const TrafficFuzzyVariable& v = fuzzy->Variable(c.variable);
        SCOPED_TRACE(testing::Message() << "variable " << c.variable << " lane " << c.lane);
        EXPECT_EQ(LaneOf(v.leftFoot, c.lane), c.a);
        EXPECT_EQ(LaneOf(v.rightFoot, c.lane), c.d);
        EXPECT_FLOAT_EQ(LaneOf(v.risingSlope, c.lane), 1.0f / (c.b - c.a));
        // The divisor is top minus foot, which is negative because d lies right of c; that is what
        // gives the falling slope its sign.
        EXPECT_FLOAT_EQ(LaneOf(v.fallingSlope, c.lane), 1.0f / (c.c - c.d));
        EXPECT_LT(LaneOf(v.fallingSlope, c.lane), 0.0f);
    }
    // Lanes never set stay all zero, whatever the memory held before.
    for (uint32_t variable = 0; variable < TrafficDriverFuzzy::kVariables; ++variable)
        for (uint32_t lane = 0; lane < 4; ++lane)
            if (!IsSet(variable, lane))
            {
                const TrafficFuzzyVariable& v = fuzzy->Variable(variable);
                EXPECT_EQ(LaneOf(v.leftFoot, lane), 0.0f) << variable << " " << lane;
                EXPECT_EQ(LaneOf(v.rightFoot, lane), 0.0f) << variable << " " << lane;
                EXPECT_EQ(LaneOf(v.risingSlope, lane), 0.0f) << variable << " " << lane;
                EXPECT_EQ(LaneOf(v.fallingSlope, lane), 0.0f) << variable << " " << lane;
            }
    // Lane 3 of variable 3 repeats its lane 2.
    const TrafficFuzzyVariable& three = fuzzy->Variable(3);
    EXPECT_EQ(three.risingSlope.w, three.risingSlope.z);
    EXPECT_EQ(three.fallingSlope.w, three.fallingSlope.z);
}

TEST_F(DriverFuzzy, TheParametersAndThePairAfterVariableSeven)
{
    const float expected[21] = {1.0f, 10.0f, 0.65f, -8.0f, 8.0f, -20.0f, 8.0f,  0.05f, 0.05f, 4.0f, 1.0f,
                                0.3f, 1.0f,  0.005f, 0.02f, 0.15f, 10.0f, 0.025f, 0.04f, 0.1f, 4.0f};
    for (uint32_t i = 0; i < 21; ++i)
        EXPECT_EQ(params->values[i], expected[i]) << i;
    EXPECT_EQ(fuzzy->params, params.get());
    EXPECT_EQ(fuzzy->pair.x, 0.2f);
    EXPECT_EQ(fuzzy->pair.y, 0.3f);
    EXPECT_EQ(fuzzy->pair.z, 0.0f);
    EXPECT_EQ(fuzzy->pair.w, 0.0f);
    // Variables 0 to 7 lie before the pair, 8 to 11 after it.
    const auto* bytes = reinterpret_cast<const uint8_t*>(fuzzy.get());
    // A variable takes 64 bytes, four vectors of 16. Variable 7 starts at 448 and ends at 512, the
    // 16 bytes of the pair follow, and variable 8 starts at 528, so plain indexing by 64 would
    // miss it.
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(&fuzzy->Variable(7)), bytes + 7 * 64);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(&fuzzy->Variable(8)), bytes + 8 * 64 + 16);
    EXPECT_EQ(fuzzy->Variable(8).leftFoot.x, -25.0f);
}

TEST_F(DriverFuzzy, OutOfRangeNumbersChangeNothing)
{
    // Both blocks are copied before the calls because SetParameter writes through the stored
    // pointer into params, not into the fuzzy block.
    const auto before = std::make_unique<TrafficDriverFuzzy>(*fuzzy);
    const TrafficDriverParams paramsBefore = *params;
    // 12 and lane 4 are the first numbers past the end, as 21 is for parameters; 0xFFFFFFFF would
    // catch a limit check done on a signed value.
    fuzzy->SetTrapezoid(12, 0, 1.0f, 2.0f, 3.0f, 4.0f);
    fuzzy->SetTrapezoid(0xFFFFFFFFu, 0, 1.0f, 2.0f, 3.0f, 4.0f);
    fuzzy->SetTrapezoid(1, 4, 1.0f, 2.0f, 3.0f, 4.0f);
    fuzzy->SetParameter(21, 99.0f);
    fuzzy->SetParameter(0xFFFFFFFFu, 99.0f);
    EXPECT_EQ(std::memcmp(before.get(), fuzzy.get(), sizeof *fuzzy), 0);
    EXPECT_EQ(std::memcmp(&paramsBefore, params.get(), sizeof paramsBefore), 0);
    fuzzy->SetParameter(20, 7.0f);
    EXPECT_EQ(params->values[20], 7.0f);
    // The last variable and lane are still accepted. The slopes come to 1 / (3 - 1) = 0.5 and 1 /
    // (7 - 8) = -1.
    fuzzy->SetTrapezoid(11, 3, 1.0f, 3.0f, 7.0f, 8.0f);
    EXPECT_EQ(fuzzy->Variable(11).leftFoot.w, 1.0f);
    EXPECT_EQ(fuzzy->Variable(11).rightFoot.w, 8.0f);
    EXPECT_FLOAT_EQ(fuzzy->Variable(11).risingSlope.w, 0.5f);
    EXPECT_FLOAT_EQ(fuzzy->Variable(11).fallingSlope.w, -1.0f);
    EXPECT_EQ(fuzzy->Variable(11).leftFoot.x, 0.0f) << "lane 0 keeps its set";
    EXPECT_EQ(fuzzy->Variable(11).rightFoot.x, 200.0f);
}

TEST(TrafficReciprocalTest, RefinedToFullPrecisionAndAStepForAFlatEdge)
{
    // The comparison allows four units in the last place, too tight for a coarse reciprocal
    // estimate. -0.059 is the falling divisor of variable 9: -0.965 + 0.906.
    for (const float d : {4.0f, 3.0f, -7.5f, 0.001f, 12345.0f, -0.059f})
        EXPECT_FLOAT_EQ(TrafficReciprocal(d), 1.0f / d) << d;
    EXPECT_TRUE(std::isinf(TrafficReciprocal(0.0f)));
    TrafficFuzzyVariable v;
    v.Clear();
    // With a equal to b and c equal to d both divisors are zero, so each edge becomes a vertical
    // step with an infinite slope.
    v.SetLane(2, 5.0f, 5.0f, 9.0f, 9.0f);
    EXPECT_TRUE(std::isinf(v.risingSlope.z) && v.risingSlope.z > 0.0f);
    EXPECT_TRUE(std::isinf(v.fallingSlope.z));
}
} // namespace traffic_driver_fuzzy_test
