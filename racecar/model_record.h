#pragma once
// A vehicle model's record (the first resource of its model bundle) as the cars read it. Every
// read stays inside the record's resource: a field past a short record's end reads as absent.
//    0  the entity head: mesh sphere lists, mesh count, damage zones at 8
//    4  non-zero when the model has moving parts (shares the mesh count's word)
//   16  the wheel locators
//   24  the moving-part table
//   28  the keyed records (a 12-byte list)
//   40  the physics head, its physics model table first (race_car_physics_data.h)
//   68  the renderable meshes' list
//   72  the attachment list (8 bytes)
//   80  the end of the fixed layout; the records these name follow it
#include <cstdint>
#include <cstring>

#include "resource/loader/resource_handle.h"

struct CarPartTable;
struct KeyedRecord;
struct KeyedRecordList;
struct ResourceEntry;

constexpr uint32_t kModelPartFlagAt = 4;
constexpr uint32_t kModelWheelsAt = 16;
constexpr uint32_t kModelPartTableAt = 24;
constexpr uint32_t kModelKeyedRecordsAt = 28;
constexpr uint32_t kModelPhysicsHeadAt = 40;
constexpr uint32_t kModelMeshListAt = 68;
constexpr uint32_t kModelAttachmentsAt = 72;
constexpr uint32_t kModelRecordBytes = 80;

// A model record and how many of its bytes its resource holds.
struct ModelRecordView
{
    const uint8_t* data = nullptr;
    uint32_t bytes = 0;

    // The record a handle names, up to its resource's end; empty for the null handle or an entry
    // without data.
    static ModelRecordView Of(const DovResource::THandle& model);

    bool IsEmpty() const { return data == nullptr; }
    bool Holds(uint32_t at, uint32_t n) const { return data != nullptr && uint64_t(at) + n <= bytes; }
    // The field at `at` copied into `out`; false, `out` untouched, when the record ends first.
    template <class T> bool Read(uint32_t at, T& out) const
    {
        if (!Holds(at, uint32_t(sizeof out)))
            return false;
        std::memcpy(&out, data + at, sizeof out);
        return true;
    }
};

// A block of loaded data a pointer word names: the resource the word was filled from and how many
// bytes of it its MAIN block holds. Where no loader can tell the words apart the word is taken as
// it stands: `present` is set, `entry` stays null and nothing behind it is followed.
struct ModelWordTarget
{
    const ResourceEntry* entry = nullptr;
    uint32_t bytes = 0;
    bool present = false;
};

// The 32-bit pointer word at `at` of `owner`'s MAIN block (the caller knows the block holds it):
// null, with `*out` filled, when it is 0 or the MAIN address of the resource the import at that
// very site was filled from (FindImportSiteTarget) and that resource holds `wantBytes`; else why
// not.
const char* FollowModelWord(const ResourceEntry* owner, uint32_t at, uint64_t wantBytes,
                            ModelWordTarget* out);
// `count` pointer words of `list`, one every `stride` bytes from `first`, each naming a target of
// `bytes` (the list's own size was checked by the word that named it); `each`, when given, is
// asked about every target that is followed.
using ModelWordCheck = const char* (*)(const ModelWordTarget& target);
const char* FollowModelWords(const ModelWordTarget& list, uint32_t first, uint32_t stride, uint32_t count,
                             uint64_t bytes, ModelWordCheck each = nullptr);
// A table of `entries` records, one every `stride` bytes, each naming a list through its pointer
// word at `wordAt` whose 32-bit count at `countAt` asks for that many elements of `bytes`; `each`,
// when given, is asked about every list with its count.
struct ModelListPlace
{
    uint32_t stride;
    uint32_t wordAt;
    uint32_t countAt;
    uint64_t bytes;
};
using ModelListCheck = const char* (*)(const ModelWordTarget& list, uint32_t count);
const char* FollowModelLists(const ModelWordTarget& table, uint32_t entries, const ModelListPlace& place,
                             ModelListCheck each = nullptr);
// Why a mesh (a model render record the loader took) must not be drawn, or null: the record must
// be one the loader checked as a model, its geometry list, level table and binding block and the
// binding block's lists must lie in its own block with the entries their counts ask for, and
// every geometry, texture and sampler state word must be 0 or filled by one of its imports with a
// target of the record's size (the geometry a checked renderable).
const char* FindMeshRecordFault(const ModelWordTarget& mesh);

// Why the cars must not use a model record, or null when they may. Every pointer word the cars
// follow (the mesh spheres at 0 and each sphere list they name, the wheel locators at 16, the moving-part
// table at 24, the keyed records' two arrays at 28, the mesh list at 68, the attachment list at 72, and the
// words inside the records those name: the locators' mesh lists and their meshes, the part table's three
// lists, the mesh list's meshes, the attachment entries' instance handles) must be 0 or filled by an import
// of the resource that holds it (FindImportSiteTarget), and each target must hold the entries its count asks
// for; the mesh list's meshes must pass FindMeshRecordFault. The model's own type resolves no offsets, so
// nothing else is an address; a record shorter than the fixed layout is cut. Traffic vehicles read the same
// record but never follow the wheel locators: they read the top byte of that word as their wheel part count,
// so for them the word is left to their own check.
enum class ModelRecordReader
{
    RaceCar,
    Traffic,
};
const char* FindModelRecordFault(const DovResource::THandle& model,
                                 ModelRecordReader reader = ModelRecordReader::RaceCar);

// The moving-part table, or null when the model has none or its record stops short of it.
const CarPartTable* GetModelPartTable(const ModelRecordView& model);
inline const CarPartTable* GetModelPartTable(const DovResource::THandle& model)
{
    return GetModelPartTable(ModelRecordView::Of(model));
}
// The keyed record list, or null when the record stops short of it.
const KeyedRecordList* GetModelKeyedRecords(const ModelRecordView& model);
// The keyed record the key finds (KeyedRecordList::Find), null without a list.
const KeyedRecord* FindModelKeyedRecord(const ModelRecordView& model, uint32_t key);
inline const KeyedRecord* FindModelKeyedRecord(const DovResource::THandle& model, uint32_t key)
{
    return FindModelKeyedRecord(ModelRecordView::Of(model), key);
}
