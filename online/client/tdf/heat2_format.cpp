#include "online/client/tdf/heat2_format.h"

namespace Fenra
{
namespace
{
constexpr uint32_t kTagShifts[4] = {26, 20, 14, 8};
constexpr uint8_t kVarIntMore = 0x80;
constexpr uint8_t kVarIntNegative = 0x40;
} // namespace

uint32_t heat2MakeTag(const char* name)
{
    if (name == nullptr)
        return 0;
    uint32_t tag = 0;
    uint32_t i = 0;
    for (; i < 4 && name[i] != 0; ++i)
    {
        uint32_t code = uint8_t(name[i]);
        if (code >= 'a' && code <= 'z')
            code -= 'a' - 'A';
        if (code < 32 || code > 95 || (i == 0 && (code < 'A' || code > 'Z')))
            return 0;
        tag |= ((code - 32) & 63u) << kTagShifts[i];
    }
    return i == 0 ? 0 : tag;
}

uint32_t heat2TagToText(uint32_t tag, char* buffer, uint32_t size, bool lowerCase)
{
    if (buffer == nullptr || size < 5)
        return 0;
    uint32_t length = 4;
    for (uint32_t i = 0; i < 4; ++i)
    {
        const uint32_t field = tag >> kTagShifts[i] & 63u;
        char c = field != 0 ? char(field + 32) : 0;
        if (lowerCase && c >= 'A' && c <= 'Z')
            c = char(c + ('a' - 'A'));
        buffer[i] = c;
        if (field == 0 && length == 4)
            length = i;
    }
    buffer[4] = 0;
    return length;
}

uint32_t heat2WriteVarInt(uint8_t* out, int64_t value)
{
    if (value == 0)
    {
        out[0] = 0;
        return 1;
    }
    // The most negative value is the sign with magnitude 0: its magnitude does not fit 63 bits.
    if (value == INT64_MIN)
    {
        out[0] = kVarIntNegative;
        return 1;
    }
    const bool negative = value < 0;
    uint64_t magnitude = negative ? 0 - uint64_t(value) : uint64_t(value);
    uint32_t count = 0;
    out[count++] = uint8_t((negative ? kVarIntNegative : 0) | (magnitude & 0x3F));
    magnitude >>= 6;
    while (magnitude > 0)
    {
        out[count - 1] |= kVarIntMore;
        out[count++] = uint8_t(magnitude & 0x7F);
        magnitude >>= 7;
    }
    return count;
}

bool heat2ReadVarInt(const uint8_t*& position, const uint8_t* end, int64_t& value)
{
    value = 0;
    if (position >= end)
        return false;
    uint8_t byte = *position++;
    const bool negative = (byte & kVarIntNegative) != 0;
    uint64_t magnitude = byte & 0x3F;
    uint32_t shift = 6;
    // Any number of bytes is read; bits past 63 are dropped.
    while ((byte & kVarIntMore) != 0)
    {
        if (position >= end)
        {
            value = 0;
            return false;
        }
        byte = *position++;
        if (shift < 64)
        {
            magnitude |= uint64_t(byte & 0x7F) << shift;
            shift += 7;
        }
    }
    if (negative)
        value = magnitude == 0 ? INT64_MIN : int64_t(0 - magnitude);
    else
        value = int64_t(magnitude);
    return true;
}
} // namespace Fenra
