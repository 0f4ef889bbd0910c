/*
 * Finds ports by trial: each candidate is bound with a throwaway UDP socket, closed before the
 * answer comes back, so an answer reserves nothing.
 */
#include "network/peer_ports.h"

#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

bool PeerPortFree(uint16_t port, uint32_t address)
{
    const int probe = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (probe < 0)
        return false;
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(port);
    at.sin_addr.s_addr = htonl(address);
    const bool free = bind(probe, reinterpret_cast<const sockaddr*>(&at), sizeof at) == 0;
    close(probe);
    return free;
}

uint16_t NextFreePeerPort(uint16_t first, uint32_t address, uint16_t besides)
{
    for (uint32_t step = 0; step < kPeerPortSearch; ++step)
    {
        // Counted in 32 bits so that passing 65535 shows: from 65530 six ports are tried, with no
        // wrap to 0.
        const uint32_t port = uint32_t(first) + step;
        if (port > 65535)
            break;
        if (port != besides && PeerPortFree(uint16_t(port), address))
            return uint16_t(port);
    }
    return first;
}

PeerPorts PickPeerPorts(PeerPorts usual, uint32_t address)
{
    PeerPorts picked;
    picked.tunnel = NextFreePeerPort(usual.tunnel, address);
    // The tunnel's port is settled first, so the game's search can step over it.
    picked.game = NextFreePeerPort(usual.game, address, picked.tunnel);
    return picked;
}
