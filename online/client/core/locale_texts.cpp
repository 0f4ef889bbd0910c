#include "online/client/core/locale_texts.h"

#include "netsdk/base/net_conn.h"
#include "netsdk/base/socket_layer.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "online/client/tdf/time_value.h"

namespace Fenra
{
namespace
{
constexpr uint32_t kSdkMajor = 3;
constexpr uint32_t kSdkMinor = 5;
constexpr uint32_t kSdkPatch = 1;
constexpr uint32_t kSdkBuild = 0;

// A terminated text, or an empty one when it does not fit.
// A terminated text, or an empty one when it does not fit (false then).
[[gnu::format(printf, 3, 4)]] bool boundedPrint(char* output, size_t size, const char* format, ...)
{
    if (output == nullptr || size == 0)
        return false;
    va_list arguments;
    va_start(arguments, format);
    const int written = std::vsnprintf(output, size, format, arguments);
    va_end(arguments);
    if (written < 0 || size_t(written) >= size)
    {
        output[0] = 0;
        return false;
    }
    return true;
}

// A copy cut to fit; false when it was cut.
bool boundedCopy(char* output, size_t size, const char* text)
{
    if (output == nullptr || size == 0)
        return false;
    const size_t length = std::strlen(text);
    const size_t kept = length < size ? length : size - 1;
    std::memcpy(output, text, kept);
    output[kept] = 0;
    return kept == length;
}

constexpr uint32_t fourCc(char a, char b, char c, char d)
{
    return (uint32_t(uint8_t(a)) << 24) | (uint32_t(uint8_t(b)) << 16) | (uint32_t(uint8_t(c)) << 8) |
           uint8_t(d);
}

constexpr uint16_t twoCc(char a, char b)
{
    return uint16_t((uint8_t(a) << 8) | uint8_t(b));
}

// language, decimal, grouping, date order, date and time separators, 24-hour, minus after, AM,
// PM, currency space, percent first, percent space, currency after.
const Locale::Record kLocaleRecords[] = {
    {twoCc('e', 'n'), '.', ',', 2, '/', ':', 0, 0, "AM", "PM", 0, 0, 0, 0},
    {twoCc('d', 'e'), ',', '.', 1, '.', ':', 1, 0, "", "", 1, 0, 1, 1},
    {twoCc('f', 'r'), ',', ' ', 1, '/', ':', 1, 0, "", "", 1, 0, 1, 1},
    {twoCc('f', 'i'), ',', ' ', 1, '.', '.', 1, 0, "", "", 1, 0, 1, 1},
    {twoCc('d', 'a'), ',', ' ', 1, '.', '.', 1, 0, "", "", 1, 0, 1, 1},
    {twoCc('s', 'v'), ',', ' ', 0, '-', ':', 1, 0, "", "", 1, 0, 1, 1},
    {twoCc('n', 'o'), ',', ' ', 1, '.', '.', 1, 0, "", "", 1, 0, 1, 1},
    {twoCc('e', 's'), ',', '.', 1, '/', ':', 1, 0, "", "", 1, 0, 0, 1},
    {twoCc('i', 't'), ',', '.', 1, '/', ':', 1, 0, "", "", 1, 0, 0, 0},
    {twoCc('p', 't'), ',', ' ', 1, '/', ':', 1, 0, "", "", 1, 0, 0, 1},
    {twoCc('h', 'u'), ',', ' ', 0, '/', ':', 1, 0, "", "", 1, 0, 0, 1},
    {twoCc('r', 'u'), ',', ' ', 1, '.', ':', 1, 0, "", "", 1, 0, 0, 1},
    {twoCc('c', 's'), ',', ' ', 1, '/', ':', 1, 0, "", "", 1, 0, 1, 1},
    {twoCc('p', 'l'), ',', ' ', 1, '.', ':', 1, 0, "", "", 1, 0, 0, 1},
    {twoCc('n', 'l'), ',', '.', 1, '-', ':', 1, 0, "", "", 1, 0, 0, 0},
    {twoCc('e', 'l'), ',', '.', 1, '/', ':', 1, 0, "", "", 1, 0, 0, 1},
    {twoCc('t', 'r'), ',', '.', 1, '/', ':', 1, 0, "", "", 1, 1, 0, 1},
    {twoCc('z', 'z'), '.', ',', 2, '/', ':', 1, 0, "AM", "PM", 0, 0, 0, 0},
};

const uint16_t kEuroCountries[] = {twoCc('F', 'R'), twoCc('D', 'E'), twoCc('N', 'L'), twoCc('G', 'R'),
                                   twoCc('F', 'I'), twoCc('I', 'E'), twoCc('I', 'T'), twoCc('P', 'T'),
                                   twoCc('E', 'S'), twoCc('A', 'T'), twoCc('L', 'U'), twoCc('B', 'E'),
                                   twoCc('H', 'U'), twoCc('P', 'L')};

struct CountryCurrency
{
    uint16_t country;
    uint16_t symbol;
};
// The default 'ZZ' last.
const CountryCurrency kCurrencies[] = {{twoCc('U', 'S'), 0x0024}, {twoCc('G', 'B'), 0x00A3},
                                       {twoCc('C', 'A'), 0x0024}, {twoCc('K', 'R'), 0x20A9},
                                       {twoCc('C', 'N'), 0x570E}, {twoCc('M', 'X'), 0x20B1},
                                       {twoCc('Z', 'Z'), 0x0024}};

char lowerLetter(uint32_t c)
{
    return char(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
}

char upperLetter(uint32_t c)
{
    return char(c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c);
}
} // namespace

Locale::Locale(uint32_t code, uint16_t currency)
{
    if (code == 0)
        code = kEnUs;
    m_language = uint16_t(code >> 16);
    m_country = uint16_t(code & 0xFFFF);
    m_currency = currency;
    if (m_currency == 0)
        currencyOf(m_country, &m_currency);
    uint32_t count = 0;
    const Record* table = records(&count);
    m_record = table[count - 1];
    for (uint32_t i = 0; i + 1 < count; ++i)
        if (table[i].language == m_language)
        {
            m_record = table[i];
            break;
        }
    if (code == fourCc('e', 'n', 'G', 'B'))
        m_record.dateOrder = 1;
}

const Locale::Record* Locale::records(uint32_t* count)
{
    if (count != nullptr)
        *count = uint32_t(sizeof(kLocaleRecords) / sizeof(kLocaleRecords[0]));
    return kLocaleRecords;
}

int32_t Locale::currencyOf(uint16_t country, uint16_t* symbol)
{
    for (uint16_t euro : kEuroCountries)
        if (euro == country)
        {
            *symbol = 0x20AC;
            return 0;
        }
    const size_t count = sizeof(kCurrencies) / sizeof(kCurrencies[0]);
    for (size_t i = 0; i + 1 < count; ++i)
        if (kCurrencies[i].country == country)
        {
            *symbol = kCurrencies[i].symbol;
            return 0;
        }
    *symbol = kCurrencies[count - 1].symbol;
    return -2;
}

void Locale::toString(char* output, size_t size) const
{
    boundedPrint(output, size, "%c%c%c%c", lowerLetter(m_language >> 8), lowerLetter(m_language & 0xFF),
                 upperLetter(m_country >> 8), upperLetter(m_country & 0xFF));
}

int32_t Locale::format(uint32_t selector, const char* value, char* output, size_t size) const
{
    if (output == nullptr || size == 0)
        return kOutputTooSmall;
    if (value == nullptr)
        value = "";
    switch (selector)
    {
    case fourCc('~', 'n', 'u', 'm'):
        return formatNumber(value, output, size, false);
    case fourCc('~', 's', 'e', 'p'):
        return formatNumber(value, output, size, true);
    case fourCc('~', 'p', 'c', 't'):
        return formatPercent(value, output, size);
    case fourCc('~', 'c', 'u', 'r'):
        return formatCurrency(value, output, size);
    case fourCc('~', 'd', 'a', 't'):
        return formatDate(value, output, size, false);
    case fourCc('~', 'd', 't', 'm'):
        return formatDate(value, output, size, true);
    case fourCc('~', 't', 'i', 'm'):
    {
        const long seconds = std::strtol(value, nullptr, 10);
        if (seconds < 0 || seconds > 86399)
            return kTimeOutOfRange;
        return formatTime(int32_t(seconds), output, size);
    }
    case fourCc('~', 's', 't', 'r'):
    case fourCc('~', 'r', 'a', 'w'):
        return boundedCopy(output, size, value) ? kFormatted : kOutputTooSmall;
    default:
        return boundedCopy(output, size, value) ? kUnknownSelector : kOutputTooSmall;
    }
}

int32_t Locale::formatNumber(const char* value, char* output, size_t size, bool grouped) const
{
    const char* point = std::strchr(value, '.');
    const size_t decimalAt = point != nullptr ? size_t(point - value) : std::strlen(value);
    size_t written = 0;
    bool digitWritten = false;
    bool minusDropped = false;
    for (size_t i = 0; value[i] != 0; ++i)
    {
        const char c = value[i];
        if (c == '-' && m_record.minusAfter != 0)
        {
            minusDropped = true;
            continue;
        }
        if (grouped && i < decimalAt && c >= '0' && c <= '9' && digitWritten && (decimalAt - i) % 3 == 0)
        {
            if (written + 1 >= size)
            {
                output[written] = 0;
                return kOutputTooSmall;
            }
            output[written++] = m_record.groupingMark;
        }
        if (written + 1 >= size)
        {
            output[written] = 0;
            return kOutputTooSmall;
        }
        output[written++] = i == decimalAt ? m_record.decimalMark : c;
        digitWritten = digitWritten || (c >= '0' && c <= '9');
    }
    if (minusDropped && written + 1 < size)
        output[written++] = '-';
    output[written] = 0;
    return kFormatted;
}

int32_t Locale::formatPercent(const char* value, char* output, size_t size) const
{
    if (value[0] == 0 || std::strcmp(value, "-") == 0)
        return boundedCopy(output, size, value) ? kFormatted : kOutputTooSmall;
    char number[32];
    formatNumber(value, number, sizeof(number), false);
    bool fits;
    if (m_record.percentFirst != 0)
        fits = m_record.percentSpace != 0 ? boundedPrint(output, size, "%% %s", number)
                                          : boundedPrint(output, size, "%%%s", number);
    else
        fits = m_record.percentSpace != 0 ? boundedPrint(output, size, "%s %%", number)
                                          : boundedPrint(output, size, "%s%%", number);
    return fits ? kFormatted : kOutputTooSmall;
}

int32_t Locale::formatCurrency(const char* value, char* output, size_t size) const
{
    char symbol[32] = {};
    encodeUtf8(reinterpret_cast<uint8_t*>(symbol), m_currency);
    const char* separator = m_record.currencySpace != 0 ? " " : "";
    bool fits;
    if (m_record.currencyAfter != 0)
        fits = boundedPrint(output, size, "%s%s%s", value, separator, symbol);
    else if (value[0] == '-')
        fits = boundedPrint(output, size, "-%s%s%s", symbol, separator, value + 1);
    else
        fits = boundedPrint(output, size, "%s%s%s", symbol, separator, value);
    return fits ? kFormatted : kOutputTooSmall;
}

int32_t Locale::formatDate(const char* value, char* output, size_t size, bool withTime) const
{
    const int64_t seconds = std::strtoll(value, nullptr, 10);
    const TimeValue::CalendarFields local = TimeValue(seconds, 0).getLocalTime();
    const char separator = m_record.dateSeparator;
    char date[32];
    int32_t status = kFormatted;
    switch (m_record.dateOrder)
    {
    case 0:
        boundedPrint(date, sizeof(date), "%04d%c%02d%c%02d", local.year, separator, local.month, separator,
                     local.day);
        break;
    case 2:
        boundedPrint(date, sizeof(date), "%02d%c%02d%c%04d", local.month, separator, local.day, separator,
                     local.year);
        break;
    default:
        status = m_record.dateOrder == 1 ? kFormatted : kUnknownDateOrder;
        boundedPrint(date, sizeof(date), "%02d%c%02d%c%04d", local.day, separator, local.month, separator,
                     local.year);
        break;
    }
    if (!withTime)
        return boundedCopy(output, size, date) ? status : kOutputTooSmall;
    char time[32];
    formatTime(local.hour * 3600 + local.minute * 60 + local.second, time, sizeof(time));
    return boundedPrint(output, size, "%s %s", date, time) ? status : kOutputTooSmall;
}

int32_t Locale::formatTime(int32_t seconds, char* output, size_t size) const
{
    const int32_t hours = seconds / 3600;
    const int32_t minutes = seconds / 60 % 60;
    const int32_t rest = seconds % 60;
    const char separator = m_record.timeSeparator;
    bool fits;
    if (m_record.clock24 != 0)
        fits = boundedPrint(output, size, "%02d%c%02d%c%02d", hours, separator, minutes, separator, rest);
    else
    {
        const int32_t shown = hours == 0 ? 12 : (hours > 12 ? hours - 12 : hours);
        fits = boundedPrint(output, size, "%02d%c%02d%c%02d %s", shown, separator, minutes, separator, rest,
                            hours < 12 ? m_record.amText : m_record.pmText);
    }
    return fits ? kFormatted : kOutputTooSmall;
}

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
    // The version the networking SDK answers to 'vers', one byte a part.
    const uint32_t version = uint32_t(kNetConnVersion);
    boundedPrint(output, size, "%d.%d.%d.%d", int(version >> 24), int(version >> 16 & 0xFF), int(version >> 8 & 0xFF),
                 int(version & 0xFF));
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
