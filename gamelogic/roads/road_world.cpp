/*
 * Supplies the road code's view of the other modules as a table of function pointers. The readers
 * here look up their module when they are called, not when the table is built, so the table can
 * exist before the modules do. Where a reader finds its module absent it answers false, zero or
 * null, and callers have to treat that as a normal result. GetLinks() hands out one shared,
 * writable table, DefaultLinks() makes a fresh one from these readers, and ResetLinks() puts the
 * defaults back after entries were replaced.
 */
#include "gamelogic/roads/road_world.h"

#include "ai/ai_module.h"
#include "app/modules/module_directory.h"
#include "collision/queries/scene_module.h"
#include "gamelogic/game_logic_module.h"
#include "gamelogic/module_interfaces.h"
#include "gamelogic/pursuit/weapons/weapon_class_world.h"
#include "gamelogic/pursuit/weapons/weapons_manager.h"
#include "player/system_module.h"
#include "resource/ai_data.h"
#include "world/trigger_data.h"
#include "world/trigger_module.h"
#include "world/world_module.h"

using KoMathVPU::Vector4;

namespace
{
// Goes through the AI module's inbox slot, which holds a ModuleHandle, and asks that handle for
// the module. An empty slot gives null.
const AIModule* RoadAI()
{
    auto* handle = static_cast<ModuleHandle*>(GetModuleDirectory().GetInboxSlot(InboxSlot::AIHandle));
    return handle != nullptr ? handle->Module<AIModule>() : nullptr;
}

bool RealIsAreaLoaded(const Vector4& position, float radius)
{
    WorldModule* world = FindModule<WorldModule>(HandleSlot::World);
    // Without a world module the area counts as not loaded.
    return world != nullptr && world->IsAreaLoaded(position, radius, 0);
}

bool RealIsWorldReady()
{
    return WorldStreamingInterface::IsWorldReady();
}

bool RealFindTriggerPosition(uint32_t id, Vector4& position)
{
    const TriggerModule* triggers = FindModule<TriggerModule>(HandleSlot::Trigger);
    if (triggers == nullptr)
        return false;
    // 0xFFFF stands for no trigger. The test below reads the index as signed, so 0xFFFF becomes -1
    // and any index from 0x8000 up also counts as none; GetTrigger is then not called. The
    // position is written on success alone.
    uint16_t index = 0xFFFF;
    triggers->FindTrigger(&index, id, TriggerShape::kAnyKind);
    const TriggerShape* shape = int16_t(index) < 0 ? nullptr : triggers->GetTrigger(index);
    if (shape == nullptr)
        return false;
    position = shape->GetPosition();
    return true;
}

bool RealFindTriggerNear(uint32_t id, const Vector4& near, Vector4& centre, float& radius)
{
    const TriggerModule* triggers = FindModule<TriggerModule>(HandleSlot::Trigger);
    if (triggers == nullptr)
        return false;
    uint16_t index = 0xFFFF;
    triggers->FindTriggerNear(&index, id, near);
    const TriggerShape* shape = int16_t(index) < 0 ? nullptr : triggers->GetTrigger(index);
    if (shape == nullptr)
        return false;
    centre = shape->GetPosition();
    radius = shape->GetBoundingRadius();
    return true;
}

uint32_t RealSceneState()
{
    const VX::Scene::SceneModule* scene = FindModule<VX::Scene::SceneModule>(HandleSlot::Scene);
    // A missing scene reads as state 0, which differs from the running state 9, so callers see it
    // as not running.
    return scene != nullptr ? scene->prepareStage : 0;
}

bool RealGetQueryVolume(uint32_t id, RoadWorld::QueryVolume& out)
{
    const VX::Scene::SceneModule* scene = FindModule<VX::Scene::SceneModule>(HandleSlot::Scene);
    // A slot can be found only if scene is set, so the one null test below covers both.
    const CachedObjectSlot* slot = scene != nullptr ? scene->triangleCache.GetSlot(id) : nullptr;
    if (slot == nullptr)
        return false;
    out.centre = {slot->centre[0], slot->centre[1], slot->centre[2], 1.0f};
    // The batches are handed out as a pointer into the scene's cache and not copied, so use them
    // while the slot still holds them. The slot stores three floats for the centre; w is set to 1
    // to make it a point.
    out.batches = scene->triangleCache.GetSlotBatches(id);
    out.batchCount = int32_t(slot->batchCount);
    return true;
}

const AIData* RealAIData()
{
    return reinterpret_cast<const AIData*>(AIInterface::GetAIData());
}

// Serves both driver links of the default table, so the route vector and the route direction come
// out the same.
bool RealDriverRoutePoint(int32_t driver, Vector4& out)
{
    const AIModule* ai = RoadAI();
    return ai != nullptr && ai->GetDriverRoutePoint(driver, out);
}

// The weapons manager of the published game-logic module; null before it runs.
const WeaponsManager* PublishedWeapons()
{
    const auto* state =
        static_cast<const GameLogicModuleState*>(GetModuleDirectory().GetHandleSlot(HandleSlot::GameLogic));
    const GameLogicModuleData* module = state != nullptr ? state->module : nullptr;
    return module != nullptr ? module->modes.weaponsManager : nullptr;
}

// i counts the manager's entries and n the ones written, so null entries leave no gaps in out.
// With five entries, the second null, and capacity 3, entries 0, 2 and 3 are written and 3 is
// returned. Elements of out past the returned count are left as they were.
uint32_t RealLiveWeapons(RoadWorld::LiveWeapon* out, uint32_t capacity)
{
    const WeaponsManager* weapons = PublishedWeapons();
    uint32_t n = 0;
    for (uint32_t i = 0; weapons != nullptr && i < weapons->GetLiveCount() && n < capacity; ++i)
        if (const Weapon* w = weapons->GetLive(i))
        {
            out[n].type = w->type;
            w->GetPosition(out[n].position);
            ++n;
        }
    return n;
}

bool LiveRoadblock(Vector4& position)
{
    // The lookup also reports an owner, which this link has no use for.
    int32_t owner = -1;
    return WeaponClassWorld::FindPublishedRoadblock(position, owner);
}

uint32_t RealLanguage()
{
    const SystemModule* system = FindModule<SystemModule>(HandleSlot::System);
    // 0 is returned without a system module too, so a caller can't tell that case from language 0.
    return system != nullptr ? system->GetLanguage() : 0;
}

// The shortcut's "has_been" flag in the published game-logic module's profile.
bool ProfileShortcutFound(uint32_t roadId)
{
    const auto* state =
        static_cast<const GameLogicModuleState*>(GetModuleDirectory().GetHandleSlot(HandleSlot::GameLogic));
    const GameLogicModuleData* module = state != nullptr ? state->module : nullptr;
    // Without a published module there is no profile to ask, and the shortcut counts as not found.
    return module != nullptr && module->saveGame.profile.HasBeenOnShortcut(roadId);
}

// The paint map the game modes hold, with its import table; none until it is loaded.
bool ModesPaintMap(const WorldPaintMap*& map, uint32_t& mapBytes, const ResourceImportTable*& imports,
                   uint32_t& importCount)
{
    const auto* state =
        static_cast<const GameLogicModuleState*>(GetModuleDirectory().GetHandleSlot(HandleSlot::GameLogic));
    // Static per thread because the caller gets the address of its table; a plain local would be
    // gone on return. The next call on the same thread reads into the same object, so finish with
    // one result before asking again.
    thread_local LoadedPaintMap loaded;
    if (state == nullptr || !state->ReadPaintMap(loaded))
        return false;
    map = loaded.map;
    mapBytes = loaded.mapBytes;
    imports = &loaded.table;
    importCount = loaded.tableCount;
    return true;
}
} // namespace

namespace RoadWorld
{
Links DefaultLinks()
{
    // The members start out null, and speechId is the one left that way below. Test it before
    // calling it.
    Links l;
    l.isAreaLoaded = RealIsAreaLoaded;
    l.isWorldReady = RealIsWorldReady;
    l.findTriggerPosition = RealFindTriggerPosition;
    l.findTriggerNear = RealFindTriggerNear;
    l.sceneState = RealSceneState;
    l.getQueryVolume = RealGetQueryVolume;
    l.aiData = RealAIData;
    l.driverRoutePoint = RealDriverRoutePoint;
    l.driverRouteDirection = RealDriverRoutePoint;
    // The live weapons and the roadblock come from the published weapons manager, the found
    // shortcuts from its profile and the paint map from its game modes. The speech id table is
    // left empty (no road speech asked for by number): the audio module's loaded data holds none.
    l.liveWeapons = RealLiveWeapons;
    l.liveRoadblock = LiveRoadblock;
    l.language = RealLanguage;
    l.hasShortcutBeenFound = ProfileShortcutFound;
    l.paintMap = ModesPaintMap;
    return l;
}

Links& GetLinks()
{
    // Built on the first call and shared from then on. Whatever is written through the returned
    // reference is seen by all later callers.
    static Links links = DefaultLinks();
    return links;
}

void ResetLinks()
{
    // Assigns into the existing table, so references taken earlier stay valid and see the defaults
    // again.
    GetLinks() = DefaultLinks();
}
} // namespace RoadWorld
