#include "netsdk/proto/proto_ssl.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include <arpa/inet.h>
#include <csignal>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include "netsdk/base/net_lib.h"
#include "netsdk/base/net_mem.h"
#include "netsdk/base/socket_layer.h"
#include "platform/debug_output.h"

namespace
{
constexpr uint32_t kSslMemId = NetSelector("pssl");
// What the look-up is given; the socket layer only checks that it is not negative.
constexpr int32_t kLookupTimeoutMs = 30000;
constexpr uint32_t kFailureBit = 0x1000;
} // namespace

// The protected half of a connection: OpenSSL's session, the server's certificate as the trusted
// list reads it, and the one outgoing record in flight.
struct SslSecureState
{
    SSL* ssl;
    X509Certificate serverCert;
    int32_t certFailure; // failure state the certificate check chose, 0 when it passed
    int32_t sendOff;
    int32_t sendLen;
    uint8_t sendBuf[kProtoSslMaxSend];
};

struct SslConnection
{
    SocketRecord* socket;
    HostLookup* lookup;
    uint32_t memGroup;
    uintptr_t memGroupUser;
    char host[256];
    sockaddr peer;
    int32_t state;
    int32_t closed;
    SslSecureState* secure;
    uint8_t noCertCheck;
    uint8_t extraDns;
};

namespace
{
SSL_CTX* g_context = nullptr;

// The TLS library writes to the socket with write(), which raises SIGPIPE when the server has
// closed the connection, and that signal ends the process. The socket layer sends with
// MSG_NOSIGNAL for the same reason; around each TLS call the signal is held back for this thread
// and one it raised is taken away again, so a closed connection is only an error result.
class PipeSignalHold
{
public:
    PipeSignalHold()
    {
        sigemptyset(&m_pipe);
        sigaddset(&m_pipe, SIGPIPE);
        sigset_t pending;
        sigemptyset(&pending);
        // One raised before the call is not ours to take.
        m_pendingBefore = sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
        m_held = pthread_sigmask(SIG_BLOCK, &m_pipe, &m_previous) == 0;
    }
    ~PipeSignalHold()
    {
        if (!m_held)
            return;
        sigset_t pending;
        sigemptyset(&pending);
        if (!m_pendingBefore && sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1)
        {
            const timespec now = {0, 0};
            sigtimedwait(&m_pipe, nullptr, &now);
        }
        pthread_sigmask(SIG_SETMASK, &m_previous, nullptr);
    }
    PipeSignalHold(const PipeSignalHold&) = delete;
    PipeSignalHold& operator=(const PipeSignalHold&) = delete;

private:
    sigset_t m_pipe;
    sigset_t m_previous;
    bool m_pendingBefore = false;
    bool m_held = false;
};

bool DottedAddress(const char* text)
{
    sockaddr probe;
    SockaddrInit(&probe, AF_INET);
    return SockaddrInSetAddrText(&probe, text) == 0 && SockaddrInGetAddr(&probe) != 0;
}

// The checks of the server's certificate: it must parse; unless 'ncrt' is set it must be made out to
// the host (its subjectAltName names, or without them its common name), a trusted signer must have
// signed it, its digest must not be MD2 or MD5, and the clock must stand inside its validity. 0, or
// the failure state.
int32_t SslRecvCertificate(ProtoSslRefT* ref, const uint8_t* der, int32_t size)
{
    X509Certificate& certificate = ref->secure->serverCert;
    if (X509ParseCertificate(&certificate, der, size) != 0)
        return kProtoSslFailCertParse;
    if (ref->noCertCheck)
        return 0;
    if (!SslCertificateMatch(&certificate, ref->host))
        return kProtoSslFailCertHost;
    if (X509VerifyCertificate(&certificate, 0) != 0)
        return kProtoSslFailCertSigner;
    if (X509CheckUsable(&certificate, int64_t(std::time(nullptr))) != 0)
        return kProtoSslFailCertSigner;
    return 0;
}

// OpenSSL's chain check replaced by ours: the trusted list is the only source of trust.
int VerifyServer(X509_STORE_CTX* store, void*)
{
    SSL* ssl = static_cast<SSL*>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
    ProtoSslRefT* ref = ssl != nullptr ? static_cast<ProtoSslRefT*>(SSL_get_app_data(ssl)) : nullptr;
    X509* leaf = X509_STORE_CTX_get0_cert(store);
    if (ref == nullptr || ref->secure == nullptr || leaf == nullptr)
        return 0;
    unsigned char* der = nullptr;
    const int size = i2d_X509(leaf, &der);
    const int32_t failure = size > 0 ? SslRecvCertificate(ref, der, size) : kProtoSslFailCertParse;
    OPENSSL_free(der);
    ref->secure->certFailure = failure;
    if (failure != 0)
    {
        // The connection fails with a plain connect error further up; the player's log says why.
        const char* why = failure == kProtoSslFailCertParse ? "it cannot be read"
                          : failure == kProtoSslFailCertHost
                              ? "it is made out to another host"
                              : "no trusted authority signed it, or it is not valid now";
        char line[400];
        std::snprintf(line, sizeof line, "ProtoSsl: the certificate of %.255s is refused: %s\n", ref->host,
                      why);
        platform::DebugOutput(line);
        X509_STORE_CTX_set_error(store, X509_V_ERR_CERT_REJECTED);
        return 0;
    }
    return 1;
}

SSL_CTX* Context()
{
    if (g_context != nullptr)
        return g_context;
    SSL_CTX* context = SSL_CTX_new(TLS_client_method());
    if (context == nullptr)
        return nullptr;
    SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
    SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
    SSL_CTX_set_cert_verify_callback(context, VerifyServer, nullptr);
    // A server's request for a new handshake on an open connection is declined and the
    // connection goes on.
    SSL_CTX_set_options(context, SSL_OP_NO_RENEGOTIATION);
    g_context = context;
    return g_context;
}

void FreeSession(SslSecureState* secure, bool orderly)
{
    if (secure == nullptr || secure->ssl == nullptr)
        return;
    if (orderly)
    {
        const PipeSignalHold hold;
        SSL_shutdown(secure->ssl);
    }
    SSL_free(secure->ssl);
    secure->ssl = nullptr;
    ERR_clear_error();
}

void CloseSocket(ProtoSslRefT* ref)
{
    if (ref->secure != nullptr)
        FreeSession(ref->secure, ref->state == kProtoSslSecure && !ref->closed);
    if (ref->socket != nullptr)
        SocketClose(ref->socket);
    ref->socket = nullptr;
    if (ref->lookup != nullptr)
        ref->lookup->Free(ref->lookup);
    ref->lookup = nullptr;
}

void FreeSecure(ProtoSslRefT* ref)
{
    if (ref->secure == nullptr)
        return;
    FreeSession(ref->secure, false);
    NetMemFree(ref->secure, kSslMemId, ref->memGroup, ref->memGroupUser);
    ref->secure = nullptr;
}

bool AllocSecure(ProtoSslRefT* ref)
{
    if (ref->secure != nullptr)
        return true;
    void* block = NetMemAlloc(sizeof(SslSecureState), kSslMemId, ref->memGroup, ref->memGroupUser);
    if (block == nullptr)
        return false;
    std::memset(block, 0, sizeof(SslSecureState));
    ref->secure = static_cast<SslSecureState*>(block);
    return true;
}

// Allocates or frees the protected state as asked, and clears what one connection leaves behind.
bool SslResetSecure(ProtoSslRefT* ref, int32_t secure)
{
    if (!secure)
    {
        FreeSecure(ref);
        return true;
    }
    if (!AllocSecure(ref))
        return false;
    FreeSession(ref->secure, false);
    ref->secure->certFailure = 0;
    ref->secure->sendOff = 0;
    ref->secure->sendLen = 0;
    return true;
}

void Fail(ProtoSslRefT* ref, int32_t state)
{
    ref->state = state;
    ref->closed = 1;
}

// A record longer than a record may be is its own failure; everything else OpenSSL refuses is a
// protocol failure.
int32_t ProtocolFailure()
{
    const unsigned long error = ERR_peek_error();
    const int reason = ERR_GET_REASON(error);
    ERR_clear_error();
    if (ERR_GET_LIB(error) == ERR_LIB_SSL &&
        (reason == SSL_R_ENCRYPTED_LENGTH_TOO_LONG || reason == SSL_R_DATA_LENGTH_TOO_LONG ||
         reason == SSL_R_PACKET_LENGTH_TOO_LONG))
        return kProtoSslFailRecordSize;
    return kProtoSslFailProtocol;
}

void StartSession(ProtoSslRefT* ref)
{
    SSL_CTX* context = Context();
    SSL* ssl = context != nullptr ? SSL_new(context) : nullptr;
    if (ssl == nullptr || SSL_set_fd(ssl, int(SocketOsHandle(ref->socket))) != 1)
    {
        if (ssl != nullptr)
            SSL_free(ssl);
        return Fail(ref, kProtoSslFailProtocol);
    }
    SSL_set_app_data(ssl, ref);
    // The server picks its certificate by the name asked for; an address is no name.
    if (ref->host[0] != 0 && !DottedAddress(ref->host))
        SSL_set_tlsext_host_name(ssl, ref->host);
    SSL_set_connect_state(ssl);
    ref->secure->ssl = ssl;
    ref->secure->certFailure = 0;
    ref->secure->sendOff = 0;
    ref->secure->sendLen = 0;
    ref->state = kProtoSslHandshake;
}

void Handshake(ProtoSslRefT* ref)
{
    SSL* ssl = ref->secure->ssl;
    ERR_clear_error();
    int result = 0;
    {
        const PipeSignalHold hold;
        result = SSL_do_handshake(ssl);
    }
    if (result == 1)
    {
        ref->state = kProtoSslSecure;
        return;
    }
    const int error = SSL_get_error(ssl, result);
    if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE)
        return;
    const int32_t certificate = ref->secure->certFailure;
    Fail(ref, certificate != 0 ? certificate : ProtocolFailure());
    ERR_clear_error();
}

// A failed read or write below TLS. Only the server's close_notify is an orderly end (the socket is
// gone, the state stays); a reset or any other end fails the connection, so that what was cut
// short is never taken for whole.
void SessionError(ProtoSslRefT* ref, int error)
{
    if (error == SSL_ERROR_ZERO_RETURN)
        ref->closed = 1;
    else if (error == SSL_ERROR_SYSCALL)
    {
        ERR_clear_error();
        Fail(ref, kProtoSslFailConnect);
    }
    else
        Fail(ref, ProtocolFailure());
    ERR_clear_error();
}

// Writes what is left of the record in flight.
void Flush(ProtoSslRefT* ref)
{
    SslSecureState* secure = ref->secure;
    if (secure->sendOff >= secure->sendLen)
        return;
    ERR_clear_error();
    int n = 0;
    {
        const PipeSignalHold hold;
        n = SSL_write(secure->ssl, secure->sendBuf + secure->sendOff, secure->sendLen - secure->sendOff);
    }
    if (n > 0)
    {
        secure->sendOff += n;
        if (secure->sendOff >= secure->sendLen)
            secure->sendOff = secure->sendLen = 0;
        return;
    }
    const int error = SSL_get_error(secure->ssl, n);
    if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE)
        SessionError(ref, error);
}

void CheckLookup(ProtoSslRefT* ref)
{
    if (ref->lookup->Done(ref->lookup) == 0)
        return;
    const uint32_t address = ref->lookup->done == 1 ? ref->lookup->addr : 0;
    ref->lookup->Free(ref->lookup);
    ref->lookup = nullptr;
    if (address == 0)
        return Fail(ref, kProtoSslFailLookup);
    SockaddrInSetAddr(&ref->peer, address);
    ref->state = kProtoSslConnect;
}

void StartConnect(ProtoSslRefT* ref)
{
    if (SocketConnect(ref->socket, &ref->peer, int32_t(sizeof ref->peer)) != 0)
        return Fail(ref, kProtoSslFailConnect);
    SocketControl(ref->socket, NetSelector("ndly"), 1, nullptr, nullptr);
    ref->state = kProtoSslConnecting;
}

void CheckConnected(ProtoSslRefT* ref)
{
    const int32_t stat = SocketInfo(ref->socket, NetSelector("stat"), 0, nullptr, 0);
    if (stat < 0)
        return Fail(ref, kProtoSslFailConnect);
    if (stat == 0)
        return;
    ref->closed = 0;
    ref->state = ref->secure != nullptr ? kProtoSslHello : kProtoSslPlain;
}

void Terminate(char* buffer, int32_t delivered, int32_t length)
{
    if (delivered > 0 && delivered < length)
        buffer[delivered] = 0;
}
} // namespace

ProtoSslRefT* ProtoSslCreate()
{
    uint32_t group = 0;
    uintptr_t user = 0;
    NetMemGroupQuery(&group, &user);
    void* block = NetMemAlloc(sizeof(ProtoSslRefT), kSslMemId, group, user);
    if (block == nullptr)
        return nullptr;
    std::memset(block, 0, sizeof(ProtoSslRefT));
    ProtoSslRefT* ref = static_cast<ProtoSslRefT*>(block);
    ref->memGroup = group;
    ref->memGroupUser = user;
    return ref;
}

void ProtoSslDestroy(ProtoSslRefT* ref)
{
    if (ref == nullptr)
        return;
    CloseSocket(ref);
    FreeSecure(ref);
    NetMemFree(ref, kSslMemId, ref->memGroup, ref->memGroupUser);
}

void ProtoSslReset(ProtoSslRefT* ref)
{
    if (ref == nullptr)
        return;
    CloseSocket(ref);
    ref->state = kProtoSslIdle;
    ref->closed = 1;
    FreeSecure(ref);
}

int32_t ProtoSslConnect(ProtoSslRefT* ref, int32_t secure, const char* address, uint32_t ip, int32_t port)
{
    if (ref == nullptr)
        return -1;
    CloseSocket(ref);
    ref->state = kProtoSslIdle;
    ref->closed = 1;
    if (!SslResetSecure(ref, secure))
        return kProtoSslNoMemory;
    ref->socket = SocketOpen(AF_INET, kSocketStream, 0);
    if (ref->socket == nullptr)
        return kProtoSslNoSocket;
    if (ref->extraDns)
        SocketControl(ref->socket, NetSelector("xins"), 1, nullptr, nullptr);

    // "host" or "host:port".
    if (address == nullptr)
        address = "";
    size_t length = 0;
    while (address[length] != 0 && address[length] != ':' && length < sizeof ref->host - 1)
        ++length;
    std::memcpy(ref->host, address, length);
    ref->host[length] = 0;
    SockaddrInit(&ref->peer, AF_INET);
    SockaddrInSetAddrText(&ref->peer, ref->host);
    if (SockaddrInGetAddr(&ref->peer) == 0)
        SockaddrInSetAddr(&ref->peer, ip);
    const char* colon = std::strchr(address, ':');
    SockaddrInSetPort(&ref->peer, uint16_t(colon != nullptr ? std::atoi(colon + 1) : port));

    if (SockaddrInGetAddr(&ref->peer) == 0)
    {
        ref->lookup = SocketLookup(ref->host, kLookupTimeoutMs);
        if (ref->lookup == nullptr)
            Fail(ref, kProtoSslFailLookup);
        else
            ref->state = kProtoSslLookup;
    }
    else
        ref->state = kProtoSslConnect;
    return 0;
}

int32_t ProtoSslDisconnect(ProtoSslRefT* ref)
{
    if (ref == nullptr)
        return 0;
    CloseSocket(ref);
    ref->state = kProtoSslIdle;
    ref->closed = 1;
    if (ref->secure != nullptr)
        SslResetSecure(ref, 1);
    return 0;
}

int32_t ProtoSslBind(ProtoSslRefT* ref, const sockaddr* address, int32_t length)
{
    if (ref == nullptr)
        return -1;
    CloseSocket(ref);
    ref->socket = SocketOpen(AF_INET, kSocketStream, 0);
    if (ref->socket == nullptr)
        return kProtoSslBindNoSocket;
    return SocketBind(ref->socket, address, length);
}

int32_t ProtoSslListen(ProtoSslRefT* ref, int32_t backlog)
{
    if (ref == nullptr || ref->socket == nullptr)
        return -1;
    return SocketListen(ref->socket, backlog);
}

ProtoSslRefT* ProtoSslAccept(ProtoSslRefT* ref, int32_t secure, sockaddr* address, int32_t* length)
{
    if (ref == nullptr || ref->socket == nullptr || secure != 0)
        return nullptr;
    SocketRecord* accepted = SocketAccept(ref->socket, address, length);
    if (accepted == nullptr)
        return nullptr;
    ProtoSslRefT* connection = ProtoSslCreate();
    if (connection == nullptr)
    {
        SocketClose(accepted);
        return nullptr;
    }
    connection->socket = accepted;
    if (address != nullptr && length != nullptr && *length > 0)
        std::memcpy(&connection->peer, address, size_t(*length) < sizeof(sockaddr) ? size_t(*length) : sizeof(sockaddr));
    connection->state = kProtoSslPlain;
    connection->closed = 0;
    return connection;
}

void ProtoSslUpdate(ProtoSslRefT* ref)
{
    if (ref == nullptr)
        return;
    if (ref->state == kProtoSslLookup)
        CheckLookup(ref);
    if (ref->state == kProtoSslConnect)
        StartConnect(ref);
    if (ref->state == kProtoSslConnecting)
        CheckConnected(ref);
    if (ref->secure == nullptr || ref->socket == nullptr)
        return;
    if (ref->state == kProtoSslHello)
        StartSession(ref);
    if (ref->state > kProtoSslHello && ref->state < kProtoSslSecure)
        Handshake(ref);
    if (ref->state == kProtoSslSecure && ref->secure->ssl != nullptr && !ref->closed)
        Flush(ref);
}

int32_t ProtoSslSend(ProtoSslRefT* ref, const char* data, int32_t length)
{
    if (ref == nullptr || (ref->state != kProtoSslSecure && ref->state != kProtoSslPlain))
        return -1;
    if (data == nullptr)
        return 0;
    if (length < 0)
        length = int32_t(std::strlen(data));
    if (ref->state == kProtoSslPlain)
        return SocketSendto(ref->socket, data, length, 0, nullptr, 0);
    SslSecureState* secure = ref->secure;
    if (ref->closed || secure->ssl == nullptr)
        return -1;
    ProtoSslUpdate(ref);
    if (ref->state != kProtoSslSecure)
        return -1;
    if (secure->sendLen != 0)
        return 0;
    const int32_t taken = length < kProtoSslMaxSend ? length : kProtoSslMaxSend;
    std::memcpy(secure->sendBuf, data, size_t(taken));
    secure->sendOff = 0;
    secure->sendLen = taken;
    ProtoSslUpdate(ref);
    return taken;
}

int32_t ProtoSslRecv(ProtoSslRefT* ref, char* buffer, int32_t length)
{
    if (ref == nullptr || (ref->state != kProtoSslSecure && ref->state != kProtoSslPlain))
        return PROTOSSL_CLOSED;
    if (buffer == nullptr || length <= 0)
        return 0;
    if (ref->state == kProtoSslPlain)
    {
        const int32_t n = SocketRecvfrom(ref->socket, buffer, length, 0, nullptr, nullptr);
        if (n >= 0)
        {
            Terminate(buffer, n, length);
            return n;
        }
        ref->closed = 1;
        return PROTOSSL_CLOSED;
    }
    SslSecureState* secure = ref->secure;
    ProtoSslUpdate(ref);
    if (ref->state != kProtoSslSecure || secure->ssl == nullptr)
        return PROTOSSL_CLOSED;
    ERR_clear_error();
    int n = 0;
    {
        // A read may write too (an alert or a key update).
        const PipeSignalHold hold;
        n = SSL_read(secure->ssl, buffer, length);
    }
    if (n > 0)
    {
        Terminate(buffer, n, length);
        return n;
    }
    const int error = SSL_get_error(secure->ssl, n);
    if ((error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) && !ref->closed)
        return 0;
    if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE)
        SessionError(ref, error);
    return PROTOSSL_CLOSED;
}

int32_t ProtoSslStat(ProtoSslRefT* ref, uint32_t selector, void* buffer, int32_t length)
{
    if (ref == nullptr)
        return -1;
    const bool failed = (uint32_t(ref->state) & kFailureBit) != 0;
    if (selector == NetSelector("sock"))
    {
        if (buffer == nullptr || length != int32_t(sizeof(void*)))
            return -1;
        std::memcpy(buffer, &ref->socket, sizeof(void*));
        return 0;
    }
    if (selector == NetSelector("fail"))
    {
        if (!failed)
            return 0;
        if (ref->state >= kProtoSslFailLookup && ref->state <= kProtoSslFailRecordSize)
            return kProtoSslFailLookup - ref->state - 1;
        return kProtoSslErrOther;
    }
    if (ref->socket == nullptr)
        return -1;
    const int32_t value = SocketInfo(ref->socket, selector, 0, buffer, length);
    if (selector != NetSelector("stat"))
        return value;
    if (failed)
        return -1;
    if (ref->state == kProtoSslLookup)
        return 0;
    if (value < 1 || ref->state == kProtoSslSecure || ref->state == kProtoSslPlain)
        return value;
    return 0;
}

int32_t ProtoSslControl(ProtoSslRefT* ref, uint32_t selector, int32_t value, int32_t, void*)
{
    if (ref == nullptr)
        return -1;
    if (selector == NetSelector("ncrt"))
    {
        ref->noCertCheck = uint8_t(value);
        if (ref->noCertCheck)
            platform::DebugOutput("ProtoSsl: server certificates are not checked on this connection (tests only)\n");
        return 0;
    }
    if (selector == NetSelector("secu"))
    {
        if (ref->state != kProtoSslPlain || !AllocSecure(ref))
            return -1;
        ref->state = kProtoSslHello;
        return 0;
    }
    if (selector == NetSelector("xdns"))
    {
        ref->extraDns = uint8_t(value);
        return 0;
    }
    return -1;
}

namespace
{
bool EqualNoCase(const char* a, const char* b)
{
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    for (; *a != 0 && *b != 0; ++a, ++b)
        if (lower(*a) != lower(*b))
            return false;
    return *a == *b;
}

// The bytes of an IPv4 or IPv6 address text: their count (4 or 16), or 0 for a host name.
int32_t AddressBytes(const char* text, uint8_t out[16])
{
    if (inet_pton(AF_INET, text, out) == 1)
        return 4;
    if (inet_pton(AF_INET6, text, out) == 1)
        return 16;
    return 0;
}
} // namespace

int32_t SslHostMatch(const char* host, const char* pattern)
{
    if (host == nullptr || pattern == nullptr)
        return 0;
    uint8_t address[16];
    if (AddressBytes(host, address) != 0 || std::strchr(pattern, '*') == nullptr)
        return EqualNoCase(host, pattern) ? 1 : 0;
    // "*." and two labels or more, with no other star: the star is the host's first label.
    const char* rest = pattern + 1;
    if (pattern[0] != '*' || rest[0] != '.' || std::strchr(rest, '*') != nullptr)
        return 0;
    const char* second = std::strchr(rest + 1, '.');
    if (rest[1] == '.' || second == nullptr || second[1] == 0)
        return 0;
    const char* dot = std::strchr(host, '.');
    return dot != nullptr && dot != host && EqualNoCase(dot, rest) ? 1 : 0;
}

int32_t SslCertificateMatch(const X509Certificate* certificate, const char* host)
{
    if (certificate == nullptr || host == nullptr)
        return 0;
    const X509AltNames& names = certificate->altNames;
    if (!names.present)
        return SslHostMatch(host, certificate->subject.common);
    uint8_t address[16];
    const int32_t length = AddressBytes(host, address);
    if (length != 0)
    {
        for (int32_t i = 0; i < names.addressCount; ++i)
            if (names.addressLength[i] == length && std::memcmp(names.address[i], address, size_t(length)) == 0)
                return 1;
        return 0;
    }
    for (int32_t i = 0; i < names.dnsCount; ++i)
        if (SslHostMatch(host, names.dns[i]))
            return 1;
    return 0;
}
