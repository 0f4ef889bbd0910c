#pragma once
// The SDK's stream connection: one record per TCP connection, plain or protected. Protected
// connections speak TLS 1.2 or newer through OpenSSL; the server's certificate is checked against
// the trusted list of netsdk/crypto/x509.h only (no other roots) and its common name against the
// host asked for. A plain connection can be protected later ('secu'), and a record can also bind,
// listen and accept plain connections. Nothing blocks: the owner calls ProtoSslUpdate (Send and
// Recv call it too) until 'stat' leaves 0 or 'fail' is non-zero.
#include <cstdint>

#include <sys/socket.h>

#include "netsdk/crypto/x509.h"

// The connection record.
struct SslConnection;
using ProtoSslRefT = SslConnection;

// States of a connection record.
enum ProtoSslState : int32_t
{
    kProtoSslIdle = 0,
    kProtoSslLookup = 1,
    kProtoSslConnect = 2,
    kProtoSslConnecting = 3,
    kProtoSslHello = 20,     // handshake starts
    kProtoSslHandshake = 21, // handshake runs (20 to 29)
    kProtoSslSecure = 30,
    kProtoSslPlain = 31,
    kProtoSslFailLookup = 4097,
    kProtoSslFailConnect = 4098,
    kProtoSslFailCertParse = 4099,
    kProtoSslFailCertHost = 4100,
    kProtoSslFailCertSigner = 4101,
    kProtoSslFailProtocol = 4102,
    kProtoSslFailRecordSize = 4103,
};

// What 'fail' reports for the failure states, in order; -8 for any other state with bit 0x1000.
constexpr int32_t kProtoSslErrLookup = -1;
constexpr int32_t kProtoSslErrConnect = -2;
constexpr int32_t kProtoSslErrCertParse = -3;
constexpr int32_t kProtoSslErrCertHost = -4;
constexpr int32_t kProtoSslErrCertSigner = -5;
constexpr int32_t kProtoSslErrProtocol = -6;
constexpr int32_t kProtoSslErrRecordSize = -7;
constexpr int32_t kProtoSslErrOther = -8;

// Connect results besides 0.
constexpr int32_t kProtoSslNoMemory = -8;
constexpr int32_t kProtoSslNoSocket = -9;
// Bind's result when no socket could be opened.
constexpr int32_t kProtoSslBindNoSocket = -7;
// Receive's result when the connection is closed (or not open) and nothing is pending.
constexpr int32_t PROTOSSL_CLOSED = -1;
// The most one protected send takes.
constexpr int32_t kProtoSslMaxSend = 16000;

ProtoSslRefT* ProtoSslCreate();
void ProtoSslDestroy(ProtoSslRefT* ref);
// Closes socket and look-up (state 0) and frees the protected state; the record stays usable.
void ProtoSslReset(ProtoSslRefT* ref);
// address: "host" or "host:port" (null is empty text). ip (host order) serves when the host is
// not dotted IPv4 text; port when the text has no ':'. 0, kProtoSslNoMemory or kProtoSslNoSocket.
int32_t ProtoSslConnect(ProtoSslRefT* ref, int32_t secure, const char* address, uint32_t ip, int32_t port);
int32_t ProtoSslDisconnect(ProtoSslRefT* ref);
int32_t ProtoSslBind(ProtoSslRefT* ref, const sockaddr* address, int32_t length);
int32_t ProtoSslListen(ProtoSslRefT* ref, int32_t backlog);
// A new plain record (state 31) owning the accepted socket, or null (always null when secure).
ProtoSslRefT* ProtoSslAccept(ProtoSslRefT* ref, int32_t secure, sockaddr* address, int32_t* length);
void ProtoSslUpdate(ProtoSslRefT* ref);
// Bytes taken (a protected connection takes at most 16,000, as one record, and 0 until the last
// one has left), or -1 outside states 30 and 31. A negative length means zero-terminated text.
int32_t ProtoSslSend(ProtoSslRefT* ref, const char* data, int32_t length);
// Bytes delivered (a zero is stored behind a delivery shorter than length), 0 when nothing has
// arrived, PROTOSSL_CLOSED when closed with nothing pending or outside states 30 and 31.
int32_t ProtoSslRecv(ProtoSslRefT* ref, char* buffer, int32_t length);
// 'sock' the socket record pointer (length must be the pointer's size); 'fail' the failure code;
// any other selector is the socket layer's, with 'stat' adjusted: -1 failed, 0 looking up or
// handshaking, else the socket's.
int32_t ProtoSslStat(ProtoSslRefT* ref, uint32_t selector, void* buffer, int32_t length);
// 'ncrt' (tests only: the certificate is parsed but host and signer are not checked), 'secu'
// (state 31 only: start a handshake on the open connection), 'xdns'. 0, or -1.
int32_t ProtoSslControl(ProtoSslRefT* ref, uint32_t selector, int32_t value, int32_t value2, void* pointer);

// 1 when host matches a certificate's name pattern: letters in any case, the whole of both texts.
// A '*' stands only as the whole leftmost label of a pattern with two labels or more behind it,
// for one label of a host name; an IP address host never matches a wildcard.
int32_t SslHostMatch(const char* host, const char* pattern);
// 1 when the certificate is made out to host: by its subjectAltName names when it carries them (the
// DNS names for a host name, the IP addresses for an address), else by its subject common name.
int32_t SslCertificateMatch(const X509Certificate* certificate, const char* host);
