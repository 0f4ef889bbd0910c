#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include <sys/types.h>

// The local online-services server (tools/online_server) for the online client's tests: started
// on free ports of 127.0.0.1 in a folder of its own, waited for until it prints its ports, and
// stopped with SIGTERM when the object goes. Its log is the file server.log of that folder; the
// end of it is printed as the object goes when a check of the test (or suite) using it failed.
namespace Fenra::Testing
{
// The server's folder in the checkout (tools/online_server), for tests that run its scripts.
std::string OnlineServerDirectory();

class OnlineTestServer
{
public:
    // Starts the server in a new temporary folder, removed again by the destructor.
    OnlineTestServer();
    // Starts it in the given folder, which stays (a restart then finds what it stored), on the
    // ports given as the server's --ports value ("auto": free ones).
    explicit OnlineTestServer(const std::string& folder, const std::string& ports = "auto");
    // Starts it in a new temporary folder with these arguments added to its command line.
    explicit OnlineTestServer(std::vector<std::string> arguments);
    ~OnlineTestServer();
    OnlineTestServer(const OnlineTestServer&) = delete;
    OnlineTestServer& operator=(const OnlineTestServer&) = delete;

    // Whether the server printed its ports and still runs.
    bool running() const;
    // The port of "redirector", "main" (TLS), "plain" (the same without TLS) or "http"; 0 for
    // any other name or when the server did not start.
    uint16_t port(const std::string& name) const;
    // Every port it listens on as a --ports value, so a restart can take the same ones ("" when
    // it did not start).
    std::string ports() const;
    const std::string& folder() const { return m_folder; }
    // The certificate authority the game must trust for the server's TLS ports.
    std::string authorityFile() const { return m_folder + "/tls/ca.pem"; }
    // Puts that authority on the game's trusted list; false when it cannot be read or taken.
    bool trustAuthority() const;
    // What the server logged so far (or why it did not start).
    std::string log() const;
    // Stops the server with the signal and returns its exit status (-1 when it was not running,
    // 128 + signal when a signal ended it).
    int stop(int signal = 15);

private:
    void start();

    void makeFolder();

    std::string m_folder;
    std::vector<std::string> m_arguments;
    std::string m_ports = "auto";
    bool m_ownFolder = false;
    pid_t m_pid = -1;
    std::string m_portsLine;
    std::string m_failure;
};
} // namespace Fenra::Testing
