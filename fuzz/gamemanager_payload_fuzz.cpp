// GameManager payloads as the service sends them, decoded into each of the component's record,
// request, reply and notification classes in both string modes. Whatever the bytes, the decode stays inside
// them and frees what it made; what it produced encodes, decodes and encodes again to the same
// bytes, survives a clone and prints.
#include "fuzz/fuzz_harness.h"
#include "fuzz/online_fuzz_support.h"
#include "online/client/core/fenra_hub.h"
#include "online/client/tdf/heat2_decoder.h"
#include "online/client/tdf/heat2_encoder.h"
#include "online/client/tdf/tdf_print_encoder.h"
#include "online/gamemanager/messages/game_browser_messages.h"
#include "online/gamemanager/messages/game_control_messages.h"
#include "online/gamemanager/messages/game_creation_messages.h"
#include "online/gamemanager/messages/game_notification_messages.h"
#include "online/gamemanager/messages/matchmaking_config_messages.h"
#include "online/gamemanager/messages/matchmaking_status_messages.h"
#include "online/gamemanager/messages/replicated_game_records.h"

#include <cstring>
#include <memory>
#include <vector>

namespace
{
using namespace Fenra;
using namespace Fenra::GameManager;

template <class T> void CheckGameManagerClass(const uint8_t* data, size_t size, bool inPlace)
{
    dovfuzz::CheckHeat2Payload<T>(data, size, inPlace);
}

using CheckFunction = void (*)(const uint8_t* data, size_t size, bool inPlace);
// The classes a payload can be read into; the first byte of an input picks one.
const CheckFunction kGameManagerClasses[] = {
    &CheckGameManagerClass<ReplicatedGameData>,
    &CheckGameManagerClass<ReplicatedGamePlayer>,
    &CheckGameManagerClass<HostInfo>,
    &CheckGameManagerClass<TeamCapacity>,
    &CheckGameManagerClass<CreateGameRequest>,
    &CheckGameManagerClass<CreateGameResponse>,
    &CheckGameManagerClass<JoinGameRequest>,
    &CheckGameManagerClass<JoinGameResponse>,
    &CheckGameManagerClass<JoinGameByUserListRequest>,
    &CheckGameManagerClass<JoinGameByGroupMasterRequest>,
    &CheckGameManagerClass<LeaveGameByGroupMasterRequest>,
    &CheckGameManagerClass<DestroyGameRequest>,
    &CheckGameManagerClass<DestroyGameResponse>,
    &CheckGameManagerClass<RemovePlayerRequest>,
    &CheckGameManagerClass<BanPlayerRequest>,
    &CheckGameManagerClass<UpdateAdminListRequest>,
    &CheckGameManagerClass<AdvanceGameStateRequest>,
    &CheckGameManagerClass<ReplayGameRequest>,
    &CheckGameManagerClass<ReturnDedicatedServerToPoolRequest>,
    &CheckGameManagerClass<SetGameSettingsRequest>,
    &CheckGameManagerClass<SetPlayerCapacityRequest>,
    &CheckGameManagerClass<SetGameAttributesRequest>,
    &CheckGameManagerClass<SetPlayerAttributesRequest>,
    &CheckGameManagerClass<SetPlayerCustomDataRequest>,
    &CheckGameManagerClass<SetPlayerTeamRequest>,
    &CheckGameManagerClass<ChangeTeamIdRequest>,
    &CheckGameManagerClass<MigrateHostRequest>,
    &CheckGameManagerClass<UpdateGameHostMigrationStatusRequest>,
    &CheckGameManagerClass<UpdateGameSessionRequest>,
    &CheckGameManagerClass<UpdateMeshConnectionRequest>,
    &CheckGameManagerClass<PlayerConnectionStatus>,
    &CheckGameManagerClass<SetNetworkQosRequest>,
    &CheckGameManagerClass<RemovePlayerMasterRequest>,
    &CheckGameManagerClass<RemovePlayerMasterResponse>,
    &CheckGameManagerClass<BanPlayerMasterRequest>,
    &CheckGameManagerClass<RegisterDynamicDedicatedServerCreatorRequest>,
    &CheckGameManagerClass<MachineLoadCapacity>,
    &CheckGameManagerClass<RegisterDynamicDedicatedServerCreatorResponse>,
    &CheckGameManagerClass<UnregisterDynamicDedicatedServerCreatorRequest>,
    &CheckGameManagerClass<UnregisterDynamicDedicatedServerCreatorResponse>,
    &CheckGameManagerClass<RankedGameRulePrefs>,
    &CheckGameManagerClass<GameSizeRulePrefs>,
    &CheckGameManagerClass<RosterSizeRulePrefs>,
    &CheckGameManagerClass<TeamSizeRulePrefs>,
    &CheckGameManagerClass<TeamSizeRequirements>,
    &CheckGameManagerClass<SkillRulePrefs>,
    &CheckGameManagerClass<DNFRulePrefs>,
    &CheckGameManagerClass<HostBalancingRulePrefs>,
    &CheckGameManagerClass<HostViabilityRulePrefs>,
    &CheckGameManagerClass<PingSiteRulePrefs>,
    &CheckGameManagerClass<GeoLocationRuleCriteria>,
    &CheckGameManagerClass<GenericRulePrefs>,
    &CheckGameManagerClass<UEDRuleCriteria>,
    &CheckGameManagerClass<PlaylistCriteria>,
    &CheckGameManagerClass<CarCriteria>,
    &CheckGameManagerClass<MatchmakingCustomCriteriaData>,
    &CheckGameManagerClass<MatchmakingCriteriaData>,
    &CheckGameManagerClass<GameSizeRuleStatus>,
    &CheckGameManagerClass<TeamSizeRuleStatus>,
    &CheckGameManagerClass<TeamSizeStatus>,
    &CheckGameManagerClass<SkillRuleStatus>,
    &CheckGameManagerClass<RankRuleStatus>,
    &CheckGameManagerClass<DNFRuleStatus>,
    &CheckGameManagerClass<HostBalanceRuleStatus>,
    &CheckGameManagerClass<HostViabilityRuleStatus>,
    &CheckGameManagerClass<PingSiteRuleStatus>,
    &CheckGameManagerClass<GenericRuleStatus>,
    &CheckGameManagerClass<GeoLocationRuleStatus>,
    &CheckGameManagerClass<UEDRuleStatus>,
    &CheckGameManagerClass<FindGameStatus>,
    &CheckGameManagerClass<CreateGameStatus>,
    &CheckGameManagerClass<MatchmakingCustomAsyncStatus>,
    &CheckGameManagerClass<PlaylistRuleStatus>,
    &CheckGameManagerClass<MatchmakingAsyncStatus>,
    &CheckGameManagerClass<NotifyMatchmakingAsyncStatus>,
    &CheckGameManagerClass<StartMatchmakingRequest>,
    &CheckGameManagerClass<StartMatchmakingResponse>,
    &CheckGameManagerClass<MatchmakingCriteriaError>,
    &CheckGameManagerClass<CancelMatchmakingRequest>,
    &CheckGameManagerClass<NotifyMatchmakingFailed>,
    &CheckGameManagerClass<MatchmakingSetupContext>,
    &CheckGameManagerClass<IndirectMatchmakingSetupContext>,
    &CheckGameManagerClass<MatchmakingDedicatedServerOverrideRequest>,
    &CheckGameManagerClass<NumOfMatchmakingResponse>,
    &CheckGameManagerClass<PredefinedRuleConfig>,
    &CheckGameManagerClass<PredefinedPingSiteRuleConfig>,
    &CheckGameManagerClass<GenericRuleConfig>,
    &CheckGameManagerClass<GetMatchmakingConfigResponse>,
    &CheckGameManagerClass<DatalessSetupContext>,
    &CheckGameManagerClass<ResetDedicatedServerSetupContext>,
    &CheckGameManagerClass<IndirectJoinGameSetupContext>,
    &CheckGameManagerClass<NotifyGameSetup>,
    &CheckGameManagerClass<NotifyGameReset>,
    &CheckGameManagerClass<NotifyPlayerJoining>,
    &CheckGameManagerClass<NotifyPlayerJoinCompleted>,
    &CheckGameManagerClass<NotifyPlayerRemoved>,
    &CheckGameManagerClass<NotifyGameRemoved>,
    &CheckGameManagerClass<NotifyGameCreated>,
    &CheckGameManagerClass<NotifyHostMigrationFinished>,
    &CheckGameManagerClass<NotifySelectedAsHost>,
    &CheckGameManagerClass<NotifyGameStateChange>,
    &CheckGameManagerClass<NotifyGameSettingsChange>,
    &CheckGameManagerClass<NotifyGameCapacityChange>,
    &CheckGameManagerClass<NotifyGameAttribChange>,
    &CheckGameManagerClass<NotifyPlayerAttribChange>,
    &CheckGameManagerClass<NotifyPlayerCustomDataChange>,
    &CheckGameManagerClass<NotifyGamePlayerStateChange>,
    &CheckGameManagerClass<NotifyGamePlayerTeamChange>,
    &CheckGameManagerClass<NotifyGameTeamIdChange>,
    &CheckGameManagerClass<NotifyAdminListChange>,
    &CheckGameManagerClass<NotifyHostMigrationStart>,
    &CheckGameManagerClass<NotifyPlatformHostInitialized>,
    &CheckGameManagerClass<NotifyGameReportingIdChange>,
    &CheckGameManagerClass<GameSessionUpdatedNotification>,
    &CheckGameManagerClass<NotifyCreateDynamicDedicatedServerGame>,
    &CheckGameManagerClass<GameBrowserGameData>,
    &CheckGameManagerClass<GameBrowserPlayerData>,
    &CheckGameManagerClass<GameBrowserTeamInfo>,
    &CheckGameManagerClass<GameBrowserMatchData>,
    &CheckGameManagerClass<GameBrowserDataList>,
    &CheckGameManagerClass<GetGameListRequest>,
    &CheckGameManagerClass<GetGameListResponse>,
    &CheckGameManagerClass<DestroyGameListRequest>,
    &CheckGameManagerClass<GetUserSetGameListSubscriptionRequest>,
    &CheckGameManagerClass<NotifyGameListUpdate>,
    &CheckGameManagerClass<GetGameDataFromIdRequest>,
    &CheckGameManagerClass<GetFullGameDataRequest>,
    &CheckGameManagerClass<GetFullGameDataResponse>,
    &CheckGameManagerClass<ListGamesResponse>,
    &CheckGameManagerClass<ListGameData>,
    &CheckGameManagerClass<GameManagerCensusData>,
    &CheckGameManagerClass<GameAttributeCensusData>,
    &CheckGameManagerClass<NumOfPlayerSessionsResponse>,
};
constexpr uint32_t kGameManagerClassCount = uint32_t(sizeof(kGameManagerClasses) / sizeof(kGameManagerClasses[0]));
constexpr uint32_t kGameManagerSecondPick = 127;
static_assert(kGameManagerClassCount > kGameManagerSecondPick, "the second pick byte has classes to choose from");

void RunGameManagerPayload(const uint8_t* data, size_t size)
{
    dovfuzz::MallocAllocator& allocator = dovfuzz::OnlineAllocator();
    if (size == 0)
        return;
    const int32_t live = allocator.Live();
    // Bit 0 of the first byte reads in place; the other seven pick the class, and their highest
    // value, 127, lets the next byte pick among the classes from 127 on.
    const uint8_t pick = data[0];
    uint32_t index = pick >> 1;
    size_t skip = 1;
    if (index == kGameManagerSecondPick)
    {
        if (size < 2)
            return;
        index = kGameManagerSecondPick + data[1] % (kGameManagerClassCount - kGameManagerSecondPick);
        skip = 2;
    }
    kGameManagerClasses[index % kGameManagerClassCount](data + skip, size - skip, (pick & 1) != 0);
    DOV_FUZZ_CHECK(allocator.Live() == live);
}

std::vector<std::string> GameManagerSeeds()
{
    dovfuzz::OnlineAllocator();
    std::vector<std::string> seeds;
    auto add = [&](uint32_t index, Tdf& object)
    {
        const std::vector<uint8_t> bytes = dovfuzz::Heat2Bytes(object);
        const std::string pick = index < kGameManagerSecondPick
                                     ? std::string()
                                     : std::string(1, char(index - kGameManagerSecondPick));
        const uint32_t first = index < kGameManagerSecondPick ? index : kGameManagerSecondPick;
        for (uint8_t inPlace : {0, 1})
            seeds.push_back(std::string(1, char(first << 1 | inPlace)) + pick + std::string(bytes.begin(), bytes.end()));
    };
    ReplicatedGameData game(1);
    game.setGameId(41u);
    game.setGameName("Harbour run");
    game.setGameState(IN_GAME);
    game.getSlotCapacities().initVector(2);
    game.getHostNetworkAddressList().initVector(1);
    game.getHostNetworkAddressList().at(0)->switchActiveMember(kIpPairAddressMember);
    game.getTeamCapacities().initVector(2);
    game.getGameAttribs().initMap(1);
    const uint8_t block[] = {1, 2, 3};
    game.setSessionData1(block, 3);
    add(0, game);
    ReplicatedGamePlayer player(1);
    player.setPersonaName("Ash");
    player.setPlayerId(int64_t(9000000001));
    player.getPlayerNetworkAddress().switchActiveMember(kIpAddressMember);
    player.setCustomData(block, 3);
    add(1, player);
    CreateGameRequest create(1);
    create.setGameSettings(0x407u);
    create.setPersistedGameId("0f6c2f4e-6a51-4bd9-9a8e-3d3c9e1d2b7a");
    create.getTeamCapacities().initVector(1);
    add(4, create);
    JoinGameByGroupMasterRequest group(1);
    group.setFlag(false);
    group.getJoinRequest().setGameId(41u);
    group.getSessionIdList().initVector(2);
    add(9, group);
    UpdateMeshConnectionRequest mesh(1);
    mesh.getMeshConnectionStatusList().initVector(1);
    add(29, mesh);
    RemovePlayerMasterResponse removed(1);
    removed.getPlayer().setPersonaName("Wren");
    add(33, removed);
    RegisterDynamicDedicatedServerCreatorRequest creator(1);
    creator.getMachineLoadCapacityMap().initMap(1);
    add(35, creator);
    MatchmakingCriteriaData criteria(1);
    criteria.getRankedGameRulePrefs().setDesiredRankedGameValue(ABSTAIN);
    criteria.getGameSizeRulePrefs().setFitThresholdName("testDecay");
    criteria.getGenericRulePrefsList().initVector(2);
    criteria.getGenericRulePrefsList().at(0)->getDesiredValues().initVector(1);
    criteria.getUEDRuleCriteriaMap().insert("rating");
    criteria.getSkillRulePrefsList().initVector(1);
    add(56, criteria);
    NotifyMatchmakingAsyncStatus status(1);
    status.setSessionId(7u);
    status.getMatchmakingAsyncStatusList().initVector(1);
    status.getMatchmakingAsyncStatusList().at(0)->getSkillRuleStatusMap().insert("skill");
    status.getMatchmakingAsyncStatusList().at(0)->getTeamSizeRuleStatus().getAcceptableTeamSizeVector().initVector(1);
    add(74, status);
    StartMatchmakingRequest start(1);
    start.setSessionDuration(20000u);
    start.getPlayerNetworkAddress().switchActiveMember(kIpPairAddressMember);
    start.getCriteriaData().getCustomCriteriaData().getPlaylistCriteria().setPlaylistId(3);
    add(75, start);
    GetMatchmakingConfigResponse config(1);
    config.getGenericRules().initVector(1);
    config.getGenericRules().at(0)->getPossibleValues().initVector(2);
    config.getPingSiteRuleConfig().getRuleConfig().setName("ping");
    config.getPredefinedRules().initVector(1);
    add(87, config);
    NotifyGameSetup setup(1);
    setup.getGameData().setGameId(41u);
    setup.getGameRoster().initVector(1);
    setup.getSetupReason().switchActiveMember(kIndirectMatchmakingSetupContextMember);
    setup.getSetupReason().getIndirectMatchmakingSetupContext()->setFitScore(60u);
    add(91, setup);
    setup.getSetupReason().switchActiveMember(kResetDedicatedServerSetupContextMember);
    add(91, setup);
    NotifyGameListUpdate update(1);
    update.setUpdateFlag(uint8_t(1));
    update.getRemovedGameList().initVector(2);
    update.getUpdatedGames().initVector(1);
    update.getUpdatedGames().at(0)->getGameData().getGameRoster().initVector(1);
    update.getUpdatedGames().at(0)->getGameData().getGameBrowserTeamInfoVector().initVector(1);
    add(124, update);
    GetFullGameDataResponse full(1);
    full.getGames().initVector(1);
    full.getGames().at(0)->getGameRoster().initVector(1);
    add(127, full);
    GameManagerCensusData census(1);
    census.setCount1(3u);
    census.getGameAttributesData().initVector(1);
    census.getGameAttributesData().at(0)->setText2("ridge");
    add(130, census);
    NotifyCreateDynamicDedicatedServerGame dedicated(1);
    dedicated.getCreateGameRequest().setGameName("Dock");
    add(114, dedicated);
    return seeds;
}
} // namespace

DOV_FUZZ_HARNESS(gamemanager_payload, RunGameManagerPayload, GameManagerSeeds)
