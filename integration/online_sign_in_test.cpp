// The whole game, run in-process through its entry, signing a player in to the local
// online-services server (tools/online_server) that the test starts on free ports of 127.0.0.1.
// The game finds the server through its own settings (the redirector's place and the authority
// file it trusts). The first tests sign in through the network module's requests, as the sign-in
// operations of the flow send them, while the game's own flow runs to the main menu; the
// sign-in screens' tests play the screens with the keys.
#include "app/entry/game_entry.h"
#include "integration/flow_game_fixture.h"
#include "integration/flow_screen_support.h"
#include "integration/online_game_support.h"
#include "integration/profile_run_support.h"

#include "app/application/game_application.h"
#include "app/input/fake_input_backend.h"
#include "app/input/input_backend.h"
#include "app/platform/platform_window.h"
#include "flow/machine/hsm_behaviour.h"
#include "flow/machine/hsm_test_graph.h"
#include "netsdk/crypto/x509.h"
#include "network/login_parameters.h"
#include "online/client/core/online_test_server.h"
#include "player/peripherals/peripherals_module.h"
#include "player/save/save_game_block.h"
#include "player/system/virtual_keyboard.h"
#include "player/system_module.h"
#include "resource/binding/binding_path.h"
#include "resource/binding/typed_binding_readers.h"
#include "tools/world_data/flow_data.h"
#include "tools/world_data/ui_data.h"
#include "tools/world_data/sign_in_data.h"
#include "tools/world_data/ui_screen_layouts.h"
#include "ui/managers/ui_managers.h"
#include "ui/viewmodels/sign_in_params_view_model.h"
#include "ui/viewmodels/sign_in_view_model.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace online_sign_in
{
using Fenra::Testing::OnlineTestServer;
using namespace online_game;

// The server again in its folder, on the ports the game was told of. Under load a port it gave
// up may meanwhile be some other connection's own end on this machine; such a port is free again
// soon, so a start that found one taken is tried again for a while.
std::unique_ptr<OnlineTestServer> RestartServer(const std::filesystem::path& folder, const std::string& ports)
{
    auto server = std::make_unique<OnlineTestServer>(folder.string(), ports);
    for (int tries = 0; tries < 80 && !server->running() &&
                        server->log().find("address already in use") != std::string::npos;
         ++tries)
    {
        server.reset();
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        server = std::make_unique<OnlineTestServer>(folder.string(), ports);
    }
    return server;
}

class OnlineSignIn : public flow_game::Fixture
{
protected:
    void SetUp() override
    {
        EnterGame("dovgame-signin");
        PeripheralsModule::SetInputBackend(&keyboard);
        run.keyboard = &keyboard;
        options.afterFrame = EveryFrame;
        options.afterFrameContext = &run;
        // One step a frame: each result the network module publishes is there after its frame.
        options.fixedStep = true;
    }

    // The run's settings point at the server and trust its authority, read as the entry reads
    // them.
    void PointAt(const OnlineTestServer& server)
    {
        options.redirectorHost = "127.0.0.1";
        options.redirectorPort = server.port("redirector");
        authority = server.authorityFile();
        options.trustedCaPath = authority.c_str();
        char error[320] = {};
        ASSERT_TRUE(LoadGameEntryInput(options, error, sizeof error)) << error;
    }

    std::string Where() const { return run.Where(); }

    // The run, with what the game said on its log: its exit code and the log's text.
    std::pair<int, std::string> RunSaying()
    {
        testing::internal::CaptureStderr();
        const int exit = Run();
        return {exit, testing::internal::GetCapturedStderr()};
    }

    input::FakeInputBackend keyboard;
    SignInRun run;
    std::string authority;
};

// A new player makes an account from the start: the login finds none (14), the age check (15),
// the documents (19), the account's details (16), no persona yet (17); the persona is added and
// the login goes through to user state 11 with that persona, over the main menu the flow went on
// to.
TEST_F(OnlineSignIn, ANewPlayerMakesAnAccountAcceptsTheDocumentsAndSignsInWithItsPersona)
{
    OnlineTestServer server;
    ASSERT_TRUE(server.running()) << server.log();
    PointAt(server);
    const Account account;
    std::vector<Sent> sent;
    Identity identity;
    run.steps.push_back(Until([this](GameApplication&) { return OnTheMainMenu(run); }));
    AppendNewAccount(run, sent, account);
    run.steps.push_back(Keep(identity));
    const auto [exit, said] = RunSaying();
    ASSERT_EQ(exit, kExitSuccess);
    ASSERT_FALSE(run.timedOut) << Where() << "\n" << server.log();
    EXPECT_EQ(Codes(sent), kNewAccountCodes);
    EXPECT_EQ(identity.loginState, 11);
    EXPECT_TRUE(identity.loggedIn);
    EXPECT_TRUE(identity.connected);
    EXPECT_EQ(identity.persona, account.persona);
    EXPECT_EQ(identity.userName, account.persona) << "the user manager holds the persona";
    EXPECT_EQ(identity.localName, std::u16string(account.persona.begin(), account.persona.end()))
        << "the player's name on the screens";
    EXPECT_GT(identity.userId, 0u);
    EXPECT_GT(identity.accountId, 0u);
    EXPECT_GE(identity.sessionKey.size(), 32u);
    EXPECT_TRUE(OnTheMainMenu(run)) << run.tree;

    const std::string log = server.log();
    size_t at = 0;
    for (const char* command :
         {"RedirectorComponent.getServerInstance", "UtilComponent.preAuth", "UtilComponent.fetchClientConfig",
          "AuthenticationComponent.checkAgeReq", "AuthenticationComponent.getTosInfo", "GET /legal/terms.txt",
          "GET /legal/privacy.txt", "AuthenticationComponent.acceptTos",
          "AuthenticationComponent.createAccount", "AuthenticationComponent.createPersona",
          "AuthenticationComponent.loginPersona", "UtilComponent.postAuth",
          "AuthenticationComponent.createWalUserSession", "UserSessions.updateNetworkInfo"})
    {
        const size_t found = log.find(command, at);
        EXPECT_NE(found, std::string::npos) << command << " after offset " << at << " in\n" << log;
        at = found != std::string::npos ? found : at;
    }
    EXPECT_EQ(log.find(": error"), std::string::npos) << log;
    EXPECT_EQ(log.find("Traceback"), std::string::npos) << log;
    EXPECT_EQ(log.find(account.password), std::string::npos) << "no password in the server's log";
    EXPECT_EQ(AllFiles(game.parent_path()).find(account.password), std::string::npos)
        << "no password in the user folder, the game folder or the logs";
    EXPECT_EQ(said.find(account.password), std::string::npos) << "no password in the game's log";
    EXPECT_EQ(said.find(identity.sessionKey), std::string::npos) << "no session key in the game's log";
}

// A wrong password is refused with 21 and the server's AUTH_ERR_INVALID_PASSWORD as its extra
// word, the player stays signed out, and the right one then signs in.
TEST_F(OnlineSignIn, AWrongPasswordIsRefusedAndThePlayerTriesAgain)
{
    OnlineTestServer server;
    ASSERT_TRUE(server.running()) << server.log();
    PointAt(server);
    const Account account;
    std::vector<Sent> made;
    AppendNewAccount(run, made, account);
    Sent logout, ask, wrong, right;
    ServiceWordRequest player{};
    run.steps.push_back(Send(logout, player, kCancelLoginRequest));
    Identity out, in;
    run.steps.push_back(Keep(out));
    AppendPasswordLogin(run, ask, wrong, account.email, "not-the-password");
    Identity refused;
    run.steps.push_back(Keep(refused));
    // The screen asks again and the player's second try goes straight in with the credentials.
    ServicePasswordLoginRequest credentials{};
    online_test::Widen(credentials.email, account.email.c_str());
    online_test::Widen(credentials.password, account.password.c_str());
    run.steps.push_back(Send(right, credentials, kPasswordLoginRequest));
    run.steps.push_back(Keep(in));
    ASSERT_EQ(Run(), kExitSuccess);
    ASSERT_FALSE(run.timedOut) << Where() << "\n" << server.log();
    ASSERT_EQ(Codes(made), kNewAccountCodes);
    EXPECT_EQ(logout.error, 0u);
    EXPECT_FALSE(out.loggedIn);
    EXPECT_EQ(ask.error, 14u);
    EXPECT_EQ(wrong.error, 21u);
    EXPECT_EQ(uint32_t(wrong.extra), 0x000C0001u) << "AUTH_ERR_INVALID_PASSWORD";
    EXPECT_FALSE(refused.loggedIn);
    EXPECT_NE(refused.loginState, 11);
    EXPECT_TRUE(refused.connected) << "a refused password keeps the connection";
    EXPECT_EQ(right.error, 0u);
    EXPECT_EQ(in.loginState, 11);
    EXPECT_TRUE(in.loggedIn);
    EXPECT_EQ(in.persona, account.persona);
    const std::string log = server.log();
    EXPECT_NE(log.find("AuthenticationComponent.login id="), std::string::npos) << log;
    EXPECT_NE(log.find("error 0x000C0001"), std::string::npos) << log;
    EXPECT_EQ(log.find(account.password), std::string::npos);
    EXPECT_EQ(log.find("not-the-password"), std::string::npos);
    EXPECT_EQ(AllFiles(game.parent_path()).find("not-the-password"), std::string::npos);
}

// The server goes away while the player is signed in: the game falls to the disconnected state
// and stays on its menu, offline; when the server is back on the same ports the player signs in
// again.
TEST_F(OnlineSignIn, TheServerGoingAwayLeavesTheGameOfflineAndItSignsInAgainWhenItReturns)
{
    const std::filesystem::path folder = game.parent_path() / "server";
    auto server = std::make_unique<OnlineTestServer>(folder.string());
    ASSERT_TRUE(server->running()) << server->log();
    const std::string ports = server->ports();
    PointAt(*server);
    const Account account;
    std::vector<Sent> made;
    run.steps.push_back(Until([this](GameApplication&) { return OnTheMainMenu(run); }));
    AppendNewAccount(run, made, account);
    Identity before, gone;
    run.steps.push_back(Keep(before));
    run.steps.push_back(Until(
        [&server](GameApplication&)
        {
            server->stop();
            return true;
        }));
    run.steps.push_back(Until(
        [&gone](GameApplication& app)
        {
            gone = ReadIdentity(app);
            return !gone.connected && !gone.loggedIn;
        }));
    // The menu goes on offline for a while.
    uint32_t offlineFrames = 0;
    run.steps.push_back(Until(
        [this, &offlineFrames](GameApplication& app)
        {
            if (OnTheMainMenu(run) && !app.networkHandle.IsConnectedToServer())
                ++offlineFrames;
            return offlineFrames == 30;
        }));
    std::string restartLog;
    run.steps.push_back(Until(
        [&server, &folder, &ports, &restartLog](GameApplication&)
        {
            server = RestartServer(folder, ports);
            restartLog = server->log();
            return true;
        }));
    Sent connect, ask, answer;
    ServiceWordRequest word{};
    word.value = 1;
    run.steps.push_back(Send(connect, word, kConnectRequest));
    AppendPasswordLogin(run, ask, answer, account.email, account.password);
    Identity after;
    run.steps.push_back(Keep(after));
    ASSERT_EQ(Run(), kExitSuccess);
    ASSERT_FALSE(run.timedOut) << Where() << "\n" << server->log();
    ASSERT_EQ(Codes(made), kNewAccountCodes);
    EXPECT_EQ(before.loginState, 11);
    EXPECT_EQ(before.connectionState, 9);
    EXPECT_EQ(gone.connectionState, 3) << "the hub's connection fell back to no connection";
    EXPECT_FALSE(gone.connected);
    EXPECT_FALSE(gone.loggedIn);
    EXPECT_LT(gone.loginState, 11);
    EXPECT_EQ(gone.sessionKey, "") << "the key goes with the connection";
    EXPECT_EQ(offlineFrames, 30u);
    ASSERT_TRUE(server->running()) << restartLog;
    EXPECT_EQ(server->ports(), ports);
    EXPECT_EQ(connect.error, 0u) << server->log();
    EXPECT_EQ(ask.error, 14u);
    EXPECT_EQ(answer.error, 0u) << server->log();
    EXPECT_EQ(after.loginState, 11);
    EXPECT_TRUE(after.loggedIn);
    EXPECT_EQ(after.persona, account.persona);
    EXPECT_NE(after.sessionKey, before.sessionKey);
    EXPECT_EQ(after.connectionState, 9);
}

// A server whose certificate the game does not trust (no authority file given) is refused: the
// connect fails with the connection error, the log says which certificate was refused and why,
// nothing reaches the main service, and the game stays offline on its menu.
TEST_F(OnlineSignIn, AServerTheGameDoesNotTrustIsRefusedWithAClearMessage)
{
    OnlineTestServer server;
    ASSERT_TRUE(server.running()) << server.log();
    options.redirectorHost = "127.0.0.1";
    options.redirectorPort = server.port("redirector");
    Sent connect;
    Identity after;
    run.steps.push_back(Until([this](GameApplication&) { return OnTheMainMenu(run); }));
    ServiceWordRequest word{};
    word.value = 1;
    run.steps.push_back(Send(connect, word, kConnectRequest));
    run.steps.push_back(Keep(after));
    const auto [exit, said] = RunSaying();
    ASSERT_EQ(exit, kExitSuccess);
    ASSERT_FALSE(run.timedOut) << Where() << "\n" << server.log();
    EXPECT_EQ(connect.error, 1u);
    EXPECT_EQ(uint32_t(connect.extra), 0x800D0000u) << "SDK_ERR_CONN_FAILED";
    EXPECT_FALSE(after.connected);
    EXPECT_FALSE(after.loggedIn);
    EXPECT_TRUE(OnTheMainMenu(run)) << run.tree;
    EXPECT_NE(
        said.find("ProtoSsl: the certificate of 127.0.0.1 is refused: no trusted authority signed it, or it "
                  "is not valid now\n"),
        std::string::npos)
        << said;
    const std::string log = server.log();
    EXPECT_EQ(log.find("getServerInstance"), std::string::npos) << "nothing was asked over the refused link\n"
                                                                << log;
    EXPECT_EQ(log.find("UtilComponent.preAuth"), std::string::npos) << log;
}

// The login block the sign-in keeps for the next start, as the sign-in operations store it in the
// sign-in parameters once signed in: the network state's copy of the login manager's block (its
// token, token type and persona).
Step RememberTheAccount(std::string& token, uint64_t& persona)
{
    return [&token, &persona](GameApplication& app)
    {
        LoginParameters block{};
        if (!app.networkHandle.GetLoginParameters(0, block))
            return false;
        token = block.AuthToken;
        persona = block.PersonaId;
        Fenra::LoginManager* login = Login(app);
        EXPECT_EQ(persona, login != nullptr ? login->getPersonaId() : 0u) << "the persona signed in";
        app.gameLogic.GetViewModelSet().signIn.Params.SetRememberedAccount(block, false);
        return true;
    };
}

// Until the profile holding the remembered account is on disk.
Step UntilSaved()
{
    return [](GameApplication& app)
    {
        const SaveGameBlock& save = app.gameLogic.saveGame;
        return !app.gameLogic.GetViewModelSet().signIn.Params.HasChangedAccount() && !save.saveRequested &&
               !save.IsAccessingProfile();
    };
}

// The second start finds the account in the profile it loads and signs in with it (the token
// login) without asking for a password; the profile holds the token only sealed, and neither the
// token nor the password is anywhere in the user folder.
TEST_F(OnlineSignIn, ASecondStartSignsInWithTheRememberedAccountWithoutAskingAgain)
{
    OnlineTestServer server;
    ASSERT_TRUE(server.running()) << server.log();
    PointAt(server);
    const Account account;
    std::vector<Sent> made;
    std::string token;
    uint64_t persona = 0;
    run.steps.push_back(Until([this](GameApplication&) { return OnTheMainMenu(run); }));
    AppendNewAccount(run, made, account);
    // Signed out, and in again with the e-mail and password: that login hands out the token.
    Sent logout, ask, password;
    ServiceWordRequest player{};
    run.steps.push_back(Send(logout, player, kCancelLoginRequest));
    AppendPasswordLogin(run, ask, password, account.email, account.password);
    run.steps.push_back(RememberTheAccount(token, persona));
    run.steps.push_back(UntilSaved());
    ASSERT_EQ(Run(), kExitSuccess);
    ASSERT_FALSE(run.timedOut) << Where() << "\n" << server.log();
    ASSERT_EQ(Codes(made), kNewAccountCodes);
    ASSERT_EQ(password.error, 0u);
    ASSERT_GE(token.size(), 16u);
    const std::string files = AllFiles(game.parent_path() / "config");
    const std::filesystem::path profile =
        game.parent_path() / "config/dovgame/openroad/Save/Default/ZIR.7.PRV11Save";
    EXPECT_TRUE(std::filesystem::exists(profile)) << "no profile written";
    EXPECT_EQ(files.find(token), std::string::npos) << "the token is in the user folder in the clear";
    EXPECT_EQ(files.find(account.password), std::string::npos);
    const size_t loginsBefore = server.log().size();

    // The second start: the same folders, a new game in a process state as a new process has it.
    profile_run_support::ResetForNextRun();
    GlobalLoadAllFlag = 0;
    run = SignInRun{};
    run.keyboard = &keyboard;
    {
        auto hold = keyboard.Lock();
        keyboard.SetKey(kKeySpace, false);
    }
    LoginParameters remembered{};
    Sent connect, silent;
    Identity after;
    run.steps.push_back(Until(
        [this, &remembered](GameApplication& app)
        {
            if (!OnTheMainMenu(run))
                return false;
            return app.gameLogic.GetViewModelSet().signIn.Params.GetRememberedAccount(remembered);
        }));
    ServiceWordRequest word{};
    word.value = 1;
    run.steps.push_back(Send(connect, word, kConnectRequest));
    // The token login with the block the profile gave back, as the silent sign-in sends it.
    ServiceTokenLoginRequest tokenLogin{};
    run.steps.push_back(
        [&silent, &remembered, &tokenLogin](GameApplication& app)
        {
            if (!silent.started)
                std::memcpy(tokenLogin.block, &remembered, sizeof tokenLogin.block);
            return Send(silent, tokenLogin, kTokenLoginRequest)(app);
        });
    run.steps.push_back(Keep(after));
    ASSERT_EQ(Run(), kExitSuccess);
    ASSERT_FALSE(run.timedOut) << Where() << "\n" << server.log();
    EXPECT_EQ(std::string(remembered.AuthToken), token) << "the profile gave the account back";
    // The type the login manager keeps for a token of a password login.
    EXPECT_EQ(remembered.LoginType, 2u);
    EXPECT_EQ(remembered.PersonaId, persona);
    EXPECT_NE(persona, 0u);
    EXPECT_EQ(connect.error, 0u);
    EXPECT_EQ(silent.error, 0u) << server.log();
    EXPECT_EQ(after.loginState, 11);
    EXPECT_TRUE(after.loggedIn);
    EXPECT_EQ(after.persona, account.persona);
    const std::string second = server.log().substr(loginsBefore);
    EXPECT_NE(second.find("AuthenticationComponent.silentLogin id="), std::string::npos) << second;
    EXPECT_EQ(second.find("AuthenticationComponent.login id="), std::string::npos)
        << "no password was asked for";
    EXPECT_EQ(second.find(": error"), std::string::npos) << second;
}

uint32_t TrustedCount()
{
    uint32_t count = 0;
    for (const CaCertificate* c = X509TrustedList(); c != nullptr; c = c->next)
        ++count;
    return count;
}

// The authority file is trusted for the run it was given to, and dropped again at its end; a
// file whose certificate cannot be taken says so, and the game goes on with the built-in
// authorities only.
TEST_F(OnlineSignIn, TheAuthorityFileIsTrustedForItsRunAloneAndOneThatCannotBeTakenSaysSo)
{
    OnlineTestServer server;
    ASSERT_TRUE(server.running()) << server.log();
    PointAt(server);
    const uint32_t before = TrustedCount();
    uint32_t during = 0;
    run.steps.push_back([&during](GameApplication&) {
        during = TrustedCount();
        return true;
    });
    ASSERT_EQ(Run(), kExitSuccess);
    EXPECT_EQ(during, before + 1) << "the server's authority is trusted while the game runs";
    EXPECT_EQ(TrustedCount(), before) << "and no longer once it has ended";

    // A certificate block that decodes to no certificate.
    profile_run_support::ResetForNextRun();
    GlobalLoadAllFlag = 0;
    run = SignInRun{};
    run.keyboard = &keyboard;
    {
        auto hold = keyboard.Lock();
        keyboard.SetKey(kKeySpace, false);
    }
    const std::string bogus = (game.parent_path() / "bogus.pem").string();
    std::ofstream(bogus) << "-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n";
    options.trustedCaPath = bogus.c_str();
    char error[320] = {};
    ASSERT_TRUE(LoadGameEntryInput(options, error, sizeof error)) << error;
    during = 0;
    run.steps.push_back([&during](GameApplication&) {
        during = TrustedCount();
        return true;
    });
    const auto [exit, said] = RunSaying();
    ASSERT_EQ(exit, kExitSuccess);
    EXPECT_EQ(during, before);
    EXPECT_NE(said.find("dovgame: no certificate of \"" + bogus +
                        "\" could be trusted; online connections check against the built-in authorities only\n"),
              std::string::npos)
        << said;
}
} // namespace online_sign_in

namespace online_sign_in_screens
{
using namespace online_sign_in;
using Fenra::Testing::OnlineTestServer;

constexpr uint32_t kKeyTab = 0x09;
constexpr uint32_t kKeyReturn = 0x0D;

// A key down for one frame, then let go (a key still held when the next keyboard opens would
// end that one too).
Step Press(input::FakeInputBackend& keyboard, uint32_t key)
{
    auto frames = std::make_shared<uint32_t>(0);
    return [&keyboard, key, frames](GameApplication&)
    {
        auto hold = keyboard.Lock();
        ++*frames;
        keyboard.SetKey(key, *frames == 1);
        return *frames > 2;
    };
}

// The key pressed, and pressed again every few frames, until the flow runs that state: a menu
// just entered takes its first presses only once its page is up.
Step PressUntilRunning(input::FakeInputBackend& keyboard, uint32_t key, const SignInRun& run, const char* state)
{
    auto frames = std::make_shared<uint32_t>(0);
    return [&keyboard, key, &run, state, frames](GameApplication&)
    {
        auto hold = keyboard.Lock();
        if (run.tree.find(std::string(state) + ":U") != std::string::npos)
        {
            keyboard.SetKey(key, false);
            return true;
        }
        keyboard.SetKey(key, (*frames)++ % 8 == 0);
        return false;
    };
}

// The text typed into the game's window, one character message each, all in one frame.
Step Type(const std::string& text)
{
    return [text](GameApplication&)
    {
        for (char c : text)
            platform::PostWindowMessage(PlatformWindow::GetWindowHandle(), input::WM_CHAR, uintptr_t(uint8_t(c)), 1);
        return true;
    };
}

bool Running(const SignInRun& run, const char* state)
{
    return run.tree.find(std::string(state) + ":U") != std::string::npos;
}

// Until the flow's keyboard state for that control runs and the keyboard is open for typing.
Step UntilKeyboard(const SignInRun& run, const char* state)
{
    return [&run, state](GameApplication& app)
    { return Running(run, state) && app.system.GetKeyboardState() == VirtualKeyboard::kEditing; };
}

// The player types the text and ends the entry with the return key.
void AppendEntry(SignInRun& run, input::FakeInputBackend& keyboard, const char* state, const std::string& text)
{
    run.steps.push_back(UntilKeyboard(run, state));
    run.steps.push_back(Type(text));
    run.steps.push_back(Press(keyboard, kKeyReturn));
}

// A boolean the game logic binds, read by its path as the screens read it; false when it cannot
// be read.
bool BoundFlag(GameApplication& app, const char* text)
{
    DovBinding::BindingPath path;
    path.Parse(text, &app.gameLogic.bindingManager);
    uint8_t value = 0;
    DovBinding::BoolBindingReader reader(&path, &app.gameLogic.bindingManager);
    if (path.IsValid())
        reader.Read(&value);
    return path.IsValid() && !reader.HasFailed() && value != 0;
}

// What the sign-in screens hold in one frame.
struct Screens
{
    std::string returnPage;
    int32_t status = -1;
    int32_t sdkError = 0;
    uint32_t backgroundTitle = 0;
    uint32_t errorTitle = 0;
    std::string errorCodeText;
    std::u16string email;
    std::u16string emailControl;
    int32_t successResult = -1;
    int32_t failureResult = -1;
    bool remembered = false;
    bool accountChanged = false;
    // SignInState.Params.AuthenticatedWithFenra.
    bool authenticated = false;
    Identity identity;
    // The sign-in layout's texts as the screen shows them.
    std::vector<std::string> shown;
};

Step KeepScreens(Screens& out)
{
    return [&out](GameApplication& app)
    {
        DovViewModels::SignInViewModel& m = app.gameLogic.GetViewModelSet().signIn;
        out.returnPage = m.ReturnPage.GetText();
        out.status = m.Params.Status;
        out.sdkError = m.Params.SdkErrorCode;
        out.backgroundTitle = m.GeneralBackground.Title;
        out.errorTitle = m.ErrorBackground.Title;
        out.errorCodeText = m.ErrorBackground.SdkErrorText;
        out.email = m.Params.EMail.GetText();
        const FixedWideString* control = m.GetEditableText("EMail");
        out.emailControl = control != nullptr ? control->GetText() : u"<none>";
        out.successResult = m.StateResult(WorldData::kSignInSuccessLevel);
        out.failureResult = m.StateResult(WorldData::kSignInFailureLevel);
        LoginParameters block{};
        out.remembered = m.Params.GetRememberedAccount(block) && block.AuthToken[0] != '\0';
        out.accountChanged = m.Params.HasChangedAccount();
        out.authenticated = BoundFlag(app, "SignInState.Params.AuthenticatedWithFenra");
        out.identity = ReadIdentity(app);
        out.shown = flow_screens::ReadScreen(app.gameLogic, WorldData::kSignInLayout).texts;
        return true;
    };
}

// The no-persona screen: once its keyboard is open the player types the persona and ends the
// entry; then until the signed-in screen. The no-persona screen, the signed-in one and the
// persona the sign-in parameters bind there are kept.
void AppendPersonaEntry(SignInRun& run, input::FakeInputBackend& keyboard, const std::string& persona,
                        Screens& asked, Screens& in, std::u16string& boundPersona)
{
    run.steps.push_back(UntilKeyboard(run, "PERSONAKEY"));
    run.steps.push_back(KeepScreens(asked));
    run.steps.push_back(Type(persona));
    run.steps.push_back(Press(keyboard, kKeyReturn));
    run.steps.push_back(Until([&run](GameApplication&) { return Running(run, "SIGNEDWAIT"); }));
    run.steps.push_back(KeepScreens(in));
    run.steps.push_back(
        [&boundPersona](GameApplication& app)
        {
            boundPersona = app.gameLogic.GetViewModelSet().signIn.Params.Persona.GetText();
            return true;
        });
}

std::u16string Wide(const std::string& text)
{
    return std::u16string(text.begin(), text.end());
}

class SignInScreens : public OnlineSignIn
{
};

// An account made beforehand and signed out: from the main menu the profile key opens the
// sign-in; no account is remembered, so the sign-in screen asks for the e-mail address and the
// password, typed on the keyboard. A wrong one shows the incorrect-password screen with the
// address kept; the right one signs in to user state 11 with the persona, the screen says so and
// the account is remembered in the profile; accept goes back to the main menu. The next start
// signs in with the remembered account alone.
TEST_F(SignInScreens, ThePlayerSignsInOnTheScreensAWrongPasswordAsksAgainAndTheNextStartSignsInAlone)
{
    OnlineTestServer server;
    ASSERT_TRUE(server.running()) << server.log();
    PointAt(server);
    const Account account;
    std::vector<Sent> made;
    run.steps.push_back(Until([this](GameApplication&) { return OnTheMainMenu(run); }));
    AppendNewAccount(run, made, account);
    Sent logout;
    ServiceWordRequest player{};
    run.steps.push_back(Send(logout, player, kCancelLoginRequest));
    run.steps.push_back(PressUntilRunning(keyboard, kKeyTab, run, "ONLINE"));
    AppendEntry(run, keyboard, "EMAILKEY", account.email);
    Screens onLogin;
    run.steps.push_back(Until([this](GameApplication&) { return Running(run, "PASSKEY"); }));
    run.steps.push_back(KeepScreens(onLogin));
    AppendEntry(run, keyboard, "PASSKEY", "not-the-password");
    Screens wrong;
    run.steps.push_back(UntilKeyboard(run, "AGAINKEY"));
    run.steps.push_back(KeepScreens(wrong));
    AppendEntry(run, keyboard, "AGAINKEY", account.password);
    Screens in;
    run.steps.push_back(Until([this](GameApplication&) { return Running(run, "SIGNEDWAIT"); }));
    run.steps.push_back(KeepScreens(in));
    run.steps.push_back(Press(keyboard, kKeyReturn));
    run.steps.push_back(Until([this](GameApplication&) { return OnTheMainMenu(run); }));
    run.steps.push_back(UntilSaved());
    Screens back;
    run.steps.push_back(KeepScreens(back));
    const auto [exit, said] = RunSaying();
    ASSERT_EQ(exit, kExitSuccess);
    ASSERT_FALSE(run.timedOut) << Where() << "\n" << server.log();
    ASSERT_EQ(Codes(made), (std::vector<uint32_t>{0, 14, 15, 19, 16, 17, 0, 0}));
    EXPECT_EQ(logout.error, 0u);

    EXPECT_EQ(onLogin.returnPage, "PCLogin") << "the sign-in screen";
    EXPECT_EQ(onLogin.backgroundTitle, WorldData::kSignInTitleText);
    EXPECT_EQ(onLogin.emailControl, Wide(account.email)) << "the typed address in its control";
    // The screen shows its title, each field's label and the address typed; the password is not
    // typed yet, and the screen has no other field.
    ASSERT_GE(onLogin.shown.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(onLogin.shown.begin(), onLogin.shown.begin() + 5),
              (std::vector<std::string>{"SIGN IN", "E-MAIL ADDRESS", account.email, "PASSWORD", ""}));
    EXPECT_EQ(std::count(onLogin.shown.begin(), onLogin.shown.end(), "COUNTRY"), 0);
    EXPECT_FALSE(onLogin.identity.loggedIn);

    EXPECT_EQ(wrong.returnPage, "IncorrectPassword");
    EXPECT_EQ(wrong.backgroundTitle, WorldData::kIncorrectPasswordText);
    EXPECT_EQ(wrong.status, 3) << "the incorrect-password page's status";
    EXPECT_EQ(wrong.email, Wide(account.email));
    EXPECT_EQ(wrong.emailControl, Wide(account.email)) << "the address is kept on the screen";
    ASSERT_GE(wrong.shown.size(), 3u);
    EXPECT_EQ(wrong.shown[0], "THE PASSWORD IS NOT RIGHT: TYPE IT AGAIN");
    EXPECT_EQ(wrong.shown[2], account.email);
    EXPECT_FALSE(wrong.identity.loggedIn);

    EXPECT_EQ(in.returnPage, "SignedIn");
    EXPECT_EQ(in.backgroundTitle, WorldData::kSignedInText);
    EXPECT_EQ(in.identity.loginState, 11);
    EXPECT_TRUE(in.identity.loggedIn);
    EXPECT_EQ(in.identity.persona, account.persona);
    EXPECT_EQ(in.identity.userName, account.persona);
    EXPECT_EQ(in.identity.localName, Wide(account.persona));
    EXPECT_EQ(in.email, Wide(account.email)) << "the account's address, as the service gave it";
    EXPECT_EQ(in.successResult, 1) << "the bound progress of the sign-in";
    EXPECT_EQ(in.status, 0);
    EXPECT_TRUE(in.remembered) << "the account is kept for the next start";

    EXPECT_TRUE(back.identity.loggedIn) << "still signed in on the menu";
    EXPECT_FALSE(back.accountChanged) << "the profile holding the account was saved";
    const std::string log = server.log();
    EXPECT_NE(log.find("error 0x000C0001"), std::string::npos) << log;
    EXPECT_EQ(log.find("Traceback"), std::string::npos) << log;
    for (const std::string& secret : {account.password, std::string("not-the-password")})
    {
        EXPECT_EQ(log.find(secret), std::string::npos) << "no password in the server's log";
        EXPECT_EQ(said.find(secret), std::string::npos) << "no password in the game's log";
        EXPECT_EQ(AllFiles(game.parent_path()).find(secret), std::string::npos) << "nor in any file";
    }

    // The next start: the profile gives the account back, and the profile key signs in with it
    // alone; no keyboard opens and no password is asked for.
    const size_t logBefore = server.log().size();
    profile_run_support::ResetForNextRun();
    GlobalLoadAllFlag = 0;
    run = SignInRun{};
    run.keyboard = &keyboard;
    {
        auto hold = keyboard.Lock();
        keyboard.SetKey(kKeySpace, false);
    }
    bool keyboardOpened = false;
    run.steps.push_back(Until([this](GameApplication&) { return OnTheMainMenu(run); }));
    run.steps.push_back(PressUntilRunning(keyboard, kKeyTab, run, "ONLINE"));
    run.steps.push_back(Until(
        [this, &keyboardOpened](GameApplication& app)
        {
            keyboardOpened = keyboardOpened || app.system.GetKeyboardState() != VirtualKeyboard::kIdle;
            return Running(run, "SIGNEDWAIT");
        }));
    Screens again;
    run.steps.push_back(KeepScreens(again));
    ASSERT_EQ(Run(), kExitSuccess);
    ASSERT_FALSE(run.timedOut) << Where() << "\n" << server.log();
    EXPECT_FALSE(keyboardOpened) << "nothing was typed";
    EXPECT_EQ(again.returnPage, "SignedIn");
    EXPECT_EQ(again.identity.loginState, 11);
    EXPECT_EQ(again.identity.persona, account.persona);
    const std::string second = server.log().substr(logBefore);
    const size_t silent = second.find("AuthenticationComponent.silentLogin id=");
    ASSERT_NE(silent, std::string::npos) << second;
    EXPECT_EQ(second.substr(second.find(':', silent), 7), ": reply") << "the token was taken\n" << second;
    EXPECT_EQ(second.find("AuthenticationComponent.login id="), std::string::npos) << second;
}

// The server goes away while the player is signed in: the game falls back offline and the menu
// runs on. The profile key then tries to sign in again: the connection is refused, so the error
// screen shows the disconnected message of the error list with the connection's error code, and
// accept goes back to the menu, offline. With the server back on its ports, the sign-in screen
// signs the player in again.
TEST_F(SignInScreens, TheServerStoppedShowsTheDisconnectedMessageAndTheScreensSignInWhenItReturns)
{
    const std::filesystem::path folder = game.parent_path() / "server";
    auto server = std::make_unique<OnlineTestServer>(folder.string());
    ASSERT_TRUE(server->running()) << server->log();
    const std::string ports = server->ports();
    PointAt(*server);
    const Account account;
    std::vector<Sent> made;
    run.steps.push_back(Until([this](GameApplication&) { return OnTheMainMenu(run); }));
    AppendNewAccount(run, made, account);
    run.steps.push_back(Until(
        [&server](GameApplication&)
        {
            server->stop();
            return true;
        }));
    run.steps.push_back(Until([](GameApplication& app) { return !app.networkHandle.IsConnectedToServer(); }));
    run.steps.push_back(PressUntilRunning(keyboard, kKeyTab, run, "ONLINE"));
    Screens error;
    run.steps.push_back(Until([this](GameApplication&) { return Running(run, "SHOWERR"); }));
    run.steps.push_back(KeepScreens(error));
    run.steps.push_back(Press(keyboard, kKeyReturn));
    run.steps.push_back(Until([this](GameApplication&) { return OnTheMainMenu(run); }));
    Screens offline;
    run.steps.push_back(KeepScreens(offline));
    std::string restartLog;
    run.steps.push_back(Until(
        [&server, &folder, &ports, &restartLog](GameApplication&)
        {
            server = RestartServer(folder, ports);
            restartLog = server->log();
            return true;
        }));
    run.steps.push_back(PressUntilRunning(keyboard, kKeyTab, run, "ONLINE"));
    AppendEntry(run, keyboard, "EMAILKEY", account.email);
    AppendEntry(run, keyboard, "PASSKEY", account.password);
    Screens in;
    run.steps.push_back(Until([this](GameApplication&) { return Running(run, "SIGNEDWAIT"); }));
    run.steps.push_back(KeepScreens(in));
    ASSERT_EQ(Run(), kExitSuccess);
    ASSERT_FALSE(run.timedOut) << Where() << "\n" << server->log() << restartLog;
    ASSERT_EQ(Codes(made), (std::vector<uint32_t>{0, 14, 15, 19, 16, 17, 0, 0}));

    EXPECT_EQ(error.returnPage, "ShowError");
    EXPECT_EQ(error.status, 1) << "the display code of a refused connection";
    EXPECT_EQ(uint32_t(error.sdkError), 0x800D0000u) << "SDK_ERR_CONN_FAILED";
    EXPECT_EQ(error.errorTitle, WorldData::kNotConnectedText) << "the disconnected message";
    EXPECT_EQ(error.errorCodeText, "800d0000") << "the code the error screen shows";
    EXPECT_EQ(error.failureResult, 2) << "the bound progress: failed";
    EXPECT_FALSE(error.identity.connected);
    EXPECT_FALSE(error.identity.loggedIn);
    EXPECT_FALSE(offline.identity.connected) << "back on the menu, offline";

    ASSERT_TRUE(server->running()) << restartLog;
    EXPECT_EQ(in.returnPage, "SignedIn");
    EXPECT_EQ(in.identity.loginState, 11);
    EXPECT_EQ(in.identity.persona, account.persona);
    EXPECT_EQ(in.identity.connectionState, 9);
}

// An account made without its persona and signed out: the sign-in finds no persona, so the
// no-persona screen asks for one on the keyboard; the account takes it and the player is signed
// in under it, which the sign-in parameters' bound persona and the screen show.
TEST_F(SignInScreens, AnAccountWithoutAPersonaNamesOneOnTheScreenAndSignsInUnderIt)
{
    OnlineTestServer server;
    ASSERT_TRUE(server.running()) << server.log();
    PointAt(server);
    const Account account;
    std::vector<Sent> made;
    run.steps.push_back(Until([this](GameApplication&) { return OnTheMainMenu(run); }));
    AppendNewAccount(run, made, account);
    // Only as far as the account: no persona is added and no login follows.
    run.steps.resize(run.steps.size() - 2);
    Sent logout;
    ServiceWordRequest player{};
    run.steps.push_back(Send(logout, player, kCancelLoginRequest));
    run.steps.push_back(PressUntilRunning(keyboard, kKeyTab, run, "ONLINE"));
    AppendEntry(run, keyboard, "EMAILKEY", account.email);
    AppendEntry(run, keyboard, "PASSKEY", account.password);
    Screens asked, in;
    std::u16string boundPersona;
    AppendPersonaEntry(run, keyboard, account.persona, asked, in, boundPersona);
    ASSERT_EQ(Run(), kExitSuccess);
    ASSERT_FALSE(run.timedOut) << Where() << "\n" << server.log();
    made.resize(6);
    ASSERT_EQ(Codes(made), (std::vector<uint32_t>{0, 14, 15, 19, 16, 17}));
    EXPECT_EQ(asked.returnPage, "NoPersona");
    EXPECT_EQ(asked.backgroundTitle, WorldData::kNoPersonaText);
    EXPECT_FALSE(asked.identity.loggedIn);
    EXPECT_EQ(in.returnPage, "SignedIn");
    EXPECT_EQ(in.identity.loginState, 11);
    EXPECT_EQ(in.identity.persona, account.persona);
    EXPECT_EQ(in.identity.userName, account.persona);
    EXPECT_EQ(boundPersona, Wide(account.persona)) << "SignInState.Params.Persona";
    const std::string log = server.log();
    EXPECT_NE(log.find("AuthenticationComponent.createPersona"), std::string::npos) << log;
}

// A server that names its own QoS service as the ping site: the game measures its connection
// once connected and sends the network quality report with the site reached, its latency, the
// two bandwidth figures and the NAT type; the server's log says what was reached and never the
// figures.
TEST_F(SignInScreens, TheNetworkQualityReportCarriesWhatTheGameMeasuredAtTheServersQosService)
{
    OnlineTestServer server(std::vector<std::string>{"--qos-sites"});
    ASSERT_TRUE(server.running()) << server.log();
    PointAt(server);
    const Account account;
    std::vector<Sent> made;
    run.steps.push_back(Until([this](GameApplication&) { return OnTheMainMenu(run); }));
    AppendNewAccount(run, made, account);
    int32_t latency = -1;
    uint32_t natType = 99;
    uint32_t figure1 = 0;
    uint32_t figure2 = 0;
    run.steps.push_back(Until(
        [&](GameApplication& app)
        {
            Fenra::FenraHub* hub = app.network.session.GetHub();
            Fenra::ConnectionApi* connection = hub != nullptr ? hub->getConnectionApi() : nullptr;
            if (connection == nullptr || !connection->isNetworkMeasured())
                return false;
            const int32_t* local = connection->getPingSiteLatencies().find("local");
            latency = local != nullptr ? *local : -1;
            natType = uint32_t(connection->getNetworkQosData().getNatType());
            figure1 = connection->getNetworkQosData().getQosFigure1();
            figure2 = connection->getNetworkQosData().getQosFigure2();
            return true;
        }));
    run.steps.push_back(Until([&server](GameApplication&)
                              { return server.log().find("1 of 1 ping sites reached") != std::string::npos; }));
    ASSERT_EQ(Run(), kExitSuccess);
    ASSERT_FALSE(run.timedOut) << Where() << "\n" << server.log();
    ASSERT_EQ(Codes(made), (std::vector<uint32_t>{0, 14, 15, 19, 16, 17, 0, 0}));
    EXPECT_GE(latency, 0);
    EXPECT_LT(latency, 0xFFF0FFF) << "the site was reached";
    EXPECT_NE(natType, 4u) << "the firewall was classified";
    EXPECT_GT(figure1, 0u);
    EXPECT_GT(figure2, 0u);
    const std::string log = server.log();
    EXPECT_NE(log.find("1 of 1 ping sites reached, NAT type known"), std::string::npos) << log;
    EXPECT_EQ(log.find(std::to_string(figure1)), std::string::npos) << "no figure in the log";
}

constexpr uint32_t kKeyLeft = 0x25;
constexpr uint32_t kKeyUp = 0x26;
constexpr uint32_t kKeyDown = 0x28;

// What a menu of the UI shows: its items' texts and the item with the focus.
struct MenuSeen
{
    std::vector<std::u16string> items;
    int32_t focused = -2;
};

MenuSeen SeeMenu(GameApplication& app, const char* name)
{
    MenuSeen seen;
    UIManagers* ui = app.gameLogic.uiManagers;
    const UIMenu* menu = ui != nullptr ? ui->menus.FindMenu(name) : nullptr;
    if (menu == nullptr)
        return seen;
    for (uint32_t i = 0; i < menu->itemCount; ++i)
        seen.items.push_back(menu->items[i].Text.GetText());
    seen.focused = menu->GetFocusedIndex();
    return seen;
}

// Until the flow runs the menu state and its menus are filled; what they show is kept.
Step UntilMenus(const SignInRun& run, const char* state, std::vector<const char*> names, std::vector<MenuSeen>& out)
{
    return [&run, state, names, &out](GameApplication& app)
    {
        if (!Running(run, state))
            return false;
        out.clear();
        for (const char* name : names)
        {
            out.push_back(SeeMenu(app, name));
            if (out.back().items.empty())
                return false;
        }
        return true;
    };
}

void AppendPresses(SignInRun& run, input::FakeInputBackend& keyboard, uint32_t key, uint32_t times)
{
    for (uint32_t i = 0; i < times; ++i)
        run.steps.push_back(Press(keyboard, key));
}

// The details the player chose, as the account requests take them from the sign-in parameters.
struct Details
{
    std::string country;
    std::string language;
    int32_t day = 0;
    int32_t month = 0;
    int32_t year = 0;
};

Step KeepDetails(Details& out)
{
    return [&out](GameApplication& app)
    {
        const DovViewModels::SignInParamsViewModel& p = app.gameLogic.GetViewModelSet().signIn.Params;
        out.country = p.Country.GetText();
        out.language = p.Language.GetText();
        out.day = p.BirthDay;
        out.month = p.BirthMonth;
        out.year = p.BirthYear;
        return true;
    };
}

// A new player makes the account on the screens. The sign-in screen's address is left empty, so
// the account is made: the country, language and birth date are chosen from their lists with the
// arrow keys (the countries sorted by name, the languages as listed, the birth date's year thirty
// back and its month one back), the terms are accepted, the address and password are typed, the
// persona is named, and the player is signed in under it: user state 11, the user manager and the
// screens hold the persona, and back on the menu the player stays signed in.
TEST_F(SignInScreens, ANewPlayerMakesTheAccountOnTheScreensAndIsSignedInUnderItsPersona)
{
    OnlineTestServer server;
    ASSERT_TRUE(server.running()) << server.log();
    PointAt(server);
    const Account account;
    std::time_t now = std::time(nullptr);
    std::tm today{};
    localtime_r(&now, &today);
    run.steps.push_back(Until([this](GameApplication&) { return OnTheMainMenu(run); }));
    run.steps.push_back(PressUntilRunning(keyboard, kKeyTab, run, "ONLINE"));
    // No address: the player has no account.
    run.steps.push_back(UntilKeyboard(run, "EMAILKEY"));
    run.steps.push_back(Press(keyboard, kKeyReturn));
    std::vector<MenuSeen> countries, languages, date;
    Screens details;
    run.steps.push_back(UntilMenus(run, "COUNTRYMENU", {"SignInStateList"}, countries));
    run.steps.push_back(KeepScreens(details));
    run.steps.push_back(Press(keyboard, kKeyUp));
    run.steps.push_back(Press(keyboard, kKeyReturn));
    run.steps.push_back(UntilMenus(run, "LANGUAGEMENU", {"SignInStateList"}, languages));
    run.steps.push_back(Press(keyboard, kKeyDown));
    run.steps.push_back(Press(keyboard, kKeyReturn));
    run.steps.push_back(
        UntilMenus(run, "BIRTHMENU", {"SignInStateDateDay", "SignInStateDateMonth", "SignInStateDateYear"}, date));
    // From the day's menu left wraps round to the year's, and left again goes to the month's.
    run.steps.push_back(Press(keyboard, kKeyLeft));
    AppendPresses(run, keyboard, kKeyUp, 30);
    run.steps.push_back(Press(keyboard, kKeyLeft));
    run.steps.push_back(Press(keyboard, kKeyUp));
    std::vector<MenuSeen> picked;
    run.steps.push_back(
        UntilMenus(run, "BIRTHMENU", {"SignInStateDateDay", "SignInStateDateMonth", "SignInStateDateYear"}, picked));
    run.steps.push_back(Press(keyboard, kKeyReturn));
    Screens terms;
    Details chosen;
    Identity beforeTerms;
    std::u16string termsText;
    int32_t termsLines = -1;
    run.steps.push_back(Until([this](GameApplication&) { return Running(run, "TERMSWAIT"); }));
    run.steps.push_back(KeepScreens(terms));
    run.steps.push_back(
        [&termsText, &termsLines](GameApplication& app)
        {
            DovViewModels::SignInViewModel& m = app.gameLogic.GetViewModelSet().signIn;
            const DovViewModels::SignInMessageViewModel* message = m.FindMessage("TofS");
            termsLines = message != nullptr ? message->LineCount : -2;
            for (uint32_t i = 0; i < uint32_t(m.Params.TofSLines.count); ++i)
                termsText += m.Params.TofSLines.Get(i)->GetText();
            return true;
        });
    run.steps.push_back(KeepDetails(chosen));
    run.steps.push_back(Keep(beforeTerms));
    run.steps.push_back(Press(keyboard, kKeyReturn));
    std::u16string privacyText;
    run.steps.push_back(Until([this](GameApplication&) { return Running(run, "PRIVACYWAIT"); }));
    run.steps.push_back(
        [&privacyText](GameApplication& app)
        {
            const DovViewModels::SignInParamsViewModel& p = app.gameLogic.GetViewModelSet().signIn.Params;
            for (uint32_t i = 0; i < uint32_t(p.PrivacyLines.count); ++i)
                privacyText += p.PrivacyLines.Get(i)->GetText();
            return true;
        });
    run.steps.push_back(Press(keyboard, kKeyReturn));
    AppendEntry(run, keyboard, "NEWMAILKEY", account.email);
    Screens newAccount;
    run.steps.push_back(Until([this](GameApplication&) { return Running(run, "NEWPASSKEY"); }));
    run.steps.push_back(KeepScreens(newAccount));
    AppendEntry(run, keyboard, "NEWPASSKEY", account.password);
    Screens asked, in;
    std::u16string boundPersona;
    AppendPersonaEntry(run, keyboard, account.persona, asked, in, boundPersona);
    run.steps.push_back(Press(keyboard, kKeyReturn));
    run.steps.push_back(Until([this](GameApplication&) { return OnTheMainMenu(run); }));
    run.steps.push_back(UntilSaved());
    Screens back;
    run.steps.push_back(KeepScreens(back));
    const auto [exit, said] = RunSaying();
    ASSERT_EQ(exit, kExitSuccess);
    ASSERT_FALSE(run.timedOut) << Where() << "\n" << server.log();

    EXPECT_EQ(details.returnPage, "PCCreateStep1Page2") << "the account's details screen";
    EXPECT_EQ(details.backgroundTitle, WorldData::kAccountDetailsText);
    ASSERT_EQ(countries.size(), 1u);
    EXPECT_EQ(countries[0].items, (std::vector<std::u16string>{u"France", u"Germany", u"United Kingdom",
                                                               u"United States"}))
        << "the countries by name";
    EXPECT_EQ(countries[0].focused, 2) << "the list's first item, the United Kingdom, chosen first";
    ASSERT_EQ(languages.size(), 1u);
    EXPECT_EQ(languages[0].items, (std::vector<std::u16string>{u"English", u"Fran\u00e7ais", u"Deutsch"}))
        << "the languages as the list holds them";
    EXPECT_EQ(languages[0].focused, 0);
    ASSERT_EQ(date.size(), 3u);
    EXPECT_EQ(date[0].items.size(), 31u) << "the days";
    EXPECT_EQ(date[0].items[0], u"1");
    EXPECT_EQ(date[0].focused, today.tm_mday - 1) << "today's day";
    EXPECT_EQ(date[1].items.size(), 12u) << "the months";
    EXPECT_EQ(date[1].items[0], u"January");
    EXPECT_EQ(date[1].items[11], u"December");
    EXPECT_EQ(date[1].focused, today.tm_mon) << "today's month";
    EXPECT_EQ(date[2].items.size(), 126u) << "the years, the last 125 and this one";
    EXPECT_EQ(date[2].items.back(), Wide(std::to_string(today.tm_year + 1900)));
    EXPECT_EQ(date[2].focused, 125) << "this year";
    const int32_t month = today.tm_mon == 0 ? 12 : today.tm_mon;
    ASSERT_EQ(picked.size(), 3u);
    EXPECT_EQ(picked[2].focused, 95) << "thirty years back";
    EXPECT_EQ(picked[1].focused, month - 1) << "a month back";

    EXPECT_EQ(chosen.country, "de") << "Germany, one up from the United Kingdom";
    EXPECT_EQ(chosen.language, "fr") << "French, one down from English";
    EXPECT_EQ(chosen.year, today.tm_year + 1900 - 30);
    EXPECT_EQ(chosen.month, month);
    EXPECT_GE(chosen.day, 1);
    EXPECT_LE(chosen.day, today.tm_mday);
    EXPECT_EQ(terms.returnPage, "ReviewT&C") << "the terms' screen, under their text's";
    EXPECT_EQ(termsText.rfind(u"Terms of service of the local dovgame server.", 0), 0u)
        << "the terms the service holds, as the screen shows them";
    EXPECT_GE(termsLines, 1) << "the message's lines";
    EXPECT_EQ(privacyText.rfind(u"Privacy notice of the local dovgame server.", 0), 0u)
        << "then the privacy notice";
    EXPECT_EQ(terms.backgroundTitle, WorldData::kTermsText);
    EXPECT_FALSE(beforeTerms.loggedIn);
    EXPECT_FALSE(terms.authenticated) << "not signed in while the terms show";
    EXPECT_EQ(newAccount.returnPage, "CreateNewAccount");
    EXPECT_EQ(newAccount.backgroundTitle, WorldData::kNewAccountText);
    EXPECT_EQ(asked.returnPage, "NoPersona");

    EXPECT_EQ(in.returnPage, "SignedIn");
    EXPECT_EQ(in.backgroundTitle, WorldData::kSignedInText);
    EXPECT_EQ(in.identity.loginState, 11);
    EXPECT_TRUE(in.identity.loggedIn);
    EXPECT_TRUE(in.identity.connected);
    EXPECT_EQ(in.identity.persona, account.persona);
    EXPECT_EQ(in.identity.userName, account.persona) << "the user manager holds the persona";
    EXPECT_GT(in.identity.userId, 0u);
    EXPECT_GT(in.identity.accountId, 0u);
    EXPECT_EQ(in.identity.localName, Wide(account.persona)) << "the player's name on the screens";
    EXPECT_EQ(boundPersona, Wide(account.persona)) << "SignInState.Params.Persona";
    EXPECT_EQ(in.email, Wide(account.email)) << "the account's address, as the service gave it";
    EXPECT_EQ(in.successResult, 1);
    EXPECT_TRUE(in.authenticated) << "the bound sign-in";
    EXPECT_TRUE(back.identity.loggedIn) << "still signed in on the menu";
    EXPECT_EQ(back.identity.persona, account.persona);

    const std::string log = server.log();
    size_t at = 0;
    for (const char* command :
         {"UtilComponent.preAuth", "AuthenticationComponent.checkAgeReq", "AuthenticationComponent.getTosInfo",
          "GET /legal/terms.txt", "AuthenticationComponent.getTosInfo", "GET /legal/terms.txt",
          "GET /legal/privacy.txt", "AuthenticationComponent.acceptTos", "AuthenticationComponent.createAccount",
          "AuthenticationComponent.login id=", "AuthenticationComponent.createPersona",
          "AuthenticationComponent.loginPersona"})
    {
        const size_t found = log.find(command, at);
        ASSERT_NE(found, std::string::npos) << command << " after offset " << at << " in\n" << log;
        const std::string line = log.substr(found, log.find('\n', found) - found);
        EXPECT_TRUE(line.find(": error") == std::string::npos) << line << " was refused";
        at = found;
    }
    EXPECT_NE(log.find("age check for country DE: adult"), std::string::npos)
        << "the country chosen reached the service\n" << log;
    EXPECT_EQ(log.find("Traceback"), std::string::npos) << log;
    EXPECT_EQ(log.find(account.password), std::string::npos) << "no password in the server's log";
    EXPECT_EQ(said.find(account.password), std::string::npos) << "no password in the game's log";
    EXPECT_EQ(AllFiles(game.parent_path()).find(account.password), std::string::npos) << "nor in any file";

    // The next start signs in with the account made on the screens alone, by its token.
    const size_t logBefore = server.log().size();
    profile_run_support::ResetForNextRun();
    GlobalLoadAllFlag = 0;
    run = SignInRun{};
    run.keyboard = &keyboard;
    {
        auto hold = keyboard.Lock();
        keyboard.SetKey(kKeySpace, false);
    }
    run.steps.push_back(Until([this](GameApplication&) { return OnTheMainMenu(run); }));
    run.steps.push_back(PressUntilRunning(keyboard, kKeyTab, run, "ONLINE"));
    run.steps.push_back(Until([this](GameApplication&) { return Running(run, "SIGNEDWAIT"); }));
    Screens again;
    run.steps.push_back(KeepScreens(again));
    ASSERT_EQ(Run(), kExitSuccess);
    ASSERT_FALSE(run.timedOut) << Where() << "\n" << server.log();
    EXPECT_EQ(again.returnPage, "SignedIn");
    EXPECT_EQ(again.identity.persona, account.persona);
    const std::string second = server.log().substr(logBefore);
    const size_t silent = second.find("AuthenticationComponent.silentLogin id=");
    ASSERT_NE(silent, std::string::npos) << second;
    EXPECT_EQ(second.substr(second.find(':', silent), 7), ": reply") << "the token was taken\n" << second;
}
} // namespace online_sign_in_screens
