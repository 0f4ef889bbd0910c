/*
 * Tests the image upload and the photo read-back directly, then both together through
 * GraphicsModule::Render. Textures and images are filled with values derived from the pixel's
 * position, so a wrong row, column or byte order reads back as a wrong number. Destination buffers
 * start as 0xEE, which exposes a stray write before, after or in place of the picture. The fixture
 * keeps the textures and the one static capture target, and releases them before the device
 * fixture is torn down.
 */
#include "graphics/photo_capture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <vector>

#include "graphics/frame_view_block.h"
#include "graphics/graphics_module.h"
#include "render/device/device_constants.h"
#include "render/device/device_test_support.h"
#include "render/device/raster.h"
#include "render/device/render_target_set.h"

namespace photo_capture_tests
{
// Static storage: the surface sets hold 32-bit addresses of the set's target records.
RenderTargetSet g_captureTarget;

// Supplies flat four-byte textures and a capture target to the tests. There is a single target
// set, so a second MakeCaptureTarget call in a test creates the same object again.
class PhotoCaptureTest : public DeviceTest
{
protected:
    // Everything made on the device is released before DeviceTest::TearDown. The static set would
    // otherwise carry over into the next test.
    void TearDown() override
    {
        g_captureTarget.Release();
        ForgetBoundRenderTargetSet();
        for (KoRaster& r : rasters)
            r.Release();
        DeviceTest::TearDown();
    }
    // A capture target as the target table makes it, with its system-memory copy.
    RenderTargetSet* MakeCaptureTarget(uint32_t width, uint32_t height, bool systemMemoryCopy = true)
    {
        RenderTargetSetDescription d{};
        d.width = width;
        d.height = height;
        d.levels = 1;
        d.layout = kTargetFlat;
        d.colour[0] = {1, 1, kFormatA8R8G8B8};
        // Passing false makes a target that can be drawn to but has no surface for the CPU to
        // read, which the read-back must refuse.
        d.systemMemoryCopy = systemMemoryCopy ? 1 : 0;
        // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function that
        // returns void.
        EXPECT_TRUE(g_captureTarget.Create(d));
        Fill(const_cast<KoRaster*>(g_captureTarget.Texture(0)));
        return &g_captureTarget;
    }
    KoRaster* Make(uint32_t width, uint32_t height)
    {
        RasterCreationDesc d{};
        d.type = kRasterFlat;
        d.width = width;
        d.height = height;
        d.depth = 1;
        d.levels = 1;
        d.pool = 1;
        d.format = kFormatA8R8G8B8;
        rasters.emplace_back();
        KoRaster* r = &rasters.back();
        KoRaster::Initialize(r, d);
        return r;
    }
    // Pixel (x, y) holds bytes (x, y, 7, 9) in memory order.
    void Fill(KoRaster* r)
    {
        LockedLevel l{};
        ASSERT_TRUE(r->Lock(2, 0, 0, &l));
        for (uint32_t y = 0; y < l.height; ++y)
            for (uint32_t x = 0; x < l.width; ++x)
            {
                // Rows are found by the locked pitch, which may be larger than four times the
                // width.
                uint8_t* p = l.data + size_t(y) * l.rowPitch + 4 * x;
                // Only the low eight bits of a coordinate are kept, so column 300 holds 44. The
                // tests compare pixels at small coordinates.
                p[0] = uint8_t(x);
                p[1] = uint8_t(y);
                p[2] = 7;
                p[3] = 9;
            }
        r->Unlock(l);
    }
    // A deque, because adding at its end leaves existing elements in place, so pointers returned
    // by Make stay valid.
    std::deque<KoRaster> rasters;
};

TEST_F(PhotoCaptureTest, AnImageLargerThanItsTextureIsClipped)
{
    KoRaster* texture = Make(256, 256);
    std::vector<uint32_t> pixels(512 * 512);
    // Each pixel holds its row in the upper half and its column in the lower: row 7, column 3 is
    // 0x00070003.
    for (uint32_t y = 0; y < 512; ++y)
        for (uint32_t x = 0; x < 512; ++x)
            pixels[y * 512 + x] = (y << 16) | x;
    GraphicsRequestStatus status{};
    status.request.state = GraphicsRequestStatus::kPending;
    // Both 32-bit halves are non-zero, so clearing only one of them would still fail the check for
    // 0.
    status.request.result = 0x500000005;
    ImageRequest request{{kImageRequest, &status.request}, texture, pixels.data(), 4, 512, 512, 512 * 4};
    UploadImageRequest(request);
    EXPECT_EQ(status.request.state, 3u);
    EXPECT_EQ(status.request.result, 0);
    LockedLevel l{};
    ASSERT_TRUE(texture->Lock(1, 0, 0, &l));
    uint32_t last = 0, first = 0;
    // Row 7 is right only if the source steps by its own 2048-byte rows and not by the texture's
    // width. Row 255, column 255 is the last pixel that fits.
    std::memcpy(&first, l.data + l.rowPitch * 7 + 4 * 3, 4);
    std::memcpy(&last, l.data + l.rowPitch * 255 + 4 * 255, 4);
    texture->Unlock(l);
    EXPECT_EQ(first, (7u << 16) | 3u);
    EXPECT_EQ(last, (255u << 16) | 255u);

    // A default raster has nothing to lock. The request still holds status 3 from the first
    // upload, so reading 4 shows a new answer.
    KoRaster none{};
    request.targetTexture = &none;
    UploadImageRequest(request);
    EXPECT_EQ(status.request.state, 4u);
}

TEST_F(PhotoCaptureTest, APhotoIsWrittenFromTheNextSixtyFourByteBoundary)
{
    RenderTargetSet* target = MakeCaptureTarget(640, 360);
    const uint32_t bytes = 640 * 360 * 4;
    const struct
    {
        uint32_t four;
        uint32_t bytesPerPixel;
    } cases[] = {{1, 4}, {0, 3}};
    for (const auto& c : cases)
    {
        // The 128 spare bytes cover the worst case: up to 63 to reach base, 48 more to the
        // boundary, and one past the picture to check.
        std::vector<uint8_t> buffer(bytes + 128, 0xEE);
        // An address ending in 0x10.
        uint8_t* base = buffer.data() + ((0x10 - uintptr_t(buffer.data()) % 64) + 64) % 64;
        ASSERT_EQ(uintptr_t(base) % 64, 0x10u);
        GraphicsRequestStatus status{};
        PhotoRequest request{};
        request.header = {kPhotoRequest, &status.request};
        request.fourBytePixels = c.four;
        request.smallCapture = 1;
        request.destination = base;
        // Exactly the smallest size accepted: 691200 + 63 = 691263 for three bytes a pixel.
        request.destinationSize = c.bytesPerPixel * 640 * 360 + 63;
        request.result = &status;
        ReadBackPhotoRequest(request, target);
        ASSERT_EQ(status.request.state, 3u);
        // From an address ending in 0x10 the next boundary is 0x30 bytes on.
        uint8_t* at = base + 0x30;
        EXPECT_EQ(status.pixels, at);
        EXPECT_EQ(status.width, 640u);
        EXPECT_EQ(status.height, 360u);
        EXPECT_EQ(status.byteCount, c.bytesPerPixel * 640 * 360);
        EXPECT_EQ(base[0x2F], 0xEEu) << "nothing before the boundary";
        // Pixel (5, 2): source bytes (5, 2, 7, 9) become (7, 2, 5[, 9]).
        const uint8_t* p = at + (2 * 640 + 5) * c.bytesPerPixel;
        EXPECT_EQ(p[0], 7u);
        EXPECT_EQ(p[1], 2u);
        EXPECT_EQ(p[2], 5u);
        if (c.bytesPerPixel == 4)
        {
            EXPECT_EQ(p[3], 9u);
        }
        EXPECT_EQ(at[status.byteCount], 0xEEu) << "nothing past the picture";
    }
}

TEST_F(PhotoCaptureTest, ABufferTooSmallPastTheBoundaryIsRefusedUntouched)
{
    RenderTargetSet* target = MakeCaptureTarget(640, 360);
    std::vector<uint8_t> buffer(640 * 360 * 4 + 64, 0xEE);
    GraphicsRequestStatus status{};
    PhotoRequest request{};
    request.header = {kPhotoRequest, &status.request};
    request.fourBytePixels = 1;
    request.smallCapture = 1;
    request.destination = buffer.data();
    // One byte short of the 921663 that is asked for. The refusal depends on the stated size
    // alone, even if the buffer happens to be aligned already.
    request.destinationSize = 640 * 360 * 4 + 62;
    request.result = &status;
    ReadBackPhotoRequest(request, target);
    EXPECT_EQ(status.request.state, 4u);
    for (uint8_t b : buffer)
        ASSERT_EQ(b, 0xEEu);
    // The large capture needs four times the room.
    request.smallCapture = 0;
    // The true buffer size, 921664, would be enough for the small picture, so only the change to
    // the large one causes this refusal.
    request.destinationSize = uint32_t(buffer.size());
    ReadBackPhotoRequest(request, target);
    EXPECT_EQ(status.request.state, 4u);
}
TEST_F(PhotoCaptureTest, ATargetWithoutItsSystemMemoryCopyIsRefusedUntouched)
{
    std::vector<uint8_t> buffer(640 * 360 * 4 + 64, 0xEE);
    GraphicsRequestStatus status{};
    PhotoRequest request{};
    request.header = {kPhotoRequest, &status.request};
    request.fourBytePixels = 1;
    request.smallCapture = 1;
    request.destination = buffer.data();
    // One byte more than needed, so the refusals below come from the target and not from the
    // buffer.
    request.destinationSize = uint32_t(buffer.size());
    request.result = &status;
    ReadBackPhotoRequest(request, MakeCaptureTarget(640, 360, false));
    EXPECT_EQ(status.request.state, 4u);
    ReadBackPhotoRequest(request, nullptr);
    EXPECT_EQ(status.request.state, 4u);
    for (uint8_t b : buffer)
        ASSERT_EQ(b, 0xEEu);
    // The copy is taken when the read-back runs: what the target holds then is what is read.
    RenderTargetSet* target = MakeCaptureTarget(640, 360);
    LockedLevel l{};
    ASSERT_TRUE(const_cast<KoRaster*>(target->Texture(0))->Lock(2, 0, 0, &l));
    // Fill left this byte at 0, so a copy taken when the target was made would read back as 0 and
    // not 0x33.
    l.data[0] = 0x33;
    const_cast<KoRaster*>(target->Texture(0))->Unlock(l);
    ReadBackPhotoRequest(request, target);
    ASSERT_EQ(status.request.state, 3u);
    // Source byte 0 of the first pixel ends up as the third byte written.
    EXPECT_EQ(static_cast<const uint8_t*>(status.pixels)[2], 0x33u);
}
TEST_F(PhotoCaptureTest, TheFrameUploadsTheCollatedImageAndReadsBackThePhotoOnce)
{
    GraphicsModule graphics;
    FrameViewBlock view;
    view.Initialise();
    KoRaster* texture = Make(4, 4);
    std::vector<uint32_t> pixels(16, 0x11223344u);
    GraphicsRequestStatus imageStatus{};
    imageStatus.request.state = GraphicsRequestStatus::kPending;
    const ImageRequest image{{kImageRequest, &imageStatus.request}, texture, pixels.data(), 4, 4, 4, 16};
    GraphicsRequestStatus photoStatus{};
    photoStatus.request.state = GraphicsRequestStatus::kPending;
    // The header names no status, so the answer has to arrive through result. The destination is
    // null as well, which ReadBackPhotoRequest refuses before it looks at the target.
    PhotoRequest photo{};
    photo.result = &photoStatus;
    photo.smallCapture = 1;
    view.SetImageRequest(&image);
    view.SetPhotoRequest(&photo);
    graphics.Render(true, nullptr, &view);
    EXPECT_EQ(imageStatus.request.state, 3u);
    // No capture target was made: the photo is answered as refused, not left pending.
    EXPECT_EQ(photoStatus.request.state, 4u);
    // Both requests are taken out of the view once served, which is what stops the second Render
    // below from serving them again.
    EXPECT_EQ(view.GetImageRequest(), nullptr);
    EXPECT_EQ(view.GetPhotoRequest(), nullptr);
    LockedLevel l{};
    ASSERT_TRUE(texture->Lock(1, 0, 0, &l));
    uint32_t texel = 0;
    // The last texel of the 4 x 4 texture: row 3, and 12 bytes in for column 3.
    std::memcpy(&texel, l.data + l.rowPitch * 3 + 12, 4);
    texture->Unlock(l);
    EXPECT_EQ(texel, 0x11223344u);

    // Served once: the next frame leaves both records alone.
    imageStatus.request.state = photoStatus.request.state = GraphicsRequestStatus::kPending;
    graphics.Render(true, nullptr, &view);
    EXPECT_EQ(imageStatus.request.state, uint32_t(GraphicsRequestStatus::kPending));
    EXPECT_EQ(photoStatus.request.state, uint32_t(GraphicsRequestStatus::kPending));
    graphics.Release();
}
} // namespace photo_capture_tests
