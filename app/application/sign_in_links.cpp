#include "app/application/sign_in_links.h"

#include <cstring>

#include "app/modules/module_command_buffer.h"
#include "app/modules/module_directory.h"
#include "app/application/sign_in_error_records.h"
#include "app/application/sign_in_list_items.h"
#include "core/text/crc.h"
#include "core/text/utf8.h"
#include "gamelogic/game_logic_module.h"
#include "gamelogic/module_commands.h"
#include "gamelogic/module_interfaces.h"
#include "network/network_module.h"
#include "network/service_requests.h"
#include "online/client/core/fenra_hub.h"
#include "online/client/core/login_manager.h"
#include "platform/secret_wipe.h"
#include "player/system_module.h"
#include "resource/binding/binding_path.h"
#include "resource/binding/typed_binding_readers.h"
#include "resource/loader/request_lists.h"
#include "resource/loader/resource_manager.h"
#include "resource/loader/resource_id.h"
#include "resource/vastrel_definition.h"
#include "ui/managers/ui_managers.h"
#include "ui/managers/ui_menu_manager.h"

#include <cstdio>
#include <memory>

namespace
{
using DovViewModels::SignInParamsViewModel;
using DovViewModels::SignInViewModel;
namespace Params = FlowSignInParams;

GameLogicModule* g_signInModule = nullptr;
// The terms path, the privacy path and their base address, as the network module fills them in
// for the terms fetch: each as long as the request's slot, so the module never writes past one.
char g_termsTexts[3][ServiceRequestSlots::kTermsTextBytes] = {};
// A keyboard was asked for and the system module has not yet been seen taking the request.
bool g_keyboardAsked = false;

// The screens' list bundles: a screen and the error shown over it may each have one loading or
// unloading, so two of each; a list stays where the acquire put it while its screen runs.
struct ListRequests
{
    static constexpr uint32_t kTable = 1;
    static constexpr uint32_t kRequests = 2;
    static constexpr uint32_t kLists = 20;

    BundleLoadList loads[kRequests];
    BundleUnloadList unloads[kRequests];
    uint32_t numbers[kLists] = {};
    DovResource::THandle lists[kLists] = {};
    uint32_t nextList = 0;
};
std::unique_ptr<ListRequests> g_lists;

// The items of the screen's list and date controls, one table a control (the view model keeps
// a pointer to its items while the control lives); a control is known by its kind and name.
struct ControlItems
{
    static constexpr uint32_t kTables = DovViewModels::SignInViewModel::kLists + DovViewModels::SignInViewModel::kDates;

    FlowSignIn::SignInListTable tables[kTables];
    uint32_t kinds[kTables] = {};
    uint32_t names[kTables] = {};
    bool used[kTables] = {};
};
std::unique_ptr<ControlItems> g_items;

// The table of a control, taken when it has none yet; null when every table is taken.
FlowSignIn::SignInListTable* ItemsFor(uint32_t kind, const char* name)
{
    ControlItems& c = *g_items;
    const uint32_t crc = StringCrc32(name != nullptr ? name : "");
    for (uint32_t i = 0; i < ControlItems::kTables; ++i)
        if (c.used[i] && c.kinds[i] == kind && c.names[i] == crc)
            return &c.tables[i];
    for (uint32_t i = 0; i < ControlItems::kTables; ++i)
        if (!c.used[i])
        {
            c.used[i] = true;
            c.kinds[i] = kind;
            c.names[i] = crc;
            return &c.tables[i];
        }
    return nullptr;
}

void ReleaseItems(uint32_t kind, const char* name)
{
    ControlItems& c = *g_items;
    const uint32_t crc = StringCrc32(name != nullptr ? name : "");
    for (uint32_t i = 0; i < ControlItems::kTables; ++i)
        if (c.used[i] && c.kinds[i] == kind && c.names[i] == crc)
        {
            c.used[i] = false;
            c.tables[i].Clear();
        }
}

// A list or a part of a date shown in a menu of the UI: the menu asks the control's source for
// its items and hands each move of the focus to it, so the source's rules (no day past the
// month's end, no date after today) decide where the focus lands.
class SignInMenuItems final : public UIMenuItemSource
{
public:
    int32_t GetCount() override { return list != nullptr ? int32_t(list->Count()) : 0; }
    const char16_t* GetText(int32_t index) override
    {
        return list != nullptr && index >= 0 ? list->ItemText(uint32_t(index)) : nullptr;
    }
    bool IsDisabled(int32_t index) override { return list != nullptr && index >= 0 && list->ItemFlag(uint32_t(index)); }
    void GetImageNumber(uint32_t* out, int32_t) override { *out = 0; }
    // The focus leaving the menu keeps the source's choice.
    int32_t OnSelect(int32_t index) override
    {
        if (list == nullptr || index < 0)
            return -1;
        list->SetSelectedIndex(index);
        return list->GetSelectedIndex();
    }
    int32_t GetCurrentIndex() override { return list != nullptr ? list->GetSelectedIndex() : -1; }

    DovViewModels::SignInMenuList* list = nullptr;
    uint32_t menu = 0;
};

// One a menu the list and date choices fill at once (the date's day, month and year).
struct MenuItemSources
{
    static constexpr uint32_t kMenus = 3;

    SignInMenuItems sources[kMenus];
};
std::unique_ptr<MenuItemSources> g_menuSources;

UIMenuManager* SignInMenus()
{
    UIManagers* managers = g_signInModule->uiManagers;
    return managers != nullptr ? &managers->menus : nullptr;
}

SignInMenuItems* MenuSourceOf(const char* menu, bool take)
{
    const uint32_t crc = StringCrc32(menu);
    for (SignInMenuItems& s : g_menuSources->sources)
        if (s.list != nullptr && s.menu == crc)
            return &s;
    if (!take)
        return nullptr;
    for (SignInMenuItems& s : g_menuSources->sources)
        if (s.list == nullptr)
        {
            s.menu = crc;
            return &s;
        }
    return nullptr;
}

// A request not waiting for the loader's answers (never submitted, or answered).
template <class List> List* FreeSignInRequest(List (&requests)[ListRequests::kRequests])
{
    for (List& r : requests)
        if (r.state != Contract::StateWaiting)
            return &r;
    return nullptr;
}

SignInViewModel& SignInModelOf()
{
    return g_signInModule->GetViewModelSet().signIn;
}

SignInParamsViewModel& SignInParamsOf()
{
    return SignInModelOf().Params;
}

NetworkModule* SignInNetwork()
{
    const auto* state =
        static_cast<const NetworkModuleState*>(GetModuleDirectory().GetInboxSlot(InboxSlot::NetworkHandle));
    return state != nullptr ? state->Module<NetworkModule>() : nullptr;
}

const SystemModule* SignInSystem()
{
    ModuleHandle* handle = GetModuleDirectory().GetHandle(HandleSlot::System);
    return handle != nullptr ? handle->Module<SystemModule>() : nullptr;
}

// Wide text as UTF-8 into `out`, terminated within `capacity`.
void SignInToUtf8(const char16_t* text, char* out, uint32_t capacity)
{
    if (out == nullptr || capacity == 0)
        return;
    Utf16ToUtf8(text, out, capacity);
}

// A wide parameter field; null for a field the parameters do not hold.
FixedWideString* SignInWideField(uint32_t field)
{
    switch (field)
    {
    case Params::kEMail:
        return &SignInParamsOf().EMail;
    case Params::kNewEMail:
        return &SignInParamsOf().NewEMail;
    case Params::kPersona:
        return &SignInParamsOf().Persona;
    default:
        return nullptr;
    }
}

uint8_t* SignInByteField(uint32_t field)
{
    SignInParamsViewModel& p = SignInParamsOf();
    switch (field)
    {
    case Params::kOtInfo:
        return &p.OtInfo;
    case Params::kShareInfo:
        return &p.ShareInfo;
    case Params::kShareUsage:
        return &p.ShareUsage;
    case Params::kRememberMe:
        return &p.RememberMe;
    case Params::kNeedToReviewTofS:
        return &p.NeedToReviewTofS;
    case Params::kFirstUseInTitle:
        return &p.FirstUseInTitle;
    case Params::kEMailHasOtAccount:
        return &p.EMailHasOtAccount;
    case Params::kAccountCreated:
        return &p.AccountCreated;
    default:
        return nullptr;
    }
}

int32_t* SignInNumberField(uint32_t field)
{
    SignInParamsViewModel& p = SignInParamsOf();
    switch (field)
    {
    case Params::kDay:
        return &p.BirthDay;
    case Params::kMonth:
        return &p.BirthMonth;
    case Params::kYear:
        return &p.BirthYear;
    default:
        return nullptr;
    }
}

// A boolean bound value named by a screen record's path; false when it cannot be read.
bool SignInBoundBool(const char* text)
{
    if (text == nullptr || text[0] == '\0')
        return false;
    DovBinding::BindingPath path;
    path.Parse(text, &g_signInModule->bindingManager);
    if (!path.IsValid())
        return false;
    uint8_t value = 0;
    DovBinding::BoolBindingReader reader(&path, &g_signInModule->bindingManager);
    reader.Read(&value);
    return !reader.HasFailed() && value != 0;
}

// A list the acquire handed out: a handle of the list's table.
const DovResource::THandle& SignInListOf(const void* list)
{
    return *static_cast<const DovResource::THandle*>(list);
}

void InstallListLinks(FlowOnlineLinks& links)
{
    links.loadListBundle = [](const char* name, uint32_t flags, uint32_t* completion) {
        BundleLoadList* load = FreeSignInRequest(g_lists->loads);
        if (load == nullptr || !load->ResetAndAddBundle(name, ListRequests::kTable, completion, flags))
            return false;
        load->Submit();
        return true;
    };
    links.unloadListBundle = [](const char* name, uint32_t* completion) {
        BundleUnloadList* unload = FreeSignInRequest(g_lists->unloads);
        if (unload == nullptr || !unload->ResetAndAddBundle(name, ListRequests::kTable, completion))
            return false;
        unload->Submit();
        return true;
    };
    // The bundle has loaded by now: its lists are looked up where they lie, each in a place of
    // its own that lasts while the screen runs.
    links.acquireLists = [](const uint32_t* numbers, const void** lists, uint32_t count, uint32_t* completion) {
        ListRequests& r = *g_lists;
        for (uint32_t i = 0; i < count; ++i)
        {
            const DovResource::THandle found =
                FindFixedUpResource(ResourceId::Numbered(numbers[i], 0, 0), VastrelInstanceTypeId);
            if (found.GetData() == nullptr)
            {
                lists[i] = nullptr;
                continue;
            }
            const uint32_t slot = r.nextList++ % ListRequests::kLists;
            r.numbers[slot] = numbers[i];
            r.lists[slot] = found;
            lists[i] = &r.lists[slot];
        }
        if (completion != nullptr)
            *completion = 0;
        return true;
    };
    links.getErrorRecordCount = [](const void* list) {
        return list != nullptr ? FlowSignIn::ErrorRecordCount(SignInListOf(list)) : 0u;
    };
    links.getErrorRecord = [](const void* list, uint32_t index, FlowSignInErrorRecord& out) {
        return list != nullptr && FlowSignIn::ReadErrorRecord(SignInListOf(list), index, out);
    };
}

// The list and date choices: the selected control's sources in the UI's menus while the player
// chooses, and the choice taken (or not) as the menus go.
void InstallMenuLinks(FlowOnlineLinks& links)
{
    links.getListMenuData = []() -> void* {
        DovViewModels::SignInMenuList* list = SignInModelOf().GetSelectedListSource();
        return list;
    };
    links.getDateMenuData = [](void*& day, void*& month, void*& year) {
        day = month = year = nullptr;
        DovViewModels::SignInDateViewModel* date = SignInModelOf().GetSelectedDate();
        if (date == nullptr)
            return;
        date->Open();
        day = static_cast<DovViewModels::SignInMenuList*>(&date->DaySource);
        month = static_cast<DovViewModels::SignInMenuList*>(&date->MonthSource);
        year = static_cast<DovViewModels::SignInMenuList*>(&date->YearSource);
    };
    links.setMenuDataSource = [](const char* menu, void* source) {
        UIMenuManager* menus = SignInMenus();
        if (menus == nullptr || menu == nullptr || source == nullptr)
            return;
        menus->DetachAndClearMenu(menu);
        SignInMenuItems* items = MenuSourceOf(menu, true);
        if (items == nullptr)
            return;
        items->list = static_cast<DovViewModels::SignInMenuList*>(source);
        menus->SetMenuItems(menu, items);
    };
    links.clearMenuDataSource = [](const char* menu) {
        UIMenuManager* menus = SignInMenus();
        if (menus == nullptr || menu == nullptr)
            return;
        menus->DetachAndClearMenu(menu);
        if (SignInMenuItems* items = MenuSourceOf(menu, false))
            items->list = nullptr;
    };
    // Left empty by design: the sources are the controls' own and live with them, so nothing is
    // given back.
    links.endListSelection = [](bool accepted) { SignInModelOf().CommitSelectedList(accepted); };
    links.endDateSelection = [](bool accepted) { SignInModelOf().CommitSelectedDate(accepted); };
}

void InstallScreenLinks(FlowOnlineLinks& links)
{
    links.setSignInScreen = [](const char* screen) { SignInModelOf().OnPageEntered(screen); };
    links.endSignInScreen = [](const char* screen, bool showLoading) { SignInModelOf().OnPageLeft(screen, showLoading); };
    links.isControlVisible = [](const char* name) { return SignInModelOf().IsControlVisible(name); };
    links.isControlActive = [](const char* name) { return SignInModelOf().IsControlActive(name); };
    links.setControlFocus = [](const char* name, bool focused) { SignInModelOf().SetControlSelected(name, focused); };
    links.toggleBoolean = [](const char* name) { SignInModelOf().ToggleBoolean(name); };
    links.scrollControl = [](const char* name, bool up) { SignInModelOf().ScrollMessage(name, up); };
    links.getEditText = [](const char* name, char* out, uint32_t capacity) {
        const FixedWideString* text = SignInModelOf().GetEditableText(name);
        if (text == nullptr || out == nullptr || capacity == 0)
            return false;
        SignInToUtf8(text->GetText(), out, capacity);
        return true;
    };
    links.setEditTextError = [](const char* name, bool error) { SignInModelOf().SetEditableTextInvalid(name, error); };
    links.getEditKeyboard = [](const char* name, char* title, uint32_t titleCapacity, char* description,
                               uint32_t descriptionCapacity, uint32_t& maxLength) {
        const char16_t* keyboardTitle = nullptr;
        const char16_t* keyboardDescription = nullptr;
        if (!SignInModelOf().GetKeyboardEntry(name, nullptr, &keyboardTitle, &keyboardDescription, &maxLength))
            return false;
        SignInToUtf8(keyboardTitle != nullptr ? keyboardTitle : u"", title, titleCapacity);
        SignInToUtf8(keyboardDescription != nullptr ? keyboardDescription : u"", description, descriptionCapacity);
        return true;
    };
    // Only an entry the player ended with enter replaces the text; a cancelled one keeps it.
    links.setEditTextFromKeyboard = [](const char* name, uint32_t resultState, const char* text) {
        char16_t wide[VirtualKeyboard::kTextUnits] = {};
        Utf8ToUtf16(text != nullptr ? text : "", wide, VirtualKeyboard::kTextUnits);
        SignInModelOf().SetEditableText(name, resultState == VirtualKeyboard::kEntered, wide);
        platform::WipeSecret(wide, sizeof wide);
    };
    links.getSignInSuccessLevel = [] { return uint32_t(SignInModelOf().StateProgress[0]); };
    links.getSignInFailureLevel = [] { return uint32_t(SignInModelOf().StateProgress[1]); };
    links.setSignInSuccessLevel = [](uint32_t level) { SignInModelOf().StateProgress[0] = int32_t(level); };
    links.setSignInFailureLevel = [](uint32_t level) { SignInModelOf().StateProgress[1] = int32_t(level); };

    links.addEditText = [](const FlowSignInControl& c, const char* initialText, uint32_t keyboardTitle,
                           uint32_t keyboardDescription, uint32_t maxCharacters) {
        SignInModelOf().AddEditableText(c.name, c.visible, c.active, c.title, c.help, initialText, keyboardTitle,
                                keyboardDescription, maxCharacters);
    };
    links.addBoolean = [](const FlowSignInControl& c, const char* initialValuePath) {
        SignInModelOf().AddBoolean(c.name, c.visible, c.active, SignInBoundBool(initialValuePath), c.title, c.help);
    };
    links.addCommand = [](const FlowSignInControl& c) { SignInModelOf().AddCommand(c.name, c.visible, c.active, c.title, c.help); };
    // A list's first choice is the item at the initial index, in the order the list holds them.
    links.addList = [](const FlowSignInControl& c, const void* items, bool sort, int32_t initialIndex) {
        FlowSignIn::SignInListTable* table = ItemsFor(FlowSignInControls::kList, c.name);
        if (table == nullptr)
            return;
        if (items != nullptr)
            table->Read(SignInListOf(items));
        else
            table->Clear();
        const char* initial = initialIndex >= 0 ? table->Value(uint32_t(initialIndex)) : nullptr;
        SignInModelOf().AddList(c.name, c.visible, c.active, c.title, c.help, table, sort, initial);
    };
    links.addDate = [](const FlowSignInControl& c, uint32_t textFormat, const void* months, uint32_t day,
                       uint32_t month, uint32_t year) {
        FlowSignIn::SignInListTable* table = ItemsFor(FlowSignInControls::kDate, c.name);
        if (table == nullptr)
            return;
        if (months != nullptr)
            table->Read(SignInListOf(months));
        else
            table->Clear();
        char monthValue[16];
        std::snprintf(monthValue, sizeof monthValue, "%u", month);
        SignInModelOf().AddDate(c.name, c.visible, c.active, c.title, textFormat, c.help, table, int32_t(day),
                                monthValue, int32_t(year));
    };
    links.addLongMessage = [](const char* name, uint32_t title, uint32_t prompts, const char* text,
                              uint32_t lineCount) { SignInModelOf().AddMessage(name, title, prompts, text, int32_t(lineCount)); };
    links.removeSignInControl = [](uint32_t kind, const char* name) {
        SignInViewModel& m = SignInModelOf();
        switch (kind)
        {
        case FlowSignInControls::kEditText:
            m.RemoveEditableText(name);
            break;
        case FlowSignInControls::kBoolean:
            m.RemoveBoolean(name);
            break;
        case FlowSignInControls::kCommand:
            m.RemoveCommand(name);
            break;
        case FlowSignInControls::kList:
            m.RemoveList(name);
            ReleaseItems(kind, name);
            break;
        case FlowSignInControls::kDate:
            m.RemoveDate(name);
            ReleaseItems(kind, name);
            break;
        case FlowSignInControls::kLongMessage:
            m.RemoveMessage(name);
            break;
        default:
            break;
        }
    };
    links.setSignInBackground = [](uint32_t title, uint32_t subtitle, uint32_t description, uint32_t prompts,
                                   const uint32_t* stepTexts, uint32_t step) {
        uint32_t steps[DovViewModels::SignInGeneralBackgroundViewModel::kSteps] = {};
        if (stepTexts != nullptr)
            std::memcpy(steps, stepTexts, sizeof steps);
        SignInModelOf().SetGeneralBackground(title, subtitle, description, prompts, steps, int32_t(step));
    };
    // The error background carries the service's code of the error it shows, on the step the
    // player was on.
    links.setSignInErrorBackground = [](uint32_t title, uint32_t description, uint32_t prompts, uint32_t) {
        SignInViewModel& m = SignInModelOf();
        m.SetErrorBackground(title, description, prompts, m.Params.SdkErrorCode, m.GeneralBackground.CurrentStep);
    };
    links.getSignInErrorCode = [] { return SignInParamsOf().Status; };
    InstallListLinks(links);
    InstallMenuLinks(links);
}

void InstallParameterLinks(FlowOnlineLinks& links)
{
    links.getSignInWide = [](uint32_t field, char16_t* out, uint32_t slots) {
        if (out == nullptr || slots == 0)
            return false;
        const FixedWideString* text = field == Params::kPassword      ? &SignInParamsOf().GetPasswordForRequest()
                                      : field == Params::kNewPassword ? &SignInParamsOf().GetNewPasswordForRequest()
                                                                      : SignInWideField(field);
        if (text == nullptr)
            return false;
        FixedWideString copy(out, slots);
        copy.Assign(text->GetText());
        return true;
    };
    links.setSignInWide = [](uint32_t field, const char16_t* text) {
        if (field == Params::kPassword || field == Params::kNewPassword)
            SignInParamsOf().SetPasswordText(field == Params::kNewPassword, text);
        else if (FixedWideString* target = SignInWideField(field))
        {
            target->Clear(0);
            if (text != nullptr)
                target->Assign(text);
        }
    };
    links.getSignInNarrow = [](uint32_t field, char* out, uint32_t capacity) {
        if (out == nullptr || capacity == 0 || field > Params::kLanguage)
            return false;
        const char* text = field == Params::kCountry ? SignInParamsOf().Country.GetText() : SignInParamsOf().Language.GetText();
        const size_t n = strnlen(text, capacity - 1);
        std::memcpy(out, text, n);
        out[n] = '\0';
        return true;
    };
    links.getSignInValue = [](uint32_t field) -> int32_t {
        if (const int32_t* number = SignInNumberField(field))
            return *number;
        const uint8_t* byte = SignInByteField(field);
        return byte != nullptr ? *byte : 0;
    };
    links.setSignInValue = [](uint32_t field, int32_t value) {
        if (int32_t* number = SignInNumberField(field))
            *number = value;
        else if (uint8_t* byte = SignInByteField(field))
            *byte = value != 0 ? 1 : 0;
    };
    links.setSignInError = [](int32_t code, int32_t detail) {
        SignInParamsOf().Status = code;
        SignInParamsOf().SdkErrorCode = detail;
    };
    links.errorToDisplayCode = [](uint32_t error) { return SignInParamsViewModel::SignInStatusFromResult(int32_t(error)); };

    links.allocTermsBuffer = [](uint32_t kind, uint32_t& bytes) -> char* {
        SignInParamsViewModel& p = SignInParamsOf();
        if (kind == 0)
            p.AllocateTofSBuffer();
        else
            p.AllocatePrivacyBuffer();
        char16_t* buffer = kind == 0 ? p.TofSBuffer : p.PrivacyBuffer;
        bytes = buffer != nullptr ? (kind == 0 ? p.TofSBufferBytes : p.PrivacyBufferBytes) : 0;
        return reinterpret_cast<char*>(buffer);
    };
    links.setTermsText = [](uint32_t kind, const char* text) {
        if (kind == 0)
            SignInParamsOf().SetTofSText(text);
        else
            SignInParamsOf().SetPrivacyText(text);
    };
    links.releaseTermsBuffer = [](uint32_t kind) {
        if (kind == 0)
            SignInParamsOf().FreeTofSBuffer();
        else
            SignInParamsOf().FreePrivacyBuffer();
    };
    links.getTermsTexts = [](char*& termsPath, char*& privacyPath, char*& base) {
        termsPath = g_termsTexts[0];
        privacyPath = g_termsTexts[1];
        base = g_termsTexts[2];
        return true;
    };

    // The remembered account: kept only while the player asked for it, and offered to the
    // silent login only when it holds a token.
    links.shouldRememberAccount = [] { return SignInParamsOf().RememberMe != 0; };
    links.getRememberedAccount = [](uint8_t* block) {
        LoginParameters copy{};
        const bool held = SignInParamsOf().GetRememberedAccount(copy) && copy.AuthToken[0] != '\0';
        if (held)
            std::memcpy(block, &copy, sizeof copy);
        platform::WipeSecret(&copy, sizeof copy);
        return held;
    };
    links.setRememberedAccount = [](const uint8_t* block) {
        LoginParameters copy{};
        std::memcpy(&copy, block, sizeof copy);
        SignInParamsOf().SetRememberedAccount(copy, false);
        platform::WipeSecret(&copy, sizeof copy);
    };
    links.forgetRememberedAccount = [] { SignInParamsOf().ClearRememberedAccount(); };
    links.setAccountDefaults = [](const uint32_t* v) {
        SignInParamsOf().SetAccountInfo(v[0], v[1], v[2], v[3], v[4], v[5], v[6]);
    };
}

void InstallAccountLinks(FlowOnlineLinks& links)
{
    // The login of the first local user: the session flag and the flag of its last login answer.
    links.getFirstUseFlagA = [](int32_t) {
        const NetworkModule* n = SignInNetwork();
        return n != nullptr && n->session.login.GetSessionFlag(0);
    };
    links.getFirstUseFlagB = [](int32_t) {
        const NetworkModule* n = SignInNetwork();
        return n != nullptr && n->session.login.GetLoginReplyFlag(0);
    };
    links.getAccountEMail = [](char16_t* out, uint32_t slots) {
        NetworkModule* n = SignInNetwork();
        Fenra::FenraHub* hub = n != nullptr && n->session.login.IsLoggedIn() ? n->session.GetHub() : nullptr;
        const Fenra::LoginManager* login = hub != nullptr ? hub->getLoginManager(0) : nullptr;
        const char* email = login != nullptr ? login->getEmail() : nullptr;
        if (email == nullptr || email[0] == '\0' || out == nullptr || slots == 0)
            return false;
        Utf8ToUtf16(email, out, slots);
        return true;
    };
    // OtInfo and ShareInfo are the account's two opt-ins; ShareUsage is its usage sharing, which
    // the telemetry switch follows.
    links.getAccountOptions = [](uint8_t* options) {
        const NetworkModule* n = SignInNetwork();
        uint8_t flags[3] = {};
        if (n == nullptr || !n->session.login.GetAccountFlags(0, flags))
            return false;
        options[0] = flags[1];
        options[1] = flags[2];
        options[2] = flags[0];
        return true;
    };
    links.getLoginParameters = [](uint8_t* block) {
        const NetworkModule* n = SignInNetwork();
        LoginParameters copy{};
        if (n == nullptr || !n->session.login.GetLoginParameters(0, copy))
            return false;
        std::memcpy(block, &copy, sizeof copy);
        platform::WipeSecret(&copy, sizeof copy);
        return true;
    };
    // The PC account has no e-mail address of the platform's own that could already hold one.
    links.emailHasAccount = [](int32_t) { return false; };

    // The virtual keyboard of the system module.
    links.showKeyboard = [](const char* text, const char* title, const char* description, uint32_t maxLength,
                            uint32_t mode) {
        char16_t wideText[VirtualKeyboard::kTextUnits] = {};
        char16_t wideTitle[VirtualKeyboardManager::kTitleUnits] = {};
        char16_t wideDescription[VirtualKeyboardManager::kDescriptionUnits] = {};
        Utf8ToUtf16(text != nullptr ? text : "", wideText, VirtualKeyboard::kTextUnits);
        Utf8ToUtf16(title != nullptr ? title : "", wideTitle, VirtualKeyboardManager::kTitleUnits);
        Utf8ToUtf16(description != nullptr ? description : "", wideDescription,
                    VirtualKeyboardManager::kDescriptionUnits);
        SystemCommands::ShowVirtualKeyboard(wideText, wideTitle, wideDescription, maxLength, uint8_t(mode));
        g_keyboardAsked = true;
        platform::WipeSecret(wideText, sizeof wideText);
    };
    // The system module takes the keyboard's requests in its next update, so the state it shows
    // until then is the last entry's: one that ended on a step where the flow dismissed it and
    // asked for the next keyboard would end the next one too. Once the requests are taken, the
    // state is this entry's (closed too when the player ended it at once).
    links.isKeyboardClosed = [] {
        const SystemModule* system = SignInSystem();
        if (system == nullptr)
            return false;
        const uint32_t state = system->GetKeyboardState();
        if (g_keyboardAsked)
        {
            const ModuleCommandBuffer* inbox = GetModuleDirectory().GetInbox(InboxSlot::System);
            const bool pending = inbox != nullptr && inbox->GetCount() > 0;
            if (state == VirtualKeyboard::kEditing || !pending)
                g_keyboardAsked = false;
            else
                return false;
        }
        return SystemInterface::IsSystemStateTwoOrThree();
    };
    links.getKeyboardResult = [](char* text, uint32_t capacity) -> uint32_t {
        const SystemModule* system = SignInSystem();
        if (system == nullptr)
        {
            if (text != nullptr && capacity > 0)
                text[0] = '\0';
            return VirtualKeyboard::kIdle;
        }
        SignInToUtf8(system->GetKeyboardText(), text, capacity);
        return system->GetKeyboardState();
    };
    links.dismissKeyboard = [] { SystemCommands::PushSystemCommand2(); };
}
} // namespace

void InstallSignInLinks(FlowOnlineLinks& links, GameLogicModule* module)
{
    g_signInModule = module;
    std::memset(g_termsTexts, 0, sizeof g_termsTexts);
    g_keyboardAsked = false;
    g_lists.reset();
    g_items.reset();
    g_menuSources.reset();
    if (module == nullptr)
        return;
    g_lists = std::make_unique<ListRequests>();
    g_items = std::make_unique<ControlItems>();
    g_menuSources = std::make_unique<MenuItemSources>();
    InstallScreenLinks(links);
    InstallParameterLinks(links);
    InstallAccountLinks(links);
}
