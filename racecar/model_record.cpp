#include "racecar/model_record.h"

#include <algorithm>

#include "platform/ptr32.h"
#include "racecar/car_part_pose.h"
#include "racecar/entity.h"
#include "racecar/race_car_renderer.h"
#include "resource/loader/controller_instance_ref.h"
#include "resource/loader/resource_manager.h"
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

namespace
{
// A block of loaded data a pointer word named: its entry, where in its MAIN block the target
// starts and how many bytes follow.
struct Target
{
    const ResourceEntry* entry = nullptr;
    uint32_t at = 0;
    uint32_t bytes = 0;
    bool present = false;
};

// The word at `at` of `owner`'s MAIN block (at least 4 bytes in it), as an address site: 0, or
// the MAIN address of the resource the import at that site was filled from. Targets of words
// the lookup cannot tell apart (no loader) are taken at their word, of unknown size.
const char* FollowAddress(const ResourceEntry* owner, uint32_t at, uint64_t wantBytes, Target* out)
{
    *out = {};
    uint32_t word;
    std::memcpy(&word, owner->Main() + at, sizeof word);
    if (word == 0)
        return nullptr;
    bool known = true;
    const ResourceEntry* target = FindImportSiteTarget(owner, at, false, &known);
    if (!known)
    {
        out->present = true;
        out->bytes = UINT32_MAX;
        return nullptr;
    }
    if (target == nullptr || target->data[MAIN] != word)
        return "a pointer word no import filled";
    if (wantBytes > target->size[MAIN])
        return "a count past its target";
    *out = Target{target, 0, target->size[MAIN], true};
    return nullptr;
}

// The 8-byte handle at `at` of `owner`'s MAIN block: null, or the handle the import at that site
// filled.
const char* FollowHandle(const ResourceEntry* owner, uint32_t at)
{
    DovResource::THandle handle;
    std::memcpy(&handle, owner->Main() + at, sizeof handle);
    if (handle.IsNull())
        return nullptr;
    bool known = true;
    const ResourceEntry* target = FindImportSiteTarget(owner, at, true, &known);
    if (!known)
        return nullptr;
    if (target == nullptr || handle.entry.Get() != target || handle.offset != 0)
        return "a handle no import filled";
    return nullptr;
}

// `count` address words of `bytes`-sized targets from `list`, one every `stride` bytes starting at
// `first` of it.
const char* FollowEach(const Target& list, uint32_t first, uint32_t stride, uint32_t count, uint64_t bytes)
{
    if (list.entry == nullptr)
        return nullptr;
    for (uint32_t i = 0; i < count; ++i)
    {
        Target unused;
        if (const char* fault = FollowAddress(list.entry, list.at + first + i * stride, bytes, &unused))
            return fault;
    }
    return nullptr;
}

const char* CheckLocators(const Target& locators, uint32_t count)
{
    for (uint32_t i = 0; locators.entry != nullptr && i < count; ++i)
    {
        const uint32_t at = i * uint32_t(sizeof(WheelLocator));
        uint32_t meshCount;
        std::memcpy(&meshCount, locators.entry->Main() + at + offsetof(WheelLocator, meshCount), sizeof meshCount);
        Target meshes;
        if (const char* fault = FollowAddress(locators.entry, at + uint32_t(offsetof(WheelLocator, meshList)),
                                              uint64_t(meshCount) * sizeof(WheelMeshWord), &meshes))
            return fault;
        if (const char* fault = FollowEach(meshes, 0, uint32_t(sizeof(WheelMeshWord)), meshCount, 0))
            return fault;
    }
    return nullptr;
}

const char* CheckPartTable(const Target& table)
{
    if (table.entry == nullptr)
        return nullptr;
    CarPartTable head;
    std::memcpy(&head, table.entry->Main(), sizeof head);
    Target unused;
    if (const char* fault = FollowAddress(table.entry, offsetof(CarPartTable, partIds),
                                          uint64_t(head.count) * sizeof(uint32_t), &unused))
        return fault;
    if (const char* fault = FollowAddress(table.entry, offsetof(CarPartTable, pivots),
                                          uint64_t(head.count) * CarPartPose::kPivotStride, &unused))
        return fault;
    return FollowAddress(table.entry, offsetof(CarPartTable, boneIndices), uint64_t(head.count) * sizeof(int32_t),
                         &unused);
}

const char* CheckAttachments(const Target& list, uint32_t count)
{
    for (uint32_t i = 0; list.entry != nullptr && i < count; ++i)
        if (const char* fault = FollowHandle(list.entry, i * uint32_t(sizeof(ControllerInstanceRef)) +
                                                             uint32_t(offsetof(ControllerInstanceRef, instance))))
            return fault;
    return nullptr;
}
} // namespace

const char* FindModelRecordFault(const DovResource::THandle& model)
{
    const ModelRecordView view = ModelRecordView::Of(model);
    if (view.IsEmpty())
        return "no model data";
    if (!view.Holds(0, kModelRecordBytes))
        return "a cut model record";
    // The words are checked where they stand in the owner's MAIN block: at the handle's offset.
    const ResourceEntry* owner = model.entry.Get();
    const uint32_t base = model.offset;
    EntityModelData head;
    ModelWheelLocators wheels;
    KeyedRecordList keyed;
    ModelAttachmentList attachments;
    view.Read(0, head);
    view.Read(kModelWheelsAt, wheels);
    view.Read(kModelKeyedRecordsAt, keyed);
    view.Read(kModelAttachmentsAt, attachments);

    Target spheres, locators, table, keys, records, meshes, entries;
    const char* fault = FollowAddress(owner, base + 0, uint64_t(head.meshCount) * sizeof(ModelMeshSpheres), &spheres);
    if (fault == nullptr)
        fault = FollowAddress(owner, base + kModelWheelsAt, uint64_t(wheels.count) * sizeof(WheelLocator), &locators);
    if (fault == nullptr)
        fault = CheckLocators(locators, wheels.count);
    if (fault == nullptr)
        fault = FollowAddress(owner, base + kModelPartTableAt, sizeof(CarPartTable), &table);
    if (fault == nullptr)
        fault = CheckPartTable(table);
    if (fault == nullptr)
        fault = FollowAddress(owner, base + kModelKeyedRecordsAt + uint32_t(offsetof(KeyedRecordList, keys)),
                              uint64_t(keyed.count) * sizeof(uint32_t), &keys);
    if (fault == nullptr)
        fault = FollowAddress(owner, base + kModelKeyedRecordsAt + uint32_t(offsetof(KeyedRecordList, records)),
                              // Without keys the array's first record is still read.
                              uint64_t(std::max<uint32_t>(keyed.count, 1)) * sizeof(KeyedRecord), &records);
    if (fault == nullptr)
        fault = FollowAddress(owner, base + kModelMeshListAt, uint64_t(head.meshCount) * sizeof(uint32_t), &meshes);
    if (fault == nullptr)
        fault = FollowEach(meshes, 0, uint32_t(sizeof(uint32_t)), head.meshCount, 0);
    if (fault == nullptr)
        fault = FollowAddress(owner, base + kModelAttachmentsAt,
                              uint64_t(attachments.count) * sizeof(ControllerInstanceRef), &entries);
    if (fault == nullptr)
        fault = CheckAttachments(entries, attachments.count);
    return fault;
}
