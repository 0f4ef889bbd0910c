#include "gamelogic/pursuit/helicopter_sound_record.h"

#include "audio/voices/sound_voice.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "audio/module/mixer_data.h"

using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

MixChannelAccessor HelicopterSoundRecord::FindBus(const AudioMixerChannelTable* channels, const char* name)
{
    if (channels == nullptr || name == nullptr)
        return {};
    for (uint32_t i = 0; i < AudioMixerChannelTable::kGlobalCount; ++i)
        if (std::strcmp(AudioMixerChannelTable::kGlobalNames[i], name) == 0)
            return channels->entries[AudioMixerChannelTable::kGlobalFirst + i];
    return {};
}

void HelicopterSoundRecord::Init(const AudioMixerChannelTable* channels)
{
    for (uint32_t i = 0; i < kSlots; ++i)
    {
        voices[i] = 0;
        buses[i] = FindBus(channels, kBusNames[i]);
    }
    started = 0;
}

void HelicopterSoundRecord::Reset()
{
    for (uint32_t i = 0; i < kSlots; ++i)
    {
        voices[i] = 0;
        buses[i] = {};
    }
    started = 0;
}

float HelicopterSoundRecord::LevelControl(const Vector4& helicopter, const Vector4& listener, float range)
{
    const float dx = listener.x - helicopter.x;
    const float dz = listener.z - helicopter.z;
    const float d = std::sqrt(dx * dx + dz * dz);
    const float g = std::max(range >= 1.0f ? 1.0f - d / range : 0.0f, 0.0f);
    return 2.0f * (1.0f - std::min(1.0f, g));
}

void HelicopterSoundRecord::Start(VoicePool& pool, uint32_t slot, const HelicopterVoiceRecord& record)
{
    voices[slot] = pool.Play(SoundHandleFromWords(record.wave[0], record.wave[1]), buses[slot]);
    pool.StartVoiceFadeIn(voices[slot], kFadeInSeconds);
}

void HelicopterSoundRecord::Update(VoicePool& pool, const HelicopterSoundBank& bank, const Matrix44& transform,
                                   const Vector4& velocity, const Vector4& listener)
{
    const uint32_t chops = bank.chops != nullptr ? std::min(bank.chopCount, kListSlots) : 0;
    const uint32_t rotors = bank.rotors != nullptr ? std::min(bank.rotorCount, kListSlots) : 0;
    if (started == 0)
    {
        started = 1;
        for (uint32_t i = 0; i < chops; ++i)
            Start(pool, i, bank.chops[i]);
        for (uint32_t j = 0; j < rotors; ++j)
            Start(pool, kRotorFirst + j, bank.rotors[j]);
        if (bank.howl != nullptr)
            Start(pool, kHowlSlot, *bank.howl);
        if (bank.wash != nullptr)
            Start(pool, kWashSlot, *bank.wash);
        return;
    }
    auto follow = [&](uint32_t slot, const HelicopterVoiceRecord& record) {
        if (pool.FindVoice(voices[slot]) != nullptr)
            UpdateVoice(pool, voices[slot], transform, velocity, record.range, listener);
    };
    for (uint32_t i = 0; i < chops; ++i)
        follow(i, bank.chops[i]);
    for (uint32_t j = 0; j < rotors; ++j)
        follow(kRotorFirst + j, bank.rotors[j]);
    if (bank.howl != nullptr)
        follow(kHowlSlot, *bank.howl);
    if (bank.wash != nullptr)
        follow(kWashSlot, *bank.wash);
}

void HelicopterSoundRecord::UpdateVoice(VoicePool& pool, uint32_t voice, const Matrix44& transform,
                                        const Vector4& velocity, float range, const Vector4& listener)
{
    pool.SetVoiceTransform(voice, transform);
    pool.SetVoiceVector(voice, velocity);
    pool.SetVoiceLevel(voice, LevelControl(transform.rows[3], listener, range));
}

void HelicopterSoundRecord::StopAll(VoicePool& pool)
{
    for (uint32_t slot : kStopOrder)
        pool.Stop(voices[slot]);
}
