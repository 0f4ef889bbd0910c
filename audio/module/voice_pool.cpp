/*
 * Hands a fixed list of voices to sounds and keeps them running frame by frame. Play takes a free
 * voice, or the one with the lowest number when none is free, and returns a new number; later
 * calls bring that number back and FindVoice turns it into the voice again. InitForBank empties
 * the pool, so SetVoices has to follow it before a sound can play. Per frame, BindToVoiceSet joins
 * voice i to core voice i of the set and UpdateVoices steps the same pairs.
 */
#include "audio/module/voice_pool.h"

#include <algorithm>
#include <iterator>

#include "audio/module/voice_sets.h"

void VoicePool::InitForBank(uint32_t id)
{
    mode = kBound;
    voices = nullptr;
    voiceCount = 0;
    counter = 1;
    voiceSetId = id;
    distancePriority = 0;
}

// Keeps the caller's array without copying it, so the array must stay alive until Release. A null
// array gives a count of 0 and the loops run over nothing. Numbering starts over as well: the next
// sound gets 2.
void VoicePool::SetVoices(SoundVoice** voiceArray, uint32_t count, bool distance)
{
    voices = voiceArray;
    voiceCount = voiceArray != nullptr ? count : 0;
    distancePriority = distance ? 1 : 0;
    mode = kReady;
    counter = 1;
}

// Does not stop the voices. Call StopAll first if they should end, since the pool can no longer
// reach them once the count is 0.
void VoicePool::Release()
{
    voices = nullptr;
    voiceCount = 0;
    distancePriority = 0;
    mode = kReleased;
}

bool VoicePool::IsBankLoaded(const AudioMixGraph& module) const { return module.FindVoiceSet(voiceSetId) != nullptr; }

bool VoicePool::AreAllVoicesIdle() const
{
    for (uint32_t i = 0; i < voiceCount; ++i)
        if (voices[i]->IsActive())
            return false;
    return true;
}

void VoicePool::StopAll()
{
    for (uint32_t i = 0; i < voiceCount; ++i)
        voices[i]->Stop();
}

// Goes by state and fade mode alone; fadeTimeLeft is not looked at, so a playing voice is stopped
// even partway through its fade-out.
void VoicePool::StopFinishedLoops()
{
    for (uint32_t i = 0; i < voiceCount; ++i)
        if (voices[i]->state == SoundVoice::kPlaying && voices[i]->fadeMode == SoundVoice::kFadeOutStop)
            voices[i]->Stop();
}

SoundVoice* VoicePool::FindVoice(uint32_t number) const
{
    // Free voices hold handle 0, so a search for 0 would return one of them.
    if (number == 0)
        return nullptr;
    for (uint32_t i = 0; i < voiceCount; ++i)
    {
        const uint32_t word = voices[i]->GetHandle();
        // The voice's word is cut to its number but the argument is not, so 0x1000003 does not
        // find the voice numbered 3. Reserved voices carry the kValid bit and are passed over.
        if ((word & SoundVoiceHandle::kValid) == 0 && SoundVoiceHandle::Number(word) == number)
            return voices[i];
    }
    return nullptr;
}

// Chooses in two passes: the first voice with handle 0, else the lowest number, which belongs to
// the oldest sound as long as numbers rise. With voices holding 5, 3 and 4, the one holding 3 is
// taken. Null means the pool is empty or fully reserved.
SoundVoice* VoicePool::TakeVoice()
{
    SoundVoice* chosen = nullptr;
    for (uint32_t i = 0; i < voiceCount; ++i)
        if (voices[i]->GetHandle() == 0)
        {
            chosen = voices[i];
            break;
        }
    if (chosen == nullptr)
    {
        for (uint32_t i = 0; i < voiceCount; ++i)
        {
            const uint32_t word = voices[i]->GetHandle();
            if ((word & SoundVoiceHandle::kValid) != 0)
                continue;
            if (chosen == nullptr || SoundVoiceHandle::Number(word) < SoundVoiceHandle::Number(chosen->GetHandle()))
                chosen = voices[i];
        }
    }
    if (chosen == nullptr)
        return nullptr;
    chosen->Stop();
    chosen->ReleaseHandle();
    return chosen;
}

uint32_t VoicePool::Play(const DovResource::THandle& sound, const MixChannelAccessor& channel)
{
    SoundVoice* voice = TakeVoice();
    if (voice == nullptr)
        return 0;
    // Raised after a voice is in hand, so a failed call uses up no number.
    ++counter;
    const uint32_t number = SoundVoiceHandle::Number(counter);
    voice->SetHandle(number);
    voice->Play(sound, channel);
    return number;
}

uint32_t VoicePool::PlayAlternate(const DovResource::THandle& sound, const MixChannelAccessor& channel)
{
    SoundVoice* voice = TakeVoice();
    if (voice == nullptr)
        return 0;
    ++counter;
    const uint32_t number = SoundVoiceHandle::Number(counter);
    voice->SetHandle(number);
    voice->Prime(sound, channel);
    return number;
}

// The reserved mark takes the place of a number, so FindVoice and TakeVoice pass this voice by
// until its handle is cleared. The caller must keep the pointer, as no number leads to it.
SoundVoice* VoicePool::ReserveVoice()
{
    SoundVoice* voice = TakeVoice();
    if (voice != nullptr)
        voice->handle = SoundVoiceHandle::kReserved;
    return voice;
}

void VoicePool::Stop(uint32_t number)
{
    if (SoundVoice* voice = FindVoice(number))
        voice->Stop();
}

void VoicePool::StartVoiceFadeOut(uint32_t number, float seconds)
{
    SoundVoice* voice = FindVoice(number);
    // Relies on the numeric order of the states. Outside this span, for a stopping voice for
    // instance, the fade is ignored.
    if (voice == nullptr || voice->state < SoundVoice::kStarting || voice->state > SoundVoice::kResumeRequested)
        return;
    voice->fadeTimeLeft = seconds;
    voice->fadeDuration = seconds;
    voice->fadeMode = SoundVoice::kFadeOutStop;
}

void VoicePool::StartVoiceFadeIn(uint32_t number, float seconds)
{
    SoundVoice* voice = FindVoice(number);
    if (voice == nullptr)
        return;
    voice->fadeTimeLeft = seconds;
    voice->fadeDuration = seconds;
    voice->fadeMode = SoundVoice::kFadeIn;
}

uint32_t VoicePool::SetVoiceLevel(uint32_t number, float value)
{
    return WithVoice(number, [&](SoundVoice* voice) { voice->SetLevel(value); });
}

uint32_t VoicePool::BlendVoiceLevel(uint32_t number, float target, float t)
{
    return WithVoice(number, [&](SoundVoice* voice) { voice->BlendLevel(target, t); });
}

uint32_t VoicePool::SetVoiceScalar(uint32_t number, float value)
{
    return WithVoice(number, [&](SoundVoice* voice) { voice->SetPitch(value); });
}

uint32_t VoicePool::SetVoiceTransform(uint32_t number, const KoMathVPU::Matrix44& matrix)
{
    return WithVoice(number, [&](SoundVoice* voice) { voice->SetTransform(matrix); });
}

uint32_t VoicePool::SetVoicePosition(uint32_t number, const KoMathVPU::Vector4& position)
{
    return WithVoice(number, [&](SoundVoice* voice) { voice->SetPosition(position); });
}

uint32_t VoicePool::SetVoiceVector(uint32_t number, const KoMathVPU::Vector4& vector)
{
    return WithVoice(number, [&](SoundVoice* voice) { voice->SetVelocity(vector); });
}

void VoicePool::BindToVoiceSet(CoreVoice* const* coreVoices, VoiceSetRecord& record, const ListenerState& listener,
                               const SnapshotBlend& blend, const BusChannelList* busLists, uint32_t busCount)
{
    if (mode != kReady)
        return;
    // A pool never reaches past the core voices its set holds.
    const uint32_t n = std::min(voiceCount, record.count);
    for (uint32_t i = 0; i < n; ++i)
        voices[i]->UpdateCoreVoice(coreVoices[i], record.slots[i], listener, blend, busLists, busCount);
}

namespace
{
// Leaves out the square root, as the results are only compared with one another. The w component
// is ignored.
float SquaredDistance(const KoMathVPU::Vector4& a, const KoMathVPU::Vector4& b)
{
    const float x = a.x - b.x, y = a.y - b.y, z = a.z - b.z;
    return x * x + y * y + z * z;
}
bool IsSounding(const SoundVoice* voice)
{
    return voice->state >= SoundVoice::kStarting && voice->state <= SoundVoice::kResumeRequested;
}
} // namespace

void VoicePool::UpdateVoices(const AudioMixGraph& module, const VoiceMuteList& mute, const KoMathVPU::Vector4& listenerAt,
                             uint32_t audibleCount, bool paused)
{
    listenerPosition = listenerAt;
    if (distancePriority != 0 && voiceCount != 0)
    {
        struct Entry
        {
            float distance;
            SoundVoice* voice;
        };
        Entry entries[VoiceSetRecord::kMaxVoices * 4];
        const uint32_t n = std::min<uint32_t>(voiceCount, std::size(entries));
        for (uint32_t i = 0; i < n; ++i)
            entries[i] = {SquaredDistance(voices[i]->Position(), listenerAt), voices[i]};
        // Sounding voices come first, nearest first. Those not sounding compare equal, so the
        // stable sort leaves them in pool order.
        std::stable_sort(entries, entries + n, [](const Entry& a, const Entry& b) {
            const bool aActive = IsSounding(a.voice), bActive = IsSounding(b.voice);
            if (aActive != bActive)
                return aActive;
            return aActive && a.distance < b.distance;
        });
        // Rank decides the target, and a twentieth of the gap is closed per call: a gain of 1.0
        // heading for 0.5 goes to 0.975, then 0.95125.
        for (uint32_t i = 0; i < n; ++i)
            entries[i].voice->BlendPoolGain(i < audibleCount ? 1.0f : 0.5f, 0.05f);
    }
    VoiceSetRecord* record = const_cast<AudioMixGraph&>(module).FindVoiceSet(voiceSetId);
    // The ranking is already done at this point, so listener position and gains move even while
    // the set is not registered.
    if (record == nullptr)
        return;
    const uint32_t n = std::min(voiceCount, record->count);
    for (uint32_t i = 0; i < n; ++i)
        voices[i]->Update(record->slots[i], mute, paused, module.gameStep);
}
