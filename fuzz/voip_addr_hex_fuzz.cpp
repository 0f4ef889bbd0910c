// Address texts as they come from a service or a peer: '$' and eight hex digits, or nothing. The
// text sits in a block of exactly its length and terminator, so a read past its end is reported.
#include "fuzz/fuzz_harness.h"
#include "netsdk/voip/voip_tunnel.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace
{
void Run(const uint8_t* data, size_t size)
{
    dovfuzz::Input input(data, size);
    const int32_t room = int32_t(input.U8() % 8);
    const std::string rest = input.Rest();
    size_t length = 0;
    const std::unique_ptr<char[]> text = dovfuzz::ExactText(rest.data(), rest.size(), &length);
    std::vector<uint8_t> out(size_t(room) + 1, 0xEE);
    const int32_t result = AddrFromHex(out.data(), room, text.get());
    DOV_FUZZ_CHECK(result == 0 || result == 9);
    DOV_FUZZ_CHECK(out[size_t(room)] == 0xEE);
    if (result == 0)
        return;
    // What was read is the text's first nine characters, in network order.
    DOV_FUZZ_CHECK(room >= 4 && length >= 9 && text[0] == '$');
    char again[16];
    std::snprintf(again, sizeof again, "$%02x%02x%02x%02x", out[0], out[1], out[2], out[3]);
    for (size_t i = 1; i < 9; ++i)
        DOV_FUZZ_CHECK(again[i] == (text[i] >= 'A' && text[i] <= 'F' ? char(text[i] - 'A' + 'a') : text[i]));
}

std::vector<std::string> Seeds()
{
    return {std::string(1, '\4') + "$7f000001", std::string(1, '\4') + "$C0a80A0b", std::string(1, '\3') + "$7f000001",
            std::string(1, '\4') + "$7f00", std::string(1, '\4') + "7f000001", std::string(1, '\4') + "$7f00g001"};
}
} // namespace

DOV_FUZZ_HARNESS(voip_addr_hex, Run, Seeds)
