/*
 * Runs the loader through a page runner, with screen bundles written into a test rig and a
 * recording screen in place of the game's. A typical test adds pages, opens a context, steps
 * frames and compares the recorded text, which is emptied each time it is taken. Waits are
 * produced by changing the recording screen's fields, such as the running flag or the group state.
 * A second fixture builds on the first with a network, a server manifest and a cached bundle, to
 * cover downloads and a lost connection.
 */
#include "ui/pages/page_loader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/text/crc.h"
#include "core/text/md5.h"
#include "player/save/json_document.h"
#include "resource/loader/bundle_test_support.h"
#include "ui/pages/page_runner_test_support.h"
#include "ui/pages/page_script_test_support.h"

namespace
{
using namespace loader_test;

// Records what the loader asks of the screen around the pages.
class ScreenLog : public PageScreenLinks
{
public:
    // The group is kept as well as noted, because IsGroupRunning answers from it.
    void SetRequestedGroup(uint32_t g) override
    {
        group = g;
        Note("group " + std::to_string(g));
    }
    void SetRequestedScreen(uint32_t s) override
    {
        screen = s;
        Note("screen " + std::to_string(s));
    }
    void ClearGroupLoadFlags() override { Note("group flags"); }
    uint32_t GetGroupState() const override { return groupState; }
    // True only for the group asked for last, so a loader that polled another number would wait
    // without end.
    bool IsGroupRunning(uint32_t g) const override { return running && g == group; }
    void SetColourCubeNumber(uint32_t n) override { Note("cube " + std::to_string(n)); }
    void ShowRandomLoadingScreen(uint32_t r) override { Note("loading " + std::to_string(r)); }
    void ClearLoadingReason(uint32_t r) override { Note("clear loading " + std::to_string(r)); }
    void SetBlackBackground(bool on) override { Note(on ? "black on" : "black off"); }
    uint32_t GetVideoMovieNumber() const override { return movieNumber; }
    // The 64-bit id is noted as two halves: bit 56 lands on bit 24 of the high half, which reads
    // "16777216 0" in the expected texts.
    void PlayVideo(uint32_t number, uint64_t id, uint32_t word, uint32_t flag) override
    {
        movieNumber = number;
        Note("play " + std::to_string(number) + " " + std::to_string(id >> 32) + " " + std::to_string(uint32_t(id)) +
             " " + std::to_string(word) + " " + std::to_string(flag));
    }
    // Number 0 is how the loader sees that nothing is playing, so a stop has to clear it.
    void StopVideo() override
    {
        movieNumber = 0;
        Note("stop");
    }
    void ClearTransitionQueue() override { Note("transition clear"); }
    void PushTransitionMessage(uint32_t id) override { Note("transition " + std::to_string(id)); }
    bool GetSubtitles() const override { return subtitles; }
    // Not noted in the log: the loader may set this on each shown frame, so the tests look at the
    // field instead.
    void SetSubtitles(bool on) override { subtitles = on; }

    // The closing semicolon lets a test search for "screen 2;" without also finding "screen 20;".
    void Note(const std::string& text) { log += text + ";"; }
    // What was asked since the last call.
    std::string Take()
    {
        std::string out = log;
        log.clear();
        return out;
    }
    std::string log;
    uint32_t group = 0;
    uint32_t screen = 0;
    // With these defaults neither a load nor an unload has to wait for the layout group. A test
    // that wants a wait changes them.
    uint32_t groupState = 0;
    bool running = true;
    uint32_t movieNumber = 0;
    bool subtitles = true;
};

// Lays out a document as a length in four bytes, the text, then a zero that the length does not
// count. For "{}" the length is 2 and the whole resource is 7 bytes.
std::vector<uint8_t> DocumentResource(const std::string& text)
{
    std::vector<uint8_t> bytes(4);
    const uint32_t n = uint32_t(text.size());
    std::memcpy(bytes.data(), &n, 4);
    bytes.insert(bytes.end(), text.begin(), text.end());
    bytes.push_back(0);
    return bytes;
}

class PageLoaderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The three tables carry the numbers in the loader's kCategories, 10, 9 and 19; a bundle
        // request names all of them.
        ASSERT_TRUE(rig.Start({LoadTable(10, 64, 1u << 20, 0), LoadTable(9, 16, 1u << 16, 0),
                               LoadTable(19, 64, 1u << 20, 0)}));
        pages.runner.screen = &screen;
        pages.runner.document.Start(&pages.shared.heap, &pages.runner);
        pages.runner.adapters.Start(&pages.runner, &pages.shared.heap, &pages.bindings.manager);
    }
    // The screen member is declared last and so destroyed first, which is why the runner's pointer
    // to it is cleared here.
    void TearDown() override
    {
        pages.runner.document.Stop();
        pages.runner.adapters.Release();
        pages.runner.screen = nullptr;
    }
    // The page's screen bundle: its document and any scripts ("file.lua" -> code).
    void AddPage(const char* page, const std::string& document,
                 const std::vector<std::pair<std::string, std::string>>& scripts = {})
    {
        std::vector<BundleResource> resources;
        BundleResource d;
        // The resource name keeps the page's own spelling, while the bundle path further down is
        // put in upper case, as the loader does with each.
        d.id = ResourceId::FromName((std::string(page) + ".json").c_str());
        d.typeId = LoadRig::PlainType;
        // Page resources go to the third of the request's tables (19).
        d.tableSlot = 2;
        d.main = DocumentResource(document);
        resources.push_back(d);
        for (const auto& s : scripts)
        {
            BundleResource r;
            r.id = ResourceId::FromName(s.first.c_str());
            r.typeId = LoadRig::PlainType;
            r.tableSlot = 2;
            r.main.assign(s.second.begin(), s.second.end());
            resources.push_back(r);
        }
        // Must match the loader's bundlePath exactly, or the rig has no such file. The cast to
        // unsigned char is needed because toupper is undefined for negative values.
        std::string path = "UI\\SCREENS\\" + std::string(page) + ".BNDL";
        for (char& c : path)
            c = char(std::toupper(static_cast<unsigned char>(c)));
        rig.files[path] = WriteBundle(resources, false);
    }
    // One frame: the resource manager, then the runner's members in its order.
    void Frame(float seconds = 0.1f)
    {
        // The order matters: lists submitted in the last frame move on before the loader polls
        // them, and the document is updated before the loader asks for it. The script host is told
        // whether the loader is busy.
        rig.manager.Update();
        pages.runner.document.Update();
        Loader().Update(seconds);
        pages.runner.scriptHost.Update(Loader().state != 0);
    }
    // Returns at once if the state is already reached, and gives up quietly after the frame limit,
    // so tests check the state afterwards. To see a page come up again, first run to a state in
    // between.
    void RunUntil(uint32_t state, int frames = 60)
    {
        for (int i = 0; i < frames && Loader().state != state; ++i)
            Frame();
    }
    PageLoader& Loader() { return pages.runner.loader; }
    PageRunner& Runner() { return pages.runner; }

    LoadRig rig;
    page_test::ScriptedPageRig pages;
    ScreenLog screen;
};

// Layout set 1, postfx 4 and movie 21 come back in the log as "screen 1", "cube 4" and "play 21".
// The menu has five elements and saves its position, and leaving for "next" sends message 812.
const char* const kGarage = R"({"layoutgroup": 3, "layoutset": 1, "viewmodels": {}, "postfx": 4,
    "scripts": {"main": "landing"},
    "controls": {"menu": {"type": "selectionGroup", "numElements": 5, "savesToSession": true,
                          "input": {"inc": ["menu_right"]}},
                 "brain": {"type": "lua", "script": "main"}},
    "transitions": {"next": 812},
    "backgroundmovie": 21})";

// loaded counts its calls, so a second run would show as 2. leftover is a global that would still
// be there if the next page got the same script state.
const char* const kLanding = "main = {} function main.OnPageLoaded() loaded = (loaded or 0) + 1 end "
                             "function main.OnPageUnloading() unloading = true end leftover = 'garage'";

// Follows one page from the first frame until it is up and stays up, checking the exact order of
// the calls to the screen.
TEST_F(PageLoaderTest, APageLoadsFromItsScreenBundleAndIsShown)
{
    AddPage("garage", kGarage, {{"landing.lua", kLanding}});
    Runner().OpenContext("A", "garage");
    Frame();
    EXPECT_EQ(Loader().state, uint32_t(PageLoader::kLoading));
    EXPECT_STREQ(Loader().bundleFile.GetText(), "GARAGE.BNDL");
    EXPECT_STREQ(Loader().bundlePath.GetText(), "UI\\SCREENS\\GARAGE.BNDL");
    EXPECT_EQ(Runner().contexts.GetTop()->visible, 1);
    // Only the first load step has spoken to the screen so far; the layout group is asked for once
    // the document has been read.
    EXPECT_EQ(screen.Take(), "loading 6;black on;");
    RunUntil(PageLoader::kShown);
    ASSERT_EQ(Loader().state, uint32_t(PageLoader::kShown));
    EXPECT_EQ(Runner().pageError, 0);
    // The group and its flags come from step 8. The rest comes from step 10, where the loading
    // screen goes first and the settings follow in ApplyPage's order.
    EXPECT_EQ(screen.Take(), "group 3;group flags;clear loading 6;screen 1;cube 4;play 21 16777216 0 1 1;black on;");
    EXPECT_STREQ(Loader().pageName.GetText(), "garage");
    EXPECT_EQ(Runner().pageLoaded, 1);
    EXPECT_STREQ(Runner().contexts.GetTop()->curr_page.GetText(), "garage");
    EXPECT_EQ(Runner().contexts.GetTop()->loaded, 1);
    EXPECT_EQ(Runner().controls.count, 2u);
    EXPECT_EQ(pages.Global("loaded"), "1");
    // A page opened in a new context counts as an advance, which is event index 3.
    const uint8_t justAdvanced[6] = {0, 0, 0, 1, 0, 0};
    EXPECT_EQ(std::memcmp(Loader().events, justAdvanced, 6), 0);
    EXPECT_TRUE(Loader().IsShownStateCurrent());
    Frame();
    EXPECT_EQ(Loader().state, uint32_t(PageLoader::kShown)) << "the page stays while asked for";
    EXPECT_EQ(screen.Take(), "");
    // A movie that ended is played again while the page stays, unless the page stopped it.
    screen.movieNumber = 0;
    Frame();
    EXPECT_EQ(screen.Take(), "play 21 16777216 0 1 1;");
    // Playing put 21 back as the movie number, so the following frame asks nothing.
    Frame();
    EXPECT_EQ(screen.Take(), "");
}

// The background must stay black through the whole unload and go only in an idle frame with
// nothing to load.
TEST_F(PageLoaderTest, TheBlackBackgroundGoesOnceNoPageIsLeftToShow)
{
    AddPage("garage", kGarage, {{"landing.lua", kLanding}});
    Runner().OpenContext("A", "garage");
    RunUntil(PageLoader::kShown);
    ASSERT_EQ(Loader().state, uint32_t(PageLoader::kShown));
    screen.Take();
    ASSERT_TRUE(Runner().CloseContext("A"));
    std::string notes;
    // Take empties the log, so the notes are gathered over the frames. The limit of 40 frames
    // leaves room for the linger.
    for (int i = 0; i < 40 && notes.find("black off") == std::string::npos; ++i)
    {
        Frame(0.1f);
        notes += screen.Take();
    }
    EXPECT_EQ(Loader().state, uint32_t(PageLoader::kIdle));
    EXPECT_NE(notes.find("black off"), std::string::npos) << notes;
    Frame();
    EXPECT_EQ(screen.Take(), "") << "cleared once";
}

// A reset in the middle of a load starts the next one from its first step; building the loader
// again forgets the page it showed.
TEST_F(PageLoaderTest, AResetStartsFromTheFirstStepAndAFreshLoaderShowsNothing)
{
    AddPage("garage", kGarage, {{"landing.lua", kLanding}});
    Runner().OpenContext("A", "garage");
    Frame();
    // Two frames bring the load past its first step but not to its end, which is the place a reset
    // has to be tried from.
    Frame();
    ASSERT_EQ(Loader().state, uint32_t(PageLoader::kLoading));
    ASSERT_NE(Loader().step, 0u);
    Loader().Reset();
    EXPECT_EQ(Loader().state, uint32_t(PageLoader::kIdle));
    EXPECT_EQ(Loader().step, 0u);
    // Leftovers are planted in the step and the shown state, so that a Construct which skipped
    // either would be noticed.
    Loader().step = 5;
    Loader().shown.kind = PageState::kLoad;
    Loader().shown.page.Append("garage");
    Loader().Construct(&Runner());
    EXPECT_EQ(Loader().step, 0u);
    EXPECT_EQ(Loader().shown.kind, uint32_t(PageState::kNoop));
    EXPECT_STREQ(Loader().shown.page.GetText(), "");
    EXPECT_EQ(Loader().requested.kind, uint32_t(PageState::kNoop));
}

// Walks an unload frame by frame: the events and the stored position, the linger, the wait for the
// layout group, the release, and then the next page.
TEST_F(PageLoaderTest, LeavingAPageLingersThenReleasesItsMembersInOrder)
{
    AddPage("garage", kGarage, {{"landing.lua", kLanding}});
    // "continue" together with the running movie 21 should ask nothing of the video, which the
    // last two checks confirm.
    AddPage("next", R"({"layoutgroup": 3, "layoutset": 2, "viewmodels": {}, "controls": {},
                        "backgroundmovie": "continue"})");
    Runner().OpenContext("A", "garage");
    RunUntil(PageLoader::kShown);
    ASSERT_EQ(Loader().state, uint32_t(PageLoader::kShown));
    auto* menu = static_cast<SelectionGroupControl*>(Runner().controls.Find("menu"));
    ASSERT_NE(menu, nullptr);
    // The last of the five elements, so the stored index 4 cannot be mistaken for a default of 0.
    menu->selected = 4;
    screen.Take();
    Runner().transitionDestination.Append("next");
    Runner().AdvancePage("next");
    // Any state but idle holds the unload at step 7, so the controls can be looked at before they
    // are released.
    screen.groupState = 2;
    Frame();
    EXPECT_EQ(Loader().state, uint32_t(PageLoader::kUnloading));
    EXPECT_EQ(Loader().step, 10u);
    EXPECT_EQ(screen.Take(), "transition clear;transition 812;");
    EXPECT_STREQ(Runner().transitionDestination.GetText(), "");
    EXPECT_EQ(Runner().pageLoaded, 0);
    EXPECT_EQ(pages.Global("unloading"), "true");
    // Index 0 is the event for an advance about to happen; the "just advanced" one at index 3 has
    // been cleared in the same step.
    const uint8_t aboutToAdvance[6] = {1, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(Loader().events, aboutToAdvance, 6), 0);
    EXPECT_EQ(Runner().contexts.GetTop()->pages[0].state.index, 4u) << "the position went to the slot";
    EXPECT_EQ(Runner().contexts.GetTop()->loaded, 0);
    // The linger starts at 0.25 s, and these two frames bring it down to 0.05 s.
    Frame(0.1f);
    Frame(0.1f);
    EXPECT_EQ(Loader().step, 10u) << "0.05 s of the linger left";
    EXPECT_STREQ(Loader().pageName.GetText(), "garage");
    // This takes the delay below zero, and steps 10, 8 and 9 then all pass in one frame, up to the
    // wait at step 7.
    Frame(0.1f);
    EXPECT_EQ(Loader().step, 7u) << "waiting for the layout group to go idle";
    EXPECT_STREQ(Loader().pageName.GetText(), "");
    EXPECT_EQ(screen.Take(), "group 0;screen 0;");
    EXPECT_EQ(Runner().controls.count, 2u);
    screen.groupState = 0;
    Frame();
    EXPECT_EQ(Runner().controls.count, 0u);
    // Holds either when there is no document or when it is no longer this page's.
    EXPECT_EQ(Runner().document.GetDocument() != nullptr && std::strcmp(Runner().document.GetDocumentName(), "garage") == 0,
              false);
    RunUntil(PageLoader::kShown);
    ASSERT_EQ(Loader().state, uint32_t(PageLoader::kShown));
    // The first page's script set this global, so "nil" shows that its scripts went with the page.
    EXPECT_EQ(pages.Global("leftover"), "nil") << "a fresh script state";
    EXPECT_EQ(Runner().pageError, 0);
    const std::string shown = screen.Take();
    EXPECT_NE(shown.find("screen 2;"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("play"), std::string::npos) << "the movie of the previous page continues";
    EXPECT_EQ(shown.find("stop"), std::string::npos) << shown;
}

// The layout set is missing, so the load fails at step 8, after the bundle and the document have
// both been loaded.
TEST_F(PageLoaderTest, ADocumentWithoutItsRequiredKeysUnwindsAndLoadsAgain)
{
    AddPage("broken", R"({"layoutgroup": 3, "viewmodels": {}, "controls": {}})");
    Runner().OpenContext("A", "broken");
    RunUntil(PageLoader::kUnloading);
    ASSERT_EQ(Loader().state, uint32_t(PageLoader::kUnloading));
    EXPECT_EQ(Runner().pageError, 1);
    RunUntil(PageLoader::kIdle);
    EXPECT_EQ(Loader().state, uint32_t(PageLoader::kIdle));
    // The context was made visible when the load began, so a failed load has to hide it again.
    EXPECT_EQ(Runner().contexts.GetTop()->visible, 0);
    EXPECT_STREQ(Loader().bundlePath.GetText(), "");
    // The context still asks for the page, and the loader does not remember that it failed, so one
    // idle frame starts it anew.
    Frame();
    EXPECT_EQ(Loader().state, uint32_t(PageLoader::kLoading)) << "asked for still: it loads again";
}

TEST_F(PageLoaderTest, ABundleThatFailsToLoadFailsThePageBeforeItsDocumentIsAskedFor)
{
    // No bundle file for the page: the load list answers failed.
    Runner().OpenContext("A", "absent");
    RunUntil(PageLoader::kUnloading);
    ASSERT_EQ(Loader().state, uint32_t(PageLoader::kUnloading));
    EXPECT_EQ(Runner().pageError, 1);
    // Step 6 is the wait for the bundle: entering the unload there releases the bundle request and
    // skips all the later members.
    EXPECT_EQ(Loader().step, 6u) << "unwinds from the bundle load";
    EXPECT_NE(Loader().completion, 0u);
    // The document is queued at step 7, which this load never reached.
    EXPECT_FALSE(Runner().document.IsBusy());
    EXPECT_STREQ(Runner().document.GetDocumentName(), "") << "no document asked of a bundle that is not there";
    RunUntil(PageLoader::kIdle);
    EXPECT_EQ(Loader().state, uint32_t(PageLoader::kIdle));
    EXPECT_EQ(Runner().contexts.GetTop()->visible, 0);
}

TEST_F(PageLoaderTest, APageNameThatCouldLeaveTheScreensFolderIsRefused)
{
    // Each name holds at least one character outside the allow list: a dot, a slash or backslash,
    // a colon, or angle brackets.
    for (const char* name : {"..", "a/b", "a\\b", "c:x", "<invalid>", "a.b"})
    {
        // Cleared on each round so that the error seen below belongs to this name.
        Runner().pageError = 0;
        Runner().OpenContext("A", name);
        Frame();
        EXPECT_EQ(Runner().pageError, 1) << name;
        // Empty because the name is refused before anything is appended to the path.
        EXPECT_STREQ(Loader().bundlePath.GetText(), "") << name;
        RunUntil(PageLoader::kIdle);
        EXPECT_EQ(Loader().state, uint32_t(PageLoader::kIdle)) << name;
        // Drops the refused page, so the next name is opened with no context left over.
        Runner().contexts.Init();
    }
    for (const char* name : {"Garage_2", "map-view"})
        EXPECT_TRUE(PageLoader::IsSafePageName(name)) << name;
}

// Holds the layout group back to show that step 10 waits for it and that the page does not count
// as loaded before.
TEST_F(PageLoaderTest, TheShownPageWaitsForScriptsAndTheLayoutGroup)
{
    AddPage("garage", kGarage, {{"landing.lua", kLanding}});
    screen.running = false;
    Runner().OpenContext("A", "garage");
    for (int i = 0; i < 20; ++i)
        Frame();
    EXPECT_EQ(Loader().state, uint32_t(PageLoader::kLoading));
    EXPECT_EQ(Loader().step, 10u);
    EXPECT_EQ(Runner().pageLoaded, 0);
    screen.running = true;
    // One frame is enough, since the scripts finished during the twenty frames before and the
    // group was the last thing missing.
    Frame();
    EXPECT_EQ(Loader().state, uint32_t(PageLoader::kShown));
}

// Hiding unloads the page as if it were being advanced from: the position is stored and the same
// event is raised, but no other page follows.
TEST_F(PageLoaderTest, HidingAContextStoresThePositionAndLoadsNothing)
{
    AddPage("garage", kGarage, {{"landing.lua", kLanding}});
    Runner().OpenContext("A", "garage");
    RunUntil(PageLoader::kShown);
    auto* menu = static_cast<SelectionGroupControl*>(Runner().controls.Find("menu"));
    ASSERT_NE(menu, nullptr);
    menu->selected = 3;
    Runner().HideAllPages();
    Frame();
    EXPECT_EQ(Runner().contexts.GetTop()->pages[0].state.index, 3u);
    EXPECT_EQ(Loader().events[PageLoader::kAboutToAdvancePage], 1);
    RunUntil(PageLoader::kIdle);
    EXPECT_EQ(Loader().state, uint32_t(PageLoader::kIdle));
    EXPECT_EQ(Runner().contexts.GetTop()->visible, 0);
    // One more idle frame shows that a hidden context does not start a load.
    Frame();
    EXPECT_EQ(Loader().state, uint32_t(PageLoader::kIdle));
}

// The controls are built anew when the page comes back, so the selected element can only come from
// the stored position.
TEST_F(PageLoaderTest, GoingBackGivesJustGoneBackAndTheRememberedPosition)
{
    AddPage("garage", kGarage, {{"landing.lua", kLanding}});
    AddPage("next", R"({"layoutgroup": 3, "layoutset": 2, "viewmodels": {}, "controls": {}})");
    Runner().OpenContext("A", "garage");
    RunUntil(PageLoader::kShown);
    static_cast<SelectionGroupControl*>(Runner().controls.Find("menu"))->selected = 4;
    Runner().AdvancePage("next");
    // The loader is still in the shown state here, so running straight to shown would stop at once
    // without leaving the first page.
    RunUntil(PageLoader::kUnloading);
    RunUntil(PageLoader::kShown);
    Runner().GoBackAPage();
    Frame();
    EXPECT_EQ(Loader().events[PageLoader::kAboutToGoBackPage], 1);
    RunUntil(PageLoader::kIdle);
    RunUntil(PageLoader::kShown);
    ASSERT_EQ(Loader().state, uint32_t(PageLoader::kShown));
    // Index 4 is the event for a page just reached by going back.
    const uint8_t justGoneBack[6] = {0, 0, 0, 0, 1, 0};
    EXPECT_EQ(std::memcmp(Loader().events, justGoneBack, 6), 0);
    auto* menu = static_cast<SelectionGroupControl*>(Runner().controls.Find("menu"));
    ASSERT_NE(menu, nullptr);
    // The advance wrote 4 to the slot, and the restored index carried it back into the new
    // control.
    EXPECT_EQ(menu->selected, 4) << "read back from the session slot";
}

// Each row gives a page one or two settings and the log and subtitle state they should lead to,
// also across training and after the unload.
TEST_F(PageLoaderTest, TheDocumentSetsTheScreensSettings)
{
    struct Case
    {
        // The text is pasted into the document as it stands, so it needs to be whole members
        // without a trailing comma.
        const char* extra;
        bool subtitlesBefore;
        const char* expected;
        bool subtitlesAfter;
        // Whether the page's subtitle value is in force. This is 1 only when the player had
        // subtitles on and the page gave a real bool.
        uint8_t override;
    };
    // 2.5 is no integer and so gives cube 0, and a 1 is no bool and so counts as missing. In the
    // fourth row the player has subtitles off, and the page's true does not turn them on.
    const Case cases[] = {
        {R"("postfx": 2.5, "renderBlackBackground": false)", true, "cube 0;black off;", true, 0},
        {R"("renderBlackBackground": 1)", true, "cube 0;black on;", true, 0},
        {R"("showSubtitles": false)", true, "cube 0;black on;", false, 1},
        {R"("showSubtitles": true)", false, "cube 0;black on;", false, 0},
        {R"("showSubtitles": true)", true, "cube 0;black on;", true, 1},
        {R"("showSubtitles": 1)", true, "cube 0;black on;", true, 0},
    };
    int n = 0;
    for (const Case& c : cases)
    {
        const std::string page = "p" + std::to_string(n++);
        // Movie 0 makes the loader ask nothing of the video. Otherwise a movie note would stand
        // between the cube and the black background in the log.
        AddPage(page.c_str(), std::string(R"({"layoutgroup": 3, "layoutset": 1, "viewmodels": {}, "controls": {},
                                    "backgroundmovie": 0, )") + c.extra + "}");
        screen.subtitles = c.subtitlesBefore;
        Runner().contexts.Init();
        Runner().OpenContext("A", page.c_str());
        RunUntil(PageLoader::kShown);
        ASSERT_EQ(Loader().state, uint32_t(PageLoader::kShown)) << c.extra;
        const std::string log = screen.Take();
        EXPECT_NE(log.find(c.expected), std::string::npos) << c.extra << ": " << log;
        EXPECT_EQ(screen.subtitles, c.subtitlesAfter) << c.extra;
        EXPECT_EQ(Loader().subtitleOverride, c.override) << c.extra;
        // The page's value holds on the frames it stays up.
        Frame();
        Frame();
        EXPECT_EQ(screen.subtitles, c.subtitlesAfter) << "kept: " << c.extra;
        // Only with an override can training change anything; the saved value is then on, so
        // subtitles must show in both such rows.
        if (c.override != 0)
        {
            // A training sequence shows subtitles as the player had them, then the page's value
            // comes back.
            Runner().trainingPlaying = 1;
            Frame();
            EXPECT_TRUE(screen.subtitles) << "training: " << c.extra;
            Runner().trainingPlaying = 0;
            Frame();
            EXPECT_EQ(screen.subtitles, c.subtitlesAfter) << "after training: " << c.extra;
        }
        Runner().contexts.Init();
        RunUntil(PageLoader::kIdle);
        ASSERT_EQ(Loader().state, uint32_t(PageLoader::kIdle)) << c.extra;
        // The unload puts the saved setting back at step 9, before the loader gets to idle.
        EXPECT_EQ(screen.subtitles, c.subtitlesBefore) << "restored: " << c.extra;
    }
}

TEST_F(PageLoaderTest, TheBackgroundMovieFollowsTheDocument)
{
    // Calls ApplyBackgroundMovie directly, without a page. The rows cover the two known texts and
    // an unknown one, numbers, kinds that mean stop, and the form with a name and a list.
    struct Case
    {
        const char* movie;
        // What movieId holds beforehand: "continue" plays it, and a number is compared with it.
        uint32_t movieBefore;
        // Number 0 stands for no movie playing, which is the only case where "continue" or the
        // same number starts one.
        uint32_t playing;
        // Empty where the screen must not be asked for anything. The row with 4294967305 expects
        // 9, as only the low 32 bits count, and 735467 plays again although it is already playing.
        const char* expected;
    };
    // The video request's movie number, and what playing it asks: number, high word, low word,
    // word and flag.
    const Case cases[] = {
        {"\"stop\"", 9, 9, "stop;"},
        {"\"continue\"", 9, 0, "play 9 16777216 0 1 1;"},
        {"\"continue\"", 9, 9, ""},
        {"\"other\"", 9, 9, ""},
        {"21", 9, 9, "play 21 16777216 0 1 1;"},
        {"9", 9, 9, ""},
        {"9", 9, 0, "play 9 16777216 0 1 1;"},
        {"0", 9, 9, ""},
        {"735467", 735467, 735467, "play 735467 16777216 0 1 1;"},
        {"4294967305", 8, 9, "play 9 16777216 0 1 1;"},
        {"null", 9, 9, "stop;"},
        {"[1]", 9, 9, "stop;"},
        {R"({"Name": "intro", "Movies": []})", 9, 9, "stop;"},
        {R"({"Name": 5, "Movies": [3]})", 9, 9, "stop;"},
        {R"({"Name": "intro"})", 9, 9, "stop;"},
        {R"({"Name": "intro", "Movies": [0]})", 9, 9, ""},
        {R"({"Name": "intro", "Movies": [31]})", 9, 9, "play 31 16777216 0 1 1;"},
    };
    for (const Case& c : cases)
    {
        JsonObject* document = pages.Object(std::string(R"({"backgroundmovie": )") + c.movie + "}");
        ASSERT_NE(document, nullptr) << c.movie;
        Loader().movieId = c.movieBefore;
        // With a name left from an earlier row, "intro" could be taken for the same movie and no
        // choice would be made.
        Loader().movieName.Truncate(0);
        screen.movieNumber = c.playing;
        screen.Take();
        Loader().ApplyBackgroundMovie(document->FindMemberByName("backgroundmovie"));
        EXPECT_EQ(screen.Take(), c.expected) << c.movie;
    }
}

// Covers the named form: how the clock chooses, when the choice is kept, how long names are cut,
// and when the name is forgotten.
TEST_F(PageLoaderTest, TheSameMovieNameKeepsTheMovieAndTheClockPicksFromTheList)
{
    ModuleHandle* handle = GetModuleDirectory().GetHandle(HandleSlot::System);
    // The high word is there to tell a cut clock from a whole one. The low word 5 gives 5 % 3 = 2
    // and so movie 13, while the full 64-bit value divides evenly by 3 and would give 11.
    handle->Module<SystemModule>()->simClock.timeUs = (uint64_t(7) << 32) + 5;
    JsonObject* document = pages.Object(R"({"backgroundmovie": {"Name": "garage loop", "Movies": [11, 12, 13]}})");
    const JsonValue* movie = document->FindMemberByName("backgroundmovie");
    Loader().ApplyBackgroundMovie(movie);
    EXPECT_EQ(screen.Take(), "play 13 16777216 0 1 1;") << "5 modulo 3 from the clock's low word";
    EXPECT_STREQ(Loader().movieName.GetText(), "garage loop");
    Loader().ApplyBackgroundMovie(movie);
    EXPECT_EQ(screen.Take(), "") << "the same name keeps the movie";
    JsonObject* longName =
        pages.Object(R"({"backgroundmovie": {"Name": "abcdefghijklmnopqrstu", "Movies": [11]}})");
    // The 21 letters are cut to the first 15, which fill the 16-byte name together with its
    // terminator.
    Loader().ApplyBackgroundMovie(longName->FindMemberByName("backgroundmovie"));
    EXPECT_STREQ(Loader().movieName.GetText(), "abcdefghijklmno");
    JsonObject* integer = pages.Object(R"({"backgroundmovie": 40})");
    Loader().ApplyBackgroundMovie(integer->FindMemberByName("backgroundmovie"));
    EXPECT_STREQ(Loader().movieName.GetText(), "") << "any other kind clears the name";
    // The system module is reached through the shared module directory, so the clock is put back
    // for other tests.
    handle->Module<SystemModule>()->simClock.timeUs = 0;
}
// First checks that view models from both members arrive as data sets, then that one which is no
// object ends the load.
TEST_F(PageLoaderTest, ThePagesViewModelsBecomeDataSetsAndAMalformedOneFailsTheLoad)
{
    page_test::TestHeap data;
    // The data requests get a heap of their own here. It is local to the test, so they are stopped
    // before it goes.
    Runner().dataRequests.Start(&data.heap, &Runner().imageCache, &Runner());
    AddPage("menu", R"({"layoutgroup": 3, "layoutset": 1, "controls": {},
        "viewmodels": {"menu": {"getComponent": "main_menu"}, "top": {"getComponent": "config"}},
        "localViewmodels": {"header": {"getComponent": "main_header"}}})");
    Runner().OpenContext("A", "menu");
    RunUntil(PageLoader::kShown);
    ASSERT_EQ(Loader().state, uint32_t(PageLoader::kShown));
    EXPECT_EQ(Runner().pageError, 0);
    EXPECT_EQ(Runner().offline, 1) << "no network: answered inside the game";
    // Two from the view models and one from the local ones.
    EXPECT_EQ(Runner().dataRequests.dataSetCount, 3u);
    EXPECT_NE(Runner().dataRequests.FindDataSet(StringCrc32("menu")), nullptr);
    EXPECT_NE(Runner().dataRequests.FindDataSet(StringCrc32("top")), nullptr);
    EXPECT_NE(Runner().dataRequests.FindDataSet(StringCrc32("header")), nullptr);

    AddPage("broken", R"({"layoutgroup": 3, "layoutset": 1, "controls": {}, "viewmodels": {"menu": 3}})");
    Runner().ChangePage("broken");
    // The loader also passes through idle on the way from "menu" to "broken", with no error yet.
    // Idle and the error together mean that the broken page has been tried and unwound.
    for (int i = 0; i < 60 && !(Loader().state == PageLoader::kIdle && Runner().pageError != 0); ++i)
        Frame();
    EXPECT_EQ(Runner().pageError, 1) << "a view model that is no object";
    EXPECT_NE(Loader().state, uint32_t(PageLoader::kShown));
    Runner().dataRequests.Stop();
}

// Shows both ends of a page's life: timers stay until the members are released, and a sequence
// marked for leaving is played while the unload waits for it.
TEST_F(PageLoaderTest, TimersLiveWithThePageAndALeavingSequenceHoldsTheUnload)
{
    // Knows only sequence 31. Starting one gives handle 7, and it counts as running until the test
    // sets the field back to -1.
    struct Links : TrainingSequenceLinks
    {
        bool HasSequenceDefinition(uint32_t id) const override { return id == 31; }
        int32_t StartNonInteractiveSequence(uint32_t) override { return running = 7; }
        bool IsNonInteractiveRunning(int32_t handle) const override { return handle == running; }
        int32_t running = -1;
    } links;
    Runner().trainingLinks = &links;
    Runner().timers.Start(&Runner(), &pages.shared.heap);
    AddPage("tour", R"({"layoutgroup": 3, "layoutset": 1, "viewmodels": {}, "controls": {},
                        "timers": {"spin": {"delay": 500, "periodBinding": "Vantix.Session.n"}},
                        "training": {"bye": {"sequence_id": 31, "pause_screen": false, "on_unload": true}}})");
    AddPage("next", R"({"layoutgroup": 3, "layoutset": 2, "viewmodels": {}, "controls": {}})");
    Runner().OpenContext("A", "tour");
    RunUntil(PageLoader::kShown);
    ASSERT_EQ(Loader().state, uint32_t(PageLoader::kShown));
    EXPECT_EQ(Runner().timers.count, 1u);
    ASSERT_EQ(Runner().training.count, 1u);
    // Updated by hand, because Frame does not step the training. A sequence marked for unloading
    // must not start while the page is up.
    Runner().training.Update();
    EXPECT_EQ(links.running, -1) << "a leaving sequence waits for the page to be left";
    Runner().AdvancePage("next");
    // Enough frames for the linger; the loop ends as soon as the unload has come to the step that
    // waits for training.
    for (int frame = 0; frame < 30 && Loader().step != 9; ++frame)
    {
        Frame();
        Runner().training.Update();
    }
    // Five more frames show that the wait lasts and is not just the time a single frame takes.
    for (int frame = 0; frame < 5; ++frame)
    {
        Frame();
        Runner().training.Update();
    }
    EXPECT_EQ(Loader().step, 9u) << "held while the sequence plays";
    EXPECT_EQ(links.running, 7);
    EXPECT_EQ(Runner().trainingPaused, 1);
    // Still there, since the timers are stopped at step 7, which comes after the training wait.
    EXPECT_EQ(Runner().timers.count, 1u);
    // Ends the sequence, and the next frames see it and let the unload go on.
    links.running = -1;
    Frame();
    Frame();
    EXPECT_EQ(Runner().trainingPlaying, 0);
    EXPECT_EQ(Runner().timers.count, 0u) << "the timers go with the page's members";
    RunUntil(PageLoader::kShown);
    EXPECT_EQ(Loader().state, uint32_t(PageLoader::kShown));
    EXPECT_EQ(Runner().trainingWaiting, 0) << "the next page reads its training afresh";
    // The links object is local to this test, so the runner must not keep its address.
    Runner().trainingLinks = nullptr;
}


// A page online: the runner is connected, may use online data and has server settings with a
// record for "garage", whose newer bundle sits in the download cache.
class OnlinePageLoaderTest : public PageLoaderTest
{
protected:
    // The base fixture comes first. The two flags then open the way to the download steps, for
    // which a manifest document is still needed.
    void SetUp() override
    {
        PageLoaderTest::SetUp();
        Runner().onlineAllowed = 1;
        Runner().manifest.serverActive = 1;
    }
    // The cache only points at bytes owned by this fixture, so the slot and block are detached
    // before the vector goes. The manifest is destroyed while the heap it was parsed from still
    // exists.
    void TearDown() override
    {
        Runner().downloads.blocks[0] = nullptr;
        Runner().downloads.slots[0] = ScreenBundleCache::Slot{};
        Runner().manifest.document = nullptr;
        if (manifest != nullptr)
            JsonValue::Destroy(manifest, &pages.shared.heap);
        PageLoaderTest::TearDown();
    }
    // Wraps the record for "garage" in a whole manifest. The length passed to the parser counts
    // the terminating zero.
    void UseManifest(const std::string& garageRecord)
    {
        const std::string text = R"({"serverActive": true, "bundles": {"garage": )" + garageRecord + "}}";
        JsonParser parser(&pages.shared.heap);
        manifest = parser.Parse(text.c_str(), uint32_t(text.size() + 1));
        ASSERT_NE(manifest, nullptr);
        Runner().manifest.document = static_cast<JsonObject*>(manifest);
    }
    // The downloaded copy: the same page with the colour cube 7 where the disk copy has 4.
    void Download()
    {
        std::string document = kGarage;
        // 11 is the length of the text being replaced, from the opening quote to the digit, so the
        // rest of the document stays as it was.
        document.replace(document.find("\"postfx\": 4"), 11, "\"postfx\": 7");
        BundleResource d;
        d.id = ResourceId::FromName("garage.json");
        d.typeId = LoadRig::PlainType;
        d.tableSlot = 2;
        d.main = DocumentResource(document);
        BundleResource script;
        script.id = ResourceId::FromName("landing.lua");
        script.typeId = LoadRig::PlainType;
        script.tableSlot = 2;
        script.main.assign(kLanding, kLanding + std::strlen(kLanding));
        // Kept in a member because the cache slot holds just a pointer to these bytes; a local
        // would be gone before the load reads them.
        downloaded = WriteBundle({d, script}, false);
        // The digest is taken over the whole bundle file. Its buffer holds 32 hex digits and the
        // terminator.
        Md5Digest(digest, sizeof digest, downloaded.data(), int(downloaded.size()));
        Runner().downloads.slots[0].name.Append("garage");
        Runner().downloads.slots[0].size = uint32_t(downloaded.size());
        Runner().downloads.blocks[0] = downloaded.data();
    }
    // Builds one manifest record. The digest and the delta flag are the two members the load step
    // reads before it uses a downloaded copy.
    std::string Record(const std::string& md5, bool delta)
    {
        return R"({"url": "https://svc.dovgame.test/rivalry/b/GARAGE.BNDL", "isDelta": )" +
               std::string(delta ? "true" : "false") + R"(, "md5": ")" + md5 + R"("})";
    }

    page_test::FakeNetwork network;
    JsonValue* manifest = nullptr;
    std::vector<uint8_t> downloaded;
    char digest[33] = {};
};

// The disk and the downloaded copy differ only in their colour cube, 4 against 7, so the log tells
// which one was shown.
TEST_F(OnlinePageLoaderTest, ADownloadedCopyThatMatchesItsDigestIsLoadedFromMemory)
{
    AddPage("garage", kGarage, {{"landing.lua", kLanding}});
    Download();
    // Must follow Download, which fills in the digest that goes into the record.
    UseManifest(Record(digest, false));
    // Bundles from memory are read by the loader's own streams, never from the disk copy.
    rig.manager.streamUnit.SetStream(0, nullptr);
    rig.manager.streamUnit.SetStream(1, nullptr);
    Runner().OpenContext("A", "garage");
    Frame();
    EXPECT_EQ(Runner().offline, 0);
    EXPECT_EQ(Runner().dataRequests.pageLoading, 1) << "set while an online page loads";
    // Stops at the frame in which the copy was taken, while the load list is still reading it, so
    // the held slot can be seen.
    for (int i = 0; i < 60 && Loader().downloaded == 0; ++i)
        Frame();
    ASSERT_EQ(Loader().downloaded, 1);
    EXPECT_EQ(Loader().downloadData, downloaded.data());
    EXPECT_EQ(Loader().downloadSize, uint32_t(downloaded.size()));
    EXPECT_EQ(Runner().downloads.slots[0].busy, 1) << "held while the loader reads it";
    RunUntil(PageLoader::kShown);
    ASSERT_EQ(Loader().state, uint32_t(PageLoader::kShown));
    EXPECT_EQ(Runner().pageError, 0);
    // "cube 7" comes from the downloaded document; the disk copy would have given "cube 4".
    EXPECT_EQ(screen.Take(), "loading 6;black on;group 3;group flags;clear loading 6;screen 1;cube 7;"
                             "play 21 16777216 0 1 1;black on;");
    // No file was opened at all, which confirms that the bundle came from memory.
    EXPECT_TRUE(rig.opens.empty());
    EXPECT_EQ(pages.Global("loaded"), "1");
    EXPECT_EQ(Runner().downloads.slots[0].busy, 0) << "given back once loaded";
    EXPECT_EQ(Loader().downloaded, 0);
    EXPECT_EQ(Runner().dataRequests.pageLoading, 0);
}

// A copy that fails its digest, or a delta, fails the page: the older copy on disk is not shown
// in its place.
TEST_F(OnlinePageLoaderTest, ADownloadedCopyThatCannotBeUsedFailsThePageInsteadOfLoadingTheDiskCopy)
{
    struct Case
    {
        const char* label;
        bool wrongDigest;
        bool delta;
    };
    // The first row keeps the flag right and spoils the digest; the second has the right digest
    // but says the copy is a delta.
    const Case cases[] = {{"digest of other bytes", true, false}, {"delta", false, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        AddPage("garage", kGarage, {{"landing.lua", kLanding}});
        Download();
        // Changes one hex digit into another, so the digest keeps its length and form but no
        // longer matches.
        if (c.wrongDigest)
            digest[5] = digest[5] == '0' ? '1' : '0';
        UseManifest(Record(digest, c.delta));
        Runner().OpenContext("A", "garage");
        // The context goes on asking for the page, so these frames can hold more than one attempt,
        // and none of them may get as far as shown.
        for (int i = 0; i < 30; ++i)
        {
            Frame();
            ASSERT_NE(Loader().state, uint32_t(PageLoader::kShown));
        }
        EXPECT_EQ(Runner().pageError, 1);
        EXPECT_TRUE(rig.opens.empty()) << "the disk copy is never read";
        // A cube is set only when a page is applied, so its absence means that neither copy got to
        // the screen.
        EXPECT_EQ(screen.Take().find("cube"), std::string::npos);
        EXPECT_EQ(Runner().downloads.slots[0].busy, 0) << "given back";
        EXPECT_EQ(Loader().downloaded, 0);
        // With the context gone, ten frames let the loader finish unwinding before the manifest
        // and the cached block are taken away.
        Runner().contexts.Init();
        for (int i = 0; i < 10; ++i)
            Frame();
        JsonValue::Destroy(manifest, &pages.shared.heap);
        manifest = nullptr;
        Runner().manifest.document = nullptr;
        Runner().downloads.slots[0] = ScreenBundleCache::Slot{};
        Runner().downloads.blocks[0] = nullptr;
    }
}

// A shown page that asked for online data goes when online data does, unless training plays or
// the runner is offline anyway; a page without online data stays.
TEST_F(OnlinePageLoaderTest, AShownPageUsingOnlineDataIsDroppedWhenOnlineDataGoes)
{
    struct Case
    {
        const char* label;
        uint8_t usesOnlineData;
        uint8_t training;
        uint8_t offline;
        bool dropped;
    };
    // The first row is the only one where all conditions for dropping the page hold; each other
    // row changes a single one of them.
    const Case cases[] = {{"online data", 1, 0, 0, true},
                          {"no online data", 0, 0, 0, false},
                          {"training plays", 1, 1, 0, false},
                          {"offline already", 1, 0, 1, false}};
    AddPage("garage", kGarage, {{"landing.lua", kLanding}});
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        network.SetOnline(true);
        // Set beforehand so that the check after the load can see the first step clear it.
        Runner().dataRequests.usesOnlineData = 1;
        Runner().OpenContext("A", "garage");
        RunUntil(PageLoader::kShown);
        ASSERT_EQ(Loader().state, uint32_t(PageLoader::kShown));
        EXPECT_EQ(Runner().dataRequests.usesOnlineData, 0) << "cleared when the page starts loading";
        // Put in place only once the page is up, since the load clears the first of these flags
        // and refreshes the offline one.
        Runner().dataRequests.usesOnlineData = c.usesOnlineData;
        Runner().trainingPlaying = c.training;
        network.SetOnline(false);
        Runner().offline = c.offline;
        screen.Take();
        Frame();
        EXPECT_EQ(Loader().state, uint32_t(c.dropped ? PageLoader::kUnloading : PageLoader::kShown));
        if (c.dropped)
        {
            // Dropping the page only sets the state and the step and then returns, so nothing has
            // been asked of the screen yet.
            EXPECT_EQ(Loader().step, uint32_t(PageLoader::kLoadedStep)) << "the unload starts next frame";
            EXPECT_EQ(screen.Take(), "");
        }
        // The flags and the connection are restored, and the page is unloaded to idle, so that
        // each row starts from the same point.
        Runner().trainingPlaying = 0;
        Runner().dataRequests.usesOnlineData = 0;
        Runner().contexts.Init();
        network.SetOnline(true);
        RunUntil(PageLoader::kIdle);
        ASSERT_EQ(Loader().state, uint32_t(PageLoader::kIdle));
    }
}
} // namespace
