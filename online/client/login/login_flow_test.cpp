#include "online/client/components/authentication_component.h"
#include "online/client/components/util_component.h"
#include "online/client/core/connection_api.h"
#include "online/client/core/fake_service.h"
#include "online/client/core/fenra_hub.h"
#include "online/client/core/hub_test_support.h"
#include "online/client/core/login_manager.h"
#include "online/client/messages/user_session_messages.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

// The login of one user on a real two-user hub, its requests answered by a scripted service on
// the hub's own scheduler: every login request and answer, the completion in any order, logout,
// connection loss, the persona and account operations.
namespace Fenra::Testing
{
namespace
{
namespace Auth = Authentication;

std::string Hex(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%X", value);
    return text;
}

class Heard : public LoginManagerListener
{
public:
    void onAgeCheckRequired() override { add("age"); }
    void onLegalDocumentsReady(const char*, const char*) override { add("documents"); }
    void onCredentialsRequired() override { add("credentials"); }
    void onAccountPending() override { add("pending"); }
    void onLoginError(uint32_t error) override { add("loginError " + Hex(error)); }
    void onOptInsUpdated(uint32_t error) override { add("optIns " + Hex(error)); }
    void onAccountDetailsUpdated(uint32_t error) override { add("details " + Hex(error)); }
    void onPasswordReminderSent(uint32_t error) override { add("reminder " + Hex(error)); }
    void onPersonaSelectionRequired(void* personas) override
    {
        lastPersonas = personas;
        std::string names;
        if (personas != nullptr)
        {
            const auto& list = *static_cast<PersonaDetailsVector*>(personas);
            for (uint32_t i = 0; i < list.vectorSize(); ++i)
                names += std::string(i != 0 ? "," : "") + list.at(i)->getDisplayName().c_str();
        }
        add("personas " + (personas != nullptr ? names : std::string("null")));
    }
    void onCreatePersonaError(uint32_t error, void* fields) override
    {
        add("createPersonaError " + Hex(error) + (fields != nullptr ? " fields" : ""));
    }
    void onLoginPersonaError(uint32_t error) override { add("loginPersonaError " + Hex(error)); }
    void onDisablePersonaError(uint32_t error) override { add("disableError " + Hex(error)); }
    void onLoginActionFailed(uint32_t error) override { add("failed " + Hex(error)); }
    void onLoggedOut(uint32_t error) override { add("loggedOut " + Hex(error)); }

    void add(const std::string& entry)
    {
        entries.push_back(entry);
        if (onHeard)
            onHeard(entry);
    }
    std::vector<std::string> take()
    {
        std::vector<std::string> out;
        out.swap(entries);
        return out;
    }
    std::vector<std::string> entries;
    void* lastPersonas = nullptr;
    std::function<void(const std::string&)> onHeard;
};

// The API login states a manager went through.
class ApiStates final : public StateListener
{
public:
    void onStateChanged(StateNotifier*, uint32_t, int32_t, int32_t newState, uint32_t error) override
    {
        states.push_back(std::to_string(newState) + (error != 0 ? "/" + Hex(error) : ""));
    }
    std::vector<std::string> take()
    {
        std::vector<std::string> out;
        out.swap(states);
        return out;
    }
    std::vector<std::string> states;
};

struct CallbackReply
{
    uint32_t error = 0;
    uint32_t jobId = 0;
    bool a = false;
    bool b = false;
};

class Caller
{
public:
    void done(uint32_t error, uint32_t jobId) { replies.push_back({error, jobId, false, false}); }
    void account(uint32_t error, uint32_t jobId, bool a, bool b) { replies.push_back({error, jobId, a, b}); }
    std::vector<CallbackReply> replies;
};

void SetPersona(Auth::PersonaDetails* persona, int64_t id, const char* name)
{
    persona->setPersonaId(id);
    persona->setDisplayName(name);
}
} // namespace

class LoginFlowTest : public ::testing::Test
{
public:
    void SetUp() override
    {
        ASSERT_TRUE(netConn.started());
        FenraHub::InitParameters parameters = TestHubParameters();
        parameters.userCount = 2;
        ASSERT_EQ(FenraHub::initialize(&hub, parameters, &allocator, nullptr, nullptr), 0u);
        // The network stays up: the connection's idle pass leaves a connection alone.
        sdk.emplace();
        sdk->setStatus("+onl");
        service.emplace(hub->getScheduler(), 1);
        AuthenticationComponent::addComponent(*service);
        UtilComponent::addToComponentManager(*service);
        login = hub->getLoginManager(1);
        login->getContext()->authentication =
            static_cast<AuthenticationComponent*>(service->getComponent(Auth::kComponentId));
        login->getContext()->util = static_cast<UtilComponent*>(service->getComponent(Util::kComponentId));
        login->addLoginListener(&heard);
        login->tier(3).add(&api);
    }
    void TearDown() override
    {
        service.reset();
        FenraHub::destroy(hub);
        sdk.reset();
        EXPECT_EQ(allocator.liveCount(), 0u);
    }

    // The server connection comes up for the user; the hub passes it on.
    void connect()
    {
        hub->getConnectionApi()->changeState(9, 1, 0);
        api.take();
    }
    int32_t state() const { return login->getStateMachine()->getCurrentStateId(); }
    uint32_t last(uint16_t command, uint16_t component = Auth::kComponentId) const
    {
        return service->lastJobOf(component, command);
    }
    size_t count(uint16_t command, uint16_t component = Auth::kComponentId) const
    {
        return service->countOf(component, command);
    }
    template <class Request> std::unique_ptr<Request> lastRequest(uint16_t command)
    {
        std::unique_ptr<Request> request(new (kDefaultMemoryGroup) Request(kDefaultMemoryGroup));
        for (size_t i = service->requests().size(); i-- > 0;)
            if (service->requests()[i].commandId == command && service->requests()[i].componentId == 1)
            {
                EXPECT_TRUE(service->decodeRequest(i, *request));
                break;
            }
        return request;
    }
    // The user manager hears that the user's session arrived.
    void userArrives(int64_t id)
    {
        NotifyUserAdded added(kDefaultMemoryGroup);
        added.getUserInfo().setFenraId(id);
        added.getUserInfo().setName(("racer-" + std::to_string(id)).c_str());
        const std::vector<uint8_t> bytes = EncodeHeat2(added);
        hub->getComponentManager(0)->onNotification(0x7802, 2, bytes.data(), uint32_t(bytes.size()));
    }
    // Answers the last "postAuth" with these options.
    bool answerPostAuth(int32_t opt = 1, const char* ticker = "")
    {
        Util::PostAuthResponse response(kDefaultMemoryGroup);
        response.getUserOptions().setTelemetryOpt(Util::TelemetryOpt(opt));
        response.getTickerServer().setAddress(ticker);
        return service->reply(last(Util::kPostAuth, Util::kComponentId), &response);
    }
    static void fillLoginAnswer(Auth::LoginResponse& response)
    {
        response.setToken("tok-a81");
        response.setAccountId(0x1122334455667788);
        response.setFlag(true);
        SetPersona(response.getPersonaDetailsList().pullBack(), 301, "Kestrel");
        SetPersona(response.getPersonaDetailsList().pullBack(), 302, "Merlin");
    }
    static void fillSession(Auth::SessionInfo& info, int64_t userId, int64_t personaId)
    {
        info.setUserId(userId);
        info.setAccountId(0x1122334455667788);
        info.setText("key-77");
        info.setEmail("kestrel@dov.test");
        SetPersona(&info.getPersonaDetails(), personaId, "Kestrel");
    }
    // Answers the last "loginPersona" with the session of that user and persona.
    bool answerPersona(int64_t userId, int64_t personaId)
    {
        Auth::SessionInfo info(kDefaultMemoryGroup);
        fillSession(info, userId, personaId);
        return service->reply(last(Auth::kLoginPersona), &info);
    }
    // Connected, credentials given, the "login" answered: PERSONA_SELECT with two personas.
    void toPersonaSelect()
    {
        connect();
        login->startAccountLogin();
        hub->idle();
        login->loginWithCredentials("kestrel@dov.test", "night-run-7", "extra", 1);
        Auth::LoginResponse response(kDefaultMemoryGroup);
        fillLoginAnswer(response);
        ASSERT_TRUE(service->reply(last(Auth::kLogin), &response));
        ASSERT_EQ(state(), PERSONA_SELECT);
        hub->idle();
        heard.take();
        api.take();
    }
    // PERSONA_SELECT, then the persona, the user and "postAuth": AUTHENTICATED.
    void toAuthenticated()
    {
        toPersonaSelect();
        login->selectPersona("Kestrel");
        ASSERT_TRUE(answerPersona(9001, 301));
        userArrives(9001);
        ASSERT_TRUE(answerPostAuth());
        ASSERT_EQ(state(), AUTHENTICATED);
        hub->idle();
        heard.take();
        api.take();
    }

    CountingAllocator allocator;
    EmptyMemoryGroups groups;
    ScopedNetConn netConn;
    ManualTick tick{5000};
    FenraHub* hub = nullptr;
    std::optional<ScriptedNetworkSdk> sdk;
    std::optional<FakeService> service;
    LoginManager* login = nullptr;
    Heard heard;
    ApiStates api;
};

TEST_F(LoginFlowTest, TheLoginAnswerDecidesTheNextState)
{
    struct Case
    {
        const char* name;
        uint32_t error;
        bool documents;
        int32_t to;
        int32_t argument0;
        std::vector<std::string> heardAtOnce;
    };
    const Case cases[] = {
        {"ok", 0, false, PERSONA_SELECT, -1, {}},
        {"ok with documents", 0, true, LEGAL_DOCUMENTS, PERSONA_SELECT, {}},
        {"pending", 0x002A0001, false, ACCOUNT_PENDING, 1, {"pending"}},
        {"wrong password", 0x000C0001, false, ACCOUNT_LOGIN, -1, {"loginError C0001"}},
        {"timed out", 0x80040000, false, ACCOUNT_LOGIN, -1, {"loginError 80040000"}},
    };
    connect();
    for (const Case& c : cases)
    {
        login->getStateMachine()->changeState(IDLE, -1, -1);
        login->getContext()->accountId = 0;
        login->startAccountLogin();
        hub->idle();
        EXPECT_EQ(heard.take(), std::vector<std::string>{"credentials"}) << c.name;
        login->loginWithCredentials("kestrel@dov.test", "night-run-7", nullptr, 1);
        EXPECT_EQ(api.take(), std::vector<std::string>{"10"}) << c.name;
        const auto sent = lastRequest<Auth::LoginRequest>(Auth::kLogin);
        EXPECT_STREQ(sent->getEmail().c_str(), "kestrel@dov.test") << c.name;
        EXPECT_STREQ(sent->getPassword().c_str(), "night-run-7") << c.name;
        EXPECT_EQ(int32_t(sent->getTokenType()), 1) << c.name;
        EXPECT_STREQ(login->peekLoginData()->password, "") << c.name << ": wiped once sent";
        EXPECT_STREQ(login->peekLoginData()->email, "kestrel@dov.test") << c.name;

        Auth::LoginResponse response(kDefaultMemoryGroup);
        fillLoginAnswer(response);
        if (c.documents)
        {
            response.setTosText3("/legal/terms.txt");
            response.setTosText1("/legal/privacy.txt");
            response.setTosText2("http://127.0.0.1:1");
        }
        Auth::CreateAccountResponse pending(kDefaultMemoryGroup);
        pending.setAccountId(0x0A0B0C0D0E0F);
        if (c.error == 0)
            ASSERT_TRUE(service->reply(last(Auth::kLogin), &response)) << c.name;
        else if (c.error == 0x80040000)
        {
            tick.advance(10001);
            hub->idle();
        }
        else
            ASSERT_TRUE(service->replyError(last(Auth::kLogin), c.error, &pending)) << c.name;
        EXPECT_EQ(state(), c.to) << c.name;
        EXPECT_EQ(login->getStateMachine()->getCurrentState()->getEntryArgument0(), c.argument0) << c.name;
        EXPECT_EQ(heard.take(), c.heardAtOnce) << c.name;
        EXPECT_EQ(login->getState(), 10) << c.name << ": a failed answer leaves it at 10";
        EXPECT_EQ(login->getLastLoginError(), c.error) << c.name;
        if (c.error == 0)
        {
            EXPECT_STREQ(login->getLoginToken(), "tok-a81") << c.name;
            EXPECT_EQ(login->getContext()->loginToken.type, 2u) << c.name;
            EXPECT_EQ(login->getContext()->loginToken.id, 0u) << c.name;
            EXPECT_EQ(login->getContext()->accountId, 0x1122334455667788u) << c.name;
            EXPECT_TRUE(login->isSecondOptInAllowed()) << c.name;
            ASSERT_EQ(login->peekLoginData()->mPersonaDetailsList.vectorSize(), 2u) << c.name;
            EXPECT_EQ(login->peekLoginData()->mPersonaDetailsList.at(1)->getPersonaId(), 302) << c.name;
        }
        if (c.documents)
        {
            EXPECT_STREQ(login->peekLoginData()->documentPath, "/legal/terms.txt");
            EXPECT_STREQ(login->peekLoginData()->secondDocumentPath, "/legal/privacy.txt");
            EXPECT_STREQ(login->peekLoginData()->documentHost, "http://127.0.0.1:1");
        }
        if (c.error == 0x002A0001)
        {
            EXPECT_EQ(login->getContext()->accountId, 0x0A0B0C0D0E0Fu);
        }
        login->setApiLoginState(9, 0);
        api.take();
        // A document fetch still under way ends with the state.
        login->getStateMachine()->changeState(IDLE, -1, -1);
        hub->idle();
        heard.take();
    }
}

TEST_F(LoginFlowTest, AnAnswerThatComesAfterTheLoginWasAbandonedIsDropped)
{
    connect();
    login->startAccountLogin();
    login->loginWithCredentials("kestrel@dov.test", "pw", "x", 1);
    login->setApiLoginState(9, 0);
    Auth::LoginResponse response(kDefaultMemoryGroup);
    fillLoginAnswer(response);
    ASSERT_TRUE(service->reply(last(Auth::kLogin), &response));
    EXPECT_EQ(state(), ACCOUNT_LOGIN);
    EXPECT_EQ(login->getLoginToken(), nullptr);
    EXPECT_EQ(login->getLastLoginError(), 0u);
}

TEST_F(LoginFlowTest, ANullExtraKeepsTheStoredOneAndTheRequestCarriesTheDevice)
{
    connect();
    login->startAccountLogin();
    login->loginWithCredentials("a@dov.test", "pw", "first-extra", 3);
    login->setApiLoginState(9, 0);
    login->loginWithCredentials("b@dov.test", "pw2", nullptr, 2);
    const auto sent = lastRequest<Auth::LoginRequest>(Auth::kLogin);
    EXPECT_STREQ(sent->getToken().c_str(), "first-extra");
    EXPECT_STREQ(sent->getEmail().c_str(), "b@dov.test");
    EXPECT_EQ(int32_t(sent->getTokenType()), 2);
    EXPECT_EQ(login->peekLoginData()->loginOption, 2u);
}

TEST_F(LoginFlowTest, DeviceAccountsAreListedAndOneIsPickedWithoutAsking)
{
    struct Case
    {
        const char* name;
        uint32_t error;
        uint32_t accounts;
        uint8_t autoSelect;
        int32_t to;
        std::vector<std::string> heard;
        size_t logins;
    };
    const Case cases[] = {
        {"one, auto", 0, 1, 1, ACCOUNT_LOGIN, {}, 1},
        {"one, asked", 0, 1, 0, ACCOUNT_LOGIN, {"credentials"}, 0},
        {"two, auto", 0, 2, 1, ACCOUNT_LOGIN, {"credentials"}, 0},
        {"none known", 0x00110001, 0, 1, ACCOUNT_LOGIN, {"credentials"}, 0},
        {"failed", 0x000B0001, 0, 1, IDLE, {"loginError B0001"}, 0},
    };
    connect();
    for (const Case& c : cases)
    {
        login->getStateMachine()->changeState(IDLE, -1, -1);
        const size_t loginsBefore = count(Auth::kLogin);
        login->startDeviceAccountLogin(c.autoSelect, 0xD0D0CAFE00112233);
        const auto sent = lastRequest<Auth::ListDeviceAccountsRequest>(Auth::kListDeviceAccounts);
        EXPECT_EQ(sent->getDeviceId(), 0xD0D0CAFE00112233u) << c.name;
        Auth::ListDeviceAccountsResponse response(kDefaultMemoryGroup);
        const char* emails[] = {"first@dov.test", "second@dov.test"};
        for (uint32_t i = 0; i < c.accounts; ++i)
            response.getUserList().pullBack()->setEmail(emails[i]);
        if (c.error == 0)
            ASSERT_TRUE(service->reply(last(Auth::kListDeviceAccounts), &response));
        else
            ASSERT_TRUE(service->replyError(last(Auth::kListDeviceAccounts), c.error, nullptr));
        hub->idle();
        EXPECT_EQ(state(), c.to) << c.name;
        EXPECT_EQ(heard.take(), c.heard) << c.name;
        EXPECT_EQ(count(Auth::kLogin) - loginsBefore, c.logins) << c.name;
        if (c.logins != 0)
        {
            const auto login1 = lastRequest<Auth::LoginRequest>(Auth::kLogin);
            EXPECT_STREQ(login1->getEmail().c_str(), "first@dov.test");
            EXPECT_STREQ(login1->getPassword().c_str(), "");
            EXPECT_EQ(login1->getDeviceId(), 0xD0D0CAFE00112233u);
            EXPECT_EQ(login->getState(), 10);
            login->setApiLoginState(9, 0);
        }
        if (c.error == 0)
        {
            EXPECT_EQ(login->getUserDetailsList()->vectorSize(), c.accounts) << c.name;
        }
    }
    // The connection drops: the list goes with the rest of the login data. Not connected, the
    // platform and the device are kept and nothing is sent.
    EXPECT_EQ(login->getUserDetailsList()->vectorSize(), 2u);
    hub->getConnectionApi()->changeState(8, 1, 0);
    EXPECT_EQ(login->getUserDetailsList()->vectorSize(), 0u);
    const size_t sent = service->requests().size();
    login->startDeviceAccountLogin(1, 77);
    EXPECT_STREQ(login->peekLoginData()->platform, "pc");
    EXPECT_EQ(login->peekLoginData()->deviceId, 77u);
    EXPECT_EQ(service->requests().size(), sent);
    hub->idle();
    EXPECT_EQ(heard.take(), std::vector<std::string>{"failed 80060000"});
}

TEST_F(LoginFlowTest, TheTransitionTable)
{
    using Step = std::function<void(LoginFlowTest&)>;
    const Step none = [](LoginFlowTest&) {};
    const Step idle = [](LoginFlowTest& t) { t.connect(); };
    const Step accountLogin = [](LoginFlowTest& t) {
        t.connect();
        t.login->startAccountLogin();
    };
    const Step personaSelect = [](LoginFlowTest& t) { t.toPersonaSelect(); };
    const Step authenticated = [](LoginFlowTest& t) { t.toAuthenticated(); };
    // The user's session and "postAuth" arrive after the answer.
    const Step complete = [](LoginFlowTest& t) {
        t.userArrives(9001);
        ASSERT_TRUE(t.answerPostAuth());
    };
    const auto fullAnswer = [](uint16_t command, bool documents) {
        return [command, documents](LoginFlowTest& t) {
            Auth::FullLoginResponse response(kDefaultMemoryGroup);
            fillSession(response.getSessionInfo(), 9001, 301);
            if (documents)
            {
                response.setTosText3("/terms");
                // A one-character host: the documents state only shows the texts it holds.
                response.setTosText2("h");
            }
            ASSERT_TRUE(t.service->reply(t.last(command), &response));
        };
    };
    const auto loginAnswer = [](bool documents, uint32_t error) {
        return [documents, error](LoginFlowTest& t) {
            Auth::LoginResponse response(kDefaultMemoryGroup);
            fillLoginAnswer(response);
            if (documents)
            {
                response.setTosText3("/terms");
                // A one-character host: the documents state only shows the texts it holds.
                response.setTosText2("h");
            }
            t.login->loginWithCredentials("kestrel@dov.test", "pw", nullptr, 1);
            if (error == 0)
                ASSERT_TRUE(t.service->reply(t.last(Auth::kLogin), &response));
            else
                ASSERT_TRUE(t.service->replyError(t.last(Auth::kLogin), error, nullptr));
        };
    };
    const auto guest = [](uint32_t error, const char* country) {
        return [error, country](LoginFlowTest& t) {
            copyBoundedText(t.login->peekLoginData()->country, LoginData::kCountrySize, country);
            t.login->loginAsGuest(0, 0, 0, 0);
            Auth::ConsoleLoginResponse response(kDefaultMemoryGroup);
            fillSession(response.getSessionInfo(), 9001, 301);
            if (error == 0)
                ASSERT_TRUE(t.service->reply(t.last(Auth::kDeviceLoginGuest), &response));
            else
                ASSERT_TRUE(t.service->replyError(t.last(Auth::kDeviceLoginGuest), error, nullptr));
        };
    };
    const auto devices = [](uint32_t error) {
        return [error](LoginFlowTest& t) {
            t.login->startDeviceAccountLogin(0, 5);
            Auth::ListDeviceAccountsResponse response(kDefaultMemoryGroup);
            if (error == 0)
                ASSERT_TRUE(t.service->reply(t.last(Auth::kListDeviceAccounts), &response));
            else
                ASSERT_TRUE(t.service->replyError(t.last(Auth::kListDeviceAccounts), error, nullptr));
        };
    };
    const auto logoutAnswer = [](LoginFlowTest& t) { ASSERT_TRUE(t.service->reply(t.last(Auth::kLogout), nullptr)); };
    struct Row
    {
        const char* name;
        Step from;
        Step event;
        Step then;
        int32_t to;
        int32_t argument0;
        int32_t apiState;
        std::vector<std::string> heard;
    };
    const Row rows[] = {
        {"IDLE startAccountLogin", idle, [](LoginFlowTest& t) { t.login->startAccountLogin(); }, none,
         ACCOUNT_LOGIN, -1, 9, {"credentials"}},
        {"IDLE listDeviceAccounts ok", idle, devices(0), none, ACCOUNT_LOGIN, -1, 9, {"credentials"}},
        {"IDLE listDeviceAccounts none", idle, devices(0x00110001), none, ACCOUNT_LOGIN, -1, 9, {"credentials"}},
        {"IDLE silentLogin ok docs", idle,
         [fullAnswer](LoginFlowTest& t) {
             t.login->startSilentLogin(&t.login->getContext()->getLoginToken());
             fullAnswer(Auth::kSilentLogin, true)(t);
         },
         none, LEGAL_DOCUMENTS, AUTHENTICATED, 10, {"documents"}},
        {"IDLE silentLogin ok complete", idle,
         [fullAnswer](LoginFlowTest& t) {
             t.login->startSilentLogin(&t.login->getContext()->getLoginToken());
             fullAnswer(Auth::kSilentLogin, false)(t);
         },
         complete, AUTHENTICATED, -1, 11, {}},
        {"ACCOUNT_LOGIN login ok docs", accountLogin, loginAnswer(true, 0), none, LEGAL_DOCUMENTS, PERSONA_SELECT,
         10, {"credentials", "documents"}},
        {"ACCOUNT_LOGIN login ok", accountLogin, loginAnswer(false, 0), none, PERSONA_SELECT, -1, 10,
         {"credentials", "personas Kestrel,Merlin"}},
        {"ACCOUNT_LOGIN login pending", accountLogin, loginAnswer(false, 0x002A0001), none, ACCOUNT_PENDING, 1, 10,
         {"pending", "credentials"}},
        {"ACCOUNT_LOGIN login refused", accountLogin, loginAnswer(false, 0x000C0001), none, ACCOUNT_LOGIN, -1, 10,
         {"loginError C0001", "credentials"}},
        {"ACCOUNT_LOGIN expressLogin ok docs", accountLogin,
         [fullAnswer](LoginFlowTest& t) {
             t.login->loginWithPersonaName("Kestrel", "pw");
             fullAnswer(Auth::kExpressLogin, true)(t);
         },
         none, LEGAL_DOCUMENTS, AUTHENTICATED, 10, {"credentials", "documents"}},
        {"ACCOUNT_LOGIN expressLogin ok complete", accountLogin,
         [fullAnswer](LoginFlowTest& t) {
             t.login->loginWithPersonaName("Kestrel", "pw");
             fullAnswer(Auth::kExpressLogin, false)(t);
         },
         complete, AUTHENTICATED, -1, 11, {"credentials"}},
        {"ACCOUNT_LOGIN guest ok complete", accountLogin, guest(0, ""), complete, AUTHENTICATED, -1, 11,
         {"credentials"}},
        {"PERSONA_SELECT guest unknown, no country", personaSelect, guest(0x00120001, ""), none, AGE_CHECK, -1, 10,
         {"age"}},
        {"PERSONA_SELECT guest deactivated, country", personaSelect, guest(0x00290001, "GBR"), none,
         LEGAL_DOCUMENTS, CREATE_ACCOUNT, 10, {}},
        {"ACCOUNT_LOGIN startCreateAccount", accountLogin, [](LoginFlowTest& t) { t.login->startCreateAccount(); },
         none, AGE_CHECK, -1, 9, {"credentials", "age"}},
        {"PERSONA_SELECT loginPersona ok complete", personaSelect,
         [](LoginFlowTest& t) {
             t.login->selectPersona("Kestrel");
             ASSERT_TRUE(t.answerPersona(9001, 301));
         },
         complete, AUTHENTICATED, -1, 11, {}},
        {"PERSONA_SELECT cancel", personaSelect, [](LoginFlowTest& t) { t.login->cancel(); }, logoutAnswer, IDLE, -1,
         9, {"loggedOut 0"}},
        {"AUTHENTICATED listPersonas after logoutPersona", authenticated,
         [](LoginFlowTest& t) {
             t.login->logoutPersona();
             ASSERT_TRUE(t.service->reply(t.last(Auth::kLogoutPersona), nullptr));
             Auth::ListPersonasResponse list(kDefaultMemoryGroup);
             ASSERT_TRUE(t.service->reply(t.last(Auth::kListPersonas), &list));
         },
         none, PERSONA_SELECT, -1, 10, {"personas "}},
        {"AUTHENTICATED logout", authenticated, [](LoginFlowTest& t) { t.login->logout(); }, logoutAnswer, IDLE, -1,
         9, {"loggedOut 0"}},
        {"AUTHENTICATED connection falls", authenticated,
         [](LoginFlowTest& t) { t.hub->getConnectionApi()->changeState(8, 1, 0); }, none, IDLE, -1, 8, {}},
        {"PERSONA_SELECT connection falls", personaSelect,
         [](LoginFlowTest& t) { t.hub->getConnectionApi()->changeState(3, 1, 0); }, none, IDLE, -1, 3, {}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // Each row from a dropped connection, the last row's user gone.
        hub->getConnectionApi()->changeState(3, 1, 0);
        NotifyUserRemoved removed(kDefaultMemoryGroup);
        removed.setFenraId(9001);
        const std::vector<uint8_t> bytes = EncodeHeat2(removed);
        hub->getComponentManager(0)->onNotification(0x7802, 3, bytes.data(), uint32_t(bytes.size()));
        hub->idle();
        ASSERT_EQ(state(), IDLE);
        heard.take();
        row.from(*this);
        row.event(*this);
        row.then(*this);
        hub->idle();
        EXPECT_EQ(state(), row.to);
        EXPECT_EQ(login->getStateMachine()->getCurrentState()->getEntryArgument0(), row.argument0);
        EXPECT_EQ(login->getState(), row.apiState);
        EXPECT_EQ(heard.take(), row.heard);
    }
}

TEST_F(LoginFlowTest, TheThreeCompletionEventsInEveryOrderAuthenticateOnce)
{
    using Event = std::function<void(LoginFlowTest&)>;
    const Event persona = [](LoginFlowTest& t) { ASSERT_TRUE(t.answerPersona(9001, 301)); };
    const Event user = [](LoginFlowTest& t) { t.userArrives(9001); };
    const Event postAuth = [](LoginFlowTest& t) { ASSERT_TRUE(t.answerPostAuth(2, "ticker.dov.test")); };
    struct Order
    {
        const char* name;
        std::vector<Event> events;
    };
    // "postAuth" goes out with the persona's answer, so it cannot come before it.
    const Order orders[] = {
        {"persona, user, postAuth", {persona, user, postAuth}},
        {"persona, postAuth, user", {persona, postAuth, user}},
        {"user, persona, postAuth", {user, persona, postAuth}},
    };
    for (const Order& order : orders)
    {
        toPersonaSelect();
        login->selectPersona("Kestrel");
        EXPECT_STREQ(lastRequest<Auth::LoginPersonaRequest>(Auth::kLoginPersona)->getPersonaName().c_str(),
                     "Kestrel");
        // Somebody else's session changes nothing.
        userArrives(4444);
        for (size_t i = 0; i < order.events.size(); ++i)
        {
            order.events[i](*this);
            EXPECT_EQ(state(), i + 1 == order.events.size() ? AUTHENTICATED : PERSONA_SELECT)
                << order.name << " after " << i;
        }
        EXPECT_EQ(api.take(), std::vector<std::string>{"11"}) << order.name;
        EXPECT_EQ(login->getStateMachine()->getPreviousStateId(), PERSONA_SELECT) << order.name;
        EXPECT_EQ(login->getUserId(), 9001u) << order.name;
        EXPECT_EQ(login->getPersonaId(), 301u) << order.name;
        EXPECT_STREQ(login->getPersonaName(), "Kestrel") << order.name;
        EXPECT_STREQ(login->getEmail(), "kestrel@dov.test") << order.name;
        EXPECT_EQ(login->getContext()->loginToken.id, 301u) << order.name;
        EXPECT_STREQ(login->getLoginToken(), "tok-a81") << order.name;
        EXPECT_EQ(int32_t(login->getUserOptions().getTelemetryOpt()), 2) << order.name;
        EXPECT_STREQ(login->getTickerServer().getAddress().c_str(), "ticker.dov.test") << order.name;
        EXPECT_EQ(count(Util::kPostAuth, Util::kComponentId), 1u) << order.name;
        // Late repeats change nothing.
        userArrives(9001);
        EXPECT_EQ(state(), AUTHENTICATED);
        EXPECT_TRUE(api.take().empty()) << order.name;
        hub->idle();
        heard.take();
        // Back to the start for the next order, through the real logout; the session ends.
        NotifyUserRemoved removed(kDefaultMemoryGroup);
        removed.setFenraId(9001);
        const std::vector<uint8_t> bytes = EncodeHeat2(removed);
        hub->getComponentManager(0)->onNotification(0x7802, 3, bytes.data(), uint32_t(bytes.size()));
        login->logout();
        ASSERT_TRUE(service->reply(last(Auth::kLogout), nullptr));
        hub->idle();
        EXPECT_EQ(heard.take(), std::vector<std::string>{"loggedOut 0"});
        api.take();
        service.emplace(hub->getScheduler(), 1);
        AuthenticationComponent::addComponent(*service);
        UtilComponent::addToComponentManager(*service);
        login->getContext()->authentication =
            static_cast<AuthenticationComponent*>(service->getComponent(Auth::kComponentId));
        login->getContext()->util = static_cast<UtilComponent*>(service->getComponent(Util::kComponentId));
    }
}

TEST_F(LoginFlowTest, AFailedPostAuthOrPersonaLoginIsReported)
{
    toPersonaSelect();
    login->selectPersona("Nobody");
    ASSERT_TRUE(service->replyError(last(Auth::kLoginPersona), 0x00120001, nullptr));
    EXPECT_EQ(heard.take(), std::vector<std::string>{"loginPersonaError 120001"});
    EXPECT_EQ(state(), PERSONA_SELECT);
    EXPECT_EQ(count(Util::kPostAuth, Util::kComponentId), 0u);

    login->selectPersona("Kestrel");
    ASSERT_TRUE(answerPersona(9001, 301));
    userArrives(9001);
    ASSERT_TRUE(service->replyError(last(Util::kPostAuth, Util::kComponentId), 0x40040000, nullptr));
    EXPECT_EQ(heard.take(), std::vector<std::string>{"loginError 40040000"});
    EXPECT_EQ(state(), PERSONA_SELECT);
}

TEST_F(LoginFlowTest, ASilentLoginSendsTheTokenAndCompletesOnTheSessionItGets)
{
    connect();
    LoginTokenRecord token;
    std::snprintf(token.text, sizeof token.text, "%s", "remembered-token");
    token.type = 2;
    token.id = 301;
    login->startSilentLogin(&token);
    EXPECT_EQ(api.take(), std::vector<std::string>{"10"});
    const auto sent = lastRequest<Auth::SilentLoginRequest>(Auth::kSilentLogin);
    EXPECT_STREQ(sent->getAuthToken().c_str(), "remembered-token");
    EXPECT_EQ(sent->getPersonaId(), 301);
    EXPECT_EQ(int32_t(sent->getTokenType()), 2);
    EXPECT_EQ(login->peekLoginData()->loginType, 2u);

    Auth::FullLoginResponse response(kDefaultMemoryGroup);
    response.setToken("fresh-token");
    response.setFlag1(true);
    fillSession(response.getSessionInfo(), 9001, 305);
    userArrives(9001);
    EXPECT_EQ(state(), IDLE) << "nobody's session yet";
    ASSERT_TRUE(service->reply(last(Auth::kSilentLogin), &response));
    EXPECT_STREQ(login->getLoginToken(), "fresh-token");
    EXPECT_EQ(login->getContext()->loginToken.id, 305u);
    EXPECT_EQ(login->getContext()->loginToken.type, 2u);
    EXPECT_TRUE(login->getLoginReplyFlag());
    EXPECT_FALSE(login->isSecondOptInAllowed());
    EXPECT_EQ(login->getUserId(), 9001u);
    ASSERT_EQ(count(Util::kPostAuth, Util::kComponentId), 1u);
    EXPECT_EQ(state(), IDLE);
    userArrives(9001);
    ASSERT_TRUE(answerPostAuth());
    EXPECT_EQ(state(), AUTHENTICATED);
    EXPECT_EQ(api.take(), std::vector<std::string>{"11"});

    // The context's own record is sent as it stands.
    login->logout();
    ASSERT_TRUE(service->reply(last(Auth::kLogout), nullptr));
    login->startSilentLogin(&login->getContext()->getLoginToken());
    EXPECT_STREQ(lastRequest<Auth::SilentLoginRequest>(Auth::kSilentLogin)->getAuthToken().c_str(), "fresh-token");
    ASSERT_TRUE(service->replyError(last(Auth::kSilentLogin), 0x000C0001, nullptr));
    EXPECT_EQ(heard.take(), std::vector<std::string>{"loginError C0001"});
    EXPECT_STREQ(login->getLoginToken(), "fresh-token") << "a failure keeps the token";
}

TEST_F(LoginFlowTest, AFullLoginWithDocumentsGoesToThemAndAsksForPostAuthAgainAfterwards)
{
    connect();
    login->startAccountLogin();
    login->loginWithPersonaName("Kestrel", "night-run-7");
    const auto sent = lastRequest<Auth::ExpressLoginRequest>(Auth::kExpressLogin);
    EXPECT_STREQ(sent->getEmail().c_str(), "");
    EXPECT_STREQ(sent->getPassword().c_str(), "night-run-7");
    EXPECT_STREQ(sent->getPersonaName().c_str(), "Kestrel");
    Auth::FullLoginResponse response(kDefaultMemoryGroup);
    fillSession(response.getSessionInfo(), 9001, 301);
    response.setTosText3("/terms");
    response.setTosText2("http://127.0.0.1:1");
    ASSERT_TRUE(service->reply(last(Auth::kExpressLogin), &response));
    EXPECT_EQ(state(), LEGAL_DOCUMENTS);
    EXPECT_EQ(login->getStateMachine()->getCurrentState()->getEntryArgument0(), AUTHENTICATED);
    EXPECT_STREQ(login->peekLoginData()->documentHost, "http://127.0.0.1:1");
    const uint32_t firstPostAuth = last(Util::kPostAuth, Util::kComponentId);
    EXPECT_EQ(hub->getScheduler().getJob(firstPostAuth), nullptr) << "left with the state that sent it";

    // Once the documents are done the machine authenticates; the Util records must be this login's.
    userArrives(9001);
    login->getStateMachine()->changeState(AUTHENTICATED, -1, -1);
    ASSERT_EQ(count(Util::kPostAuth, Util::kComponentId), 2u);
    ASSERT_TRUE(answerPostAuth(2));
    EXPECT_EQ(int32_t(login->getUserOptions().getTelemetryOpt()), 2);
    EXPECT_EQ(state(), AUTHENTICATED);
    EXPECT_EQ(api.take(), (std::vector<std::string>{"10", "11"}));
}

TEST_F(LoginFlowTest, GuestLoginAnswers)
{
    struct Case
    {
        const char* name;
        uint32_t error;
        const char* country;
        int32_t to;
        int32_t argument0;
        std::vector<std::string> heardLater;
    };
    const Case cases[] = {
        {"not found, no country", 0x00120001, "", AGE_CHECK, -1, {"age"}},
        {"invalid master, country", 0x00280001, "GBR", LEGAL_DOCUMENTS, CREATE_ACCOUNT, {}},
        {"deactivated, country", 0x00290001, "FRA", LEGAL_DOCUMENTS, CREATE_ACCOUNT, {}},
        {"other", 0x000B0001, "GBR", ACCOUNT_LOGIN, -1, {"loginError B0001"}},
        {"ok", 0, "", AUTHENTICATED, -1, {}},
    };
    connect();
    for (const Case& c : cases)
    {
        login->getStateMachine()->changeState(ACCOUNT_LOGIN, -1, -1);
        login->getCompletion() = LoginCompletion{};
        hub->idle();
        heard.take();
        copyBoundedText(login->peekLoginData()->country, LoginData::kCountrySize, c.country);
        login->peekLoginData()->deviceId = 0xABCDEF;
        login->loginAsGuest(1, 2, 3, 4);
        EXPECT_EQ(login->peekLoginData()->guest, 1) << c.name;
        EXPECT_EQ(lastRequest<Auth::DeviceLoginGuestRequest>(Auth::kDeviceLoginGuest)->getDeviceId(), 0xABCDEFu);
        if (c.error == 0)
        {
            Auth::ConsoleLoginResponse response(kDefaultMemoryGroup);
            fillSession(response.getSessionInfo(), 9100, 310);
            response.setFlag(true);
            userArrives(9100);
            ASSERT_TRUE(service->reply(last(Auth::kDeviceLoginGuest), &response));
            ASSERT_TRUE(answerPostAuth());
            EXPECT_EQ(login->getUserId(), 9100u);
            EXPECT_TRUE(login->isSecondOptInAllowed());
        }
        else
            ASSERT_TRUE(service->replyError(last(Auth::kDeviceLoginGuest), c.error, nullptr));
        EXPECT_EQ(state(), c.to) << c.name;
        EXPECT_EQ(login->getStateMachine()->getCurrentState()->getEntryArgument0(), c.argument0) << c.name;
        EXPECT_TRUE(heard.entries.empty() || c.error == 0) << c.name << ": the error comes later";
        hub->idle();
        std::vector<std::string> later = heard.take();
        if (c.error != 0)
        {
            EXPECT_EQ(later, c.heardLater) << c.name;
        }
        login->setApiLoginState(9, 0);
    }
}

TEST_F(LoginFlowTest, LogoutFromEveryStateEndsInIdleWithTheAnswersError)
{
    toAuthenticated();
    login->logout();
    EXPECT_EQ(api.take(), std::vector<std::string>{"10"});
    EXPECT_EQ(count(Auth::kLogout), 1u);
    ASSERT_TRUE(service->replyError(last(Auth::kLogout), 0x40040000, nullptr));
    EXPECT_EQ(state(), IDLE);
    EXPECT_EQ(api.take(), std::vector<std::string>{"9/40040000"});
    EXPECT_TRUE(heard.entries.empty());
    hub->idle();
    EXPECT_EQ(heard.take(), std::vector<std::string>{"loggedOut 40040000"});
    EXPECT_STREQ(login->getLoginToken(), "tok-a81") << "kept for a later silent login";
    EXPECT_EQ(login->getUserId(), 0u);
    EXPECT_EQ(login->peekLoginData()->mPersonaDetailsList.vectorSize(), 0u);

    // cancelLogin from the persona choice, and the prompt queued before it reads what is left.
    toPersonaSelect();
    login->refreshPrompt();
    login->cancel();
    ASSERT_TRUE(service->reply(last(Auth::kLogout), nullptr));
    hub->idle();
    EXPECT_EQ(heard.take(), (std::vector<std::string>{"personas ", "loggedOut 0"}));
    EXPECT_EQ(state(), IDLE);
    EXPECT_EQ(api.take(), std::vector<std::string>{"9"});
}

TEST_F(LoginFlowTest, AQueuedPromptAfterTheLoginDataWentHandsOverNull)
{
    toPersonaSelect();
    login->refreshPrompt();
    login->destroyLoginData();
    hub->idle();
    EXPECT_EQ(heard.take(), std::vector<std::string>{"personas null"});
}

TEST_F(LoginFlowTest, AnAbandonedLoginAnswerDoesNotCountForTheNextLogin)
{
    toPersonaSelect();
    login->selectPersona("Kestrel");
    ASSERT_TRUE(answerPersona(9001, 301));
    EXPECT_TRUE(login->getCompletion().loginReplyDone);
    // The connection drops before the user or "postAuth" came.
    hub->getConnectionApi()->changeState(3, 1, 0x800E0000);
    EXPECT_EQ(state(), IDLE);
    EXPECT_FALSE(login->getCompletion().loginReplyDone);
    EXPECT_FALSE(login->getCompletion().userKnown);
    EXPECT_FALSE(login->getCompletion().postAuthDone);

    // The next login goes through the documents, so its own answer never counts as the first of
    // three; only the stale one could.
    connect();
    login->startAccountLogin();
    login->loginWithPersonaName("Kestrel", "pw");
    Auth::FullLoginResponse response(kDefaultMemoryGroup);
    fillSession(response.getSessionInfo(), 9002, 302);
    response.setTosText3("/terms");
    response.setTosText2("http://127.0.0.1:1");
    ASSERT_TRUE(service->reply(last(Auth::kExpressLogin), &response));
    ASSERT_EQ(state(), LEGAL_DOCUMENTS);
    userArrives(9002);
    login->getStateMachine()->changeState(AUTHENTICATED, -1, -1);
    api.take();
    ASSERT_TRUE(answerPostAuth());
    EXPECT_EQ(state(), AUTHENTICATED);
    EXPECT_EQ(login->getStateMachine()->getPreviousStateId(), LEGAL_DOCUMENTS) << "entered once";
    EXPECT_EQ(count(Util::kPostAuth, Util::kComponentId), 3u);
}

TEST_F(LoginFlowTest, ConnectionStateChangesReachTheApiStateAndALossReturnsToIdleSilently)
{
    ConnectionApi* connection = hub->getConnectionApi();
    connection->changeState(6, 1, 0);
    EXPECT_EQ(login->getState(), 6);
    EXPECT_EQ(state(), IDLE);
    toAuthenticated();
    const std::vector<int32_t> from = {AUTHENTICATED};
    connection->changeState(8, 1, 0x800E0000);
    EXPECT_EQ(login->getState(), 8);
    EXPECT_EQ(state(), IDLE);
    EXPECT_EQ(login->getUserId(), 0u) << "the session is reset";
    EXPECT_STREQ(login->getLoginToken(), "tok-a81");
    hub->idle();
    EXPECT_TRUE(heard.entries.empty());
    // A loss while the persona choice waited for an answer: the answer never arrives.
    toPersonaSelect();
    login->selectPersona("Kestrel");
    const uint32_t pending = last(Auth::kLoginPersona);
    connection->changeState(3, 1, 0);
    EXPECT_EQ(hub->getScheduler().getJob(pending), nullptr);
    EXPECT_EQ(state(), IDLE);
}

TEST_F(LoginFlowTest, ARefusedActionWhileConnectedKeepsTheLogin)
{
    toAuthenticated();
    login->startAccountLogin();
    login->acceptLegalDocuments();
    hub->idle();
    EXPECT_EQ(heard.take(), (std::vector<std::string>{"failed 80070000", "failed 80070000"}));
    EXPECT_EQ(state(), AUTHENTICATED);
    EXPECT_EQ(login->getState(), 11);
    EXPECT_EQ(login->getUserId(), 9001u);
    EXPECT_TRUE(api.take().empty());
}

TEST_F(LoginFlowTest, DisablingAPersonaFindsTheLastNameAndRemovesTheFirstRecordWithItsId)
{
    toPersonaSelect();
    LoginData* data = login->peekLoginData();
    SetPersona(data->mPersonaDetailsList.pullBack(), 303, "Kestrel");
    SetPersona(data->mPersonaDetailsList.pullBack(), 301, "Owl");
    const size_t sent = service->requests().size();
    login->disablePersona("kestrel");
    EXPECT_EQ(service->requests().size(), sent) << "names compare exactly";
    EXPECT_TRUE(heard.entries.empty());
    hub->idle();
    EXPECT_EQ(heard.take(), std::vector<std::string>{"disableError 120001"});

    login->disablePersona("Kestrel");
    EXPECT_EQ(lastRequest<Auth::PersonaRequest>(Auth::kDisablePersona)->getPersonaId(), 303);
    ASSERT_TRUE(service->replyError(last(Auth::kDisablePersona), 0x40040000, nullptr));
    EXPECT_EQ(heard.take(), std::vector<std::string>{"disableError 40040000"});

    login->disablePersona("Owl");
    EXPECT_EQ(lastRequest<Auth::PersonaRequest>(Auth::kDisablePersona)->getPersonaId(), 301);
    ASSERT_TRUE(service->reply(last(Auth::kDisablePersona), nullptr));
    hub->idle();
    EXPECT_EQ(heard.take(), std::vector<std::string>{"personas Merlin,Kestrel,Owl"});

    login->createPersona("Falcon");
    EXPECT_STREQ(lastRequest<Auth::CreatePersonaRequest>(Auth::kCreatePersona)->getPersonaName().c_str(), "Falcon");
    Auth::PersonaDetails created(kDefaultMemoryGroup);
    SetPersona(&created, 304, "Falcon");
    ASSERT_TRUE(service->reply(last(Auth::kCreatePersona), &created));
    hub->idle();
    EXPECT_EQ(heard.take(), std::vector<std::string>{"personas Merlin,Kestrel,Owl,Falcon"});
    login->createPersona("Falcon");
    Auth::FieldValidateErrorList fields(kDefaultMemoryGroup);
    fields.getList().pullBack();
    ASSERT_TRUE(service->replyError(last(Auth::kCreatePersona), 0x000F0001, &fields));
    EXPECT_EQ(heard.take(), std::vector<std::string>{"createPersonaError F0001 fields"});
    login->loginWithPersonaName("Kestrel", "pw");
    hub->idle();
    EXPECT_EQ(heard.take(), std::vector<std::string>{"failed 80070000"});
}

TEST_F(LoginFlowTest, LoggingThePersonaOutListsThePersonasAgain)
{
    toAuthenticated();
    login->logoutPersona();
    EXPECT_EQ(api.take(), std::vector<std::string>{"10"});
    ASSERT_TRUE(service->replyError(last(Auth::kLogoutPersona), 0x40040000, nullptr)) << "not examined";
    ASSERT_EQ(count(Auth::kListPersonas), 1u);
    Auth::ListPersonasResponse list(kDefaultMemoryGroup);
    SetPersona(list.getList().pullBack(), 401, "Heron");
    ASSERT_TRUE(service->reply(last(Auth::kListPersonas), &list));
    EXPECT_EQ(state(), PERSONA_SELECT);
    hub->idle();
    EXPECT_EQ(heard.take(), std::vector<std::string>{"personas Heron"});

    // A failed list keeps the one there is and reports why.
    login->getStateMachine()->changeState(AUTHENTICATED, -1, -1);
    api.take();
    login->logoutPersona();
    ASSERT_TRUE(service->reply(last(Auth::kLogoutPersona), nullptr));
    ASSERT_TRUE(service->replyError(last(Auth::kListPersonas), 0x80040000, nullptr));
    EXPECT_EQ(heard.take(), std::vector<std::string>{"loginError 80040000"});
    EXPECT_EQ(state(), PERSONA_SELECT);
    hub->idle();
    EXPECT_EQ(heard.take(), std::vector<std::string>{"personas Heron"});
}

TEST_F(LoginFlowTest, AnotherPersonaOfTheSameSessionIsAuthenticatedOnItsAnswer)
{
    toAuthenticated();
    login->logoutPersona();
    ASSERT_TRUE(service->reply(last(Auth::kLogoutPersona), nullptr));
    Auth::ListPersonasResponse list(kDefaultMemoryGroup);
    SetPersona(list.getList().pullBack(), 301, "Kestrel");
    SetPersona(list.getList().pullBack(), 302, "Merlin");
    ASSERT_TRUE(service->reply(last(Auth::kListPersonas), &list));
    ASSERT_EQ(state(), PERSONA_SELECT);
    api.take();
    // The user and "postAuth" of this session are in already: the persona's answer completes it.
    login->selectPersona("Merlin");
    Auth::SessionInfo info(kDefaultMemoryGroup);
    fillSession(info, 9001, 302);
    ASSERT_TRUE(service->reply(last(Auth::kLoginPersona), &info));
    EXPECT_EQ(state(), AUTHENTICATED);
    EXPECT_EQ(login->getPersonaId(), 302u);
    EXPECT_EQ(api.take(), std::vector<std::string>{"11"});
}

TEST_F(LoginFlowTest, AccountOperationsOfTheAuthenticatedUser)
{
    toAuthenticated();
    Caller caller;
    const auto account = Functor<uint32_t, uint32_t, bool, bool>::bind<&Caller::account>(&caller);
    const auto done = Functor<uint32_t, uint32_t>::bind<&Caller::done>(&caller);

    const uint32_t first = login->getAccount(account);
    EXPECT_NE(first, 0u);
    Auth::AccountInfo info(kDefaultMemoryGroup);
    info.setFlag1(1);
    info.setFlag2(2);
    ASSERT_TRUE(service->reply(last(Auth::kGetAccount), &info));
    ASSERT_EQ(caller.replies.size(), 1u);
    EXPECT_EQ(caller.replies[0].error, 0u);
    EXPECT_EQ(caller.replies[0].jobId & kJobIdMask, first & kJobIdMask);
    EXPECT_TRUE(caller.replies[0].a);
    EXPECT_FALSE(caller.replies[0].b) << "only 1 counts as yes";
    uint8_t optIn1 = 9, optIn2 = 9;
    login->getOptIns(&optIn1, &optIn2);
    EXPECT_EQ(optIn1, 1);
    EXPECT_EQ(optIn2, 0);

    login->getAccount(account);
    ASSERT_TRUE(service->replyError(last(Auth::kGetAccount), 0x40040000, &info));
    ASSERT_EQ(caller.replies.size(), 2u);
    EXPECT_EQ(caller.replies[1].error, 0x40040000u);
    EXPECT_FALSE(caller.replies[1].a);
    // A callback fetched away meanwhile: the answer does nothing.
    login->getAccount(account);
    hub->getScheduler().callbacks().removeForProvider(&caller);
    ASSERT_TRUE(service->reply(last(Auth::kGetAccount), &info));
    EXPECT_EQ(caller.replies.size(), 2u);

    // Opt-ins are stored only when the service took them; the callback hears both outcomes.
    login->updateOptIns(1, 1, done);
    auto sent = lastRequest<Auth::UpdateAccountRequest>(Auth::kUpdateAccount);
    EXPECT_EQ(sent->getAccountId(), 0x1122334455667788);
    EXPECT_EQ(sent->getOption1(), 1);
    ASSERT_TRUE(service->replyError(last(Auth::kUpdateAccount), 0x40040000, nullptr));
    login->getOptIns(&optIn1, &optIn2);
    EXPECT_EQ(optIn2, 0);
    login->updateOptIns(0, 1, done);
    ASSERT_TRUE(service->reply(last(Auth::kUpdateAccount), nullptr));
    login->getOptIns(&optIn1, &optIn2);
    EXPECT_EQ(optIn1, 0);
    EXPECT_EQ(optIn2, 1);
    EXPECT_EQ(heard.take(), (std::vector<std::string>{"optIns 40040000", "optIns 0"}));
    ASSERT_EQ(caller.replies.size(), 4u);
    EXPECT_EQ(caller.replies[2].error, 0x40040000u);
    EXPECT_EQ(caller.replies[3].error, 0u);

    // New details bring a new token for the next silent login; the id stays.
    const uint32_t details1 = login->updateAccountDetails("other@dov.test", "pw", nullptr, done);
    ASSERT_TRUE(service->replyError(last(Auth::kUpdateAccount), 0x40040000, nullptr));
    EXPECT_EQ(heard.take(), std::vector<std::string>{"details 40040000"});
    EXPECT_STREQ(login->getLoginToken(), "tok-a81") << "kept on a failure";
    const uint32_t details2 = login->updateAccountDetails("new@dov.test", "pw", "next-pw", done);
    EXPECT_NE(details1 & kJobIdMask, details2 & kJobIdMask);
    sent = lastRequest<Auth::UpdateAccountRequest>(Auth::kUpdateAccount);
    EXPECT_STREQ(sent->getEmail().c_str(), "new@dov.test");
    EXPECT_STREQ(sent->getNewPassword().c_str(), "next-pw");
    Auth::UpdateAccountResponse details(kDefaultMemoryGroup);
    details.setToken("token-after-change");
    ASSERT_TRUE(service->reply(last(Auth::kUpdateAccount), &details));
    EXPECT_STREQ(login->getLoginToken(), "token-after-change");
    EXPECT_EQ(login->getContext()->loginToken.id, 301u);
    EXPECT_EQ(heard.take(), std::vector<std::string>{"details 0"});

    // The reminder tells the listeners, then the caller, with the job's own id.
    const uint32_t reminder = login->requestPasswordReminder("kestrel@dov.test", done);
    EXPECT_STREQ(lastRequest<Auth::PasswordForgotRequest>(Auth::kPasswordForgot)->getEmail().c_str(),
                 "kestrel@dov.test");
    ASSERT_TRUE(service->reply(last(Auth::kPasswordForgot), nullptr));
    EXPECT_EQ(heard.take(), std::vector<std::string>{"reminder 0"});
    EXPECT_EQ(caller.replies.back().error, 0u);
    EXPECT_EQ(caller.replies.back().jobId & kJobIdMask, reminder & kJobIdMask);
    const uint32_t secondReminder = login->requestPasswordReminder("kestrel@dov.test", done);
    EXPECT_NE(secondReminder & kJobIdMask, reminder & kJobIdMask) << "each request its own job";
    ASSERT_TRUE(service->replyError(last(Auth::kPasswordForgot), 0x000B0001, nullptr));
    EXPECT_EQ(heard.take(), std::vector<std::string>{"reminder B0001"});
    EXPECT_EQ(caller.replies.back().error, 0x000B0001u);

    // Asked again after the opt-ins changed: the account's answer replaces both.
    login->getAccount(Functor<uint32_t, uint32_t, bool, bool>::bind<&Caller::account>(&caller));
    Auth::AccountInfo again(kDefaultMemoryGroup);
    again.setFlag1(1);
    again.setFlag2(0);
    ASSERT_TRUE(service->reply(last(Auth::kGetAccount), &again));
    login->getOptIns(&optIn1, &optIn2);
    EXPECT_EQ(optIn1, 1);
    EXPECT_EQ(optIn2, 0);

    // Options: the stored ones change only on success; the job goes with its caller.
    Util::UserOptions options(kDefaultMemoryGroup);
    options.setTelemetryOpt(Util::TelemetryOpt(2));
    const size_t before = caller.replies.size();
    login->setUserOptions(options, done);
    ASSERT_TRUE(service->replyError(last(Util::kSetUserOptions, Util::kComponentId), 0x40040000, nullptr));
    EXPECT_EQ(int32_t(login->getUserOptions().getTelemetryOpt()), 1);
    login->setUserOptions(options, done);
    ASSERT_TRUE(service->reply(last(Util::kSetUserOptions, Util::kComponentId), nullptr));
    EXPECT_EQ(int32_t(login->getUserOptions().getTelemetryOpt()), 2);
    ASSERT_EQ(caller.replies.size(), before + 2);
    EXPECT_EQ(caller.replies[before].error, 0x40040000u);
    const uint32_t gone = login->setUserOptions(options, done);
    EXPECT_TRUE(hub->getScheduler().removeJobsForProvider(&caller));
    EXPECT_EQ(hub->getScheduler().getJob(gone), nullptr);
    (void)reminder;
}

TEST_F(LoginFlowTest, TheDispatcherToleratesListenersThatChangeItWhileCalled)
{
    Heard second;
    Heard third;
    Heard added;
    LoginListenerDispatcher& listeners = login->getLoginListeners();
    listeners.add(&second);
    listeners.add(&second);
    listeners.add(&third);
    EXPECT_EQ(listeners.slotCount(), 4u) << "the api state's and this test's, then two";
    // The first removes the third and adds another while the list is being called.
    heard.onHeard = [&](const std::string&) {
        listeners.remove(&third);
        listeners.add(&added);
    };
    login->notifyLoginListeners([](LoginManagerListener* l) { l->onLoginError(5); });
    EXPECT_EQ(second.take(), std::vector<std::string>{"loginError 5"});
    EXPECT_TRUE(third.entries.empty()) << "removed before its turn";
    EXPECT_TRUE(added.entries.empty()) << "added during the call";
    heard.onHeard = nullptr;
    login->notifyLoginListeners([](LoginManagerListener* l) { l->onLoginError(6); });
    EXPECT_EQ(added.take(), std::vector<std::string>{"loginError 6"});
    EXPECT_EQ(second.take(), std::vector<std::string>{"loginError 6"}) << "once, though added twice";
    EXPECT_EQ(listeners.slotCount(), 4u) << "the new one took the emptied slot";
    // A listener that removes itself.
    second.onHeard = [&](const std::string&) { listeners.remove(&second); };
    login->notifyLoginListeners([](LoginManagerListener* l) { l->onLoginError(7); });
    login->notifyLoginListeners([](LoginManagerListener* l) { l->onLoginError(8); });
    EXPECT_EQ(second.take(), std::vector<std::string>{"loginError 7"});
    listeners.remove(&added);
}
} // namespace Fenra::Testing
