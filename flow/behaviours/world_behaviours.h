#pragma once
// The states that carry the flow from the menus into a running event and back: the world load,
// the in-game state behind a loading screen, the playing state and its quit, pausing the clock
// and message queues, holding the local car, and the spawn position.
#include <cstdint>

#include "flow/machine/hsm_behaviour.h"
#include "network/network_request.h"

namespace InGameFlow
{
// Loading-screen reasons of the in-game states.
inline constexpr uint32_t kPlayItReason = 3;
inline constexpr uint32_t kInGameReason = 7;
inline constexpr uint32_t kResultsReason = 10;
// The profile setting that holds the player camera's view, 0..2.
inline constexpr uint32_t kCameraViewSetting = 11;
// The system module's pause reason of the pause menu.
inline constexpr uint32_t kPauseMenuReason = 2;
// The telemetry kind of a quit event.
inline constexpr uint32_t kQuitTelemetry = 24;
// The setting byte as a view: signed, and anything outside 0..2 is view 0.
int32_t CameraViewFromSetting(uint8_t setting);
} // namespace InGameFlow

// LOADWORLD: asks the world module to load the game world, under the name the first player's
// binding gave it.
class HSMBehaviourLoadWorld : public HSMBehaviour
{
public:
    void OnFirstEnter() override;
    uint32_t ChooseExit() override;
};

// BINGAME: brings the in-game state up behind a loading screen and tears it down.
class HSMBehaviourInGame : public HSMBehaviour
{
public:
    void OnFirstEnter() override;
    uint32_t IsReadyToEnter() override;
    void OnEnter() override;
    uint32_t IsFinished() override;

    int32_t entryStep = 0;
    int32_t leaveStep = 0;
};

// BPLAYIT: starts the selected event.
class HSMBehaviourPlayIt : public HSMBehaviour
{
public:
    void OnFirstEnter() override;
    uint32_t IsReadyToEnter() override;
    uint32_t ChooseExit() override;
    uint32_t IsFinished() override;
    void OnFinish() override;
};

// HSM_PLAYING: the playing state of an event; leaving it quits the event one step per update.
class HSMBehaviourPlaying : public HSMBehaviour
{
public:
    static constexpr uint32_t kQuitDone = 5;
    void OnFirstEnter() override;
    uint32_t IsFinished() override;
    void OnFinish() override;

    uint32_t quitStep = 0;
    NetworkRequest request;
};

// BPAUSED: holds the game clock while it lives, unless the game is online.
class HSMBehaviourPaused : public HSMBehaviour
{
public:
    void OnFirstEnter() override;
    void OnFinish() override;
};

// PAUSEMSGS: pauses the named message queues and the UI's messages while it lives.
class HSMBehaviourPauseMessages : public HSMBehaviour
{
public:
    // Queue names are copied to this many characters.
    static constexpr uint32_t kNameChars = 256;
    void OnFirstEnter() override;
    void OnFinish() override;

private:
    void SetPaused(bool paused);
};

// FREEZE_CAR: the local car's handbrake is held on while it lives.
class HSMBehaviourFreezeCar : public HSMBehaviour
{
public:
    void OnFirstEnter() override;
    void OnFinish() override;
};

// LOAD_FM, UNLOAD_FM: pass-through states.
class HSMBehaviourLoadFm : public HSMBehaviour
{
public:
    uint32_t ChooseExit() override;
};
class HSMBehaviourUnloadFm : public HSMBehaviour
{
public:
    uint32_t ChooseExit() override;
};

// IN_ON_GAME: "YES" in an online game, else "NO".
class HSMBehaviourIsInOnlineGame : public HSMBehaviour
{
public:
    uint32_t ChooseExit() override;
};

// CLEARUIPOSTF: drops the UI's post-effect request.
class HSMBehaviourClearUIPostFx : public HSMBehaviour
{
public:
    uint32_t ChooseExit() override;
};

// SETSPAWNPOS: the selected start point's spawn value and grid slot for the local competitor.
class HSMBehaviourSetSpawnPosition : public HSMBehaviour
{
public:
    uint32_t ChooseExit() override;
};
