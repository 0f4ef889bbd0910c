// Compressed movie frames: the first bytes choose the movie's size and kernel set, the rest is a
// run of frames (a 16-bit length, then the bytes). Whatever the bits say, every frame decodes to
// its end or is refused, and nothing is read or written outside the frame and its planes.
#include "fuzz/fuzz_harness.h"
#include "ui/video/vp6_decode_context.h"
#include "ui/video/vp6_kernels.h"
#include "ui/video/vp6_test_frame_writer.h"

#include <cstring>
#include <memory>
#include <vector>

namespace
{
using namespace Vp6;

void Run(const uint8_t* data, size_t size)
{
    dovfuzz::Input input(data, size);
    const int32_t columns = 1 + int32_t(input.Below(4));
    const int32_t rows = 1 + int32_t(input.Below(3));
    const KernelSet sets[] = {KernelSet::Plain, KernelSet::Mmx, KernelSet::Sse2};
    InstallKernelSet(sets[input.Below(3)]);
    Vp6DecodeContext context(columns, rows);
    Vp6FrameBuffer a(context.geometry), b(context.geometry), c(context.geometry);
    Vp6FrameBuffer* current = &a;
    Vp6FrameBuffer* previous = nullptr;
    Vp6FrameBuffer* golden = nullptr;
    for (int frame = 0; frame < 6 && !input.Empty(); ++frame)
    {
        const size_t length = input.U16() % 4096;
        size_t taken = 0;
        const uint8_t* bytes = input.Take(length, &taken);
        // The frame sits in a buffer of exactly its size: any byte read past it is reported.
        std::unique_ptr<uint8_t[]> exact(new uint8_t[taken ? taken : 1]);
        if (taken)
            std::memcpy(exact.get(), bytes, taken);
        const FrameResult result = DecodeFrame(context, exact.get(), taken, *current, previous, golden);
        if (result != FrameResult::Decoded)
            continue;
        DOV_FUZZ_CHECK(context.rowsDecoded == rows);
        if (context.goldenRefresh)
            golden = current;
        previous = current;
        Vp6FrameBuffer* next = &a;
        while (next == previous || next == golden)
            next = next == &a ? &b : &c;
        current = next;
    }
    InstallKernelSet(KernelSet::Plain);
}

void PutFrame(std::string& out, const std::vector<uint8_t>& frame)
{
    dovfuzz::PutU16(out, uint16_t(frame.size()));
    out.append(frame.begin(), frame.end());
}

std::vector<std::string> Seeds()
{
    using namespace Vp6::Testing;
    // A 2 x 1 key frame whose DC tokens are all zero, then an inter frame of unchanged models.
    BoolEncoder modes;
    WriteKeyFrameFields(modes, 1, 2, false);
    WriteUnchangedCoefficientModels(modes);
    BoolEncoder coefficients;
    for (int i = 0; i < 40; ++i)
        coefficients.Put(i % 3 == 0, 128);
    const std::vector<uint8_t> key = AssembleFrame(true, 30, false, modes.Finish(), coefficients.Finish());
    BoolEncoder interModes;
    WriteInterFrameFields(interModes, true, false);
    WriteUnchangedModeModels(interModes);
    WriteUnchangedCoefficientModels(interModes);
    for (int i = 0; i < 30; ++i)
        interModes.Put(i % 2, 100);
    const std::vector<uint8_t> inter =
        AssembleFrame(false, 31, false, interModes.Finish(), coefficients.Finish());
    std::string plain;
    dovfuzz::PutU32(plain, 1); // 2 columns
    dovfuzz::PutU32(plain, 0); // 1 row
    dovfuzz::PutU32(plain, 2); // SSE2
    PutFrame(plain, key);
    PutFrame(plain, inter);
    PutFrame(plain, inter);
    // Huffman-coded key frame, interlaced flag set.
    BoolEncoder huffmanModes;
    WriteKeyFrameFields(huffmanModes, 1, 2, true);
    WriteUnchangedCoefficientModels(huffmanModes);
    huffmanModes.PutBits(90, 8);
    std::vector<uint8_t> huffman =
        AssembleFrame(true, 12, true, huffmanModes.Finish(), {0x5A, 0xC3, 0x0F, 0xF0, 0x99});
    std::string second;
    dovfuzz::PutU32(second, 1);
    dovfuzz::PutU32(second, 0);
    dovfuzz::PutU32(second, 1); // MMX
    PutFrame(second, huffman);
    PutFrame(second, inter);
    return {plain, second};
}
} // namespace

DOV_FUZZ_HARNESS(vp6_frame, Run, Seeds)
