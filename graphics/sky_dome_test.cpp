/*
 * Checks the shell distance formula, the embedded OBJ text and the mesh built from it. The mesh
 * tests share a fixture whose TearDown releases the sky and then expects the arena to hold
 * nothing. Small handwritten texts cover the fan, the centring, the lift and the refusals, while
 * the embedded dome is used to check totals, directions and the contents of the device buffers.
 */
#include "graphics/sky_dome.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "render/device/vertex_descriptor.h"
#include "render/packets/draw_test_support.h"

namespace sky_dome_tests
{
using KoMathVPU::Vector4;

// The centre lies straight below the origin, so a horizontal direction gives the same distance
// whichever way it points: sqrt(100000 * 100000 - 99000 * 99000) = 14106.7. Straight down the
// result is 99000 + 100000.
TEST(SkyShellDistance, ThousandAtTheZenithAndFourteenThousandAtTheHorizon)
{
    const SkyShell& shell = GetSkyShell();
    EXPECT_FLOAT_EQ(SkyShellDistance(shell, {0, 1, 0, 0}), 1000.0f);
    EXPECT_NEAR(SkyShellDistance(shell, {1, 0, 0, 0}), 14106.7f, 0.05f);
    EXPECT_NEAR(SkyShellDistance(shell, {0, 0, -1, 0}), 14106.7f, 0.05f);
    // Straight down the viewer is 1,000 above the lowest point and looks through the shell's far side.
    EXPECT_FLOAT_EQ(SkyShellDistance(shell, {0, -1, 0, 0}), 199000.0f);
    // A viewer outside the shell gets the near crossing.
    const SkyShell outside{{0, -100500, 0, 0}, 100000};
    // The centre is 100500 away; less the radius of 100000, that leaves 500.
    EXPECT_FLOAT_EQ(SkyShellDistance(outside, {0, -1, 0, 0}), 500.0f);
}

// Counts the lines without the parser, so the totals of the mesh test rest on a separate reading
// of the text: 168 * 2 + 24 = 360 triangles.
TEST(SkyDomeText, HoldsTheDescribedCounts)
{
    const std::string text = SkyDomeObjText();
    uint32_t v = 0, vt = 0, vn = 0, quads = 0, triangles = 0;
    size_t at = 0;
    while (at < text.size())
    {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(at, end - at);
        if (line.rfind("v ", 0) == 0)
            ++v;
        else if (line.rfind("vt ", 0) == 0)
            ++vt;
        else if (line.rfind("vn ", 0) == 0)
            ++vn;
        else if (line.rfind("f ", 0) == 0)
        {
            // Each corner is written with two slashes, so eight slashes mean a quadrilateral;
            // another number is counted as a triangle.
            uint32_t corners = 0;
            for (char c : line)
                corners += c == '/' ? 1 : 0;
            (corners / 2 == 4 ? quads : triangles) += 1;
        }
        at = end + 1;
    }
    EXPECT_EQ(v, 193u);
    EXPECT_EQ(vt, 224u);
    EXPECT_EQ(vn, 193u);
    EXPECT_EQ(quads, 168u);
    EXPECT_EQ(triangles, 24u);
}

class SkyDomeMeshTest : public DeviceTest
{
protected:
    // The sky is released before the base class tears down. After refused builds alone its
    // allocator is still null, and ReleaseSkyDomeMesh then returns at once.
    void TearDown() override
    {
        ReleaseSkyDome(sky);
        EXPECT_EQ(arena.live, 0);
        DeviceTest::TearDown();
    }
    LowArena arena{8u << 20};
    SkyDome sky;
};

// The 168 quadrilaterals and 24 triangles make 192 faces; three unshared vertices for each of the
// 360 triangles give 1080.
TEST_F(SkyDomeMeshTest, TheEmbeddedDomeExpandsToThreeHundredAndSixtyTriangles)
{
    ASSERT_TRUE(InitSkyDome(sky, &arena));
    ASSERT_NE(sky.gradients.textures[1][1], nullptr);
    EXPECT_EQ(sky.gradients.textures[1][1]->format, 113u);
    EXPECT_EQ(sky.faceCount, 192u);
    EXPECT_EQ(sky.triangleCount, 360u);
    EXPECT_EQ(sky.vertexCount, 1080u);
    EXPECT_EQ(sky.primitive.primitiveType, 4u);
    EXPECT_EQ(sky.primitive.vertexCount, 1080u);
    EXPECT_EQ(sky.primitive.triangleCount, 360u);
    EXPECT_FLOAT_EQ(sky.zenithDistance, 1000.0f);
    EXPECT_NEAR(sky.horizonDistance, 14106.7f, 0.05f);
    ASSERT_NE(sky.vertexBuffer, nullptr);
    EXPECT_EQ(sky.vertexBuffer->size, 1080u * 24u);
    ASSERT_NE(sky.indexBuffer, nullptr);
    EXPECT_EQ(sky.indexBuffer->count, 1080u);

    // The first corner lies on the lowest ring: horizontal, at the horizon distance. Every
    // direction is a unit vector on or above the horizon, and the pole looks straight up.
    EXPECT_NEAR(sky.directions[0].y, 0.0f, 1e-6f);
    // Near the horizon the distance changes by about 99000 per unit of y, so an error of 0.000001
    // in y already moves it by about 0.1; the tolerance has to allow for that.
    EXPECT_NEAR(sky.shell[0].x, sky.horizonDistance, 0.5f);
    bool pole = false;
    for (uint32_t i = 0; i < sky.vertexCount; ++i)
    {
        const Vector4& d = sky.directions[i];
        EXPECT_NEAR(d.x * d.x + d.y * d.y + d.z * d.z, 1.0f, 1e-5f);
        EXPECT_GE(d.y, -1e-6f);
        // Near the pole the distance changes by about 990 per unit of y, so a direction 0.00001
        // short of vertical is off by just under the 0.01 allowed.
        if (d.y > 0.99999f)
        {
            pole = true;
            EXPECT_NEAR(sky.shell[i].x, 1000.0f, 0.01f);
        }
        EXPECT_GE(sky.shell[i].y, 0.0f);
        EXPECT_LE(sky.shell[i].y, 1.0f);
    }
    EXPECT_TRUE(pole);

    // The device buffers hold the same vertices and the indices 0 .. n - 1.
    void* bits = nullptr;
    ASSERT_EQ(sky.vertexBuffer->buffer->Lock(0, 0, &bits, platform::kLockReadOnly), platform::kGraphicsOk);
    const auto* vertices = static_cast<const SkyDomeVertex*>(bits);
    EXPECT_EQ(vertices[5].direction[1], sky.directions[5].y);
    EXPECT_EQ(vertices[5].shell[2], sky.shell[5].z);
    sky.vertexBuffer->buffer->Unlock();
    ASSERT_EQ(sky.indexBuffer->buffer->Lock(0, 0, &bits, platform::kLockReadOnly), platform::kGraphicsOk);
    EXPECT_EQ(static_cast<const uint16_t*>(bits)[1079], 1079u);
    sky.indexBuffer->buffer->Unlock();
}

// The x range 9 to 11 and z range 19 to 21 have midpoints 10 and 20, leaving corners at plus and
// minus 1. The lift cancels y = -4.432005, so each length is sqrt(2). The text has no normals, as
// their indices are not checked against anything.
TEST_F(SkyDomeMeshTest, FacesAreFannedCentredAndLifted)
{
    // One quadrilateral off-centre by (10, 0, 20): centred, lifted, fanned 0 1 2 2 3 0.
    const char* text = "# two\n"
                       "v 9 -4.432005 19\nv 11 -4.432005 19\nv 11 -4.432005 21\nv 9 -4.432005 21\n"
                       "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
                       "f 1/1/1 2/2/1 3/3/1 4/4/1\n";
    SkyPrimitiveRecord primitive{};
    ASSERT_TRUE(BuildSkyDomeMesh(sky, text, &arena, nullptr, nullptr, &primitive));
    EXPECT_EQ(primitive.vertexCount, 6u);
    EXPECT_EQ(primitive.triangleCount, 2u);
    const float corners[6][2] = {{-1, -1}, {1, -1}, {1, 1}, {1, 1}, {-1, 1}, {-1, -1}};
    const float u[6] = {0, 1, 1, 1, 0, 0};
    for (uint32_t i = 0; i < 6; ++i)
    {
        const float s = 1.0f / std::sqrt(2.0f);
        EXPECT_NEAR(sky.directions[i].x, corners[i][0] * s, 1e-5f) << i;
        EXPECT_NEAR(sky.directions[i].y, 0.0f, 1e-6f) << i;
        EXPECT_NEAR(sky.directions[i].z, corners[i][1] * s, 1e-5f) << i;
        EXPECT_EQ(sky.shell[i].y, u[i]) << i;
    }
}

TEST_F(SkyDomeMeshTest, BadFacesAreRefusedWithNothingKept)
{
    const char* cases[] = {
        "v 0 1 0\nv 1 1 0\nv 0 1 1\nvt 0 0\nf 1/1/1 2/1/1 4/1/1\n",             // no position 4
        "v 0 1 0\nv 1 1 0\nv 0 1 1\nvt 0 0\nf 1/1/1 2/2/1 3/1/1\n",             // no coordinate 2
        "v 0 1 0\nv 1 1 0\nv 0 1 1\nvt 0 0\nf 1/1/1 2/1/1\n",                   // two corners
        "v 0 1 0\nv 1 1 0\nv 0 1 1\nvt 0 0\nf 1/1/1 2/1/1 3/1/1 1/1/1 2/1/1\n", // five
        "v 0 1 0\nv 1 1 0\nv 0 1 1\nvt 0 0\nf 1/1 2/1/1 3/1/1\n",               // no normal
        "",                                                                     // empty
    };
    // One sky serves all the cases because a refused build leaves it untouched.
    for (const char* text : cases)
    {
        EXPECT_FALSE(BuildSkyDomeMesh(sky, text, &arena, nullptr, nullptr, nullptr)) << text;
        EXPECT_EQ(arena.live, 0) << text;
        EXPECT_EQ(sky.vertexBuffer, nullptr);
    }
    // A good dome whose device buffer cannot be made gives back everything it took first.
    platform::GetSoftwareGraphicsConfig().failingCalls.insert("CreateVertexBuffer");
    EXPECT_FALSE(BuildSkyDomeMesh(sky, "v 0 1 0\nv 1 1 0\nv 0 1 1\nvt 0 0\nf 1/1/1 2/1/1 3/1/1\n", &arena,
                                  nullptr, nullptr, nullptr));
    // Cleared at once so that the forced failure does not reach later device calls.
    platform::GetSoftwareGraphicsConfig().failingCalls.clear();
    EXPECT_EQ(arena.live, 0);
    EXPECT_EQ(sky.vertexBuffer, nullptr);
}
} // namespace sky_dome_tests
