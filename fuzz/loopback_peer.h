#pragma once
// The server side of the harnesses whose code under test connects out: a socket of 127.0.0.1
// (plain socket calls, no SDK), which takes the connection, reads whatever the client sent and
// answers with the input's bytes in pieces, then ends the connection in an orderly close or a
// reset.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace dovfuzz
{
class LoopbackPeer
{
public:
    LoopbackPeer()
    {
        m_listen = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_listen < 0 || bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            listen(m_listen, 4) != 0 || getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        m_port = ntohs(address.sin_port);
    }
    ~LoopbackPeer()
    {
        if (m_peer >= 0)
            close(m_peer);
        if (m_listen >= 0)
            close(m_listen);
    }
    LoopbackPeer(const LoopbackPeer&) = delete;
    LoopbackPeer& operator=(const LoopbackPeer&) = delete;

    uint16_t Port() const { return m_port; }
    // The taken connection's socket, -1 before one is taken.
    int Socket() const { return m_peer; }

    // Runs pump (the code under test's update) until the client's connection is taken, for at
    // most waitMs: false when none came.
    template <class Pump> bool Accept(Pump pump, int waitMs = 3000)
    {
        if (m_port == 0)
            return false;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
        while (std::chrono::steady_clock::now() < end)
        {
            pump();
            pollfd check{m_listen, POLLIN, 0};
            if (poll(&check, 1, 1) > 0)
            {
                m_peer = accept(m_listen, nullptr, nullptr);
                return m_peer >= 0;
            }
        }
        return false;
    }
    // What the client has sent so far, without waiting.
    std::string Drain()
    {
        std::string text;
        char buffer[4096];
        for (;;)
        {
            pollfd check{m_peer, POLLIN, 0};
            if (m_peer < 0 || poll(&check, 1, 0) <= 0)
                break;
            const ssize_t got = recv(m_peer, buffer, sizeof buffer, 0);
            if (got <= 0)
                break;
            text.append(buffer, size_t(got));
        }
        return text;
    }
    // Sends the bytes in pieces of piece bytes (all at once for 0).
    void Send(const std::string& bytes, size_t piece = 0)
    {
        if (piece == 0)
            piece = bytes.size();
        for (size_t at = 0; m_peer >= 0 && at < bytes.size(); at += piece)
        {
            const size_t n = bytes.size() - at < piece ? bytes.size() - at : piece;
            if (send(m_peer, bytes.data() + at, n, MSG_NOSIGNAL) < 0)
                break;
        }
    }
    // Closes the connection, in a reset when asked.
    void End(bool reset)
    {
        if (m_peer < 0)
            return;
        if (reset)
        {
            const linger now{1, 0};
            setsockopt(m_peer, SOL_SOCKET, SO_LINGER, &now, sizeof now);
        }
        close(m_peer);
        m_peer = -1;
    }

private:
    int m_listen = -1;
    int m_peer = -1;
    uint16_t m_port = 0;
};
} // namespace dovfuzz
