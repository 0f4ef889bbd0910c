/*
 * Treats an id as a twelve-digit base-40 number and edits names by arithmetic: a remainder keeps
 * the rightmost characters and a division drops them. Position i, counted from 0 at the left, has
 * weight 40^(11 - i). Padding and blanks are both digit 0, so trailing blanks cannot be told from
 * padding.
 */
#include "core/text/unique_id.h"

namespace DovCore
{
namespace
{
constexpr uint64_t kPowers[13] = {
    UniqueId::Power(0), UniqueId::Power(1), UniqueId::Power(2),  UniqueId::Power(3),  UniqueId::Power(4),
    UniqueId::Power(5), UniqueId::Power(6), UniqueId::Power(7),  UniqueId::Power(8),  UniqueId::Power(9),
    UniqueId::Power(10), UniqueId::Power(11), UniqueId::Power(12)};

char DecodeDigit(uint32_t d)
{
    if (d == 0)
        return ' ';
    if (d == 1)
        return '-';
    if (d == 2)
        return '/';
    if (d <= 12)
        return char('0' + (d - 3));
    if (d <= 38)
        return char('A' + (d - 13));
    return '_';
}

// A negative last in KeepRange gives an exponent of 12 or more; the clamp keeps it inside the
// table.
uint64_t PowerClamped(int exponent)
{
    if (exponent <= 0)
        return 1;
    if (exponent >= 12)
        return kPowers[12];
    return kPowers[exponent];
}
} // namespace

void UniqueId::ToChars(UniqueId id, char out[13])
{
    uint64_t v = id.m_value;
    // Remainders yield the last character first, so the text is filled from its end.
    for (int i = 11; i >= 0; --i)
    {
        out[i] = DecodeDigit(uint32_t(v % 40));
        v /= 40;
    }
    out[12] = '\0';
}

void UniqueId::ToString(UniqueId id, char out[13])
{
    ToChars(id, out);
    for (int i = 11; i >= 0 && out[i] == ' '; --i)
        out[i] = '\0';
}

char UniqueId::DecodeChar(UniqueId id)
{
    return DecodeDigit(uint32_t(id.m_value % 40));
}

int UniqueId::Length(UniqueId id)
{
    uint64_t v = id.m_value;
    // Zero divides by 40 forever, so it must leave before the loop.
    if (v == 0)
        return 0;
    int length = kDigits;
    while (v % 40 == 0)
    {
        v /= 40;
        --length;
    }
    return length;
}

UniqueId UniqueId::KeepRange(UniqueId id, int first, int last)
{
    uint64_t v = id.m_value;
    // For "ABCDEF" with range 1 to 3, the remainder by 40^11 removes 'A'; subtracting the
    // remainder by 40^8 then clears everything after 'D'.
    if (first > 0)
        v = first >= kDigits ? 0 : v % kPowers[kDigits - first];
    if (last < 11)
        v -= v % PowerClamped(11 - last);
    return UniqueId(v);
}

UniqueId UniqueId::Shift(UniqueId id, int n)
{
    if (n == 0)
        return id;
    if (n > 11 || n < -11)
        return UniqueId();
    if (n > 0)
        return UniqueId(id.m_value / kPowers[n]);
    // The leading characters are removed before multiplying, which keeps the product within 64
    // bits.
    return UniqueId((id.m_value % kPowers[kDigits + n]) * kPowers[-n]);
}

UniqueId UniqueId::Concatenate(UniqueId a, UniqueId b)
{
    int k = 0;
    // Counts the free places at the end of a. "AB" leaves 10, so b is divided by 40^2 to start at
    // the third place.
    while (k < kDigits && a.m_value % kPowers[k + 1] == 0)
        ++k;
    if (k == 0)
        return a;
    if (k == kDigits)
        return b;
    return UniqueId(a.m_value + b.m_value / kPowers[kDigits - k]);
}
} // namespace DovCore
