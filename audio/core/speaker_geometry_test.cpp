/*
 * Checks the speaker layout built from an output count and three angles in degrees, then the two
 * panning steps that rest on it: points are placed first, and gains are computed from the geometry
 * and those points. In the expected numbers x points to the front and y to the left, so a positive
 * speaker angle lies left while a positive pan angle lies right. Storage is often filled with a
 * marker value before a call, so a field left unwritten, or one written against the rules, shows
 * up in the comparison.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "audio/core/speaker_geometry.h"

namespace ko::audio::core
{
namespace
{
constexpr float kTol = 1e-5f;

// The fill wipes out the members' initial values, so the tests see what Build itself writes. Four
// 0xBE bytes read as a float of about -0.37, which matches none of the expected values.
SpeakerGeometry Built(uint32_t outputs, float front, float rear, float farRear)
{
    SpeakerGeometry g;
    std::memset(&g, 0xBE, sizeof g);
    g.Build(outputs, front, rear, farRear);
    return g;
}

TEST(SpeakerGeometry, QuadSpeakersSlotsAndFrontPair)
{
    const SpeakerGeometry g = Built(4, 30.0f, 110.0f, 150.0f);
    EXPECT_EQ(g.channelCount, 4);
    EXPECT_EQ(g.frontLeft, 0u);
    EXPECT_EQ(g.frontRight, 1u);
    EXPECT_EQ(g.rearLeft, 2u);
    EXPECT_EQ(g.rearRight, 3u);
    // Cosine and sine of each speaker's angle: the front at 30 degrees gives (0.866025, 0.5), the
    // rear at 110 gives (-0.342020, 0.939693), and the right speaker of a pair mirrors y.
    const float expected[4][2] = {{0.866025f, 0.5f}, {0.866025f, -0.5f}, {-0.342020f, 0.939693f},
                                  {-0.342020f, -0.939693f}};
    for (int s = 0; s < 4; ++s)
    {
        EXPECT_NEAR(g.speakers[s].x, expected[s][0], kTol) << s;
        EXPECT_NEAR(g.speakers[s].y, expected[s][1], kTol) << s;
    }
    // The three angles in radians; the far rear one is stored for four outputs too, although no
    // speaker uses it there.
    EXPECT_NEAR(g.boundaries[0], 0.523599f, kTol);
    EXPECT_NEAR(g.boundaries[1], 1.919862f, kTol);
    EXPECT_NEAR(g.boundaries[2], 2.617994f, kTol);
    EXPECT_NEAR(g.centreWeight, 1.732051f, kTol);
    // Pair 0 runs from the right front speaker to the left, with the weight of y before that of x.
    // At the right speaker (0.866025, -0.5) the first two entries give 0.5 + 0.5 = 1 and the last
    // two -0.5 + 0.5 = 0.
    const float front[4] = {-1.0f, 0.577350f, 1.0f, 0.577350f};
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(g.inverses[0][i], front[i], kTol) << i;
}

TEST(SpeakerGeometry, SixAndEightOutputsMoveTheSlotsAndAddCentreAndFarRear)
{
    const SpeakerGeometry six = Built(6, 25.0f, 120.0f, 150.0f);
    // From six outputs on, slot 1 is the centre speaker straight ahead, which pushes the front
    // right and both rear speakers up by one slot.
    EXPECT_EQ(six.frontRight, 2u);
    EXPECT_EQ(six.rearLeft, 3u);
    EXPECT_EQ(six.rearRight, 4u);
    EXPECT_FLOAT_EQ(six.speakers[1].x, 1.0f);
    EXPECT_FLOAT_EQ(six.speakers[1].y, 0.0f);
    EXPECT_NEAR(six.speakers[2].y, -0.422618f, kTol);

    const SpeakerGeometry eight = Built(8, 30.0f, 100.0f, 145.0f);
    // Slots 5 and 6 are the far rear pair, here at plus and minus 145 degrees.
    EXPECT_NEAR(eight.speakers[5].x, -0.819152f, kTol);
    EXPECT_NEAR(eight.speakers[5].y, 0.573576f, kTol);
    EXPECT_NEAR(eight.speakers[6].y, -0.573576f, kTol);
}

// Every built pair solves g_a a + g_b b = p for directions between its speakers.
TEST(SpeakerGeometry, PairMatricesSolveForTheDirection)
{
    struct Case
    {
        // The matrix's first two entries yield the gain of speaker slot a, its last two the gain
        // of slot b.
        uint32_t outputs, matrix, a, b;
    };
    // The pairs go round the circle from front right over front left and the back. Matrices 2 and
    // 4 involve the far rear speakers, so they appear for eight outputs alone.
    const Case cases[] = {{4, 0, 1, 0}, {4, 1, 0, 2}, {4, 3, 2, 3}, {4, 5, 3, 1}, {6, 3, 3, 4},
                          {8, 2, 3, 5}, {8, 3, 5, 6}, {8, 4, 6, 4}, {8, 5, 4, 2}};
    for (const Case& c : cases)
    {
        const SpeakerGeometry g = Built(c.outputs, 33.0f, 105.0f, 152.0f);
        const float(&m)[4] = g.inverses[c.matrix];
        const PanDirection a = g.speakers[c.a], b = g.speakers[c.b];
        // A point mixed from known weights needs no table of results: the matrix has to hand 0.3
        // and 0.7 back.
        const float px = 0.3f * a.x + 0.7f * b.x, py = 0.3f * a.y + 0.7f * b.y;
        const float ga = m[0] * py + m[1] * px, gb = m[2] * py + m[3] * px;
        EXPECT_NEAR(ga, 0.3f, 1e-4f) << c.outputs << " " << c.matrix;
        EXPECT_NEAR(gb, 0.7f, 1e-4f) << c.outputs << " " << c.matrix;
    }
}

TEST(SpeakerGeometry, StereoBuildsNoRearPairAndNeverReadsIt)
{
    SpeakerGeometry g;
    std::memset(&g, 0xBE, sizeof g);
    // NaN survives arithmetic, so a stereo gain that used the rear pair's matrix would carry it
    // into the row.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (float& v : g.inverses[3])
        v = nan;
    g.Build(2, 30.0f, 110.0f, 150.0f);
    EXPECT_TRUE(std::isnan(g.inverses[3][0]));
    // The angles behind the listener matter most, as that is where larger layouts have their rear
    // pair.
    const float angles[] = {0.0f, 47.0f, 135.0f, 180.0f, 222.5f, 301.0f};
    for (float angle : angles)
    {
        PanPoint p;
        PlacePoint(p, angle, 1.0f);
        float row[8];
        ComputePointGains(g, p, 1.0f, 1.0f, 1.0f, row);
        EXPECT_TRUE(std::isfinite(row[0]) && std::isfinite(row[1])) << angle;
    }
}

TEST(SpeakerGeometry, SpeakersAtOneAngleGiveNoGainAndNoNaN)
{
    struct Case
    {
        uint32_t outputs;
        float front, rear, farRear;
        uint32_t singular[2];
    };
    // With front and rear both at 90 degrees, pairs 1 and 5 join two speakers in one direction;
    // with rear and far rear both at 140, pairs 2 and 4 do. Such a pair has a zero determinant and
    // no inverse, so its matrix must be exactly zero.
    const Case cases[] = {{4, 90.0f, 90.0f, 150.0f, {1, 5}}, {8, 30.0f, 140.0f, 140.0f, {2, 4}}};
    for (const Case& c : cases)
    {
        const SpeakerGeometry g = Built(c.outputs, c.front, c.rear, c.farRear);
        for (uint32_t m : c.singular)
            for (float v : g.inverses[m])
                EXPECT_EQ(v, 0.0f) << c.outputs << " " << m;
        // The sweep starts below 0 and ends past 360 degrees to cover angles outside one turn; the
        // distances stand for the circle, its inside and the opposite side.
        for (float angle = -3.0f; angle < 365.0f; angle += 7.3f)
            for (float distance : {1.0f, 0.45f, -1.0f})
            {
                PanPoint p;
                PlacePoint(p, angle, distance);
                float row[8];
                std::memset(row, 0, sizeof row);
                ComputePointGains(g, p, 1.0f, 1.0f, 1.0f, row);
                for (uint32_t o = 0; o < c.outputs; ++o)
                    EXPECT_TRUE(std::isfinite(row[o])) << c.outputs << " " << angle << " " << distance << " " << o;
            }
    }
}

TEST(PanPlacement, MonoPoints)
{
    struct Case
    {
        float angle, distance, x, y, reach, direction;
    };
    // The last case traces as x = 0.5 cos(-60) = 0.25, y = -0.5 sin(-60) = 0.433013 and direction
    // +60 degrees. A distance of 2 is cut to 1, and -1 adds half a turn. At 0.9995 the point keeps
    // its place but the squared length is expected as 1, and the direction stays at -200 degrees
    // without wrapping.
    const Case cases[] = {
        {90.0f, 1.0f, 0.0f, -1.0f, 1.0f, -1.570796f},
        {0.0f, -1.0f, -1.0f, 0.0f, 1.0f, 3.1415927f},
        {37.0f, 2.0f, 0.798636f, -0.601815f, 1.0f, -0.645772f},
        {200.0f, 0.9995f, -0.939223f, 0.341849f, 1.0f, -3.490659f},
        {-60.0f, 0.5f, 0.25f, 0.433013f, 0.25f, 1.047198f},
    };
    for (const Case& c : cases)
    {
        PanPoint p;
        p.x = p.y = p.squaredLength = p.angle = 9.0f;
        PlacePoint(p, c.angle, c.distance);
        EXPECT_NEAR(p.x, c.x, kTol) << c.angle;
        EXPECT_NEAR(p.y, c.y, kTol) << c.angle;
        EXPECT_NEAR(p.squaredLength, c.reach, kTol) << c.angle;
        EXPECT_NEAR(p.angle, c.direction, kTol) << c.angle;
    }
}

TEST(PanPlacement, StereoSourceSitsFrontLeftAndFrontRight)
{
    PanPoint p[8];
    PlaceChannels(p, 2, 0.0f, 1.0f, 1.0f, 0.0f, 30.0f, 110.0f, 150.0f);
    // The two channels sit at plus and minus 15 degrees, half of the 30 passed as front angle.
    EXPECT_NEAR(p[0].x, 0.965926f, kTol);
    EXPECT_NEAR(p[0].y, 0.258819f, kTol);
    EXPECT_NEAR(p[0].squaredLength, 1.0f, kTol);
    EXPECT_NEAR(p[0].angle, 0.261799f, kTol);
    EXPECT_NEAR(p[1].x, 0.965926f, kTol);
    EXPECT_NEAR(p[1].y, -0.258819f, kTol);
    EXPECT_NEAR(p[1].angle, -0.261799f, kTol);
}

TEST(PanPlacement, FiveOneSourceWithTwistAndThreeChannelsLeftAlone)
{
    PanPoint p[8];
    for (PanPoint& q : p)
        q.x = q.y = q.squaredLength = q.angle = 5.5f;
    // Centre at pan 90 (to the right), size 0.2, twist 90: every channel turns by -180 degrees.
    PlaceChannels(p, 6, 90.0f, 0.5f, 0.2f, 90.0f, 30.0f, 110.0f, 150.0f);
    // Channel 0 traced: 0.2 times (0.866025, 0.5) is (0.173205, 0.1), the half turn makes it
    // (-0.173205, -0.1), and the centre (0, -0.5) moves it to (-0.173205, -0.6).
    const float expected[5][2] = {{-0.173205f, -0.6f}, {-0.2f, -0.5f}, {-0.173205f, -0.4f},
                                  {0.068404f, -0.687939f}, {0.068404f, -0.312061f}};
    for (int k = 0; k < 5; ++k)
    {
        EXPECT_NEAR(p[k].x, expected[k][0], kTol) << k;
        EXPECT_NEAR(p[k].y, expected[k][1], kTol) << k;
    }
    // The sixth channel, the low frequency one, gets no place, so its point keeps the marker.
    EXPECT_EQ(p[5].x, 5.5f);

    PanPoint three[3];
    for (PanPoint& q : three)
        q.x = q.y = q.squaredLength = q.angle = 5.5f;
    PlaceChannels(three, 3, 10.0f, 1.0f, 1.0f, 0.0f, 30.0f, 110.0f, 150.0f);
    for (const PanPoint& q : three)
        EXPECT_EQ(q.x, 5.5f);
}

TEST(PanGains, MonoOnTheCircle)
{
    struct Case
    {
        uint32_t outputs;
        float angle;
        float expected[4];
    };
    // Between two speakers the gains share the power equally, 0.707107 each; at a speaker's own
    // angle that speaker takes all of it. Pan -110 is to the left and so reaches slot 2.
    const Case cases[] = {
        {2, 0.0f, {0.707107f, 0.707107f, 0, 0}},
        {4, 30.0f, {0.0f, 1.0f, 0.0f, 0.0f}},
        {4, -110.0f, {0.0f, 0.0f, 1.0f, 0.0f}},
        {4, 180.0f, {0.0f, 0.0f, 0.707107f, 0.707107f}},
    };
    for (const Case& c : cases)
    {
        const SpeakerGeometry g = Built(c.outputs, 30.0f, 110.0f, 150.0f);
        PanPoint p[8];
        PlaceChannels(p, 1, c.angle, 1.0f, 1.0f, 0.0f, 30.0f, 110.0f, 150.0f);
        float m[8][8];
        std::memset(m, 0, sizeof m);
        ComputeChannelGains(g, p, 1, 1.0f, 1.0f, 0.0f, 1.0f, 1.0f, m);
        for (uint32_t o = 0; o < c.outputs; ++o)
            EXPECT_NEAR(m[0][o], c.expected[o], 1e-4f) << c.outputs << " " << c.angle << " " << o;
    }
}

TEST(PanGains, FiveOneRowsAndThePassedLowFrequencyInput)
{
    const SpeakerGeometry g = Built(6, 30.0f, 110.0f, 150.0f);
    PanPoint p[8];
    PlaceChannels(p, 6, 12.0f, 0.7f, 0.3f, 0.0f, 30.0f, 110.0f, 150.0f);
    float m[8][8];
    for (auto& row : m)
        for (float& v : row)
            v = 7.0f;
    ComputeChannelGains(g, p, 6, 0.8f, 1.0f, 0.0f, 0.6f, 0.447214f, m);
    for (int i = 0; i < 5; ++i)
    {
        float power = 0.0f;
        for (int o = 0; o < 5; ++o)
        {
            EXPECT_NE(m[i][o], 7.0f) << i << " " << o;
            power += m[i][o] * m[i][o];
        }
        // Inside the circle a row is brought to unit power, then scaled by 0.8 / sqrt 5.
        EXPECT_NEAR(std::sqrt(power), 0.357771f, 1e-4f) << i;
        EXPECT_EQ(m[i][5], 0.0f) << i;
    }
    // The low frequency input goes to its own output alone, at the 0.6 passed in, without the
    // factor 0.8 or 1 / sqrt 5 of the other rows.
    const float lfe[6] = {0, 0, 0, 0, 0, 0.6f};
    for (int o = 0; o < 6; ++o)
        EXPECT_FLOAT_EQ(m[5][o], lfe[o]) << o;
}
} // namespace
} // namespace ko::audio::core
