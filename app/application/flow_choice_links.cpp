#include "app/application/flow_choice_links.h"

#include <algorithm>
#include <cstring>

#include "app/application/flow_online_links.h"
#include "gamelogic/game_logic_module.h"
#include "ui/pages/page_runner_host.h"

namespace
{

GameLogicModule& ChoiceLogic()
{
    return *FlowLinksModule();
}

DovViewModels::ViewModelSet* ChoiceViewModels()
{
    return FlowLinksModule()->viewModelSet;
}

PageRunner* ChoicePages()
{
    return FlowLinksModule()->pageRunner != nullptr ? &FlowLinksModule()->pageRunner->runner : nullptr;
}

ChallengeInstance ChoiceChallenge(uint32_t id)
{
    return ChoiceLogic().challenges.GetChallengeInstance(int32_t(id));
}
} // namespace

void InstallFlowChoiceLinks(FlowOnlineLinks& links, GameLogicModule* module)
{
    if (module == nullptr)
        return;

    // The car-select screen's view model counts the tiers of the list just built; the new car
    // unlocks are the unlock screen's, and the notice is its car on show with its bounty.
    links.refreshCarSelectList = []
    {
        if (ChoiceViewModels() != nullptr)
            ChoiceViewModels()->carSelect.Refresh();
    };
    links.getUnlockedCars = [](uint32_t* ids, uint32_t capacity) -> uint32_t
    {
        if (ChoiceViewModels() == nullptr)
            return 0;
        const DovViewModels::UnlocksViewModel& unlocks = ChoiceViewModels()->unlocks;
        const uint32_t count = std::min(unlocks.vehicleCount, DovViewModels::UnlocksViewModel::kMostVehicles);
        std::copy_n(unlocks.vehicleUnlocks, std::min(count, capacity), ids);
        return count;
    };
    links.setUnlockNoticeCar = [](uint32_t car)
    {
        if (ChoiceViewModels() != nullptr)
            ChoiceViewModels()->unlocks.SetCurrentVehicleUnlock(car);
    };

    // The event chosen for play, which the lobby writes for an online game (and the menus for an
    // offline one), and the side its challenge's car is for.
    links.getOnlineEventId = [] { return ChoiceLogic().selectedEvent.eventId; };
    links.setSelectedEvent = [](uint32_t event, bool cop, bool online)
    { ChoiceLogic().selectedEvent.Set(event, cop ? 1 : 0, online ? 1 : 0); };
    links.getEventCopSide = [](uint32_t event)
    {
        const int32_t side = ChoiceLogic().challenges.GetEventCopSide(ChoiceChallenge(event));
        return side == 0 || side == 1 ? uint32_t(side) : 2u;
    };
    links.setLocalCompetitorCop = [](bool cop)
    {
        CompetitorsManager& competitors = ChoiceLogic().competitors;
        if (Competitor* local = competitors.GetActive(competitors.localIndex))
            local->isCop = cop ? 1 : 0;
    };

    // The car choice of an online lobby: the game mode's time for the lobby's kind, the lobby
    // closed to joiners, the teams fixed, and the car-select flag the clients follow.
    links.getCarChoiceSeconds = [](uint32_t challenge, bool publicGame, uint32_t& seconds)
    {
        const ChallengeInstance instance = ChoiceChallenge(challenge);
        if (instance.IsEmpty())
            return false;
        VastrelReference mode = VastrelInvalidReference;
        ChoiceLogic().modes.GetGameModeDefinitionOf(mode, instance.record);
        return GameModeDefinitionFields::GetCarChoiceSeconds(mode, publicGame, seconds);
    };
    links.setLobbyChoiceFlag = [](bool on) { ChoiceLogic().lobby.SetLaunched(on); };
    links.setGameLogicChoiceFlag = [](bool on)
    {
        if (ChoiceViewModels() != nullptr)
            ChoiceViewModels()->lobby.CanChangeTeams = on;
    };
    links.setChoosingCar = [](bool on) { ChoiceLogic().lobby.SetCarSelect(on); };

    // The invite the pages picked and the game browser's join.
    links.getInviteTarget = [] { return ChoiceLogic().inviteTarget; };
    links.setInviteTarget = [](uint64_t user) { ChoiceLogic().inviteTarget = user; };
    links.setBrowserJoin = [](uint32_t state, uint64_t id)
    {
        GameLogicModuleData::PendingBrowserJoin& join = ChoiceLogic().pendingJoin;
        join.state = state;
        if (state == GameLogicModuleData::PendingBrowserJoin::kByGameId)
            join.gameId = uint32_t(id);
        else
            join.userId = id;
    };

    // The command link the pages left. The runner shows only the game's own screen bundles (from
    // disk, or newer copies fetched from the configured service host alone), so a pending link
    // always comes from one of the game's pages.
    links.getBrowserCommand = [](char* out, uint32_t capacity, bool& fromGamePage)
    {
        const PageRunner* pages = ChoicePages();
        if (pages == nullptr || pages->textSet == 0 || capacity == 0)
            return false;
        const size_t length = strnlen(pages->text, sizeof pages->text);
        const size_t copied = std::min(length, size_t(capacity) - 1);
        std::memcpy(out, pages->text, copied);
        out[copied] = 0;
        fromGamePage = true;
        return true;
    };
    links.clearBrowserCommand = []
    {
        if (PageRunner* pages = ChoicePages())
        {
            pages->textSet = 0;
            pages->text[0] = 0;
        }
    };
}
