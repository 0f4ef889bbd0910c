#include "world/model_library.h"

#include <cmath>
#include <cstring>

#include "app/modules/module_directory.h"
#include "graphics/graphics_module.h"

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

THandle ModelSetHandle(const uint8_t* set, uint32_t at)
{
    return set != nullptr ? ReadStoredHandle(set + at) : THandle();
}

float ModelFloatAt(const uint8_t* p)
{
    float f = 0.0f;
    std::memcpy(&f, p, sizeof f);
    return f;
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

void ModelLibrary::Init(const THandle& surfaceList)
{
    library = surfaceList;
    fallback = THandle();
    alternateEnabled = 0;
    const uint8_t* entry = GetNamedEntry(kLibraryDefaultAt);
    if (entry != nullptr)
        fallback = ModelSetHandle(ReadStoredPointer(entry + kEntryBaseSetAt), kSetInfoAt);
}

bool ModelLibrary::IsAlternateActive() const
{
    const EnvironmentState* env = environment;
    if (env == nullptr)
    {
        ModuleHandle* handle = GetModuleDirectory().GetHandle(HandleSlot::Graphics);
        GraphicsModule* graphics = handle != nullptr ? handle->Module<GraphicsModule>() : nullptr;
        env = graphics != nullptr ? graphics->GetEnvironmentState() : nullptr;
    }
    const float value = env != nullptr ? env->environmentValue : 0.0f;
    return value > kAlternateThreshold && alternateEnabled != 0;
}

const uint8_t* ModelLibrary::GetNamedEntry(uint32_t at) const
{
    const uint8_t* data = library.GetData();
    return data != nullptr ? ReadStoredHandle(data + at).GetData() : nullptr;
}

uint32_t ModelLibrary::GetEntryCount() const
{
    const uint8_t* data = library.GetData();
    if (data == nullptr)
        return 0;
    uint32_t n = 0;
    std::memcpy(&n, data + kLibraryCountAt, sizeof n);
    return n;
}

const uint8_t* ModelLibrary::GetEntry(uint32_t index) const
{
    const uint8_t* data = library.GetData();
    // An index past the table names no entry (the surface word's 7 bits reach 127).
    if (data == nullptr || index >= GetEntryCount())
        return nullptr;
    const uint8_t* table = ReadStoredPointer(data + kLibraryEntriesAt);
    return table != nullptr ? ReadStoredHandle(table + 8u * index).GetData() : nullptr;
}

void ModelLibrary::SelectLodModel(THandle* out, uint32_t index, int32_t level, uint8_t forceBase,
                                  uint32_t* kind) const
{
    *out = THandle();
    *kind = kKindEmpty;
    const uint8_t* entry = GetEntry(index);
    if (AlternateActive(forceBase) && (level == 0 || level == 1))
    {
        const THandle h = entry != nullptr
                              ? ModelSetHandle(ReadStoredPointer(entry + kEntryAlternateSetAt), kSetLevelsAt + 8u * uint32_t(level))
                              : THandle();
        if (!h.IsNull())
        {
            *out = h;
            *kind = 2;
            return;
        }
    }
    if (level >= 2 || level < 0 || entry == nullptr)
        return;
    *out = ModelSetHandle(ReadStoredPointer(entry + kEntryBaseSetAt), kSetLevelsAt + 8u * uint32_t(level));
    *kind = entry[kEntrySingleLevelAt] == 0 ? 1 : 0;
}

void ModelLibrary::SelectModel(THandle* out, uint32_t index, uint8_t forceBase) const
{
    *out = THandle();
    const uint8_t* entry = GetEntry(index);
    if (entry == nullptr)
        return;
    const uint32_t levelTwo = kSetLevelsAt + 16;
    if (AlternateActive(forceBase))
    {
        const THandle h = ModelSetHandle(ReadStoredPointer(entry + kEntryAlternateSetAt), levelTwo);
        if (!h.IsNull())
        {
            *out = h;
            return;
        }
    }
    *out = ModelSetHandle(ReadStoredPointer(entry + kEntryBaseSetAt), levelTwo);
}

void ModelLibrary::SelectModelInfo(ModelInfo* out, uint32_t index, uint8_t forceBase) const
{
    *out = ModelInfo{};
    const uint8_t* entry = GetEntry(index);
    THandle info;
    if (entry != nullptr && AlternateActive(forceBase))
        info = ModelSetHandle(ReadStoredPointer(entry + kEntryAlternateSetAt), kSetInfoAt);
    if (info.IsNull() && entry != nullptr)
        info = ModelSetHandle(ReadStoredPointer(entry + kEntryBaseSetAt), kSetInfoAt);
    if (info.IsNull())
        info = fallback;
    const uint8_t* record = info.GetData();
    if (record == nullptr)
        return;
    out->values[0] = ModelFloatAt(record + 36);
    out->values[1] = ModelFloatAt(record + 32);
    if (const uint8_t* inner = ReadStoredPointer(record + 40))
    {
        out->values[2] = ModelFloatAt(inner + 32);
        out->values[3] = ModelFloatAt(inner + 36);
    }
    std::memcpy(&out->word, record + 44, sizeof out->word);
}

void ModelLibrary::SelectModelByFraction(THandle* out, float fraction, uint32_t index) const
{
    *out = THandle();
    const uint8_t* entry = GetEntry(index);
    const uint8_t* table = entry != nullptr ? ReadStoredPointer(entry + kEntryFractionsAt) : nullptr;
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
    *out = ReadStoredHandle(table + 32 + 8 * slot);
}

void ModelLibrary::GetFirstExtraModel(THandle* out, uint32_t index) const
{
    const uint8_t* entry = GetEntry(index);
    *out = entry != nullptr ? ReadStoredHandle(entry + kEntryFirstExtraAt) : THandle();
}

void ModelLibrary::GetSecondExtraModel(THandle* out, uint32_t index) const
{
    const uint8_t* entry = GetEntry(index);
    *out = entry != nullptr ? ReadStoredHandle(entry + kEntrySecondExtraAt) : THandle();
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
