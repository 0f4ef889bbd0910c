// A language's texts come from a bundle: the handler must refuse any table whose arrays or texts
// reach outside the resource or whose ids do not ascend, and every text of a table it accepts
// must be readable to its terminator inside it. The input is the stored resource.
#include "fuzz/fuzz_harness.h"
#include "resource/localised_text_type.h"

#include <cstring>
#include <vector>

namespace
{
constexpr size_t kCapacity = 1u << 16;

void Run(const uint8_t* data, size_t size)
{
    static dovfuzz::LowBlock block(kCapacity);
    static LocalisedTextResourceType type;
    if (size > kCapacity)
        size = kCapacity;
    uint8_t* record = block.Place(data, size);
    if (record == nullptr)
        return;
    const std::vector<uint8_t> stored(record, record + size);
    const ResourceDeltas bases = {int32_t(uintptr_t(record)), 0, 0, 0};
    type.ResolvePointersWithin(bases, record, uint32_t(size));
    if (type.FixUpWithin(record, uint32_t(size)))
    {
        const auto* texts = reinterpret_cast<const LocalisedText*>(record);
        const uint8_t* end = record + size;
        DOV_FUZZ_CHECK(texts->count == 0 ||
                       reinterpret_cast<const uint8_t*>(texts->ids.Get() + texts->count) <= end);
        for (uint32_t i = 0; i < texts->count; ++i)
        {
            if (i > 0)
                DOV_FUZZ_CHECK(texts->ids.Get()[i - 1] <= texts->ids.Get()[i]);
            DOV_FUZZ_CHECK(reinterpret_cast<const uint8_t*>(&texts->entries.Get()[i] + 1) <= end);
            const char16_t* p = texts->entries.Get()[i].text.Get();
            DOV_FUZZ_CHECK(reinterpret_cast<const uint8_t*>(p) >= record);
            while (reinterpret_cast<const uint8_t*>(p + 1) <= end && *p != 0)
                ++p;
            DOV_FUZZ_CHECK(reinterpret_cast<const uint8_t*>(p + 1) <= end && *p == 0);
        }
    }
    type.UnresolvePointersWithin(bases, record, uint32_t(size));
    DOV_FUZZ_CHECK(std::memcmp(record, stored.data(), size) == 0);
}

std::vector<std::string> Seeds()
{
    std::string seed;
    const uint32_t header[4] = {1, 2, 16, 24};
    seed.append(reinterpret_cast<const char*>(header), sizeof header);
    const uint32_t ids[2] = {114004, 114005};
    seed.append(reinterpret_cast<const char*>(ids), sizeof ids);
    const uint32_t entries[4] = {40, 0, 44, 0};
    seed.append(reinterpret_cast<const char*>(entries), sizeof entries);
    const char16_t texts[4] = {u'.', 0, u',', 0};
    seed.append(reinterpret_cast<const char*>(texts), sizeof texts);
    return {seed};
}
} // namespace

DOV_FUZZ_HARNESS(localised_text, Run, Seeds)
