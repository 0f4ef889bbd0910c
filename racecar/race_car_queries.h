#pragma once
#include <cstdint>

#include "core/math/vector.h"

struct VehicleList;
struct VehicleListEntry;
class VastrelInstance;

// Small routines the race cars' sound, render and effect code share.

// clamp(1 - v * 0.2, 0, 1).
float GetFadeFactor(float value);

// The entry at that index of the list's vehicles; null outside the list.
const VehicleListEntry* GetVehicleListEntryAt(const VehicleList* list, uint32_t index);

// The field key of the list a definition record keeps its items under.
constexpr uint32_t kDefinitionListField = 0xB651DE3Au;

// Item n (two words) of the first list held under the list field of a data-definition record;
// false, with out left alone, when the record has no such list or n is past its end.
bool GetDefinitionListItem(const VastrelInstance& record, uint32_t n, uint32_t out[2]);

// What the renderer is handed for one car: five vectors, a three-lane vector and the four
// matrix rows, each carrying one float in its fourth lane.
struct alignas(16) CarRenderRecord
{
    KoMathVPU::Vector4 vectors[5];
    KoMathVPU::Vector4 triple;
    KoMathVPU::Vector4 rows[4];
};
static_assert(sizeof(CarRenderRecord) == 160);

// Packs the record; the fourth lane of `triple` keeps what the destination held.
void BuildCarRenderRecord(CarRenderRecord& out, const KoMathVPU::Vector4 (&vectors)[5],
                          const KoMathVPU::Matrix44& matrix, const KoMathVPU::Vector4& triple,
                          const float (&lanes)[4]);
