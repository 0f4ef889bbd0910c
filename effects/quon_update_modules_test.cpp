/*
 * Runs particle modules on hand-filled streams and compares what they write with worked values. A
 * test creates a module from a parameter block of byte offsets, fills the streams and the shared
 * sim, render, bindings or lights values, then executes the module over a stretch of slots. The
 * parameters are fixed at create while the shared values are read at execute, so several tests
 * change those between runs of one module. One test goes through a built effect instead, where the
 * runner cuts the stretch by what the age module reports before motion runs. The last tests cover
 * handles that name nothing, short blocks and an arena without room.
 */
#include "effects/quon_update_modules.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

#include "effects/quon_update_test_support.h"

namespace quon_module_tests
{
namespace
{
// Indexes into QuonModuleTable. A change in the table's order must be carried over here, or a test
// creates one module with the parameter layout of another.
constexpr uint32_t kUpdate3dRotation = 26, kUpdateAge = 27, kUpdateAndSubmitLight = 28, kUpdateBindings = 29,
                   kUpdate2dRotation = 30, kAlignToVelocity = 31, kUpdateColour = 32, kFadeOverDistance = 33,
                   kLighting = 34, kLightingWithTunnels = 35, kUpdateRadius = 36, kUpdateWheelBindings = 41;

// The tolerance is absolute and applies to each component by itself; 0 asks for exact equality.
// The row only labels a failure, so -1 can stand for the slot before a stretch.
void ExpectVector(const Vector4& actual, const Vector4& expected, float tolerance, int row)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance) << "row " << row;
    EXPECT_NEAR(actual.y, expected.y, tolerance) << "row " << row;
    EXPECT_NEAR(actual.z, expected.z, tolerance) << "row " << row;
    EXPECT_NEAR(actual.w, expected.w, tolerance) << "row " << row;
}

using UpdateModules = ModuleBench;

TEST_F(UpdateModules, AgeReportsTheLiveEndsOfTheStretch)
{
    // The ages are at offset 4 and are updated in place; offset 8 holds the inverse lifetimes,
    // which are only read. A particle is alive while age × inverse is below 1, tested after the
    // frame's time has been added.
    uint8_t* m = Create(kUpdateAge, Params(12).U32(0, kSimHandle).U32(4, Stream(0)).U32(8, Stream(1)));
    ASSERT_NE(m, nullptr);
    sim->delta = 0.25f;
    const struct
    {
        // In the first row the middle particle reaches 3.25 × 0.5 = 1.625 and is dead, yet the
        // report is 0 to 2: only dead particles at the ends are cut off, those between live ones
        // stay.
        std::vector<float> ages, inverse;
        std::vector<float> aged;
        // Both count from the start of the stretch, not of the block, and last is inclusive.
        uint32_t first, last;
    } cases[] = {
        // Alive at both ends, dead in the middle: all kept.
        {{0.0f, 3.0f, 0.5f}, {1.0f, 0.5f, 1.0f}, {0.25f, 3.25f, 0.75f}, 0, 2},
        // Dead at the front and the back of a stretch of seven.
        {{0.8f, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.75f},
         {1, 1, 1, 1, 1, 1, 1},
         {1.05f, 0.35f, 0.45f, 0.55f, 0.65f, 0.75f, 1.0f},
         1,
         5},
        // All dead: first = count, last = 0. A life fraction of exactly 1 is dead.
        {{0.75f, 9.0f}, {1.0f, 2.0f}, {1.0f, 9.25f}, 2, 0},
    };
    int row = 0;
    for (const auto& c : cases)
    {
        // The stretch starts at slot 3 so that an index reported from the start of the block would
        // show up as wrong: in the second row 4 to 8 instead of 1 to 5.
        const uint32_t first = 3, n = uint32_t(c.ages.size());
        for (uint32_t i = 0; i < n; ++i)
        {
            Floats(Stream(0))[first + i] = c.ages[i];
            Floats(Stream(1))[first + i] = c.inverse[i];
        }
        QuonModuleContext ctx = Stretch(first, n);
        EXPECT_TRUE(Run(kUpdateAge, m, &ctx));
        for (uint32_t i = 0; i < n; ++i)
            EXPECT_FLOAT_EQ(Floats(Stream(0))[first + i], c.aged[i]) << row << " particle " << i;
        EXPECT_EQ(ctx.firstLive, c.first) << row;
        EXPECT_EQ(ctx.lastLive, c.last) << row;
        ++row;
    }
    // An empty stretch reports nothing.
    QuonModuleContext empty = Stretch(3, 0);
    // This result differs from that of a stretch whose particles are all dead, which gives first =
    // count. With no particles firstLive stays at kNoLiveIndex, the same value that modules other
    // than age leave behind.
    EXPECT_TRUE(Run(kUpdateAge, m, &empty));
    EXPECT_EQ(empty.firstLive, QuonModuleContext::kNoLiveIndex);
    EXPECT_EQ(empty.lastLive, 0u);
}

// Covers both rotation forms: quaternions turned by a spin vector in radians per second, and plain
// angles in turns with a rate in turns per second.
TEST_F(UpdateModules, RotationsTurnByTheFrame)
{
    uint8_t* q3 =
        Create(kUpdate3dRotation, Params(12).U32(0, kSimHandle).U32(4, Stream(0)).U32(8, Stream(1)));
    // The order of the streams is the reverse of the 3D form: here the rate comes first, at offset
    // 4, and the angle that is updated second, at offset 8.
    uint8_t* a2 =
        Create(kUpdate2dRotation, Params(12).U32(0, kSimHandle).U32(4, Stream(2)).U32(8, Stream(3)));
    ASSERT_NE(q3, nullptr);
    ASSERT_NE(a2, nullptr);
    sim->delta = 0.5f;
    const float h = 0.70710678f;
    const struct
    {
        // The frame's turn multiplies from the left, so the spin axis is fixed in the outer space
        // and not in the particle's own. In the first row (0, 0, 1, 0) × (h, 0, 0, h) gives (0, h,
        // h, 0); the other order would give y = -h. The w of the spin, 7 there, is ignored.
        Vector4 q, spin, turned;
    } cases[] = {
        // Half a turn about z after a quarter turn about x.
        {{h, 0, 0, h}, {0, 0, 6.2831853f, 7.0f}, {0, h, h, 0}},
        // No spin: kept as it is, not renormalised.
        {{0.1f, 0.2f, 0.3f, 0.5f}, {0, 0, 0, 0}, {0.1f, 0.2f, 0.3f, 0.5f}},
        // A quarter turn about y from rest.
        {{0, 0, 0, 1}, {0, 3.1415927f, 0, 0}, {0, h, 0, h}},
        // A slow spin: an eighth of a radian about z.
        {{0, 0, 0, 1}, {0, 0, 0.5f, 0}, {0, 0, 0.1246747f, 0.9921977f}},
    };
    // In the last row 0.5 rad/s over 0.5 s turns by 0.25 radian; the quaternion holds the half
    // angle, sin 0.125 = 0.1246747 and cos 0.125 = 0.9921977.
    for (uint32_t i = 0; i < 4; ++i)
    {
        Vectors(Stream(0))[i] = cases[i].q;
        Vectors(Stream(1))[i] = cases[i].spin;
    }
    QuonModuleContext ctx = Stretch(0, 4);
    EXPECT_TRUE(Run(kUpdate3dRotation, q3, &ctx));
    for (uint32_t i = 0; i < 4; ++i)
        ExpectVector(Vectors(Stream(0))[i], cases[i].turned, 1e-5f, int(i));
    // Rotation modules must leave the live range alone, because the runner trims a stretch by what
    // is reported there.
    EXPECT_EQ(ctx.firstLive, QuonModuleContext::kNoLiveIndex);

    // Angles in turns grow by rate × dt and are not wrapped.
    const float rates[3] = {0.4f, -3.0f, 0.0f}, angles[3] = {0.9f, 0.25f, 7.0f},
                after[3] = {1.1f, -1.25f, 7.0f};
    // Worked for the second particle: 0.25 + (-3 × 0.5) = -1.25, which stays negative and beyond a
    // whole turn.
    for (uint32_t i = 0; i < 3; ++i)
    {
        Floats(Stream(2))[1 + i] = rates[i];
        Floats(Stream(3))[1 + i] = angles[i];
    }
    ctx = Stretch(1, 3);
    EXPECT_TRUE(Run(kUpdate2dRotation, a2, &ctx));
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_FLOAT_EQ(Floats(Stream(3))[1 + i], after[i]) << i;
}

// The angle, in turns, is that of the velocity projected on the camera's right and up axes. It
// runs from -0.25 to 0.75: the left half is the right half's angle plus a half turn, so down and
// left is 0.125 + 0.5 = 0.625 and not -0.375.
TEST_F(UpdateModules, AlignToVelocityFollowsTheScreenDirection)
{
    uint8_t* m =
        Create(kAlignToVelocity, Params(12).U32(0, kRenderHandle).U32(4, Stream(0)).U32(8, Stream(1)));
    ASSERT_NE(m, nullptr);
    // A camera looking along x: right is -z, up is y.
    render->camera.rows[0] = {0, 0, -1, 0};
    render->camera.rows[1] = {0, 1, 0, 0};
    render->camera.rows[2] = {1, 0, 0, 0};
    const struct
    {
        // The w component takes no part; the first row sets it to 9 to show that.
        Vector4 velocity;
        float angle;
    } cases[] = {
        {{0, 0, -3, 9}, 0.0f},   // right
        {{0, 0, 2, 0}, 0.5f},    // left
        {{0, 5, 0, 0}, 0.25f},   // up
        {{0, -1, 0, 0}, -0.25f}, // down
        {{0, 1, -1, 0}, 0.125f}, // up and right
        {{0, -1, 1, 0}, 0.625f}, // down and left
        {{4, 0, 0, 0}, 0.0f},    // along the view: the fixed angle
    };
    for (uint32_t i = 0; i < 7; ++i)
        Vectors(Stream(1))[i] = cases[i].velocity;
    // The last row has no component along right or up, so its direction on screen is undefined; it
    // must come out as 0 and not as the result of 0 / 0.
    QuonModuleContext ctx = Stretch(0, 7);
    EXPECT_TRUE(Run(kAlignToVelocity, m, &ctx));
    for (uint32_t i = 0; i < 7; ++i)
        EXPECT_NEAR(Floats(Stream(0))[i], cases[i].angle, 1e-6f) << i;
}

// Both modules take t = age × inverse lifetime and run straight lines through three keys at 0, a
// middle key and 1. Past t = 1 the second line goes on without a clamp, so a colour can leave 0 to
// 1 and a radius can shrink to 0.
TEST_F(UpdateModules, CurvesInterpolateOverLifeAndExtrapolatePastIt)
{
    Params colour(80);
    // Offsets 0 and 4 are age and inverse lifetime, 8 the alpha scale, 12 the colour written, 16
    // the middle key; the three key colours follow as vectors from 32.
    colour.U32(0, Stream(0)).U32(4, Stream(1)).U32(8, Stream(2)).U32(12, Stream(3)).F32(16, 0.25f);
    colour.Vec(32, {1, 0, 0.5f, 1}).Vec(48, {0, 1, 0.25f, 0.5f}).Vec(64, {0.5f, 0.5f, 1, 0});
    uint8_t* c = Create(kUpdateColour, colour);
    Params radius(32);
    // The head is laid out as for colour, but offset 8 is the base radius and 12 the radius
    // written. The three factors at 20, 24 and 28 are multiplied by the base.
    radius.U32(0, Stream(0)).U32(4, Stream(1)).U32(8, Stream(4)).U32(12, Stream(5)).F32(16, 0.5f);
    radius.F32(20, 1.0f).F32(24, 3.0f).F32(28, 2.0f);
    uint8_t* r = Create(kUpdateRadius, radius);
    ASSERT_NE(c, nullptr);
    ASSERT_NE(r, nullptr);
    const struct
    {
        // The alpha scale multiplies alpha only. For age 4 and inverse 0.5, t = 2 lies (2 - 0.25)
        // / 0.75 = 2.3333 along the second colour line: red is 0.5 × 2.3333 = 1.1667, alpha (0.5 -
        // 0.5 × 2.3333) × 0.5 = -0.3333.
        float age, inverse, alphaScale;
        Vector4 colour;
        // For t = 0.125 the factor is 1 + 2 × 0.125 / 0.5 = 1.5 and the radius 3. For t = 2 it is
        // 3 - 1.5 / 0.5 = 0.
        float radius; // base radius 2, factors 1, 3, 2 at 0, 0.5, 1
    } cases[] = {
        {0.0f, 1.0f, 0.5f, {1, 0, 0.5f, 0.5f}, 2.0f},
        {0.5f, 0.5f, 0.5f, {0, 1, 0.25f, 0.25f}, 4.0f},
        {2.0f, 0.5f, 1.0f, {0.5f, 0.5f, 1, 0}, 4.0f},
        {4.0f, 0.5f, 0.5f, {1.1666667f, -0.1666667f, 2.0f, -0.3333333f}, 0.0f},
        {0.25f, 0.5f, 2.0f, {0.5f, 0.5f, 0.375f, 1.5f}, 3.0f},
        {1.5f, 0.5f, 1.0f, {0.3333333f, 0.6666667f, 0.75f, 0.1666667f}, 5.0f},
        {1.0f, 1.0f, 0.0f, {0.5f, 0.5f, 1, 0}, 4.0f},
    };
    // Seven slots from 2 leave a guard slot on each side, 1 and 9. Seven is no multiple of four,
    // so a module that wrote whole groups of four would spill into slot 9.
    const uint32_t first = 2;
    for (uint32_t i = 0; i < 7; ++i)
    {
        Floats(Stream(0))[first + i] = cases[i].age;
        Floats(Stream(1))[first + i] = cases[i].inverse;
        Floats(Stream(2))[first + i] = cases[i].alphaScale;
        Floats(Stream(4))[first + i] = 2.0f;
    }
    // Neighbours either side hold values the modules must leave.
    for (uint32_t slot : {first - 1, first + 7})
    {
        Floats(Stream(1))[slot] = 0.5f;
        Floats(Stream(2))[slot] = 1.0f;
        Floats(Stream(4))[slot] = 2.0f;
        Floats(Stream(5))[slot] = 9.0f;
        Vectors(Stream(3))[slot] = {7, 7, 7, 7};
    }
    // One context serves both runs: the modules share the age and inverse streams but write
    // neither, and their outputs are separate streams.
    QuonModuleContext ctx = Stretch(first, 7);
    EXPECT_TRUE(Run(kUpdateColour, c, &ctx));
    EXPECT_TRUE(Run(kUpdateRadius, r, &ctx));
    for (uint32_t i = 0; i < 7; ++i)
    {
        ExpectVector(Vectors(Stream(3))[first + i], cases[i].colour, 2e-6f, int(i));
        EXPECT_NEAR(Floats(Stream(5))[first + i], cases[i].radius, 2e-6f) << i;
    }
    // The slots either side of the stretch are not touched.
    ExpectVector(Vectors(Stream(3))[first - 1], {7, 7, 7, 7}, 0.0f, -1);
    // The tolerance of 0 makes this a check for an untouched slot, not for a nearly equal one.
    ExpectVector(Vectors(Stream(3))[first + 7], {7, 7, 7, 7}, 0.0f, 7);
    EXPECT_EQ(Floats(Stream(5))[first - 1], 9.0f);
    EXPECT_EQ(Floats(Stream(5))[first + 7], 9.0f);
}

// A middle key at the start, at the end, outside life or not a number would make a slope
// infinite; the colour and the radius stay numbers and run straight between the two keys left:
// c1 to c2 for a key at or before the start, c0 to c1 for one at or past the end.
TEST_F(UpdateModules, AMiddleKeyAtAnEndNeverGivesAColourThatIsNotANumber)
{
    const struct
    {
        // A key that is not a number takes the same path as one at or before the start.
        // Comparisons with it are false, so a plain test for key <= 0 would not catch it.
        float key;
        Vector4 atHalf;  // the colour at t = 0.5
        Vector4 atStart; // at t = 0
        // With base 2 and factors 1, 3, 2: between the last two keys (3 + 2) / 2 × 2 = 5, between
        // the first two (1 + 3) / 2 × 2 = 4.
        float radiusAtHalf;
    } cases[] = {
        {0.0f, {0.25f, 0.75f, 0.625f, 0.25f}, {0, 1, 0.25f, 0.5f}, 5.0f},
        {-0.5f, {0.25f, 0.75f, 0.625f, 0.25f}, {0, 1, 0.25f, 0.5f}, 5.0f},
        {std::nanf(""), {0.25f, 0.75f, 0.625f, 0.25f}, {0, 1, 0.25f, 0.5f}, 5.0f},
        {1.0f, {0.5f, 0.5f, 0.375f, 0.75f}, {1, 0, 0.5f, 1}, 4.0f},
        {3.0f, {0.5f, 0.5f, 0.375f, 0.75f}, {1, 0, 0.5f, 1}, 4.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.key);
        // The key is part of the parameter block, so each case needs a new pair of modules.
        Params colour(80);
        colour.U32(0, Stream(0)).U32(4, Stream(1)).U32(8, Stream(2)).U32(12, Stream(3)).F32(16, c.key);
        colour.Vec(32, {1, 0, 0.5f, 1}).Vec(48, {0, 1, 0.25f, 0.5f}).Vec(64, {0.5f, 0.5f, 1, 0});
        Params radius(32);
        radius.U32(0, Stream(0)).U32(4, Stream(1)).U32(8, Stream(4)).U32(12, Stream(5)).F32(16, c.key);
        radius.F32(20, 1.0f).F32(24, 3.0f).F32(28, 2.0f);
        uint8_t* col = Create(kUpdateColour, colour);
        uint8_t* rad = Create(kUpdateRadius, radius);
        ASSERT_NE(col, nullptr);
        ASSERT_NE(rad, nullptr);
        // Age 0 matters as much as the middle of life: with a key of 0, t equals the key and the
        // first line's slope would be 0 / 0. The inverse of 1 below makes t equal to the age.
        const float ages[2] = {0.5f, 0.0f};
        for (uint32_t i = 0; i < 2; ++i)
        {
            Floats(Stream(0))[i] = ages[i];
            Floats(Stream(1))[i] = 1.0f;
            Floats(Stream(2))[i] = 1.0f;
            Floats(Stream(4))[i] = 2.0f;
        }
        QuonModuleContext ctx = Stretch(0, 2);
        EXPECT_TRUE(Run(kUpdateColour, col, &ctx));
        EXPECT_TRUE(Run(kUpdateRadius, rad, &ctx));
        ExpectVector(Vectors(Stream(3))[0], c.atHalf, 2e-6f, 0);
        ExpectVector(Vectors(Stream(3))[1], c.atStart, 2e-6f, 1);
        EXPECT_NEAR(Floats(Stream(5))[0], c.radiusAtHalf, 2e-6f);
    }
}

// A particle placed relative to the camera, with the colour expected after the fade.
struct FadeCase
{
    // The fade uses this projection, not the straight distance: a particle at 5.5 and 3 to the
    // side gets the same colour as one at 5.5 on the axis.
    float distance; // along the camera's forward axis
    float side;     // off it, along y
    // Subtracted from the distance before the bands are looked up, so 6.5 with radius 1 fades like
    // 5.5 with radius 0.
    float radius;
    Vector4 out;
};

TEST_F(UpdateModules, FadeOverDistanceBandsFromTheOrigin)
{
    // The forward axis has length 1 (0.36 + 0.64), so distances along it are true distances. The
    // camera is off the origin, so a module that forgot to subtract its position would fail.
    const Vector4 forward = {0.6f, 0.0f, 0.8f, 0.0f}, camera = {1, 2, 3, 1};
    render->camera.rows[2] = forward;
    render->camera.rows[3] = camera;
    render->nearClip = 0.5f;
    auto make = [&](bool speedScaling)
    {
        Params p(104);
        p.U32(0, kRenderHandle).U32(4, Stream(0)).U32(8, Stream(1)).U32(12, Stream(2)).U32(16, Stream(3));
        // The colour factors of the near side, the origin and the far side. They are blended
        // linearly between the bands' ends and multiply the particle's colour, alpha included.
        p.Vec(32, {0.5f, 0.5f, 0.5f, 0}).Vec(48, {1, 1, 1, 1}).Vec(64, {0.25f, 0.5f, 0.75f, 0.2f});
        // The minimum distance, the start and the end of the fade, the flag for speed scaling,
        // then the start at full speed and the full speed itself. The last float ends at byte 104,
        // the shortest length the create accepts.
        p.F32(80, 1.5f)
            .F32(84, 2.0f)
            .F32(88, 6.0f)
            .U8(92, speedScaling ? 1 : 0)
            .F32(96, 4.0f)
            .F32(100, 20.0f);
        return Create(kFadeOverDistance, p);
    };
    uint8_t* plain = make(false);
    uint8_t* scaled = make(true);
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(scaled, nullptr);
    const Vector4 k = {0.8f, 0.4f, 0.2f, 1.0f};
    // The input streams are written anew on each call, so runs do not depend on each other; only
    // the render values set between the calls carry over.
    auto run = [&](uint8_t* m, const std::vector<FadeCase>& cases, const char* what)
    {
        for (uint32_t i = 0; i < cases.size(); ++i)
        {
            const FadeCase& c = cases[i];
            Vectors(Stream(0))[i] = {camera.x + forward.x * c.distance, camera.y + c.side,
                                     camera.z + forward.z * c.distance, 1.0f};
            Floats(Stream(1))[i] = c.radius;
            Vectors(Stream(2))[i] = k;
        }
        QuonModuleContext ctx = Stretch(0, uint32_t(cases.size()));
        EXPECT_TRUE(Run(kFadeOverDistance, m, &ctx));
        for (uint32_t i = 0; i < cases.size(); ++i)
        {
            SCOPED_TRACE(what);
            ExpectVector(Vectors(Stream(3))[i], cases[i].out, 2e-6f, int(i));
        }
    };
    // Origin at max(near 0.5, minimum 1.5) + start 2 = 3.5; the far band is 4 deep.
    run(plain,
        {{3.5f, 0, 0, {0.8f, 0.4f, 0.2f, 1}},
         {0.2f, 0, 0, {0.4f, 0.2f, 0.1f, 0}},
         {2.5f, 0, 0, {0.6f, 0.3f, 0.15f, 0.5f}},
         {5.5f, 0, 0, {0.5f, 0.3f, 0.175f, 0.6f}},
         {20.0f, 0, 1.0f, {0.2f, 0.2f, 0.15f, 0.2f}},
         {6.5f, 0, 1.0f, {0.5f, 0.3f, 0.175f, 0.6f}},
         {5.5f, 3.0f, 0, {0.5f, 0.3f, 0.175f, 0.6f}}},
        "plain");
    // Photo mode: the minimum distance is ignored, the origin is at 2.5.
    render->photoMode = 1;
    // The near clip alone now bounds the near side: the band runs from 0.5 to 0.5 + 2 = 2.5, and
    // 1.5 is half way, where the factor is (0.5 + 1) / 2 = 0.75.
    run(plain, {{2.5f, 0, 0, {0.8f, 0.4f, 0.2f, 1}}, {1.5f, 0, 0, {0.6f, 0.3f, 0.15f, 0.5f}}}, "photo");
    // Put back before the speed cases, whose origins count from the minimum distance of 1.5.
    render->photoMode = 0;
    // Above full speed the start is the full-speed start 4; at half speed it is 3.
    render->cameraSpeed = 40.0f;
    // The speed share stops at 1: 40 / 20 = 2 still gives the start 4. The origin is 1.5 + 4 =
    // 5.5, and 3.5 lies half way in the near band from 1.5.
    run(scaled, {{5.5f, 0, 0, {0.8f, 0.4f, 0.2f, 1}}, {3.5f, 0, 0, {0.6f, 0.3f, 0.15f, 0.5f}}}, "full speed");
    render->cameraSpeed = 10.0f;
    // The start is 2 + (4 - 2) × 10 / 20 = 3, so the origin is 4.5 and the middle of the near band
    // 3.
    run(scaled, {{4.5f, 0, 0, {0.8f, 0.4f, 0.2f, 1}}, {3.0f, 0, 0, {0.6f, 0.3f, 0.15f, 0.5f}}}, "half speed");
    // Saturation about the Rec. 601 luma of k (0.4968).
    render->cameraSpeed = 0.0f;
    // The speed back at 0 does not matter to the plain module, which was created with the flag
    // off. Particles at the origin have factor 1, so only saturation changes them.
    render->saturation = 0.0f;
    run(plain, {{3.5f, 0, 0, {0.4968f, 0.4968f, 0.4968f, 1}}}, "gray");
    render->saturation = 0.5f;
    // Half way between gray and the colour: red (0.8 + 0.4968) / 2 = 0.6484. Alpha stays as it is.
    run(plain, {{3.5f, 0, 0, {0.6484f, 0.4484f, 0.3484f, 1}}}, "half saturated");
}

// Both forms multiply red, green and blue by a light and pass alpha through. The tunnel form
// blends the light per particle from ambient to baked by the weight in the baked vector's w.
TEST_F(UpdateModules, LightingTakesTheAmbientOrTheBakedLight)
{
    uint8_t* plain = Create(kLighting, Params(12).U32(0, kRenderHandle).U32(4, Stream(1)).U32(8, Stream(2)));
    // The baked light comes ahead of the colour in this layout, so the input and output streams
    // sit four bytes later than in the plain form.
    uint8_t* tunnels =
        Create(kLightingWithTunnels,
               Params(16).U32(0, kRenderHandle).U32(4, Stream(0)).U32(8, Stream(1)).U32(12, Stream(3)));
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(tunnels, nullptr);
    // The 9 in w must not reach the result; the expected alpha is the input's 0.7.
    render->ambient = {0.5f, 0.25f, 2.0f, 9.0f};
    const Vector4 in = {0.8f, 0.4f, 0.2f, 0.7f};
    const struct
    {
        // In the last row, at weight 0.5, the light is (0.5 + 1.5) / 2 = 1, (0.25 + 0.25) / 2 =
        // 0.25 and (2 + 0) / 2 = 1, which makes 0.8, 0.1 and 0.2 of the input.
        Vector4 baked;
        Vector4 tunnel;
    } cases[] = {
        {{4, 4, 4, 0}, {0.4f, 0.1f, 0.4f, 0.7f}},           // weight 0: the ambient light
        {{1, 2, 0.5f, 1}, {0.8f, 0.8f, 0.1f, 0.7f}},        // weight 1: the baked light
        {{1.5f, 0.25f, 0, 0.5f}, {0.8f, 0.1f, 0.2f, 0.7f}}, // half way
    };
    for (uint32_t i = 0; i < 3; ++i)
    {
        Vectors(Stream(0))[i] = cases[i].baked;
        Vectors(Stream(1))[i] = in;
    }
    QuonModuleContext ctx = Stretch(0, 3);
    EXPECT_TRUE(Run(kLighting, plain, &ctx));
    EXPECT_TRUE(Run(kLightingWithTunnels, tunnels, &ctx));
    for (uint32_t i = 0; i < 3; ++i)
    {
        ExpectVector(Vectors(Stream(2))[i], {0.4f, 0.1f, 0.4f, 0.7f}, 1e-6f, int(i));
        ExpectVector(Vectors(Stream(3))[i], cases[i].tunnel, 1e-6f, int(i));
    }
    // In and out may be one stream.
    uint8_t* inPlace =
        Create(kLighting, Params(12).U32(0, kRenderHandle).U32(4, Stream(1)).U32(8, Stream(1)));
    // The second light run must come after the tunnel run, which reads the same input stream; from
    // here on that stream holds lit colours.
    EXPECT_TRUE(Run(kLighting, inPlace, &ctx));
    ExpectVector(Vectors(Stream(1))[2], {0.4f, 0.1f, 0.4f, 0.7f}, 1e-6f, 2);
}

// A binding block with identity curves (y = x on 0 to 1).
Params BindingParams(bool wheel, const uint8_t kinds[4], const float scales[4], const uint8_t a[4],
                     const uint8_t b[4], const uint8_t ops[4])
{
    // The block is packed without gaps: five-byte-wide groups do not occur, the kinds sit at 24,
    // the scales at 28, the four curves of ten bytes at 44, and the operand and operator bytes
    // from 44 + 40 = 84 to 96.
    Params p(96);
    p.U32(0, kRandomHandle);
    // The two forms take the simulation and bindings handles in opposite order. Mixing them up
    // would make a module read one block as the other.
    p.U32(4, wheel ? kSimHandle : kBindingsHandle).U32(8, wheel ? kBindingsHandle : kSimHandle);
    p.U32(12, EffectValues::kTransform).U32(16, EffectValues::kVelocity);
    p.U32(20, wheel ? EffectValues::kContact : EffectValues::kInput);
    static const uint8_t kIdentity[10] = {0, 51, 102, 153, 255, 0, 51, 102, 153, 255};
    for (uint32_t i = 0; i < 4; ++i)
    {
        p.U8(24 + i, kinds[i]).F32(28 + 4 * i, scales[i]);
        std::memcpy(&p.bytes[44 + 10 * i], kIdentity, 10);
        p.U8(84 + i, a[i]).U8(88 + i, b[i]).U8(92 + i, ops[i]);
    }
    return p;
}

// The module fills slots 1 to 4 from four sources passed through curves, then 5 to 8 from four
// operators on earlier slots. Slot 0 belongs to others: it can be read as an operand but is not
// written.
TEST_F(UpdateModules, BindingsThroughCurvesAndOperators)
{
    EffectValues effect(&arena, set);
    ASSERT_NE(effect.instance, nullptr);
    effect.At<KoMathVPU::Matrix44>(EffectValues::kTransform)->rows[3] = {4, 6, 3, 1};
    *effect.At<Vector4>(EffectValues::kVelocity) = {0.3f, 0.0f, 0.4f, 5.0f};
    // The transform's position is (3, 4, 0) away from here, a distance of 5, which the scale 0.1
    // turns into 0.5.
    sim->camera.rows[3] = {1, 2, 3, 0};
    // Half of the 86400 seconds of a day gives 0.5. The scale of 7 for this kind has no effect.
    sim->timeOfDay = 43200.0f;
    sim->delta = 0.2f;
    // Kind 1 (sawtooth at s = 2), kind 2 (time of day), kind 3 (speed), kind 4 (distance 5).
    const uint8_t kinds[4] = {1, 2, 3, 4};
    const float scales[4] = {2.0f, 7.0f, 1.0f, 0.1f};
    // Screen of 1 and 2; b − a (clamped); a sum past 1; slot 0 (never written) times slot 4.
    const uint8_t a[4] = {2, 5, 5, 0}, b[4] = {2, 2, 3, 4}, ops[4] = {5, 6, 4, 0};
    // The operators run in order and see results of the same frame. Slot 5 is 1 - 0.5 × 0.5 =
    // 0.75; slot 6 is 0.5 - 0.75, held at 0; slot 7 is 0.75 + 0.5, held at 1; slot 8 is 0.3 × 0.5
    // = 0.15.
    uint8_t* m = Create(kUpdateBindings, BindingParams(false, kinds, scales, a, b, ops));
    ASSERT_NE(m, nullptr);
    bindings->values[0] = 0.3f;
    // The stretch is empty because this module works on the effect's values, not on particles.
    QuonModuleContext ctx = Stretch(0, 0);
    ctx.instance = effect.instance;
    ctx.valueArea = effect.values;
    // The running time is used before the frame is added, so the first frame gives 0. On the
    // fourth it is 0.6, and 0.6 × 2 = 1.2 wraps to 0.2.
    const float sawtooth[4] = {0.0f, 0.4f, 0.8f, 0.2f};
    for (uint32_t frame = 0; frame < 4; ++frame)
    {
        EXPECT_TRUE(Run(kUpdateBindings, m, &ctx));
        const float* B = bindings->values;
        EXPECT_NEAR(B[1], sawtooth[frame], 1e-5f) << frame;
        EXPECT_NEAR(B[2], 0.5f, 1e-6f);
        EXPECT_NEAR(B[3], 0.5f, 1e-6f);
        EXPECT_NEAR(B[4], 0.5f, 1e-6f);
        EXPECT_NEAR(B[5], 0.75f, 1e-6f);
        EXPECT_NEAR(B[6], 0.0f, 1e-6f);
        EXPECT_NEAR(B[7], 1.0f, 1e-6f);
        EXPECT_NEAR(B[8], 0.15f, 1e-6f);
        EXPECT_FLOAT_EQ(B[0], 0.3f);
    }
    // The block is marked written.
    EXPECT_NE(QuonRuntime::ReadU32(set + 4) & (1u << 6), 0u);

    // Operand slots past the nine floats fail the create.
    const uint8_t far[4] = {0, 9, 0, 0};
    // Slots run from 0 to 8, so 9 is the first one out of range. It is tried as operand a here and
    // as operand b in the wheel form below.
    EXPECT_EQ(Create(kUpdateBindings, BindingParams(false, kinds, scales, far, b, ops)), nullptr);
    EXPECT_EQ(Create(kUpdateWheelBindings, BindingParams(true, kinds, scales, a, far, ops)), nullptr);
    EXPECT_EQ(Create(kUpdateBindings, Params(95)), nullptr);
}

TEST_F(UpdateModules, WavesOfTheRunningTime)
{
    EffectValues effect(&arena, set);
    // Operator 1 on the same slot twice gives that slot's value back, so the operators add nothing
    // to this test.
    const uint8_t kinds[4] = {7, 8, 7, 8}, a[4] = {1, 1, 1, 1}, b[4] = {1, 1, 1, 1}, ops[4] = {1, 1, 1, 1};
    const float scales[4] = {2.0f, 2.0f, 1.0f, 1.0f};
    uint8_t* m = Create(kUpdateBindings, BindingParams(false, kinds, scales, a, b, ops));
    ASSERT_NE(m, nullptr);
    QuonModuleContext ctx = Stretch(0, 0);
    ctx.instance = effect.instance;
    ctx.valueArea = effect.values;
    sim->delta = 0.125f;
    // t = 0, then t = 0.125: sin and cos of 2π·t·s, halved and raised by a half.
    const float expected[2][4] = {{0.5f, 1.0f, 0.5f, 1.0f}, {1.0f, 0.5f, 0.8535534f, 0.8535534f}};
    for (const auto& row : expected)
    {
        EXPECT_TRUE(Run(kUpdateBindings, m, &ctx));
        for (uint32_t i = 0; i < 4; ++i)
            EXPECT_NEAR(bindings->values[1 + i], row[i], 1e-5f) << i;
    }
}

// Kind 9 draws one number per curve when the module is created and keeps it, so two modules made
// from the same parameters differ while each repeats itself frame after frame.
TEST_F(UpdateModules, RandomConstantsAreDrawnAtCreate)
{
    EffectValues effect(&arena, set);
    const uint8_t kinds[4] = {9, 0, 9, 19}, a[4] = {1, 1, 1, 1}, b[4] = {3, 3, 3, 3}, ops[4] = {0, 1, 2, 7};
    const float scales[4] = {5.0f, 0.0f, 5.0f, 5.0f};
    // A copy, taken before the creates, replays the same sequence without disturbing the shared
    // generator.
    QuonRandom expected = *random;
    uint8_t* first = Create(kUpdateBindings, BindingParams(false, kinds, scales, a, b, ops));
    uint8_t* second = Create(kUpdateBindings, BindingParams(false, kinds, scales, a, b, ops));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    float draws[4];
    // The draws go in curve order, module by module: 0 and 1 to curves one and three of the first,
    // 2 and 3 to those of the second.
    for (float& d : draws)
    {
        expected.Draw();
        d = expected.output[0];
    }
    QuonModuleContext ctx = Stretch(0, 0);
    ctx.instance = effect.instance;
    ctx.valueArea = effect.values;
    for (uint32_t frame = 0; frame < 2; ++frame)
    {
        EXPECT_TRUE(Run(kUpdateBindings, first, &ctx));
        EXPECT_NEAR(bindings->values[1], draws[0], 1e-6f);
        EXPECT_NEAR(bindings->values[3], draws[1], 1e-6f);
        EXPECT_FLOAT_EQ(bindings->values[4], 0.0f); // kind 19 means nothing
        EXPECT_NEAR(bindings->values[5], draws[0] * draws[1], 1e-6f);
        EXPECT_FLOAT_EQ(bindings->values[8], 1.0f); // operator 7
        EXPECT_TRUE(Run(kUpdateBindings, second, &ctx));
        EXPECT_NEAR(bindings->values[1], draws[2], 1e-6f);
        EXPECT_NEAR(bindings->values[3], draws[3], 1e-6f);
    }
    // The generator stands where four draws leave it, so neither the other kinds nor the executes
    // have drawn from it.
    EXPECT_EQ(random->z[0][0], expected.z[0][0]);
}

TEST_F(UpdateModules, WheelBindingsReadTheContactAndTheFlags)
{
    EffectValues effect(&arena, set);
    QuonWheelContact* contact = effect.At<QuonWheelContact>(EffectValues::kContact);
    contact->surface = {0.25f, 0.5f, 0.75f, 0.125f};
    contact->velocity = {0, 0, 0, 3.0f};
    sim->lightSwitch = 0.625f;
    sim->cutscene = 1;
    sim->participants = 5;
    // Kind 14 reads the surface's x; 18 divides the contact's speed by the scale, 3 / 4 = 0.75; 11
    // is the cutscene flag; 6 maps the participants as (5 - 1) / 7.
    const uint8_t kinds[4] = {14, 18, 11, 6}, a[4] = {1, 2, 3, 4}, b[4] = {1, 2, 3, 4}, ops[4] = {1, 1, 1, 1};
    const float scales[4] = {1.0f, 4.0f, 1.0f, 1.0f};
    uint8_t* m = Create(kUpdateWheelBindings, BindingParams(true, kinds, scales, a, b, ops));
    ASSERT_NE(m, nullptr);
    QuonModuleContext ctx = Stretch(0, 0);
    ctx.instance = effect.instance;
    ctx.valueArea = effect.values;
    EXPECT_TRUE(Run(kUpdateWheelBindings, m, &ctx));
    const float expected[8] = {0.25f, 0.75f, 1.0f, 4.0f / 7.0f, 0.25f, 0.75f, 1.0f, 4.0f / 7.0f};
    for (uint32_t i = 0; i < 8; ++i)
        EXPECT_NEAR(bindings->values[1 + i], expected[i], 1e-6f) << i;
    // Without a contact the contact kinds give 0.
    Params lost = BindingParams(true, kinds, scales, a, b, ops);
    // Replaces the contact's handle with one that resolves to nothing; the rest of the block stays
    // valid, so the create still succeeds.
    lost.U32(20, 4096 | (3u << 17));
    const uint8_t contactKinds[4] = {14, 15, 16, 17};
    for (uint32_t i = 0; i < 4; ++i)
        lost.U8(24 + i, contactKinds[i]);
    // The surface holds no zeros, so a 0 below cannot have come from reading the contact.
    contact->surface = {0.25f, 0.5f, 0.75f, 0.125f};
    bindings->Init();
    uint8_t* none = Create(kUpdateWheelBindings, lost);
    EXPECT_TRUE(Run(kUpdateWheelBindings, none, &ctx));
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ(bindings->values[1 + i], 0.0f) << i;
    // Kind 10 of the wheel form is the light switch, of the plain form the effect's float.
    *effect.At<float>(EffectValues::kInput) = 0.375f;
    const uint8_t ten[4] = {10, 10, 10, 10};
    uint8_t* wheel = Create(kUpdateWheelBindings, BindingParams(true, ten, scales, a, b, ops));
    uint8_t* plain = Create(kUpdateBindings, BindingParams(false, ten, scales, a, b, ops));
    EXPECT_TRUE(Run(kUpdateWheelBindings, wheel, &ctx));
    EXPECT_NEAR(bindings->values[1], 0.625f, 1e-6f);
    EXPECT_TRUE(Run(kUpdateBindings, plain, &ctx));
    EXPECT_NEAR(bindings->values[1], 0.375f, 1e-6f);

    // The simulation values by kind in both forms: light switch, flag A, the last float, flag B.
    sim->last = 0.875f;
    sim->cutscene = 0;
    sim->environmentByte = 1;
    // The wheel form's numbers for these simulation values are one lower than the plain form's.
    // Its kinds 15 to 17 read the surface's y, z and w; in the plain form those kinds give 0.
    const struct
    {
        bool wheel;
        uint8_t kinds[4];
        float values[4];
    } forms[] = {{false, {11, 12, 13, 14}, {0.625f, 0.0f, 0.875f, 1.0f}},
                 {true, {10, 11, 12, 13}, {0.625f, 0.0f, 0.875f, 1.0f}},
                 {false, {15, 16, 17, 18}, {0, 0, 0, 0}},
                 {true, {15, 16, 17, 19}, {0.5f, 0.75f, 0.125f, 0}}};
    for (const auto& f : forms)
    {
        uint8_t* m = Create(f.wheel ? kUpdateWheelBindings : kUpdateBindings,
                            BindingParams(f.wheel, f.kinds, scales, a, b, ops));
        ASSERT_NE(m, nullptr);
        EXPECT_TRUE(Run(f.wheel ? kUpdateWheelBindings : kUpdateBindings, m, &ctx));
        for (uint32_t i = 0; i < 4; ++i)
            EXPECT_NEAR(bindings->values[1 + i], f.values[i], 1e-6f)
                << int(f.kinds[i]) << (f.wheel ? " wheel" : "");
    }
}

// Each live particle carries a full light record. Its colour is scaled by an intensity curve over
// life and by one binding slot, then handed to the light block shared by the frame.
TEST_F(UpdateModules, SubmitLightHandsOnLiveParticles)
{
    Params p(28);
    p.U32(0, kLightsHandle).U32(4, kRenderHandle).U32(8, kBindingsHandle);
    p.U32(12, Stream(0)).U32(16, Stream(1)).U32(20, Stream(2)).U32(24, Stream(4));
    uint8_t* m = Create(kUpdateAndSubmitLight, p);
    ASSERT_NE(m, nullptr);
    QuonLight light{};
    light.colour[0] = light.colour[1] = light.colour[2] = 4.0f;
    light.attenuation = 1.0f;
    // Five keys from 0 to 1 with the value 1 make a flat curve, so particles of different age come
    // out equally bright.
    for (uint32_t k = 0; k < 5; ++k)
    {
        light.intensity.values[k] = 1.0f;
        light.intensity.keys[k] = 0.25f * float(k);
    }
    light.binding = 2;
    bindings->values[2] = 0.25f;
    auto* records = reinterpret_cast<QuonLight*>(block + Stream(4));
    const Vector4 positions[3] = {{0, 0, 5, 1}, {9, 9, 9, 1}, {-20, 0, 0, 1}};
    const float ages[3] = {0.5f, 1.0f, 0.1f};
    for (uint32_t i = 0; i < 3; ++i)
    {
        records[i] = light;
        Vectors(Stream(0))[i] = positions[i];
        Floats(Stream(1))[i] = ages[i];
        Floats(Stream(2))[i] = 1.0f;
    }
    QuonModuleContext ctx = Stretch(0, 3);
    EXPECT_TRUE(Run(kUpdateAndSubmitLight, m, &ctx));
    // The dead one (life fraction 1) submits nothing; each light is 1 x the binding 0.25.
    ASSERT_EQ(lights->count, 2u);
    // Each channel is 4 × 1 × 0.25 = 1, and w carries the scale 0.25. Live lights are packed: the
    // third particle lands in entry 1, right after the first.
    ExpectVector(lights->lights[0].position, {0, 0, 5, 2}, 1e-6f, 0);
    ExpectVector(lights->lights[0].colour, {1, 1, 1, 0.25f}, 1e-6f, 0);
    ExpectVector(lights->lights[1].position, {-20, 0, 0, 2}, 1e-6f, 1);
    // A full block keeps its entries against a new light less important to the viewer (the
    // camera's position): the least, entry 15 at 45 m, beats one of reach 2 at about 100 m.
    render->camera.rows[3] = {100, 0, 0, 1};
    // Entry i stands 3 × i from the camera with the same reach and colour, so importance falls
    // with the index and entry 15 is the one a new light would have to beat.
    lights->count = 16;
    for (uint32_t i = 0; i < 16; ++i)
        lights->lights[i] = {{100.0f + 3.0f * float(i), 0, 0, 1}, {1, 1, 1, 1}};
    Floats(Stream(1))[0] = 0.5f;
    ctx = Stretch(0, 1);
    EXPECT_TRUE(Run(kUpdateAndSubmitLight, m, &ctx));
    EXPECT_EQ(lights->lights[15].position.x, 145.0f);
    // Without a light block to submit to: nothing submitted, still true.
    p.U32(0, kSetValueBytes | (4u << 17));
    uint8_t* nowhere = Create(kUpdateAndSubmitLight, p);
    lights->Reset();
    EXPECT_TRUE(Run(kUpdateAndSubmitLight, nowhere, &ctx));
    EXPECT_EQ(lights->count, 0u);
}

TEST_F(UpdateModules, TheRunnerTrimsWhatAgeReportsBeforeMotionRuns)
{
    // A block emitter of eight per block whose iterating group ages and then moves particles.
    QuonDataBuilder b;
    b.parameters = {{"IsEmitting", kQuonBool, 0}};
    b.dataSize = 16;
    QuonDataBuilder::Emitter e;
    e.flags = QuonImage::kFlagChunked;
    e.unit = 8;
    e.word = 64;
    e.update.groups = {{2, 1}};
    // Age has to come before motion: its report narrows the stretch that the following module gets
    // in the same frame.
    e.update.modules = {{kUpdateAge, {0, 0, 0}}, {37, {0, 0, 0}}};
    b.emitters = {e};
    EffectData data{b.BuildEffect()};
    data.SetEntry(0, false, 0, Params(12).U32(0, kSimHandle).U32(4, Stream(0)).U32(8, Stream(1)));
    Params motion(32);
    motion.U32(0, kSimHandle).U32(4, kRandomHandle).U32(8, Stream(2)).U32(12, Stream(3));
    data.SetEntry(0, false, 1, motion);
    uint8_t* instance = QuonRuntime::CreateInstance(
        &arena, data.Data(), QuonRuntime::BuildEffectParameters(&arena, data.Data()), set);
    ASSERT_NE(instance, nullptr);
    uint8_t* emitter = instance + QuonRuntime::ReadU16(instance + QuonImage::kEmitterTable);
    QuonModuleContext spawn;
    spawn.pool = &pool;
    // Eight particles fill exactly one block of the emitter's unit, so slots and particles have
    // the same numbers below.
    const QuonEmitRange r = QuonRuntime::QuonSpawnParticles(&spawn, emitter, 8);
    ASSERT_EQ(r.count, 8u);
    // Dead after this frame at the front, in the middle and at the back.
    const float ages[8] = {0.95f, 0.1f, 0.95f, 0.2f, 0.3f, 0.95f, 0.4f, 0.95f};
    for (uint32_t i = 0; i < 8; ++i)
    {
        reinterpret_cast<float*>(r.block + Stream(0))[i] = ages[i];
        reinterpret_cast<float*>(r.block + Stream(1))[i] = 1.0f;
        reinterpret_cast<Vector4*>(r.block + Stream(2))[i] = {float(i), 0, 0, 1};
        reinterpret_cast<Vector4*>(r.block + Stream(3))[i] = {0, 10, 0, 0};
    }
    sim->delta = 0.1f;
    EXPECT_EQ(QuonRuntime::SimulateInstance(instance, set, &pool), 3);
    const auto* head = reinterpret_cast<const QuonChunkHead*>(r.block);
    EXPECT_EQ(head->firstSlot, 1u);
    EXPECT_EQ(head->count, 6u);
    // The emitter's total follows the trimmed count, so it too includes the dead particles between
    // the live ends.
    EXPECT_EQ(QuonRuntime::ReadU32(emitter + QuonImage::kChunkCount), 6u);
    // Only the kept stretch moved; the dead one in the middle moved with it.
    for (uint32_t i = 0; i < 8; ++i)
    {
        const float y = reinterpret_cast<const Vector4*>(r.block + Stream(2))[i].y;
        EXPECT_FLOAT_EQ(y, i == 0 || i == 7 ? 0.0f : 1.0f) << i;
    }
    // All dead a frame later: the block goes back to the pool.
    sim->delta = 1.0f;
    // Adding a full second to an inverse lifetime of 1 kills what is left; the emitter then has
    // neither a count nor a first block.
    QuonRuntime::SimulateInstance(instance, set, &pool);
    EXPECT_EQ(QuonRuntime::ReadU32(emitter + QuonImage::kChunkCount), 0u);
    EXPECT_EQ(QuonRuntime::ReadU32(emitter + QuonImage::kChunkHead), 0u);
}

// A missing value is no failure: the create accepts handles that resolve to nothing, and the
// execute returns true without reporting a live range, so the runner has nothing to trim by.
TEST_F(UpdateModules, ModulesWithoutTheirValuesStillReportTrue)
{
    // Every handle names nothing; the table indexes and operands are in range.
    for (uint32_t module :
         {21u, 22u, 23u, 24u, 25u, 26u, 27u, 28u, 29u, 30u, 31u, 32u, 33u, 34u, 35u, 36u, 37u, 38u, 39u, 41u})
    {
        Params p(160);
        std::fill(p.bytes.begin(), p.bytes.end(), uint8_t(0xFF));
        // Operand bytes of 0xFF would be past slot 8 and make the binding creates return null
        // before an execute could be tried.
        for (uint32_t at = 84; at < 92; ++at)
            p.U8(at, 0);
        p.U8(24, 0).U8(25, 0).U8(26, 0).U8(27, 0);
        // These two modules get a valid bindings handle and small indexes at offsets of their own;
        // the other modules read 0xFF there or do not look.
        if (module == 22)
            p.U8(48, 0).U8(49, 0).U8(50, 0).U32(52, kBindingsHandle);
        if (module == 24)
            p.U32(12, kBindingsHandle).U8(138, 0);
        uint8_t* m = Create(module, p);
        ASSERT_NE(m, nullptr) << module;
        QuonModuleContext ctx = Stretch(0, 3);
        EXPECT_TRUE(Run(module, m, &ctx)) << module;
        EXPECT_EQ(ctx.firstLive, QuonModuleContext::kNoLiveIndex) << module;
    }
}

TEST_F(UpdateModules, ShortBlocksAndStreamsOutsideTheBlockDoNothing)
{
    // One byte below the length used elsewhere in these tests; the same holds for the two below.
    EXPECT_EQ(Create(kUpdateAge, Params(11)), nullptr);
    EXPECT_EQ(Create(kUpdateColour, Params(79)), nullptr);
    EXPECT_EQ(Create(kFadeOverDistance, Params(103)), nullptr);
    // A stream whose stretch runs past the block, one over its head, a value past the set.
    // A value whose handle names a place off its alignment is not read either.
    const uint32_t bad[4][3] = {{kSimHandle, 0x7F0, Stream(1)},
                                {kSimHandle, 0x8, Stream(1)},
                                {kSetValueBytes | (2u << 17), Stream(0), Stream(1)},
                                {(kSimHandle + 4) | (2u << 17), Stream(0), Stream(1)}};
    sim->delta = 1.0f;
    for (const auto& words : bad)
    {
        uint8_t* m = Create(kUpdateAge, Params(12).U32(0, words[0]).U32(4, words[1]).U32(8, words[2]));
        ASSERT_NE(m, nullptr);
        // Had the module run, it would have reported something, since even a stretch with no one
        // alive gives first = count. An untouched kNoLiveIndex therefore shows that it stopped
        // before the loop.
        Floats(Stream(0))[2] = 0.5f;
        QuonModuleContext ctx = Stretch(2, 4);
        EXPECT_TRUE(Run(kUpdateAge, m, &ctx));
        EXPECT_EQ(ctx.firstLive, QuonModuleContext::kNoLiveIndex);
        // The stream at 0x8 overlaps the block's head, so an age written through it could corrupt
        // the fields the runner relies on.
        EXPECT_EQ(reinterpret_cast<QuonChunkHead*>(block)->firstSlot, 0u);
    }
    // An arena without room.
    LinearArena full;
    uint8_t room[8];
    full.Init(room, 8);
    const Params p = Params(12).U32(0, kSimHandle);
    // Goes through the table directly in order to pass this small arena. The block is long enough,
    // so the null comes from the lack of room alone.
    EXPECT_EQ(QuonModuleTable[kUpdateAge].create(&full, p.bytes.data(), 12,
                                                 QuonCreationContext{nullptr, nullptr, set}),
              nullptr);
}
} // namespace
} // namespace quon_module_tests
