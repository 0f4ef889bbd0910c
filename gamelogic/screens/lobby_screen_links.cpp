#include "gamelogic/screens/lobby_screen_links.h"

#include "core/text/string_crc_constant.h"
#include "gamelogic/challenge_instances.h"
#include "gamelogic/game_logic_module.h"
#include "gamelogic/game_logic_module_ui.h"
#include "gamelogic/module_interfaces.h"
#include "network/network_module.h"
#include "resource/vehicle_list.h"
#include "ui/managers/localised_text_formatter.h"
#include "ui/managers/ui_managers.h"
#include "ui/managers/ui_sound_request_manager.h"
#include "ui/viewmodels/lobby_view_model.h"

namespace
{
using DovViewModels::LobbyEventInfo;
using DovViewModels::LobbyModeInfo;
using DovViewModels::LobbyViewModel;

GameLogicModuleData& Module(void* context)
{
    return *static_cast<GameLogicModuleData*>(context);
}

// The network module's published state; null while there is none.
constexpr auto Network = &NetworkModuleState::Published;

Competitor* Active(void* context, int32_t competitor)
{
    return Module(context).competitors.GetActive(competitor);
}

// The rank entries' name text id.
constexpr uint32_t kRankNameField = DovCore::StringCrc32Constant("Name");

// The name text id of the road record with that id; 0 when the road data holds none.
uint32_t RoadNameOf(const RoadManager& roads, uint32_t roadId)
{
    const RoadNetworkData* data = roads.GetRoadData();
    const RoadNetworkRoad* road = data != nullptr && roadId != 0 ? data->FindRoad(roadId) : nullptr;
    return road != nullptr ? road->property : 0;
}

bool EventInfo(void* context, uint32_t event, LobbyEventInfo& out)
{
    const GameLogicModuleData& m = Module(context);
    const ChallengeInstance instance = m.challenges.GetChallengeInstance(int32_t(event));
    if (instance.IsEmpty())
        return false;
    out.name = ChallengeInstanceFields::GetName(instance);
    out.location = RoadNameOf(m.roads, instance.GetFirstCheckpointRoad());
    // The events' data carries no picture list and no restriction texts: those read 0.
    out.image = 0;
    out.copRestrictions = 0;
    out.racerRestrictions = 0;
    return true;
}

// The car-choice seconds of one timing record; the screen's default without the record.
int32_t CarChoiceSeconds(const VastrelReference& definition, bool publicGame)
{
    uint32_t seconds = 0;
    return GameModeDefinitionFields::GetCarChoiceSeconds(definition, publicGame, seconds)
               ? int32_t(seconds)
               : LobbyViewModel::kDefaultSelectTime;
}

bool ModeInfo(void* context, uint32_t event, LobbyModeInfo& out)
{
    const GameLogicModuleData& m = Module(context);
    const ChallengeInstance instance = m.challenges.GetChallengeInstance(int32_t(event));
    if (instance.IsEmpty())
        return false;
    VastrelReference definition = VastrelInvalidReference;
    m.modes.GetGameModeDefinitionOf(definition, instance.record);
    GameModeDefinitionFields::TeamLimits limits;
    if (!GameModeDefinitionFields::ReadTeamLimits(definition, limits))
        return false;
    out.id = definition.container.Get()->GetModeId();
    out.minCops = limits.minCops;
    out.maxCops = limits.maxCops;
    out.minRacers = limits.minRacers;
    out.maxRacers = limits.maxRacers;
    out.publicCarSelect = CarChoiceSeconds(definition, true);
    out.privateCarSelect = CarChoiceSeconds(definition, false);
    // The game modes' data gives no team-select times, no wrong-count message, no names and no
    // spawn choice: the times keep the screen's default, the rest reads 0 and false.
    out.publicTeamSelect = LobbyViewModel::kDefaultSelectTime;
    out.privateTeamSelect = LobbyViewModel::kDefaultSelectTime;
    out.failMessage = 0;
    out.name = 0;
    out.description = 0;
    out.allowMapSpawn = false;
    return true;
}

// The rank of the side the competitor plays: the level its bounty reaches and that rank's name.
bool Rank(void* context, int32_t competitor, int32_t& number, uint32_t& nameText)
{
    const Competitor* c = Active(context, competitor);
    if (c == nullptr)
        return false;
    const bool cop = c->isCop != 0;
    number = c->GetPlayerLevel(cop ? 1 : 0);
    nameText = Module(context).progression.GetRankField(number, cop, kRankNameField);
    return true;
}

void FormatRank(void* context, uint32_t textId, int32_t number, uint32_t nameText, FixedWideString& out)
{
    const UIManagers* block = Module(context).uiManagers;
    if (block == nullptr)
        return;
    NumberMessageParameter rank;
    rank.SetInteger("RANK_NUMBER", number, 0);
    StringIdMessageParameter name;
    name.Set("RANK_NAME", nameText);
    block->formatter.FormatTwo(out, textId, &rank, &name);
}

// The car-select screen's state as the lobby reads it: 2 while it shows, 1 while it is hidden,
// else 0.
uint32_t CarSelectState(void* context)
{
    const int32_t mode = Module(context).carSelect.GetMode();
    return mode == CarSelectManager::kModeShown    ? LobbyViewModel::kCarSelectShowing
           : mode == CarSelectManager::kModeHidden ? 1u
                                                   : 0u;
}
} // namespace

void LinkLobbyScreen(GameLogicModuleData& module)
{
    if (module.viewModelSet == nullptr)
        return;
    DovViewModels::LobbyScreenLinks& l = module.viewModelSet->lobby.links;
    l.context = &module;

    // --- The online game. ---
    l.isOnline = [](void*) { return Network() != nullptr && Network()->IsInOnlineGame(); };
    // The event the lobby chose for the online game.
    l.selectedEvent = [](void* c) { return Module(c).selectedEvent.eventId; };
    l.isPlayerInGame = [](void*, uint32_t slot)
    { return Network() != nullptr && Network()->IsPlayerInGame(int32_t(slot)); };
    l.adminSlot = [](void*) { return Network() != nullptr ? Network()->GetAdminPlayerId() : -1; };
    l.gameAttribute = [](void*, const char* name)
    { return Network() != nullptr ? Network()->GetGameAttribute(name) : nullptr; };
    l.visibility = [](void*) { return Network() != nullptr ? Network()->GetGameVisibility() : 1u; };
    l.capacity = [](void*) { return Network() != nullptr ? Network()->GetGameMaxPlayers() : 0u; };
    l.allPlayersConnected = [](void*) { return Network() != nullptr && Network()->AreAllPlayersConnected(); };
    l.hasHeadset = [](void*, uint32_t slot)
    { return Network() != nullptr && Network()->PlayerHasHeadset(int32_t(slot)); };
    l.isSpeaking = [](void*, uint32_t slot)
    { return Network() != nullptr && Network()->IsPlayerSpeaking(int32_t(slot)); };
    l.isMuted = [](void*, uint32_t slot)
    { return Network() != nullptr && Network()->IsPlayerMuted(int32_t(slot)); };

    // --- The selected event's definitions and the trigger data its length is measured on. ---
    l.eventInfo = EventInfo;
    l.modeInfo = ModeInfo;
    l.triggersLoaded = [](void*) { return TriggerInterface::IsTriggerModuleRunning(); };

    // --- The competitors. ---
    l.competitorOfSlot = [](void* c, uint32_t slot)
    { return Module(c).competitors.FindCompetitorByPlayer(int32_t(slot)); };
    l.competitorCount = [](void*) { return CompetitorsManager::kCompetitors; };
    l.isActive = [](void* c, int32_t k) { return Active(c, k) != nullptr; };
    l.slotOfCompetitor = [](void* c, int32_t k)
    {
        const Competitor* competitor = Active(c, k);
        return competitor != nullptr ? competitor->player : -1;
    };
    l.isCop = [](void* c, int32_t k) { return Module(c).competitors.IsCop(k); };
    l.isLocal = [](void* c, int32_t k)
    {
        const Competitor* competitor = Active(c, k);
        return competitor != nullptr && competitor->type == kCompetitorLocalPlayer;
    };
    l.isReady = [](void* c, int32_t k)
    {
        const Competitor* competitor = Active(c, k);
        return competitor != nullptr && competitor->ready != 0;
    };
    // The record's own text over its name array, pointed at it again at every read.
    l.name = [](void* c, int32_t k) -> const FixedWideString*
    {
        Competitor* competitor = Active(c, k);
        if (competitor == nullptr)
            return nullptr;
        competitor->boundName = FixedWideString(competitor->name, Competitor::kNameCapacity);
        return &competitor->boundName;
    };
    l.profilePicture = [](void* c, int32_t k) -> const void*
    { return Module(c).profilePictures.GetPictureForCompetitor(k); };
    // The car the competitor chose on the car-select screen, by its name in the vehicle list.
    l.vehicleName = [](void* c, int32_t k)
    {
        const uint32_t vehicle = Module(c).carSelect.GetSelectedVehicleOf(k);
        const VehicleListSet* list = RaceCarInterface::GetVehicleList();
        const VehicleListEntry* entry =
            vehicle != 0 && list != nullptr ? list->FindVehicle(vehicle) : nullptr;
        return entry != nullptr ? entry->name : 0u;
    };
    l.rank = Rank;
    l.formatRank = FormatRank;

    // --- The car-select screen, the UI's sounds and the lobby manager. ---
    l.carSelectState = CarSelectState;
    l.playSound = [](void* c, uint32_t sound, const char* group, float volume)
    {
        RequestUISound(Module(c).uiManagers, group, UISoundRequestManager::kNumberedSound | sound, 0, 0, 0,
                       volume, -1, 1);
    };
    l.isPublicGame = [](void* c) { return Module(c).lobby.IsPublicGame(); };
    l.phaseCountdown = [](void* c) { return Module(c).lobby.GetCountdown(); };
}
