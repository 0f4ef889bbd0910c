// Outside text (names, messages, downloaded strings) through the renderer's UTF-8 helpers: every
// bounded operation stays in its capacity, terminates, and never reads past the text.
#include "fuzz/fuzz_harness.h"
#include "render/text/utf8_text.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
// A terminated copy of text in a buffer of exactly its size.
std::unique_ptr<char[]> Exact(const std::string& text)
{
    // An embedded zero ends the text here: the four bytes "ab", zero, "c" become a three-byte
    // buffer, terminator included.
    const size_t n = std::strlen(text.c_str());
    std::unique_ptr<char[]> out(new char[n + 1]);
    std::memcpy(out.get(), text.c_str(), n + 1);
    return out;
}

void Run(const uint8_t* data, size_t size)
{
    dovfuzz::Input input(data, size);
    // One is added so that the capacity is never zero and there is always room for a terminator.
    const uint32_t capacity = 1 + input.Below(40);
    const uint32_t index = input.Below(48);
    const std::unique_ptr<char[]> pattern = Exact(input.Text(8));
    const std::unique_ptr<char[]> replacement = Exact(input.Text(8));
    const std::unique_ptr<char[]> text = Exact(input.Rest());
    const uint32_t length = Utf8ByteLength(text.get());
    const bool valid = IsValidUtf8(text.get());

    // Eight guard bytes follow the capacity. A terminator written one place too far turns the
    // first of them from 0x55 to zero, which the checks of out[capacity] notice.
    std::vector<char> out(capacity + 8, '\x55');
    Utf8CopyTruncate(out.data(), text.get(), capacity);
    DOV_FUZZ_CHECK(std::strlen(out.data()) < capacity);
    // Cutting may not split a character: with capacity 3, "a" followed by a three-byte character
    // has to come out as "a" alone, not "a" and a stray lead byte.
    if (valid)
        DOV_FUZZ_CHECK(IsValidUtf8(out.data()));
    DOV_FUZZ_CHECK(out[capacity] == '\x55');

    // This copy has no terminator, so the helper must make room for one inside the given bytes.
    // Empty text is skipped, as it has no byte to give up.
    std::vector<char> filled(text.get(), text.get() + length);
    if (!filled.empty())
    {
        Utf8TerminateAtCharBoundary(filled.data(), uint32_t(filled.size()));
        DOV_FUZZ_CHECK(std::memchr(filled.data(), 0, filled.size()) != nullptr);
    }

    Utf8CopyUpperAscii(out.data(), text.get(), capacity);
    DOV_FUZZ_CHECK(std::strlen(out.data()) < capacity);

    // Four bytes for the longest UTF-8 character and one for the terminator.
    char one[5];
    (void)Utf8CharAt(text.get(), one, index, 1);
    DOV_FUZZ_CHECK(std::strlen(one) <= 4);

    // Room for the text, its terminator and seven spare bytes. The removal below works on the same
    // buffer whether or not the insert succeeded.
    std::vector<char> edit(length + 8);
    std::memcpy(edit.data(), text.get(), length + 1);
    if (Utf8InsertChar(edit.data(), uint32_t(edit.size()), replacement.get(), index))
        DOV_FUZZ_CHECK(std::strlen(edit.data()) < edit.size());
    Utf8RemoveChar(edit.data(), index);
    DOV_FUZZ_CHECK(std::strlen(edit.data()) < edit.size());

    const uint32_t counted =
        Utf8ReplaceAll(text.get(), out.data(), pattern.get(), replacement.get(), capacity);
    DOV_FUZZ_CHECK(counted <= capacity && std::strlen(out.data()) < capacity);
    DOV_FUZZ_CHECK(out[capacity] == '\x55');

    // The pattern and the replacement double as the two arguments. The returned pointer must be
    // the terminator's position.
    const char* arguments[2] = {pattern.get(), replacement.get()};
    char* end = SubstituteArguments(out.data(), text.get(), capacity, arguments, 2);
    DOV_FUZZ_CHECK(end == out.data() + std::strlen(out.data()) && std::strlen(out.data()) < capacity);

    char number[FormatIntegerCapacity];
    int64_t value = 0;
    // Up to eight bytes of text become the number and shorter text leaves the other bytes zero, so
    // "A" gives 65 on a little-endian machine.
    std::memcpy(&value, text.get(), length < sizeof value ? length : sizeof value);
    FormatInteger(number, value, index, replacement.get());
    DOV_FUZZ_CHECK(std::strlen(number) < sizeof number);
    char real[FormatIntegerCapacity + 16];
    double d = 0;
    // The same bits are reinterpreted as a double, so NaNs and extreme magnitudes are reached as
    // well.
    std::memcpy(&d, &value, sizeof d);
    FormatFloat(real, d, index % 12, pattern.get(), replacement.get());
    DOV_FUZZ_CHECK(std::strlen(real) < sizeof real);

    // The unbounded converters take no capacity, so the sizes must cover the worst case: one unit
    // for each byte, then three bytes for each unit, plus terminators.
    std::vector<char16_t> wide(length + 1);
    Utf8ToUtf16Unbounded(text.get(), wide.data());
    std::vector<char> back(Utf16Length(wide.data()) * 3 + 1);
    Utf16ToUtf8Unbounded(wide.data(), back.data());
    if (valid)
        DOV_FUZZ_CHECK(std::strlen(back.data()) <= length * 3);
}

std::vector<std::string> Seeds()
{
    std::vector<std::string> seeds;
    // Writes the fields in the order Run reads them; the text goes last without a length because
    // Run takes all that is left.
    auto seed = [&](uint32_t capacity, uint32_t index, const std::string& p, const std::string& r,
                    const std::string& text)
    {
        std::string s;
        dovfuzz::PutU32(s, capacity);
        dovfuzz::PutU32(s, index);
        dovfuzz::PutText(s, p);
        dovfuzz::PutText(s, r);
        seeds.push_back(s + text);
    };
    // Replacing both dashes in full would grow the text from 7 to 11 bytes. The seeds after it
    // cover argument marks without an argument, an empty pattern with broken sequences, and an
    // empty replacement with a cut-off ending.
    seed(5, 1, "-", "\xE2\x82\xAC", "a-b\xC3\xA9-c");
    seed(12, 3, "%1", "x", "%1 and %2 of %9%");
    seed(3, 0, "", "\xC3", "\xF0\x9F\x98\x80z\x80\xBF");
    seed(40, 7, "ab", "", "ababab\xE2\x82");
    return seeds;
}
} // namespace

DOV_FUZZ_HARNESS(utf8_text, Run, Seeds)
