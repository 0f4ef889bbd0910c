#pragma once
#include <compare>
#include <cstdint>

namespace DovCore
{
// A name of at most twelve characters packed into 64 bits as base-40 digits, first character
// most significant. States, events, signals and parameters are named with these, so hot code
// compares integers instead of texts.
class UniqueId
{
public:
    static constexpr int kDigits = 12;

    constexpr UniqueId() = default;
    constexpr explicit UniqueId(uint64_t value) : m_value(value) {}

    constexpr uint64_t Value() const { return m_value; }
    constexpr bool IsNull() const { return m_value == 0; }
    constexpr auto operator<=>(const UniqueId&) const = default;

    // Digit of one character. Only lower bounds are tested, so characters between the
    // classes take their neighbours' digits; stored ids depend on this exact mapping.
    static constexpr uint32_t Digit(char ch)
    {
        const int c = static_cast<signed char>(ch);
        if (c == '_')
            return 39;
        if (c >= 'a')
            return uint32_t(c - 84);
        if (c >= 'A')
            return uint32_t(c - 52);
        if (c >= '0')
            return uint32_t(c - 45);
        if (c == '/')
            return 2;
        if (c == '-')
            return 1;
        return 0;
    }

    static constexpr UniqueId FromString(const char* text)
    {
        uint64_t id = 0;
        int n = 0;
        if (text != nullptr)
        {
            // Four characters a pass while the text lasts; the tail falls through below.
            while (n + 4 <= kDigits && text[n] && text[n + 1] && text[n + 2] && text[n + 3])
            {
                id = id * 40 + Digit(text[n]);
                id = id * 40 + Digit(text[n + 1]);
                id = id * 40 + Digit(text[n + 2]);
                id = id * 40 + Digit(text[n + 3]);
                n += 4;
            }
            while (n < kDigits && text[n])
            {
                id = id * 40 + Digit(text[n]);
                ++n;
            }
        }
        for (; n < kDigits; ++n)
            id *= 40;
        return UniqueId(id);
    }

    // Twelve decoded characters and a NUL; padding shows as blanks.
    static void ToChars(UniqueId id, char out[13]);
    // As ToChars, without the trailing blanks.
    static void ToString(UniqueId id, char out[13]);
    static char DecodeChar(UniqueId id);
    static int Length(UniqueId id);
    static UniqueId KeepRange(UniqueId id, int first, int last);
    static UniqueId Shift(UniqueId id, int n);
    static UniqueId Concatenate(UniqueId a, UniqueId b);

    // 40^0 .. 40^12.
    static constexpr uint64_t Power(int exponent)
    {
        uint64_t p = 1;
        for (int i = 0; i < exponent; ++i)
            p *= 40;
        return p;
    }

private:
    uint64_t m_value = 0;
};
} // namespace DovCore
