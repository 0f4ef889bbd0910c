#pragma once
// The block's one full-screen video request, played by the UI module, and the UI module's two
// bare commands that game logic posts.
#include <cstdint>

#include "ui/runtime/ui_commands.h"

class ModuleCommandBuffer;
struct UIEnvironment;

// Command 8 as the UI module's peers lay it out without the widened reply pointer: the movie at
// 8, its id at 16, the word at 24 and the flag at 28, 32 bytes in all.
constexpr size_t kPointerFreeHead = 8;
static_assert(offsetof(UIPlayMovieCommand, movie) - sizeof(ModuleCommandHeader) + kPointerFreeHead == 8 &&
              offsetof(UIPlayMovieCommand, soundId) - sizeof(ModuleCommandHeader) + kPointerFreeHead == 16 &&
              offsetof(UIPlayMovieCommand, mode) - sizeof(ModuleCommandHeader) + kPointerFreeHead == 24 &&
              offsetof(UIPlayMovieCommand, option) - sizeof(ModuleCommandHeader) + kPointerFreeHead == 28);

struct UIVideoRequest
{
    static constexpr uint32_t kVideoPlaying = 3;

    uint32_t movie = 0;
    uint64_t movieId = 0;
    uint8_t active = 0;

    void Reset();
    // Command 8, with the inbox's busy bit held around the post; the Unlocked forms leave the
    // bit to a caller that already holds it.
    bool Play(ModuleCommandBuffer* inbox, uint32_t movieNumber, uint64_t id, uint32_t word, uint8_t flag);
    bool PlayUnlocked(ModuleCommandBuffer* inbox, uint32_t movieNumber, uint64_t id, uint32_t word, uint8_t flag);
    bool Stop(ModuleCommandBuffer* inbox);
    bool StopUnlocked(ModuleCommandBuffer* inbox);
    bool IsPlaying(const UIEnvironment& env) const;
    void Step(const UIEnvironment& env);
};

bool PostUIRuntimeCommand0(ModuleCommandBuffer* inbox);
bool PostUIRuntimeCommand1(ModuleCommandBuffer* inbox);
