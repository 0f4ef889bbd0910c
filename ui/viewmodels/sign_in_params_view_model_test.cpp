#include "ui/viewmodels/sign_in_params_view_model.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/memory/memory_heap.h"
#include "core/text/crc.h"
#include "platform/data_protection.h"
#include "platform/scoped_temp_folder.h"
#include "player/save/save_game_block.h"
#include "ui/viewmodels/sign_in_test_support.h"
#include "ui/viewmodels/sign_in_view_model.h"

namespace sign_in_params_test
{
using namespace DovViewModels;
using namespace sign_in_test;
using DovBinding::BindingManager;
using DovBinding::EBindingValueType;

// Members are destroyed in reverse order, so the model goes first, then the heap, then the block
// the heap lives in. Changing their order would leave one of them working on memory already gone.
struct Fixture : World
{
    Fixture()
    {
        EXPECT_TRUE(textHeap.Init(textBlock.data(), kTextHeapBytes));
        model.Init(&services);
        // Params.Init does not set the heap, so it is given separately; without it SplitTerms
        // returns at once and the terms tests would find no chunks.
        model.Params.TextHeap = &textHeap;
    }
    // Leaving "ReviewT&C" is the public way to release both chunk tables. It runs in the
    // destructor body because the heap is still alive there.
    ~Fixture() { model.Params.StorePageValues("ReviewT&C", model); }
    SignInParamsViewModel& P() { return model.Params; }

    static constexpr uint32_t kTextHeapBytes = 2 * 1024 * 1024;
    CallerBlock textBlock{kTextHeapBytes};
    MemoryHeap textHeap;
    SignInViewModel model;
};

// The whole struct is zeroed first, padding included, because the tests compare accounts as raw
// bytes. Copying one character less than the field holds keeps the token terminated.
LoginParameters Account(const char* token, uint64_t persona, uint32_t type = 2)
{
    LoginParameters p;
    std::memset(&p, 0, sizeof p);
    std::strncpy(p.AuthToken, token, sizeof p.AuthToken - 1);
    p.LoginType = type;
    p.PersonaId = persona;
    return p;
}

// Looks at every byte and not at the fields, so leftovers in the padding or behind the token's
// terminator count as well.
bool IsZero(const LoginParameters& p)
{
    const uint8_t* b = reinterpret_cast<const uint8_t*>(&p);
    for (size_t i = 0; i < sizeof p; ++i)
        if (b[i] != 0)
            return false;
    return true;
}

std::string Line(const SignInTextLines& lines, uint32_t i)
{
    const FixedWideString* s = lines.Get(i);
    return s != nullptr ? SignInNarrow(s->GetText()) : "<none>";
}

// The fixture has already run Init once, so the values changed here show that a second call resets
// a used record and does not depend on a new one.
TEST(SignInParams, InitSetsTheDefaults)
{
    Fixture f;
    SignInParamsViewModel& p = f.P();
    // Something left over from an earlier sign-in goes.
    p.EMail.AssignNarrow("old@example.org");
    p.Status = 9;
    p.RememberedAccount = Account("old-token", 5);
    p.RememberedAccountChanged = 1;
    p.RememberMe = 0;
    p.Init(&f.services);
    EXPECT_STREQ(p.Country.GetText(), "gb");
    EXPECT_STREQ(p.Language.GetText(), "en");
    // The date is the fixture's injected one, 15 March 2024, so the result does not depend on the
    // day the test runs.
    EXPECT_EQ(p.BirthDay, 15);
    EXPECT_EQ(p.BirthMonth, 3);
    EXPECT_EQ(p.BirthYear, 2024);
    EXPECT_EQ(p.RememberMe, 1);
    EXPECT_EQ(p.Gender, 1);
    EXPECT_EQ(p.Status, 0);
    EXPECT_EQ(p.SdkErrorCode, -1);
    EXPECT_EQ(p.TermsLimit, 50000u);
    EXPECT_EQ(p.EMail.GetLength(), 0u);
    EXPECT_EQ(p.MaskedPassword.GetLength(), 0u);
    EXPECT_EQ(p.GetPasswordForRequest().GetLength(), 0u);
    EXPECT_EQ(p.TofSLines.count, 0);
    EXPECT_EQ(p.DefaultControl.GetLength(), 0u);
    EXPECT_TRUE(IsZero(p.RememberedAccount));
    EXPECT_EQ(p.RememberedAccountChanged, 0);
    EXPECT_EQ(p.OtInfo + p.ShareInfo + p.ShareUsage + p.NeedToReviewTofS + p.AccountCreated, 0);
}

// The block is stored and sent as raw bytes, so its offsets are fixed: the token starts at 0, the
// type at 1024, and four zero padding bytes lead to the persona at 1032. The persona is
// little-endian, hence 0x88 first and 0x11 last.
TEST(SignInParams, TheLoginBlockKeepsItsLayout)
{
    LoginParameters p = Account("abc", 0x1122334455667788ull, 7);
    const uint8_t* b = reinterpret_cast<const uint8_t*>(&p);
    EXPECT_EQ(sizeof p, 1040u);
    EXPECT_EQ(std::memcmp(b, "abc", 4), 0);
    EXPECT_EQ(b[1024], 7);
    EXPECT_EQ(b[1028] | b[1029] | b[1030] | b[1031], 0);
    EXPECT_EQ(b[1032], 0x88);
    EXPECT_EQ(b[1039], 0x11);
}

// Samples 14 of the 27 rows. Type, arity and description are compared exactly, so a change to the
// binding table has to be repeated here. The second half reads values by path, which also covers
// the offsets.
TEST(SignInParams, BoundPropertiesInTheirOrderAndCodes)
{
    Fixture f;
    const auto* type = f.manager.FindType(StringCrc32("SignInParamsViewModel"));
    ASSERT_NE(type, nullptr);
    EXPECT_STREQ(type->description, "SignIn Params Bindings");
    EXPECT_EQ(type->propertyCount, 27u);
    struct Expect
    {
        const char* name;
        EBindingValueType code;
        uint32_t arity;
        const char* description;
    };
    const Expect rows[] = {
        {"EMail", EBindingValueType::WideTextPointer, 1, "EMail Address"},
        {"Password", EBindingValueType::WideTextPointer, 1, "Password"},
        {"Country", EBindingValueType::TextPointer, 1, "Gets the current country"},
        {"Gender", EBindingValueType::TextPointer, 1, "Gets the current gender"},
        {"IsAccountDeactivated", EBindingValueType::Bool, 1, "IsAccountDeactivated"},
        {"Day", EBindingValueType::Int32, 0, "Birth Day"},
        {"Year", EBindingValueType::Int32, 0, "Birth Year"},
        {"GetDefaultControl", EBindingValueType::TextPointer, 1, "Gets the current default control"},
        {"FirstUseInTitle", EBindingValueType::Bool, 0, "Is this the first use of the acocunt in this title?"},
        {"EMailHasOtAccount", EBindingValueType::Bool, 0,
         "Does an Ot Account already exist with the fisrt party email address?"},
        {"TofS", EBindingValueType::WideTextPointer, 2, "Gets the Terms of Service to Display"},
        {"Privacy", EBindingValueType::WideTextPointer, 2, "Gets the Terms of Service to Display"},
        {"TofSLineCount", EBindingValueType::UInt32, 1, "TofSLineCount"},
        {"AuthenticatedWithFenra", EBindingValueType::Bool, 1, "Are we creating an account?"},
    };
    for (const Expect& e : rows)
    {
        const auto* p = BindingManager::FindProperty(type, StringCrc32(e.name));
        ASSERT_NE(p, nullptr) << e.name;
        EXPECT_EQ(p->valueCode, e.code) << e.name;
        EXPECT_EQ(p->arity, e.arity) << e.name;
        EXPECT_STREQ(p->description, e.description) << e.name;
    }
    EXPECT_EQ(BindingManager::FindProperty(type, StringCrc32("TofS"))->count, 100000u);

    SignInParamsViewModel& p = f.P();
    // Year is a row read at its offset, so setting the field directly and reading it by path would
    // expose a wrong offset.
    p.BirthYear = 1987;
    p.Status = 23;
    EXPECT_EQ(f.ReadInt("SignInState.Params.Year"), 1987);
    EXPECT_TRUE(f.ReadBool("SignInState.Params.IsAccountDeactivated"));
    // Only status 23 counts as deactivated; another error status such as 5 must read as false.
    p.Status = 5;
    EXPECT_FALSE(f.ReadBool("SignInState.Params.IsAccountDeactivated"));
    EXPECT_TRUE(f.ReadBool("SignInState.Params.IsMultiplayerAllowed"));
    EXPECT_FALSE(f.ReadBool("SignInState.Params.IsChatRestricted"));
    EXPECT_FALSE(f.ReadBool("SignInState.Params.IsAllUgcBlocked"));
    EXPECT_FALSE(f.ReadBool("SignInState.Params.AuthenticatedWithFenra"));
    // The getter asks the service at each read, so the new answer shows without a change to the
    // record.
    f.signedIn = true;
    EXPECT_TRUE(f.ReadBool("SignInState.Params.AuthenticatedWithFenra"));
}

// Follows a password from the control to the request and on to the wipe. The binding must give
// eight mask characters for the eight typed ones, while the request getter gives the real text.
TEST(SignInParams, TheScreensSeeOnlyAMaskOfThePassword)
{
    Fixture f;
    f.model.AddEditableText("EMail", nullptr, nullptr, 1, 2, "me@example.org", 0, 0, 256);
    f.model.AddEditableText("Password", nullptr, nullptr, 1, 2, "", 0, 0, 64);
    f.model.SetEditableText("Password", true, u"hunter2!");
    // Leaving the page first stores the control values in the record and then empties the password
    // control, so the record is the one to ask from here on.
    f.model.OnPageLeft("PCLogin", false);
    SignInParamsViewModel& p = f.P();
    EXPECT_EQ(SignInNarrow(p.GetPasswordForRequest().GetText()), "hunter2!");
    const FixedWideString* shown = f.ReadWide("SignInState.Params.Password");
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(SignInNarrow(shown->GetText()), "********");
    EXPECT_EQ(SignInNarrow(f.ReadWide("SignInState.Params.EMail")->GetText()), "me@example.org");
    EXPECT_EQ(f.model.GetEditableText("Password")->GetLength(), 0u) << "the control's copy goes on leaving";
    // The request is built: the password goes, with its mask.
    p.WipePasswords();
    EXPECT_EQ(p.GetPasswordForRequest().GetLength(), 0u);
    // The pointer read earlier refers to the mask inside the record, so the wipe shows through it
    // without another read.
    EXPECT_EQ(shown->GetLength(), 0u);
    const char16_t* raw = p.GetPasswordForRequest().GetText();
    // A length of zero would only prove that the first unit is zero; the loop checks all 65 units
    // of the field.
    for (uint32_t i = 0; i < 65; ++i)
        ASSERT_EQ(raw[i], 0) << "nothing of it stays past the terminator";
}

// Stores an account with an immediate save, reads it back and then forgets it. The save count
// rises to 1 and then to 2, as forgetting must reach the profile too.
TEST(SignInParams, RememberedAccountFollowsRememberMe)
{
    Fixture f;
    SignInParamsViewModel& p = f.P();
    const LoginParameters a = Account("token-a", 41);
    EXPECT_TRUE(p.SetRememberedAccount(a, false));
    EXPECT_EQ(std::memcmp(&p.RememberedAccount, &a, sizeof a), 0);
    EXPECT_EQ(p.RememberedAccountChanged, 1);
    EXPECT_EQ(f.saves, 1);

    LoginParameters out;
    // The pattern makes sure that the getter fills the entire block; a byte it skipped would still
    // read 0xAB.
    std::memset(&out, 0xAB, sizeof out);
    EXPECT_TRUE(p.GetRememberedAccount(out));
    EXPECT_EQ(std::memcmp(&out, &a, sizeof a), 0);

    // The flag is cleared first so that the next check proves ClearRememberedAccount sets it
    // again.
    p.ClearChangedAccount();
    p.ClearRememberedAccount();
    EXPECT_TRUE(IsZero(p.RememberedAccount)) << "disconnecting forgets the account";
    EXPECT_EQ(p.RememberedAccountChanged, 1);
    EXPECT_EQ(f.saves, 2);
    EXPECT_TRUE(p.GetRememberedAccount(out));
    EXPECT_TRUE(IsZero(out));
}

// The profile's reader and writer, as the save-game block runs them over the account's region.
struct Profile
{
    platform::ScopedTempFolder home;
    // Initialised from home, so home has to be declared before it. Being destroyed in reverse
    // order, the environment setting ends before the folder goes.
    platform::ScopedEnvironment environment{"XDG_CONFIG_HOME", home.Path().c_str()};
    uint8_t region[1040] = {};

    // Takes the bytes, clears the flag and seals them into the region, so a later change sets the
    // flag anew.
    void Write(SignInParamsViewModel& p)
    {
        uint8_t block[1040];
        p.CopyRememberedAccount(block);
        p.ClearChangedAccount();
        SealSignInRegion(block, region);
    }
    void Read(SignInParamsViewModel& p)
    {
        uint8_t block[1040];
        bool legacy = false;
        OpenSignInRegion(region, block, &legacy);
        // A sealed block is loaded with the save deferred. One found in readable form is not, so
        // it is marked as changed and a save is requested that will seal it.
        p.SetRememberedAccount(block, !legacy);
    }
};

// Each case runs on its own fixture, so neither saves nor controls carry over, and its name is
// added to the message of a failed check.
TEST(SignInParams, TheEdgeCasesOfTheRecord)
{
    struct Case
    {
        const char* name;
        std::function<void(Fixture&)> run;
    };
    const Case cases[] = {
        {"remember-me cleared: the block, the flag and the save stay as they were",
         [](Fixture& f) {
             SignInParamsViewModel& p = f.P();
             // Stored with the save deferred, so the flag and the count are still 0 and a change
             // by the second call would show.
             p.SetRememberedAccount(Account("first", 1), true);
             p.RememberMe = 0;
             EXPECT_TRUE(p.SetRememberedAccount(Account("second", 2), false));
             EXPECT_STREQ(p.RememberedAccount.AuthToken, "first");
             EXPECT_EQ(p.RememberedAccount.PersonaId, 1u);
             EXPECT_EQ(p.RememberedAccountChanged, 0);
             EXPECT_EQ(f.saves, 0);
         }},
        {"the profile loader's call asks for no save and leaves the flag clear",
         [](Fixture& f) {
             SignInParamsViewModel& p = f.P();
             p.SetRememberedAccount(Account("loaded", 3), true);
             EXPECT_STREQ(p.RememberedAccount.AuthToken, "loaded");
             EXPECT_EQ(p.RememberedAccountChanged, 0);
             EXPECT_EQ(f.saves, 0);
         }},
        {"PCLogin picks the first empty field, else Login",
         [](Fixture& f) {
             SignInParamsViewModel& p = f.P();
             p.RememberMe = 0;
             p.OnPageEntered("PCLogin");
             EXPECT_STREQ(p.DefaultControl.GetText(), "EMail");
             EXPECT_EQ(p.RememberMe, 1);
             EXPECT_EQ(p.Status, 3);
             // With the e-mail now filled and the password still empty, the focus moves on; once
             // the password is stored too, only "Login" is left.
             f.model.AddEditableText("EMail", nullptr, nullptr, 0, 0, "me@example.org", 0, 0, 256);
             f.model.AddEditableText("Password", nullptr, nullptr, 0, 0, "", 0, 0, 64);
             p.StorePageValues("PCLogin", f.model);
             p.OnPageEntered("PCLogin");
             EXPECT_STREQ(p.DefaultControl.GetText(), "Password");
             f.model.SetEditableText("Password", true, u"pw");
             p.StorePageValues("PCLogin", f.model);
             p.OnPageEntered("PCLogin");
             EXPECT_STREQ(p.DefaultControl.GetText(), "Login");
         }},
        {"a short first line stays joined; a long paragraph is cut after the first full stop past 2000",
         [](Fixture& f) {
             SignInParamsViewModel& p = f.P();
             // The line feed comes at 98, below 100, and so stays in the chunk. The first full
             // stop is at 1099, too early to cut; the second is at 2101, past 2000, which gives a
             // chunk of 2102 characters. The space after it begins the second chunk.
             std::string text(98, 'a');
             text += "\n";
             text += std::string(1000, 'b') + ". " + std::string(1000, 'c') + ". " + std::string(30, 'd');
             p.SetTofSText(text.c_str());
             ASSERT_EQ(p.TofSLines.count, 2);
             const std::string first = Line(p.TofSLines, 0);
             EXPECT_EQ(first.size(), 98u + 1 + 1000 + 2 + 1000 + 1) << "not cut at the stop before 2000";
             EXPECT_EQ(first.substr(96, 4), "aa\nb") << "the line feed is kept inside the chunk";
             EXPECT_EQ(first.back(), '.');
             EXPECT_EQ(Line(p.TofSLines, 1), " " + std::string(30, 'd'));
         }},
        {"a text of one character gives no chunk",
         [](Fixture& f) {
             // The rest is emitted only while start lies before the last character: 0 < 0 fails
             // for one character and 0 < 1 holds for two.
             f.P().SetTofSText("x");
             EXPECT_EQ(f.P().TofSLines.count, 0);
             f.P().SetTofSText("xy");
             EXPECT_EQ(f.P().TofSLines.count, 1);
         }},
        {"a result missing from the table gives status 1",
         [](Fixture&) {
             // None of the three values has a row: 1 is a status but not a result, and 19 lies
             // between the listed 18 and 20.
             EXPECT_EQ(SignInParamsViewModel::SignInStatusFromResult(1), 1);
             EXPECT_EQ(SignInParamsViewModel::SignInStatusFromResult(-1), 1);
             EXPECT_EQ(SignInParamsViewModel::SignInStatusFromResult(19), 1);
         }},
        {"an unopenable stored token loads no account; the next typed sign-in stores a fresh sealed one",
         [](Fixture& f) {
             SignInParamsViewModel& p = f.P();
             Profile profile;
             p.SetRememberedAccount(Account("tok-of-the-first-run", 77), false);
             profile.Write(p);
             profile.region[20] ^= 0x40; // damaged on disk
             SignInParamsViewModel& q = p;
             // Init wipes the account still in memory, so what is found after the read can only
             // come from the damaged region.
             q.Init(&f.services);
             profile.Read(q);
             EXPECT_TRUE(IsZero(q.RememberedAccount));
             // A refused region is not reported as a readable old one, so the empty account is
             // loaded with the save deferred and no write is triggered.
             EXPECT_EQ(q.RememberedAccountChanged, 0);
             // The player types his password; the service hands back a new token.
             q.SetRememberedAccount(Account("tok-of-the-second-run", 78), false);
             EXPECT_EQ(q.RememberedAccountChanged, 1);
             profile.Write(q);
             EXPECT_TRUE(platform::IsProtectedBlob(profile.region, 1040));
             const std::string bytes(reinterpret_cast<const char*>(profile.region), 1040);
             // Part of the token is searched for in the raw region; finding it would mean the
             // block was stored in readable form.
             EXPECT_EQ(bytes.find("second-run"), std::string::npos) << "never readable on disk";
             // Starts from an empty record again, so the token checked below must have come
             // through the sealed region.
             q.Init(&f.services);
             profile.Read(q);
             EXPECT_STREQ(q.RememberedAccount.AuthToken, "tok-of-the-second-run");
             EXPECT_EQ(q.RememberedAccount.PersonaId, 78u);
             EXPECT_EQ(q.RememberedAccount.LoginType, 2u);
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Fixture f;
        c.run(f);
    }
}

TEST(SignInParams, AReadableTokenOfAnEarlierVersionIsResealedAtOnce)
{
    Fixture f;
    SignInParamsViewModel& p = f.P();
    Profile profile;
    const LoginParameters old = Account("legacy-token-in-the-clear", 901, 3);
    // The account is placed in the region without sealing, which is the form the opening step
    // reports as legacy.
    std::memcpy(profile.region, &old, sizeof old);
    profile.Read(p);
    EXPECT_STREQ(p.RememberedAccount.AuthToken, "legacy-token-in-the-clear");
    EXPECT_EQ(p.RememberedAccount.PersonaId, 901u);
    EXPECT_EQ(p.RememberedAccountChanged, 1) << "stored sealed at the next save";
    EXPECT_EQ(f.saves, 1);
    profile.Write(p);
    EXPECT_TRUE(platform::IsProtectedBlob(profile.region, 1040));

    // A readable block whose token has no end within its field is refused.
    Profile broken;
    // The first 1024 bytes are the whole token field, filled without a zero. The remaining bytes
    // stay zero from the initialiser, so the token is the only thing wrong with the block.
    std::memset(broken.region, 'k', 1024);
    // Removes the account loaded above and its flag, so the zeros expected below are not confused
    // with a read that did nothing.
    p.Init(&f.services);
    broken.Read(p);
    EXPECT_TRUE(IsZero(p.RememberedAccount));
    EXPECT_EQ(p.RememberedAccountChanged, 0);
}

// The pairs are written out a second time here, so an altered row in the table fails under its own
// result number. The two arrays match by position: the sixth pair is 20 and 23.
TEST(SignInParams, StatusTableMapsEveryResult)
{
    const int32_t results[19] = {0, 23, 11, 12, 13, 20, 18, 25, 26, 27, 35, 36, 34, 37, 38, 21, 39, 42, 41};
    const int32_t statuses[19] = {0, 5, 8, 9, 10, 23, 4, 11, 12, 13, 14, 15, 16, 17, 18, 19, 21, 20, 22};
    for (int i = 0; i < 19; ++i)
        EXPECT_EQ(SignInParamsViewModel::SignInStatusFromResult(results[i]), statuses[i]) << results[i];
}

// Status 7 and code 99 are values that no page sets, so finding them afterwards means the page
// left them alone. "AccountDetails" keeps them although it changes other fields.
TEST(SignInParams, PagesSetStatusAndDefaults)
{
    const struct
    {
        const char* page;
        int32_t status;
        const char* defaultControl;
    } cases[] = {
        {"CreateFromExistingAccount", 3, ""}, {"CreateNewAccount", 3, ""}, {"IncorrectPassword", 3, ""},
        {"CreateIncorrectPassword", 3, ""},   {"NoPersona", 3, ""},        {"CreateAccountStep2", 2, "ShowToS"},
        {"ReviewT&C", 2, ""},                 {"AccountDetails", 7, "Continue"},
        {"SomeOtherPage", 7, ""},             {"pclogin", 7, ""}, // names compare exactly
    };
    for (const auto& c : cases)
    {
        Fixture f;
        SignInParamsViewModel& p = f.P();
        p.Status = 7;
        p.SdkErrorCode = 99;
        p.FirstUseInTitle = p.AccountCreated = p.NeedToReviewTofS = 1;
        // The text has 19 characters, which is the length expected on every page except the
        // review, where it is emptied.
        p.TermsTexts[1].Append("kept for the review");
        p.OnPageEntered(c.page);
        EXPECT_EQ(p.Status, c.status) << c.page;
        EXPECT_EQ(p.SdkErrorCode, c.status == 7 ? 99 : -1) << c.page;
        EXPECT_STREQ(p.DefaultControl.GetText(), c.defaultControl) << c.page;
        const bool details = std::strcmp(c.page, "AccountDetails") == 0;
        EXPECT_EQ(p.FirstUseInTitle, details ? 0 : 1) << c.page;
        EXPECT_EQ(p.AccountCreated, details ? 0 : 1) << c.page;
        const bool review = std::strcmp(c.page, "ReviewT&C") == 0;
        EXPECT_EQ(p.NeedToReviewTofS, review ? 0 : 1) << c.page;
        EXPECT_EQ(p.TermsTexts[1].GetLength(), review ? 0u : 19u) << c.page;
    }
}

// One set of controls is read by several pages in turn, which shows that the same control name
// lands in different fields depending on the page. StorePageValues leaves the controls filled, so
// the later calls find them again.
TEST(SignInParams, StorePageValuesCopiesByPage)
{
    Fixture f;
    SignInViewModel& m = f.model;
    SignInParamsViewModel& p = f.P();
    m.AddEditableText("EMail", nullptr, nullptr, 0, 0, "new@example.org", 0, 0, 256);
    m.AddEditableText("Password", nullptr, nullptr, 0, 0, "", 0, 0, 64);
    m.AddEditableText("CurrentPassword", nullptr, nullptr, 0, 0, "", 0, 0, 64);
    m.SetEditableText("Password", true, u"typed-new");
    m.SetEditableText("CurrentPassword", true, u"typed-old");
    p.Persona.AssignNarrow("Racer");
    p.NewEMail.AssignNarrow("stale@example.org");
    p.RememberMe = 0;
    p.StorePageValues("UpdatePassword", m);
    EXPECT_EQ(p.NewEMail.GetLength(), 0u);
    EXPECT_EQ(SignInNarrow(p.GetNewPasswordForRequest().GetText()), "typed-new");
    EXPECT_EQ(SignInNarrow(p.GetPasswordForRequest().GetText()), "typed-old");
    // Nine mask characters fit "typed-old", the current password. The new one happens to have nine
    // as well, so it is the two request getters above that tell them apart.
    EXPECT_EQ(SignInNarrow(p.MaskedPassword.GetText()), "*********");
    EXPECT_EQ(p.RememberMe, 0);

    p.StorePageValues("UpdateEMail", m);
    EXPECT_EQ(SignInNarrow(p.NewEMail.GetText()), "new@example.org");
    EXPECT_EQ(p.GetNewPasswordForRequest().GetLength(), 0u);
    // On "UpdateEMail" the same "Password" control counts as the current password, so the value
    // that was new a moment ago now appears here.
    EXPECT_EQ(SignInNarrow(p.GetPasswordForRequest().GetText()), "typed-new");

    p.StorePageValues("DeactivatedAccount", m);
    EXPECT_EQ(SignInNarrow(p.EMail.GetText()), "new@example.org");
    EXPECT_EQ(p.RememberMe, 0) << "only PCLogin sets remember-me";
    p.StorePageValues("PCLogin", m);
    EXPECT_EQ(p.RememberMe, 1);

    m.RemoveEditableText("CurrentPassword");
    m.AddEditableText("Persona", nullptr, nullptr, 0, 0, "SpeedyG", 0, 0, 19);
    p.StorePageValues("NoPersona", m);
    EXPECT_EQ(SignInNarrow(p.Persona.GetText()), "SpeedyG");
    // A copy empties its target first, even from a control the page lacks.
    m.RemoveEditableText("Persona");
    p.StorePageValues("NoPersona", m);
    EXPECT_EQ(p.Persona.GetLength(), 0u);

    // ShareInfo is off while the other two are on, so a mix-up between the three names would show.
    m.AddBoolean("OtInfo", nullptr, nullptr, true, 0, 0);
    m.AddBoolean("ShareInfo", nullptr, nullptr, false, 0, 0);
    m.AddBoolean("ShareUsage", nullptr, nullptr, true, 0, 0);
    p.StorePageValues("AccountDetails", m);
    EXPECT_EQ(p.OtInfo, 1);
    EXPECT_EQ(p.ShareInfo, 0);
    EXPECT_EQ(p.ShareUsage, 1);

    Items countries{{"de", 11}, {"fr", 13}};
    Items languages{{"fr", 31}, {"de", 32}};
    Items months = Months();
    // The selected codes differ from the "gb" and "en" that Init sets, so a page that stored
    // nothing could not pass.
    m.AddList("Country", nullptr, nullptr, 0, 0, &countries, false, "fr");
    m.AddList("Language", nullptr, nullptr, 0, 0, &languages, false, "de");
    m.AddDate("DateOfBirth", nullptr, nullptr, 0, 600, 0, &months, 9, "7", 1987);
    p.StorePageValues("PCCreateStep1Page2", m);
    EXPECT_STREQ(p.Country.GetText(), "fr");
    EXPECT_STREQ(p.Language.GetText(), "de");
    EXPECT_EQ(p.BirthDay, 9);
    EXPECT_EQ(p.BirthMonth, 7);
    EXPECT_EQ(p.BirthYear, 1987);
}

// Each case gives a text and the chunks expected from it. The lengths sit on either side of the
// limits in SplitTerms: 100 for a short line and 400 for splitting off a pending one.
TEST(SignInParams, TermsSplitByTheLineRules)
{
    struct Case
    {
        const char* name;
        std::string text;
        std::vector<std::string> lines;
    };
    // Above 100, so a line feed after it ends the chunk.
    const std::string a120(120, 'a');
    // Below 100, so a line feed after it stays inside the chunk. Two such lines together reach
    // 101, which ends the chunk at the second line feed.
    const std::string b50(50, 'b');
    // After a short line of 50 the count reaches 551, past 400, and the short line becomes a chunk
    // of its own.
    const std::string c500(500, 'c');
    // After a short line of 50 the count reaches only 351, so both stay in one chunk with the line
    // feed between them.
    const std::string d300(300, 'd');
    const Case cases[] = {
        {"a long line ends its chunk without the line feed", a120 + "\n" + b50,
         {a120, b50}},
        {"short lines join what follows", b50 + "\n" + b50 + "\n" + a120 + "\nxy",
         {b50 + "\n" + b50, a120, "xy"}},
        {"past 400 a pending short line is cut off first", b50 + "\n" + c500 + "\n",
         {b50, c500}},
        {"up to 400 the short line stays", b50 + "\n" + d300 + "\n", {b50 + "\n" + d300}},
        {"empty lines give nothing", "\n\n\n" + a120 + "\n\n", {"\n\n\n" + a120}},
        {"the signs become the font's glyphs", "Dov\xAE game \xA9 2024", {"Dov\xEE\x81\xA9 game \xEE\x81\xAA 2024"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Fixture f;
        SignInParamsViewModel& p = f.P();
        p.SetPrivacyText(c.text.c_str());
        ASSERT_EQ(p.PrivacyLines.count, int32_t(c.lines.size()));
        for (uint32_t i = 0; i < c.lines.size(); ++i)
        {
            const FixedWideString* line = p.PrivacyLines.Get(i);
            // A single UTF-16 unit takes at most three bytes in UTF-8, as the font glyphs do; one
            // more byte holds the terminator. The string is then cut to the length really written.
            std::string utf8(line->GetLength() * 3 + 1, '\0');
            line->ToUtf8(utf8.data(), uint32_t(utf8.size()));
            utf8.resize(std::strlen(utf8.c_str()));
            EXPECT_EQ(utf8, c.lines[i]) << i;
            EXPECT_EQ(line->GetCapacity(), line->GetLength() + 1) << "n + 1 characters";
        }
        EXPECT_EQ(p.PrivacyLines.Get(uint32_t(c.lines.size())), nullptr);
        // Both texts share the splitting code, so this makes sure the privacy text did not end up
        // in the other table.
        EXPECT_EQ(p.TofSLines.count, 0);
    }
}

TEST(SignInParams, TermsLinesAreBoundAndGoBackToTheHeap)
{
    Fixture f;
    SignInParamsViewModel& p = f.P();
    // Compared again at the end: the largest free block returns to its size only if every chunk
    // and the table were released and the space joined up.
    const uint32_t before = f.textHeap.GetLargestFreeBlock(1);
    std::string text;
    // Each line has 150 characters, over the limit of 100, so every one becomes a chunk and the
    // table has to grow several times on the way to 40.
    for (int i = 0; i < 40; ++i)
        text += std::string(150, char('a' + i % 26)) + "\n";
    p.SetTofSText(text.c_str());
    ASSERT_EQ(p.TofSLines.count, 40);
    EXPECT_GE(p.TofSLines.capacity, 40);
    EXPECT_EQ(f.ReadInt("SignInState.Params.TofSLineCount"), 40);
    // The path counts from one while the getter counts from zero, so element 3 is the line of "c"
    // and element 41 is the first one past the end.
    const FixedWideString* third = f.ReadWide("SignInState.Params.TofS[3]");
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(SignInNarrow(third->GetText()), std::string(150, 'c'));
    EXPECT_EQ(f.ReadWide("SignInState.Params.TofS[41]"), nullptr) << "past the count: no holder";
    // A second text replaces the first without losing its memory.
    p.SetTofSText(text.c_str());
    EXPECT_EQ(p.TofSLines.count, 40);
    p.StorePageValues("CreateAccountStep2", f.model);
    EXPECT_EQ(p.TofSLines.count, 0);
    EXPECT_EQ(p.TofSLines.entries, nullptr);
    EXPECT_EQ(f.textHeap.GetLargestFreeBlock(1), before);
}

// Covers the size rule, a buffer filled to its last byte, and a heap with no room for the buffer.
TEST(SignInParams, TermsBuffersFollowTheServerSettingWithinBounds)
{
    Fixture f;
    SignInParamsViewModel& p = f.P();
    EXPECT_EQ(p.TermsBufferSize(), 140000u);
    // Settings within the range pass unchanged. Both -5 and 10 rise to the minimum of 4096, and
    // the largest 32-bit value drops to the maximum of 1048576.
    const struct
    {
        int32_t setting;
        uint32_t size;
    } cases[] = {{60000, 60000}, {-5, 4096}, {10, 4096}, {0x7FFFFFFF, 1u << 20}};
    for (const auto& c : cases)
    {
        f.settings["tos_buffer"] = c.setting;
        EXPECT_EQ(p.TermsBufferSize(), c.size) << c.setting;
    }
    f.settings["tos_buffer"] = 8192;
    p.AllocateTofSBuffer();
    ASSERT_NE(p.TofSBuffer, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p.TofSBuffer) % 4, 0u);
    const uint8_t* raw = reinterpret_cast<const uint8_t*>(p.TofSBuffer);
    for (uint32_t i = 0; i < 8192; ++i)
        ASSERT_EQ(raw[i], 0) << i;
    // The service fills the whole buffer without an end: the text ends inside it.
    std::memset(p.TofSBuffer, 'z', 8192);
    p.SetTofSText(reinterpret_cast<const char*>(p.TofSBuffer));
    ASSERT_EQ(p.TofSLines.count, 1);
    // The split overwrites the last of the 8192 bytes with a terminator, which leaves 8191
    // characters.
    EXPECT_EQ(p.TofSLines.Get(0)->GetLength(), 8191u);
    p.FreeTofSBuffer();
    EXPECT_EQ(p.TofSBuffer, nullptr);

    // A full heap leaves the buffer null and the split ends with what it has.
    f.settings["tos_buffer"] = 1 << 20;
    // Eight blocks of 200 KiB take 1600 of the heap's 2048 KiB. Neither the 1 MiB receive buffer
    // nor the split's work buffer, twice that size, fits in what remains.
    char* filler[8] = {};
    for (char*& block : filler)
        block = static_cast<char*>(f.textHeap.Allocate(200 * 1024, 4));
    p.AllocatePrivacyBuffer();
    EXPECT_EQ(p.PrivacyBuffer, nullptr);
    p.SetPrivacyText("no room for the work buffer\nat all");
    EXPECT_EQ(p.PrivacyLines.count, 0);
    for (char* block : filler)
        f.textHeap.Free(block);
}

// A heap that runs out in the middle of a split must leave whole chunks in their order, not a
// damaged or empty table.
TEST(SignInParams, AFailedChunkEndsTheSplitWithTheChunksSoFar)
{
    Fixture f;
    SignInParamsViewModel& p = f.P();
    f.settings["tos_buffer"] = 8192;
    // Room for the work buffer and a few chunks only: the heap filled, then five neighbouring
    // blocks given back.
    std::vector<void*> taken;
    while (void* block = f.textHeap.Allocate(4096, 4))
        taken.push_back(block);
    ASSERT_GT(taken.size(), 10u);
    // Five blocks of 4096 give 20480 bytes. The work buffer needs 8192 units, or 16384 bytes, and
    // what is left holds some chunks of 121 units each but not all 30.
    for (size_t i = 0; i < 5; ++i)
    {
        f.textHeap.Free(taken.back());
        taken.pop_back();
    }
    std::string text;
    for (int i = 0; i < 30; ++i)
        text += std::string(120, char('a' + i)) + "\n";
    p.SetTofSText(text.c_str());
    EXPECT_GT(p.TofSLines.count, 0);
    EXPECT_LT(p.TofSLines.count, 30);
    // The chunks that fitted must be the first lines of the text, each complete. The character
    // differs from line to line, so a skipped or swapped chunk would show.
    for (int32_t i = 0; i < p.TofSLines.count; ++i)
        EXPECT_EQ(Line(p.TofSLines, uint32_t(i)), std::string(120, char('a' + i)));
    p.StorePageValues("ReviewT&C", f.model);
    for (void* block : taken)
        f.textHeap.Free(block);
}
} // namespace sign_in_params_test
