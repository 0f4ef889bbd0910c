#pragma once
// The records the vehicle engine sound models read: the sound part of the engine tuning block,
// the vehicle's sound record with its data sets and sample lists, and the play arguments. All of
// it is loaded data, so references are 32-bit fields.
#include <cstddef>
#include <cstdint>

#include "audio/sound_tuning.h"
#include "core/math/random.h"
#include "core/math/vector.h"
#include "platform/ptr32.h"
#include "vehicle/vehicle_data_reads.h"

struct AudioFieldReference;
struct AudioSoundData;
struct EngineVoiceSettings;
struct GameLogicModuleState;
class VehicleSimWorld;

struct SoundSamplePair
{
    uint32_t a = 0;
    uint32_t b = 0;
};
static_assert(sizeof(SoundSamplePair) == 8);

struct SoundSampleList
{
    Ptr32<const SoundSamplePair> entries;
    uint32_t count = 0;

    bool IsEmpty() const { return count == 0 || !entries; }
};
static_assert(sizeof(SoundSampleList) == 8);

// Sample lists of a vehicle's sound data: the four layer pairs (engine on-load, engine off-load,
// exhaust on-load, exhaust off-load), the ignition and its length, and the one-shot lists.
struct VehicleSoundData
{
    SoundSamplePair layers[4];
    SoundSamplePair ignition;
    float ignitionDuration = 0.0f;
    uint32_t reserved = 0;
    SoundSampleList pops;
    SoundSampleList crackles;
    SoundSampleList limiter;
};
static_assert(sizeof(VehicleSoundData) == 72);

// One listening position's levels (in-car or exterior).
struct SoundDataSet
{
    float popLevel = 0.0f;
    float crackleLevel = 0.0f;
    float ignitionLevel = 0.0f;
    float mixFactor1 = 0.0f;
    float mixFactor2 = 0.0f;
};
static_assert(sizeof(SoundDataSet) == 20);

struct SoundMixRecord
{
    float balance = 0.0f;
    float level = 0.0f;
};

struct SoundBehaviourRecord
{
    float crackleProbability = 0.0f;
    float idleLoadWeight = 0.0f;
    float idleLevelFactor = 0.0f;
};

// The vehicle's sound record: where its sound definition instance lies (fields read by name
// hash), its two data sets, its mix and behaviour records.
struct VehicleSoundRecord
{
    static constexpr uint32_t kInCar = 0;
    static constexpr uint32_t kExterior = 1;

    Ptr32<const uint8_t> definitionResource;
    uint32_t definitionResourceBytes = 0;
    uint32_t definitionOffset = 0;
    Ptr32<const uint8_t> instance;
    uint32_t instanceBytes = 0;
    Ptr32<const SoundDataSet> sets[2];
    Ptr32<const SoundMixRecord> mix;
    Ptr32<const SoundBehaviourRecord> behaviour;

    // A float field of the definition instance by name hash; 0 when the definition lacks the
    // field or the value would lie outside the instance.
    float ReadField(uint32_t nameHash) const
    {
        VehicleDataBinding binding;
        binding.definitionResource = definitionResource.Get();
        binding.definitionResourceBytes = definitionResourceBytes;
        binding.definitionOffset = definitionOffset;
        binding.data = instance.Get();
        binding.dataBytes = instanceBytes;
        return ReadVehicleDataFloat(binding, nameHash);
    }
    // A word field likewise; 0 without it.
    uint32_t ReadWordField(uint32_t nameHash) const
    {
        VehicleDataBinding binding;
        binding.definitionResource = definitionResource.Get();
        binding.definitionResourceBytes = definitionResourceBytes;
        binding.definitionOffset = definitionOffset;
        binding.data = instance.Get();
        binding.dataBytes = instanceBytes;
        return ReadVehicleDataWord(binding, nameHash);
    }
};
static_assert(sizeof(VehicleSoundRecord) == 36);

// Name hashes of the sound definition fields the models read.
namespace VehicleSoundFields
{
constexpr uint32_t kLayerGain = 0x9934DBE2u;
constexpr uint32_t kDelayLineParameter3 = 0xEF90C393u;
constexpr uint32_t kDelayLineLevel = 0xFC98C798u;
constexpr uint32_t kChainSpool1 = 0xBF0650E0u;
constexpr uint32_t kChainSpool2 = 0xF105CD7Fu;
constexpr uint32_t kSpoolTime = 0xDC88B13Du;
constexpr uint32_t kOscillatorRate = 0xDA80A83Du;
constexpr uint32_t kOffLoadMix = 0xF0C41160u;
} // namespace VehicleSoundFields

// The engine sound tuning block, 144 bytes of the engine tuning.
struct EngineSoundTuning
{
    // The record whose integer feeds the first distortion voice.
    Ptr32<const int32_t> distortionSettingRecord;
    uint32_t distortionSettingWord = 0;
    int32_t secondDistortionSetting = 0;
    uint32_t unused = 0;
    KoMathVPU::Vector4 P1{}, P2{};
    KoMathVPU::Vector4 D1{}, D2{};
    KoMathVPU::Vector4 A{};
    KoMathVPU::Vector4 V{};
    KoMathVPU::Vector4 G{};
    KoMathVPU::Vector4 B{};
};
static_assert(sizeof(EngineSoundTuning) == 144);
static_assert(offsetof(EngineSoundTuning, P1) == 16 && offsetof(EngineSoundTuning, D1) == 48 &&
              offsetof(EngineSoundTuning, A) == 80 && offsetof(EngineSoundTuning, V) == 96 &&
              offsetof(EngineSoundTuning, G) == 112 && offsetof(EngineSoundTuning, B) == 128);

// The sound part of the engine tuning block, from its byte 672 on; offsets below are those of
// the block less 672.
struct EngineSoundConfiguration
{
    static constexpr uint32_t kBlockOffset = 672;

    Ptr32<const VehicleSoundRecord> soundRecord;
    uint32_t soundRecordWord = 0;
    uint32_t words[2] = {};
    EngineSoundTuning tuning;
    // x redline rpm, y idle rpm, w the level blend rate.
    KoMathVPU::Vector4 revs{};
    // z the sound-range fraction k.
    KoMathVPU::Vector4 range{};
    // x the in-car listener offset, z the gear level factor.
    KoMathVPU::Vector4 listener{};
    KoMathVPU::Vector4 thirdComponent{};
    // x, y the timbre curve ends a and b, z the engine volume scale.
    KoMathVPU::Vector4 timbre{};
    KoMathVPU::Vector4 spare[2] = {};
    // y the rev-limiter cut time, z the pop threshold.
    KoMathVPU::Vector4 limits{};
};
static_assert(offsetof(EngineSoundConfiguration, tuning) == 688 - 672);
static_assert(offsetof(EngineSoundConfiguration, revs) == 832 - 672);
static_assert(offsetof(EngineSoundConfiguration, range) == 848 - 672);
static_assert(offsetof(EngineSoundConfiguration, listener) == 864 - 672);
static_assert(offsetof(EngineSoundConfiguration, timbre) == 896 - 672);
static_assert(offsetof(EngineSoundConfiguration, limits) == 944 - 672);

// What the vehicle sound models reach outside the vehicle: the game logic's competitors, the
// vehicle world's per-car audio records and competitor bank, the race-car module's two engine
// voice settings and the audio module's sound data. Null links read as "none".
struct VehicleSoundLinks
{
    const GameLogicModuleState* gameLogic = nullptr;
    const VehicleSimWorld* simWorld = nullptr;
    // The ignition sample of the competitor sound bank.
    const SoundSamplePair* competitorIgnition = nullptr;
    const EngineVoiceSettings* voiceSettingsA = nullptr;
    const EngineVoiceSettings* voiceSettingsB = nullptr;
    const AudioSoundData* audioSoundData = nullptr;
    // The bytes of the block the sound data starts: what its references may reach.
    uint32_t audioSoundDataBytes = 0;
};
VehicleSoundLinks& GetVehicleSoundLinks();

// The generator the vehicle sounds draw from, one for every vehicle; seeded once at start-up, so
// the order in which vehicles step changes the draws.
ko::core::Random& GetVehicleSoundRandom();

// value.x moves by up to +-step.x and stays within +-limit.x; the other lanes stay.
void StepWander(KoMathVPU::Vector4& value, ko::core::Random* random, const KoMathVPU::Vector4& limit,
                const KoMathVPU::Vector4& step);

#include "audio/module/voice_pool.h"
#include "audio/voices/sample_voices.h"
struct SoundTuning;
struct AudioDelaySettings;

// An engine's voices by role, each list with its count: the granular layers (the player's
// fifth is the high-speed voice), the distortion, equaliser and delay-line voices, and the submix.
struct EngineVoiceLists
{
    EngineVoice* layerVoices[5] = {};
    uint32_t layerVoiceCount = 0;
    SubmixVoice* distortionVoices[2] = {};
    uint32_t distortionVoiceCount = 0;
    SubmixVoice* eqVoices[2] = {};
    uint32_t eqVoiceCount = 0;
    SubmixVoice* delayLineVoices[3] = {};
    uint32_t delayLineVoiceCount = 0;
    SubmixVoice* submixVoice = nullptr;
};

// What the vehicle world hands a vehicle when it gets its voices: the two pools, the voices of
// each role and the words its sound components take.
struct VehicleVoiceSet
{
    VoicePool* engineVoicePool = nullptr;
    VoicePool* secondVoicePool = nullptr;
    // The road sound's skid-loop pool and the pool of its other voices.
    VoicePool* roadLoopPool = nullptr;
    VoicePool* roadVoicePool = nullptr;
    EngineVoiceLists voices;
    const SoundTuning* soundTuning = nullptr;
    const AudioDelaySettings* delaySettings = nullptr;
};
