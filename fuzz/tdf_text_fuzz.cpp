// The text the online messages read from servers and settings: interval texts, the two time
// parse forms, hexadecimal numbers, floats and token lists. Whatever the text, a parse stays
// inside it, a failed interval parse leaves the value alone, and a parsed interval formats
// back to a text that parses to the same milliseconds.
#include "fuzz/fuzz_harness.h"
#include "online/client/tdf/text_functions.h"
#include "online/client/tdf/time_value.h"

#include <cstdlib>
#include <cstring>
#include <ctime>

namespace
{
using Fenra::TimeValue;

void CheckInterval(const char* text)
{
    // A successful parse gives a multiple of 1000 that is not negative, so -5 cannot be mistaken
    // for a result and shows whether a failed parse wrote to the value.
    TimeValue value(int64_t(-5));
    if (!value.parseInterval(text))
    {
        DOV_FUZZ_CHECK(value.getMicroSeconds() == -5);
        return;
    }
    // The finest unit is the millisecond while the value is held in microseconds: "5ms" becomes
    // 5000.
    DOV_FUZZ_CHECK(value.getMicroSeconds() >= 0 && value.getMicroSeconds() % 1000 == 0);
    char formatted[64];
    const uint32_t length = value.toIntervalString(formatted, sizeof(formatted));
    DOV_FUZZ_CHECK(length == std::strlen(formatted));
    TimeValue back;
    // Zero formats to an empty text, and an empty text does not parse, so zero is the one value
    // that does not survive the round trip.
    if (value.getMicroSeconds() == 0)
        DOV_FUZZ_CHECK(length == 0 && !back.parseInterval(formatted));
    else
        DOV_FUZZ_CHECK(back.parseInterval(formatted) && back.getMicroSeconds() == value.getMicroSeconds());
}

// Computes the expected number on its own: the first eight characters count, and one that is not a
// hexadecimal digit still takes a place as zero. "1G2" gives 0x102, and the ninth character of
// "1A2b3C4d5" is ignored.
void CheckHex(const char* text, size_t length)
{
    uint32_t expected = 0;
    for (size_t i = 0; i < length && i < 8; ++i)
    {
        const char c = text[i];
        const uint32_t digit = c >= '0' && c <= '9'   ? uint32_t(c - '0')
                               : c >= 'a' && c <= 'f' ? uint32_t(c - 'a' + 10)
                               : c >= 'A' && c <= 'F' ? uint32_t(c - 'A' + 10)
                                                      : 0u;
        expected = expected << 4 | digit;
    }
    DOV_FUZZ_CHECK(Fenra::FenraHexToUInt(text) == expected);
}

void Run(const uint8_t* data, size_t size)
{
    // Runs once per process. A fixed time zone keeps the time parsing independent of the machine,
    // and tzset makes the new TZ value take effect.
    static const bool utc = [] {
        setenv("TZ", "UTC0", 1);
        tzset();
        return true;
    }();
    (void)utc;

    dovfuzz::Input input(data, size);
    // The delimiters must be read first, since Rest takes everything that is left.
    const std::string delimiters = input.Text(4);
    size_t length = 0;
    const std::string rest = input.Rest();
    std::unique_ptr<char[]> text = dovfuzz::ExactText(rest.data(), rest.size(), &length);

    CheckInterval(text.get());
    CheckHex(text.get(), length);

    TimeValue time;
    // The reference time is a constant and not the current time, so an input gives the same result
    // on every run. The 64-bit cast comes before the multiplication, which would overflow 32 bits.
    time.parseTimeOfDay(text.get(), TimeValue(int64_t(1245069045) * 1000000));
    time.parseDateTimeZ(text.get());
    char printed[64];
    // Neither parse result is tested: whatever time the two calls leave must print within the
    // buffer.
    DOV_FUZZ_CHECK(time.toString(printed, sizeof(printed)) < sizeof(printed));

    float number = 0;
    const char* end = Fenra::FenraStringToFloat(text.get(), &number);
    DOV_FUZZ_CHECK(end >= text.get() && end <= text.get() + length);

    size_t delimiterLength = 0;
    std::unique_ptr<char[]> set = dovfuzz::ExactText(delimiters.data(), delimiters.size(), &delimiterLength);
    char* position = nullptr;
    // The first call passes the text and later calls pass null, with position carrying the place
    // to go on from. The tokenizer takes the text as writable, so it comes after the parsers.
    for (char* token = Fenra::FenraStringToken(text.get(), set.get(), &position); token != nullptr;
         token = Fenra::FenraStringToken(nullptr, set.get(), &position))
        DOV_FUZZ_CHECK(token >= text.get() && token + std::strlen(token) <= text.get() + length);
}

std::vector<std::string> Seeds()
{
    std::vector<std::string> seeds;
    for (const char* text : {"1d:1h:1m:1s:5ms", "1h30m", "1hm", "4294967295ms", "08:15:30", "2009-06-15T12:30Z",
                             "1A2b3C4d5", "-12.5e1 rest", "a,b;;c"})
    {
        std::string seed;
        dovfuzz::PutText(seed, ",;");
        seed += text;
        seeds.push_back(seed);
    }
    return seeds;
}
} // namespace

DOV_FUZZ_HARNESS(tdf_text, Run, Seeds)
