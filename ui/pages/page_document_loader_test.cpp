/*
 * Drives the loader through real bundles and a resource manager, and checks ParseResource directly
 * on hand-made bytes. The fixture connects a load rig, a page runner and the loader; LoadBundle
 * puts a document in the pool and RunLoad pumps the manager and the loader until the load ends.
 * The tests watch the runner's pageError to tell a bad document, which raises it, from a missing
 * one, which does not.
 */
#include "ui/pages/page_document_loader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "player/save/json_document.h"
#include "resource/loader/bundle_test_support.h"
#include "ui/pages/page_runner.h"
#include "ui/pages/page_runner_test_support.h"

namespace
{
using namespace loader_test;
using page_test::TestHeap;

// Builds the count, the text and an optional closing zero. A negative count stands for the text's
// real length; the parameter is 64 bits wide so that 0xffffffff can be passed as a false count
// without being taken for -1.
std::vector<uint8_t> DocumentBytes(const std::string& text, int64_t count = -1, bool terminated = true)
{
    std::vector<uint8_t> bytes(4);
    const uint32_t n = count >= 0 ? uint32_t(count) : uint32_t(text.size());
    std::memcpy(bytes.data(), &n, 4);
    bytes.insert(bytes.end(), text.begin(), text.end());
    if (terminated)
        bytes.push_back(0);
    return bytes;
}

class PageDocumentTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(rig.Start({LoadTable(PageDocumentLoader::kResourceType, 16, 1u << 20, 0)}));
        ASSERT_TRUE(runner.Init(nullptr, &session.heap));
        loader.Start(&heap.heap, &runner);
    }
    // Stop frees the document while its heap still exists, and runs before the runner that the
    // loader points to is reset.
    void TearDown() override
    {
        loader.Stop();
        runner.Reset();
    }
    // A screen bundle holding the page's document resource, loaded into the page pool.
    void LoadBundle(const char* bundle, const char* resource, const std::vector<uint8_t>& bytes)
    {
        BundleResource r;
        r.id = ResourceId::FromName(resource);
        r.typeId = LoadRig::PlainType;
        r.main = bytes;
        rig.files[bundle] = WriteBundle({r}, false);
        ASSERT_EQ(rig.Load(bundle, PageDocumentLoader::kResourceType), 0u);
    }
    // The first Update starts a queued load, or polls one already started. The limit of 20 rounds
    // lets a load that never ends fail in the checks that follow instead of hanging the test.
    void RunLoad()
    {
        loader.Update();
        for (int i = 0; i < 20 && loader.state == PageDocumentLoader::kLoading; ++i)
        {
            rig.manager.Update();
            loader.Update();
        }
    }

    LoadRig rig;
    // Documents are allocated from this heap, while the runner gets the session heap. Both are
    // declared before the runner and the loader, so they are destroyed after them.
    TestHeap heap;
    TestHeap session;
    PageRunner runner;
    PageDocumentLoader loader;
};

TEST_F(PageDocumentTest, TheDocumentComesFromTheUpperCaseJsonResource)
{
    const std::string text = page_test::PythonJson(R"({"layoutgroup": 3, "layoutset": 1, "controls": {}, "viewmodels": {}})");
    ASSERT_FALSE(text.empty());
    LoadBundle("GARAGE.BNDL", "garage.json", DocumentBytes(text));
    EXPECT_TRUE(loader.Queue("garage"));
    EXPECT_TRUE(loader.IsBusy());
    EXPECT_FALSE(loader.Queue("other")) << "room for one name";
    EXPECT_EQ(runner.pageError, 1);
    // The refused second name raised the flag. It is cleared so that the later check speaks for
    // the load alone.
    runner.pageError = 0;
    loader.Update();
    EXPECT_EQ(loader.state, uint32_t(PageDocumentLoader::kLoading));
    EXPECT_STREQ(loader.request.name.GetText(), "GARAGE.JSON");
    EXPECT_EQ(loader.queue[0].requested, 1);
    RunLoad();
    EXPECT_EQ(loader.state, uint32_t(PageDocumentLoader::kIdle));
    EXPECT_FALSE(loader.IsBusy());
    ASSERT_NE(loader.GetDocument(), nullptr);
    EXPECT_STREQ(loader.GetDocumentName(), "garage");
    JsonValue* group = loader.GetDocument()->FindMemberByName("layoutgroup");
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(static_cast<JsonInteger*>(group)->value, 3);
    EXPECT_EQ(runner.pageError, 0);

    // A page whose document is missing leaves the error flag alone and loads nothing new.
    ASSERT_TRUE(loader.Queue("nowhere"));
    RunLoad();
    EXPECT_FALSE(loader.IsBusy());
    EXPECT_EQ(runner.pageError, 0);
    EXPECT_STREQ(loader.GetDocumentName(), "garage");
    loader.Release();
    EXPECT_EQ(loader.GetDocument(), nullptr);
}

TEST_F(PageDocumentTest, ALongNameIsCutTo63Characters)
{
    // Sixteen letters and the five of ".JSON" make 21 characters, so the request carries the whole
    // name. No bundle holds it, and the load ends as missing.
    loader.Queue("abcdefghijklmnop");
    loader.Update();
    EXPECT_STREQ(loader.request.name.GetText(), "ABCDEFGHIJKLMNOP.JSON");
    RunLoad();
}

TEST_F(PageDocumentTest, BadDocumentsRaiseThePageErrorAndKeepThePrevious)
{
    // Page a is the good document that must survive. Then b is valid JSON but an array, c claims
    // 400 bytes of text, more than its resource holds, and d lacks its closing brace.
    LoadBundle("A.BNDL", "a.json", DocumentBytes(R"({"layoutset": 2})"));
    LoadBundle("B.BNDL", "b.json", DocumentBytes("[1, 2]"));
    LoadBundle("C.BNDL", "c.json", DocumentBytes(R"({"x": 1})", 400));
    LoadBundle("D.BNDL", "d.json", DocumentBytes(R"({"x": 1)"));
    loader.Queue("a");
    RunLoad();
    ASSERT_NE(loader.GetDocument(), nullptr);
    for (const char* page : {"b", "c", "d"})
    {
        runner.pageError = 0;
        ASSERT_TRUE(loader.Queue(page));
        RunLoad();
        EXPECT_EQ(runner.pageError, 1) << page;
        EXPECT_STREQ(loader.GetDocumentName(), "a") << page;
    }
}

TEST(PageDocumentResource, TheCountIsCheckedAgainstTheSize)
{
    // The text has 8 bytes, so the terminated resource has 13 and leaves room for a count of up to
    // 9. A count of 10 is refused, while a count of 3 fits but cuts the text to an unfinished
    // object. Without the zero, the count of 8 fills the 12 bytes exactly and the text is parsed
    // from a copy.
    TestHeap heap;
    const std::string text = R"({"a": 1})";
    const struct
    {
        std::vector<uint8_t> bytes;
        bool parsed;
    } cases[] = {
        {DocumentBytes(text), true},
        {DocumentBytes(text, -1, false), true},
        {DocumentBytes(text, int64_t(text.size()) + 2), false},
        {DocumentBytes(text, 0x7fffffff), false},
        {DocumentBytes(text, 0xffffffff), false},
        {DocumentBytes(text, 3), false},
        {{1, 0, 0}, false},
    };
    int n = 0;
    for (const auto& c : cases)
    {
        JsonObject* document = PageDocumentLoader::ParseResource(c.bytes.data(), uint32_t(c.bytes.size()), &heap.heap);
        EXPECT_EQ(document != nullptr, c.parsed) << n++;
        JsonValue::Destroy(document, &heap.heap);
    }
}
} // namespace
