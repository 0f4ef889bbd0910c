#pragma once
#include <cstdint>

#include "core/text/utf8.h"

// The renderer's UTF-8 helpers over terminated byte strings (Basic Multilingual Plane only, one
// 16-bit code per character). Decoding is core's (DecodeUtf8Char, Utf8ToUtf16, Utf16ToUtf8).
// Capacities count the terminator and are in the destination's unit; every bounded operation
// terminates its output and never leaves a cut character at its end.

uint32_t Utf8ByteLength(const char* text);
// Bytes of the character at p: a byte the decoder cannot read counts as one, the terminator as 0.
inline uint32_t Utf8CharLength(const char* p)
{
    uint32_t length = 0;
    DecodeUtf8Char(p, &length);
    return length == 0 && *p != 0 ? 1 : length;
}
inline bool IsAsciiDigit(char c)
{
    return c >= '0' && c <= '9';
}
uint32_t Utf16Length(const char16_t* text);

// Copy with the terminator / append at dst's terminator; both return the terminator written.
char* Utf8Copy(char* dst, const char* src);
char* Utf8Append(char* dst, const char* src);
bool Utf8Equal(const char* a, const char* b);

// The conversions for text whose destination was sized from the source: Utf8Length + 1 units,
// or three bytes a unit plus one. Outside text goes through the bounded forms.
void Utf8ToUtf16Unbounded(const char* src, char16_t* dst);
void Utf16ToUtf8Unbounded(const char16_t* src, char* dst);

// Copies at most capacity bytes; when the capacity was reached the last character is removed
// whole, so the result and its terminator fit and end on a character boundary.
void Utf8CopyTruncate(char* dst, const char* src, uint32_t capacity);
// For a buffer filled byte-wise up to size bytes: unless a terminator is already among them,
// the character that reaches the last byte is removed.
void Utf8TerminateAtCharBoundary(char* buffer, uint32_t size);
// At most capacity - 1 bytes, a-z raised to A-Z, every other byte as it is.
void Utf8CopyUpperAscii(char* dst, const char* src, uint32_t capacity);

// The index-th character (counted by first bytes) copied to out (room for 5 bytes), terminated
// when terminate is 1. Returns the byte after the copy, or null (out terminated) when the text
// has no such character.
char* Utf8CharAt(const char* src, char* out, uint32_t index, uint32_t terminate);
// Inserts the character at `character` before the index-th character of a string held in
// capacity bytes (at the end when index is the character count). False, and the string as it
// was, when the index is past the end or the result would not fit.
bool Utf8InsertChar(char* string, uint32_t capacity, const char* character, uint32_t index);
// Removes the index-th character; an index at or past the count leaves the string as it is.
void Utf8RemoveChar(char* string, uint32_t index);
// Copies src with every occurrence of pattern replaced; at most capacity bytes, the last
// character removed whole when the capacity was reached. Returns the bytes counted before that
// removal. An empty pattern matches nothing.
uint32_t Utf8ReplaceAll(const char* src, char* dst, const char* pattern, const char* replacement,
                        uint32_t capacity);

bool IsLegalUtf8Char(const char* text);
bool IsValidUtf8(const char* text);

// Room FormatInteger may need: sign, 32 digits, six 4-byte separators and the terminator.
constexpr uint32_t FormatIntegerCapacity = 1 + 32 + 6 * 4 + 1;

// Decimal digits of value, grouped by threes with groupSeparator (a UTF-8 character; null or
// empty for none), zero-padded to minDigits (at most 32 digits in all). Returns the terminator.
char* FormatInteger(char* dst, int64_t value, uint32_t minDigits, const char* groupSeparator);
// The truncated integer part as FormatInteger writes it, then for decimals 1-9 the separator
// and exactly that many fraction digits. Returns the terminator.
char* FormatFloat(char* dst, double value, uint32_t decimals, const char* groupSeparator,
                  const char* decimalSeparator);
// Copies format with "%1" ... "%9" replaced by arguments[0] ... arguments[8]; a number with no
// argument (0, or at or past argumentCount) is copied as it stands. At most capacity bytes, the
// last character removed whole when the capacity was reached. Returns the terminator.
char* SubstituteArguments(char* dst, const char* format, uint32_t capacity, const char* const* arguments,
                          uint32_t argumentCount);
