/*
 * Holds the walks over message objects: plain descent into nested members, measuring of string and
 * blob bytes, copying, and moving the bytes into the object's own block. Copying and relocating
 * take two passes: TdfSizingVisitor::measure finds the block size, then a second walk places the
 * bytes and moves m_position forward. The measured size must cover what that walk places, or it
 * would write past the block. The former block is detached beforehand and freed only after the
 * walk, while its text may still be read.
 */
#include "online/client/tdf/tdf_visitor.h"

#include "online/client/tdf/tdf.h"
#include "online/client/tdf/tdf_collections_base.h"
#include "online/client/tdf/tdf_string.h"
#include "online/client/tdf/tdf_value_types.h"
#include "online/client/tdf/time_value.h"

#include <cstring>

namespace Fenra
{
void TdfDescendingVisitor::visit(Tdf& root, Tdf& parent, uint32_t tag, VariableTdf& value,
                                 const VariableTdf& reference)
{
    // An empty variable is passed over. If only the reference is empty, the object stands in for
    // it, because the Tdf overload needs an object on both sides.
    if (Tdf* object = value.get())
        visit(root, parent, tag, *object, reference.get() != nullptr ? *reference.get() : *object);
}

void TdfDescendingVisitor::visit(Tdf& root, Tdf&, uint32_t, TdfUnion& value, const TdfUnion& reference)
{
    value.visit(*this, root, reference);
}

void TdfDescendingVisitor::visit(Tdf& root, Tdf&, uint32_t, Tdf& value, const Tdf& reference)
{
    // The object's own visit calls back into this visitor for its members. root is handed on
    // unchanged, so members at any depth still know the top object.
    value.visit(*this, root, reference);
}

void TdfDescendingVisitor::visit(Tdf& root, Tdf& parent, uint32_t tag, TdfMapBase& value,
                                 const TdfMapBase& reference)
{
    value.visitMembers(*this, root, parent, tag, reference);
}

void TdfDescendingVisitor::visit(Tdf& root, Tdf& parent, uint32_t tag, TdfListBase& value,
                                 const TdfListBase& reference)
{
    value.visitMembers(*this, root, parent, tag, reference);
}

bool TdfDescendingVisitor::visit(TdfUnion& value, const TdfUnion& reference)
{
    value.visit(*this, value, reference);
    return true;
}

// Start of a walk: the object becomes its own root. The true says only that the walk was made.
bool TdfDescendingVisitor::visit(Tdf& value, const Tdf& reference)
{
    value.visit(*this, value, reference);
    return true;
}

// Sizing: only the object measured is read.

void TdfSizingVisitor::visit(Tdf& root, Tdf& parent, uint32_t tag, VariableTdf& value, const VariableTdf&)
{
    if (Tdf* object = value.get())
        visit(root, parent, tag, *object, *object);
}

void TdfSizingVisitor::visit(Tdf& root, Tdf&, uint32_t, TdfUnion& value, const TdfUnion&)
{
    value.visit(*this, root, value);
}

void TdfSizingVisitor::visit(Tdf& root, Tdf&, uint32_t, Tdf& value, const Tdf&)
{
    value.visit(*this, root, value);
}

void TdfSizingVisitor::visit(Tdf&, Tdf&, uint32_t, TdfBlob& value, const TdfBlob&)
{
    m_blobBytes += value.getSize();
}

void TdfSizingVisitor::visit(Tdf&, Tdf&, uint32_t, TdfString& value, const TdfString&, const char*, uint32_t)
{
    // The terminator counts too, matching the step copyTextInto makes: "north" takes 6 bytes and
    // an empty string 1. Widened first, so the addition cannot wrap at 32 bits.
    m_stringBytes += uint64_t(value.length()) + 1;
}

void TdfSizingVisitor::visit(Tdf& root, Tdf& parent, uint32_t tag, TdfMapBase& value, const TdfMapBase&)
{
    value.visitMembers(*this, root, parent, tag, value);
}

void TdfSizingVisitor::visit(Tdf& root, Tdf& parent, uint32_t tag, TdfListBase& value, const TdfListBase&)
{
    value.visitMembers(*this, root, parent, tag, value);
}

uint32_t TdfSizingVisitor::getTotalBytes() const
{
    const uint64_t total = m_stringBytes + m_blobBytes;
    // Capped instead of wrapped: a total of 4294967297 would otherwise come out as 1 byte.
    return total > UINT32_MAX ? UINT32_MAX : uint32_t(total);
}

uint32_t TdfSizingVisitor::measure(const Tdf& object)
{
    // The sizing walk writes nothing; visit only wants a mutable object.
    Tdf& measured = const_cast<Tdf&>(object);
    TdfSizingVisitor sizing;
    // A union passed as its Tdf base is still walked as a union, because the object's visit is
    // virtual.
    sizing.visit(measured, measured);
    return sizing.getTotalBytes();
}

// Copying: the value takes the reference's member.

void TdfCopyVisitor::visit(Tdf&, Tdf&, uint32_t, TimeValue& value, const TimeValue& reference, const TimeValue&)
{
    value = reference;
}

void TdfCopyVisitor::visit(Tdf&, Tdf&, uint32_t, FenraObjectId& value, const FenraObjectId& reference)
{
    value = reference;
}

void TdfCopyVisitor::visit(Tdf&, Tdf&, uint32_t, FenraObjectType& value, const FenraObjectType& reference)
{
    value = reference;
}

void TdfCopyVisitor::visit(Tdf& root, Tdf& parent, uint32_t tag, VariableTdf& value, const VariableTdf& reference)
{
    // Clears the target first, so it stays empty when the reference has no object or the clone
    // fails.
    value.set(nullptr, false, 0);
    const Tdf* source = reference.get();
    if (source == nullptr)
        return;
    const MemoryGroup group = reference.getCloneMemoryGroup();
    Tdf* copy = source->clone(group);
    if (copy == nullptr)
        return;
    value.set(copy, true, group);
    // The clone is complete; this walk places its strings in the root's block as the sizing
    // walk counted them.
    TdfDescendingVisitor::visit(root, parent, tag, *copy, *source);
}

void TdfCopyVisitor::visit(Tdf& root, Tdf&, uint32_t, TdfUnion& value, const TdfUnion& reference)
{
    // Has to come before the walk, which covers only the active member: the target must hold the
    // same one as the reference.
    value.switchActiveMember(reference.getActiveMemberIndex());
    value.visit(*this, root, reference);
}

void TdfCopyVisitor::visit(Tdf& root, Tdf& parent, uint32_t tag, int32_t& value, int32_t reference,
                           const TdfEnumMap&, int32_t defaultValue)
{
    // An enum is copied as its plain number; the map is not consulted, so a value without a name
    // is copied as well.
    visit(root, parent, tag, value, reference, defaultValue);
}

void TdfCopyVisitor::visit(Tdf&, Tdf&, uint32_t, TdfBlob& value, const TdfBlob& reference)
{
    // The blob gets its bytes through copyFrom and not from the block, so m_position stays where
    // it is.
    value.copyFrom(reference);
}

void TdfCopyVisitor::visit(Tdf&, Tdf&, uint32_t, TdfString& value, const TdfString& reference, const char*,
                           uint32_t)
{
    // Without a block the string lets go of its text: that could lie in the detached block, which
    // is freed after the walk. As each string adds at least 1 byte to the size, copyInto returns
    // false in this case.
    if (m_position == nullptr)
        value.release();
    else
        m_position = value.copyTextInto(reference.c_str(), m_position);
}

void TdfCopyVisitor::visit(Tdf&, Tdf&, uint32_t, TdfBitfield& value, const TdfBitfield& reference)
{
    value.setBits(reference.getBits());
}

void TdfCopyVisitor::visit(Tdf&, Tdf&, uint32_t, float& value, float reference, float)
{
    value = reference;
}

void TdfCopyVisitor::visit(Tdf&, Tdf&, uint32_t, uint64_t& value, uint64_t reference, uint64_t)
{
    value = reference;
}

void TdfCopyVisitor::visit(Tdf&, Tdf&, uint32_t, int64_t& value, int64_t reference, int64_t)
{
    value = reference;
}

void TdfCopyVisitor::visit(Tdf&, Tdf&, uint32_t, uint32_t& value, uint32_t reference, uint32_t)
{
    value = reference;
}

void TdfCopyVisitor::visit(Tdf&, Tdf&, uint32_t, int32_t& value, int32_t reference, int32_t)
{
    value = reference;
}

void TdfCopyVisitor::visit(Tdf&, Tdf&, uint32_t, uint16_t& value, uint16_t reference, uint16_t)
{
    value = reference;
}

void TdfCopyVisitor::visit(Tdf&, Tdf&, uint32_t, int16_t& value, int16_t reference, int16_t)
{
    value = reference;
}

void TdfCopyVisitor::visit(Tdf&, Tdf&, uint32_t, uint8_t& value, uint8_t reference, uint8_t)
{
    value = reference;
}

void TdfCopyVisitor::visit(Tdf&, Tdf&, uint32_t, int8_t& value, int8_t reference, int8_t)
{
    value = reference;
}

void TdfCopyVisitor::visit(Tdf&, Tdf&, uint32_t, bool& value, bool reference, bool)
{
    value = reference;
}

void TdfCopyVisitor::visit(Tdf& root, Tdf& parent, uint32_t tag, TdfMapBase& value, const TdfMapBase& reference)
{
    // Clearing the target would empty the source as well.
    if (&value == &reference)
        return;
    // The order matters: old entries go, the map is set up for the reference's count, and only
    // then does the walk fill in the entries.
    value.clearMap();
    value.initMap(reference.mapSize());
    value.visitMembers(*this, root, parent, tag, reference);
}

void TdfCopyVisitor::visit(Tdf& root, Tdf& parent, uint32_t tag, TdfListBase& value, const TdfListBase& reference)
{
    if (&value == &reference)
        return;
    // As for maps: clear, set up for the reference's count, then fill.
    value.clearVector();
    value.initVector(reference.vectorSize());
    value.visitMembers(*this, root, parent, tag, reference);
}

// Relocating: strings and blobs move into the block, wherever they lived.

bool TdfRelocatingVisitor::relocate(Tdf& object)
{
    const uint32_t needed = TdfSizingVisitor::measure(object);
    // m_size is a lower limit: 64 with 10 bytes needed leaves room behind the last text, while 4
    // is raised to 10.
    const uint32_t size = m_size > needed ? m_size : needed;
    // The strings may live in the object's present block (a second relocation): it goes only
    // after the walk.
    void* previous = nullptr;
    m_position = static_cast<uint8_t*>(object.replaceMemory(size, &previous));
    // The object is both source and target: each string or blob is read from where it lives now
    // and then pointed at its new place.
    object.visit(*this, object, object);
    Tdf::freeDetachedBlock(previous);
    // With size 0 there is nothing to place, so a null position is no failure then.
    return size == 0 || m_position != nullptr;
}

void TdfRelocatingVisitor::visit(Tdf&, Tdf&, uint32_t, TdfBlob& value, const TdfBlob&)
{
    if (m_position == nullptr)
    {
        // No block: bytes of the blob's own stay, a reference to the buffer cannot.
        if (!value.isOwned())
            value.setData(nullptr, 0);
        return;
    }
    const uint32_t size = value.getSize();
    // Skipped for an empty blob, whose data may be null: memmove must not be given null even for 0
    // bytes.
    if (size > 0)
        std::memmove(m_position, value.getData(), size);
    // Only after the move, because setReference frees a buffer the blob owns, and the bytes come
    // from there.
    value.setReference(size > 0 ? m_position : nullptr, size);
    m_position += size;
}

void TdfRelocatingVisitor::visit(Tdf&, Tdf&, uint32_t, TdfString& value, const TdfString&, const char*, uint32_t)
{
    if (m_position == nullptr)
    {
        // Text of the string's own survives without a block. Text it only refers to may lie in the
        // block about to be freed, so it is given up.
        if (!value.isOwned())
            value.release();
        return;
    }
    m_position = reinterpret_cast<uint8_t*>(value.copyTextInto(value.c_str(), reinterpret_cast<char*>(m_position)));
}

bool Tdf::copyInto(Tdf& destination, const Tdf& source)
{
    if (&destination == &source)
        return true;
    const uint32_t size = TdfSizingVisitor::measure(source);
    void* previous = nullptr;
    // Unlike allocateMemory, which frees at once, this hands the old block back through previous,
    // so it stays readable during the copy.
    char* position = static_cast<char*>(destination.replaceMemory(size, &previous));
    TdfCopyVisitor copy(position);
    copy.visit(destination, source);
    freeDetachedBlock(previous);
    // False means that the block was refused. The walk has run all the same, so numbers are copied
    // while the strings have lost their text.
    return size == 0 || position != nullptr;
}

bool Tdf::copyInto(TdfUnion& destination, const TdfUnion& source)
{
    if (&destination == &source)
        return true;
    const uint32_t size = TdfSizingVisitor::measure(source);
    void* previous = nullptr;
    char* position = static_cast<char*>(destination.replaceMemory(size, &previous));
    // The two-argument visit below goes straight to the union's members and bypasses the overload
    // that switches the active one, so it is done here. An unset source (127) leaves the
    // destination unset.
    destination.switchActiveMember(source.getActiveMemberIndex());
    TdfCopyVisitor copy(position);
    copy.visit(destination, source);
    freeDetachedBlock(previous);
    return size == 0 || position != nullptr;
}
} // namespace Fenra
