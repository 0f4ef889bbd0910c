// The key light over the G-buffer, drawn through the OpenGL backend on Mesa with the world data's
// own programs: two surfaces go into the G-buffer as the world's opaque shader draws them, then
// the key light material's pass draws the light buffer pass's full-screen quad (its corners in
// clip space at depth 0, no texture coordinate of its own) under the pass's depth and stencil
// states, into the light target. Each pixel must take the key light as its own surface's normal
// turns it, and the sky's irradiance from the irradiance cube along that normal. They run in the OpenGL shadow runs of the program (DOV_TEST_GRAPHICS=gl).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "effects/lighting/dynamic_light_list.h"
#include "render/device/device.h"
#include "render/device/state_blocks.h"
#include "tools/world_data/global_render_data.h"
#include "tools/world_data/world_program_gl_test_support.h"

namespace key_light_gl_test
{
using namespace platform;

constexpr uint32_t kSize = 64;
constexpr uint32_t kR32f = 114;
constexpr uint32_t kD24s8 = 75;

class KeyLightGlTest : public gl_test::WorldProgramGlTest
{
protected:
    std::vector<GraphicsVertexElement> Layout() const override
    {
        return {{0, 0, 2, 0, 0, 0}, {0, 12, 2, 0, 3, 0}, {0, 24, 1, 0, 5, 0}, {0, 32, 4, 0, 10, 0}, {0xFF, 0, 17, 0, 0, 0}};
    }

    void TearDown() override
    {
        if (m_swapped)
            GetDeviceGlobals().device = m_saved;
        gl_test::WorldProgramGlTest::TearDown();
    }

    // The key light material's pass as the data tool writes it.
    static const WorldData::PassSource& KeyLightPass()
    {
        for (const WorldData::GlobalShaderSource& s : WorldData::GlobalShaders())
            if (std::strcmp(s.prefix, "GLOBAL_KEY_LIGHT") == 0)
                return s.passes.at(0);
        ADD_FAILURE() << "no key light shader";
        static const WorldData::PassSource none{};
        return none;
    }

    // A render-target texture's level; the texture itself through `texture`.
    GraphicsSurface* Level(uint32_t format, uint32_t usage, GraphicsTexture** texture = nullptr)
    {
        GraphicsTexture* t = nullptr;
        EXPECT_EQ(device->CreateTexture(kSize, kSize, 1, usage, format, kPoolDefault, &t), kGraphicsOk);
        Keep(t);
        GraphicsSurface* level = nullptr;
        EXPECT_EQ(t->GetSurfaceLevel(0, 0, &level), kGraphicsOk);
        if (texture != nullptr)
            *texture = t;
        return Keep(level);
    }

    // A rectangle of the world at depth 0.5 with its normal and colour.
    void DrawSurface(float x0, float y0, float x1, float y1, float nx, float ny, float nz,
                     uint32_t colour = 0xFF808080u)
    {
        const gl_test::SurfaceVertex strip[4] = {{x0, y1, 0.5f, nx, ny, nz, 0, 0, colour},
                                                 {x1, y1, 0.5f, nx, ny, nz, 1, 0, colour},
                                                 {x0, y0, 0.5f, nx, ny, nz, 0, 1, colour},
                                                 {x1, y0, 0.5f, nx, ny, nz, 1, 1, colour}};
        DrawStrip(strip);
    }

    // world and ViewProjectionModified, both the identity: the world is the clip space.
    void IdentityMatrices()
    {
        const float matrices[8][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1},
                                      {1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
        device->SetVertexShaderConstantF(0, &matrices[0][0], 8);
    }

    // The render layer's device, which the pass's stencil goes to, while the test draws.
    GraphicsDevice* m_saved = nullptr;
    bool m_swapped = false;
};

uint32_t At(const std::vector<uint32_t>& picture, float x, float y)
{
    return gl_test::PixelAtClip(picture, kSize, x, y);
}

void ExpectColour(uint32_t got, const float want[3], const char* what)
{
    gl_test::ExpectArgbColour(got, want, what, 2.5f);
}

// The key light comes down at (0, -0.8, 0.6), colour (0.5, 0.75, 1). A floor whose normal leans
// off the vertical, (0.36, 0.8, 0.48), takes cos 0.352 of it, a wall facing -z (lower than the
// floor) cos 0.6. Each takes on top the sky's irradiance 4 t^2 of the cube face its normal points
// into: the floor the +y face's (0x30, 0x48, 0x60), (0.1417, 0.3189, 0.5669), the wall the -z
// face's (0x40, 0x20, 0x10), (0.2520, 0.0630, 0.0157). Where nothing was drawn (the G-buffer
// clear's normal faces down, its mask is 0) nothing is lit, though the cube's -y face is bright;
// and a floor pixel whose stencil the G-buffer left below 128 is not lit.
TEST_F(KeyLightGlTest, EachPixelTakesTheKeyLightAndTheSkyByItsOwnSurfacesNormal)
{
    // The G-buffer: normal, albedo, specular and view depth, over a depth and stencil buffer
    // cleared as the main view's depth set-up clears it (depth 1, stencil 255).
    GraphicsTexture* normals = nullptr;
    GraphicsSurface* normal = Level(kArgb, kUsageRenderTarget, &normals);
    GraphicsSurface* targets[4] = {normal, Level(kArgb, kUsageRenderTarget), Level(kArgb, kUsageRenderTarget),
                                   Level(kR32f, kUsageRenderTarget)};
    GraphicsSurface* depth = nullptr;
    ASSERT_EQ(device->CreateDepthStencilSurface(kSize, kSize, kD24s8, 0, 0, 0, &depth), kGraphicsOk);
    Keep(depth);
    device->SetDepthStencilSurface(depth);
    // What the G-buffer clear leaves where nothing is drawn: a normal facing down.
    for (uint32_t i = 0; i < 4; ++i)
        device->SetRenderTarget(i, targets[i]);
    device->SetViewport({0, 0, kSize, kSize, 0.0f, 1.0f});
    ASSERT_EQ(device->Clear(0, nullptr, 7, 0xFF800080u, 1.0f, 255), kGraphicsOk);
    device->SetVertexShader(ProgramFile("world_gbuffer.vsa"));
    device->SetPixelShader(ProgramFile("world_gbuffer.psa"));
    IdentityMatrices();
    device->SetRenderState(7, 1);   // depth test
    device->SetRenderState(14, 1);  // depth writes
    device->SetRenderState(23, 4);  // less or equal
    DrawSurface(-0.875f, -0.875f, -0.125f, 0.875f, 0.36f, 0.8f, 0.48f);
    DrawSurface(0.125f, -0.875f, 0.875f, 0.5f, 0, 0, -1);
    // A corner of the floor carries a stencil value the key light must pass over.
    const int32_t corner[4] = {8, 8, 16, 16};
    ASSERT_EQ(device->Clear(1, corner, 4, 0, 1.0f, 127), kGraphicsOk);

    // The light target over the same depth and stencil; the quad as the light buffer pass builds
    // it, under its states: depth less or equal without writes, then the pass's stencil.
    GraphicsSurface* light = Level(kArgb, kUsageRenderTarget);
    device->SetRenderTarget(0, light);
    for (uint32_t i = 1; i < 4; ++i)
        device->SetRenderTarget(i, nullptr);
    device->SetViewport({0, 0, kSize, kSize, 0.0f, 1.0f});
    ASSERT_EQ(device->Clear(0, nullptr, 1, 0, 1.0f, 0), kGraphicsOk);
    GraphicsVertexDeclaration* screen = nullptr;
    const GraphicsVertexElement screenLayout[] = {{0, 0, 2, 0, 0, 0}, {0, 12, 1, 0, 5, 0}, {0xFF, 0, 17, 0, 0, 0}};
    ASSERT_EQ(device->CreateVertexDeclaration(screenLayout, &screen), kGraphicsOk);
    Keep(screen);
    device->SetVertexDeclaration(screen);
    const WorldData::PassSource& pass = KeyLightPass();
    device->SetVertexShader(ProgramFile(pass.vertexProgram));
    device->SetPixelShader(ProgramFile(pass.pixelProgram));
    // deferred_common: (1/8, 8, half a pixel across, half a pixel down).
    const float common[4] = {0.125f, 8.0f, 0.5f / kSize, 0.5f / kSize};
    device->SetVertexShaderConstantF(0, common, 1);
    // KeyLightColour, KeyLightDirection.
    const float key[2][4] = {{0.5f, 0.75f, 1.0f, 1.0f}, {0.0f, -0.8f, 0.6f, 0.0f}};
    device->SetPixelShaderConstantF(0, &key[0][0], 2);
    Sample(0, normals, 1);
    // The sky's irradiance cube, a colour of its own a face (+x, -x, +y, -y, +z, -z), and the
    // albedo as the G-buffer holds it: its mask 1 over the two surfaces, 0 where the clear is.
    const uint32_t faces[6] = {0xFF102030u, 0xFF203010u, 0xFF304860u, 0xFF808080u, 0xFF605040u, 0xFF402010u};
    GraphicsTexture* sky = gl_test::UniformCube(*device, faces);
    ASSERT_NE(sky, nullptr);
    Keep(sky);
    gl_test::SampleCube(*device, 3, sky);
    auto inside = [](float u, float v, float x0, float y0, float x1, float y1)
    { return u > x0 && u < x1 && v > y0 && v < y1; };
    GraphicsTexture* albedo = Texture<uint32_t>(kSize, kSize, kArgb,
                                                [&](uint32_t x, uint32_t y)
                                                {
                                                    const float u = (float(x) + 0.5f) / (kSize / 2) - 1.0f;
                                                    const float v = 1.0f - (float(y) + 0.5f) / (kSize / 2);
                                                    const bool drawn = inside(u, v, -0.875f, -0.875f, -0.125f, 0.875f) ||
                                                                       inside(u, v, 0.125f, -0.875f, 0.875f, 0.5f);
                                                    return drawn ? 0xFF808080u : 0x00808080u;
                                                });
    Sample(4, albedo, 1);
    BuildPresetStateBlocks();
    m_saved = GetDeviceGlobals().device;
    m_swapped = true;
    GetDeviceGlobals().device = device;
    DepthStencilState::Apply(DepthStencilPresets[2], true);
    ApplyLightBufferStencil();
    DrawStrip(gl_test::FullScreenLightQuad().corners);

    const std::vector<uint32_t> got = ReadArgb(light, kSize, kSize, "key_light");
    const float floor[3] = {0.3177f, 0.5829f, 0.9189f}, wall[3] = {0.5520f, 0.5130f, 0.6157f}, none[3] = {0, 0, 0};
    ExpectColour(At(got, -0.5f, 0.0f), floor, "the floor");
    ExpectColour(At(got, -0.25f, -0.75f), floor, "the floor's lower right");
    ExpectColour(At(got, 0.5f, 0.0f), wall, "the wall");
    ExpectColour(At(got, 0.75f, -0.75f), wall, "the wall's lower right");
    ExpectColour(At(got, 0.5f, 0.75f), none, "above the wall");
    ExpectColour(At(got, 0.0f, 0.0f), none, "between them");
    ExpectColour(At(got, -0.95f, 0.95f), none, "the top left corner");
    ExpectColour(At(got, -0.6f, 0.6f), none, "the floor's corner under stencil 127");
}

// The cars, drawn over the lit picture, are lit as the composite lights a surface, by half the
// light their faces take: the key light by its cosine, the sky's irradiance from the cube along the
// normal and the car's own quadric. Paint (1, 0.8, 0.6). The roof, its normal (0.36, 0.8, 0.48),
// takes the key light by cos 0.352, (0.176, 0.264, 0.352), the +y face's (0.1417, 0.3189, 0.5669)
// and the quadric's (0.15437, 0.36954, 0.14006); a face turned from the light (+z) only the +z
// face's (0.2520, 0.0630, 0.0157) and the quadric's constants and z terms, (0.04, 0.24, 0.14).
TEST_F(KeyLightGlTest, ACarsPaintTakesTheKeyLightTheSkyAndItsLampsByItsFacesNormal)
{
    GraphicsSurface* target = Target(kSize, kSize);
    device->SetVertexShader(ProgramFile("world_gbuffer.vsa"));
    device->SetPixelShader(ProgramFile("vehicle_forward.psa"));
    IdentityMatrices();
    // KeyLightColour, KeyLightDirection and IrradianceQuadric at the registers the car's program
    // names them: the constants (red, green, blue), the linear vectors of red, green and blue on
    // (x, y, z, x^2), then the quadratic ones on (x y, y z, z x, y^2).
    const float c[10][4] = {{},
                            {0.5f, 0.75f, 1.0f, 1.0f},
                            {0.0f, -0.8f, 0.6f, 0.0f},
                            {0.10f, 0.20f, 0.04f, 0.0f},
                            {0.04f, 0.08f, -0.06f, 0.02f},
                            {0.00f, 0.12f, 0.04f, -0.04f},
                            {-0.02f, 0.06f, 0.10f, 0.00f},
                            {0.04f, 0.00f, 0.02f, -0.02f},
                            {0.02f, 0.04f, 0.00f, 0.06f},
                            {0.00f, -0.04f, 0.08f, 0.02f}};
    device->SetPixelShaderConstantF(0, &c[0][0], 10);
    // The sky's irradiance cube as the main view binds it, a colour of its own a face.
    const uint32_t faces[6] = {0xFF102030u, 0xFF203010u, 0xFF304860u, 0xFF808080u, 0xFF402010u, 0xFF605040u};
    GraphicsTexture* sky = gl_test::UniformCube(*device, faces);
    ASSERT_NE(sky, nullptr);
    Keep(sky);
    gl_test::SampleCube(*device, 3, sky);
    DrawSurface(-0.875f, -0.875f, -0.125f, 0.875f, 0.36f, 0.8f, 0.48f, 0xFFFFCC99u);
    DrawSurface(0.125f, -0.875f, 0.875f, 0.875f, 0, 0, 1, 0xFFFFCC99u);
    const std::vector<uint32_t> got = ReadArgb(target, kSize, kSize, "car_key_light");
    const float roof[3] = {0.2360f, 0.3810f, 0.3177f}, away[3] = {0.1460f, 0.1212f, 0.0467f};
    ExpectColour(At(got, -0.5f, 0.0f), roof, "the roof");
    ExpectColour(At(got, 0.5f, 0.0f), away, "the face turned from the light");
}
} // namespace key_light_gl_test
