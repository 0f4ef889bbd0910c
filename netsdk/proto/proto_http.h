#pragma once
// The HTTP/1.1 client: one request at a time over a plain or TLS connection (proto_ssl.h) that is
// kept open between requests to the same server when asked to. It writes the request header,
// sends the body, reads the response header, follows redirects and hands out the body (chunked
// or not) in pieces through one buffer. Never blocks: ProtoHttpUpdate advances it.
#include "netsdk/base/net_lib.h"
#include <cstdint>

struct ProtoHttpRefT;

// Receive results.
constexpr int32_t PROTOHTTP_RECVDONE = -1;
constexpr int32_t PROTOHTTP_RECVFAIL = -2;
constexpr int32_t PROTOHTTP_RECVWAIT = -3;
constexpr int32_t PROTOHTTP_RECVHEAD = -4;
constexpr int32_t PROTOHTTP_RECVBUFF = -5;

enum ProtoHttpMethod : int32_t
{
    kProtoHttpHead = 0,
    kProtoHttpGetMethod = 1,
    kProtoHttpPostMethod = 2,
    kProtoHttpPutMethod = 3,
    kProtoHttpDeleteMethod = 4,
};

// Four-character selectors, first character in the high byte (the SDK's one selector form).
constexpr uint32_t ProtoHttpSelector(const char (&text)[5])
{
    return NetSelector(text);
}

// May append fields to the terminated header text (space bytes in all); a negative result
// aborts the request's start.
using ProtoHttpCustomHeaderCb = int32_t (*)(ProtoHttpRefT* ref, char* header, uint32_t space, const char* data,
                                            int32_t size, void* user);
using ProtoHttpReceiveHeaderCb = void (*)(ProtoHttpRefT* ref, const char* header, uint32_t length, void* user);

// Null when the record cannot be made. Buffers below 4,096 bytes are raised to 4,096.
ProtoHttpRefT* ProtoHttpCreate(int32_t bufferSize);
// Closes any connection and frees the client. A null client is ignored.
void ProtoHttpDestroy(ProtoHttpRefT* ref);
void ProtoHttpCallback(ProtoHttpRefT* ref, ProtoHttpCustomHeaderCb customHeaderCb,
                       ProtoHttpReceiveHeaderCb receiveHeaderCb, void* user);
// Starts a GET (a HEAD when headOnly is non-zero); 0, or a negative value when it cannot start.
// With 'pipe' on, a GET or HEAD given a URL only joins the requests waiting in the buffer (all
// for one server); ProtoHttpGet (ref, null, 0) then sends them together. Their answers come in
// order: once the caller has read one whole, 'pnxt' moves on to the next.
int32_t ProtoHttpGet(ProtoHttpRefT* ref, const char* url, uint32_t headOnly);
// Starts a POST (a PUT when put is non-zero). With data and a size below 1 the size is the data's
// text length. The body bytes taken now (the rest goes with ProtoHttpSend); without data the size
// as given (-1: a chunked upload); a negative value when it cannot start.
int32_t ProtoHttpPost(ProtoHttpRefT* ref, const char* url, const char* data, int32_t size, uint32_t put);
int32_t ProtoHttpDelete(ProtoHttpRefT* ref, const char* url);
int32_t ProtoHttpRequest(ProtoHttpRefT* ref, const char* url, const char* data, int32_t size, int32_t method);
// Further body bytes once the header is out: bytes taken, 0 before then, -1 after the upload.
// During a chunked upload a size of 0 or less sends the last chunk.
int32_t ProtoHttpSend(ProtoHttpRefT* ref, const char* data, int32_t size);
// Copies at least minimum (when the body holds that much more) and at most maximum body bytes:
// their count, 0 when fewer have arrived, or a receive result. A null buffer skips the bytes.
int32_t ProtoHttpRecv(ProtoHttpRefT* ref, char* buffer, int32_t minimum, int32_t maximum);
// Gathers the whole body into buffer: its length (text terminated) once complete,
// PROTOHTTP_RECVWAIT while more is to come, PROTOHTTP_RECVBUFF when size - 1 bytes are gathered
// before the end, another negative value on failure.
int32_t ProtoHttpRecvAll(ProtoHttpRefT* ref, char* buffer, int32_t size);
// Closes an open connection and drops the current request.
void ProtoHttpAbort(ProtoHttpRefT* ref);
void ProtoHttpUpdate(ProtoHttpRefT* ref);
// 'apnd' header text at pointer (lines with their own "\r\n"); 'disc'; 'keep' value; 'rmax'
// redirects followed; 'time' inactivity time-out in ms; 'hver' the response must begin with
// "HTTP"; 'pipe' pipelining on or off; 'pnxt' done with the current pipelined answer. 0, or -1
// for a selector not known.
int32_t ProtoHttpControl(ProtoHttpRefT* ref, uint32_t selector, int32_t value, int32_t value2, const void* pointer);
// 'done' 1 complete, 0 running, -1 failed; 'code' the status code (-1 before a header); 'time'
// timed out; 'essl' the connection's failure; 'head', 'body', 'htxt', 'data' once the header is
// in; 'rtxt' the last request header; 'host' the current host; 'plst' 1 when the server ended
// the connection with pipelined requests still unanswered.
int32_t ProtoHttpStatus(ProtoHttpRefT* ref, uint32_t selector, void* buffer, int32_t size);
// 1 when the open connection may carry a request to the URL's server.
int32_t ProtoHttpCheckKeepAlive(ProtoHttpRefT* ref, const char* url);
void ProtoHttpSetBaseUrl(ProtoHttpRefT* ref, const char* url);
// Splits the URL into its scheme, host and port (443 for https, else 80, when none is given);
// the rest (path and query) is returned.
const char* ProtoHttpUrlParse(const char* url, char* scheme, int32_t schemeSize, char* host, int32_t hostSize,
                              int32_t* port, int32_t* secure);
// The value of the named field of a header text into buffer; 0, -1 when missing or too long
// (buffer emptied), or with a null buffer the size needed with the terminator.
int32_t ProtoHttpGetHeaderValue(ProtoHttpRefT* ref, const char* header, const char* name, char* buffer,
                                int32_t length, const char** next);
// The fields of a response header one by one: the first call gets the header text (its status
// line is passed over), later calls the previous next. 0 with the field's name and value (as
// ProtoHttpGetHeaderValue reads it), -1 at the end or when the name does not fit.
int32_t ProtoHttpGetNextHeader(ProtoHttpRefT* ref, const char* header, char* name, int32_t nameSize, char* value,
                               int32_t valueSize, const char** next);
// Appends name and the value with every byte but 0-9, A-Z and a-z as '%' and two upper-case hex
// digits; never beyond size, always terminated. 0.
int32_t ProtoHttpUrlEncodeParam(char* buffer, int32_t size, const char* name, const char* value);
int32_t ProtoHttpUrlEncodeIntParam(char* buffer, int32_t size, const char* name, int32_t value);
// The trusted list of TLS connections: PEM certificates added, or all added ones dropped.
int32_t ProtoHttpSetCACert(const uint8_t* data, int32_t size);
void ProtoHttpClrCACerts();
