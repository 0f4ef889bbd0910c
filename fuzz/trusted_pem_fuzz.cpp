// Text that becomes trusted certificates and the SDK's other binary-in-text readers: PEM blocks
// (either header form) or raw DER through ProtoSslSetCACert, Base64 in both of its forms, and the
// 7-bit packing of text fields.
#include "fuzz/fuzz_harness.h"
#include "netsdk/crypto/base64.h"
#include "netsdk/crypto/der_test_builder.h"
#include "netsdk/crypto/x509.h"

#include <cstring>
#include <memory>
#include <vector>

namespace
{
// The first byte's remainder by 3 picks the reader: 0 for certificates, 1 for Base64, 2 for the
// 7-bit text.
void Run(const uint8_t* data, size_t size)
{
    dovfuzz::Input input(data, size);
    const uint8_t which = input.U8();
    const std::string rest = input.Rest();
    // The extra byte holds the terminator the 7-bit branch needs; the other branches pass the
    // length without it.
    auto exact = std::make_unique<char[]>(rest.size() + 1);
    std::memcpy(exact.get(), rest.data(), rest.size());
    const int32_t length = int32_t(rest.size());
    if (which % 3 == 0)
    {
        const int32_t added = ProtoSslSetCACert(reinterpret_cast<const uint8_t*>(exact.get()), length);
        // Zero is not an accepted answer: a call either reports one of the two errors or has added
        // at least one certificate.
        DOV_FUZZ_CHECK(added == -1 || added == -111 || added >= 1);
        int entries = 0;
        for (const CaCertificate* entry = X509TrustedList(); entry != nullptr; entry = entry->next)
            ++entries;
        DOV_FUZZ_CHECK(added < 1 || entries >= 5);
        // The trusted list outlives the call, so what this input added is cleared before the next
        // one runs.
        ProtoSslClrCACerts();
        return;
    }
    if (which % 3 == 1)
    {
        // Without an output buffer the call yields the decoded size, at most three bytes for every
        // four characters: 8 characters give 6 at most. The second call fills a buffer of that
        // size.
        const int32_t decoded = Base64Decode(length, exact.get(), nullptr);
        DOV_FUZZ_CHECK(decoded >= 0 && decoded <= length * 3 / 4);
        std::vector<char> out(size_t(decoded) + 1);
        const int32_t valid = Base64Decode(length, exact.get(), out.data());
        DOV_FUZZ_CHECK(valid == 0 || valid == 1);
        DOV_FUZZ_CHECK(valid == 1 || decoded == 0);
        return;
    }
    // A terminated text, as text fields hold it.
    std::vector<uint8_t> out(rest.size() + 1);
    exact[rest.size()] = 0;
    // The byte's upper six bits set the output room, 0 to 63, capped by the buffer: 0x41 gives 16,
    // but a 5-byte text has a buffer of 6, so 6 is passed.
    const int32_t room = int32_t(which >> 2);
    const char* stop = Binary7Decode(out.data(), room < int32_t(out.size()) ? room : int32_t(out.size()), exact.get());
    DOV_FUZZ_CHECK(stop >= exact.get() && stop <= exact.get() + rest.size());
}

std::vector<std::string> Seeds()
{
    using namespace dertest;
    const std::string der = Certificate(CertificateParts{});
    // Four characters for each group of three bytes begun, plus a terminator: 10 bytes need 4 * 4
    // + 1 = 17.
    std::vector<char> text(4 * ((der.size() + 2) / 3) + 1);
    Base64Encode(int32_t(der.size()), der.data(), text.data());
    const std::string block = "-----BEGIN CERTIFICATE-----\n" + std::string(text.data()) + "\n-----END CERTIFICATE-----\n";
    const std::string other =
        "-----BEGIN X509 CERTIFICATE-----\n" + std::string(text.data()) + "\n-----END X509 CERTIFICATE-----\n";
    return {std::string(1, '\0') + block + block, std::string(1, '\0') + other, std::string(1, '\0') + der,
            std::string(1, '\1') + "QUJD RA==", std::string(1, '\1') + std::string(text.data()),
            std::string(1, char(0x42)) + "\xC1\x82\x93\xFF\x80" + "A"};
}
} // namespace

DOV_FUZZ_HARNESS(trusted_pem, Run, Seeds)
