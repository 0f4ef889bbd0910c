/*
 * Checks the query record's states, the parsing of answers and the length limits, with the test
 * itself standing in for the service. The fixture logs in before each test, and replies come from
 * direct calls to Answer or Fail, so no network is needed.
 */
#include "gamelogic/modes/web_service_client.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "network/network_request_pool.h"
#include "player/save/json_document.h"
#include "network/online_state_seam.h"

namespace
{
class WebServiceClientTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_session = std::make_unique<ScopedSessionState>();
        m_session->LogIn();
    }
    void TearDown() override
    {
        // The records are reset before the fixture destroys the client, because their answers are
        // allocated from its heap.
        client->Reset(a);
        client->Reset(b);
        m_session.reset();
    }
    bool Answer(const std::string& text) { return client->Answer(text.c_str(), uint32_t(text.size())); }

    std::unique_ptr<WebServiceClient> client = std::make_unique<WebServiceClient>();
    WebServiceClient::Query a;
    WebServiceClient::Query b;
    std::unique_ptr<ScopedSessionState> m_session;
};

TEST_F(WebServiceClientTest, OneQueryPendingAtATimeAndOnlyLoggedIn)
{
    ASSERT_TRUE(client->BeginQuery(a, "game_stats"));
    EXPECT_TRUE(client->AddParameter(a, "n", int64_t(-42)));
    EXPECT_STREQ(a.parameters[0].value, "-42");
    client->Submit(a);
    EXPECT_EQ(a.state, 1u);
    EXPECT_EQ(client->GetPending(), &a);
    EXPECT_FALSE(client->AddParameter(a, "late", "x")) << "a sent query takes no more";
    // Building b is allowed while a is pending; the clash is found only by Submit.
    ASSERT_TRUE(client->BeginQuery(b, "game_stats"));
    client->Submit(b);
    EXPECT_EQ(b.state, 3u) << "another query is pending";
    EXPECT_TRUE(client->Fail());
    EXPECT_EQ(a.state, 4u);
    EXPECT_EQ(client->GetPending(), nullptr);
    EXPECT_FALSE(client->Fail()) << "nothing pending";
    // Fail has taken a out of the pending place and b never reached it, so even a well-formed
    // answer finds no taker.
    EXPECT_FALSE(Answer("{}"));
    // Nothing is pending any more, so the login alone decides the next Submit.
    m_session->LogOut();
    ASSERT_TRUE(client->BeginQuery(b, "game_stats"));
    client->Submit(b);
    EXPECT_EQ(b.state, 3u) << "not logged in";
}

TEST_F(WebServiceClientTest, AnswersParseIntoTheRecordAndReleaseCloses)
{
    ASSERT_TRUE(client->BeginQuery(a, "c"));
    client->Submit(a);
    ASSERT_TRUE(Answer("{\"myBounty\": 7}"));
    EXPECT_EQ(a.state, 2u);
    ASSERT_NE(WebServiceClient::GetAnswerObject(a), nullptr);
    client->Release(a);
    EXPECT_EQ(a.open, 0);
    EXPECT_EQ(a.state, 5u);
    EXPECT_EQ(a.answer, nullptr);
    EXPECT_EQ(WebServiceClient::GetAnswerObject(a), nullptr);
    // Not an object, or not JSON at all: failed, nothing kept.
    for (const char* text : {"[1]", "{\"a\": ", ""})
    {
        // BeginQuery resets the record, so each round starts from idle although the one before
        // ended as failed.
        ASSERT_TRUE(client->BeginQuery(a, "c"));
        client->Submit(a);
        ASSERT_TRUE(Answer(text));
        EXPECT_EQ(a.state, 4u) << text;
        EXPECT_EQ(a.answer, nullptr) << text;
    }
}

TEST_F(WebServiceClientTest, TextsThatDoNotFitAreRefused)
{
    EXPECT_FALSE(client->BeginQuery(a, std::string(WebServiceClient::kComponentCapacity, 'c').c_str()));
    EXPECT_EQ(a.open, 0);
    EXPECT_FALSE(client->AddParameter(a, "n", "v")) << "not open";
    ASSERT_TRUE(client->BeginQuery(a, std::string(WebServiceClient::kComponentCapacity - 1, 'c').c_str()));
    // The refused value leaves the count at 0, so the next call fills the first place. The loop
    // adds the other seven, and the call after it would be the ninth.
    EXPECT_FALSE(client->AddParameter(a, "n", std::string(WebServiceClient::kValueCapacity, 'v').c_str()));
    EXPECT_TRUE(client->AddParameter(a, "n", std::string(WebServiceClient::kValueCapacity - 1, 'v').c_str()));
    for (uint32_t i = 1; i < WebServiceClient::kMaxParameters; ++i)
        EXPECT_TRUE(client->AddParameter(a, "n", "v"));
    EXPECT_FALSE(client->AddParameter(a, "n", "v")) << "full";
    EXPECT_EQ(a.parameterCount, WebServiceClient::kMaxParameters);
}
} // namespace
