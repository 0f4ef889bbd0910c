#include "network/peer_ports.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

namespace peer_ports_test
{
// A UDP socket that holds a port on an address, as another game would; 0 for the port takes
// whichever the system gives.
struct HeldPort
{
    int fd = -1;
    uint16_t port = 0;
    HeldPort(uint32_t address, uint16_t wanted)
    {
        fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_port = htons(wanted);
        at.sin_addr.s_addr = htonl(address);
        if (fd >= 0 && bind(fd, reinterpret_cast<const sockaddr*>(&at), sizeof at) == 0)
        {
            socklen_t length = sizeof at;
            getsockname(fd, reinterpret_cast<sockaddr*>(&at), &length);
            port = ntohs(at.sin_port);
        }
    }
    ~HeldPort()
    {
        if (fd >= 0)
            close(fd);
    }
};

// A run of free ports on the address with room after it, found by holding one of the system's.
constexpr uint32_t kAddress = 0x7F00002Au; // 127.0.0.42: an address of its own for the test

uint16_t FreeRunStart(uint32_t length)
{
    for (int tries = 0; tries < 50; ++tries)
    {
        uint16_t start = 0;
        {
            HeldPort any(kAddress, 0);
            start = any.port;
        }
        if (start == 0 || start > 65535 - 2 * length)
            continue;
        bool free = true;
        for (uint32_t i = 0; i < length && free; ++i)
            free = PeerPortFree(uint16_t(start + i), kAddress);
        if (free)
            return start;
    }
    return 0;
}
} // namespace peer_ports_test

using namespace peer_ports_test;

// A second game finds the first's ports taken: each moves to the next free one, never onto the
// other's, and a port free from the start stays as it is.
TEST(PeerPorts, TakenPortsMoveToTheNextFreeOnes)
{
    const uint16_t start = FreeRunStart(8);
    ASSERT_NE(start, 0) << "no run of free ports on 127.0.0.42";
    const uint16_t tunnel = start, game = uint16_t(start + 3);

    const PeerPorts alone = PickPeerPorts({game, tunnel}, kAddress);
    EXPECT_EQ(alone.tunnel, tunnel);
    EXPECT_EQ(alone.game, game);

    HeldPort firstTunnel(kAddress, tunnel), firstGame(kAddress, game);
    ASSERT_EQ(firstTunnel.port, tunnel);
    ASSERT_EQ(firstGame.port, game);
    const PeerPorts second = PickPeerPorts({game, tunnel}, kAddress);
    EXPECT_EQ(second.tunnel, tunnel + 1);
    EXPECT_EQ(second.game, game + 1);

    // With the ports after the tunnel's taken up to the game's, the tunnel's search passes them
    // and the game's search skips the port the tunnel now has.
    HeldPort next1(kAddress, uint16_t(tunnel + 1)), next2(kAddress, uint16_t(tunnel + 2));
    HeldPort gameNext(kAddress, uint16_t(game + 1));
    const PeerPorts third = PickPeerPorts({game, tunnel}, kAddress);
    EXPECT_EQ(third.tunnel, game + 2);
    EXPECT_EQ(third.game, game + 3);
}

// A port held on every address is taken on each one; one held on another address alone leaves it
// free here.
TEST(PeerPorts, AddressesOfTheHolder)
{
    const uint16_t start = FreeRunStart(2);
    ASSERT_NE(start, 0);
    {
        HeldPort everywhere(0, start);
        ASSERT_EQ(everywhere.port, start);
        EXPECT_FALSE(PeerPortFree(start, kAddress));
        EXPECT_EQ(NextFreePeerPort(start, kAddress), start + 1);
    }
    {
        HeldPort elsewhere(0x7F00002Bu, start);
        ASSERT_EQ(elsewhere.port, start);
        EXPECT_TRUE(PeerPortFree(start, kAddress));
        EXPECT_FALSE(PeerPortFree(start, 0)) << "every address includes the other one";
        EXPECT_EQ(NextFreePeerPort(start, kAddress), start);
    }
}

// With nothing free in the whole search the usual port stays (the socket then takes what the
// system gives), and the search never runs past the last port.
TEST(PeerPorts, NothingFreeKeepsTheUsualPort)
{
    const uint16_t start = FreeRunStart(kPeerPortSearch);
    ASSERT_NE(start, 0);
    std::vector<HeldPort*> held;
    for (uint32_t i = 0; i < kPeerPortSearch; ++i)
        held.push_back(new HeldPort(kAddress, uint16_t(start + i)));
    EXPECT_EQ(NextFreePeerPort(start, kAddress), start);
    const bool pastFree = PeerPortFree(uint16_t(start + kPeerPortSearch), kAddress);
    for (HeldPort* h : held)
        delete h;
    if (pastFree)
    {
        EXPECT_EQ(NextFreePeerPort(start, kAddress, start), start + 1) << "besides skips the first";
    }
    EXPECT_EQ(NextFreePeerPort(65535, 0x7F00002Au, 65535), 65535) << "no port past 65535";
}
