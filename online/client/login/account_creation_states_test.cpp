#include "netsdk/base/unanswered_port_test_support.h"
#include "netsdk/proto/local_http_server.h"
#include "netsdk/proto/proto_http.h"
#include "online/client/components/authentication_component.h"
#include "online/client/core/connection_api.h"
#include "online/client/core/fake_service.h"
#include "online/client/core/fenra_hub.h"
#include "online/client/core/hub_test_support.h"
#include "online/client/core/login_manager.h"
#include "online/client/core/packet_peer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The account-creation states through the login manager: the requests they send to a scripted
// service, what the title hears, and the legal documents fetched from Python's http.server.
namespace Fenra::Testing
{
namespace
{
namespace Auth = Authentication;

// A text as the log shows it: short ones whole, long ones by their length.
std::string TextOrNull(const char* text)
{
    if (text == nullptr)
        return "null";
    const std::string whole(text);
    return whole.size() <= 64 ? "\"" + whole + "\"" : std::to_string(whole.size()) + " bytes";
}

class AccountListener final : public LoginManagerListener
{
public:
    void onAgeCheckRequired() override { heard.push_back("age check"); }
    void onLegalDocumentsReady(const char* first, const char* second) override
    {
        heard.push_back("documents " + TextOrNull(first) + " " + TextOrNull(second));
        firstLength = first != nullptr ? std::string(first).size() : 0;
        secondLength = second != nullptr ? std::string(second).size() : 0;
    }
    void onAccountDetailsRequired(void* parameters) override
    {
        heard.push_back("details");
        details = parameters;
    }
    void onAccountCheckError(uint32_t error) override
    {
        heard.push_back("check error " + std::to_string(error));
    }
    void onCreateAccountError(uint32_t error, void* fieldErrors) override
    {
        heard.push_back("create error " + std::to_string(error) +
                        (fieldErrors != nullptr ? " with list" : ""));
        if (fieldErrors != nullptr)
            fieldErrorCount = static_cast<Auth::FieldValidateErrorList*>(fieldErrors)->getList().vectorSize();
    }
    void onAccountPending() override { heard.push_back("pending"); }
    void onCredentialsRequired() override { heard.push_back("credentials"); }
    void onLoginActionFailed(uint32_t error) override { heard.push_back("failed " + std::to_string(error)); }

    std::vector<std::string> heard;
    void* details = nullptr;
    size_t firstLength = 0;
    size_t secondLength = 0;
    uint32_t fieldErrorCount = 0;
};

// A body whose every place tells where it is, so a chunk out of order or a byte lost shows.
std::string Pattern(size_t size)
{
    std::string text(size, ' ');
    for (size_t i = 0; i < size; ++i)
        text[i] = char('a' + (i * 7 + i / 50000) % 26);
    return text;
}

class AccountStatesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(netConn.started());
        startHub(TestHubParameters());
    }
    void startHub(const FenraHub::InitParameters& parameters)
    {
        ASSERT_EQ(FenraHub::initialize(&hub, parameters, &allocator, nullptr, nullptr), 0u);
        login = hub->getLoginManager(0);
        ASSERT_NE(login, nullptr);
        login->addLoginListener(&listener);
        original = login->getContext()->authentication;
        login->getContext()->authentication = &proxy;
        connect();
    }
    // The server connection comes up for the user, the network staying up; the login follows.
    void connect()
    {
        sdk.setStatus("+onl");
        hub->getConnectionApi()->changeState(9, 0, 0);
        if (login->getState() < 9)
            login->setApiLoginState(9, 0);
    }
    void loseConnection()
    {
        hub->getConnectionApi()->changeState(3, 0, 0x80060000u);
        if (login->getState() >= 9)
            login->setApiLoginState(3, 0);
    }
    void TearDown() override
    {
        // Requests the test left unanswered go before the counts are read.
        for (const FakeService::Request& request : service.requests())
            service.getScheduler().removeJob(request.jobId);
        if (hub != nullptr)
        {
            login->getContext()->authentication = original;
            FenraHub::destroy(hub);
        }
        EXPECT_EQ(allocator.liveCount(), 0u);
    }

    // One pass of the hub (its idlers, its scheduler) and of the service.
    void pass()
    {
        service.idle();
        hub->idle();
    }
    int32_t stateId() const { return login->getStateMachine()->getCurrentStateId(); }
    LoginData* data() { return login->getLoginData(); }
    Auth::CreateAccountParameters& kept() { return data()->accountCreationRequest.getAccountParameters(); }
    const FakeService::Request& last() const { return service.lastRequest(); }
    template <class Message> bool lastAs(Message& into) const
    {
        return service.decodeRequest(service.requests().size() - 1, into);
    }
    // The account creation's way to AGE_CHECK, as the title takes it.
    void enterAgeCheck()
    {
        login->startAccountLogin();
        pass();
        listener.heard.clear();
        login->startCreateAccount();
        ASSERT_EQ(stateId(), AGE_CHECK);
    }
    // Pumps the hub until the title has heard count things or the time is up.
    bool heardAtLeast(size_t count, int milliseconds = 15000)
    {
        return PacketPeer::waitFor([this] { pass(); }, [&] { return listener.heard.size() >= count; },
                                   milliseconds);
    }
    void answerTosInfo(const std::string& host, const char* path, const char* second, uint32_t first = 1,
                       uint32_t secondOptIn = 0, uint32_t error = 0)
    {
        ASSERT_EQ(last().commandId, Auth::kGetTosInfo);
        Auth::GetTosInfoResponse answer(kDefaultMemoryGroup);
        answer.setTosText3(path);
        answer.setTosText1(second);
        answer.setTosText2(host.c_str());
        answer.setNumber1(first);
        answer.setNumber2(secondOptIn);
        if (error != 0)
            ASSERT_TRUE(service.replyError(last().jobId, error, nullptr));
        else
            ASSERT_TRUE(service.reply(last().jobId, &answer));
    }

    CountingAllocator allocator;
    EmptyMemoryGroups groups;
    ScopedNetConn netConn;
    ScriptedNetworkSdk sdk;
    FakeService service{0, 5000};
    AuthenticationComponent proxy{&service};
    FenraHub* hub = nullptr;
    LoginManager* login = nullptr;
    AuthenticationComponent* original = nullptr;
    AccountListener listener;
};

TEST_F(AccountStatesTest, TheAgeCheckAsksLaterSendsTheCheckAndGoesOnToTheDocuments)
{
    enterAgeCheck();
    pass();
    EXPECT_EQ(listener.heard, std::vector<std::string>({"age check"})) << "deferred, once";
    login->refreshPrompt();
    EXPECT_EQ(listener.heard.size(), 1u) << "not at once";
    login->startCreateAccount();
    pass();
    EXPECT_EQ(listener.heard, std::vector<std::string>({"age check", "age check"}))
        << "a repeated start changes nothing and fails nothing";

    login->checkAge("GBRX", 14, 3, 1990);
    ASSERT_EQ(service.requests().size(), 1u);
    EXPECT_EQ(last().componentId, 1);
    EXPECT_EQ(last().commandId, 51);
    EXPECT_EQ(last().timeoutMs, 10000u);
    Auth::CheckAgeReqRequest sent(kDefaultMemoryGroup);
    ASSERT_TRUE(lastAs(sent));
    EXPECT_STREQ(sent.getCountryCode().c_str(), "GBRX");
    EXPECT_EQ(sent.getBirthPart1(), 14);
    EXPECT_EQ(sent.getBirthPart2(), 3);
    EXPECT_EQ(sent.getBirthPart3(), 1990);
    EXPECT_STREQ(data()->country, "GBR") << "three characters kept";
    EXPECT_EQ(data()->dateOfBirth1, 14);
    EXPECT_EQ(data()->dateOfBirth2, 3);
    EXPECT_EQ(data()->dateOfBirth3, 1990);

    Auth::CheckAgeReqResponse answer(kDefaultMemoryGroup);
    answer.setValue2(1);
    answer.setValue1(0);
    answer.setFlag(true);
    ASSERT_TRUE(service.reply(last().jobId, &answer));
    service.idle();
    EXPECT_EQ(data()->secondOptInAllowed, 1);
    EXPECT_EQ(data()->ageFlag, 0);
    EXPECT_EQ(data()->ageResult, 1);
    EXPECT_EQ(stateId(), LEGAL_DOCUMENTS);
    EXPECT_EQ(login->getStateMachine()->getCurrentState()->getEntryArgument0(), CREATE_ACCOUNT);
    // No document is known yet: the service is asked where they are.
    ASSERT_EQ(service.requests().size(), 2u);
    EXPECT_EQ(last().commandId, 42);
    Auth::GetTosInfoRequest where(kDefaultMemoryGroup);
    ASSERT_TRUE(lastAs(where));
    EXPECT_STREQ(where.getCountryCode().c_str(), "GBR");
    EXPECT_STREQ(where.getText().c_str(), "pc");
}

TEST_F(AccountStatesTest, AFailedAgeCheckTellsTheTitleAtOnceAndCancelGoesBackToTheLogin)
{
    enterAgeCheck();
    pass();
    login->checkAge("DE", 1, 1, 2020);
    ASSERT_TRUE(service.replyError(last().jobId, 0x00100001, nullptr));
    service.idle();
    EXPECT_EQ(listener.heard.back(), "check error 1048577");
    EXPECT_EQ(stateId(), AGE_CHECK);
    login->cancel();
    EXPECT_EQ(stateId(), ACCOUNT_LOGIN);
}

TEST_F(AccountStatesTest, TheDocumentsComeFromWhereTheServiceSaysAndAcceptingGoesOnEvenAfterAnError)
{
    LocalHttpServer web;
    const std::string second = "Second document\nwritten by the test.\n";
    ASSERT_TRUE(web.Start({{"/tos/terms.txt", 200, Pattern(120000)}, {"/tos/privacy.txt", 200, second}}));
    enterAgeCheck();
    pass();
    listener.heard.clear();
    login->checkAge("GBR", 14, 3, 1990);
    Auth::CheckAgeReqResponse adult(kDefaultMemoryGroup);
    ASSERT_TRUE(service.reply(last().jobId, &adult));
    service.idle();
    // Only the low bytes of the two numbers become the opt-ins.
    answerTosInfo(web.Base(), "/tos/terms.txt", "/tos/privacy.txt", 0x1FF, 0x100);
    ASSERT_TRUE(heardAtLeast(1)) << "no documents";
    EXPECT_EQ(kept().getOption1(), 0xFF);
    EXPECT_EQ(kept().getOption2(), 0);
    EXPECT_STREQ(data()->documentPath, "/tos/terms.txt");
    EXPECT_STREQ(data()->secondDocumentPath, "/tos/privacy.txt");
    EXPECT_STREQ(data()->documentHost, web.Base().c_str());
    ASSERT_EQ(listener.heard.size(), 1u) << "once, after the second text";
    EXPECT_EQ(listener.firstLength, 120000u);
    ASSERT_NE(data()->firstDocument, nullptr);
    EXPECT_EQ(std::string(data()->firstDocument), Pattern(120000));
    EXPECT_EQ(listener.heard[0], "documents " + TextOrNull(data()->firstDocument) + " \"" + second + "\"");
    const auto requests = web.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].path, "/tos/terms.txt");
    EXPECT_EQ(requests[1].path, "/tos/privacy.txt");
    EXPECT_EQ(requests[0].headers.find("Content-Type"), std::string::npos)
        << "no plain-text header asked for";
    EXPECT_FALSE(login->getStateMachine()->getState(LEGAL_DOCUMENTS) == nullptr);

    login->refreshPrompt();
    ASSERT_TRUE(heardAtLeast(2));
    EXPECT_EQ(listener.heard[1], listener.heard[0]) << "the texts held";

    const size_t before = service.requests().size();
    login->acceptLegalDocuments();
    ASSERT_EQ(service.requests().size(), before + 1);
    EXPECT_EQ(last().commandId, 41);
    Auth::AcceptTosRequest accepted(kDefaultMemoryGroup);
    ASSERT_TRUE(lastAs(accepted));
    EXPECT_STREQ(accepted.getTosText3().c_str(), "/tos/terms.txt");
    ASSERT_TRUE(service.replyError(last().jobId, 0x00020001, nullptr));
    listener.heard.clear();
    service.idle();
    EXPECT_EQ(stateId(), CREATE_ACCOUNT);
    EXPECT_EQ(data()->firstDocument, nullptr);
    EXPECT_EQ(data()->secondDocument, nullptr);
    hub->idle();
    EXPECT_EQ(listener.heard, std::vector<std::string>({"details"}));
    EXPECT_EQ(listener.details, &kept());
}

TEST_F(AccountStatesTest, BodiesOfNoAndOfExactlyOneChunkAndNoSecondPath)
{
    LocalHttpServer web;
    ASSERT_TRUE(web.Start({{"/empty", 200, ""}, {"/one", 200, Pattern(50000)}}));
    for (const char* path : {"/empty", "/one"})
    {
        SCOPED_TRACE(path);
        listener.heard.clear();
        copyBoundedText(data()->documentHost, sizeof data()->documentHost, web.Base().c_str());
        copyBoundedText(data()->documentPath, sizeof data()->documentPath, path);
        data()->secondDocumentPath[0] = '\0';
        login->getStateMachine()->changeState(LEGAL_DOCUMENTS, PERSONA_SELECT, -1);
        ASSERT_TRUE(heardAtLeast(1));
        const std::string expected = std::string(path) == "/empty" ? "" : Pattern(50000);
        EXPECT_EQ(listener.heard[0], "documents " + TextOrNull(expected.c_str()) + " null");
        ASSERT_NE(data()->firstDocument, nullptr);
        EXPECT_EQ(std::string(data()->firstDocument), expected);
        EXPECT_EQ(listener.firstLength, expected.size());
        login->getStateMachine()->changeState(IDLE, -1, -1);
    }
}

TEST_F(AccountStatesTest, TheDocumentsTravelOverTlsAndAskForPlainTextWhenTheHubSaysSo)
{
    FenraHub::destroy(hub);
    hub = nullptr;
    FenraHub::InitParameters parameters = TestHubParameters();
    parameters.plainTextDocumentHeader = 1;
    startHub(parameters);
    LocalHttpServer web;
    ASSERT_TRUE(web.MakeCertificate());
    ASSERT_TRUE(web.Start({{"/terms", 200, "Secure terms."}}));
    const std::string& pem = web.CertificatePem();
    ASSERT_EQ(ProtoHttpSetCACert(reinterpret_cast<const uint8_t*>(pem.data()), int32_t(pem.size())), 1);
    copyBoundedText(data()->documentHost, sizeof data()->documentHost, web.Base().c_str());
    copyBoundedText(data()->documentPath, sizeof data()->documentPath, "/terms");
    login->getStateMachine()->changeState(LEGAL_DOCUMENTS, AUTHENTICATED, -1);
    const bool heard = heardAtLeast(1);
    ProtoHttpClrCACerts();
    ASSERT_TRUE(heard);
    EXPECT_EQ(listener.heard[0], "documents \"Secure terms.\" null");
    ASSERT_EQ(web.Requests().size(), 1u);
    EXPECT_NE(web.Requests()[0].headers.find("Content-Type: text/plain"), std::string::npos)
        << web.Requests()[0].headers;
}

TEST_F(AccountStatesTest, AFailedFetchOnTheWayToANewAccountStaysAndTellsTheTitle)
{
    LocalHttpServer web;
    ASSERT_TRUE(
        web.Start({{"/cut", 0, "", {}, "HTTP/1.1 200 OK\r\nContent-Length: 5000\r\n\r\nonly the start"},
                   {"/missing", 404, "not here"}}));
    const std::string closed = "http://127.0.0.1:" + std::to_string(net_test::UnansweredPort());
    struct Case
    {
        std::string host;
        std::string path;
    };
    const std::vector<Case> cases = {{closed, "/terms"},
                                     {web.Base(), "/cut"},
                                     {web.Base(), "/missing"},
                                     // What the service may not make the client ask for.
                                     {"ftp://127.0.0.1", "/terms"},
                                     {web.Base(), "/a b"},
                                     {web.Base(), "/a\r\nX-Injected: 1"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.host + c.path);
        listener.heard.clear();
        copyBoundedText(data()->documentHost, sizeof data()->documentHost, c.host.c_str());
        copyBoundedText(data()->documentPath, sizeof data()->documentPath, c.path.c_str());
        data()->secondDocumentPath[0] = '\0';
        login->getStateMachine()->changeState(LEGAL_DOCUMENTS, CREATE_ACCOUNT, -1);
        ASSERT_TRUE(heardAtLeast(1));
        EXPECT_EQ(listener.heard, std::vector<std::string>({"failed 2148204544"}));
        EXPECT_EQ(stateId(), LEGAL_DOCUMENTS);
        EXPECT_FALSE(static_cast<LoginStateLegalDocuments*>(login->getStateMachine()->getCurrentState())
                         ->isFetching());
        EXPECT_EQ(data()->firstDocument, nullptr);
    }
    for (const auto& request : web.Requests())
        EXPECT_TRUE(request.path == "/cut" || request.path == "/missing") << request.path;
}

TEST_F(AccountStatesTest, AFailedFetchAfterALoginGoesOnAsIfAccepted)
{
    data()->firstDocument = static_cast<char*>(allocateInMemoryGroup(kDefaultMemoryGroup, 4));
    copyBoundedText(data()->firstDocument, 4, "old");
    const std::string closed = "http://127.0.0.1:" + std::to_string(net_test::UnansweredPort());
    copyBoundedText(data()->documentHost, sizeof data()->documentHost, closed.c_str());
    copyBoundedText(data()->documentPath, sizeof data()->documentPath, "/terms");
    login->getStateMachine()->changeState(LEGAL_DOCUMENTS, PERSONA_SELECT, -1);
    ASSERT_TRUE(PacketPeer::waitFor([this] { pass(); }, [&] { return stateId() == PERSONA_SELECT; }, 15000));
    EXPECT_EQ(data()->firstDocument, nullptr) << "freed on the way on";
    EXPECT_TRUE(listener.heard.empty() || listener.heard.back().rfind("failed", 0) != 0);
}

TEST_F(AccountStatesTest, TheServiceNotKnowingTheDocumentsFailsTheFetch)
{
    struct Case
    {
        uint32_t error;
        const char* host;
        const char* path;
        uint8_t option1;
    };
    // An error leaves the opt-ins alone; any answer without error sets them.
    const std::vector<Case> cases = {
        {0x40010000, "http://127.0.0.1", "/t", 7}, {0, "", "/t", 1}, {0, "http://127.0.0.1", "", 1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.error) + " " + c.host + " " + c.path);
        kept().setOption1(7);
        listener.heard.clear();
        login->getStateMachine()->changeState(LEGAL_DOCUMENTS, CREATE_ACCOUNT, -1);
        answerTosInfo(c.host, c.path, "", 1, 0, c.error);
        service.idle();
        hub->idle();
        EXPECT_EQ(listener.heard, std::vector<std::string>({"failed 2148204544"}));
        EXPECT_EQ(kept().getOption1(), c.option1);
        EXPECT_EQ(stateId(), LEGAL_DOCUMENTS);
    }
}

TEST_F(AccountStatesTest, AOneCharacterPathOnlyShowsTheTextsHeld)
{
    data()->secondDocument = static_cast<char*>(allocateInMemoryGroup(kDefaultMemoryGroup, 5));
    copyBoundedText(data()->secondDocument, 5, "kept");
    copyBoundedText(data()->documentHost, sizeof data()->documentHost, "http://127.0.0.1:1");
    copyBoundedText(data()->documentPath, sizeof data()->documentPath, "/");
    const size_t sent = service.requests().size();
    login->getStateMachine()->changeState(LEGAL_DOCUMENTS, CREATE_ACCOUNT, -1);
    EXPECT_TRUE(listener.heard.empty()) << "deferred";
    pass();
    EXPECT_EQ(listener.heard, std::vector<std::string>({"documents null \"kept\""}));
    EXPECT_EQ(service.requests().size(), sent);
    EXPECT_FALSE(
        static_cast<LoginStateLegalDocuments*>(login->getStateMachine()->getCurrentState())->isFetching());
}

TEST_F(AccountStatesTest, LeavingTheDocumentsEndsTheirFetchAndANewOneReplacesTheText)
{
    LocalHttpServer web;
    ASSERT_TRUE(
        web.Start({{"/slow", 0, "", {}, "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nhalf", 0, 0, true},
                   {"/quick", 200, "quick"}}));
    copyBoundedText(data()->documentHost, sizeof data()->documentHost, web.Base().c_str());
    copyBoundedText(data()->documentPath, sizeof data()->documentPath, "/slow");
    login->getStateMachine()->changeState(LEGAL_DOCUMENTS, PERSONA_SELECT, -1);
    auto* documents = static_cast<LoginStateLegalDocuments*>(login->getStateMachine()->getCurrentState());
    ASSERT_TRUE(documents->isFetching());
    ASSERT_TRUE(PacketPeer::waitFor([this] { pass(); }, [&] { return !web.Requests().empty(); }, 10000));
    login->getStateMachine()->changeState(ACCOUNT_LOGIN, -1, -1);
    EXPECT_FALSE(documents->isFetching()) << "ended with the state";
    for (int i = 0; i < 20; ++i)
        pass();
    EXPECT_EQ(data()->firstDocument, nullptr);

    // A text still held is replaced, not lost.
    data()->firstDocument = static_cast<char*>(allocateInMemoryGroup(kDefaultMemoryGroup, 4));
    copyBoundedText(data()->firstDocument, 4, "old");
    copyBoundedText(data()->documentPath, sizeof data()->documentPath, "/quick");
    listener.heard.clear();
    login->getStateMachine()->changeState(LEGAL_DOCUMENTS, PERSONA_SELECT, -1);
    ASSERT_TRUE(heardAtLeast(1));
    EXPECT_EQ(listener.heard.back(), "documents \"quick\" null");
}

TEST_F(AccountStatesTest, DecliningOrCancellingTheDocumentsOrAPendingAccountTakesTheConnectionDown)
{
    copyBoundedText(data()->documentHost, sizeof data()->documentHost, "h");
    copyBoundedText(data()->documentPath, sizeof data()->documentPath, "/p");
    struct Case
    {
        const char* name;
        LoginStateId state;
        void (LoginManager::*operation)();
    };
    const std::vector<Case> cases = {{"decline", LEGAL_DOCUMENTS, &LoginManager::declineLegalDocuments},
                                     {"cancel", LEGAL_DOCUMENTS, &LoginManager::cancel},
                                     {"cancel pending", ACCOUNT_PENDING, &LoginManager::cancel}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        connect();
        login->getStateMachine()->changeState(c.state, CREATE_ACCOUNT, -1);
        const size_t sent = service.requests().size();
        (login->*c.operation)();
        pass();
        EXPECT_EQ(service.requests().size(), sent);
        EXPECT_LT(hub->getConnectionApi()->getState(), 9) << "disconnected";
    }
}

TEST_F(AccountStatesTest, CreatingTheAccountCompletesTheKeptParametersAndGoesToThePersonas)
{
    copyBoundedText(data()->country, sizeof data()->country, "GBR");
    copyBoundedText(data()->documentPath, sizeof data()->documentPath, "/tos/terms.txt");
    data()->dateOfBirth1 = 14;
    data()->dateOfBirth2 = 3;
    data()->dateOfBirth3 = 1990;
    data()->deviceId = 0x1122334455667788ull;
    data()->secondOptInAllowed = 0;
    login->getStateMachine()->changeState(CREATE_ACCOUNT, -1, -1);
    pass();
    ASSERT_EQ(listener.heard, std::vector<std::string>({"details"}));
    ASSERT_EQ(listener.details, &kept());

    // The title fills the parameters it was given and hands them back.
    auto* given = static_cast<Auth::CreateAccountParameters*>(listener.details);
    given->setEmail("wren@dov.test");
    given->setPassword("pw-wren");
    given->setPersonaName("Wren");
    given->setOption1(1);
    given->setOption2(1);
    given->setCountryCode("XX");
    login->createAccountWithParameters(*given);
    ASSERT_EQ(last().commandId, 10);
    Auth::CreateAccountParameters sent(kDefaultMemoryGroup);
    ASSERT_TRUE(lastAs(sent));
    EXPECT_STREQ(sent.getEmail().c_str(), "wren@dov.test");
    EXPECT_STREQ(sent.getPassword().c_str(), "pw-wren");
    EXPECT_STREQ(sent.getPersonaName().c_str(), "Wren");
    EXPECT_STREQ(sent.getText2().c_str(), "/tos/terms.txt");
    EXPECT_STREQ(sent.getCountryCode().c_str(), "GBR");
    EXPECT_EQ(sent.getBirthPart1(), 14);
    EXPECT_EQ(sent.getBirthPart2(), 3);
    EXPECT_EQ(sent.getBirthPart3(), 1990);
    EXPECT_EQ(sent.getOption1(), 1);
    EXPECT_EQ(sent.getOption2(), 0) << "the second opt-in is not allowed";
    EXPECT_FALSE(sent.getFlag());
    EXPECT_EQ(sent.getDeviceId(), 0x1122334455667788ull);
    EXPECT_STREQ(data()->email, "wren@dov.test");
    EXPECT_STREQ(data()->password, "pw-wren");

    Auth::CreateAccountResponse created(kDefaultMemoryGroup);
    created.setAccountId(4711);
    created.setPersonaName("Wren");
    ASSERT_TRUE(service.reply(last().jobId, &created));
    service.idle();
    EXPECT_EQ(login->getContext()->accountId, 4711u);
    EXPECT_EQ(login->getState(), 10);

    // One login by the new address and password fetches the token a later silent login needs;
    // the personas come once it is answered.
    ASSERT_EQ(last().commandId, Auth::kLogin);
    Auth::LoginRequest token(kDefaultMemoryGroup);
    ASSERT_TRUE(lastAs(token));
    EXPECT_STREQ(token.getEmail().c_str(), "wren@dov.test");
    EXPECT_STREQ(token.getPassword().c_str(), "pw-wren");
    EXPECT_EQ(token.getDeviceId(), 0x1122334455667788ull);
    EXPECT_EQ(data()->password[0], '\0') << "the password is wiped once it has left";
    EXPECT_EQ(stateId(), CREATE_ACCOUNT);
    Auth::LoginResponse answered(kDefaultMemoryGroup);
    answered.setToken("token-of-wren");
    ASSERT_TRUE(service.reply(last().jobId, &answered));
    service.idle();
    EXPECT_STREQ(login->getContext()->getLoginToken().text, "token-of-wren");
    EXPECT_EQ(login->getContext()->getLoginToken().type, 2u);
    EXPECT_EQ(stateId(), PERSONA_SELECT);
}

// A refused token login still leaves the new account signing in now: on to the personas without
// a token.
TEST_F(AccountStatesTest, ARefusedTokenLoginGoesOnToThePersonas)
{
    login->getStateMachine()->changeState(CREATE_ACCOUNT, -1, -1);
    pass();
    Auth::CreateAccountParameters parameters(kDefaultMemoryGroup);
    parameters.setEmail("wren@dov.test");
    parameters.setPassword("pw-wren");
    login->createAccountWithParameters(parameters);
    Auth::CreateAccountResponse created(kDefaultMemoryGroup);
    created.setAccountId(12);
    ASSERT_TRUE(service.reply(last().jobId, &created));
    service.idle();
    ASSERT_EQ(last().commandId, Auth::kLogin);
    ASSERT_TRUE(service.replyError(last().jobId, 0x000C0001, nullptr));
    service.idle();
    EXPECT_EQ(login->getContext()->getLoginToken().text[0], '\0');
    EXPECT_EQ(stateId(), PERSONA_SELECT);
    EXPECT_EQ(login->getContext()->accountId, 12u);
}

TEST_F(AccountStatesTest, TheCreationsRefusalsReachTheTitleAndALateAnswerIsDropped)
{
    Auth::CreateAccountParameters parameters(kDefaultMemoryGroup);
    parameters.setEmail("wren@dov.test");
    login->getStateMachine()->changeState(CREATE_ACCOUNT, -1, -1);
    pass();
    listener.heard.clear();
    login->createAccountWithParameters(parameters);
    Auth::FieldValidateErrorList errors(kDefaultMemoryGroup);
    errors.getList().pullBack()->setField(Auth::ValidationField(2));
    errors.getList().pullBack()->setField(Auth::ValidationField(4));
    ASSERT_TRUE(service.replyError(last().jobId, 0x000F0001, &errors));
    service.idle();
    EXPECT_EQ(listener.heard, std::vector<std::string>({"create error 983041 with list"}));
    EXPECT_EQ(listener.fieldErrorCount, 2u);
    EXPECT_EQ(stateId(), CREATE_ACCOUNT);
    login->cancel();
    EXPECT_EQ(stateId(), ACCOUNT_LOGIN);

    // The answer of a user whose connection went in the meantime changes nothing.
    login->getStateMachine()->changeState(CREATE_ACCOUNT, -1, -1);
    login->createAccountWithParameters(parameters);
    const uint32_t job = last().jobId;
    loseConnection();
    Auth::CreateAccountResponse created(kDefaultMemoryGroup);
    created.setAccountId(99);
    service.reply(job, &created);
    service.idle();
    EXPECT_EQ(login->getContext()->accountId, 0u);
    EXPECT_NE(stateId(), PERSONA_SELECT);
    EXPECT_LT(login->getState(), 9);
}

TEST_F(AccountStatesTest, AGuestGetsItsAccountAtOnceWithoutBeingAsked)
{
    copyBoundedText(data()->country, sizeof data()->country, "FRA");
    data()->guest = 1;
    kept().setEmail("left@over");
    login->getStateMachine()->changeState(CREATE_ACCOUNT, -1, -1);
    ASSERT_FALSE(service.requests().empty());
    EXPECT_EQ(last().commandId, 10);
    Auth::CreateAccountParameters sent(kDefaultMemoryGroup);
    ASSERT_TRUE(lastAs(sent));
    EXPECT_STREQ(sent.getCountryCode().c_str(), "FRA");
    EXPECT_STREQ(sent.getShortCode().c_str(), "en");
    EXPECT_STREQ(sent.getEmail().c_str(), "") << "the guest's own parameters replace what was kept";
    EXPECT_TRUE(sent.getFlag());
    pass();
    EXPECT_TRUE(listener.heard.empty()) << "the title is not asked";
}

TEST_F(AccountStatesTest, ANewAccountWithoutAnAddressOrOfAGuestLogsInAtOnce)
{
    struct Case
    {
        const char* name;
        uint8_t guest;
        const char* email;
        uint16_t command;
    };
    const std::vector<Case> cases = {{"guest", 1, "", Auth::kDeviceLoginGuest},
                                     {"no address", 0, "", Auth::kExpressLogin},
                                     {"address", 0, "wren@dov.test", 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        connect();
        login->getStateMachine()->changeState(IDLE, -1, -1);
        data()->guest = c.guest;
        data()->deviceId = 0x5566;
        login->getStateMachine()->changeState(CREATE_ACCOUNT, -1, -1);
        Auth::CreateAccountParameters parameters(kDefaultMemoryGroup);
        parameters.setEmail(c.email);
        parameters.setPassword("pw-given");
        login->createAccountWithParameters(parameters);
        ASSERT_EQ(last().commandId, Auth::kCreateAccount);
        Auth::CreateAccountResponse created(kDefaultMemoryGroup);
        created.setAccountId(31);
        created.setPersonaName("Given Name");
        ASSERT_TRUE(service.reply(last().jobId, &created));
        service.idle();
        EXPECT_EQ(login->getContext()->accountId, 31u);
        if (c.command == 0)
        {
            EXPECT_EQ(last().commandId, Auth::kLogin) << "only the token login";
            EXPECT_EQ(stateId(), CREATE_ACCOUNT) << "the personas wait for the token";
            continue;
        }
        EXPECT_EQ(last().commandId, c.command);
        EXPECT_EQ(login->getState(), 10);
        if (c.command == Auth::kExpressLogin)
        {
            Auth::ExpressLoginRequest sent(kDefaultMemoryGroup);
            ASSERT_TRUE(lastAs(sent));
            EXPECT_STREQ(sent.getEmail().c_str(), "");
            EXPECT_STREQ(sent.getPassword().c_str(), "pw-given");
            EXPECT_STREQ(sent.getPersonaName().c_str(), "Given Name");
        }
        else
        {
            Auth::DeviceLoginGuestRequest sent(kDefaultMemoryGroup);
            ASSERT_TRUE(lastAs(sent));
            EXPECT_EQ(sent.getDeviceId(), 0x5566u);
        }
    }
}

TEST_F(AccountStatesTest, APendingAccountTellsTheTitleAtOnceAndSendsTheParentalAddress)
{
    login->getContext()->accountId = 808;
    login->getStateMachine()->changeState(ACCOUNT_PENDING, 1, -1);
    EXPECT_EQ(listener.heard, std::vector<std::string>({"pending"}));
    login->refreshPrompt();
    EXPECT_EQ(listener.heard.size(), 2u);
    login->updateParentalEmail("parent@dov.test");
    ASSERT_FALSE(service.requests().empty());
    EXPECT_EQ(last().commandId, 28);
    Auth::UpdateAccountRequest sent(kDefaultMemoryGroup);
    ASSERT_TRUE(lastAs(sent));
    EXPECT_EQ(sent.getAccountId(), 808);
    EXPECT_STREQ(sent.getText1().c_str(), "parent@dov.test");
    ASSERT_TRUE(service.replyError(last().jobId, 0x00140001, nullptr));
    service.idle();
    EXPECT_EQ(listener.heard.back(), "check error 1310721");
    EXPECT_EQ(stateId(), ACCOUNT_PENDING);
}
} // namespace
} // namespace Fenra::Testing
