#include "netsdk/web_text_fetch.h"

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "netsdk/proto_http_script.h"

namespace
{
class WebTextFetchTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        client = ProtoHttpCreate(4096);
        fetch = std::make_unique<WebTextFetch>();
        fetch->Init(client);
    }
    void TearDown() override
    {
        fetch->Release();
        EXPECT_EQ(ProtoHttpScriptLiveClients(), 0);
    }
    void Script(const std::string& body, int32_t code, uint32_t bytesPerUpdate = 0xFFFFFFFFu)
    {
        storedBody = body;
        ProtoHttpScript script;
        script.body = storedBody.data();
        script.bodyLength = uint32_t(storedBody.size());
        script.code = code;
        script.bytesPerUpdate = bytesPerUpdate;
        ProtoHttpScriptSet(client, script);
    }
    // Updates until the fetch leaves the fetching state, at most limit times.
    int Run(int limit = 100)
    {
        int n = 0;
        while (fetch->GetState() == WebTextFetch::kFetching && n < limit)
        {
            fetch->Update();
            ++n;
        }
        return n;
    }

    ProtoHttpRefT* client = nullptr;
    std::unique_ptr<WebTextFetch> fetch;
    std::string storedBody;
};
} // namespace

TEST_F(WebTextFetchTest, FreshFetchIsUnused)
{
    EXPECT_FALSE(fetch->IsActive());
    EXPECT_EQ(fetch->GetState(), WebTextFetch::kUnused);
    EXPECT_EQ(fetch->GetLength(), 0u);
}

TEST_F(WebTextFetchTest, ABodyArrivingInPiecesEndsDone)
{
    Script("motd: roads are open", 200, 4);
    EXPECT_EQ(fetch->Start("http://example.invalid/motd.txt", 7), 0);
    EXPECT_EQ(fetch->GetState(), WebTextFetch::kFetching);
    EXPECT_STREQ(ProtoHttpScriptRecord(client).lastUrl, "http://example.invalid/motd.txt");
    fetch->Update(); // the header only: nothing yet, keeps fetching
    EXPECT_EQ(fetch->GetState(), WebTextFetch::kFetching);
    fetch->Update(); // 4 bytes of an unfinished body: still arriving, keeps waiting
    EXPECT_EQ(fetch->GetState(), WebTextFetch::kFetching);
    Run();
    EXPECT_EQ(fetch->GetState(), WebTextFetch::kDone);
    EXPECT_STREQ(fetch->GetText(), "motd: roads are open");
    EXPECT_EQ(fetch->GetLength(), 20u);
    EXPECT_TRUE(fetch->IsActive());
}

TEST_F(WebTextFetchTest, ErrorCodesEndIdle)
{
    struct Case
    {
        int32_t code;
        uint32_t state;
    };
    for (Case c :
         {Case{200, WebTextFetch::kDone}, Case{302, WebTextFetch::kDone}, Case{404, WebTextFetch::kIdle},
          Case{499, WebTextFetch::kIdle}, Case{500, WebTextFetch::kIdle}, Case{503, WebTextFetch::kIdle},
          Case{600, WebTextFetch::kDone}})
    {
        Script("page", c.code);
        fetch->Start("http://example.invalid/x", 1);
        Run();
        EXPECT_EQ(fetch->GetState(), c.state) << c.code;
        EXPECT_EQ(fetch->GetLength(), c.state == WebTextFetch::kDone ? 4u : 0u) << c.code;
    }
}

TEST_F(WebTextFetchTest, AnEmptyBodyOnceDoneIsDone)
{
    Script("", 200);
    fetch->Start("http://example.invalid/empty", 1);
    Run();
    EXPECT_EQ(fetch->GetState(), WebTextFetch::kDone);
    EXPECT_EQ(fetch->GetLength(), 0u);
    EXPECT_STREQ(fetch->GetText(), "");
}

TEST_F(WebTextFetchTest, ABodyThatFillsTheBufferEndsIdle)
{
    // 8,191 bytes already fill the buffer with its terminator; 8,192 do too.
    for (size_t size : {size_t(8191), size_t(8192), size_t(9000)})
    {
        Script(std::string(size, 'a'), 200);
        fetch->Start("http://example.invalid/big", 1);
        Run();
        EXPECT_EQ(fetch->GetState(), WebTextFetch::kIdle) << size;
        EXPECT_EQ(fetch->GetLength(), 0u);
    }
    Script(std::string(8190, 'a'), 200);
    fetch->Start("http://example.invalid/big", 1);
    Run();
    EXPECT_EQ(fetch->GetState(), WebTextFetch::kDone);
    EXPECT_EQ(fetch->GetLength(), 8190u);
}

TEST_F(WebTextFetchTest, TimeOutAndFailureEndIdle)
{
    storedBody = "late";
    ProtoHttpScript script;
    script.body = storedBody.data();
    script.bodyLength = 4;
    script.timeOutAfterUpdates = 3;
    script.updatesBeforeHeader = 10;
    ProtoHttpScriptSet(client, script);
    fetch->Start("http://example.invalid/slow", 1);
    EXPECT_EQ(Run(), 3);
    EXPECT_EQ(fetch->GetState(), WebTextFetch::kIdle);

    script.timeOutAfterUpdates = -1;
    script.failAfterUpdates = 2;
    ProtoHttpScriptSet(client, script);
    fetch->Start("http://example.invalid/broken", 1);
    EXPECT_EQ(Run(), 2);
    EXPECT_EQ(fetch->GetState(), WebTextFetch::kIdle);
}

TEST_F(WebTextFetchTest, ARefusedUrlDoesNotWaitForever)
{
    EXPECT_LT(fetch->Start("not a url", 1), 0);
    EXPECT_EQ(fetch->GetState(), WebTextFetch::kIdle);
}

TEST_F(WebTextFetchTest, CancelAbortsOnlyARunningFetch)
{
    fetch->Cancel();
    EXPECT_EQ(ProtoHttpScriptRecord(client).abortCount, 0u);
    Script("x", 200);
    fetch->Start("http://example.invalid/x", 3);
    fetch->Cancel();
    EXPECT_EQ(ProtoHttpScriptRecord(client).abortCount, 1u);
    EXPECT_EQ(fetch->GetState(), WebTextFetch::kIdle);
    fetch->Update(); // idle: nothing happens
    EXPECT_EQ(fetch->GetState(), WebTextFetch::kIdle);

    fetch->Start("http://example.invalid/x", 3);
    EXPECT_EQ(fetch->GetValue(), 3);
    fetch->Reset();
    EXPECT_EQ(fetch->GetState(), WebTextFetch::kIdle);
    EXPECT_EQ(fetch->GetValue(), 0);
}
