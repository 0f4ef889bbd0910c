#include "core/math/random.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>

using ko::core::Random;

namespace
{
// The next GetU32 of this state is exactly x: s1..s5 zero make every carry and sum vanish.
void LoadOutput(Random& r, uint32_t x)
{
    const uint32_t s[6] = {x, 0, 0, 0, 0, 0};
    std::memcpy(r.state, s, sizeof(s));
}
} // namespace

TEST(Random, DefaultStateAndItsSequence)
{
    Random r;
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(r.state[i], Random::kDefaultState[i]);
    // Reference values of the add-with-carry cascade and counter from the default state.
    const uint32_t expected[] = {0x559a51edu, 0x274ea7f5u, 0xe827f7e0u, 0x76b65632u, 0x7f1b3febu};
    for (uint32_t e : expected)
        EXPECT_EQ(r.GetU32(), e);

    Random seeded;
    seeded.Seed(12345);
    EXPECT_EQ(seeded.GetU32(), 0x559b7343u);
    EXPECT_EQ(seeded.GetU32(), 0x27529ca2u);
    EXPECT_EQ(seeded.GetU32(), 0xe8328458u);
}

TEST(Random, SeedStartsFromTheDefaultNotTheCurrentState)
{
    Random a, b;
    for (int i = 0; i < 100; ++i)
        a.GetU32();
    a.Seed(0);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(a.GetU32(), b.GetU32());

    a.Seed(7);
    a.Seed(7);
    b.Seed(7);
    EXPECT_EQ(std::memcmp(a.state, b.state, sizeof(a.state)), 0);
    EXPECT_EQ(b.state[0], 0xF22D0E56u + 7u);
    b.Seed(0xFFFFFFFFu); // wraps modulo 2^32
    EXPECT_EQ(b.state[0], 0xF22D0E55u);
}

TEST(Random, CounterCarriesIntoS0AfterItWasComputed)
{
    // s5 = all ones: the cascade leaves s1..s5 at all ones, so the counter wraps every word and
    // finally adds one to the freshly computed s0 (7 + 0xFFFFFFFF = 6, then 7).
    Random r;
    const uint32_t s[6] = {7, 0, 0, 0, 0, 0xFFFFFFFFu};
    std::memcpy(r.state, s, sizeof(s));
    EXPECT_EQ(r.GetU32(), 7u);
    for (int i = 1; i < 6; ++i)
        EXPECT_EQ(r.state[i], 0u);

    LoadOutput(r, 7);
    EXPECT_EQ(r.GetU32(), 7u);
    EXPECT_EQ(r.state[5], 1u) << "an ordinary step only bumps s5";
}

TEST(Random, GetFloatScalesByTwoToTheMinus32)
{
    struct Case
    {
        uint32_t raw;
        float value;
    };
    const Case cases[] = {
        {0u, 0.0f},
        {0x80000000u, 0.5f},
        {0x40000000u, 0.25f},
        {0xFFFFFF7Fu, 1.0f - 0x1p-24f}, // just below the rounding boundary
        {0xFFFFFF80u, 1.0f},            // from here the product rounds up to exactly 1
        {0xFFFFFFFFu, 1.0f},
    };
    Random r;
    for (const Case& c : cases)
    {
        LoadOutput(r, c.raw);
        EXPECT_EQ(r.GetFloat(), c.value) << std::hex << c.raw;
    }
}

TEST(Random, GlobalInstanceHasItsOwnState)
{
    Random::SeedGlobal(0);
    Random local;
    local.GetU32(); // the global generator is not this one
    Random reference;
    EXPECT_EQ(Random::GetGlobalU32(), reference.GetU32());
    EXPECT_EQ(Random::GetGlobalU32(), reference.GetU32());
    Random::SeedGlobal(12345);
    EXPECT_EQ(Random::GetGlobalU32(), 0x559b7343u);
}

TEST(NormalDeviate, TailProbabilities)
{
    EXPECT_NEAR(ko::core::NormalDeviate(0.5f), 0.0f, 1e-6f);
    EXPECT_NEAR(ko::core::NormalDeviate(0.975f), -1.96f, 1e-3f);
    EXPECT_NEAR(ko::core::NormalDeviate(0.025f), 1.96f, 1e-3f);
    EXPECT_NEAR(ko::core::NormalDeviate(0.8413447f), -1.0f, 1e-3f);
    EXPECT_GT(ko::core::NormalDeviate(1e-6f), 4.5f);
    EXPECT_LT(ko::core::NormalDeviate(1.0f - 1e-6f), -4.0f);
    // Symmetric about one half.
    EXPECT_FLOAT_EQ(ko::core::NormalDeviate(0.1f), -ko::core::NormalDeviate(0.9f));
}

TEST(PoissonDeviate, InversionOfTheCumulativeSum)
{
    using ko::core::PoissonDeviate;
    const float e1 = std::exp(-1.0f);
    EXPECT_EQ(PoissonDeviate(e1, 1.0f), 0);
    EXPECT_EQ(PoissonDeviate(0.0f, 1.0f), 0);
    EXPECT_EQ(PoissonDeviate(e1 + 1e-4f, 1.0f), 1);
    EXPECT_EQ(PoissonDeviate(0.5f, 1.0f), 1);       // P(0) = 0.368, P(<=1) = 0.736
    EXPECT_EQ(PoissonDeviate(0.8f, 1.0f), 2);       // P(<=2) = 0.920
    EXPECT_EQ(PoissonDeviate(0.5f, 10.0f), 10);     // the median of a mean-10 Poisson
    // A mean so large that e^-mean underflows: the sum never grows, the search ends at 1000.
    EXPECT_EQ(PoissonDeviate(0.999999f, 5000.0f), 1000);
    EXPECT_LE(PoissonDeviate(1.0f, 900.0f), 1000);
}
