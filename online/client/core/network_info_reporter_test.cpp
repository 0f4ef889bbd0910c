/*
 * Drives NetworkInfoReporter from outside and checks what it asks of the QoS client and what it
 * sends to the service. A static function table stands in for the QoS client. It hands out request
 * ids, records the calls and keeps the callback the reporter registers, through which a test then
 * feeds results back. Reports leave through an overridden proxy into a fake service, where they
 * are counted and decoded. The order matters: the table must be installed before the reporter
 * starts, start() must run before an event is fired, and the reporter must be deleted before the
 * hub. The last test uses the real QoS client and a local server instead.
 */
#include "online/client/core/network_info_reporter.h"

#include "netsdk/base/net_conn.h"
#include "netsdk/base/net_lib.h"
#include "netsdk/misc/qos_api.h"
#include "netsdk/proto/local_http_server.h"
#include "online/client/components/user_sessions_component.h"
#include "online/client/core/fake_service.h"
#include "online/client/core/fenra_hub.h"
#include "online/client/core/hub_test_support.h"
#include "online/client/core/login_manager.h"
#include "online/client/core/online_test_server.h"
#include "online/client/core/packet_peer.h"
#include "online/client/tdf/tdf_test_support.h"
#include "online/client/usermanager/user_manager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// The network report: what it asks of a scripted QoS client and what it sends to a scripted
// service, then the same against the local server's QoS service.
namespace Fenra::Testing
{
namespace
{
// Written out as a number instead of being taken from the class, so a changed value there shows up
// here. In decimal it is 268374015, which is how it appears in the expected latency texts, and it
// is one below the reporter's kLatencyWalkStart.
constexpr int32_t kUnreachable = 0xFFF0FFF;

// The QoS client as the reporter drives it, scripted: the ids its requests get, what "clpt" and
// "extn" answer, and a record of every call. The test fires its events through the callback the
// reporter gave.
class ScriptedQos
{
public:
    // One recorded request. servicePort is not an argument of the call; it is the "sprt" value in
    // force when the request was made, or -1 if none had been set.
    struct Request
    {
        std::string address;
        uint16_t probePort;
        int32_t probes;
        bool latencyOnly;
        int32_t servicePort;
    };

    ScriptedQos() : m_calls{&create, &control, &request, &status, &destroy}
    {
        // Set before the table is installed, because the static functions dereference s_current
        // without a check.
        s_current = this;
        setQosClientCalls(&m_calls);
    }
    ~ScriptedQos()
    {
        // The reverse of the constructor: the SDK's table goes back first, so that no call can
        // reach the static functions once s_current is null.
        setQosClientCalls(nullptr);
        s_current = nullptr;
    }
    ScriptedQos(const ScriptedQos&) = delete;
    ScriptedQos& operator=(const ScriptedQos&) = delete;

    // A result; answers -1 stands for one answer per millisecond of round trip (none for 0).
    void fire(uint32_t requestId, uint32_t flags, uint32_t roundTrip = 0, uint32_t rate = 0,
              uint32_t bandwidth = 0, int32_t answers = -1)
    {
        // The result and the event live on this stack frame, so the reporter must take what it
        // needs before the callback returns. The callback is null until the reporter has called
        // create, so start() has to come first.
        QosInfo info{};
        info.requestId = requestId;
        // The answer count is what separates a round trip of 0 ms from no reply: fire(22,
        // complete, 0, 0, 0, 10) gives 10 answers at 0 ms, while fire(21, complete, 0) gives none.
        info.answers = answers >= 0 ? uint32_t(answers) : roundTrip;
        info.statusFlags = flags;
        info.medianRoundTrip = roundTrip;
        // Kept different from the median so that a test can tell which of the two is reported: a
        // round trip of 40 has a minimum of 20, and the tests expect 40.
        info.minimumRoundTrip = roundTrip / 2;
        info.serverRate = rate;
        info.bandwidth = bandwidth;
        QosEvent event{&info, 0, 0, flags};
        callback(nullptr, &event, kQosEventStatus, userData);
    }
    void fireFirewall(uint32_t type)
    {
        // A firewall event carries its type in the event itself and a null result pointer, so the
        // handler must look at the kind before it reads a result.
        QosEvent event{nullptr, type, 0, 0};
        callback(nullptr, &event, kQosEventFirewall, userData);
    }

    // Ids for the coming requests, handed out from the front. A 0 in the list, or a list that has
    // run out, makes that request fail.
    std::vector<uint32_t> ids;
    // The answer to "clpt". While it is 0 the reporter keeps its own port, 3659 in these tests; a
    // value such as 4000 replaces it in the internal address.
    int32_t clientPort = 0;
    uint8_t external[16] = {};
    int creates = 0;
    int destroys = 0;
    // Starts at -1 so that a client that was not created differs from one created with port 0.
    int32_t createdServicePort = -1;
    // Kept in call order and not cleared: the tests look at the first entry, and request()
    // searches for the latest "sprt".
    std::vector<std::pair<std::string, int32_t>> controls;
    std::vector<Request> requests;
    void (*callback)(QosApiRef*, QosEvent*, int32_t, uintptr_t) = nullptr;
    uintptr_t userData = 0;

private:
    static QosApiRef* create(void (*cb)(QosApiRef*, QosEvent*, int32_t, uintptr_t), uintptr_t user,
                             int32_t port)
    {
        ++s_current->creates;
        s_current->callback = cb;
        s_current->userData = user;
        s_current->createdServicePort = port;
        // The handle only has to be non-null and distinct. Nothing in the script reads through it,
        // so the address of a spare byte will do.
        return reinterpret_cast<QosApiRef*>(&s_current->m_token);
    }
    static int32_t control(QosApiRef*, uint32_t selector, int32_t value, const void*)
    {
        // A selector packs four characters with the first in the highest byte. Taking it apart
        // gives text such as "sprt" that can be compared and printed; the closing 0 ends the
        // string.
        const char name[5] = {char(selector >> 24), char(selector >> 16), char(selector >> 8), char(selector),
                              0};
        s_current->controls.emplace_back(name, value);
        return 0;
    }
    static uint32_t request(QosApiRef*, const char* address, uint16_t probePort, int32_t probes,
                            bool latencyOnly)
    {
        // The port travels in an earlier control call, so the whole record is walked and the last
        // "sprt" wins. With 17500 set for one site and 17501 for the next, the second request is
        // recorded with 17501.
        int32_t port = -1;
        for (const auto& c : s_current->controls)
            if (c.first == "sprt")
                port = c.second;
        // Recorded before the id is chosen, so a request that then fails with 0 still shows up in
        // the list.
        s_current->requests.push_back({address, probePort, probes, latencyOnly, port});
        if (s_current->ids.empty())
            return 0;
        const uint32_t id = s_current->ids.front();
        s_current->ids.erase(s_current->ids.begin());
        return id;
    }
    static int32_t status(QosApiRef*, uint32_t selector, int32_t, void* buffer, int32_t size)
    {
        // The two answers come back differently: the port is the return value itself, while the
        // address is written to the buffer and the return value only says that it worked.
        if (selector == NetSelector("clpt"))
            return s_current->clientPort;
        if (selector == NetSelector("extn") && size >= 16)
        {
            std::memcpy(buffer, s_current->external, 16);
            return 0;
        }
        return -1;
    }
    // Only counts. The callback and its user data stay in place, so an event fired later would
    // still reach the reporter.
    static void destroy(QosApiRef*) { ++s_current->destroys; }

    // The table holds plain function pointers, so this pointer is how they find the script. It
    // allows one ScriptedQos at a time.
    static inline ScriptedQos* s_current = nullptr;
    QosClientCalls m_calls;
    uint8_t m_token = 0;
};

// The reporter with its reports going to a scripted service.
class ScriptedReporter final : public NetworkInfoReporter
{
public:
    // m_proxy is built after the base class and destroyed before it. A virtual call made from the
    // base constructor or destructor goes to the base version, so the override is not reached
    // while m_proxy does not exist.
    ScriptedReporter(FenraHub* hub, FakeService& service)
        : NetworkInfoReporter(hub, kDefaultMemoryGroup), m_proxy(&service)
    {
    }
    // Cleared by a test to make the proxy null, which the reporter must take as nowhere to send.
    bool withProxy = true;

protected:
    Component* userSessionsProxy() override { return withProxy ? &m_proxy : nullptr; }

private:
    UserSessionsComponent m_proxy;
};

// Counts how often the completion runs and ignores its code, so a second, unwanted call would be
// noticed as well as a missing one.
struct Completions
{
    int count = 0;
    void done(uint32_t) { ++count; }
};

// The alias is the map key, and the map is walked in alias order, not in the order of these calls.
// A failed ASSERT here ends this helper but not the test that called it.
void AddSite(QosConfigInfo& config, const char* alias, const char* address, uint16_t port)
{
    QosPingSiteInfo* site = config.getPingSiteInfoByAliasMap().insert(alias);
    ASSERT_NE(site, nullptr);
    site->setAddress(address);
    site->setPort(port);
    site->setSiteName(alias);
}

// Each test gets its own hub, reporter and configuration. The raw pointers are made in SetUp and
// given back in TearDown, because the allocation count has to be read while the fixture still
// exists.
class NetworkInfoReporterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(netConn.started());
        // The address the scripted SDK gives as the machine's own; the reports are expected to
        // carry it as the internal address.
        sdk.localAddress = 0xC0A80117u;
        FenraHub::InitParameters parameters = TestHubParameters();
        // Read once, here. A fixture that wants another value must set it in its constructor,
        // since SetUp runs after that.
        parameters.measureNetwork = measureNetwork;
        ASSERT_EQ(FenraHub::initialize(&hub, parameters, &allocator, nullptr, nullptr), 0u);
        // The reporter keeps a pointer to the hub, so it is made after the hub and must be deleted
        // before it.
        reporter = newInDefaultGroup<ScriptedReporter>(hub, service);
        configObject = newInDefaultGroup<QosConfigInfo>(kDefaultMemoryGroup);
        ASSERT_NE(configObject, nullptr);
        QosConfigInfo& config = *configObject;
        // This bandwidth site is not in the ping site map. Its port, 17502, is also the one the
        // QoS client is expected to be created with.
        config.getBandwidthPingSiteInfo().setAddress("bw.example");
        config.getBandwidthPingSiteInfo().setPort(17502);
        config.setNumLatencyProbes(10);
    }
    void TearDown() override
    {
        // No test here answers a request, so the waiting jobs are taken out of the scheduler by id
        // before the reporter and the hub go.
        for (const FakeService::Request& request : service.requests())
            service.getScheduler().removeJob(request.jobId);
        deleteInDefaultGroup(reporter);
        FenraHub::destroy(hub);
        deleteInDefaultGroup(configObject);
        // Locals of the test body are already gone when TearDown runs, so a count above 0 means
        // that something from the hub, the reporter or the configuration was left behind.
        EXPECT_EQ(allocator.liveCount(), 0u);
    }
    void start()
    {
        // The completion points at a member of the fixture, which outlives the reporter. Sites
        // must be added to the configuration before this call.
        reporter->start(*configObject,
                        NetworkInfoReporter::Completion::bind<&Completions::done>(&completions));
    }
    size_t reports() const
    {
        size_t count = 0;
        // Counts only UserSessions' command 20, the network report, so other requests that reach
        // the service do not disturb the number. Each comparison adds 0 or 1.
        for (const auto& request : service.requests())
            count += request.componentId == 0x7802 && request.commandId == 20;
        return count;
    }
    bool lastReport(NetworkInfo& into) const
    {
        // Decodes the newest request of whatever kind, so a caller first checks that a report has
        // gone out. With an empty list, size() - 1 would wrap around.
        return service.decodeRequest(service.requests().size() - 1, into);
    }
    static std::string Latencies(const NetworkInfo& info)
    {
        // One "alias=value " per site in map order, with a space after the last one too. A site
        // with an empty alias starts with the equals sign.
        std::string text;
        const PingSiteLatencyMap& map = info.getPingSiteLatencyByAliasMap();
        for (uint32_t i = 0; i < map.mapSize(); ++i)
            text +=
                std::string(map.entryAt(i)->key.c_str()) + "=" + std::to_string(map.entryAt(i)->value) + " ";
        return text;
    }

    // Copied into the hub's parameters by SetUp; 0 switches the measurement off.
    uint8_t measureNetwork = 1;
    CountingAllocator allocator;
    EmptyMemoryGroups groups;
    ScopedNetConn netConn;
    FakeService service{0, 5000};
    ScriptedNetworkSdk sdk;
    ScriptedQos qos;
    FenraHub* hub = nullptr;
    ScriptedReporter* reporter = nullptr;
    QosConfigInfo* configObject = nullptr;
    Completions completions;
};

TEST_F(NetworkInfoReporterTest, BeforeAnyMeasurementTheReportIsAnEmptyPairAndAnUnknownNat)
{
    const NetworkInfo& info = reporter->getNetworkInfo();
    EXPECT_EQ(info.getQosData().getNatType(), NAT_TYPE_UNKNOWN);
    EXPECT_EQ(info.getAddress().getActiveMemberIndex(), 2u);
    // start() has not been called, so the pair is already the active member of the address union
    // once the reporter is constructed. Callers can fetch it without switching the member first.
    const IpPairAddress* pair = reporter->getAddressUnion().getIpPairAddress();
    ASSERT_NE(pair, nullptr);
    EXPECT_EQ(pair->getInternalAddress().getIp(), 0u);
    EXPECT_EQ(pair->getExternalAddress().getPort(), 0);
    EXPECT_FALSE(reporter->isMeasured());
}

TEST_F(NetworkInfoReporterTest, WithoutPingSitesItFinishesAtOnceAndSendsOnceTheAddressIsReady)
{
    start();
    EXPECT_TRUE(qos.requests.empty());
    // The completion has run inside start() itself, so the caller must be ready for it before
    // start() returns.
    EXPECT_EQ(completions.count, 1) << "the connection hears of it although nothing was measured";
    EXPECT_TRUE(reporter->isMeasured());
    EXPECT_EQ(qos.creates, 1);
    EXPECT_EQ(qos.createdServicePort, 17502);
    ASSERT_FALSE(qos.controls.empty());
    // The local port is the first thing set on the new client. As "clpt" answers 0 in this test,
    // the same 3659 ends up in the internal address.
    EXPECT_EQ(qos.controls[0], std::make_pair(std::string("lprt"), int32_t(3659)));
    EXPECT_TRUE(sdk.upnpCreatedInPushedGroup);
    const IpPairAddress* pair = reporter->getAddressUnion().getIpPairAddress();
    EXPECT_EQ(pair->getInternalAddress().getIp(), 0xC0A80117u);
    EXPECT_EQ(pair->getInternalAddress().getPort(), 3659);
    EXPECT_EQ(reports(), 0u) << "the address is not ready yet";
    hub->idle();
    EXPECT_EQ(qos.destroys, 1) << "closed on the next pass";

    // The measurement is already finished, so the address was the last thing missing and this call
    // sends the report at once.
    reporter->setAddressReady();
    ASSERT_EQ(reports(), 1u);
    EXPECT_EQ(service.lastRequest().timeoutMs, 10000u);
    NetworkInfo sent(kDefaultMemoryGroup);
    ASSERT_TRUE(lastReport(sent));
    ASSERT_NE(sent.getAddress().getIpPairAddress(), nullptr);
    EXPECT_EQ(sent.getAddress().getIpPairAddress()->getInternalAddress().getIp(), 0xC0A80117u);
    EXPECT_EQ(sent.getAddress().getIpPairAddress()->getInternalAddress().getPort(), 3659);
    EXPECT_EQ(sent.getQosData().getNatType(), NAT_TYPE_UNKNOWN);
    EXPECT_EQ(sent.getPingSiteLatencyByAliasMap().mapSize(), 0u);

    reporter->withProxy = false;
    reporter->setAddressReady();
    EXPECT_EQ(reports(), 1u) << "without the proxy nothing goes";
}

TEST_F(NetworkInfoReporterTest, AllSitesUnreachableSendTheBandwidthTestToTheConfiguredSite)
{
    AddSite(*configObject, "ams", "10.0.0.1", 17500);
    AddSite(*configObject, "fra", "10.0.0.2", 17501);
    AddSite(*configObject, "lon", "", 17503);
    AddSite(*configObject, "", "10.0.0.9", 17509);
    // ams gets 11, fra gets 0 and so fails at once, and 30 is left for the bandwidth test.
    qos.ids = {11, 0, 30};
    qos.clientPort = 4000;
    start();
    // Made ready early, so that from here on only the unfinished measurement holds the report
    // back.
    reporter->setAddressReady();
    ASSERT_EQ(qos.requests.size(), 2u) << "no request without an address or an alias";
    EXPECT_EQ(qos.requests[0].address, "10.0.0.1");
    EXPECT_EQ(qos.requests[0].probePort, 3659);
    EXPECT_EQ(qos.requests[0].probes, 10);
    EXPECT_TRUE(qos.requests[0].latencyOnly);
    EXPECT_EQ(qos.requests[0].servicePort, 17500);
    EXPECT_EQ(qos.requests[1].servicePort, 17501);
    EXPECT_EQ(reporter->getPendingCount(), 1u) << "fra's request did not go out";
    EXPECT_EQ(reporter->getAddressUnion().getIpPairAddress()->getInternalAddress().getPort(), 4000)
        << "the client port the QoS client reported";
    EXPECT_EQ(completions.count, 0);

    qos.fire(11, kQosStatusFirstAnswer);
    EXPECT_EQ(reporter->getPendingCount(), 1u) << "a flag on the way is no result";
    // This was the last pending latency request, so the bandwidth request goes out from inside
    // this very event.
    qos.fire(11, kQosStatusTimedOut);
    EXPECT_EQ(reporter->getPendingCount(), 0u);
    ASSERT_EQ(qos.requests.size(), 3u);
    EXPECT_EQ(qos.requests[2].address, "bw.example") << "no site is the bandwidth site";
    EXPECT_EQ(qos.requests[2].servicePort, 17502);
    EXPECT_FALSE(qos.requests[2].latencyOnly);
    EXPECT_EQ(reports(), 0u);

    // Laid out like a socket address: the port in bytes 2 and 3, high byte first (0x0E4C is 3660),
    // then the IPv4 address 0x5DB8D822 in the next four. Both are checked below.
    const uint8_t seen[16] = {0, 2, 0x0E, 0x4C, 0x5D, 0xB8, 0xD8, 0x22};
    std::memcpy(qos.external, seen, sizeof seen);
    qos.fire(30, kQosStatusComplete, 0, 800000, 1600000);
    EXPECT_EQ(completions.count, 1);
    EXPECT_TRUE(reporter->isFinished());
    ASSERT_EQ(reports(), 1u);
    NetworkInfo sent(kDefaultMemoryGroup);
    ASSERT_TRUE(lastReport(sent));
    // Two sites were asked, yet four are reported: sites that were skipped or failed are listed as
    // unreachable. The empty alias was added last but comes first in the map.
    EXPECT_EQ(Latencies(sent), "=268374015 ams=268374015 fra=268374015 lon=268374015 ");
    // The rate the server saw becomes the first figure and the client's bandwidth the second;
    // unequal values would reveal a swap.
    EXPECT_EQ(sent.getQosData().getQosFigure1(), 800000u);
    EXPECT_EQ(sent.getQosData().getQosFigure2(), 1600000u);
    EXPECT_EQ(sent.getAddress().getIpPairAddress()->getExternalAddress().getIp(), 0x5DB8D822u);
    EXPECT_EQ(sent.getAddress().getIpPairAddress()->getExternalAddress().getPort(), 3660);
    EXPECT_EQ(reporter->getExternalAddress(), 0x5DB8D822u);
    EXPECT_EQ(reporter->getExternalPort(), 3660);
}

TEST_F(NetworkInfoReporterTest, TheFastestSiteTakesTheBandwidthTestAndTiesGoByTheLastResult)
{
    struct Case
    {
        uint32_t lastFlags;
        const char* expected;
    };
    // ams 40 ms, fra 25 ms and lon (the configured bandwidth site) 25 ms: a success keeps the
    // earlier of two equal sites, a failure takes the later.
    for (const Case& c : {Case{kQosStatusComplete, "10.0.0.2"}, Case{kQosStatusFailed, "bw.example"}})
    {
        SCOPED_TRACE(c.expected);
        // A fresh copy per round, so that the sites of the first round are not inserted again. It
        // ends with the round, while the reporter holds its configuration in a member of its own.
        QosConfigInfo sites(kDefaultMemoryGroup);
        Tdf::copyInto(sites, *configObject);
        AddSite(sites, "ams", "10.0.0.1", 17500);
        AddSite(sites, "fra", "10.0.0.2", 17501);
        AddSite(sites, "lon", "bw.example", 17502);
        AddSite(sites, "zrh", "10.0.0.4", 17504);
        qos.requests.clear();
        // Four ids for the latency requests and the fifth for the bandwidth test. The same
        // reporter is started a second time in the next round.
        qos.ids = {5, 6, 7, 8, 9};
        reporter->start(sites, NetworkInfoReporter::Completion::bind<&Completions::done>(&completions));
        qos.fire(5, kQosStatusComplete, 40);
        qos.fire(6, kQosStatusComplete, 25);
        qos.fire(7, kQosStatusComplete, 25);
        // This last result decides the tie. On success fra, lon and zrh all stand at 25 and the
        // earliest, fra, is taken. On failure zrh becomes unreachable, fra and lon remain at 25,
        // and the later one, lon with address bw.example, is taken.
        qos.fire(8, c.lastFlags, 25);
        ASSERT_EQ(qos.requests.size(), 5u);
        EXPECT_EQ(qos.requests[4].address, c.expected);
        EXPECT_EQ(Latencies(reporter->getNetworkInfo()), c.lastFlags == kQosStatusComplete
                                                             ? "ams=40 fra=25 lon=25 zrh=25 "
                                                             : "ams=40 fra=25 lon=25 zrh=268374015 ");
    }
}

TEST_F(NetworkInfoReporterTest, StrayResultsChangeNothingAndAnAnswerWithinTheMillisecondCounts)
{
    AddSite(*configObject, "ams", "10.0.0.1", 17500);
    AddSite(*configObject, "fra", "10.0.0.2", 17501);
    qos.ids = {21, 22, 23};
    start();
    // No request has id 99, so neither the latencies nor the figures may take anything from it.
    qos.fire(99, kQosStatusComplete, 1, 5, 5);
    // Ends request 21 although it brings no answers: ams stays at the unreachable value, and only
    // fra is left pending.
    qos.fire(21, kQosStatusComplete, 0);
    EXPECT_EQ(Latencies(reporter->getNetworkInfo()), "ams=268374015 fra=268374015 ")
        << "a result without answers keeps the old value";
    qos.fire(21, kQosStatusComplete, 30);
    EXPECT_EQ(reporter->getPendingCount(), 1u) << "a second result of a finished request is nobody's";
    EXPECT_EQ(Latencies(reporter->getNetworkInfo()), "ams=268374015 fra=268374015 ");
    // Here 0 is a real measurement, because ten probes were answered. It also ends the last
    // latency request, so the bandwidth request goes out and takes id 23.
    qos.fire(22, kQosStatusComplete, 0, 0, 0, 10);
    EXPECT_EQ(Latencies(reporter->getNetworkInfo()), "ams=268374015 fra=0 ")
        << "answered within the millisecond";
    EXPECT_EQ(reporter->getBandwidthRequestId(), 23u);
    qos.fire(22, kQosStatusComplete, 12);
    EXPECT_EQ(Latencies(reporter->getNetworkInfo()), "ams=268374015 fra=0 ");
    qos.fire(99, kQosStatusComplete, 1, 7, 7);
    EXPECT_FALSE(reporter->isFinished()) << "only the bandwidth request's own result ends it";
    EXPECT_EQ(reporter->getNetworkQosData().getQosFigure1(), 0u);
    // A failed bandwidth test still finishes the measurement and runs the completion; the figures
    // simply stay 0.
    qos.fire(23, kQosStatusFailed);
    EXPECT_TRUE(reporter->isFinished());
    EXPECT_EQ(reporter->getNetworkQosData().getQosFigure1(), 0u);
    EXPECT_EQ(reporter->getNetworkQosData().getQosFigure2(), 0u);
    EXPECT_EQ(reporter->getNetworkQosData().getNatType(), NAT_TYPE_UNKNOWN);
    EXPECT_EQ(completions.count, 1);
}

TEST_F(NetworkInfoReporterTest, MeasuringAgainSendsTheLatencyRequestsAnew)
{
    AddSite(*configObject, "ams", "10.0.0.1", 17500);
    qos.ids = {41, 42, 43};
    start();
    qos.fire(41, kQosStatusComplete, 30);
    qos.fire(42, kQosStatusComplete, 0, 5, 6);
    ASSERT_TRUE(reporter->isFinished());
    // A new round clears the finished state and asks the sites again, without another start() or a
    // new configuration.
    reporter->measureNetwork();
    EXPECT_FALSE(reporter->isFinished());
    ASSERT_EQ(qos.requests.size(), 3u);
    EXPECT_EQ(qos.requests[2].address, "10.0.0.1");
    EXPECT_TRUE(qos.requests[2].latencyOnly);
    EXPECT_EQ(reporter->getPendingCount(), 1u);
}

TEST_F(NetworkInfoReporterTest, TheFirewallTypeBecomesTheNatType)
{
    // Types 1 to 4 have a NAT type of their own. The last row, 5, follows STRICT, so it also shows
    // that an unknown type sets the value back to unknown and does not leave the previous one
    // standing.
    const std::vector<std::pair<uint32_t, NatType>> table = {
        {0, NAT_TYPE_UNKNOWN},           {1, NAT_TYPE_OPEN},   {2, NAT_TYPE_MODERATE},
        {3, NAT_TYPE_STRICT_SEQUENTIAL}, {4, NAT_TYPE_STRICT}, {5, NAT_TYPE_UNKNOWN}};
    // Needed even without sites, since it is what gives the script the reporter's callback.
    start();
    for (const auto& [firewall, nat] : table)
    {
        qos.fireFirewall(firewall);
        EXPECT_EQ(reporter->getNetworkQosData().getNatType(), nat) << firewall;
    }
}

TEST_F(NetworkInfoReporterTest, ALateUpnpPortBecomesTheExternalPortAndIsSentAgain)
{
    reporter->pollUpnp();
    EXPECT_EQ(reporter->getUpnpPort(), 0) << "not started";
    // Ready before start(), so that a report held back for the address is not counted as one
    // caused by the mapped port.
    reporter->setAddressReady();
    start();
    const size_t before = reports();
    reporter->pollUpnp();
    EXPECT_EQ(reports(), before) << "no port mapped yet";
    sdk.upnpPort = 3661;
    reporter->pollUpnp();
    EXPECT_EQ(reporter->getUpnpPort(), 3661);
    ASSERT_EQ(reports(), before + 1);
    NetworkInfo sent(kDefaultMemoryGroup);
    ASSERT_TRUE(lastReport(sent));
    EXPECT_EQ(sent.getAddress().getIpPairAddress()->getExternalAddress().getPort(), 3661);
    // Once a port is held, polling takes no other: 3661 stays, and no further report is sent.
    sdk.upnpPort = 3700;
    reporter->pollUpnp();
    EXPECT_EQ(reporter->getUpnpPort(), 3661) << "the first mapping stays";
    EXPECT_EQ(reports(), before + 1);
}

TEST_F(NetworkInfoReporterTest, TheServicesViewOfTheAddressIsHeardFromTheStart)
{
    // Before any measurement: the reporter listens to the user manager from its construction.
    UserManager* users = hub->getUserManager();
    // The update names its user by id, so a user with that id is put into the manager first.
    User* user = users->acquireUser(0x100000002ull, "Ash", 0, 0, 0, false);
    ASSERT_NE(user, nullptr);
    UserSessionExtendedDataUpdate update(kDefaultMemoryGroup);
    update.setFenraId(int64_t(0x100000002ull));
    update.getExtendedData().getAddress().switchActiveMember(kIpPairAddressMember);
    update.getExtendedData().getAddress().getIpPairAddress()->getExternalAddress().setIp(0x0A0B0C0Du);
    update.getExtendedData().getAddress().getIpPairAddress()->getExternalAddress().setPort(4000);
    std::vector<uint8_t> bytes = EncodeHeat2(update);
    // This is the hub's own proxy, which the user manager gets its news from, and not the
    // reporter's scripted one, which only takes the outgoing reports.
    auto* proxy = static_cast<UserSessionsComponent*>(hub->getComponentManager(0)->getComponent(0x7802));
    ASSERT_NE(proxy, nullptr);
    // The update goes in as encoded bytes, so decoding, the user manager and the listener call are
    // all part of what is tested.
    proxy->onNotification(1, bytes.data(), uint32_t(bytes.size()));
    EXPECT_EQ(reporter->getExternalAddress(), 0x0A0B0C0Du);
    EXPECT_EQ(reporter->getExternalPort(), 4000);
    users->releaseUser(user);
}

TEST_F(NetworkInfoReporterTest, TheLoginAndTheServicesViewOfTheAddressSendTheReport)
{
    start();
    reporter->setAddressReady();
    size_t before = reports();
    // Reaching state 10 sends nothing; only the step to 11 sends the report, without a new
    // measurement.
    hub->getLoginManager(0)->setApiLoginState(10, 0);
    EXPECT_EQ(reports(), before);
    hub->getLoginManager(0)->setApiLoginState(11, 0);
    EXPECT_EQ(reports(), before + 1) << "sent when the user is logged in";

    // The service's record of a user tells the address it saw.
    UserManager* users = hub->getUserManager();
    ASSERT_NE(users, nullptr);
    User* user = users->acquireUser(0x100000001ull, "Wren", 0, 0, 0, false);
    ASSERT_NE(user, nullptr);
    auto* proxy = static_cast<UserSessionsComponent*>(hub->getComponentManager(0)->getComponent(0x7802));
    ASSERT_NE(proxy, nullptr);
    const auto notify = [&](uint32_t ip, uint16_t port)
    {
        UserSessionExtendedDataUpdate update(kDefaultMemoryGroup);
        update.setFenraId(int64_t(0x100000001ull));
        update.getExtendedData().getAddress().switchActiveMember(kIpPairAddressMember);
        update.getExtendedData().getAddress().getIpPairAddress()->getExternalAddress().setIp(ip);
        update.getExtendedData().getAddress().getIpPairAddress()->getExternalAddress().setPort(port);
        std::vector<uint8_t> bytes = EncodeHeat2(update);
        proxy->onNotification(1, bytes.data(), uint32_t(bytes.size()));
    };
    before = reports();
    // A port without an address is not enough: with IP 0 and port 1 nothing is taken and nothing
    // is sent.
    notify(0, 1);
    EXPECT_EQ(reports(), before) << "no address seen";
    notify(0x5DB8D822u, 3662);
    EXPECT_EQ(reporter->getExternalAddress(), 0x5DB8D822u);
    EXPECT_EQ(reporter->getExternalPort(), 3662);
    EXPECT_EQ(reports(), before + 1);
    // The report already has an external address, so this one is passed over.
    notify(0x01020304u, 9);
    EXPECT_EQ(reporter->getExternalAddress(), 0x5DB8D822u) << "ours is kept once known";
    users->releaseUser(user);
}

class UnmeasuredNetworkInfoReporterTest : public NetworkInfoReporterTest
{
protected:
    // Runs after the base class has set the member to 1 and before SetUp reads it.
    UnmeasuredNetworkInfoReporterTest() { measureNetwork = 0; }
};

TEST_F(UnmeasuredNetworkInfoReporterTest, WithTheMeasurementSwitchedOffNothingIsMeasured)
{
    AddSite(*configObject, "ams", "10.0.0.1", 17500);
    start();
    EXPECT_EQ(qos.creates, 0);
    EXPECT_TRUE(qos.requests.empty());
    // With the measurement off, the completion does not run, so a caller cannot wait for it. The
    // internal address is filled in all the same.
    EXPECT_EQ(completions.count, 0);
    EXPECT_EQ(reporter->getAddressUnion().getIpPairAddress()->getInternalAddress().getIp(), 0xC0A80117u);
    sdk.upnpPort = 3661;
    reporter->pollUpnp();
    EXPECT_EQ(reporter->getUpnpPort(), 0);
}
// The real QoS client against the local server's QoS service: a site that answers and one whose
// QoS service is not there, the bandwidth test through the answering one, and the report that
// carries what was measured.
TEST(NetworkInfoReporterServer, MeasuresAgainstTheLocalQosServiceAndReportsTheFigures)
{
    CountingAllocator allocator;
    EmptyMemoryGroups groups;
    ScopedNetConn netConn;
    ASSERT_TRUE(netConn.started());
    OnlineTestServer server;
    ASSERT_TRUE(server.running()) << server.log();
    FakeService service{0, 5000};
    FenraHub* hub = nullptr;
    ASSERT_EQ(FenraHub::initialize(&hub, TestHubParameters(), &allocator, nullptr, nullptr), 0u);
    auto* reporter = newInDefaultGroup<ScriptedReporter>(hub, service);
    auto* config = newInDefaultGroup<QosConfigInfo>(kDefaultMemoryGroup);
    ASSERT_NE(config, nullptr);
    const uint16_t qosPort = server.port("http");
    config->getBandwidthPingSiteInfo().setAddress("127.0.0.1");
    config->getBandwidthPingSiteInfo().setPort(qosPort);
    config->setNumLatencyProbes(4);
    AddSite(*config, "local", "127.0.0.1", qosPort);
    // The QoS client has one service port for all its requests: the site that is not there
    // shares the port, on an address nothing listens on.
    AddSite(*config, "nowhere", "127.0.0.2", qosPort);
    Completions completions;
    reporter->start(*config, NetworkInfoReporter::Completion::bind<&Completions::done>(&completions));
    reporter->setAddressReady();
    // Both requests went out. That nothing listens at the second address shows only later, when
    // its request fails.
    EXPECT_EQ(reporter->getPendingCount(), 2u);
    // The callbacks run from these idle calls, so the loop has to keep making them until the
    // reporter has finished or 40 seconds have passed. The short sleep keeps it from spinning.
    const bool finished = PacketPeer::waitFor(
        [&]
        {
            NetConnIdle();
            hub->idle();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        },
        [&] { return reporter->isFinished(); }, 40000);
    EXPECT_TRUE(finished) << server.log();
    EXPECT_EQ(completions.count, 1);
    const PingSiteLatencyMap& latencies = reporter->getPingSiteLatencies();
    ASSERT_NE(latencies.find("local"), nullptr);
    // A generous bound for a local round trip, yet far below the 268374015 of an unreachable site.
    EXPECT_LT(*latencies.find("local"), 1000) << "the answering site";
    ASSERT_NE(latencies.find("nowhere"), nullptr);
    EXPECT_EQ(*latencies.find("nowhere"), kUnreachable);
    EXPECT_GT(reporter->getNetworkQosData().getQosFigure1(), 0u) << "the rate the server saw";
    EXPECT_GT(reporter->getNetworkQosData().getQosFigure2(), 0u) << "the rate of the stream back";
    EXPECT_NE(reporter->getNetworkQosData().getNatType(), NAT_TYPE_UNKNOWN) << "the firewall was classified";
    const IpPairAddress* pair = reporter->getAddressUnion().getIpPairAddress();
    ASSERT_NE(pair, nullptr);
    EXPECT_EQ(pair->getExternalAddress().getIp(), 0x7F000001u) << "as the service saw it";
    EXPECT_NE(pair->getExternalAddress().getPort(), 0);

    ASSERT_FALSE(service.requests().empty());
    EXPECT_EQ(service.lastRequest().commandId, 20);
    {
        // The decoded report lives in its own block, so its memory is given back before the
        // allocations are counted at the end.
        NetworkInfo sent(kDefaultMemoryGroup);
        ASSERT_TRUE(service.decodeRequest(service.requests().size() - 1, sent));
        EXPECT_EQ(sent.getQosData().getQosFigure1(), reporter->getNetworkQosData().getQosFigure1());
        EXPECT_EQ(sent.getQosData().getQosFigure2(), reporter->getNetworkQosData().getQosFigure2());
        EXPECT_EQ(sent.getQosData().getNatType(), reporter->getNetworkQosData().getNatType());
        ASSERT_NE(sent.getPingSiteLatencyByAliasMap().find("local"), nullptr);
        EXPECT_EQ(*sent.getPingSiteLatencyByAliasMap().find("local"), *latencies.find("local"));
        ASSERT_NE(sent.getAddress().getIpPairAddress(), nullptr);
        EXPECT_EQ(sent.getAddress().getIpPairAddress()->getExternalAddress().getIp(), 0x7F000001u);
    }

    // As in the fixture's TearDown, the unanswered jobs go first, then the reporter before its
    // hub. The latencies reference above points into the reporter and must not be used after that.
    for (const FakeService::Request& request : service.requests())
        service.getScheduler().removeJob(request.jobId);
    deleteInDefaultGroup(config);
    deleteInDefaultGroup(reporter);
    FenraHub::destroy(hub);

    EXPECT_EQ(allocator.liveCount(), 0u);
}
} // namespace
} // namespace Fenra::Testing
