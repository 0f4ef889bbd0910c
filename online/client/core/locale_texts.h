#pragma once
#include <cstddef>
#include <cstdint>

// Small texts of the online client: environment names, the client library's version texts that
// go with every server lookup, an IPv4 address with its dotted form and one UTF-16 unit as UTF-8.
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
