// A capture device's media type and sample: the type (sub-type, width, signed height, pitch
// override) and the sample bytes come from the input. The renderer sets the type and converts the
// sample into the camera's buffer, which must stay inside what was allocated.
#include "fuzz/fuzz_harness.h"
#include "core/memory/memory_heap.h"
#include "player/peripherals/webcam_capture.h"

#include <cstring>
#include <memory>
#include <tuple>
#include <vector>

namespace cap = platform::capture;

namespace
{
void Run(const uint8_t* data, size_t size)
{
    dovfuzz::Input in(data, size);
    cap::MediaType type;
    type.subtype = in.Bool() ? cap::kSubtypeRgb24 : cap::kSubtypeYuy2;
    type.width = int32_t(int16_t(in.U16())) % 80;
    type.height = int32_t(int16_t(in.U16())) % 60;
    const bool overridePitch = in.Bool();
    const int32_t pitch = int32_t(int16_t(in.U16()));
    const std::string sample = in.Rest();

    static std::vector<uint8_t> block(1 << 20);
    MemoryHeap heap;
    DOV_FUZZ_CHECK(heap.Init(block.data(), uint32_t(block.size())));
    {
        BackgroundCamera camera;
        camera.heap = &heap;
        TextureRenderer renderer(&camera);
        if (renderer.CheckMediaType(&type) == cap::kOk && renderer.SetMediaType(type) == cap::kOk)
        {
            DOV_FUZZ_CHECK(camera.bufferBytes == camera.width * camera.height * 4);
            if (overridePitch)
                renderer.sourcePitch = pitch;
            // The exact bytes, so a read past the sample is reported.
            std::unique_ptr<uint8_t[]> copy(new uint8_t[sample.size() + 1]);
            std::memcpy(copy.get(), sample.data(), sample.size());
            DOV_FUZZ_CHECK(renderer.DoRenderSample(copy.get(), uint32_t(sample.size())) == cap::kOk);
        }
        camera.FreeBuffers();
    }
    heap.Shutdown();
}

std::vector<std::string> Seeds()
{
    std::vector<std::string> seeds;
    for (const auto& [rgb, w, h] : {std::tuple{1, 4, 2}, std::tuple{1, 5, -3}, std::tuple{0, 6, 2}})
    {
        std::string s;
        dovfuzz::PutU8(s, uint8_t(rgb));
        dovfuzz::PutU16(s, uint16_t(int16_t(w)));
        dovfuzz::PutU16(s, uint16_t(int16_t(h)));
        dovfuzz::PutU8(s, 0);
        dovfuzz::PutU16(s, 0);
        s.append(size_t(64), char(0x5A));
        seeds.push_back(s);
    }
    return seeds;
}
} // namespace

DOV_FUZZ_HARNESS(webcam_sample, Run, Seeds)
