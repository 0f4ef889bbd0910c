/*
 * Runs the data requests inside a real page runner against a fake network, from the built address
 * to the bindings that read the answer. A test adds requests, calls Update to send the first, and
 * lets Answer serve the reply and run the next update. The requests and the image cache share one
 * heap, whose largest free block is measured before both start and compared after both are
 * released, so a block left behind by a test shows up in TearDown. Request objects come from a
 * separate heap to keep that measurement clear.
 */
#include "ui/pages/vantix_data_requests.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "core/text/crc.h"
#include "resource/binding/text_binding_readers.h"
#include "resource/binding/ui_binding_readers.h"
#include "ui/pages/page_runner.h"
#include "ui/pages/page_runner_test_support.h"
#include "ui/pages/vantix_image_cache.h"
#include "ui/pages/vantix_test_support.h"

namespace
{
using page_test::Bindings;
using page_test::FakeNetwork;
using page_test::TestHeap;
using vantix_test::Dump;

constexpr const char* kViewModelUrl = "https://svc.dovgame.test/rivalry/vm";

// Bound under the name Rec, so a request member may say {Rec.Id} and get "1201", while {Rec.Empty}
// expands to an empty text.
struct VantixBoundRecord
{
    const char* id;
    const char* empty;
};

// What a binding hands over: the texture, an index out of range, or a failure.
class ImageRecorder : public DovBinding::BindingReader
{
public:
    using BindingReader::BindingReader;
    // This kind sends ResolveBinding down its own image walk instead of the general JSON reader.
    uint32_t GetKind() override { return 3; }
    void OnTexture(const KoRaster* value) override
    {
        texture = value;
        ++textures;
    }
    void OnNull() override { ++nulls; }
    // Widened to 64 bits so that -1 can mean "not called" beside any 32-bit index.
    void OnIndexOutOfRange(uint32_t index) override { outOfRange = int64_t(index); }
    void OnUnsupportedType(uint32_t) override { ++unsupported; }
    const KoRaster* texture = nullptr;
    uint32_t textures = 0;
    uint32_t nulls = 0;
    uint32_t unsupported = 0;
    int64_t outOfRange = -1;
};

// Knows the single name "photos". The image binding test compares against the address of that
// raster, so a match proves that the name reached this table.
class RequestPalettes : public DovBinding::IImageTable
{
public:
    const KoRaster* GetTextureById(uint32_t) override { return nullptr; }
    const KoRaster* GetTextureByName(const char* name) override
    {
        return std::string(name) == "photos" ? &photos : nullptr;
    }
    KoRaster photos{};
};

// The query parameters of a URL as Python's urllib decodes them, one "name=value" a line.
std::string PythonQuery(const std::string& url)
{
    // The address stands in single quotes for the shell, so it must not contain one. Blank values
    // are kept, because an empty parameter would otherwise vanish from the list.
    const std::string command = "python3 -c 'import sys, urllib.parse as u; "
                                "[print(k + \"=\" + v) for k, v in u.parse_qsl(u.urlsplit(sys.argv[1]).query, "
                                "keep_blank_values=True)]' '" +
                                url + "'";
    return page_test::CommandOutput(command);
}

class VantixRequestsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto& m = bindings.manager;
        ASSERT_TRUE(m.RegisterType("VantixTestRecord", sizeof(VantixBoundRecord), "test"));
        ASSERT_TRUE(m.RegisterField("VantixTestRecord", "Id", nullptr, offsetof(VantixBoundRecord, id), 1,
                                    DovBinding::EBindingValueType::TextPointer, 0, ""));
        ASSERT_TRUE(m.RegisterField("VantixTestRecord", "Empty", nullptr, offsetof(VantixBoundRecord, empty), 1,
                                    DovBinding::EBindingValueType::TextPointer, 0, ""));
        ASSERT_TRUE(m.RegisterObject("Rec", "VantixTestRecord", &record, ""));
        ASSERT_TRUE(runner.Init(&bindings.manager, &session.heap));
        // The runner is allowed online, has an address and is logged in before a test begins, so a
        // test of the refusals has to switch off just the one condition it is about.
        runner.manifest.serverActive = 1;
        runner.onlineAllowed = 1;
        OnlineStateSeam::SetServiceUrl(net.module, "view_model", kViewModelUrl);
        // The key contains '+', '/' and '=', characters that must be escaped in a query.
        OnlineStateSeam::LogIn(net.module, "k3y+/=");
        // Measured before the cache and the requests take anything from the shared heap, so that
        // both have to give back what they took.
        freeAtStart = shared.heap.GetLargestFreeBlock(1);
        cache.Start(&runner, &textures.heap, &shared.heap, &palettes, nullptr);
        // Set by hand because Start does not take the services. Without them BuildBaseUrl refuses,
        // and so would each online request.
        requests.services = &game;
        requests.Start(&shared.heap, &cache, &runner);
    }
    void TearDown() override
    {
        // The requests stop first: removing their sets drops references in the image cache, which
        // must still be alive.
        requests.Stop();
        cache.Release();
        EXPECT_EQ(shared.heap.GetLargestFreeBlock(1), freeAtStart) << "everything went back";
        runner.Reset();
    }

    // The caller destroys the returned object on the scratch heap.
    JsonObject* Request(std::vector<std::pair<const char*, const char*>> members)
    {
        JsonObject* request = JsonObject::Create(&scratch.heap);
        for (const auto& m : members)
            EXPECT_TRUE(request->SetMember(m.first, JsonString::Create(&scratch.heap, scratch.heap.StrDup(m.second)),
                                           &scratch.heap));
        return request;
    }
    bool Add(const char* name, std::vector<std::pair<const char*, const char*>> members, uint32_t mode = 0,
             bool local = false)
    {
        JsonObject* request = Request(std::move(members));
        const bool ok = requests.AddRequest(name, request, mode, local);
        // The request is gone before the queue is sent or a set is read, so the tests would trip
        // over a pointer kept into it.
        JsonValue::Destroy(request, &scratch.heap);
        return ok;
    }
    std::string Set(const char* name)
    {
        VantixDataSet* set = requests.FindDataSet(StringCrc32(name));
        return set != nullptr ? Dump(set->object) : "<none>";
    }
    DovBinding::BindingPath Path(const char* text)
    {
        DovBinding::BindingPath p;
        p.Parse(text, &bindings.manager);
        return p;
    }
    // The text of a path below the runner's node.
    std::string Text(const char* path)
    {
        // The prefix leads through the runner's own binding node, so this covers the way a page
        // reads a set and not just ResolveBinding.
        DovBinding::BindingPath p = Path(("Vantix." + std::string(path)).c_str());
        DovBinding::ValueTextBindingReader reader(&p, &bindings.manager);
        FixedStringN<128> out;
        reader.Read(out);
        return out.GetText();
    }
    // Serves everything waiting with the body (or the error), then runs one update.
    void Answer(const std::string& body, uint32_t error = 0, int64_t reported = -1)
    {
        net.answer = [&](uint32_t, const std::string&) { return FakeNetwork::Answer{error, body, reported}; };
        net.Serve();
        requests.Update();
    }

    VantixBoundRecord record{"1201", ""};
    FakeNetwork net;
    Bindings bindings;
    TestHeap session;
    // Large enough for the 131072-byte response buffer and the queue, and for parsing an answer
    // that fills that buffer.
    TestHeap shared{2u << 20};
    TestHeap scratch;
    TestHeap textures{2u << 20};
    RequestPalettes palettes;
    PageRunner runner;
    // The runner's own members, started by hand over the test's heaps.
    VantixImageCache& cache = runner.imageCache;
    VantixDataRequests& requests = runner.dataRequests;
    vantix_test::Game game;
    uint32_t freeAtStart = 0;
};

TEST_F(VantixRequestsTest, TheServiceUrlCarriesTheBaseParametersInOrder)
{
    game.playerName = u"D\u00e9\u4e2d e&";
    // The literal is split because a hex escape takes in every hex digit that follows, and the "a"
    // of "ais" is one.
    game.language = "Fran\xc3\xa7" "ais";
    ServiceUrl url;
    JsonObject* request = Request({{"getComponent", "speedwall"}, {"action", "locationSpeedwalls"}, {"locationId", "12"}});
    ASSERT_TRUE(requests.BuildServiceUrl(url, request));
    JsonValue::Destroy(request, &scratch.heap);
    EXPECT_STREQ(url.GetText(), "https://svc.dovgame.test/rivalry/vm?session=k3y%2B%2F%3D&platform=PC&language=Fran%C3%A7ais"
                                "&version=052&pName=D%3F%3F%20e%26&getComponent=speedwall&action=locationSpeedwalls"
                                "&locationId=12");
    // A second opinion on the escaping from an independent decoder; with no output from Python the
    // comparison is skipped.
    const std::string decoded = PythonQuery(url.GetText());
    if (!decoded.empty())
    {
        EXPECT_EQ(decoded, "session=k3y+/=\nplatform=PC\nlanguage=Fran\xc3\xa7" "ais\nversion=052\npName=D?? e&\n"
                           "getComponent=speedwall\naction=locationSpeedwalls\nlocationId=12\n");
    }
}

TEST_F(VantixRequestsTest, ThePlayerNameIsCutAt255Characters)
{
    game.playerName = std::u16string(300, u'a');
    ServiceUrl url;
    ASSERT_TRUE(requests.BuildBaseUrl(url));
    const std::string text = url.GetText();
    // pName is the last base parameter, so the rest of the text is its value alone.
    EXPECT_EQ(text.substr(text.find("pName=") + 6), std::string(255, 'a'));
}

TEST_F(VantixRequestsTest, NoBaseUrlWithoutTheServiceOrAPlayerOrTls)
{
    // One condition is broken at a time and restored before the next, so each refusal has a single
    // cause. The success at the end shows that nothing else stood in the way.
    ServiceUrl url;
    game.hasPlayer = false;
    EXPECT_FALSE(requests.BuildBaseUrl(url));
    game.hasPlayer = true;
    runner.onlineAllowed = 0;
    EXPECT_FALSE(requests.BuildBaseUrl(url));
    runner.onlineAllowed = 1;
    requests.services = nullptr;
    EXPECT_FALSE(requests.BuildBaseUrl(url));
    requests.services = &game;
    OnlineStateSeam::SetServiceUrl(net.module, "view_model", "http://svc.dovgame.test/rivalry/vm");
    EXPECT_FALSE(requests.BuildBaseUrl(url)) << "the session key never goes out in clear";
    OnlineStateSeam::SetServiceUrl(net.module, "view_model", kViewModelUrl);
    EXPECT_TRUE(requests.BuildBaseUrl(url));
    // A request whose parameters pass 1,500 characters is refused.
    const std::string longValue(1500, 'x');
    // The long value alone has 1,500 characters, so the parameters before it take the total over
    // the limit. The refusal comes before a slot is taken.
    EXPECT_FALSE(Add("Menu", {{"getComponent", "main_menu"}, {"blob", longValue.c_str()}}));
    EXPECT_EQ(runner.pageError, 1);
    EXPECT_EQ(requests.queueCount, 0u);
}

TEST_F(VantixRequestsTest, AnOnlineRequestBecomesADataSetWithItsImages)
{
    // Starts the ids just below the 31-bit limit, so the two requests of this test cross it: the
    // first gets 0x7FFFFFFE and the second 0x80000000, with 0x7FFFFFFF left out.
    NetworkRequest::SetNextId(0x7FFFFFFE);
    ASSERT_TRUE(Add("Menu", {{"getComponent", "main_menu"}, {"locationId", "{Rec.Id}"}}));
    EXPECT_EQ(requests.usesOnlineData, 1);
    EXPECT_EQ(requests.queueCount, 1u);
    EXPECT_TRUE(requests.HasPendingRequests());
    EXPECT_EQ(net.Pending(), 0u) << "sent by the update";
    requests.Update();
    ASSERT_EQ(net.Pending(), 1u);
    EXPECT_EQ(net.input.requests.list.entries[0].size, uint32_t(sizeof(HttpDownloadRequest)));
    EXPECT_EQ(requests.state, uint32_t(VantixDataRequests::kInFlight));
    // Five image texts with four different names, at several depths and inside arrays. The a.png
    // address occurs twice, so four cache entries are expected and that one has two references.
    const std::string body = page_test::PythonJson(
        "{\"Title\": \"Menu\", \"Items\": [{\"Pic\": \"!img:https://svc.dovgame.test/p/a.png\"}, {\"Pic\": \"!pal:photos\"}], "
        "\"Nested\": {\"Deep\": [\"!dimg:https://svc.dovgame.test/p/b.jpg\", \"!pp:big\", \"!img:https://svc.dovgame.test/p/a.png\"]}}");
    // Python writes the document, so an empty text here means that it did not run.
    ASSERT_FALSE(body.empty());
    Answer(body);
    ASSERT_EQ(net.seen.size(), 1u);
    EXPECT_EQ(net.seen[0].kind, 29u);
    // One byte below the 131072 allocated, the room kept for the closing zero.
    EXPECT_EQ(net.seen[0].capacity, 131071u);
    EXPECT_EQ(net.seen[0].requestId, 0x7FFFFFFEu);
    // The template was expanded when the request was added. The underscore is escaped too, as %5F.
    EXPECT_NE(net.seen[0].url.find("&getComponent=main%5Fmenu&locationId=1201"), std::string::npos) << net.seen[0].url;
    EXPECT_EQ(requests.queueCount, 0u);
    EXPECT_FALSE(requests.HasPendingRequests());
    EXPECT_EQ(Text("Menu.Title"), "Menu") << "through the runner's node";
    // Every image text counts once.
    ASSERT_EQ(cache.count, 4u);
    EXPECT_EQ(cache.Find("https://svc.dovgame.test/p/a.png")->references, 2u);
    EXPECT_EQ(cache.Find("https://svc.dovgame.test/p/a.png")->kind, 0u);
    EXPECT_EQ(cache.Find("https://svc.dovgame.test/p/b.jpg")->kind, 1u);
    EXPECT_EQ(cache.Find("photos")->kind, 2u);
    EXPECT_EQ(cache.Find("big")->kind, 3u);

    // The next request takes the id after the last one below 0x7FFFFFFF.
    ASSERT_TRUE(Add("Other", {{"getComponent", "main_menu"}}));
    requests.Update();
    Answer("{}");
    ASSERT_EQ(net.seen.size(), 2u);
    EXPECT_EQ(net.seen[1].requestId, 0x80000000u);

    EXPECT_TRUE(requests.RemoveDataSet("Menu"));
    EXPECT_FALSE(requests.RemoveDataSet("Menu"));
    // The cache entry itself remains after the set is gone; only its count falls to 0.
    EXPECT_EQ(cache.Find("https://svc.dovgame.test/p/a.png")->references, 0u) << "removal drops the references";
    EXPECT_EQ(cache.Find("photos")->references, 0u);
    EXPECT_EQ(Text("Menu.Title"), "<NULL>") << "the set is gone";
}

TEST_F(VantixRequestsTest, OnlyTheSecondOfTwoAnswersForOneNameIsKept)
{
    ASSERT_TRUE(Add("Walls", {{"getComponent", "wall"}, {"page", "1"}}));
    requests.Update();
    // The page 1 request is already in flight, so this one waits behind it instead of replacing
    // it. Page 3 then takes the place of page 2, which is never sent.
    ASSERT_TRUE(Add("Walls", {{"getComponent", "wall"}, {"page", "2"}}));
    EXPECT_EQ(requests.queueCount, 2u) << "the sent one stays";
    ASSERT_TRUE(Add("Walls", {{"getComponent", "wall"}, {"page", "3"}}));
    EXPECT_EQ(requests.queueCount, 2u) << "an unsent one of the name is replaced";
    // Poll sees page 3 waiting under the same name, drops this answer and lets Update send page 3
    // straight away.
    Answer("{\"page\": 1}");
    EXPECT_EQ(Set("Walls"), "<none>") << "the first answer is dropped";
    ASSERT_EQ(net.Pending(), 1u) << "the next goes out in the same update";
    Answer("{\"page\": 3}");
    EXPECT_EQ(Set("Walls"), "{\"page\":3}");
    ASSERT_EQ(net.seen.size(), 2u);
    EXPECT_NE(net.seen[1].url.find("page=3"), std::string::npos);
    EXPECT_EQ(runner.pageError, 0);
}

TEST_F(VantixRequestsTest, ReplaceAtOnceAndReplaceOnArrival)
{
    // Forced local, so the set exists on return without an update or a reply.
    ASSERT_TRUE(Add("Menu", {{"getComponent", "live_data"}}, 0, true));
    EXPECT_EQ(Set("Menu"), "{}");
    ASSERT_TRUE(Add("Menu", {{"getComponent", "x"}}, VantixDataRequests::kReplaceOnArrival));
    EXPECT_EQ(Set("Menu"), "{}") << "kept visible until the answer";
    requests.Update();
    EXPECT_EQ(Set("Menu"), "{}");
    Answer("{\"v\": 2}");
    EXPECT_EQ(Set("Menu"), "{\"v\":2}");
    // The count matters as well as the text: a second set under the same name would be hidden by
    // the lookup, which returns the first match.
    EXPECT_EQ(requests.dataSetCount, 1u);

    ASSERT_TRUE(Add("Menu", {{"getComponent", "x"}}, VantixDataRequests::kReplaceAtOnce));
    // This mode removes the old set inside AddRequest, before the request is sent, so the page has
    // no data under the name until the reply arrives.
    EXPECT_EQ(Set("Menu"), "<none>") << "gone at once";
    requests.Update();
    Answer("{\"v\": 3}");
    EXPECT_EQ(Set("Menu"), "{\"v\":3}");

    // Locally, mode 2 replaces too.
    ASSERT_TRUE(Add("Menu", {{"getComponent", "config"}, {"perspective", "cop"}}, VantixDataRequests::kReplaceOnArrival,
                    true));
    EXPECT_EQ(Set("Menu"), "{\"CareerColours\":[44,45,46,47,48,52]}");
    EXPECT_EQ(requests.dataSetCount, 1u);
}

TEST_F(VantixRequestsTest, MembersThatAreNoTextsAreLeftOutWithAPageError)
{
    // The blank and gone templates yield no text and are left out. The integer is left out with
    // the page error, and "after" shows that the members behind it are still taken.
    JsonObject* request = Request({{"getComponent", "main_menu"}, {"blank", "{Rec.Empty}"}, {"gone", "{Rec.Missing}"}});
    ASSERT_TRUE(request->SetMember("count", JsonInteger::Create(&scratch.heap, 5), &scratch.heap));
    ASSERT_TRUE(request->SetMember("after", JsonString::Create(&scratch.heap, scratch.heap.StrDup("yes")), &scratch.heap));
    EXPECT_TRUE(requests.AddRequest("Menu", request, 0, false));
    EXPECT_EQ(runner.pageError, 1);
    ASSERT_EQ(requests.queueCount, 1u);
    EXPECT_EQ(std::string(requests.queue[0].url.GetText()).substr(std::string(requests.queue[0].url.GetText()).find("&getComponent")),
              "&getComponent=main%5Fmenu&after=yes");
    runner.pageError = 0;
    // The same object serves again, which works because AddRequest leaves its source unchanged.
    EXPECT_TRUE(requests.AddRequest("Local", request, 0, true));
    EXPECT_EQ(runner.pageError, 1);
    // The start of the local menu is enough here: 24 characters reach up to and including the
    // first comma.
    EXPECT_EQ(Set("Local").substr(0, 24), "{\"GotoSettings\":#800177,");
    JsonValue::Destroy(request, &scratch.heap);
}

// A shared heap filled ever less by another block: each request that does not fit fails with a
// page error and gives back what it took (the fixture checks the heap when it ends).
TEST_F(VantixRequestsTest, ARequestThatDoesNotFitFailsAndKeepsNothing)
{
    JsonObject* request = Request({{"getComponent", "main_menu"}, {"perspective", "cop"}});
    bool failed = false, added = false;
    // Each pass leaves a little more room, so the point of failure moves through the allocations
    // that AddRequest makes one after another. The loop ends with the first request that fits.
    for (uint32_t filler = shared.heap.GetLargestFreeBlock(1); filler >= 16 && !added; filler -= 8)
    {
        void* taken = shared.heap.Allocate(filler, 16);
        // The 16-byte alignment can make a block of the largest size impossible; the next smaller
        // one is tried.
        if (taken == nullptr)
            continue;
        runner.pageError = 0;
        added = requests.AddRequest("Menu", request, 0, false);
        if (!added)
        {
            failed = true;
            EXPECT_EQ(runner.pageError, 1) << filler;
            EXPECT_EQ(requests.queueCount, 0u) << filler;
        }
        shared.heap.Free(taken);
    }
    // Both results are needed: without a failure the sweep tested nothing, and without a success
    // the request itself would be at fault.
    EXPECT_TRUE(failed);
    EXPECT_TRUE(added);
    JsonValue::Destroy(request, &scratch.heap);
}

TEST_F(VantixRequestsTest, OfflineRunnersAnswerLocallyAndUnknownComponentsGiveEmptyObjects)
{
    // With the runner offline the request is answered locally although the call does not ask for
    // it.
    runner.offline = 1;
    ASSERT_TRUE(Add("Menu", {{"getComponent", "carousel2"}}));
    EXPECT_EQ(Set("Menu"), "{}");
    EXPECT_EQ(requests.usesOnlineData, 0);
    EXPECT_EQ(requests.queueCount, 0u);
    runner.pageError = 0;
    // BuildLocal needs a getComponent text to choose an answer. Without one there is no set at
    // all, unlike the empty object for a name it does not know.
    EXPECT_FALSE(Add("Bad", {{"component", "main_menu"}})) << "no getComponent";
    EXPECT_EQ(runner.pageError, 1);
    EXPECT_EQ(Set("Bad"), "<none>");
}

TEST_F(VantixRequestsTest, SixteenRequestsAndSixteenDataSets)
{
    char name[16]; // "q" and any int
    for (int i = 0; i < 16; ++i)
    {
        std::snprintf(name, sizeof name, "q%d", i);
        EXPECT_TRUE(Add(name, {{"getComponent", "x"}})) << i;
    }
    EXPECT_EQ(runner.pageError, 0);
    // Nothing has been sent so far, so all 16 slots are taken and the next request finds no place.
    // For the same reason ClearAll can empty the whole queue.
    EXPECT_FALSE(Add("q16", {{"getComponent", "x"}}));
    EXPECT_EQ(runner.pageError, 1);
    EXPECT_EQ(requests.queueCount, 16u);
    requests.ClearAll();
    EXPECT_EQ(requests.queueCount, 0u);

    runner.pageError = 0;
    for (int i = 0; i < 16; ++i)
    {
        std::snprintf(name, sizeof name, "s%d", i);
        EXPECT_TRUE(Add(name, {{"getComponent", "main_menu"}}, 0, true)) << i;
    }
    EXPECT_EQ(runner.pageError, 0);
    // Each local menu names this image once, so 16 sets make 16 references.
    EXPECT_EQ(cache.Find("photos")->references, 16u);
    Add("s16", {{"getComponent", "main_menu"}}, 0, true);
    EXPECT_EQ(runner.pageError, 1);
    EXPECT_EQ(requests.dataSetCount, 16u);
    EXPECT_EQ(cache.Find("photos")->references, 16u) << "a refused set adds no references";
    EXPECT_EQ(Set("s16"), "<none>");
    // Removal moves the last set into the gap; every other set still answers.
    EXPECT_TRUE(requests.RemoveDataSet("s3"));
    for (int i = 0; i < 16; ++i)
    {
        std::snprintf(name, sizeof name, "s%d", i);
        EXPECT_EQ(Set(name) == "<none>", i == 3) << name;
    }
}

TEST_F(VantixRequestsTest, AnAnswerThatFillsTheBufferExactlyIsParsed)
{
    ASSERT_TRUE(Add("Big", {{"getComponent", "x"}}));
    requests.Update();
    std::string body = "{\"a\":\"";
    // The opening takes 6 characters and the closing 2, so 131071 - 6 - 2 = 131063 letters fill
    // the answer to the largest accepted length.
    body += std::string(131071 - body.size() - 2, 'z');
    body += "\"}";
    ASSERT_EQ(body.size(), 131071u);
    Answer(body);
    EXPECT_EQ(runner.pageError, 0);
    ASSERT_NE(Set("Big"), "<none>");
    // The dump adds no spaces, so a complete value gives back the same length as the body.
    EXPECT_EQ(Set("Big").size(), 131071u);

    // A received count past the buffer is an error, never written past it.
    ASSERT_TRUE(Add("Big2", {{"getComponent", "x"}}));
    requests.Update();
    // The body is short but the reported count is 131072, one more than is accepted. The count
    // alone decides, so the reply fails and online use is switched off.
    Answer("{}", 0, 131072);
    EXPECT_EQ(runner.pageError, 1);
    EXPECT_EQ(runner.onlineAllowed, 0);
    EXPECT_EQ(Set("Big2"), "<none>");
}

TEST_F(VantixRequestsTest, APoolFullAnswerSendsAgainAndOtherErrorsFail)
{
    ASSERT_TRUE(Add("A", {{"getComponent", "x"}}));
    requests.Update();
    Answer("", NetworkRequest::kNoRoom);
    EXPECT_EQ(runner.pageError, 0);
    EXPECT_EQ(runner.onlineAllowed, 1);
    // The slot stays first and is sent again by the update that saw the error, so there is still
    // one request and it is marked sent.
    ASSERT_EQ(net.Pending(), 1u) << "sent again in the same update";
    EXPECT_EQ(requests.queue[0].sent, 1);
    Answer("{\"ok\": true}");
    EXPECT_EQ(Set("A"), "{\"ok\":true}");
    EXPECT_EQ(net.seen.size(), 2u);

    // One kind of failure for each row. The last column is how many of the waiting requests
    // survive it: one normally, none while a page loads.
    struct Case
    {
        uint32_t error;
        const char* body;
        bool loading;
        uint32_t unsentLeft;
    };
    // A network error outside and during a page load, a document cut short, valid JSON whose root
    // is an array, and an empty body.
    const Case cases[] = {
        {3, "", false, 1}, {3, "", true, 0}, {0, "{\"cut\": ", true, 0}, {0, "[1, 2]", false, 1}, {0, "", false, 1},
    };
    for (const Case& c : cases)
    {
        // Clears the set and the flags that the row before has left. Online use must be allowed
        // again, or the next Add would be refused.
        requests.ClearAll();
        runner.pageError = 0;
        runner.onlineAllowed = 1;
        requests.pageLoading = c.loading ? 1 : 0;
        ASSERT_TRUE(Add("B", {{"getComponent", "x"}}));
        requests.Update();
        // Added while B is in flight, so it is the unsent request whose fate the row describes.
        ASSERT_TRUE(Add("C", {{"getComponent", "x"}}));
        Answer(c.body, c.error);
        EXPECT_EQ(runner.pageError, 1) << c.error << " " << c.body;
        EXPECT_EQ(runner.onlineAllowed, 0) << c.error << " " << c.body;
        EXPECT_EQ(Set("B"), "<none>");
        // What is left is sent at once.
        EXPECT_EQ(requests.queueCount, c.unsentLeft) << c.error << " " << c.body << " " << c.loading;
        EXPECT_EQ(net.Pending(), c.unsentLeft);
        // Ends the request for C where it survived, so the next row starts with nothing in flight.
        Answer("{}");
    }
    requests.pageLoading = 0;
}

TEST_F(VantixRequestsTest, ClearAllKeepsTheRequestInFlightButDropsItsAnswer)
{
    ASSERT_TRUE(Add("Menu", {{"getComponent", "main_menu"}}, 0, true));
    ASSERT_TRUE(Add("A", {{"getComponent", "x"}}));
    requests.Update();
    // Three stages stand side by side now: Menu is a finished set, A is in flight and B waits.
    // ClearAll removes the first and the last and keeps A's slot.
    ASSERT_TRUE(Add("B", {{"getComponent", "x"}}));
    requests.ClearAll();
    EXPECT_EQ(requests.dataSetCount, 0u);
    EXPECT_EQ(cache.Find("photos")->references, 0u);
    ASSERT_EQ(requests.queueCount, 1u);
    EXPECT_STREQ(requests.queue[0].name, "A");
    EXPECT_EQ(requests.queue[0].parseResponse, 0);
    // The reply is taken and its slot removed, but the text is not parsed, so neither a set nor a
    // page error follows.
    Answer("{\"late\": 1}");
    EXPECT_EQ(Set("A"), "<none>");
    EXPECT_EQ(requests.queueCount, 0u);
    EXPECT_EQ(runner.pageError, 0);
}

TEST_F(VantixRequestsTest, StoppingInFlightCancelsTheRequestBeforeTheBufferGoes)
{
    ASSERT_TRUE(Add("A", {{"getComponent", "x"}}));
    requests.Update();
    // Read before Stop resets the request, to compare with the id that the network was told to
    // cancel.
    const uint32_t id = requests.request.requestId;
    requests.Stop();
    EXPECT_EQ(requests.state, uint32_t(VantixDataRequests::kStopped));
    EXPECT_EQ(requests.response, nullptr);
    EXPECT_EQ(requests.queue, nullptr);
    ASSERT_GE(net.input.cancelCount, 1u);
    EXPECT_EQ(net.input.cancelIds[net.input.cancelCount - 1], id);
    requests.Update();
    EXPECT_EQ(requests.state, uint32_t(VantixDataRequests::kStopped)) << "a stopped member does nothing";
    EXPECT_FALSE(requests.AddRequest("A", nullptr, 0, true));
    // A stopped object can start again: it returns to idle and gets a new response buffer, which
    // TearDown then stops as usual.
    requests.Start(&shared.heap, &cache, &runner);
    EXPECT_EQ(requests.state, uint32_t(VantixDataRequests::kIdle));
    ASSERT_NE(requests.response, nullptr);
}

TEST_F(VantixRequestsTest, ImageBindingsWalkArraysByHand)
{
    ASSERT_TRUE(Add("Set", {{"getComponent", "x"}}));
    requests.Update();
    Answer(page_test::PythonJson("{\"Items\": [{\"Pic\": \"!pal:photos\"}, {\"Pic\": \"plain\"}], \"Grid\": [[\"!pal:photos\"]], "
                                 "\"Title\": \"Menu\", \"Count\": 3}"));
    struct Case
    {
        const char* path;
        bool resolved;
        int64_t outOfRange;
        bool texture;
    };
    // Items[3] asks for element 3 - 1 = 2 of two, so it is resolved but reported out of range with
    // 2. Items[1] ends on an object and Items[2].Pic on a plain text, so neither gives an image.
    // Grid[1] uses its one index for both nested arrays.
    const Case cases[] = {
        {"Set.Items[1].Pic", true, -1, true},   {"Set.Items[2].Pic", false, -1, false},
        {"Set.Items[3].Pic", true, 2, false},   {"Set.Items[1]", false, -1, false},
        {"Set.Title", false, -1, false},        {"Set.Count", false, -1, false},
        {"Set.Missing", false, -1, false},      {"Nobody.Items[1].Pic", false, -1, false},
        {"Set.Grid[1]", true, -1, true},
    };
    for (const Case& c : cases)
    {
        // Position 0 of these paths already names the set, as the call goes straight to the
        // requests and not through the runner's node.
        DovBinding::BindingPath p = Path(c.path);
        ImageRecorder reader(&p, &bindings.manager);
        EXPECT_EQ(requests.ResolveBinding(p, 0, reader), c.resolved) << c.path;
        EXPECT_EQ(reader.outOfRange, c.outOfRange) << c.path;
        EXPECT_EQ(reader.texture != nullptr, c.texture) << c.path;
        if (c.texture)
        {
            EXPECT_EQ(reader.texture, &palettes.photos) << c.path;
        }
    }
    // Every other receiver reads the JSON the usual way.
    EXPECT_EQ(Text("Set.Items[2].Pic"), "plain");
    EXPECT_EQ(Text("Set.Count"), "3");
}

TEST_F(VantixRequestsTest, EnumerationListsSetsMembersAndElements)
{
    ASSERT_TRUE(Add("Set", {{"getComponent", "x"}}));
    requests.Update();
    Answer("{\"Items\": [{\"A\": 1, \"B\": [true, \"x\"]}, 2], \"Title\": \"t\"}");
    ASSERT_TRUE(Add("Other", {{"getComponent", "live_data"}}, 0, true));
    std::vector<std::string> seen;
    auto callback = [](void* context, const char* name, uint32_t element, uint32_t kind)
    {
        static_cast<std::vector<std::string>*>(context)->push_back(std::string(name) + "/" + std::to_string(element) +
                                                                    "/" + std::to_string(kind));
    };
    // The path has one component. Starting at position 1 is past its end and lists the sets;
    // starting at 0 names the set and lists its members.
    DovBinding::BindingPath all = Path("Set");
    EXPECT_TRUE(requests.EnumerateMembers(all, 1, callback, &seen));
    EXPECT_EQ(seen, (std::vector<std::string>{"Set/0/0", "Other/0/0"}));
    seen.clear();
    EXPECT_TRUE(requests.EnumerateMembers(all, 0, callback, &seen));
    // Items has two elements and so gives two entries, numbered 1 and 2. Title is no array and has
    // number 0. The last figure is the JSON kind.
    EXPECT_EQ(seen, (std::vector<std::string>{"Items/1/0", "Items/2/3", "Title/0/2"}));
    seen.clear();
    DovBinding::BindingPath first = Path("Set.Items[1]");
    EXPECT_TRUE(requests.EnumerateMembers(first, 0, callback, &seen));
    // The index picks the first element, and the members of that object are listed: A once, then
    // the two elements of B.
    EXPECT_EQ(seen, (std::vector<std::string>{"A/0/3", "B/1/5", "B/2/2"}));
    seen.clear();
    DovBinding::BindingPath missing = Path("Set.Nothing");
    EXPECT_FALSE(requests.EnumerateMembers(missing, 0, callback, &seen));
    DovBinding::BindingPath none = Path("Nobody");
    EXPECT_FALSE(requests.EnumerateMembers(none, 0, callback, &seen));
    // Both failed calls returned without reporting anything to the callback.
    EXPECT_TRUE(seen.empty());
    requests.Stop();
    EXPECT_FALSE(requests.EnumerateMembers(all, 1, callback, &seen)) << "nothing unless started";
    requests.Start(&shared.heap, &cache, &runner);
}
} // namespace
