#pragma once
#include <cstdint>

// How numbers become UTF-16 text for the UI.
struct NumberFormat
{
    uint8_t groupDigits = 1;  // separator after every three digits, counted from the right
    uint32_t signMode = 0;    // 0: '-' for negatives only; 1: always '-'; 2: always '+'
    int8_t minimumDigits = 0; // integer digits padded with leading '0' up to this count
    int8_t decimals = 2;      // fraction digits of reals
};

// The format the stream forms of FixedWideString use.
inline constexpr NumberFormat kDefaultNumberFormat{};

// Process-wide separators of the current language, one UTF-16 unit each (',' and '.' until the
// language manager sets its own). Reads and writes are atomic, so formatting on a worker thread
// while the language changes sees either the old or the new unit.
char16_t GetGroupSeparator();
char16_t GetDecimalPoint();
void SetGroupSeparator(char16_t unit);
void SetDecimalPoint(char16_t unit);
