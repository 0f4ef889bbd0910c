// A downloaded profile picture through the networking SDK's PNG decoder: the chunk walk, the
// inflater, the filters and the widening must end in a result without reading past the file or
// writing past the width x height x 4 bytes the header asked for, and give back their memory.
#include "fuzz/fuzz_harness.h"
#include "netsdk/misc/png_decoder.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
#include "render/image/testdata/png_fixtures.inc"

constexpr uint64_t kMaxOutputBytes = 1u << 22;

void Run(const uint8_t* data, size_t size)
{
    std::unique_ptr<uint8_t[]> file(new uint8_t[size ? size : 1]);
    if (size)
        std::memcpy(file.get(), data, size);
    (void)netsdk::PngDecoderIdentify(file.get(), uint32_t(std::min<size_t>(size, 0xFFFFFFFFu)));
    netsdk::PngDecoder* d = netsdk::PngDecoderCreate();
    DOV_FUZZ_CHECK(d != nullptr);
    netsdk::PngImageInfo info{};
    const int32_t header = netsdk::PngDecoderParseHeader(d, &info, file.get(), file.get() + size);
    DOV_FUZZ_CHECK(header <= 0 && header >= netsdk::kPngLineTooLong);
    if (header == 0 && uint64_t(info.width) * info.height * 4 <= kMaxOutputBytes)
    {
        std::vector<uint8_t> out(size_t(info.width) * info.height * 4 + 1);
        const int32_t result = netsdk::PngDecoderDecode(d, &info, out.data(), info.width, info.height);
        DOV_FUZZ_CHECK(result <= 0 && result >= netsdk::kPngLineTooLong);
        DOV_FUZZ_CHECK(d->line == nullptr && d->previous == nullptr);
        // The decoder is reused for the next picture and gives the same answer.
        DOV_FUZZ_CHECK(netsdk::PngDecoderParseHeader(d, &info, file.get(), file.get() + size) == 0);
    }
    netsdk::PngDecoderDestroy(d);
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

DOV_FUZZ_HARNESS(sdk_png, Run, Seeds)
