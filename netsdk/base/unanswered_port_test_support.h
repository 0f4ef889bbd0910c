#pragma once
// For the tests of a connection nobody answers: a TCP port of 127.0.0.1 that no program listens
// on, and that none can take while the test runs.
#include <cstdint>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace net_test
{
// Bound by this process and never listened on: a connection to it is refused at once, and the
// port stays this process's until it ends, so no other program (another test run beside this
// one, say) can take it and answer. Every call names the same port; 0 when none could be bound.
inline uint16_t UnansweredPort()
{
    static const uint16_t port = []
    {
        const int held = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (held < 0)
            return uint16_t(0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (bind(held, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
            getsockname(held, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        {
            close(held);
            return uint16_t(0);
        }
        // Kept open, unlistened, for the rest of the run.
        return ntohs(address.sin_port);
    }();
    return port;
}
} // namespace net_test
