#include "core/text/utf8.h"

namespace
{
// Continuation bytes that follow a lead byte; 255 marks a byte that cannot start a character.
constexpr uint8_t LeadByteClass(uint32_t byte)
{
    if (byte < 0x80)
        return 0;
    if (byte < 0xC0)
        return 255;
    if (byte < 0xE0)
        return 1;
    if (byte < 0xF0)
        return 2;
    if (byte < 0xF8)
        return 3;
    return 255;
}

// What the shifted sum of a sequence's raw bytes carries beyond the code point, per class.
constexpr uint32_t kDecodeOffsets[4] = {0x0u, 0x3080u, 0xE2080u, 0x3C82080u};
constexpr uint8_t kFirstByteMark[4] = {0x00, 0x00, 0xC0, 0xE0};

// Decodes the character at text and returns the number of bytes it used. A byte that cannot
// start a character, or a sequence cut short by the terminator, decodes as that one byte so a
// malformed text can never walk us past its end.
uint32_t DecodeOne(const unsigned char* text, char16_t* unit)
{
    const uint8_t cls = LeadByteClass(text[0]);
    if (text[0] == 0)
    {
        *unit = 0;
        return 0;
    }
    if (cls == 255)
    {
        *unit = char16_t(text[0]);
        return 1;
    }
    for (uint32_t i = 1; i <= cls; ++i)
    {
        if (text[i] == 0)
        {
            *unit = char16_t(text[0]);
            return 1;
        }
    }
    uint32_t value = 0;
    for (uint32_t i = 0; i < cls; ++i)
        value = (value + text[i]) << 6;
    value += text[cls];
    *unit = char16_t(value - kDecodeOffsets[cls]);
    return cls + 1u;
}

uint32_t EncodeOne(char16_t unit, char out[4])
{
    uint32_t value = unit;
    const uint32_t length = value < 0x80 ? 1u : value < 0x800 ? 2u : 3u;
    out[0] = out[1] = out[2] = out[3] = 0;
    for (uint32_t i = length - 1; i > 0; --i)
    {
        out[i] = char(0x80u | (value & 0x3Fu));
        value >>= 6;
    }
    out[0] = char(kFirstByteMark[length] | value);
    return length;
}
} // namespace

uint8_t Utf8LeadByteClass(uint8_t byte)
{
    return LeadByteClass(byte);
}

char16_t DecodeUtf8Char(const char* text, uint32_t* length)
{
    char16_t unit = 0;
    const uint32_t used =
        text != nullptr ? DecodeOne(reinterpret_cast<const unsigned char*>(text), &unit) : 0;
    if (length != nullptr)
        *length = used;
    return unit;
}

uint32_t EncodeUtf8Unit(char16_t unit, char out[4])
{
    return EncodeOne(unit, out);
}

uint32_t Utf8Length(const char* text)
{
    if (text == nullptr)
        return 0;
    uint32_t count = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
        count += (*p & 0xC0u) != 0x80u;
    return count;
}

void Utf8ToUtf16(const char* src, char16_t* dst, uint32_t capacityUnits)
{
    if (dst == nullptr || capacityUnits == 0)
        return;
    uint32_t written = 0;
    if (src != nullptr)
    {
        const unsigned char* p = reinterpret_cast<const unsigned char*>(src);
        while (*p && written + 1 < capacityUnits)
            p += DecodeOne(p, &dst[written++]);
    }
    dst[written] = 0;
}

void Utf16ToUtf8(const char16_t* src, char* dst, uint32_t capacityBytes)
{
    if (dst == nullptr || capacityBytes == 0)
        return;
    uint32_t total = 0;
    if (src != nullptr)
    {
        for (; *src; ++src)
        {
            char bytes[4];
            const uint32_t length = EncodeOne(*src, bytes);
            if (total + length >= capacityBytes)
                break;
            for (uint32_t i = 0; i < length; ++i)
                dst[total + i] = bytes[i];
            total += length;
        }
    }
    dst[total] = 0;
}
