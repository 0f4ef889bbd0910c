#include "flow/behaviours/service_operation_behaviours.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "flow/behaviours/fake_flow_online.h"
#include "flow/behaviours/flow_ui_fixture.h"
#include "network/service_requests.h"
#include "network/online_state_seam.h"

namespace
{
namespace P = FlowSignInParams;

const std::vector<std::string> kServiceExits = {"SUCCESS", "FAILURE",  "NO_PERSONA", "SHOW_TOS",
                                                "CREATE",  "PC_LOGIN", "WRONG_PWD",  "COUNTRY_S"};

uint32_t RequestWord(const FakeNetwork::Request& r, size_t offset)
{
    uint32_t v = 0;
    if (offset + 4 <= r.bytes.size())
        std::memcpy(&v, r.bytes.data() + offset, 4);
    return v;
}

std::u16string RequestWide(const FakeNetwork::Request& r, size_t offset, size_t slots)
{
    std::u16string text;
    for (size_t i = 0; i < slots && offset + 2 * i + 2 <= r.bytes.size(); ++i)
    {
        char16_t c = 0;
        std::memcpy(&c, r.bytes.data() + offset + 2 * i, 2);
        if (c == 0)
            break;
        text.push_back(c);
    }
    return text;
}

class ServiceOperationTest : public FlowUITest
{
protected:
    void SetUp() override
    {
        FlowUITest::SetUp();
        NetworkRequest::SetNextId(900);
        O().localPlayer = 3;
    }
    FakeFlowOnline& O() { return *online; }
    // A new game side, UI and online side, in the order they hang on each other.
    void Fresh()
    {
        online.reset();
        ui.reset();
        NewGame();
        ui = std::make_unique<FakeFlowUI>(*game);
        online = std::make_unique<FakeFlowOnline>(*game);
        O().localPlayer = 3;
    }
    void Connected(bool connected, bool loggedIn = false)
    {
        OnlineStateSeam::SetConnectionState(Net().module, !connected ? 0
                                                          : loggedIn ? ConnectionService::kLoggedInState
                                                                     : ConnectionService::kConnectedState);
        OnlineStateSeam::Login(Net().module).loggedIn = loggedIn ? 1 : 0;
    }
    // The pool emptied first, as the network module does each frame, so it has room.
    void Run(const char* operation)
    {
        Net().input.requests.list.Reset();
        Enter("HSM_SERV_OP", {{"Operation", {operation}}}, kServiceExits);
        Update();
    }
    // The last request sent, checking its kind and size.
    const FakeNetwork::Request& Sent(uint32_t kind, size_t size)
    {
        const auto requests = Net().Requests();
        static FakeNetwork::Request none{0, 0, {}};
        EXPECT_FALSE(requests.empty());
        if (requests.empty())
            return none;
        last = requests.back();
        EXPECT_EQ(last.kind, kind);
        EXPECT_EQ(last.bytes.size(), size);
        EXPECT_EQ(RequestWord(last, 0), kind);
        EXPECT_EQ(RequestWord(last, 4), 0u);
        EXPECT_EQ(RequestWord(last, 8), last.id);
        return last;
    }
    size_t RequestCount() const { return game->network.Requests().size(); }
    void Answer(uint32_t error, int32_t extra = -1, std::vector<uint32_t> words = {})
    {
        const auto requests = Net().Requests();
        ASSERT_FALSE(requests.empty());
        // The data words follow the record's id, code and extra words.
        words.insert(words.begin(), 3, 0u);
        OnlineStateSeam::PostResult(Net().module, requests.back().id, error, words.data(),
                                    uint32_t(words.size() * 4), extra);
        Update();
    }
    std::unique_ptr<FakeFlowOnline> online = std::make_unique<FakeFlowOnline>(*game);
    FakeNetwork::Request last{0, 0, {}};
};

TEST(ServiceOperationTable, RowsInOrderWithTheirNamesDescriptionsAndKinds)
{
    struct Expected
    {
        const char* name;
        const char* description;
        uint32_t kind;
    };
    const Expected rows[] = {{"Connect", "Connect to server", 0},
                             {"Login", "Login to server", 1},
                             {"ConsoleSilentLogin", "Silent Login (console)", 1},
                             {"PCLogin", "pc Login to server", 2},
                             {"SilentLogin", "Silent Login to server", 3},
                             {"PrepareCreateAccount", "PC Prepare Create Account", 4},
                             {"SetAccountInfo", "Set Account Info", 5},
                             {"CreateAccount", "Create Account", 6},
                             {"AcceptTofS", "Accept Terms of Service", 7},
                             {"DeclineTofS", "Decline Terms of Service", 7},
                             {"CancelLogin", "Cancel Login", 8},
                             {"AddPersona", "Add Persona", 9},
                             {"ForgotPassword", "Forgot Password", 11},
                             {"UpdateEMail", "Update EMail Address", 12},
                             {"UpdatePassword", "Update Password", 12},
                             {"UpdateSpammable", "Update Spam Options", 10},
                             {"GetAccountInfo", "Get Account Info", 13},
                             {"ReactivateAccount", "Reactivate Account", 14},
                             {"RetrieveToSUrls", "Retrieve ToS URLs", 20},
                             {"RetrieveToS", "Retrieve ToS", 29},
                             {"RetrievePrivacy", "Retrieve Privacy", 29}};
    const std::set<std::string> connecting = {"Login",        "ConsoleSilentLogin",   "PCLogin",
                                              "SilentLogin",  "PrepareCreateAccount", "SetAccountInfo",
                                              "CreateAccount"};
    ASSERT_EQ(std::size(rows), size_t(FlowServiceOps::kOperationCount));
    for (uint32_t i = 0; i < std::size(rows); ++i)
    {
        const FlowServiceOps::Row* row = FlowServiceOps::GetRow(i);
        ASSERT_NE(row, nullptr);
        EXPECT_STREQ(row->name, rows[i].name);
        EXPECT_STREQ(row->description, rows[i].description);
        EXPECT_EQ(row->kind, rows[i].kind) << rows[i].name;
        EXPECT_EQ(FlowServiceOps::FindOperation(rows[i].name), i);
        EXPECT_EQ(FlowServiceOps::NeedsConnection(i), connecting.count(rows[i].name) == 1) << rows[i].name;
    }
    EXPECT_EQ(FlowServiceOps::GetRow(21), nullptr);
    for (const char* name : {"login", "Login ", "Log", "", "CONNECT"})
        EXPECT_EQ(FlowServiceOps::FindOperation(name), FlowServiceOps::kNone) << name;
    EXPECT_EQ(FlowServiceOps::FindOperation(nullptr), FlowServiceOps::kNone);
}

TEST_F(ServiceOperationTest, RequestsCarryTheirFieldsAtTheirPlaces)
{
    Connected(true, true);
    O().wide[P::kEMail] = u"ann@example.test";
    O().wide[P::kPassword] = u"Secret-1";
    O().wide[P::kNewEMail] = u"bob@example.test";
    O().wide[P::kNewPassword] = u"Better-2";
    O().wide[P::kPersona] = u"Racer";
    O().narrow[P::kCountry] = "GB";
    O().narrow[P::kLanguage] = "en";
    O().values[P::kDay] = 17;
    O().values[P::kMonth] = 5;
    O().values[P::kYear] = 1990;
    O().values[P::kOtInfo] = 1;
    O().values[P::kShareInfo] = 0;
    O().values[P::kShareUsage] = 1;

    Run("Connect");
    EXPECT_EQ(RequestWord(Sent(0, 16), 12), 1u);
    Run("Login");
    EXPECT_EQ(RequestWord(Sent(1, 20), 12), 3u);
    EXPECT_EQ(RequestWord(last, 16), 0u);
    Run("ConsoleSilentLogin");
    EXPECT_EQ(RequestWord(Sent(1, 20), 12), 3u);
    for (const char* op : {"PCLogin", "ReactivateAccount"})
    {
        Run(op);
        const auto& r = Sent(std::strcmp(op, "PCLogin") == 0 ? 2 : 14, 660);
        EXPECT_EQ(RequestWide(r, 12, 257), u"ann@example.test") << op;
        EXPECT_EQ(RequestWide(r, 526, 65), u"Secret-1") << op;
        EXPECT_EQ(RequestWord(r, 656), 3u) << op;
    }
    Run("PrepareCreateAccount");
    EXPECT_EQ(RequestWord(Sent(4, 16), 12), 3u);
    Run("SetAccountInfo");
    {
        const auto& r = Sent(5, 36);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.bytes.data() + 12)), "GB");
        EXPECT_EQ(RequestWord(r, 20), 3u);
        EXPECT_EQ(RequestWord(r, 24), 17u);
        EXPECT_EQ(RequestWord(r, 28), 5u);
        EXPECT_EQ(RequestWord(r, 32), 1990u);
    }
    Run("CreateAccount");
    {
        const auto& r = Sent(6, 672);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.bytes.data() + 12)), "en");
        EXPECT_EQ(RequestWide(r, 18, 257), u"ann@example.test");
        EXPECT_EQ(RequestWide(r, 532, 65), u"Secret-1");
        EXPECT_EQ(RequestWord(r, 664), 3u);
        EXPECT_EQ(RequestWord(r, 668), 0u);
    }
    Run("AcceptTofS");
    EXPECT_EQ(RequestWord(Sent(7, 20), 16), 1u);
    Run("DeclineTofS");
    EXPECT_EQ(RequestWord(Sent(7, 20), 16), 0u);
    EXPECT_EQ(RequestWord(last, 12), 3u);
    O().values[P::kAccountCreated] = 1;
    Run("CancelLogin");
    EXPECT_EQ(RequestWord(Sent(8, 16), 12), 3u);
    EXPECT_EQ(O().values[P::kAccountCreated], 0) << "cleared once sent";
    Run("AddPersona");
    EXPECT_EQ(RequestWide(Sent(9, 56), 12, 20), u"Racer");
    EXPECT_EQ(RequestWord(last, 52), 3u);
    Run("ForgotPassword");
    EXPECT_EQ(RequestWide(Sent(11, 532), 12, 257), u"ann@example.test");
    EXPECT_EQ(RequestWord(last, 528), 3u);
    Run("UpdateEMail");
    {
        const auto& r = Sent(12, 796);
        EXPECT_EQ(RequestWide(r, 12, 257), u"bob@example.test");
        EXPECT_EQ(RequestWide(r, 526, 65), u"");
        EXPECT_EQ(RequestWide(r, 656, 65), u"Secret-1");
        EXPECT_EQ(RequestWord(r, 788), 3u);
        EXPECT_EQ(r.bytes[792], 1);
        EXPECT_EQ(r.bytes[793], 0);
    }
    Run("UpdatePassword");
    {
        const auto& r = Sent(12, 796);
        EXPECT_EQ(RequestWide(r, 12, 257), u"");
        EXPECT_EQ(RequestWide(r, 526, 65), u"Better-2");
        EXPECT_EQ(RequestWide(r, 656, 65), u"Secret-1");
        EXPECT_EQ(r.bytes[792], 0);
        EXPECT_EQ(r.bytes[793], 1);
    }
    Run("UpdateSpammable");
    {
        const auto& r = Sent(10, 20);
        EXPECT_EQ(RequestWord(r, 12), 3u);
        EXPECT_EQ(r.bytes[16], 1);
        EXPECT_EQ(r.bytes[17], 0);
        EXPECT_EQ(r.bytes[18], 1);
    }
    Run("GetAccountInfo");
    EXPECT_EQ(RequestWord(Sent(13, 16), 12), 3u);
    Run("RetrieveToSUrls");
    {
        const auto& r = Sent(20, 40);
        EXPECT_EQ(RequestWord(r, 12), 3u);
        char* addresses[3] = {};
        std::memcpy(addresses, r.bytes.data() + 16, sizeof addresses);
        EXPECT_EQ(addresses[0], O().termsPaths[0]);
        EXPECT_EQ(addresses[1], O().termsPaths[1]);
        EXPECT_EQ(addresses[2], O().termsPaths[2]);
    }
}

TEST_F(ServiceOperationTest, PasswordFieldsAreCutToTheirSlots)
{
    Connected(true);
    O().wide[P::kEMail] = std::u16string(300, u'e');
    O().wide[P::kPassword] = std::u16string(90, u'p');
    Run("PCLogin");
    const auto& r = Sent(2, 660);
    EXPECT_EQ(RequestWide(r, 12, 257), std::u16string(256, u'e'));
    EXPECT_EQ(RequestWide(r, 526, 65), std::u16string(64, u'p'));
    EXPECT_EQ(RequestWord(r, 656), 3u);
}

TEST_F(ServiceOperationTest, LoginConnectsFirstAndLogsInOnTheConnectsResult)
{
    Connected(false);
    O().wide[P::kEMail] = u"ann@example.test";
    Run("Login");
    EXPECT_EQ(RequestWord(Sent(0, 16), 12), 1u);
    EXPECT_EQ(RequestCount(), 1u);
    Update(2);
    EXPECT_EQ(RequestCount(), 1u);
    Connected(true);
    Answer(0);
    EXPECT_EQ(RequestCount(), 2u);
    Sent(1, 20);
    EXPECT_FALSE(Finished());
    // Still not logged in: the login's success ends the state at once.
    Answer(0);
    EXPECT_TRUE(Finished());
    EXPECT_EQ(RootExit(), Out("SUCCESS"));
    EXPECT_EQ(O().errorCode, 0);
    EXPECT_EQ(O().errorDetail, -1);
}

TEST_F(ServiceOperationTest, AFailedConnectIsReportedByTheRequestedOperationsHandler)
{
    struct Case
    {
        const char* operation;
        uint32_t error;
        const char* exit;
    };
    const Case cases[] = {{"Login", 21, "WRONG_PWD"},         {"Connect", 21, "FAILURE"},
                          {"PCLogin", 14, "PC_LOGIN"},        {"ConsoleSilentLogin", 14, "FAILURE"},
                          {"CreateAccount", 15, "COUNTRY_S"}, {"SilentLogin", 21, "FAILURE"}};
    for (const Case& c : cases)
    {
        Fresh();
        Connected(false);
        Run(c.operation);
        Sent(0, 16);
        Answer(c.error);
        EXPECT_EQ(RootExit(), Out(c.exit)) << c.operation;
    }
}

TEST_F(ServiceOperationTest, ErrorsMapToExitsByTheRequestedRowsHandler)
{
    struct Case
    {
        const char* operation;
        uint32_t error;
        const char* exit;
        int32_t accountCreated; // -1: untouched
        bool terms;
    };
    const Case cases[] = {
        // generic
        {"AddPersona", 14, "FAILURE", -1, false},
        {"AddPersona", 16, "FAILURE", -1, false},
        {"AddPersona", 17, "NO_PERSONA", -1, false},
        {"AddPersona", 19, "FAILURE", -1, false},
        {"AddPersona", 21, "FAILURE", -1, false},
        {"AddPersona", 7, "FAILURE", -1, false},
        // plain
        {"ConsoleSilentLogin", 17, "FAILURE", -1, false},
        {"ConsoleSilentLogin", 19, "FAILURE", -1, false},
        // login
        {"Login", 14, "PC_LOGIN", -1, false},
        {"Login", 15, "FAILURE", -1, false},
        {"Login", 16, "CREATE", -1, false},
        {"Login", 17, "NO_PERSONA", -1, false},
        {"Login", 19, "SHOW_TOS", -1, true},
        {"Login", 21, "WRONG_PWD", -1, false},
        {"Login", 22, "FAILURE", -1, false},
        // silent
        {"SilentLogin", 19, "SHOW_TOS", -1, true},
        {"SilentLogin", 17, "FAILURE", -1, false},
        {"SilentLogin", 16, "FAILURE", -1, false},
        // account
        {"CreateAccount", 14, "FAILURE", -1, false},
        {"CreateAccount", 15, "COUNTRY_S", 1, false},
        {"CreateAccount", 16, "FAILURE", -1, false},
        {"SetAccountInfo", 17, "NO_PERSONA", 1, false},
        {"PrepareCreateAccount", 19, "SHOW_TOS", 1, true},
        {"CreateAccount", 21, "WRONG_PWD", -1, false},
        // terms
        {"AcceptTofS", 14, "FAILURE", -1, false},
        {"AcceptTofS", 16, "CREATE", -1, false},
        {"AcceptTofS", 17, "NO_PERSONA", -1, false},
        {"AcceptTofS", 19, "FAILURE", -1, false},
        {"AcceptTofS", 21, "WRONG_PWD", -1, false},
        // terms texts: generic after the buffer goes
        {"RetrieveToS", 17, "NO_PERSONA", -1, false},
        {"RetrievePrivacy", 21, "FAILURE", -1, false},
    };
    for (const Case& c : cases)
    {
        Fresh();
        O().displayCodes[c.error] = int32_t(c.error) + 100;
        O().values[P::kAccountCreated] = -1;
        Connected(true);
        Run(c.operation);
        Answer(c.error, 55, {0xAAAA, 0xBBBB});
        ASSERT_TRUE(Finished()) << c.operation << " " << c.error;
        EXPECT_EQ(RootExit(), Out(c.exit)) << c.operation << " " << c.error;
        EXPECT_EQ(O().values[P::kAccountCreated], c.accountCreated) << c.operation << " " << c.error;
        if (std::strcmp(c.exit, "FAILURE") == 0)
        {
            EXPECT_EQ(O().errorCode, int32_t(c.error) + 100) << c.operation << " " << c.error;
            EXPECT_EQ(O().errorDetail, 55) << c.operation << " " << c.error;
        }
        else
        {
            EXPECT_EQ(O().errorCode, 0) << c.operation << " " << c.error;
            EXPECT_EQ(O().errorDetail, -1) << c.operation << " " << c.error;
        }
        EXPECT_EQ(O().values[P::kNeedToReviewTofS], c.terms ? 1 : 0) << c.operation << " " << c.error;
        if (c.terms)
            EXPECT_EQ(O().termsReferences, (std::vector<std::pair<uint32_t, uint32_t>>{{0xAAAA, 0xBBBB}}));
        else
            EXPECT_TRUE(O().termsReferences.empty());
        EXPECT_EQ(O().accountDefaultsSet.size(), std::strcmp(c.exit, "CREATE") == 0 ? 1u : 0u);
    }
}

TEST_F(ServiceOperationTest, CreateHandsTheAccountDefaultsOverPresetWhereTheServiceHasNone)
{
    Connected(true);
    Run("Login");
    Answer(16);
    EXPECT_EQ(RootExit(), Out("CREATE"));
    ASSERT_EQ(O().accountDefaultsSet.size(), 1u);
    EXPECT_EQ(O().accountDefaultsSet[0], (std::vector<uint32_t>{0, 0, 0, 0, 1, 4, 2010}));
    EXPECT_EQ(O().values[P::kEMailHasOtAccount], 0);

    Fresh();
    Connected(true);
    O().serviceDefaults = true;
    const uint32_t given[7] = {3, 1, 4, 1, 5, 9, 2026};
    std::copy(given, given + 7, O().defaults);
    O().emailHasAccount = true;
    Run("AcceptTofS");
    Answer(16);
    EXPECT_EQ(RootExit(), Out("CREATE"));
    ASSERT_EQ(O().accountDefaultsSet.size(), 1u);
    EXPECT_EQ(O().accountDefaultsSet[0], (std::vector<uint32_t>{3, 1, 4, 1, 5, 9, 2026}));
    EXPECT_EQ(O().values[P::kEMailHasOtAccount], 1);
}

TEST_F(ServiceOperationTest, ALoginFromLoggedOutFetchesTheAccountBeforeSucceeding)
{
    Connected(true, false);
    O().firstUseB = true;
    O().hasAccountEMail = true;
    O().accountEMail = u"from@service.test";
    O().hasAccountOptions = true;
    O().accountOptions[0] = 1;
    O().accountOptions[1] = 1;
    O().accountOptions[2] = 0;
    O().hasLoginParameters = true;
    O().loginParameters.assign(1040, 0x5A);
    Run("PCLogin");
    Connected(true, true);
    Answer(0);
    EXPECT_FALSE(Finished());
    EXPECT_EQ(O().values[P::kFirstUseInTitle], 1);
    EXPECT_EQ(O().wide[P::kEMail], u"from@service.test");
    EXPECT_EQ(RequestWord(Sent(13, 16), 12), 3u);
    Answer(0);
    EXPECT_EQ(RootExit(), Out("SUCCESS"));
    EXPECT_EQ(O().values[P::kOtInfo], 1);
    EXPECT_EQ(O().values[P::kShareInfo], 1);
    EXPECT_EQ(O().values[P::kShareUsage], 0);
    // The account-info handler refreshes the remembered account without asking.
    EXPECT_TRUE(O().hasRemembered);
    EXPECT_EQ(O().remembered, O().loginParameters);

    // Entered logged in: the login's success ends the state.
    Fresh();
    Connected(true, true);
    O().firstUseA = true;
    Run("Login");
    Answer(0);
    EXPECT_EQ(RootExit(), Out("SUCCESS"));
    EXPECT_EQ(O().values[P::kFirstUseInTitle], 0);
    EXPECT_EQ(RequestCount(), 1u);
}

TEST_F(ServiceOperationTest, AccountCreatedSetsItsFlagAfterTheFollowUp)
{
    Connected(true, false);
    Run("CreateAccount");
    Connected(true, true);
    Answer(0);
    EXPECT_EQ(O().values[P::kAccountCreated], 1);
    Sent(13, 16);
    Answer(0);
    EXPECT_EQ(RootExit(), Out("SUCCESS"));
}

TEST_F(ServiceOperationTest, SpamOptionsRefetchTheAccountAndOnlyThatSucceeds)
{
    Connected(true, true);
    Run("UpdateSpammable");
    Sent(10, 20);
    Answer(0);
    EXPECT_FALSE(Finished());
    Sent(13, 16);
    Answer(17);
    EXPECT_EQ(RootExit(), Out("NO_PERSONA")) << "the follow-up's failure goes through the requested row";

    Fresh();
    Connected(true, true);
    Run("UpdateSpammable");
    Answer(0);
    Answer(0);
    EXPECT_EQ(RootExit(), Out("SUCCESS"));

    // A failed update leaves its error on the screen; the next update's success clears it while
    // the account is fetched again.
    Fresh();
    Connected(true, true);
    O().displayCodes[14] = 114;
    Run("UpdateSpammable");
    Answer(14, 55);
    EXPECT_EQ(RootExit(), Out("FAILURE"));
    EXPECT_EQ(O().errorCode, 114);
    Run("UpdateSpammable");
    Sent(10, 20);
    Answer(0);
    EXPECT_FALSE(Finished());
    EXPECT_EQ(O().errorCode, 0);
    EXPECT_EQ(O().errorDetail, -1);
}

TEST_F(ServiceOperationTest, CancelAndUpdatesEndWithSuccess)
{
    Connected(true, true);
    Run("CancelLogin");
    Answer(0);
    EXPECT_EQ(RootExit(), Out("SUCCESS"));

    struct Case
    {
        const char* operation;
        uint32_t field;
        std::u16string value;
    };
    const Case cases[] = {{"UpdateEMail", P::kEMail, u"new@example.test"},
                          {"UpdatePassword", P::kPassword, u"Pw-9"}};
    for (const Case& c : cases)
    {
        for (bool remember : {false, true})
        {
            Fresh();
            Connected(true, true);
            O().wide[P::kNewEMail] = u"new@example.test";
            O().wide[P::kNewPassword] = u"Pw-9";
            O().rememberAccount = remember;
            Run(c.operation);
            Answer(0);
            EXPECT_EQ(RootExit(), Out("SUCCESS")) << c.operation;
            EXPECT_EQ(O().wide[c.field], c.value) << c.operation;
            // Asked to remember, without login parameters: the account is forgotten.
            EXPECT_EQ(O().forgets, remember ? 1u : 0u) << c.operation;
        }
    }
}

TEST_F(ServiceOperationTest, TermsFetchJoinsBaseAndPathCutTo255AndEndsTheTextInItsBuffer)
{
    Connected(true, true);
    std::strcpy(O().termsPaths[2], "https://terms.example.test/");
    std::strcpy(O().termsPaths[0], "tos.txt");
    std::strcpy(O().termsPaths[1], "privacy.txt");
    O().termsBufferBytes = 32;
    Run("RetrieveToS");
    const auto& r = Sent(29, sizeof(ServiceTextFetchRequest));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.bytes.data() + 12)),
              "https://terms.example.test/tos.txt");
    char* buffer = nullptr;
    std::memcpy(&buffer, r.bytes.data() + 1512, sizeof buffer);
    EXPECT_EQ(buffer, O().termsBuffers[0].data());
    const size_t after = 1512 + sizeof(char*);
    EXPECT_EQ(RequestWord(r, after), 32u);
    EXPECT_EQ(RequestWord(r, after + 4), 1u);
    // The service fills all 32 bytes: the text handed on still ends inside.
    std::memset(buffer, 'T', 32);
    Answer(0);
    EXPECT_EQ(RootExit(), Out("SUCCESS"));
    ASSERT_EQ(O().termsTextsSet[0].size(), 1u);
    EXPECT_EQ(O().termsTextsSet[0][0], std::string(31, 'T'));
    EXPECT_EQ(O().termsReleases[0], 1u);

    // Long texts: at most 255 characters, each text read within its 140 bytes.
    Fresh();
    Connected(true, true);
    std::memset(O().termsPaths[2], 'b', 140); // no terminator
    std::memset(O().termsPaths[1], 'p', 139);
    Run("RetrievePrivacy");
    const auto& p = Sent(29, sizeof(ServiceTextFetchRequest));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(p.bytes.data() + 12)),
              std::string(140, 'b') + std::string(115, 'p'));
}

TEST_F(ServiceOperationTest, TermsFetchFailureReleasesTheBufferFirstAndAMissingBufferFails)
{
    Connected(true, true);
    Run("RetrieveToS");
    Answer(30, 8);
    EXPECT_EQ(RootExit(), Out("FAILURE"));
    EXPECT_EQ(O().termsReleases[0], 1u);
    EXPECT_TRUE(O().termsTextsSet[0].empty());
    EXPECT_EQ(O().errorDetail, 8);

    Fresh();
    Connected(true, true);
    O().termsBufferRefused = true;
    O().displayCodes[7] = 77;
    Run("RetrievePrivacy");
    EXPECT_EQ(RequestCount(), 0u);
    Update();
    EXPECT_EQ(RootExit(), Out("FAILURE"));
    EXPECT_EQ(O().errorCode, 77);
    EXPECT_EQ(O().termsReleases[1], 0u);
}

TEST_F(ServiceOperationTest, SilentLoginSendsTheRememberedBlockAndShowsTheTermsWhenRefused)
{
    Connected(true);
    O().hasRemembered = true;
    O().remembered.assign(1040, 0);
    for (size_t i = 0; i < 1040; ++i)
        O().remembered[i] = uint8_t(i * 7 + 1);
    Run("SilentLogin");
    EXPECT_EQ(O().values[P::kRememberMe], 1);
    const auto& r = Sent(3, 1064);
    EXPECT_TRUE(std::equal(O().remembered.begin(), O().remembered.end(), r.bytes.begin() + 16));
    EXPECT_EQ(RequestWord(r, 1056), 3u);
    EXPECT_EQ(RequestWord(r, 1060), 0u);
    Answer(19, -1, {5, 6});
    EXPECT_EQ(RootExit(), Out("SHOW_TOS"));
    EXPECT_EQ(O().values[P::kNeedToReviewTofS], 1);
    EXPECT_EQ(O().termsReferences, (std::vector<std::pair<uint32_t, uint32_t>>{{5, 6}}));
}

TEST_F(ServiceOperationTest, UnknownNameFailsWithoutARequestAndLeavingCancelsAPendingOne)
{
    Connected(true);
    Run("Logout");
    EXPECT_EQ(RootExit(), Out("FAILURE"));
    EXPECT_EQ(RequestCount(), 0u);
    EXPECT_TRUE(O().errors.empty());

    Run("GetAccountInfo");
    const uint32_t id = Sent(13, 16).id;
    Leave();
    Update();
    EXPECT_EQ(Net().input.cancelCount, 1u);
    EXPECT_EQ(Net().input.cancelIds[0], id);
    EXPECT_EQ(O().errors, (std::vector<std::pair<int32_t, int32_t>>{{1, 504}}));
    EXPECT_NE(Phase(), uint32_t(kHSMFinished)) << "held until the cancelled request ends";
    Net().Complete(id, 4);
    Update(2);
    EXPECT_EQ(Phase(), uint32_t(kHSMFinished));
}
TEST_F(ServiceOperationTest, CancelLoginClearsAccountCreatedOnlyOnceSent)
{
    Connected(true);
    O().values[P::kAccountCreated] = 1;
    Net().FillPool();
    Enter("HSM_SERV_OP", {{"Operation", {"CancelLogin"}}}, kServiceExits);
    Update();
    EXPECT_EQ(O().values[P::kAccountCreated], 1) << "the pool had no room";
    EXPECT_EQ(RootExit(), Out("FAILURE"));
}
} // namespace
