/*
 * Keeps a fixed table of UI sound requests in step with the UI module, which is told what to do by
 * commands put in its inbox. Request claims a slot and posts a play command that points at the
 * slot's reply record. Update later reads that reply, takes the voice number from it and then
 * checks the voice table until the voice goes inactive. Stops and setters address a sound by its
 * voice number, so their effect depends on how far Update has moved the slot. Mute, event and mix
 * snapshot calls bypass the slots and post to the audio inbox. Update has to keep running, because
 * finished slots are freed there.
 */
#include "ui/managers/ui_sound_request_manager.h"

#include <cstddef>
#include <cstring>

#include "app/modules/inbox_posting_mark.h"
#include "app/modules/module_command_buffer.h"
#include "audio/audio_module.h"
#include "core/text/crc.h"
#include "player/players/language_manager.h"
#include "resource/binding/binding_manager.h"
#include "ui/managers/ui_request_commands.h"
#include "ui/runtime/ui_commands.h"

namespace
{
// Null stands for no marking, either because the caller chose an Unlocked form or because there is
// no inbox whose flags could be marked.
uint8_t* PostingFlags(ModuleCommandBuffer* inbox, bool mark)
{
    return mark && inbox != nullptr ? &inbox->flags : nullptr;
}

// Hash 0 stands for no name, so a null and an empty name count as the same thing in the slots and
// in StopSoundsByName.
uint32_t SoundNameHash(const char* name)
{
    return name != nullptr && name[0] != 0 ? StringCrc32(name) : 0;
}
} // namespace

void UISoundRequestManager::FreeSlot(Slot& slot)
{
    // Assigning a default Slot also resets the handle to kNoHandle and the voice to kNoVoice, so
    // nothing of the old request stays behind for the next one.
    slot = Slot();
}

void UISoundRequestManager::Initialise(DovBinding::BindingManager* bindings)
{
    counter = 0;
    for (Slot& slot : slots)
        FreeSlot(slot);
    SubtitleString = 0;
    IsSubtitlesEnabled = 0;
    SubtitleStringLength = 0;
    KeepUISoundGroup = 1;
    RegisterBindings(bindings);
}

void UISoundRequestManager::Release()
{
    for (Slot& slot : slots)
        FreeSlot(slot);
}

void UISoundRequestManager::RegisterBindings(DovBinding::BindingManager* b)
{
    if (b == nullptr)
        return;
    using DovBinding::EBindingValueType;
    const char* t = "UISoundRequestManager";
    // The type goes in first because the fields and the object refer to it by the same name.
    // Fields are described by offset from the object registered at the end, so a member whose type
    // changes needs its EBindingValueType changed with it.
    b->RegisterType(t, sizeof(UISoundRequestManager), "SoundRequestManager");
    b->RegisterField(t, "IsSubtitlesEnabled", nullptr, offsetof(UISoundRequestManager, IsSubtitlesEnabled), 1,
                     EBindingValueType::Bool, 0, "Are subtitles enabled for this build?");
    b->RegisterField(t, "SubtitleString", nullptr, offsetof(UISoundRequestManager, SubtitleString), 1,
                     EBindingValueType::StringId, 0, "Subtitle string");
    b->RegisterField(t, "SubtitleStringLength", nullptr, offsetof(UISoundRequestManager, SubtitleStringLength), 1,
                     EBindingValueType::Int32, 0, "Subtitle string length");
    b->RegisterObject("Sound", t, this, "UI Sound");
}

UISoundRequestManager::Slot* UISoundRequestManager::FindSlot(int32_t handle)
{
    // Free slots hold kNoHandle, so without the state test a lookup of kNoHandle would return a
    // free slot as if it were a live request.
    for (Slot& slot : slots)
        if (slot.state != Free && slot.handle == handle)
            return &slot;
    return nullptr;
}

const UISoundRequestManager::Slot* UISoundRequestManager::FindSlot(int32_t handle) const
{
    return const_cast<UISoundRequestManager*>(this)->FindSlot(handle);
}

// A request the UI module cannot take (its inbox full) frees its slot again: it would never be
// answered and would hold the slot for good.
int32_t UISoundRequestManager::Request(int32_t& handle, uint32_t nameHash, uint64_t soundId, uint32_t category,
                                       uint32_t word6, uint64_t owner, const KoMathVPU::Vector4& position,
                                       float volume, int32_t word11, uint8_t flag, bool markInbox)
{
    // Written before anything can fail, so each early return leaves kNoHandle in the caller's
    // variable as well as in the result. A handle the variable held before is overwritten without
    // its sound being stopped.
    handle = kNoHandle;
    Slot* slot = nullptr;
    for (Slot& s : slots)
        if (s.state == Free)
        {
            slot = &s;
            break;
        }
    if (slot == nullptr)
        return handle;
    // The number is used up even if the post fails below: with counter at 4 a failed request takes
    // 5 and the next one gets 6. After Initialise the first handle is 1.
    const int32_t taken = int32_t(++counter);
    *slot = Slot();
    slot->soundId = soundId;
    slot->handle = taken;
    slot->nameHash = nameHash;
    slot->category = category;
    slot->state = Requested;
    // Set before the command carries the record's address away; a later write could wipe out an
    // answer already given.
    slot->reply.state = RequestStatus::kPending;
    InboxPostingMark mark(PostingFlags(inboxes.ui, markInbox));
    auto* command = AllocateZeroedCommand<UIPlaySoundCommand>(inboxes.ui);
    if (command == nullptr)
    {
        FreeSlot(*slot);
        return handle;
    }
    // The module answers through this address inside the slots array, so the manager must not be
    // moved or copied elsewhere while an answer is due.
    command->header = ModuleCommandHeader(UICommand::PlaySound, &slot->reply);
    // The owner goes over as its eight raw bytes, so bank must be at least that large.
    std::memcpy(command->bank, &owner, sizeof owner);
    command->position = position;
    command->soundId = soundId;
    command->group = int32_t(category);
    command->level = volume;
    command->priority = int32_t(word6);
    command->variant = word11;
    command->flags = flag;
    handle = taken;
    return handle;
}

int32_t UISoundRequestManager::RequestSound(int32_t& handle, const char* soundName, uint64_t soundId,
                                            uint32_t category, uint32_t word6, uint64_t owner,
                                            const KoMathVPU::Vector4& position, float volume, int32_t word11,
                                            uint8_t flag)
{
    return Request(handle, SoundNameHash(soundName), soundId, category, word6, owner, position, volume, word11, flag, true);
}

int32_t UISoundRequestManager::RequestSoundWithHash(int32_t& handle, uint32_t nameHash, uint64_t soundId,
                                                    uint32_t category, uint32_t word6, uint64_t owner,
                                                    const KoMathVPU::Vector4& position, float volume,
                                                    int32_t word11, uint8_t flag)
{
    return Request(handle, nameHash, soundId, category, word6, owner, position, volume, word11, flag, true);
}

int32_t UISoundRequestManager::RequestSoundUnlocked(int32_t& handle, const char* soundName, uint64_t soundId,
                                                    uint32_t category, uint32_t word6, uint64_t owner,
                                                    const KoMathVPU::Vector4& position, float volume,
                                                    int32_t word11, uint8_t flag)
{
    return Request(handle, SoundNameHash(soundName), soundId, category, word6, owner, position, volume, word11, flag, false);
}

void UISoundRequestManager::PostStopNow(Slot& slot)
{
    if (auto* command = AllocateZeroedCommand<UISoundHandleCommand>(inboxes.ui))
    {
        // The stop reuses the slot's reply record. That does not disturb Update, which reads the
        // reply only in the Requested and StopBeforeStart states.
        command->header = ModuleCommandHeader(UICommand::StopSound, &slot.reply);
        command->handle = uint32_t(slot.voice);
    }
}

void UISoundRequestManager::Stop(Slot& slot, uint8_t fade, float fadeSeconds, bool markInbox)
{
    if (slot.state == Requested)
    {
        // No voice number exists yet to address a stop to, so only the state changes here and
        // Update posts the stop once the start is answered. The fade arguments are not kept, so
        // such a stop is immediate.
        slot.state = StopBeforeStart;
        return;
    }
    if (slot.state == StopBeforeStart)
        return;
    // A slot already in Stopping comes through here again, so an immediate stop can still follow a
    // fade that is under way.
    slot.state = Stopping;
    InboxPostingMark mark(PostingFlags(inboxes.ui, markInbox));
    if (fade == 0)
    {
        PostStopNow(slot);
        return;
    }
    if (auto* command = AllocateZeroedCommand<UISoundHandleCommand>(inboxes.ui))
    {
        // No reply is asked for: Update notices the end of the fade when the voice turns inactive,
        // and the slot stays taken until then.
        command->header = ModuleCommandHeader(UICommand::FadeOutSound);
        command->handle = uint32_t(slot.voice);
        command->value = fadeSeconds;
    }
}

void UISoundRequestManager::StopSound(int32_t handle, uint8_t fade, float fadeSeconds)
{
    if (Slot* slot = FindSlot(handle))
        Stop(*slot, fade, fadeSeconds, true);
}

void UISoundRequestManager::StopSoundUnlocked(int32_t handle, uint8_t fade, float fadeSeconds)
{
    if (Slot* slot = FindSlot(handle))
        Stop(*slot, fade, fadeSeconds, false);
}

void UISoundRequestManager::StopSoundsOfCategory(uint32_t category)
{
    for (Slot& slot : slots)
        if (slot.state != Free && slot.category == category)
            Stop(slot, 0, 0.0f, true);
}

void UISoundRequestManager::StopSoundsByName(const char* soundName)
{
    // A null or empty name gives hash 0 and so stops the sounds that were requested without a
    // name.
    const uint32_t hash = SoundNameHash(soundName);
    for (Slot& slot : slots)
        if (slot.state != Free && slot.nameHash == hash)
            Stop(slot, 0, 0.0f, true);
}

bool UISoundRequestManager::IsSoundInQueue(int32_t handle) const
{
    return FindSlot(handle) != nullptr;
}

bool UISoundRequestManager::IsSoundPlaying(int32_t handle) const
{
    const Slot* slot = FindSlot(handle);
    return slot != nullptr && slot->state == Playing;
}

UISoundRequestManager::Slot* UISoundRequestManager::FindStartedSlot(int32_t handle)
{
    // The comparison relies on the order of SlotState: Free (0) and Requested (1) fall below
    // StopBeforeStart (2), while Playing and Stopping pass. A new state has to be numbered with
    // this in mind.
    for (Slot& slot : slots)
        if (slot.handle == handle && slot.state >= StopBeforeStart)
            return &slot;
    return nullptr;
}

void UISoundRequestManager::SetVolume(int32_t handle, float volume)
{
    Slot* slot = FindStartedSlot(handle);
    if (slot == nullptr)
        return;
    InboxPostingMark mark(PostingFlags(inboxes.ui, true));
    if (auto* command = AllocateZeroedCommand<UISoundHandleCommand>(inboxes.ui))
    {
        command->header = ModuleCommandHeader(UICommand::SetSoundLevel);
        command->handle = uint32_t(slot->voice);
        command->value = volume;
    }
}

void UISoundRequestManager::SetTransform(int32_t handle, const KoMathVPU::Matrix44& transform)
{
    Slot* slot = FindStartedSlot(handle);
    if (slot == nullptr)
        return;
    InboxPostingMark mark(PostingFlags(inboxes.ui, true));
    if (auto* command = AllocateZeroedCommand<UISoundTransformCommand>(inboxes.ui))
    {
        command->header = ModuleCommandHeader(UICommand::SetSoundTransform);
        command->transform = transform;
        command->handle = uint32_t(slot->voice);
    }
}

void UISoundRequestManager::SetSoundFlag(int32_t handle, uint8_t flag)
{
    Slot* slot = FindStartedSlot(handle);
    if (slot == nullptr)
        return;
    InboxPostingMark mark(PostingFlags(inboxes.ui, true));
    if (auto* command = AllocateZeroedCommand<UIClearSoundFlagsCommand>(inboxes.ui))
    {
        command->header = ModuleCommandHeader(UICommand::ClearSoundFlags);
        command->handle = uint32_t(slot->voice);
        // The flag travels as the mask of a clear command, so it picks the bits to be cleared.
        command->mask = flag;
    }
}

// Follows every slot through the UI module's answers: a start takes the voice (a stop asked for
// before it is sent now), a failure frees the slot, and a slot whose voice has stopped is freed.
// The subtitle is that of the last playing voice that carries one.
void UISoundRequestManager::Update(uint32_t subtitlesEnabled, LanguageManager* language, const UIVoiceTable& voices,
                                   bool simulationClockRunning)
{
    // Rebuilt from nothing on each call, so the subtitle disappears once no slot's voice carries
    // one. Slot order decides between several: if slots 2 and 5 both have a subtitle, slot 5 wins
    // even if it started first.
    SubtitleString = 0;
    for (Slot& slot : slots)
    {
        switch (slot.state)
        {
        case Requested:
        case StopBeforeStart:
            if (slot.reply.state == RequestStatus::kFailed)
                FreeSlot(slot);
            else if (slot.reply.state == RequestStatus::kDone)
            {
                // The voice table is not consulted for this slot until the next Update, as the
                // switch ends here for a slot that has just been answered.
                slot.voice = int32_t(slot.reply.result);
                if (slot.state == Requested)
                    slot.state = Playing;
                else
                {
                    slot.state = Stopping;
                    PostStopNow(slot);
                }
            }
            break;
        case Playing:
        case Stopping:
        {
            // Checked before indexing: with a count of 32, voice 31 is read while voice 32, or a
            // negative one such as kNoVoice, counts as ended and frees the slot.
            const bool known = slot.voice >= 0 && uint32_t(slot.voice) < voices.count && voices.records != nullptr;
            const UIVoiceRecord* voice = known ? &voices.records[slot.voice] : nullptr;
            if (voice == nullptr || voice->active == 0)
            {
                FreeSlot(slot);
                break;
            }
            // A subtitle equal to the one already chosen in this pass is skipped, which saves a
            // second lookup and count of the same text.
            if (voice->subtitle != 0 && voice->subtitle != SubtitleString)
            {
                const char16_t* text = language != nullptr ? language->LookUpString(voice->subtitle) : nullptr;
                int32_t length = 0;
                // Counts char16_t units up to the terminator, so a character stored as a surrogate
                // pair adds 2. A missing language manager or text gives length 0.
                while (text != nullptr && text[length] != 0)
                    ++length;
                SubtitleStringLength = length;
                // With the simulation clock stopped the subtitle id stays 0, although the length
                // has been updated.
                if (simulationClockRunning)
                    SubtitleString = voice->subtitle;
            }
            break;
        }
        default: break;
        }
    }
    IsSubtitlesEnabled = subtitlesEnabled;
}

void UISoundRequestManager::SetMuteReason(bool on, uint32_t reason)
{
    if (reason >= kMuteReasons)
        return;
    // Reasons are counted so that nested users do not unmute each other: reason 0 turned on twice
    // and off once stands at 1 and still mutes. An off without a matching on leaves the count at
    // 0.
    if (on)
        ++muteCounters[reason];
    else if (muteCounters[reason] > 0)
        --muteCounters[reason];
    // Names the three counters one by one, so raising kMuteReasons means extending this test too.
    const bool muted = muteCounters[0] != 0 || muteCounters[1] != 0 || muteCounters[2] != 0;
    if (inboxes.audio == nullptr)
        return;
    // Posted on each call that gets here, even when the muted state has not changed. Without an
    // audio inbox the counters above are still kept up to date.
    InboxPostingMark mark(&inboxes.audio->flags);
    AudioModule::PostSetPaused(*inboxes.audio, muted);
}

void UISoundRequestManager::PostEvent(uint64_t id, uint32_t value, uint8_t flag, uint32_t channel)
{
    if (inboxes.audio == nullptr)
        return;
    InboxPostingMark mark(&inboxes.audio->flags);
    AudioModule::PostPlaySoundEvent(*inboxes.audio, id, value, flag, channel);
}

void UISoundRequestManager::PostAudioEvent(uint64_t id, uint32_t mode)
{
    PostEvent(id, mode, 0, kUIEventChannel);
}

void UISoundRequestManager::SetMusicPlayback(uint8_t flag)
{
    // Only turning playback off posts anything; a non-zero flag is just stored.
    if (flag == 0)
    {
        PostEvent(0, 0, 0, kMusicStopChannel);
        PostEvent(0, 0, 0, kMusicStopSecondChannel);
    }
    musicPlayback = flag;
}

void UISoundRequestManager::PostMixSnapshotSet(uint32_t set, uint32_t slot, uint8_t apply)
{
    if (inboxes.audio == nullptr)
        return;
    InboxPostingMark mark(&inboxes.audio->flags);
    // The audio call takes apply before slot, the reverse of this method's own parameters, and is
    // given an empty resource handle because the set is chosen by number.
    AudioModule::PostSetMixSnapshotSet(*inboxes.audio, DovResource::THandle(), set, apply, slot);
}

void UISoundRequestManager::SetSnapshotMode(bool on)
{
    snapshotMode = on ? 1 : 0;
    if (!on)
        ClearModeSnapshots();
}

// Leaves snapshotMode as it is, so UIMixSnapshots::Apply can clear slots 2 and 3 without switching
// the mode off.
void UISoundRequestManager::ClearModeSnapshots()
{
    PostMixSnapshotSet(0, 2, 0);
    PostMixSnapshotSet(0, 3, 0);
}

void UIMixSnapshots::Apply(UISoundRequestManager& sounds, uint32_t set, bool apply)
{
    sounds.PostMixSnapshotSet(set, kScriptSlot, apply ? 1 : 0);
    if (!apply)
        sounds.ClearModeSnapshots();
}

void UISoundRequestManager::PostMusicCommand(uint32_t word, uint8_t flag)
{
    // The command goes out before the two stops. musicPlayback is not touched, so it reflects
    // SetMusicPlayback alone.
    PostEvent(0, word, flag, kMusicCommandChannel);
    if (flag == 0)
    {
        PostEvent(0, 0, 0, kMusicStopChannel);
        PostEvent(0, 0, 0, kMusicStopSecondChannel);
    }
}
