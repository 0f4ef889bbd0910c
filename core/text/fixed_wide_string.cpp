/*
 * Edits UTF-16 text inside a buffer of fixed capacity, measuring up to the terminator anew because
 * no length is kept. A typical write checks HasRoom, finds the end of the text and passes the rest
 * of the buffer to a copy helper, a UTF-8 converter or a number formatter. The capacity handed
 * over includes the terminator's place, so a cut result still ends properly. Number output and
 * ParseNumber share the current group separator. A buffer obtained through AllocateCopy must go
 * back through Release with the same allocator.
 */
#include "core/text/fixed_wide_string.h"

#include <cmath>
#include <cstring>

#include "core/memory/allocator.h"
#include "core/text/fixed_string.h"
#include "core/text/utf8.h"

static_assert(sizeof(FixedWideString) == 16, "text pointer and capacity");
static_assert(sizeof(FixedWideStringN<8>) == 16 + 8 * sizeof(char16_t), "units follow the fields");

namespace
{
uint32_t WideLength(const char16_t* text)
{
    uint32_t length = 0;
    if (text != nullptr)
        while (text[length])
            ++length;
    return length;
}

// Folds the 26 ASCII letters only; an accented capital such as 0x00C9 stays as it is, so a
// comparison without case still tells it from 0x00E9.
char16_t FoldUnit(char16_t unit)
{
    return (unit >= u'A' && unit <= u'Z') ? char16_t(unit + 32) : unit;
}

char NarrowUnit(char16_t unit)
{
    return unit > 127 ? '?' : char(unit);
}

// Null reads as an empty text. The loop ends at the first difference or when both texts end
// together, so neither is read past its terminator. Two different 16-bit units never give a
// difference of 0, which is what lets Equals test the result against 0.
int CompareUnits(const char16_t* a, const char16_t* b, bool ignoreCase)
{
    static const char16_t kEmpty[1] = {0};
    a = a ? a : kEmpty;
    b = b ? b : kEmpty;
    for (;; ++a, ++b)
    {
        const char16_t x = ignoreCase ? FoldUnit(*a) : *a;
        const char16_t y = ignoreCase ? FoldUnit(*b) : *b;
        if (x != y || x == 0)
            return int(int16_t(uint16_t(x - y)));
    }
}

constexpr float kFloatPowersOfTen[10] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f};

// Saturating conversion of a non-negative real to an integer, so that huge or not-a-number
// values print as the largest (or no) number instead of whatever the processor gives.
uint64_t TruncateToU64(double value)
{
    // The negation also catches not-a-number, for which every ordered comparison is false.
    if (!(value >= 0.0))
        return 0;
    // As a double this literal is 2^64, so a value below it fits the cast.
    if (value >= 18446744073709551615.0)
        return UINT64_MAX;
    return uint64_t(value);
}
} // namespace

char16_t* WideStringCopyN(char16_t* destination, uint32_t capacity, const char16_t* source, uint32_t count)
{
    if (destination == nullptr || capacity == 0)
        return destination;
    uint32_t limit = capacity - 1 < count ? capacity - 1 : count;
    uint32_t i = 0;
    if (source != nullptr)
        for (; i < limit && source[i]; ++i)
            destination[i] = source[i];
    destination[i] = 0;
    return destination + i;
}

char16_t* NarrowToWideCopy(char16_t* destination, uint32_t capacity, const char* source)
{
    if (destination == nullptr || capacity == 0)
        return destination;
    uint32_t i = 0;
    if (source != nullptr)
        for (; i + 1 < capacity && source[i]; ++i)
            destination[i] = char16_t(int16_t(static_cast<signed char>(source[i])));
    destination[i] = 0;
    return destination + i;
}

char* WideToNarrowCopy(char* destination, uint32_t capacity, const char16_t* source)
{
    if (destination == nullptr || capacity == 0)
        return destination;
    uint32_t i = 0;
    if (source != nullptr)
        for (; i + 1 < capacity && source[i]; ++i)
            destination[i] = NarrowUnit(source[i]);
    destination[i] = 0;
    return destination;
}

int WideUnitCompareNoCase(char16_t a, char16_t b)
{
    return int(int16_t(uint16_t(FoldUnit(a) - FoldUnit(b))));
}

// Writes the sign first, collects the digits backwards in units and then copies them out in
// reading order, so a short buffer keeps the leading digits: -123456 in capacity 4 gives "-12".
void FormatWideInt(char16_t* destination, uint32_t capacity, int64_t value, bool groupDigits,
                   uint32_t signMode, int minimumDigits)
{
    if (destination == nullptr || capacity == 0)
        return;
    char16_t* const last = destination + (capacity - 1);
    char16_t* out = destination;

    const bool negative = value < 0;
    // signMode 1 forces a minus and 2 a plus whatever the value, so -5 with mode 2 prints "+5";
    // other modes show a sign only for negative values.
    if (signMode == 2 || signMode == 1 || negative)
    {
        if (out < last)
            *out++ = signMode == 2 ? u'+' : u'-';
    }
    // Negating as unsigned also works for INT64_MIN, whose magnitude 2^63 has no int64_t form.
    uint64_t magnitude = negative ? 0 - uint64_t(value) : uint64_t(value);

    // Least significant first; separators share the 26 places with the digits.
    char16_t units[26];
    int used = 0;
    int digits = 0;
    int sinceSeparator = 0;
    const char16_t separator = GetGroupSeparator();
    while (used < 26)
    {
        // Zero still yields one digit because digits must be above 0. This test precedes the
        // separator step, so 123 ends without a leading comma, while 42 with five digits and
        // grouping is built as 2, 4, 0, separator, 0, 0 and prints "00,042".
        if (magnitude == 0 && digits >= minimumDigits && digits > 0)
            break;
        if (groupDigits && sinceSeparator == 3)
        {
            units[used++] = separator;
            sinceSeparator = 0;
            continue;
        }
        units[used++] = char16_t(u'0' + magnitude % 10);
        magnitude /= 10;
        ++digits;
        ++sinceSeparator;
    }
    while (used > 0 && out < last)
        *out++ = units[--used];
    *out = 0;
}

void FormatWideFloat(char16_t* destination, uint32_t capacity, float value, int decimals, bool groupDigits,
                     uint32_t signMode, int minimumDigits)
{
    if (destination == nullptr || capacity == 0)
        return;
    // The sign is written here because the whole part can lose it: -0.5 truncates to 0, for which
    // FormatWideInt adds no minus of its own. With capacity 1 the sign is dropped and the
    // terminator keeps its place.
    if (value < 0.0f)
    {
        if (capacity > 1)
        {
            *destination++ = u'-';
            --capacity;
        }
        value = -value;
    }
    const float whole = std::trunc(value);
    const uint64_t wholeDigits = TruncateToU64(whole);
    FormatWideInt(destination, capacity, int64_t(wholeDigits > uint64_t(INT64_MAX) ? INT64_MAX : wholeDigits),
                  groupDigits, signMode, minimumDigits);
    if (decimals <= 0)
        return;
    const uint32_t length = WideLength(destination);
    // The point is written only if it and the terminator fit: "123" in capacity 4 stays "123", in
    // capacity 5 it becomes "123.".
    if (length + 1 >= capacity)
        return;
    destination[length] = GetDecimalPoint();
    destination[length + 1] = 0;

    float scale;
    if (decimals <= 9)
        scale = kFloatPowersOfTen[decimals];
    else
    {
        scale = kFloatPowersOfTen[9];
        for (int i = 9; i < decimals; ++i)
            scale *= 10.0f;
    }
    // The fraction is truncated: 1.999 with 2 decimals gives about 99.9 and prints 99. Passing
    // decimals as the minimum digit count restores leading zeros, so 0.05 becomes 5 and then "05".
    // For infinity the subtraction gives not-a-number, which prints as zeros.
    const float fraction = (value - whole) * scale;
    const uint64_t fractionDigits = TruncateToU64(fraction);
    FormatWideInt(destination + length + 1, capacity - length - 1,
                  int64_t(fractionDigits > uint64_t(INT64_MAX) ? INT64_MAX : fractionDigits), false, 0,
                  decimals);
}

uint32_t FixedWideString::GetLength() const
{
    return HasRoom() ? WideLength(m_text) : 0;
}

void FixedWideString::Terminate(int32_t position)
{
    if (m_text != nullptr && position >= 0 && uint32_t(position) < m_capacity)
        m_text[position] = 0;
}

FixedWideString& FixedWideString::Assign(const FixedWideString& source)
{
    if (&source != this)
        Assign(source.HasRoom() ? source.m_text : nullptr);
    return *this;
}

FixedWideString& FixedWideString::Assign(const char16_t* source)
{
    AssignReportTruncation(source);
    return *this;
}

bool FixedWideString::AssignReportTruncation(const char16_t* source)
{
    if (!HasRoom())
        return WideLength(source) != 0;
    if (source == m_text)
        return false;
    const uint32_t length = WideLength(source);
    const uint32_t kept = length < m_capacity ? length : m_capacity - 1;
    // The source may overlap our own buffer (a tail of this text).
    std::memmove(m_text, source, kept * sizeof(char16_t));
    m_text[kept] = 0;
    return length >= m_capacity;
}

void FixedWideString::AssignNarrow(const char* text)
{
    NarrowToWideCopy(HasRoom() ? m_text : nullptr, m_capacity, text);
}

void FixedWideString::AssignUtf8(const char* text)
{
    if (HasRoom())
        Utf8ToUtf16(text, m_text, m_capacity);
}

void FixedWideString::Clear(int number)
{
    if (number == 0 && HasRoom())
        m_text[0] = 0;
}

void FixedWideString::AppendText(const char16_t* text)
{
    if (!HasRoom() || text == nullptr)
        return;
    const uint32_t length = GetLength();
    const uint32_t room = m_capacity - length;
    // The source is measured before the copy begins. If it is a tail of this same text, the copy
    // overwrites the very terminator that ends it.
    const uint32_t count = WideLength(text);
    const uint32_t kept = count < room ? count : room - 1;
    std::memmove(m_text + length, text, kept * sizeof(char16_t));
    m_text[length + kept] = 0;
}

void FixedWideString::AppendText(const FixedWideString& text)
{
    if (!text.HasRoom())
        return;
    if (&text == this)
    {
        // Appending to itself: the source grows under the copy, so copy the old length only.
        const uint32_t length = GetLength();
        const uint32_t room = m_capacity - length;
        const uint32_t kept = length < room ? length : room - 1;
        std::memmove(m_text + length, m_text, kept * sizeof(char16_t));
        m_text[length + kept] = 0;
        return;
    }
    AppendText(text.m_text);
}

void FixedWideString::AppendNarrow(const char* text)
{
    if (!HasRoom())
        return;
    const uint32_t length = GetLength();
    NarrowToWideCopy(m_text + length, m_capacity - length, text);
}

void FixedWideString::AppendUtf8(const char* text)
{
    if (!HasRoom())
        return;
    const uint32_t length = GetLength();
    Utf8ToUtf16(text, m_text + length, m_capacity - length);
}

void FixedWideString::AppendChar(char16_t unit)
{
    if (!HasRoom())
        return;
    const uint32_t length = GetLength();
    if (length + 1 >= m_capacity)
        return;
    m_text[length] = unit;
    m_text[length + 1] = 0;
}

void FixedWideString::InsertChar(char16_t unit, uint32_t position)
{
    if (!HasRoom())
        return;
    const uint32_t length = GetLength();
    if (position > length || length + 1 >= m_capacity)
        return;
    // The count takes in the terminator, so the shifted text stays ended: "ac" with position 1
    // moves "c" and the 0. The ranges overlap, hence memmove.
    std::memmove(m_text + position + 1, m_text + position, (length - position + 1) * sizeof(char16_t));
    m_text[position] = unit;
}

void FixedWideString::EraseChar(uint32_t position)
{
    const uint32_t length = GetLength();
    if (position >= length)
        return;
    std::memmove(m_text + position, m_text + position + 1, (length - position) * sizeof(char16_t));
}

void FixedWideString::SetInt(int64_t value, bool groupDigits, uint32_t signMode, int minimumDigits)
{
    if (HasRoom())
        FormatWideInt(m_text, m_capacity, value, groupDigits, signMode, minimumDigits);
}

void FixedWideString::SetFloat(float value, int decimals, bool groupDigits, uint32_t signMode,
                               int minimumDigits)
{
    if (HasRoom())
        FormatWideFloat(m_text, m_capacity, value, decimals, groupDigits, signMode, minimumDigits);
}

void FixedWideString::AppendInt(int32_t value, const NumberFormat& format)
{
    AppendInt64(value, format);
}

void FixedWideString::AppendInt64(int64_t value, const NumberFormat& format)
{
    if (!HasRoom())
        return;
    const uint32_t length = GetLength();
    // Formats straight into the free tail, so truncation falls on the last digits of the new
    // number and the older text is untouched.
    FormatWideInt(m_text + length, m_capacity - length, value, format.groupDigits != 0, format.signMode,
                  format.minimumDigits);
}

void FixedWideString::AppendFloat(float value, const NumberFormat& format)
{
    if (!HasRoom())
        return;
    const uint32_t length = GetLength();
    FormatWideFloat(m_text + length, m_capacity - length, value, format.decimals, format.groupDigits != 0,
                    format.signMode, format.minimumDigits);
}

FixedWideString& FixedWideString::operator<<(const char16_t* text)
{
    AppendText(text);
    return *this;
}

FixedWideString& FixedWideString::operator<<(const FixedWideString& text)
{
    AppendText(text);
    return *this;
}

FixedWideString& FixedWideString::operator<<(int32_t value)
{
    AppendInt(value);
    return *this;
}

FixedWideString& FixedWideString::operator<<(int64_t value)
{
    AppendInt64(value);
    return *this;
}

FixedWideString& FixedWideString::operator<<(float value)
{
    AppendFloat(value);
    return *this;
}

FixedWideString& FixedWideString::operator<<(uint8_t value)
{
    AppendInt(value);
    return *this;
}

int FixedWideString::Compare(const char16_t* other, bool ignoreCase) const
{
    return CompareUnits(HasRoom() ? m_text : nullptr, other, ignoreCase);
}

int FixedWideString::Compare(const FixedWideString& other, bool ignoreCase) const
{
    return Compare(other.HasRoom() ? other.m_text : nullptr, ignoreCase);
}

bool FixedWideString::Equals(const char16_t* other) const
{
    return Compare(other, false) == 0;
}

bool FixedWideString::FindNumber(int32_t& value, int32_t& start, int32_t& length) const
{
    value = 0;
    start = -1;
    length = 0;
    const uint32_t count = GetLength();
    const auto isDigit = [](char16_t c) { return c >= u'0' && c <= u'9'; };
    uint32_t i = 0;
    while (i < count && !isDigit(m_text[i]))
        ++i;
    if (i == count)
        return false;
    start = int32_t(i);
    int64_t number = 0;
    bool separatorUsed = false;
    // Accepts a separator only before another digit and only once: "1.5.6" gives 15 with length 3,
    // and "12, 3" stops after 12. Both characters count whatever the language separators are,
    // unlike in ParseNumber.
    for (; i < count; ++i)
    {
        const char16_t c = m_text[i];
        // The 64-bit sum is clamped on each digit, so it cannot overflow, and an overlong run
        // stays at 0x7FFFFFFF while its length keeps counting.
        if (isDigit(c))
            number = number * 10 + (c - u'0') > 0x7FFFFFFF ? 0x7FFFFFFF : number * 10 + (c - u'0');
        else if (!separatorUsed && (c == u',' || c == u'.') && i + 1 < count && isDigit(m_text[i + 1]))
            separatorUsed = true;
        else
            break;
    }
    value = int32_t(number);
    length = int32_t(i) - start;
    return true;
}

bool FixedWideString::Equals(const FixedWideString& other) const
{
    return Compare(other, false) == 0;
}

void FixedWideString::Substring(FixedWideString& output, int32_t start, int32_t count) const
{
    // Clearing first means an invalid range leaves nothing old behind. It also means that passing
    // this string as its own output empties it.
    output.Clear(0);
    if (&output == this)
        return;
    AppendSubstringTo(output, start, count);
}

uint32_t FixedWideString::AppendSubstringTo(FixedWideString& output, int32_t start, int32_t count) const
{
    const uint32_t length = GetLength();
    if (start < 0 || count < 0 || uint64_t(start) + uint64_t(count) > length || &output == this)
        return length;
    const uint32_t oldLength = output.GetLength();
    if (output.HasRoom())
        WideStringCopyN(output.m_text + oldLength, output.m_capacity - oldLength, m_text + start,
                        uint32_t(count));
    // Counts the full range even when the copy was cut: 5 old units and 4 new ones return 9
    // although capacity 8 holds only 7.
    return oldLength + uint32_t(count);
}

bool FixedWideString::Field(uint32_t index, char16_t separator, FixedWideString& output) const
{
    output.Clear(0);
    const uint32_t length = GetLength();
    uint32_t begin = 0;
    for (uint32_t field = 0; field < index; ++field)
    {
        while (begin < length && m_text[begin] != separator)
            ++begin;
        // Running out of text before the index-th separator means there is no such field. A
        // separator at the very end still opens an empty field: in "a;" field 1 exists and field 2
        // does not.
        if (begin >= length)
            return false;
        ++begin; // past the separator
    }
    uint32_t end = begin;
    while (end < length && m_text[end] != separator)
        ++end;
    Substring(output, int32_t(begin), int32_t(end - begin));
    return true;
}

const char* FixedWideString::ToFixedString(FixedString& output) const
{
    output.AssignWide(*this);
    return output.GetText();
}

char* FixedWideString::ToNarrow(char* buffer, uint32_t size) const
{
    return WideToNarrowCopy(buffer, size, HasRoom() ? m_text : nullptr);
}

void FixedWideString::ToUtf8(char* buffer, uint32_t size) const
{
    Utf16ToUtf8(HasRoom() ? m_text : nullptr, buffer, size);
}

void FixedWideString::ParseNumber(int32_t& value, int32_t& firstDigitPosition, uint32_t& unitsUsed) const
{
    firstDigitPosition = -1;
    value = 0;
    unitsUsed = 0;
    const uint32_t length = GetLength();
    uint32_t i = 0;
    while (i < length && !(m_text[i] >= u'0' && m_text[i] <= u'9'))
        ++i;
    if (i >= length)
        return;
    firstDigitPosition = int32_t(i);
    const char16_t separator = GetGroupSeparator();
    // Unsigned so that an overlong number wraps instead of overflowing.
    uint32_t number = 0;
    while (i < length && m_text[i] >= u'0' && m_text[i] <= u'9')
    {
        number = number * 10u + uint32_t(m_text[i] - u'0');
        ++unitsUsed;
        ++i;
        // A separator after a digit is consumed even when no digit comes next: "7," uses 2 units,
        // and "ab12,,3" gives 12 with 3 units used, since the second comma ends the loop.
        if (i < length && m_text[i] == separator)
        {
            ++unitsUsed;
            ++i;
        }
    }
    value = int32_t(number);
}

bool FixedWideString::AllocateUnits(uint32_t units, IAllocator& allocator)
{
    // Drops the old pointer without freeing it, so a string that owns a block must be released
    // before it is allocated again. The fields stay empty on failure.
    m_text = nullptr;
    m_capacity = 0;
    // A length of UINT32_MAX plus 1 wraps to 0. The upper limit keeps the byte size within 32
    // bits: 0x7FFFFFFF units are 0xFFFFFFFE bytes.
    if (units == 0 || units > 0x7FFFFFFFu)
        return false;
    void* block =
        allocator.Allocate(units * uint32_t(sizeof(char16_t)), "FixedWideString::AllocateCopy", 0, 4, 0);
    if (block == nullptr)
        return false;
    m_text = static_cast<char16_t*>(block);
    m_capacity = units;
    return true;
}

bool FixedWideString::AllocateCopy(const char16_t* text, IAllocator& allocator)
{
    const uint32_t length = WideLength(text);
    if (!AllocateUnits(length + 1, allocator))
        return false;
    WideStringCopyN(m_text, m_capacity, text, length);
    return true;
}

bool FixedWideString::AllocateCopy(const char* utf8Text, IAllocator& allocator)
{
    // The size follows the decoded text and not the bytes: "a" and a euro sign take 4 bytes but
    // give 2 units, so the capacity becomes 3.
    if (!AllocateUnits(Utf8Length(utf8Text) + 1, allocator))
        return false;
    Utf8ToUtf16(utf8Text, m_text, m_capacity);
    return true;
}

void FixedWideString::Release(IAllocator& allocator)
{
    // The byte count is derived from m_capacity, so it matches the allocated size. Only a string
    // filled by AllocateCopy belongs here, not one over a borrowed or built-in buffer. Clearing
    // both fields afterwards makes a second Release do nothing.
    if (m_text != nullptr)
        allocator.Free(m_text, m_capacity * uint32_t(sizeof(char16_t)));
    m_text = nullptr;
    m_capacity = 0;
}
