#include "netsdk/game/proto_advt.h"

#include "netsdk/base/net_lib.h"
#include "netsdk/base/socket_layer.h"
#include "netsdk/base/socket_layer_scope.h"
#include "netsdk/game/comm_udp.h"
#include "netsdk/game/gm_util.h"
#include "netsdk/game/transport_peer.h"
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
std::string HexOf(const std::string& text)
{
    return text.empty() ? "-" : TransportPeer::Hex(text.data(), text.size());
}

// Broadcasts leave the machine's own interfaces alone: the tests below run only inside the
// network that lan_namespace.sh makes, which this test starts.
TEST(ProtoAdvtNetwork, RunsInANetworkOfItsOwn)
{
    if (std::getenv("DOV_LAN_PEER_PID") != nullptr)
        GTEST_SKIP() << "already inside";
    if (std::system("unshare -rn true > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "this machine gives no user and network namespaces";
    char self[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
    const std::string command = std::string("unshare -rn sh ") + DOV_LAN_NAMESPACE + "/lan_namespace.sh " + self +
                                " --gtest_filter='ProtoAdvtLan*'";
    EXPECT_EQ(std::system(command.c_str()), 0);
}

class ProtoAdvtLanTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char* pid = std::getenv("DOV_LAN_PEER_PID");
        if (pid == nullptr)
            GTEST_SKIP() << "runs inside the network of ProtoAdvtNetwork.RunsInANetworkOfItsOwn";
        ASSERT_TRUE(peer.Start({"nsenter", "-t", pid, "-n"}));
        ASSERT_EQ(peer.Command("abind"), "ok");
    }

    void TearDown() override
    {
        for (int32_t k = 0; k < references; ++k)
            ProtoAdvtDestroy(advt);
    }

    ProtoAdvt* Create(int32_t size)
    {
        advt = ProtoAdvtCreate(size);
        ++references;
        return advt;
    }

    // Waits for the exchange of an arrival to change the table.
    bool Heard(uint32_t before)
    {
        for (int32_t wait = 0; wait < 400; ++wait)
        {
            if (ProtoAdvtExchange(advt) != before)
                return true;
            platform::SleepMs(5);
        }
        return false;
    }

    // Waits, running the exchange, for the far host's announcement to be found or to be gone.
    bool Located(const char* name, bool present)
    {
        for (int32_t wait = 0; wait < 400; ++wait)
        {
            ProtoAdvtExchange(advt);
            if ((ProtoAdvtLocate(advt, "race", name, nullptr, 5) == 0x0A090002u) == present)
                return true;
            platform::SleepMs(5);
        }
        return false;
    }

    // The far host's next datagram that is not a query of ours.
    std::string PeerHears()
    {
        std::string answer;
        do
            answer = peer.Command("arecv 2000");
        while (answer.rfind("query ", 0) == 0);
        return answer;
    }

    SocketLayerScope layer;
    ManualNetTick tick{700000};
    TransportPeer peer;
    ProtoAdvt* advt = nullptr;
    int32_t references = 0;
    std::atomic<bool> otherDone{false};
};

TEST_F(ProtoAdvtLanTest, AnnouncementsAreBroadcastWithTheirIntervalsKeptInRange)
{
    ASSERT_NE(Create(4), nullptr);
    EXPECT_EQ(peer.Command("arecv 2000"), "query 10.9.0.1");
    EXPECT_EQ(ProtoAdvtCreate(8), advt); // one module, counted
    ++references;
    EXPECT_EQ(ProtoAdvtAnnounce(advt, "", "n", "", "a", 0), -1);
    EXPECT_EQ(ProtoAdvtAnnounce(advt, "race", "", "", "a", 0), -2);
    EXPECT_EQ(ProtoAdvtAnnounce(advt, "race", "n", nullptr, "a", 0), -3);
    EXPECT_EQ(ProtoAdvtAnnounce(advt, "race", "n", "", nullptr, 0), -4);

    struct Case
    {
        const char* name;
        int32_t interval;
        int32_t sent;
    };
    const Case cases[] = {{"one", 1, 2}, {"zero", 0, 30}, {"many", 300, 250}, {"five", 5, 5}};
    for (const Case& c : cases)
    {
        ASSERT_EQ(ProtoAdvtAnnounce(advt, "race", c.name, "a note", kProtoAdvtServices, c.interval), 0);
        EXPECT_EQ(peer.Command("arecv 2000"), "advt 10.9.0.1 " + std::to_string(c.sent) + " 700000 " + HexOf("race") +
                                                  " " + HexOf(c.name) + " " + HexOf("a note") + " " +
                                                  HexOf("TCP:~1:1024\tUDP:~1:1024"));
    }
    // The same kind and name, letters in another case, with a new note: one record, sent at once.
    tick.Advance(10);
    ASSERT_EQ(ProtoAdvtAnnounce(advt, "RACE", "FIVE", "new note", kProtoAdvtServices, 5), 0);
    EXPECT_EQ(PeerHears(), "advt 10.9.0.1 5 700000 " + HexOf("race") + " " + HexOf("five") + " " + HexOf("new note") +
                               " " + HexOf("TCP:~1:1024\tUDP:~1:1024"));
    // Unchanged: nothing goes.
    ASSERT_EQ(ProtoAdvtAnnounce(advt, "race", "five", "new note", kProtoAdvtServices, 5), 0);
    EXPECT_EQ(peer.Command("arecv 100"), "none");

    // Cancelling sends the last datagram with an empty address text at once.
    EXPECT_EQ(ProtoAdvtCancel(advt, "race", "one"), 0);
    EXPECT_EQ(PeerHears(), "advt 10.9.0.1 2 700000 " + HexOf("race") + " " + HexOf("one") + " " + HexOf("a note") + " -");
    EXPECT_EQ(ProtoAdvtCancel(advt, "race", "one"), -1);
}

TEST_F(ProtoAdvtLanTest, AQueryBringsOwnAnnouncementsWithinASecond)
{
    ASSERT_NE(Create(4), nullptr);
    ProtoAdvtAnnounce(advt, "race", "slow", "", "UDP:~1:5", 30);
    PeerHears();
    // Due again 250 ms after it was made, then every 30 s.
    tick.Advance(249);
    ProtoAdvtExchange(advt);
    EXPECT_EQ(peer.Command("arecv 100"), "none");
    tick.Advance(1);
    ProtoAdvtExchange(advt);
    EXPECT_NE(PeerHears(), "none");
    tick.Advance(5000);
    peer.Command("aquery 10.9.0.1");
    // Once the exchange has read the query the announcement is due 1000 ms from now. (Its
    // arrival runs the exchange unless the lock is taken; the clock stands still, so the idle
    // pass that would catch up never comes: run it here.)
    for (int32_t k = 0; k < 40; ++k)
        ProtoAdvtExchange(advt), platform::SleepMs(5);
    tick.Advance(999);
    ProtoAdvtExchange(advt);
    EXPECT_EQ(peer.Command("arecv 100"), "none");
    tick.Advance(1);
    ProtoAdvtExchange(advt);
    EXPECT_EQ(PeerHears().substr(0, 19), "advt 10.9.0.1 30 70");
}

TEST_F(ProtoAdvtLanTest, HeardAnnouncementsAreListedLocatedAndExpire)
{
    ASSERT_NE(Create(4), nullptr);
    ProtoAdvtAnnounce(advt, "race", "Mine", "own", "UDP:~1:7", 30);
    peer.Command("aadv 10.9.0.1 5 77 " + HexOf("race") + " " + HexOf("Bravo") + " " + HexOf("fast") + " " +
                 HexOf("TCP:~1:2000\tUDP:~1:2001\tXYZ:~2:1\tbad"));
    ASSERT_TRUE(Located("Bravo", true));
    char buffer[256];
    EXPECT_EQ(ProtoAdvtQuery(advt, "RACE", "", buffer, sizeof buffer, 0), 2);
    EXPECT_STREQ(buffer, "Bravo\tfast\tTCP:10.9.0.2:2000\nBravo\tfast\tUDP:10.9.0.2:2001\n");
    EXPECT_EQ(ProtoAdvtQuery(advt, "race", "UDP", buffer, sizeof buffer, 0), 1);
    EXPECT_STREQ(buffer, "Bravo\tfast\tUDP:10.9.0.2:2001\n");
    // Our own, heard back from the broadcast, only when asked for.
    for (int32_t wait = 0; wait < 400 && ProtoAdvtQuery(advt, "race", "UDP", buffer, sizeof buffer, 1) < 2; ++wait)
        platform::SleepMs(5), ProtoAdvtExchange(advt);
    EXPECT_EQ(ProtoAdvtQuery(advt, "race", "UDP", buffer, sizeof buffer, 1), 2);
    EXPECT_NE(std::strstr(buffer, "Mine\town\tUDP:10.9.0.1:7\n"), nullptr);
    EXPECT_EQ(ProtoAdvtQuery(advt, "race", "", buffer, 4, 0), -1);
    // Room for the first line and five bytes, not for the second.
    const int32_t first = int32_t(std::strlen("Bravo\tfast\tTCP:10.9.0.2:2000\n"));
    EXPECT_EQ(ProtoAdvtQuery(advt, "race", "", buffer, first + 5, 0), 1);
    EXPECT_STREQ(buffer, "Bravo\tfast\tTCP:10.9.0.2:2000\n...\n");
    EXPECT_EQ(ProtoAdvtQuery(advt, "race", "", buffer, first + 4, 0), 0);
    EXPECT_STREQ(buffer, "...\n");

    uint32_t local = 0;
    EXPECT_EQ(ProtoAdvtLocate(advt, "race", "bravo", &local, 5), 0x0A090002u);
    EXPECT_EQ(local, 0x0A090001u);
    EXPECT_EQ(ProtoAdvtLocate(advt, nullptr, nullptr, &local, 5), 0x0A090002u);
    EXPECT_EQ(ProtoAdvtLocate(advt, "race", "Mine", &local, 5), 5u); // this host's own

    // Last heard at 700000 with an interval of 5: gone once 11000 ms have passed.
    tick.Set(711000);
    ProtoAdvtExchange(advt);
    EXPECT_EQ(ProtoAdvtLocate(advt, "race", "bravo", nullptr, 5), 0x0A090002u);
    tick.Set(711001);
    ProtoAdvtExchange(advt);
    EXPECT_EQ(ProtoAdvtLocate(advt, "race", "bravo", nullptr, 5), 5u);

    // A withdrawal (an empty address text) removes it at once.
    peer.Command("aadv 10.9.0.1 5 78 " + HexOf("race") + " " + HexOf("Charlie") + " - " + HexOf("UDP:~1:1"));
    ASSERT_TRUE(Located("charlie", true));
    peer.Command("aadv 10.9.0.1 5 78 " + HexOf("race") + " " + HexOf("Charlie") + " - -");
    EXPECT_TRUE(Located("charlie", false));
}

// Heard 11000 ms before the clock wraps, with an interval of 5: the expiry that wraps to 0 is kept
// as 1, so the entry stays listed over the wrap and goes once the clock passes 1.
TEST_F(ProtoAdvtLanTest, AnExpiryThatWrapsToZeroIsKeptUntilTheClockPassesIt)
{
    tick.Set(0xFFFFFFFFu - 11000u + 1u);
    ASSERT_NE(Create(4), nullptr);
    peer.Command("aadv 10.9.0.1 5 77 " + HexOf("race") + " " + HexOf("Wrap") + " - " + HexOf("UDP:~1:9"));
    ASSERT_TRUE(Located("Wrap", true));
    // A query cut short by its buffer leaves the table to other threads.
    char small[8];
    EXPECT_EQ(ProtoAdvtQuery(advt, "race", "", small, sizeof small, 0), 0);
    EXPECT_STREQ(small, "...\n");
    std::thread other([this] {
        char buffer[256];
        ProtoAdvtQuery(advt, "race", "", buffer, sizeof buffer, 0);
        otherDone = true;
    });
    for (int32_t wait = 0; wait < 400 && !otherDone; ++wait)
        platform::SleepMs(5);
    if (!otherDone)
    {
        other.detach();
        FAIL() << "the table stayed held";
    }
    other.join();
    tick.Set(1);
    ProtoAdvtExchange(advt);
    EXPECT_EQ(ProtoAdvtLocate(advt, "race", "wrap", nullptr, 5), 0x0A090002u);
    tick.Set(2);
    ProtoAdvtExchange(advt);
    EXPECT_EQ(ProtoAdvtLocate(advt, "race", "wrap", nullptr, 5), 5u);
}

TEST_F(ProtoAdvtLanTest, AFullTableIgnoresNewcomersAndLaterOnesTakeAnEntryOfTheirOwn)
{
    ASSERT_NE(Create(2), nullptr); // four entries at least
    for (uint32_t k = 0; k < 5; ++k)
    {
        const uint32_t changes = ProtoAdvtExchange(advt);
        peer.Command("aadv 10.9.0.1 9 " + std::to_string(100 + k) + " " + HexOf("race") + " " +
                     HexOf("n" + std::to_string(k)) + " - " + HexOf("UDP:~1:1"));
        EXPECT_EQ(Heard(changes), k < 4) << k;
    }
    EXPECT_EQ(ProtoAdvtLocate(advt, "race", "n3", nullptr, 0), 0x0A090002u);
    EXPECT_EQ(ProtoAdvtLocate(advt, "race", "n4", nullptr, 0), 0u);
    char buffer[512];
    EXPECT_EQ(ProtoAdvtQuery(advt, "race", "", buffer, sizeof buffer, 0), 4);
}

TEST_F(ProtoAdvtLanTest, EveryTextOfADatagramIsCutToItsFieldAndEnded)
{
    ASSERT_NE(Create(4), nullptr);
    // Kind and name fill their 32 bytes with no terminator; the entry keeps 31 of each.
    const std::string kind(32, 'k');
    const std::string name(32, 'N');
    const std::string note(192, 'o');
    const uint32_t changes = ProtoAdvtExchange(advt);
    peer.Command("aadv 10.9.0.1 9 5 " + HexOf(kind) + " " + HexOf(name) + " " + HexOf(note) + " " +
                 HexOf("UDP:~1:1\t" + std::string(111, 'a')));
    ASSERT_TRUE(Heard(changes));
    char buffer[512];
    ASSERT_EQ(ProtoAdvtQuery(advt, kind.substr(0, 31).c_str(), "", buffer, sizeof buffer, 0), 1);
    EXPECT_EQ(std::string(buffer), name.substr(0, 31) + "\t" + note.substr(0, 191) + "\tUDP:10.9.0.2:1\n");
    ProtoAdvtDatagramT read{};
    uint8_t datagram[kProtoAdvtDatagram];
    std::memset(datagram, 'x', sizeof datagram);
    std::memcpy(datagram, "gOt", 3);
    ASSERT_EQ(ProtoAdvtRead(datagram, sizeof datagram, &read), 1);
    EXPECT_EQ(std::strlen(read.kind), 31u);
    EXPECT_EQ(std::strlen(read.name), 31u);
    EXPECT_EQ(std::strlen(read.note), 191u);
    EXPECT_EQ(std::strlen(read.address), 119u);
    EXPECT_EQ(ProtoAdvtRead(datagram, 2, &read), 0);
    datagram[1] = 'o';
    EXPECT_EQ(ProtoAdvtRead(datagram, sizeof datagram, &read), 0);
}

TEST_F(ProtoAdvtLanTest, BroadcastPacketsOfTheCommEndpointReachTheWholeNetwork)
{
    // A socket of this host on the far host's port: only a broadcast reaches it.
    const int here = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(kProtoAdvtPort);
    ASSERT_EQ(bind(here, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
    CommRef* comm = CommUDPConstruct(200, 8, 8);
    struct Closer
    {
        int socket;
        CommRef* comm;
        ~Closer()
        {
            close(socket);
            comm->Destroy(comm);
        }
    } closer{here, comm};
    peer.Command("host 10.9.0.1");
    ASSERT_EQ(comm->Connect(comm, "10.9.0.2:0:9999#lan"), 0);
    CommUDPUpdate();
    const std::vector<std::string> request = TransportPeer::Words(peer.Command("crecv 2000"));
    ASSERT_EQ(request.size(), 6u);
    peer.Command("csend " + request[3] + " 2 0 " + request[2] + " -");
    for (int32_t wait = 0; wait < 400 && comm->Status(comm) != kCommStatusOnline; ++wait)
        platform::SleepMs(5), CommUDPUpdate();
    ASSERT_EQ(comm->Status(comm), kCommStatusOnline);
    EXPECT_EQ(comm->Send(comm, "to-one", 6, kCommUnreliable), 1);
    EXPECT_EQ(comm->Send(comm, "to-all", 6, kCommUnreliable | kCommBroadcast), 1);
    EXPECT_EQ(peer.Command("crecv 2000"), "comm 128 255 " + request[3] + " " + HexOf("to-one") + " -");
    EXPECT_EQ(peer.Command("crecv 2000"), "comm 129 255 " + request[3] + " " + HexOf("to-all") + " -");
    timeval wait{2, 0};
    setsockopt(here, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    char got[64] = {};
    const ssize_t length = recv(here, got, sizeof got, 0);
    ASSERT_EQ(length, 14);
    EXPECT_EQ(std::string(got + 8, 6), "to-all");
}

TEST_F(ProtoAdvtLanTest, TheConnectionUtilityFindsThePeerAndTheHigherAddressListens)
{
    GmUtil* util = GmUtilCreate();
    ASSERT_EQ(GmUtilConnect(util, kGmUtilFind, ":7001:7002#lan", CommUDPConstruct), 0);
    // The utility's advertiser is the process's one; this reference runs its exchange.
    ASSERT_NE(Create(8), nullptr);
    EXPECT_EQ(GmUtilComplete(util), nullptr);
    // It announces itself under the address text.
    EXPECT_EQ(PeerHears(), "advt 10.9.0.1 30 700000 " + HexOf("GmUtil") + " " + HexOf(":7001:7002#lan") + " - " +
                               HexOf("TCP:~1:1024\tUDP:~1:1024"));
    // The far host, 10.9.0.2, announces the same game: it is above this one, so this side connects.
    peer.Command("aadv 10.9.0.1 30 9 " + HexOf("GmUtil") + " " + HexOf(":7001:7002#lan") + " - " +
                 HexOf("TCP:~1:1024\tUDP:~1:1024"));
    CommRef* link = nullptr;
    for (int32_t wait = 0; wait < 400 && GmUtilStatus(util, int32_t(NetSelector("hprt")), nullptr, 0) == 0; ++wait)
    {
        ProtoAdvtExchange(advt);
        link = GmUtilComplete(util);
        platform::SleepMs(5);
    }
    EXPECT_EQ(link, nullptr);
    EXPECT_EQ(GmUtilStatus(util, int32_t(NetSelector("join")), nullptr, 0), 1);
    EXPECT_EQ(GmUtilStatus(util, int32_t(NetSelector("hprt")), nullptr, 0), 7001);
    GmUtilDestroy(util);
}
TEST_F(ProtoAdvtLanTest, TheLastReferenceWithdrawsEveryAnnouncement)
{
    ASSERT_NE(Create(4), nullptr);
    ASSERT_NE(Create(4), nullptr);
    ProtoAdvtAnnounce(advt, "race", "Leaving", "", "UDP:~1:9", 30);
    EXPECT_EQ(PeerHears().substr(0, 24), "advt 10.9.0.1 30 700000 ");
    ProtoAdvtDestroy(advt);
    --references;
    EXPECT_EQ(peer.Command("arecv 100"), "none");
    ProtoAdvtDestroy(advt);
    --references;
    EXPECT_EQ(PeerHears(), "advt 10.9.0.1 30 700000 " + HexOf("race") + " " + HexOf("Leaving") + " - -");
}

TEST_F(ProtoAdvtLanTest, TheConnectionUtilityAdvertisesListsAndCancelsGames)
{
    GmUtil* util = GmUtilCreate();
    GmUtilControl(util, int32_t(NetSelector("advf")), 7);
    GmUtilAdvertise(util, "race", "Hosted", "by me");
    EXPECT_EQ(PeerHears(), "advt 10.9.0.1 7 700000 " + HexOf("race") + " " + HexOf("Hosted") + " " + HexOf("by me") +
                               " " + HexOf("TCP:~1:1024\tUDP:~1:1024"));
    ASSERT_NE(Create(8), nullptr);
    peer.Command("aadv 10.9.0.1 5 3 " + HexOf("race") + " " + HexOf("Theirs") + " " + HexOf("n") + " " +
                 HexOf("UDP:~1:3658"));
    ASSERT_TRUE(Located("Theirs", true));
    char buffer[128];
    // The kind kept by the advertising; this host's own game is not listed.
    EXPECT_EQ(GmUtilList(util, nullptr, buffer, sizeof buffer), 1);
    EXPECT_STREQ(buffer, "Theirs\tn\tUDP:10.9.0.2:3658\n");
    EXPECT_EQ(GmUtilList(util, "other", buffer, sizeof buffer), 0);
    EXPECT_EQ(GmUtilList(util, nullptr, buffer, 4), -1);
    uint32_t local = 0;
    EXPECT_EQ(GmUtilLocate(util, nullptr, "theirs", &local), 0x0A090002u);
    EXPECT_EQ(local, 0x0A090001u);
    GmUtilCancel(util, "race", "Hosted");
    EXPECT_EQ(PeerHears(), "advt 10.9.0.1 7 700000 " + HexOf("race") + " " + HexOf("Hosted") + " " + HexOf("by me") +
                               " -");
    GmUtilDestroy(util);
}

} // namespace
