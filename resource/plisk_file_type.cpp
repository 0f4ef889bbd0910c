/*
 * Checks and moves an image whose references are stored as 32-bit offsets from its start and
 * become addresses once loaded. One walk, ImageWalk, validates the image and lists the words to
 * move; CollectRelocations wraps it, and Apply adds a delta to the listed words. ResolveWithin has
 * to come first and FixUpWithin second: the latter moves nothing and checks the image again at its
 * address. UnresolveWithin takes the address off, and RelocateWithin swaps an old address for a
 * new one. The type also remembers which movie was fixed up last, and AssignNamedImport writes
 * into that one.
 */
#include "resource/plisk_file_type.h"

#include <algorithm>
#include <cstring>

#include "core/text/crc.h"

namespace
{
// Reads the image through its references: every table it names is checked against the size
// before its words are read, and every moved word is noted in fix-up order.
class ImageWalk
{
public:
    ImageWalk(const void* record, uint32_t size, uint32_t base, std::vector<uint32_t>* sites)
        : m_bytes(static_cast<const uint8_t*>(record)), m_size(size), m_base(base), m_sites(sites)
    {
    }

    bool Run();

private:
    // Copies the bytes out, so `at` needs no alignment. Nothing is bounds-checked here: callers
    // pass places in the header or in a table that has already passed Table.
    uint32_t Word(uint32_t at) const
    {
        uint32_t v;
        std::memcpy(&v, m_bytes + at, 4);
        return v;
    }
    uint8_t Byte(uint32_t at) const { return m_bytes[at]; }
    uint16_t Half(uint32_t at) const
    {
        uint16_t v;
        std::memcpy(&v, m_bytes + at, 2);
        return v;
    }
    // The offset stored at `at`, read from the base.
    uint32_t OffsetAt(uint32_t at) const { return Word(at) - m_base; }
    void Note(uint32_t at) { m_sites->push_back(at); }

    // A table of `bytes` bytes named by the offset at `at`; its offset in *table.
    bool Table(uint32_t at, uint64_t bytes, uint32_t align, uint32_t* table)
    {
        // With a base set, a word below it wraps to a huge offset and fails the next test: word 0
        // read from base 0x10000000 gives 0xF0000000.
        const uint32_t offset = OffsetAt(at);
        // Subtracting from the size, rather than adding to the offset, cannot overflow. With size
        // 0x100 and offset 0xF0, 0x10 bytes fit and 0x11 do not; offset 0x100 passes for an empty
        // table.
        if (offset > m_size || bytes > m_size - offset || offset % align != 0)
            return false;
        // Noted even when `bytes` is 0, so the offset of an empty table is moved and restored like
        // any other.
        Note(at);
        *table = offset;
        return true;
    }
    // As Table, but a stored 0 means none: nothing is moved and *table is 0.
    bool NullableTable(uint32_t at, uint64_t bytes, uint32_t align, uint32_t* table)
    {
        *table = 0;
        // The raw word is tested, not the offset: a null is still 0 in a fixed-up image, where a
        // table at offset 0 would read as the base.
        return Word(at) == 0 || Table(at, bytes, align, table);
    }
    // An offset of a table this image does not say the size of: inside it or at its end.
    bool Offset(uint32_t at)
    {
        uint32_t unused;
        return Table(at, 0, 1, &unused);
    }
    bool NullableOffset(uint32_t at) { return Word(at) == 0 || Offset(at); }
    // A NUL-terminated text that ends inside the image.
    bool Text(uint32_t at)
    {
        const uint32_t offset = OffsetAt(at);
        if (offset >= m_size || std::memchr(m_bytes + offset, 0, m_size - offset) == nullptr)
            return false;
        Note(at);
        return true;
    }
    bool NullableText(uint32_t at) { return Word(at) == 0 || Text(at); }

    bool Sprite(uint32_t at);

    const uint8_t* m_bytes;
    uint32_t m_size;
    // 0 for an image as stored, the block's address once its words have been moved.
    uint32_t m_base;
    std::vector<uint32_t>* m_sites;
};

// Walks the definition at `at`, whose own bytes Run has checked as part of the sprite table. A
// false return can leave words already noted; CollectRelocations drops them.
bool ImageWalk::Sprite(uint32_t at)
{
    const uint32_t children = Byte(at + 0x01);
    const uint32_t shapes = Byte(at + 0x02);
    const uint32_t texts = Byte(at + 0x03);
    const uint32_t groups = Byte(at + 0x04);
    const uint32_t labels = Byte(at + 0x05);
    const uint32_t timeline = Half(at + 0x08);
    const uint32_t frames = Half(at + 0x0A);
    // The definition's file reference is stored as 0: the header.
    if (OffsetAt(at + 0x14) != 0)
        return false;
    Note(at + 0x14);
    uint32_t groupTable, maskTable, frameTable, childTable, childNames, shapeTable, textTable, textNames, labelNames,
        labelFrames;
    // A 0 in one of these words is taken as offset 0 and gets moved, unlike in the nullable ones
    // further down. The mask table takes 12 bytes per group in each frame, so 2 frames of 3 groups
    // need 72.
    if (!Table(at + 0x1C, uint64_t(groups) * sizeof(PliskDrawGroup), 1, &groupTable) ||
        !Table(at + 0x20, uint64_t(frames) * groups * 12, 4, &maskTable) ||
        !Table(at + 0x24, uint64_t(frames) * sizeof(PliskFrameRecord), 4, &frameTable) ||
        !Table(at + 0x2C, uint64_t(children) * 2, 2, &childTable) ||
        !Table(at + 0x30, uint64_t(children) * sizeof(PliskNameRecord), 4, &childNames) ||
        !Table(at + 0x34, uint64_t(shapes) * sizeof(PliskShapeRecord), 2, &shapeTable) ||
        !Table(at + 0x38, uint64_t(texts) * sizeof(PliskTextRecord), 4, &textTable) ||
        !Table(at + 0x3C, uint64_t(texts) * sizeof(PliskNameRecord), 4, &textNames) ||
        !Table(at + 0x40, uint64_t(labels) * sizeof(PliskNameRecord), 4, &labelNames) ||
        !Table(at + 0x44, uint64_t(labels) * 2, 2, &labelFrames))
        return false;
    uint32_t remap;
    if (!NullableText(at + 0x48) || !NullableTable(at + 0x18, uint64_t(timeline) * 2, 2, &remap))
        return false;
    // The action table holds as many actions as the frame records reach.
    uint32_t actionsUsed = 0;
    for (uint32_t f = 0; f < frames; ++f)
    {
        const uint32_t record = frameTable + f * uint32_t(sizeof(PliskFrameRecord));
        const uint32_t transforms = Byte(record + 0x0E);
        const uint32_t colours = Byte(record + 0x0F);
        uint32_t unused;
        if (!Table(record + 0x10, transforms, 1, &unused) || !Table(record + 0x14, uint64_t(transforms) * 32, 4, &unused) ||
            !Table(record + 0x18, colours, 1, &unused) || !Table(record + 0x1C, uint64_t(colours) * 32, 4, &unused))
            return false;
        // A frame without actions does not count, whatever its start says. Start 3 with count 2
        // reaches 5, so the table must hold 5. The sum can go up to 510, hence the widening from
        // bytes.
        if (Byte(record + 0x0D) != 0)
            actionsUsed = std::max<uint32_t>(actionsUsed, uint32_t(Byte(record + 0x0C)) + Byte(record + 0x0D));
    }
    uint32_t actions;
    if (!NullableTable(at + 0x28, uint64_t(actionsUsed) * sizeof(PliskAction), 2, &actions))
        return false;
    // NullableTable lets a null through without looking at the size, so an absent table has to be
    // refused here once a frame uses actions.
    if (actions == 0 && Word(at + 0x28) == 0 && actionsUsed != 0)
        return false;
    for (uint32_t i = 0; i < children; ++i)
        if (!Text(childNames + i * 8 + 4))
            return false;
    for (uint32_t i = 0; i < texts; ++i)
        if (!Text(textTable + i * uint32_t(sizeof(PliskTextRecord)) + 4))
            return false;
    for (uint32_t i = 0; i < texts; ++i)
        if (!Text(textNames + i * 8 + 4))
            return false;
    for (uint32_t i = 0; i < labels; ++i)
        if (!Text(labelNames + i * 8 + 4))
            return false;
    return true;
}

bool ImageWalk::Run()
{
    // The header words below are read at fixed places with no check of their own, so the whole
    // header has to be there.
    if (m_bytes == nullptr || m_size < sizeof(PliskFileImage))
        return false;
    const uint32_t spriteCount = Word(0x0C);
    const uint32_t importCount = Word(0x14);
    const uint32_t fontCount = Word(0x28);
    const uint32_t pathCount = Word(0x30);
    const uint32_t eventCount = Word(0x3C);
    const uint32_t table48Count = Word(0x44);
    const uint32_t namedCount = Word(0x4C);
    const uint32_t table58Count = Word(0x54);
    // AssignNamedImport subtracts these two without looking again and would wrap if more were
    // named than exist.
    if (namedCount > importCount)
        return false;
    // A named-import table must be there whenever names are counted: un-fix walks them by the count.
    if (namedCount != 0 && Word(0x50) == 0)
        return false;
    uint32_t sprites, fonts, names, events, table48, importNames, table58, unused;
    // Counts are full 32-bit values here, so sizes are taken in 64 bits: 0x40000000 imports of 4
    // bytes would otherwise come to 0 and pass. The import slots themselves are not noted, as they
    // hold assigned values rather than offsets.
    if (!Table(0x10, uint64_t(spriteCount) * sizeof(PliskSpriteDefinition), 4, &sprites) ||
        !Table(0x18, uint64_t(importCount) * 4, 4, &unused) || !Offset(0x24) ||
        !Table(0x2C, uint64_t(fontCount) * sizeof(PliskFontEntry), 4, &fonts) ||
        !Table(0x34, uint64_t(pathCount) * sizeof(PliskNameRecord), 4, &names) || !Offset(0x38) ||
        !Table(0x40, uint64_t(eventCount) * sizeof(PliskEventRecord), 4, &events) ||
        !Table(0x48, uint64_t(table48Count) * 4, 4, &table48) ||
        !NullableTable(0x50, uint64_t(namedCount) * 4, 4, &importNames))
        return false;
    for (uint32_t s = 0; s < spriteCount; ++s)
        if (!Sprite(sprites + s * uint32_t(sizeof(PliskSpriteDefinition))))
            return false;
    for (uint32_t i = 0; i < fontCount; ++i)
        if (!Text(fonts + i * uint32_t(sizeof(PliskFontEntry))))
            return false;
    for (uint32_t i = 0; i < pathCount; ++i)
        if (!Text(names + i * 8 + 4))
            return false;
    // Each of an event's four words may be null; {0x24, 0, 0x10, 0} gives two words to move.
    for (uint32_t i = 0; i < eventCount; ++i)
        for (uint32_t w = 0; w < 4; ++w)
            if (!NullableOffset(events + i * 16 + w * 4))
                return false;
    for (uint32_t i = 0; i < table48Count; ++i)
        if (!Offset(table48 + i * 4))
            return false;
    if (!Table(0x58, uint64_t(table58Count) * 4, 4, &table58))
        return false;
    for (uint32_t i = 0; i < table58Count; ++i)
        if (!Offset(table58 + i * 4))
            return false;
    for (uint32_t i = 0; i < namedCount; ++i)
        if (!Text(importNames + i * 4))
            return false;
    // A word moved twice would not come back by one un-fix.
    std::vector<uint32_t> sorted(*m_sites);
    // Sorting puts equal places side by side. A copy is sorted, so the caller's list keeps the
    // order of the walk.
    std::sort(sorted.begin(), sorted.end());
    return std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end();
}
} // namespace

bool PliskFileResourceType::CollectRelocations(const void* record, uint32_t size, uint32_t base,
                                               std::vector<uint32_t>* sites)
{
    // Emptied here because the walk appends, and again on failure so that a caller does not get
    // part of a list to move by.
    sites->clear();
    ImageWalk walk(record, size, base, sites);
    if (walk.Run())
        return true;
    sites->clear();
    return false;
}

uint32_t PliskFileResourceType::NameHash(const char* text)
{
    // The text must be non-null and NUL-terminated; the NUL is not hashed.
    return Crc32Raw(text, int(std::strlen(text)));
}

void PliskFileResourceType::GetMemoryRequirements(ko::core::MemoryRequirements* out, const void* record) const
{
    (void)record;
    GetMemoryRequirementsOfSize(out, 0);
}

void PliskFileResourceType::GetMemoryRequirementsOfSize(ko::core::MemoryRequirements* out, uint32_t size)
{
    for (ko::core::MemoryRequirements::Pair& kind : out->kinds)
        kind = {0, 1};
    out->kinds[ko::core::MemoryKindMain] = {size, 16};
}

// Addition is modulo 2^32, so a delta of 0u - base subtracts the base. No site is checked here:
// the list has to come from a successful walk of this same image.
void PliskFileResourceType::Apply(void* record, const std::vector<uint32_t>& sites, uint32_t delta)
{
    uint8_t* bytes = static_cast<uint8_t*>(record);
    for (uint32_t at : sites)
    {
        uint32_t v;
        std::memcpy(&v, bytes + at, 4);
        v += delta;
        std::memcpy(bytes + at, &v, 4);
    }
}

// `base` is what the words count from now, `delta` what is added to them. The list is complete
// before the first word changes, so a refused image stays as it was.
bool PliskFileResourceType::Move(void* record, uint32_t size, uint32_t base, uint32_t delta)
{
    std::vector<uint32_t> sites;
    if (!CollectRelocations(record, size, base, &sites))
        return false;
    Apply(record, sites, delta);
    return true;
}

void PliskFileResourceType::Resolve(void* record, const ResourceDeltas& deltas)
{
    (void)record;
    (void)deltas;
}

void PliskFileResourceType::Unresolve(void* record, const ResourceDeltas& deltas)
{
    (void)record;
    (void)deltas;
}

bool PliskFileResourceType::FixUp(void* record)
{
    (void)record;
    return false;
}

// Turns stored offsets into addresses in place: with the main block at 0x10000000, a stored 0x60
// becomes 0x10000060. There is no return value; a refusal shows when FixUpWithin fails.
void PliskFileResourceType::ResolveWithin(void* record, const ResourceDeltas& deltas, uint32_t size)
{
    const uint32_t base = uint32_t(deltas[ko::core::MemoryKindMain]);
    std::vector<uint32_t> stored, moved;
    if (CollectRelocations(record, size, 0, &stored))
    {
        Apply(record, stored, base);
        // A moved word that the walk also reads as a count or an offset would send the un-fix
        // elsewhere: the image must read back the same from its new place.
        if (CollectRelocations(record, size, base, &moved) && moved == stored)
            return;
        // The undo goes by the first list, which names exactly the words that were changed; the
        // second may be empty or different.
        Apply(record, stored, 0u - base);
    }
    // Refused: a cleared header names nothing, so the fix-up fails the load and no walk follows it.
    if (record != nullptr && size >= sizeof(PliskFileImage))
        std::memset(record, 0, sizeof(PliskFileImage));
}

void PliskFileResourceType::UnresolveWithin(void* record, const ResourceDeltas& deltas, uint32_t size)
{
    const uint32_t base = uint32_t(deltas[ko::core::MemoryKindMain]);
    // Forgotten whether or not the move below goes through, so that AssignNamedImport cannot
    // follow words that are offsets again.
    if (record != nullptr && uint32_t(reinterpret_cast<uintptr_t>(record)) == m_lastMovie)
        m_lastMovie = m_lastMovieSize = 0;
    Move(record, size, base, 0u - base);
}

// Changes no byte of the image: its words must already be addresses counted from `record` itself,
// not from some other copy.
bool PliskFileResourceType::FixUpWithin(void* record, uint32_t size)
{
    std::vector<uint32_t> sites;
    // References are 32 bits wide, so an image placed above that range could not be named by its
    // own words.
    if (record == nullptr || !platform::FitsPtr32(record) ||
        !CollectRelocations(record, size, uint32_t(reinterpret_cast<uintptr_t>(record)), &sites))
        return false;
    m_lastMovie = uint32_t(reinterpret_cast<uintptr_t>(record));
    m_lastMovieSize = size;
    return true;
}

// `record` is where the bytes can be read now, while their words still count from the old base.
// The old base serves for arithmetic and is not read through.
void PliskFileResourceType::RelocateWithin(void* record, const uint32_t oldBases[ko::core::MemoryKindCount],
                                           const uint32_t newBases[ko::core::MemoryKindCount], uint32_t unused,
                                           uint32_t kind, const uint32_t sizes[ko::core::MemoryKindCount])
{
    (void)unused;
    if (kind != ko::core::MemoryKindMain)
        return;
    const uint32_t oldBase = oldBases[kind];
    const uint32_t newBase = newBases[kind];
    // The delta wraps when the block moves down: from 0x2000 to 0x1800 it is 0xFFFFF800, which
    // takes 0x2010 to 0x1810.
    if (Move(record, sizes[kind], oldBase, newBase - oldBase) && m_lastMovie == oldBase)
        m_lastMovie = newBase;
}

void PliskFileResourceType::Release(void* record)
{
    if (record != nullptr && uint32_t(reinterpret_cast<uintptr_t>(record)) == m_lastMovie)
        m_lastMovie = m_lastMovieSize = 0;
}

// Reads counts alone, which fix-up does not move, so a stored and a fixed-up file give the same
// answer. Four imports with two named give 4 - 2 + 1 = 3.
uint32_t PliskFileResourceType::GetCount(const void* record) const
{
    const PliskFileImage* file = static_cast<const PliskFileImage*>(record);
    if (file == nullptr || file->namedImportCount > file->importCount)
        return 0;
    return file->importCount - file->namedImportCount + 1;
}

bool PliskFileResourceType::GetImportSite(const void* record, uint32_t size, uint32_t base, uint32_t index,
                                          uint32_t* offset)
{
    if (record == nullptr || size < sizeof(PliskFileImage))
        return false;
    const PliskFileImage* file = static_cast<const PliskFileImage*>(record);
    if (file->namedImportCount > file->importCount)
        return false;
    const uint32_t unnamed = file->importCount - file->namedImportCount;
    // The geometry import sits in the header and takes the index just past the unnamed ones. With
    // 2 unnamed imports and a table at 0x200, index 1 gives 0x204, index 2 gives 0x1C and index 3
    // is refused.
    if (index == unnamed)
    {
        *offset = uint32_t(offsetof(PliskFileImage, geometryImport));
        return true;
    }
    const uint32_t imports = file->imports.Raw() - base;
    if (index > unnamed || imports > size || uint64_t(file->importCount) * 4 > size - imports)
        return false;
    *offset = imports + index * 4;
    return true;
}

// Matching is exact, case included, and the first of several equal names wins. The tables are used
// unchecked, on the strength of the walk FixUpWithin made before it recorded the movie.
bool PliskFileResourceType::AssignNamedImport(const char* name, uint32_t value)
{
    if (m_lastMovie == 0 || name == nullptr)
        return false;
    PliskFileImage* file = reinterpret_cast<PliskFileImage*>(uintptr_t(m_lastMovie));
    const uint32_t unnamed = file->importCount - file->namedImportCount;
    for (uint32_t i = 0; i < file->namedImportCount; ++i)
        if (std::strcmp(file->importNames.Get()[i].Get(), name) == 0)
        {
            // Named slots follow the unnamed ones: with 1 unnamed import and the names first and
            // second, "second" is i = 1 and goes to slot 2.
            file->imports.Get()[unnamed + i] = value;
            return true;
        }
    return false;
}
