#pragma once
#include <cstdint>

#include "online/gamemanager/messages/matchmaking_criteria_messages.h"

// The progress a running matchmaking session reports: per rule what it currently accepts, and
// how far the find-game and create-game sides have come. The client passes these on to the title.
namespace Fenra::GameManager
{
#define FENRA_GM_GAME_SIZE_RULE_STATUS_MEMBERS(M)                                                                \
    M(0xC2D87800u, uint32_t, MaxPlayerCapacity, 0u) M(0xC2DA6E00u, uint32_t, MinPlayerCount, 0u)
class GameSizeRuleStatus : public Tdf
{
    FENRA_GM_CLASS(GameSizeRuleStatus, FENRA_GM_GAME_SIZE_RULE_STATUS_MEMBERS)
};

// The sizes one team accepts.
#define FENRA_GM_TEAM_SIZE_STATUS_MEMBERS(M)                                                                     \
    M(0xD2586D00u, uint16_t, TeamId, uint16_t(0))                                                                \
    M(0xD2D87800u, uint16_t, MaxTeamSize, uint16_t(0))                                                           \
    M(0xD2DA6E00u, uint16_t, MinTeamSize, uint16_t(0))
class TeamSizeStatus : public Tdf
{
    FENRA_GM_CLASS(TeamSizeStatus, FENRA_GM_TEAM_SIZE_STATUS_MEMBERS)
};
using TeamSizeStatusList = TdfStructVectorOf<TeamSizeStatus>;

#define FENRA_GM_TEAM_SIZE_RULE_STATUS_MEMBERS(M) M(0xD2586D00u, TeamSizeStatusList, AcceptableTeamSizeVector)
class TeamSizeRuleStatus : public Tdf
{
    FENRA_GM_CLASS(TeamSizeRuleStatus, FENRA_GM_TEAM_SIZE_RULE_STATUS_MEMBERS)
};

#define FENRA_GM_SKILL_RULE_STATUS_MEMBERS(M)                                                                    \
    M(0xBA1B6500u, TdfString, RuleName, "", 33)                                                                  \
    M(0xCEBB6E00u, int32_t, MinSkillAccepted, 0)                                                                 \
    M(0xCEBB7800u, int32_t, MaxSkillAccepted, 0)
class SkillRuleStatus : public Tdf
{
    FENRA_GM_CLASS(SkillRuleStatus, FENRA_GM_SKILL_RULE_STATUS_MEMBERS)
};
using SkillRuleStatusMap = TdfPrimitiveMap<TdfString, SkillRuleStatus>;

// The ranked values matched so far, one bit each.
#define FENRA_GM_RANK_RULE_STATUS_MEMBERS(M) M(0xCB686C00u, uint8_t, MatchedRankFlags, uint8_t(0))
class RankRuleStatus : public Tdf
{
    FENRA_GM_CLASS(RankRuleStatus, FENRA_GM_RANK_RULE_STATUS_MEMBERS)
};

#define FENRA_GM_DNF_RULE_STATUS_MEMBERS(M)                                                                      \
    M(0xB64BA600u, int32_t, MaxDNFAccepted, 0) M(0xE24BA600u, int32_t, MinDNFAccepted, 0)
class DNFRuleStatus : public Tdf
{
    FENRA_GM_CLASS(DNFRuleStatus, FENRA_GM_DNF_RULE_STATUS_MEMBERS)
};

#define FENRA_GM_HOST_BALANCE_RULE_STATUS_MEMBERS(M)                                                             \
    M(0x8B686C00u, HostBalanceValue, MatchedHostBalanceValue, HostBalanceValue(0))
class HostBalanceRuleStatus : public Tdf
{
    FENRA_GM_CLASS(HostBalanceRuleStatus, FENRA_GM_HOST_BALANCE_RULE_STATUS_MEMBERS)
};

#define FENRA_GM_HOST_VIABILITY_RULE_STATUS_MEMBERS(M)                                                           \
    M(0xDB686C00u, HostViabilityValue, MatchedHostViabilityValue, HostViabilityValue(0))
class HostViabilityRuleStatus : public Tdf
{
    FENRA_GM_CLASS(HostViabilityRuleStatus, FENRA_GM_HOST_VIABILITY_RULE_STATUS_MEMBERS)
};

// The ping sites the rule accepts.
#define FENRA_GM_DESIRED_VALUES_MEMBERS(M) M(0xDA1B3500u, TextList, DesiredValues)
class PingSiteRuleStatus : public Tdf
{
    FENRA_GM_CLASS(PingSiteRuleStatus, FENRA_GM_DESIRED_VALUES_MEMBERS)
};

#define FENRA_GM_GENERIC_RULE_STATUS_MEMBERS(M)                                                                  \
    M(0xBA1B6500u, TdfString, RuleName, "", 33) FENRA_GM_DESIRED_VALUES_MEMBERS(M)
class GenericRuleStatus : public Tdf
{
    FENRA_GM_CLASS(GenericRuleStatus, FENRA_GM_GENERIC_RULE_STATUS_MEMBERS)
};
using GenericRuleStatusMap = TdfPrimitiveMap<TdfString, GenericRuleStatus>;

#define FENRA_GM_GEO_LOCATION_RULE_STATUS_MEMBERS(M) M(0x929CF400u, uint32_t, GeoLocationValue, 0u)
class GeoLocationRuleStatus : public Tdf
{
    FENRA_GM_CLASS(GeoLocationRuleStatus, FENRA_GM_GEO_LOCATION_RULE_STATUS_MEMBERS)
};

#define FENRA_GM_UED_RULE_STATUS_MEMBERS(M)                                                                      \
    M(0x86D87800u, int32_t, MaxUEDValueAccepted, 0)                                                              \
    M(0x86DA6E00u, int32_t, MinUEDValueAccepted, 0)                                                              \
    M(0xB7596400u, int32_t, UEDValue, 0)                                                                         \
    M(0xBA1B6500u, TdfString, RuleName, "", 33)
class UEDRuleStatus : public Tdf
{
    FENRA_GM_CLASS(UEDRuleStatus, FENRA_GM_UED_RULE_STATUS_MEMBERS)
};
using UEDRuleStatusMap = TdfPrimitiveMap<TdfString, UEDRuleStatus>;

#define FENRA_GM_FIND_GAME_STATUS_MEMBERS(M) M(0x9EED6D00u, uint32_t, GameCount, 0u)
class FindGameStatus : public Tdf
{
    FENRA_GM_CLASS(FindGameStatus, FENRA_GM_FIND_GAME_STATUS_MEMBERS)
};

#define FENRA_GM_CREATE_GAME_STATUS_MEMBERS(M)                                                                   \
    M(0x976CF400u, BitField, CreateGameFlags)                                                                    \
    M(0xB6DCEE00u, uint32_t, PlayerCount, 0u)                                                                    \
    M(0xBAFB7000u, uint32_t, SessionCount, 0u)
class CreateGameStatus : public Tdf
{
public:
    // The create-game side's flag word; the client names none of its bits.
    class BitField : public TdfBitfield
    {
    };
    FENRA_GM_CLASS(CreateGameStatus, FENRA_GM_CREATE_GAME_STATUS_MEMBERS)
};

// Two records without members: an empty structure on the wire, read from any structure.
#define FENRA_GM_NO_MEMBERS(M)
class MatchmakingCustomAsyncStatus : public Tdf
{
    FENRA_GM_CLASS(MatchmakingCustomAsyncStatus, FENRA_GM_NO_MEMBERS)
};
class PlaylistRuleStatus : public Tdf
{
    FENRA_GM_CLASS(PlaylistRuleStatus, FENRA_GM_NO_MEMBERS)
};

#define FENRA_GM_MATCHMAKING_ASYNC_STATUS_MEMBERS(M)                                                             \
    M(0x8E7CC000u, CreateGameStatus, CreateGameStatus)                                                           \
    M(0x8F5CF400u, MatchmakingCustomAsyncStatus, CustomAsyncStatus)                                              \
    M(0x92E9B300u, DNFRuleStatus, DNFRuleStatus)                                                                 \
    M(0x9A7CC000u, FindGameStatus, FindGameStatus)                                                               \
    M(0x9E5BF300u, GeoLocationRuleStatus, GeoLocationRuleStatus)                                                 \
    M(0x9F292100u, GenericRuleStatusMap, GenericRuleStatusMap)                                                   \
    M(0x9F3CA400u, GameSizeRuleStatus, GameSizeRuleStatus)                                                       \
    M(0xA22CA400u, HostBalanceRuleStatus, HostBalanceRuleStatus)                                                 \
    M(0xA36CA400u, HostViabilityRuleStatus, HostViabilityRuleStatus)                                             \
    M(0xC33CB300u, PingSiteRuleStatus, PingSiteRuleStatus)                                                       \
    M(0xCB292100u, RankRuleStatus, RankRuleStatus)                                                               \
    M(0xCEBCB300u, SkillRuleStatusMap, SkillRuleStatusMap)                                                       \
    M(0xD33CB300u, TeamSizeRuleStatus, TeamSizeRuleStatus)                                                       \
    M(0xD6593300u, UEDRuleStatusMap, UEDRuleStatusMap)
class MatchmakingAsyncStatus : public Tdf
{
    FENRA_GM_CLASS(MatchmakingAsyncStatus, FENRA_GM_MATCHMAKING_ASYNC_STATUS_MEMBERS)
};
using MatchmakingAsyncStatusList = TdfStructVectorOf<MatchmakingAsyncStatus>;

// The user session is 0xFFFFFFFF, none, unless the service names one; the client does not read it.
#define FENRA_GM_NOTIFY_MATCHMAKING_ASYNC_STATUS_MEMBERS(M)                                                      \
    M(0x873A6C00u, MatchmakingAsyncStatusList, MatchmakingAsyncStatusList)                                       \
    M(0xB73A6400u, uint32_t, SessionId, 0u)                                                                      \
    M(0xD73A6400u, uint32_t, UserSessionId, 0xFFFFFFFFu)
class NotifyMatchmakingAsyncStatus : public Tdf
{
    FENRA_GM_CLASS(NotifyMatchmakingAsyncStatus, FENRA_GM_NOTIFY_MATCHMAKING_ASYNC_STATUS_MEMBERS)
};
} // namespace Fenra::GameManager
