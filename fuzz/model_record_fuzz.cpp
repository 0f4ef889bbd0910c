// A vehicle's model record as it arrives from a bundle, of any length. Every fixed field the cars
// read must be read only inside the record: the record ends where the buffer ends, so a read past
// it is caught, and a field the record does not hold whole must read as absent.
#include "fuzz/fuzz_harness.h"
#include "racecar/car_part_pose.h"
#include "racecar/entity.h"
#include "racecar/model_record.h"
#include "racecar/race_car_renderer.h"
#include "resource/loader/controller_instance_ref.h"
#include "resource/loader/resource_manager.h"
#include "resource/zone_resources.h"
#include "tools/world_data/world_data.h"

#include <cstring>
#include <string>
#include <vector>

namespace
{
// Static (low) memory, as loaded data is.
alignas(16) uint8_t g_record[256];
ResourceEntry g_entry;

// The pointer check, with every import of the model and of one further resource filled from that
// resource: the input gives the model record, which of its words an import fills, the further
// resource's bytes, and which of its words its imports fill (as addresses or handles).
alignas(16) uint8_t g_other[512];
ResourceEntry g_otherEntry;
uint64_t g_filled = 0;      // model words (bit = word index) an import fills
uint64_t g_otherFilled = 0; // the further resource's words, by word index; handles at even bits
uint64_t g_otherHandles = 0;

const ResourceEntry* Lookup(const ResourceEntry* owner, uint32_t at, bool handle, bool* known)
{
    *known = true;
    const uint32_t word = at / 4;
    if (at % 4 != 0 || word >= 64)
        return nullptr;
    if (owner == &g_entry)
        return !handle && (g_filled >> word & 1) != 0 ? &g_otherEntry : nullptr;
    if (owner == &g_otherEntry && (g_otherFilled >> word & 1) != 0 && handle == ((g_otherHandles >> word & 1) != 0))
        return &g_otherEntry;
    return nullptr;
}

uint64_t Take64(const uint8_t*& data, size_t& size)
{
    uint64_t v = 0;
    const size_t n = size < 8 ? size : 8;
    std::memcpy(&v, data, n);
    data += n;
    size -= n;
    return v;
}

// Everything the cars read through a model the check let through.
uint32_t FollowAsTheCarsDo(const DovResource::THandle& model)
{
    const ModelRecordView view = ModelRecordView::Of(model);
    uint32_t sum = 0;
    EntityModelData head{};
    ModelWheelLocators wheels{};
    ModelAttachmentList attachments{};
    RaceCarRenderer::ModelMeshList meshes{};
    view.Read(0, head);
    view.Read(kModelWheelsAt, wheels);
    view.Read(kModelAttachmentsAt, attachments);
    view.Read(kModelMeshListAt, meshes);
    for (uint32_t i = 0; head.meshes && i < head.meshCount; ++i)
        sum += head.meshes.Get()[i].sphereCount;
    for (uint32_t i = 0; wheels.locators && i < wheels.count; ++i)
    {
        const WheelLocator& l = wheels.locators.Get()[i];
        for (uint32_t k = 0; l.meshList && k < l.meshCount; ++k)
            sum += l.meshList.Get()[k].Get() != nullptr ? 1u : 0u;
    }
    if (const CarPartTable* table = GetModelPartTable(view))
        for (uint32_t i = 0; i < table->count; ++i)
            sum += (table->partIds ? table->partIds.Get()[i] : 0u) +
                   (table->pivots ? table->pivots.Get()[i * CarPartPose::kPivotStride + 31] : 0u) +
                   (table->boneIndices ? uint32_t(table->boneIndices.Get()[i]) : 0u);
    if (const KeyedRecordList* keyed = GetModelKeyedRecords(view))
        if (const KeyedRecord* r = keyed->Find(sum))
            sum += r->itemCount;
    for (uint32_t i = 0; meshes.meshes && i < head.meshCount; ++i)
        sum += meshes.meshes.Get()[i].Get() != nullptr ? 1u : 0u;
    for (uint32_t i = 0; attachments.entries && i < attachments.count; ++i)
        sum += attachments.entries.Get()[i].GetInstance(4) != nullptr ? 1u : 0u;
    return sum;
}

void RunCheck(const uint8_t* data, size_t size)
{
    g_filled = Take64(data, size);
    g_otherFilled = Take64(data, size);
    g_otherHandles = Take64(data, size);
    const uint32_t bytes = uint32_t(size < kModelRecordBytes + 16 ? size : kModelRecordBytes + 16);
    // The loader starts every resource on a 16-byte boundary: the record and the other resource
    // start on one here too, as near the buffers' ends as that allows.
    uint8_t* record = g_record + ((sizeof g_record - bytes) & ~size_t(15));
    std::memcpy(record, data, bytes);
    data += bytes;
    size -= bytes;
    const uint32_t otherBytes = uint32_t(size < sizeof g_other ? size : sizeof g_other);
    uint8_t* other = g_other + ((sizeof g_other - otherBytes) & ~size_t(15));
    std::memcpy(other, data, otherBytes);
    g_entry = ResourceEntry{};
    g_entry.data[MAIN] = uint32_t(uintptr_t(record));
    g_entry.size[MAIN] = bytes;
    g_otherEntry = ResourceEntry{};
    g_otherEntry.data[MAIN] = uint32_t(uintptr_t(other));
    g_otherEntry.size[MAIN] = otherBytes;
    // The loader writes what it fills; every other word keeps the input's bytes.
    for (uint32_t w = 0; w < 64 && (w + 1) * 4 <= bytes; ++w)
        if ((g_filled >> w & 1) != 0)
            std::memcpy(record + w * 4, &g_otherEntry.data[MAIN], 4);
    for (uint32_t w = 0; w < 64 && (w + 2) * 4 <= otherBytes; ++w)
        if ((g_otherFilled >> w & 1) != 0)
        {
            DovResource::THandle h;
            h.entry = &g_otherEntry;
            if ((g_otherHandles >> w & 1) != 0)
                std::memcpy(other + w * 4, &h, sizeof h);
            else
                std::memcpy(other + w * 4, &g_otherEntry.data[MAIN], 4);
        }
    DovResource::THandle model;
    model.entry = &g_entry;
    ScopedImportSiteLookup lookup(Lookup);
    if (FindModelRecordFault(model) == nullptr)
    {
        volatile uint32_t sink = FollowAsTheCarsDo(model);
        (void)sink;
    }
}

void Run(const uint8_t* data, size_t size)
{
    RunCheck(data, size);
    const uint32_t bytes = uint32_t(size < sizeof g_record ? size : sizeof g_record);
    uint8_t* record = g_record + sizeof g_record - bytes;
    if (bytes != 0)
        std::memcpy(record, data, bytes);
    g_entry = ResourceEntry{};
    g_entry.data[MAIN] = uint32_t(uintptr_t(record));
    g_entry.size[MAIN] = bytes;
    DovResource::THandle model;
    model.entry = &g_entry;
    const ModelRecordView view = ModelRecordView::Of(model);
    if (view.data != record || view.bytes != bytes)
        dovfuzz::Fail("the view is the whole record", __FILE__, __LINE__);

    EntityModelData head;
    ModelWheelLocators wheels;
    RaceCarRenderer::ModelMeshList meshes;
    ModelAttachmentList attachments;
    if (view.Read(0, head) != (bytes >= 16) || view.Read(kModelWheelsAt, wheels) != (bytes >= 24) ||
        view.Read(kModelMeshListAt, meshes) != (bytes >= 72) ||
        view.Read(kModelAttachmentsAt, attachments) != (bytes >= 80))
        dovfuzz::Fail("a field reads exactly when the record holds it whole", __FILE__, __LINE__);
    if (bytes < 28 && GetModelPartTable(view) != nullptr)
        dovfuzz::Fail("a record ending before the part table names none", __FILE__, __LINE__);
    const KeyedRecordList* list = GetModelKeyedRecords(view);
    if ((list != nullptr) != (bytes >= 40) ||
        (list != nullptr && reinterpret_cast<const uint8_t*>(list) != record + kModelKeyedRecordsAt))
        dovfuzz::Fail("the keyed records are the record's own, when it holds them", __FILE__, __LINE__);
}

std::vector<std::string> Seeds()
{
    std::vector<std::string> seeds;
    for (const WorldData::Bundle& bundle : WorldData::BuildRaceCarDataSet())
        for (const WorldData::Resource& r : bundle.resources)
            if (r.name.size() > 6 && r.name.compare(r.name.size() - 6, 6, "_MODEL") == 0)
            {
                const std::string whole(r.main.begin(), r.main.end());
                seeds.push_back(whole.substr(0, kModelRecordBytes));
                // The same head cut inside each field the cars read.
                for (uint32_t cut : {3u, 20u, 30u, 70u, 78u})
                    seeds.push_back(whole.substr(0, cut));
            }
    seeds.emplace_back();
    return seeds;
}
} // namespace

DOV_FUZZ_HARNESS(model_record, Run, Seeds)
