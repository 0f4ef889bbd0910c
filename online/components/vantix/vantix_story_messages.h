/*
 * Builds the story, speedwall and bounty messages as Tdf subclasses, each from one member table
 * that a class macro expands into storage, accessors and the visiting order used for the wire. A
 * table is itself a macro taking M, so the same rows serve every expansion the Tdf macros make of
 * them. Rows are written in rising tag order, and both the visit and the encoded bytes follow that
 * order. Element classes come before the lists and by-value members that name them, so a row class
 * has to stay above its response. The lists of UInt32List and TextList are shared aliases, while
 * nested messages travel through TdfStructVectorOf.
 */
#pragma once
#include <cstdint>

#include "online/client/tdf/tdf_class.h"
#include "online/client/tdf/tdf_collections.h"
#include "online/components/vantix/vantix_messages.h"

// The rest of the rivalry message set: stories and friends play, speedwalls asked for per event,
// in aggregate or per core statistic, road-rule speedwalls and the bounty-and-busts aggregate.
// No command of the game carries them; like the best-score messages none is registered. Members
// the service gives no name are named after what they appear to hold.
namespace Fenra::PRV
{
// A generated class over its member table, unregistered; INIT is the constructor's body.
#define FENRA_VANTIX_STORY_CLASS(Class, MEMBERS)                                                                          \
    class Class : public Tdf                                                                                     \
    {                                                                                                            \
        FENRA_TDF_CLASS(Class, "Fenra::PRV::" #Class, MEMBERS)                                                   \
    };
// Needed where a new message must start with a value other than the default its table declares.
// The two are separate: the table default is what a decode puts in a member the sender left out,
// while INIT runs only at construction. The speedwall, core-stat and road-rules requests use it
// for mVehicleType, so a fresh one holds VEHICLE_TYPE_COP, which is 1, and turns to 0 after
// decoding bytes without that tag. INIT is pasted as statements, so it carries its own semicolon,
// and a comma outside parentheses would split it into a further macro argument.
#define FENRA_VANTIX_STORY_CLASS_STARTING(Class, MEMBERS, INIT)                                                           \
    class Class : public Tdf                                                                                     \
    {                                                                                                            \
        FENRA_TDF_CLASS_STARTING(Class, "Fenra::PRV::" #Class, MEMBERS, INIT)                                    \
    };

using UInt32List = TdfCollection<uint32_t>;
using TextList = TdfCollection<TdfString>;

// Columns are tag, type, member name, declared default and, for texts, a limit; the map has no
// default column and starts empty. The upper three tag bytes go on the wire, followed by a wire
// type byte: UserId 10 under 0x8ACA6400 is written 8A CA 64 00 0A. A tag has meaning only inside
// its class: 0xD29B6500 is a text here but an int32_t in WisdomOfCrowdsStory and the speedwall
// rows. Changing a tag or type therefore changes what the other side reads, and a new row belongs
// at its place in tag order.
#define FENRA_PRV_STORY_MEMBERS(M)                                                                               \
    M(0x8ACA6400u, int64_t, UserId, int64_t(0))                                                                  \
    M(0x9768B900u, int32_t, EventValue1, 0)                                                                      \
    M(0x976BB400u, uint32_t, EventId, 0u)                                                                        \
    M(0x976D2D00u, int32_t, EventValue2, 0)                                                                      \
    M(0x9E5B8000u, TdfString, GameText, "", 33)                                                                  \
    M(0xC21CAD00u, TdfStringMap, Parameters)                                                                     \
    M(0xC2FCF400u, int64_t, OtherUserId, int64_t(0))                                                             \
    M(0xC32A6F00u, uint32_t, StoryValue, 0u)                                                                     \
    M(0xCF58AA00u, TdfString, StoryText, "", 33)                                                                 \
    M(0xD29B6500u, TdfString, Score, "", 33)
// Story comes first because StoryResponse and FriendsPlayResponse list it and SingleStoryResponse
// embeds it, which needs the complete type. The first argument is also turned into text, giving
// the class name "Story" and the full name "Fenra::PRV::Story", so renaming the class renames both
// strings. A table row named EventId yields getEventId and setEventId over mEventId, while
// Parameters is filled in place through its getter. The class declares no id, so it reports id 0
// and counts as unregistered.
FENRA_VANTIX_STORY_CLASS(Story, FENRA_PRV_STORY_MEMBERS)

#define FENRA_PRV_WISDOM_OF_CROWDS_STORY_MEMBERS(M)                                                              \
    M(0x8AED3900u, int32_t, CrowdValue, 0)                                                                       \
    M(0x976BB400u, uint32_t, EventId, 0u)                                                                        \
    M(0x9B293300u, uint8_t, CrowdFlags, uint8_t(0))                                                              \
    M(0x9E5B8000u, TdfString, GameText, "", 33)                                                                  \
    M(0xD29B6500u, int32_t, Score, 0)
FENRA_VANTIX_STORY_CLASS(WisdomOfCrowdsStory, FENRA_PRV_WISDOM_OF_CROWDS_STORY_MEMBERS)

#define FENRA_PRV_STORY_REQUEST_MEMBERS(M)                                                                       \
    M(0x8ACA6400u, int64_t, UserId, int64_t(0))                                                                  \
    M(0x9E5B8000u, TdfString, GameText, "", 33)
FENRA_VANTIX_STORY_CLASS(StoryRequest, FENRA_PRV_STORY_REQUEST_MEMBERS)

#define FENRA_PRV_SINGLE_STORY_REQUEST_MEMBERS(M)                                                                \
    M(0x8ACA6400u, int64_t, UserId, int64_t(0))                                                                  \
    M(0x976BB400u, uint32_t, EventId, 0u)                                                                        \
    M(0x9B2BA400u, bool, Flag, false)                                                                            \
    M(0x9E5B8000u, TdfString, GameText, "", 33)                                                                  \
    M(0xC2FCF400u, int64_t, OtherUserId, int64_t(0))
FENRA_VANTIX_STORY_CLASS(SingleStoryRequest, FENRA_PRV_SINGLE_STORY_REQUEST_MEMBERS)

#define FENRA_PRV_MULTIPLE_STORY_REQUEST_MEMBERS(M)                                                              \
    M(0x8ACA6400u, int64_t, UserId, int64_t(0))                                                                  \
    M(0x976D3300u, UInt32List, EventIds)                                                                         \
    M(0x9B2BA400u, bool, Flag, false)                                                                            \
    M(0x9E5BB300u, TextList, GameTexts)                                                                          \
    M(0xD7397200u, bool, UserFlag, false)
FENRA_VANTIX_STORY_CLASS(MultipleStoryRequest, FENRA_PRV_MULTIPLE_STORY_REQUEST_MEMBERS)

#define FENRA_PRV_STORY_RESPONSE_MEMBERS(M) M(0xCF4BF200u, TdfStructVectorOf<Story>, Stories)
FENRA_VANTIX_STORY_CLASS(StoryResponse, FENRA_PRV_STORY_RESPONSE_MEMBERS)

// Holds its story by value.
#define FENRA_PRV_SINGLE_STORY_RESPONSE_MEMBERS(M) M(0xCF4BF200u, Story, Story)
FENRA_VANTIX_STORY_CLASS(SingleStoryResponse, FENRA_PRV_SINGLE_STORY_RESPONSE_MEMBERS)

// A user id and a message of any registered class.
#define FENRA_PRV_VANTIX_FENRA_ID_TDF_PAIR_MEMBERS(M)                                                            \
    M(0x8ACA6400u, int64_t, UserId, int64_t(0))                                                                  \
    M(0xCA5C2F00u, VariableTdf, Message)
FENRA_VANTIX_STORY_CLASS(VantixFenraIdTdfPair, FENRA_PRV_VANTIX_FENRA_ID_TDF_PAIR_MEMBERS)

// Flag starts true and its declared default is true: a decode without it keeps true.
#define FENRA_PRV_VANTIX_GENERATE_STORIES_REQUEST_MEMBERS(M)                                                     \
    M(0x9B2BA400u, bool, Flag, true)                                                                             \
    M(0xB7492600u, TdfStructVectorOf<VantixFenraIdTdfPair>, VariableTdfs)                                        \
    M(0xBEEB0000u, bool, OtherFlag, false)
FENRA_VANTIX_STORY_CLASS(VantixGenerateStoriesRequest, FENRA_PRV_VANTIX_GENERATE_STORIES_REQUEST_MEMBERS)

#define FENRA_PRV_FRIENDS_PLAY_REQUEST_MEMBERS(M) M(0x8ACA6400u, int64_t, UserId, int64_t(0))
FENRA_VANTIX_STORY_CLASS(FriendsPlayRequest, FENRA_PRV_FRIENDS_PLAY_REQUEST_MEMBERS)

#define FENRA_PRV_FRIENDS_PLAY_RESPONSE_MEMBERS(M)                                                               \
    M(0xCF4BF200u, TdfStructVectorOf<Story>, Stories)                                                            \
    M(0xDE9CE400u, TdfStructVectorOf<WisdomOfCrowdsStory>, WisdomOfCrowdsData)
FENRA_VANTIX_STORY_CLASS(FriendsPlayResponse, FENRA_PRV_FRIENDS_PLAY_RESPONSE_MEMBERS)

// The side starts at the cop side, yet a received request that leaves it out reads 0.
#define FENRA_PRV_SPEEDWALL_REQUEST_MEMBERS(M)                                                                   \
    M(0x8ACA6400u, int64_t, UserId, int64_t(0))                                                                  \
    M(0x976BB400u, uint32_t, EventId, 0u)                                                                        \
    M(0xD39C2500u, TdfString, StatName, "", 33)                                                                  \
    M(0xDA5D3900u, VehicleType, VehicleType, VehicleType(0))
FENRA_VANTIX_STORY_CLASS_STARTING(SpeedwallRequest, FENRA_PRV_SPEEDWALL_REQUEST_MEMBERS, mVehicleType = VEHICLE_TYPE_COP;)

#define FENRA_PRV_SPEEDWALL_RESPONSE_ROW_MEMBERS(M)                                                              \
    M(0x874B7000u, uint16_t, Rank, uint16_t(0))                                                                  \
    M(0x8ACA6400u, int64_t, UserId, int64_t(0))                                                                  \
    M(0x8AED3900u, int32_t, RowValue, 0)                                                                         \
    M(0xD29B6500u, int32_t, Score, 0)                                                                            \
    M(0xDA5A2900u, uint32_t, VehicleId, 0u)                                                                      \
    M(0xDE9B8000u, uint32_t, When, 0u)
FENRA_VANTIX_STORY_CLASS(SpeedwallResponseRow, FENRA_PRV_SPEEDWALL_RESPONSE_ROW_MEMBERS)

#define FENRA_PRV_SPEEDWALL_RESPONSE_MEMBERS(M) M(0xCAFDF300u, TdfStructVectorOf<SpeedwallResponseRow>, Speedwall)
FENRA_VANTIX_STORY_CLASS(SpeedwallResponse, FENRA_PRV_SPEEDWALL_RESPONSE_MEMBERS)

#define FENRA_PRV_MULTIPLE_SPEEDWALL_REQUEST_MEMBERS(M)                                                          \
    M(0x8ACA6400u, int64_t, UserId, int64_t(0))                                                                  \
    M(0xCA5C4000u, TdfStructVectorOf<SpeedwallRequest>, Speedwalls)
FENRA_VANTIX_STORY_CLASS(MultipleSpeedwallRequest, FENRA_PRV_MULTIPLE_SPEEDWALL_REQUEST_MEMBERS)

#define FENRA_PRV_MULTIPLE_SPEEDWALL_RESPONSE_MEMBERS(M)                                                         \
    M(0xCAFDF300u, TdfStructVectorOf<SpeedwallResponse>, Speedwalls)
FENRA_VANTIX_STORY_CLASS(MultipleSpeedwallResponse, FENRA_PRV_MULTIPLE_SPEEDWALL_RESPONSE_MEMBERS)

#define FENRA_PRV_AGGREGATE_SPEEDWALL_REQUEST_MEMBERS(M)                                                         \
    M(0x8ACA6400u, int64_t, UserId, int64_t(0))                                                                  \
    M(0xC2CCF400u, uint32_t, Count, 0u)                                                                          \
    M(0xD39C2500u, TdfString, StatName, "", 33)
FENRA_VANTIX_STORY_CLASS(AggregateSpeedwallRequest, FENRA_PRV_AGGREGATE_SPEEDWALL_REQUEST_MEMBERS)

#define FENRA_PRV_AGGREGATE_SPEEDWALL_RESPONSE_ROW_MEMBERS(M)                                                    \
    M(0x8ACA6400u, int64_t, UserId, int64_t(0))                                                                  \
    M(0xBB5B4000u, uint8_t, Kind, uint8_t(0))                                                                    \
    M(0xD2FD2200u, int32_t, Total, 0)                                                                            \
    M(0xD2FD2C00u, int32_t, Tally, 0)
FENRA_VANTIX_STORY_CLASS(AggregateSpeedwallResponseRow, FENRA_PRV_AGGREGATE_SPEEDWALL_RESPONSE_ROW_MEMBERS)

#define FENRA_PRV_AGGREGATE_SPEEDWALL_RESPONSE_MEMBERS(M)                                                        \
    M(0xCAFDF300u, TdfStructVectorOf<AggregateSpeedwallResponseRow>, Speedwall)
FENRA_VANTIX_STORY_CLASS(AggregateSpeedwallResponse, FENRA_PRV_AGGREGATE_SPEEDWALL_RESPONSE_MEMBERS)

#define FENRA_PRV_CORE_STAT_SPEEDWALL_REQUEST_MEMBERS(M)                                                         \
    M(0x8ACA6400u, int64_t, UserId, int64_t(0))                                                                  \
    M(0xD39C2500u, TdfString, StatName, "", 33)                                                                  \
    M(0xDA5D3900u, VehicleType, VehicleType, VehicleType(0))
FENRA_VANTIX_STORY_CLASS_STARTING(CoreStatSpeedwallRequest, FENRA_PRV_CORE_STAT_SPEEDWALL_REQUEST_MEMBERS,
                         mVehicleType = VEHICLE_TYPE_COP;)

#define FENRA_PRV_CORE_STAT_SPEEDWALL_RESPONSE_ROW_MEMBERS(M)                                                    \
    M(0x8ACA6400u, int64_t, UserId, int64_t(0))                                                                  \
    M(0xDA1B0000u, uint32_t, Value, 0u)
FENRA_VANTIX_STORY_CLASS(CoreStatSpeedwallResponseRow, FENRA_PRV_CORE_STAT_SPEEDWALL_RESPONSE_ROW_MEMBERS)

#define FENRA_PRV_CORE_STAT_SPEEDWALL_RESPONSE_MEMBERS(M)                                                        \
    M(0xCAFDF300u, TdfStructVectorOf<CoreStatSpeedwallResponseRow>, Speedwall)
FENRA_VANTIX_STORY_CLASS(CoreStatSpeedwallResponse, FENRA_PRV_CORE_STAT_SPEEDWALL_RESPONSE_MEMBERS)

#define FENRA_PRV_ROAD_RULES_REQUEST_MEMBERS(M)                                                                  \
    M(0x8ACA6400u, int64_t, UserId, int64_t(0))                                                                  \
    M(0xDA5D3900u, VehicleType, VehicleType, VehicleType(0))
FENRA_VANTIX_STORY_CLASS_STARTING(RoadRulesRequest, FENRA_PRV_ROAD_RULES_REQUEST_MEMBERS, mVehicleType = VEHICLE_TYPE_COP;)

#define FENRA_PRV_ROAD_RULE_SPEEDWALL_ROW_MEMBERS(M)                                                             \
    M(0x8ACA6400u, int64_t, UserId, int64_t(0))                                                                  \
    M(0xD29B6500u, int32_t, Score, 0)                                                                            \
    M(0xD7093400u, uint32_t, When, 0u)                                                                           \
    M(0xDA5A2900u, uint32_t, VehicleId, 0u)
FENRA_VANTIX_STORY_CLASS(RoadRuleSpeedwallRow, FENRA_PRV_ROAD_RULE_SPEEDWALL_ROW_MEMBERS)

#define FENRA_PRV_ROAD_RULE_SPEEDWALL_MEMBERS(M)                                                                 \
    M(0xCAF86400u, uint32_t, RoadId, 0u)                                                                         \
    M(0xCAFDF300u, TdfStructVectorOf<RoadRuleSpeedwallRow>, Speedwall)
FENRA_VANTIX_STORY_CLASS(RoadRuleSpeedwall, FENRA_PRV_ROAD_RULE_SPEEDWALL_MEMBERS)

#define FENRA_PRV_ROAD_RULES_RESPONSE_MEMBERS(M) M(0xCAFDF300u, TdfStructVectorOf<RoadRuleSpeedwall>, Speedwalls)
FENRA_VANTIX_STORY_CLASS(RoadRulesResponse, FENRA_PRV_ROAD_RULES_RESPONSE_MEMBERS)

#define FENRA_PRV_AGGREGATE_BOUNTY_AND_BUSTS_REQUEST_MEMBERS(M)                                                  \
    M(0x8ACA6400u, int64_t, UserId, int64_t(0))                                                                  \
    M(0x9ECBE200u, bool, Flag, false)
FENRA_VANTIX_STORY_CLASS(AggregateBountyAndBustsRequest, FENRA_PRV_AGGREGATE_BOUNTY_AND_BUSTS_REQUEST_MEMBERS)

#define FENRA_PRV_AGGREGATE_BOUNTY_AND_BUSTS_RESPONSE_MEMBERS(M)                                                 \
    M(0x8B5CF400u, int32_t, Value3, 0)                                                                           \
    M(0x8E2D3900u, int32_t, Value1, 0)                                                                           \
    M(0x9738F000u, int32_t, Value4, 0)                                                                           \
    M(0xCA2D3900u, int32_t, Value2, 0)
FENRA_VANTIX_STORY_CLASS(AggregateBountyAndBustsResponse, FENRA_PRV_AGGREGATE_BOUNTY_AND_BUSTS_RESPONSE_MEMBERS)
} // namespace Fenra::PRV
