/*
 * Exercises the two frame requests: pixels written into a raster by ServeRasterWrite, and captures
 * carried by FrameCaptureState from TakeOver through Draw to Complete. The raster tests run on a
 * device and read the texture back through a lock, so they compare real pixels. The capture tests
 * need no device: PassLog takes the place of the copy, output and read-back passes and records the
 * order they ran in. Both kinds of request answer through a FrameRequestResult, whose status goes
 * from 1 to 3 on success or 4 on failure.
 */
#include "graphics/frame_capture.h"

#include "platform/software_graphics.h"
#include "render/device/device_test_support.h"
#include "render/device/raster.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace frame_capture_test
{
constexpr uint32_t kArgb = 21;

class RasterWriteTest : public DeviceTest
{
protected:
    // The base fixture goes first because the raster's texture is made on its device.
    void SetUp() override
    {
        DeviceTest::SetUp();
        KoRaster::Initialize(&raster, RasterCreationDesc{0, 0, 4, 3, 0, 1, 1, 0, kArgb});
        ASSERT_TRUE(raster.texture);
    }
    void TearDown() override
    {
        // The raster gives up its texture while the base fixture's device still exists.
        raster.Release();
        DeviceTest::TearDown();
    }
    // Returns the raster's pixels row by row without padding, or an empty vector when the lock
    // fails.
    std::vector<uint32_t> Read()
    {
        LockedLevel l{};
        std::vector<uint32_t> out;
        if (!raster.Lock(1, 0, 0, &l))
            return out;
        for (uint32_t y = 0; y < l.height; ++y)
            for (uint32_t x = 0; x < l.width; ++x)
            {
                uint32_t v;
                // Rows are stepped by the locked pitch, which may be larger than the width times
                // 4.
                std::memcpy(&v, l.data + y * l.rowPitch + x * 4, 4);
                out.push_back(v);
            }
        raster.Unlock(l);
        return out;
    }
    KoRaster raster{};
};

TEST_F(RasterWriteTest, RowsAreCutToTheRasterAndTheSourceSteppedByItsPitch)
{
    // Six pixels a row with two of padding, five rows: the raster takes 4 x 3 of them.
    std::vector<uint32_t> source(8 * 5);
    // Each pixel holds its own index, so the expected rows start at 0, 8 and 16 (0x10): multiples
    // of the 8-pixel pitch, not of the 6-pixel row length.
    for (uint32_t i = 0; i < source.size(); ++i)
        source[i] = 0xFF000000u | i;
    // Words 2 and 3 start non-zero so that the zeros checked below prove they were written.
    FrameRequestResult result{1, 7, 7, 7};
    ServeRasterWrite({&result, &raster, source.data(), 4, 6, 5, 8 * 4});
    EXPECT_EQ(result.status, 3u);
    EXPECT_EQ(result.word2, 0u);
    EXPECT_EQ(result.word3, 0u);
    const std::vector<uint32_t> expected = {0xFF000000u, 0xFF000001u, 0xFF000002u, 0xFF000003u,
                                            0xFF000008u, 0xFF000009u, 0xFF00000Au, 0xFF00000Bu,
                                            0xFF000010u, 0xFF000011u, 0xFF000012u, 0xFF000013u};
    EXPECT_EQ(Read(), expected);
}

TEST_F(RasterWriteTest, RefusedRequestsWriteNothingAndReportFailure)
{
    const std::vector<uint32_t> before = Read();
    std::vector<uint32_t> source(64, 0x12345678u);
    KoRaster empty{};
    // Each case spoils one part of a request that would otherwise succeed. Four pixels of 4 bytes
    // need a pitch of 16, so 12 is too short.
    const struct
    {
        const char* what;
        RasterWriteRequest request;
    } cases[] = {
        {"pixel size 0", {nullptr, &raster, source.data(), 0, 4, 3, 16}},
        {"pitch shorter than a row", {nullptr, &raster, source.data(), 4, 4, 3, 12}},
        {"no device texture", {nullptr, &empty, source.data(), 4, 4, 3, 16}},
        {"no pixels", {nullptr, &raster, nullptr, 4, 4, 3, 16}},
    };
    // Taken by value because the table is const and the result pointer is filled in for each
    // round.
    for (auto c : cases)
    {
        FrameRequestResult result{1, 0, 9, 9};
        c.request.result = &result;
        ServeRasterWrite(c.request);
        EXPECT_EQ(result.status, 4u) << c.what;
        EXPECT_EQ(result.word2, 0u) << c.what;
        EXPECT_EQ(result.word3, 0u) << c.what;
        EXPECT_EQ(Read(), before) << c.what;
    }
    // The lock itself failing.
    platform::GetSoftwareGraphicsConfig().failingCalls.insert("LockRect");
    FrameRequestResult result{1, 0, 9, 9};
    ServeRasterWrite({&result, &raster, source.data(), 4, 4, 3, 16});
    EXPECT_EQ(result.status, 4u);
    // Cleared before the read, which needs a lock of its own; a failed one would return an empty
    // vector and not match.
    platform::GetSoftwareGraphicsConfig().failingCalls.clear();
    EXPECT_EQ(Read(), before);
    // Without a result record nothing is reported, and nothing breaks.
    ServeRasterWrite({nullptr, &raster, source.data(), 4, 4, 3, 16});
    // The write itself still went through, so the first pixel is now the source's.
    EXPECT_EQ(Read()[0], 0x12345678u);
}

// Stands in for the capture passes. The functions are static and get the log back through the
// context pointer, so the log must outlive the CapturePasses made from it.
struct PassLog
{
    std::vector<std::string> calls;
    CaptureRect rect{};
    CaptureSize size{};
    static void Copy(void* c, const CaptureSize& s, const CaptureRect& r)
    {
        auto* log = static_cast<PassLog*>(c);
        log->calls.push_back("copy");
        log->size = s;
        log->rect = r;
    }
    static void Output(void* c) { static_cast<PassLog*>(c)->calls.push_back("output"); }
    // The destination is not touched, which lets the requests in these tests leave their buffer
    // null.
    static void ReadBack(void* c, const CaptureSize&, void*, uint32_t)
    {
        static_cast<PassLog*>(c)->calls.push_back("read");
    }
    CapturePasses Passes() { return {this, &Copy, &Output, &ReadBack}; }
};

TEST(FrameCaptureTest, SizesAndCrops)
{
    // Four bytes a pixel plus 128: 640 x 360 x 4 is 921600, and 1280 x 720 x 4 is 3686400.
    EXPECT_EQ(CaptureBufferBytes(CaptureTargetSize(1)), 921728u);
    EXPECT_EQ(CaptureBufferBytes(CaptureTargetSize(0)), 3686528u);
    EXPECT_EQ(CaptureTargetSize(2).width, 1280u);
    EXPECT_EQ(CaptureTargetSize(1).height, 360u);

    // The source is taller than the target: 1.6 against 1.778 keeps 0.9 of the height, and the 0.1
    // cut is shared as 0.05 at the top and bottom.
    const CaptureRect tall = CaptureSourceRect(1920, 1200, 1280, 720);
    EXPECT_NEAR(tall.top, 0.05f, 1e-6f);
    EXPECT_NEAR(tall.bottom, 0.95f, 1e-6f);
    EXPECT_EQ(tall.left, 0.0f);
    EXPECT_EQ(tall.right, 1.0f);
    const CaptureRect wide = CaptureSourceRect(2560, 1080, 1280, 720); // 2.37 to 1.78
    // The ratio is 1.778 / 2.370 = 0.75, so a quarter of the width goes, 0.125 from each side.
    EXPECT_NEAR(wide.left, (1.0f - (1280.0f / 720.0f) / (2560.0f / 1080.0f)) / 2.0f, 1e-6f);
    EXPECT_EQ(wide.top, 0.0f);
    const CaptureRect same = CaptureSourceRect(1920, 1080, 1280, 720);
    EXPECT_EQ(same.left, 0.0f);
    EXPECT_EQ(same.top, 0.0f);
}

TEST(FrameCaptureTest, APixelCaptureIsDrawnInOneFrameAndReadBackInALaterOne)
{
    FrameCaptureState state;
    PassLog log;
    FrameRequestResult result{1, 0, 0, 0};
    FrameCaptureRequest request{};
    request.result = &result;
    request.sizeSelector = 1;
    // Exactly the bytes the small capture needs, so the limit is inclusive.
    request.bufferSize = 921728;

    state.TakeOver(request);
    EXPECT_TRUE(state.RedirectsOutput());
    state.Draw(1920, 1200, log.Passes());
    EXPECT_EQ(log.calls, (std::vector<std::string>{"copy", "output"}));
    EXPECT_EQ(log.size.width, 640u);
    EXPECT_NEAR(log.rect.top, 0.05f, 1e-6f);
    // Once drawn, the capture no longer claims the output, although it is still pending.
    EXPECT_FALSE(state.RedirectsOutput());
    state.Complete(log.Passes());
    EXPECT_EQ(log.calls.size(), 2u); // drawn this frame: no read yet
    EXPECT_EQ(result.status, 1u);

    // A second request while this one is pending.
    FrameRequestResult second{1, 0, 0, 0};
    FrameCaptureRequest other = request;
    other.result = &second;
    other.sizeSelector = 0;
    state.TakeOver(other);
    // The newcomer is refused at once with all-ones words, and the first request stays in place.
    EXPECT_EQ(second.status, 4u);
    EXPECT_EQ(second.word2, 0xFFFFFFFFu);
    EXPECT_EQ(second.word3, 0xFFFFFFFFu);
    EXPECT_EQ(state.request.sizeSelector, 1u);

    // The next frame reads it back.
    state.Draw(1920, 1200, log.Passes());
    // A capture already drawn is not drawn again; the Complete that follows does the reading.
    EXPECT_EQ(log.calls.size(), 2u);
    state.Complete(log.Passes());
    EXPECT_EQ(log.calls.back(), "read");
    EXPECT_EQ(result.status, 3u);
    EXPECT_EQ(state.pending, 0);
}

TEST(FrameCaptureTest, ABufferOneByteShortFailsAndDropsTheCapture)
{
    FrameCaptureState state;
    PassLog log;
    FrameRequestResult result{1, 0, 5, 5};
    FrameCaptureRequest request{};
    request.result = &result;
    request.sizeSelector = 1;
    request.bufferSize = 921727;
    state.TakeOver(request);
    state.Draw(1280, 720, log.Passes());
    // The size is checked before any pass runs, so a short buffer costs no drawing.
    EXPECT_TRUE(log.calls.empty());
    EXPECT_EQ(result.status, 4u);
    EXPECT_EQ(result.word2, 0x800000u);
    EXPECT_EQ(result.word3, 0u);
    EXPECT_EQ(state.pending, 0);

    // A request without a result record is still drawn and read back.
    request.result = nullptr;
    request.bufferSize = 3686528;
    request.sizeSelector = 0;
    state.TakeOver(request);
    state.Draw(1280, 720, log.Passes());
    state.Complete(log.Passes());
    state.Draw(1280, 720, log.Passes());
    state.Complete(log.Passes());
    // The log is shared with the failed capture above, so this also shows that it added no calls.
    EXPECT_EQ(log.calls, (std::vector<std::string>{"copy", "output", "read"}));
    EXPECT_EQ(log.size.width, 1280u);
}

TEST(FrameCaptureTest, ADescriptorCaptureIsDoneInTheFrameThatTakesIt)
{
    FrameCaptureState state;
    PassLog log;
    FrameRequestResult result{1, 0, 5, 5};
    FrameCaptureRequest request{};
    request.result = &result;
    request.descriptorFlag = 1;
    // Bytes run from 1 to 64, so finding 64 in the last place shows the copy reached the end.
    for (uint32_t i = 0; i < FrameCaptureRequest::kDescriptorBytes; ++i)
        request.descriptor[i] = uint8_t(i + 1);
    state.TakeOver(request);
    EXPECT_FALSE(state.RedirectsOutput());
    state.Draw(1280, 720, log.Passes());
    state.Complete(log.Passes());
    EXPECT_TRUE(log.calls.empty());
    EXPECT_EQ(result.status, 3u);
    EXPECT_EQ(result.word2, 0u);
    // The request is finished, yet the state stays busy until EndFrame.
    EXPECT_EQ(state.busy, 1);
    EXPECT_EQ(state.descriptor[63], 64);
    EXPECT_EQ(state.pending, 0);
    state.EndFrame();
    EXPECT_EQ(state.busy, 0);
}
} // namespace frame_capture_test
