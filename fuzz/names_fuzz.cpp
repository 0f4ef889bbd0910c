// Names of states, events and parameters as data texts give them, packed into ids and back.
#include "core/text/unique_id.h"
#include "fuzz/fuzz_harness.h"

#include <cstring>
#include <memory>

namespace
{
using DovCore::UniqueId;

void Run(const uint8_t* data, size_t size)
{
    dovfuzz::Input input(data, size);
    const int first = int(int8_t(input.U8()));
    const int last = int(int8_t(input.U8()));
    const int shift = int(int8_t(input.U8()));
    const std::string body = input.Rest();
    size_t length = 0;
    const std::unique_ptr<char[]> text = dovfuzz::ExactText(body.data(), body.size(), &length);

    const UniqueId id = UniqueId::FromString(text.get());
    char chars[13];
    char shown[13];
    UniqueId::ToChars(id, chars);
    UniqueId::ToString(id, shown);
    DOV_FUZZ_CHECK(std::strlen(chars) <= 12 && std::strlen(shown) <= 12);
    // A name of the id alphabet printed and read again is the same id (other characters take
    // their neighbours' digits, which need not print back).
    bool alphabet = true;
    for (size_t i = 0; i < length && i < size_t(UniqueId::kDigits); ++i)
    {
        const char c = text[i];
        alphabet &= (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' ||
                    c == '/' || c == '-' || c == ' ';
    }
    if (alphabet)
        DOV_FUZZ_CHECK(UniqueId::FromString(shown) == id);
    const int n = UniqueId::Length(id);
    DOV_FUZZ_CHECK(n >= 0 && n <= UniqueId::kDigits);
    (void)UniqueId::DecodeChar(id);
    (void)UniqueId::KeepRange(id, first, last);
    (void)UniqueId::Shift(id, shift);
    (void)UniqueId::Concatenate(id, UniqueId::FromString(text.get() + length / 2));
}

std::vector<std::string> Seeds()
{
    return {std::string("\x00\x05\x02", 3) + "ENTER", std::string("\x02\x0B\xFE", 3) + "JOIN_GAME",
            std::string("\xF0\x30\x0C", 3) + "a-name/with~odd chars and more than twelve"};
}
} // namespace

DOV_FUZZ_HARNESS(names, Run, Seeds)
