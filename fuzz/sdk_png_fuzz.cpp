// A downloaded profile picture through the networking SDK's PNG decoder: the chunk walk, the
// inflater, the filters and the widening must end in a result without reading past the file or
// writing past the width x height x 4 bytes the header asked for, and give back their memory.
// The first input byte picks the form: odd, the file as it stands; even, the file with every
// chunk's CRC made right, so that changed data reaches the inflater instead of the CRC check.
#include "fuzz/fuzz_harness.h"
#include "netsdk/misc/png_decoder.h"

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <zlib.h>

namespace
{
#include "render/image/testdata/png_fixtures.inc"

constexpr uint64_t kMaxOutputBytes = 1u << 22;

void FixCrcs(uint8_t* file, size_t size)
{
    for (size_t at = 8; at + 12 <= size;)
    {
        const uint32_t length = (uint32_t(file[at]) << 24) | (file[at + 1] << 16) | (file[at + 2] << 8) | file[at + 3];
        if (uint64_t(length) + 12 > size - at)
            return;
        const uLong crc = crc32(0, file + at + 4, uInt(length + 4));
        for (int i = 0; i < 4; ++i)
            file[at + 8 + length + i] = uint8_t(crc >> (24 - 8 * i));
        at += size_t(length) + 12;
    }
}

void Run(const uint8_t* input, size_t inputSize)
{
    if (inputSize == 0)
        return;
    const bool fix = (input[0] & 1) == 0;
    const uint8_t* data = input + 1;
    const size_t size = inputSize - 1;
    std::unique_ptr<uint8_t[]> file(new uint8_t[size ? size : 1]);
    if (size)
        std::memcpy(file.get(), data, size);
    if (fix)
        FixCrcs(file.get(), size);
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
    const std::pair<const uint8_t*, size_t> files[] = {
        {kRgbPng, sizeof kRgbPng},     {kRgbAdam7Png, sizeof kRgbAdam7Png},
        {kRgbaPng, sizeof kRgbaPng},   {kGreyAlphaAdam7Png, sizeof kGreyAlphaAdam7Png},
        {kGrey1Png, sizeof kGrey1Png}, {kGrey2Adam7Png, sizeof kGrey2Adam7Png},
        {kGrey4Png, sizeof kGrey4Png}, {kGrey8Adam7Png, sizeof kGrey8Adam7Png},
        {kOnePng, sizeof kOnePng}};
    std::vector<std::string> seeds;
    for (const auto& [bytes, count] : files)
        for (char form : {'\0', '\1'})
            seeds.push_back(form + std::string(reinterpret_cast<const char*>(bytes), count));
    return seeds;
}
} // namespace

DOV_FUZZ_HARNESS(sdk_png, Run, Seeds)
