#include "netsdk/proto/proto_ssl.h"

#include <cstring>
#include <string>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include "netsdk/base/socket_layer.h"
#include "netsdk/proto/proto_http.h"

namespace
{
enum Phase : uint8_t
{
    kSslClosed = 0,
    kSslConnecting = 1,
    kSslHandshaking = 2,
    kSslOpen = 3,
    kSslFailed = 4,
    kSslResolving = 5,
};

// One context for every TLS connection; rebuilt when the added certificates are cleared.
SSL_CTX* g_context = nullptr;

SSL_CTX* Context()
{
    if (g_context != nullptr)
        return g_context;
    SSL_CTX* context = SSL_CTX_new(TLS_client_method());
    if (context == nullptr)
        return nullptr;
    SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
    SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
    SSL_CTX_set_default_verify_paths(context);
    g_context = context;
    return g_context;
}
} // namespace

// How long a host-name look-up may stay pending before the connect fails.
constexpr int32_t kSslLookupTimeoutMs = 15000;

struct ProtoSslRefT
{
    SocketRecord* socket = nullptr;
    HostLookup* lookup = nullptr;
    uint32_t lookupStart = 0;
    uint16_t port = 0;
    SSL* ssl = nullptr;
    Phase phase = kSslClosed;
    int32_t failure = kProtoSslNoFailure;
    uint8_t secure = 0;
    std::string host;
};

namespace
{
void Fail(ProtoSslRefT* ref, int32_t why)
{
    if (ref->phase != kSslFailed)
        ref->failure = why;
    ref->phase = kSslFailed;
}

void CloseSocket(ProtoSslRefT* ref)
{
    if (ref->ssl != nullptr)
    {
        if (ref->phase == kSslOpen)
            SSL_shutdown(ref->ssl);
        SSL_free(ref->ssl);
        ref->ssl = nullptr;
    }
    if (ref->socket != nullptr)
        SocketClose(ref->socket);
    ref->socket = nullptr;
    if (ref->lookup != nullptr)
        ref->lookup->Free(ref->lookup);
    ref->lookup = nullptr;
}

bool IsConnecting(const ProtoSslRefT* ref)
{
    return ref->phase == kSslResolving || ref->phase == kSslConnecting || ref->phase == kSslHandshaking;
}

// The handshake's certificate outcome, to tell a refused certificate from another failure.
bool CertificateRefused(const ProtoSslRefT* ref)
{
    return ref->ssl != nullptr && SSL_get_verify_result(ref->ssl) != X509_V_OK;
}

void StartHandshake(ProtoSslRefT* ref)
{
    SSL_CTX* context = Context();
    ref->ssl = context != nullptr ? SSL_new(context) : nullptr;
    if (ref->ssl == nullptr || SSL_set_fd(ref->ssl, int(SocketOsHandle(ref->socket))) != 1)
        return Fail(ref, kProtoSslHandshake);
    // The name the certificate must carry, and the name the server picks its certificate by.
    // An address literal is checked against the certificate's addresses, a name against its names.
    in6_addr literal{};
    const bool address = inet_pton(AF_INET, ref->host.c_str(), &literal) == 1 ||
                         inet_pton(AF_INET6, ref->host.c_str(), &literal) == 1;
    X509_VERIFY_PARAM* check = SSL_get0_param(ref->ssl);
    if (address)
    {
        if (X509_VERIFY_PARAM_set1_ip_asc(check, ref->host.c_str()) != 1)
            return Fail(ref, kProtoSslHandshake);
    }
    else
    {
        SSL_set_hostflags(ref->ssl, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
        if (SSL_set1_host(ref->ssl, ref->host.c_str()) != 1)
            return Fail(ref, kProtoSslHandshake);
        SSL_set_tlsext_host_name(ref->ssl, ref->host.c_str());
    }
    ref->phase = kSslHandshaking;
}

void Handshake(ProtoSslRefT* ref)
{
    ERR_clear_error();
    const int result = SSL_connect(ref->ssl);
    if (result == 1)
    {
        ref->phase = kSslOpen;
        return;
    }
    const int error = SSL_get_error(ref->ssl, result);
    if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE)
        return;
    Fail(ref, CertificateRefused(ref) ? kProtoSslCertificate : kProtoSslHandshake);
    ERR_clear_error();
}

// The look-up runs on its own thread; once it answers, the connect starts without waiting.
void CheckResolved(ProtoSslRefT* ref)
{
    const int32_t done = ref->lookup->Done(ref->lookup);
    if (done == 0)
    {
        if (NetTick() - ref->lookupStart > uint32_t(kSslLookupTimeoutMs))
            Fail(ref, kProtoSslNoHost);
        return;
    }
    const uint32_t address = ref->lookup->addr;
    ref->lookup->Free(ref->lookup);
    ref->lookup = nullptr;
    if (done != 1)
        return Fail(ref, kProtoSslNoHost);
    ref->socket = SocketOpen(AF_INET, kSocketStream, 0);
    if (ref->socket == nullptr)
        return Fail(ref, kProtoSslRefused);
    sockaddr target;
    SockaddrInit(&target, AF_INET);
    SockaddrInSetAddr(&target, address);
    SockaddrInSetPort(&target, ref->port);
    const int32_t started = SocketConnect(ref->socket, &target, sizeof target);
    if (started != 0)
        return Fail(ref, kProtoSslRefused);
    SocketControl(ref->socket, NetSelector("ndly"), 1, nullptr, nullptr);
    ref->phase = kSslConnecting;
}

void CheckConnected(ProtoSslRefT* ref)
{
    const int32_t state = SocketInfo(ref->socket, NetSelector("stat"), 0, nullptr, 0);
    if (state == 0)
        return;
    if (state < 0)
        return Fail(ref, kProtoSslRefused);
    if (ref->secure)
        StartHandshake(ref);
    else
        ref->phase = kSslOpen;
}
} // namespace

ProtoSslRefT* ProtoSslCreate()
{
    return new ProtoSslRefT;
}

void ProtoSslDestroy(ProtoSslRefT* ref)
{
    if (ref == nullptr)
        return;
    CloseSocket(ref);
    delete ref;
}

int32_t ProtoSslConnect(ProtoSslRefT* ref, int32_t secure, const char* host, uint32_t port)
{
    if (ref == nullptr)
        return -1;
    CloseSocket(ref);
    ref->phase = kSslConnecting;
    ref->failure = kProtoSslNoFailure;
    ref->secure = secure != 0 ? 1 : 0;
    ref->host = host != nullptr ? host : "";
    if (ref->host.empty() || port == 0 || port > 65535)
    {
        Fail(ref, kProtoSslNoHost);
        return kProtoSslNoHost;
    }
    ref->port = uint16_t(port);
    // An address text answers at once; a name resolves on the look-up thread while Update polls.
    ref->lookup = SocketLookup(ref->host.c_str(), kSslLookupTimeoutMs);
    if (ref->lookup == nullptr)
    {
        Fail(ref, kProtoSslNoHost);
        return kProtoSslNoHost;
    }
    ref->lookupStart = NetTick();
    ref->phase = kSslResolving;
    CheckResolved(ref);
    if (ref->phase == kSslFailed)
        return ref->failure;
    return 0;
}

void ProtoSslDisconnect(ProtoSslRefT* ref)
{
    if (ref == nullptr)
        return;
    CloseSocket(ref);
    ref->phase = kSslClosed;
}

void ProtoSslUpdate(ProtoSslRefT* ref)
{
    if (ref == nullptr)
        return;
    if (ref->phase == kSslResolving)
        CheckResolved(ref);
    if (ref->phase == kSslConnecting)
        CheckConnected(ref);
    if (ref->phase == kSslHandshaking)
        Handshake(ref);
}

int32_t ProtoSslSend(ProtoSslRefT* ref, const char* data, int32_t size)
{
    if (ref == nullptr || ref->phase != kSslOpen)
        return ref != nullptr && IsConnecting(ref) ? 0 : PROTOSSL_ERROR;
    if (size <= 0)
        return 0;
    if (ref->ssl == nullptr)
    {
        const int32_t n = SocketSendto(ref->socket, data, size, 0, nullptr, 0);
        if (n >= 0)
            return n;
        Fail(ref, kProtoSslBroken);
        return PROTOSSL_ERROR;
    }
    ERR_clear_error();
    const int n = SSL_write(ref->ssl, data, size);
    if (n > 0)
        return n;
    const int error = SSL_get_error(ref->ssl, n);
    if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE)
        return 0;
    Fail(ref, kProtoSslBroken);
    ERR_clear_error();
    return PROTOSSL_ERROR;
}

int32_t ProtoSslRecv(ProtoSslRefT* ref, char* buffer, int32_t size)
{
    if (ref == nullptr)
        return PROTOSSL_ERROR;
    if (IsConnecting(ref))
        return 0;
    if (ref->phase == kSslClosed)
        return PROTOSSL_CLOSED;
    if (ref->phase != kSslOpen)
        return PROTOSSL_ERROR;
    if (size <= 0)
        return 0;
    if (ref->ssl == nullptr)
    {
        const int32_t n = SocketRecvfrom(ref->socket, buffer, size, 0, nullptr, nullptr);
        if (n >= 0)
            return n; // 0: nothing yet
        if (n == SOCKERR_CLOSED)
        {
            ref->phase = kSslClosed;
            return PROTOSSL_CLOSED;
        }
        Fail(ref, kProtoSslBroken);
        return PROTOSSL_ERROR;
    }
    ERR_clear_error();
    const int n = SSL_read(ref->ssl, buffer, size);
    if (n > 0)
        return n;
    const int error = SSL_get_error(ref->ssl, n);
    if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE)
        return 0;
    if (error == SSL_ERROR_ZERO_RETURN)
    {
        ref->phase = kSslClosed;
        return PROTOSSL_CLOSED;
    }
    // A TLS stream that stops without its closing alert may have been cut: that is a failure,
    // never a complete answer.
    Fail(ref, kProtoSslBroken);
    ERR_clear_error();
    return PROTOSSL_ERROR;
}

int32_t ProtoSslStat(ProtoSslRefT* ref, uint32_t selector)
{
    if (ref == nullptr)
        return -1;
    if (selector == ProtoHttpSelector("stat"))
        return ref->phase == kSslOpen ? 1 : IsConnecting(ref) ? 0 : -1;
    if (selector == ProtoHttpSelector("fail"))
        return ref->failure;
    if (selector == ProtoHttpSelector("secu"))
        return ref->secure;
    return -1;
}

int32_t ProtoSslSetCACert(const uint8_t* data, int32_t size)
{
    SSL_CTX* context = Context();
    if (context == nullptr || data == nullptr || size <= 0)
        return -1;
    BIO* bio = BIO_new_mem_buf(data, size);
    if (bio == nullptr)
        return -1;
    X509_STORE* store = SSL_CTX_get_cert_store(context);
    int32_t added = 0;
    while (X509* certificate = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr))
    {
        if (X509_STORE_add_cert(store, certificate) == 1)
            ++added;
        X509_free(certificate);
    }
    BIO_free(bio);
    ERR_clear_error();
    return added > 0 ? 0 : -1;
}

void ProtoSslClrCACerts()
{
    if (g_context != nullptr)
        SSL_CTX_free(g_context);
    g_context = nullptr;
}
