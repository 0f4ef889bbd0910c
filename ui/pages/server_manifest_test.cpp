/*
 * Drives the manifest fetch against a fake network, one Update at a time, and checks state,
 * buffer, document and switches between the steps. The fixture tests set network.answer, step the
 * fetch and call Serve to have the pending request answered; a Reset is needed before the same
 * fetch can run again. One test calls ParseAnswer directly for the length limits. The last one
 * runs a whole PageRunner, to show when it starts a fetch and what bindings read meanwhile.
 */
#include "ui/pages/server_manifest.h"

#include <gtest/gtest.h>

#include <string>

#include "player/save/json_document.h"
#include "resource/binding/text_binding_readers.h"
#include "resource/loader/loader_test_support.h"
#include "ui/pages/page_runner.h"
#include "ui/pages/page_runner_test_support.h"

namespace
{
using page_test::FakeNetwork;
using page_test::PythonJson;
using page_test::TestHeap;

// A Python literal, hence the capital True and False; PythonJson turns it into the JSON text that
// the network answers with.
const char* const kManifest =
    R"({"serverActive": True, "allow": {"postPhotos": True}, "bundles": {"garage": )"
    R"({"url": "https://svc.dovgame.test/rivalry/b/GARAGE.BNDL", "isDelta": False, "md5": "9e107d9d372bb6826bd81d3542a419d6"}}})";

class ManifestFetchTest : public ::testing::Test
{
protected:
    // The fetch has no destructor that frees its document, so it is reset here while the heap and
    // the network still exist.
    void TearDown() override { fetch.Reset(); }
    // Steps until done (at most a few frames), serving the network in between.
    bool Run()
    {
        // An answered fetch needs three steps: start, parse, read switches. A failed request also
        // ends on the third, so six leaves slack without letting a stuck fetch loop forever.
        for (int i = 0; i < 6; ++i)
        {
            if (fetch.Update(&heap.heap, nullptr))
                return true;
            network.Serve();
        }
        return false;
    }

    TestHeap heap;
    FakeNetwork network;
    ServerManifestFetch fetch;
};

TEST_F(ManifestFetchTest, AManifestWrittenByPythonIsFetchedAndRead)
{
    const std::string body = PythonJson(kManifest);
    ASSERT_FALSE(body.empty()) << "python3 is needed";
    network.answer = [&](uint32_t, const std::string&) { return FakeNetwork::Answer{0, body}; };
    // The first step only sends the request, so it returns false and leaves the state at
    // kRequesting.
    EXPECT_FALSE(fetch.Update(&heap.heap, nullptr));
    EXPECT_EQ(fetch.state, uint32_t(ServerManifestFetch::kRequesting));
    ASSERT_EQ(network.Pending(), 1u);
    network.Serve();
    ASSERT_EQ(network.seen.size(), 1u);
    EXPECT_EQ(network.seen[0].kind, 29u);
    EXPECT_EQ(network.seen[0].url, FakeNetwork::kServiceUrl);
    EXPECT_EQ(network.seen[0].capacity, 30719u) << "one byte stays for the terminator";
    EXPECT_FALSE(fetch.Update(&heap.heap, nullptr));
    EXPECT_EQ(fetch.state, uint32_t(ServerManifestFetch::kParse));
    // The buffer is gone one step before the switches are read; from here on the document has to
    // stand on its own.
    EXPECT_EQ(fetch.buffer, nullptr);
    ASSERT_NE(fetch.document, nullptr);
    EXPECT_TRUE(fetch.Update(&heap.heap, nullptr));
    EXPECT_EQ(fetch.state, uint32_t(ServerManifestFetch::kDone));
    EXPECT_EQ(fetch.serverActive, 1);
    EXPECT_EQ(fetch.postPhotos, 1);
    const JsonObject* record = ServerManifest::FindBundleRecord(fetch.document, true, "garage");
    ASSERT_NE(record, nullptr);
    EXPECT_TRUE(ServerManifest::IsValidBundleRecord(record));
    // The flag passed in decides, not the document's own member: the same lookup succeeded with
    // true just above.
    EXPECT_EQ(ServerManifest::FindBundleRecord(fetch.document, false, "garage"), nullptr) << "server inactive";
    // Names must match in full; a prefix of "garage" finds nothing.
    EXPECT_EQ(ServerManifest::FindBundleRecord(fetch.document, true, "garag"), nullptr);
    // In kDone a further step returns true again and leaves the results alone until Reset.
    EXPECT_TRUE(fetch.Update(&heap.heap, nullptr));
    EXPECT_TRUE(fetch.Reset());
    EXPECT_EQ(fetch.document, nullptr) << "a reset leaves no document";
    EXPECT_EQ(fetch.state, 0u);
    EXPECT_EQ(fetch.serverActive, 0);
}

TEST_F(ManifestFetchTest, SwitchesAreReadOnlyWhenTheyAreBools)
{
    // The rows cover a text and an integer in place of bools, an array in place of "allow", a
    // missing "serverActive", and two roots that are not objects. The third row shows that
    // postPhotos is read even when serverActive is absent.
    const struct
    {
        const char* python;
        uint8_t active;
        uint8_t photos;
        // Whether a document is expected to remain. Wrong member kinds keep it, since only the
        // switch is ignored; a root that is no object drops it.
        bool document;
    } cases[] = {
        {R"({"serverActive": "yes", "allow": {"postPhotos": 1}})", 0, 0, true},
        {R"({"serverActive": True, "allow": [True]})", 1, 0, true},
        {R"({"allow": {"postPhotos": True}})", 0, 1, true},
        {R"([{"serverActive": True}])", 0, 0, false},
        {R"("serverActive")", 0, 0, false},
    };
    for (const auto& c : cases)
    {
        const std::string body = PythonJson(c.python);
        ASSERT_FALSE(body.empty());
        network.answer = [&](uint32_t, const std::string&) { return FakeNetwork::Answer{0, body}; };
        // Without this the fetch would still be in kDone from the previous row, and Run would
        // return true at once with the old switches.
        fetch.Reset();
        // True for the rejected roots as well, because Run reports that the fetch ended, not that
        // it got a manifest.
        EXPECT_TRUE(Run()) << c.python;
        EXPECT_EQ(fetch.serverActive, c.active) << c.python;
        EXPECT_EQ(fetch.postPhotos, c.photos) << c.python;
        EXPECT_EQ(fetch.document != nullptr, c.document) << c.python;
    }
}

TEST_F(ManifestFetchTest, FailuresLeaveNoDocument)
{
    network.answer = [](uint32_t, const std::string&) { return FakeNetwork::Answer{3, ""}; };
    EXPECT_TRUE(Run());
    EXPECT_EQ(fetch.document, nullptr);
    EXPECT_EQ(fetch.buffer, nullptr);
    EXPECT_EQ(fetch.serverActive, 0);

    // An answer that claims to fill the whole buffer leaves no room for the terminator.
    fetch.Reset();
    // The text itself would parse; the claimed length alone fails it, as 30720 is more than the
    // 30719 that ParseAnswer accepts.
    network.answer = [](uint32_t, const std::string&) { return FakeNetwork::Answer{0, "{}", 30720}; };
    EXPECT_TRUE(Run());
    EXPECT_EQ(fetch.document, nullptr);

    fetch.Reset();
    network.SetOnline(false);
    // Taken before the offline step, so the last check proves that no request was sent.
    const size_t sent = network.seen.size();
    EXPECT_FALSE(fetch.Update(&heap.heap, nullptr)) << "not logged in: given up, done from the next step";
    EXPECT_EQ(fetch.state, uint32_t(ServerManifestFetch::kDone));
    EXPECT_TRUE(fetch.Update(&heap.heap, nullptr));
    EXPECT_EQ(network.seen.size(), sent);
}

TEST(ServerManifestAnswer, TheReceivedLengthMustLeaveRoomForTheTerminator)
{
    TestHeap heap;
    // The 'x' sits in the last byte, where the terminator belongs after 7 received bytes.
    char buffer[8] = {'{', '}', ' ', ' ', ' ', ' ', ' ', 'x'};
    // 8 is more than 8 - 1, so the call returns before it writes to the buffer; the next call
    // still finds "{}" intact.
    EXPECT_EQ(ServerManifest::ParseAnswer(buffer, sizeof buffer, 8, &heap.heap), nullptr);
    // The largest length that fits: the zero goes to index 7 and replaces the 'x', and the spaces
    // after "{}" do no harm.
    JsonObject* ok = ServerManifest::ParseAnswer(buffer, sizeof buffer, 7, &heap.heap);
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(buffer[7], 0);
    JsonValue::Destroy(ok, &heap.heap);
    // With 0 bytes received the terminator lands on the opening brace, which leaves an empty text
    // and so no document.
    EXPECT_EQ(ServerManifest::ParseAnswer(buffer, sizeof buffer, 0, &heap.heap), nullptr);
}

TEST_F(ManifestFetchTest, ResetWhileRequestingDropsTheRequestBeforeItsBuffer)
{
    EXPECT_FALSE(fetch.Update(&heap.heap, nullptr));
    ASSERT_NE(fetch.buffer, nullptr);
    // Saved now because Reset puts kNoRequestId in its place; the cancel must carry this id.
    const uint32_t id = fetch.request.requestId;
    EXPECT_TRUE(fetch.Reset());
    EXPECT_EQ(fetch.state, uint32_t(ServerManifestFetch::kNew));
    EXPECT_EQ(fetch.buffer, nullptr);
    EXPECT_EQ(fetch.request.requestId, NetworkRequest::kNoRequestId);
    ASSERT_EQ(network.input.cancelCount, 1u);
    EXPECT_EQ(network.input.cancelIds[0], id);

    network.answer = [](uint32_t, const std::string&) {
        return FakeNetwork::Answer{0, R"({"serverActive": true, "allow": {"postPhotos": true}})"};
    };
    // The same object fetches again after a cancelled request, so Reset has to leave nothing of
    // the first run behind.
    EXPECT_TRUE(Run());
    EXPECT_EQ(fetch.postPhotos, 1);
    EXPECT_TRUE(fetch.Reset());
    EXPECT_EQ(fetch.serverActive, 0);
    EXPECT_EQ(fetch.postPhotos, 0);
    EXPECT_EQ(fetch.document, nullptr);
}

// The runner's side: the fetch starts when the game goes online and starts again after a
// reconnect; bindings see the manifest only while no fetch runs.
TEST(PageRunnerManifest, GoingOnlineFetchesAndAReconnectFetchesAgain)
{
    loader_test::ManagerRig rig(size_t(160) << 20);
    ASSERT_TRUE(rig.Start());
    ASSERT_NE(rig.AddTable(loader_test::SmallTable(19, 64, 18u << 20)), nullptr);
    FakeNetwork network;
    page_test::Bindings bindings;
    TestHeap session;
    PageRunner runner;
    ASSERT_TRUE(runner.Init(&bindings.manager, &session.heap));
    // Counts the fetches and picks the answer: the first says active and carries a tag, later ones
    // say inactive.
    int answers = 0;
    network.answer = [&](uint32_t, const std::string&) {
        ++answers;
        return FakeNetwork::Answer{0, answers == 1 ? R"({"serverActive": true, "tag": 1})" : R"({"serverActive": false})"};
    };
    // Reads a binding path as text, the way "1", "TRUE" or "<NULL>" are compared below.
    auto read = [&](const char* path) {
        DovBinding::BindingPath p;
        p.Parse(path, &bindings.manager);
        DovBinding::ValueTextBindingReader reader(&p, &bindings.manager);
        FixedStringN<64> out;
        reader.Read(out);
        return std::string(out.GetText());
    };
    network.SetOnline(false);
    runner.Start();
    runner.RefreshServerManifest();
    EXPECT_EQ(runner.serverManifestState, uint32_t(PageRunner::kManifestFetching));
    // The refresh above moved the state to fetching although the game is offline. Putting it back
    // makes the next Update start the fetch by itself once the network is up.
    runner.serverManifestState = PageRunner::kManifestNeverFetched;
    network.SetOnline(true);
    runner.Update(0.1f);
    EXPECT_EQ(runner.serverManifestState, uint32_t(PageRunner::kManifestFetching));
    EXPECT_EQ(read("Vantix.Server.tag"), "<NULL>") << "no manifest while fetching";
    EXPECT_EQ(read("Vantix.Page.IsConnected"), "<NULL>");
    // Each round answers what is pending and then steps the runner; the fetch itself needs three
    // steps from start to end.
    for (int i = 0; i < 4; ++i)
    {
        network.Serve();
        runner.Update(0.1f);
    }
    EXPECT_EQ(runner.serverManifestState, uint32_t(PageRunner::kManifestFetched));
    EXPECT_EQ(runner.manifest.serverActive, 1);
    EXPECT_EQ(read("Vantix.Server.tag"), "1");
    EXPECT_EQ(read("Vantix.Page.IsConnected"), "TRUE");
    EXPECT_TRUE(runner.IsOnlineAvailable());

    network.SetOnline(false);
    runner.Update(0.1f);
    EXPECT_EQ(runner.online, 0);
    // The manifest said active, yet going offline is enough to turn the binding to FALSE.
    EXPECT_EQ(read("Vantix.Page.IsConnected"), "FALSE");
    network.SetOnline(true);
    runner.Update(0.1f);
    EXPECT_EQ(runner.serverManifestState, uint32_t(PageRunner::kManifestFetching)) << "reset, then fetched anew";
    // The reconnect drops the old document at once, before the new answer arrives.
    EXPECT_EQ(runner.manifest.document, nullptr);
    for (int i = 0; i < 4; ++i)
    {
        network.Serve();
        runner.Update(0.1f);
    }
    EXPECT_EQ(answers, 2);
    EXPECT_EQ(runner.serverManifestState, uint32_t(PageRunner::kManifestFetched));
    EXPECT_EQ(runner.manifest.serverActive, 0);
    EXPECT_EQ(read("Vantix.Page.IsConnected"), "FALSE") << "the server side is off";
    // After a finished fetch a refresh asks for another one through kManifestFetchAgain, unlike
    // the first refresh, which went straight to fetching.
    runner.RefreshServerManifest();
    EXPECT_EQ(runner.serverManifestState, uint32_t(PageRunner::kManifestFetchAgain));
    runner.Stop();
    runner.Reset();
    rig.manager.Shutdown();
}
} // namespace
