#pragma once
// The watcher samples the values the animation triggers are bound to once a frame, in 512 slots
// shared by every trigger on the same path, kind and initial value, and keeps a 16-frame history
// of each.
#include <cstdint>

#include "resource/binding/binding_path.h"
#include "ui/runtime/animation/bound_value.h"

namespace DovBinding
{
class BindingTree;
}

namespace DovUIAnimation
{
class BoundValueWatcher
{
public:
    static constexpr uint32_t kSlotCount = 512;
    enum ESlotKind : uint8_t
    {
        kBoolSlot = 0,
        kIntSlot = 1,
    };

    struct SlotRecord
    {
        uint32_t value;
        CachedBoundValue reader;
    };

    void Init(const DovBinding::BindingManager* context, DovBinding::BindingTree* tree);
    void ResetAll() { Init(m_context, m_tree); }

    // The shared slot, or a new one; -1 (and nothing taken) when every slot is in use.
    int32_t Register(const DovBinding::BindingPath& path, uint8_t kind, uint8_t initialByte);
    void Release(int32_t slot);
    // One frame's samples; the window restarts in the frame after a call with resetNext set.
    void Update(bool resetNext);

    uint16_t History(int32_t slot) const { return m_history[slot]; }
    uint32_t WindowMask() const { return m_windowMask; }
    uint32_t Current(int32_t slot) const { return m_current[slot]; }
    uint32_t ReferenceCount(int32_t slot) const { return m_referenceCounts[slot]; }
    uint32_t UsedCount() const { return m_usedCount; }
    uint16_t Age(int32_t slot) const { return m_ages[slot]; }
    // The reader context the bound effects read through.
    const DovBinding::BindingManager* Context() const { return m_context; }

private:
    uint32_t ReadSlot(uint32_t slot, bool* resolved);
    uint32_t NextFree(uint32_t from) const;

    SlotRecord m_slots[kSlotCount];
    SlotRecord* m_slotPointers[kSlotCount];
    DovBinding::BindingPath m_paths[kSlotCount];
    uint32_t m_referenceCounts[kSlotCount];
    uint32_t m_current[kSlotCount];
    uint32_t m_previous[kSlotCount];
    uint16_t m_ages[kSlotCount];
    uint16_t m_agesAtReset[kSlotCount];
    uint16_t m_history[kSlotCount];
    uint8_t m_kinds[kSlotCount];
    uint8_t m_initialBytes[kSlotCount];
    uint32_t m_usedCount = 0;
    uint32_t m_freeHint = 0;
    uint32_t m_framesSinceReset = 0;
    uint32_t m_windowMask = 1;
    const DovBinding::BindingManager* m_context = nullptr;
    DovBinding::BindingTree* m_tree = nullptr;
    uint8_t m_resetFlag = 0;
};
} // namespace DovUIAnimation
