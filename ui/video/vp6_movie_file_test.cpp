/*
 * Checks the header parser, the record head check and the frame rate conversion against small byte
 * arrays built in memory. Put32 and Header write the little-endian layout by hand, so the offsets
 * expected here are independent of the reading code. ReadMovieRecord, with its partial reads, is
 * not exercised.
 */
#include "ui/video/vp6_movie_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using namespace Vp6;

void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = uint8_t(v >> (8 * i));
}

std::vector<uint8_t> Header(uint16_t width, uint16_t height, uint32_t frames, uint32_t rate, uint32_t scale)
{
    // The 0xEE filler makes a field read from a wrong offset show up as a wrong value instead of a
    // plausible zero.
    std::vector<uint8_t> b(40, 0xEE);
    Put32(b, 4, 40);
    b[12] = uint8_t(width);
    b[13] = uint8_t(width >> 8);
    b[14] = uint8_t(height);
    b[15] = uint8_t(height >> 8);
    Put32(b, 16, frames);
    Put32(b, 24, rate);
    Put32(b, 28, scale);
    return b;
}

TEST(Vp6MovieFile, HeaderFieldsAtTheirOffsets)
{
    const std::vector<uint8_t> b = Header(640, 368, 1234, 30000, 1001);
    Vp6MovieHeader h{};
    ASSERT_TRUE(ParseMovieHeader(b.data(), b.size(), &h));
    EXPECT_EQ(h.width, 640);
    EXPECT_EQ(h.height, 368);
    EXPECT_EQ(h.frameCount, 1234u);
    EXPECT_EQ(h.rate, 30000u);
    EXPECT_EQ(h.scale, 1001u);
}

TEST(Vp6MovieFile, HeadersThatCannotBePlayedAreRefused)
{
    struct Case
    {
        uint16_t width, height;
        uint32_t scale;
    };
    // Each row breaks one rule. 24 and 40 are not multiples of 16, while 4112 is one (257 x 16)
    // but lies above 4096.
    const Case bad[] = {{0, 16, 1}, {16, 0, 1}, {24, 16, 1}, {16, 40, 1}, {4112, 16, 1}, {16, 4112, 1}, {16, 16, 0}};
    for (const Case& c : bad)
    {
        const std::vector<uint8_t> b = Header(c.width, c.height, 10, 30, c.scale);
        // The sevens are a marker: a refused header must leave them in place.
        Vp6MovieHeader h{7, 7, 7, 7, 7};
        EXPECT_FALSE(ParseMovieHeader(b.data(), b.size(), &h)) << c.width << "x" << c.height;
        EXPECT_EQ(h.width, 7) << "nothing written";
    }
    const std::vector<uint8_t> edge = Header(4096, 16, 1, 30, 1);
    Vp6MovieHeader h{};
    EXPECT_TRUE(ParseMovieHeader(edge.data(), edge.size(), &h));
    EXPECT_FALSE(ParseMovieHeader(edge.data(), 31, &h)) << "cut inside the 32 bytes";
}

TEST(Vp6MovieFile, RecordHeadsGiveTheirSizeOrEndTheMovie)
{
    std::vector<uint8_t> b(8, 0);
    uint32_t size = 99;
    EXPECT_EQ(ReadMovieRecordHead(b.data(), 7, &size), MovieRecordHead::NeedMore);
    struct Case
    {
        uint32_t stated;
        MovieRecordHead result;
    };
    // Both limits are tried from either side: 8 and 460800 pass, 7 and 460801 do not.
    const Case cases[] = {{8, MovieRecordHead::Complete},      {460800, MovieRecordHead::Complete},
                          {7, MovieRecordHead::Corrupt},       {0, MovieRecordHead::Corrupt},
                          {460801, MovieRecordHead::Corrupt},  {0xFFFFFFFFu, MovieRecordHead::Corrupt},
                          {1000, MovieRecordHead::Complete}};
    for (const Case& c : cases)
    {
        // The first word is filled with a large value to show that it has no say in the result.
        Put32(b, 0, 0xDEADBEEF);
        Put32(b, 4, c.stated);
        size = 99;
        EXPECT_EQ(ReadMovieRecordHead(b.data(), 8, &size), c.result) << c.stated;
        EXPECT_EQ(size, c.result == MovieRecordHead::Complete ? c.stated : 99u) << c.stated;
    }
}

TEST(Vp6MovieFile, FramesPerMillisecondInSinglePrecision)
{
    const float fpm = FramesPerMillisecond(30000, 1001);
    // 30000 / 1001 is about 29.97 frames a second, so after 1000 ms the whole frame number is 29.
    EXPECT_EQ(uint32_t(std::floor(1000.0f * fpm)), 29u);
    EXPECT_FLOAT_EQ(FramesPerMillisecond(25, 1), 0.025f);
    EXPECT_EQ(FramesPerMillisecond(25, 0), 0.0f);
}
} // namespace
