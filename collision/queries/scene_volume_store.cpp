/*
 * Maps handle ids to collision volumes copied into a fixed array of slots, or to two words
 * describing an external one. Creating a volume pops a free slot, marks its bit and copies the
 * image; releasing the handle clears the bit and pushes the slot back. Prepare has to come first,
 * because the free stack starts empty and a handle created then would be active without a slot.
 */
#include "collision/queries/scene_volume_store.h"

#include <cstring>

bool SceneVolumeStore::Prepare()
{
    // Pushed from the last slot down, so the first taken is slot 0.
    m_freeCount = 0;
    // The test comes before the decrement, so the unsigned counter runs from 4607 to 0 and stops.
    for (uint32_t slot = kSlots; slot-- > 0;)
        m_freeStack[m_freeCount++] = uint16_t(slot);
    std::memset(m_inUse, 0, sizeof(m_inUse));
    std::memset(m_handles, 0, sizeof(m_handles));
    // The zeros just written would name slot 0, a real slot, so each handle is set to kNoSlot.
    for (HandleEntry& h : m_handles)
        h.slot = kNoSlot;
    return true;
}

bool SceneVolumeStore::CreateVolume(uint32_t handle, uint8_t kind, const VolumeImage& image)
{
    if (handle >= kHandles)
        return false;
    HandleEntry& h = m_handles[handle];
    h.slot = kNoSlot;
    if (m_freeCount != 0)
    {
        const uint32_t slot = m_freeStack[--m_freeCount];
        // Slot 70 is bit 6 of word 2.
        m_inUse[slot >> 5] |= 1u << (slot & 31);
        std::memcpy(m_slots[slot], &image, kSlotBytes);
        h.slot = slot;
    }
    h.words[0] = h.words[1] = 0;
    h.kind = kind;
    h.external = 0;
    h.active = 1;
    // True means the handle id was valid, even when the store was full; GetSlot tells whether a
    // slot was found.
    return true;
}

bool SceneVolumeStore::RegisterExternal(uint32_t handle, uint8_t kind, const uint32_t words[2])
{
    if (handle >= kHandles)
        return false;
    HandleEntry& h = m_handles[handle];
    h.words[0] = words[0];
    h.words[1] = words[1];
    h.slot = kNoSlot;
    h.kind = kind;
    h.external = 1;
    h.active = 1;
    return true;
}

void SceneVolumeStore::ReleaseHandle(uint32_t handle)
{
    if (handle >= kHandles)
        return;
    HandleEntry& h = m_handles[handle];
    // A slot goes back only once, even if the handle is released twice.
    if (h.external == 0 && h.slot < kSlots && IsSlotInUse(h.slot) && m_freeCount < kSlots)
    {
        m_inUse[h.slot >> 5] &= ~(1u << (h.slot & 31));
        m_freeStack[m_freeCount++] = uint16_t(h.slot);
    }
    h.slot = kNoSlot;
    h.active = 0;
}

bool SceneVolumeStore::ReplaceVolume(uint32_t handle, const VolumeImage& image)
{
    const uint32_t slot = GetSlot(handle);
    // The descriptor pointer is compared, never followed: an aggregate (or anything else) stays out.
    bool convex = false;
    for (uint32_t id = kVolumeTypeSphere; id <= kVolumeTypeCylinder; ++id)
        convex = convex || image.volume.type == GetVolumeTypeDescriptor(id);
    // GetSlot also gives kNoSlot for inactive and external handles, so neither can be overwritten
    // here.
    if (slot == kNoSlot || !convex)
        return false;
    std::memcpy(m_slots[slot], &image, kSlotBytes);
    return true;
}

uint32_t SceneVolumeStore::GetSlot(uint32_t handle) const
{
    if (handle >= kHandles || m_handles[handle].active == 0)
        return kNoSlot;
    return m_handles[handle].slot;
}

CollisionVolume* SceneVolumeStore::GetVolume(uint32_t slot)
{
    return IsSlotInUse(slot) ? reinterpret_cast<CollisionVolume*>(m_slots[slot]) : nullptr;
}
