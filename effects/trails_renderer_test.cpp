/*
 * Checks the fade values and the built geometry. The fixture fills a pool by hand and calls
 * BuildTrailPrimitives directly, without a job, then the tests compare primitive and vertex counts
 * or read positions and texture coordinates back from the raw vertex bytes.
 */
#include "effects/trails_renderer.h"

#include <memory>

#include "effects/effect_draw_test_support.h"

namespace trails_renderer_tests
{
using KoMathVPU::Vector4;

TEST(TrailFade, TheSixteenBuffersNearestTheCursorFadeIn)
{
    // Index 5 with cursor 95 wraps round the pool's end: it lies 10 places on, so a = 11. Index 9
    // with cursor 10 is the furthest round the ring and gets the full fade.
    const struct
    {
        uint32_t index, cursor;
        float fade;
    } cases[] = {{0, 0, 1.0f / 16},   {15, 0, 1.0f}, {16, 0, 1.0f},       {99, 0, 1.0f},
                 {10, 10, 1.0f / 16}, {9, 10, 1.0f}, {12, 10, 3.0f / 16}, {5, 95, 11.0f / 16}};
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(TrailFade(c.index, c.cursor), c.fade) << c.index << " " << c.cursor;
}

class TrailsRendererTest : public EffectDrawTest
{
protected:
    void SetUp() override
    {
        SetUpDraw(160, 160);
        pool = std::make_unique<SkidTrailPool>();
        pool->Reset();
        job = TrailsRendererJobData{};
        // x, y, z, d of four planes that keep everything.
        for (int k = 0; k < 4; ++k)
            (&job.planes[3].x)[k] = -1e9f;
        job.brightness = 1.0f;
        job.material = material;
        job.pool = pool.get();
        job.geometry = geometry;
        job.commands = &views.commands;
        job.output = &output;
    }
    // Adds a straight trail along z at the given x, its points 1 apart with strength 1. The side
    // is +x and the width 0.5, so the edges lie at x - 0.25 and x + 0.25.
    SkidTrailBuffer* Trail(uint32_t list, uint32_t points, float x)
    {
        SkidTrailBuffer* t = pool->Acquire(list);
        t->width = 0.5f;
        for (uint32_t i = 0; i < points; ++i)
            t->points[i] = {{x, 0, float(i), 1}, {1, 0, 0, 0}};
        t->count = uint8_t(points);
        return t;
    }
    static uint32_t Vertices(const RenderPrimitive* p)
    {
        // The cast holds because these primitives come from the immediate builder.
        return reinterpret_cast<const ImmediatePrimitive*>(p)->vertexCount;
    }

    std::unique_ptr<SkidTrailPool> pool;
    TrailsRendererJobData job{};
    TrailsRendererOutput output{};
};

TEST_F(TrailsRendererTest, TrailsJoinIntoStripsOfAtMostOneHundredAndSixtyVertices)
{
    for (int i = 0; i < 5; ++i)
        Trail(0, 16, 0.0f);
    Trail(0, 1, 0.0f); // fewer than 2 points: nothing
    Trail(1, 3, 0.0f);
    BuildTrailPrimitives(job, &builder);
    ASSERT_EQ(output.counts[0], 2u);
    // Four trails of 32 vertices and three joins of 2; the fifth trail opens the next batch.
    EXPECT_EQ(Vertices(output.primitives[0][0]), 4u * 32 + 3 * 2);
    EXPECT_EQ(Vertices(output.primitives[0][1]), 32u);
    EXPECT_EQ(output.primitives[0][0]->primitiveType, 5u);
    // The second list starts from an empty batch, so its three points give 6 vertices with no
    // join.
    ASSERT_EQ(output.counts[1], 1u);
    EXPECT_EQ(Vertices(output.primitives[1][0]), 6u);
}

TEST_F(TrailsRendererTest, ATrailOutsideOneOfTheFirstFourPlanesAddsNothing)
{
    // Plane 2: x - 100 <= 0 inside.
    job.planes[0].z = 1.0f;
    // Lane z of each vector belongs to plane 2, so this is that plane's d; the other planes still
    // keep everything.
    job.planes[3].z = -100.0f;
    // The points span z from 0 to 3, so the radius is 1.5 and the limit 1.5 + 0.25 = 1.75. The
    // centres lie at -100, 400 and 0.2 from the plane: only the second is rejected, and it leaves
    // no join behind.
    Trail(0, 4, 0.0f);
    Trail(0, 4, 500.0f);
    Trail(0, 4, 100.2f); // within the half diagonal plus the half width
    BuildTrailPrimitives(job, &builder);
    ASSERT_EQ(output.counts[0], 1u);
    EXPECT_EQ(Vertices(output.primitives[0][0]), 8u + 2 + 8);
}

TEST_F(TrailsRendererTest, EachPointGivesTwoVerticesAcrossItsSideWithTexturesGrowingByATenth)
{
    Trail(0, 3, 0.0f);
    BuildTrailPrimitives(job, &builder);
    ASSERT_EQ(output.counts[0], 1u);
    const uint8_t* v = VertexData();
    // Point i owns vertices 2i and 2i + 1, the minus side first. Vertex 5 is thus the plus side of
    // point 2: z = 2, s = 0.2, t = 1.
    const struct
    {
        uint32_t vertex;
        float x, z, s, t;
    } cases[] = {
        {0, -0.25f, 0, 0.0f, 0}, {1, 0.25f, 0, 0.0f, 1}, {2, -0.25f, 1, 0.1f, 0}, {5, 0.25f, 2, 0.2f, 1}};
    for (const auto& c : cases)
    {
        float position[3], uv[2];
        // A built vertex takes 24 bytes, with the position in the first 12 and the texture pair at
        // byte 16.
        std::memcpy(position, v + 24 * c.vertex, 12);
        std::memcpy(uv, v + 24 * c.vertex + 16, 8);
        EXPECT_FLOAT_EQ(position[0], c.x) << c.vertex;
        EXPECT_FLOAT_EQ(position[2], c.z) << c.vertex;
        EXPECT_FLOAT_EQ(uv[0], c.s) << c.vertex;
        EXPECT_FLOAT_EQ(uv[1], c.t) << c.vertex;
    }
}
TEST_F(TrailsRendererTest, AtABendTheSideFollowsBothSegmentsByTheirLengths)
{
    // Along z for 1 m, then a right angle along x for 3 m.
    SkidTrailBuffer* t = pool->Acquire(0);
    t->width = 0.5f;
    t->points[0] = {{0, 0, 0, 1}, {1, 0, 0, 0}};
    t->points[1] = {{0, 0, 1, 1}, {1, 0, 0, 0}};
    t->points[2] = {{3, 0, 1, 1}, {0, 0, -1, 0}};
    t->count = 3;
    BuildTrailPrimitives(job, &builder);
    ASSERT_EQ(output.counts[0], 1u);
    const uint8_t* v = VertexData();
    // The middle point's side is (1, 0, -3) / sqrt(10): its inner vertex sits 0.25 along it.
    const struct
    {
        // The sides weigh 1 and 3, giving an offset of 0.25 * (0.316, 0, -0.949) = (0.079, 0,
        // -0.237) around (0, 0, 1). Vertex 4 belongs to the last point, which keeps its own side:
        // z = 1 + 0.25.
        uint32_t vertex;
        float x, z;
    } cases[] = {
        {0, -0.25f, 0.0f}, {2, -0.07905694f, 1.2371708f}, {3, 0.07905694f, 0.7628292f}, {4, 3.0f, 1.25f}};
    for (const auto& c : cases)
    {
        float position[3];
        std::memcpy(position, v + 24 * c.vertex, 12);
        EXPECT_FLOAT_EQ(position[0], c.x) << c.vertex;
        EXPECT_FLOAT_EQ(position[2], c.z) << c.vertex;
    }
}
} // namespace trails_renderer_tests
