// UI movie files: the input is a whole stored image. Whatever it holds, the handler either
// refuses it (nothing past the header moves and the fix-up fails) or fixes it up so that every
// reference lies inside it, and un-fixing gives back the stored bytes. A fixed-up movie is then
// started, played and drawn: the player refuses it at Start or plays it without leaving it.
#include "fuzz/fuzz_harness.h"
#include "resource/plisk_file_type.h"
#include "resource/loader/resource_entry.h"
#include "resource/plisk_test_image.h"
#include "core/memory/linear_arena.h"
#include "ui/runtime/plisk/plisk_render.h"

#include <cstring>
#include <vector>

namespace
{
// Draws nowhere; a texture index read from the movie must be inside its table.
class NullTarget : public PliskDrawTarget
{
public:
    void SetConstant(uint32_t, const KoMathVPU::Vector4*, uint32_t) override {}
    void SetSampler(uint32_t, Sampler, uint32_t) override {}
    void SubmitPrimitive(const RenderPrimitive*, int32_t, uint32_t) override {}
    void DrawItem(const TextBox&, int32_t, const DovResource::THandle&, uint32_t) override {}
    // Both sizes are written because the caller gets them through the pointers; 1.0 is neutral
    // whether it multiplies or divides.
    uint32_t FontTexture(const Font*, float* w, float* h) override
    {
        *w = *h = 1.0f;
        return 0;
    }
    void Begin(int32_t, uint32_t, int32_t) override {}
    void SetupItem(const DovResource::THandle*, float, float, float, uint32_t, float, uint32_t, uint32_t) override {}
    void Draw2D(float, float, const uint16_t*, uint32_t, const DisplayState&) override {}
    void Draw3D(const uint16_t*, uint32_t, const DisplayState&) override {}
    uint32_t DefaultTexture() const override { return 1; }
};

// Starts the fixed-up movie, steps and draws four frames, then restarts its root. Run later
// compares the image with its stored bytes, so the geometry import cleared here is put back on
// both ways out.
void Play(uint8_t* image, uint32_t size)
{
    static dovfuzz::LowBlock entryBlock(sizeof(ResourceEntry));
    static std::vector<uint8_t> arenaMemory(1u << 18);
    // The block is static, so the entry is zeroed again for each movie.
    ResourceEntry* entry = reinterpret_cast<ResourceEntry*>(entryBlock.Zeros(sizeof(ResourceEntry)));
    entry->size[MAIN] = size;
    // Narrowing the address to 32 bits loses nothing because Run placed the image in a LowBlock.
    entry->data[MAIN] = uint32_t(reinterpret_cast<uintptr_t>(image));
    DovResource::THandle handle;
    handle.entry = entry;
    LinearArena arena;
    // The arena is set up anew over the same 256 KiB each time, so whatever the movie took is
    // dropped as a whole.
    arena.Init(arenaMemory.data(), uint32_t(arenaMemory.size()));
    PliskMovie movie;
    movie.Construct(nullptr, 0);
    movie.allocator = &arena;
    // No primitives behind the geometry import: the walk must not need them to stay inside.
    PliskFileImage* file = reinterpret_cast<PliskFileImage*>(image);
    const uint32_t geometry = file->geometryImport.Raw();
    file->geometryImport.SetRaw(0);
    if (!movie.Start(handle, 0, nullptr))
    {
        // A refused movie must also have given back anything it took from the arena before
        // failing.
        DOV_FUZZ_CHECK(movie.started == 0 && arena.GetUsedSize() == 0);
        file->geometryImport.SetRaw(geometry);
        return;
    }
    PliskRenderContext context;
    context.Init();
    NullTarget target;
    for (int step = 0; step < 4; ++step)
    {
        movie.Update(0.05f);
        // The last argument alternates 0, 1, 0, 1, so both values are drawn twice.
        context.BeginRender(&target, uint8_t(step & 1));
        context.Draw(movie);
        context.EndRender();
        // Each level pushed while drawing must have been popped, or the depth would creep up from
        // frame to frame.
        DOV_FUZZ_CHECK(context.depth == 1);
    }
    PliskRestart(movie.root);
    file->geometryImport.SetRaw(geometry);
}

// Fixes the image up in place, checks its references, plays it and reverses the fix-up. The stored
// copy is the yardstick for both outcomes.
void Run(const uint8_t* data, size_t size)
{
    static dovfuzz::LowBlock block(1u << 20);
    // Longer input is cut to the block's capacity, not skipped, and everything below uses the
    // shortened size.
    if (size > block.Capacity())
        size = block.Capacity();
    const std::vector<uint8_t> stored(data, data + size);
    uint8_t* image = block.Place(data, size);
    if (image == nullptr)
        return;
    PliskFileResourceType type;
    const uint32_t base = block.Address();
    const ResourceDeltas bases = {int32_t(base), 0, 0, 0};
    std::vector<uint32_t> sites;
    // Has to run before ResolveWithin, while the references are still plain offsets. The verdict
    // is used further down: an image that was fixed up must have been found sound, but a sound one
    // may still be refused.
    const bool sound = PliskFileResourceType::CollectRelocations(image, uint32_t(size), 0, &sites);
    type.ResolveWithin(image, bases, uint32_t(size));
    const bool fixedUp = type.FixUpWithin(image, uint32_t(size));
    if (!fixedUp)
    {
        // The header is exempt from the comparison. The size test keeps the subtraction from
        // wrapping when the input is no longer than the header.
        if (size > sizeof(PliskFileImage))
            DOV_FUZZ_CHECK(std::memcmp(image + sizeof(PliskFileImage), stored.data() + sizeof(PliskFileImage),
                                       size - sizeof(PliskFileImage)) == 0);
        type.UnresolveWithin(image, bases, uint32_t(size));
        return;
    }
    DOV_FUZZ_CHECK(sound);
    // Every table the header names is inside the block: walk the names through the pointers.
    const PliskFileImage* file = reinterpret_cast<const PliskFileImage*>(image);
    for (uint32_t s = 0; s < file->spriteCount; ++s)
    {
        const PliskSpriteDefinition& d = file->sprites.Get()[s];
        // Each sprite refers back to the file that holds it, so after the fix-up that pointer must
        // equal the image's own address.
        DOV_FUZZ_CHECK(d.file.Get() == file);
        for (uint32_t c = 0; c < d.childCount; ++c)
            DOV_FUZZ_CHECK(std::strlen(d.children.Get()[c].name.Get()) < size);
    }
    uint32_t unused;
    for (uint32_t i = 0; i < type.GetCount(image); ++i)
    {
        DOV_FUZZ_CHECK(PliskFileResourceType::GetImportSite(image, uint32_t(size), base, i, &unused));
        // Despite its name, this holds the offset of the import's four-byte word: in a 100-byte
        // image the last one allowed is 96.
        DOV_FUZZ_CHECK(unused + 4 <= size);
    }
    Play(image, uint32_t(size));
    // Assigning an import changes the image, so the byte comparison at the end is made only for
    // movies without named imports.
    if (file->namedImportCount != 0)
        type.AssignNamedImport(file->importNames.Get()[0].Get(), 1);
    type.UnresolveWithin(image, bases, uint32_t(size));
    if (file->namedImportCount == 0)
        DOV_FUZZ_CHECK(std::memcmp(image, stored.data(), size) == 0);
}

std::vector<std::string> Seeds()
{
    plisk_test::Movie full;
    // This movie has one unnamed and one named import, so that both kinds are walked.
    full.unnamedImports = 1;
    full.importNames = {"named"};
    full.fonts = {{"body", 12.0f}};
    full.paths = {{"p", {0}}};
    full.events = {PliskEventRecord{{0x24, 0, 0, 0}}};
    full.table48Count = 1;
    full.table58Count = 1;
    plisk_test::Sprite root;
    root.flags = 1;
    root.timelineLength = 2;
    // Both timeline positions map to frame 0, the only frame stored.
    root.remap = {0, 0};
    root.children = {{1, "kid"}};
    root.texts = {plisk_test::Text{"t"}};
    root.labels = {{"l", 0}};
    root.groups = {PliskDrawGroup{0, 0, 1, 0, 0, 0, 1}};
    root.frames.resize(1);
    root.frames[0].actionCount = 1;
    root.frames[0].transformTargets = {0};
    // Eight floats for the single transform target listed above.
    root.frames[0].transforms = std::vector<float>(8, 1.0f);
    root.actions = {{0, 0, 0}};
    root.eventSource = "src";
    full.sprites = {root, plisk_test::SingleSprite().sprites[0]};
    std::vector<std::string> seeds;
    for (const plisk_test::Movie& m : {plisk_test::SingleSprite(), full})
    {
        const std::vector<uint8_t> bytes = plisk_test::Build(m);
        seeds.emplace_back(bytes.begin(), bytes.end());
    }
    return seeds;
}
} // namespace

DOV_FUZZ_HARNESS(plisk_file, Run, Seeds)
