#pragma once
#include <cstdarg>
#include <cstddef>

// The C library's bounded print with the results the game's code was written against: at most
// count characters, then a terminator, so the buffer must hold count + 1 characters. The
// result is the printed length when it fits in count characters, else -1 (also on an encoding
// error). A size of "I64" in a conversion is read as "ll".
int PlatformBoundedPrintV(char* buffer, size_t count, const char* format, va_list args);

// Bounded formatted print of the game's 8-bit texts. The text always ends within size: when
// the print fails or fills size characters, it is cut to size - 1 characters and size - 1 is
// returned; otherwise the printed length. A size of 0 (or no buffer) writes nothing and gives 0.
int FormatToBuffer(char* buffer, size_t size, const char* format, ...);
int FormatToBufferV(char* buffer, size_t size, const char* format, va_list args);
