/*
 * Checks the panning functions against speaker rings built by MakeRing, which itself uses
 * DirectionFromAngle and InvertSpeakerPair, so a fault in those two shows up in the ring tests as
 * well. Sources come either from Source, which sets reach and angle directly, or from
 * PanVector2D::Set when the clamping matters. Many buffers start with a non-zero fill, which tells
 * adding from overwriting and exposes writes to channels that must stay untouched.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "audio/dsp/panning.h"

namespace ko::audio::core
{
namespace
{
constexpr float kPi = float(std::numbers::pi);
constexpr float kDeg = kPi / 180.0f;

// The angle is in radians. The tests also use a ring's speaker list as the set of channels that
// carry a position.
struct Speaker
{
    uint32_t channel;
    float angle;
};

// A ring as the panner plug-ins lay it out: front pair at +-30 degrees, the next pair at +-110
// and, for 7.1, the rear pair at +-150; angles grow from the right towards the left.
struct Ring
{
    // Value-initialised, so matrices that MakeRing does not build stay zero. If PanRing chose such
    // a sector, it would add nothing and the gain checks would fail.
    PanLayout layout{};
    std::vector<Speaker> speakers;
};

Ring MakeRing(int32_t channels)
{
    Ring r;
    PanLayout& l = r.layout;
    l.channelCount = channels;
    l.boundaries[0] = 30 * kDeg;
    l.boundaries[1] = 110 * kDeg;
    l.boundaries[2] = 150 * kDeg;
    // Differs from 1 so that the half-spread test can see it, and from the 0.7 passed to
    // PanByDistance, which takes its centre weight as an argument.
    l.centreWeight = 0.8f;
    const float a1 = l.boundaries[0], a2 = l.boundaries[1], a3 = l.boundaries[2];
    switch (channels)
    {
    case 2:
        // Stereo has no rear speakers; the rear indices merely repeat the front ones, and the
        // stereo tests call functions that do not read them.
        l.frontLeft = 0, l.frontRight = 1, l.rearLeft = 0, l.rearRight = 1;
        r.speakers = {{1, -a1}, {0, a1}};
        break;
    case 4:
        l.frontLeft = 0, l.frontRight = 1, l.rearLeft = 2, l.rearRight = 3;
        // Right-hand speakers behind the front pair are given as 2 pi minus their angle, so the
        // rear right sits at 250 degrees, inside the wrapped range that starts at -A1.
        r.speakers = {{1, -a1}, {0, a1}, {2, a2}, {3, 2 * kPi - a2}};
        break;
    case 6:
        // Index 1 is now the centre, which moves the front right to 2.
        l.frontLeft = 0, l.frontRight = 2, l.rearLeft = 3, l.rearRight = 4;
        r.speakers = {{2, -a1}, {0, a1}, {3, a2}, {4, 2 * kPi - a2}, {1, 0.0f}};
        break;
    default:
        l.frontLeft = 0, l.frontRight = 2, l.rearLeft = 3, l.rearRight = 4;
        // Listed in ring order with the centre last. Channels 5 and 6 form the pair furthest back,
        // as PanRing's fixed channel numbers for 8 channels expect.
        r.speakers = {{2, -a1}, {0, a1}, {3, a2}, {5, a3}, {6, 2 * kPi - a3}, {4, 2 * kPi - a2}, {1, 0.0f}};
        break;
    }
    // Stored by channel and not by list position, because PanByDistance looks speakers up by
    // channel.
    for (const Speaker& s : r.speakers)
        DirectionFromAngle(l.speakers[s.channel], s.angle);
    // The speaker at the lower angle has to be passed first: PanRing gives row 0 of the matrix to
    // that one.
    auto pair = [&](int m, float a, float b)
    {
        PanDirection da, db;
        DirectionFromAngle(da, a);
        DirectionFromAngle(db, b);
        InvertSpeakerPair(l.inverses[m], da, db);
    };
    // The matrix numbers must match the sectors PanRing selects.
    pair(0, -a1, a1);
    pair(1, a1, a2);
    if (channels == 8)
    {
        pair(2, a2, a3);
        pair(3, a3, 2 * kPi - a3);
        pair(4, 2 * kPi - a3, 2 * kPi - a2);
    }
    else
        pair(3, a2, 2 * kPi - a2);
    // From 250 to 330 degrees; 330 is the same direction as the front right's -30, so the ring
    // closes here.
    pair(5, 2 * kPi - a2, 2 * kPi - a1);
    return r;
}

// Places the point at radius sqrt(reach), so that x * x + y * y agrees with squaredLength. Nothing
// is clamped and the angle is kept as given, which allows angles a full turn away.
PanVector2D Source(float angle, float reach)
{
    PanVector2D v;
    v.x = std::cos(angle) * std::sqrt(reach);
    v.y = std::sin(angle) * std::sqrt(reach);
    v.squaredLength = reach;
    v.angle = angle;
    return v;
}

TEST(Panning, InvertSpeakerPairMapsEachSpeakerToItsOwnGain)
{
    PanDirection a, b;
    DirectionFromAngle(a, -30 * kDeg);
    DirectionFromAngle(b, 30 * kDeg);
    EXPECT_FLOAT_EQ(b.x, std::sqrt(3.0f) / 2);
    EXPECT_FLOAT_EQ(b.y, 0.5f);
    float m[4];
    InvertSpeakerPair(m, a, b);
    // det = b.x a.y - b.y a.x = -sqrt3/2; out = (b.x, -b.y, -a.x, a.y) / det.
    const float det = -std::sqrt(3.0f) / 2;
    EXPECT_FLOAT_EQ(m[0], b.x / det);
    EXPECT_FLOAT_EQ(m[1], -b.y / det);
    EXPECT_FLOAT_EQ(m[2], -a.x / det);
    EXPECT_FLOAT_EQ(m[3], a.y / det);
    // In the direction of either speaker, that speaker must get gain 1 and the other 0; this is
    // what makes the matrix an inverse.
    for (float angle : {-30 * kDeg, 30 * kDeg})
    {
        const float s = std::sin(angle), c = std::cos(angle);
        const float ga = m[0] * s + m[1] * c, gb = m[2] * s + m[3] * c;
        EXPECT_NEAR(ga, angle < 0 ? 1.0f : 0.0f, 1e-6f);
        EXPECT_NEAR(gb, angle < 0 ? 0.0f : 1.0f, 1e-6f);
    }
}

TEST(Panning, VectorSetClampsTheReach)
{
    // Inputs, then the expected x, y and reach. For (3, 4) the squared length is 25, the scale
    // 1/5, and the result (0.6, 0.8) with reach 1.
    struct Case
    {
        float x, y, ex, ey, reach;
    } cases[] = {
        {3, 4, 0.6f, 0.8f, 1},
        {0.5f, 0, 0.5f, 0, 0.25f},
        {0.9995f, 0, 0.9995f, 0, 1}, // just inside: reach 1, position kept
        {0.99f, 0, 0.99f, 0, 0.9801f},
        {1, 0, 1, 0, 1},
        {0, 0, 0, 0, 0},
        {-2, 0, -1, 0, 1},
    };
    for (const Case& c : cases)
    {
        PanVector2D v;
        v.Set(c.x, c.y);
        EXPECT_FLOAT_EQ(v.x, c.ex) << c.x << " " << c.y;
        EXPECT_FLOAT_EQ(v.y, c.ey) << c.x << " " << c.y;
        EXPECT_FLOAT_EQ(v.squaredLength, c.reach) << c.x << " " << c.y;
    }
    PanVector2D v;
    v.Set(0, 1);
    // Set does not touch the angle, so it is read after UpdateAngle.
    v.UpdateAngle();
    EXPECT_FLOAT_EQ(v.angle, kPi / 2);
    // Scaling to the circle keeps the direction, and atan2 reports it as -135 and not 225 degrees.
    v.Set(-1, -1);
    v.UpdateAngle();
    EXPECT_FLOAT_EQ(v.angle, -3 * kPi / 4);
    PanState state;
    state.value = 3;
    state.parameters[2] = 1.5f;
    state.Reset();
    EXPECT_EQ(state.value, 0);
    EXPECT_EQ(state.parameters[0], 0.0f);
    EXPECT_EQ(state.parameters[2], 0.0f);
}

TEST(Panning, RingPutsASourceAtASpeakerOnThatSpeaker)
{
    for (int32_t channels : {4, 6, 8})
    {
        const Ring ring = MakeRing(channels);
        for (const Speaker& s : ring.speakers)
            for (float angle : {s.angle, s.angle - 2 * kPi}) // either side of the wrap
            {
                // The channel count is part of the test because channel 1 is the front right
                // speaker in quad.
                if (s.channel == 1 && channels >= 6)
                    continue; // the centre is reached only by spread
                // The fill of 0.1 proves that gains are added: the speaker's channel ends at 0.1 +
                // 0.8 = 0.9 and the others keep 0.1.
                float gains[8] = {0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f};
                // A speaker sits on the border of two sectors, and rounding may select either.
                // Both give that speaker nearly the full gain, hence the tolerance.
                PanRing(ring.layout, Source(angle, 0.8f), 0.0f, gains);
                for (uint32_t ch = 0; ch < 8; ++ch)
                    EXPECT_NEAR(gains[ch], ch == s.channel ? 0.9f : 0.1f, 2e-5f)
                        << channels << " channels, speaker " << s.channel << " angle " << angle << " ch "
                        << ch;
            }
    }
}

TEST(Panning, RingSplitsBetweenNeighboursAtTheLevel)
{
    // The cases visit every sector of the three layouts, with negative angles for the right-hand
    // side. For example, -130 degrees with 8 channels wraps to 230, between 210 and 250, and
    // belongs to channels 6 and 4.
    struct Case
    {
        int32_t channels;
        float angle;
        uint32_t a, b; // the pair that must carry it
    } cases[] = {
        {4, 10 * kDeg, 1, 0},  {4, 60 * kDeg, 0, 2},   {4, 180 * kDeg, 2, 3}, {4, -60 * kDeg, 3, 1},
        {6, 70 * kDeg, 0, 3},  {6, -170 * kDeg, 3, 4}, {6, -40 * kDeg, 4, 2}, {8, 130 * kDeg, 3, 5},
        {8, 180 * kDeg, 5, 6}, {8, -130 * kDeg, 6, 4}, {8, 100 * kDeg, 0, 3}, {8, -80 * kDeg, 4, 2},
    };
    for (const Case& c : cases)
    {
        const Ring ring = MakeRing(c.channels);
        float gains[8] = {};
        PanRing(ring.layout, Source(c.angle, 0.5f), 0.0f, gains);
        double power = 0;
        for (uint32_t ch = 0; ch < 8; ++ch)
        {
            power += double(gains[ch]) * gains[ch];
            // The others can be compared with exactly 0, because the buffer starts at 0 and a
            // spread of 0 never touches the centre.
            if (ch == c.a || ch == c.b)
                EXPECT_GT(gains[ch], 0.01f) << c.channels << " " << c.angle / kDeg << " ch " << ch;
            else
                EXPECT_EQ(gains[ch], 0.0f) << c.channels << " " << c.angle / kDeg << " ch " << ch;
        }
        // The power is the square of the reach: 0.5 x 0.5.
        EXPECT_NEAR(power, 0.25, 1e-6) << c.channels << " " << c.angle / kDeg;
    }
}

TEST(Panning, RingSpreadsTheFrontIntoTheCentre)
{
    const Ring six = MakeRing(6);
    // Straight ahead, full spread: the common part of the front pair is all of it.
    float gains[8] = {};
    PanRing(six.layout, Source(0.0f, 0.7f), 1.0f, gains);
    // The centre weight of 0.8 cancels in the normalisation when nothing is left at the sides, so
    // the centre carries the whole reach.
    EXPECT_NEAR(gains[1], 0.7f, 1e-6f);
    EXPECT_NEAR(gains[0], 0.0f, 1e-6f);
    EXPECT_NEAR(gains[2], 0.0f, 1e-6f);
    // Half spread: g - g/2 on each side, g/2 x 0.8 in the centre, then normalised.
    float half[8] = {};
    PanRing(six.layout, Source(0.0f, 1.0f), 0.5f, half);
    // The raw gains are really 0.577 each, but a common factor cancels. k = 1 / sqrt(0.66) =
    // 1.231, so the sides get 0.615 and the centre 0.492.
    const float side = 0.5f, centre = 0.5f * 0.8f;
    const float k = 1.0f / std::sqrt(2 * side * side + centre * centre);
    EXPECT_NEAR(half[0], side * k, 1e-6f);
    EXPECT_NEAR(half[2], side * k, 1e-6f);
    EXPECT_NEAR(half[1], centre * k, 1e-6f);
    // Quad has no centre: the spread changes nothing.
    const Ring quad = MakeRing(4);
    float q[8] = {}, q0[8] = {};
    PanRing(quad.layout, Source(0.0f, 1.0f), 1.0f, q);
    PanRing(quad.layout, Source(0.0f, 1.0f), 0.0f, q0);
    for (int ch = 0; ch < 8; ++ch)
        EXPECT_EQ(q[ch], q0[ch]);
    EXPECT_NEAR(q[0], std::sqrt(0.5f), 1e-6f);
}

TEST(Panning, StereoAngle)
{
    const Ring stereo = MakeRing(2);
    // A left value of -1 marks the case that is compared with a second call instead of fixed
    // numbers.
    struct Case
    {
        const char* name;
        float angle;
        float left, right;
    } cases[] = {
        {"at the left speaker", 30 * kDeg, 1, 0},
        {"at the right speaker", -30 * kDeg, 0, 1},
        {"ahead", 0, std::sqrt(0.5f), std::sqrt(0.5f)},
        {"behind folds to ahead", kPi, std::sqrt(0.5f), std::sqrt(0.5f)},
        {"left side folds to the front arc", 90 * kDeg, -1, -1},
    };
    for (const Case& c : cases)
    {
        // The fill of 0.25 must remain under the result, since this path adds.
        float gains[8] = {0.25f, 0.25f};
        PanStereoAngle(stereo.layout, Source(c.angle, 1.0f), gains);
        if (c.left < 0)
        {
            // 90 degrees lies 60 of 150 degrees beyond the speaker: theta = (1 - 0.4) x 30 = 18.
            float ref[8] = {0.25f, 0.25f};
            PanStereoAngle(stereo.layout, Source(18 * kDeg, 1.0f), ref);
            EXPECT_NEAR(gains[0], ref[0], 1e-5f) << c.name;
            EXPECT_NEAR(gains[1], ref[1], 1e-5f) << c.name;
            EXPECT_GT(gains[0], gains[1]) << c.name;
            continue;
        }
        EXPECT_NEAR(gains[0], 0.25f + c.left, 1e-5f) << c.name;
        EXPECT_NEAR(gains[1], 0.25f + c.right, 1e-5f) << c.name;
    }
    // A right-rear source (atan2 angles) lands on the right.
    float rr[8] = {};
    // Wraps to 240 degrees and folds to (1 - 210/150) x 30 = -12, on the right half of the front
    // arc.
    PanStereoAngle(stereo.layout, Source(-120 * kDeg, 1.0f), rr);
    EXPECT_GT(rr[1], rr[0]);
    // Front speakers wider than 75 degrees: the side coordinate splits, set not added.
    Ring wide = MakeRing(2);
    // The matrices still belong to 30 degrees, which does no harm here: the wide branch uses
    // neither them nor the source's angle.
    wide.layout.boundaries[0] = 80 * kDeg;
    float w[8] = {5, 5, 5};
    PanVector2D v;
    v.Set(0.0f, 0.6f);
    PanStereoAngle(wide.layout, v, w);
    EXPECT_FLOAT_EQ(w[0], 0.8f);
    EXPECT_FLOAT_EQ(w[1], 0.2f);
    EXPECT_EQ(w[2], 5.0f);
}

TEST(Panning, ByDistance)
{
    // Stereo at the centre of the circle: both weights 0.5, front share 0.5.
    const Ring stereo = MakeRing(2);
    float g2[8] = {9, 9, 9};
    // The default vector is the centre of the circle, at distance 1 from both speakers and with
    // reach 0, so nothing is faded.
    PanVector2D centre;
    PanByDistance(stereo.layout, centre, 1.0f, g2);
    const float w = 1.0f - 0.5f * 1.0f;
    const float k = std::sqrt(0.5f / (2 * w * w));
    EXPECT_FLOAT_EQ(g2[0], w * k);
    EXPECT_FLOAT_EQ(g2[1], w * k);
    EXPECT_EQ(g2[2], 9.0f);

    for (int32_t channels : {4, 6, 8})
    {
        const Ring ring = MakeRing(channels);
        uint32_t lfe = channels == 6 ? 5 : 7;
        PanVector2D v;
        // x = 0.5 gives the front share 0.5 + 0.25 = 0.75. The reach is 0.25 + 0.09 = 0.34, so the
        // total power is 1 - 0.1156 = 0.8844.
        v.Set(0.5f, 0.3f);
        float gains[8] = {9, 9, 9, 9, 9, 9, 9, 9};
        PanByDistance(ring.layout, v, 0.7f, gains);
        // Front power is the front share, the rest goes to the back, both times 1 - z^2.
        const double inside = 1.0 - double(v.squaredLength) * v.squaredLength;
        double front = 0, rear = 0;
        for (const Speaker& s : ring.speakers)
        {
            const double g = gains[s.channel];
            EXPECT_GT(g, 0.0) << channels << " ch " << s.channel;
            // Channel 1 counts as front in all three rings: it is the front right in quad and the
            // centre in the others.
            const bool isFront =
                s.channel == ring.layout.frontLeft || s.channel == ring.layout.frontRight || s.channel == 1;
            (isFront ? front : rear) += g * g;
        }
        EXPECT_NEAR(front, 0.75 * inside, 1e-5) << channels;
        EXPECT_NEAR(rear, 0.25 * inside, 1e-5) << channels;
        if (channels >= 6)
        {
            EXPECT_EQ(gains[lfe], 9.0f) << channels;
            // The centre's weight is scaled by the given centre weight.
            const float dx = v.x - 1.0f, dy = v.y;
            const float wc = (1.0f - 0.5f * std::sqrt(dx * dx + dy * dy)) * 0.7f;
            const float wl =
                1.0f - 0.5f * std::hypot(v.x - ring.layout.speakers[0].x, v.y - ring.layout.speakers[0].y);
            // Both channels share the same normalisation and fade, so their ratio leaves just the
            // two weights.
            EXPECT_NEAR(gains[1] / gains[0], wc / wl, 1e-5f) << channels;
        }

        // On the circle: every positioned channel silent, stored over what was there.
        float silent[8] = {9, 9, 9, 9, 9, 9, 9, 9};
        PanVector2D edge;
        edge.Set(0.0f, 1.0f);
        PanByDistance(ring.layout, edge, 0.7f, silent);
        for (const Speaker& s : ring.speakers)
            EXPECT_EQ(silent[s.channel], 0.0f) << channels << " ch " << s.channel;
        if (channels >= 6)
        {
            EXPECT_EQ(silent[lfe], 9.0f);
        }
    }
    // Shares below 0.0005 are none: all at the back, then all at the front.
    const Ring quad = MakeRing(4);
    float back[8] = {}, ahead[8] = {};
    PanVector2D b, a;
    // 0.9992 is chosen to pass between two limits: its square, 0.9984, is below the 0.999 at which
    // Set snaps the reach to 1, which would silence everything, while the front share of 0.0004 is
    // below the floor.
    b.Set(-0.9992f, 0.0f);
    a.Set(0.9992f, 0.0f);
    PanByDistance(quad.layout, b, 1.0f, back);
    PanByDistance(quad.layout, a, 1.0f, ahead);
    EXPECT_EQ(back[0], 0.0f);
    EXPECT_EQ(back[1], 0.0f);
    EXPECT_GT(back[2], 0.0f);
    EXPECT_EQ(ahead[2], 0.0f);
    EXPECT_EQ(ahead[3], 0.0f);
    EXPECT_GT(ahead[0], 0.0f);
}

TEST(Panning, NormaliseGains)
{
    for (int32_t channels : {2, 4, 6, 8})
    {
        const Ring ring = MakeRing(channels);
        float gains[8], plain[8];
        // A different value per channel reveals gains that were scaled by the wrong index.
        for (int ch = 0; ch < 8; ++ch)
            gains[ch] = plain[ch] = 0.1f * float(ch + 1);
        // A spread of 1 skips the normalisation, leaving the plain factor 0.5 x 0.8 = 0.4; the
        // second call, at 0.5, must reach the power 0.4 x 0.4 = 0.16 whatever the input gains
        // were.
        NormaliseGains(ring.layout, 0.5f, 0.8f, gains, 1.0f);
        NormaliseGains(ring.layout, 0.5f, 0.8f, plain, 0.5f);
        double power = 0;
        for (int ch = 0; ch < 8; ++ch)
        {
            bool positioned = false;
            for (const Speaker& s : ring.speakers)
                positioned |= s.channel == uint32_t(ch);
            EXPECT_FLOAT_EQ(gains[ch], positioned ? 0.1f * float(ch + 1) * 0.4f : 0.1f * float(ch + 1))
                << channels << " " << ch;
            if (positioned)
                power += double(plain[ch]) * plain[ch];
            else
                EXPECT_FLOAT_EQ(plain[ch], 0.1f * float(ch + 1));
        }
        EXPECT_NEAR(power, 0.16, 1e-6) << channels;
    }
}

TEST(Panning, LowFrequencyColumn)
{
    // The cases cover input counts that differ from the layout, such as 6 inputs into 8 channels,
    // where row 5 feeds column 7. They also cover sends of 0 and below, which must not stop the
    // pass-through.
    struct Case
    {
        int32_t channels;
        float send;
        uint32_t inputs;
        uint32_t column;  // 99: left alone
        uint32_t passRow; // 99: none
    } cases[] = {
        {6, 0.5f, 2, 5, 99}, {6, 0.5f, 6, 5, 5},  {8, 0.5f, 8, 7, 7},   {8, 0.5f, 6, 7, 5},
        {8, 0.0f, 2, 7, 99}, {6, -1.0f, 6, 5, 5}, {4, 0.5f, 2, 99, 99}, {2, 0.5f, 2, 99, 99},
    };
    for (const Case& c : cases)
    {
        const Ring ring = MakeRing(c.channels);
        float m[64];
        // Cells that the function must leave alone keep this value.
        for (int i = 0; i < 64; ++i)
            m[i] = 3.0f;
        SetLowFrequencyColumn(ring.layout, c.send, 0.9f, 2.0f, c.inputs, m);
        for (uint32_t row = 0; row < 8; ++row)
            for (uint32_t col = 0; col < 8; ++col)
            {
                float expected = 3.0f;
                // The pass-through row is tested first because it replaces the send in its own
                // row.
                if (row == c.passRow)
                    expected = col == c.column ? 0.9f : 0.0f;
                else if (col == c.column)
                    expected = c.send > 0 && row < c.inputs ? c.send * c.send * 2.0f : 0.0f;
                // Exact comparison works because the sends and the scale are powers of two, so
                // their products carry no rounding.
                ASSERT_EQ(m[row * 8 + col], expected)
                    << c.channels << " " << c.inputs << " " << row << " " << col;
            }
    }
}
} // namespace
} // namespace ko::audio::core
