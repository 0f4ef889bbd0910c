/*
 * Converts integers and reals to text and back, and expands printf-style formats into bounded
 * buffers, for char and char16_t alike. The public functions are mostly thin overloads over
 * templates in the unnamed namespace, so a change to a template reaches both widths. FixedEnd
 * makes the digits of reals; the exponent and general forms first split off a power of ten with
 * NormaliseDecimal, then trim or extend what FixedEnd wrote. FormatBounded renders one conversion
 * at a time with these same writers into a local buffer and copies it, padded, through
 * BoundedOutput. The plain converters write with no length check, so their callers must size the
 * buffer.
 */
#include "core/text/formatted_print.h"

#include <cmath>
#include <cstring>

namespace
{
// Limit on integer and fraction digits together in the fixed form; a value that needs more prints
// as question marks.
constexpr int kMaxFixedDigits = 45;
// The formatter prints reals into a local buffer; longer precisions are cut to this.
constexpr int kMaxFormatPrecision = 100;

template <typename C> size_t Length(const C* text)
{
    size_t n = 0;
    while (text[n])
        ++n;
    return n;
}

// Digits of an unsigned value, least significant first reversed into place; '0' + digit for
// every base (so bases above 10 run past '9', as the 32-bit callers expect).
template <typename C> C* WriteUnsigned(C* out, uint64_t value, unsigned base)
{
    // Base 2 needs the most room, one digit per bit. The base must be at least 2: 0 would divide
    // by zero and 1 would never bring the value down to 0, so the callers check it first.
    C digits[64];
    int n = 0;
    do
    {
        digits[n++] = C('0' + value % base);
        value /= base;
    } while (value != 0);
    while (n > 0)
        *out++ = digits[--n];
    *out = 0;
    // The end, not the start, is returned: it points at the terminator, so a caller can append
    // there.
    return out;
}

template <typename C> C* WriteHex(C* out, uint64_t value, bool lowerCase)
{
    const char* letters = lowerCase ? "0123456789abcdef" : "0123456789ABCDEF";
    C digits[16];
    int n = 0;
    // The body runs before the test so that 0 still yields one digit.
    do
    {
        digits[n++] = C(letters[value & 15u]);
        value >>= 4;
    } while (value != 0);
    while (n > 0)
        *out++ = digits[--n];
    *out = 0;
    return out;
}

template <typename C> C* IntToStringT(int32_t value, C* buffer, int base)
{
    if (base < 2)
    {
        buffer[0] = 0;
        return buffer;
    }
    C* out = buffer;
    // Only base 10 prints a sign. In other bases a negative value shows its 32-bit pattern, so -1
    // in base 2 is 32 ones.
    uint64_t magnitude = uint32_t(value);
    if (base == 10 && value < 0)
    {
        *out++ = C('-');
        // Negating in 64 unsigned bits also covers the lowest value: -2147483648 becomes
        // 2147483648, which a 32-bit int could not hold.
        magnitude = 0u - uint64_t(int64_t(value));
    }
    WriteUnsigned(out, magnitude, unsigned(base));
    return buffer;
}

template <typename C> C* Int64ToStringT(int64_t value, C* buffer, int base, bool isUnsigned)
{
    if (base < 2)
    {
        buffer[0] = 0;
        return buffer;
    }
    C* out = buffer;
    // isUnsigned matters in base 10 alone, where it decides whether a set top bit means a minus
    // sign; other bases print the bit pattern either way.
    uint64_t magnitude = uint64_t(value);
    if (base == 10 && !isUnsigned && value < 0)
    {
        *out++ = C('-');
        magnitude = 0u - magnitude;
    }
    WriteUnsigned(out, magnitude, unsigned(base));
    return buffer;
}

template <typename C> bool IsDigit(C c)
{
    return c >= C('0') && c <= C('9');
}

template <typename C> int64_t ParseIntT(const C* text)
{
    if (text == nullptr)
        return 0;
    // Leading text is skipped up to the first digit or '-'. "x-12y" gives -12, while a '-' with no
    // digit right after it gives 0.
    while (*text && *text != C('-') && !IsDigit(*text))
        ++text;
    bool negative = false;
    if (*text == C('-'))
    {
        negative = true;
        ++text;
    }
    // Unsigned so that an overlong number wraps instead of overflowing.
    uint64_t value = 0;
    for (; IsDigit(*text); ++text)
        value = value * 10u + uint64_t(*text - C('0'));
    return int64_t(negative ? 0u - value : value);
}

template <typename C> int HexDigit(C c)
{
    if (IsDigit(c))
        return int(c - C('0'));
    if (c >= C('a') && c <= C('f'))
        return int(c - C('a')) + 10;
    if (c >= C('A') && c <= C('F'))
        return int(c - C('A')) + 10;
    return -1;
}

template <typename C> uint32_t ParseHexT(const C* text)
{
    // Null and text without a hex digit both give 0, so a caller can't tell them from a real zero.
    if (text == nullptr)
        return 0;
    while (*text && *text != C('-') && HexDigit(*text) < 0)
        ++text;
    uint32_t value = 0;
    // Each digit shifts the earlier ones up four bits, so past eight digits the leading ones drop
    // out: "123456789" gives 0x23456789.
    for (int digit; (digit = HexDigit(*text)) >= 0; ++text)
        value = (value << 4) | uint32_t(digit);
    return value;
}

template <typename C> float ParseFloatT(const C* text)
{
    if (text == nullptr)
        return 0.0f;
    while (*text && *text != C('-') && *text != C('.') && !IsDigit(*text))
        ++text;
    float value = 0.0f;
    float divisor = 1.0f;
    bool afterPoint = false;
    bool negative = false;
    // Digits on both sides of the point gather in one number, and the divisor grows tenfold for
    // each one after the point: "12.5" becomes 125 / 10.
    for (;; ++text)
    {
        if (IsDigit(*text))
        {
            value = value * 10.0f + float(*text - C('0'));
            if (afterPoint)
                divisor *= 10.0f;
        }
        else if (*text == C('.'))
            afterPoint = true;
        else if (*text == C('-'))
            negative = true;
        else
            break;
    }
    float result = value / divisor;
    if (negative)
        result = -result;
    if (*text != C('e') && *text != C('E'))
        return result;
    ++text;
    // Beyond a few dozen steps a single-precision result is 0 or infinite anyway; the cap keeps
    // a text of many exponent digits from costing a step per unit of its value.
    constexpr int kExponentCap = 1000;
    int exponent = 0;
    bool negativeExponent = false;
    for (;; ++text)
    {
        if (IsDigit(*text))
        {
            exponent = exponent * 10 + int(*text - C('0'));
            if (exponent > kExponentCap)
                exponent = kExponentCap;
        }
        else if (*text == C('-'))
            negativeExponent = true;
        else
            break;
    }
    // Steps of four powers shorten the loop and the next one takes the rest; an exponent of 7 is
    // one step of 10000 and three of 10.
    for (; exponent >= 4; exponent -= 4)
        result = negativeExponent ? result / 10000.0f : result * 10000.0f;
    for (; exponent > 0; --exponent)
        result = negativeExponent ? result / 10.0f : result * 10.0f;
    return result;
}

// The biased 11-bit exponent, with the sign masked off. It is 0x7FF for infinity and NaN, and
// 0x7FE for the largest finite values, from 2^1023 up.
uint32_t ExponentField(double value)
{
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return uint32_t(bits >> 52) & 0x7FFu;
}

// Decimal digits of a non-negative integral double below 2^160, most significant first, plus
// one when roundUp. Returns the digit count (0 when too large to hold).
int IntegralDigits(double value, bool roundUp, char* digits, int room)
{
    // Little-endian 32-bit words of the exact integer value.
    uint32_t words[5] = {};
    // Below 2^64 the cast is exact. Above it the value no longer fits an integer type, so its
    // mantissa bits are placed into the words one by one.
    if (value < 18446744073709551616.0)
    {
        const uint64_t v = uint64_t(value);
        words[0] = uint32_t(v);
        words[1] = uint32_t(v >> 32);
    }
    else
    {
        int exponent;
        const double fraction = std::frexp(value, &exponent); // value = fraction * 2^exponent
        const uint64_t mantissa = uint64_t(std::ldexp(fraction, 53));
        // The value equals mantissa * 2^shift. Here shift is at least 12, so no bit position is
        // negative: 2^64 has exponent 65 and shift 12, and its single mantissa bit 52 lands on bit
        // 64, the lowest of words[2].
        const int shift = exponent - 53;
        if (shift + 53 > 160)
            return 0;
        for (int bit = 0; bit < 53; ++bit)
            if ((mantissa >> bit) & 1u)
            {
                const int at = bit + shift;
                words[at / 32] |= 1u << (at % 32);
            }
    }
    // The loop goes on to the next word just while the increment wraps to 0, which is the carry:
    // {0xFFFFFFFF, 0} becomes {0, 1}.
    if (roundUp)
        for (int i = 0; i < 5 && ++words[i] == 0; ++i)
        {
        }

    char reversed[64];
    int n = 0;
    bool nonZero = true;
    // Each pass divides the whole number by ten, from the top word down, and its remainder is the
    // next digit from the right. The remainder carried between words is below 10, so every
    // quotient fits 32 bits. Starting with nonZero set makes 0 give one digit.
    while (nonZero && n < 64)
    {
        uint64_t remainder = 0;
        nonZero = false;
        for (int i = 4; i >= 0; --i)
        {
            const uint64_t current = (remainder << 32) | words[i];
            words[i] = uint32_t(current / 10u);
            remainder = current % 10u;
            nonZero = nonZero || words[i] != 0;
        }
        reversed[n++] = char('0' + remainder);
    }
    // Nothing is written to digits in this case, so the caller must compare the count with its
    // room before reading them.
    if (n > room)
        return n;
    for (int i = 0; i < n; ++i)
        digits[i] = reversed[n - 1 - i];
    return n;
}

template <typename C> C* PutText(C* out, const char* text)
{
    while (*text)
        *out++ = C(*text++);
    *out = 0;
    return out;
}

// Writes the fixed form and returns the end of it.
template <typename C> C* FixedEnd(C* buffer, double value, int precision)
{
    if (precision < 0)
        precision = 0;
    C* out = buffer;
    const uint32_t field = ExponentField(value);
    // NaN prints as "#NAN", and so do finite values with field 0x7FE. Infinity goes on to the
    // question marks below.
    if ((field == 0x7FE || field == 0x7FF) && !std::isinf(value))
        return PutText(out, "#NAN");
    if (value < 0.0)
    {
        *out++ = C('-');
        value = -value;
    }
    // The fraction digits wanted are moved in front of the point, so the rest works on an integer;
    // the point goes back in when the digits are copied.
    const double scaled = value * std::pow(10.0, precision);
    char digits[kMaxFixedDigits + 1];
    int count = 0;
    // 1e47 is below 2^160, so the words in IntegralDigits can hold the number even after rounding
    // up. Infinity fails this test and leaves count at 0.
    if (scaled < 1e47)
    {
        const double whole = std::floor(scaled);
        // The first dropped digit decides the rounding, and the sign is already off, so halves
        // move away from zero: 2.5 with precision 0 gives 3, and -2.5 gives -3.
        const int next = int((scaled - whole) * 10.0);
        count = IntegralDigits(whole, next >= 5, digits, kMaxFixedDigits);
    }
    // The question marks keep the shape of the number, with one for the integer part and one per
    // fraction digit.
    if (count == 0 || count > kMaxFixedDigits)
    {
        *out++ = C('?');
        if (precision > 0)
        {
            *out++ = C('.');
            for (int i = 0; i < precision; ++i)
                *out++ = C('?');
        }
        *out = 0;
        return out;
    }
    // Leading zeros so that there is at least one integer digit before the fraction.
    const int total = count > precision ? count : precision + 1;
    const int integerDigits = total - precision;
    // For 0.0625 with precision 4 the digits are "625": count is 3, total 5 and integerDigits 1,
    // so two zeros go in front and the result is "0.0625". With precision 0, i never reaches
    // integerDigits and no point is written.
    for (int i = 0; i < total; ++i)
    {
        if (i == integerDigits)
            *out++ = C('.');
        const int from = i - (total - count);
        *out++ = from < 0 ? C('0') : C(digits[from]);
    }
    *out = 0;
    return out;
}

template <typename C> C* ExponentEnd(C* out, int exponent, bool upperCase)
{
    *out++ = upperCase ? C('E') : C('e');
    // 999 is the mark NormaliseDecimal sets when it has no usable exponent.
    if (exponent == 999)
        return PutText(out, "??");
    // The exponent gets no plus sign and no leading zeros, as in "e5" or "e-3".
    IntToStringT(exponent, out, 10);
    return out + Length(out);
}

template <typename C> C* FloatToExponentT(C* buffer, double value, int precision, bool upperCase)
{
    int exponent;
    const double mantissa = NormaliseDecimal(value, exponent);
    ExponentEnd(FixedEnd(buffer, mantissa, precision), exponent, upperCase);
    return buffer;
}

template <typename C> C* TrimZeros(C* buffer, C* end)
{
    bool hasPoint = false;
    for (C* p = buffer; p < end; ++p)
        hasPoint = hasPoint || *p == C('.');
    // Without a point the trailing zeros belong to the integer, and cutting them would turn "100"
    // into "1".
    if (!hasPoint)
        return end;
    while (end > buffer && end[-1] == C('0'))
        --end;
    // The point goes last, and just when no fraction digit is left: "2.500" becomes "2.5" and
    // "10.00" becomes "10".
    if (end > buffer && end[-1] == C('.'))
        --end;
    *end = 0;
    return end;
}

// True when the mantissa rounds up to ten at this precision (9.6 with no fraction digits): the
// exponent form then moves to the next power so its one integer digit stays one digit.
bool MantissaCarries(double mantissa, int precision)
{
    if (precision < 0)
        precision = 0;
    const double limit = std::pow(10.0, precision + 1);
    const double scaled = std::fabs(mantissa) * std::pow(10.0, precision);
    const double whole = std::floor(scaled);
    // This repeats the rounding of FixedEnd and must change along with it, or the exponent chosen
    // would not match the digits printed.
    return whole + (int((scaled - whole) * 10.0) >= 5 ? 1.0 : 0.0) >= limit;
}

template <typename C> C* FloatToGeneralT(C* buffer, double value, int precision, bool upperCase)
{
    int exponent;
    double mantissa = NormaliseDecimal(value, exponent);
    // This has to come before the choice of form. 999999.9999999 with precision 6 has exponent 5,
    // but its mantissa carries, so the exponent becomes 6 and the result is "1e6".
    if (exponent != 999 && MantissaCarries(mantissa, precision))
    {
        mantissa /= 10.0;
        ++exponent;
    }
    // Precision counts digits after the point in both forms, unlike the significant digits of the
    // C library's %g. With 6, 1234.5 prints as "1234.5" and 1234567 as "1.234567e6".
    if (exponent >= -4 && exponent < precision)
        TrimZeros(buffer, FixedEnd(buffer, value, precision));
    else
        ExponentEnd(TrimZeros(buffer, FixedEnd(buffer, mantissa, precision)), exponent, upperCase);
    return buffer;
}

// The bounded writer of the formatters: room for size - 1 characters, everything counted.
template <typename C> struct BoundedOutput
{
    C* buffer;
    size_t size;
    size_t written = 0;
    size_t count = 0;

    // True once more characters were offered than the buffer has units, which lets the loops stop
    // early instead of counting a long text to its end.
    bool Full() const { return count > size; }
    void Put(C c)
    {
        // The last unit stays free for the terminator, while count goes on rising so that the end
        // of FormatBounded can see the overflow.
        if (written + 1 < size)
            buffer[written++] = c;
        ++count;
    }
    void Pad(C c, size_t n)
    {
        // Stopping when full bounds the cost of a huge width by the size of the buffer.
        for (size_t i = 0; i < n && !Full(); ++i)
            Put(c);
    }
};

// Gives %S its argument type, text of the width that the output does not have.
template <typename C> struct OtherWidth;
template <> struct OtherWidth<char>
{
    using Type = char16_t;
};
template <> struct OtherWidth<char16_t>
{
    using Type = char;
};

// Narrowing keeps the low byte; widening takes bytes as 0..255.
inline char ConvertUnit(char16_t unit, char*)
{
    return char(unit & 0xFF);
}
// The unnamed pointer parameter just selects the overload by output type, so callers pass a null
// pointer.
inline char16_t ConvertUnit(char unit, char16_t*)
{
    return char16_t(static_cast<unsigned char>(unit));
}

template <typename C> int FormatBounded(C* buffer, size_t size, const C* format, va_list args)
{
    if (size == 0 || buffer == nullptr)
        return -1;
    if (format == nullptr)
    {
        buffer[0] = 0;
        return -1;
    }
    BoundedOutput<C> out{buffer, size};
    va_list ap;
    // Arguments are read from a copy, which leaves the caller's list where it was. Every path from
    // here on must reach the va_end below, so the loop is left without a return.
    va_copy(ap, args);
    bool unfinished = false;
    const C* p = format;
    while (*p && !out.Full())
    {
        if (*p != C('%'))
        {
            out.Put(*p++);
            continue;
        }
        ++p;
        char flag = 0;
        // One flag at most is read. '-' and '0' change the output; the other three are accepted
        // without effect.
        if (*p == C('-') || *p == C('0') || *p == C(' ') || *p == C('#') || *p == C('+'))
            flag = char(*p++);
        size_t width = 0;
        if (*p == C('*'))
        {
            const int w = va_arg(ap, int);
            width = w > 0 ? size_t(w) : 0;
            ++p;
        }
        else
        {
            // Further digits are consumed but no longer counted once the width has nine of them,
            // so it can't overflow.
            for (; IsDigit(*p); ++p)
                if (width < 100000000u)
                    width = width * 10 + size_t(*p - C('0'));
        }
        int precision = 6;
        if (*p == C('.'))
        {
            ++p;
            // A point without digits means 0, not the default of 6. Precision is used by the real
            // conversions alone.
            precision = 0;
            for (; IsDigit(*p); ++p)
                if (precision <= kMaxFormatPrecision)
                    precision = precision * 10 + int(*p - C('0'));
            if (precision > kMaxFormatPrecision)
                precision = kMaxFormatPrecision;
        }
        bool wide = false;
        if (p[0] == C('I') && p[1] == C('6') && p[2] == C('4'))
        {
            wide = true;
            p += 3;
        }
        const C conversion = *p;
        // The format ended inside a conversion. What was written so far stays in the buffer,
        // terminated, but the call returns -1.
        if (conversion == 0)
        {
            unfinished = true;
            break;
        }
        ++p;

        // Has to hold the longest single conversion, a real with the full precision plus sign,
        // integer digit, point, exponent and terminator. Raising the precision limit raises this
        // size with it.
        C local[kMaxFormatPrecision + 64];
        const C* text = local;
        size_t length = 0;
        bool negativeNumber = false;
        bool printsNothing = false;
        const typename OtherWidth<C>::Type* otherText = nullptr;
        switch (char(conversion))
        {
        case 'd':
        case 'i':
            if (wide)
                Int64ToStringT(int64_t(va_arg(ap, long long)), local, 10, false);
            else
                IntToStringT(va_arg(ap, int), local, 10);
            negativeNumber = local[0] == C('-');
            break;
        case 'u':
            if (wide)
                WriteUnsigned(local, uint64_t(va_arg(ap, unsigned long long)), 10);
            else
                WriteUnsigned(local, uint64_t(va_arg(ap, unsigned int)), 10);
            break;
        case 'x':
        case 'X':
            if (wide)
                WriteHex(local, uint64_t(va_arg(ap, unsigned long long)), conversion == C('x'));
            else
                WriteHex(local, uint64_t(va_arg(ap, unsigned int)), conversion == C('x'));
            break;
        case 'o':
            WriteUnsigned(local, uint64_t(va_arg(ap, unsigned int)), 8);
            break;
        case 'p':
        {
            // Pointer-sized, so a 64-bit address prints whole; at least eight digits.
            const uintptr_t address = reinterpret_cast<uintptr_t>(va_arg(ap, void*));
            C digits[20];
            WriteHex(digits, uint64_t(address), false);
            const size_t n = Length(digits);
            size_t at = 0;
            for (; at + n < 8; ++at)
                local[at] = C('0');
            // The bound is inclusive so that the terminator is copied too; an address of 0x1234
            // gives "00001234".
            for (size_t i = 0; i <= n; ++i)
            {
                const C d = digits[i];
                local[at + i] = (d >= C('a') && d <= C('f')) ? C(d - 32) : d;
            }
            break;
        }
        case 'c':
            local[0] = C(va_arg(ap, int));
            local[1] = 0;
            length = 1; // a NUL character still counts
            break;
        case 's':
            text = va_arg(ap, const C*);
            if (text == nullptr)
            {
                PutText(local, "(null)");
                text = local;
            }
            break;
        case 'S':
            otherText = va_arg(ap, const typename OtherWidth<C>::Type*);
            // otherText stays null here, so the code below prints the replacement from local.
            if (otherText == nullptr)
            {
                PutText(local, "(null)");
                text = local;
            }
            break;
        case 'e':
        case 'E':
            FloatToExponentT(local, va_arg(ap, double), precision, conversion == C('E'));
            break;
        case 'f':
            FixedEnd(local, va_arg(ap, double), precision);
            break;
        case 'g':
        case 'G':
            FloatToGeneralT(local, va_arg(ap, double), precision, conversion == C('G'));
            break;
        case 'n':
            // Storing through a pointer from the argument list lets a format write memory; the
            // argument is taken so the ones after it line up, and nothing is stored.
            (void)va_arg(ap, int*);
            printsNothing = true;
            break;
        case '%':
            local[0] = C('%');
            local[1] = 0;
            break;
        default:
            (void)va_arg(ap, int);
            // An unknown conversion takes one int from the list and prints nothing, not even its
            // padding.
            printsNothing = true;
            break;
        }
        if (printsNothing)
            continue;
        if (otherText != nullptr)
            length = Length(otherText);
        else if (length == 0)
            length = Length(text);

        const size_t padding = width > length ? width - length : 0;
        const bool left = flag == '-';
        const C padUnit = flag == '0' ? C('0') : C(' ');
        size_t from = 0;
        if (!left && padding > 0)
        {
            // The sign must come before the zeros: %05d with -42 puts '-', then two zeros, then
            // "42", giving "-0042".
            if (negativeNumber && flag == '0')
            {
                out.Put(C('-'));
                from = 1;
            }
            out.Pad(padUnit, padding);
        }
        for (size_t i = from; i < length && !out.Full(); ++i)
            out.Put(otherText ? ConvertUnit(otherText[i], static_cast<C*>(nullptr)) : text[i]);
        if (left)
            out.Pad(C(' '), padding);
    }
    va_end(ap);
    // Format text left over means that the loop stopped because the output was full.
    const bool stoppedEarly = *p != 0 && !unfinished;
    out.buffer[out.written] = 0;
    // Output that exactly fills the buffer counts as cut as well: with size 8, six characters
    // return 6, while seven are stored whole but return -1. The test for count > 0 lets an empty
    // result in a one-unit buffer return 0.
    if (stoppedEarly || unfinished || (out.count > 0 && out.count >= size - 1))
        return -1;
    return int(out.count);
}
} // namespace

// The buffer needs 33 units for base 2 and 12 for base 10, terminator included. A base below 2
// gives an empty string.
char* IntToString(int32_t value, char* buffer, int base)
{
    return IntToStringT(value, buffer, base);
}
char16_t* IntToString(int32_t value, char16_t* buffer, int base)
{
    return IntToStringT(value, buffer, base);
}
// Base 2 needs 65 units and base 10 needs 21, terminator included.
char* Int64ToString(int64_t value, char* buffer, int base, bool isUnsigned)
{
    return Int64ToStringT(value, buffer, base, isUnsigned);
}
char16_t* Int64ToString(int64_t value, char16_t* buffer, int base, bool isUnsigned)
{
    return Int64ToStringT(value, buffer, base, isUnsigned);
}
// Eight digits and the terminator are the most written; the 64-bit form below needs 17 units.
char* HexToString(uint32_t value, char* buffer, bool lowerCase)
{
    WriteHex(buffer, value, lowerCase);
    return buffer;
}
char16_t* HexToString(uint32_t value, char16_t* buffer, bool lowerCase)
{
    WriteHex(buffer, value, lowerCase);
    return buffer;
}
char* Hex64ToString(uint64_t value, char* buffer, bool lowerCase)
{
    WriteHex(buffer, value, lowerCase);
    return buffer;
}
char16_t* Hex64ToString(uint64_t value, char16_t* buffer, bool lowerCase)
{
    WriteHex(buffer, value, lowerCase);
    return buffer;
}

// Keeps the low 32 bits of the 64-bit result, so "4294967297" gives 1.
int32_t ParseInt32(const char* text)
{
    return int32_t(ParseIntT(text));
}
int32_t ParseInt32(const char16_t* text)
{
    return int32_t(ParseIntT(text));
}
int64_t ParseInt64(const char* text)
{
    return ParseIntT(text);
}
int64_t ParseInt64(const char16_t* text)
{
    return ParseIntT(text);
}
uint32_t ParseHex(const char* text)
{
    return ParseHexT(text);
}
uint32_t ParseHex(const char16_t* text)
{
    return ParseHexT(text);
}
float ParseFloat(const char* text)
{
    return ParseFloatT(text);
}
float ParseFloat(const char16_t* text)
{
    return ParseFloatT(text);
}

double NormaliseDecimal(double value, int& exponent)
{
    exponent = 0;
    const uint32_t field = ExponentField(value);
    if (field == 0x7FE || field == 0x7FF)
    {
        exponent = 999;
        return 0.0;
    }
    // Zero must leave here, since multiplying it would never end the scaling loops below.
    if (value == 0.0)
        return 0.0;
    const bool negative = value < 0.0;
    double magnitude = negative ? -value : value;
    if (magnitude >= 1.0)
    {
        // Steps of 1e10 save divisions for large values, and the step stops early enough that the
        // result can't fall below 1.
        while (magnitude >= 1e10)
        {
            magnitude /= 1e10;
            exponent += 10;
        }
        while (magnitude >= 10.0)
        {
            magnitude /= 10.0;
            ++exponent;
        }
    }
    else
    {
        while (magnitude <= 1e-10)
        {
            magnitude *= 1e10;
            exponent -= 10;
        }
        while (magnitude < 1.0)
        {
            magnitude *= 10.0;
            --exponent;
        }
    }
    if (exponent == -312)
    {
        exponent = 999;
        return 0.0;
    }
    return negative ? -magnitude : magnitude;
}

// Precision has no upper limit here. The buffer must hold the larger of 45 and precision + 1
// digits, plus sign, point and terminator.
char* FloatToFixed(char* buffer, double value, int precision)
{
    FixedEnd(buffer, value, precision);
    return buffer;
}
char16_t* FloatToFixed(char16_t* buffer, double value, int precision)
{
    FixedEnd(buffer, value, precision);
    return buffer;
}
char* FloatToExponent(char* buffer, double value, int precision, bool upperCase)
{
    return FloatToExponentT(buffer, value, precision, upperCase);
}
char16_t* FloatToExponent(char16_t* buffer, double value, int precision, bool upperCase)
{
    return FloatToExponentT(buffer, value, precision, upperCase);
}
char* FloatToGeneral(char* buffer, double value, int precision, bool upperCase)
{
    return FloatToGeneralT(buffer, value, precision, upperCase);
}
char16_t* FloatToGeneral(char16_t* buffer, double value, int precision, bool upperCase)
{
    return FloatToGeneralT(buffer, value, precision, upperCase);
}

// The list is still unread when this returns, and ending it remains the caller's task.
int StrFormatNV(char* buffer, size_t size, const char* format, va_list args)
{
    return FormatBounded(buffer, size, format, args);
}

int StrFormatN(char* buffer, size_t size, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const int result = FormatBounded(buffer, size, format, args);
    va_end(args);
    return result;
}

// In a wide format %s takes char16_t text and %S takes char text, the reverse of the narrow
// functions.
int WideFormatNV(char16_t* buffer, size_t size, const char16_t* format, va_list args)
{
    return FormatBounded(buffer, size, format, args);
}

int WideFormatN(char16_t* buffer, size_t size, const char16_t* format, ...)
{
    va_list args;
    va_start(args, format);
    const int result = FormatBounded(buffer, size, format, args);
    va_end(args);
    return result;
}
