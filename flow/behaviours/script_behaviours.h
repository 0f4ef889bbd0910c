#pragma once
// The states of the flow that reach the script host and the system module: a script instance
// run for as long as its state runs, the game error code set, shown and cleared, and the reboot
// asked for or waited on.
#include <cstdint>

#include "flow/machine/hsm_behaviour.h"

// HSB_LUA: loads an instance of a script, calls its table's "Execute" once it runs and its
// "Finish" when the state starts to leave, then unloads it.
class HSMBehaviourLua : public HSMBehaviour
{
public:
    static constexpr uint64_t kScriptIdParameter = 0x908C4214DEE77000ull;
    static constexpr uint64_t kTableParameter = 0xB6BCD6B08B04F0E8ull;
    static constexpr uint32_t kScriptIdHigh = 0x01000000;
    static constexpr uint32_t kTableChars = 64;
    // The host's slot states.
    static constexpr uint32_t kSlotFree = 0;
    static constexpr uint32_t kSlotLoading = 1;
    static constexpr uint32_t kSlotRunning = 2;
    static constexpr uint32_t kSlotFailed = 3;

    void OnFirstEnter() override;
    uint32_t IsReadyToEnter() override;
    void OnStarted() override;

    char tableName[kTableChars] = {};
    int32_t slot = -1;

private:
    void CallTableFunction(const char* function) const;
};

// GAMEERROR: three update steps, then waits for the game error code to be cleared.
class HSMBehaviourGameError : public HSMBehaviour
{
public:
    static constexpr int32_t kCountdown = 3;
    static constexpr const char* kTransitionQueue = "Transition";
    void OnFirstEnter() override;
    uint32_t ChooseExit() override;
    void OnFinish() override;

    int32_t countdown = kCountdown;
};

// SET_GAME_ERR: sets the game error code from "Error String".
class HSMBehaviourSetGameError : public HSMBehaviour
{
public:
    void OnFirstEnter() override;
    uint32_t ChooseExit() override;
};

// REBOOT: asks for a reboot at every poll; only its parent ends it.
class HSMBehaviourReboot : public HSMBehaviour
{
public:
    uint32_t ChooseExit() override;
};

// REBOOT_REQ: waits until a reboot has been asked for.
class HSMBehaviourRebootRequested : public HSMBehaviour
{
public:
    uint32_t ChooseExit() override;
};

// MUTE_SOUND: game sound muted for a reason while the state runs.
class HSMBehaviourMuteSound : public HSMBehaviour
{
public:
    // "MuteReason" without regard to case; 0 ("Unknown") when nothing matches.
    static int32_t FindReason(const char* text);
    void OnFirstEnter() override;
    void OnFinish() override;

    int32_t reason = 0;
};

// MUTEALLRUMBL: controller rumble suppressed for a reason while the state runs.
class HSMBehaviourMuteRumble : public HSMBehaviour
{
public:
    static int32_t FindReason(const char* text);
    void OnFirstEnter() override;
    void OnFinish() override;

    int32_t reason = 0;
};

// CHANGEVSYNCS: the game-logic module's full-rate flag held while the state runs.
class HSMBehaviourChangeVSync : public HSMBehaviour
{
public:
    void OnFirstEnter() override;
    void OnFinish() override;

    uint8_t saved = 0;
};

// ENDSETTINGSS: ends a settings screen and asks for a profile save when the state finishes.
class HSMBehaviourEndSettingsScreen : public HSMBehaviour
{
public:
    void OnFinish() override;
};
