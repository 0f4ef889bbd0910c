// The networking SDK's readers of outside text: web dates, address texts with ports, and the
// SDK's own formatter run over any format (its arguments are all valid texts, so a conversion
// that takes a pointer finds one).
#include "fuzz/fuzz_harness.h"
#include "netsdk/base/net_string.h"
#include "netsdk/base/net_time.h"
#include "netsdk/base/socket_layer.h"

#include <cstring>

namespace
{
const char kArgText[] = "arg";

int32_t FormatWithTexts(char* buffer, int32_t size, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const int32_t length = NetVsnPrintf(buffer, size, format, args);
    va_end(args);
    return length;
}

// Every conversion takes at most three arguments (a '*' width, a '*' precision and its value);
// the format is cut after 16 conversions and 56 are passed.
#define DOV_TEXT4 kArgText, kArgText, kArgText, kArgText
#define DOV_TEXT28 DOV_TEXT4, DOV_TEXT4, DOV_TEXT4, DOV_TEXT4, DOV_TEXT4, DOV_TEXT4, DOV_TEXT4

void FuzzFormat(const std::string& text, uint32_t size)
{
    std::string format;
    int32_t conversions = 0;
    for (char c : text)
    {
        if (c == '\0' || (c == '%' && ++conversions > 16))
            break;
        format += c;
    }
    std::vector<char> buffer(size + 1, 'Z');
    const int32_t length =
        FormatWithTexts(buffer.data(), int32_t(size), format.c_str(), DOV_TEXT28, DOV_TEXT28);
    DOV_FUZZ_CHECK(buffer[size] == 'Z');
    if (size == 0)
    {
        DOV_FUZZ_CHECK(length == 0);
        return;
    }
    DOV_FUZZ_CHECK(length >= 0 && uint32_t(length) < size);
    // A "%c" of 0 writes a NUL inside the text, so the length is checked at its terminator.
    DOV_FUZZ_CHECK(buffer[size_t(length)] == '\0' && std::strlen(buffer.data()) <= size_t(length));
}

void FuzzDate(const std::string& text)
{
    size_t length = 0;
    auto exact = dovfuzz::ExactText(text.data(), text.size(), &length);
    const uint32_t seconds = NetParseDate(exact.get());
    if (seconds != 0)
    {
        struct tm fields
        {
        };
        NetTimeFromSeconds(&fields, seconds);
        DOV_FUZZ_CHECK(NetSecondsFromTime(&fields) == seconds);
    }
}

void FuzzAddress(const std::string& text)
{
    size_t length = 0;
    auto exact = dovfuzz::ExactText(text.data(), text.size(), &length);
    uint32_t address = 0, second = 7;
    uint16_t port = 0;
    const int32_t mask = AddrPortParse(&address, &port, &second, exact.get());
    DOV_FUZZ_CHECK(mask >= 0 && mask <= 7);
    DOV_FUZZ_CHECK(((mask & 1) != 0) == (address != 0));
    DOV_FUZZ_CHECK((mask & 4) != 0 || second == 0);
    DOV_FUZZ_CHECK((mask & 2) != 0 || port == 0);

    sockaddr parsed;
    DOV_FUZZ_CHECK(SockaddrInParse(&parsed, exact.get()) == (mask & 3));
    DOV_FUZZ_CHECK(SockaddrInGetAddr(&parsed) == address && SockaddrInGetPort(&parsed) == port);

    // A dotted text that reads back writes back as the same address.
    sockaddr dotted;
    SockaddrInit(&dotted, AF_INET);
    const int32_t set = SockaddrInSetAddrText(&dotted, exact.get());
    DOV_FUZZ_CHECK(set == 0 || set == -1);
    DOV_FUZZ_CHECK(set == 0 || SockaddrInGetAddr(&dotted) == 0);
    DOV_FUZZ_CHECK(AddrFromText(exact.get()) == SockaddrInGetAddr(&dotted));
    char back[16];
    DOV_FUZZ_CHECK(SockaddrInGetAddrText(&dotted, back, sizeof back) == back);
    DOV_FUZZ_CHECK(AddrFromText(back) == SockaddrInGetAddr(&dotted));

    DOV_FUZZ_CHECK(NetStrIStr(exact.get(), "GMT") == nullptr || NetStrICmp(exact.get(), "") != 0);
}

void Run(const uint8_t* data, size_t size)
{
    dovfuzz::Input input(data, size);
    const uint8_t which = input.U8();
    const uint32_t bufferSize = input.U8();
    const std::string rest = input.Rest();
    switch (which % 3)
    {
    case 0:
        FuzzFormat(rest, bufferSize);
        break;
    case 1:
        FuzzDate(rest);
        break;
    default:
        FuzzAddress(rest);
        break;
    }
}

std::vector<std::string> Seeds()
{
    auto seed = [](uint8_t which, uint8_t size, const std::string& text)
    { return std::string(1, char(which)) + std::string(1, char(size)) + text; };
    return {
        seed(0, 64, "%-+#08d|%*.*x|%hhd %lld %zu %s %p %a %C %n %f %%"),
        seed(0, 8, "%40s"),
        seed(0, 0, "plain"),
        seed(1, 0, "Sun, 06 Nov 1994 08:49:37 GMT"),
        seed(1, 0, "Sunday, 06-Nov-94 08:49:37 GMT"),
        seed(1, 0, "Sun Nov  6 08:49:37 1994"),
        seed(1, 0, "11/06/1994 08:49:37"),
        seed(2, 0, "  192.168.1.1:3658:7"),
        seed(2, 0, "1.2.3.300"),
        seed(2, 0, ":80"),
    };
}
} // namespace

DOV_FUZZ_HARNESS(net_text, Run, Seeds)
