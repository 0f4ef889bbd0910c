#include "physics/debug_lines.h"

#include "physics/physics_shape.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace debug_lines_test
{
using ko::physics::DebugLineCommand;
using ko::physics::DebugLines;
using ko::physics::DebugLineVertex;
using KoMathVPU::Vector4;

struct DlFixture
{
    alignas(16) uint8_t vertices[32 * 1400];
    alignas(16) uint8_t commands[32 * 4];
    DebugLines lines;
    explicit DlFixture(uint32_t vertexBytes = sizeof(vertices), uint32_t commandBytes = sizeof(commands))
    {
        lines.Init(vertices, vertexBytes, commands, commandBytes);
    }
    DebugLineCommand Command(uint32_t i) const
    {
        DebugLineCommand c;
        std::memcpy(&c, commands + 32 * i, sizeof c);
        return c;
    }
    const DebugLineVertex& Vertex(uint32_t i) const
    {
        return reinterpret_cast<const DebugLineVertex*>(vertices)[i];
    }
};

TEST(DebugLines, RecordsAndTheLineCommand)
{
    EXPECT_EQ(sizeof(DebugLineVertex), 32u);
    EXPECT_EQ(sizeof(DebugLineCommand), 32u);
    DlFixture f;
    f.lines.Line({1, 2, 3, 0}, {4, 5, 6, 0}, 0xFF112233u);
    EXPECT_EQ(f.lines.vertexCursor, 64u);
    EXPECT_EQ(f.lines.commandCursor, 32u);
    const DebugLineCommand c = f.Command(0);
    EXPECT_EQ(c.kind, 2u);
    EXPECT_EQ(c.size, 32u);
    EXPECT_EQ(c.primitive, 2u);
    EXPECT_EQ(c.firstVertex, reinterpret_cast<uintptr_t>(f.vertices));
    EXPECT_EQ(c.vertexCount, 2u);
    EXPECT_EQ(f.Vertex(1).position.y, 5.0f);
    EXPECT_EQ(f.Vertex(1).colour, 0xFF112233u);
}

TEST(DebugLines, VertexCountsPerOperation)
{
    KoMathVPU::Matrix44Affine frame{};
    frame.rows[0] = {1, 0, 0, 0};
    frame.rows[1] = {0, 1, 0, 0};
    frame.rows[2] = {0, 0, 1, 0};
    frame.rows[3] = {5, 0, 0, 1};
    const struct
    {
        const char* name;
        void (*draw)(DebugLines&, const KoMathVPU::Matrix44Affine&);
        uint32_t vertices;
    } table[] = {
        {"line",
         [](DebugLines& l, const KoMathVPU::Matrix44Affine&) {
             l.Line({}, {1, 0, 0, 0}, 1);
         },
         2},
        {"frame", [](DebugLines& l, const KoMathVPU::Matrix44Affine& m) { l.Frame(m); }, 6},
        {"quad",
         [](DebugLines& l, const KoMathVPU::Matrix44Affine&) {
             l.Quad({}, {1, 0, 0, 0}, {1, 1, 0, 0}, {0, 1, 0, 0}, 1);
         },
         8},
        {"box",
         [](DebugLines& l, const KoMathVPU::Matrix44Affine& m) {
             l.Box(m, {1, 2, 3, 0}, 1);
         },
         36},
        {"sphere",
         [](DebugLines& l, const KoMathVPU::Matrix44Affine&) {
             l.Sphere({0, 0, 0, 0}, 2, 1);
         },
         588},
        {"circle",
         [](DebugLines& l, const KoMathVPU::Matrix44Affine&) {
             l.Circle({0, 0, 0, 0}, {0, 1, 0, 0}, 2, 16, 1);
         },
         32},
        {"arrow",
         [](DebugLines& l, const KoMathVPU::Matrix44Affine&) {
             l.Arrow({0, 0, 0, 0}, {0, 4, 0, 0}, 1);
         },
         14 + 2 * DebugLines::kArrowRingSegments},
        {"capsule",
         [](DebugLines& l, const KoMathVPU::Matrix44Affine&) {
             l.Capsule({0, 0, 0, 0}, {0, 4, 0, 0}, 1, 1);
         },
         264},
    };
    for (const auto& k : table)
    {
        SCOPED_TRACE(k.name);
        DlFixture f;
        k.draw(f.lines, frame);
        EXPECT_EQ(f.lines.vertexCursor, 32 * k.vertices);
        EXPECT_EQ(f.Command(0).vertexCount, k.vertices);

        // One vertex short: nothing drawn, no command.
        DlFixture tight(32 * k.vertices - 32);
        k.draw(tight.lines, frame);
        EXPECT_EQ(tight.lines.vertexCursor, 0u);
        EXPECT_EQ(tight.lines.commandCursor, 0u);
    }

    // The frame's axes run from its position, x red.
    DlFixture f;
    f.lines.Frame(frame);
    EXPECT_EQ(f.Vertex(1).position.x, 6.0f);
    EXPECT_EQ(f.Vertex(1).colour, 0xFFFF0000u);
    EXPECT_EQ(f.Vertex(5).position.z, 1.0f);
}

TEST(DebugLines, AFullCommandAreaStillTakesTheVertices)
{
    DlFixture f(sizeof(DlFixture::vertices), 32);
    f.lines.Line({}, {1, 0, 0, 0}, 1);
    f.lines.Line({}, {0, 1, 0, 0}, 1);
    EXPECT_EQ(f.lines.vertexCursor, 128u);
    EXPECT_EQ(f.lines.commandCursor, 32u);
}

TEST(DebugLines, SphereTables)
{
    Vector4 points[DebugLines::kSpherePoints];
    DebugLines::BuildSpherePoints(points, {1, 2, 3, 0}, 1.0f);
    EXPECT_EQ(DebugLines::kSpherePoints, 100u);
    EXPECT_NEAR(points[0].y, 3.0f, 1e-6f);
    EXPECT_NEAR(points[1].y, 1.0f, 1e-6f);
    // Ring 1 at pi/8 from the top, first point toward +x.
    EXPECT_NEAR(points[2].x, 1.38268343f, 1e-6f);
    EXPECT_NEAR(points[2].y, 2.92387953f, 1e-6f);
    EXPECT_NEAR(points[2].z, 3.0f, 1e-6f);
    // Ring 4 is the equator; its eighth point is half a turn round.
    EXPECT_NEAR(points[2 + 3 * 14 + 7].x, 0.0f, 1e-6f);
    EXPECT_NEAR(points[2 + 3 * 14 + 7].y, 2.0f, 1e-6f);

    uint8_t indices[DebugLines::kSphereIndices];
    DebugLines::BuildSphereTriangles(indices);
    EXPECT_EQ(DebugLines::kSphereIndices, 588u);
    const uint8_t first[6] = {0, 2, 3, 0, 3, 4};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(indices[i], first[i]) << i;
    // The last triangle closes the bottom fan: pole 1, ring 7 point 0, ring 7 point 13.
    EXPECT_EQ(indices[585], 1);
    EXPECT_EQ(indices[586], 86);
    EXPECT_EQ(indices[587], 99);
    for (uint8_t i : indices)
        EXPECT_LT(i, 100);
}
} // namespace debug_lines_test

namespace debug_lines_test
{
Vector4 Sub(const Vector4& a, const Vector4& b)
{
    return Vector4{a.x - b.x, a.y - b.y, a.z - b.z, 0.0f};
}
float Dot(const Vector4& a, const Vector4& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
float Length(const Vector4& v)
{
    return std::sqrt(Dot(v, v));
}

TEST(DebugLines, ACircleLiesInItsPlaneAtItsRadiusAsClosedChords)
{
    DlFixture f;
    const Vector4 centre{3, -2, 7, 0};
    const Vector4 normal{1, 2, -2, 0}; // length 3, tilted
    f.lines.Circle(centre, normal, 1.5f, 10, 0xFF00FF00u);
    ASSERT_EQ(f.Command(0).vertexCount, 20u);
    for (uint32_t i = 0; i < 20; ++i)
    {
        const Vector4 offset = Sub(f.Vertex(i).position, centre);
        EXPECT_NEAR(Length(offset), 1.5f, 1e-5f) << i;
        EXPECT_NEAR(Dot(offset, normal), 0.0f, 1e-5f) << i;
        EXPECT_EQ(f.Vertex(i).position.w, 1.0f);
        EXPECT_EQ(f.Vertex(i).colour, 0xFF00FF00u);
    }
    // Each chord starts where the last ended, the last ends at the first's start, and the ten
    // chords are equal (a tenth of the turn each).
    for (uint32_t c = 0; c < 10; ++c)
    {
        const Vector4& end = f.Vertex(2 * c + 1).position;
        const Vector4& next = f.Vertex((2 * c + 2) % 20).position;
        EXPECT_NEAR(Length(Sub(end, next)), 0.0f, 1e-5f) << c;
        EXPECT_NEAR(Length(Sub(end, f.Vertex(2 * c).position)), 2.0f * 1.5f * std::sin(3.14159265f / 10.0f),
                    1e-5f)
            << c;
    }
    // Fewer than three segments draw three.
    DlFixture g;
    g.lines.Circle(centre, normal, 1.0f, 1, 1);
    EXPECT_EQ(g.Command(0).vertexCount, 6u);
}

TEST(DebugLines, AnArrowsHeadAndRingKeepTheirProportions)
{
    DlFixture f;
    const Vector4 from{1, 1, 1, 0};
    const Vector4 to{1, 1, 6, 0}; // length 5 along z
    f.lines.Arrow(from, to, 7);
    const uint32_t count = f.Command(0).vertexCount;
    ASSERT_EQ(count, 14 + 2 * DebugLines::kArrowRingSegments);
    EXPECT_EQ(f.Vertex(0).position.z, 1.0f);
    EXPECT_EQ(f.Vertex(1).position.z, 6.0f);
    // The head: four lines from the tip to feet at 0.75 of the way, 0.2 L (1.0) off the shaft.
    for (uint32_t i = 2; i < 10; i += 2)
    {
        EXPECT_EQ(f.Vertex(i).position.z, 6.0f) << i;
        const Vector4& foot = f.Vertex(i + 1).position;
        EXPECT_NEAR(foot.z, 1.0f + 0.75f * 5.0f, 1e-5f) << i;
        EXPECT_NEAR(std::hypot(foot.x - 1.0f, foot.y - 1.0f), 1.0f, 1e-5f) << i;
    }
    // Two lines across the feet, through the shaft.
    for (uint32_t i = 10; i < 14; i += 2)
    {
        const Vector4 mid{(f.Vertex(i).position.x + f.Vertex(i + 1).position.x) / 2,
                          (f.Vertex(i).position.y + f.Vertex(i + 1).position.y) / 2, 0, 0};
        EXPECT_NEAR(mid.x, 1.0f, 1e-5f);
        EXPECT_NEAR(mid.y, 1.0f, 1e-5f);
    }
    // The ring about the shaft at half way, 0.2 L in radius.
    for (uint32_t i = 14; i < count; ++i)
    {
        const Vector4& p = f.Vertex(i).position;
        EXPECT_NEAR(p.z, 3.5f, 1e-5f) << i;
        EXPECT_NEAR(std::hypot(p.x - 1.0f, p.y - 1.0f), 1.0f, 1e-5f) << i;
    }
}

TEST(DebugLines, ACapsulesLinesLieOnItsSurface)
{
    DlFixture f;
    const Vector4 a{2, 0, 0, 0};
    const Vector4 b{2, 3, 4, 0}; // length 5, tilted
    const float radius = 0.5f;
    f.lines.Capsule(a, b, radius, 1);
    const uint32_t count = f.Command(0).vertexCount;
    ASSERT_EQ(count, 264u);
    const Vector4 axis{0, 0.6f, 0.8f, 0};
    uint32_t overB = 0, overA = 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        const Vector4 p = f.Vertex(i).position;
        const float along = Dot(Sub(p, a), axis);
        // The distance to the segment is the radius everywhere.
        const float t = std::fmin(std::fmax(along, 0.0f), 5.0f);
        const Vector4 nearest{a.x + axis.x * t, a.y + axis.y * t, a.z + axis.z * t, 0};
        EXPECT_NEAR(Length(Sub(p, nearest)), radius, 1e-5f) << i;
        overB += along > 5.0f + 1e-4f ? 1 : 0;
        overA += along < -1e-4f ? 1 : 0;
    }
    EXPECT_GT(overB, 0u) << "the caps bulge out past the ends";
    EXPECT_EQ(overA, overB);
}

TEST(DebugLines, ShapeOutlinesFollowEachKindsView)
{
    KoMathVPU::Matrix44Affine pose{};
    pose.rows[0] = {0, 0, -1, 0}; // turned a quarter about y
    pose.rows[1] = {0, 1, 0, 0};
    pose.rows[2] = {1, 0, 0, 0};
    pose.rows[3] = {10, 2, -3, 1};

    // A box outlines as Box with its dimensions.
    PhysicsShape box;
    box.InitBox();
    box.transform = pose;
    box.dimensions = {1, 2, 3, 0};
    DlFixture f, g;
    f.lines.ShapeOutline(box, 5);
    g.lines.Box(pose, box.dimensions, 5);
    ASSERT_EQ(f.lines.vertexCursor, 32u * 36u);
    EXPECT_EQ(std::memcmp(f.vertices, g.vertices, 32 * 36), 0);

    // A hull's box sits at its local centre carried into the pose.
    PhysicsShape hull;
    hull.InitConvexHull();
    hull.transform = pose;
    hull.dimensions = {1, 1, 1, 0};
    // Local (1.5, -0.5, 2): 1.5 along the pose's x row (world -z), -0.5 along y, 2 along z (world +x).
    hull.hullCentre = {1.5f, -0.5f, 2, 0};
    DlFixture h, k;
    h.lines.ShapeOutline(hull, 5);
    KoMathVPU::Matrix44Affine moved = pose;
    moved.rows[3] = {12, 1.5f, -4.5f, 1};
    k.lines.Box(moved, hull.dimensions, 5);
    ASSERT_EQ(h.lines.vertexCursor, 32u * 36u);
    EXPECT_EQ(std::memcmp(h.vertices, k.vertices, 32 * 36), 0);

    // A capsule about its inner segment: half-height 3 less the radius 1 along the z row.
    PhysicsShape capsule;
    capsule.InitCapsule();
    capsule.transform = pose;
    capsule.dimensions = {1, 0, 3, 0};
    DlFixture c, d;
    c.lines.ShapeOutline(capsule, 5);
    d.lines.Capsule({8, 2, -3, 0}, {12, 2, -3, 0}, 1, 5);
    ASSERT_EQ(c.lines.vertexCursor, 32u * 264u);
    for (uint32_t i = 0; i < 264; ++i)
        EXPECT_NEAR(Length(Sub(c.Vertex(i).position, d.Vertex(i).position)), 0.0f, 1e-5f) << i;

    // A sphere at the position with radius dimension x.
    PhysicsShape sphere;
    sphere.InitSphere();
    sphere.transform = pose;
    sphere.dimensions = {2, 0, 0, 0};
    DlFixture s1, s2;
    s1.lines.ShapeOutline(sphere, 5);
    s2.lines.Sphere(pose.rows[3], 2, 5);
    ASSERT_EQ(s1.lines.vertexCursor, 32u * 588u);
    EXPECT_EQ(std::memcmp(s1.vertices, s2.vertices, 32 * 588), 0);

    // A cylinder: rims of radius x at plus and minus the half-height z along the z row.
    PhysicsShape cylinder;
    cylinder.InitCylinder();
    cylinder.transform = pose;
    cylinder.dimensions = {0.5f, 0, 2, 0};
    DlFixture y;
    y.lines.ShapeOutline(cylinder, 5);
    const uint32_t n = DebugLines::kCylinderSegments;
    ASSERT_EQ(y.Command(0).vertexCount, 4 * n + 8);
    for (uint32_t i = 0; i < 4 * n + 8; ++i)
    {
        const Vector4& p = y.Vertex(i).position;
        const bool top = i < 2 * n || (i >= 4 * n && (i - 4 * n) % 2 == 0);
        EXPECT_NEAR(p.x, top ? 12.0f : 8.0f, 1e-5f) << i;
        EXPECT_NEAR(std::hypot(p.y - 2.0f, p.z + 3.0f), 0.5f, 1e-5f) << i;
    }

    // A mesh draws nothing.
    PhysicsShape mesh;
    mesh.InitTriangleMesh();
    DlFixture m;
    m.lines.ShapeOutline(mesh, 5);
    EXPECT_EQ(m.lines.vertexCursor, 0u);
    EXPECT_EQ(m.lines.commandCursor, 0u);
}
} // namespace debug_lines_test
