// An image-palette record as the loader leaves it (pointer and handle sites as the input lists
// them): the palette manager takes it as its current record, asks for its images and answers for
// them by index, name and number. Nothing may be read outside the resource, and at most 32 images
// are kept.
#include "fuzz/fuzz_harness.h"

#include <cstring>
#include <memory>

#include "resource/loader/resource_manager.h"
#include "ui/managers/ui_image_palette_manager.h"

namespace
{
void Run(const uint8_t* data, size_t size)
{
    static dovfuzz::LoadedResource resource(1 << 16);
    dovfuzz::Input in(data, size);
    const uint32_t offset = in.U8() * 4u;
    const uint32_t number = in.U32();
    const std::string name = in.Text(16);
    if (!resource.Load(in))
        return;
    dovfuzz::LoaderAnswers loader;
    std::unique_ptr<UIImagePaletteManager> palettes(new UIImagePaletteManager());
    palettes->Initialise(nullptr, nullptr);
    palettes->RequestedPalette = 7;
    palettes->Update();
    // The loader delivers the record.
    palettes->acquireList.Reset();
    palettes->palette = resource.Handle(offset);
    for (int frame = 0; frame < 3; ++frame)
        palettes->Update();
    volatile uintptr_t sink = 0;
    for (uint32_t i = 0; i <= UIImagePaletteManager::kImages; ++i)
        sink = sink + uintptr_t(palettes->GetImage(i));
    sink = sink + uintptr_t(palettes->FindImageByName(name.c_str())) + uintptr_t(palettes->FindImageByName("7")) +
           uintptr_t(palettes->FindImageByNumber(number)) + uintptr_t(palettes->FindImageByNumber(0));
    sink = sink + palettes->FindColour("HUD_RED");
    // Another palette asked for lets this one go.
    palettes->RequestedPalette = 8;
    palettes->Update();
    DOV_FUZZ_CHECK(palettes->palette.IsNull() || palettes->state != UIImagePaletteManager::Ready);
    palettes->Release();
    (void)sink;
}

// A palette at 0 with two images: the list at 32 (array at 64), entries at 96 and 160 with their
// names at +32 and numbers at +40.
std::vector<std::string> Seeds()
{
    std::string bytes(256, '\0');
    auto put = [&bytes](uint32_t at, uint32_t v) { std::memcpy(&bytes[at], &v, 4); };
    put(32, 64);
    put(36, 2);
    put(64, 96);
    put(68, 160);
    for (uint32_t entry : {96u, 160u})
    {
        put(entry + 32, 24); // the name 24 bytes on, at +56
        std::memcpy(&bytes[entry + 56], entry == 96 ? "badge" : "event", 6);
        put(entry + 40, entry);
    }
    std::string head(1, '\0');
    dovfuzz::PutU32(head, 96);
    dovfuzz::PutText(head, "badge");
    return {head + dovfuzz::LoadedResourceSeed({32, 64, 68}, {}, bytes),
            head + dovfuzz::LoadedResourceSeed({}, {}, bytes.substr(0, 40))};
}
} // namespace

DOV_FUZZ_HARNESS(ui_image_palettes, Run, Seeds)
