// The game's own pictures of itself on OpenGL (SDL's offscreen driver over Mesa's software
// rasteriser): "--screenshot N:FILE" writes the back buffer presented after frame N as an RGB PNG,
// which the game's PNG decoder reads back pixel for pixel as the device read it.
#include "integration/flow_game_fixture.h"

#include "app/entry/run_outputs.h"
#include "app/platform/user_paths.h"
#include "core/text/fixed_string.h"
#include "platform/gl/gl_test_context.h"
#include "platform/software_graphics.h"
#include "integration/picture_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace screenshot_gl
{
constexpr uint32_t kWidth = 320;
constexpr uint32_t kHeight = 180;
// Must stay below the frame count given to --frames (260), or the run ends before the shot is due.
constexpr uint32_t kShotFrame = 250;

struct Seen
{
    uint32_t frames = 0;
    std::vector<uint32_t> pixels;
    uint32_t width = 0;
    uint32_t height = 0;
    std::string why;
};

// Counts calls from 1, so the 250th call is the one that reads. A failed read empties the pixels,
// which turns into a size mismatch in the test, printed with the reason.
void Observe(GameApplication&, void* context)
{
    Seen& seen = *static_cast<Seen*>(context);
    if (++seen.frames == kShotFrame && !ReadBackBuffer(seen.pixels, seen.width, seen.height, &seen.why))
        seen.pixels.clear();
}

class Screenshot : public flow_game::Fixture
{
protected:
    void SetUp() override
    {
        std::string why;
        m_backend = gl_test::SharedBackend(&why);
        ASSERT_NE(m_backend, nullptr) << why;
        EnterGame("dovgame-screenshot-gl");
        FixedStringN<512> path;
        ASSERT_TRUE(UserPaths::GetSettingsFilePath(path));
        // An ofstream creates no folders, and a failed open would go unnoticed here. The temporary
        // stream closes at the end of its statement, so the settings are on disk before the game
        // runs.
        std::filesystem::create_directories(std::filesystem::path(path.GetText()).parent_path());
        std::ofstream(path.GetText()) << "[Display]\nWidth=" << kWidth << "\nHeight=" << kHeight << "\n";
        platform::AttachGraphicsBackend(m_backend);
    }
    void TearDown() override
    {
        // Detached before the base class tears down. gtest also calls this when an assertion in
        // SetUp has failed, so it must cope with a backend that was never attached.
        platform::AttachGraphicsBackend(nullptr);
        flow_game::Fixture::TearDown();
    }

    platform::gl::GlBackend* m_backend = nullptr;
};

TEST_F(Screenshot, TheFileHoldsTheBackBufferOfItsFrame)
{
    const std::string file = (game / "shot.png").string();
    const std::string shot = std::to_string(kShotFrame) + ":" + file;
    char name[] = "dovgame", frames[] = "--frames", count[] = "260", option[] = "--screenshot";
    char* argv[] = {name, frames, count, option, const_cast<char*>(shot.c_str())};
    char error[320] = {};
    ASSERT_TRUE(ParseGameEntryOptions(5, argv, options, error, sizeof error)) << error;
    Seen seen;
    options.afterFrame = Observe;
    options.afterFrameContext = &seen;
    ASSERT_EQ(Run(), kExitSuccess);
    // 320 * 180 = 57600 pixels. This also rules out an empty read, for which the loop below would
    // compare nothing.
    ASSERT_EQ(seen.pixels.size(), size_t(kWidth) * kHeight) << seen.why;

    const picture_support::Picture picture = picture_support::ReadPicture(file);
    ASSERT_TRUE(picture.Read()) << picture.error;
    ASSERT_EQ(picture.width, kWidth);
    ASSERT_EQ(picture.height, kHeight);
    EXPECT_EQ(picture.colourType, 2) << "RGB: the back buffer's alpha is no part of the picture";
    const std::vector<uint8_t>& argb = picture.argb;
    uint32_t different = 0;
    bool varied = false;
    for (size_t i = 0; i < seen.pixels.size(); ++i)
    {
        // Packs the bytes A, R, G, B as 0xAARRGGBB: FF 12 34 56 becomes 0xFF123456.
        const uint32_t decoded = uint32_t(argb[i * 4]) << 24 | uint32_t(argb[i * 4 + 1]) << 16 |
                                 uint32_t(argb[i * 4 + 2]) << 8 | argb[i * 4 + 3];
        // The device's alpha is forced opaque to match the decoded picture, so 0x00123456 compares
        // as 0xFF123456.
        different += decoded != (seen.pixels[i] | 0xFF000000u) ? 1u : 0u;
        // Without this, two equally blank pictures would pass. Alpha is masked off so that only
        // colour counts as variation.
        varied = varied || (seen.pixels[i] & 0xFFFFFFu) != (seen.pixels[0] & 0xFFFFFFu);
    }
    EXPECT_EQ(different, 0u);
    EXPECT_TRUE(varied) << "the start screen is more than one colour";
}
} // namespace screenshot_gl
