// The desktop window's typed text and keys, as the system hands them over: the input's first
// bytes are a key event (scancode, keycode), the rest at most one text event's 32 bytes of UTF-8.
// Every key is a polled code or none; the text never reads past its bytes, gives at most one unit
// a byte, and valid UTF-8 comes back byte for byte.
#include "desktop/sdl_key_table.h"
#include "desktop/window_bridge.h"
#include "fuzz/fuzz_harness.h"

#include <SDL.h>

#include <algorithm>
#include <vector>

namespace
{
// The UTF-8 of the units, pairs joined again; false for a lone surrogate.
bool Encode(const char16_t* units, uint32_t count, std::string& out)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        uint32_t code = units[i];
        if (code >= 0xD800 && code <= 0xDBFF)
        {
            if (i + 1 >= count || units[i + 1] < 0xDC00 || units[i + 1] > 0xDFFF)
                return false;
            code = 0x10000 + ((code - 0xD800) << 10) + (units[++i] - 0xDC00);
        }
        else if (code >= 0xDC00 && code <= 0xDFFF)
        {
            return false;
        }
        if (code < 0x80)
            out += char(code);
        else if (code < 0x800)
            out += {char(0xC0 | (code >> 6)), char(0x80 | (code & 0x3F))};
        else if (code < 0x10000)
            out += {char(0xE0 | (code >> 12)), char(0x80 | ((code >> 6) & 0x3F)), char(0x80 | (code & 0x3F))};
        else
            out += {char(0xF0 | (code >> 18)), char(0x80 | ((code >> 12) & 0x3F)),
                    char(0x80 | ((code >> 6) & 0x3F)), char(0x80 | (code & 0x3F))};
    }
    return true;
}

void Run(const uint8_t* data, size_t size)
{
    dovfuzz::Input input(data, size);
    // SDL's events carry its own scancodes, up to its count.
    const SDL_Scancode scancode = SDL_Scancode(input.U32() % (SDL_NUM_SCANCODES + 1));
    const SDL_Keycode keycode = SDL_Keycode(input.U32());
    const uint32_t key = desktop::VirtualKeyForKey(scancode, keycode);
    DOV_FUZZ_CHECK(key == 0 || (key >= 8 && key <= 255));

    std::string text = input.Rest();
    text.resize(std::min<size_t>(text.size(), SDL_TEXTINPUTEVENT_TEXT_SIZE));
    // Exactly the text's bytes, no terminator: any byte read past them is reported.
    std::vector<char> bytes(text.begin(), text.end());
    std::vector<char16_t> units(bytes.size() + 1);
    const uint32_t count = desktop::Utf8ToUtf16Units(bytes.data(), uint32_t(bytes.size()), units.data());
    const size_t end = std::find(text.begin(), text.end(), '\0') - text.begin();
    DOV_FUZZ_CHECK(count <= end);
    std::string back;
    DOV_FUZZ_CHECK(Encode(units.data(), count, back));
    if (std::find(units.begin(), units.begin() + count, u'\xfffd') == units.begin() + count)
        DOV_FUZZ_CHECK(back == text.substr(0, end));
}

std::vector<std::string> Seeds()
{
    std::string seed;
    dovfuzz::PutU32(seed, SDL_SCANCODE_A);
    dovfuzz::PutU32(seed, SDLK_a);
    seed += "abc \xc3\xa9\xe2\x82\xac\xf0\x9f\x9a\x97";
    std::string broken;
    dovfuzz::PutU32(broken, SDL_SCANCODE_MODE);
    dovfuzz::PutU32(broken, 0xFFFFFFFFu);
    broken += "\xc3\xc0\xaf\xed\xa0\x80\xf4\x90\x80\x80";
    broken += '\0';
    broken += "after";
    return {seed, broken};
}
} // namespace

DOV_FUZZ_HARNESS(desktop_text, Run, Seeds)
