#include "resource/world_payload_types.h"

#include <cstring>

namespace
{
using WorldPayload::Format;

uint32_t ReadWord(const uint8_t* payload, uint32_t at)
{
    uint32_t v;
    std::memcpy(&v, payload + at, sizeof v);
    return v;
}

void WriteWord(uint8_t* payload, uint32_t at, uint32_t v)
{
    std::memcpy(payload + at, &v, sizeof v);
}

// A payload of `size` bytes whose references are counted from `base` (0 for offsets).
struct Span
{
    const uint8_t* payload;
    uint32_t size;
    uint32_t base;

    // The offset of `bytes` bytes the reference at `at` names, aligned to `alignment`; false
    // when they leave the payload.
    bool Locate(uint32_t at, uint64_t bytes, uint32_t alignment, uint32_t* offsetOut) const
    {
        const uint32_t value = ReadWord(payload, at);
        if (value < base)
            return false;
        const uint64_t offset = uint64_t(value) - base;
        if (offset % alignment != 0 || offset + bytes > size)
            return false;
        *offsetOut = uint32_t(offset);
        return true;
    }
    // An optional reference: 0 is absent and passes (offset left untouched, false in *present).
    bool LocateOptional(uint32_t at, uint64_t bytes, uint32_t alignment, uint32_t* offsetOut, bool* present) const
    {
        *present = ReadWord(payload, at) != 0;
        return !*present || Locate(at, bytes, alignment, offsetOut);
    }
};

struct Interval
{
    uint64_t begin;
    uint64_t end;
};

bool Overlap(const Interval& a, const Interval& b)
{
    return a.begin < b.end && b.begin < a.end;
}

// References whose target has no stated size only need one byte of it inside the payload.
constexpr uint32_t kUnsizedTarget = 1;

bool CheckSized(const Span& s, uint32_t headerBytes)
{
    return s.size >= headerBytes;
}

bool CheckInstanceList(const Span& s, uint32_t recordBytes)
{
    if (!CheckSized(s, 12))
        return false;
    const int32_t count = int32_t(ReadWord(s.payload, 8));
    if (count < 0)
        return false;
    uint32_t offset = 0;
    bool present = false;
    return s.LocateOptional(4, uint64_t(count) * recordBytes, 16, &offset, &present);
}

bool CheckKeyedRecordList(const Span& s, uint32_t at, uint32_t headerBytes)
{
    const uint32_t count = ReadWord(s.payload, at);
    uint32_t keys = 0;
    uint32_t records = 0;
    bool present = false;
    if (!s.LocateOptional(at + 4, uint64_t(count) * 4, 4, &keys, &present))
        return false;
    // Readers fall back to record 0 even in an empty list, so an array is never shorter than it.
    const uint64_t recordRoom = uint64_t(count > 0 ? count : 1) * sizeof(KeyedRecord);
    if (!s.LocateOptional(at + 8, recordRoom, 4, &records, &present))
        return false;
    if (!present)
        return true;
    // Nothing fixes the references of the default record of an empty list: they must be absent.
    if (count == 0)
        return ReadWord(s.payload, records + 4) == 0 && ReadWord(s.payload, records + 8) == 0 &&
               !Overlap({0, headerBytes}, {records, records + sizeof(KeyedRecord)});
    // The records hold references: they may not lie over the header's.
    if (Overlap({0, headerBytes}, {records, records + uint64_t(count) * sizeof(KeyedRecord)}))
        return false;
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint32_t record = records + i * uint32_t(sizeof(KeyedRecord));
        const uint32_t items = ReadWord(s.payload, record);
        uint32_t unused = 0;
        if (!s.LocateOptional(record + 4, uint64_t(items) * sizeof(KeyedPlacement), 4, &unused, &present) ||
            !s.LocateOptional(record + 8, uint64_t(items) * 4, 4, &unused, &present))
            return false;
    }
    return true;
}

bool CheckGroundcover(const Span& s)
{
    if (!CheckSized(s, sizeof(GroundcoverCollection)))
        return false;
    // Another version is emptied, not followed.
    if (ReadWord(s.payload, 0) != GroundcoverCollection::kVersion)
        return true;
    const uint32_t layers = ReadWord(s.payload, 40);
    if (layers > GroundcoverCollection::kMaxLayers)
        return false;
    uint32_t unused = 0;
    bool present = false;
    if (!s.LocateOptional(60, kUnsizedTarget, 1, &unused, &present) ||
        !s.LocateOptional(48, kUnsizedTarget, 1, &unused, &present))
        return false;
    Interval taken[GroundcoverCollection::kMaxLayers + 1] = {{0, sizeof(GroundcoverCollection)}};
    uint32_t takenCount = 1;
    for (uint32_t l = 0; l < layers; ++l)
    {
        const uint32_t entry = 4 + l * uint32_t(sizeof(GroundcoverLayer));
        const uint32_t count = ReadWord(s.payload, entry + 4);
        const uint64_t bytes = uint64_t(count) * GroundcoverCollection::kItemBytes;
        uint32_t items = 0;
        if (!s.LocateOptional(entry, bytes, 4, &items, &present))
            return false;
        if (!present)
            continue;
        // Items hold references: no item word may be reached twice.
        const Interval mine = {items, items + bytes};
        for (uint32_t t = 0; t < takenCount; ++t)
            if (Overlap(mine, taken[t]))
                return false;
        taken[takenCount++] = mine;
        for (uint32_t i = 0; i < count; ++i)
            if (!s.LocateOptional(items + i * GroundcoverCollection::kItemBytes + GroundcoverCollection::kItemReference,
                                  kUnsizedTarget, 1, &unused, &present))
                return false;
    }
    return true;
}

// Payloads whose references are single words with no walked arrays.
struct FlatReference
{
    uint32_t at;
    bool optional;
};
struct FlatFormat
{
    Format format;
    uint32_t headerBytes;
    FlatReference references[8];
    uint32_t referenceCount;
    bool ownUnfix;
};
constexpr FlatFormat FlatFormats[] = {
    {Format::AIData, 48, {{4, false}, {8, false}, {40, false}, {44, false}}, 4, true},
    {Format::VehicleSound,
     148,
     {{80, true}, {88, true}, {96, true}, {104, true}, {112, true}, {128, true}, {136, true}, {144, true}},
     8,
     true},
    {Format::CharacterSpec, 4, {{0, true}}, 1, false},
    {Format::CameraTake, 20, {{16, false}}, 1, true},
    {Format::CameraTakeList, 12, {{8, false}}, 1, true},
    {Format::CutsceneData, 84, {{68, true}, {76, true}, {72, true}, {80, true}}, 4, false},
};

const FlatFormat* FlatFormatOf(Format format)
{
    for (const FlatFormat& f : FlatFormats)
        if (f.format == format)
            return &f;
    return nullptr;
}

bool CheckFlat(const FlatFormat& f, const Span& s)
{
    if (!CheckSized(s, f.headerBytes))
        return false;
    for (uint32_t i = 0; i < f.referenceCount; ++i)
    {
        uint32_t offset = 0;
        bool present = false;
        const FlatReference& r = f.references[i];
        if (!(r.optional ? s.LocateOptional(r.at, kUnsizedTarget, 1, &offset, &present)
                         : s.Locate(r.at, kUnsizedTarget, 1, &offset)))
            return false;
    }
    return true;
}

// The character list's entries are fixed only when it has some.
constexpr uint32_t CharacterListBytes = 12;
bool CharacterListHasEntries(const uint8_t* payload)
{
    return ReadWord(payload, 8) != 0;
}

// Trigger data: box (48-byte), sphere (24) and point (32) records, then the grid's 8-byte cells,
// each naming a list of i16 trigger indexes.
constexpr uint32_t TriggerHeaderBytes = 56;
struct TriggerArray
{
    uint32_t at;
    uint32_t countAt;
    uint32_t recordBytes;
};
constexpr TriggerArray TriggerArrays[3] = {{4, 8, 48}, {12, 16, 24}, {20, 24, 32}};
constexpr uint32_t TriggerCellsAt = 28;
constexpr uint32_t TriggerCellBytes = 8;

// The cell count, or false when the grid's figures are negative or too large for the payload.
bool TriggerCellCount(const Span& s, uint32_t* count)
{
    const int32_t width = int32_t(ReadWord(s.payload, 32));
    const int32_t height = int32_t(ReadWord(s.payload, 36));
    if (width < 0 || height < 0)
        return false;
    const uint64_t n = uint64_t(width) * uint64_t(height);
    if (n * TriggerCellBytes > s.size)
        return false;
    *count = uint32_t(n);
    return true;
}

bool CheckTriggerData(const Span& s)
{
    if (!CheckSized(s, TriggerHeaderBytes))
        return false;
    uint32_t offset = 0;
    for (const TriggerArray& a : TriggerArrays)
    {
        const int32_t count = int32_t(ReadWord(s.payload, a.countAt));
        if (count < 0 || !s.Locate(a.at, uint64_t(count) * a.recordBytes, 4, &offset))
            return false;
    }
    uint32_t cellCount = 0;
    uint32_t cells = 0;
    if (!TriggerCellCount(s, &cellCount) || !s.Locate(TriggerCellsAt, uint64_t(cellCount) * TriggerCellBytes, 4, &cells))
        return false;
    // The cells hold references: they may not lie over the header's.
    if (cellCount > 0 && Overlap({0, TriggerHeaderBytes}, {cells, cells + uint64_t(cellCount) * TriggerCellBytes}))
        return false;
    for (uint32_t i = 0; i < cellCount; ++i)
    {
        const uint32_t cell = cells + i * TriggerCellBytes;
        int16_t indexes = 0;
        std::memcpy(&indexes, s.payload + cell + 4, sizeof indexes);
        if (indexes < 0 || !s.Locate(cell, uint64_t(indexes) * 2, 2, &offset))
            return false;
    }
    return true;
}

bool CheckFormat(Format format, const Span& s)
{
    if (const FlatFormat* flat = FlatFormatOf(format); flat != nullptr)
        return CheckFlat(*flat, s);
    uint32_t offset = 0;
    bool present = false;
    switch (format)
    {
    case Format::ZoneHeader:
        return CheckSized(s, sizeof(ZoneHeader)) &&
               s.Locate(40, uint64_t(ReadWord(s.payload, 36)) * sizeof(DovResource::THandle), 4, &offset);
    case Format::DynamicInstanceList:
        return CheckInstanceList(s, sizeof(DynamicInstance));
    case Format::LightInstanceList:
        return CheckInstanceList(s, sizeof(LightInstance));
    case Format::WorldObject:
        return CheckSized(s, sizeof(WorldObject)) && s.Locate(16, kUnsizedTarget, 1, &offset) &&
               CheckKeyedRecordList(s, 20, sizeof(WorldObject));
    case Format::GroundcoverCollection:
        return CheckGroundcover(s);
    case Format::GroundcoverInstances:
        return true;
    case Format::SurfaceSounds:
        return CheckSized(s, sizeof(SurfaceSounds)) && s.Locate(8, kUnsizedTarget, 1, &offset) &&
               s.Locate(32, kUnsizedTarget, 1, &offset) && s.LocateOptional(40, kUnsizedTarget, 1, &offset, &present) &&
               s.Locate(48, kUnsizedTarget, 1, &offset);
    case Format::TriggerData:
        return CheckTriggerData(s);
    case Format::CharacterList:
        return CheckSized(s, CharacterListBytes) &&
               (!CharacterListHasEntries(s.payload) || s.Locate(0, kUnsizedTarget, 1, &offset));
    case Format::ControlMesh:
        return true;
    default:
        return false;
    }
}

// Moves one reference; `optional` keeps a 0 at 0.
void Move(uint8_t* payload, uint32_t at, int32_t delta, bool optional)
{
    const uint32_t value = ReadWord(payload, at);
    if (optional && value == 0)
        return;
    WriteWord(payload, at, value + uint32_t(delta));
}

// Where the records of the reference at `at` lie, read before it moves; false when absent.
bool RecordsAt(const Span& s, uint32_t at, uint32_t* offset)
{
    bool present = false;
    return s.LocateOptional(at, 0, 1, offset, &present) && present;
}

void MoveTriggerCells(uint8_t* payload, const Span& s, int32_t delta)
{
    uint32_t cellCount = 0;
    uint32_t cells = 0;
    if (!TriggerCellCount(s, &cellCount) || !RecordsAt(s, TriggerCellsAt, &cells))
        return;
    for (uint32_t i = 0; i < cellCount; ++i)
        Move(payload, cells + i * TriggerCellBytes, delta, false);
}

void MoveKeyedRecords(uint8_t* payload, const Span& s, uint32_t at, int32_t delta)
{
    const uint32_t count = ReadWord(payload, at);
    uint32_t records = 0;
    const bool haveRecords = RecordsAt(s, at + 8, &records);
    Move(payload, at + 8, delta, true);
    Move(payload, at + 4, delta, true);
    if (!haveRecords)
        return;
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint32_t record = records + i * uint32_t(sizeof(KeyedRecord));
        Move(payload, record + 4, delta, true);
        Move(payload, record + 8, delta, true);
    }
}

// The layers' items and then their arrays (un-fix order); the fix-up order is the reverse and
// touches the same words, each once.
void MoveGroundcoverLayers(uint8_t* payload, const Span& s, int32_t delta)
{
    const uint32_t layers = ReadWord(payload, 40);
    for (uint32_t l = 0; l < layers && l < GroundcoverCollection::kMaxLayers; ++l)
    {
        const uint32_t entry = 4 + l * uint32_t(sizeof(GroundcoverLayer));
        uint32_t items = 0;
        if (RecordsAt(s, entry, &items))
        {
            const uint32_t count = ReadWord(payload, entry + 4);
            for (uint32_t i = 0; i < count; ++i)
                Move(payload, items + i * GroundcoverCollection::kItemBytes + GroundcoverCollection::kItemReference,
                     delta, true);
        }
        Move(payload, entry, delta, true);
    }
}

} // namespace

bool WorldPayload::Check(Format format, const uint8_t* payload, uint32_t size, uint32_t base)
{
    if (payload == nullptr)
        return false;
    return CheckFormat(format, Span{payload, size, base});
}

void WorldPayload::Fix(Format format, uint8_t* payload, uint32_t size, uint32_t base, int32_t delta)
{
    const Span s{payload, size, base};
    switch (format)
    {
    case Format::ZoneHeader:
        Move(payload, 40, delta, false);
        break;
    case Format::DynamicInstanceList:
    case Format::LightInstanceList:
        Move(payload, 4, delta, true);
        break;
    case Format::WorldObject:
        Move(payload, 16, delta, false);
        MoveKeyedRecords(payload, s, 20, delta);
        break;
    case Format::GroundcoverCollection:
        if (ReadWord(payload, 0) != GroundcoverCollection::kVersion)
        {
            // Loads as an empty collection.
            WriteWord(payload, 40, 0);
            WriteWord(payload, 52, 0);
            break;
        }
        Move(payload, 60, delta, true);
        Move(payload, 48, delta, true);
        MoveGroundcoverLayers(payload, s, delta);
        break;
    case Format::GroundcoverInstances:
        break;
    case Format::SurfaceSounds:
        Move(payload, 8, delta, false);
        Move(payload, 32, delta, false);
        Move(payload, 40, delta, true);
        Move(payload, 48, delta, false);
        break;
    case Format::TriggerData:
        // The cells are found through the grid reference before it moves; each word moves once,
        // so the result is that of 28, 4, 12, 20 and then the cells.
        MoveTriggerCells(payload, s, delta);
        Move(payload, TriggerCellsAt, delta, false);
        for (const TriggerArray& a : TriggerArrays)
            Move(payload, a.at, delta, false);
        break;
    case Format::CharacterList:
        if (CharacterListHasEntries(payload))
            Move(payload, 0, delta, false);
        break;
    default:
        if (const FlatFormat* flat = FlatFormatOf(format); flat != nullptr)
            for (uint32_t i = 0; i < flat->referenceCount; ++i)
                Move(payload, flat->references[i].at, delta, flat->references[i].optional);
        break;
    }
}

void WorldPayload::Unfix(Format format, uint8_t* payload, uint32_t size, uint32_t base, int32_t delta)
{
    const Span s{payload, size, base};
    switch (format)
    {
    case Format::ZoneHeader:
        Move(payload, 40, -delta, false);
        break;
    case Format::DynamicInstanceList:
    {
        // No run-time address survives a move.
        uint32_t instances = 0;
        if (RecordsAt(s, 4, &instances))
        {
            const int32_t count = int32_t(ReadWord(payload, 8));
            for (int32_t i = 0; i < count; ++i)
                WriteWord(payload, instances + uint32_t(i) * uint32_t(sizeof(DynamicInstance)) + 64, 0);
        }
        Move(payload, 4, -delta, true);
        break;
    }
    case Format::LightInstanceList:
        Move(payload, 4, -delta, true);
        break;
    case Format::GroundcoverCollection:
        // A collection of another version was never fixed up.
        if (ReadWord(payload, 0) != GroundcoverCollection::kVersion)
            break;
        MoveGroundcoverLayers(payload, s, -delta);
        Move(payload, 48, -delta, true);
        Move(payload, 60, -delta, true);
        break;
    case Format::SurfaceSounds:
        Move(payload, 8, -delta, false);
        Move(payload, 32, -delta, false);
        Move(payload, 40, -delta, true);
        Move(payload, 48, -delta, false);
        break;
    case Format::TriggerData:
        MoveTriggerCells(payload, s, -delta);
        for (const TriggerArray& a : TriggerArrays)
            Move(payload, a.at, -delta, false);
        Move(payload, TriggerCellsAt, -delta, false);
        break;
    case Format::CharacterList:
        if (CharacterListHasEntries(payload))
            Move(payload, 0, -delta, false);
        break;
    default:
        if (const FlatFormat* flat = FlatFormatOf(format); flat != nullptr && flat->ownUnfix)
            for (uint32_t i = 0; i < flat->referenceCount; ++i)
                Move(payload, flat->references[i].at, -delta, flat->references[i].optional);
        break;
    }
}

// --- Handler ------------------------------------------------------------------------------------

void WorldPayloadResourceType::ResolvePointersWithin(const ResourceDeltas& deltas, void* record, uint32_t size)
{
    auto* payload = static_cast<uint8_t*>(record);
    if (WorldPayload::Check(m_format, payload, size, 0))
        WorldPayload::Fix(m_format, payload, size, 0, deltas[0]);
}

void WorldPayloadResourceType::UnresolvePointersWithin(const ResourceDeltas& deltas, void* record, uint32_t size)
{
    auto* payload = static_cast<uint8_t*>(record);
    const uint32_t base = uint32_t(reinterpret_cast<uintptr_t>(record));
    if (WorldPayload::Check(m_format, payload, size, base))
        WorldPayload::Unfix(m_format, payload, size, base, deltas[0]);
}

bool WorldPayloadResourceType::FixUpWithin(void* record, uint32_t size)
{
    return WorldPayload::Check(m_format, static_cast<const uint8_t*>(record), size,
                              uint32_t(reinterpret_cast<uintptr_t>(record)));
}

void WorldPayloadResourceType::RelocateWithin(const uint32_t oldBases[ko::core::MemoryKindCount],
                                             const uint32_t newBases[ko::core::MemoryKindCount], uint32_t unused,
                                             void* record, uint32_t kind,
                                             const uint32_t sizes[ko::core::MemoryKindCount])
{
    (void)unused;
    // Every reference points into the payload's own block.
    if (kind != ko::core::MemoryKindMain)
        return;
    auto* payload = static_cast<uint8_t*>(record);
    const uint32_t size = sizes[ko::core::MemoryKindMain];
    const uint32_t oldBase = oldBases[ko::core::MemoryKindMain];
    if (WorldPayload::Check(m_format, payload, size, oldBase))
        WorldPayload::Fix(m_format, payload, size, oldBase, int32_t(newBases[kind] - oldBase));
}

// --- Instance flags -----------------------------------------------------------------------------

uint32_t BuildInstanceRenderFlags(uint32_t* out, uint8_t value, const DovResource::THandle& record, bool extraFlag)
{
    uint32_t word = uint32_t(value) << 8 | (extraFlag ? 1u << 6 : 0u);
    if (const uint8_t* r = record.GetData(); r != nullptr)
    {
        constexpr uint32_t kBytes[6] = {76, 80, 78, 79, 77, 81};
        for (uint32_t bit = 0; bit < 6; ++bit)
            if (r[kBytes[bit]] != 0)
                word |= 1u << bit;
    }
    if (out != nullptr)
        *out = word;
    return word;
}

// --- Keyed records ------------------------------------------------------------------------------

const KeyedRecord* KeyedRecordList::Find(uint32_t key) const
{
    const uint32_t* keyArray = keys.Get();
    for (uint32_t i = 0; keyArray != nullptr && i < count; ++i)
        if (keyArray[i] == key)
            return records.Get() != nullptr ? records.Get() + i : nullptr;
    return records.Get();
}

bool KeyedRecordList::Contains(uint32_t key) const
{
    const uint32_t* keyArray = keys.Get();
    for (uint32_t i = 0; keyArray != nullptr && i < count; ++i)
        if (keyArray[i] == key)
            return true;
    return false;
}
