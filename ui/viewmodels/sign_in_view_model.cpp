// The controls are polymorphic; the bound fields are read at fixed offsets all the same.
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
#include "ui/viewmodels/sign_in_view_model.h"

#include <cstdio>
#include <cstring>

#include "core/text/crc.h"
#include "platform/debug_output.h"
#include "platform/secret_wipe.h"
#include "ui/viewmodels/view_model_binding.h"

namespace DovViewModels
{
// Used for an ordinary page: it replaces the titles, prompts and steps together and leaves
// SdkErrorText alone, which is SetError's to write.
void SignInGeneralBackgroundViewModel::Set(uint32_t title, uint32_t subTitle, uint32_t description, uint32_t prompts,
                                           const uint32_t steps[kSteps], int32_t currentStep)
{
    Title = title;
    SubTitle = subTitle;
    Description = description;
    Prompts = prompts;
    // A null steps blanks all the step texts with id 0; otherwise the array must hold kSteps ids.
    for (uint32_t i = 0; i < kSteps; ++i)
        StepText[i] = steps != nullptr ? steps[i] : 0;
    CurrentStep = currentStep;
}

// SubTitle and StepText keep their former values, so an error can be laid over a record whose
// steps were filled by Set.
void SignInGeneralBackgroundViewModel::SetError(uint32_t title, uint32_t description, uint32_t prompts,
                                                int32_t errorCode, int32_t currentStep)
{
    Title = title;
    Description = description;
    Prompts = prompts;
    CurrentStep = currentStep;
    // -1 means there is no code to show. The empty text it leaves is what GetSdkErrorCodeValid
    // tests. Other codes become bare hex digits: 255 gives "ff", and -2 gives "fffffffe" because
    // of the unsigned cast.
    if (errorCode == -1)
        SdkErrorText[0] = '\0';
    else
        std::snprintf(SdkErrorText, sizeof SdkErrorText, "%x", unsigned(errorCode));
}

namespace
{
// Searches only the first count records, those in use. The hash alone is compared, so two names
// with the same CRC would be taken for one control. The pointer leads into the array itself and is
// good only until a removal moves records.
template <class Control> Control* FindIn(Control* controls, uint32_t count, uint32_t crc)
{
    for (uint32_t i = 0; i < count; ++i)
        if (controls[i].NameCrc == crc)
            return &controls[i];
    return nullptr;
}

// A null name hashes like an empty one, so the name functions can be called with null.
uint32_t Crc(const char* name)
{
    return StringCrc32(name != nullptr ? name : "");
}

// The slot of the named control, a fresh one when the kind has none of that name, or null when
// the kind is full.
template <class Control, uint32_t N>
Control* Slot(Control (&controls)[N], uint32_t& count, const char* name, const char* kind, bool& fresh)
{
    // Names are unique within a kind, not across kinds: a command and a list may share one. Adding
    // a name again gives back its present record.
    Control* found = FindIn(controls, count, Crc(name));
    fresh = found == nullptr;
    if (found != nullptr)
        return found;
    if (count >= N)
    {
        // The name is cut to 64 characters so that the whole line, with the kind and the limit,
        // fits the buffer. The count stays as it was and the caller reports false.
        char line[160];
        std::snprintf(line, sizeof line, "SignInViewModel: no room for %s control \"%.64s\" (%u in use)\n", kind,
                      name != nullptr ? name : "", N);
        platform::DebugOutput(line);
        return nullptr;
    }
    // The record counts as used from here on, before it has a name. The caller must therefore call
    // Init when fresh is true, or later searches would not find it under its name.
    return &controls[count++];
}

template <class Control, uint32_t N> void RemoveFrom(Control (&controls)[N], uint32_t& count, const char* name)
{
    // Removing a name that the kind lacks does nothing.
    Control* found = FindIn(controls, count, Crc(name));
    if (found == nullptr)
        return;
    // The last record fills the gap, so the used records stay contiguous but their order changes:
    // removing B from A, B, C, D leaves A, D, C. Pointers to the removed or the last record must
    // not be kept across this. The vacated slot is reset so that it holds nothing of the control
    // that was there.
    Control* last = &controls[count - 1];
    if (found != last)
        *found = *last;
    *last = Control();
    --count;
}

// A control that is hidden or inactive is passed over even when it is still marked selected. If
// several qualify, the array order decides, and that order can change with a removal.
template <class Control> Control* FirstSelected(Control* controls, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
        if (controls[i].IsVisible() && controls[i].IsActive() && controls[i].IsSelected())
            return &controls[i];
    return nullptr;
}
} // namespace

// Starts the model over. The services are kept by pointer and must outlive the model; null is
// allowed, and then nothing is registered and the page hooks skip the wait screen.
void SignInViewModel::Init(const SignInServices* services)
{
    owner = services;
    Params.Init(services);
    GeneralBackground = SignInGeneralBackgroundViewModel();
    ErrorBackground = SignInGeneralBackgroundViewModel();
    // Setting the counts to zero is enough to drop the controls, since searches and Update stop at
    // the counts.
    EditableTextCount = BooleanCount = CommandCount = ListCount = DateCount = MessageCount = 0;
    ReturnPage.Truncate(0);
    // With no progress in either entry, StateResult gives 0 for each state.
    StateProgress[0] = StateProgress[1] = kNoProgress;
    // Registration comes last, when the fields that bindings read have their starting values. It
    // hands over this as the root, so the model must not move afterwards.
    if (services != nullptr && services->bindings != nullptr)
        RegisterBindingType(*services->bindings, this);
}

// Refreshes the controls in use, kind by kind. Run it after adding controls, so that their own
// Update has been through once before their state is relied on.
void SignInViewModel::Update()
{
    for (uint32_t i = 0; i < EditableTextCount; ++i)
        EditableTexts[i].Update();
    for (uint32_t i = 0; i < BooleanCount; ++i)
        Booleans[i].Update();
    for (uint32_t i = 0; i < CommandCount; ++i)
        Commands[i].Update();
    for (uint32_t i = 0; i < ListCount; ++i)
        Lists[i].Update();
    for (uint32_t i = 0; i < DateCount; ++i)
        Dates[i].Update();
    for (uint32_t i = 0; i < MessageCount; ++i)
    {
        // Messages have no Update call here. Their scroll flags are cleared instead, so a request
        // left by Scroll lasts until the next Update and is not repeated.
        Messages[i].ScrollUp = Messages[i].ScrollDown = 0;
        Messages[i].owner = owner;
    }
}

// ---- adding and removing --------------------------------------------------------------------------

bool SignInViewModel::AddEditableText(const char* name, const char* visible, const char* active, uint32_t title,
                                      uint32_t help, const char* initialText, uint32_t keyboardTitle,
                                      uint32_t keyboardDescription, uint32_t maxLength)
{
    bool fresh = false;
    SignInEditableTextViewModel* c = Slot(EditableTexts, EditableTextCount, name, "editable text", fresh);
    if (c == nullptr)
        return false;
    // The visible and active arguments count only for a fresh record. Adding the name again keeps
    // the earlier ones, while Create below still takes the new title, texts and length. The other
    // Add functions follow the same pattern.
    if (fresh)
        c->Init(owner, name, visible, active);
    c->Create(title, help, initialText, keyboardTitle, keyboardDescription, maxLength);
    return true;
}

bool SignInViewModel::AddBoolean(const char* name, const char* visible, const char* active, bool checked,
                                 uint32_t title, uint32_t help)
{
    bool fresh = false;
    SignInBooleanViewModel* c = Slot(Booleans, BooleanCount, name, "boolean", fresh);
    if (c == nullptr)
        return false;
    if (fresh)
        c->Init(owner, name, visible, active);
    // Adding an existing name overwrites the value as well, so a choice made with ToggleBoolean is
    // replaced by checked. Selection is not touched.
    c->IsTrue = checked ? 1 : 0;
    c->Title = title;
    c->Help = help;
    return true;
}

bool SignInViewModel::AddCommand(const char* name, const char* visible, const char* active, uint32_t title,
                                 uint32_t help)
{
    bool fresh = false;
    SignInCommandViewModel* c = Slot(Commands, CommandCount, name, "command", fresh);
    if (c == nullptr)
        return false;
    if (fresh)
        c->Init(owner, name, visible, active);
    c->Title = title;
    c->Help = help;
    return true;
}

bool SignInViewModel::AddList(const char* name, const char* visible, const char* active, uint32_t title,
                              uint32_t help, const SignInListItems* items, bool sort, const char* initialValue)
{
    bool fresh = false;
    SignInListViewModel* c = Slot(Lists, ListCount, name, "list", fresh);
    if (c == nullptr)
        return false;
    if (fresh)
        c->Init(owner, name, visible, active);
    // Runs on each call, so adding an existing list again is the way to give it other items or
    // another initial value.
    c->Create(title, help, items, sort, initialValue);
    return true;
}

bool SignInViewModel::AddDate(const char* name, const char* visible, const char* active, uint32_t title,
                              uint32_t formatId, uint32_t help, const SignInListItems* months, int32_t initialDay,
                              const char* initialMonthValue, int32_t initialYear)
{
    bool fresh = false;
    SignInDateViewModel* c = Slot(Dates, DateCount, name, "date", fresh);
    if (c == nullptr)
        return false;
    if (fresh)
        c->Init(owner, name, visible, active);
    // As with lists, a repeated call passes the new months and starting date to the existing
    // control.
    c->Create(title, formatId, help, months, initialDay, initialMonthValue, initialYear);
    return true;
}

bool SignInViewModel::AddMessage(const char* name, uint32_t title, uint32_t help, const char* textPath,
                                 int32_t lineCount)
{
    bool fresh = false;
    SignInMessageViewModel* c = Slot(Messages, MessageCount, name, "message", fresh);
    if (c == nullptr)
        return false;
    // A message takes no visible or active argument; IsControlVisible and IsControlActive treat it
    // apart for that reason.
    if (fresh)
        c->Init(owner, name);
    c->Title = title;
    c->Help = help;
    c->TextPath = textPath;
    c->LineCount = lineCount;
    return true;
}

void SignInViewModel::RemoveEditableText(const char* name)
{
    RemoveFrom(EditableTexts, EditableTextCount, name);
}
void SignInViewModel::RemoveBoolean(const char* name)
{
    RemoveFrom(Booleans, BooleanCount, name);
}
void SignInViewModel::RemoveCommand(const char* name)
{
    RemoveFrom(Commands, CommandCount, name);
}
void SignInViewModel::RemoveList(const char* name)
{
    RemoveFrom(Lists, ListCount, name);
}
void SignInViewModel::RemoveDate(const char* name)
{
    RemoveFrom(Dates, DateCount, name);
}
void SignInViewModel::RemoveMessage(const char* name)
{
    RemoveFrom(Messages, MessageCount, name);
}

// ---- look-ups --------------------------------------------------------------------------------------

SignInEditableTextViewModel* SignInViewModel::FindEditableText(uint32_t crc)
{
    // The hash overloads serve the binding getters, which have no name to offer. The name
    // overloads hash first and end up here, so both find the same record. Null means that the kind
    // has no such control.
    return FindIn(EditableTexts, EditableTextCount, crc);
}
SignInBooleanViewModel* SignInViewModel::FindBoolean(uint32_t crc)
{
    return FindIn(Booleans, BooleanCount, crc);
}
SignInCommandViewModel* SignInViewModel::FindCommand(uint32_t crc)
{
    return FindIn(Commands, CommandCount, crc);
}
SignInListViewModel* SignInViewModel::FindList(uint32_t crc)
{
    return FindIn(Lists, ListCount, crc);
}
SignInDateViewModel* SignInViewModel::FindDate(uint32_t crc)
{
    return FindIn(Dates, DateCount, crc);
}
SignInMessageViewModel* SignInViewModel::FindMessage(uint32_t crc)
{
    return FindIn(Messages, MessageCount, crc);
}
SignInEditableTextViewModel* SignInViewModel::FindEditableText(const char* name)
{
    return FindEditableText(Crc(name));
}
SignInBooleanViewModel* SignInViewModel::FindBoolean(const char* name)
{
    return FindBoolean(Crc(name));
}
SignInCommandViewModel* SignInViewModel::FindCommand(const char* name)
{
    return FindCommand(Crc(name));
}
SignInListViewModel* SignInViewModel::FindList(const char* name)
{
    return FindList(Crc(name));
}
SignInDateViewModel* SignInViewModel::FindDate(const char* name)
{
    return FindDate(Crc(name));
}
SignInMessageViewModel* SignInViewModel::FindMessage(const char* name)
{
    return FindMessage(Crc(name));
}

// ---- operations -------------------------------------------------------------------------------------

void SignInViewModel::SetControlSelected(const char* name, bool selected)
{
    // Each kind is tried without stopping, so controls of different kinds that share a name change
    // together. Other names are left alone: whoever moves the selection has to clear the old
    // control too, or FirstSelected may still return it.
    if (SignInEditableTextViewModel* c = FindEditableText(name))
        c->SetSelected(selected);
    if (SignInBooleanViewModel* c = FindBoolean(name))
        c->SetSelected(selected);
    if (SignInCommandViewModel* c = FindCommand(name))
        c->SetSelected(selected);
    if (SignInListViewModel* c = FindList(name))
        c->SetSelected(selected);
    if (SignInDateViewModel* c = FindDate(name))
        c->SetSelected(selected);
    if (SignInMessageViewModel* c = FindMessage(name))
        c->SetSelected(selected);
}

bool SignInViewModel::IsControlVisible(const char* name)
{
    // The first kind that has the name decides, even when its answer is no: a hidden editable text
    // masks a visible command of the same name.
    if (const SignInEditableTextViewModel* c = FindEditableText(name))
        return c->IsVisible();
    if (const SignInBooleanViewModel* c = FindBoolean(name))
        return c->IsVisible();
    if (const SignInCommandViewModel* c = FindCommand(name))
        return c->IsVisible();
    if (const SignInListViewModel* c = FindList(name))
        return c->IsVisible();
    if (const SignInDateViewModel* c = FindDate(name))
        return c->IsVisible();
    // A message has no visibility test here and counts as visible as long as it exists. An unknown
    // name gives false.
    return FindMessage(name) != nullptr;
}

bool SignInViewModel::IsControlActive(const char* name)
{
    if (const SignInEditableTextViewModel* c = FindEditableText(name))
        return c->IsActive();
    if (const SignInBooleanViewModel* c = FindBoolean(name))
        return c->IsActive();
    if (const SignInCommandViewModel* c = FindCommand(name))
        return c->IsActive();
    if (const SignInListViewModel* c = FindList(name))
        return c->IsActive();
    if (const SignInDateViewModel* c = FindDate(name))
        return c->IsActive();
    // Reached for messages and unknown names alike, so a message is never reported as active.
    return false;
}

void SignInViewModel::ToggleBoolean(const char* name)
{
    // Flips the value without asking whether the control is visible or active; the caller checks
    // that first if it matters. Any nonzero value becomes 0.
    if (SignInBooleanViewModel* c = FindBoolean(name))
        c->IsTrue = c->IsTrue != 0 ? 0 : 1;
}

bool SignInViewModel::GetKeyboardEntry(const char* name, FixedWideString* text, const char16_t** keyboardTitle,
                                       const char16_t** keyboardDescription, uint32_t* maxLength)
{
    // Gathers what the on-screen keyboard needs. Each output may be null when the caller does not
    // want it, and none is written when the control is missing. The text is copied into the
    // caller's string, while title and description are handed out as pointers.
    const SignInEditableTextViewModel* c = FindEditableText(name);
    if (c == nullptr)
        return false;
    if (text != nullptr)
        text->Assign(c->Text.GetText());
    if (keyboardTitle != nullptr)
        *keyboardTitle = c->KeyboardTitle;
    if (keyboardDescription != nullptr)
        *keyboardDescription = c->KeyboardDescription;
    if (maxLength != nullptr)
        *maxLength = c->MaxLength;
    return true;
}

void SignInViewModel::SetEditableText(const char* name, bool apply, const char16_t* text)
{
    SignInEditableTextViewModel* c = FindEditableText(name);
    // With apply false, as after a cancelled entry, the control keeps its text.
    if (c != nullptr && apply)
        c->ReplaceText(text);
}

void SignInViewModel::SetEditableTextInvalid(const char* name, bool invalid)
{
    // Sets only the flag; the text stays for the user to correct.
    if (SignInEditableTextViewModel* c = FindEditableText(name))
        c->Invalid = invalid ? 1 : 0;
}

const FixedWideString* SignInViewModel::GetEditableText(const char* name)
{
    const SignInEditableTextViewModel* c = FindEditableText(name);
    // This is the control's own text, not a copy: it follows later edits, and the pointer is lost
    // when a removal moves the record.
    return c != nullptr ? &c->Text : nullptr;
}

bool SignInViewModel::GetDate(const char* name, int32_t* day, int32_t* month, int32_t* year)
{
    // Reads the three values as the control holds them now. As in GetKeyboardEntry, null outputs
    // are skipped and a missing control writes nothing.
    const SignInDateViewModel* c = FindDate(name);
    if (c == nullptr)
        return false;
    if (day != nullptr)
        *day = c->Day;
    if (month != nullptr)
        *month = c->Month;
    if (year != nullptr)
        *year = c->Year;
    return true;
}

void SignInViewModel::ScrollMessage(const char* name, bool up)
{
    if (SignInMessageViewModel* c = FindMessage(name))
        c->Scroll(up);
}

SignInListSource* SignInViewModel::GetSelectedListSource()
{
    // Null when no list is visible, active and selected at once.
    SignInListViewModel* list = FirstSelected(Lists, ListCount);
    return list != nullptr ? list->PrepareSource() : nullptr;
}

void SignInViewModel::CommitSelectedList(bool commit)
{
    // The list is looked up afresh, not remembered from GetSelectedListSource. The same list must
    // still be selected, visible and active, or the commit goes to another one or to none.
    if (SignInListViewModel* list = FirstSelected(Lists, ListCount))
        list->Commit(commit);
}

SignInDateViewModel* SignInViewModel::GetSelectedDate()
{
    return FirstSelected(Dates, DateCount);
}

void SignInViewModel::CommitSelectedDate(bool commit)
{
    // Looked up afresh as for lists, so the selection must not change between GetSelectedDate and
    // this call.
    if (SignInDateViewModel* date = FirstSelected(Dates, DateCount))
        date->Commit(commit);
}

// The first entry is tested before the second and wins where both cover a state. With progress 1
// and 2, states 0 and 1 give 1, state 2 gives 2 and state 3 gives 0. kNoProgress is ruled out
// before each comparison, so it is not taken for a position.
int32_t SignInViewModel::StateResult(uint32_t i) const
{
    if (StateProgress[0] != kNoProgress && int64_t(i) <= StateProgress[0])
        return 1;
    if (StateProgress[1] != kNoProgress && int64_t(i) <= StateProgress[1])
        return 2;
    return 0;
}

// ---- page hooks --------------------------------------------------------------------------------------

void SignInViewModel::OnPageEntered(const char* page)
{
    if (page == nullptr)
        return;
    // Only the first page entered since the last clearing is noted. Pages entered on top of it
    // leave ReturnPage alone, so it still names the page to go back to.
    if (ReturnPage.GetText()[0] == '\0')
    {
        ReturnPage.Truncate(0);
        ReturnPage.Append(page);
    }
    // Any page that appears takes down the wait screen that OnPageLeft may have raised; a service
    // that was not set is skipped.
    if (owner != nullptr && owner->withdrawWaitScreen)
        owner->withdrawWaitScreen();
    Params.OnPageEntered(page);
}

void SignInViewModel::OnPageLeft(const char* page, bool showWait)
{
    if (page == nullptr)
        return;
    auto is = [page](const char* name) { return std::strcmp(page, name) == 0; };
    // Leaving either of these two keeps ReturnPage and raises no wait screen.
    if (!is("TofSDisplay") && !is("PrivacyDisplay"))
    {
        // These three clear ReturnPage but never raise the wait screen, whatever showWait says.
        // ShowError entered over page X keeps X as the return page when it is left. If ShowError
        // was itself the first page noted, it is treated like the remaining pages: ReturnPage is
        // cleared and the wait screen may come up.
        if (is("AccountDetails") || is("ReviewT&C") || is("UnlockKeyEntry"))
            ReturnPage.Truncate(0);
        else if (!is("ShowError") || std::strcmp(ReturnPage.GetText(), "ShowError") == 0)
        {
            ReturnPage.Truncate(0);
            if (showWait && owner != nullptr && owner->showWaitScreen)
                owner->showWaitScreen();
        }
    }
    // Runs for each page, whichever branch was taken above. It reads the controls, so it has to
    // come before the loop below, or the stored passwords would be blank.
    Params.StorePageValues(page, *this);
    // The typed passwords live no longer than the login pages: once their values are stored
    // for the request, the control texts that held them go.
    for (const char* name : {"Password", "CurrentPassword"})
        if (SignInEditableTextViewModel* c = FindEditableText(name))
            platform::WipeSecret(c->Text.GetText(), c->Text.GetCapacity() * sizeof(char16_t));
}

// ---- binding ------------------------------------------------------------------------------------

namespace
{
// Callers name T outright because the reader of out expects exactly that many bytes: uint8_t for a
// bool, const void* for a record. The result is true even for a null record, so a missing control
// reads as null and not as a failed read.
template <class T> bool ModelWrite(void* out, const T& value)
{
    std::memcpy(out, &value, sizeof value);
    return true;
}

// The cast from void* is unchecked: o must be the address of a SignInViewModel, as registered by
// Init.
SignInViewModel& M(void* o)
{
    return *static_cast<SignInViewModel*>(o);
}

// A keyed getter is handed the name's hash minus one; a name the page lacks gives no record.
uint32_t Key(uint32_t index)
{
    // Unsigned wrap-around makes this hold for every hash: hash 0 arrives as 0xFFFFFFFF and comes
    // back as 0.
    return index + 1;
}
bool GetEditable(void* o, void* out, uint32_t i)
{
    return ModelWrite<const void*>(out, M(o).FindEditableText(Key(i)));
}
bool GetBoolean(void* o, void* out, uint32_t i)
{
    return ModelWrite<const void*>(out, M(o).FindBoolean(Key(i)));
}
bool GetCommand(void* o, void* out, uint32_t i)
{
    return ModelWrite<const void*>(out, M(o).FindCommand(Key(i)));
}
bool GetList(void* o, void* out, uint32_t i)
{
    return ModelWrite<const void*>(out, M(o).FindList(Key(i)));
}
bool GetDateControl(void* o, void* out, uint32_t i)
{
    return ModelWrite<const void*>(out, M(o).FindDate(Key(i)));
}
bool GetMessage(void* o, void* out, uint32_t i)
{
    return ModelWrite<const void*>(out, M(o).FindMessage(Key(i)));
}
bool GetStateResult(void* o, void* out, uint32_t i)
{
    // Here the index is a plain state number, so it does not go through Key.
    return ModelWrite<int32_t>(out, M(o).StateResult(i));
}

const SignInGeneralBackgroundViewModel& B(void* o)
{
    return *static_cast<const SignInGeneralBackgroundViewModel*>(o);
}
bool GetSdkErrorCode(void* o, void* out, uint32_t)
{
    // Gives out a pointer to the record's own buffer, so the text seen through it changes with the
    // next SetError.
    return ModelWrite<const char*>(out, B(o).SdkErrorText);
}
bool GetSdkErrorCodeValid(void* o, void* out, uint32_t)
{
    return ModelWrite<uint8_t>(out, B(o).SdkErrorText[0] != '\0');
}

using C = EBindingValueType;
using G = SignInGeneralBackgroundViewModel;
// Rows without a getter are read at their offset; rows with one have offset 0. The number after
// the value type goes with that: 0 for an offset, 1 for a getter that ignores its index, 2 for one
// that uses it, as in kModelRows. The 4 for StepText must agree with kSteps.
const ViewModelPropertyRow kBackgroundRows[] = {
    {"Title", nullptr, offsetof(G, Title), nullptr, 1, C::StringId, 0, "Title string id"},
    {"SubTitle", nullptr, offsetof(G, SubTitle), nullptr, 1, C::StringId, 0, "SubTitle string id"},
    {"Description", nullptr, offsetof(G, Description), nullptr, 1, C::StringId, 0, "Description string id"},
    {"Prompts", nullptr, offsetof(G, Prompts), nullptr, 1, C::StringId, 0, "Button Prompts string id"},
    {"CurrentStep", nullptr, offsetof(G, CurrentStep), nullptr, 1, C::Int32, 0, "Current Step we're on"},
    {"StepText", nullptr, offsetof(G, StepText), nullptr, 4, C::StringId, 0, "Text for each step"},
    {"SDKErrorCode", nullptr, 0, GetSdkErrorCode, 1, C::TextPointer, 1,
     "The SDK Error Code for the error message we're displaying"},
    {"IsSDKErrorCodeValid", nullptr, 0, GetSdkErrorCodeValid, 1, C::Bool, 1, "Is the SDK Error Code valid"},
};

void RegisterParams(DovBinding::BindingManager& manager)
{
    SignInParamsViewModel::RegisterBindingType(manager);
}
void RegisterBackground(DovBinding::BindingManager& manager)
{
    // No element types, root or data name: backgrounds are reached only as fields of the model,
    // through the two rows in kModelRows.
    const ViewModelTypeTable table = {"SignInGeneralBackgroundViewModel", sizeof(G), "GeneralBackground Bindings",
                                      nullptr, 0, kBackgroundRows, uint32_t(std::size(kBackgroundRows)), nullptr,
                                      nullptr};
    RegisterViewModelType(manager, table, nullptr);
}
// Each record type named in kModelRows has its registrar here. A new row with a new record type
// needs an entry in this array as well.
const ElementTypeRegistrar kElementTypes[] = {
    RegisterParams,           RegisterBackground,     RegisterSignInEditableTextType, RegisterSignInBooleanType,
    RegisterSignInCommandType, RegisterSignInListType, RegisterSignInDateType,         RegisterSignInMessageType,
};

using V = SignInViewModel;
// A count of -1 marks the rows whose index is a name hash, which has no upper bound; their getters
// answer unknown names with null. Params and the two backgrounds lie inside the model and are read
// by offset.
const ViewModelPropertyRow kModelRows[] = {
    {"Params", "SignInParamsViewModel", offsetof(V, Params), nullptr, 1, C::Record, 0, "SignIn Params Bindings"},
    {"GeneralBackground", "SignInGeneralBackgroundViewModel", offsetof(V, GeneralBackground), nullptr, 1, C::Record,
     0, "General Background Bindings"},
    {"ErrorBackground", "SignInGeneralBackgroundViewModel", offsetof(V, ErrorBackground), nullptr, 1, C::Record, 0,
     "Error Background Bindings"},
    {"EditableText", "SignInEditableTextViewModel", 0, GetEditable, -1, C::ObjectReference, 2,
     "The object representing the specified editable value"},
    {"BooleanValue", "SignInBooleanViewModel", 0, GetBoolean, -1, C::ObjectReference, 2,
     "The object representing the specified boolean value"},
    {"CommandValue", "SignInCommandViewModel", 0, GetCommand, -1, C::ObjectReference, 2,
     "The object representing the specified command value"},
    {"ListValue", "SignInListViewModel", 0, GetList, -1, C::ObjectReference, 2,
     "The object representing the specified list value"},
    {"DateValue", "SignInDateViewModel", 0, GetDateControl, -1, C::ObjectReference, 2,
     "The object representing the specified date value"},
    {"MessageValue", "SignInMessageViewModel", 0, GetMessage, -1, C::ObjectReference, 2,
     "The object representing the specified message value"},
    {"StateResult", nullptr, 0, GetStateResult, 4, C::Int32, 2, "The value of the given state of the sign in flow"},
};
} // namespace

bool SignInViewModel::RegisterBindingType(DovBinding::BindingManager& manager, SignInViewModel* root)
{
    // The entries are positional, so their order must follow ViewModelTypeTable. The result is
    // passed on from RegisterViewModelType; Init does not look at it.
    const ViewModelTypeTable table = {"SignInViewModel", sizeof(SignInViewModel), "Sign In State", kElementTypes,
                                      uint32_t(std::size(kElementTypes)), kModelRows, uint32_t(std::size(kModelRows)),
                                      "SignInState", "Sign In State Data"};
    return RegisterViewModelType(manager, table, root);
}
} // namespace DovViewModels
