/*
 * Gathers the datagrams local sockets send to a tunnel's virtual address into shared packets, and
 * sends them to the remote client through one UDP socket. On the way out, TunnelSendHook queues a
 * datagram in its tunnel's pending image, and FlushTunnel orders, enciphers, seals and sends the
 * image when it fills up, on request, or from ProtoTunnelUpdate, which has to be called regularly
 * or small datagrams stay queued. On the way in, ReceivePacket finds the tunnel by authentication
 * tag, deciphers the packet and pushes each piece into the local socket bound to its port. Both
 * directions share the tunnel table, so changes to its layout take the send lock and then the
 * receive lock. A tunnel must be added with ProtoTunnelAlloc before either direction can use it.
 */
#include "netsdk/game/proto_tunnel.h"

#include "netsdk/base/net_lib.h"
#include "netsdk/base/net_mem.h"
#include "netsdk/base/socket_layer.h"
#include "netsdk/crypto/crypt_arc4.h"

#include <chrono>
#include <cstddef>
#include <cstring>
#include <new>

#include <netinet/in.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/sha.h>

namespace
{
constexpr uint32_t kTunnelMemId = NetSelector("ptun");
constexpr int32_t kControlPort = kProtoTunnelPorts - 1;
constexpr int32_t kControlBytes = 6;
// A piece header is 16 bits, big-endian on the wire: length in the upper 12 bits, bit 3 clear,
// port index in the low three. 100 bytes for port index 3 give 0x0643, and no piece can be longer
// than 4095 bytes.
constexpr uint16_t kControlHeader = (kControlBytes << 4) | kControlPort; // 0x0067
// The pending packet image: the position field, eight headers, then the payloads.
constexpr int32_t kPendingHeaders = 2;
// With eight ports this is 2 + 16 = 18. Payloads start at this fixed offset however many headers
// are filled in, so a datagram can be queued without moving those before it; FlushTunnel closes
// the gap.
constexpr int32_t kPendingPayloads = kPendingHeaders + 2 * kProtoTunnelPorts;
constexpr int32_t kPendingImageBytes = kPendingPayloads + kProtoTunnelPacketMax;
// Room kept while identification is on: the control piece and its header.
constexpr int32_t kIdentRoom = kControlBytes + 2;
constexpr uint32_t kTunnelCallbackPeriodMs = 100;
constexpr int32_t kMacKeyBytes = SHA256_DIGEST_LENGTH;

// Entries are cleared with memset and shifted with memmove, so every field has to stay trivially
// copyable, and no pointer into an entry may outlive the locks it was found under. The sending
// fields are worked on under the send lock, the receiving ones under the receive lock.
struct TunnelEntryT
{
    // The remote address and port in here can be rewritten by the receive path when the tunnel is
    // matched, which is why the send side reads them under the receive lock.
    ProtoTunnelInfo info;
    uint32_t tunnelId;
    uint32_t clientIdOverride;
    // Offset in the pending image where the next payload goes, starting at 18.
    uint16_t writeOffset;
    // Size the packet would have on the wire without control piece and trailer: 2 for the position
    // field, then length + 2 for each datagram. Queued datagrams of 100 and 50 bytes make it 2 +
    // 102 + 52 = 156.
    uint16_t pendingSize;
    uint8_t pendingCount;
    // A value of 28 stands for 112 bytes of keystream. Counting in units stretches what 16 bits
    // can express fourfold; the value wraps to 0 after 65535.
    uint16_t sendPos; // keystream positions in 4-byte units
    uint16_t recvPos;
    CryptArc4T sendCipher;
    CryptArc4T recvCipher;
    ProtoTunnelStatT sendStat;
    ProtoTunnelStatT recvStat;
    char keys[kProtoTunnelKeys][kProtoTunnelKeyChars];
    uint8_t macKeys[kProtoTunnelKeys][kMacKeyBytes]; // one for each key text
    uint64_t sendCounter;                            // of the last packet sent
    uint64_t recvHighest;                            // highest counter taken
    uint64_t recvSeen;                               // bit n: counter recvHighest - n taken
    // Set once a packet from the remote client has fixed its real address and port. From then on
    // the tunnel takes packets from that source alone.
    uint8_t matched;
    // Number of ProtoTunnelAlloc calls sharing this entry, each of which brought its own key.
    uint8_t refCount;
    uint8_t sendKey;
    uint8_t recvKey;
    // While set, outgoing packets carry the control piece that names this client. ReceivePacket
    // clears it once the far end shows that it has matched the tunnel.
    uint8_t sendIdent;
    uint8_t pending[kPendingImageBytes];
};

// Rounds up to the strictest fundamental alignment. Where that is 16, 20 becomes (20 + 15) & ~15 =
// 32, and 32 stays 32.
size_t AlignUp(size_t value)
{
    return (value + alignof(std::max_align_t) - 1) & ~(alignof(std::max_align_t) - 1);
}
} // namespace

// The object, its tunnel locks and its entries sit in one memory block laid out by
// ProtoTunnelCreate, so the two pointers at the end aim into that block and are not freed on their
// own.
struct ProtoTunnel
{
    uint32_t memGroup = 0;
    uintptr_t memGroupUserData = 0;
    SocketRecord* socket = nullptr;
    // The port the socket really got, which may differ from the one asked for. It also stands in
    // for a remote port of 0.
    uint32_t localPort = 0;
    uint32_t clientId = 0;
    int32_t tunnelCount = 0;
    int32_t maxTunnels = 0;
    uint32_t spam = 0;
    uint32_t plainMode = 0;
    // Ids are handed out in rising order and do not follow the entry's place in the table. Callers
    // keep the id, since places shift when a tunnel is freed.
    uint32_t nextTunnelId = kProtoTunnelFirstId;
    uint32_t flushRate = 0;
    uint32_t lastFlush = 0;
    ProtoTunnelCallbackT callback = nullptr;
    void* callbackData = nullptr;
    // The send lock comes first in every path that takes more than one. FlushTunnel then takes
    // tunnel lock and receive lock, while ProtoTunnelFree takes these two the other way round;
    // that cannot deadlock because both hold the send lock throughout. A new path that takes a
    // tunnel lock without the send lock would break this.
    NetCritT sendCrit;
    NetCritT recvCrit;
    // The entries move down when one is freed; their locks stay where they are, one a slot, and
    // are only taken with the send lock held, so no entry moves under a held lock.
    NetCritT* tunnelCrits = nullptr;
    TunnelEntryT* tunnels = nullptr;
};

namespace
{
uint16_t ReadBe16(const uint8_t* b)
{
    return uint16_t((b[0] << 8) | b[1]);
}

uint32_t ReadBe32(const uint8_t* b)
{
    return (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | uint32_t(b[3]);
}

void WriteBe16(uint8_t* b, uint16_t value)
{
    b[0] = uint8_t(value >> 8), b[1] = uint8_t(value);
}

void WriteBe32(uint8_t* b, uint32_t value)
{
    b[0] = uint8_t(value >> 24), b[1] = uint8_t(value >> 16), b[2] = uint8_t(value >> 8), b[3] = uint8_t(value);
}

// The control port counts as ciphered whatever its flags say, so both ends agree on it even if a
// port list is updated with other flags.
bool PortCiphered(const uint8_t portFlags[kProtoTunnelPorts], int32_t port)
{
    return port == kControlPort || (portFlags[port] & kProtoTunnelPortCiphered) != 0;
}

// Discards keystream up to the next 4-byte unit and gives the units the bytes took.
uint16_t KeystreamUnits(CryptArc4T* cipher, int32_t bytes)
{
    // Expects that the bytes were already drawn from the cipher. After 10 bytes, rest is 2, two
    // more keystream bytes are thrown away, and the result is 3 units, or 12 bytes. Both ends must
    // do this alike or their keystreams drift apart.
    const int32_t rest = bytes % 4;
    if (rest != 0 && cipher != nullptr)
        CryptArc4Advance(cipher, 4 - rest);
    return uint16_t(bytes / 4 + (rest != 0 ? 1 : 0));
}

// Puts the cipher back at keystream position 0. A caller that joins a running stream has to
// advance it by position * 4 bytes afterwards.
void KeyCipher(CryptArc4T* cipher, const char* key)
{
    CryptArc4Init(cipher, reinterpret_cast<const uint8_t*>(key), int32_t(strnlen(key, kProtoTunnelKeyChars)), 1);
}

// The authentication key of a key text, apart from the cipher's.
void DeriveMacKey(uint8_t macKey[kMacKeyBytes], const char* key)
{
    static const char kLabel[] = "dovgame tunnel authentication\n";
    uint8_t input[sizeof kLabel - 1 + kProtoTunnelKeyChars];
    // Cut at the same length as the strncpy in ProtoTunnelAlloc, so a longer text given to
    // ProtoTunnelSeal yields the same key as the shortened copy a tunnel stores.
    const size_t keyLength = strnlen(key, kProtoTunnelKeyChars - 1);
    // The minus one leaves out the label's terminating zero; the key text follows the label
    // directly.
    std::memcpy(input, kLabel, sizeof kLabel - 1);
    std::memcpy(input + sizeof kLabel - 1, key, keyLength);
    SHA256(input, sizeof kLabel - 1 + keyLength, macKey);
}

// Hashes sender id, counter and packet together and keeps the first bytes of the HMAC. With the
// sender id inside, a packet sent back to its own sender does not verify there, because that side
// computes the tag with the other client's id. The length must not exceed kProtoTunnelPacketMax,
// the room in the message buffer.
void ComputeTag(const uint8_t macKey[kMacKeyBytes], uint32_t senderId, const uint8_t* counter, const uint8_t* packet,
                int32_t length, uint8_t tag[kProtoTunnelTagBytes])
{
    uint8_t message[4 + kProtoTunnelCounterBytes + kProtoTunnelPacketMax];
    WriteBe32(message, senderId);
    std::memcpy(message + 4, counter, kProtoTunnelCounterBytes);
    std::memcpy(message + 4 + kProtoTunnelCounterBytes, packet, size_t(length));
    uint8_t digest[EVP_MAX_MD_SIZE];
    unsigned int digestLength = 0;
    HMAC(EVP_sha256(), macKey, kMacKeyBytes, message, size_t(4 + kProtoTunnelCounterBytes + length), digest,
         &digestLength);
    std::memcpy(tag, digest, kProtoTunnelTagBytes);
}

// Appends counter and tag behind the packet and returns the length on the wire. The buffer needs
// kProtoTunnelAuthBytes of room past length. The packet has to be in its final, enciphered form,
// as the tag covers the bytes as they travel.
int32_t Seal(const uint8_t macKey[kMacKeyBytes], uint32_t senderId, uint64_t counter, uint8_t* packet,
             int32_t length)
{
    uint8_t* trailer = packet + length;
    // Highest byte first: a counter of 0x0102 ends in the bytes 01 02, and AuthenticCounter reads
    // it back in that order.
    for (int32_t k = 0; k < kProtoTunnelCounterBytes; ++k)
        trailer[k] = uint8_t(counter >> (8 * (kProtoTunnelCounterBytes - 1 - k)));
    ComputeTag(macKey, senderId, trailer, packet, length, trailer + kProtoTunnelCounterBytes);
    return length + kProtoTunnelAuthBytes;
}

// The counter of a datagram the tunnel's remote client sealed under one of the tunnel's keys
// (the first slot when it holds none), 0 when it is not authentic.
uint64_t AuthenticCounter(const TunnelEntryT* tunnel, const uint8_t* datagram, int32_t length)
{
    const int32_t inner = length - kProtoTunnelAuthBytes;
    // At least the position field and one header must remain, 4 bytes. The upper bound protects
    // the fixed buffers here and in ReceivePacket, which copy this many bytes.
    if (inner < kPendingHeaders + 2 || inner > kProtoTunnelPacketMax)
        return 0;
    const uint8_t* trailer = datagram + inner;
    bool keyed = false;
    for (int32_t slot = 0; slot < kProtoTunnelKeys; ++slot)
        keyed = keyed || tunnel->keys[slot][0] != '\0';
    for (int32_t slot = 0; slot < kProtoTunnelKeys; ++slot)
    {
        if (keyed ? tunnel->keys[slot][0] == '\0' : slot != 0)
            continue;
        uint8_t tag[kProtoTunnelTagBytes];
        ComputeTag(tunnel->macKeys[slot], tunnel->info.remoteClientId, trailer, datagram, inner, tag);
        // CRYPTO_memcmp takes the same time wherever the first difference lies, so the time of a
        // refusal does not tell how much of a tag was right.
        if (CRYPTO_memcmp(tag, trailer + kProtoTunnelCounterBytes, kProtoTunnelTagBytes) != 0)
            continue;
        uint64_t counter = 0;
        for (int32_t k = 0; k < kProtoTunnelCounterBytes; ++k)
            counter = (counter << 8) | trailer[k];
        // A sealed counter of 0 looks the same as a failed check to the caller. Senders here avoid
        // it, as FirstCounter gives at least 1 and FlushTunnel adds one before sealing.
        return counter;
    }
    return 0;
}

// Whether a counter was not taken yet and lies within the window behind the highest one.
bool FreshCounter(const TunnelEntryT* tunnel, uint64_t counter)
{
    if (counter > tunnel->recvHighest)
        return true;
    const uint64_t behind = tunnel->recvHighest - counter;
    return behind < uint64_t(kProtoTunnelReplayWindow) && ((tunnel->recvSeen >> behind) & 1) == 0;
}

// Call only with a counter FreshCounter has accepted, or the shift below can exceed the 64 bits of
// recvSeen.
void TakeCounter(TunnelEntryT* tunnel, uint64_t counter)
{
    if (counter > tunnel->recvHighest)
    {
        const uint64_t shift = counter - tunnel->recvHighest;
        // Moving the highest from 10 to 13 shifts the bits by 3: the bit of 10 goes from place 0
        // to place 3 and bit 0 now stands for 13. A jump of a whole window or more leaves no old
        // bit worth keeping, and shifting by 64 or more would be undefined.
        tunnel->recvSeen = shift >= uint64_t(kProtoTunnelReplayWindow) ? 1 : (tunnel->recvSeen << shift) | 1;
        tunnel->recvHighest = counter;
    }
    else
    {
        tunnel->recvSeen |= uint64_t(1) << (tunnel->recvHighest - counter);
    }
}

// Where a new tunnel's counter starts: the microseconds of the clock, so that a tunnel made again
// for the same peer goes on above every counter its predecessor sent.
uint64_t FirstCounter()
{
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const int64_t micros = std::chrono::duration_cast<std::chrono::microseconds>(now).count();
    return micros > 0 ? uint64_t(micros) : 1;
}

// Returns a place in the table, valid only while the caller keeps holding the send or the receive
// lock, since ProtoTunnelFree moves entries.
int32_t FindTunnel(const ProtoTunnel* ref, uint32_t tunnelId)
{
    for (int32_t i = 0; i < ref->tunnelCount; ++i)
    {
        if (ref->tunnels[i].tunnelId == tunnelId)
            return i;
    }
    return -1;
}

// A remote port of 0 means that the peer is expected on the same port number this side is bound
// to.
uint16_t RemotePort(const ProtoTunnel* ref, const TunnelEntryT* tunnel)
{
    return tunnel->info.remotePort != 0 ? tunnel->info.remotePort : uint16_t(ref->localPort);
}

// Sends the pending packet of tunnel index. Send lock held; takes the tunnel lock itself.
void FlushTunnel(ProtoTunnel* ref, int32_t index)
{
    NetCritT* crit = &ref->tunnelCrits[index];
    // TunnelSendHook already holds this lock when it flushes a full packet, and ProtoTunnelFree
    // already holds the receive lock taken below, so both locks must allow their holder to enter
    // again.
    NetCritEnter(crit);
    TunnelEntryT* tunnel = &ref->tunnels[index];
    if (ref->socket == nullptr || tunnel->pendingCount == 0)
    {
        NetCritLeave(crit);
        return;
    }
    // What the receive side learns: the address, the matched flag and whether to identify.
    NetCritEnter(&ref->recvCrit);
    sockaddr to{};
    SockaddrInit(&to, AF_INET);
    SockaddrInSetAddr(&to, tunnel->info.remoteAddr);
    SockaddrInSetPort(&to, RemotePort(ref, tunnel));
    const uint8_t matched = tunnel->matched;
    // A datagram too large to share the packet with the control piece goes without it, so the
    // packet never outgrows what the far end reads.
    const bool identify = tunnel->sendIdent != 0 && tunnel->pendingSize + kIdentRoom <= kProtoTunnelPacketMax;
    NetCritLeave(&ref->recvCrit);

    const int32_t count = tunnel->pendingCount + (identify ? 1 : 0);
    uint8_t packet[kProtoTunnelPacketMax + kIdentRoom + kProtoTunnelAuthBytes];
    int32_t header = kPendingHeaders;
    // All headers come first, so where the payloads begin depends on the final count, control
    // piece included. Two datagrams plus identification make 3 headers, and payloads start at 2 +
    // 6 = 8.
    int32_t payload = kPendingHeaders + 2 * count;
    int32_t cipheredBytes = 2 * count;
    if (identify)
    {
        WriteBe16(packet + header, kControlHeader);
        header += 2;
        // Control piece: a zero byte, the client id in four bytes, and the matched flag at offset
        // 5. TryKeys reads the id and ReceivePacket the flag at these same offsets.
        packet[payload] = 0;
        WriteBe32(packet + payload + 1, tunnel->clientIdOverride != 0 ? tunnel->clientIdOverride : ref->clientId);
        packet[payload + 5] = matched;
        payload += kControlBytes;
        cipheredBytes += kControlBytes;
    }
    // The first pass copies the ciphered pieces and the second the plain ones, so everything to
    // encipher is a single run behind the position field. An identifying packet with a ciphered
    // 100-byte and a plain 50-byte piece has 6 header, 6 control and 100 payload bytes in that
    // run, 112 in all, and totals 164 bytes.
    for (int32_t pass = 0; pass < 2; ++pass)
    {
        int32_t source = kPendingPayloads;
        for (int32_t k = 0; k < tunnel->pendingCount; ++k)
        {
            const uint16_t value = ReadBe16(tunnel->pending + kPendingHeaders + 2 * k);
            const int32_t length = value >> 4;
            const bool ciphered = PortCiphered(tunnel->info.portFlags, value & 0x7);
            if (ciphered == (pass == 0))
            {
                WriteBe16(packet + header, value);
                header += 2;
                std::memcpy(packet + payload, tunnel->pending + source, size_t(length));
                payload += length;
                if (ciphered)
                    cipheredBytes += length;
            }
            // Advances for skipped pieces too, because the pending payloads lie in the order of
            // arrival and each is found only by adding up the lengths before it.
            source += length;
        }
    }
    const int32_t total = payload;
    if (ref->plainMode != 0)
    {
        // Without a cipher the field holds the size of the ciphered run, low byte first. The
        // receiving code in plain mode does not read it.
        packet[0] = uint8_t(cipheredBytes), packet[1] = uint8_t(cipheredBytes >> 8);
    }
    else
    {
        // The position before enciphering goes out in the clear, so the receiver can move its
        // keystream there even when earlier packets were lost. The 112 bytes of the example then
        // move sendPos on by 28.
        WriteBe16(packet, tunnel->sendPos);
        CryptArc4Apply(&tunnel->sendCipher, packet + kPendingHeaders, cipheredBytes);
        tunnel->sendPos = uint16_t(tunnel->sendPos + KeystreamUnits(&tunnel->sendCipher, cipheredBytes));
    }
    // Raised for every packet, in plain mode as well, since the receiver takes each counter only
    // once.
    tunnel->sendCounter += 1;
    const int32_t sealed = Seal(tunnel->macKeys[tunnel->sendKey],
                                tunnel->clientIdOverride != 0 ? tunnel->clientIdOverride : ref->clientId,
                                tunnel->sendCounter, packet, total);
    tunnel->sendStat.bytes += uint32_t(total);
    // Leaves out the position field and the headers but includes the control piece: 164 - 6 - 2 =
    // 156 in the example. The trailer is in neither byte count, and the two 16-bit packet counts
    // wrap.
    tunnel->sendStat.payloadBytes += uint32_t(total - 2 * count - 2);
    tunnel->sendStat.packets = uint16_t(tunnel->sendStat.packets + 1);
    tunnel->sendStat.subPackets = uint16_t(tunnel->sendStat.subPackets + count);
    // The packet is now a copy on the stack, so the image can be made ready for new datagrams
    // before the send. A send that fails is not repeated.
    tunnel->pendingCount = 0;
    tunnel->pendingSize = kPendingHeaders;
    tunnel->writeOffset = kPendingPayloads;
    SocketRecord* socket = ref->socket;
    NetCritLeave(crit);
    SocketSendto(socket, reinterpret_cast<const char*>(packet), sealed, 0, &to, sizeof to);
}

// Returns the length when it has queued the datagram and 0 when the datagram is not the tunnel's
// business. The tunnel's own socket is turned away at once, so a flushed packet is not queued a
// second time.
int32_t TunnelSendHook(SocketRecord* socket, int32_t type, const uint8_t* data, int32_t length,
                       const sockaddr* to, void* userData)
{
    ProtoTunnel* ref = static_cast<ProtoTunnel*>(userData);
    if (ref == nullptr || type != kSocketDatagram || socket == ref->socket)
        return 0;
    sockaddr peer{};
    // A connected socket sends without naming a destination, so its peer address is looked up
    // instead.
    if (to == nullptr)
    {
        if (SocketInfo(socket, NetSelector("peer"), 0, &peer, sizeof peer) != 0)
            return 0;
        to = &peer;
    }
    if (to->sa_family != AF_INET)
        return 0;
    // The destination address is no real one here: it holds the tunnel id, and the port selects
    // one of the tunnel's local ports.
    const uint32_t tunnelId = SockaddrInGetAddr(to);
    const uint16_t port = SockaddrInGetPort(to);
    if (port == 0)
        return 0;
    NetCritEnter(&ref->sendCrit);
    const int32_t index = FindTunnel(ref, tunnelId);
    int32_t portIndex = -1;
    for (int32_t k = 0; index >= 0 && k < kProtoTunnelPorts && portIndex < 0; ++k)
    {
        if (ref->tunnels[index].info.localPorts[k] == port)
            portIndex = k;
    }
    // Covers an unknown tunnel too: with index -1 the search loop does not run and portIndex stays
    // -1.
    if (portIndex < 0 || length <= 0 || length >= kProtoTunnelDatagramMax)
    {
        NetCritLeave(&ref->sendCrit);
        return 0;
    }
    NetCritT* crit = &ref->tunnelCrits[index];
    NetCritEnter(crit);
    TunnelEntryT* tunnel = &ref->tunnels[index];
    // Keeps 8 bytes free for the control piece and its header while identifying, so the packet
    // fills up that much earlier.
    const int32_t limit = kProtoTunnelPacketMax - (tunnel->sendIdent != 0 ? kIdentRoom : 0);
    // Flushing before the write keeps datagrams whole and in order: what does not fit starts the
    // next packet. The count is checked as well, because the image has header room for only eight,
    // however short the datagrams are.
    if (tunnel->pendingSize + length + 2 > limit || tunnel->pendingCount == kProtoTunnelPorts)
        FlushTunnel(ref, index);
    WriteBe16(tunnel->pending + kPendingHeaders + 2 * tunnel->pendingCount, uint16_t((length << 4) | portIndex));
    std::memcpy(tunnel->pending + tunnel->writeOffset, data, size_t(length));
    tunnel->writeOffset = uint16_t(tunnel->writeOffset + length);
    tunnel->pendingSize = uint16_t(tunnel->pendingSize + length + 2);
    tunnel->pendingCount = uint8_t(tunnel->pendingCount + 1);
    NetCritLeave(crit);
    NetCritLeave(&ref->sendCrit);
    return length;
}

// Deciphers a copy of the packet with the receive state. 0 pieces for a packet behind the
// position; -1 when the headers do not add up, leaving state and position as they were.
int32_t DecodeWithReceiveState(ProtoTunnel* ref, TunnelEntryT* tunnel, uint8_t* packet, int32_t length,
                               ProtoTunnelPieceT* pieces)
{
    int32_t ciphered = 0;
    if (length < kPendingHeaders + 2)
        return -1;
    // No cipher means no position to follow, so each packet is read on its own, even if it comes
    // late.
    if (ref->plainMode != 0)
        return ProtoTunnelDecode(packet, length, nullptr, tunnel->info.portFlags, pieces, &ciphered);
    const uint16_t position = ReadBe16(packet);
    // The signed 16-bit difference survives the wrap: position 2 after 65534 gives 4, a gap of 16
    // keystream bytes to skip. Position 7 after 10 gives -3, and as the cipher cannot run
    // backwards, such a packet yields no pieces.
    const int16_t ahead = int16_t(uint16_t(position - tunnel->recvPos));
    if (ahead < 0)
        return 0;
    // Works on a copy of the cipher and stores it only after the headers have added up, so a
    // misread packet cannot spoil the state for the next one.
    CryptArc4T state = tunnel->recvCipher;
    CryptArc4Advance(&state, int32_t(ahead) * 4);
    const int32_t count = ProtoTunnelDecode(packet, length, &state, tunnel->info.portFlags, pieces, &ciphered);
    if (count < 0)
        return -1;
    const uint16_t units = KeystreamUnits(&state, ciphered);
    tunnel->recvCipher = state;
    tunnel->recvPos = uint16_t(position + units);
    return count;
}

// Tries every key of the tunnel on the packet. An unmatched tunnel also needs the control piece
// naming its remote client. The winning key becomes the receive key, positioned at the packet.
bool TryKeys(ProtoTunnel* ref, TunnelEntryT* tunnel, const uint8_t* packet, int32_t length)
{
    if (length < kPendingHeaders + 2)
        return false; // not even the position and one header
    const int32_t tries = ref->plainMode != 0 ? 1 : kProtoTunnelKeys;
    for (int32_t slot = 0; slot < tries; ++slot)
    {
        if (ref->plainMode == 0 && tunnel->keys[slot][0] == '\0')
            continue;
        uint8_t copy[kProtoTunnelPacketMax];
        // Decoding deciphers in place, so every attempt needs an untouched copy.
        std::memcpy(copy, packet, size_t(length));
        CryptArc4T fresh{};
        const uint16_t position = ReadBe16(packet);
        if (ref->plainMode == 0)
        {
            KeyCipher(&fresh, tunnel->keys[slot]);
            CryptArc4Advance(&fresh, int32_t(position) * 4);
        }
        // The decode consumes state, while fresh stays at the start of this packet. Storing fresh
        // lets DecodeWithReceiveState read the same packet again with a gap of 0.
        CryptArc4T state = fresh;
        ProtoTunnelPieceT pieces[kProtoTunnelPiecesMax];
        int32_t ciphered = 0;
        const int32_t count = ProtoTunnelDecode(copy, length, ref->plainMode != 0 ? nullptr : &state,
                                                tunnel->info.portFlags, pieces, &ciphered);
        if (count < 1)
            continue;
        bool named = tunnel->matched != 0;
        for (int32_t k = 0; k < count && !named; ++k)
        {
            // The id starts one byte into the control piece, behind its leading zero byte. A
            // matched tunnel skips this test, since its peer may have stopped identifying itself.
            named = pieces[k].port == kControlPort && pieces[k].length == kControlBytes &&
                    ReadBe32(copy + pieces[k].offset + 1) == tunnel->info.remoteClientId;
        }
        if (!named)
            continue;
        if (ref->plainMode == 0)
        {
            tunnel->recvCipher = fresh;
            tunnel->recvKey = uint8_t(slot);
            tunnel->recvPos = position;
        }
        return true;
    }
    return false;
}

// Compares with the address and port now on record, which for an unmatched tunnel are those given
// at ProtoTunnelAlloc.
bool SameSource(const ProtoTunnel* ref, const TunnelEntryT* tunnel, const sockaddr* from)
{
    return from->sa_family == AF_INET && SockaddrInGetAddr(from) == tunnel->info.remoteAddr &&
           SockaddrInGetPort(from) == RemotePort(ref, tunnel);
}

// Returns the number of pieces, 0 for a repeated or late packet, -1 for one that is dropped as
// unreadable, and -2 for one that belongs to no tunnel and was offered to the callback. The again
// flag limits the retry after a key change to one.
int32_t ReceivePacket(ProtoTunnel* ref, const uint8_t* datagram, int32_t wireLength, const sockaddr* from,
                      bool again)
{
    // The tunnel packet proper, without its authentication trailer.
    const uint8_t* received = datagram;
    const int32_t length = wireLength - kProtoTunnelAuthBytes;
    NetCritEnter(&ref->recvCrit);
    int32_t index = -1;
    uint64_t counter = 0;
    bool replayed = false;
    // A tunnel takes only what its remote client sealed, and each of its packets once.
    auto takes = [&](TunnelEntryT* tunnel) {
        counter = AuthenticCounter(tunnel, datagram, wireLength);
        if (counter == 0)
            return false;
        if (!FreshCounter(tunnel, counter))
        {
            replayed = true;
            return false;
        }
        return tunnel->matched != 0 || TryKeys(ref, tunnel, received, length);
    };
    // Tunnels whose recorded address fits the sender come first. The second loop lets unmatched
    // ones accept any address, as a peer may reach us from another address or port than the one we
    // were given. A repeated counter ends both searches.
    for (int32_t i = 0; i < ref->tunnelCount && index < 0 && !replayed; ++i)
    {
        if (SameSource(ref, &ref->tunnels[i], from) && takes(&ref->tunnels[i]))
            index = i;
    }
    for (int32_t i = 0; i < ref->tunnelCount && index < 0 && !replayed; ++i)
    {
        if (ref->tunnels[i].matched == 0 && takes(&ref->tunnels[i]))
            index = i;
    }
    if (replayed)
    {
        NetCritLeave(&ref->recvCrit);
        return 0;
    }
    // What comes from a matched peer's address and is not its own is a forgery, dropped as a
    // packet that does not read.
    bool fromPeer = false;
    for (int32_t i = 0; i < ref->tunnelCount && index < 0; ++i)
        fromPeer = fromPeer || (ref->tunnels[i].matched != 0 && SameSource(ref, &ref->tunnels[i], from));
    if (index < 0 && fromPeer)
    {
        NetCritLeave(&ref->recvCrit);
        return -1;
    }
    if (index < 0)
    {
        NetCritLeave(&ref->recvCrit);
        // Called with no lock held, so the callback may use the tunnel functions. It gets the
        // whole datagram, trailer included, and 0 for the tunnel id.
        if (ref->callback != nullptr)
            ref->callback(ref, 0, reinterpret_cast<const char*>(datagram), wireLength, from, ref->callbackData);
        return -2;
    }
    TunnelEntryT* tunnel = &ref->tunnels[index];
    if (tunnel->matched == 0)
    {
        // From here on FlushTunnel sends to the address the packet really came from.
        tunnel->info.remoteAddr = SockaddrInGetAddr(from);
        tunnel->info.remotePort = SockaddrInGetPort(from);
        tunnel->matched = 1;
    }
    // Ports and id are copied while the lock is held, because the pieces are delivered after it is
    // released, when the entry may have moved or been freed.
    uint16_t ports[kProtoTunnelPorts];
    std::memcpy(ports, tunnel->info.localPorts, sizeof ports);
    const uint32_t tunnelId = tunnel->tunnelId;
    uint8_t packet[kProtoTunnelPacketMax];
    std::memcpy(packet, received, size_t(length));
    ProtoTunnelPieceT pieces[kProtoTunnelPiecesMax];
    const int32_t count = DecodeWithReceiveState(ref, tunnel, packet, length, pieces);
    if (count < 0)
    {
        // The far end may have changed its key: find it and read the packet once more.
        const bool rekeyed = TryKeys(ref, tunnel, received, length);
        NetCritLeave(&ref->recvCrit);
        // The counter is not recorded yet, so the second run still finds it fresh, and the tunnel
        // is matched by now, so it goes straight to decoding with the new key.
        return again || !rekeyed ? -1 : ReceivePacket(ref, datagram, wireLength, from, true);
    }
    // Recorded only after a successful decode. A packet too late for the keystream counts as taken
    // too, though it has no pieces to deliver.
    TakeCounter(tunnel, counter);
    if (count > 0)
    {
        tunnel->recvStat.bytes += uint32_t(length);
        tunnel->recvStat.payloadBytes += uint32_t(length - 2 * count - 2);
        tunnel->recvStat.packets = uint16_t(tunnel->recvStat.packets + 1);
        tunnel->recvStat.subPackets = uint16_t(tunnel->recvStat.subPackets + count);
        bool control = false;
        for (int32_t k = 0; k < count; ++k)
        {
            if (pieces[k].port != kControlPort)
                continue;
            control = true;
            // Byte 5 is the far end's matched flag; 1 means it knows who we are, and we can stop
            // identifying.
            if (pieces[k].length == kControlBytes && packet[pieces[k].offset + 5] == 1)
                tunnel->sendIdent = 0;
        }
        // A packet without a control piece is taken as a sign that the far end has stopped
        // identifying, which it does once it has seen our matched flag.
        if (!control && tunnel->matched != 0)
            tunnel->sendIdent = 0;
    }
    NetCritLeave(&ref->recvCrit);
    for (int32_t k = 0; k < count; ++k)
    {
        // Control pieces end here, and so do pieces for a port index this tunnel does not use.
        // They still count in the returned number, as do pieces for which no bound socket is
        // found.
        if (pieces[k].port == kControlPort || ports[pieces[k].port] == 0)
            continue;
        SocketRecord* target = nullptr;
        if (SocketInfo(nullptr, NetSelector("bndu"), ports[pieces[k].port], &target, sizeof target) != 0 ||
            target == nullptr)
            continue;
        sockaddr source{};
        SockaddrInit(&source, AF_INET);
        // The receiving socket sees the tunnel id as the sender's address, with its own port
        // number. A reply to that address comes back to TunnelSendHook, which finds the tunnel by
        // it.
        SockaddrInSetAddr(&source, tunnelId);
        SockaddrInSetPort(&source, ports[pieces[k].port]);
        SocketControl(target, NetSelector("push"), pieces[k].length, packet + pieces[k].offset, &source);
    }
    return count;
}

// Reads on until a receive gives nothing or fails, so one call can handle several waiting
// datagrams.
int32_t TunnelSocketEvent(SocketRecord* socket, int32_t, uintptr_t userRef)
{
    ProtoTunnel* ref = reinterpret_cast<ProtoTunnel*>(userRef);
    for (;;)
    {
        uint8_t packet[kProtoTunnelWireMax];
        sockaddr from{};
        int32_t fromLength = sizeof from;
        const int32_t length = SocketRecvfrom(socket, reinterpret_cast<char*>(packet), sizeof packet, 0, &from,
                                              &fromLength);
        if (length <= 0)
            return 0;
        ProtoTunnelReceive(ref, packet, length, &from);
    }
}

SocketRecord* OpenTunnelSocket(ProtoTunnel* ref, int32_t port)
{
    SocketRecord* socket = SocketOpen(AF_INET, kSocketDatagram, 0);
    if (socket == nullptr)
        return nullptr;
    sockaddr bindTo{};
    SockaddrInit(&bindTo, AF_INET);
    SockaddrInSetPort(&bindTo, uint16_t(port));
    if (SocketBind(socket, &bindTo, sizeof bindTo) != 0)
    {
        // When the wanted port is taken, port 0 lets the system choose one. The real number is
        // read back below, as callers and RemotePort depend on it.
        SockaddrInSetPort(&bindTo, 0);
        if (SocketBind(socket, &bindTo, sizeof bindTo) != 0)
        {
            SocketClose(socket);
            return nullptr;
        }
    }
    sockaddr bound{};
    SocketInfo(socket, NetSelector("bind"), 0, &bound, sizeof bound);
    ref->localPort = SockaddrInGetPort(&bound);
    // The socket keeps ref as its callback argument, so it has to be closed before ref is freed.
    SocketCallback(socket, kSocketCallbackOnArrival, kTunnelCallbackPeriodMs, reinterpret_cast<uintptr_t>(ref),
                   TunnelSocketEvent);
    return socket;
}
} // namespace

// Deciphers in place and moves the cipher on, even when it returns -1, so callers that may need
// the packet or the cipher again pass copies. The offsets in pieces point into the packet. A null
// cipher reads the packet as plain.
int32_t ProtoTunnelDecode(uint8_t* packet, int32_t length, CryptArc4T* cipher,
                          const uint8_t portFlags[kProtoTunnelPorts], ProtoTunnelPieceT* pieces,
                          int32_t* cipheredBytes)
{
    *cipheredBytes = 0;
    if (packet == nullptr || length <= kPendingHeaders || length > kProtoTunnelPacketMax)
        return -1;
    int32_t count = 0;
    int32_t sum = kPendingHeaders;
    int32_t at = kPendingHeaders;
    // The number of headers is not stored. They are read until the lengths they announce fill the
    // packet: for 164 bytes with pieces of 6, 100 and 50, sum runs 2, 10, 112, 164, and the
    // payloads start at 8.
    while (sum < length)
    {
        if (count == kProtoTunnelPiecesMax || at + 2 > length)
            return -1;
        // Each header is deciphered just before it is read, as only its value tells whether
        // another header or the first payload follows.
        if (cipher != nullptr)
            CryptArc4Apply(cipher, packet + at, 2);
        const uint16_t value = ReadBe16(packet + at);
        at += 2;
        pieces[count].length = value >> 4;
        pieces[count].port = value & 0x7;
        // A wrong key turns headers into arbitrary values, so these strict checks, along with the
        // exact sum below, are also how TryKeys tells a key that does not fit.
        if ((value & 0x8) != 0 || pieces[count].length == 0)
            return -1;
        sum += pieces[count].length + 2;
        ++count;
    }
    // An exact match also guarantees that every payload lies inside the packet, so the second loop
    // needs no bounds check.
    if (sum != length)
        return -1;
    int32_t ciphered = at - kPendingHeaders;
    for (int32_t k = 0; k < count; ++k)
    {
        pieces[k].offset = at;
        if (PortCiphered(portFlags, pieces[k].port))
        {
            // Ciphered payloads take the keystream in packet order, right after the headers. Plain
            // ones are skipped without drawing any, as the sender left them out too.
            if (cipher != nullptr)
                CryptArc4Apply(cipher, packet + at, pieces[k].length);
            ciphered += pieces[k].length;
        }
        at += pieces[k].length;
    }
    *cipheredBytes = ciphered;
    return count;
}

// Entry point for a datagram however it was read. The length limit is that of the wire, trailer
// included.
int32_t ProtoTunnelReceive(ProtoTunnel* ref, const uint8_t* data, int32_t length, const sockaddr* from)
{
    if (ref == nullptr || data == nullptr || from == nullptr || length <= 0 || length > kProtoTunnelWireMax)
        return -1;
    return ReceivePacket(ref, data, length, from, false);
}

// Seals a packet with a key text alone, without a tunnel. The caller provides
// kProtoTunnelAuthBytes of room behind length, chooses the counter, and gets back the length to
// send.
int32_t ProtoTunnelSeal(const char* key, uint32_t senderId, uint64_t counter, uint8_t* packet, int32_t length)
{
    uint8_t macKey[kMacKeyBytes];
    DeriveMacKey(macKey, key != nullptr ? key : "");
    return Seal(macKey, senderId, counter, packet, length);
}

ProtoTunnel* ProtoTunnelCreate(int32_t maxTunnels, int32_t port)
{
    if (maxTunnels < 1 || maxTunnels > 1024)
        return nullptr;
    uint32_t group = 0;
    uintptr_t userData = 0;
    NetMemGroupQuery(&group, &userData);
    // The lock array and the entry array each start at an aligned offset behind what precedes
    // them, so one allocation and one free cover everything.
    const size_t critsAt = AlignUp(sizeof(ProtoTunnel));
    const size_t tunnelsAt = AlignUp(critsAt + sizeof(NetCritT) * size_t(maxTunnels));
    const size_t total = tunnelsAt + sizeof(TunnelEntryT) * size_t(maxTunnels);
    uint8_t* block = static_cast<uint8_t*>(NetMemAlloc(total, kTunnelMemId, group, userData));
    if (block == nullptr)
        return nullptr;
    // Clears the entries as well, which are used as plain memory, while the object and the locks
    // are constructed in place afterwards.
    std::memset(block, 0, total);
    ProtoTunnel* ref = new (block) ProtoTunnel();
    ref->memGroup = group;
    ref->memGroupUserData = userData;
    ref->maxTunnels = maxTunnels;
    ref->tunnelCrits = reinterpret_cast<NetCritT*>(block + critsAt);
    ref->tunnels = reinterpret_cast<TunnelEntryT*>(block + tunnelsAt);
    NetCritInit(&ref->sendCrit, "prototunnel-global-send");
    NetCritInit(&ref->recvCrit, "prototunnel-global-recv");
    // All locks are made up front, one for each possible slot, so adding or freeing a tunnel later
    // does not create or destroy any.
    for (int32_t i = 0; i < maxTunnels; ++i)
    {
        new (&ref->tunnelCrits[i]) NetCritT();
        NetCritInit(&ref->tunnelCrits[i], "prototunnel-tunnel");
    }
    // Opened after the locks and arrays are ready, because the arrival callback installed with it
    // uses them. On failure everything made so far is undone in place.
    ref->socket = OpenTunnelSocket(ref, port);
    if (ref->socket == nullptr)
    {
        for (int32_t i = 0; i < maxTunnels; ++i)
            NetCritKill(&ref->tunnelCrits[i]);
        NetCritKill(&ref->sendCrit);
        NetCritKill(&ref->recvCrit);
        ref->~ProtoTunnel();
        NetMemFree(block, kTunnelMemId, group, userData);
        return nullptr;
    }
    SocketControl(nullptr, NetSelector("maxp"), kProtoTunnelDatagramMax, nullptr, nullptr);
    SocketControl(nullptr, NetSelector("sdcb"), 0, reinterpret_cast<void*>(&TunnelSendHook), ref);
    ref->lastFlush = NetTick();
    return ref;
}

void ProtoTunnelDestroy(ProtoTunnel* ref)
{
    if (ref == nullptr)
        return;
    // Hook and socket both lead back to ref, so they are taken away before the locks and the
    // memory go.
    SocketControl(nullptr, NetSelector("sdcb"), 0, nullptr, nullptr);
    if (ref->socket != nullptr)
        SocketClose(ref->socket);
    ref->socket = nullptr;
    for (int32_t i = 0; i < ref->maxTunnels; ++i)
        NetCritKill(&ref->tunnelCrits[i]);
    NetCritKill(&ref->sendCrit);
    NetCritKill(&ref->recvCrit);
    // Needed for the free call, but they live in the object itself, so they are copied before its
    // destructor runs.
    const uint32_t group = ref->memGroup;
    const uintptr_t userData = ref->memGroupUserData;
    ref->~ProtoTunnel();
    NetMemFree(ref, kTunnelMemId, group, userData);
}

void ProtoTunnelCallback(ProtoTunnel* ref, ProtoTunnelCallbackT callback, void* userData)
{
    ref->callback = callback;
    ref->callbackData = userData;
}

// Returns the tunnel id, or -1 when the table is full or a shared tunnel has no key slot left. A
// second call for the same remote client does not add a tunnel: it stores another key, raises the
// reference count, and ignores the ports and address in info.
int32_t ProtoTunnelAlloc(ProtoTunnel* ref, const ProtoTunnelInfo* info, const char* key)
{
    if (ref == nullptr || info == nullptr)
        return -1;
    const char* text = key != nullptr ? key : "";
    NetCritEnter(&ref->sendCrit);
    NetCritEnter(&ref->recvCrit);
    int32_t result = -1;
    int32_t shared = -1;
    for (int32_t i = 0; i < ref->tunnelCount && shared < 0; ++i)
    {
        if (ref->tunnels[i].info.remoteClientId == info->remoteClientId)
            shared = i;
    }
    if (shared >= 0)
    {
        TunnelEntryT* tunnel = &ref->tunnels[shared];
        for (int32_t slot = 0; slot < kProtoTunnelKeys && result < 0; ++slot)
        {
            if (tunnel->keys[slot][0] != '\0')
                continue;
            // Copies one character less than the slot holds. Unused slots are all zero, so the
            // text stays terminated.
            strncpy(tunnel->keys[slot], text, kProtoTunnelKeyChars - 1);
            DeriveMacKey(tunnel->macKeys[slot], tunnel->keys[slot]);
            tunnel->refCount = uint8_t(tunnel->refCount + 1);
            result = int32_t(tunnel->tunnelId);
        }
    }
    else if (ref->tunnelCount < ref->maxTunnels)
    {
        TunnelEntryT* tunnel = &ref->tunnels[ref->tunnelCount++];
        std::memset(tunnel, 0, sizeof *tunnel);
        tunnel->info = *info;
        tunnel->tunnelId = ref->nextTunnelId++;
        strncpy(tunnel->keys[0], text, kProtoTunnelKeyChars - 1);
        // Only the sending cipher is keyed here. The receiving one is set by TryKeys when the
        // first packet shows which key and position the far end uses.
        KeyCipher(&tunnel->sendCipher, tunnel->keys[0]);
        DeriveMacKey(tunnel->macKeys[0], tunnel->keys[0]);
        tunnel->sendCounter = FirstCounter();
        tunnel->refCount = 1;
        tunnel->info.portFlags[kControlPort] |= kProtoTunnelPortCiphered;
        tunnel->sendIdent = 1;
        tunnel->pendingSize = kPendingHeaders;
        tunnel->writeOffset = kPendingPayloads;
        result = int32_t(tunnel->tunnelId);
    }
    NetCritLeave(&ref->recvCrit);
    NetCritLeave(&ref->sendCrit);
    return result;
}

// Returns 0 when the tunnel is gone, the number of references left when only a key was dropped,
// and -1 when id or key is unknown. The last reference removes the tunnel without looking at the
// key.
int32_t ProtoTunnelFree(ProtoTunnel* ref, uint32_t tunnelId, const char* key)
{
    if (ref == nullptr)
        return -1;
    NetCritEnter(&ref->sendCrit);
    NetCritEnter(&ref->recvCrit);
    const int32_t index = FindTunnel(ref, tunnelId);
    int32_t result = -1;
    if (index >= 0 && ref->tunnels[index].refCount <= 1)
    {
        // Sends what is still queued, as the entry is overwritten next.
        FlushTunnel(ref, index);
        // Closes the gap: freeing place 1 of 4 moves places 2 and 3 down to 1 and 2. Ids move
        // along with their entries.
        std::memmove(&ref->tunnels[index], &ref->tunnels[index + 1],
                     sizeof(TunnelEntryT) * size_t(ref->tunnelCount - index - 1));
        --ref->tunnelCount;
        result = 0;
    }
    else if (index >= 0)
    {
        TunnelEntryT* tunnel = &ref->tunnels[index];
        const char* text = key != nullptr ? key : "";
        int32_t slot = 0;
        while (slot < kProtoTunnelKeys &&
               (tunnel->keys[slot][0] == '\0' || strncmp(tunnel->keys[slot], text, kProtoTunnelKeyChars) != 0))
            ++slot;
        if (slot < kProtoTunnelKeys)
        {
            NetCritEnter(&ref->tunnelCrits[index]);
            std::memset(tunnel->keys[slot], 0, kProtoTunnelKeyChars);
            std::memset(tunnel->macKeys[slot], 0, kMacKeyBytes);
            if (slot == tunnel->sendKey)
            {
                int32_t next = 0;
                while (next < kProtoTunnelKeys && tunnel->keys[next][0] == '\0')
                    ++next;
                if (next < kProtoTunnelKeys)
                {
                    tunnel->sendKey = uint8_t(next);
                    // Sending changes to the first key left. The new keystream is advanced to the
                    // current position, 28 units meaning 112 bytes, which is where the far end's
                    // TryKeys looks for it, and the position sent keeps running on.
                    KeyCipher(&tunnel->sendCipher, tunnel->keys[next]);
                    CryptArc4Advance(&tunnel->sendCipher, int32_t(tunnel->sendPos) * 4);
                }
            }
            tunnel->refCount = uint8_t(tunnel->refCount - 1);
            result = tunnel->refCount;
            NetCritLeave(&ref->tunnelCrits[index]);
        }
    }
    NetCritLeave(&ref->recvCrit);
    NetCritLeave(&ref->sendCrit);
    return result;
}

// A port of 0 in info leaves that slot as it is, so a call can change single ports but cannot
// clear one.
int32_t ProtoTunnelUpdatePortList(ProtoTunnel* ref, uint32_t tunnelId, const ProtoTunnelInfo* info)
{
    NetCritEnter(&ref->sendCrit);
    NetCritEnter(&ref->recvCrit);
    const int32_t index = FindTunnel(ref, tunnelId);
    if (index >= 0)
    {
        TunnelEntryT* tunnel = &ref->tunnels[index];
        for (int32_t k = 0; k < kProtoTunnelPorts; ++k)
        {
            if (info->localPorts[k] == 0)
                continue;
            tunnel->info.localPorts[k] = info->localPorts[k];
            tunnel->info.portFlags[k] = info->portFlags[k];
        }
    }
    NetCritLeave(&ref->recvCrit);
    NetCritLeave(&ref->sendCrit);
    return index >= 0 ? 0 : -1;
}

void ProtoTunnelUpdate(ProtoTunnel* ref)
{
    const uint32_t now = NetTick();
    // The unsigned difference stays right when the tick count wraps: 5 after 0xFFFFFFFB gives 10.
    // A rate of 0 flushes on every call.
    if (now - ref->lastFlush < ref->flushRate)
        return;
    NetCritEnter(&ref->sendCrit);
    for (int32_t i = 0; i < ref->tunnelCount; ++i)
        FlushTunnel(ref, i);
    NetCritLeave(&ref->sendCrit);
    ref->lastFlush = now;
}

int32_t ProtoTunnelControl(ProtoTunnel* ref, uint32_t selector, int32_t value, int32_t value2, void* pointer)
{
    if (selector == NetSelector("bind"))
    {
        NetCritEnter(&ref->sendCrit);
        NetCritEnter(&ref->recvCrit);
        // The old socket is closed first so that the same port can be bound again. If opening
        // fails, ref->socket is null and FlushTunnel sends nothing.
        if (ref->socket != nullptr)
            SocketClose(ref->socket);
        ref->socket = OpenTunnelSocket(ref, value);
        NetCritLeave(&ref->recvCrit);
        NetCritLeave(&ref->sendCrit);
        return ref->socket != nullptr ? 0 : -1;
    }
    if (selector == NetSelector("clid"))
    {
        ref->clientId = uint32_t(value);
        return 0;
    }
    if (selector == NetSelector("mode"))
    {
        ref->plainMode = uint32_t(value);
        return 0;
    }
    if (selector == NetSelector("rate"))
    {
        ref->flushRate = uint32_t(value);
        return 0;
    }
    if (selector == NetSelector("spam"))
    {
        ref->spam = uint32_t(value);
        return 0;
    }
    // These three take a tunnel id in value. For the last two, a value2 of 0 goes back to the
    // default: the local port number for the remote port, or the shared client id for the
    // override.
    if (selector == NetSelector("flsh") || selector == NetSelector("rprt") || selector == NetSelector("tcid"))
    {
        NetCritEnter(&ref->sendCrit);
        const int32_t index = FindTunnel(ref, uint32_t(value));
        if (index >= 0 && selector == NetSelector("flsh"))
        {
            FlushTunnel(ref, index);
        }
        else if (index >= 0)
        {
            NetCritEnter(&ref->recvCrit);
            if (selector == NetSelector("rprt"))
                ref->tunnels[index].info.remotePort = uint16_t(value2);
            else
                ref->tunnels[index].clientIdOverride = uint32_t(value2);
            NetCritLeave(&ref->recvCrit);
        }
        NetCritLeave(&ref->sendCrit);
        return index >= 0 ? 0 : -1;
    }
    // Whatever is not handled above is passed on to the socket layer, with its result returned
    // unchanged.
    return SocketControl(nullptr, selector, value, pointer, nullptr);
}

int32_t ProtoTunnelStatus(ProtoTunnel* ref, uint32_t selector, int32_t value, void* buffer, int32_t size)
{
    if (selector == NetSelector("lprt"))
        return int32_t(ref->localPort);
    // Here value is a place in the table, not a tunnel id, so the tunnel it means can change when
    // another one is freed. The size must match exactly.
    if (selector == NetSelector("rcvs") || selector == NetSelector("snds"))
    {
        if (buffer == nullptr || size != int32_t(sizeof(ProtoTunnelStatT)) || value < 0 ||
            value >= ref->tunnelCount)
            return -1;
        NetCritEnter(&ref->recvCrit);
        const TunnelEntryT* tunnel = &ref->tunnels[value];
        std::memcpy(buffer, selector == NetSelector("rcvs") ? &tunnel->recvStat : &tunnel->sendStat,
                    sizeof(ProtoTunnelStatT));
        NetCritLeave(&ref->recvCrit);
        return 0;
    }
    if (selector == NetSelector("sock"))
    {
        if (buffer == nullptr || size != int32_t(sizeof(void*)))
            return -1;
        // Hands out the pointer only; the socket still belongs to the tunnel object and is closed
        // by it.
        std::memcpy(buffer, &ref->socket, sizeof(void*));
        return 0;
    }
    // Turns a tunnel id into the peer's real address. An unknown id gives 0, and an address with
    // its top bit set comes back negative, so callers should convert the result to unsigned. The
    // full sockaddr, port included, is written only if the buffer is large enough.
    if (selector == NetSelector("vtop"))
    {
        NetCritEnter(&ref->recvCrit);
        const int32_t index = FindTunnel(ref, uint32_t(value));
        uint32_t address = 0;
        if (index >= 0)
        {
            const TunnelEntryT* tunnel = &ref->tunnels[index];
            address = tunnel->info.remoteAddr;
            if (buffer != nullptr && size >= int32_t(sizeof(sockaddr)))
            {
                sockaddr real{};
                SockaddrInit(&real, AF_INET);
                SockaddrInSetPort(&real, RemotePort(ref, tunnel));
                SockaddrInSetAddr(&real, address);
                std::memcpy(buffer, &real, sizeof real);
            }
        }
        NetCritLeave(&ref->recvCrit);
        return int32_t(address);
    }
    return -1;
}
