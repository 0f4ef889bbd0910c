#pragma once
#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <type_traits>

class FixedWideString;

// 8-bit text whose storage follows its two header words in the same object. The text is always
// reached through the text offset, so a header copied together with its storage stays valid
// (bundled string elements have this same layout). Every write cuts the text to capacity - 1
// characters and keeps it terminated. Declare instances as FixedStringN<capacity>.
class FixedString
{
public:
    static constexpr uint32_t kNotFound = 0x7FFFFFFF;

    char* GetText() { return reinterpret_cast<char*>(this) + HeaderWord(0); }
    const char* GetText() const { return reinterpret_cast<const char*>(this) + HeaderWord(0); }
    uint32_t GetCapacity() const { return HeaderWord(1); }
    uint32_t GetLength() const;

    void Append(const char* text);
    // Prints into the remaining room (capacity - length - 1 characters) and then sets the last
    // storage character to NUL. Returns the print's result: the printed length, or -1 when it
    // did not fit.
    int AppendFormat(const char* format, ...);
    int AppendFormatV(const char* format, va_list args);
    // Units above 127 become '?'.
    void AssignWide(const FixedWideString& text);
    void MakeUpper();
    // Ends the text at length; a length outside the storage does nothing.
    void Truncate(uint32_t length);
    // Fills the whole storage with the character and terminates it in the last place.
    void Fill(char character);

    // First occurrence at or after after + 1 (after = -1 searches from the start).
    uint32_t FindChar(char character, int32_t after) const;
    uint32_t FindLastChar(char character) const;
    // First occurrence of text at or after start (start <= length).
    uint32_t Find(const char* text, uint32_t start) const;
    bool StartsWith(const char* text) const;
    // The whole text equals the given one, case-sensitive; a null text equals nothing.
    bool Equals(const char* text) const;
    // Up to count characters from start (start <= length), cut to the output's capacity and to
    // the end of this text.
    void Substring(FixedString& output, uint32_t start, uint32_t count) const;
    // The index-th field split at the separator; the last field runs to the end of the text.
    // False (and an empty output) when the text has fewer fields.
    bool Field(uint32_t index, char separator, FixedString& output) const;

protected:
    FixedString() = default;
    // Copying only the header would leave the offset pointing at someone else's storage.
    FixedString(const FixedString&) = default;
    FixedString& operator=(const FixedString&) = default;

private:
    // The header words, text offset (0) and capacity (1), read from the start of the object.
    // FixedStringN holds them itself: with all the data in one class, a string and every record
    // that holds one stay standard-layout, so their layouts can be checked with offsetof.
    uint32_t HeaderWord(uint32_t index) const
    {
        uint32_t word;
        std::memcpy(&word, reinterpret_cast<const char*>(this) + index * sizeof word, sizeof word);
        return word;
    }
};

template <uint32_t N> class FixedStringN : public FixedString
{
    static_assert(N >= 1, "a fixed string needs room for its terminator");

public:
    FixedStringN() : m_textOffset(8), m_capacity(N) { m_storage[0] = 0; }
    explicit FixedStringN(const char* text) : FixedStringN() { Append(text); }
    FixedStringN(const FixedStringN& other) = default;
    FixedStringN& operator=(const FixedStringN& other) = default;

private:
    uint32_t m_textOffset;
    uint32_t m_capacity;
    char m_storage[N];
};

static_assert(sizeof(FixedStringN<4>) == 12, "the storage follows the two header words");
static_assert(std::is_standard_layout_v<FixedStringN<4>>);

// Adds 32 to each of the first count bytes before the terminator.
void AddToEachByte(char* text, uint32_t count);
// Steps *text back one byte, and on over UTF-8 continuation bytes; returns the new position.
const char* Utf8StepBack(const char** text);
inline bool IsAsciiByte(uint8_t byte)
{
    return byte < 0x80;
}
