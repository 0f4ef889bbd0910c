// The certificate reader, the signature check and the trusted list, on certificates made by the
// openssl command and on hand-built DER for what openssl will not make.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "netsdk/base/counting_net_heap.h"
#include "netsdk/crypto/crypt_hash.h"
#include "netsdk/crypto/der_test_builder.h"
#include "netsdk/crypto/x509.h"
#include "netsdk/proto/tls_test_server.h"

namespace
{
// Upper case because openssl prints the digits after "Modulus=" that way, and the comparison is
// made on text. The digest from openssl dgst is lower case and is compared with HexOf directly.
std::string UpperHex(const uint8_t* bytes, size_t size)
{
    std::string out = HexOf(bytes, size);
    for (char& c : out)
        c = char(std::toupper(c));
    return out;
}

// Command output ends with a line break that the expected text lacks. The empty test comes first
// in the loop because back() is undefined on an empty string, so output of nothing but line breaks
// gives "".
std::string TrimLine(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

// The string form takes DER built by the dertest helpers, the vector form DER made by openssl.
// Both return the parser's own result, 0 or a negative number.
int32_t Parse(X509Certificate& certificate, const std::string& der)
{
    return X509ParseCertificate(&certificate, reinterpret_cast<const uint8_t*>(der.data()), int32_t(der.size()));
}

int32_t Parse(X509Certificate& certificate, const std::vector<uint8_t>& der)
{
    return X509ParseCertificate(&certificate, der.data(), int32_t(der.size()));
}

// The size leaves out the string's terminating zero, so the PEM reader has to find its end from
// the size alone.
int32_t Add(const std::string& text)
{
    return ProtoSslSetCACert(reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()));
}

int32_t Add(const std::vector<uint8_t>& der)
{
    return ProtoSslSetCACert(der.data(), int32_t(der.size()));
}

// Counts the four built-in entries too, so a list with nothing added gives 4, and the tests
// compare with 4 plus what they added.
int Entries()
{
    int count = 0;
    for (const CaCertificate* entry = X509TrustedList(); entry != nullptr; entry = entry->next)
        ++count;
    return count;
}

// The two OU values are there for the joining of units: they must read back as "Road Team, Night
// Crew".
const char kRootSubject[] = "/C=GB/ST=Kent/L=Dover/O=Dov Test/OU=Road Team/OU=Night Crew/CN=Dov Test Root";

// One set of certificates for the whole file: making RSA keys takes a while.
class X509Test : public ::testing::Test
{
protected:
    // The chain stops at the first failure, and a signer has to come before what it signs. The
    // reader test expects serial 04 for leaf as the third one signed, so a new signed certificate
    // belongs after it.
    static void SetUpTestSuite()
    {
        tools = new TestCertificates;
        made = tools->MakeAuthority("root", kRootSubject) &&
               tools->MakeSigned("inter", "/C=GB/O=Dov Test/CN=Dov Test Intermediate", "root") &&
               tools->MakeAuthority("other", "/O=Someone Else/CN=Other Root") &&
               tools->MakeSigned("foreign", "/O=Dov Test/CN=Foreign", "other") &&
               tools->MakeSigned("leaf", "/C=GB/O=Dov Test/CN=127.0.0.1", "root") &&
               tools->MakeSigned("md5", "/O=Dov Test/CN=Weak", "root", "md5") &&
               tools->MakeSigned("sha256", "/O=Dov Test/CN=Modern", "root", "sha256") &&
               tools->MakeAuthority("md5root", "/O=Dov Test/CN=Weak Root", "md5") &&
               tools->MakeExpired("expired", "/O=Dov Test/CN=Old", "root");
    }
    // Deletes the set only after the last test of the suite, since all of them read from it.
    static void TearDownTestSuite()
    {
        delete tools;
        tools = nullptr;
    }
    // A failed assertion here makes gtest skip the test body, so no test runs on a half-made set
    // of certificates.
    void SetUp() override { ASSERT_TRUE(made); }
    // The trusted list belongs to the process, not to the fixture object; without this an added
    // root would still vouch for leaf in the next test.
    void TearDown() override { ProtoSslClrCACerts(); }

    // Static because gtest builds a new fixture object for each test, and only static members last
    // from one to the next.
    static TestCertificates* tools;
    static bool made;
};
TestCertificates* X509Test::tools = nullptr;
bool X509Test::made = false;
} // namespace

TEST(X509ReadAsn1, LengthsAndTheirLimits)
{
    // contentAt is an offset from the first byte. In 04 81 02 01 02 the 81 announces one length
    // byte, 02, so the content starts at 3 and is 2 long. 84 announces four, which puts the
    // content at 2 + 4 = 6. 80 announces none: the length is 0 and the 9 behind it is not looked
    // at.
    const struct
    {
        std::vector<uint8_t> bytes;
        int32_t contentAt; // -1: refused
        int32_t length;
    } cases[] = {
        {{0x30, 0x03, 1, 2, 3}, 2, 3},
        {{0x04, 0x81, 0x02, 1, 2}, 3, 2},
        {{0x30, 0x80, 9}, 2, 0},
        {{0x30, 0x84, 0, 0, 0, 1, 0xAA}, 6, 1},
        {{0x30, 0x85, 0, 0, 0, 0, 1, 0xAA}, -1, 0},  // five length bytes
        {{0x30, 0x04, 1, 2, 3}, -1, 0},              // content passes the end
        {{0x30, 0x84, 0x7F, 0xFF, 0xFF, 0xFF}, -1, 0},
        {{0x30, 0x82, 0x01}, -1, 0},                 // length bytes pass the end
        {{0x30}, -1, 0},
    };
    for (const auto& c : cases)
    {
        // No row expects -1, so a call that succeeds without storing the tag or the length shows
        // up below.
        int32_t tag = -1;
        int32_t length = -1;
        const uint8_t* content = X509ReadAsn1(c.bytes.data(), c.bytes.data() + c.bytes.size(), &tag, &length);
        if (c.contentAt < 0)
        {
            EXPECT_EQ(content, nullptr) << UpperHex(c.bytes.data(), c.bytes.size());
            continue;
        }
        // Stops the test here, because the next check subtracts pointers and needs one into the
        // row's bytes.
        ASSERT_NE(content, nullptr) << UpperHex(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(content - c.bytes.data(), c.contentAt);
        EXPECT_EQ(length, c.length);
        EXPECT_EQ(tag, c.bytes[0]);
    }
    // A valid empty element, so in the two calls below only the position can be the reason for the
    // refusal. They also pass null for tag and length, so a refusal must not write through them.
    const uint8_t one[2] = {0x30, 0x00};
    EXPECT_EQ(X509ReadAsn1(one, one, nullptr, nullptr), nullptr);
    EXPECT_EQ(X509ReadAsn1(nullptr, one + 2, nullptr, nullptr), nullptr);
}

TEST(X509Lookup, TheIdentifierTableRowByRow)
{
    // The numbers are written out instead of taken from X509Identifier, so a changed result shows
    // even if the enum changes with it. They do not follow the byte order: 55 04 07 is 3 and 55 04
    // 08 is 2. The prefix rule works one way only: 55 04 03 01 matches the row 55 04 03, but 55 04
    // matches no row.
    const struct
    {
        std::vector<uint8_t> bytes;
        int32_t number;
    } rows[] = {
        {{0x55, 0x04, 0x06}, 1},
        {{0x55, 0x04, 0x07}, 3},
        {{0x55, 0x04, 0x08}, 2},
        {{0x55, 0x04, 0x0A}, 4},
        {{0x55, 0x04, 0x0B}, 5},
        {{0x55, 0x04, 0x03}, 6},
        {{0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x01}, 7},
        {{0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x02}, 8},
        {{0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x04}, 9},
        {{0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x05}, 10},
        // A row that is a prefix of what was found matches it.
        {{0x55, 0x04, 0x03, 0x01}, 6},
        // sha256WithRSAEncryption, and a row cut short: nothing.
        {{0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x0B}, 0},
        {{0x55, 0x04}, 0},
        {{0x55, 0x04, 0x05}, 0},
    };
    for (const auto& row : rows)
        EXPECT_EQ(X509Lookup(row.bytes.data(), int32_t(row.bytes.size())), row.number)
            << UpperHex(row.bytes.data(), row.bytes.size());
}

TEST_F(X509Test, ACertificateMadeByOpensslReadsWhole)
{
    // Left uninitialised and used again for each certificate below, which works because the parser
    // zeroes it first.
    X509Certificate certificate;
    ASSERT_EQ(Parse(certificate, tools->Der("root")), 0);
    // The root is self-signed, so subject and issuer must read the same.
    for (const X509Name* name : {&certificate.subject, &certificate.issuer})
    {
        EXPECT_STREQ(name->country, "GB");
        EXPECT_STREQ(name->state, "Kent");
        EXPECT_STREQ(name->city, "Dover");
        EXPECT_STREQ(name->org, "Dov Test");
        EXPECT_STREQ(name->unit, "Road Team, Night Crew");
        EXPECT_STREQ(name->common, "Dov Test Root");
    }
    EXPECT_EQ(certificate.signatureAlgorithm, kX509Sha1Rsa);
    EXPECT_EQ(certificate.keyType, kX509RsaKey);
    const std::string modulus = TrimLine(tools->Output("openssl x509 -in root.pem -noout -modulus"));
    // A 2048-bit modulus has its top bit set, so its DER integer begins with an extra zero byte.
    // openssl prints the number without it, and the texts agree only if the parser drops it too.
    EXPECT_EQ("Modulus=" + UpperHex(certificate.modulus, size_t(certificate.modulusLength)), modulus);
    EXPECT_EQ(UpperHex(certificate.exponent, size_t(certificate.exponentLength)), "010001");
    EXPECT_EQ(certificate.signatureLength, 256);
    // The short time form, YYMMDDHHMMSSZ, has 13 characters, which puts the Z at index 12.
    EXPECT_EQ(std::strlen(certificate.notBefore), 13u);
    EXPECT_EQ(certificate.notAfter[12], 'Z');

    // The leaf: its serial, its issuer, and the SHA-1 of its signed part as openssl cuts it out.
    ASSERT_EQ(Parse(certificate, tools->Der("leaf")), 0);
    EXPECT_EQ(UpperHex(certificate.serial, size_t(certificate.serialLength)), "04"); // the third one signed
    EXPECT_STREQ(certificate.issuer.common, "Dov Test Root");
    EXPECT_STREQ(certificate.subject.common, "127.0.0.1");
    // The root parsed into this same object had two units; an empty text here shows that nothing
    // of them stayed.
    EXPECT_STREQ(certificate.subject.unit, "");
    // The outer sequence's header is four bytes long (30 82 and two length bytes), so offset 4 is
    // where the signed part starts. The digest covers that part's own header as well.
    ASSERT_TRUE(tools->Run("openssl asn1parse -in leaf.pem -strparse 4 -noout -out leaf-signed.der"));
    const std::string digest = tools->Output("openssl dgst -sha1 -r leaf-signed.der");
    ASSERT_EQ(certificate.hashLength, 20);
    // With -r the digest comes first on the line and the file name after it; 20 bytes make 40 hex
    // digits.
    EXPECT_EQ(HexOf(certificate.hash, 20), digest.substr(0, 40));

    ASSERT_EQ(Parse(certificate, tools->Der("md5")), 0);
    EXPECT_EQ(certificate.signatureAlgorithm, kX509Md5Rsa);
    EXPECT_EQ(certificate.hashLength, 16);
    EXPECT_EQ(X509CheckUsable(&certificate, std::time(nullptr)), kX509WeakDigest);
    // SHA-256 is not in the table: the parse fails.
    EXPECT_LT(Parse(certificate, tools->Der("sha256")), 0);
}

TEST_F(X509Test, ACutCertificateFailsAtEveryLength)
{
    const std::vector<uint8_t> der = tools->Der("leaf");
    X509Certificate certificate;
    // Stops one byte short of the whole, so either the outer header is itself cut or its length
    // passes the end.
    for (size_t size = 0; size < der.size(); ++size)
    {
        // Exactly the bytes given, so a read past them is reported.
        std::vector<uint8_t> cut(der.begin(), der.begin() + long(size));
        // An empty vector's data() may or may not be null; passing null outright makes the
        // zero-size case the same everywhere.
        EXPECT_LT(X509ParseCertificate(&certificate, cut.empty() ? nullptr : cut.data(), int32_t(size)), 0) << size;
    }
}

TEST_F(X509Test, SignaturesVerifyOnlyWithTheirSigner)
{
    X509Certificate root;
    X509Certificate leaf;
    ASSERT_EQ(Parse(root, tools->Der("root")), 0);
    ASSERT_EQ(Parse(leaf, tools->Der("leaf")), 0);
    EXPECT_EQ(X509VerifySignature(&leaf, root.modulus, root.modulusLength, root.exponent, root.exponentLength), 0);
    // The leaf is not self-signed: raising its signature to its own exponent under its own modulus
    // does not give the expected block.
    EXPECT_EQ(X509VerifySignature(&leaf, leaf.modulus, leaf.modulusLength, leaf.exponent, leaf.exponentLength), -1);
    EXPECT_EQ(X509VerifySignature(&root, root.modulus, root.modulusLength, root.exponent, root.exponentLength), 0);

    // Not in the list yet; then in it.
    EXPECT_EQ(X509VerifyCertificate(&leaf, 0), kX509NoSigner);
    // With self-signed allowed and issuer equal to subject, the root's own key decides and the
    // list is not needed. With 0 in the next call only the list counts, and the root is not in it
    // yet.
    EXPECT_EQ(X509VerifyCertificate(&root, 1), 0);
    EXPECT_EQ(X509VerifyCertificate(&root, 0), kX509NoSigner);
    ASSERT_EQ(Add(tools->Pem("root")), 1);
    EXPECT_EQ(X509VerifyCertificate(&leaf, 0), 0);

    // One bit of the signature changed.
    root.signature[100] ^= 0x10;
    // The root is in the list by now, yet the self-signed result comes back, not kX509NoSigner,
    // because self-signed is allowed and the names are equal.
    EXPECT_EQ(X509VerifyCertificate(&root, 1), kX509BadSelfSigned);
    leaf.signature[7] ^= 0x01;
    // The signer is in the list, but its key no longer fits the signature. A bad signature and an
    // absent signer therefore give the same result.
    EXPECT_EQ(X509VerifyCertificate(&leaf, 0), kX509NoSigner);
}

TEST_F(X509Test, HandBuiltFieldsAtTheirLimits)
{
    using namespace dertest;
    // Joined with ", ", 126 + 2 + 127 makes 255 characters, which with the terminator just fills
    // unit[256]; 127 + 2 + 127 makes 256 and has no room for it.
    const std::string unit127(127, 'u');
    const std::string unit126(126, 'u');
    // Each row changes one part of the default certificate, so that part decides the outcome. Text
    // fields need a byte for the terminator: common[64] takes 63 characters. Byte fields can be
    // filled: serial[32] takes 32. The long moduli begin with a zero byte that does not count, so
    // 513 bytes pass as 512 and 514 fail as 513.
    const struct
    {
        const char* what;
        CertificateParts parts;
        bool parses;
    } cases[] = {
        {"serial of 32 bytes", [] { CertificateParts p; p.serial = std::string(32, '\x11'); return p; }(), true},
        {"serial of 33 bytes", [] { CertificateParts p; p.serial = std::string(33, '\x11'); return p; }(), false},
        {"common name of 63", [] { CertificateParts p; p.subject = Name({{kCommonName, std::string(63, 'c')}}); return p; }(), true},
        {"common name of 64", [] { CertificateParts p; p.subject = Name({{kCommonName, std::string(64, 'c')}}); return p; }(), false},
        {"organisation of 32", [] { CertificateParts p; p.issuer = Name({{kOrg, std::string(32, 'o')}}); return p; }(), false},
        {"units of 255 joined", [&] { CertificateParts p; p.subject = Name({{kUnit, unit126}, {kUnit, unit127}}); return p; }(), true},
        {"units of 256 joined", [&] { CertificateParts p; p.subject = Name({{kUnit, unit127}, {kUnit, unit127}}); return p; }(), false},
        {"a zero inside the name", [] { CertificateParts p; p.subject = Name({{kCommonName, std::string("a.test\0.evil", 12)}}); return p; }(), false},
        {"modulus of 4 bytes", [] { CertificateParts p; p.modulus = "\x01\x02\x03\x04"; return p; }(), true},
        {"modulus of 3 bytes", [] { CertificateParts p; p.modulus = "\x01\x02\x03"; return p; }(), false},
        {"modulus of 512 bytes", [] { CertificateParts p; p.modulus = std::string(1, '\0') + std::string(512, '\x9A'); return p; }(), true},
        {"modulus of 513 bytes", [] { CertificateParts p; p.modulus = std::string(1, '\0') + std::string(513, '\x9A'); return p; }(), false},
        {"exponent of 16 bytes", [] { CertificateParts p; p.exponent = std::string(16, '\x03'); return p; }(), true},
        {"exponent of 17 bytes", [] { CertificateParts p; p.exponent = std::string(17, '\x03'); return p; }(), false},
        {"signature of 512 bytes", [] { CertificateParts p; p.signature = std::string(512, '\x5A'); return p; }(), true},
        {"signature of 513 bytes", [] { CertificateParts p; p.signature = std::string(513, '\x5A'); return p; }(), false},
    };
    for (const auto& c : cases)
    {
        X509Certificate certificate;
        const int32_t result = Parse(certificate, Certificate(c.parts));
        // Only success or failure is compared; the number of the failed step is printed to help
        // find the cause, not fixed by the test.
        EXPECT_EQ(result == 0, c.parses) << c.what << " " << result;
    }

    // A later value replaces an earlier one, and what it leaves behind its terminator is no part
    // of the name.
    CertificateParts twice;
    // "short" and its terminator cover six bytes, so "-first-name" could stay behind them in the
    // field. The comparison with the name that was only ever "short" fails if those bytes count.
    twice.subject = Name({{kCommonName, "a-long-first-name"}, {kCommonName, "short"}});
    X509Certificate first;
    ASSERT_EQ(Parse(first, Certificate(twice)), 0);
    EXPECT_STREQ(first.subject.common, "short");
    CertificateParts once;
    once.subject = Name({{kCommonName, "short"}});
    X509Certificate second;
    ASSERT_EQ(Parse(second, Certificate(once)), 0);
    EXPECT_EQ(X509NameCompare(&first.subject, &second.subject), 0);
    EXPECT_EQ(X509NameCompare(&first.subject, &second.issuer), 1);
}

TEST(X509Md2, AnMd2SignedCertificateCarriesTheMd2OfItsSignedPart)
{
    // openssl no longer signs with MD2: the certificate is built by hand with its identifier.
    using namespace dertest;
    CertificateParts parts;
    // Both algorithm identifiers name MD2 with RSA (the last byte of sha1WithRSA becomes 2).
    const std::string sha1Rsa(kSha1Rsa.begin(), kSha1Rsa.end());
    // One byte is swapped for another, so every DER length stays right. The search goes on one
    // byte further each time, because the identifier occurs both inside the signed part and after
    // it.
    auto toMd2 = [&](std::string text) {
        for (size_t at = text.find(sha1Rsa); at != std::string::npos; at = text.find(sha1Rsa, at + 1))
            text[at + 8] = 0x02;
        return text;
    };
    const std::string der = toMd2(Certificate(parts));
    // The signed part holds one of the identifiers, so it needs the same change before hashing, or
    // its digest would differ from the parser's.
    const std::string md2Signed = toMd2(SignedPart(parts));
    X509Certificate certificate;
    ASSERT_EQ(Parse(certificate, der), 0);
    EXPECT_EQ(certificate.signatureAlgorithm, kX509Md2Rsa);
    ASSERT_EQ(certificate.hashLength, 16);
    CryptMD2T md2;
    CryptMD2Init(&md2);
    CryptMD2Update(&md2, md2Signed.data(), int32_t(md2Signed.size()));
    uint8_t digest[16];
    CryptMD2Final(&md2, digest, 16);
    EXPECT_EQ(HexOf(certificate.hash, 16), HexOf(digest, 16));
    EXPECT_EQ(X509CheckUsable(&certificate, 1767225600), kX509WeakDigest);
}

TEST_F(X509Test, TheBuiltInEntriesHaveTheirShapes)
{
    // In list order, which is also the entry number that X509SetBuiltInCaKey takes.
    const struct
    {
        int32_t modulusLength;
        std::string exponent;
    } shapes[] = {{128, "03"}, {125, "010001"}, {128, "010001"}, {256, "010001"}};
    // With the added entries gone, the walk must end in null right after the fourth.
    ProtoSslClrCACerts();
    const CaCertificate* entry = X509TrustedList();
    for (const auto& shape : shapes)
    {
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->modulusLength, shape.modulusLength);
        EXPECT_EQ(UpperHex(entry->exponent, size_t(entry->exponentLength)), shape.exponent);
        EXPECT_EQ(entry->ownerGroup, 0u);
        entry = entry->next;
    }
    EXPECT_EQ(entry, nullptr);
    EXPECT_EQ(Entries(), 4);

    // A configured key must have the entry's size; then the entry signs like any other.
    ASSERT_TRUE(tools->Run("openssl req -x509 -newkey rsa:1000 -nodes -sha1 -days 30 -keyout small.key -out "
                           "small.pem -subj '/C=GB/O=Dov Small/OU=Keys'"));
    ASSERT_TRUE(tools->MakeSigned("small-leaf", "/O=Dov Test/CN=small", "small"));
    ASSERT_TRUE(tools->Run("openssl x509 -in small.pem -outform DER -out small.der"));
    X509Certificate small;
    X509Certificate leaf;
    ASSERT_EQ(Parse(small, tools->Der("small")), 0);
    ASSERT_EQ(Parse(leaf, tools->Der("small-leaf")), 0);
    // 1,000 bits are 125 bytes, the size only built-in entry 1 accepts.
    ASSERT_EQ(small.modulusLength, 125);
    EXPECT_EQ(X509VerifyCertificate(&leaf, 0), kX509NoSigner);
    // Entry 0 wants 128 bytes and there is no entry 4, so both calls are refused. Entry 1 fits in
    // size, and its exponent 65537 is the one openssl gives a new RSA key; the call has no
    // parameter for another.
    EXPECT_EQ(X509SetBuiltInCaKey(0, &small.subject, small.modulus, 125), -1);
    EXPECT_EQ(X509SetBuiltInCaKey(4, &small.subject, small.modulus, 125), -1);
    ASSERT_EQ(X509SetBuiltInCaKey(1, &small.subject, small.modulus, 125), 0);
    EXPECT_EQ(X509VerifyCertificate(&leaf, 0), 0);
}

TEST_F(X509Test, SetCACertCountsWhatItAddsAndStopsAtTheFirstFailure)
{
    const std::string root = tools->Pem("root");
    const std::string inter = tools->Pem("inter");
    const std::string foreign = tools->Pem("foreign");
    // A failure in the first block gives -1; a later one gives the count so far and what was added
    // stays. Order matters, since each block is checked against the list at that moment: in inter
    // + root the first block has no signer yet, and root is never reached.
    const struct
    {
        const char* what;
        std::string text;
        int32_t result;
        int added;
    } cases[] = {
        {"one block", root, 1, 1},
        {"signer first", root + inter, 2, 2},
        {"signer first, text around", "roots:\n" + root + "\nand\n" + inter + "end\n", 2, 2},
        {"second not signed by a trusted entry", root + foreign, 1, 1},
        {"signed one first", inter + root, -1, 0},
        {"expired second", root + tools->Pem("expired"), 1, 1},
        {"MD5-signed first", tools->Pem("md5root"), -1, 0},
        {"not a certificate", "not a certificate", -1, 0},
    };
    for (const auto& c : cases)
    {
        // Each row must start from the built-in entries alone: a root left by an earlier row would
        // let inter pass as the first block.
        ProtoSslClrCACerts();
        EXPECT_EQ(Add(c.text), c.result) << c.what;
        EXPECT_EQ(Entries(), 4 + c.added) << c.what;
    }

    // The other header form, and DER as it stands.
    ProtoSslClrCACerts();
    std::string other = root;
    // 17 and 15 are the lengths of the two texts being replaced; the dashes around them stay.
    other.replace(other.find("BEGIN CERTIFICATE"), 17, "BEGIN X509 CERTIFICATE");
    other.replace(other.find("END CERTIFICATE"), 15, "END X509 CERTIFICATE");
    EXPECT_EQ(Add(other), 1);
    // Still 1, although the list does not grow: a certificate that verifies is counted even when
    // an equal entry is there already.
    EXPECT_EQ(Add(tools->Der("root")), 1);
    EXPECT_EQ(Entries(), 5) << "the same subject and key length is not added twice";
    // Passes only because the root is still in the list; the count of 6 is four built-in entries,
    // root and inter.
    EXPECT_EQ(Add(tools->Der("inter")), 1);
    EXPECT_EQ(Entries(), 6);
    ProtoSslClrCACerts();
    EXPECT_EQ(Entries(), 4);
}

TEST_F(X509Test, SetCACertRefusesABlockTooLargeOrWithoutMemory)
{
    // 4,097 decoded bytes.
    const std::string text = "-----BEGIN CERTIFICATE-----\n" + std::string(5460, 'A') + "AAA=\n" +
                             "-----END CERTIFICATE-----\n";
    EXPECT_EQ(Add(text), -111);
    CountingNetHeapRefuse(1);
    const int32_t result = Add(tools->Pem("root"));
    // Lifted before the result is checked, so that a failed check cannot leave the heap refusing
    // for later tests.
    CountingNetHeapRefuse(0);
    EXPECT_EQ(result, -112);
    EXPECT_EQ(Entries(), 4);
    // Null data is refused even though the size claims 10 bytes.
    EXPECT_EQ(ProtoSslSetCACert(nullptr, 10), -1);
}
