#pragma once
#include <cstdint>

#include "online/gamemanager/messages/matchmaking_criteria_messages.h"

// The start and cancellation of a matchmaking session, its failure, and the setup contexts a
// game found or made by matchmaking arrives with.
namespace Fenra::GameManager
{
#define FENRA_GM_START_MATCHMAKING_REQUEST_MEMBERS(M)                                                            \
    M(0x874D3200u, TdfStringMap, GameAttribs)                                                                    \
    M(0x8B4C2C00u, FenraObjectId, UserGroupId)                                                                   \
    M(0x8F2A7400u, MatchmakingCriteriaData, CriteriaData)                                                        \
    M(0x935C8000u, uint32_t, SessionDuration, 0u)                                                                \
    M(0x963CA900u, TdfStringMap, MeshAttribs)                                                                    \
    M(0x9EE86D00u, TdfString, GameName, "", 33)                                                                  \
    M(0x9F397400u, GameSettings, GameSettings)                                                                   \
    M(0x9F697200u, TdfString, GameProtocolVersionString, "", 65)                                                 \
    M(0xA67BAF00u, bool, OptionFlag, false)                                                                      \
    M(0xB6F92500u, SessionMode, SessionMode)                                                                     \
    M(0xBB4BF000u, GameNetworkTopology, NetworkTopology, CLIENT_SERVER_PEER_HOSTED)                              \
    M(0xC21D3400u, TdfStringMap, PlayerAttribs)                                                                  \
    M(0xC2CCF400u, Int64List, UserIdList)                                                                        \
    M(0xC2D87800u, uint16_t, MaxPlayerCapacity, uint16_t(0))                                                     \
    M(0xC2E97400u, NetworkAddress, PlayerNetworkAddress)                                                         \
    M(0xC6387000u, uint16_t, QueueCapacity, uint16_t(0))                                                         \
    M(0xCE992C00u, UInt32List, SessionIdList)                                                                    \
    M(0xDAFA7000u, VoipTopology, VoipNetwork, VOIP_DISABLED)
class StartMatchmakingRequest : public Tdf
{
public:
    // The ways the session may end, finding a game or creating one; the service's bits.
    class SessionMode : public TdfBitfield
    {
    };
    FENRA_GM_CLASS(StartMatchmakingRequest, FENRA_GM_START_MATCHMAKING_REQUEST_MEMBERS)
};

#define FENRA_GM_MATCHMAKING_SESSION_ID_MEMBERS(M) M(0xB73A6400u, uint32_t, SessionId, 0u)
class StartMatchmakingResponse : public Tdf
{
    FENRA_GM_CLASS(StartMatchmakingResponse, FENRA_GM_MATCHMAKING_SESSION_ID_MEMBERS)
};

// The service's reason for refusing the criteria.
#define FENRA_GM_MATCHMAKING_CRITERIA_ERROR_MEMBERS(M) M(0xB739C000u, TdfString, ErrMessage, "", 161)
class MatchmakingCriteriaError : public Tdf
{
    FENRA_GM_CLASS(MatchmakingCriteriaError, FENRA_GM_MATCHMAKING_CRITERIA_ERROR_MEMBERS)
};

class CancelMatchmakingRequest : public Tdf
{
    FENRA_GM_CLASS(CancelMatchmakingRequest, FENRA_GM_MATCHMAKING_SESSION_ID_MEMBERS)
};

// A user session of 0xFFFFFFFF is none, also when the service leaves it out.
#define FENRA_GM_NOTIFY_MATCHMAKING_FAILED_MEMBERS(M)                                                            \
    M(0xB61E2600u, uint32_t, MaxPossibleFitScore, 0u)                                                            \
    M(0xB73A6400u, uint32_t, SessionId, 0u)                                                                      \
    M(0xCB3B3400u, MatchmakingResult, MatchmakingResult, MatchmakingResult(0))                                   \
    M(0xD73A6400u, uint32_t, UserSessionId, 0xFFFFFFFFu)
class NotifyMatchmakingFailed : public Tdf
{
    FENRA_GM_CLASS(NotifyMatchmakingFailed, FENRA_GM_NOTIFY_MATCHMAKING_FAILED_MEMBERS)
};

// The game came from the user's own matchmaking session.
#define FENRA_GM_MATCHMAKING_SETUP_CONTEXT_MEMBERS(M)                                                            \
    M(0x9A9D0000u, uint32_t, FitScore, 0u) FENRA_GM_NOTIFY_MATCHMAKING_FAILED_MEMBERS(M)
class MatchmakingSetupContext : public Tdf
{
    FENRA_GM_CLASS(MatchmakingSetupContext, FENRA_GM_MATCHMAKING_SETUP_CONTEXT_MEMBERS)
};

// The game came from another user's session run for the user's group.
#define FENRA_GM_INDIRECT_MATCHMAKING_SETUP_CONTEXT_MEMBERS(M)                                                   \
    M(0x9A9D0000u, uint32_t, FitScore, 0u)                                                                       \
    M(0x9F2A6400u, FenraObjectId, ObjectId)                                                                      \
    FENRA_GM_NOTIFY_MATCHMAKING_FAILED_MEMBERS(M)
class IndirectMatchmakingSetupContext : public Tdf
{
    FENRA_GM_CLASS(IndirectMatchmakingSetupContext, FENRA_GM_INDIRECT_MATCHMAKING_SETUP_CONTEXT_MEMBERS)
};

#define FENRA_GM_MATCHMAKING_DEDICATED_SERVER_OVERRIDE_REQUEST_MEMBERS(M)                                        \
    M(0x9E990000u, uint32_t, GameId, 0u) M(0xC2990000u, int64_t, PlayerId, int64_t(0))
class MatchmakingDedicatedServerOverrideRequest : public Tdf
{
    FENRA_GM_CLASS(MatchmakingDedicatedServerOverrideRequest,
                   FENRA_GM_MATCHMAKING_DEDICATED_SERVER_OVERRIDE_REQUEST_MEMBERS)
};

#define FENRA_GM_COUNT_MEMBERS(M) M(0xBAFB6D00u, uint32_t, Count, 0u)
class NumOfMatchmakingResponse : public Tdf
{
    FENRA_GM_CLASS(NumOfMatchmakingResponse, FENRA_GM_COUNT_MEMBERS)
    FENRA_TDF_REGISTERED(NumOfMatchmakingResponse, 0x95EBFC4Du)
};
} // namespace Fenra::GameManager
