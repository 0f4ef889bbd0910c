#pragma once
#include <cstddef>
#include <cstdint>

// Small texts of the online client: numbers, percentages, amounts, dates and times written the
// way a locale writes them; environment names; the client library's version texts that go with
// every server lookup; an IPv4 address with its dotted form and one UTF-16 unit as UTF-8.
namespace Fenra
{
// "ENVIRONMENT_SDEV" .. "ENVIRONMENT_PROD", "ENVIRONMENT_UNKNOWN" for any other value.
const char* environmentName(uint32_t environment);
// What the redirector is told: "sdev", "stest", "scert", "prod"; "" for any other value.
const char* environmentShortName(uint32_t environment);

// "3.5.1.0", formatted once.
const char* sdkVersionText();
uint32_t sdkVersion();
uint32_t sdkMajorVersion();
uint32_t sdkMinorVersion();
// The library's build stamp, "Sep 20 2010 22:04:32", into output (64 bytes are enough).
void sdkBuildDateText(char* output, size_t size);
// The networking library's version, "8.5.2.0", into output (32 bytes are enough).
void networkSdkVersionText(char* output, size_t size);

// The bytes of one UTF-16 unit written to output (room for 3); their count.
uint32_t encodeUtf8(uint8_t* output, uint16_t unit);

// Four-character codes: the language's two letters in the high half, the country's in the low
// half ('enUS' is 0x656E5553).
class Locale
{
public:
    static constexpr uint32_t kEnUs = 0x656E5553u;

    enum Status : int32_t
    {
        kFormatted = 0,
        kUnknownSelector = -4,
        kOutputTooSmall = -5,
        kUnknownDateOrder = -6,
        kTimeOutOfRange = -7,
    };

    // How one language writes numbers, dates and times.
    struct Record
    {
        uint32_t language;
        char decimalMark;
        char groupingMark;
        uint32_t dateOrder; // 0 year-month-day, 1 day-month-year, 2 month-day-year
        char dateSeparator;
        char timeSeparator;
        uint32_t clock24;
        uint32_t minusAfter;
        char amText[6];
        char pmText[6];
        uint32_t currencySpace;
        uint32_t percentFirst;
        uint32_t percentSpace;
        uint32_t currencyAfter;
    };

    // Code 0 is 'enUS'; currency 0 takes the country's symbol.
    explicit Locale(uint32_t code, uint16_t currency = 0);
    virtual ~Locale() = default;

    // Writes value as the selector says ('~num', '~sep', '~pct', '~cur', '~dat', '~dtm', '~tim',
    // '~str', '~raw'); a status of the enumeration.
    virtual int32_t format(uint32_t selector, const char* value, char* output, size_t size) const;
    // "enUS": the language in lower case, the country in upper case.
    void toString(char* output, size_t size) const;

    uint16_t getCountry() const { return m_country; }
    uint16_t getLanguage() const { return m_language; }
    uint16_t getCurrency() const { return m_currency; }
    const Record& getRecord() const { return m_record; }

    // The currency symbol of a country; -2 for a country the table does not know, whose symbol
    // is the default's.
    static int32_t currencyOf(uint16_t country, uint16_t* symbol);
    // The records, the default ('zz') last.
    static const Record* records(uint32_t* count);

private:
    int32_t formatNumber(const char* value, char* output, size_t size, bool grouped) const;
    int32_t formatPercent(const char* value, char* output, size_t size) const;
    int32_t formatCurrency(const char* value, char* output, size_t size) const;
    int32_t formatDate(const char* value, char* output, size_t size, bool withTime) const;
    int32_t formatTime(int32_t seconds, char* output, size_t size) const;

    uint16_t m_country;
    uint16_t m_language;
    uint16_t m_currency;
    Record m_record;
};

class InetAddress
{
public:
    InetAddress() = default;
    InetAddress(uint32_t address, uint16_t port) : m_address(address), m_port(port) {}
    // Dotted text; the address is 0 when the text is not one.
    InetAddress(const char* text, uint16_t port);

    uint32_t getAddress() const { return m_address; }
    uint16_t getPort() const { return m_port; }
    // Dotted, most significant byte first; empty when it does not fit.
    void toString(char* output, size_t size) const;

private:
    uint32_t m_address = 0;
    uint16_t m_port = 0;
};
} // namespace Fenra
