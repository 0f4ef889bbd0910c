/*
 * Drives one stream through idle, connecting and connected by polling: connect starts the attempt,
 * and repeated receivePacket calls finish it, read packets and resume sends. Incoming bytes
 * collect in m_receive while m_receivePhase remembers how far the packet has come, so a packet may
 * take many calls before m_onPacket sees it. Outgoing requests are encoded straight into the
 * active send buffer and flushed at once; what the stream does not take waits there. A failed read
 * or send calls disconnect, which puts buffers and phase back to their starting state, before
 * m_onError runs.
 */
#include "online/client/core/server_connection.h"

#include <cstring>

#include "netsdk/base/net_lib.h"
#include "online/client/core/fenra_error.h"
#include "online/client/core/group_allocator.h"
#include "online/client/core/packet_header.h"
#include "online/client/tdf/heat2_decoder.h"
#include "online/client/tdf/heat2_encoder.h"
#include "online/client/tdf/tdf.h"

namespace Fenra
{
namespace
{
// A send buffer above this capacity reserves room for a long length in every header.
constexpr uint32_t kShortHeaderCapacity = 0x10000;
constexpr uint32_t kLongHeaderSize = PacketHeader::kFixedSize + 2;

uint8_t* AllocateBytes(uint32_t size)
{
    return static_cast<uint8_t*>(allocateInMemoryGroup(kDefaultMemoryGroup, size));
}

} // namespace

ServerConnection::ServerConnection(const Parameters& parameters)
    : m_receiveBufferSize(parameters.receiveBufferSize), m_maxPacketSize(parameters.maxPacketSize),
      m_sendOverflowSize(parameters.sendOverflowSize), m_encoder(parameters.encoder),
      m_decoder(parameters.decoder), m_onConnectResult(parameters.onConnectResult),
      m_onError(parameters.onError), m_onPacket(parameters.onPacket)
{
    // ProtoSslCreate runs between the push and the pop so that what it allocates falls under the
    // connection's group.
    NetMemGroupPush(kServerConnectionMemoryGroup, uintptr_t(getMemoryGroupAllocator(kDefaultMemoryGroup)));
    m_ssl = ProtoSslCreate();
    NetMemGroupPop();
    m_receiveMemory = AllocateBytes(m_receiveBufferSize);
    // A failed allocation is not reported here: the buffer stays without memory, and receivePacket
    // and writeRequest test for that before they use it.
    if (m_receiveMemory != nullptr)
        m_receive.repoint(m_receiveMemory, m_receiveBufferSize);
    m_sendMemory = AllocateBytes(parameters.sendBufferSize);
    if (m_sendMemory != nullptr)
        m_send.repoint(m_sendMemory, parameters.sendBufferSize);
}

ServerConnection::~ServerConnection()
{
    // disconnect makes no callbacks, so the owner hears nothing during destruction.
    if (m_state != kIdle)
        disconnect();
    if (m_ssl != nullptr)
        ProtoSslDestroy(m_ssl);
    freeInMemoryGroup(kDefaultMemoryGroup, m_receiveMemory);
    freeInMemoryGroup(kDefaultMemoryGroup, m_largePacketMemory);
    freeInMemoryGroup(kDefaultMemoryGroup, m_sendMemory);
    freeInMemoryGroup(kDefaultMemoryGroup, m_overflowMemory);
    // Both are deleted through the default group, so the owner must have made them there.
    deleteInDefaultGroup(m_encoder);
    deleteInDefaultGroup(m_decoder);
}

// Zero means only that the attempt has begun; its outcome reaches m_onConnectResult from a later
// receivePacket. A failure here is told by the return value alone, with no callback.
uint32_t ServerConnection::connect(const char* host, uint16_t port, bool secure)
{
    if (m_ssl != nullptr && ProtoSslConnect(m_ssl, secure ? 1 : 0, host, 0, port) == 0)
    {
        m_state = kConnecting;
        return 0;
    }
    m_state = kIdle;
    return SDK_ERR_CONN_FAILED;
}

// The pointers handed to m_onPacket lie in the memory released or reused here, so a receiver that
// keeps a packet must copy it. m_receivePhase is left for the caller to set.
void ServerConnection::endPacket()
{
    if (m_largePacketMemory != nullptr)
    {
        freeInMemoryGroup(kDefaultMemoryGroup, m_largePacketMemory);
        m_largePacketMemory = nullptr;
    }
    m_receive.repoint(m_receiveMemory, m_receiveMemory != nullptr ? m_receiveBufferSize : 0);
}

void ServerConnection::freeOverflow()
{
    freeInMemoryGroup(kDefaultMemoryGroup, m_overflowMemory);
    m_overflowMemory = nullptr;
    m_sendOverflow.repoint(nullptr, 0);
}

// Drops unsent bytes and a half-read packet so that a later connect starts afresh; the normal
// receive and send memory stays allocated for it.
void ServerConnection::disconnect()
{
    if (m_ssl != nullptr)
        ProtoSslDisconnect(m_ssl);
    m_state = kIdle;
    m_receivePhase = kReadingHeader;
    endPacket();
    m_send.reset();
    freeOverflow();
}

uint32_t ServerConnection::getPendingSendBytes() const
{
    return m_send.datasize() + (m_overflowMemory != nullptr ? m_sendOverflow.datasize() : 0);
}

// True does not mean that count bytes came: the stream may give fewer, or none yet, so callers
// measure the buffer again.
bool ServerConnection::readBytes(uint32_t count)
{
    if (count == 0)
        return false;
    if (count > m_receive.tailroom())
    {
        // Closing comes before the callback, so a callback that connects again does not have its
        // new attempt torn down afterwards.
        disconnect();
        m_onError(SDK_ERR_DISCONNECT_OVERFLOW);
        return false;
    }
    char* to = reinterpret_cast<char*>(m_receive.tail());
    const int32_t got = m_read != nullptr ? m_read(m_readContext, to, int32_t(count))
                                          : ProtoSslRecv(m_ssl, to, int32_t(count));
    if (got < 0)
    {
        disconnect();
        m_onError(SDK_ERR_SERVER_DISCONNECT);
        return false;
    }
    m_receive.put(uint32_t(got));
    return true;
}

// Runs once the header is complete and pulled, before any payload is read. With a 256-byte buffer
// and a 12-byte header, 244 bytes of room remain: a payload of 244 stays, one of 1024 gets a block
// of 1036. Failure leaves the stream open for the owner to decide.
uint32_t ServerConnection::ensurePacketRoom(uint8_t*& header)
{
    const PacketHeader view(header);
    const uint32_t length = view.getPayloadLength();
    if (length <= m_receive.tailroom())
        return 0;
    if (length > m_maxPacketSize)
    {
        m_onError(SDK_ERR_DISCONNECT_OVERFLOW);
        return SDK_ERR_DISCONNECT_OVERFLOW;
    }
    const uint32_t headerSize = view.getFullHeaderSize();
    uint8_t* large = AllocateBytes(length + headerSize);
    if (large == nullptr)
    {
        // No room to be had: the packet cannot be read, as if it were too large.
        m_onError(SDK_ERR_DISCONNECT_OVERFLOW);
        return SDK_ERR_DISCONNECT_OVERFLOW;
    }
    // The header moves too, so that header and payload stay in one block. put and pull restore the
    // same read position, and the caller's header pointer is changed because it still names the
    // old memory.
    const uint32_t copied = uint32_t(m_receive.tail() - header);
    std::memcpy(large, header, copied);
    m_largePacketMemory = large;
    m_receive.repoint(large, length + headerSize);
    m_receive.put(copied);
    m_receive.pull(headerSize);
    header = large;
    return 0;
}

void ServerConnection::receivePacket()
{
    if (m_state == kConnecting)
    {
        ProtoSslUpdate(m_ssl);
        const int32_t status = ProtoSslStat(m_ssl, NetSelector("stat"), nullptr, 0);
        // -1 is a failed attempt and a positive status an open stream; on zero the state stays
        // connecting and the next call asks again.
        if (status == -1)
        {
            disconnect();
            m_onConnectResult(SDK_ERR_CONN_FAILED);
        }
        else if (status > 0)
        {
            m_state = kConnected;
            m_receivePhase = kReadingHeader;
            m_onConnectResult(0);
        }
        return;
    }
    if (m_state != kConnected || m_receiveMemory == nullptr)
        return;
    ProtoSslUpdate(m_ssl);
    // Each read asks for no more than the current packet still lacks, so no bytes of the next
    // packet are lost when endPacket empties the buffer.
    for (;;)
    {
        // head stays at the packet's first byte while pull moves data past the header, so buffered
        // still counts header bytes that were pulled.
        uint8_t* header = m_receive.head();
        const uint32_t buffered = uint32_t(m_receive.tail() - header);
        if (m_receivePhase == kReadingHeader)
        {
            // After 5 of 12 header bytes this asks for the other 7. A short read leaves the loop
            // and a later call resumes in the same phase; a failed read has already disconnected.
            if (buffered < PacketHeader::kFixedSize && !readBytes(PacketHeader::kFixedSize - buffered))
                return;
            if (uint32_t(m_receive.tail() - header) < PacketHeader::kFixedSize)
                break;
            m_receive.pull(PacketHeader::kFixedSize);
            if (PacketHeader(header).getExtraHeaderSize() != 0)
                m_receivePhase = kReadingExtraHeader;
            else
            {
                if (ensurePacketRoom(header) != 0)
                    return;
                m_receivePhase = kReadingPayload;
            }
            continue;
        }
        if (m_receivePhase == kReadingExtraHeader)
        {
            const uint32_t full = PacketHeader(header).getFullHeaderSize();
            if (buffered < full && !readBytes(full - buffered))
                return;
            if (uint32_t(m_receive.tail() - header) < full)
                break;
            // The fixed part was pulled in the previous phase, so a 14-byte header pulls 2 more
            // here.
            m_receive.pull(full - PacketHeader::kFixedSize);
            if (ensurePacketRoom(header) != 0)
                return;
            m_receivePhase = kReadingPayload;
            continue;
        }
        const PacketHeader view(header);
        const uint32_t length = view.getPayloadLength();
        const uint32_t have = m_receive.datasize();
        // An empty payload skips the read and goes straight to delivery; readBytes would return
        // false for a count of zero.
        if (have < length && !readBytes(length - have))
        {
            m_receive.reset();
            return;
        }
        if (m_receive.datasize() < length)
            break;
        m_onPacket(header, m_receive.data());
        if (m_state != kConnected)
            return; // the packet's owner closed the connection
        endPacket();
        m_receivePhase = kReadingHeader;
    }
    // Reached when the stream has no more bytes to give for now. What an earlier send left behind
    // goes out here even if no new request is written.
    if (getPendingSendBytes() != 0)
        flush();
}

int32_t ServerConnection::writeRequest(uint32_t userIndex, uint16_t component, uint16_t command,
                                       uint32_t messageType, uint32_t messageId, Tdf* message)
{
    RawBuffer& buffer = activeSendBuffer();
    // The size is chosen from the buffer's capacity because the payload's length is unknown until
    // it is encoded. A 0x10000-byte buffer leaves at most 0xFFF4 bytes behind a 12-byte header.
    const uint32_t headerSize =
        buffer.capacity() > kShortHeaderCapacity ? kLongHeaderSize : PacketHeader::kFixedSize;
    if (buffer.head() == nullptr || buffer.tailroom() < headerSize)
        return -1;
    uint8_t* start = buffer.tail();
    PacketHeader::write(start, 0, component, command, 0, messageType, userIndex, 0, messageId, 0);
    if (headerSize == kLongHeaderSize)
        std::memset(start + PacketHeader::kFixedSize, 0, 2);
    buffer.put(headerSize);
    if (message != nullptr)
    {
        m_encoder->setBuffer(&buffer);
        if (!m_encoder->visit(*message, *message))
        {
            // Takes back the header and whatever part of the message was encoded, leaving earlier
            // packets that wait in the buffer whole.
            buffer.unput(uint32_t(buffer.tail() - start));
            return -1;
        }
    }
    PacketHeader view(start);
    if (headerSize == kLongHeaderSize)
        view.setHeaderFlags(PacketHeader::kFlagLongLength);
    // The length leaves out the header: 40 bytes written with a 14-byte header give 26.
    view.patchLength(uint32_t(buffer.tail() - start) - headerSize);
    return flush();
}

int32_t ServerConnection::writeWithOverflow(uint32_t userIndex, uint16_t component, uint16_t command,
                                            uint32_t messageType, uint32_t messageId, Tdf* message)
{
    const int32_t result = writeRequest(userIndex, component, command, messageType, messageId, message);
    // Still being connected after a negative result means the packet was not kept in the buffer; a
    // refused flush has disconnected, and a second try would write to a closed stream.
    if (result >= 0 || m_state != kConnected || m_sendOverflowSize == 0)
        return result;
    if (m_overflowMemory == nullptr)
    {
        m_overflowMemory = AllocateBytes(m_sendOverflowSize);
        if (m_overflowMemory == nullptr)
            return result;
        m_sendOverflow.repoint(m_overflowMemory, m_sendOverflowSize);
    }
    // With m_overflowMemory set, activeSendBuffer picks the overflow buffer, so this attempt goes
    // there.
    return writeRequest(userIndex, component, command, messageType, messageId, message);
}

int32_t ServerConnection::sendFrom(RawBuffer& buffer, bool overflow)
{
    const int32_t sent =
        ProtoSslSend(m_ssl, reinterpret_cast<const char*>(buffer.data()), int32_t(buffer.datasize()));
    if (sent < 0)
    {
        disconnect();
        m_onError(SDK_ERR_SERVER_DISCONNECT);
        return sent;
    }
    buffer.pull(uint32_t(sent));
    // An emptied buffer is rewound so that the next packet has its whole capacity; freeing the
    // overflow memory sends later packets back to the first buffer.
    if (buffer.datasize() == 0)
    {
        buffer.reset();
        if (overflow)
            freeOverflow();
    }
    return sent;
}

int32_t ServerConnection::flush()
{
    // Packets written while the overflow buffer is in use are younger than every byte left in
    // the first buffer, so the first buffer drains completely before the overflow buffer sends.
    int32_t total = 0;
    if (m_send.datasize() != 0)
    {
        const int32_t sent = sendFrom(m_send, false);
        if (sent < 0)
            return sent;
        total += sent;
        if (m_send.datasize() != 0)
            return total;
    }
    if (m_overflowMemory != nullptr && m_sendOverflow.datasize() != 0)
    {
        const int32_t sent = sendFrom(m_sendOverflow, true);
        if (sent < 0)
            return sent;
        total += sent;
    }
    return total;
}
} // namespace Fenra
