// A relocatable arena image as it arrives from a file: three 16-bit sizes of the kind 1 to 3
// blocks (zeros), then the kind-0 block with the arena object at its start.
#include "core/memory/relocatable_arena.h"
#include "core/text/relocatable_table.h"
#include "fuzz/fuzz_harness.h"

#include <cstring>

namespace
{
using namespace ko::core::arena;

void Run(const uint8_t* data, size_t size)
{
    static dovfuzz::LowBlock blocks[4] = {dovfuzz::LowBlock(1 << 20), dovfuzz::LowBlock(1 << 16),
                                          dovfuzz::LowBlock(1 << 16), dovfuzz::LowBlock(1 << 16)};
    dovfuzz::Input input(data, size);
    void* bases[4] = {};
    uint32_t sizes[4] = {};
    for (uint32_t k = 1; k < 4; ++k)
    {
        sizes[k] = input.U16() % 4096;
        bases[k] = blocks[k].Zeros(sizes[k]);
    }
    const std::string image = input.Rest();
    if (image.size() < sizeof(ImageArena))
        return;
    bases[0] = blocks[0].Place(image.data(), image.size());
    sizes[0] = uint32_t(blocks[0].Used());
    auto* arena = reinterpret_cast<ImageArena*>(bases[0]);
    const LoadResult result = Load(arena, bases, sizes);
    if (result == LoadResult::Loaded)
    {
        Release(arena);
        return;
    }
    // A refused image is refused before anything in it changes.
    if (result != LoadResult::FixupFailed)
        DOV_FUZZ_CHECK(std::memcmp(bases[0], image.data(), image.size()) == 0);
}

// An arena of three objects as the writer lays them out, written at address 0 so every pointer
// is an offset: a section manifest, a local atom table of two entries and a base resource in
// kind 1, with one subreference into the atom table.
std::vector<std::string> Seeds()
{
    std::string block(512, '\0');
    auto* arena = reinterpret_cast<ImageArena*>(block.data());
    InitHeader(arena);
    arena->writtenAddress = 0;
    arena->objectCount = 3;
    arena->objects.SetRaw(128);
    arena->typeCount = 2;
    arena->types.SetRaw(224);
    arena->subreferenceCount = 1;
    arena->subreferences.SetRaw(240);
    arena->manifest = 256;
    auto* types = reinterpret_cast<uint32_t*>(block.data() + 224);
    types[0] = ObjectTypeSectionManifest;
    types[1] = ObjectTypeArenaLocalAtomTable;
    auto* records = reinterpret_cast<ObjectRecord*>(block.data() + 128);
    records[0] = ObjectRecord{256, 0, 16, 4, 0, ObjectTypeSectionManifest};
    records[1] = ObjectRecord{288, 0, 12 + 2 * 16, 4, 1, ObjectTypeArenaLocalAtomTable};
    records[2] = ObjectRecord{8, 0, 16, 4, -1, ObjectTypeBaseResourceStart};
    auto* subs = reinterpret_cast<SubreferenceEntry*>(block.data() + 240);
    subs[0] = SubreferenceEntry{1, 4};
    auto* table = reinterpret_cast<RelocatableTable*>(block.data() + 288);
    table->count = 2;
    table->entries = 12;
    std::string seed;
    dovfuzz::PutU16(seed, 64);
    dovfuzz::PutU16(seed, 0);
    dovfuzz::PutU16(seed, 0);
    std::string plain = seed + block;
    // The same without the atom table's entries, and with the header alone.
    std::string small = seed + block.substr(0, 288);
    std::string header = seed + block.substr(0, sizeof(ImageArena));
    return {plain, small, header};
}
} // namespace

DOV_FUZZ_HARNESS(arena_image, Run, Seeds)
