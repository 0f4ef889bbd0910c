#include "online/client/core/packet_header.h"

#include <gtest/gtest.h>

#include <vector>

namespace Fenra::Testing
{
TEST(PacketHeaderWire, FieldsLandOnTheirBytesAndReadBack)
{
    uint8_t bytes[PacketHeader::kLargestSize] = {};
    const uint32_t size =
        PacketHeader::write(bytes, 0x0123, 0x0A0B, 0x0C0D, 0x0E0F, kPacketErrorReply, 9, 0, 0xABCDE, 0);
    ASSERT_EQ(size, 12u);
    const std::vector<uint8_t> expected = {0x01, 0x23, 0x0A, 0x0B, 0x0C, 0x0D,
                                           0x0E, 0x0F, 0x39, 0x0A, 0xBC, 0xDE};
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 12), expected);
    const PacketHeader header(bytes);
    EXPECT_EQ(header.getPayloadLength(), 0x0123u);
    EXPECT_EQ(header.getComponentId(), 0x0A0B);
    EXPECT_EQ(header.getCommandId(), 0x0C0D);
    EXPECT_EQ(header.getErrorField(), 0x0E0F);
    EXPECT_EQ(header.getMessageType(), uint32_t(kPacketErrorReply));
    EXPECT_EQ(header.getUserIndex(), 9u);
    EXPECT_EQ(header.getMessageId(), 0xABCDEu);
    EXPECT_EQ(header.getFullHeaderSize(), 12u);
}

TEST(PacketHeaderWire, LongLengthsAndExtraValuesGrowTheHeader)
{
    struct Case
    {
        uint32_t length;
        uint32_t flags;
        uint32_t extra;
        uint32_t size;
        std::vector<uint8_t> tail; // bytes 9 and 12 on
    };
    const Case cases[] = {
        {0xFFFF, 0, 0, 12, {0x00}},
        {0x10000, 0, 0, 14, {0x10, 0x00, 0x01}},
        {0x12345, 0, 0x01020304, 18, {0x30, 0x00, 0x01, 0x01, 0x02, 0x03, 0x04}},
        {5, 0, 0x0A0B0C0D, 16, {0x20, 0x0A, 0x0B, 0x0C, 0x0D}},
        // The caller's extra-value flag writes the value even when it is 0.
        {5, PacketHeader::kFlagExtraValue, 0, 16, {0x20, 0, 0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        uint8_t bytes[PacketHeader::kLargestSize] = {};
        EXPECT_EQ(PacketHeader::write(bytes, c.length, 9, 1, 0, kPacketReply, 0, c.flags, 0, c.extra),
                  c.size);
        std::vector<uint8_t> tail = {bytes[9]};
        tail.insert(tail.end(), bytes + 12, bytes + c.size);
        EXPECT_EQ(tail, c.tail) << c.length;
        const PacketHeader header(bytes);
        EXPECT_EQ(header.getFullHeaderSize(), c.size);
        EXPECT_EQ(header.getExtraHeaderSize(), c.size - 12);
        EXPECT_EQ(header.getPayloadLength(), c.length);
    }
}

TEST(PacketHeaderWire, PatchedLengthsTakeTheHighHalfWhenTheyNeedOrReservedIt)
{
    uint8_t bytes[PacketHeader::kLargestSize] = {};
    PacketHeader::write(bytes, 0, 1, 2, 0, kPacketRequest, 0, 0, 7, 0);
    PacketHeader header(bytes);
    header.patchLength(0x20);
    EXPECT_EQ(header.getHeaderFlags(), 0u);
    EXPECT_EQ(header.getPayloadLength(), 0x20u);
    header.patchLength(0x30001);
    EXPECT_EQ(header.getHeaderFlags(), 1u);
    EXPECT_EQ(bytes[12], 0x00);
    EXPECT_EQ(bytes[13], 0x03);
    EXPECT_EQ(header.getPayloadLength(), 0x30001u);
    // A header that reserved the two bytes keeps them for a short length.
    header.patchLength(0x40);
    EXPECT_EQ(header.getPayloadLength(), 0x40u);
    EXPECT_EQ(bytes[13], 0x00);
    EXPECT_EQ(header.getMessageId(), 7u);
}

TEST(PacketHeaderWire, ErrorFieldsBecomeResultCodes)
{
    struct Case
    {
        uint16_t field;
        uint16_t component;
        uint32_t code;
    };
    const Case cases[] = {
        {0x0000, 9, 0},           {0x4005, 9, 0x40050000u}, {0x0002, 9, 0x00020009u},
        {0x4001, 5, 0x40010000u}, {0x8001, 7, 0x80010007u}, {0xC001, 7, 0xC0010000u},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(errorCodeOfField(c.field, c.component), c.code) << std::hex << c.field;
        uint8_t bytes[PacketHeader::kLargestSize] = {};
        PacketHeader::write(bytes, 0, c.component, 1, c.field, kPacketErrorReply, 0, 0, 0, 0);
        EXPECT_EQ(PacketHeader(bytes).getErrorCode(), c.code);
    }
}
} // namespace Fenra::Testing
