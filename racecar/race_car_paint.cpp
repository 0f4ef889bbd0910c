/*
 * Reads a car's colours straight out of its graphics record and picks the one in use. The list
 * methods build a fresh ListView on each call, so no pointer into the record is kept between
 * calls. What lasts is the car's colourId, which selects the entry, and the modelBounds, paint and
 * material that UpdatePaintFromGraphicsRecord copies in. The primary list is in use whenever it
 * has entries, otherwise the secondary one. NextColour changes colourId alone, so
 * UpdatePaintFromGraphicsRecord has to run afterwards for the paint to follow.
 */
#include "racecar/race_car_paint.h"

#include <cstring>

#include "racecar/race_car_module.h"

namespace
{
using namespace PaintColourLayout;

// Copies the bytes instead of casting the pointer, so the offset need not be aligned. The caller
// must have ruled out null data.
uint32_t ReadWord(const uint8_t* data, size_t offset)
{
    uint32_t value = 0;
    std::memcpy(&value, data + offset, sizeof value);
    return value;
}

// The colour id of a colour record; false for a null handle or a record without data.
bool ColourIdOf(const DovResource::THandle& handle, uint32_t& out)
{
    const uint8_t* data = handle.GetData();
    if (data == nullptr)
        return false;
    out = ReadWord(data, kColourId);
    return true;
}

// The list's two parts, with a missing array counting as empty.
struct ListView
{
    const Ptr32<const PaintColourEntry>* primary = nullptr;
    uint32_t primaryCount = 0;
    const DovResource::THandle* secondary = nullptr;
    uint32_t secondaryCount = 0;

    // Null both for an index past the end and for a stored null pointer, so callers test the
    // result and not just the index.
    const PaintColourEntry* Primary(uint32_t i) const
    {
        return i < primaryCount ? primary[i].Get() : nullptr;
    }
    DovResource::THandle Secondary(uint32_t i) const
    {
        return i < secondaryCount ? secondary[i] : DovResource::THandle();
    }
    // The colour record of entry i of the list in use.
    DovResource::THandle InUse(uint32_t i) const
    {
        if (primaryCount > 0)
        {
            const PaintColourEntry* e = Primary(i);
            return e != nullptr ? e->colour : DovResource::THandle();
        }
        return Secondary(i);
    }
    uint32_t InUseCount() const { return primaryCount > 0 ? primaryCount : secondaryCount; }
};

// A null array forces its count to zero here, so a count above zero proves that the array can be
// indexed.
bool GetList(const Entity& car, ListView& out)
{
    const uint8_t* graphics = car.graphicsData.GetData();
    if (graphics == nullptr)
        return false;
    Ptr32<const PaintColourList> reference;
    std::memcpy(&reference, graphics + kGraphicsColourList, sizeof reference);
    const PaintColourList* list = reference.Get();
    if (list == nullptr)
        return false;
    out.primary = list->primary.Get();
    out.primaryCount = out.primary != nullptr ? list->primaryCount : 0;
    out.secondary = list->secondary.Get();
    out.secondaryCount = out.secondary != nullptr ? list->secondaryCount : 0;
    return true;
}
} // namespace

// Counts the list in use, not the sum: three primary and two secondary entries give 3. Without a
// list the answer is 1, but a list with both parts empty gives 0.
uint32_t RaceCarRecord::GetColourCount() const
{
    ListView list;
    if (!GetList(*this, list))
        return 1;
    return list.primaryCount > 0 ? list.primaryCount : list.secondaryCount;
}

float RaceCarRecord::GetColourSpecValue() const
{
    const uint8_t* graphics = graphicsData.GetData();
    if (graphics == nullptr)
        return 0.0f;
    float value = 0.0f;
    std::memcpy(&value, graphics + kGraphicsValue, sizeof value);
    return value;
}

// Tries the same index, unshifted, in the primary list and then in the secondary one. With one
// primary and two secondary entries, n = 1 gives the second secondary record and n = 5 the first.
DovResource::THandle RaceCarRecord::GetColourAt(int32_t n) const
{
    ListView list;
    if (!GetList(*this, list))
        return DovResource::THandle();
    // A negative index is past both lists.
    if (n >= 0 && uint32_t(n) < list.primaryCount)
    {
        const PaintColourEntry* e = list.Primary(uint32_t(n));
        return e != nullptr ? e->colour : DovResource::THandle();
    }
    if (n >= 0 && uint32_t(n) < list.secondaryCount)
        return list.Secondary(uint32_t(n));
    return list.Secondary(0);
}

bool RaceCarRecord::HasColour(uint32_t id) const
{
    ListView list;
    if (!GetList(*this, list))
        return false;
    for (uint32_t i = 0; i < list.InUseCount(); ++i)
    {
        uint32_t entryId = 0;
        // An entry without data is skipped, so a search for id 0 does not match a missing record.
        if (ColourIdOf(list.InUse(i), entryId) && entryId == id)
            return true;
    }
    return false;
}

DovResource::THandle RaceCarRecord::GetCurrentColour(uint32_t which) const
{
    ListView list;
    if (!GetList(*this, list))
        return DovResource::THandle();
    const PaintColourEntry* first = list.Primary(0);
    // For an id the list lacks, the first entry stands in for the whole colour: its own alternate
    // is returned even when null, without falling back to its main colour.
    if (!HasColour(colourId))
    {
        if (list.primaryCount == 0)
            return list.Secondary(0);
        if (first == nullptr)
            return DovResource::THandle();
        if (which == 0)
            return first->colour;
        return which <= 2 ? first->alternates[which - 1] : DovResource::THandle();
    }
    if (list.primaryCount == 0)
    {
        for (uint32_t i = 0; i < list.secondaryCount; ++i)
        {
            uint32_t entryId = 0;
            if (ColourIdOf(list.Secondary(i), entryId) && entryId == colourId)
                return list.Secondary(i);
        }
        return list.Secondary(0);
    }
    // Starting from the first entry's colour means that a missing alternate, or a which above 2,
    // still yields a record. The loop runs on after a match, so among duplicate ids the last one
    // holding the requested record decides.
    DovResource::THandle result = first != nullptr ? first->colour : DovResource::THandle();
    for (uint32_t i = 0; i < list.primaryCount; ++i)
    {
        const PaintColourEntry* e = list.Primary(i);
        uint32_t entryId = 0;
        if (e == nullptr || !ColourIdOf(e->colour, entryId) || entryId != colourId)
            continue;
        if (which == 0)
            result = e->colour;
        else if (which <= 2 && !e->alternates[which - 1].IsNull())
            result = e->alternates[which - 1];
    }
    return result;
}

void RaceCarRecord::NextColour()
{
    ListView list;
    if (!GetList(*this, list))
        return;
    const uint32_t count = list.InUseCount();
    for (uint32_t i = 0; i < count; ++i)
    {
        uint32_t entryId = 0;
        if (!ColourIdOf(list.InUse(i), entryId) || entryId != colourId)
            continue;
        uint32_t next = 0;
        // The modulo wraps the last entry to the first: with three entries, index 2 leads to (2 +
        // 1) % 3 = 0. If the next entry has no data, colourId stays as it is.
        if (ColourIdOf(list.InUse((i + 1) % count), next))
            colourId = next;
        return;
    }
}

uint32_t RaceCarRecord::GetCurrentColourWord() const
{
    const uint8_t* data = IsActive() && HasModel() ? GetCurrentColour(0).GetData() : nullptr;
    return data != nullptr ? ReadWord(data, kColourWord) : 0;
}

uint32_t RaceCarRecord::GetCurrentColourId() const
{
    const uint8_t* data = IsActive() && HasModel() ? GetCurrentColour(0).GetData() : nullptr;
    return data != nullptr ? ReadWord(data, kColourId) : 0;
}

uint32_t RaceCarRecord::FirstColourId() const
{
    ListView list;
    uint32_t id = 0;
    if (GetList(*this, list) && ColourIdOf(list.InUse(0), id))
        return id;
    return colourId;
}

void RaceCarRecord::UpdatePaintFromGraphicsRecord()
{
    const uint8_t* graphics = graphicsData.GetData();
    if (graphics == nullptr)
        return;
    // The bounds do not depend on a colour, so they are updated even when the list or the current
    // colour is missing.
    std::memcpy(&modelBounds, graphics + kGraphicsModelBounds, sizeof modelBounds);
    ListView list;
    const uint8_t* colour = GetList(*this, list) ? GetCurrentColour(0).GetData() : nullptr;
    if (colour == nullptr)
        return;
    std::memcpy(&paint[0], colour + kPaintVectors, 2 * sizeof(KoMathVPU::Vector4));
    // Without a record for alternate 1, paint[2] and paint[3] keep their earlier values. With a
    // secondary list both calls return the same record, so the two pairs come out equal.
    if (const uint8_t* second = GetCurrentColour(1).GetData())
        std::memcpy(&paint[2], second + kPaintVectors, 2 * sizeof(KoMathVPU::Vector4));
    Ptr32<const uint8_t> material;
    std::memcpy(&material, colour + kMaterial, sizeof material);
    if (material.Get() != nullptr)
        std::memcpy(&this->material, material.Get(), kEntityMaterialBytes);
}
