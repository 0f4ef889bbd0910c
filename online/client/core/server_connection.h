#pragma once
#include <cstdint>

#include "netsdk/proto/proto_ssl.h"
#include "online/client/core/functor.h"
#include "online/client/tdf/raw_buffer.h"

// One stream to an online-services server: writes request packets into a send buffer (an
// overflow buffer takes what the first cannot) and flushes them, and reads incoming packets a
// piece at a time, without blocking, handing each complete one to onPacket. It knows nothing of
// jobs or components.
namespace Fenra
{
class Heat2Decoder;
class Heat2Encoder;
class Tdf;

// The memory group the stream's records are made under, with the default allocator as its data.
constexpr uint32_t kServerConnectionMemoryGroup = 0x6FFFFFFFu;

class ServerConnection
{
public:
    enum State : int32_t
    {
        kIdle = 0,
        kConnecting = 1,
        kConnected = 2,
    };

    struct Parameters
    {
        uint32_t receiveBufferSize = 0;
        uint32_t maxPacketSize = 0;
        uint32_t sendBufferSize = 0;
        uint32_t sendOverflowSize = 0;
        Functor<uint32_t> onConnectResult;
        Functor<uint32_t> onError;
        Functor<const uint8_t*, const uint8_t*> onPacket;
        // Owned by the connection from here on.
        Heat2Encoder* encoder = nullptr;
        Heat2Decoder* decoder = nullptr;
    };

    explicit ServerConnection(const Parameters& parameters);
    ~ServerConnection();
    ServerConnection(const ServerConnection&) = delete;
    ServerConnection& operator=(const ServerConnection&) = delete;

    // 0 and connecting, or SDK_ERR_CONN_FAILED and idle.
    uint32_t connect(const char* host, uint16_t port, bool secure);
    void disconnect();
    // The idle step: watches a connection come up, then reads what has arrived.
    void receivePacket();
    // The flush's result (0 or more) once the packet is in; -1 when it does not fit; a negative
    // flush result when the stream refused the bytes (it is then closed).
    int32_t writeRequest(uint32_t userIndex, uint16_t component, uint16_t command, uint32_t messageType,
                         uint32_t messageId, Tdf* message);
    // writeRequest, and once more into the overflow buffer when the first buffer had no room.
    int32_t writeWithOverflow(uint32_t userIndex, uint16_t component, uint16_t command, uint32_t messageType,
                              uint32_t messageId, Tdf* message);
    // Sends pending bytes, the first buffer's before the overflow buffer's; bytes taken, or the
    // stream's negative result (the connection is then closed).
    int32_t flush();

    int32_t getState() const { return m_state; }
    // Where received bytes come from: the stream client by default; a harness feeds its own
    // (same results as ProtoSslRecv) and sets the state it reads in.
    using ReadFunction = int32_t (*)(void* context, char* buffer, int32_t length);
    void setReadSource(ReadFunction read, void* context)
    {
        m_read = read;
        m_readContext = context;
    }
    void setState(int32_t state) { m_state = state; }
    ProtoSslRefT* getSsl() const { return m_ssl; }
    Heat2Decoder& getDecoder() const { return *m_decoder; }
    bool hasOverflowBuffer() const { return m_overflowMemory != nullptr; }
    bool hasLargePacketBuffer() const { return m_largePacketMemory != nullptr; }
    uint32_t getPendingSendBytes() const;
    uint32_t getMaxPacketSize() const { return m_maxPacketSize; }
    uint32_t getReceiveBufferSize() const { return m_receiveBufferSize; }
    uint32_t getSendBufferSize() const { return m_send.capacity(); }
    uint32_t getSendOverflowSize() const { return m_sendOverflowSize; }

private:
    enum ReceivePhase : int32_t
    {
        kReadingHeader = 0,
        kReadingExtraHeader = 1,
        kReadingPayload = 2,
    };

    RawBuffer& activeSendBuffer() { return m_overflowMemory != nullptr ? m_sendOverflow : m_send; }
    // Reads up to count bytes to the receive buffer's tail; false on a closed or overfull read.
    bool readBytes(uint32_t count);
    // Moves a packet too large for the room left into a buffer of its own; 0, or the overflow
    // error for a packet above the largest size.
    uint32_t ensurePacketRoom(uint8_t*& header);
    // Back to the normal receive memory, empty.
    void endPacket();
    int32_t sendFrom(RawBuffer& buffer, bool overflow);
    void freeOverflow();

    ProtoSslRefT* m_ssl = nullptr;
    uint32_t m_receiveBufferSize;
    uint32_t m_maxPacketSize;
    uint32_t m_sendOverflowSize;
    uint8_t* m_receiveMemory = nullptr;
    uint8_t* m_largePacketMemory = nullptr;
    RawBuffer m_receive;
    uint8_t* m_sendMemory = nullptr;
    RawBuffer m_send;
    uint8_t* m_overflowMemory = nullptr;
    RawBuffer m_sendOverflow;
    int32_t m_state = kIdle;
    Heat2Encoder* m_encoder;
    Heat2Decoder* m_decoder;
    Functor<uint32_t> m_onConnectResult;
    Functor<uint32_t> m_onError;
    Functor<const uint8_t*, const uint8_t*> m_onPacket;
    int32_t m_receivePhase = kReadingHeader;
    ReadFunction m_read = nullptr;
    void* m_readContext = nullptr;
};
} // namespace Fenra
