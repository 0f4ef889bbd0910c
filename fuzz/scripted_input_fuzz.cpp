// The entry's file of scripted key events: the first byte sizes the error buffer, the rest is the
// file's text.
#include "app/entry/scripted_input.h"
#include "fuzz/fuzz_harness.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace
{
void Run(const uint8_t* data, size_t size)
{
    dovfuzz::Input input(data, size);
    const uint32_t errorSize = input.U8() % 200;
    const std::string text = input.Rest();

    auto error = std::make_unique<char[]>(errorSize + 1);
    error[errorSize] = 'x';
    std::vector<ScriptedKeyEvent> events = {{1, 1, true}};
    const bool ok = ParseScriptedInput(text.data(), text.size(), events, error.get(), errorSize);
    DOV_FUZZ_CHECK(error[errorSize] == 'x');
    if (!ok)
    {
        DOV_FUZZ_CHECK(events.empty());
        if (errorSize > 5)
            DOV_FUZZ_CHECK(std::strncmp(error.get(), "line ", 5) == 0);
        if (errorSize > 0)
            DOV_FUZZ_CHECK(strnlen(error.get(), errorSize) < errorSize);
        return;
    }
    const size_t lines = size_t(std::count(text.begin(), text.end(), '\n')) + 1;
    DOV_FUZZ_CHECK(events.size() <= lines && events.size() <= kMaxScriptedKeyEvents);
    for (size_t i = 0; i < events.size(); ++i)
    {
        DOV_FUZZ_CHECK(events[i].frame >= 1);
        DOV_FUZZ_CHECK(events[i].virtualKey != 0 && events[i].virtualKey < 0x100);
        if (i > 0)
            DOV_FUZZ_CHECK(events[i - 1].frame <= events[i].frame);
    }
}

std::vector<std::string> Seeds()
{
    auto file = [](const char* text) { return std::string(1, char(160)) + text; };
    return {file("# start\n60 space down\n62 space up\n120 enter down\r\n122 enter up # accept\n"),
            file("1 F12 down\n1 z up\n4294967295 0 down\n"),
            file("5 enter down\n4 enter up\n"),
            file("1 enter\n"),
            file("4294967296 tab down\n1 nokey up\n"),
            std::string(1, char(3)) + "1 \x01 down"};
}
} // namespace

DOV_FUZZ_HARNESS(scripted_input, Run, Seeds)
