// A downloaded picture: the JPEG segment parser and the baseline decode must end in a result
// without reading past the file or writing past the output the caller sized from the header.
#include "fuzz/fuzz_harness.h"
#include "render/image/jpeg_decoder.h"
#include "render/image/jpeg_encoder.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr uint64_t kMaxPixels = 1u << 20;

void Run(const uint8_t* data, size_t size)
{
    static dovfuzz::MallocAllocator heap;
    std::unique_ptr<uint8_t[]> file(new uint8_t[size ? size : 1]);
    if (size)
        std::memcpy(file.get(), data, size);
    (void)JpegDecoder::IsJpeg(file.get(), uint32_t(size));
    static JpegDecoder decoder(&heap);
    const int32_t header = decoder.ReadHeader(file.get(), uint32_t(size));
    if (header != 0)
    {
        DOV_FUZZ_CHECK(header < 0);
        return;
    }
    const uint64_t w = decoder.GetWidth(), h = decoder.GetHeight();
    DOV_FUZZ_CHECK(w > 0 && h > 0);
    if (w * h > kMaxPixels)
        return;
    std::vector<uint8_t> out(w * h * 4);
    DOV_FUZZ_CHECK(decoder.Decode(out.data(), uint32_t(w), uint32_t(h)) <= 0);
    // A smaller output than the image is clipped, never overrun.
    std::vector<uint8_t> small(4);
    (void)decoder.Decode(small.data(), 1, 1);
}

std::vector<std::string> Seeds()
{
    // Pictures written by the system's libjpeg through our encoder, at two qualities and sizes.
    dovfuzz::MallocAllocator heap;
    JpegEncoder encoder(&heap);
    std::vector<std::string> seeds;
    for (uint32_t n : {8u, 23u})
    {
        std::vector<uint8_t> pixels(size_t(n) * n * 4);
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = uint8_t(i * 37 + i / 11);
        std::vector<uint8_t> out(65536);
        uint32_t bytes = 0;
        for (int quality : {30, 90})
            if (encoder.Encode(&heap, n, n, n * 4, 32, pixels.data(), quality, out.data(),
                               uint32_t(out.size()), &bytes))
                seeds.emplace_back(reinterpret_cast<const char*>(out.data()), bytes);
    }
    return seeds;
}
} // namespace

DOV_FUZZ_HARNESS(jpeg, Run, Seeds)
