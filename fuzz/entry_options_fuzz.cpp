// The game's command line: NUL-separated arguments, read by the option parser and converted to
// UTF-16 for the window as the process entry does.
#include "app/entry/game_entry.h"
#include "core/text/utf8.h"
#include "fuzz/fuzz_harness.h"

#include <cstring>
#include <memory>

namespace
{
void Run(const uint8_t* data, size_t size)
{
    dovfuzz::Input input(data, size);
    // 0 to 199, so a caller with no room for a message is covered too.
    const uint32_t errorSize = input.U8() % 200;
    std::vector<std::unique_ptr<char[]>> arguments;
    while (!input.Empty() && arguments.size() < 16)
    {
        const std::string argument = input.UntilNul();
        // Each argument gets a block of exactly its own size, so a read past its terminator leaves
        // the allocation.
        auto copy = std::make_unique<char[]>(argument.size() + 1);
        std::memcpy(copy.get(), argument.c_str(), argument.size() + 1);
        arguments.push_back(std::move(copy));
    }
    std::vector<char*> argv;
    for (auto& a : arguments)
        argv.push_back(a.get());
    // C ends argv with a null pointer that argc doesn't count. The strings stay owned by
    // arguments.
    argv.push_back(nullptr);
    const int argc = int(arguments.size());

    GameEntryOptions options;
    auto error = std::make_unique<char[]>(errorSize + 1);
    // A guard byte just past the size the parser is told; it must survive the call.
    error[errorSize] = 'x';
    const bool ok = ParseGameEntryOptions(argc, argv.data(), options, error.get(), errorSize);
    // A result equal to errorSize would mean no terminator within the buffer. At size 0 there is
    // no room for one, so nothing is checked.
    if (!ok && errorSize > 0)
        DOV_FUZZ_CHECK(strnlen(error.get(), errorSize) < errorSize);
    DOV_FUZZ_CHECK(error[errorSize] == 'x');

    for (int i = 0; i < argc; ++i)
    {
        const size_t length = std::strlen(argv[size_t(i)]);
        // UTF-16 never needs more units than UTF-8 has bytes: four bytes become two units at most.
        auto wide = std::make_unique<char16_t[]>(length + 1);
        Utf8ToUtf16(argv[size_t(i)], wide.get(), uint32_t(length + 1));
    }
}

std::vector<std::string> Seeds()
{
    auto line = [](std::initializer_list<const char*> args)
    {
        // The first byte sets the error size: 160 % 200 = 160.
        std::string s(1, char(160));
        for (const char* a : args)
        {
            s += a;
            s.push_back(0);
        }
        return s;
    };
    // The cases include a missing value, 4294967296, which is one past the 32-bit maximum, a hex
    // number and a two-byte character.
    return {line({"dovgame", "--frames", "10"}), line({"dovgame", "--frames"}),
            line({"dovgame", "-window", "--frames", "4294967296"}),
            line({"dovgame", "--frames", "0x10", "\xC3\xA9"})};
}
} // namespace

DOV_FUZZ_HARNESS(entry_options, Run, Seeds)
