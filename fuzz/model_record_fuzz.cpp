// A vehicle's model record as it arrives from a bundle, of any length. Every fixed field the cars
// read must be read only inside the record: the record ends where the buffer ends, so a read past
// it is caught, and a field the record does not hold whole must read as absent.
#include "fuzz/fuzz_harness.h"
#include "racecar/car_part_pose.h"
#include "racecar/entity.h"
#include "racecar/model_record.h"
#include "racecar/race_car_renderer.h"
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

void Run(const uint8_t* data, size_t size)
{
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
