// Datagrams from the local network's advertisers: whatever arrives, every text taken from it is
// cut to its field and ended, and only the tag makes it one of ours.
#include "fuzz/fuzz_harness.h"
#include "netsdk/game/proto_advt.h"

#include <cstring>
#include <string>

namespace
{
void Run(const uint8_t* data, size_t size)
{
    ProtoAdvtDatagramT read{};
    const int32_t kind = ProtoAdvtRead(data, int32_t(size < 4096 ? size : 4096), &read);
    DOV_FUZZ_CHECK(kind >= 0 && kind <= 2);
    if (kind == 0)
    {
        DOV_FUZZ_CHECK(size < 3 || std::memcmp(data, "gOt", 3) != 0);
        return;
    }
    DOV_FUZZ_CHECK(std::memcmp(data, "gOt", 3) == 0);
    DOV_FUZZ_CHECK(strnlen(read.kind, sizeof read.kind) < sizeof read.kind);
    DOV_FUZZ_CHECK(strnlen(read.name, sizeof read.name) < sizeof read.name);
    DOV_FUZZ_CHECK(strnlen(read.note, sizeof read.note) < sizeof read.note);
    DOV_FUZZ_CHECK(strnlen(read.address, sizeof read.address) < sizeof read.address);
    DOV_FUZZ_CHECK(read.interval == (size > 3 ? data[3] : 0u));
    DOV_FUZZ_CHECK((kind == 2) == (std::strcmp(read.kind, "?") == 0));
}

std::vector<std::string> Seeds()
{
    std::string advert(384, '\0');
    advert.replace(0, 3, "gOt");
    advert[3] = 30;
    advert.replace(8, 4, "race");
    advert.replace(40, 5, "Alpha");
    advert.replace(264, 23, "TCP:~1:1024\tUDP:~1:1024");
    std::string query(384, '\0');
    query.replace(0, 3, "gOt");
    query[8] = '?';
    std::string full(384, 'x');
    full.replace(0, 3, "gOt");
    return {advert, query, full, "gO", "gOt"};
}
} // namespace

DOV_FUZZ_HARNESS(proto_advt, Run, Seeds)
