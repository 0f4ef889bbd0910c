/*
 * Reads a DER certificate into fixed-size fields, checks its RSA signature against a key the
 * caller supplies, compares names and judges the validity dates. X509ReadAsn1 reads one element
 * within given bounds, and X509ParseCertificate walks the certificate with it, each step starting
 * where an earlier element ended. The other public functions that take a certificate work on the
 * fields it stored, the digest of the signed part among them, so they need a parse that returned
 * 0. No issuer is looked up here: the caller chooses the key to verify with.
 */
#include "netsdk/crypto/x509.h"

#include <cstring>
#include <ctime>

#include "netsdk/crypto/crypt_hash.h"
#include "netsdk/crypto/crypt_rsa.h"

namespace
{
constexpr int32_t kTagInteger = 2;
constexpr int32_t kTagBitString = 3;
constexpr int32_t kTagIdentifier = 6;
constexpr int32_t kTagUtf8 = 12;
constexpr int32_t kTagPrintable = 19;
constexpr int32_t kTagT61 = 20;
constexpr int32_t kTagUtcTime = 23;
constexpr int32_t kTagGeneralTime = 24;
constexpr int32_t kTagBoolean = 1;
constexpr int32_t kTagOctetString = 4;
// The tags are whole first bytes, so the constructed bit is included: SEQUENCE is number 16 plus
// 0x20, which gives 0x30.
constexpr int32_t kTagSequence = 0x30;
constexpr int32_t kTagExtensions = 0xA3; // [3], constructed
constexpr int32_t kTagDnsName = 0x82;    // GeneralName [2] IA5String
constexpr int32_t kTagIpAddress = 0x87;  // GeneralName [7] OCTET STRING
// 2.5.29.17, subjectAltName.
constexpr uint8_t kSubjectAltName[] = {0x55, 0x1D, 0x11};
constexpr int32_t kTagSet = 0x31;
// Names nest SETs in SEQUENCEs a few levels deep; anything deeper is not a name.
constexpr int kMaxNameDepth = 16;
// The byte that counts unused bits, and up to 512 bytes of signature.
constexpr int32_t kMaxSignatureContent = 513;
// Counted with the leading zero still in place.
constexpr int32_t kMinModulusContent = 4;

// Ties the content bytes of an object identifier to the number used for it in the code; only the
// first length bytes count.
struct IdentifierRow
{
    int32_t number;
    uint8_t length;
    uint8_t bytes[9];
};

// Searched in this order.
const IdentifierRow kIdentifiers[] = {
    {kX509Country, 3, {0x55, 0x04, 0x06}},
    {kX509City, 3, {0x55, 0x04, 0x07}},
    {kX509State, 3, {0x55, 0x04, 0x08}},
    {kX509Org, 3, {0x55, 0x04, 0x0A}},
    {kX509Unit, 3, {0x55, 0x04, 0x0B}},
    {kX509Common, 3, {0x55, 0x04, 0x03}},
    {kX509RsaKey, 9, {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x01}},
    {kX509Md2Rsa, 9, {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x02}},
    {kX509Md5Rsa, 9, {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x04}},
    {kX509Sha1Rsa, 9, {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x05}},
};

// One element of the input. content points into the caller's buffer and nothing is copied, so an
// Element is good only as long as that buffer.
struct Element
{
    int32_t tag = 0;
    const uint8_t* content = nullptr;
    int32_t length = 0;
    // The first byte behind the content, which is where the next element on the same level starts.
    const uint8_t* End() const { return content + length; }
};

// On failure content is null while tag and length keep their former values, so the element must
// not be used then.
bool Read(Element& element, const uint8_t* position, const uint8_t* end)
{
    element.content = X509ReadAsn1(position, end, &element.tag, &element.length);
    return element.content != nullptr;
}

bool ReadTagged(Element& element, const uint8_t* position, const uint8_t* end, int32_t tag)
{
    return Read(element, position, end) && element.tag == tag;
}

// Gives the text buffer for an attribute, or null for numbers that are no part of a name, such as
// kX509Unknown and the algorithms.
char* NameField(X509Name& name, int32_t attribute)
{
    switch (attribute)
    {
    case kX509Country:
        return name.country;
    case kX509State:
        return name.state;
    case kX509City:
        return name.city;
    case kX509Org:
        return name.org;
    case kX509Unit:
        return name.unit;
    case kX509Common:
        return name.common;
    default:
        return nullptr;
    }
}

// These sizes bound the copy in StoreValue. The 32 stands for country, state, city and org, so it
// has to change together with those arrays.
size_t NameFieldSize(int32_t attribute)
{
    return attribute == kX509Unit ? sizeof(X509Name::unit) : attribute == kX509Common ? sizeof(X509Name::common) : 32;
}

// Stores one value. A later value replaces an earlier one, except for units, which are joined.
// A value that does not fit, or that holds a zero byte, is refused: the names are compared whole.
bool StoreValue(X509Name& name, int32_t attribute, const Element& value)
{
    char* field = NameField(name, attribute);
    // An attribute that is not kept is no error: its value is dropped and the rest of the name is
    // still read.
    if (field == nullptr)
        return true;
    // A zero byte would end the text early, and "abc", zero, "def" would then compare equal to
    // "abc".
    if (std::memchr(value.content, 0, size_t(value.length)) != nullptr)
        return false;
    const size_t size = NameFieldSize(attribute);
    size_t at = 0;
    // Units "A" and "B" are stored as "A, B".
    if (attribute == kX509Unit && field[0] != 0)
    {
        at = std::strlen(field);
        if (at + 2 >= size)
            return false;
        field[at++] = ',';
        field[at++] = ' ';
    }
    // The comparison keeps one byte for the terminator: a field of 32 takes a value of at most 31
    // bytes.
    if (at + size_t(value.length) >= size)
        return false;
    std::memcpy(field + at, value.content, size_t(value.length));
    field[at + size_t(value.length)] = 0;
    return true;
}

// Walks the elements from position to end and goes down into SETs and SEQUENCEs. attribute is
// shared by all levels: an identifier sets it, and the next string is stored under it.
bool WalkName(X509Name& name, const uint8_t* position, const uint8_t* end, int32_t& attribute, int depth)
{
    // The input decides how deep the nesting goes, so this is what bounds the recursion.
    if (depth > kMaxNameDepth)
        return false;
    while (position < end)
    {
        Element element;
        if (!Read(element, position, end))
            return false;
        if (element.tag == kTagSet || element.tag == kTagSequence)
        {
            if (!WalkName(name, element.content, element.End(), attribute, depth + 1))
                return false;
        }
        else if (element.tag == kTagIdentifier)
            attribute = X509Lookup(element.content, element.length);
        else if (element.tag == kTagPrintable || element.tag == kTagUtf8 || element.tag == kTagT61)
        {
            if (!StoreValue(name, attribute, element))
                return false;
            // An identifier serves one string only; a second string without its own identifier is
            // then dropped by StoreValue.
            attribute = kX509Unknown;
        }
        // Elements with other tags are stepped over. An element takes at least two bytes, so the
        // loop always moves on.
        position = element.End();
    }
    return true;
}

bool ParseName(X509Name& name, const Element& sequence)
{
    int32_t attribute = kX509Unknown;
    return WalkName(name, sequence.content, sequence.End(), attribute, 0);
}

// The names of a subjectAltName value (a SEQUENCE of GeneralName): false when it does not read.
bool ParseAltNames(X509AltNames& names, const Element& value)
{
    Element list;
    // The SEQUENCE must fill the value exactly; bytes behind it make the whole value unreadable.
    if (!ReadTagged(list, value.content, value.End(), kTagSequence) || list.End() != value.End())
        return false;
    // Set before the names are read, so an empty list also counts as present and a second
    // extension is still noticed.
    names.present = 1;
    for (const uint8_t* at = list.content; at < list.End();)
    {
        Element name;
        if (!Read(name, at, list.End()))
            return false;
        at = name.End();
        // Entries of other kinds, and those that do not fit the arrays, are passed over without
        // failing the list.
        if (name.tag == kTagDnsName && names.dnsCount < X509AltNames::kMaxNames &&
            name.length <= X509AltNames::kMaxDnsLength && std::memchr(name.content, 0, size_t(name.length)) == nullptr)
        {
            char* out = names.dns[names.dnsCount++];
            std::memcpy(out, name.content, size_t(name.length));
            out[name.length] = 0;
        }
        else if (name.tag == kTagIpAddress && names.addressCount < X509AltNames::kMaxNames &&
                 (name.length == 4 || name.length == 16))
        {
            // The count goes up in the copy on the next line, so the length and the bytes land in
            // the same slot. Four bytes are an IPv4 address and sixteen an IPv6 one.
            names.addressLength[names.addressCount] = uint8_t(name.length);
            std::memcpy(names.address[names.addressCount++], name.content, size_t(name.length));
        }
    }
    return true;
}

// The extensions behind the key, as far as the client reads them: false when the subjectAltName
// extension is there but does not read. Other extensions, and what follows the key besides the
// extensions, are passed over.
bool ParseExtensions(X509Certificate* certificate, const uint8_t* position, const uint8_t* end)
{
    Element field;
    for (; position < end && Read(field, position, end); position = field.End())
    {
        if (field.tag != kTagExtensions)
            continue;
        Element list;
        if (!ReadTagged(list, field.content, field.End(), kTagSequence))
            return true;
        for (const uint8_t* at = list.content; at < list.End();)
        {
            Element extension, identifier, value;
            if (!ReadTagged(extension, at, list.End(), kTagSequence))
                return true;
            // Moved on before the first continue, or the loop would read the same extension for
            // ever.
            at = extension.End();
            if (!ReadTagged(identifier, extension.content, extension.End(), kTagIdentifier))
                continue;
            const bool altName = identifier.length == int32_t(sizeof kSubjectAltName) &&
                                 std::memcmp(identifier.content, kSubjectAltName, sizeof kSubjectAltName) == 0;
            if (!altName)
                continue;
            if (!Read(value, identifier.End(), extension.End()))
                return false;
            // An extension may carry a BOOLEAN, its critical flag, in front of the OCTET STRING;
            // the value is then the element after it. value.End() is worked out before Read
            // overwrites value.
            if (value.tag == kTagBoolean && !Read(value, value.End(), extension.End()))
                return false;
            // A second subjectAltName extension is no certificate.
            if (value.tag != kTagOctetString || certificate->altNames.present ||
                !ParseAltNames(certificate->altNames, value))
                return false;
        }
    }
    return true;
}

// Keeps at most 31 characters and the terminator. The form of the time is not looked at here but
// in ReadTime, when X509CheckUsable is called.
void CopyTime(char* field, const Element& time)
{
    const int32_t length = time.length < 31 ? time.length : 31;
    std::memcpy(field, time.content, size_t(length));
    field[length] = 0;
}

// An INTEGER's bytes with one leading zero removed.
void StripZero(Element& integer)
{
    // DER puts a zero in front of a positive number whose top bit is set, so a 1024-bit modulus
    // arrives as 129 bytes and leaves as 128. As content goes up when length goes down, End()
    // stays where it was, and the parser relies on that to find the exponent behind the modulus.
    if (integer.length > 0 && integer.content[0] == 0)
    {
        ++integer.content;
        --integer.length;
    }
}

// signatureAlgorithm must be set before the call. For a number other than these three, hashLength
// stays 0, and X509VerifySignature then answers -1.
void HashSignedPart(X509Certificate* certificate, const uint8_t* data, int32_t size)
{
    if (certificate->signatureAlgorithm == kX509Md2Rsa)
    {
        CryptMD2T md2;
        CryptMD2Init(&md2);
        CryptMD2Update(&md2, data, size);
        CryptMD2Final(&md2, certificate->hash, kCryptMD2Bytes);
        certificate->hashLength = kCryptMD2Bytes;
    }
    else if (certificate->signatureAlgorithm == kX509Md5Rsa)
    {
        CryptMD5T md5;
        CryptMD5Init(&md5);
        CryptMD5Update(&md5, data, size);
        CryptMD5Final(&md5, certificate->hash, kCryptMD5Bytes);
        certificate->hashLength = kCryptMD5Bytes;
    }
    else if (certificate->signatureAlgorithm == kX509Sha1Rsa)
    {
        CryptSha1T sha;
        CryptSha1Init(&sha);
        CryptSha1Update(&sha, data, size);
        CryptSha1Final(&sha, certificate->hash, kCryptSha1Bytes);
        certificate->hashLength = kCryptSha1Bytes;
    }
}

// "YYMMDDHHMMSSZ" (years from 1950 to 2049) or "YYYYMMDDHHMMSSZ", as unix time; false otherwise.
bool ReadTime(const char* text, int64_t& seconds)
{
    const size_t length = std::strlen(text);
    if (length != 13 && length != 15)
        return false;
    if (text[length - 1] != 'Z')
        return false;
    // Only digits may stand before the Z, which rules out fractions of a second and lets number do
    // without checks of its own.
    for (size_t k = 0; k + 1 < length; ++k)
    {
        if (text[k] < '0' || text[k] > '9')
            return false;
    }
    auto number = [&](size_t at) { return (text[at] - '0') * 10 + (text[at + 1] - '0'); };
    size_t at = 0;
    int year = 0;
    if (length == 13)
    {
        year = number(0);
        // 49 becomes 2049 and 50 becomes 1950.
        year += year < 50 ? 2000 : 1900;
        at = 2;
    }
    else
    {
        year = number(0) * 100 + number(2);
        at = 4;
    }
    std::tm fields{};
    // tm counts years from 1900 and months from 0, so "200101000000Z" gives year 120, month 0 and
    // day 1.
    fields.tm_year = year - 1900;
    fields.tm_mon = number(at) - 1;
    fields.tm_mday = number(at + 2);
    fields.tm_hour = number(at + 4);
    fields.tm_min = number(at + 6);
    fields.tm_sec = number(at + 8);
    // timegm would carry such values over into the next unit instead of failing: month 13 would
    // turn into January of the following year. Second 60 is let through for leap seconds.
    if (fields.tm_mon < 0 || fields.tm_mon > 11 || fields.tm_mday < 1 || fields.tm_mday > 31 ||
        fields.tm_hour > 23 || fields.tm_min > 59 || fields.tm_sec > 60)
        return false;
    // timegm takes the fields as UTC, which is what the Z says; mktime would apply the machine's
    // time zone.
    seconds = int64_t(timegm(&fields));
    return true;
}
} // namespace

// Reads the header at position and returns the start of the content, or null when the header or
// the content does not fit before end. tag and length may be null, and they are written only on
// success.
const uint8_t* X509ReadAsn1(const uint8_t* position, const uint8_t* end, int32_t* tag, int32_t* length)
{
    if (position == nullptr || end == nullptr || position >= end || end - position < 2)
        return nullptr;
    const int32_t elementTag = position[0];
    uint32_t size = position[1];
    position += 2;
    // In the long form the low seven bits say how many length bytes follow: 82 01 0A announces
    // two, and the size is 0x010A, which is 266.
    if (size & 0x80)
    {
        const uint32_t count = size & 0x7f;
        // More than four length bytes would overflow the 32-bit size.
        if (count > 4 || count > uint32_t(end - position))
            return nullptr;
        size = 0;
        for (uint32_t k = 0; k < count; ++k)
            size = (size << 8) | *position++;
    }
    // The size is compared with the bytes left instead of being added to position, so no pointer
    // past the input is ever formed. The second test keeps the later cast to int32_t from turning
    // negative.
    if (size > uint32_t(end - position) || size > uint32_t(INT32_MAX))
        return nullptr;
    if (tag != nullptr)
        *tag = elementTag;
    if (length != nullptr)
        *length = int32_t(size);
    return position;
}

int32_t X509Lookup(const uint8_t* identifier, int32_t length)
{
    if (identifier == nullptr)
        return kX509Unknown;
    for (const IdentifierRow& row : kIdentifiers)
    {
        if (length >= row.length && std::memcmp(identifier, row.bytes, row.length) == 0)
            return row.number;
    }
    return kX509Unknown;
}

// Returns 0, or a negative number that tells which step failed, such as -9 when the issuer does
// not read. Fields filled before a failure stay filled, so use the certificate only after a 0.
// Everything kept is copied, and data may be freed afterwards.
int32_t X509ParseCertificate(X509Certificate* certificate, const uint8_t* data, int32_t size)
{
    if (certificate == nullptr)
        return -1;
    // Clearing comes first, so names that the certificate lacks read as empty texts and lengths
    // that are not set are 0.
    std::memset(certificate, 0, sizeof *certificate);
    if (data == nullptr || size <= 0)
        return -1;
    const uint8_t* end = data + size;
    // 1. The certificate, and the signed part inside it.
    Element whole, signedPart;
    if (!ReadTagged(whole, data, end, kTagSequence))
        return -1;
    if (!ReadTagged(signedPart, whole.content, whole.End(), kTagSequence))
        return -2;
    // The signature covers the signed part with its own tag and length bytes, so the digest starts
    // at the header and not at signedPart.content.
    const uint8_t* signedStart = whole.content;
    const uint8_t* signedEnd = signedPart.End();
    // 2. The explicit version when there is one, then the serial number.
    Element field;
    if (!Read(field, signedPart.content, signedEnd))
        return -3;
    // A first element that is no INTEGER is taken for the wrapped version, and the serial is the
    // one behind it. A version 1 certificate leaves the version out and starts with the serial.
    if (field.tag != kTagInteger && !Read(field, field.End(), signedEnd))
        return -4;
    // A serial too long for its field is refused, not cut.
    if (field.length > int32_t(sizeof certificate->serial))
        return -5;
    certificate->serialLength = field.length;
    std::memcpy(certificate->serial, field.content, size_t(field.length));
    // 3. The signature algorithm named inside the signed part.
    Element algorithm, identifier;
    if (!ReadTagged(algorithm, field.End(), signedEnd, kTagSequence))
        return -6;
    if (!ReadTagged(identifier, algorithm.content, algorithm.End(), kTagIdentifier))
        return -7;
    certificate->signatureAlgorithm = X509Lookup(identifier.content, identifier.length);
    if (certificate->signatureAlgorithm == kX509Unknown)
        return -8;
    // 4. Issuer.
    Element issuer;
    if (!ReadTagged(issuer, algorithm.End(), signedEnd, kTagSequence))
        return -9;
    if (!ParseName(certificate->issuer, issuer))
        return -10;
    // 5. Validity.
    Element validity, notBefore, notAfter;
    if (!ReadTagged(validity, issuer.End(), signedEnd, kTagSequence))
        return -11;
    if (!Read(notBefore, validity.content, validity.End()) ||
        (notBefore.tag != kTagUtcTime && notBefore.tag != kTagGeneralTime))
        return -12;
    if (!Read(notAfter, notBefore.End(), validity.End()) ||
        (notAfter.tag != kTagUtcTime && notAfter.tag != kTagGeneralTime))
        return -13;
    CopyTime(certificate->notBefore, notBefore);
    CopyTime(certificate->notAfter, notAfter);
    // 6. Subject.
    Element subject;
    if (!ReadTagged(subject, validity.End(), signedEnd, kTagSequence))
        return -14;
    if (!ParseName(certificate->subject, subject))
        return -15;
    // 7. The public key's algorithm and its bit string.
    Element keyInfo, keyAlgorithm, keyIdentifier, keyBits;
    if (!ReadTagged(keyInfo, subject.End(), signedEnd, kTagSequence))
        return -16;
    if (!ReadTagged(keyAlgorithm, keyInfo.content, keyInfo.End(), kTagSequence))
        return -17;
    if (!ReadTagged(keyIdentifier, keyAlgorithm.content, keyAlgorithm.End(), kTagIdentifier))
        return -18;
    // A key of another type is no error: step 9 is then skipped and modulusLength stays 0.
    certificate->keyType = X509Lookup(keyIdentifier.content, keyIdentifier.length);
    if (!ReadTagged(keyBits, keyAlgorithm.End(), keyInfo.End(), kTagBitString))
        return -19;
    // The names the certificate is also made out to.
    if (!ParseExtensions(certificate, keyInfo.End(), signedEnd))
        return -27;
    // 8. The signature behind the signed part.
    Element signatureAlgorithm, signatureIdentifier, signature;
    if (!ReadTagged(signatureAlgorithm, signedEnd, whole.End(), kTagSequence))
        return -20;
    if (!ReadTagged(signatureIdentifier, signatureAlgorithm.content, signatureAlgorithm.End(), kTagIdentifier))
        return -21;
    certificate->signatureAlgorithm = X509Lookup(signatureIdentifier.content, signatureIdentifier.length);
    if (!ReadTagged(signature, signatureAlgorithm.End(), whole.End(), kTagBitString))
        return -22;
    if (signature.length < 1 || signature.length > kMaxSignatureContent)
        return -23;
    // The first byte of a BIT STRING counts its unused bits and is no part of the signature, so
    // 129 bytes of content hold a signature of 128.
    certificate->signatureLength = signature.length - 1;
    std::memcpy(certificate->signature, signature.content + 1, size_t(certificate->signatureLength));
    // 9. An RSA key: modulus and exponent.
    if (certificate->keyType == kX509RsaKey)
    {
        Element key, modulus, exponent;
        // The RSA key is a SEQUENCE of its own inside the bit string, again behind the byte for
        // unused bits.
        if (keyBits.length < 1 || !ReadTagged(key, keyBits.content + 1, keyBits.End(), kTagSequence))
            return -24;
        if (!ReadTagged(modulus, key.content, key.End(), kTagInteger) || modulus.length < kMinModulusContent)
            return -25;
        StripZero(modulus);
        // Measured after StripZero, so the leading zero does not count against the field.
        if (modulus.length > int32_t(sizeof certificate->modulus))
            return -25;
        if (!ReadTagged(exponent, modulus.End(), key.End(), kTagInteger))
            return -26;
        StripZero(exponent);
        if (exponent.length > int32_t(sizeof certificate->exponent))
            return -26;
        certificate->modulusLength = modulus.length;
        std::memcpy(certificate->modulus, modulus.content, size_t(modulus.length));
        certificate->exponentLength = exponent.length;
        std::memcpy(certificate->exponent, exponent.content, size_t(exponent.length));
    }
    // 10. The digest of the signed part, with the signature's hash.
    HashSignedPart(certificate, signedStart, int32_t(signedEnd - signedStart));
    return 0;
}

// Returns 0 for equal names and 1 for different ones; the result gives no order to sort by.
int32_t X509NameCompare(const X509Name* a, const X509Name* b)
{
    // Field by field as text: bytes behind a terminator are left over from a replaced value.
    const bool equal = std::strcmp(a->country, b->country) == 0 && std::strcmp(a->state, b->state) == 0 &&
                       std::strcmp(a->city, b->city) == 0 && std::strcmp(a->org, b->org) == 0 &&
                       std::strcmp(a->unit, b->unit) == 0 && std::strcmp(a->common, b->common) == 0;
    return equal ? 0 : 1;
}

// Returns 0 when the signature fits the stored digest under the given key, and -1 otherwise. It
// builds the complete block that a right signature must produce and compares it byte for byte, so
// the padding needs no parsing.
int32_t X509VerifySignature(const X509Certificate* certificate, const uint8_t* modulus, int32_t modulusLength,
                            const uint8_t* exponent, int32_t exponentLength)
{
    // The DER DigestInfo in front of each hash.
    static const uint8_t kMd2Info[] = {0x30, 0x20, 0x30, 0x0c, 0x06, 0x08, 0x2a, 0x86, 0x48,
                                       0x86, 0xf7, 0x0d, 0x02, 0x02, 0x05, 0x00, 0x04, 0x10};
    static const uint8_t kMd5Info[] = {0x30, 0x20, 0x30, 0x0c, 0x06, 0x08, 0x2a, 0x86, 0x48,
                                       0x86, 0xf7, 0x0d, 0x02, 0x05, 0x05, 0x00, 0x04, 0x10};
    static const uint8_t kSha1Info[] = {0x30, 0x21, 0x30, 0x09, 0x06, 0x05, 0x2b, 0x0e,
                                        0x03, 0x02, 0x1a, 0x05, 0x00, 0x04, 0x14};
    if (certificate == nullptr || modulus == nullptr || exponent == nullptr || modulusLength <= 0 ||
        modulusLength > kCryptRSAMaxBytes || exponentLength <= 0 || exponentLength > 16)
        return -1;
    const uint8_t* info = nullptr;
    int32_t infoLength = 0;
    // The hash length is tested along with the algorithm, so a certificate whose digest was not
    // computed matches none of the three.
    if (certificate->signatureAlgorithm == kX509Md2Rsa && certificate->hashLength == kCryptMD2Bytes)
        info = kMd2Info, infoLength = int32_t(sizeof kMd2Info);
    else if (certificate->signatureAlgorithm == kX509Md5Rsa && certificate->hashLength == kCryptMD5Bytes)
        info = kMd5Info, infoLength = int32_t(sizeof kMd5Info);
    else if (certificate->signatureAlgorithm == kX509Sha1Rsa && certificate->hashLength == kCryptSha1Bytes)
        info = kSha1Info, infoLength = int32_t(sizeof kSha1Info);
    else
        return -1;
    // The block: 0x00, 0x01, at least eight 0xFF, 0x00, DigestInfo, hash.
    const int32_t padding = modulusLength - 3 - infoLength - certificate->hashLength;
    // A 128-byte modulus with SHA-1 leaves 128 - 3 - 15 - 20 = 90 bytes of padding. A modulus too
    // short for eight of them cannot carry this hash.
    if (padding < 8 || certificate->signatureLength > modulusLength)
        return -1;
    uint8_t expected[kCryptRSAMaxBytes];
    expected[0] = 0x00;
    expected[1] = 0x01;
    std::memset(expected + 2, 0xff, size_t(padding));
    expected[2 + padding] = 0x00;
    std::memcpy(expected + 3 + padding, info, size_t(infoLength));
    std::memcpy(expected + 3 + padding + infoLength, certificate->hash, size_t(certificate->hashLength));

    CryptRSAState rsa;
    CryptRSAInit(&rsa, modulus, modulusLength, exponent, exponentLength);
    CryptRSAInitSignature(&rsa, certificate->signature, certificate->signatureLength);
    // The arithmetic needs its input below the modulus; a signature that is not is no signature.
    if (std::memcmp(rsa.block, modulus, size_t(modulusLength)) >= 0)
        return -1;
    // The public key operation turns the signature in rsa.block back into the padded block its
    // signer made.
    CryptRSAEncrypt(&rsa);
    return std::memcmp(rsa.block, expected, size_t(modulusLength)) == 0 ? 0 : -1;
}

// now is in unix seconds. The digest is judged before the dates, so an expired MD5 certificate
// gives kX509WeakDigest. The signature itself is not checked here.
int32_t X509CheckUsable(const X509Certificate* certificate, int64_t now)
{
    if (certificate->signatureAlgorithm == kX509Md2Rsa || certificate->signatureAlgorithm == kX509Md5Rsa)
        return kX509WeakDigest;
    int64_t from = 0;
    int64_t until = 0;
    // A time that does not read counts as out of date and not as unlimited.
    if (!ReadTime(certificate->notBefore, from) || !ReadTime(certificate->notAfter, until))
        return kX509OutOfDate;
    // Both ends belong to the period: now equal to either time still gives 0.
    return now < from || now > until ? kX509OutOfDate : 0;
}
