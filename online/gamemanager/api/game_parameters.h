#pragma once
#include <cstdint>

#include "online/client/tdf/tdf_collections.h"
#include "online/client/tdf/tdf_string.h"
#include "online/client/tdf/tdf_value_types.h"
#include "online/gamemanager/messages/game_browser_messages.h"
#include "online/gamemanager/messages/game_creation_messages.h"
#include "online/gamemanager/messages/matchmaking_criteria_messages.h"
#include "online/gamemanager/messages/matchmaking_session_messages.h"

// What the title fills in to create a game, reset a dedicated server into one, start matchmaking
// or open a game browser list, with their defaults, and how each fills its request. The API adds
// what it knows itself (its protocol version text, the client's address) when it sends.
namespace Fenra::GMAPI
{
using TeamCapacityList = GameManager::TeamCapacityList;

// The joining team's index: the one given, else the position of the team id among the team
// capacities (0xFFFF when it has none). 0 with the index written, or
// GAMEMANAGER_ERR_TEAM_NOT_ALLOWED when the index is none while there are teams, or beyond them.
constexpr uint32_t kTeamNotAllowed = 0x00FD0004u;
uint32_t resolveJoiningTeam(uint16_t teamIndex, uint16_t teamId, const TeamCapacityList& teamCapacities,
                            uint16_t* indexOut);

class CreateGameParams
{
public:
    explicit CreateGameParams(MemoryGroup group);
    CreateGameParams(const CreateGameParams&) = delete;
    CreateGameParams& operator=(const CreateGameParams&) = delete;

    TdfString mGameName;
    TdfBitfield mGameSettings;
    GameNetworkTopology mNetworkTopology = CLIENT_SERVER_DEDICATED;
    VoipTopology mVoipTopology = VOIP_DISABLED;
    TdfStringMap mGameAttributes;
    TdfStringMap mMeshAttributes;
    uint16_t mMaxPlayerCapacity = 8;
    // Public, then private.
    uint16_t mSlotCapacities[2] = {8, 0};
    TeamCapacityList mTeamCapacities;
    uint16_t mQueueCapacity = 0;
    GameManager::SlotType mSlotType = GameManager::SLOT_PUBLIC;
    uint16_t mTeamId = 0xFFFF;
    // Checked before the request goes, never sent.
    uint16_t mTeamIndex = 0xFFFF;
    TdfStringMap mEntryCriteria;
    uint8_t mOptionFlag = 0;
    // The texts and the secret live in the temporary group whatever group the rest has.
    TdfString mText1;
    TdfString mText2;
    TdfString mPersistedGameId;
    TdfBlob mPersistedGameIdSecret;
    uint32_t mValue1 = 0;
    TdfString mSecondaryName;
};

class ResetGameParams
{
public:
    explicit ResetGameParams(MemoryGroup group);
    ResetGameParams(const ResetGameParams&) = delete;
    ResetGameParams& operator=(const ResetGameParams&) = delete;

    TdfString mGameName;
    TdfBitfield mGameSettings;
    GameNetworkTopology mNetworkTopology = CLIENT_SERVER_DEDICATED;
    TdfStringMap mGameAttributes;
    uint16_t mSlotCapacities[2] = {8, 0};
    TeamCapacityList mTeamCapacities;
    uint16_t mQueueCapacity = 0;
    GameManager::SlotType mSlotType = GameManager::SLOT_PUBLIC;
    uint16_t mTeamId = 0xFFFF;
    uint16_t mTeamIndex = 0xFFFF;
    TdfStringMap mEntryCriteria;
    uint8_t mOptionFlag = 0;
    TdfString mPersistedGameId;
    TdfBlob mPersistedGameIdSecret;
};

// The game matchmaking creates when it finds none.
class GameCreationData
{
public:
    explicit GameCreationData(MemoryGroup group);
    GameCreationData(const GameCreationData&) = delete;
    GameCreationData& operator=(const GameCreationData&) = delete;

    TdfString mGameName;
    GameNetworkTopology mNetworkTopology = CLIENT_SERVER_PEER_HOSTED;
    VoipTopology mVoipTopology = VOIP_DISABLED;
    TdfBitfield mGameSettings;
    TdfStringMap mGameAttributes;
    uint16_t mQueueCapacity = 0;
    TdfStringMap mMeshAttributes;
    uint8_t mOptionFlag = 0;
    uint16_t mMaxPlayerCapacity = 0;
};

class MatchmakingParameters
{
public:
    explicit MatchmakingParameters(MemoryGroup group);
    MatchmakingParameters(const MatchmakingParameters&) = delete;
    MatchmakingParameters& operator=(const MatchmakingParameters&) = delete;

    GameManager::StartMatchmakingRequest::SessionMode mSessionMode;
    uint32_t mSessionDuration = 30000;
    GameManager::MatchmakingCriteriaData mCriteriaData;
    TdfStringMap mPlayerAttributes;
    GameCreationData mGameCreationData;
};

class GameBrowserListParameters
{
public:
    explicit GameBrowserListParameters(MemoryGroup group);
    GameBrowserListParameters(const GameBrowserListParameters&) = delete;
    GameBrowserListParameters& operator=(const GameBrowserListParameters&) = delete;

    // 1 subscribes to the list; anything else takes a snapshot.
    uint32_t mListType = 0;
    uint32_t mListCapacity = 50;
    TdfString mListConfigName;
    GameManager::MatchmakingCriteriaData mListCriteria;
    uint8_t mOptionFlag = 0;
    uint8_t mListFlag = 1;
};

// The command a list's parameters ask for: getGameListSubscription (101) or getGameListSnapshot (100).
uint16_t gameListCommand(const GameBrowserListParameters& parameters);

// Each copies the object's fields into its request; maps pair by pair, so keys the request holds
// already take the new values. The persisted game id and its secret go only with settings bit
// 0x400. False when something could not be copied.
bool fillCreateGameRequest(const CreateGameParams& parameters, GameManager::CreateGameRequest& request);
bool fillResetGameRequest(const ResetGameParams& parameters, GameManager::CreateGameRequest& request);
bool fillStartMatchmakingRequest(const MatchmakingParameters& parameters,
                                 GameManager::StartMatchmakingRequest& request);
bool fillGameListRequest(const GameBrowserListParameters& parameters, GameManager::GetGameListRequest& request);

// Inserts or replaces every pair of source in destination; false when one could not be stored.
bool mergeStringMap(TdfStringMap& destination, const TdfStringMap& source);
// The value under the name (case ignored), null for a null name or one the map does not hold.
const char* findStringValue(const TdfStringMap& map, const char* name);
} // namespace Fenra::GMAPI
