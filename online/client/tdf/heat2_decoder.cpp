/*
 * Fills a Tdf object from a buffer of tagged binary data. The object drives the walk: its visit
 * calls back a typed overload for a member, which finds the member's header through found and
 * seek, reads the payload at the front of the buffer and stores it. Members the object did not ask
 * for are stepped over by wire type in skip, which recurses into containers. The overloads share
 * the buffer position, the nesting depth, the header flag and the error count. An error is counted
 * and the walk goes on, so the result is known only at the end, when decode tests the count.
 */
#include "online/client/tdf/heat2_decoder.h"

#include "online/client/tdf/heat2_format.h"
#include "online/client/tdf/tdf.h"
#include "online/client/tdf/tdf_collections_base.h"
#include "online/client/tdf/tdf_registration.h"
#include "online/client/tdf/tdf_string.h"
#include "online/client/tdf/tdf_value_types.h"
#include "online/client/tdf/tdf_wire_type.h"
#include "online/client/tdf/time_value.h"

#include <cstring>

namespace Fenra
{
// Keeps the pointer, so the buffer must stay alive while decoding, and longer when strings and
// blobs are read in place. With a null buffer remaining() is 0 and members with headers count as
// missing.
void Heat2Decoder::setBuffer(RawBuffer* buffer)
{
    m_buffer = buffer;
    m_errorCount = 0;
    m_stringBytes = 0;
    m_blobBytes = 0;
    m_depth = 0;
    m_readHeaders = true;
}

uint32_t Heat2Decoder::decode(RawBuffer& buffer, Tdf& object)
{
    // A request for no block frees the one there is.
    object.allocateMemory(0);
    setBuffer(&buffer);
    // The object also serves as its own reference, since no overload here reads the reference's
    // content.
    visit(object, object);
    // One to three bytes after the last member can only be a header cut short: the message
    // lost whatever followed, so it is not a shorter message but a broken one.
    if (remaining() > 0 && remaining() < kHeat2HeaderBytes && m_buffer->data()[0] != 0)
        ++m_errorCount;
    // Members stored before or after an error stay in the object, so with ERR_SYSTEM it may be
    // partly filled.
    return m_errorCount == 0 ? 0 : ERR_SYSTEM;
}

// The root has no header and no enclosing struct, so its members are visited directly, without the
// enter and skipRestOfStruct of a nested struct. The result covers every error since setBuffer,
// not just those of this call.
bool Heat2Decoder::visit(Tdf& value, const Tdf&)
{
    value.visit(*this, value, value);
    return m_errorCount == 0;
}

bool Heat2Decoder::visit(TdfUnion& value, const TdfUnion& reference)
{
    visit(value, value, 0, value, reference);
    return m_errorCount == 0;
}

bool Heat2Decoder::readVarInt(int64_t& value)
{
    const uint8_t* position = m_buffer != nullptr ? m_buffer->data() : nullptr;
    const bool ok = heat2ReadVarInt(position, m_buffer != nullptr ? m_buffer->tail() : nullptr, value);
    // The buffer is moved by as far as the read advanced the position, and this happens before the
    // result is tested, so a failed read can consume bytes too.
    if (m_buffer != nullptr)
        m_buffer->pull(uint32_t(position - m_buffer->data()));
    if (!ok)
        ++m_errorCount;
    return ok;
}

// With 10 bytes left a count of 10 passes and 11 is refused. After a refusal count may still hold
// the refused number, so callers must go by the result.
bool Heat2Decoder::readCount(int64_t& count)
{
    if (!readVarInt(count))
        return false;
    // Every element takes at least one byte, so a count beyond the bytes left is a lie.
    if (count < 0 || count > kMaxElements || count > int64_t(remaining()))
    {
        ++m_errorCount;
        return false;
    }
    return true;
}

// A refused call leaves the depth unchanged, so leave belongs only after a true result. At depth
// 63 the call succeeds and makes it 64; the next one fails.
bool Heat2Decoder::enter()
{
    if (m_depth >= kMaxDepth)
    {
        ++m_errorCount;
        return false;
    }
    ++m_depth;
    return true;
}

// With headers off, as for list and map elements, the payload is next and neither tag nor type is
// tested here; the collection overloads have compared the types beforehand.
bool Heat2Decoder::found(uint32_t tag, uint8_t wireType)
{
    return !m_readHeaders || seek(tag, wireType);
}

// Works in one forward pass, which is why members must be asked for in ascending tag order. Take
// tags 10, 20 and 40 in the buffer: a search for 30 skips 10 and 20, meets 40, puts its header
// back and returns false; a later search for 40 then finds it. The 0 that ends a structure is not
// consumed, so further searches at this level stop there as well.
bool Heat2Decoder::seek(uint32_t tag, uint8_t wireType)
{
    if (remaining() < kHeat2HeaderBytes)
        return false;
    for (;;)
    {
        const uint8_t* header = m_buffer->data();
        // A 0 where a header would start ends the enclosing structure.
        if (header[0] == 0)
            return false;
        const uint32_t foundTag = heat2HeaderTag(header);
        const uint8_t foundType = header[3];
        m_buffer->pull(kHeat2HeaderBytes);
        if (foundType >= kHeat2WireTypeCount)
        {
            // Without a known wire type there is no way to tell how long the payload is, so the
            // search cannot go on.
            ++m_errorCount;
            return false;
        }
        if (foundTag == tag)
        {
            if (foundType == wireType)
                return true;
            ++m_errorCount;
            return false;
        }
        if (foundTag > tag)
        {
            // The header belongs to a member that may be asked for later, so it must be readable
            // again.
            m_buffer->push(kHeat2HeaderBytes);
            return false;
        }
        if (!skip(foundType))
        {
            // skip has already counted this failure. One broken value can raise the count several
            // times, so only zero against non-zero tells something.
            ++m_errorCount;
            return false;
        }
        if (remaining() < kHeat2HeaderBytes)
            return false;
    }
}

// Steps over a whole struct body including its closing 0. Unlike in skipRestOfStruct, running out
// of bytes before that 0 is a failure.
bool Heat2Decoder::skipStruct()
{
    while (remaining() >= 1)
    {
        if (m_buffer->data()[0] == 0)
        {
            m_buffer->pull(1);
            return true;
        }
        if (remaining() < kHeat2HeaderBytes)
            return false;
        const uint8_t type = m_buffer->data()[3];
        m_buffer->pull(kHeat2HeaderBytes);
        if (!skip(type))
            return false;
    }
    return false;
}

// Consumes the closing 0 that seek leaves in place. Without this the parent would take that 0 for
// its own end and miss its remaining members.
void Heat2Decoder::skipRestOfStruct()
{
    while (remaining() >= 1)
    {
        if (m_buffer->data()[0] == 0)
        {
            m_buffer->pull(1);
            return;
        }
        if (remaining() < kHeat2HeaderBytes)
            return;
        const uint8_t type = m_buffer->data()[3];
        m_buffer->pull(kHeat2HeaderBytes);
        if (!skip(type))
        {
            ++m_errorCount;
            return;
        }
    }
}

bool Heat2Decoder::skip(uint8_t wireType)
{
    // Every skipped value takes a level, plain integers included, which bounds the recursion
    // through skipStruct and the container cases below.
    if (!enter())
        return false;
    bool ok = false;
    int64_t value = 0;
    switch (wireType)
    {
    case kTdfWireInteger:
        ok = readVarInt(value);
        break;
    case kTdfWireString:
    case kTdfWireBlob:
        // The length is compared as a 64-bit number with the bytes left, so the narrowing in the
        // pull below loses nothing.
        ok = readVarInt(value) && value >= 0 && value <= int64_t(remaining());
        if (ok)
            m_buffer->pull(uint32_t(value));
        break;
    case kTdfWireStruct:
        ok = skipStruct();
        break;
    case kTdfWireList:
    case kTdfWireMap:
    {
        const uint32_t typeBytes = wireType == kTdfWireList ? 1 : 2;
        if (remaining() < typeBytes)
            break;
        const uint8_t first = m_buffer->data()[0];
        // For a list this is the same byte as first and stays unused; for a map it is the value
        // type after the key type.
        const uint8_t second = m_buffer->data()[typeBytes - 1];
        m_buffer->pull(typeBytes);
        int64_t count = 0;
        ok = readCount(count);
        // A map of 3 entries makes six calls, key and value in turn; the first failure ends the
        // loop.
        for (int64_t i = 0; ok && i < count; ++i)
            ok = skip(first) && (wireType == kTdfWireList || skip(second));
        break;
    }
    case kTdfWireUnion:
        if (remaining() < 1)
            break;
        ok = true;
        if (m_buffer->data()[0] == kHeat2UnionUnset)
        {
            m_buffer->pull(1);
            break;
        }
        m_buffer->pull(1);
        if (remaining() < kHeat2HeaderBytes)
        {
            ok = false;
            break;
        }
        // The member inside a union has its own header, and the type byte alone is enough to step
        // over it.
        value = m_buffer->data()[3];
        m_buffer->pull(kHeat2HeaderBytes);
        ok = skip(uint8_t(value));
        break;
    case kTdfWireVariable:
        if (remaining() < 1)
            break;
        ok = true;
        if (m_buffer->data()[0] == 0)
        {
            m_buffer->pull(1);
            break;
        }
        m_buffer->pull(1);
        // The id is read only to get past it; what follows is skipped as a struct body up to its
        // 0.
        ok = readVarInt(value) && skipStruct();
        break;
    default:
        // Object types, object ids, floats and type 11 have no length to skip by.
        break;
    }
    // The cases break and never return, so this leave matches the enter above on each path.
    leave();
    if (!ok)
        ++m_errorCount;
    return ok;
}

// True means the header was found, not that the number was good: a broken var-int is counted in
// readVarInt and still gives true.
bool Heat2Decoder::readInteger(uint32_t tag, int64_t& value)
{
    value = 0;
    if (!found(tag, kTdfWireInteger))
        return false;
    readVarInt(value);
    return true;
}

// A missing time keeps what the member held; the default is not applied.
void Heat2Decoder::visit(Tdf&, Tdf&, uint32_t tag, TimeValue& value, const TimeValue&, const TimeValue&)
{
    int64_t read = 0;
    if (readInteger(tag, read))
        value = TimeValue(read);
}

// Three var-ints in fixed order, the first two cut to 16 bits: a component of 65537 is stored as
// 1. A missing id leaves the member as it was.
void Heat2Decoder::visit(Tdf&, Tdf&, uint32_t tag, FenraObjectId& value, const FenraObjectId&)
{
    if (!found(tag, kTdfWireObjectId))
        return;
    int64_t component = 0, type = 0, id = 0;
    readVarInt(component);
    readVarInt(type);
    readVarInt(id);
    value.type.componentId = uint16_t(component);
    value.type.typeId = uint16_t(type);
    value.id = id;
}

void Heat2Decoder::visit(Tdf&, Tdf&, uint32_t tag, FenraObjectType& value, const FenraObjectType&)
{
    if (!found(tag, kTdfWireObjectType))
        return;
    int64_t component = 0, type = 0;
    readVarInt(component);
    readVarInt(type);
    value.componentId = uint16_t(component);
    value.typeId = uint16_t(type);
}

void Heat2Decoder::visit(Tdf& root, Tdf& parent, uint32_t tag, VariableTdf& value, const VariableTdf&)
{
    if (!found(tag, kTdfWireVariable))
        return;
    if (remaining() < 1)
    {
        ++m_errorCount;
        return;
    }
    const uint8_t presence = m_buffer->data()[0];
    m_buffer->pull(1);
    // Absent on the wire: whatever the variable held stays.
    if (presence == 0)
        return;
    int64_t id = 0;
    // Only a registered class is made: create with an unknown id would still mark the object
    // held before as owned, and the variable would then destroy an object that is not its own.
    if (readVarInt(id) && uint32_t(id) != 0 && findCreateFunction(uint32_t(id)) != nullptr)
        value.create(uint32_t(id), true);
    // If nothing was created, this is the object held before, and the content is read into it;
    // holding none is an error.
    Tdf* object = value.get();
    if (object == nullptr)
    {
        ++m_errorCount;
        return;
    }
    // The struct overload runs under the same tag, so with headers on it looks for a struct header
    // after the id. It consumes the struct's own 0, and the call below consumes the one closing
    // the variable.
    visit(root, parent, tag, *object, *object);
    skipRestOfStruct();
}

void Heat2Decoder::visit(Tdf& root, Tdf& parent, uint32_t tag, TdfUnion& value, const TdfUnion&)
{
    (void)parent;
    if (!found(tag, kTdfWireUnion))
        return;
    if (remaining() < 1)
    {
        ++m_errorCount;
        return;
    }
    const uint8_t index = m_buffer->data()[0];
    m_buffer->pull(1);
    // The switch comes before value.visit, so that the visit works on the member chosen by the
    // index byte.
    value.switchActiveMember(index);
    if (index == kHeat2UnionUnset)
        return;
    value.visit(*this, root, value);
    if (value.getActiveMemberIndex() != TdfUnion::kUnset)
        return;
    // An index the union does not have: its member is stepped over by its own header.
    if (remaining() < kHeat2HeaderBytes)
    {
        ++m_errorCount;
        return;
    }
    const uint8_t type = m_buffer->data()[3];
    m_buffer->pull(kHeat2HeaderBytes);
    skip(type);
}

void Heat2Decoder::visit(Tdf& root, Tdf&, uint32_t tag, Tdf& value, const Tdf&)
{
    if (!found(tag, kTdfWireStruct))
        return;
    if (!enter())
        return;
    // A struct in a list has no header, but its own members do. Headers are therefore on for the
    // body, and the saved state returns for the next element.
    const bool headers = m_readHeaders;
    m_readHeaders = true;
    value.visit(*this, root, value);
    m_readHeaders = headers;
    skipRestOfStruct();
    leave();
}

void Heat2Decoder::visit(Tdf& root, Tdf& parent, uint32_t tag, int32_t& value, int32_t reference,
                         const TdfEnumMap&, int32_t defaultValue)
{
    // The number is read as a plain integer and not compared with the enum map, so a value the map
    // does not list is stored as it came.
    visit(root, parent, tag, value, reference, defaultValue);
}

void Heat2Decoder::visit(Tdf&, Tdf&, uint32_t tag, TdfBlob& value, const TdfBlob&)
{
    if (!found(tag, kTdfWireBlob))
        return;
    int64_t size = 0;
    if (!readVarInt(size))
        return;
    if (size < 0 || size > int64_t(remaining()))
    {
        ++m_errorCount;
        return;
    }
    uint8_t* bytes = m_buffer->data();
    const uint32_t count = uint32_t(size);
    // In place the blob refers to the buffer's bytes, which must then outlive it; an empty blob
    // gets a null pointer rather than the address of whatever follows.
    if (m_inPlace)
        value.setReference(count > 0 ? bytes : nullptr, count);
    else if (!value.setData(bytes, count))
        ++m_errorCount;
    m_buffer->pull(count);
    m_blobBytes += count;
}

void Heat2Decoder::visit(Tdf&, Tdf&, uint32_t tag, TdfString& value, const TdfString&, const char*, uint32_t)
{
    if (!found(tag, kTdfWireString))
        return;
    int64_t size = 0;
    if (!readVarInt(size))
        return;
    if (size < 0 || size > int64_t(remaining()))
    {
        ++m_errorCount;
        return;
    }
    const auto* text = reinterpret_cast<const char*>(m_buffer->data());
    const uint32_t count = uint32_t(size);
    // Moved before the terminator is tested, so a string without one is still stepped over and the
    // next member starts at the right byte.
    m_buffer->pull(count);
    // The counted bytes end with the terminator; without one the text would run on into
    // whatever follows in the buffer.
    if (count == 0 || text[count - 1] != 0)
    {
        ++m_errorCount;
        return;
    }
    // A zero inside the counted bytes ends the text there, in both modes: the copy is as long
    // as the text read in place, and as long as every later copy of it.
    if (m_inPlace)
        value.setReference(text);
    else if (!value.set(text, uint32_t(strnlen(text, count - 1))))
        ++m_errorCount;
    // Counts the wire length, not the text length: for the six bytes a, b, 0, c, d, 0 the text is
    // "ab", but 6 is added.
    m_stringBytes += count;
}

void Heat2Decoder::visit(Tdf&, Tdf&, uint32_t tag, TdfBitfield& value, const TdfBitfield&)
{
    int64_t read = 0;
    // The result can be ignored because readInteger sets read to 0 before it looks for the member.
    readInteger(tag, read);
    // A missing bitfield has no flags set.
    value.setBits(uint32_t(read));
}

void Heat2Decoder::visit(Tdf&, Tdf&, uint32_t tag, float& value, float, float defaultValue)
{
    // Set first, so the default also stands when fewer than four payload bytes are left.
    value = defaultValue;
    if (!found(tag, kTdfWireFloat))
        return;
    if (remaining() < 4)
    {
        ++m_errorCount;
        return;
    }
    const uint8_t* bytes = m_buffer->data();
    // The most significant byte comes first: 3F 80 00 00 gives 0x3F800000, which is 1.0f. Shifting
    // makes this independent of the machine's byte order.
    const uint32_t bits =
        uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
    std::memcpy(&value, &bits, sizeof(value));
    m_buffer->pull(4);
}

// Integers: the var-int cut to the member's width; a missing one takes the visit's default.
void Heat2Decoder::visit(Tdf&, Tdf&, uint32_t tag, uint64_t& value, uint64_t, uint64_t defaultValue)
{
    int64_t read = 0;
    // The sign is reinterpreted, not rejected: -1 read from the wire becomes 18446744073709551615.
    value = readInteger(tag, read) ? uint64_t(read) : defaultValue;
}

void Heat2Decoder::visit(Tdf&, Tdf&, uint32_t tag, int64_t& value, int64_t, int64_t defaultValue)
{
    int64_t read = 0;
    value = readInteger(tag, read) ? read : defaultValue;
}

void Heat2Decoder::visit(Tdf&, Tdf&, uint32_t tag, uint32_t& value, uint32_t, uint32_t defaultValue)
{
    int64_t read = 0;
    value = readInteger(tag, read) ? uint32_t(read) : defaultValue;
}

void Heat2Decoder::visit(Tdf&, Tdf&, uint32_t tag, int32_t& value, int32_t, int32_t defaultValue)
{
    int64_t read = 0;
    value = readInteger(tag, read) ? int32_t(read) : defaultValue;
}

void Heat2Decoder::visit(Tdf&, Tdf&, uint32_t tag, uint16_t& value, uint16_t, uint16_t defaultValue)
{
    int64_t read = 0;
    value = readInteger(tag, read) ? uint16_t(read) : defaultValue;
}

void Heat2Decoder::visit(Tdf&, Tdf&, uint32_t tag, int16_t& value, int16_t, int16_t defaultValue)
{
    int64_t read = 0;
    value = readInteger(tag, read) ? int16_t(read) : defaultValue;
}

void Heat2Decoder::visit(Tdf&, Tdf&, uint32_t tag, uint8_t& value, uint8_t, uint8_t defaultValue)
{
    int64_t read = 0;
    // Too large a number wraps without an error: 300 is stored as 44.
    value = readInteger(tag, read) ? uint8_t(read) : defaultValue;
}

void Heat2Decoder::visit(Tdf&, Tdf&, uint32_t tag, int8_t& value, int8_t, int8_t defaultValue)
{
    int64_t read = 0;
    value = readInteger(tag, read) ? int8_t(read) : defaultValue;
}

void Heat2Decoder::visit(Tdf&, Tdf&, uint32_t tag, bool& value, bool, bool)
{
    int64_t read = 0;
    // Compared with 0 rather than narrowed, so 256 is true as well. A missing flag keeps its
    // value.
    if (readInteger(tag, read))
        value = read != 0;
}

void Heat2Decoder::visit(Tdf& root, Tdf& parent, uint32_t tag, TdfMapBase& value, const TdfMapBase&)
{
    if (!found(tag, kTdfWireMap))
    {
        value.clearMap();
        return;
    }
    if (remaining() < 2)
    {
        ++m_errorCount;
        return;
    }
    const uint8_t keyType = m_buffer->data()[0];
    const uint8_t valueType = m_buffer->data()[1];
    m_buffer->pull(2);
    int64_t count = 0;
    // The count is read before the types are compared, because stepping over a map of other types
    // needs it too.
    const bool counted = readCount(count);
    if (keyType != value.getKeyWireType() || valueType != value.getValueWireType())
    {
        // Another map than this class holds: stepped over, and this one left empty.
        for (int64_t i = 0; counted && i < count; ++i)
            if (!skip(keyType) || !skip(valueType))
                break;
        value.clearMap();
        return;
    }
    if (!counted)
        return;
    if (!value.initMap(uint32_t(count)))
    {
        ++m_errorCount;
        value.clearMap();
        return;
    }
    const bool headers = m_readHeaders;
    // Keys and values follow one another without headers, so found must let each of them straight
    // through to its payload.
    m_readHeaders = false;
    value.visitMembers(*this, root, parent, tag, value);
    // The saved state is put back instead of true: a map that is itself an element must leave
    // headers off for the element after it.
    m_readHeaders = headers;
}

void Heat2Decoder::visit(Tdf& root, Tdf& parent, uint32_t tag, TdfListBase& value, const TdfListBase&)
{
    if (!found(tag, kTdfWireList))
    {
        value.clearVector();
        return;
    }
    if (remaining() < 1)
    {
        ++m_errorCount;
        return;
    }
    const uint8_t elementType = m_buffer->data()[0];
    m_buffer->pull(1);
    int64_t count = 0;
    const bool counted = readCount(count);
    // Another element type is no error in itself. If the class holds integers and three strings
    // arrive, three skips move past them and the list ends up empty.
    if (elementType != value.getElementWireType())
    {
        for (int64_t i = 0; counted && i < count; ++i)
            if (!skip(elementType))
                break;
        value.clearVector();
        return;
    }
    // readCount has already counted the error; the list keeps what it held.
    if (!counted)
        return;
    if (!value.initVector(uint32_t(count)))
    {
        ++m_errorCount;
        value.clearVector();
        return;
    }
    const bool headers = m_readHeaders;
    // Structs among the elements turn headers on again for their own members and then return to
    // this state.
    m_readHeaders = false;
    value.visitMembers(*this, root, parent, tag, value);
    m_readHeaders = headers;
}
} // namespace Fenra
