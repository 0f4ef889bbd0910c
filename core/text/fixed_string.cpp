/*
 * Edits and searches text in a fixed-size buffer that is found through the object's own header. No
 * length is stored: appending and searching start from GetLength, which scans for the terminator,
 * so their cost grows with the text already there. Text that does not fit in an append or a
 * substring is cut, and a failed position search gives kNotFound. AddToEachByte and Utf8StepBack
 * work on plain pointers, so their callers must supply the bounds.
 */
#include "core/text/fixed_string.h"

#include <cstring>

#include "core/text/bounded_print.h"
#include "core/text/fixed_wide_string.h"

// The result is at most capacity - 1, so callers can compute capacity - length - 1 without
// wrapping and write a terminator at the returned index.
uint32_t FixedString::GetLength() const
{
    if (GetCapacity() == 0)
        return 0;
    const char* text = GetText();
    const void* end = std::memchr(text, 0, GetCapacity());
    // A text always ends inside its storage; a damaged one is read only up to the storage end.
    return end ? uint32_t(static_cast<const char*>(end) - text) : GetCapacity() - 1;
}

void FixedString::Append(const char* text)
{
    if (GetCapacity() == 0 || text == nullptr)
        return;
    char* storage = GetText();
    uint32_t length = GetLength();
    // The + 1 reserves the terminator's place: with capacity 8 and "abcde" stored, appending "xyz"
    // copies x and y, then stops at length 7.
    while (length + 1 < GetCapacity() && *text)
        storage[length++] = *text++;
    storage[length] = 0;
}

int FixedString::AppendFormat(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const int result = AppendFormatV(format, args);
    va_end(args);
    return result;
}

int FixedString::AppendFormatV(const char* format, va_list args)
{
    if (GetCapacity() == 0)
        return -1;
    const uint32_t length = GetLength();
    char* storage = GetText();
    const int result = PlatformBoundedPrintV(storage + length, GetCapacity() - length - 1, format, args);
    storage[GetCapacity() - 1] = 0;
    return result;
}

void FixedString::AssignWide(const FixedWideString& text)
{
    if (GetCapacity() == 0)
        return;
    WideToNarrowCopy(GetText(), GetCapacity(), text.GetCapacity() ? text.GetText() : nullptr);
}

void FixedString::MakeUpper()
{
    char* storage = GetText();
    for (uint32_t i = 0, length = GetLength(); i < length; ++i)
        if (storage[i] >= 'a' && storage[i] <= 'z')
            storage[i] = char(storage[i] - 32);
}

void FixedString::Truncate(uint32_t length)
{
    // A length past the current end but inside the storage leaves the visible text as it was.
    if (length < GetCapacity())
        GetText()[length] = 0;
}

void FixedString::Fill(char character)
{
    if (GetCapacity() == 0)
        return;
    std::memset(GetText(), character, GetCapacity());
    GetText()[GetCapacity() - 1] = 0;
}

uint32_t FixedString::FindChar(char character, int32_t after) const
{
    const uint32_t length = GetLength();
    // Passing the previous hit back continues the search: for ',' in "a,b,c", -1 gives 1, 1 gives
    // 3, and 3 gives kNotFound.
    if (after < -1 || (after >= 0 && uint32_t(after) >= length))
        return kNotFound;
    const char* text = GetText();
    for (uint32_t i = uint32_t(after + 1); i < length; ++i)
        if (text[i] == character)
            return i;
    return kNotFound;
}

uint32_t FixedString::FindLastChar(char character) const
{
    const char* text = GetText();
    // Testing before the decrement keeps the unsigned index from wrapping on an empty text.
    for (uint32_t i = GetLength(); i-- > 0;)
        if (text[i] == character)
            return i;
    return kNotFound;
}

uint32_t FixedString::Find(const char* text, uint32_t start) const
{
    const uint32_t length = GetLength();
    if (text == nullptr || start > length)
        return kNotFound;
    const char* at = std::strstr(GetText() + start, text);
    return at ? uint32_t(at - GetText()) : kNotFound;
}

bool FixedString::StartsWith(const char* text) const
{
    if (text == nullptr)
        return false;
    const size_t count = std::strlen(text);
    return count <= GetLength() && std::memcmp(GetText(), text, count) == 0;
}

void FixedString::Substring(FixedString& output, uint32_t start, uint32_t count) const
{
    if (output.GetCapacity() == 0)
        return;
    char* out = output.GetText();
    const uint32_t length = GetLength();
    if (&output == this || start > length)
    {
        if (&output != this)
            out[0] = 0;
        return;
    }
    // Comparing with length - start avoids overflow in start + count: length 10, start 7 and a
    // huge count keep 3 characters.
    uint32_t kept = count < length - start ? count : length - start;
    if (kept > output.GetCapacity() - 1)
        kept = output.GetCapacity() - 1;
    std::memcpy(out, GetText() + start, kept);
    out[kept] = 0;
}

bool FixedString::Field(uint32_t index, char separator, FixedString& output) const
{
    const uint32_t length = GetLength();
    const char* text = GetText();
    uint32_t begin = 0;
    for (uint32_t field = 0; field < index; ++field)
    {
        while (begin < length && text[begin] != separator)
            ++begin;
        // Running out of text before a separator means the field is missing, whereas "a,," still
        // has an empty field 2.
        if (begin >= length)
        {
            output.Truncate(0);
            return false;
        }
        ++begin;
    }
    uint32_t end = begin;
    while (end < length && text[end] != separator)
        ++end;
    Substring(output, begin, end - begin);
    return true;
}

void AddToEachByte(char* text, uint32_t count)
{
    if (text == nullptr)
        return;
    // There is no letter test, so 'A' becomes 'a' but '0' becomes 'P'.
    for (uint32_t i = 0; i < count && text[i]; ++i)
        text[i] = char(text[i] + 32);
}

const char* Utf8StepBack(const char** text)
{
    const char* p = *text - 1;
    // Continuation bytes have the top bits 10, so from just after C3 A9 this passes A9 and stops
    // on C3. A non-continuation byte must precede the starting position, as nothing else ends the
    // loop.
    while ((static_cast<unsigned char>(*p) & 0xC0u) == 0x80u)
        --p;
    *text = p;
    return p;
}

bool FixedString::Equals(const char* text) const
{
    if (text == nullptr)
        return false;
    const size_t count = std::strlen(text);
    return count == GetLength() && std::memcmp(GetText(), text, count) == 0;
}
