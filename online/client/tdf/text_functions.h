#pragma once
#include <cstdint>

#include "online/client/core/memory_groups.h"

// The small text functions the online-services client uses instead of the C library's: every
// one that writes takes the size of its destination (terminator included) and never writes past
// it. Null texts read as empty.
namespace Fenra
{
// Difference of the first differing bytes (unsigned), 0 when equal.
int FenraStringCompare(const char* a, const char* b);
// The same with A-Z read as a-z on both sides.
int FenraStringCompareNoCase(const char* a, const char* b);
// The first occurrence of needle; null when either text is null or empty.
const char* FenraStringFind(const char* haystack, const char* needle);
const char* FenraStringFindNoCase(const char* haystack, const char* needle);
// The same within the first count characters of haystack.
const char* FenraStringFindN(const char* haystack, const char* needle, uint32_t count);
const char* FenraStringFindNoCaseN(const char* haystack, const char* needle, uint32_t count);

// At most size - 1 characters, terminated; size 0 writes nothing.
void FenraStringCopy(char* destination, uint32_t size, const char* source);
// At most n characters and at most size - 1, terminated; returns the count copied.
uint32_t FenraStringCopyN(char* destination, uint32_t size, const char* source, uint32_t n);
// n bytes, at most size - 1, terminated; returns the count copied.
uint32_t FenraBytesCopy(char* destination, uint32_t size, const void* source, uint32_t n);
// Appends within size and terminates; returns the new length.
uint32_t FenraStringAppend(char* destination, uint32_t size, const char* source);
uint32_t FenraStringAppendN(char* destination, uint32_t size, const char* source, uint32_t n);
// Bounded formatted print: the length written, or 0 and empty text when the result does not fit.
uint32_t FenraStringPrintf(char* destination, uint32_t size, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

void FenraStringToLower(char* text);
void FenraStringToUpper(char* text);
// A copy of the text made in the group; null when the group refuses.
char* FenraStringDuplicate(const char* text, MemoryGroup group);
// Re-entrant tokenizer: text on the first call, null after; position is the caller's.
char* FenraStringToken(char* text, const char* delimiters, char** position);

// Up to 8 hexadecimal digits, most significant first; any other character counts as digit 0.
uint32_t FenraHexToUInt(const char* text);
// Lower-case hexadecimal text of count bytes; null when size is below 2 x count + 1.
char* FenraBytesToHex(const void* bytes, uint32_t count, char* destination, uint32_t size);
// Decimal text to float; returns the position after the number (text itself when there is none).
const char* FenraStringToFloat(const char* text, float* value);
// FNV-1 of the lower-cased text from 0x811C9DC5.
uint32_t FenraStringHashNoCase(const char* text);

// Writes bytes and big-endian 16-, 32- and 64-bit values into a buffer. A write that would pass
// the capacity is refused. A writer made without a buffer allocates one in memory group 1 and
// frees it when destroyed.
class FenraByteWriter
{
public:
    FenraByteWriter(uint8_t* buffer, uint32_t capacity, uint32_t position = 0, bool owned = false);
    ~FenraByteWriter();
    FenraByteWriter(const FenraByteWriter&) = delete;
    FenraByteWriter& operator=(const FenraByteWriter&) = delete;

    bool writeU8(uint8_t value);
    bool writeU16(uint16_t value);
    bool writeU32(uint32_t value);
    bool writeU64(uint64_t value);

    void reset() { m_position = 0; }
    // Bytes written so far.
    uint32_t getSize() const { return m_position; }
    // Copies the bytes written into destination (at most size); returns the count.
    uint32_t copyTo(uint8_t* destination, uint32_t size) const;
    uint8_t* getBuffer() const { return m_buffer; }
    // A copy of the bytes written made in memory group 1 (the caller frees it there); null when
    // nothing was written or the group refuses.
    uint8_t* duplicate() const;

private:
    bool writeBigEndian(uint64_t value, uint32_t bytes);

    uint8_t* m_buffer;
    uint32_t m_capacity;
    uint32_t m_position;
    bool m_owned;
};
} // namespace Fenra
