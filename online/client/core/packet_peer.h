#pragma once
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "online/client/core/packet_header.h"

// Tests only: the server end of one plain connection on 127.0.0.1, driven byte by byte from the
// test so that it can cut packets where it likes, hold bytes back or stop reading. The client
// side is pumped through a callback while the peer waits.
namespace Fenra::Testing
{
using Bytes = std::vector<uint8_t>;

inline Bytes MakePacket(uint16_t component, uint16_t command, uint32_t type, uint32_t messageId,
                        const Bytes& payload, uint16_t error = 0, uint32_t user = 0, uint32_t flags = 0,
                        uint32_t extra = 0)
{
    Bytes packet(PacketHeader::kLargestSize);
    const uint32_t size = PacketHeader::write(packet.data(), uint32_t(payload.size()), component, command,
                                              error, type, user, flags, messageId, extra);
    packet.resize(size);
    packet.insert(packet.end(), payload.begin(), payload.end());
    return packet;
}

class PacketPeer
{
public:
    using Pump = std::function<void()>;

    // receiveBuffer: the kernel's receive buffer for the accepted socket (0 leaves the default).
    explicit PacketPeer(int receiveBuffer = 0)
    {
        m_listener = socket(AF_INET, SOCK_STREAM, 0);
        if (receiveBuffer > 0)
            setsockopt(m_listener, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof(receiveBuffer));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        if (bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
            listen(m_listener, 1) == 0 &&
            getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            m_port = ntohs(address.sin_port);
    }
    ~PacketPeer()
    {
        closeClient();
        if (m_listener >= 0)
            close(m_listener);
    }
    PacketPeer(const PacketPeer&) = delete;
    PacketPeer& operator=(const PacketPeer&) = delete;

    uint16_t port() const { return m_port; }

    // Waits for the client, pumping it meanwhile.
    bool accept(const Pump& pump)
    {
        return waitFor(pump,
                       [&]
                       {
                           pollfd wait{m_listener, POLLIN, 0};
                           if (poll(&wait, 1, 1) <= 0)
                               return false;
                           m_client = ::accept(m_listener, nullptr, nullptr);
                           return m_client >= 0;
                       });
    }
    bool send(const Bytes& bytes)
    {
        size_t sent = 0;
        while (sent < bytes.size())
        {
            const ssize_t n = ::send(m_client, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            sent += size_t(n);
        }
        return true;
    }
    // Exactly count bytes (at most chunk per read), pumping the client while they come.
    bool receive(size_t count, Bytes& out, const Pump& pump, size_t chunk = 65536)
    {
        out.clear();
        return waitFor(pump,
                       [&]
                       {
                           pollfd wait{m_client, POLLIN, 0};
                           if (poll(&wait, 1, 1) > 0)
                           {
                               uint8_t buffer[65536];
                               const size_t want = std::min({count - out.size(), chunk, sizeof(buffer)});
                               const ssize_t n = recv(m_client, buffer, want, 0);
                               if (n <= 0)
                                   return true;
                               out.insert(out.end(), buffer, buffer + n);
                           }
                           return out.size() == count;
                       }) &&
               out.size() == count;
    }
    // One whole packet: (header size, the packet's bytes).
    bool receivePacket(Bytes& packet, const Pump& pump)
    {
        Bytes fixed, extra, payload;
        if (!receive(PacketHeader::kFixedSize, fixed, pump))
            return false;
        PacketHeader header(fixed.data());
        const uint32_t extraSize = header.getExtraHeaderSize();
        if (extraSize != 0 && !receive(extraSize, extra, pump))
            return false;
        packet = fixed;
        packet.insert(packet.end(), extra.begin(), extra.end());
        const uint32_t length = PacketHeader(packet.data()).getPayloadLength();
        if (length != 0 && !receive(length, payload, pump))
            return false;
        packet.insert(packet.end(), payload.begin(), payload.end());
        return true;
    }
    // Closes the client's socket; reset sends a reset instead of an orderly end.
    void closeClient(bool reset = false)
    {
        if (m_client < 0)
            return;
        if (reset)
        {
            linger hard{1, 0};
            setsockopt(m_client, SOL_SOCKET, SO_LINGER, &hard, sizeof(hard));
        }
        close(m_client);
        m_client = -1;
    }

    template <class Done> static bool waitFor(const Pump& pump, Done done, int milliseconds = 10000)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        while (std::chrono::steady_clock::now() < deadline)
        {
            if (pump)
                pump();
            if (done())
                return true;
        }
        return false;
    }

private:
    int m_listener = -1;
    int m_client = -1;
    uint16_t m_port = 0;
};
} // namespace Fenra::Testing
