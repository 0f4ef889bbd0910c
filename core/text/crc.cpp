#include "core/text/crc.h"

#include <array>

namespace
{
constexpr std::array<uint32_t, 256> MakeMsbTable()
{
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i)
    {
        uint32_t c = i << 24;
        for (int k = 0; k < 8; ++k)
            c = (c & 0x80000000u) ? (c << 1) ^ 0x04C11DB7u : (c << 1);
        t[i] = c;
    }
    return t;
}

constexpr std::array<uint32_t, 256> MakeReflectedTable(uint32_t poly)
{
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i)
    {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1u) ? (c >> 1) ^ poly : (c >> 1);
        t[i] = c;
    }
    return t;
}

// Slicing-by-8 tables for the long byte blocks of Crc32Raw; slice 0 is the ordinary table.
constexpr std::array<std::array<uint32_t, 256>, 8> MakeSliceTables()
{
    std::array<std::array<uint32_t, 256>, 8> t{};
    t[0] = MakeReflectedTable(0xEDB88320u);
    for (int s = 1; s < 8; ++s)
        for (uint32_t i = 0; i < 256; ++i)
            t[s][i] = (t[s - 1][i] >> 8) ^ t[0][t[s - 1][i] & 0xFF];
    return t;
}

constexpr std::array<uint32_t, 256> kMsbTable = MakeMsbTable();
constexpr std::array<std::array<uint32_t, 256>, 8> kSlices = MakeSliceTables();
constexpr const std::array<uint32_t, 256>& kCrc32Table = kSlices[0];
constexpr std::array<uint32_t, 256> kCrc16ArcTable = MakeReflectedTable(0xA001u);

uint32_t g_crc12Table[16];
uint16_t g_crc16Table[256];

inline uint8_t ToLowerAscii(uint8_t c)
{
    return (c >= 'A' && c <= 'Z') ? uint8_t(c + 32) : c;
}
inline uint8_t ToUpperAscii(uint8_t c)
{
    return (c >= 'a' && c <= 'z') ? uint8_t(c - 32) : c;
}
} // namespace

uint32_t MsbCrc32(const void* bytes, uint32_t length)
{
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    if (length == 0)
        return 0;
    if (length < 4)
    {
        uint32_t reg = p[0];
        for (uint32_t i = 0; i < length; ++i)
            reg = ((reg << 8) | p[i]) ^ kMsbTable[reg & 0xFF];
        return reg;
    }
    uint32_t reg = ~((uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3]);
    for (uint32_t i = 4; i < length; ++i)
        reg = ((reg << 8) | p[i]) ^ kMsbTable[reg >> 24];
    return ~reg;
}

uint32_t StringCrc32(const char* text)
{
    if (text == nullptr || text[0] == '\0')
        return 0;
    uint32_t n = 0;
    while (text[n])
        ++n;
    return MsbCrc32(text, n);
}

uint32_t BufferCrc32(const void* bytes, uint32_t length)
{
    return length == 0 ? 0 : MsbCrc32(bytes, length);
}

uint32_t Crc32RawContinue(uint32_t crc, const void* bytes, uint32_t length)
{
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    // Eight bytes a step; the result is the same as the byte-at-a-time walk.
    while (length >= 8)
    {
        const uint32_t lo = crc ^ (uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
        crc = kSlices[7][lo & 0xFF] ^ kSlices[6][(lo >> 8) & 0xFF] ^ kSlices[5][(lo >> 16) & 0xFF] ^
              kSlices[4][lo >> 24] ^ kSlices[3][p[4]] ^ kSlices[2][p[5]] ^ kSlices[1][p[6]] ^ kSlices[0][p[7]];
        p += 8;
        length -= 8;
    }
    for (uint32_t i = 0; i < length; ++i)
        crc = (crc >> 8) ^ kCrc32Table[(crc ^ p[i]) & 0xFF];
    return crc;
}

uint32_t Crc32Raw(const void* bytes, int length)
{
    if (length < 1)
        return 0xFFFFFFFFu;
    return Crc32RawContinue(0xFFFFFFFFu, bytes, uint32_t(length));
}

uint32_t Crc32RawPieces(const void* const bytes[4], const Crc32Piece pieces[4])
{
    uint32_t crc = 0xFFFFFFFFu;
    for (int i = 0; i < 4; ++i)
        if (pieces[i].length != 0)
            crc = Crc32RawContinue(crc, bytes[i], pieces[i].length);
    return crc;
}

uint32_t Crc32NoCase(const char* text)
{
    if (text == nullptr || text[0] == '\0')
        return 0;
    uint32_t crc = 0xFFFFFFFFu;
    for (const uint8_t* p = reinterpret_cast<const uint8_t*>(text); *p; ++p)
        crc = (crc >> 8) ^ kCrc32Table[(crc ^ ToLowerAscii(*p)) & 0xFF];
    return ~crc;
}

uint64_t NameHash64(const char* text)
{
    return uint64_t(Crc32NoCase(text));
}

uint32_t PathCrc32(const char* path)
{
    uint32_t crc = 0xFFFFFFFFu;
    if (path == nullptr)
        return crc;
    for (const uint8_t* p = reinterpret_cast<const uint8_t*>(path); *p; ++p)
    {
        uint8_t c = *p == '\\' ? uint8_t('/') : ToUpperAscii(*p);
        crc = (crc >> 8) ^ kCrc32Table[(crc ^ c) & 0xFF];
    }
    return crc;
}

uint32_t Crc16Update(const void* bytes, int length, uint16_t start)
{
    uint32_t crc = start;
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    for (int i = 0; i < length; ++i)
        crc = (crc >> 8) ^ kCrc16ArcTable[(crc ^ p[i]) & 0xFF];
    return crc;
}

void Crc12BuildTable(uint32_t polynomial)
{
    for (uint32_t i = 0; i < 16; ++i)
    {
        uint32_t c = i;
        for (int k = 0; k < 4; ++k)
            c = (c & 1u) ? (c >> 1) ^ polynomial : (c >> 1);
        g_crc12Table[i] = c & 0xFFFu;
    }
}

uint32_t Crc12(const void* bytes, int length)
{
    uint32_t reg = 0xFFF;
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    for (int i = 0; i < length; ++i)
    {
        reg = (reg >> 4) ^ g_crc12Table[(p[i] ^ reg) & 15];
        reg = (reg >> 4) ^ g_crc12Table[((p[i] >> 4) ^ reg) & 15];
    }
    return reg;
}

void Crc16BuildTable(uint32_t polynomial)
{
    for (uint32_t i = 0; i < 256; ++i)
    {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1u) ? (c >> 1) ^ polynomial : (c >> 1);
        g_crc16Table[i] = uint16_t(c & 0xFFFFu);
    }
}

uint32_t Crc16(const void* bytes, int length)
{
    uint32_t reg = 0xFFFF;
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    for (int i = 0; i < length; ++i)
        reg = (reg >> 8) ^ g_crc16Table[(reg ^ p[i]) & 0xFF];
    return reg;
}
