// The mixer data's root record and a snapshot set as they arrive in their bundle: 32-bit pointers
// to the global settings, the delay record and the per-bus channel lists, with counts. Whatever
// the words, everything the reader keeps lies in the resource, and every list holds at most
// eight entries.
#include "audio/module/mixer_data.h"
#include "fuzz/fuzz_harness.h"
#include "resource/loader/resource_entry.h"

#include <cstdlib>
#include <cstring>

namespace
{
void Run(const uint8_t* data, size_t size)
{
    static dovfuzz::LowBlock block(4096);
    static dovfuzz::LowBlock entryBlock(4096);
    uint8_t* resource = block.Place(data, size);
    auto* entries = reinterpret_cast<ResourceEntry*>(entryBlock.Zeros(sizeof(ResourceEntry)));
    entries[0].data[MAIN] = block.Address();
    entries[0].size[MAIN] = uint32_t(block.Used());
    const uintptr_t begin = block.Address();
    const uintptr_t end = begin + block.Used();
    // Pointer words are offsets in the input; fix-up makes them addresses in the resource.
    if (resource != nullptr && block.Used() >= MixerRootField::Bytes)
    {
        const uint32_t pointerSites[] = {MixerRootField::GlobalSettings, MixerRootField::DelayRecord};
        auto fix = [&](uint32_t at) {
            uint32_t word = 0;
            std::memcpy(&word, resource + at, 4);
            if (word != 0)
                word = uint32_t(begin + (word & 0xFFF));
            std::memcpy(resource + at, &word, 4);
        };
        for (uint32_t at : pointerSites)
            fix(at);
        for (const auto& list : kMixerRootLists)
            fix(list[1]);
    }

    DovResource::THandle handle;
    handle.entry.Set(&entries[0]);
    const MixerRootRecord view = ReadMixerRoot(handle);
    volatile uint64_t sink = 0;
    auto inside = [&](const uint8_t* p, size_t bytes) {
        const uintptr_t at = reinterpret_cast<uintptr_t>(p);
        if (at < begin || at + bytes > end)
            std::abort();
    };
    if (view.valid)
    {
        if (view.globalSettings != nullptr)
        {
            inside(view.globalSettings, kGlobalSettingsBytes);
            sink = sink + uint64_t(MixFloat(view.globalSettings, 0x44) != 0.0f);
        }
        if (view.delayRecord != nullptr)
        {
            inside(view.delayRecord, kDelayRecordBytes);
            sink = sink + uint64_t(view.DelayTime() != 0.0f);
        }
        for (const MixerChannelListView& list : view.lists)
        {
            if (list.count > MixerRootRecord::kMaxListEntries || (list.count > 0 && list.entries == nullptr))
                std::abort();
            if (list.count > 0)
                inside(list.entries, list.count * 8u);
            for (uint32_t i = 0; i < list.count; ++i)
                sink = sink + ReadMixField<uint32_t>(list.entries, i * 8);
        }
    }
    MixSnapshotSet set;
    if (ReadMixSnapshotSet(handle, &set))
        sink = sink + uint64_t(set.blendTime > 0.0f) + set.inCar.offset + set.outside.offset;
}

std::vector<std::string> Seeds()
{
    // Settings and delay records after the fields, and the World and Player lists.
    std::string seed(0x300, '\0');
    auto put = [&](size_t at, uint32_t value) { std::memcpy(seed.data() + at, &value, 4); };
    put(MixerRootField::GlobalSettings, 0x190);
    put(MixerRootField::DelayRecord, 0x1e0);
    put(0x17c, 0x240);
    put(0x180, 3);
    put(0x130, 0x260);
    put(0x134, 9);
    put(0x40, 0x3f000000);
    return {seed};
}
} // namespace

DOV_FUZZ_HARNESS(audio_mixer_root, Run, Seeds)
