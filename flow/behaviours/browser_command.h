#pragma once
// The commands the page runner's embedded pages send the game: a name ("Join?", "PlayIt?" ...)
// and URL-style parameters, name "?" key "=" value { "&" key "=" value }. The text comes from the
// pages, so it is read within its buffer and its terminator only.
#include <cstddef>
#include <cstdint>

namespace FlowBrowser
{
// The longest command text the browser state reads; a longer one is cut there.
inline constexpr uint32_t kCommandCapacity = 512;

// The command names in the order they are tried; each matches a text that begins with it.
enum class Command
{
    kPlayIt,
    kTakeProfilePicture,
    kJoin,
    kInvite,
    kPerspective,
    kCredits,
    kUnknown,
};
Command CommandOf(const char* text);

// What a command's parameters set. The cop flag is -1 while no "IsCop" key was seen.
struct Parameters
{
    uint32_t eventId = 0;
    uint64_t userId = 0;
    uint64_t externalId = 0;
    uint32_t gameId = 0;
    uint8_t accept = 0;
    int8_t cop = -1;
};

// Decimal numbers read from the start of a value up to its first non-digit (or its end): the
// 64-bit one stops growing at its largest value, the signed one (with an optional sign) at the
// ends of its range.
uint64_t ReadNumber64(const char* value, size_t length);
int32_t ReadInteger(const char* value, size_t length);

// One key and its value. The key is compared with the names in their fixed order by the key's
// length, so a key matches each name it begins (an empty key matches the first); the first match
// sets its field. False when no name matches.
bool ParseBrowserCommandParameter(const char* key, size_t keyLength, const char* value, size_t valueLength,
                                  Parameters& out);
// The pairs after the first "?" of the text, within `length` bytes and its terminator: a key
// runs to the next "=", its value to the next "&" or the end, which ends the parsing; a pair
// without "=" ends it too.
void ParseBrowserCommandParameters(const char* text, size_t length, Parameters& out);
} // namespace FlowBrowser
