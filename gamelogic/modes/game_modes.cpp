/*
 * Runs whichever mode is current and carries a challenge from request through start and judging to
 * its end. The deciding machine turns a request into a start, which it first runs itself and then
 * sends to all; the others start from that message. Update judges the running challenge each step,
 * and each end made here goes through EndCurrent, which stores the result, refreshes the reporter
 * and then stops the manager. Init has to come first, because it fetches the challenge manager and
 * the round results the later steps share. The base activation and deactivation hold what both
 * modes need, and each mode adds its own steps around them.
 */
#include "gamelogic/modes/game_modes.h"
#include "gamelogic/game_logic_module_ui.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "gamelogic/challenge_manager.h"
#include "gamelogic/competitor_services.h"
#include "gamelogic/game_logic_messages.h"
#include "gamelogic/game_logic_module.h"
#include "gamelogic/module_commands.h"
#include "gamelogic/modes/mode_manager.h"
#include "network/network_module.h"
#include "platform/debug_output.h"
#include "world/world_module.h"

namespace game_modes_detail
{
// Looked up anew on each call; the helpers below take null as no online game and no host.
const NetworkModuleState* Network()
{
    return static_cast<const NetworkModuleState*>(GetModuleDirectory().GetInboxSlot(InboxSlot::NetworkHandle));
}

bool IsOnline()
{
    const NetworkModuleState* n = Network();
    return n != nullptr && n->IsInOnlineGame();
}

// A separate question from IsOnline: Update uses this one to decide when a return to the lobby is
// over.
bool IsOnlineGameInProgress()
{
    const NetworkModuleState* n = Network();
    return n != nullptr && n->IsGameInProgress();
}

// The host's bit; no machine while the host is not known.
uint8_t HostMask()
{
    const NetworkModuleState* n = Network();
    const int32_t host = n != nullptr ? n->GetHostPlayerId() : -1;
    // The id must fit the eight-bit mask: host 2 gives 1 << 2 = 4, while -1 or 8 gives 0.
    return host >= 0 && host < 8 ? uint8_t(1u << host) : 0;
}

// The world's first bundle that failed to load; null while every one loads (or without a world).
const char* FailedWorldBundle()
{
    ModuleHandle* handle = GetModuleDirectory().GetHandle(HandleSlot::World);
    const WorldModule* world = handle != nullptr ? handle->Module<WorldModule>() : nullptr;
    return world != nullptr ? world->GetFailedBundle() : nullptr;
}
} // namespace game_modes_detail

// ---- Rules and links -------------------------------------------------------------------------

void GameModeRules::Init(GameLogicModuleData* owner, ModeLink* modeLink)
{
    module = owner;
    link = modeLink;
    if (link != nullptr)
        link->SetModule(owner);
    // Last, because Reset is virtual: an override can already use the module and the link.
    Reset();
}

void GameModeRules::Shutdown()
{
    module = nullptr;
    // The module is already cleared, so an override of Reset has to cope with null here.
    Reset();
}

// ---- The base --------------------------------------------------------------------------------

void GameModeBase::Activate()
{
    // Without a module nothing is activated, not even the rules.
    if (module == nullptr)
        return;
    // On for each mode that comes through here; the lobby switches it off again afterwards.
    module->scoring.EnableBountyEarning(true);
    if (module->modes.playerStatusManager != nullptr)
        module->modes.playerStatusManager->Activate();
    module->modes.SetupGameModeSounds();
    module->gameModeSoundSwitches[0] = module->gameModeSoundSwitches[1] = 1;
    GetRules().OnActivate();
    // Binds this mode's reporter under the shared "Reporter" name, so Deactivate must give the
    // name up before the next mode takes it.
    GetReporter().RegisterInstance(module->bindingManager);
}

void GameModeBase::Deactivate()
{
    // Before the null check: unlike OnActivate, this reaches the rules even without a module.
    GetRules().OnDeactivate();
    if (module == nullptr)
        return;
    module->gameModeSounds.Clear();
    GetReporter().UnregisterInstance(module->bindingManager);
    module->nitrousBalancing = 0;
    if (module->modes.pursuitManager != nullptr)
        module->modes.pursuitManager->Deactivate();
}

// ---- The lobby -------------------------------------------------------------------------------

void LobbyGameMode::Init(GameLogicModuleData* owner)
{
    module = owner;
    rules.Init(owner, &link);
    reporter.Init(owner);
}

void LobbyGameMode::Shutdown()
{
    module = nullptr;
    rules.Shutdown();
}

void LobbyGameMode::Update()
{
    rules.Update();
    rules.Update();
}

void LobbyGameMode::Activate()
{
    // The base step goes first because it switches bounty earning on; in the other order the lobby
    // would be left with it on.
    GameModeBase::Activate();
    if (module != nullptr)
        module->scoring.EnableBountyEarning(false);
}

// ---- The challenge mode ----------------------------------------------------------------------

void ChallengeLaunchSettings::Reset()
{
    rivalName.Assign(kInvalidName);
    message.Assign(u"");
    // A marker of its own rather than zero, so that no time can be told from a time of 0.
    timeToBeat = kNoTime;
    rivalValue = 0;
    challengeId = 0;
    words[0] = words[1] = 0;
    flags[0] = flags[1] = 0;
    isOnlineEvent = 0;
}

void ChallengeGameMode::Init(GameLogicModuleData* owner)
{
    module = owner;
    challengeManager = owner != nullptr ? &owner->challenges : nullptr;
    // The pointer is copied once, so the mode manager's round results must exist before this Init.
    // A null owner leaves both pointers null, which the methods using them check for.
    roundResults = owner != nullptr ? owner->modes.roundResults : nullptr;
    results.Init(owner);
    reporter.Init(owner);
    layoutSet = kDefaultLayoutSet;
    launchSettings.Reset();
    endResult = kNoEndResult;
    lobbyReturn = 0;
    // This name lasts from Init to Shutdown, whereas the shared name is held only while the mode
    // is active.
    if (owner != nullptr)
        owner->bindingManager.RegisterObject("ChallengeReporter", PursuitReporter::kType, &reporter,
                                             "Challenge Reporter");
}

void ChallengeGameMode::Shutdown()
{
    // Has to precede the clearing of the module, through which the binding manager is reached.
    if (module != nullptr)
        module->bindingManager.UnregisterObject("ChallengeReporter");
    module = nullptr;
    results.Shutdown();
}

// True also means that challengeManager is not null, which is why EndCurrent and SendStop use it
// without a check of their own.
bool ChallengeGameMode::IsChallengeCurrent() const
{
    return challengeManager != nullptr && challengeManager->IsChallengeRunning();
}

// Without a running challenge the stored result stays as it is. A match that ended with 0
// therefore keeps its 0 when a later step, such as Deactivate, asks for an end with 1.
void ChallengeGameMode::EndCurrent(int32_t result)
{
    if (!IsChallengeCurrent())
        return;
    endResult = result;
    // The result screens read the reporter's records, which otherwise keep the last quarter
    // second's state from before the finish.
    reporter.RefreshNow();
    challengeManager->StopChallenge(uint32_t(result));
}

void ChallengeGameMode::Activate()
{
    GameModeBase::Activate();
    // Sets the reporter's set only; GetLayoutSet still answers from the layoutSet field, which
    // activation leaves alone.
    reporter.SetLayoutSet(kChallengeLayoutSet);
    reporter.ResetCompetitorInfos();
    results.Reset();
    if (module != nullptr)
    {
        module->scoring.Reset();
        module->roadTimes.SetEnabled(false);
    }
    // HasEndResult must be false until a challenge of this activation ends.
    endResult = kNoEndResult;
}

void ChallengeGameMode::Deactivate()
{
    // A client leaves its challenge running here, and so does a machine whose players are going
    // back to the lobby.
    if (IsChallengeCurrent() && ModeManager::HasAuthority() && lobbyReturn == 0)
        EndCurrent(kStopped);
    if (module != nullptr && module->modes.pursuitManager != nullptr)
        module->modes.pursuitManager->SetPursuitRulesEnabled(false);
    reporter.SetLayoutSet(kChallengeLayoutSet);
    // The settings last only until the mode is left, whether or not a challenge was ended.
    launchSettings.Reset();
    // Last, so the end above still finds the rules active and the reporter bound.
    GameModeBase::Deactivate();
}

void ChallengeGameMode::Update()
{
    GetRules().Update();
    // Offline this clears at once, and the judging further down may then end the challenge in the
    // same Update.
    if (lobbyReturn != 0 && !game_modes_detail::IsOnlineGameInProgress())
        lobbyReturn = 0;
    // Only an event launched with both an id and the online flag gives up here; any other
    // challenge plays on when the online game goes.
    if (IsChallengeCurrent() && launchSettings.challengeId != 0 && launchSettings.isOnlineEvent != 0 &&
        !game_modes_detail::IsOnline())
    {
        SystemCommands::SetGameError(kLostOnlineEventError);
        EndCurrent(kStopped);
    }
    // A world with a part that cannot be loaded has a hole the event cannot be played over: the
    // event ends with the abort's game error, and the flow goes on to its end and the menu.
    if (IsChallengeCurrent())
        if (const char* failed = game_modes_detail::FailedWorldBundle())
        {
            char line[192];
            std::snprintf(line, sizeof line, "event: ended, the world cannot be loaded (\"%s\")\n", failed);
            platform::DebugOutput(line);
            AbortWithGameError();
        }
    // Asks again whether a challenge runs, since either block above may just have ended it.
    if (challengeManager != nullptr && challengeManager->HasAuthority() && IsChallengeCurrent() &&
        challengeManager->IsChallengeOver() && lobbyReturn == 0)
    {
        if (roundResults != nullptr && roundResults->IsMatchDecided())
        {
            // kMatchOver makes RequestStopChallenge send the stop, even offline; kStopped would
            // end the challenge on this machine alone.
            RequestStopChallenge(kMatchOver);
            if (module != nullptr)
                ShowUILoadingScreen(module->uiManagers, kMatchOverLoadingScreen);
        }
        else
        {
            // The other machines mirror this one's end: without the word they would race on.
            if (game_modes_detail::IsOnline())
                SendStop(kStopped);
            // After the send, because SendStop reads the number of the challenge that is still
            // running.
            EndCurrent(kStopped);
        }
    }
    GetRules().Update();
}

void ChallengeGameMode::HandleChallengeMessage(NetworkMessage& message)
{
    // Set before the type is looked at, so a dropped request or an unknown type counts as handled
    // too.
    message.handled = 1;
    switch (message.GetType())
    {
    case GameLogicNetwork::kRequestChallenge:
    {
        // A request reaches only the machine that decides.
        if (!ModeManager::HasAuthority())
            return;
        const auto& m = static_cast<const RequestChallengeMessage&>(message);
        RequestChallenge(m.GetChallengeId(), m.GetNextRound(), m.GetRounds());
        return;
    }
    case GameLogicNetwork::kStartChallenge:
    {
        const auto& m = static_cast<const StartChallengeMessage&>(message);
        // Passing the message itself makes the challenge manager start from it instead of from the
        // bare id.
        StartChallenge(uint32_t(m.challenge), uint32_t(m.values[0]), uint32_t(m.values[1]), &message);
        return;
    }
    case GameLogicNetwork::kStartMidChallenge:
    {
        const auto& m = static_cast<const StartMidChallengeMessage&>(message);
        StartChallenge(uint32_t(m.challenge), uint32_t(m.values[0]), uint32_t(m.values[1]), &message);
        if (module != nullptr)
            ClearUILoadingReason(module->uiManagers, 0);
        return;
    }
    case GameLogicNetwork::kStopChallenge:
        OnStopChallenge(static_cast<const StopChallengeMessage&>(message).GetResult());
        return;
    case GameLogicNetwork::kRequestStopChallenge:
        // On the host a client's result of 0 is sent on to every machine and then ends the
        // challenge here.
        RequestStopChallenge(static_cast<const RequestStopChallengeMessage&>(message).GetResult());
        return;
    case GameLogicNetwork::kHasCrashed:
    {
        if (module == nullptr || message.peerSlot >= 8)
            return;
        // The sender is known by player id, which is not the competitor's index, so the index is
        // looked up; -1 means that player has no competitor.
        const int32_t competitor = module->competitors.FindCompetitorByPlayer(int32_t(message.peerSlot));
        if (competitor != -1)
            reporter.OnCompetitorCrashed(competitor);
        return;
    }
    default:
        return;
    }
}

void ChallengeGameMode::RequestChallenge(uint32_t challengeId, uint32_t nextRound, uint32_t rounds)
{
    if (!ModeManager::HasAuthority())
    {
        RequestChallengeMessage m;
        m.recipientMask = game_modes_detail::HostMask();
        m.Set(challengeId, nextRound, rounds);
        SendGameLogicMessage(m);
        return;
    }
    // Starts before the message is filled, because the participants listed below are read from the
    // started challenge.
    StartChallenge(challengeId, nextRound, rounds, nullptr);
    StartChallengeMessage m;
    m.recipientMask = 0xFF;
    m.challenge = int32_t(challengeId);
    m.values[0] = int32_t(nextRound);
    m.values[1] = int32_t(rounds);
    if (challengeManager != nullptr && module != nullptr)
        for (int32_t s = 0; s < int32_t(ActiveChallenge::kSlots) && m.count < StartChallengeMessage::kMaxEntities; ++s)
        {
            // s is a competitor slot, but the message carries player ids: slot 3 driven by player
            // 5 adds 5. Competitors with a negative player are left out.
            const Competitor* c = challengeManager->IsCompetitorParticipating(s) ? module->competitors.GetActive(s)
                                                                                 : nullptr;
            if (c != nullptr && c->player >= 0)
                m.entities[m.count++] = uint32_t(c->player);
        }
    SendGameLogicMessage(m);
}

void ChallengeGameMode::StartChallenge(uint32_t challengeId, uint32_t nextRound, uint32_t rounds,
                                       const NetworkMessage* start)
{
    EndCurrent(kStopped);
    // EndCurrent may just have stored kStopped for the old challenge, which must not pass for the
    // new one's result.
    endResult = kNoEndResult;
    if (module != nullptr)
    {
        module->modes.modeValues[0] = int32_t(nextRound);
        module->modes.modeValues[1] = int32_t(rounds);
    }
    if (challengeManager != nullptr)
    {
        if (start != nullptr)
            challengeManager->HandleStartMessage(*start);
        else
            challengeManager->StartLocalChallenge(int32_t(challengeId));
    }
    // Only zero or not counts here: 1 and 5 both advance the round results by a single round. The
    // results and the scoring then carry over, and only the reporter is reset.
    if (nextRound != 0)
    {
        if (roundResults != nullptr)
            roundResults->NextRound();
        reporter.Reset();
        return;
    }
    if (roundResults != nullptr)
        roundResults->StartMatch(rounds, 1);
    results.Reset();
    if (module != nullptr)
        module->scoring.Reset();
    reporter.Reset();
}

// The same steps as a first round started by id, except that modeValues keep their earlier
// contents.
void ChallengeGameMode::StartChallengeById(uint32_t challengeId, uint32_t rounds)
{
    EndCurrent(kStopped);
    endResult = kNoEndResult;
    if (challengeManager != nullptr)
        challengeManager->StartLocalChallenge(int32_t(challengeId));
    if (roundResults != nullptr)
        roundResults->StartMatch(rounds, 1);
    results.Reset();
    if (module != nullptr)
        module->scoring.Reset();
    reporter.Reset();
}

// Has to run before EndCurrent: while challenge 14 runs it sends 14, and once that has ended it
// sends 0.
void ChallengeGameMode::SendStop(int32_t result)
{
    StopChallengeMessage m;
    m.recipientMask = 0xFF;
    m.Set(IsChallengeCurrent() ? uint32_t(challengeManager->currentChallenge.number) : 0u, result);
    SendGameLogicMessage(m);
}

// kStopped ends the challenge on this machine only, even on a client, and sends nothing. With any
// other result the deciding machine tells all and ends, while a client only asks the host and
// plays on until a stop arrives.
void ChallengeGameMode::RequestStopChallenge(int32_t result)
{
    if (result == kStopped)
    {
        EndCurrent(kStopped);
        return;
    }
    if (ModeManager::HasAuthority())
    {
        SendStop(result);
        EndCurrent(result);
        return;
    }
    RequestStopChallengeMessage m;
    m.recipientMask = game_modes_detail::HostMask();
    m.SetResult(result);
    SendGameLogicMessage(m);
}

void ChallengeGameMode::OnStopChallenge(int32_t result)
{
    EndCurrent(result);
}

void ChallengeGameMode::AbortWithGameError()
{
    // Tested before the end, after which no challenge would be running and the error would not be
    // set.
    if (IsChallengeCurrent())
        SystemCommands::SetGameError(kAbortError);
    EndCurrent(kStopped);
}

// f is open play and o is online. In open play online, for instance, kLobby is offered but
// kEndGame and kQuit are not.
bool ChallengeGameMode::IsPauseOptionAvailable(uint32_t option)
{
    const bool f = module != nullptr && module->modes.IsCurrentChallengeOpenPlay();
    const bool o = game_modes_detail::IsOnline();
    switch (option)
    {
    case kRestart:
        return !f && !o;
    case kCarSelect:
    case kInvite:
    case kQuitShowFloor:
        return false;
    case kPhotoMode:
        return f || !o;
    case kMap:
    case kAudio:
    case kGameplay:
        return true;
    case kLobby:
        return f && o;
    case kEndGame:
        return f && !o;
    case kQuit:
        return !f;
    case kGraphics:
        return !o;
    default:
        return false;
    }
}

bool ChallengeGameMode::IsPauseOptionEnabled(uint32_t option)
{
    if (!IsPauseOptionAvailable(option))
        return false;
    // An available option is enabled, apart from kLobby, which also depends on the local
    // competitor.
    if (option != kLobby || module == nullptr)
        return true;
    const int32_t local = module->competitors.localIndex;
    if (module->modes.pursuitManager != nullptr && module->modes.pursuitManager->IsInPursuit(local))
        return false;
    const Competitor* c = module->competitors.GetActive(local);
    // A competitor without a car passes. The sign of the speed does not count: -4 blocks the
    // option as 4 does, while 0.5 lets it through.
    if (c != nullptr && c->car != -1 && std::fabs(CompetitorServices::ReadCar(c->car).speed) >= 1.0f)
        return false;
    return true;
}
