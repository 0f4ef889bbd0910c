#pragma once
// X.509 certificates as the TLS client needs them: a small DER reader that takes out the names,
// the validity texts, the RSA key and the signature with the digest of the signed part; the
// signature check; and the process-wide list of trusted signers (four built in, more added at run
// time from PEM or DER data). The list has no lock: it is changed only while no handshake runs.
#include <cstdint>

struct X509Name
{
    char country[32];
    char state[32];
    char city[32];
    char org[32];
    char unit[256]; // several unit values joined with ", "
    char common[64];
};

// The DNS names and IP addresses of a certificate's subjectAltName extension, as many as fit.
struct X509AltNames
{
    static constexpr int32_t kMaxNames = 8;
    static constexpr int32_t kMaxDnsLength = 255;

    int32_t present; // 1 when the certificate carries the extension
    int32_t dnsCount;
    char dns[kMaxNames][kMaxDnsLength + 1];
    int32_t addressCount;
    uint8_t addressLength[kMaxNames]; // 4 or 16
    uint8_t address[kMaxNames][16];
};

struct X509Certificate
{
    X509Name issuer;
    X509Name subject;
    X509AltNames altNames;
    char notBefore[32];
    char notAfter[32];
    int32_t serialLength;
    uint8_t serial[32];
    int32_t signatureAlgorithm;
    int32_t signatureLength;
    uint8_t signature[512];
    int32_t keyType;
    int32_t modulusLength;
    uint8_t modulus[512];
    int32_t exponentLength;
    uint8_t exponent[16];
    int32_t hashLength;
    uint8_t hash[20];
};

// Numbers of the object-identifier table.
enum X509Identifier : int32_t
{
    kX509Unknown = 0,
    kX509Country = 1,
    kX509State = 2,
    kX509City = 3,
    kX509Org = 4,
    kX509Unit = 5,
    kX509Common = 6,
    kX509RsaKey = 7,
    kX509Md2Rsa = 8,
    kX509Md5Rsa = 9,
    kX509Sha1Rsa = 10,
};

// One trusted signer. An entry added at run time is one block holding the entry and, behind it,
// its modulus bytes.
struct CaCertificate
{
    X509Name subject;
    int32_t modulusLength;
    const uint8_t* modulus; // null for a built-in entry whose key is not configured: never tried
    int32_t exponentLength;
    uint8_t exponent[16];
    uint32_t ownerGroup; // memory group of the block; 0 for the built-in entries
    uintptr_t ownerGroupUser;
    CaCertificate* next;
};

// Results of X509VerifyCertificate and X509CheckUsable.
constexpr int32_t kX509NoSigner = -28;
constexpr int32_t kX509BadSelfSigned = -30;
constexpr int32_t kX509WeakDigest = -31;
constexpr int32_t kX509OutOfDate = -32;

// The content of the element at position: its tag and length, and the position of its content.
// Null when position is null or at end, when the length bytes run past end, when a long form has
// more than 4 length bytes, or when the content would pass end.
const uint8_t* X509ReadAsn1(const uint8_t* position, const uint8_t* end, int32_t* tag, int32_t* length);
// The object-identifier table's number of an encoded identifier (a row matches when its bytes are a
// prefix of it), 0 when none.
int32_t X509Lookup(const uint8_t* identifier, int32_t length);
// Fills certificate (zeroed first) from DER data: 0, or a negative number naming the failed step.
// A name field that does not fit, or holds a zero byte, fails the parse, and so does a
// subjectAltName extension that does not read. Of its names, the DNS names and IP addresses are
// kept as far as they fit; a DNS name that is too long or holds a zero byte, or an address of
// another length, is left out (so it matches nothing).
int32_t X509ParseCertificate(X509Certificate* certificate, const uint8_t* data, int32_t size);
// 0 when all six fields are equal byte for byte, else 1.
int32_t X509NameCompare(const X509Name* a, const X509Name* b);
// 0 when signature^exponent mod modulus is, over the whole modulus length, the PKCS #1 v1.5
// signature block of the certificate's digest; -1 otherwise.
int32_t X509VerifySignature(const X509Certificate* certificate, const uint8_t* modulus, int32_t modulusLength,
                            const uint8_t* exponent, int32_t exponentLength);
// 0, kX509NoSigner or (self-signed allowed, issuer equal to subject) kX509BadSelfSigned.
int32_t X509VerifyCertificate(const X509Certificate* certificate, int32_t allowSelfSigned);
// 0 when the certificate may be used at unix time now: kX509WeakDigest for an MD2 or MD5
// signature, kX509OutOfDate outside notBefore .. notAfter (or with a time that does not read).
int32_t X509CheckUsable(const X509Certificate* certificate, int64_t now);
// Appends the certificate's subject and key as a trusted entry unless one with an equal subject and
// a modulus length equal to the certificate's signature length is there already.
void X509AddCaCertificate(const X509Certificate* certificate, uint32_t memGroup, uintptr_t memGroupUser);

// The head of the trusted list: the four built-in entries, then the added ones.
const CaCertificate* X509TrustedList();
// Puts the configured subject and key into built-in entry 0..3. The key must have the entry's
// size (128, 125, 128, 256 bytes; exponent 3, 65537, 65537, 65537): 0, or -1 when it has not.
int32_t X509SetBuiltInCaKey(int32_t entry, const X509Name* subject, const uint8_t* modulus, int32_t length);

// Adds the certificates of data (PEM, either header form, several blocks; or one DER certificate)
// to the trusted list, each verified against the list as it stands (a self-signed one by its own
// key): the count added, -1 when the first fails, -111 when it decodes to more than 4,096 bytes,
// -112 when there is no memory for the decoding buffer.
int32_t ProtoSslSetCACert(const uint8_t* data, int32_t size);
// Removes and frees every entry added at run time.
void ProtoSslClrCACerts();
