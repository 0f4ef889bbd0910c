#pragma once
// The UI's sound requests: 15 slots, each followed from the request posted to the UI module
// until its voice has stopped, and the subtitle of the voice that is playing. The UI module
// plays the sound and answers through the slot's reply record. A few calls post straight to the
// audio module (the mute reasons, music commands and UI audio events). Main thread only.
#include <cstdint>

#include "app/modules/module_command_header.h"
#include "core/math/vector.h"

class LanguageManager;
class ModuleCommandBuffer;
namespace DovBinding
{
class BindingManager;
}

// What the manager reads of the UI module's voices: whether one still plays and the subtitle it
// carries (0 none).
struct UIVoiceRecord
{
    uint32_t active = 0;
    uint32_t subtitle = 0;
};
struct UIVoiceTable
{
    const UIVoiceRecord* records = nullptr;
    uint32_t count = 0;
};

class UISoundRequestManager
{
public:
    static constexpr uint32_t kSlots = 15;
    static constexpr int32_t kNoHandle = 0x7fffffff;
    static constexpr int32_t kNoVoice = int32_t(0x80000000u);
    static constexpr uint32_t kFreeCategory = 7;
    // A numbered sound's id: the number in the low word, this in the high word.
    static constexpr uint64_t kNumberedSound = uint64_t(0x01000000) << 32;
    static constexpr uint32_t kMuteReasons = 3;
    // The audio module's event channels.
    static constexpr uint32_t kMusicCommandChannel = 1;
    static constexpr uint32_t kMusicStopChannel = 2;
    static constexpr uint32_t kMusicStopSecondChannel = 3;
    static constexpr uint32_t kUIEventChannel = 4;

    enum SlotState : uint32_t
    {
        Free = 0,
        Requested = 1,
        StopBeforeStart = 2,
        Playing = 3,
        Stopping = 4,
    };

    struct Slot
    {
        uint64_t soundId = 0;
        int32_t handle = kNoHandle;
        uint32_t nameHash = 0;
        uint32_t category = kFreeCategory;
        // The UI module writes 3 (started, with the voice as the result) or 4 (failed).
        RequestStatus reply;
        uint32_t state = Free;
        int32_t voice = kNoVoice;
    };

    struct Inboxes
    {
        ModuleCommandBuffer* ui = nullptr;
        ModuleCommandBuffer* audio = nullptr;
    };

    void Initialise(DovBinding::BindingManager* bindings);
    void Release();

    // The handle, or kNoHandle with nothing posted when no slot is free or the UI module's inbox
    // is full. The Unlocked form is for callers that hold the inbox's posting bit.
    int32_t RequestSound(int32_t& handle, const char* soundName, uint64_t soundId, uint32_t category, uint32_t word6,
                         uint64_t owner, const KoMathVPU::Vector4& position, float volume, int32_t word11,
                         uint8_t flag);
    int32_t RequestSoundUnlocked(int32_t& handle, const char* soundName, uint64_t soundId, uint32_t category,
                                 uint32_t word6, uint64_t owner, const KoMathVPU::Vector4& position, float volume,
                                 int32_t word11, uint8_t flag);
    // The same with the name's hash given as it stands (a feedback message's sender hash).
    int32_t RequestSoundWithHash(int32_t& handle, uint32_t nameHash, uint64_t soundId, uint32_t category,
                                 uint32_t word6, uint64_t owner, const KoMathVPU::Vector4& position, float volume,
                                 int32_t word11, uint8_t flag);
    // A stop before the start waits for the start and stops the sound then.
    void StopSound(int32_t handle, uint8_t fade, float fadeSeconds);
    void StopSoundUnlocked(int32_t handle, uint8_t fade, float fadeSeconds);
    void StopSoundsOfCategory(uint32_t category);
    void StopSoundsByName(const char* soundName);
    bool IsSoundInQueue(int32_t handle) const;
    bool IsSoundPlaying(int32_t handle) const;
    // Only once the request has got as far as a stop before the start.
    void SetVolume(int32_t handle, float volume);
    void SetTransform(int32_t handle, const KoMathVPU::Matrix44& transform);
    void SetSoundFlag(int32_t handle, uint8_t flag);

    void Update(uint32_t subtitlesEnabled, LanguageManager* language, const UIVoiceTable& voices,
                bool simulationClockRunning);

    // Game audio is muted while any reason is on: on counts up, off counts down.
    void SetMuteReason(bool on, uint32_t reason);
    void PostAudioEvent(uint64_t id, uint32_t mode);
    void SetMusicPlayback(uint8_t flag);
    void PostMusicCommand(uint32_t word, uint8_t flag);
    // The audio module's mix snapshot slot (1 to 4) filled with the set of that resource number
    // (apply 1) or cleared (apply 0); nothing without the audio inbox.
    void PostMixSnapshotSet(uint32_t set, uint32_t slot, uint8_t apply);
    // Turning the snapshot mode off clears snapshot slots 2 and 3.
    void SetSnapshotMode(bool on);
    void ClearModeSnapshots();

    const Slot& GetSlot(uint32_t index) const { return slots[index]; }

    uint32_t counter = 0;
    Slot slots[kSlots];
    uint32_t SubtitleString = 0;
    uint32_t IsSubtitlesEnabled = 0;
    int32_t SubtitleStringLength = 0;
    uint8_t KeepUISoundGroup = 1;
    uint8_t musicPlayback = 0;
    uint8_t snapshotMode = 0;
    uint8_t muteCounters[kMuteReasons] = {};
    Inboxes inboxes;

private:
    Slot* FindSlot(int32_t handle);
    const Slot* FindSlot(int32_t handle) const;
    Slot* FindStartedSlot(int32_t handle);
    static void FreeSlot(Slot& slot);
    int32_t Request(int32_t& handle, uint32_t nameHash, uint64_t soundId, uint32_t category, uint32_t word6,
                    uint64_t owner, const KoMathVPU::Vector4& position, float volume, int32_t word11, uint8_t flag,
                    bool markInbox);
    void Stop(Slot& slot, uint8_t fade, float fadeSeconds, bool markInbox);
    void PostStopNow(Slot& slot);
    void PostEvent(uint64_t id, uint32_t value, uint8_t flag, uint32_t channel);
    void RegisterBindings(DovBinding::BindingManager* bindings);
};

// The mix snapshot sets scripts choose, through the sound requests' audio inbox.
namespace UIMixSnapshots
{
constexpr uint32_t kScriptSlot = 1;
// Slot 1 takes the set of that resource number; with apply off slot 1 is cleared, then slots 2
// and 3.
void Apply(UISoundRequestManager& sounds, uint32_t set, bool apply);
} // namespace UIMixSnapshots
