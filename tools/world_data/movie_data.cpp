#include "tools/world_data/movie_data.h"

#include "ui/video/vp6_decode_context.h"
#include "ui/video/vp6_quantiser.h"
#include "ui/video/vp6_test_frame_writer.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace WorldData
{
namespace
{
using Vp6::Testing::BoolEncoder;

// Fine enough that a block's level lands within about one and a half steps of the wanted one.
constexpr uint32_t kQuantiser = 50;
constexpr uint32_t kBlocksPerMacroblock = 6;

void PutWord(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

// The DC that decodes nearest to the level: a flat block's samples are 128 plus the DC times
// four times the quantiser's DC factor, through the transform's two 1/sqrt(2) steps and its
// final rounding shift of 4.
int16_t DcForLevel(uint8_t level)
{
    const double perDc = 4.0 * Vp6::DcDequant[kQuantiser] * 0.5 / 16.0;
    return int16_t(std::lround((double(level) - 128.0) / perDc));
}

// Evening colours as {Y, U, V}.
struct Colour
{
    uint8_t y, u, v;
};
constexpr Colour kSkyHigh = {70, 150, 120};
constexpr Colour kSkyLow = {170, 110, 160};
constexpr Colour kSun = {235, 70, 150};
constexpr Colour kGrass = {80, 110, 105};
constexpr Colour kRoad = {60, 128, 128};
constexpr Colour kDash = {225, 128, 128};
} // namespace

std::vector<uint8_t> IntroMovieLevels(uint32_t frame)
{
    const int32_t columns = kIntroMovieWidth / 16, rows = kIntroMovieHeight / 16;
    const int32_t horizon = rows / 2; // in macroblocks
    // The sun sinks one luma block every 25 frames from high over the road's end.
    const int32_t sunX = 2 * columns - 8;
    const int32_t sunY = 2 + int32_t(frame / 25);
    // A luma block's colour by its place on the 8 x 8 grid.
    auto at = [&](int32_t bx, int32_t by) -> Colour
    {
        if (by < 2 * horizon)
        {
            const int32_t dx = bx - sunX, dy = by - sunY;
            if (dx * dx + dy * dy <= 4 && by < 2 * horizon - 1)
                return kSun;
            const int32_t t = by * 255 / (2 * horizon - 1);
            return {uint8_t(kSkyHigh.y + (kSkyLow.y - kSkyHigh.y) * t / 255),
                    uint8_t(kSkyHigh.u + (kSkyLow.u - kSkyHigh.u) * t / 255),
                    uint8_t(kSkyHigh.v + (kSkyLow.v - kSkyHigh.v) * t / 255)};
        }
        // Below the horizon the road widens towards the viewer; its centre dashes move down the
        // picture a block every three frames.
        const double depth = double(by - 2 * horizon + 1);
        const double halfWidth = 0.8 * depth;
        const double fromCentre = std::fabs(double(bx) + 0.5 - double(columns));
        if (fromCentre >= halfWidth)
            return kGrass;
        if (fromCentre < 1.0 && ((by - int32_t(frame / 3)) % 4 + 4) % 4 < 2)
            return kDash;
        return kRoad;
    };
    std::vector<uint8_t> levels;
    levels.reserve(size_t(columns * rows) * kBlocksPerMacroblock);
    for (int32_t r = 0; r < rows; ++r)
        for (int32_t c = 0; c < columns; ++c)
        {
            uint32_t u = 0, v = 0;
            for (int b = 0; b < 4; ++b)
            {
                const Colour colour = at(2 * c + (b & 1), 2 * r + b / 2);
                levels.push_back(colour.y);
                u += colour.u;
                v += colour.v;
            }
            levels.push_back(uint8_t(u / 4));
            levels.push_back(uint8_t(v / 4));
        }
    return levels;
}

std::vector<uint8_t> FlatKeyFrame(uint32_t columns, uint32_t rows, const std::vector<uint8_t>& levels)
{
    BoolEncoder modes;
    Vp6::Testing::WriteKeyFrameFields(modes, rows, columns, false);
    Vp6::Testing::WriteUnchangedCoefficientModels(modes);
    const std::vector<uint8_t> modeBytes = modes.Finish();
    // The models the decoder will hold once it has read the header.
    std::vector<uint8_t> header = Vp6::Testing::AssembleFrame(true, kQuantiser, false, modeBytes, {});
    Vp6::Vp6DecodeContext probe{int32_t(columns), int32_t(rows)};
    probe.data = header.data();
    probe.size = header.size();
    Vp6::ParseFrameHeader(probe);
    Vp6::DecodeMacroblockRows(probe, 0);

    // Each block's DC is coded as its difference from the decoder's prediction: the mean of the
    // left and upper blocks' DCs of the same plane, or the plane's last DC without either.
    struct Neighbour
    {
        bool nonZero = false;
        bool written = false;
        int16_t dc = 0;
    };
    std::vector<Neighbour> aboveLuma(2 * columns), aboveU(columns), aboveV(columns);
    // Before any block the chroma planes predict from 128, the luma plane from 0.
    int16_t last[3] = {0, 128, 128};
    BoolEncoder coefficients;
    for (uint32_t r = 0; r < rows; ++r)
    {
        Neighbour left[4];
        for (uint32_t c = 0; c < columns; ++c)
            for (uint32_t b = 0; b < kBlocksPerMacroblock; ++b)
            {
                Neighbour& a = b < 4 ? aboveLuma[2 * c + (b & 1)] : (b == 4 ? aboveU[c] : aboveV[c]);
                Neighbour& l = left[b < 4 ? b / 2 : b - 2];
                const uint32_t plane = b < 4 ? 0 : b - 3;
                int32_t sum = 0, count = 0;
                if (l.written)
                    sum += l.dc, ++count;
                if (a.written)
                    sum += a.dc, ++count;
                const int16_t predictor =
                    count == 0 ? last[plane] : (count == 1 ? int16_t(sum) : int16_t(int16_t(sum) / 2));
                const int16_t wanted = DcForLevel(levels[(r * columns + c) * kBlocksPerMacroblock + b]);
                int16_t values[64] = {};
                values[0] = int16_t(wanted - predictor);
                Vp6::Testing::PutBlockTokens(coefficients, probe, b < 4 ? 0 : 1, uint32_t(l.nonZero) + a.nonZero,
                                             values);
                l.nonZero = a.nonZero = values[0] != 0;
                l.written = a.written = true;
                l.dc = a.dc = wanted;
                last[plane] = wanted;
            }
    }
    return Vp6::Testing::AssembleFrame(true, kQuantiser, false, modeBytes, coefficients.Finish());
}

std::vector<uint8_t> BuildIntroMovie()
{
    std::vector<uint8_t> file;
    PutWord(file, 0);
    PutWord(file, 32);
    PutWord(file, 0);
    PutWord(file, uint32_t(kIntroMovieWidth) | uint32_t(kIntroMovieHeight) << 16);
    PutWord(file, kIntroMovieFrames);
    PutWord(file, 0);
    PutWord(file, kIntroMovieRate);
    PutWord(file, 1);
    for (uint32_t f = 0; f < kIntroMovieFrames; ++f)
    {
        const std::vector<uint8_t> frame =
            FlatKeyFrame(kIntroMovieWidth / 16, kIntroMovieHeight / 16, IntroMovieLevels(f));
        PutWord(file, f);
        PutWord(file, uint32_t(8 + frame.size()));
        file.insert(file.end(), frame.begin(), frame.end());
    }
    return file;
}

bool WriteMovieData(const std::string& folder, std::string* error)
{
    const std::string path = folder + "/" + kIntroMoviePath;
    for (size_t at = 1; (at = path.find('/', at)) != std::string::npos; ++at)
        if (::mkdir(path.substr(0, at).c_str(), 0755) != 0 && errno != EEXIST)
        {
            if (error != nullptr)
                *error = "cannot make " + path.substr(0, at) + ": " + std::strerror(errno);
            return false;
        }
    const std::vector<uint8_t> bytes = BuildIntroMovie();
    std::FILE* out = std::fopen(path.c_str(), "wb");
    bool written = out != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    if (out != nullptr)
        written = std::fclose(out) == 0 && written;
    if (!written && error != nullptr)
        *error = "cannot write " + path;
    return written;
}
} // namespace WorldData
