#pragma once
// For the tests that run the whole game against the local online-services server: a run's steps,
// each called once a frame until it is done (the start screen's key pressed on the way, so the
// flow goes on to the main menu), the network module's requests sent as the flow's sign-in
// operations send them, a new player's way in, and what the game holds of the signed-in player.
#include "app/application/game_application.h"
#include "app/input/fake_input_backend.h"
#include "app/platform/platform_window.h"
#include "flow/machine/hsm_behaviour.h"
#include "flow/machine/hsm_test_graph.h"
#include "network/network_module.h"
#include "network/network_request.h"
#include "network/service_requests.h"
#include "network/services/wide_text_test_support.h"
#include "online/client/core/connection_api.h"
#include "online/client/core/fenra_hub.h"
#include "online/client/core/login_manager.h"
#include "online/client/usermanager/user_manager.h"
#include "platform/window_system.h"
#include "player/player_module.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace online_game
{
constexpr uint32_t kKeySpace = 0x20;
// Generous: a loaded machine under the sanitizers still answers a request in well under this.
constexpr auto kStepTimeout = std::chrono::seconds(30);

// One step of a run: called once a frame until it says it is done.
using Step = std::function<bool(GameApplication&)>;

struct SignInRun
{
    std::vector<Step> steps;
    size_t next = 0;
    uint32_t frames = 0;
    std::chrono::steady_clock::time_point stepStarted;
    bool timedOut = false;
    size_t timedOutStep = 0;
    input::FakeInputBackend* keyboard = nullptr;
    uint32_t startScreenFrames = 0;
    uint32_t pressedFrame = 0;
    std::string tree;

    std::string Where() const
    {
        return "step " + std::to_string(timedOutStep) + " of " + std::to_string(steps.size()) + " timed out after " +
               std::to_string(frames) + " frames; flow: " + tree;
    }
};

// The run's frame hook: the start screen's key, then the current step; the window is closed once
// every step is done or one has waited past kStepTimeout.
inline void EveryFrame(GameApplication& app, void* context)
{
    SignInRun& run = *static_cast<SignInRun*>(context);
    ++run.frames;
    if (run.frames == 1)
        run.stepStarted = std::chrono::steady_clock::now();
    const HSMBehaviour* root = app.gameLogic.flowStateMachine.GetRoot();
    run.tree = root != nullptr ? hsm_test::Describe(root) : "";
    // A key on the start screen takes the first player on to the main menu.
    if (run.keyboard != nullptr)
    {
        platform::SetForegroundWindow(PlatformWindow::GetWindowHandle());
        auto hold = run.keyboard->Lock();
        if (run.tree.find("PRESSSTART:U") != std::string::npos)
            ++run.startScreenFrames;
        if (run.pressedFrame == 0 && run.startScreenFrames == 5)
        {
            run.keyboard->SetKey(kKeySpace, true);
            run.pressedFrame = run.frames;
        }
        else if (run.pressedFrame != 0 && run.frames == run.pressedFrame + 3)
            run.keyboard->SetKey(kKeySpace, false);
    }
    if (run.next < run.steps.size())
    {
        if (run.steps[run.next](app))
        {
            ++run.next;
            run.stepStarted = std::chrono::steady_clock::now();
        }
        else if (std::chrono::steady_clock::now() - run.stepStarted > kStepTimeout)
        {
            run.timedOut = true;
            run.timedOutStep = run.next;
            run.next = run.steps.size();
        }
    }
    if (run.next >= run.steps.size())
        platform::PostWindowMessage(PlatformWindow::GetWindowHandle(), platform::WM_CLOSE, 0, 0);
}

// A request of the network module sent once, then polled until it is done; its code and extra
// word are kept.
struct Sent
{
    NetworkRequest request;
    bool started = false;
    uint32_t error = 0xFFFFFFFFu;
    int32_t extra = -1;
};

template <class Message> Step Send(Sent& sent, Message message, uint32_t kind)
{
    return [&sent, message, kind](GameApplication&) mutable
    {
        if (!sent.started)
        {
            sent.request.Reset();
            sent.request.NextId();
            message.header.kind = kind;
            message.header.requestId = sent.request.requestId;
            sent.started = true;
            sent.request.Start(&message, sizeof message, nullptr, nullptr);
            message = Message{};
        }
        sent.request.Update();
        if (sent.request.state != NetworkRequest::kDone)
            return false;
        sent.error = sent.request.error;
        sent.extra = sent.request.extra;
        return true;
    };
}

inline Step Until(std::function<bool(GameApplication&)> done)
{
    return done;
}

inline Fenra::LoginManager* Login(GameApplication& app)
{
    Fenra::FenraHub* hub = app.network.session.GetHub();
    return hub != nullptr ? hub->getLoginManager(0) : nullptr;
}

inline std::string Unique(const char* stem)
{
    static uint32_t count = 0;
    return stem + std::to_string(getpid() % 100000) + "x" + std::to_string(++count);
}

// The account a run makes.
struct Account
{
    std::string email = Unique("racer") + "@dov.test";
    std::string password = "night-Run-0451";
    std::string persona = Unique("Rook");
};

inline bool OnTheMainMenu(const SignInRun& run)
{
    return run.tree.find("MAINMENU:U") != std::string::npos;
}

// The requests of a new player's way in, as the sign-in operations send them: connect, the login
// that finds no account, the age check, the documents accepted, the account, its persona, and the
// login that now goes through. Each code is kept in `sent`, in order.
inline void AppendNewAccount(SignInRun& run, std::vector<Sent>& sent, const Account& account)
{
    sent.resize(8);
    ServiceWordRequest connect{};
    connect.value = 1;
    run.steps.push_back(Send(sent[0], connect, kConnectRequest));
    ServicePlayerFlagRequest login{};
    run.steps.push_back(Send(sent[1], login, kLoginRequest));
    ServiceWordRequest prepare{};
    run.steps.push_back(Send(sent[2], prepare, kPrepareAccountRequest));
    ServiceAccountInfoRequest age{};
    std::memcpy(age.country, "GBR", 4);
    age.day = 14;
    age.month = 3;
    age.year = 1990;
    run.steps.push_back(Send(sent[3], age, kSetAccountInfoRequest));
    ServicePlayerFlagRequest accept{};
    accept.flag = 1;
    run.steps.push_back(Send(sent[4], accept, kTermsAnswerRequest));
    ServiceCreateAccountRequest create{};
    std::memcpy(create.language, "en", 3);
    online_test::Widen(create.email, account.email.c_str());
    online_test::Widen(create.password, account.password.c_str());
    run.steps.push_back(Send(sent[5], create, kCreateAccountRequest));
    ServiceAddPersonaRequest persona{};
    online_test::Widen(persona.persona, account.persona.c_str());
    run.steps.push_back(Send(sent[6], persona, kAddPersonaRequest));
    run.steps.push_back(Send(sent[7], login, kLoginRequest));
}

// The codes a new player's way in answers when it goes through.
inline const std::vector<uint32_t> kNewAccountCodes = {0, 14, 15, 19, 16, 17, 0, 0};

inline std::vector<uint32_t> Codes(const std::vector<Sent>& sent)
{
    std::vector<uint32_t> codes;
    for (const Sent& s : sent)
        codes.push_back(s.error);
    return codes;
}

// An e-mail and password login: the login that asks for them (14), then the login with them.
inline void AppendPasswordLogin(SignInRun& run, Sent& ask, Sent& answer, const std::string& email,
                                const std::string& password)
{
    ServicePlayerFlagRequest login{};
    run.steps.push_back(Send(ask, login, kLoginRequest));
    ServicePasswordLoginRequest credentials{};
    online_test::Widen(credentials.email, email.c_str());
    online_test::Widen(credentials.password, password.c_str());
    run.steps.push_back(Send(answer, credentials, kPasswordLoginRequest));
}

// What the game holds of the signed-in player, read in one frame.
struct Identity
{
    int32_t loginState = -1;
    bool loggedIn = false;
    bool connected = false;
    std::string persona;
    std::string userName;
    uint64_t userId = 0;
    uint64_t accountId = 0;
    std::string sessionKey;
    // The hub's connection state (9 connected; 3 initialised, no connection).
    int32_t connectionState = -1;
    // The local player's name the screens show.
    std::u16string localName;
};

inline Identity ReadIdentity(GameApplication& app)
{
    Identity out;
    Fenra::LoginManager* login = Login(app);
    out.loginState = login != nullptr ? int32_t(login->getState()) : -1;
    out.loggedIn = app.networkHandle.IsLoggedInToServer();
    out.connected = app.networkHandle.IsConnectedToServer();
    const char* persona = app.networkHandle.GetLocalPersonaName(0);
    out.persona = persona != nullptr ? persona : "";
    out.sessionKey = app.networkHandle.GetSessionKey();
    Fenra::FenraHub* hub = app.network.session.GetHub();
    if (hub != nullptr && hub->getConnectionApi() != nullptr)
        out.connectionState = int32_t(hub->getConnectionApi()->getState());
    const Fenra::User* user =
        hub != nullptr && hub->getUserManager() != nullptr ? hub->getUserManager()->getLocalUser(0) : nullptr;
    if (user != nullptr)
    {
        out.userName = user->getName() != nullptr ? user->getName() : "";
        out.userId = user->getId();
        out.accountId = user->getAccountId();
    }
    if (const VX::Player::LocalPlayer* local = app.player.GetLocalPlayer(0);
        local != nullptr && local->name.GetText() != nullptr)
        out.localName = local->name.GetText();
    return out;
}

inline Step Keep(Identity& identity)
{
    return [&identity](GameApplication& app)
    {
        identity = ReadIdentity(app);
        return true;
    };
}

// Every file under the folder, read whole.
inline std::string AllFiles(const std::filesystem::path& folder)
{
    std::string all;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, ignored))
    {
        if (!entry.is_regular_file())
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        all.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return all;
}
} // namespace online_game
