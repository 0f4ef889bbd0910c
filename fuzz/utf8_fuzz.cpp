// UTF-8 text from outside (file names, command lines, settings) converted to UTF-16 and back:
// the input is the text, in a buffer of exactly its size with its terminator.
#include "core/text/fixed_wide_string.h"
#include "core/text/utf8.h"
#include "fuzz/fuzz_harness.h"

#include <cstring>
#include <memory>

namespace
{
void Run(const uint8_t* data, size_t size)
{
    size_t length = 0;
    const std::unique_ptr<char[]> text = dovfuzz::ExactText(data, size, &length);

    const uint32_t units = Utf8Length(text.get());
    DOV_FUZZ_CHECK(units <= length);
    // As the process entry sizes the command line: a unit per byte and the terminator.
    auto wide = std::make_unique<char16_t[]>(length + 1);
    Utf8ToUtf16(text.get(), wide.get(), uint32_t(length + 1));
    size_t wideLength = 0;
    while (wideLength <= length && wide[wideLength] != 0)
        ++wideLength;
    DOV_FUZZ_CHECK(wideLength <= length);
    char16_t small[4];
    Utf8ToUtf16(text.get(), small, sizeof small / sizeof small[0]);
    DOV_FUZZ_CHECK(small[0] == 0 || small[1] == 0 || small[2] == 0 || small[3] == 0);

    // Back to UTF-8: three bytes a unit at most.
    auto back = std::make_unique<char[]>(wideLength * 3 + 1);
    Utf16ToUtf8(wide.get(), back.get(), uint32_t(wideLength * 3 + 1));
    DOV_FUZZ_CHECK(std::strlen(back.get()) <= wideLength * 3);
    char tiny[5];
    Utf16ToUtf8(wide.get(), tiny, sizeof tiny);
    DOV_FUZZ_CHECK(std::strlen(tiny) < sizeof tiny);

    FixedWideStringN<16> fixed;
    fixed.AssignUtf8(text.get());
    fixed.AppendUtf8(text.get());
    DOV_FUZZ_CHECK(fixed.GetLength() < 16);
    char narrow[12];
    fixed.ToUtf8(narrow, sizeof narrow);
    DOV_FUZZ_CHECK(std::strlen(narrow) < sizeof narrow);
}

std::vector<std::string> Seeds()
{
    return {"plain",    "Test Wheel \xC3\xA9", "\xE2\x82\xAC euro", "\xF0\x9F\x8F\x81 flag", "\xC3",
            "\xE2\x82", "\xF0\x9F\x8F",        "\x80\xBF"};
}
} // namespace

DOV_FUZZ_HARNESS(utf8, Run, Seeds)
