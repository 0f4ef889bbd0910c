#include "flow/behaviours/sign_in_behaviours.h"

#include <cstring>

#include "core/text/unique_id.h"
#include "flow/behaviours/flow_online_links.h"
#include "flow/behaviours/flow_services.h"
#include "flow/behaviours/flow_ui_services.h"
#include "platform/secret_wipe.h"

using namespace FlowServices;

namespace SignInKeys
{
using DovCore::UniqueId;
constexpr UniqueId kDataContext = UniqueId::FromString("DataContext");
constexpr UniqueId kDataContext1 = UniqueId::FromString("DataContxt1");
constexpr UniqueId kDataContext2 = UniqueId::FromString("DataContxt2");
constexpr UniqueId kIsPassword = UniqueId::FromString("IsPassword");
constexpr UniqueId kIsEmail = UniqueId::FromString("IsEMail");
constexpr UniqueId kIsGamerTag = UniqueId::FromString("IsGamerTag");
constexpr UniqueId kName = UniqueId::FromString("Name");
constexpr UniqueId kUp = UniqueId::FromString("Up");
constexpr UniqueId kMenuName = UniqueId::FromString("MENU_NAME");
constexpr UniqueId kEnterPrevious = UniqueId::FromString("ENTER_PREV");
constexpr UniqueId kExitPrevious = UniqueId::FromString("EXIT_PREV");
constexpr UniqueId kExitNext = UniqueId::FromString("EXIT_NEXT");
constexpr UniqueId kExit = UniqueId::FromString("EXIT");
constexpr UniqueId kExitMixed = UniqueId::FromString("Exit");
constexpr UniqueId kTrue = UniqueId::FromString("TRUE");
constexpr UniqueId kFalse = UniqueId::FromString("FALSE");
constexpr UniqueId kMatch = UniqueId::FromString("MATCH");
constexpr UniqueId kNotMatch = UniqueId::FromString("NOT_MATCH");
constexpr UniqueId kSuccess = UniqueId::FromString("SUCCESS");
constexpr UniqueId kAccept = UniqueId::FromString("ACCEPT");
} // namespace SignInKeys

namespace
{
const FlowOnlineLinks& Online()
{
    return GetFlowOnlineLinks();
}

// The parameter's first text, "" when it has none.
const char* NameOf(const HSMBehaviour& b, uint64_t id)
{
    const char* text = b.GetParameterText(id);
    return text != nullptr ? text : "";
}

bool IsTrueParameter(const HSMBehaviour& b, uint64_t id)
{
    return FlowUI::IsTrueText(b.GetParameterText(id));
}

// Bytes of an edit text: 256 characters of up to four bytes each, and its end.
constexpr uint32_t kEditBytes = FlowSignIn::kMaxEditText * 4 + 1;

bool EditText(const char* name, char* out)
{
    out[0] = '\0';
    char raw[kEditBytes] = {};
    if (Online().getEditText == nullptr || !Online().getEditText(name, raw, kEditBytes))
        return false;
    FlowSignIn::CopyCharacters(out, kEditBytes, raw, FlowSignIn::kMaxEditText);
    return true;
}

// The value of the node's first parameter, whatever its name, read as a decimal integer.
int32_t FirstParameterValue(const HSMBehaviour& b)
{
    if (b.node == nullptr || b.node->parameterCount <= 0)
        return 0;
    const char* text = b.node->parameters.Get()[0].GetText(0);
    return text != nullptr ? int32_t(strtol(text, nullptr, 10)) : 0;
}
} // namespace

namespace FlowSignIn
{
uint32_t StateResult(uint32_t successLevel, uint32_t failureLevel, uint32_t n)
{
    if (successLevel != kLevelUnset && n <= successLevel)
        return 1;
    if (failureLevel != kLevelUnset && n <= failureLevel)
        return 2;
    return 0;
}

void RemoveZeroWidthSpaces(char* text)
{
    if (text == nullptr)
        return;
    char* out = text;
    for (const char* in = text; *in != '\0';)
    {
        if (uint8_t(in[0]) == 0xE2 && uint8_t(in[1]) == 0x80 && uint8_t(in[2]) == 0x8B)
        {
            in += 3;
            continue;
        }
        *out++ = *in++;
    }
    *out = '\0';
}

void CopyCharacters(char* out, uint32_t capacity, const char* in, uint32_t maxCharacters)
{
    if (out == nullptr || capacity == 0)
        return;
    uint32_t used = 0;
    uint32_t characters = 0;
    if (in != nullptr)
    {
        while (in[used] != '\0' && characters < maxCharacters)
        {
            // The whole character: its lead byte and the continuation bytes after it.
            uint32_t length = 1;
            while (in[used + length] != '\0' && (uint8_t(in[used + length]) & 0xC0) == 0x80)
                ++length;
            if (used + length >= capacity)
                break;
            memcpy(out + used, in + used, length);
            used += length;
            ++characters;
        }
    }
    out[used] = '\0';
}
} // namespace FlowSignIn

// --- The keyboard. ---

void HSMBehaviourSignInKeyboardEntry::OnFirstEnter()
{
    const char* name = NameOf(*this, SignInKeys::kDataContext.Value());
    char text[kEditBytes] = {};
    EditText(name, text);

    char rawTitle[kEditBytes] = {};
    char rawDescription[kEditBytes] = {};
    uint32_t maxLength = 0;
    if (Online().getEditKeyboard != nullptr)
        Online().getEditKeyboard(name, rawTitle, kEditBytes, rawDescription, kEditBytes, maxLength);
    FlowSignIn::RemoveZeroWidthSpaces(rawTitle);
    FlowSignIn::RemoveZeroWidthSpaces(rawDescription);
    char title[FlowSignIn::kMaxKeyboardTitle * 4 + 1] = {};
    char description[FlowSignIn::kMaxKeyboardDescription * 4 + 1] = {};
    FlowSignIn::CopyCharacters(title, sizeof title, rawTitle, FlowSignIn::kMaxKeyboardTitle);
    FlowSignIn::CopyCharacters(description, sizeof description, rawDescription,
                               FlowSignIn::kMaxKeyboardDescription);

    uint32_t mode = FlowSignIn::kKeyboardPlain;
    if (IsTrueParameter(*this, SignInKeys::kIsPassword.Value()))
        mode = FlowSignIn::kKeyboardPassword;
    else if (IsTrueParameter(*this, SignInKeys::kIsEmail.Value()))
        mode = FlowSignIn::kKeyboardEmail;
    else if (IsTrueParameter(*this, SignInKeys::kIsGamerTag.Value()))
        mode = FlowSignIn::kKeyboardGamerTag;
    Tell(Online().showKeyboard, static_cast<const char*>(text), static_cast<const char*>(title),
         static_cast<const char*>(description), maxLength, mode);
}

uint32_t HSMBehaviourSignInKeyboardEntry::ChooseExit()
{
    if (!Ask(Online().isKeyboardClosed, false))
        return 0;
    char result[kEditBytes] = {};
    const uint32_t state = Online().getKeyboardResult != nullptr ? Online().getKeyboardResult(result, kEditBytes) : 0;
    result[kEditBytes - 1] = '\0';
    Tell(Online().setEditTextFromKeyboard, NameOf(*this, SignInKeys::kDataContext.Value()), state,
         static_cast<const char*>(result));
    // The entered text may be a password: it does not outlive the step.
    platform::WipeSecret(result, sizeof result);
    Tell(Online().dismissKeyboard);
    return ChooseExitId(SignInKeys::kExit.Value());
}

// --- Controls. ---

void HSMBehaviourSignInControl::OnFirstEnter()
{
    const char* name = NameOf(*this, SignInKeys::kDataContext.Value());
    if (name[0] != '\0')
        Tell(Online().setControlFocus, name, true);
}

uint32_t HSMBehaviourSignInControl::ChooseExit()
{
    const char* name = NameOf(*this, SignInKeys::kDataContext.Value());
    if (name[0] == '\0')
        return 0;
    if (Ask(Online().isControlVisible, false, name) && Ask(Online().isControlActive, false, name))
        return 0;
    const bool backwards = link != nullptr && link->entryId == SignInKeys::kEnterPrevious.Value();
    return ChooseExitId(backwards ? SignInKeys::kExitPrevious.Value() : SignInKeys::kExitNext.Value());
}

void HSMBehaviourSignInControl::OnFinish()
{
    const char* name = NameOf(*this, SignInKeys::kDataContext.Value());
    if (name[0] != '\0')
        Tell(Online().setControlFocus, name, false);
}

uint32_t HSMBehaviourSignInToggleBool::ChooseExit()
{
    const char* name = NameOf(*this, SignInKeys::kDataContext.Value());
    if (name[0] != '\0')
        Tell(Online().toggleBoolean, name);
    return ChooseExitId(SignInKeys::kExit.Value());
}

void HSMBehaviourSignInScroll::OnFirstEnter()
{
    Tell(Online().scrollControl, NameOf(*this, SignInKeys::kName.Value()),
         IsTrueParameter(*this, SignInKeys::kUp.Value()));
}

uint32_t HSMBehaviourSignInScroll::ChooseExit()
{
    return ChooseExitId(SignInKeys::kExitMixed.Value());
}

uint32_t HSMBehaviourSignInControlVisible::ChooseExit()
{
    const bool visible = Ask(Online().isControlVisible, false, NameOf(*this, SignInKeys::kDataContext.Value()));
    return ChooseExitId(visible ? SignInKeys::kTrue.Value() : SignInKeys::kFalse.Value());
}

uint32_t HSMBehaviourSignInEditEmpty::ChooseExit()
{
    const char* name = NameOf(*this, SignInKeys::kDataContext.Value());
    char text[kEditBytes];
    EditText(name, text);
    const bool empty = text[0] == '\0';
    Tell(Online().setEditTextError, name, empty);
    return ChooseExitId(empty ? SignInKeys::kTrue.Value() : SignInKeys::kFalse.Value());
}

uint32_t HSMBehaviourSignInEditCompare::ChooseExit()
{
    const char* second = NameOf(*this, SignInKeys::kDataContext2.Value());
    char a[kEditBytes];
    char b[kEditBytes];
    EditText(NameOf(*this, SignInKeys::kDataContext1.Value()), a);
    EditText(second, b);
    const bool match = strcmp(a, b) == 0;
    platform::WipeSecret(a, sizeof a);
    platform::WipeSecret(b, sizeof b);
    Tell(Online().setEditTextError, second, !match);
    return ChooseExitId(match ? SignInKeys::kMatch.Value() : SignInKeys::kNotMatch.Value());
}

void HSMBehaviourSignInFirstPart::OnFirstEnter()
{
    m_waiting = 0;
}

uint32_t HSMBehaviourSignInFirstPart::ChooseExit()
{
    return m_waiting != 0 ? 0 : ChooseExitId(SignInKeys::kSuccess.Value());
}

uint32_t HSMBehaviourSetSignInSuccess::ChooseExit()
{
    const uint32_t level = uint32_t(FirstParameterValue(*this));
    Tell(Online().setSignInSuccessLevel, level);
    if (level == 0)
        Tell(Online().setSignInFailureLevel, 0u);
    return ChooseExitId(SignInKeys::kExit.Value());
}

uint32_t HSMBehaviourSetSignInFailure::ChooseExit()
{
    Tell(Online().setSignInFailureLevel, uint32_t(FirstParameterValue(*this)));
    return ChooseExitId(SignInKeys::kExit.Value());
}

// --- List and date choices. ---

void HSMBehaviourSignInMenuDisplay::OnEnter()
{
    const HSMParameter* names = FindParameter(SignInKeys::kMenuName.Value());
    const uint32_t count = FlowUI::ValueCount(names);
    m_menuCount = count < kMaxMenus ? count : kMaxMenus;
    for (uint32_t i = 0; i < kMaxMenus; ++i)
        m_menus[i] = i < m_menuCount ? FlowUI::ValueText(names, i) : nullptr;
    for (uint32_t i = 0; i < m_menuCount; ++i)
        Tell(Online().setMenuDataSource, m_menus[i], GetMenuData(i));
}

void HSMBehaviourSignInMenuDisplay::OnFinish()
{
    for (uint32_t i = 0; i < m_menuCount; ++i)
    {
        Tell(Online().clearMenuDataSource, m_menus[i]);
        if (void* source = GetMenuData(i))
            Tell(Online().releaseMenuData, source);
    }
}

bool HSMBehaviourSignInMenuDisplay::Accepted() const
{
    return exitId == SignInKeys::kAccept.Value();
}

void HSMBehaviourSignInDisplayList::OnFirstEnter()
{
    m_list = Ask(Online().getListMenuData, static_cast<void*>(nullptr));
}

void* HSMBehaviourSignInDisplayList::GetMenuData(uint32_t)
{
    return m_list;
}

void HSMBehaviourSignInDisplayList::OnFinish()
{
    HSMBehaviourSignInMenuDisplay::OnFinish();
    m_list = nullptr;
    Tell(Online().endListSelection, Accepted());
}

void HSMBehaviourSignInDisplayDate::OnFirstEnter()
{
    m_parts[0] = m_parts[1] = m_parts[2] = nullptr;
    if (Online().getDateMenuData != nullptr)
        Online().getDateMenuData(m_parts[0], m_parts[1], m_parts[2]);
}

void* HSMBehaviourSignInDisplayDate::GetMenuData(uint32_t index)
{
    return index < 3 ? m_parts[index] : nullptr;
}

void HSMBehaviourSignInDisplayDate::OnFinish()
{
    HSMBehaviourSignInMenuDisplay::OnFinish();
    m_parts[0] = m_parts[1] = m_parts[2] = nullptr;
    Tell(Online().endDateSelection, Accepted());
}
