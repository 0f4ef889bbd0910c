#include "physics/wheel_contact.h"

#include <gtest/gtest.h>

using KoMathVPU::Vector4;

TEST(WheelContactTest, ResetAndSet)
{
    WheelContact c;
    c.contactSurface = 0x1234;
    c.Set(Vector4{1.0f, 2.0f, 3.0f, 0.0f}, Vector4{0.0f, 1.0f, 0.0f, 0.0f}, 1);
    EXPECT_EQ(c.contactSurface, 0u);
    EXPECT_EQ(c.touching, 1);
    EXPECT_EQ(c.contactPosition.z, 3.0f);
    c.Reset();
    EXPECT_EQ(c.touching, 0);
    EXPECT_EQ(c.contactNormal.y, 0.0f);
}

TEST(WheelContactTest, RestTest)
{
    const struct
    {
        Vector4 velocity;
        float a, b, c;
        bool settled;
    } cases[] = {
        {{0.0f, 0.0f, 0.0f, 0.0f}, 0.0f, 0.0f, 0.0f, true},
        {{5.0f, -5.0f, 5.0f, 99.0f}, 0.0f, 0.0f, 0.15f, true},
        {{5.1f, 0.0f, 0.0f, 0.0f}, 0.0f, 0.0f, 0.0f, false},
        {{0.0f, 0.0f, -5.1f, 0.0f}, 0.0f, 0.0f, 0.0f, false},
        {{0.0f, 0.0f, 0.0f, 0.0f}, 0.0f, 0.0f, -0.16f, false},
        // Ratio max(|b|, 1) / max(|a|, 1) within 0.5 of 1.
        {{0.0f, 0.0f, 0.0f, 0.0f}, 2.0f, 3.0f, 0.0f, true},
        {{0.0f, 0.0f, 0.0f, 0.0f}, 2.0f, 3.2f, 0.0f, false},
        {{0.0f, 0.0f, 0.0f, 0.0f}, 4.0f, -1.5f, 0.0f, false},
        {{0.0f, 0.0f, 0.0f, 0.0f}, 0.5f, 0.9f, 0.0f, true},
        {{0.0f, 0.0f, 0.0f, 0.0f}, 0.0f, 1.5f, 0.0f, true},
    };
    for (const auto& k : cases)
        EXPECT_EQ(IsWheelSettled(k.velocity, k.a, k.b, k.c), k.settled) << k.a << " " << k.b << " " << k.c;
}
