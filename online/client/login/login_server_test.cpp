#include "netsdk/proto/proto_ssl.h"
#include "online/client/components/authentication_component.h"
#include "online/client/core/connection_api.h"
#include "online/client/core/hub_test_support.h"
#include "online/client/core/login_manager.h"
#include "online/client/core/online_test_server.h"
#include "online/client/core/packet_peer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

// A user signs in the game's way against the local online-services server over TLS: the
// connection, a refused password, the login, the persona, "postAuth" and the user's arrival in
// any order, then the logout; the server's log shows what it was asked, and the client's traffic
// trace of the whole run shows no password, token or session key.
namespace Fenra::Testing
{
namespace
{
class SignInListener final : public LoginManagerListener
{
public:
    void onCredentialsRequired() override { heard.push_back("credentials"); }
    void onPersonaSelectionRequired(void*) override { heard.push_back("personas"); }
    void onLoginError(uint32_t error) override { heard.push_back("loginError " + std::to_string(error)); }
    void onLoginActionFailed(uint32_t error) override { heard.push_back("failed " + std::to_string(error)); }
    void onLoggedOut(uint32_t error) override { heard.push_back("loggedOut " + std::to_string(error)); }
    std::vector<std::string> heard;
};

class ApiLoginStates final : public StateListener
{
public:
    void onStateChanged(StateNotifier*, uint32_t, int32_t, int32_t newState, uint32_t) override
    {
        states.push_back(newState);
    }
    std::vector<int32_t> states;
};

class Created
{
public:
    void done(Authentication::CreateAccountResponse*, Authentication::FieldValidateErrorList*, uint32_t error,
              uint32_t)
    {
        errors.push_back(error);
    }
    std::vector<uint32_t> errors;
};

void KeepLoginTrace(const char* text, void* context)
{
    static_cast<std::string*>(context)->append(text).append("\n");
}

size_t Count(const std::vector<int32_t>& states, int32_t state)
{
    size_t count = 0;
    for (int32_t value : states)
        count += value == state ? 1 : 0;
    return count;
}
} // namespace

class LoginServerTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(netConn.started()); }
    void TearDown() override
    {
        FenraHub::destroy(hub);
        ProtoSslClrCACerts();
        EXPECT_EQ(allocator.liveCount(), 0u);
    }
    template <class Done> bool pumpUntil(Done done)
    {
        return PacketPeer::waitFor([this] { hub->idle(); }, done, 20000);
    }

    CountingAllocator allocator;
    EmptyMemoryGroups groups;
    ScopedNetConn netConn;
    FenraHub* hub = nullptr;
    std::string trace;
};

TEST_F(LoginServerTest, AUserSignsInWithItsPersonaAndLogsOut)
{
    OnlineTestServer server;
    ASSERT_TRUE(server.running()) << server.log();
    ASSERT_TRUE(server.trustAuthority());
    FenraHub::InitParameters parameters = TestHubParameters();
    std::strcpy(parameters.redirectorAddress, "127.0.0.1");
    parameters.redirectorPort = server.port("redirector");
    parameters.environment = 2;
    ASSERT_EQ(FenraHub::initialize(&hub, parameters, &allocator, &KeepLoginTrace, &trace), 0u);
    LoginManager* login = hub->getLoginManager(0);
    SignInListener listener;
    ApiLoginStates api;
    login->addLoginListener(&listener);
    login->tier(3).add(&api);

    hub->getConnectionApi()->connect(ConnectionApi::ConnectCallback(&IgnoreMessages), false);
    ASSERT_TRUE(pumpUntil([&] { return login->getState() == 9 || hub->getConnectionApi()->getState() == 3; }))
        << server.log();
    ASSERT_EQ(login->getState(), 9) << "the login follows the connection";

    // An account with one persona, made with a plain request.
    const std::string email = "heron" + std::to_string(reinterpret_cast<uintptr_t>(this) & 0xFFFFFF) + "@dov.test";
    const std::string persona = "Heron" + std::to_string(reinterpret_cast<uintptr_t>(this) & 0xFFFF);
    const char* password = "night-run-7";
    Created created;
    Authentication::CreateAccountParameters account(kTemporaryMemoryGroup);
    account.setEmail(email.c_str());
    account.setPassword(password);
    account.setPersonaName(persona.c_str());
    login->getContext()->authentication->createAccount(
        nullptr, &account, Authentication::CreateAccountJob::Callback::bind<&Created::done>(&created), 0, 10000);
    ASSERT_TRUE(pumpUntil([&] { return !created.errors.empty(); }));
    ASSERT_EQ(created.errors[0], 0u) << server.log();

    login->startAccountLogin();
    ASSERT_TRUE(pumpUntil([&] { return !listener.heard.empty(); }));
    EXPECT_EQ(listener.heard, std::vector<std::string>{"credentials"});
    listener.heard.clear();

    // A wrong password reaches the listener; the login waits for credentials again.
    login->loginWithCredentials(email.c_str(), "not-the-password", nullptr, 1);
    ASSERT_TRUE(pumpUntil([&] { return !listener.heard.empty(); }));
    EXPECT_EQ(listener.heard, std::vector<std::string>{"loginError " + std::to_string(0x000C0001)});
    EXPECT_EQ(login->getStateMachine()->getCurrentStateId(), ACCOUNT_LOGIN);
    EXPECT_EQ(login->getLastLoginError(), 0x000C0001u);
    listener.heard.clear();

    login->loginWithCredentials(email.c_str(), password, nullptr, 1);
    ASSERT_TRUE(pumpUntil([&] { return !listener.heard.empty(); })) << server.log();
    EXPECT_EQ(listener.heard, std::vector<std::string>{"personas"});
    ASSERT_EQ(login->getStateMachine()->getCurrentStateId(), PERSONA_SELECT);
    ASSERT_NE(login->getLoginToken(), nullptr) << "the login handed out a token";
    const std::string token = login->getLoginToken();
    listener.heard.clear();

    login->selectPersona(persona.c_str());
    ASSERT_TRUE(pumpUntil([&] { return login->getState() == 11; })) << server.log();
    // A little longer: nothing enters it a second time.
    for (int pass = 0; pass < 20; ++pass)
        hub->idle();
    EXPECT_EQ(login->getStateMachine()->getCurrentStateId(), AUTHENTICATED);
    EXPECT_EQ(Count(api.states, 11), 1u);
    EXPECT_STREQ(login->getPersonaName(), persona.c_str());
    EXPECT_STREQ(login->getEmail(), email.c_str());
    EXPECT_NE(login->getUserId(), 0u);
    const std::string sessionKey = login->getSessionKey();
    EXPECT_FALSE(sessionKey.empty());
    EXPECT_TRUE(listener.heard.empty());
    ASSERT_NE(hub->getUserManager()->getLocalUser(0), nullptr) << "the user manager holds the local user";

    login->logout();
    ASSERT_TRUE(pumpUntil([&] { return !listener.heard.empty(); })) << server.log();
    EXPECT_EQ(listener.heard, std::vector<std::string>{"loggedOut 0"});
    EXPECT_EQ(login->getStateMachine()->getCurrentStateId(), IDLE);
    EXPECT_EQ(login->getState(), 9);
    EXPECT_EQ(api.states, (std::vector<int32_t>{6, 7, 8, 9, 10, 11, 10, 9}));
    EXPECT_EQ(token, login->getLoginToken()) << "kept for a silent login";

    // What the server was asked, in order.
    const std::string log = server.log();
    const size_t refused = log.find("AuthenticationComponent.login id=");
    const size_t refusedError = log.find("error 0x000C0001", refused);
    const size_t accepted = log.find("AuthenticationComponent.login id=", refusedError);
    const size_t opened = log.find("AuthenticationComponent.loginPersona id=", accepted);
    const size_t postAuth = log.find("UtilComponent.postAuth id=", opened);
    const size_t loggedOut = log.find("AuthenticationComponent.logout id=", postAuth);
    EXPECT_NE(refusedError, std::string::npos) << log;
    EXPECT_NE(accepted, std::string::npos) << log;
    EXPECT_NE(opened, std::string::npos) << log;
    EXPECT_NE(postAuth, std::string::npos) << log;
    EXPECT_NE(loggedOut, std::string::npos) << log;
    EXPECT_EQ(log.find("Traceback"), std::string::npos) << log;

    // The trace saw the whole exchange and none of its secrets.
    EXPECT_NE(trace.find("loginPersona"), std::string::npos) << trace;
    EXPECT_NE(trace.find("postAuth"), std::string::npos) << trace;
    EXPECT_EQ(trace.find(password), std::string::npos);
    EXPECT_EQ(trace.find("not-the-password"), std::string::npos);
    EXPECT_EQ(trace.find(token), std::string::npos);
    EXPECT_EQ(trace.find(sessionKey), std::string::npos);
}
} // namespace Fenra::Testing
