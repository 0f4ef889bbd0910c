/*
 * Exercises the socket helpers against real sockets of the system, reading the settings back with
 * fcntl and getsockopt instead of relying on the return values alone.
 */
#include "core/debug/socket_helpers.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <gtest/gtest.h>

TEST(SocketHelpers, FormatsTheFourAddressBytes)
{
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(80);
    address.sin_addr.s_addr = htonl(0xC0A80105); // 192.168.1.5
    // Sixteen bytes fit the longest address: 15 characters plus the terminator.
    char text[16];
    EXPECT_EQ(FormatIPv4Address(nullptr, &address, text, sizeof(text)), text);
    EXPECT_STREQ(text, "192.168.1.5");
    address.sin_addr.s_addr = htonl(0xFFFFFFFF);
    FormatIPv4Address(nullptr, &address, text, sizeof(text));
    EXPECT_STREQ(text, "255.255.255.255");
    // Eight bytes leave room for seven characters, so the text stops after "255.255".
    char small[8];
    FormatIPv4Address(nullptr, &address, small, sizeof(small));
    EXPECT_STREQ(small, "255.255"); // cut, still terminated
    FormatIPv4Address(nullptr, nullptr, text, sizeof(text));
    EXPECT_STREQ(text, "");
}

TEST(SocketHelpers, BlockingModeAndSendTimeout)
{
    ASSERT_TRUE(IsSocketAvailable());
    const int s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    ASSERT_GE(s, 0);
    EXPECT_EQ(SetSocketNonBlocking(s), 0);
    EXPECT_NE(fcntl(s, F_GETFL, 0) & O_NONBLOCK, 0);
    EXPECT_EQ(SetSocketBlocking(s), 0);
    EXPECT_EQ(fcntl(s, F_GETFL, 0) & O_NONBLOCK, 0);

    EXPECT_EQ(SetSocketSendTimeout(s, 7), 0);
    timeval timeout = {};
    socklen_t length = sizeof(timeout);
    ASSERT_EQ(getsockopt(s, SOL_SOCKET, SO_SNDTIMEO, &timeout, &length), 0);
    EXPECT_EQ(timeout.tv_sec, 7);
    EXPECT_EQ(timeout.tv_usec, 0);

    EXPECT_EQ(CloseSocket(s), 0);
    // The descriptor is already closed, so this fails with EBADF; the next line must read errno
    // before another call can change it.
    EXPECT_EQ(CloseSocket(s), -1);
    EXPECT_EQ(LastSocketError(), EBADF);
    // Reading the flags of a closed descriptor fails, which covers the early return.
    EXPECT_EQ(SetSocketNonBlocking(s), -1);
}
