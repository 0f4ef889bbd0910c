// The whole game in the world data tool's folder, run through the flow to the start screen on
// OpenGL under the graphics device (SDL's offscreen driver over Mesa's software rasteriser) at
// 320 x 180: once the start screen shows its prompt, the picture presented holds
// the prompt's words in their white where the layout puts them (from 640, 600 of the UI's
// 1280 x 720 canvas, which the UI camera sees through the layout's scale) and nothing white
// anywhere else, the clock held at noon so that no star shows. A region check, not a reference
// image. With DOV_TEST_DUMP=FOLDER the picture is also written there as a PNG.
#include "integration/flow_game_fixture.h"

#include "app/application/game_application.h"
#include "app/platform/user_paths.h"
#include "core/text/fixed_string.h"
#include "core/text/fixed_wide_string.h"
#include "flow/machine/hsm_behaviour.h"
#include "flow/machine/hsm_test_graph.h"
#include "gamelogic/module_commands.h"
#include "platform/gl/gl_test_context.h"
#include "platform/software_graphics.h"
#include "render/image/png_encoder.h"
#include "render/device/device.h"
#include "ui/pages/ui_element_description.h"
#include "ui/runtime/elements/glyph_mesh_pool.h"
#include "ui/runtime/elements/ui_text_elements.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace start_screen_text_gl
{
constexpr char kStartScreen[] = "GAMEFLOW:U[FRONTEND:U[STARTSCRN:U[PRESSSTART:U]]]";
constexpr uint32_t kArgb = 21;
constexpr uint32_t kWidth = 320;
constexpr uint32_t kHeight = 180;
// Frames the prompt has drawn its glyphs before the picture is taken.
constexpr uint32_t kShownFrames = 5;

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
    uint32_t promptFrames = 0;
    Picture picture;
};
Seen* g_seen = nullptr;

// The back buffer the frame was presented from, read through a system-memory texture.
void ReadBackBuffer(Picture& out)
{
    platform::GraphicsDevice* device = GetGraphicsDevice();
    platform::GraphicsSurface* back = device != nullptr ? device->BackBuffer() : nullptr;
    if (back == nullptr)
    {
        out.why = "no device or no back buffer";
        return;
    }
    out.width = kWidth;
    out.height = kHeight;
    platform::GraphicsTexture* into = nullptr;
    if (device->CreateTexture(kWidth, kHeight, 1, 0, kArgb, platform::kPoolSystemMemory, &into) !=
        platform::kGraphicsOk)
    {
        out.why = "no system-memory texture";
        return;
    }
    platform::GraphicsSurface* destination = nullptr;
    const bool read = into->GetSurfaceLevel(0, 0, &destination) == platform::kGraphicsOk &&
                      device->GetRenderTargetData(back, destination) == platform::kGraphicsOk;
    if (destination != nullptr)
        destination->Release();
    if (read)
    {
        out.texels.resize(size_t(kWidth) * kHeight);
        for (uint32_t row = 0; row < kHeight; ++row)
            std::memcpy(&out.texels[size_t(row) * kWidth], into->LevelData(0, 0) + size_t(row) * into->RowPitch(0),
                        size_t(kWidth) * 4);
        out.taken = true;
    }
    else
        out.why = "GetRenderTargetData failed";
    into->Release();
}

// The start screen's prompt element has its glyphs this frame.
bool PromptDrawn(GameApplication& app)
{
    for (uint32_t slot = 0; slot < UIElementStore::kSlots; ++slot)
    {
        UIElement* e = app.ui.elements.GetElement(slot);
        const UIElementDescription* d = app.gameLogic.uiSystem.GetElementDescription(slot);
        if (e == nullptr || d == nullptr || d->GetKind() > 1)
            continue;
        const auto* t = static_cast<const UITextElementBase*>(e);
        if (t->hasPoolRecord != 0 && t->poolRecord != nullptr && t->poolRecord->count > 0)
            return true;
    }
    return false;
}

void Observe(GameApplication& app, void*)
{
    Seen& s = *g_seen;
    if (s.picture.taken || !s.picture.why.empty())
        return;
    // Noon, standing still: the night sky's stars would be white points about the prompt.
    GraphicsCommands::SetTimeOfDay(12.0f * 3600.0f, 12.0f * 3600.0f, 0.0f, 0, 0.0f);
    const HSMBehaviour* root = app.gameLogic.flowStateMachine.GetRoot();
    if (root == nullptr || hsm_test::Describe(root).find(kStartScreen) == std::string::npos || !PromptDrawn(app))
        return;
    if (++s.promptFrames >= kShownFrames)
        ReadBackBuffer(s.picture);
}

// The prompt's white: every channel at least this bright.
// The glyphs' white, above the sky behind the start screen, which the bloom lightens past 200.
bool White(uint32_t texel)
{
    return ((texel >> 16) & 0xFF) >= 240 && ((texel >> 8) & 0xFF) >= 240 && (texel & 0xFF) >= 240;
}

// How many texels of [x0, x1) x [y0, y1) (in pixels) are white.
uint32_t CountWhite(const Picture& p, uint32_t x0, uint32_t x1, uint32_t y0, uint32_t y1)
{
    uint32_t n = 0;
    for (uint32_t y = y0; y < y1; ++y)
        for (uint32_t x = x0; x < x1; ++x)
            n += White(p.At(x, y)) ? 1u : 0u;
    return n;
}

class StartScreenText : public flow_game::Fixture
{
protected:
    void SetUp() override
    {
        std::string why;
        m_backend = gl_test::SharedBackend(&why);
        ASSERT_NE(m_backend, nullptr) << why;
        EnterGame("dovgame-start-screen-gl");
        // The player's settings file asks for the picture's size.
        FixedStringN<512> path;
        ASSERT_TRUE(UserPaths::GetSettingsFilePath(path));
        std::filesystem::create_directories(std::filesystem::path(path.GetText()).parent_path());
        std::ofstream(path.GetText()) << "[Display]\nWidth=" << kWidth << "\nHeight=" << kHeight << "\n";
        // One step a frame, so the flow reaches the opening movie on the same frame in every run;
        // the player skips it while it plays, and then presses nothing: the start screen waits
        // for a press and stays up to the run's end.
        char name[] = "dovgame", frames[] = "--frames", count[] = "350", step[] = "--fixed-step";
        char* argv[] = {name, frames, count, step};
        char error[320] = {};
        ASSERT_TRUE(ParseGameEntryOptions(4, argv, options, error, sizeof error)) << error;
        ASSERT_TRUE(LoadGameEntryInput(options, error, sizeof error)) << error;
        options.input.push_back({200, 0x20, true});
        options.input.push_back({201, 0x20, false});
        options.afterFrame = Observe;
        g_seen = &seen;
        platform::AttachGraphicsBackend(m_backend);
    }
    void TearDown() override
    {
        platform::AttachGraphicsBackend(nullptr);
        g_seen = nullptr;
        flow_game::Fixture::TearDown();
    }

    platform::gl::GlBackend* m_backend = nullptr;
    Seen seen;
};

TEST_F(StartScreenText, ThePromptsRegionAloneHoldsTheTextColour)
{
    testing::internal::CaptureStderr();
    const int code = Run();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, 0) << log;
    ASSERT_GE(seen.promptFrames, kShownFrames) << "the prompt never drew its glyphs on the start screen";
    const Picture& p = seen.picture;
    ASSERT_TRUE(p.taken) << p.why;
    if (const char* folder = std::getenv("DOV_TEST_DUMP"))
        png_encoder::WritePngFile((std::string(folder) + "/start_screen.png").c_str(), p.texels.data(),
                                  p.width, p.height, p.width, true, nullptr);
    EXPECT_EQ(m_backend->Counters().glErrors, 0u);
    // The prompt, 28 units tall from (640, 600) of 1280 x 720: from about (160, 150) here, seven
    // pixels tall. The region: the middle two thirds of the width, 20 pixels above and below.
    constexpr uint32_t x0 = kWidth / 6, x1 = kWidth - kWidth / 6;
    constexpr uint32_t y0 = 130, y1 = 170;
    // Ten glyphs of a 7-pixel font: a few pixels of white each.
    EXPECT_GT(CountWhite(p, x0, x1, y0, y1), 20u) << "the prompt's words";
    // Everything outside the region: above it, below it, and at its two sides.
    EXPECT_EQ(CountWhite(p, 0, kWidth, 0, y0), 0u) << "above the prompt";
    EXPECT_EQ(CountWhite(p, 0, kWidth, y1, kHeight), 0u) << "below the prompt";
    EXPECT_EQ(CountWhite(p, 0, x0, y0, y1), 0u) << "left of the prompt";
    EXPECT_EQ(CountWhite(p, x1, kWidth, y0, y1), 0u) << "right of the prompt";
}
} // namespace start_screen_text_gl
