#pragma once
// StringCrc32 worked out by the compiler: names hashed here hold their value from the first
// instruction on, so no unit can read one during static initialisation before it is set.
#include <cstdint>

namespace DovCore
{
namespace CrcDetail
{
constexpr uint32_t MsbTableEntry(uint32_t i)
{
    uint32_t c = i << 24;
    for (int k = 0; k < 8; ++k)
        c = (c & 0x80000000u) ? (c << 1) ^ 0x04C11DB7u : (c << 1);
    return c;
}
} // namespace CrcDetail

// The same value as StringCrc32 (core/text/crc.h) for every text, the short-text rule included.
constexpr uint32_t StringCrc32Constant(const char* text)
{
    if (text == nullptr || text[0] == '\0')
        return 0;
    uint32_t n = 0;
    while (text[n])
        ++n;
    const auto byte = [&](uint32_t i) { return uint32_t(uint8_t(text[i])); };
    if (n < 4)
    {
        uint32_t reg = byte(0);
        for (uint32_t i = 0; i < n; ++i)
            reg = ((reg << 8) | byte(i)) ^ CrcDetail::MsbTableEntry(reg & 0xFF);
        return reg;
    }
    uint32_t reg = ~((byte(0) << 24) | (byte(1) << 16) | (byte(2) << 8) | byte(3));
    for (uint32_t i = 4; i < n; ++i)
        reg = ((reg << 8) | byte(i)) ^ CrcDetail::MsbTableEntry(reg >> 24);
    return ~reg;
}
} // namespace DovCore
