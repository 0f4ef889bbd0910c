#include "world/stored_object_words.h"

#include <cstddef>
#include <cstring>

#include "resource/zone_resources.h"

namespace stored_object_words
{
// The definition's words: the part count and list (20-byte entries), the keyed record list.
constexpr uint64_t kPartCountAt = 4;
constexpr uint64_t kPartsAt = 16;
constexpr uint64_t kKeyedAt = 20;
constexpr uint64_t kWordsEnd = kKeyedAt + sizeof(KeyedRecordList);
constexpr uint64_t kPartBytes = 20;

uint32_t Word(const uint8_t* at)
{
    uint32_t v;
    std::memcpy(&v, at, sizeof v);
    return v;
}

// A word to resolve: its place, the count of records it names and their size and alignment.
struct Site
{
    uint64_t at;
    uint64_t count;
    uint64_t bytes;
    uint64_t align;
};

// 0: nothing to do (none, or an address already); 1: an offset naming records that fit; -1: an
// offset that does not.
int Classify(const uint8_t* data, uint64_t size, const Site& s)
{
    const uint64_t w = Word(data + s.at);
    if (w == 0 || s.count == 0 || w >= size)
        return 0;
    if (w % s.align != 0 || uintptr_t(data + w) % s.align != 0 || s.count > (size - w) / s.bytes)
        return -1;
    return 1;
}
} // namespace stored_object_words

bool ResolveStoredObjectWords(uint8_t* data, uint64_t size)
{
    using namespace stored_object_words;
    if (data == nullptr || size < kWordsEnd || uint64_t(uintptr_t(data)) + size > 0xFFFFFFFFull)
        return false;
    const uint32_t keyed = Word(data + kKeyedAt);
    const Site records{kKeyedAt + offsetof(KeyedRecordList, records), keyed, sizeof(KeyedRecord),
                       alignof(KeyedRecord)};
    // The records' own words are offsets only while the list's word is.
    const int recordState = Classify(data, size, records);
    const uint64_t firstRecord = Word(data + records.at);
    // Every word once, records last; false as soon as the visit refuses one.
    const auto visit = [&](auto&& each)
    {
        const Site sites[3] = {{kPartsAt, Word(data + kPartCountAt), kPartBytes, 4},
                               {kKeyedAt + offsetof(KeyedRecordList, keys), keyed, 4, 4},
                               records};
        for (const Site& site : sites)
            if (!each(site, false))
                return false;
        for (uint64_t k = 0; recordState == 1 && k < keyed; ++k)
        {
            const uint64_t r = firstRecord + k * sizeof(KeyedRecord);
            const uint32_t items = Word(data + r + offsetof(KeyedRecord, itemCount));
            if (!each(Site{r + offsetof(KeyedRecord, placements), items, sizeof(KeyedPlacement), 4}, true) ||
                !each(Site{r + offsetof(KeyedRecord, values), items, 4, 4}, true))
                return false;
        }
        return true;
    };
    // Everything is checked before anything is written. A record's word that is already an
    // address while its list's is an offset belongs to a definition half resolved: refused.
    const bool fits = visit(
        [&](const Site& site, bool inRecord)
        {
            const int state = Classify(data, size, site);
            return state >= 0 && !(inRecord && state == 0 && site.count != 0 && Word(data + site.at) != 0);
        });
    if (!fits)
        return false;
    const uint64_t base = uint64_t(uintptr_t(data));
    visit(
        [&](const Site& site, bool)
        {
            if (Classify(data, size, site) == 1)
            {
                const uint32_t address = uint32_t(base + Word(data + site.at));
                std::memcpy(data + site.at, &address, sizeof address);
            }
            return true;
        });
    return true;
}
