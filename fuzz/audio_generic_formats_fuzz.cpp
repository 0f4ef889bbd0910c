// A user's sound file as the generic player meets it: a word of walk settings (which handler,
// the preferred unit size, the piece size the bytes arrive in), then the file's bytes. Both
// handlers identify, cut and describe only the bytes they are offered, and every unit and every
// run of sample data they report lies inside them.
#include <cstring>
#include <vector>

#include "audio/plugins/generic_formats.h"
#include "fuzz/fuzz_harness.h"

namespace
{
using namespace ko::audio::core;

void Walk(const GenericFormatDesc& desc, const uint8_t* file, uint32_t size, uint32_t preferred, uint32_t piece)
{
    uint64_t stateA[2] = {}, stateB[2] = {};
    uint32_t at = 0;
    uint32_t offered = std::min(piece, size);
    GenericFormatInfo format{};
    for (uint32_t guard = 0; guard < 100000; ++guard)
    {
        uint32_t take = 0;
        const uint32_t result = desc.cut(stateA, file + at, offered, preferred, &take);
        DOV_FUZZ_CHECK(result <= kCutEnd);
        DOV_FUZZ_CHECK(take <= offered);
        if (result == kCutNeedMore)
        {
            if (at + offered >= size)
                return;
            offered = std::min(size - at, offered + piece);
            continue;
        }
        const uint8_t* data = nullptr;
        uint32_t bytes = 0, frames = 0;
        uint8_t first = 0;
        desc.info(stateB, file + at, take, &data, &bytes, &frames, &first, &format);
        if (bytes > 0)
        {
            DOV_FUZZ_CHECK(data >= file + at && data + bytes <= file + at + take);
            // Touch every byte reported, so that a wrong range shows.
            volatile uint8_t sum = 0;
            for (uint32_t i = 0; i < bytes; ++i)
                sum = uint8_t(sum + data[i]);
        }
        if (result == kCutEnd || take == 0)
            return;
        at += take;
        if (at >= size)
            return;
        offered = std::min(size - at, offered - take + piece);
    }
}

void Run(const uint8_t* input, size_t size)
{
    dovfuzz::Input in(input, size);
    const uint32_t settings = in.U32();
    const std::string rest = in.Rest();
    // An exact-size copy, so that a read past the file's end is caught.
    std::vector<uint8_t> file(rest.begin(), rest.end());
    const uint8_t* bytes = file.empty() ? nullptr : file.data();
    const uint32_t n = uint32_t(file.size());
    const uint32_t preferred = 1 + (settings & 0xFFF);
    const uint32_t piece = 1 + ((settings >> 12) & 0x1FFF);
    const GenericFormatDesc* desc = (settings >> 31) != 0 ? Mp3Format::GetFormatDesc() : AiffFormat::GetFormatDesc();
    if (n > 0)
    {
        const int32_t probe = desc->probe(bytes, n);
        DOV_FUZZ_CHECK(probe == kProbeMatch || probe == kProbeNeedMore || probe == kProbeNotThis);
        Walk(*desc, bytes, n, preferred, piece);
        AiffHeader h{};
        if (ParseAiffHeader(bytes, n, &h) == kAiffHeaderOk)
            DOV_FUZZ_CHECK(h.dataStart >= 12 && h.dataStart <= n);
    }
}

void PutBe32(std::string& s, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        s.push_back(char(uint8_t(v >> shift)));
}

std::vector<std::string> Seeds()
{
    // A stereo 16-bit AIFF of 40 frames with a comment chunk; and three MPEG-1 Layer III frames
    // after a tag identifier.
    std::string aiff;
    dovfuzz::PutU32(aiff, 0x00040100u);
    aiff += "FORM";
    PutBe32(aiff, 0);
    aiff += "AIFFCOMT";
    PutBe32(aiff, 3);
    aiff += "abc";
    aiff.push_back(0);
    aiff += "COMM";
    PutBe32(aiff, 18);
    const uint8_t comm[18] = {0, 2, 0, 0, 0, 40, 0, 16, 0x40, 0x0E, 0xBB, 0x80, 0, 0, 0, 0, 0, 0};
    aiff.append(reinterpret_cast<const char*>(comm), 18);
    aiff += "SSND";
    PutBe32(aiff, 8 + 160);
    PutBe32(aiff, 0);
    PutBe32(aiff, 0);
    for (int i = 0; i < 160; ++i)
        aiff.push_back(char(i * 13));
    std::string mp3;
    dovfuzz::PutU32(mp3, 0x80200800u);
    mp3 += "ID3";
    mp3.append(7, '\0');
    for (int k = 0; k < 3; ++k)
    {
        PutBe32(mp3, 0xFFFB9000u);
        for (int i = 0; i < 413; ++i)
            mp3.push_back(char(i * 7 + k));
    }
    return {aiff, mp3};
}
} // namespace

DOV_FUZZ_HARNESS(audio_generic_formats, Run, Seeds)
