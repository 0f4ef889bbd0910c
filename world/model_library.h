#pragma once
#include <cstdint>

#include "core/math/vector.h"
#include "resource/loader/resource_handle.h"


// The world's surfaces and their models, read in place from the surface-list resource. Callers
// take the 7-bit index from bits 8 to 14 of a surface word. The alternate level-of-detail sets
// replace the base ones while the world allows them and the environment value is above 0.2.
struct ModelLibrary
{
    static constexpr float kAlternateThreshold = 0.2f;
    static constexpr uint32_t kKindEmpty = 1;

    // The values of one information record.
    struct ModelInfo
    {
        float values[4];
        uint32_t word;
    };
    static_assert(sizeof(ModelInfo) == 20);

    // Takes the surface list when its head and entry table lie in its block (false, with no
    // library, when not). Every record read later is checked against the block that holds it.
    bool Init(const DovResource::THandle& library);
    bool HasData() const { return !library.IsNull(); }

    bool IsAlternateActive() const;
    void SelectLodModel(DovResource::THandle* out, uint32_t index, int32_t level, uint8_t forceBase,
                        uint32_t* kind) const;
    void SelectModel(DovResource::THandle* out, uint32_t index, uint8_t forceBase) const;
    // Zeros when neither the sets nor the fallback give a record.
    void SelectModelInfo(ModelInfo* out, uint32_t index, uint8_t forceBase) const;
    void SelectModelByFraction(DovResource::THandle* out, float fraction, uint32_t index) const;
    void GetFirstExtraModel(DovResource::THandle* out, uint32_t index) const;
    void GetSecondExtraModel(DovResource::THandle* out, uint32_t index) const;
    uint32_t GetEntryCount() const;
    void GetEntryVector(KoMathVPU::Vector4* out, uint32_t index) const;

    // The entry of a surface index, or null (index past the table, or no library).
    const uint8_t* GetEntry(uint32_t index) const;
    // The entry named by the library's handle at `at` (32 the barrier surface, 40 the default).
    const uint8_t* GetNamedEntry(uint32_t at) const;

    // The distance level of a record {u8 level count, f32 thresholds[4]}: the lowest level below
    // the count whose threshold the distance does not exceed, else 8; `exceeded` gets a bit for
    // every threshold the distance is above.
    static uint32_t LevelForDistance(uint8_t levelCount, const float* thresholds, float distance,
                                     uint32_t* exceeded);

    DovResource::THandle library;
    DovResource::THandle fallback;
    uint8_t alternateEnabled = 0;
    // The environment value to test against; null: the graphics module's, found through the
    // module directory.
    const float* environmentValue = nullptr;

private:
    bool AlternateActive(uint8_t forceBase) const { return forceBase == 0 && IsAlternateActive(); }
};

// Little helpers over loaded data: a stored handle, and the address a 32-bit reference names.
DovResource::THandle ReadStoredHandle(const uint8_t* at);
const uint8_t* ReadStoredPointer(const uint8_t* at);
