#pragma once
// The states that start, restart, cancel and wait for challenges, branch on what runs, and show
// the road-rules feedback after a road-rules run; and the results states that follow an event:
// the results screen, the end-of-event wait of an online game and the next event of a playlist.
#include <cstdint>

#include "flow/machine/hsm_behaviour.h"
#include "network/network_request.h"

namespace ChallengeFlow
{
// The loading-screen reason of a challenge start.
inline constexpr uint32_t kStartReason = 0;
// Shows the challenge's own loading screen, or a random one when its definition names none.
void ShowChallengeLoadingScreen(uint32_t challengeId);
} // namespace ChallengeFlow

// The one-step queries and the waits; only ChooseExit differs from a plain state.
class HSMBehaviourCancelChallenge : public HSMBehaviour
{
public:
    uint32_t ChooseExit() override;
};
class HSMBehaviourIsChallengeActive : public HSMBehaviour
{
public:
    uint32_t ChooseExit() override;
};
class HSMBehaviourWaitChallengeStart : public HSMBehaviour
{
public:
    uint32_t ChooseExit() override;
};
class HSMBehaviourWaitChallengeEnd : public HSMBehaviour
{
public:
    uint32_t ChooseExit() override;
};
class HSMBehaviourIsModeActive : public HSMBehaviour
{
public:
    uint32_t ChooseExit() override;
};
class HSMBehaviourIsPursuitActive : public HSMBehaviour
{
public:
    uint32_t ChooseExit() override;
};
class HSMBehaviourWaitPursuitStart : public HSMBehaviour
{
public:
    uint32_t ChooseExit() override;
};
class HSMBehaviourWaitPursuitEnd : public HSMBehaviour
{
public:
    uint32_t ChooseExit() override;
};
class HSMBehaviourIsRollActive : public HSMBehaviour
{
public:
    uint32_t ChooseExit() override;
};
class HSMBehaviourWaitChallengeGameMode : public HSMBehaviour
{
public:
    uint32_t ChooseExit() override;
};
class HSMBehaviourWaitChallengeEnded : public HSMBehaviour
{
public:
    uint32_t ChooseExit() override;
};
// WAIT_BUST: runs its children, which decide the exit.
class HSMBehaviourWaitBust : public HSMBehaviour
{
public:
    uint32_t ChooseExit() override { return 0; }
};

// CHAL_RESTART: restarts the running challenge from the pause menu, at most once.
class HSMBehaviourRestartChallenge : public HSMBehaviour
{
public:
    void OnFirstEnter() override;
    uint32_t ChooseExit() override;

    // 0: nothing to restart.
    uint32_t challengeId = 0;
};

// START_CHAL: starts the selected challenge (once, where this machine may) and waits until it
// runs.
class HSMBehaviourStartChallenge : public HSMBehaviour
{
public:
    void OnFirstEnter() override;
    uint32_t ChooseExit() override;

    uint8_t startRequested = 0;
};

// ROADR_FLOW: pushes the road-rules messages one after the other.
class HSMBehaviourRoadRulesFlow : public HSMBehaviour
{
public:
    static constexpr int32_t kNoMessage = 0x7FFFFFFF;
    static constexpr const char* kSender = "RoadRules";
    void OnFirstEnter() override;
    uint32_t ChooseExit() override;

    uint32_t index = 0;
    int32_t handle = kNoMessage;
};

// RESULTS: the results screen, in the page runner's "results" context.
class HSMBehaviourResults : public HSMBehaviour
{
public:
    static constexpr const char* kContext = "results";
    void OnFirstEnter() override;
    uint32_t ChooseExit() override { return 0; }
    void OnStarted() override;
    uint32_t IsFinished() override;
    void OnFinish() override;

    uint8_t cop = 0;
};

// SETUPRESULTS: waits, in an online game, until the game has left the in-progress state.
class HSMBehaviourSetupResults : public HSMBehaviour
{
public:
    static constexpr float kTimeLimit = 45.0f;
    void OnFirstEnter() override;
    uint32_t ChooseExit() override;
    void OnFinish() override;

    uint32_t step = 0;
    NetworkRequest request;
    float timeLeft = kTimeLimit;
};

// PICKNEXTEVEN: the next event of an online playlist, the same on every peer.
class HSMBehaviourPickNextEvent : public HSMBehaviour
{
public:
    static constexpr uint32_t kMostEvents = 128;
    static constexpr uint64_t kMultiplier = 0x5851F42D4C957F2Dull;
    uint32_t ChooseExit() override;

    // The event index of that round of a playlist of `events` events (1..128) in the game of
    // that identifier; -1 for a negative round.
    static int32_t PickIndex(uint32_t gameIdentifier, int32_t round, int32_t events);
};
