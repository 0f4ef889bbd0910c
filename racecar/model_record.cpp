#include "racecar/model_record.h"

#include "platform/ptr32.h"
#include "racecar/car_part_pose.h"
#include "resource/zone_resources.h"

ModelRecordView ModelRecordView::Of(const DovResource::THandle& model)
{
    ModelRecordView view;
    const ResourceEntry* entry = model.entry.Get();
    view.data = model.GetData();
    if (view.data == nullptr)
        return view;
    const uint32_t size = entry->size[MAIN];
    view.bytes = size > model.offset ? size - model.offset : 0;
    return view;
}

const CarPartTable* GetModelPartTable(const ModelRecordView& model)
{
    uint32_t flag = 0;
    if (!model.Read(kModelPartFlagAt, flag) || flag == 0)
        return nullptr;
    Ptr32<const CarPartTable> table;
    if (!model.Read(kModelPartTableAt, table))
        return nullptr;
    return table.Get();
}

const KeyedRecordList* GetModelKeyedRecords(const ModelRecordView& model)
{
    if (!model.Holds(kModelKeyedRecordsAt, uint32_t(sizeof(KeyedRecordList))))
        return nullptr;
    return reinterpret_cast<const KeyedRecordList*>(model.data + kModelKeyedRecordsAt);
}

const KeyedRecord* FindModelKeyedRecord(const ModelRecordView& model, uint32_t key)
{
    const KeyedRecordList* list = GetModelKeyedRecords(model);
    return list != nullptr ? list->Find(key) : nullptr;
}
