// Framed packets from a peer over a real loopback connection: a listening end reads plain packets
// of any bytes, a connecting end with a link ticket reads them through its cipher. Every packet
// handed on fits the input buffer and ends in a zero; bad sizes and checks end in the one loss
// report.
#include "fuzz/fuzz_harness.h"
#include "netsdk/base/net_lib.h"
#include "netsdk/base/socket_layer_scope.h"
#include "netsdk/crypto/link_cipher.h"
#include "netsdk/proto/proto_framed.h"

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
// Both ends are created with this size, and DrainFramed holds every packet to it. The seeds'
// headers take 12 bytes, which leaves 96 - 12 = 84 for the longest payload.
constexpr int32_t kFramedFuzzBuffer = 96;
constexpr uint32_t kFramedFuzzHost = 0x7F000001u;

sockaddr_in FramedFuzzAddress(uint16_t port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(kFramedFuzzHost);
    address.sin_port = htons(port);
    return address;
}

// Reads what the end hands on until the loss report: false when it never came.
bool DrainFramed(ProtoFramedRef* ref)
{
    int losses = 0;
    // The bound keeps an end that never reports its loss from hanging the run. Empty rounds past
    // 100 sleep 200 microseconds each, so the waiting adds up to roughly 0.8 seconds.
    for (int round = 0; round < 4000; ++round)
    {
        uint32_t kind = 0;
        uint32_t code = 0;
        const char* payload = nullptr;
        const int32_t length = ProtoFramedPeek(ref, &kind, &code, &payload);
        if (length >= 0)
        {
            // The payload is checked before ProtoFramedRecv takes the packet off, since the
            // pointer comes from the peek.
            DOV_FUZZ_CHECK(length <= kFramedFuzzBuffer - kProtoFramedHeaderBytes);
            DOV_FUZZ_CHECK(payload[length] == 0);
            ProtoFramedRecv(ref, nullptr, nullptr, nullptr, 0);
            if (kind == kProtoFramedEventKind && code == kProtoFramedLost)
                ++losses;
            continue;
        }
        // Reached only when no packet is waiting, so a second loss report queued behind the first
        // is still counted and trips the check below.
        if (losses > 0 && ProtoFramedStatus(ref, NetSelector("stat"), 0, nullptr, 0) == kProtoFramedClosed)
            break;
        if (round > 100)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    DOV_FUZZ_CHECK(losses <= 1);
    return losses == 1;
}

// Plays the peer with a plain blocking socket. The kernel completes the connection from the listen
// queue, so one thread can connect, send and close before the listener is first pumped in
// DrainFramed.
void ListenerReads(const uint8_t* data, size_t size)
{
    ProtoFramedRef* listener = ProtoFramedCreate(kFramedFuzzBuffer);
    if (ProtoFramedListen(listener, kFramedFuzzHost, 0) != 0)
    {
        ProtoFramedDestroy(listener);
        return;
    }
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    // The listener was given port 0, so the system chose one; it has to be asked for before
    // connecting.
    const sockaddr_in address =
        FramedFuzzAddress(uint16_t(ProtoFramedStatus(listener, NetSelector("lprt"), 0, nullptr, 0)));
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
    {
        send(fd, data, size, MSG_NOSIGNAL);
        close(fd);
        DrainFramed(listener);
    }
    else
    {
        close(fd);
    }
    ProtoFramedDestroy(listener);
}

void CipheredClientReads(const uint8_t* data, size_t size)
{
    // The listening socket is set up first because the client needs the port that getsockname
    // reports.
    const int server = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = FramedFuzzAddress(0);
    socklen_t length = sizeof address;
    if (bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(server, 2) != 0 ||
        getsockname(server, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    {
        close(server);
        return;
    }
    uint8_t secret[kLinkCipherSecretBytes] = {5};
    uint8_t ticket[kLinkCipherTicketBytes];
    LinkCipherCreateTicket(ticket, secret, 1, "fuzz");
    ProtoFramedRef* client = ProtoFramedCreate(kFramedFuzzBuffer);
    // The ticket goes in before the connect, so the connection starts out with its cipher.
    ProtoFramedSetTicket(client, ticket, sizeof ticket);
    ProtoFramedConnect(client, nullptr, kFramedFuzzHost, ntohs(address.sin_port));
    ProtoFramedUpdate(client);
    const int peer = accept(server, nullptr, nullptr);
    if (peer >= 0)
    {
        // The input is sent as it is, not enciphered with the ticket's secret, so the client
        // deciphers arbitrary bytes.
        send(peer, data, size, MSG_NOSIGNAL);
        close(peer);
        DrainFramed(client);
    }
    close(server);
    ProtoFramedDestroy(client);
}

void Run(const uint8_t* data, size_t size)
{
    static SocketLayerScope sockets;
    if (size == 0)
        return;
    if ((data[0] & 1) == 0)
        ListenerReads(data + 1, size - 1);
    else
        CipheredClientReads(data + 1, size - 1);
}

std::vector<std::string> Seeds()
{
    // The last header byte is the packet's whole size: 0x10 is 12 + 4. The seeds after the first
    // pair try 0x0b, one less than a header, and 0x61 = 97, one more than the buffer, with all 12
    // + 85 bytes present.
    const std::string packet = std::string("TEST\0\0\0\1\0\0\0\x10", 12) + "abcd";
    return {
        std::string(1, '\0') + packet + packet,
        std::string(1, '\0') + std::string("TEST\0\0\0\1\0\0\0\x0b", 12),
        std::string(1, '\0') + std::string("TEST\0\0\0\1\0\0\0\x61", 12) + std::string(85, 'x'),
        std::string(1, '\1') + packet,
    };
}
} // namespace

DOV_FUZZ_HARNESS(proto_framed, Run, Seeds)
