// A downloaded profile picture through the networking SDK's JPEG decoder: identify, header walk
// and decode must end in a result without reading past the file or writing past the width x
// height x 4 bytes the header asked for.
#include "fuzz/fuzz_harness.h"
#include "netsdk/misc/jpeg_decoder.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <jpeglib.h>

namespace
{
// Caps the output buffer at about 4 MiB, since a tiny file's header can claim a huge picture.
constexpr uint64_t kMaxPixels = 1u << 20;

void Run(const uint8_t* data, size_t size)
{
    if (size > 0xFFFFFFFFu)
        return;
    // Exactly the file's bytes, so a read past its end is reported.
    std::unique_ptr<uint8_t[]> file(new uint8_t[size ? size : 1]);
    if (size)
        std::memcpy(file.get(), data, size);
    netsdk::JpegDecoder* d = netsdk::JpegDecoderCreate();
    DOV_FUZZ_CHECK(d != nullptr);
    const int32_t identified = netsdk::JpegDecoderIdentify(d, file.get(), uint32_t(size));
    DOV_FUZZ_CHECK(identified == 0 || identified == 1);
    netsdk::JpegImageInfo info{};
    const int32_t header = netsdk::JpegDecoderParseHeader(d, &info, file.get(), uint32_t(size));
    // Results are zero or negative, and the start-of-scan status must not come out of the header
    // walk.
    DOV_FUZZ_CHECK(header <= 0 && header >= netsdk::kJpegBadScan && header != netsdk::kJpegAtStartOfScan);
    // The product is taken in 64 bits so that it can't wrap before it meets the cap.
    if (header == 0 && uint64_t(info.width) * info.height <= kMaxPixels)
    {
        std::vector<uint8_t> out(size_t(info.width) * info.height * 4 + 1);
        // Asks for a width one too large while the header is still held; after the real decode
        // below, the answer would be kJpegNoHeader instead.
        DOV_FUZZ_CHECK(netsdk::JpegDecoderDecode(d, &info, out.data(), info.width + 1, info.height) ==
                       netsdk::kJpegWrongOutputSize);
        const int32_t result = netsdk::JpegDecoderDecode(d, &info, out.data(), info.width, info.height);
        DOV_FUZZ_CHECK(result <= 0 && result >= netsdk::kJpegBadScan);
        // A decode uses up the parsed header whether it succeeded or failed.
        DOV_FUZZ_CHECK(netsdk::JpegDecoderDecode(d, &info, out.data(), info.width, info.height) ==
                       netsdk::kJpegNoHeader);
    }
    else if (header != 0)
    {
        // A failed header walk leaves nothing to decode, which is reported even with a null output
        // and zero sizes.
        DOV_FUZZ_CHECK(netsdk::JpegDecoderDecode(d, &info, nullptr, 0, 0) == netsdk::kJpegNoHeader);
    }
    netsdk::JpegDecoderDestroy(d);
}

// A picture of the real libjpeg: luma factors, restart interval in MCUs, grey or colour.
std::string Encode(uint32_t w, uint32_t h, int components, int lumaH, int lumaV, unsigned restart, bool progressive)
{
    std::vector<uint8_t> samples(size_t(w) * h * components);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = uint8_t(i * 37 + i / 11 + (i % 5) * 20);
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr jerr{};
    // The error manager must be set before jpeg_create_compress, which may already report through
    // it.
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    unsigned char* memory = nullptr;
    unsigned long bytes = 0;
    jpeg_mem_dest(&cinfo, &memory, &bytes);
    cinfo.image_width = w;
    cinfo.image_height = h;
    cinfo.input_components = components;
    cinfo.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    // Chooses defaults from in_color_space and resets the sampling factors and restart interval,
    // so the overrides below must follow it.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 75, TRUE);
    cinfo.comp_info[0].h_samp_factor = lumaH;
    cinfo.comp_info[0].v_samp_factor = lumaV;
    cinfo.restart_interval = restart;
    if (progressive)
        jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < h)
    {
        JSAMPROW row = samples.data() + size_t(cinfo.next_scanline) * w * components;
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    // Finishing flushes the last bytes and stores the final pointer and size, so both are read
    // only afterwards. Destroying the compressor doesn't release that buffer, hence the free
    // below.
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::string out(reinterpret_cast<const char*>(memory), bytes);
    std::free(memory);
    return out;
}

std::vector<std::string> Seeds()
{
    // 23x17 with 2x2 luma takes 2 by 2 MCUs of 16x16, so its right and bottom edges are padding;
    // the 13x9 grey picture has four 8x8 MCUs with a restart marker between neighbours.
    return {Encode(16, 16, 3, 1, 1, 0, false), Encode(23, 17, 3, 2, 2, 0, false), Encode(24, 8, 3, 2, 1, 2, false),
            Encode(13, 9, 1, 1, 1, 1, false),  Encode(16, 16, 3, 2, 2, 0, true)};
}
} // namespace

DOV_FUZZ_HARNESS(sdk_jpeg, Run, Seeds)
