#include "online/client/core/login_manager.h"

#include "online/client/core/fenra_hub.h"
#include "online/client/core/hub_test_support.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace
{
using namespace Fenra;
using namespace Fenra::Testing;

class RecordingLoginListener : public LoginManagerListener
{
public:
    void onLoginActionFailed(uint32_t error) override { heard.push_back("failed " + std::to_string(error)); }
    void onLoginError(uint32_t error) override { heard.push_back("error " + std::to_string(error)); }
    void onCredentialsRequired() override { heard.push_back("credentials"); }
    std::vector<std::string> heard;
};

class LoginManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(netConn.started());
        FenraHub::InitParameters parameters = TestHubParameters();
        parameters.userCount = 2;
        ASSERT_EQ(FenraHub::initialize(&hub, parameters, &allocator, nullptr, nullptr), 0u);
        login = hub->getLoginManager(1);
        ASSERT_NE(login, nullptr);
        login->addLoginListener(&listener);
    }
    void TearDown() override
    {
        FenraHub::destroy(hub);
        EXPECT_EQ(allocator.liveCount(), 0u);
    }

    CountingAllocator allocator;
    EmptyMemoryGroups groups;
    ScopedNetConn netConn;
    ManualTick tick{5000};
    FenraHub* hub = nullptr;
    LoginManager* login = nullptr;
    RecordingLoginListener listener;
};

TEST_F(LoginManagerTest, TheHubBuildsOneManagerPerUserWithItsDataProxyAndIdleMachine)
{
    LoginManager* first = hub->getLoginManager(0);
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first, login);
    EXPECT_EQ(hub->getLoginManager(2), nullptr);
    EXPECT_EQ(login->getUserIndex(), 1u);
    EXPECT_EQ(login->getHub(), hub);
    EXPECT_NE(login->peekLoginData(), nullptr) << "made at construction";
    ASSERT_NE(login->getContext()->authentication, nullptr);
    EXPECT_EQ(static_cast<Component*>(login->getContext()->authentication),
              hub->getComponentManager(1)->getComponent(1));
    EXPECT_NE(login->getContext()->authentication, first->getContext()->authentication);
    // "postAuth" and the user options of every user go through the first user's Util proxy.
    ASSERT_NE(login->getContext()->util, nullptr);
    EXPECT_EQ(static_cast<Component*>(login->getContext()->util), hub->getComponentManager(0)->getComponent(9));
    EXPECT_EQ(first->getContext()->util, login->getContext()->util);

    LoginStateMachine* machine = login->getStateMachine();
    ASSERT_NE(machine, nullptr);
    EXPECT_EQ(machine->getCurrentStateId(), 0);
    EXPECT_EQ(machine->getPreviousStateId(), -1);
    EXPECT_EQ(machine->getCurrentState()->getEntryArgument0(), -1);
    EXPECT_EQ(machine->getCurrentState()->getEntryArgument1(), -1);
    for (int32_t id = 0; id < 8; ++id)
        EXPECT_EQ(machine->getState(id)->getId(), id);
    EXPECT_EQ(machine->getState(8), nullptr);
    EXPECT_EQ(machine->getState(-1), nullptr);
    EXPECT_EQ(login->getState(), 3) << "it follows the user's connection state, initialised with the hub";
}

TEST_F(LoginManagerTest, ChangingStateRecordsThePreviousOneAndTheEntryArguments)
{
    LoginStateMachine* machine = login->getStateMachine();
    machine->changeState(4, 6, -1);
    EXPECT_EQ(machine->getCurrentStateId(), 4);
    EXPECT_EQ(machine->getPreviousStateId(), 0);
    EXPECT_EQ(machine->getCurrentState()->getEntryArgument0(), 6);
    EXPECT_EQ(machine->getCurrentState()->getEntryArgument1(), -1);
    machine->changeState(2, 1, 3);
    EXPECT_EQ(machine->getPreviousStateId(), 4);
    EXPECT_EQ(machine->getCurrentState()->getEntryArgument1(), 3);
    machine->changeState(8, 0, 0);
    EXPECT_EQ(machine->getCurrentStateId(), 2) << "no such state";
    EXPECT_EQ(machine->getPreviousStateId(), 4);
}

TEST_F(LoginManagerTest, UnsupportedOperationsFailOnceLaterAndReturnNoJob)
{
    const Functor<uint32_t, uint32_t> done;
    const Functor<uint32_t, uint32_t, bool, bool> account;
    const Util::UserOptions options(kDefaultMemoryGroup);
    const Authentication::CreateAccountParameters parameters(kDefaultMemoryGroup);
    struct Case
    {
        const char* name;
        std::function<uint32_t(LoginManager*)> call;
    };
    const std::vector<Case> cases = {
        {"acceptLegalDocuments", [](LoginManager* m) { return m->acceptLegalDocuments(), 0u; }},
        {"declineLegalDocuments", [](LoginManager* m) { return m->declineLegalDocuments(), 0u; }},
        {"selectPersona", [](LoginManager* m) { return m->selectPersona("Ash"), 0u; }},
        {"loginWithPersonaName", [](LoginManager* m) { return m->loginWithPersonaName("Ash", "pw"), 0u; }},
        {"selectDeviceAccount", [](LoginManager* m) { return m->selectDeviceAccount("a@b"), 0u; }},
        {"loginWithCredentials", [](LoginManager* m) { return m->loginWithCredentials("a@b", "pw", "", 1), 0u; }},
        {"refreshPrompt", [](LoginManager* m) { return m->refreshPrompt(), 0u; }},
        {"startCreateAccount", [](LoginManager* m) { return m->startCreateAccount(), 0u; }},
        {"checkAge", [](LoginManager* m) { return m->checkAge("GBR", 1, 2, 3), 0u; }},
        {"createAccountWithParameters",
         [&](LoginManager* m) { return m->createAccountWithParameters(parameters), 0u; }},
        {"updateParentalEmail", [](LoginManager* m) { return m->updateParentalEmail("p@b"), 0u; }},
        {"createPersona", [](LoginManager* m) { return m->createPersona("Ash"), 0u; }},
        {"logoutPersona", [](LoginManager* m) { return m->logoutPersona(), 0u; }},
        {"disablePersona", [](LoginManager* m) { return m->disablePersona("Ash"), 0u; }},
        {"loginAsGuest", [](LoginManager* m) { return m->loginAsGuest(1, 2, 3, 4), 0u; }},
        {"requestPasswordReminder", [&](LoginManager* m) { return m->requestPasswordReminder("a@b", done); }},
        {"getAccount", [&](LoginManager* m) { return m->getAccount(account); }},
        {"updateOptIns", [&](LoginManager* m) { return m->updateOptIns(1, 0, done); }},
        {"updateAccountDetails", [&](LoginManager* m) { return m->updateAccountDetails("a@b", "pw", "t", done); }},
        {"setUserOptions", [&](LoginManager* m) { return m->setUserOptions(options, done); }},
    };
    for (const Case& c : cases)
    {
        listener.heard.clear();
        EXPECT_EQ(c.call(login), 0u) << c.name;
        EXPECT_TRUE(listener.heard.empty()) << c.name << ": not inside the call";
        EXPECT_EQ(login->getStateMachine()->getCurrentStateId(), 0) << c.name;
        hub->idle();
        EXPECT_EQ(listener.heard, std::vector<std::string>{"failed 2147942400"}) << c.name;
        hub->idle();
        EXPECT_EQ(listener.heard.size(), 1u) << c.name << ": once";
    }
    listener.heard.clear();
    login->cancel();
    hub->idle();
    EXPECT_TRUE(listener.heard.empty()) << "cancel does nothing where it means nothing";
}

TEST_F(LoginManagerTest, TheFailureReachesOnlyTheManagerWhoseStateRefused)
{
    RecordingLoginListener other;
    hub->getLoginManager(0)->addLoginListener(&other);
    login->startCreateAccount();
    hub->idle();
    EXPECT_EQ(listener.heard.size(), 1u);
    EXPECT_TRUE(other.heard.empty());
}

TEST_F(LoginManagerTest, SettingsTitleValueAndLoginDataLifetime)
{
    login->setSettingA(false);
    login->setSettingB(true);
    EXPECT_EQ(login->peekLoginData()->settingA, 0);
    EXPECT_EQ(login->peekLoginData()->settingB, 1);

    login->peekLoginData()->reset();
    EXPECT_EQ(login->peekLoginData()->settingA, 1) << "the record starts over";
    EXPECT_FALSE(login->getSettingA()) << "the manager keeps its own";

    Fenra::copyBoundedText(login->peekLoginData()->reservedText, 8, "kept");
    EXPECT_STREQ(login->getLoginDataText(), "kept");
    login->destroyLoginData();
    EXPECT_EQ(login->peekLoginData(), nullptr);
    EXPECT_EQ(login->getLoginDataText(), nullptr);
    EXPECT_EQ(login->getSecondDocumentText(), nullptr);
    LoginData* fresh = login->getLoginData();
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->settingA, 0);
    EXPECT_EQ(fresh->settingB, 1);
    EXPECT_STREQ(login->getLoginDataText(), "");
    EXPECT_EQ(login->getLoginData(), fresh) << "made once";

    EXPECT_EQ(login->setTitleValue(0x1234u), 0u);
    EXPECT_EQ(login->getTitleValue(), 0x1234u);
    login->setApiLoginState(9, 0);
    EXPECT_EQ(login->setTitleValue(0x55u), 0u);
    login->setApiLoginState(10, 0);
    EXPECT_EQ(login->setTitleValue(0x66u), 0x80010000u);
    login->setApiLoginState(11, 0);
    EXPECT_EQ(login->setTitleValue(0x77u), 0x80010000u);
    EXPECT_EQ(login->getTitleValue(), 0x55u);
}

TEST_F(LoginManagerTest, TheTokenIsNullUntilOneIsStored)
{
    EXPECT_EQ(login->getLoginToken(), nullptr);
    login->getContext()->setLoginToken("tok", 3, 2);
    EXPECT_STREQ(login->getLoginToken(), "tok");
    login->getContext()->setLoginToken("", 3, 2);
    EXPECT_EQ(login->getLoginToken(), nullptr);
}
} // namespace

namespace
{
TEST_F(LoginManagerTest, AQueuedFailureOutlivesTheStateThatReportedIt)
{
    login->startCreateAccount();
    login->getStateMachine()->changeState(6, -1, -1);
    hub->idle();
    EXPECT_EQ(listener.heard, std::vector<std::string>{"failed 2147942400"});
}
} // namespace

namespace
{
TEST_F(LoginManagerTest, StartingAnAccountLoginNeedsAConnectionAndAsksForCredentials)
{
    struct Case
    {
        int32_t apiState;
        int32_t to;
        uint32_t loginType;
        std::vector<std::string> heard;
        // The hub's per-user listener lowers the user's state to 3 on the failure.
        int32_t after;
    };
    const Case cases[] = {
        {3, 0, 0, {"failed 2147876864"}, 3},
        {8, 0, 0, {"failed 2147876864"}, 3},
        {9, 1, 1, {"credentials"}, 9},
        {10, 1, 1, {"credentials"}, 10},
    };
    for (const Case& c : cases)
    {
        login->getStateMachine()->changeState(0, -1, -1);
        login->peekLoginData()->reset();
        login->setApiLoginState(c.apiState, 0);
        listener.heard.clear();
        login->startAccountLogin();
        EXPECT_STREQ(login->peekLoginData()->platform, "pc") << c.apiState << ": even when refused";
        EXPECT_EQ(login->peekLoginData()->loginType, c.loginType) << c.apiState;
        EXPECT_EQ(login->getStateMachine()->getCurrentStateId(), c.to) << c.apiState;
        EXPECT_EQ(login->getStateMachine()->getCurrentState()->getEntryArgument0(), -1) << c.apiState;
        EXPECT_EQ(login->getStateMachine()->getCurrentState()->getEntryArgument1(), -1) << c.apiState;
        EXPECT_TRUE(listener.heard.empty()) << c.apiState << ": deferred";
        hub->idle();
        EXPECT_EQ(listener.heard, c.heard) << c.apiState;
        EXPECT_EQ(login->getState(), c.after) << "starting sends nothing yet";
    }
}

TEST_F(LoginManagerTest, TheCredentialPromptRepeatsAndAccountCreationStartsWithTheAgeCheck)
{
    login->setApiLoginState(9, 0);
    login->startAccountLogin();
    hub->idle();
    login->refreshPrompt();
    login->refreshPrompt();
    hub->idle();
    EXPECT_EQ(listener.heard, (std::vector<std::string>{"credentials", "credentials", "credentials"}));
    login->startCreateAccount();
    EXPECT_EQ(login->getStateMachine()->getCurrentStateId(), 3);
    EXPECT_EQ(login->getStateMachine()->getPreviousStateId(), 1);
    listener.heard.clear();
    login->startAccountLogin();
    hub->idle();
    EXPECT_EQ(listener.heard, std::vector<std::string>{"failed 2147942400"}) << "not from the age check";
}
} // namespace
