#include "gamelogic/field_readers.h"

#include <cstring>

namespace
{
// The field's bytes in the record; null when the definition lacks the field or the record has no
// data.
const uint8_t* FieldBytes(const VastrelInstance& record, uint32_t nameHash, const VastrelFieldRecord** field)
{
    const VastrelFieldRecord* f = record.FindField(nameHash);
    const uint8_t* data = record.data.Get();
    if (f == nullptr || data == nullptr)
        return nullptr;
    if (field != nullptr)
        *field = f;
    return data + f->offset;
}

template <class T> T Load(const uint8_t* at)
{
    T value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

// Element i of the array header at the field: null past its count.
const uint8_t* ArrayElement(const VastrelInstance& record, uint32_t nameHash, uint32_t index)
{
    const uint8_t* at = FieldBytes(record, nameHash, nullptr);
    if (at == nullptr)
        return nullptr;
    const VastrelListHeader header = Load<VastrelListHeader>(at);
    if (index >= header.count || !header.elements)
        return nullptr;
    return header.elements.Get() + size_t(header.elementSize) * index;
}
} // namespace

const void* VastrelFieldAccessor::ReadReference(const VastrelInstance& record, uint32_t nameHash)
{
    const uint8_t* at = FieldBytes(record, nameHash, nullptr);
    return at != nullptr ? Load<Ptr32<const uint8_t>>(at).Get() : nullptr;
}

float VastrelFieldAccessor::ReadFloat(const VastrelInstance& record, uint32_t nameHash)
{
    const uint8_t* at = FieldBytes(record, nameHash, nullptr);
    return at != nullptr ? Load<float>(at) : 0.0f;
}

uint32_t VastrelFieldAccessor::ReadWord(const VastrelInstance& record, uint32_t nameHash)
{
    uint32_t value = 0;
    ReadWord(record, nameHash, value);
    return value;
}

bool VastrelFieldAccessor::ReadWord(const VastrelInstance& record, uint32_t nameHash, uint32_t& out)
{
    const uint8_t* at = FieldBytes(record, nameHash, nullptr);
    out = at != nullptr ? Load<uint32_t>(at) : 0;
    return at != nullptr;
}

uint8_t VastrelFieldAccessor::ReadByte(const VastrelInstance& record, uint32_t nameHash)
{
    const uint8_t* at = FieldBytes(record, nameHash, nullptr);
    return at != nullptr ? *at : 0;
}

void VastrelFieldAccessor::ReadVector(const VastrelInstance& record, uint32_t nameHash, KoMathVPU::Vector4& out)
{
    const uint8_t* at = FieldBytes(record, nameHash, nullptr);
    out = at != nullptr ? Load<KoMathVPU::Vector4>(at) : KoMathVPU::Vector4{0.0f, 0.0f, 0.0f, 0.0f};
}

uint32_t VastrelFieldAccessor::ReadArrayElement(const VastrelInstance& record, uint32_t nameHash, uint32_t index)
{
    uint32_t value = 0;
    ReadArrayElement(record, nameHash, index, value);
    return value;
}

bool VastrelFieldAccessor::ReadArrayElement(const VastrelInstance& record, uint32_t nameHash, uint32_t index,
                                            uint32_t& out)
{
    const uint8_t* at = ArrayElement(record, nameHash, index);
    out = at != nullptr ? Load<uint32_t>(at) : 0;
    return at != nullptr;
}

const void* VastrelFieldAccessor::ReadArrayPointer(const VastrelInstance& record, uint32_t nameHash, uint32_t index)
{
    const uint8_t* at = ArrayElement(record, nameHash, index);
    return at != nullptr ? Load<Ptr32<const uint8_t>>(at).Get() : nullptr;
}

uint32_t VastrelFieldAccessor::ReadArrayCount(const VastrelInstance& record, uint32_t nameHash)
{
    const uint8_t* at = FieldBytes(record, nameHash, nullptr);
    return at != nullptr ? Load<VastrelListHeader>(at).count : 0;
}

uint32_t VastrelFieldAccessor::ReadStridedWord(const VastrelInstance& record, uint32_t nameHash, uint32_t index)
{
    const VastrelFieldRecord* field = nullptr;
    const uint8_t* at = FieldBytes(record, nameHash, &field);
    if (at == nullptr || index >= field->count)
        return 0;
    return Load<uint32_t>(at + size_t(field->elementSize) * index);
}

float VastrelFieldAccessor::ReadFloatAt(const VastrelInstance& record, uint32_t nameHash, uint32_t index)
{
    const VastrelFieldRecord* field = nullptr;
    const uint8_t* at = FieldBytes(record, nameHash, &field);
    if (at == nullptr)
        return 0.0f;
    if ((field->type & kVastrelListFlag) != 0)
    {
        const uint8_t* element = ArrayElement(record, nameHash, index);
        return element != nullptr ? Load<float>(element) : 0.0f;
    }
    if (index >= field->count)
        return 0.0f;
    return Load<float>(at + size_t(field->elementSize) * index);
}

bool IsLoadedAs(uint32_t requestedId, const DovResource::THandle& handle, uint32_t loadedId, uint32_t state,
                uint32_t id)
{
    return requestedId == id && !handle.IsNull() && loadedId == id && state == kLoaderLoadedState;
}
