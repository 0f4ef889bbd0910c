#pragma once
// Tests and harnesses only: runs the socket layer for as long as the object lives (when it was
// not running already), as the game's start-up does for its connections.
#include <cstdint>

#include "netsdk/base/net_lib.h"
#include "netsdk/base/socket_layer.h"

class SocketLayerScope
{
public:
    SocketLayerScope() : m_started(SocketCreate(0) == 0) {}
    ~SocketLayerScope()
    {
        if (m_started)
            SocketDestroy(0);
    }
    SocketLayerScope(const SocketLayerScope&) = delete;
    SocketLayerScope& operator=(const SocketLayerScope&) = delete;

private:
    bool m_started;
};

// A UDP port nobody holds at the moment of asking: bound on any address, read back, given up.
inline uint16_t FreeUdpPort()
{
    SocketRecord* probe = SocketOpen(AF_INET, kSocketDatagram, 0);
    sockaddr any{};
    SockaddrInit(&any, AF_INET);
    SocketBind(probe, &any, sizeof any);
    sockaddr bound{};
    SocketInfo(probe, NetSelector("bind"), 0, &bound, sizeof bound);
    SocketClose(probe);
    return SockaddrInGetPort(&bound);
}
