// The whole game, run in-process: a camera take that arrives in a bundle is checked and readied
// by the camera system as the loader fixes it up, within the bytes its resource holds. A good
// take loses the owned word a file may claim (loaded data is never the library's to free), and a
// take whose tables run past its resource is refused.
#include "app/entry/game_entry.h"
#include "app/entry/game_run_test_support.h"

#include "app/application/game_application.h"
#include "app/platform/platform_window.h"
#include "camera/cinematic/tak_take.h"
#include "platform/message_box.h"
#include "platform/window_system.h"
#include "resource/loader/request_lists.h"
#include "resource/world_payload_types.h"
#include "tools/world_data/world_data.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

namespace camera_take_run
{
constexpr char kTakeBundle[] = "CAMERA/TAKETEST.BNDL";
constexpr uint32_t kTable = 5;
constexpr uint32_t kFrameLimit = 300;
constexpr uint32_t kTakeAt = 24;
constexpr uint32_t kOwnedAt = kTakeAt + 48;

int32_t QuietBox(void*, const char*, const char*, uint32_t style)
{
    return platform::DefaultMessageBoxAnswer(style);
}

void Put32(std::vector<uint8_t>& bytes, uint32_t at, uint32_t value)
{
    std::memcpy(bytes.data() + at, &value, sizeof value);
}

// A camera-take resource: context and group ids, the reference to the take data at 16 (an offset
// in the file) and the 116-byte take header after it, claiming to be the library's own block.
// `keys` keys in category 0 need tables the resource does not hold.
WorldData::Resource Take(const std::string& name, uint16_t keys)
{
    WorldData::Resource r{name, CameraTakeTypeId, 0, std::vector<uint8_t>(kTakeAt + 116, 0), {}, {}, {}};
    Put32(r.main, 8, 3);
    Put32(r.main, 12, 4);
    Put32(r.main, 16, kTakeAt);
    Put32(r.main, kTakeAt + 8, 0xFFFFFFFFu);
    std::memcpy(r.main.data() + kTakeAt + 12, "Test Take", 10);
    Put32(r.main, kOwnedAt, 1);
    const uint16_t counts[2] = {keys, keys};
    std::memcpy(r.main.data() + kTakeAt + 52, counts, sizeof counts);
    r.references = {16};
    return r;
}

struct TakeRun
{
    uint32_t frames = 0;
    bool submitted = false;
    bool done = false;
    uint32_t status = 0;
    DovResource::THandle good;
    DovResource::THandle cut;
    BundleResourceRequest request;
    uint32_t goodOwned = 0x12345678u;
    uint32_t cutOwned = 0x12345678u;
};

uint32_t OwnedWord(const DovResource::THandle& handle)
{
    const uint8_t* data = handle.GetData();
    if (data == nullptr || handle.GetBytes() < kOwnedAt + 4)
        return 0x12345678u;
    uint32_t word;
    std::memcpy(&word, data + kOwnedAt, sizeof word);
    return word;
}

void WatchTakes(GameApplication&, void* context)
{
    TakeRun& run = *static_cast<TakeRun*>(context);
    ++run.frames;
    if (!run.submitted)
    {
        run.submitted = true;
        run.request.ResetAndAddByName(kTakeBundle, kTable, "GoodTake", kTable, &run.status, &run.good, 0);
        const ResourceId cut = ResourceId::FromName("CutTake");
        run.request.AddResourceToLast(cut.low, cut.high, kTable, &run.cut);
        run.request.Submit();
    }
    else if (!run.done && !Contract::IsPending(run.request.state))
    {
        run.done = true;
        run.goodOwned = OwnedWord(run.good);
        run.cutOwned = OwnedWord(run.cut);
        // The request's entries go back to the loader while it is still there.
        run.request.Reset();
    }
    if (run.done || run.frames >= kFrameLimit)
        platform::PostWindowMessage(PlatformWindow::GetWindowHandle(), platform::WM_CLOSE, 0, 0);
}

TEST(CameraTakeRun, ALoadedTakeIsCheckedWithinItsResourceAndReadied)
{
    GameRunSandbox sandbox;
    ASSERT_TRUE(sandbox.Enter("dovgame-take", QuietBox));
    const std::filesystem::path game = sandbox.Root() / "game";
    std::filesystem::create_directories(game);
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(game);
    std::string error;
    ASSERT_TRUE(WorldData::WriteDataFolder(game.string(), WorldData::Fault::None, "", &error)) << error;
    WorldData::Bundle bundle{kTakeBundle, false, {Take("GoodTake", 0), Take("CutTake", 2)}};
    ASSERT_TRUE(WorldData::WriteBundles(game.string(), {bundle}, &error)) << error;

    TakeRun run;
    GameEntryOptions options;
    options.afterFrame = WatchTakes;
    options.afterFrameContext = &run;
    char16_t program[] = u"dovgame";
    char16_t* argv[] = {program, nullptr};
    const int result = GameMain(1, argv, int(platform::SW_SHOWNORMAL), options);
    std::filesystem::current_path(previous);
    sandbox.Leave();

    EXPECT_EQ(result, 0);
    ASSERT_TRUE(run.done) << "the bundle never finished loading";
    EXPECT_EQ(run.goodOwned, 0u) << "a good take is readied: loaded data is never the library's to free";
    EXPECT_EQ(run.cutOwned, TAK::TAKTakeData::kRefused) << "a take whose tables run past its resource is refused";
}
} // namespace camera_take_run
