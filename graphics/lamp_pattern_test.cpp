#include <gtest/gtest.h>

#include "graphics/lamp_pattern.h"

namespace lamp_pattern_test
{
TEST(LampPatternTest, TheSegmentAndTheSampleComeFromThePhase)
{
    static const float samplesA[4] = {0.0f, 1.0f, 0.0f, 1.0f};
    static const float samplesB[2] = {0.5f, 0.25f};
    static LampPatternSegment segments[2];
    segments[0] = {1.0f, 1.0f, 0.0f, 4, samplesA};
    segments[1] = {3.0f, 0.5f, 0.0f, 2, samplesB};
    const LampPattern pattern = {2, segments};
    // t = 0.125: phase 0.125 in segment 0, x = 0.125 x 4 = 0.5: between 0 and 1.
    EXPECT_FLOAT_EQ(LampPattern::Evaluate(&pattern, 0.125f), 0.5f);
    // t = 2: phase 2 in segment 1, x = 2 x 0.5 x 2 = 2: sample 0 of two.
    EXPECT_FLOAT_EQ(LampPattern::Evaluate(&pattern, 2.0f), 0.5f);
    // t = 6.25 wraps to phase 2.25, x = 6.25: samples 0 and 1 at 0.25.
    EXPECT_FLOAT_EQ(LampPattern::Evaluate(&pattern, 6.25f), 0.5f - 0.25f * 0.25f);
    const LampPattern empty = {0, nullptr};
    EXPECT_FLOAT_EQ(LampPattern::Evaluate(&empty, 1.0f), 0.0f);
    EXPECT_FLOAT_EQ(LampPattern::Evaluate(nullptr, 1.0f), 0.0f);
}
} // namespace lamp_pattern_test
