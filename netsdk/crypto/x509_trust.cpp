// The trusted list: four built-in signers, then those added at run time.
#include "netsdk/crypto/x509.h"

#include <cstring>
#include <ctime>

#include "netsdk/base/net_lib.h"
#include "netsdk/base/net_mem.h"
#include "netsdk/crypto/base64.h"

namespace
{
// Every allocation and every free of the list must pass this id, and so must the decode buffer.
constexpr uint32_t kTrustMemId = NetSelector("pssl");
// Upper limit for one decoded certificate, and the size of the single buffer that all blocks of a
// bundle share.
constexpr int32_t kDecodeBufferBytes = 4096;
constexpr int32_t kSetTooLarge = -111;
constexpr int32_t kSetNoMemory = -112;

// The built-in signers. Their subjects and keys are configuration (X509SetBuiltInCaKey); an entry
// without a key is never tried.
struct BuiltInShape
{
    // In bytes. X509SetBuiltInCaKey accepts a key for an entry when its length equals this number
    // exactly.
    int32_t modulusLength;
    uint8_t exponent[3];
    // How many of the three exponent bytes count; the first entry uses one, the others use all
    // three.
    int32_t exponentLength;
};
const BuiltInShape kBuiltInShapes[4] = {
    {128, {0x03}, 1},
    {125, {0x01, 0x00, 0x01}, 3},
    {128, {0x01, 0x00, 0x01}, 3},
    {256, {0x01, 0x00, 0x01}, 3},
};
// Static storage for the configured keys. 256 bytes fit the largest shape, and the slots' modulus
// pointers stay valid for the life of the process.
uint8_t g_builtInModulus[4][256];
CaCertificate g_builtIn[4];
bool g_builtInLinked = false;

// Links the four static entries on the first call and returns the first. Code here reaches the
// list through this function, so lengths and links are set before use. The modulus stays null
// until a key is configured.
CaCertificate* Head()
{
    if (!g_builtInLinked)
    {
        for (int k = 0; k < 4; ++k)
        {
            g_builtIn[k].modulusLength = kBuiltInShapes[k].modulusLength;
            g_builtIn[k].exponentLength = kBuiltInShapes[k].exponentLength;
            std::memcpy(g_builtIn[k].exponent, kBuiltInShapes[k].exponent, 3);
            g_builtIn[k].next = k < 3 ? &g_builtIn[k + 1] : nullptr;
        }
        // Without this flag a later call would reset the fourth entry's next to null and cut off
        // the entries added at run time.
        g_builtInLinked = true;
    }
    return &g_builtIn[0];
}

const char kBegin[] = "-----BEGIN CERTIFICATE-----";
const char kEnd[] = "-----END CERTIFICATE-----";
const char kBeginX509[] = "-----BEGIN X509 CERTIFICATE-----";
const char kEndX509[] = "-----END X509 CERTIFICATE-----";

// Searches a bounded range, so the text needs no terminating zero. A null start or a range shorter
// than the pattern gives null.
const char* Find(const char* from, const char* end, const char* pattern)
{
    const size_t length = std::strlen(pattern);
    for (const char* at = from; at != nullptr && size_t(end - at) >= length; ++at)
    {
        if (std::memcmp(at, pattern, length) == 0)
            return at;
    }
    return nullptr;
}

// The next PEM block at or after from: its Base64 text and where the search goes on.
bool NextBlock(const char* from, const char* end, const char*& text, const char*& textEnd, const char*& after)
{
    const char* begins[2] = {kBegin, kBeginX509};
    const char* ends[2] = {kEnd, kEndX509};
    for (int form = 0; form < 2; ++form)
    {
        const char* begin = Find(from, end, begins[form]);
        if (begin == nullptr)
            continue;
        // The text begins right behind the opening marker, so it includes the line break there.
        text = begin + std::strlen(begins[form]);
        textEnd = Find(text, end, ends[form]);
        // An opening marker without its closing one does not count as a block; the other form is
        // tried next.
        if (textEnd == nullptr)
            continue;
        // The next search starts behind the closing marker, so it cannot find the same block
        // again.
        after = textEnd + std::strlen(ends[form]);
        return true;
    }
    return false;
}

// Parses, verifies (a self-signed certificate by its own key) and adds one certificate.
bool AddVerified(const uint8_t* der, int32_t size, uint32_t group, uintptr_t user)
{
    // The steps run from parsing to the signature to the usability check, and the first that fails
    // leaves the list untouched.
    X509Certificate certificate;
    if (X509ParseCertificate(&certificate, der, size) != 0)
        return false;
    // A certificate that is not self-signed needs its signer in the list already, so a bundle must
    // put a signer before what it signed.
    if (X509VerifyCertificate(&certificate, 1) != 0)
        return false;
    if (X509CheckUsable(&certificate, int64_t(std::time(nullptr))) != 0)
        return false;
    // The add reports nothing back, so a certificate that is already listed also counts as a
    // success.
    X509AddCaCertificate(&certificate, group, user);
    return true;
}
} // namespace

// Returns 0 when the signature holds. With allowSelfSigned set, a certificate whose issuer equals
// its subject is judged by its own key alone and the list is not consulted.
int32_t X509VerifyCertificate(const X509Certificate* certificate, int32_t allowSelfSigned)
{
    if (allowSelfSigned && X509NameCompare(&certificate->issuer, &certificate->subject) == 0)
    {
        const int32_t own = X509VerifySignature(certificate, certificate->modulus, certificate->modulusLength,
                                                certificate->exponent, certificate->exponentLength);
        return own == 0 ? 0 : kX509BadSelfSigned;
    }
    for (const CaCertificate* entry = Head(); entry != nullptr; entry = entry->next)
    {
        // An RSA signature is as long as the signer's modulus, so a differing length rules an
        // entry out before the costly check.
        if (entry->modulus == nullptr || entry->modulusLength != certificate->signatureLength ||
            X509NameCompare(&entry->subject, &certificate->issuer) != 0)
            continue;
        // A failed check moves on, because another entry may carry the same subject with a
        // different key.
        if (X509VerifySignature(certificate, entry->modulus, entry->modulusLength, entry->exponent,
                                entry->exponentLength) == 0)
            return 0;
    }
    return kX509NoSigner;
}

void X509AddCaCertificate(const X509Certificate* certificate, uint32_t memGroup, uintptr_t memGroupUser)
{
    // Head never returns null, so last is valid even before the loop has moved it.
    CaCertificate* last = Head();
    for (CaCertificate* entry = last; entry != nullptr; entry = entry->next)
    {
        if (X509NameCompare(&entry->subject, &certificate->subject) == 0 &&
            entry->modulusLength == certificate->signatureLength)
            return;
        last = entry;
    }
    // One block holds the entry and, right behind it, the modulus bytes. A 256-byte key takes
    // sizeof(CaCertificate) + 256, and a single free releases both.
    void* block = NetMemAlloc(sizeof(CaCertificate) + size_t(certificate->modulusLength), kTrustMemId, memGroup,
                              memGroupUser);
    if (block == nullptr)
        return;
    CaCertificate* entry = static_cast<CaCertificate*>(block);
    // Clearing also nulls next, which makes the new entry the end of the list.
    std::memset(entry, 0, sizeof *entry);
    uint8_t* modulus = static_cast<uint8_t*>(block) + sizeof(CaCertificate);
    // The key is copied because AddVerified passes a certificate that lives on its stack.
    std::memcpy(modulus, certificate->modulus, size_t(certificate->modulusLength));
    entry->subject = certificate->subject;
    entry->modulusLength = certificate->modulusLength;
    entry->modulus = modulus;
    entry->exponentLength = certificate->exponentLength;
    std::memcpy(entry->exponent, certificate->exponent, sizeof entry->exponent);
    // Kept for the later free. A nonzero group is also what tells ProtoSslClrCACerts where the
    // added entries begin.
    entry->ownerGroup = memGroup;
    entry->ownerGroupUser = memGroupUser;
    // Linked last, so a failed allocation or a half-filled entry never shows up in the list.
    last->next = entry;
}

const CaCertificate* X509TrustedList()
{
    return Head();
}

// Gives a built-in signer its subject and key, or replaces them. Returns -1 for an index outside 0
// to 3, a null pointer or a length that does not fit the shape.
int32_t X509SetBuiltInCaKey(int32_t entry, const X509Name* subject, const uint8_t* modulus, int32_t length)
{
    if (entry < 0 || entry >= 4 || subject == nullptr || modulus == nullptr ||
        length != kBuiltInShapes[entry].modulusLength)
        return -1;
    CaCertificate& slot = Head()[entry];
    std::memcpy(g_builtInModulus[entry], modulus, size_t(length));
    slot.subject = *subject;
    // From here on X509VerifyCertificate no longer skips the entry.
    slot.modulus = g_builtInModulus[entry];
    return 0;
}

// Accepts PEM blocks, bare Base64 or raw DER. Returns how many certificates passed, -1 when the
// first one fails, or one of the two codes above for size and memory.
int32_t ProtoSslSetCACert(const uint8_t* data, int32_t size)
{
    if (data == nullptr || size <= 0)
        return -1;
    uint32_t group = 0;
    uintptr_t user = 0;
    NetMemGroupQuery(&group, &user);
    const char* begin = reinterpret_cast<const char*>(data);
    const char* end = begin + size;
    const char* text = begin;
    const char* textEnd = end;
    const char* after = end;
    const bool pem = NextBlock(begin, end, text, textEnd, after);
    // Without PEM markers the whole input is tried as one Base64 text.
    if (!pem)
        text = begin, textEnd = end, after = end;
    // With a null output the call gives the decoded length, which then serves as the size check
    // and the DER size. A result of zero or less sends the input on as raw DER.
    const int32_t decoded = Base64Decode(int32_t(textEnd - text), text, nullptr);
    if (decoded > kDecodeBufferBytes)
        return kSetTooLarge;
    char* buffer = nullptr;
    auto release = [&]() {
        if (buffer != nullptr)
            NetMemFree(buffer, kTrustMemId, group, user);
    };
    bool added = false;
    if (decoded > 0)
    {
        // Allocated at full size rather than at the decoded length, because later blocks reuse it.
        buffer = static_cast<char*>(NetMemAlloc(kDecodeBufferBytes, kTrustMemId, group, user));
        if (buffer == nullptr)
            return kSetNoMemory;
        added = Base64Decode(int32_t(textEnd - text), text, buffer) == 1 &&
                AddVerified(reinterpret_cast<const uint8_t*>(buffer), decoded, group, user);
    }
    else
        added = AddVerified(data, size, group, user);
    if (!added)
    {
        release();
        return -1;
    }
    int32_t count = 1;
    // Later blocks, each verified against the list as it now stands, until the first failure.
    while (pem && after < end && buffer != nullptr && NextBlock(after, end, text, textEnd, after))
    {
        const int32_t length = Base64Decode(int32_t(textEnd - text), text, nullptr);
        // A bad later block ends the loop but keeps what was added. With three blocks of which the
        // second fails, the result is 1.
        if (length < 1 || length > kDecodeBufferBytes || Base64Decode(int32_t(textEnd - text), text, buffer) != 1 ||
            !AddVerified(reinterpret_cast<const uint8_t*>(buffer), length, group, user))
            break;
        ++count;
    }
    release();
    return count;
}

void ProtoSslClrCACerts()
{
    CaCertificate* previous = nullptr;
    CaCertificate* entry = Head();
    // Built-in entries lie in static storage and have group 0, so the walk passes them and stops
    // at the first allocated one.
    while (entry != nullptr && entry->ownerGroup == 0)
    {
        previous = entry;
        entry = entry->next;
    }
    // The list is cut before anything is freed, so it never points at released entries.
    if (previous != nullptr)
        previous->next = nullptr;
    while (entry != nullptr)
    {
        // The link must be read before the block that holds it is freed.
        CaCertificate* next = entry->next;
        NetMemFree(entry, kTrustMemId, entry->ownerGroup, entry->ownerGroupUser);
        entry = next;
    }
}
