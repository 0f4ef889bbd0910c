// The helicopter sound bank as it arrives in a bundle: the bank's data instance with two lists
// of voice records and two single records, every pointer an offset that the loader's fix-up
// resolves and every voice record naming the voice definition through an import. Whatever the
// counts, offsets and imports, every record kept lies in the resource and is read there.
#include "fuzz/fuzz_harness.h"
#include "gamelogic/pursuit/helicopter_sound_bank_test_support.h"
#include "gamelogic/pursuit/helicopter_sound_record.h"
#include "resource/loader/resource_manager.h"

#include <cmath>
#include <cstring>

namespace
{
const ResourceEntry* g_voiceDefinition = nullptr;
const ResourceEntry* g_bankDefinition = nullptr;

// The loader holds the game's two definitions and nothing else.
bool HeldByTheLoader(const ResourceEntry* entry, uint32_t)
{
    return entry == g_voiceDefinition || entry == g_bankDefinition;
}

void Run(const uint8_t* data, size_t size)
{
    static dovfuzz::LowBlock block(4096);
    static dovfuzz::LowBlock definitions(4096);
    if (size < sizeof(VastrelInstance))
        return;
    uint8_t* bank = block.Place(data, size);
    const size_t bytes = block.Used();
    auto* entries = reinterpret_cast<ResourceEntry*>(definitions.Zeros(512 + 3 * sizeof(ResourceEntry)) + 512);
    helicopter_bank_test::Definitions(definitions.Base(), entries, bank, uint32_t(bytes));
    helicopter_bank_test::Resolve(bank, bytes, &entries[1]);
    g_bankDefinition = &entries[0];
    g_voiceDefinition = &entries[1];
    ScopedHeldResourceEntryCheck held(HeldByTheLoader);

    DovResource::THandle handle;
    handle.entry = &entries[2];
    handle.offset = 0;
    HelicopterSoundBankRecords records;
    if (!ReadHelicopterSoundBank(handle, records))
        return;
    const HelicopterSoundBank& b = records.bank;
    if (b.chopCount > 4 || b.rotorCount > 4)
        dovfuzz::Fail("list past four records", __FILE__, __LINE__);
    volatile uint32_t sink = 0;
    const auto read = [&sink](const HelicopterVoiceRecord* r, uint32_t n)
    {
        for (uint32_t i = 0; r != nullptr && i < n; ++i)
        {
            if (!std::isfinite(r[i].range) || r[i].range < 0.0f)
                dovfuzz::Fail("a voice record kept with a range that is no distance", __FILE__, __LINE__);
            uint32_t range = 0;
            std::memcpy(&range, &r[i].range, sizeof range);
            sink = sink + r[i].wave[0] + r[i].wave[1] + range;
        }
    };
    read(b.chops, b.chopCount);
    read(b.rotors, b.rotorCount);
    read(b.howl, 1);
    read(b.wash, 1);
}

std::vector<std::string> Seeds()
{
    using helicopter_bank_test::Voice;
    const Voice howl{{0x4101, 0x4102}, 250.0f}, wash{{0x5101, 0x5102}, 75.5f};
    return {helicopter_bank_test::BankImage({{{0x1101, 0x1102}, 400.0f}, {{0x1201, 0x1202}, 350.0f}},
                                            {{{0x2101, 0x2102}, 120.0f}}, &howl, &wash),
            helicopter_bank_test::BankImage({}, {{{0x2101, 0x2102}, 120.0f}}, nullptr, &wash)};
}
} // namespace

DOV_FUZZ_HARNESS(helicopter_sound_bank, Run, Seeds)
