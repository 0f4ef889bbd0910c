/*
 * Tests texture sizing, creation, locking and filling, and render-target creation, against a
 * software device that logs each call as text. The size tests need no device and compare plain
 * numbers. The others build rasters through Make, then compare the logged calls, the record's
 * fields and the bytes in the texture. Config changes the device's behaviour, with padded rows or
 * failing calls, to reach paths that a plain device would not take.
 */
#include "render/device/raster.h"

#include <cstring>
#include <deque>
#include <vector>

#include "render/device/device_errors.h"
#include "render/device/device_test_support.h"

using platform::FourCC;

namespace
{
// Tabled at 32 bits, so the worked sizes below use 4 bytes per texel.
constexpr uint32_t kArgb = 21;

// Takes levels and format ahead of depth, unlike the struct, so that most calls can leave off the
// last arguments.
RasterCreationDesc Desc(uint32_t type, uint32_t flags, uint32_t w, uint32_t h, uint32_t levels,
                        uint32_t format = kArgb, uint32_t depth = 1, uint32_t pool = 0)
{
    return RasterCreationDesc{type, flags, w, h, 0, depth, levels, pool, format};
}

class RasterTest : public DeviceTest
{
protected:
    void TearDown() override
    {
        // Before the base TearDown, while the device that made the textures is still there.
        for (KoRaster& r : rasters)
            r.Release();
        DeviceTest::TearDown();
    }
    KoRaster& Make(const RasterCreationDesc& desc)
    {
        rasters.emplace_back();
        return *KoRaster::Initialize(&rasters.back(), desc);
    }
    // A deque, because Make hands out references: adding at the end of a deque leaves earlier
    // elements in place, where a vector could move them.
    std::deque<KoRaster> rasters;
};
} // namespace

TEST(RasterSizeTest, MipCountsAndSizes)
{
    EXPECT_EQ(FullMipCount(256, 64), 9u);
    EXPECT_EQ(FullMipCount(1, 1), 1u);
    EXPECT_EQ(FullMipCount(512, 256), 10u);
    // A narrow raster still halves its longer side: 8, 4, 2, 1.
    EXPECT_EQ(FullMipCount(1, 8), 4u);
    EXPECT_EQ(FullMipCount(8, 1), 4u);

    // Smaller than one block, yet it takes a whole 8-byte one.
    EXPECT_EQ(RasterLevelSize(2, 2, FourCC('D', 'X', 'T', '1'), 0), 8u);
    EXPECT_EQ(RasterLevelSize(8, 4, FourCC('D', 'X', 'T', '5'), 0), 32u);
    EXPECT_EQ(RasterRowPitch(8, FourCC('D', 'X', 'T', '3'), 0), 32u);
    // 100 >> 3 is 12 texels, or 48 bytes; 60 >> 3 is 7 rows, which makes 336 below.
    EXPECT_EQ(RasterRowPitch(100, kArgb, 3), 48u);
    EXPECT_EQ(RasterLevelSize(100, 60, kArgb, 3), 336u);
    EXPECT_EQ(RasterRowPitch(100, kArgb, 40), 4u); // past the chain every level is 1 x 1
    // One face is 16384 + 4096 + 1024 + 256 + 64 + 16 = 21840 bytes.
    EXPECT_EQ(RasterTotalSize(kRasterCube, 64, 64, 1, kArgb, 6), 6u * 21840);
    EXPECT_EQ(RasterTotalSize(kRasterFlat, 64, 64, 1, kArgb, 0), 16384u); // below 2 levels: level 0 only
    EXPECT_EQ(RasterTotalSize(kRasterFlat, 64, 64, 1, kArgb, 1), 16384u);
    // Level 1 halves the depth as well: 1024 + 128 bytes.
    EXPECT_EQ(RasterTotalSize(kRasterVolume, 8, 8, 4, kArgb, 2), 8u * 8 * 4 * 4 + 4u * 4 * 4 * 2);
}

TEST(RasterSizeTest, BitsPerTexelAsTabled)
{
    const struct
    {
        uint32_t bits;
        std::vector<uint32_t> formats;
    } rows[] = {
        {32,
         {21,
          22,
          31,
          32,
          33,
          34,
          35,
          62,
          63,
          64,
          67,
          71,
          75,
          77,
          83,
          102,
          112,
          114,
          FourCC('I', 'N', 'T', 'Z'),
          FourCC('R', 'A', 'W', 'Z'),
          FourCC('D', 'F', '2', '4')}},
        {16,
         {23, 24, 25, 26, 30, 51, 60, 61, 80, 81, 101, 111, FourCC('D', 'F', '1', '6'),
          FourCC('G', 'R', 'G', 'B'), FourCC('R', 'G', 'B', 'G')}},
        {8, {28, 50}},
        {64, {36, 113, 115}},
        {128, {116}},
        {4, {FourCC('D', 'X', 'T', '1')}},
        {0,
         {20, 27, 29, 40, 41, 52, 82, 100, 110, 117, FourCC('D', 'X', 'T', '5'), FourCC('U', 'Y', 'V', 'Y')}},
    };
    // The row for 0 holds formats outside the table, with DXT5 among them because it is measured
    // in blocks. The format is printed on failure, since the rows share one check.
    for (const auto& row : rows)
        for (uint32_t f : row.formats)
            EXPECT_EQ(RasterBitsPerTexel(f), row.bits) << f;
}

TEST_F(RasterTest, InitializeCreatesTheDeviceTextureByTypeAndFlags)
{
    KoRaster& r = Make(Desc(kRasterFlat, 0, 512, 256, 0, kArgb, 1, 1));
    // 0 levels were asked for; the longer side of 512 gives 10.
    EXPECT_EQ(r.levels, 10);
    EXPECT_EQ(r.width, 512);
    EXPECT_EQ(r.height, 256);
    EXPECT_EQ(r.pool, 1u);
    EXPECT_EQ(r.format, kArgb);
    EXPECT_EQ(r.depth, 1);
    ASSERT_TRUE(r.texture);
    EXPECT_TRUE(platform::FitsPtr32(r.texture.Get()));
    EXPECT_EQ(r.texture->GetLevelCount(), 10u);

    // The first raster's creation is left out of the list compared below.
    Mark();
    KoRaster& mips = Make(Desc(kRasterFlat, kRasterAutoMips, 512, 256, 0));
    EXPECT_EQ(mips.levels, 10); // the record keeps the chain
    const std::string intz = std::to_string(FourCC('I', 'N', 'T', 'Z'));
    // A depth format with both flags set and pool 1 requested: the format wins, giving usage 2 and
    // pool 0.
    Make(
        Desc(kRasterFlat, kRasterManaged | kRasterRenderTarget, 64, 64, 1, FourCC('I', 'N', 'T', 'Z'), 1, 1));
    Make(Desc(kRasterFlat, kRasterRenderTarget, 64, 32, 1, kArgb, 1, 1));
    Make(Desc(kRasterFlat, kRasterManaged, 16, 16, 1));
    Make(Desc(kRasterCube, 0, 32, 32, 2));
    Make(Desc(kRasterVolume, 0, 16, 8, 1, kArgb, 4));
    Make(Desc(kRasterLine, 0, 128, 1, 1));
    // 7 is no raster type, so no create call is made and the record has no texture.
    KoRaster& none = Make(Desc(7, 0, 8, 8, 1));
    KoRaster& held = Make(Desc(kRasterFlat, kRasterNoTexture, 8, 8, 1));
    // Nine rasters but seven calls, as the last two create nothing. Each text gives the sides,
    // levels, usage, format and pool in the order the device receives them; the volume has its
    // depth after the height.
    EXPECT_EQ(Since({"CreateTexture", "CreateCubeTexture", "CreateVolumeTexture"}),
              (Calls{"CreateTexture 512 256 0 1024 21 0", "CreateTexture 64 64 1 2 " + intz + " 0",
                     "CreateTexture 64 32 1 1 21 0", "CreateTexture 16 16 1 0 21 1",
                     "CreateCubeTexture 32 2 0 21 0", "CreateVolumeTexture 16 8 4 1 0 21 0",
                     "CreateTexture 128 1 1 0 21 0"}));
    EXPECT_FALSE(none.texture);
    EXPECT_FALSE(held.texture);
    EXPECT_EQ(held.flags, kRasterNoTexture);
}

TEST_F(RasterTest, TheTwoDimensionalDescriptionExpands)
{
    KoRaster r{};
    KoRaster::InitializeFromDescription(&r, RasterDescription{kRasterManaged, 64, 32, 9, 0, 1, kArgb});
    EXPECT_EQ(r.type, kRasterFlat);
    EXPECT_EQ(r.depth, 1);
    // 0 levels become the full chain of 64 x 32: 64, 32, 16, 8, 4, 2, 1.
    EXPECT_EQ(r.levels, 7);
    EXPECT_EQ(r.reserved1, 9u);
    EXPECT_EQ(Since({"CreateTexture"}), Calls{"CreateTexture 64 32 7 0 21 1"});
    r.Release();
    ko::core::MemoryRequirements req{};
    KoRaster::GetResourceDescriptor(&req);
    EXPECT_EQ(req.kinds[0].size, 28u);
    EXPECT_EQ(req.kinds[0].alignment, 4u);
    // All the memory asked for is in the first kind; the second stays empty.
    EXPECT_EQ(req.kinds[1].size, 0u);
    EXPECT_EQ(req.kinds[1].alignment, 1u);
}

TEST_F(RasterTest, LockFlagsFollowTheAccess)
{
    KoRaster& r = Make(Desc(kRasterFlat, 0, 100, 60, 4));
    const struct
    {
        // 0x2800 is discard and 0x810 read-only, each with the 0x800 that every lock carries. 5
        // and 6 show that bit 2 wins over read and write, and 3 that read adds nothing to write.
        uint32_t access, flags;
    } cases[] = {{0, 0x2800}, {4, 0x2800}, {5, 0x2800}, {6, 0x2800}, {1, 0x810}, {2, 0x800}, {3, 0x800}};
    for (const auto& c : cases)
    {
        Mark();
        LockedLevel locked{};
        ASSERT_TRUE(r.Lock(c.access, 3, 0, &locked));
        EXPECT_EQ(locked.access, c.flags) << c.access;
        EXPECT_EQ(Since({(Label(r.texture.Get()) + ".LockRect").c_str()}),
                  Calls{Label(r.texture.Get()) + ".LockRect 0 3 " + std::to_string(c.flags)});
        EXPECT_EQ(locked.raster, &r);
        // Level 3 of 100 x 60, with both sides rounded down.
        EXPECT_EQ(locked.width, 12);
        EXPECT_EQ(locked.height, 7);
        EXPECT_EQ(locked.depth, 1);
        EXPECT_EQ(locked.level, 3);
        EXPECT_EQ(locked.rowPitch, 48u);
        EXPECT_EQ(locked.slicePitch, 0u);
        EXPECT_EQ(locked.data, r.texture->LevelData(0, 3));
        r.Unlock(locked);
        EXPECT_FALSE(r.texture->IsLocked(0, 3));
    }
    // A failed lock leaves the pointer unset.
    Config().failingCalls.insert("LockRect");
    // Cleared first, because a failed lock does not touch the pointer and the check needs a known
    // start.
    LockedLevel locked{};
    EXPECT_FALSE(r.Lock(2, 0, 0, &locked));
    EXPECT_EQ(locked.data, nullptr);
}

TEST_F(RasterTest, CubeFacesAndVolumeSlicesLockByType)
{
    KoRaster& cube = Make(Desc(kRasterCube, 0, 16, 16, 2));
    LockedLevel locked{};
    Mark();
    ASSERT_TRUE(cube.Lock(2, 1, 4, &locked));
    EXPECT_EQ(locked.face, 4);
    EXPECT_EQ(locked.data, cube.texture->LevelData(4, 1));
    cube.Unlock(locked);
    // The face reaches both calls; 2048 is 0x800, the flags of a plain write.
    EXPECT_EQ(Since(), (Calls{Label(cube.texture.Get()) + ".LockRect 4 1 2048",
                              Label(cube.texture.Get()) + ".UnlockRect 4 1"}));

    KoRaster& volume = Make(Desc(kRasterVolume, 0, 8, 4, 2, kArgb, 4));
    Mark();
    ASSERT_TRUE(volume.Lock(1, 1, 0, &locked));
    // Level 1 of 8 x 4 x 4 is 4 x 2 x 2, so a row is 16 bytes and a slice 32.
    EXPECT_EQ(locked.depth, 2);
    EXPECT_EQ(locked.rowPitch, 16u);
    EXPECT_EQ(locked.slicePitch, 32u);
    volume.Unlock(locked);
    // The software device logs the box unlock as UnlockRect on face 0, so this text does not mean
    // the raster took the flat path.
    EXPECT_EQ(Since(), (Calls{Label(volume.texture.Get()) + ".LockBox 1 2064",
                              Label(volume.texture.Get()) + ".UnlockRect 0 1"}));
}

TEST_F(RasterTest, WriteLevelCopiesRowByRowWhenPitchesDiffer)
{
    // 0 takes the single copy and 16 the row-by-row one; both must leave the same texels.
    for (uint32_t padding : {0u, 16u})
    {
        Config().rowPitchPadding = padding;
        KoRaster& r = Make(Desc(kRasterFlat, 0, 8, 4, 2));
        std::vector<uint8_t> source(RasterLevelSize(8, 4, kArgb, 1));
        for (size_t i = 0; i < source.size(); ++i)
            source[i] = uint8_t(i + 1);
        ASSERT_TRUE(r.WriteLevel(source.data(), 0, 1));
        const uint32_t pitch = r.texture->RowPitch(1);
        EXPECT_EQ(pitch, 16u + padding);
        const uint8_t* level = r.texture->LevelData(0, 1);
        for (uint32_t row = 0; row < 2; ++row)
        {
            EXPECT_EQ(std::memcmp(level + row * pitch, source.data() + row * 16, 16), 0)
                << padding << " " << row;
            for (uint32_t pad = 16; pad < pitch; ++pad)
                EXPECT_EQ(level[row * pitch + pad], 0) << "padding written";
        }
        EXPECT_FALSE(r.texture->IsLocked(0, 1));
    }
}

TEST_F(RasterTest, WriteLevelOfVolumesAndBlocks)
{
    Config().rowPitchPadding = 8;
    KoRaster& volume = Make(Desc(kRasterVolume, 0, 4, 2, 1, kArgb, 3));
    // 16-byte rows, 2 to a slice, 3 slices. The values run from 200 down to 105 without a repeat,
    // so a misplaced row or slice shows.
    std::vector<uint8_t> source(16 * 2 * 3);
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = uint8_t(200 - i);
    ASSERT_TRUE(volume.WriteLevel(source.data(), 0, 0));
    const uint8_t* data = volume.texture->LevelData(0, 0);
    const uint32_t row = volume.texture->RowPitch(0), slice = volume.texture->SlicePitch(0);
    // The device side steps by its padded pitches, the source by packed rows: slice 2, row 1
    // starts at (2 * 2 + 1) * 16 = 80.
    for (uint32_t s = 0; s < 3; ++s)
        for (uint32_t y = 0; y < 2; ++y)
            EXPECT_EQ(std::memcmp(data + s * slice + y * row, source.data() + (s * 2 + y) * 16, 16), 0)
                << s << y;

    Config().rowPitchPadding = 0;
    KoRaster& dxt = Make(Desc(kRasterFlat, 0, 8, 8, 1, FourCC('D', 'X', 'T', '5')));
    // 8 x 8 in DXT5 is 2 x 2 blocks of 16 bytes.
    std::vector<uint8_t> blocks(64, 0xAB);
    ASSERT_TRUE(dxt.WriteLevel(blocks.data(), 0, 0));
    EXPECT_EQ(std::memcmp(dxt.texture->LevelData(0, 0), blocks.data(), 64), 0);
}

TEST_F(RasterTest, ARasterWithoutATextureRefusesWithoutADeviceCall)
{
    Config().failingCalls.insert("CreateTexture");
    KoRaster& r = Make(Desc(kRasterFlat, 0, 8, 8, 1));
    EXPECT_FALSE(r.texture);
    // Set after the failed creation, so that the empty list below covers just the calls on the
    // raster.
    Mark();
    const uint32_t failures = DeviceFailureCount();
    LockedLevel locked{};
    EXPECT_FALSE(r.Lock(2, 0, 0, &locked));
    uint8_t bytes[256] = {};
    EXPECT_FALSE(r.WriteLevel(bytes, 0, 0));
    // The record is still all zero, as Lock returned before filling it; without a texture, Unlock
    // and Release return quietly.
    r.Unlock(locked);
    r.Release();
    EXPECT_TRUE(Since().empty());
    // One failure from Lock and one from WriteLevel, which goes through Lock.
    EXPECT_EQ(DeviceFailureCount(), failures + 2);
    EXPECT_STREQ(LastDeviceFailure(), "KoRaster::Lock: no device object");
}

TEST_F(RasterTest, RenderTargetsAreCreatedOrSupplied)
{
    RenderTarget colour{}, depth{}, supplied{}, other{};
    ASSERT_EQ(CreateRenderTarget(&colour, RenderTargetCreationDesc{0, 32, 320, 200, kArgb, 2, 1, 0, nullptr}),
              &colour);
    ASSERT_EQ(CreateRenderTarget(&depth, RenderTargetCreationDesc{1, 0, 320, 200, 75, 0, 0, 1, nullptr}),
              &depth);
    // The colour call ends in a fixed 0, while the depth call ends in the description's discard
    // value.
    EXPECT_EQ(Since({"CreateRenderTarget", "CreateDepthStencilSurface"}),
              (Calls{"CreateRenderTarget 320 200 21 2 1 0", "CreateDepthStencilSurface 320 200 75 0 0 1"}));
    EXPECT_EQ(colour.kind, 0u);
    EXPECT_EQ(colour.flags, 32u);
    EXPECT_EQ(depth.kind, 1u);
    EXPECT_EQ(colour.GetWidth(), 320u);
    EXPECT_EQ(depth.GetHeight(), 200u);
    EXPECT_TRUE(platform::FitsPtr32(colour.surface.Get()));

    Mark();
    platform::GraphicsSurface* back = Device().BackBuffer();
    // Flag 1 marks the surface as supplied. The description's sides are 0, so the 640 below can
    // only come from the surface.
    ASSERT_EQ(CreateRenderTarget(&supplied, RenderTargetCreationDesc{0, 1, 0, 0, 0, 0, 0, 0, back}),
              &supplied);
    EXPECT_EQ(supplied.surface.Get(), back);
    EXPECT_EQ(supplied.GetWidth(), 640u);
    // Kind 2 is neither colour nor depth.
    EXPECT_EQ(CreateRenderTarget(&other, RenderTargetCreationDesc{2, 0, 8, 8, kArgb, 0, 0, 0, nullptr}),
              nullptr);
    EXPECT_EQ(Count("CreateRenderTarget") + Count("CreateDepthStencilSurface"), 0u);
    // The supplied target is left alone, as its surface is the device's own back buffer.
    colour.Release();
    depth.Release();
    EXPECT_FALSE(colour.surface);
}
