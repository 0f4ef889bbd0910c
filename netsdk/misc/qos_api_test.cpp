// The QoS client: its settings, two modules probing each other on 127.0.0.1, answers given to a
// plain socket, and latency answers through the receive path.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "netsdk/base/net_lib.h"
#include "netsdk/base/socket_layer_scope.h"
#include "netsdk/misc/qos_api.h"

namespace
{
constexpr uint32_t kLoopback = 0x7F000001u;

// Atomic because the tick source may be read on the socket layer's thread while a test moves the
// time on.
std::atomic<uint32_t> g_qosTick{0};
uint32_t QosTestTick()
{
    return g_qosTick.load();
}

// Replaces the tick source with one that stands still until Advance is called, so ages and round
// trips come out exact. Tests declare it before the module, so the module is destroyed first and
// the normal source returns only after that.
struct QosClock
{
    QosClock()
    {
        // The tick is set before the source is installed, so no reader sees the value an earlier
        // test left. Starting well above zero also lets tests subtract a round trip from it
        // without wrapping.
        g_qosTick = 7000000;
        NetTickSetSource(QosTestTick);
    }
    ~QosClock() { NetTickSetSource(nullptr); }
    void Advance(uint32_t ms) { g_qosTick += ms; }
};

// Owns one module for the length of a scope. Anything its callback writes to, such as an Events or
// a Chain, has to be declared earlier so that it outlives the module.
struct Module
{
    explicit Module(QosApiCallbackT callback = nullptr, uintptr_t user = 0) : ref(QosApiCreate(callback, user, 80)) {}
    ~Module() { QosApiDestroy(ref); }
    QosApiRef* ref;
};

// Reads a request's current state by id. The struct starts zeroed and the check does not stop the
// test, so an unknown id yields zeros along with a reported failure.
QosInfo Info(QosApiRef* ref, uint32_t id)
{
    QosInfo info{};
    EXPECT_EQ(QosApiStatus(ref, NetSelector("requ"), int32_t(id), &info, sizeof info), 0);
    return info;
}

// Fetches the counters as six 32-bit words, 24 bytes in all. As the tests below use them: word 1
// counts probes met while service data is set, word 2 probes accepted for answering, word 3
// packets with no matching request, and word 5 answers sent.
std::vector<uint32_t> ListStats(QosApiRef* ref)
{
    std::vector<uint32_t> stats(6);
    EXPECT_EQ(QosApiStatus(ref, NetSelector("list"), 0, stats.data(), 24), 0);
    return stats;
}

// A free UDP port of 127.0.0.1.
uint16_t FreeUdpPort()
{
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(kLoopback);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

// A plain UDP socket on loopback that stands in for a foreign host: it sends hand-built probes and
// shows the exact bytes that come back. Its own port is kept because answers report it.
struct RawSocket
{
    RawSocket()
    {
        fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(kLoopback);
        bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
    }
    ~RawSocket() { close(fd); }
    void SendTo(uint16_t to, const std::vector<uint8_t>& data) const
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(kLoopback);
        address.sin_port = htons(to);
        sendto(fd, data.data(), data.size(), 0, reinterpret_cast<sockaddr*>(&address), sizeof address);
    }
    // The next datagram within the wait, or empty.
    std::vector<uint8_t> Receive(int waitMs) const
    {
        pollfd check{fd, POLLIN, 0};
        // A time-out and a poll error both give an empty result, so a test proves silence by
        // waiting the whole interval.
        if (poll(&check, 1, waitMs) <= 0)
            return {};
        std::vector<uint8_t> data(2048);
        const ssize_t got = recv(fd, data.data(), data.size(), 0);
        data.resize(got > 0 ? size_t(got) : 0);
        return data;
    }
    int fd = -1;
    uint16_t port = 0;
};

// Writes a 32-bit word in network byte order. The four bytes must already exist, since the vector
// is not grown.
void Put32(std::vector<uint8_t>& data, size_t at, uint32_t value)
{
    data[at] = uint8_t(value >> 24);
    data[at + 1] = uint8_t(value >> 16);
    data[at + 2] = uint8_t(value >> 8);
    data[at + 3] = uint8_t(value);
}

// Builds an answer packet: id at 0, flags at 12, the echoed send tick at 16, the address seen at
// 20, its port at 24, the data length at 26 and data from 30. dataLength and size are separate, so
// a packet can claim more or less data than it carries.
std::vector<uint8_t> Answer(uint32_t id, uint32_t flags, uint32_t sentTick, uint32_t dataLength, size_t size)
{
    // The buffer has at least 30 bytes while the header is written, even for a shorter packet; the
    // resize at the end then cuts it, for example to 29.
    std::vector<uint8_t> answer(size < 30 ? 30 : size);
    Put32(answer, 0, id);
    Put32(answer, 12, flags);
    Put32(answer, 16, sentTick);
    Put32(answer, 20, 0x0A000063u);
    answer[24] = 0x12;
    answer[25] = 0x34;
    Put32(answer, 26, dataLength);
    // Each data byte holds its own packet offset, so correctly copied service data begins 30, 31,
    // 32.
    for (size_t i = 30; i < size; ++i)
        answer[i] = uint8_t(i);
    answer.resize(size);
    return answer;
}

// What Collect has gathered. Entry i of infos belongs to entry i of status; the info pointer
// stored inside status is not followed after the callback, which is why the values are copied out.
struct Events
{
    std::vector<QosEvent> status;
    std::vector<QosInfo> infos;
    std::vector<uint32_t> firewall;
};
// Callback that sorts events by kind. The request data is read only for a status event; for the
// other kind only the firewall type is kept.
void Collect(QosApiRef*, QosEvent* event, int32_t kind, uintptr_t user)
{
    auto* events = reinterpret_cast<Events*>(user);
    if (kind == kQosEventStatus)
    {
        events->status.push_back(*event);
        events->infos.push_back(*event->info);
    }
    else
    {
        events->firewall.push_back(event->firewallType);
    }
}

TEST(QosApi, Settings)
{
    // Declared first in each test, so the socket layer is still up when the module is destroyed at
    // the end of the scope.
    SocketLayerScope sockets;
    Module module;
    struct Case
    {
        uint32_t selector;
        int32_t value;
        int32_t result;
    };
    // No socket has been opened yet, and 'lena' gives -2 here, while the plain socket test gets 0
    // for it after listening. An unknown selector gives -1.
    const Case cases[] = {{NetSelector("time"), 1000, 0}, {NetSelector("rira"), 50, 0}, {NetSelector("sbps"), 1, 0},
                          {NetSelector("spam"), 2, 0},    {NetSelector("uidx"), 3, 0},  {NetSelector("ldis"), 0, 0},
                          {NetSelector("lena"), 0, -2},   {NetSelector("what"), 0, -1}};
    for (const Case& c : cases)
        EXPECT_EQ(QosApiControl(module.ref, c.selector, c.value, nullptr), c.result) << std::hex << c.selector;
    // The 1000 set above reads back as 5000, so the time-out has a floor of 5000 ms; 6001 lies
    // above it and is kept as given.
    EXPECT_EQ(QosApiStatus(module.ref, NetSelector("time"), 0, nullptr, 0), 5000);
    QosApiControl(module.ref, NetSelector("time"), 6001, nullptr);
    EXPECT_EQ(QosApiStatus(module.ref, NetSelector("time"), 0, nullptr, 0), 6001);
    EXPECT_EQ(QosApiStatus(module.ref, NetSelector("sess"), 0, nullptr, 0), 0);
    EXPECT_EQ(QosApiStatus(module.ref, NetSelector("what"), 0, nullptr, 0), -1);
    // Five words are one short of the six the list needs, and the call fails instead of filling
    // part of the buffer.
    uint32_t small[5];
    EXPECT_EQ(QosApiStatus(module.ref, NetSelector("list"), 0, small, 20), -1);
    QosInfo info;
    EXPECT_EQ(QosApiStatus(module.ref, NetSelector("requ"), 2, &info, sizeof info), -2);
    // An address without the leading "$" is refused with id 0, which is why 0 can never be a valid
    // request id.
    EXPECT_EQ(QosApiRequest(module.ref, "127.0.0.1", 1, 0), 0u);
    EXPECT_EQ(QosApiCancelRequest(module.ref, 2), -1);
}

TEST(QosApi, IdsRunFrom2To65535)
{
    SocketLayerScope sockets;
    Module module;
    QosApiControl(module.ref, NetSelector("lprt"), FreeUdpPort(), nullptr);
    // Each request is cancelled at once, so only one exists at a time and the id counter alone is
    // under test. After 65535 it goes back to 2, passing over 0 and 1.
    for (uint32_t expected = 2; expected <= 65535; ++expected)
    {
        const uint32_t id = QosApiRequest(module.ref, "$7f000001", 1, 0);
        ASSERT_EQ(id, expected);
        ASSERT_EQ(QosApiCancelRequest(module.ref, id), 0);
    }
    EXPECT_EQ(QosApiRequest(module.ref, "$7f000001", 1, 0), 2u);
}

TEST(QosApi, ListenPortDefaultsTo7673AndFallsBack)
{
    SocketLayerScope sockets;
    RawSocket holder;
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(kQosDefaultListenPort);
    // Takes the default port on all addresses. The bind fails if another process already has it;
    // the checks that depend on who holds the port are then left out, and the test still requires
    // the module to find some port.
    const bool held = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    {
        Module module;
        ASSERT_EQ(QosApiListen(module.ref, nullptr, 0, 1), 0);
        const int32_t bound = QosApiStatus(module.ref, NetSelector("clpt"), 0, nullptr, 0);
        EXPECT_GT(bound, 0);
        if (held)
        {
            EXPECT_NE(bound, int32_t(kQosDefaultListenPort));
        }
    }
    close(fd);
    if (held)
    {
        Module module;
        // Flags 0 stand for 13, which includes bit 0, so this call opens the socket just as flag 1
        // did above.
        ASSERT_EQ(QosApiListen(module.ref, nullptr, 0, 0), 0);
        EXPECT_EQ(QosApiStatus(module.ref, NetSelector("clpt"), 0, nullptr, 0), int32_t(kQosDefaultListenPort));
    }
}

// Module b probes module a, which listens on the port b was meant to listen on too; b falls back
// to another port and a's answers say which.
TEST(QosApi, TwoModulesProbeEachOther)
{
    SocketLayerScope sockets;
    const uint16_t port = FreeUdpPort();
    Module a;
    Events events;
    Module b(Collect, reinterpret_cast<uintptr_t>(&events));
    QosApiControl(a.ref, NetSelector("lprt"), port, nullptr);
    // A request carries an address but no port, so b needs this setting to reach a: its probes go
    // to the port named here, even though b itself ends up bound to another.
    QosApiControl(b.ref, NetSelector("lprt"), port, nullptr);
    const uint8_t data[] = "service data";
    // The order matters: a must listen before b makes its request, because the first to open the
    // socket gets the port.
    ASSERT_EQ(QosApiListen(a.ref, data, sizeof data, 0), 0);
    ASSERT_EQ(QosApiStatus(a.ref, NetSelector("clpt"), 0, nullptr, 0), port);
    const uint32_t id = QosApiRequest(b.ref, "$7f000001", 4, 0);
    ASSERT_NE(id, 0u);
    const int32_t bPort = QosApiStatus(b.ref, NetSelector("clpt"), 0, nullptr, 0);
    EXPECT_NE(bPort, port);
    // Real sockets and real time are used here, so the answers need passes and short sleeps to
    // arrive. The loop gives up after 500 rounds, a little over a second, and the checks below
    // then fail.
    for (int i = 0; i < 500 && (Info(b.ref, id).statusFlags & kQosStatusComplete) == 0; ++i)
    {
        QosApiUpdate(b.ref);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // The last answer can set the complete flag between a pass and the loop's test. One more pass
    // makes sure that change has reached the callback before the events are checked.
    QosApiUpdate(b.ref);
    const QosInfo info = Info(b.ref, id);
    // Compared as a whole, so the service data, timed out and failed flags must be absent too.
    EXPECT_EQ(info.statusFlags, kQosStatusComplete | kQosStatusLatencyDone | kQosStatusFirstAnswer);
    EXPECT_EQ(info.answers, 4u);
    EXPECT_EQ(info.probesSent, 4u);
    EXPECT_EQ(info.responderAddress, kLoopback);
    EXPECT_LE(info.minimumRoundTrip, info.medianRoundTrip);
    // A stranger to a gets no service data.
    EXPECT_EQ(info.serviceDataLength, 0u);
    uint8_t external[16];
    ASSERT_EQ(QosApiStatus(b.ref, NetSelector("extn"), int32_t(id), external, 16), 0);
    // The family is read low byte first, whereas port and address are in network order. The
    // address is b as a saw it, so the port must be the one b fell back to.
    EXPECT_EQ(external[0] | external[1] << 8, AF_INET);
    EXPECT_EQ(external[2] << 8 | external[3], bPort);
    EXPECT_EQ(uint32_t(external[4]) << 24 | uint32_t(external[5]) << 16 | uint32_t(external[6]) << 8 | external[7],
              kLoopback);
    // A buffer one byte short gives -1 and an unknown id gives -2, so callers can tell the two
    // apart.
    EXPECT_EQ(QosApiStatus(b.ref, NetSelector("extn"), int32_t(id), external, 15), -1);
    EXPECT_EQ(QosApiStatus(b.ref, NetSelector("extn"), 999, external, 16), -2);
    // All four probes arrived while a had service data set, and all four were accepted and
    // answered, although b was sent no data.
    EXPECT_EQ(ListStats(a.ref), (std::vector<uint32_t>{0, 4, 4, 0, 0, 4}));
    // The callback saw each change once, with the flags before and after.
    ASSERT_FALSE(events.status.empty());
    EXPECT_EQ(events.status.front().previousFlags, 0u);
    EXPECT_EQ(events.status.back().currentFlags, info.statusFlags);
    // Each event must start from the flags the previous one ended with, so no change is lost or
    // reported twice.
    for (size_t i = 1; i < events.status.size(); ++i)
        EXPECT_EQ(events.status[i].previousFlags, events.status[i - 1].currentFlags);

    // Once a measures b's address too, b is a peer and gets the service data.
    ASSERT_NE(QosApiRequest(a.ref, "$7f000001", 1, 0), 0u);
    const uint32_t second = QosApiRequest(b.ref, "$7f000001", 1, 0);
    for (int i = 0; i < 500 && (Info(b.ref, second).statusFlags & kQosStatusComplete) == 0; ++i)
    {
        QosApiUpdate(b.ref);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    const QosInfo withData = Info(b.ref, second);
    EXPECT_EQ(withData.statusFlags & kQosStatusServiceData, kQosStatusServiceData);
    // The length includes the string's terminating zero: 12 characters and 1 make 13 bytes.
    ASSERT_EQ(withData.serviceDataLength, sizeof data);
    EXPECT_EQ(std::memcmp(withData.serviceData, data, sizeof data), 0);
}

TEST(QosApi, AnswersToAPlainSocket)
{
    SocketLayerScope sockets;
    Module a;
    QosApiControl(a.ref, NetSelector("lprt"), FreeUdpPort(), nullptr);
    ASSERT_EQ(QosApiListen(a.ref, nullptr, 0, 1), 0);
    const uint16_t port = uint16_t(QosApiStatus(a.ref, NetSelector("clpt"), 0, nullptr, 0));
    RawSocket raw;

    std::vector<uint8_t> probe(20);
    // A probe with id 0 gets no answer. It adds to word 3 only, not to the probes accepted in word
    // 2.
    Put32(probe, 0, 0);
    raw.SendTo(port, probe);
    EXPECT_TRUE(raw.Receive(300).empty());
    EXPECT_EQ(ListStats(a.ref), (std::vector<uint32_t>{0, 0, 0, 1, 0, 0}));

    Put32(probe, 0, 0x01020304u);
    Put32(probe, 4, 7);
    Put32(probe, 16, 0xCAFEF00Du);
    raw.SendTo(port, probe);
    const std::vector<uint8_t> answer = raw.Receive(1000);
    ASSERT_EQ(answer.size(), 30u);
    // The first 20 bytes come back unchanged. That is how the sender gets its id and send tick
    // back and can work out the round trip without storing a tick for each probe.
    EXPECT_EQ(std::memcmp(answer.data(), probe.data(), 20), 0);
    // The ten bytes after the echo: the sender's address, its port, and a data length of 0.
    const std::vector<uint8_t> seen = {127, 0, 0, 1, uint8_t(raw.port >> 8), uint8_t(raw.port), 0, 0, 0, 0};
    EXPECT_EQ(std::vector<uint8_t>(answer.begin() + 20, answer.end()), seen);

    // A flood from one source gets 128 answers a second, whatever it sends.
    for (int i = 0; i < 200; ++i)
        raw.SendTo(port, probe);
    int answers = 0;
    while (!raw.Receive(300).empty())
        ++answers;
    // The single probe above already used one of this second's 128 answers, which leaves 127 for
    // the flood.
    EXPECT_EQ(answers, 127);
    const std::vector<uint32_t> stats = ListStats(a.ref);
    // Probes over the limit are still counted: 1 and 200 make 201, while word 5 stops at 128.
    EXPECT_EQ(stats[2], 201u);
    EXPECT_EQ(stats[5], 128u);

    // Probes met while service data is set are counted apart; the data goes only to peers. (A
    // new second first: the flood used this one's answers.)
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    const uint8_t service[3] = {1, 2, 3};
    EXPECT_EQ(QosApiControl(a.ref, NetSelector("sdat"), 3, service), 0);
    raw.SendTo(port, probe);
    EXPECT_EQ(raw.Receive(1000).size(), 30u);
    EXPECT_EQ(ListStats(a.ref)[1], 1u);
    // With bit 2 set and no data, listening clears the service data: the next probe is answered
    // but word 1 stays at 1. Setting data again raises it to 2, and 'sdat' with a null pointer
    // clears it once more, whatever the length says.
    ASSERT_EQ(QosApiListen(a.ref, nullptr, 0, 4), 0);
    raw.SendTo(port, probe);
    EXPECT_EQ(raw.Receive(1000).size(), 30u);
    EXPECT_EQ(ListStats(a.ref)[1], 1u);
    ASSERT_EQ(QosApiListen(a.ref, service, 3, 4), 0);
    raw.SendTo(port, probe);
    EXPECT_EQ(raw.Receive(1000).size(), 30u);
    EXPECT_EQ(ListStats(a.ref)[1], 2u);
    EXPECT_EQ(QosApiControl(a.ref, NetSelector("sdat"), 3, nullptr), 0);
    raw.SendTo(port, probe);
    EXPECT_EQ(raw.Receive(1000).size(), 30u);
    EXPECT_EQ(ListStats(a.ref)[1], 2u);

    // Answering off: probes are dropped uncounted.
    ASSERT_EQ(QosApiListen(a.ref, nullptr, 0, 2), 0);
    raw.SendTo(port, probe);
    EXPECT_TRUE(raw.Receive(300).empty());
    // 201 up to the flood and the four probes sent since make 205; the one just dropped is not in
    // it.
    EXPECT_EQ(ListStats(a.ref)[2], 205u);
    EXPECT_EQ(QosApiControl(a.ref, NetSelector("lena"), 0, nullptr), 0);
}

TEST(QosApi, LatencyAnswersThroughTheReceivePath)
{
    SocketLayerScope sockets;
    QosClock clock;
    Events events;
    Module module(Collect, reinterpret_cast<uintptr_t>(&events));
    QosApiControl(module.ref, NetSelector("lprt"), FreeUdpPort(), nullptr);
    ASSERT_EQ(QosApiListen(module.ref, nullptr, 0, 1), 0);
    const uint32_t id = QosApiRequest(module.ref, "$0a000001", 4, 0);
    ASSERT_NE(id, 0u);
    // Two passes more than there are probes, to show that sending stops at the four requested.
    for (int i = 0; i < 6; ++i)
        QosApiUpdate(module.ref);
    EXPECT_EQ(Info(module.ref, id).probesSent, 4u);
    const uint32_t now = QosTestTick();

    // Not answers: cut short, too little data for its length, too much data, a word 1 of 2.
    const std::vector<std::vector<uint8_t>> rejected = {
        Answer(id, 1, now - 5, 0, 29), Answer(id, 1, now - 5, 10, 39), Answer(id, 1, now - 5, 257, 30 + 257),
        [&] {
            std::vector<uint8_t> bandwidth = Answer(id, 1, now - 5, 0, 30);
            Put32(bandwidth, 4, 2);
            return bandwidth;
        }()};
    for (const auto& packet : rejected)
        QosApiReceive(module.ref, packet.data(), int32_t(packet.size()), 0x0A000001u, 7673, now);
    EXPECT_EQ(Info(module.ref, id).answers, 0u);

    struct Step
    {
        uint32_t roundTrip;
        uint32_t flags;
        uint32_t minimum;
        uint32_t median;
    };
    const uint32_t first = kQosStatusFirstAnswer | kQosStatusLatencyDone;
    // The median is the sorted sample at index count / 2, the upper one for an even count: 10, 30
    // gives 30, and 10, 20, 30, 40 gives 30 again. The first answer already sets the latency flag;
    // the complete flag waits for the fourth, which is as many as were asked for.
    const Step steps[] = {{30, first, 30, 30},
                          {10, first, 10, 30},
                          {40, first, 10, 30},
                          {20, first | kQosStatusComplete | kQosStatusServiceData, 10, 30}};
    for (const Step& step : steps)
    {
        const std::vector<uint8_t> answer =
            Answer(id, 1, now - step.roundTrip, step.roundTrip == 20 ? 3 : 0, step.roundTrip == 20 ? 33 : 30);
        // Round trip is the receive tick minus the echoed send tick, so an answer dated now - 30
        // measures 30 ms without the clock moving.
        QosApiReceive(module.ref, answer.data(), int32_t(answer.size()), 0x0A000001u, 7673, now);
        const QosInfo info = Info(module.ref, id);
        EXPECT_EQ(info.statusFlags, step.flags) << step.roundTrip;
        EXPECT_EQ(info.minimumRoundTrip, step.minimum) << step.roundTrip;
        EXPECT_EQ(info.medianRoundTrip, step.median) << step.roundTrip;
    }
    const QosInfo info = Info(module.ref, id);
    EXPECT_EQ(info.answers, 4u);
    EXPECT_EQ(info.serviceDataLength, 3u);
    EXPECT_EQ(info.serviceData[0], 30);
    EXPECT_EQ(info.serviceData[2], 32);
    EXPECT_EQ(info.externalAddress[2], 0x12);
    EXPECT_EQ(info.externalAddress[3], 0x34);
    EXPECT_EQ(info.externalAddress[4], 10);
    EXPECT_EQ(info.externalAddress[7], 0x63);
    // Answers past the 64 samples are taken without overrunning the list.
    for (int i = 0; i < 70; ++i)
    {
        const std::vector<uint8_t> answer = Answer(id, 1, now - 1, 0, 30);
        QosApiReceive(module.ref, answer.data(), int32_t(answer.size()), 0x0A000001u, 7673, now);
    }
    EXPECT_EQ(Info(module.ref, id).minimumRoundTrip, 1u);
    // An unknown id counts as unmatched.
    const std::vector<uint8_t> stray = Answer(id + 1, 1, now, 0, 30);
    QosApiReceive(module.ref, stray.data(), int32_t(stray.size()), 0x0A000001u, 7673, now);
    // The count is 1, so the malformed packets sent earlier, which carried a known id, were not
    // counted as unmatched.
    EXPECT_EQ(ListStats(module.ref)[3], 1u);

    QosApiUpdate(module.ref);
    ASSERT_FALSE(events.status.empty());
    EXPECT_EQ(events.status.back().currentFlags, info.statusFlags);
    // The copy shows 74 answers, not the 4 present when the flags last changed: receiving only
    // updates the request, and the update pass reports it with the values of that moment.
    EXPECT_EQ(events.infos.back().answers, 74u);
}

TEST(QosApi, ProbeCountsRetriesAndTimeOut)
{
    SocketLayerScope sockets;
    QosClock clock;
    Module module;
    QosApiControl(module.ref, NetSelector("lprt"), FreeUdpPort(), nullptr);
    QosApiControl(module.ref, NetSelector("rira"), 50, nullptr);
    // Probe counts are brought into range: 0 becomes 1, and 100 becomes 64.
    const uint32_t none = QosApiRequest(module.ref, "$0a000001", 0, 0);
    const uint32_t many = QosApiRequest(module.ref, "$0a000001", 100, 0);
    EXPECT_EQ(QosApiRequest(module.ref, "0a000001", 1, 0), 0u);
    // The clock stands still during these passes, so no retry can fall due and the counts show
    // first sends only.
    for (int i = 0; i < 100; ++i)
        QosApiUpdate(module.ref);
    EXPECT_EQ(Info(module.ref, none).probesSent, 1u);
    EXPECT_EQ(Info(module.ref, many).probesSent, 64u);
    // Only the missing probes go again, once the retry interval (at least 200 ms) has passed.
    const uint32_t now = QosTestTick();
    for (int i = 0; i < 60; ++i)
    {
        const std::vector<uint8_t> answer = Answer(many, 1, now - 3, 0, 30);
        QosApiReceive(module.ref, answer.data(), int32_t(answer.size()), 0x0A000001u, 7673, now);
    }
    clock.Advance(200);
    QosApiUpdate(module.ref);
    EXPECT_EQ(Info(module.ref, many).probesSent, 64u);
    clock.Advance(1);
    for (int i = 0; i < 10; ++i)
        QosApiUpdate(module.ref);
    // While the request is unfinished, probesSent does not show the repeats, so it still reads 64.
    // Four of 64 answers are missing, and the 68 checked after completion shows that just those
    // four were sent again.
    EXPECT_EQ(Info(module.ref, many).probesSent, 64u);
    EXPECT_EQ(Info(module.ref, none).probesSent, 1u);
    for (int i = 0; i < 4; ++i)
    {
        const std::vector<uint8_t> answer = Answer(many, 1, now - 3, 0, 30);
        QosApiReceive(module.ref, answer.data(), int32_t(answer.size()), 0x0A000001u, 7673, now);
    }
    // Complete: the re-sent probes are counted in.
    EXPECT_EQ(Info(module.ref, many).probesSent, 64u + 4u);
    EXPECT_NE(Info(module.ref, many).statusFlags & kQosStatusComplete, 0u);
    // The unanswered request is now 5201 ms old and times out. The completed one is just as old
    // but must not gain the flag.
    clock.Advance(5000);
    QosApiUpdate(module.ref);
    EXPECT_EQ(Info(module.ref, none).statusFlags & kQosStatusTimedOut, kQosStatusTimedOut);
    EXPECT_EQ(Info(module.ref, many).statusFlags & kQosStatusTimedOut, 0u);
}

// A measurement makes its next request from the callback as the last one ends. The update pass
// calls the callback after reading its clock, and the clock may move on meanwhile: the new
// request must not count as timed out by that pass, nor by the next.
struct Chain
{
    QosClock* clock = nullptr;
    uint32_t next = 0;
    std::vector<QosInfo> ended;
};

void MakeNextWhenOneEnds(QosApiRef* ref, QosEvent* event, int32_t kind, uintptr_t user)
{
    auto* chain = reinterpret_cast<Chain*>(user);
    // The kind is tested first, so info is read only for status events, and changes that do not
    // end a request are ignored.
    if (kind != kQosEventStatus || (event->info->statusFlags & (kQosStatusTimedOut | kQosStatusComplete)) == 0)
        return;
    chain->ended.push_back(*event->info);
    if (chain->next == 0)
    {
        // The clock moves before the request is made, so the new request starts 3 ms later than
        // the tick the running pass has already read.
        chain->clock->Advance(3);
        chain->next = QosApiRequest(ref, "$0a000001", 1, 0);
    }
}

TEST(QosApi, ARequestMadeDuringAnUpdateIsNotTimedOutByIt)
{
    SocketLayerScope sockets;
    QosClock clock;
    Chain chain;
    chain.clock = &clock;
    Module module(MakeNextWhenOneEnds, reinterpret_cast<uintptr_t>(&chain));
    QosApiControl(module.ref, NetSelector("lprt"), FreeUdpPort(), nullptr);
    const uint32_t first = QosApiRequest(module.ref, "$0a000001", 1, 0);
    ASSERT_NE(first, 0u);
    // A second request behind the first, so the pass goes on past the callback to the new one.
    clock.Advance(4000);
    const uint32_t second = QosApiRequest(module.ref, "$0a000001", 1, 0);
    // The first request is now 5001 ms old and past the time-out, the second only 1001 ms.
    clock.Advance(1001);
    QosApiUpdate(module.ref);
    // The pass read 7005001, but the new request starts at 7005004. A plain unsigned age would be
    // -3, or 4294967293 ms, far beyond the time-out, so a start later than the pass's tick has to
    // count as not expired.
    EXPECT_EQ(Info(module.ref, second).statusFlags & kQosStatusTimedOut, 0u);
    ASSERT_EQ(chain.ended.size(), 1u);
    EXPECT_EQ(chain.ended[0].requestId, first);
    ASSERT_NE(chain.next, 0u);
    QosApiUpdate(module.ref);
    EXPECT_EQ(Info(module.ref, chain.next).statusFlags & kQosStatusTimedOut, 0u) << "3 ms old";
    EXPECT_EQ(chain.ended.size(), 1u);
    // Its own time-out still comes, after the second's.
    clock.Advance(5001);
    QosApiUpdate(module.ref);
    EXPECT_EQ(Info(module.ref, chain.next).statusFlags & kQosStatusTimedOut, kQosStatusTimedOut);
    ASSERT_EQ(chain.ended.size(), 3u);
    EXPECT_EQ(chain.ended[1].requestId, second);
    EXPECT_EQ(chain.ended[2].requestId, chain.next);
}

TEST(QosApi, HostLookupWait)
{
    SocketLayerScope sockets;
    EXPECT_EQ(HostLookupWait("127.0.0.1", 2000), kLoopback);
    EXPECT_EQ(HostLookupWait("localhost", 5000), kLoopback);
    const auto start = std::chrono::steady_clock::now();
    // The "invalid" top-level domain is reserved and does not resolve, so 0 comes back whether the
    // lookup fails or the 300 ms run out. The 20 second bound is deliberately loose: it only
    // catches a wait that ignores its limit.
    EXPECT_EQ(HostLookupWait("name.that.does.not.resolve.invalid", 300), 0u);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}
} // namespace
