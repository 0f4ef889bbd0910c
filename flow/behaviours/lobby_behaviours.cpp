/*
 * Runs the online lobby as flow states that poll the network session and answer with an exit to
 * take, or 0 to stay. On entering a phase the admin announces that phase's code; clients compare
 * it with their own phase, leave through HOST_CHANGE when it differs, and can be sent on by the
 * router. The phases share the base's entry and exit steps and use the lobby countdown and ownWord
 * to carry progress between calls. Leave, start and playlist commands arrive as one-shot session
 * flags, so reading one uses it up.
 */
#include "flow/behaviours/lobby_behaviours.h"

#include <cstdlib>

#include "core/text/unique_id.h"
#include "flow/behaviours/flow_services.h"
#include "flow/behaviours/flow_ui_services.h"
#include "flow/machine/flow_ids.h"
#include "network/network_module.h"
#include "network/online_game_requests.h"

using namespace FlowServices;
using namespace FlowLobby;

namespace
{
using DovCore::UniqueId;
// These ids are what ChooseExitId receives, so the spelling of each string decides which exit is
// taken.
constexpr UniqueId kLeaveGameExit = UniqueId::FromString("LEAVE_GAME");
constexpr UniqueId kLeaveExit = UniqueId::FromString("LEAVE");
constexpr UniqueId kHostChangeExit = UniqueId::FromString("HOST_CHANGE");
constexpr UniqueId kToAutoExit = UniqueId::FromString("TO_AUTO");
constexpr UniqueId kChangeModeExit = UniqueId::FromString("CHANGE_GMODE");
constexpr UniqueId kRequirementsExit = UniqueId::FromString("REQ_NOT_MET");
constexpr UniqueId kLeaveLobbyExit = UniqueId::FromString("EXIT_LEAVE");
constexpr UniqueId kPeerFailureExit = UniqueId::FromString("EXIT_P2PFAIL");
constexpr UniqueId kWaitPlayersExit = UniqueId::FromString("WAIT_PLAYERS");
constexpr UniqueId kWaitHostExit = UniqueId::FromString("WAIT_HOST");
constexpr UniqueId kChooseCarExit = UniqueId::FromString("CHOOSE_CAR");
constexpr UniqueId kAutoBalanceExit = UniqueId::FromString("AUTO_BALANCE");
constexpr UniqueId kMixedExit = UniqueId::FromString("Exit");

const FlowOnlineLinks& LobbyLinks()
{
    return GetFlowOnlineLinks();
}

bool Online()
{
    return IsInOnlineGame();
}

bool Admin()
{
    return IsGameAdmin();
}

bool PublicGame()
{
    return Ask(LobbyLinks().isPublicGame, false);
}

bool ChooseCarFlag()
{
    return Ask(LobbyLinks().isChooseCarFlagSet, false);
}

// Without a network module nobody counts as in the game, so the readiness and player-count checks
// built on this fail rather than pass.
bool PlayerInGame(int32_t index)
{
    const NetworkModuleState* n = Network();
    return n != nullptr && n->IsPlayerInGame(index);
}

bool AllConnected()
{
    const NetworkModuleState* n = Network();
    return n != nullptr && n->AreAllPlayersConnected();
}

float Countdown()
{
    return Ask(LobbyLinks().getLobbyCountdown, 0.0f);
}

void SetCountdown(float seconds)
{
    Tell(LobbyLinks().setLobbyCountdown, seconds);
}

// Reads and deletes the command; true only when it existed and was true.
bool TakeCommand(const char* name)
{
    // The left side of the && has to run first, because the link fills in value during that call.
    bool value = false;
    return Ask(LobbyLinks().takeSessionFlag, false, name, value) && value;
}

// Sums in 64 bits so that two large limits can't overflow, then clamps to 0..kMaxPlayers. For
// example 4 cops + 4 racers gives 8, 6 + 6 gives 8 as well, and a negative sum gives 0.
uint32_t Capacity(const FlowLobbyMode& mode)
{
    const int64_t sum = int64_t(mode.maxCops) + mode.maxRacers;
    return sum < 0 ? 0u : sum > int64_t(kMaxPlayers) ? kMaxPlayers : uint32_t(sum);
}

// Returns whether the slot's side is known; cop is cleared first, so it holds a defined value even
// when the result is false.
bool PlayerSide(uint32_t slot, bool& cop)
{
    cop = false;
    return Ask(LobbyLinks().getPlayerSide, false, slot, cop);
}
} // namespace

namespace FlowLobby
{
// The word is read as signed before widening: 0x80000000 seeds 0xFFFFFFFF80000000, while
// 0x00000005 seeds 5. Changing the casts would change the random sequence for clock words with the
// top bit set.
void SeedFromClock(ShakeRandom& random, uint32_t clockWord)
{
    random.Seed(uint64_t(int64_t(int32_t(clockWord))));
}

// Works in place on teams that the caller has already switched over. Slots marked kNoTeam are not
// counted or moved.
void BalanceTeams(uint32_t (&teams)[kMaxPlayers], const int32_t (&levels)[kMaxPlayers][2],
                  ShakeRandom& random)
{
    auto countOf = [&teams](uint32_t team)
    {
        uint32_t n = 0;
        for (uint32_t t : teams)
            n += t == team ? 1 : 0;
        return n;
    };
    // Random moves from the larger team until the counts differ by at most one.
    for (;;)
    {
        // Each pass shifts one player and so narrows the gap by two, which guarantees an end: 6
        // against 1 becomes 5 against 2, then 4 against 3, and the loop stops.
        const uint32_t n1 = countOf(kCopTeam);
        const uint32_t n2 = countOf(kRacerTeam);
        if ((n1 > n2 ? n1 - n2 : n2 - n1) <= 1)
            break;
        const uint32_t from = n1 > n2 ? kCopTeam : kRacerTeam;
        // Picks the r-th member of the larger team from the generator's upper 32 bits. That team
        // has at least two members here, so the modulo never divides by zero. Step must follow
        // each draw, or the next pass would reuse the same bits.
        const uint32_t r = uint32_t(random.state >> 32) % (from == kCopTeam ? n1 : n2);
        random.Step();
        // The counter seen advances only on members of the larger team, because the && skips it
        // for other slots; exactly one slot matches r.
        for (uint32_t slot = 0, seen = 0; slot < kMaxPlayers; ++slot)
            if (teams[slot] == from && seen++ == r)
            {
                teams[slot] = from == kCopTeam ? kRacerTeam : kCopTeam;
                break;
            }
    }
    // One level move: from the team with more members when it also holds the larger sum.
    const uint32_t n1 = countOf(kCopTeam);
    const uint32_t n2 = countOf(kRacerTeam);
    // Equal counts are left alone, since moving a single player would make them differ by two.
    // Past this point they differ by exactly one, so a move turns 4 against 3 into 3 against 4.
    if (n1 == n2)
        return;
    int64_t s1 = 0;
    int64_t s2 = 0;
    for (uint32_t slot = 0; slot < kMaxPlayers; ++slot)
    {
        // A player counts with the level for the side they are now on, as cop and racer levels are
        // separate.
        if (teams[slot] == kCopTeam)
            s1 += levels[slot][0];
        else if (teams[slot] == kRacerTeam)
            s2 += levels[slot][1];
    }
    if (s1 == s2)
        return;
    const uint32_t larger = n1 < n2 ? kRacerTeam : kCopTeam;
    const uint32_t richer = s1 < s2 ? kRacerTeam : kCopTeam;
    if (larger != richer)
        return;
    const int64_t half = (s1 > s2 ? s1 - s2 : s2 - s1) / 2;
    const uint32_t own = larger == kCopTeam ? 0 : 1;
    int32_t chosen = -1;
    int64_t smallest = 0;
    for (uint32_t slot = 0; slot < kMaxPlayers; ++slot)
    {
        if (teams[slot] != larger)
            continue;
        // Half the gap, less the level the team loses, plus the level the player brings to the
        // other side. With sums 30 and 20, half is 5: a player with levels 7 here and 4 there
        // scores 2, one with 9 and 3 scores -1. The comparison is signed, so the second is chosen;
        // on a tie the lowest slot stays.
        const int64_t value = half - levels[slot][own] + levels[slot][1 - own];
        if (chosen < 0 || value < smallest)
        {
            chosen = int32_t(slot);
            smallest = value;
        }
    }
    if (chosen >= 0)
        teams[chosen] = larger == kCopTeam ? kRacerTeam : kCopTeam;
}
} // namespace FlowLobby

// --- The phases' base ---

bool HSMBehaviourLobbyState::GetLobbyModeDefinition(FlowLobbyMode& out) const
{
    // Event id 0 stands for no selected event, and being offline is treated the same way, so the
    // mode limits are not looked up in either case.
    const uint32_t event = Online() ? Ask(LobbyLinks().getSelectedEventId, 0u) : 0u;
    return event != 0 && Ask(LobbyLinks().getEventModeLimits, false, event, out);
}

// Compares the total only: a mode with at least 1 cop and 3 racers needs 4 players, whatever side
// they are on. Whether the sides themselves fit is a separate question, asked in
// CanStartWithTeams. Without a known mode the answer is false.
bool HSMBehaviourLobbyState::HasEnoughPlayers() const
{
    FlowLobbyMode mode;
    if (!GetLobbyModeDefinition(mode))
        return false;
    int64_t players = 0;
    for (int32_t i = 0; i < int32_t(kMaxPlayers); ++i)
        players += PlayerInGame(i) ? 1 : 0;
    return players >= int64_t(mode.minCops) + mode.minRacers;
}

bool HSMBehaviourLobbyState::IsLobbyFull() const
{
    FlowLobbyMode mode;
    const NetworkModuleState* n = Network();
    return GetLobbyModeDefinition(mode) && n != nullptr && n->GetPlayerCount() == Capacity(mode);
}

// Inactive slots are skipped, so empty places do not hold the lobby up. An active competitor must
// both belong to a player in the game and be marked ready.
bool HSMBehaviourLobbyState::AreAllPlayersReady() const
{
    if (!AllConnected())
        return false;
    for (uint32_t slot = 0; slot < kMaxPlayers; ++slot)
    {
        if (!Ask(LobbyLinks().isCompetitorActive, false, slot))
            continue;
        if (!PlayerInGame(Ask(LobbyLinks().getCompetitorPlayerIndex, -1, slot)) ||
            !Ask(LobbyLinks().isCompetitorReady, false, slot))
            return false;
    }
    return true;
}

bool HSMBehaviourLobbyState::CanStartWithTeams() const
{
    return HasEnoughPlayers() && Ask(LobbyLinks().areTeamCountsValid, false);
}

// The offer is built through the virtual Can... methods, so each phase describes itself and
// anything it doesn't override keeps the base's answer. The results depend on session state, so
// this has to be called again whenever that state changes.
void HSMBehaviourLobbyState::Publish()
{
    uint32_t phase = 0;
    GetPhaseStringId(phase);
    Tell(Links().setLobbyPhaseString, phase);
    FlowLobbyOffer offer;
    offer.importantState = IsImportantState();
    offer.canChangeTeams = CanChangeTeams();
    offer.canLeave = CanLeave();
    offer.canInvite = CanInvite();
    offer.canChangeVisibility = CanChangeVisibility();
    offer.canChangePlaylist = CanChangePlaylist();
    offer.canSelectEvent = CanSelectEvent();
    offer.canStart = CanStart();
    Tell(LobbyLinks().publishLobby, static_cast<const FlowLobbyOffer&>(offer));
}

uint32_t HSMBehaviourLobbyState::CheckLeaveRequest()
{
    // The command is taken before CanLeave is asked, so a request made while leaving is barred is
    // dropped and does not fire later.
    if (TakeCommand(kLeaveGameAction) && CanLeave())
        return ChooseExitId(kLeaveGameExit.Value());
    return 0;
}

// Only the admin announces the phase, but every machine sets its lock flag. publicGame and
// eventKnown record what the first Publish was based on, so that ChooseExit can tell when to
// publish again.
void HSMBehaviourLobbyState::OnFirstEnter()
{
    if (Admin())
        Tell(LobbyLinks().setLobbyState, GetLobbyState());
    Tell(LobbyLinks().setLobbyLockFlag, IsLocked());
    Publish();
    publicGame = PublicGame() ? 1 : 0;
    FlowLobbyMode mode;
    eventKnown = GetLobbyModeDefinition(mode) ? 1 : 0;
}

// The shared step of a phase: pass on the ready key, publish again after a change, then decide
// whether to leave. Offline it returns 0, because HSMBehaviourLobby handles the lost session with
// its own exits.
uint32_t HSMBehaviourLobbyState::ChooseExit()
{
    if (!Online())
        return 0;
    // The player is ready once they press the lobby's accept key.
    if (FlowUI::IsTriggered(FlowUI::LocalPad(), kMenuAccept))
        Tell(LobbyLinks().setLocalReady);
    if (Ask(LobbyLinks().hasGameChanged, false))
        Publish();
    const uint8_t isPublic = PublicGame() ? 1 : 0;
    if (isPublic != publicGame)
    {
        Publish();
        publicGame = isPublic;
    }
    FlowLobbyMode mode;
    // Until the event's limits are known, the player-count and team checks fail, so the offer is
    // published once more when they arrive. The flag only goes from 0 to 1 here.
    if (eventKnown == 0 && GetLobbyModeDefinition(mode))
    {
        eventKnown = 1;
        Publish();
    }
    if (Admin())
        return CheckLeaveRequest();
    // A client stays, and may leave the game, only while the host's announced phase matches its
    // own. On a mismatch the leave command is not read, so this call does not use it up.
    if (Ask(LobbyLinks().getHostLobbyState, 0u) == GetLobbyState())
        return CheckLeaveRequest();
    return ChooseExitId(kHostChangeExit.Value());
}

uint32_t HSMBehaviourLobbyState::ClientChooseExit()
{
    if (ChooseCarFlag())
        return ChooseExitId(FlowIds::Exit.Value());
    // The base must be named explicitly: the phases call this method from their own ChooseExit, so
    // a virtual call would come straight back here without end.
    return HSMBehaviourLobbyState::ChooseExit();
}

// --- MIDGAMELOBBY ---

void HSMBehaviourMidGameLobby::GetPhaseStringId(uint32_t& out)
{
    if (!Online() || !IsGameInProgress())
        out = 0;
    else
        out = Ask(LobbyLinks().getLobbyPercentComplete, 0.0f) > 0.0f ? kRoundProgressString
                                                                     : kBetweenRoundsString;
}

// Clearing startSent lets the results request go out once per entry into this phase.
void HSMBehaviourMidGameLobby::OnFirstEnter()
{
    HSMBehaviourLobbyState::OnFirstEnter();
    competitorRequest.Reset();
    resultsRequest.Reset();
    startSent = 0;
}

// Both requests are updated on every call, even if the first is still pending. Finished ones are
// cleared for reuse, and a request in some other state does not count as pending.
bool HSMBehaviourMidGameLobby::Poll()
{
    bool pending = false;
    for (NetworkRequest* r : {&competitorRequest, &resultsRequest})
    {
        r->Update();
        if (r->state == NetworkRequest::kDone)
            r->Clear();
        pending = pending || r->state == NetworkRequest::kPending;
    }
    return pending;
}

// Nothing new is sent while either request is under way. Outside a challenge the admin starts the
// results once; in a challenge the network host sends the competitor start messages instead.
void HSMBehaviourMidGameLobby::RunHostTasks()
{
    if (competitorRequest.state == NetworkRequest::kPending ||
        resultsRequest.state == NetworkRequest::kPending)
        return;
    const bool challenge = Ask(Links().isChallengeActive, false);
    if (!challenge && IsGameInProgress() && startSent == 0 && Admin())
    {
        OnlineRequest::SendPlain(resultsRequest, kStartResultsKind);
        startSent = 1;
    }
    const NetworkModuleState* n = Network();
    if (!challenge || n == nullptr || !n->IsHost())
        return;
    for (uint32_t slot = 0; slot < kMaxPlayers; ++slot)
    {
        if (!Ask(LobbyLinks().isCompetitorActive, false, slot) ||
            !Ask(Links().isCompetitorParticipating, false, int32_t(slot)))
            continue;
        struct
        {
            OnlineRequestHeader header;
            uint32_t playerId;
        } message{OnlineRequestHeader{kCompetitorStartKind},
                  Ask(LobbyLinks().getCompetitorPlayerId, 0u, slot)};
        // Pins the message at 16 bytes, so a change to the header that alters the size stops the
        // build.
        static_assert(sizeof message == 16);
        OnlineRequest::Send(competitorRequest, message);
    }
}

// Does not run the base's ChooseExit, so here a client doesn't follow the host's phase and the
// accept key doesn't mark the player ready.
uint32_t HSMBehaviourMidGameLobby::ChooseExit()
{
    const NetworkModuleState* n = Network();
    const bool flag = n != nullptr && n->IsCurrentGameFlagSet();
    if (!flag && !IsGameInProgress() && !Ask(LobbyLinks().isGamePostGame, false))
        return ChooseExitId(FlowIds::Exit.Value());
    // CheckLeaveRequest has already chosen LEAVE_GAME when it returns 1; this phase then chooses
    // LEAVE in its place.
    if (CheckLeaveRequest() == 1)
        return ChooseExitId(kLeaveExit.Value());
    Publish();
    Poll();
    RunHostTasks();
    return 0;
}

// Holds the state open until no request is pending, polling as it waits.
uint32_t HSMBehaviourMidGameLobby::IsFinished()
{
    return Poll() ? 0 : 1;
}

void HSMBehaviourMidGameLobby::OnStarted()
{
    Poll();
}

// --- WAITFORPLAYE ---

void HSMBehaviourWaitForPlayers::GetPhaseStringId(uint32_t& out)
{
    if (!HasEnoughPlayers())
        out = kNotEnoughPlayersString;
    else
        out = Countdown() <= 0.0f ? 0 : kCountdownString;
}

// Changing sides needs a private game and a mode that requires at least one player on both sides.
bool HSMBehaviourWaitForPlayers::CanChangeTeams()
{
    FlowLobbyMode mode;
    return !PublicGame() && GetLobbyModeDefinition(mode) && mode.minCops >= 1 && mode.minRacers >= 1;
}

bool HSMBehaviourWaitForPlayers::CanChangeVisibility()
{
    return !PublicGame();
}

// ownWord is 0 while waiting for everyone to be ready and 1 once the countdown has been started.
// The admin publishes on each call because the phase string follows the countdown, which the base
// does not watch.
uint32_t HSMBehaviourWaitForPlayers::ChooseExit()
{
    if (!Admin())
        return ClientChooseExit();
    Publish();
    if (!HasEnoughPlayers())
    {
        // Dropping below the minimum cancels the countdown, and everyone must be ready again
        // before a new one starts.
        SetCountdown(0.0f);
        ownWord = 0;
        return HSMBehaviourLobbyState::ChooseExit();
    }
    if (ownWord == 0)
    {
        if (AreAllPlayersReady())
        {
            SetCountdown(kPlayersCountdown);
            ownWord = 1;
        }
        return HSMBehaviourLobbyState::ChooseExit();
    }
    // A full lobby only shortens the wait: 45 seconds left becomes 20, while 12 seconds left stays
    // 12.
    if (IsLobbyFull() && Countdown() > kFullLobbyCountdown)
        SetCountdown(kFullLobbyCountdown);
    // Readiness is checked again at zero, so a player who is no longer ready holds the lobby at
    // zero instead of starting it.
    if (Countdown() <= 0.0f && AllConnected() && AreAllPlayersReady())
        return ChooseExitId(FlowIds::Exit.Value());
    return HSMBehaviourLobbyState::ChooseExit();
}

// --- WAITFORHOST ---

void HSMBehaviourWaitForHost::GetPhaseStringId(uint32_t& out)
{
    // The order sets which message wins: missing or unready players come before invalid teams, and
    // only when both are settled does the text depend on who is the admin.
    if (!AreAllPlayersReady() || !AllConnected() || !HasEnoughPlayers())
        out = kNotEnoughPlayersString;
    else if (!Ask(LobbyLinks().areTeamCountsValid, false))
        out = kTeamsInvalidString;
    else
        out = Admin() ? kHostMayStartString : kWaitForHostString;
}

bool HSMBehaviourWaitForHost::CanChangeTeams()
{
    FlowLobbyMode mode;
    return GetLobbyModeDefinition(mode) && mode.minCops >= 1 && mode.minRacers >= 1;
}

bool HSMBehaviourWaitForHost::CanChangeVisibility()
{
    return !PublicGame();
}

bool HSMBehaviourWaitForHost::CanChangePlaylist()
{
    return !PublicGame() && Admin() && AreAllPlayersReady();
}

bool HSMBehaviourWaitForHost::CanSelectEvent()
{
    return !PublicGame() && Admin();
}

bool HSMBehaviourWaitForHost::CanStart()
{
    return Admin() && AreAllPlayersReady() && HasEnoughPlayers() &&
           Ask(LobbyLinks().areTeamCountsValid, false);
}

uint32_t HSMBehaviourWaitForHost::ChooseExit()
{
    if (!Admin())
        return ClientChooseExit();
    Publish();
    if (PublicGame())
        return ChooseExitId(kToAutoExit.Value());
    // Both commands are consumed whether or not they can be honoured.
    if (TakeCommand(kHostStartAction) && CanStart() && CanStartWithTeams())
    {
        // Team changes and joining are shut off before the exit, so the line-up that was just
        // checked is the one that goes on. Setting ownWord makes IsFinished wait for the teams.
        Tell(LobbyLinks().setLobbyCanChangeTeams, false);
        Tell(LobbyLinks().setLobbyLockFlag, true);
        ownWord = 1;
        return ChooseExitId(FlowIds::Exit.Value());
    }
    if (TakeCommand(kChangePlaylistAction) && CanChangePlaylist())
        return ChooseExitId(kChangeModeExit.Value());
    return HSMBehaviourLobbyState::ChooseExit();
}

// Only a start made by this machine has to wait. The admin stays until the teams are applied;
// losing the admin role or the connection ends the wait.
uint32_t HSMBehaviourWaitForHost::IsFinished()
{
    if (ownWord == 0 || !Online())
        return 1;
    Tell(Links().setLobbyPhaseString, kLaunchingString);
    return !Admin() || Ask(LobbyLinks().areTeamsApplied, false) ? 1 : 0;
}

// --- AUTOBALANCET ---

void HSMBehaviourAutoBalanceTeams::OnFirstEnter()
{
    HSMBehaviourLobbyState::OnFirstEnter();
    SetCountdown(kBalancePause);
    ownWord = 0;
    SeedFromClock(random, Ask(LobbyLinks().getGameClockWord, 0u));
}

// Clients pass at once. The admin waits until the pause is over, the game is closed to joins and
// everyone is connected, so that nobody arrives while the sides are being worked out.
uint32_t HSMBehaviourAutoBalanceTeams::IsReadyToEnter()
{
    if (!Admin())
        return 1;
    if (Countdown() > 0.0f || Ask(LobbyLinks().getGameVisibility, 0u) != kClosedVisibility || !AllConnected())
        return 0;
    int32_t levels[kMaxPlayers][2] = {};
    for (uint32_t slot = 0; slot < kMaxPlayers; ++slot)
    {
        bool cop = false;
        // Every player goes over to the other side.
        teams[slot] = !PlayerSide(slot, cop) ? kNoTeam : cop ? kRacerTeam : kCopTeam;
        if (teams[slot] != kNoTeam)
        {
            // Index 0 is the cop level and index 1 the racer level, the order BalanceTeams
            // expects.
            levels[slot][0] = Ask(LobbyLinks().getPlayerLevel, 0, slot, true);
            levels[slot][1] = Ask(LobbyLinks().getPlayerLevel, 0, slot, false);
        }
    }
    BalanceTeams(teams, levels, random);
    for (uint32_t slot = 0; slot < kMaxPlayers; ++slot)
        if (teams[slot] != kNoTeam)
            Tell(LobbyLinks().setPlayerTeam, slot, teams[slot] == kCopTeam);
    return 1;
}

// IsReadyToEnter only asks for the new sides; here the admin compares them with the sides the
// session reports and stays until they agree.
uint32_t HSMBehaviourAutoBalanceTeams::ChooseExit()
{
    if (!Admin())
        return ClientChooseExit();
    if (!HasEnoughPlayers())
        return ChooseExitId(kRequirementsExit.Value());
    bool applied = true;
    for (uint32_t slot = 0; slot < kMaxPlayers && applied; ++slot)
    {
        bool cop = false;
        // Players without a planned team, or whose side can no longer be read, are passed over, so
        // someone who has left can't block the phase.
        if (teams[slot] == kNoTeam || !PlayerSide(slot, cop))
            continue;
        applied = (teams[slot] == kCopTeam) == cop;
    }
    if (!applied)
        return HSMBehaviourLobbyState::ChooseExit();
    Tell(LobbyLinks().setAutobalanceComplete);
    if (auto* input =
            static_cast<NetworkModuleInput*>(GetModuleDirectory().GetInboxSlot(InboxSlot::NetworkInput)))
    {
        // The posting flag is raised just for the duration of the post; the other flag bits are
        // kept.
        input->flags = uint8_t(input->flags | NetworkModuleInput::kPosting);
        input->PostMessage(LobbyAutobalanceCompleteMessage());
        input->flags = uint8_t(input->flags & ~NetworkModuleInput::kPosting);
    }
    ownWord = 5;
    return ChooseExitId(FlowIds::Exit.Value());
}

uint32_t HSMBehaviourAutoBalanceTeams::IsFinished()
{
    return Countdown() <= 0.0f ? 1 : 0;
}

// Reads ownWord as seconds: 0 after OnFirstEnter, 5 once ChooseExit has seen the teams applied.
// IsFinished waits for this countdown.
void HSMBehaviourAutoBalanceTeams::OnStarted()
{
    SetCountdown(float(ownWord));
}

// --- LOBBY ---

void HSMBehaviourLobby::OnFirstEnter()
{
    joinedInProgress = joinedInProgressKept = Online() && IsGameInProgress() ? 1 : 0;
    eventDecided = 0;
    const bool takesPart = Ask(Links().isChallengeActive, false) &&
                           Ask(Links().isCompetitorParticipating, false, Ask(Links().getLocalCompetitor, -1));
    if (joinedInProgress == 0 || !takesPart)
        Tell(LobbyLinks().resetSelectedEvent);
    Tell(LobbyLinks().enterLobby);
}

void HSMBehaviourLobby::RefreshSelectedEvent()
{
    const uint32_t event = uint32_t(GetGameAttributeNumber("event"));
    if (event != 0)
    {
        FlowLobbyMode mode;
        if (Ask(LobbyLinks().getEventModeLimits, false, event, mode) && mode.lobbyFlag)
        {
            // A lobby event ends the joined-in-progress condition, but for someone who did join
            // late eventDecided is set too, which keeps ChooseExit from picking a default vehicle.
            joinedInProgress = 0;
            if (joinedInProgressKept != 0)
                eventDecided = 1;
        }
    }
    const char* cop = Ask(LobbyLinks().getLocalPlayerAttribute, static_cast<const char*>(nullptr), "cop");
    // A missing or non-numeric attribute counts as racer, since strtol then gives 0.
    const bool isCop = cop != nullptr && std::strtol(cop, nullptr, 10) != 0;
    Tell(LobbyLinks().setSelectedEvent, event, isCop, true);
    Tell(LobbyLinks().setSelectedCarTier, uint32_t(GetGameAttributeNumber("cartier")));
}

uint32_t HSMBehaviourLobby::ChooseExit()
{
    if (!Online())
    {
        if (Ask(Links().isChallengeActive, false))
            Tell(Links().endChallenge, 1u);
        const bool failed = Ask(LobbyLinks().hasPeerConnectionFailed, false);
        return ChooseExitId((failed ? kPeerFailureExit : kLeaveLobbyExit).Value());
    }
    // Has to come before the vehicle check below, which uses the flags and car tier it updates.
    RefreshSelectedEvent();
    // A player who was already in the lobby when the game started, and has no vehicle, gets a
    // default one of the selected tier.
    if (!IsGameInProgress())
        joinedInProgress = 0;
    else if (joinedInProgress == 0 && eventDecided == 0 && !Ask(LobbyLinks().hasSelectedVehicle, false))
        Tell(LobbyLinks().selectDefaultVehicle, Ask(Links().getSelectedCarTier, 0u), kDefaultVehicleData);
    return 0;
}

void HSMBehaviourLobby::OnFinish()
{
    Tell(LobbyLinks().leaveLobby);
}

// --- LOBBYROUTER ---

void HSMBehaviourLobbyRouter::OnFirstEnter()
{
    Tell(Links().setLobbyPhaseString, kNotEnoughPlayersString);
}

// The admin picks the phase from the game's visibility; clients follow the host's announced code,
// unless the choose-car flag is set. A code without a case, such as kMidGameLobby, gives 0, so the
// router stays and asks again.
uint32_t HSMBehaviourLobbyRouter::ChooseExit()
{
    if (Admin())
        return ChooseExitId((PublicGame() ? kWaitPlayersExit : kWaitHostExit).Value());
    if (ChooseCarFlag())
        return ChooseExitId(kChooseCarExit.Value());
    switch (Ask(LobbyLinks().getHostLobbyState, 0u))
    {
    case kWaitForPlayers:
        return ChooseExitId(kWaitPlayersExit.Value());
    case kWaitForHost:
        return ChooseExitId(kWaitHostExit.Value());
    case kAutoBalanceTeams:
        return ChooseExitId(kAutoBalanceExit.Value());
    default:
        return 0;
    }
}

// --- LOBBYMODE, LOCKLOBBY, UNLOCKLOBBY ---

void HSMBehaviourLobbyMode::OnFirstEnter()
{
    Tell(LobbyLinks().enterLobbyMode);
}

uint32_t HSMBehaviourLobbyMode::ChooseExit()
{
    return ChooseExitId(FlowIds::Exit.Value());
}

void HSMBehaviourLockLobby::OnFirstEnter()
{
    Tell(LobbyLinks().setLobbyLockFlag, true);
}

// Setting the flag is only a request, so the state waits until the game's visibility is really
// closed.
uint32_t HSMBehaviourLockLobby::ChooseExit()
{
    return Ask(LobbyLinks().getGameVisibility, 0u) == kClosedVisibility ? ChooseExitId(FlowIds::Exit.Value())
                                                                        : 0;
}

void HSMBehaviourUnlockLobby::OnFirstEnter()
{
    Tell(LobbyLinks().setLobbyLockFlag, false);
}

uint32_t HSMBehaviourUnlockLobby::ChooseExit()
{
    return Ask(LobbyLinks().isLobbyLocked, false) ? 0 : ChooseExitId(FlowIds::Exit.Value());
}

// --- WAITFORMODEC ---

uint32_t HSMBehaviourWaitForModeChange::ChooseExit()
{
    const uint32_t playlist = Ask(LobbyLinks().getPendingPlaylistId, 0u);
    if (uint32_t(GetGameAttributeNumber("playlist")) != playlist)
        return 0;
    FlowLobbyMode mode;
    const uint32_t challenge = Ask(Links().getPlaylistEventId, 0u, playlist, 0u);
    if (!Ask(LobbyLinks().getEventModeLimits, false, challenge, mode))
        return 0;
    if (Ask(LobbyLinks().getGameMaxPlayers, 0u) != Capacity(mode))
        return 0;
    return ChooseExitId(kMixedExit.Value());
}

// --- ISAUTOLOBBY, ISGAMEADMIN ---

uint32_t HSMBehaviourIsAutoLobby::ChooseExit()
{
    const NetworkModuleState* n = Network();
    // Until the visibility attribute exists the question can't be answered, and answering early
    // would report a private game.
    if (n == nullptr || n->GetGameAttribute("visibility") == nullptr)
        return 0;
    return ChooseExitId((PublicGame() ? FlowIds::True : FlowIds::False).Value());
}

uint32_t HSMBehaviourIsGameAdmin::ChooseExit()
{
    return ChooseExitId((Admin() ? FlowIds::True : FlowIds::False).Value());
}

// --- BACK2LOBBY ---

uint32_t HSMBehaviourBackToLobby::ChooseExit()
{
    return ChooseExitId(FlowIds::Exit.Value());
}

// The exit is chosen at once and the waiting happens here. Stage 0 makes the two calls a single
// time and falls through to stage 1, which holds while the route section is unfinished: 3 of 4
// waits, 4 of 4 ends. No progress to read also ends the wait.
uint32_t HSMBehaviourBackToLobby::IsFinished()
{
    if (stage == 0)
    {
        Tell(LobbyLinks().setReturnToLobby);
        Tell(LobbyLinks().passCurrentRouteSection);
        stage = 1;
    }
    if (stage == 1)
    {
        uint32_t index = 0;
        uint32_t count = 0;
        if (Ask(LobbyLinks().getRouteSectionProgress, false, index, count) && index < count)
            return 0;
        stage = 2;
    }
    return 1;
}
