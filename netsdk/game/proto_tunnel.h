#pragma once
// One UDP port for all the datagram traffic to every remote client. Modules keep their own
// virtual datagram sockets and address a tunnel id instead of a real address; the send hook packs
// up to eight of their datagrams into one tunnel packet, enciphered with a key both ends build
// from the session, and the receive side hands each piece to the virtual socket of its port.
#include <cstdint>

#include <sys/socket.h>

struct ProtoTunnel;

constexpr int32_t kProtoTunnelPorts = 8;      // indexes 0..6 carry data, 7 is the control channel
constexpr int32_t kProtoTunnelKeys = 8;       // key slots of a shared tunnel
constexpr int32_t kProtoTunnelKeyChars = 128; // key text with its terminator
constexpr int32_t kProtoTunnelPacketMax = 1264;
constexpr int32_t kProtoTunnelDatagramMax = 1260; // datagrams from this length on go untunnelled
constexpr uint32_t kProtoTunnelFirstId = 0x01000000;
constexpr uint8_t kProtoTunnelPortCiphered = 1;
// Every tunnel packet is followed by its sender's packet counter (8 bytes, most significant
// first) and the first 16 bytes of an HMAC-SHA256 over the sender's client id, that counter and
// the packet, keyed from the tunnel's key text: a packet that fails it is not the peer's, and a
// counter already seen (or older than the last 64) is a replay.
constexpr int32_t kProtoTunnelCounterBytes = 8;
constexpr int32_t kProtoTunnelTagBytes = 16;
constexpr int32_t kProtoTunnelAuthBytes = kProtoTunnelCounterBytes + kProtoTunnelTagBytes;
constexpr int32_t kProtoTunnelWireMax = kProtoTunnelPacketMax + kProtoTunnelAuthBytes;
constexpr int32_t kProtoTunnelReplayWindow = 64;

struct ProtoTunnelInfo
{
    uint32_t remoteClientId;
    uint32_t remoteAddr;                        // host order
    uint16_t remotePort;                        // 0 = the local tunnel port
    uint16_t localPorts[kProtoTunnelPorts];
    uint8_t portFlags[kProtoTunnelPorts];
};

// The 12-byte traffic record of 'rcvs' and 'snds'.
struct ProtoTunnelStatT
{
    uint32_t bytes;
    uint32_t payloadBytes;
    uint16_t packets;
    uint16_t subPackets;
};
static_assert(sizeof(ProtoTunnelStatT) == 12);

// Receives packets that match no tunnel: (module, 0, data, length, source, user data).
using ProtoTunnelCallbackT = void (*)(ProtoTunnel* ref, int32_t event, const char* data, int32_t length,
                                      const sockaddr* from, void* userData);

// The module, or null when neither the port nor any other could be bound.
ProtoTunnel* ProtoTunnelCreate(int32_t maxTunnels, int32_t port);
void ProtoTunnelDestroy(ProtoTunnel* ref);
void ProtoTunnelCallback(ProtoTunnel* ref, ProtoTunnelCallbackT callback, void* userData);
// The tunnel id; -1 when the table is full or the shared tunnel already holds 8 keys.
int32_t ProtoTunnelAlloc(ProtoTunnel* ref, const ProtoTunnelInfo* info, const char* key);
// 0 when the tunnel went, the remaining reference count when it stays; -1 when unknown.
int32_t ProtoTunnelFree(ProtoTunnel* ref, uint32_t tunnelId, const char* key);
int32_t ProtoTunnelUpdatePortList(ProtoTunnel* ref, uint32_t tunnelId, const ProtoTunnelInfo* info);
void ProtoTunnelUpdate(ProtoTunnel* ref);
int32_t ProtoTunnelControl(ProtoTunnel* ref, uint32_t selector, int32_t value, int32_t value2, void* pointer);
int32_t ProtoTunnelStatus(ProtoTunnel* ref, uint32_t selector, int32_t value, void* buffer, int32_t size);

// Appends the authentication trailer of the sender's packet (length bytes; the buffer holds
// kProtoTunnelAuthBytes more) under the key text; gives the datagram's length.
int32_t ProtoTunnelSeal(const char* key, uint32_t senderId, uint64_t counter, uint8_t* packet, int32_t length);

// Handles one datagram that arrived on the tunnel port from the address, as the tunnel socket's
// callback does: the piece count pushed, 0 for a packet behind the stream or replayed, -1 for one
// that does not read or that a matched peer's address sent without its seal, -2 for one that
// matched no tunnel (given to the raw callback).
int32_t ProtoTunnelReceive(ProtoTunnel* ref, const uint8_t* data, int32_t length, const sockaddr* from);

// One tunnel packet's pieces after deciphering.
struct ProtoTunnelPieceT
{
    int32_t offset; // of the payload in the packet
    int32_t length;
    int32_t port;   // index 0..7
};
constexpr int32_t kProtoTunnelPiecesMax = kProtoTunnelPorts + 1; // eight queued and the control piece

// Reads the header list of a packet whose first two bytes are the position field: deciphers the
// headers and the payloads of ciphered ports in place with cipher (null in plain mode). Gives the
// piece count, or -1 when the headers do not add up to the packet's length, with *cipheredBytes
// the count of bytes the cipher ran over. The packet is left part-deciphered on failure.
struct CryptArc4T;
int32_t ProtoTunnelDecode(uint8_t* packet, int32_t length, CryptArc4T* cipher,
                          const uint8_t portFlags[kProtoTunnelPorts], ProtoTunnelPieceT* pieces,
                          int32_t* cipheredBytes);
