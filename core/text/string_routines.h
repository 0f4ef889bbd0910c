#pragma once
#include <cstddef>
#include <cstdint>

// The engine libraries' own memory and text routines, so they do not lean on the C runtime.
// Buffers belong to the caller and must be large enough; only the operations with a count bound
// their output. Each text routine exists for 8-bit characters and for 16-bit units.

void MemFill32(void* destination, uint32_t pattern, size_t count);
void MemFill8(void* destination, uint8_t value, size_t count);
void MemFill16(void* destination, uint16_t value, size_t count);
void MemZero(void* destination, size_t count);
void MemFill24(const void* pattern3, void* destination, size_t count);
void MemFill128(void* destination, const void* pattern16, size_t count);
// Repeats a pattern of any size; a count that is not a multiple of it ends with a partial one.
void MemFillPattern(void* destination, const void* pattern, size_t count, size_t patternSize);
void MemMove(void* destination, const void* source, size_t count);
// Bytes compare as signed values; -1, 0 or 1.
int MemCompare(const void* a, const void* b, size_t count);

size_t StrLength(const char* text);
size_t StrLength(const char16_t* text);
char* StrCopy(char* destination, const char* source);
char16_t* StrCopy(char16_t* destination, const char16_t* source);
char* StrAppend(char* destination, const char* source);
char16_t* StrAppend(char16_t* destination, const char16_t* source);
// -1, 0 or 1; 8-bit characters compare as signed values, 16-bit units as unsigned.
int StrCompare(const char* a, const char* b);
int StrCompare(const char16_t* a, const char16_t* b);
int StrCompareN(const char* a, const char* b, size_t count);
int StrCompareN(const char16_t* a, const char16_t* b, size_t count);
// 'A'..'Z' folded; a count of SIZE_MAX means no limit.
int StrCompareNoCase(const char* a, const char* b, size_t count);
int StrCompareNoCase(const char16_t* a, const char16_t* b, size_t count);
inline int StrICompare(const char* a, const char* b)
{
    return StrCompareNoCase(a, b, SIZE_MAX);
}
inline int StrICompare(const char16_t* a, const char16_t* b)
{
    return StrCompareNoCase(a, b, SIZE_MAX);
}
// Copies up to count characters; terminates only when the source ended within count.
char* StrCopyN(char* destination, const char* source, size_t count);
char16_t* StrCopyN(char16_t* destination, const char16_t* source, size_t count);
// Appends up to count characters and terminates.
char* StrAppendN(char* destination, const char* source, size_t count);
char16_t* StrAppendN(char16_t* destination, const char16_t* source, size_t count);
char* StrCopyUpper(char* destination, const char* source);
char16_t* StrCopyUpper(char16_t* destination, const char16_t* source);
char* StrCopyLower(char* destination, const char* source);
char16_t* StrCopyLower(char16_t* destination, const char16_t* source);
// First letter, and the first letter after any separator, upper case; other letters lower case.
char* StrCopyTitle(char* destination, const char* source, const char* separators);
char16_t* StrCopyTitle(char16_t* destination, const char16_t* source, const char16_t* separators);
// Searching for the terminator finds it.
const char* StrFindChar(const char* text, char character);
const char16_t* StrFindChar(const char16_t* text, char16_t character);
const char* StrFindLastChar(const char* text, char character);
const char16_t* StrFindLastChar(const char16_t* text, char16_t character);
const char* StrFindText(const char* text, const char* part);
const char16_t* StrFindText(const char16_t* text, const char16_t* part);
// Skips leading delimiters and returns the following run of non-delimiters and its length;
// null and 0 when there is none.
const char* StrFindToken(const char* text, const char* delimiters, size_t* length);
const char16_t* StrFindToken(const char16_t* text, const char16_t* delimiters, size_t* length);
// Skips the token at the start of text, then finds the next one as StrFindToken.
const char* StrNextToken(const char* text, const char* delimiters, size_t* length);
const char16_t* StrNextToken(const char16_t* text, const char16_t* delimiters, size_t* length);

// Null for an empty text; never finds the terminator.
const char16_t* WideFindChar(const char16_t* text, char16_t unit);
// Each unit's low byte.
char* WideToNarrowLowByte(char* destination, const char16_t* source);
// Bytes as units 0..255.
char16_t* NarrowToWideZeroExtend(char16_t* destination, const char* source);
bool WideIsInSet(char16_t unit, const char16_t* set);
bool WideIsSpace(char16_t unit);
