// The port numbers a game server hands out in its attributes ("tprt", "vprt"): any text, read
// as a decimal port or refused as 0.
#include "fuzz/fuzz_harness.h"
#include "online/client/network/conn_api_adapter.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
void Run(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const uint16_t port = Fenra::FenraNetworkAdapter::ParseAttributePort(text.c_str());
    if (port == 0)
        return;
    // A port read back prints as the text it came from, without sign, space or leading zero.
    char printed[8];
    std::snprintf(printed, sizeof printed, "%u", unsigned(port));
    const char* digits = text.c_str();
    while (digits[0] == '0' && digits[1] != '\0')
        ++digits;
    DOV_FUZZ_CHECK(std::strcmp(printed, digits) == 0);
}

std::vector<std::string> Seeds()
{
    return {"3658", "6000", "0", "65535", "65536", "-1", "+1", " 1", "1 ", "00042", "99999999999999999999", ""};
}
} // namespace

DOV_FUZZ_HARNESS(mesh_attribute_port, Run, Seeds)
