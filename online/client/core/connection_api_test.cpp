/*
 * Walks a connection through its states without a socket: the test sets the SDK's status text,
 * answers the lookup and the transport by calling the connection's handlers, and replies to
 * requests that a fake service recorded. The helpers build on one another, from reachPreAuth() at
 * state 8 through answerPreAuth() and answerPing() to state 9, while pass() moves time and idles
 * the hub once. restart() remakes hub and connection, but the service, the SDK script and the
 * report and callback logs live as long as the fixture and carry their contents over.
 */
#include "online/client/components/redirector_component.h"
#include "online/client/components/util_component.h"
#include "online/client/core/connection_api.h"
#include "online/client/core/fake_service.h"
#include "online/client/core/fenra_error.h"
#include "online/client/core/hub_test_support.h"
#include "online/client/tdf/heat2_decoder.h"
#include "online/client/tdf/tdf_test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

// The connection from a stopped network to an identified, pinged connection, with the
// networking SDK, the redirector answer, the server connection's events and the service's
// answers all scripted; the hub and its scheduler are the game's own.
namespace Fenra::Testing
{
namespace
{
struct StateChange
{
    uint32_t user;
    int32_t from;
    int32_t to;
    uint32_t error;
};

// Receives a change once per user, so with the fixture's two users each transition adds two
// entries, user 0 first. expectLast() relies on that.
class StateLog final : public StateListener
{
public:
    void onStateChanged(StateNotifier*, uint32_t userIndex, int32_t oldState, int32_t newState,
                        uint32_t error) override
    {
        changes.push_back({userIndex, oldState, newState, error});
    }
    std::vector<StateChange> changes;
};

class ReportLog final : public NetworkReportListener
{
public:
    void onNetworkReportComplete(uint32_t error) override { errors.push_back(error); }
    std::vector<uint32_t> errors;
};

// What openTransport() was asked for. Nothing is opened; the test reports the outcome through
// onTransportConnected() or onTransportDisconnected().
struct Opened
{
    std::string host;
    uint16_t port;
    bool secure;
};

// The connection with the redirector, the server connection and the Util proxy taken over.
class ScriptedConnection final : public ConnectionApi
{
public:
    // The service is held by reference and must outlive the connection; the fixture deletes the
    // connection in stop() before it drops the service.
    ScriptedConnection(FenraHub* hub, FakeService& service) : ConnectionApi(hub), m_service(service) {}

    using ConnectionApi::onServerInstance;
    using ConnectionApi::onTransportConnected;
    using ConnectionApi::onTransportDisconnected;

    std::vector<std::string> lookups;
    std::vector<Opened> opened;

protected:
    // Records the name and returns with no answer, which leaves the connection in state 8 until a
    // test calls onServerInstance().
    void lookupServer(const char* serviceName) override { lookups.push_back(serviceName); }
    void openTransport(const char* host, uint16_t port, bool secure) override
    {
        opened.push_back({host, port, secure});
    }
    Component* takeUtilProxy() override { return m_service.getComponent(Util::kComponentId); }
    // The transport is not opened here, so its own activity time would tell nothing. The last
    // request the service recorded counts as the latest traffic, whatever its kind, and 0 stands
    // for no request yet.
    uint32_t lastSendTime() const override
    {
        return m_service.requests().empty() ? 0 : m_service.lastRequest().sentAt;
    }

private:
    FakeService& m_service;
};

class Connecting
{
public:
    // Copies the texts, because the collection belongs to the caller's answer and ends with it. A
    // null collection is logged as a call with an empty list, which differs from no call at all.
    void done(uint32_t error, const TdfCollection<TdfString>* messages)
    {
        std::vector<std::string> texts;
        for (uint32_t i = 0; messages != nullptr && i < messages->vectorSize(); ++i)
            texts.push_back((*messages)[i].c_str());
        calls.push_back({error, texts});
    }
    struct Call
    {
        uint32_t error;
        std::vector<std::string> messages;
    };
    std::vector<Call> calls;
};

// Error codes are compared as text so that a mismatch prints as 0x800D0000 rather than as a
// decimal number; the ten characters and the terminator fit in 16 bytes.
std::string Hex(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof(text), "0x%08X", value);
    return text;
}
} // namespace

class ConnectionApiTest : public ::testing::Test
{
public:
    void SetUp() override { start(TestHubParameters()); }
    // Builds the hub and the connection under test. The user count is forced to 2, which the
    // paired checks of the state log depend on. The log is attached after construction, so it
    // starts with the first change a test causes.
    void start(FenraHub::InitParameters parameters)
    {
        ASSERT_TRUE(netConn.started());
        parameters.userCount = 2;
        ASSERT_EQ(FenraHub::initialize(&hub, parameters, &allocator, nullptr, nullptr), 0u);
        // The service outlives restarts, so its Util component is added just the first time.
        if (service.getComponent(Util::kComponentId) == nullptr)
            UtilComponent::addToComponentManager(service);
        connection = newInDefaultGroup<ScriptedConnection>(hub, service);
        requestBase = service.requests().size();
        ASSERT_NE(connection, nullptr);
        connection->addListener(&states);
        connection->addReportListener(&reports);
    }
    // Clears the state log through stop() but leaves the SDK status, the report log, the connect
    // calls and the service's record as they are; a test that restarts has to reset those it
    // reads.
    void restart(const FenraHub::InitParameters& parameters)
    {
        stop();
        start(parameters);
    }
    // Takes the connection down before its hub, with the listeners removed while it still exists.
    // The null check covers a start() that ended before the connection was made.
    void stop()
    {
        if (connection != nullptr)
        {
            connection->removeListener(&states);
            connection->removeReportListener(&reports);
        }
        deleteInDefaultGroup(connection);
        connection = nullptr;
        FenraHub::destroy(hub);
        hub = nullptr;
        states.changes.clear();
    }
    void TearDown() override
    {
        stop();
        // The service must be gone before the count is read. The optional makes that possible: a
        // plain member would live until the fixture is destroyed, which is after this check.
        storage.reset();
        EXPECT_EQ(allocator.liveCount(), 0u);
    }

    // The service's tick moves on, then one pass of the hub.
    void pass(uint32_t milliseconds = 0)
    {
        // The tick has to move first so that the hub sees the new time in the same pass. One call
        // idles the hub once, so work put off to the next idle needs a second call.
        service.idle(milliseconds);
        hub->idle();
    }
    ConnectionApi::ConnectCallback callback()
    {
        return ConnectionApi::ConnectCallback::bind<&Connecting::done>(&connecting);
    }
    void answerLookup(bool secure, uint32_t ip = 0x0A000001u, const char* hostName = "",
                      const char* message = nullptr)
    {
        Redirector::ServerInstanceInfo info(kDefaultMemoryGroup);
        info.getAddress().switchActiveMember(0);
        info.getAddress().getIpAddress()->setIp(ip);
        info.getAddress().getIpAddress()->setHostname(hostName);
        info.getAddress().getIpAddress()->setPort(uint16_t(10041));
        info.setSecure(secure);
        if (message != nullptr)
            info.getMessages().pullBack()->set(message);
        connection->onServerInstance(0, "dovgame-pc", &info, nullptr);
    }
    // Up to the server connection's "connected": state 8 with "preAuth" sent.
    void reachPreAuth()
    {
        ASSERT_EQ(connection->connect(callback(), false), 6);
        sdk.setStatus("+onl");
        // One pass is enough to go from 6 through 7 to 8 and to start the lookup that goes with 8.
        pass();
        ASSERT_EQ(connection->getState(), 8);
        answerLookup(true);
        // Sends "preAuth" within the call, so the request can be checked without another pass.
        connection->onTransportConnected(0);
        ASSERT_FALSE(service.requests().empty());
        ASSERT_EQ(service.lastRequest().commandId, Util::kPreAuth);
    }
    // Needs "preAuth" to be the last request, as the reply goes to that job. A null period leaves
    // the key out, which keeps the default of 15000 ms. Handling the reply sends the first ping at
    // once.
    void answerPreAuth(const char* pingPeriod)
    {
        Util::PreAuthResponse response(kDefaultMemoryGroup);
        response.setServerVersion("local 7");
        if (pingPeriod != nullptr)
            response.getConfig().getConfig().insert("pingPeriod")->set(pingPeriod);
        response.getConfig().getConfig().insert("answer")->set("42");
        ASSERT_TRUE(service.reply(service.lastRequest().jobId, &response));
    }
    // Searches from the newest request back; i-- > 0 tests before it decrements, so the unsigned
    // index stops after 0. Null means no ping yet. The pointer leads into the service's record, so
    // take what is needed before another request is added.
    const FakeService::Request* lastPing() const
    {
        for (size_t i = service.requests().size(); i-- > 0;)
            if (service.requests()[i].commandId == Util::kPing)
                return &service.requests()[i];
        return nullptr;
    }
    // Counts from requestBase, which leaves out the requests of connections before a restart. The
    // component is checked too, since a command id says something only together with its
    // component.
    size_t count(uint16_t command) const
    {
        size_t n = 0;
        for (size_t i = requestBase; i < service.requests().size(); ++i)
            n += service.requests()[i].componentId == Util::kComponentId && service.requests()[i].commandId == command
                     ? 1
                     : 0;
        return n;
    }
    void answerPing(uint32_t serverTime)
    {
        Util::PingResponse response(kDefaultMemoryGroup);
        response.setServerTime(serverTime);
        ASSERT_TRUE(service.reply(lastPing()->jobId, &response));
    }
    // The reply to the first ping, not the one to "preAuth", brings state 9. It also sets the
    // server time to 1000000.
    void reachConnected()
    {
        reachPreAuth();
        answerPreAuth(nullptr);
        answerPing(1000000u);
        ASSERT_EQ(connection->getState(), 9);
    }
    // Both users' last change.
    void expectLast(int32_t state, uint32_t error)
    {
        // Also keeps size() - 2 from wrapping around below.
        ASSERT_GE(states.changes.size(), 2u);
        for (size_t i = states.changes.size() - 2; i < states.changes.size(); ++i)
        {
            EXPECT_EQ(states.changes[i].to, state);
            EXPECT_EQ(Hex(states.changes[i].error), Hex(error));
        }
        EXPECT_EQ(states.changes[states.changes.size() - 2].user, 0u);
        EXPECT_EQ(states.changes.back().user, 1u);
    }

    CountingAllocator allocator;
    EmptyMemoryGroups groups;
    ScopedNetConn netConn;
    std::optional<FakeService> storage{std::in_place};
    // Valid until TearDown() resets the optional.
    FakeService& service = *storage;
    ScriptedNetworkSdk sdk;
    FenraHub* hub = nullptr;
    ScriptedConnection* connection = nullptr;
    StateLog states;
    ReportLog reports;
    // Where this connection's requests begin in the service's record.
    size_t requestBase = 0;
    Connecting connecting;
};

TEST_F(ConnectionApiTest, ConstructionLeavesEveryUserInitialized)
{
    EXPECT_EQ(connection->getState(), 3);
    EXPECT_EQ(connection->getPingPeriod(), 15000u);
    EXPECT_FALSE(connection->isNetworkMeasured());
    // Two users make 0 and 1 the valid indexes; 2 is the first one out of range.
    EXPECT_EQ(connection->getComponentManager(2), nullptr);
    EXPECT_NE(connection->getComponentManager(1), nullptr);
    // Made by the hub the game's way, too.
    ASSERT_NE(hub->getConnectionApi(), nullptr);
    EXPECT_EQ(hub->getConnectionApi()->getState(), 3);
}

// Among the environments tried, 0 alone changes the first word, ending it in 0 instead of 4. A
// null extra text gives the same as an empty one, and the blank before it stays.
TEST_F(ConnectionApiTest, ConnectTextsForEnvironmentsAndSilence)
{
    char text[ConnectionApi::kParameterTextSize];
    ConnectionApi::formatConnectParameters(text, 3, false, "");
    EXPECT_STREQ(text, "0x4F740004 silent=false peerport=3659 ");
    ConnectionApi::formatConnectParameters(text, 0, true, "-noupnp");
    EXPECT_STREQ(text, "0x4F740000 silent=true peerport=3659 -noupnp");
    ConnectionApi::formatConnectParameters(text, 1, false, nullptr);
    EXPECT_STREQ(text, "0x4F740004 silent=false peerport=3659 ");

    FenraHub::InitParameters parameters = TestHubParameters();
    parameters.environment = 2;
    std::strcpy(parameters.connectionText, "extra=1");
    restart(parameters);
    EXPECT_EQ(connection->connect(callback(), true), 6);
    ASSERT_EQ(sdk.connectTexts.size(), 1u);
    EXPECT_EQ(sdk.connectTexts[0], "0x4F740004 silent=true peerport=3659 extra=1");
    EXPECT_EQ(sdk.disconnects, 0);
    // A second start tells the SDK to go offline first.
    EXPECT_EQ(connection->connect(callback(), false), 6);
    EXPECT_EQ(sdk.disconnects, 1);
    ASSERT_EQ(sdk.connectTexts.size(), 2u);
    EXPECT_EQ(sdk.connectTexts[1], "0x4F740004 silent=false peerport=3659 extra=1");
}

// An SDK that is online already is not asked to connect again, yet connect() still answers 6. The
// lookup and the later states wait for the hub's idle, so they do not happen inside the caller's
// connect().
TEST_F(ConnectionApiTest, AlreadyOnlineWaitsForTheNextIdleThenLooksTheServerUp)
{
    sdk.setStatus("+onl");
    EXPECT_EQ(connection->connect(callback(), false), 6);
    EXPECT_TRUE(sdk.connectTexts.empty());
    EXPECT_TRUE(connection->lookups.empty());
    pass();
    EXPECT_EQ(connection->getState(), 8);
    ASSERT_EQ(connection->lookups.size(), 1u);
    EXPECT_EQ(connection->lookups[0], "dovgame-pc");
    // 3 -> 6 -> 7 -> 8, each told to both users.
    const int32_t path[] = {6, 7, 8};
    ASSERT_EQ(states.changes.size(), 6u);
    for (size_t i = 0; i < 6; ++i)
    {
        // Each state fills two entries: i = 3 is path[1] = 7, told to user 1.
        EXPECT_EQ(states.changes[i].to, path[i / 2]);
        EXPECT_EQ(states.changes[i].user, uint32_t(i % 2));
        EXPECT_EQ(states.changes[i].error, 0u);
    }
}

TEST_F(ConnectionApiTest, ConnectWhileConnectedReturnsTheStateAndChangesNothing)
{
    reachConnected();
    const size_t changes = states.changes.size();
    const size_t requests = service.requests().size();
    EXPECT_EQ(connection->connect(callback(), true), 9);
    EXPECT_EQ(states.changes.size(), changes);
    EXPECT_EQ(service.requests().size(), requests);
    // The one text is from reachConnected(); the second connect() asked the SDK for nothing.
    EXPECT_EQ(sdk.connectTexts.size(), 1u);
}

// Each row brings a new connection to a stage, makes it fail there and expects state 3 with the
// same error for both users, then lets a minute pass to see that nothing runs on.
TEST_F(ConnectionApiTest, FailuresEndInInitializedWithTheirError)
{
    enum Stage
    {
        kStarting,
        kSilentStarting,
        kLookingUp,
        kConnectingTransport,
        kPreAuthSent,
        kConnected,
    };
    struct Row
    {
        const char* situation;
        Stage stage;
        // A lambda without captures converts to this pointer, so the fixture comes in as an
        // argument. The lambdas reach its members through a ConnectionApiTest reference, which
        // works because the fixture declares them public; protected ones could not be reached that
        // way from the derived test class.
        void (*fail)(ConnectionApiTest&);
        uint32_t error;
    };
    const Row rows[] = {
        {"silent connect not online within 2000 ms", kSilentStarting,
         [](ConnectionApiTest& t) {
             // 1000 + 999 = 1999 ms leaves the attempt running, and one more millisecond reaches
             // 2000, so the limit itself already counts as too late.
             t.pass(1000);
             t.pass(999);
             EXPECT_EQ(t.connection->getState(), 6) << "1999 ms";
             t.pass(1);
         },
         0x800D0000u},
        {"SDK failure before the network is up", kStarting,
         [](ConnectionApiTest& t) {
             // One pass is enough here: before the network is up the failure takes effect at once.
             // From state 8 on, an SDK failure is put off to the next idle.
             t.sdk.setStatus("-err");
             t.pass();
         },
         0x800D0000u},
        {"duplicate login reported while looking up", kLookingUp,
         [](ConnectionApiTest& t) {
             t.sdk.setStatus("-dup");
             t.pass();
             EXPECT_EQ(t.connection->getState(), 8) << "deferred";
             t.pass();
         },
         0x40070000u},
        {"duplicate login reported while connected", kConnected,
         [](ConnectionApiTest& t) {
             t.sdk.setStatus("-dup");
             t.pass();
             t.pass();
         },
         0x40070000u},
        {"other failure while connected", kConnected,
         [](ConnectionApiTest& t) {
             // The status that ends an established connection with 0x40060000 gives 0x800D0000 in
             // the row below, during the lookup. "-dup" gives 0x40070000 at both points.
             t.sdk.setStatus("-dsc");
             t.pass();
             EXPECT_EQ(t.connection->getState(), 9) << "deferred";
             t.pass();
         },
         0x40060000u},
        {"other failure while looking up", kLookingUp,
         [](ConnectionApiTest& t) {
             t.sdk.setStatus("-dsc");
             t.pass();
             t.pass();
         },
         0x800D0000u},
        {"redirector lookup fails", kLookingUp,
         [](ConnectionApiTest& t) { t.connection->onServerInstance(0x80050000u, "dovgame-pc", nullptr, nullptr); },
         0x80050000u},
        {"server connection refused", kConnectingTransport,
         [](ConnectionApiTest& t) { t.connection->onTransportConnected(0x800D0000u); }, 0x800D0000u},
        {"server connection dropped", kPreAuthSent,
         [](ConnectionApiTest& t) { t.connection->onTransportDisconnected(0x80040000u); }, 0x80040000u},
        {"preAuth fails", kPreAuthSent,
         [](ConnectionApiTest& t) {
             ASSERT_TRUE(t.service.replyError(t.service.lastRequest().jobId, 0x40010000u, nullptr));
             EXPECT_EQ(t.connection->getState(), 8) << "deferred";
             t.pass();
         },
         0x40010000u},
        {"first ping fails", kPreAuthSent,
         [](ConnectionApiTest& t) {
             t.answerPreAuth(nullptr);
             // The ping's own error, 0x80030000, does not come through; a failed ping is reported
             // as 0x800E0000, the first one and a keep-alive alike.
             ASSERT_TRUE(t.service.replyError(t.lastPing()->jobId, 0x80030000u, nullptr));
             t.pass();
         },
         0x800E0000u},
        {"keep-alive ping fails", kConnected,
         [](ConnectionApiTest& t) {
             // One millisecond past the default period of 15000, then a second pass for the ping
             // to go out. The count of 2 is the first ping and this one.
             t.pass(15001);
             t.pass();
             ASSERT_EQ(t.count(Util::kPing), 2u);
             ASSERT_TRUE(t.service.replyError(t.lastPing()->jobId, 0x80030000u, nullptr));
             t.pass();
         },
         0x800E0000u},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.situation);
        restart(TestHubParameters());
        // The SDK script outlives restart(), so the status the row before left, such as "-dup", is
        // replaced before connecting.
        sdk.setStatus("~con");
        switch (row.stage)
        {
        case kStarting:
            ASSERT_EQ(connection->connect(callback(), false), 6);
            break;
        case kSilentStarting:
            ASSERT_EQ(connection->connect(callback(), true), 6);
            break;
        case kLookingUp:
            ASSERT_EQ(connection->connect(callback(), false), 6);
            sdk.setStatus("+onl");
            pass();
            ASSERT_EQ(connection->getState(), 8);
            break;
        case kConnectingTransport:
            ASSERT_EQ(connection->connect(callback(), false), 6);
            sdk.setStatus("+onl");
            pass();
            answerLookup(true);
            ASSERT_EQ(connection->opened.size(), 1u);
            break;
        case kPreAuthSent:
            reachPreAuth();
            break;
        case kConnected:
            reachConnected();
            break;
        }
        row.fail(*this);
        EXPECT_EQ(connection->getState(), 3);
        expectLast(3, row.error);
        // Nothing of the failed connection is left to run.
        pass(60000);
        EXPECT_EQ(connection->getState(), 3);
        expectLast(3, row.error);
        if (row.stage != kConnected)
        {
            // Three rows start from kPreAuthSent, but just the one ending in 0x800E0000 has
            // "preAuth" answered and so its first ping sent; the others checked here expect none.
            // Connected rows are left out because they have sent pings already.
            EXPECT_EQ(count(Util::kPing), row.stage == kPreAuthSent && row.error == 0x800E0000u ? 1u : 0u);
        }
    }
}

TEST_F(ConnectionApiTest, TheLookupAnswerChoosesTheAddressAndItsMessagesReachTheCaller)
{
    reachPreAuth();
    ASSERT_EQ(connection->opened.size(), 1u);
    EXPECT_EQ(connection->opened[0].host, "10.0.0.1");
    EXPECT_EQ(connection->opened[0].port, 10041);
    EXPECT_TRUE(connection->opened[0].secure);
    EXPECT_TRUE(connecting.calls.empty()) << "no messages, no call";

    restart(TestHubParameters());
    connection->connect(callback(), false);
    sdk.setStatus("+onl");
    pass();
    answerLookup(true, 0xC0A80117u, "main.example.test", "Maintenance at noon");
    ASSERT_EQ(connection->opened.size(), 1u);
    // The host name wins over the address given with it, 0xC0A80117 or 192.168.1.23.
    EXPECT_EQ(connection->opened[0].host, "main.example.test");
    ASSERT_EQ(connecting.calls.size(), 1u);
    EXPECT_EQ(connecting.calls[0].error, 0u);
    EXPECT_EQ(connecting.calls[0].messages, std::vector<std::string>({"Maintenance at noon"}));

    // A failed lookup's messages go with its error.
    restart(TestHubParameters());
    // The callback log is not cleared by restart(), so the call from the answer above is removed.
    connecting.calls.clear();
    connection->connect(callback(), false);
    // No status is set here: the SDK is still at "+onl" from before the restart, so this pass
    // starts the lookup.
    pass();
    Redirector::ServerInstanceError refusal(kDefaultMemoryGroup);
    refusal.getMessages().pullBack()->set("Closed");
    refusal.getMessages().pullBack()->set("Try later");
    connection->onServerInstance(0x00020001u, "dovgame-pc", nullptr, &refusal);
    ASSERT_EQ(connecting.calls.size(), 1u);
    EXPECT_EQ(connecting.calls[0].error, 0x00020001u);
    EXPECT_EQ(connecting.calls[0].messages, std::vector<std::string>({"Closed", "Try later"}));
    EXPECT_EQ(connection->getState(), 3);
    expectLast(3, 0x00020001u);
}

TEST_F(ConnectionApiTest, ALookupAnswerAfterAFailureOpensNothing)
{
    connection->connect(callback(), false);
    sdk.setStatus("+onl");
    pass();
    sdk.setStatus("-dup");
    pass();
    // The pass before notices the status, this one carries out the deferred disconnect.
    pass();
    ASSERT_EQ(connection->getState(), 3);
    expectLast(3, 0x40070000u);
    // The redirector answers late: the failed connection stays down.
    answerLookup(true);
    EXPECT_TRUE(connection->opened.empty());
    EXPECT_EQ(connection->getState(), 3);
    expectLast(3, 0x40070000u);
}

TEST_F(ConnectionApiTest, APlainServerIsRefusedUnlessADeveloperAllowsIt)
{
    struct Row
    {
        uint32_t environment;
        uint8_t allow;
        bool opens;
    };
    // A plain server needs both environment 0 and the allow flag: {0, 0} lacks the flag, while {1,
    // 1} and {3, 1} have it in another environment.
    const Row rows[] = {{3, 0, false}, {3, 1, false}, {0, 0, false}, {0, 1, true}, {1, 1, false}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << "environment " << row.environment << " allowed " << int(row.allow));
        FenraHub::InitParameters parameters = TestHubParameters();
        parameters.environment = row.environment;
        parameters.allowPlainServer = row.allow;
        restart(parameters);
        sdk.setStatus("+onl");
        connection->connect(callback(), false);
        pass();
        answerLookup(false);
        if (row.opens)
        {
            ASSERT_EQ(connection->opened.size(), 1u);
            EXPECT_FALSE(connection->opened[0].secure);
            EXPECT_EQ(connection->getState(), 8);
        }
        else
        {
            EXPECT_TRUE(connection->opened.empty());
            // The refusal acts within the answer; no pass is needed to reach state 3.
            EXPECT_EQ(connection->getState(), 3);
            expectLast(3, 0x40010000u);
        }
    }
}

TEST_F(ConnectionApiTest, PreAuthCarriesTheClientItsDataAndTheConfigurationSection)
{
    FenraHub::InitParameters parameters = TestHubParameters();
    parameters.environment = 1;
    parameters.locale = 0x66724652u; // frFR
    parameters.clientType = 2;
    parameters.clientDataFlag = 1;
    restart(parameters);
    // Has to be set by the time "preAuth" is built, which happens inside reachPreAuth().
    sdk.macAddress = "$a0b1c2d3e4f5";
    reachPreAuth();
    EXPECT_TRUE(service.lastRequest().hasMessage);
    EXPECT_EQ(service.lastRequest().timeoutMs, 10000u);
    EXPECT_EQ(service.lastRequest().requestedJobId, 0u);
    Util::PreAuthRequest sent(kDefaultMemoryGroup);
    ASSERT_TRUE(service.decodeRequest(service.requests().size() - 1, sent));
    const ClientInfo& info = sent.getClientInfo();
    EXPECT_STREQ(info.getEnvironment().c_str(), "stest");
    EXPECT_STREQ(info.getPlatform().c_str(), "Windows");
    EXPECT_STREQ(info.getClientName().c_str(), "dovgame");
    EXPECT_STREQ(info.getClientVersion().c_str(), "1.0");
    EXPECT_STREQ(info.getClientSkuId().c_str(), "dov-pc");
    EXPECT_EQ(info.getLocale(), 0x66724652u);
    EXPECT_STREQ(info.getFrameworkVersion().c_str(), "3.5.1.0");
    EXPECT_STREQ(info.getBuildDate().c_str(), "Sep 20 2010 22:04:33");
    EXPECT_STREQ(info.getNetworkSdkVersion().c_str(), "8.5.2.0");
    EXPECT_STREQ(info.getMacAddress().c_str(), "a0:b1:c2:d3:e4:f5");
    EXPECT_EQ(sent.getClientData().getLocale(), 0x66724652u);
    EXPECT_EQ(sent.getClientData().getClientType(), CLIENT_TYPE_DEDICATED_SERVER);
    EXPECT_TRUE(sent.getClientData().getFlag());
    EXPECT_STREQ(sent.getFetchClientConfig().getConfigSection().c_str(), "FenraSDK");
}

TEST_F(ConnectionApiTest, EnvironmentTextsAndHardwareAddresses)
{
    const char* environments[] = {"sdev", "stest", "scert", "prod"};
    for (uint32_t environment = 0; environment < 4; ++environment)
    {
        SCOPED_TRACE(environment);
        FenraHub::InitParameters parameters = TestHubParameters();
        parameters.environment = environment;
        parameters.allowPlainServer = 1;
        restart(parameters);
        sdk.macAddress = "";
        reachPreAuth();
        Util::PreAuthRequest sent(kDefaultMemoryGroup);
        // Text put in beforehand would survive decoding if the request left the field out, so its
        // disappearance shows that the field was sent.
        sent.getClientInfo().setMacAddress("not sent");
        ASSERT_TRUE(service.decodeRequest(service.requests().size() - 1, sent));
        EXPECT_STREQ(sent.getClientInfo().getEnvironment().c_str(), environments[environment]);
        EXPECT_STREQ(sent.getClientInfo().getMacAddress().c_str(), "") << "an empty address is still sent";
    }
    // Accepted is a "$" followed by exactly twelve hex digits in lower case. Without the "$", with
    // eleven or thirteen digits, or with upper-case letters the text is refused as a whole.
    const struct
    {
        const char* source;
        const char* sent;
    } macs[] = {{"$00aa11bb22cc", "00:aa:11:bb:22:cc"}, {"", ""}, {"00aa11bb22cc", ""}, {"$00aa11bb22c", ""},
                {"$00aa11bb22ccd", ""},               {"$00AA11BB22CC", ""}};
    for (const auto& mac : macs)
    {
        // Starts as "x" so that an output left untouched would not pass for a cleared one.
        char text[32] = "x";
        ConnectionApi::formatMacAddress(mac.source, text, sizeof(text));
        EXPECT_STREQ(text, mac.sent) << mac.source;
    }
}

TEST_F(ConnectionApiTest, PingPeriodComesFromTheConfiguration)
{
    // Below the minimum of 1000 ms the value is not raised but dropped for the default: "999ms"
    // gives 15000, while "1s" is just accepted. "1m:5s" adds up to 60000 + 5000 = 65000.
    const struct
    {
        const char* value;
        uint32_t period;
    } rows[] = {{nullptr, 15000}, {"30s", 30000}, {"500ms", 15000}, {"1s", 1000},
                {"999ms", 15000}, {"1m:5s", 65000}, {"soon", 15000}, {"", 15000}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.value != nullptr ? row.value : "(missing)");
        restart(TestHubParameters());
        reachPreAuth();
        answerPreAuth(row.value);
        EXPECT_EQ(connection->getPingPeriod(), row.period);
        EXPECT_STREQ(connection->getServerVersion(), "local 7");
        const char* answer = nullptr;
        ASSERT_TRUE(connection->getConfigString("answer", &answer));
        EXPECT_STREQ(answer, "42");
        // The first ping goes out at once; the report is complete with it.
        EXPECT_EQ(count(Util::kPing), 1u);
        EXPECT_EQ(reports.errors, std::vector<uint32_t>({0u}));
        // restart() keeps this log, so each row removes its own entry.
        reports.errors.clear();
        EXPECT_TRUE(connection->isNetworkMeasured());
    }
}

TEST_F(ConnectionApiTest, ConfigurationNumbersAreWholeDecimalsInRange)
{
    reachPreAuth();
    Util::PreAuthResponse response(kDefaultMemoryGroup);
    const struct
    {
        const char* key;
        const char* value;
        bool present;
        int32_t number;
    } rows[] = {{"plain", "42", true, 42},          {"negative", "-7", true, -7},
                {"largest", "2147483647", true, INT32_MAX}, {"smallest", "-2147483648", true, INT32_MIN},
                {"tail", "12x", false, 0},          {"empty", "", false, 0},
                {"over", "2147483648", false, 0},   {"far", "99999999999999999999", false, 0},
                {"hex", "0x10", false, 0},          {"interval", "1m:30s", false, 0}};
    for (const auto& row : rows)
        response.getConfig().getConfig().insert(row.key)->set(row.value);
    ASSERT_TRUE(service.reply(service.lastRequest().jobId, &response));
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.key);
        // A value that no row uses shows that a refused text leaves the output as it was.
        int32_t value = 12345;
        EXPECT_EQ(connection->getConfigInt(row.key, &value), row.present) << row.key;
        EXPECT_EQ(value, row.present ? row.number : 12345) << row.key;
    }
    int32_t value = 0;
    EXPECT_FALSE(connection->getConfigInt("missing", &value));
    // Intervals: a number needs its unit.
    int64_t microseconds = 77;
    EXPECT_FALSE(connection->getConfigTimeValue("missing", &microseconds));
    EXPECT_FALSE(connection->getConfigTimeValue("plain", &microseconds));
    EXPECT_FALSE(connection->getConfigTimeValue("empty", &microseconds));
    EXPECT_EQ(microseconds, 77);
    const char* period = nullptr;
    ASSERT_TRUE(connection->getConfigString("tail", &period));
    EXPECT_STREQ(period, "12x");
    ASSERT_TRUE(connection->getConfigTimeValue("interval", &microseconds));
    // 60 s + 30 s = 90 s, in microseconds; as a whole number the same text was refused above.
    EXPECT_EQ(microseconds, 90000000);
}

TEST_F(ConnectionApiTest, KeepAlivePingsOnlyAfterAFullPeriodWithoutTraffic)
{
    reachPreAuth();
    answerPreAuth("20s");
    const uint32_t firstSent = lastPing()->sentAt;
    answerPing(5000u);
    ASSERT_EQ(connection->getState(), 9);
    expectLast(9, 0);
    // Traffic every 8 s for a minute: no ping.
    for (int i = 0; i < 8; ++i)
    {
        pass(8000);
        Util::PostAuthResponse response(kDefaultMemoryGroup);
        // Serves purely as traffic: the request is recorded with its send time, which is what the
        // keep-alive check looks at.
        static_cast<UtilComponent*>(service.getComponent(Util::kComponentId))
            ->postAuth(nullptr, Util::PostAuthJob::Callback(), 0, 10000);
    }
    EXPECT_EQ(count(Util::kPing), 1u);
    // Then silence: the next ping once 20 s have passed since the last request.
    const uint32_t lastTraffic = service.lastRequest().sentAt;
    // The bound of 60000 ms ends the loop when no ping comes, so the check below fails instead of
    // the test hanging.
    while (count(Util::kPing) == 1u && service.now() - lastTraffic < 60000u)
        pass(500);
    ASSERT_EQ(count(Util::kPing), 2u);
    const uint32_t idle = lastPing()->sentAt - lastTraffic;
    // The ping leaves once more than the period has gone by, and time moves in steps of 500 ms, so
    // the gap lies above 20000 and at most at 20500.
    EXPECT_GT(idle, 20000u);
    EXPECT_LE(idle, 20500u);
    EXPECT_GT(lastPing()->sentAt, firstSent);
    answerPing(5100u);
    // Then every period.
    const uint32_t second = lastPing()->sentAt;
    while (count(Util::kPing) == 2u && service.now() - second < 60000u)
        pass(500);
    ASSERT_EQ(count(Util::kPing), 3u);
    EXPECT_GT(lastPing()->sentAt - second, 20000u);
    EXPECT_LE(lastPing()->sentAt - second, 20500u);
    EXPECT_EQ(connection->getState(), 9);
}

TEST_F(ConnectionApiTest, ServerTimeCountsWholeSecondsSinceTheLastPing)
{
    reachPreAuth();
    answerPreAuth(nullptr);
    answerPing(1000000u);
    EXPECT_EQ(connection->getServerTime(), 1000000u);
    // 999 ms are no whole second yet; with the 2000 below it is 2999 ms, which count as 2.
    pass(999);
    EXPECT_EQ(connection->getServerTime(), 1000000u);
    pass(2000);
    EXPECT_EQ(connection->getServerTime(), 1000002u);
    // A later reply restarts the count.
    pass(15000);
    pass();
    ASSERT_EQ(count(Util::kPing), 2u);
    answerPing(2000000u);
    // 1500 ms after the new reply count as 1 second on top of 2000000; the 17999 ms since the
    // earlier reply are no longer part of it.
    pass(1500);
    EXPECT_EQ(connection->getServerTime(), 2000001u);
}

// The gateway's name is asked for ahead of a ping until metrics have gone out. With a name in hand
// the request is sent and the module closed; without one the module stays open and the next ping
// tries again.
TEST_F(ConnectionApiTest, MetricsGoOnceTheGatewayHasANameAndAgainAfterAReset)
{
    reachPreAuth();
    answerPreAuth("5s");
    // No gateway name yet: nothing sent, the module stays open for the next try.
    EXPECT_EQ(count(Util::kSetClientMetrics), 0u);
    EXPECT_EQ(sdk.upnpCreates, 1);
    EXPECT_EQ(sdk.upnpDestroys, 0);
    ASSERT_EQ(sdk.deviceNameSizes.size(), 1u);
    EXPECT_EQ(sdk.deviceNameSizes[0], 127);
    answerPing(1u);
    sdk.deviceName = "Road Gateway 9000";
    pass(5001);
    pass();
    ASSERT_EQ(count(Util::kPing), 2u);
    ASSERT_EQ(count(Util::kSetClientMetrics), 1u);
    EXPECT_EQ(sdk.upnpCreates, 1) << "the open module was reused";
    EXPECT_EQ(sdk.upnpDestroys, 1);
    EXPECT_TRUE(sdk.upnpCreatedInPushedGroup);
    EXPECT_EQ(sdk.groupDepth, 0);
    // Sent before the ping, with no answer wanted.
    const std::vector<FakeService::Request>& sent = service.requests();
    // The ping is the newest request and the metrics went out just before it, hence size() - 2.
    const size_t metricsAt = sent.size() - 2;
    EXPECT_EQ(sent[metricsAt].commandId, Util::kSetClientMetrics);
    EXPECT_EQ(sent[metricsAt].timeoutMs, 10000u);
    // The scheduler picks the ids of all three requests.
    EXPECT_EQ(sent[metricsAt].requestedJobId, 0u);
    EXPECT_EQ(sent[metricsAt + 1].requestedJobId, 0u);
    EXPECT_EQ(sent[metricsAt + 1].timeoutMs, 10000u);
    ClientMetrics metrics(kDefaultMemoryGroup);
    ASSERT_TRUE(service.decodeRequest(metricsAt, metrics));
    EXPECT_EQ(metrics.getUpnpStatus(), UPNP_ENABLED);
    EXPECT_STREQ(metrics.getDeviceName().c_str(), "Road Gateway 9000");
    answerPing(2u);
    pass(5001);
    pass();
    EXPECT_EQ(count(Util::kPing), 3u);
    // A third ping without a second metrics request: once sent, they stay off until the reset
    // below. The try after it makes a new module, since the first was destroyed.
    EXPECT_EQ(count(Util::kSetClientMetrics), 1u);
    answerPing(3u);
    connection->resetClientMetrics();
    pass(5001);
    pass();
    EXPECT_EQ(count(Util::kPing), 4u);
    EXPECT_EQ(count(Util::kSetClientMetrics), 2u);
    EXPECT_EQ(sdk.upnpCreates, 2);
    EXPECT_EQ(sdk.upnpDestroys, 2);
}

TEST_F(ConnectionApiTest, DisconnectWorksFromConnectedOnly)
{
    connection->disconnect(0x40060000u);
    EXPECT_EQ(connection->getState(), 3);
    EXPECT_TRUE(states.changes.empty());
    connection->connect(callback(), false);
    // The start in progress is left alone, even after an idle: no disconnect was put off for
    // later.
    connection->disconnect(0x40060000u);
    pass();
    EXPECT_EQ(connection->getState(), 6);

    restart(TestHubParameters());
    reachConnected();
    const size_t before = states.changes.size();
    connection->disconnect(0x12340000u);
    EXPECT_EQ(connection->getState(), 8);
    // One transition, 9 to 8, told to two users.
    ASSERT_EQ(states.changes.size(), before + 2);
    pass();
    EXPECT_EQ(connection->getState(), 3);
    expectLast(3, 0x12340000u);
    // No keep-alive is left behind.
    const size_t pings = count(Util::kPing);
    // Each step is four default ping periods long, so a keep-alive check still scheduled would
    // come due here.
    pass(60000);
    pass(60000);
    EXPECT_EQ(count(Util::kPing), pings);
}

TEST_F(ConnectionApiTest, ReporterValuesAreKeptForTheGame)
{
    Util::NetworkQosData data(kDefaultMemoryGroup);
    EXPECT_EQ(connection->getNetworkQosData().getNatType(), NAT_TYPE_UNKNOWN);
    data.setNatType(NAT_TYPE_MODERATE);
    data.setQosFigure1(7u);
    data.setQosFigure2(9u);
    connection->setNetworkQosData(data);
    EXPECT_EQ(connection->getNetworkQosData().getNatType(), NAT_TYPE_MODERATE);
    EXPECT_EQ(connection->getNetworkQosData().getQosFigure1(), 7u);
    EXPECT_EQ(connection->getNetworkQosData().getQosFigure2(), 9u);
    // Inserted as b then a; the entries come back ordered by key, so index 0 is a.
    PingSiteLatencyMap latencies(kDefaultMemoryGroup);
    *latencies.insert("b") = 20;
    *latencies.insert("a") = 10;
    connection->setPingSiteLatencies(latencies);
    ASSERT_EQ(connection->getPingSiteLatencies().mapSize(), 2u);
    EXPECT_STREQ(connection->getPingSiteLatencies().entryAt(0)->key.c_str(), "a");
    EXPECT_EQ(connection->getPingSiteLatencies().entryAt(0)->value, 10);
    EXPECT_EQ(connection->getPingSiteLatencies().entryAt(1)->value, 20);

    FenraHub::InitParameters parameters = TestHubParameters();
    // With measuring off the network counts as measured before any connect, whereas the default
    // parameters start out as not measured.
    parameters.measureNetwork = 0;
    restart(parameters);
    EXPECT_TRUE(connection->isNetworkMeasured()) << "switched off";
}
} // namespace Fenra::Testing
