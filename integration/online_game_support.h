#pragma once
// For the tests that run the whole game against the local online-services server: a run's steps,
// each called once a frame until it is done (the start screen's key pressed on the way, so the
// flow goes on to the main menu), the network module's requests sent as the flow's sign-in
// operations send them, a new player's way in, and what the game holds of the signed-in player.
#include "app/application/game_application.h"
#include "app/input/fake_input_backend.h"
#include "app/input/input_element_names.h"
#include "app/platform/platform_window.h"
#include "flow/machine/hsm_behaviour.h"
#include "flow/machine/hsm_test_graph.h"
#include "network/loopback_address_test_support.h"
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
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace online_game
{
constexpr uint32_t kKeySpace = 0x20;
// Generous: a loaded machine under the sanitizers still answers a request in well under this, and
// a step that waits out the lobby's wall-clock countdown (20 seconds, then 5 to choose a car) still
// has as long again for the frames around it.
constexpr auto kStepTimeout = std::chrono::seconds(90);
// The same again in the game's own time, for a step that waits on it (a results screen's time,
// a race's time limit): these games run fixed steps of 1/60 s, and a starved machine runs them
// slower than the wall clock. A step times out only once it has had both.
constexpr uint32_t kStepTimeoutFrames = 90u * 60u;

// One step of a run: called once a frame until it says it is done.
using Step = std::function<bool(GameApplication&)>;

struct SignInRun
{
    std::vector<Step> steps;
    size_t next = 0;
    uint32_t frames = 0;
    std::chrono::steady_clock::time_point stepStarted;
    uint32_t stepFrames = 0;
    bool timedOut = false;
    size_t timedOutStep = 0;
    input::FakeInputBackend* keyboard = nullptr;
    uint32_t startScreenFrames = 0;
    uint32_t pressedFrame = 0;
    std::string tree;
    // Every flow state that has run (node ids), as the state machine tells of them: a state can
    // come and go within one frame, before the tree shows it.
    std::set<std::string> ran;
    // The last states to start, in order, each with its frame: what a timed-out step's message
    // shows of how the flow got where it is.
    std::vector<std::string> lastStarted;

    void NoteStarted(const std::string& id)
    {
        constexpr size_t kKept = 24;
        if (lastStarted.size() == kKept)
            lastStarted.erase(lastStarted.begin());
        lastStarted.push_back(id + "@" + std::to_string(frames));
    }

    std::string Where() const
    {
        std::string started;
        for (const std::string& s : lastStarted)
            started += (started.empty() ? "" : " ") + s;
        return "step " + std::to_string(timedOutStep) + " of " + std::to_string(steps.size()) + " timed out after " +
               std::to_string(frames) + " frames; flow: " + tree + "; the last states started: " + started;
    }
};

inline void NoteRunState(void* context, const HSMBehaviour& b)
{
    char id[13];
    DovCore::UniqueId::ToString(DovCore::UniqueId(b.node != nullptr ? b.node->nodeId : 0), id);
    SignInRun& run = *static_cast<SignInRun*>(context);
    run.ran.insert(id);
    if (b.runState == kHSMUpdating)
        run.NoteStarted(id);
}

// The run's frame hook: the start screen's key, then the current step; the window is closed once
// every step is done or one has waited past kStepTimeout.
inline void EveryFrame(GameApplication& app, void* context)
{
    SignInRun& run = *static_cast<SignInRun*>(context);
    ++run.frames;
    if (run.frames == 1)
    {
        run.stepStarted = std::chrono::steady_clock::now();
        app.gameLogic.flowStateMachine.SetStateTrace(NoteRunState, &run);
    }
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
        ++run.stepFrames;
        if (run.steps[run.next](app))
        {
            ++run.next;
            run.stepStarted = std::chrono::steady_clock::now();
            run.stepFrames = 0;
        }
        else if (std::chrono::steady_clock::now() - run.stepStarted > kStepTimeout &&
                 run.stepFrames > kStepTimeoutFrames)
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

// A key of the player's keyboard by its element name.
inline uint32_t KeyboardKey(const char* name)
{
    const int32_t key = FindElementByName(InputDeviceKeyboard, name);
    return key >= 0 ? uint32_t(key) : 0;
}

// The key held for a few frames and let go; done once it is up again.
inline Step Press(SignInRun& run, const char* name)
{
    return [&run, key = KeyboardKey(name), frame = 0](GameApplication&) mutable
    {
        ++frame;
        auto hold = run.keyboard->Lock();
        run.keyboard->SetKey(key, frame <= 4);
        return frame > 6;
    };
}

inline Step UntilInFlow(const SignInRun& run, const std::string& state)
{
    return [&run, state](GameApplication&) { return run.tree.find(state + ":U") != std::string::npos; };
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

// Whole games against the local server, each in a child process of its own (the test's process
// forks them): its own user folders, both in the world folder the data tool writes, both started
// with the settings a player gives ("--fixed-step --redirector 127.0.0.1:PORT --trusted-ca FILE").
// Only the files that run the programs are told where the data tool is.
#ifdef DOV_WORLD_DATA_PROGRAM
#include "app/entry/game_entry.h"
#include "app/entry/game_run_test_support.h"
#include "integration/flow_game_fixture.h"
#include "online/client/core/online_test_server.h"
#include "player/peripherals/peripherals_module.h"
#include "ui/pages/page_game_links.h"
#include "ui/pages/page_runner_host.h"

#include "netsdk/base/socket_layer.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>

namespace online_game
{
namespace fs = std::filesystem;
using Fenra::Testing::OnlineTestServer;

using online_test::FreeLoopbackAddress;
using online_test::kPeerPorts;

// Once the game's socket layer is up, its sockets are bound on the address, which it also tells
// the online services as its own.
inline Step UseAddress(uint32_t address)
{
    return [address](GameApplication&)
    { return SocketControl(nullptr, NetSelector("ladr"), int32_t(address), nullptr, nullptr) == 0; };
}

// Generous: two sanitised games and the server share a loaded machine, where a game that waits
// out a results screen's 45 s of its own time may run it at a third of the wall clock.
constexpr auto kGameTimeLimit = std::chrono::seconds(480);

inline size_t ChildThreadCount()
{
    std::error_code error;
    const fs::directory_iterator tasks("/proc/self/task", error);
    return error ? 0 : size_t(std::distance(tasks, fs::directory_iterator()));
}

inline std::string ReadWhole(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Where the two games tell each other how far they have got: a file a game writes, which the
// other waits for.
struct Meeting
{
    fs::path folder;
    void Mark(const std::string& what) const { std::ofstream(folder / what) << what; }
    bool Marked(const std::string& what) const { return fs::exists(folder / what); }
};

// One of the two games, in its child process: the run's steps, its keyboard and its settings.
struct ChildGame
{
    std::string name;
    SignInRun run;
    input::FakeInputBackend keyboard;
    GameEntryOptions options;
    int exitCode = -1;
};

// The page actions' links of the running game, as the screens reach them.
inline PageGameLinks* Links(GameApplication& app)
{
    PageRunnerHost* pages = app.gameLogic.pageRunner;
    return pages != nullptr ? pages->runner.game : nullptr;
}

inline Step MarkStep(const Meeting& meeting, const std::string& what)
{
    return [meeting, what](GameApplication&)
    {
        meeting.Mark(what);
        return true;
    };
}

inline Step UntilMarked(const Meeting& meeting, const std::string& what)
{
    return [meeting, what](GameApplication&) { return meeting.Marked(what); };
}

// The main menu's online keys: make an online race, find one by matchmaking, go back into the
// lobby of the online race the player is in (F1).
constexpr uint32_t kKeyCreateRace = 0xA1;
constexpr uint32_t kKeyQuickJoin = 0x08;
constexpr uint32_t kKeyToLobby = 0x70;
// The menus' and the lobby's accept key.
constexpr uint32_t kKeyAccept = 0x0D;

// Whether a main menu key is down in this frame of a press repeated until the flow's state for
// it has run: three frames in every twenty while the menu is up (a menu just opened takes a press
// only once its page is in; a state can come and go within one frame, so the run's notes of the
// states that ran decide, not the tree).
inline bool PressAgainUntilRun(const SignInRun& run, const char* state, uint32_t frames)
{
    return run.ran.count(state) == 0 && OnTheMainMenu(run) && frames % 20 < 3;
}

// The flow's lobby of an online game runs.
inline bool InTheLobby(const SignInRun& run)
{
    return run.tree.find("LOBBY:U") != std::string::npos;
}

// The player presses the key on the main menu until the flow's state for it (NETCREATE or
// NETQJOIN) has run: done once `reached` holds and the game is in the game's lobby or back on the
// main menu. Whether the state ran is kept.
inline Step PressOnTheMainMenu(ChildGame& game, uint32_t key, const char* state, bool& ran,
                               std::function<bool(GameApplication&)> reached)
{
    return [&game, key, state, &ran, reached, frames = 0u](GameApplication& app) mutable
    {
        ++frames;
        {
            auto hold = game.keyboard.Lock();
            game.keyboard.SetKey(key, PressAgainUntilRun(game.run, state, frames));
        }
        ran = ran || game.run.ran.count(state) != 0;
        return ran && (OnTheMainMenu(game.run) || InTheLobby(game.run)) && reached(app);
    };
}

// In the lobby the player presses accept (ready) until the lobby has run its start (NETLAUNCH):
// done once `reached` holds. Whether the start ran is kept.
inline Step PressReadyInTheLobby(ChildGame& game, bool& ran, std::function<bool(GameApplication&)> reached)
{
    return [&game, &ran, reached, frames = 0u](GameApplication& app) mutable
    {
        ++frames;
        const bool phase = game.run.tree.find("LOBBYWAIT:U") != std::string::npos ||
                           game.run.tree.find("LOBBYHOST:U") != std::string::npos;
        {
            auto hold = game.keyboard.Lock();
            game.keyboard.SetKey(kKeyAccept, phase && frames % 20 < 3);
        }
        ran = ran || game.run.ran.count("NETLAUNCH") != 0;
        return ran && reached(app);
    };
}

inline bool InOnlineGame(GameApplication& app)
{
    return app.networkHandle.IsInOnlineGame();
}

inline bool RaceRunning(GameApplication& app)
{
    return app.networkHandle.IsGameInProgress();
}

class OnlineGames : public testing::Test
{
protected:
    // The server logs when each connection comes and goes: a failed test's log then says when a
    // game's connection to it ended (a game killed on purpose, or one that stood still).
    static constexpr const char* kServerLogsConnections = "--verbose";


    void SetUp() override
    {
        // A fork copies only the thread that calls it: with no other thread there is no lock
        // another thread could have held. A game the test before ran in this process may still
        // have threads on their way out, which the wait lets go.
        for (int waited = 0; waited < 200 && ChildThreadCount() != 1u; ++waited)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ASSERT_EQ(ChildThreadCount(), 1u) << "the games run only in child processes";
        std::string pattern = "/tmp/dovgame-online-XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_root = pattern;
        m_meeting.folder = m_root / "meeting";
        fs::create_directories(m_meeting.folder);
        // The world folder as the data tool writes it; both games run there.
        const std::string tool = std::string("cd '") + m_root.string() + "' && '" + DOV_WORLD_DATA_PROGRAM +
                                 "' world > world-data.log 2>&1";
        ASSERT_EQ(std::system(tool.c_str()), 0) << ReadWhole(m_root / "world-data.log");
        m_world = m_root / "world";
        m_server = std::make_unique<OnlineTestServer>(std::vector<std::string>{kServerLogsConnections});
        ASSERT_TRUE(m_server->running()) << m_server->log();
    }

    void TearDown() override
    {
        // Whatever check failed, the logs of the games that were not shown with it go with it.
        if (HasFailure())
            for (size_t i = 0; i < m_names.size(); ++i)
                if (!m_logShown[i])
                    std::printf("the game \"%s\"'s log ends:\n%s\n", m_names[i].c_str(),
                                LogTail(m_names[i]).c_str());
        std::fflush(stdout);
        // A game still running when a check failed may be the one that stood still: where each of
        // its threads stands says why.
        if (HasFailure())
            for (size_t i = 0; i < m_children.size(); ++i)
                if (m_children[i] > 0 && StillRunning(m_children[i]))
                    std::printf("the game \"%s\" still runs; its threads stand at:\n%s\n", m_names[i].c_str(),
                                ThreadStacks(m_children[i]).c_str());
        std::fflush(stdout);
        for (const pid_t child : m_children)
            if (child > 0)
            {
                kill(child, SIGKILL);
                int status = 0;
                while (waitpid(child, &status, 0) < 0 && errno == EINTR)
                {
                }
            }
        m_server.reset();
        std::error_code ignored;
        if (!m_root.empty())
            fs::remove_all(m_root, ignored);
    }

    // Starts one game in a child process: plan adds its steps, check reads what the run left
    // (both run in the child, after the fork). The child's exit status says whether every step
    // ran and every check held; its log goes to <name>.err.
    void Start(const std::string& name, std::function<void(ChildGame&)> plan, std::function<void(ChildGame&)> check)
    {
        const uint32_t address = FreeLoopbackAddress(m_addresses);
        ASSERT_NE(address, 0u) << online_test::NoFreeLoopbackAddress();
        m_addresses.push_back(address);
        std::fflush(stdout);
        std::fflush(stderr);
        const pid_t child = fork();
        if (child == 0)
            RunChild(name, plan, check);
        ASSERT_GT(child, 0) << std::strerror(errno);
        m_children.push_back(child);
        m_names.push_back(name);
        m_logShown.push_back(false);
    }

    // The loopback address the named game's sockets are bound on; 0 for no such game.
    uint32_t Address(const std::string& name) const
    {
        for (size_t i = 0; i < m_names.size(); ++i)
            if (m_names[i] == name)
                return m_addresses[i];
        return 0;
    }

    // Waits for every game to end, within the time limit; each must end with 0. While it waits,
    // whilePolling runs now and then in the test's own process.
    void ExpectBothFinish(const std::function<void()>& whilePolling = {})
    {
        const auto deadline = std::chrono::steady_clock::now() + kGameTimeLimit;
        for (size_t i = 0; i < m_children.size(); ++i)
        {
            if (m_children[i] <= 0)
                continue; // killed on purpose
            int status = -1;
            bool ended = false;
            while (!ended && std::chrono::steady_clock::now() < deadline)
            {
                const pid_t got = waitpid(m_children[i], &status, WNOHANG);
                if (got == m_children[i])
                    ended = true;
                else if (got < 0 && errno != EINTR)
                    break;
                else
                {
                    if (whilePolling)
                        whilePolling();
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                }
            }
            // A game that did not end stood still somewhere: where its threads stand is read
            // before it is killed.
            const std::string stacks =
                ended ? std::string()
                      : "\nits threads stood at:\n" + ThreadStacks(m_children[i]);
            if (!ended)
                kill(m_children[i], SIGKILL);
            else
                m_children[i] = -1;
            const bool passed = ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
            EXPECT_TRUE(passed) << "the game \"" << m_names[i] << "\" " << (ended ? "failed" : "did not end")
                                << " (status " << status << "); its log ends:\n"
                                << LogTail(m_names[i]) << stacks << "\nthe server's log:\n"
                                << m_server->log();
            m_logShown[i] = m_logShown[i] || !passed;
        }
    }

    // Kills the named game at once (SIGKILL, as a crash or a pulled plug would end it) and reaps
    // it; it then takes no part in ExpectBothFinish. Once it has ended, "<name>-ended" is marked
    // in the meeting folder: on a loaded machine a killed sanitised game took up to 23 s to end
    // (its exit waits for the processor at the lowest priority), and its sockets close, so that
    // its server and its peers can see it gone, only then.
    void KillGame(const std::string& name)
    {
        for (size_t i = 0; i < m_children.size(); ++i)
            if (m_names[i] == name && m_children[i] > 0)
            {
                const std::string sent = WallClockNow();
                kill(m_children[i], SIGKILL);
                int status = 0;
                while (waitpid(m_children[i], &status, 0) < 0 && errno == EINTR)
                {
                }
                m_children[i] = -1;
                // By the server's clock, so a failure's server log shows what came after: a
                // process ends (and its sockets close) only once its memory is given back.
                std::printf("the game \"%s\" was killed at %s, and had ended at %s\n", name.c_str(), sent.c_str(),
                            WallClockNow().c_str());
                m_meeting.Mark(name + "-ended");
            }
    }

    const Meeting& Meet() const { return m_meeting; }
    OnlineTestServer& Server() { return *m_server; }
    // The server started again, before any game, with these further settings of its own.
    void RestartServer(std::vector<std::string> arguments)
    {
        arguments.push_back(kServerLogsConnections);
        m_server.reset();
        m_server = std::make_unique<OnlineTestServer>(std::move(arguments));
        ASSERT_TRUE(m_server->running()) << m_server->log();
    }
    // The test's own folder, and the world folder the games run in.
    const fs::path& Root() const { return m_root; }
    const fs::path& World() const { return m_world; }

private:
    // The local time as the server's log writes it ("2027-01-01 10:16:55,008").
    static std::string WallClockNow()
    {
        const auto now = std::chrono::system_clock::now();
        const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
        std::tm local{};
        localtime_r(&seconds, &local);
        char text[40];
        const size_t n = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
        std::snprintf(text + n, sizeof text - n, ",%03d", int(ms));
        return text;
    }

    // The end of the named game's log, long enough to show how it got there.
    // Whether the child has not ended yet (it is not reaped here).
    static bool StillRunning(pid_t child)
    {
        siginfo_t info{};
        return waitid(P_PID, id_t(child), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
    }

    // Every thread's stack of a running child, as the debugger reads it (or why it cannot).
    static std::string ThreadStacks(pid_t child)
    {
        const std::string command = "timeout 120 gdb -nx -batch -p " + std::to_string(child) +
                                    " -ex 'thread apply all bt 16' 2>&1 | grep -E '^(Thread|#)' | head -400";
        std::string out;
        if (FILE* pipe = popen(command.c_str(), "r"))
        {
            char buffer[512];
            while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
                out += buffer;
            pclose(pipe);
        }
        return out.empty() ? std::string("(no debugger could read them)") : out;
    }

    std::string LogTail(const std::string& name) const
    {
        const std::string log = ReadWhole(m_root / (name + ".err"));
        return log.substr(log.size() > 6000 ? log.size() - 6000 : 0);
    }

    [[noreturn]] void RunChild(const std::string& name, const std::function<void(ChildGame&)>& plan,
                               const std::function<void(ChildGame&)>& check)
    {
        int code = 1;
        {
            const int log = open((m_root / (name + ".err")).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            if (log >= 0)
                dup2(log, STDERR_FILENO);
            // Its own user folders (settings, saves, the single-copy lock) and the process state
            // a new process has.
            GameRunSandbox sandbox;
            // Inside the test's folder, so a game killed on purpose leaves nothing behind.
            const std::string folders = m_root.filename().string() + "/" + name;
            if (sandbox.Enter(folders.c_str(), flow_game::QuietBox) && chdir(m_world.c_str()) == 0)
            {
                auto game = std::make_unique<ChildGame>();
                game->name = name;
                const std::string redirector = "127.0.0.1:" + std::to_string(m_server->port("redirector"));
                const std::string authority = m_server->authorityFile();
                std::vector<std::string> words = {"dovgame", "--fixed-step", "--redirector", redirector,
                                                  "--trusted-ca", authority};
                std::vector<char*> argv;
                for (std::string& w : words)
                    argv.push_back(w.data());
                argv.push_back(nullptr);
                char error[320] = {};
                const bool settings =
                    ParseGameEntryOptions(int(words.size()), argv.data(), game->options, error, sizeof error) &&
                    LoadGameEntryInput(game->options, error, sizeof error);
                EXPECT_TRUE(settings) << error;
                if (settings)
                {
                    PeripheralsModule::SetInputBackend(&game->keyboard);
                    game->run.keyboard = &game->keyboard;
                    game->options.afterFrame = EveryFrame;
                    game->options.afterFrameContext = &game->run;
                    plan(*game);
                    // Before anything else the game takes its own address.
                    game->run.steps.insert(game->run.steps.begin(), UseAddress(m_addresses.back()));
                    char16_t program[] = u"dovgame";
                    char16_t* wide[] = {program, nullptr};
                    game->exitCode = GameMain(1, wide, int(platform::SW_SHOWNORMAL), game->options);
                    PeripheralsModule::SetInputBackend(nullptr);
                    EXPECT_EQ(game->exitCode, kExitSuccess) << name;
                    EXPECT_FALSE(game->run.timedOut) << name << ": " << game->run.Where();
                    if (!game->run.timedOut)
                        check(*game);
                }
                std::error_code ignored;
                fs::current_path(m_root, ignored);
                sandbox.Leave();
                code = testing::Test::HasFailure() ? 1 : 0;
            }
        }
        std::fflush(stdout);
        std::fflush(stderr);
        _exit(code);
    }

    fs::path m_root;
    fs::path m_world;
    Meeting m_meeting;
    std::unique_ptr<OnlineTestServer> m_server;
    std::vector<pid_t> m_children;
    std::vector<std::string> m_names;
    std::vector<bool> m_logShown;
    std::vector<uint32_t> m_addresses;
};
} // namespace online_game
#endif
