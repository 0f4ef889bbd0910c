#pragma once
// One datagram socket with a fixed ring of received datagrams, an optional fixed peer (only its
// datagrams are kept) and plain send calls. Runs over the socket layer, which must be started.
#include <cstdint>

#include <sys/socket.h>

struct ProtoUdp;

ProtoUdp* ProtoUdpCreate(int32_t maxDatagram, int32_t slotCount);
void ProtoUdpDestroy(ProtoUdp* ref);
// Opens a datagram socket bound to port (any peer); the bind result.
int32_t ProtoUdpBind(ProtoUdp* ref, uint16_t port);
// Opens a datagram socket bound to any port that keeps only the peer's datagrams; the bind result.
int32_t ProtoUdpConnect(ProtoUdp* ref, const sockaddr* peer);
int32_t ProtoUdpDisconnect(ProtoUdp* ref);
// The bound address; an unbound address part is replaced by the local address toward the peer.
int32_t ProtoUdpGetLocalAddr(ProtoUdp* ref, sockaddr* address);
// The count sent or a socket error; -1 without socket.
int32_t ProtoUdpSend(ProtoUdp* ref, const char* data, int32_t length);
int32_t ProtoUdpSendTo(ProtoUdp* ref, const char* data, int32_t length, const sockaddr* to);
// Moves what the socket received into the ring while there is room; skipped when the ring is busy.
void ProtoUdpUpdate(ProtoUdp* ref);
// The oldest datagram's length (0 when none); -1 when it is larger than size (it stays) or
// without socket.
int32_t ProtoUdpRecvFrom(ProtoUdp* ref, char* buffer, int32_t size, sockaddr* from);
