#include "online/client/core/locale_texts.h"

#include "netsdk/base/socket_layer.h"

#include <cstdarg>
#include <cstdio>

namespace Fenra
{
namespace
{
constexpr uint32_t kSdkMajor = 3;
constexpr uint32_t kSdkMinor = 5;
constexpr uint32_t kSdkPatch = 1;
constexpr uint32_t kSdkBuild = 0;

// A terminated text, or an empty one when it does not fit.
[[gnu::format(printf, 3, 4)]] void boundedPrint(char* output, size_t size, const char* format, ...)
{
    if (output == nullptr || size == 0)
        return;
    va_list arguments;
    va_start(arguments, format);
    const int written = std::vsnprintf(output, size, format, arguments);
    va_end(arguments);
    if (written < 0 || size_t(written) >= size)
        output[0] = 0;
}
} // namespace

const char* environmentName(uint32_t environment)
{
    static const char* const kNames[] = {"ENVIRONMENT_SDEV", "ENVIRONMENT_STEST", "ENVIRONMENT_SCERT",
                                         "ENVIRONMENT_PROD"};
    return environment < 4 ? kNames[environment] : "ENVIRONMENT_UNKNOWN";
}

const char* environmentShortName(uint32_t environment)
{
    static const char* const kNames[] = {"sdev", "stest", "scert", "prod"};
    return environment < 4 ? kNames[environment] : "";
}

const char* sdkVersionText()
{
    static char text[256];
    static bool formatted = false;
    if (!formatted)
    {
        boundedPrint(text, sizeof(text), "%u.%u.%u.%u%s", kSdkMajor, kSdkMinor, kSdkPatch, kSdkBuild, "");
        formatted = true;
    }
    return text;
}

uint32_t sdkVersion()
{
    return (kSdkMajor << 24) | (kSdkMinor << 16) | (kSdkPatch << 8) | kSdkBuild;
}

uint32_t sdkMajorVersion()
{
    return kSdkMajor;
}

uint32_t sdkMinorVersion()
{
    return kSdkMinor;
}

void sdkBuildDateText(char* output, size_t size)
{
    boundedPrint(output, size, "%s %s", "Sep 20 2010", "22:04:32");
}

void networkSdkVersionText(char* output, size_t size)
{
    boundedPrint(output, size, "%d.%d.%d.%d", 8, 5, 2, 0);
}

uint32_t encodeUtf8(uint8_t* output, uint16_t unit)
{
    if (unit < 0x80)
    {
        output[0] = uint8_t(unit);
        return 1;
    }
    if (unit <= 0x7FF)
    {
        output[0] = uint8_t(0xC0 | (unit >> 6));
        output[1] = uint8_t(0x80 | (unit & 0x3F));
        return 2;
    }
    output[0] = uint8_t(0xE0 | ((unit >> 12) & 0x0F));
    output[1] = uint8_t(0x80 | ((unit >> 6) & 0x3F));
    output[2] = uint8_t(0x80 | (unit & 0x3F));
    return 3;
}

InetAddress::InetAddress(const char* text, uint16_t port)
    : m_address(text != nullptr ? AddrFromText(text) : 0), m_port(port)
{
}

void InetAddress::toString(char* output, size_t size) const
{
    boundedPrint(output, size, "%hu.%hu.%hu.%hu", static_cast<unsigned short>((m_address >> 24) & 0xFF),
                 static_cast<unsigned short>((m_address >> 16) & 0xFF),
                 static_cast<unsigned short>((m_address >> 8) & 0xFF),
                 static_cast<unsigned short>(m_address & 0xFF));
}
} // namespace Fenra
