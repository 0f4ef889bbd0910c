/*
 * Writes a census entry as one comma-separated line, reads such a line back, and joins two texts
 * with a comma. Both writers format into a local buffer first and then copy out what fits, so the
 * format's limit and the caller's size each cut the text. The reader checks all four fields before
 * it touches the caller's record.
 */
#include <cstdio>
#include <cstring>

#include "online/client/tdf/text_functions.h"
#include "online/gamemanager/messages/game_browser_messages.h"

namespace Fenra::GameManager
{
namespace
{
constexpr uint32_t kCensusShortTextLength = 32;
constexpr uint32_t kCensusLongTextLength = 256;

// The length of what was kept of text in the buffer of capacity bytes, which snprintf filled.
uint32_t censusLengthWritten(int written, uint32_t capacity)
{
    // snprintf returns a negative value on failure, otherwise the full length it needed even when
    // it cut the text: 600 for a 512-byte buffer means 511 characters were kept.
    if (written < 0)
        return 0;
    return uint32_t(written) < capacity ? uint32_t(written) : capacity - 1;
}

// Copies the kept text into destination within its size; returns the length copied.
uint32_t censusCopyOut(const char* text, uint32_t length, char* destination, uint32_t size)
{
    if (destination == nullptr || size == 0)
        return 0;
    return FenraStringCopyN(destination, size, text, length);
}

// A decimal uint32 of count characters, digits only.
bool censusParseCount(const char* text, size_t count, uint32_t& value)
{
    // Ten digits are enough for 4294967295 and cannot overflow the 64-bit sum; the range check
    // below then refuses 4294967296. Leading zeros count as digits.
    if (count == 0 || count > 10)
        return false;
    uint64_t number = 0;
    for (size_t i = 0; i < count; ++i)
    {
        if (text[i] < '0' || text[i] > '9')
            return false;
        number = number * 10 + uint64_t(text[i] - '0');
    }
    if (number > 0xFFFFFFFFull)
        return false;
    value = uint32_t(number);
    return true;
}

// Stores at most limit characters of the count characters at text.
bool censusSetText(TdfString& target, const char* text, size_t count, uint32_t limit)
{
    // The field ends at a comma, not at a null, so it is copied aside to be terminated. The buffer
    // fits the larger limit, 256; a higher limit needs a larger buffer.
    char kept[kCensusLongTextLength + 1];
    FenraStringCopyN(kept, sizeof(kept), text, uint32_t(count < limit ? count : limit));
    return target.set(kept);
}
} // namespace

uint32_t GameAttributeCensusDataToText(const GameAttributeCensusData& data, char* destination, uint32_t size)
{
    char text[kCensusDataTextLength + 1];
    // Texts of 32 and 256 characters, two ten-digit counts and three commas make 311, well under
    // 511.
    const int written = std::snprintf(text, sizeof(text), "%s,%s,%u,%u", data.getText1().c_str(),
                                      data.getText2().c_str(), data.getCount1(), data.getCount2());
    return censusCopyOut(text, censusLengthWritten(written, sizeof(text)), destination, size);
}

bool GameAttributeCensusDataFromText(const char* text, GameAttributeCensusData& data)
{
    if (text == nullptr)
        return false;
    const char* fields[4];
    size_t lengths[4];
    const char* position = text;
    for (int i = 0; i < 4; ++i)
    {
        fields[i] = position;
        // The last field takes the rest of the text: "a,b,1,2,3" leaves "2,3" there, and its comma
        // fails the digit check. Empty texts are accepted, empty counts are not.
        const char* comma = i < 3 ? std::strchr(position, ',') : nullptr;
        if (i < 3 && comma == nullptr)
            return false;
        lengths[i] = comma != nullptr ? size_t(comma - position) : std::strlen(position);
        position = comma != nullptr ? comma + 1 : position + lengths[i];
    }
    uint32_t count1 = 0;
    uint32_t count2 = 0;
    if (!censusParseCount(fields[2], lengths[2], count1) || !censusParseCount(fields[3], lengths[3], count2))
        return false;
    // Made whole aside first, so that a refused allocation leaves data as it was.
    GameAttributeCensusData parsed(data.getMemoryGroup());
    if (!censusSetText(parsed.getText1(), fields[0], lengths[0], kCensusShortTextLength) ||
        !censusSetText(parsed.getText2(), fields[1], lengths[1], kCensusLongTextLength))
        return false;
    parsed.setCount1(count1);
    parsed.setCount2(count2);
    return parsed.copyInto(data);
}

uint32_t JoinCensusTexts(const char* first, const char* second, char* destination, uint32_t size)
{
    char text[kCensusJoinedTextLength + 1];
    // A null text counts as empty and the comma stays: null and "b" give ",b".
    const int written =
        std::snprintf(text, sizeof(text), "%s,%s", first != nullptr ? first : "", second != nullptr ? second : "");
    return censusCopyOut(text, censusLengthWritten(written, sizeof(text)), destination, size);
}
} // namespace Fenra::GameManager
