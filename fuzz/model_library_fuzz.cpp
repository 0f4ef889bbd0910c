// A surface list as it arrives in a bundle, with everything it names in the same resource: the
// loader's fix-up turns 32-bit pointers from offsets into addresses and fills each handle's entry
// word with the resource's entry, the handle's offset kept. Whatever the counts, offsets and
// handles, the model library reads only what lies in the resource. With the first byte's bit 2
// the list is a typed resource and a handle whose entry word holds 2 names a resource of another
// type over the same bytes, which the library follows for none of its own records.
#include "fuzz/fuzz_harness.h"
#include "resource/loader/resource_entry.h"
#include "resource/resource_stub_types.h"
#include "world/model_library.h"

#include <cstring>
#include <map>

namespace
{
constexpr uint32_t kMaxTable = 128;

// Each site is fixed once, however many records name it, as the loader's tables list it once.
// The loader refuses a resource whose import or pointer sites are misaligned or overlap (a handle
// torn by a pointer fix-up would name no entry): such an input is refused here too.
struct Placed
{
    struct Site
    {
        uint32_t value;
        uint32_t bytes;
    };
    dovfuzz::LowBlock& block;
    uint32_t entryAddress;
    // A handle whose entry word holds 2 gets this entry instead, when it is not 0.
    uint32_t otherAddress = 0;
    std::map<size_t, Site> fixed;
    bool refused = false;

    uint32_t WordAt(size_t at) const
    {
        uint32_t value = 0;
        if (at + 4 <= block.Used())
            std::memcpy(&value, block.Base() + at, 4);
        return value;
    }
    // False when the site was fixed already (its first value in *value) or cannot be.
    bool Claim(size_t at, uint32_t bytes, uint32_t* value)
    {
        if (at + bytes > block.Used())
            return false;
        if (const auto found = fixed.find(at); found != fixed.end())
        {
            refused = refused || found->second.bytes != bytes;
            *value = found->second.value;
            return false;
        }
        if (at % 4 != 0)
            refused = true;
        for (const auto& [start, site] : fixed)
            if (at < start + site.bytes && start < at + bytes)
                refused = true;
        *value = WordAt(at);
        fixed[at] = {*value, bytes};
        return !refused;
    }
    // A handle site: its entry word names the resource, its offset word stays.
    void Handle(size_t at)
    {
        uint32_t value = 0;
        if (Claim(at, 8, &value) && value != 0)
            std::memcpy(block.Base() + at, value == 2 && otherAddress != 0 ? &otherAddress : &entryAddress, 4);
    }
    // A pointer site: the offset it holds (0 stays null) becomes an address in the block.
    uint32_t Pointer(size_t at)
    {
        uint32_t offset = 0;
        if (Claim(at, 4, &offset) && offset != 0)
            block.ResolveOffset(at);
        return offset;
    }
};

// The records one entry names, fixed up as their import and pointer tables say.
void FixEntry(Placed& p, uint32_t entry)
{
    p.Handle(size_t(entry) + 48);
    p.Handle(size_t(entry) + 56);
    if (const uint32_t fractions = p.Pointer(size_t(entry) + 64))
        for (uint32_t k = 0; k < 4; ++k)
            p.Handle(size_t(fractions) + 32 + 8 * k);
    for (size_t at : {size_t(68), size_t(72)})
    {
        const uint32_t set = p.Pointer(size_t(entry) + at);
        if (set == 0)
            continue;
        const uint32_t info = p.WordAt(size_t(set) + 36);
        p.Handle(size_t(set) + 32);
        for (uint32_t level = 0; level < 3; ++level)
            p.Handle(size_t(set) + 40 + 8 * level);
        p.Pointer(size_t(info) + 40);
    }
}

void Run(const uint8_t* data, size_t size)
{
    static dovfuzz::LowBlock block(1 << 16);
    static dovfuzz::LowBlock entryBlock(4096);
    if (size < 1)
        return;
    const uint8_t flags = data[0];
    if (block.Place(data + 1, size - 1) == nullptr)
        return;
    static StubResourceType surfaces(0x80, 0, "Tavri", 5);
    static StubResourceType textures(0x1, 1, "KoRaster", 4);
    auto* entry = reinterpret_cast<ResourceEntry*>(entryBlock.Zeros(2 * sizeof(ResourceEntry)));
    entry->data[MAIN] = block.Address();
    entry->size[MAIN] = uint32_t(block.Used());
    ResourceEntry* other = entry + 1;
    *other = *entry;
    const bool typed = (flags & 4) != 0;
    entry->handler = typed ? &surfaces : nullptr;
    other->handler = &textures;
    Placed p{block, entryBlock.Address(), 0, {}, false};
    if (typed)
        p.otherAddress = uint32_t(uintptr_t(other));

    // The library's own sites, its table's handles, and the entries they name.
    const uint32_t barrier = p.WordAt(36);
    const uint32_t fallback = p.WordAt(44);
    p.Handle(32);
    p.Handle(40);
    const uint32_t count = p.WordAt(52);
    const uint32_t table = p.Pointer(48);
    if (table != 0)
        for (uint32_t i = 0; i < count && i < kMaxTable; ++i)
        {
            const uint32_t named = p.WordAt(size_t(table) + 8 * i + 4);
            p.Handle(size_t(table) + 8 * i);
            FixEntry(p, named);
        }
    FixEntry(p, barrier);
    FixEntry(p, fallback);
    if (p.refused)
        return;

    const float environmentValue = (flags & 1) ? 0.5f : 0.0f;
    ModelLibrary models;
    models.environmentValue = &environmentValue;
    DovResource::THandle library;
    library.entry = entry;
    models.Init(library);
    models.alternateEnabled = (flags & 2) ? 1 : 0;

    volatile uint32_t sink = 0;
    const uint32_t entries = models.GetEntryCount();
    sink = sink + entries;
    for (uint32_t index = 0; index < kMaxTable; ++index)
    {
        if (models.GetEntry(index) == nullptr)
            continue;
        DovResource::THandle h;
        uint32_t kind = 0;
        for (int32_t level = -1; level <= 2; ++level)
            for (uint8_t forceBase = 0; forceBase < 2; ++forceBase)
            {
                models.SelectLodModel(&h, index, level, forceBase, &kind);
                sink = sink + kind + h.offset;
            }
        models.SelectModel(&h, index, 0);
        sink = sink + h.offset;
        ModelLibrary::ModelInfo info;
        models.SelectModelInfo(&info, index, 0);
        models.SelectModelInfo(&info, index, 1);
        sink = sink + info.word;
        for (float fraction : {0.1f, 0.3f, 0.6f, 0.9f})
        {
            models.SelectModelByFraction(&h, fraction, index);
            sink = sink + h.offset;
        }
        models.GetFirstExtraModel(&h, index);
        models.GetSecondExtraModel(&h, index);
        KoMathVPU::Vector4 v;
        models.GetEntryVector(&v, index);
        sink = sink + h.offset + uint32_t(v.x != 0.0f);
    }
    (void)sink;
}

std::vector<std::string> Seeds()
{
    // A library of two entries: the table at 64, entries at 128 and 224 (the second also the
    // default), each with a base set at 512 + 128e and an alternate set 64 bytes further, an
    // information record behind each set and a fraction table.
    std::string seed(1 + 2048, '\0');
    seed[0] = 3;
    auto put = [&](size_t at, uint32_t value) { std::memcpy(seed.data() + 1 + at, &value, 4); };
    auto handle = [&](size_t at, uint32_t offset)
    {
        put(at, 1);
        put(at + 4, offset);
    };
    handle(32, 128);
    handle(40, 224);
    put(48, 64);
    put(52, 2);
    for (uint32_t e = 0; e < 2; ++e)
    {
        const uint32_t at = 128 + 96 * e;
        handle(64 + 8 * e, at);
        put(at + 32, 0x3f800000);
        handle(at + 48, 1800 + 8 * e);
        handle(at + 56, 1840 + 8 * e);
        put(at + 64, 1024 + 64 * e);
        put(at + 68, 512 + 128 * e);
        put(at + 72, 576 + 128 * e);
        for (uint32_t k = 0; k < 4; ++k)
            handle(1024 + 64 * e + 32 + 8 * k, 1900 + 8 * k);
        for (uint32_t s = 0; s < 2; ++s)
        {
            const uint32_t set = 512 + 128 * e + 64 * s;
            const uint32_t info = 1280 + 96 * e + 48 * s;
            handle(set + 32, info);
            for (uint32_t level = 0; level < 3; ++level)
                handle(set + 40 + 8 * level, 1700 + 8 * level);
            put(info + 32, 0x40000000);
            put(info + 40, 1536);
            put(info + 44, 700 + e);
        }
    }
    // The same list typed, entry 0's table handle and entry 1's base information handle naming
    // the resource of another type, and a model handle too.
    std::string typed = seed;
    typed[0] = 3 | 4;
    auto other = [&](size_t at) { std::memcpy(typed.data() + 1 + at, "\x02\0\0\0", 4); };
    other(64);
    other(512 + 128 + 32);
    other(128 + 48);
    return {seed, typed};
}
} // namespace

DOV_FUZZ_HARNESS(model_library, Run, Seeds)
