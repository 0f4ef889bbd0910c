// Page definitions as the tools write them (Python's json module), loaded through the page runner:
// what makes a page fail, how its training entries and background settings are taken, and when a
// downloaded copy of a page is used.
#include "ui/pages/page_loader.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "player/save/json_document.h"
#include "resource/loader/bundle_test_support.h"
#include "ui/pages/page_runner_test_support.h"
#include "ui/pages/page_script_test_support.h"

namespace
{
using namespace loader_test;

// Keeps the black background and the background movie the pages ask for.
class BackgroundLog final : public PageScreenLinks
{
public:
    void SetBlackBackground(bool on) override { black = on ? 1 : 0; }
    uint32_t GetVideoMovieNumber() const override { return movie; }
    void PlayVideo(uint32_t number, uint64_t, uint32_t, uint32_t) override { movie = number; }
    void StopVideo() override
    {
        movie = 0;
        ++stops;
    }

    int black = -1;
    uint32_t movie = 0;
    uint32_t stops = 0;
};

// Training sequences of which the ids listed are seen already.
struct SeenTraining final : TrainingSequenceLinks
{
    bool HasSeenTrainingSequence(uint32_t id) const override
    {
        for (uint32_t s : seen)
            if (s == id)
                return true;
        return false;
    }
    std::vector<uint32_t> seen;
};

class PageDefinitionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(rig.Start({LoadTable(10, 64, 1u << 20, 0), LoadTable(9, 16, 1u << 16, 0),
                               LoadTable(19, 64, 1u << 20, 0)}));
        pages.runner.screen = &screen;
        pages.runner.trainingLinks = &training;
        pages.runner.document.Start(&pages.shared.heap, &pages.runner);
        pages.runner.adapters.Start(&pages.runner, &pages.shared.heap, &pages.bindings.manager);
    }
    void TearDown() override
    {
        pages.runner.document.Stop();
        pages.runner.adapters.Release();
        pages.runner.trainingLinks = nullptr;
        pages.runner.screen = nullptr;
    }
    // The page's definition as a resource of its screen bundle.
    static BundleResource Document(const std::string& page, const std::string& text)
    {
        BundleResource d;
        d.id = ResourceId::FromName((page + ".json").c_str());
        d.typeId = LoadRig::PlainType;
        d.tableSlot = 2;
        d.main.resize(4);
        const uint32_t n = uint32_t(text.size());
        std::memcpy(d.main.data(), &n, 4);
        d.main.insert(d.main.end(), text.begin(), text.end());
        d.main.push_back(0);
        return d;
    }
    // The page's screen bundle on disk holding the definition.
    void AddDocument(const std::string& page, const std::string& text)
    {
        std::string path = "UI\\SCREENS\\" + page + ".BNDL";
        for (char& c : path)
            c = char(std::toupper(static_cast<unsigned char>(c)));
        rig.files[path] = WriteBundle({Document(page, text)}, false);
    }
    // The page's screen bundle holding the document Python writes for the literal; false when
    // the interpreter gave nothing.
    bool AddPage(const std::string& page, const std::string& python)
    {
        const std::string text = page_test::PythonJson(python);
        if (text.empty())
            return false;
        AddDocument(page, text);
        return true;
    }
    void Frame()
    {
        rig.manager.Update();
        pages.runner.document.Update();
        pages.runner.loader.Update(0.1f);
        pages.runner.scriptHost.Update(pages.runner.loader.state != 0);
    }
    // Leaves the page shown before (the loader goes idle), opens this one and runs until it is
    // shown or unwinding after an error.
    void Open(const std::string& page)
    {
        // The training player runs while the page is left, so that a sequence kept for the
        // leaving is taken (none is defined, so none plays); the page's records stay as read.
        pages.runner.contexts.Init();
        for (int i = 0; i < 60 && pages.runner.loader.state != PageLoader::kIdle; ++i)
        {
            Frame();
            pages.runner.training.Update();
        }
        ASSERT_EQ(pages.runner.loader.state, uint32_t(PageLoader::kIdle));
        pages.runner.pageError = 0;
        pages.runner.OpenContext("A", page.c_str());
        for (int i = 0; i < 60; ++i)
        {
            Frame();
            const uint32_t state = pages.runner.loader.state;
            if (state == PageLoader::kShown || state == PageLoader::kUnloading)
                return;
        }
    }

    LoadRig rig;
    page_test::ScriptedPageRig pages;
    BackgroundLog screen;
    SeenTraining training;
};

// The keys every page needs, as Python writes them; a case adds or replaces keys.
const char* const kPage = R"("layoutgroup": 3, "layoutset": 1, "backgroundmovie": 0)";

TEST_F(PageDefinitionTest, ControlsAndViewModelsMustBeObjects)
{
    const struct
    {
        const char* keys;
        bool fails;
    } cases[] = {
        {R"("controls": {}, "viewmodels": {})", false},
        {R"("controls": [], "viewmodels": {})", true},
        {R"("controls": [{"type": "lua"}], "viewmodels": {})", true},
        {R"("controls": {})", true},
        {R"("controls": {}, "viewmodels": [])", true},
        {R"("viewmodels": {})", true},
    };
    int n = 0;
    for (const auto& c : cases)
    {
        const std::string page = "keys" + std::to_string(n++);
        ASSERT_TRUE(AddPage(page, std::string("{") + kPage + ", " + c.keys + "}")) << "python3 runs";
        Open(page);
        EXPECT_EQ(pages.runner.pageError, c.fails ? 1 : 0) << c.keys;
        EXPECT_EQ(pages.runner.loader.state,
                  uint32_t(c.fails ? PageLoader::kUnloading : PageLoader::kShown))
            << c.keys;
    }
}

TEST_F(PageDefinitionTest, TwelveTrainingEntriesLoadTheUnseenOnesAndThirteenFail)
{
    training.seen = {103, 110};
    const struct
    {
        int entries;
        uint8_t error;
        uint32_t loaded;
    } cases[] = {{12, 0, 10}, {13, 1, 0}, {0, 0, 0}};
    for (const auto& c : cases)
    {
        const std::string page = "train" + std::to_string(c.entries);
        const std::string training = R"({"t%02d" % i: {"sequence_id": 100 + i} for i in range()" +
                                     std::to_string(c.entries) + ")}";
        ASSERT_TRUE(AddPage(page, std::string("{") + kPage + R"(, "controls": {}, "viewmodels": {}, "training": )" +
                                      training + "}"));
        Open(page);
        EXPECT_EQ(pages.runner.pageError, c.error) << c.entries;
        ASSERT_EQ(pages.runner.training.count, c.loaded) << c.entries;
        if (c.loaded == 10)
        {
            // In the document's order, without the two seen.
            const uint32_t expected[10] = {100, 101, 102, 104, 105, 106, 107, 108, 109, 111};
            for (uint32_t i = 0; i < 10; ++i)
                EXPECT_EQ(pages.runner.training.records[i].sequenceId, expected[i]) << i;
        }
    }
}

TEST_F(PageDefinitionTest, ATrainingEntryShownOnLeavingAlwaysPausesTheScreen)
{
    const struct
    {
        const char* entry;
        uint8_t pause;
        uint8_t onUnload;
    } cases[] = {
        {R"({"sequence_id": 7})", 1, 0},
        {R"({"sequence_id": 7, "pause_screen": False})", 0, 0},
        {R"({"sequence_id": 7, "pause_screen": False, "on_unload": True})", 1, 1},
        {R"({"sequence_id": 7, "on_unload": "true"})", 1, 0},
        {R"({"sequence_id": 7, "pause_screen": 0})", 1, 0},
    };
    int n = 0;
    for (const auto& c : cases)
    {
        const std::string page = "pause" + std::to_string(n++);
        ASSERT_TRUE(AddPage(page, std::string("{") + kPage + R"(, "controls": {}, "viewmodels": {}, "training": {"a": )" +
                                      c.entry + "}}"));
        Open(page);
        ASSERT_EQ(pages.runner.training.count, 1u) << c.entry;
        EXPECT_EQ(pages.runner.training.records[0].pauseScreen, c.pause) << c.entry;
        EXPECT_EQ(pages.runner.training.records[0].onUnload, c.onUnload) << c.entry;
    }
}

TEST_F(PageDefinitionTest, TheBlackBackgroundIsOnUnlessABooleanTurnsItOff)
{
    const struct
    {
        const char* value; // none: the key is left out
        int black;
    } cases[] = {{nullptr, 1}, {"False", 0}, {"True", 1}, {R"("false")", 1}, {"0", 1}, {"None", 1}};
    int n = 0;
    for (const auto& c : cases)
    {
        const std::string page = "black" + std::to_string(n++);
        std::string keys = std::string("{") + kPage + R"(, "controls": {}, "viewmodels": {})";
        if (c.value != nullptr)
            keys += std::string(R"(, "renderBlackBackground": )") + c.value;
        ASSERT_TRUE(AddPage(page, keys + "}"));
        screen.black = -1;
        Open(page);
        ASSERT_EQ(pages.runner.loader.state, uint32_t(PageLoader::kShown)) << page;
        EXPECT_EQ(screen.black, c.black) << (c.value != nullptr ? c.value : "left out");
    }
}

TEST_F(PageDefinitionTest, AMovieListWithoutEntriesStopsTheBackgroundMovie)
{
    const struct
    {
        const char* movie;
        uint32_t playing;
        uint32_t stops;
    } cases[] = {
        {R"({"Name": "intro", "Movies": [31]})", 31, 0},
        {R"({"Name": "intro", "Movies": []})", 0, 1},
        {R"({"Name": "intro"})", 0, 1},
    };
    int n = 0;
    for (const auto& c : cases)
    {
        const std::string page = "movie" + std::to_string(n++);
        ASSERT_TRUE(AddPage(page, R"({"layoutgroup": 3, "layoutset": 1, "controls": {}, "viewmodels": {},
                                      "backgroundmovie": )" + std::string(c.movie) + "}"));
        screen.movie = 9;
        screen.stops = 0;
        pages.runner.loader.movieName.Truncate(0);
        Open(page);
        ASSERT_EQ(pages.runner.loader.state, uint32_t(PageLoader::kShown)) << c.movie;
        EXPECT_EQ(screen.movie, c.playing) << c.movie;
        EXPECT_EQ(screen.stops, c.stops) << c.movie;
    }
}
// A page with a newer copy in the download cache, as the online services describe it in records
// Python's json module writes (each digest from Python's hashlib): the copy is loaded from memory
// only with a text digest that matches its bytes; a record without a text digest is not a download
// and the page comes from disk; a text that does not match fails the page.
class DownloadedPageTest : public PageDefinitionTest
{
protected:
    void SetUp() override
    {
        PageDefinitionTest::SetUp();
        pages.runner.onlineAllowed = 1;
        pages.runner.manifest.serverActive = 1;
    }
    void TearDown() override
    {
        Uncache();
        pages.runner.manifest.document = nullptr;
        if (manifest != nullptr)
            JsonValue::Destroy(manifest, &pages.shared.heap);
        PageDefinitionTest::TearDown();
    }
    void Cache(const std::string& page, std::vector<uint8_t>& bytes)
    {
        pages.runner.downloads.slots[0].name.Append(page.c_str());
        pages.runner.downloads.slots[0].size = uint32_t(bytes.size());
        pages.runner.downloads.blocks[0] = bytes.data();
    }
    void Uncache()
    {
        pages.runner.downloads.blocks[0] = nullptr;
        pages.runner.downloads.slots[0] = ScreenBundleCache::Slot{};
    }
    // The services' settings: one record per page, each written with d the digest of that page's
    // downloaded bytes and u its address.
    bool UseRecords(const std::vector<std::pair<std::string, std::string>>& records,
                    const std::vector<std::vector<uint8_t>>& bytes)
    {
        static const char kHex[] = "0123456789abcdef";
        std::string program = "import json,sys,hashlib; b={}; ";
        for (size_t i = 0; i < records.size(); ++i)
        {
            std::string hex;
            for (uint8_t byte : bytes[i])
            {
                hex += kHex[byte >> 4];
                hex += kHex[byte & 15];
            }
            program += "d=hashlib.md5(bytes.fromhex(\"" + hex + "\")).hexdigest(); u=\"https://svc.dovgame.test/b/" +
                       records[i].first + ".BNDL\"; b[\"" + records[i].first + "\"]=" + records[i].second + "; ";
        }
        program += "sys.stdout.write(json.dumps({\"serverActive\": True, \"bundles\": b}))";
        const std::string text = page_test::CommandOutput("python3 -c '" + program + "'");
        JsonParser parser(&pages.shared.heap);
        manifest = text.empty() ? nullptr : parser.Parse(text.c_str(), uint32_t(text.size() + 1));
        if (manifest == nullptr || manifest->kind != kJsonObject)
            return false;
        pages.runner.manifest.document = static_cast<JsonObject*>(manifest);
        return true;
    }

    page_test::FakeNetwork network;
    JsonValue* manifest = nullptr;
};

TEST_F(DownloadedPageTest, TheDownloadedCopyNeedsATextDigestThatMatchesItsBytes)
{
    enum Outcome
    {
        kDownload,
        kDisk,
        kFails
    };
    const struct
    {
        const char* record;
        Outcome outcome;
    } cases[] = {
        {R"({"url": u, "isDelta": False, "md5": d})", kDownload},
        {R"({"url": u, "isDelta": False, "md5": d.upper()})", kDownload},
        {R"({"url": u, "isDelta": False})", kDisk},
        {R"({"url": u, "isDelta": False, "md5": int(d[:8], 16)})", kDisk},
        {R"({"url": u, "isDelta": False, "md5": None})", kDisk},
        {R"({"url": u, "isDelta": False, "md5": [d]})", kDisk},
        {R"({"url": u, "isDelta": False, "md5": ""})", kFails},
        {R"({"url": u, "isDelta": False, "md5": hashlib.md5(b"other bytes").hexdigest()})", kFails},
        {R"({"url": u, "isDelta": False, "md5": d[:31]})", kFails},
        {R"({"url": u, "isDelta": False, "md5": d + "0"})", kFails},
        {R"({"url": u, "isDelta": True, "md5": d})", kFails},
    };
    // The disk copy shows movie 33, the downloaded one 44.
    const std::string keys = R"({"layoutgroup": 3, "layoutset": 1, "controls": {}, "viewmodels": {}, )";
    const std::string diskText = page_test::PythonJson(keys + R"("backgroundmovie": 33})");
    const std::string downloadText = page_test::PythonJson(keys + R"("backgroundmovie": 44})");
    ASSERT_FALSE(diskText.empty()) << "python3 runs";
    ASSERT_FALSE(downloadText.empty());
    std::vector<std::pair<std::string, std::string>> records;
    std::vector<std::vector<uint8_t>> downloads;
    for (const auto& c : cases)
    {
        const std::string page = "online" + std::to_string(records.size());
        AddDocument(page, diskText);
        downloads.push_back(WriteBundle({Document(page, downloadText)}, false));
        records.emplace_back(page, c.record);
    }
    ASSERT_TRUE(UseRecords(records, downloads));
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        const auto& c = cases[i];
        SCOPED_TRACE(c.record);
        Cache(records[i].first, downloads[i]);
        rig.opens.clear();
        screen.movie = 0;
        // Bytes in memory are read by the loader's own streams; the rig's streams serve the disk
        // copies and stay only where the disk copy is wanted, so that a copy wrongly taken from
        // memory, or wrongly from disk, cannot load.
        const bool disk = c.outcome == kDisk;
        rig.manager.streamUnit.SetStream(0, disk ? &rig.streams[0] : nullptr);
        rig.manager.streamUnit.SetStream(1, disk ? &rig.streams[1] : nullptr);
        Open(records[i].first);
        rig.manager.streamUnit.SetStream(0, &rig.streams[0]);
        rig.manager.streamUnit.SetStream(1, &rig.streams[1]);
        EXPECT_EQ(pages.runner.pageError, c.outcome == kFails ? 1 : 0);
        EXPECT_EQ(pages.runner.loader.state,
                  uint32_t(c.outcome == kFails ? PageLoader::kUnloading : PageLoader::kShown));
        EXPECT_EQ(screen.movie, c.outcome == kDownload ? 44u : c.outcome == kDisk ? 33u : 0u);
        EXPECT_EQ(rig.opens.empty(), !disk) << "the disk copy is read only when no download is used";
        EXPECT_EQ(pages.runner.downloads.slots[0].busy, 0) << "the cached copy is given back";
        EXPECT_EQ(pages.runner.loader.downloaded, 0);
        Uncache();
    }
}
} // namespace
