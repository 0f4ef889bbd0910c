/*
 * Drives the network module through whole sessions against a local online-services server: sign-in
 * and sign-out, typed text filtering, messages between two players, and account settings. The
 * module moves on when the fixture turns a frame, so each step starts a request and then frames
 * until it is done or time runs out. Results are read in three places: the request's error and
 * result words, the network state held in `net`, and the server's log. A session has to be started
 * before the connect request, and that request has to succeed before the hub is used to make
 * accounts or sign in.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "netsdk/misc/telemetry_api.h"
#include "network/friends_messages.h"
#include "netsdk/proto/proto_ssl.h"
#include "network/network_module.h"
#include "network/network_request_pool.h"
#include "network/network_state_bindings_test_support.h"
#include "network/online_peer_test_support.h"
#include "network/online_state_seam.h"
#include "network/service_requests.h"
#include "network/services/wide_text_test_support.h"
#include "network/service_url.h"
#include "online/client/components/authentication_component.h"
#include "online/client/core/fenra_hub.h"
#include "online/client/core/login_manager.h"
#include "online/client/core/online_test_server.h"
#include "online/client/usermanager/user_manager.h"
#include "online/components/messaging/messaging_api.h"
#include "online/components/telemetry/telemetry_api.h"

// The game's own sign-in against the local online-services server over TLS, all through the
// network module's requests: connect, ask for credentials, a refused password, the login with its
// persona and the key of the web services, then the disconnect. The server's log shows what it
// was asked.
namespace
{
using Fenra::Testing::OnlineTestServer;

using online_test::Widen;

// One network module and its state per test, with the helpers that turn frames. GoogleTest makes a
// new fixture object for each test, so connection and login do not carry over; the CA certificates
// do not belong to `net`, which is why TearDown clears them separately.
class SessionServerTest : public ::testing::Test
{
protected:
    // Runs after the test body has returned, also when an ASSERT left it early. The body's server
    // object is destroyed by then, so the module is shut down with its server already gone.
    void TearDown() override
    {
        // Shutdown is asked again until it reports true; Release follows once that has happened.
        // The loop has no time limit, so a Shutdown that stays false hangs the test instead of
        // failing it.
        while (!net.module.Shutdown())
        {
        }
        net.module.Release();
        // The call takes no module or session: the certificates are shared state that would
        // otherwise remain for the next test.
        ProtoSslClrCACerts();
    }
    // One turn of the module, late step first. What a test starts between two calls therefore
    // falls after an early step and before a late one, and what the early step brings in can be
    // read as soon as Frame returns.
    void Frame()
    {
        net.module.LateUpdate(net.input);
        net.module.EarlyUpdate();
    }
    // Frames until the request is done; false after 20 seconds.
    bool Run(NetworkRequest& request)
    {
        // The steady clock is not moved by changes to the system time, so the limit is real
        // elapsed time.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < end)
        {
            Frame();
            // Update has to follow every Frame, because a result lasts one frame; turning several
            // frames between two updates could lose the answer.
            request.Update();
            if (request.state == NetworkRequest::kDone)
                return true;
            // A short pause keeps the loop from spinning and gives the server time to answer.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // A timeout is returned rather than asserted here, so that the caller can print the
        // server's log with the failure.
        return false;
    }
    // True means that the request was started and ended, not that it succeeded: a refused password
    // also gives true. Callers read `request.error` for the outcome.
    template <class T> bool Send(NetworkRequest& request, T& message, uint32_t kind)
    {
        // The reset lets one handle serve a whole test, one request after the other.
        request.Reset();
        request.NextId();
        message.header.kind = kind;
        // The id is copied after NextId. Taken earlier, it would be the one of the request before.
        message.header.requestId = request.requestId;
        // When Start refuses the message, Run is not entered, so the failure shows at once instead
        // of after 20 seconds.
        return request.Start(&message, sizeof message, nullptr, nullptr) && Run(request);
    }

    // The server trusted, the module prepared and the hub pointed at the server's redirector.
    bool StartSession(OnlineTestServer& server)
    {
        // The authority is not asked for when the server is not running. The caller gets false and
        // prints the log.
        if (!server.running() || !server.trustAuthority())
            return false;
        // Prepare is repeated until it reports true, as Shutdown is in TearDown.
        while (!net.module.Prepare(NetworkModule::kChannelCount))
        {
        }
        // Set before the caller sends its connect request, which needs to know where to go. The
        // port is asked of the server by name instead of being fixed here.
        net.module.session.SetRedirector("127.0.0.1", server.port("redirector"));
        return true;
    }
    // Frames until the condition holds; false after 10 seconds.
    template <class Condition> bool FrameUntil(Condition done)
    {
        // The condition is tested before the first frame, so one that already holds costs no
        // frame. The limit counts turns: 5000 pauses of 2 ms make 10 seconds, and the time spent
        // in the frames comes on top.
        for (int i = 0; i < 5000 && !done(); ++i)
        {
            Frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // Asked once more after the loop, so a condition met by the very last frame still counts.
        // It may thus be called again after it has returned true, and must stand that.
        return done();
    }
    // An account with one persona, made with a plain request of the hub.
    bool MakeAccount(const std::string& email, const std::string& persona, const char* password)
    {
        Fenra::Authentication::CreateAccountParameters account(Fenra::kTemporaryMemoryGroup);
        account.setEmail(email.c_str());
        account.setPassword(password);
        account.setPersonaName(persona.c_str());
        // Target of the job's callback. It lives on this stack, so the function frames until the
        // callback has run before it returns normally.
        struct Made
        {
            bool flag = false;
            // Starts as a failure, so nothing reads as success before the callback has written the
            // real error.
            uint32_t error = 1;
            void done(Fenra::Authentication::CreateAccountResponse*, Fenra::Authentication::FieldValidateErrorList*,
                      uint32_t e, uint32_t)
            {
                error = e;
                flag = true;
            }
        } made;
        // Needs the connect request done first, since the hub and its login manager are used
        // directly. The job goes around the module's requests, but still needs frames to complete.
        net.module.session.GetHub()->getLoginManager(0)->getContext()->authentication->createAccount(
            nullptr, &account, Fenra::Authentication::CreateAccountJob::Callback::bind<&Made::done>(&made), 0, 10000);
        // Both parts count: the answer has to come in time and carry no error. A timeout and a
        // refusal look the same to the caller.
        return FrameUntil([&] { return made.flag; }) && made.error == 0;
    }

    // Shared by all helpers. It outlives the test body's locals, as members are destroyed after
    // TearDown.
    online_test::PublishedNetwork net;
};


// One walk through the states of a single session, where each stage builds on the one before:
// connected, refused, logged in, logged out, logged in by token, disconnected. Moving a stage
// changes what the later checks and the log order at the end may expect.
TEST_F(SessionServerTest, ConnectSignInWithTheRefusedAndTheRightPasswordThenDisconnect)
{
    OnlineTestServer server;
    ASSERT_TRUE(StartSession(server)) << server.log();
    // The language's locale, which the server's telemetry record (enUS) does not carry.
    net.module.session.links.localeWord = +[]() -> uint32_t { return 0x66724652u; }; // 'frFR'

    // The same handle carries every request of this test, so error and extra have to be read
    // before the next Send resets it.
    NetworkRequest request;
    ServiceWordRequest connect{};
    connect.value = 1;
    // The flags are checked by two ways, the state's own methods and the bindings looked up by
    // name, so that a binding which stops following the state is noticed.
    online_test::BoundNetworkState bound(net.state);
    ASSERT_TRUE(bound.registered);
    EXPECT_FALSE(net.state.IsConnectionStarted());
    EXPECT_EQ(bound.Flag("IsConnectedToServer"), 0);
    ASSERT_TRUE(Send(request, connect, kConnectRequest)) << server.log();
    EXPECT_EQ(request.error, 0u) << server.log();
    EXPECT_EQ(net.state.GetConnectionState(), 9) << "connected, nobody logged in";
    EXPECT_TRUE(net.state.IsConnectionStarted());
    EXPECT_TRUE(net.state.IsConnectedToServer());
    EXPECT_EQ(bound.Flag("IsConnectedToServer"), 1);
    EXPECT_EQ(bound.Flag("IsLoggedInToServer"), 0);
    // Taken after the connect has succeeded. The pointer is kept for the rest of the test, through
    // logout and the second login.
    Fenra::FenraHub* hub = net.module.session.GetHub();
    ASSERT_NE(hub, nullptr);
    EXPECT_STREQ(hub->getParameters().clientName, "PRV Blitzhunt");
    EXPECT_STREQ(hub->getParameters().clientSkuId, "KlKEQIMw");
    EXPECT_STREQ(hub->getParameters().serviceName, "prv-2011-pc");
    EXPECT_EQ(hub->getParameters().environment, 3u);

    // The configuration the server sends after connecting.
    for (int i = 0; i < 5000 && !(net.state.HasServiceUrls() && net.state.HasServerConfig()); ++i)
    {
        // The connect request may be done before these two have arrived, so its success alone does
        // not allow reading the addresses. The asserts after the loop tell which of the two is
        // missing.
        Frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(net.state.HasServiceUrls()) << server.log();
    ASSERT_TRUE(net.state.HasServerConfig()) << server.log();
    // The web services take the session key: the server names its TLS web port.
    const std::string host = "https://127.0.0.1:" + std::to_string(server.port("https"));
    EXPECT_EQ(std::string(net.state.GetServiceUrlText("vantix_host")), host);
    ServiceUrl url;
    EXPECT_TRUE(url.Build(ServiceUrl::kFriendUpload));
    EXPECT_EQ(std::string(url.GetText()), host + "/web/friends");
    EXPECT_TRUE(url.Build(ServiceUrl::kServerManifest));
    EXPECT_EQ(std::string(url.GetText()), host + "/web/manifest");
    // Build fails here but still rewrites the text: it holds the host and a slash, not the
    // manifest's address left from the call before. A caller has to look at the return value, as
    // the text alone is not empty.
    EXPECT_FALSE(url.Build(ServiceUrl::kPageData)) << "the server gives no path for it";
    EXPECT_EQ(std::string(url.GetText()), host + "/");

    // Connected already: at once.
    ASSERT_TRUE(Send(request, connect, kConnectRequest));
    EXPECT_EQ(request.error, 0u);

    // Bits of the fixture's address make the names differ between runs without a random source.
    // The persona takes 16 bits, at most 65535, so "Kestrel" with its number has at most 12
    // characters and stays whole in the 20-character comparison further down.
    const std::string email = "kestrel" + std::to_string(reinterpret_cast<uintptr_t>(this) & 0xFFFFFF) + "@dov.test";
    const std::string persona = "Kestrel" + std::to_string(reinterpret_cast<uintptr_t>(this) & 0xFFFF);
    const char* password = "dawn-run-3";
    ASSERT_TRUE(MakeAccount(email, persona, password)) << server.log();

    ServicePlayerFlagRequest login{};
    ASSERT_TRUE(Send(request, login, kLoginRequest));
    // Ending with 14 is the expected course here, not a failure: the password login is sent next.
    EXPECT_EQ(request.error, 14u) << "the login manager asks for credentials";
    EXPECT_FALSE(net.state.IsLoggedInToServer());
    EXPECT_FALSE(net.state.HasUserId(0));
    LoginParameters untouched;
    // Filled with a byte other than zero, so that a call which clears the block before returning
    // false is caught as well as one that fills it.
    std::memset(&untouched, 0xAB, sizeof untouched);
    LoginParameters block = untouched;
    EXPECT_FALSE(net.state.GetLoginParameters(0, block));
    EXPECT_EQ(std::memcmp(&block, &untouched, sizeof block), 0) << "left alone while logged out";

    ServicePasswordLoginRequest credentials{};
    Widen(credentials.email, email.c_str());
    Widen(credentials.password, "not-the-password");
    ASSERT_TRUE(Send(request, credentials, kPasswordLoginRequest));
    EXPECT_EQ(request.error, 21u) << "a refused password";
    // The extra word carries the server's own error code; the same value is looked for in the
    // server's log at the end.
    EXPECT_EQ(uint32_t(request.extra), 0x000C0001u);
    EXPECT_FALSE(net.state.IsLoggedInToServer());

    // Only the password changes; the message keeps its e-mail, and Send gives it a new id.
    Widen(credentials.password, password);
    ASSERT_TRUE(Send(request, credentials, kPasswordLoginRequest)) << server.log();
    EXPECT_EQ(request.error, 0u) << server.log();
    // The state goes from 9 to 11 with the login, while the connected flag stays set: logged in is
    // a further stage of being connected.
    EXPECT_EQ(net.state.GetConnectionState(), 11);
    EXPECT_TRUE(net.state.IsLoggedInToServer());
    EXPECT_EQ(bound.Flag("IsLoggedInToServer"), 1);
    EXPECT_EQ(bound.Flag("IsConnectedToServer"), 1);
    // The login manager's record through the network state: the account and user ids, the
    // persona's number, the sign-in block the login handed out; no second local user.
    const Fenra::LoginManager* manager = hub->getLoginManager(0);
    EXPECT_TRUE(net.state.HasAccountId());
    EXPECT_TRUE(net.state.HasUserId(0));
    EXPECT_FALSE(net.state.HasUserId(1));
    EXPECT_EQ(net.state.GetPersonaValue(0), manager->getPersonaValue());
    EXPECT_EQ(net.state.GetPersonaValue(1), 0u);
    EXPECT_EQ(net.state.GetLoginReplyFlag(0), manager->getLoginReplyFlag());
    EXPECT_EQ(net.state.GetAccountSessionFlag(0), manager->getSessionFlag());
    // 0xEE is 238, so an opt-in that was not written fails the check for at most 1 below.
    uint8_t flags[3] = {0xEE, 0xEE, 0xEE};
    EXPECT_TRUE(net.state.GetAccountFlags(0, flags));
    EXPECT_EQ(flags[0], net.state.IsTelemetryEnabled() ? 1 : 0);
    EXPECT_LE(flags[1], 1) << "the opt-ins are written";
    EXPECT_LE(flags[2], 1);
    // Refilled with the pattern, so the token and persona id compared below must come from this
    // call.
    block = untouched;
    ASSERT_TRUE(net.state.GetLoginParameters(0, block));
    // An ASSERT, because the text comparison that follows needs a real string.
    ASSERT_NE(manager->getLoginToken(), nullptr);
    EXPECT_STREQ(block.AuthToken, manager->getLoginToken());
    EXPECT_GT(std::strlen(block.AuthToken), 0u);
    EXPECT_EQ(block.PersonaId, manager->getPersonaId());
    EXPECT_NE(block.PersonaId, 0u);
    EXPECT_NE(net.state.GetLocalUserId(), 0u);
    EXPECT_EQ(net.state.GetLocalUserId(), hub->getLoginManager(0)->getUserId());
    // Copied into a string of its own, as it is compared with the key of the second login after
    // the state has given up this one.
    const std::string key = net.state.GetSessionKey();
    EXPECT_GE(key.size(), 32u);
    EXPECT_LE(key.size(), 64u);
    EXPECT_EQ(std::string(net.state.GetLocalPersonaName(0)).substr(0, 20), persona.substr(0, 20));

    // The telemetry API asks for its server once the user is logged in, and connects to it.
    auto* telemetry = static_cast<Fenra::TelemetryAPI*>(hub->getApi(Fenra::TelemetryAPI::kApiId));
    ASSERT_NE(telemetry, nullptr);
    for (int i = 0; i < 5000 && server.log().find("UtilComponent.getTelemetryServer id=") == std::string::npos; ++i)
    {
        Frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // The log line shows that the server was asked, not that its answer has come back. These extra
    // frames let the module take the answer and set up the uploader.
    for (int i = 0; i < 50; ++i)
        Frame();
    TelemetryApiRef* uploader = telemetry->getUploader();
    ASSERT_NE(uploader, nullptr) << server.log();
    // 0 while logged in; the same question gives 1 after the logout and again after the
    // disconnect, so the uploader follows the login.
    EXPECT_EQ(TelemetryApiStatus(uploader, NetSelector("halt"), nullptr, 0), 0);
    EXPECT_EQ(TelemetryApiStatus(uploader, NetSelector("time"), nullptr, 0), 30000);
    // Room for two letters and the terminator. The letters are the low half of the locale word set
    // at the start: 0x66724652 ends in 0x46 0x52, which is "FR". The server's record would have
    // given "US".
    char country[3] = {};
    ASSERT_EQ(TelemetryApiStatus(uploader, NetSelector("locl"), country, sizeof country), 0);
    EXPECT_STREQ(country, "FR") << "the logged-in local user's locale, not the record's";

    // Logged out, then in again silently with the token the login handed out.
    const std::string token = hub->getLoginManager(0)->getLoginToken() != nullptr
                                  ? hub->getLoginManager(0)->getLoginToken()
                                  : "";
    // The token was copied before the logout, so that the silent login does not depend on what the
    // login manager keeps afterwards.
    ASSERT_FALSE(token.empty());
    ServiceWordRequest logout{};
    // Sent while logged in, the cancel-login kind works as the logout: the server's log is
    // expected to show a logout call for it. The connection stays up.
    ASSERT_TRUE(Send(request, logout, kCancelLoginRequest)) << server.log();
    EXPECT_EQ(request.error, 0u);
    EXPECT_FALSE(net.state.IsLoggedInToServer());
    EXPECT_EQ(bound.Flag("IsLoggedInToServer"), 0);
    EXPECT_TRUE(net.state.IsConnectedToServer()) << "logged out, still connected";
    EXPECT_STREQ(net.state.GetSessionKey(), "");
    EXPECT_EQ(net.state.GetLocalUserId(), 0u) << "no user id once logged out";
    EXPECT_EQ(net.state.GetPersonaValue(0), 0u);
    // The pattern is put back, because the block was filled by the successful call before.
    block = untouched;
    EXPECT_FALSE(net.state.GetLoginParameters(0, block));
    EXPECT_EQ(std::memcmp(&block, &untouched, sizeof block), 0);
    EXPECT_EQ(TelemetryApiStatus(uploader, NetSelector("halt"), nullptr, 0), 1) << "halted with the login";

    // Zeroed first, and that matters: the copy below brings the token's characters without a
    // terminator, and the zeros after them end the text.
    ServiceTokenLoginRequest silent{};
    // The token starts the block and its type stands at byte 1024. The token has to be shorter
    // than 1024 bytes, or it would run into the type and lose its terminator.
    std::memcpy(silent.block, token.data(), token.size());
    const uint32_t tokenType = 1;
    std::memcpy(silent.block + 1024, &tokenType, 4);
    ASSERT_TRUE(Send(request, silent, kTokenLoginRequest)) << server.log();
    EXPECT_EQ(request.error, 0u) << server.log();
    EXPECT_TRUE(net.state.IsLoggedInToServer());
    // The silent login makes a web session of its own, which the last createWalUserSession search
    // in the log confirms; hence a key unlike the first.
    const std::string second = net.state.GetSessionKey();
    EXPECT_FALSE(second.empty());
    EXPECT_NE(second, key) << "the key of the new session replaces the old one";

    ServiceWordRequest disconnect{};
    // Sent while still logged in, with no logout before it. The checks below show that the
    // disconnect ends the login too: no session key, and the uploader halted.
    ASSERT_TRUE(Send(request, disconnect, 46)) << server.log();
    EXPECT_EQ(request.error, 0u);
    EXPECT_FALSE(net.state.IsConnectedToServer());
    EXPECT_LT(net.state.GetConnectionState(), 8);
    EXPECT_EQ(bound.Flag("IsConnectedToServer"), 0);
    EXPECT_FALSE(net.state.IsLoggedInToServer());
    EXPECT_STREQ(net.state.GetSessionKey(), "");
    EXPECT_EQ(TelemetryApiStatus(uploader, NetSelector("halt"), nullptr, 0), 1) << "halted with the login";

    // What the server was asked, in order.
    const std::string log = server.log();
    EXPECT_NE(log.find("UtilComponent.fetchClientConfig id="), std::string::npos) << log;
    // Each search starts where the one before was found, so the chain checks the order and not
    // just the presence. If one is missing, its position is npos, and the searches that start
    // there find nothing either: the first failing line names the missing call.
    const size_t refused = log.find("AuthenticationComponent.login id=");
    const size_t refusedError = log.find("error 0x000C0001", refused);
    // Starting behind the refusal's error skips the refused login and finds the second one.
    const size_t accepted = log.find("AuthenticationComponent.login id=", refusedError);
    const size_t persona_ = log.find("AuthenticationComponent.loginPersona id=", accepted);
    const size_t webSession = log.find("AuthenticationComponent.createWalUserSession id=", persona_);
    EXPECT_NE(refused, std::string::npos) << log;
    EXPECT_NE(refusedError, std::string::npos) << log;
    EXPECT_NE(accepted, std::string::npos) << log;
    EXPECT_NE(persona_, std::string::npos) << log;
    EXPECT_NE(webSession, std::string::npos) << log;
    const size_t loggedOut = log.find("AuthenticationComponent.logout id=", webSession);
    const size_t silentAt = log.find("AuthenticationComponent.silentLogin id=", loggedOut);
    EXPECT_NE(loggedOut, std::string::npos) << log;
    EXPECT_NE(silentAt, std::string::npos) << log;
    EXPECT_NE(log.find("AuthenticationComponent.createWalUserSession id=", silentAt), std::string::npos) << log;
    EXPECT_EQ(log.find(password), std::string::npos) << "no password in the server's log";
    // "Traceback" is the word Python prints ahead of an exception's call stack.
    EXPECT_EQ(log.find("Traceback"), std::string::npos) << log;
}

// Texts the player typed pass through the server's filter; one filter runs at a time.
TEST_F(SessionServerTest, TypedTextsComeBackFilteredOneAtATime)
{
    OnlineTestServer server;
    ASSERT_TRUE(StartSession(server)) << server.log();
    NetworkRequest request;
    ServiceWordRequest connect{};
    connect.value = 1;
    ASSERT_TRUE(Send(request, connect, kConnectRequest)) << server.log();
    ASSERT_EQ(request.error, 0u) << server.log();

    // A length of -1 takes the text up to its terminator; 4 takes just "rats" of "rats and more",
    // which comes back as four stars. The answer is cut to its buffer with the terminator
    // included: with 8 bytes, "what a " fills 7 and the terminator the eighth.
    const struct
    {
        const char* text;
        int32_t length;
        uint32_t answerBytes;
        const char* answer;
    } rows[] = {
        {"what a darn race", -1, 64, "what a **** race"},
        {"clean lap", -1, 64, "clean lap"},
        {"what a darn race", -1, 8, "what a "},
        {"rats and more", 4, 64, "****"},
    };
    for (const auto& row : rows)
    {
        // One byte more than the largest buffer of the rows, so that the byte just behind it can
        // be checked: answer[64] for most rows, answer[8] for the short one.
        char answer[65];
        std::memset(answer, '#', sizeof answer);
        ProfanityFilterRequest filter{};
        filter.head.kind = kProfanityFilterRequest;
        // Send cannot be used for this kind, as its header member is named `head`; the id and kind
        // are set by hand in the same order.
        request.Reset();
        request.NextId();
        filter.head.requestId = request.requestId;
        filter.text = row.text;
        filter.length = row.length;
        filter.answerBytes = row.answerBytes;
        filter.answer = answer;
        ASSERT_TRUE(request.Start(&filter, sizeof filter, nullptr, nullptr));
        ASSERT_TRUE(Run(request)) << server.log();
        EXPECT_EQ(request.error, 0u) << row.text;
        EXPECT_STREQ(answer, row.answer) << row.text;
        EXPECT_EQ(answer[row.answerBytes], '#') << "nothing written past the buffer";
    }

    // Two at once: the second ends with 8 at once, the first is answered.
    char first[64] = {};
    // Holds a text from the start, so the refused request can be shown to leave its buffer alone.
    char second[64] = "untouched";
    NetworkRequest requests[2];
    ProfanityFilterRequest filters[2] = {};
    char* answers[2] = {first, second};
    // Both are started with no frame between them, so the second meets the first still running.
    for (int i = 0; i < 2; ++i)
    {
        requests[i].NextId();
        filters[i].head.kind = kProfanityFilterRequest;
        filters[i].head.requestId = requests[i].requestId;
        filters[i].text = "blast it";
        filters[i].length = -1;
        filters[i].answerBytes = 64;
        // Each request has a buffer of its own; with a shared one, the check that the refused
        // request wrote nothing would be lost.
        filters[i].answer = answers[i];
        ASSERT_TRUE(requests[i].Start(&filters[i], sizeof filters[i], nullptr, nullptr));
    }
    // Both handles take their results every frame, as the game's do: a result lasts one frame, and
    // the first one's answer may come in the frame that refuses the second.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while ((requests[0].state != NetworkRequest::kDone || requests[1].state != NetworkRequest::kDone) &&
           std::chrono::steady_clock::now() < end)
    {
        Frame();
        requests[0].Update();
        requests[1].Update();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // The refused request is checked before the served one, so a timeout shows which of the two
    // did not end.
    ASSERT_EQ(requests[1].state, NetworkRequest::kDone);
    EXPECT_EQ(requests[1].error, 8u);
    ASSERT_EQ(requests[0].state, NetworkRequest::kDone) << server.log();
    EXPECT_EQ(requests[0].error, 0u);
    // Each letter of the filtered word becomes a star and the rest stays: "blast it" gives five
    // stars and " it".
    EXPECT_STREQ(first, "***** it");
    EXPECT_STREQ(second, "untouched");

    ServiceWordRequest disconnect{};
    ASSERT_TRUE(Send(request, disconnect, 46)) << server.log();
    EXPECT_EQ(request.error, 0u);
    const std::string log = server.log();
    EXPECT_NE(log.find("UtilComponent.filterForProfanity id="), std::string::npos) << log;
    EXPECT_EQ(log.find("Traceback"), std::string::npos) << log;
}

namespace
{
// What a request heard: its event records, as many bytes of each as the kind's record has.
struct Heard
{
    // Size of one record, set before the request is started. It has to be a multiple of 4, since
    // the copy in OnEvent goes into bytes / 4 words: 48 gives the 12 words of a live message, 56
    // the 14 of a fetched one.
    uint32_t bytes = 0;
    std::vector<std::vector<uint32_t>> records;
    static void OnEvent(const void* event, void* context)
    {
        // The context is the Heard handed to Start, so it must live as long as its request may
        // still report events.
        auto* heard = static_cast<Heard*>(context);
        std::vector<uint32_t> words(heard->bytes / 4);
        // Copied out, so that the test can read the record after the callback has returned.
        // Records are appended, and a Heard used for a second fetch has to be emptied first.
        std::memcpy(words.data(), event, heard->bytes);
        heard->records.push_back(words);
    }
};

// The words of a message record from the sender as the service writes them, the name's five
// words and the timestamp left out.
std::vector<uint32_t> Shape(const std::vector<uint32_t>& record)
{
    // Word 1, the message id, is left out as well, because the server chooses it; the tests check
    // it apart. What stays is the request id, the sender's id as low and high half, the tag, word
    // 11 and whatever follows. A record of 12 words gives 5 values, one of 14 gives 7. Shorter
    // records must not be passed in.
    std::vector<uint32_t> out = {record[0], record[2], record[3], record[9], record[11]};
    out.insert(out.end(), record.begin() + 12, record.end());
    return out;
}

std::string NameOf(const std::vector<uint32_t>& record)
{
    // The name takes words 4 to 8, which is 20 bytes. The extra zero byte ends a name that fills
    // them all.
    char name[21] = {};
    std::memcpy(name, &record[4], 20);
    return name;
}

// The pushed messages' attribute texts as the messaging layer's global listener hears them.
struct AttributeEar
{
    std::vector<std::string> texts;
    void heard(Fenra::Messaging::ServerMessage* message)
    {
        // Entries are taken in the map's own order, and the keys are written in decimal.
        const Fenra::Messaging::AttributeMap& map = message->getPayload().getAttributes();
        for (uint32_t i = 0; i < map.mapSize(); ++i)
            texts.push_back(std::to_string(map.entryAt(i)->key) + "=" + map.entryAt(i)->value.c_str());
    }
};
} // namespace

// Friend requests and game invites between two signed-in players through the network module's
// message kinds: a send to each, the live message heard by the listener, the boxes fetched and
// purged, the refusals, and a message whose texts pass the filter first.
TEST_F(SessionServerTest, MessagesBetweenTwoPlayersAreSentHeardFetchedAndPurged)
{
    OnlineTestServer server;
    ASSERT_TRUE(server.running()) << server.log();
    ASSERT_TRUE(server.trustAuthority());
    while (!net.module.Prepare(NetworkModule::kChannelCount))
    {
    }
    net.module.session.SetRedirector("127.0.0.1", server.port("redirector"));
    NetworkRequest request;
    ServiceWordRequest connect{};
    connect.value = 1;
    ASSERT_TRUE(Send(request, connect, kConnectRequest)) << server.log();
    ASSERT_EQ(request.error, 0u) << server.log();
    Fenra::FenraHub* hub = net.module.session.GetHub();
    ASSERT_NE(hub, nullptr);

    const std::string tag = std::to_string(reinterpret_cast<uintptr_t>(this) & 0xFFFF);
    const char* password = "slipstream-7";
    // Unlike the fixture's MakeAccount, a refusal is reported by the EXPECT inside the callback,
    // while the result says just whether an answer came.
    auto makeAccount = [&](const std::string& email, const std::string& persona) {
        Fenra::Authentication::CreateAccountParameters account(Fenra::kTemporaryMemoryGroup);
        account.setEmail(email.c_str());
        account.setPassword(password);
        account.setPersonaName(persona.c_str());
        bool made = false;
        struct Made
        {
            // Points at the lambda's own `made`, which the loop below watches; both have to be
            // alive when the callback runs.
            bool* flag;
            void done(Fenra::Authentication::CreateAccountResponse*, Fenra::Authentication::FieldValidateErrorList*,
                      uint32_t error, uint32_t)
            {
                EXPECT_EQ(error, 0u);
                *flag = true;
            }
        } target{&made};
        hub->getLoginManager(0)->getContext()->authentication->createAccount(
            nullptr, &account, Fenra::Authentication::CreateAccountJob::Callback::bind<&Made::done>(&target), 0,
            10000);
        for (int i = 0; i < 5000 && !made; ++i)
        {
            Frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return made;
    };
    // Signed in: the persona's id.
    auto signIn = [&](const std::string& email) -> uint64_t {
        // Returns 0 for any failure, so callers check for a non-zero id. It expects to begin
        // logged out, where the login request ends with 14; any other ending counts as a failure.
        ServicePlayerFlagRequest login{};
        if (!Send(request, login, kLoginRequest) || request.error != 14)
            return 0;
        ServicePasswordLoginRequest credentials{};
        Widen(credentials.email, email.c_str());
        Widen(credentials.password, password);
        if (!Send(request, credentials, kPasswordLoginRequest) || request.error != 0)
            return 0;
        const Fenra::User* user = hub->getUserManager()->getLocalUser(0);
        return user != nullptr ? user->getId() : 0;
    };
    auto signOut = [&]() {
        ServiceWordRequest logout{};
        return Send(request, logout, kCancelLoginRequest) && request.error == 0;
    };
    const std::string riderEmail = "rider" + tag + "@dov.test", rookEmail = "rook" + tag + "@dov.test";
    const std::string rider = "Rider" + tag, rook = "Rook" + tag;
    ASSERT_TRUE(makeAccount(riderEmail, rider)) << server.log();
    ASSERT_TRUE(makeAccount(rookEmail, rook)) << server.log();
    // The other player signs in first just to have its id known, and signs out again, as the test
    // uses a single local user. The sender then stays signed in for the first half.
    const uint64_t rookId = signIn(rookEmail);
    ASSERT_NE(rookId, 0u) << server.log();
    ASSERT_TRUE(signOut());
    const uint64_t riderId = signIn(riderEmail);
    ASSERT_NE(riderId, 0u) << server.log();
    ASSERT_NE(riderId, rookId);

    // Frames until the request is done, the listener taking its events on the way.
    NetworkRequest listen;
    Heard live{48, {}};
    // Takes the place of the fixture's Run while the listener is open. An event has to be picked
    // up in its frame, so the listener is updated on every turn, not only the request being waited
    // for.
    auto run = [&](NetworkRequest& r) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < end)
        {
            Frame();
            listen.Update();
            r.Update();
            if (r.state == NetworkRequest::kDone)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    };
    // Starts without waiting, which allows two requests at once and a listener that stays open.
    // With no Heard given, there is no event callback either.
    auto start = [&](NetworkRequest& r, auto& message, uint32_t kind, Heard* heard) {
        r.Reset();
        r.NextId();
        message.header.kind = kind;
        message.header.requestId = r.requestId;
        return r.Start(&message, sizeof message, heard != nullptr ? &Heard::OnEvent : nullptr, heard);
    };
    auto sendTo = [&](uint64_t user, uint32_t type, uint8_t flag) {
        UserMessageRequest m{};
        m.userId = user;
        m.type = type;
        m.flag = flag;
        return start(request, m, kSendUserMessageRequest, nullptr) && run(request);
    };
    // Reads one 32-bit word of the result by its index; memcpy avoids any demand on the alignment
    // of the result bytes.
    auto word = [](const NetworkRequest& r, uint32_t index) {
        uint32_t value = 0;
        std::memcpy(&value, r.result + index * 4, 4);
        return value;
    };
    SubscriptionMessage subscribe{};
    ASSERT_TRUE(start(listen, subscribe, kIncomingMessagesSubscription, &live));

    // A friend request to the other player, and a game invite to oneself, heard at once.
    ASSERT_TRUE(sendTo(rookId, UserMessageRequest::kFriendRequest, 1)) << server.log();
    EXPECT_EQ(request.error, 0u) << server.log();
    // The extra word is -1 here and also for the refused send further down, so it is the error
    // that tells the two apart.
    EXPECT_EQ(request.extra, -1);
    ASSERT_TRUE(sendTo(riderId, UserMessageRequest::kGameInvite, 0)) << server.log();
    EXPECT_EQ(request.error, 0u) << server.log();
    // The send can be done before the server's push of the message arrives, so the listener gets
    // more frames of its own.
    for (int i = 0; i < 2000 && live.records.empty(); ++i)
    {
        Frame();
        listen.Update();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Exactly one: the friend request went to the other player and must not be heard here.
    ASSERT_EQ(live.records.size(), 1u) << server.log();
    EXPECT_EQ(Shape(live.records[0]),
              (std::vector<uint32_t>{listen.requestId, uint32_t(riderId), uint32_t(riderId >> 32), 1, 0}));
    EXPECT_EQ(NameOf(live.records[0]), rider.substr(0, 20));
    EXPECT_NE(live.records[0][1], 0u) << "the message id";
    EXPECT_EQ(listen.state, NetworkRequest::kPending) << "the listener stays";

    // Refusals: a user nobody has; a second send while one runs.
    ASSERT_TRUE(sendTo(0x7FFF000000000001ull, UserMessageRequest::kFriendRequest, 1));
    EXPECT_EQ(request.error, 1u);
    EXPECT_EQ(request.extra, -1);
    NetworkRequest second;
    UserMessageRequest first{}, again{};
    // The type stays 0, which is the friend request, so the accepted one of these two adds a
    // second friend request to the other player's box. The count of two further down rests on it.
    first.userId = again.userId = rookId;
    ASSERT_TRUE(start(request, first, kSendUserMessageRequest, nullptr));
    ASSERT_TRUE(start(second, again, kSendUserMessageRequest, nullptr));
    ASSERT_TRUE(run(second));
    EXPECT_EQ(second.error, 8u);
    ASSERT_TRUE(run(request));
    EXPECT_EQ(request.error, 0u) << server.log();

    // A message whose texts go through the filter's local pass, sent with the messaging layer.
    auto* messaging = Fenra::MessagingAPI::getAPI(hub);
    ASSERT_NE(messaging, nullptr);
    AttributeEar ear;
    ASSERT_TRUE(messaging->addGlobalListener(Fenra::MessagingAPI::GlobalListener::bind<&AttributeEar::heard>(&ear)));
    {
        Fenra::Messaging::ClientMessage message(Fenra::kTemporaryMemoryGroup);
        message.getFlags().setBits(Fenra::Messaging::kMessageFlagFilterText);
        // Addressed to the local user itself, so the message comes back to this listener and ends
        // in this player's box.
        message.getTarget() = hub->getUserManager()->getLocalUser(0)->getObjectId();
        message.setTag(5);
        message.getAttributes().insert(1)->set("meet at the docks");
        message.getAttributes().insert(0x10000)->set("unfiltered");
        uint32_t jobId = 0;
        messaging->sendMessage(&jobId, &message, {});
        EXPECT_NE(jobId, 0u);
    }
    // The same message is heard twice, by the module's subscription as a record and by the
    // messaging layer's listener with its texts.
    for (int i = 0; i < 2000 && live.records.size() < 2; ++i)
    {
        Frame();
        listen.Update();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_EQ(live.records.size(), 2u) << server.log();
    EXPECT_EQ(live.records[1][9], 5u) << "its tag";
    // Key 0x10000 is 65536 in decimal. Both texts come back as they were sent.
    EXPECT_EQ(ear.texts, (std::vector<std::string>{"1=meet at the docks", "65536=unfiltered"}));

    // The invite and the filtered message in one's own box, by tag; purged, the box is empty.
    NetworkRequest fetch;
    Heard fetched{56, {}};
    MessageFetchRequest byTag{};
    // The match flags choose which fields count; here it is the tag alone, so the message tagged 5
    // in the same box is not returned.
    byTag.matchFlags = MessageFetchRequest::kByTag;
    byTag.tag = UserMessageRequest::kGameInvite;
    ASSERT_TRUE(start(fetch, byTag, kFetchMessagesRequest, &fetched) && run(fetch)) << server.log();
    EXPECT_EQ(fetch.error, 0u);
    EXPECT_EQ(word(fetch, 3), 1u) << "the last page was short";
    ASSERT_EQ(fetched.records.size(), 1u) << server.log();
    EXPECT_EQ(Shape(fetched.records[0]),
              (std::vector<uint32_t>{fetch.requestId, uint32_t(riderId), uint32_t(riderId >> 32), 1, 0, 0, 0}));
    // Compared apart, as Shape leaves the message id out. Equal ids show that the live record and
    // the fetched one are the same message.
    EXPECT_EQ(fetched.records[0][1], live.records[0][1]) << "the invite heard before";
    MessagePurgeRequest purgeInvites{};
    purgeInvites.matchFlags = MessageFetchRequest::kByTag;
    purgeInvites.tag = UserMessageRequest::kGameInvite;
    ASSERT_TRUE(start(request, purgeInvites, kPurgeMessagesRequest, nullptr) && run(request)) << server.log();
    EXPECT_EQ(request.error, 0u);
    EXPECT_EQ(request.extra, 0);
    // Emptied because OnEvent appends; the invite from the first fetch would otherwise still be
    // counted.
    fetched.records.clear();
    ASSERT_TRUE(start(fetch, byTag, kFetchMessagesRequest, &fetched) && run(fetch)) << server.log();
    EXPECT_EQ(fetch.error, 0u);
    // This result word is 1 after the fetches that brought records and 0 after those that found
    // none, so it tells an empty box from a served one even without looking at the events.
    EXPECT_EQ(word(fetch, 3), 0u) << "nothing left";
    EXPECT_TRUE(fetched.records.empty());

    // The other player finds the friend requests in its box and purges those of the sender.
    ASSERT_TRUE(signOut());
    ASSERT_EQ(signIn(rookEmail), rookId) << server.log();
    // No match flags, so nothing is filtered out and the whole box is returned.
    MessageFetchRequest all{};
    ASSERT_TRUE(start(fetch, all, kFetchMessagesRequest, &fetched) && run(fetch)) << server.log();
    EXPECT_EQ(fetch.error, 0u);
    // One from the first send and one from the pair sent at once. Neither the send to the unknown
    // user nor the one refused with 8 has left a message.
    ASSERT_EQ(fetched.records.size(), 2u) << server.log();
    for (uint32_t i = 0; i < 2; ++i)
    {
        // The records differ in one value: the sixth, word 12 of the record, counts the messages
        // of the page, 0 and then 1.
        EXPECT_EQ(Shape(fetched.records[i]),
                  (std::vector<uint32_t>{fetch.requestId, uint32_t(riderId), uint32_t(riderId >> 32), 0, 0, i, 0}));
        EXPECT_EQ(NameOf(fetched.records[i]), rider.substr(0, 20));
    }
    MessagePurgeRequest fromRider{};
    fromRider.matchFlags = MessagePurgeRequest::kFriendFlags;
    fromRider.senderId = riderId;
    ASSERT_TRUE(start(request, fromRider, kPurgeMessagesRequest, nullptr) && run(request)) << server.log();
    EXPECT_EQ(request.error, 0u);
    fetched.records.clear();
    ASSERT_TRUE(start(fetch, all, kFetchMessagesRequest, &fetched) && run(fetch)) << server.log();
    EXPECT_EQ(word(fetch, 3), 0u);
    EXPECT_TRUE(fetched.records.empty());
    // A purge by a sender nobody has.
    fromRider.senderId = 0x7FFF000000000001ull;
    ASSERT_TRUE(start(request, fromRider, kPurgeMessagesRequest, nullptr) && run(request));
    // An unknown sender is an error with extra -1, unlike a purge that is carried out, which ends
    // with error 0.
    EXPECT_EQ(request.error, 1u);
    EXPECT_EQ(request.extra, -1);

    // Twenty messages in one's own box come by pages of 8, 8 and 4, each record before the end.
    constexpr uint32_t kManyTag = 7;
    // Sent one after the other, each waited for, since a send started while another runs is
    // refused with 8. The player signed in now is the receiver too.
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(sendTo(rookId, kManyTag, 0) && request.error == 0) << i << server.log();
    MessageFetchRequest many{};
    many.matchFlags = MessageFetchRequest::kByTag;
    many.tag = kManyTag;
    fetched.records.clear();
    ASSERT_TRUE(start(fetch, many, kFetchMessagesRequest, &fetched) && run(fetch)) << server.log();
    EXPECT_EQ(fetch.error, 0u);
    EXPECT_EQ(word(fetch, 3), 1u) << "the last page was short";
    ASSERT_EQ(fetched.records.size(), 20u) << server.log();
    for (uint32_t i = 0; i < 20; ++i)
    {
        EXPECT_EQ(fetched.records[i][0], fetch.requestId) << i;
        EXPECT_EQ(fetched.records[i][9], kManyTag) << i;
        // The value is not a running number: it starts again on every page, one higher each time.
        // Message 7 has 0 + 7 = 7, message 8 has 1 + 0 = 1 and message 19 has 2 + 3 = 5.
        EXPECT_EQ(fetched.records[i][12], i / 8 + i % 8) << "page index plus the page's earlier messages";
        if (i > 0)
        {
            // Message ids have to rise strictly, also across the page borders, which rules out a
            // page served twice.
            EXPECT_GT(fetched.records[i][1], fetched.records[i - 1][1]) << "in the box's order";
        }
    }
    MessagePurgeRequest purgeMany{};
    purgeMany.matchFlags = MessageFetchRequest::kByTag;
    purgeMany.tag = kManyTag;
    ASSERT_TRUE(start(request, purgeMany, kPurgeMessagesRequest, nullptr) && run(request)) << server.log();
    EXPECT_EQ(request.error, 0u);
    EXPECT_EQ(server.log().find("MESSAGING_ERR"), std::string::npos);

    ServiceWordRequest disconnect{};
    ASSERT_TRUE(Send(request, disconnect, 46)) << server.log();
    const std::string log = server.log();
    // Fetch and purge are both searched from the first send on; their order among themselves is
    // not checked.
    const size_t sent = log.find("MessagingComponent.sendMessage id=");
    EXPECT_NE(sent, std::string::npos) << log;
    EXPECT_NE(log.find("MessagingComponent.fetchMessages id=", sent), std::string::npos) << log;
    EXPECT_NE(log.find("MessagingComponent.purgeMessages id=", sent), std::string::npos) << log;
    EXPECT_EQ(log.find("Traceback"), std::string::npos) << log;
}
} // namespace

// The account's requests once signed in: the share-usage consent saved and loaded as the user's
// setting, the account's options and password updated, and where the legal documents are, into
// the caller's buffers (not after a cancel).
TEST_F(SessionServerTest, ShareUsageAccountUpdatesAndTheTermsAddresses)
{
    OnlineTestServer server;
    ASSERT_TRUE(StartSession(server)) << server.log();
    NetworkRequest request;
    ServiceWordRequest connect{};
    connect.value = 1;
    ASSERT_TRUE(Send(request, connect, kConnectRequest)) << server.log();
    ASSERT_EQ(request.error, 0u) << server.log();

    // Where the legal documents are: the terms path, the privacy path and their host, each cut to
    // the buffer.
    char texts[3][ServiceRequestSlots::kTermsTextBytes];
    // The buffers start full of a letter instead of zeros, so both a missing terminator and a
    // write too far would show.
    std::memset(texts, 'x', sizeof texts);
    // Asked while connected but before any login: the addresses do not need an account.
    ServiceTermsAddressesRequest terms{};
    terms.termsPath = texts[0];
    terms.privacyPath = texts[1];
    terms.base = texts[2];
    ASSERT_TRUE(Send(request, terms, kTermsAddressesRequest)) << server.log();
    EXPECT_EQ(request.error, 0u) << server.log();
    EXPECT_STREQ(texts[0], "/legal/terms.txt");
    EXPECT_STREQ(texts[1], "/legal/privacy.txt");
    EXPECT_EQ(std::string(texts[2]), "http://127.0.0.1:" + std::to_string(server.port("http")));
    // "/legal/terms.txt" has 16 characters, so its terminator stands at index 16 and index 17 is
    // the first byte that must be left alone.
    EXPECT_EQ(texts[0][17], 'x') << "nothing written past the terminator";

    // Cancelled: the answer still ends the request, but writes nowhere. The server's log line of
    // the first ask is noted before the second goes, which a quick server answers at once.
    const size_t asked = server.log().rfind("AuthenticationComponent.getTosInfo id=");
    // Filled anew, because the first answer is still in the buffers and could not be told from a
    // late write.
    std::memset(texts, 'x', sizeof texts);
    // Started by hand, since Send would frame until the request is done and leave no moment to
    // cancel it.
    request.Reset();
    request.NextId();
    terms.header.kind = kTermsAddressesRequest;
    terms.header.requestId = request.requestId;
    // Cancelled in the frame that sends it, so however quick the server, the cancel comes first.
    ASSERT_TRUE(request.Start(&terms, sizeof terms, nullptr, nullptr));
    // No frame has been turned since Start, so no answer can have been taken yet.
    request.Cancel();
    // Both conditions are needed. A new log line shows that the server was really asked again, and
    // the pending kind back at -1 shows that the answer has been dealt with. Checking the buffers
    // sooner would prove nothing.
    ASSERT_TRUE(FrameUntil([&] {
        const std::string log = server.log();
        const size_t again = log.rfind("AuthenticationComponent.getTosInfo id=");
        return again != std::string::npos && again != asked && net.module.session.login.GetPendingKind() == -1;
    })) << server.log();
    // Compares the whole buffers and not texts, so a single written byte anywhere is found.
    for (const auto& text : texts)
        EXPECT_EQ(std::string(text, sizeof text), std::string(sizeof text, 'x'));
    // The next one is served as before.
    ASSERT_TRUE(Send(request, terms, kTermsAddressesRequest)) << server.log();
    EXPECT_EQ(request.error, 0u);
    EXPECT_STREQ(texts[0], "/legal/terms.txt");

    const std::string email = "merlin" + std::to_string(reinterpret_cast<uintptr_t>(this) & 0xFFFFFF) + "@dov.test";
    const std::string persona = "Merlin" + std::to_string(reinterpret_cast<uintptr_t>(this) & 0xFFFF);
    ASSERT_TRUE(MakeAccount(email, persona, "first-pass-1")) << server.log();
    ServicePlayerFlagRequest login{};
    ASSERT_TRUE(Send(request, login, kLoginRequest));
    ASSERT_EQ(request.error, 14u);
    ServicePasswordLoginRequest credentials{};
    Widen(credentials.email, email.c_str());
    Widen(credentials.password, "first-pass-1");
    ASSERT_TRUE(Send(request, credentials, kPasswordLoginRequest)) << server.log();
    ASSERT_EQ(request.error, 0u) << server.log();
    EXPECT_FALSE(net.state.IsTelemetryEnabled()) << "off until the player's consent is known";

    // Nothing saved yet: the account is fetched, the setting is not found, the flag stays.
    ServiceWordRequest account{};
    ASSERT_TRUE(Send(request, account, kAccountInfoRequest)) << server.log();
    EXPECT_EQ(request.error, 0u) << server.log();
    EXPECT_FALSE(net.state.IsTelemetryEnabled());
    // The login manager's own record, not a copy: the checks below see what later requests write,
    // and the test changes it by hand.
    Fenra::LoginData* data = net.module.session.GetHub()->getLoginManager(0)->getLoginData();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->optIn1, 1u) << "the server's first option starts set";
    EXPECT_EQ(data->optIn2, 0u);

    // Consent given, with the two account options; then taken back.
    ServiceSpamOptionsRequest options{};
    // These are the opposite of the starting values, 1 and 0, so both options have to change for
    // the checks to pass.
    options.otInfo = 0;
    options.shareInfo = 1;
    options.shareUsage = 1;
    ASSERT_TRUE(Send(request, options, kSpamOptionsRequest)) << server.log();
    EXPECT_EQ(request.error, 0u) << server.log();
    EXPECT_TRUE(net.state.IsTelemetryEnabled());
    EXPECT_EQ(data->optIn1, 0u);
    EXPECT_EQ(data->optIn2, 1u);

    // Loaded again with the flag cleared by hand: the stored "TRUE" sets it, and the options come
    // from the server.
    OnlineStateSeam::Telemetry(net.module).telemetryEnabled = 0;
    // Set back to the values from before the update. The account request has to write them again,
    // or the checks below fail.
    data->optIn1 = 1;
    data->optIn2 = 0;
    ASSERT_TRUE(Send(request, account, kAccountInfoRequest)) << server.log();
    EXPECT_EQ(request.error, 0u) << server.log();
    EXPECT_TRUE(net.state.IsTelemetryEnabled());
    EXPECT_EQ(data->optIn1, 0u);
    EXPECT_EQ(data->optIn2, 1u);

    options.shareUsage = 0;
    ASSERT_TRUE(Send(request, options, kSpamOptionsRequest)) << server.log();
    EXPECT_EQ(request.error, 0u);
    EXPECT_FALSE(net.state.IsTelemetryEnabled());
    // Set by hand to the opposite of what is stored, so the flag can become false only through the
    // load.
    OnlineStateSeam::Telemetry(net.module).telemetryEnabled = 1;
    ASSERT_TRUE(Send(request, account, kAccountInfoRequest)) << server.log();
    EXPECT_EQ(request.error, 0u);
    EXPECT_FALSE(net.state.IsTelemetryEnabled()) << "the stored \"FALSE\"";

    // A new password: refused with a wrong current one, then taken.
    ServiceAccountUpdateRequest update{};
    Widen(update.newPassword, "second-pass-2");
    Widen(update.password, "not-it");
    // Marks the new password as part of the update.
    update.hasNewPassword = 1;
    ASSERT_TRUE(Send(request, update, kAccountUpdateRequest)) << server.log();
    // The same error and extra word as a refused password at login, though the player is signed
    // in.
    EXPECT_EQ(request.error, 21u);
    EXPECT_EQ(uint32_t(request.extra), 0x000C0001u);
    // The new password and its mark remain in the message from the refused try; only the current
    // password is put right.
    Widen(update.password, "first-pass-1");
    ASSERT_TRUE(Send(request, update, kAccountUpdateRequest)) << server.log();
    EXPECT_EQ(request.error, 0u) << server.log();

    ServiceWordRequest disconnect{};
    // The update alone does not show that the server kept the new password, so the session is
    // ended and a fresh login has to prove it.
    ASSERT_TRUE(Send(request, disconnect, 46));
    ASSERT_TRUE(Send(request, connect, kConnectRequest)) << server.log();
    ASSERT_TRUE(Send(request, login, kLoginRequest));
    ASSERT_EQ(request.error, 14u);
    // The message still holds the first password from the login at the start.
    ASSERT_TRUE(Send(request, credentials, kPasswordLoginRequest));
    EXPECT_EQ(request.error, 21u) << "the old password is gone";
    Widen(credentials.password, "second-pass-2");
    ASSERT_TRUE(Send(request, credentials, kPasswordLoginRequest)) << server.log();
    EXPECT_EQ(request.error, 0u) << server.log();

    const std::string log = server.log();
    // The account update is searched behind the first saved setting. The settings load and the
    // account fetch are looked for anywhere in the log, with no order asked of them.
    const size_t saved = log.find("UtilComponent.userSettingsSave id=");
    EXPECT_NE(saved, std::string::npos) << log;
    EXPECT_NE(log.find("AuthenticationComponent.updateAccount id=", saved), std::string::npos) << log;
    EXPECT_NE(log.find("UtilComponent.userSettingsLoad id="), std::string::npos) << log;
    EXPECT_NE(log.find("AuthenticationComponent.getAccount id="), std::string::npos) << log;
    EXPECT_EQ(log.find("second-pass-2"), std::string::npos) << "no password in the server's log";
    EXPECT_EQ(log.find("Traceback"), std::string::npos) << log;
}
