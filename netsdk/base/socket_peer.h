#pragma once
// Tests only: the Python peer of testdata/socket_peer.py, started on 127.0.0.1 and stopped with
// the object (it also ends when the test process goes, as its input closes).
#include <cstdint>
#include <string>
#include <vector>

#include <sys/socket.h>

class SocketPeer
{
public:
    SocketPeer() = default;
    SocketPeer(const SocketPeer&) = delete;
    SocketPeer& operator=(const SocketPeer&) = delete;
    ~SocketPeer();

    // False when the peer did not come up.
    bool Start();
    void Stop();

    uint16_t TcpPort() const { return m_tcp; }
    uint16_t UdpPort() const { return m_udp; }
    uint16_t OtherUdpPort() const { return m_other; }
    // 127.0.0.1 with the port.
    static sockaddr Loopback(uint16_t port);

    // The lines the script prints for a moment: the web's dates in their three forms, and
    // Python's own e-mail form with a numeric zone.
    static std::vector<std::string> Dates(uint32_t seconds);

private:
    int m_pid = -1;
    int m_input = -1;
    uint16_t m_tcp = 0;
    uint16_t m_udp = 0;
    uint16_t m_other = 0;
};
