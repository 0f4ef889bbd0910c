// The local lights the camera stands inside, drawn through the OpenGL backend on Mesa with the
// world data's own programs: the light buffer pass draws them as its full-screen quad (corners in
// clip space at depth 0) with the full-screen techniques of the point, spot and cop materials, one
// to four lights at once, and each light must reach the pixels whose points lie within its reach
// and no others. They run in the OpenGL shadow runs of the program (DOV_TEST_GRAPHICS=gl).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "tools/world_data/global_render_data.h"
#include "tools/world_data/world_program_gl_test_support.h"

namespace light_quad_gl_test
{
using namespace platform;

constexpr uint32_t kSize = 64;
constexpr uint32_t kR32f = 114;

class LightQuadGlTest : public gl_test::WorldProgramGlTest
{
protected:
    std::vector<GraphicsVertexElement> Layout() const override
    {
        return {{0, 0, 2, 0, 0, 0}, {0, 12, 1, 0, 5, 0}, {0xFF, 0, 17, 0, 0, 0}};
    }

    // The pass of the material's shader, as the data tool writes it, that draws the technique:
    // the one written for it, else the first of the technique's names a pass carries, as the
    // renderer falls back ("FullScreen,Default" at 23, "FullScreenNoSpecular,FullScreen,Default"
    // at 24).
    static const WorldData::PassSource& PassFor(const char* material, uint8_t technique)
    {
        const char* prefix = nullptr;
        for (const WorldData::GlobalMaterialSource& m : WorldData::GlobalMaterials())
            if (std::strstr(m.name, material) != nullptr)
                prefix = m.shader;
        const std::vector<std::string> names = technique == 23 ? std::vector<std::string>{"FullScreen", "Default"}
                                               : std::vector<std::string>{"FullScreenNoSpecular", "FullScreen", "Default"};
        for (const WorldData::GlobalShaderSource& s : WorldData::GlobalShaders())
        {
            if (prefix == nullptr || std::strcmp(s.prefix, prefix) != 0)
                continue;
            for (const WorldData::PassSource& p : s.passes)
                if (std::find(p.techniques.begin(), p.techniques.end(), technique) != p.techniques.end())
                    return p;
            for (const std::string& name : names)
                for (const WorldData::PassSource& p : s.passes)
                    if (name == p.name)
                        return p;
        }
        ADD_FAILURE() << "no pass of " << material << " draws technique " << int(technique);
        static const WorldData::PassSource none{};
        return none;
    }

    GraphicsTexture* Filled(uint32_t format, uint32_t texel)
    {
        return Texture<uint32_t>(kSize, kSize, format, [texel](uint32_t, uint32_t) { return texel; });
    }
};

struct Light
{
    float position[4]; // about the camera; a spot's cone cosine in w
    float colour[4];   // times its intensity; 1 / reach² in w
    float direction[4];
};

struct Probe
{
    float x, y;
    float rgb[3];
};

struct Case
{
    const char* material;
    uint8_t technique;
    std::vector<Light> lights;
    std::vector<Probe> probes;
};

// A wall facing the camera at depth 0.5, its points (x, y, 0.5) about the camera (the inverse
// projection is the identity). A light 0.2 in front of it at (0.5, 0.5) with reach 0.5 gives the
// point under it 1 - 0.2² x 4 = 0.84 of its colour, and (0.75, 0.5), 0.1025 away squared, 0.59 of
// it by the cosine 0.2 / 0.3202 = 0.6247: 0.3686. A spot aimed along +x with a 60-degree cone
// adds the cone's (0.7809 - 0.5) x 2 = 0.5617 there (0.2070) and lights nothing of its other side.
TEST_F(LightQuadGlTest, EachLightTheCameraIsInsideReachesOnlyThePixelsWithinItsReach)
{
    const float dark[3] = {0, 0, 0};
    const Light red{{0.5f, 0.5f, 0.3f, 0}, {0.8f, 0.4f, 0.2f, 4}, {}};
    const Light spot{{0.5f, 0.5f, 0.3f, 0.5f}, {0.8f, 0.4f, 0.2f, 4}, {-1, 0, 0, 2}};
    const std::vector<Case> cases = {
        {"LightBuffer_Point?",
         23,
         {red},
         {{0.5f, 0.5f, {0.672f, 0.336f, 0.168f}},
          {0.75f, 0.5f, {0.2949f, 0.1474f, 0.0737f}},
          {0.25f, 0.5f, {0.2949f, 0.1474f, 0.0737f}},
          {0.5f, 0.0f, {dark[0], dark[1], dark[2]}},
          {-0.5f, -0.5f, {dark[0], dark[1], dark[2]}}}},
        {"LightBuffer_Cop?", 24, {red}, {{0.5f, 0.5f, {0.672f, 0.336f, 0.168f}}, {-0.5f, 0.5f, {0, 0, 0}}}},
        // Four at once, one in each quarter, each lighting its own.
        {"LightBuffer_Point4",
         24,
         {{{0.5f, 0.5f, 0.3f, 0}, {1, 0, 0, 4}, {}},
          {{-0.5f, 0.5f, 0.3f, 0}, {0, 1, 0, 4}, {}},
          {{-0.5f, -0.5f, 0.3f, 0}, {0, 0, 1, 4}, {}},
          {{0.5f, -0.5f, 0.3f, 0}, {1, 1, 0, 4}, {}}},
         {{0.5f, 0.5f, {0.84f, 0, 0}},
          {-0.5f, 0.5f, {0, 0.84f, 0}},
          {-0.5f, -0.5f, {0, 0, 0.84f}},
          {0.5f, -0.5f, {0.84f, 0.84f, 0}},
          {0.0f, 0.0f, {0, 0, 0}}}},
        // Two: the third and fourth entries, left as they were, add nothing.
        {"LightBuffer_Cop2",
         23,
         {{{0.5f, 0.5f, 0.3f, 0}, {1, 0, 0, 4}, {}}, {{-0.5f, -0.5f, 0.3f, 0}, {0, 0, 1, 4}, {}}},
         {{0.5f, 0.5f, {0.84f, 0, 0}}, {-0.5f, -0.5f, {0, 0, 0.84f}}, {-0.5f, 0.5f, {0, 0, 0}}, {0.5f, -0.5f, {0, 0, 0}}}},
        {"LightBuffer_Cone?",
         24,
         {spot},
         {{0.75f, 0.5f, {0.1656f, 0.0828f, 0.0414f}}, {0.25f, 0.5f, {0, 0, 0}}, {-0.5f, -0.5f, {0, 0, 0}}}},
        {"LightBuffer_Cone3",
         23,
         {spot, {{-0.5f, -0.5f, 0.3f, 0.5f}, {0, 0, 1, 4}, {0, 1, 0, 2}}, {{9, 9, 9, 0.5f}, {1, 1, 1, 4}, {-1, 0, 0, 2}}},
         {{0.75f, 0.5f, {0.1656f, 0.0828f, 0.0414f}},
          // The second aims down (its direction turned round is +y), away from the point above it.
          {-0.5f, -0.25f, {0, 0, 0}},
          {-0.5f, -0.75f, {0, 0, 0.2070f}}}},
    };
    // The G-buffer: every normal facing the camera (0, 0, -1), every depth 0.5.
    GraphicsTexture* normals = Filled(kArgb, 0xFF808000u);
    GraphicsTexture* depths = Filled(kR32f, 0x3F000000u);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.material) + " at technique " + std::to_string(c.technique));
        GraphicsSurface* light = Target(kSize, kSize);
        const WorldData::PassSource& pass = PassFor(c.material, c.technique);
        ASSERT_NE(pass.vertexProgram, nullptr);
        device->SetVertexShader(ProgramFile(pass.vertexProgram));
        device->SetPixelShader(ProgramFile(pass.pixelProgram));
        const float common[4] = {0.125f, 8.0f, 0.5f / kSize, 0.5f / kSize};
        device->SetVertexShaderConstantF(0, common, 1);
        Sample(0, normals, 1);
        Sample(1, depths, 1);
        // c4-c7 inverseViewProj, then the lights' positions (c8), colours (c12) and directions
        // (c16), one register each or four.
        float constants[20][4] = {};
        const float identity[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
        std::memcpy(constants[4], identity, sizeof identity);
        for (uint32_t i = 0; i < 4; ++i)
        {
            // What an earlier batch left in the entries this one does not fill.
            const float stale[4] = {0.0f, 0.0f, 0.45f, 0.0f};
            const float bright[4] = {1, 1, 1, 0.001f};
            std::memcpy(constants[8 + i], i < c.lights.size() ? c.lights[i].position : stale, 16);
            std::memcpy(constants[12 + i], i < c.lights.size() ? c.lights[i].colour : bright, 16);
            std::memcpy(constants[16 + i], i < c.lights.size() ? c.lights[i].direction : stale, 16);
        }
        device->SetPixelShaderConstantF(0, &constants[0][0], 20);
        DrawStrip(gl_test::FullScreenLightQuad().corners);
        const std::vector<uint32_t> got = ReadArgb(light, kSize, kSize, "light_quad");
        for (const Probe& p : c.probes)
        {
            const std::string what = "at (" + std::to_string(p.x) + ", " + std::to_string(p.y) + ")";
            gl_test::ExpectArgbColour(gl_test::PixelAtClip(got, kSize, p.x, p.y), p.rgb, what.c_str(), 3.0f);
        }
    }
}
} // namespace light_quad_gl_test
