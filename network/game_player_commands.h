#pragma once
// The commands the online game's player slots post to the players module, declared once for
// both sides: the command head (id, then the poster's answer record or null), then the fields.
// A 64-bit id travels as two words, low first, at an 8-byte aligned place; a 20-character text
// is not terminated when it fills all 20.
#include <cstddef>
#include <cstdint>

#include "app/modules/module_command_header.h"

// The head alone (4: every remote player left).
struct PlayerPlainCommand
{
    ModuleCommandHeader header;
};

// 1: a remote player of the joined game; the answer gets the players module's slot for it.
struct PlayerAddRemoteCommand
{
    static constexpr uint32_t kNameBytes = 20;
    ModuleCommandHeader header;
    alignas(8) uint32_t userId[2];
    uint32_t gameSlot;
    char name[kNameBytes];
};

// 3 (a remote player left, by user id) and the players module's other commands of one id.
struct PlayerIdCommand
{
    ModuleCommandHeader header;
    alignas(8) uint32_t id[2];
};

static_assert(sizeof(PlayerPlainCommand) == 16);
static_assert(offsetof(PlayerAddRemoteCommand, userId) == 16 && offsetof(PlayerAddRemoteCommand, gameSlot) == 24 &&
              offsetof(PlayerAddRemoteCommand, name) == 28 && sizeof(PlayerAddRemoteCommand) == 48);
static_assert(offsetof(PlayerIdCommand, id) == 16 && sizeof(PlayerIdCommand) == 24);
