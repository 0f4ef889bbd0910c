#include "collision/queries/padded_segment.h"

#include <gtest/gtest.h>

using KoMathVPU::Vector4;

namespace
{
const Vector4 kTreeMin{-100, -100, -100, 0};
const Vector4 kTreeMax{100, 100, 100, 0};
} // namespace

TEST(PaddedSegment, OnlyShortAxesArePadded)
{
    PaddedSegment p;
    p.Build(Vector4{0, 0, 0, 0}, Vector4{10, 0, 0, 0}, 0.5f, kTreeMin, kTreeMax);
    // x: long enough, no pad; the radius grows by 1e-6 of the coordinates' magnitude.
    EXPECT_FLOAT_EQ(p.origin.x, 0.0f);
    EXPECT_FLOAT_EQ(p.delta.x, 10.0f);
    EXPECT_NEAR(p.inverse.x, 0.1f, 1e-7f);
    EXPECT_FLOAT_EQ(p.fattening.x, 0.5f + 1e-5f);
    // y and z: zero length, padded by the tolerance 1e-6 x 100 both ways.
    for (float origin : {p.origin.y, p.origin.z})
        EXPECT_FLOAT_EQ(origin, -1e-4f);
    for (float delta : {p.delta.y, p.delta.z})
        EXPECT_FLOAT_EQ(delta, 2e-4f);
    EXPECT_NEAR(p.inverse.y, 5000.0f, 1e-2f);
    EXPECT_FLOAT_EQ(p.fattening.y, 0.5f + 1e-4f);
}

TEST(PaddedSegment, AShortNegativeAxisIsPaddedAgainstItsDirection)
{
    PaddedSegment p;
    p.Build(Vector4{0, 0, 0, 0}, Vector4{0, -1e-5f, 0, 0}, 0.0f, kTreeMin, kTreeMax);
    const float pad = 1e-4f - 5e-6f;
    EXPECT_FLOAT_EQ(p.origin.y, pad);
    EXPECT_FLOAT_EQ(p.delta.y, -2e-4f);
    EXPECT_LT(p.inverse.y, 0.0f);
    EXPECT_FLOAT_EQ(p.fattening.y, pad);
}

TEST(PaddedSegment, ClipsToGrownBoxesInEitherDirection)
{
    struct Case
    {
        Vector4 start, end, boxMin, boxMax;
        float tmin, tmax;
        bool inside;
        float wantMin, wantMax;
    };
    const Case cases[] = {
        {{0, 0, 0, 0}, {10, 0, 0, 0}, {4, -1, -1, 0}, {6, 1, 1, 0}, 0, 1, true, 0.4f, 0.6f},
        {{0, 0, 0, 0}, {-10, 0, 0, 0}, {-6, -1, -1, 0}, {-4, 1, 1, 0}, 0, 1, true, 0.4f, 0.6f},
        {{0, 0, 0, 0}, {10, 0, 0, 0}, {4, -1, -1, 0}, {6, 1, 1, 0}, 0.5f, 1, true, 0.5f, 0.6f},
        {{0, 0, 0, 0}, {10, 0, 0, 0}, {4, 2, -1, 0}, {6, 3, 1, 0}, 0, 1, false, 0, 0},
        {{0, 0, 0, 0}, {10, 0, 0, 0}, {12, -1, -1, 0}, {14, 1, 1, 0}, 0, 1, false, 0, 0},
        // Along y only: x and z have zero length and are padded.
        {{1, 0, 1, 0}, {1, 10, 1, 0}, {0, 2, 0, 0}, {2, 3, 2, 0}, 0, 1, true, 0.2f, 0.3f},
    };
    for (const Case& c : cases)
    {
        PaddedSegment p;
        p.Build(c.start, c.end, 0.0f, kTreeMin, kTreeMax);
        float tmin = c.tmin;
        float tmax = c.tmax;
        EXPECT_EQ(p.ClipToBox(c.boxMin, c.boxMax, tmin, tmax), c.inside) << c.boxMin.x << " " << c.boxMin.y;
        if (c.inside)
        {
            EXPECT_NEAR(tmin, c.wantMin, 1e-4f);
            EXPECT_NEAR(tmax, c.wantMax, 1e-4f);
        }
    }
    // A radius grows the box: a miss by 0.5 in y becomes a hit with radius 1.
    PaddedSegment p;
    p.Build(Vector4{0, 0, 0, 0}, Vector4{10, 0, 0, 0}, 1.0f, kTreeMin, kTreeMax);
    float tmin = 0.0f;
    float tmax = 1.0f;
    EXPECT_TRUE(p.ClipToBox(Vector4{4, 0.5f, -1, 0}, Vector4{6, 1, 1, 0}, tmin, tmax));
    EXPECT_NEAR(tmin, 0.3f, 1e-4f);
    EXPECT_NEAR(tmax, 0.7f, 1e-4f);
}

// A box flat at 0 on an axis gives that axis no padding: a segment with no extent along it,
// lying in the box's plane, clips by the other axes alone (a hit keeps their limits, a miss in
// them stays a miss), whichever way it runs.
TEST(PaddedSegment, ASegmentInAFlatBoxsPlaneClipsByTheOtherAxes)
{
    const Vector4 flatMin{0, 0, 0, 0};
    const Vector4 flatMax{9, 1, 0, 0};
    struct Case
    {
        Vector4 start, end;
        bool inside;
        float wantMin, wantMax;
    };
    const Case cases[] = {
        {{-1, 0.5f, 0, 0}, {11, 0.5f, 0, 0}, true, 1.0f / 12.0f, 10.0f / 12.0f},
        {{11, 0.5f, 0, 0}, {-1, 0.5f, 0, 0}, true, 2.0f / 12.0f, 11.0f / 12.0f},
        {{-1, 5, 0, 0}, {11, 5, 0, 0}, false, 0, 0},
        {{-1, 0, 0, 0}, {11, 0, 0, 0}, true, 1.0f / 12.0f, 10.0f / 12.0f}, // on the y face as well
    };
    for (const Case& c : cases)
    {
        PaddedSegment p;
        p.Build(c.start, c.end, 0.0f, flatMin, flatMax);
        float tmin = 0.0f;
        float tmax = 1.0f;
        EXPECT_EQ(p.ClipToBox(flatMin, flatMax, tmin, tmax), c.inside) << c.start.x << " " << c.start.y;
        if (c.inside)
        {
            EXPECT_NEAR(tmin, c.wantMin, 1e-5f) << c.start.x;
            EXPECT_NEAR(tmax, c.wantMax, 1e-5f) << c.start.x;
        }
    }
}

TEST(MinOfThree, SmallestOfAnyOrder)
{
    const float cases[][4] = {{1, 2, 3, 1}, {3, 1, 2, 1}, {2, 3, -1, -1}, {5, 5, 5, 5}, {-7, 0, -7, -7}};
    for (const auto& c : cases)
        EXPECT_EQ(MinOfThree(c[0], c[1], c[2]), c[3]);
}
