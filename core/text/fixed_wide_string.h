#pragma once
#include <cstdint>

#include "core/text/number_format.h"

class FixedString;
class IAllocator;

// Bounded copies: each writes at most capacity - 1 units or characters and a terminator, and
// returns the end of what it wrote (WideToNarrowCopy returns the destination). A capacity of 0
// writes nothing.
char16_t* WideStringCopyN(char16_t* destination, uint32_t capacity, const char16_t* source, uint32_t count);
// Bytes widen as signed values, so 0x80..0xFF become 0xFF80..0xFFFF.
char16_t* NarrowToWideCopy(char16_t* destination, uint32_t capacity, const char* source);
// Units above 127 become '?'.
char* WideToNarrowCopy(char* destination, uint32_t capacity, const char16_t* source);
// a - b as a 16-bit difference with 'A'..'Z' folded to lower case.
int WideUnitCompareNoCase(char16_t a, char16_t b);

// UTF-16 text in a buffer its owner provides. The length is never stored: every operation
// measures up to the terminator. Every write cuts the text to capacity - 1 units and keeps it
// terminated; a string without a buffer (capacity 0) ignores writes and reads as empty.
class FixedWideString
{
public:
    static constexpr uint32_t kNotFound = 0x7FFFFFFF;

    FixedWideString() = default;
    // Takes the buffer as it is; its contents must already be terminated within capacity.
    FixedWideString(char16_t* buffer, uint32_t capacity) : m_text(buffer), m_capacity(capacity) {}

    char16_t* GetText() { return m_text; }
    const char16_t* GetText() const { return m_text; }
    uint32_t GetCapacity() const { return m_capacity; }
    uint32_t GetLength() const;
    // Writes a terminator at position when 0 <= position < capacity.
    void Terminate(int32_t position);

    FixedWideString& Assign(const FixedWideString& source);
    FixedWideString& Assign(const char16_t* source);
    // As Assign; true when the source did not fit (its length >= capacity).
    bool AssignReportTruncation(const char16_t* source);
    void AssignNarrow(const char* text);
    void AssignUtf8(const char* text);
    // Assigning the number 0 empties the text; any other number leaves it.
    void Clear(int number);

    void AppendText(const char16_t* text);
    void AppendText(const FixedWideString& text);
    void AppendNarrow(const char* text);
    void AppendUtf8(const char* text);
    void AppendChar(char16_t unit);
    // Needs position <= length and room for one more unit, else does nothing.
    void InsertChar(char16_t unit, uint32_t position);
    void EraseChar(uint32_t position);

    void SetInt(int64_t value, bool groupDigits, uint32_t signMode, int minimumDigits);
    void SetFloat(float value, int decimals, bool groupDigits, uint32_t signMode, int minimumDigits);
    void AppendInt(int32_t value, const NumberFormat& format = kDefaultNumberFormat);
    void AppendInt64(int64_t value, const NumberFormat& format = kDefaultNumberFormat);
    void AppendFloat(float value, const NumberFormat& format = kDefaultNumberFormat);

    // Stream forms: text, and numbers in the default number format.
    FixedWideString& operator<<(const char16_t* text);
    FixedWideString& operator<<(const FixedWideString& text);
    FixedWideString& operator<<(int32_t value);
    FixedWideString& operator<<(int64_t value);
    FixedWideString& operator<<(float value);
    FixedWideString& operator<<(uint8_t value);

    // Signed 16-bit difference of the first differing units; 0 when equal.
    int Compare(const char16_t* other, bool ignoreCase) const;
    int Compare(const FixedWideString& other, bool ignoreCase) const;
    bool Equals(const char16_t* other) const;
    bool Equals(const FixedWideString& other) const;
    // The first run of decimal digits, one separator (',' or '.') allowed between two digits:
    // its value (the digits only, held to the 32-bit range), start and length in units. False,
    // with start -1 and value 0, when the text has no digit.
    bool FindNumber(int32_t& value, int32_t& start, int32_t& length) const;
    bool NotEquals(const char16_t* other) const { return !Equals(other); }
    bool NotEquals(const FixedWideString& other) const { return !Equals(other); }

    // The count units from start when 0 <= start, 0 <= count and start + count <= length (cut
    // to the output's capacity); otherwise the output is left empty.
    void Substring(FixedWideString& output, int32_t start, int32_t count) const;
    // Appends the same range; returns the output's old length plus count, or this string's
    // length when the range is invalid (nothing is appended then).
    uint32_t AppendSubstringTo(FixedWideString& output, int32_t start, int32_t count) const;
    // The index-th field split at the separator; false when the text has fewer fields.
    bool Field(uint32_t index, char16_t separator, FixedWideString& output) const;

    // Units above 127 become '?'.
    const char* ToFixedString(FixedString& output) const;
    char* ToNarrow(char* buffer, uint32_t size) const;
    void ToUtf8(char* buffer, uint32_t size) const;

    // Reads the first number of the text, skipping group separators between digits. position
    // is -1 and value and units 0 when the text has no digit.
    void ParseNumber(int32_t& value, int32_t& firstDigitPosition, uint32_t& unitsUsed) const;

    // Takes a buffer of length + 1 units from the allocator and copies (or decodes) the text
    // into it. False, with the string left empty and bufferless, when the allocator fails.
    bool AllocateCopy(const char16_t* text, IAllocator& allocator);
    bool AllocateCopy(const char* utf8Text, IAllocator& allocator);
    // Returns the buffer to the allocator it came from; text and capacity become 0.
    void Release(IAllocator& allocator);

private:
    bool HasRoom() const { return m_text != nullptr && m_capacity != 0; }
    bool AllocateUnits(uint32_t units, IAllocator& allocator);

    char16_t* m_text = nullptr;
    uint32_t m_capacity = 0;
};

// A FixedWideString with its units right behind the two fields. Copies point at their own
// storage.
template <uint32_t N> class FixedWideStringN : public FixedWideString
{
    static_assert(N >= 1, "a fixed string needs room for its terminator");

public:
    FixedWideStringN() : FixedWideString(m_storage, N) { m_storage[0] = 0; }
    explicit FixedWideStringN(const char16_t* text) : FixedWideStringN() { Assign(text); }
    FixedWideStringN(const FixedWideStringN& other) : FixedWideStringN() { Assign(other); }
    FixedWideStringN& operator=(const FixedWideStringN& other)
    {
        Assign(other);
        return *this;
    }

private:
    char16_t m_storage[N];
};

// Integer to UTF-16 text (capacity counts the terminator): sign, then digits with optional group
// separators and leading zeros; when room ends the least significant digits are lost.
void FormatWideInt(char16_t* destination, uint32_t capacity, int64_t value, bool groupDigits,
                   uint32_t signMode, int minimumDigits);
// Real to UTF-16 text: integer part as above, then the decimal point and the truncated fraction.
void FormatWideFloat(char16_t* destination, uint32_t capacity, float value, int decimals, bool groupDigits,
                     uint32_t signMode, int minimumDigits);
