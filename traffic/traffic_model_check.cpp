#include "traffic/traffic_model_check.h"

#include <algorithm>

#include "racecar/model_record.h"
#include "render/resources/render_records.h"
#include "resource/loader/resource_entry.h"
#include "traffic/traffic_system.h"

namespace TrafficModelCheck
{
namespace
{
constexpr uint32_t kPartBytes = uint32_t(sizeof(TrafficWheelPart));
constexpr uint32_t kMeshWordBytes = 4;
// What the wheel drawing reads of a node: its matrix.
constexpr uint64_t kNodeBytes = TrafficWheelData::kNodeMatrixAt + 64;
// What it reads of the hierarchy: up to its node list word.
constexpr uint64_t kHierarchyBytes = TrafficWheelData::kNodeListAt + 4;

// A part's meshes: each a mesh record.
const char* CheckPartMeshes(const ModelWordTarget& meshes, uint32_t count)
{
    return FollowModelWords(meshes, 0, kMeshWordBytes, count, sizeof(Model), FindMeshRecordFault);
}
} // namespace

const char* FindModelFault(const DovResource::THandle& model)
{
    if (const char* fault = FindModelRecordFault(model, ModelRecordReader::Traffic))
        return fault;
    // The record holds its fixed layout whole (checked above), so both fields are in it.
    const ModelRecordView view = ModelRecordView::Of(model);
    uint8_t count = 0;
    view.Read(TrafficWheelData::kPartCountAt, count);
    ModelWordTarget parts;
    if (const char* fault = FollowModelWord(model.entry.Get(), model.offset + TrafficWheelData::kPartsAt,
                                            uint64_t(count) * kPartBytes, &parts))
        return fault;
    return FollowModelLists(parts, count,
                            {kPartBytes, uint32_t(offsetof(TrafficWheelPart, meshes)),
                             uint32_t(offsetof(TrafficWheelPart, meshCount)), kMeshWordBytes},
                            CheckPartMeshes);
}

const char* FindGraphicsFault(const DovResource::THandle& graphics)
{
    const ModelRecordView view = ModelRecordView::Of(graphics);
    if (view.IsEmpty() || !view.Holds(TrafficWheelData::kHierarchyAt, 4))
        return nullptr;
    const ResourceEntry* owner = graphics.entry.Get();
    ModelWordTarget hierarchy;
    if (const char* fault = FollowModelWord(owner, graphics.offset + TrafficWheelData::kHierarchyAt,
                                            kHierarchyBytes, &hierarchy))
        return fault;
    if (hierarchy.entry == nullptr)
        return nullptr;
    // The locator indices the record holds, and the longest node list they need.
    const uint32_t places[] = {TrafficWheelData::kSteeredFirstSideAt, TrafficWheelData::kSteeredTurnedSideAt,
                               TrafficWheelData::kFixedFirstSideAt, TrafficWheelData::kFixedTurnedSideAt};
    uint32_t indices[4];
    bool held[4];
    uint64_t needed = 0;
    for (uint32_t p = 0; p < 4; ++p)
    {
        held[p] = view.Read(places[p], indices[p]);
        if (held[p])
            needed = std::max<uint64_t>(needed, (uint64_t(indices[p]) + 1) * 4);
    }
    ModelWordTarget nodes;
    if (const char* fault = FollowModelWord(hierarchy.entry, TrafficWheelData::kNodeListAt, needed, &nodes))
        return fault;
    for (uint32_t p = 0; nodes.entry != nullptr && p < 4; ++p)
    {
        ModelWordTarget node;
        if (held[p])
            if (const char* fault = FollowModelWord(nodes.entry, indices[p] * 4, kNodeBytes, &node))
                return fault;
    }
    return nullptr;
}
} // namespace TrafficModelCheck
