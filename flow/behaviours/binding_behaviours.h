#pragma once
// The states that react to the player's controller and to bound values: binding the first
// player's controller at the start of the game, following the handling wizard's pages, choosing
// an exit by a bound value, and leaving when a bound value changes.
#include <cstdint>

#include "flow/machine/hsm_behaviour.h"
#include "resource/binding/binding_path.h"

namespace FlowBinding
{
// The world every file name of the game is made from.
inline constexpr const char* kWorldName = "DUNMOOR";
// Players command 2's reason for a player the binding removes.
inline constexpr uint32_t kRemoveReason = 2;
inline constexpr uint32_t kSelectExitChars = 13;
inline constexpr uint32_t kChangeTextChars = 32;
} // namespace FlowBinding

// HSB_P1BIND: binds the first player's controller and creates the first player.
class HSMBehaviourPlayer1Bind : public HSMBehaviour
{
public:
    uint32_t IsReadyToEnter() override;
    uint32_t ChooseExit() override;
    uint32_t IsFinished() override;
};

// BINDCONTROLL: binds a controller without creating a player.
class HSMBehaviourBindController : public HSMBehaviour
{
public:
    uint32_t IsReadyToEnter() override;
    uint32_t ChooseExit() override;
    uint32_t IsFinished() override;

    uint8_t inputPending = 0;
};

// HSB_HANWIZH: leaves by the current handling-wizard page's exit.
class HSMBehaviourHandlingWizardHub : public HSMBehaviour
{
public:
    uint32_t ChooseExit() override;
};

// HSB_HANWZSEL: moves the handling wizard by the entry it came through.
class HSMBehaviourHandlingWizardSelect : public HSMBehaviour
{
public:
    void OnFirstEnter() override;
    uint32_t ChooseExit() override;
};

// HSB_HANWZWSC: waits for the wizard's current step to be done.
class HSMBehaviourHandlingWizardWaitScript : public HSMBehaviour
{
public:
    uint32_t ChooseExit() override;
};

// HSB_SEL_EX_B: the bound value's text names the exit.
class HSMBehaviourSelectExitByBinding : public HSMBehaviour
{
public:
    uint32_t ChooseExit() override;
};

// HSB_EX_BI_CH: leaves once the bound value's text differs from the first one read.
class HSMBehaviourExitOnBindingChange : public HSMBehaviour
{
public:
    void OnFirstEnter() override;
    uint32_t ChooseExit() override;

    char initialValue[FlowBinding::kChangeTextChars] = {};
    uint8_t initialRead = 0;
    DovBinding::BindingPath path;

private:
    bool Read(char (&out)[FlowBinding::kChangeTextChars]);
};
