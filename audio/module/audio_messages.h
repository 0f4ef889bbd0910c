#pragma once
// The messages other modules post into the audio module's inbox, one record per kind, as they
// lie in the inbox. The inbox's tag of a message is its kind.
#include <cstddef>
#include <cstdint>

#include "resource/loader/resource_handle.h"

namespace AudioMessageKind
{
inline constexpr uint32_t RegisterVoiceSet = 0;
inline constexpr uint32_t UnregisterVoiceSet = 1;
inline constexpr uint32_t SetPaused = 2;
inline constexpr uint32_t SetSpeakerSetup = 3;
inline constexpr uint32_t SetMixSnapshotSet = 4;
inline constexpr uint32_t SetMixerParameter = 5;
inline constexpr uint32_t SetLuxurySounds = 6;
inline constexpr uint32_t PlaySoundEvent = 7;
} // namespace AudioMessageKind

// A pool's voices registered under a name; the name is a constant text of the poster.
struct RegisterVoiceSetCommand
{
    static constexpr uint32_t kKind = AudioMessageKind::RegisterVoiceSet;
    uint32_t voiceType;
    uint32_t route;
    uint32_t voiceSetId;
    uint32_t voiceCount;
    const char* name;
};
static_assert(offsetof(RegisterVoiceSetCommand, voiceCount) == 12 && offsetof(RegisterVoiceSetCommand, name) == 16);

struct UnregisterVoiceSetCommand
{
    static constexpr uint32_t kKind = AudioMessageKind::UnregisterVoiceSet;
    uint32_t voiceSetId;
};
static_assert(sizeof(UnregisterVoiceSetCommand) == 4);

struct SetPausedCommand
{
    static constexpr uint32_t kKind = AudioMessageKind::SetPaused;
    uint8_t paused;
};
static_assert(sizeof(SetPausedCommand) == 1);

struct SetSpeakerSetupCommand
{
    static constexpr uint32_t kKind = AudioMessageKind::SetSpeakerSetup;
    uint32_t speakerSetup;
};
static_assert(sizeof(SetSpeakerSetupCommand) == 4);

// Fills (apply 1) or clears (apply 0) a snapshot-set slot 1-4: with the handle of a loaded set,
// or, without one, by loading the resource number.
struct SetMixSnapshotSetCommand
{
    static constexpr uint32_t kKind = AudioMessageKind::SetMixSnapshotSet;
    DovResource::THandle set;
    uint32_t resourceNumber;
    uint32_t slot;
    uint8_t apply;
};
static_assert(offsetof(SetMixSnapshotSetCommand, resourceNumber) == 8 && offsetof(SetMixSnapshotSetCommand, slot) == 12 &&
              offsetof(SetMixSnapshotSetCommand, apply) == 16 && sizeof(SetMixSnapshotSetCommand) == 20);

struct SetMixerParameterCommand
{
    static constexpr uint32_t kKind = AudioMessageKind::SetMixerParameter;
    uint32_t bus;
    float level;
};
static_assert(sizeof(SetMixerParameterCommand) == 8);

struct SetLuxurySoundsCommand
{
    static constexpr uint32_t kKind = AudioMessageKind::SetLuxurySounds;
    uint8_t enabled;
};
static_assert(sizeof(SetLuxurySoundsCommand) == 1);

// A sound event of the UI on one of its channels (1 music command, 2 and 3 music stop, 4 UI
// event). The module has no effect for it yet and skips it.
struct PlaySoundEventCommand
{
    static constexpr uint32_t kKind = AudioMessageKind::PlaySoundEvent;
    uint64_t soundId;
    uint32_t value;
    uint32_t channel;
    uint8_t flag;
};
static_assert(offsetof(PlaySoundEventCommand, value) == 8 && offsetof(PlaySoundEventCommand, channel) == 12 &&
              offsetof(PlaySoundEventCommand, flag) == 16);
