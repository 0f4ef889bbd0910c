#pragma once
#include <cstdint>

#include "online/client/core/component_manager.h"
#include "online/client/core/functor.h"
#include "online/client/core/job_scheduler.h"
#include "online/client/core/server_connection.h"

// One server connection of the hub: opens it when asked, is pumped by the hub's idle pass while
// it is open, carries the requests of its users' components and matches the answers, and tells
// its owner when the connection is up, failed or lost. Tear-down after a stream error waits for a
// job, so the connection is never reset from inside its own receive step.
namespace Fenra
{
class FenraHub;
class Heat2Decoder;
class Heat2Encoder;
class RpcJob;
class Tdf;

class ConnectionManager : public Idler
{
public:
    enum State : int32_t
    {
        kNotConnected = 0,
        kConnecting = 1,
        kConnected = 2,
    };
    static constexpr uint32_t kDefaultReceiveBufferSize = 32768;
    static constexpr uint32_t kDefaultMaxPacketSize = 0x10000;
    static constexpr uint32_t kDefaultSendBufferSize = 0x10000;
    static constexpr uint32_t kHostCapacity = 256;
    // A connection that is not made, TLS handshake included, within this time fails with
    // SDK_ERR_CONN_FAILED: a server that takes the connection and never answers cannot hold the
    // caller for ever.
    static constexpr uint32_t kConnectTimeoutMs = 15000;

    // 0 for a size gives its default; the largest packet is at least the receive buffer; the
    // overflow buffer is kept only when the send size is 0 or the overflow is not smaller than
    // it. Null codecs are made here; the connection owns them.
    ConnectionManager(FenraHub* hub, uint32_t receiveBufferSize, uint32_t maxPacketSize,
                      uint32_t sendBufferSize, uint32_t sendOverflowSize, Heat2Encoder* encoder,
                      Heat2Decoder* decoder);
    ~ConnectionManager() override;
    ConnectionManager(const ConnectionManager&) = delete;
    ConnectionManager& operator=(const ConnectionManager&) = delete;

    void idle(uint32_t now, uint32_t elapsed) override;

    // Becomes an idler and keeps the callbacks; from state 0 it starts connecting on the next
    // pass, in any other state only the callbacks change.
    void connect(const char* host, uint16_t port, bool secure, const Functor<uint32_t>& onConnected,
                 const Functor<uint32_t>& onDisconnected);
    // Cancels every job of the connection (SDK_ERR_SERVER_DISCONNECT), closes it and leaves the
    // idle pass.
    void closeConnection();
    // The owner's request to drop the connection: closed, and onDisconnected hears the error.
    void dropConnection(uint32_t error) { onConnectionLost(error); }

    ComponentManager* getComponentManager(uint32_t userIndex) const;
    // Sends the request and schedules its job with the time-out; a request that cannot be sent
    // gets its error on the next pass. The job's id either way.
    uint32_t sendRequest(uint32_t* jobIdOut, uint32_t userIndex, uint16_t componentId, uint16_t commandId,
                         Tdf* request, RpcJob* job, uint32_t requestedJobId, uint32_t timeoutMs);
    // A complete packet from the connection.
    void onPacket(const uint8_t* header, const uint8_t* payload);

    int32_t getState() const { return m_state; }
    uint32_t getLastActivity() const { return m_lastActivity; }
    ServerConnection& getConnection() { return *m_connection; }
    const char* getHost() const { return m_host; }
    uint16_t getPort() const { return m_port; }
    bool isSecure() const { return m_secure != 0; }
    uint32_t getUserCount() const { return m_userCount; }
    uint32_t getMessageCounter() const { return m_messageCounter; }
    // Tests: where the message count stands.
    void setMessageCounter(uint32_t value) { m_messageCounter = value; }

private:
    void startConnect();
    void onConnectResult(uint32_t error);
    void onConnectionError(uint32_t error);
    void onConnectionLost(uint32_t error);
    uint32_t failRequest(uint32_t* jobIdOut, RpcJob* job, uint32_t requestedJobId, uint32_t error);

    FenraHub* m_hub;
    ServerConnection* m_connection = nullptr;
    Functor<uint32_t> m_onConnected;
    Functor<uint32_t> m_onDisconnected;
    int32_t m_state = kNotConnected;
    char m_host[kHostCapacity] = {};
    uint16_t m_port = 0;
    uint8_t m_secure = 0;
    uint32_t m_userCount;
    ComponentManager* m_componentManagers = nullptr;
    uint32_t m_messageCounter = 0;
    uint32_t m_lastActivity = 0;
    // The tick the connect under way started at, while one is timed.
    uint32_t m_connectStarted = 0;
    bool m_connectTimed = false;
};
} // namespace Fenra
