// Compressed movie frames through the band-job decoder: the first bytes choose the movie's size
// and the number of contexts, the rest is a run of frames (a 16-bit length, then the bytes).
// Whatever the bits say, every frame is output once, in order, and nothing is read or written
// outside the frames and the decoder's buffers.
#include "fuzz/fuzz_harness.h"
#include "core/jobs/job_manager.h"
#include "core/jobs/job_test_support.h"
#include "ui/video/vp6_decoder.h"
#include "ui/video/vp6_test_frame_writer.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace
{
using namespace Vp6;

Ot::Jobs::JobManager& Jobs()
{
    static Ot::Jobs::JobManager* manager = [] {
        auto* m = new Ot::Jobs::JobManager();
        static jobs_test::RecordingAllocator allocator;
        JobSchedulerParameters p;
        p.allocator = &allocator;
        m->CreateScheduler(p);
        Ot::Jobs::JobThreadParameters tp;
        Ot::Jobs::JobThreadParametersInit(tp);
        m->AddThread(tp);
        m->AddThread(tp);
        return m;
    }();
    return *manager;
}

struct Seen
{
    std::mutex lock;
    std::vector<uint32_t> frames;
};

void Record(uint32_t frame, const Vp6OutputPlanes& planes, uintptr_t seen, uintptr_t, uintptr_t)
{
    // Every plane byte the callback may read lies inside the buffer.
    uint32_t sum = 0;
    for (int32_t y = 0; y < planes.height; ++y)
        for (int32_t x = 0; x < planes.width; ++x)
            sum += planes.luma[y * planes.lumaStride + x];
    for (int32_t y = 0; y < planes.chromaHeight; ++y)
        sum += planes.u[y * planes.chromaStride] + planes.v[y * planes.chromaStride + planes.chromaWidth - 1];
    (void)sum;
    Seen* s = reinterpret_cast<Seen*>(seen);
    std::lock_guard<std::mutex> hold(s->lock);
    s->frames.push_back(frame);
}

void Run(const uint8_t* data, size_t size)
{
    static const bool tables = (Vp6InitGlobalTables(), true);
    (void)tables;
    dovfuzz::Input input(data, size);
    const int32_t columns = 1 + int32_t(input.Below(4));
    const int32_t rows = 1 + int32_t(input.Below(5));
    const uint32_t contexts = 1 + input.Below(3);
    Vp6Decoder* decoder = nullptr;
    DOV_FUZZ_CHECK(Vp6Decoder::Create(&decoder, columns * 16, rows * 16, contexts, &Jobs(), 63, 63, false) == 1);
    // Each frame in a buffer of exactly its size, kept until the decoder is gone.
    std::vector<std::unique_ptr<uint8_t[]>> frames;
    Seen seen;
    uint32_t count = 0;
    for (; count < 6 && !input.Empty(); ++count)
    {
        const size_t length = input.U16() % 4096;
        size_t taken = 0;
        const uint8_t* bytes = input.Take(length, &taken);
        frames.emplace_back(new uint8_t[taken ? taken : 1]);
        if (taken)
            std::memcpy(frames.back().get(), bytes, taken);
        Vp6Decoder::DecodeFrame(decoder, frames.back().get(), taken, count, Record, reinterpret_cast<uintptr_t>(&seen),
                                0, 0, nullptr, nullptr);
    }
    Vp6Decoder::Destroy(&decoder);
    DOV_FUZZ_CHECK(decoder == nullptr);
    DOV_FUZZ_CHECK(seen.frames.size() == count);
    for (uint32_t i = 0; i < seen.frames.size(); ++i)
        DOV_FUZZ_CHECK(seen.frames[i] == i);
}

void PutFrame(std::string& out, const std::vector<uint8_t>& frame)
{
    dovfuzz::PutU16(out, uint16_t(frame.size()));
    out.append(frame.begin(), frame.end());
}

std::vector<std::string> Seeds()
{
    using namespace Vp6::Testing;
    BoolEncoder modes;
    WriteKeyFrameFields(modes, 3, 2, false);
    WriteUnchangedCoefficientModels(modes);
    BoolEncoder coefficients;
    for (int i = 0; i < 120; ++i)
        coefficients.Put(i % 3 == 0, 128);
    const std::vector<uint8_t> key = AssembleFrame(true, 30, false, modes.Finish(), coefficients.Finish());
    BoolEncoder interModes;
    WriteInterFrameFields(interModes, true, false);
    WriteUnchangedModeModels(interModes);
    WriteUnchangedCoefficientModels(interModes);
    for (int i = 0; i < 40; ++i)
        interModes.Put(i % 2, 100);
    const std::vector<uint8_t> inter = AssembleFrame(false, 31, false, interModes.Finish(), coefficients.Finish());
    std::string seed;
    dovfuzz::PutU32(seed, 1); // 2 columns
    dovfuzz::PutU32(seed, 2); // 3 rows
    dovfuzz::PutU32(seed, 1); // 2 contexts
    PutFrame(seed, key);
    PutFrame(seed, inter);
    PutFrame(seed, inter);
    PutFrame(seed, key);
    std::string one;
    dovfuzz::PutU32(one, 1);
    dovfuzz::PutU32(one, 2);
    dovfuzz::PutU32(one, 0); // 1 context
    PutFrame(one, inter);
    PutFrame(one, key);
    PutFrame(one, inter);
    return {seed, one};
}
} // namespace

DOV_FUZZ_HARNESS(vp6_decoder, Run, Seeds)
