#pragma once
// The UDP ports this game takes for its peers. A second game on the same machine finds the usual
// ones taken by the first: it takes the next free ones instead, and tells the online services the
// ports it has, so that its peers still reach it.
#include <cstdint>

// The ports of the peer sockets: the game links' and the tunnel's, which the online services
// hand on to the other players.
struct PeerPorts
{
    uint16_t game = 0;
    uint16_t tunnel = 0;
};

// How far past its usual number a peer port is looked for.
constexpr uint32_t kPeerPortSearch = 64;

// Whether a UDP socket can bind the port on the address (host order; 0: every address) now.
bool PeerPortFree(uint16_t port, uint32_t address);

// The first port from `first` on, at most kPeerPortSearch of them, that is free on the address and
// is not `besides`; `first` itself when none is (the socket then takes what the system gives it).
uint16_t NextFreePeerPort(uint16_t first, uint32_t address, uint16_t besides = 0);

// The usual ports (game and tunnel), each moved on to the next free one where it is taken.
PeerPorts PickPeerPorts(PeerPorts usual, uint32_t address);
