#include "core/text/string_routines.h"

#include <cstring>

namespace
{
void Store32(unsigned char* at, uint32_t value)
{
    std::memcpy(at, &value, 4);
}

void Store64(unsigned char* at, uint64_t value)
{
    std::memcpy(at, &value, 8);
}

// 8-bit characters compare as signed values, 16-bit units as unsigned.
inline int Rank(char c)
{
    return static_cast<signed char>(c);
}
inline int Rank(char16_t c)
{
    return c;
}

template <typename C> C Lower(C c)
{
    return (c >= C('A') && c <= C('Z')) ? C(c + 32) : c;
}

template <typename C> C Upper(C c)
{
    return (c >= C('a') && c <= C('z')) ? C(c - 32) : c;
}

template <typename C> bool InSet(C c, const C* set)
{
    for (; *set; ++set)
        if (*set == c)
            return true;
    return false;
}

inline int Sign(int difference)
{
    return difference < 0 ? -1 : difference > 0 ? 1 : 0;
}

template <typename C> size_t Length(const C* text)
{
    size_t n = 0;
    while (text[n])
        ++n;
    return n;
}

template <typename C> C* Copy(C* destination, const C* source)
{
    C* out = destination;
    while ((*out++ = *source++) != 0)
    {
    }
    return destination;
}

template <typename C> int CompareN(const C* a, const C* b, size_t count, bool fold)
{
    for (size_t i = 0; i < count; ++i)
    {
        const C x = fold ? Lower(a[i]) : a[i];
        const C y = fold ? Lower(b[i]) : b[i];
        if (x != y)
            return Sign(Rank(x) - Rank(y));
        if (x == 0)
            return 0;
    }
    return 0;
}

template <typename C> C* CopyN(C* destination, const C* source, size_t count)
{
    size_t i = 0;
    for (; i < count && source[i]; ++i)
        destination[i] = source[i];
    if (i < count)
        destination[i] = 0;
    return destination;
}

template <typename C> C* AppendN(C* destination, const C* source, size_t count)
{
    C* out = destination + Length(destination);
    size_t i = 0;
    for (; i < count && source[i]; ++i)
        out[i] = source[i];
    out[i] = 0;
    return destination;
}

template <typename C, typename F> C* CopyMapped(C* destination, const C* source, F map)
{
    size_t i = 0;
    for (; source[i]; ++i)
        destination[i] = map(source[i]);
    destination[i] = 0;
    return destination;
}

template <typename C> C* CopyTitle(C* destination, const C* source, const C* separators)
{
    bool atStart = true;
    size_t i = 0;
    for (; source[i]; ++i)
    {
        C c = source[i];
        const bool lower = c >= C('a') && c <= C('z');
        const bool upper = c >= C('A') && c <= C('Z');
        if (atStart)
        {
            if (lower)
            {
                c = Upper(c);
                atStart = false;
            }
            else if (upper)
                atStart = false;
        }
        else if (upper)
            c = Lower(c);
        if (InSet(c, separators))
            atStart = true;
        destination[i] = c;
    }
    destination[i] = 0;
    return destination;
}

template <typename C> const C* FindChar(const C* text, C c)
{
    for (;; ++text)
    {
        if (*text == c)
            return text;
        if (*text == 0)
            return nullptr;
    }
}

template <typename C> const C* FindLastChar(const C* text, C c)
{
    const C* found = nullptr;
    for (;; ++text)
    {
        if (*text == c)
            found = text;
        if (*text == 0)
            return found;
    }
}

template <typename C> const C* FindText(const C* text, const C* part)
{
    if (*part == 0)
        return text;
    for (; *text; ++text)
    {
        size_t i = 0;
        while (part[i] && text[i] == part[i])
            ++i;
        if (part[i] == 0)
            return text;
    }
    return nullptr;
}

template <typename C> const C* FindToken(const C* text, const C* delimiters, size_t* length)
{
    while (*text && InSet(*text, delimiters))
        ++text;
    size_t n = 0;
    while (text[n] && !InSet(text[n], delimiters))
        ++n;
    if (length)
        *length = n;
    return n ? text : nullptr;
}

template <typename C> const C* NextToken(const C* text, const C* delimiters, size_t* length)
{
    while (*text && !InSet(*text, delimiters))
        ++text;
    return FindToken(text, delimiters, length);
}
} // namespace

void MemFill32(void* destination, uint32_t pattern, size_t count)
{
    unsigned char* out = static_cast<unsigned char*>(destination);
    // Leading bytes take the pattern's bytes in turn; rotating it keeps every aligned word whole.
    while ((reinterpret_cast<uintptr_t>(out) & 3u) != 0 && count > 0)
    {
        *out++ = uint8_t(pattern);
        pattern = (pattern >> 8) | (pattern << 24);
        --count;
    }
    if ((reinterpret_cast<uintptr_t>(out) & 7u) != 0 && count >= 4)
    {
        Store32(out, pattern);
        out += 4;
        count -= 4;
    }
    const uint64_t doubled = uint64_t(pattern) | (uint64_t(pattern) << 32);
    for (; count >= 64; count -= 64, out += 64)
        for (int i = 0; i < 64; i += 8)
            Store64(out + i, doubled);
    for (; count >= 16; count -= 16, out += 16)
    {
        Store64(out, doubled);
        Store64(out + 8, doubled);
    }
    for (; count >= 4; count -= 4, out += 4)
        Store32(out, pattern);
    for (; count > 0; --count)
    {
        *out++ = uint8_t(pattern);
        pattern >>= 8;
    }
}

void MemFill8(void* destination, uint8_t value, size_t count)
{
    MemFill32(destination, value * 0x01010101u, count);
}

void MemFill16(void* destination, uint16_t value, size_t count)
{
    MemFill32(destination, value * 0x00010001u, count);
}

void MemZero(void* destination, size_t count)
{
    MemFill32(destination, 0, count);
}

void MemFill24(const void* pattern3, void* destination, size_t count)
{
    unsigned char block[12];
    for (int i = 0; i < 12; i += 3)
        std::memcpy(block + i, pattern3, 3);
    unsigned char* out = static_cast<unsigned char*>(destination);
    for (; count >= 12; count -= 12, out += 12)
        std::memcpy(out, block, 12);
    std::memcpy(out, block, count);
}

void MemFill128(void* destination, const void* pattern16, size_t count)
{
    unsigned char block[16];
    std::memcpy(block, pattern16, 16);
    unsigned char* out = static_cast<unsigned char*>(destination);
    for (; count >= 16; count -= 16, out += 16)
        std::memcpy(out, block, 16);
    std::memcpy(out, block, count);
}

void MemFillPattern(void* destination, const void* pattern, size_t count, size_t patternSize)
{
    const unsigned char* bytes = static_cast<const unsigned char*>(pattern);
    switch (patternSize)
    {
    case 0:
        return;
    case 1:
        MemFill8(destination, bytes[0], count);
        return;
    case 2:
        MemFill16(destination, uint16_t(bytes[0] | bytes[1] << 8), count);
        return;
    case 3:
        MemFill24(pattern, destination, count);
        return;
    case 4:
    {
        uint32_t word;
        std::memcpy(&word, pattern, 4);
        MemFill32(destination, word, count);
        return;
    }
    case 16:
        MemFill128(destination, pattern, count);
        return;
    default:
    {
        unsigned char* out = static_cast<unsigned char*>(destination);
        for (; count >= patternSize; count -= patternSize, out += patternSize)
            std::memcpy(out, pattern, patternSize);
        std::memcpy(out, pattern, count);
    }
    }
}

void MemMove(void* destination, const void* source, size_t count)
{
    std::memmove(destination, source, count);
}

int MemCompare(const void* a, const void* b, size_t count)
{
    const signed char* x = static_cast<const signed char*>(a);
    const signed char* y = static_cast<const signed char*>(b);
    for (size_t i = 0; i < count; ++i)
        if (x[i] != y[i])
            return x[i] < y[i] ? -1 : 1;
    return 0;
}

size_t StrLength(const char* text)
{
    return Length(text);
}
size_t StrLength(const char16_t* text)
{
    return Length(text);
}
char* StrCopy(char* destination, const char* source)
{
    return Copy(destination, source);
}
char16_t* StrCopy(char16_t* destination, const char16_t* source)
{
    return Copy(destination, source);
}
char* StrAppend(char* destination, const char* source)
{
    Copy(destination + Length(destination), source);
    return destination;
}
char16_t* StrAppend(char16_t* destination, const char16_t* source)
{
    Copy(destination + Length(destination), source);
    return destination;
}
int StrCompare(const char* a, const char* b)
{
    return CompareN(a, b, SIZE_MAX, false);
}
int StrCompare(const char16_t* a, const char16_t* b)
{
    return CompareN(a, b, SIZE_MAX, false);
}
int StrCompareN(const char* a, const char* b, size_t count)
{
    return CompareN(a, b, count, false);
}
int StrCompareN(const char16_t* a, const char16_t* b, size_t count)
{
    return CompareN(a, b, count, false);
}
int StrCompareNoCase(const char* a, const char* b, size_t count)
{
    return CompareN(a, b, count, true);
}
int StrCompareNoCase(const char16_t* a, const char16_t* b, size_t count)
{
    return CompareN(a, b, count, true);
}
char* StrCopyN(char* destination, const char* source, size_t count)
{
    return CopyN(destination, source, count);
}
char16_t* StrCopyN(char16_t* destination, const char16_t* source, size_t count)
{
    return CopyN(destination, source, count);
}
char* StrAppendN(char* destination, const char* source, size_t count)
{
    return AppendN(destination, source, count);
}
char16_t* StrAppendN(char16_t* destination, const char16_t* source, size_t count)
{
    return AppendN(destination, source, count);
}
char* StrCopyUpper(char* destination, const char* source)
{
    return CopyMapped(destination, source, Upper<char>);
}
char16_t* StrCopyUpper(char16_t* destination, const char16_t* source)
{
    return CopyMapped(destination, source, Upper<char16_t>);
}
char* StrCopyLower(char* destination, const char* source)
{
    return CopyMapped(destination, source, Lower<char>);
}
char16_t* StrCopyLower(char16_t* destination, const char16_t* source)
{
    return CopyMapped(destination, source, Lower<char16_t>);
}
char* StrCopyTitle(char* destination, const char* source, const char* separators)
{
    return CopyTitle(destination, source, separators);
}
char16_t* StrCopyTitle(char16_t* destination, const char16_t* source, const char16_t* separators)
{
    return CopyTitle(destination, source, separators);
}
const char* StrFindChar(const char* text, char character)
{
    return FindChar(text, character);
}
const char16_t* StrFindChar(const char16_t* text, char16_t character)
{
    return FindChar(text, character);
}
const char* StrFindLastChar(const char* text, char character)
{
    return FindLastChar(text, character);
}
const char16_t* StrFindLastChar(const char16_t* text, char16_t character)
{
    return FindLastChar(text, character);
}
const char* StrFindText(const char* text, const char* part)
{
    return FindText(text, part);
}
const char16_t* StrFindText(const char16_t* text, const char16_t* part)
{
    return FindText(text, part);
}
const char* StrFindToken(const char* text, const char* delimiters, size_t* length)
{
    return FindToken(text, delimiters, length);
}
const char16_t* StrFindToken(const char16_t* text, const char16_t* delimiters, size_t* length)
{
    return FindToken(text, delimiters, length);
}
const char* StrNextToken(const char* text, const char* delimiters, size_t* length)
{
    return NextToken(text, delimiters, length);
}
const char16_t* StrNextToken(const char16_t* text, const char16_t* delimiters, size_t* length)
{
    return NextToken(text, delimiters, length);
}

const char16_t* WideFindChar(const char16_t* text, char16_t unit)
{
    for (; *text; ++text)
        if (*text == unit)
            return text;
    return nullptr;
}

char* WideToNarrowLowByte(char* destination, const char16_t* source)
{
    size_t i = 0;
    for (; source[i]; ++i)
        destination[i] = char(source[i] & 0xFF);
    destination[i] = 0;
    return destination;
}

char16_t* NarrowToWideZeroExtend(char16_t* destination, const char* source)
{
    size_t i = 0;
    for (; source[i]; ++i)
        destination[i] = char16_t(static_cast<unsigned char>(source[i]));
    destination[i] = 0;
    return destination;
}

bool WideIsInSet(char16_t unit, const char16_t* set)
{
    return InSet(unit, set);
}

bool WideIsSpace(char16_t unit)
{
    if ((unit >= 0x0009 && unit <= 0x000D) || (unit >= 0x2000 && unit <= 0x200A))
        return true;
    switch (unit)
    {
    case 0x0020:
    case 0x0085:
    case 0x00A0:
    case 0x1680:
    case 0x180E:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
        return true;
    default:
        return false;
    }
}
