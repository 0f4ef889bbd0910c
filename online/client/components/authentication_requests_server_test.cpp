#include "netsdk/proto/proto_ssl.h"
#include "online/client/components/authentication_component.h"
#include "online/client/components/util_component.h"
#include "online/client/core/connection_api.h"
#include "online/client/core/connection_manager.h"
#include "online/client/core/hub_test_support.h"
#include "online/client/core/online_test_server.h"
#include "online/client/core/packet_peer.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>
#include <vector>

// A login's requests through the hub's TLS connection to the local online-services server: the
// account, the password login and its failures, the personas, the user's options and postAuth,
// and the trace that shows none of the secrets.
namespace Fenra::Testing
{
namespace
{
namespace Auth = Authentication;

std::string g_loginTrace;
void KeepLoginTrace(const char* text, void*)
{
    g_loginTrace += text;
}

struct LoginSteps
{
    std::vector<uint32_t> connectResults;
    std::vector<uint32_t> disconnectResults;
    void connected(uint32_t error) { connectResults.push_back(error); }
    void disconnected(uint32_t error) { disconnectResults.push_back(error); }

    struct Step
    {
        std::string what;
        uint32_t error;
        uint32_t jobId;
    };
    std::vector<Step> steps;
    std::vector<std::string> fieldErrors;
    int64_t accountId = 0;
    std::string persona;
    int64_t personaId = 0;
    int32_t telemetry = -1;
    std::vector<uintptr_t> words;

    void created(Auth::CreateAccountResponse* response, Auth::FieldValidateErrorList* errors, uint32_t error,
                 uint32_t jobId)
    {
        if (response != nullptr)
            accountId = response->getAccountId();
        if (errors != nullptr)
            for (uint32_t i = 0; i < errors->getList().vectorSize(); ++i)
                fieldErrors.push_back(std::to_string(int32_t(errors->getList().at(i)->getField())) + "/" +
                                      std::to_string(int32_t(errors->getList().at(i)->getError())));
        steps.push_back({response != nullptr ? "created" : "not created", error, jobId});
    }
    void loggedIn(Auth::LoginResponse* response, Auth::CreateAccountResponse* why, uint32_t error, uint32_t jobId)
    {
        std::string what = response != nullptr ? "logged in" : "refused";
        if (response != nullptr && response->getPersonaDetailsList().vectorSize() == 1)
            what += " " + std::string(response->getPersonaDetailsList().at(0)->getDisplayName().c_str());
        if (why != nullptr)
            what += " with reason";
        steps.push_back({what, error, jobId});
    }
    void listed(Auth::ListPersonasResponse* response, uint32_t error, uint32_t jobId)
    {
        if (response != nullptr && response->getList().vectorSize() == 1)
        {
            persona = response->getList().at(0)->getDisplayName().c_str();
            personaId = response->getList().at(0)->getPersonaId();
        }
        steps.push_back({"listed", error, jobId});
    }
    void personaOpened(Auth::SessionInfo* response, uint32_t error, uint32_t jobId)
    {
        steps.push_back(
            {response != nullptr && response->getUserId() == personaId && response->getAccountId() == accountId
                 ? "persona open"
                 : "persona not open",
             error, jobId});
    }
    void optionsSet(uint32_t error, uint32_t jobId, uintptr_t w1, uintptr_t w2, uintptr_t w3, uintptr_t w4,
                    uintptr_t w5, uintptr_t w6, uintptr_t w7)
    {
        words = {w1, w2, w3, w4, w5, w6, w7};
        steps.push_back({"options set", error, jobId});
    }
    void postAuthed(Util::PostAuthResponse* response, uint32_t error, uint32_t jobId)
    {
        if (response != nullptr)
            telemetry = int32_t(response->getUserOptions().getTelemetryOpt());
        steps.push_back({"post auth", error, jobId});
    }
    void personaClosed(uint32_t error, uint32_t jobId) { steps.push_back({"persona closed", error, jobId}); }
    void loggedOut(uint32_t error, uint32_t jobId) { steps.push_back({"logged out", error, jobId}); }
};
} // namespace

TEST(AuthenticationRequestsServer, ALoginsRequestsAgainstTheLocalServer)
{
    CountingAllocator allocator;
    EmptyMemoryGroups groups;
    ScopedNetConn netConn;
    ASSERT_TRUE(netConn.started());
    OnlineTestServer server;
    ASSERT_TRUE(server.running()) << server.log();
    ASSERT_TRUE(server.trustAuthority());
    g_loginTrace.clear();
    FenraHub* hub = nullptr;
    ASSERT_EQ(FenraHub::initialize(&hub, TestHubParameters(), &allocator, &KeepLoginTrace, nullptr), 0u);
    LoginSteps steps;
    const auto pump = [&] { hub->idle(); };
    const auto stepsReach = [&](size_t count) {
        return PacketPeer::waitFor(pump, [&] { return steps.steps.size() >= count; }, 20000);
    };
    ConnectionManager* connection = hub->getConnectionApi()->getConnectionManager();
    connection->connect("127.0.0.1", server.port("main"), true,
                        Functor<uint32_t>::bind<&LoginSteps::connected>(&steps),
                        Functor<uint32_t>::bind<&LoginSteps::disconnected>(&steps));
    ASSERT_TRUE(PacketPeer::waitFor(pump, [&] { return !steps.connectResults.empty(); }, 20000));
    ASSERT_EQ(steps.connectResults[0], 0u);
    auto* auth = static_cast<AuthenticationComponent*>(hub->getComponentManager(0)->getComponent(1));
    auto* util = static_cast<UtilComponent*>(hub->getComponentManager(0)->getComponent(9));
    ASSERT_NE(auth, nullptr);
    ASSERT_NE(util, nullptr);

    const std::string email = "wren" + std::to_string(getpid()) + "@dov.test";
    const char* password = "pw-Wren-Secret-0451";
    {
        Auth::CreateAccountParameters account(kDefaultMemoryGroup);
        account.setEmail(email.c_str());
        account.setPassword(password);
        account.setPersonaName("Wren");
        const auto created =
            Auth::CreateAccountJob::Callback::bind<&LoginSteps::created>(&steps);
        auth->createAccount(nullptr, &account, created, 0, 10000);
        auth->createAccount(nullptr, &account, created, 0, 10000);
    }
    ASSERT_TRUE(stepsReach(2));
    EXPECT_EQ(steps.steps[0].what, "created");
    EXPECT_EQ(steps.steps[0].error, 0u);
    EXPECT_GT(steps.accountId, 0);
    EXPECT_EQ(steps.steps[1].what, "not created");
    EXPECT_EQ(steps.steps[1].error, 0x000F0001u) << "AUTH_ERR_EXISTS";
    EXPECT_EQ(steps.fieldErrors, (std::vector<std::string>{"2/4"})) << "e-mail, duplicate";

    {
        Auth::LoginRequest login(kDefaultMemoryGroup);
        login.setEmail(email.c_str());
        login.setPassword("pw-not-this-one");
        const auto loggedIn = Auth::LoginJob::Callback::bind<&LoginSteps::loggedIn>(&steps);
        auth->login(nullptr, &login, loggedIn, 0, 10000);
        login.setPassword(password);
        auth->login(nullptr, &login, loggedIn, 0, 10000);
    }
    ASSERT_TRUE(stepsReach(4));
    EXPECT_EQ(steps.steps[2].what, "refused with reason");
    EXPECT_EQ(steps.steps[2].error, 0x000C0001u) << "AUTH_ERR_INVALID_PASSWORD";
    EXPECT_EQ(steps.steps[3].what, "logged in Wren");
    EXPECT_EQ(steps.steps[3].error, 0u);

    const uint32_t listJob =
        auth->listPersonas(nullptr, Auth::ListPersonasJob::Callback::bind<&LoginSteps::listed>(&steps), 0, 10000);
    ASSERT_TRUE(stepsReach(5));
    EXPECT_EQ(steps.steps[4].error, 0u);
    EXPECT_EQ(steps.steps[4].jobId, listJob);
    EXPECT_EQ(steps.persona, "Wren");
    {
        Auth::LoginPersonaRequest open(kDefaultMemoryGroup);
        open.setPersonaName("Wren");
        auth->loginPersona(nullptr, &open, Auth::LoginPersonaJob::Callback::bind<&LoginSteps::personaOpened>(&steps),
                           0, 10000);
    }
    ASSERT_TRUE(stepsReach(6));
    EXPECT_EQ(steps.steps[5].what, "persona open");

    {
        Util::UserOptions options(kDefaultMemoryGroup);
        options.setTelemetryOpt(Util::TELEMETRY_OPT_IN);
        util->setUserOptions(nullptr, &options,
                             Util::SetUserOptionsJob::Callback::bind<&LoginSteps::optionsSet>(&steps), 11, 22, 33,
                             uintptr_t(0xA5A5A5A5A5A5A5A5ull), 55, 66, 77, 0, 10000);
    }
    util->postAuth(nullptr, Util::PostAuthJob::Callback::bind<&LoginSteps::postAuthed>(&steps), 0, 10000);
    ASSERT_TRUE(stepsReach(8));
    EXPECT_EQ(steps.steps[6].what, "options set");
    EXPECT_EQ(steps.steps[6].error, 0u);
    EXPECT_EQ(steps.words, (std::vector<uintptr_t>{11, 22, 33, uintptr_t(0xA5A5A5A5A5A5A5A5ull), 55, 66, 77}));
    EXPECT_EQ(steps.steps[7].what, "post auth");
    EXPECT_EQ(steps.steps[7].error, 0u);
    EXPECT_EQ(steps.telemetry, int32_t(Util::TELEMETRY_OPT_IN));

    auth->logoutPersona(nullptr, Auth::LogoutPersonaJob::Callback::bind<&LoginSteps::personaClosed>(&steps), 0,
                        10000);
    auth->logoutPersona(nullptr, Auth::LogoutPersonaJob::Callback::bind<&LoginSteps::personaClosed>(&steps), 0,
                        10000);
    auth->logout(nullptr, Auth::LogoutJob::Callback::bind<&LoginSteps::loggedOut>(&steps), 0, 10000);
    ASSERT_TRUE(stepsReach(11));
    EXPECT_EQ(steps.steps[8].error, 0u);
    EXPECT_EQ(steps.steps[9].error, 0x40040000u) << "no persona open any more";
    EXPECT_EQ(steps.steps[10].what, "logged out");
    EXPECT_EQ(steps.steps[10].error, 0u);

    EXPECT_NE(g_loginTrace.find("createAccount(10)"), std::string::npos) << g_loginTrace;
    EXPECT_NE(g_loginTrace.find("postAuth(8)"), std::string::npos) << g_loginTrace;
    EXPECT_EQ(g_loginTrace.find(password), std::string::npos) << g_loginTrace;
    EXPECT_EQ(g_loginTrace.find("pw-not-this-one"), std::string::npos) << g_loginTrace;
    EXPECT_NE(g_loginTrace.find("<hidden>"), std::string::npos);

    FenraHub::destroy(hub);
    ProtoSslClrCACerts();
    EXPECT_EQ(allocator.liveCount(), 0u);
}
} // namespace Fenra::Testing
