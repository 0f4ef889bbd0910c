#pragma once
// Tests only: two game links on 127.0.0.1 that reach each other, made the way the peer
// connection manager makes one for each peer: a listening and a connecting comm endpoint over
// UDP, met through GmUtil, each wrapped in a game link. Both ends live in the test's process on
// ports of their own. Start the socket layer first (SocketLayerScope).
#include <string>
#include <vector>

#include "netsdk/base/socket_layer_scope.h"
#include "netsdk/game/comm_udp.h"
#include "netsdk/game/gm_util.h"
#include "netsdk/game/net_game_link.h"
#include "platform/clock.h"

class GameLinkPair
{
public:
    GameLinkPair() = default;
    GameLinkPair(const GameLinkPair&) = delete;
    GameLinkPair& operator=(const GameLinkPair&) = delete;
    ~GameLinkPair() { Close(); }

    // False when the two ends did not meet within a generous deadline. The width is the largest
    // packet payload, as the manager's 'mwid'.
    bool Open(int32_t width = 1000)
    {
        m_host = GmUtilCreate();
        m_join = GmUtilCreate();
        for (GmUtil* util : {m_host, m_join})
            GmUtilControl(util, int32_t(NetSelector("mwid")), width);
        const std::string port = std::to_string(FreeUdpPort());
        if (GmUtilConnect(m_host, kGmUtilListen, (":" + port + "#pair").c_str(), CommUDPConstruct) != 0 ||
            GmUtilConnect(m_join, kGmUtilConnect, ("127.0.0.1:" + port + "#pair").c_str(), CommUDPConstruct) != 0)
            return false;
        CommRef* hosted = nullptr;
        CommRef* joined = nullptr;
        for (int32_t wait = 0; wait < 2000 && (hosted == nullptr || joined == nullptr); ++wait)
        {
            if (hosted == nullptr)
                hosted = GmUtilComplete(m_host);
            if (joined == nullptr)
                joined = GmUtilComplete(m_join);
            if (hosted == nullptr || joined == nullptr)
                platform::SleepMs(5);
        }
        if (hosted == nullptr || joined == nullptr)
            return false;
        first = NetGameLinkCreate(hosted, 0, 0);
        second = NetGameLinkCreate(joined, 0, 0);
        return first != nullptr && second != nullptr;
    }

    // Gives the links' endpoints their due work (arrivals, resends, acknowledgements).
    static void Pump() { CommUDPUpdate(); }

    // The link's received packets of the game's two kinds, the way the player slots take them;
    // waits for at least `wanted` with a generous deadline (0: what is there now).
    static std::vector<NetGamePacket> Take(NetGameLinkRef* link, size_t wanted)
    {
        std::vector<NetGamePacket> got;
        for (int32_t wait = 0; wait < 2000; ++wait)
        {
            NetGamePacket packet{};
            while (NetGameLinkRecvFiltered(link, &packet, 1, 0) > 0)
                got.push_back(packet);
            if (got.size() >= wanted)
                break;
            platform::SleepMs(2);
            Pump();
        }
        return got;
    }

    void Close()
    {
        if (first != nullptr)
            NetGameLinkDestroy(first);
        if (second != nullptr)
            NetGameLinkDestroy(second);
        first = second = nullptr;
        // The GmUtil instances own the endpoints they completed.
        if (m_host != nullptr)
            GmUtilDestroy(m_host);
        if (m_join != nullptr)
            GmUtilDestroy(m_join);
        m_host = m_join = nullptr;
    }

    NetGameLinkRef* first = nullptr;
    NetGameLinkRef* second = nullptr;

private:
    GmUtil* m_host = nullptr;
    GmUtil* m_join = nullptr;
};
