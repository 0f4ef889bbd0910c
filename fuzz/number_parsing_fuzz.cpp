// Numbers read from text (settings, data texts, typed-in values), in the 8-bit and the 16-bit
// form, and printed again: the input is the text.
#include "core/text/fixed_wide_string.h"
#include "core/text/formatted_print.h"
#include "fuzz/fuzz_harness.h"

#include <cmath>
#include <cstring>
#include <memory>

namespace
{
void Run(const uint8_t* data, size_t size)
{
    size_t length = 0;
    const std::unique_ptr<char[]> text = dovfuzz::ExactText(data, size, &length);
    auto wide = std::make_unique<char16_t[]>(length + 1);
    for (size_t i = 0; i <= length; ++i)
        wide[i] = char16_t(uint8_t(text[i]));

    // Both forms read the same number from the same characters.
    DOV_FUZZ_CHECK(ParseInt32(text.get()) == ParseInt32(wide.get()));
    DOV_FUZZ_CHECK(ParseInt64(text.get()) == ParseInt64(wide.get()));
    DOV_FUZZ_CHECK(ParseHex(text.get()) == ParseHex(wide.get()));
    const float f8 = ParseFloat(text.get());
    const float f16 = ParseFloat(wide.get());
    DOV_FUZZ_CHECK((std::isnan(f8) && std::isnan(f16)) || std::memcmp(&f8, &f16, sizeof f8) == 0);

    // What was read prints within the stated bounds (64 binary digits, a sign and the end).
    char buffer[80];
    char16_t wideBuffer[80];
    for (int base : {10, 16, 2})
    {
        IntToString(ParseInt32(text.get()), buffer, base);
        Int64ToString(ParseInt64(text.get()), buffer, base, base != 10);
        Int64ToString(ParseInt64(text.get()), wideBuffer, base, false);
    }
    HexToString(ParseHex(text.get()), buffer, true);
    for (int precision : {0, 3, 6})
    {
        FloatToFixed(buffer, double(f8), precision);
        DOV_FUZZ_CHECK(std::strlen(buffer) <= 47);
        FloatToExponent(buffer, double(f8), precision, true);
        FloatToGeneral(buffer, double(f8), precision, false);
        FloatToGeneral(wideBuffer, double(f8), precision, true);
    }
    int exponent = 0;
    (void)NormaliseDecimal(double(f8), exponent);

    // A typed-in number in a wide string, with group separators.
    FixedWideStringN<64> field;
    field.Assign(wide.get());
    int32_t value = 0;
    int32_t position = 0;
    uint32_t units = 0;
    field.ParseNumber(value, position, units);
    DOV_FUZZ_CHECK(position >= -1 && units <= field.GetLength());
    DOV_FUZZ_CHECK(position == -1 || uint32_t(position) < field.GetLength());
}

std::vector<std::string> Seeds()
{
    return {"123",     "-2147483649", "abc-12x",   "0x7FFFFFFF", "1e+3", "3.14159e-2", "9223372036854775808",
            "-.5e-45", "1,234,567",   "ffffFFFF1", "1e39"};
}
} // namespace

DOV_FUZZ_HARNESS(number_parsing, Run, Seeds)
