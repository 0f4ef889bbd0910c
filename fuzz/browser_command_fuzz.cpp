// The commands the embedded pages send the game: any bytes, in a buffer of exactly their length
// (so a read past it is reported), with and without a terminator inside, read as a command name
// and its parameters.
#include "flow/behaviours/browser_command.h"
#include "fuzz/fuzz_harness.h"

#include <cstring>
#include <memory>

namespace
{
void Run(const uint8_t* data, size_t size)
{
    if (size > FlowBrowser::kCommandCapacity)
        size = FlowBrowser::kCommandCapacity;
    // The bytes alone, no terminator: the length bounds every read.
    std::unique_ptr<char[]> raw(new char[size > 0 ? size : 1]);
    if (size > 0)
        std::memcpy(raw.get(), data, size);
    FlowBrowser::Parameters p;
    FlowBrowser::ParseBrowserCommandParameters(raw.get(), size, p);
    DOV_FUZZ_CHECK(p.cop >= -1 && p.cop <= 1 && p.accept <= 1);
    const void* question = size > 0 ? std::memchr(raw.get(), '?', size) : nullptr;
    const void* nul = size > 0 ? std::memchr(raw.get(), 0, size) : nullptr;
    const bool noParameters =
        question == nullptr ||
        (nul != nullptr && static_cast<const char*>(nul) < static_cast<const char*>(question));
    if (noParameters)
        DOV_FUZZ_CHECK(p.eventId == 0 && p.userId == 0 && p.externalId == 0 && p.gameId == 0 && p.cop == -1);

    // As the state reads it: terminated text.
    size_t length = 0;
    std::unique_ptr<char[]> text = dovfuzz::ExactText(data, size, &length);
    DOV_FUZZ_CHECK(length <= size);
    const FlowBrowser::Command command = FlowBrowser::CommandOf(text.get());
    if (command != FlowBrowser::Command::kUnknown)
        DOV_FUZZ_CHECK(std::strchr(text.get(), '?') != nullptr);
    FlowBrowser::Parameters q;
    FlowBrowser::ParseBrowserCommandParameters(text.get(), length, q);
    FlowBrowser::Parameters r;
    FlowBrowser::ParseBrowserCommandParameters(text.get(), length + 1, r);
    DOV_FUZZ_CHECK(q.eventId == r.eventId && q.userId == r.userId && q.externalId == r.externalId &&
                   q.gameId == r.gameId && q.accept == r.accept && q.cop == r.cop);
}

std::vector<std::string> Seeds()
{
    return {"Join?game_id=12&fenra_id=34",
            "Invite?fenra_id=77",
            "PlayIt?res_id=5&event=9&IsCop=1",
            "Perspective?ga=1&e=2&=3&acc=1&bid=18446744073709551616",
            "TakeProfilePic?",
            "Credits?rr-data=x&ext_id=9",
            std::string("Join?res_id=4\0&game_id=9", 24),
            "Join?a&b=&&=&"};
}
} // namespace

DOV_FUZZ_HARNESS(browser_command, Run, Seeds)
