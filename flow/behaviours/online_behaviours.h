#pragma once
// The states of the flow that create, quick-join, join, leave, launch and disconnect from online
// games: each sends one request to the network module, waits for its result, shows feedback on
// the online message queue and leaves through a named exit. Every object keeps its request
// handle first, right behind the base.
#include <cstdint>

#include "flow/machine/hsm_behaviour.h"
#include "network/network_request.h"

namespace OnlineFlow
{
// Every message the online states push names this sender.
inline constexpr const char* kSender = "ONLINE";
// Visibility codes of a game.
inline constexpr uint32_t kInviteOnly = 2;
inline constexpr uint32_t kFriendsOnly = 3;
inline constexpr uint32_t kPublic = 4;
// The network module's error codes the states answer on their own.
inline constexpr uint32_t kCancelledError = 4;
inline constexpr uint32_t kNoPrivilegeError = 48;
// "Visibility" compared byte for byte; anything else (or nothing) is invite only.
uint32_t VisibilityCode(const char* text);
// The message of a failed join: 43..49 have one each; 0 for other codes.
uint32_t JoinFailureMessage(uint32_t error);
} // namespace OnlineFlow

// HSB_NET_CREATE: creates a game with the selected playlist and car tier.
class HSMBehaviourCreateGame : public HSMBehaviour
{
public:
    static constexpr uint32_t kNoPrivilegeMessage = 623644;
    static constexpr uint32_t kFailedMessage = 264328;

    void OnFirstEnter() override;
    uint32_t ChooseExit() override;
    uint32_t IsFinished() override;
    void OnFinish() override;

    NetworkRequest request;
    uint8_t created = 0;
    uint32_t visibility = OnlineFlow::kInviteOnly;
};

// HSB_NET_QJO: joins any matching game.
class HSMBehaviourQuickJoin : public HSMBehaviour
{
public:
    static constexpr uint32_t kSearchingMessage = 349529;
    static constexpr uint32_t kNoPrivilegeMessage = 623642;
    // The local controller record's word that asks to cancel the search.
    static constexpr uint32_t kCancelControllerState = 2;

    void OnFirstEnter() override;
    uint32_t ChooseExit() override;
    uint32_t IsFinished() override;
    void OnFinish() override;

    NetworkRequest request;
    uint8_t joined = 0;
};

// HSB_NET_JOI: joins the game of an accepted invite, else the browser's pending join.
class HSMBehaviourJoinGame : public HSMBehaviour
{
public:
    static constexpr uint32_t kJoiningMessage = 349544;

    void OnFirstEnter() override;
    uint32_t ChooseExit() override;
    uint32_t IsFinished() override;
    void OnStarted() override;
    void OnFinish() override;

    NetworkRequest request;
    // 0 until the join is sent, then 1.
    uint32_t stage = 0;
    uint8_t joined = 0;
};

// HSB_NET_LEA: leaves the current online game, when there is one.
class HSMBehaviourLeaveGame : public HSMBehaviour
{
public:
    void OnFirstEnter() override;
    uint32_t ChooseExit() override;
    void OnFinish() override;

    NetworkRequest request;
    uint8_t sent = 0;
};

// LAUNCH: the admin starts the game once every player is connected; everyone waits for it.
class HSMBehaviourLaunchGame : public HSMBehaviour
{
public:
    static constexpr uint32_t kLaunchingPhaseString = 251294;

    void OnFirstEnter() override;
    uint32_t ChooseExit() override;
    uint32_t IsFinished() override;
    void OnFinish() override;

    NetworkRequest request;
    uint8_t sent = 0;
};

// DISCONNECTFR: disconnects and finishes once the network module has answered.
class HSMBehaviourDisconnect : public HSMBehaviour
{
public:
    void OnFirstEnter() override;
    uint32_t ChooseExit() override;
    uint32_t IsFinished() override;

    NetworkRequest request;
};
