/*
 * Formats, searches, compares and copies C strings within a size the caller gives. NetVsnPrintf
 * walks the format once, turning each conversion into a piece of text with an optional sign, and
 * sends it with its padding through FormatOutput, which refuses to pass the size. NetSnzPrintf and
 * NetVsnzPrintf leave the formatting to the C library and apply the same rule: a result that does
 * not fit becomes an empty string and 0. The copy and append helpers differ in this, as they cut
 * the text and keep what fits.
 */
#include "netsdk/base/net_string.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace
{
// Lower-case digits first, then upper-case ones sixteen places on, so WriteDigits picks the case
// by an offset.
constexpr char kDigits[] = "0123456789abcdef0123456789ABCDEF";

// The output of one NetVsnPrintf call; once the text reaches the size it stays failed.
struct FormatOutput
{
    char* buffer;
    int32_t size;
    int32_t length = 0;
    bool full = false;

    void Put(char c)
    {
        // Keeps one byte back for the terminator. With size 6 the fifth character goes to index 4,
        // and a sixth finds 5 + 1 >= 6 and sets full.
        if (length + 1 >= size)
        {
            full = true;
            return;
        }
        buffer[length++] = c;
    }
    void Put(const char* text, int32_t count)
    {
        for (int32_t i = 0; i < count && !full; ++i)
            Put(text[i]);
    }
};

// The argument of an integer conversion, widened by its length modifier.
enum class FormatLength
{
    kNone,
    kShort,
    kChar,
    kLong,
    kLongLong,
    kSize,
    kMax,
    kPtrDiff,
};

// Takes the list by reference so that the caller's position moves on with each argument. The type
// read must match what was passed, or the arguments after it are misread too.
uint64_t TakeUnsigned(va_list& args, FormatLength length)
{
    switch (length)
    {
    // Types shorter than int are promoted when passed through an ellipsis, so they are read at int
    // width and narrowed here: 0x1FF with hh becomes 0xFF, 255.
    case FormatLength::kChar:
        return static_cast<unsigned char>(va_arg(args, unsigned int));
    case FormatLength::kShort:
        return static_cast<unsigned short>(va_arg(args, unsigned int));
    case FormatLength::kLong:
        return va_arg(args, unsigned long);
    case FormatLength::kLongLong:
        return va_arg(args, unsigned long long);
    case FormatLength::kSize:
        return va_arg(args, size_t);
    case FormatLength::kMax:
        return va_arg(args, uintmax_t);
    case FormatLength::kPtrDiff:
        return static_cast<uint64_t>(va_arg(args, ptrdiff_t));
    case FormatLength::kNone:
        break;
    }
    return va_arg(args, unsigned int);
}

int64_t TakeSigned(va_list& args, FormatLength length)
{
    switch (length)
    {
    // The narrowing also brings the sign back: 0x18000 read as a short keeps 0x8000, which is
    // -32768.
    case FormatLength::kChar:
        return static_cast<signed char>(va_arg(args, int));
    case FormatLength::kShort:
        return static_cast<short>(va_arg(args, int));
    case FormatLength::kLong:
        return va_arg(args, long);
    case FormatLength::kLongLong:
        return va_arg(args, long long);
    case FormatLength::kSize:
        return static_cast<int64_t>(va_arg(args, size_t));
    case FormatLength::kMax:
        return va_arg(args, intmax_t);
    case FormatLength::kPtrDiff:
        return va_arg(args, ptrdiff_t);
    case FormatLength::kNone:
        break;
    }
    return va_arg(args, int);
}

// Digits of value in the given base into the end of text; returns where they start.
char* WriteDigits(char* end, uint64_t value, uint32_t base, bool upper, int32_t least = 1)
{
    char* at = end;
    const char* digits = kDigits + (upper ? 16 : 0);
    // The body runs before the test, so zero still gives one digit. The least count adds leading
    // zeros: 0x1234 in base 16 with least 16 gives 0000000000001234. The caller must have enough
    // room in front of end.
    do
    {
        *--at = digits[value % base];
        value /= base;
        --least;
    } while (value != 0 || least > 0);
    return at;
}
} // namespace

int32_t NetVsnzPrintf(char* buffer, int32_t size, const char* format, va_list args)
{
    if (buffer == nullptr || size < 1)
        return 0;
    const int written = std::vsnprintf(buffer, size_t(size), format, args);
    // vsnprintf returns the length the whole text would have had, so a value equal to size already
    // means that the last character was cut.
    if (written < 0 || written >= size)
    {
        buffer[0] = '\0';
        return 0;
    }
    return written;
}

int32_t NetSnzPrintf(char* buffer, int32_t size, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const int32_t length = NetVsnzPrintf(buffer, size, format, args);
    va_end(args);
    return length;
}

int32_t NetVsnPrintf(char* buffer, int32_t size, const char* format, va_list argList)
{
    if (buffer == nullptr || size < 1)
        return 0;
    va_list args;
    // The copy leaves the caller's list where it was. It is also a true local va_list: where that
    // type is an array, the parameter has decayed to a pointer and would not bind to the reference
    // the Take functions want.
    va_copy(args, argList);
    FormatOutput out{buffer, size};
    const char* at = format != nullptr ? format : "";
    while (*at != '\0' && !out.full)
    {
        if (*at != '%')
        {
            out.Put(*at++);
            continue;
        }
        ++at;
        if (*at == '%')
        {
            out.Put(*at++);
            continue;
        }
        // Flags are looked for in this order, each at most once: minus, plus, hash, zero. The hash
        // is accepted without effect, so %#x of 255 prints ff.
        bool left = false, plus = false, zero = false;
        if (*at == '-')
            left = true, ++at;
        if (*at == '+')
            plus = true, ++at;
        if (*at == '#')
            ++at;
        if (*at == '0')
            zero = true, ++at;
        int32_t width = 0;
        if (*at == '*')
        {
            width = va_arg(args, int);
            ++at;
        }
        else
        {
            // The width stops growing once it reaches 100000, which keeps the multiplication far
            // from overflow, while the remaining digits are still skipped.
            for (; *at >= '0' && *at <= '9'; ++at)
                width = width < 100000 ? width * 10 + (*at - '0') : width;
        }
        // A precision written in digits is read and dropped, so %8.2d pads to 8. A starred one
        // must take its argument to keep the list in step, and its value replaces the width: %9.*d
        // with 3 and 42 gives one space and 42.
        if (*at == '.')
        {
            ++at;
            if (*at == '*')
            {
                width = va_arg(args, int);
                ++at;
            }
            else
            {
                while (*at >= '0' && *at <= '9')
                    ++at;
            }
        }
        FormatLength length = FormatLength::kNone;
        switch (*at)
        {
        case 'h':
            length = FormatLength::kShort, ++at;
            break;
        case 'l':
            length = FormatLength::kLong, ++at;
            break;
        case 'L':
            length = FormatLength::kLongLong, ++at;
            break;
        case 'z':
            length = FormatLength::kSize, ++at;
            break;
        case 'j':
            length = FormatLength::kMax, ++at;
            break;
        case 't':
            length = FormatLength::kPtrDiff, ++at;
            break;
        default:
            break;
        }
        // A second h or l refines the first, so hh means char and ll means long long. A single L
        // has already chosen long long above.
        if (*at == 'h' && length == FormatLength::kShort)
            length = FormatLength::kChar, ++at;
        else if (*at == 'l' && length == FormatLength::kLong)
            length = FormatLength::kLongLong, ++at;

        // Room for the longest number: 64 bits in octal take 22 digits, and a pointer takes its 16
        // and the dollar sign.
        char text[72];
        char* const end = text + sizeof text;
        const char* piece = end;
        // Number conversions leave this at zero and get their length from the digits written. An
        // empty %s also leaves zero, and is told apart by its conversion letter.
        int32_t pieceLength = 0;
        const char conversion = *at;
        // A format that ends inside a conversion must not be stepped past its terminator, or the
        // loop would read on behind it.
        if (conversion != '\0')
            ++at;
        char sign = '\0';
        switch (conversion)
        {
        case 'd':
        case 'i':
        {
            const int64_t value = TakeSigned(args, length);
            // Negating in unsigned arithmetic also works for the smallest value, whose positive
            // counterpart does not fit in int64_t: -9223372036854775808 gives the magnitude
            // 9223372036854775808.
            const uint64_t magnitude =
                value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
            piece = WriteDigits(end, magnitude, 10, false);
            sign = value < 0 ? '-' : (plus ? '+' : '\0');
            break;
        }
        case 'u':
            piece = WriteDigits(end, TakeUnsigned(args, length), 10, false);
            break;
        case 'o':
            piece = WriteDigits(end, TakeUnsigned(args, length), 8, false);
            break;
        case 'x':
        case 'X':
            piece = WriteDigits(end, TakeUnsigned(args, length), 16, conversion == 'X');
            break;
        case 'c':
            text[0] = static_cast<char>(va_arg(args, int));
            piece = text, pieceLength = 1;
            break;
        case 's':
        {
            const char* value = va_arg(args, const char*);
            // Points at the argument itself instead of copying it to text, so a string may be
            // longer than 72 characters. It must be terminated, as its whole length is measured.
            piece = value != nullptr ? value : "(null)";
            pieceLength = int32_t(std::strlen(piece));
            break;
        }
        case 'p':
        {
            const void* value = va_arg(args, const void*);
            if (value == nullptr)
            {
                piece = "(null)", pieceLength = 6;
                break;
            }
            // All 16 digits, so addresses line up in a log.
            char* digits =
                WriteDigits(end, reinterpret_cast<uintptr_t>(value), 16, false, 2 * int32_t(sizeof value));
            *--digits = '$';
            piece = digits;
            break;
        }
        case 'a':
        {
            const uint32_t value = va_arg(args, uint32_t);
            char* at4 = end;
            // Writes backwards from the lowest byte, so the highest byte ends up in front:
            // 0xC0A80101 puts down 1, 1, 168 and 192 and reads 192.168.1.1.
            for (int32_t shift = 0; shift < 32; shift += 8)
            {
                if (shift != 0)
                    *--at4 = '.';
                at4 = WriteDigits(at4, (value >> shift) & 0xFF, 10, false);
            }
            piece = at4;
            break;
        }
        case 'C':
        {
            const uint32_t value = va_arg(args, uint32_t);
            for (int32_t i = 0; i < 4; ++i)
            {
                // The highest byte comes first, and bytes outside printable ASCII turn into a
                // star: 0x41000042 gives A**B.
                const unsigned char c = static_cast<unsigned char>(value >> (24 - 8 * i));
                text[i] = c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '*';
            }
            piece = text, pieceLength = 4;
            break;
        }
        case 'n':
            // Takes its pointer and stores nothing: a count written through a pointer is how a
            // format that came from outside turns into a write anywhere.
            (void)va_arg(args, void*);
            continue;
        // The argument is taken although it is not printed; otherwise the next conversion would
        // read from the wrong place.
        case 'e':
        case 'E':
        case 'f':
        case 'F':
        case 'g':
        case 'G':
            (void)va_arg(args, double);
            piece = "(unsupported)", pieceLength = 13;
            break;
        // An unknown letter prints nothing and takes no argument. A lone percent sign at the end
        // of the format comes here too, and the loop then stops at the terminator.
        default:
            continue;
        }
        // The number conversions wrote their digits backwards from the end of text.
        if (pieceLength == 0 && std::strchr("diuoxXpa", conversion) != nullptr)
            pieceLength = int32_t(end - piece);

        // The sign counts towards the width: -42 in %06d leaves 6 - 2 - 1 = 3 zeros, which gives
        // -00042. At zero or below there is no padding.
        int32_t pad = width - pieceLength - (sign != '\0' ? 1 : 0);
        // A zero-padded number keeps its sign in front of the zeros ("-0005"), as in C.
        if (sign != '\0' && (zero || left || pad <= 0))
            out.Put(sign), sign = '\0';
        if (!left)
        {
            for (; pad > 0 && !out.full; --pad)
                out.Put(zero ? '0' : ' ');
        }
        if (sign != '\0')
            out.Put(sign);
        out.Put(piece, pieceLength);
        // Left-aligned pieces are padded here; for the others the loop above has already used up
        // the count.
        for (; pad > 0 && !out.full; --pad)
            out.Put(zero ? '0' : ' ');
    }
    va_end(args);
    // Some of the text may already be in the buffer, so it is emptied rather than left cut.
    if (out.full)
    {
        buffer[0] = '\0';
        return 0;
    }
    buffer[out.length] = '\0';
    return out.length;
}

// Returns a pointer into text at the first match. An empty pattern finds nothing, unlike strstr,
// which would return the start.
const char* NetStrIStr(const char* text, const char* pattern)
{
    if (text == nullptr || pattern == nullptr || *text == '\0' || *pattern == '\0')
        return nullptr;
    const size_t patternLength = std::strlen(pattern);
    for (; *text != '\0'; ++text)
    {
        size_t i = 0;
        // The casts matter because tolower is undefined for negative values other than EOF, which
        // a plain char above 0x7F can give. The check for the end of text keeps a partial match at
        // the tail from reading past it.
        while (i < patternLength && text[i] != '\0' &&
               std::tolower(static_cast<unsigned char>(text[i])) ==
                   std::tolower(static_cast<unsigned char>(pattern[i])))
            ++i;
        if (i == patternLength)
            return text;
    }
    return nullptr;
}

namespace
{
// Folds A to Z without asking the locale, and yields values from 0 to 255, so bytes above 0x7F
// sort after ASCII.
int32_t FoldAscii(char c)
{
    const int32_t value = static_cast<unsigned char>(c);
    return value >= 'A' && value <= 'Z' ? value + ('a' - 'A') : value;
}
} // namespace

int32_t NetStrICmp(const char* a, const char* b)
{
    for (;; ++a, ++b)
    {
        const int32_t ca = FoldAscii(*a), cb = FoldAscii(*b);
        // The result is the difference of the first unequal pair after folding, not just a sign. A
        // shorter string ends with 0 against a character, so abc against ab gives 99, the code of
        // c. Neither pointer may be null.
        if (ca != cb || ca == 0)
            return ca - cb;
    }
}

int32_t NetStrNICmp(const char* a, const char* b, uint32_t count)
{
    // Reads at most count characters of each text, so neither needs a terminator within that
    // range. A count of zero reads nothing and reports equality.
    for (uint32_t i = 0; i < count; ++i)
    {
        const int32_t ca = FoldAscii(a[i]), cb = FoldAscii(b[i]);
        if (ca != cb || ca == 0)
            return ca - cb;
    }
    return 0;
}

char* NetStrNzCpy(char* destination, const char* source, int32_t size)
{
    if (destination == nullptr || size < 1)
        return destination;
    // strncpy fills the rest of the destination with zeros but adds no terminator when the source
    // is too long, so the last byte is set afterwards: 0123456789 into size 4 leaves 012.
    std::strncpy(destination, source != nullptr ? source : "", size_t(size));
    destination[size - 1] = '\0';
    return destination;
}

int32_t NetStrSubzCpy(char* destination, int32_t size, const char* source, int32_t count)
{
    if (destination == nullptr || size < 1)
        return 0;
    int32_t length = 0;
    // The count is checked before the character is read, so a source of exactly count characters
    // needs no terminator. A null source or a count below one gives an empty string.
    for (; source != nullptr && length < count && length < size - 1 && source[length] != '\0'; ++length)
        destination[length] = source[length];
    destination[length] = '\0';
    return length;
}

int32_t NetStrSubzCat(char* destination, int32_t size, const char* source, int32_t count)
{
    if (destination == nullptr || size < 1)
        return 0;
    int32_t length = 0;
    // The search for the end stops at the last byte, so a destination without a terminator within
    // size is cut there and gains one.
    while (length < size - 1 && destination[length] != '\0')
        ++length;
    for (int32_t i = 0; source != nullptr && i < count && length < size - 1 && source[i] != '\0'; ++i)
        destination[length++] = source[i];
    destination[length] = '\0';
    // The length of the whole text, not of the part added: ab with cd appended returns 4.
    return length;
}

int32_t NetStrNzCat(char* destination, const char* source, int32_t size)
{
    // The largest count leaves the size and the source's terminator as the limits. The size comes
    // last here but second in NetStrSubzCat.
    return NetStrSubzCat(destination, size, source, 0x7FFFFFFF);
}
