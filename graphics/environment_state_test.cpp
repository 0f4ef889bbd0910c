/*
 * Checks the switch factor through a helper that builds a fresh state per call, first for the flag
 * cases and then for the staggered ramp by id.
 */
#include <gtest/gtest.h>

#include "graphics/environment_state.h"

namespace
{
float Factor(float f, uint32_t flags, uint32_t id)
{
    EnvironmentState state;
    state.lightSwitchFactor = f;
    return state.GetLightSwitchFactor(flags, id);
}
} // namespace

TEST(EnvironmentStateTest, BothLowFlagsAreAlwaysOnAndFlagFourIsTheRawFactor)
{
    EXPECT_EQ(Factor(0.0f, 3, 5), 1.0f);
    EXPECT_EQ(Factor(0.4f, 7, 5), 1.0f);
    EXPECT_FLOAT_EQ(Factor(0.4f, 4, 5), 0.4f);
    EXPECT_FLOAT_EQ(Factor(0.4f, 5, 5), 0.4f);
    EXPECT_FLOAT_EQ(Factor(0.4f, 6, 5), 0.6f);
}

TEST(EnvironmentStateTest, LightsComeOnInStaggeredGroupsByTheLowSixteenBitsOfTheId)
{
    for (uint32_t id : {0u, 1u, 14u, 90u})
    {
        EXPECT_EQ(Factor(1.0f, 0, id), 1.0f) << id;
        EXPECT_EQ(Factor(0.0f, 0, id), 0.0f) << id;
    }
    // Id 1 is in the group at 28/92.
    EXPECT_EQ(Factor(0.3f, 0, 1), 0.0f);
    // 0.32 x 92 is 29.44, already more than one step past 28, so the ramp is clamped to 1.
    EXPECT_EQ(Factor(0.32f, 0, 1), 1.0f);
    EXPECT_EQ(Factor(0.32f, 2, 1), 0.0f);
    // Ids 14 and 65537 also give 28, by 1666 mod 91 and by the mask; 0.305 lands inside the ramp.
    for (float f : {0.1f, 0.3f, 0.305f, 0.5f})
    {
        EXPECT_EQ(Factor(f, 0, 1), Factor(f, 0, 14)) << f;
        EXPECT_EQ(Factor(f, 0, 1), Factor(f, 0, 65537)) << f;
    }
}
