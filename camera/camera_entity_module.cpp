/*
 * Drives the player camera through a frame and hands its pose to the scene. Once the scene runs,
 * Prepare registers a point there; after that Update picks the target car, lets the player camera
 * work through its commands and empties the inbox, and PostUpdate copies the finished pose to the
 * two scene cameras and posts the point's new position. Update does nothing until the game world
 * is entered and the camera list has loaded. Shutdown takes the point out again and lets Prepare
 * start over. The loaded list also answers how long a take lasts, and a few values are published
 * through bindings.
 */
#include "camera/camera_entity_module.h"

#include <cmath>
#include <cstring>

#include "app/modules/module_call_log.h"
#include "collision/volumes/scene_commands.h"
#include "resource/binding/binding_manager.h"

namespace
{
using VX::Scene::SceneCommandBuffer;

// Sets a busy bit of a first byte for the life of the object.
class BusyBit
{
public:
    // A null byte is accepted and makes the object do nothing, so callers need no test for an
    // absent inbox or handle.
    BusyBit(uint8_t* flags, uint8_t bit) : m_flags(flags), m_bit(bit)
    {
        if (m_flags != nullptr)
            *m_flags = uint8_t(*m_flags | m_bit);
    }
    ~BusyBit()
    {
        // The bit is cleared, not put back to its earlier value. Two objects on the same byte and
        // bit must therefore not overlap, or the first to end clears it for both.
        if (m_flags != nullptr)
            *m_flags = uint8_t(*m_flags & ~m_bit);
    }
    // A copy's destructor would clear the bit while the first object still needs it.
    BusyBit(const BusyBit&) = delete;
    BusyBit& operator=(const BusyBit&) = delete;

private:
    uint8_t* m_flags;
    uint8_t m_bit;
};

// Null when the link is not set or gives no buffer; callers test before they append.
SceneCommandBuffer* SceneInbox(const CameraModuleLinks& links)
{
    return links.sceneInbox != nullptr ? static_cast<SceneCommandBuffer*>(links.sceneInbox()) : nullptr;
}

uint8_t* FlagsOf(SceneCommandBuffer* scene)
{
    return scene != nullptr ? &scene->flags : nullptr;
}

template <class T> bool ReadAt(const uint8_t* base, uint32_t bytes, uint32_t offset, T* out)
{
    // The sum is made in 64 bits because in 32 an offset of 0xFFFFFFFC plus 4 would wrap to 0 and
    // pass. A four-byte value at offset 8 needs at least 12 bytes.
    if (base == nullptr || uint64_t(offset) + sizeof(T) > bytes)
        return false;
    // Copied bytewise, so the source needs no alignment.
    std::memcpy(out, base + offset, sizeof(T));
    return true;
}
} // namespace

CameraEntityModule::CameraEntityModule()
{
    EntityTable& table = GetEntityTable();
    // Two ids in a row: the main camera takes the first, the second camera the next. Without a
    // block they get 0 and 1 and are not registered.
    entityIdBlock = table.TakeIdBlock(2);
    const uint32_t first = entityIdBlock != nullptr ? entityIdBlock->nextId : 0;
    mainCamera.Initialise(first);
    secondCamera.Initialise(first + 1);
    if (entityIdBlock != nullptr)
    {
        table.BeginRegistration(entityIdBlock);
        table.Register(&mainCamera);
        table.Register(&secondCamera);
        table.EndRegistration();
    }
    context.Construct();
    context.activePlayer = 0;
    context.effects[0].Reset();
    context.storedPose[0].Reset();
    // Comes after the context is constructed, since the player camera keeps a pointer to it.
    playerCamera.Initialise(&context);
    // The list's request is constructed with the module.
    bundleList.Reset();
    prepareState = 0;
    loadState = 0;
}

// False means not ready, to be called again: the state stays at 1 until the scene runs. Later
// calls in state 2 prepare the player camera again but do not register the point twice.
bool CameraEntityModule::Prepare()
{
    ModuleCallLog::Record(kModuleName, "Prepare", prepareState);
    if (prepareState == 0)
        prepareState = 1;
    if (prepareState == 1)
    {
        if (links.sceneRunning == nullptr || !links.sceneRunning())
            return false;
        SceneCommandBuffer* scene = SceneInbox(links);
        {
            BusyBit busy(FlagsOf(scene), ModuleHandle::kBusy);
            context.activePlayer = 0;
            if (scene != nullptr)
            {
                // When no slot is given the point goes unregistered and Prepare still succeeds.
                if (VX::Scene::ScenePointRegistration* r = scene->pointRegistrations.Append())
                    *r = {kCameraPoint, kCameraPointValue, kCameraPointKind};
            }
            if (links.cameraCollision != nullptr)
                links.cameraCollision(&context.collisionView[0]);
        }
        playerCamera.Prepare();
        prepareState = 2;
        return true;
    }
    if (prepareState == 2)
    {
        playerCamera.Prepare();
        return true;
    }
    return false;
}

// Called from each Update in the game world until it returns true. State 1 falls straight through
// to 2, so a call sees 0 before the request, 2 while it is pending and 3 once the list is there.
bool CameraEntityModule::LoadCameraList()
{
    switch (loadState)
    {
    case 0:
    case 1:
        loadState = 1;
        cameraListRequest.Reset();
        cameraList = DovResource::THandle{};
        if (links.requestCameraList != nullptr)
            links.requestCameraList(&cameraListRequest, &cameraListStatus, &cameraList);
        [[fallthrough]];
    case 2:
        loadState = 2;
        // An unset link counts as nothing pending, and the handle is then used as it is.
        if (links.requestPending != nullptr && links.requestPending(&cameraListRequest))
            return false;
        // Done once, on the step from 2 to 3; later calls return at once.
        playerCamera.tak.SetTakeList(cameraList);
        loadState = 3;
        return true;
    case 3:
        return true;
    default:
        return false;
    }
}

void CameraEntityModule::RefreshTarget()
{
    // The defaults for no target are set first, so each early miss below leaves a stationary
    // target and no car.
    context.targetStationary = 1;
    context.targetCar = -1;
    context.targetCompetitor = links.cameraTargetCompetitor != nullptr ? links.cameraTargetCompetitor() : -1;
    if (context.targetCompetitor != -1 && links.competitorRaceCar != nullptr)
        context.targetCar = links.competitorRaceCar(context.targetCompetitor);
    if (context.targetCar != -1 && links.carInVehicleWorld != nullptr &&
        links.carInVehicleWorld(context.targetCar))
    {
        float dt = 0.0f;
        // The follow history moves on only while the simulation clock runs. The step's length is
        // not used here, just the yes or no.
        if (playerCamera.links.simulationStep != nullptr && playerCamera.links.simulationStep(&dt))
            context.effects[0].Update(context);
        KoMathVPU::Vector4 v = {};
        if (links.carVelocity != nullptr)
            links.carVelocity(context.targetCar, &v);
        // Each axis is tested by itself, so (1, 1, 1) is stationary although its length is 1.73,
        // while (1.1, 0, 0) is not. An unset velocity link leaves zeros, which count as
        // stationary.
        context.targetStationary =
            uint8_t(std::abs(v.x) <= 1.0f && std::abs(v.y) <= 1.0f && std::abs(v.z) <= 1.0f);
    }
    context.activePlayer = 0;
    if (links.cameraCollision != nullptr)
        links.cameraCollision(&context.collisionView[0]);
}

void CameraEntityModule::Update()
{
    ModuleCallLog::Record(kModuleName, "Update");
    // The load comes last in the test, so it is not begun before the world is entered. Returning
    // here also leaves the inbox as it is: commands posted early wait for the first full Update.
    if (links.gameWorldEntered == nullptr || *links.gameWorldEntered == 0 || !LoadCameraList())
        return;
    RefreshTarget();
    {
        BusyBit reading(inbox != nullptr ? &inbox->flags : nullptr, ModuleCommandBuffer::kDraining);
        context.activePlayer = 0;
        // Without a local player the camera stands still, but the inbox is emptied below all the
        // same and those commands are dropped.
        if (links.localPlayer != nullptr && links.localPlayer() != -1)
        {
            context.flagBytes[2] = 0;
            playerCamera.Update();
        }
    }
    if (inbox != nullptr)
    {
        // A different bit from the one held while reading, taken only after that one has been
        // released.
        BusyBit clearing(&inbox->flags, ModuleCommandBuffer::kPosting);
        inbox->list.count = 0;
        inbox->list.used = 0;
    }
}

void CameraEntityModule::PostUpdate()
{
    ModuleCallLog::Record(kModuleName, "PostUpdate");
    // Has to come before the pose is read, as the rest of the function passes on whatever the
    // player camera ends the frame with.
    playerCamera.PostUpdate();
    SceneCommandBuffer* scene = SceneInbox(links);
    BusyBit sceneBusy(FlagsOf(scene), ModuleHandle::kBusy);
    BusyBit handleBusy(handle != nullptr ? &handle->flags : nullptr, ModuleHandle::kBusy);
    context.activePlayer = 0;
    const CameraPose& out = playerCamera.pose;
    // An unset link counts as fitting to the vertical.
    mainCamera.ApplyPose(out, links.fitToVertical == nullptr || links.fitToVertical());
    context.storedPose[0].Copy(out);
    const float weight = mainCamera.GetPointWeight();
    if (scene != nullptr)
    {
        if (VX::Scene::ScenePointUpdate* u = scene->pointUpdates.Append())
        {
            const KoMathVPU::Vector4& p = out.matrix.rows[3];
            u->point = kCameraPoint;
            // Lane w carries the point's weight in place of the pose's own w.
            u->position = {p.x, p.y, p.z, weight};
        }
    }
    secondCamera.ApplyPose(playerCamera.secondView.pose,
                           links.fitToVertical == nullptr || links.fitToVertical());
}

bool CameraEntityModule::Shutdown()
{
    ModuleCallLog::Record(kModuleName, "Shutdown", prepareState);
    // Nothing was prepared, so a repeated Shutdown posts no second removal.
    if (prepareState == 0)
        return true;
    SceneCommandBuffer* scene = SceneInbox(links);
    {
        BusyBit busy(FlagsOf(scene), ModuleHandle::kBusy);
        context.activePlayer = 0;
        if (scene != nullptr)
        {
            if (uint32_t* r = scene->pointRemovals.Append())
                *r = kCameraPoint;
        }
        // Drops the pointer to the collision batches, so no behaviour tests against them after the
        // shutdown.
        context.collisionView[0] = CameraCollisionView{};
    }
    playerCamera.Shutdown();
    // Prepare can register the point again. The load state is left alone, so a list already loaded
    // is kept and not requested again.
    prepareState = 0;
    return true;
}

// Follows addresses from the list to its handles, to each take's record and on to its header,
// checking each step against the block it should lie in. The result is 0 when the take is not
// found, which cannot be told from a stored duration of 0.
float CameraEntityModule::GetTakeDuration(uint32_t takeId) const
{
    // The list: at byte 8 a pointer to its take handles (8 bytes each), at byte 12 their count.
    const uint8_t* list = cameraList.GetData();
    const uint32_t listBytes = cameraList.GetBytes();
    uint32_t handlesAddress = 0, count = 0;
    if (!ReadAt(list, listBytes, 8, &handlesAddress) || !ReadAt(list, listBytes, 12, &count))
        return 0.0f;
    const uint8_t* handles = reinterpret_cast<const uint8_t*>(uintptr_t(handlesAddress));
    // The handle array must lie inside the list's resource; a count past its end is not read.
    const uint8_t* end = list + listBytes;
    if (handles < list || handles > end)
        return 0.0f;
    // With a list of 40 bytes and handles from byte 16, 24 bytes leave room for 3 handles, so a
    // count of 10 is cut to 3.
    const uint64_t room = uint64_t(end - handles) / sizeof(DovResource::THandle);
    if (count > room)
        count = uint32_t(room);
    for (uint32_t i = 0; i < count; ++i)
    {
        DovResource::THandle take;
        std::memcpy(&take, handles + i * sizeof take, sizeof take);
        const uint8_t* record = take.GetData();
        const uint32_t recordBytes = take.GetBytes();
        uint32_t headerAddress = 0;
        // A take that cannot be read is passed over and the search goes on with the next.
        if (!ReadAt(record, recordBytes, 16, &headerAddress) || headerAddress == 0)
            continue;
        const uint8_t* header = reinterpret_cast<const uint8_t*>(uintptr_t(headerAddress));
        // The header belongs to the take's resource: read it only inside that block.
        if (header < record || header > record + recordBytes)
            continue;
        // Cannot go below zero after the test above. A header 20 bytes into a record of 100 has 80
        // left; the duration at 44 needs 48 of them.
        const uint32_t headerBytes = uint32_t(record + recordBytes - header);
        uint32_t id = 0;
        float duration = 0.0f;
        if (!ReadAt(header, headerBytes, 8, &id) || !ReadAt(header, headerBytes, 44, &duration))
            continue;
        if (id == takeId)
            return duration;
    }
    return 0.0f;
}

void CameraEntityModule::Release()
{
    ModuleCallLog::Record(kModuleName, "Release");
}

// The value written must have the type RegisterBindings states for this method, a float here.
// Without a module it is 0 and the call still succeeds.
bool CameraEntityModuleState::GetDistToCar(void* object, void* out, uint32_t)
{
    const auto* state = static_cast<const CameraEntityModuleState*>(object);
    *static_cast<float*>(out) = state->module ? state->GetModule()->playerCamera.photo.distanceToCar : 0.0f;
    return true;
}

// Without a module the zoom reads as 100.
bool CameraEntityModuleState::GetZoomLevel(void* object, void* out, uint32_t)
{
    const auto* state = static_cast<const CameraEntityModuleState*>(object);
    *static_cast<int32_t*>(out) = state->module ? state->GetModule()->playerCamera.photo.GetZoomLevel() : 100;
    return true;
}

bool CameraEntityModuleState::GetIsInternalDrivingCam(void* object, void* out, uint32_t)
{
    const auto* state = static_cast<const CameraEntityModuleState*>(object);
    *static_cast<bool*>(out) = state->IsInternalDrivingCam();
    return true;
}

bool CameraEntityModule::RegisterBindings(ModuleHandle& handle, DovBinding::BindingManager& manager)
{
    using DovBinding::EBindingValueType;
    const char* type = "CameraEntityModuleState";
    bool ok = manager.RegisterType(type, sizeof(CameraEntityModuleState), "Camera Interface");
    // The object is the handle and not the module, so the getters look the module up on each call
    // and can answer without one. With ok on the right of the &&, a failed registration does not
    // stop the ones after it.
    ok = manager.RegisterObject("Camera", type, &handle, "The Lumivistas Camera") && ok;
    ok = manager.RegisterMethod(type, "DistToCar", nullptr, CameraEntityModuleState::GetDistToCar, 1,
                                EBindingValueType::Float, 1,
                                "Get the distance of the Lumivistas camera from the player's car") &&
         ok;
    ok = manager.RegisterMethod(type, "ZoomLevel", nullptr, CameraEntityModuleState::GetZoomLevel, 1,
                                EBindingValueType::Int32, 1, "Get the Zoom Level of the Lumivistas camera") &&
         ok;
    ok = manager.RegisterMethod(type, "IsInternalDrivingCam", nullptr,
                                CameraEntityModuleState::GetIsInternalDrivingCam, 1, EBindingValueType::Bool,
                                1, "Is an internal driving camera") &&
         ok;
    const char* sequenceType = "CameraSequenceManager";
    ok = manager.RegisterType(sequenceType, sizeof(CameraSequenceManager), "Manager that handles camera sequences") &&
         ok;
    // The sequence object is an address inside the module, so the module must exist by now and
    // outlive the binding. Without one the object is left out and the result is not affected.
    CameraEntityModule* module = handle.Module<CameraEntityModule>();
    if (module != nullptr)
        ok = manager.RegisterObject("CameraSequence", sequenceType, &module->playerCamera.sequences,
                                    "Data about the camera sequence") &&
             ok;
    ok = manager.RegisterMethod(sequenceType, "SequenceID", nullptr, CameraSequenceManager::GetSequenceID, 1,
                                EBindingValueType::StringId, 1, "ID of Camera Sequence") &&
         ok;
    ok = manager.RegisterMethod(sequenceType, "HasSequenceFailed", nullptr,
                                CameraSequenceManager::GetHasSequenceFailed, -1, EBindingValueType::Bool, 2,
                                "Whether all the cameras in this sequence have failed") &&
         ok;
    return ok;
}
