// The local lights and the headlight beams, drawn through the OpenGL backend on Mesa with the
// world data's own programs: those the camera stands inside as the light buffer pass's
// full-screen quad (corners in clip space at depth 0) with the full-screen techniques of the
// point, spot, cop and headlight materials, one to four lights at once, and those it stands
// outside as their volume meshes (a sphere, a cone, a beam's frustum box) through the view's
// projection with the materials' volume techniques. Each light must reach the pixels whose points
// lie within its reach (a beam's, within its frustum) and no others. They run in the OpenGL
// shadow runs of the program (DOV_TEST_GRAPHICS=gl).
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
        // c0 deferred_common again, c4-c7 inverseViewProj, then the lights' positions (c8),
        // colours (c12) and directions (c16), one register each or four.
        float constants[20][4] = {};
        std::memcpy(constants[0], common, sizeof common);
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
// A light's volume: the unit sphere or cone of the light buffer pass's meshes, drawn indexed.
class LightVolumeGlTest : public LightQuadGlTest
{
protected:
    void DrawVolume(const KoMathVPU::Vector4* points, uint32_t count, const uint16_t* indices,
                    uint32_t indexCount)
    {
        std::vector<gl_test::QuadVertex> vertices;
        for (uint32_t i = 0; i < count; ++i)
            vertices.push_back({points[i].x, points[i].y, points[i].z, 0.0f, 0.0f});
        DrawIndexedList(vertices.data(), count, uint32_t(sizeof vertices[0]), indices, indexCount);
    }

    // The G-buffer of the wall (rows 28 and below, facing the camera, depth 0.9375) under the sky
    // (depth 1, its normal facing down), sampled as the light buffer pass samples it.
    void SampleWallAndSky()
    {
        Sample(0, Texture<uint32_t>(kSize, kSize, kArgb, [](uint32_t, uint32_t y)
                                    { return y >= 28 ? 0xFF808000u : 0xFF800080u; }), 1);
        Sample(1, Texture<float>(kSize, kSize, kR32f, [](uint32_t, uint32_t y) { return y >= 28 ? 0.9375f : 1.0f; }),
               1);
    }

    // The light buffer as the sky left it (0xFF204060, which the pixels a light leaves unlit
    // keep), with the programs of the material's pass at the technique; none when it has none.
    GraphicsSurface* SkyTarget(const char* material, uint8_t technique)
    {
        GraphicsSurface* light = Target(kSize, kSize);
        EXPECT_EQ(device->Clear(0, nullptr, 1, 0xFF204060u, 1.0f, 0), kGraphicsOk);
        const WorldData::PassSource& pass = PassFor(material, technique);
        if (pass.vertexProgram == nullptr)
            return nullptr;
        device->SetVertexShader(ProgramFile(pass.vertexProgram));
        device->SetPixelShader(ProgramFile(pass.pixelProgram));
        return light;
    }
};

struct PixelProbe
{
    uint32_t x, y; // the pixel, rows from the top
    float rgb[3];
};

struct VolumeCase
{
    const char* material;
    uint8_t technique;
    bool cone;
    std::vector<PixelProbe> probes;
};

// The camera at the origin looking along +z through a projection of 0.5 in x and y, near 1 and
// far 5 (clip = (0.5x, 0.5y, 1.25z - 1.25, z)); a wall facing it at z = 4 (depth 0.9375) over the
// picture's rows 28 and below, the sky (depth 1, its normal facing down) above them. The device
// puts a pixel's centre at its whole coordinates, so pixel (i, j) shows the wall's point
// (i - 32, 32 - j, 16) / 4. The light stands 0.5 before the wall at (0, 0, 4), colour
// (0.8, 0.4, 0.2) with w 0.25: reach 2, the camera 3.5 away, outside. On the wall right under it
// (pixel (32, 32)) it gives 1 - 0.25 / 4 = 0.9375 of its colour; 0.5 to the side (pixel 34) it is
// 0.5 away squared: 0.875 by the cosine 0.7071, 0.6187; 1 to the side (pixel 36) 1.25: 0.6875 by
// 0.4472, 0.3075; 2 to the side (pixel 40) 4.25, beyond its reach though the sphere covers the
// pixel. 1.25 below (pixel (32, 37)) 1.8125: 0.5469 by 0.3714, 0.2031. The sky's pixel (32, 24)
// lies inside the sphere's outline, its point (0, 2.5, 5) out of reach. The spot aims at the wall
// with a 30-degree cone (cos 0.8660, 1 / (1 - cos) 7.4641): its pixel 33, 0.25 to the side, takes
// 0.9219 by the cosine 0.8944 and the cone's (0.8944 - 0.8660) x 7.4641 = 0.2120, 0.1748; the
// wall 0.5 to the side is outside the cone. A pixel the light leaves unlit is not written: it
// keeps what the light buffer held.
TEST_F(LightVolumeGlTest, EachLightTheCameraIsOutsideLightsOnlyThePointsItsVolumeCoversWithinItsReach)
{
    // What the light buffer held before: the sky's colour 0xFF204060.
    const float kSky[3] = {0x20 / 255.0f, 0x40 / 255.0f, 0x60 / 255.0f};
    const std::vector<PixelProbe> sphere = {{32, 32, {0.75f, 0.375f, 0.1875f}},
                                            {34, 32, {0.4950f, 0.2475f, 0.1237f}},
                                            {30, 32, {0.4950f, 0.2475f, 0.1237f}},
                                            {36, 32, {0.2460f, 0.1230f, 0.0615f}},
                                            {40, 32, {kSky[0], kSky[1], kSky[2]}},
                                            {32, 37, {0.1625f, 0.0812f, 0.0406f}},
                                            {32, 24, {kSky[0], kSky[1], kSky[2]}},
                                            {63, 63, {kSky[0], kSky[1], kSky[2]}}};
    const std::vector<VolumeCase> cases = {
        {"LightBuffer_Point?", 0, false, sphere},
        {"LightBuffer_Cop?", 25, false, sphere},
        // The volume of the four-light material's shader holds its one light too.
        {"LightBuffer_Point4", 0, false, sphere},
        {"LightBuffer_Cone?",
         25,
         true,
         {{32, 32, {0.75f, 0.375f, 0.1875f}},
          {33, 32, {0.1398f, 0.0699f, 0.0350f}},
          {31, 32, {0.1398f, 0.0699f, 0.0350f}},
          {34, 32, {kSky[0], kSky[1], kSky[2]}},
          {32, 24, {kSky[0], kSky[1], kSky[2]}}}},
    };
    KoMathVPU::Vector4 points[kSphereVertices];
    uint16_t indices[kSphereIndices];
    for (const VolumeCase& c : cases)
    {
        SCOPED_TRACE(std::string(c.material) + " at technique " + std::to_string(c.technique));
        GraphicsSurface* light = SkyTarget(c.material, c.technique);
        ASSERT_NE(light, nullptr);
        const float common[4] = {0.125f, 8.0f, 0.5f / kSize, 0.5f / kSize};
        // c0-c3 world: the unit mesh scaled to the reach 2 at the light; a cone's axis (its +y)
        // turned along the light's direction +z. c4-c7 the view's projection.
        const float sphereWorld[4][4] = {{2, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 2, 0}, {0, 0, 3.5f, 1}};
        const float coneWorld[4][4] = {{0, -2, 0, 0}, {0, 0, 2, 0}, {-2, 0, 0, 0}, {0, 0, 3.5f, 1}};
        const float projection[4][4] = {
            {0.5f, 0, 0, 0}, {0, 0.5f, 0, 0}, {0, 0, 1.25f, 1}, {0, 0, -1.25f, 0}};
        float vertex[8][4] = {};
        std::memcpy(vertex[0], c.cone ? coneWorld : sphereWorld, sizeof sphereWorld);
        std::memcpy(vertex[4], projection, sizeof projection);
        device->SetVertexShaderConstantF(0, &vertex[0][0], 8);
        SampleWallAndSky();
        // c0 deferred_common, c4-c7 inverseViewProj (the projection's inverse), c8 the light's
        // place (a spot's cone cosine in w), c12 its colour, c16 a spot's direction turned round.
        float pixel[17][4] = {};
        std::memcpy(pixel[0], common, sizeof common);
        const float inverse[4][4] = {{2, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 0, -0.8f}, {0, 0, 1, 1}};
        std::memcpy(pixel[4], inverse, sizeof inverse);
        const float position[4] = {0, 0, 3.5f, c.cone ? 0.8660254f : 0.0f};
        const float colour[4] = {0.8f, 0.4f, 0.2f, 0.25f};
        const float direction[4] = {0, 0, -1, 7.4641016f};
        std::memcpy(pixel[8], position, 16);
        std::memcpy(pixel[12], colour, 16);
        std::memcpy(pixel[16], direction, 16);
        device->SetPixelShaderConstantF(0, &pixel[0][0], 17);
        if (c.cone)
        {
            ConeVolumeGeometry(KoMathVPU::Vector4{0, 0, 0, 1}, 15 * kConeEntryStep, 1.0f, points, indices);
            DrawVolume(points, kConeVertices, indices, kConeIndices);
        }
        else
        {
            SphereVolumeGeometry(KoMathVPU::Vector4{0, 0, 0, 1}, 1.0f, points, indices);
            DrawVolume(points, kSphereVertices, indices, kSphereIndices);
        }
        const std::vector<uint32_t> got =
            ReadArgb(light, kSize, kSize, c.cone ? "light_cone" : "light_sphere");
        for (const PixelProbe& p : c.probes)
        {
            const std::string what = "at pixel (" + std::to_string(p.x) + ", " + std::to_string(p.y) + ")";
            gl_test::ExpectArgbColour(got[size_t(p.y) * kSize + p.x], p.rgb, what.c_str(), 2.0f);
        }
    }
}

// A headlight's beam, through the headlight materials' programs, over the same wall and sky. The
// lamp stands 2 before the wall at (0, 0, 2), aimed along +z with both half angles atan 0.5 and
// the far plane 3.2: its projection rows (2, 0, 0, 0), (0, 2, 0, 0), (0, 0, 3.3 / 3.1, 1) and
// (0, 0, -0.64 / 3.1, 0) after the lamp's frame, so that its frustum takes the wall's points with
// |x| and |y| up to 1 (pixels 28 to 36). Colour (0.8, 0.4, 0.2) with the attenuation scale 1 (the
// colour constant's w 1 / 0.8) and the polynomial (0.02, 0.2, 0.1): under the lamp, 2 away, it
// gives 1 - 1.25 x 0.58 = 0.275 of its colour; 0.75 to the side (pixel 35), 2.1360 away,
// 1 - 1.25 x 0.6185 = 0.2269 by the cosine 0.9363. 1.25 to the side (pixel 37) lies outside the
// frustum, and with the sky above keeps what the light buffer held. The camera outside the beam
// draws the frustum's box (the box of the projector's clip space, its world the inverse of the
// lamp's view-projection); inside it, the full-screen quad, which only the frustum test bounds.
TEST_F(LightVolumeGlTest, AHeadlightLightsOnlyTheWallInItsBeamAsItsAttenuationPolynomialFallsOff)
{
    const float kSky[3] = {0x20 / 255.0f, 0x40 / 255.0f, 0x60 / 255.0f};
    const float side[3] = {0.17f, 0.085f, 0.0425f};
    const std::vector<PixelProbe> probes = {{32, 32, {0.22f, 0.11f, 0.055f}},
                                            {35, 32, {side[0], side[1], side[2]}},
                                            {29, 32, {side[0], side[1], side[2]}},
                                            {32, 35, {side[0], side[1], side[2]}},
                                            {32, 29, {side[0], side[1], side[2]}},
                                            {37, 32, {kSky[0], kSky[1], kSky[2]}},
                                            {27, 32, {kSky[0], kSky[1], kSky[2]}},
                                            {32, 37, {kSky[0], kSky[1], kSky[2]}},
                                            {32, 24, {kSky[0], kSky[1], kSky[2]}},
                                            {63, 63, {kSky[0], kSky[1], kSky[2]}}};
    const struct
    {
        const char* material;
        uint8_t technique;
        bool box;
    } cases[] = {{"LightBuffer_Headlight_LowBeam", 25, true},
                 {"LightBuffer_Headlight_HighBeam", 0, true},
                 {"LightBuffer_Headlight_LowBeam", 24, false},
                 {"LightBuffer_Headlight_HighBeam", 23, false}};
    const float a = 3.3f / 3.1f, b = -2.0f * a - 0.64f / 3.1f;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.material) + " at technique " + std::to_string(c.technique));
        GraphicsSurface* light = SkyTarget(c.material, c.technique);
        ASSERT_NE(light, nullptr);
        device->SetRenderState(22, 1); // no face culled, as the pass's states give
        const float common[4] = {0.125f, 8.0f, 0.5f / kSize, 0.5f / kSize};
        // The box's world: the inverse of the lamp's view-projection; then the view's projection.
        const float vertex[8][4] = {{0.5f, 0, 0, 0},       {0, 0.5f, 0, 0},         {0, 0, -9.6875f, -4.84375f},
                                    {0, 0, 11.3125f, 5.15625f}, {0.5f, 0, 0, 0},     {0, 0.5f, 0, 0},
                                    {0, 0, 1.25f, 1},      {0, 0, -1.25f, 0}};
        if (c.box)
            device->SetVertexShaderConstantF(0, &vertex[0][0], 8);
        else
            device->SetVertexShaderConstantF(0, common, 1);
        SampleWallAndSky();
        // c0 deferred_common, c4-c7 inverseViewProj, c8 the lamp about the camera, c12 its colour,
        // c13 the attenuation polynomial, c16-c19 the lamp's view-projection about the camera.
        const float pixel[20][4] = {{0.125f, 8.0f, 0.5f / kSize, 0.5f / kSize},
                                    {},
                                    {},
                                    {},
                                    {2, 0, 0, 0},
                                    {0, 2, 0, 0},
                                    {0, 0, 0, -0.8f},
                                    {0, 0, 1, 1},
                                    {0, 0, 2, 0},
                                    {},
                                    {},
                                    {},
                                    {0.8f, 0.4f, 0.2f, 1.25f},
                                    {0.02f, 0.2f, 0.1f, 0},
                                    {},
                                    {},
                                    {2, 0, 0, 0},
                                    {0, 2, 0, 0},
                                    {0, 0, a, 1},
                                    {0, 0, b, -2}};
        device->SetPixelShaderConstantF(0, &pixel[0][0], 20);
        if (c.box)
        {
            KoMathVPU::Vector4 points[kBoxVertices];
            BoxVolumeGeometry(KoMathVPU::Vector4{-1, -1, -1, 1}, KoMathVPU::Vector4{1, 1, 1, 1}, points);
            DrawVolume(points, kBoxVertices, kBoxVolumeIndices, kBoxIndices);
        }
        else
            DrawStrip(gl_test::FullScreenLightQuad().corners);
        const std::vector<uint32_t> got = ReadArgb(light, kSize, kSize, c.box ? "headlight_box" : "headlight_quad");
        for (const PixelProbe& p : probes)
        {
            const std::string what = "at pixel (" + std::to_string(p.x) + ", " + std::to_string(p.y) + ")";
            gl_test::ExpectArgbColour(got[size_t(p.y) * kSize + p.x], p.rgb, what.c_str(), 2.0f);
        }
    }
}
} // namespace light_quad_gl_test
