#include "netsdk/proto/proto_ssl.h"

#include <cerrno>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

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

struct ProtoSslRefT
{
    int fd = -1;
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
    if (ref->fd >= 0)
        close(ref->fd);
    ref->fd = -1;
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
    if (ref->ssl == nullptr || SSL_set_fd(ref->ssl, ref->fd) != 1)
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

void CheckConnected(ProtoSslRefT* ref)
{
    pollfd p{ref->fd, POLLOUT, 0};
    if (poll(&p, 1, 0) <= 0)
        return;
    int error = 0;
    socklen_t length = sizeof error;
    if (getsockopt(ref->fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0)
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
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    if (getaddrinfo(ref->host.c_str(), service.c_str(), &hints, &found) != 0 || found == nullptr)
    {
        Fail(ref, kProtoSslNoHost);
        return kProtoSslNoHost;
    }
    ref->fd = socket(found->ai_family, found->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, found->ai_protocol);
    int started = ref->fd >= 0 ? connect(ref->fd, found->ai_addr, found->ai_addrlen) : -1;
    freeaddrinfo(found);
    if (ref->fd < 0 || (started != 0 && errno != EINPROGRESS))
    {
        Fail(ref, kProtoSslRefused);
        return kProtoSslRefused;
    }
    const int one = 1;
    setsockopt(ref->fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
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
    if (ref->phase == kSslConnecting)
        CheckConnected(ref);
    if (ref->phase == kSslHandshaking)
        Handshake(ref);
}

int32_t ProtoSslSend(ProtoSslRefT* ref, const char* data, int32_t size)
{
    if (ref == nullptr || ref->phase != kSslOpen)
        return ref != nullptr && (ref->phase == kSslConnecting || ref->phase == kSslHandshaking) ? 0 : PROTOSSL_ERROR;
    if (size <= 0)
        return 0;
    if (ref->ssl == nullptr)
    {
        const ssize_t n = send(ref->fd, data, size_t(size), MSG_NOSIGNAL);
        if (n >= 0)
            return int32_t(n);
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
            return 0;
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
    if (ref->phase == kSslConnecting || ref->phase == kSslHandshaking)
        return 0;
    if (ref->phase == kSslClosed)
        return PROTOSSL_CLOSED;
    if (ref->phase != kSslOpen)
        return PROTOSSL_ERROR;
    if (size <= 0)
        return 0;
    if (ref->ssl == nullptr)
    {
        const ssize_t n = recv(ref->fd, buffer, size_t(size), 0);
        if (n > 0)
            return int32_t(n);
        if (n == 0)
        {
            ref->phase = kSslClosed;
            return PROTOSSL_CLOSED;
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
            return 0;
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
        return ref->phase == kSslOpen ? 1 : (ref->phase == kSslConnecting || ref->phase == kSslHandshaking) ? 0 : -1;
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
