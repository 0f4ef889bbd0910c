#include "audio/module/trigger_envelope.h"

#include <gtest/gtest.h>

namespace trigger_envelope_test
{
TEST(TriggerEnvelope, AttackHoldReleaseByTheTable)
{
    const KoMathVPU::Vector4 on = {0.0f, 0.0f, 1.0f, 0.0f}; // any lane counts
    const KoMathVPU::Vector4 off = {};
    TriggerEnvelope e;
    e.Init();
    EXPECT_EQ(e.output, 0.0f);
    e.Reset();
    EXPECT_EQ(e.output, 1.0f);
    e.depth = 0.4f;
    e.Update({0.25f, 9.0f, 9.0f, 9.0f}, off); // the step is lane 0
    EXPECT_FLOAT_EQ(e.output, 0.6f);
    EXPECT_EQ(e.state, 0u);
    // Active for one update only: the attack runs whole.
    e.Update({0.25f, 0, 0, 0}, on);
    EXPECT_EQ(e.state, 1u);
    EXPECT_FLOAT_EQ(e.output, 0.25f * 0.4f + 0.6f);
    e.Update({0.5f, 0, 0, 0}, off);
    EXPECT_EQ(e.state, 1u);
    EXPECT_FLOAT_EQ(e.output, 0.75f * 0.4f + 0.6f);
    // The update that ends the attack finds the trigger off: through the hold into the release.
    e.Update({0.5f, 0, 0, 0}, off);
    EXPECT_EQ(e.state, 3u);
    EXPECT_FLOAT_EQ(e.timer, 0.5f);
    EXPECT_FLOAT_EQ(e.output, 0.4f * 0.5f + 0.6f);
    e.Update({0.5f, 0, 0, 0}, off);
    EXPECT_EQ(e.state, 0u);
    EXPECT_FLOAT_EQ(e.output, 0.6f);
    EXPECT_EQ(e.timer, 0.0f);
    // A step above a second completes the attack at once and holds while on.
    e.Update({1.5f, 0, 0, 0}, on);
    EXPECT_EQ(e.state, 2u);
    EXPECT_EQ(e.output, 1.0f);
    e.Update({0.1f, 0, 0, 0}, on);
    EXPECT_EQ(e.state, 2u);
    e.Update({2.0f, 0, 0, 0}, off);
    EXPECT_EQ(e.state, 0u);
    EXPECT_FLOAT_EQ(e.output, 0.6f);
}

TEST(TriggerEnvelope, DepthZeroHoldsOne)
{
    TriggerEnvelope e;
    e.Reset();
    const KoMathVPU::Vector4 steps[] = {{0.3f, 0, 0, 0}, {0.3f, 0, 0, 0}, {0.6f, 0, 0, 0}, {0.4f, 0, 0, 0}};
    for (int i = 0; i < 8; ++i)
    {
        e.Update(steps[i % 4], i < 3 ? KoMathVPU::Vector4{1, 0, 0, 0} : KoMathVPU::Vector4{});
        EXPECT_EQ(e.output, 1.0f) << i;
    }
}

} // namespace trigger_envelope_test
