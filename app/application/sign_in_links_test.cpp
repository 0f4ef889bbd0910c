#include "app/application/sign_in_links.h"

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "app/application/flow_online_links.h"
#include "app/application/game_application_test_support.h"
#include "app/application/sign_in_list_test_support.h"
#include "app/modules/module_directory.h"
#include "app/modules/module_handle.h"
#include "gamelogic/game_logic_module.h"
#include "network/service_requests.h"
#include "player/system/virtual_keyboard.h"
#include "ui/managers/ui_managers.h"

namespace
{
namespace Params = FlowSignInParams;

std::string ReadEdit(const FlowOnlineLinks& links, const char* name)
{
    char text[1025] = {};
    if (!links.getEditText(name, text, sizeof text))
        return "<none>";
    return text;
}

std::u16string ReadWide(const FlowOnlineLinks& links, uint32_t field)
{
    char16_t text[257] = {};
    if (!links.getSignInWide(field, text, 257))
        return u"<none>";
    return text;
}

FlowSignInControl Control(const char* name)
{
    FlowSignInControl c;
    c.name = name;
    c.visible = "";
    c.active = "";
    c.title = 100;
    c.help = 200;
    return c;
}
} // namespace

// The login screen as the flow runs it: entered, its two edit texts added, each filled from the
// keyboard (an entry the player cancels changes nothing), left; the page's values are then the
// parameters the login request reads, and the controls the screen removes are gone.
TEST_F(GameApplicationTest, SignInLinksCarryTheLoginScreensTextsIntoTheParameters)
{
    Initialise();
    const FlowOnlineLinks& links = GetFlowOnlineLinks();
    ASSERT_NE(links.setSignInScreen, nullptr);
    DovViewModels::SignInViewModel& model = app->gameLogic.GetViewModelSet().signIn;

    links.setSignInScreen("PCLogin");
    EXPECT_STREQ(model.ReturnPage.GetText(), "PCLogin");
    EXPECT_EQ(model.Params.Status, 3) << "the login page's status";
    links.addEditText(Control("EMail"), "old@dov.test", 11, 12, 256);
    links.addEditText(Control("Password"), "", 13, 14, 64);
    links.addCommand(Control("Login"));
    EXPECT_TRUE(links.isControlVisible("Login"));
    EXPECT_FALSE(links.isControlVisible("Missing"));
    EXPECT_EQ(ReadEdit(links, "EMail"), "old@dov.test");
    EXPECT_EQ(ReadEdit(links, "Missing"), "<none>");
    uint32_t maxLength = 0;
    char title[64] = "x";
    char description[256] = "x";
    ASSERT_TRUE(links.getEditKeyboard("Password", title, sizeof title, description, sizeof description, maxLength));
    EXPECT_EQ(maxLength, 64u);

    links.setEditTextFromKeyboard("EMail", 2, "cancelled@dov.test");
    EXPECT_EQ(ReadEdit(links, "EMail"), "old@dov.test") << "a cancelled entry keeps the text";
    links.setEditTextFromKeyboard("EMail", 3, "r\xc3\xa9my@dov.test");
    EXPECT_EQ(ReadEdit(links, "EMail"), "r\xc3\xa9my@dov.test") << "the text goes through as UTF-8 both ways";
    links.setEditTextFromKeyboard("Password", 3, "night-Run-0451");

    links.endSignInScreen("PCLogin", false);
    EXPECT_EQ(ReadWide(links, Params::kEMail), u"r\u00e9my@dov.test");
    EXPECT_EQ(ReadWide(links, Params::kPassword), u"night-Run-0451");
    EXPECT_EQ(ReadEdit(links, "Password"), "") << "the control's copy of the password is wiped";
    EXPECT_STREQ(model.ReturnPage.GetText(), "") << "leaving the page empties the return page";
    links.removeSignInControl(FlowSignInControls::kEditText, "EMail");
    links.removeSignInControl(FlowSignInControls::kCommand, "Login");
    EXPECT_EQ(ReadEdit(links, "EMail"), "<none>");
    EXPECT_FALSE(links.isControlVisible("Login"));

    // A confirmed password update sets the password the next request sends; the screens show its
    // mask only.
    links.setSignInWide(Params::kPassword, u"brand-New-77");
    EXPECT_EQ(ReadWide(links, Params::kPassword), u"brand-New-77");
    EXPECT_EQ(std::u16string(model.Params.MaskedPassword.GetText()).size(), 12u);
    links.setSignInWide(Params::kPersona, u"Rook");
    EXPECT_EQ(ReadWide(links, Params::kPersona), u"Rook");
}

// Every number and flag the account operations read and write, each its own field; the error
// pair the error screen reads; the display codes of the network module's results.
TEST_F(GameApplicationTest, SignInLinksReachEachParameterField)
{
    Initialise();
    const FlowOnlineLinks& links = GetFlowOnlineLinks();
    DovViewModels::SignInParamsViewModel& p = app->gameLogic.GetViewModelSet().signIn.Params;
    struct Row
    {
        uint32_t field;
        int32_t value;
        const void* where;
    };
    const Row rows[] = {
        {Params::kDay, 14, &p.BirthDay},          {Params::kMonth, 3, &p.BirthMonth},
        {Params::kYear, 1990, &p.BirthYear},      {Params::kOtInfo, 1, &p.OtInfo},
        {Params::kShareInfo, 1, &p.ShareInfo},    {Params::kShareUsage, 1, &p.ShareUsage},
        {Params::kRememberMe, 0, &p.RememberMe},  {Params::kNeedToReviewTofS, 1, &p.NeedToReviewTofS},
        {Params::kFirstUseInTitle, 1, &p.FirstUseInTitle}, {Params::kEMailHasOtAccount, 1, &p.EMailHasOtAccount},
        {Params::kAccountCreated, 1, &p.AccountCreated},
    };
    for (const Row& row : rows)
    {
        links.setSignInValue(row.field, row.value);
        EXPECT_EQ(links.getSignInValue(row.field), row.value) << "field " << row.field;
        const int32_t stored = row.field <= Params::kYear ? *static_cast<const int32_t*>(row.where)
                                                          : *static_cast<const uint8_t*>(row.where);
        EXPECT_EQ(stored, row.value) << "field " << row.field;
    }
    EXPECT_EQ(p.BirthDay, 14) << "no write reached another field";
    EXPECT_EQ(p.RememberMe, 0);

    char narrow[5] = {};
    ASSERT_TRUE(links.getSignInNarrow(Params::kCountry, narrow, sizeof narrow));
    EXPECT_STREQ(narrow, "gb");
    ASSERT_TRUE(links.getSignInNarrow(Params::kLanguage, narrow, sizeof narrow));
    EXPECT_STREQ(narrow, "en");

    links.setSignInError(19, 0x000C0001);
    EXPECT_EQ(links.getSignInErrorCode(), 19);
    EXPECT_EQ(p.SdkErrorCode, 0x000C0001);
    links.setSignInErrorBackground(7, 8, 9, 0);
    EXPECT_STREQ(app->gameLogic.GetViewModelSet().signIn.ErrorBackground.SdkErrorText, "c0001");
    links.setSignInError(0, -1);
    EXPECT_EQ(p.Status, 0);
    EXPECT_EQ(p.SdkErrorCode, -1);
    // Literals of the status table: 21 wrong password, 20 deactivated, 2 (a lost connection) none.
    EXPECT_EQ(links.errorToDisplayCode(21), 19);
    EXPECT_EQ(links.errorToDisplayCode(20), 23);
    EXPECT_EQ(links.errorToDisplayCode(2), 1);
    EXPECT_EQ(links.errorToDisplayCode(0), 0);
}

// The remembered account: none to offer before a sign-in; a block stored after one is offered to
// the next silent login and marked for the profile; a player who asked not to be remembered
// stores nothing; forgetting clears it. Signed out, the network module has no block to give.
TEST_F(GameApplicationTest, SignInLinksKeepTheRememberedAccountAsThePlayerAsked)
{
    Initialise();
    const FlowOnlineLinks& links = GetFlowOnlineLinks();
    DovViewModels::SignInParamsViewModel& p = app->gameLogic.GetViewModelSet().signIn.Params;
    uint8_t block[Params::kLoginBlockBytes];
    std::memset(block, 0xAB, sizeof block);
    EXPECT_FALSE(links.getRememberedAccount(block));
    EXPECT_EQ(block[0], 0xAB) << "nothing offered, nothing written";
    EXPECT_FALSE(links.getLoginParameters(block)) << "signed out";
    uint8_t options[3] = {7, 7, 7};
    EXPECT_FALSE(links.getAccountOptions(options)) << "signed out, no account options";
    EXPECT_EQ(options[0], 7);
    EXPECT_EQ(options[1], 7);
    EXPECT_EQ(options[2], 7);

    LoginParameters made{};
    std::strcpy(made.AuthToken, "token-of-the-last-login");
    made.LoginType = 2;
    made.PersonaId = 0x1234567890ull;
    ASSERT_TRUE(links.shouldRememberAccount());
    links.setRememberedAccount(reinterpret_cast<const uint8_t*>(&made));
    EXPECT_TRUE(p.HasChangedAccount());
    ASSERT_TRUE(links.getRememberedAccount(block));
    LoginParameters back{};
    std::memcpy(&back, block, sizeof back);
    EXPECT_STREQ(back.AuthToken, "token-of-the-last-login");
    EXPECT_EQ(back.LoginType, 2u);
    EXPECT_EQ(back.PersonaId, 0x1234567890ull);

    links.forgetRememberedAccount();
    EXPECT_FALSE(links.getRememberedAccount(block));

    links.setSignInValue(Params::kRememberMe, 0);
    EXPECT_FALSE(links.shouldRememberAccount());
    p.ClearChangedAccount();
    links.setRememberedAccount(reinterpret_cast<const uint8_t*>(&made));
    EXPECT_FALSE(links.getRememberedAccount(block)) << "not remembered when the player said no";
    EXPECT_FALSE(p.HasChangedAccount());
}

// The sign-in flow's progress levels are the view model's first two words, which its bound
// "StateResult" reads.
TEST_F(GameApplicationTest, SignInLinksSetTheFlowsProgressLevels)
{
    Initialise();
    const FlowOnlineLinks& links = GetFlowOnlineLinks();
    DovViewModels::SignInViewModel& model = app->gameLogic.GetViewModelSet().signIn;
    EXPECT_EQ(links.getSignInSuccessLevel(), 4u);
    links.setSignInSuccessLevel(2);
    links.setSignInFailureLevel(3);
    EXPECT_EQ(links.getSignInSuccessLevel(), 2u);
    EXPECT_EQ(links.getSignInFailureLevel(), 3u);
    EXPECT_EQ(model.StateResult(2), 1);
    EXPECT_EQ(model.StateResult(3), 2);
}

// The keyboard the flow opens is the system module's. Until the system module takes the request,
// the state it shows is the last entry's: a closed one must not end the new entry. Once taken,
// the entry runs until the player ends it, and its text and state are the result.
TEST_F(GameApplicationTest, SignInLinksOpenTheSystemKeyboardAndWaitForTheEntryTheyAskedFor)
{
    Initialise();
    const FlowOnlineLinks& links = GetFlowOnlineLinks();
    ASSERT_NE(links.showKeyboard, nullptr);
    VirtualKeyboard& keyboard = app->system.keyboard;
    // The last entry ended: entered, its text still there.
    keyboard.Show(u"old@dov.test", u"", u"", 256, 0);
    keyboard.entryState = VirtualKeyboard::kEntered;
    ASSERT_TRUE(links.isKeyboardClosed()) << "no new entry asked for: the state stands";

    links.showKeyboard("typed", "PASSWORD", "", 64, 4);
    EXPECT_FALSE(links.isKeyboardClosed()) << "the last entry's state is not this one's";
    app->RunFrame();
    EXPECT_EQ(keyboard.entryState, VirtualKeyboard::kEditing) << "the system module took the request";
    EXPECT_FALSE(links.isKeyboardClosed());
    EXPECT_EQ(keyboard.manager.mode, 4u) << "the password keyboard";
    keyboard.entryState = VirtualKeyboard::kEntered;
    EXPECT_TRUE(links.isKeyboardClosed());
    char text[64] = {};
    EXPECT_EQ(links.getKeyboardResult(text, sizeof text), uint32_t(VirtualKeyboard::kEntered));
    EXPECT_STREQ(text, "typed");
    // Without the system module there is no keyboard to have closed: the entry waits on.
    ModuleDirectory& directory = GetModuleDirectory();
    ModuleHandle* system = directory.GetHandle(HandleSlot::System);
    directory.SetHandleSlot(HandleSlot::System, nullptr);
    const bool closedWithoutSystem = links.isKeyboardClosed();
    directory.SetHandleSlot(HandleSlot::System, system);
    EXPECT_FALSE(closedWithoutSystem);
    EXPECT_TRUE(links.isKeyboardClosed()) << "the entered keyboard once the module is back";
}

// A list the bundle does not hold is no list, whatever the caller's slot held, and the lookups
// end at once; a new lifetime's terms texts start empty.
TEST_F(GameApplicationTest, SignInLinksHandOutNoListForANumberNoBundleHoldsAndStartTheTermsTextsEmpty)
{
    Initialise();
    const FlowOnlineLinks& links = GetFlowOnlineLinks();
    ASSERT_NE(links.acquireLists, nullptr);
    const uint32_t numbers[2] = {701, 702};
    int dummy = 0;
    const void* lists[2] = {&dummy, &dummy};
    uint32_t completion = 2;
    ASSERT_TRUE(links.acquireLists(numbers, lists, 2, &completion));
    EXPECT_EQ(lists[0], nullptr);
    EXPECT_EQ(lists[1], nullptr);
    EXPECT_EQ(completion, 0u) << "nothing to wait for";
    EXPECT_EQ(links.getErrorRecordCount(nullptr), 0u);
    FlowSignInErrorRecord record{};
    EXPECT_FALSE(links.getErrorRecord(nullptr, 0, record)) << "no list, no record";
    // Nobody is signed in: no account address to show, and the buffer is left as it was.
    char16_t address[8] = u"kept";
    EXPECT_FALSE(links.getAccountEMail(address, 8));
    EXPECT_EQ(std::u16string(address), u"kept");

    char* terms = nullptr;
    char* privacy = nullptr;
    char* base = nullptr;
    ASSERT_TRUE(links.getTermsTexts(terms, privacy, base));
    std::memcpy(terms, "/legal/terms.txt", 17);
    std::memcpy(base, "http://127.0.0.1:1", 19);
    InstallFlowOnlineLinks(GetFlowOnlineLinks(), &app->gameLogic);
    ASSERT_TRUE(links.getTermsTexts(terms, privacy, base));
    EXPECT_STREQ(terms, "");
    EXPECT_STREQ(base, "");
    EXPECT_NE(terms, privacy);
}

// The account-details screen's choices as the flow makes them: a list control of three items
// and a date control with its twelve months, each put into the UI's menus while it has the
// focus. The menu shows the control's choice, a move in the menu is the control's move (the
// date's day following the rules of the month chosen), accept keeps the choice and cancel the
// earlier one, and leaving the screen puts them into the parameters the account requests send.
TEST_F(GameApplicationTest, SignInLinksShowTheListAndDateChoicesInTheMenusAndKeepWhatThePlayerAccepts)
{
    Initialise();
    const FlowOnlineLinks& links = GetFlowOnlineLinks();
    ASSERT_NE(links.setMenuDataSource, nullptr);
    ASSERT_NE(app->gameLogic.uiManagers, nullptr);
    UIMenuManager& menus = app->gameLogic.uiManagers->menus;
    DovViewModels::SignInViewModel& model = app->gameLogic.GetViewModelSet().signIn;
    sign_in_lists::ListItemsInMemory countries;
    countries.Item(0, "gb", 700030);
    countries.Item(1, "fr", 700031);
    countries.Item(2, "de", 700032);
    sign_in_lists::ListItemsInMemory months;
    for (uint32_t m = 0; m < 12; ++m)
        months.Item(m, std::to_string(m + 1), 700040 + m);
    const ScopedHeldResourceEntryCheck held(sign_in_lists::ListItemsInMemory::Held);

    links.setSignInScreen("PCCreateStep1Page2");
    links.addList(Control("Country"), &countries.handle, false, 1);
    links.addDate(Control("DateOfBirth"), 0, &months.handle, 31, 1, 2001);
    EXPECT_EQ(links.getListMenuData(), nullptr) << "no list has the focus";

    EXPECT_TRUE(links.isControlActive("Country"));
    EXPECT_FALSE(links.isControlActive("Gender")) << "no such control";
    links.setControlFocus("Country", true);
    void* list = links.getListMenuData();
    ASSERT_NE(list, nullptr);
    links.setMenuDataSource("SignInStateList", list);
    const UIMenu* menu = menus.FindMenu("SignInStateList");
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->itemCount, 3u);
    EXPECT_EQ(menu->GetFocusedIndex(), 1) << "the initial index's item";
    menus.SelectNext("SignInStateList");
    links.endListSelection(true);
    links.clearMenuDataSource("SignInStateList");
    EXPECT_EQ(menus.FindMenu("SignInStateList"), nullptr);
    EXPECT_STREQ(model.FindList("Country")->ValueText.GetText(), "de");
    // Once more, cancelled: the earlier choice stays, and the menu starts from it.
    links.setMenuDataSource("SignInStateList", links.getListMenuData());
    EXPECT_EQ(menus.FindMenu("SignInStateList")->GetFocusedIndex(), 2);
    menus.SelectNext("SignInStateList");
    links.endListSelection(false);
    links.clearMenuDataSource("SignInStateList");
    EXPECT_STREQ(model.FindList("Country")->ValueText.GetText(), "de");
    // A move to no item leaves the menu without a focus and the list's choice as it was.
    links.setMenuDataSource("SignInStateList", links.getListMenuData());
    menus.SelectMenuItem("SignInStateList", -1);
    EXPECT_EQ(menus.FindMenu("SignInStateList")->GetFocusedIndex(), -1) << "no item has the focus";
    links.endListSelection(true);
    links.clearMenuDataSource("SignInStateList");
    EXPECT_STREQ(model.FindList("Country")->ValueText.GetText(), "de");
    links.setControlFocus("Country", false);

    links.setControlFocus("DateOfBirth", true);
    void* parts[3] = {};
    links.getDateMenuData(parts[0], parts[1], parts[2]);
    const char* names[3] = {"SignInStateDateDay", "SignInStateDateMonth", "SignInStateDateYear"};
    for (uint32_t i = 0; i < 3; ++i)
    {
        ASSERT_NE(parts[i], nullptr);
        links.setMenuDataSource(names[i], parts[i]);
    }
    EXPECT_EQ(menus.FindMenu(names[0])->itemCount, 31u);
    EXPECT_EQ(menus.FindMenu(names[0])->GetFocusedIndex(), 30);
    EXPECT_EQ(menus.FindMenu(names[1])->itemCount, 12u);
    EXPECT_EQ(menus.FindMenu(names[1])->GetFocusedIndex(), 0) << "January";
    EXPECT_EQ(menus.FindMenu(names[2])->itemCount, 126u);
    const int32_t yearAt = menus.FindMenu(names[2])->GetFocusedIndex();
    EXPECT_EQ(model.FindDate("DateOfBirth")->YearSource.Min + yearAt, 2001);
    // February of 2001 has no 31st: the day goes back to the first, in the menu too.
    menus.SelectNext(names[1]);
    app->gameLogic.GetViewModelSet().signIn.Update();
    EXPECT_EQ(menus.FindMenu(names[0])->GetFocusedIndex(), 0);
    links.endDateSelection(true);
    for (const char* name : names)
        links.clearMenuDataSource(name);
    links.setControlFocus("DateOfBirth", false);

    links.endSignInScreen("PCCreateStep1Page2", false);
    EXPECT_STREQ(model.Params.Country.GetText(), "de");
    EXPECT_EQ(model.Params.BirthDay, 1);
    EXPECT_EQ(model.Params.BirthMonth, 2);
    EXPECT_EQ(model.Params.BirthYear, 2001);
    links.addBoolean(Control("ShareInfo"), "");
    EXPECT_TRUE(links.isControlVisible("ShareInfo"));
    links.toggleBoolean("ShareInfo");
    EXPECT_EQ(model.FindBoolean("ShareInfo")->IsTrue, 1u) << "toggled on";
    links.toggleBoolean("ShareInfo");
    EXPECT_EQ(model.FindBoolean("ShareInfo")->IsTrue, 0u) << "and off";
    links.removeSignInControl(FlowSignInControls::kList, "Country");
    links.removeSignInControl(FlowSignInControls::kDate, "DateOfBirth");
    links.removeSignInControl(FlowSignInControls::kBoolean, "ShareInfo");
    EXPECT_EQ(model.FindList("Country"), nullptr);
    EXPECT_EQ(model.FindDate("DateOfBirth"), nullptr);
    EXPECT_FALSE(links.isControlVisible("ShareInfo")) << "each kind removed by its own name";
    // The list's table is free again for the next screen's list.
    links.addList(Control("Language"), &countries.handle, false, 0);
    EXPECT_STREQ(model.FindList("Language")->ValueText.GetText(), "gb");
}
