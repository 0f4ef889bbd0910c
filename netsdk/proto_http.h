#pragma once
#include <cstdint>

// The HTTP client's calling surface as the game's own code uses it. Until the networking SDK's
// client lands this is a scriptable stand-in (proto_http_script.h): no socket is opened, and each
// request plays back what a test told it to.
struct ProtoHttpRefT;

// Receive results of ProtoHttpRecvAll.
constexpr int32_t PROTOHTTP_RECVDONE = -1;
constexpr int32_t PROTOHTTP_RECVFAIL = -2;
constexpr int32_t PROTOHTTP_RECVWAIT = -3;
constexpr int32_t PROTOHTTP_RECVHEAD = -4;
constexpr int32_t PROTOHTTP_RECVBUFF = -5;

// Four-character selectors, first character in the high byte.
constexpr uint32_t ProtoHttpSelector(const char (&text)[5])
{
    return (uint32_t(uint8_t(text[0])) << 24) | (uint32_t(uint8_t(text[1])) << 16) |
           (uint32_t(uint8_t(text[2])) << 8) | uint32_t(uint8_t(text[3]));
}

// Null when the record cannot be made. Buffers below 4,096 bytes are raised to 4,096.
ProtoHttpRefT* ProtoHttpCreate(int32_t bufferSize);
// Ends any request and frees the client. A null client is ignored.
void ProtoHttpDestroy(ProtoHttpRefT* ref);
// Starts a GET (a HEAD when headOnly is non-zero); 0, or a negative value when the URL cannot be
// used.
int32_t ProtoHttpGet(ProtoHttpRefT* ref, const char* url, uint32_t headOnly);
// Advances the current request; call it repeatedly while a request runs.
void ProtoHttpUpdate(ProtoHttpRefT* ref);
// Gathers the whole body into buffer: its length (text terminated) once complete,
// PROTOHTTP_RECVWAIT while more is to come, PROTOHTTP_RECVBUFF when size - 1 bytes are gathered
// before the end, another negative value on failure.
int32_t ProtoHttpRecvAll(ProtoHttpRefT* ref, char* buffer, int32_t size);
// 'done' 1 complete, 0 running, -1 failed; 'code' the status code (-1 before a header);
// 'time' non-zero once the request timed out; -1 for other selectors.
int32_t ProtoHttpStatus(ProtoHttpRefT* ref, uint32_t selector, void* buffer, int32_t size);
// Drops the current request.
void ProtoHttpAbort(ProtoHttpRefT* ref);
