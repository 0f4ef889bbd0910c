#pragma once
// A stream connection that carries whole packets (kind, code and size, big-endian, then the
// payload), over the SDK's stream connection in plain or protected mode. With a stored link
// ticket every connection starts with a '?tic' packet carrying the wire ticket and protects the
// packets after it with the link cipher. The reader is told of a connection made and of a
// connection lost through packets of kind FFFFFFFF (codes FFFFFFFF and FEFEFEFE). Sending after
// a loss reconnects by itself, at most once every 30 seconds.
#include <cstdint>

struct ProtoFramedRef;

constexpr int32_t kProtoFramedHeaderBytes = 12;
constexpr uint32_t kProtoFramedEventKind = 0xFFFFFFFFu;
constexpr uint32_t kProtoFramedConnected = 0xFFFFFFFFu;
constexpr uint32_t kProtoFramedLost = 0xFEFEFEFEu;
constexpr uint32_t kProtoFramedRetryMs = 30000;

enum ProtoFramedState : int32_t
{
    kProtoFramedNew = 0,
    kProtoFramedListening = 1,
    kProtoFramedConnecting = 2,
    kProtoFramedOpen = 3,
    kProtoFramedClosed = 4,
};

// Input and output buffers of bufferSize bytes each; null without memory or below a header.
ProtoFramedRef* ProtoFramedCreate(int32_t bufferSize);
void ProtoFramedDestroy(ProtoFramedRef* ref);
// address host order (0: any): 0, or -1 when a stream exists or the port cannot be listened on.
int32_t ProtoFramedListen(ProtoFramedRef* ref, uint32_t address, int32_t port);
// host (for the certificate check of a protected connection) may be null: 0, or -1 when a stream
// exists.
int32_t ProtoFramedConnect(ProtoFramedRef* ref, const char* host, uint32_t address, int32_t port);
int32_t ProtoFramedUnconnect(ProtoFramedRef* ref);
void ProtoFramedSetSecure(ProtoFramedRef* ref, int32_t flag);
// A ticket of exactly 84 bytes is stored; anything else clears it. The cipher goes off.
void ProtoFramedSetTicket(ProtoFramedRef* ref, const uint8_t* ticket, int32_t length);
// length < 0: payload is text sent with its terminator. 0, or -1 when the output cannot take it.
int32_t ProtoFramedSend(ProtoFramedRef* ref, uint32_t kind, uint32_t code, const void* payload, int32_t length);
// The payload length of the packet waiting (its payload is followed by a zero), or -1.
int32_t ProtoFramedPeek(ProtoFramedRef* ref, uint32_t* kind, uint32_t* code, const char** payload);
// As Peek, copying at most size bytes, and consumes the packet.
int32_t ProtoFramedRecv(ProtoFramedRef* ref, uint32_t* kind, uint32_t* code, char* buffer, int32_t size);
int32_t ProtoFramedStatus(ProtoFramedRef* ref, uint32_t selector, int32_t value, void* buffer, int32_t size);
void ProtoFramedUpdate(ProtoFramedRef* ref);
