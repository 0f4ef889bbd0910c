/*
 * Runs a Python script as a child process and talks to it over two pipes, one command line out and
 * one answer line back. Start forks the child and learns its port through Command, so the other
 * exchanges come after it. The manual tick is separate: one process-wide counter that the net
 * library reads through an installed function.
 */
#include "netsdk/game/transport_peer.h"

#include "netsdk/base/net_lib.h"

#include <atomic>
#include <csignal>
#include <cstdio>

#include <sys/wait.h>
#include <unistd.h>

namespace
{
std::atomic<uint32_t> g_manualTick{0};

uint32_t ManualTickSource()
{
    return g_manualTick.load();
}
} // namespace

TransportPeer::~TransportPeer()
{
    // Closing the child's stdin comes before the wait: a child still reading commands would
    // otherwise never see end of file, and waitpid would block.
    if (m_input >= 0)
        close(m_input);
    if (m_output >= 0)
        close(m_output);
    if (m_pid > 0)
    {
        int status = 0;
        waitpid(m_pid, &status, 0);
    }
}

bool TransportPeer::Start(const std::vector<std::string>& prefix)
{
    int out[2], in[2];
    if (pipe(out) != 0)
        return false;
    if (pipe(in) != 0)
    {
        close(out[0]), close(out[1]);
        return false;
    }
    const pid_t child = fork();
    if (child == 0)
    {
        dup2(in[0], 0);
        dup2(out[1], 1);
        close(in[0]), close(in[1]), close(out[0]), close(out[1]);
        const std::string script = std::string(DOV_TRANSPORT_PEER) + "/transport_peer.py";
        std::vector<char*> argv;
        for (const std::string& word : prefix)
            argv.push_back(const_cast<char*>(word.c_str()));
        argv.push_back(const_cast<char*>("python3"));
        argv.push_back(const_cast<char*>(script.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        // Reached only if execvp fails; _exit skips the exit handlers and stdio buffers copied
        // from the parent.
        _exit(127);
    }
    close(in[0]);
    // With this copy of the write end closed, a dead child gives end of file in Command instead of
    // an endless read.
    close(out[1]);
    // Stored before the port is asked for, since Command needs the pipes and the destructor cleans
    // up after a failed start.
    m_pid = child;
    m_input = in[1];
    m_output = out[0];
    unsigned port = 0;
    if (std::sscanf(Command("port").c_str(), "%u", &port) != 1)
        return false;
    m_port = uint16_t(port);
    return true;
}

std::string TransportPeer::Command(const std::string& line)
{
    const std::string sent = line + "\n";
    if (m_input < 0 || write(m_input, sent.data(), sent.size()) != ssize_t(sent.size()))
        return "";
    std::string answer;
    char c;
    while (read(m_output, &c, 1) == 1 && c != '\n')
        answer += c;
    return answer;
}

std::string TransportPeer::Hex(const void* data, size_t length)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    const uint8_t* b = static_cast<const uint8_t*>(data);
    for (size_t k = 0; k < length; ++k)
        text += kDigits[b[k] >> 4], text += kDigits[b[k] & 15];
    return text;
}

std::vector<uint8_t> TransportPeer::Bytes(const std::string& hex)
{
    std::vector<uint8_t> bytes;
    // An odd last digit is dropped: "0aff1" gives 0a, ff.
    for (size_t k = 0; k + 1 < hex.size(); k += 2)
        bytes.push_back(uint8_t(std::stoul(hex.substr(k, 2), nullptr, 16)));
    return bytes;
}

std::string TransportPeer::TurnedOver(const std::string& hex, size_t at)
{
    std::vector<uint8_t> bytes = Bytes(hex);
    // XOR with a nonzero value changes every byte it touches: "00010203" at 1 becomes "005b5859".
    for (size_t k = at; k < at + 3 && k < bytes.size(); ++k)
        bytes[k] = uint8_t(bytes[k] ^ 0x5A);
    return Hex(bytes.data(), bytes.size());
}

std::vector<std::string> TransportPeer::Words(const std::string& answer)
{
    std::vector<std::string> words;
    std::string word;
    // The added space flushes the last word.
    for (char c : answer + " ")
    {
        if (c != ' ')
            word += c;
        else if (!word.empty())
            words.push_back(word), word.clear();
    }
    return words;
}

ManualNetTick::ManualNetTick(uint32_t start)
{
    // Set before the source is installed, so no reader gets an older value.
    g_manualTick.store(start);
    NetTickSetSource(ManualTickSource);
}

ManualNetTick::~ManualNetTick()
{
    NetTickSetSource(nullptr);
}

void ManualNetTick::Advance(uint32_t milliseconds)
{
    // Wraps at 32 bits: 0xFFFFFFF0 plus 0x20 gives 0x10.
    g_manualTick.fetch_add(milliseconds);
}

void ManualNetTick::Set(uint32_t tick)
{
    g_manualTick.store(tick);
}

uint32_t ManualNetTick::Now() const
{
    return g_manualTick.load();
}
