// Newer screen bundles the local online-services server (tools/online_server) offers a signed-in
// player's pages: a whole game in a process of its own, in the world folder the data tool writes,
// started with the settings a player gives. Once signed in, the game fetches the server's
// manifest; the next time the main menu opens (here on the way back from photo mode) its page
// comes from the server's copy, which is loaded only when it matches the digest the manifest
// gives for it.
#include "integration/online_game_support.h"

#include "ui/pages/page_runner.h"
#include "ui/pages/page_runner_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace online_page_bundle
{
using namespace online_game;

// What the player's game saw of the main menu's page once it opened again after the sign-in.
struct PageSaw
{
    std::vector<Sent> signIn;
    uint32_t manifestState = 0;
    uint8_t offline = 0xFF;
    uint8_t pageError = 0xFF;
    std::string page;
    bool downloaded = false;
};

PageRunner* Runner(GameApplication& app)
{
    return app.gameLogic.pageRunner != nullptr ? &app.gameLogic.pageRunner->runner : nullptr;
}

class OnlinePageBundle : public OnlineGames
{
protected:
    // The server offers the world's own main-menu bundle as the newer copy of the page
    // "mainmenu". Tampered, one byte of the copy changes after the server has published its
    // digest: a blank in the page's document becomes a tab, so the copy is still a good bundle
    // with a good document, only not the one the digest names.
    void OfferMainMenu(bool tamper)
    {
        const fs::path folder = Root() / "bundles";
        fs::create_directories(folder);
        const fs::path copy = folder / "mainmenu.BNDL";
        fs::copy_file(World() / "UI" / "SCREENS" / "MAINMENU.BNDL", copy);
        RestartServer({"--page-bundles", folder.string()});
        if (!tamper)
            return;
        std::string bytes = ReadWhole(copy);
        const size_t at = bytes.find("\": ");
        ASSERT_NE(at, std::string::npos) << "the page's document in its bundle";
        bytes[at + 2] = '\t';
        std::ofstream(copy, std::ios::binary | std::ios::trunc) << bytes;
    }

    // The player signs in, waits for the manifest, goes into photo mode and back; what the main
    // menu's page then became is kept once the page loader has settled or failed.
    void Play(PageSaw& saw)
    {
        const Account player;
        Start(
            "pages",
            [&](ChildGame& game)
            {
                SignInRun& run = game.run;
                run.steps.push_back(Until([&run](GameApplication&) { return OnTheMainMenu(run); }));
                AppendNewAccount(run, saw.signIn, player);
                run.steps.push_back(Until(
                    [](GameApplication& app)
                    {
                        const PageRunner* runner = Runner(app);
                        return runner != nullptr && runner->serverManifestState == PageRunner::kManifestFetched;
                    }));
                run.steps.push_back(Press(run, "KEY_RCONTROL"));
                run.steps.push_back(UntilInFlow(run, "SNAPWAIT"));
                run.steps.push_back(Press(run, "KEY_ESCAPE"));
                run.steps.push_back(Until(
                    [&run, &saw](GameApplication& app)
                    {
                        PageRunner* runner = Runner(app);
                        if (runner == nullptr || !OnTheMainMenu(run) || run.tree.find("PHOTOMODE") != std::string::npos)
                            return false;
                        const char* page = runner->GetCurrentPageName();
                        const bool shown = page != nullptr &&
                                           runner->GetPageDisplayState() == PageRunner::kDisplaySettled;
                        if (!shown && runner->pageError == 0)
                            return false;
                        saw.manifestState = runner->serverManifestState;
                        saw.offline = runner->offline;
                        saw.pageError = runner->pageError;
                        saw.page = shown ? page : "";
                        for (uint32_t i = 0; i < ScreenBundleCache::kSlots; ++i)
                            saw.downloaded = saw.downloaded || (runner->downloads.blocks[i] != nullptr &&
                                                                std::string(runner->downloads.slots[i].name.GetText()) == "mainmenu");
                        return true;
                    }));
            },
            [&](ChildGame&)
            {
                EXPECT_EQ(Codes(saw.signIn), kNewAccountCodes);
                EXPECT_EQ(saw.manifestState, uint32_t(PageRunner::kManifestFetched));
                EXPECT_EQ(saw.offline, 0u) << "the manifest says the pages' server side is active";
                EXPECT_TRUE(saw.downloaded) << "the server's copy came down";
                Check(saw);
            });
        ExpectBothFinish();
    }

    std::function<void(const PageSaw&)> Check;

    // The server's log lines of its copy of the page: its size asked, then its bytes.
    size_t BundleServings()
    {
        const std::string log = Server().log();
        EXPECT_EQ(log.find("Traceback"), std::string::npos) << log;
        size_t n = 0;
        for (size_t at = log.find("web bundle mainmenu.BNDL "); at != std::string::npos;
             at = log.find("web bundle mainmenu.BNDL ", at + 1))
            ++n;
        return n;
    }
};

// The copy that matches its digest is the page the player sees.
TEST_F(OnlinePageBundle, TheServersCopyOfAPageThatMatchesItsDigestIsTheOneShown)
{
    OfferMainMenu(false);
    PageSaw saw;
    Check = [](const PageSaw& s)
    {
        EXPECT_EQ(s.pageError, 0u);
        EXPECT_EQ(s.page, "mainmenu");
    };
    Play(saw);
    EXPECT_EQ(BundleServings(), 2u) << Server().log();
}

// A copy changed after its digest was published is refused: the page fails instead of showing it
// (or quietly showing the older copy on disk).
TEST_F(OnlinePageBundle, AServersCopyThatNoLongerMatchesItsDigestIsRefused)
{
    OfferMainMenu(true);
    PageSaw saw;
    Check = [](const PageSaw& s)
    {
        EXPECT_EQ(s.pageError, 1u);
        EXPECT_EQ(s.page, "") << "no page is shown";
    };
    Play(saw);
    EXPECT_EQ(BundleServings(), 2u) << Server().log();
}
} // namespace online_page_bundle
