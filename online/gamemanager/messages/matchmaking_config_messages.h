#pragma once
#include <cstdint>

#include "online/gamemanager/messages/replicated_game_records.h"

// The service's matchmaking configuration: its rules and the fit threshold lists each offers,
// which the criteria may name. The client hands the reply to the title unread.
namespace Fenra::GameManager
{
#define FENRA_GM_RULE_CONFIG_NAME_MEMBER(M) M(0xCAEB6500u, TdfString, Name, "", 33)
#define FENRA_GM_RULE_CONFIG_THRESHOLDS_MEMBERS(M)                                                               \
    M(0xD28B3300u, TextList, FitThresholdNames) M(0xDE7A3400u, uint32_t, ConfigValue, 0u)

#define FENRA_GM_PREDEFINED_RULE_CONFIG_MEMBERS(M)                                                               \
    FENRA_GM_RULE_CONFIG_NAME_MEMBER(M) FENRA_GM_RULE_CONFIG_THRESHOLDS_MEMBERS(M)
class PredefinedRuleConfig : public Tdf
{
    FENRA_GM_CLASS(PredefinedRuleConfig, FENRA_GM_PREDEFINED_RULE_CONFIG_MEMBERS)
};
using PredefinedRuleConfigList = TdfStructVectorOf<PredefinedRuleConfig>;

// The ping site rule and the sites it knows.
#define FENRA_GM_PREDEFINED_PING_SITE_RULE_CONFIG_MEMBERS(M)                                                     \
    M(0xC24CA300u, PredefinedRuleConfig, RuleConfig) M(0xC2FCF600u, TextList, PossibleValues)
class PredefinedPingSiteRuleConfig : public Tdf
{
    FENRA_GM_CLASS(PredefinedPingSiteRuleConfig, FENRA_GM_PREDEFINED_PING_SITE_RULE_CONFIG_MEMBERS)
};

// A rule on a game or player attribute; absent, the attribute is a player's.
#define FENRA_GM_GENERIC_RULE_CONFIG_MEMBERS(M)                                                                  \
    M(0x86EB6500u, TdfString, AttributeName, "", 33)                                                             \
    M(0x874E7000u, RuleAttributeType, AttributeType, PLAYER_ATTRIBUTE)                                           \
    M(0xC2FCF600u, TextList, PossibleValues)                                                                     \
    FENRA_GM_RULE_CONFIG_NAME_MEMBER(M)                                                                          \
    FENRA_GM_RULE_CONFIG_THRESHOLDS_MEMBERS(M)
class GenericRuleConfig : public Tdf
{
    FENRA_GM_CLASS(GenericRuleConfig, FENRA_GM_GENERIC_RULE_CONFIG_MEMBERS)
};
using GenericRuleConfigList = TdfStructVectorOf<GenericRuleConfig>;

#define FENRA_GM_GET_MATCHMAKING_CONFIG_RESPONSE_MEMBERS(M)                                                      \
    M(0x9ECCF400u, GenericRuleConfigList, GenericRules)                                                          \
    M(0xC30CF200u, PredefinedPingSiteRuleConfig, PingSiteRuleConfig)                                             \
    M(0xCACCF400u, PredefinedRuleConfigList, PredefinedRules)
class GetMatchmakingConfigResponse : public Tdf
{
    FENRA_GM_CLASS(GetMatchmakingConfigResponse, FENRA_GM_GET_MATCHMAKING_CONFIG_RESPONSE_MEMBERS)
};
} // namespace Fenra::GameManager
