#include "graphics/render_interface_module.h"

void RenderInterfaceState::SetFrameTiming(uint64_t timeUs, float timeOfDay, const CameraViewRecord* camera,
                                          uint32_t gameValue)
{
    // The flags byte goes in the log: the runner must have marked the state busy by now.
    Log("SetFrameTiming", flags);
    lastTimeUs = timeUs;
    lastTimeOfDay = timeOfDay;
    lastCamera = camera;
    lastGameValue = gameValue;
}
