/*
 * Drives the image cache frame by frame against a fake network, two small heaps and a clock with a
 * fixed step, and checks the state of its entries after each update. PNG and JPEG bodies are made
 * on the spot with the system libraries, so the expected pixels come from code independent of the
 * cache's decoders. The fixture starts a cache before each test and releases it afterwards; its
 * helpers answer the waiting gets and then run one update. Download progress is therefore counted
 * in updates, and an added or missing step in the cache shifts the numbers the tests expect.
 */
#include "ui/pages/vantix_image_cache.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <png.h>

#include "core/text/crc.h"
#include "core/time/game_clock.h"
#include "render/device/device_test_support.h"
#include "resource/binding/typed_binding_readers.h"
#include "resource/binding/ui_binding_readers.h"
#include "ui/pages/page_runner.h"
#include "ui/pages/page_runner_test_support.h"

namespace
{
using page_test::FakeNetwork;
using page_test::TestHeap;

constexpr const char* kPicture = "https://svc.dovgame.test/pics/a.png";
// The ending of the name does not choose the decoder: ReleaseAllLeavesARunningDownloadAlone
// answers this .jpg name with a PNG and it loads.
constexpr const char* kOther = "https://svc.dovgame.test/pics/b.jpg";

// Pixels R, G, B, A per pixel, each pixel different.
std::vector<uint8_t> Pattern(uint32_t width, uint32_t height)
{
    // Widening the first factor makes the whole product size_t, so a large picture cannot overflow
    // 32 bits.
    std::vector<uint8_t> rgba(size_t(width) * height * 4);
    for (uint32_t i = 0; i < width * height; ++i)
    {
        // The four channels step by different amounts, so swapped channels or a shifted row show
        // up in a comparison. The casts wrap modulo 256: the last pixel of a 5x3 picture, i = 14,
        // gets 108, 158, 178 (434 - 256) and 101.
        rgba[i * 4 + 0] = uint8_t(10 + i * 7);
        rgba[i * 4 + 1] = uint8_t(200 - i * 3);
        rgba[i * 4 + 2] = uint8_t(i * 31);
        rgba[i * 4 + 3] = uint8_t(255 - i * 11);
    }
    return rgba;
}

// A PNG written by the system libpng.
std::string Png(uint32_t width, uint32_t height, const std::vector<uint8_t>& rgba)
{
    png_image image{};
    // libpng rejects a png_image whose version is not set, so the zeroed struct alone is not
    // enough.
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t bytes = 0;
    // With a null buffer libpng only computes the size the PNG needs; the second call writes into
    // a string of that size. The row stride of 0 means tightly packed rows.
    EXPECT_TRUE(png_image_write_to_memory(&image, nullptr, &bytes, 0, rgba.data(), 0, nullptr));
    std::string out(bytes, '\0');
    EXPECT_TRUE(png_image_write_to_memory(&image, out.data(), &bytes, 0, rgba.data(), 0, nullptr));
    out.resize(bytes);
    return out;
}

// A baseline JPEG of one colour written by the system libjpeg: JFIF, or with an Exif segment
// in place of the JFIF one.
std::string Jpeg(uint32_t width, uint32_t height, uint8_t r, uint8_t g, uint8_t b, bool exif)
{
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr error{};
    // The error handler has to be in place before jpeg_create_compress, which already reports its
    // errors through it.
    cinfo.err = jpeg_std_error(&error);
    jpeg_create_compress(&cinfo);
    unsigned char* memory = nullptr;
    unsigned long size = 0;
    // Starting from a null pointer and size 0, libjpeg allocates the output itself and enlarges it
    // as needed. Both variables are final only after jpeg_finish_compress, and the block is the
    // caller's to release with free.
    jpeg_mem_dest(&cinfo, &memory, &size);
    cinfo.image_width = width;
    cinfo.image_height = height;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // Reads in_color_space, so that must be set first. It also turns the JFIF header on, which is
    // why write_JFIF_header is changed only after this call.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 95, TRUE);
    cinfo.write_JFIF_header = exif ? FALSE : TRUE;
    jpeg_start_compress(&cinfo, TRUE);
    if (exif)
    {
        static const uint8_t kExif[] = {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0, 0, 0};
        // Extra markers are accepted only between jpeg_start_compress and the first scanline. APP0
        // + 1 is marker 0xE1, and with no JFIF segment before it the file begins FF D8 FF E1.
        jpeg_write_marker(&cinfo, JPEG_APP0 + 1, kExif, sizeof kExif);
    }
    // One row is enough, because the picture has a single colour and the same row is written for
    // every scanline.
    std::vector<uint8_t> row(size_t(width) * 3);
    for (uint32_t x = 0; x < width; ++x)
    {
        row[x * 3] = r;
        row[x * 3 + 1] = g;
        row[x * 3 + 2] = b;
    }
    while (cinfo.next_scanline < cinfo.image_height)
    {
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::string out(reinterpret_cast<const char*>(memory), size);
    std::free(memory);
    return out;
}

// Stands in for the game's profile pictures. A null slot means the picture of that size is not
// ready, and a test fills a slot to make it ready.
class CachePictures : public VantixProfilePictures
{
public:
    const KoRaster* GetLocalPicture(uint32_t size) override { return size < 3 ? ready[size] : nullptr; }
    const KoRaster* ready[3] = {};
};

// A palette table that knows one name, "photos", and keeps the last name asked for, so a test can
// see that the cache passed the name through unchanged.
class CachePalettes : public DovBinding::IImageTable
{
public:
    const KoRaster* GetTextureById(uint32_t) override { return nullptr; }
    const KoRaster* GetTextureByName(const char* name) override
    {
        lastName = name;
        return std::string(name) == "photos" ? &photos : nullptr;
    }
    KoRaster photos{};
    std::string lastName;
};

// Receives the answer of a binding. The starting value -1 tells "no bool was delivered" apart from
// a delivered false, which gives 0.
class BoolRecorder : public DovBinding::BindingReader
{
public:
    using BindingReader::BindingReader;
    void OnBool(uint8_t value) override { got = int32_t(value); }
    void OnNull() override {}
    void OnIndexOutOfRange(uint32_t) override {}
    void OnUnsupportedType(uint32_t) override {}
    int32_t got = -1;
};

class VantixImageCacheTest : public DeviceTest
{
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        clock.step = 0.25f;
        clock.scale = 1.0f;
        cache.Init();
        // Set after Init and before Start here and wherever a test rebuilds the cache and depends
        // on time, because Release clears every field, this pointer included.
        cache.clock = &clock;
        cache.Start(&runner, &textures.heap, &names.heap, &palettes, &pictures);
        // Measured after Start, when the download buffer and the decoders have already taken their
        // share. A later return to this value shows that the temporary pixel memory of a picture
        // went back to the heap.
        freeTextures = textures.heap.GetLargestFreeBlock(1);
    }
    void TearDown() override
    {
        // Must come before the device is torn down, since loaded entries still hold device
        // textures.
        cache.Release();
        DeviceTest::TearDown();
    }

    // Serves what waits with the body (or error), then one update.
    void Serve(const std::string& body, uint32_t error = 0, int64_t reported = -1)
    {
        // The lambda copies its captures, so the answer stays valid after the arguments are gone.
        // With reported left at -1 the cache receives the length of the body, as the PNG test
        // checks through cache.received.
        net.answer = [=](uint32_t, const std::string&) { return FakeNetwork::Answer{error, body, reported}; };
        net.Serve();
        cache.Update();
    }
    // Updates until the entry is loaded (at most 8 frames), answering its get with the body.
    void Load(const char* name, const std::string& body)
    {
        // A fresh entry needs five updates: chosen, sent, answered, decoded, loaded. The sixth
        // pass sees kLoaded and returns, so eight leaves some room. FAIL and the ASSERT macros
        // leave only this helper; the calling test goes on.
        for (int frame = 0; frame < 8; ++frame)
        {
            // Looked up again each frame, because removing an entry moves the last one into its
            // slot and a kept pointer could then mean another picture.
            VantixImage* image = cache.Find(name);
            ASSERT_NE(image, nullptr);
            if (image->state == VantixImage::kLoaded)
                return;
            // Entries of this kind advance to a fetch only if somebody asks for them, so the
            // helper plays the part of the drawing code.
            if (cache.Find(name)->kind == VantixImageCache::kDownloadedWhileDrawn)
                cache.GetImage(name);
            Serve(body);
        }
        FAIL() << name << " not loaded";
    }
    bool Failed()
    {
        // Goes through the binding, as a page would, instead of reading runner.imageError; a test
        // that checks both shows that they agree.
        DovBinding::BindingPath path;
        path.AppendComponent("PageHasFailedDownloads", 0);
        BoolRecorder reader(&path, nullptr);
        EXPECT_TRUE(cache.ResolveBinding(path, 0, reader));
        return reader.got == 1;
    }
    uint32_t Gets() const
    {
        uint32_t n = 0;
        // Counts just the HTTP gets, kind 29, so requests of another kind would not disturb the
        // expected numbers.
        for (const auto& s : net.seen)
            n += s.kind == 29 ? 1 : 0;
        return n;
    }

    // The network, heaps, clock and picture sources are declared before the cache, so they are
    // destroyed after it and the pointers it holds stay valid for its whole life.
    FakeNetwork net;
    // 4 MiB, from which the cache takes its 524288-byte download buffer, its decoders and the
    // pixel block of each decode.
    TestHeap textures{4u << 20};
    TestHeap names;
    GameClock clock;
    CachePictures pictures;
    CachePalettes palettes;
    PageRunner runner;
    VantixImageCache cache;
    uint32_t freeTextures = 0;
};

// Compares against literal numbers, so reordering or inserting an enumerator fails here. The steps
// go from 3 straight to 5.
TEST(VantixImageRecord, StatesStepsAndFormatsAreTheirStoredNumbers)
{
    const struct
    {
        uint8_t value, stored;
    } rows[] = {{VantixImage::kNotLoaded, 0}, {VantixImage::kDownloading, 1}, {VantixImage::kLoaded, 2},
                {VantixImage::kAgeing, 3},    {VantixImage::kReleasing, 4},   {VantixImage::kSend, 0},
                {VantixImage::kWaiting, 1},   {VantixImage::kDecoding, 2},    {VantixImage::kDone, 3},
                {VantixImage::kFailed, 5},    {VantixImage::kPng, 0},         {VantixImage::kJpeg, 1},
                {VantixImage::kUnknownFormat, 2}};
    for (const auto& r : rows)
        EXPECT_EQ(r.value, r.stored);
}

TEST(VantixImageTexts, PrefixesInTableOrder)
{
    struct Case
    {
        const char* text;
        bool image;
        uint32_t kind;
        const char* name;
    };
    // Only the first prefix is taken off: "!img:!pal:x" is kind 0 with the name "!pal:x". An empty
    // name after a prefix still counts as an image, while another letter case, a leading space or
    // a cut-off prefix does not.
    const Case cases[] = {
        {"!img:https://a/b.png", true, 0, "https://a/b.png"},
        {"!dimg:https://a/c.jpg", true, 1, "https://a/c.jpg"},
        {"!pal:photos", true, 2, "photos"},
        {"!pp:big", true, 3, "big"},
        {"!pp:", true, 3, ""},
        {"!img:!pal:x", true, 0, "!pal:x"},
        {"!IMG:x", false, 0, nullptr},
        {"img:x", false, 0, nullptr},
        {"!im", false, 0, nullptr},
        {"", false, 0, nullptr},
        {" !img:x", false, 0, nullptr},
    };
    for (const Case& c : cases)
    {
        // Starts outside the valid kinds 0 to 3, so a parse that returns true without setting the
        // kind is noticed.
        uint32_t kind = 99;
        const char* name = nullptr;
        EXPECT_EQ(VantixImageCache::ParseImageText(c.text, &kind, &name), c.image) << c.text;
        if (c.image)
        {
            EXPECT_EQ(kind, c.kind) << c.text;
            EXPECT_STREQ(name, c.name) << c.text;
        }
    }
    uint32_t kind = 0;
    const char* name = nullptr;
    EXPECT_FALSE(VantixImageCache::ParseImageText(nullptr, &kind, &name));
}

TEST(VantixImageSizes, AsTabled)
{
    EXPECT_EQ(VantixImageCache::kMaxImages, 64u);
    EXPECT_EQ(VantixImageCache::kBufferBytes, 524288u);
    EXPECT_EQ(VantixImageCache::kAgeingSeconds, 2.0f);
    EXPECT_EQ(VantixImageCache::kReleaseFrames, 4);
    VantixImage image;
    // An entry is born with the reference that caused it, so the first AddReference leaves the
    // count at 1 and one DropReference brings it to 0.
    EXPECT_EQ(image.references, 1u);
    EXPECT_EQ(image.format, 2u);
    EXPECT_EQ(image.releaseCountdown, -1);
    // The unknown size cannot be mistaken for a real one, since downloaded sides end at 4096.
    EXPECT_EQ(image.width, 0xFFFFu);
    EXPECT_EQ(image.height, 0xFFFFu);
}

TEST_F(VantixImageCacheTest, APngDownloadsIntoAnArgbTexture)
{
    // Fixes the id of the next request, so the get seen below must carry 500.
    NetworkRequest::SetNextId(500);
    const std::vector<uint8_t> rgba = Pattern(5, 3);
    const std::string png = Png(5, 3, rgba);
    cache.AddReference(kPicture, VantixImageCache::kDownloaded);
    ASSERT_EQ(cache.count, 1u);
    EXPECT_EQ(cache.GetImage(kPicture), nullptr) << "not loaded yet";
    // The first update only picks the entry; the get goes out in the second. Each later stage
    // takes an update of its own as well, which the checks between the calls follow.
    cache.Update();
    EXPECT_EQ(cache.Find(kPicture)->state, VantixImage::kDownloading);
    EXPECT_TRUE(cache.IsDownloading());
    cache.Update();
    EXPECT_EQ(cache.Find(kPicture)->step, VantixImage::kWaiting);
    ASSERT_EQ(net.Pending(), 1u);
    Serve(png);
    ASSERT_EQ(net.seen.size(), 1u);
    EXPECT_EQ(net.seen[0].kind, 29u);
    EXPECT_EQ(net.seen[0].url, kPicture);
    EXPECT_EQ(net.seen[0].capacity, 524288u);
    EXPECT_EQ(net.seen[0].requestId, 500u);
    EXPECT_EQ(cache.Find(kPicture)->step, VantixImage::kDecoding);
    EXPECT_EQ(cache.received, uint32_t(png.size()));
    cache.Update();
    EXPECT_EQ(cache.Find(kPicture)->step, VantixImage::kDone);
    cache.Update();
    VantixImage* image = cache.Find(kPicture);
    ASSERT_EQ(image->state, VantixImage::kLoaded);
    EXPECT_FALSE(cache.IsDownloading());
    EXPECT_EQ(image->format, VantixImage::kPng);
    EXPECT_EQ(image->width, 5u);
    EXPECT_EQ(image->height, 3u);
    EXPECT_EQ(textures.heap.GetLargestFreeBlock(1), freeTextures) << "the pixel block was freed";
    const KoRaster* texture = cache.GetImage(kPicture);
    // The cache hands out the address of the texture inside its entry, not a copy. It holds only
    // while the entry keeps its slot, so users ask again instead of storing it.
    ASSERT_EQ(texture, &image->texture);
    EXPECT_EQ(texture->format, 21u);
    EXPECT_EQ(texture->levels, 1u);
    EXPECT_EQ(texture->width, 5u);
    EXPECT_EQ(texture->height, 3u);
    // 32-bit ARGB words: bytes B, G, R, A in memory, row by row at the texture's pitch.
    LockedLevel locked{};
    ASSERT_TRUE(image->texture.Lock(1, 0, 0, &locked));
    for (uint32_t y = 0; y < 3; ++y)
        for (uint32_t x = 0; x < 5; ++x)
        {
            // Rows are found through rowPitch, which may be larger than the 5 * 4 = 20 bytes of
            // pixels. For x = 2, y = 1 this is one pitch plus 8 bytes, compared with source pixel
            // 7.
            const uint8_t* px = locked.data + y * locked.rowPitch + x * 4;
            const uint8_t* want = &rgba[(y * 5 + x) * 4];
            EXPECT_EQ(px[0], want[2]) << x << "," << y;
            EXPECT_EQ(px[1], want[1]) << x << "," << y;
            EXPECT_EQ(px[2], want[0]) << x << "," << y;
            EXPECT_EQ(px[3], want[3]) << x << "," << y;
        }
    image->texture.Unlock(locked);
    EXPECT_EQ(runner.imageError, 0);
    EXPECT_FALSE(Failed());
}

TEST_F(VantixImageCacheTest, AJfifJpegDecodesAndAnExifOneFails)
{
    cache.AddReference(kOther, VantixImageCache::kDownloaded);
    Load(kOther, Jpeg(16, 8, 200, 40, 90, false));
    VantixImage* image = cache.Find(kOther);
    EXPECT_EQ(image->format, VantixImage::kJpeg);
    EXPECT_EQ(image->width, 16u);
    EXPECT_EQ(image->height, 8u);
    LockedLevel locked{};
    ASSERT_TRUE(image->texture.Lock(1, 0, 0, &locked));
    // The last pixel, row 7 and column 15, so a decode that stops early is caught. JPEG is lossy,
    // hence the tolerance of 3, and has no alpha, hence the full 255.
    const uint8_t* px = locked.data + 7 * locked.rowPitch + 15 * 4;
    EXPECT_NEAR(px[0], 90, 3);
    EXPECT_NEAR(px[1], 40, 3);
    EXPECT_NEAR(px[2], 200, 3);
    EXPECT_EQ(px[3], 255);
    image->texture.Unlock(locked);

    const std::string exif = Jpeg(16, 8, 200, 40, 90, true);
    // Makes sure the helper really wrote an Exif file; otherwise the failure below could have
    // another cause.
    ASSERT_EQ(uint8_t(exif[3]), 0xE1);
    cache.AddReference(kPicture, VantixImageCache::kDownloaded);
    for (int frame = 0; frame < 6; ++frame)
        Serve(exif);
    VantixImage* failed = cache.Find(kPicture);
    EXPECT_EQ(failed->step, VantixImage::kFailed);
    // A failed entry is back in kNotLoaded, the same state as one that was never tried. Its step
    // kFailed is what sets it apart and goes with its not being fetched again.
    EXPECT_EQ(failed->state, VantixImage::kNotLoaded);
    EXPECT_EQ(failed->format, VantixImage::kUnknownFormat);
    EXPECT_EQ(runner.imageError, 1);
    EXPECT_TRUE(Failed());
    EXPECT_EQ(cache.GetImage(kPicture), nullptr);
    const size_t gets = net.seen.size();
    for (int frame = 0; frame < 6; ++frame)
        Serve(exif);
    EXPECT_EQ(net.seen.size(), gets) << "a failed picture is not tried again";
    EXPECT_EQ(textures.heap.GetLargestFreeBlock(1), freeTextures);
}

TEST_F(VantixImageCacheTest, DownloadFailuresAndRefusals)
{
    const std::string png = Png(2, 2, Pattern(2, 2));
    struct Case
    {
        const char* url;
        std::string body;
        uint32_t error;
        int64_t reported;
        bool fetched;
    };
    std::string tall = Png(1, 4097, Pattern(1, 4097));
    std::string wide = Png(4097, 1, Pattern(4097, 1));
    std::string edge = Png(4096, 1, Pattern(4096, 1));
    // The first seven cases are fetched and then refused: an error code, a size that fills the
    // whole buffer even though the body is good, a side of 4097, 7 bytes of the 8-byte PNG
    // signature, a PNG without its 12-byte IEND chunk and the 8 bytes before it, and a foreign
    // format. The last four fail before a get is sent: plain http, another host, a longer host
    // that merely begins like the right one, and a path with "..".
    const Case cases[] = {
        {"https://svc.dovgame.test/x.png", png, 3, -1, true},
        {"https://svc.dovgame.test/x.png", png, 0, 524288, true},
        {"https://svc.dovgame.test/x.png", tall, 0, -1, true},
        {"https://svc.dovgame.test/x.png", wide, 0, -1, true},
        {"https://svc.dovgame.test/x.png", png.substr(0, 7), 0, -1, true},
        {"https://svc.dovgame.test/x.png", png.substr(0, png.size() - 20), 0, -1, true},
        {"https://svc.dovgame.test/x.png", "GIF89a....", 0, -1, true},
        {"http://svc.dovgame.test/x.png", png, 0, -1, false},
        {"https://elsewhere.test/x.png", png, 0, -1, false},
        {"https://svc.dovgame.test.elsewhere.test/x.png", png, 0, -1, false},
        {"https://svc.dovgame.test/../x.png", png, 0, -1, false},
    };
    for (const Case& c : cases)
    {
        // Each case needs a new cache, because a failed entry stays failed and most cases use the
        // same URL.
        cache.Release();
        cache.Init();
        cache.clock = &clock;
        cache.Start(&runner, &textures.heap, &names.heap, &palettes, &pictures);
        runner.imageError = 0;
        net.seen.clear();
        cache.AddReference(c.url, VantixImageCache::kDownloaded);
        for (int frame = 0; frame < 6; ++frame)
            Serve(c.body, c.error, c.reported);
        EXPECT_EQ(cache.Find(c.url)->step, VantixImage::kFailed) << c.url << " " << c.body.size();
        EXPECT_EQ(cache.Find(c.url)->state, VantixImage::kNotLoaded) << c.url;
        EXPECT_EQ(runner.imageError, 1) << c.url;
        EXPECT_EQ(Gets(), c.fetched ? 1u : 0u) << c.url;
    }
    // The largest side taken.
    cache.Release();
    cache.Init();
    cache.clock = &clock;
    cache.Start(&runner, &textures.heap, &names.heap, &palettes, &pictures);
    cache.AddReference(kPicture, VantixImageCache::kDownloaded);
    Load(kPicture, edge);
    EXPECT_EQ(cache.Find(kPicture)->width, 4096u);
}

TEST_F(VantixImageCacheTest, APoolFullAnswerSendsAgain)
{
    cache.AddReference(kPicture, VantixImageCache::kDownloaded);
    cache.Update();
    cache.Update();
    // kNoRoom is the one error here that is not final: the step returns to kSend while the state
    // stays kDownloading, so the entry keeps its turn and sends a second get without raising the
    // page's error.
    Serve("", NetworkRequest::kNoRoom);
    EXPECT_EQ(cache.Find(kPicture)->step, VantixImage::kSend);
    EXPECT_EQ(cache.Find(kPicture)->state, VantixImage::kDownloading);
    Load(kPicture, Png(2, 2, Pattern(2, 2)));
    EXPECT_EQ(Gets(), 2u);
    EXPECT_EQ(runner.imageError, 0);
}

TEST_F(VantixImageCacheTest, AgeingTakesTwoSecondsOfGameTimeThenFourFrames)
{
    struct Case
    {
        float step;
        float scale;
        int framesAgeing; // updates in state 3 before the release starts
    };
    // Time passes by step * scale. At 0.25 the two seconds are used up after 8 updates and the
    // ninth starts the release; at 0.25 * 0.5 = 0.125 it takes 16 and then the 17th. These are
    // exact binary fractions, so no rounding shifts the count.
    const Case cases[] = {{0.25f, 1.0f, 9}, {0.25f, 0.5f, 17}, {0.125f, 2.0f, 9}};
    const std::string png = Png(2, 2, Pattern(2, 2));
    for (const Case& c : cases)
    {
        clock.step = c.step;
        clock.scale = c.scale;
        cache.AddReference(kPicture, VantixImageCache::kDownloaded);
        Load(kPicture, png);
        cache.DropReference(kPicture);
        // This update only enters kAgeing with the full 2.0 on the timer; no time is taken off
        // yet.
        cache.Update();
        ASSERT_EQ(cache.Find(kPicture)->state, VantixImage::kAgeing);
        EXPECT_EQ(cache.Find(kPicture)->releaseTimer, 2.0f);
        for (int frame = 1; frame < c.framesAgeing; ++frame)
        {
            cache.Update();
            ASSERT_EQ(cache.Find(kPicture)->state, VantixImage::kAgeing) << c.step << "x" << c.scale << " " << frame;
        }
        // Asking does not prolong the life of an unreferenced kDownloaded picture: the very next
        // update starts its release.
        EXPECT_NE(cache.GetImage(kPicture), nullptr) << "still served while ageing";
        cache.Update();
        ASSERT_EQ(cache.Find(kPicture)->state, VantixImage::kReleasing);
        EXPECT_EQ(cache.Find(kPicture)->releaseCountdown, 4);
        EXPECT_EQ(cache.GetImage(kPicture), nullptr);
        for (int frame = 0; frame < 3; ++frame)
        {
            cache.Update();
            ASSERT_NE(cache.Find(kPicture), nullptr) << frame;
        }
        cache.Update();
        EXPECT_EQ(cache.Find(kPicture), nullptr) << "released and removed on the fourth frame";
        EXPECT_EQ(cache.count, 0u);
    }
    // A reference that comes back while ageing keeps the picture.
    clock.step = 0.25f;
    clock.scale = 1.0f;
    cache.AddReference(kPicture, VantixImageCache::kDownloaded);
    Load(kPicture, png);
    cache.DropReference(kPicture);
    cache.Update();
    cache.AddReference(kPicture, VantixImageCache::kDownloaded);
    // The entry goes straight from kAgeing back to kLoaded, its texture kept.
    cache.Update();
    EXPECT_EQ(cache.Find(kPicture)->state, VantixImage::kLoaded);
}

TEST_F(VantixImageCacheTest, APictureFetchedWhileDrawnOnly)
{
    const std::string png = Png(2, 2, Pattern(2, 2));
    cache.AddReference(kPicture, VantixImageCache::kDownloadedWhileDrawn);
    for (int frame = 0; frame < 20; ++frame)
        Serve(png);
    EXPECT_EQ(Gets(), 0u) << "never drawn, never fetched";
    EXPECT_EQ(cache.Find(kPicture)->state, VantixImage::kNotLoaded);

    Load(kPicture, png);
    EXPECT_EQ(Gets(), 1u);
    for (int frame = 0; frame < 5; ++frame)
    {
        // The request counts for one frame only, so it has to be repeated before each update to
        // hold off the ageing.
        EXPECT_NE(cache.GetImage(kPicture), nullptr);
        cache.Update();
        EXPECT_EQ(cache.Find(kPicture)->state, VantixImage::kLoaded) << "drawn keeps it";
    }
    // Not drawn: about two seconds (eight steps of a quarter), then four frames.
    int frames = 0;
    // The reference is still held, so the entry is never removed and Find stays non-null; the
    // limit of 40 ends the loop if the state gets stuck.
    while (cache.Find(kPicture)->state != VantixImage::kNotLoaded && frames < 40)
    {
        cache.Update();
        ++frames;
    }
    // One update to enter kAgeing, nine until the release starts at 0.25 s each, four for the
    // countdown: 14.
    EXPECT_EQ(frames, 1 + 9 + 4);
    EXPECT_EQ(cache.Find(kPicture)->references, 1u) << "still referenced: reset, not removed";
    EXPECT_EQ(cache.Find(kPicture)->width, 0xFFFFu);
    for (int frame = 0; frame < 5; ++frame)
        cache.Update();
    EXPECT_EQ(Gets(), 1u);
    Load(kPicture, png);
    EXPECT_EQ(Gets(), 2u) << "drawn again, fetched again";
}

TEST_F(VantixImageCacheTest, DrawnPicturesAreFetchedFirst)
{
    cache.AddReference("https://svc.dovgame.test/1.png", VantixImageCache::kDownloaded);
    cache.AddReference("https://svc.dovgame.test/2.png", VantixImageCache::kDownloaded);
    cache.AddReference("https://svc.dovgame.test/3.png", VantixImageCache::kDownloadedWhileDrawn);
    // The second entry is asked for and overtakes the first, which was added earlier but not
    // drawn.
    cache.GetImage("https://svc.dovgame.test/2.png");
    cache.Update();
    EXPECT_EQ(cache.Find("https://svc.dovgame.test/2.png")->state, VantixImage::kDownloading);
    EXPECT_EQ(cache.Find("https://svc.dovgame.test/1.png")->state, VantixImage::kNotLoaded);
    // One at a time.
    cache.GetImage("https://svc.dovgame.test/3.png");
    cache.Update();
    EXPECT_EQ(cache.Find("https://svc.dovgame.test/3.png")->state, VantixImage::kNotLoaded);
    Load("https://svc.dovgame.test/2.png", Png(2, 2, Pattern(2, 2)));
    cache.Update();
    EXPECT_EQ(cache.Find("https://svc.dovgame.test/1.png")->state, VantixImage::kDownloading)
        << "then the first undrawn one";
}

TEST_F(VantixImageCacheTest, RefreshReleasesWithinFourFramesAndFetchesAgain)
{
    const std::string png = Png(2, 2, Pattern(2, 2));
    // A name without an entry has nothing to refresh, which the return value reports.
    EXPECT_FALSE(cache.Refresh(kPicture));
    cache.AddReference(kPicture, VantixImageCache::kDownloaded);
    Load(kPicture, png);
    EXPECT_TRUE(cache.Refresh(kPicture));
    // Refreshing skips the two seconds of ageing, even for a referenced picture.
    cache.Update();
    EXPECT_EQ(cache.Find(kPicture)->state, VantixImage::kReleasing);
    for (int frame = 0; frame < 4; ++frame)
        cache.Update();
    // Shows the order inside an update: the countdown resets the entry first and the next download
    // is chosen after that, so no frame is lost between them.
    EXPECT_EQ(cache.Find(kPicture)->state, VantixImage::kDownloading) << "reset on the fourth frame, chosen again";
    EXPECT_EQ(cache.Find(kPicture)->refresh, 0);
    Load(kPicture, png);
    EXPECT_EQ(Gets(), 2u);
}

TEST_F(VantixImageCacheTest, ReleaseAllLeavesARunningDownloadAlone)
{
    const std::string png = Png(2, 2, Pattern(2, 2));
    cache.AddReference(kPicture, VantixImageCache::kDownloaded);
    Load(kPicture, png);
    cache.AddReference(kOther, VantixImageCache::kDownloaded);
    cache.Update();
    cache.Update();
    ASSERT_EQ(cache.Find(kOther)->step, VantixImage::kWaiting);
    // Acts at once on loaded entries, with no update in between. The entry whose get is under way
    // is left to finish, because the answer is still to arrive.
    cache.ReleaseAll();
    EXPECT_EQ(cache.Find(kPicture)->state, VantixImage::kReleasing);
    EXPECT_EQ(cache.Find(kOther)->state, VantixImage::kDownloading);
    Load(kOther, png);
    EXPECT_NE(cache.GetImage(kOther), nullptr);
}

TEST_F(VantixImageCacheTest, SixtyFourEntriesAtMost)
{
    char name[64];
    for (int i = 0; i < 64; ++i)
    {
        std::snprintf(name, sizeof name, "https://svc.dovgame.test/%d.png", i);
        cache.AddReference(name, VantixImageCache::kDownloaded);
    }
    // Palette names share the 64 slots with downloads, so a full table turns them away too,
    // without an error.
    cache.AddReference("photos", VantixImageCache::kPalette);
    EXPECT_EQ(cache.count, 64u);
    EXPECT_EQ(cache.Find("photos"), nullptr);
    EXPECT_EQ(cache.GetImage("photos"), nullptr) << "the 65th name gives no image";
    // A name that already has an entry needs no slot, so its count still rises when the table is
    // full.
    cache.AddReference("https://svc.dovgame.test/63.png", VantixImageCache::kDownloaded);
    EXPECT_EQ(cache.Find("https://svc.dovgame.test/63.png")->references, 2u);
    // Entries without references go at the next update; the last moves into each gap.
    for (int i = 0; i < 64; i += 2)
    {
        std::snprintf(name, sizeof name, "https://svc.dovgame.test/%d.png", i);
        cache.DropReference(name);
    }
    // These entries never loaded, so they go without ageing or countdown. If slots are walked
    // upward, 63 fills slot 0 and then 62, itself unreferenced, fills slot 2: a slot must be
    // looked at again after a removal.
    cache.Update();
    EXPECT_EQ(cache.count, 32u);
    for (int i = 0; i < 64; ++i)
    {
        std::snprintf(name, sizeof name, "https://svc.dovgame.test/%d.png", i);
        EXPECT_EQ(cache.Find(name) != nullptr, i % 2 == 1) << name;
    }
}

TEST_F(VantixImageCacheTest, PalettesAndProfilePicturesAreServedDirectly)
{
    KoRaster big{};
    cache.AddReference("photos", VantixImageCache::kPalette);
    cache.AddReference("big", VantixImageCache::kProfilePicture);
    cache.AddReference("medium", VantixImageCache::kProfilePicture);
    cache.AddReference("huge", VantixImageCache::kProfilePicture);
    EXPECT_EQ(cache.GetImage("photos"), &palettes.photos);
    EXPECT_EQ(palettes.lastName, "photos");
    EXPECT_EQ(cache.GetImage("big"), nullptr) << "not ready";
    // The source is asked on each call, so a picture that becomes ready is served at once, with no
    // update needed.
    pictures.ready[0] = &big;
    pictures.ready[1] = &palettes.photos;
    EXPECT_EQ(cache.GetImage("big"), &big);
    EXPECT_EQ(cache.GetImage("medium"), &palettes.photos);
    // "huge" has an entry but names no known size, and "unknown" has no entry; both give null.
    EXPECT_EQ(cache.GetImage("huge"), nullptr);
    EXPECT_EQ(cache.GetImage("unknown"), nullptr);
    for (int frame = 0; frame < 4; ++frame)
        cache.Update();
    EXPECT_EQ(Gets(), 0u) << "nothing of theirs is downloaded";

    ASSERT_FALSE(cache.Stop());
    EXPECT_EQ(cache.GetImage("photos"), nullptr) << "none while stopping";
    // The first call only begins the stop. These entries hold no texture of the cache's own, so
    // the second succeeds without an update in between.
    EXPECT_TRUE(cache.Stop());
    EXPECT_EQ(cache.GetImage("photos"), nullptr) << "none while inactive";
}

TEST_F(VantixImageCacheTest, StopIsPolledUntilEveryEntryIsReleased)
{
    cache.AddReference(kPicture, VantixImageCache::kDownloaded);
    Load(kPicture, Png(2, 2, Pattern(2, 2)));
    EXPECT_FALSE(cache.Stop());
    EXPECT_EQ(cache.stopping, 1);
    EXPECT_FALSE(cache.Stop());
    int polls = 0;
    // Stop releases nothing by itself; the updates do the work, so a caller that polls without
    // updating would wait forever on a loaded entry. Ageing is skipped although the picture is
    // still referenced.
    while (!cache.Stop() && polls < 10)
    {
        cache.Update();
        ++polls;
    }
    EXPECT_EQ(polls, 5) << "one update to release, four frames";
    EXPECT_EQ(cache.inactive, 1);
    EXPECT_EQ(cache.stopping, 0);
    EXPECT_EQ(cache.buffer, nullptr);
    EXPECT_FALSE(cache.IsBusy());
    // At least, not exactly: the decoders' memory returns to the same heap on top of the 524288
    // bytes of the buffer.
    EXPECT_GE(textures.heap.GetLargestFreeBlock(1), freeTextures + VantixImageCache::kBufferBytes)
        << "the download buffer and the decoders went back";
}

TEST_F(VantixImageCacheTest, WithoutATextureHeapTheCacheStaysInactive)
{
    cache.Release();
    cache.Init();
    cache.Start(&runner, nullptr, &names.heap, &palettes, &pictures);
    EXPECT_EQ(cache.inactive, 1);
    EXPECT_TRUE(cache.Stop());
    // An inactive cache still records the entry, using the name heap, but updates leave it
    // untouched.
    cache.AddReference(kPicture, VantixImageCache::kDownloaded);
    cache.Update();
    EXPECT_EQ(cache.Find(kPicture)->state, VantixImage::kNotLoaded);
    EXPECT_EQ(cache.GetImage(kPicture), nullptr);
    // Receiving a heap starts the cache with what Start was given earlier, and the entry added
    // meanwhile then loads as usual.
    cache.HeapReturned(&textures.heap);
    EXPECT_EQ(cache.inactive, 0);
    Load(kPicture, Png(2, 2, Pattern(2, 2)));
}
} // namespace

namespace
{
TEST_F(VantixImageCacheTest, APictureLargerThanTheTextureHeapFailsAndLeavesTheHeapWhole)
{
    // 1572864 bytes. A 700x700 picture needs 1960000 bytes of pixels, more than the whole heap. A
    // 560x560 one needs 1254400, which would fit an empty heap but not the 1048576 or fewer left
    // beside the download buffer.
    TestHeap small(3u << 19);
    cache.Release();
    cache.Init();
    cache.clock = &clock;
    cache.Start(&runner, &small.heap, &names.heap, &palettes, &pictures);
    ASSERT_EQ(cache.inactive, 0);
    const uint32_t free = small.heap.GetLargestFreeBlock(1);
    // Above the heap's size (refused before any allocation), then within it but above what is free.
    for (uint32_t side : {700u, 560u})
    {
        runner.imageError = 0;
        char name[64];
        std::snprintf(name, sizeof name, "https://svc.dovgame.test/%u.png", side);
        cache.AddReference(name, VantixImageCache::kDownloaded);
        for (int frame = 0; frame < 6; ++frame)
            Serve(Png(side, side, std::vector<uint8_t>(size_t(side) * side * 4, 0x5A)));
        EXPECT_EQ(cache.Find(name)->step, VantixImage::kFailed) << side;
        EXPECT_EQ(runner.imageError, 1) << side;
        EXPECT_EQ(small.heap.GetLargestFreeBlock(1), free) << side;
    }
    // The heap is local to this test and is gone before TearDown runs, so the cache has to give
    // its memory back here.
    cache.Release();
}
} // namespace
