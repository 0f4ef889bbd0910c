// TLS records from a server, as the stream connection reads them around OpenSSL over a real
// loopback connection, from their first byte. The input's first byte picks the mode: the records
// stand in for the whole handshake; or a real handshake with an in-process OpenSSL server comes
// first (its certificate unchecked, 'ncrt'), then application data sealed by that server, then the
// input's bytes as raw records behind it. The rest of the first byte picks the pieces and whether
// the server ends in a close or a reset. Whatever arrives: no more is handed over than the server
// sealed, nothing lands past the buffer, the connection never stands secure on forged records, and
// it ends in a failure or a close.
#include "fuzz/fuzz_harness.h"
#include "fuzz/loopback_peer.h"
#include "netsdk/base/net_lib.h"
#include "netsdk/base/socket_layer_scope.h"
#include "netsdk/proto/proto_ssl.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <sys/socket.h>
#include <sys/time.h>

namespace
{
constexpr size_t kMaxRecords = 16384;

// An OpenSSL server context with a fresh self-signed RSA certificate (signed with SHA-1, which the
// client's certificate reader knows), made once.
SSL_CTX* ServerContext()
{
    static SSL_CTX* context = [] {
        SSL_CTX* made = SSL_CTX_new(TLS_server_method());
        if (made != nullptr)
            SSL_CTX_set_security_level(made, 0); // the client reads SHA-1-signed certificates only
        EVP_PKEY* key = EVP_RSA_gen(2048);
        X509* certificate = X509_new();
        if (made == nullptr || key == nullptr || certificate == nullptr)
            return static_cast<SSL_CTX*>(nullptr);
        ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1);
        X509_gmtime_adj(X509_getm_notBefore(certificate), -3600);
        X509_gmtime_adj(X509_getm_notAfter(certificate), 3600L * 24 * 365);
        X509_set_pubkey(certificate, key);
        X509_NAME* name = X509_get_subject_name(certificate);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"),
                                   -1, -1, 0);
        X509_set_issuer_name(certificate, name);
        X509_sign(certificate, key, EVP_sha1());
        SSL_CTX_use_certificate(made, certificate);
        SSL_CTX_use_PrivateKey(made, key);
        X509_free(certificate);
        EVP_PKEY_free(key);
        return made;
    }();
    return context;
}

// Pumps the client until it fails or its peer is gone and nothing more arrives (ten seconds at
// most); the bytes it handed over.
size_t Drain(ProtoSslRefT* ref)
{
    char buffer[97];
    size_t received = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < end)
    {
        ProtoSslUpdate(ref);
        std::memset(buffer, 0x5A, sizeof buffer);
        const int32_t n = ProtoSslRecv(ref, buffer, 96);
        if (n > 0)
        {
            DOV_FUZZ_CHECK(n <= 96);
            received += size_t(n);
            continue;
        }
        DOV_FUZZ_CHECK(buffer[96] == 0x5A);
        if (ProtoSslStat(ref, NetSelector("fail"), nullptr, 0) != 0 || n == PROTOSSL_CLOSED)
            break;
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    return received;
}

// A client connecting with TLS, whose connection the peer has taken; null when none came.
ProtoSslRefT* Connected(dovfuzz::LoopbackPeer& peer)
{
    ProtoSslRefT* ref = ProtoSslCreate();
    const std::string address = "127.0.0.1:" + std::to_string(peer.Port());
    if (ref != nullptr && ProtoSslConnect(ref, 1, address.c_str(), 0, 0) == 0 &&
        peer.Accept([&] { ProtoSslUpdate(ref); }))
        return ref;
    ProtoSslDestroy(ref);
    return nullptr;
}

void ForgedHandshake(const std::string& records, size_t piece, bool reset)
{
    dovfuzz::LoopbackPeer peer;
    ProtoSslRefT* ref = Connected(peer);
    if (ref == nullptr)
        return;
    for (int i = 0; i < 200 && peer.Drain().empty(); ++i)
        ProtoSslUpdate(ref);
    peer.Send(records, piece);
    peer.End(reset);
    DOV_FUZZ_CHECK(Drain(ref) == 0);
    // No trusted certificate was ever shown: the connection is not secure, it failed.
    DOV_FUZZ_CHECK(ProtoSslStat(ref, NetSelector("fail"), nullptr, 0) != 0);
    ProtoSslDestroy(ref);
}

void AfterARealHandshake(const std::string& sealed, const std::string& records, bool reset)
{
    SSL_CTX* context = ServerContext();
    if (context == nullptr)
        return;
    dovfuzz::LoopbackPeer peer;
    ProtoSslRefT* ref = Connected(peer);
    if (ref == nullptr)
        return;
    ProtoSslControl(ref, NetSelector("ncrt"), 1, 0, nullptr);
    // The server's half of the handshake runs on a thread of its own, blocking, while the client
    // is pumped here.
    const int fd = peer.Socket();
    // A client that gave up leaves the server's half waiting no longer than this.
    const timeval wait{3, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    SSL* server = SSL_new(context);
    SSL_set_fd(server, fd);
    bool accepted = false;
    std::thread half([&] { accepted = SSL_accept(server) == 1; });
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < end && ProtoSslStat(ref, NetSelector("stat"), nullptr, 0) == 0 &&
           ProtoSslStat(ref, NetSelector("fail"), nullptr, 0) == 0)
    {
        ProtoSslUpdate(ref);
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    half.join();
    if (accepted && ProtoSslStat(ref, NetSelector("stat"), nullptr, 0) > 0)
    {
        if (!sealed.empty())
            SSL_write(server, sealed.data(), int(sealed.size()));
        peer.Send(records);
        peer.End(reset);
        DOV_FUZZ_CHECK(Drain(ref) <= sealed.size());
    }
    SSL_free(server);
    ProtoSslDestroy(ref);
}

void Run(const uint8_t* data, size_t size)
{
    static SocketLayerScope sockets;
    dovfuzz::Input in(data, size);
    const uint8_t mode = in.U8();
    const std::string sealed = in.Text(64);
    std::string records = in.Rest();
    if (records.size() > kMaxRecords)
        records.resize(kMaxRecords);
    if ((mode & 1) == 0)
        ForgedHandshake(records, size_t(mode >> 2), (mode & 2) != 0);
    else
        AfterARealHandshake(sealed, records, (mode & 2) != 0);
}

std::string Seed(uint8_t mode, const std::string& sealed, const std::string& records)
{
    std::string seed;
    dovfuzz::PutU8(seed, mode);
    dovfuzz::PutText(seed, sealed);
    return seed + records;
}

std::vector<std::string> Seeds()
{
    // A ServerHello record of TLS 1.2 with a suite, then a certificate message that is cut.
    const std::string hello = std::string("\x16\x03\x03\x00\x2a\x02\x00\x00\x26\x03\x03", 11) + std::string(32, 'r') +
                              std::string("\x00\xc0\x2f\x00", 4);
    const std::string certificate = std::string("\x16\x03\x03\x00\x0a\x0b\x00\x00\x06\x00\x00\x03\x30\x82\x01", 15);
    return {
        Seed(0, "", hello + certificate),
        Seed(2, "", std::string("\x15\x03\x03\x00\x02\x02\x28", 7)),
        Seed(0 | (5 << 2), "", std::string("\x16\x03\x03\x48\x01", 5) + std::string(64, 'x')),
        Seed(1, "open road", ""),
        Seed(1, "sealed", std::string("\x17\x03\x03\x00\x20", 5) + std::string(32, 'f')),
        Seed(3, "", std::string("\x15\x03\x03\x00\x02\x01\x00", 7)),
        Seed(1, "x", std::string("\x17\x03\x03\x48\x01", 5) + std::string(100, 'y')),
    };
}

} // namespace

DOV_FUZZ_HARNESS(proto_ssl_records, Run, Seeds)
