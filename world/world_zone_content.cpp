// The world module's zone streaming: the per-step streaming pass, the choice of zone to load,
// the content each zone brings and takes away, the collision it hands to the scene, and the area
// tests other modules ask.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "app/modules/module_directory.h"
#include "collision/volumes/scene_commands.h"
#include "render/resources/render_records.h"
#include "resource/zone_resources.h"
#include "world/world_command_builders.h"
#include "world/world_module.h"
#include "world/world_posting_mark.h"

namespace
{
constexpr uint32_t StaticInstanceSceneValue = 9408;
constexpr uint32_t ReplicatedObjectSceneValue = 12480;
constexpr uint32_t ObjectSceneValue = 4160;
// Rank of a district among the load candidates; a listed zone needs a higher priority to displace
// it.
constexpr float DistrictPriority = 200.0f;
// Stride of the instance array. The transform starts at byte 16 and its 64 bytes run to the end of
// the record.
constexpr uint32_t InstanceBytes = 80;

// The instance records of a zone's instance list, when they lie whole in its block.
struct InstanceRecords
{
    const uint8_t* records = nullptr;
    uint32_t total = 0;
    // Static instances come first in the array and the current-zone objects follow: with total 10
    // and statics 7, records 0 to 6 are static and 7 to 9 are not.
    uint32_t statics = 0;
    // The records' array as a handle, so a small entity finds its record by handle and offset.
    DovResource::THandle handle;
};

// Tells whether a byte range lies in the MAIN data of the handle's entry; a null handle or absent
// data gives false. For a block at 1000 of size 100, 12 bytes at 1088 end exactly at 1100 and
// pass, while at 1089 they fail.
bool WithinBlock(const DovResource::THandle& handle, uint64_t address, uint64_t bytes)
{
    if (handle.IsNull() || handle.entry->data[MAIN] == 0)
        return false;
    const uint64_t begin = handle.entry->data[MAIN];
    return address >= begin && address + bytes <= begin + handle.entry->size[MAIN];
}

InstanceRecords InstancesOf(const DovResource::THandle& list)
{
    InstanceRecords out;
    const uint8_t* data = list.GetData();
    if (data == nullptr || !WithinBlock(list, uintptr_t(data), 12))
        return out;
    // The list opens with three 32-bit words: the address of the records, the total count and the
    // static count.
    uint32_t words[3];
    std::memcpy(words, data, sizeof words);
    // The count is widened before multiplying: 60,000,000 records need 4,800,000,000 bytes, which
    // would wrap in 32 bits.
    if (words[0] == 0 || !WithinBlock(list, words[0], uint64_t(words[1]) * InstanceBytes))
        return out;
    out.records = reinterpret_cast<const uint8_t*>(uintptr_t(words[0]));
    out.handle.entry = list.entry;
    // An offset from the start of the block, not from the list, because the handle is built on the
    // block's entry.
    out.handle.offset = uint32_t(words[0] - list.entry->data[MAIN]);
    out.total = words[1];
    // Held to the total, so the loops over static instances stay within the range checked above.
    out.statics = std::min(words[2], words[1]);
    return out;
}

// Gives null while the data is absent or shorter than a header; the callers then treat the zone as
// having no content.
const ZoneHeader* HeaderOf(const DovResource::THandle& handle)
{
    const uint8_t* data = handle.GetData();
    return data != nullptr && WithinBlock(handle, uintptr_t(data), sizeof(ZoneHeader))
               ? reinterpret_cast<const ZoneHeader*>(data)
               : nullptr;
}

// The zone's world objects, when the list lies whole in its block.
const DynamicInstance* ObjectsOf(const ZoneHeader* header, int32_t* countOut)
{
    *countOut = 0;
    if (header == nullptr)
        return nullptr;
    const uint8_t* data = header->dynamicInstances.GetData();
    if (data == nullptr ||
        !WithinBlock(header->dynamicInstances, uintptr_t(data), sizeof(DynamicInstanceList)))
        return nullptr;
    const auto* list = reinterpret_cast<const DynamicInstanceList*>(data);
    // A count of zero or less is refused before the cast, where a negative one would become a huge
    // size.
    if (!list->instances || list->count <= 0 ||
        !WithinBlock(header->dynamicInstances, list->instances.Raw(),
                     uint64_t(list->count) * sizeof(DynamicInstance)))
        return nullptr;
    *countOut = list->count;
    return list->instances.Get();
}

// The zone's light records when the list lies whole in its block, with a handle to the first.
const ZoneLightRecord* LightsOf(const ZoneHeader* header, int32_t* countOut, DovResource::THandle* recordsOut)
{
    *countOut = 0;
    if (header == nullptr)
        return nullptr;
    const DovResource::THandle& handle = header->lights;
    const uint8_t* data = handle.GetData();
    if (data == nullptr || !WithinBlock(handle, uintptr_t(data), sizeof(LightInstanceList)))
        return nullptr;
    const auto* list = reinterpret_cast<const LightInstanceList*>(data);
    if (!list->lights || list->count <= 0 ||
        !WithinBlock(handle, list->lights.Raw(), uint64_t(list->count) * sizeof(ZoneLightRecord)))
        return nullptr;
    *countOut = list->count;
    // The records get a handle of their own, entry plus offset, so a light can refer to its record
    // without keeping a raw pointer.
    recordsOut->entry = handle.entry;
    recordsOut->offset = uint32_t(list->lights.Raw() - handle.entry->data[MAIN]);
    return list->lights.Get();
}

KoMathVPU::Matrix44 TransformOf(const uint8_t* record, uint32_t at)
{
    KoMathVPU::Matrix44 m;
    std::memcpy(&m, record + at, sizeof m);
    return m;
}

// The instance's bounds: its model's first bounding cube through the instance transform, the
// radius scaled by the largest axis. A model not there yet gives the position and radius 0.
KoMathVPU::Vector4 InstanceBounds(const uint8_t* record)
{
    const KoMathVPU::Matrix44 t = TransformOf(record, 16);
    // Stays zero when the model or its first renderable is absent, which leaves just the
    // translation row and a radius of 0 below.
    float ref[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    const auto* instance = reinterpret_cast<const ModelInstance*>(record);
    if (const Model* model = instance->model.Get();
        model != nullptr && model->renderableCount > 0 && model->renderables)
    {
        // The model's renderables field leads to a table of 32-bit addresses, of which the first
        // is used.
        const auto* table = reinterpret_cast<const uint32_t*>(uintptr_t(model->renderables));
        if (const auto* renderable = reinterpret_cast<const Renderable*>(uintptr_t(table[0]));
            renderable != nullptr)
            std::memcpy(ref, renderable->boundingCube, sizeof ref);
    }
    auto length = [](const KoMathVPU::Vector4& r) { return std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z); };
    // The largest scale keeps the sphere around an unevenly scaled model: axis lengths 1, 2 and 3
    // turn a radius of 2 into 6.
    const float axis = std::max({length(t.rows[0]), length(t.rows[1]), length(t.rows[2])});
    const KoMathVPU::Vector4* r = t.rows;
    // Row-vector convention: each row is weighted by one coordinate of the centre, and row 3 adds
    // the translation.
    return KoMathVPU::Vector4{r[0].x * ref[0] + r[1].x * ref[1] + r[2].x * ref[2] + r[3].x,
                              r[0].y * ref[0] + r[1].y * ref[1] + r[2].y * ref[2] + r[3].y,
                              r[0].z * ref[0] + r[1].z * ref[1] + r[2].z * ref[2] + r[3].z, ref[3] * axis};
}

// A model that is not there yet counts as not replicated, which decides the scene value
// SpawnZoneObject posts.
bool ModelReplicated(const uint8_t* record)
{
    const Model* model = reinterpret_cast<const ModelInstance*>(record)->model.Get();
    return model != nullptr && (model->flags & kModelReplicated) != 0;
}

// The result may be null: PostingMark and the two post helpers below then do nothing, while the
// world's own bookkeeping goes on.
ModuleCommandBuffer* SceneInbox()
{
    return GetModuleDirectory().GetInbox(InboxSlot::SceneCommands);
}

// The command carries the id as 16 bits, so small entity ids have to fit in them.
void PostAddEntity(ModuleCommandBuffer* scene, const KoMathVPU::Vector4& bounds, uint32_t id, uint32_t value)
{
    if (scene == nullptr)
        return;
    VX::Scene::AddEntityCommand add;
    WorldCommands::BuildAddEntity(add, bounds, uint16_t(id), value);
    WorldCommands::Post(*scene, add);
}

void PostRemoveEntity(ModuleCommandBuffer* scene, uint32_t id)
{
    if (scene == nullptr)
        return;
    VX::Scene::RemoveEntityCommand remove;
    WorldCommands::BuildRemoveEntity(remove, uint16_t(id), 0);
    WorldCommands::Post(*scene, remove);
}

// Slot in the high half, index in the low half: slot 2, index 5 gives 0x00020005. The index has to
// stay below 65536, or it would reach into the slot bits.
uint32_t StaticKey(int32_t slot, uint32_t index)
{
    return uint32_t(slot) << 16 | index;
}

// Current-zone objects are keyed apart from the static instances of the same slot.
uint32_t ObjectKey(int32_t slot, uint32_t index)
{
    // The top bit sets the two kinds apart: object 5 of slot 2 is 0x80020005, so it can exist
    // beside static instance 5 of that slot.
    return 0x80000000u | uint32_t(slot) << 16 | index;
}

// Adding and removing walk the same list, so what activation registers is what deactivation takes
// out again.
void ForEachCurrentZoneHandle(const ZoneHeader* header, GroundcoverRegistry& registry, bool add)
{
    if (header == nullptr || !header->currentZoneGroundcover)
        return;
    for (uint32_t i = 0; i < header->currentZoneGroundcoverCount; ++i)
    {
        if (add)
            registry.Add(header->currentZoneGroundcover.Get()[i]);
        else
            registry.Remove(header->currentZoneGroundcover.Get()[i]);
    }
}
} // namespace

// --- Streaming step -----------------------------------------------------------------------------

int32_t WorldModule::FindZoneSlot(int32_t zoneId) const
{
    if (zoneId < 0)
        return -1;
    for (int32_t s = 0; s < WorldZoneStreamer::kSlots; ++s)
    {
        const SlotStreamEntry& e = zoneStreamer.slots[s];
        // The slot must hold an id, and its b must be 0, besides a matching the zone number.
        if (e.id != 0 && e.a == uint32_t(zoneId) && e.b == 0)
            return s;
    }
    return -1;
}

void WorldModule::UpdateZoneStreaming()
{
    // Goes out first, covering the loads and unloads noted since the last publication.
    PublishZoneCollision();
    if (requestList.count > 0)
    {
        // Done before currentZoneId is overwritten. Only a zone that reached state 3, the state
        // activation also asks for, is remembered, so the later lookup finds the slot whose
        // objects are to be taken away.
        const int32_t current = FindZoneSlot(currentZoneId);
        if (current >= 0 && zoneStreamer.slots[current].slotState == 3)
            lastLoadedCurrentZoneId = currentZoneId;
        // The first entry of the request list is taken as the current zone.
        currentZoneId = requestList.zoneId[0];
        currentDistrictId = requestList.cell != nullptr ? requestList.cell->districtId : -1;
    }
    else
    {
        currentZoneId = -1;
        currentDistrictId = -1;
    }
    zoneStreamer.ClearRequests();
    // District numbers of 0 and below ask for nothing.
    if (currentDistrictId > 0)
        zoneStreamer.AddRequest(uint64_t(uint32_t(currentDistrictId)), 0, uint32_t(currentDistrictId), 0);
    for (int32_t i = 0; i < requestList.count && i < ZoneRequestList::kCapacity; ++i)
    {
        const int32_t zone = requestList.zoneId[i];
        zoneStreamer.AddRequest(ZoneResourceId::FromNumber(uint32_t(zone)), requestList.requestKind[i],
                                uint32_t(zone), 0);
    }
    // Emptied once per step, ahead of the streamer's update, so that they hold the changes of one
    // step and not of earlier ones.
    loadedZones.Clear();
    spawnedObjects.Clear();
    removedObjects.Clear();
    zoneStreamer.Update();

    const int32_t oldSlot = FindZoneSlot(lastLoadedCurrentZoneId);
    const int32_t newSlot = FindZoneSlot(currentZoneId);
    // Moving from zone 7 in slot 2 to zone 8 in slot 4 gives 2 and 4, so the objects are swapped.
    // On the next step zone 8 is the remembered one, both lookups give 4, and the pass ends here.
    if (oldSlot == newSlot && currentZoneActive != 0)
        return;
    if (currentZoneActive != 0)
    {
        if (oldSlot >= 0)
        {
            // The mark is held here because DeactivateCurrentZone and ActivateCurrentZone take
            // none themselves. A second mark inside them would clear the bit on its way out while
            // this one still stands.
            PostingMark mark(SceneInbox());
            DeactivateCurrentZone(oldSlot);
            ForEachCurrentZoneHandle(HeaderOf(zoneStreamer.headerHandle[oldSlot]), groundcover, false);
        }
        currentZoneActive = 0;
    }
    // A new zone that is still loading leaves currentZoneActive at 0, so the test is made again
    // each step until its slot reaches state 3.
    if (newSlot >= 0 && zoneStreamer.slots[newSlot].slotState == 3)
    {
        PostingMark mark(SceneInbox());
        ActivateCurrentZone(newSlot);
        currentZoneActive = 1;
        ForEachCurrentZoneHandle(HeaderOf(zoneStreamer.headerHandle[newSlot]), groundcover, true);
    }
}

// Returns an index into candidates, or -1 when none qualifies. Equal priorities keep the earlier
// candidate, and a zone no longer in the request list is passed over.
int32_t WorldModule::ChooseZoneToLoad(const SlotStreamEntry* candidates, int32_t count)
{
    float best = -1.0f;
    int32_t choice = -1;
    for (int32_t i = 0; i < count; ++i)
    {
        // What failed to load once is not asked for again.
        if (zoneStreamer.HasFailed(candidates[i]))
            continue;
        if (candidates[i].Number() >= WorldZoneStreamer::kZoneNames)
        {
            // Set without comparing, so a district displaces whatever was chosen before it. After
            // it only a zone above 200 wins: priorities 50, district, 120 choose the district, and
            // a following 250 would take over.
            best = DistrictPriority;
            choice = i;
            continue;
        }
        const int32_t listed = requestList.Find(int32_t(candidates[i].a));
        if (listed >= 0 && requestList.priority[listed] > best)
        {
            best = requestList.priority[listed];
            choice = i;
        }
    }
    return choice;
}

// --- Zone content -------------------------------------------------------------------------------

void WorldModule::OnZoneLoaded(int32_t slot)
{
    // Set before the header is looked at, so a zone without a readable header still has its
    // collision handed to the scene.
    zoneSlotLoaded[slot] = 1;
    zoneSetChanged = 1;
    ModuleCommandBuffer* scene = SceneInbox();
    PostingMark mark(scene);
    const ZoneHeader* header = HeaderOf(zoneStreamer.headerHandle[slot]);
    if (header == nullptr)
        return;
    const InstanceRecords instances = InstancesOf(header->instanceList);
    // Only the static part is made on load; the records after it wait for ActivateCurrentZone.
    for (uint32_t i = 0; i < instances.statics; ++i)
    {
        SmallWorldEntity* small = pools.AcquireSmallEntity(StaticKey(slot, i));
        // Without a free entity the instance is left out, and no scene command is posted for it.
        if (small == nullptr)
            continue;
        small->resource = instances.handle;
        small->recordOffset = i * InstanceBytes;
        PostAddEntity(scene, InstanceBounds(instances.records + i * InstanceBytes), small->id,
                      StaticInstanceSceneValue);
    }
    int32_t objectCount = 0;
    const DynamicInstance* objects = ObjectsOf(header, &objectCount);
    for (int32_t i = 0; i < objectCount; ++i)
    {
        // The list keeps what fits; every object is made whatever it holds.
        spawnedObjects.Append(objects[i].key);
        // UpdateZoneStreaming and RebuildZoneEntities empty spawnedObjects but not this list, so
        // its keys are not tied to one step.
        streamedInPlacements.Append(objects[i].key);
        pools.CreateZoneEntity(zoneStreamer.headerHandle[slot], objects[i],
                               uint32_t(i) * uint32_t(sizeof(DynamicInstance)), scene);
    }
    int32_t lightCount = 0;
    DovResource::THandle lightRecords;
    const ZoneLightRecord* lights = LightsOf(header, &lightCount, &lightRecords);
    for (int32_t i = 0; i < lightCount; ++i)
        CreateZoneLight(lightRecords, uint32_t(i) * uint32_t(sizeof(ZoneLightRecord)), lights[i].key);
    groundcover.Add(header->groundcover);
    loadedZones.Append(uint16_t(zoneStreamer.slots[slot].a));
}

// Undoes OnZoneLoaded by walking the same lists again, since the keys are rebuilt from slot, index
// and records. The zone's block therefore has to be readable still when this runs.
void WorldModule::OnZoneUnloadStarted(int32_t slot)
{
    zoneSlotLoaded[slot] = 0;
    zoneSetChanged = 1;
    ModuleCommandBuffer* scene = SceneInbox();
    PostingMark mark(scene);
    const ZoneHeader* header = HeaderOf(zoneStreamer.headerHandle[slot]);
    if (header == nullptr)
        return;
    const InstanceRecords instances = InstancesOf(header->instanceList);
    for (uint32_t i = 0; i < instances.statics; ++i)
    {
        const uint32_t id = pools.ReleaseSmallEntity(StaticKey(slot, i));
        // An instance that got no entity on load has none to release, so no removal is posted for
        // it.
        if (id != WorldEntityPools::kNoEntity)
            PostRemoveEntity(scene, id);
    }
    int32_t objectCount = 0;
    const DynamicInstance* objects = ObjectsOf(header, &objectCount);
    for (int32_t i = 0; i < objectCount; ++i)
    {
        removedObjects.Append(objects[i].key);
        pools.DestroyWorldEntity(objects[i].key, scene);
    }
    int32_t lightCount = 0;
    DovResource::THandle lightRecords;
    const ZoneLightRecord* lights = LightsOf(header, &lightCount, &lightRecords);
    for (int32_t i = 0; i < lightCount; ++i)
        pools.lights.ReleaseLight(lights[i].key, scene);
    groundcover.Remove(header->groundcover);
}

// Numbers the objects from the end of the static part: with 7 statics of 10, i runs from 0 to 2
// over records 7 to 9. The bit set bounds how many can be active at once.
void WorldModule::ActivateCurrentZone(int32_t slot)
{
    const ZoneHeader* header = HeaderOf(zoneStreamer.headerHandle[slot]);
    if (header == nullptr)
        return;
    ModuleCommandBuffer* scene = SceneInbox();
    const InstanceRecords instances = InstancesOf(header->instanceList);
    for (uint32_t i = 0; instances.statics + i < instances.total && i < WorldBitSet::kBits; ++i)
    {
        // Cleared first, so an object that gets no entity does not keep a bit from an earlier
        // zone.
        activeZoneObjects.Clear(i);
        SpawnZoneObject(slot, i, instances.handle,
                        instances.records + (instances.statics + i) * InstanceBytes,
                        (instances.statics + i) * InstanceBytes, scene);
    }
}

void WorldModule::SpawnZoneObject(int32_t slot, uint32_t i, const DovResource::THandle& records,
                                  const uint8_t* record, uint32_t recordOffset, ModuleCommandBuffer* scene)
{
    SmallWorldEntity* small = pools.AcquireSmallEntity(ObjectKey(slot, i));
    if (small == nullptr)
        return;
    // Set only once the entity exists. DeactivateCurrentZone goes by these bits, and i is both the
    // bit and the key's index.
    activeZoneObjects.Set(i);
    small->resource = records;
    small->recordOffset = recordOffset;
    PostAddEntity(scene, InstanceBounds(record), small->id,
                  ModelReplicated(record) ? ReplicatedObjectSceneValue : ObjectSceneValue);
}

// Works from the bits alone and needs no header. The slot must be the one the objects were
// activated with, because it is part of their keys.
void WorldModule::DeactivateCurrentZone(int32_t slot)
{
    ModuleCommandBuffer* scene = SceneInbox();
    for (WorldBitSet::Iterator it = WorldBitSet::Begin(activeZoneObjects.words, false);
         it.index < WorldBitSet::kBits; WorldBitSet::Next(it))
    {
        activeZoneObjects.Clear(it.index);
        const uint32_t id = pools.ReleaseSmallEntity(ObjectKey(slot, it.index));
        if (id != WorldEntityPools::kNoEntity)
            PostRemoveEntity(scene, id);
    }
}

// Sends the whole set anew whenever it has changed: one clear, then an addition for each loaded
// slot. With no zone loaded, only the clear goes out.
void WorldModule::PublishZoneCollision()
{
    if (zoneSetChanged == 0)
        return;
    ModuleCommandBuffer* inbox = SceneInbox();
    auto* scene = static_cast<VX::Scene::SceneCommandBuffer*>(inbox);
    PostingMark mark(inbox);
    if (scene != nullptr)
        if (uint32_t* clear = scene->soupClears.Append(); clear != nullptr)
            *clear = 0;
    // The highest loaded slot is found beforehand because its addition, the last in slot order,
    // carries a 1 in the final field: with slots 1, 4 and 6 loaded, that is slot 6.
    int32_t highest = -1;
    for (int32_t s = 0; s < WorldZoneStreamer::kSlots; ++s)
    {
        zoneSlotPublished[s] = 0;
        if (zoneSlotLoaded[s] != 0)
            highest = s;
    }
    for (int32_t s = 0; s < WorldZoneStreamer::kSlots; ++s)
    {
        if (zoneSlotLoaded[s] == 0)
            continue;
        if (scene != nullptr)
            if (VX::Scene::SoupAddition* add = scene->soupAdditions.Append(); add != nullptr)
                *add = {zoneStreamer.collisionHandle[s], 1, uint8_t(s == highest ? 1 : 0)};
        zoneSlotPublished[s] = 1;
    }
    zoneSetChanged = 0;
}

// Makes the placed objects of the zones anew from their lists, leaving static instances and lights
// as they are.
void WorldModule::RebuildZoneEntities()
{
    spawnedObjects.Clear();
    ModuleCommandBuffer* scene = SceneInbox();
    for (int32_t s = 0; s < WorldZoneStreamer::kSlots; ++s)
    {
        if (zoneStreamer.zoneSlotState[s] != 1)
            continue;
        int32_t count = 0;
        const DynamicInstance* objects = ObjectsOf(HeaderOf(zoneStreamer.headerHandle[s]), &count);
        // All objects of the slot are destroyed before the first is created, as the new ones come
        // back under the same keys.
        for (int32_t i = 0; i < count; ++i)
        {
            removedObjects.Append(objects[i].key);
            pools.DestroyWorldEntity(objects[i].key, scene);
        }
        for (int32_t i = 0; i < count; ++i)
        {
            spawnedObjects.Append(objects[i].key);
            streamedInPlacements.Append(objects[i].key);
            if (WorldEntity* entity =
                    pools.CreateZoneEntity(zoneStreamer.headerHandle[s], objects[i],
                                           uint32_t(i) * uint32_t(sizeof(DynamicInstance)), scene);
                entity != nullptr)
                entity->RefreshComponents();
        }
    }
}

// --- Area tests ---------------------------------------------------------------------------------

bool WorldModule::IsZonePublished(int32_t zoneId) const
{
    // No zone means nothing to wait for. Callers that need a real zone have to test the id
    // themselves, as AreZonesAroundPublished does.
    if (zoneId < 0)
        return true;
    const int32_t slot = FindZoneSlot(zoneId);
    return slot >= 0 && zoneSlotPublished[slot] != 0;
}

int32_t WorldModule::FindZoneAt(const KoMathVPU::Vector4& position, int32_t* cellHint) const
{
    return visibility.FindCell(position, nullptr, cellHint);
}

bool WorldModule::IsAreaLoaded(const KoMathVPU::Vector4& position, float radius, int32_t cellHint)
{
    // The hints -1 and -2 stand for no known cell here, and the search then starts from the cell
    // of the request list.
    if (cellHint == -1 || cellHint == -2)
        cellHint = requestList.cellIndex;
    return IsAreaLoadedAt(position, radius, cellHint);
}

bool WorldModule::IsAreaLoadedAt(const KoMathVPU::Vector4& position, float radius, int32_t cellHint)
{
    return AreZonesAroundPublished(position, radius, cellHint, true);
}

bool WorldModule::IsPositionStreamedInAt(const KoMathVPU::Vector4& position, const KoMathVPU::Vector4& radius)
{
    // Only x of the radius is used. A radius of 0 does not narrow the test: it drops the distance
    // check, so every neighbour with a cell has to be published.
    return AreZonesAroundPublished(position, radius.x, -1, radius.x > 0.0f);
}

bool WorldModule::AreZonesAroundPublished(const KoMathVPU::Vector4& position, float radius, int32_t cellHint,
                                          bool nearOnly)
{
    const ZoneCell* cell = nullptr;
    // A local copy, so the caller's hint does not change.
    int32_t hint = cellHint;
    const int32_t zone = visibility.FindCell(position, &cell, &hint);
    if (cell == nullptr || zone < 0 || FindZoneSlot(zone) < 0 || !IsZonePublished(zone))
        return false;
    const ZoneNeighbour* list = cell->neighbours2.Get();
    for (int32_t i = 0; list != nullptr && i < cell->neighbourCount2; ++i)
    {
        const ZoneCell* near = ZoneNeighbour::GetCell(list[i]);
        if (near == nullptr || (nearOnly && !ZoneCell::IsNearPoint(*near, position.x, position.z, radius)))
            continue;
        // The slot lookup is not redundant: IsZonePublished answers true for a negative id, while
        // FindZoneSlot gives -1 and so makes the area count as not loaded.
        if (FindZoneSlot(near->zoneId) < 0 || !IsZonePublished(near->zoneId))
            return false;
    }
    return true;
}
