// The capsule quads' programs drawn through the OpenGL backend on Mesa: a quad across the whole
// view whose corners are already on the screen, with the texture coordinates a capsule quad's
// corners carry (their offsets from the head's and the tail's disc centres in the discs' radii).
// The corners pass as they are, whatever the view's matrix; the alpha is whole on the capsule's
// axis and falls to none at its edge, round both ends; the colour is the vertices'. They run in
// the OpenGL shadow runs of the program (DOV_TEST_GRAPHICS=gl).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tools/world_data/world_program_gl_test_support.h"

namespace particle_capsule_gl_test
{
using namespace platform;

constexpr uint32_t kSize = 64;

class ParticleCapsuleGlTest : public gl_test::WorldProgramGlTest
{
protected:
    std::vector<GraphicsVertexElement> Layout() const override { return gl_test::ColourUv4Layout(); }
};

using Corner = gl_test::ColourUv4Corner;

TEST_F(ParticleCapsuleGlTest, TheQuadShadesTheCapsuleBetweenItsDiscsWhereItsCornersSay)
{
    // The head at (-0.5, 0) with radius 0.25, the tail at (0.5, 0.25) with radius 0.5, in device
    // units.
    const float head[2] = {-0.5f, 0.0f}, tail[2] = {0.5f, 0.25f}, rh = 0.25f, rt = 0.5f;
    const auto corner = [&](float x, float y) {
        return Corner{{x, y, 0.5f},
                      {255, 160, 40, 200},
                      {(x - head[0]) / rh, (y - head[1]) / rh, (x - tail[0]) / rt, (y - tail[1]) / rt}};
    };
    GraphicsSurface* target = Target(kSize, kSize);
    device->SetVertexShader(ProgramFile("particle_capsule.vsa"));
    device->SetPixelShader(ProgramFile("particle_capsule.psa"));
    // A view-projection that would throw any corner it took off the screen.
    const float matrix[4][4] = {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {9, 9, 9, 1}};
    device->SetVertexShaderConstantF(0, &matrix[0][0], 4);
    const Corner strip[4] = {corner(-1, 1), corner(1, 1), corner(-1, -1), corner(1, -1)};
    DrawStrip(strip);
    const std::vector<uint32_t> got = ReadArgb(target, kSize, kSize, "particle_capsule");
    // The pixel whose centre is nearest the device point (x, y), y up.
    const auto at = [&](float x, float y) {
        const int px = int(std::floor((x * 0.5f + 0.5f) * kSize)), py = int(std::floor((0.5f - y * 0.5f) * kSize));
        return got[size_t(py) * kSize + size_t(px)];
    };
    struct Case
    {
        float x, y;
        int alpha;
        const char* what;
    };
    // Along the axis from the head to the tail the radius grows from 0.25 to 0.5; 0.2 of a radius
    // off the axis keeps 1 - 0.04 of the alpha, 0.7 of it 1 - 0.49.
    const Case cases[] = {
        {-0.5f, 0.0f, 200, "the head's centre"},
        {0.5f, 0.25f, 200, "the tail's centre"},
        {0.0f, 0.125f, 200, "halfway along the axis"},
        {-0.5f - 0.7f * 0.25f, 0.0f, 102, "beyond the head, 0.7 of its radius from its centre"},
        {0.5f + 0.2f * 0.5f, 0.25f, 192, "beyond the tail, 0.2 of its radius from its centre"},
        {-0.5f, 0.4f, 0, "above the head, past its radius"},
        {-0.95f, -0.9f, 0, "the view's far corner"},
        {0.5f, -0.4f, 0, "below the tail, past its radius"},
    };
    for (const Case& c : cases)
    {
        const uint32_t pixel = at(c.x, c.y);
        EXPECT_NEAR(int(pixel >> 24), c.alpha, 14) << c.what;
        if (c.alpha != 0)
        {
            EXPECT_EQ(pixel & 0xFFFFFFu, 0xFFA028u) << c.what;
        }
    }
}
} // namespace particle_capsule_gl_test
