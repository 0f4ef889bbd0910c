#pragma once
// The states that drive the page runner: a named page context run for the length of a state and
// left through the exit its page chose, contexts tested, overridden and reset, session variables
// written, deleted and wiped, a reconnect asked for, the page manifest refreshed; and one of game
// logic's control groups disabled while a state runs.
#include <cstdint>

#include "flow/machine/hsm_behaviour.h"

// The start pages registered for contexts: a context opened with a page of its own opens this
// one instead. Names are kept to 16 characters; a fifth context finds no room.
struct PageStartOverrides
{
    static constexpr uint32_t kSlots = 4;
    static constexpr uint32_t kNameChars = 16;
    struct Entry
    {
        char context[kNameChars + 1];
        char page[kNameChars + 1];
    };

    // False when the table is full and holds no override of that context.
    bool Set(const char* context, const char* page);
    // The page registered for the context, null when there is none.
    const char* Find(const char* context) const;
    void Clear() { count = 0; }

    Entry entries[kSlots] = {};
    uint32_t count = 0;
};

namespace FlowPages
{
// The one table of the game's page-runner interface.
PageStartOverrides& GetPageStartOverrides();
// Opens the context with its registered start page, else with `page`.
void OpenContext(const char* context, const char* page);
// The page display's state once it has settled.
inline constexpr uint32_t kDisplaySettled = 2;
// The control group named at the start of the text (NONE, CAR, MENU, DEBUG: 0..3), -1 for none.
int32_t ControlGroupByName(const char* text);
// The reason bit the flow disables control groups with.
inline constexpr uint32_t kFlowReason = 0;
} // namespace FlowPages

// RUNPRCONTEXT: a page context run for the length of the state.
class HSMBehaviourRunPageContext : public HSMBehaviour
{
public:
    void OnFirstEnter() override;
    uint32_t IsReadyToEnter() override;
    uint32_t ChooseExit() override;
    uint32_t IsFinished() override;

    const char* contextName = "";
    const char* defaultPage = "";
    uint8_t suspend = 0;
    uint8_t pendingClose = 0;
    uint8_t restore = 0;
    uint32_t savedLayoutGroup = 0;
};

// IsPRCtxtOpen: "YES" when the page runner has the context, else "NO".
class HSMBehaviourIsPageContextOpen : public HSMBehaviour
{
public:
    uint32_t ChooseExit() override;
};

// OVERRIDEPAGE: a context's start page registered.
class HSMBehaviourOverridePage : public HSMBehaviour
{
public:
    void OnFirstEnter() override;
    uint32_t ChooseExit() override;
};

// RESETPRCNTXT: a context reset.
class HSMBehaviourResetPageContext : public HSMBehaviour
{
public:
    void OnFirstEnter() override;
    uint32_t ChooseExit() override;
};

// WRT_PR_SESSN: a global session variable written.
class HSMBehaviourWriteSessionVariable : public HSMBehaviour
{
public:
    void OnFirstEnter() override;
    uint32_t ChooseExit() override;
};

// DEL_PR_SESS: a global session variable deleted.
class HSMBehaviourDeleteSessionVariable : public HSMBehaviour
{
public:
    void OnFirstEnter() override;
    uint32_t ChooseExit() override;
};

// WipePRSessn: every global session variable cleared.
class HSMBehaviourWipeSession : public HSMBehaviour
{
public:
    void OnFirstEnter() override;
    uint32_t ChooseExit() override;
};

// RECONNECT VT: the page runner asked to reconnect.
class HSMBehaviourRequestReconnect : public HSMBehaviour
{
public:
    void OnFirstEnter() override;
    uint32_t ChooseExit() override;
};

// RFRSHVTMANIF: the page manifest refreshed, or a finished refresh acknowledged.
class HSMBehaviourRefreshManifest : public HSMBehaviour
{
public:
    void OnFirstEnter() override;
    uint32_t ChooseExit() override;
};

// HSB_DISCONGP: a control group disabled while the state and its children run.
class HSMBehaviourDisableControlGroup : public HSMBehaviour
{
public:
    void OnFirstEnter() override;
    uint32_t ChooseExit() override;
    void OnFinish() override;

private:
    void Disable();
};
