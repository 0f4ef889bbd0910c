/*
 * Works on zero-terminated UTF-8 strings: copying, cutting, editing by character index,
 * validating, and writing numbers or arguments into text. Utf8CopyTruncate, Utf8ReplaceAll and
 * SubstituteArguments fill the buffer up to its last byte and, when the capacity was reached, call
 * RemoveLastChar to drop a character and so make room for the terminator. Editing by index goes
 * through OffsetOfChar, which turns the index into a byte offset, and CharBytes, which tells how
 * many bytes to copy. The functions share no state and allocate nothing, so the caller owns and
 * sizes the buffers.
 */
#include "render/text/utf8_text.h"

#include <cmath>
#include <cstring>

namespace
{
bool IsContinuation(uint8_t byte)
{
    return (byte & 0xC0u) == 0x80u;
}

// Bytes of the character at text: its class + 1, but never past the terminator, and one for a
// byte that cannot start a character.
uint32_t CharBytes(const char* text)
{
    const uint8_t cls = Utf8LeadByteClass(uint8_t(text[0]));
    if (text[0] == 0)
        return 0;
    if (cls == 255)
        return 1;
    uint32_t n = 1;
    // The terminator test keeps a cut sequence in bounds: E2 82 00 has class 2 and asks for three
    // bytes, but n stops at 2.
    while (n <= cls && text[n] != 0)
        ++n;
    return n;
}

// Byte offset of the index-th character (counted by first bytes), or -1 when there is none; the
// character count is the offset of the terminator.
int64_t OffsetOfChar(const char* text, uint32_t index)
{
    // For the bytes 61 C3 A9 E2 82 AC, index 2 gives offset 3, index 3 gives offset 6 (the
    // terminator) and index 4 gives -1.
    uint32_t seen = 0;
    for (uint32_t i = 0;; ++i)
    {
        const uint8_t byte = uint8_t(text[i]);
        if (byte == 0)
            return seen == index ? int64_t(i) : -1;
        if (!IsContinuation(byte))
        {
            if (seen == index)
                return i;
            ++seen;
        }
    }
}

// After a copy that filled all `written` bytes of a buffer: drops its last character whole and
// terminates there.
uint32_t RemoveLastChar(char* dst, uint32_t written)
{
    // A complete last character goes too, because its place is needed for the terminator: "abcd"
    // with 4 written becomes "abc". Bytes 61 E2 82 with 3 written step back over 82 and then E2,
    // leaving "a". The callers return early for a capacity of 0, as the terminator needs at least
    // one byte.
    uint32_t at = written;
    while (at > 0 && IsContinuation(uint8_t(dst[at - 1])))
        --at;
    if (at > 0)
        --at;
    dst[at] = 0;
    return at;
}
} // namespace

uint32_t Utf8ByteLength(const char* text)
{
    return text != nullptr ? uint32_t(std::strlen(text)) : 0;
}

uint32_t Utf16Length(const char16_t* text)
{
    uint32_t n = 0;
    if (text != nullptr)
        while (text[n] != 0)
            ++n;
    return n;
}

char* Utf8Copy(char* dst, const char* src)
{
    const uint32_t n = Utf8ByteLength(src);
    // memmove lets source and destination overlap, and the empty literal keeps a null pointer from
    // reaching it even for zero bytes.
    std::memmove(dst, src != nullptr ? src : "", n);
    dst[n] = 0;
    return dst + n;
}

char* Utf8Append(char* dst, const char* src)
{
    // dst must already be terminated, since its end is found by scanning it.
    return Utf8Copy(dst + std::strlen(dst), src);
}

bool Utf8Equal(const char* a, const char* b)
{
    return std::strcmp(a != nullptr ? a : "", b != nullptr ? b : "") == 0;
}

void Utf8ToUtf16Unbounded(const char* src, char16_t* dst)
{
    // Every character takes at least one byte, so a unit per byte always fits.
    Utf8ToUtf16(src, dst, Utf8ByteLength(src) + 1);
}

void Utf16ToUtf8Unbounded(const char16_t* src, char* dst)
{
    // One 16-bit unit encodes to at most three bytes, and the extra one is for the terminator.
    Utf16ToUtf8(src, dst, Utf16Length(src) * 3 + 1);
}

void Utf8CopyTruncate(char* dst, const char* src, uint32_t capacity)
{
    if (capacity == 0)
        return;
    uint32_t n = 0;
    while (n < capacity && src[n] != 0)
    {
        dst[n] = src[n];
        ++n;
    }
    // n equal to the capacity means no byte is left for the terminator, even if the source ended
    // exactly there.
    if (n == capacity)
        RemoveLastChar(dst, n);
    else
        dst[n] = 0;
}

void Utf8TerminateAtCharBoundary(char* buffer, uint32_t size)
{
    for (uint32_t i = size; i > 0; --i)
    {
        const uint8_t byte = uint8_t(buffer[i - 1]);
        if (byte == 0)
            return;
        // Going backwards, the first byte that is not a continuation starts the last character,
        // whether that is complete or cut. Writing zero over it removes the character without
        // touching the bytes behind it.
        if (!IsContinuation(byte))
        {
            buffer[i - 1] = 0;
            return;
        }
    }
    // Only continuation bytes: nothing whole is left.
    if (size > 0)
        buffer[0] = 0;
}

void Utf8CopyUpperAscii(char* dst, const char* src, uint32_t capacity)
{
    if (capacity == 0)
        return;
    uint32_t n = 0;
    for (; n + 1 < capacity && src[n] != 0; ++n)
    {
        const char c = src[n];
        // The bytes of a multi-byte character are 0x80 or above, so none of them falls in a-z and
        // they pass through unchanged.
        dst[n] = c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
    }
    dst[n] = 0;
}

char* Utf8CharAt(const char* src, char* out, uint32_t index, uint32_t terminate)
{
    const int64_t at = OffsetOfChar(src, index);
    // OffsetOfChar accepts the character count as an index, but there is no character at the
    // terminator, so that case is refused here.
    if (at < 0 || src[at] == 0)
    {
        out[0] = 0;
        return nullptr;
    }
    const char* c = src + at;
    uint32_t n = 0;
    if (Utf8LeadByteClass(uint8_t(c[0])) != 255)
    {
        n = CharBytes(c);
        std::memcpy(out, c, n);
    }
    // Without this the copy has no end mark, and the returned pointer is the caller's way to know
    // its length.
    if (terminate == 1)
        out[n] = 0;
    return out + n;
}

bool Utf8InsertChar(char* string, uint32_t capacity, const char* character, uint32_t index)
{
    const int64_t at = OffsetOfChar(string, index);
    if (at < 0)
        return false;
    const uint32_t length = Utf8ByteLength(string);
    const uint32_t bytes = CharBytes(character);
    // The sum is 64-bit so that it cannot wrap, and the test comes before the first move so that a
    // refusal leaves the string intact.
    if (uint64_t(length) + bytes + 1 > capacity)
        return false;
    // The tail moves together with its terminator. Inserting two bytes at offset 1 of a five-byte
    // string moves 5 bytes, four of text and the terminator, from offset 1 to 3. The character
    // must not lie inside the string, because it is copied after this move.
    std::memmove(string + at + bytes, string + at, length - uint32_t(at) + 1);
    std::memcpy(string + at, character, bytes);
    return true;
}

void Utf8RemoveChar(char* string, uint32_t index)
{
    const int64_t at = OffsetOfChar(string, index);
    if (at < 0 || string[at] == 0)
        return;
    // The character runs to the next first byte (or the terminator).
    uint32_t end = uint32_t(at) + 1;
    while (string[end] != 0 && IsContinuation(uint8_t(string[end])))
        ++end;
    // The + 1 carries the terminator along, and removing the last character moves nothing else.
    std::memmove(string + at, string + end, std::strlen(string + end) + 1);
}

uint32_t Utf8ReplaceAll(const char* src, char* dst, const char* pattern, const char* replacement,
                        uint32_t capacity)
{
    if (capacity == 0)
        return 0;
    const uint32_t patternLength = Utf8ByteLength(pattern);
    const uint32_t replacementLength = Utf8ByteLength(replacement);
    uint32_t written = 0;
    const char* p = src;
    while (*p != 0 && written < capacity)
    {
        // An empty pattern would match everywhere without moving p forward, hence the length test.
        // strncmp stops at the terminator, so a pattern longer than the rest of the source is not
        // read past it.
        if (patternLength > 0 && std::strncmp(p, pattern, patternLength) == 0)
        {
            for (uint32_t i = 0; i < replacementLength && written < capacity; ++i)
                dst[written++] = replacement[i];
            // p skips the match in the source, so replaced text is not searched again, even when
            // it contains the pattern.
            p += patternLength;
        }
        else
        {
            dst[written++] = *p++;
        }
    }
    // Kept before the removal, so it can exceed the length of the result; a value equal to the
    // capacity tells the caller that a character was dropped.
    const uint32_t counted = written;
    if (written == capacity)
        RemoveLastChar(dst, written);
    else
        dst[written] = 0;
    return counted;
}

bool IsLegalUtf8Char(const char* text)
{
    const uint8_t first = uint8_t(text[0]);
    if (first == 0)
        return true;
    const uint8_t cls = Utf8LeadByteClass(first);
    if (cls == 255 || IsContinuation(first))
        return false;
    for (uint32_t i = 1; i <= cls; ++i)
    {
        // The terminator is not a continuation byte, so a cut sequence stops here.
        if (!IsContinuation(uint8_t(text[i])))
            return false;
    }
    return true;
}

bool IsValidUtf8(const char* text)
{
    // The step is taken after IsLegalUtf8Char accepted the character, so the class is not 255 here
    // and the jump cannot pass the terminator.
    for (const char* p = text;; p += Utf8LeadByteClass(uint8_t(*p)) + 1u)
    {
        if (!IsLegalUtf8Char(p))
            return false;
        if (*p == 0)
            return true;
    }
}

char* FormatInteger(char* dst, int64_t value, uint32_t minDigits, const char* groupSeparator)
{
    constexpr uint32_t MaxDigits = 32;
    char separator[4] = {};
    uint32_t separatorBytes = 0;
    if (groupSeparator != nullptr && groupSeparator[0] != 0)
    {
        separatorBytes = CharBytes(groupSeparator);
        std::memcpy(separator, groupSeparator, separatorBytes);
    }
    char* out = dst;
    // The magnitude in unsigned arithmetic, so the most negative value has one too.
    uint64_t magnitude = uint64_t(value);
    if (value < 0)
    {
        *out++ = '-';
        magnitude = 0 - magnitude;
    }
    // Least significant first; each separator is stored reversed so the final reversal restores it.
    char scratch[MaxDigits + 6 * 4];
    uint32_t used = 0;
    uint32_t digits = 0;
    do
    {
        scratch[used++] = char('0' + magnitude % 10);
        magnitude /= 10;
        ++digits;
        // The magnitude test prevents a leading separator: 999 has nothing left after three
        // digits, while 1000 still has 1 and gets one.
        if (digits % 3 == 0 && magnitude != 0 && separatorBytes > 0)
            for (uint32_t i = separatorBytes; i > 0; --i)
                scratch[used++] = separator[i - 1];
    } while (magnitude != 0 && digits < MaxDigits);
    const uint32_t wanted = minDigits < MaxDigits ? minDigits : MaxDigits;
    // The padding goes straight to the output, after the sign and before the reversed digits, so
    // it is neither grouped nor counted with separators: -1000 with six digits gives "-001,000".
    for (uint32_t i = digits; i < wanted; ++i)
        *out++ = '0';
    while (used > 0)
        *out++ = scratch[--used];
    *out = 0;
    return out;
}

char* FormatFloat(char* dst, double value, uint32_t decimals, const char* groupSeparator,
                  const char* decimalSeparator)
{
    static constexpr uint32_t PowersOfTen[10] = {1,      10,      100,      1000,      10000,
                                                 100000, 1000000, 10000000, 100000000, 1000000000};
    // Out-of-range and NaN values have no integer part we can write; they are pinned.
    double whole = std::trunc(value);
    if (!(whole == whole))
        whole = 0.0;
    // 9.2e18 lies just below the largest int64_t, so the conversion further down stays in range,
    // for infinities too.
    if (whole >= 9.2e18)
        whole = 9.2e18;
    if (whole <= -9.2e18)
        whole = -9.2e18;
    char* out = FormatInteger(dst, int64_t(whole), 0, groupSeparator);
    if (decimals == 0)
        return out;
    if (decimals > 9)
        decimals = 9;
    if (decimalSeparator != nullptr && decimalSeparator[0] != 0)
    {
        const uint32_t n = CharBytes(decimalSeparator);
        std::memcpy(out, decimalSeparator, n);
        out += n;
    }
    // The fraction of the value itself, not of the pinned integer part.
    double fraction = std::isfinite(value) ? (std::fabs(value) - std::fabs(std::trunc(value))) : 0.0;
    fraction *= PowersOfTen[decimals];
    if (!(fraction >= 0.0))
        fraction = 0.0;
    uint64_t digits = uint64_t(fraction);
    // If the product rounded up to the full power of ten it would need one digit more than asked
    // for, so it is held at all nines.
    if (digits >= PowersOfTen[decimals])
        digits = PowersOfTen[decimals] - 1;
    // Filling from the right gives the leading zeros: digits 1000 with nine decimals becomes
    // "000001000".
    for (uint32_t i = decimals; i > 0; --i)
    {
        out[i - 1] = char('0' + digits % 10);
        digits /= 10;
    }
    out += decimals;
    *out = 0;
    return out;
}

char* SubstituteArguments(char* dst, const char* format, uint32_t capacity, const char* const* arguments,
                          uint32_t argumentCount)
{
    if (capacity == 0)
        return dst;
    uint32_t written = 0;
    const char* p = format;
    while (*p != 0 && written < capacity)
    {
        if (p[0] == '%' && p[1] >= '1' && p[1] <= '9' && written + 2 <= capacity)
        {
            const uint32_t number = uint32_t(p[1] - '1');
            if (arguments != nullptr && number < argumentCount)
            {
                const char* argument = arguments[number] != nullptr ? arguments[number] : "";
                // The argument is copied as plain bytes, so a "%1" inside it is not expanded.
                for (; *argument != 0 && written < capacity; ++argument)
                    dst[written++] = *argument;
                p += 2;
                continue;
            }
        }
        dst[written++] = *p++;
    }
    // written is updated here so that the returned pointer is the terminator after the removal.
    if (written == capacity)
        written = RemoveLastChar(dst, written);
    else
        dst[written] = 0;
    return dst + written;
}
