/*
 * Reads a loaded car model record through a bounded view, and checks before use that the pointer
 * words in it lead where the cars and the renderer expect. FindModelRecordFault is the entry: it
 * follows each word of the record to the resource its import names, then goes down into lists,
 * meshes and the part table. The checks return null when they find nothing wrong, or a fixed text
 * naming the first fault. Counts are multiplied in 64 bits and compared with the target's size
 * before anything behind them is read, so each step rests on the one before it.
 */
#include "racecar/model_record.h"

#include <algorithm>

#include "platform/ptr32.h"
#include "racecar/car_part_pose.h"
#include "racecar/entity.h"
#include "racecar/race_car_renderer.h"
#include "render/device/raster.h"
#include "render/device/render_states.h"
#include "render/resources/render_resources.h"
#include "resource/loader/controller_instance_ref.h"
#include "resource/loader/resource_manager.h"
#include "resource/zone_resources.h"

ModelRecordView ModelRecordView::Of(const DovResource::THandle& model)
{
    ModelRecordView view;
    const ResourceEntry* entry = model.entry.Get();
    view.data = model.GetData();
    // The entry is read only below this point, once there is data behind the handle.
    if (view.data == nullptr)
        return view;
    const uint32_t size = entry->size[MAIN];
    // What is left of the block after the handle's offset: size 4096 and offset 1024 leave 3072.
    // An offset at or past the end gives 0, where the plain subtraction would wrap to a huge
    // count.
    view.bytes = size > model.offset ? size - model.offset : 0;
    return view;
}

const CarPartTable* GetModelPartTable(const ModelRecordView& model)
{
    uint32_t flag = 0;
    // A zero flag means no part table, whatever the table word holds. FindModelRecordFault does
    // not look at this flag and checks the word either way.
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
    // Points into the model's own data, so it lasts only as long as the model stays loaded.
    return reinterpret_cast<const KeyedRecordList*>(model.data + kModelKeyedRecordsAt);
}

const KeyedRecord* FindModelKeyedRecord(const ModelRecordView& model, uint32_t key)
{
    const KeyedRecordList* list = GetModelKeyedRecords(model);
    return list != nullptr ? list->Find(key) : nullptr;
}

// Follows one pointer word to the start of the resource it was filled from. The caller must
// already know that four bytes at `at` lie in the owner's block. A zero word is no fault and
// leaves `out` empty, so optional parts pass even when their count is not zero; walkers must
// therefore test the entry for null.
const char* FollowModelWord(const ResourceEntry* owner, uint32_t at, uint64_t wantBytes, ModelWordTarget* out)
{
    *out = {};
    uint32_t word;
    std::memcpy(&word, owner->Main() + at, sizeof word);
    if (word == 0)
        return nullptr;
    bool known = true;
    const ResourceEntry* target = FindImportSiteTarget(owner, at, false, &known);
    // The lookup could not tell whether this site has an import. The word passes as present with
    // the largest size, but with no entry, so nothing behind it is walked.
    if (!known)
    {
        out->present = true;
        out->bytes = UINT32_MAX;
        return nullptr;
    }
    // The word must equal the target's start address; one that points into the middle of the
    // target is refused.
    if (target == nullptr || target->data[MAIN] != word)
        return "a pointer word no import filled";
    // wantBytes has 64 bits because a count of 0x10000000 times 16 would wrap to 0 in 32 and pass.
    if (wantBytes > target->size[MAIN])
        return "a count past its target";
    *out = ModelWordTarget{target, target->size[MAIN], true};
    return nullptr;
}

// Walks a table whose entries each hold a word and the count of the list behind it. The table must
// have been checked for `entries` times the stride beforehand, since the entries are read here
// without a further test. With a stride of 16, entry 2 starts at byte 32.
const char* FollowModelLists(const ModelWordTarget& table, uint32_t entries, const ModelListPlace& place,
                             ModelListCheck each)
{
    for (uint32_t i = 0; table.entry != nullptr && i < entries; ++i)
    {
        const uint32_t at = i * place.stride;
        uint32_t count;
        std::memcpy(&count, table.entry->Main() + at + place.countAt, sizeof count);
        ModelWordTarget list;
        if (const char* fault =
                FollowModelWord(table.entry, at + place.wordAt, uint64_t(count) * place.bytes, &list))
            return fault;
        // Called for empty words as well, so a check given here has to accept a null entry.
        if (each != nullptr)
            if (const char* fault = each(list, count))
                return fault;
    }
    return nullptr;
}

// The simpler walk: a run of words from `first`, each of which must lead to at least `bytes`
// bytes. As in FollowModelLists, the run itself has to lie within the list's block already.
const char* FollowModelWords(const ModelWordTarget& list, uint32_t first, uint32_t stride, uint32_t count,
                             uint64_t bytes, ModelWordCheck each)
{
    if (list.entry == nullptr)
        return nullptr;
    for (uint32_t i = 0; i < count; ++i)
    {
        ModelWordTarget target;
        if (const char* fault = FollowModelWord(list.entry, first + i * stride, bytes, &target))
            return fault;
        if (each != nullptr)
            if (const char* fault = each(target))
                return fault;
    }
    return nullptr;
}

namespace
{
// Where `word` falls in `entry`'s MAIN block, when `bytes` from it lie there too.
bool InsideOwnBlock(const ResourceEntry* entry, uint32_t word, uint64_t bytes, uint32_t* at)
{
    // These words are addresses within the block that holds them, so no import is looked up;
    // subtracting the block's start turns them into offsets.
    const uint32_t start = entry->data[MAIN];
    if (word < start)
        return false;
    *at = word - start;
    // The end may touch the block's end: in a block of 0x100 bytes, 16 bytes at 0xF0 fit and 17 do
    // not. `at` is written even when this fails, so callers use it only after success.
    return uint64_t(*at) + bytes <= entry->size[MAIN];
}

const char* CheckGeometry(const ModelWordTarget& geometry)
{
    if (geometry.entry != nullptr && !IsRenderRecordAcceptedAs(geometry.entry->Main(), kTypeRenderable))
        return "a mesh geometry that is no checked geometry record";
    return nullptr;
}

// The binding block at `at` of the mesh's block: what the renderer reads of it, read only where it
// reads (constants with both their words, samplers with all three).
const char* CheckBindingBlock(const ResourceEntry* mesh, uint32_t at)
{
    // The caller has made sure that the whole binding block fits at `at`.
    ModelBindingBlock block;
    std::memcpy(&block, mesh->Main() + at, sizeof block);
    uint32_t ids, list;
    // One byte per id and 16 per constant: three constants need 3 bytes and 48 bytes.
    if (block.constantIds != 0 && block.constantWord != 0 &&
        (!InsideOwnBlock(mesh, block.constantIds, block.constantCount, &ids) ||
         !InsideOwnBlock(mesh, block.constantWord, 16ull * block.constantCount, &list)))
        return "a mesh's constants past its block";
    if (block.samplerIds == 0 || block.samplerWords[0] == 0 || block.samplerWords[1] == 0)
        return nullptr;
    uint32_t textures, states;
    if (!InsideOwnBlock(mesh, block.samplerIds, block.samplerCount, &ids) ||
        !InsideOwnBlock(mesh, block.samplerWords[0], 4ull * block.samplerCount, &textures) ||
        !InsideOwnBlock(mesh, block.samplerWords[1], 4ull * block.samplerCount, &states))
        return "a mesh's samplers past its block";
    // The mesh's block posing as a followed target, so that the word walk can run over lists
    // inside it.
    const ModelWordTarget self{mesh, mesh->size[MAIN], true};
    if (const char* fault = FollowModelWords(self, textures, 4, block.samplerCount, sizeof(KoRaster)))
        return fault;
    return FollowModelWords(self, states, 4, block.samplerCount, sizeof(SamplerState));
}
} // namespace

// The mesh's lists are addresses inside its own block, but the words in its geometry, texture and
// state lists lead to other resources through imports. Hence each list is first placed with
// InsideOwnBlock and only then walked with FollowModelWords.
const char* FindMeshRecordFault(const ModelWordTarget& mesh)
{
    if (mesh.entry == nullptr)
        return nullptr;
    const ResourceEntry* entry = mesh.entry;
    // The size comes first, so that a block too short for a Model is refused before its contents
    // are looked at.
    if (entry->size[MAIN] < sizeof(Model) || !IsRenderRecordAcceptedAs(entry->Main(), kTypeModel))
        return "a mesh that is no checked mesh record";
    Model m;
    std::memcpy(&m, entry->Main(), sizeof m);
    uint32_t at;
    if (m.renderables != 0 && m.renderableCount != 0)
    {
        if (!InsideOwnBlock(entry, m.renderables, 4ull * m.renderableCount, &at))
            return "a mesh's geometry list past its block";
        if (const char* fault =
                FollowModelWords(mesh, at, 4, m.renderableCount, sizeof(Renderable), CheckGeometry))
            return fault;
    }
    // lodTableLength counts bytes here, with no element size applied.
    if (m.lodTable != 0 && !InsideOwnBlock(entry, m.lodTable, m.lodTableLength, &at))
        return "a mesh's level table past its block";
    if (m.bindingBlock == 0)
        return nullptr;
    if (!InsideOwnBlock(entry, m.bindingBlock, sizeof(ModelBindingBlock), &at))
        return "a mesh's binding block past its block";
    return CheckBindingBlock(entry, at);
}

namespace
{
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
    // An import fills a handle with its target and offset 0, so a handle further into the right
    // resource is refused too.
    if (target == nullptr || handle.entry.Get() != target || handle.offset != 0)
        return "a handle no import filled";
    return nullptr;
}

// A locator's meshes: any loaded data (the renderer does not draw them).
const char* CheckLocatorMeshes(const ModelWordTarget& meshes, uint32_t count)
{
    return FollowModelWords(meshes, 0, uint32_t(sizeof(WheelMeshWord)), count, 0);
}

// A list the cars read as 16-byte vectors: the loader starts a resource on a 16-byte boundary
// unless its bundle asks for less, which such a list cannot take.
const char* CheckVectorList(const ModelWordTarget& list, uint32_t)
{
    // An entry that could not be looked up is null and passes; an address such as 0x1008 does not.
    if (list.entry != nullptr && list.entry->data[MAIN] % 16 != 0)
        return "a vector list off its 16-byte boundary";
    return nullptr;
}

const char* CheckPartTable(const ModelWordTarget& table)
{
    if (table.entry == nullptr)
        return nullptr;
    CarPartTable head;
    // FindModelRecordFault has asked for sizeof(CarPartTable) behind this word, so the copy stays
    // within the block. One count sizes the ids, the pivots and the bone indices alike.
    std::memcpy(&head, table.entry->Main(), sizeof head);
    ModelWordTarget unused;
    if (const char* fault = FollowModelWord(table.entry, offsetof(CarPartTable, partIds),
                                            uint64_t(head.count) * sizeof(uint32_t), &unused))
        return fault;
    if (const char* fault = FollowModelWord(table.entry, offsetof(CarPartTable, pivots),
                                            uint64_t(head.count) * CarPartPose::kPivotStride, &unused))
        return fault;
    return FollowModelWord(table.entry, offsetof(CarPartTable, boneIndices),
                           uint64_t(head.count) * sizeof(int32_t), &unused);
}

const char* CheckAttachments(const ModelWordTarget& list, uint32_t count)
{
    for (uint32_t i = 0; list.entry != nullptr && i < count; ++i)
        if (const char* fault =
                FollowHandle(list.entry, i * uint32_t(sizeof(ControllerInstanceRef)) +
                                             uint32_t(offsetof(ControllerInstanceRef, instance))))
            return fault;
    return nullptr;
}
} // namespace

// The `fault == nullptr` tests make a chain: the first fault stops the rest and is the one
// returned. The order matters, because each walk uses a target that an earlier step has sized,
// such as the spheres table before its lists.
const char* FindModelRecordFault(const DovResource::THandle& model, ModelRecordReader reader)
{
    const ModelRecordView view = ModelRecordView::Of(model);
    if (view.IsEmpty())
        return "no model data";
    // The four reads below ignore their results on the strength of this test.
    if (!view.Holds(0, kModelRecordBytes))
        return "a cut model record";
    if (reinterpret_cast<uintptr_t>(view.data) % 16 != 0)
        return "a model record off its 16-byte boundary";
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

    ModelWordTarget spheres, locators, table, keys, records, meshes, entries;
    // The record's first word leads to the sphere table. Its meshCount also sizes the mesh list
    // further down, so the two must have an entry for each mesh.
    const char* fault =
        FollowModelWord(owner, base + 0, uint64_t(head.meshCount) * sizeof(ModelMeshSpheres), &spheres);
    if (fault == nullptr)
        fault = FollowModelLists(
            spheres, head.meshCount,
            {uint32_t(sizeof(ModelMeshSpheres)), uint32_t(offsetof(ModelMeshSpheres, spheres)),
             uint32_t(offsetof(ModelMeshSpheres, sphereCount)), sizeof(KoMathVPU::Vector4)},
            CheckVectorList);
    // The wheel locators are followed only for the race car reader.
    if (fault == nullptr && reader == ModelRecordReader::RaceCar)
        fault = FollowModelWord(owner, base + kModelWheelsAt, uint64_t(wheels.count) * sizeof(WheelLocator),
                                &locators);
    if (fault == nullptr)
        fault = FollowModelLists(locators, wheels.count,
                                 {uint32_t(sizeof(WheelLocator)), uint32_t(offsetof(WheelLocator, meshList)),
                                  uint32_t(offsetof(WheelLocator, meshCount)), sizeof(WheelMeshWord)},
                                 CheckLocatorMeshes);
    if (fault == nullptr)
        fault = FollowModelWord(owner, base + kModelPartTableAt, sizeof(CarPartTable), &table);
    if (fault == nullptr)
        fault = CheckPartTable(table);
    if (fault == nullptr)
        fault =
            FollowModelWord(owner, base + kModelKeyedRecordsAt + uint32_t(offsetof(KeyedRecordList, keys)),
                            uint64_t(keyed.count) * sizeof(uint32_t), &keys);
    if (fault == nullptr)
        fault =
            FollowModelWord(owner, base + kModelKeyedRecordsAt + uint32_t(offsetof(KeyedRecordList, records)),
                            // Without keys the array's first record is still read.
                            uint64_t(std::max<uint32_t>(keyed.count, 1)) * sizeof(KeyedRecord), &records);
    // Each keyed record's placements and values, as many as its item count (both optional).
    const uint32_t keyedRecords = records.entry != nullptr ? std::max<uint32_t>(keyed.count, 1) : 0;
    if (fault == nullptr)
        fault = FollowModelLists(records, keyedRecords,
                                 {uint32_t(sizeof(KeyedRecord)), uint32_t(offsetof(KeyedRecord, placements)),
                                  uint32_t(offsetof(KeyedRecord, itemCount)), sizeof(KeyedPlacement)},
                                 CheckVectorList);
    // The same item count sizes both lists: three items need three placements behind one word and
    // 12 bytes of values behind the other.
    if (fault == nullptr)
        fault = FollowModelLists(records, keyedRecords,
                                 {uint32_t(sizeof(KeyedRecord)), uint32_t(offsetof(KeyedRecord, values)),
                                  uint32_t(offsetof(KeyedRecord, itemCount)), sizeof(uint32_t)});
    if (fault == nullptr)
        fault = FollowModelWord(owner, base + kModelMeshListAt, uint64_t(head.meshCount) * sizeof(uint32_t),
                                &meshes);
    // Each word must reach at least a whole Model before FindMeshRecordFault looks inside it.
    if (fault == nullptr)
        fault = FollowModelWords(meshes, 0, uint32_t(sizeof(uint32_t)), head.meshCount, sizeof(Model),
                                 FindMeshRecordFault);
    if (fault == nullptr)
        fault = FollowModelWord(owner, base + kModelAttachmentsAt,
                                uint64_t(attachments.count) * sizeof(ControllerInstanceRef), &entries);
    if (fault == nullptr)
        fault = CheckAttachments(entries, attachments.count);
    return fault;
}
