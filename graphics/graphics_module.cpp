#include "graphics/graphics_module.h"

#include "app/modules/module_directory.h"
#include "app/platform/config_file.h"
#include "player/system_module.h"

namespace
{
void* g_graphicsLayer = nullptr;
} // namespace

void GraphicsModule::Initialise()
{
    Log("Initialise");
    renderer = m_rendererRecord;
    clockSnapshot = GraphicsClockSnapshot();
}

bool GraphicsModule::ApplyDisplaySettings(const ConfigFile& settings)
{
    Log("ApplyDisplaySettings");
    displayWidth = settings.width;
    displayHeight = settings.height;
    return true;
}

void GraphicsModule::SetClockSnapshot(bool on)
{
    Log("SetClockSnapshot", on);
    if (on)
    {
        clockSnapshot.previous = clockSnapshot.current;
        ModuleHandle* handle = GetModuleDirectory().GetHandle(HandleSlot::System);
        if (handle != nullptr && handle->module != nullptr)
            clockSnapshot.current = handle->Module<SystemModule>()->GetGameClock()->timeUs;
    }
    clockSnapshot.frozen = on ? 1 : 0;
}

void GraphicsModule::Present(bool deviceUsable, RenderInterfaceModule* renderInterface, FrameViewBlock* view)
{
    Log("Present", deviceUsable);
    (void)renderInterface;
    (void)view;
}

void BeginGraphicsFrame(bool deviceUsable)
{
    ModuleCallLog::Record("Graphics", "BeginGraphicsFrame", deviceUsable);
}

void CollateRenderLists(RenderInterfaceModule* renderInterface, FrameViewBlock* view, RenderList* out)
{
    ModuleCallLog::Record("Graphics", "CollateRenderLists");
    (void)renderInterface;
    (void)view;
    if (out != nullptr)
        out->count = 0;
}

void SetGraphicsLayerPointer(void* renderer)
{
    g_graphicsLayer = renderer;
}

void* GetGraphicsLayerPointer()
{
    return g_graphicsLayer;
}
