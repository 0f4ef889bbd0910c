// The audio module's global record as it arrives in its bundle: the head of handles, the zone
// list's offset and count, and the zone entries. Handles are the loader's imports, so here every handle slot
// names either nothing or a real entry; whatever the sizes, reference and count, a list the reader keeps lies
// in the resource.
#include "audio/audio_global_data.h"
#include "fuzz/fuzz_harness.h"
#include "resource/loader/resource_entry.h"

#include <cstring>

namespace
{
constexpr size_t kHead = sizeof(AudioGlobalRecord);
constexpr size_t kListReference = 40;

void Run(const uint8_t* data, size_t size)
{
    static dovfuzz::LowBlock block(4096);
    static dovfuzz::LowBlock targetBlock(64);
    static dovfuzz::LowBlock entryBlock(4096);
    uint8_t* resource = block.Place(data, size);
    uint8_t* target = targetBlock.Zeros(64);
    auto* entries = reinterpret_cast<ResourceEntry*>(entryBlock.Zeros(2 * sizeof(ResourceEntry)));
    entries[0].data[MAIN] = block.Address();
    entries[0].size[MAIN] = uint32_t(block.Used());
    entries[1].data[MAIN] = uint32_t(reinterpret_cast<uintptr_t>(target));
    entries[1].size[MAIN] = 64;
    entries[1].id.low = 265301;
    const uint32_t targetEntry = uint32_t(reinterpret_cast<uintptr_t>(&entries[1]));
    // The import sites: every 8-byte slot outside the reference, count and output words.
    for (size_t at = 0; resource != nullptr && at + 8 <= block.Used(); at += 8)
    {
        if (at >= kListReference && at < kHead)
            continue;
        uint32_t word = 0;
        std::memcpy(&word, resource + at, 4);
        word = (word & 1) != 0 ? targetEntry : 0;
        std::memcpy(resource + at, &word, 4);
    }

    DovResource::THandle handle;
    handle.entry.Set(&entries[0]);
    AudioGlobalRecord record;
    if (!ReadAudioGlobalRecord(handle, record))
        return;
    volatile uint64_t sink = 0;
    auto touch = [&sink](const DovResource::THandle& h)
    {
        if (h.IsNull())
            return;
        sink = sink + h.entry->id.low;
        const uint8_t* at = h.GetData();
        if (at != nullptr && h.offset < h.entry->size[MAIN])
            sink = sink + *at;
    };
    for (const DovResource::THandle& h : record.impulseFirst)
        touch(h);
    for (const DovResource::THandle& h : record.impulseSecond)
        touch(h);
    touch(record.specialZoneEnvironment);
    for (uint32_t i = 0; i < record.zoneEnvironmentCount; ++i)
    {
        touch(record.zoneEnvironments.Get()[i].zone);
        touch(record.zoneEnvironments.Get()[i].environment);
    }
}

std::vector<std::string> Seeds()
{
    // The special-zone environment set, one zone entry after the head with both handles set.
    std::string seed(kHead + 16, '\0');
    auto put = [&](size_t at, uint32_t value) { std::memcpy(seed.data() + at, &value, 4); };
    put(32, 1);
    put(kListReference, uint32_t(kHead));
    put(kListReference + 4, 1);
    put(kHead, 1);
    put(kHead + 8, 1);
    put(kHead + 12, 8);
    return {seed};
}
} // namespace

DOV_FUZZ_HARNESS(audio_global_record, Run, Seeds)
