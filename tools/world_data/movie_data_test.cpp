#include "tools/world_data/movie_data.h"

#include "ui/video/vp6_decode_context.h"
#include "ui/video/vp6_movie_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace
{
namespace fs = std::filesystem;

struct Picture
{
    std::vector<uint8_t> y, u, v; // row by row, no padding
    uint8_t Y(int x, int row) const { return y[size_t(row * WorldData::kIntroMovieWidth + x)]; }
};

Picture Decode(const uint8_t* frame, size_t size)
{
    const int32_t width = WorldData::kIntroMovieWidth, height = WorldData::kIntroMovieHeight;
    Vp6::Vp6DecodeContext context(width / 16, height / 16);
    Vp6::Vp6FrameBuffer buffer(context.geometry);
    EXPECT_EQ(Vp6::DecodeFrame(context, frame, size, buffer, nullptr, nullptr), Vp6::FrameResult::Decoded);
    const Vp6::Vp6PlaneGeometry& g = context.geometry;
    Picture p;
    for (int32_t row = 0; row < height; ++row)
    {
        const uint8_t* r = buffer.data() + g.lumaOrigin + size_t(row) * size_t(g.lumaStride);
        p.y.insert(p.y.end(), r, r + width);
    }
    for (int32_t row = 0; row < height / 2; ++row)
    {
        const uint8_t* u = buffer.data() + g.uOrigin + size_t(row) * size_t(g.chromaStride);
        const uint8_t* v = buffer.data() + g.vOrigin + size_t(row) * size_t(g.chromaStride);
        p.u.insert(p.u.end(), u, u + width / 2);
        p.v.insert(p.v.end(), v, v + width / 2);
    }
    return p;
}

// The written file as the player reads it: its header record, then every frame's record, each
// decoding to flat blocks at the levels of its frame.
TEST(MovieData, TheWrittenMovieDecodesToItsPicturesFrameByFrame)
{
    const fs::path folder = fs::temp_directory_path() / ("movie-data-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    std::string error;
    ASSERT_TRUE(WorldData::WriteMovieData(folder.string(), &error)) << error;
    std::ifstream in(folder / "UI/MOVIES/1.VP6", std::ios::binary);
    const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    fs::remove_all(folder);
    ASSERT_GT(file.size(), 32u);

    uint32_t size = 0;
    ASSERT_EQ(Vp6::ReadMovieRecordHead(file.data(), file.size(), &size), Vp6::MovieRecordHead::Complete);
    EXPECT_EQ(size, 32u);
    Vp6::Vp6MovieHeader header{};
    ASSERT_TRUE(Vp6::ParseMovieHeader(file.data(), size, &header));
    EXPECT_EQ(header.width, 320);
    EXPECT_EQ(header.height, 192);
    EXPECT_EQ(header.frameCount, 150u); // five seconds
    EXPECT_EQ(header.rate, 30u);
    EXPECT_EQ(header.scale, 1u);

    size_t at = size;
    std::vector<Picture> pictures;
    for (uint32_t f = 0; f < header.frameCount; ++f)
    {
        ASSERT_EQ(Vp6::ReadMovieRecordHead(file.data() + at, file.size() - at, &size), Vp6::MovieRecordHead::Complete)
            << f;
        ASSERT_LE(at + size, file.size());
        ASSERT_LE(size, Vp6::MovieReadBufferBytes);
        pictures.push_back(Decode(file.data() + at + 8, size - 8));
        // Every 8 x 8 block flat, within a quantiser step of its wanted level.
        const std::vector<uint8_t> levels = WorldData::IntroMovieLevels(f);
        const Picture& p = pictures.back();
        const uint32_t columns = header.width / 16;
        for (uint32_t mb = 0; mb < levels.size() / 6; ++mb)
            for (uint32_t b = 0; b < 6; ++b)
            {
                const uint32_t c = mb % columns, r = mb / columns;
                const std::vector<uint8_t>& plane = b < 4 ? p.y : (b == 4 ? p.u : p.v);
                const uint32_t stride = b < 4 ? header.width : header.width / 2u;
                const uint32_t x0 = b < 4 ? 16 * c + 8 * (b & 1) : 8 * c;
                const uint32_t y0 = b < 4 ? 16 * r + 8 * (b / 2) : 8 * r;
                const int wanted = levels[mb * 6 + b];
                const uint8_t first = plane[y0 * stride + x0];
                ASSERT_NEAR(int(first), wanted, 2) << "frame " << f << " mb " << mb << " block " << b;
                for (uint32_t y = 0; y < 8; ++y)
                    for (uint32_t x = 0; x < 8; ++x)
                        ASSERT_EQ(plane[(y0 + y) * stride + x0 + x], first) << "frame " << f << " mb " << mb;
            }
        at += size;
    }
    EXPECT_EQ(at, file.size()); // nothing after the last frame

    // What a viewer sees: a dark sky at the top, brighter towards the horizon; grass at the
    // bottom corners, the grey road between them, its white centre dashes moving down.
    const Picture& first = pictures[0];
    EXPECT_NEAR(first.Y(4, 4), 70, 2);
    EXPECT_NEAR(first.Y(4, 92), 170, 2);
    EXPECT_NEAR(first.Y(4, 188), 80, 2);
    EXPECT_NEAR(first.Y(100, 188), 60, 2);
    // Their colours, as the chroma planes hold them (half the luma's size each way): the sky's
    // top blue, the horizon's pink, the grass green, the road grey.
    auto uv = [](const Picture& p, int x, int row) {
        const size_t at = size_t(row / 2 * 160 + x / 2);
        return std::pair<int, int>(p.u[at], p.v[at]);
    };
    const std::pair<int, int> skyTop = uv(first, 4, 4), horizon = uv(first, 4, 92), grass = uv(first, 4, 188),
                              road = uv(first, 150, 188);
    EXPECT_NEAR(skyTop.first, 150, 2);
    EXPECT_NEAR(skyTop.second, 120, 2);
    EXPECT_NEAR(horizon.first, 110, 2);
    EXPECT_NEAR(horizon.second, 160, 2);
    EXPECT_NEAR(grass.first, 110, 2);
    EXPECT_NEAR(grass.second, 105, 2);
    EXPECT_NEAR(road.first, 128, 2);
    EXPECT_NEAR(road.second, 128, 2);
    // The sun: bright, with V high and U low, high on the right of the sky in the first frame
    // and sunk by the last.
    EXPECT_NEAR(first.Y(260, 20), 235, 2);
    EXPECT_LT(first.u[size_t(10 * 160 + 130)], 90);
    EXPECT_LT(pictures[149].Y(260, 20), 120);
    EXPECT_NEAR(pictures[149].Y(260, 68), 235, 2);
    // The centre column below the horizon: dashes and road alternate two blocks each, and three
    // frames later they have moved one block down.
    auto centre = [](const Picture& p, int block) { return p.Y(156, 8 * block + 4); };
    EXPECT_NEAR(centre(first, 20), 225, 2);
    EXPECT_NEAR(centre(first, 21), 225, 2);
    EXPECT_NEAR(centre(first, 22), 60, 2);
    EXPECT_NEAR(centre(pictures[3], 22), 225, 2);
    EXPECT_NEAR(centre(pictures[3], 20), 60, 2);
}

TEST(MovieData, AFolderThatCannotBeMadeFailsNamingIt)
{
    const fs::path folder = fs::temp_directory_path() / ("movie-data-file-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    std::ofstream(folder / "UI") << "a file where the folder goes";
    std::string error;
    EXPECT_FALSE(WorldData::WriteMovieData(folder.string(), &error));
    EXPECT_EQ(error.rfind("cannot make " + (folder / "UI").string(), 0), 0u) << error;
    fs::remove_all(folder);
}
} // namespace
