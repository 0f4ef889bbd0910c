#include "effects/postfx/motion_blur_state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

namespace motion_blur_state_tests
{
// A camera yawed by `degrees` about y at `position`, and a perspective projection.
Matrix44 Camera(float degrees, const Vector4& position)
{
    const float a = degrees * 3.14159265f / 180.0f;
    Matrix44 m{};
    m.rows[0] = Vector4{std::cos(a), 0.0f, -std::sin(a), 0.0f};
    m.rows[1] = Vector4{0.0f, 1.0f, 0.0f, 0.0f};
    m.rows[2] = Vector4{std::sin(a), 0.0f, std::cos(a), 0.0f};
    m.rows[3] = Vector4{position.x, position.y, position.z, 1.0f};
    return m;
}

Matrix44 Projection()
{
    Matrix44 p{};
    p.rows[0] = Vector4{0.5625f, 0.0f, 0.0f, 0.0f};
    p.rows[1] = Vector4{0.0f, 1.0f, 0.0f, 0.0f};
    p.rows[2] = Vector4{0.0f, 0.0f, 1.0001f, 1.0f};
    p.rows[3] = Vector4{0.0f, 0.0f, -0.10001f, 0.0f};
    return p;
}

void ExpectRowsZero(const MotionBlurState& s, const std::string& at)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR((&s.rows[r].x)[c], 0.0f, 1e-6f) << at << " row " << r << " lane " << c;
}

bool RowsMove(const MotionBlurState& s)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (std::fabs((&s.rows[r].x)[c]) > 1e-5f)
                return true;
    return false;
}

TEST(MotionBlurState, InitialiseGivesIdentityViewsAZeroRowHistoryZeroRowsAndModeOne)
{
    MotionBlurState s;
    s.mode = 7;
    s.rows[1] = {1, 2, 3, 4};
    s.cameraHistory[4].rows[3] = {5, 5, 5, 5};
    s.Initialise();
    EXPECT_EQ(s.mode, 1u);
    for (int i = 0; i < 4; ++i)
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                EXPECT_EQ((&s.viewProjection[i].rows[r].x)[c], r == c ? 1.0f : 0.0f) << i << r << c;
    for (int i = 0; i < 5; ++i)
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                EXPECT_EQ((&s.cameraHistory[i].rows[r].x)[c], r == c && r < 3 ? 1.0f : 0.0f) << i << r << c;
    ExpectRowsZero(s, "initial");
}

TEST(MotionBlurState, CutsRestAndPauses)
{
    const Vector4 start{10.0f, 2.0f, -40.0f, 1.0f};
    const Vector4 origin{0.0f, 0.0f, 0.0f, 1.0f};
    // The turns are made at the origin: the distance is taken between the view translations,
    // which a turn about a point far from the origin would move as well.
    const struct
    {
        const char* name;
        Vector4 from;
        float degrees;
        Vector4 position;
        float frameTime;
        bool moves;
        float speedMph;
    } cases[] = {
        {"at rest", start, 5.0f, start, 1.0f / 30.0f, false, 0.0f},
        {"a small step", start, 5.0f, {10.5f, 2.0f, -40.0f, 1.0f}, 1.0f / 30.0f, true, 0.5f * 30.0f / 0.44704f},
        {"a turn beyond 45 degrees", origin, 55.1f, origin, 1.0f / 30.0f, false, 0.0f},
        {"a jump beyond 32 units", start, 5.0f, {10.0f, 2.0f, -7.9f, 1.0f}, 1.0f / 30.0f, false, 0.0f},
        {"a turn of 44 degrees", origin, 49.0f, origin, 1.0f / 30.0f, true, 0.0f},
    };
    for (const auto& k : cases)
    {
        MotionBlurState s;
        s.Initialise();
        s.Update(Camera(5.0f, k.from), Projection(), 1.0f / 30.0f, 1, true);
        ExpectRowsZero(s, std::string(k.name) + " after the reset");
        EXPECT_EQ(s.cameraSpeed, 0.0f);
        s.Update(Camera(k.degrees, k.position), Projection(), k.frameTime, 0, false);
        EXPECT_EQ(s.mode, 0u) << k.name;
        EXPECT_EQ(RowsMove(s), k.moves) << k.name;
        EXPECT_NEAR(s.cameraSpeed, k.speedMph, 1e-2f) << k.name;
        if (!k.moves)
            ExpectRowsZero(s, k.name);
    }
}

TEST(MotionBlurState, APauseRebuildsTheHistoryAndKeepsTheLastMotion)
{
    MotionBlurState s;
    s.Initialise();
    const Vector4 a{0.0f, 1.0f, 0.0f, 1.0f}, b{0.8f, 1.0f, 0.3f, 1.0f};
    s.Update(Camera(0.0f, a), Projection(), 1.0f / 60.0f, 1, true);
    s.Update(Camera(2.0f, b), Projection(), 1.0f / 60.0f, 1, false);
    ASSERT_TRUE(RowsMove(s));
    const MotionBlurState moving = s;
    EXPECT_FLOAT_EQ(s.frameTimes[0], 1.0f / 60.0f);
    // Paused on the same camera: the views are rebuilt from the history, which stays.
    s.Update(Camera(2.0f, b), Projection(), 0.0f, 1, false);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
        {
            EXPECT_NEAR((&s.rows[r].x)[c], (&moving.rows[r].x)[c], 1e-5f) << r << c;
            EXPECT_EQ((&s.cameraHistory[1].rows[r].x)[c], (&moving.cameraHistory[1].rows[r].x)[c]) << r << c;
        }
    for (float t : s.frameTimes)
        EXPECT_EQ(t, 0.033333335f);
    // The speed takes the stand-in frame time: the camera did not move since the last update.
    EXPECT_EQ(s.cameraSpeed, 0.0f);
    // A second paused frame still blurs the same way.
    s.Update(Camera(2.0f, b), Projection(), 0.0f, 1, false);
    EXPECT_NEAR(s.rows[0].x, moving.rows[0].x, 1e-5f);
    // Moving on shifts the history by one.
    s.Update(Camera(3.0f, a), Projection(), 1.0f / 45.0f, 1, false);
    EXPECT_EQ(s.cameraHistory[1].rows[3].x, b.x);
    EXPECT_EQ(s.cameraHistory[0].rows[3].x, a.x);
    EXPECT_FLOAT_EQ(s.frameTimes[1], 0.033333335f);
    EXPECT_FLOAT_EQ(s.frameTimes[0], 1.0f / 45.0f);
}

TEST(MotionBlurState, ASingularViewProjectionGivesMinusIdentityRows)
{
    MotionBlurState s;
    s.Initialise();
    Matrix44 flat{}; // a projection that flattens everything
    s.Update(Camera(0.0f, {0, 0, 0, 1}), flat, 1.0f / 30.0f, 1, true);
    const float expected[4][4] = {{-1, 0, 0, 0}, {0, -1, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ((&s.rows[r].x)[c], expected[r][c]) << r << c;
}

TEST(MotionBlurState, TheRowsReprojectAPointToWhereItWasLastFrame)
{
    // A sideways slide: a point seen at (u, v, d) this frame lay elsewhere in the previous one;
    // the rows give the same offset as projecting the world point through both frames.
    MotionBlurState s;
    s.Initialise();
    const Matrix44 p = Projection();
    const Matrix44 previous = Camera(0.0f, {0.0f, 0.0f, 0.0f, 1.0f});
    const Matrix44 current = Camera(0.0f, {0.05f, 0.0f, 0.0f, 1.0f});
    s.Update(previous, p, 1.0f / 30.0f, 1, true);
    s.Update(current, p, 1.0f / 30.0f, 1, false);
    // World point (0.3, 0.1, 5): its texture coordinates in both frames.
    auto project = [&](const Matrix44& camera, float& u, float& v, float& d)
    {
        const Vector4 w{0.3f, 0.1f, 5.0f, 1.0f};
        const Vector4 view{w.x - camera.rows[3].x, w.y - camera.rows[3].y, w.z - camera.rows[3].z, 1.0f};
        const float cx = view.x * p.rows[0].x, cy = view.y * p.rows[1].y;
        const float cz = view.z * p.rows[2].z + p.rows[3].z, cw = view.z;
        u = 0.5f * cx / cw + 0.5f;
        v = -0.5f * cy / cw + 0.5f;
        d = cz / cw;
    };
    float u1, v1, d1, u0, v0, d0;
    project(current, u1, v1, d1);
    project(previous, u0, v0, d0);
    const Vector4* R = s.rows;
    // q = (u, v, d, 1) x rows with Z.w and W.w the depth terms (0 here); velocity uv q.z + q.xy.
    const float qx = u1 * R[0].x + v1 * R[1].x + d1 * R[2].x + R[3].x;
    const float qy = u1 * R[0].y + v1 * R[1].y + d1 * R[2].y + R[3].y;
    const float qz = u1 * R[0].z + v1 * R[1].z + d1 * R[2].z + R[3].z;
    EXPECT_NEAR(u1 * qz + qx, u0 - u1, 2e-4f);
    EXPECT_NEAR(v1 * qz + qy, v0 - v1, 2e-4f);
    EXPECT_GT(std::fabs(u0 - u1), 1e-3f);
}
} // namespace motion_blur_state_tests
