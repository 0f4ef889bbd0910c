#include "online/client/core/online_test_server.h"

#include "netsdk/proto/proto_ssl.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace Fenra::Testing
{
std::string OnlineServerDirectory()
{
    return DOV_ONLINE_SERVER_DIR;
}

namespace
{
std::string ServerScript()
{
    return OnlineServerDirectory() + "/server.py";
}

// The ports line may take a while on a loaded machine: the first start makes keys.
constexpr int kStartTimeoutMs = 60000;
constexpr int kStopTimeoutMs = 20000;
constexpr size_t kShownLogBytes = 12000;

// Whether a check of the running test has failed; outside a test (a suite's server goes after its
// last test), whether one of the suite's tests failed.
bool CheckFailed()
{
    const ::testing::UnitTest* unit = ::testing::UnitTest::GetInstance();
    if (const ::testing::TestInfo* test = unit->current_test_info())
        return test->result()->Failed();
    const ::testing::TestSuite* suite = unit->current_test_suite();
    return suite != nullptr && suite->Failed();
}

int ExitStatus(int status)
{
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}
} // namespace

OnlineTestServer::OnlineTestServer()
{
    makeFolder();
    if (m_ownFolder)
        start();
}

OnlineTestServer::OnlineTestServer(std::vector<std::string> arguments) : m_arguments(std::move(arguments))
{
    makeFolder();
    if (m_ownFolder)
        start();
}

void OnlineTestServer::makeFolder()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "online_test_server_XXXXXX").string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (mkdtemp(name.data()) == nullptr)
    {
        m_failure = "no temporary folder";
        return;
    }
    m_folder = name.data();
    m_ownFolder = true;
}

OnlineTestServer::OnlineTestServer(const std::string& folder, const std::string& ports)
    : m_folder(folder), m_ports(ports)
{
    std::error_code ignored;
    std::filesystem::create_directories(m_folder, ignored);
    start();
}

OnlineTestServer::~OnlineTestServer()
{
    // A check that failed while the server ran gets the server's side of the story.
    if (CheckFailed() && !m_folder.empty())
    {
        const std::string text = log();
        std::printf("the local server's log ends:\n%s\n",
                    text.substr(text.size() > kShownLogBytes ? text.size() - kShownLogBytes : 0).c_str());
        std::fflush(stdout);
    }
    stop();
    if (m_ownFolder)
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }
}

void OnlineTestServer::start()
{
    const std::string script = ServerScript();
    const std::string logPath = m_folder + "/server.log";
    // Made before the fork: the child only execs.
    std::vector<const char*> argv = {"python3", "-B",        script.c_str(), "--dir", m_folder.c_str(),
                                     "--host",  "127.0.0.1", "--ports",      m_ports.c_str()};
    for (const std::string& argument : m_arguments)
        argv.push_back(argument.c_str());
    argv.push_back(nullptr);
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0)
    {
        m_failure = "no pipe";
        return;
    }
    const pid_t child = fork();
    if (child < 0)
    {
        close(out[0]);
        close(out[1]);
        m_failure = "no fork";
        return;
    }
    if (child == 0)
    {
        const int logFile = open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        dup2(out[1], 1);
        if (logFile >= 0)
            dup2(logFile, 2);
        execvp("python3", const_cast<char* const*>(argv.data()));
        _exit(127);
    }
    close(out[1]);
    m_pid = child;

    // One line of name=port pairs, or the end of the output when the server could not start.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartTimeoutMs);
    std::string line;
    while (line.empty() || line.back() != '\n')
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        pollfd wait{out[0], POLLIN, 0};
        const int ready = left > 0 ? poll(&wait, 1, int(left)) : 0;
        if (ready < 0 && errno == EINTR)
            continue;
        char c = 0;
        if (ready <= 0 || read(out[0], &c, 1) != 1)
        {
            m_failure = ready <= 0 ? "no ports line in time" : "the server ended before it listened";
            break;
        }
        line += c;
    }
    close(out[0]);
    if (m_failure.empty())
        m_portsLine = " " + line.substr(0, line.size() - 1) + " ";
    else
        stop(SIGKILL);
}

bool OnlineTestServer::running() const
{
    return m_pid > 0 && !m_portsLine.empty() && waitpid(m_pid, nullptr, WNOHANG) == 0;
}

uint16_t OnlineTestServer::port(const std::string& name) const
{
    const std::string key = " " + name + "=";
    const size_t at = m_portsLine.find(key);
    if (name.empty() || at == std::string::npos)
        return 0;
    const unsigned long value = std::strtoul(m_portsLine.c_str() + at + key.size(), nullptr, 10);
    return value <= 65535 ? uint16_t(value) : 0;
}

std::string OnlineTestServer::ports() const
{
    // The line is " name=port name=port ... ".
    std::string list;
    std::istringstream pairs(m_portsLine);
    std::string pair;
    while (pairs >> pair)
        list += (list.empty() ? "" : ",") + pair;
    return list;
}

std::string OnlineTestServer::log() const
{
    std::ifstream file(m_folder + "/server.log");
    std::stringstream text;
    text << file.rdbuf();
    return m_failure.empty() ? text.str() : m_failure + "\n" + text.str();
}

int OnlineTestServer::stop(int signal)
{
    if (m_pid <= 0)
        return -1;
    kill(m_pid, signal);
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStopTimeoutMs);
    pid_t done = 0;
    while ((done = waitpid(m_pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
        usleep(10000);
    if (done == 0)
    {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, &status, 0);
    }
    m_pid = -1;
    m_portsLine.clear();
    return ExitStatus(status);
}
bool OnlineTestServer::trustAuthority() const
{
    std::ifstream in(authorityFile(), std::ios::binary);
    const std::string authority((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return !authority.empty() &&
           ProtoSslSetCACert(reinterpret_cast<const uint8_t*>(authority.data()), int32_t(authority.size())) == 1;
}
} // namespace Fenra::Testing
