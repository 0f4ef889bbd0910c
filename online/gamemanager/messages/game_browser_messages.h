/*
 * Defines the records that carry game lists, full game data and census figures between client and
 * service. Each pairs a member list, whose rows give tag, type, field name and often a starting
 * value and text size, with a Tdf class built from it by macro. A list begins with
 * GetGameListRequest; its reply brings the ListId by which updates and the destroy request name
 * it. The records nest: an update holds matches, a match holds a game, and a game holds its
 * players and teams. The census text functions convert one entry to text and back.
 */
#pragma once
#include <cstdint>

#include "online/gamemanager/messages/game_notification_messages.h"
#include "online/gamemanager/messages/matchmaking_criteria_messages.h"
#include "online/gamemanager/messages/replicated_game_records.h"

// Game browser lists (their requests, updates and records of games and players), the full
// game-data queries and the census records of the component.
namespace Fenra::GameManager
{
// One player of a browser game.
#define FENRA_GM_GAME_BROWSER_PLAYER_DATA_MEMBERS(M)                                                             \
    M(0x978A6400u, uint64_t, ExternalId, uint64_t(0))                                                            \
    M(0xB2F8C000u, uint32_t, UserValue, 0u)                                                                      \
    M(0xBA1B6500u, TdfString, PersonaName, "", 257)                                                              \
    M(0xC21D3400u, TdfStringMap, PlayerAttribs)                                                                  \
    M(0xC2990000u, int64_t, PlayerId, int64_t(0))                                                                \
    M(0xD2990000u, uint16_t, TeamId, uint16_t(0))                                                                \
    M(0xD2993800u, uint16_t, TeamIndex, uint16_t(0))
// PlayerId is a signed 64-bit id like HostId in the game record, while ExternalId is unsigned;
// keep the two types apart when ids are compared or stored.
class GameBrowserPlayerData : public Tdf
{
    // The macro gets just the class name and the member list, so a field is added or changed by
    // its row above, not by a declaration here. The rows stand in ascending tag order, as in the
    // other lists of this header.
    FENRA_GM_CLASS(GameBrowserPlayerData, FENRA_GM_GAME_BROWSER_PLAYER_DATA_MEMBERS)
};
using GameBrowserPlayerDataList = TdfStructVectorOf<GameBrowserPlayerData>;

// One team of a browser game.
#define FENRA_GM_GAME_BROWSER_TEAM_INFO_MEMBERS(M)                                                               \
    M(0xD2387000u, uint16_t, TeamCapacity, uint16_t(0))                                                          \
    M(0xD2990000u, uint16_t, TeamId, uint16_t(0))                                                                \
    M(0xD33EA500u, uint16_t, TeamSize, uint16_t(0))
// A player's TeamId matches a team here by value, and both records use the tag 0xD2990000 for it.
// There is no team index in this record, so a player's TeamIndex has no field to be compared with.
class GameBrowserTeamInfo : public Tdf
{
    FENRA_GM_CLASS(GameBrowserTeamInfo, FENRA_GM_GAME_BROWSER_TEAM_INFO_MEMBERS)
};
using GameBrowserTeamInfoList = TdfStructVectorOf<GameBrowserTeamInfo>;

// One game of a browser list; capacities and counts are per slot type.
#define FENRA_GM_GAME_BROWSER_GAME_DATA_MEMBERS(M)                                                               \
    M(0x864B6E00u, Int64List, AdminPlayerList)                                                                   \
    M(0x874D3200u, TdfStringMap, GameAttribs)                                                                    \
    M(0x8E1C0000u, UInt16List, SlotCapacities)                                                                   \
    M(0x8F2A7400u, TdfStringMap, EntryCriteria)                                                                  \
    M(0x9E990000u, uint32_t, GameId, 0u)                                                                         \
    M(0x9EE86D00u, TdfString, GameName, "", 33)                                                                  \
    M(0x9F397400u, GameSettings, GameSettings)                                                                   \
    M(0x9F3D2100u, GameState, GameState, NEW_STATE)                                                              \
    M(0xA2E97400u, NetworkAddressList, HostNetworkAddressList)                                                   \
    M(0xA2FCF400u, int64_t, HostId, int64_t(0))                                                                  \
    M(0xC23BB400u, UInt16List, PlayerCounts)                                                                     \
    M(0xC33A6400u, TdfString, Text1, "", 37)                                                                     \
    M(0xC6387000u, uint16_t, QueueCapacity, uint16_t(0))                                                         \
    M(0xC63BB400u, uint16_t, QueueCount, uint16_t(0))                                                            \
    M(0xCAFCF400u, GameBrowserPlayerDataList, GameRoster)                                                        \
    M(0xCE990000u, uint64_t, Value1, uint64_t(0))                                                                \
    M(0xD29BA600u, GameBrowserTeamInfoList, GameBrowserTeamInfoVector)                                           \
    M(0xDAFA7000u, VoipTopology, VoipNetwork, VOIP_DISABLED)                                                     \
    M(0xDB3D3200u, TdfString, GameProtocolVersionString, "", 65)
// The queue has one capacity and one count for the whole game, unlike the slot capacities and
// player counts, which are lists. A new record already reads as NEW_STATE with VOIP_DISABLED, so
// these values alone do not show that anything was received.
class GameBrowserGameData : public Tdf
{
    // In rows such as GameState the first word is the type and the second the field name, though
    // both are spelled the same.
    FENRA_GM_CLASS(GameBrowserGameData, FENRA_GM_GAME_BROWSER_GAME_DATA_MEMBERS)
};
using GameBrowserGameDataList = TdfStructVectorOf<GameBrowserGameData>;

// A browser game with how well it fits the list's criteria.
#define FENRA_GM_GAME_BROWSER_MATCH_DATA_MEMBERS(M)                                                              \
    M(0x9A9D0000u, uint32_t, FitScore, 0u) M(0x9E1B4000u, GameBrowserGameData, GameData)
// The score's upper bound is not repeated here: MaxPossibleFitScore comes once, in
// GetGameListResponse, so code that wants to scale FitScore has to keep that reply's value for the
// list.
class GameBrowserMatchData : public Tdf
{
    FENRA_GM_CLASS(GameBrowserMatchData, FENRA_GM_GAME_BROWSER_MATCH_DATA_MEMBERS)
};
using GameBrowserMatchDataList = TdfStructVectorOf<GameBrowserMatchData>;

// GameData is a list here, under its own tag; the field of the same name in GameBrowserMatchData
// is a single game under 0x9E1B4000.
#define FENRA_GM_GAME_BROWSER_DATA_LIST_MEMBERS(M) M(0x9E487400u, GameBrowserGameDataList, GameData)
// Holds the games without a fit score, so it cannot stand in for a GameBrowserMatchDataList.
class GameBrowserDataList : public Tdf
{
    FENRA_GM_CLASS(GameBrowserDataList, FENRA_GM_GAME_BROWSER_DATA_LIST_MEMBERS)
};

// The service's list configuration a new request names; the string refers to this text until set.
inline constexpr char kDefaultListConfigName[] = "default";

// A new request asks for the "default" list configuration without a limit on its games.
#define FENRA_GM_GET_GAME_LIST_REQUEST_MEMBERS(M)                                                                \
    M(0x92E86D00u, TdfString, ListConfigName, "default", 17)                                                     \
    M(0x9ECA6400u, MatchmakingCriteriaData, ListCriteria)                                                        \
    M(0x9F697200u, TdfString, GameProtocolVersionString, "", 65)                                                 \
    M(0xA67BAF00u, bool, OptionFlag, false)                                                                      \
    M(0xB2387000u, uint32_t, ListCapacity, 0xFFFFFFFFu)                                                          \
    M(0xBAFAAD00u, bool, ListFlag, true)
// ListCapacity starts at 0xFFFFFFFF, the largest uint32, which stands for no limit; a caller that
// wants at most 50 games sets 50. Of the two flags, ListFlag starts true and OptionFlag false.
class GetGameListRequest : public Tdf
{
    // The last argument is a statement for the new object. It makes the name refer to a constant
    // that lives as long as the program; a reference to a local buffer would dangle. The row above
    // spells "default" as well, so the two texts have to be changed together.
    FENRA_GM_CLASS_STARTING(GetGameListRequest, FENRA_GM_GET_GAME_LIST_REQUEST_MEMBERS,
                            mListConfigName.setReference(kDefaultListConfigName);)
};

// The tag 0x9ECA6400 is the criteria record in the request but the uint32 ListId here: a tag has
// its meaning only together with its message.
#define FENRA_GM_GET_GAME_LIST_RESPONSE_MEMBERS(M)                                                               \
    M(0x9ECA6400u, uint32_t, ListId, 0u) M(0xB61E2600u, uint32_t, MaxPossibleFitScore, 0u)
class GetGameListResponse : public Tdf
{
    FENRA_GM_CLASS(GetGameListResponse, FENRA_GM_GET_GAME_LIST_RESPONSE_MEMBERS)
};

// A new request holds ListId 0, so the id from GetGameListResponse has to be set before sending.
#define FENRA_GM_DESTROY_GAME_LIST_REQUEST_MEMBERS(M) M(0x9ECA6400u, uint32_t, ListId, 0u)
class DestroyGameListRequest : public Tdf
{
    FENRA_GM_CLASS(DestroyGameListRequest, FENRA_GM_DESTROY_GAME_LIST_REQUEST_MEMBERS)
};

#define FENRA_GM_GET_USER_SET_GAME_LIST_SUBSCRIPTION_REQUEST_MEMBERS(M) M(0xD73A6400u, FenraObjectId, UserSetId)
// The user set takes the place of the criteria: unlike GetGameListRequest, this record has no
// configuration name, capacity or protocol version.
class GetUserSetGameListSubscriptionRequest : public Tdf
{
    FENRA_GM_CLASS(GetUserSetGameListSubscriptionRequest, FENRA_GM_GET_USER_SET_GAME_LIST_SUBSCRIPTION_REQUEST_MEMBERS)
};

// Games removed from a list, then games added or changed.
#define FENRA_GM_NOTIFY_GAME_LIST_UPDATE_MEMBERS(M)                                                              \
    M(0x92FBA500u, uint8_t, UpdateFlag, uint8_t(0))                                                              \
    M(0x9ECA6400u, uint32_t, ListId, 0u)                                                                         \
    M(0xCA5B7600u, UInt32List, RemovedGameList)                                                                  \
    M(0xD7093400u, GameBrowserMatchDataList, UpdatedGames)
// Removed games come as bare ids, the others as whole match records. Additions and changes share
// one list, so a receiver has to look up the GameId inside each match to tell them apart. With id
// 7 in both lists, removing first leaves the game listed with its new data.
class NotifyGameListUpdate : public Tdf
{
    // UpdateFlag is a uint8_t, not a bool like the flags of GetGameListRequest, so it can carry
    // values other than 0 and 1.
    FENRA_GM_CLASS(NotifyGameListUpdate, FENRA_GM_NOTIFY_GAME_LIST_UPDATE_MEMBERS)
};

// The configuration name has the same tag and size as in GetGameListRequest, so a name that fits
// one request fits the other.
#define FENRA_GM_GET_GAME_DATA_FROM_ID_REQUEST_MEMBERS(M)                                                        \
    M(0x92E86D00u, TdfString, ListConfigName, "default", 17) M(0x9ECCF400u, UInt32List, GameIdList)
class GetGameDataFromIdRequest : public Tdf
{
    // Uses the same constant as GetGameListRequest, so a change of the default name reaches both
    // requests.
    FENRA_GM_CLASS_STARTING(GetGameDataFromIdRequest, FENRA_GM_GET_GAME_DATA_FROM_ID_REQUEST_MEMBERS,
                            mListConfigName.setReference(kDefaultListConfigName);)
};

// GameIdList has the tag 0x9E992C00 here but 0x9ECCF400 in GetGameDataFromIdRequest; a row copied
// from one to the other would carry the wrong tag.
#define FENRA_GM_GET_FULL_GAME_DATA_REQUEST_MEMBERS(M)                                                           \
    M(0x9E992C00u, UInt32List, GameIdList) M(0xC2992C00u, TextList, TextList)
class GetFullGameDataRequest : public Tdf
{
    FENRA_GM_CLASS(GetFullGameDataRequest, FENRA_GM_GET_FULL_GAME_DATA_REQUEST_MEMBERS)
};

// A game with its roster.
#define FENRA_GM_LIST_GAME_DATA_MEMBERS(M)                                                                       \
    M(0x9E1B6500u, ReplicatedGameData, GameData) M(0xC32BF300u, ReplicatedGamePlayerList, GameRoster)
// Built from the replicated records, not the browser ones: GameRoster here is a
// ReplicatedGamePlayerList, so code for a browser game's roster does not fit it.
class ListGameData : public Tdf
{
    FENRA_GM_CLASS(ListGameData, FENRA_GM_LIST_GAME_DATA_MEMBERS)
};
using ListGameDataList = TdfStructVectorOf<ListGameData>;

// Two responses below share this row, so an edit here changes both messages.
#define FENRA_GM_LIST_GAMES_MEMBERS(M) M(0xB2786D00u, ListGameDataList, Games)
class GetFullGameDataResponse : public Tdf
{
    FENRA_GM_CLASS(GetFullGameDataResponse, FENRA_GM_LIST_GAMES_MEMBERS)
};
// Has the same fields as GetFullGameDataResponse but is a separate type, so a handler for one does
// not accept the other.
class ListGamesResponse : public Tdf
{
    FENRA_GM_CLASS(ListGamesResponse, FENRA_GM_LIST_GAMES_MEMBERS)
};

// One game attribute's census entry.
#define FENRA_GM_GAME_ATTRIBUTE_CENSUS_DATA_MEMBERS(M)                                                           \
    M(0x874D2E00u, TdfString, Text1, "", 33)                                                                     \
    M(0x874D3600u, TdfString, Text2, "", 257)                                                                    \
    M(0xBAF9A700u, uint32_t, Count1, 0u)                                                                         \
    M(0xBAF9B000u, uint32_t, Count2, 0u)
// The text sizes 33 and 257 are one more than the 32 and 256 characters that
// GameAttributeCensusDataFromText keeps. The row order is also the field order of the text form.
class GameAttributeCensusData : public Tdf
{
    FENRA_GM_CLASS(GameAttributeCensusData, FENRA_GM_GAME_ATTRIBUTE_CENSUS_DATA_MEMBERS)
};
using GameAttributeCensusDataList = TdfStructVectorOf<GameAttributeCensusData>;

// The counts stand by tag, not by the number in their name: Count2, Count3, Count1, Count4.
#define FENRA_GM_GAME_MANAGER_CENSUS_DATA_MEMBERS(M)                                                             \
    M(0x867B8000u, uint32_t, Count2, 0u)                                                                         \
    M(0x9E18E400u, GameAttributeCensusDataList, GameAttributesData)                                              \
    M(0xAB0B8000u, uint32_t, Count3, 0u)                                                                         \
    M(0xB33B8000u, uint32_t, Count1, 0u)                                                                         \
    M(0xB6DCEE00u, uint32_t, Count4, 0u)
class GameManagerCensusData : public Tdf
{
    // Adds nothing to the fields; the line after it registers the class under a number of its own,
    // which most records here do without.
    FENRA_GM_CLASS(GameManagerCensusData, FENRA_GM_GAME_MANAGER_CENSUS_DATA_MEMBERS)
    FENRA_TDF_REGISTERED(GameManagerCensusData, 0x21239231u)
};

// Its rows come from FENRA_GM_COUNT_MEMBERS, which is not defined in this header, so an edit of
// that list can reach other messages too.
class NumOfPlayerSessionsResponse : public Tdf
{
    FENRA_GM_CLASS(NumOfPlayerSessionsResponse, FENRA_GM_COUNT_MEMBERS)
    FENRA_TDF_REGISTERED(NumOfPlayerSessionsResponse, 0xC943ECC3u)
};

// The longest texts the census text functions make.
constexpr uint32_t kCensusDataTextLength = 511;
// A first text of 32 characters, the comma and a second of 256 make 289, so two texts within the
// census record's limits are joined uncut.
constexpr uint32_t kCensusJoinedTextLength = 290;
// "text1,text2,count1,count2" with the counts in decimal, cut to at most 511 characters and to
// the destination's size; returns its length.
uint32_t GameAttributeCensusDataToText(const GameAttributeCensusData& data, char* destination, uint32_t size);
// The reverse: the first text is cut to 32 characters, the second to 256, and the counts are
// read as decimal. A text without four fields or with a count that is not a decimal uint32 is
// refused (false) and leaves data as it was; false too when a text cannot be stored.
bool GameAttributeCensusDataFromText(const char* text, GameAttributeCensusData& data);
// first + "," + second, cut to at most 290 characters and to the destination's size; returns its
// length.
uint32_t JoinCensusTexts(const char* first, const char* second, char* destination, uint32_t size);
} // namespace Fenra::GameManager
