#pragma once
// For tests of machines that race each other on this one: a loopback address of its own for each
// machine, on which every peer port is free.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace online_test
{
// The ports a game takes for its peers: the peer connections', the tunnel's and the voice's.
constexpr uint16_t kPeerPorts[] = {1899, 3659, 6000};

// A loopback address (host order) on which every peer port is free now, other than those given:
// each game of a test binds its sockets on an address of its own, so two games on this machine,
// or another test's, never share a port. A game of another test that holds a peer port on every
// address leaves none free until it ends, so the search goes on for a generous while. 0 when
// none is found.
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
        bool free = std::find(taken.begin(), taken.end(), address) == taken.end();
        for (const uint16_t port : kPeerPorts)
        {
            if (!free)
                break;
            const int probe = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
            sockaddr_in at{};
            at.sin_family = AF_INET;
            at.sin_port = htons(port);
            at.sin_addr.s_addr = htonl(address);
            free = probe >= 0 && bind(probe, reinterpret_cast<const sockaddr*>(&at), sizeof at) == 0;
            if (probe >= 0)
                close(probe);
        }
        if (free)
            return address;
    }
}
} // namespace online_test
