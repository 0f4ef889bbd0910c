/*
 * Drives the image manager through its capture, upload, decode, sync and download steps by calling
 * Update by hand and reading the state numbers between calls. A fake host stands in for the
 * webcam, the graphics queue and the save request, and a request pool holds what the manager sends
 * until a test answers it. The usual rhythm is Update to send, a check of the held record,
 * Complete to answer, then Update again so the manager takes the answer and moves on. Helpers
 * build pixel patterns, JPEGs and PNGs with known contents, good and damaged. The last test leaves
 * the fake host out and checks what reaches the real module inboxes.
 */
#include "gamelogic/images/image_manager.h"

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/modules/module_directory_test_support.h"
#include "core/memory/memory_heap.h"
#include "graphics/graphics_module.h"
#include "player/peripherals/peripherals_module.h"
#include "network/network_request_pool.h"
#include "player/peripherals/webcam_capture.h"
#include "render/image/jpeg_encoder.h"
#include "network/online_state_seam.h"

namespace
{
// Webcam answers come from plain flags a test sets at will, and each request to the host is
// recorded in call order. Nothing is carried out: a posted upload copies no pixels and a save
// request only raises a counter.
class FakeImageHost final : public ImageManagerHost
{
public:
    bool IsWebcamAvailable() override { return available; }
    bool IsWebcamCapturing() override { return capturing; }
    const WebcamFrame* GetWebcamFrame() override { return hasFrame ? &frame : nullptr; }
    void SendWebcamCommand(uint32_t kind) override { commands.push_back(kind); }
    void PostImageUpload(RequestStatus* pending, KoRaster* raster, const void* pixels, uint32_t width,
                         uint32_t height, uint32_t pitch) override
    {
        // The fake does not answer the pending status, so a posted stream update remains pending
        // until the test itself changes it.
        posts.push_back({pending, raster, pixels, width, height, pitch});
    }
    void RequestSave() override { ++saves; }

    struct Post
    {
        RequestStatus* pending;
        KoRaster* raster;
        const void* pixels;
        uint32_t width, height, pitch;
    };
    bool available = true;
    bool capturing = true;
    bool hasFrame = true;
    WebcamFrame frame{};
    std::vector<uint32_t> commands;
    std::vector<Post> posts;
    int saves = 0;
};

// Every pixel different, bytes of no regular step.
std::vector<uint8_t> Pattern(uint32_t w, uint32_t h, uint32_t seed = 7)
{
    // The widening to size_t comes before the multiplication, so the product is not formed in 32
    // bits.
    std::vector<uint8_t> p(size_t(w) * h * 4);
    uint32_t x = seed;
    for (uint8_t& b : p)
    {
        // Unsigned arithmetic wraps, which the generator relies on. The byte is taken from bits 16
        // to 23 because the low bits of such a generator repeat after short periods. Seed 7 gives
        // x = 3429651764 after one step, and the first byte is 108.
        x = x * 1103515245u + 12345u;
        b = uint8_t(x >> 16);
    }
    return p;
}

// A smooth picture the JPEG round trip keeps close.
std::vector<uint8_t> Smooth(uint32_t w, uint32_t h)
{
    // Each channel keeps within a byte without wrapping: at 320 x 240, blue runs from 40 to 189
    // and green from 200 down to 81. The channels also differ clearly from one another, so a
    // picture with swapped channels cannot pass the later comparisons.
    std::vector<uint8_t> p(size_t(w) * h * 4);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
        {
            uint8_t* q = &p[(size_t(y) * w + x) * 4];
            q[0] = uint8_t(40 + x * 150 / w); // B
            q[1] = uint8_t(200 - y * 120 / h); // G
            q[2] = uint8_t(90 + (x + y) * 60 / (w + h)); // R
            // JPEG carries no alpha, yet the comparisons cover all four bytes, so they also
            // require the decoder to fill in an alpha close to 255.
            q[3] = 0xFF;
        }
    return p;
}

// A loaded manager with its own heap, host, pool and logged-in session, so each test starts from
// the same state. Members are destroyed in reverse order, which makes the manager go first, while
// the heap and pool it points to still exist.
struct Harness
{
    Harness()
    {
        heap.Init(memory.get(), kHeapBytes);
        images.Construct(&heap, &host, &pool);
        // The key contains characters that a URL query must escape. The expected URLs below show
        // it as k3y%2F%2B%3D, so a key pasted in raw would fail them.
        session.LogIn("k3y/+=");
        // Both services use HTTPS because the manager refuses to build a session URL for anything
        // else.
        session.SetServiceUrl("get_photo", "https://rivals.example/get_photo");
        session.SetServiceUrl("post_photo", "https://rivals.example/post_photo");
        // ASSERT_TRUE returns from the function it is in, which a constructor does not allow, so
        // the load is checked with EXPECT_TRUE.
        EXPECT_TRUE(images.Load());
    }
    ~Harness() { images.Shutdown(); }
    void SetFrame(const std::vector<uint8_t>& pixels, uint32_t w, uint32_t h)
    {
        // The frame keeps only a pointer to the pixels, so the vector passed in must outlive every
        // Update that may read the frame. Passing a temporary would leave it dangling. The third
        // value is the pitch in bytes, four for each pixel.
        host.frame = WebcamFrame{w, h, w * 4, 1, 0, pixels.data()};
    }
    const NetworkRequestPool::Entry& Last() const { return pool.Entries().back(); }
    // Copies the newest held record out without answering it, so a test can look first and call
    // Complete afterwards. The kind and size are checked against the type asked for, and at most
    // the smaller of the two sizes is copied.
    template <class Record> Record Take(uint32_t kind) const
    {
        EXPECT_FALSE(pool.Entries().empty());
        const auto& e = pool.Entries().back();
        EXPECT_EQ(e.kind, kind);
        EXPECT_EQ(e.record.size(), sizeof(Record));
        Record r{};
        std::memcpy(&r, e.record.data(), std::min(sizeof(Record), e.record.size()));
        return r;
    }
    // Completes the newest held request with the error and reply words 3 to 5.
    void Complete(uint32_t error, uint32_t w3 = 0, uint32_t w4 = 0, uint32_t w5 = 0)
    {
        // What the words mean depends on the request. For a list, word 3 is the item count, word 4
        // the content id and word 5 whether the item is saved on this client; for a confirm, word
        // 3 is the content id; for a download, word 3 is the number of bytes received. Error 0 is
        // success and 7 means the pool was full.
        ASSERT_FALSE(pool.Entries().empty());
        NetworkRequest* r = pool.Entries().back().request;
        // The reply words are written before the request is completed, so the manager finds them
        // in place when it sees the request as done.
        RequestReply::SetWord(*r, 3, w3);
        RequestReply::SetWord(*r, 4, w4);
        RequestReply::SetWord(*r, 5, w5);
        pool.Complete(uint32_t(pool.Entries().size() - 1), error);
    }

    // Ample for the buffers the tests check: pixel buffers of 49152, 9216 and 1936 bytes, the
    // 28688-byte block and the 51200-byte download buffer come to 140192 bytes, against 524288
    // here.
    static constexpr uint32_t kHeapBytes = 512 * 1024;
    // The array is left uninitialised, so the zero marker and sizes checked after a load have to
    // be written by the manager.
    std::unique_ptr<uint8_t[]> memory{new uint8_t[kHeapBytes]};
    MemoryHeap heap;
    FakeImageHost host;
    NetworkRequestPool pool;
    ScopedSessionState session;
    ImageManager images;
};

// The largest and the mean difference of two pixel buffers.
std::pair<int, double> Difference(const uint8_t* a, const uint8_t* b, size_t bytes)
{
    // The largest difference catches a single bad pixel or a swapped channel, while the mean
    // catches a slight shift over the whole picture. The length must not be zero, since the mean
    // divides by it.
    int worst = 0;
    double sum = 0;
    for (size_t i = 0; i < bytes; ++i)
    {
        const int d = std::abs(int(a[i]) - int(b[i]));
        worst = std::max(worst, d);
        sum += d;
    }
    return {worst, sum / double(bytes)};
}

// Pixels in the buffers' B, G, R, A order, handed to the encoder as A, R, G, B.
std::vector<uint8_t> EncodeJpeg(std::vector<uint8_t> bgra, uint32_t w, uint32_t h)
{
    // The picture is taken by value, so the reordering happens in a copy and the caller's pixels
    // remain usable for comparison. Two swaps reverse each pixel: bytes 0 and 3 trade places, then
    // 1 and 2.
    for (size_t i = 0; i < bgra.size(); i += 4)
    {
        std::swap(bgra[i], bgra[i + 3]);
        std::swap(bgra[i + 1], bgra[i + 2]);
    }
    const std::vector<uint8_t>& argb = bgra;
    // The encoder wants an allocator, and this one passes each call on to malloc, ignoring
    // alignment and flags. It keeps the encoder's memory apart from the harness heap, whose free
    // space one test measures.
    struct Malloc final : IAllocator
    {
        void* Allocate(uint32_t size, const char*, uint32_t, uint32_t, uint32_t) override { return std::malloc(size); }
        void* Allocate(uint32_t size, const char*, uint32_t) override { return std::malloc(size); }
        void Free(void* p, uint32_t) override { std::free(p); }
    } heap;
    JpegEncoder encoder(&heap);
    // The buffer is sized generously and cut to the length the encoder reports, so that the
    // vector's size is the file's size.
    std::vector<uint8_t> out(65536);
    uint32_t bytes = 0;
    EXPECT_TRUE(encoder.Encode(&heap, w, h, w * 4, 32, argb.data(), 90, out.data(), uint32_t(out.size()), &bytes));
    out.resize(bytes);
    return out;
}

// Through the system libpng.
std::vector<uint8_t> EncodePng(const std::vector<uint8_t>& rgba, uint32_t w, uint32_t h)
{
    // The zeroed structure and the version field are what libpng's simplified interface requires
    // before it accepts a picture.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = w;
    image.height = h;
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t bytes = 0;
    // With a null buffer libpng reports only the number of bytes needed. The second call writes
    // the file and stores its real length, to which the vector is then cut.
    EXPECT_TRUE(png_image_write_to_memory(&image, nullptr, &bytes, 0, rgba.data(), 0, nullptr));
    std::vector<uint8_t> out(bytes);
    EXPECT_TRUE(png_image_write_to_memory(&image, out.data(), &bytes, 0, rgba.data(), 0, nullptr));
    out.resize(bytes);
    return out;
}

// A grey picture of the given depth written row by row through libpng (column x row parity
// pattern); cut drops the last row from the zlib data, the file otherwise well formed.
std::vector<uint8_t> EncodeGreyPng(uint32_t w, uint32_t h, int depth, bool cut)
{
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng hands over the file in pieces, and the callback appends each one to the vector passed
    // as its user pointer.
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, png_size_t n) {
            auto* o = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(p));
            o->insert(o->end(), data, data + n);
        },
        nullptr);
    // When cut is set the header is first written for h - 1 rows, so libpng sees a complete
    // picture and finishes the file normally. The height is corrected afterwards in the bytes
    // themselves.
    png_set_IHDR(png, info, w, cut ? h - 1 : h, depth, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // The row length is rounded up to whole bytes: 9 pixels of 1 bit take (9 + 7) / 8 = 2 bytes,
    // and 9 pixels of 8 bits take 9.
    std::vector<uint8_t> row((w * depth + 7) / 8);
    for (uint32_t y = 0; y < (cut ? h - 1 : h); ++y)
    {
        for (size_t i = 0; i < row.size(); ++i)
            row[i] = uint8_t((y & 1) ? 0xA5 : 0x5A);
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    if (cut)
    {
        // The header says one row more than the data holds; its CRC made right again.
        out[23] = uint8_t(h);
        // Eight signature bytes and a four-byte length come first, so the chunk's type starts at
        // 12 and its CRC at 29. The CRC covers the 4 type bytes and 13 header bytes, 17 in all.
        // Byte 23 is the lowest of the big-endian height, so this edit works for heights below
        // 256.
        const uLong crc = crc32(0, &out[12], 17);
        // PNG stores numbers with the highest byte first, so the shifts go 24, 16, 8, 0.
        for (int i = 0; i < 4; ++i)
            out[29 + i] = uint8_t(crc >> (24 - 8 * i));
    }
    return out;
}

// The block is stored as raw bytes, so moving a field would make existing profiles unreadable. The
// offsets follow from the sizes: 16 header bytes, then 16 + 14336 = 14352, 14352 + 8192 = 22544,
// and 22544 + 6144 = 28688 for the whole.
TEST(ProfilePicBlock, LayoutOfTheStoredBlock)
{
    EXPECT_EQ(sizeof(ProfilePicBlock), 28688u);
    EXPECT_EQ(offsetof(ProfilePicBlock, uploadPending), 1u);
    EXPECT_EQ(offsetof(ProfilePicBlock, fullSize), 4u);
    EXPECT_EQ(offsetof(ProfilePicBlock, previewSize), 8u);
    EXPECT_EQ(offsetof(ProfilePicBlock, thumbnailSize), 12u);
    EXPECT_EQ(offsetof(ProfilePicBlock, full), 16u);
    EXPECT_EQ(offsetof(ProfilePicBlock, preview), 14352u);
    EXPECT_EQ(offsetof(ProfilePicBlock, thumbnail), 22544u);
}

// A manager that was only constructed reports the idle states, and loading moves loadState from 0
// to 3 and the download state from 8 to 1. The rest checks that Load and Reset can be repeated and
// alternated.
TEST(ImageManager, ConstructionAndLoadStates)
{
    ImageManager fresh;
    EXPECT_EQ(fresh.captureState, 6u);
    EXPECT_EQ(fresh.uploadState, 12u);
    EXPECT_EQ(fresh.decodeState, 6u);
    EXPECT_EQ(fresh.syncState, 10u);
    EXPECT_EQ(fresh.downloadState, 8u);
    EXPECT_EQ(fresh.loadState, 0u);
    EXPECT_EQ(fresh.urls[0].GetCapacity(), 257u);
    EXPECT_EQ(fresh.imageIds[2].GetCapacity(), 65u);

    Harness h;
    EXPECT_EQ(h.images.loadState, 3u);
    EXPECT_EQ(h.images.downloadState, 1u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(h.images.downloadBuffer) % 128, 0u);
    EXPECT_EQ(h.images.block->marker, 0);
    EXPECT_EQ(h.images.block->fullSize, 0u);
    EXPECT_TRUE(h.images.Load()) << "a loaded manager stays loaded";
    EXPECT_TRUE(h.images.Reset());
    EXPECT_EQ(h.images.loadState, 0u);
    EXPECT_EQ(h.images.block, nullptr);
    EXPECT_EQ(h.images.pixels[1], nullptr);
    EXPECT_TRUE(h.images.Reset()) << "nothing left to give back";
    EXPECT_TRUE(h.images.Load()) << "the heap took every buffer back";
    // Every buffer goes back: the heap's free space is what it was before the load.
    EXPECT_TRUE(h.images.Reset());
    // Measured after a load and a reset, so anything a first load keeps past Reset is already
    // counted. Comparing the largest free block rather than a total also shows that the returned
    // buffers merged again into one piece.
    const uint32_t freeBefore = h.heap.GetLargestFreeBlock(0);
    EXPECT_TRUE(h.images.Load());
    EXPECT_LT(h.heap.GetLargestFreeBlock(0), freeBefore);
    EXPECT_TRUE(h.images.Reset());
    EXPECT_EQ(h.heap.GetLargestFreeBlock(0), freeBefore);
    EXPECT_TRUE(h.images.Load());
    // In load state 4 Reset refuses and gives nothing back. The state is set to 3 again afterwards
    // so that the harness's Shutdown can return the buffers.
    h.images.loadState = 4;
    EXPECT_FALSE(h.images.Reset());
    h.images.loadState = 3;
}

TEST(ImageManager, FrameScalingCropsToTheDestinationAboutTheCentre)
{
    struct Case
    {
        uint32_t w, h, W, H;
        // Source pixels of destination (0, 0), (W - 1, H - 1) and (13, 17).
        uint32_t src[3][2];
    };
    // Take the wide case: 200 x 100 is cropped to 100 x 100 starting at x = 50, so destination x
    // 47 reads 50 + 47 * 100 / 48 = 147. All divisions round down, the crop included: 33 x 250 for
    // a 128 x 96 target keeps 33 * 96 / 128 = 24 rows, starting at (250 - 24) / 2 = 113.
    const Case cases[] = {
        {200, 100, 48, 48, {{50, 0}, {147, 97}, {77, 35}}},    // wide
        {30, 70, 22, 22, {{0, 20}, {28, 48}, {17, 43}}},       // tall
        {320, 240, 128, 96, {{0, 0}, {317, 237}, {32, 42}}},   // same aspect
        {33, 250, 128, 96, {{0, 113}, {32, 136}, {3, 117}}},   // very tall
        {641, 101, 128, 96, {{253, 0}, {385, 99}, {266, 17}}}, // odd width
    };
    for (const Case& c : cases)
    {
        // Twelve extra bytes follow each row, so a scaler that stepped by width times four instead
        // of by the pitch would read the wrong pixels from the second row on.
        const uint32_t pitch = c.w * 4 + 12; // rows padded
        std::vector<uint8_t> source(size_t(pitch) * c.h);
        for (uint32_t y = 0; y < c.h; ++y)
            for (uint32_t x = 0; x < c.w; ++x)
            {
                // Each pixel stores its own position, x in the low half and y in the high half, so
                // an output pixel tells directly which source pixel was sampled.
                const uint32_t v = y << 16 | x;
                std::memcpy(&source[size_t(y) * pitch + x * 4], &v, 4);
            }
        std::vector<uint8_t> out(size_t(c.W) * c.H * 4);
        ImageManager::ScaleFrame(source.data(), c.w, c.h, pitch, out.data(), c.W, c.H);
        const uint32_t at[3][2] = {{0, 0}, {c.W - 1, c.H - 1}, {13, 17}};
        for (int i = 0; i < 3; ++i)
        {
            uint32_t v = 0;
            std::memcpy(&v, &out[(size_t(at[i][1]) * c.W + at[i][0]) * 4], 4);
            EXPECT_EQ(v & 0xFFFF, c.src[i][0]) << c.w << "x" << c.h << " point " << i;
            EXPECT_EQ(v >> 16, c.src[i][1]) << c.w << "x" << c.h << " point " << i;
        }
    }
}

// Follows the stream through unavailable, started, paused and cancelled. streamActive tells
// whether the stream runs now, while streamWanted survives a pause and is cleared by a cancel.
TEST(ImageManager, WebcamActions)
{
    Harness h;
    h.host.available = false;
    EXPECT_FALSE(h.images.TryStartWebcamStream());
    EXPECT_TRUE(h.host.commands.empty());
    EXPECT_FALSE(h.images.streamActive);

    h.host.available = true;
    EXPECT_TRUE(h.images.TryStartWebcamStream());
    EXPECT_TRUE(h.images.streamActive && h.images.streamWanted);
    EXPECT_EQ(h.host.commands, std::vector<uint32_t>{0});

    // A live frame goes to the stream raster every update.
    const auto frame = Pattern(64, 40);
    h.SetFrame(frame, 64, 40);
    EXPECT_EQ(h.images.GetWebcamStream(), h.images.streamRaster);
    h.images.Update();
    ASSERT_EQ(h.host.posts.size(), 1u);
    EXPECT_EQ(h.host.posts[0].pending, &h.images.streamUpdatePending);
    // The manager marks the status pending as it posts the frame. Its address goes to the host,
    // which is how the finished copy can be reported back.
    EXPECT_EQ(h.images.streamUpdatePending.state, RequestStatus::kPending);
    EXPECT_EQ(h.host.posts[0].raster, h.images.streamRaster);
    // The frame's own pixel pointer is posted, not a copy, so the webcam buffer has to stay valid
    // until the copy into the raster is done.
    EXPECT_EQ(h.host.posts[0].pixels, frame.data());
    EXPECT_EQ(h.host.posts[0].width, 64u);
    EXPECT_EQ(h.host.posts[0].height, 40u);
    EXPECT_EQ(h.host.posts[0].pitch, 256u);

    EXPECT_TRUE(h.images.TryPauseWebcamStream()) << "it was capturing and had a frame";
    EXPECT_FALSE(h.images.streamActive);
    EXPECT_TRUE(h.images.streamWanted);
    h.images.Update();
    EXPECT_EQ(h.host.posts.size(), 1u) << "a paused stream posts nothing";
    h.host.hasFrame = false;
    EXPECT_EQ(h.images.GetWebcamStream(), nullptr);
    // Pause reports whether there was a live picture to freeze, and without a frame the answer is
    // false.
    EXPECT_FALSE(h.images.TryPauseWebcamStream());
    // The second pause sent a stop as well, although the stream was already inactive and the call
    // returned false. Cancel differs: it sends a stop only for an active stream.
    EXPECT_EQ(h.host.commands, (std::vector<uint32_t>{0, 1, 1}));

    h.images.CancelWebcamStream();
    EXPECT_FALSE(h.images.streamWanted);
    EXPECT_EQ(h.host.commands.size(), 3u) << "an inactive stream is not stopped again";
    EXPECT_TRUE(h.images.TryStartWebcamStream());
    h.images.CancelWebcamStream();
    EXPECT_FALSE(h.images.streamActive);
    EXPECT_EQ(h.host.commands, (std::vector<uint32_t>{0, 1, 1, 0, 1}));
}

// Each of the first three updates produces one picture size, and the fourth ends the capture, asks
// for a save and hands over to the upload. The job flags matter as much as the states, since they
// decide which state machine runs.
TEST(ImageManager, CaptureStoresThreeJpegsAndStartsTheUpload)
{
    Harness h;
    const auto frame = Smooth(320, 240);
    h.SetFrame(frame, 320, 240);
    h.images.TryStartWebcamStream();
    // Set beforehand so that the clearing shows: while the block is being rewritten the manager
    // must not report it as ready to save. The flag comes back once all three pictures are there.
    h.images.profileChanged = true;
    EXPECT_TRUE(h.images.SaveProfilePicToVantix());
    EXPECT_EQ(h.images.captureState, 0u);
    EXPECT_EQ(h.images.GetProfilePicUploadStatus(), 0u);
    h.images.Update();
    EXPECT_FALSE(h.images.profileChanged);
    EXPECT_EQ(h.images.captureState, 2u);
    h.images.Update();
    h.images.Update();
    EXPECT_EQ(h.images.captureState, 4u);
    // Upload status 0 means the capture is still running, 1 that the pictures are ready and 2 that
    // the capture failed. It reads 1 here before any request has been sent.
    EXPECT_EQ(h.images.GetProfilePicUploadStatus(), 1u);
    EXPECT_EQ(h.images.block->uploadPending, 1);
    h.images.Update();
    EXPECT_FALSE(h.images.captureJob);
    EXPECT_TRUE(h.images.uploadJob);
    // The upload is only armed in this update; its first request goes out in the next one.
    EXPECT_EQ(h.images.uploadState, 0u);
    EXPECT_TRUE(h.images.profileChanged);
    EXPECT_TRUE(h.images.localPictureUpdated);
    EXPECT_EQ(h.host.saves, 1);
    EXPECT_FALSE(h.images.streamActive || h.images.streamWanted);
    EXPECT_EQ(h.host.commands, (std::vector<uint32_t>{0, 1}));

    // Each area holds a JPEG of its size, and the buffers keep the scaled frame's byte order.
    const ProfilePicBlock& b = *h.images.block;
    const struct
    {
        const uint8_t* data;
        uint32_t size, capacity, w, h;
        uint8_t* pixels;
    } parts[] = {{b.full, b.fullSize, 14336, 128, 96, h.images.pixels[0]},
                 {b.preview, b.previewSize, 8192, 48, 48, h.images.pixels[1]},
                 {b.thumbnail, b.thumbnailSize, 6144, 22, 22, h.images.pixels[2]}};
    for (const auto& p : parts)
    {
        ASSERT_GT(p.size, 100u);
        ASSERT_LE(p.size, p.capacity);
        std::vector<uint8_t> scaled(size_t(p.w) * p.h * 4);
        ImageManager::ScaleFrame(frame.data(), 320, 240, 1280, scaled.data(), p.w, p.h);
        // The pixel buffers hold the scaled frame byte for byte, so reordering the bytes for the
        // encoder must not leave them changed.
        EXPECT_EQ(std::memcmp(scaled.data(), p.pixels, scaled.size()), 0);
        std::vector<uint8_t> decoded(scaled.size());
        uint32_t w = 0, hh = 0;
        ASSERT_TRUE(ImageManager::DecodeJpeg(p.data, p.size, decoded.data(), p.w, p.h, &w, &hh));
        EXPECT_EQ(w, p.w);
        EXPECT_EQ(hh, p.h);
        // The limits allow for JPEG loss but not for a wrong byte order. In the top left corner
        // blue is 40 and red is 90, so swapping them would give a difference of 50, well over 24.
        const auto d = Difference(decoded.data(), scaled.data(), scaled.size());
        EXPECT_LE(d.first, 24) << "colours survive in the stored byte order";
        EXPECT_LE(d.second, 3.0);
    }
    // A second capture is refused while the upload runs.
    EXPECT_FALSE(h.images.SaveProfilePicToVantix());
    // A refused call leaves the finished capture state as it was instead of starting over at 0.
    EXPECT_EQ(h.images.captureState, 4u);
}

// A missing frame is noticed in the first capture step, not when the capture is asked for, so
// SaveProfilePicToVantix still returns true. The failure must end the job without a save or an
// upload, and must not block a later attempt.
TEST(ImageManager, CaptureWithoutAFrameFails)
{
    Harness h;
    h.host.hasFrame = false;
    EXPECT_TRUE(h.images.SaveProfilePicToVantix());
    h.images.Update();
    EXPECT_EQ(h.images.captureState, 5u);
    EXPECT_EQ(h.images.GetProfilePicUploadStatus(), 2u);
    h.images.Update();
    EXPECT_FALSE(h.images.captureJob);
    EXPECT_FALSE(h.images.uploadJob);
    EXPECT_EQ(h.host.saves, 0);
    EXPECT_TRUE(h.images.SaveProfilePicToVantix()) << "a new capture may start";
}

ProfilePicBlock StoredBlock(const std::vector<uint8_t>& full, const std::vector<uint8_t>& preview,
                            const std::vector<uint8_t>& thumb)
{
    // Zeroing gives the block marker 0, which LoadFromProfile requires. The copies below have no
    // bounds checks, so each file passed in must fit its area.
    ProfilePicBlock b{};
    b.uploadPending = 1;
    b.fullSize = uint32_t(full.size());
    b.previewSize = uint32_t(preview.size());
    b.thumbnailSize = uint32_t(thumb.size());
    std::memcpy(b.full, full.data(), full.size());
    std::memcpy(b.preview, preview.data(), preview.size());
    std::memcpy(b.thumbnail, thumb.data(), thumb.size());
    return b;
}

// LoadFromProfile copies the block and arms the decoder, and each of three updates then decodes
// one picture. A fourth update announces the result, so the pictures are not reported as new while
// some are still undecoded.
TEST(ImageManager, ProfileLoadDecodesTheStoredPictures)
{
    Harness h;
    const auto full = Smooth(128, 96), preview = Smooth(48, 48), thumb = Smooth(22, 22);
    auto stored = std::make_unique<ProfilePicBlock>(
        StoredBlock(EncodeJpeg(full, 128, 96), EncodeJpeg(preview, 48, 48), EncodeJpeg(thumb, 22, 22)));

    stored->marker = 1;
    h.images.LoadFromProfile(stored.get());
    EXPECT_EQ(h.images.block->fullSize, 0u) << "another marker is ignored";
    EXPECT_EQ(h.images.decodeState, 6u);

    stored->marker = 0;
    h.images.LoadFromProfile(stored.get());
    // The whole block is taken over, including the unused ends of the areas and the pending flag,
    // so a picture not yet uploaded is still marked so after a restart.
    EXPECT_EQ(std::memcmp(h.images.block, stored.get(), sizeof(ProfilePicBlock)), 0);
    EXPECT_EQ(h.images.decodeState, 0u);
    for (int i = 0; i < 3; ++i)
        h.images.Update();
    EXPECT_EQ(h.images.decodeState, 4u);
    EXPECT_FALSE(h.images.localPictureUpdated);
    h.images.Update();
    EXPECT_EQ(h.images.decodeState, 6u);
    EXPECT_TRUE(h.images.localPictureUpdated);
    // Decoded A, R, G, B turned round into the buffers' B, G, R, A.
    const uint8_t* decoded[3] = {h.images.pixels[0], h.images.pixels[1], h.images.pixels[2]};
    const std::vector<uint8_t>* sources[3] = {&full, &preview, &thumb};
    for (int i = 0; i < 3; ++i)
    {
        const auto d = Difference(decoded[i], sources[i]->data(), sources[i]->size());
        EXPECT_LE(d.first, 24) << i;
        EXPECT_LE(d.second, 3.0) << i;
    }

    auto saved = std::make_unique<ProfilePicBlock>();
    h.images.profileChanged = true;
    EXPECT_TRUE(h.images.NeedsSave());
    h.images.SaveToProfile(saved.get());
    // Handing out the block clears the change flag, so the same picture is not saved again until
    // something changes.
    EXPECT_FALSE(h.images.NeedsSave());
    EXPECT_EQ(std::memcmp(saved.get(), stored.get(), sizeof(ProfilePicBlock)), 0);
}

TEST(ImageManager, BadStoredBlocksLeaveNoPicture)
{
    const auto good = EncodeJpeg(Smooth(48, 48), 48, 48);
    struct Case
    {
        const char* what;
        uint32_t full, preview, thumb;
        uint32_t decodeAfter; // the decode state the steps end in
    };
    // Each size is one byte past its area: 14336 + 1, 8192 + 1 and 6144 + 1. One bad size is
    // enough to empty the whole block, even when the other two fit.
    const Case cases[] = {
        {"full size past its area", 14337, 10, 10, 6},
        {"preview size past its area", 10, 8193, 10, 6},
        {"thumbnail size past its area", 10, 10, 6145, 6},
    };
    for (const Case& c : cases)
    {
        Harness h;
        auto stored = std::make_unique<ProfilePicBlock>();
        // Filling the block with a nonzero byte makes the clearing visible: a zero at full[100]
        // can then come only from an emptied block, not from the stored one.
        std::memset(stored.get(), 0xA5, sizeof(ProfilePicBlock));
        stored->marker = 0;
        stored->fullSize = c.full;
        stored->previewSize = c.preview;
        stored->thumbnailSize = c.thumb;
        h.images.LoadFromProfile(stored.get());
        EXPECT_EQ(h.images.block->fullSize, 0u) << c.what;
        EXPECT_EQ(h.images.block->uploadPending, 0) << c.what;
        EXPECT_EQ(h.images.block->full[100], 0) << c.what;
        EXPECT_EQ(h.images.decodeState, c.decodeAfter) << c.what;
    }
    // A thumbnail larger than 22 x 22 fails the last decode step.
    {
        Harness h;
        // One column wider than the 22 allowed. The first two pictures decode, and the third
        // failure still keeps localPictureUpdated false, so the set counts as a whole or not at
        // all.
        const auto thumbTooLarge = EncodeJpeg(Smooth(23, 22), 23, 22);
        auto stored = std::make_unique<ProfilePicBlock>(
            StoredBlock(EncodeJpeg(Smooth(128, 96), 128, 96), good, thumbTooLarge));
        h.images.LoadFromProfile(stored.get());
        h.images.Update();
        h.images.Update();
        EXPECT_EQ(h.images.decodeState, 3u);
        h.images.Update();
        EXPECT_EQ(h.images.decodeState, 5u);
        h.images.Update();
        EXPECT_FALSE(h.images.localPictureUpdated);
    }
    // Decode failures: a picture too large for its buffer, too short, not a JPEG.
    const auto wide = EncodeJpeg(Smooth(160, 96), 160, 96);
    std::vector<uint8_t> notJpeg(good);
    // A JPEG begins with FF D8. Changing the second byte leaves the rest of the file intact, so it
    // is the check of the opening bytes that must reject it.
    notJpeg[1] = 0xD9;
    // Fifteen bytes with a correct beginning, one fewer than the 16 the decoder asks for.
    const std::vector<uint8_t> shortOne(good.begin(), good.begin() + 15);
    const std::vector<uint8_t>* files[] = {&wide, &notJpeg, &shortOne};
    for (const std::vector<uint8_t>* full : files)
    {
        Harness h;
        auto stored = std::make_unique<ProfilePicBlock>(StoredBlock(*full, good, good));
        h.images.LoadFromProfile(stored.get());
        h.images.Update();
        // The largest picture is decoded first, so a bad one ends the decode in the first step,
        // before the two good ones are tried.
        EXPECT_EQ(h.images.decodeState, 5u);
        h.images.Update();
        EXPECT_EQ(h.images.decodeState, 6u);
        EXPECT_FALSE(h.images.localPictureUpdated);
    }
}

std::string Url(const char* url)
{
    return std::string(url);
}

// Walks the upload in its full order: list, delete the old copy, create, three file uploads,
// confirm, then the post to the rivalry service. The upload flag on the block is cleared only
// after the last answer, so a break at any earlier point leaves the picture marked for another
// try.
TEST(ImageManager, UploadReplacesTheServerCopyAndAnnouncesIt)
{
    Harness h;
    // Starts the counter just before its gap: the list gets 0x7ffffffe and the delete that follows
    // gets 0x80000000. The counter is shared by the whole program, which is why the test sets it
    // back to 1 at the end.
    NetworkRequest::SetNextId(0x7ffffffe);
    // The sizes are set directly, without a capture. The upload passes on bytes and lengths and
    // does not decode them, so the areas need not hold real JPEGs.
    h.images.block->fullSize = 3000;
    h.images.block->previewSize = 1200;
    h.images.block->thumbnailSize = 700;
    h.images.block->uploadPending = 1;
    h.images.uploadJob = true;
    h.images.uploadState = 0;

    h.images.Update();
    auto list = h.Take<LockerListRequest>(59);
    EXPECT_EQ(list.head.kind, 59u);
    EXPECT_EQ(list.head.zero, 0u);
    EXPECT_EQ(list.head.requestId, 0x7ffffffeu);
    EXPECT_EQ(h.images.lockerRequest.requestId, 0x7ffffffeu);
    EXPECT_STREQ(list.typeName, "PROFILEPIC");
    EXPECT_EQ(list.urls[0], &h.images.urls[0]);
    EXPECT_EQ(list.urls[2], &h.images.urls[2]);
    // The content id has its top bit set, so the check of the delete request also shows that it is
    // carried as a full 32-bit value.
    h.Complete(0, 1, 0x9000000Au, 1); // one item on the server

    h.images.Update();
    EXPECT_EQ(h.images.uploadState, 2u);
    auto del = h.Take<LockerDeleteRequest>(63);
    EXPECT_EQ(del.head.requestId, 0x80000000u) << "the counter steps over 0x7fffffff";
    EXPECT_EQ(del.contentId, 0x9000000Au);
    EXPECT_STREQ(del.typeName, "PROFILEPIC");
    const uint32_t deleteId = del.head.requestId;
    h.Complete(7); // the pool was full: sent again at once
    h.images.Update();
    EXPECT_EQ(h.images.uploadState, 2u);
    del = h.Take<LockerDeleteRequest>(63);
    // A locker request refused by a full pool is sent again from the stored record, so it keeps
    // its id. The picture download further down gets a new id instead.
    EXPECT_EQ(del.head.requestId, deleteId);
    EXPECT_EQ(del.contentId, 0x9000000Au);
    h.Complete(0);

    h.images.Update();
    EXPECT_EQ(h.images.uploadState, 3u);
    auto create = h.Take<LockerCreateRequest>(60);
    EXPECT_EQ(create.urls[1], &h.images.urls[1]);
    EXPECT_EQ(create.subjects, nullptr);
    EXPECT_EQ(create.competitorWord, 0u);
    EXPECT_STREQ(create.typeName, "PROFILEPIC");
    // The create request carries pointers to the manager's own strings, which the service fills
    // with upload addresses. The test plays that part and must do so before completing the
    // request, because the next update uses them.
    h.images.urls[0].Append("https://up.example/f");
    h.images.urls[1].Append("https://up.example/p");
    h.images.urls[2].Append("https://up.example/t");
    h.Complete(0);

    const struct
    {
        const char* url;
        const uint8_t* data;
        uint32_t bytes;
    } uploads[] = {{"https://up.example/f", h.images.block->full, 3000},
                   {"https://up.example/p", h.images.block->preview, 1200},
                   {"https://up.example/t", h.images.block->thumbnail, 700}};
    uint32_t waitingState = 4;
    for (const auto& u : uploads)
    {
        h.images.Update();
        EXPECT_EQ(h.images.uploadState, waitingState);
        // A second update without an answer must change nothing: the state remains the same and
        // the pool still holds one request, so no file is sent twice.
        h.images.Update();
        EXPECT_EQ(h.images.uploadState, waitingState++) << "waits for the upload";
        EXPECT_EQ(h.pool.Entries().size(), 1u);
        auto up = h.Take<HttpUploadRequest>(30);
        EXPECT_EQ(Url(up.url), u.url);
        EXPECT_EQ(up.data, u.data);
        EXPECT_EQ(up.byteCount, u.bytes);
        EXPECT_EQ(up.contentType, 2u);
        EXPECT_EQ(up.response, nullptr);
        EXPECT_EQ(up.responseCapacity, 0u);
        h.Complete(0);
    }
    h.images.Update();
    EXPECT_EQ(h.images.uploadState, 8u);
    auto confirm = h.Take<LockerConfirmRequest>(61);
    EXPECT_EQ(confirm.success, 1);
    EXPECT_EQ(confirm.urls[0], &h.images.imageIds[0]);
    // The confirm request has its answers written into imageIds, again through pointers. The dash
    // and the space are there to be escaped in the post that follows.
    h.images.imageIds[0].Append("F-1");
    h.images.imageIds[1].Append("p 2");
    h.images.imageIds[2].Append("t3");
    h.Complete(0, 0xFFFFFFFEu, 1); // the confirmed record {content id, 1}

    h.images.Update();
    EXPECT_EQ(h.images.uploadState, 9u);
    EXPECT_EQ(h.images.contentId, 0u);
    auto get = h.Take<HttpDownloadRequest>(29);
    // The content id 0xFFFFFFFE is printed as a signed number, hence cid=-2. In the query values
    // the dash, underscore and space become %2D, %5F and %20, while the service address in front
    // is used as it stands.
    EXPECT_EQ(Url(get.url), "https://rivals.example/post_photo?session=k3y%2F%2B%3D&platform=PC&cid=-2&xid-full=F%2D1"
                            "&xid-prev=p%202&xid-thum=t3&type=profile%5Fpic");
    EXPECT_EQ(get.destination, h.images.reply);
    EXPECT_EQ(get.capacity, 1024u);
    h.Complete(0);
    h.images.Update();
    // The answer to the post moves the state to 10, and one more update does the closing work: it
    // clears both the job and the pending flag and asks for the save.
    EXPECT_EQ(h.images.uploadState, 10u);
    h.images.Update();
    EXPECT_FALSE(h.images.uploadJob);
    EXPECT_EQ(h.images.block->uploadPending, 0);
    EXPECT_TRUE(h.images.profileChanged);
    EXPECT_EQ(h.host.saves, 1);
    EXPECT_TRUE(h.pool.Entries().empty());
    NetworkRequest::SetNextId(1);
}

// Runs an upload with the list answering no server copy, and fails the step given.
struct UploadFailure
{
    const char* what;
    uint32_t failingKind; // the first request of this kind fails with error 5
    uint32_t endState;
    bool confirmSent;
    uint8_t confirmSuccess;
};

TEST(ImageManager, UploadFailuresEndTheJobWithThePictureStillPending)
{
    // A failed create leaves nothing to confirm, so no confirm is sent. Once the create has
    // succeeded, a failed file upload is still followed by a confirm, but with success 0, so the
    // service learns that the item is incomplete.
    const UploadFailure cases[] = {
        {"create", 60, 11, false, 0},
        {"first upload", 30, 11, true, 0},
        {"confirm", 61, 11, true, 1},
        {"rivalry post", 29, 11, true, 1},
    };
    for (const UploadFailure& c : cases)
    {
        Harness h;
        h.images.block->fullSize = 10;
        h.images.block->uploadPending = 1;
        h.images.uploadJob = true;
        h.images.uploadState = 0;
        bool confirmSeen = false;
        uint8_t success = 0xFF;
        // The limit of 30 steps keeps a state machine that is stuck from hanging the test; the
        // check of uploadJob after the loop then reports it.
        for (int step = 0; step < 30 && h.images.uploadJob; ++step)
        {
            h.images.Update();
            // Some updates only move between states and send nothing, so there is nothing to
            // answer.
            if (h.pool.Entries().empty())
                continue;
            const uint32_t kind = h.Last().kind;
            if (kind == 61)
            {
                confirmSeen = true;
                success = h.Take<LockerConfirmRequest>(61).success;
            }
            // The list is answered with all words zero, meaning no items, so these runs skip the
            // delete and go straight to create.
            h.Complete(kind == c.failingKind ? 5 : 0);
        }
        EXPECT_FALSE(h.images.uploadJob) << c.what;
        EXPECT_EQ(h.images.uploadState, c.endState) << c.what;
        EXPECT_EQ(confirmSeen, c.confirmSent) << c.what;
        if (c.confirmSent)
        {
            EXPECT_EQ(success, c.confirmSuccess) << c.what;
        }
        // The pending flag survives each failure, and a later sync uses it to start the upload
        // again.
        EXPECT_EQ(h.images.block->uploadPending, 1) << c.what;
        EXPECT_EQ(h.host.saves, 0) << c.what;
    }
    // A failed delete of the server copy ends the upload before anything is created.
    Harness h;
    h.images.uploadJob = true;
    h.images.uploadState = 0;
    h.images.Update();
    // Two items with content id 44 on the server. A delete that fails for a reason other than a
    // full pool is not repeated, and going on to create would leave the old copy beside the new
    // one.
    h.Complete(0, 2, 44, 1);
    h.images.Update();
    EXPECT_EQ(h.Last().kind, 63u);
    h.Complete(5);
    h.images.Update();
    EXPECT_EQ(h.images.uploadState, 11u);
    EXPECT_TRUE(h.pool.Entries().empty());
    // A list that fails is no server copy: the upload goes on to create.
    Harness failedList;
    failedList.images.uploadJob = true;
    failedList.images.uploadState = 0;
    failedList.images.Update();
    // The reply words name item 44 although the request failed. They must be ignored:
    // existsOnServer stays false and no delete goes out for that id.
    failedList.Complete(5, 0, 44, 1);
    failedList.images.Update();
    EXPECT_EQ(failedList.images.uploadState, 3u);
    EXPECT_EQ(failedList.Last().kind, 60u);
    EXPECT_FALSE(failedList.images.existsOnServer);
    // So is an empty one.
    Harness emptyList;
    emptyList.images.uploadJob = true;
    emptyList.images.uploadState = 0;
    emptyList.images.Update();
    // Here the request succeeds but the count in word 3 is 0, so the id in word 4 again means
    // nothing.
    emptyList.Complete(0, 0, 44, 1);
    emptyList.images.Update();
    EXPECT_EQ(emptyList.images.uploadState, 3u);
    EXPECT_EQ(emptyList.Last().kind, 60u);
    // Logged out: nothing is sent.
    Harness out;
    // Without a session the job ends in its failed state at the first update, before the list is
    // sent.
    out.session.LogOut();
    out.images.uploadJob = true;
    out.images.uploadState = 0;
    out.images.Update();
    EXPECT_EQ(out.images.uploadState, 11u);
    EXPECT_TRUE(out.pool.Entries().empty());
}

// When the listed item is not yet saved on this client, its three files are downloaded into the
// block one after another. The locker is then told that the client has them, and the decoder is
// started to show them.
TEST(ImageManager, SyncFetchesTheServerCopyNotSavedHere)
{
    Harness h;
    // Marking a local picture as waiting shows which side wins: the server's copy replaces it and
    // the flag is cleared, so the replaced picture is not uploaded afterwards.
    h.images.block->uploadPending = 1;
    h.images.StartSync();
    h.images.Update();
    EXPECT_EQ(h.Last().kind, 59u);
    h.images.urls[0].Append("https://dl.example/f");
    h.images.urls[1].Append("https://dl.example/p");
    h.images.urls[2].Append("https://dl.example/t");
    h.Complete(0, 1, 321, 0); // an item, not saved on this client
    const struct
    {
        const char* url;
        // Each file is written straight into its area of the block with the area's size as the
        // limit. A reported length of 9000 for the preview is therefore stored as 8192, which
        // keeps the size within what LoadFromProfile accepts.
        const uint8_t* area;
        uint32_t capacity;
        uint32_t received; // capped at the capacity
        uint32_t stored;
    } downloads[] = {{"https://dl.example/f", h.images.block->full, 14336, 2000, 2000},
                     {"https://dl.example/p", h.images.block->preview, 8192, 9000, 8192},
                     {"https://dl.example/t", h.images.block->thumbnail, 6144, 333, 333}};
    for (const auto& d : downloads)
    {
        // One update takes the previous answer and sends the next request, so the loop needs a
        // single update for each file.
        h.images.Update();
        auto r = h.Take<HttpDownloadRequest>(29);
        EXPECT_EQ(Url(r.url), d.url);
        EXPECT_EQ(r.destination, d.area);
        EXPECT_EQ(r.capacity, d.capacity);
        EXPECT_EQ(h.Last().request, &h.images.downloadRequest);
        h.Complete(0, d.received);
    }
    h.images.Update();
    EXPECT_EQ(h.images.block->fullSize, 2000u);
    EXPECT_EQ(h.images.block->previewSize, 8192u);
    EXPECT_EQ(h.images.block->thumbnailSize, 333u);
    EXPECT_EQ(h.images.block->uploadPending, 0);
    EXPECT_EQ(h.host.saves, 1);
    // Setting savedOnClient to 1 is what keeps a later sync from fetching the same picture again,
    // since the list reports the mark in its reply.
    auto update = h.Take<LockerUpdateRequest>(62);
    EXPECT_EQ(update.contentId, 321u);
    EXPECT_STREQ(update.typeName, "PROFILEPIC");
    EXPECT_STREQ(update.attributeName, "savedOnClient");
    EXPECT_STREQ(update.attributeValue, "1");
    h.Complete(0);
    h.images.Update();
    EXPECT_EQ(h.images.syncState, 10u);
    // Decoding is armed only when the sync has ended, so it works on a block that no download is
    // still writing to.
    EXPECT_EQ(h.images.decodeState, 0u);
}

// With word 5 of the list set, the server has nothing new for this client, and the sync turns to
// the local picture: if it is still pending, an upload is started.
TEST(ImageManager, SyncWithNothingNewerUploadsAPendingPicture)
{
    Harness h;
    h.images.block->fullSize = 50;
    h.images.block->uploadPending = 1;
    h.images.StartSync();
    h.images.Update();
    h.Complete(0, 1, 9, 1); // the server copy is saved here
    h.images.Update();
    EXPECT_EQ(h.images.syncState, 9u);
    EXPECT_TRUE(h.images.uploadJob);
    EXPECT_EQ(h.images.uploadState, 0u);
    // A failed download ends the sync without touching the picture download.
    Harness f;
    f.images.StartSync();
    f.images.Update();
    f.Complete(0, 1, 9, 0);
    f.images.Update();
    // The sync borrows the request slot of the picture download, but a failure here must not
    // appear in downloadState, which other code reads as the state of its own request. It stays at
    // 1, and no decode of the half-fetched block begins.
    f.Complete(5);
    f.images.Update();
    EXPECT_EQ(f.images.syncState, 8u);
    EXPECT_EQ(f.images.downloadState, 1u);
    f.images.Update();
    EXPECT_EQ(f.images.syncState, 10u);
    EXPECT_EQ(f.images.decodeState, 6u);
}

TEST(ImageManager, PictureDownloadUrls)
{
    struct Case
    {
        const char* gamertag;
        uint32_t id;
        bool big;
        const char* url;
    };
    // A gamertag takes the place of the id when one is given. Ids are printed as signed numbers,
    // so 0x80000001 becomes -2147483647. The buffer holds 20 characters with the terminator, so
    // the alphabet is cut after 19, at S.
    const Case cases[] = {
        {"Dark Rider_99", 5, false,
         "https://rivals.example/get_photo?session=k3y%2F%2B%3D&platform=PC&gamertag=Dark%20Rider%5F99"},
        {nullptr, 0x80000001u, true,
         "https://rivals.example/get_photo?session=k3y%2F%2B%3D&platform=PC&id=-2147483647&big=true"},
        {nullptr, 0x7fffffffu, false, "https://rivals.example/get_photo?session=k3y%2F%2B%3D&platform=PC&id=2147483647"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ", 1, true,
         "https://rivals.example/get_photo?session=k3y%2F%2B%3D&platform=PC&gamertag=ABCDEFGHIJKLMNOPQRS&big=true"},
    };
    for (const Case& c : cases)
    {
        Harness h;
        EXPECT_TRUE(h.images.RequestDownload(0, c.id));
        EXPECT_FALSE(h.images.RequestDownload(0, c.id)) << "one download at a time";
        EXPECT_EQ(h.images.GetDownloadState(0, c.id), 2u);
        // While a download is in progress, asking about another id or with another tag gives 0, so
        // one requester cannot mistake someone else's download for its own.
        EXPECT_EQ(h.images.GetDownloadState(0, c.id + 1), 0u);
        EXPECT_EQ(h.images.GetDownloadState(1, c.id), 0u);
        EXPECT_TRUE(h.images.SendDownload(c.gamertag, c.big));
        EXPECT_EQ(h.images.downloadState, 3u);
        auto r = h.Take<HttpDownloadRequest>(29);
        EXPECT_EQ(Url(r.url), c.url);
        EXPECT_EQ(r.destination, h.images.downloadBuffer);
        EXPECT_EQ(r.capacity, 51200u);
        EXPECT_EQ(r.textPlain, 0u);
    }
}

TEST(ImageManager, PictureDownloadRetriesAndFailures)
{
    Harness h;
    ASSERT_TRUE(h.images.RequestDownload(0, 77));
    h.images.SendDownload("Rival.One", false);
    const uint32_t firstId = h.Take<HttpDownloadRequest>(29).head.requestId;
    h.Complete(7);
    h.images.Update();
    EXPECT_EQ(h.images.downloadState, 3u);
    auto again = h.Take<HttpDownloadRequest>(29);
    // The retry after a full pool builds the request anew under a fresh id, with the same URL. The
    // state stays at 3, so the requester does not notice the retry.
    EXPECT_NE(again.head.requestId, firstId);
    EXPECT_EQ(Url(again.url), "https://rivals.example/get_photo?session=k3y%2F%2B%3D&platform=PC&gamertag=Rival%2EOne");
    // The service reports 60000 bytes, more than the 51200 of the buffer. The length is cut to the
    // buffer's size so the decoder cannot read beyond it.
    h.Complete(0, 60000);
    h.images.Update();
    EXPECT_EQ(h.images.downloadState, 4u);
    EXPECT_EQ(h.images.downloadedBytes, 51200u) << "capped at the buffer";
    h.images.ResetDownload();
    EXPECT_EQ(h.images.downloadState, 1u);
    EXPECT_EQ(h.images.requesterTag, 1u);
    EXPECT_EQ(h.images.requestedId, 0u);
    // An idle manager answers 1 to any tag and id, which tells a requester that the one slot is
    // free for it.
    EXPECT_EQ(h.images.GetDownloadState(0, 77), 1u);

    ASSERT_TRUE(h.images.RequestDownload(0, 78));
    h.images.SendDownload("x", true);
    // An error other than 7 is final: the state goes to 7 at the next update and nothing is sent
    // again.
    h.Complete(4);
    h.images.Update();
    EXPECT_EQ(h.images.downloadState, 7u);

    // A service reached without TLS would carry the session key in clear: nothing is sent.
    Harness plain;
    plain.session.SetServiceUrl("get_photo", "http://rivals.example/get_photo");
    ASSERT_TRUE(plain.images.RequestDownload(0, 1));
    EXPECT_FALSE(plain.images.SendDownload("x", false));
    // Besides returning false, the refused send leaves the failed state behind, so a requester
    // that only polls the state learns of it too.
    EXPECT_EQ(plain.images.downloadState, 7u);
    EXPECT_TRUE(plain.pool.Entries().empty());
}

// Each case puts a file in the download buffer and decodes it as if it had just arrived. State 6
// means a picture was produced and 7 that the file was refused, with width and height set to 0.
TEST(ImageManager, DecodeDownloadTakesPngAndJpeg)
{
    Harness h;
    // The PNG from libpng, R, G, B, A in memory.
    std::vector<uint8_t> rgba = Pattern(37, 21, 3);
    const auto png = EncodePng(rgba, 37, 21);
    const auto jpeg = EncodeJpeg(Smooth(128, 96), 128, 96);
    const auto wideJpeg = EncodeJpeg(Smooth(129, 10), 129, 10);
    const auto tallPng = EncodePng(Pattern(4, 97), 4, 97);
    std::vector<uint8_t> brokenPng(png);
    // Byte 30 lies in the header chunk's CRC, which occupies bytes 29 to 32. The picture data is
    // untouched, so the case shows that a wrong checksum alone leads to refusal.
    brokenPng[30] ^= 0x40;
    // The SDK's decoder takes a baseline JPEG without its JFIF header.
    std::vector<uint8_t> bareJpeg(jpeg);
    ASSERT_EQ(bareJpeg[3], 0xE0);
    // The JFIF segment follows the two opening bytes: two marker bytes, then a big-endian length
    // that counts itself but not the marker. The segment therefore ends at 4 plus that length; for
    // a length of 16, bytes 2 to 19 are removed.
    bareJpeg.erase(bareJpeg.begin() + 2, bareJpeg.begin() + 4 + ((bareJpeg[4] << 8) | bareJpeg[5]));
    // A grey 1-bit PNG, and one whose data stops a line short of the picture.
    const auto greyPng = EncodeGreyPng(9, 4, 1, false);
    // The header promises 4 rows and its CRC is correct, but the data holds 3, so the fault can
    // show only while the rows are being read.
    const auto shortPng = EncodeGreyPng(9, 4, 8, true);
    struct Case
    {
        const char* what;
        const std::vector<uint8_t>* file;
        uint32_t state, w, h;
    };
    const Case cases[] = {
        {"png", &png, 6, 37, 21},          {"jpeg", &jpeg, 6, 128, 96},          {"jpeg too wide", &wideJpeg, 7, 0, 0},
        {"png too tall", &tallPng, 7, 0, 0}, {"damaged png", &brokenPng, 7, 0, 0},
        {"jpeg without JFIF header", &bareJpeg, 6, 128, 96}, {"grey png", &greyPng, 6, 9, 4},
        {"png a line short", &shortPng, 7, 0, 0},
    };
    std::vector<uint8_t> out(128 * 96 * 4);
    for (const Case& c : cases)
    {
        std::memcpy(h.images.downloadBuffer, c.file->data(), c.file->size());
        h.images.downloadedBytes = uint32_t(c.file->size());
        h.images.downloadState = 4;
        // Starting from 99 shows that a refused file really writes zeros instead of leaving the
        // caller's values alone.
        uint32_t w = 99, hh = 99;
        h.images.DecodeDownload(out.data(), &w, &hh, 128, 96);
        EXPECT_EQ(h.images.downloadState, c.state) << c.what;
        EXPECT_EQ(w, c.w) << c.what;
        EXPECT_EQ(hh, c.h) << c.what;
    }
    // The PNG's R, G, B, A end as B, G, R, A.
    std::memcpy(h.images.downloadBuffer, png.data(), png.size());
    h.images.downloadedBytes = uint32_t(png.size());
    uint32_t w = 0, hh = 0;
    h.images.DecodeDownload(out.data(), &w, &hh, 128, 96);
    // The first, middle and last of the 777 pixels are compared exactly, since PNG loses nothing.
    // Red and blue trade places, and the varied alpha values show that alpha is passed through
    // unchanged.
    for (size_t i : {size_t(0), size_t(37 * 21 / 2), size_t(37 * 21 - 1)})
    {
        EXPECT_EQ(out[i * 4 + 0], rgba[i * 4 + 2]);
        EXPECT_EQ(out[i * 4 + 1], rgba[i * 4 + 1]);
        EXPECT_EQ(out[i * 4 + 2], rgba[i * 4 + 0]);
        EXPECT_EQ(out[i * 4 + 3], rgba[i * 4 + 3]);
    }
}

// Shutdown is called with one request in flight in each slot, the locker list and the picture
// download. Both must leave the pool, because their records and replies refer to memory that the
// manager is about to give up.
TEST(ImageManager, ShutdownClearsRequestsAndReleasesTheRaster)
{
    Harness h;
    ASSERT_TRUE(h.images.RequestDownload(0, 5));
    h.images.SendDownload("someone", true);
    h.images.StartSync();
    h.images.Update();
    EXPECT_EQ(h.pool.Entries().size(), 2u);
    // The harness calls Shutdown again as it is destroyed, so the call also has to work on a
    // manager whose heap pointer is already null.
    h.images.Shutdown();
    EXPECT_TRUE(h.pool.Entries().empty());
    EXPECT_EQ(h.images.lockerRequest.state, 0u);
    EXPECT_EQ(h.images.downloadRequest.state, 0u);
    EXPECT_EQ(h.images.heap, nullptr);
    EXPECT_EQ(h.images.streamRaster, nullptr);
    EXPECT_EQ(h.images.gamertag[0], 0);
    EXPECT_FALSE(h.images.bigPicture);
    EXPECT_EQ(h.images.loadState, 0u);
}
// Without a host of its own the manager goes through the peripherals module's webcam and the
// peripherals and graphics inboxes.
TEST(ImageManager, TheGameHostUsesThePeripheralsAndGraphicsInboxes)
{
    ModuleDirectorySnapshot saved;
    auto peripherals = std::make_unique<PeripheralsModule>();
    ModuleHandle peripheralsHandle{peripherals.get()};
    auto peripheralsInbox = std::make_unique<PeripheralsInbox>();
    auto graphicsInbox = std::make_unique<GraphicsInbox>();
    ModuleDirectory& d = GetModuleDirectory();
    // The directory is shared by the whole program and is given pointers to objects owned by this
    // test. They are set before the manager is used, since its built-in host finds the webcam and
    // the queues through these slots.
    d.SetHandleSlot(HandleSlot::Peripherals, &peripheralsHandle);
    d.SetInboxSlot(InboxSlot::Peripherals, peripheralsInbox.get());
    d.SetInboxSlot(InboxSlot::Graphics, graphicsInbox.get());

    std::unique_ptr<uint8_t[]> memory(new uint8_t[512 * 1024]);
    MemoryHeap heap;
    heap.Init(memory.get(), 512 * 1024);
    NetworkRequestPool pool;
    ImageManager images;
    // The null host selects the game's own, so the calls below pass through the real inbox records
    // instead of the fake's lists.
    images.Construct(&heap, nullptr, &pool);
    ASSERT_TRUE(images.Load());

    peripherals->webcam.state = 0;
    peripherals->webcam.streamRequested = false;
    ASSERT_TRUE(images.TryStartWebcamStream());
    ASSERT_EQ(peripheralsInbox->GetCount(), 1);
    uint32_t id = 99;
    // The command's number is its first four bytes, so copying those is enough to tell a start, 0,
    // from a stop, 1.
    std::memcpy(&id, peripheralsInbox->GetEntry(0).data, 4);
    EXPECT_EQ(id, 0u);

    const auto pixels = Pattern(40, 30);
    // The peripherals module is not running here, so the test sets by hand what a capturing webcam
    // would have: the stream requested, a frame arrived and the frame itself, 40 pixels wide with
    // a pitch of 160 bytes.
    peripherals->webcam.streamRequested = true;
    peripherals->webcam.frameArrived = true;
    peripherals->webcam.frame = WebcamFrame{40, 30, 160, 3, 0, pixels.data()};
    images.Update();
    ASSERT_EQ(graphicsInbox->GetCount(), 1);
    ImageRequest posted{};
    // Checking the entry's size first makes sure the copy reads a whole ImageRequest and not a
    // shorter command.
    ASSERT_EQ(graphicsInbox->GetEntry(0).size, sizeof(ImageRequest));
    std::memcpy(&posted, graphicsInbox->GetEntry(0).data, sizeof(posted));
    EXPECT_EQ(posted.header.id, 1u);
    EXPECT_EQ(static_cast<void*>(posted.header.status), static_cast<void*>(&images.streamUpdatePending));
    EXPECT_EQ(posted.targetTexture, images.streamRaster);
    EXPECT_EQ(posted.sourcePixels, pixels.data());
    EXPECT_EQ(posted.bytesPerPixel, 4u);
    EXPECT_EQ(posted.width, 40u);
    EXPECT_EQ(posted.height, 30u);
    EXPECT_EQ(posted.sourcePitch, 160u);

    EXPECT_TRUE(images.TryPauseWebcamStream());
    ASSERT_EQ(peripheralsInbox->GetCount(), 2);
    std::memcpy(&id, peripheralsInbox->GetEntry(1).data, 4);
    EXPECT_EQ(id, 1u);
    // The frame is still in place, but the error state alone is enough to withdraw the stream, so
    // the interface does not go on showing an old picture.
    peripherals->webcam.state = 3; // an error: no frame to show
    EXPECT_EQ(images.GetWebcamStream(), nullptr);
    images.Shutdown();
}
} // namespace
