#pragma once
#include <cstdint>

// The header in front of every packet of the online services, big-endian:
//
//   0  payload length, low 16 bits      8  message type << 4 | local user index
//   2  component id                     9  header flags << 4 | message id bits 16-19
//   4  command or notification id      10  message id bits 0-15
//   6  error (0 in requests)           12  length bits 16-31 (flag 0x1), then a 32-bit extra
//                                          value (flag 0x2)
namespace Fenra
{
enum PacketMessageType : uint32_t
{
    kPacketRequest = 0,
    kPacketReply = 1,
    kPacketNotification = 2,
    kPacketErrorReply = 3,
};

class PacketHeader
{
public:
    static constexpr uint32_t kFixedSize = 12;
    static constexpr uint32_t kLargestSize = 18;
    static constexpr uint32_t kFlagLongLength = 0x1;
    static constexpr uint32_t kFlagExtraValue = 0x2;
    static constexpr uint32_t kMessageIdMask = 0xFFFFFu;

    explicit PacketHeader(uint8_t* bytes) : m_bytes(bytes) {}

    // Writes the fixed bytes, the length's high half when it does not fit 16 bits and the extra
    // value when it is not 0 or the flags already announce it. The header's size.
    static uint32_t write(uint8_t* buffer, uint32_t payloadLength, uint16_t component, uint16_t command,
                          uint16_t error, uint32_t messageType, uint32_t userIndex, uint32_t headerFlags,
                          uint32_t messageId, uint32_t extraValue);
    // Rewrites the length; its high half (and flag 0x1) when it needs one or the flag is set.
    void patchLength(uint32_t length);

    uint8_t* bytes() const { return m_bytes; }
    uint16_t getComponentId() const { return read16(2); }
    uint16_t getCommandId() const { return read16(4); }
    uint16_t getErrorField() const { return read16(6); }
    uint32_t getMessageType() const { return m_bytes[8] >> 4; }
    uint32_t getUserIndex() const { return m_bytes[8] & 0xFu; }
    uint32_t getHeaderFlags() const { return m_bytes[9] >> 4; }
    void setHeaderFlags(uint32_t flags)
    {
        m_bytes[9] = uint8_t((m_bytes[9] & 0x0Fu) | ((flags & 0xFu) << 4));
    }
    uint32_t getMessageId() const { return (uint32_t(m_bytes[9] & 0xFu) << 16) | read16(10); }
    bool hasExtraValue() const { return (getHeaderFlags() & kFlagExtraValue) != 0; }
    bool hasLongLength() const { return (getHeaderFlags() & kFlagLongLength) != 0; }
    // 0, 2, 4 or 6 bytes behind the fixed twelve.
    uint32_t getExtraHeaderSize() const { return (m_bytes[9] >> 3) & 6u; }
    uint32_t getFullHeaderSize() const { return getExtraHeaderSize() + kFixedSize; }
    // Only once the extra bytes a long length needs are in.
    uint32_t getPayloadLength() const
    {
        return uint32_t(read16(0)) | (hasLongLength() ? uint32_t(read16(12)) << 16 : 0u);
    }
    // The result code of the error field: framework errors (0x4000 set) carry no component.
    uint32_t getErrorCode() const;

private:
    uint16_t read16(uint32_t at) const { return uint16_t((m_bytes[at] << 8) | m_bytes[at + 1]); }
    uint8_t* m_bytes;
};

// The 32-bit code of a 16-bit error field received with the component's id.
uint32_t errorCodeOfField(uint16_t field, uint16_t component);
} // namespace Fenra
