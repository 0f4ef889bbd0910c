#include "tools/world_data/helicopter_sound_data.h"

#include "tools/world_data/bundle_bytes.h"
#include "tools/world_data/definition_bytes.h"
#include "tools/world_data/sound_sample_bytes.h"
#include "tools/world_data/ui_sound_data.h"

#include "core/text/crc.h"

#include <cmath>
#include <string>

namespace WorldData
{
namespace helicopter_sound_data
{
constexpr char kBankDefinition[] = "HelicopterSoundData";
constexpr char kVoiceDefinition[] = "HelicopterVoiceData";
// The bank's field names' hashes (the wash is found by its name).
constexpr uint32_t kChopListHash = 0x15954ba0;
constexpr uint32_t kRotorListHash = 0xc3a18127;
constexpr uint32_t kHowlHash = 0x77765130;
constexpr uint32_t kRangeHash = 0x3f9d51a6;
using FieldType::kFloat;
constexpr uint32_t kInstanceAddress = FieldType::kRecordAddress;
// The bank resource: its instance (definition handle, data address) at 0, its data at 16: the
// chop and rotor list headers at 0 and 12, the howl's and the wash's record addresses at 24 and
// 28; the lists' arrays of record addresses from 64; the voice records' instances from 128, 16
// apart; their data (the sound's handle, then the range) from 256, 16 apart. Every address is an
// offset from the bank's start until the loader's fix-up.
constexpr uint32_t kDataAt = 16;
constexpr uint32_t kChopsField = 0, kRotorsField = 12, kHowlField = 24, kWashField = 28;
constexpr uint32_t kPointersAt = 64;
constexpr uint32_t kRecordsAt = 128;
constexpr uint32_t kVoiceDataAt = 256;
constexpr uint32_t kBankBytes = kVoiceDataAt + 16 * kHelicopterVoices;
// Which voices each list holds, by the order above.
constexpr uint32_t kChops[2] = {0, 1};
constexpr uint32_t kRotors[2] = {2, 3};
constexpr uint32_t kHowl = 4, kWash = 5;
constexpr uint32_t kShift = 1;

std::string SoundName(uint32_t voice)
{
    static const char* const names[kHelicopterVoices] = {"MidChop", "LowChop", "RotorClose",
                                                         "RotorFar", "Howl", "Wash"};
    return std::string("Helicopter") + names[voice];
}

} // namespace helicopter_sound_data

std::vector<float> HelicopterVoiceSamples(uint32_t voice)
{
    SoundNoise noise{0x7A11C0DEu + voice};
    std::vector<float> s(kHelicopterSoundFrames);
    const float rate = float(kHelicopterSoundRate);
    for (uint32_t i = 0; i < kHelicopterSoundFrames; ++i)
    {
        const float t = float(i) / rate;
        // The place in the current blade pass, 0 to 1.
        const float blade = std::fmod(t * kHelicopterBladeHz, 1.0f);
        const float halfBlade = std::fmod(t * kHelicopterBladeHz * 0.5f, 1.0f);
        switch (voice)
        {
        case 0: // mid chop: a thud that falls over a fifth of the blade pass
            s[i] = 0.45f * std::exp(-blade * 12.0f) * std::sin(kSoundTwoPi * 90.0f * t);
            break;
        case 1: // low chop: every other blade
            s[i] = 0.45f * std::exp(-halfBlade * 10.0f) * std::sin(kSoundTwoPi * 55.0f * t);
            break;
        case 2: // close rotor: a hum with its third harmonic
            s[i] = 0.3f * std::sin(kSoundTwoPi * kHelicopterRotorHz * t) +
                   0.1f * std::sin(3.0f * kSoundTwoPi * kHelicopterRotorHz * t);
            break;
        case 3: // far rotor: noise swelling with the blades
            s[i] = 0.2f * (0.5f + 0.5f * std::cos(kSoundTwoPi * blade)) * noise.Next();
            break;
        case 4: // howl: two close tones
            s[i] = 0.2f * std::sin(kSoundTwoPi * kHelicopterHowlHz * t) +
                   0.1f * std::sin(kSoundTwoPi * (kHelicopterHowlHz + 4.0f) * t);
            break;
        default: // wash
            s[i] = 0.12f * noise.Next();
            break;
        }
    }
    return s;
}

std::vector<Resource> BuildHelicopterSoundResources()
{
    using namespace helicopter_sound_data;
    const Resource bankDefinition =
        DefinitionResource(kBankDefinition, {{kChopListHash, FieldType::kList | kInstanceAddress, 1, kChopsField, 4},
                                             {kRotorListHash, FieldType::kList | kInstanceAddress, 1, kRotorsField, 4},
                                             {kHowlHash, kInstanceAddress, 1, kHowlField, 4},
                                             {StringCrc32("Wash"), kInstanceAddress, 1, kWashField, 4}});
    const Resource voiceDefinition = DefinitionResource(
        kVoiceDefinition, {{StringCrc32("Wave"), FieldType::kInt, 2, 0, 4}, {kRangeHash, kFloat, 1, 8, 4}});

    Resource bank{kHelicopterSoundBankName, kDataRecordType, 0, std::vector<uint8_t>(kBankBytes, 0), {}, {}, {}};
    bank.id = NumberedIdOf(kHelicopterSoundBankNumber);
    bank.imports.push_back({kBankDefinition, 0, true});
    Put32(bank.main, 8, kDataAt);
    // Each voice's record: its definition's handle, its data's address; its data: its sound's
    // handle and its range.
    for (uint32_t v = 0; v < kHelicopterVoices; ++v)
    {
        const uint32_t record = kRecordsAt + 16 * v, data = kVoiceDataAt + 16 * v;
        bank.imports.push_back({kVoiceDefinition, record, true});
        Put32(bank.main, record + 8, data);
        bank.imports.push_back({SoundName(v), data, true});
        PutF32(bank.main, data + 8, kHelicopterVoiceRanges[v]);
    }
    uint32_t pointer = kPointersAt;
    const auto list = [&](uint32_t field, const uint32_t (&voices)[2])
    {
        Put32(bank.main, kDataAt + field, pointer);
        Put32(bank.main, kDataAt + field + 4, 2);
        Put32(bank.main, kDataAt + field + 8, 4);
        for (uint32_t v : voices)
        {
            Put32(bank.main, pointer, kRecordsAt + 16 * v);
            pointer += 4;
        }
    };
    list(kChopsField, kChops);
    list(kRotorsField, kRotors);
    Put32(bank.main, kDataAt + kHowlField, kRecordsAt + 16 * kHowl);
    Put32(bank.main, kDataAt + kWashField, kRecordsAt + 16 * kWash);

    std::vector<Resource> out = {bankDefinition, voiceDefinition, bank};
    for (uint32_t v = 0; v < kHelicopterVoices; ++v)
        out.push_back(BuildWaveEntry(SoundName(v), 0, HelicopterVoiceSamples(v), kHelicopterSoundRate, 1.0f, kShift,
                                     true));
    return out;
}
} // namespace WorldData
