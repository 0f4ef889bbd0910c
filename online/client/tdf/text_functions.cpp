/*
 * Provides C string and byte helpers that work on raw bytes, and a writer that stores integers in
 * big-endian order. The text functions share a few private helpers that fold ASCII case and read
 * null as empty text, and the variants with and without case are one template. Functions that fill
 * a caller's buffer take its full size, terminator included. Memory handed out comes from a memory
 * group and belongs to the caller.
 */
#include "online/client/tdf/text_functions.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace Fenra
{
namespace
{
// Folds A to Z alone, whatever the locale; bytes from 0x80 up, such as parts of UTF-8 sequences,
// pass unchanged.
unsigned char LowerAscii(unsigned char c)
{
    return c >= 'A' && c <= 'Z' ? uint8_t(c - 'A' + 'a') : c;
}

const char* TextOrEmpty(const char* text)
{
    return text != nullptr ? text : "";
}

// Returns the difference of the first bytes that differ, so the sign gives the order and null
// equals "". Bytes are compared unsigned, which sorts 0x80 and above after ASCII. "ab" against
// "abc" gives 0 - 99 = -99.
template <bool kNoCase> int CompareTexts(const char* a, const char* b)
{
    const auto* x = reinterpret_cast<const unsigned char*>(TextOrEmpty(a));
    const auto* y = reinterpret_cast<const unsigned char*>(TextOrEmpty(b));
    for (;; ++x, ++y)
    {
        const unsigned char cx = kNoCase ? LowerAscii(*x) : *x;
        const unsigned char cy = kNoCase ? LowerAscii(*y) : *y;
        // Testing one side for zero is enough: if the texts end at different places, the bytes
        // already differ.
        if (cx != cy || cx == 0)
            return int(cx) - int(cy);
    }
}

// Searches the first limit characters of haystack (or all of them).
template <bool kNoCase> const char* FindText(const char* haystack, const char* needle, uint64_t limit)
{
    // An empty needle finds nothing here, unlike strstr, which would return the haystack.
    if (haystack == nullptr || needle == nullptr || needle[0] == 0 || haystack[0] == 0)
        return nullptr;
    const size_t length = std::strlen(needle);
    // The whole match must lie within the limit: for "cd" in "abcdef" a limit of 4 finds it, 3
    // does not. The length is at least 1, so at never passes limit and the subtraction cannot
    // wrap.
    for (uint64_t at = 0; haystack[at] != 0 && limit - at >= length; ++at)
    {
        size_t i = 0;
        while (i < length && haystack[at + i] != 0 &&
               (kNoCase ? LowerAscii(uint8_t(haystack[at + i])) == LowerAscii(uint8_t(needle[i]))
                        : haystack[at + i] == needle[i]))
            ++i;
        if (i == length)
            return haystack + at;
    }
    return nullptr;
}
} // namespace

int FenraStringCompare(const char* a, const char* b)
{
    return CompareTexts<false>(a, b);
}

int FenraStringCompareNoCase(const char* a, const char* b)
{
    return CompareTexts<true>(a, b);
}

const char* FenraStringFind(const char* haystack, const char* needle)
{
    return FindText<false>(haystack, needle, UINT64_MAX);
}

const char* FenraStringFindNoCase(const char* haystack, const char* needle)
{
    return FindText<true>(haystack, needle, UINT64_MAX);
}

const char* FenraStringFindN(const char* haystack, const char* needle, uint32_t count)
{
    return FindText<false>(haystack, needle, count);
}

const char* FenraStringFindNoCaseN(const char* haystack, const char* needle, uint32_t count)
{
    return FindText<true>(haystack, needle, count);
}

void FenraStringCopy(char* destination, uint32_t size, const char* source)
{
    FenraStringCopyN(destination, size, source, UINT32_MAX);
}

// Cuts the text to fit, always terminates it and returns the characters copied without the
// terminator: "gamma" into 4 bytes gives "gam" and 3.
uint32_t FenraStringCopyN(char* destination, uint32_t size, const char* source, uint32_t n)
{
    if (destination == nullptr || size == 0)
        return 0;
    source = TextOrEmpty(source);
    uint32_t count = 0;
    // n is tested before the source is read, so a source of n characters needs no terminator.
    while (count < n && count < size - 1 && source[count] != 0)
    {
        destination[count] = source[count];
        ++count;
    }
    destination[count] = 0;
    return count;
}

// Unlike the string copy this does not stop at zero bytes. One byte is kept for the terminator, so
// n bytes arrive whole only if size is at least n + 1.
uint32_t FenraBytesCopy(char* destination, uint32_t size, const void* source, uint32_t n)
{
    if (destination == nullptr || size == 0)
        return 0;
    const uint32_t count = source != nullptr ? (n < size - 1 ? n : size - 1) : 0;
    if (count > 0)
        std::memcpy(destination, source, count);
    destination[count] = 0;
    return count;
}

uint32_t FenraStringAppend(char* destination, uint32_t size, const char* source)
{
    return FenraStringAppendN(destination, size, source, UINT32_MAX);
}

// Returns the resulting total length, not the number appended. With size 8, "abc" plus "defghij"
// becomes "abcdefg" and returns 7.
uint32_t FenraStringAppendN(char* destination, uint32_t size, const char* source, uint32_t n)
{
    if (destination == nullptr || size == 0)
        return 0;
    const uint32_t length = uint32_t(strnlen(destination, size));
    if (length >= size)
    {
        // No terminator within the buffer: cut it to fit before appending nothing.
        destination[size - 1] = 0;
        return size - 1;
    }
    return length + FenraStringCopyN(destination + length, size - length, source, n);
}

// All or nothing: output that does not fit leaves an empty text and returns 0 instead of a cut
// one. An empty result returns 0 too.
uint32_t FenraStringPrintf(char* destination, uint32_t size, const char* format, ...)
{
    if (destination == nullptr || size == 0)
        return 0;
    va_list arguments;
    va_start(arguments, format);
    const int written = std::vsnprintf(destination, size, format, arguments);
    va_end(arguments);
    // vsnprintf reports the length without the terminator, so a length equal to size is already
    // one too many.
    if (written < 0 || uint32_t(written) >= size)
    {
        destination[0] = 0;
        return 0;
    }
    return uint32_t(written);
}

void FenraStringToLower(char* text)
{
    for (; text != nullptr && *text != 0; ++text)
        *text = char(LowerAscii(uint8_t(*text)));
}

void FenraStringToUpper(char* text)
{
    for (; text != nullptr && *text != 0; ++text)
        if (*text >= 'a' && *text <= 'z')
            *text = char(*text - 'a' + 'A');
}

// Null text yields an allocated "", so a null result means that the allocation failed or the text
// was too long.
char* FenraStringDuplicate(const char* text, MemoryGroup group)
{
    text = TextOrEmpty(text);
    const size_t length = std::strlen(text);
    // Keeps length + 1 within 32 bits; a length of UINT32_MAX would turn into a request for 0
    // bytes.
    if (length >= UINT32_MAX)
        return nullptr;
    auto* copy = static_cast<char*>(allocateInMemoryGroup(group, uint32_t(length + 1)));
    if (copy != nullptr)
        std::memcpy(copy, text, length + 1);
    return copy;
}

// Works like strtok_r: it writes terminators into text, and later calls pass null with the same
// position. Null delimiters make the whole rest one token.
char* FenraStringToken(char* text, const char* delimiters, char** position)
{
    if (position == nullptr)
        return nullptr;
    return strtok_r(text, TextOrEmpty(delimiters), position);
}

// Reads at most 8 characters, which fill the 32 bits. A character that is no hex digit counts as 0
// and does not end the number: "1g2" gives 0x102.
uint32_t FenraHexToUInt(const char* text)
{
    uint32_t value = 0;
    for (uint32_t i = 0; text != nullptr && i < 8 && text[i] != 0; ++i)
    {
        const char c = text[i];
        uint32_t digit = 0;
        if (c >= '0' && c <= '9')
            digit = uint32_t(c - '0');
        else if (c >= 'a' && c <= 'f')
            digit = uint32_t(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            digit = uint32_t(c - 'A' + 10);
        value = (value << 4) | digit;
    }
    return value;
}

char* FenraBytesToHex(const void* bytes, uint32_t count, char* destination, uint32_t size)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    // Two digits per byte and a terminator, so 3 bytes need 7. The sum is done in 64 bits because
    // doubling a count of 0x80000000 would wrap to 0.
    if (destination == nullptr || uint64_t(size) < 2 * uint64_t(count) + 1 || (bytes == nullptr && count > 0))
        return nullptr;
    const auto* in = static_cast<const uint8_t*>(bytes);
    for (uint32_t i = 0; i < count; ++i)
    {
        destination[2 * i] = kDigits[in[i] >> 4];
        destination[2 * i + 1] = kDigits[in[i] & 15];
    }
    destination[2 * count] = 0;
    return destination;
}

// Returns where parsing stopped, "kg" for "2.5kg". If no number was found that is text itself, and
// value is left untouched.
const char* FenraStringToFloat(const char* text, float* value)
{
    if (text == nullptr)
        return nullptr;
    char* end = nullptr;
    const float result = std::strtof(text, &end);
    if (value != nullptr && end != text)
        *value = result;
    return end;
}

// Texts that compare equal without case hash equal, and null hashes like "". The product wraps
// modulo 2^32, and swapping the multiply and the XOR would change the hashes.
uint32_t FenraStringHashNoCase(const char* text)
{
    uint32_t hash = 0x811C9DC5u;
    for (const char* c = TextOrEmpty(text); *c != 0; ++c)
        hash = (hash * 16777619u) ^ LowerAscii(uint8_t(*c));
    return hash;
}

// A null buffer makes the writer allocate and own one. A buffer passed as owned must come from the
// default memory group, because the destructor frees it there.
FenraByteWriter::FenraByteWriter(uint8_t* buffer, uint32_t capacity, uint32_t position, bool owned)
    : m_buffer(buffer), m_capacity(capacity), m_position(position), m_owned(owned)
{
    if (m_buffer == nullptr && capacity > 0)
    {
        m_buffer = static_cast<uint8_t*>(allocateInMemoryGroup(kDefaultMemoryGroup, capacity));
        m_owned = m_buffer != nullptr;
    }
    // After a failed allocation the capacity drops to 0, so writes return false instead of
    // touching a null buffer.
    if (m_buffer == nullptr)
        m_capacity = 0;
    // Keeps the position within the capacity, which the subtraction in writeBigEndian relies on.
    if (m_position > m_capacity)
        m_position = m_capacity;
}

FenraByteWriter::~FenraByteWriter()
{
    if (m_owned)
        freeInMemoryGroup(kDefaultMemoryGroup, m_buffer);
}

// Writes the low bytes of value, highest first, or nothing at all if they do not fit. 0x1234 in 2
// bytes is shifted by 8 and then 0, giving 0x12, 0x34.
bool FenraByteWriter::writeBigEndian(uint64_t value, uint32_t bytes)
{
    if (m_capacity - m_position < bytes)
        return false;
    for (uint32_t i = 0; i < bytes; ++i)
        m_buffer[m_position + i] = uint8_t(value >> (8 * (bytes - 1 - i)));
    m_position += bytes;
    return true;
}

bool FenraByteWriter::writeU8(uint8_t value)
{
    return writeBigEndian(value, 1);
}

bool FenraByteWriter::writeU16(uint16_t value)
{
    return writeBigEndian(value, 2);
}

bool FenraByteWriter::writeU32(uint32_t value)
{
    return writeBigEndian(value, 4);
}

bool FenraByteWriter::writeU64(uint64_t value)
{
    return writeBigEndian(value, 8);
}

// Copies the bytes up to the position, cut to size, and returns how many were copied.
uint32_t FenraByteWriter::copyTo(uint8_t* destination, uint32_t size) const
{
    const uint32_t count = m_position < size ? m_position : size;
    if (destination != nullptr && count > 0)
        std::memcpy(destination, m_buffer, count);
    return destination != nullptr ? count : 0;
}

// Null means either that the position is 0 or that the allocation failed. The caller owns the
// copy, which lies in the default memory group.
uint8_t* FenraByteWriter::duplicate() const
{
    if (m_position == 0)
        return nullptr;
    auto* copy = static_cast<uint8_t*>(allocateInMemoryGroup(kDefaultMemoryGroup, m_position));
    if (copy != nullptr)
        std::memcpy(copy, m_buffer, m_position);
    return copy;
}
} // namespace Fenra
