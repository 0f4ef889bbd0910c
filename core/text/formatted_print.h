#pragma once
#include <cstdarg>
#include <cstddef>
#include <cstdint>

// Number conversion and printf-style formatting of the engine libraries, in an 8-bit and a
// 16-bit form with the same rules. Reals print in the library's own style: exponents have no
// '+' and no leading zeros, non-finite values print "#NAN" in fixed notation and "??" as an
// exponent, and numbers of more than 45 digits print as '?' characters.

// Base 10 prints signed; other bases print the value as unsigned with each digit as '0' + digit
// (hexadecimal goes through HexToString). A base below 2 gives an empty text.
char* IntToString(int32_t value, char* buffer, int base);
char16_t* IntToString(int32_t value, char16_t* buffer, int base);
// Signed only in base 10 without the unsigned flag.
char* Int64ToString(int64_t value, char* buffer, int base, bool isUnsigned);
char16_t* Int64ToString(int64_t value, char16_t* buffer, int base, bool isUnsigned);
char* HexToString(uint32_t value, char* buffer, bool lowerCase);
char16_t* HexToString(uint32_t value, char16_t* buffer, bool lowerCase);
char* Hex64ToString(uint64_t value, char* buffer, bool lowerCase);
char16_t* Hex64ToString(uint64_t value, char16_t* buffer, bool lowerCase);

// The first number in the text: characters before a '-' or a digit are skipped, so "abc-12x"
// gives -12. No digit gives 0.
int32_t ParseInt32(const char* text);
int32_t ParseInt32(const char16_t* text);
int64_t ParseInt64(const char* text);
int64_t ParseInt64(const char16_t* text);
// A leading '-' stops the number, so it gives 0.
uint32_t ParseHex(const char* text);
uint32_t ParseHex(const char16_t* text);
// Single precision throughout; the exponent takes digits and '-' only ("1e+3" gives 1).
float ParseFloat(const char* text);
float ParseFloat(const char16_t* text);

// Mantissa in [1, 10) with its decimal exponent; 0 gives (0, 0) and values without a usable
// exponent (the top binade, infinities, NaNs, the deepest denormals) give (0, 999).
double NormaliseDecimal(double value, int& exponent);
// Rounded to precision fraction digits by the digit after the last one. The buffer must hold
// the result: at most 47 characters, or precision + 2 for the '?' form.
char* FloatToFixed(char* buffer, double value, int precision);
char16_t* FloatToFixed(char16_t* buffer, double value, int precision);
char* FloatToExponent(char* buffer, double value, int precision, bool upperCase);
char16_t* FloatToExponent(char16_t* buffer, double value, int precision, bool upperCase);
// Fixed notation for exponents -4 .. precision - 1, else exponent form; trailing zeros and a
// trailing '.' are removed.
char* FloatToGeneral(char* buffer, double value, int precision, bool upperCase);
char16_t* FloatToGeneral(char16_t* buffer, double value, int precision, bool upperCase);

// Bounded formatters: at most size - 1 characters and a terminator. The result is the number of
// characters written, or -1 when size is 0, the output was cut, the format ended inside a
// conversion, or the text filled all size - 1 places. An empty format gives "" and 0.
// Conversions: one flag of "-0 #+", a width or '*', a precision (reals only, default 6), "I64"
// for d, i, u, x, X; then d i u x X o p c s S e E f g G %. %n takes its pointer and stores
// nothing. Unknown conversions take one 32-bit argument and print nothing.
int StrFormatN(char* buffer, size_t size, const char* format, ...);
int StrFormatNV(char* buffer, size_t size, const char* format, va_list args);
int WideFormatN(char16_t* buffer, size_t size, const char16_t* format, ...);
int WideFormatNV(char16_t* buffer, size_t size, const char16_t* format, va_list args);
