// The whole game in the world data tool's folder with OpenGL under the graphics device (SDL's
// offscreen driver over Mesa's software rasteriser) at 320 x 180: once the player's driver is
// seated and the race runs, the G-buffer's albedo target is read back and holds the car in its
// paint, the road in its grey and the posts at the road's side. The checks are by region and
// colour range, so they do not depend on the lighting. With DOV_TEST_DUMP=FOLDER the picture is
// also written there as a PNG.
#include "integration/driver_run_support.h"

#include "app/platform/user_paths.h"
#include "core/text/fixed_string.h"
#include "graphics/render_target_table.h"
#include "platform/gl/gl_test_context.h"
#include "platform/software_graphics.h"
#include "render/image/png_encoder.h"
#include "render/device/device.h"
#include "render/device/render_target_set.h"
#include "tools/world_data/district_mesh_data.h"
#include "tools/world_data/race_car_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace frame_picture_gl_test
{
using namespace traffic_run;

// The device format of 32-bit ARGB.
constexpr uint32_t kArgb = 21;
constexpr uint32_t kWidth = 320;
constexpr uint32_t kHeight = 180;
// Frames of the race after the driver takes the seat before the picture is taken: the car has
// settled on its wheels and the chase camera has caught up.
constexpr uint32_t kSettleFrames = 40;
constexpr uint32_t kEventFrames = 260;

struct Picture
{
    uint32_t width = 0;
    uint32_t height = 0;
    // 0xAARRGGBB, rows top down.
    std::vector<uint32_t> texels;
    bool taken = false;
    std::string why;

    uint32_t At(uint32_t x, uint32_t y) const { return texels[size_t(y) * width + x]; }
};

struct Seen
{
    bool seated = false;
    uint32_t seatedAt = 0;
    // The G-buffer's albedo, and the lit picture composed into the main target (the G-buffer's
    // first colour target) with the forward slots drawn over it.
    Picture albedo;
    Picture scene;
    // The back buffer: the finished picture after the post-processing chain.
    Picture back;
};

// A render target's pixels as the device holds them after the frame.
void ReadSurface(platform::GraphicsSurface* target, uint32_t width, uint32_t height, Picture& out)
{
    platform::GraphicsDevice* device = GetGraphicsDevice();
    if (device == nullptr || target == nullptr)
    {
        out.why = "no device or no such target";
        return;
    }
    out.width = width;
    out.height = height;
    platform::GraphicsTexture* into = nullptr;
    if (device->CreateTexture(out.width, out.height, 1, 0, kArgb, platform::kPoolSystemMemory,
                              &into) != platform::kGraphicsOk)
    {
        out.why = "no system-memory texture";
        return;
    }
    platform::GraphicsSurface* destination = nullptr;
    const bool read = into->GetSurfaceLevel(0, 0, &destination) == platform::kGraphicsOk &&
                      device->GetRenderTargetData(target, destination) == platform::kGraphicsOk;
    if (destination != nullptr)
        destination->Release();
    if (read)
    {
        out.texels.resize(size_t(out.width) * out.height);
        for (uint32_t row = 0; row < out.height; ++row)
            std::memcpy(&out.texels[size_t(row) * out.width], into->LevelData(0, 0) + size_t(row) * into->RowPitch(0),
                        size_t(out.width) * 4);
        out.taken = true;
    }
    else
        out.why = "GetRenderTargetData failed";
    into->Release();
}

void Observe(GameApplication& app, EventRun& run)
{
    Seen& s = DriverRun<Seen>::Current();
    // The back buffer is compared with the main target as the neutral composite passes it on:
    // the test world's bloom and depth of field stay off.
    app.graphics.postFxState.bloomEnabled = false;
    app.graphics.depthOfFieldSwitch = 0;
    if (!s.seated)
    {
        if (PlayerDriverSeated(app, run))
        {
            s.seated = true;
            s.seatedAt = run.runFrames;
        }
        return;
    }
    if (!s.albedo.taken && s.albedo.why.empty() && run.runFrames >= s.seatedAt + kSettleFrames)
    {
        if (RenderTargetSet* gbuffer = GetRenderTargetTable().Entry(kTargetGBuffer))
        {
            ReadSurface(gbuffer->targets[1][0].surface.Get(), gbuffer->width, gbuffer->height, s.albedo);
            ReadSurface(gbuffer->targets[0][0].surface.Get(), gbuffer->width, gbuffer->height, s.scene);
            if (platform::GraphicsDevice* device = GetGraphicsDevice())
                ReadSurface(device->BackBuffer(), kWidth, kHeight, s.back);
        }
        else
            s.albedo.why = "no G-buffer";
    }
}

// Within `slack` of a stored D3DCOLOR in every channel.
bool Near(uint32_t texel, uint32_t colour, int slack = 6)
{
    for (int shift : {0, 8, 16})
    {
        const int a = int((texel >> shift) & 0xFF);
        const int b = int((colour >> shift) & 0xFF);
        if (a - b > slack || b - a > slack)
            return false;
    }
    return true;
}

// How many texels of the region [x0, x1) x [y0, y1) (fractions of the picture) hold the colour.
uint32_t Count(const Picture& p, uint32_t colour, float x0, float x1, float y0, float y1)
{
    uint32_t n = 0;
    for (uint32_t y = uint32_t(y0 * float(p.height)); y < uint32_t(y1 * float(p.height)); ++y)
        for (uint32_t x = uint32_t(x0 * float(p.width)); x < uint32_t(x1 * float(p.width)); ++x)
            n += Near(p.At(x, y), colour);
    return n;
}

class FramePicture : public DriverRun<Seen>
{
protected:
    void SetUp() override
    {
        std::string why;
        m_backend = gl_test::SharedBackend(&why);
        ASSERT_NE(m_backend, nullptr) << why;
        ASSERT_NO_FATAL_FAILURE(DriverRun<Seen>::SetUp());
        // The player's settings file asks for the picture's size (a window of its own, so any size
        // is taken).
        FixedStringN<512> path;
        ASSERT_TRUE(UserPaths::GetSettingsFilePath(path));
        std::filesystem::create_directories(std::filesystem::path(path.GetText()).parent_path());
        std::ofstream(path.GetText()) << "[Display]\nWidth=" << kWidth << "\nHeight=" << kHeight << "\n";
        platform::AttachGraphicsBackend(m_backend);
    }
    void TearDown() override
    {
        platform::AttachGraphicsBackend(nullptr);
        DriverRun<Seen>::TearDown();
    }

    platform::gl::GlBackend* m_backend = nullptr;
};

// Texels the car's red paint shows in, lit or not: red well above green and blue. The event's
// night sky lights the paint dimly (its red about 35 of 255), so a red of 24 counts.
uint32_t CountRed(const Picture& p, float x0, float x1, float y0, float y1)
{
    uint32_t n = 0;
    for (uint32_t y = uint32_t(y0 * float(p.height)); y < uint32_t(y1 * float(p.height)); ++y)
        for (uint32_t x = uint32_t(x0 * float(p.width)); x < uint32_t(x1 * float(p.width)); ++x)
        {
            const uint32_t c = p.At(x, y);
            const uint32_t r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
            n += r >= 24 && r > 3 * g && r > 3 * b;
        }
    return n;
}

TEST_F(FramePicture, TheGBufferHoldsTheDistrictAndTheMainTargetTheCar)
{
    ASSERT_NO_FATAL_FAILURE(RunEvent(kEventFrames, Observe));
    ASSERT_TRUE(seen.seated) << "the player's driver never took the seat";
    const Picture& albedo = seen.albedo;
    const Picture& scene = seen.scene;
    ASSERT_TRUE(albedo.taken) << albedo.why;
    ASSERT_TRUE(scene.taken) << scene.why;
    if (const char* folder = std::getenv("DOV_TEST_DUMP"))
    {
        png_encoder::WritePngFile((std::string(folder) + "/race_albedo.png").c_str(), albedo.texels.data(),
                                  albedo.width, albedo.height, albedo.width, true, nullptr);
        png_encoder::WritePngFile((std::string(folder) + "/race_scene.png").c_str(), scene.texels.data(),
                                  scene.width, scene.height, scene.width, true, nullptr);
        if (seen.back.taken)
            png_encoder::WritePngFile((std::string(folder) + "/race_back.png").c_str(),
                                      seen.back.texels.data(), seen.back.width, seen.back.height,
                                      seen.back.width, true, nullptr);
    }
    EXPECT_EQ(albedo.width, kWidth);
    EXPECT_EQ(albedo.height, kHeight);
    EXPECT_EQ(m_backend->Counters().glErrors, 0u);
    // The G-buffer: the road ahead below the horizon, the grass beside it, the white posts along
    // its left side. On its right the loop's last bend comes in beside the grid's road, its red and
    // white kerbs towards the horizon, and the right-hand posts stand only from where the bend
    // joins, far down the road just right of the middle. None of the car, which is drawn forward
    // over the lit picture: the only red texels are the kerbs'.
    EXPECT_GT(Count(albedo, WorldData::kRoadColour, 0.3f, 0.7f, 0.7f, 1.0f), 2000u) << "road below the middle";
    EXPECT_GT(Count(albedo, WorldData::kGroundColour, 0.0f, 0.3f, 0.4f, 0.6f), 100u) << "grass on the left";
    EXPECT_GT(Count(albedo, WorldData::kPostColour, 0.0f, 0.45f, 0.3f, 0.6f), 5u) << "posts on the left";
    EXPECT_GT(Count(albedo, WorldData::kKerbColour, 0.55f, 1.0f, 0.45f, 0.6f), 15u) << "red kerbs on the right";
    EXPECT_GT(Count(albedo, WorldData::kMarkingColour, 0.55f, 1.0f, 0.45f, 0.6f), 30u) << "white kerbs on the right";
    EXPECT_EQ(Count(albedo, WorldData::kKerbColour, 0.0f, 0.5f, 0.0f, 1.0f), 0u) << "no bend on the left";
    EXPECT_EQ(Count(albedo, WorldData::kPostColour, 0.55f, 1.0f, 0.0f, 1.0f), 0u) << "no posts beside the bend";
    EXPECT_GE(Count(albedo, WorldData::kPostColour, 0.5f, 0.55f, 0.45f, 0.55f), 2u) << "far posts on the right";
    // The mask: 1 where a surface was drawn (the road at the bottom), 0 where the G-buffer clear
    // left the sky (the top rows, above the wall and the posts).
    EXPECT_EQ(albedo.At(kWidth / 2, kHeight - 1) >> 24, 0xFFu);
    uint32_t skyMasked = 0;
    for (uint32_t x = 0; x < kWidth; ++x)
        skyMasked += (albedo.At(x, 0) >> 24) == 0;
    EXPECT_EQ(skyMasked, kWidth) << "the top row is sky across the whole width";
    // The main target: the chase camera sits behind and above the car, whose red paint fills
    // the middle of the picture's lower third (nearly all of the 1100 texels of this box), under
    // the sky and above the road in front of the camera; the lit road and the other racers show
    // around it.
    EXPECT_GT(CountRed(scene, 0.42f, 0.58f, 0.68f, 0.8f), 700u) << "car paint in the lower third";
    EXPECT_EQ(CountRed(scene, 0.2f, 0.8f, 0.35f, 0.5f), 0u) << "the car hides the road ahead";
    EXPECT_EQ(CountRed(scene, 0.0f, 1.0f, 0.0f, 0.12f), 0u) << "no paint in the sky";
    EXPECT_EQ(CountRed(scene, 0.0f, 1.0f, 0.85f, 1.0f), 0u) << "no paint on the road below the car";
    EXPECT_EQ(Count(albedo, WorldData::kCarPaintColour, 0.0f, 1.0f, 0.0f, 1.0f), 0u) << "the car stays out of the G-buffer";
    EXPECT_EQ(CountRed(albedo, 0.0f, 1.0f, 0.0f, 1.0f), Count(albedo, WorldData::kKerbColour, 0.0f, 1.0f, 0.0f, 1.0f))
        << "red in the G-buffer that is not a kerb's";

    // The back buffer after the post-processing chain: the neutral definitions of the POSTFX
    // bundle leave the main target's picture as it is, but for the composite's headroom (x 10/9,
    // held to 1), so nearly every texel is that of the main target; the car's paint fills the
    // same box and the road the bottom rows.
    const Picture& back = seen.back;
    ASSERT_TRUE(back.taken) << back.why;
    EXPECT_GT(CountRed(back, 0.42f, 0.58f, 0.68f, 0.8f), 700u) << "car paint in the lower third";
    EXPECT_EQ(CountRed(back, 0.0f, 1.0f, 0.0f, 0.12f), 0u) << "no paint in the sky";
    uint32_t same = 0, dark = 0;
    for (uint32_t y = 0; y < kHeight; ++y)
        for (uint32_t x = 0; x < kWidth; ++x)
        {
            const uint32_t c = scene.At(x, y);
            uint32_t expected = 0;
            for (int shift : {0, 8, 16})
            {
                const uint32_t v = (c >> shift) & 0xFF;
                expected |= std::min(255u, (v * 10 + 4) / 9) << shift;
            }
            same += Near(back.At(x, y), expected, 8);
            dark += (back.At(x, y) & 0xFFFFFFu) == 0;
        }
    EXPECT_GT(same, kWidth * kHeight * 95 / 100) << "the back buffer shows the main target's picture";
    EXPECT_LT(dark, kWidth * kHeight / 100) << "black texels on the back buffer";
}
} // namespace frame_picture_gl_test
