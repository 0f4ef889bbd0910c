/*
 * Finds fields by the CRC of their name, copies or parses their elements, and turns the offsets
 * stored in loaded resources into addresses. A lookup goes from the instance to its definition,
 * where the record table is checked against the resource's size before it is scanned; the record
 * then tells where in the instance's data the value lies. On loading, ResolvePointers first
 * adjusts the outer pointer, the loader then supplies the definition, and only then can the fix-up
 * walk the fields. A move follows the same order: RelocateWithin shifts the data pointer, and
 * RelocatedWithin later shifts the pointers inside the data.
 */
#include "resource/vastrel_definition.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/text/crc.h"
#include "resource/loader/resource_manager.h"
#include "resource/loader/resource_table.h"
#include "resource/vastrel_field_records.h"

// Makes no range checks of its own, so FindField must have accepted the table first. The first
// record with the hash wins, and a zero or negative count finds nothing.
const VastrelFieldRecord* VastrelDefinition::FindCheckedField(uint32_t nameHash) const
{
    const VastrelFieldRecord* records = fields.Get();
    if (records == nullptr)
        return nullptr;
    for (int32_t i = 0; i < fieldCount; ++i)
    {
        if (records[i].nameHash == nameHash)
            return &records[i];
    }
    return nullptr;
}

// Accepts the table only if it is aligned, starts after the definition's head and ends within
// resourceSize bytes of the definition. A record returned from here therefore lies wholly inside
// the resource.
const VastrelFieldRecord* VastrelDefinition::FindField(uint32_t nameHash, uint32_t resourceSize) const
{
    const auto begin = reinterpret_cast<uintptr_t>(this);
    const auto records = reinterpret_cast<uintptr_t>(fields.Get());
    if (resourceSize < sizeof(VastrelDefinition) || (begin % alignof(VastrelDefinition)) != 0 ||
        records == 0 || (records % alignof(VastrelFieldRecord)) != 0 || records < begin + sizeof(VastrelDefinition))
        return nullptr;
    const uint64_t end = uint64_t(begin) + resourceSize;
    // A negative count is taken as 0, so it cannot turn into a huge unsigned size in the sum
    // below.
    const int64_t count = fieldCount > 0 ? fieldCount : 0;
    // The end is computed in 64 bits, since a large count times the record size could wrap in 32
    // and seem to fit.
    if (uint64_t(records) + uint64_t(count) * sizeof(VastrelFieldRecord) > end)
        return nullptr;
    return FindCheckedField(nameHash);
}

const VastrelFieldRecord* VastrelDefinition::FindField(const char* name, uint32_t resourceSize) const
{
    if (name == nullptr)
        return nullptr;
    return FindField(StringCrc32(name), resourceSize);
}

// --- Instances ----------------------------------------------------------------------------------

const VastrelDefinition* VastrelInstance::GetDefinition(uint32_t* size) const
{
    const ResourceEntry* entry = definition.entry.Get();
    // Refusing an offset at or past the size also keeps the subtraction below from wrapping.
    if (entry == nullptr || entry->data[MAIN] == 0 || definition.offset >= entry->size[MAIN])
        return nullptr;
    if (size != nullptr)
        *size = entry->size[MAIN] - definition.offset;
    return reinterpret_cast<const VastrelDefinition*>(definition.GetData());
}

// The record returned points into the definition resource, so it must not be kept once that
// resource moves or goes away.
const VastrelFieldRecord* VastrelInstance::FindField(uint32_t nameHash) const
{
    uint32_t size = 0;
    const VastrelDefinition* d = GetDefinition(&size);
    return d != nullptr ? d->FindField(nameHash, size) : nullptr;
}

const VastrelFieldRecord* VastrelInstance::FindField(const char* name) const
{
    return name != nullptr ? FindField(StringCrc32(name)) : nullptr;
}

uint32_t VastrelInstance::GetFieldType(const char* name) const
{
    const VastrelFieldRecord* field = FindField(name);
    // The code alone is returned, without the list flag. A missing field has its own value because
    // 0 is a code that fields do use.
    return field != nullptr ? field->type & kVastrelTypeCodeMask : kVastrelNoField;
}

// Hands out a copy, which stays usable after the definition moves. On failure, out is left as it
// was.
bool VastrelInstance::GetFieldRecord(const char* name, VastrelFieldRecord* out) const
{
    const VastrelFieldRecord* field = FindField(name);
    if (field == nullptr || out == nullptr)
        return false;
    *out = *field;
    return true;
}

// The handle names the field's record inside the definition resource, not the field's value in
// this instance. A field that is not found gives a default handle.
DovResource::THandle VastrelInstance::GetField(const char* name) const
{
    DovResource::THandle accessor;
    const VastrelFieldRecord* field = FindField(name);
    if (field == nullptr)
        return accessor;
    accessor.entry = definition.entry;
    // Measured from the start of the entry's main block: a record 40 bytes into a definition at
    // offset 64 gives 104.
    accessor.offset = uint32_t(reinterpret_cast<const uint8_t*>(field) - definition.entry->Main());
    return accessor;
}

// Gives the first element and the count for both kinds of storage. A plain field with count 0
// returns true with no elements, so callers must still compare their index with the count;
// ElementAddress, by contrast, treats such a field as having one.
bool VastrelInstance::Elements(const VastrelFieldRecord& field, uint8_t** elements, uint32_t* count) const
{
    if (data.Get() == nullptr)
        return false;
    uint8_t* base = data.Get() + field.offset;
    if ((field.type & kVastrelListFlag) != 0)
    {
        // For a list, the record's count is the number of headers, so 0 means there is no header
        // to read.
        if (field.count == 0)
            return false;
        auto* header = reinterpret_cast<VastrelListHeader*>(base);
        *elements = const_cast<uint8_t*>(header->elements.Get());
        *count = header->count;
        // Both outputs are already written when this is false, so callers must go by the result
        // and not by them.
        return *elements != nullptr;
    }
    *elements = base;
    *count = field.count;
    return true;
}

// Writes straight into the instance's data. The type's descriptor does the parsing, so a type
// without one cannot be parsed.
bool VastrelInstance::ParseField(const char* name, uint32_t index, const char* value)
{
    const VastrelFieldRecord* field = FindField(name);
    uint8_t* elements = nullptr;
    uint32_t count = 0;
    if (field == nullptr || !Elements(*field, &elements, &count) || index >= count)
        return false;
    const VastrelTypeDescriptor* type = VastrelFindTypeDescriptor(field->type);
    return type != nullptr && type->ParseText(elements, index, value);
}

bool VastrelInstance::CopyFieldElement(const char* name, uint32_t index, void* out) const
{
    return name != nullptr && CopyFieldElement(StringCrc32(name), index, out);
}

// A field whose elements are not exactly the size of a reference gives the invalid one. The
// container is copied, not checked.
VastrelReference VastrelInstance::GetReferenceField(const char* name, uint32_t index) const
{
    VastrelReference r = VastrelInvalidReference;
    if (!CopyFieldElement(name, index, &r, sizeof r))
        return VastrelInvalidReference;
    return r;
}

bool VastrelInstance::CopyFieldElement(const char* name, uint32_t index, void* out, uint32_t outBytes) const
{
    const VastrelFieldRecord* field = FindField(name);
    // The size must match before the copy, because the inner overload writes elementSize bytes to
    // out without knowing its room.
    return field != nullptr && field->elementSize == outBytes && CopyFieldElement(field->nameHash, index, out);
}

bool VastrelInstance::CopyFieldElement(const char* name, uint32_t index, void* out, uint32_t outBytes,
                                       const VastrelBounds& within) const
{
    return CopyElementWithin(FindField(name), index, out, outBytes, within);
}

bool VastrelInstance::CopyFieldElement(uint32_t nameHash, uint32_t index, void* out, uint32_t outBytes,
                                       const VastrelBounds& within) const
{
    return CopyElementWithin(FindField(nameHash), index, out, outBytes, within);
}

// For data that may not be well formed. Each range is checked before it is read: first the list
// header, then the element the header leads to.
bool VastrelInstance::CopyElementWithin(const VastrelFieldRecord* field, uint32_t index, void* out, uint32_t outBytes,
                                        const VastrelBounds& within) const
{
    if (field == nullptr || out == nullptr || field->elementSize != outBytes || data.Get() == nullptr)
        return false;
    const uint8_t* base = data.Get() + field->offset;
    // A list header read from outside data must lie in it and be aligned as one.
    if ((field->type & kVastrelListFlag) != 0 &&
        (field->count == 0 || !within.Holds(base, sizeof(VastrelListHeader)) ||
         reinterpret_cast<uintptr_t>(base) % alignof(VastrelListHeader) != 0))
        return false;
    uint8_t* elements = nullptr;
    uint32_t count = 0;
    if (!Elements(*field, &elements, &count) || index >= count)
        return false;
    // outBytes equals the record's element size by now, so lists and plain fields both step by the
    // definition's size.
    const uint8_t* element = elements + uint64_t(outBytes) * index;
    // The element needs its own check, since a list's address and count come from the data itself.
    if (!within.Holds(element, outBytes))
        return false;
    std::memcpy(out, element, outBytes);
    return true;
}

bool VastrelInstance::CopyFieldElement(uint32_t nameHash, uint32_t index, void* out) const
{
    const VastrelFieldRecord* field = FindField(nameHash);
    uint8_t* elements = nullptr;
    uint32_t count = 0;
    if (field == nullptr || out == nullptr || !Elements(*field, &elements, &count) || index >= count)
        return false;
    // The caller must provide elementSize bytes at out. Lists step by the record's size here too,
    // where ElementAddress uses the header's.
    std::memcpy(out, elements + uint64_t(field->elementSize) * index, field->elementSize);
    return true;
}

// Walks the definition's fields and has each type's descriptor adjust the pointers in its elements
// by delta. On loading, delta is the record's address, which turns offsets into addresses; after a
// move it is the new base less the old. It must run once for each of these, as a second run would
// add delta again. Null bounds turn off the range and overlap checks.
bool VastrelInstance::FixUpFields(int32_t delta, const VastrelBounds* bounds)
{
    // The definition handle must name an entry the loader holds: an address import over it, or
    // an import that never came, leaves words that name none.
    if (!IsHeldResourceEntry(definition.entry.Get(), ResourceTable::MaskLoaded | ResourceTable::MaskFixedUp))
        return false;
    uint32_t size = 0;
    const VastrelDefinition* d = GetDefinition(&size);
    if (d == nullptr || data.Get() == nullptr)
        return false;
    // The definition and its records must lie in the definition's bytes, aligned, before any is
    // read.
    const auto begin = reinterpret_cast<uintptr_t>(d);
    if (size < sizeof(VastrelDefinition) || begin % alignof(VastrelDefinition) != 0)
        return false;
    const auto records = reinterpret_cast<uintptr_t>(d->fields.Get());
    // With no fields, or a negative count, the table is never read, so its address is not tested.
    if (d->fieldCount > 0 &&
        (records % alignof(VastrelFieldRecord) != 0 || records < begin + sizeof(VastrelDefinition) ||
         uint64_t(records) + uint64_t(d->fieldCount) * sizeof(VastrelFieldRecord) > uint64_t(begin) + size))
        return false;
    // A descriptor's failure is only noted here and the remaining fields are still processed,
    // whereas a bad range or list header ends the walk at once.
    bool ok = true;
    // With bounds, the bytes each field, list and text takes: none may share a byte with another,
    // or a parse of one would rewrite the other's pointers.
    struct Range
    {
        uintptr_t begin;
        uint64_t bytes;
    };
    std::vector<Range> taken;
    auto take = [&](const void* at, uint64_t bytes)
    {
        // Without bounds nothing is collected, which also skips the overlap test at the end. Empty
        // ranges are left out because they can share no byte.
        if (bounds != nullptr && bytes != 0)
            taken.push_back(Range{reinterpret_cast<uintptr_t>(at), bytes});
    };
    auto takeTexts = [&](uint32_t code, const uint8_t* elements, uint32_t count)
    {
        if (bounds == nullptr || (code != kVastrelTypeString && code != kVastrelTypeWideString))
            return;
        for (uint32_t e = 0; e < count; ++e)
        {
            const uint8_t* at = elements + uint64_t(e) * 8;
            uint32_t words[2];
            std::memcpy(words, at, sizeof words);
            // A narrow text is located from its own element: words 100 and 10 in an element at 24
            // take bytes 124 to 133. A wide text holds an address and a count of two-byte units,
            // so 5 units take 10 bytes. That address is valid only after the fix-up, so this must
            // run later.
            if (code == kVastrelTypeString)
                take(at + words[0], words[1]);
            else if (words[0] != 0)
                take(reinterpret_cast<const void*>(uintptr_t(words[0])), uint64_t(words[1]) * 2);
        }
    };
    // The record itself (its definition handle and data pointer) is taken as well.
    take(this, sizeof *this);
    for (int32_t i = 0; i < d->fieldCount; ++i)
    {
        const VastrelFieldRecord& field = d->fields.Get()[i];
        uint8_t* base = data.Get() + field.offset;
        const uint32_t code = field.type & kVastrelTypeCodeMask;
        const VastrelTypeDescriptor* type = VastrelFindTypeDescriptor(field.type);
        // A type without a descriptor counts as size 0 and leaves the choice of stride to the
        // other sizes.
        const uint32_t typeSize = type != nullptr ? type->ElementSize() : 0;
        if ((field.type & kVastrelListFlag) != 0)
        {
            const VastrelTypeDescriptor& lists = VastrelListHeaderDescriptor();
            if (reinterpret_cast<uintptr_t>(base) % alignof(VastrelListHeader) != 0 ||
                (bounds != nullptr && !bounds->Holds(base, uint64_t(field.count) * lists.ElementSize())))
                return false;
            // The headers are fixed up before their elements are looked at, because until then the
            // elements pointer is not a usable address. If this fails there is nothing to follow,
            // so the walk ends.
            if (!lists.FixUp(base, field.count, delta, bounds))
                return false;
            take(base, uint64_t(field.count) * lists.ElementSize());
            for (uint32_t h = 0; h < field.count; ++h)
            {
                auto* header = reinterpret_cast<VastrelListHeader*>(base + uint64_t(h) * sizeof(VastrelListHeader));
                uint8_t* elements = const_cast<uint8_t*>(header->elements.Get());
                // A list without elements is valid and takes up only its header.
                if (elements == nullptr)
                    continue;
                // Reads step by the definition's element size (CopyFieldElement), the fix-up by the
                // type's: the list must hold its count at the largest of them and the header's.
                uint32_t stride = header->elementSize > typeSize ? header->elementSize : typeSize;
                // With a header stride of 8, a type size of 4 and a record size of 12, a list of 3
                // must have 36 bytes in the bounds.
                stride = field.elementSize > stride ? field.elementSize : stride;
                if (bounds != nullptr && !bounds->Holds(elements, uint64_t(header->count) * stride))
                    return false;
                // Elements of a type without a descriptor are only copied, never fixed up.
                const bool fixed = type == nullptr || type->FixUp(elements, header->count, delta, bounds);
                ok = fixed && ok;
                take(elements, uint64_t(header->count) * stride);
                // Texts are read only from elements their fix-up found in the bounds.
                if (fixed)
                    takeTexts(code, elements, header->count);
            }
            continue;
        }
        // A plain field is checked at the larger of the two sizes for the same reason: 3 elements
        // with a record size of 4 and a type size of 8 need 24 bytes.
        const uint32_t stride = field.elementSize > typeSize ? field.elementSize : typeSize;
        if (bounds != nullptr && !bounds->Holds(base, uint64_t(field.count) * stride))
            return false;
        const bool fixed = type == nullptr || type->FixUp(base, field.count, delta, bounds);
        ok = fixed && ok;
        take(base, uint64_t(field.count) * stride);
        if (fixed)
            takeTexts(code, base, field.count);
    }
    if (ok && taken.size() > 1)
    {
        // Once sorted by start, each range need only be compared with the furthest end so far, not
        // with all the others.
        std::sort(taken.begin(), taken.end(), [](const Range& a, const Range& b) { return a.begin < b.begin; });
        uint64_t reach = uint64_t(taken[0].begin) + taken[0].bytes;
        for (size_t r = 1; r < taken.size(); ++r)
        {
            // Ranges may touch but not overlap: after bytes 0 to 15, a range starting at 16 passes
            // and one starting at 12 fails.
            if (taken[r].begin < reach)
                return false;
            reach = std::max(reach, uint64_t(taken[r].begin) + taken[r].bytes);
        }
    }
    return ok;
}

// --- Handlers -----------------------------------------------------------------------------------

void VastrelDefinitionResourceType::ResolvePointers(const ResourceDeltas& deltas, void* record)
{
    auto* definition = static_cast<VastrelDefinition*>(record);
    // The addition is unsigned, so a negative delta wraps round to the lower address: 0x1000 with
    // a delta of -0x100 gives 0xF00.
    definition->fields.SetRaw(definition->fields.Raw() + uint32_t(deltas[MAIN]));
}

// A record too small to hold a definition is left untouched, and nothing is reported.
void VastrelDefinitionResourceType::ResolvePointersWithin(const ResourceDeltas& deltas, void* record, uint32_t size)
{
    if (record != nullptr && size >= sizeof(VastrelDefinition))
        ResolvePointers(deltas, record);
}

// Only the outer data pointer is adjusted here. The pointers inside the data need the definition
// to be found, so they wait for FixUp.
void VastrelInstanceResourceType::ResolvePointers(const ResourceDeltas& deltas, void* record)
{
    auto* instance = static_cast<VastrelInstance*>(record);
    instance->data.SetRaw(instance->data.Raw() + uint32_t(deltas[MAIN]));
    // The definition arrives as an import, which the loader resolves next: until one covers it
    // the handle is null, never the bytes the file held there.
    instance->definition = DovResource::THandle{};
}

void VastrelInstanceResourceType::ResolvePointersWithin(const ResourceDeltas& deltas, void* record, uint32_t size)
{
    if (record != nullptr && size >= sizeof(VastrelInstance))
        ResolvePointers(deltas, record);
}

// Call only after ResolvePointers and the definition's import, since the fields are found through
// both. No bounds are passed, so the ranges of elements and texts are not checked.
bool VastrelInstanceResourceType::FixUp(void* record)
{
    // Pointers inside the data are offsets from the instance record.
    return static_cast<VastrelInstance*>(record)->FixUpFields(int32_t(reinterpret_cast<uintptr_t>(record)), nullptr);
}

// The bounds are the record's own block, so lists and texts must lie in the same block as the
// instance. The size test comes first because the fix-up reads the whole instance record.
bool VastrelInstanceResourceType::FixUpWithin(void* record, uint32_t size)
{
    if (record == nullptr || size < sizeof(VastrelInstance))
        return false;
    const auto begin = reinterpret_cast<uintptr_t>(record);
    const VastrelBounds bounds{begin, begin + size, 0};
    return static_cast<VastrelInstance*>(record)->FixUpFields(int32_t(begin), &bounds);
}

// The first half of a move. Only the data pointer is shifted, as the definition may not have
// reached its new place yet.
void VastrelInstanceResourceType::RelocateWithin(const uint32_t oldBases[4], const uint32_t newBases[4], uint32_t,
                                                 void* record, uint32_t kind, const uint32_t sizes[4])
{
    if (kind != MAIN || record == nullptr || sizes[MAIN] < sizeof(VastrelInstance))
        return;
    auto* instance = static_cast<VastrelInstance*>(record);
    // The unsigned difference also serves a move to a lower address: from base 0x5000 to 0x3000,
    // data at 0x5040 becomes 0x3040.
    instance->data.SetRaw(instance->data.Raw() + (newBases[kind] - oldBases[kind]));
}

// Relies on RelocateWithin having shifted the data pointer already, since the fields are reached
// through it.
void VastrelInstanceResourceType::RelocatedWithin(const uint32_t oldBases[4], const uint32_t newBases[4],
                                                  void* record, uint32_t kind, const uint32_t sizes[4])
{
    // Runs once every block has moved, so the definition the fields are read from is in place.
    if (kind != MAIN || record == nullptr || sizes[MAIN] < sizeof(VastrelInstance))
        return;
    const auto begin = reinterpret_cast<uintptr_t>(record);
    const VastrelBounds bounds{begin, begin + sizes[MAIN], 0};
    // The pointers inside already hold addresses, so they take the distance moved and not the base
    // that loading adds.
    static_cast<VastrelInstance*>(record)->FixUpFields(int32_t(newBases[kind] - oldBases[kind]), &bounds);
}
