/*
 * Answers the car controllers' questions about the clock, the time of day, emitters, vehicles and
 * poses. Each answer comes from a pointer or callback in the one shared services object, or from
 * the module directory when a pointer there is empty. A missing module, owner or callback gives
 * false, null, -1 or zeros, so callers need no checks of their own before asking. The emitter and
 * pose helpers write to shared state.
 */
#include "racecar/vehicle_controller_services.h"

#include "app/modules/module_directory.h"
#include "effects/effect_emitter_table.h"
#include "graphics/graphics_module.h"
#include "graphics/render_interface_module.h"
#include "racecar/race_car_module.h"

VehicleControllerServices& GetVehicleControllerServices()
{
    // Lives until the program ends, so a pointer set by a test stays in force until it is cleared
    // again.
    static VehicleControllerServices services;
    return services;
}

namespace VehicleControllers
{
namespace
{
const GraphicsModule* FindGraphics()
{
    const ModuleHandle* handle = GetModuleDirectory().GetHandle(HandleSlot::Graphics);
    return handle != nullptr && handle->module != nullptr ? handle->Module<GraphicsModule>() : nullptr;
}

RenderInterfaceState* FindRenderInterface()
{
    VehicleControllerServices& s = GetVehicleControllerServices();
    if (s.renderInterface != nullptr)
        return s.renderInterface;
    // The cast checks nothing: the slot has to hold a RenderInterfaceState or null.
    return static_cast<RenderInterfaceState*>(
        GetModuleDirectory().GetInboxSlot(InboxSlot::RenderInterfaceState));
}
} // namespace

bool IsClockPaused()
{
    const VehicleControllerServices& s = GetVehicleControllerServices();
    if (s.clockPaused != nullptr)
        return *s.clockPaused;
    const GraphicsModule* graphics = FindGraphics();
    return graphics != nullptr && graphics->IsClockPaused();
}

bool IsNight()
{
    const VehicleControllerServices& s = GetVehicleControllerServices();
    if (s.night != nullptr)
        return *s.night;
    const GraphicsModule* graphics = FindGraphics();
    return graphics != nullptr && graphics->IsNight();
}

EffectEmitterTable* GetEmitters()
{
    RenderInterfaceState* state = FindRenderInterface();
    return state != nullptr ? &state->emitters : nullptr;
}

// Changes just the one bit and keeps the other flags. Calls do not nest: a single clear ends the
// mark however often it was set.
void SetEmittersBusy(bool on)
{
    RenderInterfaceState* state = FindRenderInterface();
    if (state == nullptr)
        return;
    state->flags = on ? uint8_t(state->flags | ModuleCommandBuffer::kPosting)
                      : uint8_t(state->flags & ~ModuleCommandBuffer::kPosting);
}

bool GetVehicle(const Entity* owner, VehicleControllerView& out)
{
    const VehicleControllerServices& s = GetVehicleControllerServices();
    if (owner == nullptr || s.getVehicle == nullptr)
        return false;
    // Only the low 16 bits of the id are passed on, so 0x12345 asks for 0x2345. On the early
    // return above, out is left untouched.
    return s.getVehicle(uint16_t(owner->GetId() & 0xFFFFu), out);
}

RaceCarRecord* AsRaceCar(Entity* owner)
{
    // The type tag is what makes the downcast valid, so it must be tested first.
    return owner != nullptr && owner->GetType() == RaceCarRecord::kEntityType
               ? static_cast<RaceCarRecord*>(owner)
               : nullptr;
}

int32_t RaceCarIndex(Entity* owner)
{
    const RaceCarRecord* car = AsRaceCar(owner);
    if (car == nullptr || car->module == nullptr)
        return -1;
    const int32_t index = car->module->EntityIdToCarIndex(car->GetId());
    // Callers may index the module's car arrays with any result that is not -1.
    return RaceCarModule::IsCarIndex(index) ? index : -1;
}

DovResource::THandle ModelData(const Entity* owner)
{
    return owner != nullptr ? owner->model : DovResource::THandle();
}

void GetEmitterParams(Entity* owner, KoMathVPU::Vector4 out[3])
{
    // Zeroed first because the steps below may fill only some of the vectors: a car without a
    // module still gets its paint and ground plane, but no tint.
    out[0] = out[1] = out[2] = KoMathVPU::Vector4{0.0f, 0.0f, 0.0f, 0.0f};
    if (owner == nullptr)
        return;
    out[1] = owner->paint[0];
    if (RaceCarRecord* car = AsRaceCar(owner))
    {
        out[0] = car->groundPlane;
        // An index of 0 or more also proves that car->module is set, which the next lines rely on.
        const int32_t index = RaceCarIndex(owner);
        if (index >= 0)
            if (const RaceCarRenderState* state = car->module->GetCarRenderState(index))
                out[2] = state->surfaceTint;
    }
}

CarPartPose& GetScratchPose()
{
    static CarPartPose scratch;
    return scratch;
}

// The result points at the shared scratch pose, so it holds only until the next call, even one for
// a different owner.
const CarPartPose* CopyToScratchPose(Entity* owner)
{
    if (owner == nullptr)
        return nullptr;
    // Unchecked cast: an owner passed here must have a CarPartPose as its pose.
    const auto* pose = static_cast<const CarPartPose*>(owner->GetPose());
    if (pose == nullptr)
        return nullptr;
    CarPartPose& scratch = GetScratchPose();
    // Finish works on the copy, so the owner's own pose stays as it was.
    scratch.CopyFrom(*pose);
    scratch.Finish();
    return &scratch;
}

void StopSpawning(EffectEmitterTable& table, uint32_t handle)
{
    SetSpawning(table, handle, false);
}

void SetSpawning(EffectEmitterTable& table, uint32_t handle, bool on)
{
    // A handle the table does not report as emitting is left alone, even when on is true.
    if (!table.IsEmitting(handle))
        return;
    if (EffectEmitterRecord* record = table.GetRecord(handle))
        record->state =
            on ? uint8_t(record->state | kEmitterEmitting) : uint8_t(record->state & ~kEmitterEmitting);
}
} // namespace VehicleControllers
