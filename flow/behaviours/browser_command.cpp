/*
 * Turns the text of a page command into a command code and a filled parameter set. The name is
 * matched on its own, while the parameter parser finds the first "?", cuts the rest into key and
 * value ranges and hands each pair to the key lookup, which converts the value with the number
 * readers. The ranges point into the caller's text and are not terminated, so lengths travel with
 * them. Nothing is kept between calls, and fields whose key does not appear keep what the caller
 * put there.
 */
#include "flow/behaviours/browser_command.h"

#include <cstring>

namespace
{
// A plain range test works for negative char values too, which the library's isdigit must not be
// given.
bool IsCommandDigit(char c)
{
    return c >= '0' && c <= '9';
}
} // namespace

namespace FlowBrowser
{
Command CommandOf(const char* text)
{
    struct Name
    {
        const char* name;
        Command command;
    };
    static constexpr Name kNames[] = {{"PlayIt?", Command::kPlayIt},
                                      {"TakeProfilePic?", Command::kTakeProfilePicture},
                                      {"Join?", Command::kJoin},
                                      {"Invite?", Command::kInvite},
                                      {"Perspective?", Command::kPerspective},
                                      {"Credits?", Command::kCredits}};
    // The "?" is part of each name, so "Join?bid=12" gives kJoin while a bare "Join" gives
    // kUnknown. The text must be non-null and terminated, as no length is passed.
    for (const Name& n : kNames)
        if (std::strncmp(text, n.name, std::strlen(n.name)) == 0)
            return n.command;
    return Command::kUnknown;
}

uint64_t ReadNumber64(const char* value, size_t length)
{
    uint64_t n = 0;
    for (size_t i = 0; i < length && IsCommandDigit(value[i]); ++i)
    {
        const uint64_t digit = uint64_t(value[i] - '0');
        // Tests before multiplying, since the product itself could wrap. With n at
        // 1844674407370955161 a next digit of 5 still fits and gives the largest value exactly; a
        // 6 returns the limit.
        if (n > (UINT64_MAX - digit) / 10)
            return UINT64_MAX;
        n = n * 10 + digit;
    }
    return n;
}

int32_t ReadInteger(const char* value, size_t length)
{
    size_t i = 0;
    bool negative = false;
    if (i < length && (value[i] == '-' || value[i] == '+'))
    {
        negative = value[i] == '-';
        ++i;
    }
    int64_t n = 0;
    for (; i < length && IsCommandDigit(value[i]); ++i)
    {
        n = n * 10 + (value[i] - '0');
        // One above INT32_MAX is let through because it is the size of INT32_MIN. Stopping beyond
        // that keeps the 64-bit sum far from overflow however many digits follow.
        if (n > int64_t(INT32_MAX) + 1)
            break;
    }
    // The size 2147483648 is caught here and becomes INT32_MIN without a negation that would need
    // a wider type. A sign with no digits gives 0.
    if (negative)
        return n > int64_t(INT32_MAX) ? INT32_MIN : int32_t(-n);
    return n > INT32_MAX ? INT32_MAX : int32_t(n);
}

bool ParseBrowserCommandParameter(const char* key, size_t keyLength, const char* value, size_t valueLength,
                                  Parameters& out)
{
    enum Field
    {
        kCop,
        kGame,
        kFenra,
        kExternal,
        kEvent,
        kResource,
        kRivalryData,
        kBuddy,
        kAccept,
    };
    struct Name
    {
        const char* name;
        Field field;
    };
    // The order decides between names a short key could begin: "e" picks ext_id, and "ev" is
    // needed to reach event.
    static constexpr Name kNames[] = {{"IsCop", kCop},           {"game_id", kGame}, {"fenra_id", kFenra},
                                      {"ext_id", kExternal},     {"event", kEvent},  {"res_id", kResource},
                                      {"rr-data", kRivalryData}, {"bid", kBuddy},    {"acc", kAccept}};
    for (const Name& n : kNames)
    {
        if (keyLength > std::strlen(n.name) || std::strncmp(n.name, key, keyLength) != 0)
            continue;
        switch (n.field)
        {
        case kCop:
            out.cop = ReadInteger(value, valueLength) != 0 ? 1 : 0;
            break;
        case kGame:
            out.gameId = uint32_t(ReadNumber64(value, valueLength));
            break;
        // Sets both ids, so the order in the text matters: "fenra_id=5&ext_id=9" ends with user 5
        // and external 9, while the reverse order ends with 5 in both.
        case kFenra:
            out.userId = ReadNumber64(value, valueLength);
            out.externalId = out.userId;
            break;
        case kExternal:
            out.externalId = ReadNumber64(value, valueLength);
            break;
        case kResource:
            out.eventId = uint32_t(ReadInteger(value, valueLength));
            break;
        case kBuddy:
            out.userId = ReadNumber64(value, valueLength);
            break;
        case kAccept:
            // Only the first character counts: "1" and "10" accept, while "true" and an empty
            // value do not.
            out.accept = valueLength > 0 && value[0] == '1' ? 1 : 0;
            break;
        // These keys are recognised, so the result is true, but their values are not stored.
        case kEvent:
        case kRivalryData:
            break;
        }
        return true;
    }
    return false;
}

void ParseBrowserCommandParameters(const char* text, size_t length, Parameters& out)
{
    if (text == nullptr)
        return;
    // Never past the terminator.
    const void* end = std::memchr(text, 0, length);
    if (end != nullptr)
        length = size_t(static_cast<const char*>(end) - text);
    const void* question = std::memchr(text, '?', length);
    if (question == nullptr)
        return;
    size_t at = size_t(static_cast<const char*>(question) - text) + 1;
    while (at < length)
    {
        const void* equals = std::memchr(text + at, '=', length - at);
        if (equals == nullptr)
            return;
        const size_t keyEnd = size_t(static_cast<const char*>(equals) - text);
        const size_t valueStart = keyEnd + 1;
        // A value may be empty at the very end of the text; the search then covers zero bytes,
        // finds nothing and the value ends at the length.
        const void* amp = std::memchr(text + valueStart, '&', length - valueStart);
        const size_t valueEnd = amp != nullptr ? size_t(static_cast<const char*>(amp) - text) : length;
        // The result is ignored on purpose of the loop: an unknown key is skipped and later pairs
        // are still read. In "Join?bid=12&acc=1" the first key spans 5 to 8 and its value 9 to 11,
        // and the next pair starts at 12.
        ParseBrowserCommandParameter(text + at, keyEnd - at, text + valueStart, valueEnd - valueStart, out);
        if (amp == nullptr)
            return;
        at = valueEnd + 1;
    }
}
} // namespace FlowBrowser
