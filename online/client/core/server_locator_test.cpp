/*
 * Drives a hub and its locator against a local server that plays both the redirector and the main
 * server, and checks what reaches the callbacks. The fixture prepares parameters, a test adjusts
 * them and calls start(), and progress then comes from pumping hub->idle(), through the wait
 * helpers or directly. Callbacks are bound to one Requester, which records results in order of
 * arrival, so the tests pick a reply by its index. The last test needs neither hub nor server and
 * checks the lookup message alone.
 */
#include "netsdk/base/unanswered_port_test_support.h"
#include "netsdk/proto/proto_ssl.h"
#include "online/client/components/authentication_component.h"
#include "online/client/components/redirector_component.h"
#include "online/client/components/util_component.h"
#include "online/client/core/connection_api.h"
#include "online/client/core/connection_manager.h"
#include "online/client/core/fenra_error.h"
#include "online/client/core/hub_test_support.h"
#include "online/client/core/online_server_suite_test_support.h"
#include "online/client/core/locale_texts.h"
#include "online/client/core/login_manager.h"
#include "online/client/core/online_test_server.h"
#include "online/client/core/packet_peer.h"
#include "online/client/core/server_locator.h"
#include "online/client/tdf/tdf_test_support.h"
#include "online/client/usermanager/user_manager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

// The server lookup against the local online-services server as the redirector, then the main
// connection to the address it answers, "preAuth" and a login over it.
namespace Fenra::Testing
{
namespace
{
// One callback's arguments turned into plain values, so a test can look at them after the call has
// ended. named tells a null name from an empty one, as both give an empty text in name.
struct Lookup
{
    uint32_t error;
    std::string name;
    bool named;
    bool answered;
    bool errorAnswer;
    std::string host;
    uint16_t port;
    bool secure;
};

struct Reply
{
    uint32_t error;
    bool response;
    bool errorResponse;
    uint32_t jobId;
};

class Requester
{
public:
    // Host and port stay empty and 0 without an answer. The port also stays 0 when the answer's
    // address is not of the IP kind, so a test that compares the port notices either case.
    void found(uint32_t error, const char* name, Redirector::ServerInstanceInfo* answer,
               Redirector::ServerInstanceError* errorAnswer)
    {
        Lookup lookup{error,
                      name != nullptr ? name : "",
                      name != nullptr,
                      answer != nullptr,
                      errorAnswer != nullptr,
                      "",
                      0,
                      false};
        if (answer != nullptr)
        {
            char host[256];
            Redirector::serverInstanceHost(*answer, host, sizeof(host));
            lookup.host = host;
            if (const Redirector::IpAddress* address = answer->getAddress().getIpAddress();
                address != nullptr)
                lookup.port = address->getPort();
            lookup.secure = answer->getSecure();
        }
        lookups.push_back(lookup);
    }
    void connected(uint32_t error) { connects.push_back(error); }
    void lost(uint32_t error) { losses.push_back(error); }
    // This job has no error answer type, so errorResponse is recorded as false. A configuration
    // without the pingPeriod key leaves an empty text, which the test's comparison with 15s would
    // catch.
    void preAuth(Util::PreAuthResponse* response, NoTdf*, uint32_t error, uint32_t jobId)
    {
        replies.push_back({error, response != nullptr, false, jobId});
        if (response != nullptr)
        {
            serverVersion = response->getServerVersion().c_str();
            const TdfString key(kDefaultMemoryGroup, "pingPeriod");
            const TdfString* period = response->getConfig().getConfig().find(key);
            pingPeriod = period != nullptr ? period->c_str() : "";
        }
    }
    void created(Authentication::CreateAccountResponse* response,
                 Authentication::FieldValidateErrorList* errors, uint32_t error, uint32_t jobId)
    {
        replies.push_back({error, response != nullptr, errors != nullptr, jobId});
        if (response != nullptr)
            accountId = response->getAccountId();
    }
    void login(Authentication::LoginResponse* response, Authentication::CreateAccountResponse* errorResponse,
               uint32_t error, uint32_t jobId)
    {
        replies.push_back({error, response != nullptr, errorResponse != nullptr, jobId});
        if (response != nullptr)
        {
            sessionKey = response->getSessionKey().c_str();
            loginAccountId = response->getAccountId();
            personas.clear();
            for (uint32_t i = 0; i < response->getPersonaDetailsList().vectorSize(); ++i)
                personas.push_back(response->getPersonaDetailsList().at(i)->getDisplayName().c_str());
        }
    }

    // Stores the User pointer itself, not a copy; the test reads it later and so depends on the
    // user manager keeping that user cached.
    void fetched(uint32_t error, uint32_t jobId, User* user) { users.push_back({error, jobId, user}); }
    struct Fetched
    {
        uint32_t error;
        uint32_t jobId;
        User* user;
    };

    std::vector<Lookup> lookups;
    std::vector<Fetched> users;
    std::vector<uint32_t> connects;
    std::vector<uint32_t> losses;
    std::vector<Reply> replies;
    std::string serverVersion;
    std::string pingPeriod;
    std::string sessionKey;
    std::vector<std::string> personas;
    int64_t accountId = 0;
    int64_t loginAccountId = 0;
};

using PreAuthJob = TypedRpcJob<Util::PreAuthResponse, NoTdf>;
using CreateAccountJob =
    TypedRpcJob<Authentication::CreateAccountResponse, Authentication::FieldValidateErrorList>;
using LoginJob = TypedRpcJob<Authentication::LoginResponse, Authentication::CreateAccountResponse>;
} // namespace

// Holds the hub, the locator and the callback target for one test. SetUp leaves the hub unbuilt so
// that a test can still change parameters; start() then builds it. lookup() needs start() first,
// and preAuth() and login() are used after connectMain().
class ServerLocatorTest : public OnlineServerSuite
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(serverReady());
        parameters = TestHubParameters();
        std::strcpy(parameters.redirectorAddress, "127.0.0.1");
        parameters.redirectorPort = s_server->port("redirector");
        parameters.environment = 2;
    }
    // The block count comes last, after the hub is destroyed and the CA certificates are cleared,
    // so that anything still allocated by then fails the test. That also covers requests left in
    // the locator's queue.
    void TearDown() override
    {
        FenraHub::destroy(hub);
        hub = nullptr;
        ProtoSslClrCACerts();
        EXPECT_EQ(allocator.liveCount(), 0u);
    }
    // The hub, with user 0's connection state brought to state through its login manager.
    void start(int32_t state = 7)
    {
        // State 7 is the lowest at which the locator lets a lookup out. The login manager is moved
        // there directly, so no login is needed first; a test passes 6 to have its lookup refused.
        ASSERT_EQ(FenraHub::initialize(&hub, parameters, &allocator, nullptr, nullptr), 0u);
        locator = hub->getServerLocator();
        ASSERT_NE(locator, nullptr);
        hub->getLoginManager(0)->changeState(state, 0, 0);
        ASSERT_EQ(hub->getUserConnectionState(0)->getState(), state);
    }
    uint32_t lookup(const char* name)
    {
        uint32_t written = 0;
        const uint32_t id = locator->lookupServer(
            &written, name, ServerLocator::Callback::bind<&Requester::found>(&requester));
        EXPECT_EQ(written, id);
        return id;
    }
    // Runs hub->idle() while it waits, since the scheduled lookups are worked off there. Returns
    // whether done came true before the wait gave up.
    template <class Done> bool pumpUntil(Done done)
    {
        return PacketPeer::waitFor([this] { hub->idle(); }, done, 20000);
    }
    // Waits for at least count, then insists on exactly count, so a callback that ran twice does
    // not pass unnoticed: with count 1 and two records it returns false.
    bool waitForLookups(size_t count)
    {
        return pumpUntil([&] { return requester.lookups.size() >= count; }) &&
               requester.lookups.size() == count;
    }
    // count is the total since the test began, not the number of new replies: after one preAuth
    // reply, the next call waits for 2.
    bool waitForReplies(size_t count)
    {
        return pumpUntil([&] { return requester.replies.size() >= count; }) &&
               requester.replies.size() == count;
    }
    // The main connection to where the lookup pointed.
    void connectMain(const Lookup& found)
    {
        // This is the hub's own connection, separate from the locator's. The wait below ends at
        // the first entry in connects, so it serves one connect per test.
        main = hub->getConnectionApi()->getConnectionManager();
        main->connect(found.host.c_str(), found.port, found.secure,
                      Functor<uint32_t>::bind<&Requester::connected>(&requester),
                      Functor<uint32_t>::bind<&Requester::lost>(&requester));
        ASSERT_TRUE(pumpUntil([&] { return !requester.connects.empty(); }));
        ASSERT_EQ(requester.connects.back(), 0u);
    }
    void preAuth()
    {
        Util::PreAuthRequest request(kTemporaryMemoryGroup);
        request.getClientInfo().setClientName(parameters.clientName);
        request.getClientInfo().setPlatform("Windows");
        request.getClientInfo().setFrameworkVersion(sdkVersionText());
        request.getClientData().setLocale(parameters.locale);
        request.getFetchClientConfig().setConfigSection("FenraSDK");
        ComponentManager* components = hub->getComponentManager(0);
        PreAuthJob* job = makeJob<PreAuthJob>(Util::kComponentId, uint16_t(Util::kPreAuth),
                                              PreAuthJob::Callback::bind<&Requester::preAuth>(&requester),
                                              nullptr, components);
        components->sendRequest(nullptr, Util::kComponentId, Util::kPreAuth, &request, job, 0, 10000);
    }
    uint32_t login(const char* email, const char* password)
    {
        Authentication::LoginRequest request(kTemporaryMemoryGroup);
        request.setEmail(email);
        request.setPassword(password);
        ComponentManager* components = hub->getComponentManager(0);
        LoginJob* job =
            makeJob<LoginJob>(Authentication::kComponentId, uint16_t(Authentication::kLogin),
                              LoginJob::Callback::bind<&Requester::login>(&requester), nullptr, components);
        return components->sendRequest(nullptr, Authentication::kComponentId, Authentication::kLogin,
                                       &request, job, 0, 10000);
    }

    CountingAllocator allocator;
    EmptyMemoryGroups groups;
    FenraHub::InitParameters parameters;
    FenraHub* hub = nullptr;
    ServerLocator* locator = nullptr;
    ConnectionManager* main = nullptr;
    Requester requester;
};

// Follows a client's path: lookup, main connection, preAuth, a new account, a refused login, a
// good login and user fetches. The reply indexes follow from that order: 0 is preAuth, 1 the
// account, 2 the wrong password and 3 the right one.
TEST_F(ServerLocatorTest, TheAnswerLeadsToTheMainServerWherePreAuthAndALoginSucceed)
{
    start();
    const uint32_t id = lookup("dovgame-pc");
    EXPECT_NE(id, 0u);
    ASSERT_TRUE(waitForLookups(1));
    const Lookup& found = requester.lookups[0];
    EXPECT_EQ(found.error, 0u);
    EXPECT_EQ(found.name, "dovgame-pc");
    EXPECT_TRUE(found.answered);
    EXPECT_FALSE(found.errorAnswer);
    // The server gives its dotted address as the number: the host text is made from it.
    EXPECT_EQ(found.host, "127.0.0.1");
    EXPECT_EQ(found.port, s_server->port("main"));
    EXPECT_TRUE(found.secure);
    // The redirector's connection is closed after the answer.
    ASSERT_TRUE(pumpUntil(
        [&] { return locator->getConnectionManager().getState() == ConnectionManager::kNotConnected; }));

    connectMain(found);
    EXPECT_TRUE(main->isSecure());
    preAuth();
    ASSERT_TRUE(waitForReplies(1));
    EXPECT_EQ(requester.replies[0].error, 0u);
    EXPECT_TRUE(requester.replies[0].response);
    EXPECT_EQ(requester.pingPeriod, "15s");
    EXPECT_FALSE(requester.serverVersion.empty());

    // An account made through the service, then a login to it.
    Authentication::CreateAccountParameters account(kTemporaryMemoryGroup);
    // The low 24 bits of the fixture's address make the number, so the account name can differ
    // between runs: an address ending in 0x345678 gives racer3430008.
    const std::string email =
        "racer" + std::to_string(reinterpret_cast<uintptr_t>(this) & 0xFFFFFF) + "@dov.test";
    account.setEmail(email.c_str());
    account.setPassword("night-run-7");
    account.setPersonaName("NightRunner");
    ComponentManager* components = hub->getComponentManager(0);
    CreateAccountJob* create = makeJob<CreateAccountJob>(
        Authentication::kComponentId, uint16_t(Authentication::kCreateAccount),
        CreateAccountJob::Callback::bind<&Requester::created>(&requester), nullptr, components);
    components->sendRequest(nullptr, Authentication::kComponentId, Authentication::kCreateAccount, &account,
                            create, 0, 10000);
    ASSERT_TRUE(waitForReplies(2));
    ASSERT_EQ(requester.replies[1].error, 0u);
    EXPECT_GT(requester.accountId, 0);

    login(email.c_str(), "wrong password");
    ASSERT_TRUE(waitForReplies(3));
    // A wrong password fails yet still brings an answer object, because LoginJob names
    // CreateAccountResponse as its error type.
    EXPECT_EQ(requester.replies[2].error, 0x000C0001u);
    EXPECT_FALSE(requester.replies[2].response);
    EXPECT_TRUE(requester.replies[2].errorResponse) << "a login error is decoded as the account answer";
    EXPECT_STREQ(components->getComponent(1)->getErrorName(int32_t(requester.replies[2].error)),
                 "AUTH_ERR_INVALID_PASSWORD");

    login(email.c_str(), "night-run-7");
    ASSERT_TRUE(waitForReplies(4));
    EXPECT_EQ(requester.replies[3].error, 0u);
    EXPECT_TRUE(requester.replies[3].response);
    EXPECT_GE(requester.sessionKey.size(), 20u);
    EXPECT_EQ(requester.loginAccountId, requester.accountId);
    EXPECT_EQ(requester.personas, std::vector<std::string>{"NightRunner"});

    // Logged in, the user is looked up by name through the user manager.
    UserManager* users = hub->getUserManager();
    const auto fetched = UserManager::FetchCallback::bind<&Requester::fetched>(&requester);
    // The persona was created as NightRunner, so this also shows that letter case does not matter
    // in the search.
    const uint32_t byName = users->fetchUserByName("nightrunner", fetched);
    EXPECT_NE(byName, 0u);
    ASSERT_TRUE(pumpUntil([&] { return !requester.users.empty(); }));
    ASSERT_EQ(requester.users[0].error, 0u);
    EXPECT_EQ(requester.users[0].jobId & kJobIdMask, byName & kJobIdMask);
    User* racer = requester.users[0].user;
    ASSERT_NE(racer, nullptr);
    EXPECT_STREQ(racer->getName(), "NightRunner");
    EXPECT_GT(racer->getId(), 0u);
    EXPECT_EQ(racer->getAccountId(), uint64_t(requester.accountId));
    EXPECT_EQ(racer->getReferences(), 0u) << "kept in the cache";
    EXPECT_EQ(users->lookupUserById(racer->getId()), racer);
    // Fresh: the record answers, on a later pass and without the server.
    const uint32_t sent = main->getMessageCounter();
    users->fetchUserById(racer->getId(), fetched);
    EXPECT_EQ(requester.users.size(), 1u) << "never from inside the call";
    hub->idle();
    ASSERT_EQ(requester.users.size(), 2u);
    EXPECT_EQ(requester.users[1].user, racer);
    EXPECT_EQ(main->getMessageCounter(), sent);
    // Nobody of that name.
    users->fetchUserByName("no-such-racer", fetched);
    ASSERT_TRUE(pumpUntil([&] { return requester.users.size() == 3; }));
    EXPECT_EQ(requester.users[2].error, 0x00017802u);
    EXPECT_EQ(requester.users[2].user, nullptr);
}

// The flag changes the profile asked for, and with it the port answered; the lookup itself still
// travels over a secure connection. In the clear, preAuth works, but a login fails on the client's
// side before any message is sent.
TEST_F(ServerLocatorTest, AnInsecureProfileGivesThePlainPortWhereNoLoginIsSent)
{
    parameters.secureConnection = 0;
    start();
    lookup("dovgame-pc");
    ASSERT_TRUE(waitForLookups(1));
    const Lookup found = requester.lookups[0];
    ASSERT_EQ(found.error, 0u);
    EXPECT_EQ(found.port, s_server->port("plain"));
    EXPECT_FALSE(found.secure);

    connectMain(found);
    EXPECT_FALSE(main->isSecure());
    preAuth();
    ASSERT_TRUE(waitForReplies(1));
    EXPECT_EQ(requester.replies[0].error, 0u) << "other components still work in the clear";

    const uint32_t sentBefore = main->getMessageCounter();
    const uint32_t id = login("someone@dov.test", "secret-password");
    ASSERT_TRUE(waitForReplies(2));
    // Fifty more passes give a second callback for the same login the chance to show up, which the
    // count below would catch.
    for (int i = 0; i < 50; ++i)
        hub->idle();
    ASSERT_EQ(requester.replies.size(), 2u) << "one callback";
    EXPECT_EQ(requester.replies[1].error, SDK_ERR_RPC_SEND_FAILED);
    EXPECT_EQ(requester.replies[1].jobId, id);
    EXPECT_FALSE(requester.replies[1].response || requester.replies[1].errorResponse);
    EXPECT_EQ(main->getMessageCounter(), sentBefore) << "nothing went out";
    EXPECT_EQ(s_server->log().find("secret-password"), std::string::npos);
}

// Makes two lookups before any pass runs, so the second has to wait for the first one's answer,
// the close and a new connection. The third is made once the connection is down again, so it
// starts one from an empty queue.
TEST_F(ServerLocatorTest, LookupsQueuedTogetherAreAnsweredInOrderEachOnItsOwnConnection)
{
    start();
    const uint32_t first = lookup("first-service");
    const uint32_t second = lookup("second-service");
    // The second is still queued while the first is in flight.
    ASSERT_TRUE(pumpUntil([&] { return requester.lookups.size() == 1; }));
    // The first request left the queue before its callback ran, so the 1 is the second request
    // alone.
    EXPECT_EQ(locator->getQueuedCount(), 1u);
    ASSERT_TRUE(waitForLookups(2));
    EXPECT_EQ(requester.lookups[0].name, "first-service");
    EXPECT_EQ(requester.lookups[1].name, "second-service");
    EXPECT_EQ(requester.lookups[0].error, 0u);
    EXPECT_EQ(requester.lookups[1].error, 0u);
    EXPECT_NE(first, second);
    // A third after both: a new connection again.
    ASSERT_TRUE(pumpUntil(
        [&] { return locator->getConnectionManager().getState() == ConnectionManager::kNotConnected; }));
    lookup("third-service");
    ASSERT_TRUE(waitForLookups(3));
    EXPECT_EQ(requester.lookups[2].error, 0u);
    EXPECT_EQ(locator->getQueuedCount(), 0u);
}

// Both lookups fail in startLookup, before anything is queued or connected, so a single idle() is
// enough to get both answers.
TEST_F(ServerLocatorTest, LookupsThatCannotStartAreAnsweredWithTheirError)
{
    start(6);
    lookup("dovgame-pc");
    lookup("");
    hub->idle();
    ASSERT_EQ(requester.lookups.size(), 2u);
    EXPECT_EQ(requester.lookups[0].error, SDK_ERR_INVALID_STATE);
    EXPECT_EQ(requester.lookups[0].name, "dovgame-pc");
    // The state is too low for this one as well, but the name is checked first and decides the
    // error.
    EXPECT_EQ(requester.lookups[1].error, SDK_ERR_NO_SERVICE_NAME_PROVIDED);
    EXPECT_FALSE(requester.lookups[1].named) << "no name with that error";
    EXPECT_EQ(locator->getConnectionManager().getState(), ConnectionManager::kNotConnected);
}

// Nothing answers on that port, so each attempt to connect fails one request and a new attempt
// follows for the next. The second lookup therefore gets an error of its own rather than sharing
// the first one's.
TEST_F(ServerLocatorTest, AnUnreachableRedirectorFailsEachLookupInTurn)
{
    parameters.redirectorPort = net_test::UnansweredPort();
    start();
    lookup("one");
    lookup("two");
    ASSERT_TRUE(waitForLookups(2));
    EXPECT_EQ(requester.lookups[0].error, SDK_ERR_CONN_FAILED);
    EXPECT_EQ(requester.lookups[0].name, "one");
    EXPECT_EQ(requester.lookups[1].error, SDK_ERR_CONN_FAILED) << "the second tried again";
    EXPECT_EQ(requester.lookups[1].name, "two");
}

// Checks how host and port are picked by looking at the connection right after it starts, without
// waiting for a result. The hosts need not answer, as only the connection's state, host, port and
// secure flag are read.
TEST_F(ServerLocatorTest, TheRedirectorIsTheEnvironmentsEndpointUnlessTheParametersNameOne)
{
    struct Case
    {
        const char* address;
        uint32_t port;
        uint32_t environment;
        const char* host;
        uint16_t wantedPort;
    };
    // Without an address the port in the parameters is dropped: the second row asks for 9999 and
    // gets 42127. With one, the port counts unless it is 0: the third row falls back to 42127 and
    // the fourth keeps 4000.
    const Case cases[] = {
        {"", 0, 2, "scert.redirector.dov.test", 42127},
        {"", 9999, 0, "sdev.redirector.dov.test", 42127},
        {"10.1.2.3", 0, 2, "10.1.2.3", 42127},
        {"10.1.2.3", 4000, 3, "10.1.2.3", 4000},
    };
    ServerLocator::setDefaultEndpoint(0, "sdev.redirector.dov.test");
    ServerLocator::setDefaultEndpoint(2, "scert.redirector.dov.test");
    for (const Case& c : cases)
    {
        std::snprintf(parameters.redirectorAddress, sizeof(parameters.redirectorAddress), "%s", c.address);
        parameters.redirectorPort = c.port;
        parameters.environment = c.environment;
        start();
        lookup("dovgame-pc");
        hub->idle();
        const ConnectionManager& connection = locator->getConnectionManager();
        EXPECT_EQ(connection.getState(), ConnectionManager::kConnecting) << c.host;
        EXPECT_STREQ(connection.getHost(), c.host);
        EXPECT_EQ(connection.getPort(), c.wantedPort) << c.host;
        EXPECT_TRUE(connection.isSecure());
        FenraHub::destroy(hub);
        hub = nullptr;
    }
    // The endpoints are shared by the whole process, so they are put back for the tests that run
    // after this one.
    ServerLocator::setDefaultEndpoint(0, "127.0.0.1");
    ServerLocator::setDefaultEndpoint(2, "127.0.0.1");
    // An environment without an endpoint starts nothing.
    parameters.redirectorAddress[0] = 0;
    // Environment 7 is outside 0-3, so getDefaultEndpoint gives null and connectToRedirector
    // returns early. The request stays queued without an answer, hence the count of 1, and
    // TearDown's block count shows that it is freed with the locator.
    parameters.environment = 7;
    start();
    lookup("dovgame-pc");
    hub->idle();
    EXPECT_EQ(locator->getConnectionManager().getState(), ConnectionManager::kNotConnected);
    EXPECT_EQ(locator->getQueuedCount(), 1u);
}
// fillLookupRequest is static and takes all it needs as arguments, so the message can be checked
// without a hub, a connection or a server.
TEST(ServerLocatorRequest, TheQuestionCarriesTheClientAsTheParametersDescribeIt)
{
    CountingAllocator allocator;
    ScopedMemoryGroups groups(&allocator);
    FenraHub::InitParameters parameters = TestHubParameters();
    struct Case
    {
        uint32_t environment;
        uint8_t secure;
        const char* environmentName;
        const char* profile;
    };
    // Environment 4 is past the last one and gives an empty name instead of an error, while the
    // rest of the message is filled as usual. The profile follows the secure flag alone, whatever
    // the environment.
    const Case cases[] = {{0, 1, "sdev", "standardSecure_v3"},
                          {1, 0, "stest", "standardInsecure_v3"},
                          {2, 1, "scert", "standardSecure_v3"},
                          {3, 0, "prod", "standardInsecure_v3"},
                          {4, 1, "", "standardSecure_v3"}};
    for (const Case& c : cases)
    {
        parameters.environment = c.environment;
        parameters.secureConnection = c.secure;
        parameters.locale = 0x66724652; // 'frFR'
        Redirector::ServerInstanceRequest message(kDefaultMemoryGroup);
        ServerLocator::fillLookupRequest(parameters, "dovgame-pc", message);
        EXPECT_STREQ(message.getFrameworkVersion().c_str(), "3.5.1.0");
        // The build date and the network version pass through one shared buffer in
        // fillLookupRequest, so finding both right shows that the first was copied before the
        // second overwrote it.
        EXPECT_STREQ(message.getBuildDate().c_str(), "Sep 20 2010 22:04:32");
        EXPECT_STREQ(message.getClientName().c_str(), "dovgame");
        EXPECT_STREQ(message.getClientSkuId().c_str(), "dov-pc");
        EXPECT_STREQ(message.getClientVersion().c_str(), "1.0");
        EXPECT_STREQ(message.getNetworkSdkVersion().c_str(), "8.5.2.0");
        EXPECT_STREQ(message.getEnvironment().c_str(), c.environmentName);
        EXPECT_EQ(message.getPlatformIdentity().getActiveMemberIndex(), 127u) << "left unset";
        EXPECT_EQ(message.getLocale(), 0x66724652u);
        EXPECT_STREQ(message.getName().c_str(), "dovgame-pc");
        EXPECT_STREQ(message.getPlatform().c_str(), "Windows");
        EXPECT_STREQ(message.getConnectionProfile().c_str(), c.profile);
    }
}
} // namespace Fenra::Testing
