#include "online/client/tdf/tdf_collections.h"

#include <cstring>
#include <utility>

namespace Fenra
{
namespace
{
// Two groups hand out memory alike when one allocator serves both with the same flags.
bool AllocateAlike(MemoryGroup a, MemoryGroup b)
{
    return getMemoryGroupAllocator(a) == getMemoryGroupAllocator(b) && (a & 0x80) == (b & 0x80);
}

void** CopyPointers(MemoryGroup group, void* const* pointers, uint32_t count)
{
    auto* copy = static_cast<void**>(allocateInMemoryGroup(group, uint32_t(sizeof(void*) * (count > 0 ? count : 1))));
    if (copy != nullptr && count > 0)
        std::memcpy(copy, pointers, sizeof(void*) * count);
    return copy;
}
} // namespace

bool TdfPointerArray::reserve(uint32_t count)
{
    if (count <= m_capacity)
        return true;
    if (uint64_t(count) * sizeof(void*) > UINT32_MAX)
        return false;
    auto* items = static_cast<void**>(allocateInMemoryGroup(m_group, uint32_t(sizeof(void*) * count)));
    if (items == nullptr)
        return false;
    if (m_size > 0)
        std::memcpy(items, m_items, sizeof(void*) * m_size);
    freeInMemoryGroup(m_group, m_items);
    m_items = items;
    m_capacity = count;
    return true;
}

bool TdfPointerArray::push(void* pointer)
{
    return insertAt(m_size, pointer);
}

bool TdfPointerArray::insertAt(uint32_t index, void* pointer)
{
    if (index > m_size)
        return false;
    if (m_size == m_capacity && !reserve(m_capacity < 4 ? 4 : (m_capacity > UINT32_MAX / 2 ? UINT32_MAX : m_capacity * 2)))
        return false;
    std::memmove(m_items + index + 1, m_items + index, sizeof(void*) * (m_size - index));
    m_items[index] = pointer;
    ++m_size;
    return true;
}

bool TdfPointerArray::swap(TdfPointerArray& other)
{
    if (AllocateAlike(m_group, other.m_group))
    {
        std::swap(m_items, other.m_items);
        std::swap(m_size, other.m_size);
        std::swap(m_capacity, other.m_capacity);
        return true;
    }
    void** mine = CopyPointers(m_group, other.m_items, other.m_size);
    void** theirs = CopyPointers(other.m_group, m_items, m_size);
    if (mine == nullptr || theirs == nullptr)
    {
        freeInMemoryGroup(m_group, mine);
        freeInMemoryGroup(other.m_group, theirs);
        return false;
    }
    freeInMemoryGroup(m_group, m_items);
    freeInMemoryGroup(other.m_group, other.m_items);
    const uint32_t size = m_size;
    m_items = mine;
    m_size = m_capacity = other.m_size;
    other.m_items = theirs;
    other.m_size = other.m_capacity = size;
    return true;
}

void TdfElementBlock::reserve(uint16_t count)
{
    m_used = 0;
    if (m_capacity >= count)
        return;
    release();
    m_block = static_cast<uint8_t*>(allocateInMemoryGroup(m_group, uint32_t(m_elementSize) * count));
    if (m_block != nullptr)
        m_capacity = count;
}

void TdfElementBlock::giveBackLast()
{
    if (m_used > 0)
        --m_used;
}

void* TdfElementBlock::nextSlot()
{
    return m_used < m_capacity ? slotAt(m_used++) : nullptr;
}

bool TdfElementBlock::contains(const void* pointer) const
{
    const auto* p = static_cast<const uint8_t*>(pointer);
    return m_block != nullptr && p >= m_block && p < m_block + size_t(m_elementSize) * m_capacity;
}

void TdfElementBlock::release()
{
    freeInMemoryGroup(m_group, m_block);
    m_block = nullptr;
    m_used = 0;
    m_capacity = 0;
}

void TdfElementBlock::swap(TdfElementBlock& other)
{
    std::swap(m_block, other.m_block);
    std::swap(m_used, other.m_used);
    std::swap(m_capacity, other.m_capacity);
    std::swap(m_group, other.m_group);
}

TdfStructVector::TdfStructVector(MemoryGroup group, uint16_t elementSize)
    : m_pointers(group), m_block(group, elementSize), m_group(group)
{
}

TdfStructVector::~TdfStructVector()
{
    releaseElements();
}

void TdfStructVector::releaseElements()
{
    for (uint32_t i = 0; i < m_pointers.size(); ++i)
    {
        Tdf* element = elementAt(i);
        if (m_block.contains(element))
            element->~Tdf();
        else
            delete element;
    }
    m_block.resetUsed();
    m_pointers.clear();
}

bool TdfStructVector::reserve(uint32_t count)
{
    releaseElements();
    // The counts of the block are 16-bit: 65,537 reserves a block of one.
    m_block.reserve(uint16_t(count));
    return m_pointers.reserve(count);
}

Tdf* TdfStructVector::pullBack()
{
    void* slot = m_block.nextSlot();
    Tdf* element = slot != nullptr ? constructElementAt(slot) : allocateElement();
    if (element == nullptr)
        return nullptr;
    if (!m_pointers.push(element))
    {
        if (slot != nullptr)
        {
            element->~Tdf();
            m_block.giveBackLast();
        }
        else
            delete element;
        return nullptr;
    }
    return element;
}

bool TdfStructVector::initVector(uint32_t count)
{
    if (!reserve(count))
        return false;
    for (uint32_t i = 0; i < count; ++i)
        if (pullBack() == nullptr)
            return false;
    return true;
}

void TdfStructVector::clearVector()
{
    releaseElements();
    m_block.release();
}

bool TdfStructVector::swap(TdfStructVector& other)
{
    if (!m_pointers.swap(other.m_pointers))
        return false;
    m_block.swap(other.m_block);
    return true;
}

void TdfElementPool::destroyBlockElements()
{
    for (uint16_t i = 0; i < m_block.getUsed(); ++i)
        destroyElementAt(m_block.slotAt(i));
    m_block.resetUsed();
}

void TdfElementPool::reserve(uint16_t count)
{
    destroyBlockElements();
    m_block.reserve(count);
}

Tdf* TdfElementPool::nextElement()
{
    void* slot = m_block.nextSlot();
    return slot != nullptr ? constructElementAt(slot) : allocateElement();
}

void TdfElementPool::release()
{
    destroyBlockElements();
    m_block.release();
}
} // namespace Fenra
