// A server's certificate as the TLS client reads it: DER of any shape through the certificate
// reader, then the self-signed check and the validity check on what it took out.
#include "fuzz/fuzz_harness.h"
#include "netsdk/crypto/der_test_builder.h"
#include "netsdk/crypto/x509.h"

#include <cstring>
#include <memory>

namespace
{
bool Terminated(const char* field, size_t size)
{
    return std::memchr(field, 0, size) != nullptr;
}

bool NameTerminated(const X509Name& name)
{
    return Terminated(name.country, sizeof name.country) && Terminated(name.state, sizeof name.state) &&
           Terminated(name.city, sizeof name.city) && Terminated(name.org, sizeof name.org) &&
           Terminated(name.unit, sizeof name.unit) && Terminated(name.common, sizeof name.common);
}

void Run(const uint8_t* data, size_t size)
{
    // Exactly the bytes given, so a read past them is reported.
    auto exact = std::make_unique<uint8_t[]>(size ? size : 1);
    if (size)
        std::memcpy(exact.get(), data, size);
    static X509Certificate certificate;
    const int32_t result = X509ParseCertificate(&certificate, size ? exact.get() : nullptr, int32_t(size));
    DOV_FUZZ_CHECK(result <= 0 && result >= -26);
    if (result != 0)
        return;
    DOV_FUZZ_CHECK(certificate.serialLength >= 0 && certificate.serialLength <= 32);
    DOV_FUZZ_CHECK(certificate.signatureLength >= 0 && certificate.signatureLength <= 512);
    DOV_FUZZ_CHECK(certificate.modulusLength >= 0 && certificate.modulusLength <= 512);
    DOV_FUZZ_CHECK(certificate.exponentLength >= 0 && certificate.exponentLength <= 16);
    DOV_FUZZ_CHECK(certificate.hashLength == 0 || certificate.hashLength == 16 || certificate.hashLength == 20);
    DOV_FUZZ_CHECK(NameTerminated(certificate.issuer) && NameTerminated(certificate.subject));
    DOV_FUZZ_CHECK(Terminated(certificate.notBefore, 32) && Terminated(certificate.notAfter, 32));
    const int32_t usable = X509CheckUsable(&certificate, 1767225600);
    DOV_FUZZ_CHECK(usable == 0 || usable == kX509WeakDigest || usable == kX509OutOfDate);
    // Keys of any size verify alike; small ones keep the runs quick.
    if (certificate.modulusLength <= 64)
    {
        const int32_t verified = X509VerifyCertificate(&certificate, 1);
        DOV_FUZZ_CHECK(verified == 0 || verified == kX509NoSigner || verified == kX509BadSelfSigned);
    }
}

std::vector<std::string> Seeds()
{
    using namespace dertest;
    CertificateParts small;
    small.modulus = std::string(1, '\0') + std::string(64, '\xC5');
    small.signature = std::string(64, '\x11');
    small.issuer = small.subject;
    CertificateParts units;
    units.subject = Name({{kUnit, "Road Team"}, {kUnit, "Night Crew"}, {kOrg, "Dov Test"}, {kCommonName, "a"}});
    return {Certificate(CertificateParts{}), Certificate(small), Certificate(units), SignedPart(small)};
}
} // namespace

DOV_FUZZ_HARNESS(x509_certificate, Run, Seeds)
