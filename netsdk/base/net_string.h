#pragma once
// Bounded text helpers shared by the SDK's modules. A destination is given with its full size,
// is always left terminated, and nothing is written past the size.
#include <cstdarg>
#include <cstddef>
#include <cstdint>

// The C library's formatter: the length when the text fits below size, else the buffer is
// emptied and 0 returned (never a cut text).
int32_t NetSnzPrintf(char* buffer, int32_t size, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
int32_t NetVsnzPrintf(char* buffer, int32_t size, const char* format, va_list args)
    __attribute__((format(printf, 3, 0)));

// The SDK's own formatter, with "%a" (a dotted IPv4 address) and "%C" (a four-character code).
// Floating-point conversions print "(unsupported)"; "%n" takes its argument and writes nothing.
// The format must be the program's own text, never something that came from outside.
int32_t NetVsnPrintf(char* buffer, int32_t size, const char* format, va_list args);

const char* NetStrIStr(const char* text, const char* pattern);
int32_t NetStrICmp(const char* a, const char* b);
int32_t NetStrNICmp(const char* a, const char* b, uint32_t count);
char* NetStrNzCpy(char* destination, const char* source, int32_t size);
int32_t NetStrSubzCpy(char* destination, int32_t size, const char* source, int32_t count);
int32_t NetStrNzCat(char* destination, const char* source, int32_t size);
int32_t NetStrSubzCat(char* destination, int32_t size, const char* source, int32_t count);
