/*
 * Turns a parsed path into one typed callback. Evaluate settles the element index, finds the
 * property and its owning object from a preset node or by walking the path, and falls back to a
 * named source when neither yields a property. After the null and range checks, Dispatch picks the
 * slot from the property's value code, and Fetch supplies the bytes from the node's cache, a
 * getter or the field itself. The steps share m_object, m_property and m_elementIndex, so Dispatch
 * and Fetch depend on Evaluate having filled them.
 */
#include "resource/binding/binding_reader.h"

#include <cstring>

#include "resource/binding/binding_tree.h"

namespace DovBinding
{
using EType = EBindingValueType;

// The defaults pass on the code of the slot that was hit, so a single OnUnsupportedType handler
// can still tell the types apart.
void BindingReader::OnInt64Pair(uint32_t, uint32_t) { OnUnsupportedType(uint32_t(EType::Int64Pair)); }
void BindingReader::OnColour(uint32_t) { OnUnsupportedType(uint32_t(EType::Colour)); }
void BindingReader::OnTexture(const KoRaster*) { OnUnsupportedType(uint32_t(EType::Texture)); }
void BindingReader::OnMatrix44(const KoMathVPU::Matrix44*) { OnUnsupportedType(uint32_t(EType::Matrix44)); }
void BindingReader::OnVector4(const KoMathVPU::Vector4*) { OnUnsupportedType(uint32_t(EType::Vector4)); }
void BindingReader::OnVector3(const KoMathVPU::Vector3*) { OnUnsupportedType(uint32_t(EType::Vector3)); }
void BindingReader::OnVector2(const KoMathVPU::Vector4*) { OnUnsupportedType(uint32_t(EType::Vector2)); }
void BindingReader::OnDateTime(::DateTime) { OnUnsupportedType(uint32_t(EType::DateTime)); }
void BindingReader::OnTimeMicroseconds(int64_t) { OnUnsupportedType(uint32_t(EType::TimeMicroseconds)); }
void BindingReader::OnWideText(const FixedWideString*) { OnUnsupportedType(uint32_t(EType::WideTextPointer)); }
void BindingReader::OnStringId(uint32_t) { OnUnsupportedType(uint32_t(EType::StringId)); }
void BindingReader::OnUtf8Text(const char*) { OnUnsupportedType(uint32_t(EType::Utf8TextPointer)); }
void BindingReader::OnText(const char*) { OnUnsupportedType(uint32_t(EType::TextPointer)); }
void BindingReader::OnBool(uint8_t) { OnUnsupportedType(uint32_t(EType::Bool)); }
void BindingReader::OnUInt32(uint32_t) { OnUnsupportedType(uint32_t(EType::UInt32)); }
void BindingReader::OnDouble(double) { OnUnsupportedType(uint32_t(EType::Double)); }
void BindingReader::OnInt64(int64_t) { OnUnsupportedType(uint32_t(EType::Int64)); }
void BindingReader::OnInt32(int32_t) { OnUnsupportedType(uint32_t(EType::Int32)); }
void BindingReader::OnInt16(int16_t) { OnUnsupportedType(uint32_t(EType::Int16)); }
void BindingReader::OnFloat(float) { OnUnsupportedType(uint32_t(EType::Float)); }

void BindingReader::Evaluate()
{
    if (m_path == nullptr || m_manager == nullptr || !m_path->IsValid())
    {
        OnNull();
        return;
    }
    // Zero means the index is not yet chosen. A nonzero index, set by a derived reader or left by
    // an earlier Evaluate, is kept, and then the modifier fields are not refreshed either.
    if (m_elementIndex == 0)
    {
        m_elementIndex = m_path->LastIndex();
        m_modifierPath = m_path;
        m_hasModifiers = m_path->modifierCount > 0 ? 1 : 0;
    }

    bool found = false;
    if (m_node != nullptr)
    {
        m_property = m_node->property;
        m_object = m_node->value;
        found = m_property != nullptr;
    }
    else
    {
        found = m_manager->ResolvePath(m_path->componentHashes, &m_object, &m_property, m_path->componentIndexes,
                                       m_path->componentCount);
    }

    // Sources are asked only after the lookup fails, so a resolvable path wins over a source of
    // the same name. A source that returns true must have called a slot itself; one that returns
    // false must not have, because OnNull follows.
    if (!found)
    {
        IBindingNamedSource* source = m_manager->FindNamedSource(m_path->componentHashes[0]);
        if (source != nullptr && source->Evaluate(*m_path, 1, *this))
            return;
        OnNull();
        return;
    }
    if (m_object == nullptr)
    {
        OnNull();
        return;
    }
    // Indexes are 1-based: with a count of 8, 1 to 8 pass while 0 and 9 are reported. This must
    // precede Dispatch, which subtracts one and does pointer arithmetic without checking again.
    if (m_elementIndex == 0 || m_elementIndex > m_property->count)
    {
        OnIndexOutOfRange(m_elementIndex);
        return;
    }
    Dispatch();
}

bool BindingReader::Fetch(void* out, uint32_t size)
{
    if (m_node != nullptr && m_node->valueCache != nullptr)
    {
        std::memcpy(out, m_node->valueCache, size);
        return true;
    }
    // The getter writes to a zeroed local buffer, so a getter that fails leaves the caller's
    // output untouched. On false, OnNull has already been called and the caller must simply
    // return.
    if (m_property->arity == 1 || m_property->arity == 2)
    {
        alignas(16) unsigned char local[64] = {};
        if (!m_manager->CallGetter(m_object, local, m_property->arity, m_property->location, m_elementIndex))
        {
            OnNull();
            return false;
        }
        std::memcpy(out, local, size);
        return true;
    }
    // Elements lie size bytes apart. For List[3] of Int32 this reads (3 - 1) * 4 = 8 bytes past
    // the field's start.
    std::memcpy(out,
                static_cast<const char*>(m_object) + m_property->location + size_t(m_elementIndex - 1) * size,
                size);
    return true;
}

void BindingReader::Dispatch()
{
    const EType code = m_property->valueCode;
    alignas(16) unsigned char value[64] = {};
    // Codes outside the known range are turned away here, before BindingValueSize or Fetch sees
    // them.
    if (code == EType::Record || code == EType::ObjectReference || uint32_t(code) >= kBindingValueTypeCount)
    {
        OnUnsupportedType(uint32_t(code));
        return;
    }
    if (code == EType::InlineText)
    {
        // The text lives in the object itself: the slot gets its address. A getter hands a
        // pointer instead.
        const char* text = nullptr;
        if (m_property->arity != 0)
        {
            if (!Fetch(&text, sizeof(text)))
                return;
        }
        else
        {
            // The index steps by single characters: element 3 of "abc" yields a pointer to "c".
            text = static_cast<const char*>(m_object) + m_property->location + (m_elementIndex - 1);
        }
        OnText(text);
        return;
    }
    if (!Fetch(value, BindingValueSize(code)))
        return;

    // The argument only selects the type; its value is overwritten. Pointers are passed on as
    // stored, so the text, wide text and texture slots can receive null.
    auto as = [&value](auto typed) {
        std::memcpy(&typed, value, sizeof(typed));
        return typed;
    };
    switch (code)
    {
    case EType::Int16:
        OnInt16(as(int16_t()));
        break;
    case EType::Int32:
        OnInt32(as(int32_t()));
        break;
    case EType::Int64:
        OnInt64(as(int64_t()));
        break;
    case EType::Double:
        OnDouble(as(double()));
        break;
    case EType::UInt32:
        OnUInt32(as(uint32_t()));
        break;
    case EType::Float:
        OnFloat(as(float()));
        break;
    case EType::Bool:
        OnBool(as(uint8_t()));
        break;
    case EType::TextPointer:
        OnText(as(static_cast<const char*>(nullptr)));
        break;
    case EType::Utf8TextPointer:
        OnUtf8Text(as(static_cast<const char*>(nullptr)));
        break;
    case EType::StringId:
        OnStringId(as(uint32_t()));
        break;
    case EType::WideTextPointer:
        OnWideText(as(static_cast<const FixedWideString*>(nullptr)));
        break;
    case EType::TimeMicroseconds:
        OnTimeMicroseconds(as(int64_t()));
        break;
    case EType::DateTime:
        OnDateTime(as(::DateTime()));
        break;
    // The vector and matrix slots get a pointer into the local buffer, valid only during the call.
    // Bytes the fetch does not fill stay zero.
    case EType::Vector2:
        OnVector2(reinterpret_cast<const KoMathVPU::Vector4*>(value));
        break;
    case EType::Vector3:
        OnVector3(reinterpret_cast<const KoMathVPU::Vector3*>(value));
        break;
    case EType::Vector4:
        OnVector4(reinterpret_cast<const KoMathVPU::Vector4*>(value));
        break;
    case EType::Matrix44:
        OnMatrix44(reinterpret_cast<const KoMathVPU::Matrix44*>(value));
        break;
    case EType::Texture:
        OnTexture(as(static_cast<const KoRaster*>(nullptr)));
        break;
    case EType::Colour:
        OnColour(as(uint32_t()));
        break;
    case EType::Int64Pair:
    {
        uint32_t words[2];
        std::memcpy(words, value, sizeof(words));
        OnInt64Pair(words[0], words[1]);
        break;
    }
    default:
        OnUnsupportedType(uint32_t(code));
        break;
    }
}
} // namespace DovBinding
