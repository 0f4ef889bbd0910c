#include "physics/debug_lines.h"

#include <gtest/gtest.h>

#include <cstring>

namespace debug_lines_test
{
using ko::physics::DebugLineCommand;
using ko::physics::DebugLines;
using ko::physics::DebugLineVertex;
using KoMathVPU::Vector4;

struct DlFixture
{
    alignas(16) uint8_t vertices[32 * 700];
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
