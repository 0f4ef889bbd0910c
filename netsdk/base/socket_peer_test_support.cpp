#include "netsdk/base/socket_peer.h"

#include <csignal>
#include <cstdio>
#include <cstring>

#include <netinet/in.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
std::string PeerScript()
{
    return std::string(DOV_NETSDK_TESTDATA) + "/socket_peer.py";
}

// Runs the script with the arguments; its output is read from the returned descriptor.
int RunScript(const std::vector<std::string>& arguments, int* pid, int* input)
{
    int out[2], in[2];
    if (pipe(out) != 0)
        return -1;
    if (pipe(in) != 0)
    {
        close(out[0]), close(out[1]);
        return -1;
    }
    const pid_t child = fork();
    if (child == 0)
    {
        dup2(in[0], 0);
        dup2(out[1], 1);
        close(in[0]), close(in[1]), close(out[0]), close(out[1]);
        const std::string script = PeerScript();
        std::vector<char*> argv{const_cast<char*>("python3"), const_cast<char*>(script.c_str())};
        for (const std::string& a : arguments)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp("python3", argv.data());
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    *pid = child;
    *input = in[1];
    return out[0];
}

std::vector<std::string> ReadLines(int fd, size_t wanted)
{
    std::vector<std::string> lines;
    std::string line;
    char c;
    while (lines.size() < wanted && read(fd, &c, 1) == 1)
    {
        if (c == '\n')
            lines.push_back(line), line.clear();
        else
            line += c;
    }
    return lines;
}
} // namespace

SocketPeer::~SocketPeer()
{
    Stop();
}

bool SocketPeer::Start()
{
    const int output = RunScript({"serve"}, &m_pid, &m_input);
    if (output < 0)
        return false;
    const std::vector<std::string> lines = ReadLines(output, 1);
    close(output);
    unsigned tcp = 0, udp = 0, other = 0;
    if (lines.empty() || std::sscanf(lines[0].c_str(), "%u %u %u", &tcp, &udp, &other) != 3)
        return false;
    m_tcp = uint16_t(tcp), m_udp = uint16_t(udp), m_other = uint16_t(other);
    return true;
}

void SocketPeer::Stop()
{
    if (m_input >= 0)
        close(m_input);
    m_input = -1;
    if (m_pid > 0)
    {
        int status = 0;
        waitpid(m_pid, &status, 0);
    }
    m_pid = -1;
}

sockaddr SocketPeer::Loopback(uint16_t port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sockaddr out;
    std::memcpy(&out, &address, sizeof out);
    return out;
}

std::vector<std::string> SocketPeer::Dates(uint32_t seconds)
{
    int pid = -1, input = -1;
    const int output = RunScript({"dates", std::to_string(seconds)}, &pid, &input);
    if (output < 0)
        return {};
    close(input);
    std::vector<std::string> lines = ReadLines(output, 4);
    close(output);
    int status = 0;
    waitpid(pid, &status, 0);
    return lines;
}
