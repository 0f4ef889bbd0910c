/*
 * Declares the nested records that describe what a matchmaking session is looking for. Each record
 * is a Tdf class built from a member-list macro, whose rows give a hex constant, a type, a name
 * and, where needed, a starting value. Small rule records are combined by value, in lists or in a
 * map, into one top-level record that holds them all. A constant identifies a member only within
 * its own record, as several are used again elsewhere for another type. In every list here the
 * rows ascend by that constant.
 */
#pragma once
#include <climits>
#include <cstdint>

#include "online/gamemanager/messages/replicated_game_records.h"

// The criteria a matchmaking session starts with: one preference record per rule the service
// evaluates, and the game's own playlist and car-tier criteria.
namespace Fenra::GameManager
{
// The threshold list, named in the service's matchmaking configuration, that a rule is fitted by.
#define FENRA_GM_FIT_THRESHOLD_MEMBER(M) M(0xD28B2400u, TdfString, FitThresholdName, "", 33)

// A new record asks for unranked games; one decoded without the value has 0, which is none of
// the values' names.
#define FENRA_GM_RANKED_GAME_RULE_PREFS_MEMBERS(M)                                                               \
    FENRA_GM_FIT_THRESHOLD_MEMBER(M)                                                                             \
    M(0xDA1B3500u, RankedGameValue, DesiredRankedGameValue, RankedGameValue(0))
// Its list gives 0 as the value's default while a new object starts at UNRANKED, so a
// default-constructed record and one decoded without the member differ on purpose.
class RankedGameRulePrefs : public Tdf
{
    // The variant with an extra statement is what allows the two starting points. The statement
    // uses the member's real name, which is the listed name with an m in front.
    FENRA_GM_CLASS_STARTING(RankedGameRulePrefs, FENRA_GM_RANKED_GAME_RULE_PREFS_MEMBERS,
                            mDesiredRankedGameValue = UNRANKED;)
};

// The three player counts start at 1, so an untouched record speaks of a game for exactly one
// player. Callers set all three together, because raising the minimum alone to 4 would leave it
// above a maximum of 1.
#define FENRA_GM_GAME_SIZE_RULE_PREFS_MEMBERS(M)                                                                 \
    M(0xA73CE700u, uint8_t, GameSizeFlag, uint8_t(0))                                                            \
    M(0xC2387000u, uint16_t, MaxPlayerCount, uint16_t(1))                                                        \
    M(0xC23BB400u, uint16_t, DesiredPlayerCount, uint16_t(1))                                                    \
    M(0xC2DA6E00u, uint16_t, MinPlayerCount, uint16_t(1))                                                        \
    FENRA_GM_FIT_THRESHOLD_MEMBER(M)
// Carries a desired count between its limits as well as a threshold list, unlike the roster record
// below, which has limits only.
class GameSizeRulePrefs : public Tdf
{
    FENRA_GM_CLASS(GameSizeRulePrefs, FENRA_GM_GAME_SIZE_RULE_PREFS_MEMBERS)
};

// The defaults span the whole 16-bit range, 0 to 65535, so an untouched record excludes no roster
// size. A default of 0 for the maximum would instead leave room for nobody.
#define FENRA_GM_ROSTER_SIZE_RULE_PREFS_MEMBERS(M)                                                               \
    M(0xC2387000u, uint16_t, MaxPlayerCount, uint16_t(0xFFFF)) M(0xC2DA6E00u, uint16_t, MinPlayerCount, uint16_t(0))
// Shares member names and constants with the game size record but not its defaults, so values
// can't be assumed to carry over from one to the other.
class RosterSizeRulePrefs : public Tdf
{
    FENRA_GM_CLASS(RosterSizeRulePrefs, FENRA_GM_ROSTER_SIZE_RULE_PREFS_MEMBERS)
};

// One team's size wish.
#define FENRA_GM_TEAM_SIZE_REQUIREMENTS_MEMBERS(M)                                                               \
    M(0xC2387000u, uint16_t, MaxPlayerCount, uint16_t(0))                                                        \
    M(0xC23BB400u, uint16_t, DesiredPlayerCount, uint16_t(0))                                                    \
    M(0xC2DA6E00u, uint16_t, MinPlayerCount, uint16_t(0))                                                        \
    M(0xD2990000u, uint16_t, TeamId, uint16_t(0))
// Counts start at 0 here, not at 1 as for the whole game, and TeamId says which team they belong
// to. It has no threshold list of its own; that belongs to the record holding the list of teams.
class TeamSizeRequirements : public Tdf
{
    FENRA_GM_CLASS(TeamSizeRequirements, FENRA_GM_TEAM_SIZE_REQUIREMENTS_MEMBERS)
};
using TeamSizeRequirementsList = TdfStructVectorOf<TeamSizeRequirements>;

// TeamId appears here and again in each list element under the same constant. The two belong to
// different records and are set separately.
#define FENRA_GM_TEAM_SIZE_RULE_PREFS_MEMBERS(M)                                                                 \
    M(0xCE4A6600u, uint16_t, TeamSizeSetting, uint16_t(0))                                                       \
    FENRA_GM_FIT_THRESHOLD_MEMBER(M)                                                                             \
    M(0xD2990000u, uint16_t, TeamId, uint16_t(0))                                                                \
    M(0xD2D87000u, TeamSizeRequirementsList, TeamSizeRequirementsVector)
// One threshold list serves the whole record, however many teams the vector holds.
class TeamSizeRulePrefs : public Tdf
{
    FENRA_GM_CLASS(TeamSizeRulePrefs, FENRA_GM_TEAM_SIZE_RULE_PREFS_MEMBERS)
};

// The service's stored skill, or the client's own value when overridden.
#define FENRA_GM_SKILL_RULE_PREFS_MEMBERS(M)                                                                     \
    M(0xCEB93300u, int32_t, SkillValue, 0)                                                                       \
    M(0xCEBCAE00u, TdfString, SkillRuleName, "", 33)                                                             \
    M(0xCF6BF200u, SkillValueOverride, SkillValueOverride, USE_SERVER_SKILL_VALUE)                               \
    FENRA_GM_FIT_THRESHOLD_MEMBER(M)
// SkillValue starts at 0 and the override at USE_SERVER_SKILL_VALUE, so a client that wants its
// own number to count sets both members. SkillRuleName tells the entries apart, since the criteria
// hold a list of these.
class SkillRulePrefs : public Tdf
{
    FENRA_GM_CLASS(SkillRulePrefs, FENRA_GM_SKILL_RULE_PREFS_MEMBERS)
};
using SkillRulePrefsList = TdfStructVectorOf<SkillRulePrefs>;

// The finish rate: 101 when new and when decoded without it.
#define FENRA_GM_DNF_RULE_PREFS_MEMBERS(M) M(0x92E98000u, int32_t, DNFValue, 101)
// Has no threshold list, so the value is all it carries. Since 0 is not the default, a finish rate
// of 0 has to be set explicitly.
class DNFRulePrefs : public Tdf
{
    FENRA_GM_CLASS(DNFRulePrefs, FENRA_GM_DNF_RULE_PREFS_MEMBERS)
};

// Four rules that carry nothing but their threshold list.
class HostBalancingRulePrefs : public Tdf
{
    // The threshold macro takes M just as a member list does, so it can be passed directly as the
    // complete list.
    FENRA_GM_CLASS(HostBalancingRulePrefs, FENRA_GM_FIT_THRESHOLD_MEMBER)
};
// A type of its own although its content equals the record above, so the compiler keeps one rule's
// preferences from being assigned to another's.
class HostViabilityRulePrefs : public Tdf
{
    FENRA_GM_CLASS(HostViabilityRulePrefs, FENRA_GM_FIT_THRESHOLD_MEMBER)
};
class PingSiteRulePrefs : public Tdf
{
    FENRA_GM_CLASS(PingSiteRulePrefs, FENRA_GM_FIT_THRESHOLD_MEMBER)
};
class GeoLocationRuleCriteria : public Tdf
{
    FENRA_GM_CLASS(GeoLocationRuleCriteria, FENRA_GM_FIT_THRESHOLD_MEMBER)
};

// The last row uses the same constant as the ranked game value above, but here it holds a list of
// texts. The enclosing record decides which type is meant.
#define FENRA_GM_GENERIC_RULE_PREFS_MEMBERS(M)                                                                   \
    M(0xBA1B6500u, TdfString, RuleName, "", 33)                                                                  \
    FENRA_GM_FIT_THRESHOLD_MEMBER(M)                                                                             \
    M(0xDA1B3500u, TextList, DesiredValues)
// Describes a rule by name instead of by type, so one class serves any number of rules and
// DesiredValues holds the accepted texts.
class GenericRulePrefs : public Tdf
{
    FENRA_GM_CLASS(GenericRulePrefs, FENRA_GM_GENERIC_RULE_PREFS_MEMBERS)
};
using GenericRulePrefsList = TdfStructVectorOf<GenericRulePrefs>;

// The smallest int32 stands for a limit that is not set.
#define FENRA_GM_UED_RULE_CRITERIA_MEMBERS(M)                                                                    \
    M(0x8F686C00u, int32_t, LowerLimit, INT32_MIN)                                                               \
    M(0xBA1B6500u, TdfString, RuleName, "", 33)                                                                  \
    M(0xBF686C00u, int32_t, UpperLimit, INT32_MIN)                                                               \
    FENRA_GM_FIT_THRESHOLD_MEMBER(M)
// Both limits use the same marker, the upper one too, so test for it before comparing. With
// LowerLimit 10 and UpperLimit unset, a plain range check would see 10 to -2147483648 and match
// nothing. A real limit of that smallest value can't be expressed.
class UEDRuleCriteria : public Tdf
{
    FENRA_GM_CLASS(UEDRuleCriteria, FENRA_GM_UED_RULE_CRITERIA_MEMBERS)
};
using UEDRuleCriteriaMap = TdfPrimitiveMap<TdfString, UEDRuleCriteria>;

// PlaylistId starts at 0, and unlike the limits above it has no separate marker for a value that
// was never set.
#define FENRA_GM_PLAYLIST_CRITERIA_MEMBERS(M) M(0xC2C87900u, int32_t, PlaylistId, 0) FENRA_GM_FIT_THRESHOLD_MEMBER(M)
class PlaylistCriteria : public Tdf
{
    FENRA_GM_CLASS(PlaylistCriteria, FENRA_GM_PLAYLIST_CRITERIA_MEMBERS)
};

// Built like the playlist record: one number starting at 0, and the threshold list it is fitted
// by.
#define FENRA_GM_CAR_CRITERIA_MEMBERS(M) M(0x8E1CB400u, int32_t, CarTier, 0) FENRA_GM_FIT_THRESHOLD_MEMBER(M)
class CarCriteria : public Tdf
{
    FENRA_GM_CLASS(CarCriteria, FENRA_GM_CAR_CRITERIA_MEMBERS)
};

// The game's own criteria: the playlist and the car tier.
#define FENRA_GM_MATCHMAKING_CUSTOM_CRITERIA_DATA_MEMBERS(M)                                                     \
    M(0x8E1CB400u, CarCriteria, CarCriteria) M(0xC2C87900u, PlaylistCriteria, PlaylistCriteria)
// Each member has the name of its type and the constant of the number inside it: 0x8E1CB400 is the
// car record here and CarTier within that record. The nesting level tells them apart.
class MatchmakingCustomCriteriaData : public Tdf
{
    FENRA_GM_CLASS(MatchmakingCustomCriteriaData, FENRA_GM_MATCHMAKING_CUSTOM_CRITERIA_DATA_MEMBERS)
};

// Every rule's record is always present; the lists and the map hold any number of rules.
#define FENRA_GM_MATCHMAKING_CRITERIA_DATA_MEMBERS(M)                                                            \
    M(0x8F5CF400u, MatchmakingCustomCriteriaData, CustomCriteriaData)                                            \
    M(0x92E98000u, DNFRulePrefs, DNFRulePrefs)                                                                   \
    M(0x9E5BC000u, GeoLocationRuleCriteria, GeoLocationRuleCriteria)                                             \
    M(0xBA1D0000u, HostBalancingRulePrefs, HostBalancingRulePrefs)                                               \
    M(0xC33C8000u, PingSiteRulePrefs, PingSiteRulePrefs)                                                         \
    M(0xCA1BAB00u, RankedGameRulePrefs, RankedGameRulePrefs)                                                     \
    M(0xCACCF400u, GenericRulePrefsList, GenericRulePrefsList)                                                   \
    M(0xCB3EB200u, RosterSizeRulePrefs, RosterSizeRulePrefs)                                                     \
    M(0xCE9EA500u, GameSizeRulePrefs, GameSizeRulePrefs)                                                         \
    M(0xCEBB3A00u, SkillRulePrefsList, SkillRulePrefsList)                                                       \
    M(0xD2586D00u, TeamSizeRulePrefs, TeamSizeRulePrefs)                                                         \
    M(0xD6590000u, UEDRuleCriteriaMap, UEDRuleCriteriaMap)                                                       \
    M(0xDA986200u, HostViabilityRulePrefs, HostViabilityRulePrefs)
// Rules with a fixed meaning are single members, while generic and skill rules repeat in lists.
// The map is keyed by a string that stands beside the RuleName inside each of its records, so an
// entry has two names to fill in.
class MatchmakingCriteriaData : public Tdf
{
    FENRA_GM_CLASS(MatchmakingCriteriaData, FENRA_GM_MATCHMAKING_CRITERIA_DATA_MEMBERS)
};
} // namespace Fenra::GameManager
