#pragma once
// Tests only: the Python voice player (netsdk/voip/testdata/voice_peer.py) in a child process,
// driven over its stdin and reporting each packet it receives on its stdout.
#include "netsdk/voip/voip_connection.h"
#include "platform/clock.h"
#include "platform/wave_audio.h"

#include <cstdint>
#include <poll.h>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// A headset on this machine (device 0 both ways) whose microphone hears a steady tone.
inline void PlugTestHeadset()
{
    platform::WaveRemoveAllDevices();
    platform::WaveAddInputDevice("headset mic", platform::kWaveFormatVoice);
    platform::WaveAddOutputDevice("headset", platform::kWaveFormatVoice, "");
    std::vector<int16_t> speech(1120);
    for (size_t i = 0; i < speech.size(); ++i)
        speech[i] = int16_t((int32_t(i % 40) - 20) * 700);
    platform::WaveSetCaptureSamples(0, speech);
}

// The Python voice player, talked to over its stdin and stdout.
class VoicePeer
{
public:
    VoicePeer(const char* script, uint32_t clientId, const char* localName, const char* heldName)
    {
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0)
            return;
        m_pid = fork();
        if (m_pid == 0)
        {
            dup2(in[0], 0);
            dup2(out[1], 1);
            close(in[1]);
            close(out[0]);
            const std::string id = std::to_string(clientId);
            execlp("python3", "python3", script, id.c_str(), localName, heldName, nullptr);
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        m_to = in[1];
        m_from = out[0];
        const std::string first = Line(5000);
        if (first.rfind("port ", 0) == 0)
            m_port = uint16_t(std::stoi(first.substr(5)));
    }
    ~VoicePeer()
    {
        Command("quit");
        if (m_pid > 0)
        {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
        close(m_to);
        close(m_from);
    }
    uint16_t Port() const { return m_port; }
    void Command(const std::string& text)
    {
        const std::string line = text + "\n";
        const ssize_t written = write(m_to, line.data(), line.size());
        (void)written;
    }
    // The next line the peer printed, or "" after timeoutMs.
    std::string Line(int32_t timeoutMs)
    {
        const uint32_t start = platform::TickMs();
        while (true)
        {
            const size_t end = m_buffer.find('\n');
            if (end != std::string::npos)
            {
                std::string line = m_buffer.substr(0, end);
                m_buffer.erase(0, end + 1);
                return line;
            }
            const int32_t left = timeoutMs - int32_t(platform::TickMs() - start);
            pollfd wait{m_from, POLLIN, 0};
            if (left <= 0 || poll(&wait, 1, left) <= 0)
                return "";
            char chunk[512];
            const ssize_t got = read(m_from, chunk, sizeof chunk);
            if (got <= 0)
                return "";
            m_buffer.append(chunk, size_t(got));
        }
    }
    // Runs the list's update until the peer reports a received packet of that tag.
    std::string Await(VoipConnectionListT* list, const std::string& tag)
    {
        for (int32_t i = 0; i < 200; ++i)
        {
            if (list != nullptr)
                VoipConnectionUpdate(list);
            const std::string line = Line(20);
            if (line.rfind("recv " + tag, 0) == 0)
                return line;
        }
        return "";
    }
    // The next received packet of that tag within timeoutMs, or "".
    std::string Next(const std::string& tag, int32_t timeoutMs)
    {
        const uint32_t start = platform::TickMs();
        for (std::string line; int32_t(platform::TickMs() - start) < timeoutMs;)
        {
            line = Line(timeoutMs - int32_t(platform::TickMs() - start));
            if (line.rfind("recv " + tag, 0) == 0)
                return line;
        }
        return "";
    }
    // Sends a command and waits until the peer has sent it.
    void Send(const std::string& text)
    {
        Command(text);
        for (std::string line; (line = Line(3000)).rfind("sent", 0) != 0 && !line.empty();)
        {
        }
    }

private:
    pid_t m_pid = -1;
    int m_to = -1;
    int m_from = -1;
    uint16_t m_port = 0;
    std::string m_buffer;
};

