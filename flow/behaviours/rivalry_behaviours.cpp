/*
 * Carries out entry, polling and leaving for three flow states through the UI() links, with each
 * state's leaving hook undoing what its entry hook asked for.
 */
#include "flow/behaviours/rivalry_behaviours.h"

#include "core/text/unique_id.h"
#include "flow/behaviours/flow_ui_services.h"

using namespace FlowServices;
using namespace FlowUI;

namespace SongKeys
{
constexpr DovCore::UniqueId kSong = DovCore::UniqueId::FromString("Song");
} // namespace SongKeys

namespace
{
} // namespace

void HSMBehaviourPlayVantix::OnFirstEnter()
{
    Tell(UI().setRivalryPlayback, true);
    Tell(UI().setPausedGroup6Permit, false);
}

uint32_t HSMBehaviourPlayVantix::ChooseExit()
{
    // Told again at each poll, so playback follows a change in suppression while the state runs; 0
    // means no exit is chosen.
    Tell(UI().setRivalryPlayback, !Ask(UI().isMusicSuppressed, false));
    return 0;
}

void HSMBehaviourPlayVantix::OnStarted()
{
    Tell(UI().setRivalryPlayback, false);
    Tell(UI().setPausedGroup6Permit, true);
}

void HSMBehaviourPlayVantixSong::OnFirstEnter()
{
    Tell(UI().requestSong, uint32_t(GetIntParameter(SongKeys::kSong.Value())));
}

void HSMBehaviourPlayVantixSong::OnStarted()
{
    Tell(UI().requestSong, 0u);
}

void HSMBehaviourPauseVantix::OnFirstEnter()
{
    Tell(UI().pauseVantix);
}

uint32_t HSMBehaviourPauseVantix::IsReadyToEnter()
{
    // Entry waits while the page change word is nonzero; the fallback 0 lets the state enter.
    return Ask(UI().getPageChangeWord, 0u) == 0 ? 1 : 0;
}

void HSMBehaviourPauseVantix::OnFinish()
{
    Tell(UI().resumeVantix);
}
