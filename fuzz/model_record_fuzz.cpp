// A vehicle's model record as it arrives from a bundle, of any length. Every fixed field the cars
// read must be read only inside the record: the record ends where the buffer ends, so a read past
// it is caught, and a field the record does not hold whole must read as absent. A record the
// checks let through is followed as the race cars and the traffic vehicles read it (the further
// resource standing in for every list, mesh and graphics record), so a check that lets through
// what a reader follows past its data is caught.
#include "fuzz/fuzz_harness.h"
#include "racecar/car_part_pose.h"
#include "racecar/entity.h"
#include "racecar/model_record.h"
#include "racecar/race_car_renderer.h"
#include "render/device/raster.h"
#include "render/device/render_states.h"
#include "render/resources/render_resources.h"
#include "resource/loader/controller_instance_ref.h"
#include "resource/loader/resource_manager.h"
#include "resource/zone_resources.h"
#include "tools/world_data/world_data.h"
#include "traffic/traffic_model_check.h"
#include "traffic/traffic_system.h"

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
uint64_t g_filled = 0; // model words (bit = word index) an import fills; bits 62 and 63 (past
                       // the record) make the further resource a checked geometry or mesh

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
    if (owner == &g_otherEntry && (g_otherFilled >> word & 1) != 0 &&
        handle == ((g_otherHandles >> word & 1) != 0))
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

// A mesh as the renderers read it: its level table, the geometry an entry picks, and its binding
// block's constants and samplers.
uint32_t FollowMesh(const Model* mesh)
{
    if (mesh == nullptr)
        return 0;
    uint32_t sum = 0;
    const auto* table = reinterpret_cast<const uint8_t*>(uintptr_t(mesh->lodTable));
    for (uint32_t level = 0; table != nullptr && level < mesh->lodTableLength; ++level)
    {
        const uint8_t entry = table[level];
        if (mesh->renderables != 0 && entry < mesh->renderableCount)
            if (const auto* geometry = reinterpret_cast<const Renderable*>(
                    uintptr_t(reinterpret_cast<const uint32_t*>(uintptr_t(mesh->renderables))[entry])))
                sum += geometry->primitiveCount + geometry->flags;
    }
    if (mesh->bindingBlock == 0)
        return sum;
    const auto& block = *reinterpret_cast<const ModelBindingBlock*>(uintptr_t(mesh->bindingBlock));
    if (block.constantIds != 0 && block.constantWord != 0)
        for (uint32_t i = 0; i < block.constantCount; ++i)
            sum += reinterpret_cast<const uint8_t*>(uintptr_t(block.constantIds))[i] +
                   reinterpret_cast<const uint8_t*>(uintptr_t(block.constantWord))[16 * i + 15];
    if (block.samplerIds != 0 && block.samplerWords[0] != 0 && block.samplerWords[1] != 0)
        for (uint32_t i = 0; i < block.samplerCount; ++i)
        {
            sum += reinterpret_cast<const uint8_t*>(uintptr_t(block.samplerIds))[i];
            const uint32_t texture = reinterpret_cast<const uint32_t*>(uintptr_t(block.samplerWords[0]))[i];
            const uint32_t state = reinterpret_cast<const uint32_t*>(uintptr_t(block.samplerWords[1]))[i];
            if (texture != 0)
                sum += reinterpret_cast<const uint8_t*>(uintptr_t(texture))[sizeof(KoRaster) - 1];
            if (state != 0)
                sum += reinterpret_cast<const uint8_t*>(uintptr_t(state))[sizeof(SamplerState) - 1];
        }
    return sum;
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
    {
        const ModelMeshSpheres& list = head.meshes.Get()[i];
        for (uint32_t k = 0; list.spheres && k < list.sphereCount; ++k)
            sum += list.spheres.Get()[k].w > 0.0f ? 1u : 0u;
    }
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
        sum += FollowMesh(meshes.meshes.Get()[i].Get());
    for (uint32_t i = 0; attachments.entries && i < attachments.count; ++i)
        sum += attachments.entries.Get()[i].GetInstance(4) != nullptr ? 1u : 0u;
    return sum;
}

// Everything a traffic vehicle reads through its model's wheel parts and its graphics record.
uint32_t FollowAsTrafficDoes(const DovResource::THandle& model, const DovResource::THandle& graphics)
{
    const ModelRecordView view = ModelRecordView::Of(model);
    uint32_t sum = 0, partsAddress = 0;
    uint8_t partCount = 0;
    view.Read(TrafficWheelData::kPartsAt, partsAddress);
    view.Read(TrafficWheelData::kPartCountAt, partCount);
    const auto* parts = reinterpret_cast<const TrafficWheelPart*>(uintptr_t(partsAddress));
    for (uint32_t k = 0; parts != nullptr && k < partCount; ++k)
        for (uint32_t j = 0; parts[k].meshes && j < parts[k].meshCount; ++j)
            sum += FollowMesh(parts[k].meshes.Get()[j].Get()) + parts[k].turnedSide;
    const ModelRecordView graphicsRecord = ModelRecordView::Of(graphics);
    uint32_t hierarchy = 0;
    if (!graphicsRecord.Read(TrafficWheelData::kHierarchyAt, hierarchy) || hierarchy == 0)
        return sum;
    const uint32_t nodes =
        *reinterpret_cast<const uint32_t*>(uintptr_t(hierarchy + TrafficWheelData::kNodeListAt));
    for (uint32_t at : {TrafficWheelData::kSteeredFirstSideAt, TrafficWheelData::kSteeredTurnedSideAt,
                        TrafficWheelData::kFixedFirstSideAt, TrafficWheelData::kFixedTurnedSideAt})
    {
        uint32_t index = 0;
        if (nodes == 0 || !graphicsRecord.Read(at, index))
            continue;
        const uint32_t node = reinterpret_cast<const uint32_t*>(uintptr_t(nodes))[index];
        if (node != 0)
            sum += reinterpret_cast<const uint8_t*>(uintptr_t(node))[TrafficWheelData::kNodeMatrixAt + 63];
    }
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
    // The further resource may be a geometry or mesh record the loader checked.
    const RenderBlocks blocks{g_otherEntry.data[MAIN], otherBytes, 0, 0};
    if ((g_filled >> 62 & 1) != 0)
        MarkRenderRecord(kTypeRenderable, other, true, blocks);
    if ((g_filled >> 63 & 1) != 0)
        MarkRenderRecord(kTypeModel, other, true, blocks);
    if (FindModelRecordFault(model) == nullptr)
    {
        volatile uint32_t sink = FollowAsTheCarsDo(model);
        (void)sink;
    }
    // Traffic reads the same record (but not its wheel locators), and takes the further resource
    // as its graphics record.
    DovResource::THandle graphics;
    graphics.entry = &g_otherEntry;
    if (TrafficModelCheck::FindModelFault(model) == nullptr &&
        TrafficModelCheck::FindGraphicsFault(graphics) == nullptr)
    {
        volatile uint32_t sink = FollowAsTrafficDoes(model, graphics);
        (void)sink;
    }
    ForgetRenderRecord(other);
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
    // Traffic models: one wheel part (the part count is the top byte of the word at 16) in the
    // further resource; then the same with the further resource as the graphics record's node
    // hierarchy, node list and node as well.
    const auto put64 = [](std::string& seed, uint64_t v)
    {
        for (int b = 0; b < 8; ++b)
            seed.push_back(char(v >> (8 * b) & 0xFF));
    };
    for (const uint64_t otherFilled : {uint64_t(0), uint64_t(1) | uint64_t(1) << 18 | uint64_t(1) << 42})
    {
        std::string seed;
        put64(seed, uint64_t(1) << 3);
        put64(seed, otherFilled);
        put64(seed, 0);
        std::string record(kModelRecordBytes + 16, '\0');
        record[TrafficWheelData::kPartCountAt] = 1;
        seeds.push_back(seed + record + std::string(192, '\0'));
    }
    seeds.emplace_back();
    return seeds;
}
} // namespace

DOV_FUZZ_HARNESS(model_record, Run, Seeds)
