/*
 * Checks CameraBlend against hand-worked mixes of one pair of poses, which differ in the fields
 * under test so that a value taken from the wrong side is noticed. State gives a freshly
 * initialised blend state in a chosen mode. Because that state remembers the last weights, the
 * order of the Blend calls matters wherever a test looks at which pose leads. End poses are
 * compared byte by byte, mixed ones mostly within a tolerance for the float work.
 */
#include "camera/effects/camera_blend.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "core/math/basis_test_support.h"
#include "core/math/rotation_utilities.h"
#include "core/math/vpu_rotation.h"

namespace camera_blend_test
{
using namespace basis_test;
using KoMathVPU::Matrix33;
using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

struct Poses
{
    CameraPose from, to;
    Poses()
    {
        from.Reset();
        to.Reset();
        from.matrix = Turned(kAxis, 0.3f, {1.0f, 2.0f, 3.0f, 1.0f});
        // To is from turned a further 90 degrees about a second axis.
        to.matrix = Multiply(from.matrix, Turned({0.0f, 0.6f, 0.8f, 0.0f}, 1.5707964f, {}));
        to.matrix.rows[3] = {5.0f, -2.0f, 11.0f, 1.0f};
        from.fieldOfView = 40.0f;
        to.fieldOfView = 80.0f;
        from.nearPlane = 0.1f;
        to.nearPlane = 0.5f;
        from.fisheyePower = 2.0f;
        to.fisheyePower = 6.0f;
        // The shared bits are 0x2 and 0x100; 0x40 and 0x8 are each held by one pose and must drop
        // out of a mix.
        from.flags = 0x2 | 0x40 | 0x100;
        to.flags = 0x2 | 0x100 | 0x8;
        from.failureMask = 0xF0;
        to.failureMask = 0x3C;
        from.blendWeight = 0.25f;
        to.blendWeight = 0.75f;
        from.renderTag = 0x11;
        to.renderTag = 0x22;
        from.renderFlag = 3;
        to.renderFlag = 4;
        from.spare = 5;
        to.spare = 6;
        // A mixed pose is expected to read 1 here even when to leads, which shows that this byte
        // is not taken along with the tag and flag.
        from.fitToVerticalOn = 1;
        to.fitToVerticalOn = 0;
    }
};

CameraBlendState State(int32_t mode)
{
    CameraBlendState s;
    // Garbage first, so the zeros checked later must have come from Initialise. The mode goes in
    // last because Initialise sets it to linear.
    std::memset(&s, 0xBE, sizeof s);
    s.Initialise();
    s.mode = mode;
    return s;
}

TEST(CameraBlend, InitialiseIsLinearWithZeroWeights)
{
    const CameraBlendState s = State(1);
    EXPECT_EQ(s.mode, 1);
    EXPECT_EQ(s.weights.x, 0.0f);
    EXPECT_EQ(s.previousWeights.w, 0.0f);
}

TEST(CameraBlend, ExactEndsGiveTheInputsBitForBit)
{
    Poses p;
    for (int32_t mode = 0; mode <= 4; ++mode)
    {
        CameraBlendState s = State(mode);
        CameraPose out;
        CameraBlend::Blend(s, out, p.from, p.to, S4(0.0f));
        // Compares the whole object, any padding included, so an end has to be a full copy rather
        // than a mix that happens to come close.
        EXPECT_EQ(std::memcmp(&out, &p.from, sizeof out), 0) << mode;
        CameraBlend::Blend(s, out, p.from, p.to, S4(1.0f));
        EXPECT_EQ(std::memcmp(&out, &p.to, sizeof out), 0) << mode;
        // Held to [0, 1] first.
        CameraBlend::Blend(s, out, p.from, p.to, S4(3.0f));
        EXPECT_EQ(std::memcmp(&out, &p.to, sizeof out), 0) << mode;
        CameraBlend::Blend(s, out, p.from, p.to, S4(-1.0f));
        EXPECT_EQ(std::memcmp(&out, &p.from, sizeof out), 0) << mode;
    }
}

TEST(CameraBlend, CutRoundsToTheNearerEnd)
{
    Poses p;
    CameraBlendState s = State(0);
    CameraPose out;
    // floor(0.49 + 0.5) is 0 and floor(0.5 + 0.5) is 1, so one half already goes to the far pose.
    CameraBlend::Blend(s, out, p.from, p.to, S4(0.49f));
    EXPECT_EQ(std::memcmp(&out, &p.from, sizeof out), 0);
    CameraBlend::Blend(s, out, p.from, p.to, S4(0.5f));
    EXPECT_EQ(std::memcmp(&out, &p.to, sizeof out), 0);
}

TEST(CameraBlend, LinearHalfWayTurnsHalfTheArcAndMixesTheRest)
{
    Poses p;
    CameraBlendState s = State(1);
    CameraPose out;
    CameraBlend::Blend(s, out, p.from, p.to, S4(0.5f));
    // Half of the 90 degree turn, 45 degrees or 0.7853982 radians, about the same second axis.
    const Matrix44 half = Multiply(p.from.matrix, Turned({0.0f, 0.6f, 0.8f, 0.0f}, 0.7853982f, {}));
    ExpectRowsNear(out.matrix, half, 2e-5f);
    // Midpoints of (1, 2, 3) and (5, -2, 11).
    EXPECT_FLOAT_EQ(out.matrix.rows[3].x, 3.0f);
    EXPECT_FLOAT_EQ(out.matrix.rows[3].y, 0.0f);
    EXPECT_FLOAT_EQ(out.matrix.rows[3].z, 7.0f);
    EXPECT_FLOAT_EQ(out.fieldOfView, 60.0f);
    EXPECT_FLOAT_EQ(out.nearPlane, 0.3f);
    EXPECT_FLOAT_EQ(out.fisheyePower, 4.0f);
    EXPECT_EQ(out.flags, uint64_t(0x2 | 0x100)) << "only the flags both hold";
    EXPECT_EQ(out.failureMask, uint64_t(0x30));
    EXPECT_EQ(out.alternateOn, 0);
    // The weights rose: the blend weight, the tag and flag bytes 1 and 3 follow `to`; byte 4 is
    // the reset pose's.
    EXPECT_EQ(out.blendWeight, 0.75f);
    EXPECT_EQ(out.renderTag, 0x22);
    EXPECT_EQ(out.renderFlag, 4);
    EXPECT_EQ(out.spare, 6);
    EXPECT_EQ(out.fitToVerticalOn, 1);
    // Kept for the next call: 0.25 below is then a fall from 0.5, and the lead passes to from.
    EXPECT_EQ(s.previousWeights.x, 0.5f);
    // Falling again: from `from`.
    CameraBlend::Blend(s, out, p.from, p.to, S4(0.25f));
    EXPECT_EQ(out.blendWeight, 0.25f);
    EXPECT_EQ(out.renderTag, 0x11);
    EXPECT_EQ(out.renderFlag, 3);
    EXPECT_EQ(out.spare, 5);
    // Scalars follow lane x alone.
    CameraBlend::Blend(s, out, p.from, p.to, Vector4{0.75f, 0.1f, 0.1f, 0.1f});
    // 40 + 40 * 0.75; lane y would have given 44.
    EXPECT_FLOAT_EQ(out.fieldOfView, 70.0f);
}

TEST(CameraBlend, CosineEasesTheWeightsAndTheNoPositionModesStayAtTheOrigin)
{
    Poses p;
    CameraBlendState s = State(2);
    CameraPose out;
    CameraBlend::Blend(s, out, p.from, p.to, S4(0.25f));
    // (1 - cos(pi / 4)) / 2.
    EXPECT_NEAR(s.weights.x, 0.14644661f, 2e-6f);
    EXPECT_NEAR(out.fieldOfView, 40.0f + 40.0f * 0.14644661f, 1e-4f);
    EXPECT_NEAR(out.matrix.rows[3].x, 1.0f + 4.0f * 0.14644661f, 1e-4f);
    for (int32_t mode : {0, 3, 4})
    {
        CameraBlendState n = State(mode);
        // Mode 0 needs lanes that round apart to blend at all.
        CameraBlend::Blend(n, out, p.from, p.to, mode == 0 ? Vector4{0.7f, 0.2f, 0.0f, 0.0f} : S4(0.5f));
        // In mode 0 the lanes became (1, 0, 1, 0), neither all 0 nor all 1, so a mix is made and
        // its position must be the origin.
        EXPECT_EQ(out.matrix.rows[3].x, 0.0f) << mode;
        EXPECT_EQ(out.matrix.rows[3].z, 0.0f) << mode;
        EXPECT_EQ(out.matrix.rows[3].w, 0.0f) << mode;
    }
}

// Every scalar of the pose follows the same weight as the field of view: the planes, the aspect,
// the nine effect reals, and the third flag word is the AND of both.
TEST(CameraBlend, EveryScalarMixesByTheSameWeight)
{
    Poses p;
    float* a = &p.from.blurIntensity;
    float* b = &p.to.blurIntensity;
    for (int i = 0; i < 9; ++i)
    {
        // Straight against curved values, so that an index slip gives a different mix. At i = 2
        // the pair is 3 and 7, which makes 4 at weight 0.25.
        a[i] = 1.0f + float(i);
        b[i] = -3.0f + 2.5f * float(i * i);
    }
    p.from.aspect = 1.25f;
    p.to.aspect = 2.25f;
    p.from.farPlane = 900.0f;
    p.to.farPlane = 100.0f;
    p.from.moreFlags = 0x0FF0;
    p.to.moreFlags = 0x3C3C;
    struct Case
    {
        int32_t mode;
        float weight; // what the factor 0.25 becomes
    };
    // Linear keeps 0.25; the cosine modes ease it to (1 - cos(pi / 4)) / 2.
    const Case cases[] = {{1, 0.25f}, {2, 0.14644661f}, {3, 0.25f}, {4, 0.14644661f}};
    for (const Case& c : cases)
    {
        CameraBlendState s = State(c.mode);
        CameraPose out;
        CameraBlend::Blend(s, out, p.from, p.to, S4(0.25f));
        auto mixed = [&](float x, float y) { return x + (y - x) * c.weight; };
        EXPECT_NEAR(out.fieldOfView, mixed(40.0f, 80.0f), 1e-4f) << c.mode;
        EXPECT_NEAR(out.nearPlane, mixed(0.1f, 0.5f), 1e-6f) << c.mode;
        // The largest values and so the widest tolerance: 900 towards 100 by 0.25 is 700.
        EXPECT_NEAR(out.farPlane, mixed(900.0f, 100.0f), 1e-3f) << c.mode;
        EXPECT_NEAR(out.aspect, mixed(1.25f, 2.25f), 1e-6f) << c.mode;
        const float* r = &out.blurIntensity;
        for (int i = 0; i < 9; ++i)
            EXPECT_NEAR(r[i], mixed(a[i], b[i]), 1e-4f) << c.mode << " effect " << i;
        // 0x0FF0 & 0x3C3C, whatever the weight.
        EXPECT_EQ(out.moreFlags, uint64_t(0x0C30)) << c.mode;
        EXPECT_EQ(out.flags, uint64_t(0x2 | 0x100)) << c.mode;
        EXPECT_EQ(out.failureMask, uint64_t(0x30)) << c.mode;
    }
}

TEST(CameraBlend, AlternateMatricesAndLookPointsBlendWhenEitherUsesThem)
{
    Poses p;
    // One side with an alternate is enough to give the result one.
    p.to.alternateOn = 1;
    p.to.alternateMatrix = Turned(kAxis, -0.2f, {0.0f, 10.0f, 0.0f, 1.0f});
    p.to.clipVector = {2.0f, 4.0f, 6.0f, 1.0f};
    CameraBlendState s = State(1);
    CameraPose out;
    CameraBlend::Blend(s, out, p.from, p.to, S4(0.5f));
    EXPECT_EQ(out.alternateOn, 1);
    // From has no alternate: its pose matrix stands in, and its look point is one unit ahead.
    EXPECT_FLOAT_EQ(out.alternateMatrix.rows[3].y, 6.0f);
    EXPECT_FLOAT_EQ(out.alternateMatrix.rows[3].x, 0.5f);
    const Vector4& f = p.from.matrix.rows[2];
    EXPECT_FLOAT_EQ(out.clipVector.x, (1.0f + f.x + 2.0f) * 0.5f);
    EXPECT_FLOAT_EQ(out.clipVector.z, (3.0f + f.z + 6.0f) * 0.5f);
    Matrix44 mid;
    Vector4 angle;
    // The expected turn comes from the same interpolation the blend uses, so this checks which
    // matrices and weights go in, not the arc itself.
    ko::math::vpu::InterpolateOrientation(mid, p.from.matrix, p.to.alternateMatrix, S4(0.5f), angle);
    ExpectRowsNear(out.alternateMatrix, mid, 1e-6f);
}

} // namespace camera_blend_test
