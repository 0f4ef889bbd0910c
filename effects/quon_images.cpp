/*
 * Validates loaded effect and global-parameter data, then builds runtime blocks from it in a
 * linear arena, linked by 16-bit offsets instead of pointers. Reads go through a bounds-checked
 * reader, and the check functions walk the layout that the build functions later walk again.
 * CreateInstance drives the main path: head, parameter copy, value data, then per emitter its
 * module lists, whose entries come from the create functions in QuonModuleTable. A parent block
 * has to be taken before its children, because offsets are measured forward from it. A failed
 * build returns null without rewinding the arena. Slot lookup by name, name hashing, a text
 * builder and gamma encoding complete the file.
 */
#include "effects/quon_images.h"

#include <cmath>
#include <cstring>

#include "core/memory/linear_arena.h"
#include "effects/quon_emitters.h"
#include "effects/quon_initialisers.h"
#include "effects/quon_update_modules.h"
#include "effects/quon_render_modules.h"

using namespace QuonRuntime;

namespace
{
uint8_t* DefaultCreate(LinearArena* arena, const uint8_t*, uint32_t, const QuonCreationContext&)
{
    const uint32_t previous = arena->GetAlignment();
    arena->SetAlignment(16);
    auto* block = static_cast<uint8_t*>(arena->Allocate(16));
    arena->SetAlignment(previous);
    if (block != nullptr)
        std::memset(block, 0, 16);
    return block;
}
bool DefaultRun(uint8_t*, QuonModuleContext*)
{
    return false;
}
uint32_t VersionOne()
{
    return 1;
}
uint32_t VersionTwo()
{
    return 2;
}
uint32_t VersionThree()
{
    return 3;
}

// A name's position is its module number. Effect data stores that number as a byte and both list
// walkers index by it, so reordering or inserting a name changes what existing data means.
const char* const kModuleNames[kQuonModuleTypes] = {
    "EmitterConePlus",
    "EmitterNull",
    "EmitterTrail",
    "EmitterWheelContacts",
    "EmitterWheelContactPlus",
    "Initialise2dRotation",
    "Initialise3dRotation",
    "InitialiseAgeAndLifetime",
    "InitialiseAndSubmitLight",
    "InitialiseAndSubmitLightLocalSpace",
    "InitialiseBakedLighting",
    "InitialiseCollisionRadius",
    "InitialiseColourBasedOnIntensity",
    "InitialiseIntensity",
    "InitialiseRadius",
    "InitialisePosOffset",
    "InitialisePosVelToWorldSpace",
    "InitialisePosVelToWorldSpaceWithLocalTransform",
    "InitialiseVelocityInheritance",
    "ParametricEmitterVolume",
    "ParametricEmitterVolumeSubUV",
    "ParametricPosVelToWorldSpace",
    "ParametricPosVelToWorldSpaceWithLocalTransform",
    "ParametricSetColour",
    "ParametricSetColourGradient",
    "ParametricSetSubUV",
    "Update3dRotation",
    "UpdateAge",
    "UpdateAndSubmitLight",
    "UpdateBindings",
    "UpdateParametric2dRotation",
    "UpdateParametric2dRotationAlignToVelocity",
    "UpdateParametricColour",
    "UpdateParametricFadeOverDistance",
    "UpdateParametricLighting",
    "UpdateParametricLightingWithTunnels",
    "UpdateParametricRadius",
    "UpdatePosVel",
    "UpdatePosVelWithBouncePlane",
    "UpdatePosVelWithWorldCollision",
    "UpdateTrail",
    "UpdateWheelBindings",
    "Render3dSprite",
    "Render3dSpriteSubUV",
    "RenderLightBeam",
    "RenderMesh",
    "RenderMeshNoPaintColour",
    "RenderSprite",
    "RenderSpriteMotionBlur",
    "RenderSpriteSubUV",
    "RenderTrail",
};

// Bounds-checked reads of loaded effect data; the first failure sticks.
struct Reader
{
    const uint8_t* bytes;
    uint32_t size;
    // Goes from true to false once and is not set back. A caller may therefore do several reads in
    // a row and test it afterwards.
    bool ok = true;

    // Returns the sticky flag, not just the result for this range, so after one failure a valid
    // range is refused too. A length of 0 passes for any position up to and including `size`.
    bool Range(uint32_t at, uint32_t length)
    {
        // Comparing against `size - at` avoids the wrap that `at + length` could have: with size
        // 100, at 90 and length 20, 20 > 10 fails. The first test keeps the subtraction from going
        // below zero.
        if (at > size || length > size - at)
            ok = false;
        return ok;
    }
    // These readers give 0 on failure, so a 0 may be real data or a failed read; only `ok` tells
    // them apart.
    uint8_t U8(uint32_t at) { return Range(at, 1) ? bytes[at] : 0; }
    uint16_t U16(uint32_t at) { return Range(at, 2) ? ReadU16(bytes + at) : 0; }
    uint32_t U32(uint32_t at) { return Range(at, 4) ? ReadU32(bytes + at) : 0; }
};

// Allocates with a temporary alignment and restores the arena's own, even when the allocation
// fails. The bytes are not cleared here, so callers zero or overwrite what they need.
uint8_t* Take(LinearArena* arena, uint32_t size, uint32_t alignment)
{
    const uint32_t previous = arena->GetAlignment();
    arena->SetAlignment(alignment);
    auto* block = static_cast<uint8_t*>(arena->Allocate(size));
    arena->SetAlignment(previous);
    return block;
}

// The offset of `p` from `base` when it fits a u16 field, else a value that fails the build.
bool OffsetOf(const uint8_t* base, const uint8_t* p, uint32_t* out)
{
    // A block below `base` wraps to a huge unsigned distance and is refused. The limit is tested
    // on the full-width distance, since the narrowed copy in `out` could look small. `out` is
    // written even when the result is false.
    const uintptr_t d = uintptr_t(p - base);
    *out = uint32_t(d);
    return d <= kQuonImageLimit;
}

// Where a parameter descriptor lies and how long it is. Its layout is an 8-byte header, one type
// byte per parameter, then the zero-terminated names in the same order.
struct ParameterBlock
{
    uint32_t at = 0;
    uint8_t count = 0;
    uint16_t length = 0;
};

// Fills `out` and proves the whole descriptor readable, so later code may scan its names. A
// missing terminator returns false but leaves the reader's flag true, so callers must test the
// return value and not only `ok`.
bool ReadBlock(Reader& r, uint32_t at, ParameterBlock* out)
{
    out->at = at;
    out->count = r.U8(at);
    out->length = r.U16(at + 2);
    // The smallest legal length is the header plus the type bytes. The full range is proven here
    // because the name scan below uses raw pointers.
    if (!r.ok || out->length < 8u + out->count || !r.Range(at, out->length))
        return false;
    // Every name ends inside the descriptor.
    uint32_t p = at + 8 + out->count;
    // With count 2 and length 20, names start 10 bytes in and share 10 bytes: "Age" and "Speed"
    // with their terminators take 4 + 6 and just fit.
    const uint32_t end = at + out->length;
    for (uint32_t i = 0; i < out->count; ++i)
    {
        const void* zero = p < end ? std::memchr(r.bytes + p, 0, end - p) : nullptr;
        if (zero == nullptr)
            return false;
        // Steps past the terminator. After the last name this may equal `end`, which the `p < end`
        // test turns into a failure if another name is still expected.
        p = uint32_t(static_cast<const uint8_t*>(zero) - r.bytes) + 1;
    }
    return true;
}

// The descriptor at `at` and its handle table (u32 per name).
bool CheckDescriptor(Reader& r, uint32_t at, uint32_t table, uint32_t* valueBytes)
{
    // The table needs 4 bytes per parameter, so `count` has to be read before its range can be
    // tested.
    ParameterBlock block;
    if (!ReadBlock(r, at, &block) || !r.Range(table, 4u * block.count))
        return false;
    *valueBytes = r.U16(at + 4);
    return r.ok;
}

// A module list definition: its tables, module numbers and initialiser slots.
bool CheckModuleList(Reader& r, uint32_t at)
{
    if (!r.Range(at, 8))
        return false;
    // Both offsets count from the start of the list definition, not from the start of the data.
    const uint32_t entries = at + r.U16(at);
    const uint32_t records = at + r.U16(at + 2);
    const uint32_t groups = r.U8(at + 4), modules = r.U8(at + 5), recordCount = r.U8(at + 6),
                   slots = r.U8(at + 7);
    // Group words follow the 8-byte header directly, two bytes each; entries have a fixed 6 bytes
    // and can be checked as one range.
    if (!r.Range(at, 8 + 2 * groups) || !r.Range(entries, 6 * modules))
        return false;
    for (uint32_t i = 0; i < modules; ++i)
    {
        // The module number must be a valid table index, and the description must start within the
        // data; its length is left to the module's create function. Slot numbers are added as
        // 32-bit values, so 200 + 100 gives 300 and not a wrapped byte. First slot 3 with count 2
        // is refused in a list of 4 slots.
        const uint32_t e = entries + 6 * i;
        if (r.U8(e + QuonImage::kEntryModule) >= kQuonModuleTypes || !r.Range(at + r.U16(e), 0) ||
            uint32_t(r.U8(e + QuonImage::kEntryFirstSlot)) + r.U8(e + QuonImage::kEntrySlotCount) > slots)
            return false;
    }
    // Records vary in length, so they can only be walked from the first one, checking each before
    // its count is trusted to reach the next.
    uint32_t e = records;
    for (uint32_t i = 0; i < recordCount; ++i)
    {
        if (!r.Range(e, sizeof(QuonInitialiserRecord)) || r.U8(e + QuonImage::kRecordModule) >= kQuonModuleTypes ||
            !r.Range(at + r.U16(e), 0))
            return false;
        const uint32_t count = r.U8(e + QuonImage::kRecordSlots);
        if (!r.Range(e + 4, count))
            return false;
        // Raw indexing is allowed here because the range of all `count` slot bytes was tested just
        // above.
        for (uint32_t k = 0; k < count; ++k)
            if (r.bytes[e + 4 + k] >= slots)
                return false;
        // A record is 4 bytes plus one per slot, rounded up to an even size: 2 slots give 6, 3
        // slots give 8. BuildModuleList must step in the same way.
        e += (4 + count + 1) & ~1u;
    }
    return r.ok;
}

// An emitter definition: its layout table, both lists, and a capacity its storage can hold.
bool CheckEmitter(Reader& r, uint32_t at)
{
    if (!r.Range(at, sizeof(QuonEmitterDefinition)))
        return false;
    // The layout table holds its own length at +2, so its first 4 bytes are tested before that
    // length is used.
    const uint32_t layout = at + r.U16(at + QuonImage::kDefinitionLayout);
    if (!r.Range(layout, 4) || !r.Range(layout, r.U16(layout + 2)))
        return false;
    if (!CheckModuleList(r, at + r.U16(at + QuonImage::kDefinitionSimulation)) ||
        !CheckModuleList(r, at + r.U16(at + QuonImage::kDefinitionRender)))
        return false;
    const uint32_t ringBytes = r.U16(at + QuonImage::kDefinitionRingBytes);
    const uint8_t flags = r.U8(at + QuonImage::kDefinitionFlags);
    // Kept in 64 bits so that the multiplication by 4 below cannot wrap; a capacity of 0x40000000
    // would become 0 in 32 bits.
    const uint64_t capacity = r.U32(at + QuonImage::kDefinitionPerBlock);
    // A spawner gets no particle storage in BuildEmitter, so its capacity is not measured against
    // any.
    if ((flags & QuonImage::kFlagSpawner) != 0)
        return r.ok;
    // Four bytes a particle at the least: the smallest stream.
    const uint64_t room = (flags & QuonImage::kFlagChunked) != 0 ? kQuonBlockStreamBytes
                          : ringBytes >= 16                       ? ringBytes - 16u
                                                                  : 0u;
    // The ring's first 16 bytes are not counted as particle room. A ring of 116 bytes leaves 100
    // and so allows at most 25 particles; one of 16 bytes or fewer allows only capacity 0.
    return r.ok && capacity * 4 <= room;
}

// Position of a name in the block's name list, or -1.
int32_t FindName(Reader& r, const ParameterBlock& block, const char* name)
{
    // Expects a block that ReadBlock accepted. Names are walked in order because they have no
    // index, and with duplicates the first match wins.
    uint32_t p = block.at + 8 + block.count;
    const uint32_t end = block.at + block.length;
    const size_t nameLength = std::strlen(name);
    for (uint32_t i = 0; i < block.count; ++i)
    {
        const void* zero = p < end ? std::memchr(r.bytes + p, 0, end - p) : nullptr;
        if (zero == nullptr)
            return -1;
        const uint32_t length = uint32_t(static_cast<const uint8_t*>(zero) - (r.bytes + p));
        // Comparing lengths first makes the match exact: "Age" does not match "AgeMax", and memcmp
        // stays inside the stored name.
        if (length == nameLength && std::memcmp(r.bytes + p, name, length) == 0)
            return int32_t(i);
        p += length + 1;
    }
    return -1;
}

// Shared lookup for effects and globals, which differ only in the header field holding the handle
// table's offset. It starts by setting `reference` to kQuonNoSlot, so a failed lookup leaves that
// value; `type` is optional and is written only on success.
bool FindSlot(const QuonData& data, uint32_t tableOffsetField, uint32_t* reference, const char* name,
              uint8_t* type)
{
    *reference = kQuonNoSlot;
    if (data.bytes == nullptr || name == nullptr)
        return false;
    Reader r{data.bytes, data.size};
    ParameterBlock block;
    if (!ReadBlock(r, 16, &block))
        return false;
    const int32_t position = FindName(r, block, name);
    if (position < 0)
        return false;
    // The position selects from two parallel arrays. For position 2 the handle is at table + 8,
    // and the type byte at 16 + 8 + 2 = 26.
    const uint32_t table = r.U16(tableOffsetField);
    const uint32_t value = r.U32(table + 4 * uint32_t(position));
    const uint8_t kind = r.U8(block.at + 8 + uint32_t(position));
    if (!r.ok)
        return false;
    *reference = value;
    if (type != nullptr)
        *type = kind;
    return true;
}

// Builds a 16-byte head, a copy of the descriptor and a zeroed value area. The head stores the
// offsets of the value area and of the image's end, while the copy's place is not recorded. A
// value offset of 0 means there is no value area, which CreateInstance and InterfaceSetValueBytes
// both rely on.
uint8_t* BuildParameterImage(LinearArena* arena, const uint8_t* block, uint32_t length, uint32_t dataSize)
{
    uint8_t* head = Take(arena, 16, 16);
    if (head == nullptr)
        return nullptr;
    uint8_t* copy = Take(arena, length, 16);
    if (copy == nullptr)
        return nullptr;
    std::memcpy(copy, block, length);
    uint32_t dataOffset = 0;
    if (dataSize != 0)
    {
        uint8_t* dataBlock = Take(arena, dataSize, 16);
        if (dataBlock == nullptr)
            return nullptr;
        std::memset(dataBlock, 0, dataSize);
        if (!OffsetOf(head, dataBlock, &dataOffset))
            return nullptr;
    }
    // Read after the last Take, so the cursor marks the end of everything that belongs to this
    // image.
    uint32_t end = 0;
    if (!OffsetOf(head, static_cast<uint8_t*>(arena->GetCursor()), &end))
        return nullptr;
    WriteU16(head, dataOffset);
    WriteU16(head + 2, end);
    WriteU32(head + 4, 0);
    std::memset(head + 8, 0, 8);
    return head;
}

// A module list image and its module instances; null when anything fails.
uint8_t* BuildModuleList(LinearArena* arena, Reader& r, uint32_t at, const QuonCreationContext& context)
{
    // Offsets in the source count from the definition at `at`; those written below count from the
    // new list, so they are recomputed and not copied.
    const uint32_t entries = at + r.U16(at);
    const uint32_t shared = at + r.U16(at + 2);
    const uint32_t groups = r.U8(at + 4);
    const uint32_t modules = r.U8(at + 5);
    const uint32_t sharedCount = r.U8(at + 6);
    const uint32_t slots = r.U8(at + 7);
    if (!r.Range(at, 8 + 2 * groups) || !r.Range(entries, 6 * modules))
        return nullptr;
    // With 2 groups, 3 modules and 4 slots, entries start at 12, slots at 12 + 18 = 30, and the
    // list takes 30 + 16 = 46 bytes.
    const uint32_t entryTable = 8 + 2 * groups;
    const uint32_t slotTable = entryTable + 6 * modules;
    uint8_t* list = Take(arena, slotTable + 4 * slots, 2);
    if (list == nullptr)
        return nullptr;
    // Clearing matters for the slot table: a slot that no record names keeps offset 0.
    std::memset(list, 0, slotTable + 4 * slots);
    WriteU16(list + QuonImage::kListEntries, entryTable);
    WriteU16(list + QuonImage::kListSlots, slots != 0 ? slotTable : 0);
    list[QuonImage::kListGroups] = uint8_t(groups);
    list[QuonImage::kListModules] = uint8_t(modules);
    list[QuonImage::kListShared] = uint8_t(sharedCount);
    list[QuonImage::kListSlotCount] = uint8_t(slots);
    std::memcpy(list + QuonImage::kListGroupWords, r.bytes + at + 8, 2 * groups);

    // Creates one module instance and gives its offset from the list. The type is tested before it
    // indexes the table. The create function receives the bytes left from its description to the
    // end of the data, which is its only bound. A null instance or an offset that is too large
    // fails the whole list.
    auto create = [&](uint32_t description, uint8_t type, uint32_t* offset)
    {
        if (type >= kQuonModuleTypes || !r.Range(description, 0))
            return false;
        uint8_t* instance =
            QuonModuleTable[type].create(arena, r.bytes + description, r.size - description, context);
        return instance != nullptr && OffsetOf(list, instance, offset);
    };
    for (uint32_t i = 0; i < modules; ++i)
    {
        const uint32_t e = entries + 6 * i;
        const uint8_t type = r.U8(e + 2);
        uint32_t offset = 0;
        if (!create(at + r.U16(e), type, &offset))
            return nullptr;
        uint8_t* out = list + entryTable + 6 * i;
        WriteU16(out, offset);
        // Only the 2-byte offset differs from the source entry; the other 4 bytes, starting with
        // the module number, are carried over as they are.
        std::memcpy(out + 2, r.bytes + e + 2, 4);
    }
    // Shared instances are created after those of the entries, so they lie behind them in the
    // arena.
    uint32_t e = shared;
    for (uint32_t i = 0; i < sharedCount; ++i)
    {
        const uint32_t description = at + r.U16(e);
        const uint8_t type = r.U8(e + 2);
        const uint32_t count = r.U8(e + 3);
        if (!r.Range(e + 4, count))
            return nullptr;
        // Created once, whatever the number of slots it fills.
        uint32_t offset = 0;
        if (!create(description, type, &offset))
            return nullptr;
        for (uint32_t s = 0; s < count; ++s)
        {
            const uint32_t slot = r.bytes[e + 4 + s];
            if (slot >= slots)
                return nullptr;
            // Slots hold 4 bytes: the instance offset, the module type, and a last byte left at
            // zero. If two records name the same slot, the later one replaces the earlier.
            uint8_t* out = list + slotTable + 4 * slot;
            WriteU16(out, offset);
            out[2] = type;
        }
        e += (4 + count + 1) & ~1u;
    }
    // The header reads at the top were not tested one by one; a failed one shows up here through
    // the sticky flag.
    return r.ok ? list : nullptr;
}

// Takes the emitter's blocks in a fixed order: header, update list, render list, layout copy and,
// for ring storage only, the ring. Offsets are relative to the emitter, so the whole emitter has
// to stay within kQuonImageLimit.
uint8_t* BuildEmitter(LinearArena* arena, Reader& r, uint32_t at, const QuonCreationContext& context)
{
    if (!r.Range(at, sizeof(QuonEmitterDefinition)))
        return nullptr;
    const uint32_t copied = at + r.U16(at + QuonImage::kDefinitionLayout);
    const uint32_t updateList = at + r.U16(at + QuonImage::kDefinitionSimulation);
    const uint32_t renderList = at + r.U16(at + QuonImage::kDefinitionRender);
    const uint32_t ringBytes = r.U16(at + QuonImage::kDefinitionRingBytes);
    const uint8_t flags = r.U8(at + QuonImage::kDefinitionFlags);
    const uint32_t unit = r.U32(at + QuonImage::kDefinitionPerBlock);
    const uint32_t limit = r.U32(at + QuonImage::kDefinitionLimit);
    const uint32_t copiedLength = r.U16(copied + 2);
    if (!r.Range(copied, copiedLength))
        return nullptr;

    uint8_t* emitter = Take(arena, QuonImage::kEmitterBytes, 4);
    if (emitter == nullptr)
        return nullptr;
    // Fields that a storage kind doesn't set must read as zero, so the header is cleared before
    // the branches below.
    std::memset(emitter, 0, QuonImage::kEmitterBytes);
    emitter[QuonImage::kFlags] = flags;
    WriteU32(emitter + QuonImage::kCapacityUnit, unit);
    // The spawner flag takes precedence: with both flags set the emitter counts as a spawner and
    // gets no chunk limit. With neither set it uses a ring.
    const bool spawner = (flags & QuonImage::kFlagSpawner) != 0;
    const bool chunked = !spawner && (flags & QuonImage::kFlagChunked) != 0;
    if (spawner)
        emitter[QuonImage::kStorage] = 255;
    else if (chunked)
        WriteU32(emitter + QuonImage::kChunkLimit, limit);

    // The update list's offset is not stored, unlike the render list's. Its place follows only
    // from being the first block taken after the emitter header, so no other Take may come before
    // this call.
    if (BuildModuleList(arena, r, updateList, context) == nullptr)
        return nullptr;
    uint8_t* render = BuildModuleList(arena, r, renderList, context);
    uint32_t offset = 0;
    if (render == nullptr || !OffsetOf(emitter, render, &offset))
        return nullptr;
    WriteU16(emitter + QuonImage::kRenderList, offset);
    // The layout table is copied whole, using the length from its own second field.
    uint8_t* block = Take(arena, copiedLength, 4);
    if (block == nullptr || !OffsetOf(emitter, block, &offset))
        return nullptr;
    std::memcpy(block, r.bytes + copied, copiedLength);
    WriteU16(emitter + QuonImage::kCopiedBlock, offset);
    if (!spawner && !chunked)
    {
        uint8_t* ring = Take(arena, ringBytes, 16);
        if (ring == nullptr || !OffsetOf(emitter, ring, &offset))
            return nullptr;
        // Just the ring's leading 16 bytes are cleared, or fewer for a smaller ring; the particle
        // area behind them keeps whatever the arena held.
        std::memset(ring, 0, ringBytes < 16 ? ringBytes : 16);
        WriteU16(emitter + QuonImage::kStorage, offset);
    }
    if (!OffsetOf(emitter, static_cast<uint8_t*>(arena->GetCursor()), &offset))
        return nullptr;
    // Taken from the cursor last, so it covers the module instances and the ring as well as the
    // header.
    WriteU16(emitter + QuonImage::kEmitterEnd, offset);
    return emitter;
}
} // namespace

// Indexed by the module number from effect data. The create function is called while lists are
// built, so the table must be filled before the first CreateInstance.
QuonModuleDescriptor QuonModuleTable[kQuonModuleTypes];

namespace
{
// Fills the table during static initialisation. C++ gives no order between this and static objects
// in other translation units, so their constructors should not rely on the table.
struct TableInit
{
    TableInit() { ResetQuonModuleTable(); }
} g_tableInit;
} // namespace

// Puts every entry back to its built-in functions. The loop first gives each entry the default
// functions, so one without its own assignment below would still have something callable; the
// indexed assignments then replace them.
void ResetQuonModuleTable()
{
    for (uint32_t i = 0; i < kQuonModuleTypes; ++i)
    {
        // EmitterConePlus's parameters are in their third layout; EmitterWheelContactPlus's and
        // RenderSpriteMotionBlur's in their second.
        const QuonModuleVersion version = i == 0 ? VersionThree : i == 4 || i == 48 ? VersionTwo : VersionOne;
        QuonModuleTable[i] = QuonModuleDescriptor{kModuleNames[i], DefaultCreate, DefaultRun, version};
    }
    QuonModuleTable[0] = {kModuleNames[0], QuonEmitters::CreateConePlus, QuonEmitters::ExecuteConePlus,
                          VersionThree};
    QuonModuleTable[1] = {kModuleNames[1], QuonEmitters::CreateNull, QuonEmitters::ExecuteNull, VersionOne};
    QuonModuleTable[2] = {kModuleNames[2], QuonEmitters::CreateTrail, QuonEmitters::ExecuteTrail, VersionOne};
    QuonModuleTable[3] = {kModuleNames[3], QuonEmitters::CreateWheelContacts,
                          QuonEmitters::ExecuteWheelContacts, VersionOne};
    QuonModuleTable[4] = {kModuleNames[4], QuonEmitters::CreateWheelContactPlus,
                          QuonEmitters::ExecuteWheelContactPlus, VersionTwo};
    QuonModuleTable[5] = {kModuleNames[5], QuonInitialisers::Create2dRotation,
                          QuonInitialisers::Execute2dRotation, VersionOne};
    QuonModuleTable[6] = {kModuleNames[6], QuonInitialisers::Create3dRotation,
                          QuonInitialisers::Execute3dRotation, VersionOne};
    QuonModuleTable[7] = {kModuleNames[7], QuonInitialisers::CreateAgeAndLifetime,
                          QuonInitialisers::ExecuteAgeAndLifetime, VersionOne};
    QuonModuleTable[8] = {kModuleNames[8], QuonInitialisers::CreateLight, QuonInitialisers::ExecuteLight,
                          VersionOne};
    // Uses the same create function as entry 8 and differs in the execute function, so a change to
    // CreateLight's instance layout has to suit both.
    QuonModuleTable[9] = {kModuleNames[9], QuonInitialisers::CreateLight,
                          QuonInitialisers::ExecuteLightLocalSpace, VersionOne};
    QuonModuleTable[10] = {kModuleNames[10], QuonInitialisers::CreateBakedLighting,
                           QuonInitialisers::ExecuteBakedLighting, VersionOne};
    QuonModuleTable[11] = {kModuleNames[11], QuonInitialisers::CreateCollisionRadius,
                           QuonInitialisers::ExecuteCollisionRadius, VersionOne};
    QuonModuleTable[12] = {kModuleNames[12], QuonInitialisers::CreateColourBasedOnIntensity,
                           QuonInitialisers::ExecuteColourBasedOnIntensity, VersionOne};
    QuonModuleTable[13] = {kModuleNames[13], QuonInitialisers::CreateIntensity,
                           QuonInitialisers::ExecuteIntensity, VersionOne};
    QuonModuleTable[14] = {kModuleNames[14], QuonInitialisers::CreateRadius, QuonInitialisers::ExecuteRadius,
                           VersionOne};
    QuonModuleTable[15] = {kModuleNames[15], QuonInitialisers::CreatePosOffset,
                           QuonInitialisers::ExecutePosOffset, VersionOne};
    QuonModuleTable[16] = {kModuleNames[16], QuonInitialisers::CreatePosVelToWorldSpace,
                           QuonInitialisers::ExecutePosVelToWorldSpace, VersionOne};
    QuonModuleTable[17] = {kModuleNames[17], QuonInitialisers::CreatePosVelToWorldSpaceWithLocalTransform,
                           QuonInitialisers::ExecutePosVelToWorldSpaceWithLocalTransform, VersionOne};
    QuonModuleTable[18] = {kModuleNames[18], QuonInitialisers::CreateVelocityInheritance,
                           QuonInitialisers::ExecuteVelocityInheritance, VersionOne};
    QuonModuleTable[19] = {kModuleNames[19], QuonUpdateModules::CreateParametricEmitterVolume,
                           QuonUpdateModules::ExecuteParametricEmitterVolume, VersionOne};
    QuonModuleTable[20] = {kModuleNames[20], QuonUpdateModules::CreateParametricEmitterVolumeSubUV,
                           QuonUpdateModules::ExecuteParametricEmitterVolumeSubUV, VersionOne};
    QuonModuleTable[21] = {kModuleNames[21], QuonUpdateModules::CreateParametricPosVelToWorldSpace,
                           QuonUpdateModules::ExecuteParametricPosVelToWorldSpace, VersionOne};
    QuonModuleTable[22] = {kModuleNames[22],
                           QuonUpdateModules::CreateParametricPosVelToWorldSpaceWithLocalTransform,
                           QuonUpdateModules::ExecuteParametricPosVelToWorldSpaceWithLocalTransform,
                           VersionOne};
    QuonModuleTable[23] = {kModuleNames[23], QuonUpdateModules::CreateParametricSetColour,
                           QuonUpdateModules::ExecuteParametricSetColour, VersionOne};
    QuonModuleTable[24] = {kModuleNames[24], QuonUpdateModules::CreateParametricSetColourGradient,
                           QuonUpdateModules::ExecuteParametricSetColourGradient, VersionOne};
    QuonModuleTable[25] = {kModuleNames[25], QuonUpdateModules::CreateParametricSetSubUV,
                           QuonUpdateModules::ExecuteParametricSetSubUV, VersionOne};
    QuonModuleTable[26] = {kModuleNames[26], QuonUpdateModules::CreateUpdate3dRotation,
                           QuonUpdateModules::ExecuteUpdate3dRotation, VersionOne};
    QuonModuleTable[27] = {kModuleNames[27], QuonUpdateModules::CreateUpdateAge,
                           QuonUpdateModules::ExecuteUpdateAge, VersionOne};
    QuonModuleTable[28] = {kModuleNames[28], QuonUpdateModules::CreateUpdateAndSubmitLight,
                           QuonUpdateModules::ExecuteUpdateAndSubmitLight, VersionOne};
    QuonModuleTable[29] = {kModuleNames[29], QuonUpdateModules::CreateUpdateBindings,
                           QuonUpdateModules::ExecuteUpdateBindings, VersionOne};
    QuonModuleTable[30] = {kModuleNames[30], QuonUpdateModules::CreateUpdateParametric2dRotation,
                           QuonUpdateModules::ExecuteUpdateParametric2dRotation, VersionOne};
    QuonModuleTable[31] = {kModuleNames[31],
                           QuonUpdateModules::CreateUpdateParametric2dRotationAlignToVelocity,
                           QuonUpdateModules::ExecuteUpdateParametric2dRotationAlignToVelocity, VersionOne};
    QuonModuleTable[32] = {kModuleNames[32], QuonUpdateModules::CreateUpdateParametricColour,
                           QuonUpdateModules::ExecuteUpdateParametricColour, VersionOne};
    QuonModuleTable[33] = {kModuleNames[33], QuonUpdateModules::CreateUpdateParametricFadeOverDistance,
                           QuonUpdateModules::ExecuteUpdateParametricFadeOverDistance, VersionOne};
    QuonModuleTable[34] = {kModuleNames[34], QuonUpdateModules::CreateUpdateParametricLighting,
                           QuonUpdateModules::ExecuteUpdateParametricLighting, VersionOne};
    QuonModuleTable[35] = {kModuleNames[35], QuonUpdateModules::CreateUpdateParametricLightingWithTunnels,
                           QuonUpdateModules::ExecuteUpdateParametricLightingWithTunnels, VersionOne};
    QuonModuleTable[36] = {kModuleNames[36], QuonUpdateModules::CreateUpdateParametricRadius,
                           QuonUpdateModules::ExecuteUpdateParametricRadius, VersionOne};
    QuonModuleTable[37] = {kModuleNames[37], QuonUpdateModules::CreateUpdatePosVel,
                           QuonUpdateModules::ExecuteUpdatePosVel, VersionOne};
    QuonModuleTable[38] = {kModuleNames[38], QuonUpdateModules::CreateUpdatePosVelWithBouncePlane,
                           QuonUpdateModules::ExecuteUpdatePosVelWithBouncePlane, VersionOne};
    QuonModuleTable[39] = {kModuleNames[39], QuonUpdateModules::CreateUpdatePosVelWithWorldCollision,
                           QuonUpdateModules::ExecuteUpdatePosVelWithWorldCollision, VersionOne};
    QuonModuleTable[41] = {kModuleNames[41], QuonUpdateModules::CreateUpdateWheelBindings,
                           QuonUpdateModules::ExecuteUpdateWheelBindings, VersionOne};
    using namespace QuonRenderModules;
    // Entry 40 comes from the render modules' namespace, unlike its neighbours, hence its place
    // after the using-directive. The index alone decides the entry, so the order of the
    // assignments is free.
    QuonModuleTable[40] = {kModuleNames[40], CreateUpdateTrail, ExecuteUpdateTrail, VersionOne};
    // Entries 42, 43, 47 and 49 share ExecuteSprite, and 45 and 46 share ExecuteRenderMesh. Their
    // create functions must therefore leave instances that the shared function can read.
    QuonModuleTable[42] = {kModuleNames[42], CreateRender3dSprite, ExecuteSprite, VersionOne};
    QuonModuleTable[43] = {kModuleNames[43], CreateRender3dSpriteSubUV, ExecuteSprite, VersionOne};
    QuonModuleTable[44] = {kModuleNames[44], CreateRenderLightBeam, ExecuteRenderLightBeam, VersionOne};
    QuonModuleTable[45] = {kModuleNames[45], CreateRenderMesh, ExecuteRenderMesh, VersionOne};
    QuonModuleTable[46] = {kModuleNames[46], CreateRenderMeshNoPaintColour, ExecuteRenderMesh, VersionOne};
    QuonModuleTable[47] = {kModuleNames[47], CreateRenderSprite, ExecuteSprite, VersionOne};
    QuonModuleTable[48] = {kModuleNames[48], CreateRenderSpriteMotionBlur, ExecuteRenderSpriteMotionBlur, VersionTwo};
    QuonModuleTable[49] = {kModuleNames[49], CreateRenderSpriteSubUV, ExecuteSprite, VersionOne};
    QuonModuleTable[50] = {kModuleNames[50], CreateRenderTrail, ExecuteRenderTrail, VersionOne};
}

// Rows are found by position, so a new type belongs at the end. Vector3 takes 16 bytes, not 12.
const QuonParameterType QuonParameterTypeTable[kQuonParameterTypes] = {
    {"Bool", 1, 1},
    {"UInt", 4, 4},
    {"Float", 4, 4},
    {"Matrix34", 64, 16},
    {"Vector3", 16, 16},
    {"Random", 176, 16},
    {"SimInterface", 128, 16},
    {"RenderInterface", 688, 16},
    {"WheelContactList", 7696, 16},
    {"WheelContact", 80, 16},
    {"Bindings", 36, 4},
    {"TriCache", 3248, 16},
    {"VehicleParams", 48, 16},
    {"ConeParams", 32, 16},
    {"LightManager", 528, 16},
};

// Numbered separately from the table above: Float is 0 here but 2 there, and Vector3 is 2 here but
// 4 there. A type number from one table must not be used in the other.
const QuonParameterType QuonParameterValueTypeTable[kQuonParameterValueTypes] = {
    {"Float", 4, 4}, {"RGBA", 4, 4}, {"Vector3", 16, 16}, {"Vector4", 16, 16},
    {"Quat", 16, 16}, {"Bool", 1, 1}, {"Light", 64, 16},
};

// Reads the same descriptor field that CheckDescriptor reports as the value size; without a
// descriptor the area counts as empty.
uint32_t QuonCreationContext::ValueAreaBytes() const
{
    return descriptor != nullptr ? ReadU16(descriptor + 4) : 0;
}

// Expects the head layout that BuildParameterImage writes: value offset, then image end. Offset 96
// and end 224 give 128 bytes. A zero offset means no values, and an end at or before the offset
// gives 0 instead of a wrapped difference.
uint32_t QuonCreationContext::InterfaceSetValueBytes() const
{
    if (interfaceSet == nullptr || ReadU16(interfaceSet) == 0)
        return 0;
    const uint32_t at = ReadU16(interfaceSet), end = ReadU16(interfaceSet + 2);
    return end > at ? end - at : 0;
}

// Returns the address of the value and marks it as written at once, so the caller should ask for
// it only when it is about to store something. The offset counts from this object, so the block
// and its values must stay together in memory. Size is not tested here; Fits does that.
uint8_t* QuonInterfaceBlock::Write(uint32_t handle)
{
    if (handle == kQuonNoSlot || valueOffset == 0)
        return nullptr;
    writtenMask |= 1u << QuonInterfaceHandle::MaskBit(handle);
    return reinterpret_cast<uint8_t*>(this) + valueOffset + QuonInterfaceHandle::Offset(handle);
}

// Subtracting after the first comparison avoids wrapping: in a 64-byte area, offset 60 leaves 4
// bytes, so size 8 is refused and size 4 fits.
bool QuonInterfaceHandle::Fits(uint32_t handle, uint32_t size, uint32_t areaBytes)
{
    return handle != kQuonNoSlot && Offset(handle) <= areaBytes && size <= areaBytes - Offset(handle);
}

// A stream needs elementBytes for each slot after its offset: offset 32 with 100 slots of 16 bytes
// ends at 1632. The 64-bit arithmetic keeps large products from wrapping under the limit.
bool QuonStreamHandle::Fits(uint32_t handle, uint32_t elementBytes, uint32_t slots)
{
    return uint64_t(Offset(handle)) + uint64_t(elementBytes) * slots <= kBlockBytes;
}

// Walks the complete effect before anything is allocated. The header is a run of u16 fields:
// emitter count at 0, the effect's own parameter block at 2, default values at 4 to 8, the handle
// table at 10 and the emitter table at 12. The main descriptor lies at 16.
bool QuonRuntime::CheckEffect(const QuonData& effect)
{
    if (effect.bytes == nullptr)
        return false;
    Reader r{effect.bytes, effect.size};
    uint32_t valueBytes = 0, templateBytes = 0;
    if (!CheckDescriptor(r, 16, r.U16(10), &valueBytes))
        return false;
    ParameterBlock inputs;
    if (!ReadBlock(r, r.U16(2), &inputs))
        return false;
    templateBytes = r.U16(r.U16(2) + 4);
    const uint32_t defaults = r.U16(4), defaultBytes = r.U16(6), defaultsAt = r.U16(8);
    if (!r.Range(defaults, defaultBytes) || templateBytes > valueBytes)
        return false;
    // Defaults are copied into the value area later, so they must fit there: in 64 bytes, 16 bytes
    // at 48 fit and 20 do not. The position is ignored when there are no defaults.
    if (defaultBytes != 0 && (defaultsAt > valueBytes || defaultBytes > valueBytes - defaultsAt))
        return false;
    const uint32_t emitters = r.U16(0), table = r.U16(12);
    if (!r.Range(table, 2 * emitters))
        return false;
    for (uint32_t i = 0; i < emitters; ++i)
        if (!CheckEmitter(r, r.U16(table + 2 * i)))
            return false;
    return r.ok;
}

// Global data also has its descriptor at 16, but its handle table offset is the header's first
// field.
bool QuonRuntime::CheckGlobalParameters(const QuonData& global)
{
    if (global.bytes == nullptr)
        return false;
    Reader r{global.bytes, global.size};
    uint32_t valueBytes = 0;
    return CheckDescriptor(r, 16, r.U16(0), &valueBytes);
}

namespace
{
// Feeds one byte, low nibble first, into a reflected 12-bit CRC. The shift and the table entries
// both stay within 12 bits, so a 12-bit value stays one.
uint32_t HashNibbles(uint32_t value, uint8_t byte)
{
    // Built once, on the first call. Each entry is the nibble pushed through four single-bit
    // steps: 1 becomes 0xC07, 0xA04, 0x502 and finally 0x281.
    static const uint16_t* table = []
    {
        static uint16_t t[16];
        for (uint32_t n = 0; n < 16; ++n)
        {
            uint32_t c = n;
            for (int k = 0; k < 4; ++k)
                c = (c & 1) != 0 ? (c >> 1) ^ 0xC07u : c >> 1;
            t[n] = uint16_t(c);
        }
        return t;
    }();
    value = (value >> 4) ^ table[(value ^ byte) & 15];
    value = (value >> 4) ^ table[(value ^ (byte >> 4)) & 15];
    return value;
}
} // namespace

// Results lie between 0 and 0xFFF, so different names can share a hash and a match needs a
// comparison of the names. An empty input returns the start value 0xFFF.
uint32_t QuonNameHash(const uint8_t* bytes, uint32_t count)
{
    uint32_t value = 0xFFF;
    for (uint32_t i = 0; i < count; ++i)
        value = HashNibbles(value, bytes[i]);
    return value;
}

// Leaves out the terminator, so it agrees with the counted version on the same characters. The
// text must not be null.
uint32_t QuonNameHash(const char* text)
{
    return QuonNameHash(reinterpret_cast<const uint8_t*>(text), uint32_t(std::strlen(text)));
}

// The buffer stays the caller's and must outlive the builder. It is terminated at once so that it
// reads as an empty string before the first append.
QuonTextBuilder::QuonTextBuilder(char* buffer, uint32_t capacity) : m_buffer(buffer), m_capacity(capacity)
{
    if (capacity != 0)
        buffer[0] = 0;
}

// Drops the oldest text to make space at the end. The amount is 1/128 of the capacity but at least
// 16 characters, so moves don't happen for each character: 4096 gives 32, 1024 gives 16. It is
// capped at the text present. The terminator is not moved; AppendChar writes a new one.
void QuonTextBuilder::MakeRoom()
{
    uint32_t drop = m_capacity / 128;
    if (drop < 16)
        drop = 16;
    if (drop > m_position)
        drop = m_position;
    std::memmove(m_buffer, m_buffer + drop, m_position - drop);
    m_position -= drop;
    // The mark moves along with its text and falls to the start when that text was dropped. A
    // negative mark means none and is left alone.
    if (m_readMark >= 0)
        m_readMark = m_readMark > int32_t(drop) ? m_readMark - int32_t(drop) : 0;
}

// All output ends up here, which keeps the buffer terminated after each character. Under 3 bytes
// of capacity nothing is stored. With capacity 64, position 62 triggers MakeRoom, which drops 16
// and continues at 46.
void QuonTextBuilder::AppendChar(char c)
{
    if (m_capacity < 3)
        return;
    if (m_position + 2 >= m_capacity)
        MakeRoom();
    m_buffer[m_position++] = c;
    m_buffer[m_position] = 0;
}

// Null counts as empty text.
void QuonTextBuilder::AppendText(const char* text)
{
    for (; text != nullptr && *text != 0; ++text)
        AppendChar(*text);
}

void QuonTextBuilder::AppendUnsigned(uint32_t value)
{
    // Ten digits hold the largest value, 4294967295. They come out lowest first and are therefore
    // appended backwards; the do-while makes 0 print as one digit.
    char digits[10];
    int n = 0;
    do
    {
        digits[n++] = char('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (n > 0)
        AppendChar(digits[--n]);
}

void QuonTextBuilder::AppendSigned(int32_t value)
{
    if (value < 0)
    {
        AppendChar('-');
        // Negating in unsigned arithmetic also handles -2147483648, whose positive value does not
        // fit an int32_t.
        AppendUnsigned(uint32_t(0) - uint32_t(value));
    }
    else
        AppendUnsigned(uint32_t(value));
}

void QuonTextBuilder::AppendBool(bool value)
{
    AppendText(value ? "true" : "false");
}

void QuonTextBuilder::AppendAddress(uint32_t address)
{
    if (address == 0)
    {
        AppendText("NULL");
        return;
    }
    AppendText("0x");
    // Always eight digits, highest nibble first: 0x1a2b appears as 0x00001a2b.
    for (int shift = 28; shift >= 0; shift -= 4)
        AppendChar("0123456789abcdef"[(address >> shift) & 15]);
}

void QuonTextBuilder::AppendColumns()
{
    for (uint32_t i = 0; i < m_columns; ++i)
        AppendChar(' ');
}

// Also clears the read mark, since -1 is what MakeRoom treats as no mark.
void QuonTextBuilder::EndLine()
{
    AppendChar('\n');
    m_readMark = -1;
}

// Raises x, y and z to 1/2.2 and leaves w as it is through the exponent 1, so 0.5 becomes about
// 0.73. Inputs should not be negative, as std::pow then gives NaN for these fractional exponents.
KoMathVPU::Vector4 QuonGammaEncode(const KoMathVPU::Vector4& colour)
{
    static const KoMathVPU::Vector4 exponent = {0.45454544f, 0.45454544f, 0.45454544f, 1.0f};
    return {std::pow(colour.x, exponent.x), std::pow(colour.y, exponent.y), std::pow(colour.z, exponent.z),
            std::pow(colour.w, exponent.w)};
}

// The image holds the descriptor and zeroed values but no handle table, so name lookups through
// FindGlobalSlot still need the original data.
uint8_t* QuonRuntime::BuildGlobalParameters(LinearArena* arena, const QuonData& data)
{
    if (arena == nullptr || data.bytes == nullptr)
        return nullptr;
    if (!CheckGlobalParameters(data))
        return nullptr;
    Reader r{data.bytes, data.size};
    ParameterBlock block;
    // Offset 20 is the value-size field, 4 bytes into the descriptor at 16.
    const uint32_t dataSize = r.U16(20);
    if (!ReadBlock(r, 16, &block))
        return nullptr;
    return BuildParameterImage(arena, data.bytes + 16, block.length, dataSize);
}

// Uses the effect's own parameter block, found through header field 2, not the main descriptor at
// 16. The image has the form and value size that CreateInstance expects as its `parameterImage`;
// the caller fills in its values in between.
uint8_t* QuonRuntime::BuildEffectParameters(LinearArena* arena, const QuonData& data)
{
    if (arena == nullptr || !CheckEffect(data))
        return nullptr;
    Reader r{data.bytes, data.size};
    const uint32_t at = r.U16(2);
    ParameterBlock block;
    const uint32_t dataSize = r.U16(at + 4);
    if (!ReadBlock(r, at, &block))
        return nullptr;
    return BuildParameterImage(arena, data.bytes + at, block.length, dataSize);
}

// Checks everything it can before the first allocation, then builds head, emitter table,
// descriptor copy, value data and emitters. `interfaceSet` is handed on to the module create
// functions. Offsets count from the head, so the whole instance must fit within kQuonImageLimit.
uint8_t* QuonRuntime::CreateInstance(LinearArena* arena, const QuonData& effect,
                                     const uint8_t* parameterImage, const uint8_t* interfaceSet)
{
    if (arena == nullptr || !CheckEffect(effect))
        return nullptr;
    Reader r{effect.bytes, effect.size};
    const uint32_t emitters = r.U16(0);
    const uint32_t ownBlock = r.U16(2);
    const uint32_t initial = r.U16(4);
    const uint32_t initialLength = r.U16(6);
    const uint32_t initialAt = r.U16(8);
    const uint32_t emitterList = r.U16(12);
    const uint32_t copiedData = r.U16(ownBlock + 4);
    ParameterBlock block;
    const uint32_t dataSize = r.U16(20);
    if (!ReadBlock(r, 16, &block) || !r.Range(initial, initialLength) || !r.Range(emitterList, 2 * emitters))
        return nullptr;
    if (initialLength != 0 && (initialAt > dataSize || initialLength > dataSize - initialAt))
        return nullptr;
    if (copiedData > dataSize)
        return nullptr;
    // The caller's parameter image must hold the data it is asked to give.
    if (copiedData != 0)
    {
        if (parameterImage == nullptr)
            return nullptr;
        // The image must have a value area and enough bytes before its end: with values at 96 and
        // 64 bytes wanted, the end must be at least 160.
        const uint32_t from = ReadU16(parameterImage);
        if (from == 0 || from + copiedData > ReadU16(parameterImage + 2))
            return nullptr;
    }

    uint8_t* head = Take(arena, 8, 16);
    if (head == nullptr)
        return nullptr;
    // The table's offset is not stored in the head, so it has to remain the first block taken
    // after it.
    uint8_t* table = Take(arena, 2 * emitters, 2);
    if (table == nullptr)
        return nullptr;
    uint8_t* copy = Take(arena, block.length, 2);
    if (copy == nullptr)
        return nullptr;
    std::memcpy(copy, effect.bytes + 16, block.length);
    uint32_t offset = 0;
    WriteU16(head + QuonImage::kEmitterCount, emitters);
    if (!OffsetOf(head, copy, &offset))
        return nullptr;
    WriteU16(head + QuonImage::kParameterCopy, offset);
    WriteU16(head + QuonImage::kDataBlock, 0);
    // The value area starts as null and stays so when the effect has no values; create functions
    // see that through the context.
    QuonCreationContext creation{copy, nullptr, interfaceSet};
    if (dataSize != 0)
    {
        uint8_t* dataBlock = Take(arena, dataSize, 16);
        if (dataBlock == nullptr || !OffsetOf(head, dataBlock, &offset))
            return nullptr;
        // Three layers, each over the last: zeros, the caller's parameters from the front, then
        // the effect's defaults at their own position. Where defaults overlap the parameters, the
        // defaults win, so the order matters.
        std::memset(dataBlock, 0, dataSize);
        if (copiedData != 0)
            std::memcpy(dataBlock, parameterImage + ReadU16(parameterImage), copiedData);
        std::memcpy(dataBlock + initialAt, effect.bytes + initial, initialLength);
        WriteU16(head + QuonImage::kDataBlock, offset);
        creation.valueArea = dataBlock;
    }
    // Runs after the value area is filled and set in the context, because create functions receive
    // that context. One failing emitter fails the whole instance.
    for (uint32_t i = 0; i < emitters; ++i)
    {
        uint8_t* emitter = BuildEmitter(arena, r, r.U16(emitterList + 2 * i), creation);
        if (emitter == nullptr || !OffsetOf(head, emitter, &offset))
            return nullptr;
        WriteU16(table + 2 * i, offset);
    }
    if (!r.ok || !OffsetOf(head, static_cast<uint8_t*>(arena->GetCursor()), &offset))
        return nullptr;
    WriteU16(head + QuonImage::kEnd, offset);
    return head;
}

// The handle comes from the main descriptor at 16, the one whose values CreateInstance lays out,
// and its table offset is in header field 10.
bool QuonRuntime::FindEffectSlot(const QuonData& effect, uint32_t* reference, const char* name, uint8_t* type)
{
    return FindSlot(effect, 10, reference, name, type);
}

// Same lookup, with the table offset in header field 0, matching CheckGlobalParameters.
bool QuonRuntime::FindGlobalSlot(const QuonData& global, uint32_t* reference, const char* name, uint8_t* type)
{
    return FindSlot(global, 0, reference, name, type);
}
