/*
 * Makes the rear-view mirror texture and the time of day readable by name through the binding
 * manager. Each getter receives the bound object as an untyped pointer, reaches the module through
 * its handle and copies the value's bytes out.
 */
#include "graphics/graphics_module_state.h"

#include "graphics/graphics_module.h"
#include "resource/binding/binding_manager.h"

#include <cstring>

namespace
{
// The cast is unchecked, so the bound object must be a ModuleHandle. A null one gives null, which
// the getters answer with false.
GraphicsModule* ModuleOf(void* object)
{
    auto* handle = static_cast<ModuleHandle*>(object);
    return handle != nullptr ? handle->Module<GraphicsModule>() : nullptr;
}

bool GetRearViewMirror(void* object, void* out, uint32_t)
{
    GraphicsModule* graphics = ModuleOf(object);
    if (graphics == nullptr)
        return false;
    const KoRaster* texture = graphics->renderer.GetRearViewMirrorTexture();
    // Copies the pointer, not the texture; a null texture still counts as success.
    std::memcpy(out, &texture, sizeof texture);
    return true;
}

bool GetGameTimeOfDay(void* object, void* out, uint32_t)
{
    GraphicsModule* graphics = ModuleOf(object);
    if (graphics == nullptr)
        return false;
    const float seconds = graphics->GetGameTimeOfDay();
    std::memcpy(out, &seconds, sizeof seconds);
    return true;
}
} // namespace

bool RegisterGraphicsModuleState(DovBinding::BindingManager& manager, GraphicsModuleState* handle)
{
    using DovBinding::EBindingValueType;
    bool ok = manager.RegisterType("GraphicsModuleState", sizeof(GraphicsModuleState), "Graphics interface");
    // `&=` does not short-circuit: after a refusal the later registrations are still attempted, so
    // false can leave some in place.
    ok &= manager.RegisterMethod("GraphicsModuleState", "RearViewMirror", nullptr, GetRearViewMirror, 1,
                                 EBindingValueType::Texture, 1, "Get the rear view mirror texture");
    ok &= manager.RegisterMethod("GraphicsModuleState", "GameTimeOfDay", nullptr, GetGameTimeOfDay, 1,
                                 EBindingValueType::Float, 1, "The games time of day in seconds");
    ok &= manager.RegisterObject("Graphics", "GraphicsModuleState", handle, "The graphics module");
    return ok;
}
