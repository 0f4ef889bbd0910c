/*
 * Runs the picture and webcam actions of UI page scripts against a real GameLogicModule and checks
 * what reaches the image manager, the save game and the profile file. The fixture joins a scripted
 * page rig that calls the actions, a webcam whose fields the tests set by hand, and a profile file
 * under a temporary config folder. Start throws the old module away and builds a new one over the
 * same file, which plays a restart. A save needs repeated Update calls to finish, so Settle comes
 * before the file is read. The last test uses links bound to nothing.
 */
#include "gamelogic/images/picture_page_links.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/platform/user_paths.h"
#include "gamelogic/game_logic_module.h"
#include "platform/scoped_temp_folder.h"
#include "ui/pages/page_controls.h"
#include "ui/pages/page_script_test_support.h"

namespace picture_page_links_test
{
// A smooth 320 x 240 frame in the webcam's byte order.
std::vector<uint8_t> Frame()
{
    std::vector<uint8_t> p(320u * 240u * 4u);
    for (uint32_t y = 0; y < 240; ++y)
        for (uint32_t x = 0; x < 320; ++x)
        {
            // No channel wraps in 8 bits: the far corner, x 319 and y 239, gives 30 + 159 = 189,
            // 220 - 119 = 101 and 60 + 111 = 171.
            uint8_t* q = &p[(size_t(y) * 320 + x) * 4];
            q[0] = uint8_t(30 + x / 2);
            q[1] = uint8_t(220 - y / 2);
            q[2] = uint8_t(60 + (x + y) / 5);
            q[3] = 0xFF;
        }
    return p;
}

std::vector<uint8_t> ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The game logic as the game builds it, its page links handed to a page runner whose scripts
// call the UI actions, over a peripherals module whose webcam the test drives, with the profile
// file in a folder of its own.
class PicturePageLinksTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        rig.OpenPage();
        rig.LoadScript("profile_menu", "s = {}");
        rig.Build(R"({"s": {"type": "lua", "script": "profile_menu"}})");
        // The cast relies on the page built above, which declares "s" with the type "lua".
        control = static_cast<LuaControl*>(rig.runner.controls.Find("s"));
        ASSERT_NE(control, nullptr);
        Start();
    }
    void TearDown() override
    {
        // The runner lets go of the links before the module they were taken from is destroyed.
        rig.runner.game = nullptr;
        module.reset();
    }

    // A new game logic, its images loaded and its profile loaded from the file (if any).
    void Start()
    {
        rig.runner.game = nullptr;
        // The old module is gone before the new one is built, so a picture found after a restart
        // can only have come from the profile file.
        module.reset();
        module = std::make_unique<GameLogicModule>();
        rig.runner.game = module->picturePageLinks;
        ASSERT_TRUE(module->images.Load());
        module->saveGame.controllerIndex = [] { return 0; };
        module->saveGame.RequestLoad();
        Settle();
        ASSERT_TRUE(module->saveGame.profileLoaded);
    }
    // Pumps the save game until no profile access, request or worker is left. 20000 rounds with a
    // 200 microsecond sleep give it at least 4 seconds; the failure recorded after that is not
    // fatal, so the calling test goes on.
    void Settle()
    {
        SaveGameBlock& save = module->saveGame;
        for (int i = 0; i < 20000; ++i)
        {
            save.Update();
            if (!save.IsAccessingProfile() && !save.saveRequested && !save.storage.IsWorkerRunning())
                return;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        ADD_FAILURE() << "the save cycle did not settle";
    }
    // Results come back as text: "true", "false", a number such as "1", or "-" for code that
    // returns nothing.
    std::string Run(const std::string& code) { return page_test::RunScript(rig.runner, control, code, true); }
    std::string FilePath() const
    {
        FixedStringN<UserPaths::kPathCapacity> path;
        EXPECT_TRUE(UserPaths::GetSaveFilePath("ZIR.7", path));
        return path.GetText();
    }
    WebcamCapture& Webcam() { return rig.peripherals->webcam; }

    platform::ScopedTempFolder home;
    // Built from home's path, so it has to follow home. Standing before rig and module, it sets
    // the variable before either is constructed and outlives both.
    platform::ScopedEnvironment environment{"XDG_CONFIG_HOME", home.Path().c_str()};
    page_test::ScriptedPageRig rig;
    LuaControl* control = nullptr;
    std::unique_ptr<GameLogicModule> module;
};

TEST_F(PicturePageLinksTest, APictureTakenThroughTheUiIsSavedWithTheProfileAndShownAfterARestart)
{
    ImageManager& images = module->images;
    Webcam().state = 3;
    EXPECT_EQ(Run("return IsWebcamReady()"), "false") << "a webcam error";
    EXPECT_EQ(Run("return TryStartWebcamStream()"), "false");
    Webcam().state = 0;
    EXPECT_EQ(Run("return IsWebcamReady()"), "true");
    EXPECT_EQ(Run("return TryStartWebcamStream()"), "true");
    EXPECT_TRUE(images.streamActive);

    // The peripherals module starts capturing and a frame arrives.
    const std::vector<uint8_t> frame = Frame();
    Webcam().streamRequested = true;
    Webcam().frameArrived = true;
    // 1280 is the row size, 320 pixels of 4 bytes. The pixels are passed as a bare pointer, so the
    // vector stays a local of the whole test.
    Webcam().frame = WebcamFrame{320, 240, 1280, 1, 0, frame.data()};
    EXPECT_EQ(Run("return SaveProfilePicToVantix()"), "true");
    EXPECT_EQ(Run("return SaveProfilePicToVantix()"), "false") << "a capture runs";
    // The capture needs several Update calls; the loop allows three, and the assert below catches
    // one that stops short.
    for (int i = 0; i < 3 && images.captureState != 4; ++i)
        images.Update();
    ASSERT_EQ(images.captureState, 4u);
    EXPECT_EQ(Run("return GetProfilePicUploadStatus()"), "1");
    EXPECT_FALSE(module->saveGame.saveRequested);
    // The save request comes one Update after the capture reaches state 4, which is why the flag
    // was still false just above.
    images.Update();
    EXPECT_TRUE(images.NeedsSave());
    EXPECT_TRUE(module->saveGame.saveRequested) << "the new picture asks the save game";

    // A copy by value, because Start later destroys the module that owns the block and the copy is
    // compared with what the new module loads.
    const ProfilePicBlock taken = *images.block;
    ASSERT_GT(taken.fullSize, 100u);
    ASSERT_GT(taken.thumbnailSize, 100u);
    EXPECT_EQ(taken.uploadPending, 1);
    Settle();
    EXPECT_FALSE(images.NeedsSave()) << "written into the profile";
    const std::vector<uint8_t> file = ReadAll(FilePath());
    ASSERT_EQ(file.size(), 554016u + 16u);
    EXPECT_EQ(std::memcmp(file.data() + 524288, &taken, sizeof taken), 0) << "the block at its place";

    // "SaveToProfile" saves only what changed.
    EXPECT_EQ(Run("SaveToProfile()"), "-");
    EXPECT_FALSE(module->saveGame.saveRequested) << "nothing changed";
    // One changed setting is enough to make the same script call request a save. Its value is read
    // back after the restart below.
    module->saveGame.profile.SetSetting(4, 3);
    EXPECT_EQ(Run("SaveToProfile()"), "-");
    EXPECT_TRUE(module->saveGame.saveRequested);
    Settle();

    // The next start: the picture comes back from the profile and is decoded for display.
    Start();
    // A new reference is needed, as images still refers to the destroyed module.
    ImageManager& again = module->images;
    EXPECT_EQ(std::memcmp(again.block, &taken, sizeof taken), 0);
    EXPECT_EQ(again.decodeState, 0u) << "the stored picture is decoded";
    EXPECT_EQ(module->saveGame.profile.GetSetting(4), 3);
    for (int i = 0; i < 6 && !again.localPictureUpdated; ++i)
        again.Update();
    EXPECT_TRUE(again.localPictureUpdated);
    uint32_t lit = 0;
    // Counts non-zero bytes out of 128 * 96 * 4 = 49152. The limit below is 36864, so a buffer
    // with only one byte set per pixel, 12288 in all, would not pass.
    for (uint32_t i = 0; i < 128u * 96u * 4u; ++i)
        lit += again.pixels[0][i] != 0 ? 1u : 0u;
    EXPECT_GT(lit, 128u * 96u * 3u) << "the full picture's pixels are there";
}

TEST_F(PicturePageLinksTest, ThePauseAndCancelActionsStopTheStream)
{
    ImageManager& images = module->images;
    const std::vector<uint8_t> frame = Frame();
    Webcam().state = 0;
    EXPECT_EQ(Run("return TryPauseWebcamStream()"), "false") << "not capturing";
    EXPECT_EQ(Run("return TryStartWebcamStream()"), "true");
    Webcam().streamRequested = true;
    Webcam().frameArrived = true;
    Webcam().frame = WebcamFrame{320, 240, 1280, 1, 0, frame.data()};
    // The same call that answered false above succeeds now that the stream was started and a frame
    // is there. Pausing clears streamActive but leaves streamWanted, which only the cancel below
    // takes back.
    EXPECT_EQ(Run("return TryPauseWebcamStream()"), "true") << "capturing with a frame";
    EXPECT_FALSE(images.streamActive);
    EXPECT_TRUE(images.streamWanted);
    EXPECT_EQ(Run("CancelWebcamStream()"), "-");
    EXPECT_FALSE(images.streamWanted);
    EXPECT_EQ(Run("RefreshLocalProfilePicture() return GetProfilePicUploadStatus()"), "0");

    // The local competitor's picture slot is emptied, so its picture is fetched again.
    module->competitors.localIndex = 2;
    // Slot 2 belongs to the local index just set. The fields are filled by hand, without a
    // texture, because emptying a slot touches only its id and flags; slot 3 is the control that
    // has to stay as it is.
    ProfilePicSlot& slot = module->profilePictures.slots[2];
    slot.state = 2;
    slot.pictureId = 0x1234;
    module->profilePictures.slots[3].state = 2;
    EXPECT_EQ(Run("RefreshLocalProfilePicture()"), "-");
    EXPECT_EQ(slot.state, 0u);
    EXPECT_EQ(slot.pictureId, 0u);
    EXPECT_EQ(module->profilePictures.slots[3].state, 2u) << "another competitor's stays";
    module->competitors.localIndex = -1;
}

TEST(PicturePageLinks, UnboundLinksAnswerAsAnEmptyGame)
{
    // Links that were given no module have to answer false or 0, and the three calls without a
    // result have to return without touching anything.
    PicturePageLinks links;
    EXPECT_FALSE(links.IsWebcamAvailable());
    EXPECT_FALSE(links.StartWebcamStream());
    EXPECT_FALSE(links.PauseWebcamStream());
    EXPECT_FALSE(links.RequestProfilePicSave());
    EXPECT_EQ(links.GetProfilePicUploadState(), 0u);
    links.CancelWebcamStream();
    links.ClearLocalProfilePicture();
    links.RequestSave();
}
} // namespace picture_page_links_test
