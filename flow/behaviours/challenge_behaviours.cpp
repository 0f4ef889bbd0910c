/*
 * Answers, on each update, whether a flow state stays or leaves: ChooseExit returns 0 to stay and
 * otherwise reports the exit it picked. The game itself is reached through Links(), with Ask for
 * questions that carry a default answer and Tell for commands. States that span several updates
 * keep their progress in members which OnFirstEnter resets, so it has to run before the first
 * ChooseExit. The results screen instead splits its work over OnFirstEnter, OnStarted, IsFinished
 * and OnFinish. The playlist pick keeps no state and works out its answer from shared game data.
 */
#include "flow/behaviours/challenge_behaviours.h"

#include <cstdlib>

#include "core/text/unique_id.h"
#include "flow/behaviours/flow_services.h"
#include "flow/behaviours/world_behaviours.h"
#include "flow/machine/flow_ids.h"
#include "network/network_module.h"
#include "network/online_game_requests.h"
#include "player/system_module.h"

using namespace FlowServices;

namespace
{
constexpr DovCore::UniqueId kExitLobby = DovCore::UniqueId::FromString("EXIT_LOBBY");
constexpr DovCore::UniqueId kSetupExit = DovCore::UniqueId::FromString("Exit");
// These four are names of state parameters, not exits: HSMBehaviourRoadRulesFlow looks one up and
// reads its values as message numbers.
constexpr DovCore::UniqueId kSuccessRacer = DovCore::UniqueId::FromString("SuccessRacer");
constexpr DovCore::UniqueId kFailedRacer = DovCore::UniqueId::FromString("FailedRacer");
constexpr DovCore::UniqueId kSuccessCop = DovCore::UniqueId::FromString("SuccessCop");
constexpr DovCore::UniqueId kFailedCop = DovCore::UniqueId::FromString("FailedCop");

bool IsChallengeActive()
{
    return Ask(Links().isChallengeActive, false);
}

// The waits below read 1 as cancelled; HSMBehaviourWaitChallengeEnded also reads -1, the default
// here, as not ended yet.
int32_t EndReason()
{
    return Ask(Links().getEndReason, int32_t(-1));
}

bool IsBlitzhuntActive()
{
    return Ask(Links().isBlitzhuntActive, false);
}

uint32_t SelectedChallenge()
{
    return Ask(Links().getSelectedChallengeId, 0u);
}
} // namespace

void ChallengeFlow::ShowChallengeLoadingScreen(uint32_t challengeId)
{
    const uint32_t layout = Ask(Links().getChallengeLoadingLayout, 0u, challengeId);
    if (layout != 0)
        Tell(Links().showLoadingScreen, kStartReason, layout);
    else
        Tell(Links().showRandomLoadingScreen, kStartReason);
}

// --- queries and waits ---

uint32_t HSMBehaviourCancelChallenge::ChooseExit()
{
    // The exit is the same whether or not a challenge was ended, so the flow cannot branch on it.
    if (IsChallengeActive())
        Tell(Links().endChallenge, 1u);
    return ChooseExitId(FlowIds::Exit.Value());
}

uint32_t HSMBehaviourIsChallengeActive::ChooseExit()
{
    return ChooseExitId(IsChallengeActive() ? FlowIds::Active.Value() : FlowIds::NoneActive.Value());
}

uint32_t HSMBehaviourWaitChallengeStart::ChooseExit()
{
    // Participation is asked only once a challenge is active, and for the local competitor looked
    // up in the same call.
    if (!IsChallengeActive() ||
        !Ask(Links().isCompetitorParticipating, false, Ask(Links().getLocalCompetitor, int32_t(-1))))
        return 0;
    return ChooseExitId(FlowIds::Exit.Value());
}

uint32_t HSMBehaviourWaitChallengeEnd::ChooseExit()
{
    if (IsChallengeActive())
        return 0;
    // The reason is read only after the challenge has stopped; anything but 1, including -1, takes
    // the plain exit.
    return ChooseExitId(EndReason() == 1 ? FlowIds::Cancelled.Value() : FlowIds::Exit.Value());
}

uint32_t HSMBehaviourIsModeActive::ChooseExit()
{
    return ChooseExitId(FlowIds::NoneActive.Value());
}

uint32_t HSMBehaviourIsPursuitActive::ChooseExit()
{
    return ChooseExitId(IsBlitzhuntActive() ? FlowIds::Active.Value() : FlowIds::NotActive.Value());
}

uint32_t HSMBehaviourWaitPursuitStart::ChooseExit()
{
    return IsBlitzhuntActive() ? ChooseExitId(FlowIds::Exit.Value()) : 0;
}

uint32_t HSMBehaviourWaitPursuitEnd::ChooseExit()
{
    return IsBlitzhuntActive() ? 0 : ChooseExitId(FlowIds::Exit.Value());
}

uint32_t HSMBehaviourIsRollActive::ChooseExit()
{
    return ChooseExitId(kExitLobby.Value());
}

uint32_t HSMBehaviourWaitChallengeGameMode::ChooseExit()
{
    return Ask(Links().getGameModeState, 0u) == 1 ? ChooseExitId(FlowIds::Exit.Value()) : 0;
}

uint32_t HSMBehaviourWaitChallengeEnded::ChooseExit()
{
    // Unlike HSMBehaviourWaitChallengeEnd, this goes by the end reason alone and does not look at
    // whether a challenge is active.
    const int32_t reason = EndReason();
    if (reason == -1)
        return 0;
    return ChooseExitId(reason == 1 ? FlowIds::Cancelled.Value() : FlowIds::Exit.Value());
}

// --- CHAL_RESTART ---

void HSMBehaviourRestartChallenge::OnFirstEnter()
{
    if (!IsChallengeActive())
    {
        // With 0 here ChooseExit skips the whole restart and just exits, with no loading screen
        // shown.
        challengeId = 0;
        return;
    }
    challengeId = Ask(Links().getCurrentChallengeId, 0u);
    ChallengeFlow::ShowChallengeLoadingScreen(challengeId);
    Tell(Links().popLayoutSetOverride);
    Tell(Links().setActiveLayoutSet, 0u);
}

uint32_t HSMBehaviourRestartChallenge::ChooseExit()
{
    if (challengeId != 0)
    {
        // Has to be read before endChallenge below. If the challenge has stopped since entry, the
        // id saved on entry is restarted.
        const uint32_t id = IsChallengeActive() ? Ask(Links().getCurrentChallengeId, challengeId) : challengeId;
        // The old challenge and mode are ended before the new ones begin, and the selection is
        // copied to the mode before startChallenge and beginMode use it.
        Tell(Links().endChallenge, 1u);
        Tell(Links().endMode);
        Tell(Links().setStartOrigin, "pause_menu", "restart");
        Tell(Links().copySelectionToMode);
        Tell(Links().startChallenge, id, 1u);
        Tell(Links().beginMode);
        // Makes a further call fall through to the exit instead of restarting again.
        challengeId = 0;
    }
    return ChooseExitId(FlowIds::Exit.Value());
}

// --- START_CHAL ---

void HSMBehaviourStartChallenge::OnFirstEnter()
{
    if (!IsChallengeActive())
        ChallengeFlow::ShowChallengeLoadingScreen(SelectedChallenge());
    startRequested = 0;
}

uint32_t HSMBehaviourStartChallenge::ChooseExit()
{
    // Neither a start nor a restart is sent until the loading screen is up.
    if (!Ask(Links().isLoadingScreenShowing, false))
        return 0;
    // This branch has no once-only guard: the restart is sent on each update while the flag is
    // set, the one that exits included.
    if (Ask(Links().isRestartPending, false))
        Tell(Links().restartChallenge, SelectedChallenge(), 1u);
    else if (IsHostOrOffline() && startRequested == 0 && !IsChallengeActive())
    {
        Tell(Links().startChallenge, SelectedChallenge(), 1u);
        // The challenge may take several updates to become active; without this flag each of them
        // would send another start.
        startRequested = 1;
    }
    // Asked again after the commands, so a start that takes effect at once exits in this same
    // call. A client that sent nothing waits here for the host's challenge.
    if (!IsChallengeActive())
        return 0;
    return ChooseExitId(FlowIds::Exit.Value());
}

// --- ROADR_FLOW ---

void HSMBehaviourRoadRulesFlow::OnFirstEnter()
{
    index = 0;
    handle = kNoMessage;
}

uint32_t HSMBehaviourRoadRulesFlow::ChooseExit()
{
    // Only 1 counts as failed; -1 and other results select a success list.
    const bool failed = Ask(Links().getRoadRulesResult, int32_t(-1)) == 1;
    const bool cop = Ask(Links().isLocalCompetitorCop, false);
    const DovCore::UniqueId name = cop ? (failed ? kFailedCop : kSuccessCop) : (failed ? kFailedRacer : kSuccessRacer);
    const HSMParameter* messages = FindParameter(name.Value());
    // A missing parameter, an object list or an empty one gives a count of 0, which leads straight
    // to the reset and exit.
    const uint32_t count = messages != nullptr && !messages->IsObjectList() && messages->valueCount > 0
                               ? uint32_t(messages->valueCount)
                               : 0;
    if (index < count)
    {
        // Handle 0 is a real message and is waited on; kNoMessage and negative handles mean
        // nothing is out.
        if (handle != kNoMessage && handle >= 0)
        {
            // The last one is out: wait until no queue holds it.
            if (!Ask(Links().isMessageQueued, false, handle))
                handle = kNoMessage;
            // Also returns when the handle was just cleared, so the next push comes one update
            // after the last message has left.
            return 0;
        }
        if (Ask(Links().isRoadRulesQueueFull, false))
            return 0;
        const char* text = messages->GetText(int32_t(index));
        // strtol skips leading blanks and stops at the first non-digit: "302x" gives 302 and "abc"
        // gives 0.
        const uint32_t definition = text != nullptr ? uint32_t(std::strtol(text, nullptr, 10)) : 0;
        handle = Ask(Links().pushRoadRulesMessage, int32_t(-1), definition, kSender);
        ++index;
        return 0;
    }
    // The result picks the list again on every call, so it must stay untouched until all messages
    // are pushed. The last message may still be queued here.
    Tell(Links().setRoadRulesResult, -1);
    return ChooseExitId(FlowIds::Exit.Value());
}

// --- RESULTS ---

void HSMBehaviourResults::OnFirstEnter()
{
    Tell(Links().setResultsShowing);
    // Kept from entry so that OnFinish unlocks for the side whose page was shown, even if the
    // competitor's side changes meanwhile.
    cop = Ask(Links().isLocalCompetitorCop, false) ? 1 : 0;
    const char* page = cop != 0 ? "cop_results" : "racer_results";
    Tell(Links().openContext, kContext, page);
    Tell(Links().setStartOrigin, page, "restart");
    Tell(Links().withdrawLoadingScreen, InGameFlow::kResultsReason);
}

void HSMBehaviourResults::OnStarted()
{
    // Closes whatever context is on top. If that is not the results, IsFinished keeps the state
    // open until the results context is closed too.
    Tell(Links().closeTopContext);
}

uint32_t HSMBehaviourResults::IsFinished()
{
    return Ask(Links().isContextOpen, false, kContext) ? 0 : 1;
}

void HSMBehaviourResults::OnFinish()
{
    Tell(Links().applyProgressUnlocks, cop != 0);
    Tell(Links().commitEventProgress);
    Tell(Links().clearStatTracker);
    Tell(Links().withdrawLoadingScreen, InGameFlow::kResultsReason);
}

// --- SETUPRESULTS ---

void HSMBehaviourSetupResults::OnFirstEnter()
{
    step = 0;
    request.Reset();
    timeLeft = kTimeLimit;
}

uint32_t HSMBehaviourSetupResults::ChooseExit()
{
    switch (step)
    {
    case 0:
        // Offline, or with a restart pending, nothing is sent or waited for; the exit is stored
        // now and taken by step 3 on the next call.
        if (!IsInOnlineGame() || Ask(Links().isRestartPending, false))
        {
            exitId = kSetupExit.Value();
            step = 3;
            return 0;
        }
        [[fallthrough]];
    case 1:
        step = 1;
        if (IsGameAdmin())
            OnlineRequest::SendPlain(request, kSetupResultsRequest);
        [[fallthrough]];
    case 2:
    {
        // Later calls resume here, so the request is sent once. An error or a timeout is tested
        // before the game state and wins over it.
        step = 2;
        request.Update();
        if (request.state == NetworkRequest::kDone)
        {
            if (request.error != 0)
            {
                exitId = FlowIds::Fail.Value();
                step = 3;
                return 0;
            }
            request.Init();
        }
        const SystemModule* system = System();
        const GameClock* clock = system != nullptr ? system->GetGameClock() : nullptr;
        // Only a running clock uses up the limit: a step of 0.5 at scale 2 takes 1 second off.
        if (clock != nullptr && clock->running != 0)
            timeLeft -= clock->step * clock->scale;
        if (timeLeft < 0.0f)
        {
            exitId = FlowIds::Fail.Value();
            step = 3;
            return 0;
        }
        if (IsGameInProgress())
            return 0;
        exitId = kSetupExit.Value();
        step = 3;
        return 1;
    }
    case 3:
        return 1;
    default:
        step = 3;
        return 0;
    }
}

void HSMBehaviourSetupResults::OnFinish()
{
    request.Clear();
}

// --- PICKNEXTEVEN ---

int32_t HSMBehaviourPickNextEvent::PickIndex(uint32_t gameIdentifier, int32_t round, int32_t events)
{
    // Must come before the division, which 0 events would break; the upper bound matches the 128
    // flags in used.
    if (events < 1 || events > int32_t(kMostEvents))
        return -1;
    // The round splits into a pass and a place in it: round 7 of 3 events is place 1 of pass 2.
    const int32_t r = round % events;
    const int32_t cycle = round / events;
    if (r < 0)
        return -1;
    // Each pass multiplies the game id by a different factor, wrapping at 32 bits. The cast before
    // the addition avoids signed overflow at the largest round.
    uint64_t state = uint32_t(gameIdentifier * (uint32_t(cycle) + 1u));
    for (int i = 0; i < 10; ++i)
        state = state * kMultiplier + 1;
    uint64_t used[2] = {};
    uint32_t usedCount = 0;
    int32_t chosen = -1;
    // Replays the pass from its first draw up to place r, so peers with the same inputs agree
    // without exchanging results.
    for (int32_t k = 0; k <= r; ++k)
    {
        const uint32_t free = uint32_t(events) - usedCount;
        const uint32_t draw = uint32_t(state >> 32);
        state = state * kMultiplier + 1;
        // A rank among the events left, not an index: with event 1 of 3 used, rank 1 is event 2.
        uint32_t j = draw % free;
        // The j-th clear flag, counting from 0.
        int32_t index = 0;
        while (index < int32_t(kMostEvents) && (used[index >> 6] >> (index & 63) & 1u) != 0)
            ++index;
        while (j > 0 && index < int32_t(kMostEvents))
        {
            ++index;
            while (index < int32_t(kMostEvents) && (used[index >> 6] >> (index & 63) & 1u) != 0)
                ++index;
            --j;
        }
        if (index >= int32_t(kMostEvents))
            index = -1;
        if (k < r)
        {
            if (index >= 0)
            {
                // Two 64-bit words hold the flags: index 70 is bit 6 of word 1.
                used[index >> 6] |= uint64_t(1) << (index & 63);
                ++usedCount;
            }
        }
        else
            chosen = index;
    }
    return chosen;
}

uint32_t HSMBehaviourPickNextEvent::ChooseExit()
{
    const uint32_t playlist = uint32_t(GetGameAttributeNumber("playlist"));
    const int32_t round = GetGameAttributeNumber("round");
    // Both attributes come from the peers: a playlist that is missing, empty or longer than the
    // flag set chooses nothing.
    if (Ask(Links().findPlaylist, false, playlist))
    {
        const uint32_t events = Ask(Links().getPlaylistEventCount, 0u, playlist);
        const NetworkModuleState* network = Network();
        const uint32_t game = network != nullptr ? network->GetCurrentGameId() : 0;
        if (events >= 1 && events <= kMostEvents)
        {
            const int32_t index = PickIndex(game, round, int32_t(events));
            // When no index is found the next challenge id keeps its former value.
            if (index >= 0)
                Tell(Links().setNextChallengeId, Ask(Links().getPlaylistEventId, 0u, playlist, uint32_t(index)));
        }
    }
    Tell(Links().setStartOrigin, "online", "auto");
    return ChooseExitId(FlowIds::Exit.Value());
}
