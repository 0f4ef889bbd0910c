// A weapon model's world-object words as they arrive from a bundle: every word of the definition
// comes from the input. The resolver must refuse what it cannot make whole and leave it as it
// was; when it accepts, every list the words name lies inside the definition, and a second look
// takes it as resolved.
#include "fuzz/fuzz_harness.h"
#include "resource/zone_resources.h"
#include "tools/world_data/helicopter_data.h"
#include "world/stored_object_words.h"

#include <cstring>
#include <string>
#include <vector>

namespace
{
alignas(16) uint8_t g_object[4096];
alignas(16) uint8_t g_before[sizeof g_object];

uint32_t WordAt(uint32_t at)
{
    uint32_t v;
    std::memcpy(&v, g_object + at, sizeof v);
    return v;
}

// An address word names `count` records of `bytes` whole inside the definition (or none).
void ExpectInside(uint32_t at, uint64_t count, uint64_t bytes, uint64_t size, const char* what)
{
    const uint64_t w = WordAt(at);
    if (w == 0 || count == 0)
        return;
    const uint64_t begin = uintptr_t(g_object);
    if (w < begin || w + count * bytes > begin + size)
        dovfuzz::Fail(what, __FILE__, __LINE__);
}

void Run(const uint8_t* data, size_t size)
{
    const uint64_t bytes = size < sizeof g_object ? size : sizeof g_object;
    std::memset(g_object, 0, sizeof g_object);
    if (bytes != 0)
        std::memcpy(g_object, data, bytes);
    std::memcpy(g_before, g_object, sizeof g_object);
    // Only a definition whose words were all offsets is checked after (one built in memory or
    // fixed up by its loader holds addresses the input cannot make whole).
    const bool stored = bytes >= 32 && WordAt(16) < bytes && WordAt(24) < bytes && WordAt(28) < bytes;
    if (!ResolveStoredObjectWords(g_object, bytes))
    {
        if (std::memcmp(g_before, g_object, sizeof g_object) != 0)
            dovfuzz::Fail("a refused definition is left as it was", __FILE__, __LINE__);
        return;
    }
    if (!stored)
        return;
    ExpectInside(16, WordAt(4), 20, bytes, "the parts lie inside the definition");
    ExpectInside(24, WordAt(20), 4, bytes, "the keys lie inside the definition");
    ExpectInside(28, WordAt(20), sizeof(KeyedRecord), bytes, "the records lie inside the definition");
    const uint64_t records = WordAt(28);
    if (records != 0 && WordAt(20) != 0 && WordAt(20) <= 64)
        for (uint32_t k = 0; k < WordAt(20); ++k)
        {
            const uint32_t r = uint32_t(records - uintptr_t(g_object)) + k * uint32_t(sizeof(KeyedRecord));
            const uint32_t items = WordAt(r);
            ExpectInside(r + 4, items, sizeof(KeyedPlacement), bytes, "the placements lie inside the definition");
            ExpectInside(r + 8, items, 4, bytes, "the values lie inside the definition");
        }
    std::memcpy(g_before, g_object, sizeof g_object);
    if (!ResolveStoredObjectWords(g_object, bytes) || std::memcmp(g_before, g_object, sizeof g_object) != 0)
        dovfuzz::Fail("a resolved definition is taken as it stands", __FILE__, __LINE__);
}

std::vector<std::string> Seeds()
{
    const WorldData::Resource model = WorldData::HelicopterModel(WorldData::kHelicopterModels[0], 1);
    const std::string whole(model.main.begin(), model.main.end());
    std::vector<std::string> seeds = {whole, whole.substr(0, whole.size() / 2)};
    // The record list's offset pointing past the end, and many records.
    std::string moved = whole;
    std::memset(&moved[28], 0x7F, 2);
    seeds.push_back(moved);
    std::string many = whole;
    std::memset(&many[20], 0x40, 1);
    seeds.push_back(many);
    seeds.emplace_back(64, '\0');
    return seeds;
}
} // namespace

DOV_FUZZ_HARNESS(stored_object_words, Run, Seeds)
