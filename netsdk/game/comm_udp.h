#pragma once
// The comm endpoint over UDP: ordered, acknowledged reliable packets with resending, unreliable
// packets sent at once, connection set-up and teardown by small control packets, keep-alives,
// several small packets in one datagram with recent unacknowledged ones sent again beside them.
// Endpoints on one local port share its socket; a datagram finds its endpoint by its source, by
// the ident hashed from the text after '#' in the address, and optionally by two client ids.
#include "netsdk/game/comm_ref.h"

#include <cstdint>

struct CommUDPRef;

// Reliable sequences run 256..16777215 and wrap to 256; unreliable ones run 128..255.
constexpr uint32_t kCommUdpFirstSeq = 256;
constexpr uint32_t kCommUdpFirstUnreliable = 128;
constexpr int32_t kCommUdpDatagramMax = 1264;
constexpr int32_t kCommUdpSubPacketMax = 250;
constexpr int32_t kCommUdpEntryHeader = 20;

// Datagram kinds (the low 24 bits of the sequence word below 128).
constexpr uint32_t kCommUdpConnect = 1;
constexpr uint32_t kCommUdpAccept = 2;
constexpr uint32_t kCommUdpDisconnect = 3;
constexpr uint32_t kCommUdpNak = 4;
constexpr uint32_t kCommUdpPoke = 5;

// Endpoint states.
constexpr int32_t kCommUdpFailed = 0;
constexpr int32_t kCommUdpIdle = 1;
constexpr int32_t kCommUdpConnecting = 2;
constexpr int32_t kCommUdpListening = 3;
constexpr int32_t kCommUdpOnline = 4;
constexpr int32_t kCommUdpClosed = 5;

uint32_t SeqAdd(uint32_t sequence, int32_t count);
int32_t SeqDiff(uint32_t a, uint32_t b);
// Payload room of a queue entry of an endpoint of this width.
int32_t CommUDPEntrySize(int32_t maxWidth);

CommRef* CommUDPConstruct(int32_t maxWidth, int32_t inputDepth, int32_t outputDepth);
void CommUDPDestroy(CommRef* ref);
int32_t CommUDPResolve(CommRef* ref, const char* address, char* buffer, int32_t size, char separator);
void CommUDPUnresolve(CommRef* ref);
int32_t CommUDPListen(CommRef* ref, const char* address);
int32_t CommUDPUnlisten(CommRef* ref);
int32_t CommUDPConnect(CommRef* ref, const char* address);
int32_t CommUDPUnconnect(CommRef* ref);
int32_t CommUDPCallback(CommRef* ref, CommEventT callback);
int32_t CommUDPStatus(CommRef* ref);
int32_t CommUDPControl(CommRef* ref, int32_t selector, int32_t value, void* pointer);
uint32_t CommUDPTick(CommRef* ref);
int32_t CommUDPSend(CommRef* ref, const void* data, int32_t length, uint32_t flags);
int32_t CommUDPPeek(CommRef* ref, void* buffer, int32_t size, uint32_t* tick);
int32_t CommUDPRecv(CommRef* ref, void* buffer, int32_t size, uint32_t* tick);

// The endpoint's state (kCommUdp...), for status screens and tests.
int32_t CommUDPState(const CommRef* ref);
// Does now, waiting for the module lock, what a socket event does: reads every datagram waiting
// on the endpoints' sockets, then runs every endpoint's timers.
void CommUDPUpdate();
// Handles one datagram as if the endpoints' shared socket had received it from the address:
// matching, control packets, acknowledgements and delivery, then every endpoint's timers.
// Runs under the module lock; gives 1.
struct sockaddr;
int32_t CommUDPProcessDatagram(SocketRecord* socket, const uint8_t* data, int32_t length, const sockaddr* from);

// "$%08x" of the network-order value in host order into a 64-byte buffer: 1, or 0 when the
// pointer is null or not 4-aligned.
int32_t SockaddrFormatHex(char* buffer, const void* value);
// The local address (with its four bytes reversed) in the same form: 1.
int32_t LocalAddrFormatHex(char* buffer);
