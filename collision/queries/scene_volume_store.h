#pragma once
#include <cstdint>

#include "collision/volumes/collision_volume.h"

// The scene's store of collision volumes: 4,608 slots of 128 bytes, a stack of free slots (the
// most recently freed is taken first), an in-use bit per slot and the table of volume handles.
class SceneVolumeStore
{
public:
    static constexpr uint32_t kSlots = 4608;
    static constexpr uint32_t kSlotBytes = 128;
    // Handle ids are the u16 numbers posters choose; ids from here on are ignored.
    static constexpr uint32_t kHandles = 8192;
    static constexpr uint32_t kNoSlot = 0xFFFFFFFFu;

    struct HandleEntry
    {
        uint32_t words[2];
        uint32_t slot; // kNoSlot when none
        uint8_t kind;
        uint8_t external;
        uint8_t active;
        uint8_t unused;
    };
    static_assert(sizeof(HandleEntry) == 16);

    SceneVolumeStore() = default;
    SceneVolumeStore(const SceneVolumeStore&) = delete;
    SceneVolumeStore& operator=(const SceneVolumeStore&) = delete;

    // Every slot free (slot 0 on top), no slot in use, every handle inactive. True.
    bool Prepare();
    bool Shutdown() { return true; }
    uint32_t Release() { return 0; }

    // Takes the top free slot, marks it in use and copies the image; the handle gets {slot,
    // kind, internal, active}, slot kNoSlot when the store is full. False for a bad handle id.
    bool CreateVolume(uint32_t handle, uint8_t kind, const VolumeImage& image);
    bool RegisterExternal(uint32_t handle, uint8_t kind, const uint32_t words[2]);
    // An internal handle's slot goes back on the free stack; the handle becomes inactive.
    void ReleaseHandle(uint32_t handle);
    // Copies the image over the handle's slot when its type is 1 to 5; false otherwise.
    bool ReplaceVolume(uint32_t handle, const VolumeImage& image);

    bool IsSlotInUse(uint32_t slot) const
    {
        return slot < kSlots && (m_inUse[slot >> 5] & (1u << (slot & 31))) != 0;
    }
    // kNoSlot for an unknown or inactive handle, or one without a slot.
    uint32_t GetSlot(uint32_t handle) const;
    const HandleEntry* GetHandle(uint32_t handle) const
    {
        return handle < kHandles ? &m_handles[handle] : nullptr;
    }
    // Null unless the slot is in use.
    CollisionVolume* GetVolume(uint32_t slot);
    uint32_t GetFreeCount() const { return m_freeCount; }

private:
    alignas(16) uint8_t m_slots[kSlots][kSlotBytes];
    uint16_t m_freeStack[kSlots];
    uint32_t m_freeCount = 0;
    uint32_t m_inUse[kSlots / 32] = {};
    HandleEntry m_handles[kHandles] = {};
};
