/*
 * Answers the photo code's questions about the running game through a table of plain function
 * pointers. One shared table is created on first use and handed out by reference, so a caller can
 * replace single entries and later restore them all at once. The default entries look up their
 * module anew on every call and keep nothing between calls. Where a module or record they check
 * for is absent, they fall back to false, zero, an empty string or a default-built struct.
 */
#include "gamelogic/photo/photo_world.h"

#include <cstdio>
#include <cstring>

#include "app/modules/module_directory.h"
#include "app/platform/user_paths.h"
#include "camera/camera_entity_module.h"
#include "core/text/fixed_string.h"
#include "gamelogic/field_readers.h"
#include "gamelogic/game_logic_module.h"
#include "gamelogic/hud/hud_world.h"
#include "network/network_request_pool.h"
#include "racecar/race_car_module.h"
#include "ui/pages/page_runner_host.h"
#include "ui/viewmodels/view_model_set.h"
#include "network/network_module.h"
#include "network/service_url.h"

namespace PhotoWorld
{
namespace
{
const CameraEntityModuleState* Camera()
{
    return static_cast<const CameraEntityModuleState*>(GetModuleDirectory().GetHandleSlot(HandleSlot::CameraEntity));
}

// Null when the slot has no handle, so callers test the result before using it.
const RaceCarModule* RaceCars()
{
    ModuleHandle* handle = GetModuleDirectory().GetHandle(HandleSlot::RaceCar);
    return handle != nullptr ? handle->Module<RaceCarModule>() : nullptr;
}
} // namespace

// The lambdas capture nothing, which is what lets them convert to the plain function pointers in
// Links. Whatever an entry needs must therefore come through its arguments or a global lookup.
Links DefaultLinks()
{
    Links l;
    l.isLoggedIn = []
    {
        const NetworkModuleState* network = NetworkModuleState::Published();
        return network != nullptr && network->IsLoggedInToServer();
    };
    l.sessionKey = []() -> const char*
    {
        const NetworkModuleState* network = NetworkModuleState::Published();
        return network != nullptr ? network->GetSessionKey() : "";
    };
    l.photoServiceUrl = [](char* out, uint32_t capacity)
    {
        ServiceUrl service;
        const bool built = service.Build(ServiceUrl::kPostPhoto);
        if (out == nullptr || capacity == 0)
            return false;
        // Emptied before the build result is tested, so a failure with a usable buffer leaves an
        // empty string instead of old text.
        out[0] = 0;
        // Uses >= to keep room for the terminator: with a capacity of 64, 63 characters fit and 64
        // are refused, so the copy below never truncates.
        if (!built || std::strlen(service.GetText()) >= capacity)
            return false;
        std::snprintf(out, capacity, "%s", service.GetText());
        return true;
    };
    // The page runner the game logic holds fetched them.
    l.featureSwitches = [](const GameLogicModuleData* module)
    {
        // Without a page runner the defaults go back: fetch state 0, which reads as idle, and
        // every switch off.
        FeatureSwitches out;
        if (module == nullptr || module->pageRunner == nullptr)
            return out;
        const PageRunner& runner = module->pageRunner->runner;
        out.fetchState = runner.manifest.state;
        out.postPhotos = runner.manifest.postPhotos != 0;
        out.serverActive = runner.manifest.serverActive != 0;
        out.rivalryServiceActive = runner.IsRivalryServiceActive();
        return out;
    };
    // The page runner's image block, while it is lent.
    l.lentImageMemory = [](const GameLogicModuleData* module, uint8_t*& base, uint32_t& size)
    {
        base = nullptr;
        size = 0;
        if (module == nullptr || module->pageRunner == nullptr)
            return false;
        void* lent = nullptr;
        module->pageRunner->runner.GetLentImageMemory(&lent, &size);
        base = static_cast<uint8_t*>(lent);
        // Both parts must hold: a base with size 0 counts as nothing lent, though the outputs keep
        // what was read.
        return base != nullptr && size != 0;
    };
    l.renderCamera = [](KoMathVPU::Vector4 planes[8], KoMathVPU::Vector4& position)
    {
        const CameraEntityModuleState* camera = Camera();
        // The state can exist without its module, so both are tested. On false, planes and
        // position stay as the caller left them.
        if (camera == nullptr || camera->GetModule() == nullptr)
            return false;
        const RenderCamera& render = camera->GetModule()->mainCamera.renderCamera;
        render.GetFrustumPlanes(planes);
        // Row 3 of the camera-to-world matrix holds the translation, which is the camera's place
        // in the world.
        position = render.cameraToWorld.rows[3];
        return true;
    };
    l.car = [](int32_t car)
    {
        Car out;
        const RaceCarModule* cars = RaceCars();
        const Entity* entity = cars != nullptr ? cars->GetCarEntity(car) : nullptr;
        // A non-null entity implies that cars is non-null too, so this test must come first for
        // the calls after it. A car failing any test is returned with activeWithModel false and
        // zeroed fields.
        if (entity == nullptr || !cars->IsCarActive(car) || !cars->HasCarModel(car))
            return out;
        out.activeWithModel = true;
        out.position = entity->worldMatrix.rows[3];
        out.radius = entity->boundingRadius.x;
        const VehicleListEntry* vehicle = cars->GetCarVehicleListEntry(car);
        // A car without a list entry still counts as active with a model; only its id is 0.
        out.vehicleId = vehicle != nullptr ? vehicle->id : 0;
        return out;
    };
    l.sceneQueries = [] { return HudWorld::SceneQueries(); };
    l.sceneResults = [] { return HudWorld::SceneResults(); };
    l.localRoad = [](const GameLogicModuleData* module) -> uint32_t
    {
        if (module == nullptr)
            return 0;
        // Goes from the local competitor's index to its road state, then to the road's record; a
        // gap at either step gives 0.
        const CompetitorRoadState* state = module->roads.GetRoadState(module->competitors.localIndex);
        const RoadRecord* record = state != nullptr ? module->roads.GetRoad(state->currentRoad) : nullptr;
        return record != nullptr ? record->id : 0;
    };
    l.modeIdentifier = [](const GameLogicModuleData* module) -> uint32_t
    {
        if (module == nullptr)
            return 0;
        VastrelReference definition;
        module->modes.GetCurrentGameModeDefinition(definition);
        const VastrelInstance* record = definition.container.Get();
        return record != nullptr ? VastrelFieldAccessor::ReadWord(*record, GameModeDefinitionFields::kGameModeId) : 0;
    };
    l.photoFolder = [](uint32_t kind, FixedString& out) { return UserPaths::GetPhotoFolder(out, kind); };
    // The photo mode's effect settings: the Lumivistas post-effects view model of the screens.
    l.resetPhotoEffects = [](GameLogicModuleData* module)
    {
        if (module != nullptr && module->viewModelSet != nullptr)
            module->viewModelSet->lumivistasPostFx.ResetToDefaults();
    };
    // Left empty: the friends rivalry keeps no check of a photo's subjects (nothing says what it
    // would do with them), so the subjects go only into the photo's report.
    return l;
}

Links& GetLinks()
{
    // Built once, on the first call; later calls return the same object, so a replaced entry stays
    // in force until ResetLinks.
    static Links links = DefaultLinks();
    return links;
}

// Assigns over the existing table, so references from GetLinks stay valid and see the defaults
// again. checkRivalryPhoto returns to null, so it must be tested before it is called.
void ResetLinks() { GetLinks() = DefaultLinks(); }
} // namespace PhotoWorld
