// The entry's file of scripted key and pad events: the first byte sizes the error buffer (its top
// bit says whether the run has a pad to play pad lines on), the rest is the file's text.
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
    const uint8_t first = input.U8();
    // The low seven bits give 0 to 127, so buffers too short for a message are tried too: a first
    // byte of 3 means three bytes and no pad.
    const uint32_t errorSize = (first & 0x7F) % 200;
    const bool withPad = (first & 0x80) != 0;
    const std::string text = input.Rest();

    // One byte beyond the size the parser is told holds a guard 'x', which a write past errorSize
    // would change.
    auto error = std::make_unique<char[]>(errorSize + 1);
    error[errorSize] = 'x';
    // Both lists start with an entry that isn't in the text, so the checks below notice old
    // entries left in place; without a pad the parser gets a null list and the planted one stays.
    std::vector<ScriptedKeyEvent> events = {{1, 1, true}};
    std::vector<ScriptedPadEvent> pads = {{1, 1, true, 1, 1}};
    const bool ok =
        ParseScriptedInput(text.data(), text.size(), events, error.get(), errorSize, withPad ? &pads : nullptr);
    DOV_FUZZ_CHECK(error[errorSize] == 'x');
    if (!withPad)
        DOV_FUZZ_CHECK(pads.size() == 1);
    if (!ok)
    {
        DOV_FUZZ_CHECK(events.empty());
        DOV_FUZZ_CHECK(!withPad || pads.empty());
        // "line " and its terminator need six bytes, hence no check at 5 or less.
        if (errorSize > 5)
            DOV_FUZZ_CHECK(std::strncmp(error.get(), "line ", 5) == 0);
        if (errorSize > 0)
            DOV_FUZZ_CHECK(strnlen(error.get(), errorSize) < errorSize);
        return;
    }
    const size_t lines = size_t(std::count(text.begin(), text.end(), '\n')) + 1;
    const size_t padCount = withPad ? pads.size() : 0;
    // A line yields at most one event, key or pad, and both kinds share one limit. Text without a
    // newline still counts as one line.
    DOV_FUZZ_CHECK(events.size() + padCount <= lines && events.size() + padCount <= kMaxScriptedKeyEvents);
    for (size_t i = 0; i < padCount; ++i)
    {
        const ScriptedPadEvent& p = pads[i];
        DOV_FUZZ_CHECK(p.frame >= 1 && p.line >= 1 && p.line <= lines);
        DOV_FUZZ_CHECK(p.axis ? p.control < 6 : p.control < 15);
        // Axes 4 and 5 run from 0 to 32767, the others from -32768; a button is 0 or 1.
        DOV_FUZZ_CHECK(p.axis ? (p.value >= (p.control >= 4 ? 0 : -32768) && p.value <= 32767)
                              : (p.value == 0 || p.value == 1));
        // Frames may repeat but not fall, while line numbers must rise.
        if (i > 0)
            DOV_FUZZ_CHECK(pads[i - 1].frame <= p.frame && pads[i - 1].line < p.line);
    }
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
    // 160 is 0xA0: a pad and a 32-byte error buffer.
    auto file = [](const char* text) { return std::string(1, char(160)) + text; };
    return {file("# start\n60 space down\n62 space up\n120 enter down\r\n122 enter up # accept\n"),
            file("1 F12 down\n1 z up\n4294967295 0 down\n"),
            file("5 enter down\n4 enter up\n"),
            file("1 enter\n"),
            file("4294967296 tab down\n1 nokey up\n"),
            std::string(1, char(3)) + "1 \x01 down",
            std::string(1, char(0xA0)) + "1 space down\n420 pad axis righttrigger 32767\n430 pad button a 1\n"
                                         "431 pad axis leftx -32768\n",
            std::string(1, char(0xA0)) + "2 pad axis lefttrigger -1\n",
            std::string(1, char(0x20)) + "2 pad button a 1\n"};
}
} // namespace

DOV_FUZZ_HARNESS(scripted_input, Run, Seeds)
