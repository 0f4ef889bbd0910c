// The composite's layer fog, drawn through the OpenGL backend on Mesa with the world data's own
// program: a surface of one albedo, its light and its depth, under a perspective projection,
// faded to the fog colour by the layer fog the environment hands over. The layer's coefficients
// are built as the environment builds them from a layer of height H, thickness T and 1/50
// distance D (g = 4/T, s = g (camera height - H), d = 4/ln 2 x log2 50 / D / g), so the fog is
// checked against what the layer means: how much of the surface shows through at a distance.
// They run in the OpenGL shadow runs of the program (DOV_TEST_GRAPHICS=gl).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tools/world_data/world_program_gl_test_support.h"

namespace composite_fog_gl_test
{
using namespace platform;

constexpr uint32_t kSize = 4;
constexpr uint32_t kFloat4 = 116;
constexpr uint32_t kR32f = 114;
constexpr uint32_t kPoint = 1;

struct Texel
{
    float r, g, b, a;
};

class CompositeFogGlTest : public gl_test::WorldProgramGlTest
{
protected:
    std::vector<GraphicsVertexElement> Layout() const override
    {
        return {{0, 0, 2, 0, 0, 0}, {0, 12, 1, 0, 5, 0}, {0xFF, 0, 17, 0, 0, 0}};
    }
};

// A camera at the layer's foot (s = 0) sees 1/50 of a surface through twice the layer's 1/50
// distance; one a thickness's quarter above the foot (s = 1), where the layer is a third as
// dense, through three times it; and half of the way in, 1/sqrt(50). Albedo (0.2, 0.6, 0.4) lit
// by a light of 2 is its albedo; the fog colour is (0.8, 0.85, 0.9).
TEST_F(CompositeFogGlTest, TheLayerFogLetsThroughWhatItsDistanceSays)
{
    const struct
    {
        const char* name;
        float thickness, distance, s, depth;
        float through; // the share of the surface that shows
    } cases[] = {{"at the foot, twice the distance", 20.0f, 3000.0f, 0.0f, 6000.0f, 0.02f},
                 {"above the foot, three times it", 40.0f, 500.0f, 1.0f, 1500.0f, 0.02f},
                 {"at the foot, the distance itself", 10.0f, 1000.0f, 0.0f, 1000.0f, 0.1414214f},
                 {"near, in a thin layer", 4.0f, 1500.0f, 0.0f, 85.0f, 0.8950813f}};
    const float albedo[3] = {0.2f, 0.6f, 0.4f}, fog[3] = {0.8f, 0.85f, 0.9f};
    // A perspective projection, near 0.5 and far 10000: clip z = A z + B, clip w = z.
    const float nearPlane = 0.5f, farPlane = 10000.0f;
    const float a = farPlane / (farPlane - nearPlane), b = -nearPlane * farPlane / (farPlane - nearPlane);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const float g = 4.0f / c.thickness;
        const float d = 5.7707801f * (5.6438599f / c.distance) / g;
        const float coefficients[4] = {g, c.s, d, d / (std::exp2(c.s) + 1.0f)};
        GraphicsSurface* target = Target(kSize, kSize, kFloat4);
        device->SetVertexShader(ProgramFile("screen_quad.vsa"));
        device->SetPixelShader(ProgramFile("composite.psa"));
        const float place[2][4] = {{-1, -1, 0.5f, 0}, {2, 2, 0, 0}};
        device->SetVertexShaderConstantF(0, &place[0][0], 2);
        const float fogColour[4] = {fog[0], fog[1], fog[2], 1.0f};
        device->SetPixelShaderConstantF(0, fogColour, 1);
        device->SetPixelShaderConstantF(1, coefficients, 1);
        const float projection[4][4] = {{1.2f, 0, 0, 0}, {0, 1.6f, 0, 0}, {0, 0, a, 1}, {0, 0, b, 0}};
        device->SetPixelShaderConstantF(5, &projection[0][0], 4);
        Sample(1, Texture<Texel>(1, 1, kFloat4, [&](uint32_t, uint32_t) { return Texel{albedo[0], albedo[1], albedo[2], 1}; }),
               kPoint);
        Sample(2, Texture<Texel>(1, 1, kFloat4, [](uint32_t, uint32_t) { return Texel{2, 2, 2, 0}; }), kPoint);
        const float depthValue = a + b / c.depth;
        Sample(3, Texture<float>(1, 1, kR32f, [&](uint32_t, uint32_t) { return depthValue; }), kPoint);
        const gl_test::QuadVertex strip[4] = {{0, 0, 0, 0, 0}, {1, 0, 0, 1, 0}, {0, 1, 0, 0, 1}, {1, 1, 0, 1, 1}};
        DrawStrip(strip);
        const std::vector<Texel> got = ReadTexels<Texel>(target, kSize, kSize, kFloat4);
        for (uint32_t i = 0; i < kSize * kSize; ++i)
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR((&got[i].r)[k], fog[k] + (albedo[k] - fog[k]) * c.through, 2e-4f)
                    << "pixel " << i << " channel " << k;
    }
}
} // namespace composite_fog_gl_test
