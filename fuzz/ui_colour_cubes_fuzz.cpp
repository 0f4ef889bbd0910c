// The game data's colour-cube list as the loader leaves it (pointer and handle sites as the input
// lists them): the selector follows the numbers asked for frame by frame, finds the record, reads
// its settings and asks for the cube's bundle. Nothing may be read outside the resource.
#include "fuzz/fuzz_harness.h"

#include <cstring>
#include <memory>

#include "resource/loader/resource_manager.h"
#include "ui/managers/ui_colour_cube_selector.h"

namespace
{
void Run(const uint8_t* data, size_t size)
{
    static dovfuzz::LoadedResource resource(1 << 16);
    dovfuzz::Input in(data, size);
    uint32_t numbers[4];
    for (uint32_t& n : numbers)
        n = in.U8();
    if (!resource.Load(in))
        return;
    dovfuzz::LoaderAnswers loader;
    std::unique_ptr<UIColourCubeSelector> cubes(new UIColourCubeSelector());
    cubes->Initialise();
    const DovResource::THandle list = resource.Handle(0);
    volatile uint64_t sink = 0;
    for (uint32_t frame = 0; frame < 8; ++frame)
    {
        cubes->ColourCubeNumber = numbers[frame % 4];
        cubes->Update(list);
        sink = sink + cubes->GetColourCubeRecordId() + cubes->GetColourCubeTexture().offset;
        DOV_FUZZ_CHECK(cubes->ColourCubeNumber != 0 || cubes->record.IsNull());
    }
    cubes->Release();
    (void)sink;
}

// A list at 0 of two entry handles (array at 64) naming records at 128 and 192, numbered 1 and 2,
// each with its settings handle at +40 naming the settings at 256 (bundle 9, use it).
std::vector<std::string> Seeds()
{
    std::string bytes(320, '\0');
    auto put = [&bytes](uint32_t at, uint32_t v) { std::memcpy(&bytes[at], &v, 4); };
    put(32, 64);
    put(36, 2);
    put(68, 128);
    put(76, 192);
    put(128 + 16, 1);
    put(192 + 16, 2);
    put(128 + 44, 256);
    put(192 + 44, 256);
    put(256 + 32, 9);
    bytes[256 + 36] = 1;
    const std::string head = std::string("\x01\x02\x01\x00", 4);
    return {head + dovfuzz::LoadedResourceSeed({32}, {64, 72, 168, 232}, bytes),
            head + dovfuzz::LoadedResourceSeed({32}, {}, bytes)};
}
} // namespace

DOV_FUZZ_HARNESS(ui_colour_cubes, Run, Seeds)
