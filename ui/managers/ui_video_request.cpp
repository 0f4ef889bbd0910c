/*
 * Posts movie and hide-count commands to the UI module's inbox and remembers which movie was last
 * requested. Playing records the movie and sets active; Step, fed with the video state, then
 * decides when that record is dropped.
 */
#include "ui/managers/ui_video_request.h"

#include "app/modules/module_command_buffer.h"
#include "core/text/crc.h"
#include "ui/managers/ui_environment.h"

namespace
{
// Returns false when there is no inbox or it takes no more. The Unlocked callers pass markPosting
// as false, so the posting bit stays as their caller set it.
bool PostPlain(ModuleCommandBuffer* inbox, uint32_t id, bool markPosting)
{
    if (inbox == nullptr)
        return false;
    const UIPlainCommand command{ModuleCommandHeader(id)};
    return inbox->PostCopy(&command, sizeof(command), markPosting) != nullptr;
}

bool PostPlay(ModuleCommandBuffer* inbox, uint32_t movieNumber, uint64_t id, uint32_t word, uint8_t flag,
              bool markPosting)
{
    if (inbox == nullptr)
        return false;
    UIPlayMovieCommand command{};
    command.header = ModuleCommandHeader(UICommand::PlayMovie);
    command.movie = movieNumber;
    command.soundId = id;
    command.mode = word;
    command.option = flag;
    return inbox->PostCopy(&command, sizeof(command), markPosting) != nullptr;
}
} // namespace

void UIVideoRequest::Reset()
{
    // Leaves active alone; Step gets here with it already 0.
    movie = 0;
    movieId = NameHash64("");
}

bool UIVideoRequest::Play(ModuleCommandBuffer* inbox, uint32_t movieNumber, uint64_t id, uint32_t word, uint8_t flag)
{
    const bool posted = PostPlay(inbox, movieNumber, id, word, flag, true);
    // Recorded even when the post was refused, so the return value is the one sign of failure.
    movie = movieNumber;
    movieId = id;
    active = 1;
    return posted;
}

bool UIVideoRequest::PlayUnlocked(ModuleCommandBuffer* inbox, uint32_t movieNumber, uint64_t id, uint32_t word,
                                  uint8_t flag)
{
    const bool posted = PostPlay(inbox, movieNumber, id, word, flag, false);
    movie = movieNumber;
    movieId = id;
    active = 1;
    return posted;
}

bool UIVideoRequest::Stop(ModuleCommandBuffer* inbox) { return PostPlain(inbox, UICommand::StopMovie, true); }

bool UIVideoRequest::StopUnlocked(ModuleCommandBuffer* inbox)
{
    return PostPlain(inbox, UICommand::StopMovie, false);
}

bool UIVideoRequest::IsPlaying(const UIEnvironment& env) const
{
    // Compares the requester's address, so another request's movie does not count as this one. A
    // null videoFinished reads as not finished.
    return env.videoState != nullptr && *env.videoState == kVideoPlaying && env.videoRequester != nullptr &&
           *env.videoRequester == this && (env.videoFinished == nullptr || *env.videoFinished == 0);
}

void UIVideoRequest::Step(const UIEnvironment& env)
{
    const bool busy = env.videoState != nullptr && *env.videoState != 0;
    const bool finished = env.videoFinished != nullptr && *env.videoFinished != 0;
    // After Play, active keeps the movie while the video is still idle. Once it is busy or
    // finished active drops to 0, and the next idle Step resets the record.
    if (busy || finished)
        active = 0;
    else if (active == 0)
        Reset();
}

bool PostUIRuntimeCommand0(ModuleCommandBuffer* inbox)
{
    return PostPlain(inbox, UICommand::IncrementHideCount, true);
}

bool PostUIRuntimeCommand1(ModuleCommandBuffer* inbox)
{
    return PostPlain(inbox, UICommand::DecrementHideCount, true);
}
