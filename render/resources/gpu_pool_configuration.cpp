/*
 * Supplies the tables that fill the global GPU pool at start-up and hands them over in one call.
 * The buffer classes are fixed arrays, while the texture rows are built on each call in two
 * passes: first the shapes, formats and level counts, then a count for each row from its size. The
 * second pass needs the finished row list, because it scales against the heaviest row and evens
 * out to a fixed total.
 */
#include "render/resources/gpu_pool_configuration.h"

#include <cmath>

#include "render/device/device_constants.h"

// The ascending order matters, as the pool takes the first class larger than a request. A class
// with count 0 still serves requests: one of 2,097,152 bytes falls to the last class, whose pool
// grows when first asked.
const BufferClass kStartupVertexClasses[23] = {
    {512, 990},  {1024, 646},  {2048, 756},  {3072, 542},  {4096, 366},  {6144, 562},
    {8192, 398}, {12288, 795}, {16384, 734}, {24576, 749}, {32768, 262}, {49152, 272},
    {65536, 69}, {98304, 69},  {131072, 23}, {196608, 25}, {262144, 10}, {393216, 7},
    {524288, 1}, {786432, 3},  {1048576, 0}, {2097152, 1}, {2621440, 0},
};

const BufferClass kStartupIndexClasses[11] = {
    {512, 3958}, {1024, 1117}, {2048, 1512}, {4096, 435}, {8192, 164}, {16384, 45},
    {32768, 12}, {65536, 8},   {131072, 2},  {262144, 0}, {524288, 0},
};

namespace
{
// Rounds down, and gives 0 for both 0 and 1.
uint32_t Log2(uint32_t v)
{
    uint32_t n = 0;
    while (v > 1)
    {
        v >>= 1;
        ++n;
    }
    return n;
}

// Counts levels down to 1 x 1 from the longer side: 4096 x 2048 gives 12 + 1 = 13.
uint32_t FullChain(uint32_t width, uint32_t height)
{
    return Log2(width > height ? width : height) + 1;
}

// The first word takes the row's index, which the pool does not read. The count stays 0 until the
// second pass.
void Add(std::vector<TextureConfigRow>& rows, uint32_t type, uint32_t width, uint32_t height, uint32_t levels,
         uint32_t format)
{
    rows.push_back(TextureConfigRow{uint32_t(rows.size()), 0, type, 0, width, height, 1, levels, 1, format});
}
} // namespace

std::vector<TextureConfigRow> StartupTextureRows(bool hiResTextures)
{
    // The shipped tables are described, not given: these rows follow the description, with the
    // smaller textures, which levels of detail use most, given the larger counts.
    const uint32_t largest = 4096;
    const uint32_t tallest = hiResTextures ? 4096 : 2048;
    std::vector<TextureConfigRow> rows;
    for (uint32_t format : {kFormatDxt1, kFormatDxt5})
    {
        for (uint32_t size = 4; size <= largest; size *= 2)
        {
            if (size <= tallest)
                Add(rows, kRasterFlat, size, size, FullChain(size, size), format);
            // Width may pass `tallest` but height may not: with the setting off, 4096 x 2048 is
            // made here while 2048 x 4096 is refused below.
            if (size * 2 <= largest && size <= tallest)
                Add(rows, kRasterFlat, size * 2, size, FullChain(size * 2, size), format);
            if (size * 2 <= tallest && size * 2 <= largest)
                Add(rows, kRasterFlat, size, size * 2, FullChain(size, size * 2), format);
        }
    }
    for (uint32_t size = 4; size <= 1024; size *= 2)
    {
        Add(rows, kRasterFlat, size, size, FullChain(size, size), kFormatA8R8G8B8);
        Add(rows, kRasterFlat, size, size, 1, kFormatA8R8G8B8);
    }
    // Single-level rows of the small oblong sizes fill the table (the lower setting keeps more).
    const size_t twoDimensional = hiResTextures ? 93 : 102;
    // With the setting on, 80 rows come before this loop and 13 are added; with it off, 76 come
    // before and 26 are added.
    for (uint32_t size = 4; size <= 512 && rows.size() < twoDimensional; size *= 2)
        for (uint32_t shape = 0; shape < 4 && rows.size() < twoDimensional; ++shape)
            Add(rows, kRasterFlat, shape % 2 == 0 ? size * 2 : size, shape % 2 == 0 ? size : size * 2, 1,
                shape < 2 ? kFormatA8R8G8B8 : kFormatDxt1);
    const uint32_t cubes = hiResTextures ? 5 : 4;
    for (uint32_t i = 0, edge = 16; i < cubes; ++i, edge *= 2)
        Add(rows, kRasterCube, edge, edge, FullChain(edge, edge), i % 2 == 0 ? kFormatDxt1 : kFormatA8R8G8B8);

    // Counts: falling with the texel count; the largest textures get none up front.
    const uint32_t total = hiResTextures ? 1092 : 1271;
    const uint32_t most = hiResTextures ? 132 : 165;
    std::vector<double> weight(rows.size());
    double heaviest = 0;
    for (size_t i = 0; i < rows.size(); ++i)
    {
        const double texels = double(rows[i].width) * rows[i].height;
        // The inverse square root halves the count when both sides double: with the setting on, 4
        // x 4 starts at 132 and 8 x 8 at 66.
        weight[i] = rows[i].width >= 4096 || rows[i].height >= 4096 ? 0.0 : 1.0 / std::sqrt(texels);
        heaviest = weight[i] > heaviest ? weight[i] : heaviest;
    }
    uint32_t sum = 0;
    for (size_t i = 0; i < rows.size(); ++i)
    {
        rows[i].count = uint32_t(std::lround(weight[i] / heaviest * most));
        sum += rows[i].count;
    }
    // Even out to the total, keeping every row within 0 .. most and the zero rows at zero.
    for (size_t i = 0; sum != total; i = (i + 1) % rows.size())
    {
        if (weight[i] == 0.0)
            continue;
        if (sum < total && rows[i].count < most)
        {
            ++rows[i].count;
            ++sum;
        }
        else if (sum > total && rows[i].count > 1 && rows[i].count < most)
        {
            // Rows at `most` are left alone so the highest count stays exact, and a row stops at 1
            // so that evening out does not empty it.
            --rows[i].count;
            --sum;
        }
    }
    return rows;
}

bool InitializeStartupGpuResourcePool(bool hiResTextures)
{
    const std::vector<TextureConfigRow> rows = StartupTextureRows(hiResTextures);
    // The length is given in 32-bit words, ten to a row: 98 rows are 980 words.
    return GetGpuResourcePool().Initialize({23, kStartupVertexClasses}, {11, kStartupIndexClasses},
                                           rows.data(), uint32_t(rows.size() * 10));
}
