/*
 * Turns state parameters into page-runner calls made through Ask and Tell, and the runner's
 * replies into exits. A page-context state opens its context on first entry, waits until the
 * runner has it, polls for an exit, then closes or suspends it once and waits for the display to
 * settle. The start page goes through one shared override table, so an override must be stored
 * before the context opens. Simpler states act and leave at the first exit check, while the
 * manifest and control-group states keep checking.
 */
#include "flow/behaviours/page_context_behaviours.h"

#include <cstring>

#include "core/text/unique_id.h"
#include "flow/behaviours/flow_ui_services.h"
#include "flow/machine/flow_ids.h"

using namespace FlowServices;
using namespace FlowUI;
using namespace FlowPages;
using DovCore::UniqueId;

namespace PageKeys
{
constexpr UniqueId kContextName = UniqueId::FromString("CONTEXT_NAME");
constexpr UniqueId kDefaultPage = UniqueId::FromString("DEF_PG_NAME");
constexpr UniqueId kSuspend = UniqueId::FromString("SUSPEND");
constexpr UniqueId kRestoreGroup = UniqueId::FromString("RESTOREGRP");
constexpr UniqueId kContextNameSpaced = UniqueId::FromString("Context Name");
constexpr UniqueId kPageName = UniqueId::FromString("PAGE_NAME");
constexpr UniqueId kName = UniqueId::FromString("NAME");
constexpr UniqueId kBoolValue = UniqueId::FromString("BOOL_VALUE");
constexpr UniqueId kGroup = UniqueId::FromString("GROUP");
} // namespace PageKeys

namespace
{

const char* ParamText(const HSMBehaviour& b, uint64_t id)
{
    const char* text = b.GetParameterText(id);
    return text != nullptr ? text : "";
}

// The buffer has 17 bytes and at most 16 are copied, so a cut name still ends in a zero. Null
// gives an empty name.
void CopyName(char (&out)[PageStartOverrides::kNameChars + 1], const char* text)
{
    std::memset(out, 0, sizeof out);
    if (text != nullptr)
        std::strncpy(out, text, PageStartOverrides::kNameChars);
}
} // namespace

// --- The start-page overrides ---

bool PageStartOverrides::Set(const char* context, const char* page)
{
    Entry wanted;
    CopyName(wanted.context, context);
    CopyName(wanted.page, page);
    // Known contexts are looked for before the full check, so a full table still accepts a new
    // page for one it holds.
    for (uint32_t i = 0; i < count; ++i)
        if (std::strcmp(entries[i].context, wanted.context) == 0)
        {
            entries[i] = wanted;
            return true;
        }
    if (count >= kSlots)
        return false;
    entries[count++] = wanted;
    return true;
}

// The key is cut as in Set, otherwise a name over 16 characters would never match. The result
// points into the table, so a later Set for that context changes the text behind it.
const char* PageStartOverrides::Find(const char* context) const
{
    char wanted[kNameChars + 1];
    CopyName(wanted, context);
    for (uint32_t i = 0; i < count; ++i)
        if (std::strcmp(entries[i].context, wanted) == 0)
            return entries[i].page;
    return nullptr;
}

PageStartOverrides& FlowPages::GetPageStartOverrides()
{
    static PageStartOverrides table;
    return table;
}

void FlowPages::OpenContext(const char* context, const char* page)
{
    const char* override = GetPageStartOverrides().Find(context);
    Tell(Links().openContext, context, override != nullptr ? override : page);
}

int32_t FlowPages::ControlGroupByName(const char* text)
{
    static const char* const kNames[] = {"NONE", "CAR", "MENU", "DEBUG"};
    if (text == nullptr)
        return -1;
    // Only the known name's length is compared: CARS gives 1, while CA differs at the third
    // character and gives -1. No name here begins another, so at most one can match.
    for (int32_t g = 0; g < 4; ++g)
        if (std::strncmp(text, kNames[g], std::strlen(kNames[g])) == 0)
            return g;
    return -1;
}

// --- RUNPRCONTEXT ---

void HSMBehaviourRunPageContext::OnFirstEnter()
{
    pendingClose = 1;
    contextName = ParamText(*this, PageKeys::kContextName.Value());
    defaultPage = ParamText(*this, PageKeys::kDefaultPage.Value());
    suspend = IsTrueText(GetParameterText(PageKeys::kSuspend.Value())) ? 1 : 0;
    restore = HasParameter(PageKeys::kRestoreGroup.Value()) && IsTrueText(GetParameterText(PageKeys::kRestoreGroup.Value())) ? 1 : 0;
    // Read before the context opens, so that IsFinished puts back the group in use beforehand.
    if (restore != 0)
        savedLayoutGroup = Ask(UI().getHudLayoutGroup, 0u);
    OpenContext(contextName, defaultPage);
}

uint32_t HSMBehaviourRunPageContext::IsReadyToEnter()
{
    return Ask(UI().hasContext, false, contextName) ? 1 : 0;
}

uint32_t HSMBehaviourRunPageContext::ChooseExit()
{
    // With the context gone there is no page exit left to read, so the state leaves by Exit. While
    // the context exists without a chosen exit, 0 keeps the state running.
    if (!Ask(UI().hasContext, false, contextName))
        return ChooseExitId(FlowIds::Exit.Value());
    if (!Ask(UI().hasContextExit, false, contextName))
        return 0;
    return ChooseExitId(Ask(UI().takeContextExit, uint64_t(0), contextName));
}

uint32_t HSMBehaviourRunPageContext::IsFinished()
{
    // IsFinished is polled, so the flag is cleared to send one request only. A context its page
    // already closed gets none.
    if (pendingClose != 0)
    {
        pendingClose = 0;
        if (Ask(UI().hasContext, false, contextName))
        {
            if (suspend != 0)
                Tell(UI().suspendContext, contextName);
            else
                Tell(UI().closeContext, contextName);
        }
    }
    // A suspended context must stop being open too. The fallback display state 0 differs from the
    // settled value 2, so without a reading the state keeps waiting.
    if (Ask(Links().isContextOpen, false, contextName) || Ask(UI().getPageDisplayState, 0u) != kDisplaySettled)
        return 0;
    if (restore != 0)
        Tell(UI().setHudLayoutGroup, savedLayoutGroup);
    return 1;
}

// --- The single-step page-runner states ---

uint32_t HSMBehaviourIsPageContextOpen::ChooseExit()
{
    const bool open = Ask(UI().hasContext, false, ParamText(*this, PageKeys::kContextNameSpaced.Value()));
    return ChooseExitId(open ? FlowIds::Yes.Value() : FlowIds::No.Value());
}

void HSMBehaviourOverridePage::OnFirstEnter()
{
    GetPageStartOverrides().Set(ParamText(*this, PageKeys::kContextName.Value()), ParamText(*this, PageKeys::kPageName.Value()));
}

uint32_t HSMBehaviourOverridePage::ChooseExit()
{
    return ChooseExitId(FlowIds::Exit.Value());
}

void HSMBehaviourResetPageContext::OnFirstEnter()
{
    Tell(UI().resetContext, ParamText(*this, PageKeys::kContextNameSpaced.Value()));
}

uint32_t HSMBehaviourResetPageContext::ChooseExit()
{
    return ChooseExitId(FlowIds::Exit.Value());
}

void HSMBehaviourWriteSessionVariable::OnFirstEnter()
{
    const char* name = ParamText(*this, PageKeys::kName.Value());
    // A missing name arrives as an empty string too, and both are skipped.
    if (name[0] != '\0')
        Tell(UI().setSessionVariableBool, name, IsTrueText(GetParameterText(PageKeys::kBoolValue.Value())));
}

uint32_t HSMBehaviourWriteSessionVariable::ChooseExit()
{
    return ChooseExitId(FlowIds::Exit.Value());
}

void HSMBehaviourDeleteSessionVariable::OnFirstEnter()
{
    const char* name = ParamText(*this, PageKeys::kName.Value());
    if (name[0] != '\0')
        Tell(UI().deleteSessionVariable, name);
}

uint32_t HSMBehaviourDeleteSessionVariable::ChooseExit()
{
    return ChooseExitId(FlowIds::Exit.Value());
}

void HSMBehaviourWipeSession::OnFirstEnter()
{
    Tell(UI().clearSession);
}

uint32_t HSMBehaviourWipeSession::ChooseExit()
{
    return ChooseExitId(FlowIds::Exit.Value());
}

void HSMBehaviourRequestReconnect::OnFirstEnter()
{
    Tell(UI().requestReconnect);
}

uint32_t HSMBehaviourRequestReconnect::ChooseExit()
{
    return ChooseExitId(FlowIds::Exit.Value());
}

void HSMBehaviourRefreshManifest::OnFirstEnter()
{
    const uint32_t state = Ask(UI().getManifestRefreshState, 0u);
    // 0 becomes 1 to ask for a refresh, and 2 becomes 3 to acknowledge a finished one. 1 and 3 are
    // left for the runner to move on.
    if (state == 0)
        Tell(UI().setManifestRefreshState, 1u);
    else if (state == 2)
        Tell(UI().setManifestRefreshState, 3u);
}

uint32_t HSMBehaviourRefreshManifest::ChooseExit()
{
    const uint32_t state = Ask(UI().getManifestRefreshState, 0u);
    return state == 0 || state == 2 ? ChooseExitId(FlowIds::Exit.Value()) : 0;
}

// --- HSB_DISCONGP ---

void HSMBehaviourDisableControlGroup::Disable()
{
    const int32_t group = ControlGroupByName(GetParameterText(PageKeys::kGroup.Value()));
    // NONE is group 0 and passes this test; only -1, for unmatched or missing text, is skipped.
    if (group >= 0)
        Tell(UI().disableControlGroup, uint32_t(group), kFlowReason);
}

void HSMBehaviourDisableControlGroup::OnFirstEnter()
{
    Disable();
}

uint32_t HSMBehaviourDisableControlGroup::ChooseExit()
{
    // Repeated at each exit check, so a group enabled meanwhile is disabled again. Returning 0
    // means this state never picks an exit itself.
    Disable();
    return 0;
}

// The group is worked out again from the parameter, which must still give the name used on entry
// for the enable to undo the disable.
void HSMBehaviourDisableControlGroup::OnFinish()
{
    const int32_t group = ControlGroupByName(GetParameterText(PageKeys::kGroup.Value()));
    if (group >= 0)
        Tell(UI().enableControlGroup, uint32_t(group), kFlowReason);
}
