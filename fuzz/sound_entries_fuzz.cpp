// A sound entry ("Wave") as it arrives in a bundle, from its first byte, driven as the loader
// drives its handler: the sized first pass, the fix-up (a refused one released at once), a move
// of its block with the moved-and-done calls, and the release. Whatever its words say, every
// word the fix-up makes an address names a byte of the entry, a word that would not is cleared
// and the entry refused, and the release gives back exactly the offsets that arrived.
#include "fuzz/fuzz_harness.h"
#include "resource/sound_resource_types.h"

#include <cstring>

namespace
{
constexpr uint32_t kWords = WaveResourceType::kPointerWords;

uint32_t WordAt(const uint8_t* record, uint32_t i)
{
    uint32_t w = 0;
    std::memcpy(&w, record + 4 * i, 4);
    return w;
}

void Run(const uint8_t* data, size_t size)
{
    static dovfuzz::GuardedBlock block, moved;
    static WaveResourceType type;
    if (size > 4096)
        return;
    const uint32_t entrySize = uint32_t(size);
    uint8_t* record = block.Place(entrySize == 0 ? 1 : entrySize);
    if (entrySize != 0)
        std::memcpy(record, data, entrySize);
    const uint32_t address = uint32_t(reinterpret_cast<uintptr_t>(record));
    const uint32_t sizes[4] = {entrySize, 0, 0, 0};
    const ResourceDeltas bases = {int32_t(address), 0, 0, 0};
    type.ResolvePointersInBlocks(bases, record, sizes);
    DOV_FUZZ_CHECK(entrySize == 0 || std::memcmp(record, data, entrySize) == 0);
    const bool usable = type.FixUpWithin(record, entrySize);
    if (entrySize < 4 * kWords)
    {
        DOV_FUZZ_CHECK(!usable);
        return;
    }
    bool allInside = true;
    for (uint32_t i = 0; i < kWords; ++i)
    {
        const uint32_t offset = WordAt(reinterpret_cast<const uint8_t*>(data), i);
        const uint32_t now = WordAt(record, i);
        if (offset == 0)
            DOV_FUZZ_CHECK(now == 0);
        else if (offset >= entrySize)
        {
            DOV_FUZZ_CHECK(now == 0);
            allInside = false;
        }
        else
            DOV_FUZZ_CHECK(now == address + offset);
    }
    DOV_FUZZ_CHECK(usable == allInside);
    if (!usable)
    {
        type.Release(record);
        return;
    }
    // A defragmentation slides the block: each word follows it.
    uint8_t* to = moved.Place(entrySize);
    std::memmove(to, record, entrySize);
    const uint32_t oldBases[4] = {address, 0, 0, 0};
    const uint32_t newBases[4] = {uint32_t(reinterpret_cast<uintptr_t>(to)), 0, 0, 0};
    type.RelocateWithin(oldBases, newBases, 0, to, 0, sizes);
    type.RelocatedWithin(oldBases, newBases, to, 0, sizes);
    for (uint32_t i = 0; i < kWords; ++i)
    {
        const uint32_t offset = WordAt(reinterpret_cast<const uint8_t*>(data), i);
        DOV_FUZZ_CHECK(WordAt(to, i) == (offset == 0 ? 0u : newBases[0] + offset));
    }
    type.Release(to);
    DOV_FUZZ_CHECK(std::memcmp(to, data, entrySize) == 0);
}

std::vector<std::string> Seeds()
{
    // An entry whose first and third words name its sample header and data, one whose last
    // word lies past its end, and one too short for its words.
    std::string whole(64, '\0');
    const uint32_t words[4] = {16, 0, 32, 0};
    std::memcpy(whole.data(), words, sizeof words);
    std::string past = whole;
    const uint32_t beyond = 64;
    std::memcpy(past.data() + 12, &beyond, 4);
    return {whole, past, whole.substr(0, 12), std::string()};
}
} // namespace

DOV_FUZZ_HARNESS(sound_entries, Run, Seeds)
