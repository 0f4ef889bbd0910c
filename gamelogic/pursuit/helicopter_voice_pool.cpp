/*
 * Construction binds the pool to its bank and clears the state, registration hands over the voices
 * and posts one command to the audio inbox, and the frame update advances the pool. Construct
 * comes first, because it resets the state that keeps a second registration from posting again.
 */
#include "gamelogic/pursuit/helicopter_voice_pool.h"

#include "app/modules/inbox_posting_mark.h"
#include "app/modules/manager_call_log.h"
#include "app/modules/module_directory.h"
#include "audio/audio_module.h"
#include "core/time/game_clock.h"
#include "gamelogic/pursuit/pursuit_world.h"

namespace
{
constexpr const char* kLogName = "HelicopterSound";
}

void HelicopterVoicePool::Construct()
{
    ManagerCallLog::Record(kLogName, "Construct");
    pool.InitForBank(kBank);
    for (uint32_t i = 0; i < kVoices; ++i)
        addresses[i] = &voices[i];
    state = 0;
}

bool HelicopterVoicePool::Register()
{
    ManagerCallLog::Record(kLogName, "Register");
    if (state == kRegistered)
        return true;
    ModuleCommandBuffer* audio = GetModuleDirectory().GetInbox(InboxSlot::Audio);
    if (audio == nullptr)
        return true;
    // A failed post leaves the pool with its voices but the state at 0, so the next call does both
    // steps again.
    pool.SetVoices(voices, kVoices, uint8_t(kPlayerFlag));
    {
        InboxPostingMark posting(&audio->flags);
        if (!AudioModule::PostRegisterVoiceSet(*audio, kVoiceType, kPlayerFlag, kBank, kVoices, kSetName))
            return true;
    }
    state = kRegistered;
    return true;
}

void HelicopterVoicePool::Update()
{
    ManagerCallLog::Record(kLogName, "Update");
    ModuleHandle* handle = GetModuleDirectory().GetHandle(HandleSlot::Audio);
    const AudioModule* audio = handle != nullptr ? handle->Module<AudioModule>() : nullptr;
    // Without an audio handle the pool is still updated, with a null module and null listeners.
    pool.Update(audio, audio != nullptr ? audio->GetListeners() : nullptr, !PursuitWorld::IsClockRunning());
}
