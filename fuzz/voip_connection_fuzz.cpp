// Datagrams arriving on the voice port: a connection list with a connecting and a connected
// peer takes any bytes from either address, and its records stay whole.
#include "fuzz/fuzz_harness.h"
#include "netsdk/base/socket_layer.h"
#include "netsdk/voip/voip_connection.h"

#include <cstring>
#include <vector>

namespace
{
// Voice records delivered in the current run; Run clears it just before the packet goes in.
int32_t g_heard = 0;

// The record opens with its payload length, which must equal the bytes delivered less 28: a
// 40-byte record has to say 12. The lower bound on bytes keeps that subtraction from wrapping.
void CountVoice(const char*, const uint8_t* record, int32_t bytes, void*)
{
    uint32_t length = 0;
    std::memcpy(&length, record, 4);
    DOV_FUZZ_CHECK(bytes >= 28 && length == uint32_t(bytes - 28));
    ++g_heard;
}

// The first byte picks the sender's address, the second the receive mask and port, and the rest is
// the datagram. One packet is received per run, then both records are checked.
void Run(const uint8_t* data, size_t size)
{
    dovfuzz::Input input(data, size);
    const bool fromOther = input.Bool();
    const uint8_t which = input.U8();
    const std::string rest = input.Rest();

    VoipConnectionListT list{};
    DOV_FUZZ_CHECK(VoipConnectionListInit(&list, 2) == 0);
    VoipConnectionListCallbacks(&list, CountVoice, nullptr, nullptr);
    list.clientId = 0x1111;
    // Both peers share one address and port, so only the ids and states tell them apart. Record 0
    // is connecting, record 1 connected.
    for (int32_t i = 0; i < 2; ++i)
    {
        VoipConnectionT& record = list.records[i];
        SockaddrInit(&record.address, AF_INET);
        SockaddrInSetAddr(&record.address, 0x7F000001);
        SockaddrInSetPort(&record.address, 4000);
        record.remoteClientId = 0x2222 + uint32_t(i);
        record.sessionId = 0x5E55;
        record.remoteVoiceId = -1;
        record.state = i == 0 ? kVoipConnConnecting : kVoipConnActive;
        std::strcpy(record.remoteName, i == 0 ? "first" : "second");
    }
    // The value 2 sets bit 1, matching the index of the connected record.
    list.recvmask = (which & 1) != 0 ? 2u : 0u;
    sockaddr from{};
    SockaddrInit(&from, AF_INET);
    SockaddrInSetAddr(&from, fromOther ? 0x7F000002 : 0x7F000001);
    // The high four bits give ports 4000 to 4015, so a known address may send from a port that
    // differs from the recorded one.
    SockaddrInSetPort(&from, uint16_t(4000 + (which >> 4)));
    std::vector<uint8_t> packet(rest.begin(), rest.end());
    g_heard = 0;
    VoipConnectionReceivePacket(&list, &from, packet.data(), int32_t(packet.size()), 1000);
    for (int32_t i = 0; i < 2; ++i)
    {
        // The names set above are short and the list began zeroed, so a nonzero last byte means
        // the packet overwrote it.
        DOV_FUZZ_CHECK(list.records[i].remoteName[kVoipNameBytes - 1] == '\0');
        DOV_FUZZ_CHECK(list.records[i].state >= kVoipConnFree && list.records[i].state <= kVoipConnActive);
    }
    // A packet from the other address must neither advance the connecting peer nor deliver voice.
    DOV_FUZZ_CHECK(!fromOther || (list.records[0].state == kVoipConnConnecting && g_heard == 0));
    VoipConnectionListShutdown(&list);
}

std::vector<std::string> Seeds()
{
    // Ids are written high byte first: sender 0x2223 puts 0x22 at byte 6 and 0x23 at byte 7. Bytes
    // 12 and 13 carry the list's client id, 16 and 17 the session id, matching what Run sets up.
    auto packet = [](const char* tag, uint32_t sender, size_t length, uint8_t which)
    {
        std::string bytes(1, '\0');
        bytes += char(which);
        std::string body(length, '\0');
        std::memcpy(body.data(), tag, 3);
        body[6] = char(sender >> 8);
        body[7] = char(sender);
        body[16] = 0x5E;
        body[17] = 0x55;
        body[18] = 1;
        body[13] = 0x11;
        body[12] = 0x11;
        return bytes + body;
    };
    // The two COe packets differ by one byte in length, 62 against 61; 0x10 makes PNG come from
    // port 4001, and 1 turns the receive mask on for MIC.
    return {packet("COe", 0x2222, 62, 0), packet("PNG", 0x2222, 18, 0x10), packet("MIC", 0x2223, 40, 1),
            packet("DSC", 0x2223, 18, 0), packet("COe", 0x2222, 61, 0), packet("XYZ", 0x2222, 30, 0)};
}
} // namespace

DOV_FUZZ_HARNESS(voip_connection, Run, Seeds)
