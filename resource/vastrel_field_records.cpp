/*
 * Finds field records by hash or position, and maps a field's type code to a constant descriptor
 * holding that type's size, alignment, pointer relocation and text format.
 * VastrelFindTypeDescriptor picks from a table; list headers have their own descriptor outside it.
 * FixUp adds delta to 32-bit pointers and checks them against optional bounds, and for wide
 * strings and list headers UnFixUp subtracts it again. Instances recurse through FixUpFields with
 * a depth count that ends circular data. ParseText writes one element in place and leaves it as it
 * was when the text is refused.
 */
#include "resource/vastrel_field_records.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "core/text/utf8.h"
#include "resource/loader/resource_manager.h"
#include "resource/loader/resource_table.h"

// The scan is linear and the count signed: a count of 0 or -4 never enters the loop, so no record
// is read.
bool VastrelHasField(const VastrelFieldRecord* fields, int32_t fieldCount, uint32_t nameHash)
{
    if (fields == nullptr)
        return false;
    for (int32_t i = 0; i < fieldCount; ++i)
        if (fields[i].nameHash == nameHash)
            return true;
    return false;
}

const VastrelFieldRecord* VastrelFieldAt(const VastrelFieldRecord* fields, int32_t fieldCount, int32_t index)
{
    // The two index tests also cover a bad count: when fieldCount is 0 or negative, no index from
    // 0 up is below it.
    if (fields == nullptr || index < 0 || index >= fieldCount)
        return nullptr;
    return &fields[index];
}

namespace
{
bool ParseInt(const char* text, int32_t& out)
{
    if (text == nullptr)
        return false;
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an old error would make a
    // good number fail without this reset.
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    // end equal to text means that no digits were read. Where long has 64 bits, 3000000000
    // converts without error and only the range test refuses it; where long has 32 bits, errno is
    // what reports it.
    if (end == text || errno != 0 || value < INT32_MIN || value > INT32_MAX)
        return false;
    out = int32_t(value);
    return true;
}

// count floats separated by commas into out, each at its own stride.
bool ParseFloats(const char* text, uint32_t count, float* out, uint32_t perRow, uint32_t rowStride)
{
    if (text == nullptr)
        return false;
    // Values collect here first, so out stays untouched when a later one fails to parse. The array
    // also limits count to 16, which the full 4x4 matrix uses up.
    float values[16];
    const char* at = text;
    for (uint32_t i = 0; i < count; ++i)
    {
        char* end = nullptr;
        // strtof skips blanks before a number but not after it, so "1, 2" passes while "1 ,2"
        // fails at the comma test.
        values[i] = std::strtof(at, &end);
        if (end == at)
            return false;
        at = end;
        // No comma is looked for after the last value, and what follows it is not examined: two
        // values read from "1,2,3" are 1 and 2.
        if (i + 1 < count)
        {
            if (*at != ',')
                return false;
            ++at;
        }
    }
    // Turns the running number into a row and a column. With perRow 3 and rowStride 4, value 5
    // goes to (5 / 3) * 4 + 5 % 3 = 6, and slots 3, 7 and 11 are stepped over.
    for (uint32_t i = 0; i < count; ++i)
        out[(i / perRow) * rowStride + i % perRow] = values[i];
    return true;
}

// Stores the constant answers about a type, so the concrete classes add only behaviour. The two
// names are kept as pointers and must outlive the object, as string literals do.
template <class Self> class Descriptor : public VastrelTypeDescriptor
{
public:
    constexpr Descriptor(uint32_t code, const char* name, const char* cName, uint32_t size, uint32_t alignment)
        : m_code(code), m_name(name), m_cName(cName), m_size(size), m_alignment(alignment)
    {
    }
    uint32_t ElementSize() const override { return m_size; }
    const char* Name() const override { return m_name; }
    const char* CTypeName() const override { return m_cName; }
    uint32_t TypeCode() const override { return m_code; }
    uint32_t Alignment() const override { return m_alignment; }

private:
    uint32_t m_code;
    const char* m_name;
    const char* m_cName;
    uint32_t m_size;
    uint32_t m_alignment;
};

// Serves codes 0, 7 and 9, so resource ids and enumerations are also read as signed decimal
// numbers, not as names.
class IntDescriptor : public Descriptor<IntDescriptor>
{
public:
    using Descriptor::Descriptor;
    bool ParseText(uint8_t* elements, uint32_t index, const char* text) const override
    {
        int32_t value;
        if (!ParseInt(text, value))
            return false;
        // Copying bytes puts no alignment demand on the element buffer.
        std::memcpy(ElementAddress(elements, index), &value, 4);
        return true;
    }
};

class FloatDescriptor : public Descriptor<FloatDescriptor>
{
public:
    using Descriptor::Descriptor;
    bool ParseText(uint8_t* elements, uint32_t index, const char* text) const override
    {
        float value;
        // With one value per row the slot formula gives 0, so a single float is room enough.
        if (!ParseFloats(text, 1, &value, 1, 1))
            return false;
        std::memcpy(ElementAddress(elements, index), &value, 4);
        return true;
    }
};

class BoolDescriptor : public Descriptor<BoolDescriptor>
{
public:
    using Descriptor::Descriptor;
    bool ParseText(uint8_t* elements, uint32_t index, const char* text) const override
    {
        if (text == nullptr)
            return false;
        // Case is ignored but the whole word must match: "TRUE" stores 1, while "1" and "yes" are
        // refused.
        if (strcasecmp(text, "true") == 0)
            *ElementAddress(elements, index) = 1;
        else if (strcasecmp(text, "false") == 0)
            *ElementAddress(elements, index) = 0;
        else
            return false;
        return true;
    }
};

class StringDescriptor : public Descriptor<StringDescriptor>
{
public:
    using Descriptor::Descriptor;
    bool IsString() const override { return true; }
    // Nothing moves (the text is self-relative); every element and its text must lie in the
    // bounds, the element aligned for its two words.
    bool FixUp(uint8_t* elements, uint32_t count, int32_t, const VastrelBounds* bounds) const override
    {
        for (uint32_t i = 0; i < count; ++i)
        {
            uint8_t* at = ElementAddress(elements, i);
            if (reinterpret_cast<uintptr_t>(at) % alignof(VastrelString) != 0)
                return false;
            // Without bounds only the alignment is checked.
            if (bounds == nullptr)
                continue;
            // The element itself must be inside before its textOffset and capacity may be read. An
            // element at 0x100 with offset 8 and capacity 16 then needs 0x108 up to 0x118 inside
            // as well.
            if (!bounds->Holds(at, sizeof(VastrelString)))
                return false;
            const auto* element = reinterpret_cast<const VastrelString*>(at);
            if (!bounds->Holds(at + element->textOffset, element->capacity))
                return false;
        }
        return true;
    }
    bool ParseText(uint8_t* elements, uint32_t index, const char* text) const override
    {
        auto* element = reinterpret_cast<VastrelString*>(ElementAddress(elements, index));
        // The terminator needs a byte too, so a capacity of 8 takes at most 7 bytes of text.
        if (text == nullptr || std::strlen(text) >= element->capacity)
            return false;
        std::memcpy(const_cast<char*>(element->Text()), text, std::strlen(text) + 1);
        return true;
    }
};

class WideStringDescriptor : public Descriptor<WideStringDescriptor>
{
public:
    using Descriptor::Descriptor;
    bool IsString() const override { return true; }
    bool FixUp(uint8_t* elements, uint32_t count, int32_t delta, const VastrelBounds* bounds) const override
    {
        // A bad text target only clears this flag and the loop goes on, so the remaining elements
        // are still relocated. A bad element address returns at once, because nothing there can be
        // read.
        bool ok = true;
        for (uint32_t i = 0; i < count; ++i)
        {
            uint8_t* at = ElementAddress(elements, i);
            if (reinterpret_cast<uintptr_t>(at) % alignof(VastrelWideString) != 0 ||
                (bounds != nullptr && !bounds->Holds(at, sizeof(VastrelWideString))))
                return false;
            auto* element = reinterpret_cast<VastrelWideString*>(at);
            // 0 means no text and must stay 0. The cast makes a negative delta work by wrapping:
            // -0x1000 becomes 0xFFFFF000, which takes 0x5000 to 0x4000.
            if (element->text != 0)
                element->text += uint32_t(delta);
            // The text is read as UTF-16 units.
            if (element->text % alignof(char16_t) != 0 ||
                (bounds != nullptr && element->text != 0 &&
                 !bounds->Holds(reinterpret_cast<void*>(uintptr_t(element->text)), uint64_t(element->capacity) * 2)))
                ok = false;
        }
        return ok;
    }
    void UnFixUp(uint8_t* elements, uint32_t count, int32_t delta) const override
    {
        for (uint32_t i = 0; i < count; ++i)
        {
            auto* element = reinterpret_cast<VastrelWideString*>(ElementAddress(elements, i));
            // Skips the same null pointers as FixUp, so a null does not turn into an address.
            if (element->text != 0)
                element->text -= uint32_t(delta);
        }
    }
    bool ParseText(uint8_t* elements, uint32_t index, const char* text) const override
    {
        auto* element = reinterpret_cast<VastrelWideString*>(ElementAddress(elements, index));
        // The text goes into the buffer the element already points to, so an element without one
        // cannot be parsed. The strict comparison keeps a unit for the terminator.
        if (text == nullptr || element->text == 0 || Utf8Length(text) >= element->capacity)
            return false;
        Utf8ToUtf16(text, element->Text(), element->capacity);
        return true;
    }
};

// Keeps the base behaviour throughout: FixUp checks the range, UnFixUp changes nothing and
// ParseText refuses.
class NoParseDescriptor : public Descriptor<NoParseDescriptor>
{
public:
    using Descriptor::Descriptor;
};

class InstanceDescriptor : public Descriptor<InstanceDescriptor>
{
public:
    using Descriptor::Descriptor;
    bool IsInstance() const override { return true; }
    bool FixUp(uint8_t* elements, uint32_t count, int32_t delta, const VastrelBounds* given) const override
    {
        // Instances may point in a circle: the walk is bounded in depth even without bounds.
        const VastrelBounds everywhere{0, UINTPTR_MAX, 0};
        const VastrelBounds* bounds = given != nullptr ? given : &everywhere;
        for (uint32_t i = 0; i < count; ++i)
        {
            uint8_t* at = ElementAddress(elements, i);
            if (bounds != nullptr && !bounds->Holds(at, 4))
                return false;
            uint32_t pointer;
            std::memcpy(&pointer, at, 4);
            if (pointer == 0)
                continue; // no instance: stays 0
            // The new pointer is written back before its target is checked, so a false answer can
            // leave this element already relocated.
            pointer += uint32_t(delta);
            std::memcpy(at, &pointer, 4);
            auto* pointed = reinterpret_cast<VastrelInstance*>(uintptr_t(pointer));
            // From depth 0, levels 0 to 7 may follow a pointer and a pointer met at depth 8 fails.
            // Null pointers were passed over above, so a chain may still end at that depth.
            if (bounds->depth >= VastrelInstanceDepthLimit || pointer % alignof(VastrelInstance) != 0 ||
                !bounds->Holds(pointed, sizeof(VastrelInstance)))
                return false;
            // Its definition handle is an import only when one covered it; otherwise it holds the
            // file's bytes, and names no entry the loader holds.
            if (!IsHeldResourceEntry(pointed->definition.entry.Get(),
                                     ResourceTable::MaskLoaded | ResourceTable::MaskFixedUp))
                return false;
            pointed->data.SetRaw(pointed->data.Raw() + uint32_t(delta));
            // Each instance gets its own copy, so depth counts nesting and not neighbours: ten
            // instances side by side all use the same depth.
            VastrelBounds inner = *bounds;
            ++inner.depth;
            if (!pointed->FixUpFields(delta, &inner))
                return false;
        }
        return true;
    }
};

// m_lanes is how many numbers the text must give and m_perRow how many of them fill a row of four
// floats. The alignment is fixed at 16.
class VectorDescriptor : public Descriptor<VectorDescriptor>
{
public:
    constexpr VectorDescriptor(uint32_t code, const char* name, const char* cName, uint32_t size, uint32_t lanes,
                               uint32_t perRow)
        : Descriptor(code, name, cName, size, 16), m_lanes(lanes), m_perRow(perRow)
    {
    }
    bool ParseText(uint8_t* elements, uint32_t index, const char* text) const override
    {
        float values[16];
        auto* element = ElementAddress(elements, index);
        // Starts from the present element so that lanes the text does not name survive the write
        // back. A two-lane vector replaces floats 0 and 1 and keeps 2 and 3.
        std::memcpy(values, element, ElementSize());
        if (!ParseFloats(text, m_lanes, values, m_perRow, 4))
            return false;
        std::memcpy(element, values, ElementSize());
        return true;
    }

private:
    uint32_t m_lanes;
    uint32_t m_perRow;
};

// Relocates the pointer in each header and checks that the storage it names is inside the bounds.
// The list's elements are not visited here.
class ListHeaderDescriptor : public Descriptor<ListHeaderDescriptor>
{
public:
    using Descriptor::Descriptor;
    bool FixUp(uint8_t* elements, uint32_t count, int32_t delta, const VastrelBounds* bounds) const override
    {
        bool ok = true;
        for (uint32_t i = 0; i < count; ++i)
        {
            uint8_t* at = ElementAddress(elements, i);
            if (reinterpret_cast<uintptr_t>(at) % alignof(VastrelListHeader) != 0 ||
                (bounds != nullptr && !bounds->Holds(at, sizeof(VastrelListHeader))))
                return false;
            auto* header = reinterpret_cast<VastrelListHeader*>(at);
            uint32_t pointer = header->elements.Raw();
            if (pointer != 0)
                pointer += uint32_t(delta);
            header->elements.SetRaw(pointer);
            // The product is taken in 64 bits: 0x10000 elements of 0x10000 bytes would come to 0
            // in 32 bits and pass as an empty range.
            if (bounds != nullptr && pointer != 0 &&
                !bounds->Holds(header->elements.Get(), uint64_t(header->count) * header->elementSize))
                ok = false;
        }
        return ok;
    }
    void UnFixUp(uint8_t* elements, uint32_t count, int32_t delta) const override
    {
        for (uint32_t i = 0; i < count; ++i)
        {
            auto* header = reinterpret_cast<VastrelListHeader*>(ElementAddress(elements, i));
            if (header->elements.Raw() != 0)
                header->elements.SetRaw(header->elements.Raw() - uint32_t(delta));
        }
    }
};

const IntDescriptor g_int32(0, "Int32", "int32_t", 4, 4);
const FloatDescriptor g_float32(1, "Float32", "float32_t", 4, 4);
const BoolDescriptor g_bool(2, "Bool", "bool", 1, 4);
const StringDescriptor g_string(4, "String", "VastrelString", 8, 4);
const WideStringDescriptor g_wideString(5, "WideString", "VastrelWideString", 8, 4);
const NoParseDescriptor g_handle(6, "ResourceHandle", "DovResource::Handle", 8, 4);
const IntDescriptor g_resourceId(7, "ResourceID", "DovCore::UniqueId", 4, 4);
const InstanceDescriptor g_instance(8, "Instance", "Instance*", 4, 4);
const IntDescriptor g_enumeration(9, "Enumeration", "int32_t", 4, 4);
// The last two numbers are lanes and lanes per row. The affine matrix reads 12 values, three to a
// row, so the fourth float of every row keeps its value.
const VectorDescriptor g_vector2(10, "KoVector2", "KoMathVPU::Vector2", 16, 2, 4);
const VectorDescriptor g_vector3(11, "KoVector3", "KoMathVPU::Vector3", 16, 3, 4);
const VectorDescriptor g_vector4(12, "KoVector4", "KoMathVPU::Vector4", 16, 4, 4);
const VectorDescriptor g_matrix44(13, "KoMatrix44", "KoMathVPU::Matrix44", 64, 16, 4);
const VectorDescriptor g_matrix44Affine(14, "KoMatrix44Affine", "KoMathVPU::Matrix44Affine", 64, 12, 3);
const ListHeaderDescriptor g_listHeader(kVastrelListFlag, "Pointer", "*", 12, 4);

// The position is the type code, so the order must follow the codes: g_enumeration has code 9 and
// stands at index 9. Code 3 has no descriptor and keeps a null place so that later codes do not
// shift.
const VastrelTypeDescriptor* const g_descriptors[VastrelTypeCount] = {
    &g_int32,  &g_float32,     &g_bool,        nullptr,    &g_string,  &g_wideString,      &g_handle,        &g_resourceId,
    &g_instance, &g_enumeration, &g_vector2, &g_vector3, &g_vector4, &g_matrix44, &g_matrix44Affine};
} // namespace

bool VastrelTypeDescriptor::FixUp(uint8_t* elements, uint32_t count, int32_t, const VastrelBounds* bounds) const
{
    // Types without pointers ignore delta and need only their whole run inside: 3 elements of 16
    // bytes ask for 48.
    return bounds == nullptr || bounds->Holds(elements, uint64_t(count) * ElementSize());
}

void VastrelTypeDescriptor::UnFixUp(uint8_t*, uint32_t, int32_t) const
{
}

bool VastrelTypeDescriptor::ParseText(uint8_t*, uint32_t, const char*) const
{
    return false;
}

const VastrelTypeDescriptor* VastrelFindTypeDescriptor(uint32_t typeCode)
{
    // The mask drops the list flag, so a list field finds the descriptor of its elements. The
    // headers come from VastrelListHeaderDescriptor instead.
    const uint32_t code = typeCode & kVastrelTypeCodeMask;
    // Data can name any 12-bit code; only the first fifteen have a place to index.
    return code < VastrelTypeCount ? g_descriptors[code] : nullptr;
}

const VastrelTypeDescriptor& VastrelListHeaderDescriptor()
{
    return g_listHeader;
}
