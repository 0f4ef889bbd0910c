#pragma once
#include <cstdint>

// Values game logic keeps for world-object controllers, keyed by the object's id and the
// controller's id (a gate's opening, a light's level). The world controllers read them each
// step; an absent pair reads as 0.
class WorldObjectValueTable
{
public:
    static constexpr uint32_t kCapacity = 256;

    float Get(uint32_t objectId, uint32_t controllerId) const
    {
        const int32_t i = Find(objectId, controllerId);
        return i >= 0 ? m_entries[i].value : 0.0f;
    }
    // Overwrites the pair's value or adds the pair; false when the table is full.
    bool Set(uint32_t objectId, uint32_t controllerId, float value)
    {
        int32_t i = Find(objectId, controllerId);
        if (i < 0)
        {
            if (m_count >= kCapacity)
                return false;
            i = int32_t(m_count++);
            m_entries[i].objectId = objectId;
            m_entries[i].controllerId = controllerId;
        }
        m_entries[i].value = value;
        return true;
    }
    void Clear() { m_count = 0; }
    uint32_t GetCount() const { return m_count; }

private:
    struct Entry
    {
        uint32_t objectId;
        uint32_t controllerId;
        float value;
    };

    int32_t Find(uint32_t objectId, uint32_t controllerId) const
    {
        for (uint32_t i = 0; i < m_count; ++i)
            if (m_entries[i].objectId == objectId && m_entries[i].controllerId == controllerId)
                return int32_t(i);
        return -1;
    }

    Entry m_entries[kCapacity] = {};
    uint32_t m_count = 0;
};
