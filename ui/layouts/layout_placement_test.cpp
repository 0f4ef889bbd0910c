/*
 * Checks the placement matrices against numbers worked out by hand, from anchors and view names
 * through composed and animated transforms to the final placement in a view. Row 3 is the most
 * telling row, since it gathers the pivot, the order of the steps and the recentring in one place.
 * The last two tests cover operations that take their value from a binding and the time value that
 * LayoutTimeValue derives from the services.
 */
#include "ui/layouts/layout_placement.h"

#include <gtest/gtest.h>

#include "ui/layouts/layout_services.h"
#include "ui/layouts/layout_test_support.h"

using namespace UILayouts;
using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

namespace
{
// Compares x, y and z only; w is left unchecked, so tests that care about it assert it themselves.
void ExpectPlacementRow(const Vector4& row, float x, float y, float z, float tolerance = 0.01f)
{
    EXPECT_NEAR(row.x, x, tolerance);
    EXPECT_NEAR(row.y, y, tolerance);
    EXPECT_NEAR(row.z, z, tolerance);
}

// Makes an operation with no path set, so ComposeTransformOps takes the constant; value stays zero
// until that call fills it.
LayoutTransformOp Op(uint32_t kind, float x, float y, float z)
{
    LayoutTransformOp op;
    op.kind = kind;
    op.constant = Vector4{x, y, z, x};
    return op;
}
} // namespace

TEST(LayoutPlacement, AnchorsAndViewNames)
{
    const struct
    {
        uint32_t code;
        float x, y;
    } anchors[] = {{0, 0, 0},     {1, 640, 0},     {2, 1280, 0},   {3, 0, 360}, {4, 640, 360},
                   {5, 1280, 360}, {6, 0, 720},    {7, 640, 720},  {8, 1280, 720}, {9, 0, 0}, {0xFFFFFFFF, 0, 0}};
    // Exact comparison works because the fractions 0, 0.5 and 1 and their products with 1280 and
    // 720 are all exact in float. Codes 9 and 0xFFFFFFFF cover the range past the grid.
    for (const auto& a : anchors)
    {
        const Vector4 p = Pivot(a.code);
        EXPECT_EQ(p.x, a.x) << a.code;
        EXPECT_EQ(p.y, a.y) << a.code;
        EXPECT_EQ(p.z, 0.0f);
        EXPECT_EQ(p.w, 0.0f);
    }
    const Vector4 canvas = Canvas();
    EXPECT_EQ(canvas.x, 1280.0f);
    EXPECT_EQ(canvas.y, 720.0f);
    EXPECT_EQ(canvas.z, 0.0f);
    EXPECT_EQ(canvas.w, 1280.0f);

    const struct
    {
        const char* name;
        uint32_t view;
    } views[] = {{"MAIN", 0},      {"MINIMAP", 1}, {"TRIGGERS", 2}, {"WORLDNONCAM", 3}, {"MAPNONCAM", 4},
                 {"WORLD", 5},     {"MAP", 6},     {"world", 5},    {"MapNonCam", 4},   {"MAPS", 0},
                 {"", 0},          {nullptr, 0}};
    // The whole name has to match: "MAPS" falls back to 0 although it begins with "MAP". Unknown,
    // empty and null names give the same 0 as "MAIN", so the result alone can't tell them apart.
    for (const auto& v : views)
        EXPECT_EQ(LayoutViewFromName(v.name), v.view) << (v.name ? v.name : "null");
}

TEST(LayoutPlacement, ComposedOperationsTurnAndScaleAboutTheAnchor)
{
    // One rotation about the screen centre.
    LayoutTransformOp turn[] = {Op(kTransformRotate, 0, 0, 0.3f)};
    // Anchor 4 is (640, 360). The canvas origin becomes (-640, -360), turns to (-505.03, -533.05)
    // and moves back by the pivot, which gives (134.97, -173.05).
    Matrix44 i = ComposeTransformOps(turn, 1, 4, nullptr);
    ExpectPlacementRow(i.rows[3], 134.97f, -173.05f, 0.0f);
    ExpectPlacementRow(i.rows[0], 0.9553f, 0.2955f, 0.0f, 0.0001f);

    // Translate then scale, anchored at the corner: the scale also scales the offset.
    LayoutTransformOp ops[] = {Op(kTransformTranslate, 10, 20, 0), Op(kTransformScale, 2, 2, 1)};
    // Anchor 0 has its pivot at the origin, so row 3 shows the effect of the operations alone.
    i = ComposeTransformOps(ops, 2, 0, nullptr);
    ExpectPlacementRow(i.rows[3], 20, 40, 0, 0.0001f);
    ExpectPlacementRow(i.rows[0], 2, 0, 0, 0.0001f);

    // The other order only moves.
    LayoutTransformOp swapped[] = {Op(kTransformScale, 2, 2, 1), Op(kTransformTranslate, 10, 20, 0)};
    i = ComposeTransformOps(swapped, 2, 0, nullptr);
    ExpectPlacementRow(i.rows[3], 10, 20, 0, 0.0001f);

    // An unknown kind changes nothing; the current value takes the constant.
    LayoutTransformOp odd[] = {Op(7, 5, 5, 5)};
    // The stale 9s must be overwritten by the constant even though kind 7 adds no matrix, because
    // the value is updated before the kind is looked at.
    odd[0].value = Vector4{9, 9, 9, 9};
    i = ComposeTransformOps(odd, 1, 2, nullptr);
    ExpectPlacementRow(i.rows[3], 0, 0, 0, 0.0001f);
    EXPECT_EQ(odd[0].value.x, 5.0f);
}

TEST(LayoutPlacement, RotationRows)
{
    // Three different angles make a swapped multiplication order show up. Row 0 is (cos b cos c,
    // cos b sin c, -sin b), which for b = 0.5 and c = 0.7 gives (0.6712, 0.5654, -0.4794).
    const Matrix44 r = Rotation(0.3f, 0.5f, 0.7f);
    ExpectPlacementRow(r.rows[0], 0.6712f, 0.5654f, -0.4794f, 0.0001f);
    ExpectPlacementRow(r.rows[1], -0.5071f, 0.8220f, 0.2593f, 0.0001f);
    ExpectPlacementRow(r.rows[2], 0.5407f, 0.0690f, 0.8384f, 0.0001f);
}

TEST(LayoutPlacement, AnimatedTransformScalesMovesThenTurnsAboutThePivot)
{
    // For the canvas origin: (-640, -360) scales to (-1280, -1080), moves to (-1270, -1060), turns
    // to (-900.03, -1387.97) and returns by the pivot to (-260.03, -1027.97). Turning before
    // moving would give a different row 3.
    const Matrix44 a = ComputeAnimatedTransform(2, 3, Vector4{10, 20, 0, 0}, Vector4{0, 0, 0.3f, 0}, 4);
    EXPECT_NEAR(a.rows[0].x, 1.9107f, 0.0001f);
    EXPECT_NEAR(a.rows[0].y, 0.5910f, 0.0001f);
    EXPECT_NEAR(a.rows[1].x, -0.8866f, 0.0001f);
    EXPECT_NEAR(a.rows[1].y, 2.8660f, 0.0001f);
    EXPECT_NEAR(a.rows[3].x, -260.03f, 0.01f);
    EXPECT_NEAR(a.rows[3].y, -1027.97f, 0.01f);
}

TEST(LayoutPlacement, Views)
{
    Matrix44 m = Multiply(Scaling(2, 3, 1), Translation(100, 200, 300));
    // Canvas to world units, the canvas centre on the origin.
    Matrix44 w = PlaceInView(m, kViewTriggers, nullptr);
    ExpectPlacementRow(w.rows[0], 0.01f, 0, 0, 1e-6f);
    ExpectPlacementRow(w.rows[1], 0, -0.015f, 0, 1e-6f);
    ExpectPlacementRow(w.rows[2], 0, 0, 1, 1e-6f);
    ExpectPlacementRow(w.rows[3], 93.6f, 205.4f, 300, 0.001f);
    EXPECT_EQ(w.rows[3].w, 1.0f);

    // The screen views scale everything by 0.01.
    w = PlaceInView(m, kViewMain, nullptr);
    ExpectPlacementRow(w.rows[1], 0, 0.03f, 0, 1e-6f);
    // The 0.01 scale is multiplied on after M, so the translation shrinks with the axes, unlike in
    // the world views.
    ExpectPlacementRow(w.rows[3], 1, 2, 3, 1e-5f);
    w = PlaceInView(m, kViewMiniMap, nullptr);
    ExpectPlacementRow(w.rows[0], 0.02f, 0, 0, 1e-6f);

    // The map without camera keeps M; no operations give the identity.
    w = PlaceInView(ComposeTransformOps(nullptr, 0, 0, nullptr), kViewMapNoCam, nullptr);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ((&w.rows[r].x)[c], r == c ? 1.0f : 0.0f) << r << c;
}

TEST(LayoutPlacement, CameraViewsFaceTheirCamera)
{
    // A camera whose axes are not the unit ones, and rows of different lengths.
    const Matrix44 camera{{{0, 1, 0, 0}, {0, 0, 1, 0}, {1, 0, 0, 0}, {7, 8, 9, 1}}};
    // This camera orders its axes differently from the first one, so the direction of row 0 tells
    // which camera was used. The first camera's translation (7, 8, 9) must not appear in any
    // result.
    const Matrix44 other{{{0, 0, 1, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 0, 1}}};
    LayoutServices services;
    services.activeCamera = &camera;
    services.uiDefaultCamera = &other;
    services.uiBlendedCamera = &camera;
    const Matrix44 m = Multiply(Scaling(2, 4, 5), Translation(100, 200, 300));

    Matrix44 w = PlaceInView(m, kViewWorld, &services);
    // Rows scaled to world units first (0.01 and 0.02 long), then along the negated camera axes.
    ExpectPlacementRow(w.rows[0], 0, -0.01f, 0, 1e-6f);
    ExpectPlacementRow(w.rows[1], 0, 0, -0.02f, 1e-6f);
    ExpectPlacementRow(w.rows[2], 5, 0, 0, 1e-5f);
    // translation - (640 x row0 + 360 x row1)
    ExpectPlacementRow(w.rows[3], 100, 206.4f, 307.2f, 0.001f);

    // The map view uses the UI camera manager's default camera until one is selected, and keeps
    // the translation.
    w = PlaceInView(m, kViewMap, &services);
    ExpectPlacementRow(w.rows[0], 0, 0, -2, 1e-5f);
    ExpectPlacementRow(w.rows[1], -4, 0, 0, 1e-5f);
    ExpectPlacementRow(w.rows[2], 0, 5, 0, 1e-5f);
    ExpectPlacementRow(w.rows[3], 100, 200, 300, 1e-4f);
    services.uiCameraSelected = 1;
    w = PlaceInView(m, kViewMap, &services);
    // The blended camera's row 0 is (0, 1, 0); negated and given the length 2 it becomes (0, -2,
    // 0), where the default camera gave (0, 0, -2).
    ExpectPlacementRow(w.rows[0], 0, -2, 0, 1e-5f);

    // Without a camera the rows stay.
    w = PlaceInView(m, kViewWorld, nullptr);
    // The world scale still applies without services, and the row keeps its positive sign because
    // the negation belongs to the camera step.
    ExpectPlacementRow(w.rows[0], 0.01f, 0, 0, 1e-6f);
}

TEST(LayoutPlacement, BoundOperationsReadTheirValue)
{
    LayoutTest::PoolFixture f;
    DovBinding::BindingPath path = f.Path("Sample.V4");
    LayoutTransformOp ops[] = {Op(kTransformTranslate, 1, 1, 1)};
    ops[0].bound.SetPath(&path);
    const Matrix44 i = ComposeTransformOps(ops, 1, 0, &f.manager);
    // The constant (1, 1, 1) would give a different row, so (1, 2, 3) proves the bound value was
    // used. The w of 4 shows that the whole vector is stored, including the part a translation
    // ignores.
    ExpectPlacementRow(i.rows[3], 1, 2, 3, 1e-6f);
    EXPECT_EQ(ops[0].value.w, 4.0f);
}

TEST(LayoutPlacement, TimeValue)
{
    GameClock clock;
    clock.step = 0.25f;
    clock.scale = 0.5f;
    LayoutServices s;
    s.gameClock = &clock;
    s.graphicsElapsedUs = 123456789;
    // 0.25 x 0.5 x 1000000 = 125000; the graphics time is ignored because the state is still the
    // default 0.
    EXPECT_EQ(LayoutTimeValue(s), 125000u);
    s.gameLogicState = 11;
    EXPECT_EQ(LayoutTimeValue(s), 123456789u);
    s.gameLogicState = 10;
    clock.step = -1.0f;
    // The step now gives -500000, which has to become 0 rather than wrap to a huge unsigned time.
    EXPECT_EQ(LayoutTimeValue(s), 0u);
    s.gameClock = nullptr;
    EXPECT_EQ(LayoutTimeValue(s), 0u);
}
