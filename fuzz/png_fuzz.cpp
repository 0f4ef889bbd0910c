// A downloaded picture: the PNG header read and the decode (our own inflate, filters and
// de-interlacing) must end in a result without reading past the file or writing past the
// width x height x 4 bytes the header asked for.
#include "fuzz/fuzz_harness.h"
#include "render/image/png_decoder.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
#include "render/image/testdata/png_fixtures.inc"

constexpr uint32_t kMaxOutputBytes = 1u << 22;

void Run(const uint8_t* data, size_t size)
{
    static dovfuzz::MallocAllocator heap;
    // Exactly the file's bytes, so a read past its end is reported.
    std::unique_ptr<uint8_t[]> file(new uint8_t[size ? size : 1]);
    if (size)
        std::memcpy(file.get(), data, size);
    (void)PngDecoder::IsPng(file.get(), uint32_t(size));
    PngDecoder decoder(&heap);
    if (!decoder.ReadHeader(file.get(), file.get() + size))
    {
        DOV_FUZZ_CHECK(decoder.GetHeaderResult() < 0);
        return;
    }
    DOV_FUZZ_CHECK(decoder.GetWidth() > 0 && decoder.GetHeight() > 0);
    if (decoder.GetOutputSize() > kMaxOutputBytes)
        return;
    std::vector<uint8_t> out(decoder.GetOutputSize());
    const int32_t result = decoder.Decode(out.data(), decoder.GetWidth(), decoder.GetHeight());
    DOV_FUZZ_CHECK(result <= 0 && result >= PngDecoder::WrongOutput);
    DOV_FUZZ_CHECK(heap.Live() == 0);
    // The decoder is reused for the next picture.
    (void)decoder.ReadHeader(file.get(), file.get() + size);
}

std::vector<std::string> Seeds()
{
    auto s = [](const uint8_t* d, size_t n) { return std::string(reinterpret_cast<const char*>(d), n); };
    return {s(kRgbPng, sizeof kRgbPng),     s(kRgbAdam7Png, sizeof kRgbAdam7Png),
            s(kRgbaPng, sizeof kRgbaPng),   s(kGreyAlphaAdam7Png, sizeof kGreyAlphaAdam7Png),
            s(kGrey1Png, sizeof kGrey1Png), s(kGrey2Adam7Png, sizeof kGrey2Adam7Png),
            s(kGrey4Png, sizeof kGrey4Png), s(kGrey8Adam7Png, sizeof kGrey8Adam7Png),
            s(kOnePng, sizeof kOnePng)};
}
} // namespace

DOV_FUZZ_HARNESS(png, Run, Seeds)
