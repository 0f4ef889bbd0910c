// The executable's own programs drawn through the OpenGL backend: each draws a known input and
// is compared with pixels the test computes. They run in the OpenGL shadow runs of the program
// (DOV_TEST_GRAPHICS=gl), which make the context. With DOV_TEST_DUMP=FOLDER every readback is also
// written there as a PNG for a reviewer to look at.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "graphics/render_target_table.h"
#include "platform/gl/gl_backend.h"
#include "render/device/gl_program_test_support.h"
#include "platform/gl/gl_test_context.h"
#include "platform/shader_assembler.h"
#include "platform/shader_tokens.h"
#include "platform/software_graphics.h"
#include "render/device/embedded_programs.h"
#include "render/image/png_encoder.h"
#include "render/text/shader_sets.h"

namespace embedded_gl_test
{
using namespace platform;

uint8_t Channel(uint32_t c, int shift)
{
    return uint8_t((c >> shift) & 0xFF);
}

struct Vertex
{
    float x, y;
    uint32_t colour;
    float u, v;
};

class EmbeddedProgramGlTest : public gl_test::GlProgramTest
{
protected:
    void SetUp() override
    {
        const char* graphics = std::getenv("DOV_TEST_GRAPHICS");
        if (graphics == nullptr || std::strcmp(graphics, "gl") != 0)
            GTEST_SKIP() << "drawn in the OpenGL shadow runs";
        GlProgramTest::SetUp();
    }

    // The quad drawer's layout and the 2D programs' alike: position, colour, coordinate.
    std::vector<GraphicsVertexElement> Layout() const override
    {
        return {{0, 0, 1, 0, 0, 0}, {0, 8, 4, 0, 10, 0}, {0, 12, 1, 0, 5, 0}, {0xFF, 0, 17, 0, 0, 0}};
    }

    const char* Named(const char* name)
    {
        uint32_t count = 0;
        const EmbeddedProgramSource* sources = ShaderSetProgramSources(&count);
        for (uint32_t i = 0; i < count; ++i)
            if (std::strcmp(sources[i].name, name) == 0)
                return sources[i].source;
        ADD_FAILURE() << "no program " << name;
        return "";
    }

    GraphicsTexture* Texture(uint32_t width, uint32_t height, const std::function<uint32_t(uint32_t, uint32_t)>& texel)
    {
        return GlProgramTest::Texture<uint32_t>(width, height, kArgb, texel);
    }

    // The quad drawer's strip over the whole target, (0, 0) to (1, 1) in x, y and the coordinate,
    // the coordinate shifted by the half-texel offset.
    void DrawQuad(float offsetU, float offsetV, uint32_t colour = 0xFFFFFFFFu)
    {
        const Vertex strip[4] = {{0, 0, colour, offsetU, offsetV},
                                 {1, 0, colour, 1 + offsetU, offsetV},
                                 {0, 1, colour, offsetU, 1 + offsetV},
                                 {1, 1, colour, 1 + offsetU, 1 + offsetV}};
        DrawStrip(strip);
    }

    // The full-screen programs' placement: gOffsetXYZ = (-1, 1, 0.5), gRightUp = (2, 0, 0, -2).
    void PlaceOverTheTarget()
    {
        const float place[8] = {-1, 1, 0.5f, 0, 2, 0, 0, -2};
        device->SetVertexShaderConstantF(0, place, 2);
    }
};

void ExpectNear(uint32_t got, uint32_t want, int tolerance, const std::string& what)
{
    for (int shift = 0; shift < 32; shift += 8)
        if (std::abs(int(Channel(got, shift)) - int(Channel(want, shift))) > tolerance)
        {
            ADD_FAILURE() << what << ": " << std::hex << got << " against " << want;
            return;
        }
}

uint32_t Gradient(uint32_t x, uint32_t y)
{
    return uint32_t(255 - x) << 24 | ((x + y) * 2) << 16 | (y * 4) << 8 | (x * 4);
}

// Slots 1 and 2: the copy of a 64x64 gradient with the half-texel offset is the source exactly.
TEST_F(EmbeddedProgramGlTest, TheCopyGivesTheSourceExactly)
{
    Sample(0, Texture(64, 64, Gradient), 1);
    GraphicsSurface* target = Target(64, 64);
    device->SetVertexShader(Program(FullScreenProgram(1).source));
    device->SetPixelShader(Program(FullScreenProgram(2).source));
    PlaceOverTheTarget();
    DrawQuad(0.5f / 64, 0.5f / 64);
    const std::vector<uint32_t> got = ReadArgb(target, 64, 64, "copy");
    uint32_t wrong = 0;
    for (uint32_t y = 0; y < 64; ++y)
        for (uint32_t x = 0; x < 64; ++x)
            if (got[y * 64 + x] != Gradient(x, y) && wrong++ < 5)
                ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << got[y * 64 + x] << " not "
                              << Gradient(x, y);
    EXPECT_EQ(wrong, 0u);
}

// Slots 5 and 6: the overlay over the base by its alpha, each through its own scale and offset.
TEST_F(EmbeddedProgramGlTest, TheOverlayLiesOverTheBaseThroughItsScaleAndOffset)
{
    auto base = [](uint32_t x, uint32_t y) { return 0xFF000000u | (x * 30) << 16 | (y * 30) << 8 | 0x40; };
    auto overlay = [](uint32_t x, uint32_t y) { return uint32_t((x + y) * 18) << 24 | 0x00FF8000u | (y * 20); };
    Sample(0, Texture(8, 8, base), 1);
    Sample(1, Texture(8, 8, overlay), 1);
    GraphicsSurface* target = Target(8, 8);
    device->SetVertexShader(Program(FullScreenProgram(5).source));
    device->SetPixelShader(Program(FullScreenProgram(6).source));
    PlaceOverTheTarget();
    // The base at half size from its upper-left quarter plus 1/4, the overlay as it stands.
    const float uv[8] = {0.5f / 16 + 0.25f, 0.5f / 16 + 0.25f, 0.5f / 8, 0.5f / 8, 0.5f, 0.5f, 1, 1};
    device->SetVertexShaderConstantF(2, uv, 2);
    DrawQuad(0, 0);
    const std::vector<uint32_t> got = ReadArgb(target, 8, 8, "base_overlay");
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 8; ++x)
        {
            const uint32_t b = base(2 + x / 2, 2 + y / 2), o = overlay(x, y);
            const float a = float(Channel(o, 24)) / 255.0f;
            uint32_t want = 0;
            for (int shift = 0; shift < 32; shift += 8)
            {
                const float c = a * (float(Channel(o, shift)) - float(Channel(b, shift))) + float(Channel(b, shift));
                want |= uint32_t(std::lround(c)) << shift;
            }
            ExpectNear(got[y * 8 + x], want, 1, "pixel " + std::to_string(x) + "," + std::to_string(y));
        }
}

// Face f's texel (x, y): the face in red, x and y in green and blue.
uint32_t FaceTexel(uint32_t face, uint32_t x, uint32_t y)
{
    return 0xFF000000u | (face * 40 + 20) << 16 | (x * 28) << 8 | (y * 28);
}

// Slots 12 and 13: each face drawn from the cube is the face as it is laid out; slots 10 and 11:
// one mip filter step reads the level above as the average of each 2x2 block.
TEST_F(EmbeddedProgramGlTest, CubeFacesAndOneMipFilterStep)
{
    GraphicsTexture* cube = nullptr;
    ASSERT_EQ(device->CreateCubeTexture(8, 1, 0, kArgb, kPoolManaged, &cube), kGraphicsOk);
    Keep(cube);
    for (uint32_t face = 0; face < 6; ++face)
    {
        GraphicsLockedRect rect{};
        ASSERT_EQ(cube->LockRect(face, 0, &rect, 0), kGraphicsOk);
        for (uint32_t y = 0; y < 8; ++y)
            for (uint32_t x = 0; x < 8; ++x)
            {
                const uint32_t v = FaceTexel(face, x, y);
                std::memcpy(static_cast<uint8_t*>(rect.bits) + size_t(y) * rect.pitch + x * 4, &v, 4);
            }
        ASSERT_EQ(cube->UnlockRect(face, 0), kGraphicsOk);
    }
    for (uint32_t face = 0; face < 6; ++face)
    {
        SCOPED_TRACE(face);
        Sample(0, cube, 1);
        GraphicsSurface* target = Target(8, 8);
        device->SetVertexShader(Program(FullScreenProgram(12).source));
        device->SetPixelShader(Program(FullScreenProgram(13).source));
        PlaceOverTheTarget();
        const float faceAndLod[4] = {float(face), 4294967296.0f, 0, 0};
        device->SetVertexShaderConstantF(4, faceAndLod, 1);
        DrawQuad(0.5f / 8, 0.5f / 8);
        const std::vector<uint32_t> got = ReadArgb(target, 8, 8, ("cube_face" + std::to_string(face)).c_str());
        for (uint32_t y = 0; y < 8; ++y)
            for (uint32_t x = 0; x < 8; ++x)
                ExpectNear(got[y * 8 + x], FaceTexel(face, x, y), 0,
                           "pixel " + std::to_string(x) + "," + std::to_string(y));
    }
    // Level 0 read linearly at the centres of the 4x4 level's pixels.
    Sample(0, cube, 2);
    GraphicsSurface* target = Target(4, 4);
    device->SetVertexShader(Program(FullScreenProgram(10).source));
    device->SetPixelShader(Program(FullScreenProgram(11).source));
    PlaceOverTheTarget();
    const float faceAndLod[4] = {1, 4294967296.0f, 0, 0};
    device->SetVertexShaderConstantF(4, faceAndLod, 1);
    DrawQuad(0.5f / 4, 0.5f / 4);
    const std::vector<uint32_t> got = ReadArgb(target, 4, 4, "cube_mip_step");
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 4; ++x)
        {
            uint32_t want = 0;
            for (int shift = 0; shift < 32; shift += 8)
            {
                uint32_t sum = 0;
                for (uint32_t j = 0; j < 4; ++j)
                    sum += Channel(FaceTexel(1, 2 * x + (j & 1), 2 * y + (j >> 1)), shift);
                want |= ((sum + 2) / 4) << shift;
            }
            ExpectNear(got[y * 4 + x], want, 1, "pixel " + std::to_string(x) + "," + std::to_string(y));
        }
}

// The glyph texture: white with an alpha ramp, green varying for the distance field.
uint32_t Glyph(uint32_t x, uint32_t y)
{
    const uint32_t a = (x * 37 + y * 23) % 256, g = 255 - (x * 9 + y * 17);
    return a << 24 | 0xFF0000u | g << 8 | 0xFF;
}

// The 2D text programs on a small known glyph texture: plain at 1:1, and the distance field at
// 1:1 and at twice the size, where the field's edge steepens by two.
TEST_F(EmbeddedProgramGlTest, TextPlainAndDistanceField)
{
    Sample(0, Texture(8, 8, Glyph), 1);
    const float scale[4] = {1, 0.5f, 1, 1}, shift[4] = {0, 0, 0.25f, 0};
    for (const char* pixel : {"text_plain_pixel", "text_field_pixel"})
        for (uint32_t size : {8u, 16u})
        {
            if (std::strcmp(pixel, "text_plain_pixel") == 0 && size != 8)
                continue;
            const std::string name = std::string(pixel) + "_" + std::to_string(size);
            SCOPED_TRACE(name);
            GraphicsSurface* target = Target(size, size);
            device->SetVertexShader(Program(Named("text_vertex")));
            device->SetPixelShader(Program(Named(pixel)));
            PlaceOverTheTarget();
            device->SetVertexShaderConstantF(2, shift, 1);
            device->SetVertexShaderConstantF(3, scale, 1);
            const float textConstants[4] = {8, 8, 0, 0};
            device->SetPixelShaderConstantF(0, textConstants, 1);
            DrawQuad(0.5f / float(size), 0.5f / float(size));
            const std::vector<uint32_t> got = ReadArgb(target, size, size, name.c_str());
            const float f = float(size) / 8; // 1 / sqrt(|J|), at least 1
            for (uint32_t y = 0; y < size; ++y)
                for (uint32_t x = 0; x < size; ++x)
                {
                    const uint32_t t = Glyph(x * 8 / size, y * 8 / size);
                    const int shifts[4] = {16, 8, 0, 24};
                    float c[4]; // r, g, b, a of the texel or the field
                    if (std::strcmp(pixel, "text_plain_pixel") == 0)
                        for (int i = 0; i < 4; ++i)
                            c[i] = float(Channel(t, shifts[i])) / 255.0f;
                    else
                    {
                        const float d = float(Channel(t, 8)) / 255.0f * float(Channel(t, 24)) / 255.0f - 0.5f;
                        c[0] = c[1] = c[2] = 1;
                        c[3] = std::clamp(d * f + 0.5f, 0.0f, 1.0f);
                    }
                    uint32_t want = 0;
                    for (int i = 0; i < 4; ++i)
                        want |= uint32_t(std::lround(std::clamp(c[i] * scale[i] + shift[i], 0.0f, 1.0f) * 255.0f))
                                << shifts[i];
                    ExpectNear(got[y * size + x], want, 2, "pixel " + std::to_string(x) + "," + std::to_string(y));
                }
        }
}
} // namespace embedded_gl_test
