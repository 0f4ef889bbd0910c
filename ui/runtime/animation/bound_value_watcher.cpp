/*
 * Samples each registered binding once per frame and shifts the result into a 16-bit history,
 * newest sample in bit 0. Register shares or takes a slot, Release gives it back, and a reference
 * count of 0 is what marks a slot as free. Update also maintains one window mask for all slots,
 * which tells how many of the newest bits belong to the current window.
 */
#include "ui/runtime/animation/bound_value_watcher.h"

#include "resource/binding/binding_tree.h"

namespace DovUIAnimation
{
void BoundValueWatcher::Init(const DovBinding::BindingManager* context, DovBinding::BindingTree* tree)
{
    for (uint32_t i = 0; i < kSlotCount; ++i)
    {
        m_slots[i] = SlotRecord{0, CachedBoundValue{}};
        m_slotPointers[i] = &m_slots[i];
        m_paths[i] = DovBinding::BindingPath();
        m_referenceCounts[i] = 0;
        m_current[i] = m_previous[i] = 0;
        m_ages[i] = m_agesAtReset[i] = 0;
        m_history[i] = 0;
        m_kinds[i] = 0;
        m_initialBytes[i] = 0;
    }
    m_usedCount = 0;
    m_freeHint = 0;
    m_framesSinceReset = 0;
    m_windowMask = 1;
    m_resetFlag = 0;
    m_context = context;
    m_tree = tree;
}

// Searches from the given slot to the end, then wraps to the start. A result of kSlotCount means
// that every slot is taken.
uint32_t BoundValueWatcher::NextFree(uint32_t from) const
{
    for (uint32_t i = from; i < kSlotCount; ++i)
        if (m_referenceCounts[i] == 0)
            return i;
    for (uint32_t i = 0; i < from && i < kSlotCount; ++i)
        if (m_referenceCounts[i] == 0)
            return i;
    return kSlotCount;
}

uint32_t BoundValueWatcher::ReadSlot(uint32_t slot, bool* resolved)
{
    CachedBoundValue& reader = m_slots[slot].reader;
    uint32_t value = 0;
    bool read;
    if (m_kinds[slot] == kIntSlot)
    {
        int32_t v = 0;
        read = reader.Read(m_context, v);
        // A failed read counts as 0, so an integer that stops resolving shows up as a change.
        value = read ? uint32_t(v) : 0u;
    }
    else
    {
        uint8_t v = 0;
        read = reader.Read(m_context, v);
        value = read && v != 0 ? 1u : 0u;
    }
    if (resolved)
        *resolved = read && m_paths[slot].resolvedNode != nullptr;
    m_slots[slot].value = value;
    return value;
}

int32_t BoundValueWatcher::Register(const DovBinding::BindingPath& path, uint8_t kind, uint8_t initialByte)
{
    for (uint32_t i = 0; i < kSlotCount; ++i)
        if (m_referenceCounts[i] != 0 && m_kinds[i] == kind && m_initialBytes[i] == initialByte &&
            m_paths[i].Equals(path))
        {
            ++m_referenceCounts[i];
            return int32_t(i);
        }
    const uint32_t slot = m_freeHint < kSlotCount && m_referenceCounts[m_freeHint] == 0 ? m_freeHint
                                                                                         : NextFree(m_freeHint);
    if (slot >= kSlotCount)
        return -1;
    m_referenceCounts[slot] = 1;
    m_kinds[slot] = kind;
    m_initialBytes[slot] = initialByte;
    m_paths[slot] = path;
    // The copy drops the caller's node and tree count, so it is resolved and counted on its own.
    m_paths[slot].resolvedNode = nullptr;
    m_paths[slot].treeAdds = 0;
    if (m_tree)
        m_tree->AddBinding(m_paths[slot]);
    m_slots[slot].reader = CachedBoundValue{};
    m_slots[slot].reader.SetPath(&m_paths[slot]);
    bool resolved = false;
    const uint32_t value = ReadSlot(slot, &resolved);
    m_previous[slot] = initialByte;
    m_current[slot] = value;
    if (kind == kIntSlot)
        m_history[slot] = value != initialByte ? 1 : 0;
    else
    {
        m_history[slot] = value != 0 ? 1 : 0;
        // Sets the 15 older bits, as if the condition had been true before registration; bit 0
        // stays the real sample.
        if (!resolved && initialByte > 0)
            m_history[slot] |= 0xFFFEu;
    }
    m_ages[slot] = m_agesAtReset[slot] = 0;
    ++m_usedCount;
    m_freeHint = NextFree(slot + 1 < kSlotCount ? slot + 1 : 0);
    return int32_t(slot);
}

void BoundValueWatcher::Release(int32_t slot)
{
    if (slot < 0 || uint32_t(slot) >= kSlotCount || m_referenceCounts[slot] == 0)
        return;
    if (--m_referenceCounts[slot] != 0)
        return;
    if (m_tree)
        m_tree->RemoveBinding(m_paths[slot]);
    // The slot just freed is the first one tried by the next registration.
    m_freeHint = uint32_t(slot);
    --m_usedCount;
}

void BoundValueWatcher::Update(bool resetNext)
{
    // A reset shrinks the mask to the current frame and leaves the histories alone. Otherwise it
    // grows 1, 3, 7 and stays at all ones once full.
    if (m_resetFlag)
    {
        m_framesSinceReset = 0;
        m_windowMask = 1;
    }
    else
    {
        ++m_framesSinceReset;
        m_windowMask = m_windowMask * 2 + 1;
    }
    for (uint32_t i = 0; i < kSlotCount; ++i)
    {
        if (m_referenceCounts[i] == 0)
            continue;
        // Saved before the new sample overwrites it, since the integer bit is set by comparing the
        // two.
        m_previous[i] = m_current[i];
        ++m_ages[i];
        if (m_resetFlag)
            m_agesAtReset[i] = m_ages[i];
        const uint32_t value = ReadSlot(i, nullptr);
        m_current[i] = value;
        const uint16_t bit = m_kinds[i] == kIntSlot ? (value != m_previous[i] ? 1 : 0) : (value != 0 ? 1 : 0);
        m_history[i] = uint16_t((m_history[i] << 1) | bit);
    }
    m_resetFlag = resetNext ? 1 : 0;
}
} // namespace DovUIAnimation
