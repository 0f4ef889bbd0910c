/*
 * Flow-machine behaviours that bind a controller, step through the handling wizard's pages and
 * choose exits from bound values. The binding ones wait for the local pad to be unbound before
 * entering, keep a bind request raised while they wait for a controller, and lower it on the way
 * out. They reach other modules through hooks called with Ask and Tell and through commands posted
 * to inboxes. The value-driven ones share the helpers that parse a binding path and read its text.
 */
#include "flow/behaviours/binding_behaviours.h"

#include <cstring>

#include "core/text/unique_id.h"
#include "flow/behaviours/flow_ui_services.h"
#include "flow/machine/flow_ids.h"
#include "gamelogic/game_logic_module.h"
#include "player/peripherals/peripherals_module.h"
#include "player/player_module.h"
#include "resource/binding/text_binding_readers.h"

using namespace FlowServices;
using namespace FlowUI;
using namespace FlowBinding;
using DovCore::UniqueId;

namespace BindKeys
{
constexpr UniqueId kAnyButton = UniqueId::FromString("AnyButton");
constexpr UniqueId kPrevious = UniqueId::FromString("PREVIOUS");
constexpr UniqueId kNext = UniqueId::FromString("NEXT");
constexpr UniqueId kFinished = UniqueId::FromString("FINISHED");
constexpr int32_t kFirstPage = 0;
constexpr int32_t kLastPage = 10;
// Lies past the last page, so stepping within pages 0 to 10 wraps round without reaching it; only
// the FINISHED entry selects it.
constexpr int32_t kFinishedPage = 11;
} // namespace BindKeys

namespace
{

bool AnyButton(const HSMBehaviour& b)
{
    return IsTrueText(b.GetParameterText(BindKeys::kAnyButton.Value()));
}

// Raises the bind request. ChooseExit repeats this on each call that finds the pad unbound, so
// each way out of a binding behaviour has to pair it with Disarm.
void Arm(bool anyButton)
{
    Tell(UI().setBindRequest, 0u, true, anyButton);
}

void Disarm()
{
    Tell(UI().setBindRequest, 1u, false, false);
}

// Null when the directory has no handle for the player slot, so callers must test the result.
const VX::Player::PlayerModule* BoundPlayers()
{
    ModuleHandle* handle = GetModuleDirectory().GetHandle(HandleSlot::Player);
    return handle != nullptr ? handle->Module<VX::Player::PlayerModule>() : nullptr;
}

const PeripheralsModule* BindingPeripherals()
{
    ModuleHandle* handle = GetModuleDirectory().GetHandle(HandleSlot::Peripherals);
    return handle != nullptr ? handle->Module<PeripheralsModule>() : nullptr;
}

// The binding behaviours may enter once no controller is bound; until then game logic asks the
// peripherals module to unbind.
bool ReadyToBind()
{
    if (!IsUnbound(LocalPad()))
    {
        Tell(Links().setRequestUnbind, true);
        return false;
    }
    // Withdrawn once the pad is unbound, so the request does not stay raised while a new
    // controller is being bound.
    Tell(Links().setRequestUnbind, false);
    return true;
}

// The first value of "Binding Path" parsed against the game-logic binding manager.
void ParseBindingPath(const HSMBehaviour& b, DovBinding::BindingPath& path)
{
    // Starting from a fresh path keeps an earlier one from surviving when the parameter or the
    // machine's owner is missing.
    path = DovBinding::BindingPath();
    GameLogicModuleData* owner = b.machine != nullptr ? b.machine->GetOwner() : nullptr;
    const char* text = b.GetParameterText(FlowIds::BindingPath.Value());
    if (text != nullptr && owner != nullptr)
        path.Parse(text, &owner->bindingManager);
}

// The bound value's text into the buffer (emptied first); false when the path did not parse or
// the read failed.
bool ReadText(const HSMBehaviour& b, DovBinding::BindingPath& path, char* out, uint32_t capacity)
{
    // The whole buffer is cleared, not just its first byte, because
    // HSMBehaviourExitOnBindingChange compares complete buffers and leftovers behind a short text
    // would count as a change.
    std::memset(out, 0, capacity);
    GameLogicModuleData* owner = b.machine != nullptr ? b.machine->GetOwner() : nullptr;
    if (!path.IsValid() || owner == nullptr)
        return false;
    DovBinding::BufferTextBindingReader reader(&path, &owner->bindingManager);
    reader.Read(out, capacity);
    // Ends the text even if it filled the buffer; capacity must be at least 1.
    out[capacity - 1] = '\0';
    return !reader.HasFailed();
}
} // namespace

// --- HSB_P1BIND ---

uint32_t HSMBehaviourPlayer1Bind::IsReadyToEnter()
{
    // While the pad is still bound only the unbind request is made. The call that returns 1 also
    // deactivates the competitors, posts a removal for each occupied slot and resets the local
    // player index to -1, so binding starts from a clean slate.
    if (!IsUnbound(LocalPad()))
    {
        Tell(Links().setRequestUnbind, true);
        return 0;
    }
    Tell(Links().deactivateAllCompetitors);
    if (const VX::Player::PlayerModule* players = BoundPlayers())
        for (uint32_t slot = 0; slot < VX::Player::PlayerModule::kPlayerSlots; ++slot)
            if (players->HasPlayer(slot))
                Post(InboxSlot::Player, VX::Player::PlayerTwoWordCommand{
                                            ModuleCommandHeader(VX::Player::kPlayerRemove), slot, kRemoveReason});
    Tell(Links().setLocalPlayerIndex, -1);
    Tell(Links().setRequestUnbind, false);
    return 1;
}

uint32_t HSMBehaviourPlayer1Bind::ChooseExit()
{
    if (IsUnbound(LocalPad()))
    {
        Arm(AnyButton(*this));
        return 0;
    }
    // From here the pad is bound. The request is lowered first, then the player module is sent the
    // bind command; IsFinished waits for its effect.
    Disarm();
    Post(InboxSlot::Player, VX::Player::PlayerTwoWordCommand{ModuleCommandHeader(VX::Player::kPlayerBind), 0, 0});
    Tell(UI().setWorldName, kWorldName);
    RequestAcceptSound("HSMBehaviourPlayer1Bind");
    return ChooseExitId(FlowIds::Exit.Value());
}

uint32_t HSMBehaviourPlayer1Bind::IsFinished()
{
    // Leaving by another exit means ChooseExit may have left the request raised, so it is lowered
    // here and there is no player to wait for. On the normal exit the behaviour stays until local
    // player 0 is active, and only then makes it the local player.
    if (exitId != FlowIds::Exit.Value())
    {
        Disarm();
        return 1;
    }
    if (!Ask(UI().isLocalPlayerActive, false, 0u))
        return 0;
    Tell(Links().setLocalPlayerIndex, 0);
    return 1;
}

// --- BINDCONTROLL ---

uint32_t HSMBehaviourBindController::IsReadyToEnter()
{
    if (!ReadyToBind())
        return 0;
    // Makes ChooseExit wait for quiet input first, afresh on each entry.
    inputPending = 1;
    return 1;
}

uint32_t HSMBehaviourBindController::ChooseExit()
{
    // A button still held from the previous screen would otherwise count as the binding press. The
    // request is not raised until one call detects no input; after that the check is skipped.
    // Without a peripherals module there is no wait.
    if (inputPending != 0)
    {
        const PeripheralsModule* peripherals = BindingPeripherals();
        uint32_t event = 0;
        if (peripherals != nullptr && peripherals->DetectInput(0, &event, 1))
            return 0;
        inputPending = 0;
    }
    if (!IsUnbound(LocalPad()))
    {
        Disarm();
        return ChooseExitId(FlowIds::Exit.Value());
    }
    Arm(AnyButton(*this));
    return 0;
}

uint32_t HSMBehaviourBindController::IsFinished()
{
    // The normal exit has already lowered the request in ChooseExit; another exit has not. Unlike
    // HSMBehaviourPlayer1Bind, this one finishes at once.
    if (exitId != FlowIds::Exit.Value())
        Disarm();
    return 1;
}

// --- The handling wizard ---

uint32_t HSMBehaviourHandlingWizardHub::ChooseExit()
{
    // A page outside the table (12 before the first step) has no exit: the hub waits for one.
    const char* exit = Ask(UI().getHandlingWizardTransition, static_cast<const char*>(nullptr),
                           Ask(UI().getHandlingWizardPage, int32_t(-1)));
    return exit != nullptr ? SetExit(UniqueId::FromString(exit).Value()) : 0;
}

// The entry through which the link arrived decides the step. From page 4, PREVIOUS gives 3 and
// NEXT gives 5; from page 0 PREVIOUS wraps to 10, and from page 10 NEXT wraps to 0. With no link
// or another entry the same page is written back.
void HSMBehaviourHandlingWizardSelect::OnFirstEnter()
{
    const int32_t page = Ask(UI().getHandlingWizardPage, int32_t(-1));
    const uint64_t entry = link != nullptr ? link->entryId : 0;
    int32_t next = page;
    if (entry == BindKeys::kPrevious.Value())
        next = page == BindKeys::kFirstPage ? BindKeys::kLastPage : page - 1;
    else if (entry == BindKeys::kNext.Value())
        next = page == BindKeys::kLastPage ? BindKeys::kFirstPage : page + 1;
    else if (entry == BindKeys::kFinished.Value())
        next = BindKeys::kFinishedPage;
    Tell(UI().setHandlingWizardPage, next);
}

// The page was already changed in OnFirstEnter, so the behaviour can leave straight away.
uint32_t HSMBehaviourHandlingWizardSelect::ChooseExit()
{
    return SetExit(FlowIds::Exit.Value());
}

uint32_t HSMBehaviourHandlingWizardWaitScript::ChooseExit()
{
    return Ask(UI().takeHandlingWizardExit, false) ? SetExit(FlowIds::Exit.Value()) : 0;
}

// --- Bound values ---

uint32_t HSMBehaviourSelectExitByBinding::ChooseExit()
{
    // The bound text itself names the exit: a value that reads NEXT selects the exit whose id is
    // hashed from that word. The path is parsed anew on each call, as nothing is kept between
    // calls.
    DovBinding::BindingPath path;
    ParseBindingPath(*this, path);
    char text[kSelectExitChars];
    ReadText(*this, path, text, sizeof text);
    return ChooseExitId(UniqueId::FromString(text).Value());
}

void HSMBehaviourExitOnBindingChange::OnFirstEnter()
{
    std::memset(initialValue, 0, sizeof initialValue);
    // Forces a new baseline on a later entry, so a change made between two visits does not trigger
    // the exit.
    initialRead = 0;
    ParseBindingPath(*this, path);
}

// Taking the array by reference fixes its size, so both texts have the length that ChooseExit
// compares.
bool HSMBehaviourExitOnBindingChange::Read(char (&out)[kChangeTextChars])
{
    return ReadText(*this, path, out, kChangeTextChars);
}

uint32_t HSMBehaviourExitOnBindingChange::ChooseExit()
{
    // The first successful read becomes the baseline and does not exit; a failed one is tried
    // again on the next call.
    if (initialRead == 0)
    {
        initialRead = Read(initialValue) ? 1 : 0;
        return 0;
    }
    char now[kChangeTextChars];
    // A failed read does not count as a change. Only the baseline and the current text are
    // compared, so a value that changes and returns between two calls goes unnoticed.
    if (!Read(now) || std::memcmp(now, initialValue, sizeof now) == 0)
        return 0;
    return ChooseExitId(FlowIds::Exit.Value());
}
