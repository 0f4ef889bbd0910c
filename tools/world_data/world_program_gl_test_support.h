#pragma once
// Test support: the world data's own programs, assembled from their files, drawn through the
// OpenGL backend on Mesa. The tests run in the OpenGL shadow runs of the program
// (DOV_TEST_GRAPHICS=gl) and are skipped in the others.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "effects/lighting/light_volumes.h"
#include "render/device/gl_program_test_support.h"
#include "tools/world_data/render_data.h"

namespace gl_test
{
class WorldProgramGlTest : public GlProgramTest
{
protected:
    void SetUp() override
    {
        const char* graphics = std::getenv("DOV_TEST_GRAPHICS");
        if (graphics == nullptr || std::strcmp(graphics, "gl") != 0)
            GTEST_SKIP() << "drawn in the OpenGL shadow runs";
        GlProgramTest::SetUp();
    }

    // The program of one of the world data's shader files.
    platform::GraphicsShader* ProgramFile(const char* file)
    {
        std::vector<uint32_t> words;
        std::string error;
        EXPECT_TRUE(WorldData::AssembleShaderFile(file, &words, &error)) << error;
        return ProgramFromWords(words);
    }
};

// The pixel at clip-space (x, y) of a square picture `size` pixels a side, rows top first.
inline uint32_t PixelAtClip(const std::vector<uint32_t>& picture, uint32_t size, float x, float y)
{
    const int px = int((x + 1.0f) * 0.5f * float(size)), py = int((1.0f - y) * 0.5f * float(size));
    return picture[size_t(py) * size + size_t(px)];
}

// An A8R8G8B8 pixel's red, green and blue against colours in 0..1, each within `tolerance` of 255.
inline void ExpectArgbColour(uint32_t got, const float want[3], const char* what, float tolerance)
{
    const int channels[3] = {int((got >> 16) & 0xFF), int((got >> 8) & 0xFF), int(got & 0xFF)};
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(channels[k], want[k] * 255.0f, tolerance) << what << " channel " << k << std::hex << " of " << got;
}

// A corner of the particles' 32-byte layouts (the capsule quads', the sprites' on atlas frames): a
// float3 position, a colour of four bytes (red first) and a float4 texture coordinate.
struct ColourUv4Corner
{
    float position[3];
    uint8_t colour[4];
    float uv[4];
};

// The layout of a ColourUv4Corner.
inline std::vector<platform::GraphicsVertexElement> ColourUv4Layout()
{
    return {{0, 0, 2, 0, 0, 0}, {0, 12, 8, 0, 10, 0}, {0, 16, 3, 0, 5, 0}, {0xFF, 0, 17, 0, 0, 0}};
}

// The G-buffer programs' vertex: position, normal, texture coordinate, colour.
struct SurfaceVertex
{
    float x, y, z;
    float nx, ny, nz;
    float u, v;
    uint32_t colour;
};

// A light quad's vertex in the light materials' layout: a float3 position and a float2
// coordinate that the light buffer pass never fills.
struct QuadVertex
{
    float x, y, z;
    float u, v;
};

// The light buffer pass's full-screen quad, its corners in clip space at depth 0, as a strip.
struct LightQuadStrip
{
    QuadVertex corners[4];
};
inline LightQuadStrip FullScreenLightQuad()
{
    KoMathVPU::Vector4 corners[4];
    FullScreenQuadGeometry(corners);
    LightQuadStrip strip{};
    for (uint32_t i = 0; i < 4; ++i)
        strip.corners[i] = {corners[i].x, corners[i].y, corners[i].z, 0.0f, 0.0f};
    return strip;
}

// An irradiance cube of 4 x 4 texels a face (A8R8G8B8), every texel of face f faces[f], faces in
// the order +x, -x, +y, -y, +z, -z; null when the device refuses it.
inline platform::GraphicsTexture* UniformCube(platform::GraphicsDevice& device, const uint32_t faces[6])
{
    constexpr uint32_t kEdge = 4;
    platform::GraphicsTexture* cube = nullptr;
    EXPECT_EQ(device.CreateCubeTexture(kEdge, 1, 0, 21, platform::kPoolManaged, &cube), platform::kGraphicsOk);
    if (cube == nullptr)
        return nullptr;
    for (uint32_t face = 0; face < 6; ++face)
    {
        platform::GraphicsLockedRect locked{};
        EXPECT_EQ(cube->LockRect(face, 0, &locked, 0), platform::kGraphicsOk);
        for (uint32_t y = 0; y < kEdge; ++y)
            for (uint32_t x = 0; x < kEdge; ++x)
                std::memcpy(static_cast<uint8_t*>(locked.bits) + size_t(y) * locked.pitch + 4 * x, &faces[face], 4);
        EXPECT_EQ(cube->UnlockRect(face, 0), platform::kGraphicsOk);
    }
    return cube;
}

// The cube texture on the stage, clamped and filtered linearly, as the light buffer pass reads it.
inline void SampleCube(platform::GraphicsDevice& device, uint32_t stage, platform::GraphicsTexture* cube)
{
    device.SetTexture(stage, cube);
    for (uint32_t s : {1u, 2u, 3u})
        device.SetSamplerState(stage, s, 3);
    device.SetSamplerState(stage, 5, 2);
    device.SetSamplerState(stage, 6, 2);
    device.SetSamplerState(stage, 7, 0);
}
} // namespace gl_test
