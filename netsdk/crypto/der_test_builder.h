#pragma once
// Tests only: DER elements written by hand, to build the certificates the openssl command will
// not make (a 33-byte serial, names too long for their field, lengths that lie).
#include <cstdint>
#include <string>
#include <vector>

namespace dertest
{
// One element: tag, length in the shortest form, content.
inline std::string Element(uint8_t tag, const std::string& content)
{
    std::string out(1, char(tag));
    const size_t n = content.size();
    if (n < 0x80)
        out += char(n);
    else if (n < 0x100)
        out += "\x81", out += char(n);
    else if (n < 0x10000)
        out += "\x82", out += char(n >> 8), out += char(n);
    else
        out += "\x83", out += char(n >> 16), out += char(n >> 8), out += char(n);
    return out + content;
}
inline std::string Sequence(const std::string& content)
{
    return Element(0x30, content);
}
inline std::string Set(const std::string& content)
{
    return Element(0x31, content);
}
inline std::string Integer(const std::string& bytes)
{
    return Element(0x02, bytes);
}
inline std::string Bits(const std::string& bytes)
{
    return Element(0x03, std::string(1, '\0') + bytes);
}
inline std::string Oid(const std::vector<uint8_t>& bytes)
{
    return Element(0x06, std::string(bytes.begin(), bytes.end()));
}
inline std::string Utf8(const std::string& text)
{
    return Element(0x0C, text);
}

inline const std::vector<uint8_t> kCommonName = {0x55, 0x04, 0x03};
inline const std::vector<uint8_t> kOrg = {0x55, 0x04, 0x0A};
inline const std::vector<uint8_t> kUnit = {0x55, 0x04, 0x0B};
inline const std::vector<uint8_t> kSha1Rsa = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x05};
inline const std::vector<uint8_t> kRsaKey = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x01};

// A name of (attribute, value) pairs, one SET each.
inline std::string Name(const std::vector<std::pair<std::vector<uint8_t>, std::string>>& parts)
{
    std::string content;
    for (const auto& part : parts)
        content += Set(Sequence(Oid(part.first) + Utf8(part.second)));
    return Sequence(content);
}

struct CertificateParts
{
    std::string serial = std::string("\x01\x23", 2);
    std::string issuer = Name({{kCommonName, "Dov Test Root"}});
    std::string subject = Name({{kCommonName, "127.0.0.1"}});
    std::string modulus = std::string(1, '\0') + std::string(128, '\xC5');
    std::string exponent = std::string("\x01\x00\x01", 3);
    std::string signature = std::string(128, '\x5A');
};

// The signed part of a version-3 certificate signed with SHA-1 and RSA.
inline std::string SignedPart(const CertificateParts& parts)
{
    const std::string algorithm = Sequence(Oid(kSha1Rsa) + Element(0x05, ""));
    const std::string validity = Sequence(Element(0x17, "200101000000Z") + Element(0x17, "491231235959Z"));
    const std::string key = Sequence(Sequence(Oid(kRsaKey) + Element(0x05, "")) +
                                     Bits(Sequence(Integer(parts.modulus) + Integer(parts.exponent))));
    return Sequence(Element(0xA0, Integer("\x02")) + Integer(parts.serial) + algorithm + parts.issuer + validity +
                    parts.subject + key);
}

inline std::string Certificate(const CertificateParts& parts)
{
    const std::string algorithm = Sequence(Oid(kSha1Rsa) + Element(0x05, ""));
    return Sequence(SignedPart(parts) + algorithm + Bits(parts.signature));
}
} // namespace dertest
