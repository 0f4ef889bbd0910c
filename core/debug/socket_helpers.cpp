/*
 * Wraps POSIX socket calls and hands their results back, leaving the reason for a failure in
 * errno, which LastSocketError reads. That value lasts until a later call changes it, so it must
 * be read straight after the failure.
 */
#include "core/debug/socket_helpers.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

char* FormatIPv4Address(void*, const sockaddr_in* address, char* text, uint32_t size)
{
    if (text == nullptr || size == 0)
        return text;
    text[0] = '\0';
    if (address == nullptr)
        return text;
    uint8_t bytes[4];
    // The address is stored in network order, so bytes[0] is the leftmost number whatever the
    // host's byte order.
    std::memcpy(bytes, &address->sin_addr, sizeof(bytes));
    std::snprintf(text, size, "%d.%d.%d.%d", bytes[0], bytes[1], bytes[2], bytes[3]);
    return text;
}

static int32_t SetNonBlockingFlag(int32_t socket, bool nonBlocking)
{
    // F_SETFL replaces the whole flag set, so the current flags are read first and just O_NONBLOCK
    // is changed.
    const int flags = fcntl(socket, F_GETFL, 0);
    if (flags < 0)
        return -1;
    const int wanted = nonBlocking ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
    return fcntl(socket, F_SETFL, wanted) < 0 ? -1 : 0;
}

int32_t SetSocketNonBlocking(int32_t socket)
{
    return SetNonBlockingFlag(socket, true);
}

int32_t SetSocketBlocking(int32_t socket)
{
    return SetNonBlockingFlag(socket, false);
}

int32_t SetSocketSendTimeout(int32_t socket, uint32_t seconds)
{
    timeval timeout = {};
    // Zero seconds means no timeout to the system, not an immediate failure.
    timeout.tv_sec = time_t(seconds);
    return setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof(timeout));
}

int32_t CloseSocket(int32_t socket)
{
    return close(socket);
}

bool IsSocketAvailable()
{
    const int probe = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (probe < 0)
    {
        (void)LastSocketError();
        return false;
    }
    close(probe);
    return true;
}

int32_t LastSocketError()
{
    return errno;
}
