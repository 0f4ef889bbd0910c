#include "world/model_library.h"

#include <cmath>
#include <cstring>

#include "app/modules/module_directory.h"
#include "graphics/graphics_module.h"
#include "resource/loader/resource_manager.h"

using DovResource::THandle;

namespace
{
constexpr uint32_t kLibraryDefaultAt = 40;
constexpr uint32_t kLibraryEntriesAt = 48;
constexpr uint32_t kLibraryCountAt = 52;
constexpr uint32_t kEntryVectorAt = 32;
constexpr uint32_t kEntryFirstExtraAt = 48;
constexpr uint32_t kEntrySecondExtraAt = 56;
constexpr uint32_t kEntryFractionsAt = 64;
constexpr uint32_t kEntryBaseSetAt = 68;
constexpr uint32_t kEntryAlternateSetAt = 72;
constexpr uint32_t kEntrySingleLevelAt = 80;
constexpr uint32_t kSetInfoAt = 32;
constexpr uint32_t kSetLevelsAt = 40;

constexpr uint32_t kLibraryBytes = 56;
constexpr uint32_t kEntryBytes = 82;
constexpr uint32_t kSetBytes = 64;
constexpr uint32_t kFractionBytes = 64;
constexpr uint32_t kInfoBytes = 48;
constexpr uint32_t kInnerBytes = 40;

// A record read in place, with the block that holds it: pointers stored in a record name records
// of the same block, so they are followed only inside it.
struct ModelRecord
{
    const uint8_t* data = nullptr;
    const uint8_t* block = nullptr;
    uint32_t blockBytes = 0;
    const ResourceEntry* entry = nullptr;
};

// The record a handle names, when its block holds `need` bytes from the handle's offset.
ModelRecord ModelRecordAt(const THandle& h, uint32_t need)
{
    const uint8_t* data = h.GetData();
    if (data == nullptr || h.offset > h.entry->size[MAIN] || h.entry->size[MAIN] - h.offset < need)
        return ModelRecord{};
    return ModelRecord{data, h.entry->Main(), h.entry->size[MAIN], h.entry.Get()};
}

// The handle at `at` of a record, used only where an import of the record's resource filled it.
THandle ModelHandleAt(const ModelRecord& record, uint32_t at)
{
    if (record.data == nullptr)
        return THandle();
    return ImportedHandleAt(record.entry, uint64_t(record.data - record.block) + at);
}

// The record the 32-bit pointer at `at` of a record names, when it lies with `need` bytes inside
// that record's block, or when it is the start of the resource an import of the record's own
// resource put at that word (a record of its own, such as a surface's crash table).
ModelRecord ModelPointedRecord(const ModelRecord& holder, uint32_t at, uint32_t need)
{
    if (holder.data == nullptr)
        return ModelRecord{};
    const uint8_t* target = ReadStoredPointer(holder.data + at);
    if (target == nullptr)
        return ModelRecord{};
    const uintptr_t t = reinterpret_cast<uintptr_t>(target);
    const uintptr_t begin = reinterpret_cast<uintptr_t>(holder.block);
    if (t >= begin && t - begin <= holder.blockBytes && holder.blockBytes - (t - begin) >= need)
        return ModelRecord{target, holder.block, holder.blockBytes, holder.entry};
    bool known = true;
    const ResourceEntry* imported =
        FindImportSiteTarget(holder.entry, uint32_t(holder.data - holder.block) + at, false, &known);
    if (!known || imported == nullptr || imported->data[MAIN] == 0 || imported->Main() != target ||
        imported->size[MAIN] < need)
        return ModelRecord{};
    return ModelRecord{target, target, imported->size[MAIN], imported};
}

THandle ModelSetHandle(const ModelRecord& set, uint32_t at)
{
    return ModelHandleAt(set, at);
}

// The handle at `at` of a record that names another of the library's records (an entry, a set's
// information record): those are the surface list's own kind of resource, and a handle to a
// resource of another type is not followed.
THandle ModelRecordHandleAt(const ModelRecord& record, uint32_t at)
{
    if (record.data == nullptr)
        return THandle();
    return ImportedHandleOfType(record.entry, uint64_t(record.data - record.block) + at, ResourceTypeOf(record.entry));
}

float ModelFloatAt(const uint8_t* p)
{
    float f = 0.0f;
    std::memcpy(&f, p, sizeof f);
    return f;
}

// The entry record of a model index: its handle from the table, whose `count` handles must lie in
// the library's block.
ModelRecord ModelEntryRecord(const ModelRecord& library, uint32_t index, uint32_t count)
{
    if (index >= count)
        return ModelRecord{};
    const ModelRecord table = ModelPointedRecord(library, kLibraryEntriesAt, 0);
    const uint64_t tableBytes = uint64_t(count) * sizeof(THandle);
    if (table.data == nullptr ||
        tableBytes > table.blockBytes - uint32_t(table.data - table.block))
        return ModelRecord{};
    return ModelRecordAt(ModelRecordHandleAt(table, uint32_t(sizeof(THandle) * index)), kEntryBytes);
}
} // namespace

THandle ReadStoredHandle(const uint8_t* at)
{
    THandle h;
    std::memcpy(&h, at, sizeof h);
    return h;
}

const uint8_t* ReadStoredPointer(const uint8_t* at)
{
    uint32_t word = 0;
    std::memcpy(&word, at, sizeof word);
    return reinterpret_cast<const uint8_t*>(uintptr_t(word));
}

bool ModelLibrary::Init(const THandle& surfaceList)
{
    library = THandle();
    fallback = THandle();
    alternateEnabled = 0;
    // The surface list is checked once as it arrives: its head, and its table of entry handles,
    // must lie in its block; a list that fails is not taken at all.
    const ModelRecord head = ModelRecordAt(surfaceList, kLibraryBytes);
    if (head.data == nullptr)
        return false;
    uint32_t count = 0;
    std::memcpy(&count, head.data + kLibraryCountAt, sizeof count);
    const ModelRecord table = ModelPointedRecord(head, kLibraryEntriesAt, 0);
    if (count != 0 && (table.data == nullptr ||
                       uint64_t(count) * sizeof(THandle) > table.blockBytes - uint32_t(table.data - table.block)))
        return false;
    library = surfaceList;
    const ModelRecord entry = ModelRecordAt(ModelRecordHandleAt(head, kLibraryDefaultAt), kEntryBytes);
    fallback = ModelRecordHandleAt(ModelPointedRecord(entry, kEntryBaseSetAt, kSetBytes), kSetInfoAt);
    return true;
}

bool ModelLibrary::IsAlternateActive() const
{
    float value = 0.0f;
    if (environmentValue != nullptr)
        value = *environmentValue;
    else if (ModuleHandle* handle = GetModuleDirectory().GetHandle(HandleSlot::Graphics))
        if (const GraphicsModule* graphics = handle->Module<GraphicsModule>())
            value = graphics->GetEnvironmentValue();
    return value > kAlternateThreshold && alternateEnabled != 0;
}

const uint8_t* ModelLibrary::GetNamedEntry(uint32_t at) const
{
    const ModelRecord head = ModelRecordAt(library, kLibraryBytes);
    if (head.data == nullptr || at > kLibraryBytes - sizeof(THandle))
        return nullptr;
    return ModelRecordAt(ModelRecordHandleAt(head, at), kEntryBytes).data;
}

uint32_t ModelLibrary::GetEntryCount() const
{
    const ModelRecord head = ModelRecordAt(library, kLibraryBytes);
    if (head.data == nullptr)
        return 0;
    uint32_t n = 0;
    std::memcpy(&n, head.data + kLibraryCountAt, sizeof n);
    return n;
}

namespace
{
// An index past the table names no entry (the surface word's 7 bits reach 127).
ModelRecord EntryRecord(const ModelLibrary& models, uint32_t index)
{
    return ModelEntryRecord(ModelRecordAt(models.library, kLibraryBytes), index, models.GetEntryCount());
}
} // namespace

const uint8_t* ModelLibrary::GetEntry(uint32_t index) const
{
    return EntryRecord(*this, index).data;
}

void ModelLibrary::SelectLodModel(THandle* out, uint32_t index, int32_t level, uint8_t forceBase,
                                  uint32_t* kind) const
{
    *out = THandle();
    *kind = kKindEmpty;
    const ModelRecord entry = EntryRecord(*this, index);
    if (AlternateActive(forceBase) && (level == 0 || level == 1))
    {
        const THandle h = ModelSetHandle(ModelPointedRecord(entry, kEntryAlternateSetAt, kSetBytes),
                                         kSetLevelsAt + 8u * uint32_t(level));
        if (!h.IsNull())
        {
            *out = h;
            *kind = 2;
            return;
        }
    }
    if (level >= 2 || level < 0 || entry.data == nullptr)
        return;
    *out = ModelSetHandle(ModelPointedRecord(entry, kEntryBaseSetAt, kSetBytes), kSetLevelsAt + 8u * uint32_t(level));
    *kind = entry.data[kEntrySingleLevelAt] == 0 ? 1 : 0;
}

void ModelLibrary::SelectModel(THandle* out, uint32_t index, uint8_t forceBase) const
{
    *out = THandle();
    const ModelRecord entry = EntryRecord(*this, index);
    if (entry.data == nullptr)
        return;
    const uint32_t levelTwo = kSetLevelsAt + 16;
    if (AlternateActive(forceBase))
    {
        const THandle h = ModelSetHandle(ModelPointedRecord(entry, kEntryAlternateSetAt, kSetBytes), levelTwo);
        if (!h.IsNull())
        {
            *out = h;
            return;
        }
    }
    *out = ModelSetHandle(ModelPointedRecord(entry, kEntryBaseSetAt, kSetBytes), levelTwo);
}

void ModelLibrary::SelectModelInfo(ModelInfo* out, uint32_t index, uint8_t forceBase) const
{
    *out = ModelInfo{};
    const ModelRecord entry = EntryRecord(*this, index);
    THandle info;
    if (AlternateActive(forceBase))
        info = ModelRecordHandleAt(ModelPointedRecord(entry, kEntryAlternateSetAt, kSetBytes), kSetInfoAt);
    if (info.IsNull())
        info = ModelRecordHandleAt(ModelPointedRecord(entry, kEntryBaseSetAt, kSetBytes), kSetInfoAt);
    if (info.IsNull())
        info = fallback;
    const ModelRecord record = ModelRecordAt(info, kInfoBytes);
    if (record.data == nullptr)
        return;
    out->values[0] = ModelFloatAt(record.data + 36);
    out->values[1] = ModelFloatAt(record.data + 32);
    const ModelRecord inner = ModelPointedRecord(record, 40, kInnerBytes);
    if (inner.data != nullptr)
    {
        out->values[2] = ModelFloatAt(inner.data + 32);
        out->values[3] = ModelFloatAt(inner.data + 36);
    }
    std::memcpy(&out->word, record.data + 44, sizeof out->word);
}

void ModelLibrary::SelectModelByFraction(THandle* out, float fraction, uint32_t index) const
{
    *out = THandle();
    const ModelRecord fractions = ModelPointedRecord(EntryRecord(*this, index), kEntryFractionsAt, kFractionBytes);
    const uint8_t* table = fractions.data;
    if (table == nullptr)
        return;
    // Strict comparisons; a fraction that is not a number takes the third.
    uint32_t slot = 2;
    if (fraction > 0.75f)
        slot = 0;
    else if (fraction > 0.5f)
        slot = 1;
    else if (fraction > 0.25f)
        slot = 3;
    *out = ModelHandleAt(fractions, 32 + 8 * slot);
}

void ModelLibrary::GetFirstExtraModel(THandle* out, uint32_t index) const
{
    *out = ModelHandleAt(EntryRecord(*this, index), kEntryFirstExtraAt);
}

void ModelLibrary::GetSecondExtraModel(THandle* out, uint32_t index) const
{
    *out = ModelHandleAt(EntryRecord(*this, index), kEntrySecondExtraAt);
}

void ModelLibrary::GetEntryVector(KoMathVPU::Vector4* out, uint32_t index) const
{
    const uint8_t* entry = GetEntry(index);
    if (entry == nullptr)
    {
        *out = {0.0f, 0.0f, 0.0f, 0.0f};
        return;
    }
    std::memcpy(out, entry + kEntryVectorAt, sizeof *out);
}

uint32_t ModelLibrary::LevelForDistance(uint8_t levelCount, const float* thresholds, float distance,
                                        uint32_t* exceeded)
{
    uint32_t bits = 0;
    for (uint32_t i = 0; i < 4; ++i)
        if (distance > thresholds[i])
            bits |= 1u << i;
    if (exceeded != nullptr)
        *exceeded = bits;
    if (levelCount == 0 || levelCount > 4)
        return 8;
    for (uint32_t i = 0; i < levelCount; ++i)
        if (distance <= thresholds[i])
            return i;
    return 8;
}
