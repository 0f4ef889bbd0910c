/*
 * Drives the cache against a fake network, a parsed manifest and a real compacting region. The
 * fixture's answer function decides each reply from three knobs: errors, sizes and reported.
 * Frames alternates a cache update with the network serving, so a request sent in one frame is
 * answered before the next update. The tests then read the cache's public slots, blocks and
 * requests directly. A separate group of cases checks the URL rule without the fixture.
 */
#include "ui/pages/screen_bundle_cache.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "player/save/json_document.h"
#include "ui/pages/page_runner.h"
#include "ui/pages/page_runner_test_support.h"
#include "ui/pages/ui_compacting_arena.h"

namespace
{
using page_test::FakeNetwork;
using page_test::TestHeap;

const std::string kBase = "https://svc.dovgame.test/rivalry/b/";

// The URL the manifest gives for a page: its name in upper case.
std::string UrlOf(const std::string& page)
{
    std::string upper = page;
    // Lower-case letters lie 32 above the upper-case ones, so 'a' (97) becomes 'A' (65); digits
    // stay as they are.
    for (char& c : upper)
        c = char(c >= 'a' && c <= 'z' ? c - 32 : c);
    return kBase + upper + ".BNDL";
}

// The default extra members make a valid record; a case that needs a bad one passes its own.
std::string Record(const std::string& url, const char* extra = R"("isDelta": false, "md5": "d41d8cd98f00b204")")
{
    return R"({"url": ")" + url + R"(", )" + extra + "}";
}

class BundleCacheTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(runner.Init(nullptr, &heap.heap));
        UseRegion(64 * 1024);
        // Two of these records are bad in one way each: "nomd5" has no md5 member, and "delta"
        // gives isDelta as a text instead of a boolean.
        std::string bundles = R"("garage": )" + Record(kBase + "GARAGE.BNDL") + R"(, "nomd5": )" +
                              Record(kBase + "X.BNDL", R"("isDelta": true)") + R"(, "delta": )" +
                              Record(kBase + "D.BNDL", R"("isDelta": "yes", "md5": "x")");
        // There are 32 pages, more than the 30 slots, so the eviction test can go past a full
        // cache.
        for (int i = 0; i < 32; ++i)
            bundles += ", \"p" + std::to_string(i) + "\": " + Record(kBase + "P" + std::to_string(i) + ".BNDL");
        // These records are well formed, so only the URL can decide. The last one differs from the
        // service host in letter case alone and is accepted.
        const char* hostile[][2] = {{"plain", "http://svc.dovgame.test/rivalry/b/A.BNDL"},
                                    {"other", "https://elsewhere.test/rivalry/b/A.BNDL"},
                                    {"user", "https://svc.dovgame.test@elsewhere.test/b/A.BNDL"},
                                    {"dots", "https://svc.dovgame.test/rivalry/../../etc/A.BNDL"},
                                    {"dots2", "https://svc.dovgame.test/rivalry/%2E%2e/A.BNDL"},
                                    {"port", "https://svc.dovgame.test:8443/rivalry/b/A.BNDL"},
                                    {"space", "https://svc.dovgame.test/rivalry/b/A B.BNDL"},
                                    {"upper", "https://SVC.dovgame.test/rivalry/b/UPPER.BNDL"}};
        for (auto& h : hostile)
            bundles += std::string(", \"") + h[0] + "\": " + Record(h[1]);
        const std::string text = R"({"serverActive": true, "bundles": {)" + bundles + "}}";
        JsonParser parser(&heap.heap);
        runner.manifest.allocator = &heap.heap;
        // The length handed to the parser includes the closing null.
        runner.manifest.document = static_cast<JsonObject*>(parser.Parse(text.c_str(), uint32_t(text.size() + 1)));
        ASSERT_NE(runner.manifest.document, nullptr);
        runner.manifest.serverActive = 1;
        runner.manifest.state = ServerManifestFetch::kDone;
        network.answer = [this](uint32_t kind, const std::string& url) {
            FakeNetwork::Answer a;
            // Each request uses up one error from the front of the list, size queries and GETs
            // alike; an empty list means success.
            a.error = errors.empty() ? 0 : errors.front();
            if (!errors.empty())
                errors.erase(errors.begin());
            const size_t size = sizes.count(url) != 0 ? sizes[url] : 1000;
            // The fill letter depends on the URL's length, which lets a test work out the bytes it
            // should find in a block.
            a.body = std::string(size, char('a' + url.size() % 26));
            // Only the size query is given the false size; the GET still reports what its body
            // really holds.
            if (kind == kHttpSizeQueryRequest && reported >= 0)
                a.reported = reported;
            return a;
        };
    }
    void TearDown() override
    {
        // The cache goes first, while the region and its memory are still there to take the blocks
        // back.
        cache.Release();
        runner.manifest.Reset();
        runner.Reset();
    }
    void UseRegion(uint32_t bytes)
    {
        // The 16 spare bytes leave room to round the start up to a multiple of 16: 0x1008 becomes
        // 0x1010, and the full size still fits behind it.
        regionMemory.reset(new uint8_t[bytes + 16]);
        auto* base = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(regionMemory.get()) + 15) & ~uintptr_t(15));
        region = UICompactingArena{};
        region.Initialise(base, bytes);
        // Start forgets slots without freeing them, so a test changes the region only while the
        // cache is empty.
        cache.Start(&runner, &heap.heap, &region);
    }
    // Frames with the network answering between them.
    void Frames(int n)
    {
        for (int i = 0; i < n; ++i)
        {
            cache.Update();
            network.Serve();
        }
    }
    void Download(const std::string& page, uint32_t size)
    {
        sizes[UrlOf(page)] = size;
        ASSERT_TRUE(cache.Request(page.c_str())) << page;
        // Four frames are just enough: send the query, take the size, reserve and send the GET,
        // take the bytes.
        Frames(4);
        ASSERT_FALSE(cache.IsBusy()) << page;
    }

    TestHeap heap{8u << 20};
    FakeNetwork network;
    PageRunner runner;
    std::unique_ptr<uint8_t[]> regionMemory;
    UICompactingArena region;
    ScreenBundleCache cache;
    std::vector<uint32_t> errors;
    std::map<std::string, size_t> sizes;
    int64_t reported = -1;
};

TEST_F(BundleCacheTest, OnlyValidRecordsOnTheServiceHostAreDownloaded)
{
    // The refused pages come first and the two accepted ones last, so the three places cannot run
    // out before the URL and record checks have decided.
    const struct
    {
        const char* page;
        bool queued;
    } cases[] = {{"nomd5", false}, {"delta", false}, {"unknown", false}, {"plain", false}, {"other", false},
                 {"user", false},  {"dots", false},  {"dots2", false},   {"port", false},  {"space", false},
                 {"upper", true},  {"garage", true}};
    for (const auto& c : cases)
        EXPECT_EQ(cache.Request(c.page), c.queued) << c.page;
    EXPECT_FALSE(cache.Request("garage")) << "asked for already";
    EXPECT_EQ(cache.requestCount, 2u);
    EXPECT_TRUE(cache.Request("p0"));
    EXPECT_FALSE(cache.Request("p1")) << "a fourth download has no place";
    EXPECT_EQ(cache.requestCount, 3u);

    runner.manifest.serverActive = 0;
    // The queue is emptied first; otherwise "garage" would be refused for being queued already,
    // and the manifest flag would not be tested.
    cache.Release();
    cache.Start(&runner, &heap.heap, &region);
    EXPECT_FALSE(cache.Request("garage")) << "the server side is off";
}

TEST_F(BundleCacheTest, ADownloadAsksTheSizeThenGetsTheBytesIntoItsSlot)
{
    sizes[UrlOf("garage")] = 1234;
    ASSERT_TRUE(cache.Request("garage"));
    EXPECT_TRUE(cache.IsBusy());
    // The counter starts just below the signed 32-bit limit, so the two ids lie on either side of
    // it; the GET's is expected two above the query's.
    NetworkRequest::SetNextId(0x7FFFFFFE);
    cache.Update();
    ASSERT_EQ(network.Pending(), 1u);
    EXPECT_EQ(network.input.requests.list.entries[0].size, 1512u);
    network.Serve();
    EXPECT_EQ(network.seen[0].kind, 33u);
    EXPECT_EQ(network.seen[0].url, kBase + "GARAGE.BNDL");
    cache.Update();
    EXPECT_EQ(network.Pending(), 0u) << "the size is taken, the block comes next frame";
    cache.Update();
    ASSERT_EQ(network.Pending(), 1u);
    EXPECT_EQ(network.input.requests.list.entries[0].size, uint32_t(sizeof(HttpDownloadRequest)));
    network.Serve();
    EXPECT_EQ(network.seen[1].kind, 29u);
    EXPECT_EQ(network.seen[1].capacity, 1234u);
    EXPECT_EQ(network.seen[0].requestId, 0x7FFFFFFEu) << "the ids come from the one counter";
    EXPECT_EQ(network.seen[1].requestId, 0x80000000u);
    EXPECT_EQ(cache.slots[0].busy, 1) << "busy while downloading";
    cache.Update();
    EXPECT_FALSE(cache.IsBusy());
    EXPECT_EQ(cache.failed, 0);
    EXPECT_STREQ(cache.slots[0].name.GetText(), "garage");
    EXPECT_EQ(cache.slots[0].size, 1234u);
    EXPECT_EQ(cache.slots[0].busy, 0);

    ScreenBundleCache::TakeResult taken;
    cache.Take("garage", taken);
    ASSERT_EQ(taken.found, 1);
    EXPECT_STREQ(taken.name, "garage");
    EXPECT_EQ(taken.size, 1234u);
    EXPECT_EQ(taken.block, cache.blocks[0]);
    // The URL has 35 + 11 = 46 characters and 46 % 26 = 20, so the block should hold 'u' from byte
    // 0 to byte 1233, its last.
    const char expected = char('a' + (kBase + "GARAGE.BNDL").size() % 26);
    EXPECT_EQ(static_cast<const char*>(taken.block)[0], expected);
    EXPECT_EQ(static_cast<const char*>(taken.block)[1233], expected);
    EXPECT_EQ(cache.slots[0].busy, 1);
    EXPECT_FALSE(cache.Request("garage")) << "cached";
    cache.Untake("garage");
    EXPECT_EQ(cache.slots[0].busy, 0);
    cache.Drop("garage");
    cache.Take("garage", taken);
    EXPECT_EQ(taken.found, 0);
    EXPECT_EQ(cache.blocks[0], nullptr);
}

TEST_F(BundleCacheTest, AFullRequestPoolRetriesOtherErrorsFail)
{
    // Error 7 is the one that gets a request sent again. Each of the two steps fails once and then
    // succeeds, which makes four requests and takes six frames instead of four.
    errors = {7, 0, 7, 0};
    sizes[UrlOf("garage")] = 300;
    ASSERT_TRUE(cache.Request("garage"));
    Frames(6);
    EXPECT_FALSE(cache.IsBusy());
    EXPECT_EQ(cache.failed, 0);
    ASSERT_EQ(network.seen.size(), 4u);
    EXPECT_EQ(network.seen[0].kind, 33u);
    EXPECT_EQ(network.seen[1].kind, 33u) << "sent again";
    EXPECT_EQ(network.seen[2].kind, 29u);
    EXPECT_EQ(network.seen[3].kind, 29u);
    EXPECT_EQ(cache.slots[0].size, 300u);

    // The size query succeeds and the GET fails, so slot 1 has been reserved by then and must be
    // given back; slot 0 still holds "garage".
    errors = {0, 5};
    ASSERT_TRUE(cache.Request("p0"));
    Frames(4);
    EXPECT_FALSE(cache.IsBusy());
    EXPECT_EQ(cache.failed, 1);
    EXPECT_EQ(cache.blocks[1], nullptr) << "the failed copy's slot is dropped";
    cache.Reset();
    EXPECT_EQ(cache.failed, 0);
}

TEST_F(BundleCacheTest, SizesThatCanNeverBePlacedOrOverrunFail)
{
    // Of 65536 bytes, a copy of 65504 leaves 32 for headers and fits, while 65520 leaves only 16
    // and fails. Zero and sizes at or over the region's fail as well.
    const struct
    {
        int64_t reported;
        bool fails;
    } cases[] = {{0, true}, {64 * 1024, true}, {64 * 1024 - 16, true}, {64 * 1024 - 32, false}, {5000000, true}};
    int n = 0;
    for (const auto& c : cases)
    {
        reported = c.reported;
        const std::string page = "p" + std::to_string(n++);
        // The flag stays set after a failure, so it is cleared by hand to keep one case from
        // deciding the next.
        cache.failed = 0;
        ASSERT_TRUE(cache.Request(page.c_str()));
        Frames(4);
        EXPECT_FALSE(cache.IsBusy()) << c.reported << ": no request waits for ever";
        EXPECT_EQ(cache.failed, c.fails ? 1 : 0) << c.reported;
        // The large copy that fits needs almost the whole region, so nothing may stay behind
        // between cases.
        cache.Drop(page.c_str());
    }
    // The GET reports more bytes than were asked for.
    reported = -1;
    sizes[UrlOf("garage")] = 100;
    cache.failed = 0;
    ASSERT_TRUE(cache.Request("garage"));
    // Stepped by hand so that the size query gets its true answer of 100. The answer function is
    // replaced only once the GET is waiting, and then reports 101, one byte more than the block
    // was reserved for.
    cache.Update();
    network.Serve();
    cache.Update();
    cache.Update();
    network.answer = [](uint32_t, const std::string&) { return FakeNetwork::Answer{0, "x", 101}; };
    network.Serve();
    cache.Update();
    EXPECT_EQ(cache.failed, 1);
    EXPECT_FALSE(cache.IsBusy());
}

TEST_F(BundleCacheTest, AFullCacheEvictsTheLowestReadySlot)
{
    // Reserve picks the lowest free slot, so page n lands in slot n, which the checks below build
    // on.
    for (int i = 0; i < 30; ++i)
        Download("p" + std::to_string(i), 100);
    for (int i = 0; i < 30; ++i)
        ASSERT_STREQ(cache.slots[i].name.GetText(), ("p" + std::to_string(i)).c_str());
    ScreenBundleCache::TakeResult taken;
    // With p0 busy, the next eviction falls on slot 1 and costs p1. Once p0 is given back, slot 0
    // is the lowest again and p30 replaces it.
    cache.Take("p0", taken);
    Download("garage", 100);
    EXPECT_STREQ(cache.slots[0].name.GetText(), "p0") << "a busy copy is not evicted";
    EXPECT_STREQ(cache.slots[1].name.GetText(), "garage");
    cache.Untake("p0");
    Download("p30", 100);
    EXPECT_STREQ(cache.slots[0].name.GetText(), "p30");
    cache.Take("p2", taken);
    EXPECT_EQ(taken.found, 1);
    cache.Take("p1", taken);
    EXPECT_EQ(taken.found, 0);
}

TEST_F(BundleCacheTest, ABusyCopyHoldsTheCompactionAndTheDownloadWaits)
{
    // The two copies use 3500 of 4096 bytes, which leaves too little for another 2000. Without p0,
    // 2596 are free before headers, enough only after p1 has moved down.
    UseRegion(4096);
    Download("p0", 2000);
    Download("p1", 1500);
    const std::string p1Bytes(static_cast<const char*>(cache.blocks[1]), 1500);
    ScreenBundleCache::TakeResult taken;
    cache.Take("p1", taken);
    sizes[UrlOf("garage")] = 2000;
    ASSERT_TRUE(cache.Request("garage"));
    // Six frames are two more than a plain download takes, so a request still queued is really
    // waiting for the busy copy.
    Frames(6);
    EXPECT_TRUE(cache.IsBusy());
    EXPECT_EQ(cache.requests[0].state, uint32_t(ScreenBundleCache::kReserve));
    EXPECT_EQ(cache.blocks[0], nullptr) << "p0 was evicted to make room";
    EXPECT_EQ(cache.blocks[1], taken.block) << "nothing moved under the loader";
    cache.Untake("p1");
    // The first of these frames compacts and sends the GET, and the second takes its bytes.
    Frames(3);
    EXPECT_FALSE(cache.IsBusy());
    EXPECT_EQ(cache.failed, 0);
    ASSERT_NE(cache.blocks[1], nullptr);
    EXPECT_NE(cache.blocks[1], taken.block) << "compacted down";
    // The address has changed but the 1500 bytes must be the same as before the move.
    EXPECT_EQ(std::string(static_cast<const char*>(cache.blocks[1]), 1500), p1Bytes);
    EXPECT_STREQ(cache.slots[0].name.GetText(), "garage");
    // The pointer from the first Take is stale after the move, so the copy has to be taken again
    // to get its present address.
    cache.Take("p1", taken);
    EXPECT_EQ(taken.block, cache.blocks[1]);
}

TEST(BundleUrls, OnlyTheServiceHostOverTlsInsideItsFolders)
{
    const char* service = "https://svc.dovgame.test/rivalry/manifest";
    // Each refused URL breaks one rule. Shortening the host by a letter and lengthening it by a
    // further label show that neither a prefix nor an extension of the service's host passes.
    const struct
    {
        const char* url;
        bool allowed;
    } cases[] = {
        {"https://svc.dovgame.test/rivalry/b/A.BNDL", true},
        {"https://SVC.DovGame.Test/x", true},
        {"https://svc.dovgame.test", false},
        {"https://svc.dovgame.test.evil/x", false},
        {"https://svc.dovgame.tes/x", false},
        {"http://svc.dovgame.test/x", false},
        {"HTTPS://svc.dovgame.test/x", false},
        {"https://a@svc.dovgame.test/x", false},
        {"https://svc.dovgame.test/a/../x", false},
        {"https://svc.dovgame.test/a/./x", false},
        {"https://svc.dovgame.test/a/..", false},
        {"https://svc.dovgame.test/a/..?q", false},
        {"https://svc.dovgame.test/a/b?x=/../y", false},
        {"https://svc.dovgame.test/a/b?x=1&y=2", true},
        {"https://svc.dovgame.test/a#/../x", false},
        {"https://svc.dovgame.test/a/..b/x", true},
        {"https://svc.dovgame.test/a\\x", false},
        {"https://svc.dovgame.test/a\x01", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ScreenBundleCache::IsAllowedUrl(c.url, service), c.allowed) << c.url;
    // The service's own URL has to be https too, even when the bundle's URL is in order.
    EXPECT_FALSE(ScreenBundleCache::IsAllowedUrl("https://svc.dovgame.test/x", "http://svc.dovgame.test/m"));
    EXPECT_FALSE(ScreenBundleCache::IsAllowedUrl(nullptr, service));
}
} // namespace
