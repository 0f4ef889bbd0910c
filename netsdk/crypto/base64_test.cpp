// Base64 against the openssl command, and the 7-bit packing of text fields.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "netsdk/crypto/base64.h"
#include "netsdk/proto/tls_test_server.h"

namespace
{
std::string Bytes(size_t size)
{
    std::string out;
    for (size_t k = 0; k < size; ++k)
        out += char((k * 151 + 7) ^ (k >> 3));
    return out;
}

std::string Encode(const std::string& data)
{
    std::vector<char> out(4 * ((data.size() + 2) / 3) + 1, '\x7f');
    Base64Encode(int32_t(data.size()), data.data(), out.data());
    return out.data();
}
} // namespace

TEST(Base64, EncodesAndDecodesAsOpensslDoes)
{
    TestCertificates tools;
    for (size_t size : {1, 2, 3, 4, 5, 47, 48, 49, 200})
    {
        const std::string data = Bytes(size);
        std::string theirs = tools.Output("openssl base64 -A -in input.bin", data);
        EXPECT_EQ(Encode(data), theirs) << size;
        // openssl's own line breaks every 64 characters are skipped.
        const std::string lines = tools.Output("openssl base64 -in input.bin", data);
        EXPECT_EQ(Base64Decode(int32_t(lines.size()), lines.c_str(), nullptr), int32_t(size)) << size;
        std::string decoded(size, '\0');
        ASSERT_EQ(Base64Decode(int32_t(lines.size()), lines.c_str(), decoded.data()), 1) << size;
        EXPECT_EQ(decoded, data) << size;
    }
}

TEST(Base64, ValidAndInvalidTexts)
{
    const struct
    {
        std::string text;
        int32_t size; // 0: not valid
        std::string bytes;
    } cases[] = {
        {"QQ==", 1, "A"},
        {" Q Q\r\n=\t=", 1, "A"},
        {"QUI=", 2, "AB"},
        {"QUJD", 3, "ABC"},
        {"QUJDRA==", 4, "ABCD"},
        {"QQ==QUJD", 1, "A"},    // decoding stops at the padding
        {"QQ=", 0, ""},          // not a multiple of four
        {"QUJDR", 0, ""},        //
        {"Q===", 0, ""},         // padding in second place
        {"=QQQ", 0, ""},         //
        {"QQ=A", 0, ""},         // a single '=' in third place
        {"QU-=", 0, ""},         // not of the alphabet in third place
        {"QUJ-", 0, ""},         // nor in fourth
        {"QQ~~", 0, ""},         // above 'z'
        {"QQ!!", 0, ""},         // below '+'
        {std::string("QQ\0=", 4), 0, ""}, // a zero inside the length
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(Base64Decode(int32_t(c.text.size()), c.text.data(), nullptr), c.size) << c.text;
        std::string out(8, '\x01');
        EXPECT_EQ(Base64Decode(int32_t(c.text.size()), c.text.data(), out.data()), c.size ? 1 : 0) << c.text;
        if (c.size)
        {
            EXPECT_EQ(out.substr(0, size_t(c.size)), c.bytes) << c.text;
        }
    }
    // A text found invalid only at its end writes nothing at all.
    std::string untouched(8, '\x01');
    EXPECT_EQ(Base64Decode(9, "QUJDRA==!", untouched.data()), 1) << "after the padding nothing counts";
    untouched.assign(8, '\x01');
    EXPECT_EQ(Base64Decode(9, "QUJDQUJDQ", untouched.data()), 0);
    EXPECT_EQ(untouched, std::string(8, '\x01'));
    char out[4];
    EXPECT_EQ(Base64Decode(0, "", out), 1);
    EXPECT_EQ(Base64Decode(0, "", nullptr), 0);
    EXPECT_EQ(Base64Decode(-1, "QQ==", out), 0);
    EXPECT_EQ(Base64Decode(-1, "QQ==", nullptr), 0);
    // The length is obeyed: the text behind it is not read.
    EXPECT_EQ(Base64Decode(4, "QUJDRA==", nullptr), 3);
}

TEST(Binary7, PacksSevenBitsToACharacterWithTheTopBitSet)
{
    char out[16];
    const uint8_t one = 0xFF;
    // 0xFF: seven ones, then the last one alone.
    char* end = Binary7Encode(out, sizeof out, &one, 1, 1);
    ASSERT_EQ(end, out + 2);
    EXPECT_EQ(std::string(out, 3), std::string("\xFF\x81\0", 3));
    const uint8_t seven[7] = {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40};
    end = Binary7Encode(out, sizeof out, seven, 7, 0);
    ASSERT_EQ(end, out + 8);
    // Bits 0, 9, 18, 27, 36, 45 and 54: one set bit in every group of seven but the fifth.
    EXPECT_EQ(std::string(out, 8), std::string("\x81\x84\x90\xC0\x80\x82\x88\xA0", 8));
    // Room is checked first: 8 characters, plus one for the zero.
    EXPECT_EQ(Binary7Encode(out, 8, seven, 7, 1), nullptr);
    EXPECT_NE(Binary7Encode(out, 9, seven, 7, 1), nullptr);
    EXPECT_EQ(Binary7Encode(out, 7, seven, 7, 0), nullptr);
}

TEST(Binary7, DecodingStopsAtTheFirstPlainCharacterOrAFullOutput)
{
    std::string data = Bytes(40);
    std::vector<char> text(64);
    char* end = Binary7Encode(text.data(), int32_t(text.size()), reinterpret_cast<const uint8_t*>(data.data()), 40, 1);
    ASSERT_NE(end, nullptr);
    ASSERT_EQ(end - text.data(), 46); // ceil(320 / 7)
    *end = 'x';
    std::vector<uint8_t> back(64, 0xEE);
    const char* stop = Binary7Decode(back.data(), int32_t(back.size()), text.data());
    EXPECT_EQ(stop, end);
    EXPECT_EQ(std::string(back.begin(), back.begin() + 40), data);
    EXPECT_EQ(back[40], 0xEE) << "left-over bits are dropped";
    // A full output ends the decoding where it stands.
    std::fill(back.begin(), back.end(), 0xEE);
    stop = Binary7Decode(back.data(), 10, text.data());
    EXPECT_EQ(std::string(back.begin(), back.begin() + 10), data.substr(0, 10));
    EXPECT_EQ(back[10], 0xEE);
    EXPECT_EQ(stop, text.data() + 12); // the character that completes byte 10 (bit 80) is the 12th
    // Literal texts: the low bits come first, and a zero byte stays zero.
    const struct
    {
        const char* text;
        std::vector<uint8_t> bytes;
    } literals[] = {
        {"\x80\x80", {0x00}},
        {"\x82\x80", {0x02}},
        {"\xFF\x81", {0xFF}},
        {"\x80\x82\x80", {0x00, 0x01}},
    };
    for (const auto& literal : literals)
    {
        std::vector<uint8_t> got(4, 0xEE);
        const char* after = Binary7Decode(got.data(), 4, literal.text);
        EXPECT_EQ(after, literal.text + std::strlen(literal.text));
        EXPECT_EQ(std::vector<uint8_t>(got.begin(), got.begin() + long(literal.bytes.size())), literal.bytes);
        EXPECT_EQ(got[literal.bytes.size()], 0xEE);
    }
    // A plain first character: nothing written.
    const char plain[] = "A\x81";
    back[0] = 0xEE;
    EXPECT_EQ(Binary7Decode(back.data(), 4, plain), plain);
    EXPECT_EQ(back[0], 0xEE);
}
