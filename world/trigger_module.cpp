/*
 * Keeps collision volumes in the scene for the triggers around the local player's car and works
 * out which triggers the race cars are touching. Prepare loads the trigger data and reserves the
 * scene numbers; Update then moves a block of grid cells with the player, posts commands that add
 * or remove volumes, and posts one segment query per nearby car. CollectResults reads the scene's
 * answers into a list per car, which IsCarInTrigger and GetCarTriggers serve until the next
 * collection. The slots tie it together: a slot's entity id leads from a contact back to its
 * trigger. The other searches read the loaded data directly and need no volumes.
 */
#include "world/trigger_module.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "app/modules/entity_table.h"
#include "app/modules/module_call_log.h"
#include "app/modules/module_directory.h"
#include "collision/volumes/scene_commands.h"
#include "collision/volumes/scene_queries.h"
#include "core/time/game_clock.h"
#include "player/system_module.h"
#include "resource/loader/loader_messages.h"
#include "world/world_posting_mark.h"

using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;
namespace Scene = VX::Scene;

namespace
{
constexpr uint8_t kTriggerVehicleReading = 0x10;

// Bit 4 of the vehicle world handle while its data is read; cleared on every way out.
class TriggerVehicleMark
{
public:
    // A null pointer makes the mark do nothing, so callers need no test of their own.
    explicit TriggerVehicleMark(uint8_t* flags) : m_flags(flags)
    {
        if (m_flags != nullptr)
            *m_flags = uint8_t(*m_flags | kTriggerVehicleReading);
    }
    ~TriggerVehicleMark()
    {
        if (m_flags != nullptr)
            *m_flags = uint8_t(*m_flags & ~kTriggerVehicleReading);
    }
    // Not copyable: a copy's destructor would clear the bit while the first mark still stands.
    TriggerVehicleMark(const TriggerVehicleMark&) = delete;
    TriggerVehicleMark& operator=(const TriggerVehicleMark&) = delete;

private:
    uint8_t* m_flags;
};

// Bit 3 of a scene buffer's state word while we write into it.
class TriggerBufferMark
{
public:
    explicit TriggerBufferMark(uint32_t* state) : m_state(state)
    {
        if (m_state != nullptr)
            *m_state |= Scene::kBufferBusy;
    }
    ~TriggerBufferMark()
    {
        if (m_state != nullptr)
            *m_state &= ~Scene::kBufferBusy;
    }
    TriggerBufferMark(const TriggerBufferMark&) = delete;
    TriggerBufferMark& operator=(const TriggerBufferMark&) = delete;

private:
    uint32_t* m_state;
};

bool TriggerListHas(const uint32_t* list, uint32_t count, uint32_t value)
{
    return std::find(list, list + count, value) != list + count;
}

// Null when there is no buffer or no room in it; callers fill the command inside an if, so a
// command that finds no room is skipped.
template <class Command> Command* TriggerPost(Scene::SceneCommandBuffer* buffer)
{
    if (buffer == nullptr)
        return nullptr;
    void* at = buffer->AllocateSceneCommand(sizeof(Command));
    return at != nullptr ? new (at) Command() : nullptr;
}

// Clips a span of cells to the grid. Centre 0 with reach 2 on 10 cells gives 0 to 2; a centre of
// -100 gives 0 to -98, an empty span that the callers' loops run over zero times.
void TriggerCellRange(int32_t centre, int32_t reach, int32_t count, int32_t* first, int32_t* last)
{
    *first = std::max(centre - reach, 0);
    *last = std::min(centre + reach, count - 1);
}
} // namespace

// Puts the slots and counters in their starting state; the scene numbers set to 0 here are filled
// in by Prepare once the data has arrived.
void TriggerModule::Initialise()
{
    ModuleCallLog::Record(ModuleName, "Initialise");
    EntityTable& table = GetEntityTable();
    slotIds = table.TakeIdBlock(kSlots);
    firstSlotId = slotIds != nullptr ? slotIds->firstId : 0;
    if (slotIds != nullptr)
        table.BeginRegistration(slotIds);
    // Slots are registered in array order, because AddHit takes an entity id minus firstSlotId as
    // the slot's index.
    for (TriggerSlot& slot : slots)
    {
        const int32_t id = slotIds != nullptr ? table.Register(&slot) : -1;
        if (id >= 0)
            slot.ConstructHead(TriggerSlot::kKind, uint32_t(id));
        slot.triggerIndex = TriggerData::kNone;
        slot.volumeHandle = 0;
        slot.objectNumber = 0;
        slot.references = 0;
    }
    if (slotIds != nullptr)
        table.EndRegistration();
    slotsInUse[0] = slotsInUse[1] = 0;
    testedCars = 0;
    currentCellCount = 0;
    enabled = 0;
    // A cell off the grid, so that the player's first cell on it differs and Update builds the
    // block.
    currentCellX = currentCellZ = -100;
    for (CarTriggers& c : carTriggers)
        c.count = 0;
    activeIdCount = 0;
    activeIdsChanged = 0;
    loaded = 0;
    shutdownState = 0;
    prepareState = 0;
    activeHandle = DovResource::THandle();
    requestedHandle = DovResource::THandle();
    loadRequest.Construct();
    unloadList.Reset();
}

// Called again until it returns true. The state records how far it got: waiting to be allowed to
// load, waiting for the request, or running.
bool TriggerModule::Prepare()
{
    ModuleCallLog::Record(ModuleName, "Prepare", prepareState);
    switch (prepareState)
    {
    case 0:
    case 1:
        prepareState = 1;
        // Nothing is requested until the linked flag is set; state 1 brings the next call back to
        // this test.
        if (links.loadAllEntered == nullptr || *links.loadAllEntered == 0)
            return false;
        requestedHandle = DovResource::THandle();
        // Preset to failed, so a status that is not written counts as a failure below.
        loadStatus = LoadStatusFailed;
        if (!loadRequest.ResetAndAddByName(BundleName, 0, ResourceName, 0, &loadStatus, &requestedHandle, 0))
            loadStatus = LoadStatusFailed;
        loadRequest.Submit();
        prepareState = 2;
        // Goes straight on to look at the request just submitted, which may still be pending.
        [[fallthrough]];
    case 2:
    {
        if (Contract::IsPending(loadRequest.state))
            return false;
        // A failed request leaves no handle behind it: ask again rather than run on nothing.
        if (loadRequest.state != Contract::StateComplete || loadStatus != LoadStatusDone ||
            requestedHandle.GetData() == nullptr)
        {
            prepareState = 1;
            return false;
        }
        loaded = 1;
        activeHandle = requestedHandle;
        Scene::SceneCommandBuffer* scene = SceneCommands();
        if (scene != nullptr)
        {
            // The scene's counters are read and advanced under the posting mark, as one step.
            PostingMark posting(scene);
            firstVolumeHandle = scene->nextVolumeHandle;
            firstObjectNumber = scene->nextObjectNumber;
            // Takes a run of kSlots numbers from both counters. If the next volume handle was 40,
            // slot 0 gets 40, slot 1 gets 41, and the scene continues at 40 + kSlots.
            scene->nextVolumeHandle += kSlots;
            scene->nextObjectNumber += kSlots;
        }
        for (uint32_t k = 0; k < kSlots; ++k)
        {
            // The numbers belong to the slot and not to the trigger in it, so creating and
            // releasing use the same ones without a lookup.
            slots[k].volumeHandle = firstVolumeHandle + k;
            slots[k].objectNumber = firstObjectNumber + k;
        }
        // From here on a call takes the default case and returns true at once.
        prepareState = kRunning;
    }
        [[fallthrough]];
    default:
        return true;
    }
}

// Called again until it returns true: the first call submits the unload, later ones wait for it.
// If nothing was loaded, it finishes in the first call.
bool TriggerModule::Shutdown()
{
    ModuleCallLog::Record(ModuleName, "Shutdown", shutdownState);
    switch (shutdownState)
    {
    case 0:
        if (loaded)
        {
            unloadList.Reset();
            unloadList.AddBundle(BundleName, 0, nullptr);
            unloadList.Submit();
        }
        shutdownState = 1;
        [[fallthrough]];
    case 1:
        // The loaded flag is tested first, because without a load no unload was submitted whose
        // state could be waited for.
        if (loaded && Contract::IsPending(unloadList.state))
            return false;
        loaded = 0;
        shutdownState = 2;
        [[fallthrough]];
    default:
        return true;
    }
}

void TriggerModule::Release()
{
    ModuleCallLog::Record(ModuleName, "Release");
}

// The switch takes effect when Update next drains the inbox, not here. False means the inbox had
// no room and nothing was posted.
bool TriggerModule::PostEnable(ModuleCommandBuffer& inbox, bool enable)
{
    void* at = inbox.AllocateCommand(sizeof(TriggerEnableCommand));
    if (at == nullptr)
        return false;
    auto* c = new (at) TriggerEnableCommand();
    c->enable = enable ? 1 : 0;
    return true;
}

// A clock given through the links comes before the system module's; null when neither is there,
// which Update and CollectResults treat like a stopped clock.
GameClock* TriggerModule::Clock() const
{
    if (links.simClock != nullptr)
        return links.simClock;
    ModuleHandle* handle = GetModuleDirectory().GetHandle(HandleSlot::System);
    SystemModule* system = handle != nullptr ? handle->Module<SystemModule>() : nullptr;
    return system != nullptr ? system->GetSimClock() : nullptr;
}

// The linked buffer comes before the directory's. The result can be null, which TriggerPost
// accepts.
Scene::SceneCommandBuffer* TriggerModule::SceneCommands() const
{
    if (links.sceneCommands != nullptr)
        return links.sceneCommands;
    return static_cast<Scene::SceneCommandBuffer*>(GetModuleDirectory().GetInbox(InboxSlot::SceneCommands));
}

Scene::SceneQueryBuffer* TriggerModule::SceneQueries() const
{
    if (links.sceneQueries != nullptr)
        return links.sceneQueries;
    return static_cast<Scene::SceneQueryBuffer*>(GetModuleDirectory().GetInboxSlot(InboxSlot::SceneLists));
}

const TriggerData* TriggerModule::GetData() const
{
    return reinterpret_cast<const TriggerData*>(activeHandle.GetData());
}

const TriggerShape* TriggerModule::GetTrigger(int32_t index) const
{
    const TriggerData* data = GetData();
    return data != nullptr ? data->GetTrigger(index) : nullptr;
}

// One bit per slot over 64-bit words: slot 70 is bit 6 of word 1.
void TriggerModule::SetSlotUsed(uint32_t k, bool on)
{
    const uint64_t bit = uint64_t(1) << (k & 63);
    slotsInUse[k >> 6] = on ? (slotsInUse[k >> 6] | bit) : (slotsInUse[k >> 6] & ~bit);
}

int32_t TriggerModule::FindSlot(uint16_t triggerIndex) const
{
    // The used bit has to be tested too, since a released slot keeps its old triggerIndex.
    for (uint32_t k = 0; k < kSlots; ++k)
        if (IsSlotUsed(k) && slots[k].triggerIndex == triggerIndex)
            return int32_t(k);
    return -1;
}

// The order matters: commands first, then the cell block and its volumes, then the car queries,
// which depend on the current cell set just before.
void TriggerModule::Update()
{
    ModuleCallLog::Record(ModuleName, "Update");
    // Drained before the clock is looked at, so an enable or disable posted while the clock stands
    // still is taken in. With several in the inbox, the last one wins.
    if (inbox != nullptr)
    {
        for (int32_t i = 0; i < inbox->GetCount(); ++i)
        {
            const RecordEntry& e = inbox->GetEntry(i);
            // The size is checked before the first word is read as the command's kind.
            if (e.size >= sizeof(TriggerEnableCommand) &&
                *static_cast<const uint32_t*>(e.data) == kEnableCommand)
                enabled = static_cast<const TriggerEnableCommand*>(e.data)->enable;
        }
        // Emptied once read, so that no command is applied again in the next update.
        inbox->list.Reset();
    }
    const GameClock* clock = Clock();
    if (clock == nullptr || clock->running == 0)
        return;
    // Cleared in each update that gets past the clock test, so a change is announced for one
    // running update; while the clock is stopped the flag keeps its value.
    activeIdsChanged = 0;
    const int32_t local = links.localPlayerRaceCar;
    // Stands before the first look at the car views, and its destructor clears the bit on the
    // early return below as well.
    TriggerVehicleMark reading(links.vehicleWorldFlags);
    const TriggerData* data = GetData();
    // The range tests come before the array access. On this way out the volumes and the cell block
    // stay as they are, so a later update carries on from them.
    if (local < 0 || uint32_t(local) >= kCars || links.cars[local].hasVehicle == 0 || enabled == 0 ||
        data == nullptr)
    {
        // No car is tested this frame: the ones tested before are not tracked any more.
        testedCars = 0;
        return;
    }
    const TriggerCarView& localCar = links.cars[local];
    // While the player's entity is inactive the block stays where it was, and the car queries
    // still run around the old cell.
    if (localCar.entityActive != 0)
    {
        const Vector4& p = localCar.entityTransform.rows[3];
        const int32_t cx = data->GetColumn(p.x);
        const int32_t cz = data->GetRow(p.z);
        if (cx != currentCellX || cz != currentCellZ)
        {
            // RebuildCells overwrites the list in place, so the old one is kept to compare with.
            uint32_t old[kBlockCells];
            const uint32_t oldCount = currentCellCount;
            std::memcpy(old, currentCells, sizeof old);
            RebuildCells(cx, cz, *data);
            // Leaving cells are released before entering ones are created, which frees slots for
            // the new triggers. A step of one column in the middle of the grid, from columns 3 to
            // 7 to columns 4 to 8, releases 5 cells, creates 5 and leaves the 20 shared ones
            // alone.
            for (uint32_t i = 0; i < oldCount; ++i)
                if (!TriggerListHas(currentCells, currentCellCount, old[i]))
                    ReleaseVolumes(*data, old[i]);
            for (uint32_t i = 0; i < currentCellCount; ++i)
                if (!TriggerListHas(old, oldCount, currentCells[i]))
                    CreateVolumes(*data, currentCells[i]);
            // Reads the slots in use, so it has to follow both loops.
            RebuildActiveIds(*data);
            // Stored before PostCarQueries, which centres its own range on this cell.
            currentCellX = cx;
            currentCellZ = cz;
        }
    }
    PostCarQueries(*data);
}

// Lists the cells within two of the given one, clipped to the grid: 25 in the middle, 9 around
// corner cell (0, 0), none when the car is far outside.
void TriggerModule::RebuildCells(int32_t cx, int32_t cz, const TriggerData& data)
{
    int32_t x0, x1, z0, z1;
    TriggerCellRange(cx, 2, data.gridWidth, &x0, &x1);
    TriggerCellRange(cz, 2, data.gridHeight, &z0, &z1);
    currentCellCount = 0;
    for (int32_t x = x0; x <= x1; ++x)
        for (int32_t z = z0; z <= z1; ++z)
        {
            // CreateVolumes and ReleaseVolumes take this number apart again: with a width of 10,
            // column 3 of row 2 is 23, and 23 % 10 and 23 / 10 give 3 and 2 back.
            const uint32_t cell = uint32_t(z * data.gridWidth + x);
            if (currentCellCount < kBlockCells && !TriggerListHas(currentCells, currentCellCount, cell))
                currentCells[currentCellCount++] = cell;
        }
}

// Gives each collidable box or sphere listed in the cell a slot and a scene volume, or one more
// reference if it already has a slot.
void TriggerModule::CreateVolumes(const TriggerData& data, uint32_t cellIndex)
{
    // The width is the divisor below, so zero has to be turned away first.
    if (data.gridWidth <= 0)
        return;
    const TriggerCell* cell = data.GetCell(int32_t(cellIndex % uint32_t(data.gridWidth)),
                                           int32_t(cellIndex / uint32_t(data.gridWidth)));
    if (cell == nullptr)
        return;
    const int16_t* indexes = cell->GetIndexes();
    for (int32_t i = 0; i < cell->count; ++i)
    {
        // Slots store the index unsigned, while GetTrigger takes it signed so that a negative
        // entry finds nothing. Readers of triggerIndex cast it back to int16_t for the same
        // reason.
        const uint16_t index = uint16_t(indexes[i]);
        const TriggerShape* t = data.GetTrigger(indexes[i]);
        // Points have no volume to collide with, so even a collidable one is passed over here.
        if (t == nullptr || !t->IsCollidable() ||
            (t->shape != TriggerShape::kBox && t->shape != TriggerShape::kSphere))
            continue;
        // A trigger that reaches over several cells is listed in each of them but shares one slot;
        // references counts those listings.
        const int32_t held = FindSlot(index);
        if (held >= 0)
        {
            if (slots[held].references < 255)
                ++slots[held].references;
            continue;
        }
        int32_t free = -1;
        for (uint32_t k = 0; k < kSlots && free < 0; ++k)
            if (!IsSlotUsed(k))
                free = int32_t(k);
        if (free < 0)
            continue; // every volume is live: this trigger goes without one
        TriggerSlot& slot = slots[free];
        SetSlotUsed(uint32_t(free), true);
        slot.triggerIndex = index;
        // One scratch volume serves all triggers. It is initialised afresh for each and copied
        // into the command below before the next one reuses it.
        scratchVolume.Init(t->shape == TriggerShape::kBox ? kVolumeTypeBox : kVolumeTypeSphere);
        VolumeHandle shaper{&scratchVolume};
        if (t->shape == TriggerShape::kBox)
        {
            const TriggerBox* box = reinterpret_cast<const TriggerBox*>(t);
            // The volume takes half sides, while the record holds full ones.
            shaper.SetBox({box->extents[0] * 0.5f, box->extents[1] * 0.5f, box->extents[2] * 0.5f, 0.0f});
        }
        else
            shaper.SetSphere(reinterpret_cast<const TriggerSphere*>(t)->radius);
        // Kept in the slot as well as sent to the scene: AddHit reads a directional box's axis
        // from row 2.
        t->GetOrientation(&slot.transform);
        Scene::SceneCommandBuffer* scene = SceneCommands();
        // Entity and volume are posted before the object, because the object command names both of
        // them.
        if (auto* c = TriggerPost<Scene::AddEntityCommand>(scene))
        {
            const Vector4 p = t->GetPosition();
            // A bounding sphere: centre in x, y and z, radius in w.
            c->bounds = {p.x, p.y, p.z, t->GetBoundingRadius()};
            c->entity = uint16_t(slot.id);
            c->value = 32;
        }
        if (auto* c = TriggerPost<Scene::CreateVolumeCommand>(scene))
        {
            // Cleared as a whole first, so that the parts of the image outside the volume hold
            // zeros.
            std::memset(&c->image, 0, sizeof c->image);
            c->image.volume = scratchVolume;
            c->handle = uint16_t(slot.volumeHandle);
            c->kind = 1;
        }
        if (auto* c = TriggerPost<Scene::CreateObjectCommand>(scene))
        {
            c->transform = slot.transform;
            c->object = uint16_t(slot.objectNumber);
            c->handle = uint16_t(slot.volumeHandle);
            c->entity = uint16_t(slot.id);
        }
        slot.references = 1;
    }
}

// The counterpart of CreateVolumes: it walks the same list and takes back one reference per entry,
// removing the volume when the last one goes.
void TriggerModule::ReleaseVolumes(const TriggerData& data, uint32_t cellIndex)
{
    if (data.gridWidth <= 0)
        return;
    const TriggerCell* cell = data.GetCell(int32_t(cellIndex % uint32_t(data.gridWidth)),
                                           int32_t(cellIndex / uint32_t(data.gridWidth)));
    if (cell == nullptr)
        return;
    const int16_t* indexes = cell->GetIndexes();
    for (int32_t i = 0; i < cell->count; ++i)
    {
        const int32_t k = FindSlot(uint16_t(indexes[i]));
        // Entries without a slot are normal here: points, triggers that are not collidable, and
        // those that found no free slot.
        if (k < 0)
            continue;
        TriggerSlot& slot = slots[k];
        if (slot.references > 0)
            --slot.references;
        // Another current cell still lists the trigger. One held by cells 23 and 24 has 2
        // references; leaving 23 makes it 1 and keeps the volume, leaving 24 makes it 0 and
        // removes it.
        if (slot.references != 0)
            continue;
        Scene::SceneCommandBuffer* scene = SceneCommands();
        // Taken down in the reverse order of creation, the object before the volume and entity it
        // refers to.
        if (auto* c = TriggerPost<Scene::RemoveObjectCommand>(scene))
            c->object = uint16_t(slot.objectNumber);
        if (auto* c = TriggerPost<Scene::ReleaseVolumeCommand>(scene))
            c->handle = uint16_t(slot.volumeHandle);
        if (auto* c = TriggerPost<Scene::RemoveEntityCommand>(scene))
        {
            c->entity = uint16_t(slot.id);
            c->removeObjects = 1;
        }
        // Frees the slot for another trigger; its entity id, volume handle and object number stay
        // with it.
        SetSlotUsed(uint32_t(k), false);
    }
}

// Collects the ids of the triggers that hold a slot. Several triggers may share an id, which is
// listed once, so the count cannot exceed the number of slots in use.
void TriggerModule::RebuildActiveIds(const TriggerData& data)
{
    activeIdCount = 0;
    for (uint32_t k = 0; k < kSlots; ++k)
    {
        if (!IsSlotUsed(k))
            continue;
        const TriggerShape* t = data.GetTrigger(int16_t(slots[k].triggerIndex));
        if (t != nullptr && !TriggerListHas(activeIds, activeIdCount, t->id))
            activeIds[activeIdCount++] = t->id;
    }
    // Set after each rebuild, even when the ids come out the same as before.
    activeIdsChanged = 1;
}

// Posts one segment along the length of each active local or AI car near the player;
// CollectResults picks up the contacts.
void TriggerModule::PostCarQueries(const TriggerData& data)
{
    Scene::SceneQueryBuffer* queries = SceneQueries();
    TriggerBufferMark posting(queries != nullptr ? &queries->state : nullptr);
    // Built up anew in each pass, so a car that has left the area drops out.
    testedCars = 0;
    int32_t x0, x1, z0, z1;
    // Reach 1 here against 2 for the volumes: with the player in column 6, cars in columns 5 to 7
    // are tested while columns 4 to 8 are held, so a tested car has a held cell on either side
    // wherever the grid goes on.
    TriggerCellRange(currentCellX, 1, data.gridWidth, &x0, &x1);
    TriggerCellRange(currentCellZ, 1, data.gridHeight, &z0, &z1);
    for (const TriggerCompetitorView& competitor : links.competitors)
    {
        if (competitor.active == 0)
            continue;
        const int32_t car = competitor.raceCar;
        // The number indexes the car views and is shifted into the testedCars mask, so it is
        // checked before either use.
        if (car < 0 || uint32_t(car) >= kCars)
            continue;
        if (competitor.type != TriggerCompetitorView::kLocal && competitor.type != TriggerCompetitorView::kAI)
            continue;
        const TriggerCarView& view = links.cars[car];
        if (view.hasVehicle == 0)
            continue;
        const Vector4& p = view.carMatrix.rows[3];
        const Vector4& forward = view.carMatrix.rows[2];
        const int32_t cx = data.GetColumn(p.x);
        const int32_t cz = data.GetRow(p.z);
        if (cx < x0 || cx > x1 || cz < z0 || cz > z1)
            continue;
        testedCars |= uint64_t(1) << car;
        // The segment runs along the car's forward axis, half its length to the front and half to
        // the back, at half its height above its position. Bounds from -2.4 to 2.0 in z give hz =
        // 2.2, so a segment 4.4 long.
        const float hy = (view.boundsMax.y - view.boundsMin.y) * 0.5f;
        const float hz = (view.boundsMax.z - view.boundsMin.z) * 0.5f;
        const Vector4 centre = {p.x, p.y + hy, p.z, 1.0f};
        if (queries == nullptr)
            continue;
        // A full list leaves this car untested this sub-step.
        Scene::SceneQueryList::AddSegment(
            queries->segmentContacts, (kQueryTagKind << 16) | uint32_t(car), kQueryFilter, 1,
            {centre.x + forward.x * hz, centre.y + forward.y * hz, centre.z + forward.z * hz, 1.0f},
            {centre.x - forward.x * hz, centre.y - forward.y * hz, centre.z - forward.z * hz, 1.0f}, Scene::kNoObject,
            0);
    }
}

// Rebuilds the per-car lists from the contact results in the scene's output. While the clock is
// stopped or the module is disabled it returns before clearing, and the lists keep their last
// contents.
void TriggerModule::CollectResults()
{
    ModuleCallLog::Record(ModuleName, "CollectResults");
    const GameClock* clock = Clock();
    if (clock == nullptr || clock->running == 0 || enabled == 0)
        return;
    // Cleared before the data and output are tested, so without either of them the cars count as
    // touching nothing.
    for (CarTriggers& c : carTriggers)
        c.count = 0;
    const TriggerData* data = GetData();
    const Scene::SceneOutput* output = links.sceneOutput;
    if (data == nullptr || output == nullptr)
        return;
    const auto& stream = output->results;
    for (int32_t at = stream.First(); at >= 0; at = stream.Next(at))
    {
        // A record starts with 16 bytes, the tag at 0 and the contact count at 4, and the contacts
        // follow; a shorter one cannot hold that head.
        if (stream.Kind(at) != Scene::kResultContacts || stream.Size(at) < 16)
            continue;
        const uint8_t* p = stream.Payload(at);
        uint32_t tag = 0;
        uint32_t n = 0;
        // Copied out byte by byte, so the payload's alignment does not matter.
        std::memcpy(&tag, p, 4);
        std::memcpy(&n, p + 4, 4);
        // Undoes the packing in PostCarQueries: the query kind sits above bit 16 and the car
        // number in the low 16 bits. Results with another kind belong to someone else's queries.
        if (((tag >> 16) & 0xFF) != kQueryTagKind || n == 0)
            continue;
        const uint32_t car = tag & 0xFFFF;
        // The car number comes from the record and indexes carTriggers, so it is checked again
        // here.
        if (car >= kCars)
            continue;
        // Never read past the record, whatever count it states.
        n = std::min<uint32_t>(n, (stream.Size(at) - 16) / sizeof(Scene::ResultContact));
        for (uint32_t i = 0; i < n; ++i)
        {
            Scene::ResultContact contact;
            std::memcpy(&contact, p + 16 + i * sizeof contact, sizeof contact);
            AddHit(*data, car, contact.objectB);
        }
    }
}

// Turns one contact into an entry in the car's list, by way of the slot whose entity was hit.
void TriggerModule::AddHit(const TriggerData& data, uint32_t car, uint16_t entityId)
{
    // Only our own slots: a hit on anything else is not a trigger.
    if (slotIds == nullptr || !slotIds->Contains(entityId) || GetEntityType(entityId) != TriggerSlot::kKind)
        return;
    // The block test above keeps this subtraction within the registered ids: firstSlotId itself
    // gives slot 0.
    const TriggerSlot& slot = slots[entityId - firstSlotId];
    const TriggerShape* t = data.GetTrigger(int16_t(slot.triggerIndex));
    if (t == nullptr || t->shape == TriggerShape::kPoint)
        return;
    // A directional box counts only for a car that is not moving against its axis. With the axis
    // along +z, a velocity of (0, 0, -5) gives -5 and is refused, while (3, 0, 0) gives 0 and is
    // accepted.
    if (t->shape == TriggerShape::kBox && t->IsDirectional())
    {
        const TriggerCarView& view = links.cars[car];
        // A body held still counts as having no velocity; the product is then 0 and the hit is
        // accepted from either side.
        const Vector4 v = view.bodyHeldStill != 0 ? Vector4{0.0f, 0.0f, 0.0f, 0.0f} : view.bodyVelocity;
        const Vector4& a = slot.transform.rows[2];
        // Written as a negated comparison so that a product that is not a number is refused too.
        if (!(v.x * a.x + v.y * a.y + v.z * a.z >= 0.0f))
            return;
    }
    else if (t->shape != TriggerShape::kBox && t->shape != TriggerShape::kSphere)
        return;
    CarTriggers& list = carTriggers[car];
    // One entry per accepted contact, so a trigger with two contacts appears twice. Once the list
    // is full, further hits are dropped.
    if (list.count < kCarTriggers)
        list.indexes[list.count++] = slot.triggerIndex;
}

// Answers from the last CollectResults, not from the car's present position. Passing kAnyKind as
// the kind matches on the id alone.
bool TriggerModule::IsCarInTrigger(uint32_t car, uint32_t id, uint8_t kind) const
{
    const TriggerData* data = GetData();
    if (data == nullptr || car >= kCars)
        return false;
    const CarTriggers& list = carTriggers[car];
    for (uint32_t i = 0; i < list.count && i < kCarTriggers; ++i)
    {
        const TriggerShape* t = data->GetTrigger(int16_t(list.indexes[i]));
        if (t != nullptr && t->Matches(id, kind))
            return true;
    }
    return false;
}

void TriggerModule::FindTrigger(uint16_t* index, uint32_t id, uint8_t kind) const
{
    FindNextTrigger(index, id, kind, TriggerData::kNone);
}

// To walk through all matches, pass the last result as "after" until kNone comes back. Stop there,
// because kNone passed in again starts over from index 0.
void TriggerModule::FindNextTrigger(uint16_t* index, uint32_t id, uint8_t kind, uint16_t after) const
{
    *index = TriggerData::kNone;
    const TriggerData* data = GetData();
    if (data == nullptr)
        return;
    const int32_t total = data->GetTotal();
    // 0xFFFF as "after" starts from index 0.
    const int32_t first = after == TriggerData::kNone ? 0 : int32_t(after) + 1;
    for (int32_t i = first; i < total; ++i)
    {
        const TriggerShape* t = data->GetTrigger(i);
        // A null is skipped and does not end the search, since a record with a mismatched shape
        // byte gives null in the middle of the range.
        if (t != nullptr && t->Matches(id, kind))
        {
            *index = uint16_t(i);
            return;
        }
    }
}

// Looks through the cells around the position, up to 3 by 3, and takes the first trigger with the
// id in cell order, which need not be the nearest. The kind is not compared.
void TriggerModule::FindTriggerNear(uint16_t* index, uint32_t id, const Vector4& position) const
{
    *index = TriggerData::kNone;
    const TriggerData* data = GetData();
    if (data == nullptr)
        return;
    int32_t x0, x1, z0, z1;
    TriggerCellRange(data->GetColumn(position.x), 1, data->gridWidth, &x0, &x1);
    TriggerCellRange(data->GetRow(position.z), 1, data->gridHeight, &z0, &z1);
    for (int32_t x = x0; x <= x1; ++x)
        for (int32_t z = z0; z <= z1; ++z)
        {
            const TriggerCell* cell = data->GetCell(x, z);
            if (cell == nullptr)
                continue;
            const int16_t* indexes = cell->GetIndexes();
            for (int32_t i = 0; i < cell->count; ++i)
            {
                const TriggerShape* t = data->GetTrigger(indexes[i]);
                if (t != nullptr && t->id == id)
                {
                    *index = uint16_t(indexes[i]);
                    return;
                }
            }
        }
}

// The list needs room for max entries; the return value says how many were written.
uint32_t TriggerModule::GetCarTriggers(uint32_t car, uint16_t* list, uint32_t max) const
{
    if (car >= kCars)
        return 0;
    const uint32_t n = std::min(carTriggers[car].count, max);
    std::copy(carTriggers[car].indexes, carTriggers[car].indexes + n, list);
    return n;
}

// Walks like FindNextTrigger, with the same meaning of "after", but compares the kind alone.
void TriggerModule::FindTriggerOfKind(uint16_t* index, uint8_t kind, uint16_t after) const
{
    *index = TriggerData::kNone;
    const TriggerData* data = GetData();
    if (data == nullptr)
        return;
    const int32_t first = after == TriggerData::kNone ? 0 : int32_t(after) + 1;
    for (int32_t i = first; i < data->GetTotal(); ++i)
    {
        const TriggerShape* t = data->GetTrigger(i);
        if (t != nullptr && (kind == TriggerShape::kAnyKind || t->kind == kind))
        {
            *index = uint16_t(i);
            return;
        }
    }
}

// The kind has to be equal here: kAnyKind is no wildcard, unlike in the searches that go through
// Matches.
bool TriggerModule::HasTrigger(uint32_t id, uint8_t kind) const
{
    const TriggerData* data = GetData();
    for (int32_t i = 0; data != nullptr && i < data->GetTotal(); ++i)
        if (const TriggerShape* t = data->GetTrigger(i); t != nullptr && t->id == id && t->kind == kind)
            return true;
    return false;
}

// The pointers lead into the loaded data, so they hold only as long as that stays loaded. It stops
// at max, so a full result may leave matches out.
uint32_t TriggerModule::CollectTriggers(uint32_t id, uint8_t kind, const TriggerShape** out,
                                        uint32_t max) const
{
    uint32_t n = 0;
    const TriggerData* data = GetData();
    for (int32_t i = 0; data != nullptr && i < data->GetTotal() && n < max; ++i)
        if (const TriggerShape* t = data->GetTrigger(i); t != nullptr && t->Matches(id, kind))
            out[n++] = t;
    return n;
}

// A point inside a box or sphere comes back as itself, so its distance to the trigger is zero;
// point triggers answer with their position.
Vector4 TriggerModule::ClosestPointOnTrigger(const TriggerShape& trigger, const Vector4& point)
{
    const Vector4 c = trigger.GetPosition();
    const float dx = point.x - c.x, dy = point.y - c.y, dz = point.z - c.z;
    switch (trigger.shape)
    {
    case TriggerShape::kBox:
    {
        const auto& box = reinterpret_cast<const TriggerBox&>(trigger);
        Matrix44 m;
        trigger.GetBoxMatrix(&m);
        // Into the box's frame (the rotation's transpose), clamped to the half extents, back.
        float local[3];
        for (int a = 0; a < 3; ++a)
        {
            const Vector4& r = m.rows[a];
            const float h = 0.5f * box.extents[a];
            // The matrix rows are the box's axes, so each product is the offset along one axis.
            // For an unrotated box of side 2 at the origin, the point (3, 0.5, 0) is clamped to
            // (1, 0.5, 0).
            local[a] = std::clamp(dx * r.x + dy * r.y + dz * r.z, -h, h);
        }
        return {c.x + local[0] * m.rows[0].x + local[1] * m.rows[1].x + local[2] * m.rows[2].x,
                c.y + local[0] * m.rows[0].y + local[1] * m.rows[1].y + local[2] * m.rows[2].y,
                c.z + local[0] * m.rows[0].z + local[1] * m.rows[1].z + local[2] * m.rows[2].z, 1.0f};
    }
    case TriggerShape::kSphere:
    {
        const float radius = reinterpret_cast<const TriggerSphere&>(trigger).radius;
        const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
        // Also keeps the division below from a zero distance. With radius 2 and an offset of (4,
        // 0, 0), s is 0.5 and the result lies 2 from the centre.
        if (!(d > radius))
            return point;
        const float s = radius / d;
        return {c.x + dx * s, c.y + dy * s, c.z + dz * s, 1.0f};
    }
    default:
        return c;
    }
}

namespace
{
// The distance is left squared, which spares the root: one caller only compares such values and
// the other squares its radius.
float TriggerDistance2(const TriggerShape& t, const Vector4& point)
{
    const Vector4 q = TriggerModule::ClosestPointOnTrigger(t, point);
    const float dx = point.x - q.x, dy = point.y - q.y, dz = point.z - q.z;
    return dx * dx + dy * dy + dz * dz;
}
} // namespace

// The result is 64 bits wide so that -1, for no trigger of this kind, differs from all 32-bit ids.
// Distance is measured to the nearest point of the shape, and the lower index wins a tie.
int64_t TriggerModule::FindNearestTriggerId(uint8_t kind, const Vector4& point) const
{
    int64_t best = -1;
    float bestDistance = 0.0f;
    const TriggerData* data = GetData();
    for (int32_t i = 0; data != nullptr && i < data->GetTotal(); ++i)
    {
        const TriggerShape* t = data->GetTrigger(i);
        if (t == nullptr || t->kind != kind)
            continue;
        const float d2 = TriggerDistance2(*t, point);
        // The first candidate is taken whatever its distance, as bestDistance means nothing until
        // then.
        if (best < 0 || d2 < bestDistance)
        {
            best = t->id;
            bestDistance = d2;
        }
    }
    return best;
}

// Measures to the shape and not its centre: a sphere of radius 5 whose centre is 8 away is 3 away,
// and a radius of 4 finds it. A trigger exactly at the radius is left out, so a radius of 0 finds
// none.
uint32_t TriggerModule::CollectTriggersWithin(uint8_t kind, const Vector4& point, float radius,
                                              const TriggerShape** out, uint32_t max) const
{
    uint32_t n = 0;
    const TriggerData* data = GetData();
    for (int32_t i = 0; data != nullptr && i < data->GetTotal() && n < max; ++i)
    {
        const TriggerShape* t = data->GetTrigger(i);
        if (t != nullptr && (kind == TriggerShape::kAnyKind || t->kind == kind) &&
            TriggerDistance2(*t, point) < radius * radius)
            out[n++] = t;
    }
    return n;
}
