#pragma once
// The states of the online lobby: the lobby container, the router that picks the phase, the
// phases (wait for players, wait for the host, auto-balance the teams, the mid-game lobby) and
// the small tests and actions around them. The phases publish what the lobby screen may offer,
// keep the host and the clients in the same phase through the announced lobby state, and take
// the player's lobby commands from one-shot session variables.
#include <cstdint>

#include "core/math/shake_random.h"
#include "flow/behaviours/flow_online_links.h"
#include "flow/machine/hsm_behaviour.h"
#include "network/network_message.h"
#include "network/network_request.h"

namespace FlowLobby
{
// The lobby state codes the admin announces.
enum State : uint32_t
{
    kMidGameLobby = 1,
    kWaitForPlayers = 2,
    kWaitForHost = 3,
    kAutoBalanceTeams = 4,
};
// The phase strings.
inline constexpr uint32_t kNotEnoughPlayersString = 251291;
inline constexpr uint32_t kCountdownString = 251293;
inline constexpr uint32_t kLaunchingString = 251294;
inline constexpr uint32_t kTeamsInvalidString = 251296;
inline constexpr uint32_t kWaitForHostString = 262439;
inline constexpr uint32_t kHostMayStartString = 368828;
inline constexpr uint32_t kAutoBalanceString = 251482;
inline constexpr uint32_t kRoundProgressString = 821159;
inline constexpr uint32_t kBetweenRoundsString = 264327;
// The countdowns, in seconds.
inline constexpr float kPlayersCountdown = 60.0f;
inline constexpr float kFullLobbyCountdown = 20.0f;
inline constexpr float kBalancePause = 5.0f;
// The most players a lobby holds, and the game's visibility closed to joins.
inline constexpr uint32_t kMaxPlayers = 8;
inline constexpr uint32_t kClosedVisibility = 1;
// The car data handed with a default vehicle pick.
inline constexpr uint32_t kDefaultVehicleData = 649109;
// The mid-game lobby's requests.
inline constexpr uint32_t kStartResultsKind = 27;
inline constexpr uint32_t kCompetitorStartKind = 48;
// The session variables of the lobby commands.
inline constexpr const char* kLeaveGameAction = "Action_LeaveGame";
inline constexpr const char* kHostStartAction = "Action_HostStart";
inline constexpr const char* kChangePlaylistAction = "Action_ChangePlaylist";

// Team words of the auto-balance: none, the cop side, the racer side.
enum Team : uint32_t
{
    kNoTeam = 0,
    kCopTeam = 1,
    kRacerTeam = 2,
};
// The teams as the balance leaves them: every player switched to the other side, random moves
// from the larger team until the counts differ by at most one, then one level move. `levels`
// gives each slot's level on the cop side [slot][0] and on the racer side [slot][1].
void BalanceTeams(uint32_t (&teams)[kMaxPlayers], const int32_t (&levels)[kMaxPlayers][2],
                  ShakeRandom& random);
// The generator seeded from the game clock word, sign-extended.
void SeedFromClock(ShakeRandom& random, uint32_t clockWord);
} // namespace FlowLobby

// Tells the other machines the auto-balance has finished: the header alone.
class LobbyAutobalanceCompleteMessage final : public NetworkMessage
{
public:
    static constexpr uint32_t kEntityType = 2;
    static constexpr uint32_t kMessageId = 39;
    uint32_t GetChannel() const override { return kEntityType; }
    uint32_t GetType() const override { return kMessageId; }
    const char* GetName() const override { return "LobbyAutobalanceCompleteMessage"; }
    void Serialise(BitStream&) override {}
};

// The base of the four phases.
class HSMBehaviourLobbyState : public HSMBehaviour
{
public:
    virtual uint32_t GetLobbyState() = 0;
    virtual void GetPhaseStringId(uint32_t& out) = 0;
    virtual bool IsImportantState() { return false; }
    virtual bool CanChangeTeams() { return false; }
    virtual bool CanLeave() { return !IsLocked(); }
    virtual bool CanInvite() { return false; }
    virtual bool CanChangeVisibility() { return false; }
    virtual bool CanChangePlaylist() { return false; }
    virtual bool CanSelectEvent() { return false; }
    virtual bool CanStart() { return false; }
    virtual bool IsLocked() { return false; }

    void OnFirstEnter() override;
    uint32_t ChooseExit() override;

    // The mode of the lobby's selected event; false without one (or offline).
    bool GetLobbyModeDefinition(FlowLobbyMode& out) const;
    bool HasEnoughPlayers() const;
    bool IsLobbyFull() const;
    bool AreAllPlayersReady() const;
    bool CanStartWithTeams() const;
    void Publish();
    // 1 with exit "LEAVE_GAME" when the player asked to leave and may; else 0.
    uint32_t CheckLeaveRequest();

    uint8_t publicGame = 0;
    uint8_t eventKnown = 0;
    // The phase's own word.
    uint32_t ownWord = 0;

protected:
    // A client of a phase: "EXIT" while a choose-car flag is set, else the base.
    uint32_t ClientChooseExit();
};

// MIDGAMELOBBY.
class HSMBehaviourMidGameLobby : public HSMBehaviourLobbyState
{
public:
    uint32_t GetLobbyState() override { return FlowLobby::kMidGameLobby; }
    void GetPhaseStringId(uint32_t& out) override;
    bool CanLeave() override { return true; }
    bool CanInvite() override { return true; }

    void OnFirstEnter() override;
    uint32_t ChooseExit() override;
    uint32_t IsFinished() override;
    void OnStarted() override;

    NetworkRequest competitorRequest;
    NetworkRequest resultsRequest;
    uint8_t startSent = 0;

private:
    // True while either request is pending.
    bool Poll();
    void RunHostTasks();
};

// WAITFORPLAYE.
class HSMBehaviourWaitForPlayers : public HSMBehaviourLobbyState
{
public:
    uint32_t GetLobbyState() override { return FlowLobby::kWaitForPlayers; }
    void GetPhaseStringId(uint32_t& out) override;
    bool CanInvite() override { return true; }
    bool CanChangeTeams() override;
    bool CanChangeVisibility() override;
    uint32_t ChooseExit() override;
};

// WAITFORHOST.
class HSMBehaviourWaitForHost : public HSMBehaviourLobbyState
{
public:
    uint32_t GetLobbyState() override { return FlowLobby::kWaitForHost; }
    void GetPhaseStringId(uint32_t& out) override;
    bool CanInvite() override { return true; }
    bool CanChangeTeams() override;
    bool CanChangeVisibility() override;
    bool CanChangePlaylist() override;
    bool CanSelectEvent() override;
    bool CanStart() override;
    uint32_t ChooseExit() override;
    uint32_t IsFinished() override;
};

// AUTOBALANCET.
class HSMBehaviourAutoBalanceTeams : public HSMBehaviourLobbyState
{
public:
    uint32_t GetLobbyState() override { return FlowLobby::kAutoBalanceTeams; }
    void GetPhaseStringId(uint32_t& out) override { out = FlowLobby::kAutoBalanceString; }
    bool IsImportantState() override { return true; }
    bool IsLocked() override { return true; }

    void OnFirstEnter() override;
    uint32_t IsReadyToEnter() override;
    uint32_t ChooseExit() override;
    uint32_t IsFinished() override;
    void OnStarted() override;

    uint32_t teams[FlowLobby::kMaxPlayers] = {};
    ShakeRandom random;
};

// LOBBY: the container the lobby's states run in.
class HSMBehaviourLobby : public HSMBehaviour
{
public:
    void OnFirstEnter() override;
    uint32_t ChooseExit() override;
    uint32_t IsFinished() override { return 1; }
    void OnFinish() override;

    uint8_t joinedInProgress = 0;
    uint8_t joinedInProgressKept = 0;
    uint8_t eventDecided = 0;

private:
    void RefreshSelectedEvent();
};

// LOBBYROUTER.
class HSMBehaviourLobbyRouter : public HSMBehaviour
{
public:
    void OnFirstEnter() override;
    uint32_t ChooseExit() override;
};

// LOBBYMODE.
class HSMBehaviourLobbyMode : public HSMBehaviour
{
public:
    void OnFirstEnter() override;
    uint32_t ChooseExit() override;
};

// LOCKLOBBY and UNLOCKLOBBY.
class HSMBehaviourLockLobby : public HSMBehaviour
{
public:
    void OnFirstEnter() override;
    uint32_t ChooseExit() override;
};
class HSMBehaviourUnlockLobby : public HSMBehaviour
{
public:
    void OnFirstEnter() override;
    uint32_t ChooseExit() override;
};

// WAITFORMODEC.
class HSMBehaviourWaitForModeChange : public HSMBehaviour
{
public:
    uint32_t ChooseExit() override;
};

// ISAUTOLOBBY and ISGAMEADMIN.
class HSMBehaviourIsAutoLobby : public HSMBehaviour
{
public:
    uint32_t ChooseExit() override;
};
class HSMBehaviourIsGameAdmin : public HSMBehaviour
{
public:
    uint32_t ChooseExit() override;
};

// BACK2LOBBY.
class HSMBehaviourBackToLobby : public HSMBehaviour
{
public:
    void OnFirstEnter() override { stage = 0; }
    uint32_t ChooseExit() override;
    uint32_t IsFinished() override;

    uint32_t stage = 0;
};
