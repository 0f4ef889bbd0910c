// The depth-faded particles' programs drawn through the OpenGL backend on Mesa: a white sprite
// across the whole view at 10 m, over a depth raster that puts the scene behind it at 9 m, 10.25 m
// and 12 m, with the fade constants the effects give it for a fade distance of 0.5 m. Its alpha is
// how far the scene lies behind it in fade distances: none where the scene is in front of it, half
// a quarter of a metre behind it, whole a fade distance and more behind it. They run in the OpenGL
// shadow runs of the program (DOV_TEST_GRAPHICS=gl).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "tools/world_data/world_program_gl_test_support.h"

namespace particle_fade_gl_test
{
using namespace platform;

constexpr uint32_t kSize = 64;
constexpr uint32_t kR32F = 114;
constexpr uint32_t kPoint = 1;

class ParticleFadeGlTest : public gl_test::WorldProgramGlTest
{
protected:
    // The particles' corner: a float3 position, a colour of four bytes (red first) and a float2
    // texture coordinate.
    std::vector<GraphicsVertexElement> Layout() const override
    {
        return {{0, 0, 2, 0, 0, 0}, {0, 12, 8, 0, 10, 0}, {0, 16, 1, 0, 5, 0}, {0xFF, 0, 17, 0, 0, 0}};
    }
};

struct Corner
{
    float position[3];
    uint8_t colour[4];
    float uv[2];
};

TEST_F(ParticleFadeGlTest, TheSpriteFadesByHowFarTheSceneLiesBehindItInFadeDistances)
{
    const float n = 0.5f, f = 1000.0f, s = 0.5f, at = 10.0f;
    // The view's projection, rows: x and y as they are, the depth from 0 at n to 1 at f, w = z.
    const float constants[4][4] = {
        {1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, f / (f - n), 1}, {0, 0, -n * f / (f - n), 0}};
    // The raster's depth of a scene point at view distance z.
    const auto depth = [&](float z) { return f / (f - n) - n * f / ((f - n) * z); };
    // Top half: the scene at 9 m (left), 10.25 m (middle) and 12 m (right); the bottom half at 12 m.
    GraphicsTexture* raster = Texture<float>(kSize, kSize, kR32F,
                                             [&](uint32_t x, uint32_t y)
                                             {
                                                 if (y >= kSize / 2)
                                                     return depth(12.0f);
                                                 return x < 21 ? depth(9.0f) : x < 43 ? depth(10.25f) : depth(12.0f);
                                             });
    // The fade constants for the fade distance s and the view's n and f.
    const float a = -2.0f * n * f / (f - n), v = s / a;
    const float fade[2][4] = {{v * 0.9960938f, v * 0.0038909914f, v * 1.5199185e-5f, v * (-(n + f) / (f - n))},
                              {0.0f, 0.0f, 1.0f / s, v}};

    GraphicsSurface* target = Target(kSize, kSize);
    device->SetVertexShader(ProgramFile("particle_fade.vsa"));
    device->SetPixelShader(ProgramFile("particle_fade.psa"));
    device->SetVertexShaderConstantF(0, &constants[0][0], 4);
    device->SetPixelShaderConstantF(0, &fade[0][0], 2);
    Sample(0, raster, kPoint);
    // A white sprite 10 m away, well past the view's edges.
    const Corner strip[4] = {{{-2 * at, 2 * at, at}, {255, 255, 255, 255}, {0, 0}},
                             {{2 * at, 2 * at, at}, {255, 255, 255, 255}, {1, 0}},
                             {{-2 * at, -2 * at, at}, {255, 255, 255, 255}, {0, 1}},
                             {{2 * at, -2 * at, at}, {255, 255, 255, 255}, {1, 1}}};
    DrawStrip(strip);
    const std::vector<uint32_t> got = ReadArgb(target, kSize, kSize, "particle_fade");
    const auto alpha = [&](uint32_t x, uint32_t y) { return int(got[size_t(y) * kSize + x] >> 24); };
    const auto white = [&](uint32_t x, uint32_t y) { return got[size_t(y) * kSize + x] & 0xFFFFFFu; };
    struct Case
    {
        uint32_t x, y;
        int alpha;
        const char* what;
    };
    const Case cases[] = {
        {10, 10, 0, "the scene 1 m in front of the sprite"},
        {32, 10, 128, "the scene a quarter of a metre behind it: half faded"},
        {53, 10, 255, "the scene 2 m behind it: whole"},
        {10, 53, 255, "the bottom half, the scene 2 m behind it"},
        {53, 53, 255, "the bottom half's right"},
    };
    for (const Case& c : cases)
    {
        EXPECT_NEAR(alpha(c.x, c.y), c.alpha, 3) << c.what;
        EXPECT_EQ(white(c.x, c.y), 0xFFFFFFu) << c.what;
    }
}
} // namespace particle_fade_gl_test
