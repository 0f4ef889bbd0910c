// The environment bundle's settings record and cloud-shadow texture come from a file: a settings
// record whose sub-record addresses lead outside the loaded blocks must be refused, and
// whatever a record allows, the time-of-day evaluation, the BC1 decode of the cloud shadows and
// their sampling must stay inside their memory. The input: a u16 count of settings bytes and
// those bytes (the seven sub-record words at 0x20 to 0x38 held as offsets, resolved into
// addresses as a fix-up would, or with the count's top bit set left as the bundle stores them),
// then the clock's and the sampler's values, then BC1 blocks.
#include "effects/environment/bc1_decoder.h"
#include "effects/environment/environment.h"
#include "effects/environment/environment_settings.h"
#include "effects/environment/environment_state.h"
#include "fuzz/fuzz_harness.h"

#include <cstring>
#include <string>
#include <vector>

namespace
{
constexpr size_t kCapacity = 1u << 12;

void Run(const uint8_t* data, size_t size)
{
    static dovfuzz::LowBlock block(kCapacity);
    dovfuzz::Input in(data, size);
    size_t taken = 0;
    const uint32_t head = in.U16();
    const uint32_t settingsBytes = head & 0x7FFFu;
    const bool asStored = (head & 0x8000u) != 0;
    const uint8_t* settingsData = in.Take(settingsBytes, &taken);
    uint8_t* record = block.Place(settingsData, taken);
    EnvironmentSettings settings;
    if (record != nullptr)
    {
        for (uint32_t i = 0; i < kSettingsSlotCount && !asStored; ++i)
            block.ResolveOffset(kSettingsSlotsAt + 4 * i);
        if (settings.Read(record, uint32_t(taken)))
            for (uint32_t i = 0; i < kSettingsSlotCount; ++i)
                DOV_FUZZ_CHECK(settings.sub[i] >= record &&
                               settings.sub[i] + kSettingsSubRecordBytes[i] <= record + taken);
    }

    static Environment environment;
    environment.Construct(nullptr);
    environment.settings = settings;
    environment.loadState = Environment::kLoadDone;
    // Read one at a time: the order of a call's arguments is not fixed.
    const float time = in.Float(), end = in.Float(), rate = in.Float();
    const uint32_t flags = in.U32();
    const float azimuth = in.Float();
    environment.SetTimeOfDay(time, end, rate, flags, azimuth);
    environment.freeWrap = in.U8() & 1;
    environment.moveGate = in.U8() & 1;
    EnvironmentClockInputs inputs;
    inputs.timeOfDayFreeze = in.U8() & 1;
    inputs.focus = {in.Float(), in.Float(), in.Float(), 1.0f};
    for (uint32_t mode = 0; mode < 3; ++mode)
        environment.Update(in.Float(), inputs.focus, inputs, (mode & 1) != 0, mode);
    const uint32_t lightFlags = in.U32();
    const uint32_t lightId = in.U32();
    const float factor = environment.state.GetLightSwitchFactor(lightFlags, lightId);
    DOV_FUZZ_CHECK(!(factor < 0.0f) && !(factor > 1.0f));

    // The cloud shadows: as many whole block rows of a 256-wide level as the input holds.
    static uint8_t map[kCloudShadowMapBytes];
    const uint32_t tileSize = in.U16();
    const float x = in.Float(), z = in.Float(), phase = in.Float();
    const std::string blocks = in.Rest();
    const uint32_t blockRows = uint32_t(blocks.size() / (64 * kBc1BlockBytes));
    const uint32_t rows = blockRows < 64 ? blockRows : 64;
    std::vector<uint8_t> copy(blocks.begin(), blocks.begin() + rows * 64 * kBc1BlockBytes);
    DOV_FUZZ_CHECK(DecodeBc1GreenChannel(map, copy.data(), 256, int32_t(rows * 4)) == 0);
    uint8_t* saved = environment.cloudShadowMap;
    environment.cloudShadowMap = map;
    environment.cloudTileSize = float(tileSize);
    environment.cloudDriftPhase = phase;
    environment.cloudDarkness[0] = 0.25f;
    environment.cloudDarkness[1] = 0.75f;
    const float shadow = environment.GetCloudShadow(x, z);
    DOV_FUZZ_CHECK(!(shadow < 0.25f) && !(shadow > 0.75f));
    environment.cloudShadowMap = saved;
}

std::vector<std::string> Seeds()
{
    std::vector<std::string> seeds;
    // A whole settings record with every sub-record in place, and two block rows.
    std::string s;
    constexpr uint32_t kRecordBytes = 0x40 + 7 * 0x80;
    dovfuzz::PutU16(s, uint16_t(kRecordBytes));
    std::string record(kRecordBytes, '\0');
    for (uint32_t i = 0; i < 7; ++i)
    {
        const uint32_t offset = 0x40 + i * 0x80;
        std::memcpy(&record[0x20 + 4 * i], &offset, 4);
    }
    const float sunrise = 6.0f, sunset = 18.0f, ramp = 1.0f;
    std::memcpy(&record[0x40 + 6 * 0x80 + 0x44], &sunrise, 4);
    std::memcpy(&record[0x40 + 6 * 0x80 + 0x48], &sunset, 4);
    std::memcpy(&record[0x40 + 2 * 0x80 + 0x20], &ramp, 4);
    s += record;
    dovfuzz::PutRaw(s, 68400.0f);
    dovfuzz::PutRaw(s, 86399.0f);
    dovfuzz::PutRaw(s, 60.0f);
    dovfuzz::PutU32(s, 16);
    dovfuzz::PutRaw(s, 45.0f);
    s += std::string(3, '\0');
    dovfuzz::PutRaw(s, 10.0f);
    dovfuzz::PutRaw(s, 0.0f);
    dovfuzz::PutRaw(s, 10.0f);
    dovfuzz::PutRaw(s, 0.5f);
    dovfuzz::PutRaw(s, 0.5f);
    dovfuzz::PutRaw(s, 0.5f);
    dovfuzz::PutU32(s, 0);
    dovfuzz::PutU32(s, 1);
    dovfuzz::PutU16(s, 3000);
    dovfuzz::PutRaw(s, 120.0f);
    dovfuzz::PutRaw(s, -70.0f);
    dovfuzz::PutRaw(s, 0.25f);
    for (uint32_t i = 0; i < 2 * 64; ++i)
    {
        const uint8_t b[8] = {0xE0, 0x07, 0x20, 0x00, uint8_t(i), 0xAA, 0x55, 0xFF};
        s.append(reinterpret_cast<const char*>(b), 8);
    }
    seeds.push_back(s);
    // The same record as the bundle stores it, its words left as offsets.
    std::string stored = s;
    stored[1] = char(uint8_t(stored[1]) | 0x80);
    seeds.push_back(stored);
    // A record whose orbit sub-record runs past its end.
    std::string cut;
    dovfuzz::PutU16(cut, 0x40);
    std::string shortRecord(0x40, '\0');
    const uint32_t far = 0x3C;
    std::memcpy(&shortRecord[0x38], &far, 4);
    cut += shortRecord;
    seeds.push_back(cut);
    return seeds;
}
} // namespace

DOV_FUZZ_HARNESS(environment_bundle, Run, Seeds)
