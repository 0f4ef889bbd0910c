// A vehicle's engine bank with the road sound record and the siren sound record it names, as
// they arrive in a bundle: list pointers are offsets until the loader's fix-up adds the block's
// address, and handles are fixed up to name the resource itself. Whatever the counts and offsets,
// the readers refuse what does not lie in the resource and never read past it.
#include "fuzz/fuzz_harness.h"
#include "racecar/siren_sound_choice.h"
#include "vehicle/vehicle_road_sound.h"
#include "vehicle/vehicle_sound_bank.h"

#include <cstring>
#include <initializer_list>

namespace
{
// Bank offsets of the 32-bit list pointers, and of the handles whose entry the loader fixes up.
constexpr size_t kBankLists[] = {48, 56, 64, 88, 96, 104, 112, 124, 132, 140};
constexpr size_t kBankHandles[] = {72, 152};
// The road record sits where the bank's default handle says; the siren record likewise.
constexpr uint32_t kRecordLists = 6;
constexpr uint32_t kSirenLists = 3;

void FixHandleEntry(dovfuzz::LowBlock& block, size_t at, uint32_t entryAddress)
{
    if (at + 8 <= block.Used())
        std::memcpy(block.Base() + at, &entryAddress, 4);
}

uint32_t WordAt(const dovfuzz::LowBlock& block, size_t at)
{
    uint32_t value = 0;
    if (at + 4 <= block.Used())
        std::memcpy(&value, block.Base() + at, 4);
    return value;
}

void Run(const uint8_t* data, size_t size)
{
    static dovfuzz::LowBlock block(1 << 16);
    static dovfuzz::LowBlock entryBlock(4096);
    if (size < sizeof(VehicleSoundBank))
        return;
    uint8_t* resource = block.Place(data, size);
    auto* entry = reinterpret_cast<ResourceEntry*>(entryBlock.Zeros(sizeof(ResourceEntry)));
    entry->data[MAIN] = block.Address();
    entry->size[MAIN] = uint32_t(block.Used());
    const uint32_t entryAddress = entryBlock.Address();
    for (size_t at : kBankLists)
        block.ResolveOffset(at);
    for (size_t at : kBankHandles)
        FixHandleEntry(block, at, entryAddress);
    // The records the bank names, fixed up the same way.
    const uint32_t road = WordAt(block, 76);
    for (uint32_t i = 0; i < kRecordLists; ++i)
        block.ResolveOffset(size_t(road) + 8 * i);
    const uint32_t siren = WordAt(block, 156);
    for (uint32_t i = 0; i < kSirenLists; ++i)
    {
        const size_t list = size_t(siren) + 8 * i;
        const uint32_t entries = WordAt(block, list);
        const uint32_t count = WordAt(block, list + 4);
        block.ResolveOffset(list);
        for (uint32_t e = 0; e < count && e < 64; ++e)
            FixHandleEntry(block, size_t(entries) + 8 * e, entryAddress);
    }

    const SoundDataRef ref{resource, 0, uint32_t(block.Used()), entry};
    const VehicleSoundBank* bank = ResolveVehicleSoundBank(ref);
    if (bank != nullptr)
    {
        // Every list the bank gave is read to its end.
        volatile uint64_t sink = 0;
        for (const SoundSampleList* list :
             {&bank->engine.pops, &bank->engine.crackles, &bank->engine.limiter})
            for (uint32_t i = 0; i < list->count; ++i)
                sink = sink + list->entries.Get()[i].a;
        for (const RaceCarCueList* list : {&bank->cues.pops, &bank->cues.upshift, &bank->cues.downshift,
                                           &bank->cues.reengage, &bank->cues.bumps})
            for (uint32_t i = 0; i < list->count; ++i)
                sink = sink + list->ids.Get()[i];
        for (const RaceCarCueList* list : {&bank->cues.forwardBands, &bank->cues.reverseBands})
            for (uint32_t i = 0; i < list->count; ++i)
                sink = sink + reinterpret_cast<const RaceCarEngineBand*>(list->ids.Get())[i].offLoadSound;
        if (const RoadSoundRecord* record = ResolveRoadSoundRecord(bank->defaultRoadSound))
            for (const SoundSampleList* list :
                 {&record->textureB, &record->rolling, &record->skidKind1, &record->skidKinds2And3,
                  &record->textureA, &record->skidKind4})
                for (uint32_t i = 0; i < list->count; ++i)
                    sink = sink + list->entries.Get()[i].b;
        (void)sink;
    }
    const DovResource::THandle bankHandle{entry, 0};
    SirenSoundChoice choice;
    if (const SirenSoundRecord* record = choice.Bind(SirenSoundChoice::FromEngineBank(bankHandle)))
    {
        DOV_FUZZ_CHECK(record->horn.size() <= SirenSoundChoice::kMaxEntries);
        DOV_FUZZ_CHECK(record->patterns.size() <= SirenSoundChoice::kMaxEntries);
    }
    (void)SirenSoundChoice::FromWaveList(bankHandle, 5);
}

std::vector<std::string> Seeds()
{
    // A bank at 0 with two pops at 512, its default road record at 256 with a rolling list at
    // 640, and its siren record at 320 with one horn entry handle at 704 naming the record at 768.
    std::string seed(1024, '\0');
    auto put = [&](size_t at, uint32_t value) { std::memcpy(seed.data() + at, &value, 4); };
    put(48, 512);
    put(52, 2);
    put(76, 256);
    put(156, 320);
    put(256 + 8, 640);
    put(256 + 12, 3);
    put(320, 704);
    put(324, 1);
    put(708, 768);
    put(768 + 32, 99);
    return {seed};
}
} // namespace

DOV_FUZZ_HARNESS(vehicle_sound_records, Run, Seeds)
