#pragma once
// The states around game invites (an accepted or pending one tested, acknowledged, reported as
// failed, one sent) and the state that follows the commands of the page runner's embedded pages
// ("PlayIt?", "Join?", "Invite?" ...) into flow exits, the pending browser join and the invite
// target.
#include <cstddef>
#include <cstdint>

#include "flow/behaviours/browser_command.h"
#include "flow/machine/hsm_behaviour.h"

namespace FlowBrowser
{
// The message pushed once an invite went out.
inline constexpr uint32_t kInviteSentMessage = 299245;
// The pending browser join's states.
inline constexpr uint32_t kJoinByUser = 1;
inline constexpr uint32_t kJoinByGame = 2;
// The event challenge's side that leaves the local competitor's side alone.
inline constexpr uint32_t kEitherSide = 2;
// The controller record's state that holds browser commands back.
inline constexpr uint32_t kBlockingControllerState = 1;

} // namespace FlowBrowser

// HAS_INV_ACCT: "YES" with an accepted invite, else "NO".
class HSMBehaviourHasAcceptedInvite : public HSMBehaviour
{
public:
    uint32_t ChooseExit() override;
};

// ISINVITEPEND: "YES" while an invite is pending, else "NO".
class HSMBehaviourIsInvitePending : public HSMBehaviour
{
public:
    uint32_t ChooseExit() override;
};

// LIST_INVITE: waits for a pending invite.
class HSMBehaviourWaitForInvite : public HSMBehaviour
{
public:
    uint32_t ChooseExit() override;
};

// PREP_INVITE: a container; its children run.
class HSMBehaviourPrepareInvite : public HSMBehaviour
{
public:
    uint32_t ChooseExit() override { return 0; }
};

// ACCT_INVITE: a container that clears the pending invite and finishes once it is gone.
class HSMBehaviourAcknowledgeInvite : public HSMBehaviour
{
public:
    void OnFirstEnter() override;
    uint32_t ChooseExit() override { return 0; }
    uint32_t IsFinished() override;

    uint32_t stage = 0;
};

// INVITEFAILED: clears the pending invite and leaves once it is gone.
class HSMBehaviourInviteFailed : public HSMBehaviour
{
public:
    void OnFirstEnter() override;
    uint32_t ChooseExit() override;
};

// SEND_INVITE: sends an invite to game logic's invite target.
class HSMBehaviourSendInvite : public HSMBehaviour
{
public:
    void OnFirstEnter() override;
    uint32_t ChooseExit() override;
    uint32_t IsFinished() override { return 1; }

    // 0 to send, 1 sent and waiting, 2 done.
    uint32_t stage = 0;
    uint64_t target = 0;
};

// BROWSER_IN: follows the page runner's pending command.
class HSMBehaviourBrowserInput : public HSMBehaviour
{
public:
    void OnFirstEnter() override;
    uint32_t ChooseExit() override;

    FlowBrowser::Parameters parameters;

private:
    void Parse(const char* text, size_t length);
};
