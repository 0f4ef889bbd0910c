/*
 * Checks the triangle lists from BuildElementGeometry, and the rectangle helpers beside it, by
 * area and probe points instead of by vertex order. Placement makes the matrix, Build runs the
 * builder and wraps its output in a Built, and Built measures it. The two measures complete each
 * other: the area shows overlaps and gaps that a few probes would miss, and the probes show a
 * shape of the right size in the wrong place. The tests share no state.
 */
#include "ui/runtime/elements/ui_element_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ui/pages/ui_element_description.h"

namespace
{
using DovUI::BuildElementGeometry;
using DovUI::ClipRect;

// The unit square to a w x h rectangle at (x, y), turned by `angle` radians about its corner.
KoMathVPU::Matrix44 Placement(float x, float y, float w, float h, float angle = 0.0f)
{
    // Rows are the images of the unit axes: u runs along row 0, v along row 1. At a quarter turn c
    // is about 0 and s is 1, so row 0 becomes (0, w) and row 1 becomes (-h, 0).
    const float c = std::cos(angle), s = std::sin(angle);
    KoMathVPU::Matrix44 m = {};
    m.rows[0] = {w * c, w * s, 0, 0};
    m.rows[1] = {-h * s, h * c, 0, 0};
    m.rows[2] = {0, 0, 1, 0};
    m.rows[3] = {x, y, 0, 1};
    return m;
}

// A built triangle list, three vertices to a triangle with no indexes, so both measures step by
// three.
struct Built
{
    std::vector<UIQuadVertex> v;
    float Area() const
    {
        // Half the absolute cross product per triangle. Winding does not matter, and overlapping
        // triangles are counted twice, so an exact total also rules out overlap.
        float a = 0.0f;
        for (size_t i = 0; i + 2 < v.size(); i += 3)
            a += std::fabs((v[i + 1].x - v[i].x) * (v[i + 2].y - v[i].y) -
                           (v[i + 2].x - v[i].x) * (v[i + 1].y - v[i].y)) *
                 0.5f;
        return a;
    }
    // Whether any triangle holds the point (strictly inside, by its barycentric signs).
    bool Covers(float x, float y) const
    {
        for (size_t i = 0; i + 2 < v.size(); i += 3)
        {
            // The sign tells on which side of the edge a to b the point lies. Zero, on the edge
            // itself, counts as outside, so probes must stay off edges that two triangles share.
            auto side = [&](const UIQuadVertex& a, const UIQuadVertex& b)
            { return (b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x); };
            const float d0 = side(v[i], v[i + 1]), d1 = side(v[i + 1], v[i + 2]), d2 = side(v[i + 2], v[i]);
            if ((d0 > 0 && d1 > 0 && d2 > 0) || (d0 < 0 && d1 < 0 && d2 < 0))
                return true;
        }
        return false;
    }
};

Built Build(uint32_t geometry, float lineWidth, float w, float h, const KoMathVPU::Matrix44& placement,
            const ClipRect* clip = nullptr, uint32_t capacity = DovUI::kMaxGeometryVertices)
{
    // The buffer has full size whatever `capacity` says, so a test can claim too little room.
    // Afterwards it shrinks to the returned count, which makes v.size() the builder's result.
    Built b;
    b.v.resize(DovUI::kMaxGeometryVertices);
    const uint32_t n =
        BuildElementGeometry(geometry, lineWidth, w, h, placement, clip, 0x80402010u, b.v.data(), capacity);
    b.v.resize(n);
    return b;
}

constexpr uint32_t kFrame = UIElementDescription::kFrameGeometry;
constexpr uint32_t kBox = UIElementDescription::kBoxGeometry;
constexpr uint32_t kCircle = UIElementDescription::kCircleGeometry;
} // namespace

TEST(ElementGeometry, ABoxCoversItsPlacedRectangleWithItsColourAndUnitCoordinates)
{
    const Built b = Build(kBox, 1.0f, 200, 100, Placement(40, 60, 200, 100));
    // Two triangles of three vertices.
    ASSERT_EQ(b.v.size(), 6u);
    EXPECT_FLOAT_EQ(b.Area(), 200.0f * 100.0f);
    for (const UIQuadVertex& v : b.v)
    {
        EXPECT_EQ(v.colour, 0x80402010u);
        EXPECT_FLOAT_EQ(v.x, 40.0f + 200.0f * v.u);
        EXPECT_FLOAT_EQ(v.y, 60.0f + 100.0f * v.v);
    }
    EXPECT_TRUE(b.Covers(41, 61));
    EXPECT_TRUE(b.Covers(239, 159));
    EXPECT_FALSE(b.Covers(39, 100));
    EXPECT_FALSE(b.Covers(100, 161));
}

TEST(ElementGeometry, ATurnedBoxTurnsAboutItsPlacement)
{
    // A quarter turn: x runs down the screen, y to the left.
    const Built b = Build(kBox, 1.0f, 200, 100, Placement(300, 10, 200, 100, 1.5707964f));
    // The angle is only a rounded quarter turn, hence the tolerance. The box now spans x 200 to
    // 300 and y 10 to 210, so (250, 220) is just below it.
    EXPECT_NEAR(b.Area(), 20000.0f, 1.0f);
    EXPECT_TRUE(b.Covers(250, 200));
    EXPECT_FALSE(b.Covers(350, 200));
    EXPECT_FALSE(b.Covers(250, 220));
}

TEST(ElementGeometry, AFrameKeepsItsSidesAndLeavesItsMiddleOpen)
{
    // The element's own size is 100 x 50, placed at twice that: sides 4 wide in its own units
    // are 8 on the layout.
    const Built b = Build(kFrame, 4.0f, 100, 50, Placement(0, 0, 200, 100));
    // Four sides, each a box of six vertices.
    ASSERT_EQ(b.v.size(), 24u);
    // The hole is 200 - 2 x 8 = 184 by 100 - 2 x 8 = 84. Sides that overlapped at the corners
    // would make the sum larger than this.
    EXPECT_NEAR(b.Area(), 200.0f * 100.0f - 184.0f * 84.0f, 0.5f);
    EXPECT_TRUE(b.Covers(2, 50)) << "left side";
    EXPECT_TRUE(b.Covers(198, 30)) << "right side";
    EXPECT_TRUE(b.Covers(100, 2)) << "top";
    EXPECT_TRUE(b.Covers(100, 98)) << "bottom";
    EXPECT_FALSE(b.Covers(100, 50)) << "middle";
    EXPECT_FALSE(b.Covers(9, 50)) << "just inside the left side";
}

TEST(ElementGeometry, AFrameWhoseSidesMeetIsTheBoxAndOneOfNoWidthIsNothing)
{
    // Two sides of 30 exceed the height of 50, and two of 25 meet exactly. Both must give 100 x 50
    // without counting any part twice.
    EXPECT_FLOAT_EQ(Build(kFrame, 30.0f, 100, 50, Placement(0, 0, 100, 50)).Area(), 5000.0f);
    EXPECT_FLOAT_EQ(Build(kFrame, 25.0f, 100, 50, Placement(0, 0, 100, 50)).Area(), 5000.0f);
    EXPECT_EQ(Build(kFrame, 0.0f, 100, 50, Placement(0, 0, 100, 50)).v.size(), 0u);
}

TEST(ElementGeometry, ACircleFillsItsEllipseAndNotTheCorners)
{
    const Built b = Build(kCircle, 1.0f, 200, 100, Placement(0, 0, 200, 100));
    // One triangle per outline segment, 96 vertices in all.
    EXPECT_EQ(b.v.size(), 3u * DovUI::kCircleSegments);
    // The inscribed 32-gon of the 100 x 50 radii ellipse.
    const float polygon = 0.5f * 32.0f * std::sin(6.2831853f / 32.0f) * 100.0f * 50.0f;
    // About 15607, against 15708 for the true ellipse; the tolerance of 1 tells the two apart.
    EXPECT_NEAR(b.Area(), polygon, 1.0f);
    EXPECT_TRUE(b.Covers(101, 51));
    EXPECT_TRUE(b.Covers(5, 51));
    // (10, 10) is 0.9 of the x radius and 0.8 of the y radius from the centre: 0.81 + 0.64 is over
    // 1, so it lies outside.
    EXPECT_FALSE(b.Covers(10, 10)) << "a corner of the rectangle";
    EXPECT_FALSE(b.Covers(190, 90));
}

TEST(ElementGeometry, AClipKeepsOnlyWhatLiesInsideIt)
{
    const ClipRect clip = {80, 20, 1000, 70};
    const Built box = Build(kBox, 1.0f, 200, 100, Placement(40, 0, 200, 100), &clip);
    // The box spans x 40 to 240 and y 0 to 100. The clip leaves x 80 to 240 and y 20 to 70, and
    // its far right edge cuts nothing.
    EXPECT_NEAR(box.Area(), 160.0f * 50.0f, 0.01f);
    for (const UIQuadVertex& v : box.v)
    {
        EXPECT_GE(v.x, 80.0f);
        EXPECT_LE(v.y, 70.0f);
        EXPECT_GE(v.y, 20.0f);
        // The unit coordinates follow the cut.
        EXPECT_NEAR(v.x, 40.0f + 200.0f * v.u, 1e-3f);
        EXPECT_NEAR(v.y, 100.0f * v.v, 1e-3f);
    }
    EXPECT_TRUE(box.Covers(100, 30));
    EXPECT_FALSE(box.Covers(60, 30));
    EXPECT_FALSE(box.Covers(100, 80));

    // The clip's right edge runs through the circle's centre at x = 100.
    const ClipRect onCircle = {0, 0, 100, 100};
    EXPECT_NEAR(Build(kCircle, 1.0f, 200, 100, Placement(0, 0, 200, 100), &onCircle).Area(),
                0.5f * Build(kCircle, 1.0f, 200, 100, Placement(0, 0, 200, 100)).Area(), 1.0f)
        << "half the circle";
}

TEST(ElementGeometry, AnEmptyClipNoGeometryOrTooLittleRoomGivesNothing)
{
    // The least x, 100, passes the greatest, 50, so this rectangle holds nothing.
    const ClipRect empty = {100, 0, 50, 100};
    EXPECT_EQ(Build(kBox, 1.0f, 10, 10, Placement(0, 0, 200, 100), &empty).v.size(), 0u);
    const ClipRect outside = {300, 0, 400, 100};
    EXPECT_EQ(Build(kBox, 1.0f, 10, 10, Placement(0, 0, 200, 100), &outside).v.size(), 0u);
    EXPECT_EQ(Build(UIElementDescription::kNoGeometry, 1.0f, 10, 10, Placement(0, 0, 200, 100)).v.size(), 0u);
    EXPECT_EQ(Build(7, 1.0f, 10, 10, Placement(0, 0, 200, 100)).v.size(), 0u);
    // A box needs six vertices. With room for five the result is 0, not one of its two triangles.
    EXPECT_EQ(Build(kBox, 1.0f, 10, 10, Placement(0, 0, 200, 100), nullptr, 5).v.size(), 0u)
        << "a part of a box is no box";
}

TEST(ElementGeometry, BoundsAndOverlapOfPlacedRectangles)
{
    // The corners land at (300, 10), (300, 210), (200, 10) and (200, 210), so the least x comes
    // from a corner other than the first.
    const ClipRect r = DovUI::PlacedBounds(Placement(300, 10, 200, 100, 1.5707964f));
    EXPECT_NEAR(r.x, 200.0f, 1e-3f);
    EXPECT_NEAR(r.y, 10.0f, 1e-3f);
    EXPECT_NEAR(r.z, 300.0f, 1e-3f);
    EXPECT_NEAR(r.w, 210.0f, 1e-3f);
    // Turned the other way and half round: the first corner is no longer the least.
    const ClipRect up = DovUI::PlacedBounds(Placement(300, 10, 200, 100, -1.5707964f));
    EXPECT_NEAR(up.x, 300.0f, 1e-3f);
    EXPECT_NEAR(up.y, -190.0f, 1e-3f);
    EXPECT_NEAR(up.z, 400.0f, 1e-3f);
    EXPECT_NEAR(up.w, 10.0f, 1e-3f);
    const ClipRect round = DovUI::PlacedBounds(Placement(300, 10, 200, 100, 3.1415927f));
    EXPECT_NEAR(round.x, 100.0f, 1e-3f);
    EXPECT_NEAR(round.y, -90.0f, 1e-3f);
    EXPECT_NEAR(round.z, 300.0f, 1e-3f);
    EXPECT_NEAR(round.w, 10.0f, 1e-3f);
    // The larger minimum and the smaller maximum win on each axis: x from 40 to 100, y from 0 to
    // 30.
    const ClipRect o = DovUI::Intersect({0, 0, 100, 50}, {40, -10, 200, 30});
    EXPECT_EQ(o.x, 40.0f);
    EXPECT_EQ(o.y, 0.0f);
    EXPECT_EQ(o.z, 100.0f);
    EXPECT_EQ(o.w, 30.0f);
}
