#include "online/client/core/packet_header.h"

namespace Fenra
{
namespace
{
constexpr uint16_t kFrameworkErrorBit = 0x4000;

void Put16(uint8_t* at, uint32_t value)
{
    at[0] = uint8_t(value >> 8);
    at[1] = uint8_t(value);
}
} // namespace

uint32_t errorCodeOfField(uint16_t field, uint16_t component)
{
    if (field == 0)
        return 0;
    if ((field & kFrameworkErrorBit) != 0)
        return uint32_t(field) << 16;
    return (uint32_t(field) << 16) | component;
}

uint32_t PacketHeader::getErrorCode() const
{
    return errorCodeOfField(getErrorField(), getComponentId());
}

uint32_t PacketHeader::write(uint8_t* buffer, uint32_t payloadLength, uint16_t component, uint16_t command,
                             uint16_t error, uint32_t messageType, uint32_t userIndex, uint32_t headerFlags,
                             uint32_t messageId, uint32_t extraValue)
{
    uint32_t flags = headerFlags & 0xFu;
    if (payloadLength > 0xFFFFu)
        flags |= kFlagLongLength;
    if (extraValue != 0)
        flags |= kFlagExtraValue;
    Put16(buffer, payloadLength);
    Put16(buffer + 2, component);
    Put16(buffer + 4, command);
    Put16(buffer + 6, error);
    buffer[8] = uint8_t(((messageType & 0xFu) << 4) | (userIndex & 0xFu));
    buffer[9] = uint8_t((flags << 4) | ((messageId >> 16) & 0xFu));
    Put16(buffer + 10, messageId);
    uint32_t size = kFixedSize;
    if ((flags & kFlagLongLength) != 0)
    {
        Put16(buffer + size, payloadLength >> 16);
        size += 2;
    }
    if ((flags & kFlagExtraValue) != 0)
    {
        Put16(buffer + size, extraValue >> 16);
        Put16(buffer + size + 2, extraValue);
        size += 4;
    }
    return size;
}

void PacketHeader::patchLength(uint32_t length)
{
    Put16(m_bytes, length);
    if (length > 0xFFFFu || hasLongLength())
    {
        setHeaderFlags(getHeaderFlags() | kFlagLongLength);
        Put16(m_bytes + 12, length >> 16);
    }
}
} // namespace Fenra
