#pragma once
// For tests of machines that race each other on this one: a loopback address of its own for each
// machine, on which every peer port is free.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "network/peer_ports.h"

namespace online_test
{
// The ports a game takes for its peers: the peer connections', the tunnel's and the voice's.
constexpr uint16_t kPeerPorts[] = {1899, 3659, 6000};

// The local addresses (host order) on which a UDP socket of this machine holds the port, as the
// system's table of UDP sockets lists them; 0 stands for every address.
inline std::vector<uint32_t> UdpPortHolders(uint16_t port)
{
    std::vector<uint32_t> holders;
    std::ifstream table("/proc/net/udp");
    std::string line;
    std::getline(table, line); // the heading
    while (std::getline(table, line))
    {
        unsigned slot = 0, address = 0, localPort = 0;
        if (std::sscanf(line.c_str(), " %u: %8X:%4X", &slot, &address, &localPort) == 3 && localPort == port)
            holders.push_back(ntohl(address)); // the address's bytes as the machine stores them
    }
    return holders;
}

// Whether something on this machine holds the port on every address at once (0.0.0.0, as a game
// started by hand binds), which leaves it free on none.
inline bool HeldOnEveryAddress(uint16_t port)
{
    const std::vector<uint32_t> holders = UdpPortHolders(port);
    return std::find(holders.begin(), holders.end(), 0u) != holders.end();
}

// Which peer ports something on this machine holds on every address at once: "" when none is.
inline std::string PeerPortsHeldEverywhere()
{
    std::string held;
    for (const uint16_t port : kPeerPorts)
        if (HeldOnEveryAddress(port))
            held += (held.empty() ? "" : ", ") + std::to_string(port);
    return held;
}

// Whether every peer port binds on the address (host order) now.
inline bool PeerPortsFreeOn(uint32_t address)
{
    for (const uint16_t port : kPeerPorts)
        if (!PeerPortFree(port, address))
            return false;
    return true;
}

// Why no address was found, for the test's message.
inline std::string NoFreeLoopbackAddress()
{
    const std::string held = PeerPortsHeldEverywhere();
    return held.empty() ? "no loopback address with the peer ports free"
                        : "another program on this machine holds the peer ports " + held +
                              " on every address (0.0.0.0), so no loopback address has them free";
}

// A loopback address (host order) on which every peer port is free now, other than those given:
// each game of a test binds its sockets on an address of its own (127.x.y.1, never 127.0.0.1,
// where a game started by hand binds), probed by binding every peer port on that very address,
// so two games on this machine, or another test's, never share a port. A port another program
// holds on every address (a game a player started, which binds them so) is free on none: there
// the test's game takes the next free one, as any second game on a machine does, so the probe
// leaves that port out rather than wait for the other program to end. 0 when none is found
// (NoFreeLoopbackAddress says why).
inline uint32_t FreeLoopbackAddress(const std::vector<uint32_t>& taken = {})
{
    static uint32_t draws = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    for (uint32_t attempt = 0;; ++attempt)
    {
        if (attempt != 0 && attempt % 400 == 0)
        {
            if (std::chrono::steady_clock::now() > deadline)
                return 0;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        const uint32_t address =
            0x7F000000u | (((uint32_t(getpid()) * 31u + ++draws * 7919u) % 0xFFFEu + 1u) << 8) | 1u;
        if (std::find(taken.begin(), taken.end(), address) != taken.end())
            continue;
        bool free = true;
        for (const uint16_t port : kPeerPorts)
        {
            if (PeerPortFree(port, address))
                continue;
            if (!HeldOnEveryAddress(port))
            {
                free = false;
                break;
            }
        }
        if (free)
            return address;
    }
}
} // namespace online_test
