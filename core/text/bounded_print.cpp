/*
 * Formats text into a caller's buffer in two stages. FormatToBufferV first lets QuickPrint parse
 * the format and write through Output; if that declines, PlatformBoundedPrintV prints the whole
 * format again with vsnprintf, after turning I64 sizes into ll. A refusal can come when part of
 * the text is already written and some arguments are read, so the first stage works on a copy of
 * the argument list and the second starts over at the beginning of the buffer. Both stages have to
 * agree on the text, because callers can't tell which one produced it.
 */
#include "core/text/bounded_print.h"

#include <cfenv>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <langinfo.h>
#include <memory>

namespace
{
// Finds the first "I64" size inside a conversion, or null. Only conversions are looked at, so a
// literal "I64" in the text stays as it is.
const char* FindI64Size(const char* format)
{
    for (const char* p = format; *p; ++p)
    {
        if (*p != '%')
            continue;
        ++p;
        // The loop's own step then passes the second percent sign, so in "%%I64" the I64 counts as
        // plain text.
        if (*p == '%')
            continue;
        // The test of *p comes first because strchr also finds the terminator of its set, which
        // would carry the scan past the end of the format.
        while (*p && std::strchr("-+ #0", *p))
            ++p;
        while ((*p >= '0' && *p <= '9') || *p == '*')
            ++p;
        if (*p == '.')
        {
            ++p;
            while ((*p >= '0' && *p <= '9') || *p == '*')
                ++p;
        }
        if (p[0] == 'I' && p[1] == '6' && p[2] == '4')
            return p;
        // A format that ends inside a conversion has to stop here, before the loop steps over the
        // terminator.
        if (*p == 0)
            break;
    }
    return nullptr;
}

// Copies format to out with every "I64" conversion size written as "ll"; out holds
// strlen(format) + 1 characters, which is enough because each rewrite shortens the text.
void RewriteI64(const char* format, char* out)
{
    const char* from = format;
    while (const char* at = FindI64Size(from))
    {
        const size_t head = size_t(at - from);
        std::memcpy(out, from, head);
        out += head;
        *out++ = 'l';
        *out++ = 'l';
        // Three characters are consumed for two written, and the search goes on at the conversion
        // letter.
        from = at + 3;
    }
    std::strcpy(out, from);
}

// ---- the common conversions, printed here ------------------------------------------------------
// The C library's print spends most of its time setting up a stream. The conversions the game
// uses most (integers, texts, characters and fixed reals, with flags, width and precision) are
// printed here with exactly its results; anything else (other conversions, '#', grouping, wide
// characters, reals that need more than 128-bit arithmetic, a null text) goes to it unchanged.

struct Output
{
    char* buffer;
    size_t room; // characters that fit before the terminator
    // Keeps counting past room, so after printing it holds the full length of the text even when
    // the buffer received only the start of it.
    size_t count = 0;

    void Put(char c)
    {
        if (count < room)
            buffer[count] = c;
        ++count;
    }
    void Put(const char* text, size_t length)
    {
        if (count < room)
            std::memcpy(buffer + count, text, length < room - count ? length : room - count);
        count += length;
    }
    void Repeat(char c, size_t n)
    {
        if (count < room)
            std::memset(buffer + count, c, n < room - count ? n : room - count);
        count += n;
    }
};

// A precision of -1 means none was given, which differs from 0: reals then get six decimals, texts
// are printed whole and integers may be padded with zeros.
struct FieldFormat
{
    bool left = false;
    bool plus = false;
    bool space = false;
    bool zero = false;
    int width = 0;
    int precision = -1;
};

// Sign (or nothing), then body, padded to the width as the flags ask. Zero padding goes after
// the sign.
void PutPadded(Output& out, const FieldFormat& field, char sign, const char* body, size_t length, bool zeroPad)
{
    // For -42 with "%05d" the sign and two digits use 3 places, pad is 2, and the result is
    // "-0042". A field narrower than its content gets no padding and is not cut.
    const size_t used = length + (sign ? 1 : 0);
    const size_t pad = size_t(field.width) > used ? size_t(field.width) - used : 0;
    if (field.left)
    {
        if (sign)
            out.Put(sign);
        out.Put(body, length);
        out.Repeat(' ', pad);
    }
    else if (zeroPad)
    {
        if (sign)
            out.Put(sign);
        out.Repeat('0', pad);
        out.Put(body, length);
    }
    else
    {
        out.Repeat(' ', pad);
        if (sign)
            out.Put(sign);
        out.Put(body, length);
    }
}

// Digits of value into the end of a buffer of 64; returns the first digit.
char* Digits(uint64_t value, unsigned base, bool upper, char* end)
{
    // Digits are produced from the last to the first, so the text grows downwards from end and
    // needs no reversal. No terminator is written; callers take the length from end minus the
    // returned pointer.
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    char* p = end;
    if (base == 10)
    {
        static const char pairs[] = "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
                                    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
                                    "8081828384858687888990919293949596979899";
        // Two digits per division: 1234 stores "34", leaves 12, and the step below stores "12".
        while (value >= 100)
        {
            const unsigned two = unsigned(value % 100);
            value /= 100;
            p -= 2;
            std::memcpy(p, pairs + 2 * two, 2);
        }
        if (value >= 10)
        {
            p -= 2;
            std::memcpy(p, pairs + 2 * value, 2);
        }
        else
            *--p = char('0' + value);
        return p;
    }
    // The body runs before the test, so zero still yields one digit.
    do
    {
        *--p = digits[value % base];
        value /= base;
    } while (value != 0);
    return p;
}

// Takes the magnitude apart from the sign, so signed and unsigned conversions share one path and
// the sign can go in front of zero padding.
void PutInteger(Output& out, const FieldFormat& field, uint64_t magnitude, bool negative, bool isSigned, unsigned base,
                bool upper)
{
    char text[64 + 24];
    char* end = text + sizeof text;
    // Zero with an explicit precision of 0 prints no digits at all, though sign and width still
    // apply.
    char* first = (field.precision == 0 && magnitude == 0) ? end : Digits(magnitude, base, upper, end);
    // A precision asks for at least that many digits.
    while (end - first < field.precision)
        *--first = '0';
    char sign = 0;
    if (isSigned)
        sign = negative ? '-' : field.plus ? '+' : field.space ? ' ' : 0;
    // A given precision switches the zero flag off: "%08.3d" pads with spaces.
    PutPadded(out, field, sign, first, size_t(end - first), field.zero && field.precision < 0);
}

// Indexed by precision. 10^19 is the largest power of ten that fits in 64 bits, which is why
// PutFixed refuses more than 19 decimals.
constexpr uint64_t kPowersOfTen[20] = {1ull,
                                       10ull,
                                       100ull,
                                       1000ull,
                                       10000ull,
                                       100000ull,
                                       1000000ull,
                                       10000000ull,
                                       100000000ull,
                                       1000000000ull,
                                       10000000000ull,
                                       100000000000ull,
                                       1000000000000ull,
                                       10000000000000ull,
                                       100000000000000ull,
                                       1000000000000000ull,
                                       10000000000000000ull,
                                       100000000000000000ull,
                                       1000000000000000000ull,
                                       10000000000000000000ull};

// Fixed notation of the exact binary value, rounded to nearest with halves to even as the C
// library does in its default rounding mode. False when the value needs more than this
// arithmetic holds (non-finite, below 2^-64 in its last bit, or above 2^64).
bool PutFixed(Output& out, const FieldFormat& field, double value)
{
    const int precision = field.precision < 0 ? 6 : field.precision;
    if (precision > 19)
        return false;
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    const bool negative = (bits >> 63) != 0;
    const uint32_t exponentField = uint32_t(bits >> 52) & 0x7FF;
    uint64_t mantissa = bits & ((1ull << 52) - 1);
    if (exponentField == 0x7FF)
        return false;
    // The value is mantissa * 2^exponent with an integer mantissa. A zero exponent field marks
    // zero or a subnormal, which has no hidden top bit and the fixed exponent -1074; otherwise the
    // bias 1023 plus the 52 fraction bits give 1075.
    int exponent = -1074;
    if (exponentField != 0)
    {
        mantissa |= 1ull << 52;
        exponent = int(exponentField) - 1075;
    }
    uint64_t whole = 0;
    uint64_t fraction = 0; // of precision digits
    if (mantissa == 0)
    {
    }
    else if (exponent >= 0)
    {
        // The mantissa is below 2^53, so shifting it by up to 11 keeps it within 64 bits.
        if (exponent > 11)
            return false;
        whole = mantissa << exponent;
    }
    else
    {
        // Dropping trailing zero bits lowers the shift needed, so more values pass the limit of
        // 64. For 2.5 the mantissa 5 * 2^50 with exponent -51 becomes 5 with exponent -1.
        while ((mantissa & 1) == 0 && exponent < 0)
        {
            mantissa >>= 1;
            ++exponent;
        }
        const int shift = -exponent;
        if (shift > 64)
            return false;
        if (shift == 0)
            whole = mantissa;
        else
        {
            // A 64-bit value can't be shifted by 64 in C++, so that case is spelled out: all bits
            // then lie below the point.
            whole = shift < 64 ? mantissa >> shift : 0;
            const uint64_t below = shift < 64 ? mantissa & ((1ull << shift) - 1) : mantissa;
            // Both factors are under 2^64, so the product is exact in 128 bits. For 0.375 with two
            // decimals, below is 3 and shift is 3: 300 >> 3 gives 37 with rest 4, which equals
            // half; 37 is odd, so it rounds to 38. For 0.125 the result is 12 with the same rest,
            // and 12 stays.
            const unsigned __int128 scaled = (unsigned __int128)below * kPowersOfTen[precision];
            const unsigned __int128 mask = (((unsigned __int128)1) << shift) - 1;
            fraction = uint64_t(scaled >> shift);
            const unsigned __int128 rest = scaled & mask;
            const unsigned __int128 half = ((unsigned __int128)1) << (shift - 1);
            const bool odd = ((precision == 0 ? whole : fraction) & 1) != 0;
            if (rest > half || (rest == half && odd))
            {
                ++fraction;
                // Rounding up may carry into the whole part: 0.96875 with one decimal gives 9,
                // then 10, and prints as "1.0". With no decimals the power is 1, so each round-up
                // ends here.
                if (fraction == kPowersOfTen[precision])
                {
                    fraction = 0;
                    ++whole;
                }
            }
        }
    }
    char text[64];
    char* end = text + sizeof text;
    char* first = end;
    if (precision > 0)
    {
        first = Digits(fraction, 10, false, end);
        // Restores the leading zeros the number lost: a fraction of 5 with two decimals has to
        // read "05".
        while (end - first < precision)
            *--first = '0';
        *--first = '.';
    }
    first = Digits(whole, 10, false, first);
    // The sign comes from the sign bit, so negative zero and small negatives rounded to zero keep
    // their minus.
    const char sign = negative ? '-' : field.plus ? '+' : field.space ? ' ' : 0;
    PutPadded(out, field, sign, first, size_t(end - first), field.zero);
    return true;
}

// The length given before a conversion letter, which decides the type read from the argument list.
enum class Size
{
    Default,
    Char,
    Short,
    Long,
    LongLong,
    SizeT,
    Max,
    PtrDiff
};

// Types shorter than int arrive promoted, so they are read as int and then narrowed: 300 under
// "%hhd" becomes 44. The list is passed by pointer so that each read moves the caller's position
// on.
int64_t SignedArgument(Size size, va_list* args)
{
    switch (size)
    {
    case Size::Char: return (signed char)va_arg(*args, int);
    case Size::Short: return short(va_arg(*args, int));
    case Size::Long: return va_arg(*args, long);
    case Size::LongLong: return va_arg(*args, long long);
    case Size::SizeT: return va_arg(*args, ssize_t);
    case Size::Max: return va_arg(*args, intmax_t);
    case Size::PtrDiff: return va_arg(*args, ptrdiff_t);
    case Size::Default: break;
    }
    return va_arg(*args, int);
}

// Narrowing to the unsigned type also keeps sign bits from spreading: -1 under "%hhu" becomes 255.
uint64_t UnsignedArgument(Size size, va_list* args)
{
    switch (size)
    {
    case Size::Char: return (unsigned char)va_arg(*args, unsigned);
    case Size::Short: return (unsigned short)va_arg(*args, unsigned);
    case Size::Long: return va_arg(*args, unsigned long);
    case Size::LongLong: return va_arg(*args, unsigned long long);
    case Size::SizeT: return va_arg(*args, size_t);
    case Size::Max: return va_arg(*args, uintmax_t);
    case Size::PtrDiff: return uint64_t(va_arg(*args, ptrdiff_t));
    case Size::Default: break;
    }
    return va_arg(*args, unsigned);
}

// Prints format into out; false when something in it is left to the C library.
bool QuickPrint(Output& out, const char* format, va_list* args)
{
    // On false, out may already hold part of the text and args has moved, so the caller must
    // discard both.
    const char* p = format;
    for (;;)
    {
        const char* literal = p;
        while (*p && *p != '%')
            ++p;
        if (p != literal)
            out.Put(literal, size_t(p - literal));
        if (*p == 0)
            return true;
        ++p; // '%'
        if (*p == '%')
        {
            out.Put('%');
            ++p;
            continue;
        }
        FieldFormat field;
        for (;; ++p)
        {
            if (*p == '-')
                field.left = true;
            else if (*p == '+')
                field.plus = true;
            else if (*p == ' ')
                field.space = true;
            else if (*p == '0')
                field.zero = true;
            else
                break;
        }
        if (*p == '*')
        {
            const int w = va_arg(*args, int);
            // The bounds are checked before the negation below, so the smallest int is never
            // negated.
            if (w < -4096 || w > 4096)
                return false;
            if (w < 0)
                field.left = true;
            field.width = w < 0 ? -w : w;
            ++p;
        }
        else
            for (; *p >= '0' && *p <= '9'; ++p)
            {
                field.width = field.width * 10 + (*p - '0');
                // Testing after each digit stops a long digit run before it can overflow the int.
                if (field.width > 4096)
                    return false;
            }
        if (*p == '.')
        {
            ++p;
            // A point without digits means precision 0, not the default.
            field.precision = 0;
            if (*p == '*')
            {
                const int v = va_arg(*args, int);
                if (v > 4096)
                    return false;
                field.precision = v < 0 ? -1 : v; // a negative precision counts as none
                ++p;
            }
            else
                for (; *p >= '0' && *p <= '9'; ++p)
                {
                    field.precision = field.precision * 10 + (*p - '0');
                    if (field.precision > 4096)
                        return false;
                }
        }
        // Left alignment overrides zero padding. Clearing the flag here also lets "%-05s" pass the
        // zero checks of the text conversions.
        if (field.left)
            field.zero = false;
        Size size = Size::Default;
        if (p[0] == 'I' && p[1] == '6' && p[2] == '4')
        {
            size = Size::LongLong;
            p += 3;
        }
        else if (*p == 'h')
        {
            size = p[1] == 'h' ? Size::Char : Size::Short;
            p += p[1] == 'h' ? 2 : 1;
        }
        else if (*p == 'l')
        {
            size = p[1] == 'l' ? Size::LongLong : Size::Long;
            p += p[1] == 'l' ? 2 : 1;
        }
        else if (*p == 'z' || *p == 'j' || *p == 't')
        {
            size = *p == 'z' ? Size::SizeT : *p == 'j' ? Size::Max : Size::PtrDiff;
            ++p;
        }
        // If the format ends here, the terminator is read as the conversion and falls to the
        // default case, which returns before p is used again.
        const char conversion = *p++;
        switch (conversion)
        {
        case 'd':
        case 'i':
        {
            const int64_t v = SignedArgument(size, args);
            // Negating as unsigned is defined for the smallest value too: INT64_MIN gives 2^63.
            const uint64_t magnitude = v < 0 ? 0 - uint64_t(v) : uint64_t(v);
            PutInteger(out, field, magnitude, v < 0, true, 10, false);
            break;
        }
        case 'u':
        case 'x':
        case 'X':
        case 'o':
            PutInteger(out, field, UnsignedArgument(size, args), false, false,
                       conversion == 'u' ? 10 : conversion == 'o' ? 8 : 16, conversion == 'X');
            break;
        case 'c':
        {
            if (size != Size::Default || field.zero)
                return false;
            const char c = char(va_arg(*args, int));
            FieldFormat plain = field;
            PutPadded(out, plain, 0, &c, 1, false);
            break;
        }
        case 's':
        {
            if (size != Size::Default || field.zero)
                return false;
            const char* text = va_arg(*args, const char*);
            if (text == nullptr)
                return false;
            // With a precision the text may lack a terminator, so no more than that many
            // characters are examined.
            const size_t length = field.precision < 0 ? std::strlen(text) : strnlen(text, size_t(field.precision));
            PutPadded(out, field, 0, text, length, false);
            break;
        }
        case 'f':
        {
            // "%lf" reads the same double as "%f".
            if (size != Size::Default && size != Size::Long)
                return false;
            // The C library follows the rounding mode and the locale's decimal point.
            if (std::fegetround() != FE_TONEAREST)
                return false;
            const char* radix = nl_langinfo(RADIXCHAR);
            if (radix == nullptr || radix[0] != '.' || radix[1] != 0)
                return false;
            if (!PutFixed(out, field, va_arg(*args, double)))
                return false;
            break;
        }
        // Flags that the loop above doesn't know, such as '#', also arrive here as the conversion
        // letter.
        default:
            return false;
        }
    }
}
} // namespace

int PlatformBoundedPrintV(char* buffer, size_t count, const char* format, va_list args)
{
    if (buffer == nullptr || format == nullptr)
        return -1;
    char local[512];
    std::unique_ptr<char[]> large;
    // Most formats hold no 'I' at all; only those are parsed for the size.
    if (std::strchr(format, 'I') != nullptr && FindI64Size(format) != nullptr)
    {
        const size_t length = std::strlen(format);
        char* rewritten = local;
        // The rewritten text is shorter than the original, so room for the original and its
        // terminator is enough.
        if (length >= sizeof(local))
        {
            // Only formats of hundreds of characters get here.
            large.reset(new char[length + 1]);
            rewritten = large.get();
        }
        RewriteI64(format, rewritten);
        format = rewritten;
    }
    // vsnprintf counts the terminator in its size, hence the extra one. It returns the length the
    // whole text would have had, which shows below whether the text was cut.
    const int length = std::vsnprintf(buffer, count + 1, format, args);
    if (length < 0)
    {
        buffer[0] = 0;
        return -1;
    }
    return size_t(length) <= count ? length : -1;
}

int FormatToBufferV(char* buffer, size_t size, const char* format, va_list args)
{
    if (buffer == nullptr || size == 0)
        return 0;
    if (format != nullptr)
    {
        va_list copy;
        // The quick path reads from a copy, leaving args at the first argument for the fallback.
        va_copy(copy, args);
        Output out{buffer, size - 1};
        const bool printed = QuickPrint(out, format, &copy);
        va_end(copy);
        if (printed && out.count <= size_t(INT_MAX))
        {
            // out.count is the uncut length, so the terminator goes after whichever is shorter,
            // the text or the room.
            const size_t kept = out.count < size - 1 ? out.count : size - 1;
            buffer[kept] = 0;
            return int(kept);
        }
    }
    const int result = PlatformBoundedPrintV(buffer, size - 1, format, args);
    // -1 stands for a cut text as well as a failed print; both report size - 1.
    if (result < 0 || size_t(result) >= size)
    {
        buffer[size - 1] = 0;
        return int(size - 1);
    }
    return result;
}

int FormatToBuffer(char* buffer, size_t size, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const int result = FormatToBufferV(buffer, size, format, args);
    va_end(args);
    return result;
}
