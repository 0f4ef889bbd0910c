/*
 * Sends real requests through a hub and checks which callback hears what, how often and under
 * which job id. A test starts the hub, connects a connection manager, hands a typed job to
 * sendRequest and runs idle passes until the recorder holds the expected number of answers. The
 * RpcServerTest cases run once plain and once over TLS against one server shared by the suite. The
 * RpcHubTest cases play the other end themselves with a PacketPeer, or use a port that nobody
 * answers on. The trace text gathers in one global string, and after each test the hub must have
 * given back all its memory.
 */
#include "netsdk/base/socket_layer_scope.h"
#include "netsdk/base/unanswered_port_test_support.h"
#include "netsdk/proto/proto_ssl.h"
#include "online/client/core/connection_api.h"
#include "online/client/core/connection_manager.h"
#include "online/client/core/fenra_error.h"
#include "online/client/core/hub_test_support.h"
#include "online/client/core/online_test_server.h"
#include "online/client/core/packet_peer.h"
#include "online/client/core/rpc_job.h"
#include "online/client/tdf/heat2_decoder.h"
#include "online/client/tdf/heat2_encoder.h"
#include "online/client/tdf/tdf_class.h"
#include "online/client/tdf/tdf_collections.h"

#include <gtest/gtest.h>

#include <string>

// Requests as jobs through the hub, over the game's stream client to the local online-services
// server (its plain port and its TLS port), and notifications from a peer the test drives.
namespace Fenra::Testing
{
// CFGS
#define FENRA_TEST_RPC_CONFIG_REQUEST_MEMBERS(M) M(0x8E6A6400u, TdfString, Section, "", 65)
class RpcConfigRequest : public Tdf
{
    // The member list also yields the accessors: the member Section gives the setSection used
    // below.
    FENRA_TDF_CLASS(RpcConfigRequest, "Fenra::Testing::RpcConfigRequest",
                    FENRA_TEST_RPC_CONFIG_REQUEST_MEMBERS)
};
using RpcConfigMap = TdfPrimitiveMap<TdfString, TdfString>;
// CONF
#define FENRA_TEST_RPC_CONFIG_MEMBERS(M) M(0x8EFBA600u, RpcConfigMap, Config)
class RpcConfigAnswer : public Tdf
{
    FENRA_TDF_CLASS(RpcConfigAnswer, "Fenra::Testing::RpcConfigAnswer", FENRA_TEST_RPC_CONFIG_MEMBERS)
};
// STIM
#define FENRA_TEST_RPC_PING_MEMBERS(M) M(0xCF4A6D00u, uint32_t, ServerTime, 0u)
class RpcPingAnswer : public Tdf
{
    FENRA_TDF_CLASS(RpcPingAnswer, "Fenra::Testing::RpcPingAnswer", FENRA_TEST_RPC_PING_MEMBERS)
};
// An error class with no members: the framework's error replies carry none.
#define FENRA_TEST_RPC_ERROR_MEMBERS(M)
// It can still be created, so an error reply gives the callback an object and not null.
class RpcErrorAnswer : public Tdf
{
    FENRA_TDF_CLASS(RpcErrorAnswer, "Fenra::Testing::RpcErrorAnswer", FENRA_TEST_RPC_ERROR_MEMBERS)
};
// MAIL, PASS: the shape of a password login.
#define FENRA_TEST_RPC_LOGIN_MEMBERS(M)                                                                      \
    M(0xB61A6C00u, TdfString, Email, "", 257) M(0xC21CF300u, TdfString, Password, "", 65)
// The password's tag is in the list that isSecretMemberTag searches and the email's is not, so the
// trace hides one and prints the other.
class RpcLoginQuestion : public Tdf
{
    FENRA_TDF_CLASS(RpcLoginQuestion, "Fenra::Testing::RpcLoginQuestion", FENRA_TEST_RPC_LOGIN_MEMBERS)
};

namespace
{
constexpr uint16_t kUtil = 9;
constexpr uint16_t kFetchClientConfig = 1;
constexpr uint16_t kPing = 2;
constexpr uint16_t kPreAuth = 7;

// The pointers are kept as flags, since objects made by a job are deleted with it. A missing
// response leaves serverTime at 0.
struct Answer
{
    bool response;
    bool errorResponse;
    uint32_t error;
    uint32_t jobId;
    uint32_t serverTime;
};

// The callbacks hold this object's address, so it must outlive the jobs. The fixture's recorder
// does, because TearDown destroys the hub while the members still exist.
class Recorder
{
public:
    void ping(RpcPingAnswer* response, RpcErrorAnswer* errorResponse, uint32_t error, uint32_t jobId)
    {
        answers.push_back({response != nullptr, errorResponse != nullptr, error, jobId,
                           response != nullptr ? response->getServerTime() : 0});
    }
    void config(RpcConfigAnswer* response, RpcErrorAnswer* errorResponse, uint32_t error, uint32_t jobId)
    {
        answers.push_back({response != nullptr, errorResponse != nullptr, error, jobId, 0});
    }
    // NoTdf cannot be constructed, so both pointers must be null whatever the outcome; only the
    // error tells success from failure.
    void none(NoTdf* response, NoTdf* errorResponse, uint32_t error, uint32_t jobId)
    {
        answers.push_back({response != nullptr, errorResponse != nullptr, error, jobId, 0});
    }
    void connected(uint32_t error) { connectResults.push_back(error); }
    void disconnected(uint32_t error) { disconnectResults.push_back(error); }

    std::vector<Answer> answers;
    std::vector<uint32_t> connectResults;
    std::vector<uint32_t> disconnectResults;
};

using PingJob = TypedRpcJob<RpcPingAnswer, RpcErrorAnswer>;
using ConfigJob = TypedRpcJob<RpcConfigAnswer, RpcErrorAnswer>;
using BareJob = TypedRpcJob<NoTdf, NoTdf>;

// One string for the whole process, cleared in SetUp. With NDEBUG defined setRpcTraceHook drops
// its hook, and no traffic is written here.
std::string g_trace;
void KeepTrace(const char* text, void* context)
{
    (void)context;
    // One trace entry may come in two calls, its head line and then the message's text, so the
    // text is appended and not replaced.
    g_trace += text;
}

// A component of the test's own, counting the notifications it gets.
class CountingComponent final : public Component
{
public:
    explicit CountingComponent(ComponentManager* manager) : Component(manager, 0x77) {}
    const char* getComponentName() const override { return "CountingComponent"; }
    const char* getCommandName(uint16_t) const override { return ""; }
    // One id has a name of its own, which the notification test looks for in the trace.
    const char* getNotificationName(uint16_t id) const override { return id == 3 ? "notifyThree" : ""; }
    const char* getErrorName(int32_t) const override { return ""; }
    void onNotification(uint32_t id, const uint8_t* payload, uint32_t length) override
    {
        // The bytes are copied, so the record does not depend on the packet's buffer after the
        // call.
        heard.push_back({id, Bytes(payload, payload + length)});
    }
    std::vector<std::pair<uint32_t, Bytes>> heard;
};

Component* MakeCountingComponent(ComponentManager& manager)
{
    return newInDefaultGroup<CountingComponent>(&manager);
}
} // namespace

class RpcHubTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(netConn.started());
        g_trace.clear();
    }
    void TearDown() override
    {
        // The hub goes first, as the count of live allocations below must be 0 only once it has
        // released everything.
        FenraHub::destroy(hub);
        hub = nullptr;
        // Keeps the authority trusted by a TLS case from carrying over into the next test.
        ProtoSslClrCACerts();
        EXPECT_EQ(allocator.liveCount(), 0u);
    }
    void start(uint32_t users = 1)
    {
        FenraHub::InitParameters parameters = TestHubParameters();
        // The hub has one component manager for each user, reached by the user's index.
        parameters.userCount = users;
        ASSERT_EQ(FenraHub::initialize(&hub, parameters, &allocator, &KeepTrace, nullptr), 0u);
        main = hub->getConnectionApi()->getConnectionManager();
    }
    void pump() { hub->idle(); }
    PacketPeer::Pump pumper()
    {
        return [this] { pump(); };
    }
    template <class Done> bool pumpUntil(Done done) { return PacketPeer::waitFor(pumper(), done, 20000); }
    // Waits until the attempt has been reported. The wait ends as soon as connectResults holds
    // anything, so a second use needs an empty list to wait at all.
    void connect(ConnectionManager& manager, uint16_t port, bool secure)
    {
        manager.connect("127.0.0.1", port, secure, Functor<uint32_t>::bind<&Recorder::connected>(&recorder),
                        Functor<uint32_t>::bind<&Recorder::disconnected>(&recorder));
        ASSERT_TRUE(pumpUntil([&] { return !recorder.connectResults.empty(); }));
        ASSERT_EQ(recorder.connectResults.back(), 0u);
        ASSERT_EQ(manager.getState(), ConnectionManager::kConnected);
    }
    // Sends a ping without a request body. A requested id of 0 leaves the choice to the scheduler,
    // and the id must come back both as the return value and through the pointer.
    uint32_t ping(uint32_t timeout = 10000, uint32_t requested = 0)
    {
        ComponentManager* components = hub->getComponentManager(0);
        // The null response makes the job create its own when the answer is decoded.
        PingJob* job = makeJob<PingJob>(kUtil, kPing, PingJob::Callback::bind<&Recorder::ping>(&recorder),
                                        nullptr, components);
        uint32_t written = 0;
        const uint32_t id = components->sendRequest(&written, kUtil, kPing, nullptr, job, requested, timeout);
        EXPECT_EQ(written, id);
        return id;
    }
    // Waits for at least count answers but succeeds on exactly count. If two arrive in one pass
    // while one was expected, the wait ends and the result is false.
    bool waitForAnswers(size_t count)
    {
        return pumpUntil([&] { return recorder.answers.size() >= count; }) &&
               recorder.answers.size() == count;
    }
    // A few more passes: nothing else may arrive.
    void settle()
    {
        for (int i = 0; i < 50; ++i)
            pump();
    }

    CountingAllocator allocator;
    EmptyMemoryGroups groups;
    ScopedNetConn netConn;
    FenraHub* hub = nullptr;
    ConnectionManager* main = nullptr;
    Recorder recorder;
};

// Against the local server: one started for the suite.
class RpcServerTest : public RpcHubTest, public ::testing::WithParamInterface<bool>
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
        RpcHubTest::SetUp();
        ASSERT_TRUE(s_server->running()) << s_server->log();
        if (secure())
        {
            // Must come before the connection is made, and again for each TLS case, because
            // TearDown clears the trusted certificates.
            ASSERT_TRUE(s_server->trustAuthority());
        }
    }
    bool secure() const { return GetParam(); }
    uint16_t port() const { return s_server->port(secure() ? "main" : "plain"); }
    void connectMain() { connect(*main, port(), secure()); }

    static OnlineTestServer* s_server;
};
OnlineTestServer* RpcServerTest::s_server = nullptr;

TEST_P(RpcServerTest, AReplyReachesTheCallbackOnceWithItsDecodedResponse)
{
    start();
    connectMain();
    const uint32_t id = ping();
    EXPECT_NE(id & kTimedJobBit, 0u) << "a request with a time-out has a timed id";
    ASSERT_TRUE(waitForAnswers(1));
    // The count is checked again after these passes, so a second call for the same reply would be
    // seen.
    settle();
    ASSERT_EQ(recorder.answers.size(), 1u);
    const Answer& answer = recorder.answers[0];
    EXPECT_TRUE(answer.response);
    EXPECT_FALSE(answer.errorResponse);
    EXPECT_EQ(answer.error, 0u);
    EXPECT_EQ(answer.jobId, id);
    // The member's default is 0, so a value this large must have been decoded from the reply.
    EXPECT_GT(answer.serverTime, 1600000000u) << "the server's clock, in seconds";
    // The answered job has left the scheduler, so its time-out can no longer fire.
    EXPECT_EQ(hub->getScheduler().getJob(id), nullptr);
    EXPECT_EQ(main->getMessageCounter(), 1u);
    // The response was made in the temporary group: slot 1 with flags 0.
    bool temporary = false;
    for (const CountingAllocator::Request& request : allocator.requests)
        temporary = temporary || (request.size == sizeof(RpcPingAnswer) && request.flags == 0);
    EXPECT_TRUE(temporary);
}

TEST_P(RpcServerTest, ErrorRepliesCarryTheConvertedCodeAndAnErrorObject)
{
    start();
    connectMain();
    ComponentManager* components = hub->getComponentManager(0);
    struct Case
    {
        uint16_t component;
        uint16_t command;
        uint32_t error;
    };
    // A component the server does not have, and a command unknown to one it does have: the two
    // codes must not be mixed up.
    const Case cases[] = {{77, 1, ERR_COMPONENT_NOT_FOUND}, {kUtil, 99, ERR_COMMAND_NOT_FOUND}};
    for (const Case& c : cases)
    {
        // The wait below counts from an empty list, so the first case's answer must not be taken
        // for the second's.
        recorder.answers.clear();
        PingJob* job = makeJob<PingJob>(
            c.component, c.command, PingJob::Callback::bind<&Recorder::ping>(&recorder), nullptr, components);
        components->sendRequest(nullptr, c.component, c.command, nullptr, job, 0, 10000);
        ASSERT_TRUE(waitForAnswers(1));
        EXPECT_FALSE(recorder.answers[0].response);
        // handleReply makes the error object for any error code. An empty payload decodes into a
        // class without members, so the object is kept.
        EXPECT_TRUE(recorder.answers[0].errorResponse);
        EXPECT_EQ(recorder.answers[0].error, c.error);
    }
    // Classes that cannot be made: null objects with the result.
    recorder.answers.clear();
    BareJob* bare = makeJob<BareJob>(
        uint16_t(77), uint16_t(1), BareJob::Callback::bind<&Recorder::none>(&recorder), nullptr, components);
    components->sendRequest(nullptr, 77, 1, nullptr, bare, 0, 10000);
    BareJob* fine = makeJob<BareJob>(kUtil, kPing, BareJob::Callback::bind<&Recorder::none>(&recorder),
                                     nullptr, components);
    components->sendRequest(nullptr, kUtil, kPing, nullptr, fine, 0, 10000);
    // The two jobs are sent back to back and answered in that order: first the unknown component,
    // then the good ping.
    ASSERT_TRUE(waitForAnswers(2));
    EXPECT_FALSE(recorder.answers[0].response || recorder.answers[0].errorResponse);
    EXPECT_EQ(recorder.answers[0].error, ERR_COMPONENT_NOT_FOUND);
    EXPECT_FALSE(recorder.answers[1].response || recorder.answers[1].errorResponse);
    // A missing response object is not a failure in itself: createResponse returns null for NoTdf
    // and the error stays 0.
    EXPECT_EQ(recorder.answers[1].error, 0u);
}

TEST_P(RpcServerTest, ACallersResponseKeepsItsTextsAfterThePacketIsGone)
{
    start();
    connectMain();
    ComponentManager* components = hub->getComponentManager(0);
    RpcConfigRequest request(kDefaultMemoryGroup);
    request.setSection("FenraSDK");
    // Owned by the test. The job keeps its address and decodes into it, so it must live until the
    // callback has run.
    RpcConfigAnswer answer(kDefaultMemoryGroup);
    ConfigJob* job =
        makeJob<ConfigJob>(kUtil, kFetchClientConfig, ConfigJob::Callback::bind<&Recorder::config>(&recorder),
                           &answer, components);
    components->sendRequest(nullptr, kUtil, kFetchClientConfig, &request, job, 0, 10000);
    ASSERT_TRUE(waitForAnswers(1));
    EXPECT_TRUE(recorder.answers[0].response);
    // The next packets land where that answer lay.
    ping();
    ping();
    // The configuration answer is still in the list, so the two pings bring it to three.
    ASSERT_TRUE(waitForAnswers(3));
    const TdfString key(kDefaultMemoryGroup, "pingPeriod");
    // The key and its value were decoded in place and first pointed into the packet. They can be
    // read here because handleReply relocated the texts before it returned.
    const TdfString* found = answer.getConfig().find(key);
    ASSERT_NE(found, nullptr);
    EXPECT_STREQ(found->c_str(), "15s");
}

TEST_P(RpcServerTest, AReplyAfterTheTimeOutIsDropped)
{
    start();
    connectMain();
    const uint32_t id = ping(0);
    EXPECT_EQ(id & kTimedJobBit, 0u) << "no time-out: a ready job";
    pump();
    // No reply set the error, so the callback hears the value that every RpcJob starts with.
    ASSERT_EQ(recorder.answers.size(), 1u) << "the time-out is reported on the next pass";
    EXPECT_EQ(recorder.answers[0].error, SDK_ERR_RPC_TIMEOUT);
    // The server's answer still comes and finds nobody; a later request is answered as usual.
    ping();
    ASSERT_TRUE(waitForAnswers(2));
    settle();
    // One time-out and one good answer. The late reply to the first ping matches no job, so it
    // adds nothing and does not end the second ping.
    EXPECT_EQ(recorder.answers.size(), 2u);
    EXPECT_EQ(recorder.answers[1].error, 0u);
}

TEST_P(RpcServerTest, MessageIdsWrapAtTwentyBitsAndBothSidesOfTheWrapAreAnswered)
{
    start();
    connectMain();
    // The largest 20-bit value, so that two requests cross the wrap: the counter goes from 0xFFFFF
    // over 0 to 1.
    main->setMessageCounter(0xFFFFF);
    const uint32_t first = ping();
    const uint32_t second = ping(10000, 0x1234 | kTimedJobBit);
    EXPECT_EQ(main->getMessageCounter(), 1u);
    EXPECT_EQ(second, 0x1234u | kTimedJobBit) << "the requested id, with the timed bit";
    ASSERT_TRUE(waitForAnswers(2));
    // Each answer found its own job, though the message ids ran backwards between the two
    // requests.
    EXPECT_EQ(recorder.answers[0].jobId, first);
    EXPECT_EQ(recorder.answers[0].error, 0u);
    EXPECT_EQ(recorder.answers[1].jobId, second);
    EXPECT_EQ(recorder.answers[1].error, 0u);
}

TEST_P(RpcServerTest, ClosingTheConnectionEndsItsRequestsOnceAndLeavesTheIdlePass)
{
    start();
    connectMain();
    EXPECT_TRUE(hub->getIdlers().contains(main));
    ping();
    ping();
    // Calls back inside the call: both answers are there below without another idle pass.
    main->closeConnection();
    ASSERT_EQ(recorder.answers.size(), 2u);
    EXPECT_EQ(recorder.answers[0].error, SDK_ERR_SERVER_DISCONNECT);
    EXPECT_EQ(recorder.answers[1].error, SDK_ERR_SERVER_DISCONNECT);
    EXPECT_FALSE(hub->getIdlers().contains(main));
    EXPECT_EQ(main->getState(), ConnectionManager::kNotConnected);
    EXPECT_STREQ(main->getHost(), "");
    settle();
    EXPECT_EQ(recorder.answers.size(), 2u);
    // Not connected now: the error comes on the next pass, under an id without the timed bit.
    const uint32_t id = ping(10000, 0x55);
    EXPECT_EQ(id, 0x55u);
    // Still two: the caller has the job id in hand before its callback can run, even when the
    // failure is known at once.
    EXPECT_EQ(recorder.answers.size(), 2u);
    pump();
    ASSERT_EQ(recorder.answers.size(), 3u);
    EXPECT_EQ(recorder.answers[2].error, SDK_ERR_NOT_CONNECTED);
    EXPECT_EQ(recorder.answers[2].jobId, 0x55u);
}

TEST_P(RpcServerTest, AReplyLargerThanTheLargestPacketDropsTheConnection)
{
    start();
    // A second manager on the same hub with small packet limits, so that an ordinary reply is too
    // large for it. As a local it is destroyed before TearDown destroys the hub.
    ConnectionManager small(hub, 32, 32, 1024, 0, nullptr, nullptr);
    connect(small, port(), secure());
    // The request must go through this manager's own components; those of the hub would send it
    // over the main connection.
    ComponentManager* components = small.getComponentManager(0);
    PingJob* job = makeJob<PingJob>(kUtil, kPreAuth, PingJob::Callback::bind<&Recorder::ping>(&recorder),
                                    nullptr, components);
    components->sendRequest(nullptr, kUtil, kPreAuth, nullptr, job, 0, 10000);
    ASSERT_TRUE(pumpUntil([&] { return !recorder.disconnectResults.empty(); }));
    // The owner of the connection hears the real cause, while the waiting request hears the plain
    // disconnect checked below.
    EXPECT_EQ(recorder.disconnectResults, (std::vector<uint32_t>{SDK_ERR_DISCONNECT_OVERFLOW}));
    ASSERT_EQ(recorder.answers.size(), 1u);
    EXPECT_EQ(recorder.answers[0].error, SDK_ERR_SERVER_DISCONNECT);
    EXPECT_EQ(small.getState(), ConnectionManager::kNotConnected);
}

TEST_P(RpcServerTest, TheTraceNamesErrorsAndHidesPasswords)
{
    start();
    connectMain();
    RpcLoginQuestion login(kDefaultMemoryGroup);
    login.setEmail("racer@example.com");
    login.setPassword("hunter2");
    ComponentManager* components = hub->getComponentManager(0);
    // A component the server does not serve (Authentication itself goes over TLS only).
    BareJob* job = makeJob<BareJob>(uint16_t(77), uint16_t(40),
                                    BareJob::Callback::bind<&Recorder::none>(&recorder), nullptr, components);
    // The request is traced with its fields even though the server will refuse it, which is all
    // this test needs.
    components->sendRequest(nullptr, 77, 40, &login, job, 0, 10000);
    ASSERT_TRUE(waitForAnswers(1));
    // The checks work together: the password is absent, its replacement is there and the email is
    // readable, so an empty trace or one that hides everything would fail too.
    EXPECT_EQ(g_trace.find("hunter2"), std::string::npos) << g_trace;
    EXPECT_NE(g_trace.find("<hidden>"), std::string::npos) << g_trace;
    EXPECT_NE(g_trace.find("racer@example.com"), std::string::npos) << g_trace;
    EXPECT_NE(g_trace.find(", ERR[ERR_COMPONENT_NOT_FOUND (0x40020000)]"), std::string::npos) << g_trace;
}

// The flag becomes the end of the test's name, Plain or Tls, so a failure shows which transport it
// happened on.
INSTANTIATE_TEST_SUITE_P(PlainAndTls, RpcServerTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info)
                         { return info.param ? "Tls" : "Plain"; });

TEST_F(RpcHubTest, NotificationsGoToTheComponentsOfTheirUser)
{
    start(2);
    for (uint32_t user = 0; user < 2; ++user)
        ASSERT_NE(hub->getComponentManager(user)->addComponent(0x77, &MakeCountingComponent), nullptr);
    // A second component under an id already taken is refused with null, while the same id for
    // another user was accepted above.
    EXPECT_EQ(hub->getComponentManager(0)->addComponent(0x77, &MakeCountingComponent), nullptr) << "once";
    PacketPeer peer;
    // Not done through the connect helper, because the peer has to accept between the call and the
    // wait for its result.
    main->connect("127.0.0.1", peer.port(), false, Functor<uint32_t>::bind<&Recorder::connected>(&recorder),
                  Functor<uint32_t>::bind<&Recorder::disconnected>(&recorder));
    ASSERT_TRUE(peer.accept(pumper()));
    ASSERT_TRUE(pumpUntil([&] { return !recorder.connectResults.empty(); }));
    // The last argument is the user's index: 3 and 8 belong to user 1, and 4 to user 0. The rest
    // must be dropped: 5 names a user beyond the two, 6 a component nobody added, and 7 has type 4
    // in place of kPacketNotification.
    Bytes stream = MakePacket(0x77, 3, kPacketNotification, 0, {1}, 0, 1);
    for (const Bytes& more :
         {MakePacket(0x77, 4, kPacketNotification, 0, {2, 2}, 0, 0),
          MakePacket(0x77, 5, kPacketNotification, 0, {3}, 0, 5),
          MakePacket(0x78, 6, kPacketNotification, 0, {4}, 0, 0), MakePacket(0x77, 7, 4, 0, {5}, 0, 0),
          MakePacket(0x77, 8, kPacketNotification, 0, {}, 0, 1)})
        stream.insert(stream.end(), more.begin(), more.end());
    // Sent as one run of bytes, so the receiver must find the packet borders itself, also after
    // packets it drops and after one without a payload.
    ASSERT_TRUE(peer.send(stream));
    auto* zero = static_cast<CountingComponent*>(hub->getComponentManager(0)->getComponent(0x77));
    auto* one = static_cast<CountingComponent*>(hub->getComponentManager(1)->getComponent(0x77));
    // Packet 8 is the last in the stream, so once it has arrived the ones before it have been
    // dealt with.
    ASSERT_TRUE(pumpUntil([&] { return one->heard.size() == 2; }));
    settle();
    EXPECT_EQ(one->heard, (std::vector<std::pair<uint32_t, Bytes>>{{3, {1}}, {8, {}}}));
    EXPECT_EQ(zero->heard, (std::vector<std::pair<uint32_t, Bytes>>{{4, {2, 2}}}));
    EXPECT_NE(g_trace.find("notifyThree"), std::string::npos) << g_trace;
}

TEST_F(RpcHubTest, ALostStreamEndsTheRequestsAndTellsTheOwnerOnce)
{
    start();
    PacketPeer peer;
    main->connect("127.0.0.1", peer.port(), false, Functor<uint32_t>::bind<&Recorder::connected>(&recorder),
                  Functor<uint32_t>::bind<&Recorder::disconnected>(&recorder));
    // Connecting again while connecting only changes the callbacks.
    Recorder other;
    // The host and port of this call are not used: the port checked below is still the peer's, and
    // only the second recorder hears the result.
    main->connect("127.0.0.1", 1, false, Functor<uint32_t>::bind<&Recorder::connected>(&other),
                  Functor<uint32_t>::bind<&Recorder::disconnected>(&other));
    ASSERT_TRUE(peer.accept(pumper()));
    ASSERT_TRUE(pumpUntil([&] { return !other.connectResults.empty(); }));
    EXPECT_EQ(main->getPort(), peer.port());
    EXPECT_TRUE(recorder.connectResults.empty());
    ComponentManager* components = hub->getComponentManager(0);
    PingJob* job = makeJob<PingJob>(kUtil, kPing, PingJob::Callback::bind<&Recorder::ping>(&recorder),
                                    nullptr, components);
    // A long time-out, so that the lost stream and not the clock ends the request.
    components->sendRequest(nullptr, kUtil, kPing, nullptr, job, 0, 60000);
    peer.closeClient(true);
    // The stream is gone; the tear-down waits for the next pass.
    ASSERT_TRUE(pumpUntil([&] { return main->getConnection().getState() == ServerConnection::kIdle; }));
    // The stream is idle but the manager still counts as connected. The late request needs exactly
    // this gap between the loss and the tear-down.
    EXPECT_EQ(main->getState(), ConnectionManager::kConnected);
    // A request written in between fails, without a second loss.
    PingJob* late = makeJob<PingJob>(kUtil, kPing, PingJob::Callback::bind<&Recorder::ping>(&recorder),
                                     nullptr, components);
    components->sendRequest(nullptr, kUtil, kPing, nullptr, late, 0, 60000);
    settle();
    // One entry: the failed write of the late request must not be reported as another disconnect.
    EXPECT_EQ(other.disconnectResults, (std::vector<uint32_t>{SDK_ERR_SERVER_DISCONNECT}));
    ASSERT_EQ(recorder.answers.size(), 2u);
    EXPECT_EQ(recorder.answers[0].error, SDK_ERR_SERVER_DISCONNECT);
    // The late request never reached the stream, so it ends with the send failure and not with the
    // disconnect that ended the first.
    EXPECT_EQ(recorder.answers[1].error, SDK_ERR_RPC_SEND_FAILED);
    EXPECT_FALSE(hub->getIdlers().contains(main));
}

TEST_F(RpcHubTest, AnswersThatCannotBeReadAreSystemErrorsAndCancelsNeverPassAnErrorObject)
{
    start();
    PacketPeer peer;
    main->connect("127.0.0.1", peer.port(), false, Functor<uint32_t>::bind<&Recorder::connected>(&recorder),
                  Functor<uint32_t>::bind<&Recorder::disconnected>(&recorder));
    ASSERT_TRUE(peer.accept(pumper()));
    ASSERT_TRUE(pumpUntil([&] { return !recorder.connectResults.empty(); }));
    ComponentManager* components = hub->getComponentManager(0);
    RpcConfigAnswer callers(kDefaultMemoryGroup);
    struct Seen
    {
        RpcConfigAnswer* response;
        RpcErrorAnswer* errorResponse;
        uint32_t error;
    };
    // Static because the functions of a local struct cannot use the test's ordinary locals. It
    // outlives the test, so it is cleared by hand.
    static std::vector<Seen> seen;
    seen.clear();
    struct Take
    {
        static void config(RpcConfigAnswer* response, RpcErrorAnswer* errorResponse, uint32_t error, uint32_t)
        {
            // Keeps the pointers themselves, for comparing them with null and with callers. They
            // are not followed later.
            seen.push_back({response, errorResponse, error});
        }
    };
    // A null response lets the job make its own; otherwise the job decodes into the object given.
    auto send = [&](RpcConfigAnswer* response)
    {
        ConfigJob* job = makeJob<ConfigJob>(kUtil, kFetchClientConfig, ConfigJob::Callback(&Take::config),
                                            response, components);
        components->sendRequest(nullptr, kUtil, kFetchClientConfig, nullptr, job, 0, 60000);
    };
    send(nullptr);
    send(&callers);
    // A map member whose count runs past the payload.
    const Bytes unreadable = {0x8E, 0xFB, 0xA6, 0x05, 0x01, 0x01, 0x7F};
    for (int i = 0; i < 2; ++i)
    {
        Bytes request;
        ASSERT_TRUE(peer.receivePacket(request, pumper()));
        // The reply must carry the message id of the request just read, as that is how it finds
        // the waiting job.
        const PacketHeader header(request.data());
        ASSERT_TRUE(peer.send(
            MakePacket(kUtil, kFetchClientConfig, kPacketReply, header.getMessageId(), unreadable)));
    }
    ASSERT_TRUE(pumpUntil([&] { return seen.size() == 2; }));
    // The response the job made was deleted after the failed decode, so the callback gets null and
    // not a half-filled object.
    EXPECT_EQ(seen[0].response, nullptr);
    EXPECT_EQ(seen[0].errorResponse, nullptr);
    EXPECT_EQ(seen[0].error, ERR_SYSTEM);
    // The caller's own object is passed even after a failed decode. It belongs to the caller, who
    // must look at the error before using its contents.
    EXPECT_EQ(seen[1].response, &callers);
    EXPECT_EQ(seen[1].errorResponse, nullptr);
    EXPECT_EQ(seen[1].error, ERR_SYSTEM);
    // Never answered: closing the connection cancels it, which takes the path through
    // RpcJob::cancel instead of handleReply.
    send(&callers);
    main->closeConnection();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[2].response, &callers);
    EXPECT_EQ(seen[2].errorResponse, nullptr) << "the caller's response is no error object";
    EXPECT_EQ(seen[2].error, SDK_ERR_SERVER_DISCONNECT);
}

TEST_F(RpcHubTest, AConnectionNobodyAnswersReportsTheFailureAndCloses)
{
    start();
    const uint16_t port = net_test::UnansweredPort();
    ASSERT_NE(port, 0u);
    main->connect("127.0.0.1", port, false, Functor<uint32_t>::bind<&Recorder::connected>(&recorder),
                  Functor<uint32_t>::bind<&Recorder::disconnected>(&recorder));
    // The call returns while the attempt is still open; its failure is reported from a later pass.
    EXPECT_EQ(main->getState(), ConnectionManager::kConnecting);
    ASSERT_TRUE(pumpUntil([&] { return !recorder.connectResults.empty(); }));
    EXPECT_EQ(recorder.connectResults, (std::vector<uint32_t>{SDK_ERR_CONN_FAILED}));
    EXPECT_EQ(main->getState(), ConnectionManager::kNotConnected);
    EXPECT_FALSE(hub->getIdlers().contains(main));
    // A connection that was never made is reported through the connect callback alone, so the
    // owner does not hear of one failure twice.
    EXPECT_TRUE(recorder.disconnectResults.empty());
}
} // namespace Fenra::Testing
