// The search for a loopback address of a game's own: every peer port binds on what it gives.
#include "network/loopback_address_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
// The peer ports bound on the address for as long as it lives, as a game binds them.
struct HeldPorts
{
    explicit HeldPorts(uint32_t address)
    {
        for (const uint16_t port : online_test::kPeerPorts)
        {
            const int held = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
            sockaddr_in at{};
            at.sin_family = AF_INET;
            at.sin_port = htons(port);
            at.sin_addr.s_addr = htonl(address);
            bound += held >= 0 && bind(held, reinterpret_cast<const sockaddr*>(&at), sizeof at) == 0 ? 1 : 0;
            sockets.push_back(held);
        }
    }
    ~HeldPorts()
    {
        for (const int held : sockets)
            if (held >= 0)
                close(held);
    }
    std::vector<int> sockets;
    size_t bound = 0;
};

// The peer ports a game binds on an address of its own: all but those another program of this
// machine holds on every address (where the game takes the next free one instead).
size_t BindablePeerPorts()
{
    size_t ports = 0;
    for (const uint16_t port : online_test::kPeerPorts)
    {
        const std::vector<uint32_t> holders = online_test::UdpPortHolders(port);
        ports += std::find(holders.begin(), holders.end(), 0u) == holders.end() ? 1 : 0;
    }
    return ports;
}

bool OwnLoopbackAddress(uint32_t address)
{
    return (address >> 24) == 127u && (address & 0xFFu) == 1u && address != 0x7F000001u;
}

TEST(LoopbackAddress, EachGameGetsAnAddressOfItsOwnOnWhichEveryPeerPortBinds)
{
    const uint32_t first = online_test::FreeLoopbackAddress();
    ASSERT_NE(first, 0u) << online_test::NoFreeLoopbackAddress();
    EXPECT_TRUE(OwnLoopbackAddress(first)) << std::hex << first;
    const size_t bindable = BindablePeerPorts();
    const HeldPorts firstGame(first);
    ASSERT_EQ(firstGame.bound, bindable) << "every peer port nobody holds everywhere was free there";
    // Its ports are now held on that address alone, and the table of sockets says so.
    EXPECT_FALSE(online_test::PeerPortsFreeOn(first));
    for (const uint16_t port : online_test::kPeerPorts)
    {
        const std::vector<uint32_t> holders = online_test::UdpPortHolders(port);
        if (std::find(holders.begin(), holders.end(), 0u) == holders.end())
        {
            EXPECT_NE(std::find(holders.begin(), holders.end(), first), holders.end()) << port;
        }
    }

    // The next game's address is another, free as well; one taken already is passed over.
    const uint32_t second = online_test::FreeLoopbackAddress();
    ASSERT_NE(second, 0u) << online_test::NoFreeLoopbackAddress();
    EXPECT_NE(second, first);
    EXPECT_TRUE(OwnLoopbackAddress(second)) << std::hex << second;
    const uint32_t third = online_test::FreeLoopbackAddress({second});
    ASSERT_NE(third, 0u) << online_test::NoFreeLoopbackAddress();
    EXPECT_NE(third, second);
    EXPECT_NE(third, first);
    const HeldPorts secondGame(second), thirdGame(third);
    EXPECT_EQ(secondGame.bound, bindable);
    EXPECT_EQ(thirdGame.bound, bindable);
}
} // namespace
