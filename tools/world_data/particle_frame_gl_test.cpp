// The frames' material's programs drawn through the OpenGL backend on Mesa over the test world's
// particle atlas: four sprites, each a quarter of the view, on frames 5, 250, 21 and 254. Each
// shows its cell of the atlas (the frame modulo 16: cells 5, 10, 5 and 14) whole across it,
// times its corners' colour. They run in the OpenGL shadow runs of the program
// (DOV_TEST_GRAPHICS=gl).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tools/world_data/effect_data.h"
#include "tools/world_data/world_program_gl_test_support.h"

namespace particle_frame_gl_test
{
using namespace platform;

constexpr uint32_t kSize = 64;
constexpr uint32_t kPoint = 1;

class ParticleFrameGlTest : public gl_test::WorldProgramGlTest
{
protected:
    std::vector<GraphicsVertexElement> Layout() const override { return gl_test::ColourUv4Layout(); }
};

using Corner = gl_test::ColourUv4Corner;

TEST_F(ParticleFrameGlTest, EachSpriteShowsTheAtlasCellOfItsFrameTimesItsColour)
{
    const std::vector<uint32_t> atlas = WorldData::ParticleAtlasTexels();
    GraphicsTexture* texture = Texture<uint32_t>(WorldData::kParticleAtlasSize, WorldData::kParticleAtlasSize, kArgb,
                                                 [&](uint32_t x, uint32_t y)
                                                 { return atlas[size_t(y) * WorldData::kParticleAtlasSize + x]; });
    GraphicsSurface* target = Target(kSize, kSize);
    device->SetVertexShader(ProgramFile("particle_frame.vsa"));
    device->SetPixelShader(ProgramFile("particle_frame.psa"));
    // The view's projection: the identity, so the world is the clip space.
    const float constants[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    device->SetVertexShaderConstantF(0, &constants[0][0], 4);
    // Point filtered, so that each pixel takes the one texel under it: a quarter of the view is
    // 32 pixels a side, a cell 32 texels.
    Sample(0, texture, kPoint);
    struct Case
    {
        float frame;
        uint32_t cell;
        float left, top;
        uint8_t colour[4];
    };
    const Case cases[4] = {{5.0f, 5, -1.0f, 1.0f, {255, 255, 255, 255}},
                           {250.0f, 10, 0.0f, 1.0f, {255, 255, 255, 255}},
                           {21.0f, 5, -1.0f, 0.0f, {255, 128, 64, 255}},
                           {254.0f, 14, 0.0f, 0.0f, {200, 220, 255, 128}}};
    for (const Case& c : cases)
    {
        const float l = c.left, r = c.left + 1.0f, t = c.top, b = c.top - 1.0f, f = c.frame;
        const Corner strip[4] = {{{l, t, 0.5f}, {c.colour[0], c.colour[1], c.colour[2], c.colour[3]}, {0, 0, f, 0}},
                                 {{r, t, 0.5f}, {c.colour[0], c.colour[1], c.colour[2], c.colour[3]}, {1, 0, f, 0}},
                                 {{l, b, 0.5f}, {c.colour[0], c.colour[1], c.colour[2], c.colour[3]}, {0, 1, f, 0}},
                                 {{r, b, 0.5f}, {c.colour[0], c.colour[1], c.colour[2], c.colour[3]}, {1, 1, f, 0}}};
        DrawStrip(strip);
    }
    const std::vector<uint32_t> got = ReadArgb(target, kSize, kSize, "particle_frames");
    for (uint32_t q = 0; q < 4; ++q)
    {
        const Case& c = cases[q];
        const uint32_t x0 = c.left < 0 ? 0 : 32, y0 = c.top > 0 ? 0 : 32;
        const uint32_t cx = (c.cell % 4) * 32, cy = (c.cell / 4) * 32;
        uint32_t wrong = 0, shown = 0;
        for (uint32_t y = 0; y < 32; ++y)
            for (uint32_t x = 0; x < 32; ++x)
            {
                const uint32_t texel = atlas[size_t(cy + y) * WorldData::kParticleAtlasSize + cx + x];
                const uint32_t pixel = got[size_t(y0 + y) * kSize + x0 + x];
                // Alpha, red, green, blue: the texel's channel times the colour's.
                const uint8_t colour[4] = {c.colour[3], c.colour[0], c.colour[1], c.colour[2]};
                bool same = true;
                for (uint32_t k = 0; k < 4; ++k)
                {
                    const int shift = 24 - 8 * int(k);
                    const float want = float((texel >> shift) & 0xFF) * float(colour[k]) / 255.0f;
                    same = same && std::abs(float((pixel >> shift) & 0xFF) - want) <= 2.0f;
                }
                wrong += same ? 0 : 1;
                shown += (texel >> 24) > 128 ? 1 : 0;
            }
        EXPECT_EQ(wrong, 0u) << "frame " << c.frame << ": pixels unlike cell " << c.cell;
        EXPECT_GT(shown, 40u) << "cell " << c.cell << " shows a blob";
    }
    // Frames 5 and 21 share their cell; frames 5 and 250 do not, and their pictures differ.
    uint32_t differing = 0;
    for (uint32_t y = 0; y < 32; ++y)
        for (uint32_t x = 0; x < 32; ++x)
            differing += std::abs(int(got[size_t(y) * kSize + x] >> 24) - int(got[size_t(y) * kSize + 32 + x] >> 24)) > 64;
    EXPECT_GT(differing, 20u);
}
} // namespace particle_frame_gl_test
