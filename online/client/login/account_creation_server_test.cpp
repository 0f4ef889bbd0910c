#include "netsdk/proto/proto_ssl.h"
#include "online/client/core/connection_api.h"
#include "online/client/core/fenra_hub.h"
#include "online/client/core/hub_test_support.h"
#include "online/client/core/login_manager.h"
#include "online/client/core/online_test_server.h"
#include "online/client/core/packet_peer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// A new account's whole way in through the hub's connection to the local online-services
// server, as the title takes it: the age check, the documents the server names fetched from its
// web port, their acceptance, the account's details and its creation; and the ways out.
namespace Fenra::Testing
{
namespace
{
namespace Auth = Authentication;

class TitleLog final : public LoginManagerListener
{
public:
    void onAgeCheckRequired() override { heard.push_back("age check"); }
    void onLegalDocumentsReady(const char* first, const char* second) override
    {
        heard.push_back("documents");
        firstText = first != nullptr ? first : "(null)";
        secondText = second != nullptr ? second : "(null)";
    }
    void onAccountDetailsRequired(void* parameters) override
    {
        heard.push_back("details");
        details = static_cast<Auth::CreateAccountParameters*>(parameters);
    }
    void onAccountCheckError(uint32_t error) override
    {
        heard.push_back("check error " + std::to_string(error));
    }
    void onCreateAccountError(uint32_t error, void*) override
    {
        heard.push_back("create error " + std::to_string(error));
    }
    void onLoginActionFailed(uint32_t error) override { heard.push_back("failed " + std::to_string(error)); }
    bool has(const std::string& what) const
    {
        for (const auto& h : heard)
            if (h == what)
                return true;
        return false;
    }
    std::vector<std::string> heard;
    std::string firstText;
    std::string secondText;
    Auth::CreateAccountParameters* details = nullptr;
};

class ConnectionStates final : public StateListener
{
public:
    void onStateChanged(StateNotifier*, uint32_t, int32_t, int32_t newState, uint32_t error) override
    {
        states.push_back(newState);
        errors.push_back(error);
    }
    std::vector<int32_t> states;
    std::vector<uint32_t> errors;
};

class AccountCreationServerTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { s_server = new OnlineTestServer(); }
    static void TearDownTestSuite()
    {
        delete s_server;
        s_server = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(netConn.started());
        ASSERT_TRUE(s_server->running()) << s_server->log();
        ASSERT_TRUE(s_server->trustAuthority());
        FenraHub::InitParameters parameters = TestHubParameters();
        std::strcpy(parameters.redirectorAddress, "127.0.0.1");
        parameters.redirectorPort = s_server->port("redirector");
        parameters.environment = 2;
        ASSERT_EQ(FenraHub::initialize(&hub, parameters, &allocator, nullptr, nullptr), 0u);
        api = hub->getConnectionApi();
        api->addListener(&connection);
        api->connect(ConnectionApi::ConnectCallback(&IgnoreMessages), false);
        ASSERT_TRUE(pumpUntil([&] { return api->getState() == 9 || api->getState() == 3; }))
            << s_server->log();
        ASSERT_EQ(api->getState(), 9) << s_server->log();
        login = hub->getLoginManager(0);
        login->addLoginListener(&title);
        if (login->getState() < 9)
            login->setApiLoginState(9, 0);
    }
    void TearDown() override
    {
        if (hub != nullptr)
        {
            login->removeLoginListener(&title);
            api->removeListener(&connection);
            FenraHub::destroy(hub);
        }
        ProtoSslClrCACerts();
        EXPECT_EQ(allocator.liveCount(), 0u);
    }
    template <class Done> bool pumpUntil(Done done)
    {
        return PacketPeer::waitFor([this] { hub->idle(); }, done, 20000);
    }
    int32_t stateId() const { return login->getStateMachine()->getCurrentStateId(); }
    // The title's way to the documents: an account login turned into a new account, and an adult
    // born on 14 March 1990 in GBR.
    void reachTheDocuments()
    {
        login->startAccountLogin();
        login->startCreateAccount();
        ASSERT_TRUE(pumpUntil([&] { return title.has("age check"); }));
        login->checkAge("GBR", 14, 3, 1990);
        ASSERT_TRUE(
            pumpUntil([&] { return title.has("documents") || title.heard.back().rfind("failed", 0) == 0; }))
            << s_server->log();
        ASSERT_TRUE(title.has("documents")) << title.heard.back();
    }

    static OnlineTestServer* s_server;
    CountingAllocator allocator;
    EmptyMemoryGroups groups;
    ScopedNetConn netConn;
    ManualTick tick{50000};
    FenraHub* hub = nullptr;
    ConnectionApi* api = nullptr;
    LoginManager* login = nullptr;
    TitleLog title;
    ConnectionStates connection;
};
OnlineTestServer* AccountCreationServerTest::s_server = nullptr;

TEST_F(AccountCreationServerTest, FromTheAgeCheckThroughTheDocumentsToANewAccountsPersonas)
{
    // The server's own privacy notice is replaced by one the test writes.
    const std::string folder = s_server->folder() + "/legal";
    ::mkdir(folder.c_str(), 0700);
    const std::string notice = "Privacy as the test wrote it.\nSecond line.\n";
    std::ofstream(folder + "/privacy.txt", std::ios::binary) << notice;

    reachTheDocuments();
    EXPECT_EQ(stateId(), LEGAL_DOCUMENTS);
    EXPECT_EQ(title.firstText.rfind("Terms of service", 0), 0u) << title.firstText;
    EXPECT_EQ(title.secondText, notice);
    LoginData* data = login->getLoginData();
    EXPECT_STREQ(data->documentPath, "/legal/terms.txt");
    EXPECT_STREQ(data->secondDocumentPath, "/legal/privacy.txt");
    EXPECT_EQ(std::string(data->documentHost), "http://127.0.0.1:" + std::to_string(s_server->port("http")));
    EXPECT_EQ(data->secondOptInAllowed, 1) << "an adult";
    EXPECT_EQ(data->ageResult, 1);
    Auth::CreateAccountParameters& kept = data->accountCreationRequest.getAccountParameters();
    EXPECT_EQ(kept.getOption1(), 1) << "the server's defaults";
    EXPECT_EQ(kept.getOption2(), 0);

    login->acceptLegalDocuments();
    ASSERT_TRUE(pumpUntil([&] { return title.has("details"); })) << s_server->log();
    EXPECT_EQ(stateId(), CREATE_ACCOUNT);
    EXPECT_EQ(data->firstDocument, nullptr);
    ASSERT_EQ(title.details, &kept);

    const std::string email = "new" + std::to_string(getpid()) + "@dov.test";
    title.details->setEmail(email.c_str());
    title.details->setPassword("pw-New-0451");
    title.details->setPersonaName(("New" + std::to_string(getpid())).c_str());
    login->createAccountWithParameters(*title.details);
    ASSERT_TRUE(
        pumpUntil([&] { return stateId() == PERSONA_SELECT || title.heard.back().rfind("create", 0) == 0; }))
        << s_server->log();
    EXPECT_EQ(stateId(), PERSONA_SELECT) << title.heard.back();
    EXPECT_GT(login->getContext()->accountId, 0u);
    EXPECT_EQ(login->getState(), 10);
    EXPECT_STREQ(data->email, email.c_str());
    // The new account has its token for the next start's silent login, and its password is gone.
    EXPECT_NE(login->getContext()->getLoginToken().text[0], '\0') << s_server->log();
    EXPECT_EQ(data->password[0], '\0');
    // The same address a second time is refused with the server's reasons.
    login->getStateMachine()->changeState(CREATE_ACCOUNT, -1, -1);
    login->createAccountWithParameters(kept);
    ASSERT_TRUE(pumpUntil([&] { return title.heard.back().rfind("create error", 0) == 0; }));
    EXPECT_EQ(title.heard.back(), "create error " + std::to_string(0x000F0001));
}

TEST_F(AccountCreationServerTest, AChildIsRefusedAtTheAgeCheck)
{
    login->startAccountLogin();
    login->startCreateAccount();
    login->checkAge("GBR", 1, 1, 2020);
    ASSERT_TRUE(pumpUntil([&] { return !title.heard.empty() && title.heard.back().rfind("check", 0) == 0; }));
    EXPECT_EQ(title.heard.back(), "check error " + std::to_string(0x00100001));
    EXPECT_EQ(stateId(), AGE_CHECK);
}

TEST_F(AccountCreationServerTest, DecliningTheDocumentsTakesTheConnectionDown)
{
    reachTheDocuments();
    login->declineLegalDocuments();
    ASSERT_TRUE(pumpUntil([&] { return api->getState() == 3; }));
    EXPECT_EQ(connection.states.back(), 3);
    EXPECT_EQ(connection.errors.back(), 0u);
}

TEST_F(AccountCreationServerTest, AParentalAddressForAPendingAccountEndsTheConnectionWithThePendingError)
{
    login->getContext()->accountId = 77;
    login->getStateMachine()->changeState(ACCOUNT_PENDING, 1, -1);
    login->updateParentalEmail("not an address");
    ASSERT_TRUE(pumpUntil([&] { return !title.heard.empty(); }));
    EXPECT_EQ(title.heard.back(), "check error " + std::to_string(0x00140001));
    EXPECT_EQ(api->getState(), 9);
    login->updateParentalEmail("parent@dov.test");
    ASSERT_TRUE(pumpUntil([&] { return api->getState() == 3; }));
    EXPECT_EQ(connection.errors.back(), 0x002A0001u);
}
} // namespace
} // namespace Fenra::Testing
