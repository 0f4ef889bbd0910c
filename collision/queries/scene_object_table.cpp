/*
 * Two fixed arrays, objects and volume records, are tied together by numbers instead of pointers:
 * an object holds its first record's number and each record the next one's. AddRecord fills a free
 * record and hands it to LinkRecord; RemoveRecord goes through UnlinkRecord before it frees the
 * slot. Prepare comes first, then ActivateObject for an object before its first record, because
 * zero-filled storage has firstRecord 0, which is a real record number and not an empty chain.
 */
#include "collision/queries/scene_object_table.h"

bool SceneObjectTable::Prepare()
{
    // Clearing the two bytes is enough here: the chain fields left as they are get written again
    // by ActivateObject and AddRecord.
    for (SceneObjectEntry& o : objects)
        o.active = 0;
    for (SceneVolumeRecord& r : records)
        r.inUse = 0;
    return true;
}

bool SceneObjectTable::ActivateObject(uint32_t object)
{
    if (object >= kObjects)
        return false;
    objects[object].firstRecord = kNone;
    objects[object].recordCount = 0;
    objects[object].active = 1;
    return true;
}

void SceneObjectTable::DeactivateObject(uint32_t object)
{
    if (object < kObjects)
        objects[object].active = 0;
}

bool SceneObjectTable::AddRecord(uint32_t record, uint32_t object, uint16_t userWord,
                                 const Matrix44& transform)
{
    // A record added twice would sit in two chains, or twice in one.
    if (record >= kRecords || object >= kObjects || records[record].inUse)
        return false;
    SceneVolumeRecord& r = records[record];
    r.owner = uint16_t(object);
    r.userWord = userWord;
    r.inUse = 1;
    r.next = kNone;
    r.transform = transform;
    // Clears only the two low bits, so 0x83 becomes 0x80; the other six survive from the record's
    // previous use.
    r.flags = uint8_t(r.flags & ~(kInOverlap | kSecondFlag));
    r.motion = Vector4{0.0f, 0.0f, 0.0f, 0.0f};
    LinkRecord(object, record);
    return true;
}

uint32_t SceneObjectTable::LinkRecord(uint32_t object, uint32_t record)
{
    if (object >= kObjects || record >= kRecords)
        return record;
    // The old head must be saved in next before firstRecord is overwritten, or the rest of the
    // chain is lost.
    records[record].next = objects[object].firstRecord;
    objects[object].firstRecord = record;
    objects[object].recordCount = uint16_t(objects[object].recordCount + 1);
    return record;
}

void SceneObjectTable::RemoveRecord(uint32_t record)
{
    if (record >= kRecords)
        return;
    UnlinkRecord(record);
    records[record].inUse = 0;
}

void SceneObjectTable::UnlinkRecord(uint32_t record)
{
    if (record >= kRecords || records[record].owner >= kObjects)
        return;
    SceneObjectEntry& o = objects[records[record].owner];
    if (o.firstRecord == record)
    {
        o.firstRecord = records[record].next;
        o.recordCount = uint16_t(o.recordCount - 1);
        return;
    }
    // Bounded by the table, so a damaged chain cannot hold the walk.
    uint32_t at = o.firstRecord;
    for (uint32_t steps = 0; at < kRecords && steps < kRecords; ++steps)
    {
        if (records[at].next == record)
        {
            // With chain 3, 2, 1 and record 2 removed, the walk stops at 3 and its next becomes 1.
            records[at].next = records[record].next;
            o.recordCount = uint16_t(o.recordCount - 1);
            return;
        }
        at = records[at].next;
    }
}

void SceneObjectTable::SetRecordFlag(uint32_t record, bool on)
{
    if (record >= kRecords)
        return;
    records[record].flags =
        on ? uint8_t(records[record].flags | kSecondFlag) : uint8_t(records[record].flags & ~kSecondFlag);
}

SceneVolumeRecord* SceneObjectTable::GetRecord(uint32_t record)
{
    return record < kRecords && records[record].inUse ? &records[record] : nullptr;
}

const SceneVolumeRecord* SceneObjectTable::GetRecord(uint32_t record) const
{
    return record < kRecords && records[record].inUse ? &records[record] : nullptr;
}
