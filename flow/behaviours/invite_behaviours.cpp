/*
 * Drives game invites and embedded page commands by polling: the states ask links for the current
 * situation, post commands to the player inbox and choose an exit once the answer changes. A
 * posted clear or send takes effect elsewhere, so the states that post keep a stage or simply poll
 * until the result shows. The browser state reads one pending command per call, turns its
 * parameters into link calls and then picks an exit. SEND_INVITE takes the invite target that the
 * browser's invite command can set.
 */
#include "flow/behaviours/invite_behaviours.h"

#include <cstring>

#include "core/text/unique_id.h"
#include "flow/behaviours/flow_online_links.h"
#include "flow/behaviours/flow_services.h"
#include "flow/behaviours/online_behaviours.h"
#include "flow/machine/flow_ids.h"
#include "player/peripherals/peripherals_module.h"
#include "player/player_module.h"

using namespace FlowServices;

namespace
{
using DovCore::UniqueId;
constexpr UniqueId kInviteSentExit = UniqueId::FromString("INVITE_SENT");
constexpr UniqueId kCloseExit = UniqueId::FromString("CLOSE");
constexpr UniqueId kChangePictureExit = UniqueId::FromString("CHANGE_PIC");
constexpr UniqueId kJoinGameExit = UniqueId::FromString("JOIN_GAME");
constexpr UniqueId kInviteExit = UniqueId::FromString("INVITE");

const FlowOnlineLinks& InviteLinks()
{
    return GetFlowOnlineLinks();
}

bool InvitePending()
{
    return Ask(Links().hasAcceptedInvite, false);
}

// The players module forgets the accepted invite.
void PostClearAcceptedInvite()
{
    Post(InboxSlot::Player, VX::Player::PlayerPlainCommand{ModuleCommandHeader(VX::Player::kPlayerCommand6)});
}

void PostSendInvite(uint64_t userId)
{
    // The 64-bit id travels as two words, low word first: 0x123456789ABC becomes 0x56789ABC and
    // 0x1234.
    VX::Player::PlayerIdCommand command{ModuleCommandHeader(VX::Player::kPlayerStartGameInvite), {}};
    command.id[0] = uint32_t(userId);
    command.id[1] = uint32_t(userId >> 32);
    Post(InboxSlot::Player, command);
}

} // namespace

// --- HAS_INV_ACCT, ISINVITEPEND, LIST_INVITE ---

uint32_t HSMBehaviourHasAcceptedInvite::ChooseExit()
{
    return ChooseExitId((InvitePending() ? FlowIds::Yes : FlowIds::No).Value());
}

uint32_t HSMBehaviourIsInvitePending::ChooseExit()
{
    return ChooseExitId((InvitePending() ? FlowIds::Yes : FlowIds::No).Value());
}

uint32_t HSMBehaviourWaitForInvite::ChooseExit()
{
    return InvitePending() ? ChooseExitId(FlowIds::Exit.Value()) : 0;
}

// --- ACCT_INVITE ---

void HSMBehaviourAcknowledgeInvite::OnFirstEnter()
{
    stage = 0;
}

uint32_t HSMBehaviourAcknowledgeInvite::IsFinished()
{
    // The stages run on within one call, so with nothing pending the first call goes from 0 to 2
    // and returns 1 without posting.
    if (stage == 0)
    {
        if (InvitePending())
            PostClearAcceptedInvite();
        stage = 1;
    }
    if (stage == 1)
    {
        // The clear is only posted, so the invite can still be pending on later calls. Stage 1
        // waits for it without posting again.
        if (InvitePending())
            return 0;
        stage = 2;
    }
    return 1;
}

// --- INVITEFAILED ---

void HSMBehaviourInviteFailed::OnFirstEnter()
{
    // Posted whether or not an invite is pending; ChooseExit then waits until none is.
    PostClearAcceptedInvite();
}

uint32_t HSMBehaviourInviteFailed::ChooseExit()
{
    return InvitePending() ? 0 : ChooseExitId(FlowIds::Exit.Value());
}

// --- SEND_INVITE ---

void HSMBehaviourSendInvite::OnFirstEnter()
{
    const uint64_t id = Ask(InviteLinks().getInviteTarget, uint64_t(0));
    target = 0;
    if (id == 0)
    {
        // Without a target the state starts as done, so the first ChooseExit takes the INVITE_SENT
        // exit and posts nothing.
        stage = 2;
        return;
    }
    target = id;
    // Taking the target clears the shared one, so a later visit does not send to the same user
    // again unless it is set anew.
    Tell(InviteLinks().setInviteTarget, uint64_t(0));
    stage = 0;
}

uint32_t HSMBehaviourSendInvite::ChooseExit()
{
    if (stage == 0)
    {
        PostSendInvite(target);
        stage = 1;
    }
    if (stage == 1)
    {
        // The call that sees the invite sent pushes the message and still returns 0; the exit
        // follows on the next call.
        if (Ask(InviteLinks().wasInviteSent, false))
        {
            Ask(Links().pushOnlineMessage, int32_t(-1), FlowBrowser::kInviteSentMessage, OnlineFlow::kSender);
            stage = 2;
        }
        return 0;
    }
    return ChooseExitId(kInviteSentExit.Value());
}

// --- BROWSER_IN ---

void HSMBehaviourBrowserInput::OnFirstEnter()
{
    // The accept flag keeps its value from an earlier visit.
    parameters.eventId = 0;
    parameters.userId = 0;
    parameters.externalId = 0;
    parameters.gameId = 0;
}

// Reads the parameters and, as a side effect, applies a cop key to the local competitor. That side
// effect is all the perspective command needs.
void HSMBehaviourBrowserInput::Parse(const char* text, size_t length)
{
    // -1 marks an absent key, which keeps "IsCop=0" (set the side to false) apart from no key at
    // all (leave the side alone).
    parameters.cop = -1;
    FlowBrowser::ParseBrowserCommandParameters(text, length, parameters);
    if (parameters.cop >= 0)
        Tell(InviteLinks().setLocalCompetitorCop, parameters.cop != 0);
}

uint32_t HSMBehaviourBrowserInput::ChooseExit()
{
    char text[FlowBrowser::kCommandCapacity] = {};
    bool fromGamePage = false;
    if (!Ask(InviteLinks().getBrowserCommand, false, text, uint32_t(sizeof text), fromGamePage))
        return 0;
    const ControllerState* controller = FirstController();
    // Returning before the command is cleared leaves it pending, so it is followed once the
    // controller leaves this state.
    if (controller != nullptr && controller->playerIndex == FlowBrowser::kBlockingControllerState)
        return 0;
    // strlen and CommandOf need a terminator, so the last byte is forced to zero whatever the link
    // wrote.
    text[sizeof text - 1] = 0;
    // Pages may join games and pick the invite target and the side: only the game's own pages
    // are followed, anything else is dropped unread.
    if (!fromGamePage)
    {
        Tell(InviteLinks().clearBrowserCommand);
        return 0;
    }
    const size_t length = std::strlen(text);
    switch (FlowBrowser::CommandOf(text))
    {
    case FlowBrowser::Command::kPlayIt:
        Parse(text, length);
        if (parameters.eventId != 0)
        {
            Tell(InviteLinks().setSelectedEvent, parameters.eventId, false, IsInOnlineGame());
            const uint32_t side =
                Ask(InviteLinks().getEventCopSide, FlowBrowser::kEitherSide, parameters.eventId);
            // This runs after Parse, so an event with a fixed side overrides the page's cop key;
            // with kEitherSide the key's choice stands.
            if (side != FlowBrowser::kEitherSide)
                Tell(InviteLinks().setLocalCompetitorCop, side == 1);
        }
        Tell(InviteLinks().clearBrowserCommand);
        return ChooseExitId(kCloseExit.Value());
    case FlowBrowser::Command::kTakeProfilePicture:
        // The command is not cleared here and is still pending after the exit.
        return ChooseExitId(kChangePictureExit.Value());
    case FlowBrowser::Command::kJoin:
        Parse(text, length);
        // A game id wins over a user id: "Join?game_id=12&fenra_id=34" joins game 12. With
        // neither, the earlier pending join stays as it was.
        if (parameters.gameId != 0)
            Tell(InviteLinks().setBrowserJoin, FlowBrowser::kJoinByGame, uint64_t(parameters.gameId));
        else if (parameters.userId != 0)
            Tell(InviteLinks().setBrowserJoin, FlowBrowser::kJoinByUser, parameters.userId);
        Tell(InviteLinks().clearBrowserCommand);
        return ChooseExitId(kJoinGameExit.Value());
    case FlowBrowser::Command::kInvite:
        Parse(text, length);
        Tell(InviteLinks().clearBrowserCommand);
        // An invite without an id leaves the target alone but still takes the exit.
        if (parameters.externalId != 0)
            Tell(InviteLinks().setInviteTarget, parameters.externalId);
        return ChooseExitId(kInviteExit.Value());
    case FlowBrowser::Command::kPerspective:
        Parse(text, length);
        Tell(InviteLinks().clearBrowserCommand);
        return 0;
    case FlowBrowser::Command::kCredits:
        Tell(InviteLinks().clearBrowserCommand);
        return 0;
    case FlowBrowser::Command::kUnknown:
        break;
    }
    return 0;
}
