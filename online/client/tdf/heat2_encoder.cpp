#include "online/client/tdf/heat2_encoder.h"

#include "online/client/tdf/heat2_format.h"
#include "online/client/tdf/tdf.h"
#include "online/client/tdf/tdf_collections_base.h"
#include "online/client/tdf/tdf_string.h"
#include "online/client/tdf/tdf_value_types.h"
#include "online/client/tdf/tdf_wire_type.h"
#include "online/client/tdf/time_value.h"

#include <cstring>

namespace Fenra
{
namespace
{
// The largest form of each member before its nested members: header plus values.
constexpr uint32_t kIntegerRoom = kHeat2HeaderBytes + kHeat2MaxVarIntBytes;
constexpr uint32_t kStructRoom = 5;
constexpr uint32_t kListRoom = 15;
constexpr uint32_t kMapRoom = 16;
constexpr uint32_t kUnionRoom = 6;
constexpr uint32_t kVariableRoom = 10;
constexpr uint32_t kFloatRoom = 8;
constexpr uint32_t kObjectTypeRoom = 14;
constexpr uint32_t kObjectIdRoom = 20;
} // namespace

void Heat2Encoder::setBuffer(RawBuffer* buffer)
{
    m_buffer = buffer;
    m_errorCount = 0;
    m_writeHeaders = true;
    m_stringBytes = 0;
}

bool Heat2Encoder::visit(Tdf& value, const Tdf&)
{
    value.visit(*this, value, value);
    return m_errorCount == 0;
}

bool Heat2Encoder::visit(TdfUnion& value, const TdfUnion& reference)
{
    visit(value, value, 0, value, reference);
    return m_errorCount == 0;
}

uint8_t* Heat2Encoder::reserve(uint64_t bytes)
{
    uint8_t* at = m_buffer != nullptr && bytes <= UINT32_MAX ? m_buffer->acquire(uint32_t(bytes)) : nullptr;
    if (at == nullptr)
        ++m_errorCount;
    return at;
}

uint8_t* Heat2Encoder::header(uint8_t* at, uint32_t tag, uint8_t wireType) const
{
    if (!m_writeHeaders)
        return at;
    heat2WriteHeader(at, tag, wireType);
    return at + kHeat2HeaderBytes;
}

void Heat2Encoder::writeInteger(uint32_t tag, int64_t value)
{
    uint8_t* start = reserve(kIntegerRoom);
    if (start == nullptr)
        return;
    uint8_t* at = header(start, tag, kTdfWireInteger);
    at += heat2WriteVarInt(at, value);
    m_buffer->put(uint32_t(at - start));
}

void Heat2Encoder::writeTerminator()
{
    if (uint8_t* at = reserve(1))
    {
        *at = 0;
        m_buffer->put(1);
    }
}

void Heat2Encoder::visit(Tdf&, Tdf&, uint32_t tag, TimeValue& value, const TimeValue&, const TimeValue&)
{
    writeInteger(tag, value.getMicroSeconds());
}

void Heat2Encoder::visit(Tdf&, Tdf&, uint32_t tag, FenraObjectId& value, const FenraObjectId&)
{
    uint8_t* start = reserve(kObjectIdRoom);
    if (start == nullptr)
        return;
    uint8_t* at = header(start, tag, kTdfWireObjectId);
    at += heat2WriteVarInt(at, value.type.componentId);
    at += heat2WriteVarInt(at, value.type.typeId);
    at += heat2WriteVarInt(at, value.id);
    m_buffer->put(uint32_t(at - start));
}

void Heat2Encoder::visit(Tdf&, Tdf&, uint32_t tag, FenraObjectType& value, const FenraObjectType&)
{
    uint8_t* start = reserve(kObjectTypeRoom);
    if (start == nullptr)
        return;
    uint8_t* at = header(start, tag, kTdfWireObjectType);
    at += heat2WriteVarInt(at, value.componentId);
    at += heat2WriteVarInt(at, value.typeId);
    m_buffer->put(uint32_t(at - start));
}

void Heat2Encoder::visit(Tdf& root, Tdf& parent, uint32_t tag, VariableTdf& value, const VariableTdf&)
{
    uint8_t* start = reserve(kVariableRoom);
    if (start == nullptr)
        return;
    uint8_t* at = header(start, tag, kTdfWireVariable);
    Tdf* object = value.get();
    *at++ = object != nullptr ? 1 : 0;
    if (object != nullptr && !object->isRegisteredTdf())
    {
        // The receiver could not make an object of a class without an id.
        m_buffer->put(uint32_t(at - start));
        ++m_errorCount;
        return;
    }
    if (object != nullptr)
        at += heat2WriteVarInt(at, int64_t(object->getTdfId()));
    m_buffer->put(uint32_t(at - start));
    if (object == nullptr)
        return;
    visit(root, parent, tag, *object, *object);
    writeTerminator();
}

void Heat2Encoder::visit(Tdf& root, Tdf&, uint32_t tag, TdfUnion& value, const TdfUnion&)
{
    uint8_t* start = reserve(kUnionRoom);
    if (start == nullptr)
        return;
    uint8_t* at = header(start, tag, kTdfWireUnion);
    *at++ = uint8_t(value.getActiveMemberIndex());
    m_buffer->put(uint32_t(at - start));
    value.visit(*this, root, value);
}

void Heat2Encoder::visit(Tdf& root, Tdf&, uint32_t tag, Tdf& value, const Tdf&)
{
    uint8_t* start = reserve(kStructRoom);
    if (start == nullptr)
        return;
    m_buffer->put(uint32_t(header(start, tag, kTdfWireStruct) - start));
    const bool headers = m_writeHeaders;
    m_writeHeaders = true;
    value.visit(*this, root, value);
    m_writeHeaders = headers;
    writeTerminator();
}

void Heat2Encoder::visit(Tdf& root, Tdf& parent, uint32_t tag, int32_t& value, int32_t reference,
                         const TdfEnumMap&, int32_t defaultValue)
{
    visit(root, parent, tag, value, reference, defaultValue);
}

void Heat2Encoder::visit(Tdf&, Tdf&, uint32_t tag, TdfBlob& value, const TdfBlob&)
{
    const uint32_t size = value.getSize();
    uint8_t* start = reserve(uint64_t(size) + kIntegerRoom);
    if (start == nullptr)
        return;
    uint8_t* at = header(start, tag, kTdfWireBlob);
    at += heat2WriteVarInt(at, size);
    if (size > 0)
        std::memcpy(at, value.getData(), size);
    m_buffer->put(uint32_t(at + size - start));
}

void Heat2Encoder::visit(Tdf&, Tdf&, uint32_t tag, TdfString& value, const TdfString&, const char*, uint32_t)
{
    const uint32_t length = value.length();
    uint8_t* start = reserve(uint64_t(length) + 1 + kIntegerRoom);
    if (start == nullptr)
        return;
    uint8_t* at = header(start, tag, kTdfWireString);
    at += heat2WriteVarInt(at, int64_t(length) + 1);
    if (length > 0)
        std::memcpy(at, value.c_str(), length);
    at[length] = 0;
    m_buffer->put(uint32_t(at + length + 1 - start));
    m_stringBytes += length + 1;
}

void Heat2Encoder::visit(Tdf&, Tdf&, uint32_t tag, TdfBitfield& value, const TdfBitfield&)
{
    writeInteger(tag, int64_t(value.getBits()));
}

void Heat2Encoder::visit(Tdf&, Tdf&, uint32_t tag, float& value, float, float)
{
    uint8_t* start = reserve(kFloatRoom);
    if (start == nullptr)
        return;
    uint8_t* at = header(start, tag, kTdfWireFloat);
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    for (int32_t shift = 24; shift >= 0; shift -= 8)
        *at++ = uint8_t(bits >> shift);
    m_buffer->put(uint32_t(at - start));
}

// uint64 travels bit for bit as int64; the other kinds widen by their own sign.
void Heat2Encoder::visit(Tdf&, Tdf&, uint32_t tag, uint64_t& value, uint64_t, uint64_t)
{
    writeInteger(tag, int64_t(value));
}

void Heat2Encoder::visit(Tdf&, Tdf&, uint32_t tag, int64_t& value, int64_t, int64_t)
{
    writeInteger(tag, value);
}

void Heat2Encoder::visit(Tdf&, Tdf&, uint32_t tag, uint32_t& value, uint32_t, uint32_t)
{
    writeInteger(tag, value);
}

void Heat2Encoder::visit(Tdf&, Tdf&, uint32_t tag, int32_t& value, int32_t, int32_t)
{
    writeInteger(tag, value);
}

void Heat2Encoder::visit(Tdf&, Tdf&, uint32_t tag, uint16_t& value, uint16_t, uint16_t)
{
    writeInteger(tag, value);
}

void Heat2Encoder::visit(Tdf&, Tdf&, uint32_t tag, int16_t& value, int16_t, int16_t)
{
    writeInteger(tag, value);
}

void Heat2Encoder::visit(Tdf&, Tdf&, uint32_t tag, uint8_t& value, uint8_t, uint8_t)
{
    writeInteger(tag, value);
}

void Heat2Encoder::visit(Tdf&, Tdf&, uint32_t tag, int8_t& value, int8_t, int8_t)
{
    writeInteger(tag, value);
}

void Heat2Encoder::visit(Tdf&, Tdf&, uint32_t tag, bool& value, bool, bool)
{
    writeInteger(tag, value ? 1 : 0);
}

void Heat2Encoder::visit(Tdf& root, Tdf& parent, uint32_t tag, TdfMapBase& value, const TdfMapBase&)
{
    // An empty map is left out altogether; the reader clears a map it does not find.
    if (value.mapSize() == 0)
        return;
    uint8_t* start = reserve(kMapRoom);
    if (start == nullptr)
        return;
    uint8_t* at = header(start, tag, kTdfWireMap);
    *at++ = value.getKeyWireType();
    *at++ = value.getValueWireType();
    at += heat2WriteVarInt(at, value.mapSize());
    m_buffer->put(uint32_t(at - start));
    const bool headers = m_writeHeaders;
    m_writeHeaders = false;
    value.visitMembers(*this, root, parent, tag, value);
    m_writeHeaders = headers;
}

void Heat2Encoder::visit(Tdf& root, Tdf& parent, uint32_t tag, TdfListBase& value, const TdfListBase&)
{
    if (value.vectorSize() == 0)
        return;
    uint8_t* start = reserve(kListRoom);
    if (start == nullptr)
        return;
    uint8_t* at = header(start, tag, kTdfWireList);
    *at++ = value.getElementWireType();
    at += heat2WriteVarInt(at, value.vectorSize());
    m_buffer->put(uint32_t(at - start));
    const bool headers = m_writeHeaders;
    m_writeHeaders = false;
    value.visitMembers(*this, root, parent, tag, value);
    m_writeHeaders = headers;
}
} // namespace Fenra
