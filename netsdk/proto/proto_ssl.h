#pragma once
// The stream connection of the HTTP client: plain TCP, or TLS through OpenSSL, over the socket
// layer (which must be running). Never blocks, not even to look up a host name (that runs on the
// layer's look-up thread): the owner calls ProtoSslUpdate until 'stat'
// leaves 0. TLS connections check the server's certificate chain against the trusted list (the
// system's certificates and those added with ProtoSslSetCACert) and its name against the host
// asked for; nothing older than TLS 1.2 is spoken.
#include <cstdint>

struct ProtoSslRefT;

// Receive results besides a byte count (0: nothing has arrived yet).
constexpr int32_t PROTOSSL_CLOSED = -1; // the peer ended the stream in order
constexpr int32_t PROTOSSL_ERROR = -2;  // the connection broke

// Why a connection failed ('fail').
enum ProtoSslFailure : int32_t
{
    kProtoSslNoFailure = 0,
    kProtoSslNoHost = -1,       // the host name did not resolve
    kProtoSslRefused = -2,      // the TCP connect failed
    kProtoSslHandshake = -3,    // the TLS handshake failed for another reason
    kProtoSslCertificate = -4,  // the certificate chain or its name did not check out
    kProtoSslBroken = -5,       // a send or receive failed
};

ProtoSslRefT* ProtoSslCreate();
void ProtoSslDestroy(ProtoSslRefT* ref);
// Starts a connection to host:port (TLS when secure); a connection still open is closed first.
// 0, or a negative failure when no attempt could start (the 'stat' then reads -1 as well).
int32_t ProtoSslConnect(ProtoSslRefT* ref, int32_t secure, const char* host, uint32_t port);
void ProtoSslDisconnect(ProtoSslRefT* ref);
// Advances a connect or handshake in progress.
void ProtoSslUpdate(ProtoSslRefT* ref);
// Bytes taken (0 when the connection cannot take more now), or PROTOSSL_ERROR.
int32_t ProtoSslSend(ProtoSslRefT* ref, const char* data, int32_t size);
// Bytes copied (up to size), 0 when none is ready, PROTOSSL_CLOSED or PROTOSSL_ERROR.
int32_t ProtoSslRecv(ProtoSslRefT* ref, char* buffer, int32_t size);
// 'stat': 1 connected, 0 connecting, -1 failed or closed; 'fail': the ProtoSslFailure; 'secu':
// 1 on a TLS connection. -1 for other selectors.
int32_t ProtoSslStat(ProtoSslRefT* ref, uint32_t selector);

// Adds the PEM certificates of data (size bytes) to the trusted list of every later TLS
// connection. 0, or -1 when no certificate could be read.
int32_t ProtoSslSetCACert(const uint8_t* data, int32_t size);
// Empties what ProtoSslSetCACert added; the system's certificates stay trusted.
void ProtoSslClrCACerts();
