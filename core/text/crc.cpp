#include "core/text/crc.h"

#include <array>
#include <cstring>
#include <emmintrin.h>
#include <immintrin.h>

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

// ---- long blocks: carry-less multiply folding ----------------------------------------------------
// A 16-byte lane read little-endian holds the CRC polynomial bit-reflected, so moving it D bits
// further along the message is two carry-less products with x^(D+63) and x^(D-1) modulo the
// polynomial, xored into the lane D bits on. The register is linear in the message, so the last
// lane and the tail are finished by the table walk from a zero register.

constexpr uint32_t XPowMod(uint32_t n)
{
    uint32_t r = 1; // x^0, ordinary bit order: bit i is the coefficient of x^i
    for (uint32_t i = 0; i < n; ++i)
        r = (r & 0x80000000u) ? (r << 1) ^ 0x04C11DB7u : (r << 1);
    return r;
}

constexpr uint32_t Reverse32(uint32_t v)
{
    uint32_t r = 0;
    for (int i = 0; i < 32; ++i)
        r |= ((v >> i) & 1u) << (31 - i);
    return r;
}

// Multiplier for the lane half that holds the higher-degree terms (low quadword) or the lower
// ones (high quadword) when folding by distance bits.
constexpr uint64_t FoldConstant(uint32_t power)
{
    return uint64_t(Reverse32(XPowMod(power - 1))) << 32;
}

struct FoldPair
{
    uint64_t low;  // multiplies the lane's low quadword
    uint64_t high; // multiplies its high quadword
};
constexpr FoldPair FoldBy(uint32_t distance)
{
    return {FoldConstant(distance + 64), FoldConstant(distance)};
}
constexpr FoldPair kFold512 = FoldBy(512);
constexpr FoldPair kFold128 = FoldBy(128);

// Below this the table walk is as quick as setting up the lanes.
constexpr uint32_t FoldMinimum = 64;

struct SameBytes
{
    __m128i operator()(__m128i v) const { return v; }
    uint8_t operator()(uint8_t c) const { return c; }
};

struct LowerAsciiBytes
{
    __m128i operator()(__m128i v) const
    {
        // Signed compares: bytes of 0x80 and above are negative and never count as letters.
        const __m128i upper = _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8('A' - 1)),
                                            _mm_cmplt_epi8(v, _mm_set1_epi8('Z' + 1)));
        return _mm_or_si128(v, _mm_and_si128(upper, _mm_set1_epi8(0x20)));
    }
    uint8_t operator()(uint8_t c) const { return ToLowerAscii(c); }
};

bool HasCarrylessMultiply()
{
    // The processor table may not be filled yet when a static initialiser gets here first.
    static const bool has = (__builtin_cpu_init(), __builtin_cpu_supports("pclmul"));
    return has;
}

__attribute__((target("pclmul"))) inline __m128i Fold(__m128i lane, __m128i k, __m128i next)
{
    return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(lane, k, 0x00), _mm_clmulepi64_si128(lane, k, 0x11)),
                         next);
}

// Folds length (at least FoldMinimum) bytes, each passed through the transform, down to one
// lane; returns the bytes it consumed (a multiple of 16) and leaves the lane in out.
template <typename Transform>
__attribute__((target("pclmul"))) uint32_t FoldLanes(uint32_t crc, const uint8_t* p, uint32_t length,
                                                         uint8_t out[16], Transform transform)
{
    auto load = [&](uint32_t at) { return transform(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at))); };
    __m128i x0 = _mm_xor_si128(load(0), _mm_cvtsi32_si128(int(crc)));
    __m128i x1 = load(16);
    __m128i x2 = load(32);
    __m128i x3 = load(48);
    uint32_t at = 64;
    const __m128i k512 = _mm_set_epi64x(int64_t(kFold512.high), int64_t(kFold512.low));
    for (; at + 64 <= length; at += 64)
    {
        x0 = Fold(x0, k512, load(at));
        x1 = Fold(x1, k512, load(at + 16));
        x2 = Fold(x2, k512, load(at + 32));
        x3 = Fold(x3, k512, load(at + 48));
    }
    const __m128i k128 = _mm_set_epi64x(int64_t(kFold128.high), int64_t(kFold128.low));
    x1 = Fold(x0, k128, x1);
    x2 = Fold(x1, k128, x2);
    x3 = Fold(x2, k128, x3);
    for (; at + 16 <= length; at += 16)
        x3 = Fold(x3, k128, load(at));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), x3);
    return at;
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

namespace
{
// Eight bytes a step; the result is the same as the byte-at-a-time walk.
template <typename Transform> uint32_t SliceWalk(uint32_t crc, const uint8_t* p, uint32_t length, Transform transform)
{
    while (length >= 8)
    {
        uint8_t b[8];
        for (int i = 0; i < 8; ++i)
            b[i] = transform(p[i]);
        const uint32_t lo = crc ^ (uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
        crc = kSlices[7][lo & 0xFF] ^ kSlices[6][(lo >> 8) & 0xFF] ^ kSlices[5][(lo >> 16) & 0xFF] ^
              kSlices[4][lo >> 24] ^ kSlices[3][b[4]] ^ kSlices[2][b[5]] ^ kSlices[1][b[6]] ^ kSlices[0][b[7]];
        p += 8;
        length -= 8;
    }
    for (uint32_t i = 0; i < length; ++i)
        crc = (crc >> 8) ^ kCrc32Table[(crc ^ transform(p[i])) & 0xFF];
    return crc;
}

template <typename Transform> uint32_t Crc32Walk(uint32_t crc, const uint8_t* p, uint32_t length, Transform transform)
{
    if (length < FoldMinimum || !HasCarrylessMultiply())
        return SliceWalk(crc, p, length, transform);
    uint8_t lane[16];
    const uint32_t used = FoldLanes(crc, p, length, lane, transform);
    // The lane's bytes are already transformed.
    crc = SliceWalk(0, lane, 16, SameBytes{});
    return SliceWalk(crc, p + used, length - used, transform);
}
} // namespace

uint32_t Crc32RawContinue(uint32_t crc, const void* bytes, uint32_t length)
{
    return Crc32Walk(crc, static_cast<const uint8_t*>(bytes), length, SameBytes{});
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
    // Finding the end first lets the checksum run over whole lanes.
    const size_t length = std::strlen(text);
    const uint8_t* p = reinterpret_cast<const uint8_t*>(text);
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t done = 0; done < length;)
    {
        const uint32_t piece = uint32_t(length - done < 0x40000000u ? length - done : 0x40000000u);
        crc = Crc32Walk(crc, p + done, piece, LowerAsciiBytes{});
        done += piece;
    }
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
