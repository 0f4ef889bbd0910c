#include "effects/lighting/light_volumes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using KoMathVPU::Vector4;

namespace light_volumes_tests
{
void ExpectVector(const Vector4& v, float x, float y, float z, float tolerance = 1e-5f)
{
    EXPECT_NEAR(v.x, x, tolerance);
    EXPECT_NEAR(v.y, y, tolerance);
    EXPECT_NEAR(v.z, z, tolerance);
}

std::vector<uint16_t> Triangle(const uint16_t* indices, uint32_t t)
{
    return {indices[3 * t], indices[3 * t + 1], indices[3 * t + 2]};
}

TEST(LightVolumes, TheSphereHasTwoPolesSixRingsOfTwelveCapsFirst)
{
    const Vector4 c{1.0f, -2.0f, 3.0f, 1.0f};
    const float r = 2.5f;
    Vector4 v[kSphereVertices];
    uint16_t idx[kSphereIndices];
    SphereVolumeGeometry(c, r, v, idx);
    ExpectVector(v[0], 1.0f, 0.5f, 3.0f);
    ExpectVector(v[1], 1.0f, -4.5f, 3.0f);
    // Ring 1, vertex 0: polar pi/7, azimuth 0.
    const float s1 = std::sin(3.14159265f / 7.0f), c1 = std::cos(3.14159265f / 7.0f);
    ExpectVector(v[2], 1.0f, -2.0f + c1 * r, 3.0f + s1 * r);
    // Ring 6, vertex 3: polar 6 pi/7, azimuth pi/2.
    const float s6 = std::sin(6.0f * 3.14159265f / 7.0f), c6 = std::cos(6.0f * 3.14159265f / 7.0f);
    ExpectVector(v[2 + 60 + 3], 1.0f + s6 * r, -2.0f + c6 * r, 3.0f);
    // Ring 3, vertex 7: azimuth 7 pi/6.
    const float s3 = std::sin(3.0f * 3.14159265f / 7.0f), c3 = std::cos(3.0f * 3.14159265f / 7.0f);
    const float p7 = 7.0f * 3.14159265f / 6.0f;
    ExpectVector(v[2 + 24 + 7], 1.0f + std::sin(p7) * s3 * r, -2.0f + c3 * r, 3.0f + std::cos(p7) * s3 * r);

    using T = std::vector<uint16_t>;
    EXPECT_EQ(Triangle(idx, 0), (T{0, 2, 3}));
    EXPECT_EQ(Triangle(idx, 11), (T{0, 13, 2}));
    EXPECT_EQ(Triangle(idx, 12), (T{1, 63, 62}));
    EXPECT_EQ(Triangle(idx, 23), (T{1, 62, 73}));
    EXPECT_EQ(Triangle(idx, 24), (T{2, 14, 15}));
    EXPECT_EQ(Triangle(idx, 25), (T{2, 15, 3}));
    EXPECT_EQ(Triangle(idx, 46), (T{13, 25, 14}));
    EXPECT_EQ(Triangle(idx, 47), (T{13, 14, 2}));
    EXPECT_EQ(Triangle(idx, 142), (T{61, 73, 62}));
    EXPECT_EQ(Triangle(idx, 143), (T{61, 62, 50}));
    for (uint16_t i : idx)
        EXPECT_LT(i, kSphereVertices);
}

TEST(LightVolumes, TheConeHasItsApexAFanABandAndAnEndCap)
{
    const Vector4 apex{0.5f, 1.0f, -1.0f, 1.0f};
    const float a = 0.6f, length = 3.0f;
    Vector4 v[kConeVertices];
    uint16_t idx[kConeIndices];
    ConeVolumeGeometry(apex, a, length, v, idx);
    ExpectVector(v[0], 0.5f, 1.0f, -1.0f);
    ExpectVector(v[1], 0.5f, 4.0f, -1.0f);
    ExpectVector(v[2], 0.5f + std::sin(a) * length, 1.0f + std::cos(a) * length, -1.0f);
    // Ring 1, k = 4: azimuth pi/2.
    ExpectVector(v[6], 0.5f, 1.0f + std::cos(a) * length, -1.0f + std::sin(a) * length);
    // Ring 2 at the far end, at half the angle.
    ExpectVector(v[18], 0.5f + std::sin(a * 0.5f) * length, 4.0f, -1.0f);
    const float p = 11.0f * 0.3926991f;
    ExpectVector(v[29], 0.5f + std::cos(p) * std::sin(a * 0.5f) * length, 4.0f,
                 -1.0f + std::sin(p) * std::sin(a * 0.5f) * length);
    // Every vertex is a point, which the light's matrix moves with its translation.
    for (uint32_t i = 0; i < kConeVertices; ++i)
        EXPECT_EQ(v[i].w, 1.0f) << i;
    using T = std::vector<uint16_t>;
    EXPECT_EQ(Triangle(idx, 0), (T{0, 2, 3}));
    EXPECT_EQ(Triangle(idx, 15), (T{0, 17, 2}));
    EXPECT_EQ(Triangle(idx, 16), (T{2, 18, 19}));
    EXPECT_EQ(Triangle(idx, 17), (T{2, 19, 3}));
    EXPECT_EQ(Triangle(idx, 46), (T{17, 33, 18}));
    EXPECT_EQ(Triangle(idx, 47), (T{17, 18, 2}));
    EXPECT_EQ(Triangle(idx, 48), (T{1, 19, 18}));
    EXPECT_EQ(Triangle(idx, 63), (T{1, 18, 33}));
}

TEST(LightVolumes, TheBoxAndTheQuad)
{
    Vector4 v[kBoxVertices];
    BoxVolumeGeometry(Vector4{-1, -2, -3, 1}, Vector4{4, 5, 6, 1}, v);
    // x from bit 0, y from bit 1, and z the maximum unless bit 2 is set.
    const float expected[8][3] = {{-1, -2, 6}, {4, -2, 6}, {-1, 5, 6}, {4, 5, 6},
                                  {-1, -2, -3}, {4, -2, -3}, {-1, 5, -3}, {4, 5, -3}};
    for (uint32_t i = 0; i < 8; ++i)
    {
        SCOPED_TRACE(i);
        ExpectVector(v[i], expected[i][0], expected[i][1], expected[i][2], 0.0f);
    }
    const uint16_t indices[36] = {2, 0, 1, 2, 1, 3, 6, 5, 4, 6, 7, 5, 6, 4, 0, 6, 0, 2,
                                  7, 3, 5, 3, 1, 5, 6, 2, 7, 2, 3, 7, 0, 4, 5, 5, 1, 0};
    for (uint32_t i = 0; i < 36; ++i)
        EXPECT_EQ(kBoxVolumeIndices[i], indices[i]) << i;
    Vector4 q[4];
    FullScreenQuadGeometry(q);
    ExpectVector(q[0], -1, 1, 0, 0.0f);
    ExpectVector(q[1], -1, -1, 0, 0.0f);
    ExpectVector(q[2], 1, 1, 0, 0.0f);
    ExpectVector(q[3], 1, -1, 0, 0.0f);
}

TEST(LightVolumes, ConeEntriesGoByTwoDegreesFromTheFirstRealCone)
{
    const float deg = 0.017453292f;
    struct Case
    {
        float degrees;
        uint32_t entry;
    } cases[] = {{0.0f, 1},  {1.0f, 1},   {1.99f, 1},  {2.01f, 1}, {4.01f, 2},   {30.0f, 15},
                 {89.9f, 44}, {90.1f, 45}, {95.0f, 45}, {-10.0f, 1}, {720.0f, 45}};
    for (const Case& c : cases)
        EXPECT_EQ(ConeEntryForAngle(c.degrees * deg), c.entry) << c.degrees;
    EXPECT_EQ(ConeEntryForAngle(std::nanf("")), 1u);

    ConeVolumeTable table;
    table.SetAngles();
    EXPECT_FLOAT_EQ(table.entries[1].cosine.x, std::cos(2.0f * deg));
    EXPECT_FLOAT_EQ(table.entries[1].reciprocal.w, 1.0f / (1.0f - std::cos(2.0f * deg)));
    EXPECT_NEAR(table.entries[45].cosine.y, 0.0f, 1e-6f);
    EXPECT_NEAR(table.entries[45].reciprocal.z, 1.0f, 1e-6f);
    EXPECT_FLOAT_EQ(table.entries[15].cosine.z, std::cos(30.0f * deg));
    EXPECT_TRUE(std::isfinite(table.entries[0].reciprocal.x));
    EXPECT_EQ(table.entries[7].mesh, nullptr);
}

TEST(LightVolumes, TheAttenuationRangeIsTheLargerRoot)
{
    auto splat = [](float f) { return Vector4{f, f, f, f}; };
    // Linear only: a = 0 gives c / q = (m/k - c2) / c1. k = 0.5, c1 = 0.25, c2 = 0.5, m = 3.
    {
        const float k = 0.5f, c1 = 0.25f, c2 = 0.5f, m = 3.0f;
        const Vector4 r = SolveAttenuationRange(splat(0.0f), splat(k * c1), splat(k * c2 - m));
        EXPECT_FLOAT_EQ(r.x, (m / k - c2) / c1);
        EXPECT_FLOAT_EQ(r.w, (m / k - c2) / c1);
    }
    // No real root in lane 0: 0 everywhere, even where another lane has one.
    {
        const Vector4 r = SolveAttenuationRange(Vector4{1, 1, 1, 1}, Vector4{0.5f, 4, 4, 4}, Vector4{1, 1, 1, 1});
        EXPECT_EQ(r.x, 0.0f);
        EXPECT_EQ(r.y, 0.0f);
        EXPECT_EQ(r.w, 0.0f);
    }
    // x^2 - 4 = 0 with b = 0 in every lane: the plain formula, 2.
    {
        const Vector4 r = SolveAttenuationRange(splat(1.0f), splat(0.0f), splat(-4.0f));
        EXPECT_FLOAT_EQ(r.x, 2.0f);
        EXPECT_FLOAT_EQ(r.z, 2.0f);
    }
    // 2x^2 - 3x - 2 = 0: roots 2 and -0.5.
    {
        const Vector4 r = SolveAttenuationRange(splat(2.0f), splat(-3.0f), splat(-2.0f));
        EXPECT_FLOAT_EQ(r.x, 2.0f);
    }
    // b of one lane above the threshold takes the stable form everywhere; per-lane results.
    {
        const Vector4 r =
            SolveAttenuationRange(Vector4{1, 1, 2, 1}, Vector4{0, 0, -3, 1e-6f}, Vector4{-9, -4, -2, -1});
        EXPECT_FLOAT_EQ(r.x, 3.0f);
        EXPECT_FLOAT_EQ(r.y, 2.0f);
        EXPECT_FLOAT_EQ(r.z, 2.0f);
        EXPECT_NEAR(r.w, 1.0f, 1e-5f);
    }
}
} // namespace light_volumes_tests

namespace light_volumes_tests
{
// A point light of colour (4, 2, 1) and k = 1 reaches 2: the camera 2.9 from it is inside its
// sphere, so it is batched, and at 3.0 it is outside and drawn as the sphere. A light without
// colour, or with none above 0, is skipped. A batched light fills the slot its specular flags
// choose, and the other slot is left alone.
TEST(LightVolumes, EachPointLightIsSkippedDrawnAsItsSphereOrBatched)
{
    const struct
    {
        const char* name;
        Vector4 colour;
        float distance;
        uint8_t specular;
        bool viewSpecular;
        PointLightCase taken;
        bool intoSpecular;
    } cases[] = {
        {"inside", {4, 2, 1, 1}, 2.9f, 0, true, PointLightCase::Batched, false},
        {"inside, specular", {4, 2, 1, 1}, 2.9f, 1, true, PointLightCase::Batched, true},
        {"inside, the view not specular", {4, 2, 1, 1}, 2.9f, 1, false, PointLightCase::Batched, false},
        {"outside", {4, 2, 1, 1}, 3.0f, 0, true, PointLightCase::Sphere, false},
        {"without colour", {0, 0, 0, 1}, 30.0f, 0, true, PointLightCase::Skipped, false},
        {"without colour, the camera at it", {0, 0, 0, 1}, 0.0f, 0, true, PointLightCase::Skipped, false},
        {"below nothing", {-1, -2, -0.5f, 1}, 0.5f, 0, true, PointLightCase::Skipped, false},
    };
    const Vector4 eye{10.0f, 1.0f, -4.0f, 1.0f};
    const RenderPrimitive* sphere = nullptr; // nothing to draw into: the decision alone
    LightDrawContext context;
    const LocalLightOptions options;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        PointLightRecord record{};
        record.position = Vector4{eye.x + 0.6f * c.distance, eye.y, eye.z + 0.8f * c.distance, 1.0f};
        record.colour = c.colour;
        record.specular = c.specular;
        PointLightSlot plain{}, specular{};
        plain.colour = specular.colour = Vector4{9, 9, 9, 9};
        EXPECT_EQ(ClassifyPointLight(record, plain, specular, eye, sphere, options, context, c.viewSpecular), c.taken);
        const PointLightSlot& filled = c.intoSpecular ? specular : plain;
        const PointLightSlot& other = c.intoSpecular ? plain : specular;
        if (c.taken == PointLightCase::Batched)
        {
            ExpectVector(filled.colour, 4.0f, 2.0f, 1.0f);
            EXPECT_FLOAT_EQ(filled.colour.w, 0.25f);
            EXPECT_FLOAT_EQ(filled.world.rows[0].x, 2.0f);
            EXPECT_FLOAT_EQ(filled.world.rows[3].x, record.position.x);
            // Camera-relative lighting: the position from the eye.
            ExpectVector(filled.position, 0.6f * c.distance, 0.0f, 0.8f * c.distance);
        }
        else
            EXPECT_EQ(filled.colour.x, 9.0f);
        EXPECT_EQ(other.colour.x, 9.0f);
    }
}
} // namespace light_volumes_tests
