#include "app/application/flow_lobby_links.h"

#include "app/application/flow_online_links.h"
#include "app/modules/module_directory.h"
#include "flow/behaviours/flow_services.h"
#include "gamelogic/game_logic_module.h"
#include "network/network_module.h"
#include "player/system_module.h"
#include "ui/pages/page_runner_host.h"

namespace
{

GameLogicModule& LobbyModule()
{
    return *FlowLinksModule();
}

LobbyManager& TheLobby()
{
    return FlowLinksModule()->lobby;
}

// The lobby view model of the module's view-model set, which the module builds as it is made.
DovViewModels::LobbyViewModel& LobbyScreen()
{
    return FlowLinksModule()->viewModelSet->lobby;
}

const NetworkModuleState* LobbyNetwork()
{
    return FlowServices::Network();
}

// The active competitor of a competitor slot; null for an empty or out-of-range one.
const Competitor* LobbyCompetitor(uint32_t slot)
{
    return slot < uint32_t(CompetitorsManager::kCompetitors)
               ? LobbyModule().competitors.GetActive(int32_t(slot))
               : nullptr;
}

// The active competitor an online player slot's player has; null without one.
const Competitor* LobbyPlayerCompetitor(uint32_t playerSlot)
{
    if (playerSlot >= uint32_t(CompetitorsManager::kCompetitors))
        return nullptr;
    return LobbyModule().competitors.GetActive(
        LobbyModule().competitors.FindCompetitorByPlayer(int32_t(playerSlot)));
}
} // namespace

void InstallFlowLobbyLinks(FlowOnlineLinks& links, GameLogicModule* module)
{
    if (module == nullptr)
        return;

    // --- The lobby manager. ---
    links.isPublicGame = [] { return TheLobby().IsPublicGame(); };
    links.getLobbyCountdown = [] { return TheLobby().GetCountdown(); };
    // The flow's countdowns are whole seconds.
    links.setLobbyCountdown = [](float seconds) { TheLobby().SetCountdown(int32_t(seconds)); };
    links.setLobbyState = [](uint32_t code) { TheLobby().SetLobbyState(code); };
    // On a client the state the host's last state message gave.
    links.getHostLobbyState = [] { return TheLobby().GetLobbyState(); };
    links.isChooseCarFlagSet = [] { return TheLobby().IsChooseCarFlagSet(); };
    links.areTeamCountsValid = [] { return TheLobby().HasTeamMinimums(); };
    links.areTeamsApplied = [] { return TheLobby().AreTeamsSettled(); };
    links.setPlayerTeam = [](uint32_t slot, bool cop) { TheLobby().SetTeamChoice(slot, cop); };
    // The playlist the host's last choice put in the settings, which the game's attribute follows.
    links.getPendingPlaylistId = [] { return TheLobby().GetSettings().playlist; };
    // The lock is the launched byte: the lobby is closed to joiners while it is set.
    links.setLobbyLockFlag = [](bool on) { TheLobby().SetLaunched(on); };
    links.isLobbyLocked = [] { return TheLobby().IsClosedOrOffline(); };
    links.enterLobby = [] { TheLobby().EnterLobby(); };
    links.leaveLobby = [] { TheLobby().LeaveLobby(); };

    // --- The selected event, its game mode and the online selection. ---
    // The game modes' data gives no lobby flag field: it stays clear.
    links.getEventModeLimits = [](uint32_t eventId, FlowLobbyMode& out)
    {
        GameModeDefinitionFields::TeamLimits limits;
        if (!LobbyModule().modes.GetEventTeamLimits(eventId, limits))
            return false;
        out.minCops = limits.minCops;
        out.maxCops = limits.maxCops;
        out.minRacers = limits.minRacers;
        out.maxRacers = limits.maxRacers;
        out.lobbyFlag = false;
        return true;
    };
    links.getSelectedEventId = [] { return LobbyModule().selectedEvent.eventId; };
    links.resetSelectedEvent = [] { LobbyModule().selectedEvent.Reset(); };
    links.setSelectedCarTier = [](uint32_t tier) { LobbyModule().onlineSelection.carTier = tier; };

    // --- The lobby view model. ---
    links.publishLobby = [](const FlowLobbyOffer& offer)
    {
        DovViewModels::LobbyViewModel& screen = LobbyScreen();
        screen.ImportantState = offer.importantState;
        screen.CanChangeTeams = offer.canChangeTeams;
        screen.CanLeave = offer.canLeave;
        screen.CanInvite = offer.canInvite;
        screen.CanChangeVisibility = offer.canChangeVisibility;
        screen.CanChangePlaylist = offer.canChangePlaylist;
        screen.CanSelectEvent = offer.canSelectEvent;
        screen.CanStart = offer.canStart;
    };
    links.getLobbyPercentComplete = [] { return LobbyScreen().PercentComplete; };
    links.setLobbyCanChangeTeams = [](bool on) { LobbyScreen().CanChangeTeams = on; };
    links.setAutobalanceComplete = [] { LobbyScreen().AutobalanceComplete = true; };

    // --- The online game as the network module sees it. ---
    // The session counts a player it removed for a lost connection as the failed peer link.
    links.hasPeerConnectionFailed = []
    { return LobbyNetwork() != nullptr && LobbyNetwork()->WasRemovedForLostConnection(); };
    links.getGameVisibility = []
    { return LobbyNetwork() != nullptr ? LobbyNetwork()->GetGameVisibility() : 1u; };
    links.getGameMaxPlayers = []
    { return LobbyNetwork() != nullptr ? LobbyNetwork()->GetGameMaxPlayers() : 0u; };
    links.isGamePostGame = [] { return LobbyNetwork() != nullptr && LobbyNetwork()->IsGamePostGame(); };
    // The attribute of the local competitor's player; null while it is not in the game.
    links.getLocalPlayerAttribute = [](const char* name) -> const char*
    {
        const Competitor* local = LobbyModule().competitors.GetLocalCompetitor();
        return local != nullptr && LobbyNetwork() != nullptr
                   ? LobbyNetwork()->GetPlayerAttribute(local->player, name)
                   : nullptr;
    };

    // --- The competitors and their players. ---
    // A slot the lobby counts: one that holds an active competitor.
    links.isCompetitorActive = [](uint32_t slot) { return LobbyCompetitor(slot) != nullptr; };
    links.isCompetitorReady = [](uint32_t slot)
    {
        const Competitor* c = LobbyCompetitor(slot);
        return c != nullptr && c->ready != 0;
    };
    links.setLocalReady = []
    {
        if (Competitor* local = LobbyModule().competitors.GetLocalCompetitor())
            local->ready = 1;
    };
    links.getCompetitorPlayerIndex = [](uint32_t slot)
    {
        const Competitor* c = LobbyCompetitor(slot);
        return c != nullptr ? c->player : -1;
    };
    // The request carries 32 bits of the player's online id.
    links.getCompetitorPlayerId = [](uint32_t slot)
    {
        const Competitor* c = LobbyCompetitor(slot);
        return c != nullptr && LobbyNetwork() != nullptr
                   ? uint32_t(LobbyNetwork()->GetPlayerUserId(c->player))
                   : 0u;
    };
    links.hasSelectedVehicle = [] { return LobbyModule().carSelect.GetSelectedVehicleId() != 0; };
    links.getPlayerSide = [](uint32_t playerSlot, bool& cop)
    {
        const Competitor* c = LobbyPlayerCompetitor(playerSlot);
        if (c == nullptr)
            return false;
        cop = c->isCop != 0;
        return true;
    };
    links.getPlayerLevel = [](uint32_t playerSlot, bool copSide)
    {
        const Competitor* c = LobbyPlayerCompetitor(playerSlot);
        return c != nullptr ? c->GetPlayerLevel(copSide ? 1 : 0) : 0;
    };

    // --- The page runner's one-shot lobby commands, in its global context. ---
    links.takeSessionFlag = [](const char* name, bool& value)
    {
        PageRunnerHost* pages = LobbyModule().pageRunner;
        if (pages == nullptr || name == nullptr)
            return false;
        const SessionStore& session = pages->runner.session;
        bool flag = false;
        uint32_t number = 0;
        if (session.ReadBool(name, &flag, ""))
            value = flag;
        else if (session.ReadInt(name, &number, ""))
            value = number != 0;
        else
            value = false;
        // A command of another kind is taken as well, and counts as false.
        return pages->runner.DeleteSessionVariable(name, "");
    };

    // --- The system module's game clock and the game modes. ---
    links.getGameClockWord = []
    {
        const SystemModule* system = FindModule<SystemModule>(HandleSlot::System);
        return system != nullptr ? system->GetGameClock()->frameCount : 0u;
    };
    links.enterLobbyMode = [] { LobbyModule().modes.EnterLobbyMode(); };
    links.setReturnToLobby = []
    {
        if (ChallengeGameMode* challenge = LobbyModule().modes.challengeMode)
            challenge->SetLobbyReturn(1);
    };
}
