#pragma once
// Tests only: the far end of the tunnel and comm endpoint tests, testdata/transport_peer.py on
// 127.0.0.1, driven one command a line; it ends when the object goes or the test process does.
#include <cstdint>
#include <string>
#include <vector>

class TransportPeer
{
public:
    TransportPeer() = default;
    TransportPeer(const TransportPeer&) = delete;
    TransportPeer& operator=(const TransportPeer&) = delete;
    ~TransportPeer();

    // False when the script did not come up. A prefix runs it through another command first
    // (nsenter into another network, say).
    bool Start(const std::vector<std::string>& prefix = {});
    // Sends one command and gives its one-line answer ("" when the script is gone).
    std::string Command(const std::string& line);
    uint16_t Port() const { return m_port; }

    static std::string Hex(const void* data, size_t length);
    static std::vector<uint8_t> Bytes(const std::string& hex);
    // The bytes of hex with the three from at changed: a forgery of a datagram.
    static std::string TurnedOver(const std::string& hex, size_t at);
    // The words of an answer.
    static std::vector<std::string> Words(const std::string& answer);

private:
    int m_pid = -1;
    int m_input = -1;
    int m_output = -1;
    uint16_t m_port = 0;
};

// Tests only: the SDK's millisecond tick, stepped by hand while the object lives.
class ManualNetTick
{
public:
    explicit ManualNetTick(uint32_t start);
    ~ManualNetTick();
    ManualNetTick(const ManualNetTick&) = delete;
    ManualNetTick& operator=(const ManualNetTick&) = delete;
    void Advance(uint32_t milliseconds);
    void Set(uint32_t tick);
    uint32_t Now() const;
};
