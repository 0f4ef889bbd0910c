#pragma once
// The UI module's inbox commands 0 to 13, one definition for the module and every poster (the UI
// managers' sound requests and their movie and rumble senders). Each starts with the module
// command header; a poster that wants the outcome gives a request-status record, which receives
// state 3 (done) or 4 (failed) and the 32-bit result sign-extended.
#include <cstdint>

#include "app/modules/module_command_header.h"
#include "core/math/vector.h"

namespace UICommand
{
enum : uint32_t
{
    IncrementHideCount = 0,
    DecrementHideCount = 1,
    PlaySound = 2,
    StopSound = 3,
    FadeOutSound = 4,
    SetSoundLevel = 5,
    SetSoundTransform = 6,
    ClearSoundFlags = 7,
    PlayMovie = 8,
    StopMovie = 9,
    PlayRumble = 10,
    StopRumble = 11,
    SetRumbleGain = 12,
    SetCommandValue = 13,
    Count = 14,
};
} // namespace UICommand

// Commands 0, 1 and 9: the header alone.
struct UIPlainCommand
{
    ModuleCommandHeader header;
};

struct UIPlaySoundCommand
{
    ModuleCommandHeader header;
    uint32_t bank[2]; // the bank's handle words; both 0 for the group's own bank
    KoMathVPU::Vector4 position;
    uint64_t soundId;
    int32_t group;
    float level;
    int32_t priority;
    int32_t variant; // -1: the module picks
    uint8_t flags;
    // Non-zero: a request for a sound already playing restarts it rather than adding a second.
    uint8_t unique;
};

// Commands 3 (stop at once) and 4 (fade out over the value).
struct UISoundHandleCommand
{
    ModuleCommandHeader header;
    uint32_t handle;
    float value; // fade time, or the level of command 5
};

struct UISoundTransformCommand
{
    ModuleCommandHeader header;
    uint8_t reserved[8];
    KoMathVPU::Matrix44 transform;
    uint32_t handle;
};

struct UIClearSoundFlagsCommand
{
    ModuleCommandHeader header;
    uint32_t handle;
    uint8_t mask;
};

struct UIPlayMovieCommand
{
    ModuleCommandHeader header;
    uint32_t movie;
    uint32_t reserved;
    uint64_t soundId; // the movie's audio, 0 none
    uint32_t mode;
    uint8_t option;
};

struct UIPlayRumbleCommand
{
    ModuleCommandHeader header;
    uint32_t effect;
    uint32_t offset;
};

// Commands 11 (stop) and 12 (gain).
struct UIRumbleSlotCommand
{
    ModuleCommandHeader header;
    uint32_t slot;
    float gain;
};

struct UICommandValueCommand
{
    ModuleCommandHeader header;
    float value;
};
