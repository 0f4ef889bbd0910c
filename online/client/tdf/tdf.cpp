/*
 * Looks up member names, manages the member block of a Tdf and holds the object of a VariableTdf.
 * One word, m_memory, keeps either the block's address or the object's memory group with bit 0
 * set, so the group comes from the block header while there is a block and from the word
 * otherwise. A change of block therefore has to carry the group over before the old header goes. A
 * caller of replaceMemory passes the old block to freeDetachedBlock afterwards.
 */
#include "online/client/tdf/tdf.h"

#include "online/client/tdf/tdf_registration.h"

#include <strings.h>

namespace Fenra
{
const TdfMemberInfo::Entry* findMemberInfoByTag(const TdfMemberInfo* info, uint32_t tag)
{
    if (info == nullptr)
        return nullptr;
    for (uint32_t i = 0; i < info->count; ++i)
        if (info->entries[i].tag == tag)
            return &info->entries[i];
    return nullptr;
}

const TdfMemberInfo::Entry* findMemberInfoByName(const TdfMemberInfo* info, const char* name)
{
    if (info == nullptr || name == nullptr)
        return nullptr;
    for (uint32_t i = 0; i < info->count; ++i)
        if (info->entries[i].name != nullptr && strcasecmp(info->entries[i].name, name) == 0)
            return &info->entries[i];
    return nullptr;
}

Tdf::~Tdf()
{
    releaseMemberBlock();
}

const Tdf::MemberBlockHeader* Tdf::block() const
{
    return (m_memory & kNoBlock) != 0 ? nullptr : reinterpret_cast<const MemberBlockHeader*>(m_memory);
}

MemoryGroup Tdf::getMemoryGroup() const
{
    const MemberBlockHeader* header = block();
    // Group 3 without a block is stored as 0x301, and the shift by 8 gives 3 again.
    return header != nullptr ? header->group : MemoryGroup(m_memory >> 8);
}

uint32_t Tdf::getMemberBlockSize() const
{
    const MemberBlockHeader* header = block();
    return header != nullptr ? header->payloadSize : 0;
}

void Tdf::releaseMemberBlock()
{
    const MemberBlockHeader* header = block();
    if (header == nullptr)
        return;
    const MemoryGroup group = header->group;
    // The group goes back into the word before the header that holds it is freed.
    m_memory = (uintptr_t(group) << 8) | kNoBlock;
    freeInMemoryGroup(group, const_cast<MemberBlockHeader*>(header));
}

void* Tdf::allocateMemory(uint32_t size)
{
    releaseMemberBlock();
    // The limit keeps header plus payload within 32 bits; a larger sum would wrap to a small
    // allocation.
    if (size == 0 || size > UINT32_MAX - kHeaderBytes)
        return nullptr;
    const MemoryGroup group = getMemoryGroup();
    auto* bytes = static_cast<uint8_t*>(allocateInMemoryGroup(group, uint32_t(kHeaderBytes + size)));
    if (bytes == nullptr)
        return nullptr;
    auto* header = reinterpret_cast<MemberBlockHeader*>(bytes);
    header->payloadSize = size;
    header->group = group;
    m_memory = reinterpret_cast<uintptr_t>(header);
    return bytes + kHeaderBytes;
}

void* Tdf::replaceMemory(uint32_t size, void** previous)
{
    const MemberBlockHeader* header = block();
    *previous = const_cast<MemberBlockHeader*>(header);
    // Marking the object blockless keeps allocateMemory from freeing the old block. If the
    // allocation then fails, the caller still has that block in previous.
    if (header != nullptr)
        m_memory = (uintptr_t(header->group) << 8) | kNoBlock;
    return allocateMemory(size);
}

void Tdf::freeDetachedBlock(void* previous)
{
    if (previous != nullptr)
        freeInMemoryGroup(static_cast<MemberBlockHeader*>(previous)->group, previous);
}

void* Tdf::operator new(std::size_t size, MemoryGroup group) noexcept
{
    // Because the operator is noexcept, a null result makes the new expression skip the
    // constructor.
    return size <= UINT32_MAX ? allocateInMemoryGroup(group, uint32_t(size)) : nullptr;
}

void Tdf::operator delete(void* pointer, MemoryGroup group) noexcept
{
    freeInMemoryGroup(group, pointer);
}

void Tdf::operator delete(Tdf* object, std::destroying_delete_t) noexcept
{
    if (object == nullptr)
        return;
    // The group must be read before the destructor gives the member block back.
    const MemoryGroup group = object->getMemoryGroup();
    // A destroying delete must run the destructor itself; the virtual call reaches the derived
    // class.
    object->~Tdf();
    freeInMemoryGroup(group, object);
}

void VariableTdf::releaseObject()
{
    Tdf* object = m_object;
    m_object = nullptr;
    // The flag and group must still be those of the outgoing object, so set and create call this
    // before changing m_owned.
    if (object != nullptr && m_owned)
    {
        object->~Tdf();
        freeInMemoryGroup(m_objectGroup, object);
    }
}

void VariableTdf::set(Tdf* object, bool owned, MemoryGroup group)
{
    // Setting the same pointer again keeps the object and changes just its flag and group.
    if (object != m_object)
        releaseObject();
    m_object = object;
    m_owned = owned;
    m_objectGroup = group;
}

void VariableTdf::create(uint32_t tdfId, bool owned)
{
    if (tdfId == 0)
        return;
    if (TdfCreateFunction create = findCreateFunction(tdfId))
    {
        // The object held before would be lost when the pointer is overwritten.
        releaseObject();
        m_object = create(m_objectGroup);
    }
    m_owned = owned;
}
} // namespace Fenra
