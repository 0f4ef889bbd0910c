/*
 * Loads two pairs of impulse responses, one for the interior view and one for the rest, and drives
 * a single reverb voice from the surroundings of the listener. Construct comes first, then Prepare
 * reserves the voice. UpdateLoad is called repeatedly and moves on whenever the current request is
 * no longer pending. Update smooths the filters and level of the voice, and hands it a pair once
 * loading is done and the view changes.
 */
#include "racecar/ir_reverb_controller.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "racecar/audio_environment.h"
#include "racecar/race_car_support.h"

namespace
{
using DovResource::THandle;

// The resource number an impulse-response entry names; 0 when the entry cannot be read.
uint32_t IrNumber(const THandle& entry)
{
    const uint8_t* data = entry.GetData();
    // Testing the offset against the size first keeps the subtraction from going below zero; the
    // four bytes of the number must then fit in what remains.
    if (data == nullptr || entry.offset > entry.entry->size[MAIN] ||
        entry.entry->size[MAIN] - entry.offset < ImpulseResponseEntry::kNumberOffset + 4)
        return 0;
    uint32_t number = 0;
    std::memcpy(&number, data + ImpulseResponseEntry::kNumberOffset, sizeof(number));
    return number;
}

// Closes a fixed share of the remaining gap on each call, whatever time has passed, so the speed
// of the change follows the call rate.
float IrMoveToward(float value, float target)
{
    return value + (target - value) * IrReverbController::kSmoothing;
}
} // namespace

void IrReverbController::Construct()
{
    pool.InitForBank(kBank);
    bundles.Reset();
    resources.Reset();
    for (auto& pair : impulseResponses)
        pair[0] = pair[1] = THandle{};
    currentPair = -1;
    reverbVoice = nullptr;
    loadState = kLoadIdle;
}

bool IrReverbController::Prepare(ModuleCommandBuffer* audioInbox)
{
    if (pool.mode == VoicePool::kReady)
        return true;
    voicePointers[0] = &voiceStorage[0];
    pool.SetVoices(voicePointers, 1, false);
    if (audioInbox != nullptr)
    {
        RaceCarSupport::RaceCarPosting posting(audioInbox);
        AudioModule::PostRegisterVoiceSet(*audioInbox, kVoiceType, 1, pool.voiceSetId, 1, "IrReverb");
    }
    reverbVoice = static_cast<ReverbVoice*>(pool.ReserveVoice());
    return true;
}

void IrReverbController::UpdateLoad(const AudioGlobalRecord* global)
{
    // Each state falls through to the next when nothing is pending, so one call can pass several
    // steps. A pending request returns, and the next call resumes at the same check without
    // submitting again.
    switch (loadState)
    {
    case kLoadIdle:
    case kLoadRequesting:
        loadState = kLoadRequesting;
        bundles.Reset();
        bundles.AddBundle("SOUND\\REVERB.BIN", 0, nullptr, kLoadFlags);
        bundles.Submit();
        loadState = kLoadBundle;
        [[fallthrough]];
    case kLoadBundle:
        if (Contract::IsPending(bundles.state))
            return;
        loadState = kLoadAcquiring;
        [[fallthrough]];
    case kLoadAcquiring:
    {
        // The responses are chosen and requested only after the bundle has stopped pending.
        resources.Reset();
        THandle chosen[2][2];
        ChooseEntries(global, chosen);
        for (uint32_t i = 0; i < 2; ++i)
        {
            if (!chosen[i][1].IsNull())
                resources.AddResource(IrNumber(chosen[i][1]), kResponseTag, kResponseType,
                                      &impulseResponses[i][1]);
            if (!chosen[i][0].IsNull())
                resources.AddResource(IrNumber(chosen[i][0]), kResponseTag, kResponseType,
                                      &impulseResponses[i][0]);
        }
        if (global != nullptr)
        {
            outputWords[0] = global->outputWords[0];
            outputWords[1] = global->outputWords[1];
        }
        resources.Submit();
        [[fallthrough]];
    }
    case kLoadResources:
        loadState = kLoadResources;
        if (Contract::IsPending(resources.state))
            return;
        loadState = kLoaded;
        return;
    default:
        return;
    }
}

void IrReverbController::ChooseEntries(const AudioGlobalRecord* global, THandle out[2][2])
{
    THandle x[2], y[2];
    if (global != nullptr)
        for (uint32_t i = 0; i < 2; ++i)
        {
            x[i] = global->impulseFirst[i];
            y[i] = global->impulseSecond[i];
        }
    if (x[1].IsNull())
        x[1] = x[0];
    if (y[1].IsNull())
        y[1] = y[0];
    // A lone response always ends up in slot 1. With only impulseFirst[0] = A, both x entries
    // become A and both y entries are null, so each pair comes out as {null, A}.
    for (uint32_t i = 0; i < 2; ++i)
    {
        if (y[i].IsNull())
        {
            y[i] = x[i];
            x[i] = THandle{};
        }
        out[i][0] = x[i];
        out[i][1] = y[i];
    }
}

void IrReverbController::Update(const AudioEnvironment& environment, const ReverbFrame& frame)
{
    if (frame.audio == nullptr || !pool.IsBankLoaded(frame.audio->Graph()))
        return;
    pool.Update(frame.audio->Graph(), frame.audio->GetVoiceMuteList(), frame.paused);
    ReverbVoice* voice = reverbVoice;
    if (voice == nullptr)
        return;
    voice->sendLevel = environment.tunnelAmount.x;
    // Without a record the filters and the level stay where the last frame left them.
    if (const AudioEnvironmentRecord* record = environment.environment)
    {
        const EnvironmentReverb& reverb = record->reverb;
        float highPassGain = 1.0f;
        // With the filter off only its gain moves, back to 1, while the frequency stays put; the
        // filter fades out without a sweep. The low-pass below works alike, but counts as off from
        // kLowPassOff upward.
        if (reverb.highPassFrequency > 0.0f)
        {
            voice->highShelf[0] = IrMoveToward(voice->highShelf[0], reverb.highPassFrequency);
            highPassGain = reverb.highPassGain;
        }
        voice->highShelf[1] = IrMoveToward(voice->highShelf[1], highPassGain);
        float lowPassGain = 1.0f;
        if (reverb.lowPassFrequency < kLowPassOff)
        {
            voice->lowShelf[0] = IrMoveToward(voice->lowShelf[0], reverb.lowPassFrequency);
            lowPassGain = reverb.lowPassGain;
        }
        voice->lowShelf[1] = IrMoveToward(voice->lowShelf[1], lowPassGain);
        float level = reverb.wetLevel;
        if (frame.hasLocalCar)
        {
            const KoMathVPU::Vector4& v = frame.localCarVelocity;
            const float s = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z) * kMetresPerSecondToMph;
            // A zero full-effect speed counts as reached at any speed.
            const float t =
                frame.fullEffectSpeed > 0.0f ? std::clamp(s / frame.fullEffectSpeed, 0.0f, 1.0f) : 1.0f;
            // f runs from 1 at rest to fullSpeedLevel at full speed, and the tunnel amount w takes
            // that change back. With fullSpeedLevel 0.5 at half the full-effect speed, f is 0.75;
            // w = 0.2 then gives 0.2 + 0.8 * 0.75 = 0.8 of the wet level.
            const float f = 1.0f + (frame.fullSpeedLevel - 1.0f) * t;
            const float w = environment.tunnelAmount.x;
            level = reverb.wetLevel * (w + (1.0f - w) * f);
        }
        voice->SetLevel(IrMoveToward(voice->level, level));
    }
    if (loadState != kLoaded)
        return;
    const int32_t interior = frame.interior ? 1 : 0;
    // Construct leaves currentPair at -1, which equals neither view, so the first update after
    // loading always sets a pair.
    if (interior == currentPair)
        return;
    // An active voice is stopped before its responses are exchanged.
    if (voice->IsActive())
        voice->Stop();
    voice->SetImpulseResponses(impulseResponses[interior][0], impulseResponses[interior][1],
                               MixChannelAccessor{outputWords[0], outputWords[1]});
    currentPair = interior;
}
