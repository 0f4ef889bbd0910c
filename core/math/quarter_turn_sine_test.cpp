#include "core/math/quarter_turn_sine.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(QuarterTurnSinCos, MatchesTheLibraryAcrossManyTurnsAndBothSigns)
{
    // Angles off the quarter-turn grid, on it, at the eighth-turn seams and far out.
    const float angles[] = {0.0f,  0.3f,   -0.3f,   0.785398f, 0.7854f, 1.570796f, 2.0f,    3.141593f,
                            -2.5f, 4.0f,   4.712389f, 5.5f,   6.283185f, -7.1f,   12.345f, -100.25f};
    for (float a : angles)
    {
        float s = 0.0f, c = 0.0f;
        KoMath::QuarterTurnSinCos(a, &s, &c);
        EXPECT_NEAR(s, std::sin(double(a)), 2e-6) << a;
        EXPECT_NEAR(c, std::cos(double(a)), 2e-6) << a;
    }
    // Exact at the quarter turns' own values.
    float s = 1.0f, c = 0.0f;
    KoMath::QuarterTurnSinCos(0.0f, &s, &c);
    EXPECT_EQ(s, 0.0f);
    EXPECT_EQ(c, 1.0f);
}
