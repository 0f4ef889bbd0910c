#include "collision/queries/scene_object_table.h"

bool SceneObjectTable::Prepare()
{
    for (EntityEntry& e : m_entities)
        e.valid = 0;
    for (ObjectRecord& r : m_records)
        r.valid = 0;
    return true;
}

void SceneObjectTable::AddEntity(uint32_t entity)
{
    if (entity >= kEntities)
        return;
    m_entities[entity] = EntityEntry{kEnd, 0, 1, 0};
}

void SceneObjectTable::RemoveEntity(uint32_t entity)
{
    if (entity < kEntities)
        m_entities[entity].valid = 0;
}

bool SceneObjectTable::CreateRecord(uint32_t record, uint32_t entity, uint16_t volumeHandle,
                                    const Matrix44& transform)
{
    if (record >= kRecords || entity >= kEntities)
        return false;
    // A record reused without removal leaves its old chain first.
    if (m_records[record].valid)
        RemoveRecord(record);
    ObjectRecord& r = m_records[record];
    EntityEntry& e = m_entities[entity];
    r.transform = transform;
    r.motion = Vector4{0.0f, 0.0f, 0.0f, 0.0f};
    r.owner = uint16_t(entity);
    r.volumeHandle = volumeHandle;
    r.flags = uint8_t(r.flags & ~(kInBroadPhase | kReserved));
    r.valid = 1;
    r.next = e.firstRecord;
    e.firstRecord = record;
    e.recordCount = uint16_t(e.recordCount + 1);
    return true;
}

void SceneObjectTable::RemoveRecord(uint32_t record)
{
    if (record >= kRecords || !m_records[record].valid)
        return;
    ObjectRecord& r = m_records[record];
    if (r.owner < kEntities)
    {
        EntityEntry& e = m_entities[r.owner];
        uint32_t* link = &e.firstRecord;
        for (uint32_t guard = 0; *link < kRecords && guard < kRecords; ++guard)
        {
            if (*link == record)
            {
                *link = r.next;
                if (e.recordCount != 0)
                    e.recordCount = uint16_t(e.recordCount - 1);
                break;
            }
            link = &m_records[*link].next;
        }
    }
    r.next = kEnd;
    r.valid = 0;
}

SceneObjectTable::ObjectRecord* SceneObjectTable::GetRecord(uint32_t record)
{
    return record < kRecords && m_records[record].valid ? &m_records[record] : nullptr;
}

const SceneObjectTable::ObjectRecord* SceneObjectTable::GetRecord(uint32_t record) const
{
    return record < kRecords && m_records[record].valid ? &m_records[record] : nullptr;
}

uint32_t SceneObjectTable::NextRecord(uint32_t record) const
{
    return record < kRecords ? m_records[record].next : kEnd;
}
