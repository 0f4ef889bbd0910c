#pragma once
// The police helicopter's looping voices: rotor chop layers, close and far rotor layers, a tonal
// howl and the rotor wash. Each plays a sound of the helicopter sound bank on one of the audio
// module's helicopter buses, follows the helicopter and its body velocity, and fades with the
// listener's horizontal distance against the sound's audible range. Main thread only.
#include <cstdint>

#include "audio/module/mix_snapshot.h"
#include "audio/module/voice_pool.h"
#include "core/math/vector.h"
#include "resource/loader/resource_handle.h"

struct AudioMixerChannelTable;

// One voice record of the bank: the two "Wave" words, handed to the pool as they stand, and the
// audible range in metres.
struct HelicopterVoiceRecord
{
    uint32_t wave[2] = {};
    float range = 0.0f;
};

// What the helicopter plays from the bank: the chop and rotor lists, the howl and the wash.
struct HelicopterSoundBank
{
    // The bank's field name hashes; the wash and the voice's sound are found by name.
    static constexpr uint32_t kChopListHash = 0x15954ba0;
    static constexpr uint32_t kRotorListHash = 0xc3a18127;
    static constexpr uint32_t kHowlHash = 0x77765130;
    static constexpr uint32_t kRangeHash = 0x3f9d51a6;
    static constexpr const char* kWashName = "Wash";
    static constexpr const char* kWaveName = "Wave";

    const HelicopterVoiceRecord* chops = nullptr;
    uint32_t chopCount = 0;
    const HelicopterVoiceRecord* rotors = nullptr;
    uint32_t rotorCount = 0;
    const HelicopterVoiceRecord* howl = nullptr;
    const HelicopterVoiceRecord* wash = nullptr;
};

// The bank read out of its loaded data instance: the records copied, the bank pointing at them.
// Read in place (the bank's pointers are into this object), so it is not copied.
struct HelicopterSoundBankRecords
{
    static constexpr uint32_t kListRecords = 4;

    HelicopterSoundBankRecords() = default;
    HelicopterSoundBankRecords(const HelicopterSoundBankRecords&) = delete;
    HelicopterSoundBankRecords& operator=(const HelicopterSoundBankRecords&) = delete;

    HelicopterVoiceRecord chops[kListRecords];
    HelicopterVoiceRecord rotors[kListRecords];
    HelicopterVoiceRecord howl;
    HelicopterVoiceRecord wash;
    HelicopterSoundBank bank;
};

// Reads the bank from its data instance: the first four records of each list and the howl and
// "Wash" records. Every record and list must lie in the bank's resource and every voice record
// be a data instance the loader holds, with a finite range of 0 or more; a list that is not one
// of voice records reads as empty up to its first bad record, a bad record as absent. False
// without the data.
bool ReadHelicopterSoundBank(const DovResource::THandle& data, HelicopterSoundBankRecords& out);

class HelicopterSoundRecord
{
public:
    static constexpr uint32_t kSlots = 10;
    // Each list fills at most four slots.
    static constexpr uint32_t kListSlots = 4;
    static constexpr uint32_t kRotorFirst = 4;
    static constexpr uint32_t kHowlSlot = 8;
    static constexpr uint32_t kWashSlot = 9;
    static constexpr float kFadeInSeconds = 2.5f;
    // The bus of each slot; slots 6 and 7 play on none.
    static constexpr const char* kBusNames[kSlots] = {
        "Helicopter_Mid_Chops",   "Helicopter_Low_Chops", "Helicopter_Sub", "Helicopter_Tweet",
        "Helicopter_Rotor_Close", "Helicopter_Rotor_Far", nullptr,          nullptr,
        "Helicopter_Howl_Tonal",  "Helicopter_Wash"};
    // The order the voices are stopped in.
    static constexpr uint32_t kStopOrder[kSlots] = {0, 4, 1, 5, 2, 6, 3, 7, 8, 9};

    // No voices; the buses of the table taken from the mixer's channels (null without them).
    void Init(const AudioMixerChannelTable* channels);
    // The first call starts the voices; later ones move and level the voices the pool still holds.
    void Update(VoicePool& pool, const HelicopterSoundBank& bank, const KoMathVPU::Matrix44& transform,
                const KoMathVPU::Vector4& velocity, const KoMathVPU::Vector4& listener);
    void UpdateVoice(VoicePool& pool, uint32_t voice, const KoMathVPU::Matrix44& transform,
                     const KoMathVPU::Vector4& velocity, float range, const KoMathVPU::Vector4& listener);
    void StopAll(VoicePool& pool);
    // No voices and the null bus everywhere.
    void Reset();
    bool IsStarted() const { return started != 0; }

    // 0 with the listener at the helicopter, 2 at or beyond the range (and always below range 1).
    static float LevelControl(const KoMathVPU::Vector4& helicopter, const KoMathVPU::Vector4& listener, float range);
    // The mixer bus of that name; the null handle for no name or a name the mixer lacks.
    static MixChannelAccessor FindBus(const AudioMixerChannelTable* channels, const char* name);

    MixChannelAccessor buses[kSlots] = {};
    uint32_t voices[kSlots] = {};
    // Set once the voices were started: a bank with an empty chop list leaves voice 0 at 0, and
    // must not start the others again on every update.
    uint8_t started = 0;

private:
    void Start(VoicePool& pool, uint32_t slot, const HelicopterVoiceRecord& record);
};
