/*
 * Turns game attributes, player attributes and a game size into a matchmaking search and starts
 * it. Starting builds a temporary parameter record, which receives the session length, the
 * criteria and the description of a game to create. The criteria step can also be called by
 * itself. The same game attributes feed both the criteria and the created game, so the playlist
 * searched for is also the one a new game carries. No state is kept between calls.
 */
#include "network/services/game_matchmaking.h"

#include <cstdlib>
#include <cstring>

#include "online/gamemanager/api/game_manager_api.h"
#include "online/gamemanager/api/game_parameters.h"
#include "online/gamemanager/messages/matchmaking_criteria_messages.h"

namespace GameMatchmaking
{
namespace
{
constexpr const char* kExactMatch = "requireExactMatch";

// The attribute's value read as the C library reads a decimal number: its leading digits, 0
// when there are none.
int32_t DecimalValue(const char* text)
{
    // "12ab" gives 12, "-2x" gives -2 and "route" gives 0, so text without a number cannot be told
    // from a real 0.
    return text != nullptr ? int32_t(std::atoi(text)) : 0;
}

// The attribute named exactly so, or null.
const char* ExactAttribute(const Fenra::TdfStringMap& attributes, const char* name)
{
    // A linear scan with a case-sensitive comparison. The returned text belongs to the map's
    // entry, so it must be used before the map changes or goes away.
    for (uint32_t i = 0; i < attributes.mapSize(); ++i)
    {
        const auto* entry = attributes.entryAt(i);
        if (std::strcmp(entry->key.c_str(), name) == 0)
            return entry->value.c_str();
    }
    return nullptr;
}
} // namespace

void fillMatchmakingCriteria(Fenra::GameManager::MatchmakingCriteriaData& criteria,
                             const Fenra::TdfStringMap& gameAttributes, uint16_t gameSize)
{
    namespace GM = Fenra::GameManager;
    criteria.getRankedGameRulePrefs().setDesiredRankedGameValue(GM::ABSTAIN);
    GM::GameSizeRulePrefs& size = criteria.getGameSizeRulePrefs();
    size.setFitThresholdName("testDecay");
    // Just the desired count follows the caller: a gameSize of 6 gives desired 6, largest 8,
    // smallest 1.
    size.setDesiredPlayerCount(gameSize);
    size.setMaxPlayerCount(kLargestGame);
    size.setMinPlayerCount(kSmallestGame);
    criteria.getHostBalancingRulePrefs().setFitThresholdName("matchAny");
    criteria.getHostViabilityRulePrefs().setFitThresholdName("hostViability");
    GM::MatchmakingCustomCriteriaData& custom = criteria.getCustomCriteriaData();
    // The attribute's presence decides whether the rule is set, not its value: "route" still
    // demands an exact match, on playlist 0. Without the attribute the criterion keeps what the
    // record already held.
    if (const char* playlist = ExactAttribute(gameAttributes, "playlist"))
    {
        custom.getPlaylistCriteria().setFitThresholdName(kExactMatch);
        custom.getPlaylistCriteria().setPlaylistId(DecimalValue(playlist));
    }
    if (const char* tier = ExactAttribute(gameAttributes, "cartier"))
    {
        custom.getCarCriteria().setFitThresholdName(kExactMatch);
        custom.getCarCriteria().setCarTier(DecimalValue(tier));
    }
}

bool fillMatchmakingParameters(Fenra::GMAPI::MatchmakingParameters& parameters,
                               const Fenra::TdfStringMap& gameAttributes, const Fenra::TdfStringMap& playerAttributes,
                               uint16_t gameSize, const char* personaName, Fenra::GameNetworkTopology topology)
{
    parameters.mSessionDuration = kSessionMilliseconds;
    fillMatchmakingCriteria(parameters.mCriteriaData, gameAttributes, gameSize);
    Fenra::GMAPI::GameCreationData& game = parameters.mGameCreationData;
    bool ok = game.mGameName.set(personaName != nullptr ? personaName : "");
    game.mVoipTopology = Fenra::VOIP_PEER_TO_PEER;
    // Or-ing keeps the bits the record was constructed with; assigning would lose those defaults.
    game.mGameSettings.setBits(game.mGameSettings.getBits() | kCreatedGameSettings);
    game.mQueueCapacity = 0;
    game.mNetworkTopology = topology;
    game.mMaxPlayerCapacity = kLargestGame;
    // The merge stands left of && so that it runs even after an earlier step failed; the failure
    // still reaches the return value.
    ok = Fenra::GMAPI::mergeStringMap(game.mGameAttributes, gameAttributes) && ok;
    ok = Fenra::GMAPI::mergeStringMap(parameters.mPlayerAttributes, playerAttributes) && ok;
    return ok;
}

uint32_t startGameMatchmaking(Fenra::GMAPI::GameManagerApi& api, const Fenra::TdfStringMap& gameAttributes,
                              const Fenra::TdfStringMap& playerAttributes, uint16_t gameSize,
                              const char* personaName, Fenra::GameNetworkTopology topology,
                              const Fenra::GMAPI::MatchmakingCallback& callback)
{
    Fenra::GMAPI::MatchmakingParameters parameters(Fenra::kTemporaryMemoryGroup);
    // A record that could not be filled completely is never handed to the API, so the callback is
    // not passed on either and 0 is the caller's sole sign of failure.
    if (!fillMatchmakingParameters(parameters, gameAttributes, playerAttributes, gameSize, personaName, topology))
        return 0;
    return api.startMatchmaking(parameters, callback);
}
} // namespace GameMatchmaking
