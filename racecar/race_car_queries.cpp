/*
 * Stateless helpers: a linear fade, two guarded lookups into resource data and a packer for one
 * car's render record. The lookups answer null or false when a pointer is missing or an index lies
 * past the end.
 */
#include "racecar/race_car_queries.h"

#include <algorithm>
#include <cstring>

#include "resource/vastrel_definition.h"
#include "resource/vehicle_list.h"

float GetFadeFactor(float value)
{
    // Falls from 1 at value 0 to 0 at value 5: 2.5 gives 0.5, and a negative value is held at 1.
    return std::clamp(1.0f - value * 0.2f, 0.0f, 1.0f);
}

const VehicleListEntry* GetVehicleListEntryAt(const VehicleList* list, uint32_t index)
{
    if (list == nullptr || index >= list->vehicleCount || list->vehicles.Get() == nullptr)
        return nullptr;
    return list->vehicles.Get() + index;
}

bool GetDefinitionListItem(const VastrelInstance& record, uint32_t n, uint32_t out[2])
{
    const VastrelFieldRecord* field = record.FindField(kDefinitionListField);
    const uint8_t* data = record.data.Get();
    if (field == nullptr || data == nullptr || (field->type & kVastrelListFlag) == 0 || field->count == 0)
        return false;
    VastrelListHeader header;
    // memcpy puts no alignment demand on the field's offset within the record.
    std::memcpy(&header, data + field->offset, sizeof header);
    // An item is two words: a list of smaller elements holds none.
    if (n >= header.count || header.elementSize < 2 * sizeof(uint32_t) || header.elements.Get() == nullptr)
        return false;
    // The stride is the list's own element size, so larger elements still index correctly; only
    // their first two words are copied.
    std::memcpy(out, header.elements.Get() + size_t(n) * header.elementSize, 2 * sizeof(uint32_t));
    return true;
}

void BuildCarRenderRecord(CarRenderRecord& out, const KoMathVPU::Vector4 (&vectors)[5],
                          const KoMathVPU::Matrix44& matrix, const KoMathVPU::Vector4& triple,
                          const float (&lanes)[4])
{
    for (int i = 0; i < 5; ++i)
        out.vectors[i] = vectors[i];
    // Reads the destination's own w, so out must be initialised before the call.
    out.triple = {triple.x, triple.y, triple.z, out.triple.w};
    for (int i = 0; i < 4; ++i)
        out.rows[i] = {matrix.rows[i].x, matrix.rows[i].y, matrix.rows[i].z, lanes[i]};
}
